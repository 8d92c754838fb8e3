// What an invoice cost the shop, without the page, so node can test it: the time on site of each
// technician, their hourly cost, and the cost of each line from the price list, our cost and the
// job's purchase orders. Money is cents; the operating cost worksheet's amounts are dollars.
// In node (the tests) the shared scripts come by require; in the page they are loaded first.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"), require("../../../shared/webui/money.js"));
  globalThis.WOC = require("../../../shared/webui/opcost.js");
}
var RvCost = (function () {
  "use strict";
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

  // One line's sale and cost (cents; cost null when there is none) and the order it was bought on.
  function lineCost(line, orderId, priceDoc, costs, pos) {
    var l = isObj(line) ? line : {}, qty = Number(l.qty) || 0, sale = Math.round(qty * (Number(l.price) || 0));
    var po = poOf(l, pos, orderId);
    if (po) return { sale: sale, cost: 0, bought: txt(po.id) };
    var lists = { part: "parts", key: "keyTypes", labor: "labor", service: "service" }, cat = txt(l.cat);
    var list = priceDoc && Array.isArray(priceDoc[lists[cat]]) ? priceDoc[lists[cat]].filter(isObj) : [];
    var item = (cat === "part" && key(l.no) && list.filter(function (p) { return key(p.no) === key(l.no); })[0]) ||
      list.filter(function (p) { return key(p.name) === key(l.text); })[0] || null;
    var own = item && costs && isObj(costs[cat]) && typeof costs[cat][item.id] === "number" ? costs[cat][item.id] : null;
    if (cat === "part" || cat === "key") return { sale: sale, cost: own === null ? null : Math.round(own * qty), bought: "" };
    var pct = own !== null ? own : costs && typeof costs[cat + "Default"] === "number" ? costs[cat + "Default"] : null;
    if (pct === null) return { sale: sale, cost: null, bought: "" };
    return { sale: sale, cost: sale - Math.round((sale * pct) / 100), bought: "" };
  }

  return { timeOnSite: timeOnSite, hourly: hourly, poOf: poOf, lineCost: lineCost };
})();

if (typeof module !== "undefined") module.exports = RvCost;
