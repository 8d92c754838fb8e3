// A technician's receipts on the phone: where each one is, the form's checks before it goes into
// the outbox (so a receipt kept with no signal isn't refused later for what the phone could see),
// and the body the office takes. In node (the tests) the kit and the line rules come by require.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"), require("../../../shared/webui/money.js"));
  globalThis.RvLines = require("./rvlines.js");
}
var RvRcpt = (function () {
  "use strict";

  var MAX_FILE = 26214400;
  var TOO_BIG = "That file is too big (25 MB at most).";
  // The two receipt categories the office adds to its list, for a phone that hasn't read it yet.
  var FALLBACK_CATS = ["Parts", "Shop inventory"];

  // The office's own test of a category that ties a receipt to a work order.
  function jobCat(c) {
    var s = textOf(c).trim().toLowerCase();
    return s === "parts" || s === "parts for a job" || s.indexOf("for a job") >= 0 || s.indexOf("job parts") >= 0 || s.indexOf("job materials") >= 0;
  }
  function isParts(c) { return textOf(c).trim().toLowerCase() === "parts"; }

  // Where a receipt is: {text, cls} for its pill, and the office's words when it was sent back.
  function where(r) {
    var st = textOf(r && r.status);
    if (st === "done") return { text: "Posted" + (textOf(r.billId) ? " - bill " + textOf(r.billId) : ""), cls: "good" };
    if (st === "returned") return { text: "Sent back", cls: "bad", why: textOf(r.reason).trim() || "No reason given." };
    return { text: "To review at the office", cls: "" };
  }

  function validDay(d) {
    var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(textOf(d));
    if (!m) return false;
    var t = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3]));
    return t.getUTCFullYear() === +m[1] && t.getUTCMonth() === +m[2] - 1 && t.getUTCDate() === +m[3];
  }

  // The form's first fault, "" when it may be sent. f: {picture (bool), vendor, amount (typed
  // dollars), date, category, orderId}; orders: the work orders it may name. A receipt with a
  // picture may go without an amount (the office reads it off the paper); one typed in by hand
  // needs the vendor and an amount.
  function formError(f, orders) {
    var typed = textOf(f.amount).trim(), cents = typed ? RvLines.priceCents(typed) : 0;
    if (!f.picture && !textOf(f.vendor).trim()) return "Pick or type the vendor / store.";
    if (isNaN(cents) || cents > 100000000) return "Check the amount.";
    if (!f.picture && cents < 1) return "Type the amount.";
    if (!validDay(f.date)) return "Pick the date on the receipt.";
    if (!textOf(f.category).trim()) return "Pick the category - what the money was spent on.";
    var id = textOf(f.orderId);
    if (jobCat(f.category) && (id || !isParts(f.category)) && !(orders || []).some(function (o) { return o && o.id === id; }))
      return "Pick the work order the parts were for.";
    return "";
  }

  // The body of the save (and of the send again, with the receipt's id). job: the work order's
  // customer name, or "".
  function body(f, job) {
    var typed = textOf(f.amount).trim(), tie = jobCat(f.category);
    var b = {
      rid: textOf(f.rid), kind: f.kind === "account" ? "account" : "paid", date: textOf(f.date),
      amount: typed ? RvLines.priceCents(typed) : 0, vendor: textOf(f.vendor).trim(), category: textOf(f.category).trim(),
      poId: textOf(f.poId), po: textOf(f.poId), note: textOf(f.note).slice(0, 500),
      orderId: tie ? textOf(f.orderId) : "", job: tie ? textOf(job) : "", manual: !f.picture, offline: !!f.offline,
    };
    if (f.id) b.id = textOf(f.id);
    return b;
  }

  // The form again from a receipt the office sent back: its fields, the amount as dollars typed.
  function formOf(r) {
    var cents = Number(r.amount) || 0;
    return {
      id: textOf(r.id), kind: r.kind === "account" ? "account" : "paid", date: textOf(r.date), amount: cents ? (cents / 100).toFixed(2) : "",
      vendor: textOf(r.vendor), category: textOf(r.category), orderId: textOf(r.orderId), poId: textOf(r.poId), note: textOf(r.note),
      hadPicture: !r.manual && !!textOf(r.file),
    };
  }

  // The phone's list after the office answered one receipt: it replaces the one of the same id
  // and goes first; the list keeps max entries.
  function takeOne(list, r, max) {
    var rest = (list || []).filter(function (x) { return isObj(x) && x.id !== r.id; });
    return [r].concat(rest).slice(0, max);
  }

  return { MAX_FILE: MAX_FILE, TOO_BIG: TOO_BIG, FALLBACK_CATS: FALLBACK_CATS, jobCat: jobCat, where: where, validDay: validDay,
    formError: formError, body: body, formOf: formOf, takeOne: takeOne };
})();
if (typeof module !== "undefined") module.exports = RvRcpt;
