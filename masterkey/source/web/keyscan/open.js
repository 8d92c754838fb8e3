// Reading printed master key systems: the rules that turn recognised words (text, confidence and box)
// into proposed keys, the shop's taught layouts, the vote over several readings of one picture, the
// lock maker's MKS printout read column by column, and the cleaned copies of a page picture. Plain
// functions without a page, so the same rules run in the browser and in tests.
//
// Sections, in order: words and texts; rows, frame, pinning charts; symbols and bittings; level
//  from a name; the automatic reader; taught layouts; a page; parents, levels, control keys;
//  several readings into one; cleaned copies of a picture; the MKS printout; the recognition engine
//  and PDF pages; layouts on the server.
var KeyScan = (function () {
  "use strict";

  // ---------------------------------------------------------------- words and texts

  const LEVEL_WORDS = { GGM: "GGM", GGMK: "GGM", TMK: "GGM", GM: "GM", GMK: "GM", MK: "MK", SMK: "SMK", CK: "CK", KA: "KA" };
  const STOP = new Set((
    "KEY KEYS SYMBOL SYMBOLS SYM BITTING BITTINGS BITTED CUTS CUT LEVEL LEVELS NAME NAMES AREA AREAS DOOR DOORS " +
    "PIN PINS PINNING CHART CHARTS TOP BOTTOM MASTER MASTERS GRAND GREAT CHANGE CH CHAMBER CHAMBERS TOTAL TOTALS " +
    "PAGE DATE QTY REG NO OF THE AND FOR TO SYSTEM CUSTOMER MEDECO SCHLAGE BEST SARGENT CORBIN YALE KEYWAY " +
    "KEYWAYS SIDEBAR ANGLE ANGLES TIP BOW LIST CODE CODES BLIND DIRECT CYL CYLINDER CYLINDERS SPACE SPACING " +
    "DEPTH DEPTHS ID DESC DESCRIPTION HOLDER ISSUED ROOM OFFICE BUILDING FLOOR NOTES NOTE BY JOB PO TEL FAX INC " +
    "LLC CO LOCK LOCKS SAFE BIAXIAL KEYMARK PLATFORM SHEET RECORD CONTROL CORE CORES MACS SKD BP MP TP BLD STACK"
  ).split(" "));

  const trimAN = (s) => String(s == null ? "" : s).replace(/^[^A-Za-z0-9]+|[^A-Za-z0-9]+$/g, "");
  const isDigit = (c) => c >= "0" && c <= "9";
  const isLetter = (c) => /^[A-Za-z]$/.test(c || "");
  const levelWord = (text) => LEVEL_WORDS[String(text == null ? "" : text).trim().toUpperCase()] || "";
  const atIndex = (sorted, f) => sorted[Math.min(sorted.length - 1, Math.max(0, Math.floor(sorted.length * f)))];
  const median = (list) => atIndex(list.slice().sort((a, b) => a - b), 0.5);
  const conf = (w) => (w && typeof w.confidence === "number" ? w.confidence : 90);

  function word(w) {
    const h = Math.max(4, w.y1 - w.y0);
    return Object.assign({}, w, { cx: (w.x0 + w.x1) / 2, cy: (w.y0 + w.y1) / 2, h });
  }

  const isMtl = (spec) => !!spec && spec.posFormat === "mtl";
  const angleLetters = (spec) => Object.keys((spec && spec.angles) || {}).map((a) => a.toUpperCase());
  const cutsNeeded = (spec) => (isMtl(spec) ? spec.chambers / 2 : spec.chambers);
  const neededText = (spec) => (isMtl(spec) ? spec.chambers / 2 + " chambers" : spec.chambers + " cuts");
  const cutCount = (spec, depths) => (isMtl(spec) ? Math.floor(depths.length / 2) : depths.length);

