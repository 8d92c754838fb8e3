// The phone's bill sheet and pay sheet rules: due days from the terms, the repeat hint, the save's
// checks and cents, the sentences after saving and paying, the questions of Not paid and Void,
// the posting tag, the CSV columns and the note after reading a paper invoice.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const B = require("./acctbills.js");

test("the due day: the bill's own, else the bill date plus the terms; a typed one equal to that isn't kept", () => {
  const cases = [
    [{ date: "2026-03-10", terms: "net30", dueDate: "" }, "2026-04-09"],
    [{ date: "2026-03-10", terms: "odd", dueDate: "" }, "2026-03-10"],
    [{ date: "2026-03-10", terms: "net30", dueDate: "2026-03-20" }, "2026-03-20"],
    [{ date: "", terms: "net30", dueDate: "" }, ""],
  ];
  for (const [f, want] of cases) assert.equal(B.dueShown(f), want, JSON.stringify(f));
  assert.equal(B.dueTyped({ date: "2026-03-10", terms: "net15" }, "2026-03-25"), "");
  assert.equal(B.dueTyped({ date: "2026-03-10", terms: "net15" }, "2026-03-26"), "2026-03-26");
});

test("the repeat hint names the next bill, cut to the month's length", () => {
  const cases = [
    [{ date: "2026-01-31", repeat: "monthly" }, false, "The next one is made by itself on 2026-02-28, with the same amount."],
    [{ date: "2026-03-02", repeat: "weekly", autoDraft: true }, false, "The next one is made by itself on 2026-03-09, with the same amount - and marked paid on its due date (auto draft)."],
    [{ date: "2024-02-29", repeat: "yearly" }, false, "The next one is made by itself on 2025-02-28, with the same amount."],
    [{ date: "2026-01-05", repeat: "" }, true, "The series stops - no more bills are made."],
    [{ date: "2026-01-05", repeat: "" }, false, ""],
  ];
  for (const [f, was, want] of cases) assert.equal(B.repeatHint(f, was), want, JSON.stringify(f));
});

test("saving a bill: the checks in order, dollars to cents by the decimal value, the vendor's id by name", () => {
  const vendors = [{ id: "v1", name: "Acme  Supply" }];
  const f = { vendor: "acme supply", amount: "$1,234.565", date: "2026-03-10", terms: "net30", dueDate: "2026-04-09", memo: " m ", repeat: "monthly", category: "Parts", scan: "t1" };
  const cases = [
    [{ ...f, vendor: " " , amount: "" }, "Pick the vendor."],
    [{ ...f, amount: "0" }, "Type the amount of the bill."],
    [{ ...f, amount: "12x" }, "Type the amount of the bill."],
    [{ ...f, date: "" }, "Type the bill date."],
  ];
  for (const [form, want] of cases) assert.equal(B.billBody(form, vendors).error, want);
  const { body } = B.billBody(f, vendors, true);
  assert.deepEqual([body.amount, body.vendorId, body.dueDate, body.memo, body.dupOk], [123457, "v1", "", "m", true]);
  assert.equal(B.billBody({ ...f, amount: "0.285" }, []).body.amount, 29);
  assert.equal(B.billBody({ ...f, vendor: "New Co" }, vendors).body.vendorId, "");
  assert.equal(B.savedText(body, true), "Bill saved - acme supply $1,234.57 · 🏷 Parts · 📎 invoice saved · 🔁 every month.");
  assert.equal(B.savedText({ ...body, category: "", scan: "", repeat: "", autoDraft: true }, false), "Bill changed - acme supply $1,234.57 · ⚡ auto drafted.");
});

// The shared money cases: the amount as the sheet reads and saves it; not above 0 or not dollars
// asks for the amount.
test("typed amounts of the shared money cases", () => {
  const { typed, typedForms } = require("../../../tests/fixtures/money.cases.json");
  const f = { vendor: "Acme Supply", date: "2026-03-10", terms: "net30", dueDate: "" };
  for (const c of typed) {
    const want = typedForms.zeroOrMore.includes("phoneBill") && "zeroOrMore" in c ? c.zeroOrMore : c.cents;
    const r = B.billBody({ ...f, amount: c.typed }, []);
    assert.equal(r.error || r.body.amount, want > 0 ? want : "Type the amount of the bill.", c.typed);
  }
});

test("the pay sheet: the method it starts with, the reference box, the sentence after paying", () => {
  const vendors = [{ id: "v1", name: "Acme", payUrl: "https://acme.test/pay" }];
  assert.deepEqual([B.payFirst({ autoDraft: true, vendorId: "v1" }, vendors), B.payFirst({ vendor: "acme" }, vendors), B.payFirst({ vendor: "Other", payUrl: "ftp://x" }, vendors)],
    ["auto", "online", ""]);
  assert.deepEqual(["check", "card", "ach", "online", "cash", "auto"].map(B.refLabel), ["Check #", "Confirmation #", "Confirmation #", "Confirmation #", "", ""]);
  const b = { vendor: "Acme", amount: 12500 };
  assert.equal(B.paidText({ history: [{ note: "Paid" }] }, b, "Xero"), "💵 Acme $125.00 marked paid.");
  assert.equal(B.paidText({}, { ...b, qb: { state: "posted" } }, "Xero"), "💵 Acme $125.00 marked paid. The payment goes to Xero too.");
  assert.equal(B.paidText({ history: [{ note: "Paid by check · the payment wasn't sent to Xero · post it by hand" }] }, b, "Xero"),
    "💵 Marked paid. the payment wasn't sent to Xero · post it by hand");
});

test("Not paid and Void ask with the bill's own words", () => {
  const paid = { vendor: "Acme", billNo: "A-1", paid: { method: "check", ref: "77", date: "2026-03-02" } };
  assert.deepEqual(B.unpayAsk(paid, "Xero"), { ask: "Take the payment off Acme bill A-1 (Check #77, 2026-03-02)?\n\nWhy? (optional)" });
  assert.equal(B.unpayAsk({ ...paid, billNo: "", qb: { pay: "posted" } }, "Xero").ask,
    "Take the payment off Acme bill (no #) (Check #77, 2026-03-02)?\n\nThe payment is in Xero - delete it there too.\n\nWhy? (optional)");
  assert.deepEqual(B.unpayAsk({ ...paid, paid: { ...paid.paid, by: "QuickBooks" } }, "Xero"), { only: "It was paid in Xero - take the payment off there." });
  assert.equal(B.voidAsk({ repeat: "monthly", qb: { state: "posted" } }, "Xero"),
    "Void this bill (just this one - the series keeps going; turn Repeats off to stop it)?\n\nIt's in Xero - void it there too.\n\nWhy? (e.g. entered twice, vendor credited it)");
  assert.equal(B.voidAsk({}, "Xero"), "Void this bill?\n\nWhy? (e.g. entered twice, vendor credited it)");
});

test("the posting tag, and none for a void bill never posted", () => {
  const cases = [
    [{ qb: { state: "posted" } }, "📗 Xero"],
    [{ qb: { state: "queued" } }, "⏳ Xero"],
    [{ qb: { state: "failed", pay: "failed" } }, "⚠ Xero ⚠ Payment"],
    [{ void: { at: "x" }, qb: { state: "queued" } }, ""],
    [{ void: { at: "x" }, qb: { state: "posted" } }, "📗 Xero"],
    [{}, ""],
  ];
  for (const [b, want] of cases) assert.equal(B.postTag(b, "Xero"), want, JSON.stringify(b));
});

test("the payables CSV has no category column", () => {
  const rows = B.csvRows([{ vendor: "Acme", category: "Parts", billNo: "A-1", amount: 1050, terms: "net30", date: "2026-03-01", due: "2026-03-31" }]);
  assert.deepEqual(rows[0], ["Vendor", "Bill #", "PO #", "Bill date", "Days old", "Terms", "Due", "Past due", "Repeats", "Auto draft", "Amount", "Paid on", "Paid by", "Ref #", "Voided", "Memo"]);
  assert.deepEqual(rows[1].slice(0, 3), ["Acme", "A-1", ""]);
});

test("the note after reading a paper invoice; the files it refuses", () => {
  const cases = [
    [{ got: { vendor: "ok", amount: "ok", date: "ok", due: "ok", category: "guess" }, scanNote: { termsTxt: "2% 10" } },
      "✅ Read: vendor, amount, bill date, due date, category (terms: 2% 10). Check the highlighted fields (orange = best guess), then save."],
    [{ got: { vendor: "ok" }, scanNote: {} }, "✅ Read: vendor. Check the highlighted fields, then save. Not found: amount, due date - the due date is worked out from the terms."],
    [{ got: { vendor: "ok", due: "ok" }, scanNote: {} }, "✅ Read: vendor, due date. Check the highlighted fields, then save. Not found: amount."],
    [{ got: {}, scanNote: {} }, "⚠ Nothing could be picked out of it - type the fields, or take the picture again flat and in good light."],
    [{ got: {}, scanNote: { err: "The reader isn't installed." } }, "The reader isn't installed. The picture is still saved with the bill - type the amount and dates."],
  ];
  for (const [form, want] of cases) assert.equal(B.scanNote(form), want);
  assert.deepEqual(B.scanKind({ type: "", name: "INV.PDF", size: 10 }), { kind: "pdf" });
  assert.deepEqual(B.scanKind({ type: "image/heic", size: 10 }), { kind: "picture" });
  assert.equal(B.scanKind({ type: "text/plain", name: "a.txt", size: 1 }).error, "Pick a picture or a PDF of the invoice.");
  assert.equal(B.scanKind({ type: "application/pdf", size: 25 * 1048576 + 1 }).error, "That file is too big (25 MB at most).");
});
