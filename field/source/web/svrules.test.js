// The survey screens' rules: new openings, the quote lines from recommended hardware, the report's
// Work line and the questions before deleting.
const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./svrules.js");

const DOOR12 = {
  id: "op000012", door: "12", location: "Room 12", notes: "sticks", condition: "Fair", floor: "2", createdBy: "Ann",
  imported: true, importedAt: "t", importedDoor: "12", closerAdjust: true,
  photos: [{ id: "ph000001", caption: "" }], doorType: "Single door", doorMaterial: "Hollow metal", frameMaterial: "Wood",
  height: "7'0\"", width: "3'0\"", thickness: "1-3/4\"", stileWidth: "", hand: "LH",
  lockType: "Mortise lock", lockBrand: "Schlage", cylinder: "Mortise cylinder", keyway: "C", qty: "2", acNotes: "wired",
  recLockType: "Cylindrical lever", recAcNotes: "rewire", extraLocks: [{ lockType: "Deadbolt" }], recExtraLocks: [{ lockType: "Deadbolt" }],
  action: "Rekey / re-pin", codeMeets: false,
};

test("+ Next opening after door 12: door 13 with the door facts and hardware, none of this door's own", () => {
  const o = R.nextOpening("op000013", DOOR12);
  assert.equal(o.door, "13");
  for (const k of ["doorType", "doorMaterial", "frameMaterial", "height", "width", "thickness", "lockType", "lockBrand", "cylinder",
    "keyway", "qty", "recLockType"]) assert.equal(o[k], DOOR12[k], k);
  assert.deepEqual(o.extraLocks, DOOR12.extraLocks);
  assert.deepEqual(o.recExtraLocks, DOOR12.recExtraLocks);
  assert.notEqual(o.extraLocks, DOOR12.extraLocks, "a copy, not the same list");
  assert.deepEqual(o.photos, []);
  for (const k of ["location", "notes", "condition", "acNotes", "recAcNotes", "hand", "action", "codeMeets", "imported", "floor"]) {
    assert.ok(!(k in o), k + " not copied");
  }
  assert.equal(R.nextOpening("x", { door: "12A" }).door, undefined, "no number after a door that isn't one");
});

test("+ Copy the last opening copies every field but its own list", () => {
  const o = R.copyOpening("op000013", DOOR12);
  assert.equal(o.id, "op000013");
  assert.equal(o.door, "13");
  for (const k of R.COPY_SKIP.filter((k) => k !== "id" && k !== "photos" && k !== "door")) assert.ok(!(k in o), k + " skipped");
  assert.deepEqual(o.photos, []);
  for (const k of ["hand", "action", "codeMeets", "lockType", "recLockType", "extraLocks"]) assert.deepEqual(o[k], DOOR12[k], k);
});

const LISTS = {
  parts: [
    { name: "Strike plate 4-7/8", no: "SP48", price: 1200 },
    { name: "Schlage mortise cylinder 1-1/8", no: "20-001", price: 3500 },
    { name: "Door closer LCN 4040XP", no: "4040XP", price: 29000 },
    { name: "Exact Part", no: "EX1", price: 700 },
  ],
  labor: [{ name: "Rekey / re-pin", price: 2500 }, { name: "Closer adjustment", price: 4000 }],
};

test("svQuoteLines: sums per kind, price list look-up, and what a one-word part may match", async (t) => {
  const rekey = (n) => ({ id: "o" + n, action: "Rekey / re-pin", qty: "4" });
  const cases = [
    { name: "four rekeys of 4 cylinders: one labor line of 16", s: { openings: [rekey(1), rekey(2), rekey(3), rekey(4)] },
      want: [{ cat: "labor", text: "Rekey / re-pin", qty: 16, price: 2500, listed: true }] },
    { name: "equal items summed ignoring case", s: { openings: [{ addParts: [{ text: "Hinge pin", qty: 2 }] }, { addParts: [{ text: "HINGE PIN", qty: 3 }] }] },
      want: [{ cat: "part", text: "Hinge pin", qty: 5 }] },
    { name: "a one-word part doesn't take a first match", s: { openings: [{ addParts: [{ text: "Strike", qty: 1 }] }] },
      want: [{ cat: "part", text: "Strike", qty: 1 }] },
    { name: "two words take the first match", s: { openings: [{ addParts: [{ text: "mortise cylinder", qty: 1 }] }] },
      want: [{ cat: "part", text: "Schlage mortise cylinder 1-1/8", qty: 1, no: "20-001", price: 3500, listed: true }] },
    { name: "an exact name wins even in one word", s: { openings: [{ addParts: [{ text: "exact part" }] }] },
      want: [{ cat: "part", text: "Exact Part", qty: 1, no: "EX1", price: 700, listed: true }] },
    { name: "a line's own price stays", s: { openings: [{ addParts: [{ text: "Exact Part", price: 99 }] }] },
      want: [{ cat: "part", text: "Exact Part", qty: 1, price: 99 }] },
    { name: "recommended closer by its model; adjustments as labor", s: { incRec: true, openings: [{ recCloserMfr: "LCN", recCloserModel: "4040XP", closerAdjust: true, doorAdjust: true }] },
      want: [{ cat: "part", text: "Door closer LCN 4040XP", qty: 1, no: "4040XP", price: 29000, listed: true },
        { cat: "labor", text: "Adjust door closer", qty: 1 }, { cat: "labor", text: "Adjust door", qty: 1 }] },
    { name: "labor takes a first match of one word", s: { openings: [{ labor: [{ text: "adjustment", qty: 2 }] }] },
      want: [{ cat: "labor", text: "Closer adjustment", qty: 2, price: 4000, listed: true }] },
    { name: "recommended lock and access control, not with the switch off", s: { incRec: false, openings: [{ recLockType: "Deadbolt" }] }, want: [] },
    { name: "recommended lock text", s: { incRec: true, openings: [{ recLockBrand: "Best", recLockModel: "9K", recLockType: "Cylindrical lever",
      recLockFunction: "Storeroom", recFinish: "626 / US26D satin chrome", recAccess: "Keypad", recAcSystem: "Acme", recAcLock: "Electric strike",
      recAcVoltage: "12 VDC", recAcFail: "Fail secure" }] },
    want: [{ cat: "part", text: "Best 9K Cylindrical lever - Storeroom - 626", qty: 1, no: "9K" },
      { cat: "part", text: "Access control: Keypad Acme", qty: 1 }, { cat: "part", text: "Electric strike 12 VDC - Fail secure", qty: 1 }] },
    { name: "labor lines only when labor is on", s: { incLabor: false, openings: [{ labor: [{ text: "Install", qty: 1.5 }] }] }, want: [] },
    { name: "no work, new hardware and quote needed are no lines", s: { openings: [{ action: "No work" }, { action: "Install new hardware" }, { action: "Quote needed" }] }, want: [] },
    { name: "a work naming no cylinder counts once", s: { openings: [{ action: "Repair", qty: "4" }] }, want: [{ cat: "labor", text: "Repair", qty: 1 }] },
  ];
  for (const c of cases) await t.test(c.name, () => assert.deepEqual(R.svQuoteLines(c.s, LISTS), c.want));
});

test("the quote draft and its toasts", () => {
  const s = { id: "sv0000aa", title: "Main St", orderId: "WO1", customer: { name: "Acme", city: "Springfield", site: "x" },
    openings: [{ id: "a" }, { id: "b" }] };
  const d = R.quoteDraft(s, [], { orderKnown: true, taxExempt: true });
  assert.equal(d.name, "Main St");
  assert.equal(d.title, "Hardware recommended in the door & lock survey (Main St) - 2 openings.");
  assert.equal(d.customer.name, "Acme");
  assert.ok(!("site" in d.customer));
  assert.equal(d.fromSurvey, "sv0000aa");
  assert.equal(d.fromOrder, "WO1");
  assert.equal(d.taxed, false);
  const one = R.quoteDraft({ id: "x", systemId: "SYS1", openings: [{}] }, [], {});
  assert.equal(one.name, "Door & lock survey");
  assert.equal(one.title, "Hardware recommended in the door & lock survey - 1 opening.");
  assert.equal(one.systemId, "SYS1");
  assert.ok(!("fromOrder" in one) && !("customer" in one));
  assert.equal(R.quoteToast([{ price: 1 }, { price: 2 }]), "Quote started with 2 lines - all priced from the price list.");
  assert.equal(R.quoteToast([{ price: 1 }, {}]), "Quote started with 2 lines - 1 not on the price list yet.");
});

test("the Work line and the delete questions count as the screens say", () => {
  assert.equal(R.workLine([{ action: "Rekey / re-pin", qty: "4" }, { action: "Rekey / re-pin" }, { action: "No work" }, { action: "Repair", qty: "2" }]),
    "Rekey / re-pin: 5 · Repair: 2");
  const s = { openings: [{ photos: [{ id: "a" }, { id: "b" }] }], plans: [{ id: "p" }] };
  assert.equal(R.deleteSurveyQuestion(s, "Acme"),
    "Delete this whole survey for Acme?\n\n1 opening, 3 photos / floor plan will be removed from every phone and from Tessary Zuriredu.");
  assert.equal(R.deleteSurveyQuestion({ openings: [] }, ""),
    "Delete this whole survey?\n\n0 openings, 0 photos will be removed from every phone and from Tessary Zuriredu.");
  assert.equal(R.deleteOpeningQuestion({ door: "7", photos: [{}, {}] }), "Delete door 7 and its 2 photos from the survey?");
  assert.equal(R.deleteOpeningQuestion({ photos: [] }), "Delete this opening from the survey?");
});

test("quotes linked quietly to a survey, and the customer's quotes the link window offers", () => {
  const sv = { id: "sv1", title: "Annex", systemId: "acme", orderId: "o7", quotes: ["Q-1"], quotesOff: ["Q-6"] };
  const old = "Hardware recommended in the door & lock survey (Annex) - 3 openings.";
  const cases = [
    ["made from this survey", { id: "Q-2", fromSurvey: "sv1", status: "draft" }, true],
    ["made from another survey", { id: "Q-3", fromSurvey: "sv9", status: "draft", systemId: "acme" }, false],
    ["another survey's, but for the survey's work order", { id: "Q-4", fromSurvey: "sv9", orderId: "o7" }, true],
    ["made at the office for the work order", { id: "Q-5", fromOrder: "o7", status: "sent" }, true],
    ["taken off this survey by hand", { id: "Q-6", fromSurvey: "sv1" }, false],
    ["linked already", { id: "Q-1", fromSurvey: "sv1" }, false],
    ["cancelled", { id: "Q-8", fromSurvey: "sv1", status: "cancel" }, false],
    ["declined", { id: "Q-9", fromSurvey: "sv1", status: "declined" }, false],
    ["older quote by title, name and key system", { id: "Q-10", title: old, name: "Annex", systemId: "acme" }, true],
    ["older quote named like any survey", { id: "Q-11", title: old, name: "Door & lock survey", systemId: "acme" }, true],
    ["older quote of another key system", { id: "Q-12", title: old, name: "Annex", systemId: "bake" }, false],
    ["older quote with another name", { id: "Q-13", title: old, name: "Lobby", systemId: "acme" }, false],
    ["a quote of the customer made otherwise", { id: "Q-14", title: "Rekey", name: "Annex", systemId: "acme" }, false],
  ];
  for (const [name, q, linked] of cases) assert.equal(R.quietLinks(sv, [q], sv.quotes).length === 1, linked, name);
  assert.deepEqual(R.quietLinks({ id: "sv2", title: "Annex", customer: { name: "bo's BAKERY" } },
    [{ id: "Q-20", title: old, name: "Annex", cust: { name: "Bo's Bakery" } }, { id: "Q-21", title: old, name: "Annex", fromOrder: "" }], []),
  ["Q-20"], "without a key system the customer's name decides, ignoring case");

  const list = [{ id: "Q-1", systemId: "acme", created: "2026-01-02" }, { id: "Q-2", systemId: "acme", created: "2026-03-01", status: "cancel" },
    { id: "Q-3", systemId: "acme", created: "2026-02-01" }, { id: "Q-4", systemId: "bake", created: "2026-04-01" },
    { id: "Q-5", cust: { name: "ACME" }, created: "2026-05-01" }];
  assert.deepEqual(R.customerQuotes(sv, list).map((q) => q.id), ["Q-3", "Q-1"], "same key system, not cancelled, newest first");
  assert.deepEqual(R.customerQuotes({ customer: { name: "acme " } }, list).map((q) => q.id), ["Q-5"], "by name without a key system");
  assert.deepEqual(R.customerQuotes({ customer: {} }, list), [], "no key system and no name: none");
});
