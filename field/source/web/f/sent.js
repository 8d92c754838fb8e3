  // --- The outbox and work done with no signal ---------------------------------------------------

  // The outbox's store, keyed by k. When it can't be opened the items stay in memory only.
  var obStore = RvIdb.store("wrv-outbox", "q", "k");

  // text: a text, or a list of texts and elements.
  function toast(text, kind) {
    var t = el("div", "toast" + (kind ? " " + kind : ""), text);
    t.setAttribute("data-at", String(Date.now()));
    document.body.appendChild(t);
    setTimeout(function () { t.remove(); }, 6000);
  }
  // A new screen takes the toasts of the one before off it; a toast of the last second stays, as
  // it tells what the step that opened this screen did. The office's notices stay their time.
  function toastsOfLastScreen() {
    var now = Date.now();
    document.querySelectorAll(".toast[data-at]").forEach(function (t) {
      if (now - Number(t.getAttribute("data-at")) > 1000) t.remove();
    });
  }

  var outbox = new RvOutbox.Outbox({
    store: obStore,
    send: RvOutbox.makeSender(function (m, p, b) { return call(m, p, b, 30000); },
      function (p, blob) { return call("POST", p, blob, 120000); },
      function (i) { return i.kind === "photo" ? later.SV.captionOf(i) : undefined; }),
    now: function () { return Date.now(); },
    tech: function () { return S.me; },
    // Nothing is sent before the office's data and the rest of the app, which take the answers, are in.
    hasData: function () { return !!S.data && !!later; },
    later: function (fn, ms) { return setTimeout(fn, ms); },
    cancel: function (h) { clearTimeout(h); },
    hooks: {
      changed: function () { setSync(); },
      toast: toast,
      online: function (on) { S.online = on; setSync(); },
      signIn: function (err) { if (err.locked) { lockRequest(); openLock(); } else signIn({ anyPin: true }); },
      reqDone: rqDone,
      reqFailed: rqFailed,
      woPhotos: function (oid, photos) { later.jpListed(oid, photos); },
      woCaption: function (item) { return later.jpCaptionNow(item); },
      unpending: function () { bgRedraw(); },
      receiptArrived: function (ans) { later.rcArrived(ans); },
      receiptsHeld: function () { later.rcRedraw(); },
    },
  });

  function layOver() {
    if (S.data) RvOffline.layOver(S.data, outbox.list(), { tech: S.me, toShop: S.opts.toShop });
  }

  // Sends a request at once when the office answers and nothing waits before it; else it waits
  // in the outbox and shows on the phone at once. Answers {j} or {queued, rid}.
  function rqRun(rk, url, body, label) {
    body = Object.assign({}, body);
    if (!body.rid) body.rid = RvOffline.newRid(Date.now(), Math.random);
    function queue() {
      var item = { kind: "req", rk: rk, url: url, body: body, label: label, at: new Date().toISOString() };
      outbox.add(item);
      if (S.data) RvOffline.layOver(S.data, [item], { tech: S.me, toShop: S.opts.toShop });
      setSync();
      return { queued: true, rid: body.rid };
    }
    var waitingReq = outbox.has(function (i) { return i.kind === "req"; });
    if (!S.online || S.onCopy || waitingReq) return Promise.resolve(queue());
    return call("POST", url, body, 20000).then(function (j) { return { j: j }; }, function (e) {
      if (e.status) throw e;
      S.online = false;
      return queue();
    });
  }

  function takeOrder(order) {
    if (!order || !order.id || !S.data) return;
    var list = S.data.orders = S.data.orders || [];
    var at = list.findIndex(function (o) { return o.id === order.id; });
    if (at >= 0) list[at] = order; else list.push(order);
  }
  function rqDone(item, ans) {
    var b = item.body || {}, made = item.rk === "workorder" || item.rk === "keyorder";
    if (made && ans.id && S.data) {
      var old = "p" + b.rid;
      S.data.orders = (S.data.orders || []).filter(function (o) { return o.id !== ans.id; });
      RvOffline.replaceId(S.data, outbox.list(), old, ans.id);
      outbox.list().forEach(function (i) { outbox.touch(i); });
      lsSet("wrvSeen", JSON.stringify(RvOffline.replaceInList(seen(), old, ans.id)));
      stack.list = stack.list.map(function (h) { return RvOffline.replaceInHash(h, old, ans.id); });
      var h = RvOffline.replaceInHash(location.hash, old, ans.id);
      if (h !== location.hash) history.replaceState(null, "", h);
      // Survey copies and their waiting saves name the order too.
      if (window.RvSurveys && RvSurveys.remapOrder) RvSurveys.remapOrder(old, ans.id);
    }
    if (item.rk === "punch" && ans.tc) {
      later.TC.card = ans.tc;
      kv.put("tc:" + S.me.toLowerCase(), ans.tc).catch(function () {});
    }
    if (item.rk === "paid") later.paidDelivered(b.id, ans.paid);
    takeOrder(ans.order);
    if (ans.system && S.data) {
      S.data.systems = (S.data.systems || []).filter(function (s) { return s.id !== ans.system.id; }).concat([ans.system]);
    }
    toast("✓ Reached the office: " + item.label + (made && ans.no ? " (" + ans.no + ")" : ""));
    bgRedraw();
    setTimeout(poll, 0);
  }
  function rqFailed(item, err) {
    var b = item.body || {};
    toast("Not saved at the office - " + item.label + ": " + err.message, "bad");
    if (item.rk === "paid") later.paidDelivered(b.id, null);
    if ((item.rk === "workorder" || item.rk === "keyorder") && S.data) {
      var old = "p" + b.rid;
      outbox.removeWhere(function (i) { return RvOffline.orderOf(i) === old; });
      S.data.orders = (S.data.orders || []).filter(function (o) { return o.id !== old; });
      if (route().args[0] === old) location.hash = "#/";
    }
    if (item.rk === "customer" && S.data) S.data.systems = (S.data.systems || []).filter(function (s) { return s.id !== b.id; });
    if (item.rk === "punch") {
      later.TC.at = 0;  // the time card is read again at the next drawing
      var fk = "rvTcFail:" + S.me.toLowerCase();
      lsSet(fk, JSON.stringify((lsJSON(fk) || []).concat([{ kind: b.kind, at: b.at, why: err.message }]).slice(-30)));
    }
    load().then(bgRedraw, function () {});
  }
