// The accounting integration's page model: the overview of the exchange folder, the accounting
// program's names, where each invoice stands there and what stops it from posting, the sync
// program's connection notice, and the calls of the accounting routes. The pure parts take the
// overview as an argument so that node tests them; the page parts below use the app's globals.

const ACCT_NAMES = { qbd: "QuickBooks", qbo: "QuickBooks Online", xero: "Xero", sageacct: "Sage Accounting", sage50: "Sage 50" };
const QB_SECS = { labor: "Labor", part: "Parts", key: "Keys", service: "Service call" };
const QB_PAYS = typeof module !== "undefined" ? require("./invoicetable.js").PAY_NAMES : PAY_NAMES;
// Money shown, and the ledger's dollars read as cents (0.285 -> 29), as every screen does.
const QB_MONEY = typeof module !== "undefined" ? require("../../../../shared/webui/money.js") : { money, dollarsAsCents };
const QB_CARD_TYPES = ["AmericanExpress", "Discover", "MasterCard", "Visa", "OtherCreditCard"];
const QB_SYNC = "Tessary Accounting Sync";

// The name forms for a provider key ("" while unknown).
function acctForms(p) {
  const n = ACCT_NAMES[p] || "";
  return {
    N: n || "your accounting software",
    NC: n || "Accounting software",
    A: n || "accounting",
    AC: n || "Accounting",
    Aa: n ? "a " + n : "an accounting",
    isQBD: p === "qbd",
  };
}

// The provider a status names: its own key, "qbd" when it checked in without one, else "".
function acctKeyOf(status) {
  const s = status && typeof status === "object" ? status : {};
  const p = typeof s.provider === "string" ? s.provider.trim() : "";
  if (p) return ACCT_NAMES[p] ? p : "";
  return s.lastCheckIn ? "qbd" : "";
}

// Rate x 100000 rounded half away from zero, / 1000, as the server writes it (0.0825 -> "8.25").
function qbTaxKey(rate) {
  let r = Number(rate);
  if (!Number.isFinite(r) || r <= 0) r = 0.0825;
  const n = Math.sign(r) * Math.round(Math.abs(r) * 100000);
  return String(n / 1000);
}

// A ledger tax item's rate (percent) differs from a tax key by more than rounding; an item the
// ledger gave no rate for differs from none.
function qbRateDiffers(rate, key) {
  return qbRateGiven(rate) && Math.abs(Number(rate) - Number(key)) > 0.0001;
}

function qbRateGiven(rate) {
  return rate !== undefined && rate !== null && String(rate).trim() !== "" && Number.isFinite(Number(rate));
}

// A ledger tax item's rate as shown: "8.3%", or a dash when the ledger gave none.
function qbRateText(rate) {
  return qbRateGiven(rate) ? Math.round(Number(rate) * 1000) / 1000 + "%" : "\u2014";
}

function qbRefTxt(ref) {
  if (!ref || typeof ref !== "object") return "";
  return ref.fullName || ref.listID || "";
}

function qbRefSet(ref) {
  return !!(ref && typeof ref === "object" && (ref.listID || ref.fullName));
}

// The ledger's payment method for a way of paying: the settings', else the likely one of its list.
function qbPayRef(d, method) {
  const set = ((d && d.settings && d.settings.pay) || {})[method];
  if (qbRefSet(set)) return set;
  const list = (d && d.items && Array.isArray(d.items.paymentMethods) && d.items.paymentMethods) || [];
  const wanted = { check: ["check"], cash: ["cash"], card: ["credit card", "creditcard", "credit"], register: ["register", "cash register"] }[method] || [];
  for (const w of wanted) {
    const m = list.find((x) => String((x && x.name) || "").trim().toLowerCase() === w);
    if (m) return { listID: m.listID || "", fullName: m.name };
  }
  if (method !== "card") return null;
  const cards = list.filter((x) => x && QB_CARD_TYPES.includes(x.type));
  return cards.length === 1 ? { listID: cards[0].listID || "", fullName: cards[0].name } : null;
}

// The longest invoice number the provider takes; 0 for no limit.
function qbNumLimit(p) {
  return p === "qbd" ? 11 : p === "qbo" ? 21 : 0;
}

// The item of an invoice line: its text's own, else its section's.
function qbLineItem(settings, line) {
  const s = settings || {};
  const cat = (line && line.cat) || "labor";
  const text = String((line && line.text) || "").trim().toLowerCase();
  const own = (s.items || {})[cat + "|" + text];
  if (qbRefSet(own)) return own;
  const sec = (s.cat || {})[cat];
  return qbRefSet(sec) ? sec : null;
}

// Everything that stops an order's invoice from posting, in the server's order of checks.
// key is the order's customer key; p the provider key.
function qbProblems(order, d, key, p) {
  const inv = (order && order.invoice) || {};
  const f = acctForms(p);
  const out = [];
  const no = String(inv.no == null ? "" : inv.no).trim();
  const limit = qbNumLimit(p);
  if (!no) out.push("The invoice has no invoice #.");
  else if (limit && [...no].length > limit) out.push("Invoice # " + no + " is longer than the " + limit + " characters " + f.N + " allows.");
  if (!qbRefSet(((d && d.links) || {})[key])) {
    out.push(String(key).startsWith("billto:")
      ? "Link the Bill To company to " + f.Aa + " customer (once - every job site billed to it then posts there)."
      : "Link the customer to " + f.Aa + " customer.");
  }
  const lines = Array.isArray(inv.lines) ? inv.lines : [];
  for (const line of lines) {
    if (!qbLineItem(d && d.settings, line)) {
      out.push("Match \"" + String(line.text || "").trim() + "\" (" + (QB_SECS[line.cat || "labor"] || "Labor") + ") to " + f.Aa + " item.");
    }
  }
  if (!lines.length) out.push("The invoice has no lines.");
  const tax = Number(inv.tax) || 0;
  if (tax !== 0 && !qbRefSet(((d && d.settings && d.settings.tax) || {})[qbTaxKey(inv.taxRate)])) {
    out.push("Pick the " + f.A + " sales tax item for the " + qbTaxKey(inv.taxRate) + "% rate.");
  }
  const fp = ((d && d.paid) || {})[order && order.id];
  if (fp && !qbPayRef(d, fp.method)) {
    const name = (QB_PAYS[fp.method] || QB_PAYS.cash).label;
    out.push("Paid by " + name.toLowerCase() + " - pick the " + f.A + " payment method for " + name + " (Settings > Integration > Payment methods).");
  }
  return out;
}

// This computer's day of an invoice date: a plain day is itself.
function qbLocalDay(v) {
  if (typeof v === "string" && /^\d{4}-\d{2}-\d{2}$/.test(v.trim())) return v.trim();
  const t = new Date(v);
  if (isNaN(t)) return "";
  const p2 = (n) => String(n).padStart(2, "0");
  return t.getFullYear() + "-" + p2(t.getMonth() + 1) + "-" + p2(t.getDate());
}

// Where an order's invoice stands: {key, text, cls, error}. opts: {key (customer key), p (provider),
// paidDay (text of the day the ledger has it paid)}.
function qbState(order, d, opts) {
  const o = opts || {};
  const none = { key: "none", text: "", cls: "" };
  const inv = order && order.invoice;
  if (!inv || !d) return none;
  const f = acctForms(o.p || "");
  const id = order.id;
  const st = (key, text, cls, error) => ({ key, text, cls, error: error || "" });
  if ((d.queued || []).includes(id)) return st("queued", "Waiting for " + f.N, "info");
  const res = (d.invoiceResults || {})[id] || {};
  const differs = res.totalDiffers === true ? " \u00b7 total differs" : "";
  if (res.status === "posted") {
    const fp = (d.paid || {})[id];
    const pres = (d.paymentResults || {})[id] || {};
    const ipay = res.payment || {};
    const pay = (d.payments || {})[id] || {};
    if (fp && !["paid", "voided", "missing"].includes(pay.status)) {
      if ((d.queuedPayments || []).includes(id)) return st("payqueued", "Payment waiting for " + f.N + differs, "info");
      if (pres.status === "failed") return st("payfailed", "Payment didn't post" + differs, "bad", pres.error);
      if (ipay.status === "failed" && pres.status !== "posted") return st("payfailed", "Payment didn't post" + differs, "bad", ipay.error);
      if (ipay.status !== "posted" && pres.status !== "posted") return st("paypost", "In " + f.N + " \u00b7 paid in the field - post the payment" + differs, "warn");
      if (pay.status !== "partly paid") return st("paid", "Paid \u00b7 payment posted" + differs, differs ? "warn" : "ok");
    }
    if (pay.status === "paid") return st("paid", "Paid" + (o.paidDay ? " " + o.paidDay : "") + differs, differs ? "warn" : "ok");
    if (pay.status === "partly paid") {
      return st("partly", "Partly paid \u00b7 " + QB_MONEY.money(QB_MONEY.dollarsAsCents(pay.balance)) + " left" + differs, "warn");
    }
    if (pay.status === "voided") return st("voided", "Voided in " + f.N + differs, "bad");
    if (pay.status === "missing") return st("missing", "Deleted in " + f.N + differs, "bad");
    return st("posted", "In " + f.N + " \u00b7 unpaid" + differs, differs ? "warn" : "info");
  }
  const cancelled = inv.void !== undefined && inv.void !== null;
  if (res.status === "failed" && !cancelled) return st("failed", "Didn't post", "bad", res.error);
  if (cancelled) return st("void", "Cancelled - not posted", "");
  const cut = (d.settings || {}).cutover;
  if (cut && qbLocalDay(inv.date) && qbLocalDay(inv.date) < cut) return st("before", "Before the start date", "");
  const probs = qbProblems(order, d, o.key || "", o.p || "");
  if (probs.length) return Object.assign(st("needs", "Needs setup", "warn"), { problems: probs });
  return st("ready", "Ready to post", "info");
}

const QB_POSTED_STATES = ["posted", "paid", "partly", "voided", "missing", "paypost", "payqueued", "payfailed"];

// The notice in place of an invoice's edit buttons while the ledger has it: {text, button} or null.
function qbLockText(state, no, res, p) {
  const f = acctForms(p);
  if (state.key === "queued") return { text: "\u{1F9FE} Waiting to post to " + f.N + " - it can't be edited now.", button: "Review / cancel posting" };
  if (!QB_POSTED_STATES.includes(state.key)) return null;
  const num = (res && res.qbRefNumber) || no;
  return {
    text: "\u{1F9FE} In " + f.N + " as #" + num + " \u00b7 " + state.text + ". Corrections, voids and credits are made in " + f.N + ".",
    button: f.NC + " details",
  };
}

// "just now", "<n> min ago", else the date and time.
function qbAgo(at, now, fmt) {
  const ms = now - new Date(at);
  if (!(ms < 60000)) {
    if (ms < 90 * 60000) return Math.floor(ms / 60000) + " min ago";
    return fmt(at);
  }
  return "just now";
}

const QB_HINTS = {
  qbd: "Check that the server is on, the dozezi Windows user is logged in (locked is fine) and the Web Connector is running. " +
    "If the Web Connector shows a red \"can't open the data folder\", the server can't reach this computer's data folder - " +
    "check that the computer the folder is on is on the network (its address may have changed), then open the folder on the " +
    "server in File Explorer once. Tessary Accounting Sync 3.0.3 or later also says so on its page there (http://localhost:47390).",
  sage50: "Check that the computer with Sage 50 is on, its Windows user is logged in (locked is fine) and Tessary Accounting Sync is running there.",
  other: "Check that the computer Tessary Accounting Sync runs on is on, has internet, and that Tessary Accounting Sync is running there.",
};

// The sync program's connection notice: {text, cls, setup}. now in ms; fmt formats a moment.
function qbConn(status, now, p, fmt) {
  const s = status && typeof status === "object" ? status : {};
  const f = acctForms(p);
  if (!s.lastCheckIn) {
    return { text: f.NC + " isn't connected yet - " + QB_SYNC + " hasn't checked in. See the setup steps under Settings > Integration.", cls: "warn", setup: true };
  }
  if (now - new Date(s.lastCheckIn) > 30 * 60000) {
    let text = f.NC + " sync offline - no check-in from " + QB_SYNC + " since " + fmt(s.lastCheckIn) +
      ". Invoices wait safely until it's back. " + (QB_HINTS[p] || QB_HINTS.other);
    if (s.lastErrorHint) text += "\n" + s.lastErrorHint;
    return { text, cls: "bad" };
  }
  const who = [s.company, s.product].filter(Boolean).join(" \u00b7 ");
  const ago = qbAgo(s.lastCheckIn, now, fmt);
  let outage = "";
  const out = s.lastFolderOutage;
  if (out && out.to && now - new Date(out.to) < 24 * 3600000) {
    outage = "\nEarlier: the " + f.N + " computer couldn't open the data folder" + (out.folder ? " (" + out.folder + ")" : "") +
      " from " + fmt(out.from) + " to " + fmt(out.to) + " - nothing posted in that time; it caught up when the folder came back.";
  }
  const last = s.lastSession || {};
  if (last.error) {
    return { text: "Connected to " + who + " \u00b7 checked in " + ago + ". Last sync had a problem: " + last.error + (last.hint ? "\n" + last.hint : "") + outage, cls: "warn" };
  }
  const waiting = s.pendingInvoices ? " \u00b7 " + s.pendingInvoices + " waiting to post" : "";
  return { text: "\u2713 Connected to " + who + " \u00b7 checked in " + ago + waiting + outage, cls: "ok" };
}

const qbCount = (n, one, many) => n + " " + (n === 1 ? one : many);

// The connection table's rows [label, value] once the sync program has checked in; lists counts
// the customers and items that came in.
function qbSyncRows(status, fmt, lists, p) {
  const s = status && typeof status === "object" ? status : {};
  if (!s.lastCheckIn) return [];
  const num = (v) => Number(v) || 0;
  const rows = [];
  const add = (label, value) => value && rows.push([label, value]);
  add(acctForms(p).NC, [s.product, s.company].filter(Boolean).join(" \u00b7 "));
  add("Company file", s.companyFile);
  add("Last check-in", fmt(s.lastCheckIn));
  const last = s.lastSession && typeof s.lastSession === "object" ? s.lastSession : null;
  let sync = "\u2014";
  if (last) {
    const done = [];
    if (num(last.invoicesPosted)) done.push(num(last.invoicesPosted) + " posted");
    if (num(last.invoicesFailed)) done.push(num(last.invoicesFailed) + " failed");
    if (num(last.customersAdded)) done.push(qbCount(num(last.customersAdded), "customer", "customers") + " added");
    if (num(last.paymentsChanged)) done.push(qbCount(num(last.paymentsChanged), "payment update", "payment updates"));
    if (last.listsRefreshed) done.push("lists refreshed");
    sync = fmt(last.start) + " - " + (last.error || done.join(", ") || "OK");
  }
  add("Last sync", sync);
  if (s.pendingInvoices !== undefined || s.pendingCustomers !== undefined) {
    add("Waiting", qbCount(num(s.pendingInvoices), "invoice", "invoices") + ", " + qbCount(num(s.pendingCustomers), "new customer", "new customers"));
  }
  add("Payments checked", s.lastPaymentCheck ? fmt(s.lastPaymentCheck) : "\u2014");
  add("Customer / item lists", s.lastListRefresh
    ? fmt(s.lastListRefresh) + " \u00b7 " + qbCount(lists.customers, "customer", "customers") + ", " + qbCount(lists.items, "item", "items") : "\u2014");
  add("Sync program", [s.app || QB_SYNC, s.version].filter(Boolean).join(" "));
  return rows;
}

// The price list's entries that can post to their own item, by settings key, then the keys of
// names typed on invoices that match none of them: [{key, cat, text, typed}].
function qbPricingEntries(prices, items) {
  const pl = prices && typeof prices === "object" ? prices : {};
  const out = [];
  const seen = new Set();
  for (const [list, cat] of [["labor", "labor"], ["service", "service"], ["parts", "part"], ["keyTypes", "key"]]) {
    for (const it of Array.isArray(pl[list]) ? pl[list] : []) {
      const name = String((it && it.name) || "").trim();
      const key = cat + "|" + name.toLowerCase();
      if (!name || seen.has(key)) continue;
      seen.add(key);
      out.push({ key, cat, text: name, typed: false });
    }
  }
  for (const key of Object.keys(items || {}).sort()) {
    const at = key.indexOf("|");
    if (seen.has(key) || at < 0) continue;
    out.push({ key, cat: key.slice(0, at), text: key.slice(at + 1), typed: true });
  }
  return out;
}

// The post list's filters: key, label and the states each shows (All: every state but "before").
const QB_FILTERS = [
  ["todo", "To post", ["ready", "needs", "paypost"]],
  ["waiting", "Waiting", ["queued", "payqueued"]],
  ["unpaid", "Unpaid", ["posted", "partly"]],
  ["paid", "Paid", ["paid"]],
  ["problems", "Problems", ["failed", "voided", "missing", "payfailed"]],
  ["all", "All", null],
];
const QB_MAX_ROWS = 400;

// The rows a filter and a search (lower case) show, newest invoice first, at most QB_MAX_ROWS, and
// how many there are in all. rows: [{st, date, find() -> the texts searched}]. Problems also take
// every posted invoice whose total differs.
function qbListRows(rows, filter, q) {
  const keys = (QB_FILTERS.find((f) => f[0] === filter) || QB_FILTERS[0])[2];
  const all = rows.filter((r) => r.st.key !== "before" &&
    (!keys || keys.includes(r.st.key) || (filter === "problems" && QB_POSTED_STATES.includes(r.st.key) && / total differs$/.test(r.st.text))) &&
    (!q || r.find().some((v) => String(v == null ? "" : v).toLowerCase().includes(q))));
  all.sort((a, b) => b.date.localeCompare(a.date));
  return { shown: all.slice(0, QB_MAX_ROWS), total: all.length };
}

// The lines that tell what changed between two loads: before and after map order id -> state key;
// name(id) names the invoice. At most five, then "…and <n> more".
function qbChangeLines(before, after, name, p) {
  const f = acctForms(p);
  const lines = [];
  for (const [id, now] of Object.entries(after)) {
    const was = before[id];
    if (was === undefined || was === now) continue;
    let what = "";
    if (was === "queued" && now === "posted") what = "is now in " + f.N;
    else if (now === "failed") what = "didn't post to " + f.N;
    else if (now === "paid") what = "is paid in " + f.N;
    else if (now === "partly") what = "is partly paid in " + f.N;
    else if (now === "voided") what = "was voided in " + f.N;
    else if (now === "missing") what = "was deleted in " + f.N;
    if (what) lines.push(name(id) + " " + what);
  }
  if (lines.length <= 5) return lines;
  return lines.slice(0, 5).concat(["\u2026and " + (lines.length - 5) + " more"]);
}

// Saves a change of the settings, trying again over another computer's save; put(body) answers
// {status, json, text}. Answers the message to show and whether it saved.
async function qbSaveSettings(qb, change, put, who, now, p) {
  for (let i = 0; i < 3; i++) {
    const d = qb.d || {};
    const s = JSON.parse(JSON.stringify(d.settings || {}));
    for (const k of ["cat", "items", "tax"]) if (!s[k] || typeof s[k] !== "object") s[k] = {};
    change(s);
    s.updated = now;
    s.by = who;
    const res = await put({ rev: d.settingsRev || "", data: s });
    if (res.status === 409 && res.json) {
      qb.d = Object.assign({}, qb.d, { settings: res.json.data || {}, settingsRev: res.json.rev || "" });
      continue;
    }
    if (res.status !== 200) return { ok: false, msg: "Couldn't save: " + (res.text || "HTTP " + res.status) };
    // The overview may have been loaded again while the save was under way: only the settings change.
    qb.d = Object.assign({}, qb.d, { settings: s, settingsRev: (res.json && res.json.rev) || "" });
    return { ok: true };
  }
  return { ok: false, msg: "Another computer kept changing the " + acctForms(p).A + " settings - try again." };
}

// The words of a name for suggesting ledger customers: lower case, split at anything not a letter
// or digit, longer than two characters, without "the", "and", "inc" and "llc".
function qbWords(name) {
  return String(name || "").toLowerCase().split(/[^\p{L}\p{N}]+/u)
    .filter((w) => w.length > 2 && !["the", "and", "inc", "llc"].includes(w));
}

// Ledger customers for the picker: with a search text those that contain it anywhere (80 at
// most); without one those whose names hold the most of the words (30 at most).
function qbPickList(customers, q, words) {
  const list = Array.isArray(customers) ? customers.filter((c) => c && typeof c === "object") : [];
  const t = String(q || "").trim().toLowerCase();
  if (t) {
    return list.filter((c) => [c.fullName, c.companyName, c.contact, c.phone, c.email, (c.billTo || {}).addr1]
      .some((v) => String(v || "").toLowerCase().includes(t))).slice(0, 80);
  }
  const scored = list.map((c) => {
    const hay = (String(c.fullName || "") + " " + String(c.companyName || "")).toLowerCase();
    return { c, n: words.filter((w) => hay.includes(w)).length };
  }).filter((x) => x.n > 0);
  scored.sort((a, b) => b.n - a.n || String(a.c.fullName).localeCompare(String(b.c.fullName)));
  return scored.slice(0, 30).map((x) => x.c);
}

// Why a new ledger customer's name can't be sent, or "".
function qbNewNameProblem(name, p) {
  const n = String(name || "").trim();
  if (!n) return "Type the customer name for " + acctForms(p).N + ".";
  if ([...n].length > 41) return acctForms(p).AC + " customer names can be 41 characters at most.";
  return "";
}

if (typeof module !== "undefined") {
  module.exports = {
    ACCT_NAMES, QB_SECS, acctForms, acctKeyOf, qbTaxKey, qbRateDiffers, qbRateText, qbRefTxt, qbPayRef, qbNumLimit, qbLineItem, qbProblems,
    qbState, qbListRows, qbLockText, qbConn, qbSyncRows, qbPricingEntries, qbChangeLines, qbSaveSettings, qbLocalDay, qbWords, qbPickList, qbNewNameProblem,
  };
}
