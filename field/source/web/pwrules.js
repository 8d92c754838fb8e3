// The phone's paperwork rules without the page, so node can test them: the paperwork card's rows,
// where a mark lands and how it moves between pages, the signature pad's and the page pictures'
// sizes, the save checks and the texts of a signing.
// In node (the tests) the kit and the shared paperwork rule come by require; in the page they load first.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"));
  globalThis.WPAPER = require("../../../shared/webui/paperwork.js");
  globalThis.RvWork = require("./rvwork.js");
}
var RvPaper = (function () {
  "use strict";

  // ---- the card ----
  // Documents with an id, in the office's order.
  function docsOf(o) {
    return (Array.isArray(o && o.docs) ? o.docs : []).filter(function (d) { return isObj(d) && textOf(d.id); });
  }
  function mayAct(o, me) {
    return !!o && textOf(o.status) !== "cancel" && RvWork.assigned(o, me);
  }
  function pad2s(n) { return (n < 10 ? "0" : "") + n; }
  function usDate(d) { return pad2s(d.getMonth() + 1) + "/" + pad2s(d.getDate()) + "/" + d.getFullYear(); }
  function when(at) {
    var d = new Date(textOf(at));
    if (isNaN(d.getTime())) return textOf(at);
    return usDate(d) + " " + pad2s(d.getHours()) + ":" + pad2s(d.getMinutes());
  }
  function icon(d) {
    var ext = WPAPER.extOf(d);
    return ext === "pdf" ? "📄" : WPAPER.signable(d) ? "🖼" : "📎";
  }
  // The row's status line, "" for none.
  function status(d) {
    if (WPAPER.isSigned(d)) {
      var signers = Array.isArray(d.signers) ? d.signers.filter(isObj) : [];
      if (signers.length > 1) {
        return "✅ Signed by " + signers.map(function (s) { return textOf(s.name) + " (" + when(s.at) + ")"; }).join(", ");
      }
      var s = isObj(d.signed) ? d.signed : {};
      return "✅ Signed by " + textOf(s.name) + " · " + when(s.at);
    }
    if (isObj(d._signedPending)) return "⏳ Signed by " + textOf(d._signedPending.name) + " - waiting to reach the office";
    if (WPAPER.mustSign(d)) return "✍ Needs the customer's signature";
    return "";
  }
  // "sign", "again", "open" (in the viewer), "link" (the general document route) or "" (waiting).
  function action(d, may) {
    if (isObj(d._signedPending)) return "";
    if (!WPAPER.signable(d)) return "link";
    if (may && WPAPER.mustSign(d)) return "sign";
    if (may && WPAPER.isSigned(d)) return "again";
    return "open";
  }
  var BUTTONS = { sign: "✍ Open & sign", again: "✍ Open · sign again", open: "Open", link: "Open" };
  // The warning above the list: [before, bold, after], none when nothing must be signed.
  function warning(o) {
    var n = WPAPER.unsignedDocs(o, { pending: true }).length;
    if (!n) return null;
    return ["✍ ", n === 1 ? "The customer needs to sign this" : n + " need the customer's signature",
      " before this work order can be completed."];
  }
  // Documents to keep on the phone for no signal: signable, to be signed, on an open order of mine.
  function toKeep(o, me) {
    if (!mayAct(o, me) || textOf(o.status) === "done") return [];
    return docsOf(o).filter(function (d) { return WPAPER.signable(d) && WPAPER.mustSign(d) && !isObj(d._signedPending); });
  }

  // ---- marks ----
  var WIDTHS = { sig: 0.34, init: 0.12, date: 0.16 };
  function markWidth(kind, textLen) {
    var w = kind === "text" ? Math.min(0.8, 0.03 * textLen + 0.06) : WIDTHS[kind] || 0.34;
    return Math.min(w, 0.9);
  }
  // Pushed back inside the page (a mark wider or taller than the page keeps its left or top edge on it).
  function keepInside(m) {
    m.x = Math.max(0, Math.min(m.x, 1 - m.w));
    m.y = Math.max(0, Math.min(m.y, 1 - m.h));
    return m;
  }
  // A new mark on a page of pw x ph points, centred on the middle of the page's visible part
  // (top and bottom as fractions of the page); aspect is the picture's width / height.
  function place(kind, aspect, pw, ph, top, bottom, textLen) {
    var w = markWidth(kind, textLen || 0);
    var h = (w * pw) / aspect / ph;
    var cy = (Math.max(0, top) + Math.min(1, bottom)) / 2;
    return keepInside({ x: 0.5 - w / 2, y: cy - h / 2, w: w, h: h });
  }
  // A new width from the corner handle: 0.04 to 1, the picture's shape kept on the page.
  function resize(m, w, aspect, pw, ph) {
    m.w = Math.max(0.04, Math.min(1, w));
    m.h = (m.w * pw) / aspect / ph;
    return m;
  }
  // A mark dropped with its centre over another page: the same size on screen there. from and to
  // are the pages' rectangles on screen ({left, top, width, height}); rect is the mark's.
  function moveTo(rect, to) {
    return keepInside({ x: (rect.left - to.left) / to.width, y: (rect.top - to.top) / to.height,
      w: rect.width / to.width, h: rect.height / to.height });
  }
  // The page (index) whose rectangle holds the point, -1 for none.
  function pageAt(rects, x, y) {
    for (var i = 0; i < rects.length; i++) {
      var r = rects[i];
      if (x >= r.left && x <= r.left + r.width && y >= r.top && y <= r.top + r.height) return i;
    }
    return -1;
  }
  // The save checks: the sentence why not, "" to go on.
  function saveCheck(marks) {
    if (!marks.some(function (m) { return m.kind === "sig" || m.kind === "init"; })) return "Add the customer's signature first.";
    var off = marks.some(function (m) { return m.x < -0.01 || m.y < -0.01 || m.x + m.w > 1.01 || m.y + m.h > 1.01; });
    return off ? "A signature is hanging off the page - drag it onto the page." : "";
  }

  // ---- sizes ----
  // A picture as a page: its longer side 792 points.
  function picturePage(w, h) {
    return w >= h ? { w: 792, h: (792 * h) / w } : { w: (792 * w) / h, h: 792 };
  }
  function padLine(w, h) { return Math.max(2.5, Math.min(w, h) / 140); }
  function padScale(w) { return Math.min(3, 2400 / w); }
  // The scale a page is drawn at to be sent as a picture.
  function sendScale(isPdf, w, h) {
    var long = Math.max(w, h);
    return isPdf ? Math.min(2.4, 2200 / long) : Math.min(1, 2600 / long);
  }
  // The viewer's page width in pixels for a screen width and zoom.
  function pageWidth(screenW, zoom) { return Math.min(980, screenW - 16) * zoom; }

  // ---- texts ----
  function no(o) { return textOf(o.no) || textOf(o.id); }
  function label(o, d) {
    return (textOf(o.no) ? "#" + o.no + " " : "") + "Paperwork signed (" + (textOf(d.name) || "document") + ")";
  }
  function confirmText(o, d) {
    return WPAPER.isSigned(d)
      ? "Save the new signature to work order #" + no(o) + "? The signed copy is replaced by one with every signature on it."
      : "Save the signed copy to work order #" + no(o) + "? The unsigned copy will be removed.";
  }
  function savedText(o, again) {
    return again ? "✍ New signature saved to work order #" + no(o) + "."
      : "✍ Signed copy saved to work order #" + no(o) + " - the unsigned copy was removed.";
  }
  var QUEUED = "⏳ Signed copy saved on this phone - it goes to the work order as soon as you have signal.";
  function helpLine(d) {
    if (!WPAPER.isSigned(d)) return "Tap ✍ Signature, let the customer sign, then drag the signature onto the signature line.";
    var signers = Array.isArray(d.signers) ? d.signers.filter(isObj).map(function (s) { return textOf(s.name); }) : [];
    var who = signers.filter(Boolean).join(", ") || textOf(d.signed && d.signed.name) || "the customer";
    return "Already signed by " + who + ". Add the next person's signature and drag it onto the page.";
  }
  // The marks as the server takes them: pages counted from 1.
  function stampMarks(marks) {
    return marks.map(function (m) { return { page: m.page + 1, x: m.x, y: m.y, w: m.w, h: m.h, img: m.img }; });
  }

  return { docsOf: docsOf, mayAct: mayAct, usDate: usDate, when: when, icon: icon, status: status, action: action,
    BUTTONS: BUTTONS, warning: warning, toKeep: toKeep, markWidth: markWidth, keepInside: keepInside, place: place,
    resize: resize, moveTo: moveTo, pageAt: pageAt, saveCheck: saveCheck, picturePage: picturePage, padLine: padLine,
    padScale: padScale, sendScale: sendScale, pageWidth: pageWidth, label: label, confirmText: confirmText,
    savedText: savedText, QUEUED: QUEUED, helpLine: helpLine, stampMarks: stampMarks };
})();
if (typeof module !== "undefined") module.exports = RvPaper;
