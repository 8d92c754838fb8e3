// The phone's paperwork rules: the card's rows and buttons, marks placed, resized, moved between
// pages and checked before saving, the sizes of pads and page pictures, and the signing's texts.
const test = require("node:test");
const assert = require("node:assert/strict");
const P = require("./pwrules.js");

const near = (a, b, what) => assert.ok(Math.abs(a - b) < 1e-9, what + ": " + a + " vs " + b);

test("paperwork rows: status line and button", () => {
  const signedTwice = { id: "a-d1", ext: "pdf", sign: true, signed: { name: "Jo", at: "2026-05-02T15:04:00" },
    signers: [{ name: "Sam", at: "2026-05-01T09:05:00" }, { name: "Jo", at: "2026-05-02T15:04:00" }] };
  const cases = [
    { what: "to sign", d: { ext: "pdf", sign: true }, may: true, status: "✍ Needs the customer's signature", act: "sign" },
    { what: "to sign, not mine", d: { ext: "pdf", sign: true }, may: false, status: "✍ Needs the customer's signature", act: "open" },
    { what: "signed once", d: { ext: "pdf", sign: true, signed: { name: "Pat", at: "2026-05-01T09:05:00" } }, may: true,
      status: "✅ Signed by Pat · 05/01/2026 09:05", act: "again" },
    { what: "signed twice", d: signedTwice, may: true, status: "✅ Signed by Sam (05/01/2026 09:05), Jo (05/02/2026 15:04)", act: "again" },
    { what: "signed, not mine", d: signedTwice, may: false, act: "open" },
    { what: "waiting on the phone", d: { ext: "jpg", sign: true, _signedPending: { name: "Kay" } }, may: true,
      status: "⏳ Signed by Kay - waiting to reach the office", act: "" },
    { what: "a Word file", d: { ext: "docx", sign: true }, may: true, status: "✍ Needs the customer's signature", act: "link" },
    { what: "nothing to sign", d: { ext: ".PNG" }, may: true, status: "", act: "open" },
  ];
  for (const c of cases) {
    if (c.status !== undefined) assert.equal(P.status(c.d), c.status, c.what);
    assert.equal(P.action(c.d, c.may), c.act, c.what);
  }
  assert.deepEqual([{ ext: "pdf" }, { ext: "heic" }, { ext: "doc" }].map(P.icon), ["📄", "🖼", "📎"]);
});

test("the warning counts what the phone still has to get signed", () => {
  const pending = { sign: true, name: "B", _signedPending: { name: "x" } };
  assert.equal(P.warning({ docs: [{ sign: true, name: "A" }, { name: "C" }] })[1], "The customer needs to sign this");
  assert.equal(P.warning({ docs: [{ sign: true }, { sign: true }, pending] })[1], "2 need the customer's signature");
  assert.equal(P.warning({ docs: [pending] }), null, "a signing waiting on the phone counts as done there");
  const o = { status: "onsite", tech: "Ann", docs: [{ id: "a", ext: "pdf", sign: true }, { id: "b", ext: "doc", sign: true },
    { id: "c", ext: "jpg", sign: true, signed: {} }, Object.assign({ id: "d", ext: "png" }, pending), { ext: "pdf", sign: true }] };
  assert.deepEqual(P.toKeep(o, "ann").map((d) => d.id), ["a"], "signable, to be signed, with an id");
  assert.deepEqual(P.toKeep(Object.assign({}, o, { status: "done" }), "Ann"), []);
  assert.deepEqual(P.toKeep(Object.assign({}, o, { status: "cancel" }), "Ann"), []);
  assert.deepEqual(P.toKeep(o, "Bob"), []);
});

test("a mark lands on the visible part of the page, keeps its shape and stays on the page", () => {
  // A signature picture 3:1 on a Letter page, the page's top half in view.
  const m = P.place("sig", 3, 612, 792, 0, 0.5);
  near(m.w, 0.34, "width");
  near(m.h, (0.34 * 612) / 3 / 792, "height keeps the shape");
  near(m.y + m.h / 2, 0.25, "centred on the visible part");
  near(m.x + m.w / 2, 0.5, "centred across");
  const cases = [["init", 0, 0.12], ["date", 0, 0.16], ["text", 10, 0.36], ["text", 40, 0.8], ["text", 120, 0.8]];
  for (const [kind, len, w] of cases) near(P.markWidth(kind, len), w, kind + " " + len);
  // Only the bottom edge in view: pushed back inside.
  const low = P.place("sig", 1, 612, 792, 0.98, 1.4);
  near(low.y + low.h, 1, "bottom kept on the page");
  const r = P.resize(Object.assign({}, m), 2, 3, 612, 792);
  near(r.w, 1, "at most the page's width");
  near(r.h, 612 / 3 / 792, "shape kept");
  near(P.resize(Object.assign({}, m), 0.01, 3, 612, 792).w, 0.04, "at least 0.04");
  const inside = P.keepInside({ x: 0.9, y: -0.2, w: 0.3, h: 0.1 });
  near(inside.x, 0.7, "x");
  near(inside.y, 0, "y");
});

test("a mark dropped over another page moves there at the same size on screen", () => {
  const rects = [{ left: 8, top: 0, width: 400, height: 500 }, { left: 8, top: 510, width: 400, height: 300 }];
  assert.equal(P.pageAt(rects, 100, 600), 1);
  assert.equal(P.pageAt(rects, 100, 505), -1, "the gap between pages");
  const moved = P.moveTo({ left: 48, top: 560, width: 100, height: 30 }, rects[1]);
  near(moved.x, 0.1, "x");
  near(moved.y, 50 / 300, "y");
  near(moved.w, 0.25, "same width on screen");
  near(moved.h, 0.1, "same height on screen");
});

test("save checks", () => {
  const sig = { kind: "sig", x: 0.1, y: 0.1, w: 0.3, h: 0.1 };
  const cases = [
    [[], "Add the customer's signature first."],
    [[{ kind: "date", x: 0, y: 0, w: 0.1, h: 0.1 }], "Add the customer's signature first."],
    [[sig], ""],
    [[{ kind: "init", x: 0, y: 0, w: 0.1, h: 0.1 }], ""],
    [[sig, { kind: "date", x: 0.95, y: 0, w: 0.06, h: 0.1 }], ""],
    [[sig, { kind: "date", x: 0.95, y: 0, w: 0.07, h: 0.1 }], "A signature is hanging off the page - drag it onto the page."],
    [[Object.assign({}, sig, { y: -0.02 })], "A signature is hanging off the page - drag it onto the page."],
    [[Object.assign({}, sig, { x: -0.02 })], "A signature is hanging off the page - drag it onto the page."],
    [[Object.assign({}, sig, { x: -0.01, y: 0.9, h: 0.11 })], ""],
    [[Object.assign({}, sig, { y: 0.9, h: 0.12 })], "A signature is hanging off the page - drag it onto the page."],
  ];
  for (const [marks, want] of cases) assert.equal(P.saveCheck(marks), want, JSON.stringify(marks));
});

test("sizes of pads, picture pages and page pictures", () => {
  assert.deepEqual(P.picturePage(1200, 600), { w: 792, h: 396 });
  assert.deepEqual(P.picturePage(600, 1200), { w: 396, h: 792 });
  assert.equal(P.padLine(300, 200), 2.5);
  assert.equal(P.padLine(1400, 700), 5);
  assert.equal(P.padScale(400), 3);
  assert.equal(P.padScale(1200), 2);
  assert.equal(P.sendScale(true, 612, 1200), 2200 / 1200);
  assert.equal(P.sendScale(true, 200, 300), 2.4);
  assert.equal(P.sendScale(false, 4000, 3000), 2600 / 4000);
  assert.equal(P.sendScale(false, 800, 600), 1);
  assert.equal(P.pageWidth(390, 1), 374);
  assert.equal(P.pageWidth(1400, 1.5), 1470);
});

test("the signing's texts and the marks as sent", () => {
  const o = { id: "o26-1", no: "26-1" }, fresh = { name: "PO.pdf" }, again = { name: "PO - signed.pdf", signed: { name: "Pat" },
    signers: [{ name: "Pat" }, { name: "Lee" }] };
  assert.equal(P.label(o, fresh), "#26-1 Paperwork signed (PO.pdf)");
  assert.equal(P.label({ id: "p1" }, {}), "Paperwork signed (document)");
  assert.equal(P.confirmText(o, fresh), "Save the signed copy to work order #26-1? The unsigned copy will be removed.");
  assert.equal(P.confirmText({ id: "o9" }, again),
    "Save the new signature to work order #o9? The signed copy is replaced by one with every signature on it.");
  assert.equal(P.savedText(o, true), "✍ New signature saved to work order #26-1.");
  assert.equal(P.savedText(o, false), "✍ Signed copy saved to work order #26-1 - the unsigned copy was removed.");
  assert.match(P.helpLine(again), /^Already signed by Pat, Lee\./);
  assert.match(P.helpLine({ signed: {} }), /^Already signed by the customer\./);
  assert.deepEqual(P.stampMarks([{ page: 0, x: 0.1, y: 0.2, w: 0.3, h: 0.1, img: "data:", kind: "sig", aspect: 3 }]),
    [{ page: 1, x: 0.1, y: 0.2, w: 0.3, h: 0.1, img: "data:" }]);
  assert.equal(P.usDate(new Date(2026, 0, 5)), "01/05/2026");
});
