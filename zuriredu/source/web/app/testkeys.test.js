const test = require("node:test");
const assert = require("node:assert/strict");
const { testKeysMark } = require("./testkeys.js");

test("where a site's test keys are", () => {
  const cases = [
    [{ testKeys: { has: true } }, "\u{1F511} test keys"],
    [{ testKeys: { has: true, out: { tech: " Ann " } } }, "\u{1F511} out: Ann"],
    [{ testKeys: { has: false, out: { tech: "Bo" } } }, ""],
    [{ testKeys: { has: "true" } }, ""],
    [{ testKeys: { has: false } }, ""],
    [{}, ""],
    [null, ""],
  ];
  for (const [sys, want] of cases) assert.equal(testKeysMark(sys), want, JSON.stringify(sys));
});
