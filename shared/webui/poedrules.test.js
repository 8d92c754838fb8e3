// The purchase order screens' rules: costs, the high-security key fields, the save body, the
// parts lane's order, the work order's history lines and the new POs noticed.
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("./kit.js"), require("./money.js"));
const POR = require("./poedrules.js");

const pl = {
  parts: [{ id: "p1", name: "Schlage cores", no: "SC-100" }, { id: "p2", name: "Door closer", no: "DC-4" }, { id: "p3", name: "No cost part" }],
  keyTypes: [{ id: "k1", name: "SC1 blank" }, { id: "k2", name: "Mul-T-Lock 7x7" }],
};
const costs = { part: { p1: 1250, p2: 4999 }, key: { k1: 35, k2: 820 }, typed: { part: { "odd widget": { cost: 700 } } } };
const key = (more) => Object.assign({ kind: "key", keyCut: "blank", blank: "SC1 blank", unit: "each", perBox: "", qty: 1, text: "x" }, more);

test("a line's cost: price list by part #, by name, key type by the blank, typed cost, boxes", () => {
  const cases = [
    ["key line by the box, 50 per box, qty 2", key({ unit: "box", perBox: "50", qty: 2 }), 100 * 35],
    ["key line by the box without a count", key({ unit: "box", perBox: "", qty: 2 }), null],
    ["key line by the box, 0 per box", key({ unit: "box", perBox: "0", qty: 2 }), null],
    ["key blanks each", key({ qty: 3 }), 105],
    ["key line whose blank isn't a key type", key({ blank: "Unknown way", qty: 1 }), null],
    ["part # wins over the name", { text: "Door closer", no: "sc-100", qty: 2 }, 2500],
    ["part by name, case and blanks ignored", { text: "  schlage CORES ", qty: 3 }, 3750],
    ["part on the list without its own cost", { text: "No cost part", qty: 1, cost: "9.00" }, null],
    ["part typed as a key type's name", { text: "SC1 blank", qty: 4 }, 140],
    ["part not on the list: typed dollars, from the text", { text: "New thing", qty: 3, cost: "1.005" }, 303],
    ["typed cost with marks", { text: "New thing", qty: 1, cost: "$1,200" }, 120000],
    ["typed cost that isn't a number", { text: "New thing", qty: 1, cost: "abc" }, null],
    ["nothing typed: the remembered cost", { text: "Odd widget", qty: 2, cost: "" }, 1400],
    ["half cents of a fractional quantity round away from zero", { text: "Schlage cores", qty: 0.5, no: "" }, 625],
    ["quantity times cost rounds to cents", { text: "New thing", qty: 3, cost: "0.285" }, 87],
  ];
  for (const [why, line, want] of cases) assert.equal(POR.poLineCost(line, pl, costs), want, why);
  assert.deepEqual(POR.poCost([key({ unit: "box", perBox: "50", qty: 2 }), key({ unit: "box", qty: 2 }), { text: "Door closer", qty: 1 }], pl, costs), { cents: 3500 + 4999, unknown: 1 });
});

test("high-security key fields show for a Mul-T-Lock vendor and are saved empty once hidden", () => {
  const vendors = [{ id: "v1", name: "Mul-T-Lock" }, { id: "v2", name: "Lockwood Supply" }, { id: "v3", name: "MULTLOCK USA" }];
  const line = key({ keyCut: "cut", blank: "SC1 blank", mtlSystem: "7x7", mtlKeymark: "KM", mtlProfile: "P2", mtlStamp: "AB12", text: "Cut keys" });
  const cases = [
    [{ vendorId: "v1" }, line, true],
    [{ vendorId: "v3" }, line, true],
    [{ vendorId: "v2", vendorName: "Mul-T-Lock" }, line, false],
    [{ vendorId: "gone", vendorName: "Mul - T - Lock" }, line, true],
    [{ vendorId: "" }, key({ blank: "Mul-T-Lock 7x7" }), true],
    [{ vendorId: "" }, line, false],
  ];
  for (const [w, l, want] of cases) assert.equal(POR.poMtlOn(w, l, vendors), want, JSON.stringify(w) + " " + l.blank);
  const w = POR.poEdWork({ id: "PO-1", updated: "u1", vendorId: "v1", lines: [line] });
  const saved = (vw) => POR.poSaveBody(vw, { mtlOn: (l) => POR.poMtlOn(vw, l, vendors) }).lines[0];
  assert.deepEqual([saved(w).mtlSystem, saved(w).mtlKeymark, saved(w).mtlProfile, saved(w).mtlStamp], ["7x7", "KM", "P2", "AB12"]);
  const other = Object.assign({}, w, { vendorId: "v2", vendorName: "Lockwood Supply" });
  assert.deepEqual([saved(other).mtlSystem, saved(other).mtlKeymark, saved(other).mtlProfile, saved(other).mtlStamp], ["", "", "", ""]);
  assert.equal(saved(other).code, line.code === undefined ? "" : line.code, "other key members stay");
});

test("the save body: blank lines dropped, numbers, split only for a new PO without vendor, stock and system empty the customer", () => {
  const w = POR.poEdWork({});
  Object.assign(w, { cust: { name: "Joe" }, lines: [{ text: "  ", qty: 1 }, { text: "Door closer", qty: "2", no: "DC-4", cost: "4.00" }, key({ perBox: "25", unit: "box", qty: "x" })] });
  const b = POR.poSaveBody(w, { rid: "r1", by: "Kim", status: "ordered", statusNote: "n" });
  assert.deepEqual(b.lines[0], { text: "Door closer", no: "DC-4", quick: "", qty: 2, note: "" });
  assert.equal(b.lines.length, 2);
  assert.deepEqual([b.lines[1].perBox, b.lines[1].qty], [25, 0]);
  assert.deepEqual([b.split, b.cust, b.status, b.statusNote, b.rid, b.base], [true, { name: "Joe" }, "ordered", "n", "r1", ""]);
  const saved = POR.poEdWork({ id: "PO-9", updated: "2026-12-01T10:00:00Z", vendorId: "", systemId: "s1", cust: { name: "Joe" } });
  const sb = POR.poSaveBody(saved, {});
  assert.deepEqual([sb.split, sb.cust, sb.systemId, sb.status, sb.base], [false, {}, "s1", "draft", "2026-12-01T10:00:00Z"]);
  const stock = POR.poSaveBody(Object.assign(POR.poEdWork({ id: "PO-9", systemId: "s1", cust: { name: "x" } }), { forStock: true }), {});
  assert.deepEqual([stock.systemId, stock.cust, stock.forStock], ["", {}, true]);
  assert.equal(POR.poSavedMsg([{ id: "PO-1" }]), "Purchase order PO-1 saved.");
  assert.equal(POR.poSavedMsg([{ id: "PO-1", vendorName: "A" }, { id: "PO-2", vendorName: "B" }]), "Made PO-1 (A), PO-2 (B).");
});

test("the e-mail's items sentence", () => {
  const cases = [
    [[], "the items listed"],
    [[{ text: "a", qty: 0 }], "the items listed"],
    [[{ text: "a", qty: 1 }], "1 part"],
    [[key({ keyCut: "cut", qty: 2 }), key({ qty: 1 }), key({ unit: "box", qty: 3 }), key({ keyCut: "cut", unit: "box", qty: 1 }), { no: "X", qty: 1.256 }],
      "2 keys, 1 key blank, 1 box of keys, 3 boxes of key blanks and 1.26 parts"],
  ];
  for (const [lines, want] of cases) assert.equal(POR.poItemsTxt(lines), want);
});

test("parts on order: by needed-by day, none last, then by the id's digits; only open POs", () => {
  const pos = [
    { id: "PO-12", status: "ordered", neededBy: "" },
    { id: "PO-3", status: "draft", neededBy: "" },
    { id: "PO-7", status: "ordered", neededBy: "2027-01-05" },
    { id: "PO-40", status: "draft", neededBy: "2026-12-30" },
    { id: "PO-5", status: "received", neededBy: "2026-01-01" },
    { id: "PO-6", status: "cancel" },
  ];
  assert.deepEqual(POR.poLaneOrder(pos).map((p) => p.id), ["PO-40", "PO-7", "PO-3", "PO-12"]);
});

test("a work order's history lines from its POs", () => {
  const o = { id: "o13", no: "13" };
  const po = (more) => Object.assign({ id: "PO-5", orderId: "o13", vendorName: "Acme", history: [] }, more);
  const cases = [
    [{ note: "Ordered by email", status: "ordered" }, "\u{1F6D2} Purchase order PO-5 placed from Acme by email"],
    [{ note: "Linked to work order #12" }, null],
    [{ note: "Linked to work order #13" }, "\u{1F517} Purchase order PO-5 from Acme linked to this work order"],
    [{ note: "Linked to work order #o13" }, "\u{1F517} Purchase order PO-5 from Acme linked to this work order"],
    [{ note: "Purchase order made in the field from quote Q-2", status: "ordered" }, "\u{1F4E6} Made into purchase order PO-5 from Acme (in the field) (from the quote) - placed"],
    [{ note: "Purchase order made", status: "draft" }, "\u{1F4E6} Made into purchase order PO-5 from Acme - not ordered yet"],
    [{ note: "Received - all there", status: "received" }, "\u{1F4E5} Purchase order PO-5 received - all there"],
    [{ note: "Cancelled" }, "\u2715 Purchase order PO-5 cancelled"],
    [{ note: "Not ordered yet" }, "\u21A9 Purchase order PO-5 set back to not ordered yet"],
    [{ note: "Changed the lines" }, null],
  ];
  for (const [e, want] of cases) {
    const got = POR.woPoHist([po({ history: [Object.assign({ at: "2026-12-01T10:00:00Z" }, e)] })], o);
    assert.deepEqual(got.map((l) => l.text), want === null ? [] : [want], e.note);
  }
  assert.deepEqual(POR.woPoHist([po({ orderId: "o14", history: [{ at: "x", note: "Ordered" }] }), po({ history: [{ note: "Ordered" }] })], o), [], "other orders and entries without a time");
  const merged = POR.woHistMerge([{ at: "2026-12-01T10:00:00Z", note: "own" }, { at: "2026-12-02T10:00:00Z", note: "later" }], [{ at: "2026-12-01T10:00:00Z", text: "po" }]);
  assert.deepEqual(merged.map((m) => (m.po ? m.po.text : m.own.note)), ["later", "po", "own"]);
});

test("new POs are announced after the first revision, at most three", () => {
  const before = [{ id: "PO-1" }];
  const after = [{ id: "PO-1" }, ...[2, 3, 4, 5, 6].map((n) => ({ id: "PO-" + n, vendorName: n === 2 ? "" : "Acme", createdBy: "Ann" }))];
  assert.deepEqual(POR.poNewNotes(null, after, true), []);
  assert.deepEqual(POR.poNewNotes(before, after, true), []);
  assert.deepEqual(POR.poNewNotes(before, after, false), [
    "\u{1F4E6} New purchase order PO-2 (no vendor) from Ann",
    "\u{1F4E6} New purchase order PO-3 (Acme) from Ann",
    "\u{1F4E6} New purchase order PO-4 (Acme) from Ann",
  ]);
});

test("status labels: an unknown status shows as not ordered yet", () => {
  assert.deepEqual([POR.pstn("received").label, POR.pstn("cancel").cls, POR.pstn("weird").label], ["Received", "bad", "Not ordered yet"]);
  assert.equal(POR.poEdWork({ status: "weird" }).status, "draft");
});

test("Parts arrived sends the stored PO received: lines reduced, no stock members, the customer only without a system", () => {
  const stored = { id: "PO-14", updated: "u9", status: "ordered", forStock: true, forOrders: [{ id: "o1" }], systemId: "", cust: { name: "Joe" }, vendorId: "v1",
    lines: [key({ keyCut: "cut", keyNo: "AA1", code: "R1", qty: "2", text: "Cut keys", no: "", quick: "", note: "n" })], orderId: "o1", orderNo: "1" };
  const b = POR.poArrivedBody(stored, "rid1", "Kim");
  assert.deepEqual(b.lines, [{ text: "Cut keys", no: "", quick: "", qty: 2, note: "n" }]);
  assert.ok(!("forStock" in b) && !("forOrders" in b), "the stock state stays as stored");
  assert.deepEqual([b.status, b.statusNote, b.base, b.rid, b.split, b.cust], ["received", "Parts arrived (dispatch board)", "u9", "rid1", false, { name: "Joe" }]);
  assert.deepEqual(POR.poArrivedBody(Object.assign({}, stored, { systemId: "s1" }), "r", "K").cust, {});
  assert.deepEqual(POR.poOrderIds({ orderId: "o1", forOrders: [{ id: "o2" }, "o1", "o3", { no: "x" }] }), ["o1", "o2", "o3"]);
});

test("the customer label and the parts lane's search", () => {
  const cases = [
    [{ forStock: true, systemId: "s1" }, { customer: "Acme", site: "North" }, "\u{1F3EC} For stock (office inventory)"],
    [{ systemId: "s1" }, { customer: "Acme", site: "North" }, "Acme - North"],
    [{ systemId: "s1" }, { customer: "Acme" }, "Acme"],
    [{ cust: { name: "Joe's Diner" } }, null, "Joe's Diner"],
    [{}, null, "Shop stock / no customer"],
  ];
  for (const [p, sys, want] of cases) assert.equal(POR.poCustLabel(p, sys), want);
  const p = { id: "PO-26-12", vendorName: "Acme Supply", orderNo: "26-2002", quoteNo: "Q-7", notes: "rush", lines: [{ text: "Door closer", no: "DC-4", quick: "77" }] };
  for (const q of ["", "po-26-12", "ACME", "joe", "26-2002", "q-7", "RUSH", "closer", "dc-4", "77"]) assert.equal(POR.poLaneMatch(p, q, "Joe's Diner"), true, q);
  assert.equal(POR.poLaneMatch(p, "nothing", "Joe's Diner"), false);
});

test("what the link dialogs offer: a PO's work orders and a work order's POs", () => {
  const orders = [
    { id: "o1", no: "11", systemId: "s1", status: "done", created: "2026-12-01T10:00:00Z", type: "Rekey" },
    { id: "o2", no: "12", systemId: "s1", status: "cancel", created: "2026-12-03T10:00:00Z" },
    { id: "o3", no: "13", systemId: "s1", status: "new", created: "2026-12-05T10:00:00Z", caller: { name: "Ann", phone: "" } },
    { id: "o4", no: "14", systemId: "s2", status: "new", created: "2026-12-06T10:00:00Z" },
    { id: "o5", no: "15", cust: { name: "Joe's Deli" }, status: "new", created: "2026-12-07T10:00:00Z" },
  ];
  const ids = (r) => r.list.map((o) => o.id).join(",") || r.empty;
  const rows = [
    // [case, po, search, offered or the empty text]
    ["same system, newest first, no cancelled", { systemId: "s1" }, "", "o3,o1"],
    ["search by caller", { systemId: "s1" }, "ann", "o3"],
    ["no match", { systemId: "s1" }, "zz", "No work orders match \"zz\"."],
    ["by name without a system", { cust: { name: "JOE'S DELI " } }, "", "o5"],
    ["stock", { forStock: true, systemId: "s1" }, "", "This purchase order is \u{1F3EC} for stock - there's no customer to link a work order for."],
    ["no customer", {}, "", "Pick the customer on the purchase order first - only that customer's work orders can be linked."],
    ["a customer without work orders", { systemId: "s9" }, "", "No work orders for Acme yet."],
  ];
  for (const [label, po, q, want] of rows) assert.equal(ids(POR.poWOCands(po, orders, q, "Acme")), want, label);

  const pos = [
    { id: "PO-1", systemId: "s1", status: "ordered", created: "2026-12-01T10:00:00Z", lines: [{ text: "Closer" }] },
    { id: "PO-2", systemId: "s1", status: "cancel", created: "2026-12-02T10:00:00Z" },
    { id: "PO-3", systemId: "s1", status: "draft", created: "2026-12-03T10:00:00Z", orderId: "o3" },
    { id: "PO-4", systemId: "s1", status: "draft", created: "2026-12-04T10:00:00Z", forStock: true },
    { id: "PO-5", systemId: "s2", status: "draft", created: "2026-12-05T10:00:00Z", orderId: "o4", vendorName: "Acme Supply" },
    { id: "PO-6", systemId: "s1", status: "received", created: "2026-12-06T10:00:00Z", orderId: "o1" },
  ];
  const o = orders[2];
  const offered = (all, q) => POR.woPOCands(o, pos, all, q, () => "").map((p) => p.id).join(",");
  assert.equal(offered(false, ""), "PO-6,PO-1", "its customer's, newest first; cancelled, stock and its own left out");
  assert.equal(offered(true, ""), "PO-6,PO-5,PO-1", "all customers");
  assert.equal(offered(true, "acme"), "PO-5");
  assert.equal(offered(false, "closer"), "PO-1", "by line text");
  assert.equal(POR.woPOCands(o, Array.from({ length: 90 }, (_, i) => ({ id: "P" + i, systemId: "s1" })), false, "", () => "").length, 80);
  assert.equal(POR.woPOEmpty(false, "Acme", "x"), "No purchase orders for Acme that can be linked match \"x\" - tick All customers to see the rest.");
});

test("a PO made from a quote: its parts only, part numbers from the quote or the price list", () => {
  const list = { parts: [{ id: "p1", name: "Door closer", no: "DC-4", hot: "7" }, { id: "p2", name: "Cylinder", no: "CY-1", hot: "9" }] };
  const q = { id: "q1", name: "Front door", systemId: "s1", cust: { name: "Joe" }, orderId: "o3", orderNo: "13", lines: [
    { cat: "labor", text: "Install" }, { cat: "part", text: "door CLOSER", no: "", qty: 2 }, { cat: "part", text: "Odd part", no: "OP-1", qty: 0 },
    { cat: "part", text: "Mortise cylinder", no: "cy-1", qty: 1 }, { cat: "part", text: "  " }] };
  const r = POR.poFromQuoteWork(q, "Q-26-5", list, true);
  assert.deepEqual(r.w.lines.map((l) => [l.text, l.no, l.quick, l.qty]), [["door CLOSER", "DC-4", "7", 2], ["Odd part", "OP-1", "", 1], ["Mortise cylinder", "cy-1", "9", 1]],
    "by name, else by part #; quantity 0 orders one");
  assert.deepEqual([r.w.systemId, r.w.cust, r.w.quoteNo, r.w.orderId, r.w.orderNo, r.w.notes, r.w.status], ["s1", {}, "Q-26-5", "o3", "13", "From quote Q-26-5 - Front door", "draft"]);
  assert.deepEqual(POR.poFromQuoteWork(q, "Q-26-5", list, false).w.cust, { name: "Joe" }, "a customer not on file is copied");
  assert.equal(POR.poFromQuoteWork({ id: "q2", lines: [{ cat: "labor", text: "x" }] }, "Q-26-6", list, false).error,
    "Quote Q-26-6 has no parts to order. Add parts to the quote, or make a purchase order from \u{1F4E6} PO's.");
  assert.deepEqual(POR.poQuoteLine("q1", [{ id: "PO-1", quoteId: "q1", vendorName: "Acme", status: "ordered" }, { id: "PO-2", quoteId: "q9" }, { id: "PO-3", quoteId: "q1", status: "draft" }]),
    [{ id: "PO-1", text: " (Acme) ordered" }, { id: "PO-3", text: " not ordered yet" }]);
});
