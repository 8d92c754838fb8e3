// The customers' app's pure rules: the caller's texts and down statuses, the formats, the offline
// bar, and the key-change queue against a phone storage in memory.
const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./rules.js");

test("down statuses and the caller's texts", () => {
  for (const [status, down] of [[500, false], [501, false], [502, true], [503, true], [504, true], [505, false],
    [519, false], [520, true], [530, true], [531, false], [404, false]]) {
    assert.equal(R.isDownStatus(status), down, String(status));
  }
  assert.equal(R.callError(503, { error: "The office can't be reached right now." }, "the office").message,
    "The office can't be reached right now.");
  const down = R.callError(530, {}, "the office");
  assert.equal(down.message, "The office's server can't be reached right now. Try again in a little while, or call us.");
  assert.equal(down.down, true);
  assert.equal(down.status, 530);
  assert.equal(R.callError(500, {}, "Acme Locks").message, "Something went wrong. Try again.");
  assert.equal(R.callError(404, { error: "" }, "x").message, "Something went wrong. Try again.");
  const conn = R.connectionError();
  assert.deepEqual([conn.message, conn.down, conn.conn], ["No connection. Check your signal and try again.", true, true]);
  assert.equal(R.titleForm("the office"), "Welcome");
  assert.equal(R.titleForm("Acme Locks"), "Acme Locks");
  assert.equal(R.capitalised("the office"), "The office");
});

test("invite links, phone links and ids", () => {
  const key = "ABCDEFGHJKLMNPQRSTUVWXYZabcdef_-";
  assert.equal(R.inviteKey("/c/" + key), key);
  assert.equal(R.inviteKey("/c/" + key.slice(1)), "", "31 characters");
  assert.equal(R.inviteKey("/c/" + key + "x"), "");
  assert.equal(R.inviteKey("/c/" + key.slice(1) + "."), "");
  assert.equal(R.inviteKey("/"), "");
  assert.equal(R.telHref("(312) 555-0100 ext. 4"), "tel:31255501004");
  assert.equal(R.telHref("+1 312.555.0100"), "tel:+13125550100");
  const id = R.phoneId(() => [0, 35, 36, 71, 255, 1, 2, 3, 4], 1700000000000);
  assert.equal(id, "0z0z3" + "1234" + (1700000000000).toString(36));
  assert.match(id, /^[a-z0-9]{6,40}$/, "a message id the server takes");
});

test("days and moments", () => {
  const now = new Date(2026, 5, 1);
  assert.equal(R.fmtDay("2026-03-05", now), new Date(2026, 2, 5).toLocaleDateString(undefined, { weekday: "short", month: "short", day: "numeric" }));
  assert.match(R.fmtDay("2025-03-05", now), /2025/, "the year when it isn't this one");
  assert.doesNotMatch(R.fmtDay("2026-03-05", now), /2026/);
  assert.equal(R.fmtDay("soon", now), "soon");
  assert.match(R.fmtDate("2026-03-05"), /2026/);
  assert.equal(R.fmtDT("not a moment"), "");
});

test("the offline bar", () => {
  const at = Date.UTC(2026, 2, 5, 15, 4);
  assert.equal(R.barText({ offline: false, waiting: 0, shop: "the office" }), "");
  assert.equal(R.barText({ offline: false, waiting: 1, shop: "x" }), "⏳ Sending 1 key change saved on this phone…");
  assert.equal(R.barText({ offline: false, waiting: 3, shop: "x" }), "⏳ Sending 3 key changes saved on this phone…");
  assert.equal(R.barText({ offline: true, asOf: 0, waiting: 0, shop: "the office" }),
    "📴 The office's server can't be reached right now - you're using the copy saved on this phone. Keys can still be issued, returned and reported lost.");
  assert.equal(R.barText({ offline: true, asOf: at, waiting: 2, shop: "Acme" }),
    "📴 Acme's server can't be reached right now - you're using the copy saved on this phone (as of " + R.fmtDT(at) +
    "). Keys can still be issued, returned and reported lost · ⏳ 2 waiting to send.");
  assert.deepEqual(R.flushTexts(1, 0, "Acme"), ["✅ 1 key change saved on this phone was sent to Acme."]);
  assert.deepEqual(R.flushTexts(2, 2, "Acme"), ["✅ 2 key changes saved on this phone were sent to Acme.",
    "⚠ 2 key changes saved on this phone weren't accepted - see 🔑 Keys."]);
});

// A queue over storage in memory; answers[] decides each post in turn.
function rig(answers, opts = {}) {
  const store = new Map();
  const posted = [];
  let n = 0;
  const q = R.keyQueue({
    read: (k) => (store.has(k) ? JSON.parse(store.get(k)) : null),
    write: (k, v) => { if (opts.full) return false; store.set(k, JSON.stringify(v)); return true; },
    post: async (path, body) => {
      posted.push({ path, body });
      if (opts.during) opts.during(q, posted.length);
      const a = answers.shift();
      if (a === undefined || a === "ok") return { ok: true };
      const err = new Error(a.error || "refused");
      err.status = a.status;
      err.down = R.isDownStatus(a.status) || a.status === 0;
      throw err;
    },
    later: () => {},
    newId: () => "r" + ++n,
    nowISO: () => "2026-03-05T10:00:00.000Z",
    shop: () => "Acme",
  });
  return { q, store, posted, read: (k) => (store.has(k) ? JSON.parse(store.get(k)) : []) };
}

test("key changes: sent now, queued when down, kept in order", async () => {
  const r = rig(["ok", { status: 530 }]);
  assert.deepEqual(await r.q.send("/api/keys/issue", { unit: "a" }, "A"), { sent: true });
  assert.deepEqual(r.posted[0].body, { unit: "a", rid: "r1", at: "2026-03-05T10:00:00.000Z" });
  assert.deepEqual(await r.q.send("/api/keys/issue", { unit: "b" }, "B"), { queued: true });
  // A change made while one waits goes behind it without being tried.
  assert.deepEqual(await r.q.send("/api/keys/return", { unit: "c", rid: "mine", at: "then" }, "C"), { queued: true });
  assert.equal(r.posted.length, 2);
  const q = r.read("wcp:kq");
  assert.deepEqual(q.map((e) => [e.label, e.body.offline, e.body.rid]), [["B", true, "r2"], ["C", true, "mine"]]);
  assert.equal(q[1].body.at, "then", "the moment it was made is kept");
  // A refusal that isn't a down server is the shop's, passed on.
  const refused = rig([{ status: 409, error: "Someone else has that key." }]);
  await assert.rejects(refused.q.send("/api/keys/issue", {}, "x"), /Someone else has that key/);
  assert.equal(refused.q.waiting(), 0);
  // No room on the phone: refused with the sentence, never said queued.
  const full = rig([{ status: 503 }], { full: true });
  await assert.rejects(full.q.send("/api/keys/issue", {}, "x"),
    /Acme's server can't be reached and this phone has no room left to save it. Write it down and try again later./);
});

test("flushing the queue", async (t) => {
  const cases = [
    { name: "all sent", answers: ["ok", "ok"], sent: 2, bad: 0, left: [], failed: [] },
    { name: "first turned down, next still sent", answers: [{ status: 409, error: "Taken." }, "ok"], sent: 1, bad: 1, left: [], failed: ["A"] },
    { name: "401 keeps all", answers: [{ status: 401 }], sent: 0, bad: 0, left: ["A", "B"], failed: [] },
    { name: "down keeps the rest", answers: ["ok", { status: 0 }], sent: 1, bad: 0, left: ["B"], failed: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = rig(c.answers.slice());
      r.store.set("wcp:kq", JSON.stringify([{ path: "/p", body: { rid: "a" }, label: "A" }, { path: "/p", body: { rid: "b" }, label: "B" }]));
      const out = await r.q.flush();
      assert.deepEqual([out.sent, out.bad], [c.sent, c.bad]);
      assert.deepEqual(r.read("wcp:kq").map((e) => e.label), c.left);
      assert.deepEqual(r.read("wcp:kqf").map((e) => e.label), c.failed);
      if (c.failed.length) assert.deepEqual([r.read("wcp:kqf")[0].error, r.read("wcp:kqf")[0].failedAt], ["Taken.", "2026-03-05T10:00:00.000Z"]);
    });
  }
  await t.test("a change appended during a flush is kept and sent", async () => {
    const r = rig(["ok", "ok"], {
      during: (q, n) => {
        if (n === 1) {
          const list = JSON.parse(r.store.get("wcp:kq"));
          list.push({ path: "/p", body: { rid: "late" }, label: "L" });
          r.store.set("wcp:kq", JSON.stringify(list));
        }
      },
    });
    r.store.set("wcp:kq", JSON.stringify([{ path: "/p", body: { rid: "a" }, label: "A" }]));
    const out = await r.q.flush();
    assert.equal(out.sent, 2);
    assert.deepEqual(r.posted.map((p) => p.body.rid), ["a", "late"]);
    assert.deepEqual(r.read("wcp:kq"), []);
  });
  await t.test("the turned-down list keeps the last 30", async () => {
    const r = rig(Array.from({ length: 35 }, () => ({ status: 409 })));
    r.store.set("wcp:kq", JSON.stringify(Array.from({ length: 35 }, (_, i) => ({ path: "/p", body: { rid: "r" + i }, label: String(i) }))));
    await r.q.flush();
    const failed = r.read("wcp:kqf");
    assert.equal(failed.length, 30);
    assert.equal(failed[0].label, "5");
  });
});
