// Control keys of a system as the control keys card changes them: renames carried into the doors,
// the keys under a key and the job sites; a generated set given its symbols by path; keys made to
// fit the levels. Pure (the engine `MK` aside), so node can test it.

function ctlDeps() {
  if (typeof require === "function" && typeof ctlPathSymbol === "undefined") {
    return Object.assign({ MK: require("../../../../shared/webui/logic.js") }, require("./keyinfo.js"));
  }
  return { MK, ctlPathSymbol };
}

const splitSyms = (v) => String(v || "").split(",").map((x) => x.trim().toUpperCase()).filter(Boolean);

// A job site's control key ticks are a list; older records hold them as one text.
const sameForm = (was, list) => (Array.isArray(was) ? list : list.join(", "));

// Job sites: the records on this system's keys.
const jobSitesOf = (s, systems) => (systems || []).filter((o) => o && o !== s && o.keySys === s.id);

// A typed control key symbol for key `old` (CTRL when main): {sym} or {error}.
function ctlSymbolProblem(s, keys, old, typed, main) {
  const { MK } = ctlDeps();
  const v = String(typed || "").toUpperCase().replace(/\s+/g, "");
  if (!v) return { error: "A control key needs a symbol." };
  const cfg = s.cfg || {};
  const mainSym = MK.ctlMainSym(cfg);
  const taken = (cfg.ctlKeys || []).map((k) => String(k.sym || "").toUpperCase()).filter((x) => x !== old);
  if (!main) taken.push(mainSym, "CTRL");
  if (taken.includes(v) || keys.some((k) => k.symbol === v)) return { error: v + " is already a key symbol in this system." };
  return { sym: v };
}

// Renames a control key everywhere it is named. `main` for CTRL.
function renameCtl(s, systems, old, sym, main) {
  const cfg = s.cfg;
  const swap = (list) => list.map((x) => (x === old || (main && x === "CTRL") ? sym : x));
  for (const d of s.doors || []) if (d.ctl) d.ctl = swap(splitSyms(d.ctl)).join(", ");
  for (const k of cfg.ctlKeys || []) if (String(k.parent || "").toUpperCase() === old) k.parent = sym;
  for (const o of jobSitesOf(s, systems)) if (o.siteCtl) o.siteCtl = sameForm(o.siteCtl, swap(splitSyms(o.siteCtl)));
  if (main) {
    if (sym === "CTRL") delete cfg.ctlSym;
    else cfg.ctlSym = sym;
  } else {
    const k = (cfg.ctlKeys || []).find((x) => String(x.sym || "").toUpperCase() === old);
    if (k) k.sym = sym;
  }
}

// Takes a control key out of the doors and job sites.
function dropCtl(s, systems, sym) {
  for (const d of s.doors || []) {
    if (!d.ctl) continue;
    const left = splitSyms(d.ctl).filter((x) => x !== sym);
    if (left.length) d.ctl = left.join(", ");
    else delete d.ctl;
  }
  for (const o of jobSitesOf(s, systems)) if (o.siteCtl) o.siteCtl = sameForm(o.siteCtl, splitSyms(o.siteCtl).filter((x) => x !== sym));
  s.cfg.ctlKeys = (s.cfg.ctlKeys || []).filter((k) => String(k.sym || "").toUpperCase() !== sym);
}

// Every further key's level and parent made to fit the mastered levels.
function fitCtlLevels(cfg) {
  const { MK } = ctlDeps();
  if (!cfg.ctlMastered) return;
  const list = MK.ctlLevels(cfg);
  const mainSym = MK.ctlMainSym(cfg);
  const keys = cfg.ctlKeys || [];
  for (const k of keys) if (!list.includes(k.lvl)) k.lvl = list[list.length - 1];
  for (const k of keys) {
    const at = list.indexOf(k.lvl);
    if (at === 0) {
      k.parent = mainSym;
      continue;
    }
    const above = keys.filter((x) => x.lvl === list[at - 1]).map((x) => String(x.sym || "").toUpperCase());
    if (!above.includes(String(k.parent || "").toUpperCase())) k.parent = above[0] || mainSym;
  }
}

// A generated set (from MK.generateControls) put on the system: CTRL takes the main bitting and
// the further keys their symbols. Doors keep only control keys that still exist.
function applyGeneratedCtls(s, gen, mastered) {
  const { ctlPathSymbol, MK } = ctlDeps();
  const cfg = s.cfg;
  const mainSym = MK.ctlMainSym(cfg);
  const old = cfg.ctlKeys || [];
  const oldBySym = new Map(old.map((k) => [String(k.sym || "").toUpperCase(), k]));
  cfg.control = gen.keys[0].bitting.slice();
  const list = MK.ctlLevels({ ctlLevels: gen.levels });
  const out = [];
  const symOf = [];
  gen.keys.forEach((k, i) => {
    if (i === 0) {
      symOf.push(mainSym);
      return;
    }
    if (!mastered) {
      const before = old[i - 1];
      const sym = before && before.sym ? String(before.sym).toUpperCase() : mainSym + (i + 1);
      symOf.push(sym);
      out.push({ sym, bitting: k.bitting.slice(), covers: before ? before.covers || "" : "" });
      return;
    }
    const sym = ctlPathSymbol(mainSym, gen.levels, k.path);
    symOf.push(sym);
    const was = oldBySym.get(sym);
    out.push({ sym, bitting: k.bitting.slice(), covers: was ? was.covers || "" : "", lvl: list[k.level - 1], parent: symOf[k.parent] });
  });
  cfg.ctlKeys = out;
  if (mastered) cfg.ctlLevels = gen.levels;
  const alive = new Set(["CTRL", mainSym].concat(out.map((k) => k.sym)));
  for (const d of s.doors || []) {
    if (!d.ctl) continue;
    const keep = splitSyms(d.ctl).filter((x) => alive.has(x));
    if (keep.length) d.ctl = keep.join(", ");
    else delete d.ctl;
  }
}

// The next free symbol for an added control key: CTRL's symbol + 2, 3, ...
function nextCtlSymbol(cfg, keys) {
  const { MK } = ctlDeps();
  const main = MK.ctlMainSym(cfg);
  const used = new Set((cfg.ctlKeys || []).map((k) => String(k.sym || "").toUpperCase()).concat(keys.map((k) => k.symbol)));
  for (let i = 2; ; i++) if (!used.has(main + i)) return main + i;
}

if (typeof module !== "undefined") {
  module.exports = { ctlSymbolProblem, renameCtl, dropCtl, fitCtlLevels, applyGeneratedCtls, nextCtlSymbol };
}
