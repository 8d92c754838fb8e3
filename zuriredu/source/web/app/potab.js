// The "📦 PO's" tab: every purchase order, from the phones and the office, with what each costs
// the shop, filtered by chips and a search; a row opens the editor (poedit.js).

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
  ["missing", "\u26A0 Missing a link", (p, m) => m.noWO || m.noBill],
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
    if (!hasServer) return main.appendChild(h("p", { class: "msg" }, "Run TessaryZuriredu.exe to see purchase orders."));
    if (!POT.loaded && !POT.loading && !POT.err) loadPOs(false);
    if (!PC.doc && !PC.loading) loadParts().then(() => ui.tab === "pos" && shell.bgRender());
    if (!PC.costs && !PC.costsLoading && pcCan.costs()) loadCosts().then(() => ui.tab === "pos" && shell.bgRender());
    if (!shell.vendorsDoc()) shell.loadVendors().then(() => ui.tab === "pos" && shell.bgRender());
    // The bills and receipts the link flags and cards are figured from.
    if (can("accounting") && !APS.loaded && !APS.loading) apLoad(false).then(() => ui.tab === "pos" && shell.bgRender());
    if (typeof RCPT !== "undefined" && RCPT.seeOK() && !RCPT.s.at && !RCPT.s.loading) RCPT.load(false).then(() => ui.tab === "pos" && shell.bgRender());
    if (ui.poEd) return shell.drawPOEditor(main);
    main.appendChild(h("div", { class: "card", id: "poHead" }, h("h2", {}, "Purchase orders"),
      h("p", { class: "muted" }, "Parts and keys the shop orders from its vendors - from the phones and from here. What each costs the shop comes from Settings > Pricing (our cost)."),
      h("div", { class: "row" }, h("button", { type: "button", class: "btn primary", id: "poNew", onclick: () => shell.poOpen(POR.poEdWork({}), false) }, "+ New purchase order"))));
    if (POT.err && !POT.loaded) {
      return main.appendChild(h("div", { class: "card" }, h("p", { class: "bad", id: "poErr" }, POT.err), h("button", { type: "button", class: "btn", onclick: () => ((POT.err = ""), loadPOs(false)) }, "Try again")));
    }
    if (!POT.loaded) return main.appendChild(h("p", { class: "muted" }, "Loading\u2026"));
    const marks = new Map(POT.list.map((p) => [p, poMissing(p)]));
    const anyMissing = POT.list.some((p) => marks.get(p).noWO || marks.get(p).noBill);
    const chips = PO_CHIPS.filter(([k]) => k !== "missing" || anyMissing || POL.chip === "missing").map(([k, label, f]) => {
      const n = POT.list.filter((p) => f(p, marks.get(p))).length;
      return h("button", { type: "button", class: "chip" + (POL.chip === k ? " on" : ""), dataset: { chip: k }, "aria-pressed": String(POL.chip === k), onclick: () => ((POL.chip = k), render()) }, label + " (" + n + ")");
    });
    const f = (PO_CHIPS.find((c) => c[0] === POL.chip) || PO_CHIPS[0])[2];
    const q = POL.q.trim().toLowerCase();
    const rows = POT.list.filter((p) => f(p, marks.get(p))).filter((p) => !q || POR.poLaneMatch(p, q, shell.poLabel(p)) || textOf(p.createdBy).toLowerCase().includes(q));
    const card = h("div", { class: "card", id: "poList" },
      h("div", { class: "row" }, chips, h("input", { type: "search", id: "poSearch", placeholder: "Search PO #, vendor, customer, part", "aria-label": "Search purchase orders", value: POL.q,
        oninput: (e) => ((POL.q = e.target.value), renderKeepFocus()) })));
    if (!rows.length) card.appendChild(h("p", { class: "muted", id: "poEmpty" }, POT.list.length ? "No purchase orders here." : "No purchase orders yet."));
    else {
      card.appendChild(h("table", { class: "list" },
        h("thead", {}, h("tr", {}, ["PO #", "Vendor", "Customer", "Parts", "Status", "Needed by", "Made by", "Our cost"].map((t) => h("th", {}, t)))),
        h("tbody", {}, rows.map((p) => {
          const st = POR.pstn(p.status);
          const m = marks.get(p);
          return h("tr", { class: "link", dataset: { po: p.id }, onclick: () => HOOKS.openPO(p.id) },
            h("td", {}, h("b", {}, textOf(p.id))),
            h("td", {}, textOf(p.vendorName) || "\u2014"),
            h("td", {}, shell.poLabel(p), textOf(p.quoteNo) ? " \u{1F4DD} " + textOf(p.quoteNo) : "", textOf(p.orderNo) ? " \u{1F6E0} #" + textOf(p.orderNo) : ""),
            h("td", {}, (Array.isArray(p.lines) ? p.lines : []).filter(isObj).map((l) => textOf(l.text) + (Number(l.qty) !== 1 ? " \u00d7" + textOf(l.qty) : "")).join(", ")),
            h("td", {}, h("span", { class: "pill " + st.cls }, st.label), m.noBill ? [" ", h("span", { class: "pill warn" }, "\u26A0 No bill")] : null,
              m.noWO ? [" ", h("span", { class: "pill warn" }, "\u26A0 No work order")] : null),
            h("td", {}, textOf(p.neededBy) ? histShortDay(p.neededBy) : ""),
            h("td", {}, textOf(p.createdBy), textOf(p.created) ? h("div", { class: "muted small" }, fmtDT(p.created)) : null),
            h("td", { class: "num" }, shell.poCostCell(p)));
        }))));
    }
    main.appendChild(card);
  },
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
