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

