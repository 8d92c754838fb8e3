// The phone's work rules: the home order, offers, the caller on a card, the time clock, the plan
// key and the GPS trail. Days are local, so the zone is fixed.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const W = require("./rvwork.js");

const TODAY = "2026-12-18";
const wo = (id, extra) => Object.assign({ id, status: "scheduled", priority: "normal", tech: "Ann Lee", created: "2026-12-01T10:00:" + id.slice(1).padStart(2, "0") + "Z" }, extra);
const ids = (list) => list.map((o) => o.id);

test("home order without the dispatcher: priority, status, due, made", () => {
  const list = [
    wo("o1", { status: "hold" }),
    wo("o2", { due: "2026-12-20" }),
    wo("o3", { due: "2026-12-19" }),
    wo("o4"),
    wo("o5", { status: "dispatched" }),
    wo("o6", { status: "enroute" }),
    wo("o7", { status: "onsite" }),
    wo("o8", { priority: "urgent", status: "hold" }),
    wo("o9", { priority: "emergency" }),
    wo("o10", { priority: "bogus" }),
  ];
  assert.deepEqual(ids(W.homeSort(list, { today: TODAY })), ["o9", "o8", "o7", "o6", "o5", "o3", "o2", "o4", "o10", "o1"]);
});

test("home order with the dispatcher's stops", () => {
  const list = [
    wo("o1", { status: "hold", due: TODAY }),
    wo("o2", { due: "2026-12-19" }),
    wo("o3", { due: TODAY }),
    wo("o4", { due: TODAY }),
    wo("o5", { due: TODAY, priority: "emergency" }),
    wo("o6", { due: "2026-12-22", status: "onsite" }),
    wo("o7", { due: TODAY }),
    wo("o8", { due: "2026-12-19", priority: "emergency" }),
  ];
  const got = ids(W.homeSort(list, { today: TODAY, droute: { order: ["o4", "o3", "o2"] } }));
  // On site counts as today; the unplaced emergency before the placed stops; the rest; tomorrow's
  // (placed or an emergency) after all of today's; follow-up last.
  assert.deepEqual(got, ["o6", "o5", "o4", "o3", "o7", "o8", "o2", "o1"]);
});

test("my open work orders: the team, and parts on order take one off until started", () => {
  const orders = [wo("o1"), wo("o2", { tech: "Bob", moreTechs: [" ann lee "] }), wo("o3", { tech: "Bob" }), wo("o4", { status: "done" }),
    wo("o5"), wo("o6", { status: "onsite" }), wo("o7", { tech: "", moreTechs: ["Ann Lee"] })];
  const ws = { o5: { n: 1, open: 1, ordered: true }, o6: { n: 1, open: 1, ordered: true } };
  assert.deepEqual(ids(W.myOpen(orders, "ANN LEE", { wostatus: ws })), ["o1", "o2", "o6"]);
  assert.deepEqual(W.team(wo("x", { tech: " Bob ", moreTechs: ["", "bob", "Cy "] })), ["Bob", "Cy"]);
});

test("an open offer lives 24 hours and ends with a later assignment", () => {
  const now = Date.parse("2026-12-18T12:00:00-06:00");
  const offer = { from: "Bob", to: "Ann Lee", at: "2026-12-17T12:00:01-06:00" };
  const cases = [
    [{}, true, "fresh"],
    [{ offer: Object.assign({}, offer, { at: "2026-12-17T12:00:00-06:00" }) }, false, "24 hours old"],
    [{ status: "enroute" }, false, "started"],
    [{ tech: "Cy" }, false, "not from the order's technician"],
    [{ history: [{ at: "2026-12-18T08:00:00-06:00", note: "Assigned to Cy" }] }, false, "assigned later"],
    [{ history: [{ at: "2026-12-17T08:00:00-06:00", note: "Assigned to Bob" }] }, true, "assigned before"],
  ];
  for (const [extra, want, why] of cases) {
    const o = wo("o1", Object.assign({ tech: "Bob", offer }, extra));
    assert.equal(!!W.openOffer(o, "ann lee", now), want, why);
  }
  assert.equal(W.openOffer(wo("o1", { tech: "Bob", offer }), "Cy", now), null, "offered to someone else");
});

test("the caller is pre-picked from the card only when he matches", () => {
  const names = ["Robert Smith", "Jane Q. Doe", "Al"];
  const cases = [
    ["robert smith", "Robert Smith"],
    ["Smith", "Robert Smith"],
    ["Doe Jane", "Jane Q. Doe"],
    ["Jane", "Jane Q. Doe"],
    ["Bob Smith", ""],
    ["", ""],
    ["Q", "Jane Q. Doe"],
  ];
  for (const [caller, want] of cases) assert.equal(W.callerPick(caller, names), want, caller);
});

test("time clock: waiting punches advance the office's state; vacation counts weekdays", () => {
  const waiting = [{ kind: "in", at: "2026-12-18T07:00:00" }, { kind: "lunch", at: "2026-12-18T12:00:00" }, { kind: "back", at: "2026-12-18T12:30:00" }];
  assert.deepEqual(W.clockState({ state: "off", since: "x" }, waiting), { state: "in", since: "2026-12-18T12:30:00" });
  assert.deepEqual(W.clockState(null, waiting.slice(0, 2)), { state: "lunch", since: "2026-12-18T12:00:00" });
  assert.deepEqual(W.clockState({ state: "in", since: "a" }, [{ kind: "out", at: "b" }]), { state: "off", since: "b" });
  assert.equal(W.clockState(null, []).state, "unknown");
  assert.equal(W.vacationDays("2026-12-18", "2026-12-21"), 2, "Friday to Monday");
  assert.equal(W.vacationDays("2026-12-19", ""), 0, "a Saturday alone");
  assert.equal(W.vacationDays("2026-03-06", "2026-03-13"), 6, "across the clock change");
  assert.equal(W.vacationDays("", "2026-12-21"), 0);
});

test("a plan is drawn again for 9 minutes and asked for at 10", () => {
  const stops = W.todayStops([wo("o1", { status: "onsite" }), wo("o2", { due: "2026-12-19" }), wo("o3", { status: "hold" }), wo("o4", { priority: "emergency" })],
    TODAY, (o) => o.id + " Main St");
  assert.deepEqual(stops.map((s) => [s.id, s.first]), [["o1", 1], ["o4", 3]]);
  const key = W.planKey(stops, { at: "t1", order: ["o4"] });
  assert.equal(key, "o1|o1 Main St|1~o4|o4 Main St|3#t1:o4");
  const t0 = 1e12;
  const kept = { key, at: t0 };
  assert.equal(W.planReusable(kept, key, t0 + 9 * 60000), true);
  assert.equal(W.planReusable(kept, key, t0 + 10 * 60000), false);
  assert.equal(W.planReusable(kept, W.planKey(stops, null), t0), false, "the dispatcher's order changed");
});

test("the GPS trail skips poor and short fixes and never adds a jump", () => {
  const start = { lat: 41.0, lng: -87.0, t: 0 };
  let tr = W.trailStep({ m: 0, n: 0, t: 0 }, Object.assign({ acc: 10 }, start));
  assert.equal(tr.n, 1);
  const north = (m) => 41.0 + m / 111195;
  tr = W.trailStep(tr, { lat: north(100), lng: -87, t: 10000, acc: 61 });
  assert.equal(tr.n, 1, "61 m accuracy skipped");
  tr = W.trailStep(tr, { lat: north(24), lng: -87, t: 10000, acc: 5 });
  assert.equal(tr.n, 1, "a 24 m step skipped");
  tr = W.trailStep(tr, { lat: north(100), lng: -87, t: 10000, acc: 60 });
  assert.equal(tr.n, 2);
  assert.ok(Math.abs(tr.m - 100) < 0.5, tr.m);
  tr = W.trailStep(tr, { lat: north(700), lng: -87, t: 20000, acc: 5 });
  assert.equal(tr.n, 3, "a 60 m/s jump moves the point");
  assert.ok(Math.abs(tr.m - 100) < 0.5, "and adds nothing");
  assert.equal(tr.last.lat, north(700));
  assert.equal(W.trailMiles({ m: 1609.344 * 2.345 }), 2.35);
});

test("drive times and miles", () => {
  assert.deepEqual([10, 61 * 60, 3600, 3660].map(W.driveTime), ["1 min", "1 h 1 min", "1 h", "1 h 1 min"]);
  assert.deepEqual([1609.34 * 9.96, 1609.34 * 12.4, 0].map(W.miles), ["10.0 mi", "12 mi", "0.0 mi"]);
});

test("saving the work to be done", () => {
  const cases = [
    ["Front door sticks", " Front door sticks \n", "same"],
    ["", "   ", "same"],
    ["Front door sticks", "Back door too", "post"],
    ["Front door sticks", "  ", "ask"],
    ["", "x".repeat(4000), "post"],
    ["", "x".repeat(4001), "long"],
    ["", "🔑".repeat(4000), "post"],
  ];
  for (const [old, typed, want] of cases) assert.equal(W.scopeEdit(old, typed), want, JSON.stringify([old, typed.slice(0, 12)]));
});

test("what the What was done card offers", () => {
  const ko = "Key order - duplicate keys";
  const inv = { no: "26-1001", total: 12500 };
  const cases = [
    ["open, mine", {}, ["complete", "followup"]],
    ["billed before the work", { invoice: { ...inv, prebill: true } }, ["prebilled", "followup"]],
    ["a voided prebill is billed no more", { invoice: { ...inv, prebill: true, void: "2026-12-01" } }, ["complete", "followup"]],
    ["a null void is not void", { invoice: { ...inv, prebill: true, void: null } }, ["prebilled", "followup"]],
    ["ready key order with an invoice", { type: ko, status: "ready", invoice: inv }, ["complete", "keysOnly", "followup"]],
    ["ready key order without one", { type: ko, status: "ready" }, ["complete", "followup"]],
    ["key order not ready yet", { type: ko, status: "progress", invoice: inv }, ["complete", "followup"]],
    ["open, another's team", { tech: "Bob" }, []],
    ["done with an invoice", { status: "done", invoice: inv }, ["invoice", "lastNote"]],
    ["done with a voided invoice, mine", { status: "done", invoice: { ...inv, void: true } }, ["makeInvoice", "lastNote"]],
    ["done without one, made by me for Bob", { status: "done", tech: "Bob" }, ["lastNote"]],
    ["a key order done", { type: ko, status: "done" }, ["makeInvoice"]],
    ["cancelled", { status: "cancel" }, []],
  ];
  for (const [name, extra, want] of cases) assert.deepEqual(W.donePieces(wo("o1", extra), "ann lee"), want, name);
});

test("the last completion note", () => {
  const h = (...steps) => ({ history: steps.map(([status, note]) => ({ status, note })) });
  const cases = [
    ["none", {}, ""],
    ["the step into done", h(["onsite", "Arrived"], ["done", "Replaced the strike"]), "Replaced the strike"],
    ["a note after completing is not it", h(["done", "Replaced the strike"], ["done", "🧾 Invoice made"]), "Replaced the strike"],
    ["reopened and completed again", h(["done", "First"], ["hold", "Back"], ["done", "Second"]), "Second"],
  ];
  for (const [name, o, want] of cases) assert.equal(W.completionNote(o), want, name);
});

test("a drive on the heading card", () => {
  const hm = (iso) => iso.slice(11, 16);
  const cases = [
    [{ tech: "Ann", left: "2026-12-18T10:00:00Z", arrived: "2026-12-18T10:24:31Z", minutes: 25, miles: 3.46 },
      "Drive time 25 min, 3.5 mi - left 10:00, arrived 10:24 (Ann)"],
    [{ left: "2026-12-18T10:00:00Z", arrived: "2026-12-18T10:05:00Z", minutes: 5 }, "Drive time 5 min - left 10:00, arrived 10:05"],
    [{ tech: "Ann", left: "2026-12-18T10:00:00Z" }, "On the way since 10:00 (Ann)"],
    [{ tech: "Ann" }, ""],
    ["trip", ""],
  ];
  for (const [t, want] of cases) assert.equal(W.tripLine(t, hm), want, JSON.stringify(t));
});

test("a key order's keys on its list item", () => {
  const cases = [
    [[{ symbol: "AA1", qty: 2 }, { symbol: "AA", qty: 1 }], "2 × AA1, 1 × AA"],
    [[{ desc: "Mailbox key", qty: 3 }, { symbol: " ", desc: " ", qty: 1 }], "3 × Mailbox key"],
    [[{ symbol: "AB", desc: "ignored" }, { symbol: "AC", qty: 0 }, { symbol: "AD", qty: "4" }], "1 × AB, 1 × AC, 4 × AD"],
    [[{ symbol: "", qty: 1 }], ""],
    [null, ""],
  ];
  for (const [keys, want] of cases) assert.equal(W.keysText(keys), want, JSON.stringify(keys));
});

test("the mark of an unassigned order from an accepted quote", () => {
  // Accepted Friday 18 December, 10:00 Chicago: the second work day after it ends Tuesday 22 December.
  const at = "2026-12-18T16:00:00Z";
  const tue = Date.parse("2026-12-23T05:59:59.999Z"), wed = tue + 1;
  const u = (extra) => Object.assign({ id: "u1", status: "new", quoteAcceptedAt: at }, extra);
  const cases = [
    ["not from a quote", { quoteAcceptedAt: undefined }, wed, null, ""],
    ["still waiting on the answer", { quoteWait: true }, wed, null, ""],
    ["accepted, in time", {}, tue, null, "✅ Quote accepted"],
    ["two work days on, nobody on it", {}, wed, null, "⚠ Quote accepted - needs attention"],
    ["a technician on it", { tech: "Bob" }, wed, null, "✅ Quote accepted"],
    ["a purchase order for it", {}, wed, { u1: { n: 1, open: 1 } }, "✅ Quote accepted"],
  ];
  for (const [name, extra, now, ws, want] of cases) assert.equal(W.quoteMark(u(extra), now, ws), want, name);
});

test("home's quick buttons for a technician and for a key shop person", () => {
  const all = () => true, keys = (list) => list.map((q) => q[0]);
  const on = { newWOs: true, accounting: true };
  const cases = [
    ["a technician with every screen", all, on, null, ["systems", "quotes", "nw", "pos", "rcpts", "acct"]],
    ["switches off", all, {}, null, ["systems", "quotes", "pos", "rcpts"]],
    ["screens not on the phone yet stay hidden", (k) => k === "nw" || k === "pos", on, null, ["nw", "pos"]],
    ["a key shop person without limits", all, on, { on: true, can: null }, ["quotes", "pos", "rcpts", "acct"]],
    ["a key shop person who may see purchase orders only", all, on, { on: true, can: { quotes: false, pos: true } }, ["pos", "rcpts", "acct"]],
    ["his role without either", all, {}, { on: true, can: {} }, ["rcpts"]],
    ["bw off is a technician", all, on, { on: false, can: {} }, ["systems", "quotes", "nw", "pos", "rcpts", "acct"]],
  ];
  for (const [name, has, opts, bw, want] of cases) assert.deepEqual(keys(W.quickButtons(has, opts, bw)), want, name);
});

test("a customer's tabs beside the work order", () => {
  const keys = (sys) => W.custTabs(sys).map((t) => t[0]).join(" ");
  assert.equal(keys({ keySetup: "done" }), "info surveys keys doors pinning records quotes pos invoices card");
  assert.equal(keys({ keySetup: "pending" }), "info surveys keys doors pinning records quotes pos invoices card");
  assert.equal(keys({ keySetup: "none" }), "info surveys quotes pos invoices", "no keying tabs without a key system");
});

test("an invoice left unsent", () => {
  const inv = (extra) => Object.assign({ no: "26-1", total: 12500, date: "2026-11-20T10:00:00-06:00" }, extra);
  const tue = Date.parse("2026-11-25T05:59:59.999Z"), wed = tue + 1, later = Date.parse("2027-01-04T12:00:00Z");
  const cases = [
    ["made Friday, not yet late on Tuesday night", inv(), null, tue, false],
    ["late after Tuesday 23:59:59.999", inv(), null, wed, true],
    ["made before the warning's start, never", inv({ date: "2026-11-13T10:00:00-06:00" }), null, later, false],
    ["made on the start day", inv({ date: "2026-11-14T00:00:00-06:00" }), null, later, true],
    ["marked sent", inv({ sent: { at: "2026-11-21T10:00:00Z", how: "manual" } }), null, later, false],
    ["paid", inv(), { method: "cash" }, later, false],
    ["cancelled", inv({ void: { at: "x" } }), null, later, false],
    ["a null void is not cancelled", inv({ void: null }), null, later, true],
    ["nothing to pay", inv({ total: 0 }), null, later, false],
    ["no date", inv({ date: "" }), null, later, false],
  ];
  for (const [name, i, paid, now, want] of cases) assert.equal(W.invLate(i, paid, now), want, name);
});
