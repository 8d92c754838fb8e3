// Timings of the masterkeying engine in node: randomTMK and expandKeys on a 3-level, 6-chamber
// Schlage system and on a 10,000-key system. Each timing is also given as a ratio against a
// reference measured in the same run: copying as many 6-cut bittings as the system has keys and
// testing each against one cylinder, the least work any generator of that list must do.
"use strict";
const path = require("node:path");
const { performance } = require("node:perf_hooks");
// The engine loaded as a page loads it, and the tests' seeded source, so every run draws the same TMKs.
const { MK, seeded } = require(path.join(__dirname, "../../shared/webui/testload.js"));

const spec = MK.defaultSpecs().schlage;
const ROUNDS = Number(process.env.BENCH_ROUNDS || 5);


function median(fn, rounds) {
  const times = [];
  let out;
  fn(-1); // warm-up
  for (let r = 0; r < (rounds || ROUNDS); r++) {
    const t0 = performance.now();
    out = fn(r);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(times.length / 2)], out };
}

function reference(count) {
  return median(() => {
    const base = [2, 5, 3, 6, 1, 4];
    const cyl = base.map((d) => new Set([d, (d + 2) % 10]));
    let hits = 0;
    for (let k = 0; k < count; k++) {
      const b = base.slice();
      b[k % 6] = k % 10;
      if (b.every((d, i) => cyl[i].has(d))) hits++;
    }
    return hits;
  }, 4 * ROUNDS + 1).ms;
}

function system(name, caps, step) {
  const cfg = MK.newConfig(spec, seeded(1));
  Object.assign(cfg, { step, caps });
  const draw = MK.randomTMK(cfg, spec, [], seeded(2));
  Object.assign(cfg, draw);
  const keys = MK.generate(cfg, spec).keys;
  return { name, cfg, keys };
}

function report(label, ms, ref) {
  console.log(label.padEnd(58) + ms.toFixed(1).padStart(9) + " ms" + (ms / ref).toFixed(1).padStart(10) + " x reference");
}

const systems = [system("3-level 6-chamber system", { G: 0, M: 0, C: 0 }, 2), system("10,000-key system", { G: 0, M: 60, C: 170 }, 1)];
for (const s of systems) {
  const ref = reference(s.keys.length);
  console.log(s.name + ": " + s.keys.length + " keys; reference " + ref.toFixed(2) + " ms");
  const tmk = median((r) => MK.randomTMK(s.cfg, spec, [], seeded(100 + r)));
  if (!tmk.out) throw new Error("randomTMK found no TMK for the " + s.name);
  report("  randomTMK (best of up to 8 draws)", tmk.ms, ref);
  const gen = median(() => MK.generate(s.cfg, spec));
  report("  generate (the whole key list)", gen.ms, ref);
  const hint = { roles: s.cfg.roles, progressions: s.cfg.progressions, step: s.cfg.step };
  const exp = median(() =>
    MK.expandKeys({ spec, cfg: s.cfg, world: s.keys, parent: "A", counts: { M: 2, C: 10 }, hint }));
  report("  expandKeys (2 masters with 10 change keys each)", exp.ms, ref);
  console.log("    made " + JSON.stringify(exp.out.made) + ", tested " + exp.out.tested + ", skipped " + exp.out.skipped);
}
