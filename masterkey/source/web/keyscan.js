// For node only: the key-sheet reader joined from keyscan/parts.list the way the build joins the
// served keyscan.js, run as a page runs it, and handed out as the module's value.
const parts = require("../../../shared/webui/parts.js");
parts.runParts(require("node:path").join(__dirname, "keyscan", "parts.list"), "keyscan.js");
module.exports = globalThis.KeyScan;
