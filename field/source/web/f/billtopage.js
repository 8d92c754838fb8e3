  // --- A Bill To company's page: its card, job sites, invoices, quotes and surveys ---------------

  var BT_TABS = [["sites", "📍 Job sites"], ["invoices", "🧾 Invoices"], ["quotes", "📝 Quotes"], ["surveys", "📋 Surveys"]];

  function btCard(g) {
    var b = g.billTo || {}, n = g.sites.length;
    var card = el("div", { class: "card", id: "btCard" });
    card.appendChild(el("p", "", el("b", "", textOf(b.name)), " ", el("span", "pill", "Bill To")));
    var addr = [b.addr1, b.addr2, b.city, [b.state, b.zip].map(textOf).filter(Boolean).join(" ")].map(textOf).filter(function (x) { return x.trim(); }).join(", ");
    [["Attn", textOf(b.attn)], ["Address", addr], ["Phone", textOf(b.phone) ? RvCore.fmtPhone(textOf(b.phone)) : ""], ["Email", textOf(b.email)],
      ["Terms", RvCust.btTermsLabel(b)]].forEach(function (r) {
      if (r[1].trim()) card.appendChild(el("p", "", r[0] + ": " + r[1]));
    });
    card.appendChild(el("p", "muted", "Pays for the work at " + n + " customer location" + (n === 1 ? "" : "s") + ". Its details are changed at the office."));
    return card;
  }

  function btInvoicesTab(g, box, name) {
    g.sites.forEach(function (sys) { custInvLoad(sys.id, false); });
    paidLoad(false);
    var got = RvCust.btInvoices(g.sites, CINV);
    if (got.wait) { box.appendChild(el("p", got.err ? "err" : "muted", got.err || "Loading invoices…")); return; }
    if (!got.rows.length) { box.appendChild(el("p", "muted", "No invoices yet for any of " + name + "'s job sites.")); return; }
    box.appendChild(el("p", { id: "btInvSum" }, got.count + " invoice" + (got.count === 1 ? "" : "s") + " · " + money(got.sum)));
    got.rows.forEach(function (r) { box.appendChild(custInvCard(r.sys, r.e, "")); });
  }

  function btQuotesTab(g, box, name) {
    if (!QT.list) {
      if (QT.err) { quotesFailed(box); return; }
      box.appendChild(el("p", "muted", "Loading quotes…"));
      loadQuotes().then(function () { bgRedraw(); }, function () { bgRedraw(); });
      return;
    }
    var list = RvCust.btQuotes(g.sites, QT.list);
    box.appendChild(list.length ? quoteListEl(list) : el("p", "muted", "No quotes yet for any of " + name + "'s job sites."));
  }

  function btSurveysTab(g, box, name) {
    if (SV.needsList()) SV.refresh().then(function () { if (route().screen === "bt") bgRedraw(); }, function () {});
    var ids = g.sites.map(function (s) { return s.id; });
    var list = SV.summaries().filter(function (s) { return ids.indexOf(s.systemId) >= 0; });
    if (!list.length) { box.appendChild(el("p", "muted", SV.needsList() ? "Loading…" : "No surveys yet for any of " + name + "'s job sites.")); return; }
    var ul = el("ul", "list");
    list.forEach(function (s) { ul.appendChild(svItem(s)); });
    box.appendChild(ul);
  }

  SCREENS.bt = { draw: function (main, r) {
    var g = btGroup(r.args[0], S.data.systems || []);
    if (!g) { location.hash = "#/systems"; return; }
    var tab = BT_TABS.some(function (t) { return t[0] === r.args[1]; }) ? r.args[1] : "sites";
    var name = g.name || "Bill To";
    setTitle("🏢 " + name, g.sites.length + " job site" + (g.sites.length === 1 ? "" : "s") + " · Bill To");
    main.appendChild(btCard(g));
    var nav = el("nav", { class: "chips", id: "btTabs", "aria-label": "Bill To" });
    BT_TABS.forEach(function (t) {
      nav.appendChild(el("a", { class: "chip" + (t[0] === tab ? " on" : ""), href: "#/bt/" + encodeURIComponent(g.id) + "/" + t[0],
        "aria-current": t[0] === tab ? "page" : null }, t[1]));
    });
    main.appendChild(nav);
    var box = el("div", { class: "card", id: "btTab" });
    if (tab === "sites") {
      var ul = el("ul", "list");
      g.sites.slice().sort(function (a, b) { return textOf(a.customer).localeCompare(textOf(b.customer), undefined, { numeric: true, sensitivity: "base" }); })
        .forEach(function (s) { ul.appendChild(custRow(s)); });
      box.appendChild(ul);
    } else if (tab === "invoices") btInvoicesTab(g, box, name);
    else if (tab === "quotes") btQuotesTab(g, box, name);
    else btSurveysTab(g, box, name);
    main.appendChild(box);
  } };
