// The survey viewer's pure rules, run on the script as it is served (joined from fsurveys/).
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { runParts } = require("./parts.js");
Object.assign(globalThis, require("./kit.js"));  // the pages load the kit first

runParts(path.join(__dirname, "fsurveys", "parts.list"), "fsurveys.js");
const F = globalThis.FSV;

test("phone numbers", () => {
  for (const [typed, shown] of [
    ["512.555.1234 ext 9", "(512)555-1234 x9"],
    ["1 (512) 555-1234", "(512)555-1234"],
    ["512-555-1234 Extension 42", "(512)555-1234 x42"],
    ["512 555 1234x7", "(512)555-1234 x7"],
    ["555-CALL-NOW", "555-CALL-NOW"],
    ["555-1234", "555-1234"],
    ["  ", ""],
  ]) assert.equal(F.phone(typed), shown, typed);
});

test("typed prices and quantities", () => {
  for (const [typed, old, cents] of [["$1,234.5", 99, 123450], ["abc", 99, 99], ["", 99, null], [" 12 ", undefined, 1200],
    ["0.005", 1, 1], ["1.2.3", 5, 5]]) assert.equal(F.typedPrice(typed, old), cents, typed);
  for (const [typed, labor, q] of [["1.25", true, 1.25], ["1.25", false, 1], ["0", false, 1], ["x", true, 1], ["2000", false, 999],
    ["-3", true, 1], ["2.5", false, 3]]) assert.equal(F.typedQty(typed, labor), q, typed + (labor ? " labor" : ""));
});

test("new openings: next door, floor kept, copies leave this door's own keys out", () => {
  assert.equal(F.newOpening("n1", { door: "12", floor: "2" }).door, "13");
  assert.equal(F.newOpening("n1", { door: " 12 " }).door, "13");
  assert.equal(F.newOpening("n1", { door: "12A" }).door, undefined);
  assert.deepEqual(F.newOpening("n1", { door: "12A", floor: "2", lockType: "Deadbolt" }), { id: "n1", floor: "2" });
  const model = { id: "o1", door: "7", location: "Lobby", floor: "1", lockType: "Mortise lock", photos: [{ id: "p" }], notes: "n",
    imported: true, importedAt: "t", importedBy: "office", importedDoor: "D7", createdBy: "Tech", condition: "Good", existingKey: "AA",
    newKey: "AB", acNotes: "x", extraLocks: [{ lockType: "Deadbolt" }], recKeyway: "C" };
  const copy = F.newOpening("n2", model, true);
  assert.deepEqual(copy, { id: "n2", door: "8", floor: "1", lockType: "Mortise lock", extraLocks: [{ lockType: "Deadbolt" }], recKeyway: "C" });
  copy.extraLocks[0].lockType = "Changed";
  assert.equal(model.extraLocks[0].lockType, "Deadbolt", "the copy is a copy");
});

test("an opening's edit form moves an older new-hardware text into the notes", () => {
  for (const [o, notes, hw] of [
    [{ notes: " Sticks ", newHardware: " Lever trim " }, "Sticks\nNew hardware: Lever trim", ""],
    [{ newHardware: "Closer" }, "New hardware: Closer", ""],
    [{ notes: "As is", newHardware: "  " }, "As is", "  "],
    [{ notes: "As is" }, "As is", undefined],
  ]) {
    const w = F.forEdit(o);
    assert.deepEqual([w.notes, w.newHardware], [notes, hw], JSON.stringify(o));
  }
  const o = { newHardware: "x", photos: [{ id: "p" }] };
  F.forEdit(o).photos.push({ id: "q" });
  assert.deepEqual(o, { newHardware: "x", photos: [{ id: "p" }] }, "the survey's own opening is left alone");
});

test("the question before an opening is deleted", () => {
  for (const [o, q] of [
    [{ door: "7", photos: [{ id: "a" }, { id: "b" }] }, "Delete door 7 and its 2 photos from the survey?"],
    [{ door: "7", photos: [{ id: "a" }] }, "Delete door 7 and its 1 photo from the survey?"],
    [{ door: " 7 ", photos: [] }, "Delete door 7 from the survey?"],
    [{ door: "", location: "Lobby" }, "Delete this opening from the survey?"],
  ]) assert.equal(F.deleteQuestion(o), q);
});

test("an opening as the form leaves it", () => {
  const w = {
    extraLocks: [{ lockType: " Deadbolt ", junk: "x" }, { lockBrand: "  " }, {}],
    recExtraLocks: [{}],
    labor: [{ text: " Rekey ", qty: 1.25 }, { text: "  " }],
    addParts: [{ text: " Strike ", no: " ", price: 100 }, { text: "Hinge", no: " H-1 " }, { text: "" }],
    door: "5",
  };
  assert.deepEqual(F.cleanOpening(w), {
    extraLocks: [{ lockType: "Deadbolt" }],
    recExtraLocks: [],
    labor: [{ text: "Rekey", qty: 1.25 }],
    addParts: [{ text: "Strike", price: 100 }, { text: "Hinge", no: "H-1" }],
    door: "5",
  });
  assert.deepEqual(F.cleanOpening({ door: "1" }), { door: "1" }, "absent lists stay absent");
});

test("plain: page-only members out, pictures as id and caption", () => {
  const s = { id: "s1", _cust: { name: "A" }, _order: { id: "o" }, plans: [{ id: "p1", type: "pdf", name: "a.pdf", at: "t" }],
    openings: [{ id: "o1", photos: [{ id: "f1", caption: "Front", by: "T" }, { id: "f2" }] }, { id: "o2" }] };
  assert.deepEqual(F.plain(s), { id: "s1", plans: [{ id: "p1", caption: "" }],
    openings: [{ id: "o1", photos: [{ id: "f1", caption: "Front" }, { id: "f2", caption: "" }] }, { id: "o2" }] });
  assert.equal(s.openings[0].photos[0].by, "T", "the survey itself is left alone");
});

test("recommended work adds up the quantities in the order first met", () => {
  const ops = [{ action: "Rekey / re-pin", qty: "3" }, { action: "Replace lock" }, { action: "Rekey / re-pin" }, { action: "No work", qty: "9" },
    { action: "Replace lock", qty: "0" }, { action: "" }];
  assert.equal(F.workSummary(ops), "Rekey / re-pin: 4 · Replace lock: 2");
  assert.equal(F.workSummary([]), "");
});

test("the viewer's hardware rows", () => {
  const o = { lockBrand: "Schlage", lockModel: "None", lockType: "Mortise lock", cylinder: "Mortise cylinder", qty: "2", closerMfr: "None",
    closer: "old closer", closerAdjust: true, access: "None", acSystem: "Brand X", existingKey: "AA", extraLocks: [{}, { lockType: "Deadbolt", backset: "2-3/8" }],
    recCylinder: "Rim cylinder", recQty: "1", recAccess: "Card reader", recAcLock: "None", recAcFail: "Fail safe", newKey: "AB", lockNotes: "a\nb" };
  assert.deepEqual(F.hwRows(o, ""), [
    { k: "Lock", v: "Schlage · Mortise lock" },
    { k: "Cylinder", v: "Mortise cylinder × 2" },
    { k: "Lock 3", v: "Deadbolt · backset 2-3/8" },
    { k: "Closer", v: "needs adjustment" },
    { k: "Hardware notes", v: "a\nb" },
    { k: "Key stamp now", v: "AA" },
  ]);
  assert.deepEqual(F.hwRows(o, "rec"), [
    { k: "Cylinder", v: "Rim cylinder" },
    { k: "Access control", v: "Card reader" },
    { k: "Electric locking", v: "Fail safe" },
    { k: "Should be keyed to", v: "AB" },
  ]);
  assert.deepEqual(F.hwRows({ closer: "LCN 4040", closerAdjust: "true" }, ""), [{ k: "Closer", v: "LCN 4040" }]);
});

test("the two switches", () => {
  for (const [s, rec, labor] of [
    [{ incRec: false, incLabor: false, openings: [{ recKeyway: "C", labor: [{}] }] }, false, false],
    [{ openings: [{ recKeyway: "C" }] }, true, false],
    [{ openings: [{ recLockType: "None" }] }, false, false],
    [{ openings: [{ recExtraLocks: [{}] }] }, true, false],
    [{ openings: [{ recExtraLocks: [3] }] }, false, false],
    [{ openings: [{ newKey: "AB" }, { labor: [{ text: "x" }] }] }, true, true],
    [{ incRec: true, openings: [] }, true, false],
  ]) {
    assert.equal(F.recOn(s), rec, JSON.stringify(s));
    assert.equal(F.laborOn(s), labor, JSON.stringify(s));
  }
});

test("door line parts and item lines with money", () => {
  assert.equal(F.doorSize({ width: "3'0\"", height: "7'0\"" }), "3'0\" wide x 7'0\" tall");
  assert.equal(F.stile({ stileWidth: "2-1/4\"", doorMaterial: "Wood" }), "");
  assert.equal(F.stile({ stileWidth: "2-1/4\"", doorMaterial: "Aluminum storefront" }), "2-1/4\"");
  assert.equal(F.stile({ stileWidth: "n/a" }), "");
  const r = F.itemLines([{ text: "Cylinder", no: "C-1", qty: 2.5, price: 1250 }, { text: "Pin kit", qty: 1, price: "5" }, { text: "Labor", qty: 1.5, price: 333 }]);
  assert.deepEqual(r.lines, ["2.5 × Cylinder · Part # C-1 · $12.50 each = $31.25", "Pin kit", "1.5 × Labor · $3.33 each = $5.00"]);
  assert.equal(r.total, 3625);
  assert.equal(r.priced, true);
  assert.equal(F.itemLines([{ text: "x", price: "12" }]).priced, false);
  assert.equal(F.money(123456789), "$1,234,567.89");
  assert.equal(F.money(0), "$0.00");
});

test("list search and filters", () => {
  const list = [
    { id: "a", systemId: "S1", customer: "Acme", site: "North", title: "Rekey", createdBy: "Tom", status: "draft", doors: ["101 Lobby"], order: { no: 2604 } },
    { id: "b", systemId: "S2", customer: "Bolt Co", title: "", createdBy: "Ann", status: "submitted", doors: [], order: null },
    { id: "c", systemId: "S1", customer: "Acme", title: "Annex", createdBy: "Ann", status: "submitted", doors: ["7"], order: null },
  ];
  const ids = (o) => F.listView(list, o).rows.map((s) => s.id).join(",");
  assert.equal(ids({ search: "", filter: "all" }), "a,b,c");
  assert.equal(ids({ search: " ANN ", filter: "all" }), "b,c");
  assert.equal(ids({ search: "lobby", filter: "all" }), "a");
  assert.equal(ids({ search: "2604", filter: "all" }), "a");
  assert.equal(ids({ search: "", filter: "open" }), "a");
  assert.equal(ids({ search: "", filter: "done" }), "b,c");
  assert.equal(ids({ systemId: "S1", search: "", filter: "done" }), "c");
  assert.deepEqual(F.listView(list, { systemId: "S1", filter: "done" }).counts, { all: 2, open: 1, done: 1 });
  assert.equal(F.listView(list, { search: "nothing" }).rows.length, 0);
  // "Only" the open key system narrows the rows; the filters still count over every survey.
  const only = F.listView(list, { only: "S1", search: "", filter: "all" });
  assert.deepEqual(only.rows.map((s) => s.id), ["a", "c"]);
  assert.deepEqual(only.counts, { all: 3, open: 1, done: 2 });
  assert.equal(ids({ systemId: "S2", only: "S1", search: "", filter: "all" }), "b", "a fixed key system wins over Only");
});

test("the report information: the key system's customer, only PDF plans, the attached documents", () => {
  const s = { id: "s1", systemId: "SYS1", title: "Annex", createdBy: "Tom", created: "2026-03-04T09:15:00-06:00",
    customer: { name: "Typed Co", site: "Typed site", contact: "Dana", email: "dana@x.test" }, _cust: { name: "Acme", site: "North", onFile: true },
    openings: [{ id: "o1" }, { id: "o2" }], emailed: [{ to: "a@x.test" }],
    plans: [{ id: "pl1", type: "image", name: "lobby.jpg" }, { id: "pl2", type: "pdf", name: "Level 2.pdf", caption: "c" }, { id: "pl3", type: "pdf" }],
    prodDocs: ["d1", "d2"] };
  assert.deepEqual(F.reportInfo(s), { id: "s1", systemId: "SYS1", title: "Annex", customer: "Acme", site: "North", contact: "Dana",
    email: "dana@x.test", tech: "Tom", created: "2026-03-04T09:15:00-06:00", doors: 2, emailed: [{ to: "a@x.test" }],
    plans: [{ id: "pl2", name: "Level 2.pdf" }, { id: "pl3", name: "" }], prodDocs: [{ id: "d1" }, { id: "d2" }] });
  const own = F.reportInfo({ id: "s2", customer: { name: " Typed Co ", site: "Typed site" }, _cust: { name: "", onFile: false } });
  assert.deepEqual([own.customer, own.site, own.doors, own.plans, own.prodDocs], ["Typed Co", "Typed site", 0, [], []]);
});

test("the recommended twin of a field offers the installed field's list", () => {
  assert.equal(F.listFor("recLockBrand"), F.listFor("lockBrand"));
  assert.ok(F.listFor("recCloserMfr").startsWith("None;LCN"));
  assert.equal(F.listFor("backset"), "2-3/8\";2-3/4\";5\";7\";Other");
  assert.ok(!F.listFor("title"));
});

// The report's rows on the case file the C++ report rules read too: the page gives the report's
// results, or the difference the case names for the page.
test("the viewer's rows against the report's on the shared case file", () => {
  const { cases } = require("../../tests/fixtures/surveyreport.cases.json");
  const rows = (list) => list.map((r) => r.k + "=" + r.v).join(" | ");
  const items = (r) => r.lines.join(" | ") + " total " + r.total + (r.priced ? " priced" : "");
  const rules = {
    installed: (o) => rows(F.hwRows(o, "")),
    recommended: (o) => rows(F.hwRows(o, "rec")),
    stile: (o) => F.stile(o),
    doorSize: (o) => F.doorSize(o),
    hardware: (o) => items(F.itemLines(o.addParts)),
    labor: (s) => items(F.laborOn(s) ? F.itemLines(s.openings[0].labor) : F.itemLines([])),
    recOn: (s) => (F.recOn(s) ? "on" : "off"),
    laborOn: (s) => (F.laborOn(s) ? "on" : "off"),
    summary: (s) => F.workSummary(s.openings).split(" · ").join("; "),
  };
  for (const c of cases) assert.equal(rules[c.rule](c.record), "viewer" in c ? c.viewer : c.want, c.what);
});
