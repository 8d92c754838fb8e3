// The phone's bill screens without the page, so node can test them: the bill sheet's due day and
// repeat hint, its checks and the body it saves, the sentences after a save, the pay sheet's
// first method and reference box, the questions of "Not paid" and "Void", the posting tag and the
// note after reading a paper invoice. The list and calendar rules are the office's (aprules.js).
// In node (the tests) the shared scripts come by require; in the page they are loaded first.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"), require("../../../shared/webui/money.js"), require("../../../shared/webui/csv.js"));
  globalThis.APR = require("../../../shared/webui/aprules.js");
}
var RvBills = (function () {
  "use strict";
  var txt = function (v) { return typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : ""; };
  var low = function (v) { return txt(v).toLowerCase().replace(/\s+/g, ""); };
  var isDay = function (d) { return /^\d{4}-\d{2}-\d{2}$/.test(txt(d)); };
  // A key not in the terms table counts as the first row.
  var days = function (terms) { return APR.term(terms)[2]; };

  // The due day the sheet shows: the bill's own, else the bill date plus the terms' days.
  function dueShown(f) { return isDay(f.dueDate) ? f.dueDate : isDay(f.date) ? APR.addDays(f.date, days(f.terms)) : ""; }
  // A due day typed: kept as the bill's own unless it is the date plus the terms' days.
  function dueTyped(f, day) { return day && day !== APR.addDays(f.date, days(f.terms)) ? day : ""; }

  // The line under Repeats.
  function repeatHint(f, wasRepeat) {
    if (!txt(f.repeat)) return wasRepeat ? "The series stops - no more bills are made." : "";
    var next = APR.nextBill(f.date, f.repeat);
    if (!next) return "";
    return "The next one is made by itself on " + next + ", with the same amount" + (f.autoDraft ? " - and marked paid on its due date (auto draft)" : "") + ".";
  }

  // The vendor-list entry of a name, ignoring case and blanks.
  function vendorNamed(vendors, name) {
    return (vendors || []).filter(function (v) { return isObj(v) && low(v.name) && low(v.name) === low(name); })[0] || null;
  }
  // The vendor's newest bill that isn't void, by the same name ignoring case and blanks.
  function lastOf(bills, name) {
    var n = low(name);
    if (!n) return null;
    return (bills || []).filter(function (b) { return isObj(b) && !b.void && low(b.vendor) === n; })
      .sort(function (a, b) { return txt(b.date) > txt(a.date) ? 1 : txt(b.date) < txt(a.date) ? -1 : 0; })[0] || null;
  }

  // The sheet's form checked, in order: {error} or {body} for /api/ap/bill (amount in cents by
  // the decimal value of the dollars typed).
  function billBody(f, vendors, dupOk) {
    if (!txt(f.vendor)) return { error: "Pick the vendor." };
    var cents = dollarsAsCents(f.amount, { negative: false });
    if (!(cents > 0)) return { error: "Type the amount of the bill." };
    if (!isDay(f.date)) return { error: "Type the bill date." };
    var v = vendorNamed(vendors, f.vendor);
    return { body: { id: txt(f.id), vendorId: v ? txt(v.id) : "", vendor: txt(f.vendor), billNo: txt(f.billNo), date: f.date, terms: txt(f.terms) || "due",
      dueDate: dueTyped(f, txt(f.dueDate)), scan: txt(f.scan), category: txt(f.category), amount: cents, po: txt(f.po), memo: txt(f.memo), repeat: txt(f.repeat),
      payUrl: txt(f.payUrl), autoDraft: !!f.autoDraft, dupOk: !!dupOk } };
  }
  function savedText(body, isNew) {
    return (isNew ? "Bill saved" : "Bill changed") + " - " + body.vendor + " " + money(body.amount) +
      (body.category ? " · 🏷 " + body.category : "") + (body.scan ? " · 📎 invoice saved" : "") +
      (body.repeat ? " · 🔁 " + APR.repeatLabel(body.repeat).toLowerCase() : "") + (body.autoDraft ? " · ⚡ auto drafted" : "") + ".";
  }

  // The pay sheet: the method it starts with and the label of its reference box ("" for none).
  function payFirst(b, vendors) { return b.autoDraft ? "auto" : APR.payUrlOf(b, vendors) ? "online" : ""; }
  function refLabel(method) { return method === "check" ? "Check #" : ["card", "ach", "online"].indexOf(method) >= 0 ? "Confirmation #" : ""; }
  // After a payment: the warning of a payment the software didn't take, else the plain sentence.
  function paidText(answered, b, name) {
    var h = isObj(answered) && Array.isArray(answered.history) ? answered.history : [];
    var note = h.length ? txt(h[h.length - 1].note) : "";
    if (note.indexOf("wasn't sent to ") >= 0) return "💵 Marked paid. " + note.split(" · ").slice(1).join(" · ");
    return "💵 " + txt(b.vendor) + " " + money(b.amount) + " marked paid." + (isObj(b.qb) && b.qb.state ? " The payment goes to " + name + " too." : "");
  }

  // "↺ Not paid": {only} when the software reported the payment (the sync marks it paid by
  // "QuickBooks", whatever the software), else the question {ask}.
  function unpayAsk(b, name) {
    var p = isObj(b.paid) ? b.paid : {};
    if (txt(p.by) === "QuickBooks") return { only: "It was paid in " + name + " - take the payment off there." };
    var posted = isObj(b.qb) && b.qb.pay === "posted";
    return { ask: "Take the payment off " + txt(b.vendor) + " bill " + (txt(b.billNo) || "(no #)") + " (" + APR.payText(p) + ", " + txt(p.date) + ")?" +
      (posted ? "\n\nThe payment is in " + name + " - delete it there too." : "") + "\n\nWhy? (optional)" };
  }
  function voidAsk(b, name) {
    return "Void this bill" + (txt(b.repeat) ? " (just this one - the series keeps going; turn Repeats off to stop it)" : "") + "?" +
      (isObj(b.qb) && b.qb.state === "posted" ? "\n\nIt's in " + name + " - void it there too." : "") + "\n\nWhy? (e.g. entered twice, vendor credited it)";
  }

  // The posting tag of a row: "" when there is none to show.
  function postTag(b, name) {
    var q = isObj(b.qb) ? b.qb : null;
    if (!q || !q.state || (b.void && q.state !== "posted")) return "";
    var mark = { posted: "📗", queued: "⏳", failed: "⚠" }[q.state];
    return (mark ? mark + " " + name : "") + (q.pay === "failed" ? " ⚠ Payment" : "");
  }

  // The payables CSV: the office's columns without the category.
  function csvRows(list) { return APR.csvRows(list).map(function (r) { return [r[0]].concat(r.slice(2)); }); }

  // The note after reading a paper invoice, from the form apApplyScan filled.
  var GOT = [["vendor", "vendor"], ["billNo", "invoice #"], ["amount", "amount"], ["date", "bill date"], ["po", "PO #"], ["terms", "terms"], ["due", "due date"], ["category", "category"]];
  function scanNote(form) {
    var n = form.scanNote;
    if (!n) return "";
    if (n.err) return n.err + " The picture is still saved with the bill - type the amount and dates.";
    var got = form.got || {};
    var keys = GOT.filter(function (g) { return got[g[0]]; });
    if (!keys.length) return "⚠ Nothing could be picked out of it - type the fields, or take the picture again flat and in good light.";
    var out = "✅ Read: " + keys.map(function (g) { return g[1]; }).join(", ") + (n.termsTxt ? " (terms: " + n.termsTxt + ")" : "") + ". Check the highlighted fields" +
      (keys.some(function (g) { return got[g[0]] === "guess"; }) ? " (orange = best guess)" : "") + ", then save.";
    var missing = [["amount", "amount"], ["due", "due date"]].filter(function (g) { return !got[g[0]]; });
    if (missing.length) out += " Not found: " + missing.map(function (g) { return g[1]; }).join(", ") + (got.due ? "" : " - the due date is worked out from the terms") + ".";
    return out;
  }
  // A file picked to read: "pdf", "picture", or the sentence that refuses it.
  function scanKind(file) {
    var type = String((file && file.type) || ""), name = String((file && file.name) || "");
    var pdf = /pdf/i.test(type) || /\.pdf$/i.test(name);
    if (!pdf && !/^image\//i.test(type)) return { error: "Pick a picture or a PDF of the invoice." };
    if ((file.size || 0) > 25 * 1048576) return { error: "That file is too big (25 MB at most)." };
    return { kind: pdf ? "pdf" : "picture" };
  }

  return { dueShown: dueShown, dueTyped: dueTyped, repeatHint: repeatHint, vendorNamed: vendorNamed, lastOf: lastOf, billBody: billBody, savedText: savedText,
    payFirst: payFirst, refLabel: refLabel, paidText: paidText, unpayAsk: unpayAsk, voidAsk: voidAsk, postTag: postTag, csvRows: csvRows, scanNote: scanNote, scanKind: scanKind };
})();

if (typeof module !== "undefined") module.exports = RvBills;
