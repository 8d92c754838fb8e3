const test = require("node:test");
const assert = require("node:assert/strict");
const D = require("./doclines.js");
const moneyCases = require("../../../../tests/fixtures/money.cases.json");

test("pick lists: office items sorted first, typed names less hidden, built-ins only without office items", () => {
  const pl = {
    parts: [{ name: "Strike", price: 1250, no: "S-1" }, { name: "Closer", price: null }], hidden: ["hinge"],
    labor: [], service: [{ name: "Trip", price: 5000, unit: "per trip" }],
    keyTypes: [{ id: "k1", name: "Standard", price: 450 }],
  };
  const typed = { parts: ["strike ", "Hinge", "Anchor", ""], labor: ["Oil locks"], service: ["Trip"], key: ["Blank"] };
  const names = (key) => D.dlSectionItems(pl, typed, key).map((it) => [it.name, D.dlPickLabel(it)]);
  assert.deepEqual(names("part"), [["Closer", "no price set"], ["Strike", "$12.50 · #S-1"], ["Anchor", "typed in before - no price set"]]);
  assert.deepEqual(names("service"), [["Trip", "$50.00 per trip"]]);
  assert.deepEqual(names("key"), [["Standard", "$4.50"], ["Blank", "typed in before - no price set"]]);
  const labor = names("labor");
  assert.deepEqual(labor[0], ["Oil locks", "typed in before - no price set"]);
  assert.equal(labor.length, 1 + 15);
  assert.deepEqual(labor[1], ["Labor (per hour)", "no price set"]);
  // Once the office lists one labor item, the common names go.
  pl.labor = [{ name: "Rekey cylinder", price: 3500, unit: "each" }];
  assert.deepEqual(names("labor"), [["Rekey cylinder", "$35.00"], ["Oil locks", "typed in before - no price set"]]);
  assert.equal(D.dlSectionHit(D.dlSectionItems(pl, typed, "part"), "  STRIKE ").price, 1250);
  assert.equal(D.dlSectionHit(D.dlSectionItems(pl, typed, "part"), "Strik"), null);
});

// The shared money cases: the price as the save reads it (0 or more, at most $1,000,000), and
// each line's amount as the table shows it.
test("typed prices and line amounts of the shared money cases", () => {
  const { typed, typedForms, lineAmounts } = moneyCases;
  for (const c of typed) {
    const want = typedForms.zeroOrMore.includes("keyShopLine") && "zeroOrMore" in c ? c.zeroOrMore : c.cents;
    const got = D.dlLinesForSaving([{ cat: "part", text: "Hinge", qty: "1", price: c.typed }]);
    if (want === null || want > 100000000) assert.deepEqual(got, { error: 'Check the price on "Hinge".' }, c.typed);
    else assert.deepEqual(got.lines && got.lines.map((l) => l.price), [want], c.typed);
  }
  for (const c of lineAmounts) assert.equal(D.dlAmount({ qty: c.qty, price: c.price }), c.amount, c.qty + " x " + c.price);
});

test("typed names remembered: lines on no list, by section, labor when none", () => {
  const items = (key) => D.dlSectionItems({ parts: [{ name: "Strike", price: 1 }] }, {}, key);
  assert.deepEqual(D.dlTypedNames([{ cat: "part", text: " strike" }, { cat: "part", text: "Widget " }, { text: "Odd job" }, { cat: "labor", text: "Rekey padlock" }, { text: " " }], items),
    { part: ["Widget"], labor: ["Odd job"] });
  assert.equal(D.dlTypedNames([{ cat: "part", text: "Strike" }], items), null);
});

test("line amounts and the lines as saved", () => {
  assert.equal(D.dlPriceCents(" "), null);
  assert.equal(D.dlAmount({ qty: "2.5", price: "$3.01" }), 753);
  assert.equal(D.dlAmount({ qty: "x", price: "3" }), 0);
  assert.equal(D.dlAmount({ qty: "3", price: "-3" }), 0);
  assert.deepEqual([D.dlQtyText(2), D.dlQtyText(2.5), D.dlQtyText(1.255)], ["2", "2.5", "1.25"]);

  const save = (lines) => D.dlLinesForSaving(lines);
  const cases = [
    [[{ cat: "labor", text: "Rekey", qty: "0", price: "10" }], { error: 'Check the quantity on "Rekey".' }],
    [[{ cat: "labor", text: "Rekey", qty: "10001", price: "10" }], { error: 'Check the quantity on "Rekey".' }],
    [[{ cat: "labor", text: "Rekey", qty: "", price: "10" }], { error: 'Check the quantity on "Rekey".' }],
    [[{ cat: "labor", text: "", qty: "1", price: "0" }, { text: "  ", qty: "", price: "" }], { lines: [] }],
    [[{ cat: "part", text: "", qty: "1", price: "5" }], { error: "A line has a price but no description." }],
    [[{ cat: "part", text: "Hinge", qty: "1", price: "abc" }], { error: 'Check the price on "Hinge".' }],
    [[{ cat: "part", text: "Hinge", qty: "1", price: "1000000.01" }], { error: 'Check the price on "Hinge".' }],
    [[{ cat: "part", text: " Hinge ", qty: "2.345", price: "2.345", no: "H-2" }, { cat: "key", text: "Blank", qty: "10000", price: "" }],
      { lines: [{ cat: "part", text: "Hinge", qty: 2.35, price: 235, no: "H-2" }, { cat: "key", text: "Blank", qty: 10000, price: 0 }] }],
  ];
  cases.push([[{ cat: "part", text: "Pin", qty: "1.005", price: "1.005" }], { lines: [{ cat: "part", text: "Pin", qty: 1.01, price: 101 }] }]);
  for (const [lines, want] of cases) assert.deepEqual(save(lines), want, JSON.stringify(lines));
  assert.equal(save([{ cat: "labor", text: "x".repeat(250), qty: "1", price: "1" }]).lines[0].text.length, 200);
});

test("customer box: matching, the customer as written", () => {
  const s = { id: "a", customer: "Acme Dental", site: "Lab", regNo: "MK-9", thirdParty: true, billTo: { name: "Harbor Mgmt", email: "ap@harbor.test" },
    sigCard: { authorized: "Pat Lee", contact: { name: "Dee", phones: [{ num: "(555) 201-7788" }, { num: "555-0000" }], email: "dee@acme.test", addr1: "1 Main", city: "Town", state: "TX", zip: "75001" } } };
  for (const [q, want] of [["acme", true], ["PAT", true], ["harbor", true], ["750", true], ["201", true], ["20-1", true], ["77", false], ["xyz", false], ["", false]]) {
    assert.equal(D.dlCustMatch(s, q), want, q);
  }
  assert.deepEqual(D.dlCustomerOf(s), { name: "Acme Dental", site: "Lab", contact: "Dee", phone: "(555) 201-7788", email: "dee@acme.test",
    addr1: "1 Main", addr2: "", city: "Town", state: "TX", zip: "75001" });
  const many = Array.from({ length: 20 }, (_, i) => ({ id: "s" + i, customer: "Acme " + i }));
  many.push({ id: "gone", customer: "Acme old", deleted: true });
  assert.equal(D.dlCustFind(many, "acme").length, 12);
  assert.equal(D.dlCustFind([many[20]], "acme").length, 0);
});

test("sales people: names cleaned, technicians less the key shop", () => {
  assert.deepEqual(D.dlCleanNames([" Ann ", "", "ann", "Bob", 3]), ["Ann", "Bob", "3"]);
  assert.deepEqual(D.dlPeople({ sales: ["Ann", "Bob "], techs: ["Key Shop", "key-shop", "keyshop", "Key  shop", "Keys shop", "Cy"] }),
    { sales: ["Ann", "Bob"], techs: ["Keys shop", "Cy"] });
  assert.deepEqual(D.dlPeople(null), { sales: [], techs: [] });
});

test("recipients are asked about only when both addresses are set and differ", () => {
  const sys = (bill, site, third) => ({ customer: "Pine Apts", site: "B", thirdParty: third, billTo: { name: "Harbor", email: bill }, sigCard: { contact: { email: site } } });
  assert.deepEqual(D.dlRecipients(sys("ap@h.test", "dee@p.test", true)), [
    { label: "🏢 Bill to · Harbor", email: "ap@h.test" },
    { label: "📍 Job site · Pine Apts - B", email: "dee@p.test" },
    { label: "Both", email: "ap@h.test, dee@p.test" },
  ]);
  for (const s of [sys("AP@h.test", "ap@H.test", true), sys("", "dee@p.test", true), sys("ap@h.test", "", true), sys("ap@h.test", "dee@p.test", false)]) {
    assert.equal(D.dlRecipients(s), null);
  }
});
