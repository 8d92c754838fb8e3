// The accounting integration on the page: the overview kept in QB, the accounting program's name in
// its forms, customer keys of orders and key systems, and the calls of the accounting routes. The
// rules themselves are in qbmodel.js.

const QB = { loaded: false, loading: false, rev: "", d: null, err: "", sel: new Set(), q: "" };
// Kept as plain text in the browser so that a reload names the right program before the overview.
let ACCT_P = "";
try {
  ACCT_P = ACCT_NAMES[localStorage.getItem("wdAcctProv")] ? localStorage.getItem("wdAcctProv") : "";
} catch (e) {
  /* no storage: named once the overview arrives */
}

const acctF = () => acctForms(ACCT_P);
const acctN = () => acctF().N;
const acctNC = () => acctF().NC;
const acctA = () => acctF().A;
const acctAC = () => acctF().AC;
const acctAa = () => acctF().Aa;
const acctIsQBD = () => ACCT_P === "qbd";
function acctDep() {
  const u = QB.d && QB.d.items && QB.d.items.undepositedFunds;
  return (u && u.fullName) || "Undeposited Funds";
}
// Takes the provider a status names when it is known and new, and keeps it for the next start.
function acctFrom(status) {
  const p = acctKeyOf(status);
  if (!p || p === ACCT_P) return;
  ACCT_P = p;
  try {
    localStorage.setItem("wdAcctProv", p);
  } catch (e) {
    /* kept for this page only */
  }
}

function qbLinkOf(key) {
  return ((QB.d && QB.d.links) || {})[key] || null;
}
const qbLinked = (key) => qbRefSet(qbLinkOf(key));

// The customer key of a key system: the page's form of the server's choice.
function qbSysKey(sys) {
  const own = "sys:" + sys.id;
  const bt = sysBtId(sys);
  if (!bt) return own;
  const btKey = "billto:" + bt;
  if (!QB.loaded || qbLinked(btKey)) return btKey;
  if (qbLinked(own)) return own;
  const other = data.systems.find((s) => s && !s.deleted && s.id !== sys.id && sysBtId(s) === bt && qbLinked("sys:" + s.id));
  return other ? "sys:" + other.id : btKey;
}

function qbKey(order) {
  const sys = order && order.systemId ? sysById(order.systemId) : null;
  return sys ? qbSysKey(sys) : "order:" + order.id;
}

// The key system of a key: a "sys:" key's own, a "billto:" key's first job site.
function qbKeySys(key) {
  if (key.startsWith("sys:")) return sysById(key.slice(4)) || null;
  if (key.startsWith("billto:")) return data.systems.find((s) => s && !s.deleted && sysBtId(s) === key.slice(7)) || null;
  return null;
}

function qbCust(key) {
  const id = key.replace(":", "-");
  const d = QB.d || {};
  return { pending: (d.queuedCustomers || {})[id] || null, result: (d.customerResults || {})[id] || null };
}

function qbStateOf(order) {
  if (!QB.loaded) return { key: "none", text: "", cls: "" };
  const pay = ((QB.d && QB.d.payments) || {})[order.id];
  return qbState(order, QB.d, { key: qbKey(order), p: ACCT_P, paidDay: pay && pay.paidDate ? fmtD(pay.paidDate) : "" });
}

function qbPill(state) {
  return h("span", { class: "pill" + (state.cls ? " " + state.cls : " grey") }, state.text);
}

function qbLock(order) {
  const st = qbStateOf(order);
  const res = ((QB.d && QB.d.invoiceResults) || {})[order.id];
  return qbLockText(st, order.invoice ? order.invoice.no : "", res, ACCT_P);
}

function qbInvoiceName(id) {
  const o = orderById(id);
  const no = o && o.invoice ? o.invoice.no : id;
  const who = o ? orderCustomer(o) : "";
  return "Invoice " + no + (who ? " (" + who + ")" : "");
}

async function loadQB(quiet) {
  if (QB.loading || !hasServer) return;
  QB.loading = true;
  const before = {};
  if (QB.loaded) for (const o of data.orders) if (o && o.invoice) before[o.id] = qbStateOf(o).key;
  try {
    const res = await api("/api/qb");
    if (!res.ok) throw new Error("could not load (" + res.status + ")");
    const d = await res.json();
    for (const k of ["links", "posts", "invoiceResults", "customerResults", "payments", "queuedCustomers", "paymentResults", "paid", "settings"]) {
      if (!d[k] || typeof d[k] !== "object") d[k] = {};
    }
    for (const k of ["queued", "queuedPayments"]) if (!Array.isArray(d[k])) d[k] = [];
    if (!d.items || typeof d.items !== "object") d.items = {};
    for (const k of ["items", "paymentMethods"]) if (!Array.isArray(d.items[k])) d.items[k] = [];
    QB.d = d;
    PAID = d.paid;
    QB.rev = d.rev || "";
    QB.err = "";
    QB.loaded = true;
    acctFrom(d.status);
  } catch (e) {
    QB.err = acctNC() + " information couldn't be loaded: " + e.message;
  }
  QB.loading = false;
  if (Object.keys(before).length) {
    const after = {};
    for (const o of data.orders) if (o && o.invoice) after[o.id] = qbStateOf(o).key;
    const lines = qbChangeLines(before, after, qbInvoiceName, ACCT_P);
    if (lines.length) toast("\u{1F9FE} " + lines.join("\n"));
  }
  if (!quiet || (["invoices", "receivables", "customers"].includes(ui.tab) || (ui.tab === "settings" && ui.settingsPage === "integration"))) {
    if (!typing()) render();
  }
}
HOOKS.revs.qbRev = (v) => v !== QB.rev && loadQB(true);
HOOKS.afterLoad.push(() => loadQB(true));

async function qbPostJSON(path, body) {
  const res = await api(path, { method: "POST", body });
  const ok = res.ok;
  const text = ok ? "" : await errText(res);
  const j = ok ? await res.json().catch(() => null) : null;
  return { ok, text, j };
}

async function qbRequest(what) {
  const r = await qbPostJSON("/api/qb/request", { what });
  if (!r.ok) return toast("Couldn't send the request: " + r.text, "bad");
  const when = acctIsQBD() ? "at the next check-in (within a few minutes)" : "within a minute";
  toast(what === "sync-now" ? acctNC() + " will sync " + when + "." : "The " + acctA() + " customer and item lists will refresh " + when + ".");
  loadQB(true);
}

async function qbPost(ids) {
  if (!ids.length) return;
  const r = await qbPostJSON("/api/qb/post", { ids, by: myName() });
  if (!r.ok) return toast("Couldn't send to " + acctN() + ": " + r.text, "bad");
  const rows = (r.j && r.j.results) || [];
  const went = rows.filter((x) => x.ok).length;
  const lines = [];
  if (went) lines.push("\u{1F9FE} " + went + " invoice" + (went === 1 ? "" : "s") + " sent - " + (went === 1 ? "it posts" : "they post") + " to " + acctN() + " at the next check-in.");
  for (const x of rows) {
    if (x.ok) continue;
    const o = orderById(x.id);
    lines.push("\u26a0 " + (o && o.invoice ? o.invoice.no : x.id) + ": " + x.error);
  }
  for (const id of ids) QB.sel.delete(id);
  toast(lines.join("\n"), went ? "" : "bad");
  await loadQB(true);
  render();
}

async function qbPostPay(ids) {
  const r = await qbPostJSON("/api/qb/postpay", { ids, by: myName() });
  if (!r.ok) return toast("Couldn't send the payment: " + r.text, "bad");
  const rows = (r.j && r.j.results) || [];
  const went = rows.filter((x) => x.ok);
  const lines = [];
  if (went.length === 1) lines.push("\u{1F4B5} The payment of " + qbInvoiceName(went[0].id) + " goes to " + acctN() + " at the next check-in.");
  else if (went.length) lines.push("\u{1F4B5} " + went.length + " payments go to " + acctN() + " at the next check-in.");
  for (const x of rows) if (!x.ok) lines.push(qbInvoiceName(x.id).replace(/ \(.*\)$/, "") + ": " + x.error);
  toast(lines.join("\n"), went.length ? "" : "bad");
  await loadQB(true);
  render();
}

async function qbUnqueue(id) {
  const res = await api("/api/qb/unqueue", { method: "POST", body: { id } });
  const j = await res.json().catch(() => null);
  toast(res.ok ? "Taken back - it won't be posted." : (j && j.error) || "failed", res.ok ? "" : "bad");
  loadQB(true);
}

// Answers whether the link was saved, so that nobody is told of a link that didn't happen.
async function qbSetLink(key, ref) {
  const r = await qbPostJSON("/api/qb/link", { key, ref, by: myName() });
  if (!r.ok) {
    toast("Couldn't save the link: " + r.text, "bad");
    return false;
  }
  if (QB.d && r.j && r.j.links) QB.d.links = r.j.links;
  BTL.redraw();
  loadQB(true);
  return true;
}

async function saveQBSettings(change, message) {
  const put = async (body) => {
    const res = await api("/api/qb/settings", { method: "PUT", body });
    const text = res.status === 200 || res.status === 409 ? "" : await errText(res);
    const json = res.status === 200 || res.status === 409 ? await res.json().catch(() => null) : null;
    return { status: res.status, json, text };
  };
  const r = await qbSaveSettings(QB, change, put, myName(), new Date().toISOString(), ACCT_P);
  if (!r.ok) return toast(r.msg, "bad");
  if (message) toast(message);
  renderKeepFocus();
}
