// Bills and the accounting program: a bill row's tags, the "Post bills" dialog, the bill posting
// settings dialog, the accounting box of the bill editor and the "Paid from" choices. The rules
// are plain functions (named forms of the accounting program passed in as `n`, acctForms'
// result); the screens below them call the /api/ap/qb routes.

const QB_ACCT_T = [["Expense", "Expense"], ["OtherExpense", "Other expense"], ["CostOfGoodsSold", "Cost of goods sold"],
  ["FixedAsset", "Fixed asset"], ["OtherCurrentAsset", "Other current asset"], ["Bank", "Bank"], ["CreditCard", "Credit card"]];
// The types an expense account of a category may have, in the order they are listed.
const QB_EXP_TYPES = ["Expense", "CostOfGoodsSold", "OtherExpense", "FixedAsset", "OtherCurrentAsset"];
const AP_PAY = [["check", "\u{1F9FE} Check"], ["card", "\u{1F4B3} Credit card"], ["cash", "\u{1F4B5} Cash"],
  ["ach", "\u{1F3E6} Bank transfer"], ["online", "\u{1F310} Paid online"], ["auto", "\u26A1 Auto draft"]];
const AP_PAY_WORD = { check: "Check", card: "Credit card", cash: "Cash", ach: "Bank transfer", online: "Paid online", auto: "Auto draft" };

// Dollars from the ledger shown as money (through cents, by the decimal value).
const qbMoney = (dollars) => money(dollarsAsCents(dollars));

// Whether the sync program is older than 2.1 (or says no version): compared by the first number,
// then the second.
function apQBOldSync(version) {
  const m = /^\s*v?(\d+)(?:\.(\d+))?/.exec(String(version || ""));
  if (!m) return true;
  const major = Number(m[1]), minor = Number(m[2] || 0);
  return major < 2 || (major === 2 && minor < 1);
}

// The tags after a bill's number: [{text, title, bad}].
function apQBTag(row, n) {
  const q = row && row.qb;
  if (!q || (row.void && q.state !== "posted")) return [];
  const out = [];
  if (q.state === "posted") {
    out.push({ text: "\u{1F4D7} In " + n.N, title: "Entered in " + n.N + (q.vendorCreated ? " - the vendor was added to " + n.N : "") + (q.qbPaid ? " \u00b7 " + n.N + " says: " + q.qbPaid : "") });
    if (q.differs) {
      const amt = qbMoney(q.qbAmount);
      out.push({ text: n.NC + ": " + amt, bad: true, title: n.N + " has " + amt + " for this bill - it was changed here after it was posted. Fix it in " + n.N + "." });
    }
  } else if (q.state === "queued") {
    out.push({ text: "\u23F3 Going to " + n.N, title: "Waiting for the server's next check-in (every couple of minutes)" });
  } else if (q.state === "failed") {
    out.push({ text: "\u26A0 Not in " + n.N, bad: true, title: q.error || "" });
  }
  if (q.pay === "failed") out.push({ text: "\u26A0 Payment not in " + n.N, bad: true, title: q.payError || "" });
  else if (q.pay === "queued" || q.pay === "waiting") out.push({ text: "\u23F3 Payment", title: "The payment goes to " + n.N + " at the next check-in" });
  return out;
}

function apQBCanPost(row, qbOn) {
  return !!qbOn && !!row && !row.void && (!row.qb || !row.qb.state || row.qb.state === "failed");
}

// The dialog's bills: those that can go and are dated on or after start, oldest first, each with
// whether it is ticked at first (not when it failed before).
function apQBPostable(rows, qbOn, start) {
  return (rows || []).filter((r) => apQBCanPost(r, qbOn) && (!start || String(r.date) >= start))
    .sort((a, b) => String(a.date).localeCompare(String(b.date)) || String(a.id).localeCompare(String(b.id)))
    .map((r) => ({ row: r, failed: !!(r.qb && r.qb.state === "failed"), ticked: !(r.qb && r.qb.state === "failed") }));
}

// The message after posting: {text, bad}.
function apQBPostText(results, rows, n) {
  const byId = new Map((rows || []).map((r) => [r.id, r]));
  const failed = (results || []).filter((r) => !r.ok);
  const went = (results || []).length - failed.length;
  if (failed.length) {
    const lines = failed.map((f) => {
      const r = byId.get(f.id);
      return (r ? (r.vendor + " " + (r.billNo || "")).trim() : f.id) + ": " + (f.error || "");
    });
    return { text: (went ? "\u{1F4D7} " + went + " sent to " + n.N + ". " : "") + lines.join("\n"), bad: true };
  }
  const one = went === 1 && byId.get(results[0].id);
  const what = one ? "The " + one.vendor + " bill" + (one.billNo ? " " + one.billNo : "") + " goes" : went + " bills go";
  return { text: "\u{1F4D7} " + what + " to " + n.N + " at the server's next check-in.", bad: false };
}

const apPFKey = (a) => (!a ? "" : a.listID || a.fullName ? "qb:" + (a.listID || a.fullName) : a.name ? "nm:" + a.name : "");
const apPFLabel = (a) => (a && (a.fullName || a.name)) || "";
const acctShown = (a) => (a.number ? a.number + " \u00b7 " : "") + a.fullName;
const byName = (a, b) => String(a.fullName).localeCompare(String(b.fullName));

// The "Paid from" choices: [{group, value, label}] (group "" for the blank and a lost account).
function apPFOpts(current, accounts, typed) {
  const opts = [{ group: "", value: "", label: "\u2014 By how it's paid (Settings > Integration) \u2014" }];
  for (const [type, group] of [["Bank", "Bank accounts"], ["CreditCard", "Credit card accounts"]]) {
    for (const a of (accounts || []).filter((x) => x && x.type === type).sort(byName)) opts.push({ group, value: apPFKey(a), label: acctShown(a) });
  }
  for (const name of typed || []) opts.push({ group: "Your accounts", value: "nm:" + name, label: name });
  const cur = apPFKey(current);
  if (cur && !opts.some((o) => o.value === cur)) opts.push({ group: "", value: cur, label: apPFLabel(current) + " (not in the list now)" });
  return opts;
}

// The account to store for a choice; the current one when its account is no longer listed.
function apPFFrom(choice, current, accounts) {
  if (!choice) return null;
  if (choice.startsWith("nm:")) return { name: choice.slice(3) };
  const a = (accounts || []).find((x) => x && apPFKey(x) === choice);
  if (a) return { listID: a.listID || "", fullName: a.fullName || "", type: a.type || "" };
  return apPFKey(current) === choice ? current : null;
}

// Accounts of the types, grouped by type label: [{group, value, label}].
function apQBAcctOpts(current, types, blank, accounts) {
  const opts = [{ group: "", value: "", label: blank }];
  for (const [type, label] of QB_ACCT_T.filter(([t]) => types.includes(t)).sort((a, b) => types.indexOf(a[0]) - types.indexOf(b[0]))) {
    for (const a of (accounts || []).filter((x) => x && x.type === type).sort(byName)) opts.push({ group: label, value: a.listID || a.fullName, label: acctShown(a) });
  }
  const cur = current && (current.listID || current.fullName);
  if (cur && !opts.some((o) => o.value === cur)) opts.push({ group: "", value: cur, label: current.fullName + " (not in the list now)" });
  return opts;
}

// The typed accounts with one more: an earlier one equal without regard to case goes.
function apQBAddTyped(list, name) {
  const n = String(name || "").trim().slice(0, 60);
  if (!n) return list || [];
  return [...(list || []).filter((x) => String(x).toLowerCase() !== n.toLowerCase()), n];
}

// A copy of the settings to change: accounts and payFrom always objects.
function apQBCopy(s) {
  const c = JSON.parse(JSON.stringify(s || {}));
  if (!c.accounts || typeof c.accounts !== "object" || Array.isArray(c.accounts)) c.accounts = {};
  if (!c.payFrom || typeof c.payFrom !== "object" || Array.isArray(c.payFrom)) c.payFrom = {};
  return c;
}

if (typeof module !== "undefined") {
  module.exports = { QB_ACCT_T, QB_EXP_TYPES, AP_PAY, apQBOldSync, apQBTag, apQBCanPost, apQBPostable, apQBPostText, apPFKey, apPFLabel, apPFOpts, apPFFrom,
    apQBAcctOpts, apQBAddTyped, apQBCopy };
}
