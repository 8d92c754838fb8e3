// The survey drop-downs' answers as both the office and the phone offer them.
const test = require("node:test");
const assert = require("node:assert/strict");
const L = require("./svlists.js");

test("sizes carry the inch mark right after their last digit; the foot mark stays an apostrophe", () => {
  assert.equal(L.builtIn("height")[0], "6'8\"");
  assert.equal(L.builtIn("stileWidth").slice(-1)[0], "6\" or wider");
  assert.equal(L.builtIn("width")[10], "Pair - 5'0\"");
  assert.equal(L.builtIn("backset").join(";"), "2-3/8\";2-3/4\";5\";7\";Other");
  assert.equal(L.builtIn("thickness").slice(-1)[0], "Other");
});

test("grouped lists, team answers and the earlier function answers", async (t) => {
  const cases = [
    { name: "function groups in order", k: "lockFunction", cur: "", team: [],
      labels: ["Lever / knob locks", "Deadbolts", "Exit devices", "Electrified"] },
    { name: "an earlier answer shows under its own group", k: "lockFunction", cur: "Other", team: [],
      labels: ["Lever / knob locks", "Deadbolts", "Exit devices", "Electrified", "Earlier answers"], last: ["Other"] },
    { name: "an answer still on the list isn't repeated", k: "recLockFunction", cur: "Passage", team: [],
      labels: ["Lever / knob locks", "Deadbolts", "Exit devices", "Electrified"] },
    { name: "a text on no list isn't an earlier answer", k: "lockFunction", cur: "Weird", team: [],
      labels: ["Lever / knob locks", "Deadbolts", "Exit devices", "Electrified"] },
    { name: "team answers after the built-in ones, without repeats", k: "cylinder", cur: "", team: ["Rim cylinder", "Kaba Mauer", "kaba mauer"],
      labels: ["Door cylinders", "Interchangeable cores", "Euro profile", "Padlocks", "Cabinet & furniture", "Switches & specialty", "Added by your team"],
      last: ["Kaba Mauer"] },
    { name: "an ungrouped list with team answers", k: "recLockBrand", cur: "", team: ["Abloy"], labels: ["", "Added by your team"], last: ["Abloy"] },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const g = L.groups(c.k, c.cur, c.team);
      assert.deepEqual(g.map((x) => x.label), c.labels);
      if (c.last) assert.deepEqual(g[g.length - 1].items, c.last);
    });
  }
  assert.equal(L.groups("title", "", []), null);
});

test("a recommended field shares its installed twin's list and team answers", () => {
  assert.equal(L.baseField("recCloserMfr"), "closerMfr");
  assert.equal(L.baseField("recess"), "recess");
  assert.equal(L.listFor("recLockBrand"), L.listFor("lockBrand"));
  assert.ok(L.isTeam("recLockBrand", "abloy", ["Abloy"]));
  assert.ok(!L.isTeam("lockBrand", "Best", ["Best"]), "a built-in answer is never the team's to rename");
  assert.equal(L.listFor("lockFunction").split(";").slice(-1)[0], "Other");
  assert.equal(L.builtIn("closer").join(";"), "None;Surface closer;Concealed closer;Floor closer;Needs repair / adjust");
});
