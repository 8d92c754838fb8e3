process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const A = require("./aprules.js");
const MONCAL = require("../../../../shared/webui/moncal.js");
const { csv } = require("../../../../shared/webui/csv.js");

const bill = (id, more) => ({ id, vendor: "Acme Supply", date: "2026-03-01", terms: "due", amount: 10000, paid: null, ...more });

test("repeating bills not made yet: anchored on the day of the first bill, never on or before as-of", () => {
  const rows = [
    // [case, bills, asOf, end, foreseen bill dates]
    ["monthly on the 31st", [bill("rent", { date: "2026-01-31", repeat: "monthly" })], "2026-04-02", "2026-05-31", ["2026-04-30", "2026-05-31"]],
    ["the one dated as-of is the server's to make", [bill("rent", { date: "2026-02-10", repeat: "monthly" })], "2026-03-10", "2026-04-30", ["2026-04-10"]],
    ["the newest of the series goes on, the first one anchors", [bill("r", { date: "2026-01-31", repeat: "monthly" }), bill("r-2026-02-28", { series: "r", date: "2026-02-28", repeat: "monthly" })],
      "2026-03-01", "2026-04-30", ["2026-03-31", "2026-04-30"]],
    ["due after the view's end stops it", [bill("ph", { date: "2026-03-10", repeat: "monthly", terms: "net30" })], "2026-03-11", "2026-05-31", ["2026-04-10"]],
    ["weekly", [bill("w", { date: "2026-03-02", repeat: "weekly" })], "2026-03-10", "2026-03-31", ["2026-03-16", "2026-03-23", "2026-03-30"]],
    ["yearly on Feb 29", [bill("y", { date: "2024-02-29", repeat: "yearly" })], "2024-03-01", "2028-03-01", ["2025-02-28", "2026-02-28", "2027-02-28", "2028-02-29"]],
    ["the series stopped", [bill("s", { date: "2026-01-05", repeat: "monthly" }), bill("s-2026-02-05", { series: "s", date: "2026-02-05" })], "2026-01-06", "2026-06-30", []],
  ];
  for (const [name, bills, asOf, end, want] of rows) assert.deepEqual(A.projected(bills, asOf, end).map((p) => p.date), want, name);
  const [p] = A.projected([bill("ph", { date: "2026-03-10", repeat: "monthly", terms: "net30", billNo: "77", history: [{}] })], "2026-03-11", "2026-05-31");
  assert.deepEqual([p.due, p.billNo, p.paid, p.pastDue, "history" in p], ["2026-05-10", "", null, false, false]);
  assert.equal(A.nextBill("2026-01-31", "monthly"), "2026-02-28");
});

test("the bills calendar: what is late, what only counts in the month's late sum, what is never late", () => {
  const asOf = "2026-03-10";
  const desc = (more) => A.calDesc({ S: { fcMonth: "", fcDay: "" }, asOf, end: "2026-03-31", bills: [], receipts: [], runs: [], payroll: true, ...more });
  const rows = [
    // [case, description, in the late bar, month's late sum]
    ["open bill due yesterday", desc({ bills: [bill("b1", { due: "2026-03-09" })] }), 1, 10000],
    ["waiting receipt due yesterday", desc({ receipts: [{ id: "R1", kind: "account", status: "new", dueDate: "2026-03-09", amount: 2500, vendor: "" }] }), 0, 2500],
    ["payroll estimate before today", desc({ runs: [{ payday: "2026-03-06", total: 90000, estimate: true }] }), 0, 0],
    ["receipt made into a bill", desc({ receipts: [{ id: "R2", kind: "account", status: "new", billId: "b9", dueDate: "2026-03-09", amount: 2500 }] }), 0, 0],
    ["paid receipt", desc({ receipts: [{ id: "R3", kind: "paid", status: "new", dueDate: "2026-03-09", amount: 2500 }] }), 0, 0],
  ];
  for (const [name, d, bar, sum] of rows) {
    const M = MONCAL.calModel(d);
    assert.deepEqual([M.late.length, M.month.late], [bar, sum], name);
  }
  const d = desc({ bills: [bill("b2", { paid: { date: "2026-03-03", method: "check" } }), bill("b3", { void: true, due: "2026-03-12" })],
    receipts: [{ id: "R1", kind: "account", status: "new", dueDate: "2026-03-12", amount: 2500, vendor: "" }],
    runs: [{ payday: "2026-03-13", total: 90000, estimate: true }, { payday: "2026-03-06", total: 80000, paid: true }] });
  assert.deepEqual(d.open.map((i) => [i.day, i.tag || "", !!i.proj, !!i.est, i.r.vendor]), [["2026-03-12", "\u{1F9FE}", true, false, "Vendor invoice"], ["2026-03-13", "\u{1F465}", true, true, "Employees"]]);
  assert.deepEqual(d.paid.map((i) => [i.day, i.amt]), [["2026-03-03", 10000], ["2026-03-06", 80000]]);
  assert.equal(d.foot, "(\u{1F465} payroll $1,700.00, partly predicted)");
  assert.equal(desc({ payroll: false, runs: [{ payday: "2026-03-13", total: 1 }] }).open.length, 0);
});

test("the pay-online address: the vendor's wins over the bill's, by id, else by name", () => {
  const vendors = [{ id: "v1", name: "Acme Supply", payUrl: "https://acme.test/pay" }, { id: "v2", name: "No Link Co" }];
  const rows = [
    [bill("a", { vendorId: "v1", payUrl: "https://bill.test" }), "https://acme.test/pay"],
    [bill("b", { vendor: " acme SUPPLY ", payUrl: "https://bill.test" }), "https://acme.test/pay"],
    [bill("c", { vendorId: "v2", vendor: "No Link Co", payUrl: "HTTPS://bill.test" }), "HTTPS://bill.test"],
    [bill("d", { vendor: "Stranger", payUrl: "javascript:alert(1)" }), ""],
  ];
  for (const [b, want] of rows) assert.equal(A.payUrlOf(b, vendors), want, b.id);
  assert.match(A.vLink({ vendor: "Acme Supply", payUrl: "https://bill.test" }, vendors).text, /^From Acme Supply in /);
  assert.match(A.vLink({ vendor: "Stranger", payUrl: "https://bill.test" }, vendors).text, /^Saved on this bill/);
  assert.match(A.vLink({ vendor: "No Link Co" }, vendors).text, /^\u{1F310} No pay online link for No Link Co/u);
  assert.equal(A.vLink({ vendor: "Stranger" }, vendors).add, "+ Add Stranger to the vendors");
  assert.equal(A.payText({ method: "check", ref: "1001" }), "Check #1001");
});

test("a PO number typed on a bill finds its purchase order", () => {
  const pos = (...ids) => ids.map((id) => ({ id }));
  const rows = [
    ["po 1042", pos("PO-1042", "PO-26-1042"), "PO-1042"],
    ["Po-1042", pos("PO-1042"), "PO-1042"],
    ["1042", pos("PO-26-1042"), "PO-26-1042"],
    ["1042", pos("PO-25-1042", "PO-26-1042"), null],
    ["42", pos("PO-26-42"), null],
    ["  ", pos("PO-1042"), null],
  ];
  for (const [typed, list, want] of rows) assert.equal((A.poFindNo(typed, list) || {}).id || null, want, typed + " in " + list.map((p) => p.id));
  const bills = [bill("x", { po: " po-1042 " }), bill("y", { po: "PO-1042", void: true }), bill("z", { po: "PO-1043" })];
  assert.deepEqual(A.poBillsOf({ id: "PO-1042" }, bills).map((b) => b.id), ["x"]);
  assert.equal(A.poLinesTxt([{ text: "Blanks", qty: 2, unit: "box" }, { text: "Closer", qty: 3 }, { text: "Pin kit", qty: 1 }, { text: "", qty: 4 }]), "2 boxes Blanks; 3\u00d7 Closer; Pin kit");
});

test("a received purchase order without a bill or receipt is flagged from the vendor's terms on", () => {
  const po = { id: "PO-26-1050", status: "received", vendorId: "v1", vendorName: "Acme Supply", receivedAt: "2026-03-01T15:00:00Z" };
  const o = (asOf, more) => ({ asOf, bills: [], receipts: [], vendors: [{ id: "v1", name: "Acme Supply", terms: "net30" }], fmt: (d) => d, ...more });
  assert.equal(A.poFlag(po, o("2026-03-31")), "\u26A0 Not linked to a bill or receipt. The parts were received 2026-03-01 (Acme Supply: Net 30) - \u{1F9FE} Post to bills, or \u{1F517} Link to bill if the bill or receipt is already entered.");
  assert.equal(A.poFlag(po, o("2026-03-29")), "Received 2026-03-01 - link it to a bill or receipt by 2026-03-31 (Acme Supply: Net 30).");
  assert.equal(A.poFlag(po, o("2026-04-30", { bills: [bill("b", { po: "po-26-1050" })] })), "", "a bill covers it");
  assert.equal(A.poFlag(po, o("2026-04-30", { receipts: [{ poId: "PO-26-1050", status: "new" }] })), "", "a live receipt covers it");
  assert.match(A.poFlag(po, o("2026-04-30", { receipts: [{ poId: "PO-26-1050", status: "returned" }] })), /^\u26A0/u, "a returned receipt doesn't");
  assert.equal(A.poFlag({ ...po, status: "ordered" }, o("2026-04-30")), "");
  assert.equal(A.vendorTermDays("Net 60"), 60);
});

test("importing a PO's parts: costs from the typed text, the line total from the cents, the checks", () => {
  const rows = [
    // [lines, total or error]
    [[{ text: "Closer", qty: 3, cost: "12.345" }, { text: "Blanks", qty: 1, cost: "$1,200" }], 3705 + 120000],
    [[{ text: "Closer", qty: 3, cost: "abc" }], "Check the cost of \"Closer\"."],
    [[{ text: "Closer", qty: 3, cost: "-1" }], "Check the cost of \"Closer\"."],
    [[{ text: "Closer", qty: 3, cost: "" }, { text: "Blanks", qty: 2, cost: "" }], "Type what the parts cost - the bill amount is $0.00."],
    [[{ text: "Closer", qty: 1, cost: "5" }, { text: "Added", qty: 1, cost: "0", added: true }], "Check the cost of \"Added\"."],
    [[{ text: "Closer", qty: 1, cost: "5" }, { text: "", qty: 1, cost: "x", added: true }], 500],
    [[{ text: "Closer", qty: 1.5, cost: "0.285" }], 44],
  ];
  for (const [lines, want] of rows) {
    const r = A.poImport(lines);
    assert.equal(r.error || r.total, want, JSON.stringify(lines));
  }
});

// The shared money cases in the import: each cost as read (0 or more), and each line's total.
test("importing a PO's parts: typed costs and line totals of the shared money cases", () => {
  const { typed, typedForms, lineAmounts } = require("../../../../tests/fixtures/money.cases.json");
  for (const c of typed) {
    const want = typedForms.zeroOrMore.includes("billFromPO") && "zeroOrMore" in c ? c.zeroOrMore : c.cents;
    const r = A.poImport([{ text: "Closer", qty: 1, cost: c.typed }]);
    const sentence = want === null ? "Check the cost of \"Closer\"." : "Type what the parts cost - the bill amount is $0.00.";
    assert.equal(r.error || r.total, want > 0 ? want : sentence, c.typed);
  }
  for (const c of lineAmounts) assert.equal(A.poImport([{ text: "Closer", qty: Number(c.qty), cost: c.price }]).total, c.amount, c.qty + " x " + c.price);
});

test("bill lists: sums, views, vendor groups and their order, the CSV", () => {
  const bills = [
    bill("a", { vendor: "Zed Parts", bucket: "current", days: 3, amount: 5000, due: "2026-03-20", category: "Parts", memo: "screws, nuts" }),
    bill("b", { vendor: "Acme Supply", vendorId: "v1", bucket: "d30", days: 40, amount: 2000, pastDue: true, due: "2026-02-01", memo: "=SUM(A1:A9)" }),
    bill("c", { vendor: "Big Rent", bucket: "current", days: 1, amount: 90000, repeat: "monthly", autoDraft: true }),
    bill("d", { vendor: "Zed Parts", paid: { date: "2026-03-02", method: "check", ref: "1001" } }),
    bill("e", { vendor: "Zed Parts", paid: { date: "2026-03-05", method: "card" } }),
    bill("f", { vendor: "Zed Parts", void: true, paid: { date: "2026-03-09", method: "cash" } }),
  ];
  const ids = (st) => A.filtered(bills, { view: "vendor", bucket: "", pastOnly: false, catF: "", q: "", ...st }).map((b) => b.id);
  assert.deepEqual(ids({}), ["a", "b", "c"]);
  assert.deepEqual(ids({ view: "paid" }), ["e", "d"], "newest payment first, voided left out");
  assert.deepEqual(ids({ view: "void" }), ["f"]);
  assert.deepEqual(ids({ bucket: "current" }), ["a", "c"]);
  assert.deepEqual(ids({ pastOnly: true }), ["b"]);
  assert.deepEqual(ids({ catF: "-" }), ["b", "c"]);
  assert.deepEqual(ids({ q: "SCREWS" }), ["a"]);
  const open = A.filtered(bills, { view: "vendor" });
  const s = A.sums(open);
  assert.deepEqual([s.total, s.n, s.past, s.pastN, s.b.current.amt, s.b.d30.n], [97000, 3, 2000, 1, 95000, 1]);
  assert.deepEqual(A.vendorGroups(open).map((g) => [g.name, g.oldest]), [["Acme Supply", 40], ["Big Rent", 1], ["Zed Parts", 3]], "past due first, then the most owed");
  assert.equal(A.vendorKey(bills[0]), "name:zed parts");
  assert.equal(csv(A.csvRows([bills[0], bills[1], bills[2], bills[3]])), [
    "Vendor,Category,Bill #,PO #,Bill date,Days old,Terms,Due,Past due,Repeats,Auto draft,Amount,Paid on,Paid by,Ref #,Voided,Memo",
    "Zed Parts,Parts,,,2026-03-01,3,Due on Receipt,2026-03-20,,,,50,,,,,\"screws, nuts\"",
    "Acme Supply,,,,2026-03-01,40,Due on Receipt,2026-02-01,Yes,,,20,,,,,'=SUM(A1:A9)",
    "Big Rent,,,,2026-03-01,1,Due on Receipt,,,Every month,Yes,900,,,,,",
    "Zed Parts,,,,2026-03-01,0,Due on Receipt,,,,,100,2026-03-02,Check,1001,,",
  ].join("\r\n"));
  assert.equal(A.lastFor([bill("x", { vendor: "acme supply ", date: "2026-02-01" }), bill("y", { date: "2026-03-01", void: true }), bill("z", { date: "2026-01-01" })], "Acme Supply").id, "x");
});

test("profit and loss: what moved, what is expected, and late money on no day", () => {
  const base = {
    from: "2026-04-01", to: "2026-04-30", today: "2026-04-10", forecast: true, payroll: true,
    received: [{ paid: "2026-04-02", amount: 30000, invoiceNo: "26-1", customer: "Oak", site: "East", method: "check" }],
    arRows: [{ invoiceNo: "26-2", due: "2026-03-15", balance: 7000, customer: "Elm" }, { invoiceNo: "26-3", due: "2026-04-20", expected: "2026-04-12", balance: 5000, customer: "Ash" }],
    bills: [bill("p", { paid: { date: "2026-04-03", method: "check" }, due: "2026-05-20", amount: 4000, billNo: "B7" }), bill("v", { void: true, paid: { date: "2026-04-03" }, amount: 999 }),
      bill("o", { due: "2026-04-15", amount: 2000, category: "Rent" }), bill("l", { due: "2026-04-09", amount: 1500 }),
      bill("rep", { date: "2026-03-12", repeat: "monthly", amount: 800 })],
    runs: [{ payday: "2026-04-09", total: 60000, paid: true }, { payday: "2026-04-17", total: 61000, estimate: true }],
  };
  const show = (o) => {
    const r = A.anEntries(o);
    return { list: r.list.map((e) => [e.day, e.dir, e.paid, e.what, e.note].join(" ")), late: r.late };
  };
  assert.deepEqual(show(base), {
    list: ["2026-04-02 in true Invoice 26-1 check", "2026-04-12 in false Invoice 26-3 \u{1F4C5} promised", "2026-04-03 out true Bill B7 paid", "2026-04-15 out false Bill Rent",
      "2026-04-12 out false \u{1F501} Repeating bill not made yet", "2026-04-09 out true \u{1F465} Payroll gross pay", "2026-04-17 out false \u{1F465} Payroll predicted"],
    late: { inAmt: 7000, inN: 1, outAmt: 1500, outN: 1 },
  });
  const actual = show({ ...base, forecast: false });
  assert.deepEqual(actual.list, ["2026-04-02 in true Invoice 26-1 check", "2026-04-03 out true Bill B7 paid", "2026-04-09 out true \u{1F465} Payroll gross pay"], "actual only: nothing expected");
  assert.deepEqual(actual.late, { inAmt: 7000, inN: 1, outAmt: 1500, outN: 1 }, "the late bar still there");
  const nextMonth = show({ ...base, from: "2026-05-01", to: "2026-05-31" });
  assert.equal(nextMonth.late.inAmt, 7000, "due last month: late while next month is shown");
  assert.ok(!nextMonth.list.some((e) => e.includes("26-2")), "and on no day");
  const t = A.anTot(A.anEntries(base).list);
  assert.deepEqual([t.in, t.out, t.net], [35000, 127800, -92800]);
  assert.deepEqual([A.anNet(t.net), A.anPL(t.net), A.anPL(500), A.anPL(0), A.anNet(0)], ["\u2212$928.00", "Loss $928.00", "Profit $5.00", "Even", "$0.00"]);
  assert.deepEqual(A.anRange("", "2026-04-28"), { from: "2026-04-01", to: "2026-05-02" }, "the week runs into May");
  assert.deepEqual(A.anRange("2026-06", "2026-04-01"), { from: "2026-03-29", to: "2026-06-30" });
});

test("the Accounting chips' badges and the tab's count", () => {
  const b = A.badges([{ pastDue: true, balance: 1000 }, { pastDue: false, balance: 5 }, { pastDue: true, balance: 250 }],
    [bill("a", { pastDue: true }), bill("b", { pastDue: true, paid: { date: "x" } }), bill("c", {})], 1);
  assert.deepEqual([b.ar.n, b.ar.title, b.ap.n, b.ap.title, b.rc.title, b.tab.n],
    [2, "2 past due invoices \u00b7 $12.50", 1, "1 past due bill \u00b7 $100.00", "1 receipt waiting to be reviewed and posted", 4]);
  assert.equal(b.tab.title, "4 past due (invoices customers owe + bills the shop owes) and receipts to review");
});

test("the category summary's periods run from the server's day", () => {
  const rows = [
    ["month", "2026-01-15", { from: "2026-01-01", to: "2026-01-31" }],
    ["lastmonth", "2026-01-15", { from: "2025-12-01", to: "2025-12-31" }],
    ["lastmonth", "2024-03-31", { from: "2024-02-01", to: "2024-02-29" }],
    ["year", "2026-01-15", { from: "2026-01-01", to: "2026-12-31" }],
    ["lastyear", "2026-01-15", { from: "2025-01-01", to: "2025-12-31" }],
    ["all", "2026-01-15", { from: "", to: "" }],
  ];
  for (const [per, asOf, want] of rows) assert.deepEqual(A.catRange(per, asOf), want, per + " " + asOf);
});

test("a bill from a purchase order: where its terms, category, amount and memo come from", () => {
  const po = { id: "PO-26-1050", vendorId: "v1", vendorName: "Acme Supply", vendorRef: "  INV-" + "9".repeat(50), lines: [{ text: "Closer", qty: 2 }, { text: "Pin kit", qty: 1 }] };
  const cost = { cents: 4500, unknown: 1 };
  const rows = [
    // [case, vendors, bills, cats, terms, termsFrom, category]
    ["the vendor's own terms win", [{ id: "v1", name: "Acme Supply", terms: "net15" }], [bill("l", { terms: "net60", category: "Tools" })], ["Parts"], "net15", "vendor", "Tools"],
    ["else the last bill's", [{ id: "v1", name: "Acme Supply" }], [bill("l", { terms: "net60" })], ["Parts"], "net60", "last", "Parts"],
    ["else net 30; Parts only when listed", [], [], ["Rent"], "net30", "", ""],
  ];
  for (const [label, vendors, bills, cats, terms, from, category] of rows) {
    const f = A.poPrefill(po, { bills, vendors, cats, cost, today: "2026-04-02" });
    assert.deepEqual([f.terms, f.termsFrom, f.category, f.dueDate], [terms, from, category, ""], label);
  }
  const f = A.poPrefill(po, { bills: [], vendors: [], cats: [], cost, today: "2026-04-02" });
  assert.deepEqual([f.po, f.vendor, f.amount, f.date, f.billNo.length, f.memo], ["PO-26-1050", "Acme Supply", "45.00", "2026-04-02", 40, "PO-26-1050: 2\u00d7 Closer; Pin kit"]);
  assert.equal(A.poPrefill(po, { bills: [], vendors: [], cats: [], cost: { cents: 0, unknown: 2 }, today: "2026-04-02" }).amount, "", "no cost, no amount");
  const head = (fromPO) => A.poBoxLines({ ...f, fromPO: { ...f.fromPO, ...fromPO } })[0];
  assert.equal(head({ total: 4000, added: 2 }), "\u{1F4E6} From PO-26-1050 - PO total $45.00, bill $40.00, $5.00 less than the PO \u00b7 2 parts added. Pick the \u{1F3F7} category and check it, then save.");
  assert.equal(head({}), "\u{1F4E6} From PO-26-1050 - PO total $45.00, bill $45.00. Pick the \u{1F3F7} category and check it, then save.", "no difference said when they agree");
  assert.deepEqual(A.poBoxLines({ ...f, fromPO: { ...f.fromPO, total: 5000 } }), [
    "\u{1F4E6} From PO-26-1050 - PO total $45.00, bill $50.00, $5.00 more than the PO. Pick the \u{1F3F7} category and check it, then save.",
    "\u{1F4C5} No terms set for Acme Supply - pick the terms or type the due date this invoice must be paid by.",
    "1 line has no cost in Settings > Pricing (our cost) - check the amount against the vendor's invoice."]);
});

test("an import put on a bill: terms only where allowed, the memo line once", () => {
  const po = { id: "PO-7", vendorId: "v1", vendorName: "Acme Supply", lines: [] };
  const vendors = [{ id: "v1", name: "Acme Supply", terms: "net15" }];
  const r = { po, total: 5200, poTotal: 4500, lines: [{ text: "Closer", qty: 2 }], added: [{ text: "Screws" }] };
  const rows = [
    // [case, form, opts, terms, memo]
    ["a new bill takes the vendor's terms", { terms: "due", memo: "" }, { isNew: true }, "net15", "PO-7: 2\u00d7 Closer"],
    ["a paid bill keeps its terms", { terms: "due", memo: "call first" }, { isNew: false, paid: true }, "due", "call first\nPO-7: 2\u00d7 Closer"],
    ["the memo naming the PO stays", { terms: "due", memo: "PO-7: as agreed" }, { isNew: false, paid: false }, "net15", "PO-7: as agreed"],
  ];
  for (const [label, form, o, terms, memo] of rows) {
    const f = A.poImportApply({ vendor: "", category: "", dueDate: "2026-05-01", ...form }, r, { bills: [], vendors, cats: ["Parts"], ...o });
    assert.deepEqual([f.terms, f.memo, f.amount, f.vendor, f.category, f.po], [terms, memo, "52.00", "Acme Supply", "Parts", "PO-7"], label);
    assert.equal(f.fromPO.added, 1);
  }
});

test("the PO # line and the bills and receipts a PO can be linked to", () => {
  const pos = [{ id: "PO-26-1042", vendorName: "Acme Supply", status: "received", lines: [{ text: "a" }, { text: "b" }] }];
  const o = (bills) => ({ pos, bills, billId: "me", cost: () => ({ cents: 4000, unknown: 1 }), label: () => "Received" });
  assert.equal(A.poLinkLine("1042", o([])).text, "\u{1F4E6} Linked to PO-26-1042 \u00b7 Acme Supply \u00b7 2 lines \u00b7 PO total (our cost) $40.00 + 1 without a cost \u00b7 Received");
  assert.match(A.poLinkLine("po-26-1042", o([bill("me", { po: "PO-26-1042" }), bill("x", { po: "po-26-1042", billNo: "A-9", amount: 1250 })])).text, / \u00b7 Already on 1 other bill: A-9 \$12\.50$/);
  assert.equal(A.poLinkLine("77", o([])).text, "Not a purchase order in the system - kept as typed.");
  assert.equal(A.poLinkLine(" ", o([])).text, "");

  const po = { id: "PO-9", vendorId: "v1", vendorName: "Acme Supply" };
  const bills = [bill("on", { vendorId: "v1", po: "po-9", date: "2026-03-05" }), bill("void", { void: true }), bill("other", { vendor: "Zed", date: "2026-03-09" }),
    bill("b1", { billNo: "B-1", date: "2026-03-02", po: "PO-3" }), bill("b2", { vendor: "ACME SUPPLY", billNo: "B-2", date: "2026-03-08", memo: "closers" })];
  const receipts = [{ id: "r1", vendor: "acme supply", status: "new", date: "2026-03-04", amount: 900 }, { id: "r2", vendor: "Acme Supply", status: "returned", date: "2026-03-06" },
    { id: "r3", vendorId: "v1", status: "done", billId: "b1", date: "2026-03-07" }, { id: "r4", vendor: "Acme Supply", status: "new", poId: "PO-9", date: "2026-03-07" }];
  assert.deepEqual(A.poBillCands(po, bills, receipts, "").map((c) => c.id), ["b2", "r1", "b1"], "the vendor's, newest first, none already on this PO");
  assert.deepEqual(A.poBillCands(po, bills, receipts, "closer").map((c) => c.id), ["b2"]);
  assert.deepEqual(A.poBillCands(po, bills, receipts, "9.00").map((c) => c.id), ["r1"], "by amount");
  assert.equal(A.poBillCands(po, Array.from({ length: 70 }, (_, i) => bill("n" + i)), [], "").length, 60);
  const [b2, r1, b1] = A.poBillCands(po, bills, receipts, "");
  assert.deepEqual([b1, b2, r1].map((c) => A.poMoveAsk(c, po)), ["Bill B-1 is on PO-3 now. Move it to PO-9?", "", ""]);
  assert.equal(A.poMoveAsk({ ...r1, on: "PO-3" }, po), "This receipt is on PO-3 now. Move it to PO-9?");
});
