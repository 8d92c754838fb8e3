  // --- One customer's page ------------------------------------------------------------------------

  function whenText(iso) {
    var d = new Date(textOf(iso));
    return isNaN(d.getTime()) ? textOf(iso) : ymd(d);
  }
  // When and by whom a customer was added, from the field, from the office or on the key shop's PC.
  function addedText(sys) {
    var ff = isObj(sys.fromField) ? sys.fromField : {}, fz = isObj(sys.fromZuriredu) ? sys.fromZuriredu : {};
    var at = textOf(ff.at) || textOf(fz.at) || textOf(sys.created), by = textOf(ff.tech) || textOf(fz.by) || "zuriredu";
    return "Added " + (at ? whenText(at) + " " : "") + "by " + by +
      (textOf(fz.callType) && sys.keySetup === "none" ? " from a " + textOf(fz.callType) + " call" : "") + ".";
  }
  // The key system's card: a job site attached to a master shows the master's.
  function sigCardOf(sys) {
    var m = sys.keySys ? findSystem(sys.keySys) : null;
    return (m && !m.keySys ? m.sigCard : sys.sigCard) || {};
  }

  function overview(sys, main) {
    if (sys.keySetup === "pending") {
      main.appendChild(el("div", { class: "card warn", id: "custNote" },
        el("p", "", el("b", "", "New customer - waiting for the key shop to set up the keys.")),
        el("p", "", addedText(sys) + " You can survey it now from the Surveys tab; keys can be ordered once the shop has set them up.")));
    } else if (sys.keySetup === "none") {
      main.appendChild(el("div", { class: "card", id: "custNote" },
        el("p", "", el("b", "", "Customer only - no key system on file.")),
        el("p", "", addedText(sys) + " Call the shop if they need keys.")));
    }
    var open = (S.data.orders || []).filter(function (o) { return o.systemId === sys.id && o.status !== "done" && o.status !== "cancel"; });
    if (open.length) {
      var oc = el("div", { class: "card", id: "custOrders" }, el("h3", "", "Open work orders"));
      oc.appendChild(orderList(open));
      main.appendChild(oc);
    }
    var row = el("div", "row");
    row.appendChild(el("a", { class: "btn", id: "custNewQuote", href: "#/q/new?sys=" + encodeURIComponent(sys.id) }, "📝 New quote"));
    if (S.opts.newWOs) row.appendChild(el("a", { class: "btn", href: "#/nw/" + encodeURIComponent(sys.id) }, "🛠 New work order"));
    if (S.opts.keyOrders && !sys.keySetup) row.appendChild(el("a", { class: "btn", href: "#/ko/" + encodeURIComponent(sys.id) }, "🔑 Order keys"));
    if (row.childNodes.length) main.appendChild(row);
    if (sys.keySetup !== "none") {
      var card = sigCardOf(sys), names = (Array.isArray(card.authorized) ? card.authorized : textOf(card.authorized).split(/[\n;]/))
        .map(function (a) { return (typeof a === "string" ? a : textOf(isObj(a) ? a.name : "")).trim(); }).filter(Boolean);
      var kc = el("div", { class: "card", id: "custKeys" });
      kc.appendChild(el("h3", "", "Registration #"));
      kc.appendChild(el("p", "", textOf(sys.regNo).trim() || "None recorded"));
      kc.appendChild(el("h3", "", "Authorized to request keys"));
      kc.appendChild(el("p", "", names.length ? names.join(", ") : "No names listed."));
      var signed = textOf(card.signed || card.signedAt || card.date);
      kc.appendChild(el("p", "muted", card.notRequired ? "No signature card required - not a restricted system"
        : card.onFile || signed ? "Signature card on file" + (signed ? " · signed " + whenText(signed) : "") : "No signature card on file"));
      main.appendChild(kc);
    }
    if (isThird(sys)) {
      var b = sys.billTo, bc = el("div", { class: "card", id: "custBilled" }, el("h3", "", "Billed to"));
      bc.appendChild(el("p", "", el("b", "", textOf(b.name))));
      [b.attn ? "Attn: " + textOf(b.attn) : "", [b.addr1, b.addr2, b.city, b.state, b.zip].map(textOf).filter(Boolean).join(", "),
        textOf(b.phone) ? RvCore.fmtPhone(textOf(b.phone)) : "", textOf(b.email)].filter(Boolean)
        .forEach(function (line) { bc.appendChild(el("p", "", line)); });
      if (SCREENS.bt) bc.appendChild(el("a", { class: "btn plain", href: "#/bt/" + encodeURIComponent(sysBtId(sys)) }, "🏢 Open"));
      main.appendChild(bc);
    }
    main.appendChild(contactCard(sys));
    if (sys.keySetup !== "none") main.appendChild(lockSystemCard(sys));
  }

  function contactCard(sys) {
    var c = RvCore.contactOf(sys);
    var card = el("div", { class: "card", id: "custContact" });
    var head = el("div", "row", el("h3", "", "Customer contact"));
    if (SCREENS.ce) head.appendChild(el("a", { class: "btn plain small", href: "#/ce/" + encodeURIComponent(sys.id) }, "✏️ Edit"));
    card.appendChild(head);
    card.appendChild(el("p", "", el("b", "", textOf(sys.customer) || "Untitled"), textOf(sys.site) ? " · " + textOf(sys.site) : ""));
    if (textOf(c.name).trim()) card.appendChild(el("p", "", "Contact: " + textOf(c.name)));
    var addr = [c.addr1, c.addr2, c.city, [c.state, c.zip].map(textOf).filter(Boolean).join(" ")].map(textOf).filter(function (x) { return x.trim(); }).join(", ");
    if (addr) card.appendChild(el("p", "", el("a", { href: RvHelp.mapsURL(addr, false, navigator.userAgent), target: "_blank", rel: "noopener" }, "📍 " + addr)));
    RvCore.contactPhones(sys).forEach(function (p) {
      card.appendChild(el("p", "", p.type + ": ",
        el("a", { href: "tel:" + p.num.replace(/\s*(?:x|ext\.?|extension)\s*\d+\s*$/i, "").replace(/[^0-9+]/g, "") }, RvCore.fmtPhone(p.num))));
    });
    if (textOf(c.email).trim()) card.appendChild(el("p", "", "E-mail: ", el("a", { href: "mailto:" + textOf(c.email).trim() }, textOf(c.email).trim())));
    var terms = RvCust.termsOf(sys);
    card.appendChild(el("p", "", el("span", { class: "pill " + terms.pill, id: "custTerms" }, terms.label)));
    card.appendChild(docsBox(sys));
    return card;
  }

  // Surveys: every survey of this customer, anyone's, newest first, and one started here.
  function surveysTab(sys, main) {
    if (SV.needsList()) SV.refresh().then(function () { if (route().screen === "s") bgRedraw(); }, function () {});
    var card = el("div", { class: "card", id: "custSurveys" });
    var add = button("📋 New survey here", function () {
      var id = SV.newId();
      SV.create(id, { systemId: sys.id });
      location.hash = "#/sv/" + id;
    }, "btn");
    add.id = "custNewSurvey";
    card.appendChild(add);
    var list = SV.summaries().filter(function (s) { return s.systemId === sys.id; });
    if (!list.length) {
      card.appendChild(el("p", "muted", SV.needsList() ? "Loading…" : "No surveys for this customer yet."));
    } else {
      var open = list.filter(function (s) { return s.status !== "submitted"; }).length;
      card.appendChild(el("p", { id: "custSurveyCount" }, svPlural(list.length, "survey") + (open ? " · " + open + " in progress" : "")));
      var ul = el("ul", "list");
      list.forEach(function (s) { ul.appendChild(svItem(s)); });
      card.appendChild(ul);
    }
    main.appendChild(card);
  }

  SCREENS.s = { draw: function (main, r) {
    var sys = findSystem(r.args[0]);
    if (!sys) throw new Error("This customer isn't on this phone.");
    noteSeen(sys.id);
    noteRecent(sys.id);
    CE = null;
    var tab = RvCore.customerTab(sys, r.args[1]);
    var name = textOf(sys.customer).trim() || "Untitled";
    setTitle(name, [textOf(sys.site), sys.regNo ? "Reg # " + textOf(sys.regNo) : "", "view only"].filter(Boolean).join(" · "));
    var nav = el("nav", { class: "chips", id: "custTabs", "aria-label": "Customer" });
    // Opened from a work order: its tab comes first and leads back to it.
    var wo = textOf(r.query.wo), back = wo && (S.data.orders || []).some(function (o) { return o.id === wo; }) ? "?wo=" + encodeURIComponent(wo) : "";
    if (back) nav.appendChild(el("a", { class: "chip", id: "custWoTab", href: "#/wo/" + encodeURIComponent(wo) }, "🛠 Work order"));
    RvWork.custTabs(sys).forEach(function (t) {
      nav.appendChild(el("a", { class: "chip" + (t[0] === tab ? " on" : ""), href: "#/s/" + encodeURIComponent(sys.id) + "/" + t[0] + back,
        "aria-current": t[0] === tab ? "page" : null }, t[1]));
    });
    main.appendChild(nav);
    if (tab === "info") overview(sys, main);
    else if (tab === "keys") keysTab(sys, main);
    else if (tab === "doors") doorsTab(sys, main);
    else if (tab === "records") recordsTab(sys, main);
    else if (tab === "pinning") pinningTab(sys, main);
    else if (tab === "card") sigCardTab(sys, main);
    else if (tab === "surveys") surveysTab(sys, main);
    else if (tab === "quotes") main.appendChild(el("div", "card", RvQuotesUI.forCustomer(sys.id)));
    else if (tab === "pos") posCustomerTab(sys, main);
    else if (tab === "invoices") {
      var card = el("div", "card");
      invoicesTab(sys, card);
      main.appendChild(card);
    }
  } };
