const test = require("node:test");
const assert = require("node:assert/strict");
const { cardKey, laneKey, readState } = require("./tiles.js");

test("tile keys", () => {
  const cases = [
    ["numbers and amounts don't count", cardKey("Invoices 12"), cardKey("Invoices (14)")],
    ["symbols become blanks", cardKey("  Open calls: $1,200.50 / 3% + more - "), "card:open calls more"],
    ["letter case", cardKey("Key RECORDS"), "card:key records"],
    ["a stable name wins", cardKey("Invoices 12", "inv"), "card:inv"],
    ["nothing left", cardKey("#12 (3)"), ""],
    ["cut to 70 characters", cardKey("x".repeat(80)), "card:" + "x".repeat(70)],
    ["lane by its name", laneKey("bob", "tech"), "lane:bob"],
    ["lane by its kind", laneKey("", "unassigned"), "lane:unassigned"],
  ];
  for (const [what, got, want] of cases) assert.equal(got, want, what);
});

test("stored state that doesn't read counts as empty", () => {
  for (const bad of [null, "", "{", "[1]", "7", "null"]) assert.deepEqual(readState(bad), {}, String(bad));
  assert.deepEqual(readState('{"card:x":1}'), { "card:x": 1 });
});
