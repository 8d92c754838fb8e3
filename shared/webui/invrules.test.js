process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert");
const { money } = require("./money.js");
const I = require("./invrules.js");
const moneyCases = require("../../tests/fixtures/money.cases.json");

const SINCE = "2026-11-14";
const at = (s) => new Date(s).getTime();

test("an invoice is late going out two business days after it was made", () => {
  const inv = (date, more) => ({ no: "1", date, total: 5000, ...more });
  const rows = [
    // [invoice, paid, now, late]
    [inv("2026-11-13T10:00:00-06:00"), false, at("2026-12-20T12:00:00-06:00"), false],
    [inv("2026-11-20T10:00:00-06:00"), false, at("2026-11-24T23:59:59.999-06:00"), false],
    [inv("2026-11-20T10:00:00-06:00"), false, at("2026-11-25T00:00:00-06:00"), true],
    [inv("2026-11-20T10:00:00-06:00"), true, at("2026-12-01T00:00:00-06:00"), false],
    [inv("2026-11-20T10:00:00-06:00", { sent: { at: "x" } }), false, at("2026-12-01T00:00:00-06:00"), false],
    [inv("2026-11-20T10:00:00-06:00", { void: { reason: "x" } }), false, at("2026-12-01T00:00:00-06:00"), false],
    [inv("2026-11-20T10:00:00-06:00", { total: 0 }), false, at("2026-12-01T00:00:00-06:00"), false],
    [inv("2026-11-14T00:00:00-06:00"), false, at("2026-11-18T00:00:01-06:00"), true],
  ];
  for (const [i, paid, now, want] of rows) assert.equal(I.isLate(i, paid, now, SINCE), want, JSON.stringify([i, paid, new Date(now)]));
  const orders = [{ id: "b", invoice: inv("2026-11-21T10:00:00-06:00") }, { id: "a", invoice: inv("2026-11-16T10:00:00-06:00") }, { id: "c", invoice: inv("2026-11-13T10:00:00-06:00") }];
  assert.deepEqual(I.lateList(orders, () => false, at("2026-12-10T00:00:00-06:00"), SINCE).map((o) => o.id), ["a", "b"]);
});

test("typed lines become cents and rounded quantities, or a sentence", () => {
  assert.equal(I.taxOf(10000, 0.0825), 825);
  const one = I.checkLines([{ cat: "part", text: "Cylinder", qty: "1.237", price: "19.99", no: "C1" }, { text: "", qty: "1", price: "" }], false);
  assert.deepEqual(one.lines, [{ text: "Cylinder", qty: 1.24, price: 1999, amount: 2479, cat: "part", no: "C1" }]);
  const cases = [
    [[{ text: "", price: "5" }], false, "A line has a price but no description."],
    [[{ text: "Rekey", qty: "0", price: "5" }], false, "Check the quantity on \u201cRekey\u201d."],
    [[{ text: "Rekey", qty: "10001", price: "5" }], false, "Check the quantity on \u201cRekey\u201d."],
    [[{ text: "Rekey", qty: "1", price: "-1" }], false, "Check the price on \u201cRekey\u201d."],
    [[{ text: "Rekey", qty: "1", price: "1000000.01" }], false, "Check the price on \u201cRekey\u201d."],
    [[], true, "Add at least one line with a description and price."],
    [[], false, "An invoice needs at least one line. To drop the whole invoice, use Cancel invoice instead."],
  ];
  for (const [rows, making, want] of cases) assert.equal(I.checkLines(rows, making).error, want);
  assert.deepEqual(I.totals(one.lines, true, 0.0825), { subtotal: 2479, tax: 205, total: 2684 });
});

// The editor's price as the shared cases read it for a form that takes 0 or more; over
// $1,000,000 or not dollars names the line. 0.57 x $12.50 is $7.13, not the binary product's $7.12.
test("typed prices and line amounts of the shared money cases", () => {
  const { typed, typedForms, lineAmounts } = moneyCases;
  for (const c of typed) {
    const want = typedForms.zeroOrMore.includes("invoice") && "zeroOrMore" in c ? c.zeroOrMore : c.cents;
    const got = I.checkLines([{ cat: "part", text: "Rekey", qty: "1", price: c.typed }], false);
    if (want === null || want > 100000000) assert.equal(got.error, "Check the price on \u201cRekey\u201d.", c.typed);
    else assert.equal(got.lines && got.lines[0].price, want, c.typed);
  }
  for (const c of lineAmounts) {
    const got = I.checkLines([{ cat: "part", text: "Rekey", qty: c.qty, price: c.price }], false);
    assert.equal(got.lines[0].amount, c.amount, c.qty + " x " + c.price);
  }
});

test("an edit keeps the signed total only when the total moved", () => {
  const signed = { total: 10000, signature: { name: "Ann" } };
  assert.equal(I.editedMark(signed, 12000, "t", "me", "more").signedTotal, 10000);
  assert.equal("signedTotal" in I.editedMark(signed, 10000, "t", "me", ""), false);
  assert.equal(I.editedMark({ ...signed, total: 12000, edited: { signedTotal: 10000 } }, 10000, "t", "me", "").signedTotal, undefined);
  assert.equal(I.editNote("2611", 10000, 12000, "added a key", money), "Invoice 2611 edited: $100.00 \u2192 $120.00 - added a key");
});

test("time on site sums the visits, leaving out over-long ones", () => {
  const o = (hist, done) => ({ history: hist.map(([at, status]) => ({ at, status })), invoice: { date: done } });
  const rows = [
    [o([["2026-11-20T09:00:00-06:00", "onsite"], ["2026-11-20T09:40:00-06:00", "progress"], ["2026-11-21T13:00:00-06:00", "onsite"]], "2026-11-21T13:25:00-06:00"), 65],
    [o([["2026-11-20T06:00:00-06:00", "onsite"]], "2026-11-20T19:00:00-06:00"), null],
    [o([["2026-11-20T09:30:00-06:00", "onsite"], ["2026-11-20T09:00:00-06:00", "onsite"]], "2026-11-20T10:00:00-06:00"), 60],
    [o([], "2026-11-20T10:00:00-06:00"), null],
  ];
  for (const [order, want] of rows) assert.equal(I.timeOnSite(order), want);
  assert.deepEqual([I.siteText(45), I.siteText(60), I.siteText(65)], ["45 min", "1 hr", "1 hr 5 min"]);
  const f = I.figures([rows[0][0], rows[1][0]].map((x, i) => ({ ...x, invoice: { ...x.invoice, total: 1000 + i, subtotal: 900 } })));
  assert.deepEqual(f, { count: 2, total: 2001, subtotal: 1800, avg: 1001, site: 65 });
});

test("periods start at local midnight; on a Sunday the week is today", () => {
  const sunday = I.periods(at("2026-11-22T15:00:00-06:00"));
  assert.equal(sunday[0].start, sunday[1].start);
  assert.equal(sunday[0].start, at("2026-11-22T00:00:00-06:00"));
  const wed = I.periods(at("2026-11-25T15:00:00-06:00"));
  assert.deepEqual(wed.map((p) => [p.key, new Date(p.start).toString().slice(4, 15)]),
    [["day", "Nov 25 2026"], ["week", "Nov 22 2026"], ["month", "Nov 01 2026"], ["year", "Jan 01 2026"]]);
});

test("technicians are one name each whatever their case and blanks; cancelled invoices don't count", () => {
  const o = (tech, more) => ({ invoice: { date: "2026-11-20T10:00:00-06:00", tech, total: 100, ...more } });
  const orders = [o("Tina "), o("tina"), o("", {}), o("Bob"), o("Zed", { void: { reason: "x" } }), { invoice: { date: "nope", tech: "Yan" } }];
  assert.deepEqual(I.techList(["  ", "Cy", "Bitwell"], orders, (n) => n === "Bitwell"), ["Bob", "Cy", "Tina"]);
  assert.equal(I.counted(orders).length, 4);
  const types = I.byType([{ ...o("a"), custType: "Commercial" }, { ...o("b"), callType: "Government" }, o("c")], () => null);
  assert.deepEqual(types.map((t) => [t.type, t.count, t.share]), [["Commercial", 1, 33.3], ["Residential", 0, 0], ["Government", 1, 33.3], ["Not set", 1, 33.3]]);
});

test("CSV names keep letters and digits; line items read as text", () => {
  assert.equal(I.csvName("O'Brien & Sons, LLC"), "O_Brien_Sons_LLC");
  assert.equal(I.csvLines({ lines: [{ text: "Rekey", qty: 2, price: 1500 }, { text: "=cmd", qty: 1.5, price: 100 }] }, money), "Rekey x2 @ $15.00; =cmd x1.5 @ $1.00");
});

test("the reminder line follows the settings and the invoice", () => {
  const DAY = 86400000;
  const sentAt = "2026-11-20T10:00:00-06:00";
  const inv = (more) => ({ sent: { at: sentAt, how: "email" }, ...more });
  const on = { on: true, every: 5, for: 30, since: "2026-11-01T00:00:00-06:00" };
  assert.equal(I.reminderState(inv(), on, null).kind, "next");
  assert.equal(I.reminderState(inv(), on, null).at, at(sentAt) + 5 * DAY);
  assert.equal(I.reminderState(inv({ reminders: [{ at: "2026-12-17T10:00:00-06:00" }] }), on, null).kind, "over");
  assert.equal(I.reminderState(inv(), { ...on, every: 0 }, null).at, at(sentAt) + 7 * DAY);
  assert.equal(I.reminderState(inv(), { ...on, since: "2026-11-21T00:00:00-06:00" }, null).kind, "before");
  assert.equal(I.reminderState(inv({ remindersOff: { at: "x" } }), on, null).kind, "stopped");
  assert.equal(I.reminderState(inv(), on, { method: "cash" }).kind, "paid");
  assert.equal(I.reminderState(inv(), { on: false }, null).kind, "none");
  assert.equal(I.reminderState(inv({ reminders: [{ at: sentAt }] }), { on: false }, null).kind, "off");
  assert.equal(I.reminderState({ sent: { at: sentAt, how: "manual" } }, on, null).kind, "none");
});

test("a new invoice starts with a service and a labor line, and a key order's keys", () => {
  const o = { keys: [{ symbol: "AA1", desc: "Office", qty: 3 }, { symbol: "", desc: "Mailbox" }, { symbol: " ", desc: "" }] };
  assert.deepEqual(I.startLines(o, false).map((r) => r.cat), ["service", "labor"]);
  assert.deepEqual(I.startLines(o, true).slice(2).map((r) => [r.cat, r.text, r.qty]), [["key", "AA1 - Office", "3"], ["key", "Mailbox", "1"]]);
});

test("a customer's invoices: unpaid by their receivables row, checking before it loads", () => {
  const o = (id, date, more) => ({ id, systemId: "s1", invoice: { no: id, date, total: 100, ...more } });
  const orders = [o("a", "2026-11-01"), o("b", "2026-11-03"), o("c", "2026-11-02", { void: { reason: "x" } }), o("d", "2026-11-04", { total: 0 }), { id: "e", systemId: "s2", invoice: { total: 5 } }];
  const rows = { a: { id: "a" } };
  const loaded = I.custGroups(orders, "s1", (id) => rows[id] || null, true, () => null);
  assert.deepEqual([loaded.unpaid.map((x) => x.o.id), loaded.paid.map((x) => x.o.id), loaded.cancelled.map((x) => x.o.id)], [["a"], ["d", "b"], ["c"]]);
  const before = I.custGroups(orders, "s1", () => null, false, (x) => (x.id === "b" ? { method: "cash" } : null));
  assert.deepEqual(before.unpaid.map((x) => [x.o.id, x.st]), [["a", "checking"]]);
  assert.deepEqual(before.paid.map((x) => x.o.id), ["d", "b"]);
});
