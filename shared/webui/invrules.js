// Rules of the invoice screens that the office and the key shop share: which invoices are late
// going out, the next automatic reminder, checking and pricing typed lines, time on site, the
// statistics' periods and figures, customer types, the technician list and the CSV rows. Pure:
// the screens pass in what they hold (the paid records, the reminder settings, the clock).

// In node (the tests) the kit comes by require; in the page it is loaded first.
if (typeof module !== "undefined" && typeof isObj === "undefined") Object.assign(globalThis, require("./kit.js"));
if (typeof module !== "undefined" && typeof dollarsAsCents === "undefined") Object.assign(globalThis, require("./money.js"));

const INVR = (() => {
  const txt = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
  const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
  const DAY = 86400000;
  // A number taken to `places` decimals by its decimal value (1.005 → 1.01), halves away from zero.
  const roundTo = (n, places) => {
    const f = Math.pow(10, places);
    const v = Number((Number(n) * f).toFixed(9));
    return Number.isFinite(v) ? (Math.sign(v) * Math.round(Math.abs(v))) / f || 0 : NaN;
  };
  const when = (v) => {
    const t = typeof v === "string" || typeof v === "number" ? new Date(v).getTime() : NaN;
    return Number.isFinite(t) ? t : NaN;
  };
  const localMidnight = (day) => {
    const [y, m, d] = String(day).split("-").map(Number);
    return new Date(y, m - 1, d).getTime();
  };

  // ---- late going out ----
  // The end (23:59:59.999 local) of the second business day after a moment's day: the one rule
  // the board's parts-arrived check uses too.
  function sendBy(t) {
    return (typeof WPO !== "undefined" ? WPO : require("./porules.js")).secondWeekdayEnd(t);
  }

  // An invoice not sent two business days after it was made; `since` is the first day the rule
  // holds for (invoices made before it were sent by hand, unrecorded).
  function isLate(inv, paid, now, since) {
    if (!isObj(inv) || inv.void || inv.sent || paid || !(num(inv.total) > 0)) return false;
    const t = when(inv.date);
    if (!Number.isFinite(t) || t < localMidnight(since)) return false;
    return now > sendBy(t);
  }

  // The late invoices of a list of work orders, oldest first.
  function lateList(orders, paidOf, now, since) {
    return orders.filter((o) => o && isLate(o.invoice, paidOf(o), now, since)).sort((a, b) => when(a.invoice.date) - when(b.invoice.date));
  }

  // ---- automatic reminders ----
  // What the reminder line says: {kind, at?}. kind: "none" (no line), "paid", "stopped", "off",
  // "before" (e-mailed before reminders came on), "over", "next" (about `at`).
  function reminderState(inv, settings, paid) {
    const i = isObj(inv) ? inv : {};
    const s = isObj(settings) ? settings : {};
    const sent = isObj(i.sent) ? i.sent : null;
    const list = Array.isArray(i.reminders) ? i.reminders.filter(isObj) : [];
    if (!sent || sent.how === "manual" || (!s.on && !list.length)) return { kind: "none", count: list.length };
    const count = list.length;
    const last = list.reduce((m, r) => Math.max(m, when(r.at) || 0), 0);
    if (paid) return { kind: "paid", count, last };
    if (isObj(i.remindersOff)) return { kind: "stopped", count, last, off: i.remindersOff };
    if (!s.on) return { kind: "off", count, last };
    const sentAt = when(sent.at);
    if (s.since && Number.isFinite(sentAt) && sentAt < when(s.since)) return { kind: "before", count, last };
    const every = num(s.every) > 0 ? num(s.every) : 7;
    const at = Math.max(sentAt || 0, last) + every * DAY;
    if (num(s.for) > 0 && at > (sentAt || 0) + num(s.for) * DAY) return { kind: "over", count, last };
    return { kind: "next", count, last, at };
  }

  // ---- typed lines ----
  const qtyOf = (v) => roundTo(String(v === undefined || v === null ? "" : v).replace(/[,\s]/g, "") || "0", 2);
  const taxOf = (subtotal, rate) => Math.round(roundTo(num(subtotal) * num(rate), 0));
  const CATS = ["labor", "part", "key", "service"];

  // The lines typed in an editor ({cat, text, qty, price (dollars typed), no}) as invoice lines,
  // or the first sentence that says what is wrong.
  function checkLines(rows, making) {
    const out = [];
    for (const r of rows || []) {
      const text = txt(r.text).trim().slice(0, 200);
      const priceTyped = txt(r.price).trim();
      if (!text && !priceTyped) continue;
      if (!text) return { error: "A line has a price but no description." };
      const qty = qtyOf(r.qty);
      if (!(qty > 0) || qty > 10000) return { error: "Check the quantity on \u201c" + text + "\u201d." };
      const read = dollarsAsCents(priceTyped, { negative: false });
      const price = read === null ? 0 : read;
      if (!Number.isFinite(price) || price > 100000000) return { error: "Check the price on \u201c" + text + "\u201d." };
      const line = { text, qty, price, amount: lineCents(qty, price), cat: CATS.includes(r.cat) ? r.cat : "labor" };
      if (txt(r.no).trim()) line.no = txt(r.no).trim();
      out.push(line);
    }
    if (!out.length) {
      return { error: making ? "Add at least one line with a description and price." : "An invoice needs at least one line. To drop the whole invoice, use Cancel invoice instead." };
    }
    return { lines: out };
  }

  // The lines a new invoice starts from: a service call and a labor line, and on a key order
  // whose lines have no keys, a key line for each of its keys.
  function startLines(o, keyOrder) {
    const rows = [{ cat: "service", text: "", qty: "1", price: "", no: "" }, { cat: "labor", text: "", qty: "1", price: "", no: "" }];
    if (!keyOrder) return rows;
    for (const k of Array.isArray(o && o.keys) ? o.keys : []) {
      if (!isObj(k)) continue;
      const text = [txt(k.symbol).trim(), txt(k.desc).trim()].filter(Boolean).join(" - ");
      if (text) rows.push({ cat: "key", text, qty: String(num(k.qty) > 0 ? num(k.qty) : 1), price: "", no: "" });
    }
    return rows;
  }

  function totals(lines, taxable, rate) {
    const subtotal = (lines || []).reduce((t, l) => t + num(l.amount), 0);
    const tax = taxable ? taxOf(subtotal, rate) : 0;
    return { subtotal, tax, total: subtotal + tax };
  }

  // The lines of an invoice in the order shown: grouped by section when any line has one.
  function groupedLines(lines) {
    const list = Array.isArray(lines) ? lines.filter(isObj) : [];
    if (!list.some((l) => CATS.includes(l.cat))) return list;
    const rank = (l) => Math.max(0, CATS.indexOf(l.cat));
    return list.map((l, i) => [l, i]).sort((a, b) => rank(a[0]) - rank(b[0]) || a[1] - b[1]).map((x) => x[0]);
  }

  // The history note of an edit.
  function editNote(no, oldTotal, newTotal, note, money) {
    const n = txt(note).trim();
    return "Invoice " + no + " edited: " + money(oldTotal) + " \u2192 " + money(newTotal) + (n ? " - " + n : "");
  }

  // The `edited` member: the signed total is kept only when the invoice is signed and its total moved.
  function editedMark(inv, newTotal, at, by, note) {
    const i = isObj(inv) ? inv : {};
    const e = { at, by, note: txt(note).trim().slice(0, 300) };
    if (i.signature) {
      const signed = isObj(i.edited) && typeof i.edited.signedTotal === "number" ? i.edited.signedTotal : num(i.total);
      if (signed !== newTotal) e.signedTotal = signed;
    }
    return e;
  }

  // ---- time on site ----
  // Minutes on site of an order, or null: each "onsite" starts a visit, the next other status ends
  // it; the invoice's date is the last step. Visits over 12 hours are left out.
  function timeOnSite(o) {
    if (!isObj(o)) return null;
    const steps = (Array.isArray(o.history) ? o.history : []).filter(isObj).map((e) => ({ t: when(e.at), s: txt(e.status) })).filter((e) => Number.isFinite(e.t));
    steps.sort((a, b) => a.t - b.t);
    const done = isObj(o.invoice) ? when(o.invoice.date) : NaN;
    if (Number.isFinite(done)) steps.push({ t: done, s: "done" });
    let start = null;
    let ms = 0;
    let counted = false;
    for (const e of steps) {
      if (e.s === "onsite") {
        if (start === null) start = e.t;
      } else if (start !== null) {
        const d = e.t - start;
        if (d > 0 && d <= 12 * 3600000) {
          ms += d;
          counted = true;
        }
        start = null;
      }
    }
    return counted ? Math.round(ms / 60000) : null;
  }

  function siteText(min) {
    if (min === null || min === undefined) return "";
    if (min < 60) return min + " min";
    const r = min % 60;
    return Math.floor(min / 60) + " hr" + (r ? " " + r + " min" : "");
  }

  // ---- statistics ----
  const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
  function periods(now) {
    const d = new Date(now);
    const day = new Date(d.getFullYear(), d.getMonth(), d.getDate());
    const week = new Date(day.getFullYear(), day.getMonth(), day.getDate() - day.getDay());
    const month = new Date(day.getFullYear(), day.getMonth(), 1);
    const year = new Date(day.getFullYear(), 0, 1);
    return [
      { key: "day", label: "Today", sub: "", start: day.getTime() },
      { key: "week", label: "This week", sub: "since " + (week.getMonth() + 1) + "/" + week.getDate(), start: week.getTime() },
      { key: "month", label: "This month", sub: MONTHS[month.getMonth()] + " " + month.getFullYear(), start: month.getTime() },
      { key: "year", label: "This year", sub: String(year.getFullYear()), start: year.getTime() },
    ];
  }

  // The work orders the statistics count: an invoice, not cancelled, with a readable date.
  const counted = (orders) => (orders || []).filter((o) => isObj(o) && isObj(o.invoice) && !o.invoice.void && Number.isFinite(when(o.invoice.date)));
  const inPeriod = (list, p) => list.filter((o) => when(o.invoice.date) >= p.start);

  function figures(list) {
    const count = list.length;
    const total = list.reduce((t, o) => t + num(o.invoice.total), 0);
    const subtotal = list.reduce((t, o) => t + num(o.invoice.subtotal), 0);
    const sites = list.map(timeOnSite).filter((m) => m !== null);
    return { count, total, subtotal, avg: count ? Math.round(total / count) : null, site: sites.length ? Math.round(sites.reduce((a, b) => a + b, 0) / sites.length) : null };
  }

  const techOf = (o) => (txt(o.invoice && o.invoice.tech) || txt(o.tech)).trim();
  const techKey = (name) => String(name || "").trim().toLowerCase();

  // The dispatch technicians joined with every invoice's, each once (first spelling), by name.
  function techList(techs, orders, isShop) {
    const seen = new Map();
    const add = (n) => {
      const name = txt(n).trim();
      if (name && !(isShop && isShop(name)) && !seen.has(techKey(name))) seen.set(techKey(name), name);
    };
    (techs || []).forEach(add);
    counted(orders).forEach((o) => add(techOf(o)));
    return [...seen.values()].sort((a, b) => a.localeCompare(b));
  }

  const CUST_TYPES = ["Commercial", "Residential", "Government"];
  function custType(o, sys) {
    const ok = (v) => (CUST_TYPES.includes(txt(v)) ? txt(v) : "");
    return ok(o.custType) || ok(sys && sys.custType) || ok(isObj(o.newCust) && o.newCust.custType) ||
      (txt(o.type || o.callType) === "Government" ? "Government" : "");
  }

  // Figures by customer type (with "Not set"), rows without a name or invoices left out.
  function byType(list, sysOf) {
    const all = figures(list).total;
    return [...CUST_TYPES, ""].map((t) => {
      const f = figures(list.filter((o) => custType(o, sysOf(o)) === t));
      return { type: t || "Not set", ...f, share: all > 0 ? Math.round((f.total / all) * 1000) / 10 : 0 };
    }).filter((r) => r.count > 0 || r.type !== "Not set");
  }

  // ---- a customer's invoices ----
  // Where one invoice stands: "cancelled"; "unpaid" with its receivables row; "checking" before the
  // rows have loaded (not marked paid, total above 0); else "paid".
  function custStatus(o, row, loaded, paid) {
    const i = o.invoice;
    if (i.void) return "cancelled";
    if (row) return "unpaid";
    if (!loaded && !paid && num(i.total) > 0) return "checking";
    return "paid";
  }

  // The customer's work orders with an invoice, newest invoice first, in the groups Unpaid (the
  // ones still checking too), Paid and Cancelled.
  function custGroups(orders, sysId, rowOf, loaded, paidOf) {
    const mine = (orders || []).filter((o) => isObj(o) && o.systemId === sysId && isObj(o.invoice))
      .sort((a, b) => (when(b.invoice.date) || 0) - (when(a.invoice.date) || 0));
    const g = { unpaid: [], paid: [], cancelled: [] };
    for (const o of mine) {
      const st = custStatus(o, rowOf(o.id), loaded, paidOf(o));
      g[st === "checking" ? "unpaid" : st].push({ o, st, row: rowOf(o.id) });
    }
    return g;
  }

  // ---- CSV ----
  const dollars = (c) => Math.round(num(c)) / 100;
  const csvName = (s) => String(s || "").replace(/[^A-Za-z0-9]+/g, "_");
  function csvLines(inv, money) {
    return (Array.isArray(inv.lines) ? inv.lines : []).filter(isObj).map((l) => txt(l.text) + " x" + roundTo(num(l.qty), 2) + " @ " + money(l.price)).join("; ");
  }

  return {
    roundTo, sendBy, isLate, lateList, reminderState, qtyOf, taxOf, checkLines, startLines, totals, groupedLines, editNote, editedMark,
    custStatus, custGroups, timeOnSite, siteText, periods, counted, inPeriod, figures, techOf, techKey, techList, CUST_TYPES, custType, byType, dollars, csvName, csvLines,
  };
})();

if (typeof module !== "undefined") module.exports = INVR;
