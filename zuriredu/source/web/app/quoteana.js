// Quote analysis: what a quote costs the shop and earns, from the price list and the shop's costs
// as they are now. The card (`anaHtml`) is for the office only - never printed or sent; the quote
// editor places `qeAnaInner`, and Quotes > 📊 Quote analysis lists the quotes with their figures,
// opens one quote's spreadsheet and exports both as CSV.

const QA = { quotes: null, rev: "", error: "", loading: null, filter: "open", only: false, search: "", openId: "" };

// The one quote list of the tab (quotescreen.js) loads for the analysis too.
function qaLoad() {
  return qlLoad(false).then(() => {
    if (QL.error) QA.error = QL.error;
    if (ui.tab === "quotes" && ui.quoteView === "quoteana") shell.bgRender();
  });
}

// Loads the price list and the costs when they aren't; the sentence to show meanwhile, or "".
function qaNeedDocs() {
  if (!PC.doc && !PC.error) loadParts();
  if (!PC.costs && !PC.costsError) loadCosts();
  if (PC.error || PC.costsError) return [PC.error, PC.costsError].filter(Boolean).join(" ");
  return PC.doc && PC.costs ? "" : "Loading your costs\u2026";
}

const qaMoney = (c) => (c === null || c === undefined ? "\u2014" : money(c));

// The analysis card of a document's lines.
function anaHtml(lines) {
  const wait = qaNeedDocs();
  if (wait) return h("p", { class: "muted qawait" }, wait);
  const ana = quoteAnalysis(lines, PC.doc, PC.costs);
  if (!ana.rows.length) return h("p", { class: "muted" }, "Add lines to the quote to see its cost and profit.");
  const t = ana.totals;
  const fig = (label, value, bad) => h("div", { class: "qafig" }, h("div", { class: "muted" }, label), h("b", { class: bad ? "bad" : "" }, value));
  const box = h("div", { class: "qana" }, h("div", { class: "row qafigs" },
    fig("Sale (before tax)", money(t.sale)), fig("Our cost", money(t.cost)), fig("Profit", money(t.profit), t.profit < 0),
    fig("Margin", qaSetMargin(t) || "\u2014")));
  if (t.missing) {
    const one = t.missing === 1;
    box.appendChild(h("p", { class: "warn", id: "qaMissing" }, t.missing + " line" + (one ? " has" : "s have") + " no cost set (" + money(t.saleNoCost) + " of the sale) - " +
      (one ? "it is" : "they are") + " left out of the cost, profit and margin. Set them in ",
    h("a", { href: "#", onclick: (e) => { e.preventDefault(); ui.settingsPage = "pricing"; showTab("settings"); } }, "Settings > Pricing (our cost)"), "."));
  }
  const secRow = (label, s) => {
    const none = s.missing === s.n;
    return h("tr", {}, h("td", {}, label), h("td", { class: "num" }, money(s.sale)), h("td", { class: "num" }, none ? "\u2014" : money(s.cost)),
      h("td", { class: "num" }, none ? "\u2014" : money(s.profit)), h("td", { class: "num" }, qaSetMargin(s) || "\u2014"));
  };
  const whole = secRow("Whole job", t);
  whole.className = "total";
  box.appendChild(h("table", { class: "grid qasecs" }, h("thead", {}, h("tr", {}, ["Section", "Sale", "Our cost", "Profit", "Margin"].map((c) => h("th", {}, c)))),
    h("tbody", {}, ana.sections.map((s) => secRow(s.icon + " " + s.title + (s.totals.missing ? " (" + s.totals.missing + " without a cost)" : ""), s.totals)), whole)));
  box.appendChild(h("table", { class: "grid qalines" }, h("thead", {}, h("tr", {},
    ["Section", "Description", "Qty", "Price", "Sale", "Our cost each", "Our cost", "Profit", "Margin", "How it's figured"].map((c) => h("th", {}, c)))),
  h("tbody", {}, ana.rows.map((r) => h("tr", {}, h("td", {}, qaSectionTitle(r.cat)), h("td", {}, r.text, r.no ? h("span", { class: "muted" }, " #" + r.no) : null),
    h("td", { class: "num" }, qaQty(r.qty)), h("td", { class: "num" }, money(r.price)), h("td", { class: "num" }, money(r.sale)),
    h("td", { class: "num" }, qaMoney(r.ours1)), h("td", { class: "num" }, qaMoney(r.ours)), h("td", { class: "num" }, qaMoney(r.profit)),
    h("td", { class: "num" }, qaMargin(r.profit, r.sale) || "\u2014"), h("td", { class: r.ours === null ? "warn" : "muted" }, r.basis))))));
  box.appendChild(h("p", { class: "muted" }, "Sales tax isn't counted - it isn't income. Figured from Settings > Pricing (our cost) as it is now; changing a cost there changes this analysis too."));
  return box;
}

// The quote's customer text.
function qaCustOf(q) {
  return qaCustomer(q, q.systemId ? sysById(q.systemId) : null);
}

function qaDownload(q) {
  if (qaNeedDocs()) return toast(qaNeedDocs(), "bad");
  download(anaCsv(q, qaCustOf(q), quoteAnalysis(q.lines, PC.doc, PC.costs)), anaCsvName(q));
}

// The quote editor's card for its current lines (the quote as edited).
function qeAnaInner(q) {
  if (!PC.costs && !PC.costsError) loadCosts();
  return h("div", { class: "qeana" }, h("h3", {}, "\u{1F4CA} Quote analysis ", h("span", { class: "muted" }, "(for the office - not printed or sent to the customer)"),
    h("button", { type: "button", class: "btn", onclick: () => qaDownload(q) }, "\u2B07 Spreadsheet (CSV)")), anaHtml(q.lines));
}

function qaPill(status) {
  const tone = { draft: "info", sent: "warn", accepted: "ok", declined: "bad", cancel: "bad" }[status] || "info";
  return h("span", { class: "pill " + tone }, qaStatusTitle(status));
}

// The quotes the list shows under the chosen customer and search, with each one's figures.
function qaInView() {
  const cur = data.currentId && sysById(data.currentId);
  return (QA.quotes || []).filter((q) => !(QA.only && cur) || q.systemId === cur.id).map((q) => ({ q, cust: qaCustOf(q) }))
    .filter(({ q, cust }) => qaSearchHit(q, cust, QA.search));
}

function drawQuoteAna(el) {
  if (!hasServer) return el.appendChild(h("p", { class: "warn" }, "Run TessaryZuriredu to see the quote analysis."));
  if (!QA.quotes && !QA.error) qaLoad();
  const wait = qaNeedDocs();
  const errs = [QA.error, PC.error, PC.costsError].filter(Boolean);
  if (errs.length) el.appendChild(h("div", { class: "card msg bad", id: "qaErrors" }, errs.map((e) => h("p", {}, e))));
  const open = QA.openId && QA.quotes ? QA.quotes.find((q) => q.id === QA.openId) : null;
  if (QA.openId && QA.quotes && !open) QA.openId = "";
  if (open) return el.appendChild(rQuoteOne(open));
  if (!QA.quotes) return QA.error ? null : el.appendChild(h("p", { class: "muted" }, "Loading the quotes\u2026"));
  el.appendChild(rQuoteAna(wait));
}

// One quote's page.
function rQuoteOne(q) {
  const name = String(q.name || "").trim();
  const title = String(q.title || "").trim();
  const openQuote = typeof HOOKS.openQuote === "function"
    ? h("button", { type: "button", class: "btn", onclick: () => HOOKS.openQuote(q.id) }, "Open quote") : null;
  return h("div", { class: "card", id: "qaOne" },
    h("div", { class: "row" }, h("button", { type: "button", class: "btn", onclick: () => { QA.openId = ""; render(); } }, "\u2190 All quotes"),
      h("h3", {}, "Quote " + String(q.no || q.id || "") + (name ? " \u2014 " + name : "")), qaPill(q.status), openQuote,
      h("button", { type: "button", class: "btn", id: "qaCsv", onclick: () => qaDownload(q) }, "\u2B07 Spreadsheet (CSV)")),
    h("p", { class: "muted" }, qaCustOf(q) + " \u00b7 made " + fmtDT(q.created) + " by " + qaMadeBy(q) + (title ? " \u00b7 " + [...title].slice(0, 140).join("") : "")),
    anaHtml(q.lines));
}

// The list of quotes with their figures.
function rQuoteAna(wait) {
  const all = qaInView();
  const cur = data.currentId && sysById(data.currentId);
  const box = h("div", { class: "card", id: "qaList" });
  const count = (key) => all.filter(({ q }) => key === "all" || qaFilterOf(q) === key).length;
  box.appendChild(h("nav", { class: "row qafilters" }, QA_FILTERS.map(([key, label]) =>
    h("button", { type: "button", class: "btn" + (QA.filter === key ? " on" : ""), "data-filter": key, onclick: () => { QA.filter = key; render(); } },
      label + " (" + count(key) + ")"))));
  const search = h("input", { type: "search", id: "qaSearch", placeholder: "Search quote #, name, customer, work, technician", value: QA.search, autocomplete: "off" });
  search.addEventListener("input", () => {
    QA.search = search.value;
    renderKeepFocus();
  });
  const only = cur ? h("label", {}, h("input", { type: "checkbox", id: "qaOnly", checked: QA.only, onchange: (e) => { QA.only = e.target.checked; render(); } }),
    " Only " + (cur.customer || sysLabel(cur))) : null;
  const shown = all.filter(({ q }) => QA.filter === "all" || qaFilterOf(q) === QA.filter);
  box.appendChild(h("div", { class: "row" }, search, only,
    h("button", { type: "button", class: "btn", id: "qaListCsv", disabled: !!wait, onclick: () => qaListDownload(shown) }, "\u2B07 Spreadsheet (CSV)")));
  if (wait) {
    box.appendChild(h("p", { class: "muted" }, wait));
    return box;
  }
  if (!shown.length) {
    box.appendChild(h("p", { class: "muted", id: "qaNone" }, (QA.quotes || []).length ? "No quotes here." : "No quotes yet."));
    return box;
  }
  const rows = shown.map(({ q, cust }) => ({ q, cust, t: quoteAnalysis(q.lines, PC.doc, PC.costs).totals }));
  const sum = { n: 0, sale: 0, saleWithCost: 0, cost: 0, profit: 0, missing: 0 };
  for (const { t } of rows) for (const k of Object.keys(sum)) sum[k] += t[k];
  box.appendChild(h("table", { class: "grid", id: "qaTable" },
    h("thead", {}, h("tr", {}, ["Quote #", "Date", "Customer", "Quote name / work", "Status", "Sale", "Our cost", "Profit", "Margin"].map((c) => h("th", {}, c)))),
    h("tbody", {}, rows.map(({ q, cust, t }) => {
      const none = t.missing === t.n;
      return h("tr", { class: "click", "data-quote": q.id, onclick: () => { QA.openId = q.id; render(); } },
        h("td", {}, h("a", { href: "#", onclick: (e) => e.preventDefault() }, String(q.no || q.id || ""))), h("td", {}, fmtDT(q.created)), h("td", {}, cust),
        h("td", {}, qaWork(q)), h("td", {}, qaPill(q.status)), h("td", { class: "num" }, money(t.sale)),
        h("td", { class: "num" }, none ? "\u2014" : money(t.cost)), h("td", { class: "num" }, none ? "\u2014" : money(t.profit)),
        h("td", { class: "num" }, qaSetMargin(t) || "\u2014", t.missing ? h("span", { class: "warn", title: t.missing + " line(s) without a cost" }, " \u26A0") : null));
    }),
    h("tr", { class: "total" }, h("td", { colspan: 5 }, rows.length + (rows.length === 1 ? " quote" : " quotes")), h("td", { class: "num" }, money(sum.sale)),
      h("td", { class: "num" }, money(sum.cost)), h("td", { class: "num" }, money(sum.saleWithCost - sum.cost)),
      h("td", { class: "num" }, qaMargin(sum.saleWithCost - sum.cost, sum.saleWithCost) || "\u2014")))));
  box.appendChild(h("p", { class: "muted" }, "Sale is before sales tax." +
    (sum.missing ? " \u26A0 marks a quote with lines that have no cost set - they are left out of its cost, profit and margin." : "")));
  return box;
}

function qaListDownload(shown) {
  if (qaNeedDocs()) return toast(qaNeedDocs(), "bad");
  const items = shown.map(({ q, cust }) => ({ q, cust, date: fmtDT(q.created), t: quoteAnalysis(q.lines, PC.doc, PC.costs).totals }));
  download(anaListCsv(items), "quote_analysis_" + QA.filter + "_" + today() + ".csv");
}

QUOTE_VIEWS.push({ id: "quoteana", label: "\u{1F4CA} Quote analysis", section: "quotes", draw: (el) => drawQuoteAna(el),
  sig: () => JSON.stringify([QA.rev, QA.openId, PC.rev, PC.costsRev, !!QA.error]) });
