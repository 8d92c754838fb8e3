// The phone app's parts continue two functions: f.js's (parts.list after RvFiles) and frest.js's
// (rest.list), which takes over f.js's internals by name. A name declared twice there, or one that
// hides a page global the app uses, silently replaces the other (a part's `history` once took the
// place of the page's own); a name of the other function's used bare is a ReferenceError only when
// that line runs, on a screen no other test may open.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");

const dir = path.join(__dirname, "f");
const listed = (name) => fs.readFileSync(path.join(dir, name), "utf8").split("\n")
  .map((l) => l.replace(/#.*/, "").trim()).filter(Boolean);
const first = listed("parts.list").slice(1), rest = listed("rest.list");
const text = (part) => fs.readFileSync(path.join(dir, part), "utf8");
const PAGE = ["history", "location", "navigator", "document", "screen", "localStorage", "confirm", "prompt", "alert", "fetch", "setTimeout"];

// The names a part declares at the top of its function: functions and every name of a var line.
function declared(part) {
  const t = text(part), names = [];
  for (const m of t.matchAll(/^ {2}(?:function\s+|var\s+)([A-Za-z_$][\w$]*)/gm)) names.push(m[1]);
  for (const m of t.matchAll(/^ {2}var (?!\{)([^;\n]*)/gm)) {
    for (const v of m[1].matchAll(/(?:^|,\s*)([A-Za-z_$][\w$]*)\s*(?==|,|$)/g)) if (!names.includes(v[1])) names.push(v[1]);
  }
  return names;
}
// The names a part's code uses bare (not as a member, an object key, or in a comment or string).
function used(part) {
  const code = text(part).replace(/\/\/[^\n]*/g, "").replace(/"(?:[^"\\\n]|\\.)*"/g, '""').replace(/'(?:[^'\\\n]|\\.)*'/g, "''");
  const names = new Set();
  for (const m of code.matchAll(/(?<![\w$.])[A-Za-z_$][\w$]*/g)) {
    const key = /[{,]\s*$/.test(code.slice(Math.max(0, m.index - 20), m.index)) && /^\s*:/.test(code.slice(m.index + m[0].length));
    if (!key) names.add(m[0]);
  }
  return names;
}
// The names of an object written with names alone after `lead`: a take-over, a hand-over or a hand-back.
const braced = (t, lead) => new Set(t.match(new RegExp(lead + " \\{([^}]*)\\}"))[1].split(",").map((s) => s.trim()).filter(Boolean));
const sorted = (s) => [...s].sort();

test("the app's parts declare every top-level name once, and none a page global", () => {
  const seen = {}, twice = [], hiding = [];
  for (const part of first.concat(rest)) {
    for (const name of declared(part)) {
      if (seen[name]) twice.push(name + " in " + seen[name] + " and " + part);
      else seen[name] = part;
      if (PAGE.includes(name)) hiding.push(name + " in " + part);
    }
  }
  assert.ok(first.length > 5 && rest.length > 5, "the parts are read");
  assert.deepEqual(twice, []);
  assert.deepEqual(hiding, []);
});

test("the rest takes over every name of f.js's parts it uses, and f.js hands over the same", () => {
  const firstNames = new Set(first.flatMap(declared));
  const needed = new Set(rest.flatMap((p) => [...used(p)]).filter((n) => firstNames.has(n)));
  const takes = braced(text(rest[0]), "var");
  const hands = braced(text("wiring.js").slice(text("wiring.js").indexOf("function handOver")), "return");
  assert.deepEqual(sorted(needed).filter((n) => !takes.has(n)), [], "used by the rest, not taken over in " + rest[0]);
  assert.deepEqual(sorted(takes).filter((n) => !firstNames.has(n)), [], "taken over, not declared in f.js's parts");
  assert.deepEqual(sorted(hands), sorted(takes));
});

test("f.js's parts reach the rest only through `later`, and only what it hands back", () => {
  const restNames = new Set(rest.flatMap(declared));
  const back = braced(text(rest[rest.length - 1]), "return");
  const bare = [], missing = [];
  for (const part of first) {
    for (const n of used(part)) if (restNames.has(n)) bare.push(n + " in " + part);
    for (const m of text(part).matchAll(/(?<![\w$.])later\.([A-Za-z_$][\w$]*)/g)) if (!back.has(m[1])) missing.push(m[1] + " in " + part);
  }
  assert.deepEqual(bare, [], "used bare; before the rest is in there is no such name");
  assert.deepEqual(missing, [], "not handed back by " + rest[rest.length - 1]);
  assert.deepEqual(sorted(back).filter((n) => !restNames.has(n)), [], "handed back, not declared in the rest");
});
