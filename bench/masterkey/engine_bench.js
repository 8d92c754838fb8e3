// Timings of the masterkeying engine in node: randomTMK, generate and expandKeys on a 3-level,
// 6-chamber Schlage system and on a 10,000-key system, each against a reference measured in the
// same run, the two in turns (the one that goes first flips every round). The references do the
// same scans as the engine in tight loops over typed arrays and plain arrays:
//   generate    the same depth-first walk over the same progressions and caps, the same MACS and
//               weak-key tests on every candidate, every kept bitting copied into the list
//   expandKeys  the same candidates in the same order, each tested against every bitting in use,
//               MACS and weak rules, every cylinder of the system and every key against the new
//               key's own cylinder; what passes is kept and scanned against from then on
//   randomTMK   its draws walk whole systems counting keys: against the generate reference's walk
//               without copies, once per draw the engine made
// Prints per case the median ratio, its spread over the rounds and the machine's load average.
// Target: each case at most 3x its reference; a miss says MISSED and the bench exits non-zero.
"use strict";
const os = require("node:os");
const path = require("node:path");
const { performance } = require("node:perf_hooks");
// The engine loaded as a page loads it, and the tests' seeded source, so every run draws the same TMKs.
const { MK, seeded } = require(path.join(__dirname, "../../shared/webui/testload.js"));

const spec = MK.defaultSpecs().schlage;
const ROUNDS = Math.max(7, Number(process.env.BENCH_ROUNDS || 9));

function median(v) {
  const s = v.slice().sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) >> 1] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

// The engine's side and the reference's in turns; each side of a round repeated until it has run
// for at least 20 ms, so short cases are not timer noise.
function pair(ours, ref) {
  const once = (fn) => {
    let reps = 0, out;
    const t0 = performance.now();
    let t = t0;
    while (t - t0 < 20 || reps === 0) {
      out = fn();
      reps++;
      t = performance.now();
    }
    return { ms: (t - t0) / reps, out };
  };
  once(ours);
  once(ref); // warm-up
  const o = [], r = [], ratio = [];
  let out, refOut;
  for (let i = 0; i < ROUNDS; i++) {
    const a = i % 2 ? null : once(ours);
    const b = once(ref);
    const c = a || once(ours);
    o.push(c.ms);
    r.push(b.ms);
    ratio.push(c.ms / b.ms);
    out = c.out;
    refOut = b.out;
  }
  return { ms: median(o), refMs: median(r), ratio: median(ratio), lo: Math.min(...ratio), hi: Math.max(...ratio), out, refOut };
}

// The weak-key rules as a tight test: one depth on all but at most one chamber; with the strict
// rule also fewer than 3 depths, one depth on more than half the chambers, or more than half
// within one step.
function weakTest(cfg, n) {
  const strict = cfg.weakRule === 2;
  const step = Math.max(1, cfg.step || 1);
  const cnt = new Int32Array(64 + step + 1);
  return (b) => {
    let max = 0, distinct = 0;
    for (let i = 0; i < n; i++) {
      const c = ++cnt[b[i]];
      if (c === 1) distinct++;
      if (c > max) max = c;
    }
    let weak = max >= n - 1;
    if (!weak && strict) {
      weak = (n >= 4 && distinct < 3) || max > n / 2;
      for (let i = 0; i < n && !weak; i++) {
        let span = 0;
        for (let k = 0; k <= step; k++) span += cnt[b[i] + k];
        weak = span > n / 2;
      }
    }
    for (let i = 0; i < n; i++) cnt[b[i]] = 0;
    return weak;
  };
}

function macsTest(cfg, n) {
  const lims = new Int32Array(n);
  for (let i = 0; i + 1 < n; i++) {
    const l = MK.macsLimit(spec, (cfg.angles || [])[i], (cfg.angles || [])[i + 1]);
    lims[i] = l === null ? 1 << 30 : l;
  }
  return (b) => {
    for (let i = 0; i + 1 < n; i++) if (Math.abs(b[i] - b[i + 1]) > lims[i]) return false;
    return true;
  };
}

// The generate reference: keys kept (with copies) or only counted.
function refGenerate(cfg, keep) {
  const n = spec.chambers;
  const order = { 2: ["C"], 3: ["M", "C"], 4: ["G", "M", "C"] }[cfg.levels] || [];
  const levels = order.map((role) => {
    const ch = [];
    for (let i = 0; i < n; i++) if (cfg.roles[i] === role) ch.push(i);
    return { role, ch, lists: ch.map((i) => cfg.progressions[i] || []), cap: (cfg.caps && cfg.caps[role]) || 0 };
  });
  const ok = macsTest(cfg, n);
  const weak = cfg.skipWeak === true ? weakTest(cfg, n) : null;
  const keys = keep ? [cfg.tmk.slice()] : null;
  let count = 1;
  const walk = (parent, depth) => {
    const L = levels[depth];
    if (!L || L.ch.some((_, k) => !L.lists[k].length)) return;
    const b = parent.slice();
    const idx = new Int32Array(L.ch.length);
    let made = 0;
    for (let wrapped = false; !wrapped; ) {
      if (L.cap && made >= L.cap) break;
      for (let k = 0; k < L.ch.length; k++) b[L.ch[k]] = L.lists[k][idx[k]];
      for (let k = idx.length - 1; k >= 0; k--) {
        if (++idx[k] < L.lists[k].length) break;
        idx[k] = 0;
        if (k === 0) wrapped = true;
      }
      if (!ok(b) || (weak && weak(b))) continue;
      if (L.role === "G" && made >= 23) break;
      made++;
      count++;
      const copy = keep ? b.slice() : b;
      if (keep) keys.push(copy);
      walk(copy, depth + 1);
    }
  };
  walk(cfg.tmk, 0);
  return count;
}

// The expandKeys reference: new keys under parent, counts per role, over the chambers the engine
// gave each role; returns how many candidates it tested.
function refExpand(cfg, world, parent, counts, roleCh) {
  const n = spec.chambers;
  const bySym = new Map(world.map((k) => [k.symbol, k]));
  const masks = new Map();
  const maskOf = (k) => {
    let m = masks.get(k.symbol);
    if (m) return m;
    m = new Int32Array(n);
    const up = k.parent && bySym.has(k.parent) ? maskOf(bySym.get(k.parent)) : null;
    for (let i = 0; i < n; i++) m[i] = (up ? up[i] : 0) | (1 << k.bitting[i]);
    masks.set(k.symbol, m);
    return m;
  };
  const cyls = world.map(maskOf);
  const all = world.map((k) => k.bitting);
  const inUse = new Set(world.map((k) => k.bitting.join("")));
  const ok = macsTest(cfg, n);
  const weak = weakTest(cfg, n);
  let top = bySym.get(parent);
  for (let steps = 0; top && top.parent && bySym.has(top.parent) && steps < 50; steps++) top = bySym.get(top.parent);
  const allowed = [];
  for (let i = 0; i < n; i++) {
    const depths = MK.posDepths(spec, i);
    let list = [...new Set((cfg.progressions[i] || []).concat(depths))].filter((d) => depths.includes(d));
    if (cfg.step === 2) list = list.filter((d) => Math.abs(d - top.bitting[i]) % 2 === 0);
    allowed.push(list);
  }
  const levels = ["G", "M", "C"].filter((r) => counts[r] && roleCh[r] && roleCh[r].length);
  const own = new Int32Array(n);
  let tested = 0, serial = 0;
  const opens = (b, m) => {
    for (let i = 0; i < n; i++) if (!(m[i] & (1 << b[i]))) return false;
    return true;
  };
  const grow = (p, pMask, chain, depth) => {
    const r = levels[depth];
    if (!r) return;
    const pos = roleCh[r];
    const lists = pos.map((i) => allowed[i].filter((d) => d !== p[i]));
    if (lists.some((l) => !l.length)) return;
    const idx = new Int32Array(pos.length);
    let made = 0;
    for (let wrapped = false; !wrapped && made < counts[r]; ) {
      const b = p.slice();
      for (let j = 0; j < pos.length; j++) b[pos[j]] = lists[j][idx[j]];
      for (let j = idx.length - 1; j >= 0; j--) {
        if (++idx[j] < lists[j].length) break;
        idx[j] = 0;
        if (j === 0) wrapped = true;
      }
      tested++;
      const text = b.join("");
      if (inUse.has(text) || !ok(b) || (r === "C" && weak(b))) continue;
      let bad = false;
      for (let c = 0; c < cyls.length && !bad; c++) bad = opens(b, cyls[c]);
      if (bad) continue;
      for (let i = 0; i < n; i++) own[i] = pMask[i] | (1 << b[i]);
      for (let k = 0; k < all.length && !bad; k++) bad = opens(all[k], own) && !chain.has(k);
      if (bad) continue;
      const m = Int32Array.from(own);
      const at = all.length;
      all.push(b);
      cyls.push(m);
      inUse.add(text);
      serial++;
      made++;
      grow(b, m, new Set(chain).add(at), depth + 1);
    }
  };
  const start = bySym.get(parent);
  const chain = new Set();
  for (let k = start, steps = 0; k && steps < 50; k = bySym.get(k.parent), steps++) chain.add(world.indexOf(k));
  grow(start.bitting, maskOf(start), chain, 0);
  return tested;
}

function system(name, caps, step) {
  const cfg = MK.newConfig(spec, seeded(1));
  Object.assign(cfg, { step, caps });
  const draw = MK.randomTMK(cfg, spec, [], seeded(2));
  Object.assign(cfg, draw);
  const keys = MK.generate(cfg, spec).keys;
  return { name, cfg, keys };
}

const TARGET = 3;
let missed = false;
function report(label, p) {
  const miss = !(p.ratio <= TARGET);
  missed = missed || miss;
  console.log(label.padEnd(52) + p.ms.toFixed(2).padStart(9) + " ms" + p.refMs.toFixed(2).padStart(9) + " ms" +
    p.ratio.toFixed(2).padStart(8) + "x" + ("  " + p.lo.toFixed(2) + "-" + p.hi.toFixed(2)).padStart(14) +
    " (target " + TARGET + "x or less)" + (miss ? "  MISSED" : ""));
}

const load = os.loadavg().map((x) => x.toFixed(1)).join(" ");
console.log("bench/masterkey: engine against references doing the same scans, " + ROUNDS + " rounds in turns; " +
  "ratio = engine / reference, median (min-max); load average " + load + " on " + os.cpus().length + " CPUs");
console.log("case".padEnd(52) + "engine".padStart(12) + "reference".padStart(12) + "ratio".padStart(9) + "spread".padStart(14));
const systems = [system("3-level 6-chamber system", { G: 0, M: 0, C: 0 }, 2), system("10,000-key system", { G: 0, M: 60, C: 170 }, 1)];
for (const s of systems) {
  console.log(s.name + ": " + s.keys.length + " keys");
  const gen = pair(() => MK.generate(s.cfg, spec).keys.length, () => refGenerate(s.cfg, true));
  if (gen.out !== gen.refOut) throw new Error("the generate reference made " + gen.refOut + " keys, the engine " + gen.out);
  report("  generate (the whole key list)", gen);
  // randomTMK walks (counting only) one whole system for each of the up to 8 draws it keeps.
  const tmk = pair(() => MK.randomTMK(s.cfg, spec, [], seeded(100)), () => {
    let c = 0;
    for (let d = 0; d < 8; d++) c += refGenerate(s.cfg, false);
    return c;
  });
  if (!tmk.out) throw new Error("randomTMK found no TMK for the " + s.name);
  report("  randomTMK (up to 8 draws; reference: 8 walks)", tmk);
  const hint = { roles: s.cfg.roles, progressions: s.cfg.progressions, step: s.cfg.step };
  const counts = { M: 2, C: 10 };
  const exp = MK.expandKeys({ spec, cfg: s.cfg, world: s.keys, parent: "A", counts, hint });
  const roleCh = exp.roleCh;
  const exp2 = pair(() => MK.expandKeys({ spec, cfg: s.cfg, world: s.keys, parent: "A", counts, hint }).tested,
    () => refExpand(s.cfg, s.keys, "A", counts, roleCh));
  if (exp2.out !== exp2.refOut) throw new Error("the expandKeys reference tested " + exp2.refOut + " candidates, the engine " + exp2.out);
  report("  expandKeys (2 masters with 10 change keys each)", exp2);
  console.log("    made " + JSON.stringify(exp.made) + ", tested " + exp.tested + ", skipped " + exp.skipped);
}
process.exit(missed ? 1 : 0);
