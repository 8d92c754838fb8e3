// The invoice, request and order screens' pure rules.
const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./rules.js");
const { money } = require("../../../../shared/webui/money.js");
Object.assign(globalThis, { fmtDate: R.fmtDate, fmtDay: R.fmtDay, money });
const A = require("./acctrules.js");

test("what is owed, the pill and the due line", () => {
  assert.equal(A.owedOf({ total: 5000 }), 5000);
  assert.equal(A.owedOf({ total: 5000, balance: 1013 }), 1013);
  assert.equal(A.owedOf({ total: 5000, balance: 6000 }), 5000, "a balance over the total");
  assert.deepEqual(A.invoicePill({ paid: { date: "" } }), { text: "Paid", cls: "ok" });
  assert.deepEqual(A.invoicePill({ paid: { date: "2026-04-02" } }), { text: "Paid " + R.fmtDate("2026-04-02"), cls: "ok" });
  assert.equal(A.invoicePill({ overdue: true }).text, "Overdue");
  assert.equal(A.invoicePill({ overdue: false }).text, "Current");
  const now = new Date(2026, 4, 1);
  assert.equal(A.dueLine({ total: 5000, due: "2026-04-30", overdue: true }, now), "Was due " + R.fmtDay("2026-04-30", now));
  assert.equal(A.dueLine({ total: 5000, balance: 1013, due: "2026-05-30" }, now), "Due " + R.fmtDay("2026-05-30", now) + " · $10.13 still owed");
  assert.equal(A.dueLine({ total: 5000 }, now), "");
  assert.equal(A.dueLine({ total: 5000, due: "2026-05-30", paid: {} }, now), "");
});

test("sums over the unpaid invoices", () => {
  const list = [{ total: 5000, paid: { date: "" } }, { total: 2000, overdue: true }, { total: 5000, balance: 1013, overdue: true }, { total: 700 }];
  assert.deepEqual(A.invoiceSums(list), { unpaid: 3, owed: 3713, overdue: 2, overdueOwed: 3013 });
  assert.deepEqual(A.invoiceSums([]), { unpaid: 0, owed: 0, overdue: 0, overdueOwed: 0 });
});

test("line amounts and the request draft's checks", () => {
  assert.equal(A.lineAmount({ qty: 2, price: 1500, amount: 2999 }), 2999);
  assert.equal(A.lineAmount({ qty: 1.5, price: 333 }), 500);
  assert.equal(A.lineAmount({ qty: 0.57, price: 1250 }), 713, "the decimal product, not the binary 712.4999…");
  assert.equal(A.lineAmount({}), 0);
  for (const [draft, locations, busy, want] of [
    [{ text: "  " }, 1, false, "Describe what you need."],
    [{ text: "fix", site: "" }, 2, false, "Pick the location."],
    [{ text: "fix", site: "" }, 1, false, ""],
    [{ text: "fix", site: "b" }, 2, true, "The pictures are still sending - one moment."],
    [{ text: "fix", site: "b" }, 2, false, ""],
  ]) assert.equal(A.draftProblem(draft, locations, busy), want, JSON.stringify(draft));
  assert.deepEqual(["scheduled", "dispatched", "enroute", "onsite", "done", "new", "hold", "cancel", "odd"].map(A.statusClass),
    ["blue", "blue", "ok", "ok", "ok", "warn", "warn", "bad", ""]);
});
