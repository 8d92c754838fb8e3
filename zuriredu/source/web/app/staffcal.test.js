const test = require("node:test");
const assert = require("node:assert/strict");
const { usualHolidays, mergeHolidays, staffSave } = require("./staffcal.js");

test("usual holidays move off the weekend", () => {
  const cases = [
    // 2026: Independence Day is a Saturday, the others fall on weekdays.
    [2026, ["2026-01-01", "2026-05-25", "2026-07-03", "2026-09-07", "2026-11-26", "2026-12-25"]],
    // 2022: New Year's Day is a Saturday (taken 2021-12-31), Christmas a Sunday (taken the 26th).
    [2022, ["2021-12-31", "2022-05-30", "2022-07-04", "2022-09-05", "2022-11-24", "2022-12-26"]],
  ];
  for (const [year, want] of cases) {
    const got = usualHolidays(year);
    assert.deepEqual(got.map((x) => x.date), want, String(year));
    assert.ok(got.every((x) => x.hours === 8));
  }
});

test("merging keeps the dates already there", () => {
  const got = mergeHolidays([{ date: "2026-12-25", name: "Xmas", hours: 4 }], usualHolidays(2026));
  assert.equal(got.length, 6);
  assert.equal(got[5].name, "Xmas");
  assert.equal(got[0].date, "2026-01-01");
});

test("a clash takes the newer copy and applies the change again, three tries at most", async () => {
  const sent = [];
  const answers = [
    { status: 409, body: { data: { employees: [{ name: "Ann" }] }, rev: "2" } },
    { status: 200, body: { rev: "3" } },
  ];
  const add = (d) => (d.employees = (d.employees || []).concat([{ name: "Bob" }]));
  const r = await staffSave({ data: {}, rev: "1" }, add, async (rev, data) => (sent.push([rev, data]), answers.shift()));
  assert.equal(r.ok, true);
  assert.equal(r.rev, "3");
  assert.deepEqual(sent[1], ["2", { employees: [{ name: "Ann" }, { name: "Bob" }] }]);

  let calls = 0;
  const busy = await staffSave({ data: {}, rev: "" }, add, async () => (calls++, { status: 409, body: { data: {}, rev: "x" } }));
  assert.equal(busy.ok, false);
  assert.equal(calls, 3);

  calls = 0;
  const said = "The staff list can't be read (zuriredu/employees.json in the data folder).";
  const kept = await staffSave({ data: {}, rev: "" }, add, async () => (calls++, { status: 409, body: { data: {}, rev: "x", unreadable: true, error: said } }));
  assert.deepEqual([kept.ok, kept.error, calls], [false, said, 1]);
});
