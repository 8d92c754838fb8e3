// The rules of the key shop's work list without the page: status words, which orders are the key
// shop's, the list's chips and their order, summaries, the search text, the next stamp numbers,
// the ready note and the key order invoice's lines. Pure (the Key Info rules aside), so node can
// test it.

function orderRulesDeps() {
  if (typeof require === "function" && typeof stampSuggest === "undefined") {
    return Object.assign({}, require("./keyinfo.js"), require("./keytypes.js"));
  }
  return { stampSuggest, shownSym, stdSym, ktFor };
}

const ORDER_LABELS = {
  new: "New", scheduled: "Scheduled", sent: "Sent to key shop", progress: "In progress", ready: "Ready for pickup / delivery",
  done: "Completed", cancel: "Cancelled", dispatched: "Sent to technician", enroute: "On the way", onsite: "On site", hold: "Needs follow-up",
};
const KEY_ORDER_TYPES = ["Key order - duplicate keys", "Key order - new keys / additional keys"];
const SHOP_WORK_TYPE = "Key shop work order";
// The key shop as the writer of history entries and as a technician.
const SHOP_WHO = "Key shop";
const SHOP_STATUSES = ["sent", "progress", "ready"];
const orText = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const orStatus = (o) => orText(o && o.status);

const orderLabel = (status) => (Object.prototype.hasOwnProperty.call(ORDER_LABELS, status) ? ORDER_LABELS[status] : ORDER_LABELS.new);

function orderHistory(o) {
  return Array.isArray(o && o.history) ? o.history.filter((h) => h && typeof h === "object") : [];
}

function concernsShop(o) {
  return KEY_ORDER_TYPES.includes(orText(o.type)) || SHOP_STATUSES.includes(orStatus(o)) || orderHistory(o).some((h) => h.status === "sent");
}

// The dispatch program reads a work order's technician by the same rule.
function assignedToShop(o) {
  const tech = orText(o.tech).trim();
  if (tech === "__bitwell__" || /^key[\s-]*shop$/i.test(tech)) return true;
  if (tech) return false;
  if (o.bitwell === true) return true;
  return o.bitwell === undefined && SHOP_STATUSES.includes(orStatus(o));
}

// The purchase orders for an order that are ordered or in draft; pos null (not served) holds none.
function partsPOs(o, pos) {
  if (!Array.isArray(pos)) return [];
  const waitsOn = (p) => Array.isArray(p.forOrders) && p.forOrders.some((f) => f === o.id || (f && typeof f === "object" && f.id === o.id));
  return pos.filter((p) => p && (p.orderId === o.id || waitsOn(p)) &&
    (p.status === "ordered" || p.status === "draft"));
}
function waitsForParts(o, pos) {
  return assignedToShop(o) && !["ready", "done", "cancel"].includes(orStatus(o)) && partsPOs(o, pos).length > 0;
}
function orderToDo(o, pos) {
  return assignedToShop(o) && !["new", "scheduled", "ready", "done", "cancel"].includes(orStatus(o)) && !waitsForParts(o, pos);
}
const orderReady = (o) => assignedToShop(o) && orStatus(o) === "ready";

// The moment an order came to the key shop: its last "sent" entry, else its creation.
function receivedAt(o) {
  const sent = orderHistory(o).filter((h) => h.status === "sent");
  return orText(sent.length ? sent[sent.length - 1].at : o.created) || orText(o.created);
}

const orderKeys = (o) => (Array.isArray(o.keys) ? o.keys.filter((k) => k && (orText(k.symbol).trim() || orText(k.desc).trim())) : []);
const workLines = (o, what) => (Array.isArray(o[what]) ? o[what].filter((l) => l && orText(l.text).trim()) : []);
const orderWork = (o) => workLines(o, "parts").concat(workLines(o, "labor"));
function isKeyOrder(o) {
  const type = orText(o.type);
  return type.startsWith("Key order") || type.startsWith("Rekey") || !orderWork(o).length;
}
const qtyOf = (x) => (Number(x && x.qty) > 0 ? Number(x.qty) : 1);

// The keys as "2 × AA, 1 × SC1 - code 12" with the customer's own symbols.
function keysSummary(o, sys) {
  const { shownSym } = orderRulesDeps();
  return orderKeys(o).map((k) => qtyOf(k) + " \u00d7 " + (orText(k.symbol).trim() ? shownSym(sys, orText(k.symbol).trim()) : orText(k.desc).trim())).join(", ");
}
const workSummary = (o) => orderWork(o).map((l) => qtyOf(l) + " \u00d7 " + orText(l.text).trim()).join(", ");

function orderSearchText(o, sys) {
  const cust = sys ? sys.customer : o.cust && o.cust.name;
  const parts = [o.no, cust, sys && sys.regNo, o.caller && o.caller.name, keysSummary(o, sys), workSummary(o), o.po, o.tech, o.notes];
  return parts.map(orText).filter(Boolean).join(" ").toLowerCase();
}

const ORDER_CHIPS = [
  { key: "todo", label: "To do" }, { key: "ready", label: "Ready" }, { key: "parts", label: "\u{1F4E6} Parts ordered" },
  { key: "done", label: "Completed" }, { key: "cancel", label: "Cancelled" }, { key: "notsent", label: "Not sent yet" }, { key: "all", label: "All" },
];
function inChip(chip, o, pos) {
  const s = orStatus(o);
  if (chip === "all") return true;
  if (!concernsShop(o)) return false;
  if (chip === "todo") return orderToDo(o, pos);
  if (chip === "ready") return orderReady(o);
  if (chip === "parts") return waitsForParts(o, pos);
  if (chip === "done") return s === "done";
  if (chip === "cancel") return s === "cancel";
  if (chip === "notsent") return (s === "new" || s === "scheduled") && !waitsForParts(o, pos);
  return false;
}
function chipCounts(orders, pos) {
  const out = {};
  for (const c of ORDER_CHIPS) out[c.key] = (orders || []).filter((o) => o && inChip(c.key, o, pos)).length;
  return out;
}

const PRIORITY_RANK = { emergency: 0, urgent: 1 };
const rankOf = (o) => (Object.prototype.hasOwnProperty.call(PRIORITY_RANK, o.priority) ? PRIORITY_RANK[o.priority] : 2);
// To do and Parts ordered: priority, then the day needed (none last), then the moment received;
// the other chips newest change first.
function sortOrders(list, chip) {
  const rows = list.slice();
  if (chip === "todo" || chip === "parts") {
    return rows.sort((a, b) => rankOf(a) - rankOf(b) || (orText(a.due) ? 0 : 1) - (orText(b.due) ? 0 : 1) ||
      orText(a.due).localeCompare(orText(b.due)) || receivedAt(a).localeCompare(receivedAt(b)));
  }
  const at = (o) => orText(o.updated) || orText(o.created);
  return rows.sort((a, b) => at(b).localeCompare(at(a)));
}
function chipRows(chip, orders, pos) {
  return sortOrders((orders || []).filter((o) => o && inChip(chip, o, pos)), chip);
}

// Past its day and still open (the rule while the key shop has no purchase orders of its own).
// Overdue: by the suite's purchase order rule (shared/webui/porules.js, with its cut-over day) when
// the order has purchase orders in `wostatus` (the program's status of orders from their purchase
// orders), else when it isn't done or cancelled and its due day is before `day`.
const orderPORules = () => (typeof WPO !== "undefined" ? WPO : require("../../../../shared/webui/porules.js"));
const orderOverdue = (o, day, wostatus, now) => orderPORules().isOverdue(o, { today: day, now: now === undefined ? Date.now() : now, wostatus: wostatus || null });

// The stamp numbers proposed for a key line: after the highest in that symbol's records.
function proposeKeyNos(sys, symbol, qty) {
  const { stampSuggest, stdSym } = orderRulesDeps();
  return stampSuggest((sys && sys.issues) || [], stdSym(sys, symbol), qty);
}

function readyNote(o) {
  const d = orText(o.delivery).trim();
  return !d || d === "Customer pickup" ? "Ready for pickup" : "Ready for " + d.toLowerCase();
}

// A history entry by the key shop, setting the order's status.
function addHistory(o, status, note, now) {
  o.history = orderHistory(o).concat([{ at: now, by: SHOP_WHO, status, note }]);
  o.status = status;
  return o;
}

// The key records of a cut: one per key line with a symbol of the system not logged yet, in the
// system holding the keys. Gives {records, text (the history note's list)}.
function cutRecords(o, site, holder, keyNosOf, day, newId) {
  const { stdSym } = orderRulesDeps();
  const caller = orText(o.caller && o.caller.name).trim();
  const records = [];
  const text = [];
  for (const k of orderKeys(o)) {
    const sym = orText(k.symbol).trim();
    if (!sym) continue;
    const nos = orText(keyNosOf(k)).trim();
    const r = { id: newId(), symbol: stdSym(holder, sym), qty: qtyOf(k), keyNos: nos, holder: "", dept: "", issued: day,
      notes: "Zuriredu order #" + orText(o.no) + (site !== holder ? " \u00b7 " + orText(site.customer) + (site.site ? " - " + site.site : "") : "") +
        (caller ? " \u00b7 ordered by " + caller : ""), orderId: o.id };
    if (site !== holder) r.siteId = site.id;
    records.push(r);
    text.push(r.qty + " \u00d7 " + sym + (nos ? " #" + nos : ""));
  }
  return { records, text: text.join(", ") };
}

// The key type an order's keys are invoiced at: the platform's when listed, else the default,
// else the first; only key types with an id and a name count.
function orderKeyType(priceList, specs, sys) {
  const { ktFor } = orderRulesDeps();
  const list = ((priceList && priceList.keyTypes) || []).filter((k) => k && orText(k.id) && orText(k.name).trim());
  const plat = sys && specs && specs[sys.platform];
  return ktFor({ keyTypes: list, defaultKeyType: priceList && priceList.defaultKeyType }, plat && plat.keyType);
}

const dollarsText = (cents) => (typeof cents === "number" && Number.isFinite(cents) && cents >= 0 ? (cents / 100).toFixed(2) : "");
const cut200 = (t) => orText(t).slice(0, 200);

// The Make Invoice lines: {section, text, no, qty, price (dollars text)}. A quote's lines come
// first; the order's follow only when not on the quote, its key lines only when the quote has none.
function invoiceLines(o, sys, priceList, specs, quote) {
  const { shownSym } = orderRulesDeps();
  const kt = orderKeyType(priceList, specs, sys);
  const names = (sys && sys.keyNames) || {};
  const keyLines = orderKeys(o).map((k) => {
    const sym = orText(k.symbol).trim();
    const name = sym && names[sym] && orText(names[sym].name).trim();
    const text = sym ? (kt ? kt.name + " - " : "") + (sys ? shownSym(sys, sym) : sym) + (name ? " (" + name + ")" : "") : orText(k.desc).trim();
    return { section: "keys", text: cut200(text), no: kt ? orText(kt.no) : "", qty: qtyOf(k), price: kt ? dollarsText(kt.price) : "" };
  });
  const work = ["parts", "labor"].flatMap((sec) => workLines(o, sec).map((l) => ({
    section: sec, text: cut200(orText(l.text).trim()), no: orText(l.no), qty: qtyOf(l), price: dollarsText(l.price),
  })));
  let lines = keyLines.concat(work);
  const ql = quote && Array.isArray(quote.lines) ? quote.lines.filter((l) => l && orText(l.text).trim()) : [];
  if (ql.length) {
    const onQuote = new Set(ql.map((l) => orText(l.text).trim().toLowerCase()));
    const quoteKeys = ql.some((l) => l.section === "keys");
    lines = ql.map((l) => ({ section: orText(l.section) || "parts", text: cut200(l.text), no: orText(l.no), qty: qtyOf(l), price: dollarsText(l.price) }))
      .concat(lines.filter((l) => (l.section === "keys" ? !quoteKeys : !onQuote.has(l.text.trim().toLowerCase()))));
  }
  return lines.length ? lines : [{ section: "parts", text: "", no: "", qty: 1, price: "" }];
}

// ---- a new walk-in or phoned-in work order

const ORDER_HOWS = ["Walk-in", "Phone call", "Email"];
const VERIFY_TICK = "Caller's identity verified";
const CUST_MEMBERS = ["name", "site", "contact", "phone", "email", "addr1", "addr2", "city", "state", "zip"];
const priceOK = (p) => !Number.isNaN(centsOf(p));

// The first check the form's save fails, as {stop} (a sentence) or {ask} (a question); {} when
// none does; after a question answered yes it runs again with ctx.asked. d: the form's draft;
// ctx: {sys, custName, server, known (symbols of the system or null), restricted, names (the
// card's authorized persons), asked}.
function newOrderCheck(d, ctx) {
  const typed = d.typed && orText(d.typed.name).trim();
  if (!ctx.sys && !typed) return { stop: "Pick the customer, or type in the name of a customer who isn't on file." };
  for (const l of (d.parts || []).concat(d.labor || [])) {
    if (orText(l.text).trim() && !priceOK(l.price)) return { stop: "The price for \"" + orText(l.text).trim() + "\" isn't a number." };
  }
  const keys = orderKeys(d);
  if (!keys.length && !orderWork(d).length) return { stop: "Add at least one key, part or labor line to the work order." };
  const who = orText(d.caller && d.caller.name).trim();
  if (keys.length && !who) return { stop: "Type the name of the person ordering the keys." };
  const ask = ctx.asked ? "" : missingKeysQuestion(d, ctx.known, ctx.custName);
  if (ask) return { ask };
  if (ctx.restricted && keys.length && d.verified !== true) {
    const listed = (ctx.names || []).some((n) => n.toLowerCase() === who.toLowerCase());
    return { stop: "Restricted system: verify " + who + "'s identity (ID / authorization) and tick \"" + VERIFY_TICK + "\" before placing the key order." +
      (listed ? "" : " " + who + " is not on the signature card - they need written authorization.") };
  }
  if (!ctx.server) return { stop: "Run TessaryBitwell to make work orders." };
  return {};
}

// The key symbols not in the customer's system, for the question before saving.
function missingKeysQuestion(d, known, custName) {
  if (!known) return "";
  const missing = orderKeys(d).map((k) => orText(k.symbol).trim().toUpperCase()).filter((sym) => sym && !known.includes(sym));
  if (!missing.length) return "";
  const many = missing.length > 1;
  return (many ? "Keys " : "Key ") + missing.join(", ") + (many ? " aren't in " : " isn't in ") + custName + "'s key system. Save the order anyway?";
}

const roundQty = (q) => {
  const n = Math.round(Number(q) * 100) / 100;
  return n > 0 ? n : 1;
};
// Typed dollars to whole cents, 0 or more, or null.
function centsOf(p) {
  const cents = typeof dollarsAsCents === "function" ? dollarsAsCents : require("../../../../shared/webui/money.js").dollarsAsCents;
  return cents(orText(p), { negative: false });
}

// The stored work order the form makes under number no. ctx: {sys, now, phone (formats a phone)}.
function newOrderRecord(d, no, ctx) {
  const work = (list, part) => (list || []).filter((l) => orText(l.text).trim()).map((l) => {
    const out = { text: orText(l.text).trim().slice(0, 200) };
    if (part) out.no = orText(l.no).trim().slice(0, 40);
    return Object.assign(out, { qty: roundQty(l.qty), price: centsOf(l.price), note: orText(l.note).trim().slice(0, 200) });
  });
  const parts = work(d.parts, true);
  const labor = work(d.labor, false);
  const hasWork = parts.length + labor.length > 0;
  const keys = orderKeys(d).map((k) => {
    const sym = orText(k.symbol).trim().toUpperCase();
    const out = sym ? { symbol: sym } : { desc: orText(k.desc).trim().slice(0, 200) };
    return Object.assign(out, { qty: Math.max(1, Math.floor(Number(k.qty) || 1)), note: orText(k.note).trim().slice(0, 200) });
  });
  const how = ORDER_HOWS.includes(d.how) ? d.how : ORDER_HOWS[0];
  const o = {
    id: "o" + no, no, status: "sent", type: hasWork ? SHOP_WORK_TYPE : KEY_ORDER_TYPES[0], priority: ["urgent", "emergency"].includes(d.priority) ? d.priority : "normal",
    bitwell: true, tech: "", takenBy: SHOP_WHO, orderedBy: how, verified: d.verified === true,
    caller: { name: orText(d.caller && d.caller.name).trim(), phone: ctx.phone(orText(d.caller && d.caller.phone).trim()), title: orText(d.caller && d.caller.title).trim() },
    keys, parts, labor, delivery: orText(d.delivery) || "Customer pickup", due: orText(d.due), window: orText(d.window).trim(),
    sales: (d.sales || []).map(orText).filter((n) => n.trim()), po: orText(d.po).trim().slice(0, 60), notes: orText(d.notes).slice(0, 2000),
    created: ctx.now, updated: ctx.now,
  };
  if (o.verified) o.verifyNote = "ID / authorization checked by the key shop";
  if (ctx.sys) o.systemId = ctx.sys.id;
  else {
    o.cust = {};
    for (const k of CUST_MEMBERS) {
      const v = orText(d.typed && d.typed[k]).trim();
      if (v) o.cust[k] = k === "phone" ? ctx.phone(v) : v;
    }
    o.newCust = true;
  }
  const summary = [keysSummary(o, ctx.sys), workSummary(o)].filter(Boolean).join(", ").slice(0, 600);
  o.history = [
    { at: ctx.now, by: SHOP_WHO, status: "new", note: (hasWork ? "Work order" : "Key order") + " taken by the key shop - " + how.toLowerCase() + (summary ? " (" + summary + ")" : "") },
    { at: ctx.now, by: SHOP_WHO, status: "sent", note: "With the key shop" },
  ];
  return o;
}

// The warning after a key line's symbol (standard form): not a key of the system, or not one of
// the job site's keys (`here`, null when the site uses every key of the system).
function keyLineWarn(std, known, here) {
  if (!known || !std) return "";
  if (!known.includes(std)) return " \u26a0 not in this system";
  return here && !here.includes(std) ? " \u26a0 not used at this location" : "";
}

if (typeof module !== "undefined") {
  module.exports = {
    ORDER_LABELS, KEY_ORDER_TYPES, SHOP_WORK_TYPE, SHOP_WHO, ORDER_CHIPS, orderLabel, concernsShop, assignedToShop, partsPOs,
    waitsForParts, orderToDo, orderReady, receivedAt, orderKeys, orderWork, isKeyOrder, keysSummary, workSummary, orderSearchText,
    inChip, chipCounts, sortOrders, chipRows, orderOverdue, proposeKeyNos, readyNote, addHistory, cutRecords, orderKeyType, invoiceLines,
    ORDER_HOWS, VERIFY_TICK, newOrderCheck, missingKeysQuestion, newOrderRecord, keyLineWarn,
  };
}
