  // --- Accounting > 💰 Accounts receivable ---------------------------------------------------
  // Every invoice still owed: tiles and filters, the search, by customer or every invoice, the
  // statement of a customer's open invoices, the payment promise sheet and the payment forecast.
  // Customer, site and note texts are shown as text.

  var ACR = { f: { bucket: "", pastOnly: false, q: "" }, view: "cust", open: {}, cal: { fcMonth: "", fcDay: "" } };

  function acArSums(rows) {
    var s = ARR.sums(rows);
    return { amt: s.b, n: s.n, total: s.total, count: s.count, past: s.past, pastN: s.pastN, noun: "invoice" };
  }
  function acCustSite(r) { return textOf(r.customer) + (textOf(r.site) ? " — " + textOf(r.site) : ""); }
  function acInvName(r) { return RvLines.pdfName({ no: r.invoiceNo }).replace(/\.pdf$/, ""); }

  AC.draw.ar = function (body) {
    var k = AC.ar, d = k.data;
    var head = el("div", { class: "card", id: "arHead" });
    head.appendChild(el("p", "", "Every invoice still owed" + (d && d.asOf ? ", as of " + acDay(d.asOf) : "") +
      ". Past due means past the due date of the customer's terms, from the day after it."));
    var again = button("↻", function () { acLoad("ar", true); toast("Loading it again…"); }, "btn plain");
    again.id = "arReload";
    again.setAttribute("aria-label", "Load it again");
    var csvB = button("CSV", function () {
      acCsvOut(RvAcct.arCsvRows(ARR.filterRows(acArRows(), ACR.f)), "accounts_receivable_" + acToday() + ".csv");
    }, "btn plain");
    csvB.id = "arCsv";
    head.appendChild(el("div", "row", again, csvB));
    body.appendChild(head);
    if (!d) {
      body.appendChild(el("p", k.err ? { class: "err", id: "arErr" } : { class: "muted", id: "arLoading" }, k.err || "Loading accounts receivable…"));
      return;
    }
    if (k.err) body.appendChild(el("p", { class: "warn", id: "arErr" }, k.err + " - showing what was loaded before."));
    var rows = acArRows(), asOf = acToday();
    var redraw = function () { drawRoute(true); };
    body.appendChild(acTiles(acArSums(rows), ACR.f, function (key) { ACR.f = ARR.tileClick(ACR.f, key); redraw(); }));
    var q = el("input", { type: "search", id: "arSearch", placeholder: "Find a customer or invoice #", "aria-label": "Find a customer or invoice #" });
    q.value = ACR.f.q;
    var words = el("p", { class: "muted", id: "arFilters" });
    var views = el("div", { class: "row", id: "arViews" });
    [["cust", "By customer"], ["inv", "Every invoice"]].forEach(function (v) {
      var b = button(v[1], function () { ACR.view = v[0]; redraw(); }, "chip" + (ACR.view === v[0] ? " on" : ""));
      b.id = "arView-" + v[0];
      views.appendChild(b);
    });
    var list = el("div", { id: "arList" });
    var fill = function () {
      words.textContent = "";
      var w = ARR.filterWords(ACR.f);
      if (w) {
        var all = el("a", { href: "#", id: "arShowAll" }, "show everything");
        all.addEventListener("click", function (e) { e.preventDefault(); ACR.f = { bucket: "", pastOnly: false, q: "" }; redraw(); });
        words.append(w.indexOf("Showing") === 0 ? w : "Showing " + w, " · ", all);
      }
      list.textContent = "";
      acArList(list, rows, asOf);
    };
    q.addEventListener("input", function () { ACR.f.q = q.value; fill(); });
    body.appendChild(el("div", "card", q, words, views));
    body.appendChild(list);
    fill();
    body.appendChild(acArForecast(asOf));
    body.appendChild(el("p", "muted", "Paid means marked as an invoice paid here or at the office, or paid in " + acAcctName() + "."));
  };

  function acArList(list, rows, asOf) {
    var shown = ARR.filterRows(rows, ACR.f);
    if (!rows.length) return list.appendChild(el("p", { class: "card", id: "arEmpty" }, "Nothing is owed - every invoice is paid. 🎉"));
    if (!shown.length) return list.appendChild(el("p", { class: "card", id: "arEmpty" }, "No invoices match."));
    var counts = RvAcct.openCounts(rows);
    if (ACR.view === "inv") {
      var card = el("div", "card");
      shown.forEach(function (r) { card.appendChild(acArRow(r, asOf, true)); });
      var s = ARR.sums(shown);
      card.appendChild(el("p", { class: "actotal", id: "arTotal" }, RvAcct.acN(s.count, "invoice") + (s.past ? " · " + money(s.past) + " past due" : "") + " · " + money(s.total)));
      return list.appendChild(card);
    }
    var groups = ARR.groups(shown);
    groups.forEach(function (g) { list.appendChild(acArGroup(g, rows, counts, asOf)); });
    var all = ARR.sums(shown);
    list.appendChild(el("div", { class: "card", id: "arFoot" }, el("p", "", RvAcct.acN(groups.length, "customer") + " · " + money(all.total)), acBucketLine(all)));
  }

  function acBucketLine(s) {
    return el("p", "muted", ARR.BUCKETS.map(function (b) { return b.label + " " + (s.n[b.key] ? money(s.b[b.key]) : "—"); }).join(" · "));
  }

  function acArGroup(g, allRows, counts, asOf) {
    var r0 = g.rows[0], det = el("details", { class: "card argroup", "data-cust": g.key });
    det.open = !!ACR.open[g.key];
    det.addEventListener("toggle", function () { ACR.open[g.key] = det.open; if (det.open && !det.dataset.drawn) inner(); });
    var sum = el("summary", "", el("b", "", acCustSite(r0)));
    if (textOf(r0.billTo)) sum.appendChild(el("span", "muted", " · bill to " + textOf(r0.billTo)));
    sum.appendChild(el("div", "muted", RvAcct.acN(g.rows.length, "invoice") + " · oldest " + g.oldest + " days" + (textOf(r0.terms) ? " · " + textOf(r0.terms) : "")));
    sum.appendChild(el("b", "", money(g.s.total)));
    if (g.s.past) sum.appendChild(pill("Past due " + money(g.s.past), "warn"));
    det.appendChild(sum);
    var inner = function () {
      det.dataset.drawn = "1";
      det.appendChild(acBucketLine(g.s));
      g.rows.slice().sort(function (a, b) { return (Number(b.days) || 0) - (Number(a.days) || 0); }).forEach(function (r) { det.appendChild(acArRow(r, asOf, false)); });
      if ((counts[g.key] || 0) >= 2) det.appendChild(acStatementBox(allRows.filter(function (r) { return r.custKey === g.key; })));
    };
    if (det.open) inner();
    return det;
  }

  function acArRow(r, asOf, withCust) {
    var box = el("div", { class: "arrow", "data-inv": textOf(r.invoiceNo), "data-id": textOf(r.id) });
    if (withCust) box.appendChild(el("b", "", acCustSite(r)));
    box.appendChild(el("div", "", el("b", "", "#" + textOf(r.invoiceNo)), " · " + acDay(r.date) + (r.partPaid ? " · part paid" : "")));
    box.appendChild(el("div", "muted", (Number(r.days) || 0) + " days · " + textOf(r.terms) + (Number(r.termsDays) > 0 ? ", due " + acDay(r.due) : "") +
      (textOf(r.orderNo) ? " · WO #" + textOf(r.orderNo) : "")));
    var pl = RvAcct.promiseLine(r, asOf, acDay);
    if (pl) box.appendChild(el("div", { class: "arpromise" + (textOf(r.promise) < asOf ? " late" : "") }, pl));
    box.appendChild(el("div", "", el("b", "", money(r.balance)), r.balance !== r.total ? el("span", "muted", " of " + money(r.total)) : null, " ",
      r.pastDue ? pill("Past due", "warn") : pill("Current")));
    var row = el("div", "row");
    row.appendChild(button("📄 PDF", function () { openPdfView(r.id, acInvName(r)); }, "btn plain"));
    row.appendChild(button("✉️ Email", function () { openPdfView(r.id, acInvName(r)).email(); }, "btn plain"));
    var pb = button("📅 Promise", function () { acPromiseSheet(r.id); }, "btn plain");
    pb.className += " arPromiseBtn";
    row.appendChild(pb);
    if (S.opts.markPaid || S.opts.accounting) row.appendChild(button("💵 Paid", function () { acPaid(r); }, "btn plain"));
    box.appendChild(row);
    return box;
  }

  // The paid sheet of a receivables row: the phone's own order when it has it.
  function acPaid(r) {
    var o = ((S.data && S.data.orders) || []).filter(function (x) { return x.id === r.id; })[0];
    if (!o || !isObj(o.invoice)) {
      o = { id: textOf(r.id), no: r.orderNo, systemId: r.systemId, invoice: { no: r.invoiceNo, total: r.balance, date: r.date } };
    }
    paidSheet(o, o.invoice, null);
  }

  // A customer's statement box: every open invoice in one PDF, to see or to e-mail.
  function acStatementBox(rows) {
    var s = ARR.sums(rows);
    var box = el("div", { class: "acstatement", id: "arStatement" });
    box.appendChild(el("p", "", el("b", "", "All " + rows.length + " open invoices · " + money(s.total)), s.past ? " · " + money(s.past) + " past due" : ""));
    box.appendChild(el("p", "muted", "One PDF: a statement listing every open invoice and the total, then each invoice."));
    var pdf = button("📄 PDF of all", function () { acStatement(rows, false); }, "btn plain");
    pdf.id = "arStmtPdf";
    var mail = button("✉️ Email all " + rows.length, function () { acStatement(rows, true); }, "btn plain");
    mail.id = "arStmtMail";
    box.appendChild(el("div", "row", pdf, mail));
    return box;
  }

  function acStatement(rows, email) {
    var r0 = rows[0], key = textOf(r0.custKey), s = ARR.sums(rows);
    var who = RvLines.mailTo(findSystem(r0.systemId));
    var name = RvAcct.statementName(rows).replace(/\.pdf$/, "");
    var v = openPdfView("", name, {
      url: RVB + "/api/ar/statement.pdf?key=" + encodeURIComponent(key), what: "statement", sub: RvAcct.acN(rows.length, "open invoice") + " · " + money(s.total),
      mail: { path: "/api/ar/statement/email", id: key, to: who.to || (who.choice ? who.choice.bill : ""), file: name + ".pdf" },
    });
    if (email) v.email();
  }

  // The promise sheet of the invoice of work order id, from the rows loaded now.
  function acPromiseSheet(id) {
    var r = acArRows().filter(function (x) { return x.id === id; })[0];
    if (!r) { toast("That invoice isn't open any more."); return; }
    var sh = acSheet("📅 When will " + textOf(r.invoiceNo) + " be paid?", acCustSite(r) + " · " + money(r.balance) + " · " + textOf(r.terms) +
      (textOf(r.due) ? " · due " + acDay(r.due) : ""), "promiseSheet");
    var card = el("div", "card");
    var date = el("input", { type: "date", id: "promiseDate", min: textOf(r.date), "aria-label": "The date the customer said to expect payment" });
    date.value = textOf(r.promise);
    card.appendChild(el("label", "field", el("span", "", "The date the customer said to expect payment"), date));
    var quick = el("div", { class: "row", id: "promiseQuick" });
    ARR.promiseDays(acToday()).forEach(function (p) {
      var b = button(p.label, function () { date.value = p.day; }, "chip");
      b.dataset.day = p.day;
      quick.appendChild(b);
    });
    card.appendChild(quick);
    var note = el("input", { type: "text", id: "promiseNote", maxlength: "200", "aria-label": "Why / who said so" });
    note.value = textOf(r.promiseNote);
    card.appendChild(el("label", "field", el("span", "", "Why / who said so"), note));
    var msg = el("p", { class: "err", id: "promiseMsg", role: "status" });
    var send = function (body, done) {
      call("POST", "/api/ar/promise", body).then(function () {
        sh.close();
        acLoad("ar", true);
        toast(done);
      }, function (err) {
        if (err.signin) { sh.close(); signIn({ anyPin: true }); return; }
        msg.textContent = err.status ? err.message || "Not saved." : "Not saved.";
      });
    };
    var save = button("✓ Save promise date", function () {
      var c = ARR.promiseCheck(date.value, textOf(r.date));
      if (c.error) { msg.textContent = c.error; return; }
      send({ id: r.id, date: c.date, note: note.value.trim() }, "📅 " + textOf(r.invoiceNo) + " - payment expected " + acDay(c.date));
    });
    save.id = "promiseSave";
    card.appendChild(msg);
    card.appendChild(el("div", "row", save));
    if (textOf(r.promise)) {
      var off = button("Take the promise off", function () {
        send({ id: r.id, date: "", note: "" }, "Promise taken off " + textOf(r.invoiceNo) + " - back on its due date.");
      }, "btn plain");
      off.id = "promiseOff";
      card.appendChild(off);
    }
    sh.body.appendChild(card);
  }

  // 📅 Payment forecast: each open invoice on its promise day, else its due day; each payment on
  // the day it came in.
  function acArForecast(asOf) {
    var items = RvAcct.forecastItems(AC.ar.data);
    var d = {
      S: ACR.cal, asOf: asOf, title: "📅 Payment forecast", noun: "invoice", who: "customer", key: function (r) { return r.custKey; }, hint: AC_TAP_DAY,
      sub: "Money is expected on the promise day when the customer gave one, otherwise by the customer's terms (Net 30 = 30 days after the invoice date, Due on Receipt = the invoice date). Partly paid invoices show what is left. ✓ Paid is the day the money came in.",
      w: { open: "expected", openHead: "Expected", late: "Late - due before today and still not paid", lateBar: "that were due before today and still aren't paid.", toCome: "still to come" },
      open: items.open, paid: items.paid,
      openTable: function (rows) {
        var box = el("div", "");
        var groups = ARR.groups(rows);
        groups.forEach(function (g) {
          if (groups.length > 1) box.appendChild(el("h5", "", acCustSite(g.rows[0]) + " · " + money(g.s.total)));
          g.rows.forEach(function (r) { box.appendChild(acArRow(r, asOf, groups.length === 1)); });
        });
        var s = ARR.sums(rows);
        box.appendChild(el("p", "muted", RvAcct.acN(s.count, "invoice") + " · " + money(s.total)));
        return box;
      },
      paidTable: function (rows) {
        var ul = el("ul", "list");
        rows.forEach(function (r) {
          var b = button("📄", function () { openPdfView(r.id, acInvName(r)); }, "btn plain");
          b.setAttribute("aria-label", "Invoice PDF");
          ul.appendChild(el("li", "", el("b", "", "#" + textOf(r.invoiceNo)), " " + acCustSite(r),
            el("div", "muted", acDay(r.date) + " · " + textOf(r.terms) + " · " + textOf(r.method) + (textOf(r.ref) ? " #" + textOf(r.ref) : "")),
            el("div", "", money(r.amount), r.total && r.amount !== r.total ? " of " + money(r.total) : "", " ", b)));
        });
        return ul;
      },
    };
    var box = el("div", { class: "card", id: "arCal" });
    var draw = function () { box.replaceChildren(MONCAL.calHtml(d, RvAcct.shortMoney)); };
    draw();
    MONCAL.bindCal(box, d, draw);
    return box;
  }
