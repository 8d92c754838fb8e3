// A payroll run's line texts, shared by the office's and the phone's bills calendars.
const test = require("node:test");
const assert = require("node:assert/strict");
const P = require("./payrules.js");

test("a payroll line's pay and gross pay, and the run's foot", () => {
  const cases = [
    // [line, pay, gross]
    [{ pay: "salary", salary: 5200000, gross: 200000 }, "Salary $52,000.00/yr", "$2,000.00"],
    [{ pay: "salary", salary: 0, gross: 0 }, "not set", "$0.00"],
    [{ pay: "hourly", rate: 2550, gross: 102000, estimate: true }, "Hourly $25.50/h", "\u2248 $1,020.00"],
    [{ rate: 0, gross: 0 }, "no rate", "$0.00"],
  ];
  for (const [e, pay, gross] of cases) assert.deepEqual([P.prPayText(e), P.prGross(e)], [pay, gross], JSON.stringify(e));
  assert.equal(P.prFoot(1), "1 employee \u00b7 gross pay, before taxes and deductions");
  assert.equal(P.prFoot(3), "3 employees \u00b7 gross pay, before taxes and deductions");
});
