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

