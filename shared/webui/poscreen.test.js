// Each desk's hook values for the shared purchase order list and editor: the office's adapters
// (potab.js, poedit.js, polinkwo.js) and the key shop's (its potab.js, polinkdlg.js) run in a context of their own with the
// shared screens and the pure rules, and every difference between the desks is one value here.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const root = path.join(__dirname, "..", "..");
const read = (p) => fs.readFileSync(path.join(root, p), "utf8");
const kit = require("./kit.js");

// A node tree in place of the page's elements: enough to read the texts a hook draws.
const tree = (tag, attrs, ...kids) => ({ tag, attrs: attrs || {}, kids: kids.flat(Infinity).filter((k) => k !== null && k !== undefined && k !== false) });
const text = (n) => (typeof n === "string" ? n : Array.isArray(n) ? n.map(text).join("") : n && n.kids ? n.kids.map(text).join("") : "");

function desk(files, extra) {
  const ctx = vm.createContext(Object.assign({ console, module: undefined }, kit, { h: tree, el: tree, shell: {}, ui: {}, SCREENS: {}, HOOKS: {}, data: { systems: [], orders: [] } }, extra));
  for (const f of ["shared/webui/poedrules.js", "shared/webui/poscreen.js", "shared/webui/poeditor.js", "shared/webui/polinkui.js", ...files]) vm.runInContext(read(f), ctx, { filename: f });
  return ctx;
}

const office = desk(["zuriredu/source/web/app/potab.js", "zuriredu/source/web/app/poedit.js", "zuriredu/source/web/app/polinkwo.js"], { APS: { loaded: false }, PC: {} });
const shop = desk(["shared/webui/poshop.js", "masterkey/source/web/app/potab.js", "masterkey/source/web/app/polinkdlg.js"], { shopPO: { pos: null }, dlState: {} });
const O = office.WPOS.hooks;
const K = shop.WPOS.hooks;

test("each desk's list, editor and buttons differ by these hook values", () => {
  const has = (v) => v !== null && v !== undefined && v !== false;
  const rows = [
    ["the program named without a server", (A) => A.server, "TessaryZuriredu", "TessaryBitwell"],
    ["the list's columns", (A) => A.columns.join("|"), "PO #|Vendor|Customer|Parts|Status|Needed by|Made by|Our cost", "PO #|Vendor|Customer|Parts|Status|Needed by|Made by"],
    ["the chips", (A) => A.chips.map((c) => c[0] + (c[3] ? "?" : "")).join(" "), "open draft ordered received missing? all", "open draft ordered received all"],
    ["a cost cell in each row", (A) => has(A.costCell), true, false],
    ["costs in the editor", (A) => has(A.cost), true, false],
    ["typed parts added to the price list", (A) => has(A.addParts), true, false],
    ["a question after the parts are received", (A) => has(A.askArrived), true, false],
    ["links, bills and receipts cards", (A) => has(A.cards), true, false],
    ["the receipt upload button", (A) => has(A.extraButtons), true, false],
    ["the customer search (else a box of every customer)", (A) => has(A.custFind), false, true],
    ["the customer card of a search", (A) => has(A.custCard), false, true],
    ["the stock PO's waiting jobs", (A) => has(A.stockBox), false, true],
    ["the work order link among the buttons", (A) => A.linkButton, false, true],
    ["key line texts written again by the vendor", (A) => A.retext, false, true],
    ["its own key blank marks", (A) => has(A.blankChoices), false, true],
    ["needed-by days red while open", (A) => A.lateMark, false, true],
    ["the count under the table", (A) => A.countUnder, false, true],
    ["the head's note", (A) => A.intro, "Parts and keys the shop orders from its vendors - from the phones and from here. What each costs the shop comes from Settings > Pricing (our cost).", ""],
    ["the empty list with no POs at all", (A) => text(A.emptyAll()), "No purchase orders yet.", "No purchase orders yet. Use + New purchase order to make one."],
    ["the stock note", (A) => A.stockNote, " - parts for the office's own shelves. ", " "],
  ];
  for (const [what, get, want, wantShop] of rows) {
    assert.deepEqual(get(O), want, "office: " + what);
    assert.deepEqual(get(K), wantShop, "key shop: " + what);
  }
  // Both desks give every hook the shared screens call.
  const need = ["h", "hasServer", "list", "loaded", "err", "load", "retry", "ensure", "listState", "marks", "pills", "label", "qtyText", "day", "dateTime", "openPO", "openNew", "render",
    "renderKeepFocus", "getEd", "setEd", "tab", "showTab", "api", "errText", "by", "toast", "vendors", "vendorNote", "priceList", "systems", "sysById", "sysLabel", "work", "newKey", "keyText",
    "toCut", "openOrder", "print", "mail", "saveBody"];
  for (const k of need) {
    assert.equal(typeof O[k], "function", "office: " + k);
    assert.equal(typeof K[k], "function", "key shop: " + k);
  }
});

test("the Open chip: the office counts a received PO that misses its work order, the key shop does not", () => {
  const p = { id: "PO-1", status: "received", systemId: "s1", lines: [] };
  const chip = (A, k) => A.chips.find((c) => c[0] === k)[2];
  assert.equal(chip(O, "open")(p, { noWO: true, noBill: false }), true);
  assert.equal(chip(O, "open")(p, { noWO: false, noBill: false }), false);
  assert.equal(chip(K, "open")(p, K.marks(p)), false);
  assert.equal(chip(K, "open")({ status: "ordered" }, K.marks(p)), true);
});

test("key lines: the office's short text, the key shop's with the high-security fields by the vendor", () => {
  const l = { kind: "key", keyCut: "cut", blank: "SC4", keyNo: "AA1", code: "R-77", qty: 1, unit: "each", mtlProfile: "7x7" };
  vm.runInContext(`poks.vendors = [{ id: "v3", name: "Mul-T-Lock USA" }, { id: "v1", name: "Acme Supply" }];`, shop);
  assert.equal(O.keyText(l, { vendorId: "" }), "Cut key AA1 (SC4) code R-77");
  assert.equal(K.keyText(l, { vendorId: "v3" }), "Cut key - SC4 - key # AA1 - code / reg # R-77 - profile 7x7");
  assert.equal(K.keyText(l, { vendorId: "v1" }), "Cut key - SC4 - key # AA1 - code / reg # R-77");
  assert.equal(K.qtyText({ kind: "key", unit: "box", qty: 3 }), "3 boxes");
  assert.equal(O.qtyText({ kind: "key", unit: "box", qty: 3 }), "3");
});

test("the save body: a stock PO's jobs go with it at the key shop only", () => {
  const w = { forStock: true, forOrders: ["o1", "o2"] };
  assert.deepEqual(K.saveBody({ id: "" }, w), { id: "", forOrders: ["o1", "o2"] });
  assert.deepEqual(K.saveBody({ id: "" }, { forStock: false, forOrders: ["o1"] }), { id: "" });
  assert.deepEqual(O.saveBody({ id: "" }, w), { id: "" });
});

test("the link dialogs: each desk's words and what a new PO may link", () => {
  const LO = office.WPOL.hooks;
  const LK = shop.WPOL.hooks;
  const rows = [
    ["the work order search's hint", (A) => A.searchHint, "Search #, type, notes, caller, technician", "Search #, type, notes, caller"],
    ["a new PO links on screen, without a customer to any work order", (A) => !!A.newLinks && typeof A.pickNew === "function", false, true],
    ["the All customers tick", (A) => A.allToggle, true, false],
  ];
  for (const [what, get, want, wantShop] of rows) {
    assert.deepEqual(get(LO), want, "office: " + what);
    assert.deepEqual(get(LK), wantShop, "key shop: " + what);
  }
  // Without a customer, a new PO lists every open work order only where the desk allows it.
  const orders = [{ id: "o1", no: "1", status: "new", created: "2026-12-01" }, { id: "o2", no: "2", status: "cancel", created: "2026-12-02" }, { id: "o3", no: "3", status: "done", created: "2026-12-03" }];
  shop.data.orders = orders;
  assert.deepEqual(shop.WPOL.cands({}, "", "", true).list.map((o) => o.id), ["o3", "o1"]);
  assert.equal(shop.WPOL.cands({}, "nothing", "", true).empty, 'No work orders match "nothing".');
  shop.data.orders = [];
  assert.equal(shop.WPOL.cands({}, "", "", true).empty, "No work orders yet.");
});
