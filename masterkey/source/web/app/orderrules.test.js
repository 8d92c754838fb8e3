// The key shop's work list rules: whose orders they are, the chips, their order, the stamp
// numbers, the ready note and the key order invoice's lines.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const R = require("./orderrules.js");

const cases = JSON.parse(fs.readFileSync(path.join(__dirname, "../../../../tests/fixtures/orderstatus.cases.json"), "utf8"));

test("every status shows the words the other programs show; any other status reads as New", () => {
  for (const c of cases.labels) assert.equal(R.orderLabel(c.status), c.label, c.status);
  for (const s of cases.unlisted.concat(["toString", "constructor"])) assert.equal(R.orderLabel(s), "New", JSON.stringify(s));
});

test("which orders are the key shop's, and which concern it", () => {
  const rows = [
    ["Key Shop as technician with bitwell false", { tech: "Key Shop", bitwell: false, status: "new" }, true],
    ["key-shop joined by a hyphen", { tech: " key-shop ", status: "dispatched" }, true],
    ["keyshop joined directly", { tech: "KEYSHOP" }, true],
    ["the key shop's own marker", { tech: "__bitwell__", bitwell: false }, true],
    ["a named technician", { tech: "Dana", bitwell: true, status: "sent" }, false],
    ["no technician, bitwell true", { bitwell: true, status: "new" }, true],
    ["no technician, bitwell false, sent", { bitwell: false, status: "sent" }, false],
    ["bitwell unset, in progress", { status: "progress" }, true],
    ["bitwell unset, new", { status: "new" }, false],
    ["key shopper is someone else", { tech: "Key shopper" }, false],
  ];
  for (const [what, o, want] of rows) assert.equal(R.assignedToShop(o), want, what);

  const concern = [
    ["a key order type", { type: "Key order - duplicate keys", status: "new" }, true],
    ["sent once and back with dispatch", { type: "Lockout", status: "hold", history: [{ status: "sent" }] }, true],
    ["ready", { type: "Lockout", status: "ready" }, true],
    ["a technician's job", { type: "Lockout", status: "dispatched", history: [{ status: "new" }] }, false],
  ];
  for (const [what, o, want] of concern) assert.equal(R.concernsShop(o), want, what);
});

test("a named technician's order is only under All; chips count the key shop's orders", () => {
  const orders = [
    { id: "a", type: "Key order - duplicate keys", status: "sent", bitwell: true },
    { id: "b", type: "Key order - duplicate keys", status: "dispatched", tech: "Dana" },
    { id: "c", type: "Lockout", status: "dispatched", tech: "Dana" },
    { id: "d", type: "Key order - duplicate keys", status: "ready", tech: "Key Shop", bitwell: false },
    { id: "e", type: "Key order - duplicate keys", status: "new", bitwell: true },
    { id: "f", type: "Key order - duplicate keys", status: "done", bitwell: true },
    { id: "g", type: "Key order - duplicate keys", status: "progress", bitwell: true },
    { id: "h", type: "Lockout", status: "done", tech: "Dana" },
  ];
  const pos = [{ id: "po1", orderId: "g", status: "ordered" }, { id: "po2", forOrders: ["a"], status: "received" }];
  assert.deepEqual(R.chipCounts(orders, pos), { todo: 1, ready: 1, parts: 1, done: 1, cancel: 0, notsent: 1, all: 8 });
  assert.deepEqual(R.chipRows("todo", orders, pos).map((o) => o.id), ["a"], "the technician's order b is not the key shop's");
  assert.ok(R.chipRows("all", orders, pos).some((o) => o.id === "c"));
  assert.ok(!["todo", "ready", "parts", "done", "cancel", "notsent"].some((k) => R.inChip(k, orders[2], pos)), "c only under All");
  // Without the purchase order list nothing waits for parts: g is to do again.
  assert.deepEqual(R.chipRows("todo", orders, null).map((o) => o.id).sort(), ["a", "g"]);
  // Once the purchase order is received, g is back under To do.
  assert.deepEqual(R.chipRows("todo", orders, [{ orderId: "g", status: "received" }]).map((o) => o.id).sort(), ["a", "g"]);
  assert.deepEqual(R.chipRows("parts", orders, [{ forOrders: ["g"], status: "draft" }]).map((o) => o.id), ["g"], "a draft waits too");
});

test("To do is sorted by priority, then the day needed (none last), then the moment received", () => {
  const at = (t) => [{ status: "sent", at: "2026-12-0" + t + "T10:00:00Z" }];
  const orders = [
    { id: "normal-late", status: "sent", bitwell: true, due: "2026-12-20", history: at(1) },
    { id: "normal-nodue", status: "sent", bitwell: true, history: at(1) },
    { id: "urgent", priority: "urgent", status: "sent", bitwell: true, due: "2026-12-30", history: at(1) },
    { id: "normal-early-b", status: "sent", bitwell: true, due: "2026-12-10", history: at(3) },
    { id: "normal-early-a", status: "progress", bitwell: true, due: "2026-12-10", created: "2026-11-01", history: at(2) },
    { id: "emergency", priority: "emergency", status: "progress", bitwell: true, history: at(5) },
    { id: "odd", priority: "soon", status: "sent", bitwell: true, due: "2026-12-09", history: at(4) },
  ];
  assert.deepEqual(R.chipRows("todo", orders, null).map((o) => o.id),
    ["emergency", "urgent", "odd", "normal-early-a", "normal-early-b", "normal-late", "normal-nodue"]);
  const done = [{ id: "x", type: R.KEY_ORDER_TYPES[0], status: "done", created: "2026-01-05" }, { id: "y", type: R.KEY_ORDER_TYPES[1], status: "done", updated: "2026-02-01" }];
  assert.deepEqual(R.chipRows("done", done, null).map((o) => o.id), ["y", "x"], "newest change first elsewhere");
  assert.equal(R.receivedAt({ created: "2026-01-01", history: [{ status: "sent", at: "A" }, { status: "new", at: "B" }, { status: "sent", at: "C" }] }), "C");
  assert.equal(R.receivedAt({ created: "2026-01-01", history: [] }), "2026-01-01");
});

test("key order type rules, summaries and the search text", () => {
  const rows = [
    ["a key order type", { type: "Key order - new keys / additional keys", parts: [{ text: "Lock" }] }, true],
    ["a rekey", { type: "Rekey - 4 doors", labor: [{ text: "Rekey" }] }, true],
    ["no parts, no labor", { type: "Lockout", parts: [{ text: "  " }] }, true],
    ["a work order with parts", { type: "Key shop work order", parts: [{ text: "Lock" }] }, false],
  ];
  for (const [what, o, want] of rows) assert.equal(R.isKeyOrder(o), want, what);
  const sys = { customer: "Vault Co", regNo: "R-77", symbolAlias: { AA: "A1" } };
  const o = { no: "26-14", caller: { name: "Ann" }, po: "PO9", notes: "Side door", keys: [{ symbol: "AA", qty: 2 }, { desc: "SC1 - code 12" }, { symbol: " " }],
    parts: [{ text: "Padlock", qty: 0 }], labor: [{ text: "Service call", qty: 1.5 }] };
  assert.equal(R.keysSummary(o, sys), "2 \u00d7 A1, 1 \u00d7 SC1 - code 12");
  assert.equal(R.workSummary(o), "1 \u00d7 Padlock, 1.5 \u00d7 Service call");
  const text = R.orderSearchText(o, sys);
  for (const w of ["26-14", "vault co", "r-77", "ann", "a1", "padlock", "po9", "side door"]) assert.ok(text.includes(w), w);
});

test("the stamp numbers proposed after the records, the ready note and overdue", () => {
  const sys = { issues: [{ symbol: "AA", keyNos: "1-10" }, { symbol: "AA", keyNos: "11-14" }, { symbol: "AB", keyNos: "40" }] };
  assert.equal(R.proposeKeyNos(sys, "AA", 2), "15-16");
  assert.equal(R.proposeKeyNos(sys, "aa", 1), "15");
  assert.equal(R.proposeKeyNos(sys, "AC", 3), "1-3");
  const notes = [["", "Ready for pickup"], ["Customer pickup", "Ready for pickup"], ["Deliver to customer", "Ready for deliver to customer"], ["Mail / ship", "Ready for mail / ship"]];
  for (const [d, want] of notes) assert.equal(R.readyNote({ delivery: d }), want, d);
  assert.equal(R.orderOverdue({ status: "sent", due: "2026-12-27" }, "2026-12-28"), true);
  assert.equal(R.orderOverdue({ status: "sent", due: "2026-12-28" }, "2026-12-28"), false);
  assert.equal(R.orderOverdue({ status: "done", due: "2026-12-01" }, "2026-12-28"), false);
  assert.equal(R.orderOverdue({ status: "sent" }, "2026-12-28"), false);
});

test("keys cut: one record per key line of the system, the order's id, the job site's id", () => {
  const master = { id: "m", customer: "Tower", issues: [] };
  const site = { id: "s", customer: "Tower", site: "Annex", keySys: "m" };
  const o = { id: "o26-3", no: "26-3", caller: { name: "Ann" }, keys: [{ symbol: "AA", qty: 2 }, { desc: "mailbox" }, { symbol: "AB", qty: 1 }] };
  let n = 0;
  const cut = R.cutRecords(o, site, master, (k) => (k.symbol === "AA" ? "15-16" : ""), "2026-12-28", () => "r" + ++n);
  assert.deepEqual(cut.records.map((r) => [r.id, r.symbol, r.qty, r.keyNos, r.orderId, r.siteId, r.notes]), [
    ["r1", "AA", 2, "15-16", "o26-3", "s", "Zuriredu order #26-3 \u00b7 Tower - Annex \u00b7 ordered by Ann"],
    ["r2", "AB", 1, "", "o26-3", "s", "Zuriredu order #26-3 \u00b7 Tower - Annex \u00b7 ordered by Ann"],
  ]);
  assert.equal(cut.text, "2 \u00d7 AA #15-16, 1 \u00d7 AB");
  const own = R.cutRecords(o, master, master, () => "", "2026-12-28", () => "x");
  assert.equal(own.records[0].siteId, undefined);
  assert.equal(own.records[0].notes, "Zuriredu order #26-3 \u00b7 ordered by Ann");
});

test("Make Invoice lines: the key type, quote lines first, no duplicates", () => {
  const priceList = { defaultKeyType: "std", keyTypes: [{ id: "std", name: "Standard key", no: "K1", price: 450 }, { id: "hs", name: "High security", no: "K9", price: 2500 }, { id: "", name: "No id" }] };
  const specs = { schlage: { keyType: "hs" }, best: { keyType: "gone" } };
  const sys = { platform: "schlage", keyNames: { AA: { name: "Office" } } };
  const o = { keys: [{ symbol: "AA", qty: 2 }, { desc: "Mailbox key" }], parts: [{ text: "Padlock", no: "P1", qty: 1, price: 1999 }], labor: [{ text: "Service", qty: 1, price: null }] };
  assert.deepEqual(R.invoiceLines(o, sys, priceList, specs, null), [
    { section: "keys", text: "High security - AA (Office)", no: "K9", qty: 2, price: "25.00" },
    { section: "keys", text: "Mailbox key", no: "K9", qty: 1, price: "25.00" },
    { section: "parts", text: "Padlock", no: "P1", qty: 1, price: "19.99" },
    { section: "labor", text: "Service", no: "", qty: 1, price: "" },
  ]);
  // A removed key type uses the default.
  assert.equal(R.invoiceLines({ keys: [{ symbol: "AB" }] }, { platform: "best" }, priceList, specs, null)[0].text, "Standard key - AB");
  assert.equal(R.orderKeyType({ keyTypes: [{ id: "x", name: " " }, { id: "y", name: "Y" }] }, specs, sys).id, "y", "a nameless key type doesn't count");
  // A quote's lines come first; the order's only when not on it, keys only when it has none.
  const quote = { lines: [{ section: "parts", text: "padlock ", no: "P1", qty: 1, price: 1500 }, { section: "labor", text: "Install", qty: 2, price: 5000 }] };
  assert.deepEqual(R.invoiceLines(o, sys, priceList, specs, quote).map((l) => l.section + ":" + l.text + ":" + l.price),
    ["parts:padlock :15.00", "labor:Install:50.00", "keys:High security - AA (Office):25.00", "keys:Mailbox key:25.00", "labor:Service:"]);
  const keyQuote = { lines: [{ section: "keys", text: "Keys as quoted", qty: 2, price: 300 }] };
  assert.deepEqual(R.invoiceLines(o, sys, priceList, specs, keyQuote).map((l) => l.text), ["Keys as quoted", "Padlock", "Service"]);
  assert.deepEqual(R.invoiceLines({}, null, priceList, specs, null), [{ section: "parts", text: "", no: "", qty: 1, price: "" }]);
});

test("the new work order's save checks, in their order, with their sentences", () => {
  const sys = { id: "vault", customer: "Vault Co" };
  const ctx = { sys, custName: "Vault Co", server: true, known: ["AA", "AB"], restricted: true, names: ["Ann Smith"] };
  const base = { caller: { name: "Ann Smith" }, verified: true, keys: [{ symbol: "AA", qty: 1 }] };
  const d = (more) => Object.assign({}, base, more);
  const rows = [
    ["no customer", d({}), { sys: null }, { stop: "Pick the customer, or type in the name of a customer who isn't on file." }],
    ["a typed customer is enough", d({ typed: { name: "Walk In" } }), { sys: null, known: null, restricted: false }, {}],
    ["a price that isn't a number", d({ parts: [{ text: "Padlock", price: "12,5x" }] }), {}, { stop: "The price for \"Padlock\" isn't a number." }],
    ["nothing on the order", d({ keys: [{ symbol: " " }], parts: [{ text: " " }] }), {}, { stop: "Add at least one key, part or labor line to the work order." }],
    ["keys without a caller", d({ caller: { name: " " } }), {}, { stop: "Type the name of the person ordering the keys." }],
    ["a key not in the system", d({ keys: [{ symbol: "zz" }] }), {}, { ask: "Key ZZ isn't in Vault Co's key system. Save the order anyway?" }],
    ["two keys not in the system", d({ keys: [{ symbol: "ZZ" }, { symbol: "AA" }, { symbol: "ZY" }] }), {}, { ask: "Keys ZZ, ZY aren't in Vault Co's key system. Save the order anyway?" }],
    ["answered yes, then the tick", d({ keys: [{ symbol: "ZZ" }], verified: false }), { asked: true },
      { stop: "Restricted system: verify Ann Smith's identity (ID / authorization) and tick \"Caller's identity verified\" before placing the key order." }],
    ["not on the card", d({ caller: { name: "Cy" }, verified: false }), {},
      { stop: "Restricted system: verify Cy's identity (ID / authorization) and tick \"Caller's identity verified\" before placing the key order. Cy is not on the signature card - they need written authorization." }],
    ["not restricted needs no tick", d({ verified: false }), { restricted: false }, {}],
    ["parts only need no tick and no caller", d({ keys: [], caller: {}, verified: false, parts: [{ text: "Padlock", price: "$19.99" }] }), {}, {}],
    ["without the server", d({}), { server: false }, { stop: "Run TessaryBitwell to make work orders." }],
  ];
  for (const [what, draft, more, want] of rows) assert.deepEqual(R.newOrderCheck(draft, Object.assign({}, ctx, more)), want, what);
});

// The shared money cases: a part's price as the check and the saved order read it (0 or more).
test("typed prices of the shared money cases on a new work order", () => {
  const { typed, typedForms } = require("../../../../tests/fixtures/money.cases.json");
  const ctx = { sys: null, custName: "", server: true, known: null, restricted: false };
  for (const c of typed) {
    const want = typedForms.zeroOrMore.includes("keyOrder") && "zeroOrMore" in c ? c.zeroOrMore : c.cents;
    const d = { typed: { name: "Walk In" }, how: "Walk-in", caller: { name: "Bo" }, keys: [], parts: [{ text: "Padlock", qty: "1", price: c.typed }] };
    if (want === null) assert.deepEqual(R.newOrderCheck(d, ctx), { stop: "The price for \"Padlock\" isn't a number." }, c.typed);
    else {
      assert.deepEqual(R.newOrderCheck(d, ctx), {}, c.typed);
      assert.equal(R.newOrderRecord(d, "26-40", { sys: null, now: "2026-12-28T15:00:00.000Z", phone: (p) => p }).parts[0].price, want, c.typed);
    }
  }
});

test("the new work order's members and its two history entries", () => {
  const phone = (p) => (p === "5125550100" ? "(512) 555-0100" : p);
  const now = "2026-12-28T15:00:00.000Z";
  const d = { typed: { name: " Walk In ", site: "", phone: "5125550100", city: " Austin" }, how: "Phone call", caller: { name: "Bo", phone: "5125550100" },
    verified: true, keys: [{ symbol: "aa", qty: "2.7" }, { desc: "Mailbox", qty: 0 }, { desc: " " }], parts: [{ text: "Padlock", no: "P".repeat(50), qty: "1.239", price: "1.005" }],
    labor: [{ text: "Rekey", qty: "-1", price: "" }], po: "X".repeat(70), notes: "n".repeat(2100), priority: "rush", delivery: "Mail / ship" };
  const o = R.newOrderRecord(d, "26-40", { sys: null, now, phone });
  assert.deepEqual([o.id, o.no, o.status, o.type, o.bitwell, o.tech, o.takenBy, o.orderedBy, o.priority, o.verifyNote],
    ["o26-40", "26-40", "sent", "Key shop work order", true, "", "Key shop", "Phone call", "normal", "ID / authorization checked by the key shop"]);
  assert.deepEqual(o.cust, { name: "Walk In", phone: "(512) 555-0100", city: "Austin" });
  assert.equal(o.newCust, true);
  assert.equal(o.systemId, undefined);
  assert.deepEqual(o.keys, [{ symbol: "AA", qty: 2, note: "" }, { desc: "Mailbox", qty: 1, note: "" }]);
  assert.deepEqual(o.parts, [{ text: "Padlock", no: "P".repeat(40), qty: 1.24, price: 101, note: "" }]);
  assert.deepEqual(o.labor, [{ text: "Rekey", qty: 1, price: null, note: "" }]);
  assert.equal(o.po.length, 60);
  assert.equal(o.notes.length, 2000);
  assert.deepEqual(o.history.map((h) => [h.status, h.by, h.note]), [
    ["new", "Key shop", "Work order taken by the key shop - phone call (2 \u00d7 AA, 1 \u00d7 Mailbox, 1.24 \u00d7 Padlock, 1 \u00d7 Rekey)"],
    ["sent", "Key shop", "With the key shop"],
  ]);
  const k = R.newOrderRecord({ how: "Walk-in", caller: { name: "Ann" }, keys: [{ symbol: "AA", qty: 1 }] }, "26-41", { sys: { id: "vault" }, now, phone });
  assert.deepEqual([k.type, k.systemId, k.cust, k.newCust, k.verified, k.verifyNote], [R.KEY_ORDER_TYPES[0], "vault", undefined, undefined, false, undefined]);
  assert.equal(k.history[0].note, "Key order taken by the key shop - walk-in (1 \u00d7 AA)");
});

test("a key line's warning: not in the system, not used at the job site's location, or none", () => {
  const known = ["AA", "AB", "BA"];
  const rows = [
    ["a key of the system, site uses every key", "AB", known, null, ""],
    ["a key ticked at the site", "AA", known, ["AA"], ""],
    ["a key of the master not ticked at the site", "AB", known, ["AA"], " \u26a0 not used at this location"],
    ["not a key of the system at all", "ZZ", known, ["AA"], " \u26a0 not in this system"],
    ["nothing typed", "", known, ["AA"], ""],
    ["no keys known (not set up)", "AA", null, null, ""],
  ];
  for (const [what, std, k, here, want] of rows) assert.equal(R.keyLineWarn(std, k, here), want, what);
});

test("overdue by purchase orders: two weekdays after the last receipt, never for a completed order whose parts came before 2026-11-14", () => {
  const at = (s) => new Date(s).getTime();
  const rows = [
    // [case, order, its purchase order status, now, overdue]
    ["received Friday, due end of Tuesday", { id: "a", status: "progress" }, { n: 1, open: 0, receivedAt: "2026-12-04T15:00:00" }, at("2026-12-08T22:00:00"), false],
    ["received Friday, Wednesday is late", { id: "a", status: "progress" }, { n: 1, open: 0, receivedAt: "2026-12-04T15:00:00" }, at("2026-12-09T08:00:00"), true],
    ["a purchase order still open", { id: "a", status: "progress" }, { n: 2, open: 1, receivedAt: "2026-12-04T15:00:00" }, at("2026-12-20T08:00:00"), false],
    ["invoiced", { id: "a", status: "done", invoice: { no: "1" } }, { n: 1, open: 0, receivedAt: "2026-12-04T15:00:00" }, at("2026-12-20T08:00:00"), false],
    ["done, parts before the cut-over day", { id: "a", status: "done" }, { n: 1, open: 0, receivedAt: "2026-11-13T23:00:00" }, at("2026-12-20T08:00:00"), false],
    ["done, parts on the cut-over day", { id: "a", status: "done" }, { n: 1, open: 0, receivedAt: "2026-11-14T00:30:00" }, at("2026-12-20T08:00:00"), true],
    ["no purchase orders: the due day", { id: "a", status: "sent", due: "2026-12-27" }, null, at("2026-12-28T08:00:00"), true],
  ];
  for (const [name, o, w, now, want] of rows) assert.equal(R.orderOverdue(o, "2026-12-28", w ? { a: w } : null, now), want, name);
});
