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
    ["our cost × quantity", { cat: "part", no: "dc-1", text: "x", qty: 2, price: 9000 }, [18000, 8000, ""]],
    ["on a cancelled order: our cost", { cat: "part", text: "Door closer", qty: 1, price: 9000 }, [9000, 4000, ""]],
    ["on the job's order: 0 and bought", { cat: "part", text: " HINGE ", qty: 2, price: 1500 }, [3000, 0, "PO-1"]],
    ["another job's order doesn't count", { cat: "part", text: "Strike", qty: 1, price: 1000 }, [1000, null, ""]],
    ["the item's own percentage", { cat: "labor", text: "Rekey", qty: 1, price: 10001 }, [10001, 6001, ""]],
    ["the category's default", { cat: "labor", text: "Install", qty: 1, price: 10000 }, [10000, 7500, ""]],
  ];
  for (const [name, line, want] of cases) {
    const r = C.lineOf(line, "wo1", price, costs, pos);
    assert.deepEqual([r.sale, r.ours, r.bought], want, name);
  }
  assert.equal(C.lineOf({ cat: "labor", text: "Install", qty: 1, price: 100 }, "wo1", price, { labor: {} }, []).ours, null, "no percentage: no cost");
});

test("the labor cost from the time on site is shared by the labor lines' sales, the last taking what is left; without pay the percentages stay", () => {
  const price = { labor: [{ id: "l1", name: "Rekey" }], service: [{ id: "s1", name: "Trip" }] };
  const costs = { laborDefault: 50, serviceDefault: 50 };
  const trips = [{ tech: "Ann", arrived: T0, out: plus(100) }];
  const lines = [{ cat: "labor", text: "Rekey", qty: 1, price: 10000 }, { cat: "labor", text: "Install", qty: 2, price: 5000 }, { cat: "labor", text: "Adjust", qty: 1, price: 10000 },
    { cat: "labor", text: "Free look", qty: 1, price: 0 }, { cat: "service", text: "Trip", qty: 1, price: 5000 }];
  const order = (more) => ({ id: "wo1", no: "1001", tech: "Ann", trips, history: [], invoice: { no: "I-1", date: "2026-03-02", lines }, ...more });
  const cases = [
    // [case, order, employees, labor line costs in order, service cost, no pay]
    ["1000 cents over 3 equal sales: the last takes 334; a line without a sale none", order(), [{ name: "Ann", pay: "hourly", rate: 600 }], [333, 333, 334, 0], 2500, []],
    ["no labor sale: the service line takes it", order({ invoice: { date: "2026-03-02", lines: [lines[4]] } }), [{ name: "Ann", rate: 600 }], [], 1000, []],
    ["no pay: percentages, Ann named", order(), [], [5000, 5000, 5000, 0], 2500, ["Ann"]],
  ];
  for (const [name, o, employees, labor, service, noPay] of cases) {
    const c = C.invoiceCost(o, { priceDoc: price, costs, pos: [], bills: [], receipts: [], employees, ocDoc: {} });
    assert.deepEqual(c.rows.filter((r) => r.cat === "labor").map((r) => r.ours), labor, name);
    assert.equal(c.rows.find((r) => r.cat === "service").ours, service, name);
    assert.deepEqual(c.time.noPay, noPay, name);
    assert.equal(c.labor, labor.reduce((a, b) => a + b, 0) + service, name);
  }
});

test("bought for the job: orders with their bills and receipts, an order with neither at our cost, then the job's other bills and receipts", () => {
  const price = { parts: [{ id: "p1", name: "Hinge" }] };
  const costs = { part: { p1: 700 } };
  const pos = [
    { id: "po1", no: "26-1", orderId: "wo1", status: "received", lines: [{ text: "Closer", qty: 1 }] },
    { id: "po2", no: "26-2", orderId: "wo1", status: "ordered", lines: [{ text: "hinge", qty: 3 }] },
    { id: "po3", no: "26-3", orderId: "wo1", status: "cancel", lines: [{ text: "Hinge", qty: 9 }] },
    { id: "po4", no: "26-4", orderId: "wo2", status: "ordered", lines: [{ text: "Hinge", qty: 9 }] },
  ];
  const bills = [
    { id: "b1", po: "26-1", amount: 10000 }, // on po1 by its number
    { id: "b2", receipt: "r2", amount: 2500 }, // entered from po1's receipt r2, so r2 isn't counted again
    { id: "b3", orderId: "wo1", amount: 400, billNo: "X9" }, // the job's other bill
    { id: "b4", orderId: "wo1", amount: 999, void: true },
  ];
  const receipts = [
    { id: "r1", poId: "po1", orderId: "wo1", amount: 300, status: "new" }, // on po1 and the job: counted once
    { id: "r2", poId: "po1", amount: 2500, status: "done", billId: "b2" },
    { id: "r3", poId: "po1", amount: 800, status: "returned" },
    { id: "r4", orderId: "wo1", amount: 150, status: "new", date: "2026-03-01" },
    { id: "r5", orderId: "wo1", amount: 60, status: "returned" },
  ];
  const got = C.boughtFor({ id: "wo1" }, { pos, bills, receipts, priceDoc: price, costs });
  assert.deepEqual(got.map((i) => [i.kind, i.id, i.amount]), [["po", "po1", 10000 + 2500 + 300], ["po", "po2", 2100], ["bill", "b3", 400], ["receipt", "r4", 150]]);
  const c = C.invoiceCost({ id: "wo1", invoice: { subtotal: 20000, lines: [{ cat: "part", text: "Hinge", qty: 3, price: 1500 }] } }, { pos, bills, receipts, priceDoc: price, costs });
  assert.deepEqual([c.parts, c.bought, c.cost, c.profit, c.rows[0].bought], [0, 15450, 15450, 4550, "po2"], "the hinge line on po2 costs 0 and counts as bought");
});

test("invoice cost periods, search, switch and sorts; the CSV quotes every field behind the BOM", () => {
  const today = "2026-03-15";
  assert.deepEqual(C.PERIODS.map(([p]) => C.periodOf(p, today)), [
    { from: "2026-03-01", to: "" }, { from: "2026-02-01", to: "2026-02-28" }, { from: "2026-01-01", to: "" },
    { from: "2026-01-01", to: "" }, { from: "2025-04-01", to: "" }, { from: "", to: "" }]);
  assert.deepEqual(C.periodOf("last", "2026-01-10"), { from: "2025-12-01", to: "2025-12-31" });
  const card = (no, day, sale, profit, more) => ({ no, day, sale, profit, margin: sale ? profit / sale : null, order: "", customer: "", tech: "", items: [], ...more });
  const list = [card("A", "2026-03-02", 1000, 100), card("B", "2026-03-10", 0, -50), card("C", "2026-02-20", 5000, 4000, { customer: "Acme" }),
    card("D", "2026-03-05", 2000, 100, { items: [{ kind: "receipt" }] }), card("E", "2026-03-06", 900, 10, { items: [{ kind: "bill" }] })];
  const ids = (f) => C.pick(list, { today, period: "month", search: "", onlyBought: false, sort: "new", ...f }).map((c) => c.no).join("");
  assert.equal(ids({}), "BEDA");
  assert.equal(ids({ sort: "profit" }), "BEAD");
  assert.equal(ids({ sort: "margin" }), "EDAB", "no margin last");
  assert.equal(ids({ sort: "big" }), "DAEB");
  assert.equal(ids({ onlyBought: true }), "D", "a bill alone is no purchase order or receipt");
  assert.equal(ids({ period: "last", search: "ACME" }), "C");
  const R = require("./acctrules.js");
  const text = R.acCsv(C.csvRows([{ ...list[2], no: 'I-"1"', customer: "=Acme, Inc", parts: 0, labor: 0, bought: 1000, cost: 1000, noCost: 2 }]), true);
  const lines = text.split("\r\n");
  assert.equal(lines[0].slice(0, 10), '\uFEFF"Invoice"');
  assert.equal(lines[1], '"I-""1""","2026-02-20","","\'=Acme, Inc","","50.00","0.00","0.00","10.00","10.00","40.00","80.0","2"');
});
