// The quote lists' rules (the office's and the key shop's): every quote of the shop as /api/quotes last gave it, reloaded when
// the revision feed's quotesRev moves, with the rules the list, the conversions report, the tab
// badge and the invoice screens read from it. The rules at the top are pure (node-tested); the
// loader below them runs in the page only.

const QL_STATUS = {
  draft: ["Draft", "info"],
  sent: ["Sent to customer", "warn"],
  accepted: ["Accepted", "ok"],
  declined: ["Declined", "bad"],
  cancel: ["Cancelled", "bad"],
};
const QL_TYPES = ["Commercial", "Residential", "Government", "Safe sales", "Safe moves"];
const QL_DAY = 86400000;

const qlStr = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const qlStatus = (q) => (QL_STATUS[qlStr(q && q.status)] ? q.status : "draft");
const qlLabel = (q) => QL_STATUS[qlStatus(q)][0];
const qlPill = (q) => QL_STATUS[qlStatus(q)][1];
const qlNo = (q) => qlStr(q && q.no) || qlStr(q && q.id);
const qlOpen = (q) => q.status === "draft" || q.status === "sent";
const qlPlural = (n, one) => n + " " + one + (n === 1 ? "" : "s");

// The local day of a moment as yyyy-mm-dd.
function qlDay(ms) {
  const d = new Date(ms);
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}

// Open and past its Valid until day; days compare as text, so today's day is still good.
function qlExpired(q, today) {
  const v = qlStr(q.validUntil).slice(0, 10);
  return qlOpen(q) && v !== "" && v < today;
}

// When the customer said yes: the last "accepted" history entry, else the last change, else made.
function qlAcceptedAt(q) {
  const hist = Array.isArray(q.history) ? q.history : [];
  for (let i = hist.length - 1; i >= 0; i--)
    if (hist[i] && hist[i].status === "accepted" && qlStr(hist[i].at)) return hist[i].at;
  return qlStr(q.updated) || qlStr(q.created);
}

// The acceptance moment moved on a day at a time until two weekdays have passed (ms).
function qlDeadline(atMs) {
  const d = new Date(atMs);
  let weekdays = 0;
  while (weekdays < 2) {
    d.setDate(d.getDate() + 1);
    const wd = d.getDay();
    if (wd !== 0 && wd !== 6) weekdays++;
  }
  return d.getTime();
}

// Accepted, on no work order or purchase order, and past the two-weekday deadline.
function qlStale(q, pos, orders, nowMs) {
  if (q.status !== "accepted" || qlStr(q.orderId) || qlStr(q.orderNo) || qlStr(q.fromOrder)) return false;
  const names = (r) => r && r.status !== "cancel" && qlStr(r.quoteId) === q.id;
  if ((pos || []).some(names) || (orders || []).some(names)) return false;
  const at = Date.parse(qlAcceptedAt(q));
  return Number.isFinite(at) && nowMs > qlDeadline(at);
}

// Whole days since the acceptance (for the stale pill's title).
function qlStaleDays(q, nowMs) {
  const at = Date.parse(qlAcceptedAt(q));
  return Number.isFinite(at) ? Math.floor((nowMs - at) / QL_DAY) : 0;
}

// The customer as the list shows it; sys is the key system on file, or null.
function qlCustomer(q, sys) {
  const join = (name, site) => name + (qlStr(site).trim() ? " - " + site : "");
  if (sys) return join(qlStr(sys.customer), sys.site);
  const c = q.cust && typeof q.cust === "object" ? q.cust : {};
  return join(qlStr(c.name).trim() || "(no customer)", c.site);
}

function qlPreparedBy(q) {
  if (q.from === "field") return (qlStr(q.tech).trim() || qlStr(q.createdBy).trim() || "technician") + " \u{1F4F1}";
  return qlStr(q.createdBy).trim().replace(/ \(dispatch\)$/, "") || "zuriredu";
}

// The quote types offered: the shop's (or the built-in ones), then any other found on a quote,
// each once ignoring case, the first form kept.
function qTypeList(shopTypes, quotes) {
  const out = [];
  const seen = new Set();
  const add = (t) => {
    const s = qlStr(t).trim();
    if (s && !seen.has(s.toLowerCase())) {
      seen.add(s.toLowerCase());
      out.push(s);
    }
  };
  (Array.isArray(shopTypes) && shopTypes.length ? shopTypes : QL_TYPES).forEach(add);
  for (const q of quotes || []) add(q && q.qtype);
  return out;
}

// A typed type: blanks collapsed, trimmed, 40 characters; a listed one in its listed form.
function qTypeTyped(text, types) {
  const s = qlStr(text).replace(/\s+/g, " ").trim().slice(0, 40);
  return (types || []).find((t) => t.toLowerCase() === s.toLowerCase()) || s;
}

// Whether the search text (any case) occurs in what the list searches.
function qlMatches(q, text, customer) {
  const t = qlStr(text).trim().toLowerCase();
  if (!t) return true;
  const c = q.cust && typeof q.cust === "object" ? q.cust : {};
  const parts = [qlNo(q), q.name, customer, q.title, q.tech, q.createdBy, c.phone, c.contact];
  for (const l of Array.isArray(q.lines) ? q.lines : []) parts.push(l && l.text);
  return parts.some((p) => qlStr(p).toLowerCase().includes(t));
}

// The list's chips: filter key -> test.
const QL_CHIPS = [
  ["open", "Open", qlOpen],
  ["accepted", "Accepted", (q) => q.status === "accepted"],
  ["declined", "Declined", (q) => q.status === "declined"],
  ["cancel", "Cancelled", (q) => q.status === "cancel"],
  ["all", "All", () => true],
];

// The sum under the list: every listed quote but the cancelled and declined ones.
function qlSum(list) {
  return list.reduce((t, q) => t + (q.status === "cancel" || q.status === "declined" ? 0 : Number(q.total) || 0), 0);
}

// The tab badge: {text, title, warn}; text "" hides it.
function qlBadge(quotes, staleCount) {
  const open = quotes.filter(qlOpen).length;
  let text = open ? String(open) : "";
  let title = open ? qlPlural(open, "open quote") + " (draft or sent to the customer)" : "";
  if (staleCount > 0) {
    text = (open ? open + " \u00B7 " : "") + "\u26A0 " + staleCount;
    title += (title ? " \u00B7 " : "") + qlPlural(staleCount, "accepted quote") +
      " waiting more than 2 work days for a work order or purchase order";
  }
  return { text, title, warn: staleCount > 0 };
}

// ---- conversions ----

const QL_KEYSHOP = /^key[ -]?shop$/i;

// The quote's day: the local day of its created moment, else of its last change.
function qlQuoteDay(q) {
  const ms = Date.parse(qlStr(q.created) || qlStr(q.updated));
  return Number.isFinite(ms) ? qlDay(ms) : "";
}

function qlWriter(q) {
  const t = qlStr(q.tech).trim();
  if (t) return QL_KEYSHOP.test(t) ? "Key shop" : t;
  if (q.from === "field" && qlStr(q.createdBy).trim()) return qlStr(q.createdBy).trim();
  return "Office (no technician)";
}

// The first day of a period on today's calendar ("" for all time).
function qlPeriodStart(period, today) {
  if (period === "all") return "";
  if (period === "year") return today.slice(0, 4) + "-01-01";
  const n = { d30: 30, d90: 90, m12: 365 }[period] || 90;
  const [y, m, d] = today.split("-").map(Number);
  return qlDay(new Date(y, m - 1, d - (n - 1)).getTime());
}

// The work orders of a quote (not cancelled).
function qlOrdersOf(q, orders) {
  return (orders || []).filter((o) => o && o.status !== "cancel" &&
    ((qlStr(q.orderId) && o.id === q.orderId) || qlStr(o.quoteId) === q.id || qlStr(o.quoteRef) === q.id ||
      (q.status === "accepted" && qlStr(q.fromOrder) && o.id === q.fromOrder)));
}

// A quote's result: {kind: won|accepted|lost|open, order, invoice, how}. paid(o) tells whether a
// work order's invoice has a paid record.
function qlResult(q, orders, paid, today) {
  if (q.status === "accepted") {
    const mine = qlOrdersOf(q, orders);
    for (const o of mine) {
      const inv = o.invoice;
      if (!inv || typeof inv !== "object" || inv.void) continue;
      const isPaid = !!(paid && paid(o));
      if (inv.sent || isPaid) return { kind: "won", order: o, invoice: qlStr(inv.no), how: isPaid ? "paid" : "sent" };
    }
    return { kind: "accepted", order: mine[0] || null };
  }
  if (q.status === "declined" || qlExpired(q, today)) return { kind: "lost", why: q.status === "declined" ? "Declined" : "Expired" };
  return { kind: "open" };
}

const qlRate = (a, b) => (b > 0 ? Math.round((a / b) * 100) + "%" : "\u2014");

// The figures of a selection of results [{q, r}] (cancelled ones already left out).
function qlFigures(rows, today) {
  const f = { count: rows.length, won: 0, lost: 0, open: 0, accepted: 0, acceptedTotal: 0, declined: 0, expired: 0,
    quoted: 0, wonDollars: 0, spans: [] };
  for (const { q, r } of rows) {
    const total = Number(q.total) || 0;
    f.quoted += total;
    f[r.kind]++;
    if (r.kind === "accepted") f.acceptedTotal += total;
    if (q.status === "declined") f.declined++;
    else if (qlExpired(q, today)) f.expired++;
    if (r.kind === "won") {
      f.wonDollars += total;
      const span = (Date.parse(qlAcceptedAt(q)) - Date.parse(qlStr(q.created))) / QL_DAY;
      if (Number.isFinite(span) && span >= 0) f.spans.push(span);
    }
  }
  f.conversion = qlRate(f.won, f.count);
  f.closing = qlRate(f.won, f.won + f.lost);
  f.dollarRate = qlRate(f.wonDollars, f.quoted);
  f.average = f.count ? Math.round(f.quoted / f.count) : null;
  f.averageWon = f.won ? Math.round(f.wonDollars / f.won) : null;
  const days = f.spans.length ? f.spans.reduce((a, b) => a + b, 0) / f.spans.length : null;
  f.daysToAccept = days === null ? "\u2014" : days < 1 ? "same day" : days.toFixed(1);
  return f;
}

if (typeof module !== "undefined")
  module.exports = { qlStr, QL_STATUS, QL_CHIPS, qlLabel, qlPill, qlNo, qlOpen, qlDay, qlExpired, qlAcceptedAt, qlDeadline,
    qlStale, qlStaleDays, qlCustomer, qlPreparedBy, qTypeList, qTypeTyped, qlMatches, qlSum, qlBadge, qlQuoteDay,
    qlWriter, qlPeriodStart, qlOrdersOf, qlResult, qlFigures, qlPlural };
