// Sign-in. Runs before the app: asks who is signed in, shows the sign-in form when nobody is, and
// adds the app's scripts one after the other once somebody is. Sets WD_ME, the signed-in operator.
// Elements and the request headers come from the kit, which the page loads first.
var WD_ME = null;

(function () {
  "use strict";
  const secure = location.protocol === "https:";
  // Only scripts this build has: field surveys join the list with their screens. The masterkeying
  // engine, the phases of a location and the product-document library come before the app that uses them.
  const APP_SCRIPTS = ["offline.js", "mailtext.js", "wmail.js", "logic.js", "phases.js", "proddocs.js", "fsurveys.js", "app.js"];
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


  // ---- Face ID / fingerprint (passkeys) ----
  // Only on the secure address under a name (never a number address), with a platform
  // authenticator that checks the person. The browser keeps, per host, the credential id with
  // whose it is, and the sign-in names that said "Not now".
  const BIO_KEY = "wdBio1";
  const BIO_NO = "wdBioNo1";
  const host = location.hostname.toLowerCase();
  const isIP = /^[\d.]+$/.test(host) || host.includes(":") || host.startsWith("[");
  const bioAddress = secure && !isIP && host.includes(".");
  const ua = navigator.userAgent || "";
  const bioKind = /iPhone|iPad|Macintosh/.test(ua) ? "Face ID" : /Android/.test(ua) ? "Fingerprint" : "Face ID / fingerprint";
  const bioDevice = /iPhone/.test(ua) ? "iPhone" : /iPad/.test(ua) ? "iPad" : /Android/.test(ua) ? "Android" : /Macintosh/.test(ua) ? "Mac" : "Browser";

  function jsonGet(key) {
    try {
      const v = JSON.parse(get(key) || "{}");
      return v && typeof v === "object" ? v : {};
    } catch (e) {
      return {};
    }
  }
  const b64u = (buf) => btoa(String.fromCharCode(...new Uint8Array(buf))).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  const unb64u = (s) => Uint8Array.from(atob(String(s).replace(/-/g, "+").replace(/_/g, "/")), (c) => c.charCodeAt(0));

  const bio = {
    kind: bioKind,
    async supported() {
      if (!bioAddress || !window.PublicKeyCredential || !PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable) return false;
      return PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable().catch(() => false);
    },
    remembered() {
      const r = jsonGet(BIO_KEY)[host];
      return r && typeof r.id === "string" ? r : null;
    },
    remember(id, me) {
      const all = jsonGet(BIO_KEY);
      all[host] = { id, user: me.user || "", name: me.name || "" };
      put(BIO_KEY, JSON.stringify(all));
    },
    forget() {
      const all = jsonGet(BIO_KEY);
      delete all[host];
      put(BIO_KEY, JSON.stringify(all));
    },
    declined(user) {
      const l = jsonGet(BIO_NO)[host];
      return Array.isArray(l) && l.includes(String(user || "").toLowerCase());
    },
    decline(user) {
      const all = jsonGet(BIO_NO);
      const l = Array.isArray(all[host]) ? all[host] : [];
      l.push(String(user || "").toLowerCase());
      all[host] = l;
      put(BIO_NO, JSON.stringify(all));
    },
    // Registration options, fetched before the tap (the browser needs the tap itself to make a key).
    async regOpts() {
      const res = await request("/api/bio/regopts", { method: "POST", type: "", cache: "no-store" });
      const j = await res.json().catch(() => null);
      if (!res.ok || !j) throw new Error((j && j.error) || "Not turned on.");
      j.at = Date.now();
      return j;
    },
    // Makes a key on this device and hands it to the program; answers an error text or "".
    async turnOn(opts, me) {
      if (!opts || Date.now() - opts.at > 150000) opts = await bio.regOpts();
      let cred;
      try {
        cred = await navigator.credentials.create({ publicKey: {
          challenge: unb64u(opts.challenge),
          rp: { id: opts.rpId, name: opts.rpName },
          user: { id: unb64u(opts.userId), name: opts.userName, displayName: opts.displayName },
          pubKeyCredParams: [{ type: "public-key", alg: -7 }, { type: "public-key", alg: -257 }],
          authenticatorSelection: { authenticatorAttachment: "platform", userVerification: "required", residentKey: "preferred" },
          attestation: "none",
          timeout: 60000,
        } });
      } catch (e) {
        return bioKind + " was not turned on.";
      }
      const res = await request("/api/bio/register", {
        method: "POST",
        body: JSON.stringify({ id: b64u(cred.rawId), clientDataJSON: b64u(cred.response.clientDataJSON),
          attestationObject: b64u(cred.response.attestationObject), kind: bioKind, device: bioDevice }),
      });
      const j = await res.json().catch(() => null);
      if (!res.ok || !j || !j.ok) return (j && j.error) || bioKind + " was not turned on.";
      bio.remember(j.id, me);
      return "";
    },
    async turnOff(me) {
      const r = bio.remembered();
      const id = r && r.user.toLowerCase() === String(me.user || "").toLowerCase() ? r.id : "";
      const res = await request("/api/bio/remove", { method: "POST", body: JSON.stringify({ id }) });
      if (res.ok) bio.forget();
      return res.ok;
    },
  };
  window.WD_BIO = bio;

  // The passkey button of the sign-in form: options kept fresh so the tap goes straight to the key.
  function bioButton(msg) {
    const r = bio.remembered();
    const wrap = el("div", { class: "biosign", hidden: true });
    if (!r) return wrap;
    let opts = null;
    const refresh = async () => {
      try {
        const res = await request("/api/bio/opts", { method: "POST", type: "", cache: "no-store" });
        const j = await res.json().catch(() => null);
        opts = res.ok && j ? Object.assign(j, { at: Date.now() }) : null;
      } catch (e) {
        opts = null;
      }
    };
    const button = el("button", { class: "btn primary bio", type: "button", id: "bioSignIn" }, "Sign in with " + bioKind + " as " + (r.name || r.user));
    button.addEventListener("click", async () => {
      msg.textContent = "";
      if (!opts || Date.now() - opts.at > 150000) await refresh();
      if (!opts) {
        msg.textContent = notAnswering;
        return;
      }
      const o = opts;
      opts = null;
      let cred;
      try {
        cred = await navigator.credentials.get({ publicKey: {
          challenge: unb64u(o.challenge), rpId: o.rpId, userVerification: "required", timeout: 60000,
          allowCredentials: [{ type: "public-key", id: unb64u(r.id), transports: ["internal", "hybrid"] }],
        } });
      } catch (e) {
        refresh();
        msg.textContent = bioKind + " was cancelled. Sign in with your password.";
        return;
      }
      const res = await request("/api/bio/login", {
        method: "POST",
        body: JSON.stringify({ token: o.token, id: b64u(cred.rawId), clientDataJSON: b64u(cred.response.clientDataJSON),
          authenticatorData: b64u(cred.response.authenticatorData), signature: b64u(cred.response.signature) }),
      }).catch(() => null);
      const j = res ? await res.json().catch(() => null) : null;
      if (res && res.ok && j && j.signedIn) return openApp(j);
      if (j && j.noKey) {
        bio.forget();
        wrap.hidden = true;
      }
      refresh();
      msg.textContent = (j && j.error) || notAnswering;
    });
    bio.supported().then((ok) => {
      if (!ok) return;
      wrap.hidden = false;
      refresh();
      setInterval(refresh, 120000);
    });
    wrap.append(button);
    return wrap;
  }

  // After a password sign-in from another device: offer to turn passkeys on first.
  async function offerBio(me, lock) {
    const r = bio.remembered();
    if (!secure || bio.declined(me.user) || (r && r.user.toLowerCase() === String(me.user || "").toLowerCase())) return openApp(me);
    if (!(await bio.supported())) return openApp(me);
    let opts = null;
    try {
      opts = await bio.regOpts();
    } catch (e) {
      return openApp(me);
    }
    const msg = el("div", { class: "msgline bad", role: "alert" });
    const on = el("button", { class: "btn primary", type: "button", id: "bioOfferOn" }, "Turn on " + bioKind);
    const later = el("button", { class: "btn", type: "button", id: "bioOfferNo" }, "Not now");
    on.addEventListener("click", async () => {
      on.disabled = true;
      const failed = await bio.turnOn(opts, me);
      if (!failed) return openApp(me);
      on.disabled = false;
      opts = null;
      msg.textContent = failed;
    });
    later.addEventListener("click", () => {
      bio.decline(me.user);
      openApp(me);
    });
    lock.replaceChildren(el("div", { class: "loginform bioffer" },
      el("h3", {}, "Sign in faster next time?"),
      el("p", {}, "Turn on " + bioKind + " and sign in to Tessary Zuriredu on this device without typing your password."),
      msg, on, later));
  }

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
        res = await request("/api/login", {
          method: "POST",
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
      if (secure) return offerBio(j, lock);
      openApp(j);
    };
    const form = el("form", { class: "loginform", onsubmit: submit },
      el("div", { class: "loginbrand" }, el("img", { src: "appmark.svg", alt: "" }), el("div", {}, el("b", {}, "Tessary Zuriredu"), el("span", {}, "Dispatch"))),
      el("label", {}, users && users.length ? "Who are you?" : "Username", who),
      el("label", {}, "Password", pw),
      msg,
      button,
      secure ? bioButton(msg) : null,
      secure
        ? el("p", { class: "hint" }, "\u{1F512} Using Tessary Zuriredu on the office PC.")
        : el("p", { class: "hint" }, "First time? Sign in as ", el("b", {}, "admin"),
            " with the first-start password that came with the installation, then change it from your name at the top right."),
      secure ? null : el("button", {
        class: "btn quit", type: "button",
        onclick: async () => {
          await request("/api/quit", { method: "POST", type: "" }).catch(() => {});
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
