const test = require("node:test");
const assert = require("node:assert/strict");
const L = require("./locations.js");

const at = (addr1, zip) => ({ sigCard: { contact: { addr1, zip } } });

test("street address key and same address", () => {
  const keys = [
    ["12 North Main Street", "12 n main st"],
    ["12 N. Main St.", "12 n main st"],
    ["  500 Southwest Trail, Suite #4 ", "500 sw trl ste 4"],
    ["Apartment 3, Building B, Farm Road 12", "apt 3 bldg b fm rd 12"],
    ["1 Av of the Americas", "1 ave of the americas"],
    ["", ""],
  ];
  for (const [addr, want] of keys) assert.equal(L.streetKey(addr), want, addr);
  const pairs = [
    [at("12 North Main Street", "12345"), at("12 N. Main St.", "12345-6789"), true],
    [at("12 North Main Street", "12345"), at("12 N Main St", "12346"), false],
    [at("12 North Main Street", ""), at("12 N Main St", "12346"), true],
    [at("12 Main St", "12345"), at("14 Main St", "12345"), false],
    [at("", "12345"), at("14 Main St", "99999"), true],
    [{}, at("14 Main St", "99999"), true],
  ];
  for (const [a, b, want] of pairs) assert.equal(L.sameAddress(a, b), want, JSON.stringify([a, b]));
});

test("systems of a location: order, names and labels", () => {
  const loc = { locId: "L1" };
  const first = { id: "a", customer: "Acme", site: "HQ", regNo: "R1", locNo: 1, created: "2026-01-01", ...loc };
  const second = { id: "b", customer: "Acme", site: "HQ", locNo: 2, created: "2026-01-02", sysName: "Padlocks", ...loc,
    rekeyedTo: { id: "c", regNo: "R3" } };
  const third = { id: "c", customer: "Acme", site: "HQ", locNo: 2, created: "2026-02-01", regNo: "R3", ...loc };
  const alone = { id: "d", customer: "Solo", jobRef: "J-9" };
  const gone = { id: "e", locNo: 0, deleted: true, ...loc };
  const all = [second, third, first, alone, gone];
  assert.deepEqual(L.locSystems(first, all).map((s) => s.id), ["a", "c", "b"]);
  const names = [[first, "System 1"], [third, "System 2"], [second, "\u{1F5C4} Old system - Padlocks"], [alone, "System 1"]];
  for (const [s, want] of names) assert.equal(L.locName(s, all), want, s.id);
  assert.equal(L.sysLabel(first, all), "Acme \u2014 HQ \u2014 System 1 \u00b7 Reg R1");
  assert.equal(L.sysLabel(alone, all), "Solo \u2014 J-9", "a system alone carries no location name");
});

test("an expansion at its original's address joins the location as the next phase", () => {
  let n = 0;
  const newLoc = () => "Lnew" + ++n;
  const cases = [
    { name: "same address, another way of writing it", orig: at("12 N. Main St.", "60601"), exp: at("12 North Main Street", "60601-1234"),
      want: { origLoc: "Lnew1", origName: "Phase 1", expLoc: "Lnew1", expNo: 2, expName: "Phase 2" } },
    { name: "another street stays alone", orig: at("12 N. Main St.", ""), exp: at("14 Oak Ave", ""),
      want: { origLoc: undefined, origName: undefined, expLoc: undefined, expNo: undefined, expName: undefined } },
    { name: "an expansion named Expansion 2 is renamed, a named original keeps its name",
      orig: { ...at("1 Elm", ""), sysName: "Tower" }, exp: { ...at("", ""), sysName: "Expansion 2" },
      want: { origLoc: "Lnew2", origName: "Tower", expLoc: "Lnew2", expNo: 2, expName: "Phase 2" } },
    { name: "an expansion with its own name keeps it", orig: at("1 Elm", ""), exp: { ...at("1 Elm", ""), sysName: "Annex" },
      want: { origLoc: "Lnew3", origName: "Phase 1", expLoc: "Lnew3", expNo: 2, expName: "Annex" } },
  ];
  for (const c of cases) {
    const orig = { id: "o", ...c.orig };
    const exp = { id: "x", expands: { id: "o" }, ...c.exp };
    L.joinExpansions([orig, exp], newLoc);
    const got = { origLoc: orig.locId, origName: orig.sysName, expLoc: exp.locId, expNo: exp.locNo, expName: exp.sysName };
    assert.deepEqual(got, c.want, c.name);
  }
  // A third system joins a location of three as Phase 4 after the highest number.
  const o = { id: "o", locId: "L9", locNo: 1 };
  const others = [o, { id: "p", locId: "L9", locNo: 5 }, { id: "q", locId: "L9", locNo: 2 }];
  const x = { id: "x", expands: { id: "o" } };
  assert.deepEqual(L.joinExpansion(x, others.concat([x]), newLoc), [x]);
  assert.deepEqual([x.locId, x.locNo, x.sysName], ["L9", 6, "Phase 4"]);
});

test("customer details are kept the same at a location", () => {
  const a = { id: "a", locId: "L1", customer: "Acme", site: "HQ", taxExempt: true, billTo: { name: "Mgmt" }, thirdParty: true,
    sigCard: { contact: { addr1: "9 New St", city: "Town", phones: [{ type: "Office", num: "555" }] } } };
  const b = { id: "b", locId: "L1", customer: "Old", site: "Old", poRequired: true, terms: "net30", platform: "m3",
    sigCard: { contact: { addr1: "1 Old St", email: "x@y.z", name: "Pat" }, notRequired: true } };
  const c = { id: "c", locId: "L2", customer: "Elsewhere", sigCard: { contact: { addr1: "1 Old St" } } };
  const changed = L.syncLocation(a, [a, b, c]);
  assert.deepEqual(changed, [b]);
  assert.deepEqual(b, { id: "b", locId: "L1", customer: "Acme", site: "HQ", platform: "m3", taxExempt: true, thirdParty: true,
    billTo: { name: "Mgmt" }, sigCard: { contact: { addr1: "9 New St", city: "Town", phones: [{ type: "Office", num: "555" }] }, notRequired: true } });
  assert.equal(c.sigCard.contact.addr1, "1 Old St", "another location is left alone");
  b.billTo.name = "changed";
  assert.equal(a.billTo.name, "Mgmt", "the Bill To is a copy");
});

test("folding: rekeyed systems as their newest, phases under the first", () => {
  const all = [
    { id: "old", rekeyedTo: { id: "mid" } }, { id: "mid", rekeyedTo: { id: "new" } }, { id: "new" },
    { id: "o", locId: "L1" }, { id: "x", locId: "L1", expands: { id: "o" } }, { id: "y", locId: "L1", expands: { id: "x" } },
    { id: "far", expands: { id: "o" } },
    { id: "lost", expands: { id: "gone" }, locId: "L3" }, { id: "gone", locId: "L3", deleted: true },
  ];
  assert.deepEqual(L.foldSystems(all).map((s) => s.id), ["new", "o", "far", "lost"]);
});
