  // --- Accounting > 📈 P/L Analysis ------------------------------------------------------------
  // Cash basis: money on the day it moves, from the receivables, the bills and (switched on) the
  // payroll; in forecast mode also what is expected from today on. Late money is on no day.

  var ACL = { fcMonth: "", fcDay: "" };
  var AC_MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"];
  function acMonthEnd(m) { return m + "-" + String(new Date(Number(m.slice(0, 4)), Number(m.slice(5, 7)), 0).getDate()).padStart(2, "0"); }

  AC.draw.pl = function (body) {
    var forecast = lsGet("wrvPlMode") !== "paid";
    var err = [AC.ar.err, AC.ap.err].filter(Boolean).join(" ");
    if (err) body.appendChild(el("p", { class: "err", id: "plErr" }, err));
    if (!AC.ar.data || !AC.ap.data) {
      if (!err) body.appendChild(el("p", { class: "muted", id: "plLoading" }, "Loading accounts receivable and payable…"));
      return;
    }
    var today = acToday(), month = /^\d{4}-\d{2}$/.test(ACL.fcMonth) ? ACL.fcMonth : today.slice(0, 7);
    var range = APR.anRange(month, today);
    acPayrollLoad(month);
    var got = RvAcct.plEntries({ from: range.from, to: range.to, today: today, forecast: forecast, ar: AC.ar.data, ap: AC.ap.data, payroll: ACP.payroll, runs: ACP.runs || [] });
    var head = el("div", "card");
    var modes = el("div", { class: "row", id: "plModes" });
    [["all", "Actual + forecast"], ["paid", "Actual only"]].forEach(function (m) {
      var b = button(m[1], function () { lsSet("wrvPlMode", m[0]); drawRoute(true); }, "chip" + ((m[0] === "paid") === !forecast ? " on" : ""));
      b.dataset.mode = m[0];
      modes.appendChild(b);
    });
    var sw = el("input", { type: "checkbox", id: "plPayroll" });
    sw.checked = ACP.payroll;
    sw.addEventListener("change", function () { ACP.payroll = sw.checked; lsSet("wrvApPayroll", sw.checked ? "1" : "0"); ACP.runsKey = ""; sw.blur(); drawRoute(true); });
    head.append(modes, el("label", "check", sw, " 👥 Include payroll"), ACP.payroll && ACP.runsErr ? el("p", { class: "err", id: "plPayrollErr" }, ACP.runsErr) : "");
    body.appendChild(head);
    var L = got.late;
    if (L.inN || L.outN) {
      var bar = el("p", { class: "warn", id: "plLate" }, "Late and still not paid, on no day: ");
      if (L.inN) bar.append(money(L.inAmt) + " customers owe (" + RvAcct.acN(L.inN, "invoice") + ", ", el("a", { href: "#/acct/ar" }, "Accounts receivable"), ")");
      if (L.inN && L.outN) bar.append(" · ");
      if (L.outN) bar.append(money(L.outAmt) + " past due to vendors (" + RvAcct.acN(L.outN, "bill") + ", ", el("a", { href: "#/acct/ap" }, "Accounts payable"), ")");
      body.appendChild(bar);
    }
    var within = function (a, b) { return got.list.filter(function (e) { return e.day >= a && e.day <= b; }); };
    var wd = new Date(today + "T12:00:00").getDay(), wFrom = APR.addDays(today, -wd), wTo = APR.addDays(today, 6 - wd);
    var tile = function (label, list) {
      var t = APR.anTot(list);
      return el("div", { class: "actile" + (t.net < 0 ? " bad" : "") }, el("span", "aclabel", label), el("b", "", APR.anPL(t.net)), el("span", "muted", "In " + money(t.in) + " · Out " + money(t.out)));
    };
    body.appendChild(el("div", { class: "actiles", id: "plTiles" }, tile("Today", within(today, today)), tile("This week", within(wFrom, wTo)),
      tile("This month", within(today.slice(0, 8) + "01", acMonthEnd(today.slice(0, 7))))));
    body.appendChild(acPlCalendar(got, month, today, forecast));
  };

  function acPlCalendar(got, month, today, forecast) {
    var box = el("div", { class: "card", id: "plCal" });
    var y = Number(month.slice(0, 4)), m = Number(month.slice(5, 7)), end = acMonthEnd(month);
    var inMonth = got.list.filter(function (e) { return e.day >= month + "-01" && e.day <= end; });
    var go = function (v) { return function () { ACL.fcMonth = v; ACL.fcDay = ""; drawRoute(true); }; };
    var nav = el("span", "calnav", button("◀", go(MONCAL.shift(month, -1)), "btn small"), el("b", "calmonth", AC_MONTHS[m - 1] + " " + y), button("▶", go(MONCAL.shift(month, 1)), "btn small"),
      month !== today.slice(0, 7) ? button("This month", go(""), "btn small") : "");
    box.appendChild(el("div", "calhead", el("h3", "", "📅 Profit & loss by day"), nav));
    var grid = el("table", "calgrid", el("tr", "", ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Week"].map(function (t) { return el("th", "", t); })));
    var cells = [];
    for (var i = new Date(y, m - 1, 1).getDay(); i > 0; i--) cells.push(null);
    for (var n = 1; n <= Number(end.slice(8)); n++) cells.push(month + "-" + String(n).padStart(2, "0"));
    while (cells.length % 7) cells.push(null);
    for (var w = 0; w < cells.length; w += 7) {
      var tr = el("tr"), week = [];
      cells.slice(w, w + 7).forEach(function (day) {
        if (!day) { tr.appendChild(el("td", "calblank")); return; }
        var list = inMonth.filter(function (e) { return e.day === day; }), t = APR.anTot(list);
        week = week.concat(list);
        var expected = list.length && list.every(function (e) { return !e.paid; });
        var td = el("td", { class: ["calday", list.length ? "has" : "", expected ? "proj" : "", day === today ? "today" : "", ACL.fcDay === day ? "sel" : ""].filter(Boolean).join(" "), "data-day": day },
          el("div", "caln", String(Number(day.slice(8)))), t.in ? el("div", "calpaid", "+" + RvAcct.shortMoney(t.in)) : "", t.out ? el("div", "calopen", "−" + RvAcct.shortMoney(t.out)) : "",
          t.in && t.out ? el("div", "", el("b", "", (t.net < 0 ? "−" : "+") + RvAcct.shortMoney(Math.abs(t.net)))) : "");
        if (list.length) td.addEventListener("click", function () { ACL.fcDay = ACL.fcDay === day ? "" : day; drawRoute(true); });
        tr.appendChild(td);
      });
      var wt = APR.anTot(week);
      tr.appendChild(el("td", "calweek", el("div", "", week.length ? APR.anNet(wt.net) : "—"), week.length ? el("div", "calcount", "in " + money(wt.in) + " · out " + money(wt.out)) : ""));
      grid.appendChild(tr);
    }
    box.appendChild(grid);
    var mt = APR.anTot(inMonth), rec = APR.anTot(inMonth.filter(function (e) { return e.paid; }));
    box.appendChild(el("p", { class: "calfoot", id: "plFoot" }, AC_MONTHS[m - 1] + " " + y + ": " + APR.anPL(mt.net) + " · In " + money(mt.in) + (forecast ? " (✓ " + money(rec.in) + " received)" : "") +
      " · Out " + money(mt.out) + (forecast ? " (✓ " + money(rec.out) + " paid)" : "") + ". These are cash in and out, not sales tax or what is owed."));
    if (ACL.fcDay) {
      var list = got.list.filter(function (e) { return e.day === ACL.fcDay; });
      var f = el("div", { class: "calfield", id: "plDay" }, el("h4", "", acDay(ACL.fcDay) + " · " + APR.anPL(APR.anTot(list).net)));
      [["in", "💰 Money in"], ["out", "📤 Money out"]].forEach(function (d) {
        var rows = list.filter(function (e) { return e.dir === d[0]; });
        if (!rows.length) return;
        f.appendChild(el("h5", "", d[1] + " · " + money(APR.anTot(rows)[d[0]])));
        rows.forEach(function (e) {
          var p = e.paid ? pill("✓ " + (d[0] === "in" ? "Received" : "Paid"), "good") : pill(d[0] === "in" ? "Expected" : "To pay");
          var line = el("div", "aprow", el("b", "", e.what), " " + e.who, el("div", "muted", e.note), el("div", "", money(e.amt), " ", p));
          var bill = e.id && acBills().filter(function (b) { return b.id === e.id; })[0];
          if (bill) { line.classList.add("link"); line.addEventListener("click", function () { acBillSheet(bill); }); }
          f.appendChild(line);
        });
      });
      if (!list.length) f.appendChild(el("p", "muted", "Nothing that day."));
      box.appendChild(f);
    }
    return box;
  }
