// The phone outbox: survey changes, photos, receipts and work done with no signal wait here, in
// order, until the office takes them. Storage, the sender, the clock and the app's reactions are
// handed in, so the rules run the same under node's tests and in the page.
var RvOutbox = (function () {
  "use strict";

  var RETRY_MS = 15000, SOON_MS = 300;
  var NO_STORE = "This phone can't keep waiting changes - leave the app open until they're sent.";

  function surveyOf(item) {
    if (item.kind === "survey") return item.id;
    if (item.kind === "photo" || item.kind === "photodel") return item.s;
    return null;
  }
  function enc(v) { return encodeURIComponent(v == null ? "" : String(v)); }

  // The request of each kind. call(method, path, body) is the app's JSON sender; upload(path,
  // blob) sends raw bytes; captionOf(item) gives the photo's caption on the phone now (or none).
  function makeSender(call, upload, captionOf) {
    captionOf = captionOf || function () { return undefined; };
    function caption(item) { var c = captionOf(item); return c === undefined ? item.caption || "" : c; }
    return function send(item) {
      switch (item.kind) {
        case "survey":
          return call("PUT", "/api/survey?id=" + enc(item.id), { data: item.body, base: item.base || null });
        case "photo": {
          var q = "/api/survey/photo?s=" + enc(item.s) + "&o=" + enc(item.o) + "&p=" + enc(item.p);
          var thumb = item.thumb ? upload(q + "&kind=thumb", item.thumb) : Promise.resolve();
          return thumb.then(function () {
            return upload(q + "&kind=full&at=" + enc(item.at) + "&caption=" + enc(caption(item)) +
              (item.name ? "&name=" + enc(item.name) : ""), item.full);
          });
        }
        case "photodel":
          return call("POST", "/api/survey/photo/del?s=" + enc(item.s) + "&p=" + enc(item.p));
        case "wophoto": {
          var w = "/api/wo/photo?id=" + enc(item.o) + "&p=" + enc(item.p);
          var small = item.thumb ? upload(w + "&kind=thumb", item.thumb) : Promise.resolve();
          var sentCaption = caption(item);
          return small.then(function () {
            return upload(w + "&kind=full&at=" + enc(item.at) + "&caption=" + enc(sentCaption), item.full);
          }).then(function (ans) { item._sentCaption = sentCaption; return ans; });
        }
        case "woedit":
          return call("POST", "/api/wo/photo/edit?id=" + enc(item.o) + "&p=" + enc(item.p),
            item.remove ? { remove: true } : { caption: item.caption });
        case "req":
          return call("POST", item.url, item.body);
        case "rcpt": {
          var form = Object.assign({}, item.body);
          var pic = item.blob && !form.manual ? upload("/api/receipt/upload", item.blob) : Promise.resolve(null);
          return pic.then(function (got) {
            if (got && got.tok) form.tok = got.tok;
            // A receipt the office sent back goes to the office again under its own id.
            return call("POST", item.resubmit ? "/api/receipt/resubmit" : "/api/receipt", form);
          });
        }
        default:
          return Promise.resolve({});
      }
    };
  }

  // opts: store {all(), put(item), del(k)} (promises), send(item), now(), tech(), hasData(),
  // later(fn, ms) -> handle, cancel(handle), and the hooks below (each optional).
  function Outbox(opts) {
    this.o = opts;
    this.h = opts.hooks || {};
    this.items = [];
    this.seq = 0;
    this.running = false;
    this.soon = null;
    this.retry = null;
    this.warned = false;
  }
  Outbox.prototype.hook = function (name) {
    var f = this.h[name];
    return f ? f.apply(null, Array.prototype.slice.call(arguments, 1)) : undefined;
  };
  Outbox.prototype.changed = function () { this.hook("changed", this.items.length); };

  Outbox.prototype.init = function () {
    var self = this;
    return Promise.resolve().then(function () { return self.o.store.all(); }).catch(function () { return []; })
      .then(function (all) {
        var me = String(self.o.tech() || "").toLowerCase();
        var maxK = 0;
        (all || []).forEach(function (i) { if (i.k > maxK) maxK = i.k; });
        self.seq = Math.max(maxK, self.o.now());
        // Items of other technicians stay stored, untouched, until they sign in here.
        self.items = (all || []).filter(function (i) { return String(i.tech || "").toLowerCase() === me; })
          .sort(function (a, b) { return a.k - b.k; });
        self.items.forEach(function (i) { if (i.kind === "photo" || i.kind === "wophoto") self.hook("pending", i); });
        self.changed();
      });
  };

  Outbox.prototype.store = function (item) {
    var self = this;
    return Promise.resolve().then(function () { return self.o.store.put(item); }).catch(function () {
      if (!self.warned) { self.warned = true; self.hook("toast", NO_STORE, "bad"); }
    });
  };
  Outbox.prototype.drop = function (item) {
    var at = this.items.indexOf(item);
    if (at >= 0) this.items.splice(at, 1);
    var self = this;
    Promise.resolve().then(function () { return self.o.store.del(item.k); }).catch(function () {});
  };

  Outbox.prototype.add = function (item) {
    item.tech = this.o.tech();
    var twin = null;
    if (item.kind === "survey") {
      twin = this.items.filter(function (i) { return i.kind === "survey" && i.id === item.id; })[0];
      if (twin) { twin.body = item.body; twin.base = item.base; twin.seq = item.seq; }
    } else if (item.kind === "woedit" && !item.remove) {
      // Not into the first item: it may be on its way.
      twin = this.items.filter(function (i, n) {
        return n > 0 && i.kind === "woedit" && !i.remove && i.o === item.o && i.p === item.p;
      })[0];
      if (twin) twin.caption = item.caption;
    }
    if (!twin) {
      item.k = ++this.seq;
      this.items.push(item);
    }
    var saved = this.store(twin || item);
    this.sendSoon();
    this.changed();
    return saved;
  };
  Outbox.prototype.sendSoon = function () {
    var self = this;
    if (this.soon) this.o.cancel(this.soon);
    this.soon = this.o.later(function () { self.soon = null; return self.flush(); }, SOON_MS);
  };
  Outbox.prototype.removeWhere = function (test) {
    var self = this;
    this.items.filter(test).forEach(function (i) { self.drop(i); });
    this.changed();
  };
  Outbox.prototype.touch = function (item) { return this.store(item); };
  Outbox.prototype.count = function () { return this.items.length; };
  Outbox.prototype.has = function (test) { return this.items.some(test); };
  Outbox.prototype.list = function () { return this.items.slice(); };

  // One sending pass: items in order until one can't go now.
  Outbox.prototype.flush = function () {
    var self = this;
    if (this.running || !this.items.length || !this.o.hasData()) return Promise.resolve();
    this.running = true;
    function next() {
      var item = self.items.filter(function (i) { return !i.hold; })[0];
      if (!item) return null;
      var seqSent = item.seq, bodySent = item.body;
      return Promise.resolve().then(function () { return self.o.send(item); }).then(function (ans) {
        ans = ans || {};
        self.succeeded(item, ans, seqSent, bodySent);
        self.hook("online", true);
        self.changed();
        return next();
      }, function (err) {
        return self.failed(item, err) ? next() : null;
      });
    }
    return Promise.resolve().then(next).then(function () {
      self.running = false;
      self.changed();
    }, function (e) {
      self.running = false;
      self.changed();
      throw e;
    });
  };

  Outbox.prototype.succeeded = function (item, ans, seqSent, bodySent) {
    switch (item.kind) {
      case "survey":
        // A newer copy queued meanwhile keeps the item: it goes next.
        if (item.seq === seqSent) this.drop(item);
        this.hook("surveySaved", item.id, ans.data, seqSent, bodySent);
        return;
      case "photo":
        this.drop(item);
        this.hook("photoSaved", item.s, item.p, ans.data);
        return;
      case "photodel":
        this.drop(item);
        this.hook("surveySaved", item.s, ans.data);
        return;
      case "wophoto":
        this.drop(item);
        this.hook("woPhotos", item.o, ans.photos);
        var now = this.hook("woCaption", item);
        if (now !== undefined && item._sentCaption !== undefined && now !== item._sentCaption) {
          this.add({ kind: "woedit", o: item.o, p: item.p, caption: now });
        }
        return;
      case "woedit":
        this.drop(item);
        this.hook("woPhotos", item.o, ans.photos);
        return;
      case "req":
        this.drop(item);
        this.hook("reqDone", item, ans);
        return;
      case "rcpt":
        this.drop(item);
        this.hook("receiptArrived", ans);
        return;
      default:
        this.drop(item);
    }
  };

  // What a failed send means; true when the pass goes on with the next item.
  Outbox.prototype.failed = function (item, err) {
    var st = (err && err.status) || 0, msg = (err && err.message) || "";
    if (st === 401) {
      this.hook("signIn", err);
      return false;
    }
    if (st === 410) {
      this.drop(item);
      var s = surveyOf(item);
      if (s != null) {
        if (!this.hook("deletedHere", s)) this.hook("toast", msg + " Your changes to it were not kept.", "bad");
        this.hook("forgetSurvey", s);
        this.removeWhere(function (i) { return surveyOf(i) === s; });
      }
      return true;
    }
    if (st >= 400 && st < 500 && st !== 408 && st !== 429) {
      if (item.kind === "req") {
        this.drop(item);
        this.hook("reqFailed", item, err);
      } else if (item.kind === "rcpt") {
        item.hold = msg || "Not taken.";
        this.store(item);
        this.hook("toast", "🧾 A receipt saved on this phone wasn't taken by the office: " + item.hold +
          " - fix it on 🧾 Receipts.", "bad");
        this.hook("receiptsHeld");
      } else {
        this.drop(item);
        this.hook("toast", "Not saved: " + msg, "bad");
        if (item.kind === "wophoto") this.hook("unpending", item);
      }
      return true;
    }
    // No answer, or the office can't take it now: the item stays first and waits 15 s.
    this.hook("online", st !== 0);
    var self = this;
    if (this.retry) this.o.cancel(this.retry);
    this.retry = this.o.later(function () { self.retry = null; return self.flush(); }, RETRY_MS);
    return false;
  };

  // Sends what waits for one survey before the office works from it. sleep(ms) -> promise.
  Outbox.prototype.waitSurvey = function (id, online, sleep) {
    var self = this;
    if (!online) { this.hook("toast", "No connection to the office right now.", "bad"); return Promise.resolve(false); }
    function waits() { return self.has(function (i) { return surveyOf(i) === id; }); }
    var tries = 0;
    function round() {
      if (!waits()) return true;
      if (tries++ >= 40) {
        self.hook("toast", "Some changes to this survey haven't reached the office yet - try again in a moment.", "bad");
        return false;
      }
      return self.flush().then(function () { return waits() ? sleep(400).then(round) : true; });
    }
    return Promise.resolve().then(round);
  };

  // The toast of a receipt the office took.
  function receiptText(vendor, po) {
    return "🧾 Receipt" + (vendor ? " from " + vendor : "") + " sent to the office" + (po ? " and attached to " + po : "") + ".";
  }

  return { Outbox: Outbox, makeSender: makeSender, receiptText: receiptText, NO_STORE: NO_STORE, RETRY_MS: RETRY_MS };
})();
if (typeof module !== "undefined") module.exports = RvOutbox;
