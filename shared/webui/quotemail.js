// The quote e-mail's fill-ins and recipient, for the office's and the key shop's send dialogs (pure;
// node-tested). Each desk sets how it writes a day in QM_FMT.

// The office's day form; the key shop sets its own.
const QM_FMT = { day: (iso) => fmtD(iso) };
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
    "valid until": q.validUntil ? QM_FMT.day(qlStr(q.validUntil).slice(0, 10) + "T12:00:00") : "",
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
