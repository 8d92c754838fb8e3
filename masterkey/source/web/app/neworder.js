// The new walk-in or phoned-in work order on the Calls / Orders tab: the customer box, who ordered,
// the keys, parts and labor, delivery, and the save that claims a work order number and writes the
// order only when no order holds that number yet.

const DELIVERIES = ["Customer pickup", "Deliver to customer", "Mail / ship"];
const PRIORITIES = [["normal", "Normal"], ["urgent", "Urgent"], ["emergency", "Emergency"]];

function openNewOrder() {
  ui.openOrder = null;
  ui.newOrder = {
    box: { sysId: "", typed: null, q: "", tax: true }, how: ORDER_HOWS[0], caller: { name: "", phone: "", title: "" }, verified: false,
    keys: [{ symbol: "", desc: "", qty: 1, note: "" }], parts: [], labor: [], delivery: DELIVERIES[0], due: "", window: "", priority: "normal",
    sales: [], po: "", notes: "", changed: false,
  };
  dlLoad().then(() => ui.newOrder && render());
  if (!dlSalesState.people) dlLoadPeople().then(() => ui.newOrder && render());
  showTab("orders");
}

// The draft as the rules read it: the typed customer and the customer box's system.
const draftSys = (d) => (d.box.sysId ? sysById(d.box.sysId) : null);
const draftOrder = (d) => Object.assign({}, d, { typed: d.box.typed, keys: d.keys });

// The symbols a key line may name: the system's keys, or only those used at the job site's
// location when it is a job site of a master.
function draftKnown(s) {
  const holder = keyHolderOf(s);
  if (!holder || holder.keySetup === "none" || holder.keySetup === "pending") return null;
  const keys = sysKeys(holder, specsNow()).keys;
  return keys.length ? keys.map((k) => k.symbol) : null;
}

// The keys a job site of a master ticked for its location, or null when it uses them all.
function draftHere(s) {
  const holder = keyHolderOf(s);
  if (!s || holder === s || !Array.isArray(s.siteKeys) || !draftKnown(s)) return null;
  return siteKeys(s, sysKeys(holder, specsNow()).keys).map((k) => k.symbol);
}

function keyLineHTML(d, k, i, known, holder, here) {
  const sym = str(k.symbol).trim().toUpperCase();
  const std = sym ? stdSym(holder, sym) : "";
  const warn = keyLineWarn(std, known, here);
  const name = known && std && known.includes(std) ? str(((holder.keyNames || {})[stdSym(holder, sym)] || {}).name) : "";
  const field = known
    ? '<input data-nk="symbol" data-i="' + i + '" list="nkSyms" size="8" aria-label="Key symbol" value="' + attr(k.symbol) + '"> <span class="note">' + esc(name + warn) + "</span>"
    : '<input data-nk="desc" data-i="' + i + '" size="40" aria-label="Key description" placeholder="Key / blank and code, e.g. SC1 - code 12345" value="' + attr(k.desc) + '">';
  return '<div class="row">' + field + ' <label>Qty <input data-nk="qty" data-i="' + i + '" type="number" min="1" step="1" size="4" value="' + attr(k.qty) + '"></label>' +
    ' <input data-nk="note" data-i="' + i + '" size="24" aria-label="Key note" placeholder="Note" value="' + attr(k.note) + '"></div>';
}

function workLineHTML(sec, l, i) {
  const a = (name, more) => 'data-nw="' + sec + '" data-f="' + name + '" data-i="' + i + '"' + (more || "");
  return '<div class="row"><input ' + a("text", ' list="nkPick-' + sec + '"') + ' size="30" aria-label="' + (sec === "parts" ? "Part" : "Labor") + '" value="' + attr(l.text) + '">' +
    (sec === "parts" ? ' <input ' + a("no") + ' size="10" aria-label="Part number" placeholder="Part #" value="' + attr(l.no) + '">' : "") +
    ' <input ' + a("qty") + ' size="4" aria-label="Quantity" value="' + attr(l.qty) + '"> <input ' + a("price") + ' size="8" aria-label="Price each" placeholder="0.00" value="' +
    attr(l.price) + '"> <input ' + a("note") + ' size="20" aria-label="Note" placeholder="Note" value="' + attr(l.note) + '"></div>';
}

function newOrderHTML() {
  const d = ui.newOrder;
  const s = draftSys(d);
  const holder = keyHolderOf(s);
  const known = draftKnown(s);
  const here = draftHere(s);
  const names = cardNames(s);
  const keyed = orderKeys(d).length > 0;
  const cardText = !s ? "" : !needsCard(s) ? "none - signature card not required for this system" : names.length ? names.join(", ") : "none listed";
  let h = '<div id="newOrder"><div class="row"><button type="button" class="btn" id="nkBack">\u2190 Calls / Orders</button></div><h2>New work order</h2>' +
    '<section class="card"><h3>Customer</h3>' + dlCustomerHTML("nk", d.box, { note: "Not on file - the details are kept on the work order." }) +
    (s && !known ? '<p class="note" id="nkNotSetUp">This customer\'s keys aren\'t set up yet - describe the keys below, or set up the keys first.</p>' : "") + "</section>";
  h += '<section class="card" id="nkCaller"><h3>Ordered by</h3><div class="row"><label>How <select id="nkHow">' +
    ORDER_HOWS.map((x) => "<option" + (x === d.how ? " selected" : "") + ">" + esc(x) + "</option>").join("") + "</select></label>" +
    '<label>Name' + (keyed ? " *" : "") + ' <input id="nkName" list="nkNames" value="' + attr(d.caller.name) + '"></label>' +
    '<datalist id="nkNames">' + names.map((n) => '<option value="' + attr(n) + '"></option>').join("") + "</datalist>" +
    '<label>Phone <input id="nkPhone" value="' + attr(d.caller.phone) + '"></label><label>Title / relationship <input id="nkTitle" value="' + attr(d.caller.title) + '"></label></div>' +
    (s ? '<p class="note">Authorized on the signature card: ' + esc(cardText) + "</p>" : "") +
    '<label class="check"><input type="checkbox" id="nkVerified"' + (d.verified ? " checked" : "") + "> Caller's identity verified" +
    (keyed && needsCard(s) ? " *" : "") + "</label></section>";
  h += '<section class="card" id="nkKeys"><h3>Keys</h3>' + (known ? '<datalist id="nkSyms">' + (here || known).map((k) => '<option value="' + attr(shownSym(holder, k)) + '"></option>').join("") + "</datalist>" : "") +
    d.keys.map((k, i) => keyLineHTML(d, k, i, known, holder, here)).join("") + '<button type="button" class="btn small" id="nkAddKey">+ Add key</button></section>';
  for (const [sec, title, word] of [["parts", "Parts", "part"], ["labor", "Labor", "labor"]]) {
    h += '<section class="card" id="nk-' + sec + '"><h3>' + title + '</h3><datalist id="nkPick-' + sec + '">' + dlItems(sec === "parts" ? "part" : "labor").map((it) => '<option value="' + attr(it.name) + '"></option>').join("") +
      "</datalist>" + d[sec].map((l, i) => workLineHTML(sec, l, i)).join("") + '<button type="button" class="btn small" data-nk-add="' + sec + '">+ Add ' + word + "</button></section>";
  }
  h += '<section class="card" id="nkDelivery"><h3>Pickup / delivery</h3><div class="row"><label>Delivery <select id="nkDeliv">' +
    DELIVERIES.map((x) => "<option" + (x === d.delivery ? " selected" : "") + ">" + esc(x) + "</option>").join("") + "</select></label>" +
    '<label>Needed by <input type="date" id="nkDue" value="' + attr(d.due) + '"></label><label>Time <input id="nkWindow" size="10" value="' + attr(d.window) + '"></label>' +
    '<label>Priority <select id="nkPrio">' + PRIORITIES.map(([k, l]) => '<option value="' + k + '"' + (k === d.priority ? " selected" : "") + ">" + l + "</option>").join("") +
    "</select></label></div>" + dlSalesHTML("nk", d.sales) + '<div class="row"><label>PO / job # <input id="nkPo" maxlength="60" value="' + attr(d.po) + '"></label></div>' +
    '<label>Notes <textarea id="nkNotes" rows="3" cols="70" maxlength="2000">' + esc(d.notes) + "</textarea></label></section>";
  return h + '<p class="msg bad" id="nkMsg" hidden></p><div class="row"><button type="button" class="btn primary" id="nkSave">\u{1F4BE} Save work order</button> ' +
    '<button type="button" class="btn" id="nkTicket">\u{1F5A8} Print ticket</button></div></div>';
}

function bindNewOrder(main) {
  const d = ui.newOrder;
  const changed = () => (d.changed = true);
  const hooks = { changed, redraw: () => render() };
  dlBindCustomer(main, "nk", d.box, hooks);
  dlBindSales(main, "nk", d.sales, hooks);
  const val = (id, fn) => $("#" + id, main)?.addEventListener("input", (ev) => {
    fn(ev.target.value);
    changed();
  });
  val("nkName", (v) => (d.caller.name = v));
  val("nkPhone", (v) => (d.caller.phone = v));
  val("nkTitle", (v) => (d.caller.title = v));
  val("nkDue", (v) => (d.due = v));
  val("nkWindow", (v) => (d.window = v));
  val("nkPo", (v) => (d.po = v));
  val("nkNotes", (v) => (d.notes = v));
  const pick = (id, fn) => $("#" + id, main)?.addEventListener("change", (ev) => {
    fn(ev.target);
    changed();
  });
  pick("nkHow", (t) => (d.how = t.value));
  pick("nkDeliv", (t) => (d.delivery = t.value));
  pick("nkPrio", (t) => (d.priority = t.value));
  pick("nkVerified", (t) => (d.verified = t.checked));
  $$("[data-nk]", main).forEach((el) => {
    el.addEventListener("input", () => {
      d.keys[Number(el.dataset.i)][el.dataset.nk] = el.value;
      changed();
    });
    // The symbol's name or warning shows once the field is left, in place: a redraw would take
    // the field the person went on to.
    if (el.dataset.nk === "symbol") {
      el.addEventListener("change", () => {
        const line = document.createElement("div");
        line.innerHTML = keyLineHTML(d, d.keys[Number(el.dataset.i)], Number(el.dataset.i), draftKnown(draftSys(d)), keyHolderOf(draftSys(d)), draftHere(draftSys(d)));
        const note = el.parentElement.querySelector(".note");
        if (note) note.textContent = line.querySelector(".note").textContent;
      });
    }
  });
  $$("[data-nw]", main).forEach((el) => el.addEventListener("input", () => {
    d[el.dataset.nw][Number(el.dataset.i)][el.dataset.f] = el.value;
    changed();
  }));
  $$("[data-nw][data-f=text]", main).forEach((el) => el.addEventListener("change", () => {
    const l = d[el.dataset.nw][Number(el.dataset.i)];
    const hit = dlSectionHit(dlItems(el.dataset.nw === "parts" ? "part" : "labor"), l.text);
    if (!hit) return;
    if (!str(l.no).trim()) l.no = hit.no || "";
    if (!str(l.price).trim() && hit.price !== null) l.price = (hit.price / 100).toFixed(2);
    render();
  }));
  $("#nkAddKey", main)?.addEventListener("click", () => {
    d.keys.push({ symbol: "", desc: "", qty: 1, note: "" });
    render();
  });
  $$("[data-nk-add]", main).forEach((b) => b.addEventListener("click", () => {
    d[b.dataset.nkAdd].push({ text: "", no: "", qty: 1, price: "", note: "" });
    render();
  }));
  $("#nkBack", main)?.addEventListener("click", () => {
    if (d.changed && !confirm("Leave without saving this work order?")) return;
    ui.newOrder = null;
    render();
  });
  $("#nkSave", main)?.addEventListener("click", () => saveNewOrder(main));
  // The ticket of the order as typed, before it has a number.
  $("#nkTicket", main)?.addEventListener("click", () => {
    const s = draftSys(d);
    const o = newOrderRecord(draftOrder(d), "", { sys: s, now: nowISO(), phone: fmtPhone });
    printOrderTicket(Object.assign(o, { id: "", no: "" }));
  });
}

function nkSay(main, text) {
  const m = $("#nkMsg", main);
  m.textContent = text;
  m.hidden = !text;
}

async function saveNewOrder(main) {
  const d = ui.newOrder;
  const s = draftSys(d);
  const ctx = { sys: s, custName: s ? str(s.customer) : "", server: hasServer, known: draftKnown(s), restricted: needsCard(s), names: cardNames(s) };
  let check = newOrderCheck(draftOrder(d), ctx);
  if (check.ask) {
    if (!confirm(check.ask)) return;
    check = newOrderCheck(draftOrder(d), Object.assign(ctx, { asked: true }));
  }
  if (check.stop) return nkSay(main, check.stop);
  nkSay(main, "");
  $("#nkSave", main).disabled = true;
  const saved = await writeNewOrder(draftOrder(d), s);
  if (typeof saved === "string") {
    $("#nkSave", main).disabled = false;
    return nkSay(main, "The work order was not saved: " + saved);
  }
  ui.newOrder = null;
  ui.orders.chip = "todo";
  openOrder(saved.id);
  const summary = [keysSummary(saved, s), workSummary(saved)].filter(Boolean).join(", ");
  toast((saved.type === SHOP_WORK_TYPE ? "Work order" : "Key order") + " #" + esc(saved.no) + " saved - " + esc(summary) + ".");
}

// Claims a number and writes the order as new; a number whose order appeared meanwhile is taken
// into the list and the next number claimed. Gives the saved order or the reason it wasn't.
async function writeNewOrder(d, s) {
  for (let i = 0; i < 6; i++) {
    let res;
    try {
      res = await api("/api/nextno?kind=wo", { method: "POST", body: {} });
      if (!res.ok) return await answerError(res);
      const { no } = (await answerJSON(res)) || {};
      if (!no) return "no work order number was given";
      const o = newOrderRecord(d, no, { sys: s, now: nowISO(), phone: fmtPhone });
      res = await api("/api/order?id=" + encodeURIComponent(o.id), { method: "PUT", body: { rev: "", data: o } });
      if (res.ok) {
        const j = (await answerJSON(res)) || {};
        putOrderCopy(j.data && typeof j.data === "object" ? j.data : o, j.rev);
        return orderById(o.id);
      }
      if (res.status !== 409) return await answerError(res);
      const j = await answerJSON(res);
      if (j && j.data && typeof j.data === "object") putOrderCopy(j.data, j.rev);
    } catch (e) {
      return "Tessary Bitwell did not answer";
    }
  }
  return "order numbers keep being taken on another computer - try again";
}

// A tab click leaves the new order as its own back button does: asked when something was typed.
HOOKS.leaving.push(() => {
  const d = ui.newOrder;
  if (!d || ui.tab !== "orders") return true;
  if (d.changed && !confirm("Leave without saving this work order?")) return false;
  ui.newOrder = null;
  return true;
});
