// Rekeying: a new system with a new Registration # and new bittings, set up like the old one, while
// the old one stays on file locked as the location's old system. A system with expansions gets
// one new blank system instead. Pure (the engine `MK` aside), so node can test it.

function rekeyDeps() {
  if (typeof require === "function" && typeof applyGeneratedCtls === "undefined") {
    return Object.assign({ MK: require("../../../../shared/webui/logic.js") }, require("./keyinfo.js"), require("./locations.js"),
      require("./ctlkeys.js"), require("./newsys.js"));
  }
  return { MK, sysKeys, shownSym, locSystems, locName, sameAddress, applyGeneratedCtls, freshConfig, newSystemRecord };
}

const REKEY_SHOP = "Tessary Bitwell";
const rkText = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const regKey = (v) => rkText(v).trim().toUpperCase().replace(/\s+/g, "");
const rkLive = (x) => !!x && typeof x === "object" && !x.deleted;
const rkName = (s) => rkText(s && s.site).trim() || rkText(s && s.customer).trim() || "Untitled";
const rkClone = (v) => JSON.parse(JSON.stringify(v));
const rkAt = (now) => (now instanceof Date ? now : new Date(now === undefined ? Date.now() : now)).toISOString();

// Why `s` can't be rekeyed, or "".
function rekeyWhyNot(s, systems, specs) {
  const { MK } = rekeyDeps();
  if (!s) return "Open a key system first.";
  const holder = s.keySys ? (systems || []).find((o) => rkLive(o) && o.id === s.keySys && o !== s && !o.keySys) : null;
  if (holder) return rkName(s) + " uses the keys of " + rkName(holder) + " - rekey that system.";
  if (s.rekeyedTo) return "This system was already rekeyed (to Reg # " + rkText(s.rekeyedTo.regNo) + ").";
  if (s.keySetup === "none" || s.keySetup === "pending" || MK.platformUnset(s, specs)) return "This system has no keys set up yet - there is nothing to rekey.";
  return "";
}

// The expansion group of `s`: its first system, then every live system expanding a member.
function expansionGroup(s, systems) {
  const all = (systems || []).filter(rkLive);
  let root = s;
  for (let k = 0; k < 20 && root.expands; k++) {
    const o = all.find((x) => x.id === root.expands.id && x !== root);
    if (!o) break;
    root = o;
  }
  const group = [root];
  for (let grew = true; grew;) {
    grew = false;
    for (const x of all) {
      if (!group.includes(x) && x.expands && group.some((g) => g.id === x.expands.id)) {
        group.push(x);
        grew = true;
      }
    }
  }
  return group;
}

// The standard symbols the new system must have: every key on a door, every key with a name or
// area, every key with a custom symbol; not control keys.
function neededKeys(s) {
  const { MK } = rekeyDeps();
  const cfg = s.cfg || {};
  const ctl = new Set(["CTRL", MK.ctlMainSym(cfg)].concat((cfg.ctlKeys || []).map((k) => rkText(k.sym).toUpperCase())));
  const out = [];
  const add = (x) => {
    const v = rkText(x).trim().toUpperCase();
    if (v && !ctl.has(v) && !out.includes(v)) out.push(v);
  };
  for (const d of s.doors || []) [d.symbol].concat(MK.parseSymbolList(d.crossKeys)).forEach(add);
  for (const [k, v] of Object.entries(s.keyNames || {})) if (v && (rkText(v.name).trim() || rkText(v.area).trim())) add(k);
  for (const k of Object.keys(s.symbolAlias || {})) add(k);
  return out;
}

// The refusal of a typed new number against the systems being rekeyed, or "".
function rekeyNumberProblem(num, group, systems) {
  const key = regKey(num);
  if (!key) return "Type the new Registration # - the rekeyed system needs its own.";
  const same = group.find((g) => regKey(g.regNo) === key);
  if (same) return "The new system needs a different Registration # than the old one (" + rkText(same.regNo).trim() + ").";
  const other = (systems || []).find((o) => rkLive(o) && !group.includes(o) && regKey(o.regNo) === key);
  if (other) return "Registration # " + num + " is already used by " + rkName(other) + ".";
  return "";
}

const cutNumber = (typed) => Array.from(rkText(typed).trim()).slice(0, 40).join("");
const doorsText = (n) => n + " door" + (n === 1 ? "" : "s");

// The question before rekeying one system.
function rekeyQuestion(s, keyCount) {
  const ka = s.mode !== "manual" && Number((s.cfg || {}).levels) === 1;
  return "\u{1F501} Rekey " + rkName(s) + (rkText(s.regNo).trim() ? " (Reg # " + rkText(s.regNo).trim() + ")" : "") + "\n\n" +
    "A new system is made with NEW bittings, set up the same as this one: " + (ka ? "keyed alike" : keyCount + " keys") +
    ", the same key symbols and names, and the Door schedule (" + doorsText((s.doors || []).length) + "). You can change all of it afterwards.\n" +
    "This system is kept as the old system (locked) with its key records.\n\nType the NEW Registration #:";
}

// The copy of step 5.
function rekeyCopy(s, num, by, at, newId) {
  const n = rkClone(s);
  n.id = newId;
  n.regNo = num;
  n.issues = [];
  n.docs = [];
  n.locked = false;
  n.created = at;
  for (const k of ["testKeys", "fromZuriredu", "keyAttached", "rekeyedTo", "updated", "rev", "deleted", "restored", "history"]) delete n[k];
  n.doors = (n.doors || []).map((d, i) => Object.assign({}, d, { id: newId + "-d" + (i + 1) }));
  n.rekeyFrom = { id: s.id, regNo: rkText(s.regNo).trim(), at, by: by || "", blank: false };
  return n;
}

const GEN_DRAWS = 6;
const HAND_DRAWS = 8;

// New bittings of a generated system on `n`: {error} or {warnings}.
function newGeneratedBittings(n, old, systems, specs, rnd) {
  const { MK } = rekeyDeps();
  const base = specs[n.platform];
  const spec = MK.effSpec(base, n.cfg);
  const taken = MK.takenSigs(n, (systems || []).concat(systems.includes(old) ? [] : [old]), specs);
  const need = neededKeys(old);
  let best = null;
  for (let k = 0; k < GEN_DRAWS; k++) {
    const draw = MK.randomTMK(n.cfg, base, taken, rnd);
    if (!draw) break;
    const trial = Object.assign({}, n.cfg, { tmk: draw.tmk, angles: draw.angles, progressions: draw.progressions });
    if (draw.control) trial.control = draw.control;
    const have = new Set(MK.generate(trial, base).keys.map((x) => x.symbol));
    const missing = need.filter((x) => !have.has(x));
    if (!best || missing.length < best.missing.length) best = { trial, missing };
    if (!missing.length) break;
    taken.push(MK.tmkSignature(trial, spec));
  }
  if (!best) {
    const ka = Number(n.cfg.levels) === 1;
    return { error: "No new " + (ka ? "key" : "top master key") + " fits this setup" + (base.verified ? "" : " (the " + base.name + " specs are not marked verified - Settings > Specs)") + "." };
  }
  n.cfg = best.trial;
  return { warnings: best.missing.length ? ["Not in the new system: " + best.missing.join(", ") + " - pick other keys for those doors on the Door schedule."] : [] };
}

// New bittings of a hand-entered system on `n`: {error} or {warnings}.
function newManualBittings(n, systems, specs, rnd) {
  const { MK, freshConfig } = rekeyDeps();
  const base = specs[n.platform];
  const cfg = n.cfg || {};
  const keys = MK.generateManual(n.manualKeys || [], cfg, MK.effSpec(base, cfg)).keys;
  const tops = keys.filter((k) => !k.parent);
  if (tops.length !== 1) return { error: "The keys of this system aren't all under one top key (" + tops.length + " top keys), so new bittings can't be made for it automatically." };
  const map = MK.keyMap(keys);
  const levels = Math.max(...keys.map((k) => MK.ancestors(k.symbol, map).length + 1));
  if (levels > 4) return { error: "This system has " + levels + " levels of keys - new bittings can be made for up to 4." };
  const fresh = freshConfig(base, cfg.pins, levels, null);
  for (const f of ["coreType", "side", "icMed", "sidePins", "interactive"]) if (cfg[f] !== undefined) fresh[f] = rkClone(cfg[f]);
  const kidsOf = (list, sym) => list.filter((k) => k.parent === sym);
  const taken = MK.takenSigs(Object.assign({}, n, { cfg: fresh }), systems, specs);
  const spec = MK.effSpec(base, fresh);
  for (let d = 0; d < HAND_DRAWS; d++) {
    const draw = MK.randomTMK(fresh, base, taken, rnd);
    if (!draw) break;
    const trial = Object.assign({}, fresh, { tmk: draw.tmk, angles: draw.angles, progressions: draw.progressions });
    const gen = MK.generate(trial, base).keys;
    const place = new Map();
    let fits = true;
    const lay = (oldKey, genKey) => {
      place.set(oldKey.symbol, genKey.bitting);
      const ok = kidsOf(keys, oldKey.symbol), gk = kidsOf(gen, genKey.symbol);
      if (ok.length > gk.length) fits = false;
      ok.forEach((c, i) => fits && gk[i] && lay(c, gk[i]));
    };
    if (gen.length) lay(tops[0], gen[0]);
    else fits = false;
    if (!fits) {
      taken.push(MK.tmkSignature(trial, spec));
      continue;
    }
    let kept = 0;
    for (const e of n.manualKeys || []) {
      const b = place.get(rkText(e.symbol).trim().toUpperCase());
      if (b) e.bitting = b.slice();
      else kept++;
    }
    if (MK.hasAngles(spec)) n.cfg = Object.assign({}, cfg, { angles: draw.angles.slice() });
    return { warnings: kept ? [kept + " key" + (kept === 1 ? "" : "s") + " in the list had a problem and kept the old bitting - check the key list."] : [] };
  }
  return { error: "New bittings for all " + keys.length + " keys couldn't be found on this platform - there are too many keys under one key for a new top key to give." };
}

// New control keys on `n` like those of `old`: warnings.
function newControlKeys(n, old, specs) {
  const { MK, applyGeneratedCtls, sysKeys } = rekeyDeps();
  const base = specs[n.platform];
  const cfg = n.cfg || {};
  const spec = MK.effSpec(base, cfg);
  if (!spec.control || MK.isMedIC(spec)) return [];
  const olds = MK.controlKeys(old.cfg || {});
  if (!olds.length) return [];
  const further = (old.cfg.ctlKeys || []);
  if (n.mode !== "manual" && !further.length) return [];
  const mastered = !!old.cfg.ctlMastered;
  let count = further.length + 1;
  if (mastered) {
    const lv = MK.ctlLevels(old.cfg);
    count = lv.map((_, i) => {
      const at = olds.filter((k) => k.lvl === lv[i]);
      const above = i ? olds.filter((k) => k.lvl === lv[i - 1]) : [null];
      return Math.max(1, ...above.map((p) => at.filter((k) => (p ? k.parent === p.sym : true)).length));
    });
  }
  const keys = sysKeys(n, specs).keys;
  const used = n.mode === "manual" ? (i) => Array.from(new Set(keys.map((k) => k.bitting[i]))) : undefined;
  const gen = MK.generateControls(cfg, base, count, mastered, used);
  if (gen.error) return ["Control keys: " + gen.error + " Make them on the Bitting tab (Generate control keys)."];
  applyGeneratedCtls(n, gen, mastered);
  return [];
}

// Rekeys one system: {error} (nothing changed) or {sys (the new record), changed (old records
// changed, written after the new one), message, warnings}.
function rekeyOne(s, num, ctx) {
  const { systems, specs, by, now, rnd, newId, newLocId } = ctx;
  const at = rkAt(now);
  const n = rekeyCopy(s, num, by, at, newId());
  const r = s.mode === "manual" ? newManualBittings(n, systems, specs, rnd) : newGeneratedBittings(n, s, systems, specs, rnd);
  if (r.error) return { error: "Not rekeyed: " + r.error };
  const warnings = r.warnings.concat(newControlKeys(n, s, specs));
  const changed = [s];
  if (!s.locId) {
    s.locId = newLocId();
    s.locNo = 1;
  }
  const there = (systems || []).filter((x) => rkLive(x) && x.locId === s.locId);
  n.locId = s.locId;
  n.locNo = s.locNo;
  s.locNo = Math.max(0, ...there.map((x) => Number(x.locNo) || 0)) + 1;
  s.rekeyedTo = { id: n.id, regNo: num, at, by: by || "" };
  s.locked = true;
  for (const o of (systems || []).filter((x) => rkLive(x) && x.keySys === s.id)) {
    o.keySys = n.id;
    o.regNo = num;
    changed.push(o);
  }
  const message = "\u{1F501} " + rkName(s) + " rekeyed: new Registration # " + num + " with new bittings" +
    (rkText(s.regNo).trim() ? " (the old system, Reg # " + rkText(s.regNo).trim() + ", is the \u{1F5C4} Old system tab)" : "") + "." +
    warnings.map((w) => "\n\u26a0 " + w).join("");
  return { sys: n, changed, message, warnings };
}

// The members of a group that change (at the root's location or address) and those that don't.
function groupHere(group) {
  const { sameAddress } = rekeyDeps();
  const root = group[0];
  const here = group.filter((x) => x === root || (root.locId && x.locId === root.locId) || sameAddress(x, root));
  return { here, away: group.filter((x) => !here.includes(x)) };
}

// The question before rekeying a group to one blank system.
function rekeyBlankQuestion(group, systems) {
  const { locName } = rekeyDeps();
  const root = group[0];
  const { here, away } = groupHere(group);
  return "\u{1F501} Rekey " + rkName(root) + (rkText(root.regNo).trim() ? " (Reg # " + rkText(root.regNo).trim() + ")" : "") + "\n\n" +
    "This system has expansions (" + here.map((x) => locName(x, systems)).join(", ") + "), so its keys, bitting and door schedule aren't carried over: a NEW, blank system is made for this customer with the new Registration # - set up its platform, keys and doors as for any new system.\n" +
    "The " + here.length + " systems now here are kept as old systems (locked) with their key records." +
    (away.length ? "\nNot changed (another address): " + away.map(rkName).join(", ") : "") + "\n\nType the NEW Registration #:";
}

// Rekeys an expansion group to one blank system: as rekeyOne.
function rekeyBlank(group, num, ctx) {
  const { newSystemRecord } = rekeyDeps();
  const { systems, specs, by, now, newLocId } = ctx;
  const at = rkAt(now);
  const root = group[0];
  const { here } = groupHere(group);
  if (here.some((x) => x.rekeyedTo)) return { error: "" };
  const n = newSystemRecord({ customer: root.customer, site: root.site, platform: "", specs, systems, now: at });
  n.id = ctx.newId();
  n.jobRef = root.jobRef || "";
  n.regNo = num;
  n.fromZuriredu = { at, by: REKEY_SHOP, order: null, platformKnown: false, additional: true };
  n.sigCard = rkClone(root.sigCard || {});
  for (const k of ["taxExempt", "poRequired", "terms", "thirdParty", "billToId", "custNotes", "custType", "billTo"]) if (root[k] !== undefined) n[k] = rkClone(root[k]);
  n.rekeyFrom = { id: root.id, regNo: rkText(root.regNo).trim(), at, by: by || "", blank: true };
  if (!root.locId) {
    root.locId = newLocId();
    root.locNo = 1;
  }
  n.locId = root.locId;
  n.locNo = 0;
  const changed = [];
  for (const x of here) {
    x.locId = root.locId;
    x.rekeyedTo = { id: n.id, regNo: num, at, by: by || "" };
    x.locked = true;
    changed.push(x);
    for (const o of (systems || []).filter((y) => rkLive(y) && y.keySys === x.id)) {
      o.keySys = n.id;
      o.regNo = num;
      changed.push(o);
    }
  }
  const message = "\u{1F501} " + rkName(n) + " rekeyed: new blank system, Registration # " + num +
    ". Choose its lock platform and how the keys are made, then click Set up keys. The " + here.length + " old systems are the \u{1F5C4} Old system tabs.";
  return { sys: n, changed, message, warnings: [] };
}

// The Systems screen's note of an old or a new system: {old, text, link (id), linkText} or null.
function rekeyNote(s, systems, day) {
  const live = (id) => (systems || []).find((x) => rkLive(x) && x.id === id);
  if (s.rekeyedTo) {
    const r = s.rekeyedTo;
    const to = live(r.id);
    return { bold: "Old system.", head: "\u{1F5C4} ", text: " Rekeyed to Registration # " + rkText(r.regNo) + " on " + day(r.at) + (r.by ? " by " + r.by : ""),
      link: to ? to.id : "", linkText: "open the new system", tail: ". Kept for the records; its bittings are locked." };
  }
  if (s.rekeyFrom) {
    const r = s.rekeyFrom;
    const from = live(r.id);
    return { bold: "Rekey", head: "\u{1F501} ", text: " from Registration # " + (rkText(r.regNo) || "(none)") + " on " + day(r.at) + (r.by ? " by " + r.by : ""),
      link: from ? from.id : "", linkText: "open the old system", tail: "." + (r.blank ? " Started blank (the old system had expansions)." : "") };
  }
  return null;
}

if (typeof module !== "undefined") {
  module.exports = {
    rekeyWhyNot, expansionGroup, neededKeys, rekeyNumberProblem, rekeyQuestion, rekeyBlankQuestion, rekeyOne, rekeyBlank, rekeyNote, cutNumber, regKey, groupHere,
  };
}
