// The quote editor's "🔗 Link to work order": the work orders the picker offers, what a pick does
// to a quote never saved (kept on the screen copy and saved with the quote), the refusal while a
// saved quote has unsaved changes, and the link posted for a saved quote with its messages. Pure
// but for the post it is given, so node can test it.

function qlKitDeps() {
  if (typeof require === "function" && typeof esc === "undefined") return require("../../../../shared/webui/kit.js");
  return { esc };
}

const qlText = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const qlFold = (s) => qlText(s).trim().toLocaleLowerCase("en-US");
const qlNumber = (o) => qlText(o && o.no) || qlText(o && o.id);
const qlHasCustomer = (q) => !!(qlText(q.systemId) || qlText(q.cust && q.cust.name).trim());

// The picker's work orders: the quote's customer's (its key system, else its typed name without
// regard to case), or every one while the quote has no customer yet.
function qlOrders(quote, orders) {
  const list = Array.isArray(orders) ? orders : [];
  if (!qlHasCustomer(quote)) return list.slice();
  const sys = qlText(quote.systemId);
  if (sys) return list.filter((o) => qlText(o.systemId) === sys);
  const name = qlFold(quote.cust.name);
  return list.filter((o) => !qlText(o.systemId) && qlFold(o.cust && o.cust.name) === name);
}

// A pick on a quote never saved: the screen copy takes it (order null: the picker's Unlink).
function qlKeep(quote, order) {
  const { esc } = qlKitDeps();
  const q = Object.assign({}, quote);
  if (!order) {
    delete q.orderId;
    delete q.orderNo;
    return { quote: q, message: "Work order taken off." };
  }
  q.orderId = order.id;
  q.orderNo = order.no === undefined || order.no === "" ? order.id : order.no;
  if (!qlHasCustomer(quote)) {
    if (qlText(order.systemId)) q.systemId = order.systemId;
    else q.cust = Object.assign({}, order.cust || {}, { name: qlText(order.cust && order.cust.name) });
  }
  return { quote: q, message: "Work order <b>#" + esc(qlNumber(order)) + "</b> - linked when you save the quote." };
}

// The link action: state {saved, changed}; post(body) answers {ok, data} (a refused answer's data
// carries `error`) and throws when the connection is lost. Gives what the editor shows: the quote
// (the screen copy, or the stored quote from the answer), rev when the server gave one, and a
// message or an error for the picker.
async function qlLink({ quote, saved, changed, order, by, post }) {
  const { esc } = qlKitDeps();
  if (!saved) return qlKeep(quote, order);
  if (changed) return { quote, error: "Save the quote first, then link it to a work order.", refused: true };
  const body = { id: quote.id, orderId: order ? order.id : "", by: qlText(by) };
  let res;
  try {
    res = await post(body);
  } catch (e) {
    return { quote, error: "Not saved: " + ((e && e.message) || e) };
  }
  const data = (res && res.data) || {};
  if (!res || !res.ok || !data.quote) return { quote, error: qlText(data.error) || "Not saved." };
  const q = data.quote;
  const message = order
    ? "Quote <b>" + esc(qlText(q.no) || qlText(q.id)) + "</b> linked to work order <b>#" + esc(qlText(q.orderNo) || qlNumber(order)) + "</b>."
    : "Quote <b>" + esc(qlText(q.id)) + "</b> unlinked from its work order.";
  return { quote: q, rev: data.rev, message };
}

// "🔗 Link quote" on work order o: the quotes not cancelled and not made for or linked to it
// already, newest first, 80 at most; without all only its customer's (its key system, else its
// typed name); the search in number, id, name, title and customer (customerOf(q)).
function qlQuoteCands(quotes, o, all, search, customerOf) {
  const t = qlFold(search);
  const sys = qlText(o.systemId);
  const name = qlFold(o.cust && o.cust.name);
  const mine = (q) => (sys ? qlText(q.systemId) === sys : !qlText(q.systemId) && !!name && qlFold(q.cust && q.cust.name) === name);
  return (Array.isArray(quotes) ? quotes : []).filter((q) => q && typeof q === "object" && !["cancel", "cancelled"].includes(qlText(q.status)) &&
    q.orderId !== o.id && q.fromOrder !== o.id && (all || mine(q)) &&
    (!t || [q.no, q.id, q.name, q.title, customerOf ? customerOf(q) : ""].some((v) => qlFold(v).includes(t))))
    .sort((a, b) => qlText(b.created).localeCompare(qlText(a.created))).slice(0, 80);
}

if (typeof module !== "undefined" && module.exports) {
  module.exports = { qlOrders, qlKeep, qlLink, qlQuoteCands };
}
