// Work done with no signal: request ids, labels, the waiting requests laid over the phone's data,
// and the office's id replacing the phone's "p" + rid.
const test = require("node:test");
const assert = require("node:assert/strict");
const RvOffline = require("./offline.js");

test("request ids and action labels", () => {
  const rid = RvOffline.newRid(1767225600000, () => 0.5);
  assert.equal(rid, (1767225600000).toString(36) + "iiiiii");
  assert.match(RvOffline.newRid(Date.now(), Math.random), /^[0-9a-z]{14}$/);
  assert.equal(RvOffline.actLabel({ no: "26-1001" }, "onsite"), "#26-1001 Arrived on site");
  assert.equal(RvOffline.actLabel({ no: "⏳" }, "note"), "Note");
  assert.equal(RvOffline.actLabel({ no: 261002 }, "what"), "#261002 Update");
});

test("waiting requests laid over the data, once each", () => {
  const at = "2026-03-01T10:00:00Z";
  const items = [
    { kind: "req", rk: "keyorder", url: "/api/keyorder", label: "Key order for Acme", at,
      body: { rid: "r1", systemId: "acme1", type: "Key order - duplicate keys", keys: [{ symbol: "AA", qty: 2 }], notes: "n" } },
    { kind: "req", rk: "workorder", url: "/api/workorder", label: "New work order for Acme", at,
      body: { rid: "r2", systemId: "acme1", work: "Rekey", start: "later" } },
    { kind: "req", rk: "woact", url: "/api/wo/act?id=pr1", label: "Note", at, body: { rid: "r3", action: "note", note: "Bring blanks" } },
    { kind: "req", rk: "woact", url: "/api/wo/act?id=o1", label: "#1 Completed", at, body: { rid: "r4", action: "done" } },
    { kind: "req", rk: "docsign", url: "/api/wo/sign?id=o1", label: "Signed", at, body: { rid: "r5", docId: "d1", name: "Pat" } },
    { kind: "req", rk: "docsign", url: "/api/wo/sign?id=o1", label: "Signed", at, body: { rid: "r6", docId: "d2", name: "Lee" } },
    { kind: "survey", id: "v1" },
  ];
  const data = { orders: [{ id: "o1", no: "1", status: "onsite", docs: [{ id: "d1", sign: true }, { id: "d2", signed: "x" }] }] };
  RvOffline.layOver(data, items, { tech: "Ann", toShop: true });
  RvOffline.layOver(data, items, { tech: "Ann", toShop: true });
  const byId = Object.fromEntries(data.orders.map((o) => [o.id, o]));
  assert.deepEqual(Object.keys(byId), ["o1", "pr1", "pr2"], "each made order once");
  assert.equal(byId.pr1.status, "sent", "a key order to the key shop");
  assert.equal(byId.pr1.no, "⏳");
  assert.equal(byId.pr1.takenBy, "Ann (field)");
  assert.deepEqual(byId.pr1.fromField, { tech: "Ann", workOrder: "", rid: "r1" });
  assert.equal(byId.pr2.status, "dispatched");
  assert.equal(byId.pr2.notes, "Rekey");
  assert.deepEqual(byId.pr1.history.map((h) => h.note), [
    "⏳ Key order for Acme - saved on this phone, waiting to reach the office",
    "⏳ Note - Bring blanks (waiting to reach the office)",
  ], "the note once, on the order made offline");
  assert.equal(byId.o1.status, "done", "finished offline reads as the office writes it");
  assert.equal(byId.o1.history.length, 1);
  assert.deepEqual(byId.o1.docs[0]._signedPending, { name: "Pat", at });
  assert.equal(byId.o1.docs[1]._signedPending, undefined, "a signed document stays signed");
  const local = { orders: [] };
  RvOffline.layOver(local, items.slice(0, 1), { tech: "Ann", toShop: false });
  assert.equal(local.orders[0].status, "new");
});

test("the office's id replaces the phone's everywhere", () => {
  const data = { orders: [{ id: "pr1" }, { id: "o1" }] };
  const items = [
    { kind: "req", rk: "woact", url: "/api/wo/act?id=pr1", body: { rid: "r3" } },
    { kind: "req", rk: "keyorder", url: "/api/keyorder", body: { rid: "r9", workOrder: "pr1" } },
    { kind: "wophoto", o: "pr1", p: "x" },
    { kind: "req", rk: "woact", url: "/api/wo/act?id=pr10", body: { rid: "r4" } },
  ];
  RvOffline.replaceId(data, items, "pr1", "o26-1002");
  assert.deepEqual(data.orders.map((o) => o.id), ["o26-1002", "o1"]);
  assert.equal(items[0].url, "/api/wo/act?id=o26-1002");
  assert.equal(items[1].body.workOrder, "o26-1002");
  assert.equal(items[2].o, "o26-1002");
  assert.equal(RvOffline.orderOf(items[0]), "o26-1002");
  assert.deepEqual(RvOffline.replaceInList(["a", "pr1", "pr10"], "pr1", "o2"), ["a", "o2", "pr10"]);
  assert.equal(RvOffline.replaceInHash("#/wo/pr1", "pr1", "o2"), "#/wo/o2");
  assert.equal(RvOffline.replaceInHash("#/wo/pr10", "pr1", "o2"), "#/wo/pr10");
  assert.equal(items[3].url, "/api/wo/act?id=pr10", "another order's id that begins the same is left");
});

test("customers, contacts and paid marks laid over the data", () => {
  const at = "2026-03-01T10:00:00Z";
  const customer = (rid, extra) => ({ kind: "req", rk: "customer", url: "/api/customer", label: "New customer", at,
    body: Object.assign({ rid, customer: "Bay Co", cfg: { levels: 2, tmk: [{ b: "123" }] }, platform: "p1", keyway: "K1",
      contact: { name: "Pat", phone: "(555)111-2222", cell: "" }, authorized: "Pat", orderId: "o2" }, extra) });
  const items = [
    customer("r1", { id: "c1" }),
    customer("r2", { id: "c2", regNo: "R-9", orderId: "o1" }),
    customer("r3", { id: "m1" }),
    { kind: "req", rk: "contact", url: "/api/customer/contact", label: "Contact", at,
      body: { rid: "r4", id: "m1", contact: { name: "Lee", email: "lee@x.test" }, taxExempt: true } },
    { kind: "req", rk: "paid", url: "/api/invoice/paid", label: "Paid", at,
      body: { rid: "r5", id: "o1", method: "check", checkNo: "1001", photo: "data:image/jpeg;base64,AAAA" } },
  ];
  const data = {
    systems: [{ id: "m1", customer: "Master", regNo: "R-9", keySetup: "pending", platform: "pm", keyway: "KM",
      sigCard: { contact: { name: "Old", phone: "1" }, notes: "keep" }, taxExempt: false, poRequired: true }],
    orders: [{ id: "o1", systemId: "m1" }, { id: "o2", systemId: "" }],
  };
  RvOffline.layOver(data, items, { tech: "Ann" });
  RvOffline.layOver(data, items, { tech: "Ann" });
  const sys = Object.fromEntries(data.systems.map((s) => [s.id, s]));
  assert.deepEqual(Object.keys(sys), ["m1", "c1", "c2"], "each new customer once, an existing id left alone");
  assert.deepEqual(sys.c1.cfg, { levels: 2, tmk: [] }, "no keys on the phone's copy");
  assert.equal(sys.c1.keySetup, "pending");
  assert.deepEqual(sys.c1.sigCard.contact.phones, [{ type: "Office", num: "(555)111-2222" }]);
  assert.deepEqual([sys.c2.platform, sys.c2.keyway], ["pm", "KM"], "the master's platform and keyway");
  assert.deepEqual([sys.c2.keySys, sys.c2.keySetup], ["m1", undefined], "attached to the master, nothing for the key shop to set up");
  assert.deepEqual([sys.c1.keySys, sys.c1.keySetup], [undefined, "pending"]);
  assert.deepEqual([sys.c1.platform, sys.c1.keyway], ["p1", "K1"]);
  assert.equal(data.orders[1].systemId, "c1", "linked to its work order without a customer");
  assert.equal(data.orders[0].systemId, "m1", "a work order with a customer keeps it");
  assert.deepEqual(sys.m1.sigCard, { contact: { name: "Lee", phone: "1", email: "lee@x.test" }, notes: "keep" });
  assert.deepEqual([sys.m1.taxExempt, sys.m1.poRequired], [true, true], "only what was sent changes");
  assert.deepEqual(data.orders[0]._paidPending, { method: "check", checkNo: "1001", confirmNo: "", photo: true, date: at, by: "Ann" });
});
