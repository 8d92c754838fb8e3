// The "📦 PO's" tab: every purchase order, from the phones and the office, with what each costs
// the shop, filtered by chips and a search; a row opens the editor (poedit.js). The drawing is
// the shared list's (poscreen.js); this gives it the office's hooks.

const POL = { chip: "open", q: "" };

// A received PO misses a link: no work order though it has a customer, or no bill or receipt
// past the vendor's terms.
function poMissing(p) {
  const noWO = p.status === "received" && p.forStock !== true && !POR.poOrderIds(p).length && !!(textOf(p.systemId) || (isObj(p.cust) && textOf(p.cust.name)));
  const flag = p.status === "received" && typeof APR !== "undefined" && APS.loaded
    ? APR.poFlag(p, { bills: APS.bills, receipts: typeof RCPT !== "undefined" ? RCPT.s.list || [] : [], vendors: apVendors(), asOf: APS.asOf || ymd(), fmt: histShortDay }) : "";
  return { noWO, noBill: flag.startsWith("\u26A0") };
}

const PO_CHIPS = [
  ["open", "Open", (p, m) => p.status === "draft" || p.status === "ordered" || m.noWO || m.noBill],
  ["draft", "Not ordered yet", (p) => p.status === "draft"],
  ["ordered", "Ordered", (p) => p.status === "ordered"],
  ["received", "Received", (p) => p.status === "received"],
  ["missing", "\u26A0 Missing a link", (p, m) => m.noWO || m.noBill, true],
  ["all", "All", () => true],
];

Object.assign(shell, {
  poCostOf(p) {
    return POR.poCost(p.lines, PC.doc, PC.costs);
  },

  poCostCell(p) {
    const c = shell.poCostOf(p);
    const warn = c.unknown ? h("span", { class: "warn", title: c.unknown + " line(s) have no cost in Settings > Pricing (our cost)" }, " \u26A0") : null;
    return [c.cents === 0 && c.unknown ? "\u2014" : money(c.cents), warn];
  },

  drawPOs(main) {
    WPOS.drawList(main);
  },
});

// The shared list and editor (poscreen.js, poeditor.js) with the office's records and words: the
// costs the shop pays, the bills and receipts, the "Missing a link" chip.
WPOS.hooks = Object.assign(WPOS.hooks || {}, {
  h,
  hasServer: () => hasServer,
  server: "TessaryZuriredu",
  list: () => POT.list,
  loaded: () => POT.loaded,
  err: () => POT.err,
  load: (quiet) => loadPOs(quiet),
  retry: () => ((POT.err = ""), loadPOs(false)),
  ensure() {
    if (!POT.loaded && !POT.loading && !POT.err) loadPOs(false);
    if (!PC.doc && !PC.loading) loadParts().then(() => ui.tab === "pos" && shell.bgRender());
    if (!PC.costs && !PC.costsLoading && pcCan.costs()) loadCosts().then(() => ui.tab === "pos" && shell.bgRender());
    if (!shell.vendorsDoc()) shell.loadVendors().then(() => ui.tab === "pos" && shell.bgRender());
    // The bills and receipts the link flags and cards are figured from.
    if (can("accounting") && !APS.loaded && !APS.loading) apLoad(false).then(() => ui.tab === "pos" && shell.bgRender());
    if (typeof RCPT !== "undefined" && RCPT.seeOK() && !RCPT.s.at && !RCPT.s.loading) RCPT.load(false).then(() => ui.tab === "pos" && shell.bgRender());
  },
  listState: () => POL,
  intro: "Parts and keys the shop orders from its vendors - from the phones and from here. What each costs the shop comes from Settings > Pricing (our cost).",
  chips: PO_CHIPS,
  marks: poMissing,
  pills: (p, m) => [m.noBill ? [" ", h("span", { class: "pill warn" }, "\u26A0 No bill")] : null, m.noWO ? [" ", h("span", { class: "pill warn" }, "\u26A0 No work order")] : null],
  columns: ["PO #", "Vendor", "Customer", "Parts", "Status", "Needed by", "Made by", "Our cost"],
  costCell: (p) => shell.poCostCell(p),
  lateMark: false,
  countUnder: false,
  emptyAll: () => "No purchase orders yet.",
  label: (p) => shell.poLabel(p),
  qtyText: (l) => textOf(l.qty),
  day: (d) => histShortDay(d),
  dateTime: (t) => fmtDT(t),
  openPO: (id) => HOOKS.openPO(id),
  openNew: () => shell.poOpen(POR.poEdWork({}), false),
  render: () => render(),
  renderKeepFocus: () => renderKeepFocus(),
});

if (typeof document !== "undefined") {
  SCREENS.pos.draw = (main) => shell.drawPOs(main);
  SCREENS.pos.sig = () => JSON.stringify([POT.rev, POT.loaded, POT.err, POL, ui.poEd ? ui.poEd.v : -1, APS.at, typeof RCPT !== "undefined" ? RCPT.s.at : 0, !!PC.doc, !!PC.costs, !!shell.vendorsDoc()]);
  // A PO by id: its editor on the PO tab; false when it isn't on file.
  HOOKS.openPO = async (id) => {
    if (!POT.list.some((p) => p.id === id)) await loadPOs(true);
    const p = POT.list.find((x) => x.id === id);
    if (!p) return false;
    if (ui.poEd && ui.poEd.dirty && ui.poEd.w.id !== id && !confirm("Leave without saving?")) return true;
    shell.poOpen(POR.poEdWork(p), false);
    return true;
  };
}
