// The key shop's purchase order rules: key line texts, a new key line, the blank choices, the
// e-mail's words and what the screen leaves out; also the work order's history with stock POs.
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("./kit.js"), require("./money.js"));
globalThis.POR = require("./poedrules.js");
const POKS = require("./poshop.js");

const key = (o) => Object.assign({ kind: "key", keyCut: "blank", blank: "", keyNo: "", code: "", unit: "each", perBox: "", qty: 1, mtlSystem: "", mtlKeymark: "", mtlProfile: "", mtlStamp: "" }, o);

test("key line texts, with the high-security fields only for that vendor", () => {
  const mtl = { mtlSystem: "S-9", mtlKeymark: "", mtlProfile: "7x7", mtlStamp: "A1" };
  const cases = [
    [key({ keyCut: "cut", blank: "SC1", keyNo: "AA1", code: "R-77" }), false, "Cut key - SC1 - key # AA1 - code / reg # R-77"],
    [key({ keyCut: "cut", code: "R-77" }), false, "Cut key - code / reg # R-77"],
    [key({ blank: "SC1" }), false, "Key blanks - SC1"],
    [key({ blank: "SC1", unit: "box", perBox: "10" }), false, "Key blanks - SC1 - box of 10"],
    [key({ unit: "box", perBox: "9.6" }), false, "Key blanks - box of 10"],
    [key({ unit: "box", perBox: "" }), false, "Key blanks - by the box"],
    [key({ unit: "box", perBox: "0" }), false, "Key blanks - by the box"],
    [key(Object.assign({ keyCut: "cut", blank: "MT5" }, mtl)), true, "Cut key - MT5 - system S-9 - profile 7x7 - stamping A1"],
    [key(Object.assign({ keyCut: "cut", blank: "MT5" }, mtl)), false, "Cut key - MT5"],
  ];
  for (const [l, on, want] of cases) assert.equal(POKS.keyText(l, on), want, want);
  const saved = POKS.keySaved(key(Object.assign({ blank: "MT5" }, mtl)), false);
  assert.deepEqual([saved.mtlSystem, saved.mtlKeymark, saved.mtlProfile, saved.mtlStamp, saved.text], ["", "", "", "", "Key blanks - MT5"], "cleared for another vendor");
  assert.equal(POKS.keySaved(key(Object.assign({ blank: "MT5" }, mtl)), true).mtlProfile, "7x7");
  assert.deepEqual(["1", "2", "0"].map((q) => POKS.qtyText(key({ unit: "box", qty: q }))), ["1 box", "2 boxes", "0 boxes"]);
  assert.equal(POKS.qtyText({ qty: 3 }), "3");
});

test("a new key line and the switch to a cut key take the customer's keyway and number", () => {
  const sys = { keyway: "SC4", regNo: "R-12" };
  assert.deepEqual([POKS.newKey(sys)].map((l) => [l.keyCut, l.blank, l.code, l.qty, l.text]), [["cut", "SC4", "R-12", 1, "Cut key - SC4 - code / reg # R-12"]]);
  assert.deepEqual([POKS.newKey(null)].map((l) => [l.keyCut, l.blank, l.code, l.qty]), [["blank", "", "", 1]]);
  const l = POKS.toCut(key({ unit: "box", perBox: "50" }), sys);
  assert.deepEqual([l.keyCut, l.unit, l.code], ["cut", "each", "R-12"]);
  assert.equal(POKS.toCut(key({ code: "mine" }), sys).code, "mine", "a typed code stays");
});

test("a purchase order made from a work order: its keys and parts, linked to it", () => {
  const vault = { id: "vault", customer: "Vault Co", keyway: "SC1", regNo: "R-77" };
  const fromKeys = POKS.poFromOrder({ id: "o2601", no: "26-01", systemId: "vault", keys: [{ symbol: "AA", qty: 2 }, { symbol: "", desc: "" }, { desc: "Mailbox key", qty: 0 }],
    labor: [{ text: "Rekey", qty: 1 }] }, vault, (sym) => "X" + sym);
  assert.deepEqual([fromKeys.systemId, fromKeys.cust, fromKeys.orderId, fromKeys.orderNo, fromKeys.notes], ["vault", {}, "o2601", "26-01", "From order #26-01"]);
  assert.deepEqual(fromKeys.lines.map((l) => [l.kind, l.text, l.qty, l.note]),
    [["key", "Cut key - SC1 - code / reg # R-77", 2, "XAA"], ["key", "Cut key - SC1 - code / reg # R-77", 1, "Mailbox key"]], "no labor, no blank key entry");
  const typed = POKS.poFromOrder({ id: "o7", no: "", cust: { name: "Corner Deli", phone: "555" }, keys: [{ desc: "Padlock key", qty: 3 }],
    parts: [{ text: "Door closer", no: "DC-4", qty: 2, note: "brass" }, { text: " " }] }, null);
  assert.deepEqual([typed.systemId, typed.cust, typed.orderNo, typed.notes], ["", { name: "Corner Deli" }, "o7", "From order #o7"]);
  assert.deepEqual(typed.lines.map((l) => [l.kind || "part", l.text, l.no, l.qty, l.note]),
    [["key", "Key blanks", "", 3, "Padlock key"], ["part", "Door closer", "DC-4", 2, "brass"]]);
  assert.deepEqual(POKS.poFromOrder({ id: "o8", no: "26-08" }, null).lines.map((l) => [l.text, l.qty]), [["", 1]], "nothing on the order: one empty line");
});

test("key blank choices: key types, key parts, keyways, each once", () => {
  const got = POKS.blankChoices([{ name: "SC1" }, { name: "KW1" }], [{ name: "KW1" }, { name: "Key blank Y1", no: "Y-1" }, { name: "Blank ring" }, { name: "Door closer", no: "D" }], ["sc1", "Best A", "", "best a"]);
  assert.deepEqual(got, [
    { value: "SC1", label: "\u{1F511} Key type" }, { value: "KW1", label: "\u{1F511} Key type" }, { value: "Key blank Y1", label: "Part #Y-1" },
    { value: "Blank ring", label: "Part" }, { value: "Best A", label: "Keyway on file" },
  ]);
});

test("the e-mail's placeholders name the order in words", () => {
  const po = { id: "PO-7", vendorName: "Acme", neededBy: "2027-01-05", notes: " rush ", lines: [
    key({ keyCut: "cut", qty: 2 }), key({ unit: "box", qty: 1, perBox: "50" }), { text: "Cylinder", qty: 3 }] };
  const v = POKS.mailValues(po, { name: "Acme Supply", contact: "Dana Ruiz", account: "A-9" }, { day: (d) => d.slice(5), company: "Shop", signature: "Sig" });
  assert.deepEqual(v, { "first name": "Dana", vendor: "Acme Supply", "PO #": "PO-7", parts: "2 keys, 1 box of key blanks and 3 parts", "needed by": "01-05",
    "needed by note": "We need them by 01-05.", notes: "rush", "account #": "A-9", company: "Shop", signature: "Sig" });
  const none = POKS.mailValues({ id: "PO-8", vendorName: "Old", lines: [] }, null, {});
  assert.deepEqual([none.parts, none.vendor, none["needed by note"], none["first name"]], ["the items listed", "Old", "", ""]);
});

test("the key shop screen leaves out costs, bills, receipts and the missing-link chip", () => {
  const h = POKS.HOOKS;
  assert.deepEqual([h.cost, h.bills, h.receipts, h.addParts, h.missingChip, h.askArrived, h.server], [false, false, false, false, false, false, "TessaryBitwell"]);
  assert.deepEqual(h.chips.map((c) => c[1]), ["Open", "Not ordered yet", "Ordered", "Received", "All"]);
  assert.ok(!h.columns.some((c) => /cost/i.test(c)));
  const pos = ["draft", "ordered", "received", "cancel"].map((status) => ({ status }));
  assert.deepEqual(h.chips.map(([k]) => pos.filter((p) => POKS.poChip(k, p)).length), [2, 1, 1, 1, 4]);
});

test("a work order's history with its own and its stock POs, newest first", () => {
  const o = { id: "o13", no: "13" };
  const at = "2026-12-01T10:00:00Z";
  const pos = [
    { id: "PO-5", vendorName: "Acme", orderId: "o13", history: [{ at, note: "Ordered" }] },
    { id: "PO-6", forStock: true, forOrders: [{ id: "o13", no: "13" }, { id: "o9", no: "9" }], history: [
      { at, note: "Purchase order made", status: "draft" }, { at: "2026-12-02T10:00:00Z", note: "Stock for work orders #13, #9" }, { at, note: "Stock for work orders #9" }] },
    { id: "PO-7", forOrders: ["o9"], history: [{ at, note: "Stock for work orders #13" }] },
  ];
  assert.deepEqual(POR.woPoHist(pos, o, { stock: true }).map((l) => l.text), ["\u{1F6D2} Purchase order PO-5 placed from Acme", "\u{1F3EC} Stock purchase order PO-6 - this job is waiting on it"]);
  assert.deepEqual(POR.woPoHist(pos, o).map((l) => l.id), ["PO-5"], "the office's form has no stock lines");
  const merged = POR.woHistMerge([{ at, note: "a" }, { at, note: "b" }], [{ at, text: "po" }], { poLast: true });
  assert.deepEqual(merged.map((m) => (m.po ? m.po.text : m.own.note)), ["b", "a", "po"]);
});

test("linking from the work order: its customer's POs and the stock ones, each saying where it belongs", () => {
  const o = { id: "o13", no: "13", systemId: "vault" };
  const pos = [
    { id: "PO-1", systemId: "vault", orderId: "o13", created: "2026-12-05" },
    { id: "PO-2", systemId: "vault", orderId: "o9", orderNo: "9", created: "2026-12-04" },
    { id: "PO-3", systemId: "vault", created: "2026-12-06", lines: [{ text: "Door closer" }] },
    { id: "PO-4", systemId: "vault", status: "cancel", created: "2026-12-07" },
    { id: "PO-5", systemId: "other", created: "2026-12-07" },
    { id: "PO-6", forStock: true, forOrders: [{ id: "o13", no: "13" }, { id: "o9", no: "9" }], created: "2026-12-01" },
    { id: "PO-7", forStock: true, created: "2026-12-02" },
  ];
  const r = POKS.woLinkGroups(o, pos, "", "Vault Co");
  assert.deepEqual(r.groups.map((g) => [g.title, g.rows.map((x) => [x.po.id, x.where, x.route, x.body.orderId, x.body.add])]), [
    ["Vault Co's purchase orders", [["PO-3", "not linked yet", "/api/po/link", "o13", undefined], ["PO-1", "linked to this work order", "/api/po/link", "", undefined],
      ["PO-2", "linked to #9 (picking it moves it here)", "/api/po/link", "o13", undefined]]],
    ["\u{1F3EC} Stock purchase orders (several jobs can wait on one)", [["PO-7", "stock - no jobs yet", "/api/po/stockjob", "o13", true], ["PO-6", "stock for #13, #9", "/api/po/stockjob", "o13", false]]],
  ]);
  assert.deepEqual(POKS.woLinkGroups(o, pos, "closer", "Vault Co").groups.flatMap((g) => g.rows.map((x) => x.po.id)), ["PO-3"]);
  assert.equal(POKS.woLinkGroups(o, pos, "zzz", "Vault Co").empty, "No purchase orders match \"zzz\".");
  assert.equal(POKS.woLinkGroups({ id: "o1", cust: { name: "Joe" } }, [{ id: "PO-9", cust: { name: "JOE" } }], "", "Joe").groups[0].rows[0].po.id, "PO-9", "a typed name, any case");
  assert.equal(POKS.woLinkGroups({ id: "o1" }, [], "", "Joe").empty, "No purchase orders for Joe and no stock purchase orders open.");
  const many = Array.from({ length: 45 }, (_, i) => ({ id: "S" + i, forStock: true })).concat(Array.from({ length: 45 }, (_, i) => ({ id: "C" + i, systemId: "vault" })));
  assert.deepEqual(POKS.woLinkGroups(o, many, "", "Vault Co").groups.map((g) => g.rows.length), [40, 40]);
});

test("a stock PO's jobs: open work orders and the picked ones, picked first, then newest", () => {
  const orders = [
    { id: "a", no: "1", status: "sent", created: "2026-12-01", type: "Rekey" },
    { id: "b", no: "2", status: "done", created: "2026-12-05" },
    { id: "c", no: "3", status: "cancel", created: "2026-12-06" },
    { id: "d", no: "4", status: "new", created: "2026-12-04", caller: { name: "Lee" } },
    { id: "e", no: "5", status: "done", created: "2026-12-02" },
  ];
  const ids = (list) => list.map((o) => o.id);
  assert.deepEqual(ids(POKS.stockJobCands(orders, [], "", null)), ["d", "a"]);
  assert.deepEqual(ids(POKS.stockJobCands(orders, ["e"], "", null)), ["e", "d", "a"], "a picked job stays though done, first");
  assert.deepEqual(ids(POKS.stockJobCands(orders, [], "lee", null)), ["d"]);
  assert.deepEqual(ids(POKS.stockJobCands(orders, [], "vault", (o) => (o.id === "a" ? "Vault Co" : ""))), ["a"]);
  assert.equal(POKS.stockJobCands(Array.from({ length: 90 }, (_, i) => ({ id: "o" + i, status: "new" })), [], "", null).length, 80);
  assert.deepEqual([0, 1, 2].map(POKS.jobsPicked), ["0 jobs picked", "1 job picked", "2 jobs picked"]);
});
