// A customer's invoices as both desks list them: each desk's values (the key shop's list of every
// customer with the search, the 300 rows drawn, its columns, group headings and status texts, its
// count line and empty sentences) and what the list shows for a customer or for all.
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("./kit.js"), require("./money.js"));
const L = require("./invlistui.js");

const office = L.desk("office");
const shop = L.desk("keyshop");
const text = (parts) => parts.map(([t, b]) => (b ? "*" + t + "*" : t)).join("");
const order = (n, sys, inv) => ({ id: "o" + n, no: "N" + n, systemId: sys, invoice: { no: "I" + n, date: new Date(Date.UTC(2026, 0, 1) + n * 3600000).toISOString(), total: 1000, tax: 80, ...inv } });

test("each desk's values: the key shop's list has more and names its columns otherwise", () => {
  const rows = [
    // [value, office, key shop]
    ["tableId", "custInvTable", "invTable"],
    ["csvId", "custInvCsv", "invCsv"],
    ["orderHead", "Work order", "Order"],
    ["typeHead", "Call type", "Type"],
    ["printPick", true, false],
    ["search", false, "Search invoice #, customer, order #, work, technician, PO"],
    ["everyCustomer", false, true],
    ["limit", 0, 300],
    ["countVoid", false, true],
  ];
  for (const [key, want, wantShop] of rows) assert.deepEqual([key, office[key], shop[key]], [key, want, wantShop]);
  assert.deepEqual(L.heads(office, true), ["Invoice #", "Date", "Work order", "Call type", "Technician", "Subtotal", "Tax", "Total", "Status", ""]);
  assert.deepEqual(L.heads(shop, true), ["Invoice #", "Date", "Order", "Type", "Technician", "Subtotal", "Tax", "Total", "Status", ""]);
  assert.deepEqual(L.heads(shop, false), ["Invoice #", "Date", "Customer", "Order", "Type", "Technician", "Subtotal", "Tax", "Total", ""], "every customer: a Customer column, no status");
  assert.equal(L.desk("nonsense"), office);
});

test("the groups' headings and the status column, by desk", () => {
  const row = (more) => ({ balance: 1000, total: 1000, days: 12, pastDue: false, due: "2026-12-01", ...more });
  const g = [{ o: order(1, "s"), st: "unpaid", row: row({ balance: 400, pastDue: true }) }, { o: order(2, "s"), st: "checking", row: null }];
  assert.equal(office.groupHead("unpaid", g, money), "\u{1F534} Unpaid (2) \u00b7 $14.00 owed \u00b7 1 overdue");
  assert.equal(office.groupHead("unpaid", [g[1]], money), "\u{1F534} Unpaid (1) \u00b7 $10.00 owed \u00b7 all current");
  assert.equal(office.groupHead("paid", g, money), "\u2705 Paid (2) \u00b7 $20.00");
  assert.equal(shop.groupHead, office.groupHead, "the key shop's groups read as the office's");
  const f = { paid: { date: "2026-12-01" }, paidDay: (p) => "on " + p.date, arDay: (d) => "day " + d, money };
  const cases = [
    // [row, status at both desks]
    [{ st: "cancelled" }, "Cancelled"],
    [{ st: "checking" }, "checking\u2026"],
    [{ st: "paid" }, "Paid on 2026-12-01"],
    [{ st: "unpaid", row: row() }, "Current \u00b7 12 days"],
    [{ st: "unpaid", row: row({ pastDue: true, balance: 400 }) }, "Overdue \u00b7 12 days \u00b7 was due day 2026-12-01 \u00b7 $4.00 still owed"],
  ];
  for (const [x, want] of cases) assert.deepEqual([office.status(x, f), shop.status(x, f)], [want, want], x.st);
  assert.equal(office.status({ st: "paid" }, { ...f, paid: null }), "Paid", "no paid record on file");
});

test("what the list shows: one customer's groups, or every customer's newest 300 with the sentence", () => {
  const orders = [];
  for (let n = 0; n < 450; n++) orders.push(order(n, n % 3 ? "bolt" : "acme", n === 6 ? { void: { reason: "x" } } : {}));
  orders.reverse();
  const acme = { id: "acme" };
  const rowOf = (id) => (id === "o9" ? { balance: 1000, total: 1000 } : null);
  const paid = () => null;
  const all = L.model(shop, orders, null, false, rowOf, true, paid);
  assert.deepEqual([all.grouped, all.shown.length, all.shown[0].id, all.more], [false, 300, "o449", "Showing the newest 300 of 450 - search to narrow it down (Export CSV has them all)."]);
  assert.equal(all.heads[2], "Customer");
  const mine = orders.filter((o) => o.systemId === "acme");
  const one = L.model(shop, mine, acme, true, rowOf, true, paid);
  assert.deepEqual([one.grouped, one.groups.unpaid.map((x) => x.o.id), one.groups.cancelled.map((x) => x.o.id), one.groups.paid.length], [true, ["o9"], ["o6"], 148]);
  assert.equal(L.model(shop, orders, acme, false, rowOf, true, paid).grouped, false, "Only unticked: every customer");
  const officeOne = L.model(office, mine, acme, true, rowOf, false, paid);
  assert.deepEqual([officeOne.grouped, officeOne.shown.length, officeOne.more], [true, 150, ""], "the office draws every row");
  assert.equal(officeOne.groups.unpaid.length, 149, "before the rows load, not marked paid with a total: checking, listed as unpaid");
  assert.equal(L.moreNote(300, 300), "");
});

test("the count line's figures and the empty list's sentences", () => {
  const list = [order(1, "s", { total: 10825, tax: 825 }), order(2, "s", { total: 500, tax: 0 }), order(3, "s", { total: 900, tax: 50, void: {} })];
  assert.deepEqual(L.sums(list, shop.countVoid), { count: 3, total: 11325, tax: 825 }, "the key shop counts cancelled invoices, which add nothing");
  assert.deepEqual(L.sums(list, office.countVoid), { count: 2, total: 11325, tax: 825 }, "the office leaves them out");
  const rows = [
    // [desk, search, customer, only, sentence]
    [shop, "void", "Acme", true, "No invoices match \u201cvoid\u201d for Acme - untick *Only Acme* to search every customer."],
    [shop, "void", "Acme", false, "No invoices match \u201cvoid\u201d."],
    [shop, "", "Acme", true, "No invoices for Acme yet. Use *+ New invoice* to make one."],
    [shop, "", "", false, "No invoices yet."],
    [office, "", "Acme", true, "No invoices for Acme yet. They show up here when a technician uses \u{1F9FE} Complete to invoice on one of this customer's calls."],
  ];
  for (const [d, q, cust, only, want] of rows) assert.equal(text(d.empty(q, cust, only)), want);
});
