// Platforms, bitting rules, generation, random TMKs and the interactive element.
const test = require("node:test");
const assert = require("node:assert/strict");
const { MK, seeded } = require("./testload.js");

const specs = MK.defaultSpecs();
const S = (id) => JSON.parse(JSON.stringify(specs[id]));

test("built-in platforms", () => {
  assert.deepEqual(Object.keys(specs), [
    "biaxial", "m3", "m4", "keymark", "best_a2", "schlage", "primus", "everest29", "mtl", "mtli", "arrow", "corbin_z", "corbin_x",
    "system70", "dexter", "falcon", "ilco", "kwikset_titan", "lockwood", "sargent", "segal", "weiser", "weslock", "yale",
  ]);
  for (const s of Object.values(specs)) {
    assert.equal(s.rev, MK.SPEC_REV, s.id);
    assert.equal(s.verified, true, s.id);
    assert.equal(s.spaces.length, s.posFormat === "mtl" ? 5 : s.chambers, s.id);
    for (const d of s.depths) if (!["biaxial", "m3", "m4"].includes(s.id)) assert.equal(d.mm, Math.round(d.inch * 2540) / 100, s.id);
  }
  const cases = [
    // id, chambers, depth range, step, MACS, read tip to bow, family
    ["biaxial", 6, [1, 6], 1, undefined, false, "medeco-6pin"],
    ["keymark", 7, [0, 9], 2, 9, true, "keymark"],
    ["best_a2", 7, [0, 9], 2, 9, true, "best-a2"],
    ["everest29", 7, [0, 9], 2, 8, true, "schlage-29"],
    ["primus", 6, [0, 9], 2, 7, false, "schlage-classic"],
    ["mtli", 10, [1, 5], 1, undefined, false, "mtl"],
    ["corbin_x", 6, [1, 10], 2, 8, false, "corbin"],
    ["system70", 6, [1, 6], 1, 4, false, "system70"],
    ["kwikset_titan", 5, [1, 7], 1, 4, false, "kwikset_titan"],
    ["weslock", 6, [0, 9], 2, 7, false, "weslock"],
  ];
  for (const [id, n, [min, max], step, macs, tip, family] of cases) {
    const s = specs[id];
    const r = MK.depthRange(s);
    assert.deepEqual([s.chambers, r.min, r.max, s.defaultStep, s.maxAdjacent, !!s.readTipToBow, MK.familyOf(s)], [n, min, max, step, macs, tip, family], id);
  }
  assert.equal(MK.familyOf(specs.m4), "medeco-6pin");
  assert.deepEqual(specs.arrow.spaces.map((x) => x.a), [0.265, 0.42, 0.575, 0.73, 0.885, 1.04]);
  assert.deepEqual(specs.lockwood.bottomPins.slice(7).map((p) => p.length), [0.255, 0.27, 0.285]);
  assert.deepEqual(specs.weiser.depths, specs.falcon.depths);
  assert.equal(specs.kwikset_titan.notes,
    "Kwikset does not make a No. 6 master wafer (master pins 1-5 only). Shoulder to first cut .097 in, centre to centre .15 in, MACS 4. " +
    "Bittings read bow to tip. Drivers are not charted.");
  assert.match(specs.sargent.notes, /^Depth 10 is written as 0 in bittings\. .* Set up for 6 chambers; on 5-pin cylinders leave chamber 6 unpinned\.$/);
  assert.deepEqual(specs.biaxial.macs.K, { K: 3, B: 3, Q: 3, M: 4, D: 4, S: 4 });
  assert.deepEqual(specs.biaxial.macs.D, { K: 2, B: 2, Q: 2, M: 3, D: 3, S: 3 });
  assert.deepEqual(Object.keys(specs.biaxial.angles), ["K", "B", "Q", "M", "D", "S"]);
  assert.deepEqual(specs.mtl.posDepthLists[0], [1, 2, 3, 4]);
  assert.deepEqual(specs.mtli.posDepthLists[0], [0, 1, 2, 3, 4]);
  assert.equal(specs.schlage.topByPlug[3], 0.235);
  assert.equal(specs.schlage.topByPlug[4], 0.2);
  const mine = MK.defaultSpecs();
  mine.biaxial.name = "changed";
  assert.equal(MK.defaultSpecs().biaxial.name, "Medeco Biaxial", "a fresh copy every time");
  assert.deepEqual(MK.biaxialSpec(), specs.biaxial);
});

test("pin counts, core types and the platform as it applies to a system", () => {
  const choices = [["biaxial", [5, 6]], ["kwikset_titan", [5, 6]], ["best_a2", [6, 7]], ["keymark", [6, 7]], ["primus", []], ["system70", []], ["mtli", []]];
  for (const [id, want] of choices) assert.deepEqual(MK.pinChoices(specs[id]), want, id);
  assert.deepEqual(MK.pinChoices(Object.assign(S("primus"), { pinChoices: [6] })), [6]);

  const kw6 = MK.effSpec(specs.kwikset_titan, { pins: 6 });
  assert.equal(kw6.name, "Kwikset \u00b7 6-pin");
  assert.deepEqual([kw6.chambers, kw6.pins, kw6.spaces[5]], [6, 6, { n: 6, a: 0.847, b: "" }]);
  assert.deepEqual(kw6.depths, specs.kwikset_titan.depths);
  assert.equal(MK.effSpec(specs.schlage, { pins: 6 }).name, "Schlage Classic \u00b7 6-pin", "two choices: named even at its own count");
  assert.equal(MK.effSpec(specs.schlage, { pins: 7 }), specs.schlage, "not a choice");
  assert.equal(MK.effSpec(specs.primus, { pins: 5 }), specs.primus, "no choice");
  assert.equal(MK.effSpec(specs.keymark, { pins: 6 }).spaces.length, 6);
  assert.equal(MK.effSpec(kw6, { pins: 5 }), kw6, "a derived record keeps its count");

  assert.deepEqual(MK.effSpec(specs.keymark, { coreType: "SFIC" }).control, { sleeve: 10, minBuildUp: 2 });
  assert.equal(MK.effSpec(specs.keymark, { coreType: "Conventional" }).control, undefined);
  const ic = MK.effSpec(specs.m3, { icMed: true });
  assert.deepEqual([ic.control, ic.icCores, MK.isMedIC(ic)], [{ medeco: true, spaces: [2, 3], drop: 3 }, true, true]);
  assert.equal(MK.effSpec(specs.schlage, { icMed: true }).control, undefined);
  assert.deepEqual([MK.icAble(specs.m4), MK.icAble(specs.keymark)], [true, false]);
  assert.deepEqual(MK.coreTypes(specs.keymark), ["SFIC", "Conventional"]);
  assert.deepEqual([MK.coreAltAble(specs.keymark), MK.coreAltAble(specs.best_a2)], [true, false]);
  const cases = [
    [{}, {}, "SFIC"], [{ coreAlt: true }, {}, "Conventional"], [{ coreAlt: true }, { coreType: "Conventional" }, "SFIC"],
    [{}, { coreType: "LFIC" }, "SFIC"],
  ];
  for (const [door, cfg, want] of cases) assert.equal(MK.doorCore(door, cfg, specs.keymark), want, JSON.stringify([door, cfg]));
  assert.equal(MK.doorCore({ coreAlt: true }, {}, specs.best_a2), "SFIC", "one core type: coreAlt ignored");
});

test("bringing a stored specs file up to date", () => {
  const stored = {
    custom: { id: "custom", name: "Our own", rev: 0, chambers: 4 },
    schlage: Object.assign(S("schlage"), { rev: 1, name: "old Schlage", keyType: "kt-hi" }),
    mtl: Object.assign(S("mtl"), { name: "Mul-T-Lock Classic / Interactive", keyType: "kt-mtl", verified: false }),
    kwikset_titan: Object.assign(S("kwikset_titan"), { name: "Kwikset Titan" }),
    keymark: Object.assign(S("keymark"), { maxAdjacent: 5 }),
  };
  delete stored.mtl.interactive;
  delete stored.keymark.controlByCore;
  delete stored.keymark.chamberOneAtTip;
  const out = MK.upgradeSpecs(stored);
  assert.deepEqual(Object.keys(out).slice(0, 5), ["custom", "schlage", "mtl", "kwikset_titan", "keymark"]);
  assert.deepEqual(Object.keys(out).slice(5), Object.keys(specs).filter((id) => !(id in stored)));
  assert.deepEqual(out.custom, stored.custom);
  assert.equal(out.schlage.name, "Schlage Classic", "revision 1 replaced");
  assert.equal(out.schlage.keyType, "kt-hi", "a pricing choice survives the replacement");
  assert.deepEqual([out.mtl.name, out.mtl.interactive, out.mtl.zExternal, out.mtl.verified, out.mtl.keyType], ["Mul-T-Lock Classic", false, false, false, "kt-mtl"]);
  assert.equal(out.kwikset_titan.name, "Kwikset");
  assert.deepEqual([out.keymark.controlByCore, out.keymark.chamberOneAtTip, out.keymark.maxAdjacent], [specs.keymark.controlByCore, true, 5]);
  const noRule = { mtl: Object.assign(S("mtl"), { name: "mine" }) };
  delete noRule.mtl.pairRule;
  assert.equal(MK.upgradeSpecs(noRule).mtl.name, "Mul-T-Lock Classic");
  assert.equal(stored.schlage.name, "old Schlage", "the stored object is left alone");
  assert.deepEqual(MK.upgradeSpecs(null), specs);
  assert.deepEqual(MK.upgradeSpecs(specs), specs);
});

test("the platform of one system", () => {
  assert.equal(MK.sysSpec({ platform: "gone", cfg: {} }, specs).id, "biaxial");
  assert.equal(MK.sysSpec({ platform: "kwikset_titan", cfg: { pins: 6 } }, specs).name, "Kwikset \u00b7 6-pin");
  const conv = { platform: "keymark", cfg: { coreType: "Conventional" }, doors: [{ symbol: "A" }] };
  assert.equal(MK.sysSpec(conv, specs).control, undefined);
  conv.doors.push({ symbol: "AA", coreAlt: true });
  assert.deepEqual(MK.sysSpec(conv, specs).control, { sleeve: 10, minBuildUp: 2 }, "an SFIC door gives the system its control key");
  const waiting = { platform: "schlage", keySetup: "pending", fromZuriredu: { platformKnown: false }, cfg: {} };
  assert.deepEqual([MK.sysSpec(waiting, specs).name, MK.sysSpec(waiting, specs).chambers], [MK.UNSET_PLATFORM_NAME, 6]);
});

test("key system records", () => {
  assert.equal(MK.regNoKey("  ab 12\t3 "), MK.regNoKey("AB123"));
  assert.notEqual(MK.regNoKey("AB-123"), MK.regNoKey("AB123"));
  assert.equal(MK.regNoKey(undefined), "");
  const cases = [
    [{ cfg: { tmk: [] }, manualKeys: [], doors: [] }, true], [{}, true], [{ cfg: { tmk: [1] } }, false],
    [{ manualKeys: [{ symbol: "A" }] }, false], [{ doors: [{ id: "d" }] }, false],
  ];
  for (const [sys, want] of cases) assert.equal(MK.hasNoKeys(sys), want, JSON.stringify(sys));
  const id = MK.newSystemId(1766000000000, seeded(3));
  assert.match(id, /^[a-z0-9]{3,64}$/);
  assert.ok(id.startsWith((1766000000000).toString(36)));
  assert.equal(id.length, (1766000000000).toString(36).length + 5);
  assert.equal(MK.newSystemId(1766000000000, seeded(3)), id);
  assert.notEqual(MK.newSystemId(1766000000000), MK.newSystemId(1766000000000), "the default source is random");
});

test("unset platforms and keyways", () => {
  const cases = [
    [null, "no system"],
    [{ platform: "nope" }, "unknown id"],
    [{ platform: "schlage", keySetup: "pending", fromZuriredu: { platformKnown: false } }, "a guess while waiting"],
    [{ platform: "schlage", keySetup: "none", fromZuriredu: { platformKnown: false } }, "customer only"],
  ];
  for (const [sys, what] of cases) {
    assert.equal(MK.platformUnset(sys, specs), true, what);
    assert.equal(MK.platformLabel(sys || {}, specs), MK.UNSET_PLATFORM_NAME, what);
  }
  assert.equal(MK.platformUnset({ platform: "schlage" }, null), true);
  for (const sys of [{ platform: "schlage" }, { platform: "schlage", keySetup: "pending", fromZuriredu: { platformKnown: true } }, { platform: "schlage", keySetup: "pending" }]) {
    assert.equal(MK.platformUnset(sys, specs), false);
    assert.equal(MK.platformLabel(sys, specs), "Schlage Classic");
  }
  assert.equal(MK.UNSET_PLATFORM, "unset");
  assert.deepEqual(MK.keywayChoices(specs.primus, []).slice(12), ["K", "L", "C123", "C124", "C125", "C134", "C135", "C145", "C234", "C235", "C245", "C345"]);
  assert.deepEqual(MK.keywayChoices(specs.everest29, []).slice(8, 12), ["R245", "R345", "S123", "S124"]);
  const systems = [{ platform: "kwikset_titan", keyway: " KW11 " }, { platform: "kwikset_titan", keyway: "KW1" }, { platform: "schlage", keyway: "ZZ" }];
  assert.deepEqual(MK.keywayChoices(specs.kwikset_titan, systems), ["KW1", "KW10", "KW11"]);
  assert.deepEqual(MK.keywayChoices(Object.assign(S("kwikset_titan"), { keyways: ["X"] }), systems), ["X", "KW11", "KW1"]);
});

test("positions, depths and written bittings", () => {
  const labels = [["keymark", 0, "7"], ["keymark", 6, "1"], ["best_a2", 0, "1"], ["mtl", 3, "2I"]];
  for (const [id, i, want] of labels) assert.equal(MK.posLabel(specs[id], i), want, id + " " + i);
  assert.deepEqual(MK.chamberOrder(specs.keymark), [6, 5, 4, 3, 2, 1, 0]);
  assert.deepEqual(MK.chamberOrder(specs.schlage), [0, 1, 2, 3, 4, 5]);
  assert.deepEqual(MK.posDepths(specs.mtli, 2), [0, 1, 2, 3, 4]);
  assert.deepEqual(MK.posDepths(specs.mtli, 3), [1, 2, 3, 4, 5]);
  const depths = [
    // spec, position, depth, written
    ["mtli", 0, 0, "Z"], ["mtl", 2, 4, "D"], ["mtl", 1, 3, "3"], ["mtl", 0, 7, "7"], ["corbin_z", 0, 10, "0"], ["schlage", 0, 0, "0"], ["schlage", 0, 10, "10"],
  ];
  for (const [id, i, d, want] of depths) {
    assert.equal(MK.fmtDepth(specs[id], i, d), want, id + " " + d);
    assert.equal(MK.parseDepth(specs[id], i, " " + want.toLowerCase() + " "), d, id + " " + want);
  }
  assert.equal(MK.parseDepth(specs.schlage, 0, "0"), 0);
  assert.ok(Number.isNaN(MK.parseDepth(specs.schlage, 0, "x")));
  assert.ok(Number.isNaN(MK.parseDepth(specs.schlage, 0, "")));
  const shown = [
    ["best_a2", [1, 2, 3, 4, 5, 6, 7], "7654321"],
    ["corbin_z", [10, 1, 2, 3, 4, 10], "012340"],
    ["keymark", [0, 1, 2, 3, 4, 5, 6], "6543210"],
    ["schlage", [1, 2, 3, 4, 5, 6], "123456"],
    ["mtl", [1, 1, 2, 2, 3, 3, 4, 4, 1, 1], "A1 B2 C3 D4 A1"],
    ["mtli", [0, 1, 1, 0, 2, 2, 3, 3, 4, 5], "Z1 A0 B2 C3 D5"],
  ];
  for (const [id, b, want] of shown) assert.equal(MK.displayBitting(b, specs[id]), want, id);
  assert.equal(MK.bittingString([10, 1, 2]), "1012");
});

test("MACS", () => {
  const bi = specs.biaxial;
  const cases = [
    // spec, bitting, angles, violations
    ["biaxial", [1, 5, 1, 1, 1, 1], ["K", "M", "K", "K", "K", "K"], [{ pos: 2, diff: 4, max: 2 }]],
    ["biaxial", [5, 1, 1, 1, 1, 1], ["M", "K", "K", "K", "K", "K"], [{ pos: 1, diff: 4, max: 2 }]],
    ["biaxial", [1, 4, 1, 4, 1, 4], ["K", "B", "Q", "K", "B", "Q"], []],
    ["biaxial", [1, 5, 1, 5, 1, 5], ["K", "B", "Q", "K", "B", "Q"], [1, 2, 3, 4, 5].map((pos) => ({ pos, diff: 4, max: 3 }))],
    ["schlage", [0, 7, 0, 8, 0, 0], [], [{ pos: 3, diff: 8, max: 7 }, { pos: 4, diff: 8, max: 7 }]],
    ["mtl", [3, 1, 4, 3, 1, 2, 2, 3, 4, 5], [], [{ pos: 1, diff: 2, max: 1, rule: "within1", label: "chamber 1 (external C, internal 1)" }]],
  ];
  for (const [id, b, a, want] of cases) assert.deepEqual(MK.macsCheck(b, a, specs[id]), want, id + " " + b.join(""));
  assert.equal(MK.macsLimit(bi, "K", "M"), 4);
  assert.equal(MK.macsLimit(bi, "M", "K"), 2);
  assert.equal(MK.macsLimit(bi, "K", "X"), null, "a missing entry means no limit");
  assert.equal(MK.macsLimit(bi, "", "K"), null);
  for (const m of [0, undefined]) {
    const sp = Object.assign(S("schlage"), { maxAdjacent: m });
    assert.equal(MK.macsLimit(sp), null);
    assert.deepEqual(MK.macsCheck([0, 9, 0, 9, 0, 9], [], sp), []);
  }
  const inner = Object.assign(S("mtl"), { pairRule: "innerMin" });
  assert.deepEqual(MK.macsCheck([3, 1, 4, 3, 1, 5, 4, 2, 4, 5], [], inner).map((v) => v.pos), [1, 7], "C1 and D2 fail, D3 and A5 pass");
  assert.deepEqual(MK.macsCheck([4, 3, 1, 1, 1, 1, 1, 1, 1, 1], [], specs.mtl), [], "D3 passes within1");
  const pairs = (sp) => {
    let n = 0;
    for (const e of MK.posDepths(sp, 0)) for (const i of MK.posDepths(sp, 1)) if (!MK.macsCheck([e, i], [], sp).length) n++;
    return n;
  };
  assert.deepEqual([pairs(specs.mtl), pairs(inner)], [11, 17]);
});

test("weak bittings", () => {
  const strict1 = { weakRule: 2, step: 1 };
  const strict2 = { weakRule: 2, step: 2 };
  const cases = [
    // spec, bitting, configuration, weak
    ["schlage", [3, 3, 3, 3, 3, 3], null, true],
    ["schlage", [3, 3, 3, 3, 3, 7], null, true],
    ["schlage", [3, 3, 3, 3, 7, 7], null, false],
    ["schlage", [6, 6, 6, 4, 4, 4], {}, false],
    ["schlage", [6, 6, 6, 4, 4, 4], strict2, true],
    ["schlage", [1, 1, 1, 9, 9, 9], strict2, true],
    ["schlage", [2, 4, 6, 2, 4, 6], strict2, true],
    ["schlage", [2, 4, 6, 2, 4, 6], strict1, false],
    ["schlage", [3, 4, 3, 4, 3, 4], strict1, true],
    ["schlage", [2, 3, 3, 4, 4, 5], strict1, true],
    ["schlage", [1, 5, 9, 3, 7, 1], strict2, false],
    ["schlage", [1, 1, 1, 5, 9, 3], strict2, true],
    ["schlage", [1, 1, 1, 5, 9, 5], strict2, false],
    ["schlage", [1, 1, 1, 1, 5, 9], strict2, true],
    ["mtl", [1, 1, 1, 2, 1, 3, 1, 4, 1, 5], strict1, false],
    ["mtl", [1, 5, 1, 5, 1, 5, 1, 5, 2, 4], strict1, true],
    ["mtl", [1, 2, 1, 2, 2, 1, 2, 1, 3, 4], strict1, false],
  ];
  for (const [id, b, cfg, want] of cases) assert.equal(MK.isWeak(b, specs[id], cfg), want, id + " " + b.join("") + " " + JSON.stringify(cfg));
});

test("the quick weak test agrees with isWeak", () => {
  const src = seeded(77);
  const cfgs = [null, {}, { weakRule: 2, step: 1 }, { weakRule: 2, step: 2 }, { weakRule: 2, step: 3 }];
  for (const id of ["schlage", "corbin_z", "kwikset_titan", "keymark", "mtl"]) {
    const spec = specs[id];
    const list = MK.depthRange(spec).list;
    for (const cfg of cfgs) {
      const quick = MK.weakTester(spec, cfg);
      for (let k = 0; k < 3000; k++) {
        // Few distinct depths, so weak bittings come up often.
        const pool = [0, 1, 2].map(() => list[src() % list.length]);
        const b = [];
        for (let i = 0; i < spec.chambers; i++) b.push(src() % 4 ? pool[src() % 3] : list[src() % list.length]);
        assert.equal(quick(b), MK.isWeak(b, spec, cfg), id + " " + b.join("") + " " + JSON.stringify(cfg));
      }
    }
  }
});

// A Schlage 3-level configuration with a strong TMK.
function schlageCfg(extra) {
  const cfg = MK.newConfig(specs.schlage, seeded(1));
  cfg.tmk = [2, 5, 3, 6, 1, 4];
  cfg.step = 2;
  Object.assign(cfg, extra);
  const ok = Array.isArray(cfg.tmk) && cfg.tmk.length === 6;
  if (ok && !(extra && extra.progressions)) cfg.progressions = cfg.tmk.map((t, i) => MK.defaultProgression(t, specs.schlage, cfg.step, i));
  return cfg;
}

test("new configurations and progressions", () => {
  const s = MK.newConfig(specs.schlage);
  assert.deepEqual(s.tmk, [4, 4, 4, 4, 4, 4]);
  assert.deepEqual(s.progressions[0], [0, 2, 6, 8]);
  assert.deepEqual([s.levels, s.step, s.roles.join(""), s.caps, s.skipWeak, s.weakRule, s.side, s.coreType, s.control],
    [3, 2, "MMCCCC", { G: 0, M: 0, C: 0 }, true, 2, "", "", undefined]);
  const m = MK.newConfig(specs.biaxial);
  assert.deepEqual([m.tmk.join(""), m.angles.join(""), m.step], ["333333", "KKKKKK", 1]);
  assert.deepEqual(MK.newConfig(specs.system70).tmk, [3, 3, 3, 3, 3, 3]);
  assert.deepEqual(MK.newConfig(specs.mtli).tmk, [2, 3, 2, 3, 2, 3, 2, 3, 2, 3], "Z is never chosen");
  const km = MK.newConfig(specs.keymark, seeded(3));
  assert.equal(km.coreType, "SFIC");
  assert.equal(km.control.length, 7);
  assert.deepEqual(MK.controlChecks(km, specs.keymark).errors, []);
  assert.deepEqual(MK.newConfig(specs.keymark, seeded(3)), km, "seeded draws repeat");
  assert.equal(MK.newConfig(specs.best_a2, seeded(4)).control.length, 7);
  const noFit = Object.assign(S("best_a2"), { control: { sleeve: -20, minBuildUp: 2 } });
  assert.deepEqual(MK.newConfig(noFit, seeded(4)).control, [9, 9, 9, 9, 9, 9, 9], "no fitting control key: every chamber deepest");

  const it = MK.newConfig(Object.assign(S("mtli"), { itDefault: { pos: 1, type: "X" } }));
  assert.deepEqual(it.interactive, { pos: 1, type: "S" });
  assert.deepEqual([it.tmk.slice(0, 2), it.roles.slice(0, 4)], [[0, 0], ["F", "F", "M", "M"]]);
  const black2 = MK.newConfig(Object.assign(S("mtli"), { itDefault: { pos: 2, type: "B" } }));
  assert.deepEqual([black2.tmk.slice(2, 4), black2.roles.slice(0, 4)], [[0, 1], ["M", "M", "F", "F"]]);

  assert.deepEqual(MK.defaultProgression(4, specs.schlage, 2, 0), [0, 2, 6, 8]);
  assert.deepEqual(MK.defaultProgression(2, specs.mtli, 1, 0), [1, 3, 4], "external Z left out");
  const ic = MK.effSpec(specs.biaxial, { icMed: true });
  assert.deepEqual(MK.defaultProgression(5, ic, 1, 2), [4], "interchangeable cores: 4 to the TMK's cut in space 3");
  assert.deepEqual(MK.defaultProgression(5, ic, 1, 0), [1, 2, 3, 4, 6]);
  assert.deepEqual(MK.usedDepths({ tmk: [4, 4], roles: ["M", "G"], progressions: [[2, 6], [8]] }, 0, ["M", "C"]), [4, 2, 6]);
  assert.deepEqual(MK.usedDepths({ tmk: [4, 4], roles: ["M", "G"], progressions: [[2, 6], [8]] }, 1, ["M", "C"]), [4]);
  const roles = [[1, "FFFFFF", "FFFFFFFFFF"], [2, "CCCCCC", "FFCCCCCCCC"], [3, "MMCCCC", "FFCCMMCCCC"], [4, "GMMCCC", "FFCCGGMMCC"]];
  for (const [lv, other, mtl] of roles) {
    assert.equal(MK.defaultRoles(lv, specs.schlage).join(""), other);
    assert.equal(MK.defaultRoles(lv, specs.mtl).join(""), mtl);
  }
});

test("validation messages", () => {
  const cases = [
    ["a good configuration", "schlage", {}, [], []],
    ["unverified", "schlage", {}, ['Schlage Classic specs are not marked verified. Check them in Settings > Specs and tick "Verified" first.'], [], { verified: false }],
    ["short TMK", "schlage", { tmk: [2, 5, 3, 6, 1] }, ["Top master key needs 6 cuts."], []],
    ["TMK depth", "schlage", { tmk: [2, 5, 12, 6, 1, 4] }, ["TMK position 3: depth 12 is not allowed (0, 1, 2, 3, 4, 5, 6, 7, 8, 9)."], []],
    ["no chambers at a level", "schlage", { levels: 4 }, ["No chambers are assigned to the Grand Master level."], []],
    ["role above the level count", "schlage", { levels: 2 }, [], [
      "Chamber 1 is set to Master but this is a 2-level system; it will be treated as fixed.",
      "Chamber 2 is set to Master but this is a 2-level system; it will be treated as fixed."]],
    ["empty progression", "schlage", { progressions: [[0], [1], [1], [], [3], [0]] }, ["Chamber 4 has no progression depths."], []],
    ["progression faults", "schlage", { progressions: [[0, 11, 2, 5], [1], [1], [0], [3], [0]] }, [
      "Position 1: progression depth 11 is out of range.", "Chamber 1: progression repeats the TMK depth 2."],
    ["Chamber 1: depth 5 breaks the 2-step rule."]],
    ["a depth listed twice", "schlage", { progressions: [[0], [3, 3], [1], [0], [3], [0]] }, ["Chamber 2: progression lists depth 3 twice."], []],
    ["weak TMK", "schlage", { tmk: [4, 4, 4, 4, 4, 3] }, [], [
      "The top master key is a weak bitting under the stricter rules, so most keys made from it are left out. Press \ud83c\udfb2 Random TMK for a stronger one."]],
    ["weak keyed-alike key", "schlage", { tmk: [4, 4, 4, 4, 4, 3], levels: 1, roles: ["F", "F", "F", "F", "F", "F"] }, [], [
      "The key is a weak bitting under the stricter rules, so most keys made from it are left out. Press \ud83c\udfb2 Random key for a stronger one."]],
    ["weak under rule 1 only", "schlage", { tmk: [4, 4, 4, 4, 3, 3], weakRule: undefined }, [], []],
    ["TMK MACS", "schlage", { tmk: [0, 8, 3, 6, 1, 4] }, ["TMK fails MACS between chambers 1 and 2 (difference 8, max 7)."], []],
    ["TMK MACS after another error", "schlage", { tmk: [0, 8, 3, 6, 1, 4], levels: 4 }, ["No chambers are assigned to the Grand Master level."], []],
    ["side bitting missing", "primus", {}, [], ["Side bitting (finger pins) is not set yet (5 finger pins, each 1-7 (7 = XP only))."]],
    ["side bitting wrong", "primus", { side: "1238" }, ['Side bitting (finger pins) "1238" is not valid (5 finger pins, each 1-7 (7 = XP only)).'], []],
    ["side bitting optional", "everest29", { side: "" }, [], []],
  ];
  for (const [what, id, change, errors, warnings, specChange] of cases) {
    const sp = Object.assign(S(id), specChange || {});
    const cfg = id === "schlage" ? schlageCfg(change) : Object.assign(id === "primus" ? schlageCfg() : everestCfg(), change);
    assert.deepEqual(MK.validateConfig(cfg, sp), { errors, warnings }, what);
  }
  const med = Object.assign(MK.newConfig(specs.biaxial), { tmk: [2, 4, 6, 5, 6, 4], angles: ["K", "M", "X", "D", "Q", "S"] });
  med.progressions = med.tmk.map((t, i) => MK.defaultProgression(t, specs.biaxial, 1, i));
  assert.deepEqual(MK.validateConfig(med, specs.biaxial).errors, ["Chamber 3: choose an angle."]);
  const mtl = Object.assign(MK.newConfig(specs.mtl), { tmk: [1, 2, 3, 1, 2, 2, 3, 3, 4, 4], roles: MK.defaultRoles(3, specs.mtl) });
  mtl.progressions = mtl.tmk.map((t, i) => MK.defaultProgression(t, specs.mtl, 1, i));
  assert.deepEqual(MK.validateConfig(mtl, specs.mtl).errors, ["TMK breaks the internal/external rule in chamber 2 (external C, internal 1) - they can differ by at most 1."]);
  assert.deepEqual(MK.validateConfig(mtl, Object.assign(S("mtl"), { pairRule: "innerMin" })).errors, [
    "TMK breaks the internal/external rule in chamber 2 (external C, internal 1) - with a C external the internal must be 2+, with a D it must be 3+."]);
  const it = Object.assign(mtl, { tmk: [0, 1, 1, 2, 2, 2, 3, 3, 4, 4], interactive: { pos: 1, type: "B" }, roles: ["F", "M"].concat(mtl.roles.slice(2)) });
  it.progressions = it.tmk.map((t, i) => MK.defaultProgression(t, specs.mtli, 1, i));
  assert.deepEqual(MK.validateConfig(it, specs.mtli).errors, ["The Interactive chamber cannot progress - set position 1I to Fixed."]);
});

function everestCfg() {
  const cfg = MK.newConfig(specs.everest29);
  cfg.tmk = [2, 5, 3, 6, 1, 4, 7];
  cfg.progressions = cfg.tmk.map((t, i) => MK.defaultProgression(t, specs.everest29, 2, i));
  return cfg;
}

test("generation: symbols, order, caps and statistics", () => {
  const ka = MK.generate(schlageCfg({ levels: 1, roles: ["F", "F", "F", "F", "F", "F"] }), specs.schlage);
  assert.deepEqual([ka.keys, ka.stats], [[{ symbol: "KA", role: "T", levelName: "Keyed Alike Key", parent: null, bitting: [2, 5, 3, 6, 1, 4] }], []]);

  // 2 levels: one change chamber whose first two depths break MACS next to a 0.
  const two = schlageCfg({ levels: 2, step: 1, tmk: [1, 0, 2, 6, 3, 7], roles: ["C", "F", "F", "F", "F", "F"], progressions: [[9, 8, 3, 5, 7], [], [], [], [], []], caps: { G: 0, M: 0, C: 3 } });
  const g2 = MK.generate(two, specs.schlage);
  assert.deepEqual(g2.keys.map((k) => [k.symbol, k.parent, k.bitting[0], k.levelName]), [
    ["AA", null, 1, "Master Key"], ["1AA", "AA", 3, "Change Key"], ["2AA", "AA", 5, "Change Key"], ["3AA", "AA", 7, "Change Key"]]);
  assert.deepEqual([g2.rejected, g2.weak], [2, 0]);
  assert.deepEqual(g2.stats, [{ name: "Change", chambers: [1], theoretical: 5, total: 3, minPerParent: 3, maxPerParent: 3 }]);

  // A weak candidate is dropped without using up a symbol; keeping weak keys renames the rest.
  const weakFirst = schlageCfg({ levels: 2, step: 1, tmk: [1, 1, 1, 1, 5, 6], roles: ["F", "F", "F", "F", "C", "F"], progressions: [[], [], [], [], [1, 3, 7], []] });
  assert.deepEqual(MK.generate(Object.assign(weakFirst, { skipWeak: false }), specs.schlage).keys.map((k) => k.symbol + ":" + k.bitting[4]),
    ["AA:5", "1AA:1", "2AA:3", "3AA:7"]);
  const skipped = MK.generate(Object.assign(weakFirst, { skipWeak: true, weakRule: undefined }), specs.schlage);
  assert.deepEqual(skipped.keys.map((k) => k.symbol + ":" + k.bitting[4]), ["AA:5", "1AA:3", "2AA:7"]);
  assert.equal(skipped.weak, 1);

  // 3 levels: masters AA, AB, ... A2A after AZ, each followed by its change keys.
  const three = schlageCfg({ step: 1, roles: ["M", "M", "C", "F", "F", "F"], tmk: [4, 4, 4, 1, 7, 2], caps: { G: 0, M: 30, C: 2 } });
  three.progressions = three.tmk.map((t, i) => MK.defaultProgression(t, specs.schlage, 1, i));
  const g3 = MK.generate(three, specs.schlage);
  const masters = g3.keys.filter((k) => k.role === "M");
  assert.equal(masters.length, 30);
  assert.deepEqual(masters.slice(0, 3).map((k) => k.symbol).concat(masters.slice(21, 25).map((k) => k.symbol)), ["AA", "AB", "AC", "AY", "AZ", "A2A", "A2B"]);
  assert.deepEqual(g3.keys.slice(0, 5).map((k) => k.symbol), ["A", "AA", "AA1", "AA2", "AB"]);
  assert.deepEqual(g3.keys[2].bitting.filter((_, i) => i !== 2), g3.keys[1].bitting.filter((_, i) => i !== 2));
  assert.equal(g3.weak > 0, true);
  assert.deepEqual(g3.stats.map((s) => [s.name, s.chambers, s.theoretical, s.total, s.minPerParent, s.maxPerParent]), [
    ["Master", [1, 2], 81, 30, 30, 30], ["Change", [3], 9, 60, 2, 2]]);

  // 4 levels: more than 23 grand master combinations stop at Z, the rest is still built.
  const four = schlageCfg({ levels: 4, step: 1, roles: ["G", "G", "M", "C", "F", "F"], tmk: [4, 4, 4, 1, 7, 2], caps: { G: 0, M: 1, C: 1 } });
  four.progressions = four.tmk.map((t, i) => MK.defaultProgression(t, specs.schlage, 1, i));
  const g4 = MK.generate(four, specs.schlage);
  const grands = g4.keys.filter((k) => k.role === "G");
  assert.deepEqual(grands.map((k) => k.symbol).join(""), MK.LETTERS.join(""));
  assert.deepEqual(g4.warnings, ["More than 23 grand masters - extra grands not assigned."]);
  assert.deepEqual(g4.keys.slice(0, 4).map((k) => k.symbol), ["GGM", "A", "AA", "AA1"]);
  assert.equal(g4.keys.find((k) => k.symbol === "ZA").parent, "Z");
  assert.equal(g4.keys.filter((k) => k.role === "C").length, 23);

  const bad = MK.generate(schlageCfg({ tmk: [1] }), specs.schlage);
  assert.deepEqual([bad.keys, bad.errors.length > 0], [[], true], "no keys at all, not even the top key");

  assert.deepEqual(["AA", "AZ", "A2A", "A3A"], [0, 22, 23, 46].map((i) => MK.masterSymbol("A", i)));
  assert.deepEqual([1, 2, 3, 4].map(MK.levelOrder), [[], ["C"], ["M", "C"], ["G", "M", "C"]]);
});

// Every key of a generated system keeps to the rules it was made by.
function assertSound(cfg, spec, g, what) {
  const n = spec.chambers;
  const order = MK.levelOrder(cfg.levels);
  const itPos = MK.interactivePositions(cfg);
  const map = MK.keyMap(g.keys);
  const seen = new Set();
  for (const k of g.keys) {
    assert.equal(k.bitting.length, n, what);
    assert.ok(!seen.has(k.bitting.join(",")), what + ": bitting repeated " + k.symbol);
    seen.add(k.bitting.join(","));
    k.bitting.forEach((d, i) => {
      if (!itPos.includes(i)) assert.ok(MK.posDepths(spec, i).includes(d), what + ": depth " + d + " at " + i);
      if (spec.zExternal && i % 2 === 0 && !itPos.includes(i)) assert.notEqual(d, 0, what + ": Z generated");
    });
    assert.deepEqual(MK.macsCheck(k.bitting, cfg.angles, spec), [], what + ": MACS " + k.symbol);
    if (cfg.skipWeak && k.role !== "T") assert.equal(MK.isWeak(k.bitting, spec, cfg), false, what + ": weak " + k.symbol);
    for (const p of itPos) assert.equal(k.bitting[p], cfg.tmk[p], what + ": element");
    if (k.role === "T") continue;
    // Total position progression: a key differs from the TMK only in chambers of its level and the
    // levels above, and in every chamber of its own level.
    const upTo = order.slice(0, order.indexOf(k.role) + 1);
    k.bitting.forEach((d, i) => {
      if (cfg.roles[i] === k.role) assert.notEqual(d, cfg.tmk[i], what + ": own chamber at TMK " + k.symbol);
      if (!upTo.includes(cfg.roles[i])) assert.equal(d, cfg.tmk[i], what + ": chamber " + i + " of " + k.symbol);
      else if (cfg.roles[i] !== k.role) assert.equal(d, map.get(k.parent).bitting[i], what + ": parent's chamber");
    });
  }
  // No key opens the cylinder of a key outside its own chain.
  for (const t of g.keys) {
    const chain = [t.symbol].concat(MK.ancestors(t.symbol, map));
    const cyl = [];
    for (let i = 0; i < n; i++) cyl.push(new Set(chain.map((s) => map.get(s).bitting[i])));
    for (const k of g.keys) {
      if (chain.includes(k.symbol)) continue;
      assert.ok(!k.bitting.every((d, i) => cyl[i].has(d)), what + ": " + k.symbol + " opens " + t.symbol);
    }
  }
  if (spec.control || MK.effSpec(spec, cfg).control) assert.deepEqual(MK.controlChecks(cfg, spec).errors, [], what + ": control");
}

test("random TMKs: every generated system obeys its rules (many seeds)", () => {
  const setups = [
    ["biaxial", 3, {}], ["biaxial", 3, { icMed: true }], ["m3", 2, { side: "3" }], ["keymark", 4, {}], ["best_a2", 3, {}],
    ["schlage", 4, {}], ["everest29", 3, {}], ["mtl", 3, {}], ["mtli", 4, {}], ["kwikset_titan", 3, { pins: 6 }],
    ["corbin_z", 2, {}], ["system70", 3, { weakRule: undefined }],
  ];
  const taken = new Set();
  for (const [id, levels, extra] of setups) {
    for (let seed = 1; seed <= 12; seed++) {
      let spec = S(id);
      if (id === "mtli") spec.itDefault = { pos: 1 + (seed % 2), type: ["G", "S", "B"][seed % 3] };
      const src = seeded(seed * 7919 + levels);
      const cfg = Object.assign(MK.newConfig(spec, src), extra, { levels, caps: { G: 3, M: 4, C: 5 } });
      const eff = MK.effSpec(spec, cfg);
      cfg.roles = MK.defaultRoles(levels, eff);
      for (const p of MK.interactivePositions(cfg)) cfg.roles[p] = "F";
      if (id === "mtli" && cfg.interactive.pos === 1) [cfg.roles[2], cfg.roles[3]] = ["C", "C"];
      cfg.tmk = cfg.tmk.slice(0, eff.chambers).concat(Array(Math.max(0, eff.chambers - cfg.tmk.length)).fill(cfg.tmk[0]));
      cfg.angles = cfg.tmk.map((_, i) => cfg.angles[i] || cfg.angles[0]);
      const what = id + " seed " + seed;
      const r = MK.randomTMK(cfg, spec, Array.from(taken), src);
      assert.ok(r, what + ": no draw");
      Object.assign(cfg, { tmk: r.tmk, angles: r.angles, progressions: r.progressions });
      if (r.control) cfg.control = r.control;
      const sig = MK.tmkSignature(cfg, eff);
      assert.ok(!taken.has(sig), what + ": signature taken");
      taken.add(sig);
      const g = MK.generate(cfg, spec);
      assert.deepEqual(g.errors, [], what);
      assert.ok(g.stats.every((s) => s.total > 0), what + ": a level without keys");
      assertSound(cfg, eff, g, what);
    }
  }
});

test("random TMKs: draws, signatures and the rules of a draw", () => {
  const cfg = schlageCfg();
  const a = MK.randomTMK(cfg, specs.schlage, [], seeded(42));
  assert.deepEqual(MK.randomTMK(cfg, specs.schlage, [], seeded(42)), a, "a seeded source gives the same draw");
  assert.equal(a.total, MK.generate(Object.assign({}, cfg, a), specs.schlage).keys.length);
  assert.equal(MK.randomTMK(schlageCfg({ levels: 4 }), specs.schlage, [], seeded(1)), null, "no draw survives a setup with errors");

  const two = Object.assign(S("kwikset_titan"), { depths: MK.defaultSpecs().kwikset_titan.depths.slice(0, 2), maxAdjacent: 0 });
  const twoCfg = { levels: 2, step: 1, roles: ["F", "C", "F", "F", "F"], progressions: [], tmk: [1, 1, 1, 1, 1], angles: [], caps: {}, skipWeak: false };
  for (let seed = 1; seed <= 20; seed++) {
    const r = MK.randomTMK(twoCfg, two, [], seeded(seed));
    assert.ok(r, "two depths: seed " + seed);
    assert.deepEqual(new Set(r.tmk), new Set([1, 2]), "a TMK needs both depths");
  }
  const three = Object.assign(S("kwikset_titan"), { depths: MK.defaultSpecs().kwikset_titan.depths.slice(0, 3), maxAdjacent: 0 });
  for (let seed = 1; seed <= 20; seed++) {
    const r = MK.randomTMK(twoCfg, three, [], seeded(seed));
    assert.equal(new Set(r.tmk).size, 3, "at least 3 different depths: seed " + seed);
    for (let i = 2; i < 5; i++) assert.ok(!(r.tmk[i] === r.tmk[i - 1] && r.tmk[i] === r.tmk[i - 2]), "three in a row: seed " + seed);
  }
  const sigs = [];
  for (let seed = 1; seed <= 30; seed++) {
    const r = MK.randomTMK(schlageCfg({ levels: 2, roles: ["F", "C", "C", "F", "F", "F"] }), specs.schlage, sigs, seeded(seed));
    for (let i = 2; i < 6; i++) assert.ok(!(r.tmk[i] === r.tmk[i - 1] && r.tmk[i] === r.tmk[i - 2]), "three in a row");
    assert.ok(!sigs.includes(r.tmk.join("")));
    sigs.push(r.tmk.join(""));
  }

  // Hand-edited progressions stay; draws whose TMK then repeats a progression depth fail.
  const custom = schlageCfg({ customProg: true, levels: 2, roles: ["C", "F", "F", "F", "F", "F"], progressions: [[0, 2], [], [], [], [], []] });
  for (let seed = 1; seed <= 15; seed++) {
    const r = MK.randomTMK(custom, specs.schlage, [], seeded(seed));
    assert.deepEqual(r.progressions, custom.progressions);
    assert.ok(![0, 2].includes(r.tmk[0]));
  }

  const medIc = Object.assign(MK.newConfig(specs.biaxial), { icMed: true });
  for (let seed = 1; seed <= 10; seed++) {
    const r = MK.randomTMK(medIc, specs.biaxial, [], seeded(seed));
    assert.ok(r.tmk[2] >= 5 && r.tmk[3] >= 5, "interchangeable cores: deep TMK in spaces 3 and 4");
    assert.deepEqual(r.control, MK.medIcControl(r.tmk, specs.biaxial));
  }
});

test("signatures and the systems compared", () => {
  const med = (angles) => ({ tmk: [2, 4, 6, 5, 6, 4], angles });
  assert.equal(MK.tmkSignature(med(["K", "M", "B", "D", "Q", "S"]), specs.biaxial), "246564/KMBDQS");
  assert.notEqual(MK.tmkSignature(med(["K", "M", "B", "D", "Q", "S"]), specs.biaxial), MK.tmkSignature(med(["K", "K", "B", "D", "Q", "S"]), specs.m3));
  assert.equal(MK.tmkSignature({ tmk: [10, 1] }, specs.corbin_z), "101");
  const systems = [
    { id: "me", platform: "keymark", cfg: { pins: 6, tmk: [1, 2, 3, 4, 5, 6] } },
    { id: "k6", platform: "keymark", cfg: { pins: 6, tmk: [2, 2, 3, 4, 5, 6] } },
    { id: "k7", platform: "keymark", cfg: { tmk: [3, 2, 3, 4, 5, 6, 7] } },
    { id: "gone", platform: "keymark", deleted: true, cfg: { pins: 6, tmk: [4, 2, 3, 4, 5, 6] } },
    { id: "empty", platform: "keymark", cfg: { pins: 6, tmk: [] } },
    { id: "m3", platform: "m3", cfg: { tmk: [1, 2, 3, 4, 5, 6], angles: ["K", "K", "K", "K", "K", "K"] } },
    { id: "bx", platform: "biaxial", cfg: { tmk: [1, 2, 3, 4, 5, 6], angles: ["M", "K", "K", "K", "K", "K"] } },
    { id: "mtl", platform: "mtl", cfg: { tmk: [1, 1, 2, 2, 3, 3, 4, 4, 1, 2] } },
    { id: "mtli", platform: "mtli", cfg: { tmk: [1, 1, 2, 2, 3, 3, 4, 4, 1, 1] } },
  ];
  assert.deepEqual(MK.takenSigs(systems[0], systems, specs), ["223456"], "6-pin KeyMark is never compared with 7-pin");
  assert.deepEqual(MK.takenSigs(systems[5], systems, specs), ["123456/MKKKKK"]);
  assert.deepEqual(MK.takenSigs(systems[7], systems, specs), ["1122334411"], "Classic and Interactive share a family");
  assert.equal(MK.familyLabel(specs.m4), "Medeco Biaxial/M3/M4");
  assert.equal(MK.randomTmkNote({ tmk: [1, 2, 3, 4, 5, 6], angles: ["K", "M", "B", "D", "Q", "S"] }, specs.m3, 4),
    "New TMK 123456 / KMBDQS \u2014 passes MACS and is not used by any of your other 4 Medeco Biaxial/M3/M4 system(s).");
  assert.equal(MK.randomTmkNote({ tmk: [1, 2, 3, 4, 5, 6, 7] }, specs.best_a2, 0),
    "New TMK 7654321 \u2014 passes MACS and is not used by any of your other 0 BEST SFIC (A2) system(s).");
  const dup = [
    { id: "me", platform: "biaxial", customer: "Me", cfg: { tmk: [1, 2, 3, 4, 5, 6], angles: ["K", "K", "K", "K", "K", "K"] } },
    { id: "o1", platform: "m3", customer: "Oak School", jobRef: "J-7", cfg: { tmk: [1, 2, 3, 4, 5, 6], angles: ["K", "K", "K", "K", "K", "K"] } },
    { id: "o2", platform: "m4", cfg: { tmk: [1, 2, 3, 4, 5, 6], angles: ["K", "K", "K", "K", "K", "K"] } },
    { id: "o3", platform: "biaxial", customer: "Other angles", cfg: { tmk: [1, 2, 3, 4, 5, 6], angles: ["M", "K", "K", "K", "K", "K"] } },
    { id: "o4", platform: "biaxial", customer: "Gone", deleted: true, cfg: { tmk: [1, 2, 3, 4, 5, 6], angles: ["K", "K", "K", "K", "K", "K"] } },
  ];
  assert.deepEqual(MK.duplicateNote(dup[0], dup, specs), {
    lead: "Duplicate master key:", text: " this TMK and angle code is already used by Oak School (J-7), Untitled. Change it or click Random TMK." });
  assert.equal(MK.duplicateNote(dup[3], dup, specs), null);
  assert.equal(MK.duplicateNote({ id: "x", platform: "biaxial", cfg: { tmk: [] } }, [{ id: "y", platform: "biaxial", cfg: { tmk: [] } }], specs), null, "no TMK is never a duplicate");
});

test("interactive element and side pins", () => {
  assert.deepEqual(MK.interactivePositions({ interactive: { pos: 2, type: "B" } }), [2, 3]);
  for (const it of [undefined, { pos: 0, type: "B" }, { pos: 2, type: "X" }, { pos: 3, type: "G" }]) {
    assert.deepEqual(MK.interactivePositions({ interactive: it }), [], JSON.stringify(it));
  }
  assert.deepEqual(MK.applyInteractive([1, 1, 2, 2, 3, 3], { interactive: { pos: 1, type: "G" } }), [1, 0, 2, 2, 3, 3]);
  assert.deepEqual(Object.values(MK.INTERACTIVE_NAME), ["Gold (A0)", "Silver (Z0)", "Black (Z1)"]);
  assert.deepEqual([MK.interactiveLabel({ pos: 2, type: "B" }), MK.interactiveLabel({ pos: 0 })], ["Chamber 2 \u00b7 Black (Z1)", "None"]);

  // Black in chamber 2: positions 3 and 4 of every key are Z and 1, both fixed.
  const spec = Object.assign(S("mtli"), { itDefault: { pos: 2, type: "B" } });
  const cfg = Object.assign(MK.newConfig(spec), { caps: { G: 0, M: 3, C: 3 } });
  Object.assign(cfg, MK.randomTMK(cfg, spec, [], seeded(5)));
  const g = MK.generate(cfg, spec);
  assert.deepEqual(g.errors, []);
  assert.ok(g.keys.length > 4);
  for (const k of g.keys) assert.equal(MK.displayBitting(k.bitting, spec).split(" ")[1], "Z1");
  assert.deepEqual(cfg.roles.slice(2, 4), ["F", "F"]);

  // Moving the element out of chamber 2 on a system whose position 1 progresses.
  const silver = Object.assign({}, cfg, { interactive: { pos: 2, type: "S" }, roles: ["M", "M", "F", "F", "C", "C", "C", "C", "F", "F"] });
  silver.tmk = silver.tmk.slice(0, 2).concat([0, 0], silver.tmk.slice(4));
  const off = MK.putInteractive({ cfg: silver }, { pos: 0 }, spec).cfg;
  assert.deepEqual([off.roles.slice(0, 4), off.interactive], [["F", "F", "M", "M"], undefined]);
  assert.deepEqual(off.tmk.slice(2, 4), [0, 1], "an internal 0 is not allowed without the element: first allowed depth");
  assert.deepEqual(off.progressions[2], [1, 2, 3, 4]);
  const back = MK.putInteractive({ cfg: off }, { pos: 2, type: "G" }, spec).cfg;
  assert.deepEqual([back.roles.slice(0, 4), back.tmk.slice(2, 4), back.interactive], [["M", "M", "F", "F"], [1, 0], { pos: 2, type: "G" }]);
  const hand = { mode: "manual", cfg: {}, manualKeys: [{ symbol: "A", bitting: [1, 1, 2, 2, 3, 3, 4, 4, 1, 1] }, { symbol: "AA", parent: "A", bitting: [2, 2, 2, 2, 3, 3, 4, 4, 1, 1] }] };
  const put = MK.putInteractive(hand, { pos: 1, type: "S" }, spec);
  assert.deepEqual(put.manualKeys.map((k) => k.bitting.slice(0, 2)), [[0, 0], [0, 0]]);
  assert.deepEqual(put.cfg.tmk, [0, 0, 2, 2, 3, 3, 4, 4, 1, 1]);
  assert.deepEqual(hand.manualKeys[0].bitting[0], 1, "the system passed in is left alone");

  // Keeping systems on the shop's element: only those without keys cut, not on another system's keys.
  const shopSpec = Object.assign(S("mtli"), { itDefault: { pos: 1, type: "G" } });
  const gen = { cfg: Object.assign({}, cfg) };
  const follow = [
    ["a free system", gen, true], ["locked", Object.assign({ locked: true }, gen), false], ["key records", Object.assign({ issues: [{}] }, gen), false],
    ["job site", Object.assign({ keySys: "x" }, gen), false], ["expansion", Object.assign({ expands: { id: "x" } }, gen), false],
    ["already on it", { cfg: Object.assign({}, cfg, { interactive: { pos: 1, type: "G" } }) }, false],
    ["hand-entered key without the element's depths", { mode: "manual", cfg: { interactive: { pos: 1, type: "G" } }, manualKeys: [{ symbol: "A", bitting: [2, 2, 1, 1, 1, 1, 1, 1, 1, 1] }] }, true],
  ];
  for (const [what, s, want] of follow) assert.equal(MK.followShopElement(s, shopSpec) !== null, want, what);
  assert.deepEqual(MK.followShopElement(gen, shopSpec).cfg.interactive, { pos: 1, type: "G" });
  const its = (pos, type, extra) => Object.assign({ platform: "mtli", cfg: { interactive: { pos, type } } }, extra);
  assert.deepEqual(MK.commonElement([its(2, "B"), its(1, "G"), its(1, "G"), its(2, "B"), its(0, "S"), its(1, "S", { platform: "mtl" }), its(1, "S", { deleted: true })]), { pos: 2, type: "B" });
  assert.deepEqual(MK.commonElement([its(0, "S")]), { pos: 0 });
  const older = [
    [{ platform: "mtl", cfg: { interactive: { pos: 2, type: "S" } } }, true], [{ platform: "mtl", cfg: {} }, false],
    [{ platform: "mtl", manualKeys: [{ bitting: [1, 0, 0, 1] }] }, true], [{ platform: "mtl", manualKeys: [{ bitting: [1, 0, 1, 1] }] }, false],
    [{ platform: "mtli", cfg: { interactive: { pos: 2, type: "S" } } }, false],
  ];
  for (const [s, want] of older) assert.equal(MK.belongsOnInteractive(s), want, JSON.stringify(s));

  const side = { sidePins: { on: true, pins: [true, false, true, false, false] } };
  assert.deepEqual(MK.sidePinFlags({}, side), [true, false, true, false, false]);
  assert.deepEqual(MK.sidePinFlags({ sp: "- x - X -" }, side), [false, true, false, true, false]);
  assert.equal(MK.sidePinText(MK.sidePinFlags({}, side)), "X \u2013 X \u2013 \u2013");
});
