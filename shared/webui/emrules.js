// The emergency service authorization of the phone and the office app: which work orders have the
// form, and the phone's form as it opens from the office's answer. Plain functions, so node tests them.
var RvEmAuth = (function () {
  "use strict";
  var TYPES = ["lockout", "safe opening", "safe work"];
  var t = function (v) { return v === undefined || v === null ? "" : String(v); };
  var has = function (o, k) { return !!o && Object.prototype.hasOwnProperty.call(o, k); };

  // A lockout, safe opening or safe work (the call type trimmed, any case).
  function needsForm(o) { return !!o && TYPES.indexOf(t(o.type).trim().toLowerCase()) >= 0; }

  // The form's start values from {auth, info}: the record's fields where it has them (even empty
  // ones), else the facts; the customer's own answers are never assumed; today when no date.
  function start(ans, me, today) {
    var a = ans && ans.auth && typeof ans.auth === "object" ? ans.auth : null;
    var info = (ans && ans.info) || {};
    var from = function (k) { return a && has(a, k) ? t(a[k]) : t(info[k]); };
    var own = function (k) { return a ? t(a[k]) : ""; };
    var sig = function (k) { return a && a[k] && t(a[k].image) ? { image: t(a[k].image), at: t(a[k].at) } : null; };
    return {
      work: from("work"), address: from("address"), phone: from("phone"),
      techName: a && t(a.techName).trim() ? t(a.techName) : t(me),
      custName: own("custName"), dlAddress: own("dlAddress"), dlNo: own("dlNo"), dlState: own("dlState"),
      date: a && t(a.date).trim() ? t(a.date) : t(today),
      techSig: sig("techSig"), custSig: sig("custSig"),
    };
  }

  return { TYPES: TYPES, needsForm: needsForm, start: start };
})();
if (typeof module !== "undefined") module.exports = RvEmAuth;
