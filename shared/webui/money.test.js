// Money in the browser against the cases the C++ reads too (tests/fixtures/money.cases.json).
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { money, dollarsAsCents } = require("./money.js");
const cases = require(path.join(__dirname, "../../tests/fixtures/money.cases.json"));

test("stored cents shown as money, and stored cents with a fraction", () => {
  assert.ok(cases.shown.length > 5);
  for (const c of cases.shown) assert.equal(money(c.cents), c.text, String(c.cents));
  for (const c of cases.stored) assert.equal(money(Number(c.cents)), money(c.whole), c.cents);
  for (const v of [null, undefined, "", "abc", NaN, Infinity, {}]) assert.equal(money(v), "$0.00", String(v));
  assert.equal(money("1999"), "$19.99");
});

test("dollars typed or read from the ledger, as whole cents", () => {
  assert.ok(cases.dollars.length > 5);
  for (const c of cases.dollars) assert.equal(dollarsAsCents(c.dollars), c.cents, c.dollars);
  for (const c of cases.partPayment) assert.equal(dollarsAsCents(Number(c.balance)), c.left, c.balance);
  assert.ok(Number.isNaN(dollarsAsCents("abc")));
});
