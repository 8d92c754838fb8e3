const test = require("node:test");
const assert = require("node:assert/strict");
const { PAIDUI } = require("./invpaid.js");

test("the two desks' paid controls differ only by their hook values", () => {
  const office = PAIDUI.hooks("office");
  const shop = PAIDUI.hooks("keyshop");
  const rows = [
    // [desk, methods for a new payment, methods when changing a register payment, note, promises]
    [office, ["check", "card", "cash"], ["check", "card", "cash", "register"], "check, credit card or cash", true],
    [shop, ["check", "card", "cash", "register"], ["check", "card", "cash", "register"], "check, credit card, cash or register", false],
  ];
  for (const [hk, fresh, changing, note, promises] of rows) {
    assert.deepEqual(hk.methods(null), fresh, hk.desk);
    assert.deepEqual(hk.methods({ method: "register" }), changing, hk.desk);
    assert.equal(hk.note, note);
    assert.equal(hk.promises, promises, hk.desk);
  }
  assert.equal(shop.register, "Register - the customer paid at the counter and it went through the cash register. Nothing else to fill in.");
  assert.equal(office.register, "Register - paid at the key shop counter, through the cash register. Nothing else to fill in.");
  assert.equal(PAIDUI.hooks("phone"), office, "an unknown desk is the office");
});

test("an order's payment is found by its id, else by its invoice number; a payment taken off is none", () => {
  const paid = {
    o1: { id: "o1", method: "cash", amount: 500 },
    x9: { id: "x9", invoiceNo: "26-7", method: "card", amount: 900 },
    o3: { id: "o3", method: "check", amount: 100, removed: { at: "2026-01-02" } },
  };
  const cases = [
    [{ id: "o1", invoice: { no: "26-1" } }, "o1"],
    [{ id: "o2", invoice: { no: "26-7" } }, "x9"],
    [{ id: "o3", invoice: { no: "26-3" } }, null],
    [{ id: "o4" }, null],
    [null, null],
  ];
  for (const [o, want] of cases) assert.equal((PAIDUI.paidFor(o, paid) || { id: null }).id, want, JSON.stringify(o));
  assert.equal(PAIDUI.paidLine({ amount: 10825, method: "check", checkNo: "88", date: "2026-03-06" }), "Paid in full - $108.25 by check #88 on March 6, 2026. Thank you!");
});
