// Rules of the key shop's Invoices tab: which work orders' invoices the list holds and in what
// order, what the search matches, the tax row, the CSV rows and the e-mail (the rows drawn, the
// count line and the empty sentence are the shared list's, invlistui.js). Pure: the
// screen passes the systems' look-up and its own date form.

const IL_R = typeof INVR !== "undefined" ? INVR : require("../../../../shared/webui/invrules.js");
const ilText = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
const ilWhen = (v) => {
  const t = new Date(ilText(v)).getTime();
  return Number.isFinite(t) ? t : 0;
};
const ilInvoiced = (o) => !!o && typeof o === "object" && !!o.invoice && typeof o.invoice === "object";

// The customer an invoice is listed under: the location's name, else the order's typed customer.
function ilCustomer(o, sys) {
  if (sys) return (ilText(sys.site) ? ilText(sys.customer) + " - " + ilText(sys.site) : ilText(sys.customer)).trim();
  const c = o.cust;
  return (typeof c === "string" ? c : c && ilText(c.name)).trim();
}

// Everything the search looks in, lower case. `of` gives {sys(o), date(at), money(cents)}.
function ilSearchText(o, of) {
  const i = o.invoice;
  const s = of.sys(o) || {};
  const c = o.cust && typeof o.cust === "object" ? o.cust : {};
  const lines = Array.isArray(i.lines) ? i.lines.filter((l) => l && typeof l === "object") : [];
  return [i.no, o.no, s.customer, s.site, s.regNo, typeof o.cust === "string" ? o.cust : c.name, c.phone, c.contact, o.type, i.tech, o.tech, i.po, o.po, i.notes,
    of.date(i.date), ...lines.map((l) => ilText(l.text) + " " + ilText(l.no)), of.money(i.total), i.void ? "cancelled void" : ""]
    .map(ilText).join(" ").toLowerCase();
}

// The list: the open customer's invoices when `only` (systemId `sys`), else every work order with an
// invoice; newest invoice date first; with a search, those whose text holds it.
function ilList(orders, opts, of) {
  const q = ilText(opts.q).trim().toLowerCase();
  let list = (orders || []).filter(ilInvoiced);
  if (opts.only && opts.sys) list = list.filter((o) => o.systemId === opts.sys);
  if (q) list = list.filter((o) => ilSearchText(o, of).includes(q));
  return list.sort((a, b) => ilWhen(b.invoice.date) - ilWhen(a.invoice.date));
}

// The lines an invoice shows, as its PDF draws them: by section (labor, parts, keys, service call; a
// line without one is labor, so an invoice of such lines keeps its order), and a line of a section
// the shop doesn't write left out (the stored totals stand).
function ilShownLines(lines) {
  const list = (Array.isArray(lines) ? lines : []).filter((l) => l && typeof l === "object");
  const cats = ["labor", "part", "key", "service"];
  return cats.flatMap((c) => list.filter((l) => (ilText(l.cat) || "labor") === c));
}

// What an invoice shows of the customer's signature: the signer and when (when(at) writes the
// moment) with the picture only when it is an image kept in the record; null when unsigned.
function ilSignature(inv, when) {
  const sig = inv && inv.signature;
  if (!sig || typeof sig !== "object") return null;
  const image = /^data:image\//.test(ilText(sig.image)) ? ilText(sig.image) : "";
  return { image, text: ilText(sig.name) + " \u00b7 " + when(sig.at) };
}

// The edited notice's end when the customer had signed for another total before the edit.
const ilSignedBefore = (edited, money) => (edited && typeof edited.signedTotal === "number" ? " - the customer signed for " + money(edited.signedTotal) + " before the edit" : "");

// The tax row's label: the rate as a percentage, and why nothing was charged.
function ilTaxLabel(inv, exempt, rate) {
  const pct = Math.round(rate * 100000) / 1000;
  return "Sales tax " + pct + "%" + (exempt ? " (tax exempt customer)" : !inv.taxable && !Number(inv.tax) ? " (not charged)" : "");
}

// The CSV file's name: the customer with every run of other characters than letters and digits as
// "_", or "all".
const ilCsvName = (customer, day) => "invoices_" + (ilText(customer).replace(/[^A-Za-z0-9]+/g, "_") || "all") + "_" + day + ".csv";

// The CSV rows of the list (all of it). `of` gives {customer(o), day(at), money(cents)}.
function ilCsvRows(list, of) {
  const dollars = IL_R.dollars;
  const out = [["Invoice #", "Date", "Customer", "Order #", "Type", "Technician", "PO #", "Line items", "Subtotal", "Sales tax", "Total", "Tax exempt", "Status"]];
  for (const o of list) {
    const i = o.invoice;
    const lines = IL_R.csvLines(i, of.money);
    const status = i.void ? "Cancelled - " + ilText(i.void.reason) : i.edited ? "Edited" : "";
    out.push([ilText(i.no), of.day(i.date), of.customer(o), ilText(o.no), ilText(o.type), ilText(i.tech) || ilText(o.tech), ilText(i.po) || ilText(o.po), lines,
      dollars(i.subtotal), dollars(i.tax), dollars(i.total), i.taxExempt ? "Yes" : "", status]);
  }
  return out;
}

// The invoice's e-mail: the fill-ins of the shop's invoice text, the recipient and the attached
// PDF. sys: the customer on file or null; billTo: whom it is billed to when another company; paidLine:
// the paid line or "" when not paid; shop: {company, signature}.
function ilMail(o, sys, billTo, paidLine, shop, money) {
  const i = o.invoice;
  const no = ilText(i.no);
  const contact = sys && sys.sigCard && sys.sigCard.contact && typeof sys.sigCard.contact === "object" ? sys.sigCard.contact : {};
  const typed = !sys && o.cust && typeof o.cust === "object" ? o.cust : {};
  const who = ilText(billTo && billTo.attn).trim() || ilText(contact.name).trim() || ilText(typed.contact).trim();
  const customer = sys ? [ilText(sys.customer).trim(), ilText(sys.site).trim()].filter(Boolean).join(" - ") : [ilText(typed.name).trim(), ilText(typed.site).trim()].filter(Boolean).join(" - ");
  const to = ilText(billTo && billTo.email).trim() || ilText(contact.email).trim() || ilText(typed.email).trim();
  const values = {
    "first name": who.split(/\s+/)[0] || "", customer, "invoice #": no, "invoice title": paidLine ? "Paid invoice" : "Invoice", "invoice words": paidLine ? "your paid invoice" : "invoice",
    total: money(i.total), "work order #": ilText(o.no), "PO #": ilText(i.po) || ilText(o.po), "paid note": paidLine ? " " + paidLine : "", note: "", company: shop.company, signature: shop.signature,
  };
  const name = /^\d{2}-\d+$/.test(no) ? "Invoice " + no + ".pdf" : (no || "Invoice") + ".pdf";
  return { values, to, title: "Email invoice " + no, attachments: [{ url: "/api/invoice.pdf?id=" + encodeURIComponent(o.id), name }], note: "Invoice " + no };
}

if (typeof module !== "undefined") module.exports = { ilSignature, ilSignedBefore, ilShownLines, ilMail, ilTaxLabel, ilCustomer, ilSearchText, ilList, ilCsvName, ilCsvRows };
