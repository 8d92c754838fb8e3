// The key shop's Bill To companies: the shared ids (the office's cases), grouping, the card's
// search, what the job sites owe and their open work orders.
const test = require("node:test");
const assert = require("node:assert/strict");
const BT = require("../../../../shared/webui/billto.js");
const C = require("./btcompanies.js");
const { cases } = require("../../../../tests/fixtures/billto.cases.json");

test("the key shop forms every Bill To id as the office does", () => {
  for (const c of cases) assert.equal(BT.sysBtId(c.sys), c.want, c.what);
});

const bt = (id, name, more, at) => Object.assign({ id, customer: id, thirdParty: true, billTo: Object.assign({ name }, more), updated: at || "2026-01-01" });

test("names differing in case and blanks are one company; a billToId too short is grouped by the name", () => {
  const systems = [bt("a", "ACME  Property Mgmt"), bt("b", "acme property mgmt", {}, "2026-02-01"), Object.assign(bt("c", "Acme Property Mgmt"), { billToId: "ab" }),
    Object.assign(bt("d", "Acme Property Mgmt"), { billToId: "acme-own" })];
  const groups = BT.btGroups(systems);
  const byId = Object.fromEntries(groups.map((g) => [g.id, g]));
  const hashed = byId[BT.btIdFromName("acme property mgmt")];
  assert.deepEqual(Object.keys(byId).sort(), ["acme-own", hashed.id].sort());
  assert.deepEqual(hashed.sites.map((s) => s.id), ["a", "b", "c"]);
  assert.equal(hashed.name, "acme property mgmt", "the newest record's details");
});

test("the companies card's search: name, attention, street, city, e-mail, or 3 digits of the phone; at most 6", () => {
  const groups = BT.btGroups([
    bt("a", "Oak Mgmt", { attn: "Rita", addr1: "1 Elm St", city: "Austin", email: "ap@oak.test", phone: "(512) 555-0199" }),
    bt("b", "Pine Holdings", { phone: "512-777-1234" }),
  ]);
  const rows = [["oak", ["Oak Mgmt"]], ["RITA", ["Oak Mgmt"]], ["elm st", ["Oak Mgmt"]], ["austin", ["Oak Mgmt"]], ["@oak", ["Oak Mgmt"]],
    ["0199", ["Oak Mgmt"]], ["512", ["Oak Mgmt", "Pine Holdings"]], ["51", []], ["holdings", ["Pine Holdings"]], ["", []]];
  for (const [q, want] of rows) assert.deepEqual(C.btcMatches(groups, q).map((g) => g.name), want, q);
  const many = BT.btGroups(Array.from({ length: 9 }, (_, i) => bt("s" + i, "Co " + i)));
  assert.equal(C.btcMatches(many, "co").length, 6);
});

test("what the job sites owe and their open work orders", () => {
  const g = BT.btGroups([bt("a", "Oak"), bt("b", "Oak")])[0];
  const inv = (total, more) => Object.assign({ no: "I", total }, more);
  const orders = [
    { id: "o1", systemId: "a", status: "done", invoice: inv(1000, { due: "2026-12-01" }) },
    { id: "o2", systemId: "b", status: "ready", invoice: inv(2550) },
    { id: "o3", systemId: "a", status: "done", invoice: inv(900) },
    { id: "o4", systemId: "a", status: "done", invoice: inv(700, { void: "2026-01-01" }) },
    { id: "o5", systemId: "b", status: "picked", invoice: inv(0) },
    { id: "o6", systemId: "zz", status: "sent", invoice: inv(5000) },
    { id: "o7", systemId: "a", status: "sent" },
  ];
  const paid = { o3: { amount: 900 }, o1: { amount: 1000, removed: { at: "x" } } };
  assert.deepEqual(C.btcUnpaid(g, orders, paid, "2026-12-28"), { cents: 3550, count: 2, overdue: 1 });
  assert.deepEqual(C.btcInvoices(g, orders, paid).map((r) => r.order.id + ":" + r.state).sort(), ["o1:unpaid", "o2:unpaid", "o3:paid", "o4:void", "o5:paid"]);
  assert.deepEqual(C.btcOpenOrders(g, orders).map((o) => o.id), ["o2", "o7"]);
});

test("the company's surveys: its job sites' only, newest change first, titled and marked sent or in progress", () => {
  const groups = BT.btGroups([bt("s1", "Acme"), bt("s2", "acme"), bt("x", "Other Co")]);
  const acme = groups.find((g) => g.sites.length === 2);
  const sv = (id, systemId, updated, more) => Object.assign({ id, systemId, updated, status: "draft" }, more);
  const rows = C.btcSurveys(acme, [sv("a", "s1", "2026-03-01T10:00:00Z", { title: "  " }), sv("b", "x", "2026-05-01T10:00:00Z"),
    sv("c", "s2", "2026-04-01T10:00:00Z", { title: "Lobby doors", status: "submitted" }), null, sv("d", "", "2026-06-01T10:00:00Z")]);
  assert.deepEqual(rows.map((r) => [r.survey.id, r.title, r.state]),
    [["c", "Lobby doors", "sent to office"], ["a", "Door & lock survey", "in progress"]]);
  assert.deepEqual(C.btcSurveys(acme, null), []);
});
