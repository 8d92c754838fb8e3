// The PO's tab's count of purchase orders not ordered yet, and which tabs carry the unsaved mark.
const test = require("node:test");
const assert = require("node:assert/strict");
const T = require("./tabmarks.js");

test("the PO's badge counts the purchase orders not ordered yet", () => {
  const rows = [
    [[], { text: "", title: "" }],
    [[{ status: "draft" }], { text: "1", title: "1 purchase order not ordered yet" }],
    [[{ status: "draft" }, { status: "ordered" }, { status: "received" }, { status: "cancel" }, { status: "draft" }, null], { text: "2", title: "2 purchase orders not ordered yet" }],
    [undefined, { text: "", title: "" }],
  ];
  for (const [pos, want] of rows) assert.deepEqual(T.tmPoBadge(pos), want, JSON.stringify(pos));
});

test("a tab is marked while its editor has changes and another tab is shown", () => {
  const unsaved = { invoices: () => true, quotes: () => false, pos: () => true, bad: "not a function" };
  assert.deepEqual(T.tmMarked(unsaved, "orders"), ["invoices", "pos"]);
  assert.deepEqual(T.tmMarked(unsaved, "invoices"), ["pos"], "not the tab being shown");
  assert.deepEqual(T.tmMarked(undefined, "orders"), []);
});
