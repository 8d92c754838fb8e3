process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert");
const A = require("./arrules.js");

const row = (id, bucket, balance, more) => ({ id, invoiceNo: id, orderNo: "W" + id, customer: "Acme", custKey: "s1", bucket, balance, days: 10, pastDue: false, ...more });

test("a bucket tile turns past-due-only off; the other tiles clear what they say", () => {
  const on = { bucket: "", pastOnly: true, q: "acme" };
  assert.deepEqual(A.tileClick(on, "d30"), { bucket: "d30", pastOnly: false, q: "acme" });
  assert.deepEqual(A.tileClick({ bucket: "d30", pastOnly: false, q: "" }, "d30"), { bucket: "", pastOnly: false, q: "" });
  assert.deepEqual(A.tileClick({ bucket: "d30", pastOnly: false, q: "x" }, "past"), { bucket: "", pastOnly: true, q: "x" });
  assert.deepEqual(A.tileClick({ bucket: "d30", pastOnly: true, q: "x" }, "total"), { bucket: "", pastOnly: false, q: "" });
  assert.equal(A.filterWords({ bucket: "d60", pastOnly: true, q: " 26 " }), "Showing 60\u201390 days only \u00b7 past due only \u00b7 \u201c26\u201d");
});

test("sums, filters and search over the rows", () => {
  const rows = [row("1", "current", 100), row("2", "d30", 250, { pastDue: true, site: "Plant 2" }), row("3", "d90", 1000, { pastDue: true, billTo: "HQ Corp" })];
  const s = A.sums(rows);
  assert.deepEqual([s.total, s.count, s.past, s.pastN, s.b.d30, s.n.d90], [1350, 3, 1250, 2, 250, 1]);
  const ids = (f) => A.filterRows(rows, { bucket: "", pastOnly: false, q: "", ...f }).map((r) => r.id);
  assert.deepEqual(ids({ pastOnly: true }), ["2", "3"]);
  assert.deepEqual(ids({ bucket: "d90" }), ["3"]);
  assert.deepEqual(ids({ q: "PLANT" }), ["2"]);
  assert.deepEqual(ids({ q: "hq corp" }), ["3"]);
  assert.deepEqual(ids({ q: "w1" }), ["1"]);
});

test("customers with past-due balances come first, then by the oldest balances", () => {
  const rows = [
    row("a", "current", 9000, { custKey: "big", customer: "Big" }),
    row("b", "d60", 100, { custKey: "old", customer: "Old" }),
    row("c", "d30", 50, { custKey: "late", customer: "Late", pastDue: true }),
    row("d", "d60", 100, { custKey: "old2", customer: "Aold" }),
    row("e", "d90", 10, { custKey: "ninety", customer: "Ninety" }),
  ];
  assert.deepEqual(A.groups(rows).map((g) => g.key), ["late", "ninety", "old2", "old", "big"]);
});

test("the quick promise days are the next weekdays from the as-of day", () => {
  assert.deepEqual(A.promiseDays("2026-11-25").map((d) => d.label), ["Wed 25", "Thu 26", "Fri 27", "Mon 30", "Tue 1"]);
  assert.deepEqual(A.promiseDays("2026-11-27").map((d) => d.day), ["2026-11-27", "2026-11-30", "2026-12-01", "2026-12-02", "2026-12-03"]);
  assert.equal(A.promiseCheck("", "2026-11-01").error, "Pick the date the customer said to expect payment.");
  assert.equal(A.promiseCheck("2026-10-31", "2026-11-01").error, "The promise date can't be before the invoice date.");
  const short = (d) => d;
  assert.deepEqual(A.promisePill({ promise: "2026-11-24" }, "2026-11-25", short), { text: "\u{1F4C5} Promise missed 2026-11-24", missed: true });
  assert.equal(A.promisePill({ promise: "2026-11-25" }, "2026-11-25", short).missed, false);
});

test("the paid controls: the box, the methods, the checks and the picture size", () => {
  const o = { id: "o1", invoice: { no: "1", total: 100 } };
  assert.equal(A.paidBoxState(o, null, true), "open");
  assert.equal(A.paidBoxState(o, { method: "cash" }, true), "paid");
  assert.equal(A.paidBoxState({ ...o, invoice: { ...o.invoice, void: { reason: "x" } } }, null, true), "none");
  assert.equal(A.paidBoxState(o, null, false), "none");
  assert.deepEqual(A.paidMethods(null), ["check", "card", "cash"]);
  assert.deepEqual(A.paidMethods({ method: "register" }), ["check", "card", "cash", "register"]);
  assert.equal(A.paidCheck("check", " ", ""), "Type the check #.");
  assert.equal(A.paidCheck("card", "", ""), "Type the credit card confirmation #.");
  assert.equal(A.paidCheck("cash", "", ""), "");
  assert.deepEqual(A.fitSize(4000, 3000, 1600), { w: 1600, h: 1200 });
  assert.deepEqual(A.fitSize(800, 600, 1600), { w: 800, h: 600 });
});

test("a customer's past-due line counts only that customer's past-due rows", () => {
  const rows = [row("1", "d30", 100, { pastDue: true, days: 40 }), row("2", "d60", 50, { pastDue: true, days: 70 }), row("3", "current", 7), row("4", "d90", 9, { custKey: "other", pastDue: true })];
  assert.deepEqual(A.pastDueOf(rows, "s1"), { count: 2, amount: 150, oldest: 70 });
  assert.equal(A.pastDueOf(rows, "nobody"), null);
});
