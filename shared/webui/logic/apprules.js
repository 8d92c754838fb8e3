  // ---------------------------------------------------------------- app rules kept with the engine

  // Putting the shop's interactive element (or none) on a system; returns the new configuration and,
  // for a hand-entered system, the new key entries.
  function putInteractive(sys, it, specIn) {
    const cfg = clone(sys.cfg || {});
    const spec = effSpec(specIn, cfg);
    const next = it && (it.pos === 1 || it.pos === 2) ? { pos: it.pos, type: INTERACTIVE[it.type] ? it.type : "S" } : null;
    if (sys.mode === "manual") {
      if (next) cfg.interactive = next;
      else delete cfg.interactive;
      const manualKeys = clone(sys.manualKeys || []);
      for (const k of manualKeys) if (Array.isArray(k.bitting)) applyInteractive(k.bitting, cfg);
      const g = generateManual(manualKeys, cfg, spec);
      cfg.tmk = g.keys.length ? g.keys[0].bitting.slice() : [];
      return { cfg, manualKeys };
    }
    const roles = cfg.roles || [];
    const oldPos = cfg.interactive && cfg.interactive.pos;
    if (next && next.pos === 2 && roles[0] === "F" && roles[1] === "F" && roles[2] !== "F") {
      roles[0] = roles[2];
      roles[1] = roles[3];
    } else if (!(next && next.pos === 2) && oldPos === 2 && roles[0] !== "F") {
      roles[2] = roles[0];
      roles[3] = roles[1];
      roles[0] = "F";
      roles[1] = "F";
    }
    cfg.roles = roles;
    if (next) cfg.interactive = next;
    else delete cfg.interactive;
    cfg.tmk = (cfg.tmk || []).map((d, i) => (posDepths(spec, i).includes(d) ? d : posDepths(spec, i)[0]));
    applyInteractive(cfg.tmk, cfg);
    for (const p of interactivePositions(cfg)) cfg.roles[p] = "F";
    if (!cfg.customProg) cfg.progressions = progressionsFor(cfg, spec);
    return { cfg };
  }

  const sameElement = (a, b) => {
    const pa = a && (a.pos === 1 || a.pos === 2) ? a.pos : 0, pb = b && (b.pos === 1 || b.pos === 2) ? b.pos : 0;
    return pa === pb && (!pa || a.type === b.type);
  };
  // Whether a system has to be put on the shop's element, and the change: a system with keys cut, a
  // job site on another system's keys and an expansion keep their own. Gives null when nothing changes.
  function followShopElement(sys, spec) {
    if (!sys || sys.locked || (sys.issues && sys.issues.length) || sys.keySys || (sys.expands && sys.expands.id)) return null;
    const shop = shopElement(spec);
    const cfg = sys.cfg || {};
    if (!sameElement(cfg.interactive, shop)) return putInteractive(sys, shop, spec);
    if (sys.mode === "manual" && interactivePositions(cfg).length) {
      const want = applyInteractive([], cfg);
      const lacking = (sys.manualKeys || []).some((k) => Array.isArray(k.bitting) && interactivePositions(cfg).some((p) => k.bitting[p] !== want[p]));
      if (lacking) return putInteractive(sys, shop, spec);
    }
    return null;
  }
  // The shop's element the first time the Interactive platform has none: the chamber and type most
  // Interactive systems use, the first counted winning a tie; else none.
  function commonElement(systems) {
    const counts = new Map();
    for (const s of systems || []) {
      if (!s || s.deleted || s.platform !== "mtli") continue;
      const it = s.cfg && s.cfg.interactive;
      if (!interactivePositions(s.cfg).length) continue;
      const key = it.pos + it.type;
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    let best = null;
    for (const [key, n] of counts) if (!best || n > best[1]) best = [key, n];
    return best ? { pos: Number(best[0][0]), type: best[0][1] } : { pos: 0 };
  }
  // An older Classic system that carries an element chamber, or a hand-entered key with Z on an
  // external pin, belongs on the Interactive platform.
  function belongsOnInteractive(sys) {
    if (!sys || sys.platform !== "mtl") return false;
    const it = sys.cfg && sys.cfg.interactive;
    if (it && (it.pos === 1 || it.pos === 2)) return true;
    return (sys.manualKeys || []).some((k) => Array.isArray(k.bitting) && k.bitting.some((d, i) => i % 2 === 0 && d === 0));
  }

  // The platform as the key shop app applies it to one system: a missing platform falls back to
  // Biaxial; on a platform with two core types whose system is of the type without a control key, a
  // door of the other type makes the whole system use that type's control key; a platform not set up
  // keeps its numbers under the name saying so.
  function sysSpec(sys, specs) {
    const cfg = (sys && sys.cfg) || {};
    const base = (specs && sys && specs[sys.platform]) || (specs && specs.biaxial) || biaxialSpec();
    let out = effSpec(base, cfg);
    if (!out.control && base.controlByCore && coreAltAble(base)) {
      const types = coreTypes(base);
      const own = types.includes(cfg.coreType) ? cfg.coreType : types[0];
      const other = types.find((t) => t !== own);
      if (!base.controlByCore[own] && base.controlByCore[other] && ((sys && sys.doors) || []).some((d) => d && d.coreAlt)) {
        out = Object.assign({}, out, { control: Object.assign({}, base.controlByCore[other]) });
      }
    }
    if (platformUnset(sys, specs)) out = Object.assign({}, out, { name: UNSET_PLATFORM_NAME });
    return out;
  }

  // Keeps the control key of Medeco interchangeable cores equal to the one derived from the top key
  // (the TMK, or a hand-entered system's top key), so every program shows the same control key.
  // Returns the new configuration.
  function icAgree(sys, spec) {
    const cfg = clone((sys && sys.cfg) || {});
    if (!cfg.icMed) return cfg;
    if (!icAble(spec)) {
      delete cfg.icMed;
      delete cfg.control;
      return cfg;
    }
    const eff = effSpec(spec, cfg);
    let top = cfg.tmk;
    if (sys.mode === "manual") {
      const g = generateManual(sys.manualKeys || [], cfg, eff);
      top = g.keys.length ? g.keys[0].bitting : [];
    }
    const derived = medIcControl(top, eff);
    if (derived) cfg.control = derived;
    delete cfg.ctlKeys;
    delete cfg.ctlMastered;
    return cfg;
  }

  return {
    SPEC_REV, ANGLE_ORDER, UNSET_PLATFORM, UNSET_PLATFORM_NAME, BUILTIN_KEYWAYS,
    defaultSpecs, biaxialSpec, upgradeSpecs, depthRange, hasAngles, pinChoices, withPins, effSpec, familyOf, familyLabel,
    platformUnset, platformLabel, keywayChoices, regNoKey, hasNoKeys, newSystemId,
    posDepths, posLabel, chamberOrder, fmtDepth, parseDepth, displayBitting, bittingString, macsLimit, macsCheck, isWeak, weakTester,
    INTERACTIVE, INTERACTIVE_NAME, interactivePositions, applyInteractive, interactiveLabel, putInteractive, followShopElement,
    commonElement, belongsOnInteractive, shopElement, sidePinFlags, sidePinText, sysSpec, icAgree,
    LETTERS, LEVEL_NAME, levelOrder, masterSymbol, defaultProgression, usedDepths, defaultRoles, newConfig, validateConfig, generate,
    CTL_LV, CTL_LV_NAME, controlKeys, ctlLevels, ctlRank, ctlLevelName, ctlMainSym, ctlChain, doorCtls, controlFor, coreControls,
    controlCands, pickControl, controlChecks, generateControls, icAble, isMedIC, medIcControl, medIcOk, medIcChecks,
    MANUAL_LEVELS, generateManual, expandKeys, expandSymbolPlan, expandNextSymbol, interchangeCheck, keyMap, ancestors,
    parseSymbolList, operatingKeys, keyingLabel,
    pinning, coreTypes, coreAltAble, doorCore,
    randomTMK, tmkSignature, takenSigs, RANDOM_TMK_NONE, randomTmkNote, duplicateNote,
  };
})();

if (typeof module !== "undefined") module.exports = MK;
