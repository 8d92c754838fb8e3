// Accounting > Accounts receivable: every invoice still owed by age, by customer or invoice by
// invoice, the statements, the payment forecast calendar and promises to pay. The loaded list is
// read by other screens too (the paid box, a new order's customer card, the Accounting badge).

const AR = { rows: [], received: [], asOf: "", at: 0, loading: false, err: "", sig: null, loaded: false,
  view: "cust", bucket: "", pastOnly: false, q: "", open: new Set(), fcMonth: "", fcDay: "" };

const arCanSee = () => hasServer && (can("accounting") || can("invoices"));
const arDay = (d) => histShortDay(d);
const arRowOf = (id) => AR.rows.find((r) => r.id === id) || null;

async function arLoad(force) {
  if (!arCanSee() || AR.loading) return;
  if (!force && AR.loaded && Date.now() - AR.at < 15000 && AR.sig === PAIDLIST.rev) return;
  AR.loading = true;
  try {
    const res = await api("/api/ar", { cache: "no-store" });
    const j = await res.json().catch(() => null);
    if (!res.ok || !j || !Array.isArray(j.rows)) AR.err = (j && str(j.error)) || "Accounts receivable couldn't be loaded.";
    else {
      AR.rows = j.rows.filter(isObj);
      AR.received = Array.isArray(j.received) ? j.received.filter(isObj) : [];
      AR.asOf = str(j.asOf);
      AR.err = "";
      AR.loaded = true;
      AR.at = Date.now();
      AR.sig = PAIDLIST.rev;
    }
  } catch (e) {
    AR.err = "The office data folder can't be reached.";
  }
  AR.loading = false;
  if (ui.tab === "accounting" || ui.tab === "call" || ui.tab === "invoices") shell.bgRender();
  else renderTabCounts();
}

if (typeof document !== "undefined") {
  ACCT_PAGES.unshift({ key: "ar", label: "\u{1F4B0} Accounts receivable", show: arCanSee, draw: (body) => shell.drawAR(body), badge: () => APR.badges(AR.rows, [], 0).ar });
  SCREENS.accounting = {
    draw: (main) => shell.drawAccounting(main),
    // Past-due invoices and bills, and whatever else a page's chip counts.
    count: () => ACCT_PAGES.reduce((t, p) => t + (p.badge && !p.notInTab && (!p.show || p.show()) ? Number(p.badge().n) || 0 : 0), 0),
    title: () => SCREENS.accounting.count() + " past due (invoices customers owe + bills the shop owes) and receipts to review",
  };
  HOOKS.afterLoad.push(() => setTimeout(() => arLoad(false), 1500));
  setInterval(() => {
    if (ui.tab === "accounting" && ui.acctPage !== "timeclock" && document.visibilityState === "visible" && !typing()) arLoad(false);
  }, 60000);

  Object.assign(shell, {
    drawAccounting(main) {
      const pages = ACCT_PAGES.filter((p) => !p.show || p.show());
      const page = pages.find((p) => p.key === ui.acctPage) || pages[0];
      if (!page) return shell.drawPlaceholder(main);
      const body = h("div", { class: "acctbody" });
      main.appendChild(h("div", { class: "acct" }, shell.acctNavHtml(pages, page), body));
      page.draw(body);
    },

    // The chips above every Accounting screen, each with its count when it has one.
    acctNavHtml(pages, page) {
      return h("nav", { class: "chips acctnav noprint", "aria-label": "Accounting pages" }, pages.map((p) => {
        const b = p.badge ? p.badge() : null;
        return h("button", { type: "button", class: "chip" + (p === page ? " on" : ""), dataset: { page: p.key }, onclick: () => ((ui.acctPage = p.key), render()) }, p.label,
          b && b.n ? h("span", { class: "badge", title: b.title }, String(b.n)) : null);
      }));
    },

    // Opens the screen on one customer (from a new order's past-due line).
    arOpenCustomer(key) {
      Object.assign(AR, { view: "cust", bucket: "", pastOnly: false, q: "", open: new Set([key]) });
      ui.acctPage = "ar";
      showTab("accounting");
    },

    promisePill(r) {
      const p = ARR.promisePill(r, AR.asOf, arDay);
      if (!p) return null;
      const tip = ["Customer promised payment by " + arDay(r.promise), str(r.promiseNote), r.promiseBy ? "set by " + r.promiseBy : "",
        r.promiseN > 1 ? "moved " + (r.promiseN - 1) + "\u00d7" : ""].filter(Boolean).join(" \u00b7 ");
      return h("span", {}, h("span", { class: "pill " + (p.missed ? "bad" : "info") + " promisepill", title: tip }, p.text),
        r.promiseNote || r.promiseN > 1 ? h("small", { class: "muted" }, " " + [str(r.promiseNote), r.promiseN > 1 ? "\u00b7 moved " + (r.promiseN - 1) + "\u00d7" : ""].filter(Boolean).join(" ")) : null);
    },

    drawAR(body) {
      if (!AR.loaded && !AR.loading && !AR.err) arLoad(false);
      else if (AR.loaded) arLoad(false);
      const acct = acctN();
      body.appendChild(h("div", { class: "printonly arprinthead" }, h("img", { src: "company/logo_print.jpg", alt: "" }), h("h2", {}, "Accounts receivable"), h("p", {}, "As of " + arDay(AR.asOf))));
      const card = h("div", { class: "card", id: "arCard" },
        h("h2", {}, "Accounts receivable"),
        h("p", { class: "hint" }, "Every invoice still owed" + (AR.asOf ? ", as of " + arDay(AR.asOf) : "") + ", by how old it is. Paid = marked \u{1F4B5} Invoice paid, or paid in " + acct + ". ",
          h("b", {}, "Past due"), " = past the due date of the customer's terms (from the day after it)."),
        h("div", { class: "row noprint" },
          h("button", { type: "button", class: "btn", id: "arRefresh", onclick: () => arLoad(true) }, "\u21BB Refresh"),
          h("button", { type: "button", class: "btn", onclick: () => shell.arPrint() }, "\u{1F5A8} Print"),
          h("button", { type: "button", class: "btn", id: "arCsv", onclick: () => shell.arCsv() }, "Export CSV")));
      body.appendChild(card);
      if (!hasServer) return card.appendChild(h("p", { class: "msg" }, "Accounts receivable needs the program's server - open it from the desktop shortcut."));
      if (!AR.loaded) return card.appendChild(h("p", { class: AR.err ? "msg bad" : "muted" }, AR.err || "Loading\u2026"));
      const all = ARR.sums(AR.rows);
      const tile = (key, label, cents, n, tip, on) => h("button", { type: "button", class: "artile" + (on ? " on" : ""), dataset: { tile: key }, title: tip || null,
        onclick: () => (Object.assign(AR, ARR.tileClick(AR, key)), renderKeepFocus()) },
      h("div", { class: "muted" }, label), h("b", {}, money(cents)), h("div", { class: "small" }, n + (n === 1 ? " invoice" : " invoices")));
      card.appendChild(h("div", { class: "artiles" },
        ARR.BUCKETS.map((b) => tile(b.key, b.label, all.b[b.key], all.n[b.key], b.tip, AR.bucket === b.key)),
        tile("total", "Total owed", all.total, all.count, "", false), tile("past", "Past due", all.past, all.pastN, "", AR.pastOnly)));
      const words = ARR.filterWords(AR);
      if (words) card.appendChild(h("p", { class: "arfilter" }, words + " \u00b7 ", h("a", { href: "#", onclick: (e) => (e.preventDefault(), Object.assign(AR, ARR.tileClick(AR, "total")), render()) }, "show everything")));
      card.appendChild(h("div", { class: "row noprint" },
        h("input", { type: "search", id: "arSearch", "aria-label": "Find a customer or invoice #", placeholder: "Find a customer or invoice #", value: AR.q,
          oninput: (e) => ((AR.q = e.target.value), renderKeepFocus()) }),
        h("span", { class: "chips" }, [["cust", "By customer"], ["inv", "Every invoice"]].map(([k, l]) => h("button", { type: "button", class: "chip" + (AR.view === k ? " on" : ""), dataset: { view: k },
          onclick: () => ((AR.view = k), render()) }, l)))));
      if (AR.err) card.appendChild(h("p", { class: "msg bad" }, AR.err));
      const rows = ARR.filterRows(AR.rows, AR);
      if (!AR.rows.length) card.appendChild(h("p", { class: "muted" }, "Nothing is owed - every invoice is paid. \u{1F389}"));
      else if (!rows.length) card.appendChild(h("p", { class: "muted" }, "No invoices match."));
      else if (AR.view === "inv") card.appendChild(shell.arInvTable(rows, true, true));
      else card.appendChild(shell.arCustTable(rows));
      body.appendChild(shell.arCalendar());
    },

    // An invoice's actions as the Invoices screen has them.
    arPdf(r) {
      const o = orderById(r.id);
      if (o) shell.invoicePick(o, "pdf");
      else window.open(invPdfURL(r.id, []), "_blank");
    },

    arInvRow(r, withCust) {
      const o = orderById(r.id);
      const open = () => (o ? openOrder(r.id) : window.open(invPdfURL(r.id, []), "_blank"));
      return h("tr", { class: r.pastDue ? "late" : "", dataset: { id: r.id } },
        h("td", {}, h("a", { href: "#", onclick: (e) => (e.preventDefault(), open()) }, r.invoiceNo),
          r.partPaid ? h("span", { class: "pill", title: "Partly paid in " + acctN() + " - the balance is shown" }, "part paid") : null),
        h("td", {}, arDay(r.date)), h("td", { class: "num" }, String(r.days)),
        withCust ? h("td", {}, arCustSite(r.customer, r.site), r.billTo ? h("div", { class: "muted small" }, "bill to " + r.billTo) : null) : null,
        h("td", {}, r.terms + (r.termsDays > 0 ? " \u00b7 due " + arDay(r.due) : ""), " ", shell.promisePill(r)),
        h("td", {}, r.pastDue ? h("span", { class: "pill bad" }, "Past due") : h("span", { class: "pill ok" }, "Current")),
        h("td", { class: "num" }, r.balance !== r.total ? h("span", { class: "muted small" }, "of " + money(r.total) + " ") : null, money(r.balance)),
        h("td", { class: "noprint" },
          h("button", { type: "button", class: "btn small", onclick: () => shell.arPdf(r) }, "\u{1F4C4} PDF"),
          o && shell.invoiceMailReady() ? h("button", { type: "button", class: "btn small", onclick: () => shell.invoicePick(o, "mail") }, "\u2709\uFE0F Email") : null,
          h("button", { type: "button", class: "btn small", dataset: { promise: r.id }, onclick: () => shell.promiseDialog(r.id) }, "\u{1F4C5} Promise"),
          o ? h("button", { type: "button", class: "btn small", dataset: { paid: r.id }, onclick: () => shell.paidDialog(o, null) }, "\u{1F4B5} Paid") : null));
    },

    arInvTable(rows, withCust, foot) {
      const s = ARR.sums(rows);
      return h("table", { class: "list artable" },
        h("thead", {}, h("tr", {}, ["Invoice #", "Date", "Days", withCust ? "Customer" : null, "Terms", "", "Owed", ""].filter((x) => x !== null).map((t) => h("th", {}, t)))),
        h("tbody", {}, rows.map((r) => shell.arInvRow(r, withCust))),
        foot ? h("tfoot", {}, h("tr", {}, h("td", { colspan: withCust ? 5 : 4 }, rows.length + (rows.length === 1 ? " invoice" : " invoices")),
          h("td", { class: "bad" }, s.past ? money(s.past) + " past due" : ""), h("td", { class: "num" }, h("b", {}, money(s.total))), h("td", {}))) : null);
    },

    arCustTable(rows) {
      const groups = ARR.groups(rows);
      const all = ARR.sums(rows);
      const t = h("table", { class: "list arcust" }, h("thead", {}, h("tr", {}, ["Customer", "Terms", ...ARR.BUCKETS.map((b) => b.label), "Total owed"].map((x) => h("th", {}, x)))));
      const tb = h("tbody", {});
      const dash = (c) => (c ? money(c) : "\u2014");
      for (const g of groups) {
        const r0 = g.rows[0];
        const isOpen = AR.open.has(g.key);
        tb.appendChild(h("tr", { class: "arcustrow" + (g.s.past ? " late" : ""), dataset: { cust: g.key }, onclick: () => (isOpen ? AR.open.delete(g.key) : AR.open.add(g.key), render()) },
          h("td", {}, (isOpen ? "\u25BE " : "\u25B8 ") + arCustSite(r0.customer, r0.site), r0.billTo ? " \u00b7 bill to " + r0.billTo : "",
            h("div", { class: "muted small" }, g.rows.length + (g.rows.length === 1 ? " invoice" : " invoices") + " \u00b7 oldest " + g.oldest + " days"),
            g.s.past ? h("span", { class: "pill bad" }, money(g.s.past) + " past due") : null),
          h("td", {}, r0.terms), ARR.BUCKETS.map((b) => h("td", { class: "num" }, dash(g.s.b[b.key]))), h("td", { class: "num" }, h("b", {}, money(g.s.total)))));
        if (isOpen) {
          const detail = h("td", { colspan: 7 }, shell.arInvTable(g.rows, false, false));
          if (g.rows.length > 1) detail.appendChild(shell.arStatementBox(g));
          tb.appendChild(h("tr", { class: "ardetail" }, detail));
        }
      }
      t.appendChild(tb);
      t.appendChild(h("tfoot", {}, h("tr", {}, h("td", {}, groups.length + (groups.length === 1 ? " customer" : " customers")), h("td", {}),
        ARR.BUCKETS.map((b) => h("td", { class: "num" }, dash(all.b[b.key]))), h("td", { class: "num" }, h("b", {}, money(all.total))))));
      return t;
    },

    arStatementBox(g) {
      const s = arStatementRow(g.rows);
      const r0 = g.rows[0];
      return h("div", { class: "arstatement" }, h("b", {}, s.head), h("span", { class: "bad" }, s.pastDue), " ", h("span", { class: "muted" }, s.note), " ", h("b", {}, s.owed), " ",
        h("button", { type: "button", class: "btn small", dataset: { stmt: g.key }, onclick: () => window.open(arStatementURL(g.key), "_blank") }, s.pdf),
        h("button", { type: "button", class: "btn small", dataset: { stmtmail: g.key }, onclick: async () => {
          const profile = await api("/api/company").then((res) => (res.ok ? res.json() : null)).then((j) => (j && j.data) || {}).catch(() => ({}));
          const sys = sysById(r0.systemId);
          const o = orderById(r0.id);
          const m = arStatementMail({ rows: g.rows, sys, cust: o && isObj(o.cust) ? o.cust : null, asOf: AR.asOf, company: profile, dateText: arDay });
          shell.mailWindow({ title: "\u2709\uFE0F Email all open invoices", to: m.to, system: sys, subject: m.subject, body: m.body,
            attachments: [{ url: m.attURL, name: m.attName }], sent: m.sent });
        } }, s.mail));
    },

    arPrint() {
      shell.printFolded(AR);
    },

    // Prints a screen with its groups folded (state.open), unfolding them again afterwards.
    printFolded(state) {
      const was = new Set(state.open);
      state.open.clear();
      render();
      window.print();
      state.open = was;
      render();
    },

    arCsv() {
      const rows = ARR.filterRows(AR.rows, AR);
      const out = ARR.csvRows(rows);
      download(csv(out), "accounts_receivable_" + ymd() + ".csv");
    },

    arCalDesc() {
      return {
        S: AR, asOf: AR.asOf || ymd(), title: "\u{1F4C5} Payment forecast",
        sub: h("span", {}, "When the money from each open invoice should come in: on its ", h("b", {}, "\u{1F4C5} promise date"),
          " when the customer gave one, otherwise by the customer's terms - Net 30 = 30 days after the invoice date, Due on Receipt = the invoice date. Partly paid invoices show what's left. ",
          h("span", { class: "ok" }, "\u2713 Paid"), " invoices show on the day the money came in. Click a day to see the customers and invoices."),
        tools: "", foot: "", noun: "invoice", who: "customer", key: (r) => r.custKey,
        w: { open: "expected", openHead: "Expected", late: "Late - due before today and still not paid", lateBar: "that were due before today and still aren't paid.", toCome: "still to come" },
        open: AR.rows.map((r) => ({ day: str(r.expected) || str(r.due), amt: r.balance, r })),
        paid: AR.received.map((r) => ({ day: str(r.paid), amt: r.amount, r })),
        openTable: (rows) => {
          const byCust = ARR.groups(rows);
          const box = h("div", {});
          for (const g of byCust) {
            if (byCust.length > 1) box.appendChild(h("h5", {}, arCustSite(g.rows[0].customer, g.rows[0].site) + " \u00b7 " + money(g.s.total)));
            box.appendChild(shell.arInvTable(g.rows, true, false));
          }
          return box;
        },
        paidTable: (rows) => h("table", { class: "list" },
          h("thead", {}, h("tr", {}, ["Invoice #", "Invoice date", "Customer", "Terms", "How it was paid", "Paid", ""].map((t) => h("th", {}, t)))),
          h("tbody", {}, rows.map((r) => h("tr", {}, h("td", {}, r.invoiceNo), h("td", {}, arDay(r.date)), h("td", {}, arCustSite(r.customer, r.site)), h("td", {}, r.terms),
            h("td", {}, h("span", { class: "pill" }, str(r.method)), r.ref ? " #" + r.ref : "", r.total && r.amount !== r.total ? " of " + money(r.total) : ""),
            h("td", { class: "num" }, money(r.amount)), h("td", {}, h("button", { type: "button", class: "btn small", onclick: () => shell.arPdf(r) }, "\u{1F4C4} PDF")))))),
      };
    },

    arCalendar() {
      const d = shell.arCalDesc();
      const box = h("div", { class: "card", id: "arCal" });
      const draw = () => box.replaceChildren(MONCAL.calHtml(d, money));
      draw();
      MONCAL.bindCal(box, d, draw);
      return box;
    },

    async promiseDialog(id) {
      let r = arRowOf(id);
      if (!r) {
        await arLoad(true);
        r = arRowOf(id);
      }
      if (!r) return toast("This invoice isn't open in Accounts receivable (paid, cancelled or not finished).", "bad");
      const st = { date: str(r.promise), note: str(r.promiseNote) };
      const body = h("div", { class: "sheetbody promisedlg", style: { maxWidth: "520px" } });
      const close = () => {
        document.removeEventListener("keydown", onKey, true);
        sheet.remove();
      };
      const onKey = (e) => e.key === "Escape" && (e.preventDefault(), close());
      const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": "Promise date of invoice " + r.invoiceNo, onclick: (e) => e.target === sheet && close() }, body);
      const msg = h("p", { class: "msg bad", role: "alert", hidden: true });
      const send = async (date, note) => {
        const res = await api("/api/ar/promise", { method: "POST", body: { id: r.id, date, note, by: myName() } });
        if (!res.ok) return ((msg.textContent = (await errText(res)) || "Not saved."), (msg.hidden = false));
        close();
        await arLoad(true);
        toast(date ? "\u{1F4C5} Invoice " + r.invoiceNo + " - payment expected " + arDay(date) + ". It's on the Payment forecast that day."
          : "Promise date taken off invoice " + r.invoiceNo + " - it's back on its due date (" + arDay(r.due) + ").");
        render();
      };
      const draw = () => {
        const dateIn = h("input", { type: "date", id: "promiseDate", min: r.date, value: st.date, onchange: (e) => ((st.date = e.target.value), draw()) });
        body.replaceChildren(
          h("h3", {}, "\u{1F4C5} When will invoice " + r.invoiceNo + " be paid?"),
          h("p", {}, arCustSite(r.customer, r.site), h("br"), money(r.balance) + " owed", h("br"), r.terms + " - by its terms it's expected " + arDay(r.due)),
          h("label", {}, "The date the customer said to expect payment", dateIn),
          h("div", { class: "chips" }, "Next ", ARR.promiseDays(AR.asOf || ymd()).map((q) => h("button", { type: "button", class: "chip" + (st.date === q.day ? " on" : ""), dataset: { day: q.day },
            onclick: () => ((st.date = q.day), draw()) }, q.label))),
          h("label", {}, "Why / who said so", h("input", { id: "promiseNote", maxlength: 200, value: st.note, placeholder: "e.g. They cut checks on Fridays only - Pat in accounts payable",
            oninput: (e) => (st.note = e.target.value) })),
          h("p", { class: "hint" }, "The \u{1F4C5} Payment forecast shows this invoice on the promise date instead of its due date. Past due still goes by the customer's terms. If the date passes and it still isn't paid, it shows as ",
            h("b", {}, "Promise missed"), "."),
          msg,
          h("div", { class: "row", style: { justifyContent: "flex-end" } },
            r.promise ? h("button", { type: "button", class: "btn", onclick: () => send("", "") }, "Take the promise off") : null,
            h("button", { type: "button", class: "btn", onclick: close }, "Cancel"),
            h("button", { type: "button", class: "btn primary", id: "promiseSave", onclick: () => {
              const c = ARR.promiseCheck(st.date, r.date);
              if (c.error) return ((msg.textContent = c.error), (msg.hidden = false));
              send(c.date, st.note.trim().slice(0, 200));
            } }, "\u2713 Save promise date")));
      };
      draw();
      document.addEventListener("keydown", onKey, true);
      document.body.appendChild(sheet);
    },
  });
}
