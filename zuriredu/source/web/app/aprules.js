// The accounts payable rules live in shared/webui/aprules.js (the phone uses them too); the build
// puts that file before the office's parts. This name stays for the office's node tests and does
// nothing in the page.
if (typeof module !== "undefined") module.exports = require("../../../../shared/webui/aprules.js");
