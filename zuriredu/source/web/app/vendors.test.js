const test = require("node:test");
const assert = require("node:assert/strict");
const { vdNorm, vdPhone, vdPayUrl, vdAssigned, vdAdd, vdRemove, vdRemoveQuestion, vdSet } = require("./vendors.js");

test("pay links: scheme added, odd text refused", () => {
  const cases = [
    ["pay.acme.com/bills", "https://pay.acme.com/bills"],
    ["HTTP://pay.acme.com", "HTTP://pay.acme.com"],
    ["  https://a.b  ", "https://a.b"],
    ["", ""],
    ["pay acme.com", null],
    ["localhost", null],
    ["https://x\"y.com", null],
    ["javascript:alert(1)", null],
    ["https://acme<b>.com", null],
  ];
  for (const [v, want] of cases) assert.equal(vdPayUrl(v), want, v);
});

test("phones in the app's format", () => {
  assert.equal(vdPhone("5125550100"), "(512) 555-0100");
  assert.equal(vdPhone("+1 512.555.0100"), "(512) 555-0100");
  assert.equal(vdPhone(" 555-0100 "), "555-0100");
});

test("adding, naming and removing vendors", () => {
  const doc = vdNorm({ vendors: [{ id: "v1", name: "Bolt Co" }], part: { p1: "v1", p2: "v1", p3: "v1", p4: "v2" }, key: { k1: "v1" } });
  assert.equal(vdAdd(doc, " bolt co ", "v9"), "bolt co is already a vendor.");
  assert.equal(vdAdd(doc, "acme", "v2"), "");
  assert.deepEqual(doc.vendors.map((v) => v.name), ["acme", "Bolt Co"]);
  assert.equal(vdAssigned(doc, "v1"), 4);
  assert.equal(vdRemoveQuestion("Bolt Co", 4),
    "Remove Bolt Co? Its 4 part(s) / key(s) go back to \"No vendor\". Purchase orders already made keep the vendor's name.");
  assert.equal(vdRemoveQuestion("acme", 0), "Remove acme? Purchase orders already made keep the vendor's name.");
  vdSet(doc, "v2", "phone", "(512) 555-0100");
  vdSet(doc, "v2", "phone", "");
  assert.equal("phone" in doc.vendors[0], false);
  vdRemove(doc, "v1");
  assert.deepEqual(doc.vendors.map((v) => v.id), ["v2"]);
  assert.deepEqual(doc.part, { p4: "v2" });
  assert.deepEqual(doc.key, {});
  assert.deepEqual(vdNorm({ vendors: {}, part: [], key: null }), { vendors: [], part: {}, key: {} });
});
