  // --- One work order: the customer card and the drives --------------------------------------

  function hmOf(iso) {
    var d = new Date(textOf(iso));
    return isNaN(d.getTime()) ? textOf(iso) : pad2(d.getHours()) + ":" + pad2(d.getMinutes());
  }
  function tripLines(o) {
    return (Array.isArray(o.trips) ? o.trips : []).map(function (t) { return RvWork.tripLine(t, hmOf); }).filter(Boolean);
  }
  function termsText(t) {
    if (!t) return "";
    if (!isObj(t)) return textOf(t);
    return textOf(t.label || t.name) || (t.days !== undefined ? "Net " + t.days : "");
  }

  // Address (opened in the phone's maps), contact, phones, e-mail, who asked, PO / job #, delivery
  // of a key order, terms, the key system on file, and the ways on to the customer. Office texts
  // go in as text.
  function customerCard(o, open) {
    var sys = findSystem(o.systemId), card = el("div", { class: "card", id: "woCust" });
    if (!sys) {
      card.appendChild(el("h3", "", (o.cust && o.cust.name) || "Customer"));
      card.appendChild(el("p", "err", "This work order has no customer on file."));
      if (S.opts.newCusts) card.appendChild(el("a", { class: "btn plain", id: "woNewCust", href: "#/nc?wo=" + encodeURIComponent(o.id) }, "➕ New customer"));
      return card;
    }
    var c = RvCore.contactOf(sys);
    card.appendChild(el("h3", "", sys.customer || sys.id));
    if (sys.site) card.appendChild(el("p", "muted", sys.site));
    var addr = siteAddr(o);
    if (addr) {
      var go = el("a", { href: RvHelp.mapsURL(addr, false, navigator.userAgent), target: "_blank", rel: "noopener", id: "custAddr" }, "📍 " + addr);
      card.appendChild(el("p", "", go));
    }
    smallMap(o, card);
    var who = textOf(c.name).trim();
    if (who) card.appendChild(el("p", "", "Contact: " + who));
    RvCore.contactPhones(sys).forEach(function (p) {
      card.appendChild(el("p", "", p.type + ": ", el("a", { href: "tel:" + p.num.replace(/[^0-9+]/g, "") }, p.num)));
    });
    var mail = textOf(c.email).trim();
    if (mail) card.appendChild(el("p", "", "E-mail: ", el("a", { href: "mailto:" + mail }, mail)));
    var caller = o.caller && textOf(o.caller.name).trim();
    if (caller) {
      card.appendChild(el("p", "", (RvWork.isKeyOrder(o) ? "Ordered by: " : "Caller: ") + caller +
        (textOf(o.caller.phone).trim() ? " · " + textOf(o.caller.phone).trim() : "")));
    }
    if (textOf(o.po).trim()) card.appendChild(el("p", "", "PO / job #: " + textOf(o.po).trim()));
    if (RvWork.isKeyOrder(o) && o.delivery) card.appendChild(el("p", "", "Delivery: " + (isObj(o.delivery) ? textOf(o.delivery.how || o.delivery.method) : textOf(o.delivery))));
    var terms = termsText(sys.terms);
    if (terms) card.appendChild(el("p", "", "Terms: " + terms));
    if (sys.keySetup === "none") card.appendChild(el("p", "err", sys.customer + " has no key system on file."));
    else if (sys.keySetup === "pending") card.appendChild(el("p", "err", "The key shop hasn't set up " + sys.customer + "'s keys yet."));
    else card.appendChild(el("p", "muted", "Key system: " + [sys.platform, sys.keyway].map(textOf).filter(Boolean).join(" · ")));
    var row = el("div", "row");
    row.appendChild(el("a", { class: "btn plain", href: "#/s/" + encodeURIComponent(sys.id) }, "Customer"));
    row.appendChild(el("a", { class: "btn plain", href: "#/ce/" + encodeURIComponent(sys.id) }, "✏️ Edit"));
    if (sys.keySetup !== "none") row.appendChild(el("a", { class: "btn plain", href: "#/s/" + encodeURIComponent(sys.id) + "/keys" }, "Key system"));
    if (open && S.opts.keyOrders) {
      row.appendChild(el("a", { class: "btn plain", href: "#/ko/" + encodeURIComponent(sys.id) + "?wo=" + encodeURIComponent(o.id) }, "Order keys"));
    }
    card.appendChild(row);
    card.appendChild(later.docsBox(sys));
    return card;
  }

  // A small map of the job where today's route placed it (the phone looks nothing up for it).
  function smallMap(o, card) {
    var order = RT.kept && RT.kept.ans && Array.isArray(RT.kept.ans.order) ? RT.kept.ans.order : [];
    var at = order.filter(function (s) { return s && s.id === o.id && isFinite(s.lat) && isFinite(s.lng); })[0];
    if (!at || typeof WMAP === "undefined") return;
    var box = el("div", { class: "routemap", id: "woMap", style: "height:160px" });
    card.appendChild(box);
    WMAP.pick(function () { return call("GET", "/api/maps/settings"); }, loadLeaflet).then(function (L) {
      if (!box.isConnected) return;
      var map = L.map(box, { zoomControl: false, dragging: false, scrollWheelZoom: false });
      if (!L.google) L.tileLayer(OSM_URL, { maxZoom: 19, attribution: OSM_ATTR }).addTo(map);
      L.marker([at.lat, at.lng], { icon: L.divIcon({ className: "rpin", html: "📍", iconSize: [24, 24] }) }).addTo(map);
      map.setView([at.lat, at.lng], 15);
    }, function () { box.textContent = "The map couldn't load."; });
  }

  // The customer's tabs with this work order as the first, open one.
  function custTabRow(o) {
    var sys = findSystem(o.systemId);
    if (!sys) return null;
    var row = el("nav", { class: "chips", id: "woTabs", "aria-label": "Customer" });
    row.appendChild(el("a", { class: "chip on", href: "#/wo/" + encodeURIComponent(o.id), "aria-current": "page" }, "WO " + (o.no || o.id)));
    RvWork.custTabs(sys).forEach(function (t) {
      row.appendChild(el("a", { class: "chip", href: "#/s/" + encodeURIComponent(sys.id) + "/" + t[0] + "?wo=" + encodeURIComponent(o.id) }, t[1]));
    });
    return row;
  }
