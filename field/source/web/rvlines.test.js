// The phone's invoice rules: the pick lists and their search, adding a pick, typed prices, totals,
// the checks before sending, the signature picture's size and this phone's typed names.
const test = require("node:test");
const assert = require("node:assert/strict");
const L = require("./rvlines.js");

const tasks = {
  common: { labor: ["Rekey cylinder", "Install deadbolt"], service: ["Service call"] },
  custom: { labor: ["Adjust closer", "hidden job"], part: ["Strike plate"] },
  parts: [{ name: "Mortise cylinder", no: "MC-100", hot: "7", price: 2450 }, { name: "Door closer", no: "DC-4", price: null }],
  hiddenParts: ["STRIKE PLATE"],
  labor: [],
  hiddenLabor: ["Hidden Job"],
  keyTypes: [{ name: "Schlage SC1", no: "SC1", price: 350, desc: "Key blank" }],
};
const names = (list) => list.map((e) => e.name);

test("pick lists: price list first, own names sorted, hidden ones out, built-ins only without rates", () => {
  assert.deepEqual(names(L.pickList("part", tasks, { part: ["Cam"] })), ["Door closer", "Mortise cylinder", "Cam"]);
  assert.deepEqual(names(L.pickList("labor", tasks, { labor: ["adjust CLOSER", "Bolt work"] })).map((n) => n.toLowerCase()),
    ["adjust closer", "bolt work", "rekey cylinder", "install deadbolt"], "once regardless of case; built-ins without rates");
  assert.deepEqual(names(L.pickList("labor", { ...tasks, labor: [{ name: "Hourly", price: 9500 }] }, {})), ["Hourly", "Adjust closer"]);
  assert.deepEqual(L.pickList("key", tasks, {})[0], { name: "Schlage SC1", no: "SC1", price: 350, desc: "Key blank", unit: "each" });
  assert.deepEqual(names(L.pickList("labor", { custom: ["Old plain list"] }, {})), ["Old plain list"], "a plain list counts for labor");
});

test("search: every word, ranked, capped", () => {
  const list = [{ name: "Cylinder cam" }, { name: "Mortise cylinder", no: "MC-100" }, { name: "Rim cylinder" }, { name: "Cylinder ring" },
    { name: "Exit device", desc: "panic bar" }];
  const cases = [
    ["cyl", ["Cylinder cam", "Cylinder ring", "Mortise cylinder", "Rim cylinder"]],
    ["MC-1", ["Mortise cylinder"]],
    ["ring cyl", ["Cylinder ring"]],
    ["panic", ["Exit device"]],
    ["nothing", []],
  ];
  for (const [q, want] of cases) assert.deepEqual(names(L.search(list, q).shown), want, q);
  assert.equal(L.search(list, " rim CYLINDER ").exact, true);
  assert.equal(L.search(list, "rim").exact, false);
  const many = Array.from({ length: 600 }, (_, i) => ({ name: "Part " + String(i).padStart(3, "0") }));
  assert.equal(L.search(many, "part").shown.length, 40);
  assert.equal(L.search(many, "").shown.length, 500);
});

test("Enter and adding: the same pick twice is one line of two", () => {
  const list = L.pickList("part", tasks, {});
  assert.equal(L.enterPick(list, "mc-100").name, "Mortise cylinder", "the part number");
  assert.equal(L.enterPick(list, "closer").name, "Door closer", "the only match");
  assert.deepEqual(L.enterPick(list, " Hinge pin "), { name: "Hinge pin", typed: true });
  let lines = L.addPick([], "part", list[1]);
  lines = L.addPick(lines, "part", { name: "mortise CYLINDER" });
  assert.deepEqual(lines, [{ text: "Mortise cylinder", qty: 2, price: "24.50", cat: "part", no: "MC-100" }]);
  lines = L.addPick(lines, "labor", { name: "Mortise cylinder" });
  assert.equal(lines.length, 2, "another category is another line");
  assert.equal(L.addPick([], "part", list[0])[0].price, "", "no list price, no price");
});

// The shared money cases: a price as the phone reads it (0 or more), and each line's amount.
test("typed prices and line amounts of the shared money cases", () => {
  const { typed, typedForms, lineAmounts } = require("../../../tests/fixtures/money.cases.json");
  for (const c of typed) {
    const want = typedForms.zeroOrMore.includes("phoneInvoice") && "zeroOrMore" in c ? c.zeroOrMore : c.cents;
    const check = L.priceCheck([{ text: "Rekey", price: c.typed }]);
    if (want === null) assert.deepEqual(check, { bad: "Check the price on \u201cRekey\u201d." }, c.typed);
    else assert.equal(L.bodyLines([{ text: "Rekey", qty: 1, price: c.typed }])[0].price, want / 100, c.typed);
  }
  for (const c of lineAmounts) assert.equal(L.totals([{ text: "a", qty: c.qty, price: c.price }], false).amounts[0], c.amount, c.qty + " x " + c.price);
});

test("typed prices, quantities and totals with tax", () => {
  assert.ok(Number.isNaN(L.priceCents("")));
  assert.deepEqual([L.qtyText(2), L.qtyText(1.5), L.qtyText(2.255)], ["2", "1.5", "2.26"]);
  const lines = [{ text: "A", qty: 2, price: "12.50" }, { text: "B", qty: 1, price: "" }, { text: "C", qty: 1, price: "x" }];
  const t = L.totals(lines, true);
  assert.deepEqual(t.amounts.map((a) => (Number.isNaN(a) ? "—" : a)), [2500, 0, "—"]);
  assert.deepEqual([t.subtotal, t.tax, t.total], [2500, 206, 2706]);
  assert.equal(L.totals(lines, false).tax, 0);
});

test("the checks before sending, and the body's lines", () => {
  assert.deepEqual(L.priceCheck([{ text: "Rekey", price: "ten" }, { text: "B", price: "" }]), { bad: "Check the price on \u201cRekey\u201d." });
  assert.deepEqual(L.priceCheck([{ text: "A", price: "" }]), { blank: "1 line has no price. Charge $0.00 for it?" });
  assert.deepEqual(L.priceCheck([{ text: "A", price: "" }, { text: "B", price: " " }]), { blank: "2 lines have no price. Charge $0.00 for them?" });
  assert.deepEqual(L.priceCheck([{ text: "A", price: "5" }]), {});
  assert.deepEqual(L.bodyLines([{ text: "A", qty: 0, price: "", cat: "labor" }, { text: "B", qty: 2, price: "$1,234.50", cat: "part", no: "P1" }]),
    [{ text: "A", qty: 1, price: 0, cat: "labor", no: "" }, { text: "B", qty: 2, price: 1234.5, cat: "part", no: "P1" }]);
});

test("the lines kept on the phone, the signature's size and the typed names", () => {
  assert.deepEqual(L.readLines([{ text: " " }, { text: "A", qty: 0, cat: "odd" }, "x", { text: "B", qty: 2, cat: "key", no: "K1", price: "3" }]),
    [{ text: "A", qty: 1, price: "", cat: "labor" }, { text: "B", qty: 2, price: "3", cat: "key", no: "K1" }]);
  assert.deepEqual(L.sigSize(300, 600), { w: 900, h: 450 }, "a tall pad");
  assert.deepEqual(L.sigSize(1000, 150), { w: 900, h: 180 }, "more than five times as wide");
  assert.deepEqual(L.sigSize(600, 200), { w: 900, h: 300 });
  const merged = L.mergeTyped({ labor: ["Bolt", "bolt "], part: ["Cam"] }, ["Old one", "BOLT"]);
  assert.deepEqual(merged.labor, ["Old one", "BOLT"], "the latest spelling kept once");
  assert.deepEqual(merged.part, ["Cam"]);
  assert.equal(L.mergeTyped({ key: Array.from({ length: 250 }, (_, i) => "k" + i) }).key.length, 200);
});

test("the key shop's invoice lines as the phone's lines", () => {
  const inv = (over) => ({ invoice: Object.assign({ no: "26-5001", source: "Key order",
    lines: [{ text: "AA1", cat: "key", qty: 2, price: 600, amount: 1200 }, { text: "Cut fee", price: 1005 }, { text: "Blank", cat: "key", price: null }] }, over) });
  assert.deepEqual(L.shopLines(inv({})), [{ text: "AA1", qty: 2, price: "6.00", cat: "key" },
    { text: "Cut fee", qty: 1, price: "10.05", cat: "labor" }, { text: "Blank", qty: 1, price: "", cat: "key" }]);
  const none = [["the technician's own invoice", inv({ source: "" })], ["voided", inv({ void: { at: "x" } })],
    ["no lines", inv({ lines: [] })], ["no invoice", {}], ["nothing", null]];
  for (const [what, o] of none) assert.equal(L.shopLines(o), null, what);
  assert.notEqual(L.shopLines(inv({ void: null })), null, "a null void is no void");
});

test("a customer's invoices in their groups", () => {
  const e = (id, total, extra) => ({ orderId: id, orderNo: id, invoice: Object.assign({ no: "26-" + id, total }, extra) });
  const list = [e("1", 5000), e("2", 2500), e("3", 0), e("4", 900, { void: { at: "x" } }), e("5", 1200), { orderId: "6" }];
  const paid = (id) => (id === "2" ? { method: "cash" } : null);
  const ids = (g) => g.map((x) => x.e.orderId);
  const ar = [{ id: "1", days: 45, pastDue: true }, { id: "5", days: 3, pastDue: false }];
  const withAr = L.invGroups(list, ar, paid);
  assert.deepEqual([ids(withAr.unpaid), ids(withAr.paid), ids(withAr.cancelled)], [["1", "5"], ["2", "3"], ["4"]]);
  assert.deepEqual(withAr.unpaid.map((x) => x.age), ["45 days · Overdue", "3 days · Current"]);
  assert.deepEqual([withAr.count, withAr.sum], [5, 9600], "an entry without an invoice isn't one");
  const noAr = L.invGroups(list, null, paid);
  assert.deepEqual([ids(noAr.unpaid), ids(noAr.paid)], [["1", "5"], ["2", "3"]], "without receivables: above 0 and no paid record");
  assert.deepEqual(noAr.unpaid.map((x) => x.age), ["", ""]);
  assert.deepEqual(L.lineTexts({ lines: [{ text: "Rekey", qty: 2 }, { text: "Trip", qty: 1 }, { text: "Pin", qty: 1.5 }, { text: " " }] }),
    ["Rekey × 2", "Trip", "Pin × 1.5"]);
});

test("a paid mark: its words, the sheet's checks in order, the body, the picture's size", () => {
  const words = [[{ method: "check", checkNo: " 1001 " }, "check #1001"], [{ method: "check" }, "check"],
    [{ method: "card", confirmNo: "A1" }, "credit card · conf # A1"], [{ method: "register" }, "register"], [{ method: "cash" }, "cash"], [{}, "cash"]];
  for (const [rec, want] of words) assert.equal(L.paidWords(rec), want, JSON.stringify(rec));
  const checks = [
    [{ method: "check", checkNo: "" }, "Take a picture of the check."],
    [{ method: "check", photo: "data:x" }, "Type the check #."],
    [{ method: "check", hadPhoto: true, checkNo: "12" }, ""],
    [{ method: "card", confirmNo: " " }, "Type the credit card confirmation #."],
    [{ method: "cash" }, ""],
  ];
  for (const [f, want] of checks) assert.equal(L.paidCheck(f), want, JSON.stringify(f));
  assert.deepEqual(L.paidBody("o1", { method: "check", checkNo: " 12 ", confirmNo: "X", photo: "data:p" }),
    { id: "o1", method: "check", checkNo: "12", confirmNo: "", photo: "data:p", keepPhoto: false });
  assert.deepEqual(L.paidBody("o1", { method: "check", checkNo: "12", hadPhoto: true }),
    { id: "o1", method: "check", checkNo: "12", confirmNo: "", photo: "", keepPhoto: true });
  assert.deepEqual(L.paidBody("o1", { method: "card", checkNo: "9", confirmNo: "C7", photo: "data:p" }),
    { id: "o1", method: "card", checkNo: "", confirmNo: "C7", photo: "", keepPhoto: false });
  assert.deepEqual(L.shrink(4000, 3000), { w: 1600, h: 1200 });
  assert.deepEqual(L.shrink(800, 1200), { w: 800, h: 1200 });
});

test("the invoice e-mail: its file name and who it goes to", () => {
  const names = [["26-1042", "Invoice 26-1042.pdf"], ["25-1050", "Invoice 25-1050.pdf"], ["INV/7", "INV_7.pdf"], ["", "Invoice.pdf"], ["26-1", "26-1.pdf"]];
  for (const [no, want] of names) assert.equal(L.pdfName({ no }), want, no);
  const site = { sigCard: { contact: { email: "pat@site.test" } } };
  const cases = [
    ["own customer", site, { to: "pat@site.test" }],
    ["third party with its own address", { ...site, thirdParty: true, billTo: { name: "Acme", email: "ap@acme.test" } },
      { choice: { bill: "ap@acme.test", site: "pat@site.test" } }],
    ["the same address either way", { ...site, thirdParty: true, billTo: { name: "Acme", email: "PAT@site.test" } }, { to: "PAT@site.test" }],
    ["a Bill To without an address", { ...site, thirdParty: true, billTo: { name: "Acme" } }, { to: "pat@site.test" }],
    ["a Bill To not billed", { ...site, thirdParty: false, billTo: { name: "Acme", email: "ap@acme.test" } }, { to: "pat@site.test" }],
    ["no customer", null, { to: "" }],
  ];
  for (const [name, sys, want] of cases) assert.deepEqual(L.mailTo(sys), want, name);
});
