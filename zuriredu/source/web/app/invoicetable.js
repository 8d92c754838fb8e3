// Pieces of the invoice screens that other screens show too: how a field payment was made, the
// day it was made, and an invoice's table of lines and totals. The words of payments are the
// server's (the PAID stamp and the accounting jobs say the same).

const PAY_NAMES = {
  check: { mark: "\u{1F9FE}", label: "Check" },
  card: { mark: "\u{1F4B3}", label: "Credit card" },
  cash: { mark: "\u{1F4B5}", label: "Cash" },
  register: { mark: "\u{1F3EA}", label: "Register" },
};

// The field payments by work order id, as the accounting overview last brought them.
let PAID = {};

// How a payment was made, in words: "check #1042", "credit card, confirmation # A1", "cash".
function paidHow(p) {
  const r = p || {};
  const no = (v) => (typeof v === "string" ? v : "");
  if (r.method === "check") return no(r.checkNo) ? "check #" + r.checkNo : "check";
  if (r.method === "card") return no(r.confirmNo) ? "credit card, confirmation # " + r.confirmNo : "credit card";
  if (r.method === "register") return "register";
  return "cash";
}

const PAID_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

// The day a payment was made, in words ("March 6, 2026"); a day that doesn't read is shown as it is.
function paidDay(p) {
  const v = p && p.date;
  if (typeof v !== "string") return "";
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(v.trim());
  if (!m || +m[2] < 1 || +m[2] > 12) return v;
  return PAID_MONTHS[+m[2] - 1] + " " + Number(m[3]) + ", " + m[1];
}

// A line's amount: its own, else quantity times price in whole cents.
function invLineAmount(line) {
  if (typeof line.amount === "number" && Number.isFinite(line.amount)) return line.amount;
  return Math.round((Number(line.qty) || 0) * (Number(line.price) || 0));
}

// A quantity without trailing zeros: 2, 1.5, 0.25.
function invQty(q) {
  const n = Number(q) || 0;
  return Number.isInteger(n) ? String(n) : n.toFixed(2).replace(/0+$/, "").replace(/\.$/, "");
}

// The table of an invoice's lines and totals.
function invoiceTable(inv) {
  const i = inv || {};
  const lines = Array.isArray(i.lines) ? i.lines : [];
  const t = h("table", { class: "list invtable" },
    h("tr", {}, h("th", {}, "Description"), h("th", { class: "num" }, "Qty"), h("th", { class: "num" }, "Price"), h("th", { class: "num" }, "Amount")));
  for (const l of lines) {
    t.appendChild(h("tr", {}, h("td", {}, String(l.text || ""), l.no ? " #" + l.no : ""), h("td", { class: "num" }, invQty(l.qty)),
      h("td", { class: "num" }, money(l.price)), h("td", { class: "num" }, money(invLineAmount(l)))));
  }
  const sum = (label, cents, cls) => h("tr", { class: cls || "" }, h("td", { colspan: 3, class: "num" }, label), h("td", { class: "num" }, money(cents)));
  t.appendChild(sum("Subtotal", i.subtotal));
  if (i.taxExempt) t.appendChild(h("tr", {}, h("td", { colspan: 3, class: "num" }, "Tax exempt"), h("td", {}, "")));
  else if (i.taxable || Number(i.tax)) t.appendChild(sum("Sales tax" + (Number(i.taxRate) > 0 ? " (" + Math.round(Number(i.taxRate) * 100000) / 1000 + "%)" : ""), i.tax));
  t.appendChild(sum("Total", i.total, "total"));
  return t;
}

if (typeof module !== "undefined") module.exports = { PAY_NAMES, paidHow, paidDay, invLineAmount, invQty };
