// Settings > General: the card that lets Macs, iPads and phones open Zuriredu from this PC, shown
// below the data folder card. The state is the status object of /api/remote.

Object.assign(shell, {
  remoteCard() {
    const card = h("div", { class: "card remotecard", id: "remoteCard" }, h("h3", {}, "Open Zuriredu from a MacBook or iPad"));
    if (isRemote()) {
      card.append(h("p", {}, "This device uses Zuriredu on the office PC. Turning remote access on or off, Quit and the data folder are handled on that PC."));
      return card;
    }
    const body = h("div", { class: "remotebody" });
    card.append(body);
    shell.drawRemote(body, "");
    api("/api/remote").then(async (res) => {
      if (!res.ok) return;
      ui.remoteState = await res.json().catch(() => ui.remoteState);
      shell.drawRemote(body, "");
    }).catch(() => {});
    return card;
  },

  // Sends one change; a refusal keeps the state and says why.
  async remoteChange(body, change) {
    let failed = "";
    try {
      const res = await api("/api/remote", { method: "POST", body: change });
      const j = await res.clone().json().catch(() => null);
      if (res.ok && j) ui.remoteState = j;
      else failed = (j && j.error) || "Not changed.";
    } catch (e) {
      failed = "Not changed.";
    }
    shell.drawRemote(body, failed);
  },

  qrBox(label, url, qr) {
    return h("div", { class: "qrbox" },
      qr ? h("img", { src: qr, alt: "QR code for " + url, width: 220, height: 220 }) : null,
      label ? h("b", {}, label) : null,
      h("code", {}, url));
  },

  drawRemote(body, failed) {
    const rs = ui.remoteState || {};
    const on = remoteOn();
    body.textContent = "";
    const box = h("input", { type: "checkbox", id: "remoteOn", checked: on, disabled: !can("settings", "edit") });
    box.addEventListener("change", () => shell.remoteChange(body, { on: box.checked }));
    body.append(h("label", { class: "check" }, box, " Allow remote Zuriredu connections from this PC"));
    if (rs.error) body.append(h("p", { class: "msgline bad" }, rs.error));
    if (failed) body.append(h("p", { class: "msgline bad", role: "alert" }, failed));
    if (!on) return;
    if (rs.certError) body.append(h("p", { class: "msgline bad" }, rs.certError));
    const fp = String(rs.fingerprint || "");
    const setup = h("div", { class: "col" }, h("h4", {}, "1 \u00b7 Set up each Mac / iPad (once)"),
      h("p", {}, "On the Mac or iPad, open this address (or scan the code) and install the office certificate:"),
      ...(rs.setup || []).map((u) => h("div", {}, h("code", {}, u))),
      rs.setupQR ? h("img", { src: rs.setupQR, alt: "QR code for the set-up page", width: 220, height: 220 }) : null,
      fp ? h("p", { class: "muted" }, "Fingerprint ends in " + fp.slice(-23)) : null);
    const open = h("div", { class: "col" }, h("h4", {}, "2 \u00b7 Then open Zuriredu - scan a code"),
      ...(rs.office || []).map((u, i) => shell.qrBox("", u, (rs.officeQR || [])[i])));
    if (rs.tailscale) {
      open.append(shell.qrBox("Tailscale (works away from the office)", rs.tailscale, rs.tailscaleQR));
    } else if (rs.tailscaleStatus) {
      open.append(h("div", { class: "qrbox" }, h("b", {}, "No remote address yet"), h("p", { class: "muted" }, rs.tailscaleStatus)));
    } else {
      open.append(h("p", { class: "muted" }, "To open Zuriredu away from the office, install Tailscale on this PC and on the Mac or iPad and sign both in to the same account."));
    }
    body.append(h("div", { class: "cols" }, setup, open));
    if (rs.autostartOK) {
      const auto = h("input", { type: "checkbox", id: "remoteAutostart", checked: !!rs.autostart, disabled: !can("settings", "edit") });
      auto.addEventListener("change", () => shell.remoteChange(body, { autostart: auto.checked }));
      body.append(h("label", { class: "check" }, auto, " Start Zuriredu in the background when this PC starts"));
    }
    body.append(h("p", { class: "muted" }, rs.service
      ? "While remote access is on, Zuriredu keeps running with its window closed. It runs as a Windows service, so Quit only closes the window."
      : "While remote access is on, Zuriredu keeps running with its window closed. Quit stops it for everyone."));
  },
});

// The card goes right below the data folder card.
{
  const folderCardBase = shell.folderCard;
  shell.folderCard = function (edit) {
    const frag = document.createDocumentFragment();
    frag.append(folderCardBase.call(shell, edit));
    if (hasServer) frag.append(shell.remoteCard());
    return frag;
  };
}
