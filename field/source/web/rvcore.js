// The phone app's pure rules, kept apart from the page so node can test them: the hash router,
// the revision fingerprint, the copy saved on the phone (never with bittings), a customer's contact,
// phone numbers, text search, the lock time's wording and the phone's own copy of the PIN.
var RvCore = (function () {
  "use strict";

  // The work order statuses as the phone names them; an unknown one reads as New.
  var STATUS_LABELS = { new: "New", scheduled: "Scheduled", dispatched: "Sent to technician", enroute: "On the way",
    onsite: "On site", hold: "Needs follow-up", sent: "Sent to key shop", progress: "In progress",
    ready: "Ready for pickup / delivery", done: "Completed", cancel: "Cancelled" };
  function statusLabel(status) {
    return Object.prototype.hasOwnProperty.call(STATUS_LABELS, status) ? STATUS_LABELS[status] : "New";
  }
  function isClosed(status) { return status === "done" || status === "cancel"; }

  // Screens by the first piece of the route; anything else is home.
  var SCREENS = ["wos", "wo", "uwo", "inv", "bt", "quotes", "q", "pdocs", "tc", "pos", "po", "rcpts", "acct",
    "about", "systems", "s", "surveys", "sv", "nw", "ko", "nc", "ce"];
  var CUST_TABS = ["info", "surveys", "keys", "doors", "pinning", "records", "quotes", "pos", "invoices", "card"];
  var KEYED_TABS = ["keys", "doors", "pinning", "records", "card"];

  function decode(piece) {
    try { return decodeURIComponent(piece); } catch (e) { return piece; }
  }

  // "#/wo/o26-1?x=1" -> {screen: "wo", args: ["o26-1"], query: {x: "1"}}.
  function parseRoute(hash) {
    var h = String(hash || "").replace(/^#\/?/, "");
    var q = "";
    var at = h.indexOf("?");
    if (at >= 0) { q = h.slice(at + 1); h = h.slice(0, at); }
    var pieces = h ? h.split("/").map(decode) : [];
    var query = {};
    q.split("&").forEach(function (pair) {
      if (!pair) return;
      var eq = pair.indexOf("=");
      query[decode(eq < 0 ? pair : pair.slice(0, eq))] = eq < 0 ? "" : decode(pair.slice(eq + 1));
    });
    var first = pieces[0] || "";
    if (SCREENS.indexOf(first) < 0) return { screen: "home", args: [], query: query };
    var args = pieces.slice(1);
    if (first === "bt" && !args[1]) args[1] = "sites";
    if (first === "acct" && !args[0]) args[0] = "ar";
    return { screen: first, args: args, query: query };
  }

  // The tab a customer shows: an unknown tab, or a keying tab of a customer without keys, is the
  // Overview.
  function customerTab(sys, tab) {
    if (CUST_TABS.indexOf(tab) < 0) return "info";
    if (sys && sys.keySetup === "none" && KEYED_TABS.indexOf(tab) >= 0) return "info";
    return tab;
  }

  // A customer's contact as the records keep it: the signature card's (where the office and the
  // field's new customers write it), else the top-level one older records carry; never null.
  function plain(v) { return v && typeof v === "object" && !Array.isArray(v) ? v : null; }
  function contactOf(sys) {
    var s = plain(sys);
    if (!s) return {};
    return plain(plain(s.sigCard) && s.sigCard.contact) || plain(s.contact) || {};
  }
  function text(v) { return typeof v === "string" ? v.trim() : typeof v === "number" ? String(v) : ""; }
  // Its phones with a number, as {type, num}; a contact without a phone list gives its older
  // `phone` and `cell` texts.
  function contactPhones(sys) {
    var c = contactOf(sys);
    var list = Array.isArray(c.phones) ? c.phones.map(function (p) { return plain(p) ? { type: text(p.type) || "Phone", num: text(p.num) } : null; })
      : [{ type: "Phone", num: text(c.phone) }, { type: "Mobile", num: text(c.cell) }];
    return list.filter(function (p) { return p && p.num; });
  }
  // Its address lines joined by ", "; short: the street and the city only, as a list row shows it.
  function contactAddress(sys, short) {
    var c = contactOf(sys);
    return (short ? [c.addr1, c.city] : [c.addr1, c.addr2, c.city, c.state, c.zip]).map(text).filter(Boolean).join(", ");
  }

  // The last 60 addresses, for Back.
  function BackStack(limit) {
    this.limit = limit || 60;
    this.list = [];
  }
  BackStack.prototype.push = function (addr) {
    if (this.list[this.list.length - 1] === addr) return;
    this.list.push(addr);
    if (this.list.length > this.limit) this.list.splice(0, this.list.length - this.limit);
  };
  // The address before the current one, taken off the stack; "" when there is none.
  BackStack.prototype.back = function () {
    if (this.list.length < 2) return "";
    this.list.pop();
    return this.list[this.list.length - 1];
  };
  // Where Back goes with nothing on the stack.
  function backFallback(route) {
    if (route.screen === "sv" && route.args.length > 1) return "#/sv/" + encodeURIComponent(route.args[0]);
    if (route.screen === "sv") return "#/surveys";
    return "#/";
  }

  function sortedJSON(obj) {
    var out = {};
    Object.keys(obj || {}).sort().forEach(function (k) { out[k] = obj[k]; });
    return JSON.stringify(out);
  }
  // What the phone compares between polls to know the snapshot is out of date.
  function revPrint(d) {
    d = d || {};
    return sortedJSON(d.revs) + "|" + (d.specsRev || "") + "|" + (d.tasksRev || "") + "|" +
      (d.routesRev || "") + "|" + sortedJSON(d.orderRevs);
  }

  // A key list entry as kept on the phone: who it is, never its cut.
  function keyNoBits(k) {
    return { symbol: k.symbol, level: k.level, parent: k.parent || "" };
  }

  // The saved copy of a /api/data answer: no bitting of any system leaves the office copy. For the
  // systems in keep (ids) the key list stays, without bittings, so keys can still be ordered with
  // no signal; keysOf(system) lists a generated system's keys. Records still waiting (a "p" id
  // made offline, or marked _pending) are left out.
  function stripCopy(data, keep, keysOf) {
    var d = JSON.parse(JSON.stringify(data || {}));
    var want = {};
    (keep || []).forEach(function (id) { want[id] = true; });
    d.systems = (d.systems || []).filter(function (s) { return !s._pending; }).map(function (s) {
      var keys = null;
      if (want[s.id]) {
        if (s.mode === "manual") keys = (s.manualKeys || []).map(keyNoBits);
        else if (keysOf) { try { keys = (keysOf(s) || []).map(keyNoBits); } catch (e) { keys = null; } }
      }
      delete s.manualKeys;
      if (s.cfg) {
        ["tmk", "control", "progressions", "customProg"].forEach(function (k) { delete s.cfg[k]; });
        if (Array.isArray(s.cfg.ctlKeys)) s.cfg.ctlKeys = s.cfg.ctlKeys.map(function (c) {
          var o = Object.assign({}, c); delete o.bitting; return o;
        });
      }
      s._noBits = true;
      if (keys) s._keys = keys;
      return s;
    });
    d.orders = (d.orders || []).filter(function (o) { return !o._pending && !/^p/.test(o.id || ""); });
    return d;
  }
  // The systems the technician is working with: those opened, those on his work orders, and the
  // shared system of each.
  function workingSystems(data, seen) {
    var ids = {};
    (seen || []).forEach(function (id) { ids[id] = true; });
    (data.orders || []).forEach(function (o) { if (o.systemId) ids[o.systemId] = true; });
    (data.systems || []).forEach(function (s) {
      if (ids[s.id] && s.sharedFrom) ids[s.sharedFrom] = true;
      if (ids[s.id] && s.sigCard && s.sigCard.sharedFrom) ids[s.sigCard.sharedFrom] = true;
    });
    return Object.keys(ids);
  }

  // Phone numbers as every desk writes them: the suite's one rule (shared/webui/phone.js, loaded
  // before this file in the page).
  var fmtPhone = typeof module !== "undefined" ? require("../../../shared/webui/phone.js").fmtPhone : window.fmtPhone;

  function reduce(s) { return String(s).toLowerCase().replace(/[^a-z0-9]/g, ""); }
  // The search text is part of the value, or at least two of its letters and digits are part of
  // the value with everything else removed.
  function textMatch(value, search) {
    var q = String(search || "").trim().toLowerCase();
    if (!q) return true;
    var v = String(value == null ? "" : value).toLowerCase();
    if (v.indexOf(q) >= 0) return true;
    var rq = reduce(q);
    return rq.length >= 2 && reduce(v).indexOf(rq) >= 0;
  }

  // The lock time as the App lock card words it.
  function lockTimeText(secs) {
    if (secs <= 10) return "a few seconds";
    if (secs < 120) return "1 minute";
    if (secs >= 3600) return "1 hour";
    return Math.floor(secs / 60) + " minutes";
  }

  // Opens without the lock screen: the app was left unlocked by this technician less than its
  // lock time ago.
  function awayFresh(away, tech, now) {
    if (!away || !tech || String(away.t).toLowerCase() !== String(tech).toLowerCase()) return false;
    var secs = typeof away.s === "number" ? away.s : 60;
    return now - away.at >= 0 && now - away.at < secs * 1000;
  }

  // Coming back to the page locks it: it was hidden for at least the lock time, and the camera or
  // photo picker wasn't opened in the last 180 s. A shorter absence only uncovers it.
  function locksOnReturn(hiddenAt, now, lockSecs, pickerAt) {
    return !!hiddenAt && now - hiddenAt >= lockSecs * 1000 && now - (pickerAt || 0) >= 180000;
  }

  function b64url(bytes) {
    var bin = "";
    new Uint8Array(bytes).forEach(function (b) { bin += String.fromCharCode(b); });
    return btoa(bin).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
  }
  function unb64url(text) {
    var bin = atob(String(text).replace(/-/g, "+").replace(/_/g, "/"));
    var out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
    return out;
  }
  // PBKDF2-HMAC-SHA-256, 150000 rounds, 256 bits.
  function derive(subtle, pin, salt) {
    return subtle.importKey("raw", new TextEncoder().encode(String(pin)), "PBKDF2", false, ["deriveBits"])
      .then(function (key) {
        return subtle.deriveBits({ name: "PBKDF2", hash: "SHA-256", salt: salt, iterations: 150000 }, key, 256);
      });
  }
  // The phone's copy of a PIN (only its salted hash): {t, s, h}.
  function pinCopy(cryptoObj, tech, pin) {
    var salt = cryptoObj.getRandomValues(new Uint8Array(16));
    return derive(cryptoObj.subtle, pin, salt).then(function (h) { return { t: tech, s: b64url(salt), h: b64url(h) }; });
  }
  // True when the PIN matches the copy kept for this technician.
  function pinMatches(cryptoObj, copy, tech, pin) {
    if (!copy || !copy.s || !copy.h || String(copy.t).toLowerCase() !== String(tech).toLowerCase()) {
      return Promise.resolve(false);
    }
    return derive(cryptoObj.subtle, pin, unb64url(copy.s)).then(function (h) { return b64url(h) === copy.h; });
  }

  // An ECDSA signature in DER as the 64 bytes r|s WebCrypto checks; null when it isn't one.
  function derToRaw(der) {
    var d = new Uint8Array(der), out = new Uint8Array(64), at = 2;
    if (d[0] !== 0x30 || d.length < 8) return null;
    for (var part = 0; part < 2; part++) {
      if (d[at] !== 0x02) return null;
      var len = d[at + 1], v = d.subarray(at + 2, at + 2 + len);
      while (v.length > 32 && v[0] === 0) v = v.subarray(1);
      if (v.length > 32 || at + 2 + len > d.length) return null;
      out.set(v, part * 32 + 32 - v.length);
      at += 2 + len;
    }
    return out;
  }
  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }
  // The phone's own check of a Face ID answer with no signal: only an ES256 key (-7); client data
  // of type webauthn.get with the challenge used; authenticator data for this host with the
  // person present and verified; the signature over the authenticator data and the client data's
  // hash. key: {pub (base64 SPKI), alg}; got: {clientDataJSON, authenticatorData, signature},
  // unpadded base64url. Answers true or false.
  function checkAssertion(subtle, key, host, challenge, got) {
    if (!key || key.alg !== -7) return Promise.resolve(false);
    var cdBytes, cd, ad;
    try {
      cdBytes = unb64url(got.clientDataJSON);
      cd = JSON.parse(new TextDecoder().decode(cdBytes));
      ad = unb64url(got.authenticatorData);
    } catch (e) { return Promise.resolve(false); }
    if (cd.type !== "webauthn.get" || cd.challenge !== challenge || ad.length < 37) return Promise.resolve(false);
    if ((ad[32] & 0x05) !== 0x05) return Promise.resolve(false);
    var raw = derToRaw(unb64url(got.signature));
    if (!raw) return Promise.resolve(false);
    return subtle.digest("SHA-256", new TextEncoder().encode(host)).then(function (rp) {
      if (!sameBytes(new Uint8Array(rp), ad.subarray(0, 32))) return false;
      return Promise.all([
        subtle.importKey("spki", unb64url(key.pub), { name: "ECDSA", namedCurve: "P-256" }, false, ["verify"]),
        subtle.digest("SHA-256", cdBytes),
      ]).then(function (two) {
        var signed = new Uint8Array(ad.length + 32);
        signed.set(ad, 0);
        signed.set(new Uint8Array(two[1]), ad.length);
        return subtle.verify({ name: "ECDSA", hash: "SHA-256" }, two[0], raw, signed);
      });
    }).catch(function () { return false; });
  }

  return {
    parseRoute: parseRoute, customerTab: customerTab, BackStack: BackStack, backFallback: backFallback,
    revPrint: revPrint, stripCopy: stripCopy, workingSystems: workingSystems, fmtPhone: fmtPhone,
    textMatch: textMatch, lockTimeText: lockTimeText, awayFresh: awayFresh, locksOnReturn: locksOnReturn, pinCopy: pinCopy,
    pinMatches: pinMatches, b64url: b64url, unb64url: unb64url, checkAssertion: checkAssertion,
    statusLabel: statusLabel, isClosed: isClosed, contactOf: contactOf, contactPhones: contactPhones, contactAddress: contactAddress,
  };
})();
if (typeof module !== "undefined") module.exports = RvCore;
