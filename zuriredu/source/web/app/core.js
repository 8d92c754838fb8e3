"use strict";
// Small pure helpers every screen of the office app uses: days and moments, ids. Escaping, days,
// record ids and the element builder come from shared/webui/kit.js, which the app includes first; node
// loads that for this part's tests. This part touches no page objects.
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../../shared/webui/kit.js"));

// A request whose answer is not needed. The body is still read: an answer left unread keeps its
// connection busy, and the browser's few connections to the office PC would run out.
function ping(url) {
  return fetch(url, { cache: "no-store" }).then((r) => r.arrayBuffer()).catch(() => {});
}

// Two decimals, halves of the decimal value away from zero: the hundredths are cleared of binary
// noise first, so 1.005 gives 1.01 (Math.round(1.005 * 100) / 100 gives 1). Not a number: 0.
function round2(x) {
  const r = Math.round(Number(x) * 1e11) / 1e9;
  return Number.isFinite(r) ? (Math.sign(r) * Math.round(Math.abs(r))) / 100 || 0 : 0;
}

// A plain day (YYYY-MM-DD) means that day here, not midnight UTC; anything else is a moment.
function asDate(v) {
  if (v instanceof Date) return v;
  if (typeof v !== "string" && typeof v !== "number") return null;
  if (typeof v === "string") {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(v.trim());
    if (m) return new Date(+m[1], +m[2] - 1, +m[3]);
    if (!v.trim()) return null;
  }
  const d = new Date(v);
  return isNaN(d) ? null : d;
}

// A moment as date and time ("3/1/2025 2:05 PM"), or as date only; "" when it doesn't read.
function fmtDT(v) {
  const d = asDate(v);
  if (!d) return "";
  let h = d.getHours();
  const ap = h < 12 ? "AM" : "PM";
  h = h % 12 || 12;
  return fmtD(d) + " " + h + ":" + pad2(d.getMinutes()) + " " + ap;
}

function fmtD(v) {
  const d = asDate(v);
  if (!d) return "";
  return d.getMonth() + 1 + "/" + d.getDate() + "/" + d.getFullYear();
}

// Random base-36 characters from the best source at hand.
function randBase36(n) {
  const out = [];
  const c = typeof crypto !== "undefined" && crypto.getRandomValues ? crypto : null;
  const buf = c ? c.getRandomValues(new Uint8Array(n)) : null;
  for (let i = 0; i < n; i++) out.push((buf ? buf[i] : Math.floor(Math.random() * 256)) % 36);
  return out.map((x) => x.toString(36)).join("");
}

function digitsOf(v) {
  return String(v === null || v === undefined ? "" : v).replace(/\D+/g, "");
}

// The id rule of key systems and work orders: only such ids are ever sent to the program.
function recordIdOK(id) {
  return typeof id === "string" && /^[A-Za-z0-9_-]{3,64}$/.test(id);
}

// The records of a whole-data list that can be kept by their stored id: each must be an object
// whose own id is one of the stored ids (revs: stored id -> revision), the first one wins. The
// stored ids no record answers for come back as `unclaimed`.
function keyedRecords(list, revs) {
  const ids = revs && typeof revs === "object" ? revs : {};
  const records = [];
  const claimed = new Set();
  for (const rec of Array.isArray(list) ? list : []) {
    if (!rec || typeof rec !== "object" || Array.isArray(rec)) continue;
    const id = rec.id;
    if (typeof id !== "string" || !Object.prototype.hasOwnProperty.call(ids, id) || claimed.has(id)) continue;
    claimed.add(id);
    records.push(rec);
  }
  const unclaimed = Object.keys(ids).filter((id) => !claimed.has(id));
  return { records, unclaimed };
}

// The words shown for a work order's status (the field program shows the same words; both tests
// read tests/fixtures/orderstatus.cases.json).
const STATUS_WORDS = {
  new: "New", scheduled: "Scheduled", dispatched: "Sent to technician", enroute: "On the way", onsite: "On site",
  hold: "Needs follow-up", sent: "Sent to key shop", progress: "In progress", ready: "Ready for pickup / delivery",
  done: "Completed", cancel: "Cancelled",
};

if (typeof module !== "undefined") {
  // money comes from shared/webui/money.js, which the app includes before this part.
  const { money } = require("../../../../shared/webui/money.js");
  module.exports = { STATUS_WORDS, money, round2, ymd, today, asDate, fmtDT, fmtD, uid, esc, digitsOf, recordIdOK, keyedRecords };
}
