// The shared quote editor: what each desk's editor holds differently, and the save as each desk
// sends it (the linked work order's number, a conflict answered with the stored copy).
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("./kit.js"), require("./quoteedrules.js"));
const { WQE } = require("./quoteeditor.js");

const office = WQE.desk("office");
const shop = WQE.desk("keyshop");

test("the desks' texts: the not-on-file note, nothing priced, placeholders and the new-quote hint", () => {
  const rows = [
    // [desk, not on file, nothing priced, name placeholder, scope placeholder, new-quote hint]
    [office, "Not on file - the details are kept on the quote. Make a call from it once it's accepted to add the customer.", undefined, undefined, undefined, undefined],
    [shop, "Not on file - the details are kept on the quote. Add the customer on the Systems tab once it's accepted.",
      "Nothing is priced yet in Tessary Zuriredu (Settings > Pricing) - type the lines and prices in here.",
      "e.g. Trinity Bank - new master key system", "e.g. Set up a new Medeco master key system: 40 cylinders pinned, 2 master keys, 60 change keys",
      "Pick the customer, describe the work and add the lines - start typing a description to pick it from Tessary Zuriredu > Settings > Pricing and the price fills in."],
  ];
  for (const [d, notOnFile, priced, name, title, hint] of rows) {
    assert.equal(d.notOnFile, notOnFile, d.desk);
    assert.equal(d.nothingPriced, priced, d.desk);
    assert.equal((d.placeholders || {}).name, name, d.desk);
    assert.equal((d.placeholders || {}).title, title, d.desk);
    assert.equal(d.newHint, hint, d.desk);
  }
  assert.deepEqual([office.orderNoInSave, shop.orderNoInSave], [false, true], "only the key shop names the linked work order in the save");
  assert.deepEqual([office.exemptUnticked, shop.exemptUnticked], [false, true]);
  assert.equal(WQE.desk("phone"), office, "an unknown desk is the office");
});

test("the technician list and the technician shown", () => {
  const cases = [
    // [desk, quote's technician, technicians on file, choices, shown]
    [office, "", ["Ann", "Bo"], [["", "\u2014 none \u2014"], ["Key shop", "Key shop"], ["Ann", "Ann"], ["Bo", "Bo"]], ""],
    [shop, "", ["Ann", "Bo"], [["Key shop", "Key shop"], ["Ann", "Ann"], ["Bo", "Bo"]], "Key shop"],
    [shop, "KEY-SHOP", ["Ann"], [["Key shop", "Key shop"], ["Ann", "Ann"]], "Key shop"],
    [shop, "keyshop", ["key shop", "Ann"], [["Key shop", "Key shop"], ["Ann", "Ann"]], "Key shop"],
    [shop, "Cy", ["Ann"], [["Key shop", "Key shop"], ["Ann", "Ann"], ["Cy", "Cy"]], "Cy"],
    [shop, "ann", ["Ann"], [["Key shop", "Key shop"], ["Ann", "Ann"]], "ann"],
    [shop, "key shops", [], [["Key shop", "Key shop"], ["key shops", "key shops"]], "key shops"],
  ];
  for (const [d, tech, techs, choices, shown] of cases) {
    assert.deepEqual(d.techChoices(tech, techs), choices, d.desk + " " + tech);
    assert.equal(d.techShown(tech), shown, d.desk + " " + tech);
  }
});

test("a new quote's start values at each desk", () => {
  const fresh = () => qeWorking(null, "2026-12-01");
  assert.deepEqual(office.newWork(fresh(), { id: "s", taxExempt: true }), fresh(), "the office starts from the plain working copy");
  for (const [sys, tax] of [[null, true], [{ id: "s" }, true], [{ id: "s", taxExempt: true }, false]]) {
    const w = shop.newWork(Object.assign(fresh(), { lines: [] }), sys);
    assert.equal(w.tech, "Key shop");
    assert.equal(w.tax, tax, JSON.stringify(sys));
    assert.deepEqual(w.lines, [{ cat: "part", text: "", no: "", qty: "1", price: "" }]);
  }
});

test("the key shop's accepted message, with and without the work order", () => {
  assert.equal(shop.acceptedHTML("Q-1", "26-5", esc), "Quote Q-1 accepted. When the work is done, open work order #26-5 and use <b>\u{1F9FE} Make Invoice</b> - it uses the quote's lines.");
  assert.equal(shop.acceptedHTML("Q-1", "", esc), "Quote Q-1 accepted. Use <b>\u{1F9FE} Make an invoice from this quote</b> when the work is done.");
  assert.equal(shop.acceptedHTML("<i>", "<b>", esc), "Quote &lt;i&gt; accepted. When the work is done, open work order #&lt;b&gt; and use <b>\u{1F9FE} Make Invoice</b> - it uses the quote's lines.");
});

test("a quote made from a work order takes its customer, caller, notes, sales people and tax", () => {
  const order = (more) => Object.assign({ id: "o9", no: "26-9", notes: "  Rekey the back office \n", sales: ["Ann", " ann ", ""], caller: { name: "Dana", phone: "210-555-0100" } }, more);
  const cases = [
    ["on file", order({ systemId: "s1" }), { id: "s1" }, { systemId: "s1", cust: {}, tax: true }],
    ["on file, tax exempt", order({ systemId: "s1" }), { id: "s1", taxExempt: true }, { systemId: "s1", cust: {}, tax: false }],
    ["typed, the caller fills contact and phone", order({ cust: { name: "Bolt Cafe" } }), null,
      { systemId: "", cust: { name: "Bolt Cafe", contact: "Dana", phone: "210-555-0100" }, tax: true }],
    ["typed, its own contact and phone kept", order({ cust: { name: "Bolt Cafe", contact: "Lee", phone: "1" } }), null,
      { systemId: "", cust: { name: "Bolt Cafe", contact: "Lee", phone: "1" }, tax: true }],
    ["typed, tax exempt, no caller", order({ cust: { name: "City", taxExempt: true }, caller: null }), null, { systemId: "", cust: { name: "City", taxExempt: true }, tax: false }],
  ];
  for (const [name, o, sys, want] of cases) {
    const got = shop.fromOrder(o, sys);
    assert.deepEqual({ systemId: got.systemId, cust: got.cust, tax: got.tax }, want, name);
    assert.equal(got.title, "Rekey the back office", name);
    assert.equal(got.fromOrder, "o9", name);
    assert.deepEqual(got.sales, ["Ann"], name);
    assert.deepEqual(got.lines, [{ cat: "part", text: "", no: "", qty: "1", price: "" }], name);
  }
  assert.equal(order({ cust: { name: "X" } }).cust.contact, undefined, "the order itself is left alone");
});

// The save with the desk's values and a fake server.
function desk(values, answer) {
  const seen = { bodies: [], puts: [], toasts: [] };
  for (const k of Object.keys(WQE.hooks)) delete WQE.hooks[k];
  Object.assign(WQE.hooks, values, {
    who: () => "Key shop", sysById: () => null, orderById: (id) => (id === "o5" ? { id: "o5", no: "26-5" } : null),
    api: async (path, opts) => {
      seen.bodies.push(opts.body);
      return answer(opts.body);
    },
    errText: async () => "refused", toast: (msg, kind) => seen.toasts.push({ msg, kind, dirty: WQE.S.dirty, saved: WQE.S.saved }),
    redraw: () => {}, put: (q, rev) => seen.puts.push([q.id, rev]),
  });
  return seen;
}
const reply = (status, j) => ({ status, ok: status < 300, clone: () => ({ json: async () => j }) });
globalThis.document = { getElementById: () => null };

test("the save: the key shop names the linked work order's number, or null; the office sends none", async () => {
  const cases = [
    // [desk, linked order, orderNo sent (undefined: not sent)]
    [shop, "o5", "26-5"],
    [shop, "", null],
    [shop, "o404", null],
    [office, "o5", undefined],
  ];
  for (const [values, orderId, want] of cases) {
    const seen = desk(values, (b) => reply(200, { quote: Object.assign({}, b, { id: "Q-1", total: 0 }), rev: "r2" }));
    WQE.start(null, Object.assign(qeWorking(null, "2026-12-01"), { cust: { name: "Bolt Cafe" }, orderId }));
    const q = await WQE.save("draft");
    assert.equal(q.id, "Q-1");
    assert.equal(seen.bodies[0].orderNo, want, values.desk + " " + orderId);
    assert.equal("orderNo" in seen.bodies[0], want !== undefined, values.desk + " " + orderId);
    assert.deepEqual(seen.puts, [["Q-1", "r2"]]);
  }
});

test("a save refused as a conflict puts the stored quote on screen, saved, before the refusal is shown", async () => {
  const stored = { id: "Q-7", status: "sent", updated: "2026-12-02T10:00:00Z", cust: { name: "Bolt Cafe" }, lines: [{ cat: "labor", text: "Rekey", qty: 1, price: 4000 }], name: "As stored" };
  const seen = desk(shop, () => reply(409, { quote: stored, error: "Quote Q-7 was changed on another computer." }));
  WQE.start(Object.assign({}, stored, { updated: "2026-12-01T10:00:00Z" }));
  WQE.S.w.name = "Mine";
  WQE.S.dirty = true;
  assert.equal(await WQE.save("sent"), null);
  assert.deepEqual(seen.puts, [["Q-7", ""]]);
  assert.equal(seen.toasts.length, 1);
  const shown = seen.toasts[0];
  assert.deepEqual([shown.msg, shown.kind, shown.dirty, shown.saved], ["Quote Q-7 was changed on another computer.", "bad", false, stored]);
  assert.equal(WQE.S.w.name, "As stored");
  assert.equal(WQE.S.w.tech, "Key shop", "the key shop's technician shown on the stored copy");
});
