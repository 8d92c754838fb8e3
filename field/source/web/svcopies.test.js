// The phone's survey copies: the three-way adopt, when saves are queued, the sent form, and when a
// copy is forgotten. A real outbox and a real browser database (fake-indexeddb) under a hand clock.
const test = require("node:test");
const assert = require("node:assert/strict");
require("fake-indexeddb/auto");
const RvIdb = require("./idbstore.js");
const { Outbox } = require("./outbox.js");
const RvSurveys = require("./svcopies.js");

function httpError(status, message) {
  const e = new Error(message || "Error " + status);
  e.status = status;
  return e;
}

let dbn = 0;
// A survey module on a real outbox; routes answer from a table of functions; the clock moves by hand.
function rig({ routes = {}, tech = "Ann" } = {}) {
  let clock = Date.parse("2026-12-28T10:00:00Z");
  const timers = [], calls = [], toasts = [], redraws = [];
  const later = (fn, ms) => { const h = { fn, at: clock + ms }; timers.push(h); return h; };
  const cancel = (h) => { const i = timers.indexOf(h); if (i >= 0) timers.splice(i, 1); };
  const mem = new Map();
  const box = new Outbox({
    store: { all: async () => [...mem.values()], put: async (i) => { mem.set(i.k, i); }, del: async (k) => { mem.delete(k); } },
    send: async () => { throw httpError(0, "offline"); }, now: () => clock, tech: () => tech, hasData: () => false,
    later: () => null, cancel: () => {},
  });
  const kv = RvIdb.store("wrv-cache-" + ++dbn, "kv", "");
  const sv = RvSurveys.make({
    kv, outbox: box, now: () => clock, rand: Math.random, tech: () => tech, later, cancel,
    urlOf: (b) => "blob:" + b, release: () => {},
    call: async (method, path, body) => {
      calls.push(method + " " + path);
      const r = routes[method + " " + path.split("?")[0]];
      if (!r) throw httpError(0, "No connection to the office.");
      return r(path, body);
    },
    hooks: { toast: (t) => toasts.push(t), redraw: (id, why) => redraws.push(why), typing: () => false },
  });
  return {
    sv, box, kv, calls, toasts, redraws, timers,
    async advance(ms) {
      clock += ms;
      for (const t of timers.filter((h) => h.at <= clock)) { timers.splice(timers.indexOf(t), 1); await t.fn(); }
    },
    saves: () => box.list().filter((i) => i.kind === "survey"),
  };
}

const REF = {
  id: "sv0000aa", title: "Survey", notes: "old", updated: "2026-12-28T09:00:00.000Z",
  openings: [{ id: "op00001a", door: "1", lockType: "Deadbolt", photos: [{ id: "ph00001a", caption: "front" }] },
    { id: "op00002a", door: "2", photos: [] }],
  plans: [],
};
const copy = (v) => JSON.parse(JSON.stringify(v));

test("adopt: the phone keeps its own changes and takes the office's, opening by opening", async (t) => {
  const cases = [
    { name: "office changed notes, phone didn't", phone: (p) => p, office: (o) => { o.notes = "office"; },
      check: (p) => assert.equal(p.notes, "office") },
    { name: "both changed notes", phone: (p) => { p.notes = "phone"; }, office: (o) => { o.notes = "office"; },
      check: (p) => assert.equal(p.notes, "phone") },
    { name: "opening gone at the office, unchanged on phone", phone: (p) => p, office: (o) => { o.openings.splice(1, 1); },
      check: (p) => assert.deepEqual(p.openings.map((x) => x.id), ["op00001a"]) },
    { name: "opening gone at the office, changed on phone", phone: (p) => { p.openings[1].hand = "LH"; },
      office: (o) => { o.openings.splice(1, 1); }, check: (p) => assert.deepEqual(p.openings.map((x) => x.id), ["op00001a", "op00002a"]) },
    { name: "opening added at the office", phone: (p) => { p.openings.unshift({ id: "op0phone", photos: [] }); },
      office: (o) => { o.openings.splice(1, 0, { id: "op0offic", door: "1A", photos: [] }); },
      check: (p) => assert.deepEqual(p.openings.map((x) => x.id), ["op0phone", "op00001a", "op0offic", "op00002a"]) },
    { name: "opening added first at the office", phone: (p) => p,
      office: (o) => { o.openings.unshift({ id: "op0first", photos: [] }); },
      check: (p) => assert.deepEqual(p.openings.map((x) => x.id), ["op0first", "op00001a", "op00002a"]) },
    { name: "office field of an opening the phone left alone", phone: (p) => { p.openings[0].hand = "RH"; },
      office: (o) => { o.openings[0].lockType = "Mortise lock"; delete o.openings[0].door; },
      check: (p) => { assert.equal(p.openings[0].lockType, "Mortise lock"); assert.equal(p.openings[0].hand, "RH"); assert.ok(!("door" in p.openings[0])); } },
    { name: "pending photo not yet at the office", pending: ["ph0pend1"],
      phone: (p) => { p.openings[0].photos.push({ id: "ph0pend1", caption: "" }); },
      office: (o) => { o.openings[0].photos.push({ id: "ph0offc1", caption: "office" }); },
      check: (p) => assert.deepEqual(p.openings[0].photos.map((x) => x.id), ["ph00001a", "ph0offc1", "ph0pend1"]) },
    { name: "a photo the office took off, not pending here", phone: (p) => p, office: (o) => { o.openings[0].photos = []; },
      check: (p) => assert.deepEqual(p.openings[0].photos, []) },
    { name: "caption changed at the office only", phone: (p) => p, office: (o) => { o.openings[0].photos[0].caption = "back"; },
      check: (p) => assert.equal(p.openings[0].photos[0].caption, "back") },
    { name: "caption changed on both", phone: (p) => { p.openings[0].photos[0].caption = "mine"; },
      office: (o) => { o.openings[0].photos[0].caption = "back"; }, check: (p) => assert.equal(p.openings[0].photos[0].caption, "mine") },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const phone = copy(REF), office = copy(REF);
      c.phone(phone);
      c.office(office);
      office.updated = "2026-12-28T11:00:00.000Z";
      office.updatedBy = "Office";
      const held = phone.openings;
      const changed = RvSurveys.adopt(phone, office, copy(REF), (id) => (c.pending || []).includes(id));
      c.check(phone);
      assert.equal(phone.openings, held, "the copy's lists are kept, never replaced");
      if (changed) assert.equal(phone.updatedBy, "Office");
    });
  }
});

test("adopt without a reference merges only photos and counts nothing as changed", () => {
  const phone = copy(REF), office = copy(REF);
  office.notes = "office";
  office.openings[0].photos.push({ id: "ph0offc1", caption: "" });
  assert.equal(RvSurveys.adopt(phone, office, null), false);
  assert.equal(phone.notes, "old");
  assert.deepEqual(phone.openings[0].photos.map((p) => p.id), ["ph00001a", "ph0offc1"]);
});

test("the sent form keeps only id and caption of photos and plans", () => {
  const s = { id: "sv0000aa", plans: [{ id: "pl000001", at: "t", by: "Ann", type: "pdf", name: "Plan.pdf" }],
    openings: [{ id: "op00001a", photos: [{ id: "ph00001a", at: "t", by: "Ann", caption: "x" }] }] };
  const f = RvSurveys.sentForm(s);
  assert.deepEqual(f.plans, [{ id: "pl000001", caption: "" }]);
  assert.deepEqual(f.openings[0].photos, [{ id: "ph00001a", caption: "x" }]);
  assert.equal(s.openings[0].photos[0].at, "t", "the copy itself keeps them");
});

test("typing for 5 s queues nothing until 700 ms after the last key; leaving the box or a status button queues at once", async () => {
  const r = rig();
  const c = r.sv.create("sv0000bb", {});
  await r.box.list();
  r.box.removeWhere(() => true);
  for (let ms = 0; ms < 5000; ms += 200) {
    c.data.notes = "n" + ms;
    r.sv.changed("sv0000bb", true);
    await r.advance(200);
    assert.equal(r.saves().length, 0, "nothing queued while typing at " + ms + " ms");
  }
  await r.advance(499);
  assert.equal(r.saves().length, 0);
  await r.advance(1);
  assert.equal(r.saves().length, 1);
  assert.equal(r.saves()[0].body.notes, "n4800");

  r.box.removeWhere(() => true);
  c.data.notes = "typed";
  r.sv.changed("sv0000bb", true);
  r.sv.flushNow("sv0000bb");
  assert.equal(r.saves().length, 1, "leaving the box sends the waiting save");
  assert.equal(r.timers.length, 0);
  r.box.removeWhere(() => true);
  c.data.status = "submitted";
  r.sv.changed("sv0000bb", false);
  assert.equal(r.saves()[0].body.status, "submitted");
});

test("a save carries the sent form, the base and the counter; a survey started here has no base", async () => {
  const r = rig({ routes: { "GET /api/survey": () => ({ data: copy(REF) }) } });
  const c = await r.sv.open("sv0000aa");
  assert.equal(r.saves().length, 0, "opening queues nothing");
  c.data.openings[0].photos[0].at = "2026-12-28";
  c.data.openings[0].photos[0].by = "Ann";
  c.data.notes = "x";
  r.sv.changed("sv0000aa", false);
  const [save] = r.saves();
  assert.deepEqual(save.body.openings[0].photos[0], { id: "ph00001a", caption: "front" });
  assert.equal(save.base.notes, "old");
  assert.equal(save.seq, 1);
  r.sv.create("sv0000cc", { systemId: "SYS1" });
  const fresh = r.saves().find((s) => s.id === "sv0000cc");
  assert.equal(fresh.base, null);
  assert.equal(fresh.body.title, "Survey");
  assert.equal(fresh.body.systemId, "SYS1");
});

test("opening: a waiting save first, else the office (cached), else the cache without signal; 410 and 404 texts", async () => {
  let online = true;
  const r = rig({ routes: { "GET /api/survey": () => { if (!online) throw httpError(0); return { data: copy(REF) }; } } });
  await r.sv.open("sv0000aa");
  await new Promise((res) => setTimeout(res, 20));
  r.sv.forget("sv0000aa");
  online = false;
  const cached = await r.sv.open("sv0000aa");
  assert.equal(cached.data.notes, "old");
  assert.equal(cached.office, 0, "a cached copy has no fetch time");

  const q = rig();
  q.box.add({ kind: "survey", id: "sv0000dd", body: { id: "sv0000dd", notes: "waiting" }, base: null, seq: 4 });
  const fromSave = await q.sv.open("sv0000dd");
  assert.equal(fromSave.data.notes, "waiting");
  assert.equal(fromSave.seq, 4);
  assert.deepEqual(q.calls, [], "the office isn't asked");

  assert.equal(r.sv.openError(httpError(410, "This survey was deleted by Bo.")), "This survey was deleted by Bo.");
  assert.equal(r.sv.openError(httpError(404, "x")), "This survey isn't in the office data folder.");
  assert.equal(r.sv.openError(httpError(0)), "Couldn't open the survey - no connection to the office.");
});

test("a pull waits while anything of the survey waits, and a 410 forgets the copy", async () => {
  let office = copy(REF);
  const r = rig({ routes: { "GET /api/survey": () => { if (office instanceof Error) throw office; return { data: copy(office) }; } } });
  const c = await r.sv.open("sv0000aa");
  office.notes = "from the office";
  c.data.title = "typed";
  r.sv.changed("sv0000aa", true);
  assert.equal(await r.sv.pull("sv0000aa"), false, "a save timer waits");
  await r.advance(700);
  assert.equal(await r.sv.pull("sv0000aa"), false, "a save waits in the outbox");
  r.box.removeWhere(() => true);
  office.title = "typed";  // the save reached the office
  assert.equal(await r.sv.pull("sv0000aa"), true);
  assert.equal(c.data.notes, "from the office");
  assert.equal(c.data.title, "typed");
  assert.deepEqual(r.redraws, ["pulled"]);
  office = httpError(410, "This survey was deleted.");
  await r.sv.pull("sv0000aa");
  assert.equal(r.sv.copyOf("sv0000aa"), null);
  assert.deepEqual(r.toasts, ["This survey was deleted."]);
});

test("list refresh forgets a copy deleted elsewhere only when nothing of it waits", async () => {
  const list = [];
  const r = rig({ routes: { "GET /api/survey": () => ({ data: copy(REF) }), "GET /api/surveys": () => ({ surveys: list }) } });
  const c = await r.sv.open("sv0000aa");
  await r.advance(10);
  c.data.notes = "typed";
  r.sv.changed("sv0000aa", true);
  await r.sv.refresh();
  assert.ok(r.sv.copyOf("sv0000aa"), "a save timer waits: kept");
  await r.advance(700);
  await r.sv.refresh();
  assert.ok(r.sv.copyOf("sv0000aa"), "a save waits in the outbox: kept");
  r.box.removeWhere(() => true);
  r.sv.addPhoto("sv0000aa", "op00001a", { full: "F", thumb: "T" });
  await r.sv.refresh();
  assert.ok(r.sv.copyOf("sv0000aa"), "a photo upload waits: kept");
  r.box.removeWhere(() => true);
  await r.sv.refresh();
  assert.equal(r.sv.copyOf("sv0000aa"), null, "nothing waits: forgotten");

  // Checked after the answer: a save queued while the list was on its way keeps the copy.
  let answer;
  const late = rig({ routes: { "GET /api/survey": () => ({ data: copy(REF) }), "GET /api/surveys": () => new Promise((res) => { answer = res; }) } });
  const c3 = await late.sv.open("sv0000aa");
  await late.advance(10);
  const p = late.sv.refresh();
  c3.data.notes = "meanwhile";
  late.sv.changed("sv0000aa", false);
  answer({ surveys: [] });
  await p;
  assert.ok(late.sv.copyOf("sv0000aa"));
});

test("a survey started here is not forgotten by a list that doesn't have it yet", async () => {
  const r = rig({ routes: { "GET /api/surveys": () => ({ surveys: [] }) } });
  r.sv.create("sv0000ee", {});
  r.box.removeWhere(() => true);
  await r.sv.refresh();
  assert.ok(r.sv.copyOf("sv0000ee"));
  assert.deepEqual(r.sv.summaries().map((s) => s.id), ["sv0000ee"]);
});

test("the list without signal comes from the cache, and after a failure counts as fresh for 30 s", async () => {
  let up = true;
  const r = rig({ routes: { "GET /api/surveys": () => { if (!up) throw httpError(0); return { surveys: [{ id: "sv0000aa", updated: "b" }] }; } } });
  await r.sv.refresh();
  await new Promise((res) => setTimeout(res, 20));
  r.sv.M.list = null;
  up = false;
  const got = await r.sv.refresh();
  assert.deepEqual(got.map((s) => s.id), ["sv0000aa"]);
  r.sv.markStale();
  assert.equal(r.sv.needsList(), false);
  await r.advance(29999);
  assert.equal(r.sv.needsList(), false);
  await r.advance(1);
  assert.equal(r.sv.needsList(), true);
});

test("photos: the waiting save goes before the upload; taking one off removes its upload or queues a take-off", async () => {
  const r = rig({ routes: { "GET /api/survey": () => ({ data: copy(REF) }) } });
  const c = await r.sv.open("sv0000aa");
  c.data.openings[0].notes = "typed";
  r.sv.changed("sv0000aa", true);
  const e = r.sv.addPhoto("sv0000aa", "op00001a", { full: "F", thumb: "T" });
  assert.deepEqual(r.box.list().map((i) => i.kind), ["survey", "photo"]);
  assert.deepEqual(Object.keys(e).sort(), ["at", "by", "caption", "id"]);
  assert.ok(r.sv.waits("sv0000aa"));
  r.sv.removePhoto("sv0000aa", e.id);
  assert.deepEqual(r.box.list().map((i) => i.kind), ["survey"]);
  r.sv.removePhoto("sv0000aa", "ph00001a");
  assert.deepEqual(r.box.list().map((i) => i.kind), ["survey", "photodel"]);
  assert.deepEqual(c.data.openings[0].photos, []);

  const plan = r.sv.addPlan("sv0000aa", { full: "P", type: "pdf", name: "Plan.pdf" });
  const up = r.box.list().find((i) => i.kind === "photo");
  assert.equal(up.o, "plans");
  assert.equal(up.name, "Plan.pdf");
  assert.equal(c.data.plans[0].id, plan.id);

  const p2 = r.sv.addPhoto("sv0000aa", "op00002a", { full: "F2" });
  r.sv.removeOpening("sv0000aa", "op00002a");
  assert.ok(!r.box.list().some((i) => i.kind === "photo" && i.p === p2.id), "its pending upload goes with the opening");
  assert.ok(!c.data.openings.some((o) => o.id === "op00002a"));
});

test("photoSaved merges the office's photos; a copy reopened after a restart shows its waiting photos", async () => {
  const r = rig({ routes: { "GET /api/survey": () => ({ data: copy(REF) }) } });
  r.sv.notePending({ kind: "photo", s: "sv0000aa", o: "op00002a", p: "ph0wait1", at: "t", full: "F" });
  r.sv.notePending({ kind: "wophoto", o: "wo1", p: "x" });
  const c = await r.sv.open("sv0000aa");
  assert.deepEqual(c.data.openings[1].photos.map((p) => p.id), ["ph0wait1"]);
  assert.equal(r.sv.captionOf({ s: "sv0000aa", p: "ph0wait1" }), "");
  c.data.openings[1].photos[0].caption = "side";
  assert.equal(r.sv.captionOf({ s: "sv0000aa", p: "ph0wait1" }), "side");
  const office = copy(REF);
  office.openings[1].photos = [{ id: "ph0wait1", caption: "side", at: "t" }];
  r.sv.photoSaved("sv0000aa", "ph0wait1", office);
  assert.equal(r.sv.pendingPic("ph0wait1"), null);
  assert.deepEqual(c.data.openings[1].photos.map((p) => p.id), ["ph0wait1"]);
});

test("remapOrder gives copies, summaries and waiting saves the work order's real id", async () => {
  const r = rig();
  r.sv.create("sv0000ff", { order: { id: "p123", no: "⏳" }, label: "Rekey office", orderCust: { name: "Acme", phone: "1" } });
  assert.equal(r.sv.copyOf("sv0000ff").data.title, "Rekey office · #⏳");
  assert.equal(r.sv.copyOf("sv0000ff").data.customer.name, "Acme");
  r.sv.remapOrder("p123", "WO77");
  assert.equal(r.sv.copyOf("sv0000ff").data.orderId, "WO77");
  assert.equal(r.saves()[0].body.orderId, "WO77");
  assert.equal(r.sv.summaries()[0].orderId, "WO77");
});

test("phone ids are now in base 36 with six random characters", () => {
  const id = RvSurveys.newId(Date.parse("2026-12-28T10:00:00Z"), () => 0.999);
  assert.match(id, RvSurveys.ID_RE);
  assert.equal(id, Date.parse("2026-12-28T10:00:00Z").toString(36) + "zzzzzz");
});

test("a pull stops when a change was made while its request ran", async () => {
  let answer;
  const r = rig({ routes: { "GET /api/survey": () => (answer ? new Promise((res) => { answer = res; }) : { data: copy(REF) }) } });
  const c = await r.sv.open("sv0000aa");
  answer = true;
  const p = r.sv.pull("sv0000aa");
  await new Promise((res) => setImmediate(res));
  c.data.title = "typed meanwhile";
  r.sv.changed("sv0000aa", true);
  answer({ data: Object.assign(copy(REF), { notes: "office", updated: "2027" }) });
  assert.equal(await p, false);
  assert.equal(c.data.notes, "old", "nothing adopted under the technician's typing");
  assert.equal(c.base.notes, "old", "the base stays what the waiting save was made from");
});
