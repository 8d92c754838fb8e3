// Expansions: new keys under an existing system's key without cross keying, kept in step with it.
const test = require("node:test");
const assert = require("node:assert/strict");
const MK = require("../../../../shared/webui/logic.js");
const X = require("./expansion.js");

const specs = MK.defaultSpecs();

// A generated Schlage system with three levels under its top key and small caps.
function generated() {
  const cfg = MK.newConfig(specs.schlage);
  Object.assign(cfg, { levels: 4, tmk: [6, 4, 7, 5, 3, 6], caps: { G: 2, M: 2, C: 3 }, roles: MK.defaultRoles(4, specs.schlage) });
  cfg.progressions = cfg.tmk.map((t, i) => MK.defaultProgression(t, specs.schlage, cfg.step || 1, i));
  return { id: "orig", customer: "Tower", platform: "schlage", regNo: "AB12", cfg, doors: [], issues: [], keyNames: { AA: { name: "North" } }, updated: "2026-01-01T00:00:00.000Z" };
}
const expansion = (m, systems) => X.makeExpansion({ id: "exp", customer: "Tower", site: "Annex", fromZuriredu: { by: "Tessary Bitwell", customerOnly: true } }, m, systems, specs, "2026-02-01T00:00:00Z");

test("expanding a generated system under its top key makes new grand masters with masters and change keys, none cross keyed", () => {
  const m = generated();
  const origKeys = MK.generate(m.cfg, specs.schlage).keys;
  const x = expansion(m, [m]);
  assert.deepEqual([x.mode, x.regNo, x.platform, x.cfg.tmk.length, x.fromZuriredu, x.expands.id], ["manual", "AB12", "schlage", 0, undefined, "orig"]);
  assert.equal(x.manualKeys.length, origKeys.length);
  assert.ok(x.manualKeys.every((e) => e.orig));
  assert.equal(x.keyNames.AA.name, "North");
  const r = X.generateExpansion(x, m, [m, x], specs, "GGM", { G: 1, M: 2, C: 3 });
  assert.match(r.message, /^Added 1 grand master, 2 master keys, 6 change keys under GGM: /);
  const own = x.manualKeys.filter((e) => !e.orig);
  assert.deepEqual(own.map((e) => e.level), ["GM", "MK", "CK", "CK", "CK", "MK", "CK", "CK", "CK"]);
  const taken = new Set(origKeys.map((k) => k.symbol));
  assert.ok(own.every((e) => !taken.has(e.symbol)), "new symbols are unused by the original");
  const world = X.expansionWorld(m, [m, x], specs);
  assert.deepEqual(MK.interchangeCheck(world.keys, new Set(own.map((e) => e.symbol)), 6, world.cylinders), []);
  assert.match(X.expansionCheck(x, m, [m, x], specs).text, /^✓ Checked: the 9 keys of this system work in the original/);
  // A key of the expansion that opens an original cylinder is reported.
  own[own.length - 1].bitting = origKeys.find((k) => k.symbol === "AA1").bitting.slice();
  assert.match(X.expansionCheck(x, m, [m, x], specs).text, /^⚠ Key interchange with the original: .*would operate/);
});

test("a generated original without room names its change keys on no door and no record", () => {
  const m = generated();
  m.cfg.caps = { G: 0, M: 0, C: 0 };
  m.doors = [{ door: "1", symbol: "AA1", crossKeys: "" }];
  const x = expansion(m, [m]);
  const total = MK.generate(m.cfg, specs.schlage).keys.filter((k) => k.role === "C").length;
  const r = X.generateExpansion(x, m, [m, x], specs, "AA", { C: 3 });
  assert.equal(r.message, "The original was generated with every key its top master key allows under AA (no Max per parent limit on its Bitting tab), so there is no room left for new keys that keep the master keying rules. " +
    (total - 1) + " of its change keys aren't on a door or key record yet - use those for this customer, or pick a different key to go under.");
});

test("keeping in step: added and removed original keys follow, own keys never change", () => {
  const m = { id: "o", mode: "manual", platform: "schlage", regNo: "R1", cfg: {}, updated: "1",
    manualKeys: [{ symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] }, { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] },
      { symbol: "AB", level: "MK", parent: "A", bitting: [2, 6, 4, 2, 4, 4] }] };
  const x = X.makeExpansion({ id: "x" }, m, [m], specs);
  x.manualKeys.push({ symbol: "AB", level: "MK", parent: "A", bitting: [2, 8, 4, 2, 4, 4] }, { symbol: "AC", level: "MK", parent: "A", bitting: [2, 2, 4, 2, 4, 4] });
  m.manualKeys.push({ symbol: "AD", level: "MK", parent: "A", bitting: [2, 4, 2, 2, 4, 4] });
  m.manualKeys = m.manualKeys.filter((e) => e.symbol !== "AA");
  m.updated = "2";
  assert.equal(X.syncExpansion(x, m, [m, x], specs), true);
  const rows = x.manualKeys.map((e) => e.symbol + (e.orig ? "*" : "") + ":" + e.bitting.join(""));
  // AB is the expansion's own: its bitting stays and no copy of the original's AB is made.
  assert.deepEqual(rows, ["A*:244244", "AD*:242244", "AB:284244", "AC:224244"]);
  assert.equal(X.syncExpansion(x, m, [m, x], specs), false, "nothing changed: the signature skips the work");
  m.manualKeys.push({ symbol: "AE", level: "MK", parent: "A", bitting: [2, 2, 2, 2, 4, 4] });
  m.updated = "3";
  x.locked = true;
  assert.equal(X.syncExpansion(x, m, [m, x], specs), false, "a locked expansion is not brought in step");
  assert.ok(!x.manualKeys.some((e) => e.symbol === "AE"));
});

test("hand-entered control keys of the original", () => {
  const cases = [["CON-AB", "", true], ["GCON", "", true], ["CTRL2", "", true], ["CTL", "", true], ["CONTROL 1", "", true], ["CONE", "", false], ["AA", "Control key", true], ["AA", "Controller", false]];
  for (const [sym, name, want] of cases) assert.equal(X.isCtlWord(sym, sym, name), want, sym + " / " + name);
  const m = { id: "o", mode: "manual", platform: "schlage", cfg: {}, keyNames: {},
    manualKeys: [{ symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] }, { symbol: "GCON", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] },
      { symbol: "GCON1", level: "CK", parent: "GCON", bitting: [2, 4, 6, 4, 4, 4] }, { symbol: "AA", level: "MK", parent: "A", bitting: [2, 6, 4, 2, 4, 4] }] };
  const w = X.expansionWorld(m, [m], specs);
  assert.deepEqual(w.ctlSyms, ["GCON", "GCON1"]);
  const x = X.makeExpansion({ id: "x" }, m, [m], specs);
  assert.deepEqual(x.manualKeys.filter((e) => e.ctl).map((e) => e.symbol), ["GCON", "GCON1"]);
});
