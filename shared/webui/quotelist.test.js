// The quote list's rules: stale accepted quotes (two weekdays, no work order or PO naming them),
// Expired, the texts, the type list, the badge, and the conversions' results and figures. Days
// and moments are local, so the zone is fixed.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const L = require("./quotelist.js");

const at = (s) => new Date(s).getTime();
const accepted = (when, more) => Object.assign({ id: "Q-26-1", status: "accepted", created: "2026-01-01T10:00:00Z",
  history: [{ at: "2026-01-01T10:00:00Z", status: "draft" }, { at: when, status: "accepted" }, { at: "2026-12-31T00:00:00Z", status: "" }] }, more);

test("an accepted quote turns stale after two weekdays", () => {
  // Fri 2026-12-04 9:00 and Mon 2026-12-07 9:00 local.
  const cases = [
    ["2026-12-04T09:00:00", "2026-12-08T08:59:00", false, "Friday: still Tuesday morning"],
    ["2026-12-04T09:00:00", "2026-12-08T09:01:00", true, "Friday: Saturday and Sunday aren't counted"],
    ["2026-12-04T09:00:00", "2026-12-07T23:00:00", false, "Friday: Monday night"],
    ["2026-12-07T09:00:00", "2026-12-09T08:59:00", false, "Monday: Wednesday morning"],
    ["2026-12-07T09:00:00", "2026-12-09T09:01:00", true, "Monday: after Wednesday 9:00"],
    ["2026-12-05T09:00:00", "2026-12-08T09:01:00", true, "Saturday: Monday and Tuesday"],
  ];
  for (const [when, now, want, why] of cases)
    assert.equal(L.qlStale(accepted(new Date(when).toISOString()), [], [], at(now)), want, why);
});

test("a work order, a PO or a link ends stale; cancelled ones don't", () => {
  const now = at("2026-12-20T12:00:00");
  const q = accepted(new Date("2026-12-01T09:00:00").toISOString());
  const cases = [
    [[], [], {}, true, "nothing names it"],
    [[{ quoteId: "Q-26-1", status: "draft" }], [], {}, false, "a purchase order names it"],
    [[{ quoteId: "Q-26-1", status: "cancel" }], [], {}, true, "a cancelled purchase order doesn't count"],
    [[], [{ quoteId: "Q-26-1", status: "new" }], {}, false, "a work order names it"],
    [[], [{ quoteId: "Q-26-1", status: "cancel" }], {}, true, "a cancelled work order doesn't count"],
    [[], [], { orderId: "o1" }, false, "linked to a work order"],
    [[], [], { orderNo: "1001" }, false, "a work order number"],
    [[], [], { fromOrder: "o2" }, false, "made for a work order"],
    [[], [], { status: "sent" }, false, "not accepted"],
  ];
  for (const [pos, orders, more, want, why] of cases) assert.equal(L.qlStale(Object.assign({}, q, more), pos, orders, now), want, why);
  // Without an accepted entry: the last change, else when it was made.
  assert.equal(L.qlAcceptedAt({ history: [{ at: "x", status: "sent" }], updated: "2026-02-02", created: "2026-01-01" }), "2026-02-02");
  assert.equal(L.qlAcceptedAt({ created: "2026-01-01" }), "2026-01-01");
});

test("Expired is an open quote before today's day; today is still good", () => {
  const today = "2026-12-28";
  const cases = [
    [{ status: "sent", validUntil: "2026-12-28" }, false],
    [{ status: "draft", validUntil: "2026-12-27" }, true],
    [{ status: "sent", validUntil: "2026-12-27T23:00:00Z" }, true],
    [{ status: "accepted", validUntil: "2026-01-01" }, false],
    [{ status: "sent", validUntil: "" }, false],
  ];
  for (const [q, want] of cases) assert.equal(L.qlExpired(q, today), want, JSON.stringify(q));
});

test("labels, customer and prepared-by texts", () => {
  assert.deepEqual(["draft", "sent", "accepted", "declined", "cancel", "odd"].map((s) => L.qlLabel({ status: s }) + "/" + L.qlPill({ status: s })),
    ["Draft/info", "Sent to customer/warn", "Accepted/ok", "Declined/bad", "Cancelled/bad", "Draft/info"]);
  assert.equal(L.qlCustomer({}, { customer: "Acme", site: "North" }), "Acme - North");
  assert.equal(L.qlCustomer({ cust: { name: "Bo", site: " " } }, null), "Bo");
  assert.equal(L.qlCustomer({ cust: { site: "Lot 4" } }, null), "(no customer) - Lot 4");
  const cases = [
    [{ from: "field", tech: "Sam", createdBy: "x" }, "Sam \u{1F4F1}"],
    [{ from: "field", createdBy: "Jo" }, "Jo \u{1F4F1}"],
    [{ from: "field" }, "technician \u{1F4F1}"],
    [{ createdBy: "Ann (dispatch)" }, "Ann"],
    [{}, "zuriredu"],
  ];
  for (const [q, want] of cases) assert.equal(L.qlPreparedBy(q), want);
});

test("the quote types: the shop's or the built-in ones, then the quotes', once each", () => {
  assert.deepEqual(L.qTypeList([], [{ qtype: "residential" }, { qtype: "HOA" }, { qtype: "hoa" }, {}]),
    ["Commercial", "Residential", "Government", "Safe sales", "Safe moves", "HOA"]);
  assert.deepEqual(L.qTypeList(["Retail", "retail"], [{ qtype: "Bank" }]), ["Retail", "Bank"]);
  assert.equal(L.qTypeTyped("  safe   SALES ", ["Safe sales"]), "Safe sales");
  assert.equal(L.qTypeTyped("x".repeat(50), []).length, 40);
});

test("the badge counts open quotes and marks stale ones", () => {
  const qs = [{ status: "draft" }, { status: "sent" }, { status: "accepted" }];
  assert.deepEqual(L.qlBadge(qs, 0), { text: "2", title: "2 open quotes (draft or sent to the customer)", warn: false });
  assert.deepEqual(L.qlBadge(qs, 1), { text: "2 \u00B7 \u26A0 1", warn: true,
    title: "2 open quotes (draft or sent to the customer) \u00B7 1 accepted quote waiting more than 2 work days for a work order or purchase order" });
  assert.equal(L.qlBadge([{ status: "accepted" }], 3).text, "\u26A0 3");
  assert.equal(L.qlBadge([], 0).text, "");
});

test("results: won needs a sent or paid invoice; declined is lost even when expired", () => {
  const today = "2026-12-28";
  const q = { id: "Q-1", status: "accepted", orderId: "o1", created: "2026-12-01T10:00:00Z" };
  const o = (inv, more) => Object.assign({ id: "o1", no: "1001", status: "done", invoice: inv }, more);
  const none = () => false;
  const cases = [
    [q, [o({ no: "I-1" })], none, "accepted", "invoiced, neither sent nor paid"],
    [q, [o({ no: "I-1", sent: "2026-12-02" })], none, "won", "sent"],
    [q, [o({ no: "I-1" })], () => true, "won", "paid"],
    [q, [o({ no: "I-1", sent: "x", void: true })], none, "accepted", "a void invoice"],
    [q, [o({ no: "I-1", sent: "x" }, { status: "cancel" })], none, "accepted", "a cancelled work order"],
    [{ id: "Q-2", status: "accepted" }, [o({ sent: "x" }, { quoteRef: "Q-2" })], none, "won", "named by quoteRef"],
    [{ id: "Q-3", status: "declined", validUntil: "2026-01-01" }, [], none, "lost", "declined past Valid until"],
    [{ id: "Q-4", status: "sent", validUntil: "2026-12-27" }, [], none, "lost", "expired"],
    [{ id: "Q-5", status: "sent", validUntil: "2026-12-28" }, [], none, "open", "valid today"],
  ];
  for (const [qq, orders, paid, want, why] of cases) assert.equal(L.qlResult(qq, orders, paid, today).kind, want, why);
  assert.equal(L.qlResult(q, [o({ no: "I-9" })], () => true, today).how, "paid");
});

test("figures: rates in whole percents, dashes without a divisor, days to accept", () => {
  const today = "2026-12-28";
  const row = (status, total, r, more) => ({ q: Object.assign({ status, total, created: "2026-12-01T10:00:00Z" }, more), r: { kind: r } });
  const none = L.qlFigures([row("sent", 1000, "open"), row("draft", 3000, "open")], today);
  assert.equal(none.closing, "\u2014", "nothing decided");
  assert.equal(none.conversion, "0%");
  assert.equal(none.daysToAccept, "\u2014");
  assert.equal(none.averageWon, null);
  const acc = (at) => ({ history: [{ status: "accepted", at }] });
  const f = L.qlFigures([
    row("accepted", 10000, "won", acc("2026-12-01T15:00:00Z")),
    row("accepted", 20000, "won", acc("2026-12-04T10:00:00Z")),
    row("declined", 5000, "lost"),
    row("accepted", 4000, "accepted"),
  ], today);
  assert.equal(f.won, 2);
  assert.equal(f.lost, 1);
  assert.equal(f.conversion, "50%");
  assert.equal(f.closing, "67%");
  assert.equal(f.dollarRate, "77%");
  assert.equal(f.acceptedTotal, 4000);
  assert.equal(f.daysToAccept, "1.6", "(0.21 + 3) / 2 days");
  const same = L.qlFigures([row("accepted", 1, "won", acc("2026-12-01T12:00:00Z"))], today);
  assert.equal(same.daysToAccept, "same day");
  const back = L.qlFigures([row("accepted", 1, "won", acc("2026-11-01T12:00:00Z"))], today);
  assert.equal(back.daysToAccept, "\u2014", "a negative span is left out");
});

test("writers, periods and a quote's day", () => {
  const cases = [[{ tech: " Key-Shop " }, "Key shop"], [{ tech: "keyshop" }, "Key shop"], [{ tech: "Sam" }, "Sam"],
    [{ from: "field", createdBy: "Jo" }, "Jo"], [{ createdBy: "Ann (dispatch)" }, "Office (no technician)"]];
  for (const [q, want] of cases) assert.equal(L.qlWriter(q), want);
  assert.equal(L.qlPeriodStart("d30", "2026-03-01"), "2026-01-31");
  assert.equal(L.qlPeriodStart("d90", "2026-12-28"), "2026-09-30");
  assert.equal(L.qlPeriodStart("year", "2026-12-28"), "2026-01-01");
  assert.equal(L.qlPeriodStart("all", "2026-12-28"), "");
  assert.equal(L.qlQuoteDay({ created: "2026-12-28T03:00:00Z" }), "2026-12-27", "the local day");
  assert.equal(L.qlQuoteDay({ updated: "2026-12-28T18:00:00Z" }), "2026-12-28");
});

test("search covers number, name, customer, work, people, phone and lines", () => {
  const q = { no: "Q-26-1042", name: "Rekey", title: "Front doors", tech: "Sam", createdBy: "Ann (dispatch)",
    cust: { phone: "512-555-0142", contact: "Dr. Ruiz" }, lines: [{ text: "Mortise cylinder" }] };
  for (const t of ["q-26-10", "REKEY", "acme", "front", "sam", "ann", "555-0142", "ruiz", "mortise", ""])
    assert.equal(L.qlMatches(q, t, "Acme - North"), true, t);
  assert.equal(L.qlMatches(q, "zeta", "Acme"), false);
  assert.equal(L.qlSum([{ status: "sent", total: 100 }, { status: "declined", total: 50 }, { status: "cancel", total: 7 }, { status: "accepted", total: 1 }]), 101);
});
