// Joining a script from its ordered parts: list order (not name order), comments and blank lines in
// the list, a comment line naming each part before it, and an error's line leading back to its part.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { partsOf, joinParts, servedText, runParts } = require("./parts.js");

function fixture(t, files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "parts-"));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), text);
  return dir;
}

test("parts join in list order, each after a line naming it", (t) => {
  const dir = fixture(t, {
    "parts.list": "# the whole\nzeta.js   # opens\n\nalpha.js\n",
    "zeta.js": "var Z = (function () {\n",
    "alpha.js": "  return 1;\n})();\n",
  });
  assert.deepEqual(partsOf(path.join(dir, "parts.list")).map((p) => path.basename(p)), ["zeta.js", "alpha.js"]);
  assert.equal(joinParts(path.join(dir, "parts.list")),
    "// ---- zeta.js ----\nvar Z = (function () {\n\n// ---- alpha.js ----\n  return 1;\n})();\n\n");
  runParts(path.join(dir, "parts.list"), "z.js");
  assert.equal(globalThis.Z, 1);
  delete globalThis.Z;
});

test("an error's line in the joined script falls inside its part", (t) => {
  const dir = fixture(t, {
    "parts.list": "one.js\ntwo.js\n",
    "one.js": "var ok = 1;\nvar alsoOk = 2;\n",
    "two.js": "var fine = 3;\nnotDefinedAnywhere();\n",
  });
  const joined = joinParts(path.join(dir, "parts.list")).split("\n");
  const err = (() => { try { runParts(path.join(dir, "parts.list"), "joined.js"); } catch (e) { return e; } })();
  const line = Number(/joined\.js:(\d+)/.exec(err.stack)[1]);
  const marker = joined.slice(0, line).reverse().find((l) => l.startsWith("// ---- "));
  assert.equal(marker, "// ---- two.js ----");
  assert.equal(joined[line - 1], "notDefinedAnywhere();");
  for (const name of ["ok", "alsoOk", "fine"]) delete globalThis[name];
});

test("a part the list names but the folder lacks is an error", (t) => {
  const dir = fixture(t, { "parts.list": "gone.js\n" });
  assert.throws(() => joinParts(path.join(dir, "parts.list")), /ENOENT/);
});

test("a script's served text is joined from the parts folder named after it, else the file itself", (t) => {
  const dir = fixture(t, { "plain.js": "var P = 1;\n", "whole.js": "// node's loader\n" });
  fs.mkdirSync(path.join(dir, "whole"));
  fs.writeFileSync(path.join(dir, "whole", "parts.list"), "a.js\n");
  fs.writeFileSync(path.join(dir, "whole", "a.js"), "var W = 1;\n");
  assert.equal(servedText(path.join(dir, "plain.js")), "var P = 1;\n");
  assert.equal(servedText(path.join(dir, "whole.js")), "// ---- a.js ----\nvar W = 1;\n\n");
});
