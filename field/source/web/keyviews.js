// The phone's read-only key system views, kept apart from drawing so node tests them: the key list
// of a key system (worked out by the shared masterkeying logic and kept per record until the record
// is replaced), the key and door searches, a door's status, the depth of a key in the tree, the
// keys cut by symbol and the job site banner.
var RvKeys = (function () {
  "use strict";

  var LOGIC = typeof MK !== "undefined" ? MK : require("../../../shared/webui/logic.js");
  var NOT_ON_PHONE = "This system's key list isn't on this phone - it shows as soon as the office can be reached.";
  var OFFLINE_NOTICE = "📶 Bitting and pinning are never stored on this phone, so they show only while the office can be reached. " +
    "They'll be here as soon as the phone is back in service.";

  function t(v) { return typeof v === "string" ? v : typeof v === "number" && isFinite(v) ? String(v) : ""; }
  function arr(v) { return Array.isArray(v) ? v : []; }
  function obj(v) { return v && typeof v === "object" && !Array.isArray(v) ? v : {}; }

  // The platform of a key system: the office's, adjusted by its configuration.
  function specOf(sys, specs) {
    var all = obj(specs);
    return LOGIC.sysSpec(sys, Object.keys(all).length ? all : LOGIC.defaultSpecs());
  }

  // The key list of a key system: {keys, errors, noBits}. cache: record id → {rec, list}; a record
  // replaced by a newer copy (an answer or the data feed bring a new object) is worked out again.
  function keyList(sys, specs, cache) {
    var c = cache && cache[sys.id];
    if (c && c.rec === sys) return c.list;
    var list;
    if (sys._noBits) {
      list = Array.isArray(sys._keys) && sys._keys.length ? { keys: sys._keys, errors: [], noBits: true }
        : { keys: [], errors: [NOT_ON_PHONE], noBits: true };
    } else {
      try {
        var spec = specOf(sys, specs), res = sys.mode === "manual" ? LOGIC.generateManual(arr(sys.manualKeys), obj(sys.cfg), spec)
          : LOGIC.generate(obj(sys.cfg), spec);
        list = { keys: arr(res.keys), errors: arr(res.errors).map(t), noBits: false };
      } catch (e) {
        list = { keys: [], errors: ["Could not work out the keys: " + t(e && e.message)], noBits: false };
      }
    }
    if (cache) cache[sys.id] = { rec: sys, list: list };
    return list;
  }

  // A key's symbol as the customer calls it.
  function shown(sys, sym) { var a = obj(obj(sys).symbolAlias)[sym]; return t(a).trim() || t(sym); }
  function bitsText(k, spec) { return Array.isArray(k.bitting) ? LOGIC.displayBitting(k.bitting, spec) : t(k.bitting); }

  // Keys matching the search: the symbol or the displayed symbol starting with it, the key's name
  // holding it, or the displayed bitting holding it (blanks ignored on both sides).
  function keySearch(keys, query, sys, spec) {
    var q = t(query).trim().toUpperCase(), bare = q.replace(/\s+/g, "");
    if (!q) return arr(keys);
    var names = obj(obj(sys).keyNames);
    return arr(keys).filter(function (k) {
      var sym = t(k.symbol).toUpperCase();
      if (sym.indexOf(q) === 0 || shown(sys, k.symbol).toUpperCase().indexOf(q) === 0) return true;
      if (t(obj(names[k.symbol]).name).toUpperCase().indexOf(q) >= 0) return true;
      return !!bare && bitsText(k, spec).replace(/\s+/g, "").toUpperCase().indexOf(bare) >= 0;
    });
  }

  // How deep a key sits in the tree (up to 6 steps); the list indents at most 3.
  function keyDepth(k, map) {
    var d = 0, at = k;
    while (at && at.parent && d < 6) { at = map.get(at.parent); d++; }
    return d;
  }

  // A door's pill from its pinning: no key, an unknown key, a control key that doesn't work,
  // keys that open it without being meant to, uncontrolled cross keying, else OK.
  function doorStatus(p) {
    if (!p.ops.length) return { text: "no key", bad: true };
    if (p.missing.length) return { text: "unknown key", bad: true };
    if (p.controlOk === false) return { text: "control key", bad: true };
    if (p.unintended.length) return { text: "interchange " + p.unintended.length, bad: true };
    if (p.crossType === "uncontrolled") return { text: "uncontrolled X", bad: true };
    return { text: "OK", bad: false };
  }
  function doorMatch(door, ops, query, sys) {
    var q = t(query).trim().toLowerCase();
    if (!q) return true;
    return [door.door, door.location, door.cyl].concat(ops.map(function (s) { return shown(sys, s); }))
      .some(function (v) { return t(v).toLowerCase().indexOf(q) >= 0; });
  }

  function qtyOf(r) { var n = Number(obj(r).qty); return isFinite(n) && n >= 1 ? n : 1; }
  // Keys cut by symbol: one row per symbol in the key list's order, unknown symbols last by their
  // displayed symbol (numbers in numeric order); with the total.
  function cutBySymbol(issues, keys, sys) {
    var order = {}, sums = {}, total = 0;
    arr(keys).forEach(function (k, i) { if (!(k.symbol in order)) order[k.symbol] = i; });
    arr(issues).forEach(function (r) {
      var s = t(obj(r).symbol).trim();
      if (!s) return;
      sums[s] = (sums[s] || 0) + qtyOf(r);
      total += qtyOf(r);
    });
    var rows = Object.keys(sums).sort(function (a, b) {
      var ia = a in order, ib = b in order;
      if (ia && ib) return order[a] - order[b];
      if (ia !== ib) return ia ? -1 : 1;
      return shown(sys, a).localeCompare(shown(sys, b), undefined, { numeric: true });
    }).map(function (s) { return { symbol: s, qty: sums[s] }; });
    return { rows: rows, total: total };
  }

  // The notice on a job site's tabs. view: RvCust.siteView's answer.
  function bannerTail(view) {
    if (!view.picked) return [" - this location's keys aren't picked yet in Tessary Bitwell, so every key shows; its own doors and key records show."];
    var n = view.keys.length;
    return [" - showing ", { b: "this location's" }, " " + n + " key" + (n === 1 ? "" : "s") + ", its doors and its key records."];
  }

  // A door's pinning chart in the platform's chamber order: the position labels and the rows the
  // pinning gives (L-pin, or Bottom, Master, Build-up, Control master and Top or Driver); an
  // empty cell is "–".
  function topText(spec, top, letter) {
    if (top === null || top === undefined) return "";
    if (spec.topPinRule === "lengthByPlug") return Number(top).toFixed(3).replace(/^0/, "") + "\"";
    return String(top) + (letter || "");
  }
  function chartRows(res, spec) {
    var order = LOGIC.chamberOrder(spec), suffix = obj(spec.pinSuffix), ml = t(suffix.master), rows = [];
    var add = function (label, fn) {
      rows.push({ label: label, cells: order.map(function (i) { var v = fn(res.chambers[i], i); return v === "" || v === null || v === undefined ? "–" : String(v); }) });
    };
    var most = function (k) { return Math.max.apply(null, [0].concat(res.chambers.map(function (c) { return c[k].length; }))); };
    if (spec.topPinRule === "lpin") {
      add("L-pin", function (c) { return c.lpin || ""; });
      return { head: order.map(function (i) { return LOGIC.posLabel(spec, i); }), rows: rows };
    }
    add("Bottom", function (c, i) { return LOGIC.fmtDepth(spec, i, c.bottom) + (LOGIC.hasAngles(spec) ? t(c.angle) : t(suffix.bottom)); });
    var layers = most("masters");
    for (var j = 0; j < layers; j++) {
      (function (j) { add(layers > 1 ? "Master " + (j + 1) : "Master", function (c) { return c.masters[j] === undefined ? "" : c.masters[j] + ml; }); })(j);
    }
    var ctl = !!res.control && !res.medIc;
    if (ctl) {
      add("Build-up", function (c) { return c.buildUp > 0 ? c.buildUp + ml : ""; });
      for (var n = most("ctlMasters"), k = 0; k < n; k++) {
        (function (k) { add("Control master", function (c) { return c.ctlMasters[k] === undefined ? "" : c.ctlMasters[k] + ml; }); })(k);
      }
    }
    if (res.chambers.some(function (c) { return c.top !== null && c.top !== undefined; })) {
      add(spec.topPinRule === "stackTotal" ? "Driver" : "Top", function (c) { return topText(spec, c.top, ctl ? ml : ""); });
    }
    return { head: order.map(function (i) { return LOGIC.posLabel(spec, i); }), rows: rows };
  }

  return { NOT_ON_PHONE: NOT_ON_PHONE, OFFLINE_NOTICE: OFFLINE_NOTICE, specOf: specOf, keyList: keyList, shown: shown, bitsText: bitsText,
    keySearch: keySearch, keyDepth: keyDepth, doorStatus: doorStatus, doorMatch: doorMatch, qtyOf: qtyOf, cutBySymbol: cutBySymbol,
    bannerTail: bannerTail, chartRows: chartRows };
})();
if (typeof module !== "undefined") module.exports = RvKeys;
