// The rules of a system entered by hand that need no page: typed bittings, parents and levels while
// typing, adding a key, pasting a bitting list, renaming and deleting keys, the keys table's counts
// and search, the CSV export, and adding the keys read from a printed sheet. Each operation changes
// the record in memory and gives {error} when it refuses; the caller saves. Pure (the engine `MK`,
// the key-sheet reader and the CSV writer aside), so node can test it.

function manualDeps() {
  if (typeof require === "function" && typeof fileSafe === "undefined") {
    return Object.assign({ MK: require("../../../../shared/webui/logic.js"), KeyScan: require("../keyscan.js") },
      require("../../../../shared/webui/csv.js"), require("./keyinfo.js"));
  }
  return { MK, KeyScan, csvText, shownSym, keyMatches, ctlRemovesCSV };
}

const MANUAL_ORDER = ["GGM", "GM", "MK", "SMK", "CK", "KA"];
const SYMBOL_RULE = /^[A-Z0-9][A-Z0-9\-./#]{0,15}$/;
const isMtlSpec = (spec) => spec.posFormat === "mtl";
const manualSidePins = (s) => !!(s.cfg && s.cfg.sidePins && s.cfg.sidePins.on);
const plural = (n, word) => n + " " + word + (n === 1 ? "" : "s");

// The example bitting of the platform (without "e.g.").
function exampleBitting(spec) {
  if (isMtlSpec(spec)) return "A1 B2 C3 D4 A1";
  return Array.from({ length: spec.chambers }, (_, i) => String((i % 5) + 1)).join("");
}

function bittingNeeds(spec, withExample) {
  if (isMtlSpec(spec)) return "The bitting needs " + spec.chambers / 2 + " chambers" + (withExample ? ", e.g. " + exampleBitting(spec) : "") + ".";
  return "The bitting needs " + spec.chambers + " cuts.";
}

// Depths bow first from typed text, the system's interactive element applied; null when the count
// is wrong.
function typedDepths(spec, cfg, text) {
  const { MK, KeyScan } = manualDeps();
  const d = KeyScan.parseBitting(spec, text);
  if (d.length !== spec.chambers) return null;
  return MK.applyInteractive(d, cfg || {});
}

// The parent inferred from the system's symbols: without the trailing number, else without the last
// character, else none.
function typedParent(sym, known) {
  const has = (x) => x && x !== sym && known.has(x);
  const m = /^(.*\D)\d+$/.exec(sym);
  if (m && has(m[1])) return m[1];
  if (sym.length > 1 && has(sym.slice(0, -1))) return sym.slice(0, -1);
  return "";
}

function typedLevel(sym, parent) {
  if (/^KA\d*$/.test(sym) && !parent) return "KA";
  if (/\d$/.test(sym)) return "CK";
  return parent ? "MK" : "GM";
}

const entrySyms = (s) => new Set((s.manualKeys || []).map((e) => String(e.symbol || "").toUpperCase()));

// Adds a key from the form {symbol, level, parent, bitText, picks (depth per position or NaN), name,
// sp}. Gives {error}, {ask, apply} (a question first; apply() adds) or {entry} once added.
function addManualKey(s, spec, form, interactive) {
  const sym = String(form.symbol || "").trim().toUpperCase();
  if (!SYMBOL_RULE.test(sym)) {
    return { error: "Enter the " + (interactive ? "stamping" : "key symbol") + " (letters, numbers and - . / #, up to 16 characters)." };
  }
  const syms = entrySyms(s);
  if (syms.has(sym)) return { error: sym + " is already in this system." };
  let bitting = typedDepths(spec, s.cfg, form.bitText);
  const picks = form.picks || [];
  if (!bitting && picks.length === spec.chambers && picks.every((d) => Number.isFinite(d))) {
    bitting = manualDeps().MK.applyInteractive(picks.slice(), s.cfg || {});
  }
  if (!bitting) return { error: bittingNeeds(spec, true) };
  const level = MANUAL_ORDER.includes(form.level) ? form.level : "CK";
  const parent = level === "KA" ? "" : String(form.parent || "").trim().toUpperCase();
  if (parent && !syms.has(parent)) return { error: "Parent " + parent + " is not a key in this system yet - add it first or leave the parent blank." };
  const entry = { symbol: sym, level, parent, bitting };
  if (manualSidePins(s) && form.sp) entry.sp = form.sp;
  const apply = () => {
    s.manualKeys = (s.manualKeys || []).concat([entry]);
    const name = String(form.name || "").trim();
    if (name) s.keyNames = Object.assign({}, s.keyNames || {}, { [sym]: { name } });
    return { entry };
  };
  const n = (s.manualKeys || []).length;
  if (level === "KA" && n) {
    return { ask: "A keyed alike (KA) key is the one key for the whole system, and this system already has " + plural(n, "key") + ". Add it anyway?", apply };
  }
  return apply();
}

// Pastes a bitting list: {added, skipped, message}.
function pasteManualKeys(s, spec, text) {
  const { KeyScan } = manualDeps();
  const syms = entrySyms(s);
  const added = [], skipped = [];
  for (const raw of String(text || "").split(/\r?\n/)) {
    const line = raw.trim();
    if (!line) continue;
    const pieces = line.split(/[\s,;\t]+/).filter(Boolean);
    const sym = pieces[0].toUpperCase();
    if (syms.has(sym)) {
      skipped.push(sym + " (already in system)");
      continue;
    }
    let i = 1, got = [];
    while (i < pieces.length && got.length < spec.chambers) {
      got = KeyScan.parseBitting(spec, pieces.slice(1, i + 1).join(" "));
      i++;
    }
    if (got.length !== spec.chambers || !SYMBOL_RULE.test(sym)) {
      skipped.push(sym + " (bitting)");
      continue;
    }
    const bitting = manualDeps().MK.applyInteractive(got, s.cfg || {});
    const parent = i < pieces.length ? pieces[i].toUpperCase() : typedParent(sym, syms);
    const entry = { symbol: sym, level: typedLevel(sym, parent), parent, bitting };
    s.manualKeys = (s.manualKeys || []).concat([entry]);
    syms.add(sym);
    added.push(entry);
  }
  let message = "Added " + plural(added.length, "key") + ".";
  if (skipped.length) message += " Skipped: " + skipped.join(", ");
  return { added, skipped, message };
}

// Renames a key everywhere: {back} (put the old value back), {error} or {}.
function renameManualKey(s, old, typed) {
  const { MK } = manualDeps();
  const sym = String(typed || "").trim().toUpperCase();
  if (!sym || sym === old) return { back: true };
  if (!SYMBOL_RULE.test(sym)) return { error: "Enter the key symbol (letters, numbers and - . / #, up to 16 characters)." };
  if (entrySyms(s).has(sym)) return { error: sym + " is already in this system." };
  const up = (x) => String(x || "").trim().toUpperCase();
  for (const e of s.manualKeys || []) {
    if (up(e.symbol) === old) e.symbol = sym;
    if (up(e.parent) === old) e.parent = sym;
  }
  for (const d of s.doors || []) {
    if (up(d.symbol) === old) d.symbol = sym;
    const cross = MK.parseSymbolList(d.crossKeys);
    if (cross.includes(old)) d.crossKeys = cross.map((x) => (x === old ? sym : x)).join(", ");
  }
  for (const r of s.issues || []) if (up(r.symbol) === old) r.symbol = sym;
  for (const field of ["keyNames", "symbolAlias"]) {
    const map = s[field];
    if (map && Object.prototype.hasOwnProperty.call(map, old)) {
      map[sym] = map[old];
      delete map[old];
    }
  }
  return {};
}

// A table edit of one entry's bitting, parent, level or side pins: {error} or {} (the entry changed).
function editManualKey(s, spec, row, field, value) {
  const e = (s.manualKeys || [])[row];
  if (!e) return { error: "That key is no longer in this system." };
  if (field === "bitting") {
    const b = typedDepths(spec, s.cfg, value);
    if (!b) return { error: bittingNeeds(spec, false) };
    e.bitting = b;
  } else if (field === "parent") {
    const p = String(value || "").trim().toUpperCase();
    if (p === String(e.symbol).toUpperCase()) return { back: true };
    if (p && !entrySyms(s).has(p)) return { error: p + " is not a key in this system." };
    e.parent = p;
  } else if (field === "level") {
    if (MANUAL_ORDER.includes(value)) e.level = value;
  } else if (field === "sp") {
    e.sp = spText(value);
  }
  return {};
}

// Side pins typed as text: the first five marks without blanks, X where an X is, – elsewhere.
function spText(value) {
  const t = String(value || "").replace(/\s+/g, "").toUpperCase();
  return Array.from({ length: 5 }, (_, k) => (t[k] === "X" ? "X" : "\u2013")).join(" ");
}

function deleteQuestion(s, sym) {
  const under = (s.manualKeys || []).filter((e) => String(e.parent || "").toUpperCase() === sym).length;
  return "Delete key " + sym + "?" + (under ? " Its " + under + " key(s) underneath will become top keys." : "");
}

function deleteManualKey(s, sym) {
  s.manualKeys = (s.manualKeys || []).filter((e) => String(e.symbol || "").toUpperCase() !== sym);
  for (const e of s.manualKeys) if (String(e.parent || "").toUpperCase() === sym) e.parent = "";
}

// cfg.tmk: the bitting of the first top key of the generated list.
function settleTmk(s, spec) {
  const { MK } = manualDeps();
  const g = MK.generateManual(s.manualKeys || [], s.cfg || {}, spec);
  s.cfg = s.cfg || {};
  s.cfg.tmk = g.keys.length ? g.keys[0].bitting.slice() : [];
}

// The counts by level, e.g. "1 grand master · 3 masters · 24 changes".
function levelCounts(res) {
  const { MK } = manualDeps();
  const parts = [];
  for (const lv of MANUAL_ORDER) {
    const name = MK.MANUAL_LEVELS[lv].name;
    const n = (res.counts || {})[name] || 0;
    if (n) parts.push(n + " " + name.replace(/ Key$/, "").toLowerCase() + (n > 1 ? "s" : ""));
  }
  return parts.join(" \u00b7 ") || "none yet";
}

// Whether a key of the table passes the search ("!" for keys with problems).
function manualMatches(s, k, text, issues) {
  const { keyMatches } = manualDeps();
  const q = String(text || "").trim();
  if (!q) return true;
  if (q === "!") return !!(issues && issues.length);
  return keyMatches(s, k, q) || (!!k.parent && k.parent === q.toUpperCase());
}

// The bitting list export of a hand-entered system: control keys first, then the keys.
function manualCSV(s, spec, keys) {
  const { MK, csvText, shownSym, ctlRemovesCSV } = manualDeps();
  const cfg = s.cfg || {};
  const show = (x) => shownSym(s, x);
  const sp = manualSidePins(s);
  const head = ["Symbol", "Level", "Parent", "Bitting (" + (spec.readTipToBow ? "tip to bow" : "bow to tip") + ")", "Name/Area"];
  if (sp) head.push("Side pins");
  const rows = [head];
  const ctls = spec.control ? MK.controlKeys(cfg) : [];
  for (const k of ctls) {
    const row = [k.sym, MK.ctlLevelName(cfg, k), cfg.ctlMastered ? k.parent || "" : "", csvText(MK.displayBitting(k.bitting, spec)), ctlRemovesCSV(cfg, k, ctls, show)];
    if (sp) row.push("");
    rows.push(row);
  }
  const names = s.keyNames || {};
  for (const k of keys) {
    const n = names[k.symbol] || {};
    const row = [show(k.symbol), k.levelName, k.parent ? show(k.parent) : "", csvText(MK.displayBitting(k.bitting, spec)), n.name || n.area || ""];
    if (sp) row.push(MK.sidePinText(MK.sidePinFlags((s.manualKeys || [])[k.row], cfg)));
    rows.push(row);
  }
  return rows;
}

const NOT_BY_HAND = "This system is no longer entered by hand - nothing was added.";
const NOW_LOCKED = "The bittings on this system have been locked - unlock them on the Bitting tab first. Nothing was added.";

// Adds the okayed keys of a printed sheet to the system as it is now: {error} (nothing changed) or
// {added, already, notAdded, main, ctlAdded}.
function addSheetKeys(s, spec, keys) {
  const { MK, KeyScan } = manualDeps();
  if (!s || s.mode !== "manual") return { error: NOT_BY_HAND };
  if (s.locked) return { error: NOW_LOCKED };
  const cfg = (s.cfg = s.cfg || {});
  const syms = entrySyms(s);
  const out = { added: [], already: [], notAdded: [], main: "", ctlAdded: [] };
  const isCtl = (k) => k.level === "MCTL" || k.level === "CTL";
  for (const k of keys.filter((x) => !isCtl(x))) {
    if (syms.has(k.symbol)) {
      out.already.push(k.symbol);
      continue;
    }
    const entry = { symbol: k.symbol, level: k.level, parent: k.parent || "", bitting: k.bitting.slice() };
    if (manualSidePins(s) && k.sp) entry.sp = k.sp;
    s.manualKeys = (s.manualKeys || []).concat([entry]);
    syms.add(k.symbol);
    if (k.name) s.keyNames = Object.assign({}, s.keyNames || {}, { [k.symbol]: Object.assign({}, (s.keyNames || {})[k.symbol], { name: k.name }) });
    out.added.push(entry);
  }
  for (const e of out.added) if (e.parent && !syms.has(e.parent)) e.parent = "";
  const ctl = keys.filter(isCtl);
  if (!spec.control) {
    out.notAdded = ctl.map((k) => k.symbol + " (control key)");
  } else {
    const mctl = ctl.find((k) => k.level === "MCTL");
    if (mctl) {
      const oldMain = MK.ctlMainSym(cfg);
      cfg.control = mctl.bitting.slice();
      if (mctl.symbol === "CTRL") delete cfg.ctlSym;
      else cfg.ctlSym = mctl.symbol;
      const main = MK.ctlMainSym(cfg);
      for (const c of cfg.ctlKeys || []) {
        const p = String(c.parent || "").trim().toUpperCase();
        if (!p || p === oldMain || p === "CTRL") c.parent = main;
      }
      out.main = mctl.symbol;
    }
    const main = MK.ctlMainSym(cfg);
    const have = new Set((cfg.ctlKeys || []).map((c) => String(c.sym || "").trim().toUpperCase()));
    const known = new Set((s.manualKeys || []).map((e) => e.symbol));
    for (const k of ctl.filter((x) => x.level === "CTL")) {
      if (have.has(k.symbol) || k.symbol === main) {
        out.already.push(k.symbol);
        continue;
      }
      const parent = k.parent && k.parent !== "CTRL" ? k.parent : main;
      const c = { sym: k.symbol, bitting: k.bitting.slice(), covers: KeyScan.ctlCovers(k.symbol, known), lvl: "CK", parent };
      cfg.ctlKeys = (cfg.ctlKeys || []).concat([c]);
      have.add(k.symbol);
      out.ctlAdded.push(c);
    }
    if (out.ctlAdded.length) {
      cfg.ctlMastered = true;
      if (![2, 3, 4].includes(cfg.ctlLevels)) cfg.ctlLevels = 2;
    }
  }
  settleTmk(s, spec);
  return out;
}

// The message after adding from a sheet; `kept` the number of pictures kept, `lost` the pictures
// whose upload failed: [{name, reason}].
function sheetMessage(loc, r, kept, lost) {
  let m = "Added " + plural(r.added.length, "key") + " to " + loc + ".";
  if (r.already.length) m += " Already in the system (left as they were): " + r.already.join(", ") + ".";
  if (r.notAdded.length) m += " Not added: " + r.notAdded.join(", ") + ".";
  if (r.main) m += " Master control key: " + r.main + ".";
  if (r.ctlAdded.length) {
    m += " Control key" + (r.ctlAdded.length > 1 ? "s" : "") + " under it: " +
      r.ctlAdded.map((c) => c.sym + (c.covers ? " (cores of " + c.covers + ")" : "")).join(", ") + ".";
  }
  if (kept) m += " The picture" + (kept === 1 ? " is" : "s are") + " saved with the customer's documents.";
  for (const l of lost || []) m += " The picture " + l.name + " couldn't be saved: " + l.reason + ".";
  return m + " Check the keys table for any warnings" + (r.main || r.ctlAdded.length ? ", and the Control keys card" : "") + ".";
}

if (typeof module !== "undefined") {
  module.exports = {
    exampleBitting, bittingNeeds, typedDepths, typedParent, typedLevel, addManualKey, pasteManualKeys, renameManualKey, editManualKey, spText,
    deleteQuestion, deleteManualKey, settleTmk, levelCounts, manualMatches, manualCSV, addSheetKeys, sheetMessage, NOT_BY_HAND, NOW_LOCKED, MANUAL_ORDER,
  };
}
