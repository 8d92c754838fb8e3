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

