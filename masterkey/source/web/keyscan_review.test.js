// The review of keys read from a sheet: every check's sentence, the states, the levels offered,
// parents and levels filled in, master keys printed as letters, a page read again, the line's crop.
const test = require("node:test");
const assert = require("node:assert/strict");
const { MK, load } = require("../../../shared/webui/testload.js");
const { KeyScan } = load(require("node:path").join(__dirname, "keyscan.js"));

const specs = MK.defaultSpecs();
const SIX = specs.schlage;
const BEST = specs.best_a2; // control keys; seven cuts printed tip first

let nextId = 1;
const item = (o) => Object.assign({ id: nextId++, page: 0, cy: 0, symbol: "", bitText: "", levelRead: "", level: "", levelSet: false, parent: "", parentSet: false,
  name: "", label: "", flags: [], status: "new", sp: "", km: "", kmParent: "", manual: false }, o);

const sixCtx = (more) => Object.assign({
  spec: SIX, cfg: {}, MK,
  existing: [
    { symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] },
    { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] },
    { symbol: "AA1", level: "CK", parent: "AA", bitting: [2, 4, 6, 4, 4, 2] },
  ],
  existingCtl: [], ctlTopSym: "",
}, more);
const bestCtx = () => ({
  spec: BEST, cfg: {}, MK, existing: [{ symbol: "A", level: "GM", parent: "", bitting: [1, 2, 3, 4, 5, 6, 7] }, { symbol: "AB", level: "MK", parent: "A", bitting: [1, 2, 3, 4, 5, 6, 5] }],
  existingCtl: [{ symbol: "GCON", bitting: [8, 8, 8, 8, 8, 8, 8], parent: "" }, { symbol: "C1", bitting: [6, 6, 6, 6, 6, 6, 6], parent: "GCON" }], ctlTopSym: "GCON",
});
const problems = (it, items, ctx) => KeyScan.itemProblems(it, items, ctx).map((p) => (p.same ? "same: " : p.bad ? "bad: " : "") + p.msg);

test("every check of one key, with its sentence", () => {
  const okd = item({ symbol: "AB1", bitText: "246135", status: "ok", parent: "A" });
  const cases = [
    ["a bad symbol", sixCtx(), item({ symbol: "A A", bitText: "135246", parent: "" }), ["bad: Enter the key symbol (letters, numbers and - . / #)."]],
    ["the cut count", sixCtx(), item({ symbol: "B", bitText: "13524" }), ["bad: The bitting needs 6 cuts - 5 typed."]],
    ["a depth not on the platform", sixCtx({ spec: specs.system70 }), item({ symbol: "B", bitText: "135247" }), ["bad: Chamber 6: 7 is not a depth on Corbin Russwin System 70."]],
    ["a MACS breach", sixCtx(), item({ symbol: "B", bitText: "191111" }),
      ["Breaks MACS between chambers 1 and 2 - a cut may have been misread. Compare with the picture."]],
    ["already in with the same bitting", sixCtx(), item({ symbol: "aa1", bitText: "246442", parent: "AA" }), ["same: AA1 is already in this system with the same bitting - skip it."]],
    ["already in with another bitting", sixCtx(), item({ symbol: "AA1", bitText: "246244", parent: "AA" }),
      ["bad: AA1 is already in this system with bitting 246442 - fix the symbol, or skip this one.", "Same bitting as AA already in this system - check it."]],
    ["a control key on a platform without them", sixCtx(), item({ symbol: "CON", bitText: "111111", level: "CTL", levelSet: true }),
      ["bad: Schlage Classic doesn't use control keys here - set the level, or skip this one."]],
    ["okayed twice, same depths, unknown parent, under itself",
      sixCtx(), item({ symbol: "AB1", bitText: "246135", parent: "AB1" }),
      ["bad: AB1 was already okayed from this sheet (bitting 246135).", "bad: A key can't be under itself.", "Same bitting as AB1 (okayed above) - check it."]],
    ["a parent nowhere", sixCtx(), item({ symbol: "Q2", bitText: "333333", parent: "Q" }), ["Parent Q is not in the system or on this sheet - it will be a top key unless you fix it."]],
    ["remarks of the reading", sixCtx(), item({ symbol: "B", bitText: "333333", flags: ["Read as BL - taken as B1."] }), ["From the picture: Read as BL - taken as B1."]],
  ];
  for (const [what, ctx, it, want] of cases) assert.deepEqual(problems(it, [okd, it], ctx), want, what);
});

test("control keys: the master control key, a second one, symbols of the system", () => {
  const ctx = bestCtx();
  const b = (d) => String(d).repeat(7);
  const cases = [
    ["the same master control key", item({ symbol: "GCON", bitText: b(8), level: "MCTL", levelSet: true }), [], ["same: GCON is already this system's master control key with the same bitting - skip it."]],
    ["a new one in place of the old", item({ symbol: "GCON", bitText: b(9), level: "MCTL", levelSet: true }), [],
      ["This becomes the master control key, in place of GCON 8888888 on the system now (same symbol, different bitting - compare it with the picture)."]],
    ["a control key as MCTL", item({ symbol: "C1", bitText: b(6), level: "MCTL", levelSet: true }), [],
      ["This becomes the master control key, in place of GCON 8888888 on the system now.", "bad: C1 is a control key under GCON on this system - set the level to CTL, or skip it."]],
    ["a control key already there", item({ symbol: "C1", bitText: b(6), level: "CTL", levelSet: true, parent: "GCON" }), [],
      ["same: C1 is already a control key on this system with the same bitting - skip it."]],
    ["a control key already there, other cuts", item({ symbol: "C1", bitText: b(5), level: "CTL", levelSet: true, parent: "GCON" }), [],
      ["bad: C1 is already a control key on this system with bitting 6666666 - fix the symbol, or skip this one."]],
    ["a control key with a key's symbol", item({ symbol: "AB", bitText: b(5), level: "CTL", levelSet: true, parent: "GCON" }), [],
      ["bad: AB is already a key in this system - a control key needs its own symbol."]],
    ["a key with a control key's symbol", item({ symbol: "C1", bitText: "1234565", level: "CK", levelSet: true, parent: "AB" }), [],
      ["bad: C1 is a control key on this system - fix the symbol, or skip this one."]],
    ["a control key under one nowhere", item({ symbol: "C9", bitText: b(4), level: "CTL", levelSet: true, parent: "C7" }), [],
      ["Control key C7 is not on the system or this sheet - this will be under the top control key."]],
  ];
  for (const [what, it, more, want] of cases) assert.deepEqual(problems(it, [it, ...more], ctx), want, what);
  const one = item({ symbol: "M1", bitText: b(3), level: "MCTL", levelSet: true });
  const two = item({ symbol: "M2", bitText: b(4), level: "MCTL", levelSet: true });
  const only = "bad: There can be only one master control key - ";
  assert.ok(problems(one, [one, two], ctx).includes(only + "M2 is one already. Set one of them to CTL (control key)."));
  assert.ok(problems(two, [one, two], ctx).includes(only + "M1 is one already. Set one of them to CTL (control key)."));
  two.status = "skip";
  assert.ok(!problems(one, [one, two], ctx).some((p) => p.startsWith(only)));
});

test("an odd cut among at least three siblings", () => {
  const ctx = sixCtx({ existing: [{ symbol: "AA", level: "MK", parent: "", bitting: [2, 4, 6, 2, 4, 4] }] });
  const sib = (sym, bits, o) => item(Object.assign({ symbol: sym, bitText: bits, parent: "AA" }, o));
  const odd = "Chamber 3: no other key under AA has this cut there - compare it with the picture.";
  const key = sib("AA9", "242644");
  const three = [sib("AA1", "246444"), sib("AA2", "246424"), sib("AA3", "246644")];
  assert.ok(problems(key, [...three, key], ctx).includes(odd));
  const withSkip = [three[0], three[1], sib("AA3", "246644", { status: "skip" })];
  assert.ok(!problems(key, [...withSkip, key], ctx).includes(odd), "a skipped sibling does not count");
  const wide = [sib("AA1", "241444"), sib("AA2", "243424"), sib("AA3", "245644")];
  assert.ok(!problems(key, [...wide, key], ctx).some((p) => p.includes("no other key")), "four depths there (with the parent's) is not odd");
});

test("states and the levels offered", () => {
  const cases = [[{ status: "ok" }, [], "\u2713 okayed"], [{ status: "skip" }, [], "skipped"], [{}, [{ bad: true, same: true }], "already in system"],
    [{}, [{ bad: true }], "needs a fix"], [{}, [{ bad: false }], "check"], [{}, [], "to check"]];
  for (const [o, p, want] of cases) assert.equal(KeyScan.itemState(item(o), p), want);
  assert.deepEqual(KeyScan.levelsOffered(SIX, MK).map((l) => l[1]),
    ["GGM - Great Grand Master", "GM - Grand Master", "MK - Master", "SMK - Selective Master", "CK - Change", "KA - Keyed Alike"]);
  assert.deepEqual(KeyScan.levelsOffered(BEST, MK).slice(6), [["MCTL", "MCTL - Master control key (removes every core)"], ["CTL", "CTL - Control key (removes the cores of its master)"]]);
});

test("parents and levels filled in, control keys by symbol", () => {
  const ctx = bestCtx();
  const items = [
    item({ symbol: "B", levelRead: "GM" }),
    item({ symbol: "MKX", levelRead: "MK" }),
    item({ symbol: "AB1" }),
    item({ symbol: "C1", levelRead: "CTL", parent: "X", parentSet: false }),
    item({ symbol: "C2", levelRead: "CTL" }),
    item({ symbol: "Z1", parent: "B", parentSet: true }),
    item({ symbol: "W", status: "skip", levelRead: "GM" }),
  ];
  KeyScan.fillParents(items, ctx);
  assert.deepEqual(items.map((it) => it.symbol + "<" + it.parent + ":" + it.level), [
    "B<:GM", "MKX<:MK", "AB1<AB:CK", "C1<GCON:CTL", "C2<GCON:CTL", "Z1<B:CK", "W<:", // two grand masters known (A, B): no guess for MKX
  ]);
  const one = sixCtx({ existing: [] });
  const lone = [item({ symbol: "G", levelRead: "GM" }), item({ symbol: "MKQ", levelRead: "MK" })];
  KeyScan.fillParents(lone, one);
  assert.equal(lone[1].parent, "G", "the one grand master known");
  const mctl = [item({ symbol: "TOP", levelRead: "MCTL", parent: "X" }), item({ symbol: "C7", levelRead: "CTL" })];
  KeyScan.fillParents(mctl, ctx);
  assert.deepEqual(mctl.map((it) => it.parent), ["", "TOP"], "the sheet's master control key is the top control key");
  const read = KeyScan.levelBySymbol({ symbol: "C1", levelRead: "", parentRead: "AB" }, ctx);
  assert.deepEqual([read.levelRead, read.parentSet], ["CTL", false]);
  assert.equal(KeyScan.levelBySymbol({ symbol: "GCON", levelRead: "" }, ctx).levelRead, "MCTL");
  assert.equal(KeyScan.levelBySymbol({ symbol: "C1", levelRead: "" }, sixCtx()).levelRead, "", "no control keys on the platform");
});

test("master keys printed as letters are named MK + letters", () => {
  const cases = [
    [{ symbol: "AB", levelRead: "MK", label: "Master - north" }, true, "MKAB"],
    [{ symbol: "AB", levelRead: "MK", label: "Grand Master" }, true, "AB"],
    [{ symbol: "ABCD", levelRead: "MK", label: "Master" }, true, "ABCD"],
    [{ symbol: "A1", levelRead: "MK", label: "Master" }, true, "A1"],
    [{ symbol: "AB", levelRead: "CK", label: "Master" }, true, "AB"],
    [{ symbol: "AB", levelRead: "MK", label: "Master" }, false, "AB"],
  ];
  for (const [k, on, want] of cases) assert.equal(KeyScan.mkPrefixed(Object.assign({ flags: [] }, k), on).symbol, want, JSON.stringify(k));
  const k = KeyScan.mkPrefixed({ symbol: "AB", levelRead: "MK", label: "MASTER", flags: [] });
  assert.deepEqual(k.flags, ["Printed as AB on a Master line - named MKAB (master keys are MK + letters). Change it here if you want."]);
});

test("a page read again keeps checked items and + Key lines, and replaces the unchecked", () => {
  const page0 = [
    item({ page: 0, cy: 100, symbol: "A", status: "ok" }), item({ page: 0, cy: 140, symbol: "AA", status: "skip" }),
    item({ page: 0, cy: 180, symbol: "AA1" }), item({ page: 0, cy: 220, symbol: "X", manual: true }), item({ page: 1, cy: 100, symbol: "P" }),
  ];
  const box = (cy, h) => ({ x0: 0, x1: 100, y0: cy - h / 2, y1: cy + h / 2 });
  const keys = [{ symbol: "A'", cy: 107, box: box(107, 10) }, { symbol: "AA1b", cy: 181, box: box(181, 10) }, { symbol: "Y", cy: 229, box: box(229, 10) },
    { symbol: "AA'", cy: 151, box: box(151, 20) }];
  const out = KeyScan.placeKeys(page0, 0, keys, (k) => item({ page: 0, cy: k.cy, symbol: k.symbol }));
  assert.deepEqual(out.map((it) => it.symbol), ["A", "AA", "AA1b", "X", "Y", "P"], "within max(8, 0.6 x the row's height) of a kept item is that item");
});

test("the crop of a line's picture", () => {
  const frame = { x0: 200, x1: 1800 };
  const box = { x0: 300, x1: 900, y0: 500, y1: 540 };
  assert.deepEqual(KeyScan.cropBox(frame, box, 2000, 1000, false), { x: 170, y: 472, w: 1660, h: 96, scale: 1600 / 1660,
    mark: { x: (300 - 170 - 6) * 1600 / 1660, y: 24 * 1600 / 1660, w: 612 * 1600 / 1660, h: 48 * 1600 / 1660 } });
  const narrow = KeyScan.cropBox(frame, { x0: 300, x1: 600, y0: 5, y1: 15 }, 2000, 1000, true);
  assert.deepEqual([narrow.x, narrow.y, narrow.w, narrow.h, narrow.scale], [270, 0, 360, 25, 1], "only the line on a narrow screen; cut to the page; 10 above at least");
});
