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

  // ---------------------------------------------------------------- rows, frame, pinning charts

  function rowOf(words, cy) {
    const ws = words.slice().sort((a, b) => a.x0 - b.x0);
    return {
      words: ws,
      x0: Math.min(...ws.map((w) => w.x0)), y0: Math.min(...ws.map((w) => w.y0)),
      x1: Math.max(...ws.map((w) => w.x1)), y1: Math.max(...ws.map((w) => w.y1)),
      cy: cy === undefined ? ws.reduce((s, w) => s + w.cy, 0) / ws.length : cy,
      text: ws.map((w) => w.text).join(" "),
    };
  }

  function groupRows(words) {
    const ws = (words || [])
      .filter((w) => /[\p{L}\p{N}]/u.test(String(w.text == null ? "" : w.text).trim()) && w.x1 > w.x0)
      .map(word);
    if (!ws.length) return [];
    const H = median(ws.map((w) => w.h));
    ws.sort((a, b) => a.x0 - b.x0);
    const rows = [];
    for (const w of ws) {
      let best = null, bestScore = Infinity;
      for (const r of rows) {
        const last = r[r.length - 1];
        const dy = Math.abs(last.cy - w.cy);
        const gap = w.x0 - last.x1;
        if (last.x1 > w.x0 + 0.6 * H) continue;
        if (dy >= 0.55 * Math.max(H, Math.min(last.h, w.h))) continue;
        if (gap >= 40 * H) continue;
        const score = dy + 0.002 * gap;
        if (score < bestScore) { best = r; bestScore = score; }
      }
      if (best) best.push(w); else rows.push([w]);
    }
    const built = rows.map((r) => rowOf(r)).sort((a, b) => a.cy - b.cy);
    // A long line that a skewed photo split in two lies just below its other half, beside it.
    const out = [];
    for (const r of built) {
      let into = null;
      for (const e of out) {
        if (r.cy - e.cy < 0.5 * H && (r.x0 >= e.x1 || r.x1 <= e.x0)) { into = e; break; }
      }
      if (!into) { out.push(r); continue; }
      const merged = rowOf(into.words.concat(r.words), into.cy);
      out[out.indexOf(into)] = merged;
    }
    return out;
  }

  function frameOf(rows) {
    let ws = [];
    for (const r of rows || []) ws = ws.concat(r.words);
    const sure = ws.filter((w) => conf(w) > 30);
    if (sure.length) ws = sure;
    if (!ws.length) return { x0: 0, x1: 1, y0: 0, y1: 0, w: 1 };
    const x0 = atIndex(ws.map((w) => w.x0).sort((a, b) => a - b), 0.02);
    const x1 = atIndex(ws.map((w) => w.x1).sort((a, b) => a - b), 0.98);
    return {
      x0, x1, w: Math.max(1, x1 - x0),
      y0: Math.min(...ws.map((w) => w.y0)), y1: Math.max(...ws.map((w) => w.y1)),
    };
  }

  function pinSections(rows) {
    let inChart = false;
    return (rows || []).map((r) => {
      const t = String(r.text || "").toUpperCase();
      const listHead = /BITTING\s*LIST|KEY\s*SYMBOL|KEY\s*LIST|KEY\s*BITTINGS?/.test(t) ||
        (/\bSYMBOL\b/.test(t) && /\bBITTING\b/.test(t));
      const chartHead = /PINNING|PIN\s*CHART|BOTTOM\s*PIN|MASTER\s*PIN|TOP\s*PIN|BUILD[\s-]?UP/.test(t) ||
        /\bBOTTOM\b.*\bMASTER\b/.test(t) || /\bBP\b.*\bMP\b/.test(t);
      if (listHead) inChart = false;
      else if (chartHead) inChart = true;
      return inChart;
    });
  }

  // ---------------------------------------------------------------- symbols and bittings

  function symbolOf(text) {
    const t = trimAN(text);
    if (!t || t.length > 10) return "";
    const lower = t.match(/[a-z]/g) || [];
    if (/[a-km-np-z]/.test(t) && (!/[0-9]/.test(t) || lower.length > 2)) return "";
    if (STOP.has(t.toUpperCase())) return "";
    let out = "";
    for (let i = 0; i < t.length; i++) {
      const c = t[i];
      const nearDigit = isDigit(t[i - 1] || "") || isDigit(t[i + 1] || "");
      const endAfterLetters = i === t.length - 1 && i >= 2 && isLetter(t[i - 1]) && isLetter(t[i - 2]) && t.length <= 4;
      if (c === "l" || c === "|") out += "1";
      else if (c === "I" && (nearDigit || endAfterLetters)) out += "1";
      else if ((c === "O" || c === "o" || c === "Q") && (nearDigit || endAfterLetters)) out += "0";
      else out += c;
    }
    out = out.toUpperCase();
    if (!/^[A-Z0-9][A-Z0-9\-./#]{0,9}$/.test(out)) return "";
    const letters = (out.match(/[A-Z]/g) || []).length;
    if (letters < 1 || letters > 5) return "";
    if (/^\d{4}/.test(out) || /^\d[A-Z]$/.test(out)) return "";
    return out;
  }

  const BIT_MAP = { o: "0", O: "0", Q: "0", D: "0", l: "1", I: "1", i: "1", "|": "1", "!": "1", s: "5", S: "5",
    z: "2", Z: "2", B: "8", G: "6", b: "6", g: "9", q: "9" };

  function cleanBitTok(text, spec) {
    const t = trimAN(text);
    if (isMtl(spec)) {
      const u = t.toUpperCase().replace(/O/g, "0");
      return /^([ZABCD][0-5])+$/.test(u) ? u : "";
    }
    const s = t.replace(/[-.,:;/·_]/g, "");
    const digits = (s.match(/[0-9]/g) || []).length;
    if (!digits || digits * 2 < s.length) return "";
    const angles = angleLetters(spec);
    let out = "";
    for (const c of s) {
      if (isDigit(c)) out += c;
      else if (angles.includes(c.toUpperCase())) out += c.toUpperCase();
      else if (BIT_MAP[c]) out += BIT_MAP[c];
      else return "";
    }
    const ok = angles.length ? /^(\d[A-Z]?)+$/.test(out) : /^\d+$/.test(out);
    return ok ? out : "";
  }

  function parseBitting(spec, text) {
    const t = String(text == null ? "" : text).toUpperCase();
    const out = [];
    if (isMtl(spec)) {
      for (const m of t.matchAll(/([ZABCD])\s*([0-5])/g)) out.push("ZABCD".indexOf(m[1]), Number(m[2]));
    } else {
      for (const c of t) if (isDigit(c)) out.push(spec.tenAsZero && c === "0" ? 10 : Number(c));
    }
    return spec.readTipToBow ? out.reverse() : out;
  }

  // The cut units of a piece as printed: a digit with its angle letter, or a Mul-T-Lock pair.
  const cutUnits = (spec, piece) => piece.match(isMtl(spec) ? /[ZABCD][0-5]/g : /\d[A-Z]?/g) || [];

  // ---------------------------------------------------------------- level from a name

  function levelFromName(name) {
    const u = " " + String(name || "").toUpperCase().replace(/\s+/g, " ").trim() + " ";
    const bare = u.trim();
    if (/CONTROL|\bCTRL\b/.test(u)) return /GRAND|GREAT|MASTER|\bTOP\b|MAIN/.test(u) ? "MCTL" : "CTL";
    if (/GREAT\s*GRAND/.test(u)) return "GGM";
    if (/GRAND\s*MASTER/.test(u) || ["GM", "G.M.", "G.M", "GMK", "G.M.K", "G.M.K."].includes(bare)) return "GM";
    if (/SELECTIVE/.test(u)) return "SMK";
    if (/^ MASTER\b/.test(u) || /MASTER\s+KEY/.test(u) || bare === "MASTER") return "MK";
    if (/CHANGE\s+KEY/.test(u)) return "CK";
    return "";
  }

  // Name, label and level from the name's own words, once the rest of the line is known.
  function settleName(key) {
    key.label = key.name;
    if (!key.levelRead) key.levelRead = levelFromName(key.name);
    if (key.levelRead && levelFromName(key.name) && key.name.split(/\s+/).filter(Boolean).length <= 3) key.name = "";
  }

  function newKey() {
    return { symbol: "", bitText: "", name: "", label: "", parentRead: "", levelRead: "", flags: [] };
  }

  // ---------------------------------------------------------------- the automatic reader

  function joinNumberLetters(words) {
    const out = [];
    for (let i = 0; i < words.length; i++) {
      const a = words[i], b = words[i + 1];
      if (b && /^\d{1,3}$/.test(String(a.text).trim()) && /^[A-Za-z]{1,3}=?$/.test(String(b.text).trim()) &&
          b.x0 - a.x1 < 0.7 * Math.max(a.h, b.h)) {
        out.push(word({
          text: String(a.text).trim() + String(b.text).trim(), confidence: Math.min(conf(a), conf(b)),
          x0: Math.min(a.x0, b.x0), y0: Math.min(a.y0, b.y0), x1: Math.max(a.x1, b.x1), y1: Math.max(a.y1, b.y1),
        }));
        i++;
      } else out.push(a);
    }
    return out;
  }

  function readLineAuto(row, spec, forced) {
    const ws = joinNumberLetters(row.words.map((w) => (w.cx === undefined ? word(w) : w)));
    const n = cutsNeeded(spec);
    const needed = neededText(spec);
    const h = ws.length ? median(ws.map((w) => w.h)) : 10;
    const gapBefore = (i) => (i > 0 ? ws[i].x0 - ws[i - 1].x1 : 0);
    const far = (i) => gapBefore(i) > 2.4 * h;
    const piece = ws.map((w) => cleanBitTok(w.text, spec));
    const pieceCuts = piece.map((p) => cutUnits(spec, p).length);
    const isCut = ws.map((w, i) => piece[i] !== "" && !(symbolOf(w.text) && /[A-Za-z]/.test(w.text)) &&
      !String(w.text).trim().endsWith("="));

    const runs = [];
    for (let i = 0; i < ws.length; i++) {
      if (!isCut[i]) continue;
      const last = runs[runs.length - 1];
      if (last && last.end === i - 1 && !far(i)) last.end = i;
      else runs.push({ start: i, end: i });
    }
    for (const r of runs) {
      r.cuts = 0;
      for (let i = r.start; i <= r.end; i++) r.cuts += pieceCuts[i];
    }

    const key = newKey();
    let run = null, units = null, partial = null;
    for (const r of runs) {
      if (r.cuts === n) { run = r; break; }
      if (r.cuts < n) continue;
      const first = trimAN(ws[r.start].text);
      const before = r.start > 0 ? symbolOf(ws[r.start - 1].text) : "";
      if (r.end > r.start && /^\d{1,3}$/.test(first) && r.cuts - pieceCuts[r.start] === n && !before) {
        run = { start: r.start + 1, end: r.end, cuts: n, rowNo: r.start };
        break;
      }
      // The first n cuts are the key's; what follows is likely pins or a door number.
      const all = [];
      for (let i = r.start; i <= r.end; i++) all.push(...cutUnits(spec, piece[i]));
      units = all.slice(0, n);
      run = r;
      key.flags.push("More numbers follow the bitting on this line (pins or a door number?) - check the bitting.");
      break;
    }
    if (!run && runs.length) partial = runs.reduce((a, b) => (b.cuts > a.cuts ? b : a));
    const used = run || partial;

    // The symbol: leftwards from the bitting, passing over a level word.
    let symIdx = -1, lvlIdx = -1;
    if (used) {
      for (let j = used.start - 1; j >= 0; j--) {
        if (symIdx < 0 && lvlIdx < 0 && j + 1 < used.start - 1 && far(j + 1)) break;
        if (levelWord(ws[j].text)) { if (lvlIdx < 0) lvlIdx = j; continue; }
        if (symbolOf(ws[j].text)) { symIdx = j; break; }
      }
      if (symIdx < 0 && lvlIdx >= 0) { symIdx = lvlIdx; lvlIdx = -1; }
      if (symIdx < 0 && lvlIdx < 0) {
        const j = used.end + 1;
        if (j < ws.length && symbolOf(ws[j].text) && !levelWord(ws[j].text) && !far(j)) symIdx = j;
      }
    } else {
      for (let j = 0; j < Math.min(4, ws.length); j++) if (symbolOf(ws[j].text)) { symIdx = j; break; }
    }
    if (symIdx < 0 && !forced) return null;
    if (symIdx >= 0) {
      key.symbol = levelWord(ws[symIdx].text) ? ws[symIdx].text.trim().toUpperCase() : symbolOf(ws[symIdx].text);
      key.symX = ws[symIdx].x0;
      key.symConf = conf(ws[symIdx]);
      if (lvlIdx >= 0) key.levelRead = levelWord(ws[lvlIdx].text);
      else if (symIdx > 0 && levelWord(ws[symIdx - 1].text)) key.levelRead = levelWord(ws[symIdx - 1].text);
    }
    if (!used && !forced) {
      let digits = 0;
      for (let j = symIdx + 1; j < ws.length; j++) digits += (String(ws[j].text).match(/[0-9]/g) || []).length;
      if (digits < 3) return null;
    }

    if (used) {
      const pieces = [];
      for (let i = used.start; i <= used.end; i++) pieces.push(piece[i]);
      key.bitX = ws[used.start].x0;
      let sum = 0;
      for (let i = used.start; i <= used.end; i++) sum += conf(ws[i]);
      key.bitConf = sum / (used.end - used.start + 1);
      if (run) {
        key.bitText = units ? units.join("") : pieces.join(" ");
        key.bitting = parseBitting(spec, key.bitText);
      } else {
        key.bitText = pieces.join(" ");
        const k = used.cuts;
        key.flags.push(k > n ? "Read " + k + " cuts here - the bitting needs " + needed + "."
          : "Only " + k + " cut" + (k === 1 ? "" : "s") + " could be read - the bitting needs " + needed + ".");
      }
    } else key.flags.push("The bitting could not be read.");

    // The rest of the line: row number, level, parent and name.
    const keyLo = Math.min(symIdx >= 0 ? symIdx : Infinity, used ? used.start : Infinity);
    const keyHi = Math.max(symIdx, used ? used.end : -1);
    if (keyLo !== Infinity) {
      let end = ws.length - 1;
      for (let i = keyHi + 1; i < ws.length; i++) if (gapBefore(i) > 3.5 * h) { end = i - 1; break; }
      let start = 0;
      for (let i = keyLo; i > 0; i--) {
        if (gapBefore(i) > 3.5 * h && ws.slice(0, i).some((w) => /[0-9]/.test(w.text))) { start = i; break; }
      }
      const taken = new Set([symIdx]);
      if (used) for (let i = used.start; i <= used.end; i++) taken.add(i);
      if (run && run.rowNo !== undefined) taken.add(run.rowNo);
      const names = [];
      let first = true;
      for (let i = start; i <= end; i++) {
        if (taken.has(i)) continue;
        const t = String(ws[i].text).trim();
        const isFirst = first;
        first = false;
        if (isFirst && i < keyLo && /^\d{1,3}$/.test(t)) continue;
        const lv = levelWord(t);
        if (lv) {
          if (!key.levelRead) { key.levelRead = lv; continue; }
          if (i < keyHi) continue;
        }
        const sym = symbolOf(t);
        if (used && symIdx >= 0 && symIdx < used.start && i > keyHi && !key.parentRead && !names.length &&
            /^[A-Z0-9]{1,6}$/.test(sym) && !lv) {
          key.parentRead = sym;
          continue;
        }
        if (/^[=:\-_—|.]*$/.test(t)) continue;
        names.push(t);
      }
      key.name = names.join(" ").replace(/^[^A-Za-z0-9#(]+/, "");
    }
    settleName(key);
    return key;
  }

  // ---------------------------------------------------------------- taught layouts

  function placeLayout(layout, frame, rows) {
    const w = frame.w;
    let all = [];
    for (const r of rows) all = all.concat(r.words);
    const place = (col, isSym) => {
      if (!col) return null;
      let x0 = frame.x0 + col.a * w, x1 = frame.x0 + col.b * w, headY = null;
      if (col.anchor) {
        const mid = (x0 + x1) / 2;
        let best = null;
        for (const wd of all) {
          if (trimAN(wd.text).toUpperCase() !== col.anchor) continue;
          const d = Math.abs(wd.cx - mid);
          if (d <= 0.25 * w && (!best || d < Math.abs(best.cx - mid))) best = wd;
        }
        if (best) {
          x0 = best.cx + col.da * w;
          x1 = best.cx + col.db * w;
          if (isSym) headY = best.cy;
        }
      }
      return { x0: x0 - 0.015 * w, x1: x1 + 0.015 * w, headY };
    };
    return { sym: place(layout.sym, true), bit: place(layout.bit), nm: place(layout.nm) };
  }

  function readLineLayout(row, spec, cols) {
    if (cols.sym.headY !== null && row.cy - cols.sym.headY <= 2) return null;
    const inCol = (c, wd) => !!c && wd.cx >= c.x0 && wd.cx <= c.x1;
    const symWords = row.words.filter((wd) => inCol(cols.sym, wd));
    const key = newKey();
    let symWord = null;
    for (const wd of symWords) {
      const lv = levelWord(wd.text);
      if (lv && symWords.length > 1) { if (!key.levelRead) key.levelRead = lv; continue; }
      if (symbolOf(wd.text) || lv) { symWord = wd; break; }
    }
    if (!symWord) return null;
    key.symbol = symbolOf(symWord.text) || symWord.text.trim().toUpperCase();
    key.symX = symWord.x0;
    const bitWords = row.words.filter((wd) => inCol(cols.bit, wd) && !inCol(cols.sym, wd));
    const pieces = bitWords.map((wd) => cleanBitTok(wd.text, spec));
    if (pieces.some((p) => !p)) key.flags.push("Part of the bitting could not be read clearly.");
    key.bitText = pieces.filter(Boolean).join(" ");
    if (bitWords.length) key.bitX = bitWords[0].x0;
    const depths = parseBitting(spec, key.bitText);
    const k = cutCount(spec, depths);
    if (bitWords.length && k === cutsNeeded(spec)) key.bitting = depths;
    else if (!bitWords.length) key.flags.push("The bitting could not be read.");
    else key.flags.push("Read " + k + " cuts - the bitting needs " + neededText(spec) + ".");
    if (cols.nm) {
      key.name = row.words.filter((wd) => inCol(cols.nm, wd) && !inCol(cols.sym, wd) && !inCol(cols.bit, wd))
        .map((wd) => wd.text).join(" ");
    }
    settleName(key);
    return key;
  }

  function learnLayout(rows, frame, rowIdx, symIdx, bitIdxs, nmIdxs) {
    const row = rows[rowIdx];
    const w = frame.w;
    const column = (idxs) => {
      if (!idxs || !idxs.length) return null;
      const picked = idxs.map((i) => row.words[i]);
      const others = row.words.filter((_, i) => !idxs.includes(i));
      const L = Math.min(...picked.map((p) => p.x0)), R = Math.max(...picked.map((p) => p.x1));
      const spread = Math.max(R - L, 0.08 * w);
      const left = others.filter((o) => o.x1 <= L).reduce((a, o) => (!a || o.x1 > a.x1 ? o : a), null);
      const right = others.filter((o) => o.x0 >= R).reduce((a, o) => (!a || o.x0 < a.x0 ? o : a), null);
      const ax = left ? (L + left.x1) / 2 : L - spread;
      const bx = right ? (R + right.x0) / 2 : R + spread;
      const mid = (ax + bx) / 2;
      let head = null;
      for (let r = rowIdx - 1; r >= 0 && r >= rowIdx - 40 && !head; r--) {
        for (const wd of rows[r].words) {
          const cx = wd.cx === undefined ? (wd.x0 + wd.x1) / 2 : wd.cx;
          const t = trimAN(wd.text);
          if (cx < ax - 0.02 * w || cx > bx + 0.02 * w) continue;
          if (t.length < 2 || /[0-9]/.test(t) || symbolOf(t)) continue;
          if (!head || Math.abs(cx - mid) < Math.abs(head.cx - mid)) head = { cx, t };
        }
      }
      return {
        a: (ax - frame.x0) / w, b: (bx - frame.x0) / w,
        anchor: head ? head.t.toUpperCase() : "",
        da: head ? (ax - head.cx) / w : 0, db: head ? (bx - head.cx) / w : 0,
      };
    };
    return { sym: column([symIdx]), bit: column(bitIdxs), nm: column(nmIdxs) };
  }

  // ---------------------------------------------------------------- a page

  function readPage(rows, spec, layout) {
    rows = rows || [];
    const frame = frameOf(rows);
    const pins = pinSections(rows);
    let cols = null;
    if (layout) {
      if (!layout.sym || !layout.bit) return [];
      cols = placeLayout(layout, frame, rows);
    }
    let keys = [];
    rows.forEach((row, i) => {
      if (pins[i]) return;
      const key = cols ? readLineLayout(row, spec, cols) : readLineAuto(row, spec, false);
      if (!key) return;
      key.row = i;
      key.box = { x0: row.x0, y0: row.y0, x1: row.x1, y1: row.y1 };
      key.cy = row.cy;
      keys.push(key);
    });
    // Stray marks and the numbers of a pinning chart beside the list lie away from the symbol column.
    const placed = keys.filter((k) => k.bitting && typeof k.symX === "number");
    if (placed.length >= 3) {
      const at = (k) => (k.symX - frame.x0) / frame.w;
      const med = median(placed.map(at));
      keys = keys.filter((k) => typeof k.symX !== "number" || Math.abs(at(k) - med) <= 0.33);
    }
    keys = keys.filter((k) => k.bitting || k.symbol.length > 2 || (typeof k.symConf === "number" ? k.symConf : 0) >= 70);
    const onPage = new Set(keys.map((k) => k.symbol));
    for (const k of keys) {
      const m = /^(.*[A-Z])L$/.exec(k.symbol);
      if (!m) continue;
      const fixed = m[1] + "1";
      const family = [...onPage].some((s) => s === m[1] || new RegExp("^" + escapeRe(m[1]) + "\\d+$").test(s));
      if (onPage.has(fixed) || !family) continue;
      k.flags.push("Read as " + k.symbol + " - taken as " + fixed + ".");
      k.symbol = fixed;
    }
    return keys;
  }

  const escapeRe = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  const scoreOf = (keys) => keys.reduce((s, k) => s + (k.bitting ? 2 : -1), 0);

  // One line read by the automatic reader in the mode that always yields a key (+ Key).
  function readLine(row, spec) {
    return readLineAuto(row, spec, true);
  }

  function readBest(rows, spec, layouts) {
    let best = { how: "auto", keys: readPage(rows, spec, null) };
    let score = scoreOf(best.keys);
    for (const l of layouts || []) {
      const keys = readPage(rows, spec, l);
      const s = scoreOf(keys);
      if (s >= score && keys.some((k) => k.bitting)) { best = { how: l.id, keys }; score = s; }
    }
    return best;
  }

  // ---------------------------------------------------------------- parents, levels, control keys

  const knownSet = (known) => (known instanceof Set ? known : new Set(known || []));

  function inferParent(sym, known) {
    const ks = knownSet(known);
    const s = String(sym || "");
    const has = (x) => x !== "" && x !== s && ks.has(x);
    let m = /^(.*\D)(\d+)$/.exec(s);
    if (m) {
      if (has(m[1])) return m[1];
      if (has("MK" + m[1])) return "MK" + m[1];
    }
    if (s.length > 1 && has(s.slice(0, -1))) return s.slice(0, -1);
    m = /^(\d+)([A-Z]+)$/.exec(s);
    if (m) {
      if (has(m[2])) return m[2];
      if (has("MK" + m[2])) return "MK" + m[2];
    }
    if (/^[A-Z]$/.test(s)) for (const top of ["GGM", "GGMK", "TMK"]) if (has(top)) return top;
    return "";
  }

  function inferLevel(sym, parent) {
    if (LEVEL_WORDS[sym] === "GGM") return "GGM";
    if (/^\d|\d$/.test(sym)) return "CK";
    if (!parent) return "GM";
    return "MK";
  }

  function ctlCovers(sym, known) {
    const ks = knownSet(known);
    const m = /^(?:CON|GCON|CTRL|CTL)[-_ .]?([A-Z0-9]+)$/.exec(String(sym || "").toUpperCase());
    if (!m) return "";
    if (ks.has(m[1])) return m[1];
    if (ks.has("MK" + m[1])) return "MK" + m[1];
    return "";
  }

  // ---------------------------------------------------------------- several readings into one

  const shapeOf = (s) => s.replace(/[A-Z]/g, "A").replace(/[0-9]/g, "9");
  const SHORT_BITTING = /^(Read \d+ cuts|Only \d+ cuts? could be read|The bitting could not be read\.|Part of the bitting could not be read clearly\.)/;

  function mergeReads(reads, spec, display) {
    const show = display || ((b) => (Array.isArray(b) ? b.join("") : ""));
    const all = [];
    reads.forEach((keys, r) => (keys || []).forEach((k) => all.push({ k, r })));
    all.sort((a, b) => a.k.cy - b.k.cy);
    const groups = [];
    for (const e of all) {
      const rh = Math.max(6, e.k.box ? e.k.box.y1 - e.k.box.y0 : 0);
      const g = groups.find((g) => Math.abs(g.mean - e.k.cy) < 0.6 * rh && !g.items.some((x) => x.r === e.r));
      if (g) {
        g.items.push(e);
        g.mean = g.items.reduce((s, x) => s + x.k.cy, 0) / g.items.length;
      } else groups.push({ mean: e.k.cy, items: [e] });
    }
    const sheet = new Set(all.map((e) => e.k.symbol).filter(Boolean));
    const shapes = {};
    for (const s of sheet) shapes[shapeOf(s)] = (shapes[shapeOf(s)] || 0) + 1;
    const fits = (s) => {
      const others = new Set([...sheet].filter((x) => x !== s));
      let bonus = 0;
      if (inferParent(s, others) || [...others].some((o) => inferParent(o, sheet) === s)) bonus += 1;
      if (shapes[shapeOf(s)] >= 3) bonus += 0.6;
      return bonus;
    };
    const vote = (entries) => {
      const tally = new Map();
      for (const [v, w] of entries) tally.set(v, (tally.get(v) || 0) + w);
      let win = null, top = -Infinity;
      for (const [v, t] of tally) if (t > top) { win = v; top = t; }
      return { win, tally };
    };
    const cut = (c) => Math.min(100, Math.max(0, typeof c === "number" ? c : 0)) / 100;

    const kept = [];
    for (const g of groups) {
      const keys = g.items.map((x) => x.k);
      const symEntries = keys.filter((k) => k.symbol).map((k) => [k.symbol, 0.5 + cut(k.symConf)]);
      const symVote = vote(symEntries);
      for (const s of symVote.tally.keys()) symVote.tally.set(s, symVote.tally.get(s) + fits(s));
      let symWin = null, top = -Infinity;
      for (const [v, t] of symVote.tally) if (t > top) { symWin = v; top = t; }
      const bitVote = vote(keys.filter((k) => k.bitting).map((k) => [show(k.bitting, spec), 0.5 + cut(k.bitConf)]));
      if (!symWin) continue;
      if (reads.length > 2 && keys.length === 1 && !keys[0].bitting) continue;
      const base0 = keys.find((k) => k.symbol === symWin && k.bitting && show(k.bitting, spec) === bitVote.win) ||
        keys.find((k) => k.symbol === symWin) || keys[0];
      const key = Object.assign({}, base0, { flags: (base0.flags || []).slice() });
      if (bitVote.win !== null) {
        const carrier = keys.find((k) => k.bitting && show(k.bitting, spec) === bitVote.win);
        key.bitting = carrier.bitting.slice();
        key.bitText = bitVote.win;
        key.flags = key.flags.filter((f) => !SHORT_BITTING.test(f));
      }
      if (bitVote.tally.size > 1) {
        key.flags.push("The bitting was read more than one way (" + [...bitVote.tally.keys()].join(" / ") + ") - compare it with the picture.");
      }
      if (symVote.tally.size > 1) {
        key.flags.push("The symbol was read more than one way (" + [...symVote.tally.keys()].join(" / ") + ") - compare it with the picture.");
      }
      for (const f of ["levelRead", "parentRead", "label"]) {
        if (!key[f]) { const from = keys.find((k) => k[f]); if (from) key[f] = from[f]; }
      }
      if (reads.length > 1) {
        const counts = {};
        for (const k of keys) if (k.name) counts[k.name] = (counts[k.name] || 0) + 1;
        key.name = counts[key.name] >= 2 ? key.name : Object.keys(counts).find((nm) => counts[nm] >= 2) || "";
      }
      key.seen = keys.length;
      const rh = key.box ? key.box.y1 - key.box.y0 : 0;
      const twin = kept.find((e) => e.symbol === key.symbol && Math.abs(e.cy - key.cy) <= Math.max(12, 2.2 * rh) &&
        (!e.bitting || !key.bitting || show(e.bitting, spec) === show(key.bitting, spec)));
      if (twin) {
        if (key.bitting && !twin.bitting) {
          const seen = twin.seen + key.seen;
          Object.assign(twin, key, { seen });
        } else twin.seen += key.seen;
        continue;
      }
      kept.push(key);
    }
    return repairSymbols(kept);
  }

  function repairSymbols(keys) {
    const counts = new Map();
    for (const k of keys) {
      const m = /^\d+([A-Z]{1,3})$/.exec(k.symbol);
      if (m) counts.set(m[1], (counts.get(m[1]) || 0) + 1);
    }
    let S = null, top = 0;
    for (const [s, c] of counts) if (c > top) { S = s; top = c; }
    if (!S || top < 3) return keys;
    const used = new Set(keys.map((k) => k.symbol));
    const ofS = new RegExp("^(\\d+)" + escapeRe(S) + "$");
    for (const k of keys) {
      const sym = k.symbol;
      if (sym.length <= S.length) continue;
      const num = sym.slice(0, -S.length), tail = sym.slice(-S.length);
      if (!/^\d+$/.test(num) || tail === S) continue;
      let diff = 0;
      for (let i = 0; i < S.length; i++) if (tail[i] !== S[i]) diff++;
      const fixed = num + S;
      if (diff !== 1 || used.has(fixed)) continue;
      k.flags.push("Read as " + sym + " - taken as " + fixed + ", like the other keys on the sheet.");
      k.symbol = fixed;
      used.add(fixed);
    }
    const numOf = (k) => { const m = k && ofS.exec(k.symbol); return m ? Number(m[1]) : null; };
    const firstS = keys.findIndex((k) => numOf(k) !== null);
    keys.forEach((k, i) => {
      const sym = k.symbol;
      const extra = sym.length - S.length;
      if (!sym.endsWith(S) || extra < 1 || extra > 3 || ofS.test(sym)) return;
      const a = numOf(keys[i - 1]), b = numOf(keys[i + 1]);
      let n = null;
      if (a !== null && b !== null) { if (b - a === 2) n = a + 1; }
      else if (b !== null && i + 1 === firstS) n = b - 1;
      else if (a !== null) n = a + 1;
      if (n === null || n < 0 || used.has(n + S)) return;
      k.flags.push("Read as " + sym + " - taken as " + n + S + " (between the keys around it). Check it.");
      k.symbol = n + S;
      used.add(k.symbol);
    });
    return keys;
  }

  // ---------------------------------------------------------------- cleaned copies of a picture

  function grayOf(rgba, width, height) {
    const out = new Uint8Array(width * height);
    for (let i = 0; i < out.length; i++) {
      out[i] = Math.floor((299 * rgba[4 * i] + 587 * rgba[4 * i + 1] + 114 * rgba[4 * i + 2]) / 1000);
    }
    return out;
  }

  function stretched(gray) {
    const hist = new Uint32Array(256);
    for (const v of gray) hist[v]++;
    const clip = gray.length * 0.02;
    let lo = 0, acc = 0;
    while (lo < 255 && acc + hist[lo] <= clip) acc += hist[lo++];
    let hi = 255;
    acc = 0;
    while (hi > 0 && acc + hist[hi] <= clip) acc += hist[hi--];
    const out = new Uint8Array(gray.length);
    if (hi <= lo) { out.set(gray); return out; }
    for (let i = 0; i < gray.length; i++) {
      out[i] = Math.max(0, Math.min(255, Math.round(((gray[i] - lo) * 255) / (hi - lo))));
    }
    return out;
  }

  // Black where a pixel is darker than its neighbourhood's mean less the offset; the window sums come
  // from a summed-area table, so a wide window costs no more than a narrow one.
  function localBW(gray, width, height, radius, offset) {
    const W = width + 1;
    const sat = new Float64Array(W * (height + 1));
    for (let y = 0; y < height; y++) {
      let row = 0;
      for (let x = 0; x < width; x++) {
        row += gray[y * width + x];
        sat[(y + 1) * W + x + 1] = sat[y * W + x + 1] + row;
      }
    }
    const out = new Uint8Array(gray.length);
    for (let y = 0; y < height; y++) {
      const ya = Math.max(0, y - radius), yb = Math.min(height - 1, y + radius) + 1;
      for (let x = 0; x < width; x++) {
        const xa = Math.max(0, x - radius), xb = Math.min(width - 1, x + radius) + 1;
        const sum = sat[yb * W + xb] - sat[ya * W + xb] - sat[yb * W + xa] + sat[ya * W + xa];
        const mean = sum / ((xb - xa) * (yb - ya));
        out[y * width + x] = gray[y * width + x] < mean - offset ? 0 : 255;
      }
    }
    return out;
  }

  function cleanCopies(gray, width, height) {
    const L = Math.max(width, height);
    return [
      stretched(gray),
      localBW(gray, width, height, Math.max(8, Math.round((L * 31) / 2600)), 12),
      localBW(gray, width, height, Math.max(12, Math.round((L * 51) / 2600)), 15),
    ];
  }

  // ---------------------------------------------------------------- the MKS printout

  function mksHeader(readings) {
    for (let r = 0; r < (readings || []).length; r++) {
      for (const row of readings[r] || []) {
        const find = (test) => row.words.find((w) => test(trimAN(w.text).toUpperCase())) || null;
        const km = find((t) => t.includes("EYMAR") || t.includes("KEYMA"));
        const side = find((t) => t.startsWith("SIDE") || t.startsWith("SIDI"));
        const sp = find((t) => t === "SP"), bp = find((t) => t === "BP");
        if (!km || !side || !(sp || bp)) continue;
        return {
          reading: r, km, side, sp, bp,
          alt: find((t) => t.includes("LTMA") || t.includes("ALTM")),
          holder: find((t) => t.includes("HOLDER") || t.includes("YHOLD") || t.includes("KEYHO")),
          type: find((t) => t === "TYPE"),
          y: row.y1, rowH: Math.max(...row.words.map((w) => w.y1 - w.y0)),
        };
      }
    }
    return null;
  }

  function mksCols(hd) {
    const km = {
      x0: hd.km.x0 - 30,
      x1: hd.alt ? hd.alt.x0 - 6 : hd.holder ? (hd.km.x1 + hd.holder.x0) / 2 : hd.km.x1 + 60,
    };
    const bit = { x0: hd.side.x0 - 16, x1: hd.sp ? hd.sp.x0 - 2 : hd.bp.x0 - 100 };
    const spx0 = hd.sp ? hd.sp.x0 - 14 : bit.x1;
    const sp = {
      x0: spx0,
      x1: hd.bp ? hd.bp.x0 - 4 : hd.sp ? hd.sp.x1 + 1.6 * (hd.sp.x1 - hd.sp.x0) : spx0 + 100,
    };
    const out = { km, bit, sp };
    if (hd.holder) out.stamp = { x0: hd.holder.x0 - 50, x1: hd.type ? hd.type.x0 - 12 : hd.holder.x1 + 110 };
    return out;
  }

  const MTL_AS_LETTER = { 2: "Z", 8: "B", 0: "D", O: "D", Q: "D", 4: "A", E: "B", G: "C" };
  const MTL_AS_DIGIT = { Z: "2", O: "0", D: "0", S: "5", I: "1", L: "1", A: "4", B: "3" };

  function mtlBitFix(text, spec) {
    const chambers = spec && spec.chambers ? spec.chambers / 2 : 5;
    const t = String(text || "").toUpperCase().replace(/[^A-Z0-9]/g, "");
    if (t.length !== 2 * chambers) return "";
    const pairs = [];
    for (let i = 0; i < t.length; i += 2) {
      let a = t[i], d = t[i + 1];
      if (!"ZABCD".includes(a)) a = MTL_AS_LETTER[a] || a;
      if (!/[0-5]/.test(d)) d = MTL_AS_DIGIT[d] || d;
      if (!"ZABCD".includes(a) || !/^[0-5]$/.test(d)) return "";
      pairs.push(a + d);
    }
    return pairs.join(" ");
  }

  function kmClean(text) {
    const t = String(text || "").toUpperCase().replace(/[^A-Z0-9.]/g, "").replace(/^\.+|\.+$/g, "");
    return /^(GM|GGM|M\d{1,3}(\.\d{1,3})?)$/.test(t) ? t : "";
  }
  const digitsOf = (t) => String(t || "").replace(/[^0-9]/g, "");
  function alike(a, b) {
    const x = String(a || "").toUpperCase().replace(/[^A-Z0-9.]/g, "").replace(/^\.+|\.+$/g, "");
    if (!x || !b) return false;
    if (x === b) return true;
    const da = digitsOf(x), db = digitsOf(b);
    if (!da || !db) return false;
    return da === db || (da.length === db.length + 1 && da.startsWith(db));
  }

  // rows: the key-mark texts read at each table row, top down. Gives each row's mark and whether it
  // was taken from the marks around it.
  function kmSequence(rows) {
    let master = null, child = 0, prev = null;
    const out = [];
    rows.forEach((texts, i) => {
      texts = texts || [];
      const clean = texts.map(kmClean).filter(Boolean);
      const below = rows[i + 1] || [];
      const belowAlike = (m) => below.some((t) => alike(t, m));
      const nextChild = master !== null ? "M" + master + "." + (child + 1) : null;
      const nextMaster = "M" + ((master === null ? 0 : master) + 1);
      const after = master !== null ? "M" + master + "." + (child + 2) : null;
      let pick = clean.find((c) => c === "GM" || c === "GGM") || null;
      if (!pick && master !== null &&
          texts.some((t) => digitsOf(t) !== digitsOf(nextMaster) && alike(t, nextChild))) pick = nextChild;
      if (!pick && clean.includes(nextMaster) && !(master !== null && belowAlike(after))) pick = nextMaster;
      if (!pick && master !== null) {
        pick = clean.find((c) => {
          const m = /^M(\d+)\.(\d+)$/.exec(c);
          return m && Number(m[1]) === master && Number(m[2]) > child + 1 && Number(m[2]) <= child + 3;
        }) || null;
      }
      if (!pick && master === null) pick = clean.find((c) => /^M\d+$/.test(c)) || clean.find((c) => /^M\d+\.\d+$/.test(c)) || null;
      let guessed = false;
      if (!pick || pick === prev) {
        let fill = null;
        if (master === null && belowAlike("M1.1")) fill = "M1";
        else if (master !== null && (belowAlike("M" + (master + 1) + ".1") || (clean.includes(nextMaster) && !belowAlike(after)))) fill = nextMaster;
        else if (master !== null) fill = nextChild;
        if (fill) { pick = fill; guessed = true; }
      }
      let m;
      if (pick && (m = /^M(\d+)$/.exec(pick))) { master = Number(m[1]); child = 0; }
      else if (pick && (m = /^M(\d+)\.(\d+)$/.exec(pick))) { master = Number(m[1]); child = Number(m[2]); }
      prev = pick;
      out.push({ mark: pick || "", guessed });
    });
    return out;
  }

  function kmParentOf(mark) {
    let m = /^(M\d+)\.\d+$/.exec(mark || "");
    if (m) return m[1];
    return /^M\d+$/.test(mark || "") ? "GM" : "";
  }
  function kmLevel(mark) {
    if (mark === "GM" || mark === "GGM") return "GM";
    if (/^M\d+\.\d+$/.test(mark || "")) return "CK";
    return /^M\d+$/.test(mark || "") ? "MK" : "";
  }
  function stampClean(text) {
    const t = String(text || "").toUpperCase().replace(/[^A-Z0-9]/g, "");
    return /^(MK|GMK|GGMK|CK\d{1,3}|MK\d{1,3})$/.test(t) ? t : "";
  }

  // A handwritten stamping counts only when at least three readings agree and none disagrees.
  function stampOf(texts, mark) {
    const clean = (texts || []).map(stampClean).filter(Boolean);
    if (clean.length >= 3 && clean.every((s) => s === clean[0])) {
      return { stamp: clean[0], flag: "Stamping " + clean[0] + " was read from handwriting - check it against the picture." };
    }
    if (!mark) return { stamp: "", flag: "Nothing could be read in the KeyMark or Keyholder columns." };
    return {
      stamp: "",
      flag: "The stamping (Keyholder column) was not read" + (clean.length ? "" : " - nothing is written there") +
        " - type it in Stamping, or keep the key mark " + mark + ".",
    };
  }

  function spFromBlobs(marks, places) {
    const sp = (places[4] - places[0]) / 4;
    const out = [false, false, false, false, false];
    const kept = (marks || []).filter((m) => m.a >= places[0] - 0.6 * sp && m.b <= places[4] + 0.6 * sp);
    const shares = kept.map((m) => {
      const covers = places.map((p, k) => k).filter((k) => places[k] >= m.a - 0.2 * sp && places[k] <= m.b + 0.2 * sp);
      return { m, covers, share: m.ink / Math.max(1, covers.length) };
    });
    if (!shares.length) return out;
    const all = shares.map((s) => s.share);
    const threshold = Math.max(2.4 * Math.min(...all), 0.45 * Math.max(...all), 14);
    for (const s of shares) {
      if (s.share < threshold) continue;
      if (s.covers.length) { for (const k of s.covers) out[k] = true; continue; }
      let near = -1;
      places.forEach((p, k) => {
        if (Math.abs(p - s.m.c) <= 0.6 * sp && (near < 0 || Math.abs(p - s.m.c) < Math.abs(places[near] - s.m.c))) near = k;
      });
      if (near >= 0) out[near] = true;
    }
    return out;
  }

  const lowerMedian = (list) => { const s = list.slice().sort((a, b) => a - b); return s[Math.floor((s.length - 1) / 2)]; };

  // Side pins from the ink picture (0 = ink): five places per row in the SP column.
  function sidePinsFromInk(ink, rows, hd, cols, pitch, spWords) {
    const W = ink.width, Hh = ink.height, px = ink.data;
    const n = rows.length;
    const ref = median(rows.map((r) => r.left));
    const near = rows.filter((r) => Math.abs(r.left - ref) <= 8);
    const shift = rows.map(() => 0);
    if (near.length >= 4) {
      const my = near.reduce((s, r) => s + r.cy, 0) / near.length;
      const mx = near.reduce((s, r) => s + r.left, 0) / near.length;
      let num = 0, den = 0;
      for (const r of near) { num += (r.cy - my) * (r.left - mx); den += (r.cy - my) * (r.cy - my); }
      const slope = den ? num / den : 0;
      const midCy = rows[Math.floor(n / 2)].cy;
      rows.forEach((r, i) => { shift[i] = Math.round(slope * (r.cy - midCy)); });
    }
    const inkAt = (x, y0, y1) => {
      let c = 0;
      if (x < 0 || x >= W) return 0;
      for (let y = Math.max(0, Math.round(y0)); y <= Math.min(Hh - 1, Math.round(y1)); y++) if (px[y * W + x] === 0) c++;
      return c;
    };
    // A pixel column's ink in a row's mark band; a column inked over most of the cell is a ruled line.
    const column = (r, x) => {
      const cell = inkAt(x, r.cy - 0.5 * pitch, r.cy + 0.5 * pitch);
      if (cell > 0.8 * (pitch + 1)) return 0;
      return inkAt(x, r.cy - 0.32 * pitch, r.cy + 0.32 * pitch);
    };
    const marks = [];
    rows.forEach((r, i) => {
      let run = null, empty = 0;
      const close = () => {
        if (run && run.ink >= 3) marks.push({ c: run.w / run.ink, a: run.a, b: run.b, ink: run.ink });
        run = null;
      };
      for (let x = Math.floor(cols.sp.x0); x <= Math.ceil(cols.sp.x1); x++) {
        const v = column(r, x + shift[i]);
        if (v > 0) {
          if (!run) run = { a: x, b: x, ink: 0, w: 0 };
          run.b = x; run.ink += v; run.w += v * x; empty = 0;
        } else if (run && ++empty >= 2) { close(); empty = 0; }
      }
      close();
    });
    const spw = cols.sp.x1 - cols.sp.x0;
    const printed = (spWords || []).find((w) => /^\d{4}/.test(trimAN(w.text)) &&
      (w.y0 + w.y1) / 2 >= hd.y - 2 && (w.y0 + w.y1) / 2 <= hd.y + 2.5 * hd.rowH &&
      (w.x0 + w.x1) / 2 >= cols.sp.x0 - 5 && (w.x0 + w.x1) / 2 <= cols.sp.x1 + 5);
    let places = [0, 1, 2, 3, 4].map((k) => printed
      ? printed.x0 + ((k + 0.5) * (printed.x1 - printed.x0)) / Math.max(5, trimAN(printed.text).length)
      : cols.sp.x0 + 10 + ((k + 0.5) * (spw - 14)) / 5);
    for (let round = 0; round < 6; round++) {
      const got = places.map(() => []);
      for (const m of marks) {
        if (m.b - m.a > 16) continue;
        let k = -1;
        places.forEach((p, j) => { if (Math.abs(p - m.c) <= 14 && (k < 0 || Math.abs(p - m.c) < Math.abs(places[k] - m.c))) k = j; });
        if (k >= 0) got[k].push(m.c);
      }
      places = places.map((p, k) => (got[k].length >= 3 ? got[k].reduce((s, c) => s + c, 0) / got[k].length : p));
      const c = places.reduce((s, p) => s + p, 0) / 5;
      const s = places.reduce((acc, p, k) => acc + (k - 2) * p, 0) / 10;
      places = places.map((_, k) => c + s * (k - 2));
    }
    const spacing = (places[4] - places[0]) / 4;
    const half = Math.max(3, Math.round(0.42 * spacing));
    const sums = rows.map((r, i) => places.map((p) => {
      let t = 0;
      for (let x = Math.round(p) - half; x <= Math.round(p) + half; x++) t += column(r, x + shift[i]);
      return t;
    }));
    const sorted = sums.flat().sort((a, b) => a - b);
    const dot = atIndex(sorted, 0.4);
    const pin = atIndex(sorted, 0.95) || 1;
    return sums.map((row) => {
      if (!(pin > 2.5 * dot)) return row.map(() => false);
      const threshold = Math.max(2.2 * dot, 0.75 * ((dot + pin) / 2));
      const top = Math.max(...row);
      return row.map((v) => v >= threshold && v >= 0.6 * top);
    });
  }

  // The engine-free part of the MKS column reader. lines: {bit, km, stamp}, each a list of
  // {copy, text, cy, x0, confidence} as the engine read the column crops; ink: the first black and
  // white copy {data, width, height}; spWords: the words of the heading's reading. Gives the keys, or
  // null when the printout can't be read this way.
  function mksRead(spec, hd, cols, lines, ink, spWords) {
    const bits = (lines.bit || []).map((l) => Object.assign({}, l, { fixed: mtlBitFix(l.text, spec) }));
    if (!bits.some((l) => l.fixed)) return null;
    const firstCopy = Math.min(...bits.map((l) => l.copy));
    const ys = bits.filter((l) => l.fixed && l.copy === firstCopy).map((l) => l.cy).sort((a, b) => a - b);
    const steps = [];
    for (let i = 1; i < ys.length; i++) if (ys[i] - ys[i - 1] > 6) steps.push(ys[i] - ys[i - 1]);
    const pitch = steps.length ? atIndex(steps.slice().sort((a, b) => a - b), 0.5) : Math.max(20, 1.4 * hd.rowH);
    let groups = [];
    for (const l of bits.slice().sort((a, b) => a.cy - b.cy)) {
      const g = groups.find((g) => Math.abs(g.cy - l.cy) <= 0.45 * pitch && !g.lines.some((x) => x.copy === l.copy));
      if (g) { g.lines.push(l); g.cy = g.lines.reduce((s, x) => s + x.cy, 0) / g.lines.length; }
      else groups.push({ cy: l.cy, lines: [l], km: [], stamps: [] });
    }
    const nearest = (cy) => {
      let best = null;
      for (const g of groups) if (Math.abs(g.cy - cy) <= 0.5 * pitch && (!best || Math.abs(g.cy - cy) < Math.abs(best.cy - cy))) best = g;
      return best;
    };
    for (const l of lines.km || []) { const g = nearest(l.cy); if (g) g.km.push(l.text); }
    for (const l of lines.stamp || []) { const g = nearest(l.cy); if (g && stampClean(l.text)) g.stamps.push(l.text); }
    for (const g of groups) {
      const tally = new Map();
      for (const l of g.lines) if (l.fixed) tally.set(l.fixed, (tally.get(l.fixed) || 0) + 1 + (l.confidence || 0) / 200);
      g.vote = null;
      let top = -Infinity;
      for (const [v, t] of tally) if (t > top) { g.vote = v; top = t; }
      g.readings = [...tally.keys()];
    }
    groups = groups.filter((g) => g.vote || g.km.some(kmClean));
    if (!groups.length) return null;
    const marks = kmSequence(groups.map((g) => g.km));
    const rows = groups.map((g) => ({ cy: g.cy, left: lowerMedian(g.lines.map((l) => l.x0)) }));
    const pins = ink ? sidePinsFromInk(ink, rows, hd, cols, pitch, spWords) : rows.map(() => [false, false, false, false, false]);
    return groups.map((g, i) => {
      const mark = marks[i].mark;
      const flags = [];
      if (mark && marks[i].guessed) flags.push("The key mark was taken from the ones around it (" + mark + ") - check it.");
      const st = cols.stamp || !mark ? stampOf(g.stamps, mark) : { stamp: "", flag: "" };
      if (st.flag) flags.push(st.flag);
      if (!g.vote) flags.push("The bitting could not be read.");
      if (g.readings.length > 1) flags.push("The bitting was read more than one way (" + g.readings.join(" / ") + ") - compare it with the picture.");
      const raw = g.lines.map((l) => String(l.text || "").trim())
        .reduce((a, t) => (t.replace(/\s/g, "").length > a.replace(/\s/g, "").length ? t : a), "");
      const key = {
        symbol: st.stamp || mark, stampRead: st.stamp, km: mark, kmParent: kmParentOf(mark), name: mark,
        bitText: g.vote || raw, levelRead: kmLevel(mark), parentRead: "", label: "", flags,
        sp: pins[i].map((p) => (p ? "X" : "\u2013")).join(" "), cy: g.cy,
        box: { x0: cols.km.x0, x1: cols.sp.x1 + 6, y0: g.cy - pitch / 2, y1: g.cy + pitch / 2 },
        seen: new Set(g.lines.map((l) => l.copy)).size,
      };
      if (g.vote) key.bitting = parseBitting(spec, g.vote);
      return key;
    });
  }

  // ---------------------------------------------------------------- the recognition engine and PDF pages

  // Loads a script of the asset folder once (browser only; nothing is touched at load time).
  const loaded = {};
  function loadScript(src) {
    if (!loaded[src]) {
      loaded[src] = new Promise((resolve, reject) => {
        const s = document.createElement("script");
        s.src = src;
        s.onload = resolve;
        s.onerror = () => reject(new Error("could not load " + src));
        document.head.appendChild(s);
      });
    }
    return loaded[src];
  }

  // The engine: English, LSTM only, every file from the asset folder (the compressed trained data,
  // not kept in the browser's cache), blanks between words kept.
  async function createEngine(assetBase, logger) {
    const base = new URL(assetBase || "ocr/", location.href).href;
    if (typeof Tesseract === "undefined") await loadScript(base + "tesseract.min.js");
    const worker = await Tesseract.createWorker("eng", 1, {
      workerPath: base + "worker.min.js", corePath: base, langPath: base, gzip: true, cacheMethod: "none",
      logger: logger || (() => {}),
    });
    await worker.setParameters({ preserve_interword_spaces: "1" });
    return worker;
  }

  // Recognised words of a picture (canvas or image) as the reading rules take them.
  async function recognizeWords(worker, picture) {
    const { data } = await worker.recognize(picture);
    return (data.words || []).map((w) => ({
      text: w.text, confidence: w.confidence, x0: w.bbox.x0, y0: w.bbox.y0, x1: w.bbox.x1, y1: w.bbox.y1,
    }));
  }

  // At most the first 12 pages of a PDF, each drawn on white with its longer side 2400 pixels; the
  // PDF library's evaluation of generated code stays off.
  async function pdfPages(bytes, assetBase) {
    const base = new URL(assetBase || "ocr/", location.href).href;
    if (typeof pdfjsLib === "undefined") await loadScript(base + "pdf.min.js");
    pdfjsLib.GlobalWorkerOptions.workerSrc = base + "pdf.worker.min.js";
    const doc = await pdfjsLib.getDocument({ data: bytes, isEvalSupported: false }).promise;
    const out = [];
    for (let n = 1; n <= Math.min(12, doc.numPages); n++) {
      const page = await doc.getPage(n);
      const one = page.getViewport({ scale: 1 });
      const viewport = page.getViewport({ scale: 2400 / Math.max(one.width, one.height) });
      const canvas = document.createElement("canvas");
      canvas.width = Math.round(viewport.width);
      canvas.height = Math.round(viewport.height);
      const ctx = canvas.getContext("2d");
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      await page.render({ canvasContext: ctx, viewport }).promise;
      out.push(canvas);
    }
    return out;
  }

  // ---------------------------------------------------------------- layouts on the server

  function serverBase() {
    if (typeof location === "undefined" || !/^https?:$/.test(location.protocol)) return null;
    return "";
  }

  // The shop's taught layouts; any failure means none. base: the server's address ("" for the page's own).
  async function loadLayouts(base) {
    const at = base === undefined ? serverBase() : base;
    if (at === null || typeof fetch !== "function") return [];
    try {
      const r = await fetch(at + "/api/scanlayouts", { cache: "no-store" });
      if (!r.ok) return [];
      const list = await r.json();
      return Array.isArray(list) ? list : [];
    } catch (e) {
      return [];
    }
  }

  // The sentence of a refusal: the JSON `error`, else the plain text.
  async function refusal(r) {
    const t = (await r.text()).trim();
    try {
      const j = JSON.parse(t);
      if (j && typeof j.error === "string") return j.error;
    } catch (e) {}
    return t;
  }

  // Saves one change: {put: layout} adds it (replacing one of the same name, any case) at the end;
  // {remove: id} drops it. The list is read again just before, so a layout taught meanwhile on
  // another computer stays. Gives {ok, list} or {ok: false, error} with the server's answer text.
  async function saveLayouts(change, base) {
    const at = base === undefined ? serverBase() : base;
    if (at === null || typeof fetch !== "function") return { ok: true, list: [] };
    let list;
    try {
      const r = await fetch(at + "/api/scanlayouts", { cache: "no-store" });
      if (!r.ok) return { ok: false, error: await refusal(r) };
      list = await r.json();
    } catch (e) {
      return { ok: false, error: String((e && e.message) || e) };
    }
    if (!Array.isArray(list)) list = [];
    if (change.put) {
      const nm = String(change.put.name || "").trim().toLowerCase();
      list = list.filter((l) => !(l && String(l.name || "").trim().toLowerCase() === nm));
      list.push(change.put);
    }
    if (change.remove) list = list.filter((l) => !(l && l.id === change.remove));
    try {
      const r = await fetch(at + "/api/scanlayouts", {
        method: "PUT", headers: { "Content-Type": "application/json", "X-WDL": "1" }, body: JSON.stringify(list),
      });
      if (!r.ok) return { ok: false, error: await refusal(r) };
    } catch (e) {
      return { ok: false, error: String((e && e.message) || e) };
    }
    return { ok: true, list };
  }

  return {
    groupRows, frameOf, pinSections, symbolOf, cleanBitTok, parseBitting, readPage, readLine, readBest,
    learnLayout, mergeReads, inferParent, inferLevel, ctlCovers, cleanCopies, grayOf,
    mksHeader, mksCols, mtlBitFix, kmSequence, kmParentOf, kmLevel, stampClean, stampOf, spFromBlobs, mksRead,
    loadLayouts, saveLayouts, levelFromName, createEngine, recognizeWords, pdfPages,
  };
})();

if (typeof module !== "undefined") module.exports = KeyScan;
