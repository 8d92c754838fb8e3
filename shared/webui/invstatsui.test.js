// The invoice statistics both desks run: each desk's values (the office's late list and table by
// customer type, the key shop's "Type" column, direct printing and footnote) and what the screen
// works out for a period and a technician.
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("./kit.js"), require("./money.js"));
const D = require("./invdoc.js");
const S = require("./invstatsui.js");

test("each desk's values: what the key shop's statistics leave out or show otherwise", () => {
  const office = S.desk("office");
  const shop = S.desk("keyshop");
  const text = (note) => (typeof note === "string" ? note : note.map(([t, b]) => (b ? "*" + t + "*" : t)).join(""));
  const rows = [
    // [value, office, key shop]
    ["lateCard", true, false],
    ["custTypes", true, false],
    ["typeLabel", "Call type", "Type"],
    ["printPick", true, false],
  ];
  for (const [key, want, wantShop] of rows) assert.deepEqual([key, office[key], shop[key]], [key, want, wantShop]);
  assert.equal(text(shop.statsNote), "Click a box to list its invoices; pick a technician to list only theirs (invoices made here are under *Key shop*). Totals include sales tax. " +
    "Time on site runs from the technician's *On site* tap to the next step on the order. The week starts Sunday.");
  assert.match(text(office.statsNote), /^The boxes count every invoice that isn't cancelled/);
  // The invoice documents' own desk values are the screen's, not copies of them.
  for (const name of ["office", "keyshop"]) for (const key of ["typeLabel", "custTypes", "statsNote", "madeBy", "pills"]) assert.equal(S.desk(name)[key], D.hooks(name)[key], name + " " + key);
  assert.equal(S.desk("nonsense"), office);
});

test("the screen's figures: the period's invoices newest first, by type only for the office, by technician only for all", () => {
  const now = new Date(2026, 11, 28, 15, 0).getTime(); // a Monday
  const at = (d, h) => new Date(2026, 11, d, h).toISOString();
  const o = (id, date, tech, total, more, inv) => ({ id, no: "N" + id, type: "Rekey", systemId: "s1", ...more, invoice: { no: "I" + id, date, tech, total, subtotal: total, tax: 0, ...inv } });
  const orders = [
    o("a", at(28, 9), "Sam", 1000, { custType: "Commercial" }),
    o("b", at(28, 11), "sam ", 3000),
    o("c", at(27, 10), "Key shop", 500, { custType: "Residential" }), // Sunday: this week, not today
    o("d", at(28, 12), "Sam", 9999, {}, { void: { reason: "x" } }),
    o("e", "not a date", "Sam", 700),
  ];
  const techs = ["Key shop", "Sam"];
  const sysOf = () => null;
  const office = S.model(S.desk("office"), orders, techs, { tech: "", period: "day" }, now, sysOf);
  assert.deepEqual(office.list.map((x) => x.id), ["b", "a"], "today's, newest first; cancelled and undated left out");
  assert.deepEqual(office.boxes.map((b) => [b.p.key, b.f.count, b.f.total]), [["day", 2, 4000], ["week", 3, 4500], ["month", 3, 4500], ["year", 3, 4500]]);
  assert.deepEqual(office.types.map((t) => [t.type, t.count]), [["Commercial", 1], ["Residential", 0], ["Government", 0], ["Not set", 1]]);
  assert.deepEqual(office.techRows.map(([t, f]) => [t, f.count]), [["Sam", 2]], "one technician whatever the case and blanks");
  assert.equal(office.heads[4], "Call type");
  assert.equal(office.csvName("2026-12-28"), "invoices_day_2026-12-28.csv");

  const shop = S.model(S.desk("keyshop"), orders, techs, { tech: "Key shop", period: "week" }, now, sysOf);
  assert.equal(shop.types, null, "no table by customer type");
  assert.equal(shop.techRows, null, "a technician picked: no table by technician");
  assert.deepEqual(shop.list.map((x) => x.id), ["c"]);
  assert.deepEqual(shop.heads, ["Invoice #", "Date", "Customer", "Work order", "Type", "Technician", "Subtotal", "Tax", "Total", ""]);
  assert.equal(shop.csvName("2026-12-28"), "invoices_week_Key_shop_2026-12-28.csv");
});
