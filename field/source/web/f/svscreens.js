  // --- Door-and-lock surveys: the survey module, the list and one survey -------------------------

  // The screens edit the phone's own copies (svcopies.js); every change goes out through the outbox.
  var SV = RvSurveys.make({
    kv: kv, outbox: outbox,
    call: function (m, p, b) { return call(m, p, b, 20000); },
    now: function () { return Date.now(); }, rand: Math.random, tech: function () { return S.me; },
    later: function (fn, ms) { return setTimeout(fn, ms); }, cancel: function (h) { clearTimeout(h); },
    urlOf: function (blob) { try { return URL.createObjectURL(blob); } catch (e) { return ""; } },
    release: function (u) { try { URL.revokeObjectURL(u); } catch (e) { /* gone already */ } },
    hooks: { toast: toast, redraw: svRedraw, gone: svGone, typing: typing },
  });
  window.RvSurveys = Object.assign(window.RvSurveys || {}, { summaries: SV.summaries, create: SV.create, remapOrder: SV.remapOrder });
  (function wireOutbox() {
    var h = outbox.h, pending = h.pending;
    h.surveySaved = SV.saved;
    h.photoSaved = SV.photoSaved;
    h.forgetSurvey = SV.forget;
    h.deletedHere = SV.wasDeleted;
    h.pending = function (item) { if (pending) pending(item); SV.notePending(item); };
    // The photos waiting in an outbox opened before this part ran.
    outbox.list().forEach(function (item) { SV.notePending(item); });
  })();

  var SVU = { filter: "mine", search: "", openErr: {}, opening: {}, redrawWhy: "", custSearch: "", typeCust: {} };
  var SVR = RvSvRules;

  function svRoute() {
    var r = route();
    return r.screen === "sv" ? { id: r.args[0], sub: r.args[1] || "", oid: r.args[2] || "" } : null;
  }
  // A redraw asked while a box has the focus waits until the technician leaves it.
  function svRedraw(id, why) {
    var r = route();
    if (r.screen === "surveys") { drawRoute(true); return; }
    var at = svRoute();
    if (!at || at.id !== id) return;
    if (why === "photo") { drawRoute(true); return; }
    if (typing()) { SVU.redrawWhy = SVU.redrawWhy === "pulled" ? "pulled" : why; return; }
    svRedrawNow(why);
  }
  function svRedrawNow(why) {
    var at = svRoute(), c = at && SV.copyOf(at.id);
    SVU.redrawWhy = "";
    if (!c) return;
    if (at.sub === "o" && !svOpening(c.data, at.oid)) {
      toast("This opening was deleted at the office.");
      location.hash = "#/sv/" + encodeURIComponent(at.id);
      return;
    }
    if (why === "pulled") toast("Updated with changes made at the office.");
    drawRoute(true);
  }
  document.addEventListener("focusout", function () {
    setTimeout(function () { if (SVU.redrawWhy && !typing()) svRedrawNow(SVU.redrawWhy); }, 0);
  });
  function svGone(id) {
    var at = svRoute();
    if (at && at.id === id) location.hash = "#/surveys";
    else if (route().screen === "surveys") drawRoute(true);
  }
  // The app's revision check saw the surveys change: the list is stale and an open survey pulls.
  setInterval(function () {
    var at = svRoute();
    if (S.surveysStale) {
      S.surveysStale = false;
      SV.markStale();
      if (at) SV.pullIfDue(at.id, true);
      else if (route().screen === "surveys") drawRoute(true);
    } else if (at && S.online) SV.pullIfDue(at.id, false);
  }, 2000);

  function svOpening(s, oid) {
    return (s.openings || []).filter(function (o) { return o && o.id === oid; })[0] || null;
  }
  function svCustName(s) {
    var sys = s.systemId ? findSystem(s.systemId) : null;
    return (sys && sys.customer) || textOf(s.customer && s.customer.name).trim();
  }
  function svWhen(t) {
    var d = new Date(t);
    return isNaN(d) ? "" : d.toLocaleDateString() + " " + d.toLocaleTimeString([], { hour: "numeric", minute: "2-digit" });
  }
  function svPlural(n, w) { return SVR.plural(n, w); }

  // A text box, text area, drop-down or check box bound to a field of the copy. Typing saves
  // 700 ms after the last key; leaving the box sends at once.
  function svBox(id, holder, key, label, opt) {
    opt = opt || {};
    var wrap = el("label", "svf");
    wrap.appendChild(el("span", "muted", label));
    var box = el(opt.area ? "textarea" : "input");
    box.id = "svf-" + (opt.idPart || "") + key;
    if (!opt.area) box.type = opt.type || "text";
    if (opt.max) box.maxLength = opt.max;
    box.value = textOf(holder[key]);
    box.defaultValue = box.value;
    box.addEventListener("input", function () {
      holder[key] = box.value;
      SV.changed(id, true);
      if (opt.onInput) opt.onInput(box.value);
    });
    box.addEventListener("blur", function () { SV.flushNow(id); });
    wrap.appendChild(box);
    return wrap;
  }

  // A work order's quotes and surveys, with a survey started for the job and a quote made for its
  // customer (linked to the job).
  addWoCard(function (o) {
    if (!o || !o.id) return null;
    if (SV.needsList()) SV.refresh().then(function () { if (route().screen === "wo") bgRedraw(); }, function () {});
    if (!QT.list && !QT.loading) loadQuotes().then(function () { if (route().screen === "wo") bgRedraw(); }, function () {});
    var card = el("div", { class: "card", id: "woQS" }, el("h3", "", "📝 Quotes & Surveys"));
    var surveys = SV.summaries().filter(function (s) { return s.orderId === o.id; });
    var quotes = (QT.list || []).filter(function (q) { return q.fromOrder === o.id || q.orderId === o.id; });
    if (quotes.length) card.appendChild(quoteListEl(quotes));
    if (surveys.length) {
      var ul = el("ul", "list");
      surveys.forEach(function (s) { ul.appendChild(svItem(s)); });
      card.appendChild(ul);
    }
    if (!quotes.length && !surveys.length) card.appendChild(el("p", "muted", QT.list ? "No quotes or surveys for this job yet." : "Loading the quotes…"));
    var start = button("📋 Start a survey for this job", function () {
      var id = SV.newId();
      SV.create(id, { order: o, label: textOf(o.type).trim() || "Survey", orderCust: o.cust });
      location.hash = "#/sv/" + id;
    }, "btn plain");
    start.id = "woSurvey";
    var quote = el("a", { class: "btn plain", id: "woMakeQuote", href: "#/q/new?wo=" + encodeURIComponent(o.id) }, "📝 Make a quote for this customer");
    card.appendChild(el("div", "row", start, quote));
    return card;
  });

  // --- The list -------------------------------------------------------------------------------

  function svTabs(on) {
    var bar = el("div", "tabs");
    [["📝 Quotes", "#/quotes"], ["📋 Surveys", "#/surveys"], ["📎 Documents", "#/pdocs"]].forEach(function (t) {
      var a = el("a", "tab" + (t[1] === on ? " on" : ""), t[0]);
      a.href = t[1];
      bar.appendChild(a);
    });
    return bar;
  }

  SCREENS.surveys = { draw: function (main) {
    setTitle("Quotes & surveys", "door & lock surveys");
    main.appendChild(svTabs("#/surveys"));
    if (SV.needsList()) SV.refresh().then(function () { if (route().screen === "surveys") drawRoute(true); }, function (err) {
      if (err && err.signin) signIn({ anyPin: true });
    });
    var card = el("div", "card");
    var add = button("📋 New survey", function () {
      var id = SV.newId();
      SV.create(id, {});
      location.hash = "#/sv/" + id;
    }, "btn wide");
    add.id = "svNew";
    card.appendChild(add);
    var all = SV.summaries(), me = S.me.toLowerCase();
    var FILTERS = [["mine", "Mine", function (s) { return textOf(s.createdBy).toLowerCase() === me; }],
      ["open", "In progress", function (s) { return s.status !== "submitted"; }],
      ["sent", "Sent to office", function (s) { return s.status === "submitted"; }],
      ["all", "Everyone's", function () { return true; }]];
    var chips = el("div", "chips");
    FILTERS.forEach(function (f) {
      var b = button(f[1] + " (" + all.filter(f[2]).length + ")", function () { SVU.filter = f[0]; drawRoute(true); },
        "chip" + (SVU.filter === f[0] ? " on" : ""));
      b.id = "svChip-" + f[0];
      chips.appendChild(b);
    });
    card.appendChild(chips);
    var search = el("input");
    search.id = "svSearch";
    search.type = "search";
    search.placeholder = "Search customer or title";
    search.value = SVU.search;
    card.appendChild(search);
    var ul = el("ul", "list");
    ul.id = "svList";
    function fill() {
      ul.textContent = "";
      var test = FILTERS.filter(function (f) { return f[0] === SVU.filter; })[0][2];
      var rows = all.filter(test).filter(function (s) {
        return RvCore.textMatch([RvSurveys.listName(s, S.data.systems), s.title, s.createdBy].join(" "), SVU.search);
      });
      rows.forEach(function (s) { ul.appendChild(svItem(s)); });
      if (!rows.length) ul.appendChild(el("li", "muted", SV.needsList() ? "Loading…" : "No surveys here."));
    }
    search.addEventListener("input", function () { SVU.search = search.value; fill(); });
    fill();
    card.appendChild(ul);
    main.appendChild(card);
  } };

  function svItem(s) {
    var li = el("li", "svitem");
    var a = el("a", "", RvSurveys.listName(s, S.data.systems));
    a.href = "#/sv/" + encodeURIComponent(s.id);
    li.appendChild(a);
    var n = Number(s.openings) || 0, p = Number(s.photos) || 0;
    li.appendChild(el("div", "", [textOf(s.title), svPlural(n, "opening"), svPlural(p, "photo")].filter(Boolean).join(" · ")));
    li.appendChild(el("div", "muted", [textOf(s.createdBy), svWhen(s.updated)].filter(Boolean).join(" · ")));
    var pills = el("div", "pills");
    pills.appendChild(el("span", "pill" + (s.status === "submitted" ? " ok" : ""), s.status === "submitted" ? "Sent to office" : "In progress"));
    if (SV.waits(s.id)) pills.appendChild(el("span", "pill warn", "⏳ not all saved yet"));
    li.appendChild(pills);
    return li;
  }

  // --- One survey -----------------------------------------------------------------------------

  // Opens the copy (memory, waiting save, office, cache) and draws once it is there.
  function svWithCopy(main, id, draw) {
    if (!RvSurveys.ID_RE.test(id || "")) { location.hash = "#/surveys"; return; }
    var r = route();
    if ("new" in r.query && !SV.copyOf(id)) {
      SV.create(id, {});
      history.replaceState(null, "", "#/sv/" + id);
    }
    var c = SV.copyOf(id);
    if (c) { SV.pullIfDue(id, false); return draw(c); }
    if (SVU.openErr[id]) {
      var card = el("div", "card");
      card.appendChild(el("p", "err", SVU.openErr[id]));
      card.appendChild(button("All surveys", function () { location.hash = "#/surveys"; }));
      main.appendChild(card);
      delete SVU.openErr[id];
      return;
    }
    setTitle("Door & lock survey");
    main.appendChild(el("p", "card", "Opening the survey…"));
    SV.open(id).then(function () {
      if (svRoute() && svRoute().id === id) drawRoute(true);
    }, function (err) {
      if (err && err.signin) return signIn({ anyPin: true });
      if (err && err.status === 410) SV.forget(id);
      SVU.openErr[id] = SV.openError(err);
      if (svRoute() && svRoute().id === id) drawRoute(true);
    });
  }

  SCREENS.sv = { draw: function (main, r) {
    var id = r.args[0];
    svWithCopy(main, id, function (c) {
      if (r.args[1] === "o") return svDrawOpening(main, id, c, r.args[2]);
      if (r.args[1] === "report") return svDrawReport(main, id, c);
      svDrawSurvey(main, id, c);
    });
  } };

  function svDrawSurvey(main, id, c) {
    var s = c.data, sent = s.status === "submitted";
    setTitle(svCustName(s) || "Door & lock survey", "Door & lock survey" + (sent ? " · sent to office" : ""));
    var head = el("div", "card");
    if (sent) head.appendChild(el("p", "ok", "Sent to the office " + svWhen(s.submittedAt || s.updated) +
      ". You can still add to it - changes are saved for the office too."));
    head.appendChild(svBox(id, s, "title", "Survey name", { max: 300 }));
    if (s.orderId) {
      var wo = el("a", "", "Work order");
      var order = (S.data.orders || []).filter(function (o) { return o.id === s.orderId; })[0];
      if (order) wo.textContent = orderTitle(order);
      wo.href = "#/wo/" + encodeURIComponent(s.orderId);
      head.appendChild(wo);
    }
    head.appendChild(el("p", "muted", "Started by " + (textOf(s.createdBy) || S.me) + " · " + svWhen(s.created)));
    main.appendChild(head);
    main.appendChild(svCustomerCard(id, c));
    var notes = el("div", "card");
    notes.appendChild(svBox(id, s, "notes", "Notes for the office", { area: true }));
    notes.appendChild(svBox(id, s, "custNotes", "Notes for the customer", { area: true }));
    main.appendChild(notes);
    main.appendChild(svPlansCard(id, c));
    main.appendChild(svOpeningsCard(id, c));
    var quotesCard = svQuotesCard(id, c);
    if (quotesCard) main.appendChild(quotesCard);
    main.appendChild(svActionsCard(id, c));
  }

  function svCustomerCard(id, c) {
    var s = c.data, card = el("div", "card");
    card.id = "svCust";
    card.appendChild(el("h3", "", "Customer"));
    var sys = s.systemId ? findSystem(s.systemId) : null;
    if (sys) {
      card.appendChild(el("b", "", sys.customer || sys.id));
      var ct = RvCore.contactOf(sys), phones = RvCore.contactPhones(sys);
      [sys.site, RvCore.contactAddress(sys), sys.regNo ? "Reg # " + sys.regNo : "", ct.name, phones.length ? phones[0].num : ""].forEach(function (line) {
        if (textOf(line).trim()) card.appendChild(el("div", "muted", textOf(line)));
      });
      card.appendChild(button("Change", function () { s.systemId = ""; SV.changed(id, false); drawRoute(true); }, "btn plain"));
      if (sys.keySetup !== "none") {
        var ks = el("a", "", "Key schedule");
        ks.href = "#/s/" + encodeURIComponent(sys.id) + "/keys";
        card.appendChild(ks);
      }
      return card;
    }
    var find = el("input");
    find.id = "svCustFind";
    find.type = "search";
    find.placeholder = "Find the customer on file";
    find.value = SVU.custSearch;
    var hits = el("ul", "list");
    function fill() {
      hits.textContent = "";
      var q = find.value.trim();
      if (!q) return;
      var found = (S.data.systems || []).filter(function (x) {
        var phones = RvCore.contactPhones(x).map(function (p) { return p.num; });
        return RvCore.textMatch([x.customer, x.site, x.regNo, RvCore.contactAddress(x)].concat(phones).join(" "), q);
      }).slice(0, 8);
      found.forEach(function (x) {
        var li = el("li"), b = button(x.customer || x.id, function () {
          s.systemId = x.id;
          SVU.custSearch = "";
          SV.changed(id, false);
          drawRoute(true);
        }, "btn plain");
        li.appendChild(b);
        if (x.site) li.appendChild(el("span", "muted", " " + x.site));
        hits.appendChild(li);
      });
      if (!found.length) hits.appendChild(el("li", "muted", "No customer on file matches."));
    }
    find.addEventListener("input", function () { SVU.custSearch = find.value; fill(); });
    card.appendChild(find);
    fill();
    card.appendChild(hits);
    var cust = s.customer = s.customer && typeof s.customer === "object" ? s.customer : {};
    var typed = SVU.typeCust[id] || Object.keys(cust).some(function (k) { return textOf(cust[k]).trim(); });
    if (!typed) {
      card.appendChild(button("➕ Not on file - type in the details", function () { SVU.typeCust[id] = true; drawRoute(true); }, "btn plain"));
      return card;
    }
    [["name", "Customer / business"], ["site", "Site / building"], ["addr1", "Street address"], ["addr2", "Suite #"], ["city", "City"],
      ["state", "State", 20], ["zip", "ZIP"], ["contact", "Contact person"], ["phone", "Phone", 0, "tel"], ["email", "Email", 0, "email"]]
      .forEach(function (f) { card.appendChild(svBox(id, cust, f[0], f[1], { idPart: "c-", max: f[2] || 200, type: f[3] })); });
    if (S.opts.newCusts) {
      var nc = el("a", "btn plain", "➕ Save as a new customer");
      nc.href = "#/nc?sv=" + encodeURIComponent(id);
      card.appendChild(nc);
    }
    return card;
  }

  // A photo or plan tile: the phone's own picture while it waits, else the office's small copy.
  function svPicSrc(id, p, full) {
    var w = SV.pendingPic(p.id);
    if (w) return (full ? w.full : w.thumb) || w.full || "";
    return RVB + "/api/survey/photo?s=" + encodeURIComponent(id) + "&p=" + encodeURIComponent(p.id) + (full ? "" : "&t=1");
  }
  function svTile(id, p, onRemove, question, list, at) {
    var tile = el("div", "svtile");
    var pdf = p.type === "pdf" || /\.pdf$/i.test(textOf(p.name));
    if (pdf) {
      var a = el("a", "svpdf", "📄 " + (textOf(p.name) || "Floor plan.pdf"));
      a.href = svPicSrc(id, p, true);
      a.target = "_blank";
      tile.appendChild(a);
    } else {
      var img = el("img");
      img.alt = "";
      img.src = svPicSrc(id, p, false);
      img.addEventListener("click", function () { svViewer(id, list, at); });
      tile.appendChild(img);
    }
    if (SV.pendingPic(p.id)) tile.appendChild(el("span", "pill warn", "⏳"));
    var cap = el("input");
    cap.id = "svcap-" + p.id;
    cap.placeholder = "Caption";
    cap.value = textOf(p.caption);
    cap.defaultValue = cap.value;
    cap.addEventListener("input", function () { p.caption = cap.value; SV.changed(id, true); });
    cap.addEventListener("blur", function () { SV.flushNow(id); });
    tile.appendChild(cap);
    var x = button("✕", function () { if (confirm(question)) { onRemove(p); drawRoute(true); } }, "btn plain x");
    x.setAttribute("aria-label", "Remove");
    tile.appendChild(x);
    return tile;
  }
  // The full-screen viewer: a swipe of more than 60 pixels moves to the next or previous picture.
  function svViewer(id, list, at) {
    var pics = list.filter(function (p) { return p.type !== "pdf"; });
    var i = Math.max(0, pics.indexOf(list[at]));
    var cover = el("div", "svview"), img = el("img");
    function show() { img.src = svPicSrc(id, pics[i], true); }
    var x0 = null;
    cover.addEventListener("touchstart", function (e) { x0 = e.touches[0].clientX; });
    cover.addEventListener("touchend", function (e) {
      if (x0 === null) return;
      var dx = e.changedTouches[0].clientX - x0;
      x0 = null;
      if (Math.abs(dx) > 60) { i = (i + (dx < 0 ? 1 : pics.length - 1)) % pics.length; show(); }
    });
    cover.appendChild(img);
    cover.appendChild(button("✕", function () { cover.remove(); }, "btn plain x"));
    document.body.appendChild(cover);
    show();
  }

  // The picture buttons: a file picker that first sends what waits, then prepares the picture.
  function svPicButtons(id, plans, onPick) {
    var row = el("div", "btnrow");
    var kinds = [["📷 Take photo", "image/*", true], ["🖼 Add from photos", "image/*", false]];
    if (plans) kinds.push(["📄 Add PDF / file", "application/pdf,image/*", false]);
    kinds.forEach(function (k) {
      var input = el("input");
      input.type = "file";
      input.accept = k[1];
      if (k[2]) input.setAttribute("capture", "environment");
      input.hidden = true;
      input.className = "svpick";
      input.setAttribute("aria-label", k[0]);
      input.addEventListener("change", function () {
        var f = input.files && input.files[0];
        input.value = "";
        if (!f) return;
        svPrepare(f, plans).then(onPick, function (e) { toast(e.message, "bad"); });
      });
      row.appendChild(input);
      row.appendChild(button(k[0], function () { SV.flushNow(id); input.click(); }, "btn plain"));
    });
    return row;
  }

  function svPlansCard(id, c) {
    var s = c.data, card = el("div", "card"), plans = (s.plans || []).filter(Boolean);
    card.id = "svPlans";
    card.appendChild(el("h3", "", "Floor plans & layouts (" + plans.length + ")"));
    var grid = el("div", "svgrid");
    plans.forEach(function (p, i) {
      grid.appendChild(svTile(id, p, function () { SV.removePhoto(id, p.id); }, "Remove this floor plan from the survey?", plans, i));
    });
    card.appendChild(grid);
    card.appendChild(svPicButtons(id, true, function (pic) { SV.addPlan(id, pic); drawRoute(true); }));
    return card;
  }

  function svOpeningName(s, o) {
    var at = (s.openings || []).indexOf(o);
    return textOf(o.door).trim() ? "Door " + textOf(o.door).trim() : "Opening " + (at + 1);
  }
  function svNewOpening(id, c, make) {
    var s = c.data, last = (s.openings || []).slice(-1)[0];
    var o = make(SV.newId(), last);
    if (!Array.isArray(s.openings)) s.openings = [];
    s.openings.push(o);
    SV.changed(id, false);
    return o;
  }

  function svOpeningsCard(id, c) {
    var s = c.data, card = el("div", "card"), list = (s.openings || []).filter(Boolean);
    card.id = "svOpenings";
    var photos = 0;
    list.forEach(function (o) { photos += (o.photos || []).length; });
    card.appendChild(el("h3", "", "Openings (" + list.length + ")" + (photos ? " · " + svPlural(photos, "photo") : "")));
    var ul = el("ul", "list");
    list.forEach(function (o) {
      var li = el("li", "svop"), a = el("a");
      a.href = "#/sv/" + encodeURIComponent(id) + "/o/" + encodeURIComponent(o.id);
      var last = (o.photos || []).slice(-1)[0];
      if (last) {
        var img = el("img", "svthumb");
        img.alt = "";
        img.src = svPicSrc(id, last, false);
        a.appendChild(img);
        a.appendChild(el("span", "pill", String(o.photos.length)));
      }
      a.appendChild(el("b", "", svOpeningName(s, o)));
      li.appendChild(a);
      [textOf(o.location), [o.lockBrand, o.lockType, o.cylinder].map(textOf).filter(Boolean).join(" · "),
        textOf(o.existingKey) || textOf(o.newKey) ? textOf(o.existingKey) + " → " + textOf(o.newKey) : "",
        [o.condition, o.action].map(textOf).filter(Boolean).join(" · "), o.imported ? "on key schedule" : ""]
        .forEach(function (line) { if (line) li.appendChild(el("div", "muted", line)); });
      ul.appendChild(li);
    });
    if (!list.length) ul.appendChild(el("li", "muted", "No openings yet. Add one for each door, gate or cabinet you survey."));
    card.appendChild(ul);
    function go(o) { location.hash = "#/sv/" + encodeURIComponent(id) + "/o/" + encodeURIComponent(o.id); }
    var add = button("+ Add opening", function () {
      go(svNewOpening(id, c, function (oid, lastO) {
        var o = { id: oid, photos: [] }, d = SVR.nextDoor(lastO && lastO.door);
        if (d) o.door = d;
        return o;
      }));
    });
    add.id = "svAddOpening";
    card.appendChild(add);
    if (list.length) {
      var cp = button("+ Copy the last opening", function () { go(svNewOpening(id, c, SVR.copyOpening)); }, "btn plain");
      cp.id = "svCopyOpening";
      card.appendChild(cp);
    }
    return card;
  }
