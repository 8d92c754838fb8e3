// A work order's page on the Calls / Orders tab: its header and actions (start, keys cut and
// logged, ready, handed over with the ID check), the customer, caller and delivery cards, the
// notes shared with dispatch, the keys to cut, the parts and labor and the history. Every change
// goes through saveOrder.

const closedOrder = (o) => ["done", "cancel"].includes(str(o.status));
const keyHolderOf = (s) => (s && s.keySys && sysById(s.keySys)) || s;
const orderRecords = (o, holder) => ((holder && holder.issues) || []).filter((r) => r && r.orderId === o.id);
const shopKeyed = (o) => orderKeys(o).length > 0 || isKeyOrder(o);

// The key lines with a symbol of the system holding the keys.
function systemKeyLines(o, holder) {
  if (!holder) return [];
  const known = new Set(sysKeys(holder, specsNow()).keys.map((k) => k.symbol));
  return orderKeys(o).filter((k) => str(k.symbol).trim() && known.has(stdSym(holder, str(k.symbol).trim())));
}
// Records of this order already in the system (a cut whose order save failed) are taken up again.
const mayLog = (o, holder) => !str(o.status).startsWith("ready") && !(o.logged || []).length &&
  (orderRecords(o, holder).length > 0 || systemKeyLines(o, holder).length > 0);

function cutSoFar(holder, sym) {
  return ((holder && holder.issues) || []).filter((r) => r && r.symbol === stdSym(holder, sym)).reduce((n, r) => n + (Number(r.qty) || 0), 0);
}

function orderHeadHTML(o, s) {
  const taken = localDay(o.created) + (o.created ? " " + new Date(o.created).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" }) : "");
  return (s && (s.keySetup === "pending" || MK.platformUnset(s, specsNow())) && s.keySetup !== "none"
    ? '<p class="msg" id="woNotSetUp">New customer from dispatch - the keys aren\'t set up yet. <button type="button" class="btn small" data-open-system="' +
      attr(s.id) + '">Set up keys for ' + esc(s.customer || "Untitled") + "</button></p>" : "") +
    '<div class="row noprint"><button type="button" class="btn" id="woBack">\u2190 Calls / Orders</button>' +
    (s ? ' <button type="button" class="btn" id="woRecords">Open ' + esc(s.customer || "Untitled") + " key records</button>" : "") +
    ' <button type="button" class="btn" id="woTicket">\u{1F5A8} Print ticket</button> <button type="button" class="btn" id="woPrint">Print</button></div>' +
    '<h2 id="woHead">Work order #' + esc(orderNo(o)) + " " + (PRIORITY_MARKS[o.priority] ? '<span class="tag">' + PRIORITY_MARKS[o.priority] + esc(o.priority) + "</span> " : "") +
    '<span class="tag" id="woStatus">' + esc(orderLabel(o.status)) + "</span></h2>" +
    '<p class="note">' + esc(str(o.type)) + " \u00b7 Taken by " + esc(str(o.takenBy) || "zuriredu") + " " + esc(taken) +
    (str(o.status) !== "new" ? " \u00b7 sent " + esc(localDay(receivedAt(o))) : "") + "</p>";
}

function givenToChoiceHTML(names) {
  return '<label class="field">Given to <select id="woGiven"><option value="">-</option>' +
    names.map((n) => '<option value="' + attr(n) + '">' + esc(n) + "</option>").join("") +
    '<option value="Shipped">\u{1F69A} Shipped</option><option value="__other">Other - type a name\u2026</option></select></label>' +
    ' <input id="woGivenOther" hidden aria-label="Name of who received the keys" size="20">';
}

function orderActionsHTML(o, s) {
  if (closedOrder(o) || !canChange("orders")) return "";
  const holder = keyHolderOf(s);
  let h = '<section class="card noprint" id="woActions"><div class="row">';
  if (["sent", "new", "scheduled"].includes(str(o.status))) h += '<button type="button" class="btn primary" id="woStart">Start - in progress</button> ';
  if (str(o.status) !== "ready") {
    h += mayLog(o, holder) ? '<button type="button" class="btn primary" id="woCut">Keys cut - log in Key records &amp; mark ready</button>'
      : '<button type="button" class="btn" id="woReady">Mark ready for pickup / delivery</button>';
  }
  h += "</div><div class=\"row\">" + givenToChoiceHTML(cardNames(s));
  if (needsCard(s) && shopKeyed(o)) h += ' <label class="check" id="woIdBox"><input type="checkbox" id="woIdChecked"> ID checked - authorized to receive the keys</label>';
  return h + ' <button type="button" class="btn" id="woDone">Completed - picked up / delivered</button></div><p class="msg bad" id="woMsg" hidden></p></section>';
}

function customerCardHTML(o, s) {
  const specs = specsNow();
  if (!s) {
    const c = o.cust && typeof o.cust === "object" ? o.cust : {};
    return '<section class="card" id="woCustomer"><h3>Customer</h3><p><b>' + esc(str(c.name) || "(no customer)") + "</b>" +
      (c.site ? "<br>" + esc(c.site) : "") + "</p>" + [c.contact, [c.addr1, c.city, c.state, c.zip].map(str).filter(Boolean).join(", "), c.phone, c.email]
      .map(str).filter(Boolean).map((t) => "<div>" + esc(t) + "</div>").join("") +
      (isKeyOrder(o) ? '<p class="note">No key system on file for this customer yet. Create it on the Systems tab before cutting keys.</p>' : "") + "</section>";
  }
  const c = sysContact(s);
  const phones = (Array.isArray(c.phones) ? c.phones : []).map((p) => str(p && p.num)).filter(Boolean);
  return '<section class="card" id="woCustomer"><h3>Customer</h3><p><b>' + esc(s.customer || "Untitled") + "</b>" + (s.site ? "<br>" + esc(s.site) : "") + "</p>" +
    [MK.platformLabel(s, specs), s.keyway ? "Keyway " + s.keyway : "", s.regNo ? "Reg # " + s.regNo : "",
      [c.addr1, c.city, c.state, c.zip].map(str).filter(Boolean).join(", "), str(c.name), phones.join(", "), str(c.email)]
      .filter(Boolean).map((t) => "<div>" + esc(t) + "</div>").join("") + "</section>";
}

function callerCardHTML(o, s) {
  const c = o.caller && typeof o.caller === "object" ? o.caller : {};
  const names = cardNames(s);
  const state = o.verified === true ? "\u2713 Caller verified" + (o.verifyNote ? " - " + esc(o.verifyNote) : "")
    : !needsCard(s) ? "Signature card not required for this system." : "Not verified - check ID / written authorization before releasing keys";
  return '<section class="card" id="woCaller"><h3>Caller</h3><p><b>' + esc(str(c.name)) + "</b>" + (c.title ? " (" + esc(c.title) + ")" : "") +
    (c.phone ? "<br>" + esc(c.phone) : "") + '</p><p id="woVerified">' + state + "</p>" +
    (names.length ? '<p class="note">Authorized: ' + esc(names.join(", ")) + "</p>" : "") + "</section>";
}

function deliveryCardHTML(o) {
  const sales = Array.isArray(o.sales) ? o.sales.map((x) => str(x && typeof x === "object" ? x.name : x)).filter(Boolean) : [];
  const techs = assignedToShop(o) ? SHOP_WHO : [o.tech].concat(o.moreTechs || []).map(str).filter(Boolean).join(", ");
  return '<section class="card" id="woDelivery"><h3>Delivery</h3>' + [["Delivery", str(o.delivery)], ["Sales", sales.join(", ")], ["Needed by", str(o.due)],
    ["Technician", techs], ["PO #", str(o.po)]].filter((r) => r[1]).map((r) => "<div><b>" + r[0] + ":</b> " + esc(r[1]) + "</div>").join("") + "</section>";
}

function notesCardHTML(o) {
  const dis = canChange("orders") ? "" : " disabled";
  return '<section class="card" id="woNotesCard"><h3>Zuriredu notes</h3><textarea id="woNotes" rows="4" cols="80" maxlength="4000" aria-label="Zuriredu notes"' + dis + ">" +
    esc(str(o.notes)) + '</textarea><div class="row"><button type="button" class="btn" id="woNotesSave" disabled>\u{1F4BE} Save notes</button> ' +
    '<span class="note" id="woNotesState"></span></div><div class="row"><input id="woAddText" size="60" aria-label="Add to notes"' + dis + "> " +
    '<button type="button" class="btn" id="woAddNote"' + dis + ">+ Add to notes</button></div></section>";
}

function orderKeysCardHTML(o, s) {
  const keys = orderKeys(o);
  if (!keys.length && !isKeyOrder(o)) return "";
  const holder = keyHolderOf(s);
  const specs = specsNow();
  const all = holder ? sysKeys(holder, specs) : { keys: [], spec: null };
  const bySym = new Map(all.keys.map((k) => [k.symbol, k]));
  const logging = mayLog(o, holder);
  const records = orderRecords(o, holder);
  const rows = keys.map((k, i) => {
    const sym = str(k.symbol).trim();
    const std = holder && sym ? stdSym(holder, sym) : "";
    const key = sym ? bySym.get(std) : null;
    const name = sym ? (key ? str(((holder.keyNames || {})[std] || {}).name) || str(key.levelName) : "not in this system") : str(k.desc);
    const bitting = key && all.spec ? MK.displayBitting(key.bitting, all.spec) : "";
    const logged = records.filter((r) => r.symbol === std).map((r) => r.keyNos).filter(Boolean).join(", ");
    const nos = logging && key && !records.length ? '<input class="woKeyNos" data-key="' + i + '" size="8" aria-label="Key numbers for ' + attr(sym) + '" value="' +
      attr(proposeKeyNos(holder, sym, Number(k.qty) > 0 ? Number(k.qty) : 1)) + '">' : esc(logged);
    return "<tr><td>" + esc(sym ? shownSym(holder, std) : "") + "</td><td>" + esc(name) + "</td><td>" + esc(bitting) + "</td><td>" + esc(String(Number(k.qty) > 0 ? k.qty : 1)) +
      "</td><td>" + (sym && holder ? cutSoFar(holder, sym) : "") + "</td><td>" + nos + "</td><td>" + esc(str(k.note)) + "</td></tr>";
  }).join("");
  const dir = all.spec && all.spec.readTipToBow ? "Read tip-to-bow" : "Read bow-to-tip";
  return '<section class="card" id="woKeys"><h3>Keys to cut</h3><table class="list"><thead><tr><th>Key</th><th>Name / description</th><th>Bitting</th><th>Qty</th>' +
    "<th>Cut so far</th><th>Key #'s</th><th>Note</th></tr></thead><tbody>" + rows + '</tbody></table><p class="note">' + dir + "</p></section>";
}

function workCardHTML(o) {
  const lines = ["parts", "labor"].flatMap((sec) => (Array.isArray(o[sec]) ? o[sec] : []).filter((l) => l && str(l.text).trim()).map((l) => [sec, l]));
  if (!lines.length) return "";
  return '<section class="card" id="woWork"><h3>Parts &amp; labor</h3><table class="list"><thead><tr><th></th><th>Item</th><th>Part #</th><th>Qty</th><th>Price</th><th>Note</th></tr></thead><tbody>' +
    lines.map(([sec, l]) => "<tr><td>" + (sec === "parts" ? "Part" : "Labor") + "</td><td>" + esc(str(l.text)) + "</td><td>" + esc(str(l.no)) + "</td><td>" +
      esc(String(Number(l.qty) > 0 ? l.qty : 1)) + "</td><td>" + (typeof l.price === "number" ? esc(money(l.price)) : "") + "</td><td>" + esc(str(l.note)) + "</td></tr>").join("") +
    "</tbody></table></section>";
}

// The order's own entries and what happened to its purchase orders (its own and the stock ones
// it waits on), newest first.
function historyCardHTML(o) {
  const at = (t) => esc(localDay(t)) + " " + esc(t ? new Date(t).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" }) : "");
  const list = POR.woHistMerge(orderHistory(o), POR.woPoHist(shopPOs() || [], o, { stock: true }), { poLast: true });
  return '<section class="card" id="woHistory"><h3>History</h3><ul>' + list.map(({ own: h, po }) => (po ? '<li class="pohist">' + at(po.at) + " \u00b7 " + esc(po.text) + "</li>"
    : "<li>" + at(h.at) + " \u00b7 " + esc(str(h.by)) + " \u00b7 " + esc(orderLabel(h.status)) + (h.note ? " - " + esc(str(h.note)) : "") + "</li>")).join("") + "</ul>" +
    (canChange("orders") ? '<div class="row noprint"><input id="woHistText" size="60" aria-label="Note"> <button type="button" class="btn" id="woHistAdd">Add note</button></div>' : "") +
    "</section>";
}

function orderPageHTML(o) {
  const s = orderSys(o);
  if (orderDocs.quotes === null) loadOrderDocs();
  return '<div id="orderPage">' + orderHeadHTML(o, s) + orderActionsHTML(o, s) + '<div class="row cards">' + customerCardHTML(o, s) +
    callerCardHTML(o, s) + deliveryCardHTML(o) + "</div>" + notesCardHTML(o) + orderKeysCardHTML(o, s) + orderQuoteCardHTML(o) + workCardHTML(o) + orderQuotesListHTML(o) + orderInvoiceCardHTML(o) +
    historyCardHTML(o) + "</div>";
}

// ---- the actions

const timeHM = (d) => d.toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });

async function startOrder(o) {
  if (await saveOrder(o.id, (x) => addHistory(x, "progress", "Started by the key shop", nowISO()))) render();
}

// Keys cut: the records go into the system holding the keys first; only once that save holds is
// the order marked. The records carry the order's id, so a try after a failed order save finds
// them instead of logging the keys again.
async function logKeysCut(o, main) {
  const s = orderSys(o);
  const holder = keyHolderOf(s);
  if (!holder) return;
  const lines = systemKeyLines(o, holder);
  const typed = new Map($$(".woKeyNos", main).map((el) => [orderKeys(o)[Number(el.dataset.key)], el.value]));
  let records = orderRecords(o, holder);
  let text;
  if (!records.length) {
    const cut = cutRecords(Object.assign({}, o, { keys: lines }), s, holder, (k) => typed.get(k) || "", today(), uid);
    records = cut.records;
    text = cut.text;
    holder.issues = (holder.issues || []).concat(records);
    holder.locked = true;
    touch(holder);
  } else {
    text = records.map((r) => r.qty + " \u00d7 " + shownSym(holder, r.symbol) + (r.keyNos ? " #" + r.keyNos : "")).join(", ");
  }
  if (!(await saveSystemNow(holder))) return render();
  const ids = records.map((r) => r.id);
  const saved = await saveOrder(o.id, (x) => {
    x.logged = ids;
    addHistory(x, "ready", "Keys cut and logged in Key records (" + text + ") - " + readyNote(x).toLowerCase(), nowISO());
  });
  if (saved) toast(esc(readyNote(saved)) + " - order #" + esc(orderNo(saved)) + ".");
  render();
}

async function markReady(o) {
  if (await saveOrder(o.id, (x) => addHistory(x, "ready", readyNote(x), nowISO()))) render();
}

async function completeOrder(o, main) {
  const s = orderSys(o);
  const holder = keyHolderOf(s);
  const msg = (t) => {
    $("#woMsg", main).textContent = t;
    $("#woMsg", main).hidden = !t;
  };
  const pick = $("#woGiven", main).value;
  const who = pick === "__other" ? $("#woGivenOther", main).value.trim() : pick;
  const shipped = who === "Shipped";
  const tickShown = !!$("#woIdChecked", main);
  const checked = tickShown && !shipped && $("#woIdChecked", main).checked;
  if (tickShown && !who) return msg("Pick who received the keys under Given to (or \u{1F69A} Shipped) before completing.");
  if (tickShown && !shipped && !checked) {
    const listed = cardNames(s).some((n) => n.toLowerCase() === who.toLowerCase());
    return msg("Check " + who + "'s ID and tick \"ID checked\" before releasing the keys. " + (listed ? "" : who + " is not on the signature card - they need written authorization."));
  }
  const unlogged = systemKeyLines(o, holder).length > 0 && !orderRecords(o, holder).length && !(o.logged || []).length;
  if (unlogged && !confirm("These keys have not been logged in Key records. Complete the order anyway?")) return;
  const open = orderRecords(o, holder).filter((r) => !str(r.holder));
  if (open.length) {
    for (const r of open) {
      r.holder = shipped ? "Shipped" : who;
      if (checked) r.idChecked = today();
    }
    touch(holder);
    if (!(await saveSystemNow(holder))) return render();
  }
  const saved = await saveOrder(o.id, (x) => {
    x.release = { to: who, shipped, idChecked: checked, by: SHOP_WHO, at: nowISO() };
    addHistory(x, "done", shipped ? "Keys shipped to the customer" : who ? "Given to " + who + (checked ? " - ID checked" : "") : "Completed", nowISO());
  });
  if (saved) toast("Order #" + esc(orderNo(saved)) + " completed.");
  render();
}

function bindOrderPage(main, o) {
  const s = orderSys(o);
  bindOrderPaid(main, o);
  bindOrderPOs(main, o);
  $("#woBack", main)?.addEventListener("click", () => {
    ui.openOrder = null;
    render();
  });
  $("#woRecords", main)?.addEventListener("click", () => {
    data.currentId = keyHolderOf(s).id;
    showTab("records");
  });
  $("#woPrint", main)?.addEventListener("click", () => window.print());
  $("#woTicket", main)?.addEventListener("click", () => printOrderTicket(o));
  $("#woStart", main)?.addEventListener("click", () => startOrder(o));
  $("#woCut", main)?.addEventListener("click", () => logKeysCut(o, main));
  $("#woReady", main)?.addEventListener("click", () => markReady(o));
  $("#woDone", main)?.addEventListener("click", () => completeOrder(o, main));
  $("#woGiven", main)?.addEventListener("change", (ev) => {
    $("#woGivenOther", main).hidden = ev.target.value !== "__other";
    const box = $("#woIdBox", main);
    if (box) box.hidden = ev.target.value === "Shipped";
  });
  const notes = $("#woNotes", main);
  notes?.addEventListener("input", () => {
    const changed = notes.value !== str(o.notes);
    $("#woNotesSave", main).disabled = !changed;
    $("#woNotesState", main).textContent = changed ? "Not saved yet" : "";
  });
  $("#woNotesSave", main)?.addEventListener("click", async () => {
    const text = notes.value.slice(0, 4000);
    const saved = await saveOrder(o.id, (x) => {
      x.notes = text;
      x.history = orderHistory(x).concat([{ at: nowISO(), by: SHOP_WHO, status: x.status, note: "Order notes changed in the key shop" }]);
    });
    if (saved) toast("Notes saved - dispatch sees them.");
    render();
  });
  $("#woAddNote", main)?.addEventListener("click", async () => {
    const text = $("#woAddText", main).value.trim();
    if (!text) return;
    const d = new Date();
    const line = d.getMonth() + 1 + "/" + d.getDate() + " " + timeHM(d) + " Key shop: " + text;
    const saved = await saveOrder(o.id, (x) => {
      x.notes = (str(x.notes) ? str(x.notes) + "\n" : "") + line;
      x.notes = x.notes.slice(0, 4000);
      x.history = orderHistory(x).concat([{ at: nowISO(), by: SHOP_WHO, status: x.status, note: "Added to the notes: " + text.slice(0, 200) }]);
    });
    if (saved) toast("Added to the notes - dispatch sees it.");
    render();
  });
  $("#woHistAdd", main)?.addEventListener("click", async () => {
    const text = $("#woHistText", main).value.trim();
    if (!text) return;
    if (await saveOrder(o.id, (x) => addHistory(x, str(x.status) || "new", text, nowISO()))) render();
  });
  bindMakeQuote(main, o);
}

// The order's quote buttons: "📝 Make quote" and "🔗 Link quote" in its quotes and purchase orders,
// "📝 Make Quote" in the card of an order waiting for a quote, and the quote card's open and print.
function bindMakeQuote(main, o) {
  $$("[data-open-quote]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    kqOpenQuote(a.dataset.openQuote);
  }));
  $("#woQuotePrint", main)?.addEventListener("click", () => {
    const found = orderQuote(o);
    if (found && found.quote) kqPrintQuote(found.quote);
  });
  if (!hasServer || !mayEdit("quotes")) return;
  $("#woMakeQuote", main)?.addEventListener("click", () => kqFromOrder(o));
  $("#woLinkQuote", main)?.addEventListener("click", () => woLinkQuoteDlg(o));
  const need = $("#woQuote", main);
  if (need && need.querySelector("h3").textContent === "\u{1F4DD} Quote needed") {
    need.querySelector("h3").after(el("p", {}, el("button", { type: "button", class: "btn noprint", id: "woQuoteNeeded", onclick: () => kqFromOrder(o) }, "\u{1F4DD} Make Quote")));
  }
}

// The printed ticket is the suite's, with the key shop's records and words. A hook set another
// screen gives is kept.
WCALL.hooks = Object.assign({
  toast: (text, bad) => toast(esc(text), bad === "bad" || bad === true),
  company: async () => ui.company || null,
  sysById,
  systems: () => data.systems,
  me: () => (bw() && bw().who) || SHOP_WHO,
  statusWords: () => ORDER_LABELS,
  logo: () => "",
}, WCALL.hooks || {});

// The ticket of an order, saved or not: the key shop is its technician.
const printOrderTicket = (o) => WCALL.printTicket(Object.assign({}, o, { bitwell: true, tech: "" }));
