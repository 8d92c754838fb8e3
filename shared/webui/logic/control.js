  // ---------------------------------------------------------------- control keys

  const CTL_LV = { 2: ["CK"], 3: ["MK", "CK"], 4: ["GM", "MK", "CK"] };
  const CTL_LV_NAME = { GM: "Grand master control key", MK: "Master control key", CK: "Control key" };
  const CTRL_NAME = { 2: "Master control key", 3: "Grand master control key", 4: "Great grand master control key" };
  const MED_SPACES = [2, 3];
  const MED_DROP = 3;

  const ctlLevelCount = (cfg) => ([2, 3, 4].includes(cfg && cfg.ctlLevels) ? cfg.ctlLevels : 2);
  const ctlLevels = (cfg) => CTL_LV[ctlLevelCount(cfg)].slice();
  function ctlRank(cfg, lvl) {
    if (lvl === "TOP") return 0;
    const list = ctlLevels(cfg);
    const k = list.indexOf(lvl);
    return k < 0 ? list.length : k + 1;
  }
  function ctlLevelName(cfg, k) {
    if (!cfg || !cfg.ctlMastered) return "Control key";
    if (k.main) return CTRL_NAME[ctlLevelCount(cfg)];
    return CTL_LV_NAME[k.lvl] || "Control key";
  }
  function ctlMainSym(cfg) {
    const s = cfg && typeof cfg.ctlSym === "string" ? cfg.ctlSym.trim().toUpperCase().replace(/\s+/g, "") : "";
    return s || "CTRL";
  }
  const hasBitting = (b) => Array.isArray(b) && b.length > 0;

  function controlKeys(cfg) {
    const main = ctlMainSym(cfg);
    const mk = (bitting) => ({ sym: main, bitting: bitting.slice(), main: true, lvl: "TOP", parent: "", covers: "" });
    const tmk = cfg.tmk;
    if (cfg.icMed && hasBitting(tmk) && !(hasBitting(cfg.control) && cfg.control.length !== tmk.length)) {
      const d = tmk.slice();
      for (const i of MED_SPACES) d[i] -= MED_DROP;
      if (d.every((x) => x >= 1)) return [mk(d)];
    }
    if (!hasBitting(cfg.control)) return [];
    if (cfg.icMed) return [mk(cfg.control)];
    const out = [mk(cfg.control)];
    const list = ctlLevels(cfg);
    for (const k of cfg.ctlKeys || []) {
      if (!k || !hasBitting(k.bitting)) continue;
      const sym = typeof k.sym === "string" ? k.sym.trim().toUpperCase() : "";
      const key = { sym, bitting: k.bitting.slice(), main: false, lvl: "CK", parent: main, covers: k.covers || "" };
      if (cfg.ctlMastered) {
        key.lvl = list.includes(k.lvl) ? k.lvl : list[list.length - 1];
        const p = typeof k.parent === "string" ? k.parent.trim().toUpperCase() : "";
        key.parent = !p || p === "CTRL" || p === main ? main : p;
      }
      out.push(key);
    }
    return out;
  }
  function findCtl(sym, all) {
    const s = String(sym || "").trim().toUpperCase();
    if (!s) return null;
    const main = all.find((k) => k.main);
    if (main && (s === "CTRL" || s === main.sym)) return main;
    return all.find((k) => !k.main && k.sym === s) || null;
  }
  function ctlChain(cfg, k, all) {
    if (!cfg.ctlMastered || k.main) return [k];
    const chain = [k];
    let cur = k;
    while (chain.length < 6) {
      const p = findCtl(cur.parent, all);
      if (!p || p.main || chain.includes(p)) break;
      chain.unshift(p);
      cur = p;
    }
    const main = all.find((x) => x.main);
    if (main && !chain.includes(main)) chain.unshift(main);
    return chain;
  }
  function doorCtls(door, all) {
    const out = [];
    for (const s of String((door && door.ctl) || "").split(",")) {
      const k = findCtl(s, all);
      if (k && !out.includes(k)) out.push(k);
    }
    return out;
  }
  function controlFor(door, keys, cfg) {
    const all = controlKeys(cfg);
    if (!all.length) return null;
    const own = doorCtls(door, all);
    if (own.length) return own[0];
    const main = all[0];
    if (all.length === 1) return main;
    const start = String((door && door.symbol) || "").trim().toUpperCase() || parseSymbolList(door && door.crossKeys)[0] || "";
    if (start) {
      const map = keyMap(keys || []);
      for (const s of [start].concat(ancestors(start, map))) {
        const k = all.find((c) => !c.main && parseSymbolList(c.covers).includes(s));
        if (k) return k;
      }
    }
    return main;
  }
  function coreControls(door, keys, cfg) {
    const all = controlKeys(cfg);
    const given = doorCtls(door, all);
    if (given.length > 1) {
      const out = [];
      for (const g of given) for (const k of ctlChain(cfg, g, all)) if (!out.includes(k)) out.push(k);
      const len = new Map(out.map((k) => [k, ctlChain(cfg, k, all).length]));
      return out.map((k, i) => [k, i]).sort((a, b) => len.get(a[0]) - len.get(b[0]) || a[1] - b[1]).map((x) => x[0]);
    }
    const k = controlFor(door, keys, cfg);
    return k ? ctlChain(cfg, k, all) : [];
  }

  const icAble = (spec) => !!spec && MEDECO_IDS.includes(spec.id);
  const isMedIC = (spec) => !!(spec && (spec.icCores || (spec.control && spec.control.medeco)));
  function medIcControl(top, spec) {
    if (!hasBitting(top)) return null;
    const min = depthRange(spec).min;
    const d = top.slice();
    for (const i of MED_SPACES) d[i] -= MED_DROP;
    return d.every((x) => x >= min) ? d : null;
  }
  function medIcOk(spec, i, d, t) {
    if (!MED_SPACES.includes(i)) return true;
    return d >= depthRange(spec).min + MED_DROP && d <= t;
  }
  function medIcChecks(cfg, spec, usedFn) {
    const errors = [], warnings = [];
    const tmk = cfg.tmk;
    if (!Array.isArray(tmk) || tmk.length !== spec.chambers) return { errors, warnings };
    const { min, max } = depthRange(spec);
    const lo = min + MED_DROP;
    const names = MED_SPACES.map((i) => posLabel(spec, i)).join(" and ");
    for (const i of MED_SPACES) {
      const t = tmk[i], label = posLabel(spec, i);
      const used = (usedFn ? usedFn(i) : []).filter((d) => typeof d === "number");
      if (t < lo) {
        errors.push("Interchangeable cores: the top master key's cut in space " + label + " is " + t + " - it has to be " + lo + " to " + max +
          " (the control key is cut " + MED_DROP + " shallower there). Change the TMK or press \ud83c\udfb2 Random TMK.");
      } else {
        const low = uniq(used.filter((d) => d < lo)).sort(asc);
        if (low.length) errors.push("Interchangeable cores: space " + label + " uses cut " + low.join(", ") + " - every key has to be " + lo + " to " + max + " in spaces " + names + ".");
      }
      const deep = uniq(used.filter((d) => d > t)).sort(asc);
      if (deep.length) {
        errors.push("Interchangeable cores: space " + label + " uses cut " + deep.join(", ") + ", deeper than the top master key's " + t +
          " - the TMK has to be the deepest cut in spaces " + names + " so one control key removes every core.");
      }
    }
    const ctl = medIcControl(tmk, spec);
    if (ctl && macsCheck(ctl, cfg.angles, spec).length) {
      warnings.push("Interchangeable cores: the control key " + displayBitting(ctl, spec) + " breaks MACS - pick another TMK (\ud83c\udfb2 Random TMK) if Medeco can't cut it.");
    }
    return { errors, warnings };
  }

  const defaultUsed = (cfg) => (i) => usedDepths(cfg, i, levelOrder(cfg.levels));

  function controlCands(cfg, spec, i, usedFn) {
    if (isMedIC(spec)) {
      const d = medIcControl(cfg.tmk, spec);
      return d ? [d[i]] : [];
    }
    const used = (usedFn || defaultUsed(cfg))(i).filter((d) => typeof d === "number");
    const maxD = used.length ? Math.max(...used) : -Infinity;
    const sleeve = spec.control.sleeve || 0;
    const minBU = Math.max(1, spec.control.minBuildUp || 1);
    const out = depthRange(spec).list.filter((d) => !used.includes(d) && d + sleeve - maxD >= minBU);
    const t = (cfg.tmk || [])[i];
    if (cfg.step === 2 && typeof t === "number") {
      const odd = out.filter((d) => Math.abs(d - t) % 2 === 1);
      if (odd.length) return odd;
    }
    return out;
  }
  function pickControl(cfg, specIn, usedFn, rnd) {
    const spec = effSpec(specIn, cfg);
    if (!spec || !spec.control) return null;
    if (isMedIC(spec)) return medIcControl(cfg.tmk, spec);
    const src = rng(rnd);
    const out = [];
    for (let i = 0; i < spec.chambers; i++) {
      const c = controlCands(cfg, spec, i, usedFn);
      if (!c.length) return null;
      out.push(pick(src, c));
    }
    return out;
  }

  function controlChecks(cfg, specIn, usedFn) {
    const spec = effSpec(specIn, cfg);
    const errors = [], warnings = [];
    if (!spec || !spec.control) return { errors, warnings };
    const used = usedFn || defaultUsed(cfg);
    if (isMedIC(spec)) return medIcChecks(cfg, spec, used);
    const n = spec.chambers;
    const { min, max } = depthRange(spec);
    const sleeve = spec.control.sleeve || 0;
    const minBU = spec.control.minBuildUp || 0;
    const keys = controlKeys(cfg);
    if (!keys.length) {
      errors.push("Control key needs " + n + " cuts.");
      return { errors, warnings };
    }
    const seen = new Set();
    for (const k of keys) {
      const name = k.main ? "Control key" : "Control key " + (k.sym || "(no symbol)");
      if (!k.main && !k.sym) errors.push("A control key has no symbol.");
      else if (seen.has(k.sym)) errors.push("Control key symbol " + k.sym + " is used twice.");
      if (k.sym) seen.add(k.sym);
      if (k.bitting.length !== n) {
        errors.push(name + " needs " + n + " cuts.");
        continue;
      }
      for (let i = 0; i < n; i++) {
        const ops = used(i).filter((d) => typeof d === "number");
        if (!ops.length) continue;
        const d = k.bitting[i], label = posLabel(spec, i);
        const maxD = Math.max(...ops);
        if (!(d >= min && d <= max)) errors.push(name + " chamber " + label + ": depth " + d + " is out of range.");
        else if (ops.includes(d)) errors.push(name + " chamber " + label + ": cut " + d + " matches an operating cut - change keys could reach the control shear line.");
        else {
          const bu = d + sleeve - maxD;
          if (bu < 1) errors.push(name + " chamber " + label + ": cut " + d + " is too shallow for operating cut " + maxD + " (build-up would be " + bu + ").");
          else if (bu < minBU) warnings.push(name + " chamber " + label + ": needs a " + bu + " build-up pin.");
        }
      }
    }
    const full = keys.filter((k) => k.bitting.length === n);
    for (let a = 0; a < full.length; a++) {
      for (let b = a + 1; b < full.length; b++) {
        if (bittingString(full[a].bitting) === bittingString(full[b].bitting)) {
          errors.push("Control keys " + full[a].sym + " and " + full[b].sym + " have the same bitting.");
        }
      }
    }
    if (cfg.ctlMastered && keys.length > 1) {
      const list = ctlLevels(cfg);
      const main = keys[0];
      for (const k of keys.slice(1)) {
        const p = findCtl(k.parent, keys);
        if (!p) {
          errors.push("Control key " + k.sym + " is under " + k.parent + ", which isn't a control key here - pick the key it is under.");
          continue;
        }
        const rank = ctlRank(cfg, k.lvl);
        if (ctlRank(cfg, p.main ? "TOP" : p.lvl) !== rank - 1) {
          errors.push("Control key " + k.sym + " (" + CTL_LV_NAME[k.lvl].toLowerCase() + ") has to be under " +
            (rank === 1 ? main.sym : "a " + CTL_LV_NAME[list[rank - 2]].toLowerCase()) + ".");
        }
      }
      for (const x of full) {
        const chain = ctlChain(cfg, x, keys);
        const cuts = [];
        for (let i = 0; i < n; i++) cuts.push(chain.map((c) => c.bitting[i]));
        for (const y of full) {
          if (chain.includes(y)) continue;
          if (y.bitting.every((d, i) => cuts[i].includes(d))) {
            errors.push("Control key interchange: " + y.sym + " would also remove the cores of " + x.sym + " (every cut of " + y.sym +
              " is a cut of " + chain.map((c) => c.sym).join(" / ") + "). Generate the control keys or change " + y.sym + ".");
          }
        }
      }
    } else if (keys.length > 1) {
      for (let a = 0; a < full.length; a++) {
        for (let b = a + 1; b < full.length; b++) {
          let diff = 0;
          for (let i = 0; i < n; i++) if (full[a].bitting[i] !== full[b].bitting[i]) diff++;
          if (diff === 1) warnings.push("Control keys " + full[a].sym + " and " + full[b].sym + " differ in only one chamber.");
        }
      }
    }
    return { errors, warnings };
  }

  // A new set of control keys. Not mastered, `count` is how many in all (CTRL included); mastered, it is
  // one number per level below CTRL. The result lists CTRL first, then the further keys, each with its
  // level (0 for CTRL), the index of its parent (-1 for CTRL) and its path under its ancestors.
  function generateControls(cfg, specIn, count, mastered, usedFn, rnd) {
    const spec = effSpec(specIn, cfg);
    if (!spec || !spec.control) return { error: "This core type does not use control keys." };
    if (isMedIC(spec)) {
      return { error: "Medeco interchangeable cores use one control key: the top master key cut " + MED_DROP + " shallower in spaces 3 and 4. It is made for you." };
    }
    const src = rng(rnd);
    const n = spec.chambers;
    const cands = [];
    for (let i = 0; i < n; i++) {
      const c = controlCands(cfg, spec, i, usedFn);
      if (!c.length) return { error: "No control cut fits chamber " + posLabel(spec, i) + " with this TMK and progression." };
      cands.push(c);
    }
    const draw = () => cands.map((c) => pick(src, c));
    if (!mastered) {
      const want = Math.max(1, Math.floor(Number(count)) || 1);
      const taken = [];
      for (let t = 0; t < 20000 && taken.length < want; t++) {
        const d = draw();
        if (taken.every((k) => k.reduce((s, x, i) => s + (x !== d[i] ? 1 : 0), 0) >= 2)) taken.push(d);
      }
      if (taken.length < want) {
        return { error: "Only " + taken.length + " different control keys fit this system (each must differ from the others in at least 2 chambers)." };
      }
      return {
        keys: taken.map((bitting, k) => ({ bitting, level: k ? 1 : 0, parent: k ? 0 : -1, path: k ? [k - 1] : [] })),
        chambers: [], levels: 2,
      };
    }
    const nums = (Array.isArray(count) ? count : [count]).map((x) => Math.max(1, Math.floor(Number(x)) || 1));
    const levels = nums.length + 1;
    if (levels < 2 || levels > 4) return { error: "Control key systems have 2 to 4 levels." };
    let total = 0, prod = 1;
    for (const x of nums) total += prod *= x;
    if (total > 2000) return { error: "That makes " + total + " control keys - use smaller numbers." };
    for (let attempt = 0; attempt < 600; attempt++) {
      const ctrl = draw();
      const second = cands.map((c, i) => c.filter((d) => d !== ctrl[i]));
      const order = shuffle(src, second.map((_, i) => i).filter((i) => second[i].length));
      let at = 0, failed = false;
      const chambers = [];
      for (let L = 0; L < nums.length && !failed; L++) {
        const after = nums.length - L - 1;
        const left = order.length - at;
        const avail = left - after;
        const minCh = L === nums.length - 1 && left >= 2 ? 2 : 1;
        const take = [];
        let combosN = 1;
        while (take.length < avail && (take.length < minCh || combosN < nums[L])) {
          const i = order[at++];
          take.push(i);
          combosN *= second[i].length;
        }
        if (!take.length || combosN < nums[L]) failed = true;
        chambers.push(take.sort(asc));
      }
      if (failed) continue;
      const keys = [{ bitting: ctrl, level: 0, parent: -1, path: [] }];
      const grow = (pIndex, L) => {
        if (L >= nums.length) return;
        const lists = chambers[L].map((i) => second[i]);
        const all = shuffle(src, combos(lists).slice(0, 4000));
        const parent = keys[pIndex];
        for (let k = 0; k < nums[L] && k < all.length; k++) {
          const b = parent.bitting.slice();
          chambers[L].forEach((i, j) => (b[i] = all[k][j]));
          keys.push({ bitting: b, level: L + 1, parent: pIndex, path: parent.path.concat([k]) });
          grow(keys.length - 1, L + 1);
        }
      };
      grow(0, 0);
      return { keys, chambers: chambers.map((ch) => ch.map((i) => i + 1)), levels };
    }
    return {
      error: "Not enough control cuts for " + nums.join(" x ") + " mastered control keys - each level needs its own chambers with a second control cut that fits. Try smaller numbers or fewer levels.",
    };
  }

