// The Bill To companies of the Customers tab without the page: the search of the companies card,
// what a company's job sites owe, their open work orders, and the sections of its page. Pure (the
// shared Bill To ids aside), so node can test it.

function btcDeps() {
  if (typeof require === "function" && typeof btGroups === "undefined") return require("../../../../shared/webui/billto.js");
  return { btGroups, btGroup };
}

const BTC_MATCHES = 6;
const btcText = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const CLOSED_ORDER = ["done", "cancel", "picked", "delivered", "shipped"];

// The companies whose name, attention, street, city or e-mail hold the search, or whose phone
// holds its digits (3 or more); at most 6.
function btcMatches(groups, query) {
  const q = btcText(query).trim().toLowerCase();
  const digits = q.replace(/\D/g, "");
  return (groups || []).filter((g) => {
    const b = g.billTo || {};
    if (q && [b.name, b.attn, b.addr1, b.city, b.email].some((v) => btcText(v).toLowerCase().includes(q))) return true;
    return digits.length >= 3 && btcText(b.phone).replace(/\D/g, "").includes(digits);
  }).slice(0, BTC_MATCHES);
}

const siteIds = (g) => new Set((g.sites || []).map((s) => s.id));
const ordersOf = (g, orders) => (orders || []).filter((o) => o && siteIds(g).has(o.systemId));
const btcOpenOrders = (g, orders) => ordersOf(g, orders).filter((o) => !CLOSED_ORDER.includes(btcText(o.status)));

// The company's invoices: {inv, order, state ("unpaid", "paid", "void")}, newest first. Before the
// key shop reads receivables, an invoice with no paid record and a total above 0 is unpaid.
function btcInvoices(g, orders, paid) {
  const rows = ordersOf(g, orders).filter((o) => o.invoice && typeof o.invoice === "object").map((o) => {
    const inv = o.invoice;
    const p = paid && paid[o.id] && !paid[o.id].removed ? paid[o.id] : null;
    const state = inv.void ? "void" : !p && Number(inv.total) > 0 ? "unpaid" : "paid";
    return { inv, order: o, state };
  });
  const at = (r) => btcText(r.inv.date || r.inv.at || r.order.updated || r.order.created);
  return rows.sort((a, b) => at(b).localeCompare(at(a)));
}

// What the company owes: {cents, count, overdue}; overdue counts unpaid invoices past their day.
function btcUnpaid(g, orders, paid, day) {
  const unpaid = btcInvoices(g, orders, paid).filter((r) => r.state === "unpaid");
  return { cents: unpaid.reduce((n, r) => n + (Number(r.inv.total) || 0), 0), count: unpaid.length,
    overdue: unpaid.filter((r) => btcText(r.inv.due) && btcText(r.inv.due) < day).length };
}

// The company's surveys (the survey list's summaries): those of its job sites, newest change first,
// each with {survey, title, state}.
function btcSurveys(g, surveys) {
  const ids = siteIds(g);
  return (surveys || []).filter((v) => v && typeof v === "object" && ids.has(v.systemId))
    .sort((a, b) => btcText(b.updated).localeCompare(btcText(a.updated)))
    .map((v) => ({ survey: v, title: btcText(v.title).trim() || "Door & lock survey", state: btcText(v.status) === "submitted" ? "sent to office" : "in progress" }));
}

if (typeof module !== "undefined") {
  module.exports = { BTC_MATCHES, CLOSED_ORDER, btcMatches, btcOpenOrders, btcInvoices, btcUnpaid, btcSurveys };
}
