// Reading a vendor's invoice into a bill form lives in shared/webui/apscan.js (the phone uses it
// too); the build puts that file before the office's parts. This name stays for the office's node
// tests and does nothing in the page.
if (typeof module !== "undefined") module.exports = require("../../../../shared/webui/apscan.js");
