// The PDF view's rules without the page, so node can test them: the attachment groups and their
// chips, the keys picked, the names the office left out of the PDF, the line under the bar, and
// the e-mail address the form starts with.
// In node (the tests) the kit comes by require; in the page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../shared/webui/kit.js"));
var RvPdf = (function () {
  "use strict";

  var GROUPS = [["photo", "📷 Job photos"], ["doc", "📎 Documents"]];
  // A group's chip: its label, the count, and ✓ when all are picked or ◐ when some are; null
  // without attachments of that kind.
  function chip(atts, picked, kind) {
    var label = GROUPS.filter(function (g) { return g[0] === kind; })[0][1];
    var all = atts.filter(function (a) { return a.kind === kind; });
    if (!all.length) return null;
    var n = all.filter(function (a) { return picked[a.key]; }).length;
    return { text: label + " (" + all.length + ")" + (n === all.length ? " ✓" : n ? " ◐" : ""), all: n === all.length };
  }
  // A tap on a group's chip picks the whole group, or unpicks it when all were picked.
  function toggleGroup(atts, picked, kind) {
    var all = atts.filter(function (a) { return a.kind === kind; });
    var on = !all.every(function (a) { return picked[a.key]; });
    var out = Object.assign({}, picked);
    all.forEach(function (a) { if (on) out[a.key] = true; else delete out[a.key]; });
    return out;
  }
  // The `att` query: the picked keys in the list's order, joined by ",".
  function attQuery(atts, picked) {
    return atts.filter(function (a) { return picked[a.key]; }).map(function (a) { return a.key; }).join(",");
  }
  // X-Not-Included: comma-separated names, URL-encoded with "+" for blanks.
  function notIncluded(header) {
    return textOf(header).split(",").map(function (p) {
      try { return decodeURIComponent(p.replace(/\+/g, " ")).trim(); } catch (e) { return p.trim(); }
    }).filter(Boolean);
  }
  // The line under the bar: picked documents that can't go in and picked names the last load left
  // out, each once; "" when none.
  function leftOutLine(atts, picked, left) {
    var names = [];
    var add = function (n) { if (n && names.indexOf(n) < 0) names.push(n); };
    atts.forEach(function (a) { if (picked[a.key] && a.fits === false) add(a.name); });
    atts.forEach(function (a) { if (picked[a.key] && (left || []).indexOf(a.name) >= 0) add(a.name); });
    if (!names.length) return "";
    return "Not in the PDF: " + names.join(", ") + " - ✉️ Email to customer sends " +
      (names.length === 1 ? "it as a separate attachment" : "them as separate attachments") + ".";
  }
  // A document's icon in the list.
  function icon(a) {
    var ext = textOf(a && a.ext).toLowerCase();
    return ext === "pdf" ? "📄" : ["jpg", "jpeg", "png", "gif"].indexOf(ext) >= 0 ? "🖼" : "📎";
  }
  // The number of picked attachments, for the form's line: "" for none, else " (2 photos / documents)".
  function pickedCount(atts, picked) {
    var n = atts.filter(function (a) { return picked[a.key]; }).length;
    return !n ? "" : n === 1 ? " (1 photo / document)" : " (" + n + " photos / documents)";
  }

  return { GROUPS: GROUPS, chip: chip, toggleGroup: toggleGroup, attQuery: attQuery, notIncluded: notIncluded,
    leftOutLine: leftOutLine, icon: icon, pickedCount: pickedCount };
})();
if (typeof module !== "undefined") module.exports = RvPdf;
