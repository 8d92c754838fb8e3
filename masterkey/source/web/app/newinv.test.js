// A new invoice's save checks in their order, the invoice and the new work order written.
const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("../../../../shared/webui/invrules.js");
const N = require("./newinv.js");
const { lineCents } = require("../../../../shared/webui/money.js");

const work = (more) => ({ box: { sysId: "s1", typed: null }, fromId: "", lines: [], tax: true, notes: "", po: "", ...more });
const line = (price) => ({ cat: "part", text: "Padlock", qty: 1, price });

test("the save checks come in order, each with its sentence", () => {
  const server = { server: true };
  const rows = [
    // [case, work, lines for saving, ctx, answer]
    ["no customer", work({ box: { sysId: "", typed: { name: " " } } }), { error: "A line has a price but no description." }, server,
      { stop: "Pick the customer, or type in the name of a customer who isn't on file." }],
    ["a typed customer will do", work({ box: { sysId: "", typed: { name: "Tina" } } }), { lines: [line(100)] }, server, {}],
    ["an order's invoice has its customer", work({ box: { sysId: "", typed: null }, fromId: "o1" }), { lines: [line(100)] }, server, {}],
    ["the line table's refusal", work(), { error: "A line has a price but no description." }, server, { stop: "A line has a price but no description." }],
    ["no line", work(), { lines: [] }, server, { stop: "Add at least one line to the invoice." }],
    ["one free line", work(), { lines: [line(0), line(100)] }, server, { ask: "1 line has no price ($0.00). Save anyway?" }],
    ["two free lines", work(), { lines: [line(0), line(0)] }, server, { ask: "2 lines have no price ($0.00). Save anyway?" }],
    ["asked already", work(), { lines: [line(0)] }, { server: true, asked: true }, {}],
    ["no server", work(), { lines: [line(100)] }, { server: false }, { stop: "Run TessaryBitwell to make invoices." }],
  ];
  for (const [name, d, saved, ctx, want] of rows) assert.deepEqual(N.niCheck(d, saved, ctx), want, name);
});

test("the invoice in cents: $100.00 taxed is 825 tax and 10825 in all; an exempt customer is never taxed", () => {
  const rows = [
    // [tax ticked, exempt, tax, total]
    [true, false, 825, 10825], [false, false, 0, 10000], [true, true, 0, 10000], [false, true, 0, 10000],
  ];
  for (const [tick, exempt, tax, total] of rows) {
    const inv = N.niInvoice("26-9", [line(10000)], work({ tax: tick }), exempt, "2026-12-28T10:00:00Z", lineCents, R.totals);
    assert.deepEqual([inv.tax, inv.total, inv.taxable, inv.taxExempt], [tax, total, tick && !exempt, exempt], tick + " " + exempt);
  }
  const inv = N.niInvoice("26-9", [{ cat: "key", text: "Key", qty: 0.1, price: 285 }, line(1000)], work({ notes: "  Thanks  " }), false, "t", lineCents, R.totals);
  assert.deepEqual(inv.lines.map((l) => l.amount), [29, 1000], "0.1 x 285 is 29 cents by decimal rounding");
  assert.deepEqual([inv.subtotal, inv.tax, inv.total, inv.no, inv.tech, inv.source, inv.taxRate, inv.note, inv.notes], [1029, 85, 1114, "26-9", "Key shop", "Key shop", 0.0825, "Amounts in cents", "Thanks"]);
  assert.equal("notes" in N.niInvoice("1", [line(1)], work({ notes: "  " }), false, "t", lineCents, R.totals), false);
});

test("the new work order of an invoice made on its own", () => {
  const inv = { no: "26-40", total: 500 };
  const typed = work({ box: { sysId: "", typed: { name: " Tina ", phone: "", site: "Shop" } }, po: " PO-1 " });
  const o = N.niOrder("26-40", typed, inv, "2026-12-28T10:00:00Z", N.niHistoryNote("26-40", "$5.00", ""), null);
  assert.deepEqual([o.id, o.no, o.status, o.type, o.priority, o.systemId, o.tech, o.bitwell, o.takenBy, o.delivery, o.po, o.invoice],
    ["o26-40", "26-40", "done", "Key shop sale", "normal", "", "Key shop", true, "Key shop", "Customer pickup", "PO-1", inv]);
  assert.deepEqual(o.cust, { name: "Tina", site: "Shop" }, "blank members dropped");
  assert.deepEqual(o.history, [{ at: "2026-12-28T10:00:00Z", by: "Key shop", status: "done", note: "Invoice 26-40 made in the key shop - $5.00" }]);
  const q = N.niOrder("26-41", work(), inv, "t", N.niHistoryNote("26-41", "$5.00", "Q-7"), { id: "Q-7", sales: ["Ann", " "] });
  assert.deepEqual([q.quoteId, q.sales, q.cust, q.history[0].note], ["Q-7", ["Ann"], {}, "Invoice 26-41 made in the key shop - $5.00 (from quote Q-7)"]);
  assert.deepEqual(N.niRowsOf([{ section: "keys", text: "Key - AA", qty: 2, price: "4.50", no: "" }, { section: "labor", text: "Rekey", qty: 1, price: "" }]),
    [{ cat: "key", text: "Key - AA", qty: "2", price: "4.50", no: "" }, { cat: "labor", text: "Rekey", qty: "1", price: "", no: "" }]);
});
