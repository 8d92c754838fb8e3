// Quotes / Surveys > 📝 Quotes: the shop's quotes on the suite's quote list (quotelistui.js) with the
// key shop's hook values, and the key shop's own rules: who made a quote, the work-order note,
// "🧾 Make an invoice from this quote" and the quote saved as accepted on the work order once that
// invoice is saved. The rules at the top are pure (node-tested); the screen below runs in the page only.

function kqDeps() {
  if (typeof require === "function" && typeof qlStr === "undefined")
    return Object.assign({}, require("../../../../shared/webui/quotelist.js"), require("../../../../shared/webui/quoteedrules.js"));
  return { qlStr, qlNo, qlPreparedBy, qeWorking, qeSaveBody };
}

const KQ_SALE = "Key shop sale";

// Who made a quote: the maker's name without the desk it was made at.
const kqMadeBy = (q) => kqDeps().qlStr(q && q.createdBy).trim().replace(/ \((dispatch|key shop)\)$/, "");

// What the shared quote list does differently here: the program to run, the heading and its line,
// the empty text, who made a quote, and no online-answer notices or Quotes lane after a load.
const KQ_LIST = {
  programName: "TessaryBitwell",
  heading: "Quotes",
  intro: "Quotes made here, in Tessary Zuriredu and on the technicians' phones (Tessary Rovarin). Prices come from Tessary Zuriredu > Settings > Pricing - the same list the invoices use.",
  empty: ["No quotes yet. Use ", ["b", "+ New quote"], " to make one - it's priced from Tessary Zuriredu > Settings > Pricing, like the invoices."],
  preparedBy: (q) => (q.from === "field" ? kqDeps().qlPreparedBy(q) : kqMadeBy(q) || kqDeps().qlPreparedBy(q)),
  answers: null,
  lane: null,
};

// The technician shown: "Key shop" for none or any spelling of key shop.
const kqTech = (q) => {
  const t = kqDeps().qlStr(q && q.tech).trim();
  return !t || /^key[ -]?shop$/i.test(t) ? "Key shop" : t;
};

// The work order a quote names (orderId, else fromOrder) when it is on file, and how it reads:
// {kind: "invoice", order, invNo} for a key shop sale with an invoice, else "made" (fromOrder)
// or "linked"; null when none is on file.
function kqOrderNote(q, orders) {
  const { qlStr } = kqDeps();
  const id = qlStr(q.orderId) || qlStr(q.fromOrder);
  const o = id ? (orders || []).find((x) => x && x.id === id) : null;
  if (!o) return null;
  const inv = o.invoice && typeof o.invoice === "object" ? o.invoice : null;
  if (qlStr(o.type) === KQ_SALE && inv) return { kind: "invoice", order: o, invNo: qlStr(inv.no) };
  return { kind: qlStr(q.orderId) ? "linked" : "made", order: o };
}

// "🧾 Make an invoice from this quote": saved, still wanted, and on no work order yet.
const kqCanInvoice = (q) => {
  const { qlStr } = kqDeps();
  return !!qlStr(q.id) && q.status !== "declined" && q.status !== "cancel" && !qlStr(q.orderId) && !qlStr(q.orderNo) && !qlStr(q.fromOrder);
};

// The new invoice's customer, tax and lines from the quote (prices as dollars with two decimals).
function kqInvoiceFrom(q) {
  const { qlStr } = kqDeps();
  const cust = q.cust && typeof q.cust === "object" ? Object.assign({}, q.cust) : {};
  return {
    sysId: qlStr(q.systemId), typed: qlStr(q.systemId) ? null : cust, tax: q.taxable !== false,
    lines: (Array.isArray(q.lines) ? q.lines : []).filter((l) => l && typeof l === "object").map((l) => ({
      cat: qlStr(l.cat) || "part", text: qlStr(l.text), no: qlStr(l.no), qty: qlStr(l.qty) || "1",
      price: typeof l.price === "number" ? (l.price / 100).toFixed(2) : "",
    })),
  };
}

// The save that puts the quote on the work order its invoice made: accepted (a declined or
// cancelled quote keeps its status), the order and its number, and the note.
function kqAcceptedBody(q, order, by, sys, today) {
  const { qlStr, qeWorking, qeSaveBody } = kqDeps();
  const w = Object.assign(qeWorking(q, today), { orderId: order.id });
  const status = q.status === "declined" || q.status === "cancel" ? q.status : "accepted";
  const no = qlStr(order.no) || order.id;
  const invNo = order.invoice && qlStr(order.invoice.no) ? qlStr(order.invoice.no) : no;
  return qeSaveBody(w, status, by, sys, { orderNo: no, statusNote: "Invoice " + invNo + " made from the quote" });
}

// The work-order picker's list: the quote's customer's work orders (every one while it has none),
// not cancelled, newest first, at most 60; `orders` already chosen by customer (qlOrders).
function kqPickList(orders) {
  const { qlStr } = kqDeps();
  const at = (o) => qlStr(o.created) || qlStr(o.updated);
  return (orders || []).filter((o) => o && qlStr(o.status) !== "cancel").sort((a, b) => at(b).localeCompare(at(a))).slice(0, 60);
}

// ---- the screen ----
if (typeof window !== "undefined") {
  const KQ = { quotes: null, rev: "", loaded: false, loading: null, error: "", pos: null, posLoading: false, filter: "open", only: false, search: "", open: "" };
  window.KQ = KQ;

  // One stored quote taken in: its copy replaced (or put first), the editor refreshed when unchanged.
  window.kqTake = (q, rev) => {
    if (!KQ.loaded || !q) return;
    const i = KQ.quotes.findIndex((x) => x.id === q.id);
    if (i >= 0) KQ.quotes[i] = q;
    else KQ.quotes.unshift(q);
    if (rev) KQ.rev = str(rev);
    if (KQ.ed && KQ.ed.saved && KQ.ed.saved.id === q.id && !KQ.ed.dirty) KQ.ed = null;
  };

  const kqLoad = (fromFeed) => {
    if (!hasServer) return Promise.resolve();
    if (KQ.loading) return KQ.loading;
    KQ.loading = (async () => {
      const res = await api("/api/quotes").catch(() => null);
      const j = res && res.ok ? await answerJSON(res) : null;
      if (j && Array.isArray(j.quotes)) {
        Object.assign(KQ, { quotes: j.quotes.filter((q) => q && typeof q === "object"), rev: str(j.rev), loaded: true, error: "" });
        if (KQ.ed && KQ.ed.saved && !KQ.ed.dirty) KQ.ed = null;
        orderDocs.quotes = KQ.quotes;
        QLUI.took(KQ.quotes, !!fromFeed);
      } else KQ.error = "Could not load the quotes: " + (res ? await answerError(res) : "Tessary Bitwell did not answer");
      KQ.loading = null;
      kqNeedPOs();
      if (mainTabOf(ui.tab) === "quotes" || ui.tab === "invoices") render();
      else drawBadge();
    })();
    return KQ.loading;
  };
  window.kqLoad = kqLoad;

  // The purchase orders, read once an accepted quote has no work order (the waiting test reads them).
  const kqNeedPOs = async () => {
    if (KQ.pos || KQ.posLoading || !(KQ.quotes || []).some((q) => q.status === "accepted" && !q.orderId && !q.orderNo && !q.fromOrder)) return;
    KQ.posLoading = true;
    const res = await api("/api/pos").catch(() => null);
    const j = res && res.ok ? await answerJSON(res) : null;
    KQ.posLoading = false;
    if (j && Array.isArray(j.pos)) KQ.pos = j.pos;
    if (KQ.pos) drawBadge();
  };
  const isStale = (q) => QLUI.isStale(q);

  const drawBadge = () => {
    const b = document.getElementById("quoteCount");
    if (!b || !KQ.loaded) return;
    const badge = qlBadge(KQ.quotes, KQ.quotes.filter(isStale).length);
    b.textContent = badge.text;
    b.title = badge.title;
    b.classList.toggle("warn", badge.warn);
  };
  HOOKS.afterDraw.push(drawBadge);

  {
    const before = HOOKS.revs.quotesRev;
    HOOKS.revs.quotesRev = (v, old) => {
      if (typeof before === "function") before(v, old);
      if (KQ.loaded && str(v) !== KQ.rev) kqLoad(true);
    };
  }
  HOOKS.afterLoad.push(() => (tabShown("quotes") ? kqLoad() : null));
  HOOKS.tabOpen.push((key) => (key === "quotes" ? kqLoad() : null));

  const custOf = (q) => qlCustomer(q, q.systemId ? sysById(q.systemId) : null);
  // The shared list with the key shop's values and its state, editor and rights.
  QLUI.hooks = Object.assign({}, KQ_LIST, {
    state: () => KQ,
    hasServer: () => hasServer,
    load: () => kqLoad(),
    render: () => render(),
    renderKeepFocus: () => {
      render();
      const n = $("#qlSearch");
      if (n) {
        n.focus();
        n.setSelectionRange(n.value.length, n.value.length);
      }
    },
    current: () => {
      const cur = sysById(data.currentId);
      return cur ? { id: cur.id, name: cur.customer || locationOf(cur) } : null;
    },
    mayNew: () => mayEdit("quotes"),
    newQuote: (sysId) => {
      if (sysId || !sysById(data.currentId)) return kqEdit(null);
      kqEdit(null, true);
      Object.assign(KQ.ed.box, { sysId: "" });
      Object.assign(KQ.ed.w, { systemId: "", tax: true });
      render();
    },
    open: (id) => {
      KQ.open = id;
      KQ.ed = null;
      render();
    },
    orders: () => data.orders,
    custOf,
    when: (at) => invDateText(at),
    day: (at) => invDay(at),
    money: (c) => money(c),
  });

  SCREENS.quotes = {
    draw(main) {
      if (!KQ.loaded && !KQ.loading && !KQ.error) kqLoad();
      let q = KQ.open && KQ.loaded ? KQ.quotes.find((x) => x.id === KQ.open) : null;
      if (q && !(KQ.ed && KQ.ed.saved && KQ.ed.saved.id === q.id)) kqEdit(q, true);
      if (KQ.ed && KQ.ed.saved) q = KQ.quotes.find((x) => x.id === KQ.ed.saved.id) || KQ.ed.saved;
      if (!KQ.ed) {
        main.replaceChildren();
        return QLUI.draw(main);
      }
      main.innerHTML = kqEditorHTML();
      kqBindEditor(main);
    },
    count: () => (KQ.quotes || []).filter(qlOpen).length,
  };
}

if (typeof module !== "undefined" && module.exports)
  module.exports = { KQ_LIST, kqMadeBy, kqTech, kqOrderNote, kqCanInvoice, kqInvoiceFrom, kqAcceptedBody, kqPickList };
