const test = require("node:test");
const assert = require("node:assert/strict");
const { WPH, load } = require("./testload.js");

const at = (addr1, zip) => ({ sigCard: { contact: { addr1, zip } } });
const sys = (id, extra) => Object.assign({ id, created: "2025-01-0" + (id.length % 9) + "T00:00:00.000Z" }, extra);

test("same place", () => {
  const cases = [
    ["street words and ZIP+4", at("100 N Main St", "12345"), at("100 North Main Street", "12345-6789"), true],
    ["other ZIP", at("100 N Main St", "12345"), at("100 North Main Street", "12346"), false],
    ["punctuation and case", at("12 W. Oak Avenue, Suite 4", ""), at("12 west oak ave ste 4", "99999"), true],
    ["other street", at("12 Oak Ave", "12345"), at("14 Oak Ave", "12345"), false],
    ["one street empty", at("", "12345"), at("14 Oak Ave", "54321"), true],
    ["contact member instead of a card", { contact: { addr1: "5 Elm Road", zip: "1" } }, at("5 elm rd", ""), true],
  ];
  for (const [what, a, b, want] of cases) {
    assert.equal(WPH.sameLoc(a, b), want, what);
    assert.equal(WPH.sameLoc(b, a), want, what + " (other way)");
  }
});

test("phases of one location", () => {
  const base = sys("base", Object.assign(at("100 N Main St", "12345"), { regNo: "R<1>" }));
  const p2 = sys("p2", Object.assign(at("100 North Main Street", "12345-6789"), { expands: { id: "base" }, locNo: 2 }));
  const p3 = sys("p3", { expands: { id: "base" }, locNo: 1 }); // no street: joins its base; no locNo counts as 0
  const p4 = sys("p4", Object.assign(at("100 Main St N", "12345"), { expands: { id: "p2" }, sysName: "  East wing " })); // other street order
  const p5 = sys("p5", Object.assign(at("100 N Main St", "12345"), { expands: { id: "p2" } })); // expansion of an expansion
  const away = sys("away", Object.assign(at("9 Far Rd", "12345"), { expands: { id: "base" } }));
  const linked = sys("linked", Object.assign(at("1 Other Pl", "11111"), { expands: { id: "base" }, locId: "Lx" }));
  const orphan = sys("orphan", { expands: { id: "gone" } });
  const gone = sys("gone", { deleted: true });
  const self = sys("self", { expands: { id: "self" } });
  base.locId = "Lx";
  const all = [base, p2, p3, p4, p5, away, linked, orphan, gone, self];

  assert.deepEqual(WPH.phases(p5, all).map((s) => s.id), ["base", "linked", "p3", "p2", "p5"]);
  assert.equal(WPH.headOf(p5, all), base);
  assert.equal(WPH.headOf(linked, all), base, "a shared location link decides over the address");
  assert.equal(WPH.headOf(away, all), away, "an expansion at another address is a location of its own");
  assert.equal(WPH.origOf(orphan, all), null, "a deleted base counts as missing");
  assert.equal(WPH.headOf(orphan, all), orphan);
  assert.equal(WPH.origOf(self, all), null);
  assert.deepEqual(
    [base, p2, p3, p5, away, orphan].map((s) => WPH.folded(s, all)),
    [false, true, true, true, false, false],
  );
  assert.deepEqual(WPH.phases(away, all).map((s) => s.id), ["away"]);
  assert.deepEqual([base, p3, p2, p5].map((s) => WPH.name(s, all)), ["Phase 1", "Phase 3", "Phase 4", "Phase 5"]);
  assert.equal(WPH.headOf(p4, all), p4, "another street order is another address");
  assert.equal(WPH.name(p4, all), "East wing");
  assert.deepEqual(WPH.fold(all).map((s) => s.id), ["base", "p4", "away", "orphan", "gone", "self"]);
});

test("a rekeyed system is listed as its newest system, once", () => {
  const old = sys("old", { rekeyedTo: { id: "mid" } });
  const mid = sys("mid", { rekeyedTo: { id: "new" } });
  const nu = sys("new", { rekeyedTo: { id: "dead" } });
  const dead = sys("dead", { deleted: true });
  const phase = sys("ph", { expands: { id: "new" } });
  const loop = sys("loop", { rekeyedTo: { id: "loop2" } });
  const loop2 = sys("loop2", { rekeyedTo: { id: "loop" } });
  const all = [old, mid, nu, dead, phase, loop, loop2];
  assert.deepEqual(WPH.fold([old, phase, nu], all).map((s) => s.id), ["new"]);
  assert.equal(WPH.fold([loop], all).length, 1, "a rekey loop ends");
});

test("tab bar", () => {
  const base = sys("b1", { regNo: ' R&"1" ', sysName: "<Main>" });
  const p2 = sys("b2", { expands: { id: "b1" } });
  const all = [base, p2];
  const html = WPH.barHtml(p2, all, "data-sys");
  assert.match(html, /➕ 2 phases · Reg # R&amp;&quot;1&quot;/);
  assert.match(html, /data-sys="b1">&lt;Main&gt;<\/button>/);
  assert.match(html, /class="phasetab on" data-sys="b2">Phase 2</);
  assert.doesNotMatch(html, /<Main>/);
  assert.equal(WPH.barHtml(sys("lone"), [sys("lone")], "data-sys"), "");
});

test("loading the script again keeps the first object", () => {
  const first = WPH;
  assert.equal(load("phases.js").WPH, first);
});
