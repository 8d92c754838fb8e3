// Key-sheet reading rules: recognised words (text, confidence, box) in, proposed keys out.
const test = require("node:test");
const assert = require("node:assert/strict");
const { MK, load, seeded } = require("../../../shared/webui/testload.js");
const { KeyScan } = load(require("node:path").join(__dirname, "keyscan.js"));

const specs = MK.defaultSpecs();
const SIX = specs.schlage; // six cuts, bow first
const MEDECO = specs.biaxial; // six cuts with angle letters
const TIP = specs.best_a2; // seven cuts printed tip first
const TEN = specs.sargent; // a printed 0 is depth 10
const MTL = specs.mtl; // five chambers of letter and digit pairs
const show = (b, spec) => MK.displayBitting(b, spec);

// A printed line as words: each character is 10 pixels wide, blanks keep their width, a word may
// carry its confidence as "word@40". Lines are 40 pixels apart, 20 high.
function line(text, y, x = 100) {
  const words = [];
  const re = /\S+/g;
  let m;
  while ((m = re.exec(text))) {
    const [t, c] = m[0].split("@");
    const x0 = x + m.index * 10;
    words.push({ text: t, confidence: c === undefined ? 90 : Number(c), x0, x1: x0 + t.length * 10, y0: y, y1: y + 20 });
  }
  return words;
}
const words = (lines, x) => lines.flatMap((t, i) => line(t, 100 + i * 40, x));
const page = (lines, x) => KeyScan.groupRows(words(lines, x));
const keysOf = (lines, spec, layout) => KeyScan.readPage(page(lines), spec, layout || null);

test("single words: symbols and bitting pieces", () => {
  const symbols = [
    ["AA1", "AA1"], ["AAl", "AA1"], ["aa1", "AA1"], ["1AB", "1AB"], ["3K", ""], ["KEY", ""], ["Keys", ""],
    ["Lobby", ""], ["2461357", ""], ["1234AB", ""], ["AO1", "A01"], ["AAO", "AA0"], ["GM", "GM"],
    ["(CK-12)", "CK-12"], ["ABCDEF1", ""], ["A", "A"], ["ABCDEFGHIJK", ""], ["7", ""],
  ];
  for (const [text, want] of symbols) assert.equal(KeyScan.symbolOf(text), want, "symbol " + text);

  const pieces = [
    ["S46l35", SIX, "546135"], ["24-61.35", SIX, "246135"], ["3K", SIX, ""], ["3K", MEDECO, "3K"],
    ["4B", MEDECO, "4B"], ["4B", SIX, "48"], ["ABC1", SIX, ""], ["2x46", SIX, ""], ["B2Z1", MTL, "B2Z1"],
    ["B2ZO", MTL, "B2Z0"], ["B7", MTL, ""], ["Oo12", SIX, "0012"],
  ];
  for (const [text, spec, want] of pieces) assert.equal(KeyScan.cleanBitTok(text, spec), want, spec.id + " piece " + text);
});

test("depths from text on each kind of platform", () => {
  const cases = [
    [SIX, "246135", [2, 4, 6, 1, 3, 5]],
    [MEDECO, "3K 4B 2Q", [3, 4, 2]],
    [TIP, "1234567", [7, 6, 5, 4, 3, 2, 1]],
    [TEN, "123450", [1, 2, 3, 4, 5, 10]],
    [MTL, "B2 Z1 B 3 D4 A1", [2, 2, 0, 1, 2, 3, 4, 4, 1, 1]],
  ];
  for (const [spec, text, want] of cases) assert.deepEqual(KeyScan.parseBitting(spec, text), want, spec.id + " " + text);
});

test("words into rows", () => {
  // A skewed photo: the right half of the line sits a little lower and comes out as its own row first.
  const ws = line("AA1 246135", 100).concat(line("Lobby", 108, 1200), line("AB1 135246", 140));
  const rows = KeyScan.groupRows(ws);
  assert.deepEqual(rows.map((r) => r.text), ["AA1 246135 Lobby", "AB1 135246"]);
  // Punctuation-only and zero-width words are dropped.
  const noise = KeyScan.groupRows([{ text: "--", x0: 0, x1: 20, y0: 0, y1: 20 }, { text: "A", x0: 5, x1: 5, y0: 0, y1: 20 }]);
  assert.deepEqual(noise, []);
});

test("the page frame", () => {
  assert.deepEqual(KeyScan.frameOf([]), { x0: 0, x1: 1, y0: 0, y1: 0, w: 1 });
  assert.deepEqual(KeyScan.readPage([], SIX, null), []);
  // A low-confidence smear far to the left does not move the frame.
  const rows = KeyScan.groupRows(words(["AA1 246135", "AB1 135246"]).concat({ text: "x", confidence: 10, x0: 0, x1: 5, y0: 300, y1: 320 }));
  const f = KeyScan.frameOf(rows);
  assert.equal(f.x0, 100);
  assert.equal(f.x1, 200);
});

test("pinning charts are left out until the next bitting list", () => {
  assert.deepEqual(keysOf(["PINNING CHART", "AA1 246135", "AA2 135246"], SIX), []);
  const rows = page(["KEY SYMBOL BITTING", "AA1 246135", "BOTTOM PINS MASTER PINS", "AA1 2 4 6 1 3 5", "Bitting list", "AA2 135246"]);
  assert.deepEqual(KeyScan.pinSections(rows), [false, false, true, true, false, false]);
  assert.deepEqual(KeyScan.readPage(rows, SIX, null).map((k) => k.symbol), ["AA1", "AA2"]);
});

test("one line read automatically", () => {
  const more = "More numbers follow the bitting on this line (pins or a door number?) - check the bitting.";
  const cases = [
    { what: "parent after the bitting", line: "AA1 246135 AA", spec: SIX, symbol: "AA1", bitting: [2, 4, 6, 1, 3, 5], parent: "AA" },
    { what: "row number in front", line: "3 AA1 246135", spec: SIX, symbol: "AA1", bitting: [2, 4, 6, 1, 3, 5], name: "" },
    { what: "row number in the run", line: "7 246135 AA1", spec: SIX, symbol: "AA1", bitting: [2, 4, 6, 1, 3, 5], flags: [] },
    { what: "digits after a symbol", line: "AA1 7 246135", spec: SIX, symbol: "AA1", bitting: [7, 2, 4, 6, 1, 3], flags: [more] },
    { what: "seven digits for six cuts", line: "1AB 2461357", spec: SIX, symbol: "1AB", bitting: [2, 4, 6, 1, 3, 5], flags: [more] },
    { what: "cuts printed apart", line: "AB2 2 4 6 1 3 5 Room 12", spec: SIX, symbol: "AB2", bitting: [2, 4, 6, 1, 3, 5], name: "Room 12" },
    { what: "angles on Medeco", line: "AB1 3K 4B 2Q 5M 1D 6S", spec: MEDECO, symbol: "AB1", bitting: [3, 4, 2, 5, 1, 6] },
    { what: "3K is a piece, not the symbol", line: "3K 4B 2Q 5M 1D 6S AB1", spec: MEDECO, symbol: "AB1", bitting: [3, 4, 2, 5, 1, 6] },
    { what: "tip to bow", line: "A1 1234567", spec: TIP, symbol: "A1", bitting: [7, 6, 5, 4, 3, 2, 1] },
    { what: "ten as zero", line: "AB 123450", spec: TEN, symbol: "AB", bitting: [1, 2, 3, 4, 5, 10] },
    { what: "a level word is the symbol", line: "GM 336245", spec: SIX, symbol: "GM", bitting: [3, 3, 6, 2, 4, 5] },
    { what: "level word before the symbol", line: "MK AA 246135", spec: SIX, symbol: "AA", level: "MK" },
    { what: "a number and letters joined", line: "13 AB 246135", spec: SIX, symbol: "13AB", bitting: [2, 4, 6, 1, 3, 5] },
    { what: "a misread symbol ending in =", line: "142B= 246135", spec: SIX, symbol: "142B" },
    { what: "too few cuts", line: "AA3 2461", spec: SIX, symbol: "AA3", bitting: undefined, flags: ["Only 4 cuts could be read - the bitting needs 6 cuts."] },
    { what: "one cut", line: "AA3 2", spec: SIX, symbol: "AA3", flags: ["Only 1 cut could be read - the bitting needs 6 cuts."] },
    { what: "a label names the level", line: "GGM 111111 Grand Master", spec: SIX, symbol: "GGM", level: "GM", name: "", label: "Grand Master" },
    { what: "a short level label is no area", line: "AA1 246135 Control room", spec: SIX, level: "CTL", name: "", label: "Control room" },
    { what: "a longer area keeps its name", line: "AA1 246135 Main lobby control room", spec: SIX, level: "MCTL", name: "Main lobby control room" },
    { what: "an area", line: "AA1 246135 - Boiler room", spec: SIX, level: "", name: "Boiler room" },
  ];
  for (const c of cases) {
    const keys = keysOf([c.line], c.spec);
    assert.equal(keys.length, 1, c.what + ": one key");
    const k = keys[0];
    if ("symbol" in c) assert.equal(k.symbol, c.symbol, c.what + ": symbol");
    if ("bitting" in c) assert.deepEqual(k.bitting, c.bitting, c.what + ": bitting");
    if ("parent" in c) assert.equal(k.parentRead, c.parent, c.what + ": parent");
    if ("level" in c) assert.equal(k.levelRead, c.level, c.what + ": level");
    if ("name" in c) assert.equal(k.name, c.name, c.what + ": name");
    if ("label" in c) assert.equal(k.label, c.label, c.what + ": label");
    if ("flags" in c) assert.deepEqual(k.flags, c.flags, c.what + ": remarks");
  }
  // Headings and names are no keys.
  for (const text of ["KEY SYMBOL BITTING", "Lobby door", "AB1 Front office", "Total: 12 keys"]) {
    assert.deepEqual(keysOf([text], SIX), [], text);
  }
  // The forced mode (+ Key) always gives a key.
  const forced = KeyScan.readLine(page(["Lobby door"])[0], SIX);
  assert.equal(forced.symbol, "");
  assert.deepEqual(forced.flags, ["The bitting could not be read."]);
});

test("clean-up of a page", () => {
  // A smudge: a short symbol read unsurely and without a bitting.
  const smudge = (c, bit) => keysOf(["AA1 246135", "AA2 135246", "A@" + c + " " + bit], SIX).map((k) => k.symbol);
  assert.deepEqual(smudge(40, "2461"), ["AA1", "AA2"]);
  assert.deepEqual(smudge(40, "246135"), ["AA1", "AA2", "A"]);
  assert.deepEqual(smudge(80, "2461"), ["AA1", "AA2", "A"]);
  // A stray key far from the symbol column.
  const rows = KeyScan.groupRows(words(["AA1 246135", "AA2 135246", "AA3 113355"]).concat(line("ZZ9 224466", 300, 900)));
  assert.deepEqual(KeyScan.readPage(rows, SIX, null).map((k) => k.symbol), ["AA1", "AA2", "AA3"]);
  // AAL beside AA and AA2 is AA1; alone it stays.
  const fixed = keysOf(["AA 111111", "AAL 246135", "AA2 135246"], SIX);
  assert.equal(fixed[1].symbol, "AA1");
  assert.deepEqual(fixed[1].flags, ["Read as AAL - taken as AA1."]);
  assert.equal(keysOf(["BBL 246135"], SIX)[0].symbol, "BBL");
});

test("taught layouts: learning, reading and winning a tie", () => {
  // Name first, symbol and bitting in their own columns below headings.
  const sheet = ["Area          Sym     Bitting", "Lobby         AA1     2 4 6 1 3 5", "Back door     AA2     1 3 5 2 4 6", "Store         AA3     3 3 5 5 1 1"];
  const rows = page(sheet);
  const frame = KeyScan.frameOf(rows);
  const taught = KeyScan.learnLayout(rows, frame, 1, 1, [2, 3, 4, 5, 6, 7], [0]);
  assert.equal(taught.sym.anchor, "SYM");
  assert.equal(taught.bit.anchor, "BITTING");
  assert.equal(taught.nm.anchor, "AREA");
  const layout = Object.assign({ id: "L1", name: "Old printout" }, taught);
  const keys = KeyScan.readPage(rows, SIX, layout);
  assert.deepEqual(keys.map((k) => [k.symbol, show(k.bitting, SIX), k.name]),
    [["AA1", "246135", "Lobby"], ["AA2", "135246", "Back door"], ["AA3", "335511", "Store"]]);
  // The same kind of sheet with a wider name column: the headings move the columns.
  const wider = sheet.map((l) => l.slice(0, 14) + " ".repeat(16) + l.slice(14));
  const moved = KeyScan.readPage(page(wider), SIX, layout);
  assert.deepEqual(moved.map((k) => [k.symbol, show(k.bitting, SIX)]), [["AA1", "246135"], ["AA2", "135246"], ["AA3", "335511"]]);
  // Lines at or above the symbol heading are not keys.
  const above = KeyScan.readPage(page(["Ref           ZZ9     1 1 1 1 1 1"].concat(sheet)), SIX, layout);
  assert.deepEqual(above.map((k) => k.symbol), ["AA1", "AA2", "AA3"]);
  // A tie with the automatic reader goes to the layout, and a later layout beats an earlier one.
  assert.equal(KeyScan.readBest(rows, SIX, []).how, "auto");
  assert.equal(KeyScan.readBest(rows, SIX, [layout]).how, "L1");
  assert.equal(KeyScan.readBest(rows, SIX, [layout, Object.assign({}, layout, { id: "L2" })]).how, "L2");
  // A layout without a bitting column reads nothing; one whose keys have no full bitting never wins.
  assert.deepEqual(KeyScan.readPage(rows, SIX, { id: "x", sym: taught.sym }), []);
  assert.equal(KeyScan.readBest(rows, SIX, [Object.assign({}, layout, { id: "bad", bit: taught.nm })]).how, "auto");
});

test("several readings into one list", () => {
  const key = (symbol, bitting, cy, extra) => Object.assign({ symbol, bitting, cy, box: { y0: cy - 10, y1: cy + 10 }, symConf: 90, bitConf: 90, flags: [], name: "" }, extra);
  const b = [2, 4, 6, 1, 3, 5];
  const c = [1, 3, 5, 2, 4, 6];
  // A name read once in four readings is dropped; read twice it stays.
  const named = (n) => [0, 1, 2, 3].map((r) => [key("AA1", b, 100, { name: r < n ? "Lobby" : "" })]);
  assert.equal(KeyScan.mergeReads(named(1), SIX, show)[0].name, "");
  assert.equal(KeyScan.mergeReads(named(2), SIX, show)[0].name, "Lobby");
  // The symbol that fits the sheet wins against a surer one that doesn't.
  const reads = [
    [key("AA", b, 60), key("AA1", b, 100), key("AA2", c, 140)],
    [key("AA", b, 61), key("A41", b, 101, { symConf: 99 }), key("AA2", c, 141)],
    [key("AA", b, 59), key("AA2", c, 139)],
  ];
  const merged = KeyScan.mergeReads(reads, SIX, show);
  assert.deepEqual(merged.map((k) => [k.symbol, k.seen]), [["AA", 3], ["AA1", 2], ["AA2", 3]]);
  assert.deepEqual(merged[1].flags, ["The symbol was read more than one way (AA1 / A41) - compare it with the picture."]);
  // Bittings are voted; a short reading's remark goes when another reading has the full bitting.
  const votes = KeyScan.mergeReads([
    [key("AB", b, 100)], [key("AB", b, 100)], [key("AB", undefined, 100, { flags: ["Only 4 cuts could be read - the bitting needs 6 cuts."] })], [key("AB", c, 100)],
  ], SIX, show);
  assert.deepEqual(votes[0].bitting, b);
  assert.deepEqual(votes[0].flags, ["The bitting was read more than one way (246135 / 135246) - compare it with the picture."]);
  // One key read as two lines close together: one key, with the bitting the other line had.
  const twins = KeyScan.mergeReads([[key("AC", undefined, 100), key("AC", c, 125)], [key("AC", c, 126)]], SIX, show);
  assert.deepEqual(twins.map((k) => [k.symbol, show(k.bitting, SIX), k.seen]), [["AC", "135246", 3]]);
  // Seen once among three readings without a bitting: a smudge.
  assert.deepEqual(KeyScan.mergeReads([[key("AA1", b, 100)], [key("AA1", b, 100), key("X", undefined, 300)], []], SIX, show).map((k) => k.symbol), ["AA1"]);
});

test("symbols repaired from the rest of the sheet", () => {
  const key = (symbol, cy) => ({ symbol, bitting: [1, 1, 1, 1, 1, 1], cy, box: { y0: cy - 10, y1: cy + 10 }, symConf: 90, flags: [] });
  const list = (syms) => KeyScan.mergeReads([syms.map((s, i) => key(s, 100 + 40 * i))], SIX, show);
  const cases = [
    [["OAB", "10AB", "11AB", "12AB"], ["9AB", "10AB", "11AB", "12AB"], "Read as OAB - taken as 9AB (between the keys around it). Check it."],
    [["13AB", "142B", "15AB", "16AB"], ["13AB", "14AB", "15AB", "16AB"], "Read as 142B - taken as 14AB, like the other keys on the sheet."],
    [["13AB", "OAB", "15AB", "16AB"], ["13AB", "14AB", "15AB", "16AB"], "Read as OAB - taken as 14AB (between the keys around it). Check it."],
    [["13AB", "14AB", "15AB", "OAB"], ["13AB", "14AB", "15AB", "16AB"], "Read as OAB - taken as 16AB (between the keys around it). Check it."],
    [["13AB", "142B", "15AB"], ["13AB", "142B", "15AB"], null],
    [["13AB", "142B", "14AB", "16AB"], ["13AB", "142B", "14AB", "16AB"], null],
    [["13AB", "142B"], ["13AB", "142B"], null],
  ];
  for (const [syms, want, remark] of cases) {
    const got = list(syms);
    assert.deepEqual(got.map((k) => k.symbol), want, syms.join(" "));
    const flags = got.flatMap((k) => k.flags);
    assert.deepEqual(flags, remark ? [remark] : [], syms.join(" ") + ": remark");
  }
});

test("parents, levels and control keys", () => {
  const known = new Set(["GGM", "A", "AA", "MKAB", "CD"]);
  const parents = [["AA1", "AA"], ["AB1", "MKAB"], ["AA", "A"], ["1AA", "AA"], ["9AB", "MKAB"], ["A", "GGM"], ["ZZ", ""], ["CD12", "CD"], ["X12", ""]];
  for (const [s, want] of parents) assert.equal(KeyScan.inferParent(s, known), want, "parent of " + s);
  const levels = [["GGMK", "", "GGM"], ["AA1", "AA", "CK"], ["1AA", "AA", "CK"], ["A", "", "GM"], ["AA", "A", "MK"]];
  for (const [s, p, want] of levels) assert.equal(KeyScan.inferLevel(s, p), want, "level of " + s);
  const ctl = [["CON-AB", "MKAB"], ["CON-XY", ""], ["CON-AA", "AA"], ["GCONAB", "MKAB"], ["CTRL.CD", "CD"], ["CTL_ZZ", ""], ["AB", ""]];
  for (const [s, want] of ctl) assert.equal(KeyScan.ctlCovers(s, known), want, "control " + s);
});

test("cleaned copies of a picture", () => {
  // Hand-worked: one dark pixel, one mid-gray, the rest paper.
  const gray = new Uint8Array([10, 105, 200, 200, 200, 200, 200, 200, 200, 200]);
  const [stretch, bw1, bw2] = KeyScan.cleanCopies(gray, 10, 1);
  assert.deepEqual([...stretch], [0, 128, 255, 255, 255, 255, 255, 255, 255, 255]);
  assert.deepEqual([...bw1], [0, 0, 255, 255, 255, 255, 255, 255, 255, 255]);
  assert.deepEqual([...bw2], [0, 0, 255, 255, 255, 255, 255, 255, 255, 255]);
  assert.ok(bw1 instanceof Uint8Array);
  // The summed-area windows against plain sums, on a picture large enough for the edges to matter.
  const next = seeded(7);
  const w = 61, h = 29;
  const pic = new Uint8Array(w * h).map(() => next() % 256);
  const copies = KeyScan.cleanCopies(pic, w, h);
  [[8, 12, copies[1]], [12, 15, copies[2]]].forEach(([r, off, got]) => {
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        let sum = 0, n = 0;
        for (let yy = Math.max(0, y - r); yy <= Math.min(h - 1, y + r); yy++) {
          for (let xx = Math.max(0, x - r); xx <= Math.min(w - 1, x + r); xx++) { sum += pic[yy * w + xx]; n++; }
        }
        assert.equal(got[y * w + x], pic[y * w + x] < sum / n - off ? 0 : 255, `radius ${r} at ${x},${y}`);
      }
    }
  });
  assert.deepEqual([...KeyScan.grayOf(new Uint8Array([255, 0, 0, 255, 10, 20, 30, 255]), 2, 1)], [76, 18]);
});
