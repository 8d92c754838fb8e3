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
