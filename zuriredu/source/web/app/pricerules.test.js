const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./pricerules.js");

test("prices and percentages as typed", () => {
  const prices = [["$1,234.5", 123450], ["12.50", 1250], [" 7 ", 700], ["1.005", 101], ["", null], ["  $ ", null],
    ["-5", NaN], ["abc", NaN], ["1e3", NaN], ["0x10", NaN], ["1.2.3", NaN]];
  for (const [v, want] of prices) assert.deepEqual(R.priceIn(v), want, v);
  const pcts = [["40%", 40], ["35", 35], ["12.345", 12.35], ["100", 100], ["", null], ["100.5", NaN], ["-1", NaN], ["x%", NaN]];
  for (const [v, want] of pcts) assert.deepEqual(R.pctIn(v), want, v);
});

test("the remembered price text", () => {
  const picks = { prices: { part: { "Door Closer": { price: 4500, at: "2026-03-04", from: "Invoice 26-1001", no: "DC-1" } },
    labor: { Rekey: { price: 0, at: "", from: "" }, Lockout: { price: 9000, at: "2026-02-01", from: "Survey Oak Plaza" } } } };
  const cases = [
    ["part", "door closer", "Part # DC-1 \u00b7 $45.00 - last used on Invoice 26-1001, 3/4/2026"],
    ["labor", "rekey", "no price yet - last used on a job"],
    ["labor", "Lockout", "$90.00 - from Survey Oak Plaza, 2/1/2026"],
    ["labor", "Hinge", "no price used yet"],
  ];
  for (const [cat, name, want] of cases) assert.equal(R.fieldPriceText(R.fieldPriceOf(picks, cat, name)), want, name);
});

test("the default key type goes to the first other in list order, not name order", () => {
  const doc = () => ({ keyTypes: [{ id: "k1", name: "Zeta" }, { id: "k2", name: "Omega" }, { id: "k3", name: "Alpha" }], defaultKeyType: "k1" });
  const d = doc();
  R.pcRemoveItem(d, "key", "k1");
  assert.equal(d.defaultKeyType, "k2");
  assert.equal(R.ktNextDefault(doc(), "k1"), "k2");
  const other = doc();
  R.pcRemoveItem(other, "key", "k3");
  assert.equal(other.defaultKeyType, "k1", "removing another key type keeps the default");
  assert.equal(R.keyTypeOf(doc(), { keyType: "k3" }).id, "k3");
  assert.equal(R.keyTypeOf(doc(), { keyType: "gone" }).id, "k1");
  assert.equal(R.keyTypeOf({ keyTypes: [{ id: "a" }], defaultKeyType: "" }, null).id, "a");
  assert.equal(R.keyTypeOf({}, null), null);
});

test("starter lists add only the names not there yet", () => {
  let n = 0;
  const stamp = () => ({ id: "s" + ++n, added: "2026-01-01T00:00:00.000Z", by: "Kim" });
  const cases = [
    ["labor", { labor: [{ id: "x", name: "REKEY CYLINDER ", price: 5000 }] }, 53, "Added 53 common labor - fill in the prices."],
    ["service", {}, 6, "Added 6 common service calls - fill in the prices."],
    ["part", { parts: [] }, 27, "Added 27 common locksmith parts."],
    ["key", { keyTypes: [] }, 4, "Added 4 key types - fill in the prices."],
  ];
  for (const [sec, doc, total, msg] of cases) {
    assert.equal(R.pcAddStarters(doc, sec, stamp), msg);
    const list = R.pcList(doc, sec);
    assert.equal(list.length, total, sec);
    assert.equal(new Set(list.map((i) => i.name.trim().toLowerCase())).size, total, sec + ": no name twice");
  }
  const labor = { labor: [{ id: "x", name: "Rekey cylinder", price: 5000 }] };
  R.pcAddStarters(labor, "labor", stamp);
  assert.equal(labor.labor[0].price, 5000);
  assert.deepEqual(labor.labor.find((i) => i.name === "Labor (per hour)").unit, "per hour");
  const keys = { keyTypes: [] };
  R.pcAddStarters(keys, "key", stamp);
  assert.equal(keys.defaultKeyType, keys.keyTypes[0].id, "the first key type becomes the default");
});

test("the item card's checks, first failure first", () => {
  const doc = { parts: [{ id: "p1", name: "Door Closer" }], labor: [{ id: "l1", name: "Rekey" }] };
  const cases = [
    [{ name: " ", price: "x" }, { sec: "labor" }, "Enter the labor name."],
    [{ name: "Hinge", price: "-5" }, { sec: "part" }, "Check the price."],
    [{ name: "door closer ", price: "5" }, { sec: "part", partsEdit: true }, '"door closer" is already on the list.'],
    [{ name: "Door Closer", price: "5", cost: "" }, { sec: "part", id: "p1", costEdit: true }, ""],
    [{ name: "Hinge", price: "5", cost: "abc" }, { sec: "part", costEdit: true, partsEdit: true }, "Check our cost."],
    [{ name: "Hinge", price: "5", cost: "abc" }, { sec: "part", partsEdit: true }, ""],
    [{ name: "Lockout", pct: "101" }, { sec: "labor", costEdit: true, partsEdit: true }, "Type a profit / overhead percentage from 0 to 100."],
    [{ name: "Lockout", price: "" }, { sec: "labor", costEdit: true }, "You can't add to the price list (Settings > Operators)."],
  ];
  for (const [f, ctx, want] of cases) assert.equal(R.pcCardCheck(f, Object.assign({ doc }, ctx)), want, JSON.stringify(f));
});

test("typed parts onto the price list, the costs and the vendors", () => {
  const doc = { parts: [{ id: "p1", name: "Door Closer", no: "", price: null }, { id: "p2", name: "Hinge", no: "H-1", price: 800 }], hidden: ["strike PLATE", "Other"] };
  const costs = R.costsNorm({ part: { p2: 300 }, typed: { part: { "strike plate": { name: "Strike plate", cost: 250, vendorId: "v1", from: "PO-26-1000" } } } });
  const picks = { prices: { part: { "Strike Plate": { price: 0, no: "SP-9" }, "door closer": { price: 9900, no: "DC-7" } } } };
  const lines = [{ text: "Strike plate" }, { text: " strike plate " }, { text: "DOOR CLOSER ", no: "DC-7", cost: "$40" }, { text: "hinge", cost: "$1" }];
  const entries = R.poTypedEntries(lines, [], { id: "PO-26-1001", vendorId: "v1" }, costs, picks);
  assert.deepEqual(entries.map((e) => e.key), ["strike plate", "door closer", "hinge"], "one entry per name");
  let n = 0;
  R.typedOntoParts(doc, entries, "Kim", () => ({ id: "n" + ++n, added: "t" }));
  assert.equal(doc.parts.length, 3, "a case or blank difference is not new");
  const strike = doc.parts[2];
  assert.deepEqual([strike.name, strike.no, strike.price, strike.by], ["Strike plate", "SP-9", null, "Kim (from PO-26-1001)"],
    "a remembered price of 0 gives no price but its part number");
  assert.deepEqual([doc.parts[0].no, doc.parts[0].price], ["DC-7", 9900], "missing number and price filled in");
  assert.deepEqual(doc.hidden, ["Other"]);
  const set = R.typedOntoCosts(costs, entries);
  assert.deepEqual(costs.part, { p2: 300, n1: 250, p1: 4000 }, "a typed cost never replaces a cost");
  assert.deepEqual(set.map((e) => e.key), ["strike plate", "door closer"]);
  assert.deepEqual(costs.typed.part, {});
  const vd = { vendors: [{ id: "v1", name: "Bolt Co" }], part: { p2: "v9" }, key: {} };
  R.typedOntoVendors(vd, entries);
  assert.deepEqual(vd.part, { p2: "v9", n1: "v1", p1: "v1" });
  const msg = R.typedAddedMessage(entries[0], true, "Bolt Co");
  assert.deepEqual(msg, { before: "Added ", after: " to the parts list - part # SP-9, our cost $2.50 and vendor Bolt Co. Give it a sale price on Settings > Pricing." });
  assert.equal(R.typedAddedMessage(entries[1], false, "").after, " is on the parts list - part # DC-7 and price $99.00.");
});

test("a purchase order line's typed cost", () => {
  const costs = R.costsNorm({ typed: { part: { hasp: { cost: 199 } } } });
  const cases = [[{ text: "Hasp", cost: "$2.25" }, 225], [{ text: "Hasp", cost: "two" }, null], [{ text: "Hasp" }, 199], [{ text: "Other" }, null], [{ text: "x", cost: 310 }, 310]];
  for (const [line, want] of cases) assert.equal(R.typedLineCost(line, costs), want, JSON.stringify(line));
});

test("the item card on the price list: the default key type and a renamed typed part", () => {
  const keys = () => ({ keyTypes: [{ id: "k1", name: "Zeta" }, { id: "k2", name: "Omega" }, { id: "k3", name: "Alpha" }], defaultKeyType: "k1" });
  const stamp = { added: "t", by: "Kim" };
  const v = (id, name, isDef) => ({ name, desc: "", no: "", price: null, isDef });
  const cases = [
    ["ticking another moves the default", keys(), "k3", v("k3", "Alpha", true), { wasDefault: false }, "k3"],
    ["unticking the default hands it on in list order", keys(), "k1", v("k1", "Zeta", false), { wasDefault: true }, "k2"],
    ["a new key type with none there becomes the default, unticked", { keyTypes: [] }, "n1", v("n1", "New", false), { isNew: true }, "n1"],
    ["a new key type unticked leaves the default", keys(), "n1", v("n1", "New", false), { isNew: true }, "k1"],
    ["a new key type unticked leaves the first key type the default when none is named", Object.assign(keys(), { defaultKeyType: "" }), "n1",
      v("n1", "New", false), { isNew: true }, ""],
    ["the only key type unticked stays the default", { keyTypes: [{ id: "k1", name: "A" }], defaultKeyType: "k1" }, "k1", v("k1", "A", false), { wasDefault: true }, "k1"],
  ];
  for (const [what, doc, id, vals, o, want] of cases) {
    R.pcApplyCard(doc, "key", id, vals, Object.assign({ stamp }, o));
    assert.equal(doc.defaultKeyType, want, what);
  }
  const doc = { parts: [], hidden: ["brass strike plate"] };
  const it = R.pcApplyCard(doc, "part", "p9", { name: "Brass strike plate", desc: "", no: "BS-1", hot: "", price: 1250 },
    { isNew: true, seed: { name: "Brass strike", from: "" }, stamp });
  assert.deepEqual(it, { id: "p9", name: "Brass strike plate", desc: "", no: "BS-1", hot: "", price: 1250, added: "t", by: "Kim" });
  assert.deepEqual(doc.hidden, ["Brass strike"], "the typed name hidden, the new name shown");
});
