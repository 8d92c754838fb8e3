// Masterkeying engine: lock platforms, bitting rules, generated and hand-entered key systems, control
// keys, expansions and pinning charts. Pure functions over plain records, shared by every web app that
// keys systems, so the same input gives the same keys everywhere. Problems come back as sentences,
// never thrown. Random choices take an optional source (a function giving a 32-bit unsigned value);
// without one the browser's cryptographic source is used.
//
// Sections, in order: random source; platforms; key system records; bitting rules; interactive
//  element; generation; control keys; key hierarchy helpers; hand-entered systems; expansions;
//  pinning charts; random TMK and signatures; app rules kept with the engine.
var MK = (function () {
  "use strict";

  // ---------------------------------------------------------------- random source

  function defaultRandom() {
    const c = typeof crypto !== "undefined" ? crypto : null;
    if (c && c.getRandomValues) {
      const buf = new Uint32Array(1);
      return () => (c.getRandomValues(buf), buf[0]);
    }
    return () => Math.floor(Math.random() * 4294967296);
  }
  let sysRandom = null;
  function rng(src) {
    if (src) return src;
    if (!sysRandom) sysRandom = defaultRandom();
    return sysRandom;
  }
  const randInt = (src, n) => src() % n;
  const pick = (src, list) => list[randInt(src, list.length)];
  function shuffle(src, list) {
    for (let i = list.length - 1; i > 0; i--) {
      const j = randInt(src, i + 1);
      const t = list[i];
      list[i] = list[j];
      list[j] = t;
    }
    return list;
  }

  const clone = (x) => (x === undefined ? undefined : JSON.parse(JSON.stringify(x)));
  const uniq = (list) => Array.from(new Set(list));
  const asc = (a, b) => a - b;

  // ---------------------------------------------------------------- platforms

  const SPEC_REV = 2;
  const ANGLE_ORDER = ["K", "M", "B", "D", "Q", "S"];
  const UNSET_PLATFORM = "unset";
  const UNSET_PLATFORM_NAME = "Platform not set up by key shop yet";
  const REFERENCE = "Published key bitting reference (2025)";
  const BOOK = "The Complete Book of Locks and Locksmithing, 6th ed., Appendix E (depth and space charts)";
  const MEDECO_IDS = ["biaxial", "m3", "m4"];

  const r2 = (x) => Math.round(x * 100) / 100;
  const r3 = (x) => Math.round(x * 1000) / 1000;
  const r4 = (x) => Math.round(x * 10000) / 10000;
  const inchText = (x) => String(x).replace(/^0\./, ".");
  const depthsOf = (first, inches, mm) =>
    inches.map((inch, k) => ({ n: first + k, inch, mm: mm ? mm[k] : r2(inch * 25.4) }));
  const pinsOf = (first, lengths) => lengths.map((length, k) => ({ pin: first + k, length }));
  const pinsTimes = (from, to, unit) => {
    const out = [];
    for (let p = from; p <= to; p++) out.push({ pin: p, length: r4(p * unit) });
    return out;
  };
  const spacesOf = (list) => list.map((a, k) => ({ n: k + 1, a, b: "" }));

  function medecoSpec(id, name) {
    return {
      rev: SPEC_REV, id, name, verified: true, source: REFERENCE + ", Medeco Biaxial",
      chambers: 6, depthIncrementIn: 0.025, spaceIncrementIn: 0.17, defaultStep: 1, readTipToBow: false,
      depths: depthsOf(1, [0.272, 0.247, 0.222, 0.197, 0.172, 0.147], [6.9, 6.27, 5.64, 5.0, 4.37, 3.73]),
      spaceCols: ["Fore", "Aft"],
      spaces: [[0.213, 0.275], [0.383, 0.445], [0.553, 0.615], [0.723, 0.785], [0.893, 0.955], [1.063, 1.125]]
        .map(([a, b], k) => ({ n: k + 1, a, b })),
      angles: {
        K: { pos: "Fore", dir: "Left" }, B: { pos: "Fore", dir: "Center" }, Q: { pos: "Fore", dir: "Right" },
        M: { pos: "Aft", dir: "Left" }, D: { pos: "Aft", dir: "Center" }, S: { pos: "Aft", dir: "Right" },
      },
      macs: medecoMacs(),
      bottomPins: pinsOf(1, [0.239, 0.264, 0.289, 0.314, 0.339, 0.364]),
      masterPins: pinsTimes(1, 5, 0.025),
      topPins: [[0.27, 0.509], [0.24, 0.504], [0.21, 0.499], [0.21, 0.524], [0.18, 0.519], [0.15, 0.514]]
        .map(([length, stack], k) => ({ pin: k + 1, length, stack })),
      topPinRule: "matchPlugTotal",
      stackNote: "Stack height must be .499 to .524 inch. The top pin number matches the plug total (the deepest cut in the chamber).",
      notes: "Root depths and space 4 fore (.723) follow the Medeco spec card where the printed reference differs. " +
        "MACS depends on the angles: Fore to Fore 3, Fore to Aft 4, Aft to Fore 2, Aft to Aft 3 (bow-side cut first).",
    };
  }
  function medecoMacs() {
    const fore = ["K", "B", "Q"];
    const out = {};
    for (const row of ["K", "B", "Q", "M", "D", "S"]) {
      out[row] = {};
      for (const col of ["K", "B", "Q", "M", "D", "S"]) {
        const rf = fore.includes(row), cf = fore.includes(col);
        out[row][col] = rf ? (cf ? 3 : 4) : cf ? 2 : 3;
      }
    }
    return out;
  }

  const SCHLAGE_TOP = [0.235, 0.235, 0.235, 0.235, 0.2, 0.2, 0.2, 0.165, 0.165, 0.165];
  function schlageSpec() {
    const depths = [], bottoms = [];
    for (let k = 0; k <= 9; k++) {
      depths.push(r4(0.335 - 0.015 * k));
      bottoms.push(r4(0.165 + 0.015 * k));
    }
    return {
      rev: SPEC_REV, id: "schlage", name: "Schlage Classic", verified: true, family: "schlage-classic",
      source: REFERENCE + ", Schlage", chambers: 6, depthIncrementIn: 0.015, spaceIncrementIn: 0.156,
      defaultStep: 2, maxAdjacent: 7, readTipToBow: false, depths: depthsOf(0, depths),
      spaceCols: ["From shoulder"], spaces: spacesOf([0.231, 0.387, 0.543, 0.699, 0.855, 1.011]),
      angles: {}, macs: {}, bottomPins: pinsOf(0, bottoms), masterPins: pinsTimes(2, 8, 0.015), topPins: [],
      topPinRule: "lengthByPlug", topByPlug: SCHLAGE_TOP.slice(),
      stackNote: "Top pin by plug total: .235 for 0-3, .200 for 4-6, .165 for 7-9.",
      notes: "Schlage Classic: 6 chambers read bow to tip, 2-step progression, MACS 7.",
    };
  }
  const PRIMUS_SIDE = { label: "Side bitting (finger pins)", hint: "5 finger pins, each 1-7 (7 = XP only)", pattern: "^[1-7]{5}$" };

  function mtlSpec(interactive) {
    const labels = [];
    for (let c = 1; c <= 5; c++) labels.push(c + "E", c + "I");
    const ext = interactive ? [0, 1, 2, 3, 4] : [1, 2, 3, 4];
    const lists = [];
    for (let c = 0; c < 5; c++) lists.push(ext.slice(), [1, 2, 3, 4, 5]);
    return {
      rev: SPEC_REV, id: interactive ? "mtli" : "mtl", name: interactive ? "Mul-T-Lock Interactive" : "Mul-T-Lock Classic",
      verified: true, family: "mtl", source: REFERENCE + ", Mul-T-Lock", chambers: 10, depthIncrementIn: 0.0196,
      spaceIncrementIn: 0.1889, defaultStep: 1, readTipToBow: false, cutTipToBow: true,
      depths: depthsOf(1, [0.0944, 0.0748, 0.0552, 0.0354, 0.0157]),
      spaceCols: ["From tip stop"], spaces: spacesOf([0.9642, 0.7753, 0.5864, 0.3975, 0.2086]),
      angles: {}, macs: {}, bottomPins: pinsOf(1, [0.2066, 0.2263, 0.246, 0.2657, 0.2854]),
      masterPins: pinsOf(1, [0.0196, 0.0393, 0.059, 0.0787]), topPins: [], topPinRule: "none",
      posFormat: "mtl", posLabels: labels, pairMax: 1, pairRule: "within1", posDepthLists: lists,
      interactive: !!interactive, zExternal: !!interactive,
      stackNote: "Each chamber has an external (A-D) and internal (1-5) pin. Top pins are uniform for the cylinder format.",
      notes: "Progress the middle chambers first, then toward the tip, the bow chamber last; keep one chamber constant. " +
        "The interactive chamber never progresses. Take the top master key from Mul-T-Lock's combination packages. " +
        "2- to 4-chamber cylinders leave out the first cuts while keys carry all 5. " +
        "External pins A .2047, B .2224, C .2421, D .2618. External masters 1-3, internal masters 1-4." +
        (interactive ? " Interactive elements: Gold = A0, Silver = Z0, Black = Z1." : ""),
    };
  }

  // id, name, family, chambers, first cut, centre to centre, depth increment, step, MACS, ten as zero,
  // first depth, root depths, bottom pins, master pins {pin: length}, own note.
  const FALCON = {
    first: 0, inch: [0.315, 0.297, 0.279, 0.261, 0.243, 0.225, 0.207, 0.189, 0.171, 0.153],
    bottom: [0.168, 0.186, 0.204, 0.222, 0.24, 0.258, 0.276, 0.294, 0.312, 0.33], masters: { 2: 0.036, 4: 0.072, 6: 0.108, 8: 0.144 },
  };
  const CORBIN_MASTERS = { 2: 0.028, 3: 0.042, 4: 0.056, 5: 0.069, 6: 0.084, 7: 0.099, 8: 0.112, 9: 0.127 };
  const CONVENTIONAL = [
    ["arrow", "Arrow", "arrow", 6, 0.265, 0.155, 0.014, 2, 7, false, {
      first: 0, inch: [0.312, 0.298, 0.284, 0.27, 0.256, 0.242, 0.228, 0.214, 0.2, 0.186],
      bottom: [0.178, 0.192, 0.206, 0.22, 0.234, 0.248, 0.262, 0.276, 0.29, 0.304], masters: { 2: 0.028, 4: 0.056, 6: 0.084, 8: 0.112 } }],
    ["corbin_z", "Corbin (Z bow)", "corbin", 6, 0.25, 0.156, 0.014, 2, 8, true, {
      first: 1, inch: [0.343, 0.329, 0.315, 0.301, 0.287, 0.273, 0.259, 0.245, 0.231, 0.217],
      bottom: [0.16, 0.174, 0.189, 0.203, 0.218, 0.231, 0.246, 0.259, 0.273, 0.287], masters: CORBIN_MASTERS }],
    ["corbin_x", "Corbin (X bow)", "corbin", 6, 0.197, 0.156, 0.014, 2, 8, true, {
      first: 1, inch: [0.333, 0.319, 0.305, 0.291, 0.277, 0.263, 0.249, 0.235, 0.221, 0.207],
      bottom: [0.171, 0.185, 0.198, 0.212, 0.226, 0.241, 0.256, 0.269, 0.284, 0.297], masters: CORBIN_MASTERS }],
    ["system70", "Corbin Russwin System 70", "system70", 6, 0.25, 0.156, 0.028, 1, 4, false, {
      first: 1, inch: [0.339, 0.311, 0.283, 0.255, 0.227, 0.199], bottom: [0.16, 0.189, 0.217, 0.245, 0.273, 0.301],
      masters: { 1: 0.028, 2: 0.056, 3: 0.084, 4: 0.112, 5: 0.14 } }],
    ["dexter", "Dexter", "dexter", 6, 0.216, 0.155, 0.015, 2, 7, false, {
      first: 0, inch: [0.32, 0.305, 0.29, 0.275, 0.26, 0.245, 0.23, 0.215, 0.2, 0.185],
      bottom: [0.165, 0.18, 0.195, 0.21, 0.225, 0.24, 0.255, 0.27, 0.285, 0.3], masters: { 2: 0.03, 4: 0.06, 6: 0.09, 8: 0.12 } }],
    ["falcon", "Falcon", "falcon", 6, 0.237, 0.156, 0.018, 2, 7, false, FALCON],
    ["ilco", "Ilco", "ilco", 6, 0.277, 0.156, 0.018, 2, 7, false, {
      first: 0, inch: [0.32, 0.302, 0.284, 0.266, 0.248, 0.23, 0.212, 0.194, 0.176, 0.158],
      bottom: [0.18, 0.198, 0.216, 0.234, 0.252, 0.27, 0.288, 0.306, 0.324, 0.342], masters: { 2: 0.036, 4: 0.072, 6: 0.108, 8: 0.144 } }],
    ["kwikset_titan", "Kwikset", "kwikset_titan", 5, 0.097, 0.15, 0.023, 1, 4, false, {
      first: 1, inch: [0.329, 0.306, 0.283, 0.26, 0.237, 0.214, 0.191], bottom: [0.172, 0.195, 0.218, 0.241, 0.264, 0.287, 0.31],
      masters: { 1: 0.023, 2: 0.046, 3: 0.069, 4: 0.092, 5: 0.115 },
      note: "Kwikset does not make a No. 6 master wafer (master pins 1-5 only)." }],
    ["lockwood", "Lockwood", "lockwood", 6, 0.277, 0.156, 0.015, 2, 7, false, {
      first: 0, inch: [0.32, 0.305, 0.29, 0.275, 0.26, 0.245, 0.23, 0.215, 0.2, 0.185],
      bottom: [0.15, 0.165, 0.18, 0.195, 0.21, 0.225, 0.24, 0.255, 0.27, 0.285],
      masters: { 2: 0.03, 3: 0.045, 4: 0.06, 5: 0.075, 6: 0.09, 7: 0.105, 8: 0.12, 9: 0.135 },
      note: "Bottom pins 7-9 are .255, .270 and .285, following the .015 steps (the printed chart has .355, .370, .385)." }],
    ["sargent", "Sargent", "sargent", 6, 0.216, 0.156, 0.02, 2, 7, true, {
      first: 1, inch: [0.328, 0.308, 0.288, 0.268, 0.248, 0.228, 0.208, 0.188, 0.168, 0.148],
      bottom: [0.17, 0.19, 0.21, 0.23, 0.25, 0.27, 0.29, 0.31, 0.33, 0.35],
      masters: { 2: 0.04, 3: 0.06, 4: 0.08, 5: 0.1, 6: 0.12, 7: 0.14, 8: 0.16, 9: 0.18 } }],
    ["segal", "Segal", "segal", 6, 0.262, 0.156, 0.02, 1, 5, false, {
      first: 0, inch: [0.315, 0.295, 0.275, 0.255, 0.235, 0.215, 0.195], bottom: [0.166, 0.186, 0.206, 0.226, 0.246, 0.266, 0.286],
      masters: { 1: 0.02, 2: 0.04, 3: 0.06, 4: 0.08, 5: 0.1 } }],
    ["weiser", "Weiser", "weiser", 6, 0.237, 0.156, 0.018, 2, 7, false, FALCON],
    ["weslock", "Weslock", "weslock", 6, 0.22, 0.156, 0.0155, 2, 7, false, {
      first: 0, inch: [0.33, 0.314, 0.299, 0.283, 0.268, 0.252, 0.236, 0.221, 0.205, 0.19],
      bottom: [0.156, 0.172, 0.187, 0.202, 0.219, 0.234, 0.25, 0.265, 0.281, 0.297], masters: { 2: 0.03, 4: 0.06, 6: 0.09, 8: 0.12 } }],
    ["yale", "Yale", "yale", 6, 0.206, 0.165, 0.019, 2, 7, false, {
      first: 0, inch: [0.32, 0.301, 0.282, 0.263, 0.244, 0.225, 0.206, 0.187, 0.168, 0.149],
      bottom: [0.182, 0.201, 0.22, 0.239, 0.258, 0.277, 0.296, 0.315, 0.334, 0.353], masters: { 2: 0.038, 4: 0.076, 6: 0.114, 8: 0.152 } }],
  ];

  function conventionalSpec(row) {
    const [id, name, family, chambers, first, cc, inc, step, macs, tenAsZero, t] = row;
    const spaces = [];
    for (let p = 1; p <= chambers; p++) spaces.push(r3(first + (p - 1) * cc));
    const notes = [];
    if (t.note) notes.push(t.note);
    if (tenAsZero) notes.push("Depth 10 is written as 0 in bittings.");
    notes.push("Shoulder to first cut " + inchText(first) + " in, centre to centre " + inchText(cc) + " in, MACS " + macs + ".");
    notes.push("Bittings read bow to tip. Drivers are not charted.");
    if (chambers === 6) notes.push("Set up for 6 chambers; on 5-pin cylinders leave chamber 6 unpinned.");
    const spec = {
      rev: SPEC_REV, id, name, verified: true, family, source: BOOK, chambers, depthIncrementIn: inc, spaceIncrementIn: cc,
      defaultStep: step, maxAdjacent: macs, readTipToBow: false, depths: depthsOf(t.first, t.inch),
      spaceCols: ["From shoulder"], spaces: spacesOf(spaces), angles: {}, macs: {},
      bottomPins: pinsOf(t.first, t.bottom),
      masterPins: Object.keys(t.masters).map((p) => ({ pin: Number(p), length: t.masters[p] })),
      topPins: [], topPinRule: "none", stackNote: "Drivers per manufacturer.", notes: notes.join(" "),
    };
    if (tenAsZero) spec.tenAsZero = true;
    return spec;
  }

  function builtIns() {
    const list = [];
    list.push(medecoSpec("biaxial", "Medeco Biaxial"));
    list.push(Object.assign(medecoSpec("m3", "Medeco3 (M3)"), {
      side: { label: "Slider (side bit) position", hint: "1-6, same for every key in the system", pattern: "^[1-6]$" },
    }));
    list.push(Object.assign(medecoSpec("m4", "Medeco 4 (M4)"), {
      side: { label: "Sidecut code", hint: "side cut depths 1-3, system-wide (verify with your M4 card)", pattern: "^[1-4]{1,4}$" },
    }));
    list.push({
      rev: SPEC_REV, id: "keymark", name: "Medeco KeyMark", verified: true, source: REFERENCE + ", Medeco KeyMark",
      chambers: 7, depthIncrementIn: 0.0125, spaceIncrementIn: 0.15, defaultStep: 2, maxAdjacent: 9,
      readTipToBow: true, chamberOneAtTip: true,
      depths: depthsOf(0, [0.1385, 0.126, 0.1135, 0.101, 0.0885, 0.076, 0.0635, 0.051, 0.0385, 0.026]),
      spaceCols: ["Shoulder", "Tip"],
      spaces: [[0.195, 0.09], [0.345, 0.24], [0.495, 0.39], [0.645, 0.54], [0.795, 0.69], [0.945, 0.84], [1.095, 0.99]]
        .map(([a, b], k) => ({ n: k + 1, a, b })),
      angles: {}, macs: {},
      bottomPins: pinsOf(0, [0.11, 0.122, 0.135, 0.147, 0.16, 0.172, 0.185, 0.197, 0.21, 0.222]),
      masterPins: pinsTimes(2, 19, 0.0125), topPins: [], topPinRule: "stackTotal",
      stackTotals: { SFIC: 23, Conventional: 19 }, controlByCore: { SFIC: { sleeve: 10, minBuildUp: 2 } },
      stackNote: KEYMARK_STACK_NOTE,
      notes: "Chambers are numbered from the tip. SFIC cores use a control key; conventional and LFIC cores do not.",
    });
    list.push({
      rev: SPEC_REV, id: "best_a2", name: "BEST SFIC (A2)", verified: true, family: "best-a2", source: REFERENCE + ", BEST A2",
      chambers: 7, depthIncrementIn: 0.0125, spaceIncrementIn: 0.15, defaultStep: 2, maxAdjacent: 9, readTipToBow: true,
      depths: depthsOf(0, [0.318, 0.3055, 0.293, 0.2805, 0.268, 0.2555, 0.243, 0.2305, 0.218, 0.2055]),
      spaceCols: ["From tip stop"], spaces: spacesOf([0.088, 0.238, 0.388, 0.538, 0.688, 0.838, 0.988]),
      angles: {}, macs: {}, pinSuffix: { bottom: "A", master: "B" },
      bottomPins: pinsOf(0, [0.11, 0.1225, 0.135, 0.1475, 0.16, 0.1725, 0.185, 0.1975, 0.21, 0.2225]),
      masterPins: pinsTimes(1, 19, 0.0125), topPins: [], topPinRule: "stackTotal", stackTotals: { SFIC: 23 },
      control: { sleeve: 10, minBuildUp: 2 },
      stackNote: "Stack total 23. Build-up = control cut + 10 - deepest operating cut. Driver = 13 - control cut.",
      notes: "A2 system: 7 chambers read tip to bow, 2-step progression, MACS 9. Every core needs a control key.",
    });
    const schlage = schlageSpec();
    list.push(schlage);
    list.push(Object.assign(clone(schlage), {
      id: "primus", name: "Schlage Primus / Everest Primus", source: REFERENCE + ", Schlage Primus", side: clone(PRIMUS_SIDE),
      notes: "Primus: the Schlage Classic pin tumbler side plus 5 finger pins. Primus keys operate Classic cylinders of the same keyway.",
    }));
    list.push({
      rev: SPEC_REV, id: "everest29", name: "Schlage Everest 29 SL / Primus 29", verified: true, family: "schlage-29",
      source: REFERENCE + ", Schlage Everest 29", chambers: 7, depthIncrementIn: 0.0125, spaceIncrementIn: 0.15,
      defaultStep: 2, maxAdjacent: 8, readTipToBow: true,
      depths: depthsOf(0, [0.3187, 0.3062, 0.2937, 0.2812, 0.2687, 0.2562, 0.2437, 0.2312, 0.2187, 0.2062]),
      spaceCols: ["From tip stop"], spaces: spacesOf([1.096, 0.946, 0.796, 0.646, 0.496, 0.346, 0.196]),
      angles: {}, macs: {}, bottomPins: [], masterPins: [], topPins: [], topPinRule: "lpin",
      side: {
        label: PRIMUS_SIDE.label, hint: "5 finger pins, each 1-7 (Primus 29 only; leave blank for plain Everest 29)",
        pattern: "^([1-7]{5})?$", optional: true,
      },
      stackNote: "One L-pin per chamber: single-notch L-pin = depth; mastered L-pin (2 notches) = the two depths, e.g. 3,5.",
      notes: "Everest 29: 7 chambers read tip to bow, 2-step progression, MACS 8. A mastered L-pin holds two depths an even number apart.",
    });
    list.push(mtlSpec(false));
    list.push(mtlSpec(true));
    for (const row of CONVENTIONAL) list.push(conventionalSpec(row));
    return list;
  }
  const KEYMARK_STACK_NOTE =
    "Pin stack total: SFIC 23 (with control key: build-up = control cut + 10 - deepest cut, driver = 13 - control cut), " +
    "conventional/LFIC 19 (driver = 19 - deepest cut).";

  const BUILT_IN = {};
  for (const s of builtIns()) BUILT_IN[s.id] = s;
  const BUILT_IN_ORDER = Object.keys(BUILT_IN);

  function defaultSpecs() {
    const out = {};
    for (const id of BUILT_IN_ORDER) out[id] = clone(BUILT_IN[id]);
    return out;
  }
  const biaxialSpec = () => clone(BUILT_IN.biaxial);

  function upgradeSpecs(specs) {
    const out = specs && typeof specs === "object" ? clone(specs) : {};
    const keyTypes = {};
    for (const id of Object.keys(out)) if (out[id] && out[id].keyType) keyTypes[id] = out[id].keyType;
    for (const id of BUILT_IN_ORDER) {
      const cur = out[id];
      if (!cur || typeof cur !== "object" || !((cur.rev || 0) >= SPEC_REV)) out[id] = clone(BUILT_IN[id]);
    }
    if (!out.mtl.pairRule) out.mtl = clone(BUILT_IN.mtl);
    if (out.mtl.name === "Mul-T-Lock Classic / Interactive" || out.mtl.interactive === undefined) {
      Object.assign(out.mtl, {
        name: BUILT_IN.mtl.name, notes: BUILT_IN.mtl.notes, interactive: false, zExternal: false,
        posDepthLists: clone(BUILT_IN.mtl.posDepthLists),
      });
    }
    for (const id of Object.keys(keyTypes)) if (out[id]) out[id].keyType = keyTypes[id];
    if (!out.keymark.controlByCore) {
      out.keymark.controlByCore = clone(BUILT_IN.keymark.controlByCore);
      out.keymark.stackNote = BUILT_IN.keymark.stackNote;
    }
    if (out.kwikset_titan.name === "Kwikset Titan") out.kwikset_titan.name = "Kwikset";
    if (out.keymark.chamberOneAtTip === undefined) out.keymark.chamberOneAtTip = true;
    return out;
  }

  function depthRange(spec) {
    const list = ((spec && spec.depths) || []).map((d) => d.n).sort(asc);
    return { min: list[0], max: list[list.length - 1], list };
  }
  const hasAngles = (spec) => !!(spec && spec.angles && Object.keys(spec.angles).length);
  const familyOf = (spec) => spec.family || (hasAngles(spec) ? "medeco-6pin" : spec.id);
  const familyLabel = (spec) => (familyOf(spec) === "medeco-6pin" ? "Medeco Biaxial/M3/M4" : spec.name);

  const PIN_56 = ["biaxial", "m3", "m4", "schlage"].concat(CONVENTIONAL.map((r) => r[0]).filter((id) => id !== "system70"));
  function pinChoices(spec) {
    if (Array.isArray(spec.pinChoices)) return spec.pinChoices.slice();
    if (PIN_56.includes(spec.id)) return [5, 6];
    if (spec.id === "best_a2" || spec.id === "keymark") return [6, 7];
    return [];
  }

  function withPins(spec, n) {
    const out = clone(spec);
    const spaces = (out.spaces || []).slice(0, n);
    while (spaces.length < n) {
      const k = spaces.length;
      const gap = k >= 2 ? spaces[k - 1].a - spaces[k - 2].a : out.spaceIncrementIn;
      spaces.push({ n: k + 1, a: r4((k ? spaces[k - 1].a : 0) + gap), b: "" });
    }
    out.spaces = spaces;
    out.chambers = n;
    out.pins = n;
    out.name = spec.name + " \u00b7 " + n + "-pin";
    return out;
  }

  function effSpec(spec, cfg) {
    if (!spec) return spec;
    let out = spec;
    const n = cfg && cfg.pins;
    if (n && !spec.pins) {
      const choices = pinChoices(spec);
      if (choices.includes(n) && (n !== spec.chambers || choices.length > 1)) out = withPins(spec, n);
    }
    if (!out.control && out.controlByCore && cfg && out.controlByCore[cfg.coreType]) {
      out = Object.assign({}, out, { control: Object.assign({}, out.controlByCore[cfg.coreType]) });
    }
    if (!out.control && cfg && cfg.icMed && MEDECO_IDS.includes(out.id)) {
      out = Object.assign({}, out, { control: { medeco: true, spaces: [2, 3], drop: 3 }, icCores: true });
    }
    return out;
  }

  function platformUnset(sys, specs) {
    if (!sys || !specs || !Object.prototype.hasOwnProperty.call(specs, sys.platform)) return true;
    const waiting = sys.keySetup === "pending" || sys.keySetup === "none";
    return waiting && !!sys.fromZuriredu && sys.fromZuriredu.platformKnown === false;
  }
  const platformLabel = (sys, specs) => (platformUnset(sys, specs) ? UNSET_PLATFORM_NAME : specs[sys.platform].name);

  const EV_GROUPS = ["123", "124", "125", "134", "135", "145", "234", "235", "245", "345"];
  const SCHLAGE_KEYWAYS = ["C", "CE", "CEF", "CEFG", "E", "EF", "EFG", "F", "FG", "G", "H", "J", "K", "L"];
  const BUILTIN_KEYWAYS = {
    best_a2: ["A", "B", "C", "D", "E", "F", "G", "H", "J", "K", "L", "M", "N", "P", "Q", "R", "S", "DD"],
    schlage: SCHLAGE_KEYWAYS,
    primus: SCHLAGE_KEYWAYS.concat(EV_GROUPS.map((g) => "C" + g)),
    everest29: EV_GROUPS.map((g) => "R" + g).concat(EV_GROUPS.map((g) => "S" + g)),
    sargent: ["LA", "LB", "LC", "LD", "LE", "LF", "LG", "LH", "LJ", "LL"],
    kwikset_titan: ["KW1", "KW10"],
  };
  // The keyways offered for a platform: its own list, then those already typed on its systems.
  function keywayChoices(spec, systems) {
    const list = (Array.isArray(spec.keyways) ? spec.keyways : BUILTIN_KEYWAYS[spec.id] || []).slice();
    for (const s of systems || []) {
      const kw = s && s.platform === spec.id && typeof s.keyway === "string" ? s.keyway.trim() : "";
      if (kw && !list.includes(kw)) list.push(kw);
    }
    return list;
  }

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
