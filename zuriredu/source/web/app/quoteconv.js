// Quotes > 📊 Conversions: how many quotes turn into invoiced work, by period, writer and quote
// type, from the tab's quote list and the work orders' invoices (quotelist.js has the rules). Also
// the quote type drop-down, which sets a quote's type through /api/quote/type.

const QC = { period: "d90", writer: "", qtype: "", rows: 100 };
const QC_PERIODS = [["d30", "Last 30 days"], ["d90", "Last 90 days"], ["year", "This year"], ["m12", "Last 12 months"], ["all", "All time"]];
const QC_NO_TYPE = "\u0000none";

const qcTypeOf = (q) => qlStr(q.qtype).trim();
const qcPaid = (o) => typeof paidFor === "function" && !!paidFor(o);

// The quote type drop-down of one quote (the shared editor's); a change is saved at once.
const qTypeSelect = (q) => WQE.typeSelect(q, { types: () => QL.types, quotes: () => QL.quotes, by: () => myName(), api: (p, o) => api(p, o), errText: (res) => errText(res),
  toast: (t, kind) => toast(t, kind), setTypes: (list) => (QL.types = list), put: (x, rev) => qlPut(x, rev), redraw: () => render() });

// The quotes of the period, writer and type given (null: any), cancelled ones apart.
function qcSelect(period, writer, qtype) {
  const start = period ? qlPeriodStart(period, today()) : "";
  const picked = (QL.quotes || []).filter((q) => {
    const d = qlQuoteDay(q);
    if (start && (!d || d < start)) return false;
    if (writer !== null && writer && qlWriter(q) !== writer) return false;
    if (qtype !== null && qtype) return qtype === QC_NO_TYPE ? !qcTypeOf(q) : qcTypeOf(q).toLowerCase() === qtype.toLowerCase();
    return true;
  });
  const day = today();
  const rows = picked.filter((q) => q.status !== "cancel").map((q) => ({ q, r: qlResult(q, data.orders, qcPaid, day) }));
  return { rows, cancelled: picked.length - rows.length };
}

function qcCards(f) {
  const card = (label, value, sub) => h("div", { class: "card qcfig" }, h("div", { class: "muted" }, label), h("b", {}, value), sub ? h("div", { class: "muted" }, sub) : null);
  const m = (c) => (c === null ? "\u2014" : money(c));
  return h("div", { class: "row qccards", id: "qcCards" },
    card("Quotes written", String(f.count), money(f.quoted) + " quoted"), card("Won", String(f.won), money(f.wonDollars)),
    card("Accepted - not invoiced yet", String(f.accepted), money(f.acceptedTotal)), card("Conversion rate", f.conversion, f.dollarRate + " of the dollars"),
    card("Closing rate", f.closing, "won \u00F7 (won + lost)"), card("Lost", String(f.lost), f.declined + " declined \u00B7 " + f.expired + " expired"),
    card("Still open", String(f.open)), card("Dollars won", money(f.wonDollars)), card("Average quote", m(f.average), "won: " + m(f.averageWon)),
    card("Days to accept", f.daysToAccept));
}

function qcTable(id, head, rows) {
  return h("table", { class: "grid", id }, h("thead", {}, h("tr", {}, head.map((c) => h("th", {}, c)))), h("tbody", {}, rows));
}
const qcFigRow = (label, f, onpick) => h("tr", {}, h("td", {}, onpick ? h("a", { href: "#", onclick: (e) => (e.preventDefault(), onpick()) }, label) : label),
  h("td", { class: "num" }, String(f.count)), h("td", { class: "num" }, String(f.won)), h("td", { class: "num" }, String(f.accepted)),
  h("td", { class: "num" }, String(f.lost)), h("td", { class: "num" }, String(f.open)), h("td", { class: "num" }, f.conversion),
  h("td", { class: "num" }, f.closing), h("td", { class: "num" }, money(f.wonDollars)));
const QC_FIG_HEAD = ["", "Quotes", "Won", "Accepted", "Lost", "Open", "Conversion", "Closing", "Dollars won"];

function qcResultText(q, r) {
  if (r.kind === "won") return "Won \u2192 invoice " + r.invoice + " " + r.how;
  if (r.kind === "accepted") return "Accepted - not invoiced yet" + (r.order ? " \u2192 #" + qlStr(r.order.no) : "");
  if (r.kind === "lost") return r.why;
  return q.status === "sent" ? "Sent - open" : "Draft - open";
}

function drawQuoteConv(el) {
  if (!hasServer) return el.appendChild(h("p", { class: "warn" }, "Run " + QL_HOOKS.programName + " to see the quote conversions."));
  if (!QL.loaded) {
    if (!QL.loading && !QL.error) qlLoad(false);
    return el.appendChild(h("p", { class: QL.error ? "msg bad" : "muted" }, QL.error || "Loading the quotes\u2026"));
  }
  const writers = [...new Set((QL.quotes || []).map(qlWriter))].sort((a, b) => a.localeCompare(b));
  const types = qTypeList(QL.types, QL.quotes);
  el.appendChild(h("h3", {}, "\u{1F4CA} Quote conversions"));
  el.appendChild(h("nav", { class: "row qcperiods" }, QC_PERIODS.map(([k, label]) =>
    h("button", { type: "button", class: "btn" + (QC.period === k ? " on" : ""), "data-period": k, onclick: () => { QC.period = k; QC.rows = 100; render(); } }, label))));
  const pick = (id, label, value, opts, set) => h("label", {}, label + " ", h("select", { id, onchange: (e) => { set(e.target.value); QC.rows = 100; render(); } },
    opts.map(([v, t]) => h("option", { value: v, selected: v === value }, t))));
  el.appendChild(h("div", { class: "row" },
    pick("qcWriter", "Technician", QC.writer, [["", "All quotes"], ...writers.map((w) => [w, w])], (v) => (QC.writer = v)),
    pick("qcType", "Quote type", QC.qtype, [["", "All quote types"], ...types.map((t) => [t, t]), [QC_NO_TYPE, "No quote type yet"]], (v) => (QC.qtype = v))));

  const sel = qcSelect(QC.period, QC.writer, QC.qtype);
  const f = qlFigures(sel.rows, today());
  if (sel.cancelled) el.appendChild(h("p", { class: "muted", id: "qcCancelled" }, qlPlural(sel.cancelled, "cancelled quote") + " not counted."));
  el.appendChild(qcCards(f));

  const byWriter = writers.map((w) => [w, qlFigures(qcSelect(QC.period, w, QC.qtype).rows, today())]).filter(([, x]) => x.count).sort((a, b) => b[1].count - a[1].count);
  el.appendChild(h("h4", {}, "By technician"));
  el.appendChild(qcTable("qcWriters", QC_FIG_HEAD, [...byWriter.map(([w, x]) => qcFigRow(w, x, () => { QC.writer = w; render(); })),
    qcFigRow("All quotes", qlFigures(qcSelect(QC.period, "", QC.qtype).rows, today()), () => { QC.writer = ""; render(); })]));

  el.appendChild(h("h4", {}, "By quote type"));
  const byType = [...types.map((t) => [t, t]), [QC_NO_TYPE, "No quote type yet"]].map(([k, label]) => [k, label, qlFigures(qcSelect(QC.period, QC.writer, k).rows, today())]).filter(([, , x]) => x.count);
  el.appendChild(qcTable("qcTypes", QC_FIG_HEAD, byType.map(([k, label, x]) => qcFigRow(label, x, () => { QC.qtype = k; render(); }))));

  el.appendChild(h("h4", {}, "Month by month"));
  const all = qcSelect("", QC.writer, QC.qtype).rows;
  const now = new Date();
  const months = [];
  for (let i = 11; i >= 0; i--) {
    const d = new Date(now.getFullYear(), now.getMonth() - i, 1);
    const key = d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0");
    months.push(qcFigRow(d.toLocaleString("en-US", { month: "short", year: "numeric" }), qlFigures(all.filter(({ q }) => qlQuoteDay(q).startsWith(key)), today())));
  }
  el.appendChild(qcTable("qcMonths", QC_FIG_HEAD, months));

  el.appendChild(h("h4", {}, "The quotes"));
  const list = sel.rows.slice().sort((a, b) => qlStr(b.q.created).localeCompare(qlStr(a.q.created)));
  el.appendChild(qcTable("qcQuotes", ["Quote #", "Day", "Customer", "Technician", "Quote type", "Total", "Result"], list.slice(0, QC.rows).map(({ q, r }) =>
    h("tr", { class: "click", "data-quote": q.id, onclick: () => QL_HOOKS.open(q.id) }, h("td", {}, h("b", {}, qlNo(q))), h("td", {}, fmtD(qlQuoteDay(q) + "T12:00:00")),
      h("td", {}, qlCustOf(q)), h("td", {}, qlWriter(q)), h("td", {}, qTypeSelect(q)), h("td", { class: "num" }, money(q.total)), h("td", {}, qcResultText(q, r))))));
  if (list.length > QC.rows)
    el.appendChild(h("button", { type: "button", class: "btn", id: "qcMore", onclick: () => { QC.rows += 200; render(); } }, "Show more"));
}

QUOTE_VIEWS.push({ id: "quoteconv", label: "\u{1F4CA} Conversions", section: "quotes", draw: (el) => drawQuoteConv(el),
  sig: () => JSON.stringify([QL.rev, QL.loaded, QC, data.orders ? data.orders.length : 0]) });
