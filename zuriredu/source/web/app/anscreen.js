// Accounting > P/L Analysis: profit or loss by day on a cash basis, from the receivables and the
// bills the app has loaded (and payroll when switched on); from today on, what is expected too.

const AN = { fcMonth: "", fcDay: "" };
const AN_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];

const anMode = () => {
  try {
    return localStorage.getItem("wd.anMode") === "paid" ? "paid" : "all";
  } catch (e) {
    return "all";
  }
};

if (typeof document !== "undefined") {
  const at = ACCT_PAGES.findIndex((p) => p.key === "ap");
  ACCT_PAGES.splice(at < 0 ? ACCT_PAGES.length : at + 1, 0, { key: "pl", label: "\u{1F4C8} P/L Analysis", show: apCanSee, draw: (body) => shell.drawAN(body) });

  Object.assign(shell, {
    drawAN(main) {
      const payroll = apPayrollOn();
      const forecast = anMode() === "all";
      main.appendChild(h("h2", {}, "\u{1F4C8} P/L Analysis"));
      main.appendChild(h("p", { class: "hint" }, "Profit or loss = money in (customer payments - Accounts receivable) minus money out (bills paid" + (payroll ? " and payroll" : "") +
        " - Accounts payable), on the day the money moves. Days before today: what actually came in and went out." +
        (forecast ? " From today on: also what's expected - invoices on their promise / due date, bills on their due date." : "")));
      if (!hasServer) return main.appendChild(h("p", { class: "msg" }, "Run TessaryZuriredu to see the analysis."));
      arLoad(false);
      apLoad(false);
      const err = [AR.err, APS.err].filter(Boolean).join(" ");
      if (err) main.appendChild(h("p", { class: "msg bad" }, err));
      if (!AR.loaded || !APS.loaded) return err ? null : main.appendChild(h("p", { class: "muted", id: "anLoading" }, "Loading accounts receivable and payable\u2026"));
      const today = AR.asOf || APS.asOf || ymd();
      const month = /^\d{4}-\d{2}$/.test(AN.fcMonth) ? AN.fcMonth : today.slice(0, 7);
      const range = APR.anRange(month, today);
      if (payroll) prLoad(range.from, range.to, () => ui.tab === "accounting" && ui.acctPage === "pl" && !typing() && !apDialogOpen() && shell.bgRender());
      const got = APR.anEntries({ ...range, today, forecast, payroll, received: AR.received, arRows: AR.rows, bills: APS.bills, runs: PR.runs });
      const within = (a, b) => got.list.filter((e) => e.day >= a && e.day <= b);
      const [ty, tm, td] = today.split("-").map(Number);
      const wd = new Date(ty, tm - 1, td).getDay();
      const weekFrom = APR.addDays(today, -wd);
      const weekTo = APR.addDays(today, 6 - wd);
      const monthEnd = (m) => m + "-" + String(new Date(Number(m.slice(0, 4)), Number(m.slice(5, 7)), 0).getDate()).padStart(2, "0");
      const tile = (label, sub, list) => {
        const t = APR.anTot(list);
        return h("div", { class: "tile" + (t.net < 0 ? " bad" : "") }, h("div", { class: "muted" }, label + " \u00b7 " + sub), h("b", {}, APR.anPL(t.net)),
          h("div", { class: "small" }, "In " + money(t.in) + " \u00b7 Out " + money(t.out)));
      };
      main.appendChild(h("div", { class: "tiles", id: "anTiles" },
        tile("Today", apDay(today), within(today, today)),
        tile("This week", apDay(weekFrom) + " \u2013 " + apDay(weekTo), within(weekFrom, weekTo)),
        tile("This month", AN_MONTHS[tm - 1], within(today.slice(0, 8) + "01", monthEnd(today.slice(0, 7))))));
      main.appendChild(shell.anCalendar(got, month, today, forecast, payroll, monthEnd(month)));
    },

    anCalendar(got, month, today, forecast, payroll, end) {
      const box = h("div", { class: "card", id: "anCal" });
      const [y, m] = month.split("-").map(Number);
      const first = month + "-01";
      const inMonth = got.list.filter((e) => e.day >= first && e.day <= end);
      const chip = (mode, label) => h("button", { type: "button", class: "chip" + (anMode() === mode ? " on" : ""), dataset: { mode }, onclick: () => {
        try {
          localStorage.setItem("wd.anMode", mode);
        } catch (e) {}
        render();
      } }, label);
      const go = (v) => () => ((AN.fcMonth = v), (AN.fcDay = ""), render());
      const shift = (by) => {
        const t = new Date(y, m - 1 + by, 1);
        return t.getFullYear() + "-" + String(t.getMonth() + 1).padStart(2, "0");
      };
      box.appendChild(h("div", { class: "calhead" }, h("h3", {}, "\u{1F4C5} Profit & loss by day"),
        h("p", { class: "hint" }, "+ money in \u00b7 \u2212 money out \u00b7 the net for the day under them" + (forecast ? " \u00b7 faded days are expected only" : "") + ". Click a day to see it."),
        h("div", { class: "chips" }, chip("all", "Actual + forecast"), chip("paid", "Actual only")),
        h("label", { title: "Count each payday's payroll as money out - from the time cards in Tessary Rovarin, predicted until the pay period ends" },
          h("input", { type: "checkbox", id: "anPayroll", checked: payroll, onchange: (e) => (apSetPayroll(e.target.checked), render()) }), " \u{1F465} Include payroll"),
        payroll && PR.err ? h("span", { class: "bad" }, " " + PR.err) : null,
        h("span", { class: "calnav" }, h("button", { type: "button", class: "btn small", "aria-label": "Previous month", onclick: go(shift(-1)) }, "\u25C0"),
          " " + AN_MONTHS[m - 1] + " " + y + " ", h("button", { type: "button", class: "btn small", "aria-label": "Next month", onclick: go(shift(1)) }, "\u25B6"),
          month !== today.slice(0, 7) ? h("button", { type: "button", class: "btn small", onclick: go("") }, "This month") : null)));
      const L = got.late;
      if (L.inN || L.outN) {
        const link = (page, text) => h("a", { href: "#", onclick: (e) => (e.preventDefault(), (ui.acctPage = page), render()) }, text);
        const parts = [];
        if (L.inN) parts.push([money(L.inAmt) + " customers owe (" + L.inN + (L.inN === 1 ? " invoice" : " invoices") + ", ", link("ar", "Accounts receivable"), ")"]);
        if (L.outN) parts.push([money(L.outAmt) + " past due to vendors (" + L.outN + (L.outN === 1 ? " bill" : " bills") + ", ", link("ap", "Accounts payable"), ")"]);
        box.appendChild(h("p", { class: "msg bad", id: "anLate" }, "Not on the calendar - late and still not paid: ", parts.map((p, i) => [i ? " \u00b7 " : "", ...p]), ". They show on the day they're paid."));
      }
      const grid = h("table", { class: "calgrid" }, h("tr", {}, ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Week"].map((t) => h("th", {}, t))));
      const cells = [];
      for (let i = new Date(y, m - 1, 1).getDay(); i > 0; i--) cells.push(null);
      for (let n = 1; n <= new Date(y, m, 0).getDate(); n++) cells.push(month + "-" + String(n).padStart(2, "0"));
      while (cells.length % 7) cells.push(null);
      for (let i = 0; i < cells.length; i += 7) {
        const tr = h("tr", {});
        const week = [];
        for (const day of cells.slice(i, i + 7)) {
          if (!day) {
            tr.appendChild(h("td", { class: "calblank" }));
            continue;
          }
          const list = inMonth.filter((e) => e.day === day);
          week.push(...list);
          const t = APR.anTot(list);
          const expected = list.length && list.every((e) => !e.paid);
          tr.appendChild(h("td", { class: ["calday", list.length ? "has" : "", expected ? "faded" : "", day === today ? "today" : "", AN.fcDay === day ? "sel" : ""].filter(Boolean).join(" "),
            dataset: { day }, title: list.length ? (expected ? "Expected" : "Money in and out") + " - click to see it" : null,
            onclick: list.length ? () => ((AN.fcDay = AN.fcDay === day ? "" : day), render()) : null },
          h("div", { class: "caln" }, day.slice(8).replace(/^0/, ""), day === today ? " Today" : ""),
          t.in ? h("div", { class: "ok" }, "+ " + money(t.in)) : null, t.out ? h("div", { class: "bad" }, "\u2212 " + money(t.out)) : null, list.length ? h("div", {}, h("b", {}, APR.anNet(t.net))) : null));
        }
        const wt = APR.anTot(week);
        tr.appendChild(h("td", { class: "calweek" }, h("div", {}, "Week"), h("div", {}, week.length ? APR.anNet(wt.net) : "\u2014"),
          week.length ? h("div", { class: "small" }, "in " + money(wt.in) + " \u00b7 out " + money(wt.out)) : null));
        grid.appendChild(tr);
      }
      box.appendChild(grid);
      const mt = APR.anTot(inMonth);
      const rec = APR.anTot(inMonth.filter((e) => e.paid));
      box.appendChild(h("p", { class: "calfoot", id: "anFoot" }, AN_MONTHS[m - 1] + " " + y + ": In " + money(mt.in) + (forecast ? " (\u2713 " + money(rec.in) + " received)" : "") +
        " \u00b7 Out " + money(mt.out) + (forecast ? " (\u2713 " + money(rec.out) + " paid)" : "") + " \u00b7 " + APR.anPL(mt.net) +
        ". Week totals count this month's days only. Cash in and out - not sales tax or what's owed."));
      if (AN.fcDay) {
        const list = got.list.filter((e) => e.day === AN.fcDay);
        const t = APR.anTot(list);
        const table = (dir, whoHead) => {
          const rows = list.filter((e) => e.dir === dir);
          if (!rows.length) return null;
          return h("div", {}, h("h5", {}, (dir === "in" ? "Money in \u00b7 " : "Money out \u00b7 ") + money(rows.reduce((s, e) => s + e.amt, 0))),
            h("table", { class: "list" }, h("thead", {}, h("tr", {}, ["What", whoHead, "", "", "Amount"].map((x) => h("th", {}, x)))),
              h("tbody", {}, rows.map((e) => h("tr", { class: e.id && typeof HOOKS.openBill === "function" ? "link" : "", onclick: e.id && typeof HOOKS.openBill === "function" ? () => HOOKS.openBill(e.id) : null },
                h("td", {}, e.what), h("td", {}, e.who), h("td", {}, e.note), h("td", {}, e.paid ? (dir === "in" ? "received" : "paid") : dir === "in" ? "expected" : "to pay"),
                h("td", { class: "num" }, money(e.amt)))))));
        };
        const [dy, dm, dd] = AN.fcDay.split("-").map(Number);
        box.appendChild(h("div", { class: "calfield", id: "anDay" }, h("h4", {}, new Date(dy, dm - 1, dd).toLocaleDateString("en-US", { weekday: "long", month: "long", day: "numeric", year: "numeric" }) +
          " \u00b7 " + APR.anPL(t.net)), table("in", "Customer"), table("out", "Vendor"), list.length ? null : h("p", {}, "Nothing that day."),
          h("button", { type: "button", class: "btn small", onclick: () => ((AN.fcDay = ""), render()) }, "\u2715 Close")));
      }
      return box;
    },
  });
}
