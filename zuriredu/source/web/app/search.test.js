const test = require("node:test");
const assert = require("node:assert/strict");
const { custSearch } = require("./search.js");

const sys = (id, customer, site, more) => ({ id, customer, site, ...more });
const systems = [
  sys("a", "Parkside Dental", "Main office"),
  sys("b", "The Park Group", "Warehouse"),
  sys("c", "Lakeview Apartments", "Building Park"),
  sys("d", "Smith Hardware", "", { sigCard: { contact: { city: "Springpark", phones: [{ num: "(555) 201-7788" }] } } }),
  sys("e", "Alpha Park", "North", { deleted: true }),
  sys("f", "Acme Bank", "Branch 2", { thirdParty: true, billTo: { name: "Parkway Holdings", phone: "555 999 0000" } }),
  sys("g", "Acme Bank", "Branch 1", { regNo: "R-77", sigCard: { authorized: "Jo Keyholder" } }),
];
const ids = (res) => res.rows.map((r) => (r.kind === "sys" ? r.sys.id : "bt:" + r.group.name));

test("ranking: name start, word start, name or site, the rest", () => {
  assert.deepEqual(ids(custSearch(systems, "park")), ["a", "bt:Parkway Holdings", "b", "c", "f", "d"]);
});

test("matching", () => {
  const cases = [
    ["words in any order", "bank branch 1", ["g"]],
    ["authorized names", "keyholder", ["g"]],
    ["registration number", "r-77", ["g"]],
    ["phone digits in another format", "555.201.77", ["d"]],
    ["two digits do not search phones", "55", []],
    ["bill-to company name finds its sites too", "parkway", ["bt:Parkway Holdings", "f"]],
    ["bill-to phone", "5559990", ["bt:Parkway Holdings"]],
    ["blank text", "   ", []],
  ];
  for (const [what, text, want] of cases) assert.deepEqual(ids(custSearch(systems, text)), want, what);
});

test("ties by name, then site; the limit says more matched", () => {
  const res = custSearch(systems, "acme", 1);
  assert.deepEqual(ids(res), ["g"]);
  assert.equal(res.more, true);
  assert.equal(custSearch(systems, "acme").more, false);
});
