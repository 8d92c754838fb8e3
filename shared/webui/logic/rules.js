  // ---------------------------------------------------------------- key system records

  // A Registration # compared after trimming, upper-casing and removing white space.
  const regNoKey = (s) => String(s === undefined || s === null ? "" : s).trim().toUpperCase().replace(/\s+/g, "");
  function hasNoKeys(sys) {
    const cfg = (sys && sys.cfg) || {};
    return !((sys && sys.manualKeys) || []).length && !((sys && sys.doors) || []).length && !(Array.isArray(cfg.tmk) && cfg.tmk.length);
  }
  // A new system id: the time in base 36 and 5 random base-36 characters.
  function newSystemId(now, rnd) {
    const src = rng(rnd);
    let tail = "";
    for (let k = 0; k < 5; k++) tail += randInt(src, 36).toString(36);
    return Math.floor(now === undefined ? Date.now() : now).toString(36) + tail;
  }

  // ---------------------------------------------------------------- bitting rules

  const isMtl = (spec) => spec.posFormat === "mtl";
  const MTL_LETTERS = ["Z", "A", "B", "C", "D"];

  function posDepths(spec, i) {
    if (Array.isArray(spec.posDepthLists) && spec.posDepthLists[i]) return spec.posDepthLists[i].slice().sort(asc);
    return depthRange(spec).list;
  }
  // Z on an external pin may be typed on a hand-entered key but is never generated.
  const zOnly = (spec, i, d) => !!spec.zExternal && isMtl(spec) && i % 2 === 0 && d === 0;
  const genDepths = (spec, i) => posDepths(spec, i).filter((d) => !zOnly(spec, i, d));

  function posLabel(spec, i) {
    if (Array.isArray(spec.posLabels) && spec.posLabels[i] !== undefined) return String(spec.posLabels[i]);
    return String(spec.chamberOneAtTip ? spec.chambers - i : i + 1);
  }
  function chamberOrder(spec) {
    const out = [];
    for (let i = 0; i < spec.chambers; i++) out.push(spec.chamberOneAtTip ? spec.chambers - 1 - i : i);
    return out;
  }
  function fmtDepth(spec, i, d) {
    if (isMtl(spec) && i % 2 === 0 && d >= 0 && d <= 4 && Number.isInteger(d)) return MTL_LETTERS[d];
    if (spec.tenAsZero && d === 10) return "0";
    return String(d);
  }
  function parseDepth(spec, i, tok) {
    const t = String(tok === undefined || tok === null ? "" : tok).trim().toUpperCase();
    if (isMtl(spec) && MTL_LETTERS.includes(t)) return MTL_LETTERS.indexOf(t);
    if (spec.tenAsZero && t === "0") return 10;
    return t === "" ? NaN : Number(t);
  }
  function displayBitting(b, spec) {
    if (!Array.isArray(b)) return "";
    if (isMtl(spec)) {
      const parts = [];
      for (let k = 0; k < b.length; k += 2) parts.push(fmtDepth(spec, k, b[k]) + (k + 1 < b.length ? String(b[k + 1]) : ""));
      return parts.join(" ");
    }
    const seq = spec.readTipToBow ? b.slice().reverse() : b;
    return seq.map((d) => (spec.tenAsZero && d === 10 ? "0" : String(d))).join("");
  }
  const bittingString = (b) => (Array.isArray(b) ? b.join("") : "");

  function macsLimit(spec, bowAngle, tipAngle) {
    if (hasAngles(spec)) {
      const row = spec.macs && spec.macs[bowAngle];
      const v = row ? row[tipAngle] : undefined;
      return typeof v === "number" ? v : null;
    }
    return spec.maxAdjacent ? spec.maxAdjacent : null;
  }

  function mtlLabel(spec, c, e, n) {
    return "chamber " + c + " (external " + fmtDepth(spec, 0, e) + ", internal " + n + ")";
  }
  function macsCheck(b, angles, spec) {
    const out = [];
    if (spec.pairMax) {
      for (let k = 0; k + 1 < b.length; k += 2) {
        const e = b[k], n = b[k + 1];
        const bad = spec.pairRule === "innerMin" ? n < e - 1 : Math.abs(e - n) > spec.pairMax;
        if (bad) {
          out.push({ pos: k + 1, diff: Math.abs(e - n), max: spec.pairMax, rule: spec.pairRule, label: mtlLabel(spec, k / 2 + 1, e, n) });
        }
      }
      return out;
    }
    const a = angles || [];
    for (let i = 0; i + 1 < b.length; i++) {
      const lim = macsLimit(spec, a[i], a[i + 1]);
      const diff = Math.abs(b[i] - b[i + 1]);
      if (lim !== null && diff > lim) out.push({ pos: i + 1, diff, max: lim });
    }
    return out;
  }
  // A quick pass/fail MACS test for the many candidates of generation and expansion.
  function macsTester(spec, angles) {
    if (spec.pairMax) {
      const max = spec.pairMax, inner = spec.pairRule === "innerMin";
      return (b) => {
        for (let k = 0; k + 1 < b.length; k += 2) {
          const e = b[k], n = b[k + 1];
          if (inner ? n < e - 1 : Math.abs(e - n) > max) return false;
        }
        return true;
      };
    }
    const lims = [];
    for (let i = 0; i + 1 < spec.chambers; i++) lims.push(macsLimit(spec, (angles || [])[i], (angles || [])[i + 1]));
    return (b) => {
      for (let i = 0; i + 1 < b.length; i++) {
        const lim = i < lims.length ? lims[i] : macsLimit(spec, (angles || [])[i], (angles || [])[i + 1]);
        if (lim !== null && Math.abs(b[i] - b[i + 1]) > lim) return false;
      }
      return true;
    };
  }

  function rowCounts(row) {
    const counts = new Map();
    for (const d of row) counts.set(d, (counts.get(d) || 0) + 1);
    return counts;
  }
  function isWeak(b, spec, cfg) {
    const mtl = !!(spec && (spec.pairMax || isMtl(spec)));
    const rows = mtl ? [b.filter((_, k) => k % 2 === 0), b.filter((_, k) => k % 2 === 1)] : [b];
    const rule1 = rows.every((row) => Math.max(0, ...rowCounts(row).values()) >= row.length - 1);
    if (rule1 || !cfg || cfg.weakRule !== 2 || mtl) return rule1;
    const n = b.length, half = n / 2, step = Math.max(1, cfg.step || 1);
    const counts = rowCounts(b);
    if (n >= 4 && counts.size < 3) return true;
    for (const c of counts.values()) if (c > half) return true;
    for (const v of counts.keys()) {
      let inSpan = 0;
      for (const d of b) if (d >= v && d <= v + step) inSpan++;
      if (inSpan > half) return true;
    }
    return false;
  }

  // The weak test of `isWeak` for the many candidates of one configuration, counting into one
  // reused table instead of making a map per bitting.
  function weakTester(spec, cfg) {
    const mtl = !!(spec && (spec.pairMax || isMtl(spec)));
    if (mtl) return (b) => isWeak(b, spec, cfg);
    const strict = !!cfg && cfg.weakRule === 2;
    const step = Math.max(1, (cfg && cfg.step) || 1);
    const cnt = new Int32Array(64 + step + 1);
    return (b) => {
      const n = b.length;
      for (let i = 0; i < n; i++) if (!(Number.isInteger(b[i]) && b[i] >= 0 && b[i] < 64)) return isWeak(b, spec, cfg);
      let max = 0, distinct = 0;
      for (let i = 0; i < n; i++) {
        const c = ++cnt[b[i]];
        if (c === 1) distinct++;
        if (c > max) max = c;
      }
      let weak = max >= n - 1;
      if (!weak && strict) {
        const half = n / 2;
        if ((n >= 4 && distinct < 3) || max > half) weak = true;
        for (let i = 0; i < n && !weak; i++) {
          let span = 0;
          for (let k = 0; k <= step; k++) span += cnt[b[i] + k];
          if (span > half) weak = true;
        }
      }
      for (let i = 0; i < n; i++) cnt[b[i]] = 0;
      return weak;
    };
  }

  // ---------------------------------------------------------------- interactive element

  const INTERACTIVE = { G: [1, 0], S: [0, 0], B: [0, 1] };
  const INTERACTIVE_NAME = { G: "Gold (A0)", S: "Silver (Z0)", B: "Black (Z1)" };

  function interactivePositions(cfg) {
    const it = cfg && cfg.interactive;
    if (!it || (it.pos !== 1 && it.pos !== 2) || !INTERACTIVE[it.type]) return [];
    return [(it.pos - 1) * 2, (it.pos - 1) * 2 + 1];
  }
  function applyInteractive(arr, cfg) {
    const p = interactivePositions(cfg);
    if (p.length) {
      const d = INTERACTIVE[cfg.interactive.type];
      arr[p[0]] = d[0];
      arr[p[1]] = d[1];
    }
    return arr;
  }
  // The shop's element: a colour that is not G, S or B counts as Silver.
  function shopElement(spec) {
    const it = spec && spec.itDefault;
    if (!it || (it.pos !== 1 && it.pos !== 2)) return { pos: 0, type: "S" };
    return { pos: it.pos, type: INTERACTIVE[it.type] ? it.type : "S" };
  }
  const interactiveLabel = (it) =>
    it && (it.pos === 1 || it.pos === 2) && INTERACTIVE[it.type] ? "Chamber " + it.pos + " \u00b7 " + INTERACTIVE_NAME[it.type] : "None";
  // A hand-entered key's side pins: its own `sp` text when it has one, else the system's flags.
  function sidePinFlags(key, cfg) {
    if (key && typeof key.sp === "string" && key.sp.trim() !== "") {
      const t = key.sp.replace(/\s+/g, "").toUpperCase();
      const out = [];
      for (let k = 0; k < 5; k++) out.push(t[k] === "X");
      return out;
    }
    const pins = (cfg && cfg.sidePins && cfg.sidePins.pins) || [];
    const out = [];
    for (let k = 0; k < 5; k++) out.push(!!pins[k]);
    return out;
  }
  const sidePinText = (flags) => flags.map((f) => (f ? "X" : "\u2013")).join(" ");

