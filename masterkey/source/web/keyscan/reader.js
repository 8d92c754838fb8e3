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

