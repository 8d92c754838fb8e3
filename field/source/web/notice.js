// Notices after a load: work orders newly given or offered to the technician are announced with
// one toast that opens them, a short vibration and, while the app is in the background, a system
// notification.
var RvNotice = (function () {
  "use strict";

  function sameName(a, b) { return String(a || "").trim().toLowerCase() === String(b || "").trim().toLowerCase(); }
  function ids(list) {
    var out = {};
    (list || []).forEach(function (o) { if (o && o.id) out[o.id] = true; });
    return out;
  }
  function customerOf(data, o) {
    var s = (data.systems || []).filter(function (x) { return x.id === o.systemId; })[0];
    return (s && s.customer) || (o.caller && o.caller.name) || "";
  }
  function describe(data, o) {
    var c = customerOf(data, o);
    return "#" + (o.no || "") + " " + (o.type || "Work order") + (c ? " - " + c : "");
  }

  function team(o) {
    var me = String((o && o.tech) || "").trim(), out = me ? [me] : [];
    if (me && Array.isArray(o.moreTechs)) {
      o.moreTechs.forEach(function (t) {
        var n = String(t || "").trim();
        if (n && !sameName(n, me) && !out.some(function (x) { return sameName(x, n); })) out.push(n);
      });
    }
    return out;
  }
  function mine(o, me) { return team(o).some(function (t) { return sameName(t, me); }); }
  function closed(o) { return o.status === "done" || o.status === "cancel"; }
  var KEY_TYPES = ["Key order - duplicate keys", "Key order - new keys / additional keys"];
  function lastNote(o) {
    var h = Array.isArray(o.history) ? o.history : [];
    return h.length && h[h.length - 1] ? String(h[h.length - 1].note || "") : "";
  }
  function keysInShop(data, o) {
    var s = (data.systems || []).filter(function (x) { return x.id === o.systemId; })[0];
    return !!(s && s.testKeys && s.testKeys.has === true && !s.testKeys.out);
  }

  // What to announce between the data before a load and after it (nothing on the first load):
  // [{text, hash}]: orders newly given to me, then for each order I had: cancelled by dispatch,
  // given to someone else, keys ready, gone from my list or offered on, an offer declined; then
  // new offers to me.
  function newsOf(before, after, me) {
    if (!before || !after) return [];
    var had = {}, offered = ids(before.offers), out = [], now = {};
    (before.orders || []).forEach(function (o) { if (o && o.id) had[o.id] = o; });
    (after.orders || []).forEach(function (o) { if (o && o.id) now[o.id] = o; });
    var open = function (o) { return { hash: "#/wo/" + encodeURIComponent(o.id) }; };
    var say = function (o, text) { out.push(Object.assign(open(o), { text: text })); };
    (after.orders || []).forEach(function (o) {
      if (had[o.id] || o._pending || !mine(o, me) || closed(o)) return;
      say(o, "🛠 New work order " + describe(after, o) + (keysInShop(after, o) ? " - take the test keys from the key shop" : ""));
    });
    (after.orders || []).forEach(function (o) {
      var was = had[o.id];
      if (!was || o._pending) return;
      var madeByMe = !!o.fromField && sameName(o.fromField.tech, me);
      if (mine(was, me) && !closed(was) && o.status === "cancel") {
        say(o, "❌ Cancelled by dispatch: work order " + describe(after, o));
      } else if (mine(was, me) && !closed(was) && !mine(o, me) && !closed(o)) {
        var t = team(o);
        say(o, "↪ Work order " + describe(after, o) + " was given to " + (t.length ? t.join(", ") : "nobody yet"));
      } else if (KEY_TYPES.indexOf(String(o.type || "")) >= 0 && o.status === "ready" && was.status !== "ready" && (mine(o, me) || madeByMe)) {
        say(o, "🔑 Keys ready: work order " + describe(after, o));
      } else if (mine(o, me) && !closed(o) && o.offer && o.offer.to && !sameName(o.offer.to, me) &&
                 !(was.offer && was.offer.to && sameName(was.offer.to, o.offer.to) && was.offer.at === o.offer.at)) {
        say(o, "📨 Work order " + describe(after, o) + " is offered to " + String(o.offer.to).trim());
      }
      if (mine(o, me) && /^Declined/.test(lastNote(o)) && lastNote(o) !== lastNote(was)) {
        say(o, "↩ Offer declined: work order " + describe(after, o) + " stays with you");
      }
    });
    (before.orders || []).forEach(function (o) {
      if (!o || !o.id || now[o.id] || o._pending || !mine(o, me) || closed(o)) return;
      out.push({ text: "📤 Work order " + describe(before, o) + " is no longer on your list", hash: "#/" });
    });
    (after.offers || []).forEach(function (o) {
      if (offered[o.id]) return;
      out.push({ text: "📨 Offered to you: work order " + describe(after, o), hash: "#/uwo/" + encodeURIComponent(o.id) });
    });
    return out;
  }

  // ctx: {el, me()}.
  function make(ctx) {
    function announce(news) {
      if (!news.length) return;
      var text = news.map(function (n) { return n.text; }).join("\n");
      var to = news.length === 1 ? news[0].hash : "#/";
      var t = ctx.el("div", "toast notice", text);
      t.addEventListener("click", function () { t.remove(); location.hash = to; });
      document.body.appendChild(t);
      setTimeout(function () { t.remove(); }, 10000);
      // Each of these is skipped where the phone doesn't offer it.
      try { if (navigator.vibrate) navigator.vibrate([150, 80, 150]); } catch (e) { /* skipped */ }
      try {
        if (document.hidden && window.Notification && Notification.permission === "granted") {
          var n = new Notification("Tessary Rovarin", { body: text });
          n.onclick = function () { window.focus(); location.hash = to; n.close(); };
        }
      } catch (e) { /* skipped */ }
    }
    return {
      loaded: function (before, after) { announce(newsOf(before, after, ctx.me())); },
    };
  }

  return { newsOf: newsOf, make: make };
})();
if (typeof module !== "undefined") module.exports = RvNotice;
