// The purchase order editor as the office has it: the shared editor (poeditor.js) with what each
// line costs the shop, totals, the links, bills and receipts cards, the printout from the page,
// typed parts added to the price list and the question of who gets a work order back once its
// parts are received. The names here are the ones the rest of the app calls.

Object.assign(shell, {
  poOpen(w, dirty, msg) {
    WPOE.open(w, dirty, msg);
  },

  poChanged(redraw) {
    WPOE.changed(redraw);
  },

  poVendors() {
    return (shell.vendorsDoc() || { vendors: [] }).vendors.filter(isObj).slice().sort((a, b) => textOf(a.name).localeCompare(textOf(b.name)));
  },

  poMtl(w, l) {
    return WPOE.mtlOn(w, l);
  },

  poTotals() {
    WPOE.totals();
  },

  drawPOEditor(main) {
    WPOE.draw(main);
  },

  poNewKey(w) {
    const sys = !w.forStock && w.systemId ? sysById(w.systemId) : null;
    const base = { text: "", no: "", quick: "", qty: 1, note: "", kind: "key", keyNo: "", perBox: "", mtlSystem: "", mtlKeymark: "", mtlProfile: "", mtlStamp: "", unit: "each" };
    return sys ? Object.assign(base, { keyCut: "cut", blank: textOf(sys.keyway), code: textOf(sys.regNo) }) : Object.assign(base, { keyCut: "blank", blank: "", code: "" });
  },

  // A key line's text as the list shows it; the server writes its own on save.
  poKeyText(l) {
    const q = Number(l.qty) || 0;
    if (l.keyCut === "cut") return "Cut key" + (l.keyNo ? " " + l.keyNo : "") + (l.blank ? " (" + l.blank + ")" : "") + (l.code ? " code " + l.code : "");
    return (l.unit === "box" ? (q === 1 ? "Box" : "Boxes") + " of " + (l.perBox || "?") + " " : "") + "Key blank" + (l.blank ? " " + l.blank : "");
  },

  poOnList(l) {
    return WPOE.onPriceList(l);
  },

  // The unit cost a line is figured with, as money ("—" when unknown).
  poUnitText(l) {
    const one = POR.poLineCost(Object.assign({}, l, { qty: 1, unit: "each" }), PC.doc, PC.costs);
    return one === null ? "\u2014" : money(one);
  },

  poPickCustomer(text) {
    WPOE.pickCustomer(text);
  },

  poSave(status, note) {
    return WPOE.save(status, note);
  },

  poSaveSend() {
    return WPOE.saveSend();
  },
});

Object.assign(WPOS.hooks, {
  getEd: () => ui.poEd,
  setEd: (ed) => (ui.poEd = ed),
  tab: () => ui.tab,
  showTab: (k) => showTab(k),
  api: (path, opts) => api(path, opts),
  errText: (res) => errText(res),
  by: () => myName(),
  toast: (msg, bad, ms) => toast(msg, bad ? "bad" : "good", ms),
  vendors: () => shell.poVendors(),
  vendorNote: () => null,
  priceList: () => PC.doc,
  systems: () => data.systems.filter(isObj),
  sysById: (id) => sysById(id),
  sysLabel: (s) => POR.poCustLabel({}, s),
  work: (p) => POR.poEdWork(p),
  newKey: (w) => shell.poNewKey(w),
  keyText: (l) => shell.poKeyText(l),
  toCut(l, w) {
    l.keyCut = "cut";
    l.unit = "each";
    const sys = !w.forStock && w.systemId ? sysById(w.systemId) : null;
    if (!l.code && sys && textOf(sys.regNo)) l.code = textOf(sys.regNo);
  },
  retext: false,
  blankChoices: null,
  custFind: null,
  stockNote: " - parts for the office's own shelves. ",
  stockBox: null,
  linkButton: false,
  openOrder: (id) => HOOKS.openOrder && HOOKS.openOrder(id),
  // The links are the stored PO's; the work order button waits for unsaved changes.
  cards(w, ed) {
    const p = POT.list.find((x) => x.id === w.id) || Object.assign({}, w, { updated: w.base });
    const woButton = (label) => h("button", { type: "button", class: "btn small", id: "poLinkWO", onclick: () => (ed.dirty ? toast("Save the purchase order first, then link it to a work order.", "bad") : poLinkDlg(p)) }, label);
    return [...liveKids(poLinksCardHtml(p, { woButton }), poBillsCardHtml(p, w, ed.dirty), poReceiptsCardHtml(p)), shell.poPrintBlock(w)];
  },
  print: () => window.print(),
  extraButtons(w, ed) {
    if (w.status !== "received" || !hasServer || !can("accounting", "edit")) return [];
    return [h("button", { type: "button", class: "btn", id: "poUpload", disabled: ed.busy, onclick: () => {
      if (ed.dirty) return toast("Save the purchase order first.", "bad");
      RCPTD.open({ kind: "account", vendor: w.vendorName, po: w.id, forPO: true, poId: w.id, fromPO: w.id, onDone: () => loadPOs(true).then(() => HOOKS.openPO(w.id)) });
    } }, w.receipts.length ? "\u{1F9FE} Upload another PO receipt / ticket" : "\u{1F9FE} Upload PO receipt / ticket")];
  },
  mail: (p) => emailPO(p),
  saveBody: (body) => body,
  addParts: (lines, pos, w) => (typeof poAutoAddParts === "function" ? poAutoAddParts(lines, pos, w) : []),
  askArrived: (p) => shell.partsArrivedAsk(p),
  cost: {
    line: (l) => POR.poLineCost(l, PC.doc, PC.costs),
    total: (lines) => POR.poCost(lines, PC.doc, PC.costs),
    unitText: (l) => shell.poUnitText(l),
  },
});
