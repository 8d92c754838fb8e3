// Rules of the receivables screens that the office and the key shop share: sums over open invoice
// rows, the tiles and filters, the search, the customers' order, the promise quick days and the
// paid-control states. Pure: rows are the /api/ar answer's.

const ARR = (() => {
  const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : 0);
  const txt = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
  const BUCKETS = [
    { key: "current", label: "Current", tip: "Under 30 days old" },
    { key: "d30", label: "30\u201360 days", tip: "30 to 59 days old" },
    { key: "d60", label: "60\u201390 days", tip: "60 to 89 days old" },
    { key: "d90", label: "90+ days", tip: "90 days or older" },
  ];

  function sums(rows) {
    const s = { total: 0, count: 0, past: 0, pastN: 0, b: {}, n: {} };
    for (const b of BUCKETS) (s.b[b.key] = 0), (s.n[b.key] = 0);
    for (const r of rows || []) {
      const bal = num(r.balance);
      s.total += bal;
      s.count++;
      if (r.bucket in s.b) (s.b[r.bucket] += bal), s.n[r.bucket]++;
      if (r.pastDue) (s.past += bal), s.pastN++;
    }
    return s;
  }

  // A tile clicked: a bucket (again clears it) always turns past-due-only off; "total" clears
  // every filter; "past" switches past-due-only and clears the bucket.
  function tileClick(f, key) {
    const o = { bucket: f.bucket || "", pastOnly: !!f.pastOnly, q: f.q || "" };
    if (key === "total") return { bucket: "", pastOnly: false, q: "" };
    if (key === "past") return { ...o, bucket: "", pastOnly: !o.pastOnly };
    return { ...o, bucket: o.bucket === key ? "" : key, pastOnly: false };
  }

  const matches = (r, q) => {
    const s = String(q || "").trim().toLowerCase();
    if (!s) return true;
    return [r.customer, r.site, r.billTo, r.invoiceNo, r.orderNo].some((v) => txt(v).toLowerCase().includes(s));
  };

  const filterRows = (rows, f) => (rows || []).filter((r) => (!f.bucket || r.bucket === f.bucket) && (!f.pastOnly || r.pastDue) && matches(r, f.q));

  // The words of the filters in force ("" when none).
  function filterWords(f) {
    const b = BUCKETS.find((x) => x.key === f.bucket);
    const parts = [];
    if (b) parts.push("Showing " + b.label + " only");
    if (f.pastOnly) parts.push("past due only");
    if (String(f.q || "").trim()) parts.push("\u201c" + String(f.q).trim() + "\u201d");
    return parts.join(" \u00b7 ");
  }

  // Rows by customer: past-due groups first, then by the 90+, 60-90 and total balances (larger
  // first), then by name.
  function groups(rows) {
    const by = new Map();
    for (const r of rows || []) {
      const k = txt(r.custKey) || "name:" + txt(r.customer).toLowerCase();
      if (!by.has(k)) by.set(k, { key: k, rows: [] });
      by.get(k).rows.push(r);
    }
    const out = [...by.values()].map((g) => ({ ...g, s: sums(g.rows), customer: txt(g.rows[0].customer), oldest: Math.max(...g.rows.map((r) => num(r.days))) }));
    out.sort((a, b) => (b.s.past > 0) - (a.s.past > 0) || b.s.b.d90 - a.s.b.d90 || b.s.b.d60 - a.s.b.d60 || b.s.total - a.s.total ||
      a.customer.localeCompare(b.customer));
    return out;
  }

  const dayOf = (s) => {
    const [y, m, d] = String(s).split("-").map(Number);
    return new Date(y, m - 1, d, 12);
  };
  const ymdOf = (d) => d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");

  // The quick promise days: the next Mon..Fri from `asOf` (that day itself when it is one), by date.
  function promiseDays(asOf) {
    const base = dayOf(asOf);
    const names = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
    const out = [];
    for (let wd = 1; wd <= 5; wd++) {
      const d = new Date(base);
      d.setDate(d.getDate() + ((wd - base.getDay() + 7) % 7));
      out.push({ day: ymdOf(d), label: names[wd] + " " + d.getDate() });
    }
    return out.sort((a, b) => (a.day < b.day ? -1 : 1));
  }

  // A promise date as typed, or the sentence that refuses it.
  function promiseCheck(date, invoiceDay) {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(String(date || ""))) return { error: "Pick the date the customer said to expect payment." };
    if (invoiceDay && date < invoiceDay) return { error: "The promise date can't be before the invoice date." };
    return { date };
  }

  // The promise pill of a row: null, or {text, missed}.
  function promisePill(r, asOf, short) {
    if (!r || !txt(r.promise)) return null;
    const missed = !!asOf && r.promise < asOf;
    return { text: "\u{1F4C5} " + (missed ? "Promise missed " : "Promised ") + short(r.promise), missed };
  }

  // A customer's past-due invoices in the loaded rows: {count, amount, oldest (days)} or null.
  function pastDueOf(rows, key) {
    const mine = (rows || []).filter((r) => r.custKey === key && r.pastDue);
    if (!mine.length) return null;
    return { count: mine.length, amount: mine.reduce((t, r) => t + num(r.balance), 0), oldest: Math.max(...mine.map((r) => num(r.days))) };
  }

  // Where an invoice's paid box stands: "none" (no box), "open" (not paid), "paid".
  function paidBoxState(o, paid, hasServer) {
    if (!o || !o.id || !o.invoice || o.invoice.void || !hasServer) return "none";
    return paid ? "paid" : "open";
  }

  // The methods the paid dialog offers: the register only when changing a register payment.
  const paidMethods = (current) => (current && current.method === "register" ? ["check", "card", "cash", "register"] : ["check", "card", "cash"]);

  // A paid dialog's choices checked: the sentence that refuses them, or "".
  function paidCheck(method, checkNo, confirmNo) {
    if (!method) return "Pick how it was paid.";
    if (method === "check" && !String(checkNo || "").trim()) return "Type the check #.";
    if (method === "card" && !String(confirmNo || "").trim()) return "Type the credit card confirmation #.";
    return "";
  }

  // The receivables CSV's rows: the filtered rows under their heads; dollars(cents) writes the two
  // money columns (dollars as numbers unless given).
  function csvRows(rows, dollars) {
    const d = dollars || ((c) => Math.round(num(c)) / 100);
    const out = [["Customer", "Site", "Bill to", "Invoice #", "Work order #", "Invoice date", "Days old", "Aging", "Terms", "Due", "Promised", "Promise note", "Past due", "Invoice total", "Owed"]];
    for (const r of rows || []) {
      const b = BUCKETS.find((x) => x.key === r.bucket);
      out.push([txt(r.customer), txt(r.site), txt(r.billTo), txt(r.invoiceNo), txt(r.orderNo), txt(r.date), r.days, b ? b.label.replace("\u2013", "-") : "", txt(r.terms),
        r.termsDays > 0 ? txt(r.due) : "", txt(r.promise), txt(r.promiseNote), r.pastDue ? "Yes" : "", d(r.total), d(r.balance)]);
    }
    return out;
  }

  // The size a picture is scaled to: its longer side at most `max` pixels.
  function fitSize(w, hgt, max) {
    const k = Math.min(1, max / Math.max(w, hgt));
    return { w: Math.round(w * k), h: Math.round(hgt * k) };
  }

  return { BUCKETS, sums, tileClick, matches, filterRows, filterWords, groups, promiseDays, promiseCheck, promisePill, pastDueOf, paidBoxState, paidMethods, paidCheck, fitSize, ymdOf, dayOf, csvRows };
})();

if (typeof module !== "undefined") module.exports = ARR;
