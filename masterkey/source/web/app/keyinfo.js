// The Key Info screens' rules that need no page: a system's key list, the shop's own symbols,
// file-safe names, the key picker's storage rule, stamp numbers, the order of key records, control
// key symbols by path and the rows of the CSV exports. Pure (the engine `MK` and the CSV writer
// aside), so node can test it.

function keyInfoDeps() {
  if (typeof require === "function" && typeof csvText === "undefined") {
    return Object.assign({ MK: require("../../../../shared/webui/logic.js") }, require("../../../../shared/webui/csv.js"));
  }
  return { MK, csv, csvText };
}

// The text of an exported CSV file: every row, the last one too, ends with CR LF.
function csvFile(rows) {
  return keyInfoDeps().csv(rows) + "\r\n";
}

// A location name made safe for a file name ("system" when nothing is left).
function fileSafe(name) {
  const s = String(name || "").replace(/[^A-Za-z0-9_\- ]/g, "").trim().replace(/ +/g, "_");
  return s || "system";
}

// The open system's keys: {spec (as it applies to the system), res (the generation result), keys}.
function sysKeys(s, specs) {
  const { MK } = keyInfoDeps();
  const base = (specs || {})[s && s.platform];
  if (!base) return { spec: null, res: { keys: [], errors: ["Choose the lock platform first."], warnings: [] }, keys: [] };
  const cfg = s.cfg || {};
  const spec = MK.effSpec(base, cfg);
  const res = s.mode === "manual" ? MK.generateManual(s.manualKeys || [], cfg, spec) : MK.generate(cfg, base);
  return { spec, res, keys: res.errors.length ? [] : res.keys };
}

// The symbol the shop shows for a standard symbol, and the standard symbol of a typed one.
const shownSym = (s, std) => ((s && s.symbolAlias) || {})[std] || std;
function stdSym(s, typed) {
  const t = String(typed || "").trim().toUpperCase();
  const alias = (s && s.symbolAlias) || {};
  for (const std of Object.keys(alias)) if (String(alias[std]).toUpperCase() === t) return std;
  return t;
}

// Whether a key passes a search: its standard or own symbol starts with the text, or its name
// holds it.
function keyMatches(s, k, text) {
  const q = String(text || "").trim();
  if (!q) return true;
  const up = q.toUpperCase();
  const name = String((((s && s.keyNames) || {})[k.symbol] || {}).name || "");
  return k.symbol.startsWith(up) || shownSym(s, k.symbol).toUpperCase().startsWith(up) || name.toLowerCase().includes(q.toLowerCase());
}

const CUSTOM_SYMBOL_RULE = "Custom symbols can use letters, numbers and - . / # (no spaces or commas), up to 16 characters.";

// A typed custom symbol for key `std`: {remove} (back to the standard symbol), {set} or {error}.
function customSymbol(s, keys, std, typed) {
  const v = String(typed || "").trim().toUpperCase();
  if (!v || v === std) return { remove: true };
  if (!/^[A-Z0-9][A-Z0-9\-./#]{0,15}$/.test(v)) return { error: CUSTOM_SYMBOL_RULE };
  if (keys.some((k) => k.symbol === v)) return { error: '"' + v + '" is already the standard symbol of another key in this system.' };
  const alias = (s && s.symbolAlias) || {};
  const other = Object.keys(alias).find((k) => k !== std && String(alias[k]).toUpperCase() === v);
  if (other) return { error: '"' + v + '" is already used for key ' + other + "." };
  return { set: v };
}

// How many keys stand above a symbol (-1 for a symbol not in the system).
function depthOf(sym, map) {
  const { MK } = keyInfoDeps();
  return map.has(sym) ? MK.ancestors(sym, map).length : -1;
}

// The key picker's storage rule: of the ticked keys, the deepest (the first such) is the door's
// own key; every other ticked key not above it is a cross key.
function pickerStore(ticked, keys) {
  const { MK } = keyInfoDeps();
  const map = MK.keyMap(keys);
  const syms = [];
  for (const t of ticked || []) {
    const u = String(t || "").trim().toUpperCase();
    if (u && !syms.includes(u)) syms.push(u);
  }
  if (!syms.length) return { symbol: "", crossKeys: "" };
  let own = syms[0];
  for (const x of syms) if (depthOf(x, map) > depthOf(own, map)) own = x;
  const above = map.has(own) ? MK.ancestors(own, map) : [];
  return { symbol: own, crossKeys: syms.filter((x) => x !== own && !above.includes(x)).join(", ") };
}

// The stamp numbers suggested for a new batch: after the highest number stamped on that symbol.
function stampSuggest(issues, std, qty) {
  let last = 0;
  for (const r of issues || []) {
    if (!r || r.symbol !== std) continue;
    for (const m of String(r.keyNos || "").match(/\d+/g) || []) last = Math.max(last, Number(m));
  }
  const q = Math.max(1, Math.floor(Number(qty) || 1));
  return q > 1 ? last + 1 + "-" + (last + q) : String(last + 1);
}

const bySymbolText = (a, b) => String(a).localeCompare(String(b), "en", { numeric: true, sensitivity: "base" });

// Receivers that need no ID check.
const NO_ID_CHECK = ["shipped", "already picked up"];

// The names on a signature card allowed to request duplicates.
function authorizedNames(card) {
  return String((card && card.authorized) || "").split(/\r?\n/).map((x) => x.trim()).filter(Boolean);
}

// The ID question before keys go to `name`, or "" when none is asked.
function idQuestion(restricted, names, name) {
  const who = String(name || "").trim();
  if (!restricted || !who || NO_ID_CHECK.includes(who.toLowerCase())) return "";
  const listed = names.some((x) => x.toLowerCase() === who.toLowerCase());
  return "Check " + who + "'s ID before releasing the keys.\n\n" + (listed ? who + " is on the signature card."
    : "\u26a0 " + who + " is NOT on the signature card - they need written authorization from someone who is.") +
    "\n\nOK = I checked their ID and they are authorized to receive these keys.";
}

// Key records newest first, then by shown symbol (numbers compared as numbers).
function sortRecords(issues, shown) {
  const show = shown || ((x) => x);
  return (issues || []).slice().sort((a, b) => String(b.issued || "").localeCompare(String(a.issued || "")) ||
    bySymbolText(show(a.symbol || ""), show(b.symbol || "")));
}

// A control key's symbol from its path (0-based places under each ancestor, first level first) in a
// mastered control key system of `levels` levels under CTRL's symbol `main`.
function ctlPathSymbol(main, levels, path) {
  const { MK } = keyInfoDeps();
  if (levels <= 2) return main + (path[0] + 2);
  const letter = (i) => (i < MK.LETTERS.length ? MK.LETTERS[i] : MK.LETTERS[Math.floor(i / MK.LETTERS.length) - 1] + MK.LETTERS[i % MK.LETTERS.length]);
  const lowest = path.length === levels - 1;
  const upper = lowest ? path.slice(0, -1) : path;
  return main + "-" + upper.map(letter).join("") + (lowest ? String(path[path.length - 1] + 1) : "");
}

// What a control key removes, as the CSV exports say it.
function ctlRemovesCSV(cfg, k, all, shown) {
  if (k.main) return cfg.ctlMastered ? "Removes every core" : "Removes the core";
  const cov = String(k.covers || "").split(/[,\s]+/).filter(Boolean).map(shown);
  return cov.length ? "Removes cores of " + cov.join(" ") : "doors given this key";
}

// A typed number (door, registration or stamp numbers) a spreadsheet would read as a date or a
// number, kept as text.
function numText(v) {
  const { csvText } = keyInfoDeps();
  return /^[0-9][0-9\-/.]*$/.test(v) ? csvText(v) : v;
}

const readWord = (spec) => (spec.readTipToBow ? "tip to bow" : "bow to tip");

// The bitting list export.
function bittingCSV(s, spec, keys) {
  const { MK, csvText } = keyInfoDeps();
  const cfg = s.cfg || {};
  const show = (x) => shownSym(s, x);
  const sp = !!(cfg.sidePins && cfg.sidePins.on);
  const head = ["Symbol", "Standard symbol", "Level", "Parent", "Bitting (" + readWord(spec) + ")", "Angles/side", "Name/Area"];
  if (sp) head.push("Side pins");
  const rows = [head];
  const ctls = spec.control ? MK.controlKeys(cfg) : [];
  for (const k of ctls) {
    const lvl = MK.ctlLevelName(cfg, k) + (cfg.ctlMastered && k.parent ? " under " + k.parent : "");
    const row = [k.sym, k.sym, lvl, cfg.ctlMastered ? k.parent || "" : "", csvText(MK.displayBitting(k.bitting, spec)), "", ctlRemovesCSV(cfg, k, ctls, show)];
    if (sp) row.push("");
    rows.push(row);
  }
  const angles = MK.hasAngles(spec) ? (cfg.angles || []).join("") : "";
  const side = String(cfg.side || "").trim();
  const angleSide = [angles, side ? "side " + side : ""].filter(Boolean).join(" \u00b7 ");
  const names = s.keyNames || {};
  for (const k of keys) {
    const n = names[k.symbol] || {};
    const row = [show(k.symbol), k.symbol, k.levelName, k.parent ? show(k.parent) : "", csvText(MK.displayBitting(k.bitting, spec)), angleSide,
      n.name || n.area || ""];
    if (sp) row.push(MK.sidePinText(MK.sidePinFlags(k, cfg)));
    rows.push(row);
  }
  return rows;
}

// Every operating key of a door in system order, as shown symbols.
function keyingOf(door, keys, s) {
  const { MK } = keyInfoDeps();
  const map = MK.keyMap(keys);
  const place = new Map(keys.map((k, i) => [k.symbol, i]));
  const at = (x) => (place.has(x) ? place.get(x) : Infinity);
  return MK.operatingKeys(door, map).filter((x) => map.has(x)).sort((a, b) => at(a) - at(b)).map((x) => shownSym(s, x));
}

// The door's chosen keys as the Keys column shows them.
function doorKeysText(door, s) {
  const { MK } = keyInfoDeps();
  const own = String(door.symbol || "").trim().toUpperCase();
  return [own].concat(MK.parseSymbolList(door.crossKeys)).filter(Boolean).map((x) => shownSym(s, x)).join(", ");
}

// The job sites on a system's keys.
const jobSites = (s, systems) => (systems || []).filter((o) => o && !o.deleted && o !== s && o.keySys === s.id);

// A door's or key record's site: the system itself, one of its job sites, or a removed one. Null
// when the system has no job sites (no Site column).
function siteNamer(s, systems) {
  const sites = jobSites(s, systems);
  if (!sites.length) return null;
  return (id) => {
    if (!id) return s.btCo ? (s.customer || "") + " (Bill To)" : s.site || s.customer || "";
    const o = sites.find((x) => x.id === id);
    return o ? o.site || o.customer || "" : "(job site removed)";
  };
}

// The key schedule export; `ctlCol` when the schedule has a Control column, `site` the namer of
// the Site column (none without job sites).
function scheduleCSV(s, spec, keys, ctlCol, site) {
  const { MK } = keyInfoDeps();
  const twoCores = MK.coreAltAble(spec);
  const head = (site ? ["Site"] : []).concat(["Door"]).concat(twoCores ? ["Core"] : [], ["Location", "Keys", "Keying (all operating keys)", "Cylinder", "Qty"], ctlCol ? ["Control key"] : []);
  const rows = [head];
  for (const d of s.doors || []) {
    const row = (site ? [site(d.site)] : []).concat([numText(d.door || "")]);
    if (twoCores) row.push(MK.doorCore(d, s.cfg || {}, spec));
    row.push(d.location || "", doorKeysText(d, s), keyingOf(d, keys, s).join(", "), d.cylinder || "", Math.max(1, Number(d.qty) || 1));
    if (ctlCol) row.push(MK.coreControls(d, keys, s.cfg || {}).map((k) => k.sym).join(" + "));
    rows.push(row);
  }
  return rows;
}

// The key records export (`site` as for the schedule).
function recordsCSV(s, site) {
  const show = (x) => shownSym(s, x);
  const rows = [(site ? ["Site"] : []).concat(["Registration #", "Symbol", "Quantity", "Key #'s", "Given to", "Dept", "Date", "Notes"])];
  for (const r of sortRecords(s.issues, show)) {
    rows.push((site ? [site(r.site)] : []).concat([numText(s.regNo || ""), show(r.symbol || ""), Math.max(1, Number(r.qty) || 1), numText(r.keyNos || ""), r.holder || "", r.dept || "", r.issued || "", r.notes || ""]));
  }
  return rows;
}

if (typeof module !== "undefined") {
  module.exports = {
    csvFile, fileSafe, sysKeys, shownSym, stdSym, keyMatches, customSymbol, CUSTOM_SYMBOL_RULE, pickerStore, stampSuggest, sortRecords, authorizedNames, idQuestion, ctlPathSymbol,
    bittingCSV, keyingOf, doorKeysText, scheduleCSV, recordsCSV, siteNamer, ctlRemovesCSV,
  };
}
