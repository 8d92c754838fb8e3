// Work orders on the Quotes lane: the quote of a work order, which to hold and release (once per
// quote each), and what holding and releasing change.
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("../../../../shared/webui/quotelist.js"));
const Q = require("./quotelane.js");

const wo = (id, more) => Object.assign({ id, no: id.slice(1), status: "new", tech: "" }, more);
const qt = (id, status, more) => Object.assign({ id, no: id, status, created: "2026-12-01T10:00:00Z" }, more);

test("the quote of a work order", () => {
  const quotes = [qt("Q-1", "cancel", { fromOrder: "o1" }), qt("Q-2", "sent", { fromOrder: "o1", created: "2026-12-02" }),
    qt("Q-3", "draft", { orderId: "o1", created: "2026-12-03" }), qt("Q-4", "sent"), qt("Q-5", "sent")];
  const cases = [
    [wo("o1"), "Q-3", "the newest naming it"],
    [wo("o1", { quoteId: "Q-4" }), "Q-4", "its quoteId"],
    [wo("o1", { quoteId: "Q-1" }), "Q-3", "a cancelled quoteId falls back"],
    [wo("o9", { quoteRef: "Q-5" }), "Q-5", "its quoteRef"],
    [wo("o9"), null, "none"],
  ];
  for (const [o, want, why] of cases) {
    const got = Q.qlnQuoteOf(o, quotes);
    assert.equal(got ? got.id : null, want, why);
  }
});

test("lane decisions: hold on sent, release on accepted, once per quote, the open call left", () => {
  const quotes = [qt("Q-S", "sent"), qt("Q-A", "accepted"), qt("Q-D", "draft")];
  const orders = [
    wo("o1", { quoteId: "Q-S", status: "scheduled", tech: "Sam" }),
    wo("o2", { quoteId: "Q-S", quoteAutoLane: "Q-S" }),
    wo("o3", { quoteId: "Q-S", status: "onsite" }),
    wo("o4", { quoteId: "Q-S", quoteWait: true }),
    wo("o5", { quoteId: "Q-A", quoteWait: true }),
    wo("o6", { quoteId: "Q-A", quoteWait: true, quoteReleased: "Q-A" }),
    wo("o7", { quoteId: "Q-A", quoteWait: true, status: "done" }),
    wo("o8", { quoteId: "Q-A", quoteWait: true, tech: "Sam" }),
    wo("o9", { quoteId: "Q-D" }),
    wo("o10", { quoteId: "Q-S", status: "hold" }),
    wo("o11", { quoteId: "Q-A", quoteWait: true }),
  ];
  const d = Q.qlnDecide(orders, quotes, (o) => o.id === "o11");
  assert.deepEqual(d.hold.map((x) => x.o.id), ["o1", "o10"], "o2 was moved once already, o3 is on site, o4 is on Quotes");
  assert.deepEqual(d.release.map((x) => x.o.id), ["o5"], "o6 released once, o7 done, o8 has a technician, o11 open on screen");
});

test("holding keeps the technicians and tells it; releasing sends it to Unassigned", () => {
  const q = qt("Q-26-7", "sent");
  const o = wo("o1", { status: "dispatched", tech: "Sam", moreTechs: ["Al"], history: [] });
  const got = Q.quoteHoldOn(o, q, "Ann", "T1");
  assert.deepEqual(got.left, ["Sam", "Al"]);
  assert.equal(o.status, "new");
  assert.equal(o.quoteWait, true);
  assert.equal(o.tech, "");
  assert.equal("moreTechs" in o, false);
  assert.equal(o.quoteAutoLane, "Q-26-7");
  assert.deepEqual(o.quoteHold, { tech: "Sam", more: ["Al"], shop: false, status: "dispatched" });
  assert.deepEqual(o.history.at(-1), { at: "T1", by: "Ann", status: "new",
    note: "Moved to Quotes - waiting to hear back on quote Q-26-7 (Sam, Al kept for when it's accepted)" });
  assert.equal(o.updated, "T1");

  const shop = wo("o2", { bitwell: true, status: "ready" });
  assert.deepEqual(Q.quoteHoldOn(shop, q, "Ann", "T1").left, [], "the key shop has no day route");
  assert.match(shop.history.at(-1).note, /\(the key shop kept for when it's accepted\)$/);
  const bare = wo("o3", { quoteHold: { tech: "old" } });
  Q.quoteHoldOn(bare, q, "Ann", "T1");
  assert.equal("quoteHold" in bare, false);
  assert.equal(bare.history.at(-1).note, "Moved to Quotes - waiting to hear back on quote Q-26-7");

  const acc = qt("Q-26-7", "accepted", { history: [{ status: "accepted", at: "A1" }, { status: "accepted", at: "A2" }] });
  Q.quoteHoldOff(o, acc, "Ann", "T2");
  assert.equal("quoteWait" in o, false);
  assert.equal("quoteHold" in o, false);
  assert.equal(o.quoteReleased, "Q-26-7");
  assert.equal(o.quoteAcceptedAt, "A2");
  assert.equal(o.history.at(-1).note, "Quote Q-26-7 accepted - was with Sam; off Quotes to Unassigned, ready to schedule");
  Q.quoteHoldOff(shop, acc, "Ann", "T2");
  assert.equal(shop.history.at(-1).note, "Quote Q-26-7 accepted - was with the key shop; off Quotes to Unassigned, ready to schedule");
  Q.quoteHoldOff(bare, acc, "Ann", "T2");
  assert.equal(bare.history.at(-1).note, "Quote Q-26-7 accepted - off Quotes to Unassigned, ready to schedule");
  assert.deepEqual(Q.qlnDecide([o], [acc]).release, [], "released once");
});

test("one notice names at most three of each", () => {
  const held = [1, 2, 3, 4].map((i) => ({ o: wo("o" + i), q: qt("Q-" + i, "sent"), kept: i === 1 ? "Sam" : "" }));
  const released = [{ o: wo("o9"), q: qt("Q-9", "accepted") }];
  const lines = Q.qlnNotice(held, released, (o) => "Cust " + o.id);
  assert.equal(lines.length, 4);
  assert.equal(lines[0], "\u{1F4DD} Work order #1 (Cust o1) is under Quotes until quote Q-1 is accepted - Sam is kept for it.");
  assert.equal(lines[1], "\u{1F4DD} Work order #2 (Cust o2) is under Quotes until quote Q-2 is accepted.");
  assert.equal(lines[3], "\u2705 Quote Q-9 accepted - work order #9 is under Unassigned, ready to schedule.");
});
