// Shared master key systems: job sites on another record's keys, found by the Registration #,
// attached and taken off; a system's keys moved onto a Bill To company and back; the keys a job
// site ticked. Pure (the engine `MK` aside), so node can test it.

function sharedDeps() {
  if (typeof require === "function" && typeof freshConfig === "undefined") {
    return Object.assign({ MK: require("../../../../shared/webui/logic.js") }, require("./newsys.js"), require("./sysfind.js"), require("./sigrules.js"));
  }
  return { MK, freshConfig, masterByRegNo, mergeCard };
}

const SK_SHOP = "Tessary Bitwell";
const skText = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const skLive = (x) => !!x && typeof x === "object" && !x.deleted;
const skClone = (v) => JSON.parse(JSON.stringify(v));
const skAt = (now) => (now instanceof Date ? now : new Date(now === undefined ? Date.now() : now)).toISOString();
const sameReg = (a, b) => {
  const k = (v) => skText(v).trim().toUpperCase().replace(/\s+/g, "");
  return !!k(a) && k(a) === k(b);
};

// The record that holds `s`'s keys: its `keySys` when on file and not attached itself, else s.
function holderOf(s, systems) {
  if (!s || !s.keySys) return s;
  const h = (systems || []).find((o) => skLive(o) && o.id === s.keySys && o !== s);
  return h && !h.keySys ? h : s;
}
const sharesKeys = (s, systems) => holderOf(s, systems) !== s;
const sitesOf = (m, systems) => (systems || []).filter((o) => skLive(o) && o !== m && o.keySys === m.id);
const siteName = (s) => (skText(s.customer).trim() || "Untitled") + (skText(s.site).trim() ? " - " + skText(s.site).trim() : "");

// Whether `s` can be attached to a master: no job sites, no key records, and waiting for its keys
// or without any.
function canAttach(s, systems) {
  if (sitesOf(s, systems).length || (s.issues || []).length) return false;
  return s.keySetup === "pending" || (!(s.manualKeys || []).length && !(s.doors || []).length && !(s.mode !== "manual" && ((s.cfg || {}).tmk || []).length));
}

// What typing a Registration # on record `s` does: {kind, num, master, from}. kind: "same" (the
// text only), "move" (a job site to another master), "takeoff" (a job site off its master),
// "offer" (expand or attach), "warn" (a master has it but s can't be attached) or "store".
function regNoPlan(s, typed, systems) {
  const { masterByRegNo } = sharedDeps();
  const num = skText(typed).trim();
  if (sameReg(num, s.regNo) || (!num && !skText(s.regNo).trim())) return { kind: "same", num };
  const h = holderOf(s, systems);
  const m = num ? masterByRegNo(num, s, systems) : undefined;
  if (h !== s) return m && m !== h ? { kind: "move", num, master: m, from: h } : { kind: "takeoff", num, from: h };
  if (m) return { kind: canAttach(s, systems) ? "offer" : "warn", num, master: m };
  return { kind: "store", num };
}

// The site's own keying emptied: hand-entered, no keys, fresh settings for `platform`.
function emptyKeying(s, platform, specs) {
  const { freshConfig } = sharedDeps();
  s.platform = platform;
  s.mode = "manual";
  s.manualKeys = [];
  const spec = specs[platform];
  s.cfg = spec ? freshConfig(spec, 0, 3, null) : {};
  s.cfg.tmk = [];
}

// Attaches job site `site` to master `m`.
function attachSite(site, m, specs, now) {
  const at = skAt(now);
  site.keySys = m.id;
  if (skText(m.regNo).trim()) site.regNo = m.regNo;
  site.keyway = m.keyway || "";
  delete site.keySetup;
  delete site.locked;
  emptyKeying(site, m.platform, specs);
  const bt = m.btCo ? m.btInfo : m.thirdParty && m.billTo && skText(m.billTo.name).trim() ? m.billTo : null;
  if (bt && skText(bt.name).trim()) {
    site.thirdParty = true;
    site.billTo = skClone(bt);
    if (m.billToId) site.billToId = m.billToId;
  }
  if (site.fromZuriredu) delete site.fromZuriredu.customerOnly;
  site.keyAttached = { at, by: SK_SHOP, to: m.id };
  // The site's card goes into the master's, which every job site on its keys uses.
  if (sharedDeps().mergeCard(m, site)) m.updated = at;
  return site;
}

// Takes job site `site` off its shared system: it waits for its own key system.
function detachSite(site, specs) {
  const { MK } = sharedDeps();
  delete site.keySys;
  delete site.keyAttached;
  emptyKeying(site, MK.UNSET_PLATFORM, specs);
  site.platform = MK.UNSET_PLATFORM;
  site.keySetup = "pending";
  site.fromZuriredu = Object.assign({}, site.fromZuriredu || {}, { platformKnown: false });
  return site;
}

const CARD_KEEP = ["front", "frontAt", "back", "backAt", "names", "date", "notes", "more", "notRequired"];

// Moves m's keys onto a new Bill To company: {company, changed} (the company is written first).
function moveToBillTo(m, billName, systems, specs, ctx) {
  const at = skAt(ctx.now);
  const c = skClone(m);
  for (const k of ["docs", "testKeys", "fromZuriredu", "keyAttached", "thirdParty", "billTo", "taxExempt", "terms", "poRequired", "siteKeys", "keySys", "keyType", "rev", "locId", "locNo", "sysName"]) delete c[k];
  c.id = ctx.newId();
  c.btCo = true;
  c.customer = skText(billName).trim();
  c.site = "";
  c.jobRef = "";
  c.created = at;
  c.updated = at;
  const b = m.billTo || {};
  c.btInfo = skClone(b);
  if (m.billToId) c.billToId = m.billToId;
  const card = m.sigCard || {};
  c.sigCard = { contact: { name: b.attn || "", addr1: b.addr1 || "", addr2: b.addr2 || "", city: b.city || "", state: b.state || "", zip: b.zip || "", email: b.email || "",
    phones: [{ kind: "office", num: b.phone || "" }, { kind: "mobile", num: "" }, { kind: "after", num: "" }] } };
  for (const f of CARD_KEEP) if (card[f] !== undefined) c.sigCard[f] = skClone(card[f]);
  c.doors = (m.doors || []).map((d) => Object.assign({}, d, d.site ? {} : { site: m.id }));
  c.issues = (m.issues || []).map((r) => Object.assign({}, r, r.site ? {} : { site: m.id }));
  c.btFrom = { at, from: m.id };
  const changed = [];
  for (const o of sitesOf(m, systems)) {
    o.keySys = c.id;
    changed.push(o);
  }
  m.keySys = c.id;
  for (const k of ["doors", "issues", "locked", "symbolAlias", "keyNames", "keySetup", "expands"]) delete m[k];
  m.doors = [];
  m.issues = [];
  emptyKeying(m, c.platform, specs);
  m.keyAttached = { at, by: SK_SHOP, to: c.id };
  changed.push(m);
  for (const x of (systems || []).filter((y) => skLive(y) && y.expands && y.expands.id === m.id)) {
    x.expands = Object.assign({}, x.expands, { id: c.id });
    changed.push(x);
  }
  return { company: c, changed };
}

// Moves company c's keys back to the customer they came from: {customer, changed, removed (the
// company), orders (work orders moved)} or null when that customer isn't on file.
function moveBack(c, systems, orders) {
  const cu = (systems || []).find((o) => skLive(o) && c.btFrom && o.id === c.btFrom.from);
  if (!cu) return null;
  for (const k of ["mode", "manualKeys", "cfg", "keyNames", "symbolAlias", "locked", "platform", "keyway"]) {
    if (c[k] === undefined) delete cu[k];
    else cu[k] = skClone(c[k]);
  }
  const unsite = (x) => {
    const y = Object.assign({}, x);
    if (y.site === cu.id || y.site === c.id) delete y.site;
    return y;
  };
  cu.doors = (c.doors || []).map(unsite);
  cu.issues = (c.issues || []).map(unsite);
  cu.sigCard = cu.sigCard || {};
  for (const f of CARD_KEEP) {
    if ((c.sigCard || {})[f] !== undefined) cu.sigCard[f] = skClone(c.sigCard[f]);
  }
  const have = new Set((cu.docs || []).map((d) => d.id));
  for (const d of c.docs || []) if (!have.has(d.id)) (cu.docs = cu.docs || []).push(skClone(d));
  if (!skText(cu.regNo).trim() && c.regNo) cu.regNo = c.regNo;
  for (const k of ["keySys", "keyAttached", "keySetup"]) delete cu[k];
  const changed = [cu];
  for (const o of systems || []) {
    if (!skLive(o) || o === cu || o === c) continue;
    if (o.keySys === c.id) {
      o.keySys = cu.id;
      changed.push(o);
    } else if (o.expands && o.expands.id === c.id) {
      o.expands = Object.assign({}, o.expands, { id: cu.id });
      changed.push(o);
    }
  }
  const moved = [];
  for (const w of orders || []) {
    if (w && w.systemId === c.id) {
      w.systemId = cu.id;
      moved.push(w);
    }
  }
  return { customer: cu, changed, removed: c, orders: moved };
}

// The keys a job site shows: the ticked ones in the holder's order, or every key before any is
// ticked.
function siteKeys(site, keys) {
  if (!site || !Array.isArray(site.siteKeys)) return keys;
  const t = new Set(site.siteKeys);
  return keys.filter((k) => t.has(k.symbol));
}

// A ticked list stored: the holder's key order, symbols that exist, no repeats. `of` reads a
// key's symbol (control keys keep theirs in `sym`).
function tickedList(symbols, keys, of = (k) => k.symbol) {
  const t = new Set((symbols || []).map((x) => skText(x).trim().toUpperCase()));
  return keys.map(of).filter((x) => t.has(x));
}

// The control keys a job site uses: its ticked ones in the engine's order, or every one before
// any is ticked. Older records keep the ticks as one comma-separated text.
function siteCtls(site, ctls) {
  if (!site || site.siteCtl === undefined || site.siteCtl === null) return ctls;
  const list = Array.isArray(site.siteCtl) ? site.siteCtl : String(site.siteCtl).split(",");
  const t = new Set(list.map((x) => skText(x).trim().toUpperCase()));
  return ctls.filter((k) => t.has(k.sym));
}

// The job site's tree lines: every top key and every key with keys under it, by depth, with its
// change keys; a search lists every matching key in tree order. {lines, more}.
const SITE_LINES = 800;
function siteTree(keys, match) {
  const { MK } = sharedDeps();
  const map = MK.keyMap(keys);
  const kids = new Map();
  for (const k of keys) if (k.parent) (kids.get(k.parent) || kids.set(k.parent, []).get(k.parent)).push(k);
  const changeKids = (k) => (kids.get(k.symbol) || []).filter((c) => !kids.has(c.symbol));
  let lines = keys.filter((k) => (match ? match(k) : !k.parent || kids.has(k.symbol)))
    .map((k) => ({ key: k, depth: MK.ancestors(k.symbol, map).length, changes: match ? [] : changeKids(k) }));
  const more = lines.length > SITE_LINES;
  lines = lines.slice(0, SITE_LINES);
  return { lines, more };
}

// The rows of a job site's bitting list export: control keys first, then the site's keys.
function siteCSVRows(holder, spec, keys, ctls, names, show) {
  const { MK } = sharedDeps();
  const word = spec.readTipToBow ? "tip to bow" : "bow to tip";
  const chambers = Array.from({ length: spec.chambers }, (_, i) => "Chamber " + MK.posLabel(spec, i));
  const rows = [["Symbol", "Standard symbol", "Level", "Name/Area", "Bitting (" + word + ")"].concat(chambers)];
  const cuts = (b) => b.map((d, i) => MK.fmtDepth(spec, i, d));
  for (const k of ctls) rows.push([k.sym, k.sym, MK.ctlLevelName(holder.cfg || {}, k), k.main ? "Removes the core" : "Control key", MK.displayBitting(k.bitting, spec)].concat(cuts(k.bitting)));
  for (const k of keys) {
    const n = names[k.symbol] || {};
    rows.push([show(k.symbol), k.symbol, k.levelName, n.name || n.area || "", MK.displayBitting(k.bitting, spec)].concat(cuts(k.bitting)));
  }
  return rows;
}

if (typeof module !== "undefined") {
  module.exports = { regNoPlan, siteTree, siteCSVRows, SITE_LINES, holderOf, sharesKeys, sitesOf, siteName, canAttach, attachSite, detachSite, moveToBillTo, moveBack, siteKeys, siteCtls, tickedList, sameReg };
}
