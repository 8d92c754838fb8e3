// The "💬 Customer" tab's rules, without the page: when the overview loads, the inbox's items and
// their statuses, lateness and order, the filters, the notices and the badge, ready replies with
// the customer's name, and the key issue log as CSV. Both desk apps use them.
var WCAPP =
  (typeof WCAPP !== "undefined" && WCAPP) ||
    (() => {
        const HOUR = 3600000;

        // Whether a poll of the overview is due: every 10 s while visible, none within 8 s of the
        // last; opening the tab forces one once the data is over 4 s old.
        function loadDue(lastAt, now, forced) {
          if (!lastAt) return true;
          return now - lastAt >= (forced ? 4000 : 8000);
        }

        const after = (a, b) => String(a || "") > String(b || "");

        // A thread's status from its stored item (or none) and the overview's thread entry.
        function threadStatus(item, th) {
          const waits = !!th.lastCustAt && (!th.lastOfficeAt || after(th.lastCustAt, th.lastOfficeAt));
          const st = item && item.status;
          if (st && !(waits && after(th.lastCustAt, item.at) && st !== "us")) return st;
          if (waits) return st || th.lastOfficeAt ? "us" : "new";
          return "cust";
        }

        // A request's status from its stored item and its work order.
        function requestStatus(item, wo) {
          const st = item && item.status;
          if (wo.status === "done" || wo.status === "cancel") {
            if (st && st !== "done" && after(item.at, wo.updated)) return st;
            return "done";
          }
          if (st) return st;
          return wo.status === "new" ? "new" : "sched";
        }

        // Since when an item has waited (ms), or null.
        function waitingSince(it) {
          if (it.kind === "thread") return Date.parse(it.thread.lastCustAt) || null;
          if (it.status === "new" && !(it.stored && it.stored.status)) {
            const fp = it.order.fromPortal || {};
            return Date.parse(fp.at || it.order.created) || null;
          }
          return it.stored && it.stored.at ? Date.parse(it.stored.at) : Date.parse((it.order.fromPortal || {}).at || it.order.created) || null;
        }

        function isLate(it, remindHrs, now) {
          if (!(remindHrs > 0) || (it.status !== "new" && it.status !== "us")) return false;
          const since = waitingSince(it);
          return since !== null && now - since > remindHrs * HOUR;
        }

        // "12 min", "5 h", "3 days".
        function ageText(ms) {
          const min = Math.floor(ms / 60000);
          if (min < 60) return min + " min";
          const h = Math.floor(ms / HOUR);
          if (h < 48) return h + " h";
          return Math.round(ms / (24 * HOUR)) + " days";
        }

        // The inbox: one item per thread and per work order with fromPortal that isn't deleted,
        // done requests last changed over 30 days ago left out; late first, then newest.
        function inboxItems(overview, inbox, orders, now) {
          const stored = (inbox && inbox.items) || {};
          const remind = inbox && inbox.settings ? Number(inbox.settings.remindHrs) || 0 : 0;
          const names = {};
          for (const a of (overview && overview.accounts) || []) names[a.id] = a.name;
          const out = [];
          for (const th of (overview && overview.threads) || []) {
            const item = stored["t:" + th.account];
            const it = { key: "t:" + th.account, kind: "thread", account: th.account, name: th.name, thread: th, stored: item };
            it.status = threadStatus(item, th);
            it.at = th.lastAt;
            out.push(it);
          }
          for (const o of orders || []) {
            if (!o || !o.fromPortal || typeof o.fromPortal !== "object" || o.deleted) continue;
            const item = stored["r:" + o.id];
            const status = requestStatus(item, o);
            const changed = Date.parse(o.updated || o.created);
            if (status === "done" && changed && now - changed > 30 * 24 * HOUR) continue;
            const acct = o.fromPortal.account;
            out.push({ key: "r:" + o.id, kind: "request", account: acct, name: names[acct] || (o.cust && o.cust.name) || "",
              order: o, stored: item, status, at: o.fromPortal.at || o.created || "" });
          }
          for (const it of out) {
            it.late = isLate(it, remind, now);
            const since = waitingSince(it);
            it.waited = since === null ? 0 : now - since;
          }
          out.sort((a, b) => (a.late !== b.late ? (a.late ? -1 : 1) : String(b.at).localeCompare(String(a.at))));
          return out;
        }

        const FILTERS = [
          { id: "attn", label: "Needs attention", test: (it) => it.status === "new" || it.status === "us" },
          { id: "cust", label: "Waiting on customer", test: (it) => it.status === "cust" },
          { id: "open", label: "All open", test: (it) => it.status !== "done" },
          { id: "mine", label: "Mine", test: (it, me) => !!me && it.stored && it.stored.assignee === me && it.status !== "done" },
          { id: "done", label: "Done", test: (it) => it.status === "done" },
        ];
        const filterItems = (items, id, me) => items.filter((it) => FILTERS.find((f) => f.id === id).test(it, me));

        // The tab's badge: the items needing attention, red when any is late.
        function badge(items) {
          const attn = items.filter((it) => it.status === "new" || it.status === "us");
          return { n: attn.length, red: attn.some((it) => it.late) };
        }

        const requestKind = (o) => (o.fromPortal && o.fromPortal.kind === "quote" ? "quote" : "work");

        function newRequestNotice(it) {
          return "📥 New " + requestKind(it.order) + " request from the customer app: #" + (it.order.no || "") + " " + it.name +
            " - 💬 Customer > 📥 Inbox.";
        }
        function firstLateNotice(n, hrs) {
          return "⏰ " + n + (n === 1 ? " customer has" : " customers have") + " been waiting longer than " + hrs +
            " h - 💬 Customer > 📥 Inbox.";
        }
        function lateNotice(it) {
          return "⏰ " + it.name + " has been waiting " + ageText(it.waited) + " - " +
            (it.kind === "thread" ? "a message" : "request #" + (it.order.no || "")) + " in 💬 Customer > 📥 Inbox.";
        }

        // What to announce after a load, given what was known before (null on the first load):
        // each request newly "new", on the first load one notice of the late ones, later each item
        // newly late (once per item and waiting time).
        function notices(items, known, hrs) {
          const out = [];
          const next = { newKeys: new Set(), late: new Set() };
          for (const it of items) {
            if (it.kind === "request" && it.status === "new") {
              next.newKeys.add(it.key);
              if (known && !known.newKeys.has(it.key)) out.push(newRequestNotice(it));
            }
            if (it.late) next.late.add(it.key + "@" + (it.kind === "thread" ? it.thread.lastCustAt : (it.stored && it.stored.at) || it.at));
          }
          if (!known) {
            if (next.late.size) out.push(firstLateNotice(next.late.size, hrs));
          } else {
            for (const it of items) {
              const k = it.key + "@" + (it.kind === "thread" ? it.thread.lastCustAt : (it.stored && it.stored.at) || it.at);
              if (it.late && !known.late.has(k)) out.push(lateNotice(it));
            }
          }
          return { out, known: next };
        }

        // A ready reply with "{name}" (any case) as the first word of the customer's name; with no
        // name, "Hi {name}, …" reads "Hi, …".
        function fillReply(text, name) {
          const first = String(name || "").trim().split(/\s+/)[0] || "";
          return String(text).replace(/\{name\}/gi, first).split(" ,").join(",");
        }

        // The key issue log as CSV: every field quoted, key number and employee ID as text formulas.
        const WHAT = { issue: "Issued", return: "Returned", lost: "Lost", found: "Found" };
        function keyLogCSV(events) {
          const q = (v) => '"' + String(v === undefined || v === null ? "" : v).replace(/"/g, '""') + '"';
          const t = (v) => {
            const s = String(v === undefined || v === null ? "" : v);
            return /^[=+\-@\t\r]/.test(s) ? "'" + s : s;
          };
          const formula = (v) => q('="' + String(v || "").replace(/"/g, '""') + '"');
          const rows = [["When", "What", "Key", "Key #", "Employee", "Title / dept", "Employee ID", "Signed", "Note", "Entered by"].map(q).join(",")];
          for (const e of events || []) {
            rows.push([q(t(e.at)), q(WHAT[e.type] || t(e.type)), q(t(e.symbol)), formula(e.keyNo), q(t(e.person)), q(t(e.title)),
              formula(e.empId), q(e.signed ? "Yes" : ""), q(t(e.note)), q(t(e.by))].join(","));
          }
          return rows.join("\r\n") + "\r\n";
        }
        function keyLogName(account, today) {
          return "key_issue_log_" + String(account || "").replace(/[^A-Za-z0-9]+/g, "_") + "_" + today + ".csv";
        }

        // "⇄ Change customer": one row per customer name (letter case aside) matching the search, by
        // name, at most 25; a row stands for a record an account lists when there is one, so that
        // "📱 has the app" shows whichever record of the name was set up.
        const fold = (s) => String(s || "").trim().toLowerCase();
        function customerPick(systems, accounts, query) {
          const listed = new Set();
          for (const a of accounts || []) for (const id of a.systemIds || []) listed.add(id);
          const q = fold(query);
          const byName = new Map();
          for (const s of systems || []) {
            const name = String((s && s.customer) || "").trim();
            if (!name || (q && !fold(name).includes(q))) continue;
            const row = { id: s.id, customer: name, hasApp: listed.has(s.id) };
            const had = byName.get(fold(name));
            if (!had || (!had.hasApp && row.hasApp)) byName.set(fold(name), row);
          }
          return [...byName.values()].sort((a, b) => a.customer.localeCompare(b.customer)).slice(0, 25);
        }
        // The accounts list's search box (shown past 6 accounts): names holding the text, any case.
        function accountsMatching(accounts, query) {
          const q = fold(query);
          return (accounts || []).filter((a) => !q || fold(a.name).includes(q));
        }

        return { loadDue, threadStatus, requestStatus, isLate, ageText, inboxItems, FILTERS, filterItems, badge,
          notices, newRequestNotice, firstLateNotice, lateNotice, fillReply, keyLogCSV, keyLogName, customerPick, accountsMatching };
      })();
if (typeof module !== "undefined") module.exports = WCAPP;
