// Card 4: adding a phone or iPad.
RV.cards.push((s) => {
  const title = anyReadyTech(s) ? "Add a phone or iPad" : "Step 2 - Add a phone or iPad";
  const addrs = s.addresses || [];
  const list = addrs.length
    ? el("div", { id: "addresses" }, addrs.map((a) => el("div", { class: "addr" },
        a.qr ? el("img", { src: a.qr, alt: "QR code" }) : null,
        el("div", null, el("code", null, a.url)),
        el("div", { class: "muted" }, a.kind))))
    : el("p", { class: "warn" }, "This PC is not connected to a network.");
  const noTs = addrs.length && !addrs.some((a) => a.kind.startsWith("Tailscale") || a.kind.startsWith("Secure over Tailscale"));
  const https = s.https || {};
  return card(title,
    el("ol", null,
      el("li", null, "For job sites: install Tailscale on the phone and sign in to the shop's Tailscale."),
      el("li", null, "Scan one of these codes with the phone's camera."),
      el("li", null, "Pick your name and type your PIN."),
      el("li", null, "Add the page to the home screen.")),
    list,
    noTs ? el("p", { class: "warn" }, "No Tailscale address: phones can only connect on the office Wi-Fi.") : null,
    !https.on && https.status ? el("p", { class: "muted" }, https.status + " This program checks again every 10 minutes.") : null);
});
