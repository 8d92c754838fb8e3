// The phone's Accounting area without the page, so node can test it: the short money of the
// calendar cells, counts with their noun, the receivables' sums, groups, promise line, statement
// and CSV, the forecast and profit and loss entries, the loading rules and the operating cost
// save. The receivables and payables rules themselves are the office's (arrules.js, aprules.js).
// In node (the tests) the shared scripts come by require; in the page they are loaded first.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"), require("../../../shared/webui/money.js"), require("../../../shared/webui/csv.js"));
  globalThis.ARR = require("../../../shared/webui/arrules.js");
  globalThis.APR = require("../../../shared/webui/aprules.js");
}
var RvAcct = (function () {
  "use strict";
  var num = function (v) { return typeof v === "number" && Number.isFinite(v) ? v : 0; };
  var txt = function (v) { return typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : ""; };
  var isDay = function (d) { return /^\d{4}-\d{2}-\d{2}$/.test(txt(d)); };

  // Calendar cells: "$12k" from $10,000 up, "$1.2k" from $1,000 up (".0" dropped), else whole
  // dollars. Worked on whole dollars, so $999.60 is "$1k" and not "$1000".
  function shortMoney(cents) {
    var d = Math.round(Math.abs(num(cents)) / 100), sign = num(cents) < 0 && d > 0 ? "-" : "";
    if (d >= 10000) return sign + "$" + Math.round(d / 1000) + "k";
    if (d >= 1000) return sign + "$" + Math.round(d / 100) / 10 + "k";
    return sign + "$" + d;
  }

  // The accounting software's name by the key the office reports.
  var ACCT_NAMES = { qbd: "QuickBooks", qbo: "QuickBooks Online", xero: "Xero", sageacct: "Sage Accounting", sage50: "Sage 50" };
  function acctName(key) { return Object.prototype.hasOwnProperty.call(ACCT_NAMES, key) ? ACCT_NAMES[key] : "your accounting software"; }

  function acN(n, noun) { return n + " " + noun + (n === 1 ? "" : "s"); }
  var acSum = function (rows) { return ARR.sums(rows); };

  // "Today" of the area: the receivables' as-of day, else the bills', else the phone's own.
  function todayOf(ar, ap, phoneDay) {
    if (ar && isDay(ar.asOf)) return ar.asOf;
    if (ap && isDay(ap.asOf)) return ap.asOf;
    return phoneDay;
  }

  // Home's badge: past-due open invoices plus past-due open bills, of the lists loaded.
  function badgeCount(arRows, bills) {
    var ar = (arRows || []).filter(function (r) { return isObj(r) && r.pastDue; }).length;
    var ap = (bills || []).filter(function (b) { return isObj(b) && !b.void && !b.paid && b.pastDue; }).length;
    return ar + ap;
  }

  // A list is loaded at most once per 15 seconds unless forced, one load at a time.
  function mayLoad(k, now, force) {
    if (k.busy) return false;
    return !!force || !k.at || now - k.at >= 15000;
  }
  // The minute's reload runs only while the area is shown, the app visible, nothing typed and no
  // PDF open; the bills on the payables and P/L tabs, the receivables on every tab but payables.
  function refreshWhat(o) {
    if (!o.shown || !o.visible || o.typing || o.pdfOpen) return { ar: false, ap: false };
    return { ar: o.tab !== "ap", ap: o.tab === "ap" || o.tab === "pl" };
  }

  // The promise line of a row: "" without a promise.
  function promiseLine(r, asOf, short) {
    var p = ARR.promisePill(r, asOf, short);
    if (!p) return "";
    var n = num(r.promiseN);
    return p.text + (txt(r.promiseNote).trim() ? " · " + txt(r.promiseNote).trim() : "") + (n > 1 ? " · moved " + (n - 1) + "\u00d7" : "");
  }

  // The statement PDF's file name from the first row's customer.
  function statementName(rows) {
    var c = txt(rows && rows[0] && rows[0].customer).replace(/[\\/:*?"<>|]/g, "");
    return "Open invoices - " + c + ".pdf";
  }

  // The CSV file's text: a byte-order mark, rows by CR LF (the shared writer quotes and guards).
  function acCsv(rows, quoteAll) { return "\uFEFF" + csv(rows, quoteAll); }

  // The receivables CSV's rows, money in dollars with two decimals.
  function arCsvRows(rows) { return ARR.csvRows(rows, function (c) { return (Math.round(num(c)) / 100).toFixed(2); }); }

  // The customers with two or more open invoices in all of the rows, whatever the filters.
  function openCounts(rows) {
    var n = {};
    (rows || []).forEach(function (r) { var k = txt(r.custKey); if (k) n[k] = (n[k] || 0) + 1; });
    return n;
  }

  // The payment forecast's items: each open row on its promise day, else its due day; each payment
  // received on its paid day.
  function forecastItems(ar) {
    var open = [], paid = [];
    ((ar && ar.rows) || []).filter(isObj).forEach(function (r) {
      var day = isDay(r.promise) ? r.promise : txt(r.due);
      if (isDay(day)) open.push({ day: day, amt: num(r.balance), r: r });
    });
    ((ar && ar.received) || []).filter(isObj).forEach(function (r) {
      if (isDay(r.paid)) paid.push({ day: r.paid, amt: num(r.amount), r: r });
    });
    return { open: open, paid: paid };
  }

  // The profit and loss entries: the office's rules with the phone's words. An open invoice is
  // expected on its promise day, else its due day.
  function plEntries(o) {
    var rows = ((o.ar && o.ar.rows) || []).filter(isObj).map(function (r) { return Object.assign({}, r, { expected: isDay(r.promise) ? r.promise : "" }); });
    var got = APR.anEntries({ from: o.from, to: o.to, today: o.today, forecast: o.forecast, received: (o.ar && o.ar.received) || [], arRows: rows,
      bills: (o.ap && o.ap.bills) || [], payroll: o.payroll, runs: o.runs || [] });
    got.list.forEach(function (e) {
      if (e.dir === "in" && !e.paid && e.note === "expected") e.note = "due";
      if (e.what === "\u{1F465} Payroll" && !e.paid && e.note === "payday") e.note = "gross pay";
    });
    return got;
  }

  // The operating cost save: the document sent with the newest rev; a 409 gives its rev and its
  // document, on which the phone's unsaved edits are made again. At most three sends.
  // st {doc, rev, edits}; put(body) -> Promise {status, body}; rebase(theirs, edits) -> doc.
  // Gives {ok, status} with st updated: "Saved", or the sentence of the failure.
  function ocSave(st, put, rebase, stamp) {
    var sent = st.edits.length;
    var round = function (i) {
      if (i >= 3) return Promise.resolve({ ok: false, status: "Operating Cost not saved - try again." });
      var data = Object.assign(JSON.parse(JSON.stringify(st.doc)), stamp());
      return put({ rev: st.rev, data: data }).then(function (res) {
        var j = isObj(res.body) ? res.body : {};
        if (res.status === 200) {
          st.rev = txt(j.rev);
          st.edits = st.edits.slice(sent);
          return { ok: true, status: st.edits.length ? "Saving\u2026" : "Saved" };
        }
        if (res.status === 409 && isObj(j.data)) {
          st.rev = txt(j.rev);
          st.doc = rebase(j.data, st.edits);
          return round(i + 1);
        }
        return { ok: false, status: "Operating Cost not saved: " + (txt(j.error) || "Error " + res.status) };
      });
    };
    return round(0);
  }

  return { shortMoney: shortMoney, acctName: acctName, acN: acN, acSum: acSum, todayOf: todayOf, badgeCount: badgeCount, mayLoad: mayLoad, refreshWhat: refreshWhat,
    promiseLine: promiseLine, statementName: statementName, acCsv: acCsv, arCsvRows: arCsvRows, openCounts: openCounts,
    forecastItems: forecastItems, plEntries: plEntries, ocSave: ocSave };
})();

if (typeof module !== "undefined") module.exports = RvAcct;
