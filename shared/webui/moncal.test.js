process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert");
const C = require("./moncal.js");

const desc = (month, asOf, open, paid) => ({ S: { fcMonth: month, fcDay: "" }, asOf, open: open || [], paid: paid || [] });

test("the grid starts on Sunday and fills whole weeks", () => {
  const nov = C.calModel(desc("2026-11", "2026-11-25"));
  assert.equal(nov.weeks[0].cells[0].n, 1, "November 2026 begins on a Sunday: no blanks");
  assert.equal(nov.weeks.length, 5);
  const feb = C.calModel(desc("2026-02", "2026-11-25"));
  assert.equal(feb.weeks.length, 4, "February 2026 starts on Sunday and fills exactly four rows");
  assert.ok(feb.weeks[3].cells.every(Boolean));
  const dec = C.calModel(desc("", "2026-12-10"));
  assert.equal(dec.name, "December 2026");
  assert.deepEqual(dec.weeks[0].cells.slice(0, 3).map((c) => c && c.n), [null, null, 1]);
});

test("late is open before as-of, never foreseen or estimated; sums by day, week and month", () => {
  const open = [
    { day: "2026-11-24", amt: 100 }, { day: "2026-11-24", amt: 50, proj: true }, { day: "2026-11-20", amt: 7, est: true },
    { day: "2026-11-25", amt: 1000 }, { day: "2026-10-30", amt: 5 }, { day: "", amt: 999 },
  ];
  const paid = [{ day: "2026-11-23", amt: 300 }];
  const M = C.calModel(desc("2026-11", "2026-11-25", open, paid));
  assert.deepEqual(M.late.map((i) => i.amt), [100, 5]);
  assert.equal(M.lateSum, 105);
  const week = M.weeks[3];
  assert.deepEqual([week.openSum, week.paidSum, week.count], [1150, 300, 4]);
  assert.deepEqual(M.month, { count: 5, paid: 300, late: 150, toCome: 1007, proj: 50, all: 1457 });
});

test("clicks: moving a month keeps only the late list open", () => {
  const d = desc("2026-11", "2026-11-25");
  C.calClick(d, "2026-11-24");
  assert.equal(d.S.fcDay, "2026-11-24");
  C.calClick(d, "next");
  assert.deepEqual(d.S, { fcMonth: "2026-12", fcDay: "" });
  C.calClick(d, "late");
  C.calClick(d, "prev");
  assert.deepEqual(d.S, { fcMonth: "2026-11", fcDay: "late" });
  C.calClick(d, "late");
  assert.equal(d.S.fcDay, "");
  C.calClick(d, "this");
  assert.deepEqual(d.S, { fcMonth: "", fcDay: "" });
  assert.equal(C.shift("2026-12", 1), "2027-01");
});
