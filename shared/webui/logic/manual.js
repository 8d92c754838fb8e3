  // ---------------------------------------------------------------- key hierarchy helpers

  function keyMap(keys) {
    const m = new Map();
    for (const k of keys || []) if (k && k.symbol && !m.has(k.symbol)) m.set(k.symbol, k);
    return m;
  }
  function ancestors(sym, map) {
    const out = [];
    let k = map.get(sym);
    for (let steps = 0; k && k.parent && steps < 50; steps++) {
      if (k.parent === sym || out.includes(k.parent)) break;
      out.push(k.parent);
      k = map.get(k.parent);
    }
    return out;
  }
  function parseSymbolList(str) {
    return String(str || "").split(/[,;\s]+/).map((s) => s.trim().toUpperCase()).filter(Boolean);
  }
  function operatingKeys(door, map) {
    const out = [];
    const add = (s) => {
      if (s && !out.includes(s)) out.push(s);
    };
    const own = String((door && door.symbol) || "").trim().toUpperCase();
    if (own) [own].concat(ancestors(own, map)).forEach(add);
    for (const x of parseSymbolList(door && door.crossKeys)) [x].concat(ancestors(x, map)).forEach(add);
    return out;
  }
  function keyingLabel(door, map, doorIndexForX, disp) {
    const show = disp || ((s) => s);
    const own = String((door && door.symbol) || "").trim().toUpperCase();
    const cross = parseSymbolList(door && door.crossKeys);
    if (!cross.length) return own ? show(own) : "";
    const others = [];
    const add = (s) => {
      if (s && s !== own && !others.includes(s)) others.push(s);
    };
    for (const x of cross) [x].concat(ancestors(x, map)).forEach(add);
    if (own) ancestors(own, map).forEach(add);
    return "X" + (own ? show(own) : doorIndexForX + "X") + " operated by " + others.map(show).join(", ");
  }

  // ---------------------------------------------------------------- hand-entered systems

  const MANUAL_LEVELS = {
    GGM: { name: "Great Grand Master Key", role: "G" }, GM: { name: "Grand Master Key", role: "G" },
    MK: { name: "Master Key", role: "M" }, SMK: { name: "Selective Master Key", role: "M" },
    CK: { name: "Change Key", role: "C" }, KA: { name: "Keyed Alike Key", role: "C" },
  };

  function generateManual(entries, cfg, specIn) {
    const spec = effSpec(specIn, cfg || {});
    const n = spec.chambers;
    const res = { keys: [], errors: [], warnings: [], rejected: 0, weak: 0, stats: {}, rowIssues: {}, manual: true, counts: {} };
    const issue = (row, msg, bad) => (res.rowIssues[row] = res.rowIssues[row] || []).push({ msg, bad: !!bad });
    const itPos = interactivePositions(cfg);
    const good = [];
    const bySym = new Map();
    (entries || []).forEach((e, row) => {
      const sym = String((e && e.symbol) || "").trim().toUpperCase();
      let bad = false;
      if (!sym) {
        issue(row, "Needs a key symbol.", true);
        bad = true;
      } else if (bySym.has(sym)) {
        issue(row, "Symbol " + sym + " is used twice.", true);
        bad = true;
      }
      const b = Array.isArray(e && e.bitting) ? e.bitting.map(Number) : [];
      if (b.length !== n) {
        issue(row, "Bitting needs " + (isMtl(spec) ? n / 2 + " chambers (pairs)" : n + " cuts") + ".", true);
        bad = true;
      } else {
        for (let i = 0; i < n; i++) {
          if (itPos.includes(i)) continue;
          if (!posDepths(spec, i).includes(b[i])) {
            issue(row, "Position " + posLabel(spec, i) + ": depth " + fmtDepth(spec, i, b[i]) + " is not a valid depth.", true);
            bad = true;
            break;
          }
        }
      }
      if (bad) return;
      const k = { sym, entry: e, row, bitting: b, parent: String((e && e.parent) || "").trim().toUpperCase() || null };
      bySym.set(sym, k);
      good.push(k);
    });
    for (const k of good) {
      if (k.parent && !bySym.has(k.parent)) {
        issue(k.row, "Parent " + k.parent + " is not in this system - treated as a top key.");
        k.parent = null;
      }
    }
    for (const k of good) {
      let p = k.parent;
      for (let steps = 0; p && steps < 50; steps++) {
        if (p === k.sym) {
          issue(k.row, "Parent loop - treated as a top key.");
          k.parent = null;
          break;
        }
        p = bySym.get(p).parent;
      }
    }
    const kids = new Map();
    for (const k of good) if (k.parent) (kids.get(k.parent) || kids.set(k.parent, []).get(k.parent)).push(k);
    const ordered = [];
    const seen = new Set();
    const walk = (k) => {
      if (seen.has(k)) return;
      seen.add(k);
      ordered.push(k);
      for (const c of kids.get(k.sym) || []) walk(c);
    };
    good.filter((k) => !k.parent).forEach(walk);
    good.forEach(walk);
    for (const k of ordered) {
      const level = k.entry.level || (k.parent ? "CK" : "GM");
      const def = MANUAL_LEVELS[level];
      res.keys.push({
        symbol: k.sym, role: k.parent ? (def ? def.role : "C") : "T", levelName: def ? def.name : "Key",
        parent: k.parent, bitting: k.bitting, row: k.row,
      });
      const name = def ? def.name : "Key";
      res.counts[name] = (res.counts[name] || 0) + 1;
    }
    const ok = macsTester(spec, cfg && cfg.angles);
    const firstByBitting = new Map();
    for (const k of good) {
      if (!ok(k.bitting)) {
        const v = macsCheck(k.bitting, cfg && cfg.angles, spec)[0];
        issue(k.row, "Breaks MACS" + (v.label ? " in " + v.label : " between chambers " + v.pos + " and " + (v.pos + 1)) + ".");
      }
      const s = bittingString(k.bitting);
      if (firstByBitting.has(s)) issue(k.row, "Same bitting as " + firstByBitting.get(s) + ".");
      else firstByBitting.set(s, k.sym);
    }
    if (isMedIC(spec) && res.keys.length) {
      const top = res.keys[0];
      const lo = depthRange(spec).min + MED_DROP, max = depthRange(spec).max;
      const used = (i) => res.keys.map((k) => k.bitting[i]);
      const c = medIcChecks(Object.assign({}, cfg, { tmk: top.bitting }), spec, used);
      res.errors.push(...c.errors);
      res.warnings.push(...c.warnings);
      for (const k of res.keys) {
        for (const i of MED_SPACES) {
          const t = top.bitting[i], d = k.bitting[i];
          const capped = k !== top && t >= lo;
          const hi = capped ? t : max;
          if (d < lo || d > hi) {
            issue(k.row, "Interchangeable cores: space " + posLabel(spec, i) + " has to be " + lo + " to " + hi +
              (capped ? " (no deeper than " + top.symbol + ")" : "") + ".", true);
          }
        }
      }
      res.control = medIcControl(top.bitting, spec);
      res.controlTop = top.symbol;
    }
    if (!res.keys.length) res.errors.push("No keys entered yet. Add the system's keys on the Bitting tab.");
    return res;
  }

