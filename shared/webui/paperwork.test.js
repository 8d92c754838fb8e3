// The shared paperwork rule: the programs' cases, and the phone's step for a signing that waits.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const P = require("./paperwork.js");

test("unsigned paperwork: the programs' own cases", () => {
  const file = path.join(__dirname, "../../tests/fixtures/unsigneddocs.cases.json");
  const { cases } = JSON.parse(fs.readFileSync(file, "utf8"));
  for (const c of cases) {
    assert.deepEqual(P.unsignedDocs({ docs: c.docs }), c.want, c.what);
    assert.deepEqual(P.unsignedDocs({ docs: c.docs }, { pending: true }), c.want, c.what + " (nothing waits)");
  }
});

test("a signing waiting on the phone no longer counts there, and only there", () => {
  const o = { docs: [{ name: "PO", sign: true, _signedPending: { name: "Pat", at: "x" } }, { name: "Deed", sign: true },
    { name: "Odd", sign: true, _signedPending: "yes" }] };
  assert.deepEqual(P.unsignedDocs(o), ["PO", "Deed", "Odd"], "the board knows nothing of the phone's queue");
  assert.deepEqual(P.unsignedDocs(o, { pending: true }), ["Deed", "Odd"]);
});

test("signable files by extension", () => {
  const cases = [["pdf", true], [".PDF", true], ["Jpeg", true], ["heic", true], ["webp", true], ["docx", false],
    ["..pdf", false], ["", false], [null, false]];
  for (const [ext, want] of cases) assert.equal(P.signable({ ext }), want, String(ext));
});
