const test = require("node:test");
const assert = require("node:assert/strict");

// The page's look-ups the defaults use, over two key systems.
const SYSTEMS = {
  "sys:own1": { id: "own1", customer: "Oak Ridge Plaza", site: "North Gate", taxExempt: true,
    sigCard: { contact: { name: "Pat Lee", phone: "555-0101", phone2: "555-0102", email: "pat@oak.test", addr1: "1 Main St", city: "Austin", state: "TX", zip: "78701" } } },
  "billto:bt1": { id: "site9", customer: "Elm Storage", site: "Unit 4", thirdParty: true,
    billTo: { name: "Property Group " + "x".repeat(40), attn: "Accounts", email: "ap@pg.test", addr1: "9 Elm", city: "Dallas", zip: "75201" },
    sigCard: { contact: { name: "Site Guy", phone: "555-0199", phone2: "555-0198" } } },
};
globalThis.qbKeySys = (key) => SYSTEMS[key] || null;
globalThis.isThird = require("../../../../shared/webui/billto.js").isThird;
globalThis.orderCustomer = (o) => o.cust.name;
const { qbNewCustDefaults } = require("./qblink.js");

test("a new ledger customer's fields: the Bill To's when it bills a third party, else the key system's, else the order's", () => {
  assert.deepEqual(qbNewCustDefaults("sys:own1", null), {
    name: "Oak Ridge Plaza - North Gate", companyName: "Oak Ridge Plaza", contact: "Pat Lee", phone: "555-0101", altPhone: "555-0102",
    email: "pat@oak.test", addr1: "1 Main St", addr2: "", city: "Austin", state: "TX", zip: "78701", exempt: true,
  });
  const bt = qbNewCustDefaults("billto:bt1", null);
  assert.equal(bt.name, ("Property Group " + "x".repeat(40)).slice(0, 41), "cut to 41 characters");
  assert.equal(bt.companyName, bt.name);
  assert.deepEqual([bt.contact, bt.phone, bt.altPhone, bt.email, bt.addr1, bt.city, bt.zip, bt.exempt],
    ["Accounts", "555-0199", "", "ap@pg.test", "9 Elm", "Dallas", "75201", false], "the first contact phone when the Bill To has none; no second one");
  const order = qbNewCustDefaults("order:W1", { cust: { name: "Walk-in Customer" } });
  assert.deepEqual([order.name, order.companyName, order.contact, order.addr1, order.exempt], ["Walk-in Customer", "Walk-in Customer", "", "", false]);
});
