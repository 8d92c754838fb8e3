// "✉️ Email quote": the shared send dialog (WMAIL) in its quote form - the shop's quote text filled
// in, the recipient or the Bill to / Job site chooser, the check of the sender and the buttons, the
// queued job followed until it has gone. Saved first when the editor has changes.

const QM_ACCEPT_BUTTONS = "To go ahead, click Accept quote below, reply to this email, or give us a call.";
const QM_ACCEPT_PLAIN = "To go ahead, reply to this email or give us a call.";

// The fill-ins of the quote text; sys is the key system on file, or null.
function quoteMailValues(q, sys, toName, buttons, company, signature) {
  const c = q.cust && typeof q.cust === "object" ? q.cust : {};
  const cust = sys ? qlStr(sys.customer).trim() + (qlStr(sys.site).trim() ? " - " + sys.site.trim() : "") : qlStr(c.name).trim();
  return {
    "first name": qlStr(toName).trim().split(/\s+/)[0] || "",
    customer: cust,
    "quote #": qlNo(q),
    "quote name": qlStr(q.name),
    title: qlStr(q.title).split("\n")[0].trim(),
    total: money(q.total),
    "valid until": q.validUntil ? fmtD(qlStr(q.validUntil).slice(0, 10) + "T12:00:00") : "",
    "how to accept": buttons ? QM_ACCEPT_BUTTONS : QM_ACCEPT_PLAIN,
    note: "",
    company: qlStr(company).trim(),
    signature,
  };
}

// Who gets it: {name, email}; a key system's bill-to when it is billed apart, else its contact,
// else the quote's typed contact.
function quoteMailRecipient(q, sys) {
  if (sys) {
    const contact = (sys.sigCard && sys.sigCard.contact) || {};
    const bill = sys.billTo && typeof sys.billTo === "object" ? sys.billTo : null;
    if (sys.thirdParty === true && bill && qlStr(bill.name).trim())
      return { name: qlStr(bill.attn), email: qlStr(bill.email).trim() || qlStr(contact.email).trim() };
    return { name: qlStr(contact.name), email: qlStr(contact.email).trim() };
  }
  const c = q.cust && typeof q.cust === "object" ? q.cust : {};
  return { name: qlStr(c.contact), email: qlStr(c.email).trim() };
}

if (typeof module !== "undefined") module.exports = { quoteMailValues, quoteMailRecipient };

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
