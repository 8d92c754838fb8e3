const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const Q = require("./quotecost.js");

const DOC = {
  parts: [{ id: "p1", name: "Door closer", no: "DC-1" }, { id: "p2", name: "Strike plate", no: "" }, { id: "p3", name: "Hinge" }],
  labor: [{ id: "l1", name: "Rekey cylinder" }, { id: "l2", name: "Install closer" }],
  service: [{ id: "s1", name: "Service call" }],
  keyTypes: [{ id: "k1", name: "Standard key" }],
};
const COSTS = { part: { p1: 4000, p2: 300 }, key: { k1: 150 }, labor: { l1: 40 }, service: {}, laborDefault: 35 };

test("a line's cost", () => {
  const cases = [
    [{ cat: "part", text: "Closer, any", no: " dc-1 ", qty: 1, price: 9000 }, { ours: 4000, profit: 5000, basis: "Our cost $40.00 each" }],
    [{ cat: "part", text: "strike PLATE", qty: 2.5, price: 500 }, { sale: 1250, ours: 750, profit: 500, basis: "Our cost $3.00 each" }],
    [{ cat: "labor", text: "Rekey cylinder", qty: 1, price: 10000 }, { profit: 4000, ours: 6000, ours1: 6000, basis: "40% profit / overhead" }],
    [{ cat: "labor", text: "Install closer", qty: "2", price: "$1,200" }, { price: 120000, sale: 240000, profit: 84000, ours: 156000, ours1: 78000,
      basis: "35% profit / overhead (default)" }],
    [{ cat: "service", text: "Service call", qty: 1, price: 7500 }, { ours: null, profit: null, basis: "No profit / overhead % set" }],
    [{ cat: "part", text: "Hinge", qty: 1, price: 800 }, { ours: null, basis: "No cost set" }],
    [{ cat: "key", text: "Gold key", qty: 3, price: 500 }, { sale: 1500, ours: null, basis: "Not on the price list - no cost" }],
    [{ cat: "key", text: "standard key", qty: "x", price: 500 }, { sale: 0, ours: 0, ours1: 150 }],
  ];
  for (const [line, want] of cases) {
    const got = Q.lineCost(line, DOC, COSTS);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(got[k], v, line.text + ": " + k);
  }
});

test("an analysis leaves lines without a cost out of cost, profit and margin", () => {
  const ana = Q.quoteAnalysis([
    { cat: "part", text: "Door closer", qty: 1, price: 10000 },
    { cat: "labor", text: "Rekey cylinder", qty: 1, price: 10000 },
    { cat: "key", text: "Gold key", qty: 2, price: 1000 },
    { cat: "labor", text: " ", qty: 1, price: 0 },
    { cat: "labor", text: "", qty: 1, price: 500 },
  ], DOC, COSTS);
  assert.equal(ana.rows.length, 4, "a blank line without a sale is dropped, one with a price stays");
  assert.deepEqual(ana.totals, { n: 4, sale: 22500, saleWithCost: 20500, cost: 10325, profit: 10175, missing: 1, saleNoCost: 2000 });
  assert.equal(Q.qaSetMargin(ana.totals), "49.6%");
  assert.deepEqual(ana.sections.map((s) => s.key), ["part", "key", "labor"]);
  const keys = ana.sections[1].totals;
  assert.equal(Q.qaSetMargin(keys), "", "a section whose lines all lack a cost has no margin");
});

test("quote list helpers", () => {
  assert.deepEqual(["draft", "sent", "accepted", "declined", "cancel", "odd"].map((s) => Q.qaFilterOf({ status: s })),
    ["open", "open", "accepted", "declined", "cancel", "open"]);
  assert.equal(Q.qaCustomer({ cust: { name: "Ann", site: "Shop" } }, null), "Ann - Shop");
  assert.equal(Q.qaCustomer({}, { customer: "Tower Bank", site: "Main St" }), "Tower Bank - Main St");
  assert.equal(Q.qaCustomer({ cust: {} }, null), "(no customer)");
  assert.equal(Q.qaMadeBy({ createdBy: "Kim (dispatch)" }), "Kim");
  assert.equal(Q.qaMadeBy({ from: "field", tech: "Lee" }), "Lee \u{1F4F1}");
  assert.equal(Q.qaWork({ lines: [{ text: "a" }, { text: "b" }] }), "a, b");
  assert.equal(Q.anaCsvName({ no: "26-1001" }), "quote_analysis_26-1001.csv");
  assert.equal(Q.anaCsvName({ no: " Q/7: big  job!" }), "quote_analysis_Q7_big_job.csv");
  assert.equal(Q.anaCsvName({}), "quote_analysis_new.csv");
});

test("the quote spreadsheet", () => {
  const q = { id: "Q-26-1001", no: "26-1001", name: "=Front doors", status: "sent", lines: [
    { cat: "part", text: "Door closer", no: "DC-1", qty: 1, price: 3000 },
    { cat: "labor", text: "Rekey cylinder", qty: 2.5, price: 10000 },
    { cat: "key", text: "Gold key, \"brass\"", qty: 3, price: 500 },
    { cat: "service", text: "-Trip", qty: 1, price: 0 },
  ] };
  const ana = Q.quoteAnalysis(q.lines, DOC, COSTS);
  const got = Q.anaCsv(q, "@Tower Bank - Main St", ana);
  const golden = path.join(__dirname, "..", "..", "testdata", "quote_analysis.golden.csv");
  if (process.env.UPDATE_GOLDEN) fs.writeFileSync(golden, got);
  assert.equal(got, fs.readFileSync(golden, "utf8"));
});

test("the quote list spreadsheet", () => {
  const item = (q, cust) => ({ q, cust, date: "3/2/2026 3:00 PM", t: Q.quoteAnalysis(q.lines, DOC, COSTS).totals });
  const got = Q.anaListCsv([
    item({ no: "26-1001", name: "Lobby, \"east\"", status: "sent", lines: [{ cat: "part", text: "Door closer", qty: 1, price: 3000 }] }, "=Tower Bank"),
    item({ no: "26-1002", status: "accepted", lines: [{ cat: "key", text: "Gold key", qty: 1, price: 500 }, { cat: "service", text: "Trip", qty: 1, price: 0 }] }, "Ann"),
  ]).split("\r\n");
  assert.deepEqual(got, [
    "Quote #,Date,Customer,Quote name,Status,Sale,Our cost,Profit,Margin %,Lines without a cost",
    "26-1001,3/2/2026 3:00 PM,'=Tower Bank,\"Lobby, \"\"east\"\"\",Sent to customer,30.00,40.00,-10.00,-33.3,",
    "26-1002,3/2/2026 3:00 PM,Ann,\"Gold key, Trip\",Accepted,5.00,,,,2",
  ]);
});
