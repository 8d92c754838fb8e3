// Customers' documents and signature-card pictures open in a new tab, where the session cookie
// may not travel: each button holds a short-lived signed link from /api/link, fetched when the
// card is drawn and again when the one held is older than 9 minutes (links last 10).
var RvFiles = (function () {
  "use strict";

  var OPEN_ENDINGS = ["pdf", "jpg", "jpeg", "png", "gif", "bmp", "webp", "txt", "heic"];
  var FRESH_MS = 9 * 60 * 1000;

  // "open" for endings a phone shows itself, else "download".
  function docAction(ext) {
    return OPEN_ENDINGS.indexOf(String(ext || "").toLowerCase()) >= 0 ? "open" : "download";
  }

  // The /api/link address for a file: {kind: "doc" | "image", id, ext, name}; a file without an
  // ending is asked for as "jpg"; a document that can't be shown asks for a download.
  function linkPath(file) {
    var ext = file.ext || "jpg";
    var q = "kind=" + encodeURIComponent(file.kind) + "&id=" + encodeURIComponent(file.id) +
      "&ext=" + encodeURIComponent(ext);
    if (file.name) q += "&name=" + encodeURIComponent(file.name);
    if (file.kind === "doc" && docAction(ext) === "download") q += "&download=1";
    return "/api/link?" + q;
  }

  // Links by file, fetched with getJSON(path) -> Promise of {url}; now() gives milliseconds.
  function Links(getJSON, now) {
    this.getJSON = getJSON;
    this.now = now || function () { return Date.now(); };
    this.held = {};
  }
  Links.prototype.key = function (file) { return linkPath(file); };
  // The link held for the file while it is fresh, else "".
  Links.prototype.fresh = function (file) {
    var h = this.held[this.key(file)];
    return h && this.now() - h.at < FRESH_MS ? h.url : "";
  };
  // Fetches a new link for the file and holds it.
  Links.prototype.fetch = function (file) {
    var self = this, key = this.key(file), at = this.now();
    return this.getJSON(linkPath(file)).then(function (got) {
      self.held[key] = { url: got.url, at: at };
      return got.url;
    });
  };
  // Opens the file: at once with a fresh link (so the tab opens inside the tap), else in a tab
  // opened now and pointed at the new link once it comes. openTab(url) -> a tab with location.
  Links.prototype.open = function (file, openTab, base) {
    var url = this.fresh(file);
    base = base || "";
    if (url) return Promise.resolve(openTab(base + url));
    var tab = openTab("");
    return this.fetch(file).then(function (u) {
      if (tab) tab.location = base + u;
      return tab;
    }, function (err) {
      if (tab && tab.close) tab.close();
      throw err;
    });
  };

  // The Open or Download button of a file on a card (browser only).
  function button(links, file, base) {
    var b = document.createElement("button");
    b.type = "button";
    b.className = "btn small";
    b.textContent = file.kind === "doc" && docAction(file.ext) === "download" ? "Download" : "Open";
    links.fetch(file).catch(function () {});
    b.addEventListener("click", function () {
      links.open(file, function (u) { return window.open(u, "_blank"); }, base).catch(function () {});
    });
    return b;
  }

  return { docAction: docAction, linkPath: linkPath, Links: Links, button: button, FRESH_MS: FRESH_MS };
})();
if (typeof module !== "undefined") module.exports = RvFiles;


// The app: start, sign-in, the office data and its copy on the phone, the 15-second poll, the
// hash router, the lock screen and About. Runs only in a page (node loads this file for RvFiles).
var RvApp = (function () {
  "use strict";
  if (typeof window === "undefined") return null;

  var LOCK_NAME = RVB === "/rv" ? "Bitwell" : "Zadev Azuz";
  var app = document.getElementById("app");
  var S = {
    me: lsGet("wrvMe"), data: null, online: false, onCopy: false, unlocked: false, lockOpen: false,
    lockSecs: 60, fp: "", surveysRev: "", surveysStale: false, redrawWaiting: false, hiddenAt: 0,
    offlinePin: "", afterUnlock: [], lockId: "", lockReq: null, pinBusy: false, polling: false, brand: {},
    opts: { claimWOs: false, tradeWOs: false, keyOrders: true, toShop: true, newCusts: true, newWOs: true,
      acceptPay: true, markPaid: true, ar: true, accounting: false },
  };
  var stack = new RvCore.BackStack(60);
  var version = (function () {
    var s = document.querySelector("script[src*='f.js']");
    var m = s && /[?&]v=([^&]+)/.exec(s.getAttribute("src"));
    return m ? decodeURIComponent(m[1]) : "";
  })();

  // Storage that is full or forbidden is skipped, never an error.
  function lsGet(k) { try { return localStorage.getItem(k) || ""; } catch (e) { return ""; } }
  function lsSet(k, v) { try { if (v === "" || v == null) localStorage.removeItem(k); else localStorage.setItem(k, v); } catch (e) { /* skipped */ } }
  function lsJSON(k) { try { return JSON.parse(lsGet(k) || "null"); } catch (e) { return null; } }

  // The phone's key-value store: the saved copy and the last time card.
  var kv = RvIdb.store("wrv-cache", "kv", "");
  function snapKey() { return "snap:" + S.me.toLowerCase(); }

  function el(tag, cls, text) {
    var node = document.createElement(tag);
    if (cls) node.className = cls;
    // Office and customer texts are shown as text, never as markup.
    if (text !== undefined) node.textContent = text;
    return node;
  }
  // A numeric PIN box of at most 12 characters; Enter does what the button does.
  function pinBox(id, onEnter) {
    var pin = el("input");
    pin.id = id;
    pin.type = "password";
    pin.inputMode = "numeric";
    pin.maxLength = 12;
    pin.autocomplete = "current-password";
    pin.placeholder = "PIN";
    pin.addEventListener("keydown", function (e) { if (e.key === "Enter") onEnter(); });
    return pin;
  }
  function button(text, onClick, cls) {
    var b = el("button", cls || "btn", text);
    b.type = "button";
    b.addEventListener("click", onClick);
    return b;
  }

  // The one call helper. Reads are GET; changes are POST with X-WDL and a JSON body. A failure
  // without an answer has status 0.
  function call(method, path, body, timeoutMs) {
    var init = { method: method, credentials: "same-origin", cache: "no-store" };
    if (method !== "GET") {
      var raw = typeof Blob !== "undefined" && body instanceof Blob;
      init.headers = { "X-WDL": "1", "Content-Type": raw ? "application/octet-stream" : "application/json" };
      init.body = raw ? body : JSON.stringify(body || {});
    }
    var ctl = timeoutMs ? new AbortController() : null, timer = 0, late = false;
    if (ctl) {
      init.signal = ctl.signal;
      timer = setTimeout(function () { late = true; ctl.abort(); }, timeoutMs);
    }
    return fetch(RVB + path, init).then(function (r) {
      return r.text().then(function (t) {
        clearTimeout(timer);
        var j = {};
        try { j = t ? JSON.parse(t) : {}; } catch (e) { j = {}; }
        if (r.ok) return j;
        if (r.status === 403 && j && j.secureOnly && location.protocol !== "https:") location.reload();
        var err = new Error((j && j.error) || "Error " + r.status);
        err.status = r.status;
        err.body = j;
        err.locked = r.status === 401 && j.error === "locked";
        err.signin = r.status === 401 && !err.locked;
        throw err;
      });
    }, function () {
      clearTimeout(timer);
      var err = new Error(late ? "The office didn't answer in time." : "No connection to the office.");
      err.status = 0;
      throw err;
    });
  }

  function waiting() { return outbox.count(); }
  function flush() { outbox.flush(); }

  function setSync() {
    var label = S.onCopy ? "Offline - saved copy" : S.online ? "Up to date" : "No connection to the office";
    document.getElementById("sync").textContent = S.data ? label : "";
    var n = waiting(), badge = document.getElementById("badge");
    badge.textContent = n ? "⏳" + n : "";
    badge.hidden = !n;
  }
  function setTitle(text, sub) {
    document.getElementById("title").textContent = RVB === "/rv" && text === "Rovarin" ? "Bitwell" : text;
    var s = document.getElementById("sub");
    s.textContent = sub || "";
    s.hidden = !sub;
  }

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
  }

  var saveTimer = 0;
  // The copy on the phone, 1.5 s after a load (a newer load cancels the pending save).
  function saveCopySoon() {
    clearTimeout(saveTimer);
    if (!S.data || !S.me) return;
    // Taken now, before the waiting changes are laid over the office's data.
    var d = RvCore.stripCopy(S.data, RvCore.workingSystems(S.data, seen()), null), key = snapKey();
    saveTimer = setTimeout(function () {
      kv.put(key, { at: Date.now(), opts: S.opts, d: d }).catch(function () {});
    }, 1500);
  }
  function seen() { return lsJSON("wrvSeen") || []; }
  function noteSeen(id) {
    var list = seen().filter(function (x) { return x !== id; });
    list.push(id);
    lsSet("wrvSeen", JSON.stringify(list.slice(-400)));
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

  var screens = {};
  function drawRoute(same) {
    if (!S.data) return;
    var r = route();
    if (!same) stack.push(location.hash || "#/");
    var focusId = same && document.activeElement && document.activeElement.id;
    app.textContent = "";
    document.body.classList.toggle("wide", window.innerWidth >= 900);
    try {
      (screens[r.screen] || screens.later)(r);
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

  screens.home = function () {
    setTitle("Rovarin", S.me);
    var card = el("div", "card");
    card.appendChild(el("h2", "", "My work orders"));
    var box = el("input");
    box.id = "woSearch";
    box.type = "search";
    box.placeholder = "Search my work orders";
    var open = (S.data.orders || []).filter(function (o) { return !RvCore.isClosed(o.status); });
    var holder = el("div");
    function fill() {
      holder.textContent = "";
      var shown = open.filter(function (o) { return RvCore.textMatch(orderTitle(o) + " " + (o.notes || ""), box.value); });
      holder.appendChild(shown.length ? orderList(shown) : el("p", "muted", "No open work orders."));
    }
    box.addEventListener("input", fill);
    card.appendChild(box);
    card.appendChild(holder);
    app.appendChild(card);
    fill();
    bio.offer(app);
  };
  screens.wos = function () {
    setTitle("My work orders");
    var card = el("div", "card");
    card.appendChild(orderList(S.data.orders || []));
    app.appendChild(card);
  };
  screens.wo = function (r) {
    var o = (S.data.orders || []).filter(function (x) { return x.id === r.args[0]; })[0];
    if (!o) throw new Error("This work order isn't on this phone.");
    noteSeen(o.id);
    setTitle("WO " + (o.no || o.id), RvCore.statusLabel(o.status));
    var card = el("div", "card");
    card.appendChild(el("h2", "", orderTitle(o)));
    if (o.type) card.appendChild(el("p", "", o.type));
    if (o.due) card.appendChild(el("p", "muted", "Due " + o.due + (o.window ? " " + o.window : "")));
    if (o.notes) card.appendChild(el("p", "notes", o.notes));
    if (o.systemId) {
      var a = el("a", "", "Customer");
      a.href = "#/s/" + encodeURIComponent(o.systemId);
      card.appendChild(a);
    }
    app.appendChild(card);
  };
  // A customer with its keys: from the saved copy every bitting stays at the office.
  screens.s = function (r) {
    var sys = findSystem(r.args[0]);
    if (!sys) throw new Error("This customer isn't on this phone.");
    noteSeen(sys.id);
    var tab = RvCore.customerTab(sys, r.args[1]);
    setTitle(sys.customer || sys.id, tab === "keys" ? "Keys" : "Overview");
    var card = el("div", "card");
    card.appendChild(el("h2", "", sys.customer || sys.id));
    if (tab === "keys") {
      var keys = sys._noBits ? sys._keys : sys.mode === "manual" ? sys.manualKeys : null;
      if (!keys) card.appendChild(el("p", "muted", "The key list is shown when the phone is in touch with the office."));
      var ul = el("ul", "list keys");
      (keys || []).forEach(function (k) {
        var li = el("li");
        li.appendChild(el("b", "", k.symbol));
        li.appendChild(el("span", "bits", " " + (sys._noBits ? "••• (online only)" : k.bitting || "")));
        ul.appendChild(li);
      });
      card.appendChild(ul);
    } else {
      var a = el("a", "", "Keys");
      a.href = "#/s/" + encodeURIComponent(sys.id) + "/keys";
      if (sys.keySetup !== "none") card.appendChild(a);
    }
    app.appendChild(card);
  };
  screens.later = function () {
    setTitle("Rovarin");
    app.appendChild(el("p", "card", "This screen isn't on this phone yet."));
  };

  // --- Sign-in ---------------------------------------------------------------------------------

  function signIn(info) {
    if (S.lockOpen) return;
    S.data = null;
    S.unlocked = false;
    setTitle("Rovarin");
    setSync();
    app.textContent = "";
    var card = el("div", "card");
    app.appendChild(card);
    if (info && info.anyPin === false) {
      card.appendChild(el("h2", "", "Almost ready"));
      card.appendChild(el("p", "", "No technician has a PIN yet. The office sets PINs in Tessary Zuriredu (Settings > Operators)."));
      card.appendChild(button("Try again", startRest));
      return;
    }
    card.appendChild(el("h2", "", "Sign in"));
    var who = el("select");
    who.id = "who";
    who.setAttribute("aria-label", "Your name");
    var pin = pinBox("pin", submit);
    var msg = el("p", "err");
    var go = button("Sign in", submit);
    go.id = "signIn";
    card.appendChild(who);
    card.appendChild(pin);
    card.appendChild(go);
    card.appendChild(msg);
    card.appendChild(el("p", "muted", "PINs are set by the office in Tessary Zuriredu (Settings > Operators)."));
    call("GET", "/api/techs").then(function (t) {
      var names = t.techs || [];
      if (!names.length) { msg.textContent = "No technicians set up yet"; return; }
      names.forEach(function (n) { var o = el("option", "", n); o.value = n; who.appendChild(o); });
      var last = lsGet("wrvWho");
      if (names.indexOf(last) >= 0) who.value = last;
    }, function (e) { msg.textContent = e.message; });
    function submit() {
      var typed = pin.value;
      msg.textContent = "";
      go.disabled = true;
      call("POST", "/api/login", { tech: who.value, pin: typed }).then(function (a) {
        var name = a.tech || who.value;
        lsSet("wrvWho", name);
        lsSet("wrvMe", name);
        S.me = name;
        S.unlocked = true;
        savePinCopy(name, typed);
        return outbox.init().then(load).then(function () { drawRoute(); flush(); });
      }).catch(function (e) {
        go.disabled = false;
        msg.textContent = e.status === 401 ? "Wrong PIN." : e.message;
      });
    }
  }

  // --- Lock ------------------------------------------------------------------------------------

  function savePinCopy(tech, pin) {
    if (!window.crypto || !crypto.subtle) return;
    RvCore.pinCopy(crypto, tech, pin).then(function (c) { lsSet("wrvPV", JSON.stringify(c)); }, function () {});
  }
  function newLockId() {
    var s = "";
    var r = crypto.getRandomValues(new Uint8Array(10));
    for (var i = 0; i < 10; i++) s += (r[i] % 36).toString(36);
    return s + Date.now().toString(36);
  }
  // Each lock request has its own id, sent back with the unlock so a late one doesn't lock again.
  function lockRequest() {
    S.lockId = newLockId();
    S.lockReq = call("POST", "/api/lock", { id: S.lockId }, 6000).catch(function () {});
  }
  function wait(ms) { return new Promise(function (r) { setTimeout(r, ms); }); }
  var bio = RvBio.make({ S: S, call: call, el: el, button: button, lsGet: lsGet, lsSet: lsSet, lsJSON: lsJSON,
    lockMsg: lockMsg, unlocked: unlocked, redraw: function () { drawRoute(true); },
    lockSettled: lockSettled });
  // An unlock waits at most 2.5 s for the lock request before it, so that one can't lock it again.
  function lockSettled() { return Promise.race([S.lockReq || Promise.resolve(), wait(2500)]); }

  function openLock(message) {
    if (!S.me) return signIn({ anyPin: true });
    S.unlocked = false;
    uncover();
    if (S.lockOpen) { if (message) lockMsg(message); return; }
    S.lockOpen = true;
    var box = el("div", "lock");
    box.id = "lock";
    var img = el("img", "lockicon");
    img.src = RVB + "/icon-192.png";
    img.alt = "";
    box.appendChild(img);
    box.appendChild(el("h2", "", LOCK_NAME + " is locked"));
    box.appendChild(el("p", "muted", S.me));
    box.appendChild(pinBox("lockPin", pinUnlock));
    var go = button("Unlock", pinUnlock);
    go.id = "unlock";
    box.appendChild(go);
    var msg = el("p", "err");
    msg.id = "lockMsg";
    box.appendChild(msg);
    var other = el("a", "", "Not " + S.me + "? Sign in as someone else");
    other.href = "#";
    other.id = "otherTech";
    other.addEventListener("click", function (e) { e.preventDefault(); signOut(true); });
    box.appendChild(other);
    document.body.appendChild(box);
    bio.lockScreen(box);
    if (message) lockMsg(message);
    if (S.offlinePin) {
      var kept = S.offlinePin;
      tryUnlock(kept).then(function () { S.offlinePin = ""; unlocked(true); }, function (e) {
        if (e.status) S.offlinePin = "";
      });
    }
  }
  function lockMsg(text) { var m = document.getElementById("lockMsg"); if (m) m.textContent = text; }
  function tryUnlock(pin) {
    return lockSettled().then(function () {
      return call("POST", "/api/unlock", { pin: pin, lockId: S.lockId }, 9000);
    });
  }

  function pinUnlock() {
    var box = document.getElementById("lockPin");
    if (S.pinBusy || !box) return;
    var pin = box.value;
    S.pinBusy = true;
    lockMsg("Checking…");
    tryUnlock(pin).catch(function (e) {
      if (e.status) throw e;
      lockMsg("Still checking… (slow connection)");
      return tryUnlock(pin);
    }).then(function () {
      savePinCopy(S.me, pin);
      unlocked(true);
    }, function (e) {
      if (e.signin) { closeLock(); return signIn({ anyPin: true }); }
      if (e.status) { lockMsg(e.message); box.value = ""; return; }
      var copy = lsJSON("wrvPV");
      if (!copy) { lockMsg("This phone can't check your PIN until it has been unlocked once with signal."); return; }
      return RvCore.pinMatches(crypto, copy, S.me, pin).then(function (ok) {
        if (!ok) { lockMsg("Wrong PIN."); box.value = ""; return; }
        // Only the phone is unlocked: the office session stays locked until the PIN reaches it.
        S.offlinePin = pin;
        unlocked(false);
      });
    }).then(function () { S.pinBusy = false; });
  }
  function closeLock() {
    var box = document.getElementById("lock");
    if (box) box.remove();
    S.lockOpen = false;
  }
  function unlocked(online) {
    closeLock();
    S.unlocked = true;
    if (online) S.online = true;
    var steps = S.afterUnlock.splice(0);
    if (steps.length) steps.forEach(function (f) { f(); });
    else if (!S.data) startRest();
    else { if (online && S.onCopy) catchUp(); else poll(); flush(); }
    setSync();
  }

  function cover() { if (!document.getElementById("cover")) { var c = el("div", "cover"); c.id = "cover"; document.body.appendChild(c); } }
  function uncover() { var c = document.getElementById("cover"); if (c) c.remove(); }
  function noteAway() {
    if (S.unlocked && S.me) lsSet("wrvAway", JSON.stringify({ t: S.me, at: Date.now(), s: S.lockSecs }));
  }
  document.addEventListener("visibilitychange", function () {
    if (document.hidden) {
      if (!S.unlocked) return;
      S.hiddenAt = Date.now();
      noteAway();
      cover();
      return;
    }
    if (S.unlocked && RvCore.locksOnReturn(S.hiddenAt, Date.now(), S.lockSecs, RvApp.pickerAt)) {
      S.hiddenAt = 0;
      lockRequest();
      openLock();
      return;
    }
    uncover();
    poll();
  });
  window.addEventListener("pagehide", noteAway);
  window.addEventListener("online", poll);

  // Signing out (or in as someone else) forgets the technician, the copy and the lock keys.
  function signOut(someoneElse) {
    var n = waiting();
    var ask = (someoneElse ? "Sign in as someone else?" : "Sign out?") + (n ? " " + n + " change" + (n === 1 ? "" : "s") +
      " haven't reached the office yet; they stay on this phone and are sent after the next sign-in." : "");
    if (!confirm(ask)) return;
    var key = S.me ? snapKey() : "";
    ["wrvMe", "wrvPV", "wrvAway"].forEach(function (k) { lsSet(k, ""); });
    Object.keys(localStorage).forEach(function (k) { if (k.indexOf("wrvBio:") === 0) lsSet(k, ""); });
    if (key) kv.del(key).catch(function () {});
    S.me = "";
    S.offlinePin = "";
    S.afterUnlock = [];
    closeLock();
    call("POST", "/api/logout").catch(function () {}).then(function () { signIn({ anyPin: true }); });
  }

  // --- About -----------------------------------------------------------------------------------

  screens.about = function () {
    setTitle("About & privacy");
    var card = el("div", "card");
    card.appendChild(el("h2", "", "Tessary Rovarin"));
    card.appendChild(el("p", "muted", "Published by Tessary. Version " + (version || "")));
    if (S.me) card.appendChild(el("p", "", "Signed in as " + S.me));
    if (S.brand.email) {
      var mail = el("a", "btn", "E-mail the office");
      mail.href = "mailto:" + encodeURIComponent(S.brand.email) + "?subject=" + encodeURIComponent("Tessary Rovarin " + version);
      card.appendChild(mail);
    }
    app.appendChild(card);
    if (S.me) {
      var lock = el("div", "card");
      lock.id = "appLock";
      lock.appendChild(el("h2", "", "App lock"));
      lock.appendChild(el("p", "", "The app locks when it has been put away for " + RvCore.lockTimeText(S.lockSecs) + "."));
      var now = button("Lock now", function () { noteAway(); lockRequest(); openLock(); });
      now.id = "lockNow";
      lock.appendChild(now);
      bio.card(lock, now);
      var out = button("Sign out", function () { signOut(false); }, "btn plain");
      out.id = "signOut";
      lock.appendChild(out);
      app.appendChild(lock);
    }
    app.appendChild(RvPrivacy.card(el, S.brand));
  };

  // --- The outbox and work done with no signal ---------------------------------------------------

  // The outbox's store, keyed by k. When it can't be opened the items stay in memory only.
  var obStore = RvIdb.store("wrv-outbox", "q", "k");

  function toast(text, kind) {
    var t = el("div", "toast" + (kind ? " " + kind : ""), text);
    document.body.appendChild(t);
    setTimeout(function () { t.remove(); }, 6000);
  }

  var outbox = new RvOutbox.Outbox({
    store: obStore,
    send: RvOutbox.makeSender(function (m, p, b) { return call(m, p, b, 30000); },
      function (p, blob) { return call("POST", p, blob, 120000); }),
    now: function () { return Date.now(); },
    tech: function () { return S.me; },
    hasData: function () { return !!S.data; },
    later: function (fn, ms) { return setTimeout(fn, ms); },
    cancel: function (h) { clearTimeout(h); },
    hooks: {
      changed: function () { setSync(); },
      toast: toast,
      online: function (on) { S.online = on; setSync(); },
      signIn: function (err) { if (err.locked) { lockRequest(); openLock(); } else signIn({ anyPin: true }); },
      reqDone: rqDone,
      reqFailed: rqFailed,
    },
  });

  function layOver() {
    if (S.data) RvOffline.layOver(S.data, outbox.list(), { tech: S.me, toShop: S.opts.toShop });
  }

  // Sends a request at once when the office answers and nothing waits before it; else it waits
  // in the outbox and shows on the phone at once. Answers {j} or {queued, rid}.
  function rqRun(rk, url, body, label) {
    body = Object.assign({}, body);
    if (!body.rid) body.rid = RvOffline.newRid(Date.now(), Math.random);
    function queue() {
      var item = { kind: "req", rk: rk, url: url, body: body, label: label, at: new Date().toISOString() };
      outbox.add(item);
      if (S.data) RvOffline.layOver(S.data, [item], { tech: S.me, toShop: S.opts.toShop });
      setSync();
      return { queued: true, rid: body.rid };
    }
    var waitingReq = outbox.has(function (i) { return i.kind === "req"; });
    if (!S.online || S.onCopy || waitingReq) return Promise.resolve(queue());
    return call("POST", url, body, 20000).then(function (j) { return { j: j }; }, function (e) {
      if (e.status) throw e;
      S.online = false;
      return queue();
    });
  }

  function takeOrder(order) {
    if (!order || !order.id || !S.data) return;
    var list = S.data.orders = S.data.orders || [];
    var at = list.findIndex(function (o) { return o.id === order.id; });
    if (at >= 0) list[at] = order; else list.push(order);
  }
  function rqDone(item, ans) {
    var b = item.body || {}, made = item.rk === "workorder" || item.rk === "keyorder";
    if (made && ans.id && S.data) {
      var old = "p" + b.rid;
      S.data.orders = (S.data.orders || []).filter(function (o) { return o.id !== ans.id; });
      RvOffline.replaceId(S.data, outbox.list(), old, ans.id);
      outbox.list().forEach(function (i) { outbox.touch(i); });
      lsSet("wrvSeen", JSON.stringify(RvOffline.replaceInList(seen(), old, ans.id)));
      stack.list = stack.list.map(function (h) { return RvOffline.replaceInHash(h, old, ans.id); });
      var h = RvOffline.replaceInHash(location.hash, old, ans.id);
      if (h !== location.hash) history.replaceState(null, "", h);
      // Survey copies and their waiting saves name the order too.
      if (window.RvSurveys && RvSurveys.remapOrder) RvSurveys.remapOrder(old, ans.id);
    }
    if (item.rk === "punch" && ans.tc) kv.put("tc:" + S.me.toLowerCase(), ans.tc).catch(function () {});
    takeOrder(ans.order);
    if (ans.system && S.data) {
      S.data.systems = (S.data.systems || []).filter(function (s) { return s.id !== ans.system.id; }).concat([ans.system]);
    }
    toast("✓ Reached the office: " + item.label + (made && ans.no ? " (" + ans.no + ")" : ""));
    bgRedraw();
    setTimeout(poll, 0);
  }
  function rqFailed(item, err) {
    var b = item.body || {};
    toast("Not saved at the office - " + item.label + ": " + err.message, "bad");
    if ((item.rk === "workorder" || item.rk === "keyorder") && S.data) {
      var old = "p" + b.rid;
      outbox.removeWhere(function (i) { return RvOffline.orderOf(i) === old; });
      S.data.orders = (S.data.orders || []).filter(function (o) { return o.id !== old; });
      if (route().args[0] === old) location.hash = "#/";
    }
    if (item.rk === "customer" && S.data) S.data.systems = (S.data.systems || []).filter(function (s) { return s.id !== b.id; });
    if (item.rk === "punch") {
      var fk = "rvTcFail:" + S.me.toLowerCase();
      lsSet(fk, JSON.stringify((lsJSON(fk) || []).concat([{ kind: b.kind, at: b.at, why: err.message }]).slice(-30)));
    }
    load().then(bgRedraw, function () {});
  }

  // --- Wiring ----------------------------------------------------------------------------------

  window.addEventListener("hashchange", function () { drawRoute(false); });
  document.getElementById("back").addEventListener("click", function () {
    var to = stack.back();
    if (to) { stack.list.pop(); location.hash = to; } else location.hash = RvCore.backFallback(route());
  });
  document.getElementById("home").addEventListener("click", function () {
    var bw = lsGet("rvBwBack");
    if (RVB === "/rv" && bw) location.href = bw; else location.hash = "#/";
  });
  // The worker keeps the logo of the day the app was installed; the shop's own logo is fetched
  // past it, and remembered so that the first paint already asks for it. No signal: the kept one.
  var logo = document.getElementById("logo"), keptLogo = logo.getAttribute("src");
  function showLogo(own) {
    var want = own ? "logo.png?co=1" : keptLogo;
    if (logo.getAttribute("src") !== want) logo.setAttribute("src", want);
  }
  logo.addEventListener("error", function () { if (logo.getAttribute("src") !== keptLogo) logo.setAttribute("src", keptLogo); });
  showLogo(lsGet("tyCoLogo") === "1");
  logo.addEventListener("click", function () { location.hash = "#/"; });
  document.getElementById("ver").textContent = version ? "v" + version : "";
  call("GET", "/api/brand").then(function (b) {
    S.brand = b || {};
    lsSet("tyCoLogo", S.brand.logo ? "1" : "");
    showLogo(!!S.brand.logo);
    if (b && b.company) document.title = b.company + " - Tessary Rovarin";
  }, function () {});
  document.addEventListener("focusout", function (e) {
    var b = e.target;
    if (b && b.tagName === "INPUT" && b.type === "tel") {
      var f = RvCore.fmtPhone(b.value);
      if (f !== b.value) { b.value = f; b.dispatchEvent(new Event("change", { bubbles: true })); }
    }
  }, true);
  setInterval(poll, 15000);
  if ("serviceWorker" in navigator && window.isSecureContext && version) {
    // A new worker taking over from an earlier one brings a new version of the app: reload into it.
    // The first worker to control the page brings nothing new.
    var hadWorker = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener("controllerchange", function () {
      if (hadWorker) reloadSoon();
      hadWorker = true;
    });
    navigator.serviceWorker.register(RVB + "/sw.js", { scope: RVB + "/" }).catch(function () {});
  }
  start();

  return { call: call, poll: poll, state: S, pickerAt: 0, outbox: outbox, run: rqRun, toast: toast, signIn: signIn };
})();
