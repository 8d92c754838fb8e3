// The key shop's Invoices tab rules: the list and its search, the CSV, the tax row and when tax is
// charged.
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("../../../../shared/webui/kit.js"), require("../../../../shared/webui/money.js"));
const L = require("./invlist.js");
const { invTaxed } = require("./invfix.js");

const sys = { acme: { id: "acme", customer: "Acme", site: "Dock 2", regNo: "R-9" } };
const of = { sys: (o) => sys[o.systemId] || null, date: (at) => "date:" + at.slice(0, 10), money };
const order = (id, more, inv) => ({ id, no: "N" + id, type: "Rekey", systemId: "acme", ...more, invoice: { no: "I" + id, date: "2026-03-0" + id.slice(-1) + "T10:00:00Z", total: 1000, lines: [], ...inv } });

test("the list: every invoice newest first, or one customer's; the search looks in every listed field", () => {
  const orders = [order("o1"), order("o3", { systemId: "bolt", cust: { name: "Typed Tina", phone: "210-555", contact: "Ray" } }), order("o2", {}, { void: { reason: "x" } }), { id: "o4" }, null];
  assert.deepEqual(L.ilList(orders, { q: "" }, of).map((o) => o.id), ["o3", "o2", "o1"]);
  assert.deepEqual(L.ilList(orders, { only: true, sys: "acme", q: "" }, of).map((o) => o.id), ["o2", "o1"]);
  assert.deepEqual(L.ilList(orders, { only: false, sys: "acme", q: "" }, of).length, 3, "Only unticked lists every customer");
  const finds = [
    // [search, order ids found]
    ["VOID", ["o2"]], ["cancelled", ["o2"]], ["io3", ["o3"]], ["no1", ["o1"]], ["dock 2", ["o2", "o1"]], ["r-9", ["o2", "o1"]], ["typed tina", ["o3"]],
    ["210-555", ["o3"]], ["ray", ["o3"]], ["date:2026-03-01", ["o1"]], ["$10.00", ["o3", "o2", "o1"]], ["rekey", ["o3", "o2", "o1"]],
  ];
  for (const [q, want] of finds) assert.deepEqual(L.ilList(orders, { q }, of).map((o) => o.id), want, q);
  const lined = [order("o5", { tech: "Sam", po: "PO-7" }, { notes: "Gate code", tech: "Key shop", lines: [{ text: "Padlock", no: "PL-1" }] })];
  for (const q of ["sam", "key shop", "po-7", "gate code", "padlock", "pl-1"]) assert.equal(L.ilList(lined, { q }, of).length, 1, q);
});

test("the CSV: its name and a row per invoice in dollars", () => {
  assert.equal(L.ilCsvName("Acme & Sons, Inc.", "2026-12-28"), "invoices_Acme_Sons_Inc__2026-12-28.csv");
  assert.equal(L.ilCsvName("", "2026-12-28"), "invoices_all_2026-12-28.csv");
  const list = [order("o1", { po: "P-1" }, { subtotal: 10000, tax: 825, total: 10825, tech: "Key shop", lines: [{ text: "Padlock", qty: 2, price: 5000 }] }),
    order("o2", {}, { subtotal: 500, tax: 0, total: 500, taxExempt: true, edited: { by: "Key shop" } }), order("o3", {}, { void: { reason: "Billed twice" } })];
  const rows = L.ilCsvRows(list, { customer: () => "Acme", day: (at) => at.slice(0, 10), money });
  assert.deepEqual(rows[1], ["Io1", "2026-03-01", "Acme", "No1", "Rekey", "Key shop", "P-1", "Padlock x2 @ $50.00", 100, 8.25, 108.25, "", ""]);
  assert.deepEqual(rows.slice(2).map((r) => r.slice(11)), [["Yes", "Edited"], ["", "Cancelled - Billed twice"]]);
});

test("the tax row's label and when tax is charged", () => {
  const rows = [
    // [invoice, exempt, rate, label]
    [{ taxable: true, tax: 825 }, false, 0.0825, "Sales tax 8.25%"],
    [{ taxable: false, tax: 0 }, false, 0.0825, "Sales tax 8.25% (not charged)"],
    [{ taxable: false, tax: 0 }, true, 0.0825, "Sales tax 8.25% (tax exempt customer)"],
    [{ taxable: true, tax: 625 }, false, 0.0625, "Sales tax 6.25%"],
  ];
  for (const [inv, exempt, rate, want] of rows) assert.equal(L.ilTaxLabel(inv, exempt, rate), want);
  assert.deepEqual([[true, false], [true, true], [false, false], [false, true]].map(([tick, exempt]) => invTaxed(tick, exempt)), [true, false, false, false],
    "an exempt customer is never taxed, whatever the tick");
});

test("the invoice's e-mail: its fill-ins, recipient and attachment name", () => {
  const shop = { company: "Lock Co", signature: "Lock Co\n555" };
  const o = { id: "o9", no: "26-1009", po: "PO-3", invoice: { no: "26-1009", total: 10825 } };
  const sysOn = { customer: "Acme", site: "Dock 2", sigCard: { contact: { name: "Dee Ray", email: "dee@acme.test" } } };
  const m = L.ilMail(o, sysOn, null, "", shop, money);
  assert.deepEqual([m.values["first name"], m.values.customer, m.values["invoice title"], m.values["invoice words"], m.values.total, m.values["work order #"], m.values["PO #"], m.values["paid note"]],
    ["Dee", "Acme - Dock 2", "Invoice", "invoice", "$108.25", "26-1009", "PO-3", ""]);
  assert.deepEqual([m.to, m.title, m.note, m.attachments], ["dee@acme.test", "Email invoice 26-1009", "Invoice 26-1009", [{ url: "/api/invoice.pdf?id=o9", name: "Invoice 26-1009.pdf" }]]);
  const billed = L.ilMail(o, sysOn, { attn: "Rita Oak", email: "ap@oak.test" }, "Paid in full - $108.25 by cash on March 6, 2026. Thank you!", shop, money);
  assert.deepEqual([billed.values["first name"], billed.to, billed.values["invoice title"], billed.values["invoice words"], billed.values["paid note"]],
    ["Rita", "ap@oak.test", "Paid invoice", "your paid invoice", " Paid in full - $108.25 by cash on March 6, 2026. Thank you!"]);
  assert.equal(L.ilMail(o, sysOn, { attn: "", email: "" }, "", shop, money).to, "dee@acme.test", "no Bill To address: the contact's");
  const typed = L.ilMail({ id: "o1", no: "N1", cust: { name: "Tina", contact: "Tom Li", email: "t@x.test" }, invoice: { no: "SALE7" } }, null, null, "", shop, money);
  assert.deepEqual([typed.values["first name"], typed.values.customer, typed.to, typed.attachments[0].name], ["Tom", "Tina", "t@x.test", "SALE7.pdf"]);
  assert.equal(L.ilMail({ id: "o1", invoice: {} }, null, null, "", shop, money).attachments[0].name, "Invoice.pdf");
});

test("the lines an invoice shows: as on its PDF", () => {
  const l = (text, cat) => (cat === undefined ? { text } : { text, cat });
  const cases = [
    // [lines, texts shown]
    [[l("Trip"), l("Rekey")], ["Trip", "Rekey"], "no line names a section: all of them in order"],
    [[l("Key", "key"), l("Trip", "service"), l("Hour"), l("Lock", "part"), l("Odd", "misc"), l("Rekey", "labor")], ["Hour", "Rekey", "Lock", "Key", "Trip"],
      "by section, a line without one as labor, an unknown section left out"],
    [[l("Odd", "misc")], [], "only unknown sections"],
    [null, [], "no lines"],
  ];
  for (const [lines, want, why] of cases) assert.deepEqual(L.ilShownLines(lines).map((x) => x.text), want, why);
});

test("a signed invoice: the signer and when, the picture only from the record; the total signed for before an edit", () => {
  const when = (at) => "at:" + at;
  const cases = [
    // [signature, shown]
    [{ image: "data:image/png;base64,AAAA", name: "Ann Lee", at: "T1" }, { image: "data:image/png;base64,AAAA", text: "Ann Lee \u00b7 at:T1" }],
    [{ image: "https://elsewhere.test/sig.png", name: "Bo", at: "T2" }, { image: "", text: "Bo \u00b7 at:T2" }],
    [undefined, null],
    ["signed", null],
  ];
  for (const [signature, want] of cases) assert.deepEqual(L.ilSignature({ signature }, when), want, JSON.stringify(signature));
  assert.equal(L.ilSignedBefore({ signedTotal: 10000 }, money), " - the customer signed for $100.00 before the edit");
  assert.equal(L.ilSignedBefore({ note: "no signature" }, money), "");
  assert.equal(L.ilSignedBefore(undefined, money), "");
});
