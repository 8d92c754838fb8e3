// "✉️ Email quote": the shared send dialog (WMAIL) in its quote form - the shop's quote text filled
// in, the recipient or the Bill to / Job site chooser, the check of the sender and the buttons, the
// queued job followed until it has gone. Saved first when the editor has changes. The fill-ins and
// the recipient are quotemail.js.

if (typeof window !== "undefined") {
  HOOKS.emailQuote = async () => {
    let q = QE.saved;
    if (QE.dirty) q = await saveQuoteEd(q.status);
    if (!q) return;
    const sys = q.systemId ? QE_HOOKS.sysById(q.systemId) : null;
    const doc = await shell.loadMailTexts(false).catch(() => null);
    const profile = await api("/api/company").then((r) => (r.ok ? r.json() : null)).then((j) => (j && j.data) || {}).catch(() => ({}));
    const sign = MailText.mailSignature(profile, (typeof WD_ME !== "undefined" && WD_ME && WD_ME.email) || "");
    const to = quoteMailRecipient(q, sys);
    const text = (buttons) => MailText.mailText(doc, "quote", quoteMailValues(q, sys, to.name, buttons, qlStr(profile.name) || sign.split("\n")[0], sign));
    const choices = WMAIL.mailChoicesFor(sys);
    const first = text(false);
    WMAIL.open({ title: "\u2709\uFE0F Email quote " + qlNo(q), to: choices.length ? "" : to.email, choices, subject: first.subject, body: first.body,
      attachments: [{ url: "/api/quote.pdf?id=" + encodeURIComponent(q.id), name: qlNo(q) + ".pdf attached" }],
      quoteMail: { id: q.id, no: qlNo(q), remake: (buttons) => text(buttons).body },
      onSent: () => qlLoad(false) }, { api: (path, opts) => api(path, opts), toast: (t, kind) => toast(t, kind === "bad" ? "bad" : "good", 12000) });
  };
}
