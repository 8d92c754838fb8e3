const test = require("node:test");
const assert = require("node:assert/strict");
const WCR = require("./callrules.js");
const WTK = require("./testkeys.js");
const { custSearch } = require("../../zuriredu/source/web/app/search.js");

const clone = (v) => JSON.parse(JSON.stringify(v));

test("validDraft: each check in its order, with its sentence", () => {
  const onFile = { id: "acme1", customer: "Acme", custType: "Commercial", sigCard: { notRequired: true } };
  const good = { caller: { name: "Ann" }, type: "Lockout", cust: {}, keys: [{ symbol: "", qty: 1, note: "" }] };
  const keyOrder = Object.assign({}, good, { type: WCR.KEY_DUP, keys: [{ symbol: "aa1", qty: 1, note: "" }] });
  const ctx = { sys: onFile, systems: [onFile], isNew: true, send: "", symbols: null };
  const cases = [
    ["nobody picked", Object.assign({}, good), { sys: null }, "Pick the customer (or enter a new customer's name)."],
    ["new customer without a name", Object.assign({}, good, { newCust: true, cust: { name: " " } }), { sys: null },
      "Pick the customer (or enter a new customer's name)."],
    // The customer check comes before the caller check.
    ["no caller either", Object.assign({}, good, { caller: { name: "" } }), { sys: null }, "Pick the customer (or enter a new customer's name)."],
    ["no caller", Object.assign({}, good, { caller: { name: "  " } }), {}, "Enter the caller's name."],
    ["no type, no caller type", Object.assign({}, good, { type: "" }), {}, "Select the call type under Call details."],
    ["new customer without a type", Object.assign({}, good, { newCust: true, cust: { name: "Bo" } }), { sys: null },
      "Pick the customer type for the new customer - Commercial, Residential or Government."],
    ["customer on file without a type", good, { sys: { id: "x1", customer: "Deli" } },
      "Pick Deli's customer type (Commercial, Residential or Government) - right under the customer. Every work order for them counts as that type."],
    ["an existing order of a customer without a type saves", good, { sys: { id: "x1", customer: "Deli" }, isNew: false }, ""],
    ["bill-to customer without the company", Object.assign({}, good, { newCust: true, cust: { name: "Bo", custType: "Commercial", thirdParty: true } }),
      { sys: null }, "Enter the Bill to company for this third-party customer."],
    ["PO required", good, { sys: Object.assign({}, onFile, { poRequired: true }) },
      "Acme requires a PO #. Enter it in PO / job # under Call details before saving the work order."],
    ["PO given", Object.assign({}, good, { po: "77" }), { sys: Object.assign({}, onFile, { poRequired: true }) }, ""],
    ["key order with only empty rows", Object.assign({}, keyOrder, { keys: [{ symbol: " ", note: "" }] }), {}, "Add at least one key to the order."],
    ["a description alone counts", Object.assign({}, keyOrder, { keys: [{ symbol: "", note: "front door" }] }), {}, ""],
    ["restricted without verification", keyOrder, { sys: Object.assign({}, onFile, { sigCard: {} }) },
      "Restricted system: verify the caller's identity (ID / authorization) and tick \"Caller's identity verified\" under Caller before placing the key order."],
    ["restricted and verified", Object.assign({}, keyOrder, { verified: true }), { sys: Object.assign({}, onFile, { sigCard: {} }) }, ""],
    ["symbols not in the system", Object.assign({}, keyOrder, { keys: [{ symbol: "aa1" }, { symbol: "zz9" }, { symbol: "ZZ9" }] }),
      { symbols: new Set(["AA1"]) }, "Not keys in this system: ZZ9. Check the symbol on the customer's key."],
    ["send without a technician", good, { send: "tech" }, "Pick the technician to send this call to."],
    // The key shop's own, shorter sentences.
    ["the key shop: customer on file without a type", good, { sys: { id: "x1", customer: "Deli" }, shop: true },
      "Pick Deli's customer type (Commercial, Residential or Government) - right under the customer."],
    ["the key shop: restricted without verification", keyOrder, { sys: Object.assign({}, onFile, { sigCard: {} }), shop: true },
      "Restricted system: verify the caller's identity (ID / authorization) and tick \"Caller's identity verified\" before placing the key order."],
    ["all good", good, {}, ""],
  ];
  for (const [name, d, over, want] of cases) assert.equal(WCR.validDraft(d, Object.assign({}, ctx, over)), want, name);
});

test("the sends offered: the key shop's and the technician's", () => {
  const none = { shop: false, tech: "" };
  const toTech = { shop: false, tech: "Save & send to technician" };
  const cases = [
    [{ tech: "Sam", status: "new" }, toTech],
    [{ tech: "Sam", status: "scheduled" }, toTech],
    [{ tech: "Sam" }, toTech, "no status reads as new"],
    [{ tech: "Sam", status: "hold" }, { shop: false, tech: "Save & send back to technician" }],
    [{ tech: "Sam", status: "dispatched" }, none, "already with the technician"],
    [{ tech: "Sam", status: "enroute" }, none],
    [{ tech: "Sam", status: "onsite" }, none],
    [{ tech: "Sam", status: "done" }, none],
    [{ tech: "Sam", status: "cancel" }, none],
    [{ tech: " ", status: "new" }, none],
    [{ tech: "", bitwell: true, status: "new" }, { shop: true, tech: "" }],
    [{ tech: "", bitwell: true, status: "hold" }, { shop: true, tech: "" }],
    [{ tech: "", bitwell: true, status: "sent" }, none, "at the key shop already"],
    [{ tech: "Key shop", status: "scheduled" }, { shop: true, tech: "" }, "a technician named key shop is the key shop"],
    [{ tech: "Sam", bitwell: true, status: "new" }, toTech, "a technician wins over the flag"],
  ];
  for (const [d, want, why] of cases) assert.deepEqual(WCR.sendOffers(d), want, why || JSON.stringify(d));
});

test("keepTyped fills only empty fields and says what it kept", () => {
  const sys = { id: "s1", customer: "Deli", site: "", sigCard: { contact: { name: "Pat", city: "", phones: [{ type: "Main", num: "" }] } } };
  const typed = { contact: "Joe", city: "Springfield", state: "il", zip: "62701", phones: [{ type: "Mobile", num: "(217) 555-0100" }],
    site: "Back lot", custType: "Residential", taxExempt: true };
  const res = WCR.keepTyped(sys, typed);
  assert.deepEqual(res, { added: ["city", "state", "ZIP", "phone number", "site", "tax exempt", "customer type"], kept: ["contact"] });
  assert.equal(sys.sigCard.contact.name, "Pat");
  assert.equal(sys.sigCard.contact.state, "IL");
  assert.deepEqual(sys.sigCard.contact.phones, [{ type: "Main", num: "(217) 555-0100" }], "the empty Main slot takes it");
  assert.deepEqual(WCR.keepTypedToasts("Deli", res), [
    "Added the city, state, ZIP, phone number, site, tax exempt and customer type you typed to Deli's customer record.",
    "Kept the contact already on file for Deli (different from what you typed) - change it on Signature cards & documents if it's wrong.",
  ]);
  // A phone already on file is not added again; a new one goes first as Office.
  const two = { customer: "Cafe", custType: "Commercial", sigCard: { contact: { phones: [{ type: "Mobile", num: "217-555-0100" }] } } };
  assert.deepEqual(WCR.keepTyped(two, { phones: [{ num: "2175550100" }], custType: "Residential" }), { added: [], kept: [] });
  WCR.keepTyped(two, { phones: [{ num: "217 555 0199" }] });
  assert.deepEqual(two.sigCard.contact.phones[0], { type: "Office", num: "217 555 0199" });
  assert.equal(two.custType, "Commercial");
});

test("street addresses compare in their short form; Already on file? leaves out other streets", () => {
  assert.equal(WCR.normStreet("12 North Main Street, Suite #4"), WCR.normStreet("12 n. main st ste 4"));
  assert.notEqual(WCR.normStreet("12 Main Street"), WCR.normStreet("14 Main Street"));
  const at = (id, customer, addr1, phone) => ({ id, customer, sigCard: { contact: { addr1, phones: [{ num: phone }] } } });
  const systems = [at("a", "Corner Deli", "5 Oak Avenue", "555-0001"), at("b", "Corner Deli", "9 Elm Road", "555-0002"),
    at("c", "Bakery", "", "(217) 555-1234"), at("d", "De", "", "")];
  const ids = (cust) => WCR.alreadyOnFile(systems, cust).map((s) => s.id);
  assert.deepEqual(ids({ name: "corner", addr1: "5 oak ave." }), ["a"]);
  assert.deepEqual(ids({ name: "corner" }), ["a", "b"]);
  assert.deepEqual(ids({ name: "de" }), [], "fewer than 3 characters match nothing");
  assert.deepEqual(ids({ name: "", phones: [{ num: "1-217-555-1234" }] }), ["c"]);
  const many = Array.from({ length: 8 }, (_, i) => at("m" + i, "Mart " + i, "", ""));
  assert.equal(WCR.alreadyOnFile(many, { name: "mart" }).length, 5);
  assert.equal(WCR.looksLikePhone("(217) 555-0100"), true);
  assert.equal(WCR.looksLikePhone("555 01"), false);
  assert.equal(WCR.looksLikePhone("7 Eleven 5550100"), false);
});

test("systemFromCall: a new customer's record", () => {
  const cust = { name: " Bo's Bikes ", site: "Main", custType: "Commercial", terms: "net30", state: "il", contact: "Bo", email: "b@x",
    phones: [{ type: "Office", num: "555-0100" }, { type: "Fax", num: "" }], custNotes: "gate code 4", regNo: "R".repeat(50) };
  const opts = { id: "L1", now: "2026-01-02T03:04:05.000Z", by: "Ann", order: "26-1000", callType: WCR.KEY_DUP, unsetPlatform: "unset" };
  const s = WCR.systemFromCall(cust, opts);
  assert.deepEqual(s, {
    id: "L1", customer: "Bo's Bikes", site: "Main", custType: "Commercial", taxExempt: false, poRequired: false, thirdParty: false,
    terms: "net30", platform: "unset", cfg: {}, keyNames: {}, doors: [], issues: [], locked: false, created: opts.now, updated: opts.now,
    keySetup: "pending", fromZuriredu: { at: opts.now, by: "Ann", order: "26-1000", callType: WCR.KEY_DUP, platformKnown: false },
    regNo: "R".repeat(40),
    sigCard: { contact: { name: "Bo", addr1: "", city: "", state: "IL", zip: "", email: "b@x", phones: [{ type: "Office", num: "555-0100" }] },
      notRequired: true },
    custNotes: "gate code 4",
  });
  const bt = WCR.systemFromCall({ name: "Site 9", terms: "net30", thirdParty: true, bt_name: "Big Co", bt_terms: "net45", sigNeed: true },
    Object.assign({}, opts, { callType: "Lockout", btId: "n12345678" }));
  assert.equal(bt.terms, undefined, "a bill-to customer's terms are the company's");
  assert.deepEqual(bt.billTo, { name: "Big Co", terms: "net45" });
  assert.equal(bt.billToId, "n12345678");
  assert.equal(bt.keySetup, "none");
  assert.equal(bt.sigCard.notRequired, undefined);
  assert.equal(WCR.systemFromCall({ name: "X", terms: "due" }, opts).terms, undefined);
  // The key set-up chosen on the call wins over what the call type needs.
  for (const [keySetup, callType, want] of [["none", WCR.KEY_DUP, "none"], ["pending", "Lockout", "pending"], ["", "Lockout", "none"], ["odd", WCR.KEY_DUP, "pending"]]) {
    assert.equal(WCR.systemFromCall({ name: "X", keySetup }, Object.assign({}, opts, { callType })).keySetup, want, keySetup + " " + callType);
  }
});

test("lookResults: bill-to groups first, other matches, 30 at most, the new-customer row", () => {
  const site = (id, customer, bt) => Object.assign({ id, customer }, bt ? { thirdParty: true, billTo: { name: bt } } : {});
  const systems = [site("s1", "Oak Plaza", "Oakridge Mgmt"), site("s2", "Elm Plaza", "Oakridge Mgmt"), site("s3", "Oak Cafe")];
  const rows = WCR.lookResults(systems, "oak", custSearch);
  assert.deepEqual(rows.map((r) => r.kind + ":" + (r.group ? r.group.name : r.sys ? r.sys.id : r.text || "")),
    ["bt:Oakridge Mgmt", "sys:s1", "sys:s2", "other:", "sys:s3", "new:oak"]);
  const many = Array.from({ length: 40 }, (_, i) => site("m" + i, "Mart " + i));
  const capped = WCR.lookResults(many, "mart", custSearch);
  assert.equal(capped.filter((r) => r.kind === "sys").length, 30);
  assert.equal(capped.filter((r) => r.kind === "other").length, 0, "no heading without groups");
  assert.deepEqual(capped.at(-1), { kind: "new", text: "mart" });
  assert.deepEqual(WCR.lookResults(many, "  ", custSearch), [{ kind: "new", text: "" }]);
});

test("saving: numbers without a server, history of a new call, a stored order's members kept", () => {
  assert.equal(WCR.nextLocalNo([{ no: "26-1004" }, { no: "25-2000" }, { no: "26-999" }, { no: "⏳ new" }], 2026), "26-1005");
  assert.equal(WCR.nextLocalNo([], 2027), "27-1000");
  const d = { status: "new", tech: "Sam", moreTechs: ["sam", "Lee", ""] };
  assert.deepEqual(WCR.newCallHistory(d, "tech", "T", "Ann").history.map((e) => e.status + ":" + e.note),
    ["new:Call taken", "dispatched:Sent to Sam and Lee"]);
  assert.deepEqual(WCR.newCallHistory(d, "", "T", "Ann"), { status: "new", history: [{ at: "T", by: "Ann", status: "new", note: "Assigned to Sam and Lee" }] });
  assert.deepEqual(WCR.newCallHistory({ status: "scheduled", quoteWait: true }, "shop", "T", "Ann").history.map((e) => e.status + ":" + e.note),
    ["sent:Call taken", "sent:On Quotes - waiting to hear back on the quote"]);
  // The key shop's note of the taking, in every entry that says it.
  for (const [send, want] of [["tech", ["new:Call taken in the key shop", "dispatched:Sent to Sam and Lee"]], ["shop", ["sent:Call taken in the key shop"]], ["", ["new:Assigned to Sam and Lee"]]]) {
    assert.deepEqual(WCR.newCallHistory(d, send, "T", "Key shop", "Call taken in the key shop").history.map((e) => e.status + ":" + e.note), want, send);
  }
  assert.deepEqual(WCR.newCallHistory({ status: "scheduled" }, "", "T", "Key shop", "Call taken in the key shop").history.map((e) => e.status + ":" + e.note),
    ["scheduled:Call taken in the key shop"]);

  const stored = { id: "o1", status: "ready", history: [{ note: "Call taken" }, { note: "Cut" }], trips: [1], invoice: { no: 5 },
    docs: [{ id: "d1" }], docsRemoved: [{ id: "d9" }] };
  const mine = { id: "o1", status: "new", notes: "call first", history: [{ note: "Call taken" }], docs: [{ id: "d2" }, { id: "d9" }] };
  const out = WCR.mergeSaved(mine, stored, "new", [], "T", "Ann");
  assert.equal(out.status, "ready", "a status set elsewhere stays when not changed here");
  assert.equal(out.notes, "call first");
  assert.deepEqual(out.history, stored.history);
  assert.deepEqual(out.trips, [1]);
  assert.deepEqual(out.invoice, { no: 5 });
  assert.deepEqual(out.docs, [{ id: "d1" }, { id: "d2" }]);
  assert.equal(WCR.mergeSaved(Object.assign({}, mine, { status: "hold" }), stored, "new", ["Unassigned"], "T", "Ann").status, "hold");
  assert.deepEqual(WCR.changeNotes({ tech: "Sam" }, { tech: "" }, ""), ["Unassigned"]);
  assert.deepEqual(WCR.changeNotes({ tech: "Sam" }, { tech: "Sam", quoteWait: true }, "tech"),
    ["Sent to Sam", "Moved to Quotes - waiting to hear back on the quote"]);
});

test("documents: id rule and refusals", () => {
  assert.equal(WCR.docId("L-1_x", "abc"), "l1x000-dabc");
  assert.equal(WCR.docId("A".repeat(60), "z"), "a".repeat(40) + "-dz");
  assert.equal(WCR.docRefusal({ name: "a.PDF", size: WCR.DOC_MAX }), "");
  assert.equal(WCR.docRefusal({ name: "a.pdf", size: WCR.DOC_MAX + 1 }), "a.pdf is larger than 100 MB");
  for (const name of ["noext", "run.exe", "dot."]) {
    assert.equal(WCR.docRefusal({ name, size: 1 }), name + ": this file type can't be attached (use PDF, Word, Excel, a picture or an email file)");
  }
});

test("test keys reminder when a technician is put on an order", () => {
  const kept = { customer: "Acme", testKeys: { has: true, desc: "hook 4" } };
  const out = { customer: "Acme", testKeys: { has: true, out: { tech: "Lee", at: "" } } };
  const cases = [
    [kept, "Sam", "", "\u{1F511} Acme has test keys - have Sam take them from the key shop (Test keys in the key shop - hook 4)."],
    [out, "Sam", "", "\u{1F511} Acme has test keys - they are signed out to Lee. Have them handed to Sam."],
    [out, " lee ", "", ""],
    [kept, "Sam", "sam", ""],
    [kept, "Key shop", "", ""],
    [kept, "", "", ""],
    [{ customer: "Acme", testKeys: { has: "yes" } }, "Sam", "", ""],
    [null, "Sam", "", ""],
  ];
  for (const [sys, tech, before, want] of cases) assert.equal(WTK.reminder(clone(sys), tech, before), want, JSON.stringify([sys, tech, before]));
});

test("the past-due question before a new work order", () => {
  const money = (c) => "$" + (c / 100).toFixed(2);
  const row = (n, pastDue) => ({ invoiceNo: "I" + n, date: "2026-01-0" + (n % 9 + 1), days: 40 + n, balance: 1000 * n, pastDue });
  assert.equal(WCR.pastDueQuestion("Acme", [row(1, false)], money), "");
  assert.equal(WCR.pastDueQuestion("Acme", null, money), "");
  assert.equal(WCR.pastDueQuestion("Acme", [row(1, true), row(2, false)], money),
    "\u26a0 Acme has 1 past due invoice - $10.00 owed:\n\n   Invoice I1  \u00b7  2026-01-02  \u00b7  41 days  \u00b7  $10.00\n\nTake this work order anyway?");
  const many = WCR.pastDueQuestion("Acme", Array.from({ length: 10 }, (_, i) => row(i + 1, true)), money);
  assert.match(many, /^\u26a0 Acme has 10 past due invoices - \$550\.00 owed:/);
  assert.equal(many.split("\n").filter((l) => l.startsWith("   Invoice")).length, 8);
  assert.match(many, /\n   \u2026 and 2 more\n\nTake this work order anyway\?$/);
});

test("registration number from dispatch: only while pending or none on file", () => {
  const cases = [
    [{ keySetup: "pending", regNo: "R-1" }, true],
    [{ regNo: "" }, true],
    [{ regNo: "  " }, true],
    [{ regNo: "R-1" }, false],
    [{ keySetup: "none" }, false],
    [{ keySetup: "pending", keySys: "gen3" }, false],
    [null, false],
  ];
  for (const [sys, want] of cases) assert.equal(WCR.regNoEditable(sys), want, JSON.stringify(sys));
});
