// The price list's rules, pure so that node tests them: the sections and their texts, the price
// and percent parsers, the costs document's shape, remembered prices, key types and the default
// key type, the starter lists, the item card's checks, and carrying typed-in parts onto the price
// list, the costs and the vendors file. The screens (Settings > Pricing, the item card, the PO
// screens) call these on copies of the documents they save.

const PC_SECTIONS = {
  part: { list: "parts", hidden: "hidden", word: "Part", icon: "\u{1F529}", label: "Parts", title: "Parts", where: "the parts list", what: "parts" },
  labor: { list: "labor", hidden: "hiddenLabor", word: "Labor", icon: "\u{1F6E0}", label: "Labor", title: "Labor", one: "labor item",
    namePh: "e.g. Rekey cylinder", unitPh: "e.g. each, per hour", where: "labor", what: "labor" },
  service: { list: "service", hidden: "hiddenService", word: "Service call", icon: "\u{1F690}", label: "Service call", title: "Service calls",
    one: "service call", namePh: "e.g. After-hours service call", unitPh: "e.g. per trip", where: "service calls", what: "service calls" },
  key: { list: "keyTypes", hidden: "", word: "Key type", icon: "\u{1F511}", label: "Keys", title: "Key types", where: "the key types", what: "keys" },
};
const PC_SECTION_KEYS = ["part", "labor", "service", "key"];
const PC_UNITS = ["each", "per hour", "per trip", "flat rate", "per door", "per cylinder"];
const PC_FROM_FIELD = " (from the field)";

const PC_STARTERS = {
  part: ["Key blank", "Rekey pins (per cylinder)", "Rim cylinder", "Mortise cylinder", "IC core (SFIC)", "Cylinder cam / tailpiece",
    "Lever lockset - entry", "Lever lockset - passage", "Lever lockset - privacy", "Knob lockset - entry", "Deadbolt - single cylinder",
    "Deadbolt - double cylinder", "Strike plate", "Door closer", "Door closer arm", "Exit device (panic bar)", "Exit device trim", "Padlock",
    "Hasp", "Hinge", "Kick plate", "Door viewer", "Door stop", "Latch guard", "Batteries", "Mailbox lock", "Cam lock (file cabinet / desk)"],
  labor: ["Labor (per hour)", "Lockout - residential", "Lockout - commercial", "Lockout - automotive", "Rekey cylinder", "Rekey mortise cylinder",
    "Rekey rim cylinder", "Rekey IC core", "Rekey padlock", "Pin cylinder to master key system", "Set up master key system",
    "Cut key (duplicate)", "Cut key to code", "Restricted key (cut)", "Transponder / car key programmed", "Replace cylinder",
    "Replace IC core", "Replace lever lockset", "Replace knob lockset", "Replace deadbolt", "Install lever lockset", "Install deadbolt",
    "Install mortise lock", "Replace mortise lock", "Repair mortise lock", "Repair lockset", "Lubricate and service lock",
    "Install exit device (panic bar)", "Repair exit device", "Replace exit device trim", "Install door closer", "Replace door closer",
    "Adjust door closer", "Repair door closer arm", "Adjust door / strike alignment", "Replace strike plate", "Install electric strike",
    "Install mag lock", "Install keypad / electronic lock", "Program keypad / access codes", "Replace batteries (electronic lock)",
    "Replace hinge", "Install continuous hinge", "Install kick plate", "Install door viewer", "Install door stop", "Install padlock / hasp",
    "Install lock guard / latch protector", "Safe opening", "Safe combination change", "Safe service", "Mailbox lock replaced",
    "File cabinet / desk lock replaced"],
  service: ["Service call / trip charge", "After-hours service call", "Emergency service call", "Weekend / holiday service call", "Return trip",
    "Shop service (customer drop-off)"],
  key: [["Standard key", "Standard (non-restricted) key blank"], ["Restricted key", "Restricted / patented keyway"],
    ["High security key", "e.g. sidebar, magnetic or rotating-pin keys"], ["IC core key", "Interchangeable core (SFIC / LFIC) key"]],
};

const pcIsObj = (o) => o !== null && typeof o === "object" && !Array.isArray(o);
const pcStr = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const pcKey = (name) => pcStr(name).trim().toLowerCase();

// pcRound, pcNumberIn and priceIn live in shared/webui/pricenum.js (the phone's cost screens use
// them too); the build puts that file before the office's parts.
if (typeof module !== "undefined" && typeof pcRound === "undefined") Object.assign(globalThis, require("../../../../shared/webui/pricenum.js"));

// Percentage 0 to 100 with two decimals; null when empty, NaN otherwise.
function pctIn(text) {
  const n = pcNumberIn(text, /[%\s]/g);
  if (n === null || Number.isNaN(n)) return n;
  return n > 100 ? NaN : pcRound(n * 100) / 100;
}

// Cents as the box shows them: dollars with two decimals, "" without a price.
function priceBox(cents) {
  return typeof cents === "number" && Number.isFinite(cents) ? (cents / 100).toFixed(2) : "";
}

// The price list document as the page keeps it: merged over the default document.
function partsNorm(doc) {
  return Object.assign({ parts: [], hidden: [] }, pcIsObj(doc) ? doc : {});
}

// A section's list of items (objects only), and its hidden names.
function pcList(doc, sec) {
  const l = doc && doc[PC_SECTIONS[sec].list];
  return Array.isArray(l) ? l.filter(pcIsObj) : [];
}

// The section's list in the document, made when missing, to change in place.
function pcListOf(doc, sec) {
  const k = PC_SECTIONS[sec].list;
  if (!Array.isArray(doc[k])) doc[k] = [];
  return doc[k];
}

function pcHiddenOf(doc, sec) {
  const k = PC_SECTIONS[sec].hidden;
  if (!k) return [];
  if (!Array.isArray(doc[k])) doc[k] = [];
  return doc[k];
}

// Takes a name off the section's hidden list (without regard to case).
function pcUnhide(doc, sec, name) {
  const k = PC_SECTIONS[sec].hidden;
  if (!k || !Array.isArray(doc[k])) return;
  doc[k] = doc[k].filter((n) => pcKey(n) !== pcKey(name));
}

function pcHide(doc, sec, name) {
  const list = pcHiddenOf(doc, sec);
  if (!list.some((n) => pcKey(n) === pcKey(name))) list.push(pcStr(name).trim());
}

function pcFindByName(doc, sec, name) {
  return pcList(doc, sec).find((it) => pcKey(it.name) === pcKey(name)) || null;
}

// costs.json in the form every screen reads: the four per-item objects and typed.part objects.
function costsNorm(doc) {
  const d = pcIsObj(doc) ? doc : {};
  for (const k of ["part", "key", "labor", "service", "typed"]) if (!pcIsObj(d[k])) d[k] = {};
  if (!pcIsObj(d.typed.part)) d.typed.part = {};
  return d;
}

// The remembered price of a typed-in name: the entry of the category whose name equals it
// without regard to case, or null. picks is the pick lists answer.
function fieldPriceOf(picks, cat, name) {
  const m = picks && pcIsObj(picks.prices) && pcIsObj(picks.prices[cat]) ? picks.prices[cat] : {};
  const k = Object.keys(m).find((n) => pcKey(n) === pcKey(name));
  return k !== undefined && pcIsObj(m[k]) ? m[k] : null;
}

// Its one-line text.
function fieldPriceText(fp) {
  if (!fp) return "no price used yet";
  const money_ = typeof money === "function" ? money : require("./core.js").money;
  const fmtD_ = typeof fmtD === "function" ? fmtD : require("./core.js").fmtD;
  const no = pcStr(fp.no).trim();
  const from = pcStr(fp.from).trim();
  const day = fp.at ? fmtD_(fp.at) : "";
  return (no ? "Part # " + no + " \u00b7 " : "") + (Number(fp.price) > 0 ? money_(fp.price) : "no price yet") + " - " +
    (from.startsWith("Survey") ? "from " : "last used on ") + (from || "a job") + (day ? ", " + day : "");
}

// The key type a key system is invoiced at: its own, else the default, else the first; null
// without key types. No system gives the shop's default.
function keyTypeOf(doc, sys) {
  const kts = pcList(doc, "key");
  const own = sys && sys.keyType ? kts.find((k) => k.id === sys.keyType) : null;
  return own || kts.find((k) => doc.defaultKeyType && k.id === doc.defaultKeyType) || kts[0] || null;
}

// The default handed on from the key type id: the first other key type in list order, or "".
function ktNextDefault(doc, id) {
  const next = pcList(doc, "key").find((k) => k.id !== id);
  return next ? next.id : "";
}

// Removes an item from its section; a removed default key type hands the default on.
function pcRemoveItem(doc, sec, id) {
  const k = PC_SECTIONS[sec].list;
  if (!Array.isArray(doc[k])) return;
  if (sec === "key" && doc.defaultKeyType === id) doc.defaultKeyType = ktNextDefault(doc, id);
  doc[k] = doc[k].filter((it) => !pcIsObj(it) || it.id !== id);
}

// Adds a section's starter list: only names not there yet (without regard to case), no prices.
// stamp gives {id, added, by} for each new item. The message counts the whole starter list.
function pcAddStarters(doc, sec, stamp) {
  const list = pcListOf(doc, sec);
  for (const entry of PC_STARTERS[sec]) {
    const [name, desc] = Array.isArray(entry) ? entry : [entry, ""];
    if (list.some((it) => pcIsObj(it) && pcKey(it.name) === pcKey(name))) continue;
    const base = { id: "", name };
    if (sec === "part") Object.assign(base, { desc: "", no: "" });
    else if (sec === "key") Object.assign(base, { desc, no: "" });
    else Object.assign(base, { desc: "", unit: name === "Labor (per hour)" ? "per hour" : "" });
    list.push(Object.assign(base, { price: null }, stamp()));
  }
  if (sec === "key" && !(doc.defaultKeyType && list.some((k) => pcIsObj(k) && k.id === doc.defaultKeyType))) {
    const first = list.find(pcIsObj);
    doc.defaultKeyType = first ? first.id : "";
  }
  const n = PC_STARTERS[sec].length;
  if (sec === "part") return "Added " + n + " common locksmith parts.";
  if (sec === "key") return "Added " + n + " key types - fill in the prices.";
  return "Added " + n + " common " + PC_SECTIONS[sec].title.toLowerCase() + " - fill in the prices.";
}

// The item card's checks, in order; the first failing sentence, or "" when the card may be saved.
// f: {name, price, cost, pct} as typed; ctx: {sec, id (none for a new item), doc, costEdit, partsEdit}.
function pcCardCheck(f, ctx) {
  const word = PC_SECTIONS[ctx.sec].word.toLowerCase();
  const name = pcStr(f.name).trim();
  if (!name) return "Enter the " + word + " name.";
  if (Number.isNaN(priceIn(f.price))) return "Check the price.";
  const same = pcList(ctx.doc, ctx.sec).find((it) => it.id !== ctx.id && pcKey(it.name) === pcKey(name));
  if (same) return '"' + name + '" is already on the list.';
  if (ctx.costEdit) {
    const rate = ctx.sec === "labor" || ctx.sec === "service";
    if (!rate && Number.isNaN(priceIn(f.cost))) return "Check our cost.";
    if (rate && Number.isNaN(pctIn(f.pct))) return "Type a profit / overhead percentage from 0 to 100.";
  }
  if (!ctx.id && !ctx.partsEdit) return "You can't add to the price list (Settings > Operators).";
  return "";
}

// The item card's Pricing section applied to the price list: v holds the card's values (price in
// cents); o: {isNew, wasDefault (the item was the default key type when the card opened), seed
// (the typed-in part it was filled from), stamp {added, by}}. A seeded part given another name
// hides the typed name; the item's name leaves the hidden list; key types pass the default on.
function pcApplyCard(doc, sec, id, v, o) {
  const list = pcListOf(doc, sec);
  let it = list.find((x) => pcIsObj(x) && x.id === id);
  if (!it) {
    it = { id };
    list.push(it);
    if (o.seed && sec === "part" && pcKey(o.seed.name) !== pcKey(v.name)) pcHide(doc, sec, o.seed.name);
  }
  Object.assign(it, { name: v.name, desc: v.desc });
  if (sec === "part") Object.assign(it, { no: v.no, hot: v.hot });
  if (sec === "key") it.no = v.no;
  if (sec === "labor" || sec === "service") it.unit = v.unit;
  it.price = v.price;
  if (!it.added) Object.assign(it, o.stamp);
  pcUnhide(doc, sec, v.name);
  if (sec === "key") {
    // With other key types there is a default already (the named one, else the first).
    const others = list.some((k) => pcIsObj(k) && k.id !== id);
    if (v.isDef || (o.isNew && !others)) doc.defaultKeyType = id;
    else if (o.wasDefault) doc.defaultKeyType = ktNextDefault(doc, id) || id;
  }
  return it;
}

// ---- typed-in parts onto the price list ----

// What is known of a typed part: its entry of costs.json typed.part, overridden by the non-blank
// members of extra (cost when not null), the remembered price when above 0, and the remembered
// part number when the entry has none.
function typedKnown(costs, picks, name, extra) {
  const key = pcKey(name);
  const t = costs && costs.typed && pcIsObj(costs.typed.part) && pcIsObj(costs.typed.part[key]) ? costs.typed.part[key] : {};
  const x = extra || {};
  const pick = (m, tm) => (pcStr(x[m]).trim() || pcStr(t[tm || m]).trim());
  const fp = fieldPriceOf(picks, "part", name);
  const cost = x.cost !== undefined && x.cost !== null ? x.cost : typeof t.cost === "number" ? t.cost : null;
  return {
    name: pcStr(name).trim(), key, no: pick("no") || (fp ? pcStr(fp.no).trim() : ""), quick: pick("quick"), cost,
    vendorId: pick("vendorId"), from: pick("from"), price: fp && Number(fp.price) > 0 ? Math.round(Number(fp.price)) : null,
  };
}

// Puts typed parts onto the price list: an existing part of the same key gets its missing part
// number, quick number and price; a new one is added. Each key leaves `hidden`. Gives every
// entry its part's id and whether it was new. stamp() gives {id, added}; by is the operator.
function typedOntoParts(doc, entries, by, stamp) {
  const list = pcListOf(doc, "part");
  for (const e of entries) {
    let p = list.find((it) => pcIsObj(it) && pcKey(it.name) === e.key);
    e.isNew = !p;
    if (p) {
      if (!pcStr(p.no).trim() && e.no) p.no = e.no;
      if (!pcStr(p.hot).trim() && e.quick) p.hot = e.quick;
      if (typeof p.price !== "number" && e.price !== null) p.price = e.price;
    } else {
      const s = stamp();
      p = { id: s.id, name: e.name, desc: "", no: e.no, hot: e.quick, price: e.price, added: s.added,
        by: by + (e.from ? " (from " + e.from + ")" : PC_FROM_FIELD) };
      list.push(p);
    }
    e.id = p.id;
    pcUnhide(doc, "part", e.name);
  }
  return entries;
}

// The costs of typed parts: a part gets the typed cost only when it has none; the typed entries go.
// Gives the entries whose cost was set.
function typedOntoCosts(costs, entries) {
  const c = costsNorm(costs);
  const set = [];
  for (const e of entries) {
    if (typeof e.cost === "number" && e.id && typeof c.part[e.id] !== "number") {
      c.part[e.id] = e.cost;
      set.push(e);
    }
    delete c.typed.part[e.key];
  }
  return set;
}

// The vendors of typed parts: a part without a vendor gets one that is still in the vendors file.
function typedOntoVendors(vd, entries) {
  const set = [];
  for (const e of entries) {
    if (!e.vendorId || !e.id || vd.part[e.id]) continue;
    if (!vd.vendors.some((v) => v && v.id === e.vendorId)) continue;
    vd.part[e.id] = e.vendorId;
    set.push(e);
  }
  return set;
}

// The typed parts of a saved purchase order's lines, once per key: the line's part and quick
// numbers, its typed cost, the vendor and id of the saved PO that holds the key (else the edited
// PO's), the remembered price.
function poTypedEntries(lines, savedPOs, edited, costs, picks) {
  const seen = new Set();
  const out = [];
  const pos = Array.isArray(savedPOs) ? savedPOs : [];
  const ed = edited || {};
  for (const l of Array.isArray(lines) ? lines : []) {
    const key = pcKey(l && l.text);
    if (!key || seen.has(key)) continue;
    seen.add(key);
    const po = pos.find((p) => p && Array.isArray(p.lines) && p.lines.some((x) => x && pcKey(x.text) === key)) || null;
    const cost = typedLineCost(l, costs);
    const e = typedKnown(costs, picks, l.text, {
      no: l.no, quick: l.quick || l.hot, cost: cost === null ? undefined : cost,
      vendorId: (po && po.vendorId) || ed.vendorId || "", from: (po && po.id) || ed.id || "a purchase order",
    });
    out.push(e);
  }
  return out;
}

// A purchase order line's cost: its own `cost` read as a price when it has one (invalid: none),
// else the typed entry's.
function typedLineCost(line, costs) {
  if (line && Object.prototype.hasOwnProperty.call(line, "cost")) {
    const c = typeof line.cost === "number" ? pcRound(line.cost) : priceIn(line.cost);
    return typeof c === "number" && !Number.isNaN(c) ? c : null;
  }
  const t = costs && costs.typed && pcIsObj(costs.typed.part) ? costs.typed.part[pcKey(line && line.text)] : null;
  return t && typeof t.cost === "number" ? t.cost : null;
}

// "a", "a and b", "a, b and c".
function pcJoinAnd(parts) {
  return parts.length < 2 ? parts.join("") : parts.slice(0, -1).join(", ") + " and " + parts[parts.length - 1];
}

// The message of a typed part put on the list (the name is shown in bold by the caller, so the
// text comes back in two pieces: before and after the name).
function typedAddedMessage(e, costSet, vendorName) {
  const money_ = typeof money === "function" ? money : require("./core.js").money;
  const details = [];
  if (e.no) details.push("part # " + e.no);
  if (e.quick) details.push("quick # " + e.quick);
  if (e.price !== null) details.push("price " + money_(e.price));
  if (costSet) details.push("our cost " + money_(e.cost));
  if (vendorName) details.push("vendor " + vendorName);
  return {
    before: e.isNew ? "Added " : "",
    after: (e.isNew ? " to the parts list" : " is on the parts list") + (details.length ? " - " + pcJoinAnd(details) : "") + "." +
      (e.price === null ? " Give it a sale price on Settings > Pricing." : ""),
  };
}

if (typeof module !== "undefined") {
  module.exports = {
    PC_SECTIONS, PC_STARTERS, pcRound, priceIn, pctIn, priceBox, partsNorm, pcList, pcFindByName, pcUnhide, pcHide, costsNorm,
    fieldPriceOf, fieldPriceText, keyTypeOf, ktNextDefault, pcRemoveItem, pcAddStarters, pcCardCheck, pcApplyCard, typedKnown, typedOntoParts,
    typedOntoCosts, typedOntoVendors, poTypedEntries, typedLineCost, typedAddedMessage,
  };
}
