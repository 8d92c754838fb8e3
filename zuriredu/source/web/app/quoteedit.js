// The office's quote editor, drawn in Quotes > 📝 Quotes in place of the list: the working copy of
// one quote (quoteedrules.js), its customer, work and priced lines, the saves that move it through
// its statuses, and what it does with work orders (calls): a call made from it, the call it waits
// on Quotes with, its link to a saved call. The key shop's desk can take the same screen through
// QE_HOOKS.

const QE = WQE.S;
const QE_HOOKS = {
  who: () => myName(),
  sysById: (id) => sysById(id),
  systems: () => data.systems.filter((s) => s && typeof s === "object" && !s.deleted),
  techs: () => WTK.techsOf(shell.dsList("techs")),
  sales: () => shell.dsList("sales"),
};

const qeExempt = () => WQE.exempt();
const qeNo = (q) => qlNo(q || {}) || "(new)";
const qeChanged = () => WQE.changed();
const qeRedraw = () => WQE.redraw();
const qeStart = (q, w) => WQE.start(q, w);
const saveQuoteEd = (status, extra, notice) => WQE.save(status, extra, notice);
const qeFail = (text) => WQE.fail(text);
const qeDuplicate = () => WQE.duplicate();
const qeShowSaved = (kind) => WQE.showSaved(kind);
const drawQuoteEditor = (el) => WQE.draw(el);

// Opening a quote: the list first when it isn't loaded; a quote with changes on screen asks.
async function qeOpen(id) {
  if (!QL.loaded) await qlLoad(false);
  const q = (QL.quotes || []).find((x) => x.id === id);
  if (!q) return toast("Quote " + id + " wasn't found.", "bad");
  if (QE.open && QE.dirty && QE.w.id !== id && !confirm("The quote on screen has changes that aren't saved. Open the other quote anyway?")) return;
  qeStart(q);
  ui.quoteView = "quotelist";
  showTab("quotes");
  qeRedraw();
}

function qeNew(sysId, extra) {
  if (QE.open && QE.dirty && !confirm("The quote on screen has changes that aren't saved. Open the other quote anyway?")) return false;
  qeStart(null, WQE.fresh(sysId, extra));
  ui.quoteView = "quotelist";
  showTab("quotes");
  qeRedraw();
  return true;
}

// The call a quote was made for, waiting on Quotes, learns the quote's id.
function qeQuoteRef(q) {
  const o = q.fromOrder ? orderById(q.fromOrder) : null;
  if (o && qlnOnQuotes(o) && o.quoteRef !== q.id) {
    o.quoteRef = q.id;
    touch(o);
  }
}

const qeOrderOf = (q) => {
  const a = q.orderId ? orderById(q.orderId) : null;
  if (a) return a;
  const b = q.fromOrder ? orderById(q.fromOrder) : null;
  return b && b.status !== "cancel" ? b : null;
};

// The printout: the quote document drawn in a window of its own, printed from there.
async function qePrint(q) {
  const win = window.open("", "_blank");
  if (!win) return toast("The print window was blocked - allow pop-ups for this page.", "bad");
  const profile = await api("/api/company").then((r) => (r.ok ? r.json() : null)).then((j) => (j && j.data) || {}).catch(() => ({}));
  const sys = q.systemId ? QE_HOOKS.sysById(q.systemId) : null;
  win.document.write("<!doctype html><title>Quote " + esc(qeNo(q)) + "</title>" + quotePrintHTML(q, sys, profile, "/company/logo_print.jpg"));
  win.document.close();
  win.print();
}

// ---- calls and quotes ----
// A new call on the call screen for this quote; it is linked to the quote when saved.
function callFromQuote(q) {
  const sys = q.systemId ? QE_HOOKS.sysById(q.systemId) : null;
  // A call in progress of its own, so that the one typed before isn't taken up instead.
  if (callDrafts.cur && callDrafts.changed()) callDrafts.save(false);
  callDrafts.begin(null);
  WCALL.startCall(sys ? sys.id : "");
  WCALL.state().draftKey = callDrafts.cur.key;
  const d = WCALL.state().d;
  if (!sys) {
    const c = q.cust || {};
    d.newCust = true;
    d.cust = {};
    for (const k of ["name", "site", "contact", "phone", "email", "addr1", "city", "state", "zip"]) if (qlStr(c[k])) d.cust[k] = qlStr(c[k]);
  }
  d.notes = qlStr(q.title).trim();
  d.quoteId = q.id;
  if (Array.isArray(q.sales) && q.sales.length) d.sales = q.sales.slice();
  if (QE_HOOKS.techs().includes(q.tech)) d.tech = q.tech;
  const contact = qlStr((q.cust || {}).contact);
  if (contact) d.caller = { name: contact, phone: qlStr((q.cust || {}).phone), title: "" };
  ui.openOrderId = "";
  showTab("call");
  toast("New call from quote " + qeNo(q) + " - pick the call type and save it. It's linked to the quote when it's saved" +
    (q.status === "accepted" ? "." : " and waits under \u{1F4DD} Quotes until the customer accepts the quote - a technician you pick now is kept for then."), "", 12000);
}

// The quote tied to a saved call; a failure names the quote and the call.
async function linkQuoteToOrder(qid, o, accept) {
  const q = (QL.quotes || []).find((x) => x.id === qid);
  if (!q) return false;
  const w = QE.open && QE.w.id === qid && !QE.dirty ? QE.w : qeWorking(q, today());
  const status = q.status === "cancel" || q.status === "declined" ? q.status : accept || q.status === "accepted" ? "accepted" : q.status;
  const built = qeSaveBody(Object.assign({}, w, { orderId: o.id }), status, QE_HOOKS.who(), q.systemId ? QE_HOOKS.sysById(q.systemId) : null,
    { orderNo: qlStr(o.no), statusNote: "Work order #" + o.no + " made from the quote" });
  const res = built.body ? await api("/api/quote", { method: "POST", body: built.body }) : null;
  const j = res && res.ok ? await res.json().catch(() => null) : null;
  if (!j || !j.quote) {
    toast("Quote " + qeNo(q) + " couldn't be linked to work order #" + o.no + ": " + (built.error || (res ? await errText(res) : "")) +
      " - open the quote and link it again.", "bad", 15000);
    return false;
  }
  qlPut(j.quote, j.rev);
  if (QE.open && QE.w.id === qid && !QE.dirty) qeStart(j.quote);
  return true;
}

// After a call is saved: a call made from a quote still out goes on Quotes, and the quote is
// linked to it once.
function quoteAfterCallSave(o, fresh) {
  if (!o || !o.quoteId || o.quoteLinked === true) return;
  const q = (QL.quotes || []).find((x) => x.id === o.quoteId);
  if (fresh && q && (q.status === "draft" || q.status === "sent") && !qlnOnQuotes(o)) {
    const r = quoteHoldOn(o, q, QE_HOOKS.who(), new Date().toISOString());
    for (const t of r.left) {
      const d = shell.droute(t);
      if (d && d.order.includes(o.id)) shell.setLaneOrder(d.tech || t, d.order.filter((id) => id !== o.id));
    }
  }
  o.quoteLinked = true;
  touch(o);
  setTimeout(() => linkQuoteToOrder(o.quoteId, o, false), 1500);
}

// "📝 Save call and make quote": the call's quote opens, or a new one filled in from the call.
function quoteFromCall(o, wantNew) {
  const has = wantNew ? null : (QL.quotes || []).find((q) => q.status !== "cancel" && (q.id === o.quoteId || q.fromOrder === o.id || q.orderId === o.id));
  if (has) {
    qeOpen(has.id).then(() => toast("Call #" + o.no + " saved. It already has quote " + qeNo(has) + " - here it is."));
    return;
  }
  if (QE.open && QE.dirty && !confirm("The quote on screen has changes that aren't saved. Start the quote for call #" + o.no + " anyway?")) return;
  const sys = o.systemId ? QE_HOOKS.sysById(o.systemId) : null;
  const c = Object.assign({}, o.cust || {});
  if (!sys) {
    if (!qlStr(c.contact) && o.caller) c.contact = qlStr(o.caller.name);
    if (!qlStr(c.phone) && o.caller) c.phone = qlStr(o.caller.phone);
  }
  if (!qlnOnQuotes(o) && !qlStr(o.tech).trim() && o.bitwell !== true) shell.assignTo(o, "quotes", "", "");
  QE.dirty = false;
  qeNew(sys ? sys.id : "", { cust: sys ? {} : c, title: qlStr(o.notes).trim(), fromOrder: o.id, sales: qeSales(o.sales) });
  if (!sys) QE.typing = true;
  toast("Call #" + o.no + " saved under \u{1F4DD} Quotes on the board. The customer and scope of work are filled in from the call - add the lines and save the quote.", "", 12000);
}

// "🛠 Schedule call #": the waiting call comes off Quotes, linked and opened.
async function unholdFromQuote() {
  let q = QE.saved;
  if (QE.dirty) q = await saveQuoteEd(q.status);
  if (!q) return;
  const o = q.fromOrder ? orderById(q.fromOrder) : null;
  if (!o || !qlnOnQuotes(o) || o.status === "done" || o.status === "cancel") return;
  quoteHoldOff(o, q, QE_HOOKS.who(), new Date().toISOString());
  o.quoteId = q.id;
  o.quoteLinked = true;
  if (!(Array.isArray(o.sales) && o.sales.length) && Array.isArray(q.sales)) o.sales = q.sales.slice();
  touch(o);
  await linkQuoteToOrder(q.id, o, true);
  openOrder(o.id);
  toast("Call #" + o.no + " is off Quotes and linked to quote " + qeNo(q) + " - pick the technician and send it.");
}

Object.assign(HOOKS, {
  openQuote: (id) => qeOpen(id),
  newQuote: (sysId) => qeNew(sysId),
  unsavedQuote: () => QE.open && QE.dirty,
  quoteEditorDraw: (el) => (QE.open ? (drawQuoteEditor(el), true) : false),
  quoteEditorSig: () => (QE.open ? "e" + QE.v : ""),
  quoteListChanged: () => {
    if (!QE.open || QE.dirty || !QE.saved) return;
    const now = (QL.quotes || []).find((q) => q.id === QE.saved.id);
    if (now && now.updated !== QE.saved.updated) qeStart(now);
  },
});
