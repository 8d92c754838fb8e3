// Card 1: the secure-only address.
RV.cards.push((s) => {
  const sec = s.secure || {};
  const sw = el("input", {
    type: "checkbox", id: "secureSwitch", checked: !!sec.wanted,
    onchange: async (e) => {
      if (!e.target.checked && !confirm("Allow phones to use the old unencrypted http:// address again?")) {
        e.target.checked = true;
        return;
      }
      await change("/admin/api/secure", { allowHttp: !e.target.checked });
    },
  });
  let state;
  if (sec.blocked) {
    state = el("p", { class: "ok", id: "secureState" }, "On: phones with Tailscale use ",
      sec.url ? el("code", null, sec.url) : "the Tailscale secure address",
      "; phones on the office Wi-Fi use the office secure address with the office certificate.");
  } else if (sec.wanted) {
    state = el("p", { class: "warn", id: "secureState" }, "Wanted, but not in force: the secure address isn't running yet. ", sec.status || "");
  } else {
    state = el("p", { class: "warn", id: "secureState" }, "Off: phones may use the old unencrypted address. Use this only for a short time.");
  }
  const ca = (sec.ca || []).length
    ? el("div", null,
        el("p", null, "Office certificate (for phones without Tailscale): open ", el("code", null, sec.ca[0]), " on the phone, or scan:"),
        sec.caQR ? el("img", { src: sec.caQR, alt: "QR code of the office certificate", width: 200, height: 200 }) : null,
        el("p", { class: "muted" }, "iPhone and iPad: Settings > General > VPN & Device Management > install; then Settings > General > About > Certificate Trust Settings and turn it on. Android: Settings > Security > Encryption & credentials > Install a certificate > CA certificate."),
        el("p", null, "SHA-256 fingerprint: ", el("code", null, sec.fingerprint || "")))
    : null;
  return card("Secure address", el("label", { class: "sw" }, sw, "Phones use the secure (https) address only"), state, ca);
});
