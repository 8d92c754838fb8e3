// The phone's receipt rules: the checks before a receipt goes into the outbox, the body the office
// takes, and where a receipt is.
const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./rcptrules.js");

const orders = [{ id: "o26-1001", no: "26-1001" }];
const ok = { picture: true, vendor: "", amount: "", date: "2026-12-30", category: "Shop inventory", orderId: "" };

test("what stops a receipt before it is kept on the phone", () => {
  const cases = [
    ["a picture needs neither vendor nor amount", {}, ""],
    ["typed in by hand needs the vendor", { picture: false, amount: "12.00" }, "Pick or type the vendor / store."],
    ["typed in by hand needs an amount", { picture: false, vendor: "Home Supply" }, "Type the amount."],
    ["an amount that isn't one", { amount: "12,5x" }, "Check the amount."],
    ["more than a million dollars", { amount: "1000000.01" }, "Check the amount."],
    ["a day that doesn't exist", { date: "2026-02-30" }, "Pick the date on the receipt."],
    ["no category", { category: " " }, "Pick the category - what the money was spent on."],
    ["Parts may be for no job", { category: "Parts" }, ""],
    ["Parts for a job not on the phone", { category: "Parts", orderId: "o26-9999" }, "Pick the work order the parts were for."],
    ["job materials need the work order", { category: "Job materials" }, "Pick the work order the parts were for."],
    ["job materials for my work order", { category: "Job materials", orderId: "o26-1001" }, ""],
  ];
  for (const [name, change, want] of cases) assert.equal(R.formError(Object.assign({}, ok, change), orders), want, name);
});

test("the body: typed dollars as cents, the work order only for a job category, a fix under its id", () => {
  const f = { rid: "mjq2k1x0abc123", kind: "Account", date: "2026-12-30", amount: "$1,234.565", vendor: " Home Supply ",
    category: "Shop inventory", orderId: "o26-1001", poId: "", note: "Strikes", picture: true, offline: true };
  assert.deepEqual(R.body(f, "Acme Lock"), { rid: "mjq2k1x0abc123", kind: "paid", date: "2026-12-30", amount: 123457,
    vendor: "Home Supply", category: "Shop inventory", poId: "", po: "", note: "Strikes", orderId: "", job: "", manual: false, offline: true });
  const fix = R.body(Object.assign({}, f, { id: "R261230101500a1b2c3", category: "Parts", amount: "", picture: false }), "Acme Lock");
  assert.deepEqual([fix.id, fix.orderId, fix.job, fix.amount, fix.manual], ["R261230101500a1b2c3", "o26-1001", "Acme Lock", 0, true]);
});

test("where a receipt is, and the office's words on one sent back", () => {
  assert.deepEqual(R.where({ status: "new" }), { text: "To review at the office", cls: "" });
  assert.deepEqual(R.where({ status: "done", billId: "b261230101512k3x9q7" }), { text: "Posted - bill b261230101512k3x9q7", cls: "good" });
  assert.deepEqual(R.where({ status: "returned", reason: "Blurry - take it again" }), { text: "Sent back", cls: "bad", why: "Blurry - take it again" });
  assert.equal(R.where({ status: "returned", reason: "" }).why, "No reason given.");
});

test("an answered receipt replaces its old copy at the front", () => {
  const list = [{ id: "R1", status: "new" }, { id: "R2", status: "returned" }, { id: "R3" }];
  assert.deepEqual(R.takeOne(list, { id: "R2", status: "new" }, 2).map((r) => r.id + ":" + r.status), ["R2:new", "R1:new"]);
});
