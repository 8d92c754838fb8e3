// The library screen's texts: sizes, dates, kind icons, search, failures and the attach button.
const test = require("node:test");
const assert = require("node:assert/strict");
const P = require("./proddocs.js");

test("sizes: MB with one decimal from 1,048,576 bytes, else whole KB and at least 1", () => {
  const cases = [
    [0, "1 KB"],
    [1, "1 KB"],
    [1536, "2 KB"],
    [1048575, "1024 KB"],
    [1048576, "1.0 MB"],
    [41943040, "40.0 MB"],
    [2621440, "2.5 MB"],
  ];
  for (const [bytes, want] of cases) assert.equal(P.sizeText(bytes), want, String(bytes));
});

test("dates: short month, day, year in local time; nothing for a bad time", () => {
  // Noon UTC is the same day in every zone the shop might be in.
  assert.equal(P.dateText("2026-03-04T12:00:00.000Z"), "Mar 4, 2026");
  assert.equal(P.dateText("2025-12-31T12:00:00.000Z"), "Dec 31, 2025");
  assert.equal(P.dateText(""), "");
  assert.equal(P.dateText(undefined), "");
});

test("kind icons", () => {
  const cases = { pdf: "\u{1F4C4}", PNG: "\u{1F5BC}", heic: "\u{1F5BC}", gif: "\u{1F5BC}", xlsx: "\u{1F4CA}", xls: "\u{1F4CA}", docx: "\u{1F4DD}", txt: "\u{1F4DD}", rtf: "\u{1F4DD}" };
  for (const [ext, icon] of Object.entries(cases)) assert.equal(P.kindIcon(ext), icon, ext);
});

test("search looks in name and note, letter case aside", () => {
  const docs = [
    { id: "a", name: "Lever Trim.pdf", note: "Grade 1" },
    { id: "b", name: "Hinge.pdf", note: "lever side" },
    { id: "c", name: "Closer.pdf" },
  ];
  const ids = (q) => P.search(docs, q).map((d) => d.id);
  assert.deepEqual(ids("LEVER"), ["a", "b"]);
  assert.deepEqual(ids("grade"), ["a"]);
  assert.deepEqual(ids("  "), ["a", "b", "c"]);
  assert.deepEqual(ids("mortise"), []);
});

test("failures: no connection, lost sign-in, the answer's error or the status", () => {
  assert.equal(P.failText(0), "No connection to the office.");
  assert.equal(P.failText(401, { error: "x" }), "Sign in again, then try again.");
  assert.equal(P.failText(400, { error: "That file can't be added." }), "That file can't be added.");
  assert.equal(P.failText(502, null), "Something went wrong (502).");
  assert.equal(P.failText(500, { error: " " }), "Something went wrong (500).");
});

test("the attach button shows the count when there is one", () => {
  assert.equal(P.buttonText(0), "\u{1F4CE} Attach product information");
  assert.equal(P.buttonText(3), "\u{1F4CE} Attach product information (3)");
});
