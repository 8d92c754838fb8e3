  // --- Work orders: home, all of mine, one work order and its actions ---------------------------

  var NO_SIGNAL_SAVE = "Not saved - no connection to the office. Try again when you have signal.";
  // The parts status feed (null: no PO data, as when the office doesn't answer it).
  var woStatus = null;
  function woCtx() {
    return { today: today(), now: Date.now(), wostatus: woStatus, droute: S.data && S.data.zurireduRoute };
  }
  function myOpenSorted() { return RvWork.homeSort(RvWork.myOpen(S.data.orders, S.me, woCtx()), woCtx()); }
  function mineOrMade(o) {
    return RvWork.assigned(o, S.me) || (o.fromField && textOf(o.fromField.tech).toLowerCase() === textOf(S.me).toLowerCase());
  }
  function pill(text, cls) { return el("span", "pill" + (cls ? " " + cls : ""), text); }

  // A list item: number, customer, type, where, and its pills; office texts as text.
  function orderItem(o) {
    var li = el("li"), ctx = woCtx(), late = RvWork.overdue(o, ctx);
    if (o.priority === "emergency" || o.priority === "urgent" || late) li.className = "hot";
    var a = el("a", "", orderTitle(o));
    a.href = "#/wo/" + encodeURIComponent(o.id);
    li.appendChild(a);
    var sys = findSystem(o.systemId);
    var keys = RvWork.isKeyOrder(o) ? RvWork.keysText(o.keys) : "";
    li.appendChild(el("div", "muted", RvWork.typeShort(o.type) + (keys ? " - " + keys : "")));
    var where = RvCore.contactAddress(sys, true);
    if (where) li.appendChild(el("div", "muted", where));
    var pills = el("div", "pills");
    if (RvWork.assigned(o, S.me) && !RvCore.isClosed(o.status) && seen().indexOf(o.id) < 0) pills.appendChild(pill("NEW", "new"));
    if (o.priority === "emergency") pills.appendChild(pill("Emergency", "bad"));
    if (o.priority === "urgent") pills.appendChild(pill("Urgent", "warn"));
    pills.appendChild(pill(RvCore.statusLabel(o.status)));
    if (late) pills.appendChild(pill("Overdue", "bad"));
    li.appendChild(pills);
    return li;
  }
  function orderItems(list) {
    var ul = el("ul", "list");
    list.forEach(function (o) { ul.appendChild(orderItem(o)); });
    return ul;
  }

  // Cards a later screen adds to home: (main) → element or null, drawn below the quick buttons.
  var HOME_CARDS = [];
  function addHomeCard(fn) { HOME_CARDS.push(fn); }
  // Made by me in the field, open, given to another technician, not waiting on a quote.
  function madeForOthers() {
    return (S.data.orders || []).filter(function (o) {
      return mineOrMade(o) && !RvWork.assigned(o, S.me) && textOf(o.tech).trim() && !RvCore.isClosed(o.status) && o.quoteWait !== true;
    });
  }
  function listCard(title, list, id) {
    if (!list.length) return null;
    var c = el("div", { class: "card", id: id }, el("h2", "", title + " (" + list.length + ")"));
    c.appendChild(orderItems(list));
    return c;
  }
  function notifyOffer() {
    if (!window.Notification || Notification.permission !== "default") return null;
    var c = el("div", "card", el("p", "", "Get a notice on this phone when the office gives you work, even while the app is in the background."));
    c.appendChild(button("🔔 Turn on notifications", function () {
      Notification.requestPermission().then(function () { drawRoute(true); }, function () {});
    }, "btn plain"));
    return c;
  }

  SCREENS.home = { draw: function () {
    setTitle("Rovarin", S.me);
    var head = el("div", "card");
    head.appendChild(el("p", "muted", S.me + " · " + new Date().toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" })));
    var quick = el("div", "row");
    var st = later ? RvWork.clockState(later.TC.card, later.waitingPunches()).state : "";
    var tcl = el("a", "btn plain", "Time clock" + (st === "in" ? " 🟢" : st === "lunch" ? " 🍔" : ""));
    tcl.href = "#/tc";
    quick.appendChild(tcl);
    RvWork.quickButtons(function (k) { return !!SCREENS[k]; }, S.opts, S.bw).forEach(function (q) {
      var qa = el("a", { class: "btn plain", href: "#/" + q[0] }, q[1]);
      if (q[0] === "acct") later.acctHomeBadge(qa);
      quick.appendChild(qa);
    });
    head.appendChild(quick);
    app.appendChild(head);
    // A key shop person: the buttons his role allows and the way back to the key shop's phone program.
    if (S.bw && S.bw.on) {
      var back = lsGet("rvBwBack");
      if (back && /^https?:\/\//i.test(back)) head.appendChild(el("a", { class: "btn plain", id: "bwBack", href: back }, "Back to the key shop"));
      return;
    }
    bio.offer(app);
    HOME_CARDS.forEach(function (fn) { var c = fn(app); if (c) app.appendChild(c); });
    var mine = myOpenSorted();
    var card = el("div", "card");
    card.appendChild(el("h2", "", "My work orders (" + mine.length + ")"));
    var box = el("input");
    box.id = "woSearch";
    box.type = "search";
    box.placeholder = "Search my work orders";
    box.setAttribute("aria-label", "Search my work orders");
    var holder = el("div");
    function fill() {
      holder.textContent = "";
      var shown = mine.filter(function (o) { return RvCore.textMatch(orderTitle(o) + " " + (o.notes || ""), box.value); });
      holder.appendChild(shown.length ? orderItems(shown) : el("p", "muted", mine.length ? "Nothing matches." : "No work orders are assigned to you right now."));
    }
    box.addEventListener("input", fill);
    card.appendChild(box);
    card.appendChild(holder);
    app.appendChild(card);
    fill();
    var poolCard = function (title, list, mark) {
      if (!list.length) return;
      var oc = el("div", "card");
      oc.appendChild(el("h2", "", title + " (" + list.length + ")"));
      var ul = el("ul", "list");
      list.forEach(function (o) {
        var li = el("li"), a = el("a", "", orderTitle(o));
        a.href = "#/uwo/" + encodeURIComponent(o.id);
        li.appendChild(a);
        if (mark) li.appendChild(pill(mark));
        var qm = mark ? RvWork.quoteMark(o, Date.now(), woStatus) : "";
        if (qm) li.appendChild(pill(qm, qm.charAt(0) === "⚠" ? "warn" : "good"));
        ul.appendChild(li);
      });
      oc.appendChild(ul);
      app.appendChild(oc);
    };
    routeCard(app);
    var pools = RvWork.poolLists(S.data, S.me, Date.now(), !!S.opts.claimWOs);
    poolCard("Offered to you", pools.offered);
    poolCard("Unassigned work orders", pools.unassigned, "Unassigned");
    var made = madeForOthers();
    [listCard("Key orders you placed", made.filter(RvWork.isKeyOrder), "homeKeyOrders"),
      listCard("Work orders you made", made.filter(function (o) { return !RvWork.isKeyOrder(o); }), "homeMade")].forEach(function (c) { if (c) app.appendChild(c); });
    var waits = (S.data.unassigned || []).filter(function (o) { return o.quoteWait === true; })
      .concat((S.data.orders || []).filter(function (o) { return mineOrMade(o) && o.quoteWait === true && !RvCore.isClosed(o.status); }));
    var wc = listCard("Waiting on quote response", waits, "homeQuoteWait");
    var sentQ = later ? later.homeSentQuotes(waits) : [];
    if (sentQ.length) {
      wc = wc || el("div", { class: "card", id: "homeQuoteWait" }, el("h2", ""));
      wc.firstChild.textContent = "Waiting on quote response (" + (waits.length + sentQ.length) + ")";
      wc.appendChild(later.quoteListEl(sentQ));
    }
    if (wc) app.appendChild(wc);
    var nt = notifyOffer();
    if (nt) app.appendChild(nt);
    var all = el("a", "btn plain", "All my work orders");
    all.href = "#/wos";
    app.appendChild(all);
  } };

  var CHIPS = [["open", "Open"], ["done", "Completed"], ["cancel", "Cancelled"], ["all", "All"]];
  SCREENS.wos = { draw: function (main, r) {
    setTitle("My work orders");
    var pick = r.query.f || "open";
    var mine = (S.data.orders || []).filter(mineOrMade);
    var byUpdate = function (a, b) { return textOf(b.updated || b.created).localeCompare(textOf(a.updated || a.created)); };
    var lists = {
      open: RvWork.homeSort(mine.filter(function (o) { return !RvCore.isClosed(o.status); }), woCtx()),
      done: mine.filter(function (o) { return o.status === "done"; }).sort(byUpdate),
      cancel: mine.filter(function (o) { return o.status === "cancel"; }).sort(byUpdate),
      all: mine.slice().sort(byUpdate),
    };
    var chips = el("div", "chips");
    CHIPS.forEach(function (c) {
      var a = el("a", "chip" + (c[0] === pick ? " on" : ""), c[1] + " (" + lists[c[0]].length + ")");
      a.href = "#/wos?f=" + c[0];
      chips.appendChild(a);
    });
    var card = el("div", "card");
    card.appendChild(chips);
    card.appendChild(lists[pick] ? orderItems(lists[pick]) : el("p", "muted", "Nothing here."));
    app.appendChild(card);
  } };

  // Posts one action on the order through the offline requests, with the status the phone shows.
  // Answers the office's answer, "queued", or null after a refusal (shown, and the data reloaded).
  // noSignal: the screen's own sentence when the office can't be reached and nothing was queued.
  function woAct(o, action, fields, msgAt, noSignal) {
    var body = Object.assign({ action: action, status: o.status }, fields || {});
    return rqRun("woact", "/api/wo/act?id=" + encodeURIComponent(o.id), body, RvOffline.actLabel(o, action)).then(function (res) {
      if (res.queued) return "queued";
      takeOrder(res.j.order);
      if (res.j.system && S.data) {
        S.data.systems = (S.data.systems || []).filter(function (s) { return s.id !== res.j.system.id; }).concat([res.j.system]);
      }
      drawRoute(true);
      return res.j;
    }, function (err) {
      if (err.signin) { signIn({ anyPin: true }); return null; }
      var text = err.status ? err.message : noSignal || NO_SIGNAL_SAVE;
      var show = function () {
        var box = document.getElementById(msgAt || "woMsg");
        if (box) box.textContent = text;
        toast(text, "bad");
      };
      if (err.status === 409 || err.status === 403) load().then(function () { drawRoute(true); show(); }, show);
      else show();
      return null;
    });
  }

  // The phone's position for a trip: high accuracy, 8 s, at most a minute old, given up after 9 s.
  function tripPos() {
    return new Promise(function (resolve) {
      if (!window.isSecureContext || !navigator.geolocation) return resolve(null);
      var done = false, finish = function (p) { if (!done) { done = true; resolve(p); } };
      setTimeout(function () { finish(null); }, 9000);
      navigator.geolocation.getCurrentPosition(function (p) {
        finish({ lat: p.coords.latitude, lng: p.coords.longitude, acc: p.coords.accuracy });
      }, function () { finish(null); }, { enableHighAccuracy: true, timeout: 8000, maximumAge: 60000 });
    });
  }
  function siteAddr(o) { return RvCore.contactAddress(findSystem(o.systemId)); }

  // The cards a later screen adds to a work order: (order, main) → element or null, in order;
  // "top" ones above the customer card, the others between the heading and What was done.
  var WO_CARDS = [], WO_TOP = [];
  function addWoCard(fn, where) { (where === "top" ? WO_TOP : WO_CARDS).push(fn); }

  // The app's badge: the number of my open work orders (where the phone offers one).
  function setBadge() {
    try {
      if (!S.data || !navigator.setAppBadge) return;
      var n = RvWork.myOpen(S.data.orders, S.me, woCtx()).length;
      (n ? navigator.setAppBadge(n) : navigator.clearAppBadge()).catch(function () {});
    } catch (e) { /* no badge on this phone */ }
  }

  // The work to be done with ✏️ Edit on his open order.
  function scopeBox(o, card, editable) {
    var box = el("div", { id: "woScope" });
    var show = function () {
      box.textContent = "";
      var h = el("h3", "", "Work to be done");
      if (editable) {
        var ed = button("✏️ Edit", edit, "btn plain small");
        ed.id = "scopeEdit";
        h.appendChild(ed);
      }
      box.appendChild(h);
      box.appendChild(el("p", "notes", o.notes || ""));
    };
    var edit = function () {
      box.textContent = "";
      var ta = el("textarea", { id: "scopeText", rows: "5", maxlength: "4000", "aria-label": "Work to be done" });
      ta.value = o.notes || "";
      var msg = el("p", { class: "err", id: "scopeMsg", role: "status" });
      var save = button("Save", function () {
        var what = RvWork.scopeEdit(o.notes, ta.value);
        if (what === "same") { show(); return; }
        if (what === "long") { msg.textContent = "The work to be done can be at most 4000 characters."; return; }
        if (what === "ask" && !confirm("Clear the work to be done?")) return;
        save.disabled = true;
        woAct(o, "scope", { work: ta.value.trim() }, "scopeMsg").then(function (a) {
          save.disabled = false;
          if (a) toast(a === "queued" ? "Saved on this phone - it goes to the office when there is signal." : "Work to be done saved.");
        });
      });
      save.id = "scopeSave";
      box.appendChild(el("h3", "", "Work to be done"));
      box.appendChild(ta);
      box.appendChild(el("div", "row", save, button("Cancel", show, "btn plain")));
      box.appendChild(msg);
      ta.focus();
    };
    show();
    card.appendChild(box);
  }

  function followUpForm(o, card) {
    var form = el("div", "card", el("h3", "", "Needs follow-up"));
    var day = el("input", { type: "date", id: "fuDay" }), why = el("textarea", { id: "fuWhy", rows: "3" }),
      did = el("textarea", { id: "fuDid", rows: "3" }), msg = el("p", { class: "err", id: "fuMsg" });
    [["The day to go back", day], ["Why a follow-up is needed", why], ["What you did on site today", did]].forEach(function (f) {
      form.appendChild(el("label", "field", el("span", "", f[0]), f[1]));
    });
    form.appendChild(msg);
    form.appendChild(button("Send back to dispatch", function () {
      var bad = !day.value ? "Pick the day to go back." : day.value < today() ? "The day to go back can't be before today."
        : !why.value.trim() ? "Say why a follow-up is needed." : !did.value.trim() ? "Say what you did on site today." : "";
      msg.textContent = bad;
      if (bad) return;
      woAct(o, "hold", { returnDate: day.value, reason: why.value.trim(), doneToday: did.value.trim(), note: why.value.trim() }, "fuMsg").then(function (a) {
        if (a) toast("Sent back to dispatch for follow-up on " + day.value + ".");
      });
    }));
    card.appendChild(form);
  }

  SCREENS.wo = { draw: function (main, r) {
    var o = (S.data.orders || []).filter(function (x) { return x.id === r.args[0]; })[0];
    if (o && !mineOrMade(o) && (RvWork.openOffer(o, S.me, Date.now()) || !textOf(o.tech).trim())) { location.hash = "#/uwo/" + encodeURIComponent(o.id); return; }
    if (!o || !mineOrMade(o)) {
      setTitle("Work order");
      app.appendChild(el("p", "card", "This work order is no longer assigned to you."));
      return;
    }
    noteSeen(o.id);
    var mine = RvWork.assigned(o, S.me), open = !RvCore.isClosed(o.status);
    setTitle("WO " + (o.no || o.id), RvCore.statusLabel(o.status));
    var tabs = custTabRow(o);
    if (tabs) app.appendChild(tabs);
    WO_TOP.forEach(function (fn) { var c = fn(o, main); if (c) app.appendChild(c); });
    app.appendChild(customerCard(o, open));
    var card = el("div", "card");
    var h = el("h2", "", "#" + (o.no || o.id) + " ");
    if (o.priority === "emergency" || o.priority === "urgent") h.appendChild(pill(o.priority === "emergency" ? "Emergency" : "Urgent", "bad"));
    h.appendChild(pill(RvCore.statusLabel(o.status)));
    if (RvWork.overdue(o, woCtx())) h.appendChild(pill("Overdue", "bad"));
    card.appendChild(h);
    card.appendChild(el("p", "", orderTitle(o)));
    if (o.type) card.appendChild(el("p", "", RvWork.typeShort(o.type)));
    if (o.due) card.appendChild(el("p", "muted", "Needed " + o.due + (o.window ? " " + o.window : "")));
    card.appendChild(el("p", "muted", "Taken by " + (textOf(o.takenBy) || "zuriredu") + (o.created ? " " + textOf(o.created).slice(0, 10) : "")));
    var team = RvWork.team(o);
    if (team.length > 1) card.appendChild(el("p", "muted", "Team: " + team.join(", ")));
    tripLines(o).forEach(function (t) { card.appendChild(el("p", "muted", t)); });
    scopeBox(o, card, mine && open);
    if (o.custNotes) card.appendChild(el("p", "muted", o.custNotes));
    var msg = el("p", { class: "err", id: "woMsg", role: "status" });
    if (mine && open) {
      var row = el("div", "row");
      if (o.status !== "enroute" && o.status !== "onsite") {
        var ow = button("\ud83d\ude90 On the way", function () {
          ow.disabled = true;
          later.beforeTrip(o).then(tripPos).then(function (pos) {
            return woAct(o, "enroute", pos ? { pos: pos } : { fromAddr: "" });
          }).then(function (a) {
            ow.disabled = false;
            if (!a) return;
            trailStart(o.id);
            toast("Zuriredu can see you are on the way.");
          });
        });
        ow.id = "woEnroute";
        row.appendChild(ow);
      }
      if (o.status !== "onsite") {
        var ar = button("\ud83d\udccd Arrived - on site", function () {
          ar.disabled = true;
          tripPos().then(function (pos) {
            var f = Object.assign({ addr: siteAddr(o) }, trailEnd(o.id));
            if (pos) f.pos = pos;
            return woAct(o, "onsite", f);
          }).then(function () { ar.disabled = false; });
        });
        ar.id = "woOnsite";
        row.appendChild(ar);
      }
      card.appendChild(row);
    }
    card.appendChild(msg);
    app.appendChild(card);
    WO_CARDS.forEach(function (fn) { var c = fn(o, main); if (c) app.appendChild(c); });
    var done = later.doneCard(o);
    if (done) app.appendChild(done);
    var hist = el("div", "card", el("h3", "", "History"));
    var ul = el("ul", "list");
    (Array.isArray(o.history) ? o.history : []).forEach(function (e) {
      ul.appendChild(el("li", "", textOf(e && e.at).replace("T", " ").slice(0, 16) + " " + textOf(e && e.by) + ": " + textOf(e && e.note)));
    });
    hist.appendChild(ul);
    if (mine && open) {
      var note = el("textarea", { id: "woNote", rows: "2", "aria-label": "Add a note" });
      hist.appendChild(note);
      hist.appendChild(button("Add note", function () {
        if (!note.value.trim()) return;
        woAct(o, "note", { note: note.value.trim() });
      }, "btn plain"));
    }
    app.appendChild(hist);
  } };
