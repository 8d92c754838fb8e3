// The month calendar of money coming in or going out, one component for the receivables forecast
// and the bills to pay: `calModel` works out the grid from a description, `calHtml` draws it with
// the kit's `el` (every text as text) and `bindCal` handles its clicks. See the screens for the
// description they fill in ({S, asOf, title, sub, tools, foot, hint, noun, who, key, w, open, paid,
// openTable, paidTable}; hint: how to open a day, said in the foot).

const MONCAL = (() => {
  const MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
  const pad = (n) => String(n).padStart(2, "0");
  const dayText = (y, m, d) => y + "-" + pad(m) + "-" + pad(d);
  const sum = (list) => list.reduce((t, i) => t + (Number(i.amt) || 0), 0);
  const monthOf = (d) => {
    const S = d.S || {};
    return /^\d{4}-\d{2}$/.test(S.fcMonth || "") ? S.fcMonth : String(d.asOf).slice(0, 7);
  };
  const isLate = (i, asOf) => i.day < asOf && !i.proj && !i.est;

  // The grid of the shown month: weeks of seven cells (null for the blanks) and the month's sums.
  function calModel(d) {
    const asOf = d.asOf;
    const [y, m] = monthOf(d).split("-").map(Number);
    const first = new Date(y, m - 1, 1).getDay();
    const days = new Date(y, m, 0).getDate();
    const open = (d.open || []).filter((i) => i && i.day);
    const paid = (d.paid || []).filter((i) => i && i.day);
    const cells = [];
    for (let i = 0; i < first; i++) cells.push(null);
    for (let n = 1; n <= days; n++) {
      const day = dayText(y, m, n);
      const o = open.filter((i) => i.day === day);
      const p = paid.filter((i) => i.day === day);
      cells.push({ n, day, open: o, paid: p, openSum: sum(o), paidSum: sum(p), past: day < asOf, today: day === asOf });
    }
    while (cells.length % 7) cells.push(null);
    const weeks = [];
    for (let i = 0; i < cells.length; i += 7) {
      const c = cells.slice(i, i + 7);
      const real = c.filter(Boolean);
      weeks.push({ cells: c, openSum: real.reduce((t, x) => t + x.openSum, 0), paidSum: real.reduce((t, x) => t + x.paidSum, 0), count: real.reduce((t, x) => t + x.open.length + x.paid.length, 0) });
    }
    const mo = cells.filter(Boolean);
    const monthOpen = mo.flatMap((c) => c.open);
    const monthPaid = mo.flatMap((c) => c.paid);
    // Estimates (payroll to come) are never late, not even in the month's sum.
    const lateMonth = monthOpen.filter((i) => i.day < asOf && !i.est);
    const late = open.filter((i) => isLate(i, asOf));
    return {
      y, m, name: MONTHS[m - 1] + " " + y, weeks, late, lateSum: sum(late),
      month: { count: monthOpen.length + monthPaid.length, paid: sum(monthPaid), late: sum(lateMonth), toCome: sum(monthOpen) - sum(lateMonth),
        proj: sum(monthOpen.filter((i) => i.proj && !i.est)), all: sum(monthOpen) + sum(monthPaid) },
    };
  }

  function shift(month, by) {
    const [y, m] = month.split("-").map(Number);
    const t = new Date(y, m - 1 + by, 1);
    return t.getFullYear() + "-" + pad(t.getMonth() + 1);
  }

  // A click on the calendar, as a change of S: "prev", "next", "this", "late", "close" or a day.
  function calClick(d, what) {
    const S = d.S;
    if (what === "prev" || what === "next") {
      S.fcMonth = shift(monthOf(d), what === "prev" ? -1 : 1);
      if (S.fcDay !== "late") S.fcDay = "";
    } else if (what === "this") (S.fcMonth = ""), (S.fcDay = "");
    else if (what === "late") S.fcDay = S.fcDay === "late" ? "" : "late";
    else if (what === "close") S.fcDay = "";
    else S.fcDay = S.fcDay === what ? "" : what;
    return S;
  }

  function calHtml(d, money) {
    const M = calModel(d);
    const S = d.S;
    const w = d.w || {};
    const head = el("div", { class: "calhead" }, el("h3", {}, d.title), d.sub ? el("p", { class: "hint" }, d.sub) : "", d.tools || "",
      el("span", { class: "calnav" }, el("button", { type: "button", class: "btn small", dataset: { cal: "prev" }, "aria-label": "Previous month" }, "\u25C0"),
        el("b", { class: "calmonth" }, M.name),
        el("button", { type: "button", class: "btn small", dataset: { cal: "next" }, "aria-label": "Next month" }, "\u25B6"),
        S.fcMonth && S.fcMonth !== String(d.asOf).slice(0, 7) ? el("button", { type: "button", class: "btn small", dataset: { cal: "this" } }, "This month") : ""));
    const box = el("div", { class: "moncal" }, head);
    if (M.late.length) {
      box.appendChild(el("p", { class: "msg bad callate" }, "\u26A0 Late: " + money(M.lateSum) + " from " + M.late.length + " " + (w.lateBar || "") + " ",
        el("a", { href: "#", dataset: { cal: "late" } }, "Show them")));
    }
    const grid = el("table", { class: "calgrid" }, el("tr", {}, ...["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Week"].map((t) => el("th", {}, t))));
    for (const wk of M.weeks) {
      const tr = el("tr", {});
      for (const c of wk.cells) {
        if (!c) {
          tr.appendChild(el("td", { class: "calblank" }));
          continue;
        }
        const n = c.open.length + c.paid.length;
        const cls = ["calday", n ? "has" : "", c.open.length && c.past ? "late" : "", c.paid.length && !c.open.length ? "paidonly" : "", c.today ? "today" : "", S.fcDay === c.day ? "sel" : ""].filter(Boolean).join(" ");
        const title = n ? [c.paid.length ? c.paid.length + " " + d.noun + " paid" : "", c.open.length ? c.open.length + " " + (c.past ? "late" : w.open || "") : ""].filter(Boolean).join(", ") + " - click to see them" : null;
        const td = el("td", { class: cls, title, dataset: n ? { cal: c.day } : {} }, el("div", { class: "caln" }, String(c.n), c.today ? " Today" : ""));
        // Tags say what an item is (🧾 a receipt, 👥 payroll); 🔁 marks a bill not made yet.
        const paidTag = (c.paid.find((i) => i.tag) || {}).tag;
        const openTag = (c.open.find((i) => i.tag) || {}).tag;
        const proj = c.open.some((i) => i.proj);
        const untagged = c.open.filter((i) => !i.tag).length;
        if (c.open.length && !c.past && c.open.every((i) => i.proj)) td.classList.add("proj");
        if (c.paid.length) td.appendChild(el("div", { class: "calpaid" }, "\u2713 " + (paidTag ? paidTag + " " : "") + money(c.paidSum)));
        if (c.open.length) {
          td.appendChild(el("div", { class: "calopen" }, openTag ? openTag + " " : proj ? el("span", { title: "A repeating bill that hasn't been made yet" }, "\u{1F501} ") : "", money(c.openSum)));
        }
        if (n) {
          td.appendChild(el("div", { class: "calcount" }, [c.paid.length ? c.paid.length + " paid" : "", openTag ? "payroll" : "", untagged ? untagged + (c.past ? " · late" : "") : ""].filter(Boolean).join(" \u00b7 ")));
        }
        tr.appendChild(td);
      }
      tr.appendChild(el("td", { class: "calweek" }, el("div", {}, "Week"), el("div", {}, wk.openSum + wk.paidSum ? money(wk.openSum + wk.paidSum) : "\u2014"),
        wk.paidSum ? el("div", { class: "calpaid" }, "\u2713 " + money(wk.paidSum) + " paid") : "", wk.count ? el("div", { class: "calcount" }, String(wk.count)) : ""));
      grid.appendChild(tr);
    }
    box.appendChild(grid);
    const mt = M.month;
    box.appendChild(el("p", { class: "calfoot" }, M.name + " total: " + money(mt.all) + " · " + mt.count + " · \u2713 " + money(mt.paid) + " paid · " + money(mt.late) + " late · " +
      money(mt.toCome) + " " + (w.toCome || "") + (d.foot ? " " + d.foot : "") + (mt.proj ? " (\u{1F501} " + money(mt.proj) + " from repeating bills not made yet)" : "") + "." + (d.hint ? " " + d.hint : "") +
      " Week totals count this month's days only."));
    if (S.fcDay) {
      const late = S.fcDay === "late";
      const open = late ? M.late : (d.open || []).filter((i) => i.day === S.fcDay);
      const paid = late ? [] : (d.paid || []).filter((i) => i.day === S.fcDay);
      const keys = new Set([...open, ...paid].map((i) => (d.key ? d.key(i.r) : "")));
      const past = !late && S.fcDay < d.asOf;
      const f = el("div", { class: "card calfield", id: "calField" },
        el("h4", {}, late ? w.late || "" : new Date(S.fcDay + "T12:00:00").toLocaleDateString("en-US", { weekday: "long", month: "long", day: "numeric", year: "numeric" }), " · ", money(sum(open) + sum(paid))),
        el("p", { class: "muted" }, keys.size + " " + d.who + (keys.size === 1 ? "" : "s") + (paid.length ? " · \u2713 " + money(sum(paid)) + " paid" : "") + (open.length ? " · " + money(sum(open)) + (past || late ? " late" : " " + (w.open || "")) : "")));
      if (paid.length) f.appendChild(el("h5", {}, "\u2713 Paid this day · " + money(sum(paid)))), f.appendChild(d.paidTable(paid.map((i) => i.r)));
      if (open.length) {
        if (past) f.appendChild(el("h5", {}, "Was due - not paid yet"));
        else if (paid.length && !late) f.appendChild(el("h5", {}, w.openHead || ""));
        f.appendChild(d.openTable(open.map((i) => i.r), late || past));
      }
      if (!open.length && !paid.length) f.appendChild(el("p", { class: "muted" }, "Nothing that day."));
      f.appendChild(el("button", { type: "button", class: "btn small", dataset: { cal: "close" } }, "\u2715 Close"));
      box.appendChild(f);
    }
    return box;
  }

  // Clicks of a drawn calendar: each changes S, then `redraw` draws again.
  function bindCal(box, d, redraw) {
    box.addEventListener("click", (e) => {
      const t = e.target.closest("[data-cal]");
      if (!t || !box.contains(t)) return;
      e.preventDefault();
      calClick(d, t.dataset.cal);
      redraw();
      const f = document.getElementById("calField");
      if (f && f.scrollIntoView) f.scrollIntoView({ block: "nearest" });
    });
  }

  return { calModel, calClick, calHtml, bindCal, shift };
})();

if (typeof module !== "undefined") module.exports = MONCAL;
