const test = require("node:test");
const assert = require("node:assert/strict");
const F = require("./sysfind.js");

const rec = (id, customer, more) => ({ id, customer, ...more });
const contact = (c) => ({ sigCard: { contact: c } });

test("system search", () => {
  const systems = [
    rec("street", "Acme Dental", contact({ addr1: "100 Main St", city: "Springfield" })),
    rec("named", "Main Hardware", { site: "Warehouse" }),
    rec("phone", "Bob's Bakery", contact({ phones: [{ type: "Office", num: "(555) 201-7788" }] })),
    rec("billed", "Pine Apartments", { thirdParty: true, billTo: { name: "Harbor Property Mgmt", phone: "555 999 1234" } }),
    rec("notbilled", "Oak Apartments", { thirdParty: false, billTo: { name: "Harbor Property Mgmt" } }),
    rec("reg", "Cedar School", { regNo: "MK-4410", keyway: "CE" }),
    rec("gone", "Main Street Deli", { deleted: true, sigCard: { contact: { addr1: "1 Main St" } } }),
    rec("main2", "Mainline Rail", { site: "Depot st" }),
  ];
  const cases = [
    ["main st", ["street", "main2"]],
    ["MAIN", ["named", "main2", "street"]],
    ["7788", ["phone"]],
    ["77-88", ["phone"]],
    ["201-7788", ["phone"]],
    ["(555) 2017788", ["phone"]],
    ["77-89", []],
    ["harbor", ["billed"]],
    ["mk-4410 ce", ["reg"]],
    ["springfield acme", ["street"]],
    ["deli", []],
  ];
  for (const [q, want] of cases) assert.deepEqual(F.sysFind(q, systems).map((s) => s.id), want, q);
  assert.equal(F.sysFind("", systems).length, 7, "an empty query matches every system on file");
});

test("a location is listed once, rekeyed systems as their newest", () => {
  const systems = [
    rec("o", "Lakeview", { locId: "L1", locNo: 1 }),
    rec("x", "Lakeview", { locId: "L1", locNo: 2, expands: { id: "o" } }),
    rec("old", "Lakeview Annex", { rekeyedTo: { id: "new" } }),
    rec("new", "Lakeview Annex 2"),
  ];
  assert.deepEqual(F.sysFind("lakeview", systems).map((s) => s.id), ["o", "new"]);
});

test("the look-up lists the 25 most recently updated", () => {
  const systems = [];
  for (let i = 0; i < 30; i++) systems.push(rec("s" + i, "Customer " + i, { updated: "2026-01-" + String(i + 1).padStart(2, "0") }));
  systems.push(rec("co", "Only a customer", { keySetup: "none", updated: "2026-02-01" }));
  systems.push(rec("made", "Made only", { created: "2026-01-31T12:00:00Z" }));
  const found = F.lookupRows("", systems);
  assert.equal(found.rows.length, 25);
  assert.deepEqual(found.rows.slice(0, 3).map((s) => s.id), ["made", "s29", "s28"]);
  assert.equal(found.total, 31);
  assert.equal(F.lookupHint("", found),
    "Type to search all 31 systems \u00b7 showing the 25 most recently updated. \u00b7 Customers without a key system (1) aren't listed here - they're on the Customers tab.");
  const some = F.lookupRows("customer 1", systems);
  assert.equal(some.rows.length, 12, "words are parts of words: customer 1, 10 to 19 and 21");
  assert.equal(F.lookupHint("zzz", F.lookupRows("zzz", systems)).split(" \u00b7 ")[0], "0 of 31 systems match.");
  assert.equal(F.lookupHint("", F.lookupRows("", [])), "No key systems yet - click + Setup new system to add the first one.");
});

test("look-up tags", () => {
  const master = rec("m", "Tower", { site: "Main", regNo: "R 100", locked: true });
  const systems = [
    master,
    rec("j1", "Shop 1", { keySys: "m" }),
    rec("j2", "Shop 2", { keySys: "m", keySetup: "pending" }),
    rec("co", "Repairs only", { keySetup: "none" }),
    rec("w1", "Waits", { keySetup: "pending", regNo: "r100" }),
    rec("w2", "Ours", { keySetup: "pending", fromZuriredu: { by: "Tessary Bitwell" } }),
    rec("w3", "Theirs", { keySetup: "pending", fromZuriredu: { by: "Ann" } }),
    rec("d", "Dup"),
  ];
  const dup = (s) => s.id === "d";
  const cases = [
    ["m", ["\u{1F517} Master for 2 job sites", "Locked"]],
    ["j1", ["\u{1F517} Shares Tower - Main"]],
    ["j2", ["\u{1F517} Shares Tower - Main"]],
    ["co", ["Customer only"]],
    ["w1", ["Reg # on file - attach"]],
    ["w2", ["Set up keys"]],
    ["w3", ["From dispatch - set up keys"]],
    ["d", ["Duplicate TMK"]],
  ];
  for (const [id, want] of cases) {
    assert.deepEqual(F.sysTags(systems.find((s) => s.id === id), systems, dup).map((t) => t.text), want, id);
  }
});

test("the Levels and Keys columns", () => {
  const MK = require("../../../../shared/webui/logic.js");
  const specs = MK.defaultSpecs();
  const gen = (levels) => Object.assign(MK.newConfig(specs.schlage), { levels, roles: MK.defaultRoles(levels, specs.schlage) });
  const cases = [
    [{ keySetup: "none", platform: "schlage" }, "\u2014", "no keys"],
    [{ keySetup: "pending", platform: "schlage", cfg: gen(2) }, "\u2014", "not set up"],
    [{ platform: "unset" }, "\u2014", "not set up"],
    [{ platform: "schlage", mode: "manual", manualKeys: [], cfg: { tmk: [] } }, "by hand", "no keys yet"],
    [{ platform: "schlage", mode: "manual", cfg: {}, manualKeys: [{ symbol: "AA", level: "KA", parent: "", bitting: [1, 2, 3, 4, 5, 6] }] }, "by hand", "1"],
    [{ platform: "schlage", cfg: gen(1), doors: [{ symbol: "KA" }] }, "KA", "1"],
    [{ platform: "schlage", cfg: Object.assign(gen(3), { tmk: [] }) }, "3", "setup needed"],
  ];
  for (const [s, levels, keys] of cases) assert.deepEqual(F.keysColumns(s, specs), { levels, keys }, JSON.stringify(s).slice(0, 80));
});

test("a generated system counts its keys once the shop uses them, not while it is new", () => {
  const MK = require("../../../../shared/webui/logic.js");
  const N = require("./newsys.js");
  const specs = MK.defaultSpecs();
  const fresh = N.newSystemRecord({ customer: "Acme", platform: "schlage", levels: 3, specs, systems: [] });
  const all = String(MK.generate(fresh.cfg, specs.schlage).keys.length);
  assert.ok(Number(all) > 100, all);
  const cases = [
    [{}, "0"],
    [{ keyNames: {} }, "0"],
    [{ doors: [{ symbol: "AA1" }] }, all],
    [{ issues: [{ symbol: "AA1", qty: 2 }] }, all],
    [{ keyNames: { AA1: { name: "Office" } } }, all],
    [{ locked: true }, all],
  ];
  for (const [more, keys] of cases) {
    assert.deepEqual(F.keysColumns(Object.assign({}, fresh, more), specs), { levels: "3", keys }, JSON.stringify(more));
  }
  const ka = N.newSystemRecord({ customer: "Acme", platform: "schlage", levels: 1, specs, systems: [] });
  assert.equal(F.keysColumns(ka, specs).keys, "0");
});
