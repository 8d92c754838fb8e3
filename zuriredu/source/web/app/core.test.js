const test = require("node:test");
const assert = require("node:assert/strict");
const { STATUS_WORDS, money, round2, ymd, fmtDT, fmtD, uid, esc } = require("./core.js");
// The office app's exports use the desk apps' shared writer.
const { csv, csvRaw } = require("../../../../shared/webui/csv.js");
const statusCases = require("../../../../tests/fixtures/orderstatus.cases.json");

test("hours to two decimals", () => {
  const cases = [[1.005, 1.01], [60.3 / 60, 1.01], [2.675, 2.68], [-1.005, -1.01], [1.0049, 1], [40.5, 40.5], ["x", 0], [null, 0]];
  for (const [x, want] of cases) assert.equal(round2(x), want, String(x));
});

test("money", () => {
  const cases = [
    [0, "$0.00"],
    [5, "$0.05"],
    [-5, "-$0.05"],
    [123456, "$1,234.56"],
    [-100000000, "-$1,000,000.00"],
    [99999.6, "$1,000.00"],
    ["1999", "$19.99"],
    [null, "$0.00"],
    [NaN, "$0.00"],
  ];
  for (const [cents, want] of cases) assert.equal(money(cents), want, String(cents));
});

test("days and moments", () => {
  // A plain day is that day on this computer, never the day before.
  assert.equal(ymd("2025-03-01"), "2025-03-01");
  assert.equal(fmtD("2025-03-01"), "3/1/2025");
  assert.equal(fmtDT(new Date(2025, 2, 1, 0, 5)), "3/1/2025 12:05 AM");
  assert.equal(fmtDT(new Date(2025, 11, 31, 13, 0)), "12/31/2025 1:00 PM");
  for (const bad of ["", "soon", null, undefined]) {
    assert.equal(fmtD(bad), "");
    assert.equal(fmtDT(bad), "");
  }
});

test("csv quoting and formula cells", () => {
  const text = csv([
    ["name", "note", "amount"],
    ['Smith, "Bob"', "line1\nline2", -12.5],
    ["=HYPERLINK(1)", "+1 555", "@sum"],
    ["-3", csvRaw('="00123"'), null],
  ]);
  assert.equal(
    text,
    'name,note,amount\r\n"Smith, ""Bob""","line1\nline2",-12.5\r\n' +
      "'=HYPERLINK(1),'+1 555,'@sum\r\n'-3,\"=\"\"00123\"\"\",",
  );
});

test("uid: time in base 36, then five random characters", () => {
  const before = Date.now();
  const a = uid();
  assert.match(a, /^[0-9a-z]+$/);
  const ms = parseInt(a.slice(0, -5), 36);
  assert.ok(ms >= before && ms <= Date.now(), a);
  assert.notEqual(uid(), a);
});

test("escaping outside text", () => {
  assert.equal(esc(`<img src=x onerror="a('b')">&`), "&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;");
});

test("records are kept only under their own stored id", () => {
  const { keyedRecords, recordIdOK } = require("./core.js");
  const a = { id: "o1", n: 1 };
  const b = { id: "o2" };
  const cases = [
    ["two good records", [a, b], { o1: "r1", o2: "r2" }, [a, b], []],
    ["records without an id", [{ n: 1 }, { n: 2 }], { abc: "r1", def: "r2" }, [], ["abc", "def"]],
    ["an id that isn't stored", [{ id: "undefined" }, b], { o2: "r2", o3: "r3" }, [b], ["o3"]],
    ["two records naming one id", [a, { id: "o1", n: 2 }], { o1: "r1", o4: "r4" }, [a], ["o4"]],
    ["not objects", [null, "o1", ["o1"]], { o1: "r1" }, [], ["o1"]],
    ["no revisions", [a], undefined, [], []],
  ];
  for (const [name, list, revs, records, unclaimed] of cases) {
    const got = keyedRecords(list, revs);
    assert.deepEqual(got.records, records, name);
    assert.deepEqual(got.unclaimed, unclaimed, name);
  }
  for (const [id, ok] of [["o26-1", true], ["ab", false], ["undefined", true], [undefined, false], ["a/b", false], ["x".repeat(65), false]]) {
    assert.equal(recordIdOK(id), ok, String(id));
  }
});

test("status words are the field program's", () => {
  for (const { status, label } of statusCases.labels) assert.equal(STATUS_WORDS[status], label, status);
  assert.equal(Object.keys(STATUS_WORDS).length, statusCases.labels.length, "no status beyond the shared list");
  for (const status of statusCases.unlisted) assert.equal(Object.hasOwn(STATUS_WORDS, status), false, status);
});
