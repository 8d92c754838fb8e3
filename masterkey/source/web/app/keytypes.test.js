const test = require("node:test");
const assert = require("node:assert/strict");
const K = require("./keytypes.js");
const S = require("./specs.js");

test("key type prices typed on Pricing", () => {
  const cases = [["$1,250.50", 125050], [" 4.5 ", 450], ["0", 0], ["", null], [" $ ", null], ["999999.99", 99999999], [".285", 29]];
  for (const [text, cents] of cases) assert.equal(K.ktPriceIn(text), cents, text);
  for (const bad of ["-1", "1000000", "12a", "1e3"]) assert.ok(Number.isNaN(K.ktPriceIn(bad)), bad);
  assert.equal(K.ktPriceMessage("Restricted", 125050), "Restricted keys: $1,250.50 each. Tessary Zuriredu uses this price too.");
  assert.equal(K.ktPriceMessage("Restricted", null), "Restricted keys: price cleared. Tessary Zuriredu uses this price too.");
  assert.equal(K.ktAddedMessage("Blank", null), "Added key type Blank.");
  assert.equal(K.ktAddedMessage("Blank", 1200), "Added key type Blank at $12.00 each.");
});

test("which key type a platform uses, the count line and the platforms of each", () => {
  const doc = { keyTypes: [{ id: "a", name: "Std", price: 450 }, { id: "b", name: "Res", price: null }], defaultKeyType: "b" };
  assert.equal(K.ktFor(doc, "a").id, "a");
  assert.equal(K.ktFor(doc, "gone").id, "b");
  assert.equal(K.ktFor({ keyTypes: doc.keyTypes, defaultKeyType: "" }, "").id, "a");
  assert.equal(K.ktFor({ keyTypes: [] }, "a"), null);
  assert.equal(K.ktCountLine(doc.keyTypes).split(".")[0], "2 key types, 1 with no price");
  assert.equal(K.ktCountLine([doc.keyTypes[0]]).split(".")[0], "1 key type");
  const specs = { p1: { name: "One", keyType: "a" }, p2: { name: "Two" }, p3: { name: "Three", keyType: "gone" } };
  assert.deepEqual(K.ktPlatforms(specs, doc, "a"), { names: ["One"], unset: 0 });
  assert.deepEqual(K.ktPlatforms(specs, doc, "b"), { names: [], unset: 2 });
  assert.deepEqual(K.ktSorted([{ name: "b" }, { name: "A" }, null]).map((k) => k.name), ["A", "b"]);
});

test("specs boxes: keyways split and numbers read", () => {
  assert.deepEqual(S.keywaysIn(" KW1, KW10 ,KW1,, "), ["KW1", "KW10"]);
  assert.deepEqual([S.specNumberIn(""), S.specNumberIn(" .25 "), S.specNumberIn("abc"), S.specNumberIn("1,5")], [0, 0.25, null, null]);
  assert.deepEqual([S.pinLength(0.239), S.pinLength(0.2066), S.pinLength(0.2)], ['0.239"', '0.2066"', '0.200"']);
});
