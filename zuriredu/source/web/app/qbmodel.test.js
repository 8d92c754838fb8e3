const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const m = require("./qbmodel.js");

const NOW = Date.parse("2026-03-05T16:00:00Z");
const fmt = (v) => "<" + v + ">";

test("tax keys are the server's (one case file with the C++)", () => {
  const cases = require(path.join(__dirname, "../../../../tests/fixtures/qbtaxkey.cases.json"));
  for (const c of cases) assert.equal(m.qbTaxKey(c.rate), c.key, String(c.rate));
  assert.equal(m.qbTaxKey(undefined), "8.25");
  assert.equal(m.qbTaxKey(0), "8.25");
});

test("a ledger tax item matches its key up to rounding", () => {
  for (const [rate, key, differs] of [[8.25, "8.25", false], ["8.2500", "8.25", false], [8.3, "8.25", true], [6.87501, "6.875", false], [7, "6.875", true],
    [undefined, "8.25", false], [null, "8.25", false], ["", "8.25", false], ["n/a", "8.25", false]]) {
    assert.equal(m.qbRateDiffers(rate, key), differs, rate + " / " + key);
  }
  for (const [rate, text] of [[8.25, "8.25%"], ["8.2500", "8.25%"], [6.87501, "6.875%"], [0, "0%"], [undefined, "\u2014"], [null, "\u2014"], ["", "\u2014"], ["x", "\u2014"]]) {
    assert.equal(m.qbRateText(rate), text, String(rate));
  }
});

test("name forms and the provider a status names", () => {
  assert.deepEqual(m.acctForms(""), { N: "your accounting software", NC: "Accounting software", A: "accounting", AC: "Accounting", Aa: "an accounting", isQBD: false });
  assert.deepEqual(m.acctForms("qbo"), { N: "QuickBooks Online", NC: "QuickBooks Online", A: "QuickBooks Online", AC: "QuickBooks Online", Aa: "a QuickBooks Online", isQBD: false });
  assert.equal(m.acctKeyOf({ lastCheckIn: "x" }), "qbd");
  assert.equal(m.acctKeyOf({ provider: "xero", lastCheckIn: "x" }), "xero");
  assert.equal(m.acctKeyOf({ provider: "nope" }), "");
  assert.equal(m.acctKeyOf(null), "");
});

// A linked order with a ready invoice; parts replaced per case.
function fixture() {
  const order = { id: "W1", invoice: { no: "26-1001", date: "2026-03-05T16:00:00Z", tax: 825, taxRate: 0.0825, lines: [{ cat: "labor", text: "Rekey" }] } };
  const d = {
    queued: [], queuedPayments: [], invoiceResults: {}, paymentResults: {}, payments: {}, paid: {},
    links: { "sys:s1": { fullName: "Acme" } },
    settings: { cat: { labor: { fullName: "Labor" } }, tax: { "8.25": { fullName: "T" } }, pay: {} },
    items: { paymentMethods: [] },
  };
  return { order, d };
}

test("every state of an invoice", () => {
  const st = (change, opts) => {
    const { order, d } = fixture();
    change(order, d);
    return m.qbState(order, d, Object.assign({ key: "sys:s1", p: "qbd", paidDay: "3/6/2026" }, opts)).text;
  };
  const posted = (o, d) => (d.invoiceResults.W1 = { status: "posted" });
  const fieldPaid = (o, d) => (posted(o, d), (d.paid.W1 = { method: "check" }));
  const cases = [
    ["none", (o) => delete o.invoice, ""],
    ["queued over an old failure", (o, d) => ((d.queued = ["W1"]), (d.invoiceResults.W1 = { status: "failed" })), "Waiting for QuickBooks"],
    ["payqueued", (o, d) => (fieldPaid(o, d), (d.queuedPayments = ["W1"])), "Payment waiting for QuickBooks"],
    ["payfailed (job)", (o, d) => (fieldPaid(o, d), (d.paymentResults.W1 = { status: "failed" })), "Payment didn't post"],
    ["payfailed (inside the invoice)", (o, d) => (fieldPaid(o, d), (d.invoiceResults.W1.payment = { status: "failed" })), "Payment didn't post"],
    ["paypost", fieldPaid, "In QuickBooks \u00b7 paid in the field - post the payment"],
    ["paid, payment posted", (o, d) => (fieldPaid(o, d), (d.paymentResults.W1 = { status: "posted" })), "Paid \u00b7 payment posted"],
    ["partly with the field payment posted", (o, d) => (fieldPaid(o, d), (d.paymentResults.W1 = { status: "posted" }), (d.payments.W1 = { status: "partly paid", balance: 12.345 })), "Partly paid \u00b7 $12.35 left"],
    ["paid there", (o, d) => (posted(o, d), (d.payments.W1 = { status: "paid" })), "Paid 3/6/2026"],
    ["voided", (o, d) => (posted(o, d), (d.payments.W1 = { status: "voided" })), "Voided in QuickBooks"],
    ["missing", (o, d) => (posted(o, d), (d.payments.W1 = { status: "missing" })), "Deleted in QuickBooks"],
    ["posted", posted, "In QuickBooks \u00b7 unpaid"],
    ["posted, total differs", (o, d) => (d.invoiceResults.W1 = { status: "posted", totalDiffers: true }), "In QuickBooks \u00b7 unpaid \u00b7 total differs"],
    ["failed", (o, d) => (d.invoiceResults.W1 = { status: "failed" }), "Didn't post"],
    ["cancelled after a failure", (o, d) => ((d.invoiceResults.W1 = { status: "failed" }), (o.invoice.void = {})), "Cancelled - not posted"],
    ["before", (o, d) => (d.settings.cutover = "2026-03-06"), "Before the start date"],
    ["needs", (o, d) => (d.links = {}), "Needs setup"],
    ["ready", () => {}, "Ready to post"],
  ];
  for (const [name, change, want] of cases) assert.equal(st(change), want, name);
  // The balance left is rounded from its decimal value, not from the binary product.
  for (const [balance, want] of [[0.285, "$0.29"], [1.005, "$1.01"], [12.125, "$12.13"]]) {
    assert.equal(st((o, d) => (posted(o, d), (d.payments.W1 = { status: "partly paid", balance }))), "Partly paid \u00b7 " + want + " left", String(balance));
  }
  // A part payment from the cases the C++ shares: the ledger's dollars shown as what is left.
  const { partPayment } = require(path.join(__dirname, "../../../../tests/fixtures/money.cases.json"));
  for (const c of partPayment) {
    const balance = Number(c.balance);
    assert.equal(st((o, d) => (posted(o, d), (d.payments.W1 = { status: "partly paid", balance }))), "Partly paid \u00b7 " + c.leftText + " left", c.balance);
  }
  assert.equal(m.qbState(fixture().order, null, {}).key, "none");
});

test("problems come all at once in the server's order", () => {
  const { order, d } = fixture();
  order.invoice.no = "123456789012";
  order.invoice.lines = [{ cat: "key", text: "KW1" }, { text: "Trip" }];
  order.invoice.taxRate = 0.07;
  d.settings.cat = { labor: { fullName: "Labor" } };
  d.paid.W1 = { method: "card" };
  d.items.paymentMethods = [{ name: "Visa", type: "Visa" }, { name: "MC", type: "MasterCard" }];
  assert.deepEqual(m.qbProblems(order, d, "billto:bt1", "qbd"), [
    "Invoice # 123456789012 is longer than the 11 characters QuickBooks allows.",
    "Link the Bill To company to a QuickBooks customer (once - every job site billed to it then posts there).",
    "Match \"KW1\" (Keys) to a QuickBooks item.",
    "Pick the QuickBooks sales tax item for the 7% rate.",
    "Paid by credit card - pick the QuickBooks payment method for Credit card (Settings > Integration > Payment methods).",
  ]);
  assert.deepEqual(m.qbProblems(order, d, "sys:s1", "qbo").slice(0, 1), ["Match \"KW1\" (Keys) to a QuickBooks Online item."]);
  order.invoice.no = "1234567890123456789012";
  assert.equal(m.qbProblems(order, d, "sys:s1", "qbo")[0], "Invoice # 1234567890123456789012 is longer than the 21 characters QuickBooks Online allows.");
  assert.equal(m.qbProblems(order, d, "sys:s1", "xero")[0], "Match \"KW1\" (Keys) to a Xero item.");
  order.invoice = { no: "1", tax: 0 };
  assert.deepEqual(m.qbProblems(order, { links: { "order:W1": { listID: "1" } } }, "order:W1", ""), ["The invoice has no lines."]);
});

test("payment methods: the settings', else the likely one of the list", () => {
  const d = { settings: { pay: {} }, items: { paymentMethods: [{ listID: "1", name: " Credit Card " }, { listID: "2", name: "Visa", type: "Visa" }] } };
  assert.deepEqual(m.qbPayRef(d, "card"), { listID: "1", fullName: " Credit Card " });
  d.items.paymentMethods = [{ listID: "2", name: "Visa", type: "Visa" }];
  assert.deepEqual(m.qbPayRef(d, "card"), { listID: "2", fullName: "Visa" });
  d.items.paymentMethods.push({ listID: "3", name: "MC", type: "MasterCard" });
  assert.equal(m.qbPayRef(d, "card"), null);
  d.settings.pay.card = { fullName: "Amex" };
  assert.deepEqual(m.qbPayRef(d, "card"), { fullName: "Amex" });
  d.items.paymentMethods = [{ name: "Cash Register" }];
  assert.deepEqual(m.qbPayRef(d, "register"), { listID: "", fullName: "Cash Register" });
});

test("the connection notice", () => {
  assert.equal(m.qbConn(null, NOW, "", fmt).text,
    "Accounting software isn't connected yet - Tessary Accounting Sync hasn't checked in. See the setup steps under Settings > Integration.");
  const offline = (p) => m.qbConn({ lastCheckIn: "2026-03-05T15:29:00Z", lastErrorHint: "H" }, NOW, p, fmt);
  assert.equal(offline("qbd").cls, "bad");
  assert.match(offline("qbd").text, /^QuickBooks sync offline - no check-in from Tessary Accounting Sync since <2026-03-05T15:29:00Z>\. Invoices wait safely until it's back\. Check that the server is on, the dozezi Windows user .*on its page there \(http:\/\/localhost:\d+\)\.\nH$/);
  assert.match(offline("sage50").text, /back\. Check that the computer with Sage 50 is on, its Windows user is logged in \(locked is fine\) and Tessary Accounting Sync is running there\.\nH$/);
  assert.match(offline("xero").text, /back\. Check that the computer Tessary Accounting Sync runs on is on, has internet, and that Tessary Accounting Sync is running there\./);
  const s = { lastCheckIn: "2026-03-05T15:31:00Z", company: "Shop", product: "QuickBooks Pro", pendingInvoices: 2 };
  assert.deepEqual(m.qbConn(s, NOW, "qbd", fmt), { text: "\u2713 Connected to Shop \u00b7 QuickBooks Pro \u00b7 checked in 29 min ago \u00b7 2 waiting to post", cls: "ok" });
  s.lastSession = { error: "E", hint: "Try X" };
  s.lastFolderOutage = { from: "F", to: "2026-03-05T10:00:00Z", folder: "Z:\\data" };
  assert.deepEqual(m.qbConn(s, NOW, "qbd", fmt), {
    text: "Connected to Shop \u00b7 QuickBooks Pro \u00b7 checked in 29 min ago. Last sync had a problem: E\nTry X\n" +
      "Earlier: the QuickBooks computer couldn't open the data folder (Z:\\data) from <F> to <2026-03-05T10:00:00Z> - nothing posted in that time; it caught up when the folder came back.",
    cls: "warn",
  });
  s.lastFolderOutage.to = "2026-03-04T15:00:00Z";
  delete s.lastSession;
  assert.equal(m.qbConn(Object.assign(s, { lastCheckIn: "2026-03-05T15:59:30Z" }), NOW, "qbd", fmt).text, "\u2713 Connected to Shop \u00b7 QuickBooks Pro \u00b7 checked in just now \u00b7 2 waiting to post");
});

test("change lines: five, then how many more", () => {
  const before = {}, after = {};
  for (let i = 0; i < 7; i++) (before["W" + i] = "queued"), (after["W" + i] = "posted");
  before.X = "ready";
  after.X = "ready";
  const lines = m.qbChangeLines(before, after, (id) => "Invoice " + id, "qbd");
  assert.deepEqual(lines.slice(0, 1), ["Invoice W0 is now in QuickBooks"]);
  assert.equal(lines.length, 6);
  assert.equal(lines[5], "\u2026and 2 more");
});

test("settings save tries again over another computer's save, three times at most", async () => {
  const qb = { d: { settings: { pay: { check: { fullName: "Check" } } }, settingsRev: "r1" } };
  const sent = [];
  let conflicts = 1;
  const put = async (body) => {
    sent.push(body);
    if (conflicts-- > 0) return { status: 409, json: { data: { cutover: "2026-01-01" }, rev: "r2" } };
    return { status: 200, json: { rev: "r3" } };
  };
  const r = await m.qbSaveSettings(qb, (s) => (s.tax["7"] = { fullName: "T7" }), put, "Ann", "NOW", "qbd");
  assert.equal(r.ok, true);
  assert.deepEqual(sent.map((b) => b.rev), ["r1", "r2"]);
  assert.deepEqual(sent[1].data, { cutover: "2026-01-01", cat: {}, items: {}, tax: { 7: { fullName: "T7" } }, updated: "NOW", by: "Ann" });
  assert.equal(qb.d.settingsRev, "r3");
  // A reload that lands while the save is under way is kept.
  const slow = async () => ((qb.d = Object.assign({}, qb.d, { status: { lastCheckIn: "new" } })), { status: 200, json: { rev: "r4" } });
  await m.qbSaveSettings(qb, () => {}, slow, "Ann", "NOW", "qbd");
  assert.deepEqual([qb.d.status, qb.d.settingsRev], [{ lastCheckIn: "new" }, "r4"]);
  conflicts = 5;
  const again = await m.qbSaveSettings(qb, () => {}, put, "Ann", "NOW", "qbd");
  assert.deepEqual(again, { ok: false, msg: "Another computer kept changing the QuickBooks settings - try again." });
  const bad = await m.qbSaveSettings(qb, () => {}, async () => ({ status: 400, text: "bad cutover date" }), "Ann", "NOW", "");
  assert.equal(bad.msg, "Couldn't save: bad cutover date");
});

test("the lock notice of a queued or posted invoice", () => {
  assert.deepEqual(m.qbLockText({ key: "queued" }, "7", null, "qbd"), { text: "\u{1F9FE} Waiting to post to QuickBooks - it can't be edited now.", button: "Review / cancel posting" });
  assert.deepEqual(m.qbLockText({ key: "posted", text: "In QuickBooks \u00b7 unpaid" }, "7", { qbRefNumber: "Q7" }, "qbd"), {
    text: "\u{1F9FE} In QuickBooks as #Q7 \u00b7 In QuickBooks \u00b7 unpaid. Corrections, voids and credits are made in QuickBooks.",
    button: "QuickBooks details",
  });
  assert.equal(m.qbLockText({ key: "ready" }, "7", null, "qbd"), null);
});

test("the link picker's suggestions, search and new-name checks", () => {
  assert.deepEqual(m.qbWords("The Oak-Ridge Mgmt, Inc. & Co"), ["oak", "ridge", "mgmt"]);
  const customers = [
    { fullName: "Ridge Storage" }, { fullName: "Oak Ridge Mgmt" }, { fullName: "Acme", companyName: "Oak Holdings", phone: "555-0101" }, { fullName: "Zed" },
  ];
  assert.deepEqual(m.qbPickList(customers, "", ["oak", "ridge", "mgmt"]).map((c) => c.fullName), ["Oak Ridge Mgmt", "Acme", "Ridge Storage"]);
  assert.deepEqual(m.qbPickList(customers, " 0101 ", []).map((c) => c.fullName), ["Acme"]);
  customers[3].billTo = { addr1: "12 Elm St", city: "Austin" };
  assert.deepEqual(m.qbPickList(customers, "elm st", []).map((c) => c.fullName), ["Zed"], "the first address line is searched");
  assert.deepEqual(m.qbPickList(null, "", ["oak"]), []);
  assert.equal(m.qbNewNameProblem("  ", "qbd"), "Type the customer name for QuickBooks.");
  assert.equal(m.qbNewNameProblem("x".repeat(42), "qbd"), "QuickBooks customer names can be 41 characters at most.");
  assert.equal(m.qbNewNameProblem("x".repeat(41), ""), "");
});

test("the connection table: the rows that have a value", () => {
  assert.deepEqual(m.qbSyncRows({}, fmt, { customers: 0, items: 0 }, ""), [], "nothing before the first check-in");
  const s = {
    lastCheckIn: "C", product: "QuickBooks Pro", company: "Shop", app: "Tessary Accounting Sync", version: "3.1.0", pendingInvoices: 1, pendingCustomers: 0,
    lastSession: { start: "S", invoicesPosted: 2, customersAdded: 1, paymentsChanged: 3, listsRefreshed: true }, lastListRefresh: "L",
  };
  assert.deepEqual(m.qbSyncRows(s, fmt, { customers: 1, items: 12 }, "qbd"), [
    ["QuickBooks", "QuickBooks Pro \u00b7 Shop"],
    ["Last check-in", "<C>"],
    ["Last sync", "<S> - 2 posted, 1 customer added, 3 payment updates, lists refreshed"],
    ["Waiting", "1 invoice, 0 new customers"],
    ["Payments checked", "\u2014"],
    ["Customer / item lists", "<L> \u00b7 1 customer, 12 items"],
    ["Sync program", "Tessary Accounting Sync 3.1.0"],
  ]);
  const rows = Object.fromEntries(m.qbSyncRows({ lastCheckIn: "C", companyFile: "F.qbw", lastSession: { start: "S", error: "E", invoicesPosted: 1 } }, fmt, { customers: 0, items: 0 }, ""));
  assert.equal(rows["Last sync"], "<S> - E");
  assert.equal(rows["Company file"], "F.qbw");
  assert.equal(rows.Waiting, undefined);
  assert.equal(Object.fromEntries(m.qbSyncRows({ lastCheckIn: "C", lastSession: { start: "S" } }, fmt, { customers: 0, items: 0 }, ""))["Last sync"], "<S> - OK");
});

test("the price list's entries for their own items, then names typed on invoices", () => {
  const prices = { labor: [{ name: " Rekey " }], service: [{ name: "Trip" }], parts: [{ name: "Cylinder" }, { name: "" }], keyTypes: [{ name: "KW1" }] };
  const items = { "labor|rekey": { fullName: "Labor" }, "part|odd thing": { fullName: "Parts" } };
  assert.deepEqual(m.qbPricingEntries(prices, items).map((e) => [e.key, e.text, e.typed]), [
    ["labor|rekey", "Rekey", false], ["service|trip", "Trip", false], ["part|cylinder", "Cylinder", false], ["key|kw1", "KW1", false],
    ["part|odd thing", "odd thing", true],
  ]);
  assert.deepEqual(m.qbPricingEntries(null, {}), []);
});

test("the post list: filters, search, newest first and at most 400 rows", () => {
  const row = (key, date, text, words) => ({ st: { key, text: text || "" }, date, find: () => words || [] });
  const many = Array.from({ length: 450 }, (_, i) => row("ready", "2026-01-01T00:00:" + String(i).padStart(3, "0")));
  const all = m.qbListRows(many.concat([row("before", "2027-01-01")]), "all", "");
  assert.equal(all.total, 450, "invoices before the start date are never listed");
  assert.equal(all.shown.length, 400);
  assert.equal(all.shown[0].date, "2026-01-01T00:00:449");
  const rows = [
    row("posted", "2026-03-01", "In QuickBooks \u00b7 unpaid \u00b7 total differs", ["26-1001", "Acme Corp", 5001]),
    row("posted", "2026-03-02", "In QuickBooks \u00b7 unpaid", ["26-1002", "Oak Ridge"]),
    row("failed", "2026-03-03", "Didn't post", ["26-1003", null]),
    row("needs", "2026-03-04", "Needs setup"),
  ];
  const ids = (filter, q) => m.qbListRows(rows, filter, q).shown.map((r) => r.date.slice(-2));
  assert.deepEqual(ids("problems", ""), ["03", "01"], "a posted total that differs is a problem");
  assert.deepEqual(ids("unpaid", ""), ["02", "01"]);
  assert.deepEqual(ids("todo", ""), ["04"]);
  assert.deepEqual(ids("all", "acme"), ["01"]);
  assert.deepEqual(ids("all", "500"), ["01"], "numbers are searched as text");
});
