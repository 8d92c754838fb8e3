const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(global, require("./core.js"));
const { histPdfURL, histMail, histPanel, histDay, histDone, histInvoice, arStatementRow, arStatementTo, arStatementMail } = require("./arpdf.js");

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

// The history panel reads what the PDF reads: cents as cents, the lines' text, the same orders.
test("the history panel's rows and footer", () => {
  const ORDERS = [
    { id: "o1", no: "26-4001", systemId: "S1", created: "2026-03-01T15:00:00Z", status: "done",
      invoice: { no: "26-4001", total: 500, lines: [{ text: " Rekey cylinder ", qty: 2, price: 250 }, { text: "Trip", qty: 1 }, { text: " ", qty: 3 }] } },
    { id: "o2", no: "26-4002", systemId: "S1", created: "2026-04-02T15:00:00Z", status: "hold", keys: [{ symbol: " AA ", qty: 3 }, { desc: "Mailbox" }],
      followUp: { date: "2026-04-07", reason: " parts on order " } },
    { id: "o3", no: "26-4003", systemId: "S1", created: "2026-02-01T15:00:00Z", status: "cancel", invoice: { no: "26-4003", total: 9900, void: {} } },
    { id: "o4", no: "26-4004", systemId: "S1", created: "no day", status: "done", invoice: { no: "26-4004", total: 272195 } },
    { id: "o5", no: "26-4005", systemId: "OTHER", created: "2026-03-01T15:00:00Z", invoice: { no: "26-4005", total: 100 } },
  ];
  const day = (v) => (/^\d{4}-\d{2}-\d{2}T/.test(String(v)) ? String(v).slice(0, 10) : "");
  assert.equal(histDone(ORDERS[0]), "Rekey cylinder x2 \u00b7 Trip");
  assert.equal(histDone(ORDERS[1]), "3 x key AA \u00b7 1 x key Mailbox \u00b7 Return visit needed Apr 7, 2026: parts on order");
  assert.equal(histInvoice(ORDERS[0]), "26-4001 $5.00");
  assert.equal(histInvoice(ORDERS[2]), "26-4003 void");
  assert.equal(histInvoice(ORDERS[1]), "");

  const all = histPanel(ORDERS, "S1", {}, day);
  assert.equal(all.onFile, 4);
  assert.deepEqual(all.list.map((o) => o.no), ["26-4004", "26-4002", "26-4001"], "newest first, no cancelled, the order without a day kept");
  assert.equal(all.foot, "3 work orders \u00b7 2 invoiced, $2,726.95 in all. The PDF lists the same work orders and what was done on each - not the office's own notes on the call.");
  const march = histPanel(ORDERS, "S1", { from: "2026-03-01", to: "2026-03-31", cancelled: true }, day);
  assert.deepEqual(march.list.map((o) => o.no), ["26-4004", "26-4001"]);
  assert.equal(histPanel(ORDERS, "S1", { cancelled: true, to: "2026-02-28" }, day).foot.slice(0, 45), "2 work orders \u00b7 1 invoiced, $2,721.95 in all.");
  assert.equal(histPanel(ORDERS.slice(1, 2), "S1", {}, day).foot.slice(0, 15), "1 work order. T");
  assert.equal(histPanel(ORDERS.slice(0, 1), "S1", { from: "2027-01-01" }, day).foot, "No work orders match these dates.");
  assert.equal(histPanel(ORDERS, "NOBODY", {}, day).foot, "No work orders for this customer yet.");
  // The day of an order as the PDF takes it, and the panel's default.
  for (const [created, want] of [["2026-03-01T15:00:00Z", "2026-03-01"], ["2026-03-05", "2026-03-05"], ["2026-03-05 junk", "2026-03-05"],
    ["no day", ""], ["", ""], [undefined, ""], [12, ""]]) assert.equal(histDay(created), want, String(created));
  assert.equal(histPanel([{ systemId: "S1", status: "done" }], "S1", { to: "2000-01-01" }).list.length, 1, "no created, no day: kept");
  const many = Array.from({ length: 30 }, (_, i) => ({ id: "m" + i, no: String(100 + i), systemId: "S1", created: "2026-01-01T00:00:00Z" }));
  assert.deepEqual([histPanel(many, "S1", {}, day).shown.length, histPanel(many, "S1", { all: true }, day).shown.length], [25, 30]);
  assert.equal(histPanel(many, "S1", {}, day).shown[0].no, "129", "same moment: the higher number first");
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
