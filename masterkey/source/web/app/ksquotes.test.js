// The key shop's quote values: who made a quote and its technician, the work-order note, when a
// quote may become an invoice, the invoice it opens and the save that marks the quote afterwards.
const test = require("node:test");
const assert = require("node:assert/strict");
const K = require("./ksquotes.js");

test("who made a quote and the technician shown", () => {
  for (const [createdBy, want] of [["Dana (dispatch)", "Dana"], ["Sam (key shop)", "Sam"], ["Lee", "Lee"], ["Key shop (key shop)", "Key shop"], [undefined, ""]])
    assert.equal(K.kqMadeBy({ createdBy }), want, String(createdBy));
  for (const [tech, want] of [["", "Key shop"], [undefined, "Key shop"], ["KEY SHOP", "Key shop"], ["key-shop", "Key shop"], ["keyshop", "Key shop"], ["Sam", "Sam"], ["key shops", "key shops"]])
    assert.equal(K.kqTech({ tech }), want, String(tech));
});

test("the work-order note: an invoiced key shop sale, a work order made for, one linked, none on file", () => {
  const orders = [
    { id: "o7", no: "26-7", type: "Key shop sale", status: "done", invoice: { no: "26-7" } },
    { id: "o8", no: "26-8", type: "Key shop sale", status: "progress" },
    { id: "o9", no: "26-9", type: "Rekey", status: "new", invoice: { no: "26-9" } },
  ];
  const rows = [
    [{ orderId: "o7" }, { kind: "invoice", no: "26-7", invNo: "26-7" }],
    [{ orderId: "o8" }, { kind: "linked", no: "26-8" }],
    [{ fromOrder: "o9" }, { kind: "made", no: "26-9" }],
    [{ orderId: "o9", fromOrder: "o8" }, { kind: "linked", no: "26-9" }, "orderId comes before fromOrder"],
    [{ orderId: "o1" }, null],
    [{}, null],
  ];
  for (const [q, want, why] of rows) {
    const n = K.kqOrderNote(q, orders);
    assert.deepEqual(n && { kind: n.kind, no: n.order.no, ...(n.invNo ? { invNo: n.invNo } : {}) }, want, why || JSON.stringify(q));
  }
});

test("a quote may become an invoice only when saved, still wanted and on no work order", () => {
  const rows = [
    [{ id: "Q1", status: "draft" }, true],
    [{ id: "Q1", status: "accepted" }, true],
    [{ id: "", status: "draft" }, false],
    [{ id: "Q1", status: "declined" }, false],
    [{ id: "Q1", status: "cancel" }, false],
    [{ id: "Q1", status: "sent", orderId: "o1" }, false],
    [{ id: "Q1", status: "sent", orderNo: "26-1" }, false],
    [{ id: "Q1", status: "sent", fromOrder: "o1" }, false],
  ];
  for (const [q, want] of rows) assert.equal(K.kqCanInvoice(q), want, JSON.stringify(q));
});

test("the invoice opened from a quote: its customer, tax flag and lines with dollar prices", () => {
  const lines = [{ cat: "labor", text: "Rekey", no: "", qty: 1.5, price: 8250 }, { cat: "key", text: "Key - AA", no: "KW1", qty: 10, price: 285 }, { cat: "part", text: "Pin kit", qty: 2 }];
  const onSys = K.kqInvoiceFrom({ systemId: "s1", cust: { name: "Acme" }, taxable: false, lines });
  assert.deepEqual(onSys.lines, [
    { cat: "labor", text: "Rekey", no: "", qty: "1.5", price: "82.50" },
    { cat: "key", text: "Key - AA", no: "KW1", qty: "10", price: "2.85" },
    { cat: "part", text: "Pin kit", no: "", qty: "2", price: "" },
  ]);
  assert.equal(onSys.sysId, "s1");
  assert.equal(onSys.typed, null, "a key system on file is not typed");
  assert.equal(onSys.tax, false, "an untaxed quote opens an untaxed invoice");
  const typed = K.kqInvoiceFrom({ cust: { name: "Walk-in", phone: "2105550123" }, taxable: true, lines: [] });
  assert.deepEqual(typed.typed, { name: "Walk-in", phone: "2105550123" });
  assert.equal(typed.tax, true);
});

test("once invoiced the quote is saved on the order: accepted unless declined or cancelled, with the order number and note", () => {
  const order = { id: "o26-0042", no: "26-0042", invoice: { no: "26-0042" } };
  const q = (status) => ({ id: "Q-26-1", status, updated: "2026-12-01T10:00:00Z", cust: { name: "Walk-in" }, taxable: true,
    lines: [{ cat: "part", text: "Padlock", qty: 1, price: 10000 }] });
  for (const [status, want] of [["draft", "accepted"], ["sent", "accepted"], ["accepted", "accepted"], ["declined", "declined"], ["cancel", "cancel"]]) {
    const { body, error } = K.kqAcceptedBody(q(status), order, "Key shop", null, "2026-12-28");
    assert.equal(error, undefined);
    assert.equal(body.status, want, status);
    assert.equal(body.orderId, "o26-0042");
    assert.equal(body.orderNo, "26-0042");
    assert.equal(body.statusNote, "Invoice 26-0042 made from the quote");
    assert.equal(body.base, "2026-12-01T10:00:00Z", "saved over the version on screen");
    assert.deepEqual(body.lines, [{ cat: "part", text: "Padlock", no: "", qty: 1, price: 10000 }]);
    assert.equal(body.tax, true);
  }
});

test("the work-order picker: no cancelled ones, newest first, at most 60", () => {
  const orders = [{ id: "a", created: "2026-01-02T00:00:00Z" }, { id: "b", created: "2026-03-01T00:00:00Z", status: "cancel" }, { id: "c", created: "2026-02-01T00:00:00Z" }, null];
  assert.deepEqual(K.kqPickList(orders).map((o) => o.id), ["c", "a"]);
  const many = Array.from({ length: 70 }, (_, n) => ({ id: "o" + n, created: "2026-01-01T00:00:" + String(n % 60).padStart(2, "0") + "Z" }));
  assert.equal(K.kqPickList(many).length, 60);
});
