// Rules of the purchase order screens, pure so that node runs them: the status labels, the
// editor's work copy, what a PO costs the shop (price list costs, typed costs, keys by the box),
// when the high-security key fields show, the items sentence of the e-mail, the save body, the
// parts-on-order lane's order, the work order's history lines of its POs and the new POs noticed.

if (typeof module !== "undefined" && typeof isObj === "undefined") Object.assign(globalThis, require("./kit.js"));
if (typeof module !== "undefined" && typeof dollarsAsCents === "undefined") Object.assign(globalThis, require("./money.js"));

const POR = (() => {
  const txt = (v) => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
  const low = (v) => txt(v).toLowerCase();
  const num = (v) => {
    const n = typeof v === "number" ? v : Number(txt(v));
    return Number.isFinite(n) ? n : 0;
  };

  const PSTN = {
    draft: { label: "Not ordered yet", cls: "warn" },
    ordered: { label: "Ordered", cls: "" },
    received: { label: "Received", cls: "ok" },
    cancel: { label: "Cancelled", cls: "bad" },
  };
  const pstn = (status) => PSTN[status] || PSTN.draft;

  const KEY_MEMBERS = ["kind", "keyCut", "blank", "keyNo", "code", "unit", "perBox", "mtlSystem", "mtlKeymark", "mtlProfile", "mtlStamp"];
  const MTL_MEMBERS = ["mtlSystem", "mtlKeymark", "mtlProfile", "mtlStamp"];
  const isKey = (l) => isObj(l) && l.kind === "key";

  // The editor's work copy of a stored PO (or of {} for a new one); lines are copies.
  function poEdWork(po) {
    const p = isObj(po) ? po : {};
    const line = (l) => {
      const o = { text: txt(l.text), no: txt(l.no), quick: txt(l.quick), qty: l.qty === undefined || l.qty === null || l.qty === "" ? 1 : l.qty, note: txt(l.note) };
      if (isKey(l)) {
        for (const k of KEY_MEMBERS) o[k] = k === "perBox" ? (l.perBox ? String(l.perBox) : "") : txt(l[k]);
        o.kind = "key";
        o.keyCut = l.keyCut === "cut" ? "cut" : "blank";
        o.unit = l.unit === "box" ? "box" : "each";
      } else o.cost = l.cost === undefined || l.cost === null ? "" : txt(l.cost);
      return o;
    };
    return {
      id: txt(p.id), base: txt(p.updated), status: PSTN[p.status] ? p.status : "draft", systemId: txt(p.systemId), cust: isObj(p.cust) ? Object.assign({}, p.cust) : {},
      vendorId: txt(p.vendorId), vendorName: txt(p.vendorName), lines: (Array.isArray(p.lines) ? p.lines : []).filter(isObj).map(line),
      notes: txt(p.notes), neededBy: txt(p.neededBy), vendorRef: txt(p.vendorRef), quoteId: txt(p.quoteId), quoteNo: txt(p.quoteNo),
      orderId: txt(p.orderId), orderNo: txt(p.orderNo), forStock: p.forStock === true, history: Array.isArray(p.history) ? p.history.filter(isObj) : [],
      receipts: Array.isArray(p.receipts) ? p.receipts : [], created: txt(p.created), createdBy: txt(p.createdBy),
    };
  }

  // How many pieces a line orders: its quantity, or for key blanks by the box the quantity times the
  // keys per box (null while that count isn't above 0).
  function poCount(l) {
    const q = num(l && l.qty);
    if (!isKey(l) || l.unit !== "box") return q;
    const per = num(l.perBox);
    return per > 0 ? q * per : null;
  }

  // A cost of one in cents from what someone typed in dollars ("12.345" is 1235), 0 or more; null
  // when empty or unreadable.
  function dollarText(v) {
    const c = dollarsAsCents(txt(v), { negative: false });
    return Number.isFinite(c) ? c : null;
  }

  // One line's cost to the shop in cents, or null when unknown. pl: the price list, costs: costs.json.
  function poLineCost(l, pl, costs) {
    if (!isObj(l)) return null;
    const match = low(isKey(l) ? l.blank : l.text);
    const parts = (isObj(pl) && Array.isArray(pl.parts) ? pl.parts : []).filter(isObj);
    const kts = (isObj(pl) && Array.isArray(pl.keyTypes) ? pl.keyTypes : []).filter(isObj);
    const no = low(l.no);
    const own = (cat, it) => {
      const v = isObj(costs) && isObj(costs[cat]) ? costs[cat][it.id] : undefined;
      return typeof v === "number" && Number.isFinite(v) ? v : null;
    };
    let unit = null;
    let found = false;
    const part = (no && parts.find((p) => low(p.no) === no)) || (match && parts.find((p) => low(p.name) === match));
    const kt = !part && match ? kts.find((k) => low(k.name) === match) : null;
    if (part) (found = true), (unit = own("part", part));
    else if (kt) (found = true), (unit = own("key", kt));
    if (!found && !isKey(l)) {
      unit = dollarText(l.cost);
      if (unit === null && !txt(l.cost)) {
        const t = isObj(costs) && isObj(costs.typed) && isObj(costs.typed.part) ? costs.typed.part[low(l.text)] : null;
        unit = isObj(t) && typeof t.cost === "number" ? t.cost : null;
      }
    }
    const n = poCount(l);
    if (unit === null || n === null) return null;
    return lineCents(n, unit);
  }

  // The PO's cost: the known lines' sum and how many lines have none.
  function poCost(lines, pl, costs) {
    let cents = 0;
    let unknown = 0;
    for (const l of (Array.isArray(lines) ? lines : []).filter(isObj)) {
      const c = poLineCost(l, pl, costs);
      if (c === null) unknown++;
      else cents += c;
    }
    return { cents, unknown };
  }

  // Whether a key line shows the high-security fields: by the vendor's name (the chosen vendor's
  // current one, else the PO's), or with no vendor at all by the line's blank.
  const MTL = /mul\s*-?\s*t\s*-?\s*lock/i;
  function poMtlOn(w, line, vendors) {
    const v = txt(w && w.vendorId) ? (Array.isArray(vendors) ? vendors : []).find((x) => isObj(x) && x.id === w.vendorId) : null;
    const name = txt(v && v.name) || txt(w && w.vendorName);
    return name ? MTL.test(name) : MTL.test(txt(line && line.blank));
  }

  // "2 keys, 1 box of key blanks and 3 parts" for the e-mail; "the items listed" with none.
  function poItemsTxt(lines) {
    const sums = [["key", "keys", 0], ["key blank", "key blanks", 0], ["box of keys", "boxes of keys", 0], ["box of key blanks", "boxes of key blanks", 0], ["part", "parts", 0]];
    for (const l of (Array.isArray(lines) ? lines : []).filter(isObj)) {
      const q = num(l.qty);
      if (!(q > 0)) continue;
      if (isKey(l)) sums[(l.unit === "box" ? 2 : 0) + (l.keyCut === "cut" ? 0 : 1)][2] += q;
      else if (txt(l.text) || txt(l.no)) sums[4][2] += q;
    }
    const out = sums.filter((s) => s[2] !== 0).map(([one, many, n]) => {
      const r = Math.round(n * 100) / 100;
      return r + " " + (r === 1 ? one : many);
    });
    if (!out.length) return "the items listed";
    return out.length < 2 ? out[0] : out.slice(0, -1).join(", ") + " and " + out[out.length - 1];
  }

  // The body of POST /api/po for a work copy. opts: {status, statusNote, rid, by, mtlOn(line)}.
  function poSaveBody(w, opts) {
    const o = opts || {};
    const lines = w.lines.filter((l) => isObj(l) && txt(l.text)).map((l) => {
      const out = { text: txt(l.text), no: txt(l.no), quick: txt(l.quick), qty: num(l.qty), note: txt(l.note) };
      if (isKey(l)) {
        const shown = o.mtlOn ? o.mtlOn(l) : true;
        for (const k of KEY_MEMBERS) out[k] = k === "perBox" ? num(l.perBox) : MTL_MEMBERS.includes(k) && !shown ? "" : txt(l[k]);
      }
      return out;
    });
    const stock = w.forStock === true;
    return {
      id: w.id, base: w.base, rid: o.rid || "", systemId: stock ? "" : txt(w.systemId), cust: stock || txt(w.systemId) ? {} : isObj(w.cust) ? w.cust : {},
      forStock: stock, vendorId: txt(w.vendorId), split: !w.id && !txt(w.vendorId), lines, notes: txt(w.notes), neededBy: txt(w.neededBy), vendorRef: txt(w.vendorRef),
      status: o.status || w.status, statusNote: o.statusNote || "", quoteId: txt(w.quoteId), quoteNo: txt(w.quoteNo), orderId: txt(w.orderId), orderNo: txt(w.orderNo), by: o.by || "",
    };
  }

  // The message after a save: one PO, or the several a new one became.
  function poSavedMsg(pos) {
    const list = (Array.isArray(pos) ? pos : []).filter(isObj);
    if (list.length === 1) return "Purchase order " + txt(list[0].id) + " saved.";
    return "Made " + list.map((p) => txt(p.id) + (txt(p.vendorName) ? " (" + txt(p.vendorName) + ")" : "")).join(", ") + ".";
  }

  // The parts-on-order lane: open POs by needed-by day (none last), then by the id's digits.
  function poLaneOrder(pos) {
    const digits = (p) => Number(txt(p.id).replace(/\D/g, "")) || 0;
    return (Array.isArray(pos) ? pos : []).filter((p) => isObj(p) && (p.status === "draft" || p.status === "ordered"))
      .map((p, i) => [p, i]).sort(([a, i], [b, j]) => {
        const da = txt(a.neededBy) || "9999";
        const db = txt(b.neededBy) || "9999";
        if (da !== db) return da < db ? -1 : 1;
        return digits(a) - digits(b) || i - j;
      }).map(([p]) => p);
  }

  // The history lines a work order shows for its POs: [{at, id, text}] where text holds the id once.
  // opts.stock: the stock POs the order waits on count too (the key shop's form), each giving its
  // "Stock for work orders" line when the order is among the numbers listed.
  function woPoHist(pos, o, opts) {
    const out = [];
    const stock = !!(opts && opts.stock);
    const mine = (x) => isObj(x) && ((txt(x.orderId) && x.orderId === o.id) || (stock && poOrderIds(x).includes(txt(o.id))));
    for (const p of (Array.isArray(pos) ? pos : []).filter(mine)) {
      const linked = txt(p.orderId) === txt(o.id);
      const id = txt(p.id);
      const from = txt(p.vendorName) ? " from " + txt(p.vendorName) : "";
      for (const e of (Array.isArray(p.history) ? p.history : []).filter((x) => isObj(x) && txt(x.at))) {
        const note = txt(e.note);
        const rest = (word) => note.slice(word.length);
        let text = "";
        if (note.startsWith("Purchase order made")) {
          if (!linked) continue;
          text = "\u{1F4E6} Made into purchase order " + id + from + (note.includes("in the field") ? " (in the field)" : "") + (note.includes("from quote") ? " (from the quote)" : "") +
            ({ ordered: " - placed", received: " - received", draft: " - not ordered yet" }[e.status] || "");
        } else if (note.startsWith("Linked to work order")) {
          if (!((txt(o.no) && note.includes("#" + txt(o.no))) || note.includes("#" + txt(o.id)))) continue;
          text = "\u{1F517} Purchase order " + id + from + " linked to this work order";
        } else if (stock && note.startsWith("Stock for work orders ")) {
          if (!rest("Stock for work orders ").split(", ").map((n) => n.trim()).includes("#" + (txt(o.no) || txt(o.id)))) continue;
          text = "\u{1F3EC} Stock purchase order " + id + from + " - this job is waiting on it";
        } else if (note.startsWith("Ordered")) text = "\u{1F6D2} Purchase order " + id + " placed" + from + rest("Ordered");
        else if (note.startsWith("Received")) text = "\u{1F4E5} Purchase order " + id + " received" + rest("Received");
        else if (note.startsWith("Cancelled")) text = "\u2715 Purchase order " + id + " cancelled" + rest("Cancelled");
        else if (note.startsWith("Not ordered yet")) text = "\u21A9 Purchase order " + id + " set back to not ordered yet";
        else continue;
        out.push({ at: txt(e.at), id, text });
      }
    }
    return out;
  }

  // The work order's own entries and its PO lines, newest first; at one time the PO lines first.
  // opts.poLast (the key shop's order): at one time the order's own entries first, later ones first.
  function woHistMerge(own, poLines, opts) {
    const ms = (at) => {
      const t = Date.parse(at);
      return Number.isFinite(t) ? t : 0;
    };
    const last = !!(opts && opts.poLast);
    const all = [...(poLines || []).map((l, i) => ({ po: l, at: ms(l.at), k: last ? 1 : 0, i })), ...(own || []).map((e, i) => ({ own: e, at: ms(e && e.at), k: last ? 0 : 1, i }))];
    return all.sort((a, b) => b.at - a.at || a.k - b.k || (last ? b.i - a.i : a.i - b.i)).map((x) => (x.po ? { po: x.po } : { own: x.own }));
  }

  // Who a PO is for, as the office reads it; sys: its key system when on file.
  function poCustLabel(p, sys) {
    if (p.forStock === true) return "\u{1F3EC} For stock (office inventory)";
    if (isObj(sys)) return txt(sys.customer) + (txt(sys.site) ? " - " + txt(sys.site) : "");
    return txt(isObj(p.cust) && p.cust.name) || "Shop stock / no customer";
  }

  // The parts lane's search: id, vendor, customer label, work order and quote numbers, notes, lines.
  function poLaneMatch(p, q, label) {
    const t = low(q);
    if (!t) return true;
    const lines = (Array.isArray(p.lines) ? p.lines : []).filter(isObj).flatMap((l) => [l.text, l.no, l.quick]);
    return [p.id, p.vendorName, label, p.orderNo, p.quoteNo, p.notes, ...lines].some((v) => low(v).includes(t));
  }

  // The work order ids a PO is for: its own and a stock PO's list (entries or bare ids).
  const poOrderIds = (p) => [txt(p.orderId), ...(Array.isArray(p.forOrders) ? p.forOrders : []).map((f) => (isObj(f) ? txt(f.id) : txt(f)))]
    .filter((id, i, all) => id && all.indexOf(id) === i);

  // "📥 Parts arrived" sends the stored PO as received: lines reduced (the server restores key
  // lines), no stock members, so the stock state stays.
  function poArrivedBody(p, rid, by) {
    return {
      id: txt(p.id), base: txt(p.updated), rid, systemId: txt(p.systemId), cust: txt(p.systemId) ? {} : isObj(p.cust) ? p.cust : {}, vendorId: txt(p.vendorId), split: false,
      lines: (Array.isArray(p.lines) ? p.lines : []).filter(isObj).map((l) => ({ text: txt(l.text), no: txt(l.no), quick: txt(l.quick), qty: num(l.qty), note: txt(l.note) })),
      notes: txt(p.notes), neededBy: txt(p.neededBy), vendorRef: txt(p.vendorRef), status: "received", statusNote: "Parts arrived (dispatch board)",
      quoteId: txt(p.quoteId), quoteNo: txt(p.quoteNo), orderId: txt(p.orderId), orderNo: txt(p.orderNo), by,
    };
  }

  // New POs to announce after a reload: none on the first revision seen, at most three.
  function poNewNotes(before, after, first) {
    if (first || !Array.isArray(before)) return [];
    const had = new Set(before.filter(isObj).map((p) => txt(p.id)));
    return (Array.isArray(after) ? after : []).filter((p) => isObj(p) && txt(p.id) && !had.has(txt(p.id))).slice(0, 3)
      .map((p) => "\u{1F4E6} New purchase order " + txt(p.id) + " (" + (txt(p.vendorName) || "no vendor") + ") from " + txt(p.createdBy));
  }

  // The work orders "🔗 Link to work order" offers a PO: its customer's (same key system, or
  // without one the same customer name), not cancelled, newest first; 60 at most. {list, empty}.
  const custName = (x) => low(isObj(x.cust) ? x.cust.name : x.cust);
  function poWOCands(p, orders, q, customer) {
    if (p.forStock === true) return { list: [], empty: "This purchase order is \u{1F3EC} for stock - there's no customer to link a work order for." };
    if (!txt(p.systemId) && !custName(p)) return { list: [], empty: "Pick the customer on the purchase order first - only that customer's work orders can be linked." };
    const mine = (orders || []).filter((o) => isObj(o) && o.status !== "cancel" && (txt(p.systemId) ? txt(o.systemId) === txt(p.systemId) : !txt(o.systemId) && custName(o) === custName(p)))
      .sort((a, b) => (txt(a.created) < txt(b.created) ? 1 : txt(a.created) > txt(b.created) ? -1 : 0));
    if (!mine.length) return { list: [], empty: "No work orders for " + customer + " yet." };
    const t = low(q);
    const list = mine.filter((o) => !t || [o.no, o.type, o.notes, o.po, isObj(o.caller) ? o.caller.name : o.caller, o.tech].some((v) => low(v).includes(t))).slice(0, 60);
    return { list, empty: list.length ? "" : "No work orders match \"" + txt(q) + "\"." };
  }

  // The POs "🔗 Link purchase order" offers a work order: not cancelled, not for stock, not on it
  // already, newest first; without all only its customer's; 80 at most. labelOf(po) is the customer label.
  function woPOCands(o, pos, all, q, labelOf) {
    const t = low(q);
    return (Array.isArray(pos) ? pos : []).filter((p) => {
      if (!isObj(p) || p.status === "cancel" || p.forStock === true || txt(p.orderId) === txt(o.id)) return false;
      if (!all && (txt(o.systemId) || txt(p.systemId) ? txt(p.systemId) !== txt(o.systemId) : !custName(o) || custName(p) !== custName(o))) return false;
      const lines = (Array.isArray(p.lines) ? p.lines : []).filter(isObj).map((l) => l.text);
      return !t || [p.id, p.vendorName, labelOf(p), ...lines].some((v) => low(v).includes(t));
    }).sort((a, b) => (txt(a.created) < txt(b.created) ? 1 : txt(a.created) > txt(b.created) ? -1 : 0)).slice(0, 80);
  }
  const woPOEmpty = (all, customer, q) => (all ? "Nothing found." : "No purchase orders for " + customer + " that can be linked" + (txt(q) ? " match \"" + txt(q) + "\"" : "") + " - tick All customers to see the rest.");

  // A new PO's work copy from a quote's parts, or {error}. no: the quote's number; pl: the price
  // list; sysOnFile: whether the quote's key system is on file.
  function poFromQuoteWork(q, no, pl, sysOnFile) {
    const parts = (Array.isArray(q.lines) ? q.lines : []).filter((l) => isObj(l) && l.cat === "part" && txt(l.text));
    if (!parts.length) return { error: "Quote " + no + " has no parts to order. Add parts to the quote, or make a purchase order from \u{1F4E6} PO's." };
    const list = (isObj(pl) && Array.isArray(pl.parts) ? pl.parts : []).filter(isObj);
    const w = poEdWork({});
    if (sysOnFile) w.systemId = txt(q.systemId);
    else w.cust = isObj(q.cust) ? Object.assign({}, q.cust) : {};
    Object.assign(w, { quoteId: txt(q.id), quoteNo: no, orderId: txt(q.orderId), orderNo: txt(q.orderNo), notes: "From quote " + no + (txt(q.name) ? " - " + txt(q.name) : "") });
    w.lines = parts.map((l) => {
      const p = list.find((x) => low(x.name) === low(l.text)) || (txt(l.no) && list.find((x) => low(x.no) === low(l.no))) || null;
      return { text: txt(l.text), no: txt(l.no) || txt(p && p.no), quick: txt(p && p.hot), qty: num(l.qty) || 1, note: "", cost: "" };
    });
    return { w };
  }
  // "📦 Purchase orders from this quote: PO-1 (Acme) ordered · …", "" when none.
  function poQuoteLine(qid, pos) {
    const mine = (Array.isArray(pos) ? pos : []).filter((p) => isObj(p) && txt(qid) && txt(p.quoteId) === txt(qid));
    return mine.map((p) => ({ id: txt(p.id), text: (txt(p.vendorName) ? " (" + txt(p.vendorName) + ")" : "") + " " + pstn(p.status).label.toLowerCase() }));
  }

  return { PSTN, pstn, poFromQuoteWork, poQuoteLine, poWOCands, woPOCands, woPOEmpty, poEdWork, poCount, poLineCost, poCost, poMtlOn, poItemsTxt, poSaveBody, poSavedMsg, poLaneOrder, woPoHist, woHistMerge, poNewNotes, poCustLabel, poLaneMatch, poOrderIds, poArrivedBody };
})();

if (typeof module !== "undefined") module.exports = POR;
