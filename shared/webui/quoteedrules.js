// The quote editor's rules, pure (node-tested): the working copy of a quote, line amounts and
// totals in whole cents, the save body and its checks. The editor screen (quoteedit.js) draws them.

const QE_DEPOSIT = "50% Deposit Required Upon Quote Approval";
const QE_SECTIONS = [["labor", "Labor"], ["part", "Parts"], ["key", "Keys"], ["service", "Service call"]];
const QE_TAX_RATE = 825; // 8.25 % in ten-thousandths, so that tax is figured on whole numbers
const QE_QTY_MAX = 10000;

if (typeof module !== "undefined" && typeof dollarsAsCents === "undefined") Object.assign(globalThis, require("./money.js"));

const qeStr = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const qeObj = (o) => (o && typeof o === "object" && !Array.isArray(o) ? o : {});

// Whole cents of the tax, binary noise cleared at 9 decimals, halves up (it is never negative).
function qeCents(x) {
  const n = Number(Number(x).toFixed(9));
  return Number.isFinite(n) ? Math.round(n) : 0;
}

// Money typed in: 0 or more; null when empty, NaN when it is no money.
const qeMoneyIn = (text) => dollarsAsCents(qeStr(text), { negative: false });

// A quantity as the box shows it: whole numbers plain, else at most two decimals.
function qeQtyText(q) {
  const n = Number(q);
  if (!Number.isFinite(n)) return "1";
  return Number.isInteger(n) ? String(n) : String(Math.round(n * 100) / 100);
}
// A quantity box left: one that is not above 0 becomes 1.
function qeQtyLeft(text) {
  const n = Number(qeStr(text).trim());
  return Number.isFinite(n) && n > 0 ? qeStr(text).trim() : "1";
}
// A price box left: money is rewritten with two decimals, anything else kept for the save to name.
function qePriceLeft(text) {
  const c = qeMoneyIn(text);
  return typeof c === "number" && Number.isFinite(c) ? (c / 100).toFixed(2) : qeStr(text);
}

function qeLineAmount(l) {
  const qty = Number(qeStr(l.qty).trim());
  const price = qeMoneyIn(l.price);
  if (!Number.isFinite(qty) || !Number.isFinite(price)) return 0;
  return lineCents(qty, price);
}

// {subtotal, tax, total} in cents; no tax for a tax-exempt customer whatever the box says.
function qeTotals(lines, tax, exempt) {
  const subtotal = (lines || []).reduce((t, l) => t + qeLineAmount(l), 0);
  const t = tax && !exempt ? qeCents((subtotal * QE_TAX_RATE) / 10000) : 0;
  return { subtotal, tax: t, total: subtotal + t };
}

// Sales people: trimmed, no empty or repeated names (ignoring case).
function qeSales(list) {
  const out = [];
  const seen = new Set();
  for (const s of Array.isArray(list) ? list : []) {
    const n = qeStr(s).trim();
    if (n && !seen.has(n.toLowerCase())) {
      seen.add(n.toLowerCase());
      out.push(n);
    }
  }
  return out;
}

function qePlusDays(today, n) {
  const [y, m, d] = today.split("-").map(Number);
  const t = new Date(y, m - 1, d + n);
  return t.getFullYear() + "-" + String(t.getMonth() + 1).padStart(2, "0") + "-" + String(t.getDate()).padStart(2, "0");
}

const qeIsDepositLine = (line) => line.trim().toLowerCase() === QE_DEPOSIT.toLowerCase();

// The working copy of a saved quote, or of a new one (q null).
function qeWorking(q, today) {
  const plus60 = qePlusDays(today, 60);
  if (!q) {
    return { id: "", base: "", status: "draft", systemId: "", cust: {}, name: "", title: "", tech: "", orderId: "",
      fromOrder: "", qtype: "", sales: [], deposit: false, notes: "", tax: true, validUntil: plus60,
      lines: [{ cat: "part", text: "", no: "", qty: "1", price: "" }] };
  }
  const noteLines = qeStr(q.notes).split("\n");
  return {
    id: qeStr(q.id), base: qeStr(q.updated), status: qeStr(q.status) || "draft", systemId: qeStr(q.systemId),
    cust: Object.assign({}, qeObj(q.cust)), name: qeStr(q.name), title: qeStr(q.title), tech: qeStr(q.tech),
    orderId: qeStr(q.orderId), fromOrder: qeStr(q.fromOrder), qtype: qeStr(q.qtype), sales: qeSales(q.sales),
    deposit: typeof q.deposit === "boolean" ? q.deposit : noteLines.some(qeIsDepositLine),
    notes: noteLines.filter((l) => !qeIsDepositLine(l)).join("\n").trim(),
    tax: q.taxable === true, validUntil: qeStr(q.validUntil) || plus60,
    lines: (Array.isArray(q.lines) ? q.lines : []).map((l) => ({
      cat: qeStr(l && l.cat) || "labor", text: qeStr(l && l.text), no: qeStr(l && l.no), qty: qeQtyText(l && l.qty),
      price: l && typeof l.price === "number" ? (l.price / 100).toFixed(2) : "",
    })),
  };
}

// The customer of a key system as the quote keeps it.
function qeCustOfSystem(sys) {
  const s = qeObj(sys);
  const contact = qeObj(qeObj(s.sigCard).contact);
  const phones = Array.isArray(contact.phones) ? contact.phones : [];
  const listed = phones.find((p) => qeStr(qeObj(p).num).trim());
  const first = qeStr(contact.phone).trim() || (listed ? qeStr(listed.num) : "");
  return { name: qeStr(s.customer), site: qeStr(s.site), contact: qeStr(contact.name), phone: first,
    email: qeStr(contact.email), addr1: qeStr(s.addr1), addr2: qeStr(s.addr2), city: qeStr(s.city),
    state: qeStr(s.state), zip: qeStr(s.zip) };
}

// {body} to save, or {error}. sys is the key system of the copy when on file.
function qeSaveBody(w, status, by, sys, extra) {
  const lines = [];
  for (const l of w.lines) {
    const text = qeStr(l.text).trim();
    const priceText = qeStr(l.price).trim();
    if (!text && !priceText) continue;
    if (!text) return { error: "A line has a price but no description." };
    const qty = Number(qeStr(l.qty).trim());
    if (!Number.isFinite(qty) || qty <= 0 || qty > QE_QTY_MAX) return { error: "Check the quantity on \"" + text + "\"." };
    const price = qeMoneyIn(priceText);
    if (Number.isNaN(price)) return { error: "Check the price on \"" + text + "\"." };
    lines.push({ cat: l.cat, text, no: qeStr(l.no), qty: Math.round(qty * 100) / 100, price: price || 0 });
  }
  let cust = w.cust;
  if (w.systemId && sys) cust = qeCustOfSystem(sys);
  else if (!qeStr(qeObj(w.cust).name).trim())
    return { error: "Pick the customer, or type in the name of a customer who isn't on file." };
  const body = { id: w.id, base: w.base, systemId: w.systemId, cust, name: w.name, deposit: !!w.deposit, title: w.title,
    lines, tax: !!w.tax, validUntil: w.validUntil, notes: w.notes, status, tech: w.tech, by, orderId: w.orderId,
    fromOrder: w.fromOrder, sales: qeSales(w.sales) };
  for (const k of ["statusNote", "orderNo"]) if (extra && qeStr(extra[k])) body[k] = extra[k];
  return { body };
}

// What stops or asks before a save: {error} or {ask} or {}.
function qeSaveCheck(body, status) {
  if (!body.lines.length && status !== "draft" && status !== "cancel") return { error: "Add at least one line to the quote first." };
  const noPrice = body.lines.filter((l) => !l.price).length;
  if (noPrice && (status === "sent" || status === "accepted"))
    return { ask: noPrice + " line" + (noPrice === 1 ? " has" : "s have") + " no price ($0.00). Continue?" };
  return {};
}

if (typeof module !== "undefined")
  module.exports = { QE_DEPOSIT, QE_SECTIONS, qeMoneyIn, qeQtyText, qeQtyLeft, qePriceLeft, qeLineAmount, qeTotals,
    qeSales, qePlusDays, qeWorking, qeCustOfSystem, qeSaveBody, qeSaveCheck };
