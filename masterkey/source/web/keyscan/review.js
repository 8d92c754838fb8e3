  // ---------------------------------------------------------------- the review of proposed keys

  const MANUAL_CODES = ["GGM", "GM", "MK", "SMK", "CK", "KA"];
  const isCtlLevel = (lv) => lv === "CTL" || lv === "MCTL";
  const levelOf = (it) => it.level || it.levelRead || "";
  const depthKey = (b) => (Array.isArray(b) ? b.join(",") : "");
  const upTrim = (x) => String(x == null ? "" : x).trim().toUpperCase();

  // The levels a key can be given: the manual levels, and the control key levels where they apply.
  function levelsOffered(spec, MKe) {
    const out = MANUAL_CODES.map((c) => [c, c + " - " + MKe.MANUAL_LEVELS[c].name.replace(/ Key$/, "")]);
    if (spec.control) {
      out.push(["MCTL", "MCTL - Master control key (removes every core)"], ["CTL", "CTL - Control key (removes the cores of its master)"]);
    }
    return out;
  }

  // A key read as a master printed as letters takes the name MK + letters.
  function mkPrefixed(key, on) {
    const t = String(key.label || key.name || "").toUpperCase();
    if (on === false || key.levelRead !== "MK" || !/^[A-Z]{1,3}$/.test(key.symbol) || !/MASTER/.test(t) || /GRAND/.test(t)) return key;
    const was = key.symbol;
    key.symbol = "MK" + was;
    key.flags = (key.flags || []).concat(["Printed as " + was + " on a Master line - named MK" + was + " (master keys are MK + letters). Change it here if you want."]);
    return key;
  }

  // The window's view of the system: {spec, cfg, MK, existing, existingCtl, ctlTopSym}.
  function systemView(ctx) {
    const keys = (ctx.existing || []).map((k) => ({ symbol: upTrim(k.symbol), bitting: k.bitting, level: k.level, parent: upTrim(k.parent) }));
    const ctls = (ctx.existingCtl || []).map((k) => ({ symbol: upTrim(k.symbol), bitting: k.bitting, parent: upTrim(k.parent) }));
    const top = upTrim(ctx.ctlTopSym);
    return { keys, ctls, top, main: top ? ctls.find((k) => k.symbol === top) || { symbol: top, bitting: null } : null };
  }

  // Control keys known by their symbol on a platform that has control keys.
  function levelBySymbol(key, ctx) {
    if (!ctx.spec.control) return key;
    const v = systemView(ctx);
    if (v.top && key.symbol === v.top) key.levelRead = "MCTL";
    else if (v.ctls.some((k) => k.symbol === key.symbol && k.symbol !== v.top)) key.levelRead = "CTL";
    else return key;
    key.parentSet = false;
    return key;
  }

  // Parents and levels of the unchecked items, from the system and the other items.
  function fillParents(items, ctx) {
    const v = systemView(ctx);
    const live = items.filter((it) => it.status !== "skip");
    const known = new Set(v.keys.map((k) => k.symbol).concat(live.filter((it) => !isCtlLevel(levelOf(it))).map((it) => upTrim(it.symbol))));
    const grands = new Set(v.keys.filter((k) => k.level === "GM" || k.level === "GGM").map((k) => k.symbol)
      .concat(live.filter((it) => ["GM", "GGM"].includes(levelOf(it))).map((it) => upTrim(it.symbol))));
    const mctl = live.find((it) => levelOf(it) === "MCTL");
    const topCtl = mctl ? upTrim(mctl.symbol) : v.top;
    for (const it of items) {
      if (it.status !== "new") continue;
      const sym = upTrim(it.symbol);
      const lv = it.levelSet ? it.level : it.levelRead;
      if (isCtlLevel(lv)) {
        if (!it.levelSet) it.level = it.levelRead;
        if (it.level === "MCTL") it.parent = "";
        else if (!it.parentSet) {
          const own = v.ctls.find((k) => k.symbol === sym);
          it.parent = own && own.parent ? own.parent : topCtl || "";
        }
        continue;
      }
      if (it.km) {
        if (!it.parentSet) {
          const up = items.find((o) => o !== it && o.km && o.km === it.kmParent);
          it.parent = up ? upTrim(up.symbol) : "";
        }
      } else if (!it.parentSet) {
        let p = inferParent(sym, known);
        const level = it.levelSet ? it.level : it.levelRead || inferLevel(sym, p);
        if (!p && (level === "MK" || level === "SMK") && grands.size === 1 && !grands.has(sym)) p = [...grands][0];
        it.parent = p;
      }
      if (!it.levelSet) it.level = it.levelRead || inferLevel(sym, it.parent);
    }
    return items;
  }

  // An item's depths as they would go to the system (the interactive element applied), or null
  // when the cut count is wrong.
  function itemDepths(it, ctx) {
    const d = parseBitting(ctx.spec, it.bitText);
    if (cutCount(ctx.spec, d) !== cutsNeeded(ctx.spec) || d.length !== ctx.spec.chambers) return null;
    return ctx.MK.applyInteractive(d, ctx.cfg || {});
  }

  // The problems of one item: [{msg, bad, same}].
  function itemProblems(it, items, ctx) {
    const { spec, MK: MKe } = ctx;
    const cfg = ctx.cfg || {};
    const v = systemView(ctx);
    const out = [];
    const bad = (msg, same) => out.push({ msg, bad: true, same: !!same });
    const note = (msg) => out.push({ msg, bad: false, same: false });
    const sym = upTrim(it.symbol);
    const lv = levelOf(it);
    const ctl = isCtlLevel(lv);
    const parent = upTrim(it.parent);
    const others = items.filter((o) => o !== it && o.status !== "skip");
    const okayed = items.filter((o) => o !== it && o.status === "ok");
    if (!/^[A-Z0-9][A-Z0-9\-./#]{0,15}$/.test(sym)) bad("Enter the key symbol (letters, numbers and - . / #).");
    const raw = parseBitting(spec, it.bitText);
    const count = cutCount(spec, raw);
    let depths = null;
    if (count !== cutsNeeded(spec) || raw.length !== spec.chambers) bad("The bitting needs " + neededText(spec) + " - " + count + " typed.");
    else {
      depths = MKe.applyInteractive(raw, cfg);
      const element = MKe.interactivePositions(cfg);
      let wrong = false;
      for (let i = 0; i < spec.chambers && !wrong; i++) {
        if (element.includes(i) || MKe.posDepths(spec, i).includes(depths[i])) continue;
        bad("Chamber " + MKe.posLabel(spec, i) + ": " + MKe.fmtDepth(spec, i, depths[i]) + " is not a depth on " + spec.name + ".");
        wrong = true;
      }
      const breach = wrong ? null : MKe.macsCheck(depths, cfg.angles, spec)[0];
      if (breach) {
        note("Breaks MACS" + (breach.label ? " in " + breach.label : " between chambers " + MKe.posLabel(spec, breach.pos - 1) + " and " + MKe.posLabel(spec, breach.pos)) +
          " - a cut may have been misread. Compare with the picture.");
      }
    }
    if (ctl && !spec.control) bad(spec.name + " doesn't use control keys here - set the level, or skip this one.");
    if (lv === "MCTL" && spec.control) {
      const main = v.main;
      if (main && main.symbol === sym && depths && depthKey(main.bitting) === depthKey(depths)) {
        bad(sym + " is already this system's master control key with the same bitting - skip it.", true);
      } else if (main && Array.isArray(main.bitting) && main.bitting.length) {
        note("This becomes the master control key, in place of " + main.symbol + " " + MKe.displayBitting(main.bitting, spec) + " on the system now" +
          (main.symbol === sym ? " (same symbol, different bitting - compare it with the picture)" : "") + ".");
      }
      const under = v.ctls.find((k) => k.symbol === sym && k.symbol !== v.top && k.parent);
      if (under) bad(sym + " is a control key under " + (v.top || under.parent) + " on this system - set the level to CTL, or skip it.");
      const other = others.find((o) => levelOf(o) === "MCTL");
      if (other) bad("There can be only one master control key - " + upTrim(other.symbol) + " is one already. Set one of them to CTL (control key).");
    }
    const sysCtl = v.ctls.find((k) => k.symbol === sym && k.symbol !== v.top);
    if (lv === "CTL" && sysCtl) {
      if (depths && depthKey(sysCtl.bitting) === depthKey(depths)) bad(sym + " is already a control key on this system with the same bitting - skip it.", true);
      else bad(sym + " is already a control key on this system with bitting " + MKe.displayBitting(sysCtl.bitting, spec) + " - fix the symbol, or skip this one.");
    }
    const sysKey = v.keys.find((k) => k.symbol === sym);
    if (ctl && sysKey) bad(sym + " is already a key in this system - a control key needs its own symbol.");
    if (!ctl && (sysCtl || (v.top && sym === v.top))) bad(sym + " is a control key on this system - fix the symbol, or skip this one.");
    if (!ctl && sysKey) {
      if (depths && depthKey(sysKey.bitting) === depthKey(depths)) bad(sym + " is already in this system with the same bitting - skip it.", true);
      else bad(sym + " is already in this system with bitting " + MKe.displayBitting(sysKey.bitting, spec) + " - fix the symbol, or skip this one.");
    }
    const twin = okayed.find((o) => upTrim(o.symbol) === sym);
    if (twin) bad(sym + " was already okayed from this sheet (bitting " + twin.bitText + ").");
    if (parent && parent === sym) bad("A key can't be under itself.");
    else if (parent && lv === "CTL") {
      const onSheet = others.some((o) => isCtlLevel(levelOf(o)) && upTrim(o.symbol) === parent);
      if (!v.ctls.some((k) => k.symbol === parent) && parent !== v.top && !onSheet) {
        note("Control key " + parent + " is not on the system or this sheet - this will be under the top control key.");
      }
    } else if (parent && lv !== "MCTL") {
      if (!v.keys.some((k) => k.symbol === parent) && !others.some((o) => upTrim(o.symbol) === parent)) {
        note("Parent " + parent + " is not in the system or on this sheet - it will be a top key unless you fix it.");
      }
    }
    if (depths) {
      const dk = depthKey(depths);
      const same = okayed.find((o) => depthKey(itemDepths(o, ctx)) === dk);
      if (same) note("Same bitting as " + upTrim(same.symbol) + " (okayed above) - check it.");
      const sysSame = v.keys.find((k) => k.symbol !== sym && depthKey(k.bitting) === dk);
      if (sysSame) note("Same bitting as " + sysSame.symbol + " already in this system - check it.");
      if (!ctl && parent) {
        const odd = oddCuts(depths, parent, it, items, ctx, v);
        if (odd.length) note("Chamber " + odd.join(", ") + ": no other key under " + parent + " has this cut there - compare it with the picture.");
      }
    }
    for (const f of it.flags || []) note("From the picture: " + f);
    return out;
  }

  // The chamber labels where a key's cut is one no sibling has, when the siblings agree on few cuts.
  function oddCuts(depths, parent, it, items, ctx, v) {
    const sibs = [];
    for (const o of items) {
      if (o === it || o.status === "skip" || isCtlLevel(levelOf(o)) || upTrim(o.parent) !== parent) continue;
      const d = itemDepths(o, ctx);
      if (d) sibs.push(d);
    }
    for (const k of v.keys) if (k.parent === parent && Array.isArray(k.bitting) && k.bitting.length === depths.length) sibs.push(k.bitting);
    if (sibs.length < 3) return [];
    const up = v.keys.find((k) => k.symbol === parent);
    const upItem = items.find((o) => o.status !== "skip" && upTrim(o.symbol) === parent);
    const upDepths = up && Array.isArray(up.bitting) && up.bitting.length === depths.length ? up.bitting : upItem ? itemDepths(upItem, ctx) : null;
    const out = [];
    for (let i = 0; i < depths.length; i++) {
      const seen = new Set(sibs.map((b) => b[i]));
      if (upDepths) seen.add(upDepths[i]);
      if (seen.size <= 3 && !seen.has(depths[i])) out.push(ctx.MK.posLabel(ctx.spec, i));
    }
    return out;
  }

  // The state shown for an item.
  function itemState(it, problems) {
    if (it.status === "ok") return "\u2713 okayed";
    if (it.status === "skip") return "skipped";
    if (problems.some((p) => p.same)) return "already in system";
    if (problems.some((p) => p.bad)) return "needs a fix";
    return problems.length ? "check" : "to check";
  }

  // A page's keys read again: unchecked items (not added by hand) go, the rest stay; a key close in
  // height to a remaining item is that item.
  function placeKeys(items, pageNo, keys, makeItem) {
    const kept = items.filter((it) => it.page !== pageNo || it.status !== "new" || it.manual);
    const mine = kept.filter((it) => it.page === pageNo);
    for (const k of keys) {
      const rh = k.box ? k.box.y1 - k.box.y0 : 0;
      if (mine.some((it) => Math.abs(it.cy - k.cy) <= Math.max(8, 0.6 * rh))) continue;
      kept.push(makeItem(k));
    }
    return kept.sort((a, b) => a.page - b.page || a.cy - b.cy);
  }

  // The crop of a line's picture: {x, y, w, h, scale, mark: {x, y, w, h}} in page pixels (mark in
  // crop pixels after scaling).
  function cropBox(frame, box, width, height, narrow) {
    const lh = Math.max(1, box.y1 - box.y0);
    const pad = Math.max(10, 0.7 * lh);
    const x0 = Math.max(0, Math.floor((narrow ? box.x0 : Math.min(frame.x0, box.x0)) - 30));
    const x1 = Math.min(width, Math.ceil((narrow ? box.x1 : Math.max(frame.x1, box.x1)) + 30));
    const y0 = Math.max(0, Math.floor(box.y0 - pad));
    const y1 = Math.min(height, Math.ceil(box.y1 + pad));
    const w = Math.max(1, x1 - x0), h = Math.max(1, y1 - y0);
    const scale = Math.min(1, 1600 / w);
    return {
      x: x0, y: y0, w, h, scale,
      mark: { x: (box.x0 - x0 - 6) * scale, y: (box.y0 - y0 - 4) * scale, w: (box.x1 - box.x0 + 12) * scale, h: (box.y1 - box.y0 + 8) * scale },
    };
  }

  // An okayed item as a key handed to the caller.
  function itemKey(it, ctx, withSp) {
    const key = { symbol: upTrim(it.symbol), level: levelOf(it), parent: upTrim(it.parent), bitting: itemDepths(it, ctx), name: String(it.name || "").trim() };
    if (withSp) key.sp = it.sp || "\u2013 \u2013 \u2013 \u2013 \u2013";
    return key;
  }

