// The key shop's form of the purchase order screens, pure so that node runs it: a key line's text
// and quantity, a new key line, the key blank choices, the e-mail's placeholders, and what the
// screen leaves out (the hook values: no costs, bills, receipts or price-list adding).

if (typeof module !== "undefined" && typeof isObj === "undefined") Object.assign(globalThis, require("./kit.js"));

const POKS = (() => {
  const txt = (v) => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
  const POR_ = typeof POR !== "undefined" ? POR : require("./poedrules.js");

  // What the shared screen shows and does at the key shop desk.
  const HOOKS = {
    server: "TessaryBitwell",
    cost: false, bills: false, receipts: false, addParts: false, missingChip: false, askArrived: false,
    chips: [["open", "Open"], ["draft", "Not ordered yet"], ["ordered", "Ordered"], ["received", "Received"], ["all", "All"]],
    columns: ["PO #", "Vendor", "Customer", "Parts", "Status", "Needed by", "Made by"],
  };
  const CHIP = {
    open: (p) => p.status === "draft" || p.status === "ordered",
    draft: (p) => p.status === "draft",
    ordered: (p) => p.status === "ordered",
    received: (p) => p.status === "received",
    all: () => true,
  };
  const poChip = (key, p) => isObj(p) && (CHIP[key] || CHIP.open)(p);

  const MTL_WORDS = [["mtlSystem", "system"], ["mtlKeymark", "keymark"], ["mtlProfile", "profile"], ["mtlStamp", "stamping"]];

  // "Cut key - SC1 - key # AA1 - code / reg # R-77", "Key blanks - SC1 - box of 50"; the
  // high-security fields follow only when mtl (the vendor is that maker) is true.
  function keyText(l, mtl) {
    const add = (v, pre) => (txt(v) ? " - " + pre + txt(v) : "");
    let t;
    if (l.keyCut === "cut") t = "Cut key" + add(l.blank, "") + add(l.keyNo, "key # ") + add(l.code, "code / reg # ");
    else {
      t = "Key blanks" + add(l.blank, "");
      if (l.unit === "box") {
        const n = Math.round(Number(l.perBox));
        t += Number.isFinite(n) && n > 0 ? " - box of " + n : " - by the box";
      }
    }
    if (mtl) for (const [k, word] of MTL_WORDS) t += add(l[k], word + " ");
    return t;
  }

  // The key members as saved: the high-security ones emptied for other vendors.
  function keySaved(l, mtl) {
    const out = Object.assign({}, l);
    if (!mtl) for (const [k] of MTL_WORDS) out[k] = "";
    out.text = keyText(out, mtl);
    return out;
  }

  // "2", "1 box", "3 boxes".
  function qtyText(l) {
    const q = txt(l && l.qty) || "0";
    if (!(isObj(l) && l.kind === "key" && l.unit === "box")) return q;
    return q + (Number(q) === 1 ? " box" : " boxes");
  }

  // A new key line: a cut key on a customer's keyway with its registration number as the code, or
  // blank keys; sys is the customer's key system when on file.
  function newKey(sys) {
    const base = { text: "", no: "", quick: "", qty: 1, note: "", kind: "key", keyNo: "", unit: "each", perBox: "", mtlSystem: "", mtlKeymark: "", mtlProfile: "", mtlStamp: "" };
    const l = isObj(sys) ? Object.assign(base, { keyCut: "cut", blank: txt(sys.keyway), code: txt(sys.regNo) }) : Object.assign(base, { keyCut: "blank", blank: "", code: "" });
    l.text = keyText(l, false);
    return l;
  }

  // Switching a line to a cut key: by each, an empty code takes the customer's registration number.
  function toCut(l, sys) {
    l.keyCut = "cut";
    l.unit = "each";
    if (!txt(l.code) && isObj(sys) && txt(sys.regNo)) l.code = txt(sys.regNo);
    return l;
  }

  // The key blank box's choices: key types, price-list parts named key or blank, keyways on file,
  // each text once (compared in lower case). [{value, label}].
  function blankChoices(keyTypes, parts, keyways) {
    const seen = new Set();
    const out = [];
    const put = (v, label) => {
      const k = txt(v).toLowerCase();
      if (!k || seen.has(k)) return;
      seen.add(k);
      out.push({ value: txt(v), label });
    };
    for (const k of (keyTypes || []).filter(isObj)) put(k.name, "\u{1F511} Key type");
    for (const p of (parts || []).filter((x) => isObj(x) && /key|blank/i.test(txt(x.name)))) put(p.name, "Part" + (txt(p.no) ? " #" + txt(p.no) : ""));
    for (const w of keyways || []) put(w, "Keyway on file");
    return out;
  }

  // The e-mail texts' placeholders for a PO; day(ymd) writes a day as shown.
  function mailValues(po, vendor, o) {
    const v = isObj(vendor) ? vendor : {};
    const opts = o || {};
    const needed = /^\d{4}-\d{2}-\d{2}$/.test(txt(po.neededBy)) ? (opts.day ? opts.day(txt(po.neededBy)) : txt(po.neededBy)) : "";
    return {
      "first name": txt(v.contact).split(/\s+/)[0] || "", vendor: txt(v.name) || txt(po.vendorName), "PO #": txt(po.id), parts: POR_.poItemsTxt(po.lines),
      "needed by": needed, "needed by note": needed ? "We need them by " + needed + "." : "", notes: txt(po.notes), "account #": txt(v.account),
      company: txt(opts.company), signature: txt(opts.signature),
    };
  }

  // A new PO's work copy from a work order: a key line per key (its symbol as shown, or its
  // description, as the line's note), a line per part, or one empty line; linked to the order.
  // sys: the order's key system on file; shown(symbol): the symbol as the customer sees it.
  function poFromOrder(o, sys, shown) {
    const qty = (v) => (Number(v) > 0 ? Number(v) : 1);
    const keys = (Array.isArray(o.keys) ? o.keys : []).filter((k) => isObj(k) && (txt(k.symbol) || txt(k.desc)));
    const parts = (Array.isArray(o.parts) ? o.parts : []).filter((l) => isObj(l) && txt(l.text));
    const lines = keys.map((k) => Object.assign(newKey(sys), { qty: qty(k.qty), note: txt(k.symbol) ? (shown ? shown(txt(k.symbol)) : txt(k.symbol)) : txt(k.desc) }))
      .concat(parts.map((l) => ({ text: txt(l.text), no: txt(l.no), quick: "", qty: qty(l.qty), note: txt(l.note), cost: "" })));
    const no = txt(o.no) || txt(o.id);
    const w = POR_.poEdWork({});
    if (isObj(sys)) w.systemId = txt(sys.id);
    else w.cust = { name: txt(isObj(o.cust) && o.cust.name) };
    return Object.assign(w, { orderId: txt(o.id), orderNo: no, notes: "From order #" + no,
      lines: lines.length ? lines : [{ text: "", no: "", quick: "", qty: 1, note: "", cost: "" }] });
  }

  // "🔗 Link a purchase order to work order #…": the POs on this order, the customer's own and the
  // stock ones, not cancelled, newest first, searched, in two groups of at most 40. Each row says
  // where the PO belongs and what a click posts. {groups: [{title, rows}], empty}.
  function woLinkGroups(o, pos, q, customer) {
    const low = (v) => txt(v).toLowerCase();
    const t = low(q);
    const own = (p) => (txt(o.systemId) ? txt(p.systemId) === txt(o.systemId) : !txt(p.systemId) && !!low(isObj(p.cust) && p.cust.name) && low(p.cust.name) === low(customer));
    const jobs = (p) => (Array.isArray(p.forOrders) ? p.forOrders : []).map((f) => (isObj(f) ? { id: txt(f.id), no: txt(f.no) || txt(f.id) } : { id: txt(f), no: txt(f) })).filter((f) => f.id);
    const list = (Array.isArray(pos) ? pos : []).filter((p) => isObj(p) && p.status !== "cancel" && (txt(p.orderId) === txt(o.id) || p.forStock === true || own(p)))
      .filter((p) => !t || [p.id, p.vendorName, isObj(p.cust) ? p.cust.name : "", ...(Array.isArray(p.lines) ? p.lines : []).filter(isObj).map((l) => l.text)].some((v) => low(v).includes(t)))
      .sort((a, b) => (txt(a.created) < txt(b.created) ? 1 : txt(a.created) > txt(b.created) ? -1 : 0));
    const row = (p) => {
      if (p.forStock === true) {
        const js = jobs(p);
        const here = js.some((j) => j.id === txt(o.id));
        return { po: p, where: js.length ? "stock for " + js.map((j) => "#" + j.no).join(", ") : "stock - no jobs yet", route: "/api/po/stockjob", body: { id: txt(p.id), orderId: txt(o.id), add: !here } };
      }
      const here = txt(p.orderId) === txt(o.id);
      const where = here ? "linked to this work order" : txt(p.orderId) ? "linked to #" + (txt(p.orderNo) || txt(p.orderId)) + " (picking it moves it here)" : "not linked yet";
      return { po: p, where, route: "/api/po/link", body: { id: txt(p.id), orderId: here ? "" : txt(o.id) } };
    };
    const groups = [
      { title: customer + "'s purchase orders", rows: list.filter((p) => p.forStock !== true).slice(0, 40).map(row) },
      { title: "\u{1F3EC} Stock purchase orders (several jobs can wait on one)", rows: list.filter((p) => p.forStock === true).slice(0, 40).map(row) },
    ].filter((g) => g.rows.length);
    const empty = groups.length ? "" : txt(q) ? "No purchase orders match \"" + txt(q) + "\"." : "No purchase orders for " + customer + " and no stock purchase orders open.";
    return { groups, empty };
  }

  // The jobs a stock PO can be waiting for: work orders not done or cancelled, and the ones picked
  // already; picked first, then newest; searched; 80 at most. labelOf(o): the order's customer.
  function stockJobCands(orders, picked, q, labelOf) {
    const t = txt(q).toLowerCase();
    const on = new Set((picked || []).map(txt));
    return (Array.isArray(orders) ? orders : []).filter((o) => isObj(o) && (on.has(txt(o.id)) || !["done", "cancel"].includes(o.status)))
      .filter((o) => !t || [o.no, o.type, o.notes, o.po, isObj(o.caller) ? o.caller.name : "", labelOf ? labelOf(o) : ""].some((v) => txt(v).toLowerCase().includes(t)))
      .sort((a, b) => (on.has(txt(b.id)) ? 1 : 0) - (on.has(txt(a.id)) ? 1 : 0) || (txt(a.created) < txt(b.created) ? 1 : txt(a.created) > txt(b.created) ? -1 : 0))
      .slice(0, 80);
  }
  const jobsPicked = (n) => n + (n === 1 ? " job" : " jobs") + " picked";

  return { HOOKS, poChip, poFromOrder, woLinkGroups, stockJobCands, jobsPicked, keyText, keySaved, qtyText, newKey, toCut, blankChoices, mailValues };
})();

if (typeof module !== "undefined") module.exports = POKS;
