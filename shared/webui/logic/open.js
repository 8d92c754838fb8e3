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

