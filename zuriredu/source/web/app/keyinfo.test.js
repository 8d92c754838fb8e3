const test = require("node:test");
const assert = require("node:assert/strict");
const KI = require("./keyinfo.js");
const { SYSTEMS } = require("../../../../tests/e2e/zuriredu_fixtures.js");

const systems = Object.values(SYSTEMS);

test("keys of a generated system by level, with names, keys cut and doors", () => {
  const res = KI.keyInfoRows(SYSTEMS.gen3, systems, null, "");
  assert.deepEqual(res.rows.map((r) => [r.symbol, r.level, r.parent, r.depth]).slice(0, 3),
    [["A", "Grand Master Key", "", 0], ["AA", "Master Key", "A", 1], ["AA1", "Change Key", "AA", 2]]);
  assert.equal(res.total, 9);
  const aa1 = res.rows.find((r) => r.symbol === "AA1");
  assert.deepEqual([aa1.name, aa1.cut, aa1.doors], ["=Room 101", 2, 1]);
  // A opens both doors; AA opens 101 and, as master of the cross key AA2, 102 too.
  assert.deepEqual(["A", "AA", "AB"].map((s) => res.rows.find((r) => r.symbol === s).doors), [2, 2, 1]);
  assert.deepEqual(KI.keyInfoRows(SYSTEMS.gen3, systems, null, "ab").rows.map((r) => r.symbol), ["AB", "AB1", "AB2", "AB3"]);
  assert.deepEqual(KI.keyInfoRows(SYSTEMS.gen3, systems, null, "north").rows.map((r) => r.symbol), ["AA"]);
  for (const r of res.rows) assert.equal(Object.keys(r).some((k) => /bitting|pin/i.test(k)), false, "no cuts in the rows");
});

test("a system that can't be generated, a pending one and a job site", () => {
  for (const sys of [SYSTEMS.bad1, Object.assign({}, SYSTEMS.gen3, { keySetup: "pending" })]) {
    assert.equal(KI.keyInfoRows(sys, systems, null, "").rows, null);
    assert.equal(KI.scheduleRows(sys, systems, null), null);
  }
  const site = { id: "js1", customer: "Branch", keySys: "gen3" };
  assert.equal(KI.keyInfoRows(site, systems.concat(site), null, "").master.id, "gen3");
  assert.equal(KI.keyInfoRows(site, systems.concat(site), null, "").total, 9);
});

test("key schedule and its CSV", () => {
  const rows = KI.scheduleRows(SYSTEMS.gen3, systems, null);
  assert.deepEqual(rows[1], { door: "102", location: "=cmd|' /C calc'!A0", keys: "AB1, AA2", openedBy: "AB1, AB, A, AA2, AA", cylinder: "Rim", qty: 2 });
  assert.equal(KI.scheduleCSV(rows),
    "Door,Location,Keys,Opened by,Cylinder,Qty\r\n101,North,AA1,\"AA1, AA, A\",Mortise,1\r\n102,'=cmd|' /C calc'!A0,\"AB1, AA2\",\"AB1, AB, A, AA2, AA\",Rim,2");
});

test("at most 800 keys on the page, and the line that says so", () => {
  const rows = (n) => Array.from({ length: n }, (_, i) => ({ symbol: "K" + i }));
  assert.deepEqual(KI.keyRowsShown(rows(800)).note, "");
  const big = KI.keyRowsShown(rows(801));
  assert.equal(big.shown.length, 800);
  assert.equal(big.note, "Showing first 800 of 801 keys - filter to narrow.");
});
