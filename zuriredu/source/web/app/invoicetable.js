// Pieces of the invoice screens that other screens show too: the paid records and an invoice's
// table of lines and totals. How a payment was made and the day it was made, in words, are the
// shared paid controls' (shared/webui/invpaid.js, joined before this part).
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../../shared/webui/money.js"));

// The field payments by work order id, as the accounting overview last brought them.
let PAID = {};

// A line's amount: its own, else quantity times price in whole cents.
function invLineAmount(line) {
  if (typeof line.amount === "number" && Number.isFinite(line.amount)) return line.amount;
  return lineCents(line.qty, line.price);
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

if (typeof module !== "undefined") {
  const { PAY_NAMES, paidHow, paidDay } = require("../../../../shared/webui/invpaid.js");
  module.exports = { PAY_NAMES, paidHow, paidDay, invLineAmount, invQty };
}
