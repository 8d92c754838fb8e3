// The PDF view's rules: the group chips and their taps, the picked keys, the names the office left
// out of the PDF and the line that says they go apart.
const test = require("node:test");
const assert = require("node:assert/strict");
const P = require("./pdfrules.js");

const atts = [
  { key: "p:a", kind: "photo", name: "Job photo 1", fits: true },
  { key: "p:b", kind: "photo", name: "Job photo 2", fits: true },
  { key: "d:w", kind: "doc", name: "Scope.docx", ext: "docx", fits: false },
  { key: "d:p", kind: "doc", name: "Permit.pdf", ext: "pdf", fits: true },
];

test("group chips: counts with ✓ for all and ◐ for some; a tap picks the group or unpicks it", () => {
  const cases = [
    [{}, "📷 Job photos (2)", "📎 Documents (2)"],
    [{ "p:a": true }, "📷 Job photos (2) ◐", "📎 Documents (2)"],
    [{ "p:a": true, "p:b": true, "d:p": true }, "📷 Job photos (2) ✓", "📎 Documents (2) ◐"],
  ];
  for (const [picked, photos, docs] of cases) {
    assert.equal(P.chip(atts, picked, "photo").text, photos);
    assert.equal(P.chip(atts, picked, "doc").text, docs);
  }
  assert.equal(P.chip(atts.slice(0, 2), {}, "doc"), null, "no documents, no chip");
  const some = P.toggleGroup(atts, { "p:a": true, "d:p": true }, "photo");
  assert.deepEqual(some, { "p:a": true, "p:b": true, "d:p": true }, "some picked: the whole group");
  assert.deepEqual(P.toggleGroup(atts, some, "photo"), { "d:p": true }, "all picked: the group off, the other kept");
  assert.equal(P.attQuery(atts, { "d:p": true, "p:a": true }), "p:a,d:p", "in the list's order");
  assert.equal(P.attQuery(atts, {}), "");
});

test("what is left out of the PDF", () => {
  assert.deepEqual(P.notIncluded("Permit+2026.pdf,Odd%2C+name.heic, "), ["Permit 2026.pdf", "Odd, name.heic"]);
  assert.deepEqual(P.notIncluded("bad%E0"), ["bad%E0"], "a broken escape as it came");
  assert.deepEqual(P.notIncluded(null), []);
  const cases = [
    [{ "p:a": true, "d:p": true }, [], ""],
    [{ "d:w": true }, [], "Not in the PDF: Scope.docx - ✉️ Email to customer sends it as a separate attachment."],
    [{ "d:w": true, "d:p": true }, ["Permit.pdf", "Scope.docx"],
      "Not in the PDF: Scope.docx, Permit.pdf - ✉️ Email to customer sends them as separate attachments."],
    [{ "p:a": true }, ["Permit.pdf"], ""],
  ];
  for (const [picked, left, want] of cases) assert.equal(P.leftOutLine(atts, picked, left), want, JSON.stringify(picked));
  assert.deepEqual([P.icon({ ext: "PDF" }), P.icon({ ext: "gif" }), P.icon({ ext: "docx" })], ["📄", "🖼", "📎"]);
  assert.deepEqual([P.pickedCount(atts, {}), P.pickedCount(atts, { "p:a": true }), P.pickedCount(atts, { "p:a": true, "d:w": true })],
    ["", " (1 photo / document)", " (2 photos / documents)"]);
});
