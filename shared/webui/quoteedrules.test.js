// The quote editor's rules: amounts in whole cents from the decimal values, 8.25 % tax and the
// tax-exempt customer, the boxes' clean-up, the working copy and the save body's checks.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const E = require("./quoteedrules.js");
const moneyCases = require("../../tests/fixtures/money.cases.json");

const line = (text, qty, price, cat) => ({ cat: cat || "part", text, no: "", qty, price });

test("amounts halve up from the decimal values; tax is 8.25 % of the subtotal", () => {
  const cases = [
    [[line("a", "2.5", "19.99")], true, false, { subtotal: 4998, tax: 412, total: 5410 }],
    [[line("a", "1", "100")], true, false, { subtotal: 10000, tax: 825, total: 10825 }],
    [[line("a", "1", "$1,000.00"), line("b", "3", "0.10")], false, false, { subtotal: 100030, tax: 0, total: 100030 }],
    [[line("a", "1", "100")], true, true, { subtotal: 10000, tax: 0, total: 10000 }],
    [[line("a", "3", "0.285")], false, false, { subtotal: 87, tax: 0, total: 87 }],
    [[line("a", "x", "5"), line("b", "1", "abc"), line("c", "1", "")], true, false, { subtotal: 0, tax: 0, total: 0 }],
  ];
  for (const [lines, tax, exempt, want] of cases) assert.deepEqual(E.qeTotals(lines, tax, exempt), want, JSON.stringify(lines));
});

// The shared money cases: the price as the save reads it (0 or more), and each line's amount.
test("typed prices and line amounts of the shared money cases", () => {
  const { typed, typedForms, lineAmounts } = moneyCases;
  const w = Object.assign(E.qeWorking(null, "2026-12-28"), { cust: { name: "Bo" } });
  for (const c of typed) {
    const want = typedForms.zeroOrMore.includes("quote") && "zeroOrMore" in c ? c.zeroOrMore : c.cents;
    const got = E.qeSaveBody(Object.assign({}, w, { lines: [line("Rekey", "1", c.typed)] }), "draft", "Ann", null);
    if (want === null) assert.equal(got.error, "Check the price on \"Rekey\".", c.typed);
    else assert.equal(got.body && got.body.lines[0].price, want, c.typed);
  }
  for (const c of lineAmounts) assert.equal(E.qeLineAmount(line("a", c.qty, c.price)), c.amount, c.qty + " x " + c.price);
});

test("the boxes when left", () => {
  assert.deepEqual(["0", "-2", "", "abc", "2.5"].map(E.qeQtyLeft), ["1", "1", "1", "1", "2.5"]);
  assert.deepEqual(["5", "$1,234.5", "abc"].map(E.qePriceLeft), ["5.00", "1234.50", "abc"]);
  assert.deepEqual([2, 2.5, 1.234, "x"].map(E.qeQtyText), ["2", "2.5", "1.23", "1"]);
});

test("the save body: skipped, refused and kept lines", () => {
  const w = E.qeWorking(null, "2026-12-28");
  w.cust = { name: "Bo" };
  const cases = [
    [[line("", "1", "")], null, []],
    [[line("", "1", "5")], "A line has a price but no description."],
    [[line("Rekey", "10001", "5")], "Check the quantity on \"Rekey\"."],
    [[line("Rekey", "0", "5")], "Check the quantity on \"Rekey\"."],
    [[line("Rekey", "2", "5x")], "Check the price on \"Rekey\"."],
    [[line(" Rekey ", "10000", ""), line("Pin", "1.235", "0.5", "key")], null,
      [{ cat: "part", text: "Rekey", no: "", qty: 10000, price: 0 }, { cat: "key", text: "Pin", no: "", qty: 1.24, price: 50 }]],
  ];
  for (const [lines, error, want] of cases) {
    const got = E.qeSaveBody(Object.assign({}, w, { lines }), "draft", "Ann", null);
    if (error) assert.equal(got.error, error);
    else assert.deepEqual(got.body.lines, want);
  }
  const nobody = E.qeSaveBody(Object.assign({}, w, { cust: { name: " " } }), "draft", "Ann", null);
  assert.equal(nobody.error, "Pick the customer, or type in the name of a customer who isn't on file.");
  const sys = { customer: "Acme", site: "North", sigCard: { contact: { name: "Dr. Ruiz", email: "r@acme.test", phones: [{ num: "" }, { num: "512" }] } } };
  const onFile = E.qeSaveBody(Object.assign({}, w, { systemId: "acme", cust: {} }), "sent", "Ann", sys, { statusNote: "by Al", orderNo: "" });
  assert.equal(onFile.body.cust.name, "Acme");
  assert.equal(onFile.body.cust.contact, "Dr. Ruiz");
  assert.equal(onFile.body.cust.phone, "512");
  assert.equal(onFile.body.statusNote, "by Al");
  assert.equal("orderNo" in onFile.body, false);
  assert.equal(onFile.body.tax, true, "tax as ticked, even for an exempt customer");
});

test("what stops or asks before a save", () => {
  const b = (lines) => ({ lines });
  assert.deepEqual(E.qeSaveCheck(b([]), "draft"), {});
  assert.deepEqual(E.qeSaveCheck(b([]), "cancel"), {});
  assert.deepEqual(E.qeSaveCheck(b([]), "sent"), { error: "Add at least one line to the quote first." });
  assert.deepEqual(E.qeSaveCheck(b([{ price: 0 }, { price: 5 }]), "sent"), { ask: "1 line has no price ($0.00). Continue?" });
  assert.deepEqual(E.qeSaveCheck(b([{ price: 0 }, { price: 0 }]), "accepted"), { ask: "2 lines have no price ($0.00). Continue?" });
  assert.deepEqual(E.qeSaveCheck(b([{ price: 0 }]), "draft"), {});
});

test("the working copy of a saved quote", () => {
  const w = E.qeWorking({ id: "Q-1", updated: "U1", status: "sent", taxable: false, sales: [" Ann ", "ann", "", "Bo"],
    notes: "Keys in 2 days.\n  50% deposit required upon quote approval \nCall first.",
    lines: [{ text: "Rekey", qty: 2.5, price: 1999 }, { cat: "key", text: "Pin", qty: 3 }] }, "2026-12-28");
  assert.equal(w.base, "U1");
  assert.equal(w.deposit, true);
  assert.equal(w.notes, "Keys in 2 days.\nCall first.");
  assert.deepEqual(w.sales, ["Ann", "Bo"]);
  assert.equal(w.tax, false);
  assert.equal(w.validUntil, "2027-02-26", "today + 60 days");
  assert.deepEqual(w.lines, [{ cat: "labor", text: "Rekey", no: "", qty: "2.5", price: "19.99" }, { cat: "key", text: "Pin", no: "", qty: "3", price: "" }]);
  assert.equal(E.qeWorking({ deposit: false, notes: E.QE_DEPOSIT }, "2026-12-28").deposit, false, "a stored deposit box wins");
  const fresh = E.qeWorking(null, "2026-12-28");
  assert.equal(fresh.tax, true);
  assert.deepEqual(fresh.lines, [{ cat: "part", text: "", no: "", qty: "1", price: "" }]);
});
