// The phone's work rules without the page, so node can test them: work types and teams, my open
// work orders and their order on the home screen, open offers, the caller picked from a signature
// card, the time clock's state after waiting punches and vacation days, today's stops, the plan
// key, the GPS trail and the route's times and distances.
// In node (the tests) the kit and the shared PO rules come by require; in the page they load first.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"));
  globalThis.WPO = require("../../../shared/webui/porules.js");
}
var RvWork = (function () {
  "use strict";
  var low = function (v) { return textOf(v).trim().toLowerCase(); };
  var CLOSED = ["done", "cancel"];
  var isClosed = function (o) { return CLOSED.indexOf(textOf(o && o.status)) >= 0; };

  // ---- types, teams ----
  var KEY_TYPES = ["Key order - duplicate keys", "Key order - new keys / additional keys"];
  var SHORT = { "Key order - duplicate keys": "Key order", "Key order - new keys / additional keys": "Key order",
    "New key system / quote": "New key system", "Lock repair / service call": "Lock repair" };
  function typeShort(t) { return Object.prototype.hasOwnProperty.call(SHORT, t) ? SHORT[t] : textOf(t); }
  function isKeyOrder(o) { return KEY_TYPES.indexOf(textOf(o && o.type)) >= 0; }

  // The tech trimmed, then the other technicians trimmed, without blanks or the tech again; none
  // without a tech.
  function team(o) {
    var lead = textOf(o && o.tech).trim();
    if (!lead) return [];
    var out = [lead];
    (Array.isArray(o.moreTechs) ? o.moreTechs : []).forEach(function (t) {
      var n = textOf(t).trim();
      if (n && n.toLowerCase() !== lead.toLowerCase()) out.push(n);
    });
    return out;
  }
  function assigned(o, me) {
    return !!low(me) && team(o).some(function (t) { return t.toLowerCase() === low(me); });
  }
  // ctx.wostatus: the parts status feed's orders, null without PO data.
  function myOpen(orders, me, ctx) {
    return (orders || []).filter(function (o) {
      return isObj(o) && assigned(o, me) && !isClosed(o) && !WPO.partsOrdered(o, ctx && ctx.wostatus);
    });
  }
  function overdue(o, ctx) { return WPO.isOverdue(o, ctx); }

  // A key order's keys on its list item: the cut count, " × " and the symbol (or the office's
  // description), joined by ", "; empty lines left out.
  function keysText(keys) {
    return (Array.isArray(keys) ? keys : []).map(function (k) {
      var what = isObj(k) ? textOf(k.symbol).trim() || textOf(k.desc).trim() : "";
      if (!what) return "";
      var n = Number(k.qty);
      return (isFinite(n) && n > 0 ? Math.floor(n) : 1) + " × " + what;
    }).filter(Boolean).join(", ");
  }

  // ---- the order of work ----
  var PRIO = { emergency: 0, urgent: 1, normal: 2 };
  var STAGE = { onsite: 0, enroute: 1, dispatched: 2, hold: 4 };
  var prio = function (o) { return Object.prototype.hasOwnProperty.call(PRIO, o.priority) ? PRIO[o.priority] : 2; };
  var stage = function (o) { return Object.prototype.hasOwnProperty.call(STAGE, o.status) ? STAGE[o.status] : 3; };
  function baseCompare(a, b) {
    var da = textOf(a.due), db = textOf(b.due);
    return prio(a) - prio(b) || stage(a) - stage(b) ||
      (da && db ? da.localeCompare(db) : da ? -1 : db ? 1 : 0) || textOf(a.created).localeCompare(textOf(b.created));
  }
  // The home screen's order: the base sort, or with the dispatcher's stop order (ctx.droute
  // {order}) work for today first, then on site, on the way, emergencies he didn't place, his
  // stops in his order, the rest, and Needs follow-up last.
  function homeSort(list, ctx) {
    var order = ctx && isObj(ctx.droute) && Array.isArray(ctx.droute.order) ? ctx.droute.order : null;
    var out = list.slice();
    if (!order || !order.length) return out.sort(baseCompare);
    var today = ctx.today;
    var later = function (o) { return o.status !== "enroute" && o.status !== "onsite" && !!textOf(o.due) && textOf(o.due) > today ? 1 : 0; };
    var rank = function (o) {
      if (o.status === "hold") return [2, 0];
      if (o.status === "onsite") return [0, 0];
      if (o.status === "enroute") return [0, 1];
      var at = order.indexOf(o.id);
      if (at < 0 && o.priority === "emergency") return [0, 2];
      if (at >= 0) return [0, 3 + at / 1e6];
      return [0, 4];
    };
    return out.sort(function (a, b) {
      var ra = rank(a), rb = rank(b);
      return ra[0] - rb[0] || later(a) - later(b) || ra[1] - rb[1] || baseCompare(a, b);
    });
  }

  // ---- offers ----
  var DAY_MS = 24 * 3600 * 1000;
  // The order's offer to me while it is open, else null.
  function openOffer(o, me, now) {
    var f = isObj(o && o.offer) ? o.offer : null;
    if (!f || !textOf(f.from).trim() || !textOf(f.to).trim()) return null;
    if (low(f.from) !== low(o.tech) || (me !== undefined && low(f.to) !== low(me))) return null;
    if (["done", "cancel", "enroute", "onsite"].indexOf(textOf(o.status)) >= 0) return null;
    var at = Date.parse(textOf(f.at));
    if (!Number.isFinite(at) || now - at >= DAY_MS) return null;
    var undone = (Array.isArray(o.history) ? o.history : []).some(function (h) {
      var note = textOf(h && h.note);
      var t = Date.parse(textOf(h && h.at));
      return (note.indexOf("Assigned to") === 0 || note.indexOf("Unassigned") === 0) && Number.isFinite(t) && t > at;
    });
    return undone ? null : f;
  }

  // Home's "Offered to you" (open offers to me) and "Unassigned work orders" (when claimWOs is on,
  // not waiting on a quote), each in the base order of work.
  function poolLists(data, me, now, claim) {
    var list = function (v) { return (Array.isArray(v) ? v : []).filter(isObj); };
    return {
      offered: list(data && data.offers).filter(function (o) { return !!openOffer(o, me, now); }).sort(baseCompare),
      unassigned: claim ? list(data && data.unassigned).filter(function (o) { return o.quoteWait !== true; }).sort(baseCompare) : [],
    };
  }

  // ---- the caller on a signature card ----
  // The card's name the caller is, once: the same name (any case), or one containing it, or one
  // containing all his words of two or more letters (at least two such words); "" when none.
  function callerPick(caller, names) {
    var c = low(caller);
    if (!c) return "";
    var list = (names || []).map(function (n) { return textOf(n).trim(); }).filter(Boolean);
    var hit = list.filter(function (n) { return n.toLowerCase() === c; })[0] ||
      list.filter(function (n) { return n.toLowerCase().indexOf(c) >= 0; })[0];
    if (hit) return hit;
    var words = c.split(/[^a-z0-9']+/).filter(function (w) { return w.length >= 2; });
    if (words.length < 2) return "";
    return list.filter(function (n) {
      var l = n.toLowerCase();
      return words.every(function (w) { return l.indexOf(w) >= 0; });
    })[0] || "";
  }

  // ---- the time clock ----
  var PUNCH_STATE = { "in": "in", back: "in", lunch: "lunch", out: "off" };
  // The office's {state, since} advanced by the punches still waiting on the phone, in order.
  function clockState(tc, waiting) {
    var s = { state: (tc && tc.state) || "unknown", since: (tc && tc.since) || "" };
    (waiting || []).forEach(function (p) {
      if (!p || !Object.prototype.hasOwnProperty.call(PUNCH_STATE, p.kind)) return;
      s = { state: PUNCH_STATE[p.kind], since: p.at || s.since };
    });
    return s;
  }
  // The Monday-to-Friday days from the first to the last day off (YYYY-MM-DD, calendar days).
  function vacationDays(from, to) {
    var m1 = /^(\d{4})-(\d{2})-(\d{2})$/.exec(textOf(from)), m2 = /^(\d{4})-(\d{2})-(\d{2})$/.exec(textOf(to || from));
    if (!m1 || !m2) return 0;
    var a = Date.UTC(+m1[1], m1[2] - 1, +m1[3]), b = Date.UTC(+m2[1], m2[2] - 1, +m2[3]);
    var n = 0;
    for (var t = a; t <= b && n < 400; t += DAY_MS) {
      var d = new Date(t).getUTCDay();
      if (d !== 0 && d !== 6) n++;
    }
    return n;
  }

  // ---- today's route ----
  function frontRank(o) { return o.status === "onsite" ? 1 : o.status === "enroute" ? 2 : o.priority === "emergency" ? 3 : 0; }
  // sorted: my open work orders in the list's order; addrOf(o): the address text.
  function todayStops(sorted, today, addrOf) {
    return sorted.filter(function (o) { return o.status !== "hold" && (!textOf(o.due) || textOf(o.due) <= today); })
      .map(function (o) { return { id: o.id, addr: addrOf(o), first: frontRank(o) }; });
  }
  function planKey(stops, droute) {
    var d = isObj(droute) ? textOf(droute.at) + ":" + (Array.isArray(droute.order) ? droute.order.join(",") : "") : "";
    return stops.map(function (s) { return [s.id, s.addr, s.first].join("|"); }).join("~") + "#" + d;
  }
  var PLAN_FRESH_MS = 10 * 60 * 1000;
  // Whether a kept plan may be drawn again without asking the office.
  function planReusable(kept, key, now) { return !!kept && kept.key === key && now - kept.at < PLAN_FRESH_MS; }

  // Great-circle metres on a sphere of 6,371,000 m.
  function metres(a, b) {
    var r = Math.PI / 180, R = 6371000;
    var dLat = (b.lat - a.lat) * r, dLng = (b.lng - a.lng) * r;
    var h = Math.sin(dLat / 2) * Math.sin(dLat / 2) + Math.cos(a.lat * r) * Math.cos(b.lat * r) * Math.sin(dLng / 2) * Math.sin(dLng / 2);
    return 2 * R * Math.asin(Math.min(1, Math.sqrt(h)));
  }
  // One fix on the trail {m, n, last, t}: a fix worse than 60 m or under 25 m from the last point is
  // skipped; a jump faster than 50 m/s moves the point without adding distance. Gives the new trail.
  function trailStep(trail, fix) {
    var tr = { m: trail.m || 0, n: trail.n || 0, last: trail.last || null, t: trail.t };
    if (!(fix.acc <= 60)) return tr;
    var p = { lat: fix.lat, lng: fix.lng, t: fix.t };
    if (!tr.last) return Object.assign(tr, { last: p, n: tr.n + 1 });
    var d = metres(tr.last, p);
    if (d < 25) return tr;
    var secs = Math.max(1, (p.t - tr.last.t) / 1000);
    if (d / secs <= 50) tr.m += d;
    tr.last = p;
    tr.n += 1;
    return tr;
  }
  function trailMiles(trail) { return Math.round(((trail && trail.m) || 0) / 1609.344 * 100) / 100; }

  // Whole minutes (at least 1) as "12 min" or "1 h 5 min"; miles with one decimal under 10.
  function driveTime(sec) {
    var m = Math.max(1, Math.round((Number(sec) || 0) / 60));
    return m < 60 ? m + " min" : Math.floor(m / 60) + " h" + (m % 60 ? " " + (m % 60) + " min" : "");
  }
  function miles(m) {
    var mi = (Number(m) || 0) / 1609.34;
    return (mi < 10 ? mi.toFixed(1) : String(Math.round(mi))) + " mi";
  }

  // One drive on the heading card; hm(iso) writes a time of day. Not a map: "".
  function tripLine(t, hm) {
    if (!isObj(t)) return "";
    var who = textOf(t.tech).trim() ? " (" + textOf(t.tech).trim() + ")" : "";
    if (!textOf(t.arrived)) return textOf(t.left) ? "On the way since " + hm(t.left) + who : "";
    var m = Number(t.miles);
    return "Drive time " + (Number(t.minutes) || 0) + " min" + (t.miles !== undefined && isFinite(m) ? ", " + m.toFixed(1) + " mi" : "") +
      " - left " + hm(t.left) + ", arrived " + hm(t.arrived) + who;
  }

  // The mark of an unassigned order made from an accepted quote: "✅ Quote accepted", or two work
  // days after the acceptance with no technician and no purchase order the warning; else "".
  function quoteMark(o, now, wostatus) {
    var at = Date.parse(textOf(o && o.quoteAcceptedAt));
    if (!isFinite(at) || o.quoteWait === true) return "";
    var w = isObj(wostatus) && isObj(wostatus[o.id]) ? wostatus[o.id] : null;
    var late = now > WPO.secondWeekdayEnd(at) && !textOf(o.tech).trim() && !(w && Number(w.n) > 0);
    return late ? "⚠ Quote accepted - needs attention" : "✅ Quote accepted";
  }

  // Home's quick buttons after the time clock, [route, label], each once its screen is on the
  // phone (has(route)) and its switch (opts) is on. A key shop person (bw {on, can}) gets only
  // quotes and purchase orders as his role allows (can null: no limits), receipts and accounting.
  var QUICK = [["systems", "Customers"], ["quotes", "Quotes & surveys", "", "quotes"], ["nw", "New work order", "newWOs"],
    ["pos", "Purchase orders", "", "pos"], ["rcpts", "Receipts"], ["acct", "💼 Accounting", "accounting"]];
  var SHOP_QUICK = ["quotes", "pos", "rcpts", "acct"];
  function quickButtons(has, opts, bw) {
    var shop = isObj(bw) && bw.on === true, can = shop && isObj(bw.can) ? bw.can : null;
    return QUICK.filter(function (q) {
      if (!has(q[0]) || (q[2] && !(opts && opts[q[2]]))) return false;
      if (!shop) return true;
      return SHOP_QUICK.indexOf(q[0]) >= 0 && (!q[3] || !can || can[q[3]] === true);
    }).map(function (q) { return [q[0], q[1]]; });
  }

  // A customer's tabs after the work order's own: [tab, label]; without a key system none of the
  // keying tabs.
  var CUST_TABS = [["info", "Overview"], ["surveys", "Surveys"], ["keys", "Keys"], ["doors", "Doors"], ["pinning", "Pinning"],
    ["records", "Key records"], ["quotes", "Quotes"], ["pos", "Purchase orders"], ["invoices", "Invoices"], ["card", "Sig card"]];
  var KEYED = ["keys", "doors", "pinning", "records", "card"];
  function custTabs(sys) {
    var none = isObj(sys) && sys.keySetup === "none";
    return CUST_TABS.filter(function (t) { return !none || KEYED.indexOf(t[0]) < 0; });
  }

  // An invoice left unsent: not cancelled, not marked sent, not paid, above 0, dated at or after
  // the start of the warning (local midnight of the shared cut-over day), and now past the end
  // (23:59:59.999 local) of the second weekday after its date.
  function invLate(inv, paid, now) {
    if (!isObj(inv) || (inv["void"] !== undefined && inv["void"] !== null) || isObj(inv.sent) || paid) return false;
    if (!(Number(inv.total) > 0)) return false;
    var at = Date.parse(textOf(inv.date));
    var p = WPO.PO_LATE_SINCE.split("-").map(Number);
    if (!isFinite(at) || at < new Date(p[0], p[1] - 1, p[2]).getTime()) return false;
    return now > WPO.secondWeekdayEnd(at);
  }

  // ---- the work to be done, and "What was done" ----
  var SCOPE_MAX = 4000;
  // Saving the edited work to be done: "same" (unchanged: nothing happens), "long" (refused),
  // "ask" (clearing it is asked first) or "post".
  function scopeEdit(old, typed) {
    var t = textOf(typed).trim();
    if (t === textOf(old).trim()) return "same";
    if (Array.from(t).length > SCOPE_MAX) return "long";
    return t ? "post" : "ask";
  }
  // The order's invoice unless voided (a missing or null `void` is not void).
  function liveInvoice(o) {
    var inv = o && o.invoice;
    return isObj(inv) && (inv["void"] === undefined || inv["void"] === null) ? inv : null;
  }
  // The pieces of "What was done", in order: "prebilled" (complete as already billed), "complete"
  // (to the invoice screen), "keysOnly" (keys delivered on a ready key order that has an invoice),
  // "followup", "invoice" (shown with its paid and sent state), "makeInvoice", "lastNote".
  function donePieces(o, me) {
    var mine = assigned(o, me), inv = liveInvoice(o), out = [];
    if (!isClosed(o) && mine) {
      if (inv && inv.prebill === true) out.push("prebilled");
      else {
        out.push("complete");
        if (isKeyOrder(o) && o.status === "ready" && inv) out.push("keysOnly");
      }
      out.push("followup");
    }
    if (o.status === "done") {
      if (inv) out.push("invoice");
      else if (mine) out.push("makeInvoice");
      if (!isKeyOrder(o)) out.push("lastNote");
    }
    return out;
  }
  // The surveys of the order not yet sent to the office (summaries as the survey copies list them);
  // completing asks first while there are any.
  function unsentSurveys(summaries, orderId) {
    return (Array.isArray(summaries) ? summaries : []).filter(function (s) {
      return isObj(s) && textOf(orderId) && textOf(s.orderId) === textOf(orderId) && s.status !== "submitted";
    });
  }
  // The note of the last step into "done" (later notes on the completed order are not it).
  function completionNote(o) {
    var h = Array.isArray(o && o.history) ? o.history : [], note = "";
    h.forEach(function (e, i) {
      var prev = i > 0 ? h[i - 1] : null;
      if (isObj(e) && e.status === "done" && !(isObj(prev) && prev.status === "done")) note = textOf(e.note);
    });
    return note;
  }

  return { typeShort: typeShort, isKeyOrder: isKeyOrder, team: team, assigned: assigned, myOpen: myOpen, overdue: overdue,
    baseCompare: baseCompare, homeSort: homeSort, openOffer: openOffer, poolLists: poolLists, callerPick: callerPick, clockState: clockState,
    vacationDays: vacationDays, frontRank: frontRank, todayStops: todayStops, planKey: planKey, planReusable: planReusable,
    metres: metres, trailStep: trailStep, trailMiles: trailMiles, driveTime: driveTime, miles: miles,
    invLate: invLate, custTabs: custTabs, quickButtons: quickButtons, quoteMark: quoteMark, keysText: keysText, tripLine: tripLine, scopeEdit: scopeEdit, liveInvoice: liveInvoice, donePieces: donePieces, completionNote: completionNote,
    unsentSurveys: unsentSurveys };
})();
if (typeof module !== "undefined") module.exports = RvWork;
