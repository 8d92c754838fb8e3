// A system entered by hand: pasting, typing, adding, renaming, the CSV export, and the keys of a
// printed sheet added to the system as it is at that moment.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const MK = require("../../../../shared/webui/logic.js");
const M = require("./manualkeys.js");
const I = require("./keyinfo.js");

const specs = MK.defaultSpecs();
const SIX = specs.schlage;
const BEST = specs.best_a2; // control keys, seven cuts read tip to bow
const golden = path.join(__dirname, "../../../../tests/fixtures/manualkeys");

// A hand-entered six-cut system with doors, cross keys, key records and a custom symbol.
function sixCut() {
  return {
    id: "Harbor-01", mode: "manual", platform: "schlage", site: "Harbor Plant", cfg: { angles: [] },
    manualKeys: [
      { symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] },
      { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] },
      { symbol: "AA1", level: "CK", parent: "AA", bitting: [2, 4, 6, 4, 4, 2] },
      { symbol: "AB", level: "MK", parent: "A", bitting: [2, 6, 4, 2, 4, 4] },
    ],
    doors: [{ door: "101", symbol: "AA", crossKeys: "" }, { door: "102", symbol: "AA1", crossKeys: "AA, AB" }],
    issues: [{ symbol: "AA", qty: 2, keyNos: "1-2", holder: "Front desk", issued: "2025-02-01" }],
    keyNames: { AA: { name: "North wing" } },
    symbolAlias: { AA: "NW" },
  };
}

test("pasted lines on a six-cut platform", () => {
  const cases = [
    ["a parent named at the end", ["AA1 2 4 6 1 3 5 AA"], { AA: "" }, [["AA1", "CK", "AA", "246135"]], "Added 1 key."],
    ["five cuts", ["AA1 24613"], {}, [], "Added 0 keys. Skipped: AA1 (bitting)"],
    ["a parent with digits after a full bitting", ["AA11 2 4 6 1 3 5 AA1"], { AA1: "" }, [["AA11", "CK", "AA1", "246135"]], "Added 1 key."],
    ["three levels inferred in order", ["A 111111", "AA,222222", "AA1;246135"], {}, [["A", "GM", "", "111111"], ["AA", "MK", "A", "222222"], ["AA1", "CK", "AA", "246135"]],
      "Added 3 keys."],
    ["a symbol already there", ["B 123456", "X 111111"], { B: "" }, [["X", "GM", "", "111111"]], "Added 1 key. Skipped: B (already in system)"],
    ["too many cuts in one piece", ["C 1234567"], {}, [], "Added 0 keys. Skipped: C (bitting)"],
  ];
  for (const [what, lines, have, want, msg] of cases) {
    const s = { mode: "manual", cfg: {}, manualKeys: Object.keys(have).map((x) => ({ symbol: x, level: "GM", parent: "", bitting: [1, 1, 1, 1, 1, 1] })) };
    const r = M.pasteManualKeys(s, SIX, lines.join("\n"));
    assert.equal(r.message, msg, what);
    assert.deepEqual(r.added.map((e) => [e.symbol, e.level, e.parent, e.bitting.join("")]), want, what);
  }
});

test("parents and levels while typing", () => {
  const known = new Set(["A", "AA", "MKB"]);
  const cases = [["AA1", "AA", "CK"], ["AA", "A", "MK"], ["AAB", "AA", "MK"], ["B", "", "GM"], ["KA", "", "KA"], ["KA2", "", "KA"], ["Q7", "", "CK"], ["A", "", "GM"]];
  for (const [sym, parent, level] of cases) {
    const p = M.typedParent(sym, known);
    assert.deepEqual([p, M.typedLevel(sym, p)], [parent, level], sym);
  }
});

test("adding a key refuses what can't be stored and asks before a second KA", () => {
  const form = (o) => Object.assign({ symbol: "AA2", level: "CK", parent: "AA", bitText: "246135", picks: [] }, o);
  const cases = [
    ["bad symbol", form({ symbol: "A A" }), "Enter the key symbol (letters, numbers and - . / #, up to 16 characters)."],
    ["17 characters", form({ symbol: "A".repeat(17) }), "Enter the key symbol (letters, numbers and - . / #, up to 16 characters)."],
    ["duplicate", form({ symbol: "aa1" }), "AA1 is already in this system."],
    ["cut count", form({ bitText: "24613" }), "The bitting needs 6 cuts."],
    ["missing parent", form({ parent: "ZZ" }), "Parent ZZ is not a key in this system yet - add it first or leave the parent blank."],
  ];
  for (const [what, f, error] of cases) {
    const s = sixCut();
    assert.deepEqual(M.addManualKey(s, SIX, f), { error }, what);
    assert.equal(s.manualKeys.length, 4, what);
  }
  const s = sixCut();
  const picked = M.addManualKey(s, SIX, form({ bitText: "", picks: [2, 4, 6, 1, 3, 5], name: " Lab " }));
  assert.deepEqual(picked.entry, { symbol: "AA2", level: "CK", parent: "AA", bitting: [2, 4, 6, 1, 3, 5] });
  assert.deepEqual(s.keyNames.AA2, { name: "Lab" });
  const ka = M.addManualKey(s, SIX, form({ symbol: "KA", level: "KA", parent: "AA" }));
  assert.equal(ka.ask, "A keyed alike (KA) key is the one key for the whole system, and this system already has 5 keys. Add it anyway?");
  assert.equal(s.manualKeys.length, 5);
  assert.equal(ka.apply().entry.parent, "");
  const empty = { mode: "manual", cfg: {}, manualKeys: [] };
  assert.equal(M.addManualKey(empty, SIX, form({ symbol: "KA", level: "KA", parent: "" })).entry.symbol, "KA");
});

test("renaming a key moves everything that names it; a taken symbol is refused", () => {
  const s = sixCut();
  assert.deepEqual(M.renameManualKey(s, "AA", "ab"), { error: "AB is already in this system." });
  assert.deepEqual(M.renameManualKey(s, "AA", " aa "), { back: true });
  assert.deepEqual(s, sixCut());
  assert.deepEqual(M.renameManualKey(s, "AA", "ac"), {});
  assert.deepEqual(s.manualKeys.map((e) => e.symbol + "<" + e.parent), ["A<", "AC<A", "AA1<AC", "AB<A"]);
  assert.deepEqual(s.doors.map((d) => [d.symbol, d.crossKeys]), [["AC", ""], ["AA1", "AC, AB"]]);
  assert.equal(s.issues[0].symbol, "AC");
  assert.deepEqual(s.keyNames, { AC: { name: "North wing" } });
  assert.deepEqual(s.symbolAlias, { AC: "NW" });
  assert.equal(M.deleteQuestion(s, "AC"), "Delete key AC? Its 1 key(s) underneath will become top keys.");
  M.deleteManualKey(s, "AC");
  assert.deepEqual(s.manualKeys.map((e) => e.symbol + "<" + e.parent), ["A<", "AA1<", "AB<A"]);
});

test("table edits: a wrong cut count and an unknown parent are refused", () => {
  const s = sixCut();
  assert.deepEqual(M.editManualKey(s, SIX, 2, "bitting", "1234"), { error: "The bitting needs 6 cuts." });
  assert.deepEqual(M.editManualKey(s, SIX, 2, "parent", "zz"), { error: "ZZ is not a key in this system." });
  assert.deepEqual(M.editManualKey(s, SIX, 2, "parent", "aa1"), { back: true });
  assert.deepEqual(s, sixCut());
  assert.deepEqual(M.editManualKey(s, SIX, 2, "parent", "ab"), {});
  assert.equal(s.manualKeys[2].parent, "AB");
  assert.equal(M.spText("x x-"), "X X \u2013 \u2013 \u2013");
  const mtl = { posFormat: "mtl", chambers: 10 };
  assert.equal(M.bittingNeeds(mtl, true), "The bitting needs 5 chambers, e.g. A1 B2 C3 D4 A1.");
});

test("counts, search with ! and cfg.tmk after a change", () => {
  const s = sixCut();
  s.manualKeys.push({ symbol: "AA2", level: "CK", parent: "AA", bitting: [2, 4, 6] });
  const res = MK.generateManual(s.manualKeys, s.cfg, SIX);
  assert.equal(M.levelCounts(res), "1 grand master \u00b7 2 masters \u00b7 1 change");
  assert.equal(M.levelCounts({ counts: {} }), "none yet");
  const k = { symbol: "AA1", parent: "AA" };
  assert.ok(M.manualMatches(s, k, "aa", []));
  assert.ok(M.manualMatches(s, k, "AA", []));
  assert.ok(!M.manualMatches(s, { symbol: "AB", parent: "A" }, "AA", []));
  assert.ok(M.manualMatches(s, { symbol: "AA", parent: "A" }, "north", []));
  assert.ok(!M.manualMatches(s, k, "!", []));
  assert.ok(M.manualMatches(s, k, "!", res.rowIssues[4]));
  s.manualKeys.unshift({ symbol: "T", level: "GM", parent: "", bitting: [3, 3, 3, 3, 3, 3] });
  s.manualKeys[1].parent = "T";
  M.settleTmk(s, SIX);
  assert.deepEqual(s.cfg.tmk, [3, 3, 3, 3, 3, 3]);
});

// A control key platform with a master control key and one control key.
function bestSystem() {
  return {
    id: "Best-02", mode: "manual", platform: "best_a2", site: "Pier 4", cfg: { control: [7, 7, 7, 7, 7, 7, 7], ctlSym: "OLD", ctlKeys: [{ sym: "C1", bitting: [6, 6, 6, 6, 6, 6, 6], parent: "" }] },
    manualKeys: [
      { symbol: "A", level: "GM", parent: "", bitting: [1, 2, 3, 4, 5, 6, 7] },
      { symbol: "AB", level: "MK", parent: "A", bitting: [1, 2, 3, 4, 5, 6, 5] },
    ],
  };
}

test("a sheet's control keys: GCON becomes the master control key, CON-AB a control key under it over AB", () => {
  const s = bestSystem();
  const b = (d) => Array(7).fill(d);
  const r = M.addSheetKeys(s, BEST, [
    { symbol: "GCON", level: "MCTL", parent: "", bitting: b(8), name: "" },
    { symbol: "CON-AB", level: "CTL", parent: "CTRL", bitting: b(9), name: "" },
    { symbol: "C1", level: "CTL", parent: "", bitting: b(6), name: "" },
    { symbol: "AB", level: "MK", parent: "A", bitting: b(1), name: "" },
    { symbol: "AB1", level: "CK", parent: "AB", bitting: [1, 2, 3, 4, 5, 6, 3], name: "Office" },
    { symbol: "Q1", level: "CK", parent: "Q", bitting: [1, 2, 3, 4, 5, 6, 1], name: "" },
  ]);
  assert.equal(s.cfg.ctlSym, "GCON");
  assert.deepEqual(s.cfg.control, b(8));
  assert.deepEqual(s.cfg.ctlKeys, [{ sym: "C1", bitting: b(6), parent: "GCON" }, { sym: "CON-AB", bitting: b(9), covers: "AB", lvl: "CK", parent: "GCON" }]);
  assert.equal(s.cfg.ctlMastered, true);
  assert.equal(s.cfg.ctlLevels, 2);
  assert.deepEqual(s.manualKeys.slice(2), [{ symbol: "AB1", level: "CK", parent: "AB", bitting: [1, 2, 3, 4, 5, 6, 3] }, { symbol: "Q1", level: "CK", parent: "", bitting: [1, 2, 3, 4, 5, 6, 1] }]);
  assert.deepEqual(s.keyNames, { AB1: { name: "Office" } });
  assert.deepEqual(s.cfg.tmk, [1, 2, 3, 4, 5, 6, 7]);
  assert.equal(M.sheetMessage("Pier 4", r, 1, [{ name: "b.png", reason: "error 507" }]),
    "Added 2 keys to Pier 4. Already in the system (left as they were): AB, C1. Master control key: GCON. Control key under it: CON-AB (cores of AB)." +
    " The picture is saved with the customer's documents. The picture b.png couldn't be saved: error 507. Check the keys table for any warnings, and the Control keys card.");
  const plain = sixCut();
  const r2 = M.addSheetKeys(plain, SIX, [{ symbol: "GCON", level: "MCTL", parent: "", bitting: [1, 1, 1, 1, 1, 1] }]);
  assert.equal(M.sheetMessage("Harbor Plant", r2, 0, []), "Added 0 keys to Harbor Plant. Not added: GCON (control key). Check the keys table for any warnings.");
  assert.equal(plain.cfg.control, undefined);
});

test("a sheet added to a system locked or switched meanwhile changes nothing", () => {
  const key = { symbol: "AA2", level: "CK", parent: "AA", bitting: [2, 4, 6, 1, 3, 5], name: "" };
  for (const [change, error] of [[(s) => (s.locked = true), M.NOW_LOCKED], [(s) => delete s.mode, M.NOT_BY_HAND]]) {
    const s = sixCut();
    change(s);
    const before = JSON.stringify(s);
    assert.deepEqual(M.addSheetKeys(s, SIX, [key]), { error });
    assert.equal(JSON.stringify(s), before);
  }
});

test("the CSV export equals its golden file", () => {
  const s = bestSystem();
  s.keyNames = { AB: { name: "=cmd|' /c calc'!A1" } };
  s.cfg.ctlMastered = true;
  s.cfg.ctlKeys[0].covers = "AB";
  const { spec, keys } = I.sysKeys(s, specs);
  assert.equal(I.csvFile(M.manualCSV(s, spec, keys)), fs.readFileSync(path.join(golden, "best_bitting_list.csv"), "utf8"));
});
