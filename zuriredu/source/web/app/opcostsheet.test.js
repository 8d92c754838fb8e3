const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const S = require("./opcostsheet.js");

let n = 0;
const newId = () => "id" + ++n;

test("a new worksheet gets the fuel defaults and the ten categories; what is stored stays", () => {
  const d = S.ocNormal({}, newId);
  assert.deepEqual(d.fuel, { gas: "", diesel: "", mpg: "", type: "gas" });
  assert.deepEqual(d.groups.map((g) => g.id), ["building", "insurance", "licensing", "taxes", "office", "marketing", "tools", "finance", "pro", "other"]);
  assert.deepEqual(d.groups[0].lines.slice(0, 2).map((l) => [l.name, l.amount, l.per]), [["Rent / mortgage", "", "mo"], ["Electric", "", "mo"]]);
  assert.equal(d.groups[1].lines[0].per, "yr");
  const kept = S.ocNormal({ fuel: { gas: 3.1 }, groups: [{ name: "Mine" }], vehicles: [{ id: "v", lines: [{ name: "x" }] }, "junk"] }, newId);
  assert.deepEqual(kept.fuel, { gas: 3.1, diesel: "", mpg: "", type: "gas" });
  assert.deepEqual(kept.groups.map((g) => [g.name, g.lines.length, !!g.id]), [["Mine", 0, true]]);
  assert.deepEqual([kept.vehicles.length, kept.vehicles[0].fuel, kept.vehicles[0].drivers, !!kept.vehicles[0].lines[0].id], [1, "gas", [], true]);
});

test("typed dollars are stored rounded to cents from the text", () => {
  const cases = [["12.345", 12.35], ["$1,250.5", 1250.5], ["1.005", 1.01], ["", ""], ["  ", ""], ["abc", 0]];
  for (const [t, want] of cases) assert.equal(S.ocAmount(t), want, t);
});

test("edits made on another computer's newer copy keep both", () => {
  const mine = S.ocNormal({ vehicles: [{ id: "v1", name: "Van", lines: [{ id: "l1", name: "Insurance", amount: "", per: "mo" }] }], groups: [{ id: "g1", name: "Rent", lines: [{ id: "r1", name: "Rent", amount: 900, per: "mo" }] }] }, newId);
  const theirs = JSON.parse(JSON.stringify(mine));
  theirs.groups[0].lines[0].amount = 1000; // their change to a category line
  theirs.groups.push({ id: "g2", name: "Storage", lines: [] });
  const edits = [
    { op: "set", path: ["vehicles", { id: "v1" }, "lines", { id: "l1" }, "amount"], value: 120 },
    { op: "add", path: ["vehicles", { id: "v1" }, "lines"], item: { id: "l2", name: "Tires", amount: 40, per: "yr" } },
    { op: "set", path: ["targetPct"], value: 15 },
    { op: "del", path: ["groups"], id: "gone" },
    { op: "set", path: ["groups", { id: "gone" }, "name"], value: "x" },
  ];
  for (const e of edits) S.ocApply(mine, e);
  const merged = S.ocRebase(theirs, edits, newId);
  assert.equal(merged.vehicles[0].lines[0].amount, 120, "this page's vehicle line");
  assert.equal(merged.groups[0].lines[0].amount, 1000, "the other computer's category line");
  assert.deepEqual(merged.groups.map((g) => g.id), ["g1", "g2"]);
  assert.deepEqual(merged.vehicles[0].lines.map((l) => l.id), ["l1", "l2"]);
  assert.equal(merged.targetPct, 15);
  // The same field on both: this page's value.
  theirs.targetPct = 30;
  assert.equal(S.ocRebase(theirs, edits, newId).targetPct, 15);
  // An add made again doesn't double the line.
  assert.equal(S.ocRebase(merged, edits, newId).vehicles[0].lines.length, 2);
});

test("the verdicts of a losing and a winning business", () => {
  const base = { inv: { invoices: 20, expectedN: 0, expected: 0 }, costs: 12000, wanted: 0, bringsIn: 10000, needed: 12000, priceChange: 20, jobsNeeded: 4,
    jobsMonth: 20, avgInvoice: 500, netJob: 500, partsShare: 0, avgFuel: null };
  assert.deepEqual(S.ocVerdict(base, false, true), { kind: "warn", text: "Prices would need to go up about 20% across the board to break even - the business brings in $10,000.00 a month " +
    "and needs $12,000.00 to cover everything. Or keep your prices and do about 4 jobs more a month at your $500.00 average invoice - 20 \u2192 24 jobs a month (20% more)." });
  const win = Object.assign({}, base, { bringsIn: 15000, needed: 12000, priceChange: -20, jobsNeeded: null, wanted: 10 });
  assert.deepEqual(S.ocVerdict(win, false, true), { kind: "good", text: "Your prices cover everything and your 10% profit - the business brings in $15,000.00 a month, " +
    "$3,000.00 more than the $12,000.00 it needs. No across-the-board increase needed." });
  assert.equal(S.ocVerdict(base, false, false).text, "Loading the payments\u2026");
  const none = Object.assign({}, base, { inv: { invoices: 0, expectedN: 2, expected: 250 } });
  assert.equal(S.ocVerdict(none, false, true).text, "No payments collected in the last 90 days yet - $250.00 is expected on 2 invoices not paid yet (tick \u201cInclude money expected\u201d to count it).");
  assert.equal(S.ocVerdict(none, true, true).text, "No payments or invoices in the last 90 days yet.");
  assert.equal(S.ocVerdict(Object.assign({}, base, { costs: 0 }), false, true), null);
});

test("the CSV: CR LF, quoted texts, formula guard, numbers as numbers", () => {
  const doc = { vehicles: [{ id: "v1", name: "Van, white", lines: [{ name: "Insurance", amount: 120, per: "wk" }] }],
    employees: [{ name: "Ann", lines: [{ name: "=HYPERLINK(\"x\")", amount: 26, per: "2wk" }] }], groups: [{ name: "Rent", lines: [{ name: "Rent", amount: "", per: "mo" }] }] };
  const trips = [{ day: "2026-05-29", no: "26-1001", orderId: "o1", tech: "Bob", vehicle: "v1", minutes: 25, miles: 12.34, milesHow: "gps", gallons: 0.823, fuel: 2.55 },
    { day: "2026-05-28", no: "26-1002", orderId: "o2", tech: "-Cy", vehicle: "", minutes: 0, miles: null, milesHow: "", gallons: null, fuel: null }];
  const got = S.ocCsv(doc, trips, (id) => (id === "v1" ? "Van, white" : ""), (id) => ({ id }), (o) => (o.id === "o1" ? "Deli \"Corp\"" : "@home"));
  const want = fs.readFileSync(path.join(__dirname, "../../../../tests/fixtures/opcost.csv"), "utf8");
  assert.equal(got, want);
});
