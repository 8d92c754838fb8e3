// The keys screen's pure rules: pending changes, unit states, counts and who holds what.
const test = require("node:test");
const assert = require("node:assert/strict");
const K = require("./keyrules.js");

const systems = [{ id: "m", keys: [{ symbol: "AA", name: "Change", units: [{ id: "i1.u1", keyNo: "7" }, { id: "i1.u2", keyNo: "8" }, { id: "i1.u3", keyNo: "" }] }] }];
const units = K.unitsOf(systems);

test("units and their labels", () => {
  assert.deepEqual(Object.keys(units), ["i1.u1", "i1.u2", "i1.u3"]);
  assert.equal(K.keyLabel(units["i1.u1"]), "AA #7");
  assert.equal(K.keyLabel(units["i1.u3"]), "AA");
});

test("queued changes show as pending events after the recorded ones", () => {
  const events = [{ id: "k1", at: "1", type: "issue", unit: "i1.u1", person: "Dana", rid: "r1", signed: true }];
  const queue = [
    { path: "/api/keys/issue", body: { unit: "i1.u1", person: "Dana", rid: "r1" }, at: "2" },     // recorded already
    { path: "/api/keys/event", body: { unit: "i1.u1", type: "broken", rid: "r2", note: "snapped" }, at: "3" },
    { path: "/api/keys/issue", body: { unit: "i1.u2", person: "Eli", title: "Cook", rid: "r3" }, at: "4" },
    { path: "/api/keys/event", body: { unit: "gone.u1", type: "lost", rid: "r4" }, at: "5" },   // no such unit
  ];
  const all = K.withPending(events, queue, units, "Ann's phone");
  assert.equal(all.length, 3);
  assert.deepEqual(all.slice(1).map((e) => [e.type, e.unit, e.person, e.pending, e.by, e.signed]),
    [["broken", "i1.u1", "Dana", true, "Ann's phone", false], ["issue", "i1.u2", "Eli", true, "Ann's phone", true]]);
  const latest = K.latestByUnit(all);
  assert.equal(K.stateOf(latest["i1.u1"]), "broken");
  assert.equal(K.stateOf(latest["i1.u2"]), "issued");
  assert.equal(K.stateOf(latest["i1.u3"]), "onhand");
  assert.deepEqual(K.countsOf(["i1.u1", "i1.u2", "i1.u3"], latest), { made: 3, issued: 1, lost: 0, broken: 1, onhand: 1 });
  for (const [type, st] of [["return", "onhand"], ["found", "onhand"], ["lost", "lost"], ["issue", "issued"]]) assert.equal(K.stateOf({ type }), st);
});

test("who has what, grouped by person without case, sorted by name", () => {
  const latest = {
    a: { type: "issue", person: " dana " }, b: { type: "issue", person: "Dana" }, c: { type: "issue", person: "al" }, d: { type: "lost", person: "Zed" },
  };
  const groups = K.whoHas(["a", "b", "c", "d"], latest);
  assert.deepEqual(groups.map((g) => [g.person, g.units.map((u) => u.id)]), [["al", ["c"]], ["dana", ["a", "b"]]]);
  assert.equal(K.eventMoment({ at: "x", done: "y" }), "y");
  assert.equal(K.eventMoment({ at: "x" }), "x");
});
