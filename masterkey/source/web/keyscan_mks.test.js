// The lock maker's MKS printout, read column by column: headings, bitting lines, key marks,
// stampings and side pins taken from the ink.
const test = require("node:test");
const assert = require("node:assert/strict");
const { MK, load } = require("../../../shared/webui/testload.js");
const { KeyScan } = load(require("node:path").join(__dirname, "keyscan.js"));

const MTL = MK.defaultSpecs().mtl;
const DASH = "\u2013";

const w = (text, x0, x1, y0 = 60, y1 = 74) => ({ text, x0, x1, y0, y1, confidence: 90 });
const HEADING = [w("KeyMark", 20, 80), w("AltMark", 100, 160), w("Keyholder", 170, 240), w("Type", 250, 280),
  w("Side", 200 + 100, 330), w("1", 335, 340), w("SP", 400, 420), w("BP", 470, 490), w("P", 500, 510)];
const headerRows = () => KeyScan.groupRows(HEADING);

test("the printout's headings and columns", () => {
  const noise = KeyScan.groupRows([w("Lobby", 0, 50, 0, 14)]);
  const hd = KeyScan.mksHeader([noise, headerRows()]);
  assert.equal(hd.reading, 1);
  assert.equal(hd.km.text, "KeyMark");
  assert.equal(hd.holder.text, "Keyholder");
  assert.equal(hd.y, 74);
  assert.equal(hd.rowH, 14);
  assert.deepEqual(KeyScan.mksCols(hd), {
    km: { x0: -10, x1: 94 }, bit: { x0: 284, x1: 398 }, sp: { x0: 386, x1: 466 }, stamp: { x0: 120, x1: 238 },
  });
  // Without AltMark, Type and BP the columns reach by their other rules.
  const bare = KeyScan.mksHeader([KeyScan.groupRows([w("KEYMARK", 20, 80), w("Keyholder", 170, 240), w("SIDE", 300, 330), w("SP", 400, 420)])]);
  assert.deepEqual(KeyScan.mksCols(bare), {
    km: { x0: -10, x1: 125 }, bit: { x0: 284, x1: 398 }, sp: { x0: 386, x1: 452 }, stamp: { x0: 120, x1: 350 },
  });
  assert.equal(KeyScan.mksHeader([KeyScan.groupRows([w("KeyMark", 20, 80), w("Side", 300, 330)])]), null, "no SP or BP");
});

test("bitting lines repaired", () => {
  const cases = [
    ["B2 21 B3 D4 A1", "B2 Z1 B3 D4 A1"],
    ["B2Z1D4C2D4", "B2 Z1 D4 C2 D4"],
    ["82 Z1 B3 04 AI", "B2 Z1 B3 D4 A1"],
    ["B2Z1B3D4A", ""],
    ["B2 Z1 B3 D4 A1 C2", ""],
    ["B2 Z1 B3 D4", ""],
    ["B2 Z1 B3 D4 X1", ""],
  ];
  for (const [text, want] of cases) assert.equal(KeyScan.mtlBitFix(text, MTL), want, text);
  assert.equal(KeyScan.mtlBitFix("B2 Z1", { chambers: 4 }), "B2 Z1");
});

test("key marks in sequence", () => {
  const marks = (rows) => KeyScan.kmSequence(rows.map((r) => (r === null ? [] : [r])));
  const cases = [
    [["GM", "M1", "M1.1", "M12", "M1.3"], ["GM", "M1", "M1.1", "M1.2", "M1.3"], []],
    [["GM", "M1", "M1.1", null, "M1.3"], ["GM", "M1", "M1.1", "M1.2", "M1.3"], [3]],
    [["M1", "M1.1", "M1.2", "M2", "M2.1"], ["M1", "M1.1", "M1.2", "M2", "M2.1"], []],
    [[null, "M1.1", "M1.2"], ["M1", "M1.1", "M1.2"], [0]],
    [["M1", "M1.1", "M1.1", "M1.3"], ["M1", "M1.1", "M1.2", "M1.3"], [2]],
  ];
  for (const [rows, want, guessed] of cases) {
    const got = marks(rows);
    assert.deepEqual(got.map((m) => m.mark), want, rows.join(" "));
    assert.deepEqual(got.flatMap((m, i) => (m.guessed ? [i] : [])), guessed, rows.join(" ") + ": taken from around");
  }
  const parents = [["M1.2", "M1", "CK"], ["M3", "GM", "MK"], ["GM", "", "GM"], ["GGM", "", "GM"], ["", "", ""]];
  for (const [m, parent, level] of parents) {
    assert.equal(KeyScan.kmParentOf(m), parent, "parent of " + m);
    assert.equal(KeyScan.kmLevel(m), level, "level of " + m);
  }
});

test("handwritten stampings need three agreeing readings", () => {
  const cases = [
    [["CK1", "ck1", "CK 1"], "M1.1", "CK1", "Stamping CK1 was read from handwriting - check it against the picture."],
    [["CK1", "CK1", "C?"], "M1.1", "", "The stamping (Keyholder column) was not read - type it in Stamping, or keep the key mark M1.1."],
    [["CK1", "CK1", "CK2"], "M1.1", "", "The stamping (Keyholder column) was not read - type it in Stamping, or keep the key mark M1.1."],
    [[], "M1", "", "The stamping (Keyholder column) was not read - nothing is written there - type it in Stamping, or keep the key mark M1."],
    [["x"], "", "", "Nothing could be read in the KeyMark or Keyholder columns."],
  ];
  for (const [texts, mark, stamp, flag] of cases) assert.deepEqual(KeyScan.stampOf(texts, mark), { stamp, flag }, texts.join(","));
  const clean = [["mk", "MK"], ["GGMK", "GGMK"], ["CK12", "CK12"], ["MK3", "MK3"], ["CK", ""], ["CK1234", ""], ["GM", ""]];
  for (const [t, want] of clean) assert.equal(KeyScan.stampClean(t), want, t);
});

test("side pins from marks", () => {
  const places = [100, 120, 140, 160, 180];
  const m = (c, ink, half = 3) => ({ c, a: c - half, b: c + half, ink });
  const cases = [
    ["a pin and dots", [m(100, 60), m(120, 5), m(140, 5)], [true, false, false, false, false]],
    ["a bar over two places", [m(110, 120, 14), m(160, 4)], [true, true, false, false, false]],
    ["a mark beside the places is dropped", [m(240, 90), m(140, 60), m(160, 5)], [false, false, true, false, false]],
    ["nothing strong enough", [m(100, 10), m(120, 9)], [false, false, false, false, false]],
  ];
  for (const [what, marks, want] of cases) assert.deepEqual(KeyScan.spFromBlobs(marks, places), want, what);
});

// A printout of five rows 40 pixels apart; the ink picture carries the SP marks: X a block of ink,
// . a small dot, o a smear, O a smear a little over twice as heavy. Returns the keys read.
function printout(spRows, opts = {}) {
  const hd = KeyScan.mksHeader([headerRows()]);
  const cols = KeyScan.mksCols(hd);
  const width = 520, height = 320;
  const data = new Uint8Array(width * height).fill(255);
  const fill = (x0, y0, x1, y1) => {
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) data[y * width + x] = 0;
  };
  const places = [0, 1, 2, 3, 4].map((k) => cols.sp.x0 + 10 + ((k + 0.5) * (cols.sp.x1 - cols.sp.x0 - 14)) / 5);
  const cys = [110, 150, 190, 230, 270];
  spRows.forEach((pattern, r) => {
    const lean = opts.lean ? opts.lean * (r - 2) : 0;
    pattern.split("").forEach((c, k) => {
      const x = Math.round(places[k]) + lean;
      if (c === "X") fill(x - 3, cys[r] - 6, x + 4, cys[r] + 6);
      if (c === ".") fill(x, cys[r], x + 2, cys[r] + 2);
      if (c === "o") fill(x - 2, cys[r] - 5, x + 2, cys[r] + 5);
      if (c === "O") fill(x - 2, cys[r] - 11, x + 2, cys[r] + 12);
    });
  });
  if (opts.ruled !== undefined) fill(opts.ruled, 0, opts.ruled + 2, height);
  const marks = opts.marks || ["GM", "M1", "M1.1", "M12", "M1.3"];
  const bits = opts.bits || ["D4 D4 D4 D4 D4", "B2 21 B3 D4 A1", "B2 Z1 B3 D4 A1", "C2 Z1 B3 D4 A1", "A1 A1 A1 A1 A1"];
  const lines = { bit: [], km: [], stamp: [] };
  for (let copy = 0; copy < 3; copy++) {
    cys.forEach((cy, r) => {
      const x0 = 300 + (opts.lean ? opts.lean * (r - 2) : 0);
      lines.bit.push({ copy, text: (opts.bitOf && opts.bitOf(copy, r)) || bits[r], cy: cy + copy, x0, confidence: 80 });
      if (marks[r]) lines.km.push({ copy, text: marks[r], cy, x0: 20, confidence: 80 });
      const st = opts.stamps && opts.stamps(copy, r);
      if (st) lines.stamp.push({ copy, text: st, cy, x0: 150, confidence: 50 });
    });
  }
  return KeyScan.mksRead(MTL, hd, cols, lines, { data, width, height }, HEADING);
}

test("the printout read by column", () => {
  const keys = printout(["X....", ".X..X", "..Xo.", "X.X.X", "....."], {
    stamps: (copy, r) => (r === 1 ? "MK1" : r === 2 && copy < 2 ? "CK1" : ""),
    marks: ["GM", "M1", "M1.1", "M12", null],
  });
  assert.deepEqual(keys.map((k) => [k.symbol, k.km, k.kmParent, k.levelRead, k.bitText]), [
    ["GM", "GM", "", "GM", "D4 D4 D4 D4 D4"],
    ["MK1", "M1", "GM", "MK", "B2 Z1 B3 D4 A1"],
    ["M1.1", "M1.1", "M1", "CK", "B2 Z1 B3 D4 A1"],
    ["M1.2", "M1.2", "M1", "CK", "C2 Z1 B3 D4 A1"],
    ["M1.3", "M1.3", "M1", "CK", "A1 A1 A1 A1 A1"],
  ]);
  assert.deepEqual(keys[1].bitting, [2, 2, 0, 1, 2, 3, 4, 4, 1, 1]);
  assert.deepEqual(keys.map((k) => k.sp.replace(/\u2013/g, "-")), ["X - - - -", "- X - - X", "- - X - -", "X - X - X", "- - - - -"]);
  assert.ok(keys[1].flags.includes("Stamping MK1 was read from handwriting - check it against the picture."));
  assert.ok(keys[2].flags.includes("The stamping (Keyholder column) was not read - type it in Stamping, or keep the key mark M1.1."), "two agreeing readings are not enough");
  assert.ok(keys[4].flags.includes("The key mark was taken from the ones around it (M1.3) - check it."));
  assert.equal(keys[0].seen, 3);
  assert.deepEqual(keys[0].box, { x0: -10, x1: 472, y0: 91, y1: 131 });
});

test("bitting votes and give-ups of the column reader", () => {
  const split = printout(["....."], { bitOf: (copy, r) => (r === 2 && copy === 2 ? "B2 Z1 B3 D4 A2" : r === 3 ? "xx" : "") });
  assert.equal(split[2].bitText, "B2 Z1 B3 D4 A1");
  assert.ok(split[2].flags.includes("The bitting was read more than one way (B2 Z1 B3 D4 A1 / B2 Z1 B3 D4 A2) - compare it with the picture."));
  assert.equal(split[3].bitting, undefined);
  assert.ok(split[3].flags.includes("The bitting could not be read."));
  assert.equal(printout(["....."], { bitOf: () => "B2Z1B3D4A" }), null, "no repaired bitting at all");
});

test("side pins: even ink and ruled lines are no pins", () => {
  const none = [DASH, DASH, DASH, DASH, DASH].join(" ");
  for (const rows of [["XXXXX", "XXXXX", "XXXXX", "XXXXX", "XXXXX"], ["Ooooo", "oOooo", "ooOoo", "oooOo", "ooooO"]]) {
    assert.deepEqual(printout(rows).map((k) => k.sp), Array(5).fill(none), rows.join(" "));
  }
  const dots = ["X....", "....X", "X....", "....X", "X...."];
  const plain = printout(dots).map((k) => k.sp);
  const hd = KeyScan.mksHeader([headerRows()]);
  const cols = KeyScan.mksCols(hd);
  const place2 = Math.round(cols.sp.x0 + 10 + (2.5 * (cols.sp.x1 - cols.sp.x0 - 14)) / 5);
  assert.deepEqual(printout(dots, { ruled: place2 + 1 }).map((k) => k.sp), plain);
});

test("side pins on a skewed page follow the rows' left edges", () => {
  const rows = ["X....", ".X...", "..X..", "...X.", "....X"];
  const want = ["X - - - -", "- X - - -", "- - X - -", "- - - X -", "- - - - X"];
  assert.deepEqual(printout(rows, { lean: 4 }).map((k) => k.sp.replace(/\u2013/g, "-")), want);
});
