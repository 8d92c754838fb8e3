// The Quotes tab's one quote list in the page: loaded from /api/quotes, again whenever the revision
// feed's quotesRev moves, shared with the quote analysis and the board; the online-answer notices,
// the tab badge with its stale mark, the 📝 Quotes view (the shared list, quotelistui.js, with the
// office's hooks) and the work orders' Quotes lane. The rules are quotelist.js and quotelane.js.

const QL = { quotes: null, rev: "", types: [], loaded: false, loading: null, error: "", pos: null, posLoading: false,
  filter: "open", only: false, search: "", seen: null };

// hooks a later desk (the key shop's) may replace: what it calls its program and the editor it opens.
const QL_HOOKS = {
  programName: "TessaryZuriredu",
  open: (id) => (HOOKS.openQuote ? HOOKS.openQuote(id) : null),
  newQuote: (sysId) => (HOOKS.newQuote ? HOOKS.newQuote(sysId) : null),
};

function qlLoad(fromFeed) {
  if (!hasServer) return Promise.resolve();
  if (QL.loading) return QL.loading;
  QL.loading = (async () => {
    try {
      const res = await api("/api/quotes", { cache: "no-store" });
      const j = res.ok ? await res.clone().json().catch(() => null) : null;
      if (!j || !Array.isArray(j.quotes)) {
        QL.error = "Could not load the quotes: " + (await errText(res));
        return;
      }
      qlTake(j.quotes.filter((q) => q && typeof q === "object"), String(j.rev || ""), j.quoteTypes, fromFeed);
    } finally {
      QL.loading = null;
    }
  })();
  return QL.loading;
}

// A loaded list taken in: the shared copies, the notices of answers given online since the last
// load, the badge and the lane.
function qlTake(quotes, rev, types, fromFeed) {
  Object.assign(QL, { quotes, rev, loaded: true, error: "" });
  if (Array.isArray(types)) QL.types = types.filter((t) => typeof t === "string");
  QA.quotes = quotes;
  QA.rev = rev;
  board.quotes = quotes;
  QLUI.took(quotes, fromFeed);
  if (typeof HOOKS.quoteListChanged === "function") HOOKS.quoteListChanged();
  qlNeedPOs();
  renderTabCounts();
  if (ui.tab === "quotes" || ui.tab === "board") shell.bgRender();
}

// The notices of answers given online since the last load (at most 4 from the revision feed).
function qlAnswers(quotes, fromFeed) {
  const notes = QL.seen ? quoteAnswerNotices(QL.seen, quotes) : [];
  QL.seen = quoteStatusesOf(quotes);
  const shown = fromFeed ? notes.slice(0, 4) : notes;
  if (!shown.length) return;
  const box = document.createElement("div");
  box.innerHTML = shown.map((n) => n.html).join("<hr>");
  box.addEventListener("click", (e) => {
    const a = e.target.closest("[data-quote]");
    if (a) {
      e.preventDefault();
      QL_HOOKS.open(a.dataset.quote);
    }
  });
  toast(box, shown.some((n) => n.warn) ? "warn" : "ok", 15000);
}

// One quote saved or linked here: it replaces its copy (or goes to the top) and the stamp is taken.
function qlPut(q, rev) {
  if (!q || typeof q !== "object") return;
  const list = QL.quotes || [];
  const i = list.findIndex((x) => x.id === q.id);
  if (i >= 0) list[i] = q;
  else list.unshift(q);
  qlTake(list, rev ? String(rev) : QL.rev, null, false);
}

// The purchase orders, once an accepted quote has no work order link (the stale test reads them).
async function qlNeedPOs() {
  if (QL.pos || QL.posLoading || !(QL.quotes || []).some((q) => q.status === "accepted" && !q.orderId && !q.orderNo && !q.fromOrder)) return;
  QL.posLoading = true;
  try {
    const res = await api("/api/pos", { cache: "no-store" });
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (j && Array.isArray(j.pos)) QL.pos = j.pos;
  } finally {
    QL.posLoading = false;
  }
  if (!QL.pos) return;
  renderTabCounts();
  if (ui.tab === "quotes") shell.bgRender();
}

const qlIsStale = (q) => QLUI.isStale(q);
const qlStaleList = () => (QL.quotes || []).filter(qlIsStale);

{
  const before = HOOKS.revs.quotesRev;
  HOOKS.revs.quotesRev = (v) => {
    if (typeof before === "function") before(v);
    if (QL.loaded && v !== QL.rev) qlLoad(true);
  };
}
HOOKS.afterLoad.push(() => (can("quotes") ? qlLoad(false) : null));

// ---- the badge ----
SCREENS.quotes.count = () => (QL.quotes || []).filter(qlOpen).length;
SCREENS.quotes.badge = () => {
  const b = qlBadge(QL.quotes || [], qlStaleList().length);
  if (HOOKS.unsavedQuote() && ui.tab !== "quotes") b.marked = true;
  return b;
};

// ---- the 📝 Quotes view: the shared list with the office's hooks ----
const qlPillEl = (q) => QLUI.pills(q);
const qlCustOf = (q) => qlCustomer(q, q.systemId ? sysById(q.systemId) : null);

QLUI.hooks = {
  programName: QL_HOOKS.programName,
  heading: null,
  intro: null,
  empty: ["No quotes yet - use + New quote to write one (priced from Settings > Pricing, like the invoices)."],
  preparedBy: qlPreparedBy,
  answers: qlAnswers,
  lane: () => quoteLaneAuto(),
  state: () => QL,
  hasServer: () => hasServer,
  load: () => qlLoad(false),
  render: () => render(),
  renderKeepFocus: () => renderKeepFocus(),
  current: () => {
    const cur = data.currentId && sysById(data.currentId);
    return cur ? { id: cur.id, name: cur.customer || sysLabel(cur) } : null;
  },
  mayNew: () => true,
  newQuote: (sysId) => QL_HOOKS.newQuote(sysId),
  open: (id) => QL_HOOKS.open(id),
  orders: () => data.orders,
  custOf: qlCustOf,
  when: (iso) => fmtDT(iso),
  day: (iso) => fmtD(iso),
  money: (c) => money(c),
};

function drawQuoteList(el) {
  if (typeof HOOKS.quoteEditorDraw === "function" && HOOKS.quoteEditorDraw(el)) return;
  QLUI.draw(el);
}

QUOTE_VIEWS.unshift({ id: "quotelist", label: "\u{1F4DD} Quotes", section: "quotes", draw: (el) => drawQuoteList(el),
  sig: () => JSON.stringify([QL.rev, QL.loaded, !!QL.error, QL.pos ? QL.pos.length : -1, typeof HOOKS.quoteEditorSig === "function" ? HOOKS.quoteEditorSig() : ""]) });

// ---- the Quotes lane ----
// The work order open on the call screen with unsaved changes waits for the next run.
const qlnSkip = (o) => ui.openOrderId === o.id && (ui.tab === "call" || HOOKS.unsavedCall());

function quoteLaneAuto() {
  if (!hasServer || !QL.loaded || !can("board", "edit")) return;
  const { hold, release } = qlnDecide(data.orders, QL.quotes, qlnSkip);
  if (!hold.length && !release.length) return;
  const at = new Date().toISOString();
  const held = [];
  for (const x of hold) {
    const r = quoteHoldOn(x.o, x.q, myName(), at);
    for (const t of r.left) {
      const d = shell.droute(t);
      if (d && d.order.includes(x.o.id)) shell.setLaneOrder(d.tech || t, d.order.filter((id) => id !== x.o.id));
    }
    held.push({ o: x.o, q: x.q, kept: r.kept });
    touch(x.o);
  }
  for (const x of release) {
    quoteHoldOff(x.o, x.q, myName(), at);
    touch(x.o);
  }
  const lines = qlnNotice(held, release, orderCustomer);
  if (lines.length) toast(lines.join("\n"), "", 12000);
  if (ui.tab === "board") shell.bgRender();
}
setInterval(() => {
  if (document.visibilityState === "visible") quoteLaneAuto();
}, 30000);
