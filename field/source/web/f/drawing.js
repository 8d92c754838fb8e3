  // --- Drawing ---------------------------------------------------------------------------------

  function typing() {
    var a = document.activeElement;
    return !!a && app.contains(a) && /^(INPUT|TEXTAREA|SELECT)$/.test(a.tagName);
  }
  var ENTRY = ["sv", "ko", "nc", "ce", "nw", "q"];
  function route() { return RvCore.parseRoute(location.hash); }

  // A redraw in the background: never while a box has the focus (it waits for the next poll),
  // and typed values that aren't saved come back into the same boxes.
  function bgRedraw() {
    setSync();
    if (ENTRY.indexOf(route().screen) >= 0 || S.lockOpen) return;
    if (S.picking) { S.redrawWaiting = true; return; }
    if (typing()) { S.redrawWaiting = true; return; }
    S.redrawWaiting = false;
    var typed = [];
    app.querySelectorAll("input, textarea").forEach(function (b, i) {
      if (b.value !== b.defaultValue) typed.push({ key: b.id || b.name || "#" + i, value: b.value });
    });
    var y = window.scrollY;
    drawRoute(true);
    var boxes = app.querySelectorAll("input, textarea");
    typed.forEach(function (t) {
      boxes.forEach(function (b, i) {
        if ((b.id || b.name || "#" + i) !== t.key) return;
        b.value = t.value;
        b.dispatchEvent(new Event("input", { bubbles: true }));
      });
    });
    window.scrollTo(0, y);
  }

  // The screens register in the kit's SCREENS by their route's screen: {draw(main, route)}.
  function drawRoute(same) {
    if (!S.data) return;
    var r = route();
    if (!same) { stack.push(location.hash || "#/"); toastsOfLastScreen(); }
    var focusId = same && document.activeElement && document.activeElement.id;
    app.textContent = "";
    document.body.classList.toggle("wide", window.innerWidth >= 900);
    S.restWaiting = !later && FIRST_SCREENS.indexOf(r.screen) < 0;
    try {
      if (S.restWaiting) {
        app.appendChild(el("p", "card", "Loading…"));
        loadRest();
      } else (SCREENS[r.screen] || SCREENS.later).draw(app, r);
    } catch (e) {
      app.textContent = "";
      var card = el("div", "card");
      card.appendChild(el("p", "err", "Something went wrong showing this screen: " + (e && e.message ? e.message : e)));
      card.appendChild(button("Home", function () { location.hash = "#/"; }));
      app.appendChild(card);
    }
    if (focusId && document.getElementById(focusId) && document.getElementById(focusId).tagName !== "SELECT") {
      document.getElementById(focusId).focus();
    }
    if (!same) window.scrollTo(0, 0);
    setSync();
  }

  // The screens drawn before the rest of the app is in; any other waits for it.
  var FIRST_SCREENS = ["home", "wos", "about"];
  // The rest is in: a screen that waited for it is drawn, home gets the cards it brings.
  function restArrived() {
    if (!S.data || S.lockOpen) return;
    if (S.restWaiting) drawRoute(true); else bgRedraw();
  }
  // The rest couldn't be fetched: the waiting screen says so, the next screen asks again.
  function restMissing() {
    if (!S.restWaiting || S.lockOpen) return;
    app.textContent = "";
    SCREENS.later.draw(app, route());
  }

  function orderTitle(o) {
    var sys = findSystem(o.systemId);
    return "WO " + (o.no || o.id) + " - " + (sys ? sys.customer || "" : (o.cust && o.cust.name) || "");
  }
  function findSystem(id) {
    return (S.data.systems || []).filter(function (s) { return s.id === id; })[0] || null;
  }
  function orderList(list) {
    var ul = el("ul", "list");
    list.forEach(function (o) {
      var li = el("li"), a = el("a", "", orderTitle(o));
      a.href = "#/wo/" + encodeURIComponent(o.id);
      li.appendChild(a);
      li.appendChild(el("span", "muted", " " + RvCore.statusLabel(o.status)));
      ul.appendChild(li);
    });
    return ul;
  }

  SCREENS.later = { draw: function () {
    setTitle("Rovarin");
    app.appendChild(el("p", "card", "This screen isn't on this phone yet."));
  } };
