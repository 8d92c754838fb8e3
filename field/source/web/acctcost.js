// What an invoice cost the shop, without the page, so node can test it: the time on site of each
// technician, their hourly cost, and the cost of each line from the price list, our cost and the
// job's purchase orders. Money is cents; the operating cost worksheet's amounts are dollars.
// In node (the tests) the shared scripts come by require; in the page they are loaded first.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"), require("../../../shared/webui/money.js"));
  globalThis.WOC = require("../../../shared/webui/opcost.js");
  globalThis.RvAcct = require("./acctrules.js");
}
var RvCost = (function () {
  "use strict";
  // The office's line costs: globals in the page, one module in node.
  var QC = typeof module !== "undefined" ? require("../../../shared/webui/quotecost.js") : { lineCost: lineCost };
  var txt = function (v) { return typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : ""; };
  var key = function (v) { return txt(v).trim().toLowerCase(); };
  var at = function (v) { var t = Date.parse(txt(v)); return isNaN(t) ? null : t; };
  var HOUR = 3600000;

  // Minutes on site per technician: a visit runs from `arrived` to the office's correction `out`,
  // else to the earliest of a change of status more than 30 s after arrival to another status
  // than on site (history notes beginning "⏱" don't count), the same technician's next `left`,
  // and the invoice's time when its date holds one. Visits over 0 and up to 14 hours count.
  function timeOnSite(o, invDate) {
    var trips = (Array.isArray(o && o.trips) ? o.trips : []).filter(isObj);
    var hist = (Array.isArray(o && o.history) ? o.history : []).filter(isObj);
    var inv = /T\d\d:/.test(txt(invDate)) ? at(invDate) : null;
    var out = { byTech: {}, noEnd: 0, tooLong: 0 };
    trips.forEach(function (t) {
      var a = at(t.arrived);
      if (a === null) return;
      var end = at(t.out);
      if (end === null) {
        var ends = [];
        hist.forEach(function (h) {
          var when = at(h.at);
          if (when !== null && when > a + 30000 && txt(h.status) && h.status !== "onsite" && txt(h.note).indexOf("⏱") !== 0) ends.push(when);
        });
        trips.forEach(function (n) {
          var l = at(n.left);
          if (n !== t && l !== null && l > a && key(n.tech) === key(t.tech)) ends.push(l);
        });
        if (inv !== null && inv > a) ends.push(inv);
        end = ends.length ? Math.min.apply(null, ends) : null;
      }
      if (end === null) { out.noEnd++; return; }
      var ms = end - a;
      if (ms <= 0) return;
      if (ms > 14 * HOUR) { out.tooLong++; return; }
      var who = txt(t.tech).trim();
      out.byTech[who] = (out.byTech[who] || 0) + ms / 60000;
    });
    return out;
  }

  // A technician's cost an hour in cents, or null: the pay from the employees list, else the
  // wage or salary line of their worksheet entry, plus all their other worksheet lines.
  function hourly(name, employees, ocDoc) {
    var n = key(name), perHour = function (dollarsMonth) { return (dollarsMonth * 100) / (2080 / 12); };
    var emp = (employees || []).filter(function (e) { return isObj(e) && key(e.name) === n; })[0];
    var sheet = ((ocDoc && ocDoc.employees) || []).filter(function (e) { return isObj(e) && key(e.name) === n; })[0];
    var lines = sheet && Array.isArray(sheet.lines) ? sheet.lines.filter(isObj) : [];
    var wageLine = function (l) { return /wage|salary/i.test(txt(l.name)); };
    var pay = null;
    if (emp) pay = emp.pay === "salary" && Number(emp.salary) > 0 ? Number(emp.salary) / 2080 : Number(emp.rate) > 0 ? Number(emp.rate) : null;
    var wage = lines.filter(wageLine)[0];
    if (pay === null && wage && WOC.lineMonthly(wage) > 0) pay = perHour(WOC.lineMonthly(wage));
    if (pay === null) return null;
    return pay + lines.filter(function (l) { return !wageLine(l); }).reduce(function (s, l) { return s + perHour(WOC.lineMonthly(l)); }, 0);
  }

  // The job's purchase order that a part or key line stands on (not cancelled; by number, else by
  // name, ignoring case), or null.
  function poOf(line, pos, orderId) {
    if (!isObj(line) || (line.cat !== "part" && line.cat !== "key")) return null;
    var mine = (pos || []).filter(function (p) { return isObj(p) && p.status !== "cancel" && txt(p.orderId) === txt(orderId); });
    var on = function (test) { return mine.filter(function (p) { return (p.lines || []).some(function (pl) { return isObj(pl) && test(pl); }); })[0] || null; };
    return (key(line.no) && on(function (pl) { return key(pl.no) === key(line.no); })) || on(function (pl) { return key(pl.text) === key(line.text) && key(line.text) !== ""; });
  }

  // One line's cost as the office figures it (sale, ours, basis; shared/webui/quotecost.js), with
  // the job's purchase order it was bought on: such a line costs 0 here, its cost is counted
  // under bought for the job.
  function lineOf(line, orderId, priceDoc, costs, pos) {
    var r = QC.lineCost(line, priceDoc, costs), po = poOf(line, pos, orderId);
    r.bought = po ? txt(po.id) : "";
    if (po) { r.ours = 0; r.profit = r.sale; r.basis = "Bought on purchase order " + (txt(po.no) || txt(po.id)); }
    return r;
  }

  var isLabor = function (r) { return r.cat === "labor" || r.cat === "service"; };

  // The labor cost from the time on site spread over the labor lines that have a sale, else the
  // service lines, by their sales, the last line taking what is left. Without time on site, or when
  // a technician on site has no pay, the lines keep their percentage cost (noPay names who).
  function laborFromTime(rows, o, inv, employees, ocDoc) {
    var t = timeOnSite(o, inv.date), names = Object.keys(t.byTech), noPay = [], cents = 0;
    names.forEach(function (n) {
      var h = hourly(n, employees, ocDoc);
      if (h === null) noPay.push(n); else cents += (t.byTech[n] / 60) * h;
    });
    var out = { minutes: names.reduce(function (m, n) { return m + t.byTech[n]; }, 0), noEnd: t.noEnd, tooLong: t.tooLong, noPay: noPay, used: false };
    if (!names.length || noPay.length) return out;
    var take = rows.filter(function (r) { return r.cat === "labor" && r.sale > 0; });
    if (!take.length) take = rows.filter(function (r) { return r.cat === "service" && r.sale > 0; });
    if (!take.length) return out;
    var total = Math.round(cents), sales = take.reduce(function (a, r) { return a + r.sale; }, 0), left = total;
    take.forEach(function (r, i) {
      r.ours = i === take.length - 1 ? left : Math.round((total * r.sale) / sales);
      left -= r.ours;
      r.profit = r.sale - r.ours;
      r.basis = "Time on site: " + Math.round(out.minutes) + " min";
    });
    out.used = true;
    return out;
  }

  // Bought for the job: each of its purchase orders that is not cancelled, with its receipts (not
  // returned) and the bills tied to it; an order with neither at its lines' our cost. Then the
  // job's other bills and its receipts not counted already. Items {kind, id, label, amount, po}.
  function boughtFor(o, d) {
    var id = txt(o.id), items = [], billsDone = {}, rcptsDone = {};
    var bills = (d.bills || []).filter(function (b) { return isObj(b) && b.void !== true; });
    var rcpts = (d.receipts || []).filter(function (r) { return isObj(r) && r.status !== "returned"; });
    var amt = function (v) { return Math.round(Number(v) || 0); };
    (d.pos || []).filter(function (p) { return isObj(p) && p.status !== "cancel" && txt(p.orderId) === id && id; }).forEach(function (p) {
      var pid = key(p.id), pno = key(p.no);
      var mineR = rcpts.filter(function (r) { return key(r.poId) === pid || (pid && key(r.po) === pid); });
      (Array.isArray(p.receipts) ? p.receipts : []).forEach(function (r) {
        if (isObj(r) && r.status !== "returned" && !mineR.some(function (m) { return key(m.id) === key(r.id); })) mineR.push(r);
      });
      var rIds = mineR.map(function (r) { return key(r.id); });
      var mineB = bills.filter(function (b) {
        return (key(b.po) && (key(b.po) === pid || key(b.po) === pno)) || rIds.indexOf(key(b.receipt)) >= 0 ||
          mineR.some(function (r) { return key(r.billId) && key(r.billId) === key(b.id); });
      });
      var bIds = mineB.map(function (b) { return key(b.id); });
      var label = "Purchase order " + (txt(p.no) || txt(p.id));
      if (!mineB.length && !mineR.length) {
        var c = (p.lines || []).filter(isObj).reduce(function (a, l) {
          var r = QC.lineCost({ cat: l.kind === "key" ? "key" : "part", text: l.text, no: l.no, qty: l.qty, price: 0 }, d.priceDoc, d.costs);
          return a + (r.ours || 0);
        }, 0);
        items.push({ kind: "po", id: txt(p.id), label: label + " (" + (txt(p.status) || "draft") + ", our cost of its lines)", amount: c, po: txt(p.id) });
      } else {
        var c2 = mineB.reduce(function (a, b) { return a + amt(b.amount); }, 0) +
          mineR.filter(function (r) { return !(key(r.billId) && bIds.indexOf(key(r.billId)) >= 0); }).reduce(function (a, r) { return a + amt(r.amount); }, 0);
        items.push({ kind: "po", id: txt(p.id), label: label + " (" + RvAcct.acN(mineB.length, "bill") + ", " + RvAcct.acN(mineR.length, "receipt") + ")", amount: c2, po: txt(p.id) });
      }
      bIds.forEach(function (k) { billsDone[k] = true; });
      rIds.forEach(function (k) { rcptsDone[k] = true; });
    });
    bills.forEach(function (b) {
      if (billsDone[key(b.id)] || txt(b.orderId) !== id || !id) return;
      billsDone[key(b.id)] = true;
      items.push({ kind: "bill", id: txt(b.id), label: "Bill " + (txt(b.billNo) || txt(b.id)) + (txt(b.vendor) ? " · " + txt(b.vendor) : ""), amount: amt(b.amount), po: "" });
    });
    rcpts.forEach(function (r) {
      if (rcptsDone[key(r.id)] || txt(r.orderId) !== id || !id || (key(r.billId) && billsDone[key(r.billId)])) return;
      items.push({ kind: "receipt", id: txt(r.id), label: "Receipt " + txt(r.date) + (txt(r.vendor) ? " · " + txt(r.vendor) : ""), amount: amt(r.amount), po: "" });
    });
    return items;
  }

  // One invoice's figures. d: {priceDoc, costs, pos, bills, receipts, employees, ocDoc}.
  function invoiceCost(o, d) {
    var inv = isObj(o.invoice) ? o.invoice : {};
    var rows = (Array.isArray(inv.lines) ? inv.lines : []).filter(function (l) { return isObj(l) && (txt(l.text).trim() || Number(l.price)); })
      .map(function (l) { return lineOf(l, o.id, d.priceDoc, d.costs, d.pos); });
    var time = laborFromTime(rows, o, inv, d.employees, d.ocDoc);
    var items = boughtFor(o, d);
    var sum = function (list) { return list.reduce(function (a, r) { return a + (r.ours || 0); }, 0); };
    var parts = sum(rows.filter(function (r) { return !isLabor(r); })), labor = sum(rows.filter(isLabor));
    var bought = items.reduce(function (a, it) { return a + it.amount; }, 0);
    var sale = typeof inv.subtotal === "number" && Number.isFinite(inv.subtotal) ? Math.round(inv.subtotal) : rows.reduce(function (a, r) { return a + r.sale; }, 0);
    var cost = parts + labor + bought;
    return { id: txt(o.id), no: txt(inv.no), order: txt(o.no), customer: txt(o.custName), tech: txt(o.tech), day: txt(inv.date).slice(0, 10),
      rows: rows, items: items, time: time, sale: sale, parts: parts, labor: labor, bought: bought, cost: cost, profit: sale - cost,
      margin: sale ? (sale - cost) / sale : null, noCost: rows.filter(function (r) { return r.ours === null; }).length };
  }

  // The period's first and (last month only) last day from today (YYYY-MM-DD).
  var PERIODS = [["month", "This month"], ["last", "Last month"], ["3m", "Last 3 months"], ["year", "This year"], ["12m", "Last 12 months"], ["all", "All"]];
  function periodOf(p, today) {
    var y = Number(today.slice(0, 4)), m = Number(today.slice(5, 7));
    var first = function (back) { var t = new Date(Date.UTC(y, m - 1 - back, 1)); return t.toISOString().slice(0, 10); };
    if (p === "last") return { from: first(1), to: new Date(Date.UTC(y, m - 1, 0)).toISOString().slice(0, 10) };
    if (p === "3m") return { from: first(2), to: "" };
    if (p === "year") return { from: y + "-01-01", to: "" };
    if (p === "12m") return { from: first(11), to: "" };
    if (p === "all") return { from: "", to: "" };
    return { from: first(0), to: "" };
  }

  // The cards shown: in the period, matching the search and the switch, in the chosen order.
  var SORTS = [["new", "Newest first"], ["profit", "Least profit first"], ["margin", "Lowest margin first"], ["big", "Biggest invoice first"]];
  function pick(list, f) {
    var per = periodOf(f.period, f.today), q = key(f.search);
    var out = list.filter(function (c) {
      if (per.from && c.day < per.from) return false;
      if (per.to && c.day > per.to) return false;
      if (f.onlyBought && !c.items.some(function (it) { return it.kind === "po" || it.kind === "receipt"; })) return false;
      return !q || [c.no, c.order, c.customer, c.tech].some(function (v) { return key(v).indexOf(q) >= 0; });
    });
    var by = {
      new: function (a, b) { return a.day < b.day ? 1 : a.day > b.day ? -1 : 0; },
      profit: function (a, b) { return a.profit - b.profit; },
      margin: function (a, b) { return a.margin === null ? (b.margin === null ? 0 : 1) : b.margin === null ? -1 : a.margin - b.margin; },
      big: function (a, b) { return b.sale - a.sale; },
    }[f.sort] || null;
    return by ? out.slice().sort(by) : out;
  }

  // The CSV's rows, money in dollars with two decimals (every field is quoted when written).
  function csvRows(cards) {
    var d = function (c) { return (c / 100).toFixed(2); };
    return [["Invoice", "Date", "Order", "Customer", "Technician", "Invoiced (before tax)", "Parts & keys (Our cost)", "Labor & service call", "Bought for job", "Total cost", "Profit", "Margin %", "Lines with no cost"]]
      .concat(cards.map(function (c) {
        return [c.no, c.day, c.order, c.customer, c.tech, d(c.sale), d(c.parts), d(c.labor), d(c.bought), d(c.cost), d(c.profit), c.margin === null ? "" : (c.margin * 100).toFixed(1), String(c.noCost)];
      }));
  }

  return { timeOnSite: timeOnSite, hourly: hourly, poOf: poOf, lineOf: lineOf, boughtFor: boughtFor, invoiceCost: invoiceCost, PERIODS: PERIODS, periodOf: periodOf,
    SORTS: SORTS, pick: pick, csvRows: csvRows };
})();

if (typeof module !== "undefined") module.exports = RvCost;
