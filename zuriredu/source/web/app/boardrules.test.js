// The board's rules: sections, the order of a technician's section, overdue, the route cache,
// the touch gesture and the delete checks. Days and moments are local, so the zone is fixed.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const B = require("./boardrules.js");

const TODAY = "2026-12-18";
const wo = (id, extra) => Object.assign({ id, no: "26-" + id.replace(/\D/g, ""), status: "scheduled", priority: "normal", tech: "Ann Lee", created: "2026-12-01T10:00:00Z" }, extra);
const ids = (list) => list.map((x) => (x.o || x).id);

test("key shop, Quotes and technicians of an order", () => {
  const cases = [
    [{ tech: "", status: "ready" }, true, "empty tech, bitwell absent, ready: key shop"],
    [{ tech: "", status: "ready", bitwell: false }, false, "bitwell false: Unassigned"],
    [{ tech: "", status: "new", bitwell: true }, true, "bitwell true"],
    [{ tech: " Key-Shop " }, true, "a technician named key shop"],
    [{ tech: "key - SHOP" }, true, "blanks and hyphens aside, as the technician list reads it"],
    [{ tech: B.KEY_SHOP }, true, "the key shop marker"],
    [{ tech: "Ann", bitwell: true }, false, "a technician wins over the flag"],
    [{ tech: "", status: "new" }, false, "new without a holder"],
  ];
  for (const [o, want, why] of cases) assert.equal(B.toBitwell(o), want, why);
  assert.equal(B.onQuotes({ quoteWait: true, tech: "" }), true);
  assert.equal(B.onQuotes({ quoteWait: true, tech: "", bitwell: true }), false);
  assert.equal(B.onQuotes({ quoteWait: true, tech: "Ann" }), false);
  const o = { tech: " Ann ", moreTechs: [" bob", "", "ANN", "Bob", 7, "Cy "] };
  assert.deepEqual(B.moreTechs(o), ["bob", "Cy"]);
  assert.equal(B.isOn(o, "BOB "), true);
  assert.equal(B.isOn(o, ""), false);
  assert.deepEqual(B.techList({ techs: ["Ann", "Key shop", " key - SHOP", "keyshop", "Bob", ""] }), ["Ann", "Bob"]);
});

test("a card's technician list shows the order's own holder as chosen", () => {
  const ds = { techs: ["Sam", "Ann Lee", "Key shop"] };
  const cases = [
    [{ tech: "Sam" }, "Sam", ["Sam", "Ann Lee"]],
    [{ tech: "sam " }, "Sam", ["Sam", "Ann Lee"], "letter case and blanks aside, as its section reads it"],
    [{ tech: " Cy " }, "Cy", ["Sam", "Ann Lee", "Cy"], "a name not listed is added"],
    [{ tech: "", status: "ready" }, "@shop", ["Sam", "Ann Lee"]],
    [{ tech: "key shop" }, "@shop", ["Sam", "Ann Lee"]],
    [{ tech: "", quoteWait: true }, "@quotes", ["Sam", "Ann Lee"]],
    [{ tech: "", bitwell: false }, "", ["Sam", "Ann Lee"]],
  ];
  for (const [o, cur, names, why] of cases) assert.deepEqual(B.techChoice(o, ds), { names, cur }, why || JSON.stringify(o));
});

test("closed, fixed and held cards can't be dragged", () => {
  const cases = [
    [{ status: "scheduled" }, { movable: true }, true],
    [{ status: "hold" }, { movable: true }, false, "held, on Unassigned"],
    [{ status: "done" }, { movable: true }, false],
    [{ status: "onsite" }, { movable: true, fixed: true }, false],
    [{ status: "scheduled" }, {}, false, "not a movable place"],
  ];
  for (const [o, at, want, why] of cases) assert.equal(B.cardDrags(o, at), want, why || JSON.stringify([o, at]));
});

test("drive times count only the trips that arrived with minutes", () => {
  const now = Date.parse("2026-12-18T12:00:00-06:00");
  const trip = (tech, minutes, arrived) => ({ tech, left: "x", arrived, minutes });
  const cases = [
    [trip("Sam", 17, "2026-12-18T09:17:00"), 17],
    [trip("Sam", "12", "2026-12-18T09:17:00"), 12],
    [trip("Sam", 0, "2026-12-18T09:17:00"), 0],
    [trip("Sam", null, "2026-12-18T09:17:00"), null],
    [trip("Sam", "", "2026-12-18T09:17:00"), null],
    [trip("Sam", " ", "2026-12-18T09:17:00"), null],
    [trip("Sam", undefined, "2026-12-18T09:17:00"), null],
    [trip("Sam", "soon", "2026-12-18T09:17:00"), null],
    [trip("Sam", true, "2026-12-18T09:17:00"), null],
    [trip("Sam", 20, ""), null, "not arrived"],
    [null, null],
  ];
  for (const [t, want, why] of cases) assert.equal(B.tripMinutes(t), want, why || JSON.stringify(t));
  const orders = [{ trips: cases.map((c) => c[0]) }, { trips: [trip(" Ann ", 30, "2026-10-01T09:00:00"), trip("", 9, "2026-12-18T09:00:00")] }, null];
  assert.deepEqual([...B.driveLists(orders, now - 30 * 86400000)], [["Sam", { all: [17, 12, 0], recent: [17, 12, 0] }], ["Ann", { all: [30], recent: [] }]]);
});

test("fallback order: priority, due (missing is today), created, number", () => {
  const list = [
    wo("o5", { due: "2026-12-20" }),
    wo("o4", { priority: "weird" }),
    wo("o3", { priority: "emergency", due: "2026-12-25" }),
    wo("o2", { priority: "urgent" }),
    wo("o1", { due: "2026-12-17" }),
    wo("o6", {}),
  ];
  list.sort(B.fallbackSort(TODAY));
  assert.deepEqual(ids(list), ["o3", "o2", "o1", "o4", "o6", "o5"]);
});

test("phone order: open first, on site, on the way, priority, due, window, newest number", () => {
  const list = [
    wo("o1", { status: "done", priority: "emergency" }),
    wo("o2", { due: "2026-12-19" }),
    wo("o3", { due: "2026-12-19", window: "8-10" }),
    wo("o4", {}),
    wo("o5", { due: "2026-12-19" }),
    wo("o6", { status: "enroute" }),
    wo("o7", { status: "onsite" }),
    wo("o8", { priority: "urgent" }),
  ];
  list.sort(B.phoneSort);
  assert.deepEqual(ids(list), ["o7", "o6", "o8", "o5", "o2", "o3", "o4", "o1"]);
});

test("overdue: by due day, and by the purchase-order rule", () => {
  const now = (s) => new Date(s).getTime();
  // Friday afternoon's receipt: late after Tuesday 23:59:59.999.
  const got = { n: 1, open: 0, receivedAt: "2026-12-11T15:00:00-06:00" };
  const cases = [
    [wo("o1", { due: "2026-12-17" }), null, now("2026-12-18T09:00:00-06:00"), true, "due yesterday"],
    [wo("o1", { due: "2026-12-18" }), null, now("2026-12-18T09:00:00-06:00"), false, "due today"],
    [wo("o1", { due: "2026-12-01", status: "done" }), null, now("2026-12-18T09:00:00-06:00"), false, "closed"],
    [wo("o1", { due: "2026-12-01" }), { n: 1, open: 0, ordered: 1 }, now("2026-12-18T09:00:00-06:00"), false, "ordered, not received"],
    [wo("o1", { due: "2026-12-01" }), { n: 2, open: 1 }, now("2026-12-18T09:00:00-06:00"), false, "a PO still open"],
    [wo("o1"), got, now("2026-12-15T23:59:59.999-06:00"), false, "Tuesday's last moment"],
    [wo("o1"), got, now("2026-12-16T00:00:00-06:00"), true, "Wednesday"],
    [wo("o1", { invoice: { no: "1" } }), got, now("2026-12-20T00:00:00-06:00"), false, "invoiced"],
    [wo("o1", { invoice: { no: "1", void: { at: "x" } } }), got, now("2026-12-20T00:00:00-06:00"), true, "its invoice void"],
    [wo("o1", { status: "cancel" }), got, now("2026-12-20T00:00:00-06:00"), false, "cancelled"],
    [wo("o1", { status: "done" }), { n: 1, open: 0, receivedAt: "2026-11-13T23:59:00-06:00" }, now("2026-12-20T00:00:00-06:00"), false, "done before the cut-over"],
    [wo("o1", { status: "done" }), { n: 1, open: 0, receivedAt: "2026-11-14T00:00:00-06:00" }, now("2026-12-20T00:00:00-06:00"), true, "done from the cut-over"],
  ];
  for (const [o, w, t, want, why] of cases) {
    assert.equal(B.isOverdue(o, { today: TODAY, now: t, wostatus: w ? { o1: w } : null }), want, why);
  }
});

test("the purchase-order cut-over day is the programs' own", () => {
  const header = fs.readFileSync(path.join(__dirname, "../../../../shared/purchasing/porecord.h"), "utf8");
  const m = /PO_LATE_SINCE = "(\d{4}-\d{2}-\d{2})";/.exec(header);
  assert.ok(m, "the programs' PO_LATE_SINCE");
  assert.equal(B.PO_LATE_SINCE, m[1]);
});

test("an accepted quote's mark turns late after two weekdays", () => {
  const o = wo("o1", { tech: "", bitwell: false, quoteAcceptedAt: "2026-12-11T15:00:00-06:00" });
  const at = (s, extra) => B.quoteAccepted(Object.assign({}, o, extra), { now: Date.parse(s), pos: null });
  assert.equal(at("2026-12-15T23:00:00-06:00"), "ok");
  assert.equal(at("2026-12-16T00:00:00-06:00"), "late");
  assert.equal(at("2026-12-16T00:00:00-06:00", { tech: "Ann" }), "", "given to a technician");
  assert.equal(at("2026-12-16T00:00:00-06:00", { quoteAcceptedAt: undefined }), "");
});

test("waiting on parts needs the purchase-order list", () => {
  const stock = { id: "PO-7", status: "ordered", forOrders: ["o1", "o2"] };
  assert.equal(B.woWaitsOnParts(wo("o1"), null), false, "no list: nothing waits");
  assert.equal(B.woWaitsOnParts(wo("o1"), [stock]), true);
  assert.equal(B.woWaitsOnParts(wo("o2"), [stock]), true, "a stock PO for two orders");
  assert.equal(B.woWaitsOnParts(wo("o2", { status: "onsite" }), [stock]), false);
  assert.equal(B.woWaitsOnParts(wo("o3", { tech: "" }), [{ status: "draft", orderId: "o3" }]), true, "draft counts without a holder");
  assert.equal(B.woWaitsOnParts(wo("o3"), [{ status: "draft", orderId: "o3" }]), false, "draft doesn't with a holder");
});

test("a technician's section", async (t) => {
  const base = () => [
    wo("o1", { due: TODAY }),
    wo("o2", { due: TODAY }),
    wo("o3", { due: TODAY }),
    wo("o4", { status: "onsite" }),
    wo("o5", { due: "2026-12-19" }),
    wo("o6", { status: "hold" }),
    wo("o7", { tech: "Bob", moreTechs: ["Ann Lee"] }),
    wo("o8", { tech: "Bob" }),
  ];
  await t.test("on site leads, above the dispatcher's order; later days follow in their own group", () => {
    const lane = B.laneOrder("ann lee", { today: TODAY, orders: base(), droute: { order: ["o3", "o1"], at: "x" }, route: null, pos: null });
    assert.deepEqual(ids(lane.fixed), ["o4"]);
    assert.deepEqual(lane.groups.map((g) => [g.day, ids(g.items)]), [[TODAY, ["o3", "o1", "o2", "o7"]], ["2026-12-19", ["o5"]]]);
    assert.deepEqual(lane.groups[0].items.map((i) => i.notPlaced), [false, false, true, true]);
    assert.deepEqual(ids(lane.held), ["o6"]);
    const placed = B.laneOrder("Ann Lee", { today: TODAY, orders: base(), droute: { order: ["o5", "o3", "o1"] }, route: null, pos: null });
    assert.deepEqual(placed.groups.map((g) => ids(g.items)), [["o3", "o1", "o2", "o7"], ["o5"]], "tomorrow's order stays in its day");
  });
  await t.test("an emergency not in the dispatcher's order goes before it", () => {
    const orders = base();
    orders[1].priority = "emergency";
    const lane = B.laneOrder("Ann Lee", { today: TODAY, orders, droute: { order: ["o3", "o1"] }, route: null, pos: null });
    assert.deepEqual(ids(lane.groups[0].items), ["o2", "o3", "o1", "o7"]);
  });
  await t.test("without one, the route's positions, then what it doesn't place in fallback order", () => {
    const route = { order: [{ id: "o4" }, { id: "o2", legSec: 600 }, { id: "o1", legSec: 300 }, { id: "o3", legSec: 200 }] };
    const lane = B.laneOrder("Ann Lee", { today: TODAY, orders: base(), droute: null, route, pos: null });
    assert.deepEqual(ids(lane.groups[0].items), ["o2", "o1", "o3", "o7"]);
    assert.deepEqual(lane.groups[0].items.map((i) => i.leg && i.leg.legSec), [600, 300, 200, null]);
  });
  await t.test("a leg shows only when the card before is the route's stop before", () => {
    const route = { order: [{ id: "o1", legSec: 1 }, { id: "o2", legSec: 2 }, { id: "o3", legSec: 3 }] };
    const lane = B.laneOrder("Ann Lee", { today: TODAY, orders: base(), droute: { order: ["o2", "o3", "o1"] }, route, pos: null });
    assert.deepEqual(lane.groups[0].items.map((i) => i.leg && i.leg.legSec), [null, 3, null, null]);
  });
  await t.test("at most 30 closed orders, the newest first", () => {
    const orders = Array.from({ length: 35 }, (_, i) => wo("c" + (i + 10), { status: i % 2 ? "done" : "cancel", updated: "2026-12-" + String(i % 28 + 1).padStart(2, "0") + "T0" + (i % 10) }));
    const lane = B.laneOrder("Ann Lee", { today: TODAY, orders, droute: null, route: null, pos: null });
    assert.equal(lane.closed.length, 30);
    const stamps = lane.closed.map((o) => o.updated);
    assert.deepEqual(stamps, stamps.slice().sort().reverse());
  });
  await t.test("a job the technician is at leads the section, once, whatever day it is for", () => {
    const orders = [wo("o1", { due: TODAY }), wo("o2", { status: "onsite", due: "2026-12-19" }), wo("o3", { status: "enroute", due: "2026-12-20" }), wo("o4", { due: "2026-12-19" })];
    const lane = B.laneOrder("Ann Lee", { today: TODAY, orders, droute: null, route: null, pos: null });
    assert.deepEqual(ids(lane.fixed), ["o2", "o3"]);
    assert.deepEqual(lane.groups.map((g) => [g.day, ids(g.items)]), [[TODAY, ["o1"]], ["2026-12-19", ["o4"]]]);
  });
  await t.test("with the key shop or waiting on parts: not in the section", () => {
    const orders = [wo("o1", { tech: "key shop" }), wo("o2")];
    const lane = B.laneOrder("Ann Lee", { today: TODAY, orders, droute: null, route: null, pos: [{ status: "ordered", orderId: "o2" }] });
    assert.deepEqual(lane.groups[0].items, []);
  });
});

test("a phone route counts only when it is today's, for these stops, under this order", () => {
  const pr = { tech: "Ann Lee", day: TODAY, order: [{ id: "o1" }, { id: "o2" }], unlocated: ["o3"], at: "2026-12-18T08:00" };
  const dro = { order: ["o2"], at: "2026-12-18T07:00:00-06:00" };
  assert.equal(B.phoneRoute([{ tech: "ann lee", at: "1" }, pr, { tech: "Bob", at: "9" }], " ANN LEE"), pr);
  const cases = [
    [pr, ["o1", "o2", "o3"], null, true],
    [Object.assign({}, pr, { day: "2026-12-17" }), ["o1", "o2", "o3"], null, false],
    [pr, ["o1", "o2"], null, false],
    [pr, ["o1", "o2", "o3", "o4"], null, false],
    [pr, ["o1", "o2", "o3"], dro, false],
    [Object.assign({}, pr, { zurireduSet: true, zurireduAt: dro.at }), ["o1", "o2", "o3"], dro, true],
    [Object.assign({}, pr, { zurireduSet: true, zurireduAt: dro.at }), ["o1", "o2", "o3"], null, false],
  ];
  for (const [r, stops, d, want] of cases) assert.equal(B.phoneRouteCurrent(r, stops, d, TODAY), want, JSON.stringify([r.day, stops, !!d, r.zurireduSet]));
});

test("the start: the technician's latest site of today, on site or done, whatever the order's status now", () => {
  const at = (status, time) => ({ at: "2026-12-18T" + time + "-06:00", by: "Ann Lee", status, note: "" });
  const orders = [
    wo("o1", { status: "done", history: [at("onsite", "08:00:00"), at("done", "09:00:00")] }),
    wo("o2", { status: "hold", history: [at("onsite", "10:00:00"), at("hold", "10:30:00")] }),
    wo("o3", { tech: "Bob", history: [at("onsite", "11:00:00")] }),
    wo("o4", { history: [{ at: "2026-12-17T12:00:00-06:00", by: "Ann Lee", status: "onsite" }] }),
    null,
  ];
  assert.equal(B.startOrder(orders, "ann lee", TODAY).id, "o2", "the visit of a job now on hold");
  assert.equal(B.startOrder(orders, "Bob", TODAY).id, "o3");
  assert.equal(B.startOrder(orders.slice(3), "Ann Lee", TODAY), null, "yesterday's visit doesn't count");
});

test("the office route is asked again on a new key, after 15 minutes, and after a failure only after 5", () => {
  const min = 60000;
  const cases = [
    [null, "k", 0, true],
    [{ key: "k", at: 0 }, "k2", 1, true],
    [{ key: "k", at: 0 }, "k", 15 * min - 1, false],
    [{ key: "k", at: 0 }, "k", 15 * min, true],
    [{ key: "k", at: 0, busy: true }, "k", 60 * min, false],
    [{ key: "k", at: 0, error: "x" }, "k", 5 * min - 1, false],
    [{ key: "k", at: 0, error: "x" }, "k", 5 * min, true],
  ];
  for (const [e, key, now, want] of cases) assert.equal(B.routeDue(e, key, now), want, JSON.stringify([e, key, now]));
});

test("while a new office route is asked for, the section keeps the last one's order", () => {
  const res = { order: [{ id: "o2", legSec: 60 }, { id: "o1", legSec: 90 }], estimated: true };
  const cases = [
    [null, "k", "none", null],
    [{ key: "k", result: res, at: 0 }, "k", "office", res],
    [{ key: "k", result: res, at: 0, busy: true }, "k", "office", res],
    [{ key: "k2", prev: res, busy: true }, "k2", "busy", { order: [{ id: "o2" }, { id: "o1" }] }],
    [{ key: "k2", busy: true }, "k2", "busy", null],
    [{ key: "k2", prev: res, error: "x" }, "k2", "error", null],
    [{ key: "k", error: "x" }, "k2", "none", null],
  ];
  for (const [e, key, source, route] of cases) assert.deepEqual(B.routeView(e, key), { source, route }, JSON.stringify([e, key]));
});

test("drive legs: minutes at least 1, miles with one decimal under 10", () => {
  const cases = [
    [{ legSec: 20, legM: 150 }, "\u{1F697} 1 min \u00b7 0.1 mi"],
    [{ legSec: 600, legM: 16093.3 }, "\u{1F697} 10 min \u00b7 10 mi"],
    [{ legSec: 570, legM: 15930 }, "\u{1F697} 10 min \u00b7 9.9 mi"],
    [{ legSec: 3900, legM: 80467 }, "\u{1F697} 1 h 5 min \u00b7 50 mi"],
    [{ legSec: 300 }, "\u{1F697} 5 min"],
    [{ legSec: 0, legM: 0 }, ""],
    [null, ""],
  ];
  for (const [leg, want] of cases) assert.equal(B.legText(leg), want, JSON.stringify(leg));
});

test("drops and the arrows", () => {
  assert.deepEqual(B.placeIn(["a", "b", "c"], "x", 1), ["a", "x", "b", "c"]);
  assert.deepEqual(B.placeIn(["a", "b", "c"], "a", 2), ["b", "c", "a"]);
  assert.deepEqual(B.placeIn(["a", "b"], "x", 99), ["a", "b", "x"]);
  assert.deepEqual(B.placeIn(["a", "b"], "x", -3), ["x", "a", "b"]);
  assert.deepEqual(B.stepIn(["a", "b"], ["a", "b", "t"], "b", -1), ["b", "a", "t"]);
  assert.equal(B.stepIn(["a", "b"], ["a", "b", "t"], "b", 1), null, "not across a day group");
});

test("touch gesture: a still press lifts at 450 ms, a move first is a scroll", () => {
  const g = B.gesture();
  g.down(100, 100, 0);
  assert.equal(g.move(105, 105, 200), "pressed");
  assert.equal(g.tick(449), "pressed");
  assert.equal(g.tick(450), "lift");
  assert.equal(g.move(300, 300, 600), "drag");
  assert.equal(g.up(), "drop");
  g.down(100, 100, 0);
  assert.equal(g.move(100, 111, 100), "scroll");
  assert.equal(g.tick(1000), "scroll");
  assert.equal(g.up(), "none");
  assert.equal(B.edgeScroll(69, 800) < 0, true);
  assert.equal(B.edgeScroll(70, 800), 0);
  assert.equal(B.edgeScroll(731, 800) > 0, true);
  assert.equal(B.GESTURE.buzzMs, 15);
});

test("unsigned paperwork: the programs' own cases", () => {
  const file = path.join(__dirname, "../../../../tests/fixtures/unsigneddocs.cases.json");
  const { cases } = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.equal(cases.length, 3);
  for (const c of cases) assert.deepEqual(B.unsignedDocs({ docs: c.docs }), c.want, c.what);
});

test("delete checks on the page's copy", () => {
  const qb = { name: "QuickBooks", outbox: ["o2"], results: { o3: { status: "posted", qbRefNumber: "77" }, o4: { status: "error" } } };
  const cases = [
    [{ id: "o1", status: "done" }, null, "Only a cancelled work order (or one whose invoice is cancelled) can be deleted. Cancel it first."],
    [{ id: "o1", status: "Cancel" }, null, "Only a cancelled work order (or one whose invoice is cancelled) can be deleted. Cancel it first."],
    [{ id: "o1", status: " cancel ", invoice: { no: 1042 } }, null, "This work order has invoice 1042. Cancel the invoice first, then delete the work order."],
    [{ id: "o1", status: "done", invoice: { no: "9", void: { at: "x" } } }, null, ""],
    [{ id: "o2", status: "cancel" }, qb, "This invoice is waiting to go to QuickBooks. Use Cancel posting first."],
    [{ id: "o3", status: "cancel" }, qb, "This invoice is in QuickBooks (#77). Void or delete it in QuickBooks - it can't be deleted here."],
    [{ id: "o4", status: "cancel" }, qb, ""],
    [{ id: "o2", status: "cancel" }, null, ""],
  ];
  for (const [o, q, want] of cases) assert.equal(B.deleteBlock(o, q), want, JSON.stringify(o));
  for (const [typed, want] of [[" delete ", true], ["DELETE", true], ["no", false], [null, false], ["delete it", false]]) {
    assert.equal(B.deleteTyped(typed), want, String(typed));
  }
});

test("filter boxes", () => {
  const ctx = { today: TODAY, now: Date.parse("2026-12-18T12:00:00-06:00"), wostatus: null };
  const orders = [wo("o1", { priority: "emergency", due: "2026-12-01" }), wo("o2", { status: "done" }), wo("o3", { status: "sent", due: TODAY })];
  const counts = Object.fromEntries(B.BOARD_BOXES.map((b) => [b.key, orders.filter((o) => b.match(o, ctx)).length]));
  assert.deepEqual(counts, { open: 2, emergency: 1, today: 1, overdue: 1, scheduled: 1, hold: 0, bitwell: 1, ready: 0, done: 1, cancel: 0, all: 3 });
  assert.equal(B.boxOf("nonsense").key, "open");
});

test("a move made again on the order another dispatcher saved meanwhile", () => {
  const cases = [
    // [theirs, sent, base, moved, want, why]
    [["a", "b", "c", "y"], ["x", "a", "b", "c"], ["a", "b", "c"], "x", ["x", "a", "b", "c", "y"], "a new first card before their list"],
    [["c", "a", "b"], ["a", "x", "b", "c"], ["a", "b", "c"], "x", ["c", "a", "x", "b"], "after the card it followed, in their order"],
    [["b", "a"], ["b", "a", "c"], ["a", "b", "c"], "a", ["b", "a"], "c, which they took out, stays out"],
    [["y", "c", "a", "b"], ["a", "c", "b"], ["a", "b", "c"], "c", ["y", "a", "c", "b"], "an arrow step"],
    [[], ["b", "a", "c"], [], "b", ["b", "a", "c"], "no order on either side: the shown cards"],
    [["y", "a", "b"], ["b"], ["a", "b"], null, ["y", "b"], "a card taken off the technician"],
    [["y", "b"], [], ["a", "b"], null, [], "back to route optimization"],
    [["x", "a"], ["a", "x"], ["a"], "x", ["a", "x"], "already there: placed once"],
  ];
  for (const [theirs, sent, base, moved, want, why] of cases) assert.deepEqual(B.redoMove(theirs, sent, base, moved), want, why);
});
