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

