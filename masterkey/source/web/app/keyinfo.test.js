const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const MK = require("../../../../shared/webui/logic.js");
const I = require("./keyinfo.js");

const fixtures = path.join(__dirname, "../../../../tests/fixtures/keyinfo");
const best3 = () => JSON.parse(fs.readFileSync(path.join(fixtures, "best3.json"), "utf8"));
const specs = MK.defaultSpecs();

test("the exports equal their golden files byte for byte", () => {
  const s = best3();
  const { spec, res, keys } = I.sysKeys(s, specs);
  assert.deepEqual(res.errors, []);
  const cases = [
    ["best3_bitting_list.csv", I.bittingCSV(s, spec, keys)],
    ["best3_keying_schedule.csv", I.scheduleCSV(s, spec, keys, true)],
    ["best3_key_records.csv", I.recordsCSV(s)],
  ];
  for (const [file, rows] of cases) assert.equal(I.csvFile(rows), fs.readFileSync(path.join(fixtures, file), "utf8"), file);
});

test("file-safe names", () => {
  const cases = [["Harbor, \"North\" Plant", "Harbor_North_Plant"], ["  a  b\u00e9/c ", "a_bc"], ["../..", "system"], ["", "system"], ["x_y-z", "x_y-z"]];
  for (const [name, want] of cases) assert.equal(I.fileSafe(name), want, name);
});

test("custom symbols", () => {
  const s = best3();
  const { keys } = I.sysKeys(s, specs);
  const cases = [
    ["a letter, a hyphen and two digits", "aa1", "x-12", { set: "X-12" }],
    ["the standard symbol removes the alias", "AB", "ab", { remove: true }],
    ["empty removes", "AB", " ", { remove: true }],
    ["a blank", "AA1", "X 1", { error: I.CUSTOM_SYMBOL_RULE }],
    ["a comma", "AA1", "X,1", { error: I.CUSTOM_SYMBOL_RULE }],
    ["17 characters", "AA1", "A".repeat(17), { error: I.CUSTOM_SYMBOL_RULE }],
    ["16 characters", "AA1", "A2345678901234/#", { set: "A2345678901234/#" }],
    ["starting with a sign", "AA1", "-A", { error: I.CUSTOM_SYMBOL_RULE }],
    ["another key's standard symbol", "AA1", "ab2", { error: '"AB2" is already the standard symbol of another key in this system.' }],
    ["another key's own symbol", "AA1", "b-1", { error: '"B-1" is already used for key AB.' }],
  ];
  for (const [name, std, typed, want] of cases) assert.deepEqual(I.customSymbol(s, keys, std, typed), want, name);
  assert.deepEqual([I.shownSym(s, "AB"), I.stdSym(s, "b-1"), I.stdSym(s, "aa1")], ["B-1", "AB", "AA1"]);
});

test("the key picker stores the deepest key and the cross keys not above it", () => {
  const { keys } = I.sysKeys(best3(), specs);
  const cases = [
    ["AA1 then AA", ["AA1", "AA"], { symbol: "AA1", crossKeys: "" }],
    ["AA then AA1", ["AA", "AA1"], { symbol: "AA1", crossKeys: "" }],
    ["AA1 and AB2", ["AA1", "AB2"], { symbol: "AA1", crossKeys: "AB2" }],
    ["a master and another's change key", ["AB", "AA1", "A"], { symbol: "AA1", crossKeys: "AB" }],
    ["an unknown symbol counts lowest", ["ZZ9", "AA"], { symbol: "AA", crossKeys: "ZZ9" }],
    ["none", [], { symbol: "", crossKeys: "" }],
  ];
  for (const [name, ticked, want] of cases) assert.deepEqual(I.pickerStore(ticked, keys), want, name);
  const door = Object.assign({ id: "x" }, I.pickerStore(["AA1", "AB2"], keys));
  const s = best3();
  const res = MK.pinning(door, keys, s.cfg, specs.best_a2);
  assert.equal(res.crossType, "uncontrolled");
});

test("stamp numbers follow the highest one of the symbol", () => {
  const issues = [
    { symbol: "AA1", keyNos: "1-5" }, { symbol: "AA1", keyNos: "6-8" }, { symbol: "AB", keyNos: "40" }, { symbol: "AA1", keyNos: "" },
  ];
  const reversed = [{ symbol: "AA1", keyNos: "6-8" }, { symbol: "AA1", keyNos: "1-5" }];
  assert.equal(I.stampSuggest(reversed, "AA1", 4), "9-12", "the highest number, not the last one");
  const cases = [["AA1", 4, "9-12"], ["AA1", 1, "9"], ["AA1", "2.7", "9-10"], ["AB", 1, "41"], ["AA2", 3, "1-3"], ["AA1", 0, "9"]];
  for (const [sym, q, want] of cases) assert.equal(I.stampSuggest(issues, sym, q), want, sym + " " + q);
});

test("key records sort newest first, then by symbol with numbers as numbers", () => {
  const recs = [
    { id: "a", symbol: "AA10", issued: "2026-03-01" }, { id: "b", symbol: "AA2", issued: "2026-03-01" },
    { id: "c", symbol: "AB", issued: "2026-03-05" }, { id: "d", symbol: "AA9", issued: "2026-03-01" },
  ];
  assert.deepEqual(I.sortRecords(recs).map((r) => r.id), ["c", "b", "d", "a"]);
  assert.deepEqual(I.sortRecords(recs, (x) => (x === "AA2" ? "ZZ" : x)).map((r) => r.id), ["c", "d", "a", "b"]);
});

test("control key symbols by path", () => {
  const cases = [
    [2, [0], "CTRL2"], [2, [3], "CTRL5"],
    [3, [0], "CTRL-A"], [3, [1], "CTRL-B"], [3, [0, 2], "CTRL-A3"], [3, [1, 0], "CTRL-B1"],
    [4, [0], "CTRL-A"], [4, [0, 0], "CTRL-AA"], [4, [0, 0, 0], "CTRL-AA1"], [4, [8, 1, 3], "CTRL-JB4"],
    [3, [23], "CTRL-AA"], [3, [24, 0], "CTRL-AB1"],
  ];
  for (const [levels, p, want] of cases) assert.equal(I.ctlPathSymbol("CTRL", levels, p), want, levels + " " + p);
});

test("the ID question before keys are released", () => {
  const names = I.authorizedNames({ authorized: " Pat Lee \r\n\nSam Ortiz\n" });
  assert.deepEqual(names, ["Pat Lee", "Sam Ortiz"]);
  const tail = "\n\nOK = I checked their ID and they are authorized to receive these keys.";
  const cases = [
    ["a listed name, any case", true, "pat lee", "Check pat lee's ID before releasing the keys.\n\npat lee is on the signature card." + tail],
    ["an unlisted name", true, "Kim Doe", "Check Kim Doe's ID before releasing the keys.\n\n\u26a0 Kim Doe is NOT on the signature card - they need written authorization from someone who is." + tail],
    ["shipped", true, "Shipped", ""],
    ["already picked up", true, "already picked up", ""],
    ["not picked up yet", true, "", ""],
    ["not a restricted system", false, "Kim Doe", ""],
  ];
  for (const [name, restricted, who, want] of cases) assert.equal(I.idQuestion(restricted, names, who), want, name);
});

test("the Site column of a system with job sites", () => {
  const s = best3();
  assert.equal(I.siteNamer(s, [s, { id: "x", keySys: "other" }]), null);
  const systems = [s, { id: "js1", keySys: "best3", site: "East yard", customer: "Harbor" }, { id: "js2", keySys: "best3", site: "Old", deleted: true }];
  s.doors[0].site = "js1";
  s.doors[1].site = "js2";
  s.issues[0].site = "js1";
  const site = I.siteNamer(s, systems);
  const { spec, keys } = I.sysKeys(s, specs);
  assert.deepEqual(I.scheduleCSV(s, spec, keys, false, site).map((r) => r[0]), ["Site", "East yard", "(job site removed)", "Dock 2"]);
  assert.deepEqual(I.recordsCSV(s, site).map((r) => r[0]), ["Site", "Dock 2", "Dock 2", "East yard"]);
  assert.equal(I.siteNamer(Object.assign({}, s, { btCo: true }), systems)(""), "Harbor, \"North\" Plant (Bill To)");
});

test("a key search: symbol starts, own symbol starts, name holds", () => {
  const s = best3();
  const { keys } = I.sysKeys(s, specs);
  const found = (q) => keys.filter((k) => I.keyMatches(s, k, q)).map((k) => k.symbol).join(" ");
  const cases = [["aa", "AA AA1 AA2 AA3"], ["b-", "AB"], ["101", "AA1"], ["ROOM", "AA1"], ["A1", ""], ["", keys.map((k) => k.symbol).join(" ")], ["zz", ""]];
  for (const [q, want] of cases) assert.equal(found(q), want, q);
});
