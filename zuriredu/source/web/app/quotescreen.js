// The Quotes tab's one quote list in the page: loaded from /api/quotes, again whenever the revision
// feed's quotesRev moves, shared with the quote analysis and the board; the online-answer notices,
// the tab badge with its stale mark, the 📝 Quotes view and the work orders' Quotes lane. The rules
// are quotelist.js and quotelane.js.

const QL = { quotes: null, rev: "", types: [], loaded: false, loading: null, error: "", pos: null, posLoading: false,
  filter: "open", only: false, search: "", seen: null };

// hooks a later desk (the key shop's) may replace: what it calls its program and the editor it opens.
const QL_HOOKS = {
  programName: "TessaryZuriredu.exe",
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

// A loaded list taken in: the notices of answers given online since the last load, the shared
// copies, the badge and the lane.
function qlTake(quotes, rev, types, fromFeed) {
  const notes = QL.seen ? quoteAnswerNotices(QL.seen, quotes) : [];
  QL.seen = quoteStatusesOf(quotes);
  Object.assign(QL, { quotes, rev, loaded: true, error: "" });
  if (Array.isArray(types)) QL.types = types.filter((t) => typeof t === "string");
  QA.quotes = quotes;
  QA.rev = rev;
  board.quotes = quotes;
  const shown = fromFeed ? notes.slice(0, 4) : notes;
  if (shown.length) {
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
  if (typeof HOOKS.quoteListChanged === "function") HOOKS.quoteListChanged();
  qlNeedPOs();
  renderTabCounts();
  setTimeout(() => quoteLaneAuto(), 50);
  if (ui.tab === "quotes" || ui.tab === "board") shell.bgRender();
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

// Stale quotes are told only once the purchase orders are known.
const qlIsStale = (q) => QL.pos !== null && qlStale(q, QL.pos, data.orders, Date.now());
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

// ---- the pill and the texts ----
function qlPillEl(q) {
  const out = [h("span", { class: "pill " + qlPill(q) }, qlLabel(q))];
  if (qlExpired(q, today())) out.push(" ", h("span", { class: "pill bad", title: "Past its Valid until date" }, "Expired"));
  if (qlIsStale(q)) out.push(" ", h("span", { class: "pill bad", title: "Accepted " + qlStaleDays(q, Date.now()) + " days ago and still no work order or purchase order" }, "\u26A0 Needs a work order / PO"));
  return out;
}
const qlCustOf = (q) => qlCustomer(q, q.systemId ? sysById(q.systemId) : null);

// The work column: the name in bold over the scope, or the line texts.
function qlWork(q) {
  const scope = qlStr(q.title).trim() || (Array.isArray(q.lines) ? q.lines.map((l) => qlStr(l && l.text).trim()).filter(Boolean).join(", ") : "");
  const cut = [...scope].length > 90 ? [...scope].slice(0, 90).join("") + "\u2026" : scope;
  return [qlStr(q.name).trim() ? h("b", {}, q.name) : null, qlStr(q.name).trim() && cut ? h("br") : null, cut];
}

// ---- the 📝 Quotes view ----
function drawQuoteList(el) {
  if (typeof HOOKS.quoteEditorDraw === "function" && HOOKS.quoteEditorDraw(el)) return;
  if (!hasServer) return el.appendChild(h("p", { class: "warn", id: "qlNoServer" }, "Run " + QL_HOOKS.programName + " to make quotes."));
  if (!QL.loaded) {
    if (!QL.loading && !QL.error) qlLoad(false);
    if (QL.error)
      return el.appendChild(h("p", { class: "msg bad", id: "qlError" }, QL.error + " ",
        h("button", { type: "button", class: "btn small", onclick: () => { QL.error = ""; qlLoad(false).then(render); } }, "Try again")));
    return el.appendChild(h("p", { class: "muted" }, "Loading the quotes\u2026"));
  }
  const cur = data.currentId && sysById(data.currentId);
  const curName = cur ? (cur.customer || sysLabel(cur)) : "";
  el.appendChild(h("div", { class: "row" },
    h("button", { type: "button", class: "btn primary", id: "qlNew", onclick: () => QL_HOOKS.newQuote(cur ? cur.id : "") }, "+ New quote" + (cur ? " for " + curName : "")),
    cur ? h("button", { type: "button", class: "btn", id: "qlNewOther", onclick: () => QL_HOOKS.newQuote("") }, "+ Other customer") : null));
  const inView = QL.quotes.filter((q) => !(QL.only && cur) || q.systemId === cur.id).filter((q) => qlMatches(q, QL.search, qlCustOf(q)));
  const chip = QL_CHIPS.find((c) => c[0] === QL.filter) || QL_CHIPS[0];
  el.appendChild(h("nav", { class: "row qlchips" }, QL_CHIPS.map(([key, label, test]) =>
    h("button", { type: "button", class: "btn" + (chip[0] === key ? " on" : ""), "data-filter": key, onclick: () => { QL.filter = key; render(); } },
      label + " (" + inView.filter(test).length + ")"))));
  const search = h("input", { type: "search", id: "qlSearch", placeholder: "Search quote #, name, customer, work, technician", value: QL.search, autocomplete: "off" });
  search.addEventListener("input", () => {
    QL.search = search.value;
    renderKeepFocus();
  });
  el.appendChild(h("div", { class: "row" }, search, cur ? h("label", {}, h("input", { type: "checkbox", id: "qlOnly", checked: QL.only,
    onchange: (e) => { QL.only = e.target.checked; render(); } }), " Only " + curName) : null));
  const stale = inView.filter(qlIsStale);
  if (stale.length) {
    el.appendChild(h("p", { class: "msg bad", id: "qlStale" }, "\u26A0 " + qlPlural(stale.length, "accepted quote") + (stale.length === 1 ? " has" : " have") +
      " waited more than 2 work days for a work order or purchase order - shown in red. ",
    chip[0] === "accepted" || chip[0] === "all" ? null : h("button", { type: "button", class: "btn small", onclick: () => { QL.filter = "accepted"; render(); } }, "Show the accepted quotes")));
  }
  const shown = inView.filter(chip[2]);
  if (!shown.length) {
    return el.appendChild(h("p", { class: "muted", id: "qlNone" }, QL.quotes.length ? "No quotes here."
      : "No quotes yet - use + New quote to write one (priced from Settings > Pricing, like the invoices)."));
  }
  const day = today();
  el.appendChild(h("table", { class: "grid", id: "qlTable" },
    h("thead", {}, h("tr", {}, ["Quote #", "Date", "Customer", "Quote name / work", "Prepared by", "Valid until", "Total", "Status"].map((c) => h("th", {}, c)))),
    h("tbody", {}, shown.map((q) => h("tr", { class: "click" + (qlIsStale(q) ? " bad" : ""), "data-quote": q.id, onclick: () => QL_HOOKS.open(q.id) },
      h("td", {}, h("b", {}, qlNo(q))), h("td", {}, fmtDT(q.created)), h("td", {}, qlCustOf(q)), h("td", {}, qlWork(q)),
      h("td", {}, qlPreparedBy(q)), h("td", { class: qlExpired(q, day) ? "bad" : "" }, q.validUntil ? fmtD(qlStr(q.validUntil).slice(0, 10) + "T12:00:00") : ""),
      h("td", { class: "num" }, money(q.total)), h("td", {}, qlPillEl(q), qlStr(q.orderNo) ? " \u2192 #" + q.orderNo : ""))))));
  el.appendChild(h("p", { class: "muted", id: "qlSum" }, qlPlural(shown.length, "quote") + " \u00B7 " + money(qlSum(shown)) +
    (chip[0] === "all" ? " (not counting declined or cancelled)" : "")));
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
