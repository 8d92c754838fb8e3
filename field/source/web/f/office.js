  // --- Office answers ------------------------------------------------------------------------

  function takeLock(lock) {
    if (!lock) return;
    if (typeof lock.secs === "number") S.lockSecs = lock.secs;
    bio.take(lock);
  }
  var FEATURE_OPTS = { keyOrders: "keyOrders", keyOrdersToShop: "toShop", newCustomers: "newCusts", newWorkOrders: "newWOs" };
  function takeFeatures(f) {
    if (!f) return false;
    var before = JSON.stringify(S.opts);
    Object.keys(f).forEach(function (k) { S.opts[FEATURE_OPTS[k] || k] = !!f[k]; });
    return before !== JSON.stringify(S.opts);
  }
  function takeInfo(info) {
    takeLock(info.lock);
    if (info.acct) lsSet("rvAcctProv", info.acct);
    if (info.signedIn) takeFeatures(info.features);
    if (info.signedIn) S.bw = { on: info.bitwell === true, can: isObj(info.bwCan) ? info.bwCan : null };
    checkVersion(info.version);
  }

  var byName = new Intl.Collator(undefined, { sensitivity: "base", numeric: true });
  var notice = RvNotice.make({ el: el, me: function () { return S.me; } });
  function takeData(d) {
    var before = S.data;
    d.systems = (d.systems || []).filter(function (s) { return s && s.id && s.cfg; });
    d.systems.sort(function (a, b) { return byName.compare(a.customer || "", b.customer || ""); });
    S.data = d;
    S.fp = RvCore.revPrint(d);
    if (d.surveysRev !== S.surveysRev) S.surveysStale = true;
    S.surveysRev = d.surveysRev || "";
    if (d.tech) { S.me = d.tech; lsSet("wrvMe", d.tech); }
    S.online = true;
    S.onCopy = false;
    saveCopySoon();
    layOver();
    notice.loaded(before, d);
    setBadge();
  }

  var saveTimer = 0, saveAsks = 0;
  // The copy on the phone, 1.5 s after a load (a newer load cancels the pending save).
  function saveCopySoon() {
    clearTimeout(saveTimer);
    if (!S.data || !S.me) return;
    // Taken now, before the waiting changes are laid over the office's data. The key lists are
    // worked out by the rest of the app: before it is in, the data is held as it is until then.
    var ask = ++saveAsks, taken = later ? S.data : JSON.parse(JSON.stringify(S.data));
    var working = RvCore.workingSystems(taken, seen()), key = snapKey();
    afterRest(function () {
      if (ask !== saveAsks) return;
      var d = RvCore.stripCopy(taken, working, function (sys) {
        var got = RvKeys.keyList(sys, taken.specs, later.KV.cache);
        return got.noBits || got.errors.length ? null : got.keys;
      });
      saveTimer = setTimeout(function () {
        kv.put(key, { at: Date.now(), opts: S.opts, d: d }).catch(function () {});
      }, 1500);
    });
  }
  function seen() { return lsJSON("wrvSeen") || []; }
  // A customer opened for the first time goes into the copy on the phone with its key symbols.
  function noteSeen(id) {
    var was = seen(), list = was.filter(function (x) { return x !== id; });
    list.push(id);
    lsSet("wrvSeen", JSON.stringify(list.slice(-400)));
    if (was.indexOf(id) < 0) saveCopySoon();
  }

  function load() {
    return call("GET", "/api/data").then(function (d) {
      takeData(d);
      call("GET", "/api/info").then(takeInfo, function () {});
      if (typeof WMAP !== "undefined") WMAP.prime(function () { return call("GET", "/api/maps/settings"); }).catch(function () {});
      setSync();
      return d;
    });
  }

  // --- Start, catch-up and poll ----------------------------------------------------------------

  function start() {
    var url = new URL(location.href);
    var back = url.searchParams.get("bwback");
    if (back && /^https?:\/\//i.test(back)) lsSet("rvBwBack", back);
    var fresh = url.searchParams.get("bwfresh") === "1";
    if (fresh) { lsSet("wrvMe", ""); S.me = ""; }
    if (url.searchParams.has("bwback") || url.searchParams.has("bwfresh")) {
      url.searchParams.delete("bwback");
      url.searchParams.delete("bwfresh");
      history.replaceState(null, "", url.pathname + url.search + url.hash);
    }
    if (S.me && !fresh && !RvCore.awayFresh(lsJSON("wrvAway"), S.me, Date.now())) {
      S.afterUnlock.push(startRest);
      lockRequest();
      openLock();
      return;
    }
    if (S.me) S.unlocked = true;
    startRest();
  }
  function startRest() {
    outbox.init().then(startFrom);
  }
  function startFrom() {
    var fromOffice = function () {
      call("GET", "/api/info").then(function (info) {
        takeInfo(info);
        if (!info.signedIn) return signIn(info);
        if (info.locked) { S.afterUnlock.push(startRest); lockRequest(); return openLock(); }
        return load().then(function () { drawRoute(); flush(); });
      }).catch(startFailed);
    };
    if (!S.me) return fromOffice();
    kv.get(snapKey()).then(function (snap) {
      if (!snap || !snap.d) return fromOffice();
      Object.assign(S.opts, snap.opts || {});
      S.data = snap.d;
      layOver();
      S.onCopy = true;
      S.online = false;
      setSync();
      drawRoute();
      catchUp();
    }, fromOffice);
  }
  function startFailed(err) {
    if (err.locked) { S.afterUnlock.push(startRest); lockRequest(); return openLock(); }
    if (err.signin) return signIn({ anyPin: true });
    app.textContent = "";
    var card = el("div", "card");
    card.appendChild(el("h2", "", "Can't reach the office PC"));
    card.appendChild(el("p", "", err.status === 503 && err.body && err.body.error ? err.body.error :
      "Check the phone's connection and Tailscale (or the office Wi-Fi), and that Tessary Rovarin runs on the office PC."));
    card.appendChild(button("Try again", startRest));
    app.appendChild(card);
  }

  var catching = false;
  function catchUp() {
    if (catching) return;
    catching = true;
    call("GET", "/api/info").then(function (info) {
      takeInfo(info);
      if (!info.signedIn) return signIn(info);
      if (info.locked) {
        lockRequest();
        return openLock(S.offlinePin ? "" : "Back in touch with the office - unlock once more to send and get the latest.");
      }
      return load().then(function () { bgRedraw(); flush(); });
    }).catch(function (err) {
      if (err.signin) signIn({ anyPin: true });
      else if (err.locked) { lockRequest(); openLock(); }
    }).then(function () { catching = false; setSync(); });
  }

  function poll() {
    if (!S.data || document.hidden || S.lockOpen || S.polling) return;
    if (S.onCopy) return catchUp();
    S.polling = true;
    call("GET", "/api/revs").then(function (r) {
      S.online = true;
      checkVersion(r.version);
      var changed = takeFeatures(r.features);
      // Before the rest of the app is in, nothing of the invoices', quotes' or purchase orders' is loaded to refresh.
      if (later) { later.paidRevSeen(r.paidRev); later.quotesRevSeen(r.quotesRev); later.posRevSeen(r.posRev); }
      if (RvCore.revPrint(r) !== S.fp) return load().then(bgRedraw);
      if ((r.surveysRev || "") !== S.surveysRev) { S.surveysRev = r.surveysRev || ""; S.surveysStale = true; bgRedraw(); }
      else if (S.redrawWaiting || (changed && route().screen === "home")) bgRedraw();
    }).then(flush).catch(function (err) {
      if (err.locked) { lockRequest(); openLock(); }
      else if (err.signin) signIn({ anyPin: true });
      else S.online = false;
    }).then(function () { S.polling = false; setSync(); });
  }

  var reloadAt = 0;
  function checkVersion(v) {
    if (!v || !version || v === version || reloadAt) return;
    if (navigator.serviceWorker && navigator.serviceWorker.controller) {
      navigator.serviceWorker.getRegistration().then(function (reg) { if (reg) reg.update(); }).catch(function () {});
      return;
    }
    reloadSoon();
  }
  // A reload waits while typing and happens at most once a minute: one asked for sooner is put
  // off until the minute is up (a new worker takes over only once).
  function reloadSoon() {
    if (reloadAt) return;
    var last = 0;
    try { last = Number(sessionStorage.getItem("wrvReload") || 0); } catch (e) { /* skipped */ }
    reloadAt = setTimeout(function again() {
      if (typing()) { reloadAt = setTimeout(again, 5000); return; }
      try { sessionStorage.setItem("wrvReload", String(Date.now())); } catch (e) { /* skipped */ }
      location.reload();
    }, Math.max(1000, last + 60000 - Date.now()));
  }
