"use strict";
// The board's rules on plain data: which section a work order is in, the order of a technician's
// section, the filter boxes, overdue, the route cache, the touch gesture and the delete checks.
// Nothing here touches the page, so node runs it with a fake clock; the board screen calls it.

// In node (the tests) the kit comes by require; in the page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../../shared/webui/kit.js"));

const BOARD = (function () {
  const low = (v) => textOf(v).trim().toLowerCase();

  const CLOSED = ["done", "cancel"];
  const STATUS_ORDER = ["new", "scheduled", "dispatched", "enroute", "onsite", "hold", "sent", "progress", "ready", "done", "cancel"];
  const PRIORITIES = [["normal", "Normal"], ["urgent", "Urgent"], ["emergency", "Emergency"]];
  // Who holds an order with the key shop is the call screen's rule, one for both screens.
  const CALL = typeof WCR !== "undefined" ? WCR : require("../../../../shared/webui/callrules.js");
  const KEY_SHOP = CALL.KEY_SHOP;
  // The purchase-order rules are the phone's too: one copy in the shared module.
  const PO = typeof WPO !== "undefined" ? WPO : require("../../../../shared/webui/porules.js");
  const PO_LATE_SINCE = PO.PO_LATE_SINCE;

  const statusOf = (o) => (STATUS_ORDER.includes(textOf(o && o.status)) ? o.status : "new");
  const isClosed = (o) => CLOSED.includes(textOf(o && o.status));

  // ---- technicians ----
  const isShopName = CALL.isShopName;
  const toBitwell = CALL.withKeyShop;

  const onQuotes = (o) => o.quoteWait === true && !textOf(o.tech).trim() && o.bitwell !== true;

  function lead(o) {
    return toBitwell(o) ? "" : textOf(o.tech).trim();
  }

  // The other technicians: trimmed, no empties, not the lead, no repeats (any letter case).
  function moreTechs(o) {
    const seen = new Set([low(lead(o))]);
    const out = [];
    for (const t of Array.isArray(o.moreTechs) ? o.moreTechs : []) {
      const n = typeof t === "string" ? t.trim() : "";
      if (!n || seen.has(n.toLowerCase())) continue;
      seen.add(n.toLowerCase());
      out.push(n);
    }
    return out;
  }

  const techsOn = (o) => [lead(o), ...moreTechs(o)].filter(Boolean);
  const isOn = (o, name) => !!low(name) && techsOn(o).some((t) => t.toLowerCase() === low(name));
  const techList = (ds) => (Array.isArray(ds && ds.techs) ? ds.techs : [])
    .filter((t) => typeof t === "string" && t.trim() && !isShopName(t)).map((t) => t.trim());
  const techKey = (name) => low(name);

  // A card's technician list: the listed technicians (with the order's own lead when it isn't
  // listed) and the chosen value, "@shop", "@quotes", the listed name the lead is (letter case
  // and blanks aside, as the sections read it), or "".
  function techChoice(o, ds) {
    const techs = techList(ds);
    const l = lead(o);
    const listed = l ? techs.find((t) => t.toLowerCase() === l.toLowerCase()) : "";
    const cur = toBitwell(o) ? "@shop" : onQuotes(o) ? "@quotes" : listed || l;
    return { names: l && !listed ? [...techs, l] : techs, cur };
  }

  // ---- parts ----
  // Whether the order waits on parts; pos null (the list isn't loaded) means nothing waits.
  const woWaitsOnParts = (o, pos) => PO.woWaitsOnParts(o, pos, !!lead(o) || toBitwell(o));
  const secondWeekdayEnd = PO.secondWeekdayEnd;
  const isOverdue = PO.isOverdue;

  // An Unassigned order whose quote was accepted: "" (none), "ok", or "late" once more than two
  // weekdays passed since the acceptance.
  function quoteAccepted(o, ctx) {
    const at = Date.parse(textOf(o.quoteAcceptedAt));
    if (!Number.isFinite(at) || lead(o) || toBitwell(o) || woWaitsOnParts(o, ctx.pos)) return "";
    return ctx.now > secondWeekdayEnd(at) ? "late" : "ok";
  }

  // ---- the filter boxes ----
  const BOARD_BOXES = [
    { key: "open", label: "Open calls", hot: false, match: (o) => !isClosed(o) },
    { key: "emergency", label: "Emergency", hot: true, match: (o) => !isClosed(o) && o.priority === "emergency" },
    { key: "today", label: "Due today", hot: false, match: (o, c) => !isClosed(o) && textOf(o.due) === c.today },
    { key: "overdue", label: "Overdue", hot: true, match: (o, c) => isOverdue(o, c) },
    { key: "scheduled", label: "Scheduled", hot: false, match: (o) => o.status === "scheduled" },
    { key: "hold", label: "Needs follow-up", hot: true, match: (o) => o.status === "hold" },
    { key: "bitwell", label: "With key shop", hot: false, match: (o) => o.status === "sent" || o.status === "progress" },
    { key: "ready", label: "Ready for pickup / delivery", hot: false, match: (o) => o.status === "ready" },
    { key: "done", label: "Completed", hot: false, match: (o) => o.status === "done" },
    { key: "cancel", label: "Cancelled", hot: false, match: (o) => o.status === "cancel" },
    { key: "all", label: "All", hot: false, match: () => true },
  ];
  const boxOf = (key) => BOARD_BOXES.find((b) => b.key === key) || BOARD_BOXES[0];

  // ---- order of work ----
  const PRIO_RANK = { emergency: 0, urgent: 1, normal: 2 };
  const prioRank = (o) => (textOf(o.priority) in PRIO_RANK ? PRIO_RANK[o.priority] : 2);
  const noNum = (o) => {
    const m = /(\d+)\D*(\d*)$/.exec(textOf(o.no));
    return m ? Number(m[1]) * 1e6 + Number(m[2] || 0) : 0;
  };
  // Days and times as stored ("2026-12-29", ISO times) sort by their characters; no collation needed.
  const byChars = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

  // Each sort reads an order's number once (a section sorts its orders on every redraw).
  function fallbackSort(today) {
    const nums = new Map();
    const num = (o) => {
      let n = nums.get(o);
      if (n === undefined) nums.set(o, (n = noNum(o)));
      return n;
    };
    return (a, b) =>
      prioRank(a) - prioRank(b) ||
      byChars(textOf(a.due) || today, textOf(b.due) || today) ||
      byChars(textOf(a.created), textOf(b.created)) ||
      num(a) - num(b);
  }

  // The phone layout's order: open before closed, on site, on the way, priority, due day (missing
  // last), window, and the newest number first.
  function phoneSort(a, b) {
    const stage = (o) => (o.status === "onsite" ? 0 : o.status === "enroute" ? 1 : 2);
    return Number(isClosed(a)) - Number(isClosed(b)) || stage(a) - stage(b) || prioRank(a) - prioRank(b) ||
      (textOf(a.due) || "9999").localeCompare(textOf(b.due) || "9999") || textOf(a.window).localeCompare(textOf(b.window)) || noNum(b) - noNum(a);
  }

  const dayOf = (o, today) => (textOf(o.due) && textOf(o.due) > today ? textOf(o.due) : today);

  // ---- routes ----
  // The newest phone route of a technician.
  function phoneRoute(proutes, name) {
    let best = null;
    for (const r of Array.isArray(proutes) ? proutes : []) {
      if (!isObj(r) || low(r.tech) !== low(name)) continue;
      if (!best || textOf(r.at) > textOf(best.at)) best = r;
    }
    return best;
  }

  // The phone route counts when it is today's, covers exactly these orders and was made under the
  // dispatcher's order that stands now.
  function phoneRouteCurrent(pr, ids, droute, today) {
    if (!pr || textOf(pr.day) !== today) return false;
    const stops = [...(Array.isArray(pr.order) ? pr.order : []).map((s) => textOf(s && s.id)),
      ...(Array.isArray(pr.unlocated) ? pr.unlocated.map((u) => textOf(isObj(u) ? u.id : u)) : [])];
    const want = new Set(ids);
    if (stops.length !== want.size || !stops.every((id) => want.has(id))) return false;
    if (droute) return pr.zurireduSet === true && textOf(pr.zurireduAt) === textOf(droute.at);
    return !pr.zurireduSet;
  }

  const ROUTE_FRESH_MS = 15 * 60 * 1000;
  const ROUTE_RETRY_MS = 5 * 60 * 1000;

  // Whether the office route must be asked for: a new key, or an old answer, or a failure retried.
  // entry: {key, result, at, busy, error}.
  function routeDue(entry, key, now) {
    if (!entry || entry.key !== key) return true;
    if (entry.busy) return false;
    if (entry.error) return now - entry.at >= ROUTE_RETRY_MS;
    return now - entry.at >= ROUTE_FRESH_MS;
  }

  // What the section shows of the office route for this key: the answer when it is for these stops;
  // while a new answer is asked for, the last one's order (so the cards keep their places); else
  // nothing.
  // Returns {source: "office" | "busy" | "error" | "none", route}.
  function routeView(entry, key) {
    if (!entry) return { source: "none", route: null };
    if (entry.key === key && entry.result) return { source: "office", route: entry.result };
    const last = entry.result || entry.prev;
    // The last answer's places only: its drive legs were for other stops.
    if (entry.busy) return { source: "busy", route: last && Array.isArray(last.order) ? { order: last.order.map((x) => ({ id: textOf(x && x.id) })) } : null };
    if (entry.key === key && entry.error) return { source: "error", route: null };
    return { source: "none", route: null };
  }

  // The start address: where the technician was last on site or finished a job today, on any of
  // their orders (one put on hold after the visit counts too).
  function startOrder(orders, name, today) {
    let best = null;
    let at = "";
    for (const o of orders) {
      if (!isObj(o) || !isOn(o, name)) continue;
      for (const e of Array.isArray(o.history) ? o.history : []) {
        if (!isObj(e) || !["onsite", "done"].includes(e.status)) continue;
        const t = textOf(e.at);
        const d = Date.parse(t);
        if (!Number.isFinite(d) || ymdLocal(d) !== today) continue;
        if (t > at) [best, at] = [o, t];
      }
    }
    return best;
  }

  function ymdLocal(ms) {
    const d = new Date(ms);
    const p = (n) => String(n).padStart(2, "0");
    return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate());
  }

  const firstRank = (o) => (o.status === "onsite" ? 1 : o.status === "enroute" ? 2 : o.priority === "emergency" ? 3 : 0);

  // A technician's section. ctx: {today, orders, droute ({order, at} or null), route ({order: [{id,
  // legSec, legM}]} or null), pos (purchase orders or null)}. Returns the fixed orders, the day
  // groups of movable orders ({day, items: [{o, leg, notPlaced}]}), the held and the closed ones,
  // and the candidates for today (the stops of the route).
  function laneOrder(name, ctx) {
    const today = ctx.today;
    const fb = fallbackSort(today);
    const mineAll = ctx.orders.filter((o) => isObj(o) && isOn(o, name) && !toBitwell(o));
    const mine = mineAll.filter((o) => !isClosed(o) && !woWaitsOnParts(o, ctx.pos));
    const held = mine.filter((o) => o.status === "hold").sort(fb);
    const cand = mine.filter((o) => o.status !== "hold");
    const fixed = [...cand.filter((o) => o.status === "onsite"), ...cand.filter((o) => o.status === "enroute")].sort((a, b) =>
      (a.status === b.status ? 0 : a.status === "onsite" ? -1 : 1) || fb(a, b));
    const forToday = cand.filter((o) => !textOf(o.due) || textOf(o.due) <= today);
    const rest = forToday.filter((o) => !fixed.includes(o));
    // A job the technician is at (or driving to) leads the section whatever day it is for.
    const later = cand.filter((o) => !forToday.includes(o) && !fixed.includes(o)).sort((a, b) => byChars(textOf(a.due), textOf(b.due)) || fb(a, b));
    const routePos = new Map();
    const routeIds = ctx.route && Array.isArray(ctx.route.order) ? ctx.route.order.map((s) => textOf(s && s.id)) : [];
    routeIds.forEach((id, i) => routePos.set(id, i));
    const byRoute = (list) => {
      const placed = list.filter((o) => routePos.has(o.id)).sort((a, b) => routePos.get(a.id) - routePos.get(b.id));
      return [...placed, ...list.filter((o) => !routePos.has(o.id)).sort(fb)];
    };
    const dro = ctx.droute && Array.isArray(ctx.droute.order) ? ctx.droute.order.map(str) : null;
    let todays;
    const notPlaced = new Set();
    if (dro && dro.length) {
      const inDro = new Set(dro);
      const emerg = byRoute(rest.filter((o) => !inDro.has(o.id) && o.priority === "emergency"));
      const listed = dro.map((id) => rest.find((o) => o.id === id)).filter(Boolean);
      const others = byRoute(rest.filter((o) => !inDro.has(o.id) && o.priority !== "emergency"));
      others.forEach((o) => notPlaced.add(o.id));
      emerg.forEach((o) => notPlaced.add(o.id));
      todays = [...emerg, ...listed, ...others];
    } else {
      todays = byRoute(rest);
    }
    // Drive legs: shown only when the route's stop before is the card shown before.
    const legOf = new Map();
    const shown = [...fixed, ...todays];
    shown.forEach((o, i) => {
      if (o.status === "onsite" || !routePos.has(o.id)) return;
      const at = routePos.get(o.id);
      const prevRoute = at > 0 ? routeIds[at - 1] : null;
      const prevShown = i > 0 ? shown[i - 1].id : null;
      if (prevRoute === prevShown) legOf.set(o.id, ctx.route.order[at]);
    });
    const groups = [{ day: today, items: todays.map((o) => ({ o, leg: legOf.get(o.id) || null, notPlaced: notPlaced.has(o.id) })) }];
    for (const o of later) {
      const day = textOf(o.due);
      let g = groups.find((x) => x.day === day);
      if (!g) groups.push((g = { day, items: [] }));
      g.items.push({ o, leg: null, notPlaced: !!(dro && dro.length && !dro.includes(o.id)) });
    }
    const closed = mineAll.filter(isClosed).sort((a, b) => byChars(textOf(b.updated), textOf(a.updated))).slice(0, 30);
    return { fixed: fixed.map((o) => ({ o, leg: legOf.get(o.id) || null })), groups, held, closed, stops: forToday,
      legOf };
  }

  // Drive time: whole minutes (at least 1), past an hour as hours and minutes.
  function driveTime(sec) {
    const m = Math.max(1, Math.round(Number(sec) / 60));
    return m >= 60 ? Math.floor(m / 60) + " h " + (m % 60) + " min" : m + " min";
  }

  // A card's drive leg: "🚗 " + the minutes + " · " + the miles (one decimal under 10); "" without
  // a drive before it (the first stop of a route without a start).
  function legText(leg) {
    const sec = Number(leg && leg.legSec);
    if (!(sec > 0)) return "";
    const mi = Number(leg.legM) / 1609.34;
    // Rounded first, so 9.96 miles reads "10", not "10.0".
    const tenths = Math.round(mi * 10) / 10;
    const miles = !(mi > 0) ? "" : " \u00b7 " + (tenths < 10 ? tenths.toFixed(1) : String(Math.round(mi))) + " mi";
    return "\u{1F697} " + driveTime(sec) + miles;
  }

  // ---- drive times ----
  // The minutes of a trip that arrived with minutes, else null: a trip without them is in no
  // average.
  function tripMinutes(t) {
    if (!isObj(t) || !t.arrived) return null;
    const m = typeof t.minutes === "string" ? t.minutes.trim() : t.minutes;
    if (typeof m !== "number" && !(typeof m === "string" && m)) return null;
    return Number.isFinite(Number(m)) ? Number(m) : null;
  }

  // Per technician (trimmed, as first met) the minutes of all their trips that arrived with
  // minutes, and of those that arrived since the moment `since` (ms).
  function driveLists(orders, since) {
    const by = new Map();
    for (const o of Array.isArray(orders) ? orders : []) {
      for (const t of isObj(o) && Array.isArray(o.trips) ? o.trips : []) {
        const m = tripMinutes(t);
        const tech = textOf(t && t.tech).trim();
        if (m === null || !tech) continue;
        const s = by.get(tech) || { all: [], recent: [] };
        s.all.push(m);
        if (Date.parse(t.arrived) >= since) s.recent.push(m);
        by.set(tech, s);
      }
    }
    return by;
  }

  // ---- drops ----
  // Whether a card can be dragged: a movable place, not fixed, not closed and not held.
  const cardDrags = (o, at) => !!at.movable && !at.fixed && !isClosed(o) && o.status !== "hold";

  // The new dispatcher's order after a drop: the movable ids with the dropped one put at index
  // (index counted among the movable cards; past the end means last).
  function placeIn(movable, id, index) {
    const rest = movable.filter((x) => x !== id);
    const at = Math.max(0, Math.min(index, rest.length));
    return [...rest.slice(0, at), id, ...rest.slice(at)];
  }

  // ▲ (-1) or ▼ (+1): swap with the nearest movable order of the same day group. null when none.
  function stepIn(groupIds, allIds, id, dir) {
    const i = groupIds.indexOf(id);
    const j = i + dir;
    if (i < 0 || j < 0 || j >= groupIds.length) return null;
    const out = allIds.slice();
    const a = out.indexOf(id);
    const b = out.indexOf(groupIds[j]);
    if (a < 0 || b < 0) return null;
    [out[a], out[b]] = [out[b], out[a]];
    return out;
  }

  // A move made again on the list another dispatcher saved meanwhile (theirs): sent is the list
  // this board sent, base the list it had before the move, moved the card that was placed (null
  // when cards were only taken out). What this board took out goes; the moved card, and cards this
  // board listed for the first time that the other list lacks, go after the nearest card before
  // them in sent that the list holds (first when none); cards the other dispatcher took out stay
  // out, and everything else keeps the other dispatcher's order. An empty sent stays empty.
  function redoMove(theirs, sent, base, moved) {
    if (!sent.length) return [];
    const out = theirs.filter((x) => x !== moved && (sent.includes(x) || !base.includes(x)));
    if (moved === null || moved === undefined) return out;
    sent.forEach((id, i) => {
      if (id !== moved && (out.includes(id) || base.includes(id))) return;
      let at = 0;
      for (let k = i - 1; k >= 0; k--) {
        const p = out.indexOf(sent[k]);
        if (p >= 0) {
          at = p + 1;
          break;
        }
      }
      out.splice(at, 0, id);
    });
    return out;
  }

  // ---- touch drag ----
  // A press lifts a card after 450 ms when the finger moved no more than 10 px; moving further
  // first is a scroll. While lifted, a finger within 70 px of the top or bottom edge scrolls.
  const GESTURE = { holdMs: 450, slopPx: 10, edgePx: 70, buzzMs: 15 };

  function gesture() {
    let st = "idle";
    let x0 = 0;
    let y0 = 0;
    let t0 = 0;
    return {
      get state() {
        return st;
      },
      down(x, y, t) {
        st = "pressed";
        [x0, y0, t0] = [x, y, t];
      },
      // Returns "lift" once when the card lifts, else the state.
      move(x, y, t) {
        if (st === "pressed") {
          if (Math.hypot(x - x0, y - y0) > GESTURE.slopPx) st = "scroll";
          else if (t - t0 >= GESTURE.holdMs) {
            st = "drag";
            return "lift";
          }
        }
        return st;
      },
      tick(t) {
        if (st === "pressed" && t - t0 >= GESTURE.holdMs) {
          st = "drag";
          return "lift";
        }
        return st;
      },
      up() {
        const was = st;
        st = "idle";
        return was === "drag" ? "drop" : "none";
      },
    };
  }

  // Scroll step near an edge while dragging: negative up, positive down, 0 elsewhere.
  function edgeScroll(y, height) {
    if (y < GESTURE.edgePx) return -Math.ceil((GESTURE.edgePx - y) / 4);
    if (y > height - GESTURE.edgePx) return Math.ceil((y - (height - GESTURE.edgePx)) / 4);
    return 0;
  }

  // ---- paperwork and deletion ----
  // The paperwork rule is the phone's too: one copy in the shared module.
  const PAPER = typeof WPAPER !== "undefined" ? WPAPER : require("../../../../shared/webui/paperwork.js");
  const unsignedDocs = (o) => PAPER.unsignedDocs(o);

  const invoiceOf = (o) => (isObj(o.invoice) ? o.invoice : null);
  const invoiceVoid = (o) => !!invoiceOf(o) && o.invoice.void !== undefined && o.invoice.void !== null;
  const deleteOffered = (o) => textOf(o.status).trim() === "cancel" || invoiceVoid(o);

  // The checks made on the page's copy. qb (the accounting state as last loaded, or null): {name,
  // outbox: ids with a job waiting, results: id -> {status, qbRefNumber}}.
  function deleteBlock(o, qb) {
    if (!deleteOffered(o)) return "Only a cancelled work order (or one whose invoice is cancelled) can be deleted. Cancel it first.";
    if (invoiceOf(o) && !invoiceVoid(o)) {
      return "This work order has invoice " + textOf(o.invoice.no).trim() + ". Cancel the invoice first, then delete the work order.";
    }
    if (!qb) return "";
    const name = textOf(qb.name) || "QuickBooks";
    if (Array.isArray(qb.outbox) && qb.outbox.includes(o.id)) return "This invoice is waiting to go to " + name + ". Use Cancel posting first.";
    const r = isObj(qb.results) && isObj(qb.results[o.id]) ? qb.results[o.id] : null;
    if (r && r.status === "posted") {
      return "This invoice is in " + name + " (#" + textOf(r.qbRefNumber) + "). Void or delete it in " + name + " - it can't be deleted here.";
    }
    return "";
  }

  const deleteTyped = (answer) => typeof answer === "string" && answer.trim().toUpperCase() === "DELETE";

  return {
    CLOSED, STATUS_ORDER, PRIORITIES, KEY_SHOP, PO_LATE_SINCE, BOARD_BOXES, GESTURE, ROUTE_FRESH_MS, ROUTE_RETRY_MS,
    statusOf, isClosed, toBitwell, onQuotes, lead, moreTechs, techsOn, isOn, techList, techKey, techChoice, woWaitsOnParts, isOverdue,
    boxOf, quoteAccepted, fallbackSort, phoneSort, dayOf, phoneRoute, phoneRouteCurrent, routeDue, routeView, startOrder, firstRank, laneOrder, driveTime, legText, placeIn,
    stepIn, redoMove, cardDrags, tripMinutes, driveLists, gesture, edgeScroll, unsignedDocs, deleteOffered, deleteBlock, deleteTyped, secondWeekdayEnd,
  };
})();

if (typeof module !== "undefined") module.exports = BOARD;
