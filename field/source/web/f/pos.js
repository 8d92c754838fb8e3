  // --- Purchase orders: the list, each opening its own screen -------------------------------------

  // The office's list as last read; read again when the revision feed's posRev moves on.
  var POL = { list: null, vendors: [], rev: "", loading: false, wait: null, err: "", chip: "open", find: "", stale: true };
  var PO_OPEN = ["draft", "ordered", "partial", ""];
  var PO_CHIPS = [["mine", "Mine"], ["open", "Open"], ["received", "Received"], ["all", "All"]];

  // Resolves once the list is in (or its failure noted); a load under way is the one waited for.
  function posLoad() {
    if (POL.loading) return POL.wait;
    POL.loading = true;
    POL.wait = call("GET", "/api/pos").then(function (j) {
      POL.loading = false;
      POL.err = "";
      POL.list = (j.pos || []).filter(function (p) { return isObj(p) && textOf(p.id); });
      POL.vendors = (j.vendors || []).filter(function (v) { return isObj(v) && textOf(v.id); });
      POL.rev = textOf(j.rev);
      posRedraw();
    }, function (err) {
      POL.loading = false;
      if (err.signin) { signIn({ anyPin: true }); return; }
      POL.err = err.status ? err.message : "No connection to the office - purchase orders show once the phone reaches it.";
      posRedraw();
    });
    return POL.wait;
  }
  // The list shows on its own screen and on a customer's Purchase orders tab.
  function posShown() {
    var r = route();
    return r.screen === "pos" || (r.screen === "s" && r.args[1] === "pos");
  }
  // Coming to the list reads it again (this runs before the router draws it).
  window.addEventListener("hashchange", function () { if (posShown()) POL.stale = true; });
  function posRedraw() { if (posShown()) bgRedraw(); }
  function posRevSeen(rev) { if (POL.list && textOf(rev) && textOf(rev) !== POL.rev) posLoad(); }

  // Made on this phone's technician's name, or for one of his work orders.
  function poMine(p) {
    if (textOf(p.tech).toLowerCase() === textOf(S.me).toLowerCase()) return true;
    return !!textOf(p.orderId) && (S.data.orders || []).some(function (o) { return o.id === p.orderId && mineOrMade(o); });
  }
  function poChip(p, chip) {
    var st = textOf(p.status);
    if (chip === "mine") return poMine(p);
    if (chip === "open") return PO_OPEN.indexOf(st) >= 0;
    if (chip === "received") return st === "received";
    return true;
  }
  function poWords(p) {
    var lines = (Array.isArray(p.lines) ? p.lines : []).map(function (l) { return textOf(l && l.text).trim(); }).filter(Boolean);
    return { first: lines[0] || "", more: Math.max(0, lines.length - 1), all: lines.join(" ") };
  }
  function poCustomer(p) { return textOf(isObj(p.cust) ? p.cust.name : "").trim(); }

  function poItem(p) {
    var li = el("li"), w = poWords(p);
    var a = el("a", { href: "#/po/" + encodeURIComponent(p.id) }, el("b", "", p.id));
    var vendor = textOf(p.vendorName || p.vendor).trim();
    if (vendor) a.appendChild(document.createTextNode(" - " + vendor));
    li.appendChild(a);
    li.appendChild(el("div", "", el("span", "pill" + (p.status === "cancel" ? " bad" : p.status === "received" ? " good" : ""),
      PO_LABELS[textOf(p.status)] || PO_LABELS.draft)));
    var about = [p.forStock === true ? "Stock" : poCustomer(p), textOf(p.orderNo) ? "WO " + textOf(p.orderNo) : "",
      textOf(p.neededBy) ? "needed by " + textOf(p.neededBy) : ""].filter(Boolean).join(" · ");
    if (about) li.appendChild(el("div", "muted", about));
    if (w.first) li.appendChild(el("div", "muted", w.first + (w.more ? " + " + w.more + " more" : "")));
    return li;
  }

  // A card of purchase orders (only: which ones, or all), with the chips and the search.
  function posCard(main, only) {
    var card = el("div", { class: "card", id: "posList" });
    main.appendChild(card);
    if (POL.stale) { POL.stale = false; posLoad(); }
    if (POL.list === null) {
      card.appendChild(el("p", POL.err ? "err" : "muted", POL.err || "Loading…"));
      return;
    }
    if (POL.err) card.appendChild(el("p", "err", POL.err));
    var list = only ? POL.list.filter(only) : POL.list;
    var nav = el("nav", { class: "chips", "aria-label": "Which purchase orders" });
    var holder = el("div");
    var box = el("input", { type: "search", id: "posSearch", placeholder: "Search PO #, vendor, customer or part", "aria-label": "Search purchase orders" });
    box.value = POL.find;
    function fill() {
      POL.find = box.value;
      holder.textContent = "";
      var shown = list.filter(function (p) {
        return poChip(p, POL.chip) && RvCore.textMatch([p.id, p.vendorName, poCustomer(p), textOf(p.orderNo), poWords(p).all].join(" "), box.value);
      });
      if (!shown.length) { holder.appendChild(el("p", "muted", list.length ? "No purchase orders here." : "No purchase orders yet.")); return; }
      var ul = el("ul", "list");
      shown.forEach(function (p) { ul.appendChild(poItem(p)); });
      holder.appendChild(ul);
    }
    PO_CHIPS.forEach(function (c) {
      var n = list.filter(function (p) { return poChip(p, c[0]); }).length;
      var b = button(c[1] + " (" + n + ")", function () { POL.chip = c[0]; drawRoute(true); }, "chip" + (POL.chip === c[0] ? " on" : ""));
      b.id = "posChip-" + c[0];
      b.setAttribute("aria-pressed", POL.chip === c[0] ? "true" : "false");
      nav.appendChild(b);
    });
    box.addEventListener("input", fill);
    card.appendChild(nav);
    card.appendChild(box);
    card.appendChild(holder);
    fill();
  }
  // A customer's Purchase orders tab.
  function posCustomerTab(sys, main) { posCard(main, function (p) { return textOf(p.systemId) === sys.id; }); }

  SCREENS.pos = { draw: function (main) {
    setTitle("Purchase orders", S.me);
    if (poAllowed()) main.appendChild(el("a", { class: "btn wide", id: "posNew", href: "#/po/new" }, "📦 New purchase order"));
    posCard(main, null);
  } };
