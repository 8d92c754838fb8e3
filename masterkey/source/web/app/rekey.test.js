// Rekeying: a new system with new bittings set up like the old one; the old one kept, locked.
const test = require("node:test");
const assert = require("node:assert/strict");
const MK = require("../../../../shared/webui/logic.js");
const R = require("./rekey.js");
const L = require("./locations.js");

const specs = MK.defaultSpecs();
let ids = 0;
const ctx = (systems, more) => Object.assign({ systems, specs, by: "Dana", now: "2026-03-04T10:00:00.000Z", newId: () => "new" + ++ids, newLocId: () => "Lloc" + ++ids }, more);

function generated(caps) {
  const cfg = MK.newConfig(specs.schlage);
  Object.assign(cfg, { levels: 3, tmk: [6, 4, 7, 5, 3, 6], caps: caps || { G: 0, M: 0, C: 0 }, roles: MK.defaultRoles(3, specs.schlage) });
  cfg.progressions = cfg.tmk.map((t, i) => MK.defaultProgression(t, specs.schlage, cfg.step || 1, i));
  return { id: "old", customer: "Tower", site: "Main", platform: "schlage", regNo: "AB12", cfg, locked: false, created: "2025-01-01",
    doors: [{ id: "d1", door: "101", symbol: "AB7", crossKeys: "" }], issues: [{ symbol: "AB7", qty: 1 }], docs: [{ id: "doc" }], keyNames: {} };
}

test("a generated system is rekeyed: new bittings, same keys, the old one locked and last at its location", () => {
  const s = generated();
  const site = { id: "site", keySys: "old", regNo: "AB12", customer: "Branch" };
  const systems = [s, site];
  const r = R.rekeyOne(s, "CD34", ctx(systems));
  assert.equal(r.error, undefined);
  const n = r.sys;
  assert.notDeepEqual(n.cfg.tmk, s.cfg.tmk);
  assert.deepEqual([n.regNo, n.issues.length, n.docs.length, n.locked, n.doors[0].symbol, n.rekeyFrom.regNo, n.rekeyFrom.by], ["CD34", 0, 0, false, "AB7", "AB12", "Dana"]);
  assert.notEqual(n.doors[0].id, "d1");
  assert.deepEqual([s.locked, s.rekeyedTo.id, s.rekeyedTo.regNo, s.issues.length], [true, n.id, "CD34", 1]);
  assert.deepEqual([site.keySys, site.regNo], [n.id, "CD34"]);
  assert.equal(r.message, "\u{1F501} Main rekeyed: new Registration # CD34 with new bittings (the old system, Reg # AB12, is the \u{1F5C4} Old system tab).");
  const all = systems.concat([n]);
  assert.deepEqual(L.locSystems(n, all).map((x) => x.id), [n.id, "old"]);
  assert.equal(L.locName(s, all), "\u{1F5C4} Old system");
  assert.equal(R.rekeyWhyNot(s, all, specs), "This system was already rekeyed (to Reg # CD34).");
});

test("a door key the draws can't give is warned about", () => {
  // One change key per master: no draw has AB7.
  const s = generated({ G: 0, M: 0, C: 5 });
  let draws = 0;
  const orig = MK.randomTMK;
  MK.randomTMK = (...a) => (draws++, orig(...a));
  try {
    const r = R.rekeyOne(s, "CD34", ctx([s]));
    assert.deepEqual(r.warnings, ["Not in the new system: AB7 - pick other keys for those doors on the Door schedule."]);
    assert.equal(draws, 6);
  } finally {
    MK.randomTMK = orig;
  }
});

test("refusals leave everything as it was", () => {
  const hand = { id: "h", mode: "manual", platform: "schlage", cfg: {}, regNo: "H1",
    manualKeys: [{ symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] }, { symbol: "B", level: "GM", parent: "", bitting: [4, 2, 4, 2, 4, 4] }] };
  const before = JSON.stringify(hand);
  assert.equal(R.rekeyOne(hand, "N1", ctx([hand])).error,
    "Not rekeyed: The keys of this system aren't all under one top key (2 top keys), so new bittings can't be made for it automatically.");
  assert.equal(JSON.stringify(hand), before);
  const s = generated();
  const other = { id: "o", regNo: "ZZ 9", customer: "Other" };
  const cases = [["", "Type the new Registration # - the rekeyed system needs its own."], ["ab 12", "The new system needs a different Registration # than the old one (AB12)."],
    ["zz9", "Registration # zz9 is already used by Other."], ["CD34", ""]];
  for (const [num, want] of cases) assert.equal(R.rekeyNumberProblem(num, [s], [s, other]), want, num);
  assert.equal(R.rekeyWhyNot({ id: "w", keySetup: "pending" }, [], specs), "This system has no keys set up yet - there is nothing to rekey.");
  assert.equal(R.rekeyWhyNot({ id: "j", site: "Branch", keySys: "old" }, [s], specs), "Branch uses the keys of Main - rekey that system.");
});

test("a hand-entered system takes new bittings laid over its tree", () => {
  const hand = { id: "h", mode: "manual", platform: "schlage", cfg: {}, site: "Shop",
    manualKeys: [{ symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] }, { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] },
      { symbol: "AA1", level: "CK", parent: "AA", bitting: [2, 4, 6, 4, 4, 2] }, { symbol: "AB", level: "MK", parent: "A", bitting: [2, 6, 4, 2, 4, 4] }] };
  const r = R.rekeyOne(hand, "N1", ctx([hand]));
  assert.equal(r.error, undefined);
  const res = MK.generateManual(r.sys.manualKeys, r.sys.cfg, specs.schlage);
  assert.deepEqual([res.errors, res.keys.map((k) => k.symbol)], [[], ["A", "AA", "AA1", "AB"]]);
  assert.ok(r.sys.manualKeys.every((e, i) => e.bitting.join("") !== hand.manualKeys[i].bitting.join("")));
});

test("a system with expansions is rekeyed to one blank system", () => {
  const root = Object.assign(generated(), { locId: "L1", locNo: 1, sigCard: { contact: { addr1: "1 Main St", zip: "10001" } }, terms: "Net 30" });
  const here = { id: "e1", expands: { id: "old" }, site: "Annex", locId: "L1", locNo: 2, mode: "manual", platform: "schlage", sigCard: { contact: { addr1: "1 Main Street" } } };
  const away = { id: "e2", expands: { id: "e1" }, site: "Depot", mode: "manual", platform: "schlage", sigCard: { contact: { addr1: "9 Oak Ave" } } };
  const systems = [root, here, away];
  assert.deepEqual(R.expansionGroup(away, systems).map((x) => x.id), ["old", "e1", "e2"]);
  const q = R.rekeyBlankQuestion(R.expansionGroup(here, systems), systems);
  assert.match(q, /The 2 systems now here are kept as old systems \(locked\) with their key records\.\nNot changed \(another address\): Depot\n/);
  const r = R.rekeyBlank(R.expansionGroup(here, systems), "NEW1", ctx(systems));
  const n = r.sys;
  assert.deepEqual([n.keySetup, n.mode, n.regNo, n.locNo, n.locId, n.terms, n.rekeyFrom.blank, n.fromZuriredu.additional], ["pending", "manual", "NEW1", 0, "L1", "Net 30", true, true]);
  assert.deepEqual([root.locked, here.locked, !!away.rekeyedTo], [true, true, false]);
  assert.match(r.message, /The 2 old systems are the 🗄 Old system tabs\.$/);
});
