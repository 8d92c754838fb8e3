// The phone's customer rules: search, Bill To search scores, the master of a Reg #, recent
// customers and document extensions.
const test = require("node:test");
const assert = require("node:assert/strict");
const C = require("./custrules.js");

const ACME = { id: "a1", customer: "Acme Lock & Safe", site: "Main St. plant", regNo: "R-100", keyway: "C123", platform: "Primus",
  sigCard: { contact: { name: "Pat O'Neil", addr1: "12 N. Main St", city: "Springfield", zip: "62701", email: "pat@acme.test",
    phones: [{ type: "Office", num: "(217)555-1234 x12" }] }, authorized: [{ name: "Lee Wu" }] } };

test("customer search: a field holding the query, letters and digits alone, or a phone's digits", () => {
  for (const [q, want] of [
    ["acme", true], ["  ACME  ", true], ["lock safe", true], ["lock  safe co", false], ["locksafe", true], ["r100", true], ["oneil", true],
    ["5551234", true], ["555-1234", true], ["1234", true], ["123", true], ["lee wu", true], ["springfield", true],
    ["primus", true], ["62701", true], ["nobody", false], ["q", false], ["u", true], ["", true], ["217 555 12", true],
  ]) assert.equal(C.custMatch(ACME, q), want, q);
  const short = { customer: "A-B", sigCard: { contact: { phones: [{ num: "2175551234" }] } } };
  assert.equal(C.custMatch(short, "b."), false, "a letters-only form needs two characters to count");
  assert.equal(C.custMatch(short, "ab"), true);
  assert.equal(C.custMatch(short, "5551"), true);
});

test("Bill To search: name start, name, other fields and phone digits, by score then name, at most 8", () => {
  const g = (name, more) => ({ id: name, billTo: Object.assign({ name }, more || {}) });
  const groups = [g("Zeta Acme"), g("acme  holdings"), g("Acme Corp"), g("Other", { city: "Acmeville" }), g("Phone Co", { phone: "(217)555-9876" }),
    g("Nothing")];
  assert.deepEqual(C.btSearch(groups, " ACME ").map((x) => x.id), ["Acme Corp", "acme  holdings", "Zeta Acme", "Other"]);
  assert.deepEqual(C.btSearch(groups, "987").map((x) => x.id), ["Phone Co"]);
  assert.deepEqual(C.btSearch(groups, "98").map((x) => x.id), []);
  const many = Array.from({ length: 12 }, (_, i) => g("Acme " + String(i).padStart(2, "0")));
  assert.equal(C.btSearch(many, "acme").length, 8);
  assert.equal(C.btNorm("  Acme \t Corp "), "acme corp");
});

test("the master key system of a Reg #", () => {
  const list = [
    { id: "none", regNo: "R 1", keySetup: "none" },
    { id: "site", regNo: "r1", keySys: "m" },
    { id: "exp", regNo: "R1", expands: "x" },
    { id: "pending", regNo: "R1", keySetup: "pending" },
    { id: "master", regNo: " r 1 " },
  ];
  assert.equal(C.regMaster(list, "r1").id, "master");
  assert.equal(C.regMaster(list.slice(0, 4), "R1").id, "pending", "no plain one: the first that is no expansion");
  assert.equal(C.regMaster(list.slice(0, 3), "R1").id, "exp");
  assert.equal(C.regMaster(list, "R2"), null);
  assert.equal(C.regMaster(list, "  "), null);
});

test("recently opened: six, newest first; extensions", () => {
  let r = [];
  for (const id of ["a", "b", "c", "d", "e", "f", "g", "b"]) r = C.recentWith(r, id);
  assert.deepEqual(r, ["b", "g", "f", "e", "d", "c"]);
  for (const [name, type, ext] of [["Form.PDF", "", "pdf"], ["scan", "application/pdf", "pdf"], ["x", "image/png", "png"],
    ["IMG", "image/heic", "heic"], ["photo", "image/jpeg", "jpg"], ["a.b.DOCX", "", "docx"], ["dot.", "image/png", "png"]]) {
    assert.equal(C.fileExt(name, type), ext, name);
  }
});
