// The Invoices tab with a customer open: that customer's invoices in the groups Unpaid, Paid and
// Cancelled (the shared list invlistui.js). What is still owed comes from that customer's
// receivables rows, loaded again when older than 30 seconds or when the paid records changed.

if (typeof document !== "undefined") {
  Object.assign(shell, {
    custInvoicesCard: (sys) => WINVLIST.draw(sys),

    // An opened row: the line items, who made it and the PO number.
    invOpened(o) {
      const i = o.invoice;
      return [invoiceTable({ ...i, lines: INVR.groupedLines(i.lines) }), h("p", { class: "muted" }, INV_DESK.madeBy(i), str(i.po || o.po) ? " \u00b7 PO " + str(i.po || o.po) : "")];
    },
  });

  WINVLIST.hooks = {
    ...WINVSTATS.hooks, desk: WINVLIST.desk("office"), paidFor, paidDay, arDay, custName: (sys) => sys.customer || "", title: (sys) => "Invoices \u2014 " + sysLabel(sys),
    canReadAr: arCanSee, paidSig: () => PAIDLIST.rev, bgRedraw: () => ui.tab === "invoices" && shell.bgRender(),
    async readAr(sysId) {
      const res = await api("/api/ar?sys=" + encodeURIComponent(sysId), { cache: "no-store" });
      const j = res.ok ? await res.json().catch(() => null) : null;
      return j && Array.isArray(j.rows) ? j.rows : null;
    },
    csv: ({ sys, entries }) => download(csv(INVD.customerCsv(entries, INVR.techOf, money)), "invoices_" + INVR.csvName(sys.customer) + "_" + ymd() + ".csv"),
  };
}
