// The line costs live in shared/webui/quotecost.js (the phone's cost screens use them too); the
// build puts that file before the office's parts. This name stays for the office's node tests and
// does nothing in the page.
if (typeof module !== "undefined") module.exports = require("../../../../shared/webui/quotecost.js");
