// The signature cards' rules: whose card a system uses, the card shared with expansions and merged
// on attach, a card number moved into the registration number, picture ids and sizes, and which
// documents open in the browser.
const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./sigrules.js");

test("the card holder: an expansion's original at its location, a job site's master, else itself", () => {
  const systems = [
    { id: "m", locId: "L1" },
    { id: "x1", locId: "L1", expands: { id: "m" } },
    { id: "x2", locId: "L1", expands: { id: "x1" } },
    { id: "far", locId: "L2", expands: { id: "m" } },
    { id: "site", locId: "L3", keySys: "m" },
    { id: "sx", locId: "L3", expands: { id: "site" } },
    { id: "own", locId: "L4" },
    { id: "gone", locId: "L5", keySys: "nobody" },
  ];
  const rows = [["x1", "m"], ["x2", "m"], ["far", "far"], ["site", "m"], ["sx", "m"], ["own", "own"], ["gone", "gone"], ["m", "m"]];
  for (const [id, want] of rows) assert.equal(R.cardHolder(systems.find((s) => s.id === id), systems).id, want, id);
  // A loop of expansions stops after 20 links instead of running for ever.
  const loop = [{ id: "a", locId: "L", expands: { id: "b" } }, { id: "b", locId: "L", expands: { id: "a" } }];
  assert.ok(["a", "b"].includes(R.cardHolder(loop[0], loop).id));
});

test("merging a card takes only what the holder lacks", () => {
  const holder = { sigCard: { front: "h-front", frontAt: "t1", authorized: "", notes: "keep", more: [{ front: "same-m" }] } };
  const other = { sigCard: { front: "o-front", back: "o-back", backAt: "t2", authorized: "Ann\nBob", notes: "theirs", date: "2026-01-02",
    more: [{ front: "same-m" }, { back: "new-m", label: "annex" }] } };
  assert.equal(R.mergeCard(holder, other), true);
  assert.deepEqual(holder.sigCard, { front: "h-front", frontAt: "t1", back: "o-back", backAt: "t2", authorized: "Ann\nBob", notes: "keep", date: "2026-01-02",
    more: [{ front: "same-m" }, { back: "new-m", label: "annex" }] });
  assert.equal(R.mergeCard(holder, other), false, "nothing new the second time");
  assert.equal(R.mergeCard({ sigCard: { front: "f" } }, { sigCard: { more: [{ front: "f" }] } }), false, "a further card whose picture is the holder's front");
});

test("the holder's card is copied onto an expansion, merged the first time only", () => {
  const holder = { id: "m", sigCard: { front: "m-front", authorized: "Ann", notRequired: true } };
  const exp = { id: "x", sigCard: { back: "x-back", notes: "own note", contact: { name: "Site Lead" } } };
  assert.equal(R.copyCardOnto(exp, holder), true);
  assert.deepEqual(holder.sigCard, { front: "m-front", authorized: "Ann", notRequired: true, back: "x-back", notes: "own note" });
  assert.deepEqual(exp.sigCard, { sharedFrom: "m", contact: { name: "Site Lead" }, front: "m-front", back: "x-back", authorized: "Ann", notes: "own note", notRequired: true });
  // Later: the holder's changes win, members it dropped go, and nothing is merged back.
  delete holder.sigCard.notRequired;
  holder.sigCard.notes = "";
  exp.sigCard.date = "2020-01-01";
  assert.equal(R.copyCardOnto(exp, holder), false);
  assert.equal(exp.sigCard.notRequired, undefined);
  assert.equal(exp.sigCard.date, undefined);
  assert.equal(exp.sigCard.notes, "");
  assert.equal(holder.sigCard.date, undefined);
});

test("a card number moves into an empty registration number and is removed", () => {
  const rows = [
    [{ regNo: "", sigCard: { cardNo: " C-9 " } }, "C-9", true],
    [{ regNo: "R-1", sigCard: { cardNo: "C-9" } }, "R-1", true],
    [{ sigCard: {} }, undefined, false],
  ];
  for (const [s, reg, changed] of rows) {
    assert.equal(R.takeCardNo(s), changed);
    assert.equal(s.regNo, reg);
    assert.equal("cardNo" in s.sigCard, false);
  }
});

test("picture ids, stored sizes, size labels and documents opened in place", () => {
  assert.equal(R.pictureId("Sys-42_A", "K9x-2", "front"), "ys429x2-front", "upper case and signs dropped, not lowered");
  assert.equal(R.pictureId("abc", "123", "m2.back"), "abc123m2-back");
  assert.equal(R.pictureId("a".repeat(30), "b".repeat(10), "back"), "a".repeat(30) + "bbbb-back", "cut to 34 before the slot");
  assert.throws(() => R.pictureId("a", "b", "side"));
  const sizes = [[[6000, 4000], { w: 2000, h: 1333 }], [[1200, 800], { w: 1200, h: 800 }], [[3000, 4500], { w: 1333, h: 2000 }], [[2000, 2000], { w: 2000, h: 2000 }]];
  for (const [[w, h], want] of sizes) assert.deepEqual(R.pictureSize(w, h), want, w + "x" + h);
  assert.equal(R.PICTURE_QUALITY, 0.88);
  for (const [n, want] of [[0, "1 KB"], [1536, "2 KB"], [1048575, "1024 KB"], [1048576, "1.0 MB"], [5 * 1048576 + 52428, "5.0 MB"], [5 * 1048576 + 104858, "5.1 MB"], [104857600, "100.0 MB"]]) {
    assert.equal(R.sizeLabel(n), want, String(n));
  }
  assert.deepEqual(["PDF", "txt", "docx", "heic", "eml"].map(R.opensInBrowser), [true, true, false, false, false]);
});

test("a stored picture takes its slot and gives the one it replaces; a removed card takes none", () => {
  const card = { front: "old-front", frontAt: "t0", more: [{ label: "annex" }, { back: "m1-old" }] };
  const rows = [
    ["front", { old: "old-front" }, (c) => c.front === "new1" && c.frontAt === "t1"],
    ["back", { old: "" }, (c) => c.back === "new1" && c.backAt === "t1"],
    ["m1.back", { old: "m1-old" }, (c) => c.more[1].back === "new1" && c.more[1].backAt === "t1"],
    ["m0.front", { old: "" }, (c) => c.more[0].front === "new1" && c.more[0].label === "annex"],
    ["m5.front", null, (c) => JSON.stringify(c) === JSON.stringify(card)],
    ["side", null, () => true],
  ];
  for (const [slot, want, ok] of rows) {
    const c = JSON.parse(JSON.stringify(card));
    assert.deepEqual(R.putPicture(c, slot, "new1", "t1"), want, slot);
    assert.ok(ok(c), slot);
  }
  assert.deepEqual(R.cardPictures({ front: "a", back: "" }), ["a"]);
  assert.deepEqual(R.docsNewestFirst([{ id: "a", added: "2026-01-01" }, null, { id: "b" }, { id: "c", added: "2026-03-01" }, { id: "d", added: "2026-01-01" }]).map((d) => d.id),
    ["c", "a", "d", "b"]);
});
