const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("../../../../shared/webui/kit.js"));
const L = require("./quotelink.js");

const orders = [
  { id: "o1", no: "1001", systemId: "acme" },
  { id: "o2", no: 1002, systemId: "", cust: { name: "Bo's <Deli>", phone: "555" } },
  { id: "o3", systemId: "zeta" },
];

test("the picker's work orders", () => {
  const ids = (q) => L.qlOrders(q, orders).map((o) => o.id);
  assert.deepEqual(ids({ systemId: "acme" }), ["o1"]);
  assert.deepEqual(ids({ cust: { name: "  bo's <deli> " } }), ["o2"]);
  assert.deepEqual(ids({ cust: { name: " " } }), ["o1", "o2", "o3"], "no customer yet: every work order");
});

test("the link action", async () => {
  const posted = [];
  const answer = (res) => async (body) => {
    posted.push(body);
    if (res instanceof Error) throw res;
    return res;
  };
  const stored = { id: "Q-26-5", no: "Q-26-5", orderId: "o1", orderNo: "1001", systemId: "acme" };
  const cases = [
    {
      name: "never saved, picked: kept on the screen copy with the order's customer",
      args: { saved: false, quote: { cust: {} }, order: orders[1] },
      want: { quote: { cust: { name: "Bo's <Deli>", phone: "555" }, orderId: "o2", orderNo: 1002 },
        message: "Work order <b>#1002</b> - linked when you save the quote." },
      posts: 0,
    },
    {
      name: "never saved, no customer, order with a key system: takes the system",
      args: { saved: false, quote: {}, order: orders[2] },
      want: { quote: { systemId: "zeta", orderId: "o3", orderNo: "o3" }, message: "Work order <b>#o3</b> - linked when you save the quote." },
      posts: 0,
    },
    {
      name: "never saved, unlinked",
      args: { saved: false, quote: { systemId: "acme", orderId: "o1", orderNo: "1001" }, order: null },
      want: { quote: { systemId: "acme" }, message: "Work order taken off." },
      posts: 0,
    },
    {
      name: "saved with unsaved changes: refused",
      args: { saved: true, changed: true, quote: { id: "Q-26-5" }, order: orders[0] },
      want: { quote: { id: "Q-26-5" }, error: "Save the quote first, then link it to a work order.", refused: true },
      posts: 0,
    },
    {
      name: "saved: posted, the answer taken",
      args: { saved: true, quote: { id: "Q-26-5" }, order: orders[0], by: "Sam",
        post: answer({ ok: true, data: { quote: stored, rev: "9-9-9" } }) },
      want: { quote: stored, rev: "9-9-9", message: "Quote <b>Q-26-5</b> linked to work order <b>#1001</b>." },
      posts: 1, body: { id: "Q-26-5", orderId: "o1", by: "Sam" },
    },
    {
      name: "saved, unlinked",
      args: { saved: true, quote: { id: "Q-26-5" }, order: null, by: "Sam",
        post: answer({ ok: true, data: { quote: { id: "Q-26-5" }, rev: "1" } }) },
      want: { quote: { id: "Q-26-5" }, rev: "1", message: "Quote <b>Q-26-5</b> unlinked from its work order." },
      posts: 1, body: { id: "Q-26-5", orderId: "", by: "Sam" },
    },
    {
      name: "refused by the server",
      args: { saved: true, quote: { id: "Q-26-5" }, order: orders[2], post: answer({ ok: false, data: { error: "That work order is for a different customer than the quote." } }) },
      want: { quote: { id: "Q-26-5" }, error: "That work order is for a different customer than the quote." },
      posts: 1,
    },
    {
      name: "refused without a sentence",
      args: { saved: true, quote: { id: "Q-26-5" }, order: orders[2], post: answer({ ok: false }) },
      want: { quote: { id: "Q-26-5" }, error: "Not saved." },
      posts: 1,
    },
    {
      name: "connection lost",
      args: { saved: true, quote: { id: "Q-26-5" }, order: orders[2], post: answer(new Error("Failed to fetch")) },
      want: { quote: { id: "Q-26-5" }, error: "Not saved: Failed to fetch" },
      posts: 1,
    },
  ];
  for (const c of cases) {
    posted.length = 0;
    const post = c.args.post || answer({ ok: true, data: {} });
    assert.deepEqual(await L.qlLink({ ...c.args, post }), c.want, c.name);
    assert.equal(posted.length, c.posts, c.name + ": posts");
    if (c.body) assert.deepEqual(posted[0], c.body, c.name + ": body");
  }
});

test("the quotes a work order's Link quote offers", () => {
  const quotes = [
    { id: "Q-1", no: "Q26-1", systemId: "acme", name: "Front doors", created: "2026-12-01T09:00:00.000Z" },
    { id: "Q-2", no: "Q26-2", systemId: "acme", status: "cancel", created: "2026-12-02T09:00:00.000Z" },
    { id: "Q-3", no: "Q26-3", systemId: "acme", orderId: "o1", created: "2026-12-03T09:00:00.000Z" },
    { id: "Q-4", no: "Q26-4", systemId: "acme", fromOrder: "o9", title: "Rekey\nback", created: "2026-12-04T09:00:00.000Z" },
    { id: "Q-5", no: "Q26-5", systemId: "", cust: { name: "Bo's <Deli>" }, created: "2026-12-05T09:00:00.000Z" },
    { id: "Q-6", no: "Q26-6", systemId: "zeta", created: "2026-12-06T09:00:00.000Z" },
  ];
  const ids = (o, all, q) => L.qlQuoteCands(quotes, o, all, q, (x) => (x.systemId === "zeta" ? "Zeta Bank" : "")).map((x) => x.id);
  const cases = [
    [orders[0], false, "", ["Q-4", "Q-1"], "the system's, newest first; not cancelled, not on this order already"],
    [orders[1], false, "", ["Q-5"], "a typed customer: the same name in any case"],
    [{ id: "o5", cust: { name: " " } }, false, "", [], "no customer: none until All customers"],
    [orders[0], true, "", ["Q-6", "Q-5", "Q-4", "Q-1"], "All customers"],
    [orders[0], true, "zeta", ["Q-6"], "searched by customer"],
    [orders[0], false, "rekey", ["Q-4"], "searched by title"],
    [orders[0], false, "q26-1", ["Q-1"], "searched by number"],
  ];
  for (const [o, all, q, want, why] of cases) assert.deepEqual(ids(o, all, q), want, why);
  const many = Array.from({ length: 90 }, (_, i) => ({ id: "Q" + i, systemId: "acme", created: String(1000 + i) }));
  assert.equal(L.qlQuoteCands(many, orders[0], false, "").length, 80);
});
