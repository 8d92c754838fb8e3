  // --- Accounting > 📤 Accounts payable -------------------------------------------------------
  // The vendor bills: tiles, views, search and category filter, vendor groups, the spending by
  // category, the bills-to-pay calendar with the payroll, and the CSV. Vendor, memo and note texts
  // are shown as text. The sheets for one bill are in acctbill.js.

  var ACP = { view: "vendor", f: { bucket: "", pastOnly: false, q: "" }, cat: "", per: "year", open: {}, cal: { fcMonth: "", fcDay: "" },
    vendors: null, vAt: 0, vBusy: false, payroll: lsGet("wrvApPayroll") === "1", runs: null, runsKey: "", runsAt: 0, runsErr: "" };

  function acVendorsLoad(force) {
    if (ACP.vBusy || (!force && ACP.vendors && Date.now() - ACP.vAt < 60000)) return Promise.resolve(ACP.vendors);
    ACP.vBusy = true;
    return call("GET", "/api/acct/vendors", true).then(function (j) {
      ACP.vendors = Array.isArray(j && j.vendors) ? j.vendors.filter(isObj) : [];
      ACP.vAt = Date.now();
      return ACP.vendors;
    }, function (err) { if (err.signin) signIn({ anyPin: true }); return ACP.vendors; }).then(function (v) { ACP.vBusy = false; return v; });
  }
  function acApData() { return AC.ap.data || {}; }
  // Bills on file that can't be read, as the server lists them beside the bills.
  function acApTorn() { var u = acApData().unreadable; return Array.isArray(u) ? u.filter(isObj) : []; }
  // Each named above the list and counted nowhere, so none is taken for paid or missing.
  function acApTornCard(torn) {
    var list = el("ul", "");
    torn.forEach(function (t) { list.appendChild(el("li", { "data-bill": textOf(t.id) }, textOf(t.error))); });
    return el("div", { class: "card warn", id: "apUnreadable", role: "alert" },
      el("b", "", RvAcct.acN(torn.length, "bill") + " can't be read - not counted below"), list);
  }
  function acApRedraw() { drawRoute(true); }

  // The payroll of the shown month, at most once a minute for the same range.
  function acPayrollLoad(month) {
    var to = APR.addDays(APR.addDays(month + "-01", 32).slice(0, 7) + "-01", -1), key = month + "-01|" + to;
    if (!ACP.payroll || (ACP.runsKey === key && Date.now() - ACP.runsAt < 60000)) return;
    ACP.runsKey = key;
    ACP.runsAt = Date.now();
    call("GET", "/api/payroll?from=" + month + "-01&to=" + to, true).then(function (j) {
      ACP.runs = Array.isArray(j && j.runs) ? j.runs.filter(isObj) : [];
      ACP.runsErr = j && j.set === false ? "No employees set up - Zuriredu > Settings > Employees" : "";
    }, function (err) { ACP.runs = []; ACP.runsErr = acFailText(err); }).then(function () { if (acTab() === "ap" || acTab() === "pl") bgRedraw(); });
  }

  function acApSums(list) {
    var s = APR.sums(list), amt = {}, n = {};
    APR.BUCKETS.forEach(function (b) { amt[b[0]] = s.b[b[0]].amt; n[b[0]] = s.b[b[0]].n; });
    return { amt: amt, n: n, total: s.total, count: s.n, past: s.past, pastN: s.pastN, noun: "bill" };
  }

  AC.draw.ap = function (body) {
    acVendorsLoad(false);
    var k = AC.ap, d = k.data;
    var head = el("div", { class: "card", id: "apHead" });
    head.appendChild(el("p", "", "Vendor bills - what the shop owes" + (d && d.asOf ? ", as of " + acDay(d.asOf) : "") + ". ", el("b", "", "Past due"), " = past the bill's due date."));
    var again = button("↻", function () { acLoad("ap", true); acVendorsLoad(true); toast("Loading it again…"); }, "btn plain");
    again.id = "apReload";
    var csvB = button("CSV", function () { acCsvOut(RvBills.csvRows(acApList()), "accounts_payable_" + acToday() + ".csv"); }, "btn plain");
    csvB.id = "apCsv";
    var add = button("+ New bill", function () { acBillSheet(null); });
    add.id = "apNew";
    head.appendChild(el("div", "row", again, csvB, add));
    body.appendChild(head);
    if (!d) {
      body.appendChild(el("p", k.err ? { class: "err", id: "apErr" } : { class: "muted", id: "apLoading" }, k.err || "Loading accounts payable…"));
      return;
    }
    if (k.err) body.appendChild(el("p", { class: "warn", id: "apErr" }, k.err + " - showing what was loaded before."));
    var bills = acBills(), open = bills.filter(APR.isOpen), torn = acApTorn();
    if (torn.length) body.appendChild(acApTornCard(torn));
    body.appendChild(acTiles(acApSums(open), ACP.view === "vendor" || ACP.view === "bill" ? ACP.f : {}, function (key) {
      // Total owed clears the bucket and the search; past-due-only stays as it is.
      ACP.f = key === "total" ? { bucket: "", pastOnly: ACP.f.pastOnly, q: "" } : ARR.tileClick(ACP.f, key);
      if (ACP.view !== "vendor" && ACP.view !== "bill") ACP.view = "vendor";
      acApRedraw();
    }));
    var q = el("input", { type: "search", id: "apSearch", placeholder: "Find a vendor, bill # or PO #", "aria-label": "Find a vendor, bill # or PO #" });
    q.value = ACP.f.q;
    var views = el("div", { class: "row", id: "apViews" });
    [["vendor", "By vendor"], ["bill", "Every open bill"], ["paid", "Paid (" + bills.filter(function (b) { return b.paid && !b.void; }).length + ")"],
      ["void", "Voided (" + bills.filter(function (b) { return b.void; }).length + ")"], ["cat", "🏷 By category"]].forEach(function (v) {
      var b = button(v[1], function () { ACP.view = v[0]; acApRedraw(); }, "chip" + (ACP.view === v[0] ? " on" : ""));
      b.id = "apView-" + v[0];
      views.appendChild(b);
    });
    var top = el("div", "card", q, views);
    var cats = Array.isArray(d.categories) ? d.categories.filter(function (c) { return typeof c === "string"; }) : [];
    if (ACP.view !== "cat" && cats.length) {
      var pick = el("select", { id: "apCat", "aria-label": "Category" }, el("option", { value: "" }, "🏷 Every category"));
      cats.forEach(function (c) { pick.appendChild(el("option", { value: c }, c)); });
      pick.appendChild(el("option", { value: "-" }, "No category"));
      pick.value = ACP.cat;
      pick.addEventListener("change", function () { ACP.cat = pick.value; acApRedraw(); });
      top.appendChild(pick);
    }
    var words = el("p", { class: "muted", id: "apFilters" });
    top.appendChild(words);
    body.appendChild(top);
    var list = el("div", { id: "apList" });
    body.appendChild(list);
    var fill = function () {
      words.textContent = "";
      var w = acApWords();
      if (w) {
        var all = el("a", { href: "#", id: "apShowAll" }, "show everything");
        all.addEventListener("click", function (e) { e.preventDefault(); ACP.f = { bucket: "", pastOnly: false, q: "" }; ACP.cat = ""; acApRedraw(); });
        words.append("Showing " + w + " ", all);
      }
      list.textContent = "";
      if (ACP.view === "cat") acApByCat(list, bills);
      else acApListDraw(list, bills);
    };
    q.addEventListener("input", function () { ACP.f.q = q.value; fill(); });
    fill();
    body.appendChild(acApCalendar(bills));
  };

  function acApState() { return { view: ACP.view, bucket: ACP.f.bucket, pastOnly: ACP.f.pastOnly, catF: ACP.cat, q: ACP.f.q }; }
  function acApList() { return APR.filtered(acBills(), acApState()); }
  function acApWords() {
    var b = APR.BUCKETS.filter(function (x) { return x[0] === ACP.f.bucket; })[0], parts = [];
    if (b && ACP.view !== "paid" && ACP.view !== "void") parts.push(b[1] + " only");
    if (ACP.f.pastOnly && ACP.view !== "paid" && ACP.view !== "void") parts.push("past due only");
    if (ACP.cat && ACP.view !== "cat") parts.push("🏷 " + (ACP.cat === "-" ? "No category" : ACP.cat));
    if (ACP.f.q.trim()) parts.push("\u201c" + ACP.f.q.trim() + "\u201d");
    return parts.join(" · ");
  }

  function acApListDraw(list, bills) {
    var shown = acApList(), openView = ACP.view === "vendor" || ACP.view === "bill";
    var torn = acApTorn().length;
    if (!bills.length && !torn) return list.appendChild(el("p", { class: "card", id: "apEmpty" }, "No bills yet. Tap + New bill when one comes in from a vendor - rent, the phone bill, a parts invoice. A bill that comes every week, month or year can repeat by itself."));
    if (!shown.length) {
      var none = openView && !bills.some(APR.isOpen) && !torn;
      return list.appendChild(el("p", { class: "card", id: "apEmpty" }, none ? "Nothing is owed - every bill is paid. 🎉" : "No bills match."));
    }
    var total = function (rows) {
      var s = APR.sums(rows);
      return el("p", { class: "actotal" }, RvAcct.acN(rows.length, "bill") + (openView && s.past ? " · " + money(s.past) + " past due" : "") + " · " + money(s.total));
    };
    if (ACP.view !== "vendor") {
      var card = el("div", "card");
      shown.forEach(function (b) { card.appendChild(acBillRow(b, true)); });
      card.appendChild(total(shown));
      return list.appendChild(card);
    }
    var groups = APR.vendorGroups(shown);
    groups.forEach(function (g) {
      var det = el("details", { class: "card apgroup", "data-vendor": g.key });
      det.open = !!ACP.open[g.key];
      det.addEventListener("toggle", function () { ACP.open[g.key] = det.open; });
      det.appendChild(el("summary", "", el("b", "", g.name), el("div", "muted", RvAcct.acN(g.rows.length, "bill") + " · oldest " + g.oldest + " days"),
        el("b", "", money(g.sums.total)), g.sums.past ? pill("Past due " + money(g.sums.past), "warn") : null));
      det.appendChild(acApBuckets(g.sums));
      g.rows.forEach(function (b) { det.appendChild(acBillRow(b, false)); });
      list.appendChild(det);
    });
    var all = APR.sums(shown);
    list.appendChild(el("div", { class: "card", id: "apFoot" }, el("p", "", RvAcct.acN(groups.length, "vendor") + " · " + money(all.total)), acApBuckets(all)));
  }
  function acApBuckets(s) {
    return el("p", "muted", APR.BUCKETS.map(function (b) { return b[1] + " " + (s.b[b[0]].n ? money(s.b[b[0]].amt) : "—"); }).join(" · "));
  }

  // One bill's row.
  function acBillRow(b, many) {
    var name = acAcctName(), box = el("div", { class: "aprow", "data-bill": textOf(b.id) });
    var no = el("a", { href: "#", class: "apno" }, textOf(b.billNo) || "(no #)");
    no.addEventListener("click", function (e) { e.preventDefault(); acBillSheet(b); });
    var tags = [];
    if (textOf(b.repeat)) tags.push("🔁 " + APR.repeatLabel(b.repeat).replace(/^Every /, "") + "ly");
    if (b.autoDraft) tags.push("⚡ Auto draft");
    if (textOf(b.file)) tags.push("📎");
    if (textOf(b.category)) tags.push(textOf(b.category));
    var pt = RvBills.postTag(b, name);
    if (pt) tags.push(pt);
    box.appendChild(el("div", "", no, tags.length ? el("span", "muted", " " + tags.join(" · ")) : null));
    if (many) box.appendChild(el("div", "", textOf(b.vendor) + (textOf(b.po) ? " · PO " + textOf(b.po) : "")));
    var t = APR.term(b.terms);
    box.appendChild(el("div", "muted", acDay(b.date) + (APR.isOpen(b) ? " · " + (Number(b.days) || 0) + " days" : "") + " · " + t[1] + (t[2] ? ", due " + acDay(b.due) : "")));
    if (textOf(b.memo)) box.appendChild(el("div", "notes", textOf(b.memo)));
    box.appendChild(el("div", "", el("b", "", money(b.amount)), " ", b.void ? pill("Voided") : b.paid ? pill("Paid " + acDay(b.paid.date), "good") : b.pastDue ? pill("Past due", "warn") : pill("Current")));
    if (b.paid && !b.void) box.appendChild(el("div", "muted", APR.payText(b.paid)));
    if (b.void) box.appendChild(el("div", "muted", textOf(b.void.reason)));
    var row = el("div", "row");
    if (!b.void && APR.payUrlOf(b, ACP.vendors)) row.appendChild(button("🌐 Pay online", function () { acPayOnline(b); }, "btn plain"));
    if (b.paid && !b.void) row.appendChild(button("↺ Not paid", function () { acUnpay(b); }, "btn plain apUnpay"));
    else if (!b.void) row.appendChild(button("💵 Pay", function () { acPaySheet(b); }, "btn plain apPay"));
    row.appendChild(button("✏️ " + (b.void ? "View" : "Edit"), function () { acBillSheet(b); }, "btn plain"));
    box.appendChild(row);
    return box;
  }

  // 🏷 By category: the period's bills that aren't void, by category.
  function acApByCat(list, bills) {
    var per = el("div", { class: "row", id: "apPer" });
    APR.CAT_PERIODS.forEach(function (p) {
      var b = button(p[1], function () { ACP.per = p[0]; acApRedraw(); }, "chip" + (ACP.per === p[0] ? " on" : ""));
      b.dataset.per = p[0];
      per.appendChild(b);
    });
    var card = el("div", { class: "card", id: "apCats" }, per);
    var r = APR.catRange(ACP.per, acApData().asOf || acToday()), q = ACP.f.q.trim().toLowerCase();
    var inRange = bills.filter(function (b) {
      return !b.void && (!r.from || (textOf(b.date) >= r.from && textOf(b.date) <= r.to)) &&
        (!q || [b.vendor, b.billNo, b.po, b.memo, b.category].some(function (x) { return textOf(x).toLowerCase().indexOf(q) >= 0; }));
    });
    if (!inRange.length) { card.appendChild(el("p", "muted", "No bills dated then.")); return list.appendChild(card); }
    var by = {};
    inRange.forEach(function (b) {
      var c = textOf(b.category).trim();
      (by[c] = by[c] || { name: c, rows: [], total: 0, owed: 0 }).rows.push(b);
      by[c].total += Number(b.amount) || 0;
      if (!b.paid) by[c].owed += Number(b.amount) || 0;
    });
    var all = inRange.reduce(function (t, b) { return t + (Number(b.amount) || 0); }, 0);
    Object.keys(by).map(function (k) { return by[k]; }).sort(function (a, b) { return (a.name === "") - (b.name === "") || b.total - a.total; }).forEach(function (g) {
      var row = button("", function () {
        ACP.cat = g.name || "-";
        ACP.view = "bill";
        ACP.f.bucket = "";
        ACP.f.pastOnly = false;
        acApRedraw();
      }, "apcat");
      row.append(el("b", "", g.name || "No category"), el("span", "muted", " " + RvAcct.acN(g.rows.length, "bill") + (g.owed ? " · " + money(g.owed) + " still owed" : "")),
        el("span", "", " " + money(g.total) + " · " + (all ? Math.round((g.total * 100) / all) : 0) + "%"));
      card.appendChild(row);
    });
    card.appendChild(el("p", "muted", RvAcct.acN(inRange.length, "bill") + " · " + money(all) + ". By bill date, voided bills left out. Tap a category to see its bills."));
    list.appendChild(card);
  }

  // One payroll run: its head, one line per employee and the foot.
  function acPayrollRun(run) {
    var emps = (Array.isArray(run.employees) ? run.employees : []).filter(isObj), box = el("div", { class: "prrun", "data-payday": textOf(run.payday) });
    box.appendChild(el("p", "", "👥 Payroll · " + acDay(run.from) + " – " + acDay(run.to) + " · " + money(run.total), " ",
      pill(run.paid ? "Paid " + acDay(run.payday) : run.estimate ? "Predicted" : "From time cards")));
    emps.forEach(function (e) {
      var hours = e.pay === "salary" ? "" : " · " + prHM(e.reg) + (e.ot ? " + " + prHM(e.ot) + " overtime" : "");
      box.appendChild(el("div", "prline", el("b", "", textOf(e.name)), el("span", "muted", " " + prPayText(e) + hours), el("div", "muted", prHow(e)), el("b", "", prGross(e))));
    });
    box.appendChild(el("p", "muted prfoot", prFoot(emps.length)));
    return box;
  }

  // 📅 Bills to pay, with the payroll when switched on.
  function acApCalendar(bills) {
    var asOf = acApData().asOf || acToday();
    var month = /^\d{4}-\d{2}$/.test(ACP.cal.fcMonth) ? ACP.cal.fcMonth : asOf.slice(0, 7);
    acPayrollLoad(month);
    var end = APR.addDays(APR.addDays(month + "-01", 32).slice(0, 7) + "-01", -1);
    var sw = el("input", { type: "checkbox", id: "apPayroll" });
    sw.checked = ACP.payroll;
    sw.addEventListener("change", function () {
      ACP.payroll = sw.checked;
      lsSet("wrvApPayroll", sw.checked ? "1" : "0");
      ACP.runsKey = "";
      // A focused box counts as typing, which would hold back the redraw when the payroll comes.
      sw.blur();
      acApRedraw();
    });
    var tools = el("div", "", el("label", "check", sw, " 👥 Include payroll"), ACP.payroll && ACP.runsErr ? el("p", { class: "err", id: "apPayrollErr" }, ACP.runsErr) : null);
    var d = APR.calDesc({ S: ACP.cal, asOf: asOf, bills: bills, end: end, payroll: ACP.payroll, runs: ACP.runs || [] });
    d.sub = "Each unpaid bill on its due date (bill date + terms). ✓ Paid bills show on the day they were paid; 🔁 = a repeating bill that will be made by itself; ⚡ auto drafted bills are marked paid on their due date.";
    d.tools = tools;
    d.hint = AC_TAP_DAY;
    var table = function (rows) {
      var box = el("div", "");
      rows.forEach(function (r) {
        if (r.run) box.appendChild(acPayrollRun(r.run));
        else if (r.proj) box.appendChild(el("div", "aprow", el("b", "", "🔁 not made yet"), el("div", "", textOf(r.vendor)),
          el("div", "muted", "Made by itself on " + acDay(r.date) + " · " + APR.term(r.terms)[1] + ", due " + acDay(r.due)), el("b", "", money(r.amount))));
        else if (r.id) box.appendChild(acBillRow(r, true));
      });
      return box;
    };
    d.openTable = table;
    d.paidTable = table;
    var box = el("div", { class: "card", id: "apCal" });
    var draw = function () {
      box.replaceChildren(MONCAL.calHtml(d, RvAcct.shortMoney));
      var m = /^\d{4}-\d{2}$/.test(ACP.cal.fcMonth) ? ACP.cal.fcMonth : asOf.slice(0, 7);
      if (m !== month) acApRedraw();
    };
    draw();
    MONCAL.bindCal(box, d, draw);
    return box;
  }
