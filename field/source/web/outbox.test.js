// The phone outbox: order, merges, what each office answer does to the queue, and other
// technicians' items on the same phone.
const test = require("node:test");
const assert = require("node:assert/strict");
const { Outbox, makeSender, NO_STORE, RETRY_MS } = require("./outbox.js");

function httpError(status, message) {
  const e = new Error(message === undefined ? "Error " + status : message);
  e.status = status;
  return e;
}

// An outbox on a stored list, a sender that answers from a script, and a clock moved by hand.
function rig({ stored = [], answers = {}, now = 1000, tech = "Ann", failStore = false } = {}) {
  const db = new Map(stored.map((i) => [i.k, i]));
  const sent = [], toasts = [], timers = [], events = [];
  let clock = now;
  const store = {
    all: async () => [...db.values()].map((i) => Object.assign({}, i)),
    put: async (i) => { if (failStore) throw new Error("QuotaExceeded"); db.set(i.k, Object.assign({}, i)); },
    del: async (k) => { db.delete(k); },
  };
  const box = new Outbox({
    store, now: () => clock, tech: () => tech, hasData: () => true,
    send: async (item) => {
      sent.push(item.kind + ":" + (item.id || item.o || item.rk || item.k) + (item.seq !== undefined ? "#" + item.seq : ""));
      const a = answers[item.kind];
      const got = typeof a === "function" ? a(item) : a;
      if (got instanceof Error) throw got;
      return got || {};
    },
    later: (fn, ms) => { const t = { fn, at: clock + ms }; timers.push(t); return t; },
    cancel: (t) => { const i = timers.indexOf(t); if (i >= 0) timers.splice(i, 1); },
    hooks: {
      toast: (text) => toasts.push(text),
      reqFailed: (item, err) => events.push("failed " + item.rk + ": " + err.message),
      reqDone: (item) => events.push("done " + item.rk),
      forgetSurvey: (s) => events.push("forget " + s),
      signIn: () => events.push("sign in"),
      online: (on) => events.push(on ? "online" : "offline"),
    },
  });
  return {
    box, db, sent, toasts, timers, events,
    advance(ms) {
      clock += ms;
      const due = timers.filter((t) => t.at <= clock);
      for (const t of due) timers.splice(timers.indexOf(t), 1);
      return Promise.all(due.map((t) => t.fn()));
    },
  };
}

test("items go in order of k; the counter starts at the greater of the largest k and now", async () => {
  const r = rig({ stored: [{ k: 5000, tech: "Ann", kind: "req", rk: "b" }, { k: 4000, tech: "ann", kind: "req", rk: "a" }], now: 2000 });
  await r.box.init();
  await r.box.add({ kind: "req", rk: "c" });
  assert.deepEqual(r.box.list().map((i) => i.k), [4000, 5000, 5001]);
  const late = rig({ stored: [{ k: 10, tech: "Ann", kind: "req", rk: "a" }], now: 9000 });
  await late.box.init();
  await late.box.add({ kind: "req", rk: "b" });
  assert.deepEqual(late.box.list().map((i) => i.k), [10, 9001]);
  await r.box.flush();
  assert.deepEqual(r.sent, ["req:a", "req:b", "req:c"]);
  assert.equal(r.db.size, 0);
});

test("ten saves of one survey leave one item; a save sent while a newer one queued goes again", async () => {
  const r = rig();
  await r.box.init();
  for (let seq = 1; seq <= 10; seq++) await r.box.add({ kind: "survey", id: "v1", body: { n: seq }, base: null, seq });
  assert.equal(r.box.count(), 1);
  assert.equal(r.db.size, 1);
  assert.equal([...r.db.values()][0].seq, 10);

  // While seq 10 is on its way, seq 11 is queued: it replaces the body and is sent right after.
  let first = true;
  r.box.o.send = async (item) => {
    r.sent.push("survey#" + item.seq);
    if (first) { first = false; await r.box.add({ kind: "survey", id: "v1", body: { n: 11 }, seq: 11 }); }
    return { data: {} };
  };
  await r.box.flush();
  assert.deepEqual(r.sent, ["survey#10", "survey#11"]);
  assert.equal(r.box.count(), 0);
});

test("a caption change merges into a waiting one, never into the first item", async () => {
  const r = rig();
  await r.box.init();
  await r.box.add({ kind: "woedit", o: "o1", p: "p1", caption: "a" });
  await r.box.add({ kind: "woedit", o: "o1", p: "p1", caption: "b" });
  assert.equal(r.box.count(), 2, "the first item may be on its way");
  await r.box.add({ kind: "woedit", o: "o1", p: "p1", caption: "c" });
  await r.box.add({ kind: "woedit", o: "o1", p: "p1", remove: true });
  assert.deepEqual(r.box.list().map((i) => i.caption || "remove"), ["a", "c", "remove"]);
});

test("what each office answer does to the queue", async () => {
  // 409: dropped with its sentence, the rest still go.
  const refused = rig({ answers: { survey: httpError(409, "Too many openings.") } });
  await refused.box.init();
  await refused.box.add({ kind: "survey", id: "v1", body: {}, seq: 1 });
  await refused.box.add({ kind: "req", rk: "note" });
  await refused.box.flush();
  assert.deepEqual(refused.toasts, ["Not saved: Too many openings."]);
  assert.deepEqual(refused.sent, ["survey:v1#1", "req:note"]);
  assert.equal(refused.box.count(), 0);

  // A refused request goes to its failed handler.
  const req = rig({ answers: { req: (i) => (i.rk === "bad" ? httpError(400, "No such order.") : {}) } });
  await req.box.init();
  await req.box.add({ kind: "req", rk: "bad" });
  await req.box.add({ kind: "req", rk: "good" });
  await req.box.flush();
  assert.deepEqual(req.events.filter((e) => !/line/.test(e)), ["failed bad: No such order.", "done good"]);

  // 503, 408, 429 and no answer: the item stays first and the pass ends; 15 s later it goes again.
  for (const status of [503, 408, 429, 0]) {
    let fail = true;
    const r = rig({ answers: { req: () => (fail ? httpError(status) : {}) } });
    await r.box.init();
    await r.box.add({ kind: "req", rk: "a" });
    await r.box.add({ kind: "req", rk: "b" });
    r.timers.length = 0;
    await r.box.flush();
    assert.deepEqual(r.sent, ["req:a"], String(status));
    assert.equal(r.box.list()[0].rk, "a");
    assert.equal(r.events.includes(status ? "online" : "offline"), true, String(status));
    fail = false;
    await r.advance(RETRY_MS - 1);
    assert.equal(r.sent.length, 1, "not before 15 s");
    await r.advance(1);
    assert.deepEqual(r.sent, ["req:a", "req:a", "req:b"], String(status));
    assert.equal(r.box.count(), 0);
  }

  // 401 ends the pass and asks for sign-in.
  const out = rig({ answers: { req: httpError(401, "signin") } });
  await out.box.init();
  await out.box.add({ kind: "req", rk: "a" });
  await out.box.add({ kind: "req", rk: "b" });
  await out.box.flush();
  assert.deepEqual(out.sent, ["req:a"]);
  assert.ok(out.events.includes("sign in"));
  assert.equal(out.box.count(), 2);
});

test("410 forgets the survey and everything waiting for it", async () => {
  const r = rig({ answers: { photo: httpError(410, "This survey was deleted at the office.") } });
  await r.box.init();
  await r.box.add({ kind: "photo", s: "v1", o: "o1", p: "p1", full: "x" });
  await r.box.add({ kind: "survey", id: "v1", body: {}, seq: 3 });
  await r.box.add({ kind: "photodel", s: "v1", p: "p0" });
  await r.box.add({ kind: "survey", id: "v2", body: {}, seq: 1 });
  await r.box.flush();
  assert.deepEqual(r.toasts, ["This survey was deleted at the office. Your changes to it were not kept."]);
  assert.ok(r.events.includes("forget v1"));
  assert.equal(r.sent.length, 2);
  assert.match(r.sent[0], /^photo:/);
  assert.equal(r.sent[1], "survey:v2#1", "nothing else of v1 is sent");
  assert.equal(r.box.count(), 0);
  assert.equal(r.db.size, 0);
});

test("a refused receipt waits on hold and doesn't block what follows", async () => {
  const r = rig({ answers: { rcpt: httpError(400, "") } });
  await r.box.init();
  await r.box.add({ kind: "rcpt", body: { vendor: "Hardware" } });
  await r.box.add({ kind: "req", rk: "a" });
  await r.box.flush();
  assert.equal(r.box.count(), 1);
  assert.equal(r.box.list()[0].hold, "Not taken.");
  assert.equal([...r.db.values()][0].hold, "Not taken.", "stored on hold");
  assert.deepEqual(r.toasts, ["🧾 A receipt saved on this phone wasn't taken by the office: Not taken. - fix it on 🧾 Receipts."]);
  await r.box.flush();
  assert.deepEqual(r.sent, ["rcpt:" + r.box.list()[0].k, "req:a"], "the held receipt isn't sent again");
});

test("another technician's items are neither shown nor sent", async () => {
  const r = rig({ stored: [{ k: 1, tech: "Bob", kind: "req", rk: "bob" }, { k: 2, tech: "Ann", kind: "req", rk: "ann" }] });
  await r.box.init();
  assert.deepEqual(r.box.list().map((i) => i.rk), ["ann"]);
  await r.box.flush();
  assert.deepEqual(r.sent, ["req:ann"]);
  assert.deepEqual([...r.db.keys()], [1], "Bob's item stays stored");
});

test("an item the phone can't store is said once", async () => {
  const r = rig({ failStore: true });
  await r.box.init();
  await r.box.add({ kind: "req", rk: "a" });
  await r.box.add({ kind: "req", rk: "b" });
  assert.deepEqual(r.toasts, [NO_STORE]);
  assert.equal(r.box.count(), 2, "kept in memory");
});

test("the requests of each kind", async () => {
  const calls = [];
  const send = makeSender(
    async (method, p, body) => { calls.push([method, p, body]); return {}; },
    async (p) => { calls.push(["UP", p]); return p.includes("receipt") ? { tok: "t1" } : {}; },
    (item) => (item.p === "p2" ? "now & then" : undefined),
  );
  await send({ kind: "survey", id: "v 1", body: { a: 1 }, base: null });
  await send({ kind: "photo", s: "v1", o: "plans", p: "p1", at: "2026-01-01T10:00", caption: "x", thumb: "t", full: "f", name: "Floor 1.pdf" });
  await send({ kind: "wophoto", o: "o26-1", p: "p2", at: "a", caption: "old", full: "f" });
  await send({ kind: "woedit", o: "o26-1", p: "p2", remove: true });
  await send({ kind: "rcpt", body: { vendor: "V" }, blob: "b" });
  await send({ kind: "rcpt", body: { manual: true }, blob: "b" });
  await send({ kind: "rcpt", resubmit: true, body: { id: "R261230101500a1b2c3" }, blob: "b" });
  await send({ kind: "rcpt", resubmit: true, body: { id: "R261230101500a1b2c3" }, blob: null });
  assert.deepEqual(calls, [
    ["PUT", "/api/survey?id=v%201", { data: { a: 1 }, base: null }],
    ["UP", "/api/survey/photo?s=v1&o=plans&p=p1&kind=thumb"],
    ["UP", "/api/survey/photo?s=v1&o=plans&p=p1&kind=full&at=2026-01-01T10%3A00&caption=x&name=Floor%201.pdf"],
    ["UP", "/api/wo/photo?id=o26-1&p=p2&kind=full&at=a&caption=now%20%26%20then"],
    ["POST", "/api/wo/photo/edit?id=o26-1&p=p2", { remove: true }],
    ["UP", "/api/receipt/upload"],
    ["POST", "/api/receipt", { vendor: "V", tok: "t1" }],
    ["POST", "/api/receipt", { manual: true }],
    ["UP", "/api/receipt/upload"],
    ["POST", "/api/receipt/resubmit", { id: "R261230101500a1b2c3", tok: "t1" }],
    ["POST", "/api/receipt/resubmit", { id: "R261230101500a1b2c3" }],
  ]);
});
