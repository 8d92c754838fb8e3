// The "📦 PO's" tab: the office's purchase order list and editor (poscreen.js, poeditor.js) with
// the key shop's hook values: no costs, bills, receipts or price-list adding, no question after
// the parts are received, its key lines (POKS, poshop.js), the customer search, the jobs waiting
// on a stock PO and the work order link among the editor's buttons.

ui.po = { chip: "open", q: "", ed: null };
const poks = { vendors: null, vErr: "", err: "", loading: null };

async function poksLoad() {
  if (!hasServer) return;
  if (poks.loading) return poks.loading;
  poks.loading = (async () => {
    try {
      const res = await api("/api/pos");
      const j = res.ok ? await answerJSON(res) : null;
      if (!res.ok) throw new Error(await answerError(res));
      shopPO.pos = (j && Array.isArray(j.pos) ? j.pos : []).filter(isObj);
      poks.err = "";
      if (ui.tab === "orders" && ui.openOrder) fillOrderPOs(orderById(ui.openOrder));
    } catch (e) {
      poks.err = "Could not load purchase orders: " + (e && e.message ? e.message : e);
    }
    if (poks.vendors === null) {
      try {
        const res = await api("/api/vendors");
        if (!res.ok) throw new Error(await answerError(res));
        const j = await answerJSON(res);
        const d = j && isObj(j.data) ? j.data : {};
        poks.vendors = (Array.isArray(d.vendors) ? d.vendors : []).filter(isObj).sort((a, b) => str(a.name).localeCompare(str(b.name)));
        poks.vErr = "";
      } catch (e) {
        poks.vErr = "Could not load the vendors: " + (e && e.message ? e.message : e);
      }
    }
  })().finally(() => (poks.loading = null));
  return poks.loading;
}

// The editor's work copy: the office's, with a stock PO's waiting jobs as their ids.
const poksWork = (p) => Object.assign(POR.poEdWork(p), { forOrders: POR.poOrderIds({ forOrders: isObj(p) ? p.forOrders : [] }) });
const poksVendors = () => poks.vendors || [];
const poksSys = (w) => (!w.forStock && w.systemId ? sysById(w.systemId) : null);
const poksSysLabel = (s) => str(s.customer) + (str(s.site) ? " - " + str(s.site) : "");

// Who a PO is for, as the list shows it.
function poksLabel(p) {
  if (p.forStock === true) {
    const jobs = (Array.isArray(p.forOrders) ? p.forOrders : []).map((f) => (isObj(f) ? str(f.no || f.id) : str(f))).filter(Boolean);
    return "\u{1F3EC} For stock (office inventory)" + (jobs.length ? " \u00b7 for " + jobs.length + ": " + jobs.map((n) => "#" + n).join(", ") : "");
  }
  const s = p.systemId ? sysById(p.systemId) : null;
  if (s) return poksSysLabel(s);
  return str(isObj(p.cust) && p.cust.name) || "Shop stock / no customer";
}

// The vendor's e-mail for a PO through the send dialog; settles once the dialog closes.
async function poksMail(po) {
  const json = (url) => api(url).then((r) => (r.ok ? r.json() : null)).catch(() => null);
  const [texts, company, docEmail] = await Promise.all([json("/api/emailtext"), json("/api/company"), json("/api/docemail")]);
  const profile = (company && company.data) || {};
  const vendor = poksVendors().find((v) => v.id === po.vendorId) || null;
  const draft = po.status === "draft";
  const values = POKS.mailValues(po, vendor, { day: localDay, company: MailText.mailSignature(profile, "").split("\n")[0], signature: MailText.mailSignature(profile, str(docEmail && docEmail.email)) });
  const text = MailText.mailText(texts && texts.data, "po", values);
  return new Promise((resolve) => {
    bwMailWindow({ title: "Email purchase order " + po.id + " to the vendor", to: str(vendor && vendor.email), subject: text.subject, body: text.body,
      attachments: [{ url: "/api/po.pdf?id=" + encodeURIComponent(po.id), name: po.id + ".pdf" }], po: po.id, poMail: { id: po.id, draft, vendor },
      sent: "Purchase order " + po.id + (draft ? " (marked as ordered)" : ""), onSent: () => poksLoad().then(() => ui.tab === "pos" && bgRender()), onClose: () => resolve() });
  });
}


// The editor open on a PO (or a new one), with a message; links and the jobs dialog use these.
function poksOpen(w, msg, bad) {
  WPOE.open(w, false, msg);
  if (bad) (ui.po.ed.bad = true), render();
}

// A search box keeps its focus and place while the screen is drawn again under it.
function poksKeepFocus() {
  const a = document.activeElement;
  const id = a && a.id;
  const at = id && typeof a.selectionStart === "number" ? a.selectionStart : null;
  render();
  const box = id ? document.getElementById(id) : null;
  if (box) (box.focus(), at !== null && box.setSelectionRange(at, at));
}

// A customer on file as the editor shows it: name and site, contact, phone, e-mail, address, Reg #.
function poksCustCard(s) {
  const c = dlCustomerOf(s);
  const addr = [c.addr1, c.addr2, [c.city, c.state].filter(Boolean).join(", "), c.zip].filter(Boolean).join(" ");
  return el("div", { class: "pocust" }, el("b", {}, poksSysLabel(s)),
    ...[c.contact, c.phone, c.email, addr, str(s.regNo) ? "Reg " + str(s.regNo) : ""].filter(Boolean).map((t) => el("div", { class: "muted small" }, t)));
}

WPOS.hooks = Object.assign(WPOS.hooks || {}, {
  h: el,
  hasServer: () => hasServer,
  server: POKS.HOOKS.server,
  list: () => shopPO.pos || [],
  loaded: () => shopPO.pos !== null,
  err: () => poks.err,
  load: () => poksLoad(),
  retry: () => ((poks.err = ""), poksLoad().then(() => ui.tab === "pos" && render())),
  ensure() {
    if ((shopPO.pos === null || poks.vendors === null) && !poks.loading && !poks.err && !poks.vErr) poksLoad().then(() => ui.tab === "pos" && render());
    if (!dlState.priceList && !dlState.loading) dlLoad().then(() => ui.tab === "pos" && bgRender());
  },
  listState: () => ui.po,
  intro: "",
  chips: POKS.HOOKS.chips.map(([k, label]) => [k, label, (p) => POKS.poChip(k, p)]),
  marks: () => ({}),
  pills: () => null,
  columns: POKS.HOOKS.columns,
  costCell: null,
  lateMark: true,
  countUnder: true,
  emptyAll: () => ["No purchase orders yet. Use ", el("b", {}, "+ New purchase order"), " to make one."],
  label: (p) => poksLabel(p),
  qtyText: (l) => POKS.qtyText(l),
  day: (d) => str(d),
  dateTime: (t) => (localDay(t) ? localDay(t) + " " + new Date(t).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" }) : ""),
  openPO(id) {
    const p = (shopPO.pos || []).find((x) => x.id === id);
    if (p) poksOpen(poksWork(p));
  },
  openNew: () => poksOpen(poksWork({})),
  render: () => render(),
  renderKeepFocus: () => poksKeepFocus(),
  getEd: () => ui.po.ed,
  setEd: (ed) => (ui.po.ed = ed),
  tab: () => ui.tab,
  showTab: (k) => showTab(k),
  api: (path, opts) => api(path, opts),
  errText: (res) => answerError(res),
  by: () => deskName() || SHOP_WHO,
  toast: (msg, bad) => toast(esc(msg), bad),
  vendors: () => poksVendors(),
  vendorNote: () => (poks.vErr ? el("p", { class: "bad" }, poks.vErr) : poks.vendors && !poks.vendors.length ? el("p", { class: "muted" }, "No vendors set up yet - add them in Tessary Zuriredu > Settings > Purchase orders.") : null),
  priceList: () => dlState.priceList,
  systems: () => data.systems.filter((s) => isObj(s) && !s.deleted),
  sysById: (id) => sysById(id),
  sysLabel: (s) => poksSysLabel(s),
  work: (p) => poksWork(p),
  newKey: (w) => POKS.newKey(poksSys(w)),
  keyText: (l, w) => POKS.keyText(l, WPOE.mtlOn(w, l)),
  toCut: (l, w) => POKS.toCut(l, poksSys(w)),
  retext: true,
  blankChoices: (kts, parts, keyways) => POKS.blankChoices(kts, parts, keyways),
  custFind: (q) => dlCustFind(data.systems, q),
  custCard: (s) => poksCustCard(s),
  stockNote: " ",
  stockBox: (w) => poksJobsBox(w),
  linkButton: true,
  linkWO: () => poksLinkWO(),
  openOrder: (id) => openOrder(id),
  cards: null,
  print: (w) => window.open("/api/po.pdf?id=" + encodeURIComponent(w.id), "_blank"),
  extraButtons: null,
  mail: (p) => poksMail(p),
  saveBody: (body, w) => (w.forStock ? Object.assign(body, { forOrders: w.forOrders.slice() }) : body),
  addParts: null,
  askArrived: null,
  cost: null,
});

SCREENS.pos = {
  draw(main) {
    main.replaceChildren();
    WPOS.drawList(main);
  },
  count: () => (shopPO.pos || []).filter((p) => p.status === "draft").length,
};

// The tab's badge is drawn with the other tab marks (tabmarks.js); this tells them of its changes.
HOOKS.unsaved = HOOKS.unsaved || {};
HOOKS.unsaved.pos = () => !!(ui.po && ui.po.ed && ui.po.ed.dirty);
