// The Invoices tab's first view: the invoices late going out to the customer, then the invoice
// statistics of every customer (the shared screen invstatsui.js), worked out from the work orders
// the app holds. This file gives that screen the office's records and actions.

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

    drawInvStats(main) {
      WINVSTATS.draw(main);
      const sys = sysById(data.currentId);
      if (sys) main.appendChild(shell.custInvoicesCard(sys));
    },
  });

  // The row hooks both invoice screens read.
  const INV_ROWS = {
    orders: () => data.orders, date: fmtD, customer: orderCustomer, openOrder,
    customerLink: (o) => (o.systemId && sysById(o.systemId) ? () => openCustomer(o.systemId) : null),
    pills: (o) => shell.invPills(o), actions: (o) => shell.invActions(o), isLate: invIsLate, redraw: () => render(),
    pickPrint: (o) => shell.invoicePick(o, "print", (x) => shell.invPrintPage(x)),
    opened: (o, where) => (where === "stats" ? invoiceTable(o.invoice) : shell.invOpened(o)),
  };

  WINVSTATS.hooks = {
    ...INV_ROWS, desk: WINVSTATS.desk("office"), techs: () => WTK.techsOf(shell.dsList("techs")), leftOut: (n) => WCR.isShopName(n) || n === WCR.KEY_SHOP,
    sysOf: (o) => sysById(o.systemId), lateList: () => INVR.lateList(data.orders, paidFor, Date.now(), invLateSince()), dateTime: fmtDT,
    markSent: (o) => shell.invMarkSent(o), download: (name, rows) => download(csv(rows), name),
  };
}
