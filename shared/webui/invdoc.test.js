process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert");
const D = require("./invdoc.js");

const line = (text, more) => ({ cat: "labor", text, qty: 1, price: 10000, amount: 10000, ...more });

test("a new invoice takes the order's quote, else the newest accepted one made from or for it", () => {
  const Q = (id, more) => ({ id, no: id, status: "accepted", created: "2026-11-01T10:00:00Z", lines: [line("Rekey")], ...more });
  const rows = [
    // [case, order, quotes, quote id wanted]
    ["own quote, even when not accepted", { id: "o1", quoteId: "Q-1" }, [Q("Q-1", { status: "sent" }), Q("Q-2", { orderId: "o1" })], "Q-1"],
    ["own quote cancelled: the linked one", { id: "o1", quoteId: "Q-1" }, [Q("Q-1", { status: "cancel" }), Q("Q-2", { orderId: "o1" })], "Q-2"],
    ["newest of the linked and made-for", { id: "o1" }, [Q("Q-2", { orderId: "o1" }), Q("Q-3", { fromOrder: "o1", created: "2026-11-05T10:00:00Z" })], "Q-3"],
    ["made for it but only sent", { id: "o1" }, [Q("Q-3", { fromOrder: "o1", status: "sent" })], null],
    ["declined", { id: "o1" }, [Q("Q-3", { fromOrder: "o1", status: "declined" })], null],
    ["no described line", { id: "o1" }, [Q("Q-3", { fromOrder: "o1", lines: [line("  ")] })], null],
    ["another order's", { id: "o1" }, [Q("Q-3", { orderId: "o2" })], null],
    ["no quotes loaded", { id: "o1", quoteId: "Q-1" }, null, null],
  ];
  for (const [name, o, quotes, want] of rows) assert.equal((D.quoteFor(o, quotes) || {}).id || null, want, name);
});

test("the quote's lines become the editor's rows in dollars, taxed only when the quote was and the customer isn't exempt", () => {
  const q = { no: "Q-26-0007", taxable: true, lines: [line("Rekey", { qty: 2.5, price: 4999 }), line(""), { cat: "odd", text: "Closer", no: "DC-1", qty: 0, price: 12000 }, line("", { price: 500 })] };
  const s = D.fromQuote(q, false);
  assert.deepEqual(s.rows, [
    { cat: "labor", text: "Rekey", qty: "2.5", price: "49.99", no: "" },
    { cat: "labor", text: "", qty: "1", price: "100.00", no: "" },
    { cat: "labor", text: "Closer", qty: "1", price: "120.00", no: "DC-1" },
    { cat: "labor", text: "", qty: "1", price: "5.00", no: "" },
  ]);
  assert.equal(s.taxable, true);
  assert.match(s.notice, /quote Q-26-0007/);
  assert.equal(D.fromQuote(q, true).taxable, false);
  assert.equal(D.fromQuote({ ...q, taxable: false }, false).taxable, false);
});

test("the printed page: work order # only when its digits differ, terms and due only while owed, two parties for a billed company", () => {
  const fmt = { date: (at) => "D:" + String(at).slice(0, 10), day: (d) => "d:" + d };
  const sys = { customer: "Oak Plaza", site: "East gate", terms: "net15", sigCard: { contact: { name: "Pat", addr1: "1 Oak St", city: "Austin", state: "TX", zip: "78701", phones: [{ num: "" }, { num: "512-555-0100" }] } } };
  const billed = { ...sys, thirdParty: true, billTo: { name: "Oakridge Mgmt", terms: "net30", attn: "Lee", addr1: "9 Main", city: "Dallas", state: "TX", zip: "75201", email: "ap@oak.test" } };
  const o = (more, inv) => ({ no: "26-1042", type: "Rekey", tech: "Sam", po: "", ...more, invoice: { no: "26-1042", date: "2026-11-20T16:00:00Z", tech: "", ...inv } });
  const facts = (m) => m.facts.map(([k, v]) => k + "=" + v).join("|");
  const rows = [
    // [case, order, system, paid, facts]
    ["same digits, owed, own terms", o(), sys, false, "Invoice #=26-1042|Date=D:2026-11-20|Call type=Rekey|Technician=Sam|Terms=Net 15|Due=d:2026-12-05"],
    ["other digits, PO, billed company's terms", o({ no: "WO 1041", po: "J-7" }), billed, false, "Invoice #=26-1042|Date=D:2026-11-20|Work order #=WO 1041|Call type=Rekey|PO / job #=J-7|Technician=Sam|Terms=Net 30|Due=d:2026-12-20"],
    ["paid", o(), sys, true, "Invoice #=26-1042|Date=D:2026-11-20|Call type=Rekey|Technician=Sam"],
    ["cancelled", o({}, { void: { reason: "x" }, tech: "Ann" }), sys, false, "Invoice #=26-1042|Date=D:2026-11-20|Call type=Rekey|Technician=Ann"],
  ];
  for (const [name, order, s, paid, want] of rows) assert.equal(facts(D.printModel(order, s, paid, fmt)), want, name);

  const one = D.printModel(o(), sys, false, fmt);
  assert.equal(one.billed, false);
  assert.deepEqual(one.parties, [{ label: "Bill to", lines: ["Oak Plaza", "East gate", "Attn: Pat", "1 Oak St", "Austin, TX 78701"] }]);
  const two = D.printModel(o(), billed, false, fmt);
  assert.equal(two.billed, true);
  assert.deepEqual(two.parties, [
    { label: "Job site", lines: ["Oak Plaza", "East gate", "1 Oak St", "Austin, TX 78701", "Contact: Pat", "512-555-0100"] },
    { label: "Bill to", lines: ["Oakridge Mgmt", "9 Main", "Dallas, TX 75201", "Attn: Lee", "ap@oak.test"] },
  ]);
  const typed = D.printModel({ no: "1", invoice: { no: "1", date: "2026-11-20T16:00:00Z" }, cust: { name: "Walk-in", site: "walk-in", contact: "Jo", addr1: "5 Elm" } }, null, false, fmt);
  assert.deepEqual(typed.parties[0].lines, ["Walk-in", "Attn: Jo", "5 Elm"]);
});

test("the key shop's printed page: the order # always, Type, From for its own sale, and the heading over the lines", () => {
  const fmt = { date: (at) => "D:" + String(at).slice(0, 10), day: (d) => "d:" + d };
  const shop = D.hooks("keyshop");
  const sys = { customer: "Oak Plaza" };
  const billed = { ...sys, thirdParty: true, billTo: { name: "Oakridge Mgmt" } };
  const o = (more, inv) => ({ no: "26-1042", type: "Key shop sale", ...more, invoice: { no: "26-1042", date: "2026-11-20T16:00:00Z", tech: "Key shop", ...inv } });
  const facts = (m) => m.facts.map(([k, v]) => k + "=" + v).join("|");
  const rows = [
    // [case, order, system, facts, heading]
    ["own sale", o(), sys, "Invoice #=26-1042|Date=D:2026-11-20|Order #=26-1042|Type=Key shop sale|From=Key shop", "Invoice"],
    ["billed to another company", o(), billed, "Invoice #=26-1042|Date=D:2026-11-20|Order #=26-1042|Type=Key shop sale|Technician=Key shop", "Invoice"],
    ["a technician's work", o({ type: "Rekey" }, { tech: "Sam" }), sys, "Invoice #=26-1042|Date=D:2026-11-20|Order #=26-1042|Type=Rekey|Technician=Sam", "Work performed"],
  ];
  for (const [name, order, s, want, heading] of rows) {
    const m = D.printModel(order, s, true, fmt, shop);
    assert.equal(facts(m), want, name);
    assert.equal(m.heading, heading, name);
  }
  assert.equal(D.printModel(o(), sys, true, fmt).heading, "Work performed", "the office's heading stays");
});

test("the desks differ by hook values: pills and made-by lines", () => {
  const office = D.hooks("office");
  const shop = D.hooks("keyshop");
  const keys = (inv, paid, hk) => D.pills(inv, paid, hk).map((p) => p.key + (p.text ? ":" + p.text : "")).join(",");
  const rows = [
    // [invoice, paid, office pills, key shop pills]
    [{ sent: { at: "x" } }, true, "paid,sent:\u{1F4E8} Sent", "paid"],
    [{ void: { reason: "x" }, edited: {}, prebill: true }, false, "void:Cancelled,sent:\u{1F4E8} Not sent", "void:Cancelled"],
    [{ edited: {}, prebill: true }, false, "edited:Edited,prebill:Billed early,sent:\u{1F4E8} Not sent", "edited:Edited"],
  ];
  for (const [inv, paid, o, s] of rows) {
    assert.equal(keys(inv, paid, office), o, JSON.stringify(inv));
    assert.equal(keys(inv, paid, shop), s, JSON.stringify(inv));
  }
  const made = [
    // [invoice, office, key shop]
    [{ source: "Key order" }, "Made by the key shop when the key order was marked ready", "Made by the key shop when the key order was marked ready"],
    [{ source: "Key shop" }, "Made by the technician in Tessary Rovarin", "Made in the key shop (Tessary Bitwell)"],
    [{ tech: " Sam " }, "Made by Sam in Tessary Rovarin", "Made by Sam in Tessary Rovarin"],
  ];
  for (const [inv, o, s] of made) {
    assert.equal(office.madeBy(inv), o);
    assert.equal(shop.madeBy(inv), s);
  }
  assert.equal(office.rate({}), 0.0825);
  assert.equal(shop.rate({ taxRate: 0.07 }), 0.07);
  assert.equal(shop.by, "Key shop");
  assert.equal(D.hooks("nonsense"), office);
});

test("the invoice CSV rows: amounts as numbers, texts guarded against formulas, the paid state by the receivables row", () => {
  const { csv } = require("./csv.js");
  const { money } = require("./money.js");
  const o = (id, inv, more) => ({ id, no: "26-" + id, type: "Rekey", po: "", ...more, invoice: { no: "26-" + id, date: "2026-11-20T16:00:00Z", subtotal: 10000, tax: 825, total: 10825, lines: [{ text: "=HYPERLINK(\"x\")", qty: 1.5, price: 6667 }], ...inv } });
  const all = [
    { o: o("1", { void: { reason: "+dup" } }), st: "cancelled" },
    { o: o("2", { edited: {} }, { po: "@P-9" }), st: "unpaid", row: { pastDue: true } },
    { o: o("3", { taxExempt: true }), st: "unpaid", row: {} },
    { o: o("4"), st: "checking" },
    { o: o("5"), st: "paid" },
  ];
  const lines = csv(D.customerCsv(all, () => "-Sam", money)).split("\r\n");
  assert.equal(lines[0], "Invoice #,Date,Order #,Call type,Technician,PO #,Line items,Subtotal,Sales tax,Total,Tax exempt,Status,Paid / unpaid");
  assert.deepEqual(lines.slice(1), [
    `26-1,2026-11-20,26-1,Rekey,'-Sam,,"'=HYPERLINK(""x"") x1.5 @ $66.67",100,8.25,108.25,,Cancelled - +dup,Cancelled`,
    `26-2,2026-11-20,26-2,Rekey,'-Sam,'@P-9,"'=HYPERLINK(""x"") x1.5 @ $66.67",100,8.25,108.25,,Edited,Unpaid - overdue`,
    `26-3,2026-11-20,26-3,Rekey,'-Sam,,"'=HYPERLINK(""x"") x1.5 @ $66.67",100,8.25,108.25,Yes,,Unpaid - current`,
    `26-4,2026-11-20,26-4,Rekey,'-Sam,,"'=HYPERLINK(""x"") x1.5 @ $66.67",100,8.25,108.25,,,Unpaid`,
    `26-5,2026-11-20,26-5,Rekey,'-Sam,,"'=HYPERLINK(""x"") x1.5 @ $66.67",100,8.25,108.25,,,Paid`,
  ]);
  const stats = csv(D.statsCsv([o("6")], { customer: () => "=Acme", custType: () => "Commercial", tech: () => "Sam" }, money)).split("\r\n");
  assert.equal(stats[0], "Invoice #,Date,Customer,Order #,Call type,Customer type,Technician,PO #,Line items,Subtotal,Sales tax,Total,Tax exempt");
  assert.equal(stats[1], `26-6,2026-11-20,'=Acme,26-6,Rekey,Commercial,Sam,,"'=HYPERLINK(""x"") x1.5 @ $66.67",100,8.25,108.25,`);
  const shop = csv(D.statsCsv([o("6")], { customer: () => "=Acme", custType: () => "Commercial", tech: () => "Sam" }, money, D.hooks("keyshop"))).split("\r\n");
  assert.equal(shop[0], "Invoice #,Date,Customer,Order #,Type,Technician,PO #,Line items,Subtotal,Sales tax,Total,Tax exempt", "the key shop's: Type, no customer type");
  assert.equal(shop[1], `26-6,2026-11-20,'=Acme,26-6,Rekey,Sam,,"'=HYPERLINK(""x"") x1.5 @ $66.67",100,8.25,108.25,`);
});

test("corrections change the fresh invoice and give the history note in cents by decimal rounding", () => {
  assert.equal(D.hooks("keyshop").rate({ taxable: true }), 0.0825, "no rate on file: the default");
  assert.equal(D.hooks("keyshop").rate({ taxRate: 0.0625 }), 0.0625);
  const rows = [
    // [lines, taxed, total before, {subtotal, tax, total}]
    [[{ amount: 10000 }], true, 5000, { subtotal: 10000, tax: 825, total: 10825 }],
    [[{ amount: 10000 }], false, 5000, { subtotal: 10000, tax: 0, total: 10000 }],
    [[{ amount: 200 }], true, 0, { subtotal: 200, tax: 17, total: 217 }],
    [[{ amount: 333 }, { amount: 667 }], true, 0, { subtotal: 1000, tax: 83, total: 1083 }],
  ];
  for (const [lines, taxed, before, want] of rows) {
    const inv = { no: "26-5", total: before };
    const note = D.fix.edit(inv, "26-5", lines, taxed, D.hooks("keyshop").rate(inv), " fixed ", "2026-12-28T10:00:00Z", "Key shop", false);
    assert.deepEqual({ subtotal: inv.subtotal, tax: inv.tax, total: inv.total }, want, JSON.stringify(lines));
    assert.deepEqual([inv.taxable, inv.auto, inv.taxExempt, inv.taxRate, inv.edited.by, inv.edited.note], [taxed, false, false, 0.0825, "Key shop", "fixed"]);
    assert.equal(note, "Invoice 26-5 edited: $" + (before / 100).toFixed(2) + " \u2192 " + money(want.total) + " - fixed");
  }
  const office = { total: 100 };
  D.fix.edit(office, "1", [{ amount: 100 }], false, 0.0825, "", "t", "Dana");
  assert.equal("taxExempt" in office, false, "the office's edit leaves the exempt mark as it was");

  const inv = { no: "26-6", total: 2500 };
  assert.equal(D.fix.cancel(inv, "26-6", "$25.00", "  Billed twice ", "t1", "Key shop"), "Invoice 26-6 ($25.00) cancelled - Billed twice");
  assert.deepEqual(inv.void, { at: "t1", by: "Key shop", reason: "Billed twice" });
  assert.equal(D.fix.restore(inv, "26-6"), "Invoice 26-6 restored");
  assert.equal(inv.void, undefined);
});
