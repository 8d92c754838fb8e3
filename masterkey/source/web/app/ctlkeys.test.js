const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const MK = require("../../../../shared/webui/logic.js");
const I = require("./keyinfo.js");
const C = require("./ctlkeys.js");

const specs = MK.defaultSpecs();
const best3 = () => JSON.parse(fs.readFileSync(path.join(__dirname, "../../../../tests/fixtures/keyinfo/best3.json"), "utf8"));

test("generating 3 mastered levels with 2 and 3 gives CTRL-A and CTRL-B with three keys under each", () => {
  const s = best3();
  s.cfg.ctlMastered = true;
  s.cfg.ctlLevels = 3;
  s.doors[1].ctl = "CTRL2";
  s.doors[0].ctl = "CTRL-A2, CTRL";
  const gen = MK.generateControls(s.cfg, specs.best_a2, [2, 3], true);
  assert.equal(gen.error, undefined);
  C.applyGeneratedCtls(s, gen, true);
  const tree = s.cfg.ctlKeys.map((k) => k.sym + "<" + k.parent + ":" + k.lvl);
  assert.deepEqual(tree, ["CTRL-A<CTRL:MK", "CTRL-A1<CTRL-A:CK", "CTRL-A2<CTRL-A:CK", "CTRL-A3<CTRL-A:CK",
    "CTRL-B<CTRL:MK", "CTRL-B1<CTRL-B:CK", "CTRL-B2<CTRL-B:CK", "CTRL-B3<CTRL-B:CK"]);
  assert.deepEqual(s.cfg.control, gen.keys[0].bitting);
  assert.deepEqual([s.doors[0].ctl, s.doors[1].ctl], ["CTRL-A2, CTRL", undefined]);
  assert.deepEqual(MK.controlChecks(s.cfg, specs.best_a2).errors, []);
});

test("not mastered: keys keep the symbols and coverage of the old keys in order", () => {
  const s = best3();
  const gen = MK.generateControls(s.cfg, specs.best_a2, 3, false);
  C.applyGeneratedCtls(s, gen, false);
  assert.deepEqual(s.cfg.ctlKeys.map((k) => k.sym + "/" + k.covers), ["CTRL2/AB", "CTRL3/"]);
});

test("renaming CTRL to MAIN and back", () => {
  const s = best3();
  s.cfg.ctlMastered = true;
  s.cfg.ctlKeys = [{ sym: "CTRL-A", parent: "CTRL", lvl: "CK", bitting: [3, 4, 3, 6, 5, 8, 9] }];
  s.doors[0].ctl = "CTRL";
  s.doors[1].ctl = "CTRL-A, CTRL";
  const site = { id: "site1", keySys: "best3", siteCtl: "CTRL, CTRL-A" };
  C.renameCtl(s, [s, site], "CTRL", "MAIN", true);
  assert.deepEqual([s.cfg.ctlSym, s.doors[0].ctl, s.doors[1].ctl, s.cfg.ctlKeys[0].parent, site.siteCtl], ["MAIN", "MAIN", "CTRL-A, MAIN", "MAIN", "MAIN, CTRL-A"]);
  assert.equal(MK.controlKeys(s.cfg)[1].parent, "MAIN");
  s.doors[0].ctl = "CTRL";
  C.renameCtl(s, [s, site], "MAIN", "EAST", true);
  assert.deepEqual([s.cfg.ctlSym, s.doors[0].ctl], ["EAST", "EAST"], "a door naming CTRL by its old word follows the rename");
  C.renameCtl(s, [s, site], "EAST", "CTRL", true);
  assert.deepEqual([s.cfg.ctlSym, s.doors[0].ctl, s.cfg.ctlKeys[0].parent], [undefined, "CTRL", "CTRL"]);
  assert.equal("ctlSym" in s.cfg, false);
  C.renameCtl(s, [s, site], "CTRL-A", "WING", false);
  assert.deepEqual([s.cfg.ctlKeys[0].sym, s.doors[1].ctl, site.siteCtl], ["WING", "WING, CTRL", "CTRL, WING"]);
});

test("a job site's control key ticks stay a list through renames and removals", () => {
  const s = best3();
  s.cfg.ctlKeys = [{ sym: "CTRL-A", parent: "CTRL", lvl: "CK", bitting: [3, 4, 3, 6, 5, 8, 9] }];
  const site = { id: "site1", keySys: "best3", siteCtl: ["CTRL", "CTRL-A"] };
  C.renameCtl(s, [s, site], "CTRL-A", "WING", false);
  assert.deepEqual(site.siteCtl, ["CTRL", "WING"]);
  C.dropCtl(s, [s, site], "WING");
  assert.deepEqual(site.siteCtl, ["CTRL"]);
});

test("control key symbols that are refused", () => {
  const s = best3();
  const { keys } = I.sysKeys(s, specs);
  const cases = [
    ["empty", "CTRL2", " ", false, "A control key needs a symbol."],
    ["a key symbol", "CTRL2", "aa1", false, "AA1 is already a key symbol in this system."],
    ["CTRL for a further key", "CTRL2", "ctrl", false, "CTRL is already a key symbol in this system."],
    ["another control key", "CTRL", "CTRL2", true, "CTRL2 is already a key symbol in this system."],
  ];
  for (const [name, old, typed, main, want] of cases) assert.deepEqual(C.ctlSymbolProblem(s, keys, old, typed, main), { error: want }, name);
  assert.deepEqual(C.ctlSymbolProblem(s, keys, "CTRL2", "east 1", false), { sym: "EAST1" });
  assert.equal(C.nextCtlSymbol(s.cfg, keys), "CTRL3");
});

test("removing a control key frees its doors and levels fit", () => {
  const s = best3();
  s.doors[0].ctl = "CTRL2";
  C.dropCtl(s, [s], "CTRL2");
  assert.deepEqual([s.doors[0].ctl, s.doors[1].ctl, s.cfg.ctlKeys], [undefined, undefined, []]);
  const cfg = { ctlMastered: true, ctlLevels: 3, ctlKeys: [{ sym: "X", lvl: "GM" }, { sym: "Y", lvl: "CK", parent: "Q" }, { sym: "Z", lvl: "MK", parent: "W" }] };
  C.fitCtlLevels(cfg);
  assert.deepEqual(cfg.ctlKeys.map((k) => k.sym + "<" + k.parent + ":" + k.lvl), ["X<Z:CK", "Y<Z:CK", "Z<CTRL:MK"]);
});
