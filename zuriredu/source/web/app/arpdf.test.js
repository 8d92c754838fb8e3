const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(global, require("./core.js"));
const { histPdfURL, histMail, arStatementRow, arStatementTo, arStatementMail } = require("./arpdf.js");

const COMPANY = { name: "Lock Co", phone: "555-0100", email: "" };

test("the history PDF's address carries only what is set", () => {
  const cases = [
    [["S1", {}, false], "/api/history.pdf?sys=S1"],
    [["S 1", { from: "2026-03-01", to: "2026-03-31", cancelled: true }, true],
      "/api/history.pdf?sys=S%201&from=2026-03-01&to=2026-03-31&cancelled=1&download=1"],
    [["S1", { to: "2026-03-31", cancelled: false }, false], "/api/history.pdf?sys=S1&to=2026-03-31"],
  ];
  for (const [args, want] of cases) assert.equal(histPdfURL(...args), want);
});

test("the history e-mail", () => {
  const base = { customer: "A/B: Co", site: "Plant 2", contactName: " Pat  Smith ", contactEmail: "pat@x.com", count: 1,
    today: "2026-03-05", company: COMPANY, dateText: fmtD };
  const m = histMail({ ...base, from: "2026-03-01", to: "2026-03-31" });
  assert.equal(m.subject, "Work order history - A/B: Co - Plant 2");
  assert.equal(m.body, "Hello Pat,\n\nAs requested, attached is the work order history for A/B: Co \u2014 Plant 2 from 3/1/2026 to 3/31/2026" +
    " - 1 work order, with what was done on each.\n\nPlease let us know if you have any questions.\n\nThank you for your business,\nLock Co\n555-0100\n");
  assert.equal(m.attName, "Work order history - AB Co - 2026-03-05.pdf");
  assert.equal(m.to, "pat@x.com");
  const periods = [[{ from: "2026-03-01" }, " since 3/1/2026 - 2 work orders"], [{ to: "2026-03-31" }, " through 3/31/2026 - 2"],
    [{}, "Plant 2 - 2 work orders"]];
  for (const [f, want] of periods) assert.ok(histMail({ ...base, ...f, count: 2, contactName: "" }).body.includes(want), want);
  assert.ok(histMail({ ...base, contactName: "" }).body.startsWith("Hello,\n"));
});

const ROWS = [
  { invoiceNo: "100", date: "2026-01-02", balance: 12000, total: 20000, pastDue: true, customer: "Acme", site: "", custKey: "S1" },
  { invoiceNo: "101", date: "2026-03-01", balance: 5000, total: 5000, pastDue: false, customer: "Acme", site: "", custKey: "S1" },
];

test("the statement row and its e-mail", () => {
  const row = arStatementRow(ROWS);
  assert.equal(row.head, "All 2 open invoices");
  assert.equal(row.pastDue, " \u00b7 $120.00 past due");
  assert.equal(row.owed, "$170.00");
  assert.equal(row.mail, "\u2709\uFE0F Email all 2 invoices");
  assert.equal(arStatementRow([ROWS[1], ROWS[1]]).pastDue, "");

  const sys = { sigCard: { contact: { name: "Sam Site", email: "sam@x.com" } } };
  const m = arStatementMail({ rows: ROWS, sys, asOf: "2026-03-05", company: COMPANY, dateText: fmtD });
  assert.equal(m.to, "sam@x.com");
  assert.equal(m.subject, "Open invoices from Lock Co - Acme");
  assert.equal(m.body, "Hello Sam,\n\nAttached are the 2 open invoices for Acme, all in one PDF - a statement listing each one first, then the invoices:\n\n" +
    "   Invoice 100  -  1/2/2026  -  $120.00 (of $200.00)  -  PAST DUE\n   Invoice 101  -  3/1/2026  -  $50.00\n\n" +
    "Total owed: $170.00 ($120.00 past due)\n\nPlease include the invoice numbers with your payment.\n\nThank you for your business,\nLock Co\n555-0100\n");
  assert.equal(m.attName, "Open invoices - Acme - 2026-03-05.pdf");
  assert.equal(m.attURL, "/api/ar/statement.pdf?key=S1");
  assert.equal(m.sent, "The 2 open invoices");
});

test("who gets the statement", () => {
  const third = { thirdParty: true, billTo: { name: "PM LLC", attn: "Pat", email: "" }, sigCard: { contact: { name: "Sam", email: "sam@x.com" } } };
  assert.deepEqual(arStatementTo(third), { name: "Pat", email: "sam@x.com" });
  assert.deepEqual(arStatementTo({ ...third, billTo: { name: "PM LLC", attn: "Pat", email: "pm@x.com" } }), { name: "Pat", email: "pm@x.com" });
  assert.deepEqual(arStatementTo({ ...third, thirdParty: false }), { name: "Sam", email: "sam@x.com" });
  assert.deepEqual(arStatementTo(null, { contact: " Tom ", email: "t@x.com" }), { name: "Tom", email: "t@x.com" });
});
