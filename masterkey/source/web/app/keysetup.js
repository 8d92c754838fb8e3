// Setting up the keys of a customer record, and the changes of how its keys are made (generated or
// by hand), its levels and its pins. Each operation changes the record in memory and gives
// {error} when it refuses (locked bittings are never rebuilt); the caller saves. Pure (the engine
// `MK` aside), so node can test it.

function keySetupDeps() {
  if (typeof require === "function" && typeof freshConfig === "undefined") {
    return Object.assign({ MK: require("../../../../shared/webui/logic.js") }, require("./newsys.js"));
  }
  return { MK, freshConfig };
}

const LEVEL_NAMES = { 1: "Keyed alike (one key)", 2: "2 - Master", 3: "3 - Grand master", 4: "4 - Great grand master" };
const LOCKED_TEXT = "The bittings on this system are locked, so it can't be changed. Unlock them on the Bitting tab first.";
const CUT_KEYS_TEXT = "Keys have already been cut from this system - they may not work with the new bitting.";
const ASK_TO_MANUAL = 'Change it to "Existing system - entered by hand"? The keys generated now are copied in so you can edit them.';
const ASK_TO_GENERATED = 'Change it to "Generate new keys"? The hand-entered keys are replaced by a new generated key system.';

const hasIssues = (s) => Array.isArray(s.issues) && s.issues.length > 0;
const levelsOf = (s) => {
  const n = Number(s && s.cfg && s.cfg.levels);
  return n >= 1 && n <= 4 ? n : 3;
};

// Set key setup: "none" (customer only) or "pending" (waiting for keys).
function setKeySetup(s, to) {
  s.keySetup = to;
  s.fromZuriredu = Object.assign({}, s.fromZuriredu || {});
  if (to === "pending") delete s.fromZuriredu.customerOnly;
}

// A record with no hand-entered keys, no doors and an empty top master key.
function noKeysEntered(s) {
  const tmk = s.cfg && Array.isArray(s.cfg.tmk) ? s.cfg.tmk : [];
  return !(s.manualKeys || []).length && !(s.doors || []).length && !tmk.length;
}

// Whether the record may switch between customer only and waiting for keys.
function maySwitchCustomerOnly(s) {
  return (s.keySetup === "pending" || s.keySetup === "none") && !s.keySys && noKeysEntered(s);
}

// A brand-new configuration for the record on its platform, with a random top master key no other
// system of its lock family has.
function newCfgFor(s, spec, pins, levels, systems, specs) {
  const { MK, freshConfig } = keySetupDeps();
  const taken = (cfg) => MK.takenSigs(Object.assign({}, s, { cfg }), systems || [], specs);
  return freshConfig(spec, pins, levels, taken);
}

// Set up keys. o: {platform, keyway, way ("generated" or "by hand"), levels, pins, specs, systems, now}.
function setUpKeys(s, o) {
  if (s.locked) return { error: LOCKED_TEXT };
  const specs = o.specs || {};
  const spec = o.platform && Object.prototype.hasOwnProperty.call(specs, o.platform) ? specs[o.platform] : null;
  if (!spec) return { error: "Choose the lock platform first." };
  const probe = Object.assign({}, s, { platform: o.platform });
  s.cfg = newCfgFor(probe, spec, Number(o.pins) || 0, Number(o.levels) || 3, o.systems, specs);
  s.platform = o.platform;
  s.keyway = String(o.keyway || "").trim();
  if (o.way === "by hand") {
    s.mode = "manual";
    s.manualKeys = [];
    s.cfg.tmk = [];
  } else {
    delete s.mode;
    delete s.manualKeys;
  }
  delete s.keySetup;
  const at = (o.now instanceof Date ? o.now : new Date(o.now === undefined ? Date.now() : o.now)).toISOString();
  s.fromZuriredu = Object.assign({}, s.fromZuriredu || {}, { setupAt: at, setupHow: o.way === "by hand" ? "by hand" : "generated" });
  return {};
}

// The level of a generated key once it is entered by hand.
function manualLevel(k, levels) {
  if (!k.parent) return levels === 4 ? "GGM" : levels === 3 ? "GM" : "MK";
  return k.role === "G" ? "GM" : k.role === "M" ? "MK" : "CK";
}

// The generated keys as hand-entered ones.
function generatedAsManual(s, spec) {
  const { MK } = keySetupDeps();
  const g = MK.generate(s.cfg, spec);
  const levels = levelsOf(s);
  return g.keys.map((k) => ({ symbol: k.symbol, level: manualLevel(k, levels), parent: k.parent || "", bitting: k.bitting.slice() }));
}

// To keys entered by hand: the generated keys are copied in.
function toManualKeys(s, specs) {
  if (s.locked) return { error: LOCKED_TEXT };
  const spec = (specs || {})[s.platform];
  s.manualKeys = spec ? generatedAsManual(s, spec) : [];
  s.mode = "manual";
  return {};
}

// To generated keys: a new configuration for the same platform and pins.
function toGeneratedKeys(s, levels, specs, systems) {
  const { MK } = keySetupDeps();
  if (s.locked) return { error: LOCKED_TEXT };
  const spec = (specs || {})[s.platform];
  if (!spec || MK.platformUnset(s, specs)) return { error: "Pick the platform first, then switch to generated keys." };
  const n = Number(levels) >= 1 && Number(levels) <= 4 ? Number(levels) : levelsOf(s);
  s.cfg = newCfgFor(s, spec, (s.cfg || {}).pins || 0, n, systems, specs);
  delete s.mode;
  delete s.manualKeys;
  return {};
}

// The level count of a configuration changed, roles moved to fit (the Bitting tab's Levels choice
// uses the same rule).
function setLevels(cfg, levels, spec) {
  const { MK } = keySetupDeps();
  const eff = MK.effSpec(spec, cfg);
  const old = Number(cfg.levels) || 3;
  const n = Number(levels);
  let roles;
  if (old === 1 || n === 1) {
    roles = MK.defaultRoles(n, eff);
    for (const p of MK.interactivePositions(cfg)) roles[p] = "F";
  } else {
    const order = MK.levelOrder(n);
    roles = (cfg.roles || []).map((r) => (r === "F" || order.includes(r) ? r : r === "G" && order.includes("M") ? "M" : "C"));
    if (n === 4 && !roles.includes("G")) roles[0] = "G";
    if (n >= 3 && !roles.includes("M")) {
      const c = roles.indexOf("C");
      roles[c >= 0 ? c : 1] = "M";
    }
  }
  cfg.levels = n;
  cfg.roles = roles;
  if (!cfg.customProg) cfg.progressions = (cfg.tmk || []).map((t, i) => MK.defaultProgression(t, eff, cfg.step || 1, i));
}

// The question before a change of pins of a generated system.
function pinsQuestion(s, n) {
  return "Change to " + n + "-pin? This resets the system's bitting setup (new TMK)." +
    (hasIssues(s) ? "\n\nKeys have already been cut from this system - they will not match the new keys." : "");
}

// Change pins (after pinsQuestion for a generated system). {changed} false when nothing changed.
function changePins(s, n, specs, systems) {
  const { MK } = keySetupDeps();
  const spec = (specs || {})[s.platform];
  const cfg = s.cfg || {};
  const now = MK.effSpec(spec, cfg).chambers;
  if (!spec || n === now) return { changed: false };
  if (s.locked) return { error: LOCKED_TEXT };
  if (s.mode === "manual") {
    if ((s.manualKeys || []).length) {
      return { error: "This system has hand-entered " + now + "-pin keys, so it can't be changed to " + n + "-pin." };
    }
    const eff = MK.effSpec(spec, { pins: n });
    const fresh = MK.newConfig(eff);
    fresh.pins = n;
    fresh.tmk = [];
    if (cfg.icMed) fresh.icMed = true;
    s.cfg = fresh;
    return { changed: true };
  }
  const ic = !!cfg.icMed;
  s.cfg = newCfgFor(s, spec, n, levelsOf(s), systems, specs);
  if (ic) {
    s.cfg.icMed = true;
    const draw = MK.randomTMK(s.cfg, spec, []);
    if (draw) Object.assign(s.cfg, { tmk: draw.tmk, angles: draw.angles, progressions: draw.progressions }, draw.control ? { control: draw.control } : {});
  }
  return { changed: true };
}

// The test before redoing a system that exists: {refuse} for locked bittings, else {question}.
function redoTest(s, ask) {
  if (s.locked) return { refuse: LOCKED_TEXT };
  return {
    question: "\u26a0 This system has already been created.\n\n" + ask + "\n\nThis might remove all of the current bitting and make new." +
      (hasIssues(s) ? "\n\n" + CUT_KEYS_TEXT : "") + "\n\nContinue?",
  };
}

// The banner of a record without keys: {kind, head, parts}; parts are [text, bold] pairs. `when`
// writes a moment as the local date and time.
function setupBanner(s, when) {
  const z = s.fromZuriredu || {};
  const f = s.fromField || {};
  if (s.keySetup === "none") {
    const at = z.at || f.at;
    const parts = [["Added " + (at ? when(at) + " " : "") + "by " + (z.by || f.tech || "zuriredu") + (z.callType ? " from a " + String(z.callType).toLowerCase() : "") +
      (z.order ? " (call #" + z.order + ")" : "") + ". Nothing to do unless this customer has (or wants) a key system with us - then pick ", false],
      ["\u{1F511} Has a key system with us", true], [" above.", false]];
    return { kind: "none", head: "Customer only - no key system on file.", parts };
  }
  if (z.additional) {
    return { kind: "additional", head: "\uff0b Additional system at this location" + (s.sysName ? " - " + s.sysName : ""),
      parts: [["Choose the lock platform and how the keys are made (generate new keys, or enter / upload the existing ones) and click ", false], ["Set up keys", true], [".", false]] };
  }
  const parts = [];
  if (z.at) parts.push(["Added " + when(z.at) + (z.by ? " by " + z.by : "") + ". ", false]);
  parts.push(["Check the customer details, then choose the lock platform and how the keys are made and click ", false], ["Set up keys", true], [".", false]);
  if (s.platform === "unset" || !s.platform) parts.push([" The lock platform is ", false], ["not set up yet", true], [" - choose it below.", false]);
  return { kind: "pending", head: "New customer from Tessary Zuriredu" + (z.order ? " (call #" + z.order + ")" : ""), parts };
}

const levelsQuestion = (from, to) => "Change the levels from " + LEVEL_NAMES[from] + " to " + LEVEL_NAMES[to] + "?";

if (typeof module !== "undefined") {
  module.exports = {
    LEVEL_NAMES, LOCKED_TEXT, ASK_TO_MANUAL, ASK_TO_GENERATED, setKeySetup, noKeysEntered, maySwitchCustomerOnly, setUpKeys,
    toManualKeys, generatedAsManual, toGeneratedKeys, setLevels, pinsQuestion, changePins, redoTest, levelsQuestion, setupBanner,
  };
}
