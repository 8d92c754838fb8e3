// The bill editor's purchase order side: a bill prefilled from a PO, the PO # field with the line
// naming the PO it finds, the box of what an imported PO gave, the "Paid from" choice, the
// receipt's new vendor, and the dialog that imports a PO's parts with the costs checked against
// the vendor's bill. The rules are APR's (aprules.js); this file draws them.

// What a PO costs the shop by the price list's costs.
const apPOCost = (po) => POR.poCost(po.lines, PC.doc, PC.costs);

// What the editor needs that may not be here yet: POs, the price list and costs, the accounts.
function apBillLoads(redraw) {
  const waits = [];
  if (!POT.loaded && typeof loadPOs === "function") waits.push(loadPOs(true));
  if (!PC.doc && !PC.loading) waits.push(loadParts());
  if (!PC.costs && !PC.costsLoading && pcCan.costs()) waits.push(loadCosts());
  if (!QBB.loaded) waits.push(apPFLoad());
  if (!APS.loaded) waits.push(apLoad(true));
  if (waits.length) Promise.all(waits.map((p) => Promise.resolve(p).catch(() => null))).then(redraw);
}

function apPOPrefill(f, po) {
  Object.assign(f, APR.poPrefill(po, { bills: APS.bills, vendors: apVendors(), cats: APS.cats, cost: apPOCost(po), today: APS.asOf || ymd() }));
}

function apPOBox(f) {
  const lines = APR.poBoxLines(f);
  if (!lines.length) return null;
  return h("div", { class: "card", id: "apBillPOBox" }, lines.map((t, i) => h(i ? "div" : "b", { class: i ? "hint" : "" }, t)));
}

// The PO # field and its line. A typed number that finds a PO takes its id, and an empty vendor
// or amount takes the PO's (the amount only when every line has a cost).
function apPOField(f, o) {
  const line = () => APR.poLinkLine(f.po, { pos: POT.list, bills: APS.bills, billId: f.id, cost: apPOCost, label: (s) => POR.pstn(s).label });
  const found = line();
  const onchange = (e) => {
    f.po = e.target.value;
    const po = APR.poFindNo(f.po, POT.list);
    if (po) {
      f.po = str(po.id);
      if (!f.vendor.trim() && str(po.vendorName)) o.pickVendor(str(po.vendorName));
      const c = apPOCost(po);
      if (!dollarsAsCents(f.amount) && !c.unknown && c.cents > 0) f.amount = (c.cents / 100).toFixed(2);
    }
    o.redraw();
  };
  const open = found.po && HOOKS.openPO
    ? h("a", { href: "#", id: "apBillPoOpen", onclick: (e) => (e.preventDefault(), o.close(), HOOKS.openPO(found.po.id)) }, "Open") : null;
  return [h("label", {}, "PO # (optional)", h("input", { id: "apBillPo", "data-ap": "po", maxlength: 40, value: f.po, disabled: o.locked, oninput: (e) => (f.po = e.target.value), onchange })),
    found.text ? h("p", { class: "hint", id: "apBillPoLine" }, found.text, open ? [" ", open] : null) : null];
}

// "🏦 Paid from": the accounts of the accounting program and the typed ones.
function apPFField(f, locked) {
  const accts = QBB.accounts || [];
  const typed = (QBB.s && QBB.s.payAccounts) || [];
  const none = !accts.some((a) => a && (a.type === "Bank" || a.type === "CreditCard")) && !typed.length;
  return h("label", {}, "\u{1F3E6} Paid from",
    h("select", { id: "apBillPayFrom", "aria-label": "Paid from", disabled: locked, onchange: (e) => (f.payFrom = apPFFrom(e.target.value, f.payFrom, accts)) },
      apOptEls(apPFOpts(f.payFrom, accts, typed), apPFKey(f.payFrom))),
    none ? h("span", { class: "hint" }, " Add your accounts on \u2699 Settings > Integration > Bills (or get them from " + acctN() + ").") : null);
}

// A receipt's vendor typed in new, while it is still the form's vendor.
function apRcptNewVendor(rc, f, redraw) {
  if (!rc || typeof rcptNewVendor !== "function" || !rcptNewVendor(rc, apVendors()) || str(rc.vendor).trim().toLowerCase() !== f.vendor.trim().toLowerCase()) return null;
  return h("div", { id: "apBillNewVendor" }, "\u{1F3EA} " + str(rc.vendor) + " is a new vendor (typed in on the receipt). ",
    h("button", { type: "button", class: "btn small", onclick: async (e) => {
      e.currentTarget.disabled = true;
      if (await shell.changeVendors((d) => vdAdd(d, str(rc.vendor).trim(), "v" + uid()), str(rc.vendor).trim() + " added to \u2699 Settings > \u{1F3EA} Vendors - add its terms, account # and pay online link there.", true)) {
        f.vendorId = str((APR.vendorOf({ vendor: f.vendor }, apVendors()) || {}).id);
      }
      redraw();
    } }, "\uFF0B Add to vendors"));
}

// Picks a PO and checks its parts' costs; resolves to {po, total, poTotal, lines, added} or null.
function poImportDialog() {
  return new Promise((resolve) => {
    const st = { only: true, q: "", po: null, lines: [], msg: "" };
    const body = h("div", { class: "sheetbody", style: { maxWidth: "760px" } });
    const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": "Import from purchase order" }, body);
    const done = (v) => (sheet.remove(), resolve(v));
    const billed = (p) => APR.poBillsOf(p, APS.bills).length > 0;
    const eachOf = (l) => {
      const c = POR.poLineCost(l, PC.doc, PC.costs);
      const q = Number(l.qty) || 0;
      return c !== null && q > 0 ? (c / q / 100).toFixed(2) : "";
    };
    const pick = (p) => {
      st.po = p;
      st.lines = (Array.isArray(p.lines) ? p.lines : []).filter((l) => isObj(l) && str(l.text).trim())
        .map((l) => ({ text: str(l.text), qty: Number(l.qty) || 0, unit: l.unit, cost: eachOf(l), was: POR.poLineCost(l, PC.doc, PC.costs), added: false }));
      st.msg = "";
      draw();
    };
    const totals = () => {
      let sum = 0;
      st.lines.forEach((l, i) => {
        const c = dollarsAsCents(l.cost, { negative: false });
        const t = c > 0 ? lineCents(l.qty, c) : 0;
        sum += t;
        const cell = body.querySelector('[data-imp-total="' + i + '"]');
        if (cell) cell.textContent = t ? money(t) : "\u2014";
        const was = body.querySelector('[data-imp-was="' + i + '"]');
        if (was) was.textContent = !l.added && l.was !== null && t !== l.was ? "was " + money(l.was) + " on the PO" : "";
      });
      const po = apPOCost(st.po);
      const diff = sum - po.cents;
      const cmp = body.querySelector("#poImpCmp");
      if (cmp) cmp.textContent = "Bill amount " + money(sum) + " \u00b7 " + (po.cents === 0 && po.unknown ? "the PO had no costs" : "PO total " + money(po.cents) + (diff ? " \u00b7 bill is " + money(Math.abs(diff)) + (diff > 0 ? " more" : " less") : " \u00b7 same as the PO"));
    };
    const list = () => {
      const q = st.q.trim().toLowerCase();
      const rows = POT.list.filter((p) => p.status !== "cancel" && (!st.only || !billed(p)))
        .filter((p) => !q || POR.poLaneMatch(p, q, shell.poLabel(p)));
      const cost = (p) => {
        const c = apPOCost(p);
        return c.cents === 0 && c.unknown ? "\u2014" : money(c.cents) + (c.unknown ? " \u26A0" : "");
      };
      return [h("h3", {}, "\u{1F4E6} Import from purchase order"),
        h("div", { class: "row" }, h("label", {}, h("input", { type: "checkbox", id: "poImpOnly", checked: st.only, onchange: (e) => ((st.only = e.target.checked), draw()) }), " Only POs without a bill yet"),
          h("input", { type: "search", id: "poImpSearch", placeholder: "Search PO #, vendor, customer, part", value: st.q, oninput: (e) => ((st.q = e.target.value), draw(true)) })),
        !POT.list.length ? h("p", { class: "muted" }, "No purchase orders in the system yet.")
          : !rows.length ? h("p", { class: "muted" }, "No purchase orders match" + (st.only ? " - untick \"Only POs without a bill yet\" to see the ones already billed" : "") + ".")
            : h("table", { class: "list", id: "poImpList" }, h("thead", {}, h("tr", {}, ["PO #", "Vendor", "Made", "Parts", "Status", "PO total (our cost)"].map((t) => h("th", {}, t)))),
              h("tbody", {}, rows.map((p) => h("tr", { class: "link", dataset: { impPo: p.id }, onclick: () => pick(p) }, h("td", {}, h("b", {}, str(p.id))), h("td", {}, str(p.vendorName) || "\u2014"),
                h("td", {}, str(p.created) ? histShortDay(str(p.created).slice(0, 10)) : ""), h("td", {}, APR.poLinesTxt(p.lines).slice(0, 120)),
                h("td", {}, POR.pstn(p.status).label), h("td", { class: "num" }, cost(p)))))),
        h("div", { class: "row", style: { justifyContent: "flex-end" } }, h("button", { type: "button", class: "btn", onclick: () => done(null) }, "Cancel"))];
    };
    const lines = () => [h("h3", {}, "\u{1F4E6} " + str(st.po.id) + " \u00b7 " + (str(st.po.vendorName) || "no vendor")),
      h("p", { class: "hint" }, "Check what each part cost on the vendor's bill - change a price, or add a part that was added at the last second. The total becomes the bill amount."),
      h("table", { class: "list", id: "poImpLines" }, h("thead", {}, h("tr", {}, ["Part", "Qty", "Cost each", "Line total", ""].map((t) => h("th", {}, t)))),
        h("tbody", {}, st.lines.map((l, i) => h("tr", { dataset: { impLine: String(i) } },
          h("td", {}, l.added ? h("input", { value: l.text, placeholder: "Part that was added", "aria-label": "Part that was added", oninput: (e) => (l.text = e.target.value) }) : l.text),
          h("td", {}, l.added ? h("input", { value: String(l.qty), type: "number", min: "0", step: "any", style: { width: "5em" }, "aria-label": "Qty", oninput: (e) => ((l.qty = Number(e.target.value) || 0), totals()) }) : String(l.qty)),
          h("td", {}, h("input", { value: l.cost, placeholder: "$0.00", inputmode: "decimal", "aria-label": "Cost each", oninput: (e) => ((l.cost = e.target.value), totals()) })),
          h("td", { class: "num", dataset: { impTotal: String(i) } }), h("td", { class: "hint", dataset: { impWas: String(i) } },
            l.added ? h("button", { type: "button", class: "btn small", title: "Remove the line", onclick: () => (st.lines.splice(i, 1), draw()) }, "\u2715") : null))))),
      h("p", { id: "poImpCmp" }),
      st.msg ? h("p", { class: "msg bad", role: "alert", id: "poImpMsg" }, st.msg) : null,
      h("div", { class: "row" },
        h("button", { type: "button", class: "btn", id: "poImpAdd", onclick: () => (st.lines.push({ text: "", qty: 1, cost: "", was: null, added: true }), draw()) }, "+ Add a part that was added"),
        h("button", { type: "button", class: "btn", id: "poImpBack", onclick: () => ((st.po = null), draw()) }, "\u2190 Pick another PO"),
        h("button", { type: "button", class: "btn", onclick: () => done(null) }, "Cancel"),
        h("button", { type: "button", class: "btn primary", id: "poImpUse", onclick: use }, "Use for this bill"))];
    const use = () => {
      const r = APR.poImport(st.lines);
      if (r.error) return (st.msg = r.error), draw();
      done({ po: st.po, total: r.total, poTotal: apPOCost(st.po).cents, lines: r.lines, added: r.lines.filter((l) => l.added) });
    };
    const draw = (keep) => {
      const at = keep && document.activeElement && document.activeElement.id;
      body.replaceChildren(...liveKids(st.po ? lines() : list()));
      if (st.po) totals();
      if (at) {
        const n = document.getElementById(at);
        if (n) n.focus(), n.setSelectionRange && n.setSelectionRange(n.value.length, n.value.length);
      }
    };
    document.body.appendChild(sheet);
    draw();
    const waits = [];
    if (!POT.loaded) waits.push(loadPOs(true));
    if (!APS.loaded) waits.push(apLoad(true));
    if (!PC.doc && !PC.loading) waits.push(loadParts());
    if (!PC.costs && !PC.costsLoading && pcCan.costs()) waits.push(loadCosts());
    if (waits.length) Promise.all(waits.map((p) => Promise.resolve(p).catch(() => null))).then(() => sheet.isConnected && !st.po && draw());
  });
}
