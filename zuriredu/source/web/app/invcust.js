// The Invoices tab with a customer open: that customer's invoices in the groups Unpaid, Paid and
// Cancelled. What is still owed comes from that customer's receivables rows, loaded again when
// older than 30 seconds or when the paid records changed.

const CUSTAR = { sys: "", rows: [], at: 0, sig: null, loading: false, loaded: false, open: new Set() };

async function custArLoad(sysId) {
  if (!arCanSee() || CUSTAR.loading) return;
  if (CUSTAR.sys === sysId && CUSTAR.loaded && Date.now() - CUSTAR.at < 30000 && CUSTAR.sig === PAIDLIST.rev) return;
  if (CUSTAR.sys !== sysId) Object.assign(CUSTAR, { sys: sysId, rows: [], loaded: false });
  CUSTAR.loading = true;
  try {
    const res = await api("/api/ar?sys=" + encodeURIComponent(sysId), { cache: "no-store" });
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (j && Array.isArray(j.rows) && CUSTAR.sys === sysId) Object.assign(CUSTAR, { rows: j.rows.filter(isObj), at: Date.now(), sig: PAIDLIST.rev, loaded: true });
  } catch (e) {
    /* shown as "checking…" until a load works */
  }
  CUSTAR.loading = false;
  if (ui.tab === "invoices") shell.bgRender();
}

if (typeof document !== "undefined") {
  Object.assign(shell, {
    custInvoicesCard(sys) {
      custArLoad(sys.id);
      const name = sys.customer || "";
      const rowOf = (id) => (CUSTAR.sys === sys.id ? CUSTAR.rows.find((r) => r.id === id) || null : null);
      const g = INVR.custGroups(data.orders, sys.id, rowOf, CUSTAR.loaded && CUSTAR.sys === sys.id, paidFor);
      const card = h("div", { class: "card", id: "custInvoices" }, h("h2", {}, "Invoices \u2014 " + sysLabel(sys)));
      const all = [...g.unpaid, ...g.paid, ...g.cancelled];
      if (!all.length) {
        card.appendChild(h("p", { class: "muted" }, "No invoices for " + name + " yet. They show up here when a technician uses \u{1F9FE} Complete to invoice on one of this customer's calls."));
        return card;
      }
      const counted = [...g.unpaid, ...g.paid];
      const total = counted.reduce((t, x) => t + (Number(x.o.invoice.total) || 0), 0);
      const tax = counted.reduce((t, x) => t + (Number(x.o.invoice.tax) || 0), 0);
      card.appendChild(h("p", {}, counted.length + (counted.length === 1 ? " invoice" : " invoices") + " \u00b7 " + money(total) + " \u00b7 sales tax " + money(tax) + " ",
        h("button", { type: "button", class: "btn small", id: "custInvCsv", onclick: () => shell.custInvCsv(sys, all) }, "Export CSV")));
      const t = h("table", { class: "list", id: "custInvTable" }, h("thead", {}, h("tr", {}, ["Invoice #", "Date", "Work order", "Call type", "Technician", "Subtotal", "Tax", "Total", "Status", ""].map((x) => h("th", {}, x)))));
      const tb = h("tbody", {});
      const head = (text) => tb.appendChild(h("tr", { class: "grouphead" }, h("td", { colspan: 10 }, h("b", {}, text))));
      const owed = g.unpaid.reduce((s, x) => s + (x.row ? Number(x.row.balance) || 0 : Number(x.o.invoice.total) || 0), 0);
      const over = g.unpaid.filter((x) => x.row && x.row.pastDue).length;
      if (g.unpaid.length) head("\u{1F534} Unpaid (" + g.unpaid.length + ") \u00b7 " + money(owed) + " owed \u00b7 " + (over ? over + " overdue" : "all current"));
      g.unpaid.forEach((x) => shell.custInvRow(tb, x));
      if (g.paid.length) head("\u2705 Paid (" + g.paid.length + ") \u00b7 " + money(g.paid.reduce((s, x) => s + (Number(x.o.invoice.total) || 0), 0)));
      g.paid.forEach((x) => shell.custInvRow(tb, x));
      if (g.cancelled.length) head("\u2298 Cancelled (" + g.cancelled.length + ")");
      g.cancelled.forEach((x) => shell.custInvRow(tb, x));
      t.appendChild(tb);
      card.appendChild(t);
      return card;
    },

    custInvStatus(x) {
      const r = x.row;
      if (x.st === "cancelled") return "Cancelled";
      if (x.st === "checking") return "checking\u2026";
      if (x.st === "paid") {
        const p = paidFor(x.o);
        return "Paid" + (p ? " " + paidDay(p) : "");
      }
      if (r.pastDue) return "Overdue \u00b7 " + r.days + " days \u00b7 was due " + arDay(r.due) + (r.balance !== r.total ? " \u00b7 " + money(r.balance) + " still owed" : "");
      return "Current \u00b7 " + r.days + " days";
    },

    custInvRow(tb, x) {
      const o = x.o;
      const i = o.invoice;
      const isOpen = CUSTAR.open.has(o.id);
      const flip = () => (isOpen ? CUSTAR.open.delete(o.id) : CUSTAR.open.add(o.id), render());
      tb.appendChild(h("tr", { class: (x.row && x.row.pastDue) || invIsLate(o) ? "late" : "", dataset: { id: o.id } },
        h("td", {}, h("a", { href: "#", onclick: (e) => (e.preventDefault(), flip()) }, str(i.no)), " ", shell.invPills(o)),
        h("td", {}, fmtD(i.date)), h("td", {}, h("a", { href: "#", onclick: (e) => (e.preventDefault(), openOrder(o.id)) }, str(o.no))), h("td", {}, str(o.callType || o.type)),
        h("td", {}, INVR.techOf(o)), h("td", { class: "num" }, money(i.subtotal)), h("td", { class: "num" }, i.taxExempt ? "exempt" : Number(i.tax) ? money(i.tax) : "\u2014"),
        h("td", { class: "num" }, money(i.total)), h("td", { class: "custinvstatus" }, shell.custInvStatus(x)),
        h("td", {}, h("button", { type: "button", class: "btn small", onclick: flip }, isOpen ? "Hide" : "View"),
          h("button", { type: "button", class: "btn small", onclick: () => shell.invoicePick(o, "print", (y) => shell.invPrintPage(y)) }, "\u{1F5A8} Print"), shell.invActions(o))));
      if (isOpen) {
        tb.appendChild(h("tr", {}, h("td", { colspan: 10 }, invoiceTable({ ...i, lines: INVR.groupedLines(i.lines) }),
          h("p", { class: "muted" }, str(i.source) === "Key order" ? "Made by the key shop when the key order was marked ready" : "Made by " + (str(i.tech) || "the technician") + " in Tessary Rovarin",
            str(i.po || o.po) ? " \u00b7 PO " + str(i.po || o.po) : ""))));
      }
    },

    custInvCsv(sys, all) {
      const out = INVD.customerCsv(all, INVR.techOf, money);
      download(csv(out), "invoices_" + INVR.csvName(sys.customer) + "_" + ymd() + ".csv");
    },
  });
}
