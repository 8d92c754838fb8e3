// The pure rules of the invoice, request and order screens, shared with node's tests.
if (typeof module !== "undefined" && typeof lineCents === "undefined") Object.assign(globalThis, require("../../../../shared/webui/money.js"));

// What is owed on one invoice: the balance when it is below the total, else the total (cents).
function owedOf(inv) {
  return typeof inv.balance === "number" && inv.balance < inv.total ? inv.balance : Number(inv.total) || 0;
}

// {text, cls} of an invoice's pill.
function invoicePill(inv) {
  if (inv.paid) return { text: "Paid" + (inv.paid.date ? " " + fmtDate(inv.paid.date) : ""), cls: "ok" };
  if (inv.overdue) return { text: "Overdue", cls: "bad" };
  return { text: "Current", cls: "warn" };
}

// "Due Fri, May 1 · $12.00 still owed", "Was due …", or "" without a due day.
function dueLine(inv, now) {
  if (inv.paid || !inv.due) return "";
  const part = typeof inv.balance === "number" && inv.balance < inv.total ? " · " + money(inv.balance) + " still owed" : "";
  return (inv.overdue ? "Was due " : "Due ") + fmtDay(inv.due, now) + part;
}

// The summary of the list: what is owed and overdue, over the unpaid invoices.
function invoiceSums(list) {
  const unpaid = list.filter((i) => !i.paid);
  const overdue = unpaid.filter((i) => i.overdue);
  const sum = (l) => l.reduce((s, i) => s + owedOf(i), 0);
  return { unpaid: unpaid.length, owed: sum(unpaid), overdue: overdue.length, overdueOwed: sum(overdue) };
}

// The amount of a line: its own when present, else quantity × price in whole cents.
function lineAmount(line) {
  if (typeof line.amount === "number") return line.amount;
  return lineCents(line.qty, line.price);
}

// The refusal of a request draft before it is sent, "" when it may go.
function draftProblem(draft, locations, uploading) {
  if (!String(draft.text || "").trim()) return "Describe what you need.";
  if (locations > 1 && !draft.site) return "Pick the location.";
  if (uploading) return "The pictures are still sending - one moment.";
  return "";
}

// The pill colour of an order's status.
function statusClass(status) {
  if (status === "scheduled" || status === "dispatched") return "blue";
  if (status === "enroute" || status === "onsite" || status === "done") return "ok";
  if (status === "new" || status === "hold") return "warn";
  if (status === "cancel") return "bad";
  return "";
}

if (typeof module !== "undefined") {
  module.exports = { owedOf, invoicePill, dueLine, invoiceSums, lineAmount, draftProblem, statusClass };
}
