  // --- Accounting > 💹 Invoice Cost Analysis ---------------------------------------------------
  // What each invoice cost the shop against what it brought in before tax, figured on the phone
  // (acctcost.js) from the invoice cost bundle, the worksheet's cost data and the worksheet itself.

  var ACI = { data: null, at: 0, err: "", busy: false, search: "", onlyBought: false, sort: "new", open: "" };

  function acIcLoad(force) {
    if (ACI.busy || (!force && ACI.at && Date.now() - ACI.at < 60000)) return;
    ACI.busy = true;
    call("GET", "/api/acct/icdata", true).then(function (j) { ACI.data = isObj(j) ? j : {}; ACI.err = ""; }, function (err) {
      if (err.signin) signIn({ anyPin: true });
      ACI.err = acFailText(err);
    }).then(function () { ACI.busy = false; ACI.at = Date.now(); if (acTab() === "ic") bgRedraw(); });
  }

  function acIcCards() {
    var d = ACI.data, oc = ACO.data || {};
    var ctx = { priceDoc: oc.parts, costs: oc.costs, pos: d.pos || [], bills: d.bills || [], receipts: d.receipts || [], employees: oc.employees || [], ocDoc: ACO.doc };
    return (d.orders || []).filter(isObj).map(function (o) { return RvCost.invoiceCost(o, ctx); });
  }

  AC.draw.ic = function (body) {
    acIcLoad(false);
    acOcData();
    if (!ACO.doc && !ACO.err) acOcLoad();
    var err = ACI.err || ACO.dataErr || ACO.err;
    if (err) {
      body.appendChild(el("div", "card", el("p", { class: "err", id: "icErr" }, err), button("Try again", function () {
        ACI.err = ""; ACO.dataErr = ""; ACO.dataAt = 0; ACO.err = "";
        acIcLoad(true); acOcData(); acOcLoad(); drawRoute(true);
      })));
      return;
    }
    if (!ACI.data || !ACO.data || !ACO.doc) { body.appendChild(el("p", { class: "muted", id: "icLoading" }, "Loading…")); return; }
    var per = RvCost.PERIODS.some(function (p) { return p[0] === lsGet("wrvIcPer"); }) ? lsGet("wrvIcPer") : "month";
    var all = acIcCards();
    var head = el("div", "card");
    var pers = el("div", { class: "row wrap", id: "icPeriods" });
    RvCost.PERIODS.forEach(function (p) {
      var b = button(p[1], function () { lsSet("wrvIcPer", p[0]); drawRoute(true); }, "chip" + (p[0] === per ? " on" : ""));
      b.dataset.per = p[0];
      pers.appendChild(b);
    });
    var q = el("input", { type: "search", id: "icSearch", placeholder: "Invoice, order, customer or technician", "aria-label": "Search" });
    q.value = ACI.search;
    q.addEventListener("input", function () { ACI.search = q.value; acIcList(body, acIcCards()); });
    var sw = el("input", { type: "checkbox", id: "icOnlyBought" });
    sw.checked = ACI.onlyBought;
    sw.addEventListener("change", function () { ACI.onlyBought = sw.checked; drawRoute(true); });
    var sort = el("select", { id: "icSort", "aria-label": "Sort" });
    RvCost.SORTS.forEach(function (s) { sort.appendChild(el("option", { value: s[0] }, s[1])); });
    sort.value = ACI.sort;
    sort.addEventListener("change", function () { ACI.sort = sort.value; drawRoute(true); });
    var csvBtn = button("Export CSV", function () {
      var now = RvCost.pick(acIcCards(), { today: acToday(), period: per, search: ACI.search, onlyBought: ACI.onlyBought, sort: ACI.sort });
      acCsvOut(RvCost.csvRows(now), "invoice-cost-analysis-" + acToday() + ".csv", true);
    }, "btn small");
    csvBtn.id = "icCsv";
    head.append(pers, q, el("label", "check", sw, " Only jobs with a purchase order or receipt"), sort, csvBtn);
    body.appendChild(head);
    var c = ACO.data.costs || {};
    var unset = [["laborDefault", "labor"], ["serviceDefault", "the service call"]].filter(function (k) { return typeof c[k[0]] !== "number"; });
    if (unset.length) body.appendChild(el("p", { class: "warn", id: "icNoPct" }, "No profit / overhead percentage is set for " + unset.map(function (k) { return k[1]; }).join(" or ") +
      ", so those lines have no cost. The office sets it in Settings > Pricing."));
    body.appendChild(el("div", { id: "icOut" }));
    acIcList(body, all);
  };

  // The tiles, the count line and the cards of what the filters let through.
  function acIcList(body, all) {
    var per = RvCost.PERIODS.some(function (p) { return p[0] === lsGet("wrvIcPer"); }) ? lsGet("wrvIcPer") : "month";
    var shown = RvCost.pick(all, { today: acToday(), period: per, search: ACI.search, onlyBought: ACI.onlyBought, sort: ACI.sort });
    var out = body.querySelector("#icOut");
    out.textContent = "";
    var t = shown.reduce(function (a, x) { ["sale", "parts", "labor", "bought", "cost", "profit"].forEach(function (k) { a[k] += x[k]; }); return a; },
      { sale: 0, parts: 0, labor: 0, bought: 0, cost: 0, profit: 0 });
    var tile = function (label, amt, extra, bad) { return el("div", { class: "actile" + (bad ? " bad" : "") }, el("span", "aclabel", label), el("b", "", money(amt)), extra ? el("span", "muted", extra) : ""); };
    out.appendChild(el("div", { class: "actiles", id: "icTiles" }, tile("Invoiced (before tax)", t.sale), tile("🔩 Parts & keys (Our cost)", t.parts), tile("🛠 Labor & service call", t.labor),
      tile("📦 Bought for the jobs", t.bought), tile("Total cost", t.cost), tile("Profit", t.profit, acIcPct(t.sale ? t.profit / t.sale : null), t.profit < 0)));
    var list = shown.slice(0, 300);
    out.appendChild(el("p", { class: "muted", id: "icCount" }, list.length < shown.length ? "Showing " + list.length + " of " + RvAcct.acN(shown.length, "invoice") : RvAcct.acN(shown.length, "invoice")));
    list.forEach(function (x) { out.appendChild(acIcCard(x)); });
  }
  function acIcPct(m) { return m === null ? "" : (m * 100).toFixed(1) + "% margin"; }

  function acIcCard(x) {
    var mine = (S.data && S.data.orders || []).some(function (o) { return o.id === x.id; });
    var card = el("div", { class: "card iccard", "data-inv": x.no || x.id });
    var order = x.order ? (mine ? el("a", { href: "#/wo/" + encodeURIComponent(x.id), class: "icorder" }, "WO " + x.order) : el("span", "icorder", "WO " + x.order)) : "";
    var tap = button("", function () { acIcDetail(x); }, "icopen");
    tap.append(el("b", { class: x.profit < 0 ? "bad" : "" }, money(x.profit)), " ", el("span", "muted", acIcPct(x.margin)), " · ", el("span", "", x.customer || "(no customer)"),
      el("span", "muted", " · Invoice " + (x.no || "—") + " · " + acDay(x.day)));
    card.append(tap, el("div", "muted", order, order ? " · " : "", x.tech), el("div", "muted", "Invoiced " + money(x.sale) + " · parts " + money(x.parts) + " · labor " + money(x.labor) +
      " · bought " + money(x.bought) + " · cost " + money(x.cost) + (x.noCost ? " · " + RvAcct.acN(x.noCost, "line") + " with no cost" : "")));
    return card;
  }

  // One invoice: each line with its cost basis, the items bought and the time on site's notes.
  function acIcDetail(x) {
    var sh = acSheet("Invoice " + (x.no || x.id), x.customer, "icSheet");
    var tbl = el("table", { class: "grid", id: "icLines" }, el("tr", "", ["Line", "Sale", "Cost", "How it's figured"].map(function (h) { return el("th", "", h); })));
    x.rows.forEach(function (r) { tbl.appendChild(el("tr", "", el("td", "", r.text), el("td", "num", money(r.sale)), el("td", "num", r.ours === null ? "—" : money(r.ours)), el("td", "muted", r.basis))); });
    sh.body.appendChild(el("div", "card", tbl));
    var bought = el("div", { class: "card", id: "icBought" }, el("h3", "", "📦 Bought for the job"));
    if (!x.items.length) bought.appendChild(el("p", "muted", "Nothing bought for this job."));
    x.items.forEach(function (it) {
      bought.appendChild(el("p", "", it.po ? el("a", { href: "#/po/" + encodeURIComponent(it.po) }, it.label) : it.label, " ", el("b", "", money(it.amount))));
    });
    sh.body.appendChild(bought);
    var tm = x.time, notes = [];
    if (tm.used) notes.push("Labor from " + Math.round(tm.minutes) + " minutes on site.");
    if (tm.noPay.length) notes.push("No pay set for " + tm.noPay.join(", ") + ": labor keeps its percentage cost.");
    if (tm.noEnd) notes.push(RvAcct.acN(tm.noEnd, "visit") + " without an end left out.");
    if (tm.tooLong) notes.push(RvAcct.acN(tm.tooLong, "visit") + " over 14 hours left out.");
    if (notes.length) sh.body.appendChild(el("div", { class: "card muted", id: "icTime" }, notes.join(" ")));
  }
