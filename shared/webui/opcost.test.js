// The operating cost model with a fixed today in a zone west of UTC.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const W = require("./opcost.js");

const NOW = new Date(2026, 4, 30, 10, 0); // Saturday, May 30 2026, 10:00 in Chicago
// A moment n days before NOW (at the same local time).
const ago = (n) => new Date(2026, 4, 30 - n, 10, 0).toISOString();
const dayAgo = (n) => ymd(new Date(2026, 4, 30 - n, 12));
const run = (doc, x) => W.ocCompute(doc, Object.assign({ orders: [], receipts: [], ar: {}, now: NOW, forecast: false, lineCost: null, services: [] }, x));

test("cost lines a month by their period", () => {
  const cases = [
    [{ amount: "120", per: "wk" }, "$520.00"],
    [{ amount: "$26", per: "2wk" }, "$56.33"],
    [{ amount: "600", per: "yr" }, "$50.00"],
    [{ amount: "300", per: "qtr" }, "$100.00"],
    [{ amount: "1,250.50", per: "mo" }, "$1,250.50"],
    [{ amount: "80", per: "day" }, "$80.00"],
    [{ amount: "80" }, "$80.00"],
    [{ amount: "abc", per: "wk" }, "$0.00"],
  ];
  for (const [line, want] of cases) assert.equal(W.ocM(W.lineMonthly(line)), want, JSON.stringify(line));
  assert.deepEqual(["wk", "2wk", "mo", "qtr", "yr"].map(W.ocPerText), ["per week", "every 2 weeks", "per month", "per quarter", "per year"]);
  assert.deepEqual([12.04, 20, 7.15, -3.06].map(W.ocPct), ["12%", "20%", "7.2%", "-3.1%"]);
  const cats = W.ocCategories({ vehicles: [{ name: "Van 1", lines: [{ amount: "100" }] }, { lines: [] }], employees: [{ name: "Ann" }], groups: [{ name: "" }] });
  assert.deepEqual(cats.map((c) => [c.name, c.monthly]), [["\u{1F690} Van 1", 100], ["Vehicle", 0], ["\u{1F464} Ann", 0], ["Other", 0]]);
});

test("a trip's fuel from its vehicle, else the worksheet's settings", () => {
  const doc = (fuel, vehicles) => ({ fuel, vehicles: vehicles || [] });
  const order = (trips) => [{ id: "o1", no: "26-1", trips }];
  const cases = [
    [doc({ gas: "3.10", mpg: "15" }), { tech: "Bob", arrived: ago(1), miles: 30 }, 6.2],
    [doc({ mpg: "15" }), { tech: "Bob", arrived: ago(1), miles: 30 }, null],
    [doc({ gas: "3.10", diesel: "4", mpg: "10", type: "diesel" }), { tech: "Bob", arrived: ago(1), miles: 30 }, 12],
    [doc({ gas: "3", diesel: "4", mpg: "99" }, [{ id: "v1", mpg: "20", fuel: "diesel", drivers: [" bob "] }]), { tech: "BOB", arrived: ago(1), miles: 40 }, 8],
    [doc({ gas: "3", mpg: "10" }, [{ id: "v1", mpg: "", drivers: ["Bob"] }]), { tech: "Bob", arrived: ago(1), miles: 40 }, 12],
    [doc({ gas: "3", mpg: "10" }), { tech: "Bob", arrived: ago(1) }, null],
  ];
  for (const [d, trip, want] of cases) {
    const [t] = W.ocTrips(order([trip]), d);
    assert.equal(t.fuel === null ? null : Math.round(t.fuel * 100) / 100, want, JSON.stringify([d, trip]));
  }
  // No gas price: the fuel is missing but the trip is still a service call.
  const r = run({ fuel: { mpg: "15" } }, { orders: order([{ tech: "Bob", arrived: ago(1), miles: 30 }]) });
  assert.deepEqual([r.callsMonth, r.avgFuel], [1, null]);
  // Trips without arrival are not trips; the newest first; the local day of arrival.
  const late = new Date(2026, 4, 29, 23, 30).toISOString(); // 04:30 UTC the next day
  const ts = W.ocTrips(order([{ tech: "A", arrived: ago(3) }, { tech: "B" }, { tech: "C", arrived: late }]), {});
  assert.deepEqual(ts.map((t) => [t.tech, t.day]), [["C", "2026-05-29"], ["A", "2026-05-27"]]);
});

test("fuel receipts are the actual fuel of their technician's calls", () => {
  const rc = (extra) => Object.assign({ status: "new", category: "Fuel", amount: 4000, date: dayAgo(1), tech: "Bob" }, extra);
  assert.deepEqual(W.ocFuelRcpts([rc(), rc({ category: "Gasoline for vans" }), rc({ category: "Gas" }), rc({ category: "DIESEL" }), rc({ category: "Gasket" }),
    rc({ category: "Regas" }), rc({ status: "returned" }), rc({ amount: 0 }), rc({ date: "" }), rc({ tech: "", by: "Office" })]).map((r) => [r.tech, r.cost]),
  [["Bob", 40], ["Bob", 40], ["Bob", 40], ["Bob", 40], ["Office", 40]]);
  const doc = { fuel: { gas: "3", mpg: "10" } };
  const trips = [{ tech: "Bob", arrived: ago(1), miles: 10 }, { tech: "bob", arrived: ago(2), miles: 500 }, { tech: "Bob ", arrived: ago(3) },
    { tech: "Ann", arrived: ago(1), miles: 20 }, { tech: "Ann", arrived: ago(2) }];
  const r = run(doc, { orders: [{ id: "o1", trips }], receipts: [rc()] });
  const d30 = r.periods.find((p) => p.key === "d30");
  const bob = d30.mix.techs.find((t) => t.name === "Bob");
  assert.deepEqual([bob.fuel, bob.calls, bob.byReceipts], [40, 3, true], "40.00 over 3 calls, whatever the miles");
  const ann = d30.mix.techs.find((t) => t.name === "Ann");
  assert.deepEqual([ann.fuel, ann.calls], [6, 1], "the estimate over the trips that have one");
  assert.deepEqual([d30.fuel, d30.withFuel, d30.mix.receipts, d30.mix.receiptsN], [46, 4, 40, 1]);
  assert.equal(r.avgFuel, 11.5);
  // Receipts and no trips: one call for fuel.
  const none = run(doc, { receipts: [rc()] }).periods.find((p) => p.key === "d30");
  assert.deepEqual([none.fuel, none.withFuel, none.perCall], [40, 1, 40]);
});

test("periods as local days from today", () => {
  const p = Object.fromEntries(W.ocPeriods(NOW).map((x) => [x.key, [x.from, x.to]]));
  assert.deepEqual(p, { today: ["2026-05-30", "2026-05-30"], week: ["2026-05-24", "2026-05-30"], month: ["2026-05-01", "2026-05-30"],
    last: ["2026-04-01", "2026-04-30"], d30: ["2026-05-01", "2026-05-30"] });
  assert.deepEqual(W.ocPeriods(new Date(2027, 0, 3, 9)).find((x) => x.key === "last"), { key: "last", title: "Last month", from: "2026-12-01", to: "2026-12-31" });
});

test("service calls a month: the worksheet's number, else the last 30 days' trips", () => {
  const orders = [{ id: "o1", trips: [{ tech: "A", arrived: ago(1) }, { tech: "A", arrived: ago(29) }, { tech: "A", arrived: ago(30) }] }];
  const cases = [["", 2], ["0", 2], [undefined, 2], ["abc", 2], ["40", 40], [12.5, 12.5]];
  for (const [cpm, want] of cases) assert.equal(run({ callsPerMonth: cpm }, { orders }).callsMonth, want, String(cpm));
});

test("the money of 90 days: before-tax share, parts cost, months covered", () => {
  const inv = (extra) => Object.assign({ total: 10825, subtotal: 10000, date: dayAgo(20), lines: [] }, extra);
  const orders = [{ id: "o1", invoice: inv() }, { id: "o2", invoice: inv({ void: true }) }, { id: "o3" }];
  // Half of an invoice of 108.25 (100.00 before tax) paid 20 days ago.
  const half = W.ocInvoices(orders, { received: [{ id: "o1", paid: dayAgo(20), amount: 5412.5 }, { id: "o2", paid: dayAgo(20), amount: 999 },
    { id: "o3", paid: dayAgo(5), amount: 999 }, { id: "gone", paid: dayAgo(5), amount: 999 }, { id: "o1", paid: dayAgo(91), amount: 999 }] }, { now: NOW });
  assert.deepEqual([W.ocM(half.sales), half.invoices, half.payments, W.ocM(half.collected)], ["$50.00", 1, 3, "$74.11"]);
  assert.equal(half.months, 1, "21 days are raised to one month");
  const old = W.ocInvoices(orders, { received: [{ id: "o1", paid: dayAgo(90), amount: 10825 }] }, { now: NOW });
  assert.equal(Math.round(old.months * 1000) / 1000, Math.round((91 / 30.44) * 1000) / 1000);
  assert.equal(W.ocInvoices(orders, {}, { now: NOW }).months, 90 / 30.44);
  // Open rows: with the forecast on they join the sales; off, only their before-tax part is expected.
  const ar = { rows: [{ id: "o1", date: dayAgo(10), balance: 10825 }, { id: "o2", date: dayAgo(10), balance: 500 }] };
  const off = W.ocInvoices(orders, ar, { now: NOW, forecast: false });
  const on = W.ocInvoices(orders, ar, { now: NOW, forecast: true });
  assert.deepEqual([off.sales, off.expected, off.expectedN, on.sales, on.expected, on.expectedN], [0, 100, 1, 100, 0, 1]);
  // Parts and keys: a known cost is the shop's, a missing one counted apart; a share of it.
  const lines = [{ cat: "part", amount: 4000 }, { cat: "key", amount: 1000 }, { cat: "labor", amount: 5000 }];
  const lineCost = (l) => (l.cat === "part" ? { sale: 4000, ours: 1500 } : { sale: 1000, ours: null });
  const pc = W.ocInvoices([{ id: "o1", invoice: inv({ lines }) }], { received: [{ id: "o1", paid: dayAgo(3), amount: 10825 }] }, { now: NOW, lineCost });
  assert.deepEqual([pc.partsCost, pc.noCost, pc.noCostSales], [15, 1, 10]);
});

test("service call charges: only invoices with a charged service line count toward the average", () => {
  const svc = (amount) => ({ cat: "service", amount });
  const orders = [
    { id: "a", invoice: { total: 1, date: dayAgo(5), lines: [svc(12000), svc(3000)] } },
    { id: "b", invoice: { total: 1, date: dayAgo(5), lines: [svc(0), { cat: "labor", amount: 9000 }] } },
    { id: "c", invoice: { total: 1, lines: [svc(9000)] }, updated: ago(2) },
    { id: "d", invoice: { total: 1, date: dayAgo(91), lines: [svc(50000)] } },
    { id: "e", invoice: { total: 1, void: true, date: dayAgo(5), lines: [svc(50000)] } },
  ];
  const r = W.ocInvoices(orders, {}, { now: NOW });
  assert.deepEqual([r.service, r.withService, r.withoutService, r.avgService], [240, 2, 1, 120]);
  // A plain day is that day here: March 1 is inside a window that starts on March 1.
  assert.equal(r.from, "2026-03-01");
  const first = W.ocInvoices([{ id: "m", invoice: { total: 1, date: "2026-03-01", lines: [svc(7000)] } }], {}, { now: NOW });
  assert.deepEqual([first.withService, first.avgService], [1, 70]);
});

test("the whole business: wanted profit, price change, jobs, cost per hour", () => {
  const base = { overhead: 12000, fuelMonth: 0, partsMonth: 0, costsLoaded: false, salesMonth: 10000, sales: 10000, invoices: 20, months: 1, avgFuel: null, targetPct: "0" };
  const b = (x) => W.ocBusiness(Object.assign({}, base, x));
  const r = b({});
  assert.deepEqual([r.needed, Math.round(r.priceChange * 1000) / 1000, r.netJob, r.jobsNeeded, r.jobsSpare], [12000, 20, 500, 4, null]);
  assert.equal(W.ocPct(r.priceChange), "20%");
  assert.deepEqual([b({ targetPct: "95" }).wanted, b({ targetPct: "-5" }).wanted, b({ targetPct: "25" }).needed], [90, 0, 16000]);
  const spare = b({ overhead: 8000 });
  assert.deepEqual([spare.jobsNeeded, spare.jobsSpare], [null, 4]);
  assert.equal(b({ salesMonth: 0, sales: 0 }).priceChange, null, "nothing brought in");
  // Parts cost counts only with the costs loaded; its share of the sales lowers the net a job.
  const parts = b({ partsMonth: 2000, costsLoaded: true, avgFuel: 50 });
  assert.deepEqual([parts.costs, parts.partsShare, parts.netJob], [14000, 0.2, 350]);
  // Parts that cost more than the sales still leave 5 % of each job, so the jobs needed stay known.
  const dear = b({ partsMonth: 12000, costsLoaded: true });
  assert.deepEqual([dear.partsShare, Math.round(dear.netJob * 100) / 100, dear.jobsNeeded], [0.95, 25, 560]);
  assert.equal(b({ partsMonth: 2000 }).costs, 12000);
  assert.deepEqual([b({ hoursPerMonth: "160" }).costPerHour, b({ hoursPerMonth: "" }).costPerHour], [75, null]);
});

test("the service call price from the vehicles alone", () => {
  const doc = { callsPerMonth: "40", fuel: { gas: "3", mpg: "10" },
    vehicles: [{ id: "v1", name: "Van", drivers: ["Bob"], lines: [{ amount: "1600" }] }, { id: "v2", name: "Truck", lines: [{ amount: "400" }] }],
    employees: [{ name: "Ann", lines: [{ amount: "5000" }] }] };
  const orders = [{ id: "o1", trips: [{ tech: "Bob", arrived: ago(1), miles: 20 }, { tech: "Bob", arrived: ago(2), miles: 20 }] }];
  const r = run(doc, { orders, services: [{ name: "Service call", price: 8900 }, { name: "After hours" }] });
  assert.deepEqual([r.vehicleMonth, r.perCall, r.avgFuel, r.send], [2000, 50, 6, 56]);
  assert.deepEqual(r.services, [{ name: "Service call", price: 89, over: 33 }]);
  assert.deepEqual(r.perVehicle.map((v) => [v.name, v.trips, v.perCall]), [["Van", 2, 806], ["Truck", 0, null]]);
  assert.equal(run(Object.assign({}, doc, { callsPerMonth: "" }), {}).send, null, "no service calls");
});

test("a month's pay of an employee", () => {
  const staff = [{ name: "Ann", pay: "salary", salary: 5200000 }, { name: "Bob", rate: 2000 }, { name: "Cy", pay: "salary" }, { name: "Di" }];
  const cases = [["Ann", 4333.33], [" ann ", 4333.33], ["Bob", 3466.67], ["Cy", null], ["Di", null], ["Nobody", null], ["", null]];
  for (const [name, want] of cases) assert.equal(W.ocStaffWage(staff, name), want, name);
});
