// Control keys, hand-entered systems, expansions and pinning charts.
const test = require("node:test");
const assert = require("node:assert/strict");
const { MK, seeded } = require("./testload.js");

const specs = MK.defaultSpecs();
const S = (id) => JSON.parse(JSON.stringify(specs[id]));
const best = specs.best_a2;
const usedIn = (table) => (i) => table[i] || [];

test("control cuts that fit a chamber", () => {
  // Operating depths 2 and 6 in chamber 1 of a BEST core.
  const cfg = { tmk: [2, 5, 5, 5, 5, 5, 5], step: 1 };
  assert.deepEqual(MK.controlCands(cfg, best, 0, usedIn({ 0: [2, 6] })), [0, 1, 3, 4, 5, 7, 8, 9]);
  // 2-step system, TMK 4: only the odd cuts when any fit.
  const two = { tmk: [4, 4, 4, 4, 4, 4, 4], step: 2 };
  assert.deepEqual(MK.controlCands(two, best, 0, usedIn({ 0: [4, 2, 6, 8] })), [1, 3, 5, 7, 9]);
  assert.deepEqual(MK.controlCands(two, best, 0, usedIn({ 0: [4, 1, 3, 5, 7, 9] })), [2, 6, 8], "none odd: the even ones");
  const tight = Object.assign(S("best_a2"), { control: { sleeve: 2, minBuildUp: 2 } });
  assert.deepEqual(MK.controlCands(cfg, tight, 0, usedIn({ 0: [2, 6] })), [7, 8, 9], "build-up at least the platform's minimum");

  const c = MK.pickControl(two, best, usedIn({ 0: [4, 2, 6, 8] }), seeded(9));
  assert.equal(c.length, 7);
  assert.ok([1, 3, 5, 7, 9].includes(c[0]));
  assert.deepEqual(MK.pickControl(two, best, usedIn({ 0: [4, 2, 6, 8] }), seeded(9)), c);
  assert.equal(MK.pickControl(two, specs.schlage), null, "no control key on this platform");
  assert.equal(MK.pickControl(two, tight, usedIn({ 0: [9] })), null, "a chamber without a candidate");
});

test("control key checks", () => {
  const ops = usedIn({ 0: [2, 6], 1: [9], 2: [4] });
  const tmk = [2, 9, 4, 4, 4, 4, 4];
  const check = (cfg, sp) => MK.controlChecks(Object.assign({ tmk, step: 1 }, cfg), sp || best, ops);
  const cases = [
    ["fits", { control: [1, 3, 5, 0, 0, 0, 0] }, [], []],
    ["matches an operating cut", { control: [6, 3, 5, 0, 0, 0, 0] }, ["Control key chamber 1: cut 6 matches an operating cut - change keys could reach the control shear line."], []],
    ["out of range", { control: [1, 12, 5, 0, 0, 0, 0] }, ["Control key chamber 2: depth 12 is out of range."], []],
    ["thin build-up", { control: [1, 0, 5, 0, 0, 0, 0] }, [], ["Control key chamber 2: needs a 1 build-up pin."]],
    ["no control key", {}, ["Control key needs 7 cuts."], []],
    ["short", { control: [1, 3] }, ["Control key needs 7 cuts."], []],
    ["further keys", {
      control: [1, 3, 5, 0, 0, 0, 0],
      ctlKeys: [{ sym: "", bitting: [3, 3, 5, 0, 0, 0, 0] }, { sym: "ck1", bitting: [1, 3, 5, 0, 0, 0, 0] }, { sym: "CK1", bitting: [0, 1, 4] }],
    }, ["A control key has no symbol.", "Control key symbol CK1 is used twice.", "Control key CK1 needs 7 cuts.", "Control keys CTRL and CK1 have the same bitting."],
    ["Control keys CTRL and  differ in only one chamber.", "Control keys  and CK1 differ in only one chamber."]],
  ];
  for (const [what, cfg, errors, warnings] of cases) assert.deepEqual(check(cfg), { errors, warnings }, what);
  const shallow = Object.assign(S("best_a2"), { control: { sleeve: 5, minBuildUp: 2 } });
  assert.deepEqual(check({ control: [5, 3, 5, 0, 0, 0, 0] }, shallow), {
    errors: ["Control key chamber 2: cut 3 is too shallow for operating cut 9 (build-up would be -1)."],
    warnings: [],
  });
  assert.deepEqual(MK.controlChecks({ tmk }, specs.schlage), { errors: [], warnings: [] }, "no control keys on this platform");
});

test("mastered control keys", () => {
  const cfg = {
    tmk: [2, 9, 4, 4, 4, 4, 4], step: 1, ctlMastered: true, ctlLevels: 3, ctlSym: " m ctl ",
    control: [1, 1, 1, 1, 1, 1, 1],
    ctlKeys: [
      { sym: "CTRL2", bitting: [3, 1, 1, 1, 1, 1, 1], lvl: "MK", parent: "CTRL" },
      { sym: "MK1", bitting: [5, 1, 1, 1, 1, 1, 1], lvl: "MK", parent: "" },
      { sym: "CK5", bitting: [5, 3, 1, 1, 1, 1, 1], lvl: "CK", parent: "MK1", covers: "AA, AB" },
      { sym: "CK6", bitting: [5, 5, 1, 1, 1, 1, 1], lvl: "XX", parent: "MK1" },
      { sym: "CK7", bitting: [3, 3, 1, 1, 1, 1, 1], lvl: "CK", parent: "NOPE" },
      { sym: "CK8", bitting: [7, 7, 7, 7, 7, 7, 7], lvl: "CK", parent: "mctl" },
    ],
  };
  const all = MK.controlKeys(cfg);
  assert.deepEqual(all.map((k) => [k.sym, k.lvl, k.parent]), [
    ["MCTL", "TOP", ""], ["CTRL2", "MK", "MCTL"], ["MK1", "MK", "MCTL"], ["CK5", "CK", "MK1"], ["CK6", "CK", "MK1"], ["CK7", "CK", "NOPE"], ["CK8", "CK", "MCTL"]]);
  assert.deepEqual(all.map((k) => MK.ctlLevelName(cfg, k)).slice(0, 4), ["Grand master control key", "Master control key", "Master control key", "Control key"]);
  assert.deepEqual([MK.ctlRank(cfg, "TOP"), MK.ctlRank(cfg, "MK"), MK.ctlRank(cfg, "CK"), MK.ctlRank(cfg, "GM")], [0, 1, 2, 2]);
  assert.deepEqual(MK.ctlLevels({ ctlLevels: 7 }), ["CK"]);
  assert.equal(MK.ctlMainSym({}), "CTRL");
  assert.deepEqual(MK.ctlChain(cfg, all[3], all).map((k) => k.sym), ["MCTL", "MK1", "CK5"]);
  assert.deepEqual(MK.ctlChain(cfg, all[5], all).map((k) => k.sym), ["MCTL", "CK7"], "a missing parent ends the walk");
  const deep = { ctlMastered: true, control: [1], ctlKeys: [] };
  for (let k = 1; k <= 8; k++) deep.ctlKeys.push({ sym: "K" + k, bitting: [k], lvl: "CK", parent: k > 1 ? "K" + (k - 1) : "" });
  const deepAll = MK.controlKeys(deep);
  assert.deepEqual(MK.ctlChain(deep, deepAll[8], deepAll).map((k) => k.sym), ["CTRL", "K3", "K4", "K5", "K6", "K7", "K8"], "at most 6 below CTRL");
  const loop = { ctlMastered: true, control: [1], ctlKeys: [{ sym: "P", bitting: [2], parent: "Q" }, { sym: "Q", bitting: [3], parent: "P" }] };
  const loopAll = MK.controlKeys(loop);
  assert.deepEqual(MK.ctlChain(loop, loopAll[1], loopAll).map((k) => k.sym), ["CTRL", "Q", "P"], "a loop ends the walk");

  // A door given CTRL2 and CK5 is removed by both and every key above them, CTRL first.
  assert.deepEqual(MK.coreControls({ ctl: "CTRL2, CK5, nothing, CK5" }, [], cfg).map((k) => k.sym), ["MCTL", "CTRL2", "MK1", "CK5"]);
  assert.deepEqual(MK.doorCtls({ ctl: "ctrl, CK6" }, all).map((k) => k.sym), ["MCTL", "CK6"]);
  const keys = [{ symbol: "A" }, { symbol: "AA", parent: "A" }, { symbol: "AA3", parent: "AA" }, { symbol: "AC", parent: "A" }];
  assert.equal(MK.controlFor({ symbol: "AA3" }, keys, cfg).sym, "CK5", "covered through the key above");
  assert.equal(MK.controlFor({ symbol: "AC" }, keys, cfg).sym, "MCTL");
  assert.equal(MK.controlFor({ crossKeys: "AA3" }, keys, cfg).sym, "CK5", "no key of its own: its first cross key");
  assert.equal(MK.controlFor({ symbol: "AA3", ctl: "CK6" }, keys, cfg).sym, "CK6");
  assert.deepEqual(MK.coreControls({ symbol: "AA3" }, keys, cfg).map((k) => k.sym), ["MCTL", "MK1", "CK5"]);

  const { errors } = MK.controlChecks(cfg, best, usedIn({ 0: [2], 1: [9], 2: [4] }));
  assert.deepEqual(errors, [
    "Control key CK7 is under NOPE, which isn't a control key here - pick the key it is under.",
    "Control key CK8 (control key) has to be under a master control key.",
    "Control key interchange: CTRL2 would also remove the cores of CK7 (every cut of CTRL2 is a cut of MCTL / CK7). Generate the control keys or change CTRL2.",
  ]);
  const two = { tmk: [2, 9, 4, 4, 4, 4, 4], ctlMastered: true, ctlLevels: 2, control: [1, 1, 1, 1, 1, 1, 1], ctlKeys: [{ sym: "K2", lvl: "MK", parent: "K1", bitting: [3, 3, 1, 1, 1, 1, 1] }, { sym: "K1", bitting: [5, 5, 1, 1, 1, 1, 1] }] };
  assert.deepEqual(MK.controlChecks(two, best, usedIn({})).errors, ["Control key K2 (control key) has to be under CTRL."]);
  const flat = MK.controlKeys({ control: [1, 1], ctlKeys: [{ sym: "x", bitting: [2, 2], lvl: "MK", parent: "X" }, { sym: "Y" }] });
  assert.deepEqual(flat.map((k) => [k.sym, k.lvl, k.parent]), [["CTRL", "TOP", ""], ["X", "CK", "CTRL"]], "not mastered: every further key a CK under CTRL");
  assert.deepEqual(MK.ctlChain({}, flat[1], flat), [flat[1]]);
});

test("generating control keys", () => {
  const cfg = { tmk: [2, 9, 4, 4, 4, 6, 8], step: 1, levels: 3, roles: ["M", "M", "C", "C", "C", "C", "C"], progressions: [[3], [8], [5], [5], [5], [7], [7]] };
  const flat = MK.generateControls(cfg, best, 5, false, null, seeded(3));
  assert.equal(flat.keys.length, 5);
  for (let a = 0; a < 5; a++) {
    for (let b = a + 1; b < 5; b++) {
      const diff = flat.keys[a].bitting.filter((d, i) => d !== flat.keys[b].bitting[i]).length;
      assert.ok(diff >= 2, "each differs from the others in at least 2 chambers");
    }
  }
  const used = (i) => MK.usedDepths(cfg, i, ["M", "C"]);
  for (const k of flat.keys) k.bitting.forEach((d, i) => assert.ok(MK.controlCands(cfg, best, i, used).includes(d)));
  assert.deepEqual(MK.generateControls(cfg, best, 5, false, null, seeded(3)), flat, "seeded");

  const m = MK.generateControls(cfg, best, [3, 4], true, null, seeded(11));
  assert.equal(m.error, undefined);
  assert.equal(m.keys.length, 1 + 3 + 12);
  assert.equal(m.levels, 3);
  assert.deepEqual(m.keys.slice(0, 3).map((k) => [k.level, k.parent, k.path]), [[0, -1, []], [1, 0, [0]], [2, 1, [0, 0]]]);
  const [top, lower] = m.chambers.map((ch) => ch.map((c) => c - 1));
  assert.ok(lower.length >= 2, "the lowest level gets two chambers when it can");
  assert.ok(!top.some((c) => lower.includes(c)), "each level its own chambers");
  for (const k of m.keys.slice(1)) {
    const p = m.keys[k.parent].bitting;
    const own = m.chambers[k.level - 1].map((c) => c - 1);
    k.bitting.forEach((d, i) => (own.includes(i) ? assert.notEqual(d, m.keys[0].bitting[i]) : assert.equal(d, p[i])));
  }
  assert.equal(new Set(m.keys.map((k) => k.bitting.join(""))).size, m.keys.length);

  const errs = [
    [[50, 50], true, "That makes 2550 control keys - use smaller numbers."],
    [[1, 1, 1, 1], true, "Control key systems have 2 to 4 levels."],
    [[40, 40, 40], true, "That makes 65640 control keys - use smaller numbers."],
  ];
  for (const [count, mastered, want] of errs) assert.equal(MK.generateControls(cfg, best, count, mastered, null, seeded(1)).error, want);
  assert.equal(MK.generateControls(cfg, specs.schlage, 2, false).error, "This core type does not use control keys.");
  assert.equal(MK.generateControls(Object.assign({ icMed: true }, cfg, { tmk: [2, 4, 6, 5, 6, 4] }), specs.biaxial, 2, false).error,
    "Medeco interchangeable cores use one control key: the top master key cut 3 shallower in spaces 3 and 4. It is made for you.");
  const narrow = Object.assign(S("best_a2"), { control: { sleeve: 1, minBuildUp: 1 } });
  const one = (i) => (i === 0 ? [7] : [8]);
  assert.equal(MK.generateControls({ tmk: [7, 8, 8, 8, 8, 8, 8] }, narrow, 2, false, one, seeded(1)).error,
    "Only 1 different control keys fit this system (each must differ from the others in at least 2 chambers).");
  assert.equal(MK.generateControls({ tmk: [9, 8, 8, 8, 8, 8, 8] }, narrow, 2, false, (i) => (i === 0 ? [9] : [8]), seeded(1)).error,
    "No control cut fits chamber 1 with this TMK and progression.");
  assert.match(MK.generateControls({ tmk: [7, 8, 8, 8, 8, 8, 8] }, narrow, [2, 2], true, one, seeded(1)).error, /^Not enough control cuts for 2 x 2 mastered control keys - /);
});

test("Medeco interchangeable cores", () => {
  const med = (tmk, extra) => Object.assign({ icMed: true, tmk, angles: ["K", "K", "K", "K", "K", "K"], levels: 2, roles: ["C", "C", "C", "C", "C", "C"] }, extra);
  assert.deepEqual(MK.medIcControl([2, 4, 6, 5, 6, 4], specs.biaxial), [2, 4, 3, 2, 6, 4]);
  assert.equal(MK.medIcControl([2, 4, 3, 5, 6, 4], specs.biaxial), null);
  assert.deepEqual(MK.controlKeys(med([2, 4, 6, 5, 6, 4])).map((k) => [k.sym, k.bitting.join("")]), [["CTRL", "243264"]]);
  assert.deepEqual(MK.controlKeys(med([2, 4, 3, 5, 6, 4], { control: [1, 1, 1, 1, 1, 1] })).map((k) => k.bitting.join("")), ["111111"], "derived key impossible: the stored one");
  assert.deepEqual(MK.controlKeys(med([2, 4, 3, 5, 6, 4])), []);
  const cases = [
    // space, depth, TMK depth, allowed
    [2, 4, 6, true], [2, 6, 6, true], [2, 3, 6, false], [3, 6, 5, false], [0, 1, 5, true],
  ];
  for (const [i, d, t, want] of cases) assert.equal(MK.medIcOk(specs.biaxial, i, d, t), want, [i, d, t].join(" "));
  const ic = MK.effSpec(specs.biaxial, { icMed: true });
  assert.deepEqual(MK.controlChecks(med([2, 4, 3, 5, 6, 4]), specs.biaxial, usedIn({})).errors, [
    "Interchangeable cores: the top master key's cut in space 3 is 3 - it has to be 4 to 6 (the control key is cut 3 shallower there). Change the TMK or press \ud83c\udfb2 Random TMK."]);
  assert.deepEqual(MK.medIcChecks(med([2, 4, 6, 5, 6, 4]), ic, usedIn({ 2: [6, 3, 2], 3: [5, 6] })).errors, [
    "Interchangeable cores: space 3 uses cut 2, 3 - every key has to be 4 to 6 in spaces 3 and 4.",
    "Interchangeable cores: space 4 uses cut 6, deeper than the top master key's 5 - the TMK has to be the deepest cut in spaces 3 and 4 so one control key removes every core."]);
  assert.deepEqual(MK.medIcChecks(med([6, 4, 6, 5, 6, 4], { angles: ["M", "K", "K", "K", "K", "K"] }), ic, usedIn({})).warnings, [
    "Interchangeable cores: the control key 643264 breaks MACS - pick another TMK (\ud83c\udfb2 Random TMK) if Medeco can't cut it."]);
  assert.deepEqual(MK.pickControl(med([2, 4, 6, 5, 6, 4]), specs.biaxial), [2, 4, 3, 2, 6, 4]);
  assert.deepEqual(MK.controlCands(med([2, 4, 6, 5, 6, 4]), ic, 2), [3]);
});

test("the interchangeable-core control key follows the top key", () => {
  const gen = { cfg: { icMed: true, tmk: [2, 4, 6, 5, 6, 4], control: [1, 1, 1, 1, 1, 1], ctlKeys: [{ sym: "X" }], ctlMastered: true } };
  assert.deepEqual(MK.icAgree(gen, specs.biaxial), { icMed: true, tmk: [2, 4, 6, 5, 6, 4], control: [2, 4, 3, 2, 6, 4] });
  const hand = { mode: "manual", cfg: { icMed: true, tmk: [] }, manualKeys: [{ symbol: "A", bitting: [3, 3, 5, 6, 1, 2] }, { symbol: "AA", parent: "A", bitting: [3, 3, 5, 5, 1, 2] }] };
  assert.deepEqual(MK.icAgree(hand, specs.m4).control, [3, 3, 2, 3, 1, 2]);
  assert.deepEqual(MK.icAgree(gen, specs.schlage), { tmk: [2, 4, 6, 5, 6, 4], ctlKeys: [{ sym: "X" }], ctlMastered: true }, "no longer Medeco: icMed and control go");
  assert.deepEqual(MK.icAgree({ cfg: { control: [1, 2] } }, specs.schlage), { control: [1, 2] });
  assert.equal(gen.cfg.control[0], 1, "the system passed in is left alone");
});

test("hand-entered systems", () => {
  const schlage = specs.schlage;
  const e = (symbol, parent, bitting, level) => ({ symbol, parent, bitting, level });
  const r = MK.generateManual([
    e("aa1 ", "aa", [2, 4, 6, 1, 3, 5]),
    e("A", "", [2, 4, 6, 3, 3, 5], "GM"),
    e("AA1", "AA", [2, 4, 6, 1, 3, 7]),
    e("", "A", [1, 1, 1, 1, 1, 1]),
    e("AA", "A", [2, 2, 6, 3, 3, 5], "MK"),
    e("SHORT", "A", [1, 2, 3]),
    e("DEEP", "A", [1, 2, 12, 3, 4, 5]),
    e("ORPH", "ZZ", [0, 2, 4, 6, 8, 4], "MK"),
    e("TWIN", "AA", [2, 4, 6, 1, 3, 5], "KA"),
    e("WIDE", "A", [0, 9, 6, 3, 3, 5], "weird"),
    e("L1", "L2", [5, 5, 5, 5, 5, 1]),
    e("L2", "L1", [5, 5, 5, 5, 5, 2]),
  ], {}, schlage);
  assert.deepEqual(r.keys.map((k) => [k.symbol, k.parent, k.role, k.levelName, k.row]), [
    ["A", null, "T", "Grand Master Key", 1],
    ["AA", "A", "M", "Master Key", 4],
    ["AA1", "AA", "C", "Change Key", 0],
    ["TWIN", "AA", "C", "Keyed Alike Key", 8],
    ["WIDE", "A", "C", "Key", 9],
    ["ORPH", null, "T", "Master Key", 7],
    ["L1", null, "T", "Grand Master Key", 10],
    ["L2", "L1", "C", "Change Key", 11],
  ]);
  assert.deepEqual(r.rowIssues, {
    2: [{ msg: "Symbol AA1 is used twice.", bad: true }],
    3: [{ msg: "Needs a key symbol.", bad: true }],
    5: [{ msg: "Bitting needs 6 cuts.", bad: true }],
    6: [{ msg: "Position 3: depth 12 is not a valid depth.", bad: true }],
    7: [{ msg: "Parent ZZ is not in this system - treated as a top key.", bad: false }],
    8: [{ msg: "Same bitting as AA1.", bad: false }],
    9: [{ msg: "Breaks MACS between chambers 1 and 2.", bad: false }],
    10: [{ msg: "Parent loop - treated as a top key.", bad: false }],
  });
  assert.deepEqual(r.counts, { "Grand Master Key": 2, "Master Key": 2, "Change Key": 2, "Keyed Alike Key": 1, Key: 1 });
  assert.deepEqual([r.errors, r.manual, r.rejected, r.weak], [[], true, 0, 0]);
  assert.deepEqual(MK.generateManual([], {}, schlage).errors, ["No keys entered yet. Add the system's keys on the Bitting tab."]);

  const mtl = MK.generateManual([e("A", "", [3, 1, 1, 1, 1, 1, 1, 1, 1, 1]), e("B", "", [1, 1])], {}, specs.mtl);
  assert.deepEqual(mtl.rowIssues, { 0: [{ msg: "Breaks MACS in chamber 1 (external C, internal 1).", bad: false }], 1: [{ msg: "Bitting needs 5 chambers (pairs).", bad: true }] });
  const it = MK.generateManual([e("A", "", [1, 0, 1, 0, 1, 1, 1, 1, 1, 1])], { interactive: { pos: 1, type: "G" } }, specs.mtli);
  assert.deepEqual(it.rowIssues, { 0: [{ msg: "Position 2I: depth 0 is not a valid depth.", bad: true }] }, "element positions are not tested, the rest is");

  // Interchangeable cores on a hand-entered Medeco system.
  const ic = MK.generateManual([
    e("A", "", [2, 4, 6, 5, 6, 4]), e("AA", "A", [2, 4, 6, 6, 6, 4]), e("AB", "A", [2, 4, 4, 4, 6, 4]), e("AC", "A", [2, 4, 3, 5, 6, 4]),
  ], { icMed: true, angles: ["K", "K", "K", "K", "K", "K"] }, specs.biaxial);
  assert.deepEqual([ic.control, ic.controlTop], [[2, 4, 3, 2, 6, 4], "A"]);
  assert.deepEqual(ic.rowIssues, {
    1: [{ msg: "Interchangeable cores: space 4 has to be 4 to 5 (no deeper than A).", bad: true }],
    3: [{ msg: "Interchangeable cores: space 3 has to be 4 to 6 (no deeper than A).", bad: true }],
  });
  assert.equal(ic.errors.length, 2);
  const shallowTop = MK.generateManual([e("A", "", [2, 4, 3, 5, 6, 4])], { icMed: true }, specs.biaxial);
  assert.deepEqual(shallowTop.rowIssues[0], [{ msg: "Interchangeable cores: space 3 has to be 4 to 6.", bad: true }]);
});

test("key hierarchy helpers", () => {
  const keys = [
    { symbol: "A" }, { symbol: "AA", parent: "A", role: "M" }, { symbol: "AB", parent: "A", role: "M" },
    { symbol: "AA1", parent: "AA", role: "C" }, { symbol: "AB1", parent: "AB", role: "C" },
  ];
  const map = MK.keyMap(keys);
  assert.deepEqual(MK.ancestors("AA1", map), ["AA", "A"]);
  assert.deepEqual(MK.ancestors("NONE", map), []);
  assert.deepEqual(MK.parseSymbolList(" aa1, ab1;;  x\ty "), ["AA1", "AB1", "X", "Y"]);
  assert.deepEqual(MK.operatingKeys({ symbol: "AA1", crossKeys: "AB1, ZZ" }, map), ["AA1", "AA", "A", "AB1", "AB", "ZZ"]);
  const disp = (s) => (s === "AA1" ? "101" : s);
  assert.equal(MK.keyingLabel({ symbol: "AA1" }, map, 4, disp), "101");
  assert.equal(MK.keyingLabel({}, map, 4, disp), "");
  assert.equal(MK.keyingLabel({ symbol: "AA1", crossKeys: "AB1" }, map, 4, disp), "X101 operated by AB1, AB, A, AA");
  assert.equal(MK.keyingLabel({ crossKeys: "AB1, AA1" }, map, 4, disp), "X4X operated by AB1, AB, A, 101, AA");
  assert.deepEqual(Object.fromEntries(MK.expandSymbolPlan(keys)), { A: ["AA", "AB"], AA: ["AA1"], AB: ["AB1"] });
});

test("next symbols of an expansion", () => {
  const world = [
    { symbol: "A", role: "T" }, { symbol: "AA", parent: "A", role: "M" }, { symbol: "AB", parent: "A", role: "M" },
    { symbol: "AA1", parent: "AA", role: "C" }, { symbol: "AA2", parent: "AA", role: "C" },
  ];
  const next = (x, role, kids, taken, ctr) => MK.expandNextSymbol(x, role, kids, new Set(taken || world.map((k) => k.symbol)), world, ctr || {});
  const cases = [
    ["text + number", next(world[1], "C", ["AA1", "AA2"]), "AA3"],
    ["number + text", next({ symbol: "AA", role: "T" }, "C", ["1AA", "3AA"], ["1AA", "3AA", "4AA"]), "5AA"],
    ["like another master's change keys", next(world[2], "C", []), "AB1"],
    ["under the top key", next({ symbol: "A", role: "T" }, "C", [], ["A"]), "1A"],
    ["masters continue", next({ symbol: "A", role: "T" }, "M", ["AA", "AB"]), "AC"],
    ["masters skip taken", next({ symbol: "A", role: "T" }, "M", ["AA", "AB"], ["AA", "AB", "AC", "AD"]), "AE"],
    ["first free grand master", next({ symbol: "GGM", role: "T" }, "G", [], ["GGM", "A", "B"]), "C"],
    ["masters under a new grand master", next({ symbol: "C", parent: "GGM", role: "G" }, "M", []), "CA"],
  ];
  for (const [what, got, want] of cases) assert.equal(got, want, what);
  const ctr = {};
  const taken = new Set(["A", "AA", "AB"]);
  assert.deepEqual([0, 1, 2].map(() => {
    const s = MK.expandNextSymbol({ symbol: "A", role: "T" }, "M", ["AA", "AB"], taken, world, ctr);
    taken.add(s);
    return s;
  }), ["AC", "AD", "AE"]);
  const full = new Set(MK.LETTERS);
  assert.equal(MK.expandNextSymbol({ symbol: "GGM", role: "T" }, "G", [], full, world, {}), null);
});

// A Schlage 3-level system with masters AA to AF and their change keys, as the world of an expansion.
function schlageWorld(caps) {
  const spec = specs.schlage;
  const cfg = MK.newConfig(spec);
  Object.assign(cfg, { tmk: [2, 5, 3, 6, 1, 4], step: 2, caps });
  cfg.progressions = cfg.tmk.map((t, i) => MK.defaultProgression(t, spec, 2, i));
  const g = MK.generate(cfg, spec);
  assert.deepEqual(g.errors, []);
  return { spec, cfg, world: g.keys, hint: { roles: cfg.roles, progressions: cfg.progressions, step: 2 } };
}

test("expanding a system", () => {
  const base = schlageWorld({ G: 0, M: 6, C: 12 });
  const under = (parent, counts, extra) => MK.expandKeys(Object.assign({}, base, { parent, counts }, extra));
  const aa = under("AA", { C: 2 });
  assert.deepEqual(aa.keys.map((k) => [k.symbol, k.parent, k.role, k.isNew]), [["AA13", "AA", "C", true], ["AA14", "AA", "C", true]]);
  assert.deepEqual([aa.chain, aa.roles.join(""), aa.step, aa.made, aa.asked, aa.short], [["AA", "A"], "MMCCCC", 2, { C: 2 }, { C: 2 }, false]);
  const a = under("A", { M: 2, C: 1 });
  assert.deepEqual(a.keys.map((k) => k.symbol), ["AG", "AG1", "AH", "AH1"]);
  for (const k of a.keys) assert.deepEqual(MK.macsCheck(k.bitting, [], base.spec), []);
  const newSyms = new Set(a.keys.map((k) => k.symbol));
  assert.deepEqual(MK.interchangeCheck(base.world.concat(a.keys), newSyms, 6, []), [], "no new key opens an old cylinder or the other way round");

  // Learned from the world alone (a hand-entered original): same chambers and step.
  const learned = MK.expandKeys(Object.assign({}, base, { hint: undefined, parent: "AA", counts: { C: 1 } }));
  assert.deepEqual([learned.roles.join(""), learned.step, learned.keys.map((k) => k.symbol)], ["MMCCCC", 2, ["AA13"]]);

  // A door cylinder already out there keeps the first candidate from being used.
  const door = { label: "Door 7", keys: [aa.keys[0].bitting, base.world[0].bitting] };
  const skip = under("AA", { C: 1 }, { cylinders: [door] });
  assert.notDeepEqual(skip.keys[0].bitting, aa.keys[0].bitting);
  assert.ok(skip.skipped > aa.skipped);
  assert.deepEqual(MK.interchangeCheck(base.world.concat(aa.keys), new Set(["AA13", "AA14"]), 6, [Object.assign({ ops: [] }, door)]), [{ a: "AA13", b: "Door 7" }]);

  const errors = [
    ["", "Pick the key the new keys go under."], ["NOPE", "Pick the key the new keys go under."], ["AA1", "AA1 is a change key - nothing goes under a change key."],
  ];
  for (const [parent, want] of errors) assert.deepEqual(under(parent, { C: 1 }).errors, [want], parent);
});

test("an expansion that cannot make every key", () => {
  // Kwikset, one change chamber next to a 1: MACS leaves 1, 3, 4 and 5; 3 is taken by AA1.
  const spec = specs.kwikset_titan;
  const world = [
    { symbol: "A", parent: null, role: "T", bitting: [5, 3, 4, 1, 2] },
    { symbol: "AA", parent: "A", role: "M", bitting: [3, 3, 4, 1, 2] },
    { symbol: "AA1", parent: "AA", role: "C", bitting: [3, 3, 4, 1, 3] },
  ];
  const r = MK.expandKeys({ spec, cfg: { skipWeak: true }, world, parent: "AA", counts: { C: 5 }, hint: { roles: ["M", "F", "F", "F", "C"], progressions: [], step: 1 } });
  assert.deepEqual(r.keys.map((k) => k.symbol + ":" + k.bitting[4]), ["AA2:1", "AA3:4", "AA4:5"]);
  assert.deepEqual([r.made, r.asked, r.tested, r.skipped, r.short], [{ C: 3 }, { C: 5 }, 6, 3, true]);
  assert.deepEqual(r.warnings, ["Not every key asked for fits - 3 changes made. The rest would break the master keying rules of the original (cross keying / key interchange, MACS) or have run out of combinations."]);

  // Weak change keys are skipped under the stricter rule, unless the original has weak change keys
  // itself; here every candidate (3, 3, 4, 1, x) is weak.
  const hint = { roles: ["M", "F", "F", "F", "C"], progressions: [], step: 1 };
  const strict = (w, cfg) => MK.expandKeys({ spec, cfg, world: w, parent: "AA", counts: { C: 5 }, hint }).keys.map((k) => k.bitting[4]);
  assert.deepEqual(strict(world.slice(0, 2), { weakRule: 2, step: 1 }), []);
  assert.deepEqual(strict(world, { weakRule: 2, step: 1 }), [1, 4, 5], "the original's AA1 is weak itself");
  assert.deepEqual(strict(world.slice(0, 2), { weakRule: 2, step: 1, skipWeak: false }), [1, 3, 4, 5]);

  // An existing master of another branch would open a candidate's cylinder: the candidate is skipped.
  const branch = world.concat([{ symbol: "AB", parent: "A", role: "M", bitting: [5, 3, 4, 1, 1] }]);
  const b = MK.expandKeys({ spec, cfg: { skipWeak: true }, world: branch, parent: "AA", counts: { C: 5 }, hint: { roles: ["M", "F", "F", "F", "C"], progressions: [], step: 1 } });
  assert.deepEqual(b.keys.map((k) => k.symbol + ":" + k.bitting[4]), ["AA2:4", "AA3:5"], "AB would open the cylinder of a change key cut 1 there");

  // New keys' cylinders count for later candidates: under a master whose cuts differ from the top key
  // in the change chambers, 15 would open the cylinder of AA1 (11) without opening any old one.
  const messy = [{ symbol: "A", role: "T", bitting: [4, 4, 2, 5, 4] }, { symbol: "AA", parent: "A", role: "M", bitting: [2, 4, 3, 4, 4] }];
  const m = MK.expandKeys({ spec, cfg: { skipWeak: false }, world: messy, parent: "AA", counts: { C: 6 }, hint: { roles: ["M", "F", "C", "C", "F"], step: 1 } });
  assert.deepEqual(m.keys.map((k) => k.symbol + ":" + k.bitting.slice(2, 4).join("")), ["AA1:11", "AA2:12", "AA3:13", "AA4:26", "AA5:41", "AA6:42"]);

  // With no hint and no change keys to learn from, change keys take the free chambers and say so.
  const bare = MK.expandKeys({ spec, cfg: {}, world: world.slice(0, 2), parent: "AA", counts: { C: 1 } });
  assert.deepEqual(bare.warnings.slice(0, 1), ["The original has no change keys to learn from - change keys progress chambers 2, 3, 4, 5."]);
  assert.deepEqual(bare.roleCh.C, [1, 2, 3, 4]);
  const none = MK.expandKeys({ spec, cfg: {}, world: world.slice(0, 2), parent: "AA", counts: { C: 1 }, hint: { roles: ["M", "M", "M", "M", "M"], step: 1 } });
  assert.deepEqual(none.errors, ["No chambers are left for new change keys in this system."]);

  // Control keys: never a control cut, never so deep that the build-up would be 0.
  const bw = [{ symbol: "A", role: "T", bitting: [5, 5, 5, 5, 5, 5, 5] }, { symbol: "AA", parent: "A", role: "M", bitting: [3, 5, 5, 5, 5, 5, 5] }];
  const cfg = { control: [2, 2, 2, 2, 2, 2, 2] };
  const ctl = MK.expandKeys({ spec: Object.assign(S("best_a2"), { control: { sleeve: 4, minBuildUp: 1 } }), cfg, world: bw, parent: "AA", counts: { C: 20 }, hint: { roles: ["M", "C", "F", "F", "F", "F", "F"], step: 1 } });
  assert.deepEqual(ctl.keys.map((k) => k.bitting[1]), [0, 1, 3, 4]);
});

test("pinning charts", () => {
  // Medeco Biaxial, a door keyed to AA1 under AA under A.
  const bi = specs.biaxial;
  const keys = [
    { symbol: "A", role: "T", parent: null, bitting: [3, 4, 5, 2, 3, 4] },
    { symbol: "AA", role: "M", parent: "A", bitting: [1, 2, 5, 2, 3, 4] },
    { symbol: "AA1", role: "C", parent: "AA", bitting: [1, 2, 5, 5, 6, 4] },
    { symbol: "AA2", role: "C", parent: "AA", bitting: [1, 2, 5, 6, 6, 4] },
    { symbol: "AB", role: "M", parent: "A", bitting: [5, 6, 5, 2, 3, 4] },
    { symbol: "AB1", role: "C", parent: "AB", bitting: [5, 6, 5, 5, 1, 4] },
    { symbol: "ZZ", role: "C", parent: "AA", bitting: [3, 2, 5, 5, 3, 4] },
  ];
  const cfg = { angles: ["K", "M", "B", "D", "Q", "S"] };
  const p = MK.pinning({ symbol: "AA1" }, keys, cfg, bi);
  assert.deepEqual(p.ops, ["AA1", "AA", "A"]);
  assert.deepEqual(p.chambers.map((c) => [c.label, c.angle, c.depths, c.bottom, c.masters, c.plugTotal, c.top]), [
    ["1", "K", [1, 3], 1, [2], 3, 3], ["2", "M", [2, 4], 2, [2], 4, 4], ["3", "B", [5], 5, [], 5, 5],
    ["4", "D", [2, 5], 2, [3], 5, 5], ["5", "Q", [3, 6], 3, [3], 6, 6], ["6", "S", [4], 4, [], 4, 4]]);
  assert.equal(p.theoretical, 16);
  assert.deepEqual(p.unintended, ["ZZ"]);
  assert.deepEqual([p.crossType, p.missing], [null, []]);
  assert.deepEqual(p.warnings, ["Key interchange: 1 other system key(s) would also operate this cylinder."]);
  const cross = MK.pinning({ symbol: "AA1", crossKeys: "AB1, QQ" }, keys, cfg, bi);
  assert.equal(cross.crossType, "uncontrolled");
  assert.ok(cross.warnings.includes("Uncontrolled cross keying (keys under different masters). This reduces security and expansion."));
  assert.equal(cross.warnings[cross.warnings.length - 1], "Unknown key symbol(s): QQ");
  assert.equal(MK.pinning({ symbol: "AA1", crossKeys: "AA2" }, keys, cfg, bi).crossType, "controlled");
  const gone = MK.pinning({ symbol: "GONE" }, keys, cfg, bi);
  assert.deepEqual([gone.missing, gone.chambers], [["GONE"], []]);

  // Schlage: top pin length by plug total.
  assert.deepEqual(MK.pinning({ symbol: "K" }, [{ symbol: "K", bitting: [0, 3, 4, 6, 7, 9] }], {}, specs.schlage).chambers.map((c) => c.top),
    [0.235, 0.235, 0.2, 0.2, 0.165, 0.165]);

  // BEST: build-up = control cut + 10 - deepest cut, driver = 13 - control cut.
  const bk = [{ symbol: "A", role: "T", bitting: [9, 4, 4, 4, 4, 4, 4] }, { symbol: "AA", role: "M", parent: "A", bitting: [9, 6, 4, 4, 4, 4, 4] }];
  const bc = MK.pinning({ symbol: "AA" }, bk, { control: [2, 1, 1, 1, 1, 1, 1] }, best);
  assert.deepEqual([bc.chambers[0].buildUp, bc.chambers[0].top, bc.chambers[1].buildUp, bc.chambers[1].top], [3, 11, 5, 12]);
  assert.deepEqual([bc.control, bc.controlSym, bc.controlOk, bc.warnings], [[2, 1, 1, 1, 1, 1, 1], "CTRL", true, []]);
  const nine = MK.pinning({ symbol: "AA" }, bk, { control: [9, 1, 1, 1, 1, 1, 1] }, best);
  assert.deepEqual([nine.controlOk, nine.warnings], [true, []], "one chamber matching does not turn the plug");
  const turn = MK.pinning({ symbol: "AA" }, bk, { control: [9, 6, 4, 4, 4, 4, 4] }, best);
  assert.deepEqual(turn.warnings, ["Control key would also turn the plug: its cut matches an operating cut in every chamber."]);
  assert.equal(turn.controlOk, false);
  const thin = MK.pinning({ symbol: "AA" }, bk, { control: [0, 1, 1, 1, 1, 1, 1] }, Object.assign(S("best_a2"), { control: { sleeve: 5, minBuildUp: 1 } }));
  assert.deepEqual(thin.warnings, ["Control key does not fit: chambers 1, 2 would need a build-up of 0 or less. Pick a deeper control cut (higher number) in those chambers."]);
  const withCk = { control: [2, 1, 1, 1, 1, 1, 1], ctlKeys: [{ sym: "CK1", bitting: [2, 1, 1, 1, 1, 1, 0], covers: "A" }] };
  const extra = MK.pinning({ symbol: "AA", ctl: "CTRL" }, bk, Object.assign({}, withCk, { ctlKeys: [{ sym: "CK1", bitting: [2, 1, 1, 1, 1, 1, 1] }] }), best);
  assert.deepEqual(extra.warnings, ["Control key interchange: CK1 would also remove this core."]);
  const ck = MK.pinning({ symbol: "AA" }, bk, withCk, best);
  assert.deepEqual([ck.controlSym, ck.controls.map((k) => k.sym)], ["CK1", ["CK1"]]);

  // KeyMark SFIC system with a door marked Conventional: stack total 19, no control key.
  const km = specs.keymark;
  const kk = [{ symbol: "A", role: "T", bitting: [1, 3, 5, 7, 9, 2, 4] }];
  const sfic = MK.pinning({ symbol: "A" }, kk, { coreType: "SFIC", control: [0, 0, 0, 0, 0, 0, 0] }, km);
  assert.deepEqual([sfic.coreType, sfic.chambers[4].buildUp, sfic.chambers[4].top, sfic.controlOk], ["SFIC", 1, 13, true]);
  const conv = MK.pinning({ symbol: "A", coreAlt: true }, kk, { coreType: "SFIC", control: [0, 0, 0, 0, 0, 0, 0] }, km);
  assert.deepEqual([conv.coreType, conv.chambers.map((c) => c.top), conv.chambers[0].buildUp, conv.control], ["Conventional", [18, 16, 14, 12, 10, 17, 15], null, undefined]);
  assert.deepEqual(conv.chambers.map((c) => c.label), ["7", "6", "5", "4", "3", "2", "1"]);
  const eff = MK.effSpec(km, { coreType: "SFIC" });
  assert.deepEqual(MK.pinning({ symbol: "A", coreAlt: true }, kk, { coreType: "SFIC" }, eff).chambers[0].top, 18, "a record already derived for SFIC");
  assert.deepEqual(MK.pinning({ symbol: "A" }, kk, { coreType: "SFIC" }, km).warnings, ["Control key needed: this is an SFIC core - make the control key on the Bitting tab."]);

  // Everest 29 L-pins.
  const ev = [{ symbol: "A", role: "T", bitting: [3, 3, 3, 2, 2, 2, 2] }, { symbol: "AA", role: "M", parent: "A", bitting: [5, 4, 7, 2, 2, 2, 2] }, { symbol: "AA1", role: "C", parent: "AA", bitting: [5, 4, 5, 2, 2, 2, 2] }];
  const lp = MK.pinning({ symbol: "AA1" }, ev, {}, specs.everest29);
  assert.deepEqual(lp.chambers.slice(0, 4).map((c) => c.lpin), ["3,5", "3,4", "3,5,7", "2"]);
  assert.deepEqual(lp.warnings, [
    "Chamber 2: no mastered L-pin for 3,4 (depths must be 2, 4, 6 or 8 apart).", "Chamber 3 needs 3 depths (3,5,7) - an L-pin holds at most two."]);

  // Medeco interchangeable cores: the core has to fit the one derived control key.
  const icKeys = [{ symbol: "A", role: "T", bitting: [2, 4, 6, 5, 6, 4] }, { symbol: "AA", role: "M", parent: "A", bitting: [3, 4, 6, 4, 6, 4] }];
  const ic = MK.pinning({ symbol: "AA" }, icKeys, { icMed: true, tmk: [2, 4, 6, 5, 6, 4], angles: cfg.angles }, bi);
  assert.deepEqual([ic.medIc, ic.control, ic.controlOk, ic.chambers[0].buildUp, ic.chambers[0].top], [true, [2, 4, 3, 2, 6, 4], true, null, 3]);
  const icBad = MK.pinning({ symbol: "AA" }, [{ symbol: "AA", bitting: icKeys[1].bitting }], { icMed: true, tmk: [2, 4, 6, 5, 6, 4] }, bi);
  assert.deepEqual(icBad.warnings, ["Control key does not fit this core in spaces 1, 4 - in spaces 3 and 4 the core's deepest cut has to be the control cut + 3, and in the others the control key's cut has to be one of the core's cuts."]);
});

test("records with missing members give sentences, not exceptions", () => {
  const cases = [
    [() => MK.generate({}, specs.schlage).errors, ["Top master key needs 6 cuts."]],
    [() => MK.controlChecks({}, best).errors, ["Control key needs 7 cuts."]],
    [() => MK.generateManual(null, null, specs.schlage).errors, ["No keys entered yet. Add the system's keys on the Bitting tab."]],
    [() => MK.expandKeys({ spec: specs.schlage }).errors, ["Pick the key the new keys go under."]],
    [() => MK.pinning(null, null, {}, best).chambers, []],
    [() => typeof MK.generateControls({}, best, 3, false, null, seeded(1)).keys, "object"],
    [() => MK.displayBitting(null, specs.schlage), ""],
  ];
  for (const [fn, want] of cases) assert.deepEqual(fn(), want, fn.toString());
});
