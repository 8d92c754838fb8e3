// Loads the engine scripts for node tests the way a page does: as plain scripts run in the global scope,
// where there is no `module`, `window` or `document`, and hands back the globals they define. A script
// joined from parts (logic.js from logic/parts.list) is joined as the build joins it.
const path = require("node:path");
const vm = require("node:vm");
const parts = require("./parts.js");

// Names are taken from this folder; a program's own script is named by its full path.
function load(...files) {
  for (const f of files) {
    const file = path.resolve(__dirname, f);
    vm.runInThisContext(parts.servedText(file), { filename: file });
  }
  return { MK: globalThis.MK, WPH: globalThis.WPH, KeyScan: globalThis.KeyScan };
}

// A small seeded source of 32-bit values (mulberry32), so random draws repeat in tests.
function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return (t ^ (t >>> 14)) >>> 0;
  };
}

// The suite's browser kit comes first, as in every page.
load("kit.js");
const { MK } = load("logic.js");
const { WPH } = load("phases.js");

module.exports = { MK, WPH, load, seeded };
