// Money in the browser against the cases the C++ reads too (tests/fixtures/money.cases.json).
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { money, dollarsAsCents, lineCents } = require("./money.js");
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
  for (const n of [0.285, 1.005, -12.125, 108.24]) assert.equal(dollarsAsCents(n), dollarsAsCents(String(n)), String(n));
  for (const v of [NaN, Infinity, 1e300]) assert.ok(Number.isNaN(dollarsAsCents(v)), String(v));
});

// Every form reads typed dollars through the one reader; the forms whose amounts are 0 or more
// refuse a negative one.
test("dollars typed into a form, signed and 0 or more", () => {
  assert.ok(cases.typed.length > 10);
  const got = (text, opts) => {
    const c = dollarsAsCents(text, opts);
    return Number.isNaN(c) ? null : c;
  };
  for (const c of cases.typed) {
    assert.equal(got(c.typed), c.cents, c.typed);
    assert.equal(got(c.typed, { negative: false }), "zeroOrMore" in c ? c.zeroOrMore : c.cents, c.typed + " (0 or more)");
  }
  for (const empty of ["", "  ", "$", null, undefined]) assert.equal(dollarsAsCents(empty), null, String(empty));
  assert.ok(Number.isNaN(dollarsAsCents(-5, { negative: false })));
  assert.equal(dollarsAsCents("-0", { negative: false }), 0);
});

test("a line's amount is the decimal product of its quantity and price", () => {
  assert.ok(cases.lineAmounts.length > 3);
  for (const c of cases.lineAmounts) assert.equal(lineCents(c.qty, dollarsAsCents(c.price)), c.amount, c.qty + " x " + c.price);
  assert.equal(lineCents(-1.5, 29), -44);
  assert.equal(lineCents("x", 500), 0);
});
