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

  // Elements are the kit's el(tag, cls, text): office and customer texts are shown as text, never
  // as markup.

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

  // The one call helper. Reads are GET; changes are POST with the kit's headers and a JSON body.
  // A failure without an answer has status 0. A GET with body true carries the kit's headers too.
  function call(method, path, body, timeoutMs) {
    var init = { method: method, credentials: "same-origin", cache: "no-store" };
    if (method === "GET" && body === true) init = requestInit({ method: method, credentials: "same-origin", cache: "no-store", type: "" });
    else if (method !== "GET") {
      var raw = typeof Blob !== "undefined" && body instanceof Blob;
      init = requestInit({ method: method, credentials: "same-origin", cache: "no-store", body: raw ? body : body || {},
        headers: raw ? { "Content-Type": "application/octet-stream" } : {} });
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
  // Sending waits for the rest of the app, which takes the answers in.
  function flush() { afterRest(function () { outbox.flush(); }); }

  // The rest of the app (frest.js: the screens and cards the first screen doesn't need, after the
  // suite's scripts it uses that every app serves under their own names) is fetched once that screen
  // is drawn, and the worker keeps it for starts with no signal. `later` holds what the first parts
  // use of it, once it has run; afterRest(fn) runs fn then (at once if it has).
  var REST = ["logic.js", "phases.js", "gmap.js", "proddocs.js", "frest.js"];
  var later = null, restWaits = [], restAsked = false;
  function afterRest(fn) {
    if (later) return fn();
    restWaits.push(fn);
  }
  function loadRest() {
    if (later || restAsked) return;
    restAsked = true;
    var q = version ? "?v=" + encodeURIComponent(version) : "", failed = false;
    var scripts = REST.map(function (name) {
      var s = document.createElement("script");
      s.src = name + q;
      s.async = false;  // run in this order: frest.js's scripts use the others as they load
      // Not fetched (no signal before the worker kept it): asked again by the next screen that needs it.
      s.onerror = function () {
        if (failed) return;
        failed = true;
        scripts.forEach(function (x) { x.remove(); });
        restAsked = false;
        restMissing();
      };
      document.head.appendChild(s);
      return s;
    });
    scripts[scripts.length - 1].onload = function () {
      if (failed) return;
      later = RvRest(handOver());
      restWaits.splice(0).forEach(function (fn) { fn(); });
      restArrived();
    };
  }
  // The first screen is in: #app's own, or the lock screen over it (the page's text still coming in
  // is neither).
  var firstDrawn = new MutationObserver(function () {
    if (!app.firstElementChild && !document.getElementById("lock")) return;
    firstDrawn.disconnect();
    setTimeout(loadRest, 0);
  });
  firstDrawn.observe(app, { childList: true });
  firstDrawn.observe(document.body, { childList: true });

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
