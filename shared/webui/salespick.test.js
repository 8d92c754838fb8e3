// The sales people picker's rules, shared by the office and the key shop.
const test = require("node:test");
const assert = require("node:assert/strict");
const S = require("./salespick.js");

test("picker rows offer the list and the document's own names, each once, and + only with a name left", () => {
  assert.deepEqual(S.salesClean([" Ann ", "", "ann", "Bob", 3, null]), ["Ann", "Bob", "3"]);
  const rows = S.salesRows(["Zed", "Ann"], ["Ann", "Bob"]);
  assert.deepEqual(rows.map((r) => [r.name, r.choices, r.none]), [
    ["Zed", ["Bob", "Zed"], "\u2014 None \u2014"],
    ["Ann", ["Ann", "Bob"], "\u2014 Pick a sales person \u2014"],
  ]);
  assert.equal(S.salesRows([], [])[0].none, "\u2014 None (list them in Zuriredu > Settings) \u2014");
  const cases = [
    [["Ann"], ["Ann", "Bob"], true],
    [["Ann", ""], ["Ann", "Bob"], false],
    [["Ann", "bob"], ["Ann", "Bob"], false],
    [[], ["Ann"], false],
  ];
  for (const [picked, list, want] of cases) assert.equal(S.salesCanAdd(picked, list), want, JSON.stringify(picked));
});
