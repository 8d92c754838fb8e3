const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./receipts.js");
const { fmtD } = require("./core.js");

test("a purchase order number matches by its letters and digits, without a leading PO", () => {
  const pos = [{ id: "PO-26-1000" }, { id: "PO-26-1001" }, { id: "PO-26-10011" }];
  const cases = [
    ["po 26 1001", "PO-26-1001"],
    ["PO26-1001", "PO-26-1001"],
    ["  26-1001 ", "PO-26-1001"],
    ["po-26-10011", "PO-26-10011"],
    ["PO 26 100", null],
    ["", null],
    ["PO", null],
    ["--", null],
  ];
  for (const [no, want] of cases) assert.equal((R.rcptPoMatch(no, pos) || {}).id || null, want, JSON.stringify(no));
});

// The shared money cases: the amount as the dialog reads and sends it; not above 0 or not dollars
// asks for the amount.
test("typed amounts of the shared money cases", () => {
  const { typed, typedForms } = require("../../../../tests/fixtures/money.cases.json");
  const f = { rid: "D1", vendor: "Ace Hardware", category: "Fuel", date: "2026-12-01", forPO: false, poId: "", orderId: "" };
  for (const c of typed) {
    const want = typedForms.zeroOrMore.includes("receipt") && "zeroOrMore" in c ? c.zeroOrMore : c.cents;
    const form = Object.assign({}, f, { amount: c.typed });
    if (want > 0) {
      assert.equal(R.rcptFormError(form, []), "", c.typed);
      assert.equal(R.rcptBody(form, [], null, () => "").amount, want, c.typed);
    } else assert.equal(R.rcptFormError(form, []), "Type the amount.", c.typed);
  }
});

test("the dialog's checks come in their order", () => {
  const orders = [{ id: "o1", no: "26-1001" }];
  const ok = { vendor: "Ace", category: "Fuel", amount: "12.00", date: "2026-12-01", forPO: false, poId: "", orderId: "" };
  const cases = [
    [{ vendor: " ", category: "", amount: "0", date: "" }, "Pick or type the vendor / store."],
    [{ category: "", amount: "0", date: "" }, "Pick the category - what the money was spent on."],
    [{ amount: "0", date: "" }, "Type the amount."],
    [{ amount: "abc" }, "Type the amount."],
    [{ date: "", forPO: true }, "Pick the date on the receipt."],
    [{ forPO: true, category: "parts for a job" }, "Pick the purchase order - or untick \u201cThis is for a purchase order\u201d."],
    [{ category: "parts for a job" }, "Pick the work order the parts were for."],
    [{ category: "Parts", orderId: "gone" }, "Pick the work order the parts were for."],
    [{ category: "Parts" }, ""],
    [{ category: "parts for a job", orderId: "o1" }, ""],
    [{ forPO: true, poId: "PO-26-1001" }, ""],
    [{}, ""],
  ];
  for (const [change, want] of cases) assert.equal(R.rcptFormError(Object.assign({}, ok, change), orders), want, JSON.stringify(change));
});

test("work orders offered: numbered, not cancelled, open or changed within 60 days, highest first, 300 at most", () => {
  const now = Date.parse("2026-12-28T12:00:00Z");
  const ago = (d) => new Date(now - d * 86400000).toISOString();
  const orders = [
    { id: "a", no: "26-1001", status: "new", created: ago(400) },
    { id: "b", no: "26-1003", status: "done", updated: ago(10), created: ago(400) },
    { id: "c", no: "26-1004", status: "done", updated: ago(61), created: ago(5) },
    { id: "d", no: "26-1005", status: "done", created: ago(59) },
    { id: "e", no: "26-1006", status: "cancel", updated: ago(1) },
    { id: "f", no: "", status: "new" },
    { id: "g", status: "new" },
    { id: "h", no: "26-1002", status: "scheduled" },
  ];
  assert.deepEqual(R.rcptOrderChoices(orders, now).map((o) => o.id), ["d", "b", "h", "a"]);
  const many = Array.from({ length: 350 }, (_, i) => ({ id: "x" + i, no: "26-" + String(1000 + i), status: "new" }));
  const got = R.rcptOrderChoices(many, now);
  assert.equal(got.length, 300);
  assert.equal(got[0].no, "26-1349");
  assert.equal(got[299].no, "26-1050");
});

test("the due date hint: the vendor's terms from the date, else set when posted", () => {
  const cases = [
    ["Ace", "net15", "2026-12-20", "Left empty: 1/4/2027 - Ace's terms (Net 15)."],
    ["Ace", "due", "2026-12-20", "Left empty: 12/20/2026 - Ace's terms (Due on Receipt)."],
    ["Ace", "net60", "2026-12-20", "Left empty: 2/18/2027 - Ace's terms (net60)."],
    ["Ace", "cod", "2026-12-20", "Left empty: 12/20/2026 - Ace's terms (cod)."],
    ["Ace", "net15", "", "Left empty: set when it's posted - no terms set for this vendor."],
    ["Ace", "", "2026-12-20", "Left empty: set when it's posted - no terms set for this vendor."],
    ["", "", "2026-12-20", "Left empty: set when it's posted."],
  ];
  for (const [v, terms, date, want] of cases) assert.equal(R.rcptDueHint(v, terms, date, fmtD), want, [v, terms, date].join("|"));
});

test("choosing a purchase order fills only what is blank", () => {
  const cats = ["Fuel", "Shop Inventory", "Parts for a job"];
  const cases = [
    [{ vendor: "", category: "", orderId: "" }, { vendor: "Lockwood", orderId: "o9" }, { vendor: "Lockwood", category: "Parts for a job", orderId: "o9" }],
    [{ vendor: "Ace", category: "Fuel", orderId: "" }, { vendor: "Lockwood", orderId: "o9" }, { vendor: "Ace", category: "Fuel", orderId: "" }],
    [{ vendor: "", category: "", orderId: "" }, { vendor: "Lockwood", forStock: true }, { vendor: "Lockwood", category: "Shop Inventory", orderId: "" }],
    [{ vendor: "", category: "", orderId: "o1" }, { orderId: "o9" }, { vendor: "", category: "Parts for a job", orderId: "o1" }],
  ];
  for (const [f, po, want] of cases) assert.deepEqual(R.rcptTakePO(Object.assign({}, f), po, cats), want, JSON.stringify(po));
});

test("a read picture: amount and vendor only when empty, the date always, a PO number chooses the PO", () => {
  const pos = [{ id: "PO-26-1001" }];
  const f = R.rcptTakeFields({ amount: "", vendor: "", date: "2026-12-01", po: "", poId: "" }, { amount: 123450, date: "2026-11-30", vendor: "Ace", po: "po 26 1001" }, pos);
  assert.deepEqual([f.amount, f.date, f.vendor, f.forPO, f.poId], ["1234.50", "2026-11-30", "Ace", true, "PO-26-1001"]);
  const g = R.rcptTakeFields({ amount: "5", vendor: "Mine", date: "2026-12-01", po: "", poId: "" }, { amount: 0, date: "", vendor: "Ace", po: "" }, pos);
  assert.deepEqual([g.amount, g.date, g.vendor, g.poId], ["5", "2026-12-01", "Mine", ""]);
  const z = R.rcptTakeFields({ amount: "", vendor: "", date: "2026-12-01", po: "", poId: "" }, { amount: 0 }, pos);
  assert.equal(z.amount, "", "a read 0 leaves the amount as typed");
});

test("the save body names the listed vendor, the job and the PO; request ids are made of time and randomness", () => {
  const vendors = [{ id: "v1", name: "Ace Hardware" }];
  const f = { rid: "Dx", tok: "", file: null, kind: "account", date: "2026-12-01", amount: "$1,234.5", vendor: " ace hardware ", category: "Parts",
    forPO: false, poId: "PO-1", note: "n", ocr: null, payFrom: { name: "Petty cash" }, dueDate: "2026-12-31" };
  const b = R.rcptBody(f, vendors, { id: "o1" }, () => "");
  assert.deepEqual([b.manual, b.amount, b.vendor, b.vendorId, b.vendorNew, b.po, b.poId, b.orderId, b.job, b.dueDate, "ocr" in b],
    [true, 123450, "ace hardware", "v1", false, "", "", "o1", "(no customer)", "2026-12-31", false]);
  const p = R.rcptBody(Object.assign({}, f, { kind: "paid", tok: "t.jpg", vendor: "New one", forPO: true, ocr: { amount: 1 } }), vendors, null, () => "");
  assert.deepEqual([p.manual, p.vendorNew, p.vendorId, p.poId, p.po, p.dueDate, p.ocr], [false, true, "", "PO-1", "PO-1", "", { amount: 1 }]);
  assert.equal(R.rcptRid(1766923200000, "abc123"), "D" + (1766923200000).toString(36) + "abc123");
});

test("the list: every new receipt to review, the 100 newest others", () => {
  const list = [];
  for (let i = 0; i < 150; i++) list.push({ id: "d" + i, status: i % 2 ? "done" : "returned" });
  list.splice(3, 0, { id: "n1", status: "new", amount: 500 }, { id: "n2", status: "new", amount: 250 });
  assert.deepEqual(R.rcptShown(list, "new").map((r) => r.id), ["n1", "n2"]);
  const done = R.rcptShown(list, "done");
  assert.equal(done.length, 100);
  assert.deepEqual([done[0].id, done[99].id], ["d0", "d99"]);
  assert.equal(R.rcptSum(R.rcptPending(list)), 750);
  const money = (c) => "$" + (c / 100).toFixed(2);
  assert.deepEqual(R.rcptApLine(list, money), { before: "\u{1F9FE} 2 receipts ($7.50) waiting to be reviewed on ", link: "Accounting > \u{1F9FE} Receipts", after: " - they show here once posted." });
  assert.equal(R.rcptApLine(list.slice(4), money).after, " - it shows here once posted.");
  assert.equal(R.rcptApLine([], money), null);
});

test("a new vendor pill until a vendor of the name is listed", () => {
  const cases = [
    [{ vendorNew: true, vendor: "Bob's Keys" }, [], true],
    [{ vendorNew: true, vendor: " bob's keys " }, [{ name: "Bob's Keys" }], false],
    [{ vendorNew: false, vendor: "Bob's Keys" }, [], false],
  ];
  for (const [r, vendors, want] of cases) assert.equal(R.rcptNewVendor(r, vendors), want, JSON.stringify([r, vendors]));
});

// A fake office for one pass: answers by item, records what was sent.
function office(answers) {
  const log = [];
  const kept = new Map();
  const dropped = [];
  const io = {
    upload: async (file) => (log.push("up:" + file), answers["up:" + file] || { status: 200, ok: true, tok: "tok-" + file }),
    save: async (body) => (log.push("save:" + body.vendor + ":" + body.tok), answers["save:" + body.vendor] || { status: 200, ok: true }),
    keep: async (item) => kept.set(item.k, item),
    drop: async (k) => dropped.push(k),
  };
  return { io, log, kept, dropped };
}

test("a pass sends in key order, stops when the office can't be reached or nobody is signed in, holds what the office refused", async () => {
  const item = (k, vendor, file, extra) => Object.assign({ k, body: { vendor, tok: "", manual: !file }, file, fname: file ? file + ".jpg" : "" }, extra);
  const items = [item(3000, "C", null), item(1000, "A", "pa"), item(2000, "B", "pb"), item(500, "H", null, { hold: "old reason" })];

  const all = office({});
  assert.deepEqual(await R.rcqPass(items, all.io), { sent: 3, held: 0, stopped: false });
  assert.deepEqual(all.log, ["up:pa", "save:A:tok-pa", "up:pb", "save:B:tok-pb", "save:C:"], "held items are not sent; files go first");
  assert.deepEqual(all.dropped, [1000, 2000, 3000]);

  for (const stop of [{ status: 503 }, { status: 401 }, { status: 200, offline: true }]) {
    const o = office({ "save:B": stop });
    assert.deepEqual(await R.rcqPass(items, o.io), { sent: 1, held: 0, stopped: true }, JSON.stringify(stop));
    assert.deepEqual(o.dropped, [1000]);
    assert.equal(o.kept.size, 0, "a stopped pass marks nothing");
  }

  const refused = office({ "up:pa": { status: 400, error: "That file is too big (25 MB at most)." }, "save:B": { status: 400, error: "" } });
  assert.deepEqual(await R.rcqPass(items, refused.io), { sent: 1, held: 2, stopped: false });
  assert.equal(refused.kept.get(1000).hold, "That file is too big (25 MB at most).");
  assert.equal(refused.kept.get(1000).file, "pa", "the kept picture is not cut");
  assert.equal(refused.kept.get(2000).hold, "Not saved.");
  const bare = office({ "up:pa": { status: 400 } });
  await R.rcqPass([items[1]], bare.io);
  assert.equal(bare.kept.get(1000).hold, "The picture wasn't taken.");

  const ks = Array.from({ length: 50 }, (_, i) => R.rcqKey(1766923200000 + i, (i * 37 % 100) / 100));
  assert.deepEqual(ks, ks.slice().sort((a, b) => a - b), "later keys sort later");
  assert.equal(R.rcqKey(5, 0.9999), 5999);
  assert.equal(R.rcqSentText(1), "\u{1F9FE} 1 receipt saved with no connection was sent to the office.");
  assert.equal(R.rcqSentText(2), "\u{1F9FE} 2 receipts saved with no connection were sent to the office.");
});

test("Fix fills the form from the kept body", () => {
  const f = R.rcptFormOfItem({ k: 1, body: { rid: "Dabc", kind: "account", amount: 123450, vendor: "Ace", poId: "PO-1", po: "PO-1", dueDate: "2026-12-31" }, file: "F", fname: "a.jpg" });
  assert.deepEqual([f.rid, f.kind, f.amount, f.forPO, f.poId, f.file, f.fname, f.tok], ["Dabc", "account", "1234.50", true, "PO-1", "F", "a.jpg", ""]);
  assert.equal(R.rcptFormOfItem({ body: { amount: 0 } }).amount, "");
});
