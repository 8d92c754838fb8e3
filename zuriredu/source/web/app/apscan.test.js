const test = require("node:test");
const assert = require("node:assert/strict");
const { apTermDays, apAddDays, apScanCheck, apShrunkSize, apApplyScan, apScanNoteParts, apReadLabel, apViewHref } =
  require("./apscan.js");

const noteText = (form) => apScanNoteParts(form).map(([look, t]) => (look === "br" ? "\n" : t)).join("");

test("terms days and day arithmetic", () => {
  assert.equal(apTermDays("net30"), 30);
  assert.equal(apTermDays("net60"), 0);
  assert.equal(apTermDays(""), 0);
  assert.equal(apAddDays("2025-03-04", 30), "2025-04-03");
  assert.equal(apAddDays("2025-03-08", 1), "2025-03-09");
  assert.equal(apAddDays("2025-02-30", 1), "");
  assert.equal(apAddDays("", 1), "");
});

test("which files are sent", () => {
  const cases = [
    [{ name: "INVOICE.PDF", type: "", size: 10 }, { kind: "pdf" }],
    [{ name: "scan", type: "application/PDF", size: 10 }, { kind: "pdf" }],
    [{ name: "a.jpg", type: "image/jpeg", size: 10 }, { kind: "picture" }],
    [{ name: "a.doc", type: "application/msword", size: 10 }, { error: "Pick a PDF or a picture of the invoice." }],
    [{ name: "a.pdf", type: "application/pdf", size: 25 * 1048576 }, { kind: "pdf" }],
    [{ name: "a.pdf", type: "application/pdf", size: 25 * 1048576 + 1 }, { error: "That file is too big (25 MB at most)." }],
  ];
  for (const [file, want] of cases) assert.deepEqual(apScanCheck(file), want, file.name);
  assert.deepEqual(apShrunkSize(4000, 3000, 3000), { w: 3000, h: 2250 });
  assert.deepEqual(apShrunkSize(1200, 900, 3000), { w: 1200, h: 900 });
  assert.deepEqual(apShrunkSize(3000, 4001, 3000), { w: 2249, h: 3000 });
});

const newForm = (over) => Object.assign({
  vendor: "", billNo: "", amount: "", date: "", terms: "", dueDate: "", po: "", category: "",
  lastBill: () => null, vendorTerms: () => "",
}, over);

test("filling the form", () => {
  const form = newForm();
  const got = apApplyScan(form, {
    scan: "t.pdf", ext: "pdf", guessed: ["due"],
    fields: { vendor: "ACME", vendorId: "v1", billNo: "10442", amount: 41250, date: "2025-03-04", terms: "net30", due: "2025-04-03", termsTxt: "Net 30", category: "Parts" },
  }, true);
  assert.equal(form.amount, "412.50");
  assert.equal(form.dueDate, "", "a due date that follows the terms is left to them");
  assert.deepEqual(got, { vendor: "ok", billNo: "ok", amount: "ok", date: "ok", terms: "ok", due: "guess", category: "guess" });
  assert.equal(form.scan, "t.pdf");
  assert.equal(noteText(form),
    "\u2705 Read from the invoice: vendor, invoice #, amount, bill date, terms, due date, category (terms: Net 30). " +
    "Check the highlighted fields - the orange ones were a best guess, then save.");

  // Another due date is the bill's own.
  const own = newForm();
  apApplyScan(own, { fields: { date: "2025-03-04", due: "2025-03-20" } }, true);
  assert.equal(own.dueDate, "2025-03-20");
});

test("terms and category from the vendor", () => {
  const last = { terms: "net15", autoDraft: true, category: "Fuel" };
  const cases = [
    // [vendor's own terms, new bill, form category, read category, want terms, want category, category mark]
    ["", true, "", "", "net15", "Fuel", "ok"],
    ["net45", true, "", "", "net45", "Fuel", "ok"],
    ["", true, "", "Fuel", "net15", "Fuel", "ok"],
    ["", true, "", "Parts", "net15", "Parts", "guess"],
    ["", false, "Rent", "Parts", "", "Rent", undefined],
    ["", false, "", "Parts", "", "Parts", "guess"],
  ];
  for (const [vt, isNew, cat, readCat, terms, wantCat, mark] of cases) {
    const form = newForm({ category: cat, lastBill: (v) => (v === "ACME" ? last : null), vendorTerms: () => vt });
    const got = apApplyScan(form, { fields: { vendor: "ACME", category: readCat || undefined } }, isNew);
    assert.equal(form.terms, terms, JSON.stringify([vt, isNew, cat, readCat]));
    assert.equal(form.category, wantCat);
    assert.equal(got.category, mark);
    if (isNew) assert.equal(form.autoDraft, true);
  }
});

test("the note", () => {
  const form = newForm();
  apApplyScan(form, { fields: { vendor: "ACME" } }, true);
  assert.equal(noteText(form), "\u2705 Read from the invoice: vendor. Check the highlighted fields, then save.\n" +
    "Not found: amount, due date - the due date is worked out from the terms.");
  apApplyScan(form, { fields: { amount: 500 }, guessed: ["amount"] }, true);
  assert.match(noteText(form), / - the orange ones were a best guess, then save\.\nNot found: due date - the due date/);
  apApplyScan(form, { scan: "x.pdf", fields: {}, found: [], error: "That PDF couldn't be opened (it may have a password)." }, true);
  assert.equal(form.scan, "x.pdf", "a failed reading still keeps the invoice");
  assert.deepEqual(apScanNoteParts(form), [["err", "That PDF couldn't be opened (it may have a password). The invoice is still saved with the bill - type the amount and dates."]]);
  apApplyScan(form, { fields: {} }, true);
  assert.equal(noteText(form), "\u26A0 Nothing could be picked out of it - type the fields.");
  assert.equal(noteText({ scanNote: { busy: "a.pdf" } }), "\u23F3 Reading a.pdf\u2026 (a few seconds)");
  assert.deepEqual(apScanNoteParts({ scanNote: { fail: "No connection" } }), [["err", "No connection"]]);
});

test("button and view link", () => {
  assert.equal(apReadLabel({}), "\u{1F4C4} Read an invoice");
  assert.equal(apReadLabel({ file: "pdf" }), "Read another invoice");
  assert.equal(apViewHref({ scan: "abc.pdf", id: "b1" }), "/api/ap/scanfile?t=abc.pdf");
  assert.equal(apViewHref({ id: "b1" }), "/api/ap/file?id=b1");
});
