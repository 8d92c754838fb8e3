  // ---------------------------------------------------------------- generation

  const LETTERS = "ABCDEFGHJKLMNPRSTUVWXYZ".split("");
  const LEVEL_NAME = { G: "Grand Master", M: "Master", C: "Change" };
  const TOP_KEY = {
    1: ["KA", "Keyed Alike Key"], 2: ["AA", "Master Key"], 3: ["A", "Grand Master Key"], 4: ["GGM", "Great Grand Master Key"],
  };
  const KEY_NAME = { G: "Grand Master Key", M: "Master Key", C: "Change Key" };

  function levelOrder(levels) {
    return { 2: ["C"], 3: ["M", "C"], 4: ["G", "M", "C"] }[levels] || [];
  }
  function masterSymbol(grand, i) {
    const q = Math.floor(i / 23);
    return grand + (q ? String(q + 1) : "") + LETTERS[i % 23];
  }
  function defaultProgression(tmkDepth, spec, step, i) {
    const st = Math.max(1, step || 1);
    return posDepths(spec, i).filter((d) => d !== tmkDepth && Math.abs(d - tmkDepth) % st === 0 && !zOnly(spec, i, d) &&
      (!isMedIC(spec) || medIcOk(spec, i, d, tmkDepth)));
  }
  function usedDepths(cfg, i, order) {
    const t = (cfg.tmk || [])[i];
    const out = typeof t === "number" ? [t] : [];
    if ((order || levelOrder(cfg.levels)).includes((cfg.roles || [])[i])) {
      for (const d of (cfg.progressions || [])[i] || []) if (!out.includes(d)) out.push(d);
    }
    return out;
  }
  const progressionsFor = (cfg, spec) => cfg.tmk.map((t, i) => defaultProgression(t, spec, cfg.step, i));

  // Default roles of a new system (app rule).
  function defaultRoles(levels, spec) {
    const n = spec.chambers;
    if (isMtl(spec)) {
      const per = { 1: "FFFFF", 2: "FCCCC", 3: "FCMCC", 4: "FCGMC" }[levels] || "FFFFF";
      const out = [];
      for (let c = 0; c < 5 && out.length < n; c++) out.push(per[c], per[c]);
      while (out.length < n) out.push("F");
      return out.slice(0, n);
    }
    const out = [];
    for (let i = 0; i < n; i++) {
      if (levels === 1) out.push("F");
      else if (levels === 2) out.push("C");
      else if (levels === 3) out.push(i < 2 ? "M" : "C");
      else out.push(i === 0 ? "G" : i < 3 ? "M" : "C");
    }
    return out;
  }

  function newConfig(spec, rnd) {
    const n = spec.chambers;
    const tmk = [];
    for (let i = 0; i < n; i++) {
      const list = genDepths(spec, i);
      tmk.push(list[Math.floor((list.length - 1) / 2)]);
    }
    const cores = coreTypes(spec);
    const angleCodes = Object.keys(spec.angles || {});
    const cfg = {
      levels: 3, step: spec.defaultStep || 1, tmk, side: "", coreType: cores[0] || "",
      angles: tmk.map(() => (angleCodes.length ? angleCodes[0] : "")),
      roles: tmk.map((_, i) => (i < 2 ? "M" : "C")), progressions: [], caps: { G: 0, M: 0, C: 0 }, skipWeak: true, weakRule: 2,
    };
    cfg.progressions = progressionsFor(cfg, effSpec(spec, cfg));
    const eff = effSpec(spec, cfg);
    if (eff.control) cfg.control = pickControl(cfg, eff, null, rnd) || tmk.map(() => depthRange(eff).max);
    const it = spec.interactive ? shopElement(spec) : { pos: 0 };
    if (it.pos && n >= 4) {
      cfg.interactive = it;
      if (it.pos === 1) {
        cfg.roles[2] = cfg.roles[0];
        cfg.roles[3] = cfg.roles[1];
      }
      applyInteractive(cfg.tmk, cfg);
      for (const p of interactivePositions(cfg)) cfg.roles[p] = "F";
      cfg.progressions = progressionsFor(cfg, eff);
    }
    return cfg;
  }

  function validateConfig(cfg, specIn) {
    const spec = effSpec(specIn, cfg);
    const errors = [], warnings = [];
    const n = spec.chambers;
    const L = (i) => posLabel(spec, i);
    const F = (i, d) => fmtDepth(spec, i, d);
    if (!spec.verified) {
      errors.push(spec.name + ' specs are not marked verified. Check them in Settings > Specs and tick "Verified" first.');
    }
    const tmk = cfg.tmk;
    const tmkOk = Array.isArray(tmk) && tmk.length === n;
    const itPos = interactivePositions(cfg);
    const roles = cfg.roles || [];
    if (!tmkOk) errors.push("Top master key needs " + n + " cuts.");
    else {
      for (let i = 0; i < n; i++) {
        if (itPos.includes(i)) {
          if (roles[i] !== "F") errors.push("The Interactive chamber cannot progress - set position " + L(i) + " to Fixed.");
          continue;
        }
        const allowed = posDepths(spec, i);
        if (!allowed.includes(tmk[i])) {
          errors.push("TMK position " + L(i) + ": depth " + F(i, tmk[i]) + " is not allowed (" + allowed.map((d) => F(i, d)).join(", ") + ").");
        }
      }
    }
    if (hasAngles(spec)) {
      for (let i = 0; i < n; i++) {
        if (!Object.prototype.hasOwnProperty.call(spec.angles, (cfg.angles || [])[i])) errors.push("Chamber " + L(i) + ": choose an angle.");
      }
    }
    const order = levelOrder(cfg.levels);
    for (const lv of order) {
      if (!roles.slice(0, n).includes(lv)) errors.push("No chambers are assigned to the " + LEVEL_NAME[lv] + " level.");
    }
    const step = Math.max(1, cfg.step || 1);
    for (let i = 0; i < n; i++) {
      const role = roles[i];
      if (!role || role === "F") continue;
      if (!order.includes(role)) {
        warnings.push("Chamber " + L(i) + " is set to " + (LEVEL_NAME[role] || role) + " but this is a " + cfg.levels +
          "-level system; it will be treated as fixed.");
        continue;
      }
      const prog = (cfg.progressions || [])[i] || [];
      if (!prog.length) errors.push("Chamber " + L(i) + " has no progression depths.");
      const allowed = posDepths(spec, i);
      for (const [k, d] of prog.entries()) {
        // A depth listed twice would give two keys the same cuts under different names.
        if (prog.indexOf(d) !== k) errors.push("Chamber " + L(i) + ": progression lists depth " + F(i, d) + " twice.");
        else if (!allowed.includes(d)) errors.push("Position " + L(i) + ": progression depth " + F(i, d) + " is out of range.");
        else if (tmkOk && d === tmk[i]) errors.push("Chamber " + L(i) + ": progression repeats the TMK depth " + F(i, d) + ".");
        else if (tmkOk && Math.abs(d - tmk[i]) % step !== 0) {
          warnings.push("Chamber " + L(i) + ": depth " + F(i, d) + " breaks the " + step + "-step rule.");
        }
      }
    }
    if (spec.control) {
      const used = tmkOk ? (i) => usedDepths(cfg, i, order) : () => [];
      const c = controlChecks(cfg, spec, used);
      errors.push(...c.errors);
      warnings.push(...c.warnings);
    }
    if (spec.side) {
      const v = typeof cfg.side === "string" ? cfg.side : "";
      if (v === "") {
        if (!spec.side.optional) warnings.push(spec.side.label + " is not set yet (" + spec.side.hint + ").");
      } else if (!new RegExp(spec.side.pattern).test(v)) {
        errors.push(spec.side.label + ' "' + v + '" is not valid (' + spec.side.hint + ").");
      }
    }
    if (!errors.length && tmkOk && cfg.skipWeak === true && cfg.weakRule === 2 && isWeak(tmk, spec, cfg)) {
      const ka = cfg.levels === 1;
      warnings.push("The " + (ka ? "key" : "top master key") + " is a weak bitting under the stricter rules, so most keys made from it are left out. " +
        "Press \ud83c\udfb2 Random " + (ka ? "key" : "TMK") + " for a stronger one.");
    }
    if (!errors.length && tmkOk) {
      for (const v of macsCheck(tmk, cfg.angles, spec)) {
        if (spec.pairMax) {
          errors.push("TMK breaks the internal/external rule in " + v.label + (v.rule === "innerMin"
            ? " - with a C external the internal must be 2+, with a D it must be 3+."
            : " - they can differ by at most " + v.max + "."));
        } else {
          errors.push("TMK fails MACS between chambers " + v.pos + " and " + (v.pos + 1) + " (difference " + v.diff + ", max " + v.max + ").");
        }
      }
    }
    return { errors, warnings };
  }

  // Cartesian product of the chambers' lists, the first chamber slowest, as flat rows.
  function combos(lists) {
    let out = [[]];
    for (const list of lists) {
      const next = [];
      for (const row of out) for (const d of list) next.push(row.concat([d]));
      out = next;
    }
    return lists.length ? out : [];
  }

  function generate(cfg, specIn) {
    const res = buildSystem(cfg, specIn, true);
    delete res.count;
    return res;
  }

  // Builds the key tree depth first. With `keep` false only counts, without making key records or
  // symbols: random TMK draws generate whole systems many times over.
  function buildSystem(cfg, specIn, keep) {
    const spec = effSpec(specIn, cfg);
    const v = validateConfig(cfg, spec);
    const res = { keys: [], errors: v.errors, warnings: v.warnings, rejected: 0, weak: 0, stats: [], count: 0 };
    if (v.errors.length) return res;
    const n = spec.chambers;
    const levels = cfg.levels;
    const order = levelOrder(levels);
    const roles = cfg.roles || [];
    const lv = order.map((role) => {
      const ch = [];
      for (let i = 0; i < n; i++) if (roles[i] === role) ch.push(i);
      const all = combos(ch.map((i) => (cfg.progressions[i] || []).slice()));
      return { role, ch, all, cap: (cfg.caps && cfg.caps[role]) || 0, total: 0, min: Infinity, max: 0, buf: new Array(n) };
    });
    const ok = macsTester(spec, cfg.angles);
    const weakFn = cfg.skipWeak === true ? weakTester(spec, cfg) : null;
    const top = TOP_KEY[levels] || TOP_KEY[3];
    if (keep) res.keys.push({ symbol: top[0], role: "T", levelName: top[1], parent: null, bitting: cfg.tmk.slice() });
    res.count = 1;
    let grandsFull = false;
    const build = (parentBits, parentSym, depth) => {
      const L = lv[depth];
      if (!L) return;
      const b = L.buf;
      for (let i = 0; i < n; i++) b[i] = parentBits[i];
      const ch = L.ch;
      let made = 0;
      for (const combo of L.all) {
        if (L.cap && made >= L.cap) break;
        for (let k = 0; k < ch.length; k++) b[ch[k]] = combo[k];
        if (!ok(b)) {
          res.rejected++;
          continue;
        }
        if (weakFn && weakFn(b)) {
          res.weak++;
          continue;
        }
        if (L.role === "G" && made >= LETTERS.length) {
          if (!grandsFull) res.warnings.push("More than 23 grand masters - extra grands not assigned.");
          grandsFull = true;
          break;
        }
        let symbol = null, bits = b;
        if (keep) {
          if (L.role === "C") symbol = levels === 2 ? made + 1 + "AA" : parentSym + (made + 1);
          else if (L.role === "M") symbol = masterSymbol(levels === 3 ? "A" : parentSym, made);
          else symbol = LETTERS[made];
          bits = b.slice();
          res.keys.push({ symbol, role: L.role, levelName: KEY_NAME[L.role], parent: parentSym, bitting: bits });
        }
        made++;
        res.count++;
        build(bits, symbol, depth + 1);
      }
      L.total += made;
      L.min = Math.min(L.min, made);
      L.max = Math.max(L.max, made);
    };
    build(cfg.tmk, top[0], 0);
    res.stats = lv.map((L) => ({
      name: LEVEL_NAME[L.role], chambers: L.ch.map((i) => i + 1), theoretical: L.all.length, total: L.total,
      minPerParent: L.total ? L.min : 0, maxPerParent: L.total ? L.max : 0,
    }));
    return res;
  }

