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
