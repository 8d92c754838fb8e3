  // ---------------------------------------------------------------- pinning charts

  const coreTypes = (spec) => Object.keys((spec && spec.stackTotals) || {});
  const coreAltAble = (spec) => coreTypes(spec).length === 2;
  function doorCore(door, cfg, spec) {
    const types = coreTypes(spec);
    if (!types.length) return "";
    const base = types.includes(cfg && cfg.coreType) ? cfg.coreType : types[0];
    if (door && door.coreAlt && types.length === 2) return types.find((t) => t !== base);
    return base;
  }

  function pinning(door, keys, cfgIn, specIn) {
    const core = doorCore(door, cfgIn, specIn);
    const cfg = core && core !== cfgIn.coreType ? Object.assign({}, cfgIn, { coreType: core }) : cfgIn;
    let spec = effSpec(specIn, cfg);
    if (spec.controlByCore && !isMedIC(spec)) {
      spec = Object.assign({}, spec, { control: spec.controlByCore[core] ? Object.assign({}, spec.controlByCore[core]) : undefined });
    }
    const map = keyMap(keys);
    const ops = operatingKeys(door, map);
    const res = {
      ops, missing: ops.filter((s) => !map.has(s)), opKeys: ops.filter((s) => map.has(s)).map((s) => map.get(s)), chambers: [],
      theoretical: 0, unintended: [], crossType: null, coreType: core, warnings: [],
    };
    if (!res.opKeys.length) return res;
    const n = spec.chambers;
    const medIc = isMedIC(spec);
    let ctls = [];
    if (spec.control) {
      ctls = coreControls(door, keys, cfg).filter((k) => k.bitting.length === n);
      if (!ctls.length && !medIc && spec.controlByCore) {
        res.warnings.push("Control key needed: this is an " + core + " core - make the control key on the Bitting tab.");
      }
    }
    const withCtl = !!spec.control && ctls.length > 0 && !medIc;
    const totals = spec.stackTotals || {};
    const st = totals[core] !== undefined ? totals[core] : Object.keys(totals).length ? totals[Object.keys(totals)[0]] : 23;
    const sleeve = (spec.control && spec.control.sleeve) || 0;
    let theo = 1;
    for (let i = 0; i < n; i++) {
      const depths = uniq(res.opKeys.map((k) => k.bitting[i]).filter((d) => typeof d === "number")).sort(asc);
      const c = {
        chamber: i + 1, label: posLabel(spec, i), angle: (cfg.angles || [])[i] || "", depths, bottom: depths[0],
        masters: depths.slice(1).map((d, k) => d - depths[k]), plugTotal: depths[depths.length - 1],
        buildUp: null, ctlMasters: [], top: null, lpin: null,
      };
      if (withCtl) {
        const cc = uniq(ctls.map((k) => k.bitting[i])).sort(asc);
        c.buildUp = cc[0] + sleeve - c.plugTotal;
        c.ctlMasters = cc.slice(1).map((d, k) => d - cc[k]);
        c.top = st - (cc[cc.length - 1] + sleeve);
      } else if (spec.topPinRule === "matchPlugTotal") c.top = c.plugTotal;
      else if (spec.topPinRule === "lengthByPlug") c.top = (spec.topByPlug || [])[c.plugTotal];
      else if (spec.topPinRule === "stackTotal") c.top = st - c.plugTotal;
      else if (spec.topPinRule === "lpin") {
        c.lpin = depths.join(",");
        if (depths.length > 2) {
          res.warnings.push("Chamber " + c.label + " needs " + depths.length + " depths (" + c.lpin + ") - an L-pin holds at most two.");
        } else if (depths.length === 2 && (depths[1] - depths[0]) % 2 === 1) {
          res.warnings.push("Chamber " + c.label + ": no mastered L-pin for " + c.lpin + " (depths must be 2, 4, 6 or 8 apart).");
        }
      }
      theo *= depths.length;
      res.chambers.push(c);
    }
    res.theoretical = theo;
    const opSet = new Set(ops);
    for (const k of keys || []) {
      if (opSet.has(k.symbol) || !Array.isArray(k.bitting) || k.bitting.length !== n) continue;
      if (res.chambers.every((c, i) => c.depths.includes(k.bitting[i]))) res.unintended.push(k.symbol);
    }
    if (spec.control && ctls.length) {
      const labels = (list) => list.map((c) => c.label).join(", ");
      if (medIc) {
        const ctl = ctls[0];
        const bad = res.chambers.filter((c, i) => (MED_SPACES.includes(i) ? c.plugTotal !== ctl.bitting[i] + MED_DROP : !c.depths.includes(ctl.bitting[i])));
        if (bad.length) {
          res.warnings.push("Control key does not fit this core in space" + (bad.length > 1 ? "s " : " ") + labels(bad) +
            " - in spaces 3 and 4 the core's deepest cut has to be the control cut + " + MED_DROP + ", and in the others the control key's cut has to be one of the core's cuts.");
        }
        res.control = ctl.bitting.slice();
        res.controlSym = ctl.sym;
        res.medIc = true;
        res.controlOk = !bad.length;
      } else {
        const own = ctls[ctls.length - 1];
        const low = res.chambers.filter((c) => c.buildUp < 1);
        if (low.length) {
          res.warnings.push("Control key does not fit: chamber" + (low.length > 1 ? "s " : " ") + labels(low) +
            " would need a build-up of 0 or less. Pick a deeper control cut (higher number) in " + (low.length > 1 ? "those chambers" : "that chamber") + ".");
        }
        let turning = false;
        for (const k of ctls) {
          if (res.chambers.every((c, i) => c.depths.includes(k.bitting[i]))) {
            turning = true;
            res.warnings.push("Control key " + (k.main ? "" : k.sym + " ") + "would also turn the plug: its cut matches an operating cut in every chamber.");
          }
        }
        const cutSets = res.chambers.map((_, i) => new Set(ctls.map((k) => k.bitting[i])));
        const extra = controlKeys(cfg).filter((k) => !ctls.includes(k) && !ctls.some((c) => c.sym === k.sym) && k.bitting.length === n &&
          k.bitting.every((d, i) => cutSets[i].has(d)));
        if (extra.length) res.warnings.push("Control key interchange: " + extra.map((k) => k.sym).join(", ") + " would also remove this core.");
        res.control = own.bitting.slice();
        res.controlSym = own.sym;
        res.controlOk = !low.length && !turning && !extra.length;
      }
      res.controls = ctls.map((k) => ({ sym: k.sym, bitting: k.bitting.slice(), main: !!k.main }));
    }
    const cross = parseSymbolList(door && door.crossKeys).filter((s) => map.has(s));
    if (cross.length) {
      const own = String((door && door.symbol) || "").trim().toUpperCase();
      const parents = new Set();
      for (const s of [own].concat(cross)) {
        const k = map.get(s);
        if (k && k.role === "C" && k.parent) parents.add(k.parent);
      }
      res.crossType = parents.size > 1 ? "uncontrolled" : "controlled";
      if (parents.size > 1) res.warnings.push("Uncontrolled cross keying (keys under different masters). This reduces security and expansion.");
    }
    if (res.unintended.length) res.warnings.push("Key interchange: " + res.unintended.length + " other system key(s) would also operate this cylinder.");
    if (res.missing.length) res.warnings.push("Unknown key symbol(s): " + res.missing.join(", "));
    return res;
  }

  // ---------------------------------------------------------------- random TMK and signatures

  function tmkSignature(cfg, spec) {
    const s = bittingString(cfg.tmk || []);
    return hasAngles(spec) ? s + "/" + (cfg.angles || []).join("") : s;
  }

  // Signatures of the other systems whose keys could meet this one's: same lock family and the same
  // number of chambers, each platform as it applies to its system.
  function takenSigs(sys, systems, specs) {
    const mine = specs && specs[sys.platform] && effSpec(specs[sys.platform], sys.cfg || {});
    if (!mine) return [];
    const out = [];
    for (const o of systems || []) {
      if (!o || o === sys || o.id === sys.id || o.deleted || !o.cfg || !Array.isArray(o.cfg.tmk) || !o.cfg.tmk.length) continue;
      const sp = specs[o.platform] && effSpec(specs[o.platform], o.cfg);
      if (!sp || familyOf(sp) !== familyOf(mine) || sp.chambers !== mine.chambers) continue;
      out.push(tmkSignature(o.cfg, sp));
    }
    return out;
  }

  function randomTMK(cfg, specIn, takenSigs, rnd) {
    const spec = effSpec(specIn, cfg);
    const src = rng(rnd);
    const n = spec.chambers;
    const taken = new Set(takenSigs || []);
    const codes = Object.keys(spec.angles || {});
    const medIc = isMedIC(spec);
    const lo = depthRange(spec).min + MED_DROP;
    const lists = [];
    for (let i = 0; i < n; i++) {
      let l = genDepths(spec, i);
      if (medIc && MED_SPACES.includes(i)) {
        const deep = l.filter((d) => d > lo);
        if (deep.length) l = deep;
      }
      lists.push(l);
    }
    const needDistinct = Math.min(3, depthRange(spec).list.length);
    const order = levelOrder(cfg.levels);
    let best = null, found = 0;
    for (let attempt = 0; attempt < 20000 && found < 8; attempt++) {
      const tmk = applyInteractive(lists.map((l) => pick(src, l)), cfg);
      if (new Set(tmk).size < needDistinct) continue;
      let run = false;
      for (let i = 2; i < n && !run; i++) run = tmk[i] === tmk[i - 1] && tmk[i] === tmk[i - 2];
      if (run) continue;
      const angles = codes.length ? tmk.map(() => pick(src, codes)) : (cfg.angles || []).slice();
      if (macsCheck(tmk, angles, spec).length) continue;
      if (cfg.skipWeak === true && cfg.weakRule === 2 && isWeak(tmk, spec, cfg)) continue;
      const trial = Object.assign({}, cfg, { tmk, angles });
      trial.progressions = cfg.customProg ? clone(cfg.progressions || []) : progressionsFor(trial, spec);
      if (taken.has(tmkSignature(trial, spec))) continue;
      let control;
      if (spec.control) {
        control = pickControl(trial, spec, null, src);
        if (!control) continue;
        if (medIc && macsCheck(control, angles, spec).length) continue;
        trial.control = control;
      }
      const g = buildSystem(trial, spec, false);
      if (g.errors.length || g.stats.some((s) => s.total === 0) || g.stats.length !== order.length) continue;
      found++;
      if (!best || g.count > best.total) {
        best = { tmk, angles, progressions: trial.progressions, control: control || null, total: g.count };
      }
    }
    return best;
  }

  const RANDOM_TMK_NONE =
    "Could not find a random TMK that works with this setup. Fix any errors below, or adjust levels / chamber assignments, then try again.";
  // The report of a new random TMK; `count` is how many other systems of the family were compared.
  function randomTmkNote(draw, spec, count) {
    return "New TMK " + displayBitting(draw.tmk, spec) + (hasAngles(spec) ? " / " + (draw.angles || []).join("") : "") +
      " \u2014 passes MACS and is not used by any of your other " + count + " " + familyLabel(spec) + " system(s).";
  }
  // The other systems of the family that use this system's TMK, as the note of the Bitting screen:
  // {lead, text}, the lead shown in bold; null when there are none or the system has no TMK.
  function duplicateNote(sys, systems, specs) {
    const cfg = (sys && sys.cfg) || {};
    if (!Array.isArray(cfg.tmk) || !cfg.tmk.length || !specs || !specs[sys.platform]) return null;
    const mine = effSpec(specs[sys.platform], cfg);
    const sig = tmkSignature(cfg, mine);
    const same = (systems || []).filter((o) => {
      if (!o || o === sys || o.id === sys.id || o.deleted || !o.cfg || !specs[o.platform]) return false;
      const sp = effSpec(specs[o.platform], o.cfg);
      return familyOf(sp) === familyOf(mine) && sp.chambers === mine.chambers && Array.isArray(o.cfg.tmk) && o.cfg.tmk.length > 0 &&
        tmkSignature(o.cfg, sp) === sig;
    });
    if (!same.length) return null;
    const who = same.map((o) => (o.customer || "Untitled") + (o.jobRef ? " (" + o.jobRef + ")" : "")).join(", ");
    return {
      lead: "Duplicate master key:",
      text: " this TMK" + (hasAngles(mine) ? " and angle code" : "") + " is already used by " + who + ". Change it or click Random TMK.",
    };
  }

