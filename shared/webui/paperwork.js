// The paperwork rules the office board and the phone share: which documents of a work order the
// customer still has to sign, and which files can be signed on the phone. One copy for both apps;
// node runs it against tests/fixtures/unsigneddocs.cases.json, as the programs' own rule does.
// In node (the tests) the kit comes by require; in a page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"));
var WPAPER =
  (typeof WPAPER !== "undefined" && WPAPER) ||
  (function () {
    "use strict";

    const SIGN_EXTS = ["pdf", "jpg", "jpeg", "png", "gif", "webp", "heic"];
    // The extension as a document entry holds it: one leading dot dropped, any case.
    const extOf = (d) => textOf(d && d.ext).replace(/^\./, "").toLowerCase();
    const signable = (d) => SIGN_EXTS.includes(extOf(d));
    const isSigned = (d) => isObj(d) && d.signed !== undefined && d.signed !== null;
    const mustSign = (d) => isObj(d) && d.sign === true && !isSigned(d);

    // The names of the entries still to be signed, in list order ("the PO paperwork" for a nameless
    // one). With pending, an entry signed on this phone whose request still waits is left out.
    function unsignedDocs(o, opts) {
      const pending = !!(opts && opts.pending);
      const out = [];
      for (const d of Array.isArray(o && o.docs) ? o.docs : []) {
        if (!mustSign(d) || (pending && isObj(d._signedPending))) continue;
        out.push(typeof d.name === "string" && d.name ? d.name : "the PO paperwork");
      }
      return out;
    }

    return { SIGN_EXTS, extOf, signable, isSigned, mustSign, unsignedDocs };
  })();
if (typeof module !== "undefined") module.exports = WPAPER;
