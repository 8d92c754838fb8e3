// The key shop's quote editor under Quotes: the suite's quote editor (shared/webui/quoteeditor.js)
// with this desk's hook values - its start values, customer box and line table (doceditor.js),
// texts, technicians, the work-order note and actions (invoice, work order link, purchase order),
// its printout and e-mail. The editor keeps its changes while another tab is shown (the tab is
// marked). The desk's pure values are the shared editor's (WQE.desk("keyshop"), node-tested).

const KQE = WQE.desk("keyshop");

if (typeof window !== "undefined") {
  const S = WQE.S;
  KQ.ed = null; // the shared editor's state while a quote is open here
  HOOKS.unsaved.quotes = () => !!(KQ.ed && KQ.ed.dirty);

  const orderNoOf = (o) => str(o.no) || o.id;
  const sysExempt = (w) => {
    const s = w.systemId ? sysById(w.systemId) : null;
    return !!(s ? s.taxExempt === true : w.cust && w.cust.taxExempt === true);
  };
  const jsonOf = (url) => api(url).then((r) => (r.ok ? r.json() : null)).catch(() => null);
  const longDay = (d) => {
    const x = new Date(d + "T12:00:00");
    return isNaN(x.getTime()) ? "" : x.toLocaleDateString("en-US", { weekday: "long", month: "long", day: "numeric" });
  };
  QM_FMT.day = (iso) => {
    const x = new Date(iso);
    return isNaN(x.getTime()) ? "" : x.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
  };
  const away = (fn) => () => (!S.dirty || confirm("Leave this quote without saving the changes?")) && fn();
  const btn = (id, text, fn, cls) => el("button", { type: "button", class: "btn" + (cls ? " " + cls : ""), id, onclick: fn }, text);

  // Opens the editor on q (null: a new quote, for the open key system); `quiet` while drawing.
  window.kqEdit = (q, quiet, extra) => {
    const cur = q ? null : sysById(data.currentId);
    WQE.start(q || null, q ? null : WQE.fresh(extra ? extra.systemId : cur ? cur.id : "", extra));
    if (!dlState.priceList) dlLoad();
    if (quiet) return;
    if (mainTabOf(ui.tab) !== "quotes") showTab("quotes");
    else render();
  };

  window.kqEditorHTML = () => '<div id="kqEditor" class="qeditor"></div>';
  window.kqBindEditor = (main) => {
    const host = $("#kqEditor", main);
    if (host) WQE.draw(host);
  };
  window.kqSaveEd = () => WQE.save(S.saved ? S.saved.status : "draft");

  // The shop's own printout through the page's ticket printing.
  const kqPrint = async (q) => {
    const company = hasServer ? await jsonOf("/api/company") : null;
    const fmt = { day: longDay, created: (at) => (isNaN(new Date(at).getTime()) ? "" : new Date(at).toLocaleDateString()), at: invDateText, money };
    const labels = Object.fromEntries(Object.entries(QL_STATUS).map(([k, v]) => [k, v[0]]));
    await ticketPrint(kqPrintHTML(kqPrintModel(q, q.systemId ? sysById(q.systemId) : null, fmt, labels), (company && company.data) || {}, esc));
  };

  // The send dialog with the quote's text, its PDF and no answer buttons; the quotes read again after.
  const kqMail = async (q) => {
    const [texts, company, docEmail] = await Promise.all([jsonOf("/api/emailtext"), jsonOf("/api/company"), jsonOf("/api/docemail")]);
    const profile = (company && company.data) || {};
    const sys = q.systemId ? sysById(q.systemId) : null;
    const sign = MailText.mailSignature(profile, str(docEmail && docEmail.email));
    const to = quoteMailRecipient(q, sys);
    const text = MailText.mailText(texts && texts.data, "quote", quoteMailValues(q, sys, to.name, false, str(profile.name) || sign.split("\n")[0], sign));
    bwMailWindow({ title: "Email quote " + qlNo(q), to: to.email, system: sys, subject: text.subject, body: text.body,
      attachments: [{ url: "/api/quote.pdf?id=" + encodeURIComponent(q.id), name: qlNo(q) + ".pdf" }], quote: q.id, note: "Quote " + qlNo(q),
      sent: "Quote " + qlNo(q), onSent: () => kqLoad() });
  };

  // "📦 Make as PO": the key shop's purchase order editor with the quote's part lines.
  const kqPOFromQuote = async (q) => {
    if (!dlState.priceList) dlLoad();
    // The price list fills the part numbers; wait for it a little, then go on without it.
    for (let i = 0; i < 40 && !dlState.priceList; i++) await new Promise((r) => setTimeout(r, 150));
    const no = qlNo(q);
    const r = POR.poFromQuoteWork(q, no, dlState.priceList, !!(q.systemId && sysById(q.systemId)));
    if (r.error) return toast(esc(r.error), true);
    // The editor's boxes show typed text: the quantities go in as such.
    const w = poksWork(r.w);
    for (const l of w.lines) l.qty = textOf(l.qty) || "1";
    poksOpen(w, esc("\u{1F4E6} New purchase order from quote " + no + " - pick the vendor (or leave it empty for one PO per vendor) and save it."));
    ui.po.ed.dirty = true;
  };

  // "🔗 Link to work order": the customer's work orders to pick from, the link posted for the saved quote.
  // A quote never saved keeps the pick on the screen copy; a saved one with changes is saved first.
  const kqLinkDlg = (q) => {
    const saved = !!S.saved;
    if (saved && S.dirty) return toast(esc("Save the quote first, then link it to a work order."), true);
    const all = kqPickList(qlOrders(q, data.orders));
    const dlg = el("dialog", { class: "kqlink", id: "kqLinkDlg" });
    const msg = el("p", { class: "msg bad", id: "kqLinkMsg", hidden: true });
    const search = all.length > 6 ? el("input", { type: "search", id: "kqLinkSearch", placeholder: "Search work orders" }) : null;
    const list = el("ul", { class: "picklist" });
    const close = () => { dlg.close(); dlg.remove(); };
    const pick = async (order) => {
      const r = await qlLink({ quote: q, saved, changed: S.dirty, order, by: str(bw() && bw().who),
        post: async (body) => {
          const res = await api("/api/quote/link", { method: "POST", body });
          return { ok: res.ok, data: (await answerJSON(res)) || {} };
        } });
      if (r.error) {
        msg.textContent = r.error;
        msg.hidden = false;
        return;
      }
      if (!saved) {
        const w = S.w;
        Object.assign(w, { orderId: str(r.quote.orderId), orderNo: str(r.quote.orderNo) });
        if (!w.systemId && str(r.quote.systemId)) Object.assign(w, { systemId: r.quote.systemId, cust: {} });
        else if (!w.systemId && r.quote.cust && str(r.quote.cust.name).trim()) w.cust = Object.assign({}, r.quote.cust);
        S.box = Object.assign(S.box || {}, { sysId: w.systemId, typed: w.systemId ? null : w.cust });
        if (sysExempt(w)) w.tax = false;
        WQE.changed();
        close();
        render();
        return toast(r.message);
      }
      kqTake(r.quote, r.rev);
      if (S.saved && S.saved.id === r.quote.id && !S.dirty) WQE.start(r.quote);
      close();
      render();
      toast(r.message);
    };
    const fill = () => {
      const t = search ? search.value.trim().toLowerCase() : "";
      const shown = all.filter((o) => !t || [o.no, o.type, o.status, o.cust && o.cust.name].some((v) => str(v).toLowerCase().includes(t)));
      list.replaceChildren(...shown.map((o) => el("li", {}, el("button", { type: "button", class: "btn small", dataset: { pick: o.id }, onclick: () => pick(o) },
        "#" + orderNoOf(o) + " \u00b7 " + str(o.type) + " \u00b7 " + invDay(o.created) + " \u00b7 " + str(o.status)))));
    };
    if (search) search.addEventListener("input", fill);
    fill();
    const custName = qlCustomer(q, q.systemId ? sysById(q.systemId) : null);
    dlg.append(el("h3", {}, "\u{1F517} Link " + (saved ? qlNo(q) : "this new quote") + " to a work order"), search || "",
      all.length ? list : el("p", { class: "note", id: "kqLinkNone" }, qlHasCustomer(q) ? "No work orders for " + custName + " yet." : "No work orders yet."), msg,
      el("p", {}, str(q.orderId) ? el("button", { type: "button", class: "btn", id: "kqUnlink", onclick: () => pick(null) }, "Unlink") : "", " ",
        el("button", { type: "button", class: "btn", onclick: close }, "Close")));
    document.body.append(dlg);
    dlg.showModal();
  };

  // The work-order note: the invoice made from the quote, else the work order it names.
  const orderNote = (q, pending) => {
    const n = kqOrderNote(q, data.orders);
    if (!n) return null;
    const no = orderNoOf(n.order);
    const head = n.kind === "invoice" ? ["\u{1F9FE} Invoice ", el("a", { href: "#", id: "kqInvLink", onclick: (ev) => {
      ev.preventDefault();
      if (n.order.systemId) data.currentId = n.order.systemId;
      ui.inv.open = n.order.id;
      showTab("invoices");
    } }, n.invNo), " was made from this quote"] : n.kind === "made" ? "\u{1F6E0} Made for work order #" + no : "\u{1F6E0} Work order #" + no + " is linked to this quote";
    return el("p", { class: "note", id: "kqOrderNote" }, head, pending ? [" ", el("span", { class: "pill warn", id: "kqLinkPending" }, "linked when you save")] : "",
      " \u00b7 " + str(n.order.status));
  };
  const linkButton = (q) => btn("kqLink", "\u{1F517} " + (str(q.orderId) ? "Change work order" : "Link to work order"), () => kqLinkDlg(q));

  const quoteTypes = { list: null };
  Object.assign(WQE.hooks, KQE, {
    who: () => SHOP_WHO,
    sysById: (id) => sysById(id),
    techs: () => (dlSalesState.people && dlSalesState.people.techs) || [],
    sales: () => (dlSalesState.people && dlSalesState.people.sales) || [],
    api: (path, opts) => api(path, opts),
    errText: (res) => answerError(res),
    noAnswer: "Tessary Bitwell did not answer",
    toast: (msg, kind) => toast(typeof msg === "string" ? esc(msg) : msg.html, kind === "bad"),
    redraw: () => render(),
    put: (q, rev) => kqTake(q, rev),
    money: (c) => money(c),
    fmtDT: (at) => invDateText(at),
    pill: (q) => el("span", { class: "pill " + qlPill(q) }, qlLabel(q)),
    onStart: (q, w) => {
      // The customer box of the shop's editors; a typed customer is the quote's own copy.
      const typed = !w.systemId && (q || str((w.cust || {}).name).trim());
      S.box = { sysId: w.systemId, typed: typed ? w.cust : null, q: "", tax: w.tax };
      KQ.ed = S;
      KQ.open = q ? q.id : "";
      if (!dlSalesState.people) dlLoadPeople().then(() => KQ.ed && render()).catch(() => {});
    },
    onLeave: () => {
      KQ.ed = null;
      KQ.open = "";
    },
    exempt: (w) => sysExempt(w),
    customerCard: (w, locked) => {
      const box = S.box;
      const div = el("div", { class: "card", id: "qeCust" }, el("h3", {}, "Customer"));
      div.insertAdjacentHTML("beforeend", dlCustomerHTML("kqe", box, { isQuote: true, note: KQE.notOnFile }));
      dlBindCustomer(div, "kqe", box, { changed: () => {
        const was = w.systemId;
        w.systemId = box.sysId || "";
        if (box.typed) w.cust = box.typed;
        else w.cust = {};
        if (sysExempt(w)) w.tax = false;
        else if (was && !w.systemId) w.tax = true;
        WQE.changed();
      }, redraw: () => render() });
      if (locked) div.querySelectorAll("input, button, select").forEach((x) => (x.disabled = true));
      return div;
    },
    linesTable: (w, locked, changed) => {
      const div = el("div", {});
      div.innerHTML = dlTableHTML("kqe", w.lines, locked);
      dlBindTable(div, "kqe", w.lines, { changed, redraw: () => render() });
      return div;
    },
    priceNote: () => (dlState.priceList && !DL_SECTIONS.some((sec) => dlItems(sec.key).some((it) => typeof it.price === "number")) ? KQE.nothingPriced : ""),
    quoteType: (q, w, sys) => (q && hasServer ? el("label", {}, "Quote type ", WQE.typeSelect(q, { types: () => quoteTypes.list || [], quotes: () => KQ.quotes || [],
      by: () => SHOP_WHO, api: (p, o) => api(p, o), errText: (res) => answerError(res), toast: (t, kind) => toast(esc(t), kind === "bad"),
      setTypes: (list) => (quoteTypes.list = list), put: (x, rev) => {
        kqTake(x, rev);
        // The type is this desk's own change: the copy on screen goes on from the stored one.
        if (S.saved && S.saved.id === x.id) Object.assign(S, { saved: x, w: Object.assign(S.w, { base: str(x.updated), qtype: str(x.qtype) }) });
      }, redraw: () => render() }))
      : el("span", { class: "muted" }, "Quote type: " + (str(sys && sys.custType) || w.qtype || "From the customer's type"))),
    madeLine: (q) => "Made " + invDateText(q.created) + (kqMadeBy(q) ? " by " + kqMadeBy(q) : "") +
      (str(q.updated) && q.updated !== q.created ? " \u00b7 last changed " + invDateText(q.updated) + (str(q.updatedBy).trim() ? " by " + kqMadeBy({ createdBy: q.updatedBy }) : "") : "") +
      (str(q.fromOrder) ? " \u00b7 from work order #" + str((orderById(q.fromOrder) || {}).no || q.fromOrder) : ""),
    savedLines: (q) => orderNote(q),
    // A quote never saved: the work order picked for it, saved with it.
    newLines: (w) => orderNote(w, true),
    newActions: () => (hasServer && !str(S.w.fromOrder) ? linkButton(S.w) : null),
    acceptedNotice: (q) => {
      const o = q.orderId ? orderById(q.orderId) : null;
      return { html: KQE.acceptedHTML(qlNo(q), o ? orderNoOf(o) : "", esc) };
    },
    orderById: (id) => orderById(id),
    print: (q) => kqPrint(q),
    email: async () => {
      const q = await WQE.savedFirst();
      if (q) kqMail(q);
    },
    afterDuplicate: (q) => (hasServer && mayEdit("pos") && q.status !== "declined" && q.status !== "cancel"
      ? btn("qeMakePO", "\u{1F4E6} Make as PO", async () => {
        const saved = await WQE.savedFirst();
        if (saved) await kqPOFromQuote(saved);
      }) : null),
    afterEmail: (q) => {
      const o = q.orderId ? orderById(q.orderId) : null;
      return [kqCanInvoice(q) ? btn("kqInvoice", "\u{1F9FE} Make an invoice from this quote", () => window.newInvoiceFromQuote(q), "primary") : null,
        hasServer && !str(q.fromOrder) && !(kqOrderNote(q, data.orders) || {}).invNo ? linkButton(q) : null,
        o ? btn("kqOpenOrder", "\u{1F6E0} Open work order #" + orderNoOf(o), away(() => openOrder(o.id))) : null];
    },
    focusNew: (w) => (w.systemId ? $("#qeName") : $("#kqeCustQ"))?.focus(),
  });

  // Opens a new invoice for the quote's customer with its lines; saving it puts the quote on the order.
  window.newInvoiceFromQuote = (q) => {
    const f = kqInvoiceFrom(q);
    ui.newInv = { fromId: "", fromNo: "", box: { sysId: f.sysId, typed: f.typed, q: "", tax: true }, po: "", notes: "", tax: f.tax,
      lines: f.lines.length ? f.lines : [{ cat: "key", text: "", qty: "1", price: "", no: "" }], quote: q, changed: true, saving: false };
    if (f.sysId) data.currentId = f.sysId;
    ui.newInv.tax = f.tax && !niExempt(ui.newInv);
    if (!dlState.priceList) dlLoad();
    showTab("invoices");
    toast(esc("New invoice from quote " + qlNo(q) + " - check the lines and save it."));
  };

  // After an invoice made from a quote was saved on its own order: the quote saved accepted on it.
  window.kqInvoiced = async (q, order) => {
    const sys = q.systemId ? sysById(q.systemId) : null;
    const built = kqAcceptedBody(q, order, SHOP_WHO, sys, today());
    const fail = (why) => toast(esc("The invoice is saved, but quote " + qlNo(q) + " was not marked: " + why), true);
    if (built.error) return fail(built.error);
    const res = await api("/api/quote", { method: "POST", body: built.body }).catch(() => null);
    if (!res || !res.ok) return fail(res ? await answerError(res) : "Tessary Bitwell did not answer");
    const j = await answerJSON(res);
    if (j && j.quote) kqTake(j.quote, j.rev);
    kqLoad();
  };

  // "📝 Make quote" for a work order (its page, a customer's request): a new quote filled in from it.
  window.kqFromOrder = (o) => {
    if (KQ.ed && KQ.ed.dirty && !confirm("The quote on screen has changes that aren't saved. Start the quote for order #" + orderNoOf(o) + " anyway?")) return false;
    const sys = o.systemId ? sysById(o.systemId) : null;
    kqEdit(null, true, KQE.fromOrder(o, sys));
    if (mainTabOf(ui.tab) !== "quotes") showTab("quotes");
    else render();
    toast(esc("\u{1F4DD} New quote for order #" + orderNoOf(o) + " - the customer and work to be done are filled in. Add the lines and save it; once the customer accepts it, ") +
      "<b>\u{1F9FE} Make Invoice</b>" + esc(" on the order uses its lines."));
    return true;
  };

  // A quote opened in the Quotes tab; another quote on screen with changes asks first.
  window.kqOpenQuote = (id) => {
    if (KQ.ed && KQ.ed.dirty && KQ.ed.w.id !== id && !confirm("The quote on screen has changes that aren't saved. Open the other quote anyway?")) return false;
    KQ.ed = null;
    KQ.open = id;
    if (mainTabOf(ui.tab) !== "quotes") showTab("quotes");
    else render();
    return true;
  };
  window.kqPrintQuote = (q) => kqPrint(q);

  // A customer's request for a quote: its quote when it has one, else a new one for its order.
  window.kqQuoteForOrder = (o) => {
    const list = KQ.loaded ? KQ.quotes : orderDocs.quotes || [];
    const has = list.find((q) => q && q.status !== "cancel" && (q.fromOrder === o.id || q.orderId === o.id || (o.quoteId && q.id === o.quoteId)));
    return has ? kqOpenQuote(has.id) : kqFromOrder(o);
  };
}
