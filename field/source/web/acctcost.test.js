// What an invoice cost: the ends of a visit on site, the technicians' hourly cost, and the lines'
// costs with the job's purchase orders.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const C = require("./acctcost.js");

const T0 = "2026-03-02T15:00:00.000Z";
const plus = (min) => new Date(Date.parse(T0) + min * 60000).toISOString();

test("time on site ends at the correction, a status change after 30 s, the next left or the invoice's time; long visits are dropped", () => {
  const trip = (more) => ({ tech: "Ann", left: plus(-20), arrived: T0, ...more });
  const cases = [
    // [case, trips, history, invoice date, Ann's minutes, visits without an end, dropped]
    ["the office's correction wins", [trip({ out: plus(45) })], [{ at: plus(10), status: "done" }], "", 45, 0, 0],
    ["a status change within 30 s doesn't end it", [trip()], [{ at: plus(0.4), status: "done" }, { at: plus(50), status: "done" }], "", 50, 0, 0],
    ["on site again and timer notes don't end it", [trip()], [{ at: plus(5), status: "onsite" }, { at: plus(6), status: "hold", note: "⏱ paused" }, { at: plus(70), status: "hold" }], "", 70, 0, 0],
    ["the same technician's next left", [trip(), { tech: " ann ", left: plus(40) }], [], "", 40, 0, 0],
    ["another technician's left doesn't count", [trip(), { tech: "Bob", left: plus(40) }], [], plus(90), 90, 0, 0],
    ["the invoice's time", [trip()], [], plus(25), 25, 0, 0],
    ["an invoice date without a time doesn't end it", [trip()], [], "2026-03-03", undefined, 1, 0],
    ["over 14 hours is dropped", [trip({ out: plus(14 * 60 + 1) })], [], "", undefined, 0, 1],
    ["exactly 14 hours counts", [trip({ out: plus(14 * 60) })], [], "", 840, 0, 0],
  ];
  for (const [name, trips, history, inv, min, noEnd, tooLong] of cases) {
    const got = C.timeOnSite({ trips, history }, inv);
    assert.deepEqual([got.byTech.Ann, got.noEnd, got.tooLong], [min, noEnd, tooLong], name);
  }
});

test("a technician's hourly cost: the employees' pay, else the worksheet's wage line, plus the other lines", () => {
  const sheet = { employees: [{ name: "ann", lines: [{ name: "Wages / salary", amount: 3466.67, per: "mo" }, { name: "Phone bill", amount: 86.67, per: "mo" }] }] };
  const cases = [
    ["hourly rate", [{ name: "Ann", pay: "hourly", rate: 2500 }], {}, 2500],
    ["salary over 2080 hours", [{ name: "Ann", pay: "salary", salary: 5200000 }], {}, 2500],
    ["salary not set: the rate", [{ name: "Ann", pay: "salary", salary: 0, rate: 2000 }], {}, 2000],
    ["the worksheet's wage line and phone", [], sheet, 2000 + 50],
    ["pay from the list plus the worksheet's other lines", [{ name: " ANN ", pay: "hourly", rate: 2500 }], sheet, 2550],
    ["no pay anywhere", [{ name: "Bob", rate: 10 }], {}, null],
  ];
  for (const [name, employees, doc, want] of cases) {
    const got = C.hourly("Ann", employees, doc);
    assert.equal(got === null ? null : Math.round(got), want, name);
  }
});

test("line costs: our cost for parts, percentages for labor, and a line on the job's purchase order costs 0 as bought", () => {
  const price = { parts: [{ id: "p1", name: "Door closer", no: "DC-1" }, { id: "p2", name: "Hinge" }], labor: [{ id: "l1", name: "Rekey" }, { id: "l2", name: "Install" }] };
  const costs = { part: { p1: 4000 }, labor: { l1: 40 }, laborDefault: 25 };
  const pos = [{ id: "PO-1", orderId: "wo1", status: "ordered", lines: [{ text: "hinge", qty: 2 }] }, { id: "PO-2", orderId: "wo1", status: "cancel", lines: [{ text: "Door closer" }] },
    { id: "PO-3", orderId: "wo2", status: "ordered", lines: [{ text: "Strike" }] }];
  const cases = [
    ["our cost × quantity", { cat: "part", no: "dc-1", text: "x", qty: 2, price: 9000 }, { sale: 18000, cost: 8000, bought: "" }],
    ["on a cancelled order: our cost", { cat: "part", text: "Door closer", qty: 1, price: 9000 }, { sale: 9000, cost: 4000, bought: "" }],
    ["on the job's order: 0 and bought", { cat: "part", text: " HINGE ", qty: 2, price: 1500 }, { sale: 3000, cost: 0, bought: "PO-1" }],
    ["another job's order doesn't count", { cat: "part", text: "Strike", qty: 1, price: 1000 }, { sale: 1000, cost: null, bought: "" }],
    ["the item's own percentage", { cat: "labor", text: "Rekey", qty: 1, price: 10001 }, { sale: 10001, cost: 6001, bought: "" }],
    ["the category's default", { cat: "labor", text: "Install", qty: 1, price: 10000 }, { sale: 10000, cost: 7500, bought: "" }],
  ];
  for (const [name, line, want] of cases) assert.deepEqual(C.lineCost(line, "wo1", price, costs, pos), want, name);
  assert.equal(C.lineCost({ cat: "labor", text: "Install", qty: 1, price: 100 }, "wo1", price, { labor: {} }, []).cost, null, "no percentage: no cost");
});
