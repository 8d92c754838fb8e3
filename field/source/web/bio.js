// Face ID / fingerprint unlock on the phone: the stored passkey of this address, the button on the
// lock screen (with the challenge fetched ahead, and the phone's own check with no signal),
// turning it on and off on About, and the offer on the home screen.
var RvBio = (function () {
  "use strict";

  // What the phone calls its own reader: on the button, and as the key's kind at the office.
  function kindOf(ua) {
    if (/iPhone|iPad|Macintosh/.test(ua)) return { name: "Face ID", made: "Face ID" };
    if (/Android/.test(ua)) return { name: "fingerprint", made: "Fingerprint" };
    return { name: "face / fingerprint", made: "face / fingerprint" };
  }
  // Passkeys need a secure page on a host name with a dot, never a number address.
  function nameHost(protocol, hostname) {
    if (protocol !== "https:" || hostname.indexOf(".") < 0) return false;
    return !/^[0-9.]+$/.test(hostname) && hostname.indexOf(":") < 0 && hostname.charAt(0) !== "[";
  }
  // The office's lock facts: bio false turns passkeys off; a keys list is what the office knows,
  // and a stored key it doesn't know is forgotten. Answers the new {allowed, keys, forget}.
  function takeFacts(now, lock, stored) {
    var out = { allowed: now.allowed, keys: now.keys, forget: false };
    if (!lock) return out;
    if (lock.bio === false) out.allowed = false;
    else if (lock.bio === true) out.allowed = true;
    if (Array.isArray(lock.keys)) {
      out.keys = lock.keys.slice();
      out.forget = !!stored && out.keys.indexOf(stored.id) < 0;
    }
    return out;
  }

  var AHEAD_MS = 150000;

  // ctx: {S, call, el, button, lsGet, lsSet, lsJSON, lockMsg, lockSettled, unlocked(online), redraw}.
  function make(ctx) {
    var S = ctx.S, core = RvCore;
    var kind = kindOf(navigator.userAgent);
    var st = { allowed: true, keys: null, platform: null, ahead: null, tries: 0, ctl: null, autoCtl: null, abortedAt: 0 };
    var storeKey = "wrvBio:" + location.host;
    var platformP = (window.PublicKeyCredential && PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable
      ? PublicKeyCredential.isUserVerifyingPlatformAuthenticatorAvailable() : Promise.resolve(false))
      .then(function (ok) { st.platform = !!ok; return st.platform; }, function () { st.platform = false; return false; });

    function stored() {
      var k = ctx.lsJSON(storeKey);
      return k && k.id && S.me && String(k.tech).toLowerCase() === S.me.toLowerCase() ? k : null;
    }
    function forget() { ctx.lsSet(storeKey, ""); }
    function place() { return window.isSecureContext && nameHost(location.protocol, location.hostname); }
    function canMake() { return st.allowed && st.platform === true && place(); }
    function usable() {
      var k = stored();
      return !!k && canMake() && (st.keys === null || st.keys.indexOf(k.id) >= 0);
    }
    function offline() { return navigator.onLine === false; }

    function take(lock) {
      var f = takeFacts(st, lock, stored());
      st.allowed = f.allowed;
      st.keys = f.keys;
      if (f.forget) forget();
    }
    // An office refusal that says the key is gone, or passkeys are off.
    function refused(e) {
      if (e.body && e.body.noKey) forget();
      if (e.body && e.body.bioOff) st.allowed = false;
    }

    // A challenge of the kind ("get" or "create"), fetched ahead and kept 150 s.
    function fetchAhead(which) {
      if (offline() || S.pinBusy) return Promise.resolve(null);
      var path = which === "get" ? "/api/bio/opts" : "/api/bio/regopts";
      return ctx.call("POST", path, {}, 10000).then(function (o) {
        st.ahead = { kind: which, o: o, at: Date.now() };
        return o;
      }, function (e) { refused(e); return null; });
    }
    function takeAhead(which) {
      var a = st.ahead;
      st.ahead = null;
      return a && a.kind === which && Date.now() - a.at < AHEAD_MS ? a.o : null;
    }

    // --- Unlock --------------------------------------------------------------------------------

    function unlockWith(tap) {
      var key = stored();
      if (!key) return;
      if (st.autoCtl) { st.autoCtl.abort(); st.abortedAt = Date.now(); }
      var my = ++st.tries, ctl = new AbortController();
      st.ctl = ctl;
      if (!tap) st.autoCtl = ctl;
      var ready = takeAhead("get");
      var got = ready ? Promise.resolve(ready) : offline() ? Promise.resolve(null)
        : ctx.call("POST", "/api/bio/opts", {}, 10000).then(function (o) { return o; }, function (e) {
          if (e.status) { refused(e); throw e; }
          return null;
        });
      got.then(function (o) {
        // With no office answer the phone makes its own challenge and checks the answer itself.
        var challenge = o ? o.challenge : core.b64url(crypto.getRandomValues(new Uint8Array(32)));
        return navigator.credentials.get({ signal: ctl.signal, publicKey: {
          challenge: core.unb64url(challenge), rpId: location.hostname, timeout: 60000, userVerification: "required",
          allowCredentials: [{ type: "public-key", id: core.unb64url(key.id), transports: ["internal"] }],
        } }).then(function (cred) {
          if (my !== st.tries) return;
          var r = cred.response, ans = {
            id: key.id, clientDataJSON: core.b64url(r.clientDataJSON),
            authenticatorData: core.b64url(r.authenticatorData), signature: core.b64url(r.signature),
          };
          if (!o) return checkHere(key, challenge, ans);
          return ctx.lockSettled().then(function () {
            ans.lockId = S.lockId;
            return ctx.call("POST", "/api/bio/unlock", ans, 10000);
          }).then(function () { ctx.unlocked(true); }, function (e) {
            if (e.status) { refused(e); ctx.lockMsg(e.message); return; }
            return checkHere(key, challenge, ans);
          });
        }, function () {
          if (my !== st.tries) return;
          var soon = tap && Date.now() - st.abortedAt < 2500;
          ctx.lockMsg(soon ? "Tap \"Unlock with " + kind.name + "\" once more." :
            kind.name + " didn't unlock it. Tap to try again, or use your PIN.");
        });
      }).catch(function (e) { if (my === st.tries) ctx.lockMsg(e.message); })
        .then(function () {
          if (st.autoCtl === ctl) st.autoCtl = null;
          if (st.ctl === ctl) st.ctl = null;
        });
    }
    function checkHere(key, challenge, ans) {
      return core.checkAssertion(crypto.subtle, key, location.hostname, challenge, ans).then(function (ok) {
        if (ok) return ctx.unlocked(false);
        ctx.lockMsg("No connection to the office, and " + kind.name + " can't be checked on this phone. Use your PIN.");
      });
    }

    // The button on the lock screen; with Face ID usable it starts by itself once the challenge
    // is in.
    function lockScreen(box) {
      platformP.then(function () {
        if (!usable() || !document.body.contains(box)) return;
        var b = ctx.button("Unlock with " + kind.name, function () { unlockWith(true); });
        b.id = "bioUnlock";
        box.insertBefore(b, box.querySelector("#lockPin"));
        // A PIN being typed takes over.
        box.querySelector("#lockPin").addEventListener("input", function () {
          if (st.ctl) { st.tries++; st.ctl.abort(); st.ctl = st.autoCtl = null; }
        });
        fetchAhead("get").then(function (o) {
          if (o && S.lockOpen && document.body.contains(box) && !S.pinBusy) unlockWith(false);
        });
      });
    }

    // --- Turning it on and off -----------------------------------------------------------------

    function turnOn() {
      var ready = takeAhead("create");
      return (ready ? Promise.resolve(ready) : ctx.call("POST", "/api/bio/regopts", {}, 10000)).then(function (o) {
        return navigator.credentials.create({ publicKey: {
          challenge: core.unb64url(o.challenge), rp: { id: o.rpId, name: o.rpName },
          user: { id: core.unb64url(o.userId), name: o.userName, displayName: o.displayName },
          pubKeyCredParams: [{ type: "public-key", alg: -7 }, { type: "public-key", alg: -257 }],
          authenticatorSelection: { authenticatorAttachment: "platform", userVerification: "required", residentKey: "preferred" },
          attestation: "none", timeout: 60000,
        } });
      }).then(function (cred) {
        return ctx.call("POST", "/api/bio/register", {
          id: cred.id, clientDataJSON: core.b64url(cred.response.clientDataJSON),
          attestationObject: core.b64url(cred.response.attestationObject), kind: kind.made,
        }, 10000);
      }).then(function (k) {
        ctx.lsSet(storeKey, JSON.stringify({ id: k.id, pub: k.pub, alg: k.alg, tech: S.me }));
        if (st.keys) st.keys.push(k.id);
      });
    }
    function turnOff() {
      return ctx.call("POST", "/api/bio/remove", {}, 10000).then(function () {
        forget();
        if (st.keys) st.keys = [];
      });
    }
    function act(fn, msg) {
      return function () {
        msg.textContent = "";
        fn().then(ctx.redraw, function (e) {
          if (e && e.body) refused(e);
          msg.textContent = e && e.name === "NotAllowedError" ? kind.name[0].toUpperCase() + kind.name.slice(1) + " wasn't turned on." : (e && e.message) || "";
        });
      };
    }
    // Why Face ID can't be used here, or "".
    function whyNot() {
      if (!place()) return "This phone uses a number address, not the secure Tailscale address, so " + kind.name + " can't be used.";
      if (!st.allowed) return kind.name[0].toUpperCase() + kind.name.slice(1) + " unlock is turned off on the office PC.";
      if (st.platform === false) return "This phone has no " + kind.name + " set up.";
      return "";
    }

    // The Face ID part of the App lock card, before its buttons.
    function card(lockCard, before) {
      var row = ctx.el("div", "bio");
      row.id = "bioCard";
      var msg = ctx.el("p", "err");
      lockCard.insertBefore(row, before);
      platformP.then(function () {
        var why = whyNot(), on = usable();
        if (why) { row.appendChild(ctx.el("p", "muted", why)); return; }
        row.appendChild(ctx.el("p", "", kind.name[0].toUpperCase() + kind.name.slice(1) + " unlock is " + (on ? "on." : "off.")));
        var b = ctx.button(on ? "Turn off " + kind.name : "Turn on " + kind.name, act(on ? turnOff : turnOn, msg), on ? "btn plain" : "btn");
        b.id = "bioToggle";
        row.appendChild(b);
        row.appendChild(msg);
        if (!on) fetchAhead("create");
      });
    }

    // The offer on the home screen while Face ID could be on and isn't.
    function offer(parent) {
      platformP.then(function () {
        if (!S.unlocked || stored() || !canMake() || ctx.lsGet("wrvBioNo") === "1") return;
        if (!document.body.contains(parent) || parent.querySelector("#bioOffer")) return;
        var box = ctx.el("div", "card");
        box.id = "bioOffer";
        box.appendChild(ctx.el("p", "", "Unlock with " + kind.name + " instead of typing your PIN?"));
        var msg = ctx.el("p", "err");
        box.appendChild(ctx.button("Turn on " + kind.name, act(turnOn, msg)));
        box.appendChild(ctx.button("Not now", function () { ctx.lsSet("wrvBioNo", "1"); box.remove(); }, "btn plain"));
        box.appendChild(msg);
        parent.insertBefore(box, parent.firstChild);
        fetchAhead("create");
      });
    }

    return { take: take, lockScreen: lockScreen, card: card, offer: offer, state: st };
  }

  return { make: make, kindOf: kindOf, nameHost: nameHost, takeFacts: takeFacts };
})();
if (typeof module !== "undefined") module.exports = RvBio;
