const test = require("node:test");
const assert = require("node:assert/strict");
const m = require("./invoicetable.js");

test("how and when a field payment was made, in the server's words", () => {
  const how = [
    [{ method: "check", checkNo: "1042" }, "check #1042"],
    [{ method: "check", checkNo: "" }, "check"],
    [{ method: "card", confirmNo: "A1" }, "credit card, confirmation # A1"],
    [{ method: "card" }, "credit card"],
    [{ method: "register" }, "register"],
    [{ method: "cash" }, "cash"],
    [{ method: "barter" }, "cash"],
    [null, "cash"],
  ];
  for (const [p, want] of how) assert.equal(m.paidHow(p), want, JSON.stringify(p));
  const day = [
    [{ date: "2026-03-06" }, "March 6, 2026"],
    [{ date: "2026-12-31" }, "December 31, 2026"],
    [{ date: "yesterday" }, "yesterday"],
    [{}, ""],
  ];
  for (const [p, want] of day) assert.equal(m.paidDay(p), want, JSON.stringify(p));
  assert.deepEqual(Object.entries(m.PAY_NAMES).map(([k, v]) => k + " " + v.mark + " " + v.label),
    ["check \u{1F9FE} Check", "card \u{1F4B3} Credit card", "cash \u{1F4B5} Cash", "register \u{1F3EA} Register"]);
});

test("a line's amount is its own, else quantity times price in whole cents", () => {
  assert.equal(m.invLineAmount({ qty: 3, price: 3333, amount: 10000 }), 10000);
  assert.equal(m.invLineAmount({ qty: 1.5, price: 3333 }), 5000);
  assert.equal(m.invLineAmount({ qty: 0.57, price: 1250 }), 713, "the decimal product, not the binary 712.4999…");
  assert.equal(m.invLineAmount({ qty: 2, price: 4000, amount: null }), 8000);
  assert.deepEqual([2, 1.5, 0.25, 1.333].map(m.invQty), ["2", "1.5", "0.25", "1.33"]);
});
