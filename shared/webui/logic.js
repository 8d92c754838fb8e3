// For node only: the masterkeying engine joined from logic/parts.list the way the build joins the
// served logic.js, run as a page runs it, and handed out as the module's value.
const parts = require("./parts.js");
parts.runParts(require("node:path").join(__dirname, "logic", "parts.list"), "logic.js");
module.exports = globalThis.MK;
