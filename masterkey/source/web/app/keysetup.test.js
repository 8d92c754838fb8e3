const test = require("node:test");
const assert = require("node:assert/strict");
const MK = require("../../../../shared/webui/logic.js");
const N = require("./newsys.js");
const K = require("./keysetup.js");

const specs = MK.defaultSpecs();
const now = new Date("2026-05-01T10:00:00.000Z");
const waiting = () => {
  const s = N.newSystemRecord({ customer: "Acme", site: "HQ", platform: "", specs, now });
  s.fromZuriredu = { at: now.toISOString(), by: "Dana", order: "1044", customerOnly: true };
  return s;
};

test("a waiting customer set up as a generated system gets a top master key no other system of its family has", () => {
  const others = [];
  for (let i = 0; i < 6; i++) others.push(N.newSystemRecord({ customer: "Other " + i, platform: "schlage", pins: 6, levels: 3, specs, systems: others, now }));
  const sigs = new Set(others.map((o) => MK.tmkSignature(o.cfg, MK.effSpec(specs.schlage, o.cfg))));
  for (let round = 0; round < 5; round++) {
    const s = waiting();
    assert.equal(K.setUpKeys(s, { platform: "schlage", keyway: " C ", way: "generated", levels: 3, pins: 6, specs, systems: others, now }).error, undefined);
    assert.equal(sigs.has(MK.tmkSignature(s.cfg, MK.effSpec(specs.schlage, s.cfg))), false);
    assert.deepEqual([s.platform, s.keyway, s.mode, s.manualKeys, s.keySetup, s.cfg.levels, s.cfg.tmk.length], ["schlage", "C", undefined, undefined, undefined, 3, 6]);
    assert.deepEqual([s.fromZuriredu.setupAt, s.fromZuriredu.setupHow, s.fromZuriredu.by, s.customer], [now.toISOString(), "generated", "Dana", "Acme"]);
    assert.equal(MK.generate(s.cfg, specs.schlage).errors.length, 0);
  }
  const hand = waiting();
  K.setUpKeys(hand, { platform: "best_a2", way: "by hand", levels: 2, specs, systems: [], now });
  assert.deepEqual([hand.mode, hand.manualKeys, hand.cfg.tmk, hand.fromZuriredu.setupHow], ["manual", [], [], "by hand"]);
  const none = waiting();
  assert.deepEqual(K.setUpKeys(none, { platform: "", way: "generated", specs, now }), { error: "Choose the lock platform first." });
  assert.equal(none.keySetup, "pending");
});

// Runs fn with the random source replaced by a fixed sequence, so two runs draw alike.
function seeded(seed, fn) {
  const orig = crypto.getRandomValues;
  let x = seed;
  crypto.getRandomValues = (buf) => {
    for (let i = 0; i < buf.length; i++) buf[i] = x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    return buf;
  };
  try {
    return fn();
  } finally {
    crypto.getRandomValues = orig;
  }
}

test("the same draw is refused when another system of the family already has its top master key", () => {
  const sig = (s) => MK.tmkSignature(s.cfg, MK.effSpec(specs.schlage, s.cfg));
  const first = waiting();
  seeded(7, () => K.setUpKeys(first, { platform: "schlage", way: "generated", levels: 3, pins: 6, specs, systems: [], now }));
  const again = waiting();
  seeded(7, () => K.setUpKeys(again, { platform: "schlage", way: "generated", levels: 3, pins: 6, specs, systems: [], now }));
  assert.equal(sig(again), sig(first), "the fixed sequence draws alike");
  const second = waiting();
  seeded(7, () => K.setUpKeys(second, { platform: "schlage", way: "generated", levels: 3, pins: 6, specs, systems: [first], now }));
  assert.notEqual(sig(second), sig(first));
});

test("generated to hand-entered keys and back", () => {
  const s = waiting();
  K.setUpKeys(s, { platform: "schlage", way: "generated", levels: 3, pins: 6, specs, systems: [], now });
  const gen = MK.generate(s.cfg, specs.schlage).keys;
  const tmk = s.cfg.tmk.slice();
  K.toManualKeys(s, specs);
  assert.equal(s.mode, "manual");
  assert.equal(s.manualKeys.length, gen.length);
  const levels = {};
  for (const k of s.manualKeys) levels[k.level] = (levels[k.level] || 0) + 1;
  assert.deepEqual(Object.keys(levels).sort(), ["CK", "GM", "MK"]);
  assert.deepEqual(s.manualKeys[0], { symbol: "A", level: "GM", parent: "", bitting: tmk });
  assert.deepEqual(s.manualKeys[1].level + "/" + s.manualKeys[1].parent, "MK/A");
  assert.equal(MK.generateManual(s.manualKeys, s.cfg, MK.effSpec(specs.schlage, s.cfg)).keys.length, gen.length);

  const top = (levels) => K.generatedAsManual({ platform: "schlage", cfg: Object.assign({}, s.cfg, { levels }) }, specs.schlage)[0].level;
  assert.deepEqual([top(2), top(3)], ["MK", "GM"]);

  assert.equal(K.toGeneratedKeys(s, 0, specs, [{ id: "x", platform: "schlage", cfg: { tmk } }]).error, undefined);
  assert.deepEqual([s.mode, s.manualKeys, s.cfg.levels], [undefined, undefined, 3]);
  assert.notDeepEqual(s.cfg.tmk, tmk);

  const unset = waiting();
  assert.deepEqual(K.toGeneratedKeys(unset, 3, specs, []), { error: "Pick the platform first, then switch to generated keys." });
  assert.equal(unset.mode, "manual");
});

test("levels keep the roles that fit", () => {
  const cfgOf = (levels, roles) => ({ levels, roles, tmk: roles.map(() => 4), step: 1, progressions: [] });
  const cases = [
    ["3 to 4: position 1 becomes grand master", 3, "MMCCC", 4, "GMCCC"],
    ["4 to 2: grand and master roles become change", 4, "GMCCC", 2, "CCCCC"],
    ["4 to 3: grand master becomes master", 4, "GMCCC", 3, "MMCCC"],
    ["2 to 3 without master: first change position becomes master", 2, "CCCCC", 3, "MCCCC"],
    ["fixed stays", 2, "FCCCC", 3, "FMCCC"],
    ["to keyed alike: default roles", 3, "MMCCC", 1, "FFFFF"],
    ["from keyed alike: default roles", 1, "FFFFF", 3, "MMCCC"],
  ];
  const spec = MK.effSpec(specs.schlage, { pins: 5 });
  for (const [name, from, roles, to, want] of cases) {
    const cfg = cfgOf(from, roles.split(""));
    K.setLevels(cfg, to, spec);
    assert.equal(cfg.roles.join(""), want, name);
    assert.equal(cfg.levels, to, name);
  }
  const cfg = cfgOf(3, "MMCCC".split(""));
  K.setLevels(cfg, 4, spec);
  assert.deepEqual(cfg.progressions[0], MK.defaultProgression(4, spec, 1, 0));
  const kept = Object.assign(cfgOf(3, "MMCCC".split("")), { customProg: true, progressions: [[1], [2], [3], [5], [6]] });
  K.setLevels(kept, 2, spec);
  assert.deepEqual(kept.progressions, [[1], [2], [3], [5], [6]]);
});

test("pins: hand-entered keys refuse, generated systems ask with the cut-keys line", () => {
  const hand = waiting();
  K.setUpKeys(hand, { platform: "schlage", way: "by hand", pins: 5, specs, now });
  hand.manualKeys = [{ symbol: "AA", level: "MK", parent: "", bitting: [1, 2, 3, 4, 5] }];
  assert.deepEqual(K.changePins(hand, 6, specs, []), { error: "This system has hand-entered 5-pin keys, so it can't be changed to 6-pin." });
  assert.equal(hand.cfg.tmk.length, 0);
  hand.manualKeys = [];
  hand.cfg.icMed = true;
  assert.deepEqual(K.changePins(hand, 6, specs, []), { changed: true });
  assert.deepEqual([hand.cfg.pins, hand.cfg.tmk, hand.cfg.icMed], [6, [], true]);

  const gen = waiting();
  K.setUpKeys(gen, { platform: "schlage", way: "generated", pins: 5, specs, systems: [], now });
  assert.deepEqual(K.changePins(gen, 5, specs, []), { changed: false });
  assert.equal(K.pinsQuestion(gen, 6), "Change to 6-pin? This resets the system's bitting setup (new TMK).");
  gen.issues = [{ id: "i1", symbol: "AA1", qty: 1 }];
  assert.equal(K.pinsQuestion(gen, 6), "Change to 6-pin? This resets the system's bitting setup (new TMK).\n\n" +
    "Keys have already been cut from this system - they will not match the new keys.");
  K.changePins(gen, 6, specs, []);
  assert.deepEqual([gen.cfg.pins, gen.cfg.tmk.length], [6, 6]);
});

test("the redo test refuses a locked system and names cut keys", () => {
  assert.deepEqual(K.redoTest({ locked: true, issues: [{}] }, K.ASK_TO_MANUAL), {
    refuse: "The bittings on this system are locked, so it can't be changed. Unlock them on the Bitting tab first.",
  });
  assert.equal(K.redoTest({ issues: [] }, K.levelsQuestion(3, 4)).question, "\u26a0 This system has already been created.\n\n" +
    "Change the levels from 3 - Grand master to 4 - Great grand master?\n\nThis might remove all of the current bitting and make new.\n\nContinue?");
  assert.match(K.redoTest({ issues: [{}] }, K.ASK_TO_GENERATED).question,
    /make new\.\n\nKeys have already been cut from this system - they may not work with the new bitting\.\n\nContinue\?$/);
});

test("locked bittings are never rebuilt", () => {
  const s = waiting();
  K.setUpKeys(s, { platform: "schlage", way: "generated", levels: 3, pins: 5, specs, systems: [], now });
  s.locked = true;
  const before = JSON.stringify(s);
  const cases = [
    ["set up keys", () => K.setUpKeys(s, { platform: "schlage", way: "by hand", levels: 2, specs, now })],
    ["to hand-entered keys", () => K.toManualKeys(s, specs)],
    ["to generated keys", () => K.toGeneratedKeys(s, 2, specs, [])],
    ["pins", () => K.changePins(s, 6, specs, [])],
  ];
  for (const [name, run] of cases) assert.deepEqual(run(), { error: K.LOCKED_TEXT }, name);
  assert.equal(JSON.stringify(s), before);
});

test("customer only and waiting for keys", () => {
  const s = waiting();
  assert.equal(K.maySwitchCustomerOnly(s), true);
  K.setKeySetup(s, "none");
  assert.equal(s.fromZuriredu.customerOnly, true);
  K.setKeySetup(s, "pending");
  assert.deepEqual([s.keySetup, s.fromZuriredu.customerOnly, s.fromZuriredu.by], ["pending", undefined, "Dana"]);
  assert.equal(K.maySwitchCustomerOnly(Object.assign({}, s, { doors: [{ id: "d" }] })), false);
  assert.equal(K.maySwitchCustomerOnly(Object.assign({}, s, { keySys: "m" })), false);
});

test("the banner of a record without keys", () => {
  const when = (at) => "[" + at + "]";
  const text = (b) => b.head + " | " + b.parts.map(([t, bold]) => (bold ? "*" + t + "*" : t)).join("");
  const cases = [
    ["customer only from a call", { keySetup: "none", fromZuriredu: { at: "T1", by: "Dana", callType: "Lockout", order: "1044", customerOnly: true } },
      "Customer only - no key system on file. | Added [T1] by Dana from a lockout (call #1044). Nothing to do unless this customer has (or wants) a key system with us - then pick *\u{1F511} Has a key system with us* above."],
    ["customer only from the field", { keySetup: "none", fromField: { at: "T2", tech: "Bo" } },
      "Customer only - no key system on file. | Added [T2] by Bo. Nothing to do unless this customer has (or wants) a key system with us - then pick *\u{1F511} Has a key system with us* above."],
    ["customer only, nothing known", { keySetup: "none" },
      "Customer only - no key system on file. | Added by zuriredu. Nothing to do unless this customer has (or wants) a key system with us - then pick *\u{1F511} Has a key system with us* above."],
    ["an additional system", { keySetup: "pending", sysName: "Annex", fromZuriredu: { additional: true } },
      "\uff0b Additional system at this location - Annex | Choose the lock platform and how the keys are made (generate new keys, or enter / upload the existing ones) and click *Set up keys*."],
    ["waiting, platform unset", { keySetup: "pending", platform: "unset", fromZuriredu: { at: "T3", by: "Dana", order: "7" } },
      "New customer from Tessary Zuriredu (call #7) | Added [T3] by Dana. Check the customer details, then choose the lock platform and how the keys are made and click *Set up keys*. The lock platform is *not set up yet* - choose it below."],
    ["waiting, platform known", { keySetup: "pending", platform: "schlage", fromZuriredu: {} },
      "New customer from Tessary Zuriredu | Check the customer details, then choose the lock platform and how the keys are made and click *Set up keys*."],
  ];
  for (const [name, s, want] of cases) assert.equal(text(K.setupBanner(s, when)), want, name);
});
