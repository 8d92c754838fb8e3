  // --- Customers: the list with its search ------------------------------------------------------

  var CU = { q: "", timer: 0 };
  function recentKey() { return "wrvRecent:" + S.me.toLowerCase(); }
  function noteRecent(id) { lsSet(recentKey(), JSON.stringify(RvCust.recentWith(lsJSON(recentKey()), id))); }

  function custRow(sys) {
    var li = el("li"), a = el("a", "", textOf(sys.customer).trim() || "Untitled");
    a.href = "#/s/" + encodeURIComponent(sys.id);
    a.addEventListener("click", function () { noteRecent(sys.id); });
    li.appendChild(a);
    var c = RvCore.contactOf(sys);
    var where = [sys.site, c.addr1, c.city].map(textOf).filter(function (x) { return x.trim(); }).join(" · ");
    if (where) li.appendChild(el("div", "muted", where));
    if (sys.keySetup !== "none") {
      var keys = [sys.regNo ? "Reg # " + textOf(sys.regNo) : "", textOf(sys.platform), sys.keyway ? "Keyway " + textOf(sys.keyway) : ""]
        .filter(Boolean).join(" · ");
      if (keys) li.appendChild(el("div", "muted", keys));
    }
    if (sys.keySetup === "pending") li.appendChild(el("span", "pill warn", "new - keys not set up yet"));
    if (sys.keySetup === "none") li.appendChild(el("span", "pill", "customer only - no keys"));
    return li;
  }

  SCREENS.systems = { draw: function (main) {
    var all = S.data.systems || [];
    setTitle("Customers", all.length + " on file · keying view only");
    var card = el("div", "card");
    var box = el("input");
    box.id = "custSearch";
    box.type = "search";
    box.placeholder = "Search customer, Reg #, address, phone…";
    box.setAttribute("aria-label", "Search customers");
    box.value = CU.q;
    card.appendChild(box);
    if (S.opts.newCusts) {
      var nc = el("a", "btn", "➕ New customer");
      nc.href = "#/nc";
      card.appendChild(nc);
      card.appendChild(el("p", "muted", "Not on file? Add them here."));
    }
    var out = el("div");
    out.id = "custList";
    function fill() {
      out.textContent = "";
      var q = CU.q.trim();
      if (!q) {
        var recent = (lsJSON(recentKey()) || []).map(function (id) { return findSystem(id); }).filter(Boolean).slice(0, 4);
        if (recent.length) {
          out.appendChild(el("h3", "", "Recent"));
          var ru = el("ul", "list");
          recent.forEach(function (s) { ru.appendChild(custRow(s)); });
          out.appendChild(ru);
        }
        out.appendChild(el("h3", "", "All customers (" + all.length + ")"));
      }
      var hits = q ? all.filter(function (s) { return RvCust.custMatch(s, q); }) : all;
      var firms = q ? RvCust.btSearch(btGroups(all), q) : [];
      if (firms.length) {
        out.appendChild(el("h3", "", "🏢 Bill To companies"));
        var bu = el("ul", { class: "list", id: "btHits" });
        firms.forEach(function (g) {
          bu.appendChild(el("li", "", el("a", { href: "#/bt/" + encodeURIComponent(g.id) }, "🏢 " + (g.name || "Bill To")),
            el("div", "muted", g.sites.length + " job site" + (g.sites.length === 1 ? "" : "s"))));
        });
        out.appendChild(bu);
      }
      if (q) out.appendChild(el("p", "muted", hits.length + " of " + all.length + " customers"));
      if (!hits.length) { out.appendChild(el("p", "muted", "No systems match \"" + q + "\".")); return; }
      var ul = el("ul", "list");
      hits.slice(0, 300).forEach(function (s) { ul.appendChild(custRow(s)); });
      out.appendChild(ul);
    }
    // Filters 120 ms after the last key.
    box.addEventListener("input", function () {
      clearTimeout(CU.timer);
      CU.timer = setTimeout(function () { CU.q = box.value; fill(); }, 120);
    });
    fill();
    card.appendChild(out);
    main.appendChild(card);
  } };
