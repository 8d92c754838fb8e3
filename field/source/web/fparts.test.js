// The phone app's parts after the first continue one function: a name declared twice there, or one
// that hides a page global the app uses, silently replaces the other (a part's `history` once took
// the place of the page's own).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const dir = path.join(__dirname, "f");
const parts = fs.readFileSync(path.join(dir, "parts.list"), "utf8").split("\n")
  .map((l) => l.replace(/#.*/, "").trim()).filter(Boolean);
const PAGE = ["history", "location", "navigator", "document", "screen", "localStorage", "confirm", "prompt", "alert", "fetch", "setTimeout"];

test("the app's parts declare every top-level name once, and none a page global", () => {
  const seen = {}, twice = [], hiding = [];
  for (const part of parts.slice(1)) {
    const text = fs.readFileSync(path.join(dir, part), "utf8");
    for (const m of text.matchAll(/^ {2}(?:function\s+|var\s+)([A-Za-z_$][\w$]*)/gm)) {
      if (seen[m[1]]) twice.push(m[1] + " in " + seen[m[1]] + " and " + part);
      else seen[m[1]] = part;
      if (PAGE.includes(m[1])) hiding.push(m[1] + " in " + part);
    }
  }
  assert.ok(parts.length > 5, "the parts are read");
  assert.deepEqual(twice, []);
  assert.deepEqual(hiding, []);
});
