// Sign-in. Runs before the app: asks who is signed in, shows the sign-in form when nobody is, and
// adds the app's scripts one after the other once somebody is. Sets WD_ME, the signed-in operator.
var WD_ME = null;

(function () {
  "use strict";
  const secure = location.protocol === "https:";
  // Only scripts this build has: the key-system logic, product documents and field surveys join
  // the list with their screens.
  const APP_SCRIPTS = ["offline.js", "app.js"];
  const ME_CACHE = "wdMeCache1";
  const LAST_USER = "wdLastUser";
  let beat = 0;

  // Only the secure address (remote devices) works offline; the office PC never registers it.
  if (secure && "serviceWorker" in navigator) navigator.serviceWorker.register("sw.js").catch(() => {});

  // A company logo that isn't set hides itself.
  const logo = document.querySelector(".topbar .logo");
  if (logo) {
    const hide = () => (logo.hidden = true);
    logo.addEventListener("error", hide);
    if (logo.complete && logo.naturalWidth === 0) hide();
  }

  function get(key) {
    try {
      return localStorage.getItem(key);
    } catch (e) {
      return null;
    }
  }
  function put(key, value) {
    try {
      localStorage.setItem(key, value);
    } catch (e) {
      /* full or blocked storage: only the convenience is lost */
    }
  }

  function el(tag, attrs, ...kids) {
    const n = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") n.className = v;
      else if (k === "text") n.textContent = v;
      else if (k.startsWith("on")) n.addEventListener(k.slice(2), v);
      else n.setAttribute(k, v === true ? "" : v);
    }
    for (const kid of kids) if (kid !== null && kid !== undefined && kid !== false) n.append(kid);
    return n;
  }

  function heartbeat() {
    // Read to the end, so the connection is free again for the next request.
    fetch("/api/heartbeat", { cache: "no-store" }).then((r) => r.arrayBuffer()).catch(() => {});
  }

  function addScripts(list) {
    if (!list.length) return;
    const s = document.createElement("script");
    s.src = list[0];
    s.onload = s.onerror = () => addScripts(list.slice(1));
    document.body.appendChild(s);
  }

  function openApp(me) {
    WD_ME = me;
    if (secure && me.signedIn && !me.offline) put(ME_CACHE, JSON.stringify(Object.assign({}, me, { at: new Date().toISOString() })));
    clearInterval(beat);
    document.getElementById("lock")?.remove();
    document.body.classList.remove("locked");
    addScripts(APP_SCRIPTS);
  }

  function closedPage(text) {
    document.body.className = "closed";
    document.body.replaceChildren(el("div", { class: "closedmsg" }, text));
    setTimeout(() => window.close(), 300);
  }

  const notRunning = secure
    ? "No connection to the office PC. Tessary Zuriredu has to be running there - or connect this device once (signed in) so it can work offline."
    : "The program isn't running - open TessaryZuriredu.";
  const notAnswering = secure
    ? "The office PC isn't answering - Tessary Zuriredu has to be running on it."
    : "The program isn't running - open TessaryZuriredu.";

  function showForm(me, message) {
    const lock = document.getElementById("lock");
    if (!lock) return;
    heartbeat();
    clearInterval(beat);
    beat = setInterval(heartbeat, 30000);
    const last = get(LAST_USER) || "";
    const users = !secure && Array.isArray(me.users) ? me.users : null;
    let who;
    if (users && users.length) {
      who = el("select", { id: "loginUser", name: "user", autocomplete: "username" });
      for (const u of users) {
        const name = String(u.name || "");
        const user = String(u.user || "");
        const label = name && name.toLowerCase() !== user.toLowerCase() ? name + " (" + user + ")" : user;
        const opt = el("option", { value: user }, label);
        if (user.toLowerCase() === last.toLowerCase()) opt.selected = true;
        who.append(opt);
      }
    } else {
      who = el("input", { id: "loginUser", name: "user", type: "text", autocomplete: "username", autocapitalize: "none", spellcheck: "false" });
      who.value = last;
    }
    const pw = el("input", { id: "loginPw", name: "pw", type: "password", autocomplete: "current-password" });
    const msg = el("div", { class: "msgline bad", role: "alert" }, message || me.error || "");
    const button = el("button", { class: "btn primary", type: "submit" }, "Sign in");
    const submit = async (ev) => {
      ev.preventDefault();
      msg.textContent = "";
      button.disabled = true;
      const user = who.value.trim();
      put(LAST_USER, user);
      let res;
      try {
        res = await fetch("/api/login", {
          method: "POST",
          headers: { "X-WDL": "1", "Content-Type": "application/json" },
          body: JSON.stringify({ user, pw: pw.value }),
          cache: "no-store",
        });
      } catch (e) {
        button.disabled = false;
        msg.textContent = notAnswering;
        return;
      }
      const j = await res.json().catch(() => null);
      button.disabled = false;
      if (!res.ok || !j || j.signedIn !== true) {
        msg.textContent = (j && j.error) || "Not signed in.";
        pw.select();
        return;
      }
      openApp(j);
    };
    const form = el("form", { class: "loginform", onsubmit: submit },
      el("div", { class: "loginbrand" }, el("img", { src: "appmark.svg", alt: "" }), el("div", {}, el("b", {}, "Tessary Zuriredu"), el("span", {}, "Dispatch"))),
      el("label", {}, users && users.length ? "Who are you?" : "Username", who),
      el("label", {}, "Password", pw),
      msg,
      button,
      secure
        ? el("p", { class: "hint" }, "\u{1F512} Using Tessary Zuriredu on the office PC.")
        : el("p", { class: "hint" }, "First time? Sign in as ", el("b", {}, "admin"),
            " with the first-start password that came with the installation, then change it from your name at the top right."),
      secure ? null : el("button", {
        class: "btn quit", type: "button",
        onclick: async () => {
          await fetch("/api/quit", { method: "POST", headers: { "X-WDL": "1" } }).catch(() => {});
          closedPage("Tessary Zuriredu has closed. You can close this window.");
        },
      }, "Quit"));
    lock.replaceChildren(form);
    (who.tagName === "SELECT" || who.value ? pw : who).focus();
  }

  async function begin() {
    let res;
    try {
      res = await fetch("/api/me", { cache: "no-store" });
    } catch (e) {
      const kept = secure ? get(ME_CACHE) : null;
      let me = null;
      try {
        me = kept && JSON.parse(kept);
      } catch (x) {
        me = null;
      }
      if (me && me.signedIn) return openApp(Object.assign(me, { offline: true, remote: true }));
      return showForm({}, notRunning);
    }
    const me = await res.json().catch(() => null);
    if (me && me.signedIn === true) return openApp(me);
    showForm(me || {}, me ? "" : "The program didn't answer the sign-in check (HTTP " + res.status + ").");
  }

  begin();
})();
