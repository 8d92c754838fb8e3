// The invoice statistics over every customer's invoices, worked out from the work orders the app
// holds: the four period boxes, the technician picker, the table by customer type and the one by
// technician, the period's invoices with their details in place, print, PDF, e-mail and the CSV,
// the footnote; for the office, above it, the invoices late going out to the customer. One screen
// for the office and the key shop: where they differ the difference is a desk value
// (`WINVSTATS.desk("office" | "keyshop")`, built on the invoice documents' own `INVD.hooks`). The
// app gives its records and actions in WINVSTATS.hooks: desk, orders(), techs() (its technicians),
// leftOut(name) (names never listed as technicians, optional), sysOf(o), lateList(), dateTime(at),
// markSent(o), download(name, rows), and the row hooks of WINVLIST (date, customer, customerLink,
// openOrder, pills, actions, print / pickPrint, opened, isLate, redraw).
var WINVSTATS =
  (typeof WINVSTATS !== "undefined" && WINVSTATS) ||
  (function () {
    "use strict";

    const D = typeof INVD !== "undefined" ? INVD : require("./invdoc.js");
    const R = typeof INVR !== "undefined" ? INVR : require("./invrules.js");
    const L = typeof WINVLIST !== "undefined" ? WINVLIST : require("./invlistui.js");
    const A = () => WINVSTATS.hooks;
    const txt = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");

    // The office lists the invoices late going out above the statistics and splits them by customer
    // type; the key shop does neither, heads the type "Type" and prints at once.
    const DESK = {
      office: Object.freeze({ ...D.hooks("office"), lateCard: true, printPick: true }),
      keyshop: Object.freeze({ ...D.hooks("keyshop"), lateCard: false, printPick: false }),
    };
    const desk = (name) => DESK[name] || DESK.office;

    const sameTech = (a, b) => R.techKey(a) === R.techKey(b);
    const newest = (a, b) => new Date(b.invoice.date) - new Date(a.invoice.date);

    // Everything the screen shows for the picked technician (`st.tech`, "" for all) and period
    // (`st.period`), at `now`. Pure.
    function model(d, orders, techs, st, now, sysOf) {
      const counted = R.counted(orders);
      const mine = st.tech ? counted.filter((o) => sameTech(R.techOf(o), st.tech)) : counted;
      const periods = R.periods(now);
      const period = periods.find((p) => p.key === st.period) || periods[0];
      const list = R.inPeriod(mine, period).sort(newest);
      return {
        periods, period, list,
        boxes: periods.map((p) => ({ p, f: R.figures(R.inPeriod(mine, p)) })),
        types: d.custTypes ? R.byType(list, sysOf) : null,
        techRows: st.tech ? null : techs.map((t) => [t, R.figures(list.filter((o) => sameTech(R.techOf(o), t)))]).filter(([, f]) => f.count > 0),
        all: R.figures(list), tax: list.reduce((t, o) => t + (Number(o.invoice.tax) || 0), 0),
        heads: ["Invoice #", "Date", "Customer", "Work order", d.typeLabel, "Technician", "Subtotal", "Tax", "Total", ""],
        csvName: (today) => "invoices_" + period.key + (st.tech ? "_" + R.csvName(st.tech) : "") + "_" + today + ".csv",
      };
    }

    // ---- drawing ----
    const state = { tech: "", period: "day", open: new Set() };
    const bits = (note) => (typeof note === "string" ? [note] : note.map(([t, b]) => (b ? el("b", {}, t) : t)));
    const dash = (v, f) => (v === null ? "\u2014" : f(v));

    // The red list of invoices not sent to the customer yet, oldest first.
    function lateCard(k) {
      const late = k.lateList();
      if (!late.length) return null;
      return el("div", { class: "card late", id: "invLate" },
        el("h3", { class: "bad" }, late.length + " " + (late.length === 1 ? "invoice" : "invoices") + " not sent to the customer yet"),
        el("table", { class: "list" }, el("tbody", {}, late.map((o) => el("tr", { class: "late", dataset: { id: o.id } },
          el("td", {}, el("b", {}, txt(o.invoice.no))), el("td", {}, k.dateTime(o.invoice.date)), el("td", {}, k.customer(o)), el("td", { class: "num" }, money(o.invoice.total)),
          el("td", {}, el("button", { type: "button", class: "btn small", onclick: () => k.openOrder(o.id) }, "Open"), k.actions(o),
            el("button", { type: "button", class: "btn small", onclick: () => k.markSent(o) }, "\u{1F4E8} Mark as sent")))))));
    }

    function draw(main) {
      const k = A();
      const d = k.desk;
      const redraw = () => k.redraw();
      if (d.lateCard) {
        const late = lateCard(k);
        if (late) main.appendChild(late);
      }
      const techs = R.techList(k.techs(), k.orders(), k.leftOut);
      const m = model(d, k.orders(), techs, state, Date.now(), k.sysOf);
      const card = el("div", { class: "card", id: "invStats" }, el("h2", {}, "Invoice statistics", el("span", { class: "muted" }, " \u2014 every customer")),
        el("label", {}, "Technician ", el("select", { id: "statsTech", onchange: (e) => ((state.tech = e.target.value), redraw()) },
          el("option", { value: "" }, "All technicians"), techs.map((t) => el("option", { value: t, selected: sameTech(t, state.tech) }, t)))));
      const fig = (f) => [el("div", {}, el("b", {}, String(f.count)), " \u00b7 " + money(f.total)), el("div", { class: "muted small" }, money(f.subtotal) + " before tax"),
        el("div", { class: "small" }, "Average ticket " + dash(f.avg, money)), el("div", { class: "small" }, "Average time on site " + dash(f.site, R.siteText))];
      card.appendChild(el("div", { class: "statboxes" }, m.boxes.map(({ p, f }) => el("button", { type: "button", class: "statbox" + (p === m.period ? " on" : ""), dataset: { period: p.key },
        onclick: () => ((state.period = p.key), redraw()) }, el("div", {}, el("b", {}, p.label), p.sub ? " " + p.sub : ""), fig(f)))));
      if (m.types) {
        card.appendChild(el("h3", {}, "By customer type"));
        card.appendChild(el("table", { class: "list", id: "statsTypes" }, el("tbody", {}, m.types.map((t) => el("tr", {}, el("td", {}, t.type), el("td", { class: "num" }, String(t.count)),
          el("td", { class: "num" }, money(t.total)), el("td", { class: "num" }, t.share.toFixed(1) + "%"))))));
      }
      if (m.techRows) {
        const line = (name, f, click) => el("tr", {}, el("td", {}, click ? el("a", { href: "#", onclick: (e) => (e.preventDefault(), (state.tech = name), redraw()) }, name) : el("b", {}, name)),
          el("td", { class: "num" }, String(f.count)), el("td", { class: "num" }, money(f.total)), el("td", { class: "num" }, dash(f.avg, money)),
          el("td", { class: "num" }, dash(f.site, R.siteText)));
        card.appendChild(el("h3", {}, "By technician"));
        card.appendChild(el("table", { class: "list", id: "statsTechs" }, el("tbody", {}, m.techRows.map(([t, f]) => line(t, f, true)), line("All technicians", m.all, false))));
      }
      card.appendChild(el("h3", {}, "Invoices \u2014 " + m.period.label + (state.tech ? " \u00b7 " + state.tech : "") + " (" + m.list.length + ")"));
      const csv = () => k.download(m.csvName(ymd()), D.statsCsv(m.list, { customer: k.customer, custType: (o) => R.custType(o, k.sysOf(o)), tech: R.techOf }, money, d));
      card.appendChild(el("p", {}, money(m.all.total) + " \u00b7 sales tax " + money(m.tax) + " ", el("button", { type: "button", class: "btn small", id: "statsCsv", onclick: csv }, "Export CSV")));
      const tb = el("tbody", {});
      const flip = (id) => () => (state.open.has(id) ? state.open.delete(id) : state.open.add(id), redraw());
      for (const o of m.list) {
        for (const tr of L.row(o, { hooks: k, d, mark: "stat", open: state.open.has(o.id), flip: flip(o.id), customer: true, type: txt(o.type || o.callType),
          late: k.isLate ? k.isLate(o) : false, where: "stats", cols: m.heads.length })) tb.appendChild(tr);
      }
      card.appendChild(el("table", { class: "list", id: "statsList" }, el("thead", {}, el("tr", {}, m.heads.map((x) => el("th", {}, x)))), tb));
      card.appendChild(el("p", { class: "hint", id: "statsNote" }, bits(d.statsNote)));
      main.appendChild(card);
    }

    return { hooks: null, desk, model, draw, state };
  })();

if (typeof module !== "undefined") module.exports = WINVSTATS;
