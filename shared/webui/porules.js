// The purchase-order rules the office board and the phone share, without the page: the cut-over
// day, parts waiting on an order, and overdue. One copy for both apps; node runs it for its tests
// against tests/fixtures/porules.cases.json.
// In node (the tests) the kit comes by require; in a page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"));
var WPO =
  (typeof WPO !== "undefined" && WPO) ||
  (function () {
    "use strict";

    // Completed orders whose parts arrived before the local midnight that begins this day are never
    // late by the PO rule. The programs' purchase-order code holds the same day under the same name.
    const PO_LATE_SINCE = "2026-11-14";
    const poLateSince = () => {
      const [y, m, d] = PO_LATE_SINCE.split("-").map(Number);
      return new Date(y, m - 1, d).getTime();
    };
    const closed = (o) => ["done", "cancel"].includes(textOf(o && o.status));
    const started = (o) => ["enroute", "onsite"].includes(textOf(o && o.status));

    // A stock PO's work orders: entries {id, ...} as the server keeps them, or bare ids.
    const forOrder = (p, id) => Array.isArray(p.forOrders) && p.forOrders.some((f) => f === id || (isObj(f) && f.id === id));

    // Whether the order waits on parts by the office's list of POs; pos null (the list isn't loaded)
    // means nothing waits. holder: the order has a technician or is with the key shop.
    function woWaitsOnParts(o, pos, holder) {
      if (!Array.isArray(pos) || closed(o) || started(o)) return false;
      return pos.some((p) => isObj(p) && (p.orderId === o.id || forOrder(p, o.id)) &&
        (p.status === "ordered" || (!holder && p.status === "draft")));
    }

    // The phone's form: the parts status feed's entry says its parts are ordered.
    function partsOrdered(o, wostatus) {
      const w = isObj(wostatus) && isObj(wostatus[o.id]) ? wostatus[o.id] : null;
      return !!w && w.ordered === true && !closed(o) && !started(o);
    }

    // The end (23:59:59.999 local) of the second weekday after a moment.
    function secondWeekdayEnd(ms) {
      const d = new Date(ms);
      let left = 2;
      while (left > 0) {
        d.setDate(d.getDate() + 1);
        if (d.getDay() !== 0 && d.getDay() !== 6) left--;
      }
      d.setHours(23, 59, 59, 999);
      return d.getTime();
    }

    // ctx: {today (YYYY-MM-DD), now (ms), wostatus (map of order id to {n, open, receivedAt}) or null}.
    function isOverdue(o, ctx) {
      const w = ctx.wostatus && isObj(ctx.wostatus[o.id]) ? ctx.wostatus[o.id] : null;
      if (w && Number(w.n) > 0) {
        if (textOf(o.status) === "cancel") return false;
        if (isObj(o.invoice) && (o.invoice.void === undefined || o.invoice.void === null)) return false;
        if (Number(w.open) > 0 || !w.receivedAt) return false;
        const got = Date.parse(w.receivedAt);
        if (!Number.isFinite(got)) return false;
        if (textOf(o.status) === "done" && got < poLateSince()) return false;
        return ctx.now > secondWeekdayEnd(got);
      }
      return !closed(o) && !!textOf(o.due) && textOf(o.due) < ctx.today;
    }

    return { PO_LATE_SINCE, woWaitsOnParts, partsOrdered, secondWeekdayEnd, isOverdue };
  })();
if (typeof module !== "undefined") module.exports = WPO;
