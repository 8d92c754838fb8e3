// Notices after a load, where an address opens, and the privacy policy's fill-in.
const test = require("node:test");
const assert = require("node:assert/strict");
const RvNotice = require("./notice.js");
const RvPrivacy = require("./privacy.js");
const RvHelp = require("./helpers.js");

test("what a load announces", () => {
  const systems = [{ id: "s1", customer: "Acme" }];
  const o = (id, extra) => Object.assign({ id, no: id.slice(1), type: "Lockout", tech: "Ann", status: "new", systemId: "s1" }, extra);
  const before = { systems, orders: [o("o1")], offers: [o("x1", { tech: "Bob" })] };
  const cases = [
    ["the first load says nothing", null, { systems, orders: [o("o1"), o("o2")] }, []],
    ["a new order of mine", before, { systems, orders: [o("o1"), o("o2")], offers: before.offers },
      [["🛠 New work order #2 Lockout - Acme", "#/wo/o2"]]],
    ["another's, a finished one and one made on this phone are not", before,
      { systems, orders: [o("o1"), o("o3", { tech: "Bob" }), o("o4", { status: "done" }), o("p5", { _pending: true })], offers: before.offers }, []],
    ["names compare without case or blanks", before, { systems, orders: [o("o1"), o("o6", { tech: " ann " })] },
      [["🛠 New work order #6 Lockout - Acme", "#/wo/o6"]]],
    ["a new offer", before, { systems, orders: before.orders, offers: [o("x1"), o("x2", { tech: "Bob", systemId: "" , caller: { name: "Pat" } })] },
      [["📨 Offered to you: work order #2 Lockout - Pat", "#/uwo/x2"]]],
  ];
  for (const [name, b, a, want] of cases) {
    assert.deepEqual(RvNotice.newsOf(b, a, "Ann").map((n) => [n.text, n.hash]), want, name);
  }
});

test("what a load announces about the orders I had", () => {
  const systems = [{ id: "s1", customer: "Acme" }, { id: "s2", customer: "Bolt", testKeys: { has: true } },
    { id: "s3", customer: "Cog", testKeys: { has: true, out: { tech: "Bob" } } }];
  const o = (id, extra) => Object.assign({ id, no: id.slice(1), type: "Lockout", tech: "Ann", status: "dispatched", systemId: "s1" }, extra);
  const ko = (extra) => o("k7", Object.assign({ type: "Key order - duplicate keys", status: "progress" }, extra));
  const load = (b, a) => RvNotice.newsOf({ systems, orders: b }, { systems, orders: a }, "Ann").map((n) => [n.text, n.hash]);
  const cases = [
    ["a new one where the key shop keeps test keys", [], [o("o1", { systemId: "s2" })],
      [["🛠 New work order #1 Lockout - Bolt - take the test keys from the key shop", "#/wo/o1"]]],
    ["test keys already signed out say nothing of them", [], [o("o1", { systemId: "s3" })], [["🛠 New work order #1 Lockout - Cog", "#/wo/o1"]]],
    ["I am on the team of a new one", [], [o("o1", { tech: "Bob", moreTechs: [" ann "] })], [["🛠 New work order #1 Lockout - Acme", "#/wo/o1"]]],
    ["cancelled by dispatch", [o("o1")], [o("o1", { status: "cancel" })], [["❌ Cancelled by dispatch: work order #1 Lockout - Acme", "#/wo/o1"]]],
    ["a cancelled one stays quiet", [o("o1", { status: "cancel" })], [o("o1", { status: "cancel" })], []],
    ["given to someone else, naming the team", [o("o1")], [o("o1", { tech: "Bob", moreTechs: ["Cy", "", "bob"] })],
      [["↪ Work order #1 Lockout - Acme was given to Bob, Cy", "#/wo/o1"]]],
    ["my key order became ready", [ko()], [ko({ status: "ready" })], [["🔑 Keys ready: work order #7 Key order - duplicate keys - Acme", "#/wo/k7"]]],
    ["a key order I made for another became ready", [ko({ tech: "Bob", fromField: { tech: "ann" } })],
      [ko({ tech: "Bob", fromField: { tech: "ann" }, status: "ready" })], [["🔑 Keys ready: work order #7 Key order - duplicate keys - Acme", "#/wo/k7"]]],
    ["a ready one that was ready before", [ko({ status: "ready" })], [ko({ status: "ready" })], []],
    ["a work order that isn't a key order turning ready", [o("o1", { status: "progress" })], [o("o1", { status: "ready" })], []],
    ["gone from my list", [o("o1"), o("o2")], [o("o2")], [["📤 Work order #1 Lockout - Acme is no longer on your list", "#/"]]],
    ["a closed one gone says nothing", [o("o1", { status: "done" })], [], []],
    ["offered to someone", [o("o1")], [o("o1", { offer: { from: "Ann", to: "Bob", at: "t1" } })],
      [["📨 Work order #1 Lockout - Acme is offered to Bob", "#/wo/o1"]]],
    ["the same offer again is not news", [o("o1", { offer: { from: "Ann", to: "Bob", at: "t1" } })],
      [o("o1", { offer: { from: "Ann", to: "Bob", at: "t1" } })], []],
    ["an offer declined", [o("o1", { history: [{ note: "Offered to Bob" }] })],
      [o("o1", { history: [{ note: "Offered to Bob" }, { note: "Declined by Bob" }] })],
      [["↩ Offer declined: work order #1 Lockout - Acme stays with you", "#/wo/o1"]]],
    ["a declined note seen before", [o("o1", { history: [{ note: "Declined by Bob" }] })], [o("o1", { history: [{ note: "Declined by Bob" }] })], []],
    ["another's order changing says nothing", [o("o1", { tech: "Bob" })], [o("o1", { tech: "Bob", status: "cancel" })], []],
  ];
  for (const [name, b, a, want] of cases) assert.deepEqual(load(b, a), want, name);
});

test("where an address opens", () => {
  const iphone = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", android = "Mozilla/5.0 (Linux; Android 14)";
  const pc = "Mozilla/5.0 (X11; Linux x86_64)";
  const cases = [
    [false, iphone, "https://maps.apple.com/?q=1%20Main%20St%20%26%20Co"],
    [false, android, "geo:0,0?q=1%20Main%20St%20%26%20Co"],
    [false, pc, "https://www.google.com/maps/search/?api=1&query=1%20Main%20St%20%26%20Co"],
    [true, iphone, "https://www.google.com/maps/search/?api=1&query=1%20Main%20St%20%26%20Co"],
    [true, android, "https://www.google.com/maps/search/?api=1&query=1%20Main%20St%20%26%20Co"],
  ];
  for (const [google, ua, want] of cases) assert.equal(RvHelp.mapsURL(" 1 Main St & Co ", google, ua), want, ua + google);
});

test("the privacy policy: twelve headed paragraphs with the shop filled in", () => {
  const s = RvPrivacy.sections("Acme Lock", "office@acme.test");
  assert.equal(s.length, 12);
  assert.equal(new Set(s.map((x) => x[0])).size, 12, "each heading once");
  const all = s.map((x) => x.join(" ")).join(" ");
  assert.match(all, /Acme Lock/);
  assert.match(all, /office@acme\.test/);
  for (const topic of [/Face ID/, /camera/i, /notification/i, /Google Maps/, /advertising/i, /How long/]) assert.match(all, topic);
});
