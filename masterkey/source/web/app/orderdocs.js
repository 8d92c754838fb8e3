// A work order page's documents, read only here: the quote it came from or that was accepted for
// it, its quotes, and its invoice with what was paid. Quotes and paid records are read when an
// order page opens.

const orderDocs = { quotes: null, paid: null, surveys: null, loading: null };

function loadOrderDocs() {
  if (orderDocs.loading || !hasServer) return orderDocs.loading;
  orderDocs.loading = (async () => {
    const read = async (url, member) => {
      const res = await api(url).catch(() => null);
      const j = res && res.ok ? await answerJSON(res) : null;
      return j && j[member] && typeof j[member] === "object" ? j[member] : null;
    };
    orderDocs.quotes = ((await read("/api/quotes", "quotes")) || []).filter((q) => q && typeof q === "object");
    orderDocs.paid = (await read("/api/invoice/paidall", "paid")) || {};
    // Only the Bill To page lists surveys; a person without the quotes section reads none.
    if (ui.btPage) orderDocs.surveys = (await read("/api/fsurveys", "surveys")) || [];
    orderDocs.loading = null;
    if ((ui.tab === "orders" && ui.openOrder) || (ui.tab === "customers" && ui.btPage)) render();
  })();
  return orderDocs.loading;
}
HOOKS.tabOpen.push((key) => {
  if (key === "orders") orderDocs.quotes = null;
});

const liveQuote = (q) => !["cancelled", "cancel", "declined"].includes(str(q.status));
const newestQuotes = (list) => list.slice().sort((a, b) => str(b.created || b.updated).localeCompare(str(a.created || a.updated)));

// The order's quotes: made for it, linked to it, or named by its quoteRef or quoteId; not cancelled.
function quotesOfOrder(o) {
  return newestQuotes((orderDocs.quotes || []).filter((q) => liveQuote(q) && (q.fromOrder === o.id || q.orderId === o.id ||
    (o.quoteId && q.id === o.quoteId) || (o.quoteRef && (q.no === o.quoteRef || q.id === o.quoteRef)))));
}

// The quote card's quote: {quote, head} or {note} or null.
function orderQuote(o) {
  const list = orderDocs.quotes || [];
  if (o.quoteId) {
    const q = list.find((x) => x.id === o.quoteId);
    return q ? { quote: q, head: "Made from quote" } : { note: "That quote isn't on file any more." };
  }
  const linked = list.find((x) => x.orderId === o.id && liveQuote(x));
  if (linked) return { quote: linked, head: "Accepted quote" };
  const made = newestQuotes(list.filter((x) => x.fromOrder === o.id && liveQuote(x)));
  const accepted = made.find((x) => str(x.status) === "accepted");
  if (accepted) return { quote: accepted, head: "Accepted quote" };
  if (made.length) return { note: "Quote " + str(made[0].no || made[0].id) + " was made for this order - waiting for the customer to accept it." };
  return null;
}

const centsText = (c) => (typeof c === "number" && Number.isFinite(c) ? money(c) : "");

function linesTableHTML(lines) {
  return '<table class="list"><thead><tr><th>Section</th><th>Description</th><th>Part #</th><th>Qty</th><th>Price</th><th>Amount</th></tr></thead><tbody>' +
    (lines || []).filter((l) => l && str(l.text).trim()).map((l) => "<tr><td>" + esc(str(l.section || l.cat)) + "</td><td>" + esc(str(l.text)) + "</td><td>" + esc(str(l.no)) +
      "</td><td>" + esc(str(l.qty)) + "</td><td>" + esc(centsText(l.price)) + "</td><td>" + esc(centsText(l.amount)) + "</td></tr>").join("") + "</tbody></table>";
}

function orderQuoteCardHTML(o) {
  if (orderDocs.quotes === null) return "";
  const found = orderQuote(o);
  if (!found) {
    return str(o.type) === "Quote needed" && !closedOrder(o) ? '<section class="card" id="woQuote"><h3>\u{1F4DD} Quote needed</h3></section>' : "";
  }
  if (found.note) return '<section class="card" id="woQuote"><h3>Quote</h3><p class="note">' + esc(found.note) + "</p></section>";
  const q = found.quote;
  return '<section class="card" id="woQuote"><h3>' + esc(found.head) + " " + esc(str(q.no || q.id)) + "</h3>" + linesTableHTML(q.lines) +
    "<p>Subtotal " + esc(centsText(q.subtotal)) + " \u00b7 Tax " + esc(centsText(q.tax)) + " \u00b7 <b>Quote total " + esc(centsText(q.total)) + "</b></p>" +
    (q.notes ? '<p class="note">' + esc(str(q.notes)) + "</p>" : "") + '<div class="row noprint"><button type="button" class="btn" id="woQuoteOpen" data-open-quote="' + attr(q.id) +
    '">Open the quote</button> <button type="button" class="btn" id="woQuotePrint">\u{1F5A8} Print the quote</button></div></section>';
}

// The order's quotes and purchase orders in one card, with what makes and links them. A quote can
// be made until the order is invoiced, a purchase order until its invoice is paid.
function orderQuotesListHTML(o) {
  if (str(o.status) === "cancel" || !hasServer) return "";
  const btn = (id, text) => '<button type="button" class="btn" id="' + id + '">' + text + "</button>";
  const list = orderDocs.quotes === null ? null : quotesOfOrder(o);
  const quotes = list === null ? '<p class="muted">Loading the quotes\u2026</p>' : list.length
    ? '<ul id="woQuoteList">' + list.map((q) => '<li><a href="#" data-open-quote="' + attr(q.id) + '">Quote ' + esc(str(q.no || q.id)) + "</a> \u00b7 " +
      esc(str(q.name || String(q.title || "").split("\n")[0])) + " \u00b7 " + esc(centsText(q.total)) + " \u00b7 " + esc(str(q.status)) + "</li>").join("") + "</ul>"
    : '<p class="note">No quotes for this order.</p>';
  const quoteBtns = mayEdit("quotes") ? [o.invoice && typeof o.invoice === "object" ? "" : btn("woMakeQuote", "\u{1F4DD} Make quote"), btn("woLinkQuote", "\u{1F517} Link quote")] : [];
  const paid = !!PAIDUI.paidFor(o, orderDocs.paid);
  const poBtns = tabUsable("pos") && canChange("pos") ? [paid ? "" : btn("woMakePO", "\u{1F4E6} Make PO"), btn("woLinkPO", "\u{1F517} Link PO")] : [];
  const row = (bs) => (bs.some(Boolean) ? '<div class="row noprint">' + bs.filter(Boolean).join(" ") + "</div>" : "");
  return '<section class="card" id="woQuotes"><h3>Quotes &amp; purchase orders</h3>' + quotes + row(quoteBtns) +
    (tabUsable("pos") ? '<div id="woPOs"><div id="woPOList">' + orderPOsHTML(o) + "</div>" + row(poBtns) + "</div>" : "") + "</section>";
}

// "🔗 Link quote": this customer's quotes (or every customer's) to pick from; one made for another
// order is shown but can't be moved. The pick is posted and the answered quote taken in.
function woLinkQuoteDlg(o) {
  const title = "\u{1F517} Link a quote to work order #" + orderNo(o);
  const d = poksSheet(title);
  const st = { all: false, q: "" };
  const custOf = (q) => qlCustomer(q, q.systemId ? sysById(q.systemId) : null);
  const msg = el("p", { class: "msg bad", id: "woLinkQuoteMsg", role: "alert", hidden: true });
  const list = el("div", { id: "woLinkQuoteList" });
  const say = (text) => ((msg.textContent = text), (msg.hidden = !text));
  const pick = async (q) => {
    say("");
    let res;
    try {
      res = await api("/api/quote/link", { method: "POST", body: { id: q.id, orderId: o.id, by: deskName() || SHOP_WHO } });
    } catch (e) {
      return say("Not linked: " + (e && e.message ? e.message : "no connection"));
    }
    const j = await answerJSON(res.clone()).catch(() => null);
    if (!res.ok || !j || !isObj(j.quote)) return say(str(j && j.error) || (await answerError(res)) || "Not linked.");
    const i = (orderDocs.quotes || []).findIndex((x) => x.id === j.quote.id);
    if (i >= 0) orderDocs.quotes[i] = j.quote;
    d.close();
    toast(esc("Quote " + str(j.quote.no || j.quote.id) + " linked to work order #" + orderNo(o) + "."));
    render();
  };
  const draw = () => {
    const rows = qlQuoteCands(orderDocs.quotes, o, st.all, st.q, custOf);
    if (!rows.length) return list.replaceChildren(el("p", { class: "muted", id: "woLinkQuoteNone" }, st.all ? "Nothing found." : "No quotes for " + (poksOrderCust(o) || "this customer") + " that can be linked - tick All customers to see the rest."));
    list.replaceChildren(...rows.map((q) => {
      const stuck = !!str(q.fromOrder);
      const other = (id) => str((orderById(id) || {}).no) || str(q.orderNo) || id;
      const sub = [st.all ? custOf(q) : "", invDay(q.created), stuck ? "made for work order #" + other(q.fromOrder) + " - can't be moved"
        : str(q.orderId) ? "linked to work order #" + other(q.orderId) + " - linking moves it here" : ""].filter(Boolean).join(" \u00b7 ");
      return el("button", { type: "button", class: "btn qlinkrow", disabled: stuck, "data-link-quote": q.id, onclick: () => pick(q) },
        el("b", {}, str(q.no || q.id)), " \u00b7 " + (str(q.name).trim() || str(q.title).split("\n")[0]) + " \u00b7 " + centsText(q.total) + " \u00b7 " + str(q.status || "draft"),
        sub ? el("div", { class: "muted small" }, sub) : null);
    }));
  };
  const find = el("input", { type: "search", id: "woLinkQuoteSearch", placeholder: "Search quote #, name, customer", "aria-label": "Search quote #, name, customer",
    oninput: (e) => ((st.q = e.target.value), draw()) });
  const all = el("input", { type: "checkbox", id: "woLinkQuoteAll", onchange: (e) => ((st.all = e.target.checked), draw()) });
  d.body.replaceChildren(el("h3", {}, title), el("div", { class: "row" }, find, el("label", { class: "check" }, all, " All customers")), msg, list,
    el("button", { type: "button", class: "btn", onclick: d.close }, "Close"));
  draw();
  find.focus();
}

function orderInvoiceCardHTML(o) {
  const inv = o.invoice && typeof o.invoice === "object" ? o.invoice : null;
  if (!inv) {
    return hasServer && str(o.status) !== "cancel" && mayEdit("invoices") ? '<section class="card" id="woInvoice"><button type="button" class="btn" id="woMakeInv">\u{1F9FE} Make Invoice</button></section>' : "";
  }
  // The invoice as the Invoices tab shows it: notices, made-by line, lines, totals, notes, signature.
  return '<section class="card" id="woInvoice"><h3>Invoice ' + esc(str(inv.no)) + " " + invPills(o).map((p) => p.outerHTML).join(" ") + "</h3>" + invBlockHTML(o) +
    '<div class="row">' + (inv.void || !hasServer ? "" : '<button type="button" class="btn" id="woInvMail">\u2709\uFE0F Email to customer</button> ') +
    '<button type="button" class="btn" id="woInvPrint">\u{1F5A8} Print</button> <button type="button" class="btn" id="woInvOpen">Open in Invoices</button></div><div id="woPaid"></div></section>';
}

// The shared paid controls in the key shop's form: every method, the register's own words, no
// promises to pay. The paid records are the order page's.
async function reloadPaid() {
  const res = await api("/api/invoice/paidall").catch(() => null);
  const j = res && res.ok ? await answerJSON(res) : null;
  if (j && j.paid && typeof j.paid === "object") orderDocs.paid = j.paid;
  orderDocs.paidAt = Date.now();
}
const SHOP_PAID = PAIDUI.mount({
  desk: "keyshop", api, toast: (text, bad) => toast(esc(text), bad), errText: answerError, redraw: () => render(), online: () => hasServer,
  who: () => (bw() && bw().who) || SHOP_WHO, customer: (o) => str((orderSys(o) || {}).customer || (o.cust && o.cust.name)).trim() || "(no customer)",
  paid: () => orderDocs.paid || {}, store: (id, rec) => {
    orderDocs.paid = orderDocs.paid || {};
    orderDocs.paid[id] = rec;
    orderDocs.paidAt = Date.now();
  }, reload: reloadPaid,
  orderById: (id) => data.orders.find((x) => x && x.id === id) || null,
  mail: { ready: () => hasServer, open: (o) => invMail(o) },
});

// The paid block under the drawn invoice card, once the paid records are read.
function bindOrderPaid(main, o) {
  $("#woMakeInv", main)?.addEventListener("click", () => newInvoiceFor(o));
  $("#woInvMail", main)?.addEventListener("click", () => invMail(o));
  $("#woInvPrint", main)?.addEventListener("click", () => invPrint(o));
  $("#woInvOpen", main)?.addEventListener("click", () => {
    if (o.systemId) data.currentId = o.systemId;
    Object.assign(ui.inv, { only: !!o.systemId, q: "", open: o.id });
    showTab("invoices");
  });
  const spot = $("#woPaid", main);
  if (!spot || orderDocs.paid === null) return;
  const box = SHOP_PAID.box(o);
  if (box) spot.replaceChildren(box);
}
