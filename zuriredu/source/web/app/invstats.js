// The Invoices tab's first view: the invoices late going out to the customer, then the invoice
// statistics of every customer, worked out from the work orders the app holds.

const STATS = { tech: "", period: "day", open: new Set() };

// What the office's invoice screens show where the key shop's differ.
const INV_DESK = INVD.hooks("office");
const invLateSince = () => BOARD.PO_LATE_SINCE;
const invIsLate = (o) => INVR.isLate(o.invoice, !!paidFor(o), Date.now(), invLateSince());

if (typeof document !== "undefined") {
  INV_VIEWS.unshift({ key: "stats", label: () => "\u{1F4CA} Invoices & statistics", count: () => INVR.lateList(data.orders, paidFor, Date.now(), invLateSince()).length,
    draw: (main) => shell.drawInvStats(main) });

  Object.assign(shell, {
    // Pills beside an invoice number.
    invPills(o) {
      return INVD.pills(o.invoice || {}, paidFor(o), INV_DESK).map((p) => (p.key === "paid" ? shell.paidPill(o) : h("span", { class: "pill" + (p.tone ? " " + p.tone : "") }, p.text)));
    },

    invActions(o) {
      return [h("button", { type: "button", class: "btn small", onclick: () => shell.invoicePick(o, "pdf") }, "\u{1F4C4} PDF"),
        !o.invoice.void && shell.invoiceMailReady() ? h("button", { type: "button", class: "btn small", dataset: { mail: o.id }, onclick: () => shell.invoicePick(o, "mail") }, "\u2709\uFE0F Email") : null];
    },

    // The red list of invoices not sent to the customer yet, oldest first.
    invLateCard() {
      const late = INVR.lateList(data.orders, paidFor, Date.now(), invLateSince());
      if (!late.length) return null;
      return h("div", { class: "card late", id: "invLate" },
        h("h3", { class: "bad" }, late.length + " " + (late.length === 1 ? "invoice" : "invoices") + " not sent to the customer yet"),
        h("table", { class: "list" }, h("tbody", {}, late.map((o) => h("tr", { class: "late", dataset: { id: o.id } },
          h("td", {}, h("b", {}, str(o.invoice.no))), h("td", {}, fmtDT(o.invoice.date)), h("td", {}, orderCustomer(o)), h("td", { class: "num" }, money(o.invoice.total)),
          h("td", {}, h("button", { type: "button", class: "btn small", onclick: () => openOrder(o.id) }, "Open"), shell.invActions(o),
            h("button", { type: "button", class: "btn small", onclick: () => shell.invMarkSent(o) }, "\u{1F4E8} Mark as sent")))))));
    },

    drawInvStats(main) {
      const late = shell.invLateCard();
      if (late) main.appendChild(late);
      const orders = INVR.counted(data.orders);
      const techs = INVR.techList(WTK.techsOf(shell.dsList("techs")), data.orders, (n) => WCR.isShopName(n) || n === WCR.KEY_SHOP);
      const mine = STATS.tech ? orders.filter((o) => INVR.techKey(INVR.techOf(o)) === INVR.techKey(STATS.tech)) : orders;
      const periods = INVR.periods(Date.now());
      const period = periods.find((p) => p.key === STATS.period) || periods[0];
      const card = h("div", { class: "card", id: "invStats" }, h("h2", {}, "Invoice statistics", h("span", { class: "muted" }, " \u2014 every customer")),
        h("label", {}, "Technician ", h("select", { id: "statsTech", onchange: (e) => ((STATS.tech = e.target.value), render()) },
          h("option", { value: "" }, "All technicians"), techs.map((t) => h("option", { value: t, selected: INVR.techKey(t) === INVR.techKey(STATS.tech) }, t)))));
      const fig = (f) => [h("div", {}, h("b", {}, String(f.count)), " \u00b7 " + money(f.total)), h("div", { class: "muted small" }, money(f.subtotal) + " before tax"),
        h("div", { class: "small" }, "Average ticket " + (f.avg === null ? "\u2014" : money(f.avg))), h("div", { class: "small" }, "Average time on site " + (f.site === null ? "\u2014" : INVR.siteText(f.site)))];
      card.appendChild(h("div", { class: "statboxes" }, periods.map((p) => h("button", { type: "button", class: "statbox" + (p === period ? " on" : ""), dataset: { period: p.key },
        onclick: () => ((STATS.period = p.key), render()) }, h("div", {}, h("b", {}, p.label), p.sub ? " " + p.sub : ""), fig(INVR.figures(INVR.inPeriod(mine, p)))))));
      const list = INVR.inPeriod(mine, period).sort((a, b) => new Date(b.invoice.date) - new Date(a.invoice.date));
      const types = INVR.byType(list, (o) => sysById(o.systemId));
      card.appendChild(h("h3", {}, "By customer type"));
      card.appendChild(h("table", { class: "list", id: "statsTypes" }, h("tbody", {}, types.map((t) => h("tr", {}, h("td", {}, t.type), h("td", { class: "num" }, String(t.count)),
        h("td", { class: "num" }, money(t.total)), h("td", { class: "num" }, t.share.toFixed(1) + "%"))))));
      if (!STATS.tech) {
        const rows = techs.map((t) => [t, INVR.figures(list.filter((o) => INVR.techKey(INVR.techOf(o)) === INVR.techKey(t)))]).filter(([, f]) => f.count > 0);
        const all = INVR.figures(list);
        const line = (name, f, click) => h("tr", {}, h("td", {}, click ? h("a", { href: "#", onclick: (e) => (e.preventDefault(), (STATS.tech = name), render()) }, name) : h("b", {}, name)),
          h("td", { class: "num" }, String(f.count)), h("td", { class: "num" }, money(f.total)), h("td", { class: "num" }, f.avg === null ? "\u2014" : money(f.avg)),
          h("td", { class: "num" }, f.site === null ? "\u2014" : INVR.siteText(f.site)));
        card.appendChild(h("h3", {}, "By technician"));
        card.appendChild(h("table", { class: "list", id: "statsTechs" }, h("tbody", {}, rows.map(([t, f]) => line(t, f, true)), line("All technicians", all, false))));
      }
      const sums = INVR.figures(list);
      const tax = list.reduce((t, o) => t + (Number(o.invoice.tax) || 0), 0);
      card.appendChild(h("h3", {}, "Invoices \u2014 " + period.label + (STATS.tech ? " \u00b7 " + STATS.tech : "") + " (" + list.length + ")"));
      card.appendChild(h("p", {}, money(sums.total) + " \u00b7 sales tax " + money(tax) + " ",
        h("button", { type: "button", class: "btn small", id: "statsCsv", onclick: () => shell.statsCsv(list, period) }, "Export CSV")));
      const t = h("table", { class: "list", id: "statsList" }, h("thead", {}, h("tr", {}, ["Invoice #", "Date", "Customer", "Work order", "Call type", "Technician", "Subtotal", "Tax", "Total", ""].map((x) => h("th", {}, x)))));
      const tb = h("tbody", {});
      for (const o of list) {
        const i = o.invoice;
        const isOpen = STATS.open.has(o.id);
        tb.appendChild(h("tr", { class: invIsLate(o) ? "late" : "", dataset: { id: o.id } },
          h("td", {}, h("a", { href: "#", onclick: (e) => (e.preventDefault(), isOpen ? STATS.open.delete(o.id) : STATS.open.add(o.id), render()) }, str(i.no)), " ", shell.invPills(o)),
          h("td", {}, fmtD(i.date)), h("td", {}, o.systemId && sysById(o.systemId) ? h("a", { href: "#", onclick: (e) => (e.preventDefault(), openCustomer(o.systemId)) }, orderCustomer(o)) : orderCustomer(o)),
          h("td", {}, h("a", { href: "#", onclick: (e) => (e.preventDefault(), openOrder(o.id)) }, str(o.no))), h("td", {}, str(o.type || o.callType)), h("td", {}, INVR.techOf(o)),
          h("td", { class: "num" }, money(i.subtotal)), h("td", { class: "num" }, i.taxExempt ? "exempt" : Number(i.tax) ? money(i.tax) : "\u2014"), h("td", { class: "num" }, money(i.total)),
          h("td", {}, h("button", { type: "button", class: "btn small", onclick: () => (isOpen ? STATS.open.delete(o.id) : STATS.open.add(o.id), render()) }, isOpen ? "Hide" : "View"),
            h("button", { type: "button", class: "btn small", onclick: () => shell.invoicePick(o, "print", (x) => shell.invPrintPage(x)) }, "\u{1F5A8} Print"), shell.invActions(o))));
        if (isOpen) tb.appendChild(h("tr", {}, h("td", { colspan: 10 }, invoiceTable(i))));
      }
      t.appendChild(tb);
      card.appendChild(t);
      card.appendChild(h("p", { class: "hint" }, INV_DESK.statsNote));
      main.appendChild(card);
      const sys = sysById(data.currentId);
      if (sys) main.appendChild(shell.custInvoicesCard(sys));
    },

    statsCsv(list, period) {
      const out = INVD.statsCsv(list, { customer: orderCustomer, custType: (o) => INVR.custType(o, sysById(o.systemId)), tech: INVR.techOf }, money);
      download(csv(out), "invoices_" + period.key + (STATS.tech ? "_" + INVR.csvName(STATS.tech) : "") + "_" + ymd() + ".csv");
    },
  });
}
