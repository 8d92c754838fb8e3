// The quote list each desk draws: the office's and the key shop's hook values (the key shop's
// program, heading and line, empty text, who made a quote, no online-answer notices or lane), and
// the shared drawing reading them. Elements are plain objects here; the browser tests draw them.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const rules = require("./quotelist.js");
Object.assign(globalThis, rules, require("./quoteedrules.js"));
globalThis.today = () => "2026-12-28";
// A node is {tag, attrs, kids}; its text is its kids' text.
globalThis.el = (tag, attrs, ...kids) => ({ tag, attrs: attrs || {}, kids: kids.flat(Infinity).filter((k) => k !== null && k !== undefined && k !== false), addEventListener() {} });
const textOf = (n) => (typeof n === "object" ? n.kids.map(textOf).join("") : String(n));
const find = (n, test) => (typeof n !== "object" ? null : n.attrs && test(n) ? n : n.kids.reduce((hit, k) => hit || find(k, test), null));
const byId = (box, id) => box.kids.reduce((hit, k) => hit || find(k, (n) => n.attrs.id === id), null);

const { QLUI } = require("./quotelistui.js");
const { KQ_LIST } = require("../../masterkey/source/web/app/ksquotes.js");

// The office's adapter run as the page runs it, with the page around it left out.
function officeHooks() {
  const ctx = { QLUI, qlPreparedBy: rules.qlPreparedBy, HOOKS: { revs: {}, afterLoad: [] }, SCREENS: { quotes: {} }, QUOTE_VIEWS: [], setInterval: () => 0 };
  vm.runInNewContext(fs.readFileSync(path.join(__dirname, "../../zuriredu/source/web/app/quotescreen.js"), "utf8"), ctx);
  return QLUI.hooks;
}
const OFFICE = officeHooks();

// The shared list drawn with a desk's values over a fixed state.
function drawn(values, state, more) {
  const st = Object.assign({ quotes: [], loaded: true, loading: null, error: "", pos: null, filter: "open", only: false, search: "" }, state);
  const loads = [];
  QLUI.hooks = Object.assign({}, values, {
    state: () => st, hasServer: () => true, load: () => { loads.push(1); return Promise.resolve(); }, render() {}, renderKeepFocus() {},
    current: () => null, mayNew: () => true, newQuote() {}, open() {}, orders: () => [], custOf: (q) => rules.qlCustomer(q, null),
    when: (iso) => iso, day: (iso) => iso.slice(0, 10), money: (c) => "$" + (c / 100).toFixed(2),
  }, more);
  const box = { kids: [], appendChild(n) { this.kids.push(n); return n; } };
  QLUI.draw(box);
  return { box, loads };
}

test("each desk's values for the list", () => {
  const rows = [
    ["programName", "TessaryZuriredu", "TessaryBitwell"],
    ["heading", null, "Quotes"],
    ["intro", null, "Quotes made here, in Tessary Zuriredu and on the technicians' phones (Tessary Rovarin). Prices come from Tessary Zuriredu > Settings > Pricing - the same list the invoices use."],
    ["empty", ["No quotes yet - use + New quote to write one (priced from Settings > Pricing, like the invoices)."],
      ["No quotes yet. Use ", ["b", "+ New quote"], " to make one - it's priced from Tessary Zuriredu > Settings > Pricing, like the invoices."]],
  ];
  for (const [key, office, shop] of rows) {
    assert.deepEqual(JSON.parse(JSON.stringify(OFFICE[key])), office, "office " + key);
    assert.deepEqual(KQ_LIST[key], shop, "key shop " + key);
  }
  assert.equal(typeof OFFICE.answers, "function", "the office tells answers given online");
  assert.equal(typeof OFFICE.lane, "function", "the office moves work orders on its Quotes lane");
  assert.equal(KQ_LIST.answers, null, "no online-answer notices at the key shop");
  assert.equal(KQ_LIST.lane, null, "no Quotes lane at the key shop");
});

test("who made a quote, at each desk", () => {
  const rows = [
    [{ createdBy: "Dana (dispatch)" }, "Dana", "Dana"],
    [{ createdBy: "Sam (key shop)" }, "Sam (key shop)", "Sam"],
    [{ createdBy: "Lee" }, "Lee", "Lee"],
    [{ createdBy: "" }, "zuriredu", "zuriredu"],
    [{ from: "field", tech: "Ray", createdBy: "Ray (field)" }, "Ray \u{1F4F1}", "Ray \u{1F4F1}"],
  ];
  for (const [q, office, shop] of rows) {
    assert.equal(OFFICE.preparedBy(q), office, "office " + JSON.stringify(q));
    assert.equal(KQ_LIST.preparedBy(q), shop, "key shop " + JSON.stringify(q));
  }
});

test("the list draws the desk's program, heading, line and empty text", () => {
  const off = drawn(OFFICE, {}).box;
  const shop = drawn(KQ_LIST, {}).box;
  assert.equal(textOf(byId(off, "qlNone")), "No quotes yet - use + New quote to write one (priced from Settings > Pricing, like the invoices).");
  const none = byId(shop, "qlNone");
  assert.equal(textOf(none), "No quotes yet. Use + New quote to make one - it's priced from Tessary Zuriredu > Settings > Pricing, like the invoices.");
  assert.equal(textOf(find(none, (n) => n.tag === "b")), "+ New quote", "the button's name in bold");
  assert.equal(off.kids.some((n) => n.tag === "h2" || n.attrs.id === "qlIntro"), false, "the office's view has no heading or line");
  assert.deepEqual([shop.kids[0].tag, textOf(shop.kids[0])], ["h2", "Quotes"]);
  assert.equal(textOf(byId(shop, "qlIntro")), KQ_LIST.intro);
  for (const [values, want] of [[OFFICE, "Run TessaryZuriredu to make quotes."], [KQ_LIST, "Run TessaryBitwell to make quotes."]]) {
    const { box } = drawn(values, {}, { hasServer: () => false });
    assert.equal(textOf(byId(box, "qlNoServer")), want);
  }
  const q = { id: "Q1", status: "sent", total: 100 };
  assert.equal(textOf(byId(drawn(KQ_LIST, { quotes: [q], filter: "declined" }).box, "qlNone")), "No quotes here.", "quotes on file, none in the chip");
});

test("the rows, chips and Only at each desk", () => {
  const quotes = [
    { id: "Q1", no: "Q1", status: "sent", systemId: "s1", createdBy: "Sam (key shop)", total: 10825, cust: { name: "Bolt" } },
    { id: "Q2", no: "Q2", status: "declined", systemId: "s2", createdBy: "Dana (dispatch)", total: 500, cust: { name: "Acme" } },
    { id: "Q3", no: "Q3", status: "draft", systemId: "s2", createdBy: "Dana (dispatch)", total: 700, cust: { name: "Acme" } },
  ];
  const chips = (box) => find(box, (n) => n.tag === "nav").kids.map(textOf);
  for (const values of [OFFICE, KQ_LIST]) {
    const all = drawn(values, { quotes }).box;
    assert.deepEqual(chips(all), ["Open (2)", "Accepted (0)", "Declined (1)", "Cancelled (0)", "All (3)"]);
    assert.equal(textOf(byId(all, "qlSum")), "2 quotes \u00B7 $115.25");
    const only = drawn(values, { quotes, only: true }, { current: () => ({ id: "s2", name: "Acme" }) }).box;
    assert.deepEqual(chips(only), ["Open (1)", "Accepted (0)", "Declined (1)", "Cancelled (0)", "All (2)"], "only the open customer's quotes");
    assert.equal(textOf(byId(only, "qlNew")), "+ New quote for Acme");
  }
  const row = (values) => find(drawn(values, { quotes }).box, (n) => n.attrs["data-quote"] === "Q1").kids.map(textOf);
  assert.equal(row(OFFICE)[4], "Sam (key shop)");
  assert.equal(row(KQ_LIST)[4], "Sam", "the key shop's maker without the desk");
});

test("a reload runs the desk's own after-load steps and none the key shop leaves out", async () => {
  const calls = [];
  QLUI.hooks = { answers: (quotes, fromFeed) => calls.push(["answers", quotes.length, fromFeed]), lane: () => calls.push(["lane"]) };
  QLUI.took([{ id: "Q1" }], true);
  await new Promise((r) => setTimeout(r, 80));
  assert.deepEqual(calls, [["answers", 1, true], ["lane"]]);
  QLUI.hooks = Object.assign({}, KQ_LIST);
  assert.doesNotThrow(() => QLUI.took([{ id: "Q1" }], true));
});
