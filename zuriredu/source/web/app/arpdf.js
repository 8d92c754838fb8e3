// The customer's documents that the office opens, downloads or mails from the server: the work
// order history PDF of the Customers screen and the statement of all open invoices. The texts of
// their e-mails are made here; the send-mail window that uses them comes with the office mail.

// ---- pure parts (node --test) ----

// Characters a file name can't hold on the office PCs.
function arFileSafe(name) {
  return String(name).replace(/[\\/:*?"<>|]/g, "");
}

// "Acme — Plant 2": the customer, then the site when there is one.
function arCustSite(customer, site) {
  const s = String(site || "").trim();
  return String(customer || "") + (s ? " \u2014 " + s : "");
}

// The history PDF's address: sys, then from and to when set, cancelled=1 when ticked, download=1.
function histPdfURL(sysId, f, download) {
  const o = f || {};
  let q = "?sys=" + encodeURIComponent(sysId);
  if (o.from) q += "&from=" + encodeURIComponent(o.from);
  if (o.to) q += "&to=" + encodeURIComponent(o.to);
  if (o.cancelled) q += "&cancelled=1";
  if (download) q += "&download=1";
  return "/api/history.pdf" + q;
}

// "Apr 7, 2026" from a day YYYY-MM-DD (taken at noon, so no zone moves it); other text as it is.
function histShortDay(day) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(day || "").trim());
  if (!m) return String(day || "").trim();
  return new Date(+m[1], +m[2] - 1, +m[3], 12).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
}

// A work order's day as the PDF takes it: its created time's day on this computer, else the first
// 10 characters of the text, else none ("").
function histDay(created) {
  const s = typeof created === "string" ? created : "";
  const t = /^\d{4}-\d{2}-\d{2}T/.test(s) ? ymd(s) : "";
  return t || (s.length >= 10 ? s.slice(0, 10) : "");
}

// A quantity in its shortest form: 2, 1.5, 2.25.
const histQty = (q) => String(Math.round(Number(q) * 100) / 100);

// What was done on a work order, as the history PDF lists it: the invoice's lines (a cancelled
// invoice has none), else its keys, then a return visit on hold.
function histDone(o) {
  const out = [];
  const inv = o.invoice && typeof o.invoice === "object" ? o.invoice : null;
  if (inv && (inv.void === undefined || inv.void === null) && Array.isArray(inv.lines)) {
    for (const l of inv.lines) {
      const text = String((l && l.text) || "").trim();
      if (!text) continue;
      const q = l.qty;
      out.push(text + (typeof q === "number" && q !== 1 && q > 0 ? " x" + histQty(q) : ""));
    }
  }
  if (!out.length) {
    for (const k of Array.isArray(o.keys) ? o.keys : []) {
      const what = String((k && (String(k.symbol || "").trim() || k.desc)) || "").trim();
      if (what) out.push((typeof k.qty === "number" && k.qty > 0 ? histQty(k.qty) : "1") + " x key " + what);
    }
  }
  const f = o.followUp;
  if (o.status === "hold" && f && typeof f === "object") {
    out.push("Return visit needed" + (f.date ? " " + histShortDay(f.date) : "") + (String(f.reason || "").trim() ? ": " + String(f.reason).trim() : ""));
  }
  return out.join(" \u00b7 ");
}

// The history panel's selection, made as the PDF makes it. orders: every work order; f: {from, to,
// cancelled, all}; dayOf: an order's day YYYY-MM-DD ("" when it has none). Gives {onFile,
// list (newest first), shown (the newest 25 unless all), foot}.
function histPanel(orders, sysId, f, dayOf = histDay) {
  const o = f || {};
  const mine = (orders || []).filter((x) => x && x.systemId === sysId);
  const noOf = (x) => String(x.no || "");
  const list = mine.filter((x) => {
    if (x.status === "cancel" && !o.cancelled) return false;
    const day = dayOf(x.created);
    return !day || ((!o.from || day >= o.from) && (!o.to || day <= o.to));
  }).sort((a, b) => String(b.created || "").localeCompare(String(a.created || "")) || noOf(b).localeCompare(noOf(a)));
  const invoiced = list.filter((x) => x.invoice && typeof x.invoice === "object" && (x.invoice.void === undefined || x.invoice.void === null));
  const total = invoiced.reduce((n, x) => n + (Number(x.invoice.total) || 0), 0);
  const foot = !list.length ? (mine.length ? "No work orders match these dates." : "No work orders for this customer yet.")
    : list.length + " work order" + (list.length === 1 ? "" : "s") +
      (invoiced.length ? " \u00b7 " + invoiced.length + " invoiced, " + money(total) + " in all" : "") +
      ". The PDF lists the same work orders and what was done on each - not the office's own notes on the call.";
  return { onFile: mine.length, list, shown: o.all ? list : list.slice(0, 25), foot };
}

// The invoice cell of a history row: the number, then "void" or the total.
function histInvoice(o) {
  const inv = o.invoice && typeof o.invoice === "object" ? o.invoice : null;
  if (!inv) return "";
  const cancelled = inv.void !== undefined && inv.void !== null;
  return [String(inv.no || ""), cancelled ? "void" : money(inv.total)].filter(Boolean).join(" ");
}

// The company signature: name, phone and e-mail, one a line, empty ones left out.
function arSignature(company) {
  const c = company || {};
  return [c.name, c.phone, c.email].map((v) => String(v || "").trim()).filter(Boolean).join("\n");
}

function firstName(name) {
  return String(name || "").trim().split(/\s+/)[0] || "";
}

// The e-mail of the work order history. o: {customer, site, contactName, contactEmail, from, to,
// count, today, company, dateText (the app's date form)}.
function histMail(o) {
  const first = firstName(o.contactName);
  const day = o.dateText || ((d) => d);
  const period = o.from && o.to ? " from " + day(o.from) + " to " + day(o.to)
    : o.from ? " since " + day(o.from)
    : o.to ? " through " + day(o.to) : "";
  const who = arCustSite(o.customer, o.site);
  return {
    title: "Email work order history",
    to: String(o.contactEmail || "").trim(),
    toName: String(o.contactName || "").trim(),
    subject: "Work order history - " + o.customer + (String(o.site || "").trim() ? " - " + String(o.site).trim() : ""),
    body: "Hello" + (first ? " " + first : "") + ",\n\nAs requested, attached is the work order history for " + who + period +
      " - " + o.count + " work order" + (o.count === 1 ? "" : "s") + ", with what was done on each.\n\n" +
      "Please let us know if you have any questions.\n\nThank you for your business,\n" + arSignature(o.company) + "\n",
    attName: arFileSafe("Work order history - " + o.customer + " - " + o.today + ".pdf"),
    sent: "The work order history",
  };
}

// The statement's address for one customer.
function arStatementURL(key) {
  return "/api/ar/statement.pdf?key=" + encodeURIComponent(key);
}

// A customer's rows: the count, the total owed and the past-due part, in cents.
function arTotals(rows) {
  let owed = 0, pastDue = 0;
  for (const r of rows) {
    owed += Number(r.balance) || 0;
    if (r.pastDue) pastDue += Number(r.balance) || 0;
  }
  return { count: rows.length, owed, pastDue };
}

// The statement row of a customer with two open invoices or more: its heading and the red part.
function arStatementRow(rows) {
  const t = arTotals(rows);
  return {
    head: "All " + t.count + " open invoices",
    pastDue: t.pastDue > 0 ? " \u00b7 " + money(t.pastDue) + " past due" : "",
    note: "One PDF: a statement listing every open invoice and the total, then each invoice.",
    owed: money(t.owed),
    pdf: "\u{1F4C4} PDF of all",
    mail: "\u2709\uFE0F Email all " + t.count + " invoices",
  };
}

// Who the statement goes to: a bill-to pays for a system billed elsewhere; else the system's
// contact; a customer without a system, the work order's own customer block.
function arStatementTo(sys, cust) {
  if (sys && sys.thirdParty === true && sys.billTo && String(sys.billTo.name || "").trim()) {
    const c = (sys.sigCard && sys.sigCard.contact) || {};
    return { name: String(sys.billTo.attn || "").trim(), email: String(sys.billTo.email || c.email || "").trim() };
  }
  if (sys) {
    const c = (sys.sigCard && sys.sigCard.contact) || {};
    return { name: String(c.name || "").trim(), email: String(c.email || "").trim() };
  }
  const o = cust || {};
  return { name: String(o.contact || "").trim(), email: String(o.email || "").trim() };
}

// The e-mail with all open invoices. o: {rows, sys, cust, asOf, company, dateText}.
function arStatementMail(o) {
  const rows = o.rows;
  const first = rows[0];
  const to = arStatementTo(o.sys, o.cust);
  const fn = firstName(to.name);
  const who = arCustSite(first.customer, first.site);
  const day = o.dateText || ((d) => d);
  const t = arTotals(rows);
  const lines = rows.map((r) => "   Invoice " + r.invoiceNo + "  -  " + day(r.date) + "  -  " + money(r.balance) +
    (r.balance !== r.total ? " (of " + money(r.total) + ")" : "") + (r.pastDue ? "  -  PAST DUE" : ""));
  const company = (o.company && o.company.name) || "";
  return {
    to: to.email,
    toName: to.name,
    subject: "Open invoices from " + company + " - " + (first.billTo ? first.billTo : who),
    body: "Hello" + (fn ? " " + fn : "") + ",\n\nAttached are the " + t.count + " open invoices for " + who +
      ", all in one PDF - a statement listing each one first, then the invoices:\n\n" + lines.join("\n") +
      "\n\nTotal owed: " + money(t.owed) + (t.pastDue > 0 ? " (" + money(t.pastDue) + " past due)" : "") +
      "\n\nPlease include the invoice numbers with your payment.\n\nThank you for your business,\n" + arSignature(o.company) + "\n",
    attName: arFileSafe("Open invoices - " + first.customer + (o.asOf ? " - " + o.asOf : "")) + ".pdf",
    attURL: arStatementURL(first.custKey),
    sent: "The " + t.count + " open invoices",
  };
}

if (typeof module !== "undefined") {
  module.exports = { arFileSafe, arCustSite, histPdfURL, histShortDay, histDay, histDone, histPanel, histInvoice, histMail, arStatementURL, arTotals, arStatementRow,
    arStatementTo, arStatementMail };
}
