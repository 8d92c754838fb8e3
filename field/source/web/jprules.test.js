// The job-photo rules: sizes, the list laid over with what waits in the outbox, the 15-second
// fetch rule and the card's texts.
const test = require("node:test");
const assert = require("node:assert/strict");
const J = require("./jprules.js");

test("pictures are made smaller, never larger", () => {
  const cases = [[4000, 3000, 1600, { w: 1600, h: 1200 }], [3000, 4000, 360, { w: 270, h: 360 }],
    [800, 600, 1600, { w: 800, h: 600 }], [5000, 1, 360, { w: 360, h: 1 }]];
  for (const [w, h, side, want] of cases) assert.deepEqual(J.fit(w, h, side), want, w + "x" + h);
});

test("the list as the phone shows it", () => {
  const listed = [{ id: "p1", caption: "Door" }, { id: "p2", caption: "" }, { id: "p3", caption: "Old" }];
  const items = [
    { kind: "woedit", o: "o1", p: "p1", remove: true },
    { kind: "woedit", o: "o1", p: "p3", caption: "New" },
    { kind: "woedit", o: "o2", p: "p2", remove: true },
    { kind: "wophoto", o: "o1", p: "p9", caption: "Waiting one", at: "t" },
    { kind: "wophoto", o: "o1", p: "p2", caption: "sent again" },
    { kind: "wophoto", o: "o2", p: "p8" },
    { kind: "req", rk: "woact", url: "/api/wo/act?id=o1" },
  ];
  const got = J.shown(listed, items, "o1");
  assert.deepEqual(got.map((p) => [p.id, p.caption, !!p.waiting]),
    [["p2", "", false], ["p3", "New", false], ["p9", "Waiting one", true]]);
  assert.equal(got[2].item, items[3]);
  assert.deepEqual(J.shown(null, [], "o1"), []);
});

test("the list is fetched again after 15 seconds or for another order", () => {
  assert.equal(J.due(null, "o1", 0), true);
  assert.equal(J.due({ o: "o1", at: 1000 }, "o1", 15999), false);
  assert.equal(J.due({ o: "o1", at: 1000 }, "o1", 16000), true);
  assert.equal(J.due({ o: "o2", at: 1000 }, "o1", 1001), true);
});

test("texts", () => {
  assert.equal(J.addedText(1, false), "1 photo added.");
  assert.equal(J.addedText(3, true), "3 photos added. Saved on the phone - sent when there is a connection.");
  assert.equal(J.preparing(1, 1), "Preparing photo…");
  assert.equal(J.preparing(2, 5), "Preparing photo 2 of 5…");
});
