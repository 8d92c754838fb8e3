// The emergency service authorization on the office's work order: a panel on a lockout or safe
// job that says whether the technician's phone has the form filled in and signed, lists its
// e-mailings, opens the PDF (the blank form to print while nothing is saved) and e-mails it
// through the send dialog of the mail queue. The office only reads the form.

// The panel's lines from GET /api/emauth's answer.
function emAuthLines(ans, when) {
  const a = ans && ans.auth && typeof ans.auth === "object" ? ans.auth : null;
  if (!a) return ["Not filled in yet - the technician fills it in and both sign on the phone. The PDF is the blank form to print."];
  const s = (v) => String(v === undefined || v === null ? "" : v).trim();
  const signed = (sig) => (sig && s(sig.image) ? "signed" : "not signed yet");
  const lines = ["Filled in - last saved " + when(a.updated) + (s(a.by) ? " by " + s(a.by) : "") + ".",
    "Technician: " + signed(a.techSig) + " · Customer: " + signed(a.custSig) + (s(a.custName) ? " · Customer's name: " + s(a.custName) : "")];
  for (const e of Array.isArray(a.emailed) ? a.emailed : []) if (e) lines.push("Emailed to " + s(e.to) + " · " + when(e.at) + (s(e.by) ? " · " + s(e.by) : ""));
  return lines;
}

if (typeof module !== "undefined") module.exports = { emAuthLines };

if (typeof window !== "undefined" && typeof WCALL !== "undefined" && WCALL.hooks && typeof RvEmAuth !== "undefined") {
  const emWhen = (t) => {
    const d = new Date(String(t || ""));
    return isNaN(d) ? String(t || "") : d.toLocaleString("en-US", { dateStyle: "medium", timeStyle: "short" });
  };
  const emPdf = (id) => "/api/emauth.pdf?id=" + encodeURIComponent(id);
  const emPanel = (d) => {
    const body = h("div", {}, h("p", { class: "muted" }, "Loading\u2026"));
    const card = h("div", { class: "card", id: "callEmAuth" }, h("h3", {}, "\u{1F4DD} Emergency service authorization"), body);
    api("/api/emauth?id=" + encodeURIComponent(d.id)).then(async (res) => {
      if (!res.ok) return body.replaceChildren(h("p", { class: "msg bad" }, await errText(res)));
      const ans = await res.json();
      const info = ans.info || {};
      const no = String(info.orderNo || d.no || "");
      const row = h("div", { class: "row" }, h("button", { type: "button", class: "btn", id: "emAuthPdf", onclick: () => window.open(emPdf(d.id), "_blank") }, "\u{1F4C4} PDF"));
      if (ans.auth) {
        row.append(" ", h("button", { type: "button", class: "btn", id: "emAuthEmail", onclick: () => {
          const choices = Array.isArray(info.emailChoices) ? info.emailChoices : [];
          shell.mailWindow({ title: "\u2709\uFE0F Email the authorization form", to: choices.length ? "" : String(info.email || ""), choices,
            subject: (ans.mail && ans.mail.subject) || "", body: (ans.mail && ans.mail.body) || "",
            attachments: [{ url: emPdf(d.id), name: formPdfName("Emergency Service Authorization " + no) }],
            order: d.id, note: "Emergency service authorization", sent: "The authorization form" });
        } }, "\u2709\uFE0F Email"));
      }
      body.replaceChildren(...emAuthLines(ans, emWhen).map((l) => h("p", {}, l)), row);
    }).catch(() => body.replaceChildren(h("p", { class: "msg bad" }, "The authorization form couldn't be loaded.")));
    return card;
  };
  const before = WCALL.hooks.extraCards;
  WCALL.hooks.extraCards = (d, isNew) => {
    const list = before ? before(d, isNew) : [];
    if (isNew || !d.id || !hasServer || !RvEmAuth.needsForm(d)) return list;
    return list.concat([emPanel(d)]);
  };
}
