// The customers' app's pure rules, shared with node's tests: the caller's error texts, the shop's
// name forms, the formats, the offline bar's text and the key-change queue.

// 502-504 and the tunnel's 520-530: the office PC, its internet or its data folder is off.
function isDownStatus(status) {
  return status === 502 || status === 503 || status === 504 || (status >= 520 && status <= 530);
}

function capitalised(shop) { return shop.charAt(0).toUpperCase() + shop.slice(1); }
function titleForm(shop) { return shop === "the office" ? "Welcome" : shop; }

const NO_CONNECTION = "No connection. Check your signal and try again.";

// The error of a call the server answered with a failure: its own sentence, else the down or the
// general text; down marks a server that can't be reached.
function callError(status, answer, shop) {
  const down = isDownStatus(status);
  const text = answer && typeof answer.error === "string" && answer.error ? answer.error
    : down ? capitalised(shop) + "'s server can't be reached right now. Try again in a little while, or call us."
      : "Something went wrong. Try again.";
  const err = new Error(text);
  err.status = status;
  err.down = down;
  return err;
}

function connectionError() {
  const err = new Error(NO_CONNECTION);
  err.conn = true;
  err.down = true;
  err.status = 0;
  return err;
}

// The key of an invite link "/c/<32 of letters, digits, _ and ->", else "".
function inviteKey(pathname) {
  const m = /^\/c\/([A-Za-z0-9_-]{32})$/.exec(pathname || "");
  return m ? m[1] : "";
}

// "2026-03-05" as that local day; null for anything else.
function localDay(ymd) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(ymd || "");
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
}

// Weekday, month and day, with the year only when it isn't this year.
function fmtDay(ymd, now) {
  const d = localDay(ymd);
  if (!d) return ymd || "";
  const opts = { weekday: "short", month: "short", day: "numeric" };
  if (d.getFullYear() !== (now || new Date()).getFullYear()) opts.year = "numeric";
  return d.toLocaleDateString(undefined, opts);
}

function fmtDate(ymd) {
  const d = localDay(ymd);
  return d ? d.toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" }) : ymd || "";
}

// A moment (ISO text or milliseconds) as short month, day, hour and minutes.
function fmtDT(at) {
  const d = new Date(at);
  if (Number.isNaN(d.getTime())) return "";
  return d.toLocaleString(undefined, { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
}

function telHref(phone) { return "tel:" + String(phone || "").replace(/[^0-9+]/g, ""); }

// A phone-made id: nine random base-36 digits, then the time in milliseconds in base 36.
function phoneId(randomBytes, nowMs) {
  const bytes = randomBytes(9);
  let out = "";
  for (const b of bytes) out += (b % 36).toString(36);
  return out + nowMs.toString(36);
}

function plural(n, word) { return n + " " + word + (n === 1 ? "" : "s"); }

// The offline bar: "" when it is hidden.
function barText({ offline, asOf, waiting, shop }) {
  if (offline) {
    return "📴 " + capitalised(shop) + "'s server can't be reached right now - you're using the copy saved on this phone" +
      (asOf ? " (as of " + fmtDT(asOf) + ")" : "") + ". Keys can still be issued, returned and reported lost" +
      (waiting ? " · ⏳ " + waiting + " waiting to send" : "") + ".";
  }
  return waiting ? "⏳ Sending " + plural(waiting, "key change") + " saved on this phone…" : "";
}

// What a finished flush says on the message line: the sent and the turned-down texts.
function flushTexts(sent, bad, shop) {
  const out = [];
  if (sent) out.push("✅ " + plural(sent, "key change") + " saved on this phone " + (sent === 1 ? "was" : "were") + " sent to " + shop + ".");
  if (bad) out.push("⚠ " + plural(bad, "key change") + " saved on this phone " + (bad === 1 ? "wasn't" : "weren't") + " accepted - see 🔑 Keys.");
  return out;
}

const KQ = "wcp:kq";
const KQF = "wcp:kqf";

// The key-change queue over the phone's storage. deps: read(key) → value or null, write(key, value)
// → false when the phone can't keep it, post(path, body) → promise of the answer (rejects with the
// caller's errors), later(ms, fn), newId(), nowISO(), shop().
function keyQueue(deps) {
  let busy = false;
  const list = (key) => { const v = deps.read(key); return Array.isArray(v) ? v : []; };
  const api = {
    waiting: () => list(KQ).length,
    queue: () => list(KQ),
    turnedDown: () => list(KQF),
    clearTurnedDown: () => deps.write(KQF, []),
    // Sends now when nothing waits, else (or when the server is down) queues behind the others.
    async send(path, body, label) {
      const b = Object.assign({}, body);
      if (!b.rid) b.rid = deps.newId();
      if (!b.at) b.at = deps.nowISO();
      if (list(KQ).length === 0) {
        try {
          await deps.post(path, b);
          return { sent: true };
        } catch (err) {
          if (!err.down) throw err;
        }
      }
      const q = list(KQ);
      q.push({ path, body: Object.assign({}, b, { offline: true }), label, at: deps.nowISO() });
      if (!deps.write(KQ, q)) {
        throw new Error(capitalised(deps.shop()) + "'s server can't be reached and this phone has no room left to save it. Write it down and try again later.");
      }
      deps.later(15000, () => api.flush());
      return { queued: true };
    },
    // Sends the waiting changes in order; a down server or a 401 stops it and keeps the rest.
    async flush() {
      if (busy || list(KQ).length === 0) return { sent: 0, bad: 0, ran: false };
      busy = true;
      let sent = 0;
      let bad = 0;
      try {
        for (;;) {
          const q = list(KQ);
          if (!q.length) break;
          const entry = q[0];
          try {
            await deps.post(entry.path, entry.body);
            sent++;
          } catch (err) {
            if (err.down || err.status === 401) break;
            const failed = list(KQF);
            failed.push(Object.assign({}, entry, { error: err.message, failedAt: deps.nowISO() }));
            deps.write(KQF, failed.slice(-30));
            bad++;
          }
          // Only the entry just handled goes: a change appended meanwhile stays.
          const now = list(KQ);
          if (now.length && now[0].body && now[0].body.rid === entry.body.rid) {
            now.shift();
            deps.write(KQ, now);
          }
        }
      } finally {
        busy = false;
      }
      return { sent, bad, ran: true };
    },
  };
  return api;
}

if (typeof module !== "undefined") {
  module.exports = { isDownStatus, capitalised, titleForm, callError, connectionError, inviteKey, fmtDay, fmtDate, fmtDT,
    telHref, phoneId, barText, flushTexts, keyQueue, NO_CONNECTION };
}
