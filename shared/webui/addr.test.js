// The address look-up's field roles, companion fields, look-up rule and fill rules, over a few
// stand-in elements with the members the script reads.
const test = require("node:test");
const assert = require("node:assert/strict");
const A = require("./addr.js");

// A stand-in element: tag, attributes ({id, name, type, maxlength, data-*}), children (elements or text).
function E(tag, attrs, ...kids) {
  attrs = attrs || {};
  const el = {
    tagName: tag.toUpperCase(),
    id: attrs.id || "",
    type: attrs.type || (tag === "input" ? "text" : ""),
    maxLength: attrs.maxlength === undefined ? -1 : attrs.maxlength,
    value: attrs.value || "",
    attributes: Object.entries(attrs).map(([name, value]) => ({ name, value: String(value) })),
    children: [],
    childNodes: [],
    parentElement: null,
    options: [],
    events: [],
    getAttribute(n) {
      const a = this.attributes.find((x) => x.name === n);
      return a ? a.value : null;
    },
    dispatchEvent(e) {
      this.events.push(e.type + (e.bubbles ? "" : " (not bubbling)"));
    },
    get textContent() {
      return this.childNodes.map((n) => n.textContent).join("");
    },
  };
  for (const k of kids) {
    if (typeof k === "string") {
      el.childNodes.push({ nodeType: 3, textContent: k });
      continue;
    }
    k.parentElement = el;
    el.children.push(k);
    el.childNodes.push(k);
    if (k.tagName === "OPTION") el.options.push(k);
  }
  return el;
}
const opt = (value, text) => Object.assign(E("option", { value }, text), { value, text });

test("roles from id, name, data- attributes and labels", () => {
  const cases = [
    [E("input", { id: "bt_addr" }), { role: "street", attr: "id", prefix: "bt" }],
    [E("input", { id: "billingAddress" }), { role: "street", attr: "id", prefix: "billing" }],
    [E("input", { id: "billingAddress1" }), null],
    [E("input", { name: "ship-street" }), { role: "street", attr: "name", prefix: "ship" }],
    [E("input", { "data-k": "bill_city" }), { role: "city", attr: "data-k", prefix: "bill" }],
    [E("select", { id: "bt_state" }), { role: "state", attr: "id", prefix: "bt" }],
    [E("input", { id: "v_postcode" }), { role: "zip", attr: "id", prefix: "v" }],
    [E("input", { id: "bt_addr2" }), null],
    [E("input", { id: "addressLine2" }), null],
    [E("input", { id: "address2_street" }), null],
    [E("input", { "data-f": "line2-city" }), null],
    [E("input", { id: "x_addr", type: "checkbox" }), null],
    [E("input", { id: "q_addr", type: "search" }), null],
    [E("input", { id: "notes" }), null],
    // The id settles nothing, so the name decides; an all-digit data- value is passed over.
    [E("input", { id: "f1", name: "cust_zip", "data-n": "123" }), { role: "zip", attr: "name", prefix: "cust" }],
  ];
  for (const [el, want] of cases) assert.deepEqual(A.roleOf(el), want, JSON.stringify(el.attributes));

  const labelled = (text, input) => (E("label", {}, E("span", {}, text), input), input);
  assert.deepEqual(A.roleOf(labelled("Street address", E("input"))), { role: "street", attr: "label", prefix: "" });
  assert.deepEqual(A.roleOf(labelled("ZIP code", E("input"))), { role: "zip", attr: "label", prefix: "" });
  assert.equal(A.roleOf(labelled("Address 2", E("input"))), null);
  assert.equal(A.roleOf(labelled("Suite / Apt", E("input"))), null);
  assert.equal(A.roleOf(labelled("Phone", E("input"))), null);
});

test("companion fields share the attribute and prefix; addr2 is the suite", () => {
  const street = E("input", { id: "bt_addr" });
  const form = E("div", {},
    E("div", {}, street, E("input", { id: "bt_addr2" })),
    E("div", {}, E("input", { id: "ship_city" }), E("input", { id: "bt_city" }), E("select", { id: "bt_state" }), E("input", { id: "bt_zip" })));
  const sib = A.siblings(street, A.roleOf(street));
  assert.deepEqual([sib.city.id, sib.state.id, sib.zip.id, sib.suite.id], ["bt_city", "bt_state", "bt_zip", "bt_addr2"]);
  assert.ok(form);

  // A label role takes any field of the role; the nearest box first.
  const lstreet = E("input");
  const lcity = E("input");
  E("div", {}, E("label", {}, "Street", lstreet), E("label", {}, E("b", {}, "City"), lcity), E("label", {}, "Suite", E("input")));
  const lsib = A.siblings(lstreet, A.roleOf(lstreet));
  assert.equal(lsib.city, lcity);
  assert.notEqual(lsib.suite, null);
});

test("look-up rule: four characters and a digit or a blank before three word characters", () => {
  const cases = { "12M": false, "12 Ma": true, Main: false, "Oak Street": true, "  12 ": false, "1234": true, "Oak St": false };
  for (const [v, want] of Object.entries(cases)) assert.equal(A.wantsLookup(v), want, v);
});

test("tokens: 'a', the time in base 36 and ten random characters", () => {
  const t = A.makeToken(36 ** 3, () => 0.5);
  assert.equal(t, "a1000" + "i".repeat(10));
});

const picked = { addr1: "12 Oak St", addr2: "Suite 4B", city: "Austin", state: "TX", zip: "78701-1234", formatted: "12 Oak St #4B, Austin, TX" };

test("fill: companion fields, the state select by code, events that bubble", () => {
  const street = E("input", { id: "bt_addr" });
  const suite = E("input", { id: "bt_addr2" });
  const city = E("input", { id: "bt_city" });
  const state = E("select", { id: "bt_state" }, opt("", "--"), opt("OK", "Oklahoma"), opt("TX", "Texas"));
  const zip = E("input", { id: "bt_zip", maxlength: 5 });
  const line = A.applyPick(street, { city, state, zip, suite }, picked, "12 Oak St");
  assert.equal(line, "12 Oak St");
  assert.deepEqual([street.value, suite.value, city.value, state.value, zip.value], ["12 Oak St", "Suite 4B", "Austin", "TX", "78701"]);
  for (const f of [street, suite, city, state, zip]) assert.deepEqual(f.events, ["input", "change"]);

  // A suite already typed stays; a select without the state stays as it is, without events.
  const typed = E("input", { value: "Rear" });
  const noTX = E("select", {}, opt("OK", "Oklahoma"));
  A.applyPick(E("input"), { city: E("input"), state: noTX, zip: null, suite: typed }, picked, "x");
  assert.equal(typed.value, "Rear");
  assert.equal(noTX.value, "");
  assert.deepEqual(noTX.events, []);
});

test("fill: without a city field the street takes the whole address on one line", () => {
  const street = E("input");
  A.applyPick(street, { city: null, state: null, zip: null, suite: null }, picked, "x");
  assert.equal(street.value, "12 Oak St Suite 4B, Austin, TX 78701-1234");
  const bare = E("input");
  A.applyPick(bare, { city: null, state: null, zip: null, suite: null }, { addr1: "1 Main St", city: "", state: "TX", zip: "" }, "x");
  assert.equal(bare.value, "1 Main St, TX");
});

test("fill: no address (a failed place look-up) puts only the suggestion's first line", () => {
  const street = E("input");
  const city = E("input", { value: "Waco" });
  assert.equal(A.applyPick(street, { city, state: null, zip: null, suite: null }, null, "12 Oak St"), "");
  assert.equal(street.value, "12 Oak St");
  assert.equal(city.value, "Waco");
  assert.deepEqual(city.events, []);
});
