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

  // What to announce between the data before a load and after it (nothing on the first load):
  // [{text, hash}], open orders newly assigned to me first, then new offers.
  function newsOf(before, after, me) {
    if (!before || !after) return [];
    var had = ids(before.orders), offered = ids(before.offers), out = [];
    (after.orders || []).forEach(function (o) {
      if (had[o.id] || o._pending || !sameName(o.tech, me) || o.status === "done" || o.status === "cancel") return;
      out.push({ text: "🛠 New work order " + describe(after, o), hash: "#/wo/" + encodeURIComponent(o.id) });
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
