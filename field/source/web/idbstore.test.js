// The phone's browser database with an in-memory IndexedDB: waiting changes outlive the app (a
// new page finds them in order, each technician only his own), and the saved copy's store.
const test = require("node:test");
const assert = require("node:assert/strict");
require("fake-indexeddb/auto");
const RvIdb = require("./idbstore.js");
const { Outbox } = require("./outbox.js");

// One page's outbox on the database; sent lists what it sent.
function page(tech, now, sent) {
  return new Outbox({
    store: RvIdb.store("wrv-outbox", "q", "k"), now: () => now, tech: () => tech, hasData: () => true,
    send: async (item) => { sent.push(item.rk); return {}; },
    later: () => 0, cancel: () => {}, hooks: {},
  });
}

test("waiting changes outlive the page, in order, per technician", async () => {
  const sent = [];
  const first = page("Ann", 5000, sent);
  await first.init();
  for (const rk of ["a", "b", "c"]) await first.add({ kind: "req", rk });
  const bob = page("Bob", 6000, sent);
  await bob.init();
  await bob.add({ kind: "req", rk: "bob's" });

  // The app closed and opened again, with the clock behind the stored numbers.
  const again = page("ann", 1000, sent);
  await again.init();
  assert.deepEqual(again.list().map((i) => i.rk), ["a", "b", "c"]);
  await again.add({ kind: "req", rk: "d" });
  assert.ok(again.list()[3].k > again.list()[2].k, "numbers go on after the stored ones");
  await again.flush();
  assert.deepEqual(sent, ["a", "b", "c", "d"]);

  const later = page("Ann", 9000, []);
  await later.init();
  assert.equal(later.count(), 0, "sent items are gone from the database");
  const bobAgain = page("Bob", 9000, []);
  await bobAgain.init();
  assert.deepEqual(bobAgain.list().map((i) => i.rk), ["bob's"], "another technician's item is kept");
});

test("the saved copy's store: get, put under a key, delete", async () => {
  const kv = RvIdb.store("wrv-cache", "kv", "");
  await kv.put("snap:ann", { at: 1, d: { orders: [] } });
  assert.deepEqual(await RvIdb.store("wrv-cache", "kv", "").get("snap:ann"), { at: 1, d: { orders: [] } });
  await kv.del("snap:ann");
  assert.equal(await kv.get("snap:ann"), undefined);
});
