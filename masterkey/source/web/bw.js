"use strict";
// Desk sign-in of the key shop app: the sign-in and lock screens over the app, the bar with the
// signed-in name, the idle lock, and what the signed-in person may see and change. Loaded before
// the app's other scripts (after the kit, whose elements and request headers it uses); the app
// reads the global BW.
(function () {
  var IDLE_CHECK_MS = 20000;
  var STATE_CHECK_MS = 60000;
  var nativeFetch = window.fetch.bind(window);

  var BW = (window.BW = {
    on: false, who: "", feat: {}, locked: false, idleMin: 15, names: null, admin: true, perm: null,
    sections: [], redraw: null, lock: lock, signOut: signOut, ready: null,
    fullRights: fullRights, maySee: maySee, mayEdit: mayEdit, tabShown: tabShown,
  });

  // Full rights, no limits shown: no sign-in, nobody signed in, an administrator, or no map.
  function fullRights(bw) {
    bw = bw === undefined ? window.BW : bw;
    return !bw || !bw.on || !bw.who || bw.admin || !bw.perm;
  }
  function grant(bw, section) {
    return (bw.perm && bw.perm[section]) || {};
  }
  function maySee(section, bw) {
    bw = bw === undefined ? window.BW : bw;
    if (fullRights(bw)) return true;
    var p = grant(bw, section);
    return !!(p.see || p.edit || p.del);
  }
  function mayEdit(section, bw) {
    bw = bw === undefined ? window.BW : bw;
    return fullRights(bw) || !!grant(bw, section).edit;
  }
  // Tabs without a section, and pricing and settings, are open to everyone.
  function tabShown(section, bw) {
    if (!section || section === "pricing" || section === "settings") return true;
    return maySee(section, bw);
  }

  function post(url, body) {
    return nativeFetch(url, requestInit({ method: "POST", body: JSON.stringify(body || {}), cache: "no-store" }));
  }

  // A newly opened window starts signed out; a reload keeps the session.
  try {
    if (!sessionStorage.getItem("wbwWin")) {
      sessionStorage.setItem("wbwWin", "1");
      var x = new XMLHttpRequest();
      x.open("POST", "/api/bw/logout", false);
      requestInit().headers.forEach(function (v, k) { x.setRequestHeader(k, v); });
      x.send("{}");
    }
  } catch (e) {}

  window.fetch = function () {
    return nativeFetch.apply(window, arguments).then(function (res) {
      if (res.status === 401) {
        res.clone().json().then(function (j) {
          if (j && j.error === "locked") {
            BW.locked = true;
            showLock();
          } else if (j && j.error === "signin") {
            showSignIn();
          }
        }, function () {});
      }
      return res;
    });
  };

  var overlay = null;
  var screen = "";  // "", "signin" or "lock"
  var drawnWithNames = false;

  function ensureOverlay() {
    if (overlay) return overlay;
    overlay = el("div", { id: "bwOverlay" });
    overlay.style.cssText = "position:fixed;inset:0;z-index:10000;background:#f4f5f7;display:flex;" +
      "align-items:center;justify-content:center;font-family:system-ui,sans-serif";
    document.body.appendChild(overlay);
    return overlay;
  }

  function hideOverlay() {
    if (overlay) overlay.remove();
    overlay = null;
    screen = "";
  }

  function pinBox() {
    var pin = el("input", { id: "bwPin", type: "password", inputmode: "numeric", maxlength: "12",
      placeholder: "PIN", autocomplete: "off" });
    pin.style.cssText = "display:block;width:100%;margin:8px 0;padding:8px;font-size:18px;box-sizing:border-box";
    return pin;
  }

  function card() {
    var o = ensureOverlay();
    o.textContent = "";
    var c = el("form", { id: "bwCard" });
    c.style.cssText = "background:#fff;border-radius:8px;padding:24px;width:320px;box-shadow:0 2px 12px #0003";
    o.appendChild(c);
    return c;
  }

  function lastName() {
    try { return localStorage.getItem("wbwWho") || ""; } catch (e) { return ""; }
  }

  function send(url, body, form) {
    var err = form.querySelector("#bwErr");
    var pin = form.querySelector("#bwPin");
    err.textContent = "…";
    return post(url, body).then(function (res) {
      return res.json().catch(function () { return {}; }).then(function (j) {
        if (res.ok && j.ok) return j;
        if (j.error === "signin") {
          showSignIn();
          return null;
        }
        err.textContent = j.error || "Not signed in.";
        pin.value = "";
        pin.focus();
        return null;
      });
    }, function () {
      err.textContent = "Not signed in.";
      return null;
    });
  }

  function showSignIn() {
    if (screen === "signin" && (drawnWithNames || !BW.names)) return;
    screen = "signin";
    drawnWithNames = !!(BW.names && BW.names.length);
    var f = card();
    f.appendChild(el("h2", {}, "Tessary Bitwell"));
    f.appendChild(el("p", {}, drawnWithNames ? "Pick your name and type your key shop PIN."
      : "Sign in with your name and your key shop PIN."));
    var last = lastName();
    var name;
    if (drawnWithNames) {
      name = el("select", { id: "bwName", "aria-label": "Your name" });
      name.appendChild(el("option", { value: "" }, "— Pick your name —"));
      BW.names.forEach(function (n) {
        var o = el("option", { value: n }, n);
        if (last && n.toLowerCase() === last.toLowerCase()) o.selected = true;
        name.appendChild(o);
      });
    } else {
      name = el("input", { id: "bwName", type: "text", maxlength: "60", placeholder: "Your name", "aria-label": "Your name" });
      name.value = last;
    }
    name.style.cssText = "display:block;width:100%;padding:8px;font-size:16px;box-sizing:border-box";
    f.appendChild(name);
    var pin = pinBox();
    f.appendChild(pin);
    f.appendChild(el("div", { id: "bwErr", style: "color:#b00;min-height:1.2em" }));
    f.appendChild(el("button", { type: "submit", id: "bwGo" }, "Sign in"));
    var note = el("p", { style: "font-size:12px;color:#666" });
    note.innerHTML = "PINs are set in Tessary Zuriredu &gt; ⚙ Settings &gt; 🔐 Operators &gt; 🔑 Key shop.";
    f.appendChild(note);
    f.addEventListener("submit", function (ev) {
      ev.preventDefault();
      var who = name.value.trim();
      if (!who) return name.focus();
      if (!pin.value) return pin.focus();
      send("/api/bw/login", { name: who, pin: pin.value }, f).then(function (j) {
        if (!j) return;
        try { localStorage.setItem("wbwWho", who); } catch (e) {}
        location.reload();
      });
    });
    (name.value ? pin : name).focus();
  }

  function showLock() {
    if (screen === "lock") return;
    screen = "lock";
    var f = card();
    f.appendChild(el("h2", {}, "🔒 Locked"));
    f.appendChild(el("p", {}, BW.who + " - type your PIN to go on."));
    var pin = pinBox();
    f.appendChild(pin);
    f.appendChild(el("div", { id: "bwErr", style: "color:#b00;min-height:1.2em" }));
    f.appendChild(el("button", { type: "submit", id: "bwGo" }, "Unlock"));
    var other = el("button", { type: "button", id: "bwOther", class: "plain" }, "Sign out - someone else");
    other.addEventListener("click", function () { post("/api/bw/logout").then(reload, reload); });
    f.appendChild(other);
    f.addEventListener("submit", function (ev) {
      ev.preventDefault();
      if (!pin.value) return pin.focus();
      send("/api/bw/unlock", { pin: pin.value }, f).then(function (j) {
        if (!j) return;
        BW.locked = false;
        idleSince = Date.now();
        hideOverlay();
      });
    });
    pin.focus();
  }

  function reload() { location.reload(); }

  var bar = null;
  function drawBar() {
    var show = BW.on && !!BW.who;
    if (!show) {
      if (bar) bar.remove();
      bar = null;
      return;
    }
    // The bar takes its place at the right end of the app's top bar, in its flow, so it never
    // covers the save state or Quit; the top bar may not be parsed yet when the state comes.
    var top = document.getElementById("top");
    if (!top && document.readyState === "loading") {
      document.addEventListener("DOMContentLoaded", drawBar, { once: true });
      return;
    }
    if (!bar) {
      bar = el("div", { id: "bwBar" });
      bar.style.cssText = "display:flex;gap:6px;align-items:center;white-space:nowrap";
      if (top) top.appendChild(bar);
      else {
        bar.style.cssText += ";position:fixed;top:4px;right:8px;z-index:9000";
        document.body.appendChild(bar);
      }
    }
    bar.textContent = "";
    bar.appendChild(el("span", { id: "bwWho", title: "Signed in to Tessary Bitwell" }, "👤 " + BW.who));
    var l = el("button", { id: "bwLock", type: "button", class: "btn", title: "Lock now - your PIN opens it again" }, "🔒 Lock");
    l.addEventListener("click", lock);
    bar.appendChild(l);
    var s = el("button", { id: "bwSignOut", type: "button", class: "btn", title: "Sign out so someone else can sign in" }, "Sign out");
    s.addEventListener("click", function () {
      if (confirm("Sign out " + BW.who + "?")) signOut();
    });
    bar.appendChild(s);
  }

  function lock() {
    BW.locked = true;
    showLock();
    return post("/api/bw/lock").catch(function () {});
  }

  function signOut() {
    return post("/api/bw/logout").then(reload, reload);
  }

  var idleSince = Date.now();
  ["mousemove", "mousedown", "keydown", "wheel", "touchstart"].forEach(function (t) {
    window.addEventListener(t, function () { idleSince = Date.now(); }, { passive: true, capture: true });
  });
  setInterval(function () {
    if (BW.on && BW.who && !BW.locked && Date.now() - idleSince > BW.idleMin * 60000) lock();
  }, IDLE_CHECK_MS);

  function applyState(s) {
    BW.on = !!s.on;
    if (s.idleMin) BW.idleMin = s.idleMin;
    if (!BW.on) {
      BW.who = "";
      hideOverlay();
      drawBar();
      return;
    }
    if (!s.signedIn) {
      BW.who = "";
      BW.names = s.names || null;
      drawBar();
      showSignIn();
      return;
    }
    var before = JSON.stringify([BW.admin, BW.perm]);
    BW.who = s.who || "";
    BW.feat = s.feat || {};
    BW.locked = !!s.locked;
    BW.admin = s.admin !== false;
    BW.perm = s.perm || null;
    BW.sections = s.sections || [];
    if (before !== JSON.stringify([BW.admin, BW.perm]) && typeof BW.redraw === "function") BW.redraw();
    drawBar();
    if (BW.locked) showLock();
    else if (screen === "signin") reload();
    else hideOverlay();
  }

  function check() {
    return nativeFetch("/api/bw/state", { cache: "no-store" }).then(function (r) { return r.json(); })
      .then(applyState, function () {});
  }

  function whenBody(fn) {
    if (document.body) fn();
    else document.addEventListener("DOMContentLoaded", fn);
  }
  BW.ready = new Promise(function (resolve) { whenBody(function () { check().then(resolve, resolve); }); });
  setInterval(check, STATE_CHECK_MS);
})();
