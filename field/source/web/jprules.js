// The phone's job-photo rules without the page, so node can test them: picture sizes, the list as
// the phone shows it (the office's list with the outbox's waiting photos and edits laid over it),
// when the list is fetched again, and the card's counting texts.
var RvJobPhotos = (function () {
  "use strict";

  var FULL = { side: 1600, quality: 0.82 }, THUMB = { side: 360, quality: 0.72 }, FRESH_MS = 15000;

  // A picture's size with its longer side at most side pixels (never made larger).
  function fit(w, h, side) {
    var s = Math.min(1, side / Math.max(w, h));
    return { w: Math.max(1, Math.round(w * s)), h: Math.max(1, Math.round(h * s)) };
  }

  // The photos of order oid as the phone shows them: the listed ones without those a waiting edit
  // removes, with the caption of the last waiting caption edit, then the waiting uploads.
  function shown(listed, items, oid) {
    var removed = {}, caption = {};
    items.forEach(function (i) {
      if (i.kind !== "woedit" || i.o !== oid) return;
      if (i.remove) removed[i.p] = true;
      else caption[i.p] = i.caption;
    });
    var out = (listed || []).filter(function (p) { return p && p.id && !removed[p.id]; }).map(function (p) {
      var c = Object.prototype.hasOwnProperty.call(caption, p.id) ? caption[p.id] : p.caption;
      return { id: p.id, caption: c || "", at: p.at || "", by: p.by || "" };
    });
    var have = {};
    out.forEach(function (p) { have[p.id] = true; });
    items.forEach(function (i) {
      if (i.kind !== "wophoto" || i.o !== oid || have[i.p]) return;
      have[i.p] = true;
      out.push({ id: i.p, caption: i.caption || "", at: i.at || "", waiting: true, item: i });
    });
    return out;
  }

  // The list is fetched again unless it was fetched for the same order less than 15 s before.
  function due(last, oid, now) {
    return !last || last.o !== oid || now - last.at >= FRESH_MS;
  }

  function addedText(n, offline) {
    return n + " photo" + (n === 1 ? "" : "s") + " added." + (offline ? " Saved on the phone - sent when there is a connection." : "");
  }
  function preparing(i, n) { return "Preparing photo" + (n > 1 ? " " + i + " of " + n : "") + "…"; }

  return { FULL: FULL, THUMB: THUMB, FRESH_MS: FRESH_MS, fit: fit, shown: shown, due: due, addedText: addedText,
    preparing: preparing };
})();
if (typeof module !== "undefined") module.exports = RvJobPhotos;
