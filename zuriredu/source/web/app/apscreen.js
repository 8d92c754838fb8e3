// Accounting > Accounts payable: what the shop owes, aged and by vendor, the paid and voided bills,
// paying a bill and taking a payment off, the vendor's pay-online page, and the bills-to-pay
// calendar below. The rules are aprules.js's; this file draws them and calls /api/ap*.

const APS = { bills: [], torn: [], cats: [], asOf: "", at: 0, loading: false, err: "", loaded: false, qbOn: false,
  view: "vendor", catPer: "year", bucket: "", pastOnly: false, q: "", catF: "", open: new Set(), fcMonth: "", fcDay: "" };

const apVendors = () => (shell.vendorsDoc() || { vendors: [] }).vendors.filter(isObj);
const apCanSee = () => hasServer && can("accounting");
const apDay = (d) => histShortDay(d);
// The payroll switch, kept as "1" or "0" and shared with the profit and loss view.
const apPayrollOn = () => {
  try {
    return localStorage.getItem("wd.apPayroll") === "1";
  } catch (e) {
    return false;
  }
};
const apSetPayroll = (on) => {
  try {
    localStorage.setItem("wd.apPayroll", on ? "1" : "0");
  } catch (e) {}
};
const apDialogOpen = () => !!document.querySelector(".sheet");

async function apLoad(force) {
  if (!apCanSee() || APS.loading) return;
  if (!force && APS.loaded && Date.now() - APS.at < 15000) return;
  APS.loading = true;
  try {
    const res = await api("/api/ap", { cache: "no-store" });
    const j = await res.json().catch(() => null);
    if (!res.ok || !j || !Array.isArray(j.bills)) APS.err = (j && str(j.error)) || (!res.ok && (await errText(res))) || "Accounts payable couldn't be loaded.";
    else {
      // The vendors' pay-online addresses win over the bills' own; without the list the bills' stay.
      if (!shell.vendorsDoc()) await shell.loadVendors();
      Object.assign(APS, { bills: j.bills.filter(isObj), torn: Array.isArray(j.unreadable) ? j.unreadable.filter(isObj) : [], cats: Array.isArray(j.categories) ? j.categories.map(str) : [], asOf: str(j.asOf), qbOn: !!j.qbOn, err: "", loaded: true, at: Date.now() });
    }
  } catch (e) {
    APS.err = "The office data folder can't be reached.";
  }
  APS.loading = false;
  if (ui.tab === "accounting" && ["ap", "pl"].includes(ui.acctPage) && !typing() && !apDialogOpen()) shell.bgRender();
  else renderTabCounts();
}

if (typeof document !== "undefined") {
  ACCT_PAGES.splice(ACCT_PAGES.findIndex((p) => p.key === "ar") + 1, 0,
    { key: "ap", label: "\u{1F4E4} Accounts payable", show: apCanSee, draw: (body) => shell.drawAP(body), badge: () => APR.badges([], APS.bills, 0).ap });
  // The Time clock chip counts the time-off requests waiting (once the staff overview is loaded);
  // they aren't part of the Accounting tab's count.
  const clock = ACCT_PAGES.find((p) => p.key === "timeclock");
  if (clock && !clock.badge) {
    Object.assign(clock, { notInTab: true, badge: () => {
      const n = (Array.isArray(staff.overview.requests) ? staff.overview.requests : []).filter((r) => isObj(r) && r.status === "pending").length;
      return { n, title: n + (n === 1 ? " time-off request" : " time-off requests") + " waiting" };
    } });
  }
  HOOKS.apLoad = apLoad;
  HOOKS.afterLoad.push(() => setTimeout(() => apLoad(false), 1800));
  setInterval(() => {
    if (ui.tab === "accounting" && ["ap", "receipts"].includes(ui.acctPage) && document.visibilityState === "visible" && !typing() && !apDialogOpen()) apLoad(true);
  }, 60000);

  Object.assign(shell, {
    drawAP(main) {
      if (!hasServer) return main.appendChild(h("p", { class: "msg" }, "Accounts payable needs the program's server - open it from the desktop shortcut."));
      if (!APS.loaded) {
        apLoad(false);
        if (!APS.err) return main.appendChild(h("p", { class: "muted" }, "Loading\u2026"));
      }
      main.appendChild(h("div", { class: "printonly" }, h("img", { src: "company/logo_print.jpg", alt: "", style: { maxHeight: "50px" } }), h("h2", {}, "Accounts payable"), h("p", {}, "As of " + apDay(APS.asOf))));
      main.appendChild(h("div", { class: "noprint" }, h("h2", {}, "Accounts payable"),
        h("p", { class: "hint" }, "Vendor bills - what the shop owes" + (APS.asOf ? ", as of " + apDay(APS.asOf) : "") + ", by how old it is. ", h("b", {}, "Past due"),
          " = past the bill's due date (bill date + terms). Click a bill # to open it."),
        h("div", { class: "row" },
          typeof HOOKS.openBill === "function" ? h("button", { type: "button", class: "btn primary", onclick: () => HOOKS.openBill(null) }, "+ New bill") : null,
          h("button", { type: "button", class: "btn", onclick: () => apLoad(true) }, "\u21BB Refresh"),
          h("button", { type: "button", class: "btn", onclick: () => shell.printFolded(APS) }, "\u{1F5A8} Print"),
          h("button", { type: "button", class: "btn", id: "apCsv", onclick: () => download(csv(APR.csvRows(shell.apList())), "accounts_payable_" + ymd() + ".csv") }, "Export CSV"),
          APS.err ? h("span", { class: "bad", id: "apErr" }, APS.err) : null)));
      // Receipts waiting to be entered are bills the page doesn't show yet.
      const waiting = shell.rcptApWarning ? shell.rcptApWarning() : null;
      if (waiting) main.appendChild(waiting);
      if (!APS.loaded) return;
      if (APS.torn.length) main.appendChild(shell.apTorn());
      main.appendChild(shell.apTiles());
      main.appendChild(shell.apControls());
      main.appendChild(shell.apBody());
      main.appendChild(shell.apCalendar());
    },

    apList() {
      return APR.filtered(APS.bills, APS);
    },

    // Bills on file that can't be read: each named, so none is taken for paid or missing.
    apTorn() {
      const n = APS.torn.length;
      return h("div", { class: "card msg bad", id: "apUnreadable", role: "alert" },
        h("b", {}, n + (n === 1 ? " bill can't be read" : " bills can't be read") + " - not counted below"),
        h("ul", {}, APS.torn.map((t) => h("li", { dataset: { bill: str(t.id) } }, str(t.error)))));
    },

    apTiles() {
      const s = APR.sums(APS.bills.filter(APR.isOpen));
      const openView = () => ["vendor", "bill"].includes(APS.view) || (APS.view = "vendor");
      const tile = (key, label, title, amt, n, on, click) => h("button", { type: "button", class: "tile" + (on ? " on" : ""), dataset: { tile: key }, title, onclick: () => (click(), render()) },
        h("div", { class: "muted" }, label), h("b", {}, money(amt)), h("div", { class: "small" }, n + (n === 1 ? " bill" : " bills")));
      return h("div", { class: "tiles", id: "apTiles" },
        APR.BUCKETS.map(([k, label, title]) => tile(k, label, title, s.b[k].amt, s.b[k].n, APS.bucket === k, () => {
          APS.bucket = APS.bucket === k ? "" : k;
          APS.pastOnly = false;
          openView();
        })),
        tile("total", "Total owed", "", s.total, s.n, false, () => {
          Object.assign(APS, { bucket: "", pastOnly: false, q: "" });
          openView();
        }),
        tile("past", "Past due", "", s.past, s.pastN, APS.pastOnly, () => {
          APS.pastOnly = !APS.pastOnly;
          APS.bucket = "";
          openView();
        }));
    },

    apControls() {
      const paidN = APS.bills.filter((b) => b.paid && !b.void).length;
      const voidN = APS.bills.filter((b) => b.void).length;
      const views = [["vendor", "By vendor"], ["bill", "Every open bill"], ["paid", "Paid (" + paidN + ")"], ["void", "Voided (" + voidN + ")"], ["cat", "\u{1F3F7} By category"]];
      const cats = [...new Set([...APS.cats, ...APS.bills.map((b) => str(b.category).trim()).filter(Boolean)])];
      const showing = [APS.bucket ? (APR.BUCKETS.find((b) => b[0] === APS.bucket) || [])[1] + " only" : "", APS.pastOnly ? "past due only" : "",
        APS.catF && APS.view !== "cat" ? (APS.catF === "-" ? "No category" : APS.catF) : "", APS.q ? "\u201C" + APS.q + "\u201D" : ""].filter(Boolean);
      return h("div", { class: "noprint" },
        h("div", { class: "row" },
          h("input", { type: "search", id: "apSearch", placeholder: "Find a vendor, bill # or PO #", value: APS.q, oninput: (e) => ((APS.q = e.target.value), renderKeepFocus()) }),
          h("div", { class: "chips" }, views.map(([k, l]) => h("button", { type: "button", class: "chip" + (APS.view === k ? " on" : ""), dataset: { view: k }, onclick: () => ((APS.view = k), render()) }, l))),
          APS.view === "cat" ? null : h("select", { id: "apCatF", "aria-label": "Category", onchange: (e) => ((APS.catF = e.target.value), render()) },
            h("option", { value: "", selected: !APS.catF }, "\u{1F3F7} Every category"), cats.map((c) => h("option", { value: c, selected: APS.catF === c }, c)),
            h("option", { value: "-", selected: APS.catF === "-" }, "No category"))),
        showing.length ? h("p", { class: "hint", id: "apShowing" }, "Showing " + showing.join(" \u00b7 ") + " \u00b7 ",
          h("a", { href: "#", onclick: (e) => (e.preventDefault(), Object.assign(APS, { bucket: "", pastOnly: false, q: "", catF: "" }), render()) }, "show everything")) : null);
    },

    apBody() {
      const box = h("div", { class: "card", id: "apList" });
      if (!APS.bills.length && !APS.torn.length) {
        box.appendChild(h("p", {}, "No bills yet. Click ", h("b", {}, "+ New bill"), " when one comes in from a vendor - rent, the phone bill, a parts invoice. A bill that comes every week, month or year can repeat by itself."));
        return box;
      }
      if (APS.view === "cat") return shell.apCatHtml(box);
      const list = shell.apList();
      const openView = APS.view === "vendor" || APS.view === "bill";
      if (!list.length) {
        box.appendChild(h("p", {}, openView && !APS.bills.some(APR.isOpen) && !APS.torn.length ? "Nothing is owed - every bill is paid. \u{1F389}" : "No bills match."));
        return box;
      }
      if (APS.view === "vendor") {
        const groups = APR.vendorGroups(list);
        const all = APR.sums(list);
        const cells = (s) => APR.BUCKETS.map(([k]) => h("td", { class: "num" }, s.b[k].amt ? money(s.b[k].amt) : "\u2014"));
        const tb = h("tbody", {});
        for (const g of groups) {
          const open = APS.open.has(g.key);
          tb.appendChild(h("tr", { class: "group" + (g.sums.past ? " late" : ""), dataset: { vendor: g.key }, onclick: () => (open ? APS.open.delete(g.key) : APS.open.add(g.key), render()) },
            h("td", {}, (open ? "\u25BE " : "\u25B8 ") + g.name, h("div", { class: "muted small" }, g.rows.length + (g.rows.length === 1 ? " bill" : " bills") + " \u00b7 oldest " + g.oldest + " days"),
              g.sums.past ? h("span", { class: "pill bad" }, money(g.sums.past) + " past due") : null),
            cells(g.sums), h("td", { class: "num" }, h("b", {}, money(g.sums.total)))));
          if (open) tb.appendChild(h("tr", { class: "detail" }, h("td", { colspan: 6 }, shell.apBillTable(g.rows, true))));
        }
        box.appendChild(h("table", { class: "list" }, h("thead", {}, h("tr", {}, h("th", {}, "Vendor"), APR.BUCKETS.map(([, l]) => h("th", {}, l)), h("th", {}, "Total owed"))), tb,
          h("tfoot", {}, h("tr", {}, h("td", {}, groups.length + (groups.length === 1 ? " vendor" : " vendors")), cells(all), h("td", { class: "num" }, h("b", {}, money(all.total)))))));
        return box;
      }
      box.appendChild(shell.apBillTable(list, openView));
      return box;
    },

    // The bill table of a view; `open` adds the days column and the past-due sum.
    apBillTable(list, open) {
      const s = APR.sums(list);
      return h("table", { class: "list aptable" },
        h("thead", {}, h("tr", {}, ["Bill #", "Bill date", open ? "Days" : null, "Vendor", "Terms", "Status", "Amount", ""].filter((x) => x !== null).map((t) => h("th", {}, t)))),
        h("tbody", {}, list.map((b) => shell.apBillRow(b, open))),
        h("tfoot", {}, h("tr", {}, h("td", { colspan: open ? 6 : 5 }, list.length + (list.length === 1 ? " bill" : " bills"), open && s.past ? h("span", { class: "bad" }, " \u00b7 " + money(s.past) + " past due") : null),
          h("td", { class: "num" }, h("b", {}, money(list.reduce((t, b) => t + (Number(b.amount) || 0), 0)))), h("td", {}))));
    },

    apBillRow(b, open) {
      const url = APR.payUrlOf(b, apVendors());
      const t = APR.term(b.terms);
      const edit = typeof HOOKS.openBill === "function";
      const status = b.void ? "Voided" + (str(b.voidReason) ? " - " + b.voidReason : "") : b.paid ? "Paid " + apDay(b.paid.date) + " \u00b7 " + APR.payText(b.paid) : b.pastDue ? "Past due" : "Current";
      return h("tr", { class: b.pastDue && !b.paid && !b.void ? "late" : "", dataset: { bill: b.id } },
        h("td", {}, edit ? h("a", { href: "#", onclick: (e) => (e.preventDefault(), HOOKS.openBill(b.id)) }, str(b.billNo) || "(no #)") : str(b.billNo) || "(no #)",
          b.repeat ? h("span", { class: "pill", title: APR.repeatLabel(b.repeat) + " - the next bill is made by itself" }, "\u{1F501} " + b.repeat) : null,
          b.autoDraft ? h("span", { class: "pill" }, "\u26A1 Auto draft") : null, b.file ? h("span", { title: "The vendor's invoice is kept with the bill" }, " \u{1F4CE}") : null,
          str(b.category) ? h("span", { class: "pill muted" }, b.category) : null, str(b.memo) ? h("div", { class: "muted small" }, b.memo) : null),
        h("td", {}, apDay(b.date)), open ? h("td", { class: "num" }, String(Number(b.days) || 0)) : null,
        h("td", {}, str(b.vendor), str(b.po) ? h("span", { class: "muted" }, " \u00b7 " + b.po) : null),
        h("td", {}, str(b.termsLabel) || t[1], t[2] > 0 && b.due ? " \u00b7 due " + apDay(b.due) : ""),
        h("td", { class: "apstatus" }, b.void || b.paid ? status : h("span", { class: "pill " + (b.pastDue ? "bad" : "ok") }, status)),
        h("td", { class: "num" }, money(b.amount)),
        h("td", {}, url && !b.void ? h("button", { type: "button", class: "btn small", title: url, onclick: () => shell.apOpenWeb(b) }, "\u{1F310} Pay online") : null,
          b.void ? null : b.paid ? h("button", { type: "button", class: "btn small", dataset: { unpay: b.id }, onclick: () => shell.apUnpay(b) }, "\u21BA Not paid")
            : h("button", { type: "button", class: "btn small", dataset: { pay: b.id }, onclick: () => shell.apPayDialog(b) }, "\u{1F4B5} Pay"),
          edit ? h("button", { type: "button", class: "btn small", onclick: () => HOOKS.openBill(b.id) }, b.void ? "View" : "\u270F\uFE0F Edit") : null));
    },

    apCatHtml(box) {
      const q = str(APS.q).toLowerCase();
      const r = APR.catRange(APS.catPer, APS.asOf || ymd());
      box.appendChild(h("div", { class: "chips", id: "apCatPer" }, "Bills dated ", APR.CAT_PERIODS.map(([k, l]) => h("button", { type: "button", class: "chip" + (APS.catPer === k ? " on" : ""),
        dataset: { per: k }, onclick: () => ((APS.catPer = k), render()) }, l)), r.from ? h("span", { class: "muted" }, " " + apDay(r.from) + " \u2013 " + apDay(r.to)) : null));
      const list = APS.bills.filter((b) => !b.void && (!r.from || (str(b.date) >= r.from && str(b.date) <= r.to)) && (!q || [b.vendor, b.billNo, b.po, b.memo, b.category].some((x) => str(x).toLowerCase().includes(q))));
      const by = new Map();
      for (const b of list) {
        const k = str(b.category).trim();
        const g = by.get(k) || { name: k, n: 0, paid: 0, owed: 0 };
        g.n++;
        if (b.paid) g.paid += Number(b.amount) || 0;
        else g.owed += Number(b.amount) || 0;
        by.set(k, g);
      }
      const groups = [...by.values()].sort((a, b) => (a.name === "") - (b.name === "") || b.paid + b.owed - (a.paid + a.owed));
      const total = groups.reduce((t, g) => t + g.paid + g.owed, 0);
      if (!groups.length) return box.appendChild(h("p", {}, "No bills dated then.")), box;
      box.append(h("table", { class: "list" }, h("thead", {}, h("tr", {}, ["Category", "Bills", "Paid", "Still owed", "Total", "Share"].map((t) => h("th", {}, t)))),
        h("tbody", {}, groups.map((g) => h("tr", { onclick: () => (Object.assign(APS, { view: "bill", catF: g.name || "-", bucket: "", pastOnly: false }), render()) },
          h("td", {}, g.name || "No category"), h("td", { class: "num" }, String(g.n)), h("td", { class: "num" }, money(g.paid)), h("td", { class: "num" }, money(g.owed)),
          h("td", { class: "num" }, money(g.paid + g.owed)), h("td", { class: "num" }, (total ? Math.round(((g.paid + g.owed) * 100) / total) : 0) + "%"))))),
        h("p", { class: "hint" }, "Every bill except voided ones, by its bill date. Click a category to see its bills."));
      return box;
    },

    apOpenWeb(b) {
      const url = APR.payUrlOf(b, apVendors());
      if (!url) return toast("No pay online link for " + str(b.vendor) + " - add it to the vendor in \u2699 Settings > \u{1F3EA} Vendors.", "bad");
      window.open(url, "_blank", "noopener");
      if (APR.isOpen(b) && !b.autoDraft) toast("\u{1F310} The vendor's page is opening. When it's paid, click \u{1F4B5} Pay on the bill and pick \u{1F310} Paid online.");
    },

    async apUnpay(b) {
      const p = b.paid || {};
      if (str(p.by) === "QuickBooks") {
        return toast("It was paid in " + acctN() + " - take the payment off there; it shows as not paid here within about 15 minutes.", "bad");
      }
      const posted = isObj(b.qb) && b.qb.pay === "posted";
      const reason = prompt("Take the payment off " + str(b.vendor) + " bill " + (str(b.billNo) || "(no #)") + " (" + APR.payText(p) + ", " + apDay(p.date) + ")?" +
        (posted ? "\n\nThe payment is already in " + acctN() + " - delete it there too." : "") + "\n\nWhy? (optional)");
      if (reason === null) return;
      const res = await api("/api/ap/unpay", { method: "POST", body: { id: b.id, reason: reason.trim(), by: myName() } });
      if (!res.ok) return toast((await errText(res)) || "Not changed.", "bad");
      await apLoad(true);
      toast("The bill is unpaid again.");
      render();
    },

    apPayDialog(b) {
      const url = APR.payUrlOf(b, apVendors());
      const st = { method: b.autoDraft ? "auto" : url ? "online" : "", date: APS.asOf || ymd(), ref: "", note: "" };
      const body = h("div", { class: "sheetbody apPay", style: { maxWidth: "520px" } });
      const onKey = (e) => e.key === "Escape" && (e.preventDefault(), close());
      const close = () => {
        document.removeEventListener("keydown", onKey, true);
        sheet.remove();
      };
      const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": "Pay " + str(b.vendor), onclick: (e) => e.target === sheet && close() }, body);
      const msg = h("p", { class: "msg bad", role: "alert", hidden: true });
      const acct = isObj(b.payFrom) ? str(b.payFrom.fullName) || str(b.payFrom.name) : "";
      const save = async () => {
        if (!st.method || !st.date) return;
        msg.hidden = true;
        const res = await api("/api/ap/pay", { method: "POST", body: { id: b.id, date: st.date, method: st.method, ref: st.ref.trim().slice(0, 40), note: st.note.trim().slice(0, 300), by: myName() } });
        if (!res.ok) return ((msg.textContent = (await errText(res)) || "Not saved."), (msg.hidden = false));
        const j = await res.json().catch(() => ({}));
        close();
        const hist = j && isObj(j.bill) && Array.isArray(j.bill.history) ? j.bill.history : [];
        const last = str((hist[hist.length - 1] || {}).note);
        toast(last.includes("wasn't sent to") ? "\u{1F4B5} Marked paid. " + last.slice(last.indexOf(" \u00b7 ") + 3)
          : "\u{1F4B5} " + str(b.vendor) + " " + money(b.amount) + " marked paid." + (isObj(b.qb) ? " The payment goes to " + acctN() + " too." : ""));
        await apLoad(true);
        render();
      };
      const draw = () => {
        const refLabel = st.method === "check" ? "Check #" : ["card", "ach", "online"].includes(st.method) ? "Confirmation #" : "";
        body.replaceChildren(...liveKids(
          h("h3", {}, "\u{1F4B5} Pay " + str(b.vendor) + (str(b.billNo) ? " bill " + b.billNo : "")),
          h("p", {}, "Bill date " + apDay(b.date) + (b.due ? " \u00b7 due " + apDay(b.due) : "") + " \u00b7 " + money(b.amount),
            url ? h("span", {}, " \u00b7 ", h("a", { href: url, target: "_blank", rel: "noopener" }, "\u{1F310} Pay online")) : null),
          acct ? h("p", {}, "\u{1F3E6} Paid from ", h("b", {}, acct), " (set on the bill)") : null,
          h("div", { class: "chips" }, APR.METHODS.map(([k, icon, label]) => h("button", { type: "button", class: "chip" + (st.method === k ? " on" : ""), dataset: { method: k },
            onclick: () => ((st.method = k), draw()) }, icon + " " + label))),
          h("label", {}, "Date paid", h("input", { type: "date", id: "apPayDate", value: st.date, oninput: (e) => (st.date = e.target.value) })),
          refLabel ? h("label", {}, refLabel, h("input", { id: "apPayRef", maxlength: 40, value: st.ref, oninput: (e) => (st.ref = e.target.value) })) : null,
          h("label", {}, "Note", h("input", { id: "apPayNote", maxlength: 300, value: st.note, oninput: (e) => (st.note = e.target.value) })),
          msg,
          h("div", { class: "row", style: { justifyContent: "flex-end" } }, h("button", { type: "button", class: "btn", onclick: close }, "Cancel"),
            h("button", { type: "button", class: "btn primary", id: "apPaySave", disabled: !st.method, onclick: save }, "\u2713 Mark bill paid"))));
      };
      draw();
      document.addEventListener("keydown", onKey, true);
      document.body.appendChild(sheet);
    },

    apCalendar() {
      const box = h("div", { class: "card", id: "apCal" });
      // ◀ and ▶ draw the calendar alone: each draw works out the shown month afresh.
      const d = {};
      const draw = () => box.replaceChildren(MONCAL.calHtml(Object.assign(d, shell.apCalDesc()), money));
      draw();
      MONCAL.bindCal(box, d, draw);
      return box;
    },

    // The calendar of the month shown: its items up to that month's last day, and its payroll.
    apCalDesc() {
      const S = APS;
      const month = /^\d{4}-\d{2}$/.test(S.fcMonth) ? S.fcMonth : (APS.asOf || ymd()).slice(0, 7);
      const [y, m] = month.split("-").map(Number);
      const end = month + "-" + String(new Date(y, m, 0).getDate()).padStart(2, "0");
      const payroll = apPayrollOn();
      if (payroll) prLoad(month + "-01", end, () => ui.tab === "accounting" && ["ap", "pl"].includes(ui.acctPage) && !typing() && !apDialogOpen() && shell.bgRender());
      const d = APR.calDesc({ S, asOf: APS.asOf || ymd(), end, bills: APS.bills, receipts: typeof RCPT !== "undefined" && RCPT.list ? RCPT.list() : [], runs: PR.runs, payroll });
      d.tools = h("span", {}, h("label", { title: "Show each payday's payroll - from the time cards in Tessary Rovarin, predicted from past payrolls until the pay period ends" },
        h("input", { type: "checkbox", id: "apPayroll", checked: payroll, onchange: (e) => (apSetPayroll(e.target.checked), render()) }), " \u{1F465} Include payroll"),
        payroll && PR.err ? h("span", { class: "bad" }, " " + PR.err) : payroll && !PR.set && !PR.loading && PR.key ? h("span", { class: "muted" }, " No employees set up - Settings > Employees") : null);
      const byVendor = (rows, draw) => {
        const out = h("div", {});
        const runs = rows.filter((r) => r.run);
        const bills = rows.filter((r) => !r.run);
        runs.forEach((r) => out.appendChild(prTable(r.run)));
        if (runs.length && bills.length) out.appendChild(h("h5", {}, "Bills"));
        const groups = APR.vendorGroups(bills);
        for (const g of groups) {
          if (groups.length > 1) out.appendChild(h("h5", {}, g.name + " \u00b7 " + money(g.rows.reduce((t, r) => t + (Number(r.amount) || 0), 0))));
          out.appendChild(draw(g.rows));
        }
        return out;
      };
      d.openTable = (rows) => byVendor(rows, (list) => h("table", { class: "list" }, h("tbody", {}, list.map((r) => (r.proj || r.rcpt ? shell.apForeseenRow(r) : shell.apBillRow(r, true))))));
      d.paidTable = (rows) => byVendor(rows, (list) => h("table", { class: "list" },
        h("thead", {}, h("tr", {}, ["Bill #", "Bill date", "Vendor", "Terms", "How it was paid", "Paid", ""].map((t) => h("th", {}, t)))),
        h("tbody", {}, list.map((b) => h("tr", {}, h("td", {}, str(b.billNo) || "(no #)"), h("td", {}, apDay(b.date)), h("td", {}, str(b.vendor)), h("td", {}, str(b.termsLabel) || APR.term(b.terms)[1]),
          h("td", {}, APR.payText(b.paid)), h("td", { class: "num" }, money(b.amount)),
          h("td", {}, typeof HOOKS.openBill === "function" ? h("button", { type: "button", class: "btn small", onclick: () => HOOKS.openBill(b.id) }, "\u270F\uFE0F Edit") : null))))));
      return d;
    },

    // A foreseen repeating bill or a technician's vendor invoice waiting to be entered.
    apForeseenRow(r) {
      const url = r.rcpt ? "" : APR.payUrlOf(r, apVendors());
      return h("tr", { class: "foreseen" },
        h("td", {}, r.rcpt ? "\u{1F9FE} to review" : "\u{1F501} not made yet"), h("td", {}, (r.rcpt ? "On " : "Made by itself on ") + apDay(r.rcpt ? r.rcpt.date : r.date)),
        h("td", {}, str(r.vendor)), h("td", {}, (str(r.termsLabel) || APR.term(r.terms)[1]) + (r.due ? " \u00b7 due " + apDay(r.due) : "")),
        h("td", {}, r.rcpt ? h("span", {}, h("a", { href: "#", onclick: (e) => (e.preventDefault(), (ui.acctPage = "receipts"), render()) }, "\u{1F9FE} Receipts"), " - not posted to bills yet") : ""),
        h("td", { class: "num" }, money(r.amount)),
        h("td", {}, url ? h("button", { type: "button", class: "btn small", onclick: () => shell.apOpenWeb(r) }, "\u{1F310} Pay online") : null));
    },
  });
}
