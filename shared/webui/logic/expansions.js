  // ---------------------------------------------------------------- expansions

  function expandSymbolPlan(world) {
    const plan = new Map();
    for (const k of world || []) {
      if (!k || !k.parent) continue;
      (plan.get(k.parent) || plan.set(k.parent, []).get(k.parent)).push(k.symbol);
    }
    return plan;
  }

  const NUM_TEXT = /^(\d+)(\D.*)$/;
  const TEXT_NUM = /^(.*\D)(\d+)$/;
  // The shared text of change key symbols that all read number + text or all text + number.
  function changePattern(kids) {
    if (!kids.length) return null;
    for (const [re, kind] of [[NUM_TEXT, "numText"], [TEXT_NUM, "textNum"]]) {
      const m = kids.map((s) => re.exec(s));
      if (m.every((x) => x) && m.every((x) => x[kind === "numText" ? 2 : 1] === m[0][kind === "numText" ? 2 : 1])) {
        const text = m[0][kind === "numText" ? 2 : 1];
        const high = Math.max(...m.map((x) => Number(x[kind === "numText" ? 1 : 2])));
        return { kind, text, high };
      }
    }
    return null;
  }
  function expandNextSymbol(x, role, kids, taken, world, counter) {
    const isTaken = (s) => (taken instanceof Set ? taken.has(s) : (taken || []).includes(s));
    const ctr = counter || {};
    if (role === "C") {
      let make = null, from = ctr.n || 1;
      const own = changePattern(kids);
      if (own) {
        make = own.kind === "numText" ? (k) => k + own.text : (k) => own.text + k;
        from = Math.max(from, own.high + 1);
      } else {
        const plan = expandSymbolPlan(world);
        for (const other of world || []) {
          if (other.symbol === x.symbol || other.role !== x.role) continue;
          const p = changePattern(plan.get(other.symbol) || []);
          if (!p) continue;
          let text = p.text;
          if (other.symbol.endsWith(text) && x.symbol.length >= text.length) text = x.symbol.slice(x.symbol.length - text.length);
          make = p.kind === "numText" ? (k) => k + text : (k) => text + k;
          break;
        }
        if (!make) make = x.parent ? (k) => x.symbol + k : (k) => k + x.symbol;
      }
      for (let k = from; k <= 99999; k++) {
        const s = make(k);
        if (!isTaken(s)) {
          ctr.n = k + 1;
          return s;
        }
      }
      return null;
    }
    let prefix = x.symbol;
    const m = kids.map((s) => /^(.*?)(\d*)([A-Z])$/.exec(s));
    const shared = kids.length && m.every((v) => v) && m.every((v) => v[1] === m[0][1]);
    if (shared) prefix = m[0][1];
    else if (role === "G" && !x.parent) {
      for (const l of LETTERS) if (!isTaken(l)) return l;
      return null;
    }
    for (let i = ctr.i || 0; i < 920; i++) {
      const s = masterSymbol(prefix, i);
      if (!isTaken(s)) {
        ctr.i = i + 1;
        return s;
      }
    }
    return null;
  }

  // Cuts per position of a key and every key above it: the pins of its cylinder.
  function cylinderOf(sym, map, n) {
    const sets = [];
    for (let i = 0; i < n; i++) sets.push(new Set());
    for (const s of [sym].concat(ancestors(sym, map))) {
      const k = map.get(s);
      if (k) for (let i = 0; i < n; i++) sets[i].add(k.bitting[i]);
    }
    return sets;
  }
  // Cuts as bits of a per-chamber mask; depths are small whole numbers.
  const cutBit = (d) => (Number.isInteger(d) && d >= 0 && d < 31 ? 1 << d : 1 << 31);
  const opensMask = (b, m) => {
    for (let i = 0; i < m.length; i++) if (!(m[i] & cutBit(b[i]))) return false;
    return true;
  };
  const opens = (b, sets) => {
    for (let i = 0; i < sets.length; i++) if (!sets[i].has(b[i])) return false;
    return true;
  };

  function interchangeCheck(world, newSyms, n, cylinders) {
    const keys = (world || []).filter((k) => k && Array.isArray(k.bitting) && k.bitting.length === n);
    const isNew = (s) => (newSyms instanceof Set ? newSyms.has(s) : (newSyms || []).includes(s));
    const map = keyMap(keys);
    const out = [];
    for (const t of keys) {
      const chain = [t.symbol].concat(ancestors(t.symbol, map));
      const cyl = cylinderOf(t.symbol, map, n);
      for (const k of keys) {
        if (chain.includes(k.symbol) || isNew(k.symbol) === isNew(t.symbol)) continue;
        if (opens(k.bitting, cyl)) out.push({ a: k.symbol, b: t.symbol });
      }
    }
    for (const c of cylinders || []) {
      const bits = (c.keys || []).filter((b) => Array.isArray(b) && b.length === n);
      if (!bits.length || bits.length !== (c.keys || []).length) continue;
      const sets = [];
      for (let i = 0; i < n; i++) sets.push(new Set(bits.map((b) => b[i])));
      const ops = c.ops || [];
      for (const k of keys) if (isNew(k.symbol) && !ops.includes(k.symbol) && opens(k.bitting, sets)) out.push({ a: k.symbol, b: c.label });
    }
    return out;
  }

  const ROLE_ORDER = ["G", "M", "C"];

  function expandKeys(o) {
    const spec = effSpec(o.spec, o.cfg || {});
    const cfg = o.cfg || {};
    const n = spec.chambers;
    const res = { keys: [], errors: [], warnings: [], made: {}, asked: {}, tested: 0, skipped: 0, short: false, roles: [], roleCh: {}, step: 1, chain: [] };
    const world = (o.world || []).filter((k) => k && Array.isArray(k.bitting) && k.bitting.length === n)
      .map((k) => ({ symbol: String(k.symbol).trim().toUpperCase(), parent: k.parent ? String(k.parent).trim().toUpperCase() : null, bitting: k.bitting.slice(), role: k.role }));
    const map = keyMap(world);
    const px = String(o.parent || "").trim().toUpperCase();
    const X = map.get(px);
    if (!X) {
      res.errors.push("Pick the key the new keys go under.");
      return res;
    }
    if (X.role === "C") {
      res.errors.push(px + " is a change key - nothing goes under a change key.");
      return res;
    }
    res.chain = [px].concat(ancestors(px, map));
    const topSym = res.chain[res.chain.length - 1];
    const top = map.get(topSym).bitting;
    const isTop = !X.parent;
    const firstChild = world.find((k) => k.parent === px);
    let first;
    if (firstChild && ROLE_ORDER.includes(firstChild.role)) first = firstChild.role;
    else if (isTop) {
      const has = (r) => world.some((k) => k.role === r);
      first = has("G") ? "G" : has("M") || !has("C") ? "M" : "C";
    } else first = X.role === "G" ? "M" : "C";
    const levels = ROLE_ORDER.slice(ROLE_ORDER.indexOf(first));

    const itPos = interactivePositions(cfg);
    const free = [];
    for (let i = 0; i < n; i++) if (!itPos.includes(i)) free.push(i);
    const ch = { G: [], M: [], C: [] };
    const hint = o.hint;
    if (hint && Array.isArray(hint.roles)) {
      for (const r of ROLE_ORDER) ch[r] = free.filter((i) => hint.roles[i] === r);
    } else {
      for (const r of ROLE_ORDER) {
        const set = new Set();
        for (const k of world) {
          const p = k.role === r && k.parent ? map.get(k.parent) : null;
          if (p) for (const i of free) if (k.bitting[i] !== p.bitting[i]) set.add(i);
        }
        ch[r] = Array.from(set).sort(asc);
      }
      for (const [hi, lo] of [["G", "M"], ["G", "C"], ["M", "C"]]) {
        for (const i of ch[hi].slice()) {
          if (!ch[lo].includes(i)) continue;
          if (ch[lo].length > 1) ch[lo] = ch[lo].filter((x) => x !== i);
          else ch[hi] = ch[hi].filter((x) => x !== i);
        }
      }
    }
    for (const r of levels) {
      if (ch[r].length) continue;
      const others = new Set(ROLE_ORDER.filter((x) => x !== r).flatMap((x) => ch[x]));
      ch[r] = free.filter((i) => !others.has(i));
      const name = LEVEL_NAME[r].toLowerCase();
      if (!ch[r].length) {
        res.errors.push("No chambers are left for new " + name + " keys in this system.");
        return res;
      }
      res.warnings.push("The original has no " + name + " keys to learn from - " + name + " keys progress chambers " +
        ch[r].map((i) => posLabel(spec, i)).join(", ") + ".");
    }
    res.roleCh = ch;
    res.roles = [];
    for (let i = 0; i < n; i++) res.roles.push(ROLE_ORDER.find((r) => ch[r].includes(i)) || "F");

    let step = hint && hint.step ? hint.step : 1;
    if (!(hint && hint.step)) {
      let differs = false, allEven = true;
      for (const k of world) {
        for (let i = 0; i < n; i++) {
          const d = k.bitting[i] - top[i];
          if (d) {
            differs = true;
            if (d % 2) allEven = false;
          }
        }
      }
      step = differs && allEven ? 2 : 1;
    }
    res.step = step;

    const ctls = spec.control ? controlKeys(cfg).map((k) => k.bitting).filter((b) => b.length === n) : [];
    const handCtls = spec.control ? (o.controls || []).filter((b) => Array.isArray(b) && b.length === n) : [];
    const sleeve = spec.control && !isMedIC(spec) ? spec.control.sleeve || 0 : 0;
    const allowed = [];
    for (let i = 0; i < n; i++) {
      const prog = hint && Array.isArray(hint.progressions) ? hint.progressions[i] || [] : [];
      let list = uniq(prog.concat(posDepths(spec, i))).filter((d) => posDepths(spec, i).includes(d) && !zOnly(spec, i, d));
      if (step === 2) list = list.filter((d) => Math.abs(d - top[i]) % 2 === 0);
      if (spec.control) {
        if (isMedIC(spec)) list = list.filter((d) => medIcOk(spec, i, d, top[i]));
        else {
          const hard = ctls.concat(handCtls);
          list = list.filter((d) => !ctls.some((c) => c[i] === d) && hard.every((c) => d <= c[i] + sleeve - 1));
          const soft = list.filter((d) => !handCtls.some((c) => c[i] === d));
          if (soft.length) list = soft;
        }
      }
      allowed.push(list);
    }

    // Cylinders already out there, and the new keys' cylinders as they are made: per chamber a bit
    // for every cut of the key and the keys above it.
    const masks = new Map();
    const maskOf = (sym, seen) => {
      if (masks.has(sym)) return masks.get(sym);
      const k = map.get(sym);
      const m = new Int32Array(n);
      if (k) {
        const up = k.parent && !(seen || []).includes(k.parent) ? maskOf(k.parent, (seen || []).concat([sym])) : null;
        for (let i = 0; i < n; i++) m[i] = (up ? up[i] : 0) | cutBit(k.bitting[i]);
      }
      masks.set(sym, m);
      return m;
    };
    const cyls = world.map((k) => maskOf(k.symbol));
    for (const c of o.cylinders || []) {
      const bits = (c.keys || []).filter((b) => Array.isArray(b) && b.length === n);
      if (!bits.length || bits.length !== (c.keys || []).length) continue;
      const m = new Int32Array(n);
      for (const b of bits) for (let i = 0; i < n; i++) m[i] |= cutBit(b[i]);
      cyls.push(m);
    }
    const all = world.slice();
    const bittings = new Set(world.map((k) => bittingString(k.bitting)));
    const taken = new Set(world.map((k) => k.symbol).concat(parseSymbolList(Array.isArray(o.taken) ? o.taken.join(",") : o.taken)));
    const plan = expandSymbolPlan(world);
    const counters = new Map();
    const ok = macsTester(spec, cfg.angles);
    const weakBase = world.some((k) => k.role === "C" && isWeak(k.bitting, spec, cfg));
    const testWeak = cfg.skipWeak !== false && !weakBase;
    const weakFn = weakTester(spec, cfg);
    const counts = o.counts || {};
    let budget = 400000;
    for (const r of levels) {
      res.made[r] = 0;
      res.asked[r] = 0;
    }

    const grow = (parent, depth) => {
      const r = levels[depth];
      if (!r) return;
      const want = Math.max(0, Math.floor(Number(counts[r])) || 0);
      res.asked[r] += want;
      if (!want) return;
      const pos = ch[r];
      const lists = pos.map((i) => allowed[i].filter((d) => d !== parent.bitting[i]));
      let made = 0;
      if (lists.every((l) => l.length)) {
        const idx = pos.map(() => 0);
        const chainSyms = new Set([parent.symbol].concat(ancestors(parent.symbol, map)));
        let wrapped = false;
        while (!wrapped && made < want && budget > 0) {
          const b = parent.bitting.slice();
          pos.forEach((p, j) => (b[p] = lists[j][idx[j]]));
          for (let j = idx.length - 1; j >= 0; j--) {
            if (++idx[j] < lists[j].length) break;
            idx[j] = 0;
            if (j === 0) wrapped = true;
          }
          budget--;
          res.tested++;
          if (!candidateOk(b, r, parent, chainSyms)) {
            res.skipped++;
            continue;
          }
          const kids = plan.get(parent.symbol) || [];
          if (!counters.has(parent.symbol)) counters.set(parent.symbol, {});
          const sym = expandNextSymbol(parent, r, kids, taken, all, counters.get(parent.symbol));
          if (!sym) {
            res.warnings.push("Ran out of key symbols under " + parent.symbol + ".");
            break;
          }
          const key = { symbol: sym, parent: parent.symbol, bitting: b, role: r, isNew: true };
          res.keys.push(key);
          all.push(key);
          map.set(sym, key);
          taken.add(sym);
          bittings.add(bittingString(b));
          kids.push(sym);
          plan.set(parent.symbol, kids);
          cyls.push(maskOf(sym));
          made++;
          res.made[r]++;
          grow(key, depth + 1);
        }
      }
      if (made < want) res.short = true;
    };
    const own = new Int32Array(n);
    const candidateOk = (b, r, parent, chainSyms) => {
      if (bittings.has(bittingString(b)) || !ok(b)) return false;
      if (r === "C" && testWeak && weakFn(b)) return false;
      for (const m of cyls) if (opensMask(b, m)) return false;
      const up = maskOf(parent.symbol);
      for (let i = 0; i < n; i++) own[i] = up[i] | cutBit(b[i]);
      for (const k of all) if (opensMask(k.bitting, own) && !chainSyms.has(k.symbol)) return false;
      return true;
    };
    grow(X, 0);
    if (res.short) {
      res.warnings.push("Not every key asked for fits - " + levels.map((r) => res.made[r] + " " + LEVEL_NAME[r].toLowerCase() + (res.made[r] === 1 ? "" : "s")).join(", ") +
        " made. The rest would break the master keying rules of the original (cross keying / key interchange, MACS) or have run out of combinations.");
    }
    return res;
  }

