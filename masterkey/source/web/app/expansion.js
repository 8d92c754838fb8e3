// Expansions: a hand-entered system that keeps every key of an existing system (its original) and
// adds new keys under one of them that work in it without cross keying or key interchange. The
// original's world (keys, cylinders, taken symbols), making an expansion, keeping it in step with
// its original, generating its keys and checking them. Pure (the engine `MK` aside), so node can
// test it.

function expDeps() {
  if (typeof require === "function" && typeof sysKeys === "undefined") {
    return Object.assign({ MK: require("../../../../shared/webui/logic.js") }, require("./keyinfo.js"), require("./locations.js"));
  }
  return { MK, sysKeys, shownSym, originalOf };
}

// The names under which the key shop itself marks the records it made.
const SHOP_WRITERS = ["Tessary Bitwell", "Tessary Masterkeying", "Wendle's Bitwell", "Wendle's Masterkeying"];
const EXP_COUNT_MAX = 500;
const LEVEL_WORD = { G: "grand master", M: "master", C: "change key" };
const ROLE_LEVEL = { G: "GM", M: "MK", C: "CK" };

// A hand-entered control key: CON, CTRL, CTL or CONTROL (maybe after G, M or GG) as a word of its own
// or before - _ a blank, a point or a digit; or "control" as a word in its name.
const CTL_SYMBOL = /^(?:GG|G|M)?(?:CONTROL|CTRL|CTL|CON)(?:$|[-_ .0-9])/i;
const CTL_NAME = /\bcontrol\b/i;

const clone = (v) => JSON.parse(JSON.stringify(v));
const up = (v) => String(v || "").trim().toUpperCase();
const liveRec = (x) => !!x && typeof x === "object" && !x.deleted;
const keyName = (s, std) => String(((((s && s.keyNames) || {})[std]) || {}).name || "");

// The systems that expand `m`.
const expansionsOf = (m, systems) => (systems || []).filter((x) => liveRec(x) && x !== m && x.expands && x.expands.id === m.id);

// The level code of an original's key.
function origLevel(m, k, entry) {
  const { MK } = expDeps();
  if (m.mode === "manual") {
    if (entry && entry.level && MK.MANUAL_LEVELS[entry.level]) return entry.level;
    const byName = Object.keys(MK.MANUAL_LEVELS).find((c) => MK.MANUAL_LEVELS[c].name === k.levelName);
    if (byName) return byName;
    return k.role === "T" || k.role === "G" ? "GM" : k.role === "M" ? "MK" : "CK";
  }
  if (k.role === "T") {
    const lv = Number((m.cfg || {}).levels) || 0;
    return lv >= 4 ? "GGM" : lv === 3 ? "GM" : "MK";
  }
  return ROLE_LEVEL[k.role] || "CK";
}

const isCtlWord = (shown, std, name) => CTL_SYMBOL.test(shown) || CTL_SYMBOL.test(std) || CTL_NAME.test(name || "");

// The world of original `m`: {keys, cylinders, taken (standard symbols), takenAll (custom too),
// ctlSyms (the hand-entered control keys' shown symbols), noKeys (the original has none)}.
function expansionWorld(m, systems, specs) {
  const { MK, sysKeys, shownSym } = expDeps();
  const out = { keys: [], cylinders: [], taken: [], takenAll: [], ctlSyms: [], noKeys: true };
  if (!m) return out;
  const own = sysKeys(m, specs);
  const entries = new Map((m.manualKeys || []).map((e) => [up(e.symbol), e]));
  const ctlStd = new Set();
  for (const k of own.keys) {
    if (isCtlWord(shownSym(m, k.symbol), k.symbol, keyName(m, k.symbol))) ctlStd.add(k.symbol);
  }
  const map = MK.keyMap(own.keys);
  for (const k of own.keys) {
    if (MK.ancestors(k.symbol, map).some((a) => ctlStd.has(a))) ctlStd.add(k.symbol);
  }
  for (const k of own.keys) {
    const shown = shownSym(m, k.symbol);
    out.keys.push({
      symbol: shown, std: k.symbol, parent: k.parent ? shownSym(m, k.parent) : null, bitting: k.bitting.slice(), role: k.role,
      sys: m.id, ctl: ctlStd.has(k.symbol), level: origLevel(m, k, entries.get(k.symbol)),
    });
    out.taken.push(k.symbol);
    out.takenAll.push(k.symbol);
    if (shown !== k.symbol) out.takenAll.push(shown);
    if (ctlStd.has(k.symbol)) out.ctlSyms.push(shown);
  }
  out.noKeys = !own.keys.length;
  const cylOf = (s, keys, label) => {
    const bySym = MK.keyMap(keys);
    for (const d of s.doors || []) {
      if (!MK.parseSymbolList(d.crossKeys).length) continue;
      const ops = MK.operatingKeys(d, bySym).filter((x) => bySym.has(x));
      out.cylinders.push({ label: label(d), keys: ops.map((x) => bySym.get(x).bitting.slice()), ops: ops.map((x) => shownSym(s, x)) });
    }
  };
  cylOf(m, own.keys, (d) => "door " + (d.door || ""));
  for (const x of expansionsOf(m, systems)) {
    const xs = sysKeys(x, specs);
    const byStd = new Map(xs.keys.map((k) => [k.symbol, k]));
    for (const e of x.manualKeys || []) {
      if (e.orig) continue;
      const k = byStd.get(up(e.symbol));
      if (!k) continue;
      out.keys.push({ symbol: k.symbol, std: k.symbol, parent: k.parent, bitting: k.bitting.slice(), role: k.role, sys: x.id, ctl: false, level: e.level || "CK", own: true });
    }
    cylOf(x, xs.keys, (d) => "door " + (d.door || "") + (x.site ? " (" + x.site + ")" : ""));
  }
  return out;
}

// Whether a record has keys to expand.
function hasKeysToExpand(m, specs) {
  if (!m || m.keySetup === "pending" || m.keySetup === "none") return false;
  return !expansionWorld(m, [], specs).noKeys;
}

// The system an open system would expand: its original, else the holder of its keys; null when
// that one has no keys.
function expandTarget(s, systems, specs) {
  const { originalOf } = expDeps();
  if (!s) return null;
  let t = s.expands ? originalOf(s, systems) : s;
  if (t && t.keySys) {
    const h = (systems || []).find((o) => liveRec(o) && o.id === t.keySys && o !== t);
    if (h && !h.keySys) t = h;
  }
  return t && hasKeysToExpand(t, specs) ? t : null;
}

// Step 2 of making: the original's hand-entered control keys as copies, and its control key setup
// when this system has none.
function copyControls(s, m, world) {
  const have = new Set((s.manualKeys || []).map((e) => up(e.symbol)));
  s.manualKeys = s.manualKeys || [];
  for (const k of world.keys) {
    if (k.sys !== m.id || !k.ctl || have.has(k.symbol)) continue;
    s.manualKeys.push({ symbol: k.symbol, level: k.level, parent: k.parent || "", bitting: k.bitting.slice(), orig: true, ctl: true });
    have.add(k.symbol);
  }
  const mc = m.cfg || {};
  s.cfg = s.cfg || {};
  if (!(Array.isArray(s.cfg.control) && s.cfg.control.length) && Array.isArray(mc.control) && mc.control.length) {
    s.cfg.control = mc.control.slice();
    for (const f of ["ctlKeys", "ctlMastered", "ctlLevels", "ctlSym", "coreType"]) if (mc[f] !== undefined) s.cfg[f] = clone(mc[f]);
  }
}

// The key entries `s` should have to be in step with original `m` (world order, then its own).
function stepEntries(s, m, world) {
  const entries = s.manualKeys || [];
  const ownSyms = new Set(entries.filter((e) => !e.orig).map((e) => up(e.symbol)));
  const copies = new Map(entries.filter((e) => e.orig).map((e) => [up(e.symbol), e]));
  const out = [];
  for (const k of world.keys) {
    if (k.sys !== m.id || ownSyms.has(k.symbol)) continue;
    const e = Object.assign({}, copies.get(k.symbol) || {}, { symbol: k.symbol, level: k.level, parent: k.parent || "", bitting: k.bitting.slice(), orig: true });
    if (k.ctl) e.ctl = true;
    else delete e.ctl;
    out.push(e);
  }
  return out.concat(entries.filter((e) => !e.orig));
}

// Every named key of the original names the same key of the expansion where it has no name.
function handNames(s, m, world) {
  s.keyNames = s.keyNames || {};
  for (const k of world.keys) {
    if (k.sys !== m.id) continue;
    const n = keyName(m, k.std);
    if (n && !keyName(s, k.symbol)) s.keyNames[k.symbol] = Object.assign({}, s.keyNames[k.symbol] || {}, { name: n });
  }
}

// Making `s` an expansion of `m`: the record changed in place.
function makeExpansion(s, m, systems, specs, now) {
  const at = (now instanceof Date ? now : new Date(now === undefined ? Date.now() : now)).toISOString();
  s.platform = m.platform;
  s.keyway = m.keyway || "";
  if (String(m.regNo || "").trim()) s.regNo = m.regNo;
  const cfg = clone(m.cfg || {});
  cfg.tmk = [];
  if (!cfg.pins && m.cfg && m.cfg.pins) cfg.pins = m.cfg.pins;
  s.cfg = cfg;
  s.mode = "manual";
  s.expands = { id: m.id, at };
  s.manualKeys = [];
  for (const k of ["keySetup", "keySys", "keyAttached"]) delete s[k];
  s.locked = false;
  if (s.fromZuriredu) {
    if (SHOP_WRITERS.includes(String(s.fromZuriredu.by || ""))) delete s.fromZuriredu;
    else delete s.fromZuriredu.customerOnly;
  }
  const world = expansionWorld(m, systems, specs);
  copyControls(s, m, world);
  s.manualKeys = stepEntries(s, m, world);
  handNames(s, m, world);
  return s;
}

// The last signature each expansion was brought in step with (kept while the page is open).
const expSigs = new Map();
const stepSig = (x, m) => String(m.updated || "") + "|" + JSON.stringify(m.keyNames || {}).length + "|" + (x.manualKeys || []).length;

// Brings expansion `x` in step with original `m`: true when its entries changed.
function syncExpansion(x, m, systems, specs) {
  // A locked expansion's keys are cut: they stay as they are.
  if (!x || !m || x.mode !== "manual" || x.locked) return false;
  const sig = stepSig(x, m);
  if (expSigs.get(x.id) === sig) return false;
  const world = expansionWorld(m, systems, specs);
  const next = stepEntries(x, m, world);
  const changed = JSON.stringify(next) !== JSON.stringify(x.manualKeys || []);
  if (changed) {
    x.manualKeys = next;
    handNames(x, m, world);
  }
  expSigs.set(x.id, stepSig(x, m));
  return changed;
}

// The keys that can take new keys under them: {symbol, label, own}.
function underChoices(x, m, world) {
  return world.keys.filter((k) => k.role !== "C" && !k.ctl && (k.sys === m.id || k.sys === x.id))
    .map((k) => ({ symbol: k.symbol, own: !!k.own, label: k.symbol + " - " + (k.role === "T" ? "top key" : k.role === "G" ? "grand master" : "master") + (k.own ? " (new)" : "") }));
}

// The levels that go under key `sym`: role letters, first first.
function levelsUnder(sym, world) {
  const k = world.keys.find((x) => x.symbol === sym);
  if (!k || k.role === "C") return [];
  const kid = world.keys.find((x) => x.parent === sym && x.role !== "T");
  let first;
  if (kid) first = kid.role;
  else if (k.role === "T") {
    const has = (r) => world.keys.some((x) => x.role === r);
    first = has("G") ? "G" : has("M") || !has("C") ? "M" : "C";
  } else first = k.role === "G" ? "M" : "C";
  return ["G", "M", "C"].slice(["G", "M", "C"].indexOf(first));
}

// A count field's value: a whole number 0 to 500.
const expCount = (v) => Math.min(EXP_COUNT_MAX, Math.max(0, Math.floor(Number(v)) || 0));

// Change keys of a generated original on no door (as its key or a cross key) and no key record.
function idleChangeKeys(m, world) {
  const { MK } = expDeps();
  const used = new Set();
  for (const d of m.doors || []) [up(d.symbol)].concat(MK.parseSymbolList(d.crossKeys)).forEach((x) => used.add(x));
  for (const r of m.issues || []) used.add(up(r.symbol));
  return world.keys.filter((k) => k.sys === m.id && k.role === "C" && !used.has(k.std) && !used.has(k.symbol)).length;
}

const countOf = (n, word, many) => n + " " + word + (n === 1 ? "" : many);

// Generates new keys for expansion `x` of `m` under key `under` ({G, M, C} counts). Changes x's
// entries when keys were made. Gives {errors, message, warn}.
function generateExpansion(x, m, systems, specs, under, counts) {
  const { MK } = expDeps();
  const world = expansionWorld(m, systems, specs);
  const spec = specs[m.platform];
  const cylinders = world.cylinders.slice();
  const ctlKeys = world.keys.filter((k) => k.ctl);
  for (const k of ctlKeys) cylinders.push({ label: "control key " + k.symbol, keys: [k.bitting.slice()], ops: [k.symbol] });
  const gen = m.mode !== "manual";
  const res = MK.expandKeys({
    spec, cfg: m.cfg || {}, world: world.keys.filter((k) => !k.ctl), cylinders, controls: ctlKeys.map((k) => k.bitting),
    parent: under, counts: { G: expCount(counts.G), M: expCount(counts.M), C: expCount(counts.C) },
    taken: gen ? world.takenAll : world.taken,
    hint: gen ? { roles: (m.cfg || {}).roles, progressions: (m.cfg || {}).progressions, step: (m.cfg || {}).step } : undefined,
  });
  if (res.errors.length) return { errors: res.errors, message: res.errors.join("\n"), warn: true };
  if (!res.keys.length) {
    if (!gen) {
      return { errors: [], warn: true, message: "No new keys fit under " + under + " without breaking the master keying rules of the original system (cross keying / key interchange, MACS) - every combination left is already used." };
    }
    const idle = idleChangeKeys(m, world);
    return {
      errors: [], warn: true,
      message: "The original was generated with every key its top master key allows under " + under + " (no Max per parent limit on its Bitting tab), so there is no room left for new keys that keep the master keying rules. " +
        (idle ? idle + " of its change keys aren't on a door or key record yet - use those for this customer, or " : "") + "pick a different key to go under.",
    };
  }
  const have = new Set((x.manualKeys || []).map((e) => up(e.symbol)));
  const chain = res.chain.slice().reverse();
  const origOf = new Map(world.keys.filter((k) => k.sys === m.id).map((k) => [k.symbol, k]));
  for (const sym of chain) {
    const k = origOf.get(sym);
    if (!k || have.has(sym)) continue;
    x.manualKeys.push({ symbol: k.symbol, level: k.level, parent: k.parent || "", bitting: k.bitting.slice(), orig: true });
    have.add(sym);
  }
  for (const k of res.keys) x.manualKeys.push({ symbol: k.symbol, level: ROLE_LEVEL[k.role], parent: k.parent, bitting: k.bitting.slice() });
  copyControls(x, m, world);
  const made = ["G", "M", "C"].filter((r) => res.made[r]).map((r) => res.made[r] + " " + LEVEL_WORD[r] + (res.made[r] > 1 ? (r === "C" ? "s" : " keys") : "")).join(", ");
  const syms = res.keys.slice(0, 8).map((k) => k.symbol).join(", ") + (res.keys.length > 8 ? "…" : "");
  const message = "Added " + made + " under " + under + ": " + syms + "." + (res.warnings.length ? "\n" + res.warnings.join("\n") : "");
  return { errors: [], message, warn: res.warnings.length > 0, made: res.keys.length };
}

const checkCache = new Map();

// The check of an expansion's own keys against the world: {pairs, text, bad}.
function expansionCheck(x, m, systems, specs) {
  const { MK } = expDeps();
  const world = expansionWorld(m, systems, specs);
  const spec = specs[m.platform];
  const n = MK.effSpec(spec, m.cfg || {}).chambers;
  const own = world.keys.filter((k) => k.sys === x.id);
  if (!own.length) return { pairs: [], text: "No keys yet - pick where they go and click Generate.", bad: false };
  // The check is kept until the world's symbols, bittings, parents or cylinders change.
  const sig = JSON.stringify([world.keys.map((k) => [k.symbol, k.parent, k.bitting, k.sys]), world.cylinders]);
  const kept = checkCache.get(x.id);
  const pairs = kept && kept.sig === sig ? kept.pairs : MK.interchangeCheck(world.keys, new Set(own.map((k) => k.symbol)), n, world.cylinders);
  checkCache.set(x.id, { sig, pairs });
  if (!pairs.length) {
    return { pairs, bad: false, text: "\u2713 Checked: the " + countOf(own.length, "key", "s") + " of this system work in the original without cross keying or key interchange." };
  }
  return { pairs, bad: true, text: "\u26a0 Key interchange with the original: " + pairText(pairs) + ". Change or remove those keys (or the original was changed after these keys were made)." };
}

// At most 6 pairs, "A would operate B" joined by "; ".
const pairText = (pairs) => pairs.slice(0, 6).map((p) => p.a + " would operate " + p.b).join("; ") + (pairs.length > 6 ? " and " + (pairs.length - 6) + " more" : "");

if (typeof module !== "undefined") {
  module.exports = {
    expansionWorld, expandTarget, makeExpansion, syncExpansion, generateExpansion, expansionCheck, underChoices, levelsUnder, expCount,
    expansionsOf, hasKeysToExpand, copyControls, pairText, SHOP_WRITERS, isCtlWord, LEVEL_WORD,
  };
}
