const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(global, require("../../../../shared/webui/money.js"));
const m = require("./apqb.js");
const p = require("./payroll.js");

const n = { N: "QuickBooks", NC: "QuickBooks", A: "QuickBooks", Aa: "a QuickBooks" };

test("row tags by posting state, payment after", () => {
  const tags = (row) => m.apQBTag(row, n).map((t) => t.text + (t.bad ? " !" : ""));
  assert.deepEqual(tags({}), []);
  assert.deepEqual(tags({ void: true, qb: { state: "failed", error: "x" } }), []);
  assert.deepEqual(tags({ void: true, qb: { state: "posted" } }), ["\u{1F4D7} In QuickBooks"]);
  assert.deepEqual(tags({ qb: { state: "posted", differs: true, qbAmount: 1.005 } }), ["\u{1F4D7} In QuickBooks", "QuickBooks: $1.01 !"]);
  assert.deepEqual(tags({ qb: { state: "queued", pay: "waiting" } }), ["\u23F3 Going to QuickBooks", "\u23F3 Payment"]);
  assert.deepEqual(tags({ qb: { state: "failed", error: "no vendor", pay: "failed" } }), ["\u26A0 Not in QuickBooks !", "\u26A0 Payment not in QuickBooks !"]);
  const posted = m.apQBTag({ qb: { state: "posted", vendorCreated: true, qbPaid: "partly paid" } }, n)[0];
  assert.equal(posted.title, "Entered in QuickBooks - the vendor was added to QuickBooks \u00b7 QuickBooks says: partly paid");
});

test("what can be posted, and the dialog's list", () => {
  const rows = [
    { id: "b3", date: "2025-03-02", qb: { state: "failed", error: "e" } },
    { id: "b1", date: "2025-03-01" },
    { id: "b2", date: "2025-02-01" },
    { id: "b4", date: "2025-03-05", qb: { state: "queued" } },
    { id: "b5", date: "2025-03-05", void: true },
  ];
  assert.equal(m.apQBCanPost(rows[1], false), false);
  assert.deepEqual(m.apQBPostable(rows, true, "2025-03-01").map((x) => [x.row.id, x.ticked, x.failed]), [["b1", true, false], ["b3", false, true]]);
  assert.equal(m.apQBPostable(rows, true, "").length, 3);
});

test("posting messages", () => {
  const rows = [{ id: "b1", vendor: "ACME", billNo: "7" }, { id: "b2", vendor: "Power" }];
  assert.deepEqual(m.apQBPostText([{ id: "b1", ok: true }, { id: "b2", ok: false, error: "No account" }, { id: "bx", ok: false, error: "gone" }], rows, n),
    { text: "\u{1F4D7} 1 sent to QuickBooks. Power: No account\nbx: gone", bad: true });
  assert.equal(m.apQBPostText([{ id: "b1", ok: true }], rows, n).text, "\u{1F4D7} The ACME bill 7 goes to QuickBooks at the server's next check-in.");
  assert.equal(m.apQBPostText([{ id: "b1", ok: true }, { id: "b2", ok: true }], rows, n).text, "\u{1F4D7} 2 bills go to QuickBooks at the server's next check-in.");
});

test("the sync program's version rule", () => {
  for (const [v, old] of [["2.1", false], ["2.10", false], ["3.1.3", false], ["2.0", true], ["", true], [undefined, true], ["1.9", true]]) {
    assert.equal(m.apQBOldSync(v), old, String(v));
  }
});

test("Paid from choices and what a choice stores", () => {
  const accts = [{ listID: "2", fullName: "Visa", type: "CreditCard" }, { listID: "1", fullName: "Checking", type: "Bank", number: "1000" },
    { listID: "3", fullName: "Ads", type: "Expense" }];
  const opts = m.apPFOpts({ fullName: "Old bank", listID: "9" }, accts, ["Petty cash"]);
  assert.deepEqual(opts.map((o) => [o.group, o.value, o.label]), [
    ["", "", "\u2014 By how it's paid (Settings > Integration) \u2014"], ["Bank accounts", "qb:1", "1000 \u00b7 Checking"],
    ["Credit card accounts", "qb:2", "Visa"], ["Your accounts", "nm:Petty cash", "Petty cash"], ["", "qb:9", "Old bank (not in the list now)"]]);
  assert.deepEqual(m.apPFFrom("qb:2", null, accts), { listID: "2", fullName: "Visa", type: "CreditCard" });
  assert.deepEqual(m.apPFFrom("nm:Petty cash", null, accts), { name: "Petty cash" });
  assert.deepEqual(m.apPFFrom("qb:9", { listID: "9", fullName: "Old bank" }, accts), { listID: "9", fullName: "Old bank" });
  assert.equal(m.apPFFrom("", null, accts), null);
  assert.equal(m.apPFKey({ name: "x" }), "nm:x");
  const exp = m.apQBAcctOpts({ listID: "77", fullName: "Gone" }, m.QB_EXP_TYPES, "\u2014 pick \u2014", accts);
  assert.deepEqual(exp.map((o) => o.label), ["\u2014 pick \u2014", "Ads", "Gone (not in the list now)"]);
  assert.deepEqual(m.apQBAddTyped(["Petty cash", "Amex"], " petty CASH "), ["Amex", "petty CASH"]);
  assert.deepEqual(m.apQBCopy({ accounts: [], other: { fullName: "M" } }), { accounts: {}, payFrom: {}, other: { fullName: "M" } });
});

test("payroll lines: hours, how they're worked out, the run's pill", () => {
  assert.equal(p.prHM(40), "40:00");
  assert.equal(p.prHM(1.255), "1:15");
  assert.equal(p.prHow({ pay: "salary" }), "Salary \u00f7 pay periods a year");
  assert.equal(p.prHow({ pay: "hourly" }), "Time card");
  assert.equal(p.prHow({ estimate: true, soFar: 12.5, soFarPay: 25000 }), "Time card so far 12:30 ($250.00) + predicted for the days left");
  assert.equal(p.prHow({ estimate: true, based: 1 }), "Predicted - average of the last 1 pay period");
  assert.equal(p.prHow({ estimate: true, based: 6 }), "Predicted - average of the last 6 pay periods");
  assert.equal(p.prHow({ estimate: true }), "Predicted - no past payrolls yet, a full week's hours");
  assert.equal(p.prPill({ estimate: true })[0], "Predicted");
  assert.equal(p.prPill({})[0], "From time cards");
});
