// The phone's key system views: the key list kept per record, the searches, a door's status, the
// keys cut by symbol and the job site banner.
const test = require("node:test");
const assert = require("node:assert/strict");
const MK = require("../../../shared/webui/logic.js");
const K = require("./keyviews.js");

const specs = MK.defaultSpecs();
function threeLevel() {
  const cfg = MK.newConfig(specs.schlage);
  Object.assign(cfg, { levels: 3, step: 1, roles: ["M", "M", "C", "F", "F", "F"], tmk: [4, 4, 4, 1, 7, 2], caps: { G: 0, M: 2, C: 2 } });
  cfg.progressions = cfg.tmk.map((d, i) => MK.defaultProgression(d, specs.schlage, 1, i));
  return { id: "g1", platform: "schlage", cfg, symbolAlias: { AA: "X1" }, keyNames: { AB: { name: "Annex masters", area: "B" } } };
}

test("the key list: worked out once per record, the stored symbols on the phone's own copy, errors as sentences", () => {
  const sys = threeLevel(), cache = {};
  const a = K.keyList(sys, specs, cache);
  assert.deepEqual(a.keys.map((k) => k.symbol), MK.generate(sys.cfg, MK.sysSpec(sys, specs)).keys.map((k) => k.symbol), "as the logic makes it");
  assert.equal(K.keyList(sys, specs, cache), a, "kept for the same record");
  const newer = Object.assign({}, sys, { cfg: Object.assign({}, sys.cfg, { caps: { G: 0, M: 1, C: 1 } }) });
  assert.notEqual(K.keyList(newer, specs, cache).keys.length, a.keys.length, "a replaced record is worked out again");
  assert.deepEqual(K.keyList({ id: "c1", _noBits: true, _keys: [{ symbol: "A" }] }, specs, {}), { keys: [{ symbol: "A" }], errors: [], noBits: true });
  assert.deepEqual(K.keyList({ id: "c2", _noBits: true }, specs, {}).errors, [K.NOT_ON_PHONE]);
  assert.deepEqual(K.keyList({ id: "b1", platform: "schlage", cfg: { levels: 3, tmk: [1, 2] } }, specs, {}).errors[0], "Top master key needs 6 cuts.",
    "the logic's own errors");
  const cfg = Object.defineProperty({}, "levels", { enumerable: true, get() { throw new Error("levels unreadable"); } });
  assert.deepEqual(K.keyList({ id: "b2", platform: "schlage", cfg }, specs, {}), { keys: [], errors: ["Could not work out the keys: levels unreadable"], noBits: false });
});

test("key search: symbol or alias start, name, bitting with blanks ignored; door search and depth", () => {
  const sys = threeLevel(), spec = MK.sysSpec(sys, specs), keys = K.keyList(sys, specs, {}).keys;
  const sym = (list) => list.map((k) => k.symbol);
  const ab1 = keys.find((k) => k.symbol === "AB1");
  const bits = K.bitsText(ab1, spec);
  for (const [q, want] of [
    ["ab", ["AB", "AB1", "AB2"]], ["x1", ["AA"]], ["annex", ["AB"]], [bits.replace(/\s+/g, " ").split("").join(" "), ["AB1"]], ["zz", []],
  ]) assert.deepEqual(sym(K.keySearch(keys, q, sys, spec)), want, q);
  assert.equal(K.keySearch(keys, "  ", sys, spec).length, keys.length);
  const mtl = MK.sysSpec({ platform: "mtl", cfg: {} }, specs), q1 = { symbol: "Q1", bitting: [3, 3, 3, 3, 3, 3, 3, 3, 3, 3] };
  assert.match(K.bitsText(q1, mtl), / /, "a bitting shown with blanks");
  assert.deepEqual(sym(K.keySearch([q1], "c3c3c3", {}, mtl)), ["Q1"], "found without the blanks");
  const map = MK.keyMap(keys);
  assert.deepEqual(["A", "AB", "AB1"].map((s) => K.keyDepth(map.get(s), map)), [0, 1, 2]);
  assert.equal(K.doorMatch({ door: "101", location: "Lobby" }, ["AA"], "x1", sys), true, "a door by its key's alias");
  assert.equal(K.doorMatch({ door: "101", location: "Lobby" }, ["AA"], "LOB", sys), true);
  assert.equal(K.doorMatch({ door: "101" }, ["AA"], "annex", sys), false);
});

test("a door's status pill from its pinning", () => {
  const sys = threeLevel(), spec = MK.sysSpec(sys, specs), keys = K.keyList(sys, specs, {}).keys;
  const status = (door) => K.doorStatus(MK.pinning(door, keys, sys.cfg, spec)).text;
  assert.equal(status({ door: "1" }), "no key");
  assert.equal(status({ door: "2", symbol: "ZZ9" }), "unknown key");
  assert.equal(status({ door: "3", symbol: "AA1" }), "OK");
  assert.equal(status({ door: "4", symbol: "AA1", crossKeys: "AB1" }), "interchange 1", "change keys cross keyed: another key opens it too");
  assert.deepEqual(K.doorStatus({ ops: ["A"], missing: [], unintended: [], crossType: "uncontrolled" }), { text: "uncontrolled X", bad: true });
  assert.deepEqual(K.doorStatus({ ops: ["A"], missing: [], unintended: ["B", "C"], crossType: null }), { text: "interchange 2", bad: true });
  assert.deepEqual(K.doorStatus({ ops: ["A"], missing: [], unintended: [], controlOk: false }), { text: "control key", bad: true });
});

test("keys cut by symbol, a record without a quantity counting 1, and the job site banner", () => {
  const keys = [{ symbol: "A" }, { symbol: "AA" }, { symbol: "AA1" }];
  const got = K.cutBySymbol([{ symbol: "AA1", qty: 2 }, { symbol: "A" }, { symbol: "Z10", qty: "3" }, { symbol: "Z9", qty: 0 }, { symbol: "AA1", qty: "x" }, {},
    { symbol: "A0", qty: 1 }], keys, {});
  assert.deepEqual(got.rows, [{ symbol: "A", qty: 1 }, { symbol: "AA1", qty: 3 }, { symbol: "A0", qty: 1 }, { symbol: "Z9", qty: 1 }, { symbol: "Z10", qty: 3 }],
    "the key list's order, then the unknown symbols");
  assert.equal(got.total, 9);
  assert.deepEqual(K.bannerTail({ picked: true, keys: [{}, {}] }), [" - showing ", { b: "this location's" }, " 2 keys, its doors and its key records."]);
  assert.match(K.bannerTail({ picked: false, keys: [] })[0], /aren't picked yet in Tessary Bitwell, so every key shows/);
});

test("a pinning chart's rows in chamber order: bottom, master, build-up and the top or driver", () => {
  const sys = threeLevel(), spec = MK.sysSpec(sys, specs), keys = K.keyList(sys, specs, {}).keys;
  const chart = K.chartRows(MK.pinning({ door: "1", symbol: "AA1" }, keys, sys.cfg, spec), spec);
  assert.deepEqual(chart.head, ["1", "2", "3", "4", "5", "6"]);
  assert.deepEqual(chart.rows.map((r) => [r.label, r.cells.join(" ")]), [
    ["Bottom", "0 0 2 1 7 2"], ["Master", "4 4 2 – – –"], ["Top", '.200" .200" .200" .235" .165" .235"']],
  "AA1 with its master AA and the top master A: a length by plug without the leading zero");
  const ic = MK.defaultSpecs().best_a2, icCfg = MK.newConfig(ic), icSpec = MK.sysSpec({ platform: "best_a2", cfg: icCfg }, specs);
  const icKeys = MK.generate(Object.assign(icCfg, { levels: 1 }), icSpec).keys;
  const icChart = K.chartRows(MK.pinning({ door: "1", symbol: icKeys[0].symbol }, icKeys, icCfg, icSpec), icSpec);
  assert.deepEqual(icChart.rows.map((r) => r.label), ["Bottom", "Build-up", "Driver"], "a core with a control key");
  assert.ok(icChart.rows.every((r) => r.cells.length === 7 && r.cells.every((c) => /^\d+[A-Z]$/.test(c))), JSON.stringify(icChart.rows));
});
