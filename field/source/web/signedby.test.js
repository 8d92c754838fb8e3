// Who signed: where the field is offered, the line shown elsewhere and the texts of a save.
const test = require("node:test");
const assert = require("node:assert/strict");
const B = require("./signedby.js");

test("the field is offered for an invoice not void and an accepted quote", () => {
  const sig = { name: "Pat", at: "2026-05-01T09:05:00" };
  const cases = [
    ["invoice", { signature: sig }, true],
    ["invoice", { signature: sig, void: { at: "x" } }, false],
    ["invoice", { signature: sig, void: null }, true],
    ["invoice", {}, false],
    ["quote", { signature: sig, status: "accepted" }, true],
    ["quote", { signature: sig, status: "sent" }, false],
    ["quote", { status: "accepted" }, false],
  ];
  for (const [kind, rec, want] of cases) assert.equal(B.offered(kind, rec), want, kind + " " + JSON.stringify(rec));
});

test("the shown line and the save's texts", () => {
  assert.equal(B.shownLine({ name: " Pat ", at: "2026-05-01T09:05:00" }), "Pat · signed 05/01/2026 09:05");
  assert.equal(B.shownLine({}, "2026-04-30"), "Customer · signed " + B.when("2026-04-30"), "the invoice's date without one of its own");
  assert.deepEqual(B.savedText("Lee"), ["✓ Signed by ", "Lee", " saved."]);
  assert.equal(B.savedText(""), "Name taken off.");
});
