  // --- Receipts: my receipts, a new one, fixing one the office sent back ---------------------------

  // The list is the office's answer, kept on the phone (the newest 60) so it shows with no signal;
  // the form's lists likewise. The form lives here, not in its boxes, so a redraw keeps it.
  var RC = { me: null, list: null, lists: null, listsStale: true, form: null, loading: false, err: "", at: 0 };
  var RC_KEEP = 60;
  function rcKey(what) { return what + ":" + textOf(S.me).toLowerCase(); }
  // Another technician signed in on this phone: nothing of the last one's stays in memory.
  function rcMine() {
    if (RC.me === S.me) return;
    Object.assign(RC, { me: S.me, list: null, lists: null, listsStale: true, form: null, err: "", at: 0 });
  }
  function rcList() {
    rcMine();
    if (RC.list === null) RC.list = lsJSON(rcKey("wrvRCP")) || [];
    return RC.list;
  }
  function rcKeepList(list) {
    RC.list = list.slice(0, RC_KEEP);
    lsSet(rcKey("wrvRCP"), JSON.stringify(RC.list));
  }
  function rcLists() {
    rcMine();
    if (RC.lists === null) RC.lists = lsJSON(rcKey("wrvRCL")) || {};
    return RC.lists;
  }
  function rcOpen() { return route().screen === "rcpts"; }
  function rcRedraw() { if (rcOpen() && !typing() && !S.picking) drawRoute(true); }

  // Coming to the screen reads the office's list again (this runs before the router draws it).
  window.addEventListener("hashchange", function () { if (rcOpen()) RC.at = 0; });
  function rcLoad() {
    if (RC.loading || !S.online || S.onCopy) return;
    RC.loading = true;
    RC.at = Date.now();
    var lists = RC.listsStale ? call("GET", "/api/receipt/lists").then(function (j) {
      RC.lists = { vendors: j.vendors || [], pending: j.pending || [], categories: j.categories || [], pos: j.pos || [] };
      RC.listsStale = false;
      lsSet(rcKey("wrvRCL"), JSON.stringify(RC.lists));
    }) : Promise.resolve();
    Promise.all([call("GET", "/api/receipts"), lists]).then(function (two) {
      RC.loading = false;
      RC.err = "";
      rcKeepList((two[0].receipts || []).filter(isObj));
      rcRedraw();
    }, function (err) {
      RC.loading = false;
      if (err.signin) { signIn({ anyPin: true }); return; }
      RC.err = err.status ? err.message : "";
      rcRedraw();
    });
  }

  // The office took a receipt from the outbox (saved or sent again).
  function rcArrived(ans) {
    var r = ans && ans.receipt;
    if (!isObj(r) || !textOf(r.id)) return;
    rcKeepList(RvRcpt.takeOne(rcList(), r, RC_KEEP));
    if (textOf(r.poId) || r.vendorNew) RC.listsStale = true;
    toast(RvOutbox.receiptText(textOf(r.vendor), textOf(r.poId)));
    rcRedraw();
  }

  function rcItems() { return outbox.list().filter(function (i) { return i.kind === "rcpt"; }); }
  function rcOrders() {
    return (S.data.orders || []).filter(function (o) {
      return mineOrMade(o) && o.status !== "cancel" && textOf(o.no) && o.no !== "⏳";
    });
  }
  function rcJob(orderId) {
    var o = (S.data.orders || []).filter(function (x) { return x.id === orderId; })[0];
    if (!o) return "";
    var sys = findSystem(o.systemId);
    return textOf(sys ? sys.customer : o.cust && o.cust.name);
  }

  function rcNewForm() {
    return { kind: "paid", date: today(), amount: "", vendor: "", category: "", orderId: "", poId: "", note: "",
      file: null, fname: "", rid: RvOffline.newRid(Date.now(), Math.random) };
  }
  // Keep the form and the picture; the outbox sends it when the office answers.
  function rcSave(msg) {
    var f = RC.form, picture = !!f.file || (!!f.id && !!f.hadPicture);
    var why = RvRcpt.formError(Object.assign({}, f, { picture: picture }), rcOrders());
    if (why) { msg.textContent = why; return; }
    var away = !S.online || S.onCopy || navigator.onLine === false;
    var b = RvRcpt.body(Object.assign({}, f, { picture: picture, offline: away }), rcJob(f.orderId));
    if (f.held) {
      // A receipt the office turned down: fixed where it waits, and sent in its turn again.
      f.held.body = b;
      f.held.blob = f.file || null;
      f.held.pdf = !!f.file && f.file.type === "application/pdf";
      delete f.held.hold;
      outbox.touch(f.held);
      outbox.sendSoon();
    } else {
      var item = { kind: "rcpt", body: b, blob: f.file || null, pdf: !!f.file && f.file.type === "application/pdf", at: new Date().toISOString() };
      if (f.id) item.resubmit = true;
      outbox.add(item);
    }
    RC.form = null;
    toast(away ? "🧾 Receipt saved on this phone - it goes to the office as soon as you have signal." : "🧾 Sending the receipt to the office…");
    drawRoute(true);
  }

  function rcSelect(id, options, value, onPick) {
    var s = selectBox(id, options, value);
    s.addEventListener("change", function () { onPick(s.value); });
    return s;
  }

  function rcFormCard() {
    var f = RC.form, lists = rcLists();
    var card = el("div", { class: "card rcform", id: "rcForm" });
    card.appendChild(el("h2", "", f.id ? "Fix and send again" : f.held ? "Fix the receipt" : "New receipt"));
    if (f.id && f.reason) card.appendChild(el("p", "warn", "The office sent it back: " + f.reason));
    var msg = el("p", { class: "err", id: "rcMsg", role: "status" });
    card.appendChild(labelled("Kind", rcSelect("rcKind", [["paid", "Paid - card or cash"], ["account", "On account - we owe the vendor"]], f.kind,
      function (v) { f.kind = v; })));

    // The picture or PDF of the paper: taken now or picked from the phone.
    var cam = el("input", { type: "file", id: "rcCam", accept: "image/*", capture: "environment", hidden: "" });
    var pick = el("input", { type: "file", id: "rcFile", accept: "image/*,application/pdf,.pdf", hidden: "" });
    var picLine = el("p", { id: "rcPic", class: "muted" });
    function showPic() {
      picLine.textContent = f.file ? "📎 " + (f.fname || "Picture") : f.hadPicture ? "📎 The picture the office has stays, unless you take a new one." : "No picture - the office types it in from what you enter.";
    }
    function took(input) {
      S.picking = false;
      var file = input.files && input.files[0];
      input.value = "";
      if (!file) return;
      if (file.size > RvRcpt.MAX_FILE) { msg.textContent = RvRcpt.TOO_BIG; return; }
      f.file = file;
      f.fname = file.name || "Picture";
      msg.textContent = "";
      showPic();
    }
    [cam, pick].forEach(function (input) { input.addEventListener("change", function () { took(input); }); });
    function opener(input) {
      return function () {
        S.picking = true;
        window.addEventListener("focus", function () { setTimeout(function () { if (!input.files.length) S.picking = false; }, 1000); }, { once: true });
        input.click();
      };
    }
    var take = button("📷 Take picture", opener(cam), "btn plain");
    take.id = "rcTake";
    var choose = button("📄 Picture or PDF", opener(pick), "btn plain");
    choose.id = "rcChoose";
    showPic();
    card.appendChild(el("div", "row", take, choose));
    card.appendChild(cam);
    card.appendChild(pick);
    card.appendChild(picLine);

    function typed(id, type, label, key, attrs) {
      var box = el("input", Object.assign({ id: id, type: type }, attrs || {}));
      box.value = f[key];
      box.addEventListener("input", function () { f[key] = box.value; });
      card.appendChild(labelled(label, box));
      return box;
    }
    var vendors = el("datalist", { id: "rcVendors" });
    (lists.vendors || []).concat((lists.pending || []).map(function (n) { return { name: n }; })).forEach(function (v) {
      vendors.appendChild(el("option", { value: textOf(v.name) }));
    });
    typed("rcVendor", "text", "Vendor / store", "vendor", { list: "rcVendors", autocomplete: "off", maxlength: "120" });
    card.appendChild(vendors);
    typed("rcAmount", "text", "Amount ($)", "amount", { inputmode: "decimal", placeholder: f.file || f.hadPicture ? "Left empty: the office reads it off the picture" : "0.00" });
    typed("rcDate", "date", "Date on the receipt", "date");
    var cats = (lists.categories && lists.categories.length ? lists.categories : RvRcpt.FALLBACK_CATS).slice();
    if (f.category && cats.indexOf(f.category) < 0) cats.push(f.category);
    var woBox = el("div");
    function drawWo() {
      woBox.textContent = "";
      if (!RvRcpt.jobCat(f.category)) return;
      var opts = [["", "No work order"]].concat(rcOrders().map(function (o) { return [o.id, orderTitle(o)]; }));
      woBox.appendChild(labelled("Work order the parts were for", rcSelect("rcWo", opts, f.orderId, function (v) { f.orderId = v; })));
    }
    card.appendChild(labelled("What it was for", rcSelect("rcCat", [["", "Pick the category…"]].concat(cats.map(function (c) { return [c, c]; })),
      f.category, function (v) { f.category = v; drawWo(); })));
    drawWo();
    card.appendChild(woBox);
    var pos = (lists.pos || []).filter(function (p) { return isObj(p) && textOf(p.id); });
    if (pos.length || f.poId) {
      var poOpts = [["", "Not for a purchase order"]].concat(pos.map(function (p) {
        return [p.id, p.id + (textOf(p.vendor) ? " - " + textOf(p.vendor) : "") + (textOf(p.customer) ? " · " + textOf(p.customer) : "")];
      }));
      if (f.poId && !pos.some(function (p) { return p.id === f.poId; })) poOpts.push([f.poId, f.poId]);
      card.appendChild(labelled("Purchase order", rcSelect("rcPo", poOpts, f.poId, function (v) { f.poId = v; })));
    }
    var note = el("textarea", { id: "rcNote", rows: "3", maxlength: "500" });
    note.value = f.note;
    note.addEventListener("input", function () { f.note = note.value; });
    card.appendChild(labelled("Note for the office", note));
    card.appendChild(msg);
    var save = button(f.id ? "🧾 Send again" : "🧾 Send to the office", function () { rcSave(msg); });
    save.id = "rcSave";
    var cancel = button("Cancel", function () { RC.form = null; drawRoute(true); }, "btn plain");
    cancel.id = "rcCancel";
    card.appendChild(el("div", "row", save, cancel));
    return card;
  }

  // Receipts still on this phone: waiting for signal, or turned down by the office with its reason.
  function rcWaitingCard(items) {
    var card = el("div", { class: "card", id: "rcWaiting" }, el("h2", "", "On this phone (" + items.length + ")"));
    var ul = el("ul", "list");
    items.forEach(function (i) {
      var b = i.body || {}, li = el("li");
      li.appendChild(el("b", "", (textOf(b.vendor) || "Receipt") + (b.amount ? " · " + money(b.amount) : "")));
      li.appendChild(el("div", "muted", [textOf(b.date), textOf(b.category), b.id ? "sent again" : ""].filter(Boolean).join(" · ")));
      if (i.blob) {
        var view = button(i.pdf ? "📄 PDF" : "🖼 Picture", function () {
          var url = URL.createObjectURL(i.blob);
          window.open(url, "_blank", "noopener");
          setTimeout(function () { URL.revokeObjectURL(url); }, 60000);
        }, "btn plain");
        li.appendChild(el("div", "row", view));
      }
      if (i.hold) {
        li.appendChild(el("p", "err", "Not taken by the office: " + i.hold));
        var fix = button("Fix", function () {
          RC.form = Object.assign(rcNewForm(), RvRcpt.formOf(b), { rid: textOf(b.rid), file: i.blob || null,
            fname: i.blob ? (i.pdf ? "Receipt.pdf" : "Picture") : "", hadPicture: !!b.id && !b.manual && !i.blob, held: i });
          drawRoute(true);
          window.scrollTo(0, 0);
        }, "btn plain");
        var del = button("Delete", function () {
          if (!window.confirm("Delete this receipt from the phone? The office never got it.")) return;
          outbox.removeWhere(function (x) { return x === i; });
          drawRoute(true);
        }, "btn plain");
        li.appendChild(el("div", "row", fix, del));
      } else {
        li.appendChild(el("p", "", "⏳ Waiting to reach the office"));
      }
      ul.appendChild(li);
    });
    card.appendChild(ul);
    return card;
  }

  function rcRow(r, waitingFix) {
    var li = el("li", { "data-id": r.id }), w = RvRcpt.where(r);
    li.appendChild(el("b", "", (textOf(r.vendor) || "Receipt") + " · " + money(r.amount)));
    li.appendChild(el("div", "muted", [textOf(r.date), textOf(r.category), textOf(r.orderNo) ? "WO " + textOf(r.orderNo) : "", textOf(r.poId)].filter(Boolean).join(" · ")));
    li.appendChild(el("div", "", el("span", "pill" + (w.cls ? " " + w.cls : ""), waitingFix ? "⏳ Fixed - waiting to reach the office" : w.text)));
    if (w.why && !waitingFix) li.appendChild(el("p", { class: "warn", id: "rcWhy-" + r.id }, "The office says: " + w.why));
    var acts = el("div", "row");
    if (!r.manual && textOf(r.file)) {
      acts.appendChild(el("a", { class: "btn plain", href: RVB + "/api/receipt/file?id=" + encodeURIComponent(r.id), target: "_blank", rel: "noopener",
        id: "rcPicOf-" + r.id }, r.file === "pdf" ? "📄 PDF" : "🖼 Picture"));
    }
    if (r.status === "returned" && !waitingFix) {
      var fix = button("Fix and send again", function () {
        RC.form = Object.assign(rcNewForm(), RvRcpt.formOf(r), { reason: textOf(r.reason) });
        drawRoute(true);
        window.scrollTo(0, 0);
      });
      fix.id = "rcFix-" + r.id;
      acts.appendChild(fix);
    }
    if (acts.childNodes.length) li.appendChild(acts);
    return li;
  }

  SCREENS.rcpts = { draw: function (main) {
    rcMine();
    setTitle("🧾 Receipts", S.me);
    if (RC.form) main.appendChild(rcFormCard());
    else {
      var head = el("div", "card");
      var add = button("＋ New receipt", function () { RC.form = rcNewForm(); drawRoute(true); });
      add.id = "rcNew";
      head.appendChild(add);
      head.appendChild(el("p", "muted", "Take a picture of the receipt or the vendor's invoice - with no signal it waits on the phone and goes to the office by itself."));
      main.appendChild(head);
    }
    var items = rcItems();
    if (items.length) main.appendChild(rcWaitingCard(items));
    var fixing = {};
    items.forEach(function (i) { if (i.body && i.body.id && !i.hold) fixing[i.body.id] = true; });
    var card = el("div", { class: "card", id: "rcMine" }, el("h2", "", "My receipts"));
    var list = rcList();
    if (RC.err) card.appendChild(el("p", "err", RC.err));
    if (!list.length) card.appendChild(el("p", "muted", RC.loading ? "Loading…" : "No receipts sent from this phone yet."));
    else {
      var ul = el("ul", "list");
      list.forEach(function (r) { ul.appendChild(rcRow(r, !!fixing[r.id])); });
      card.appendChild(ul);
    }
    if (!S.online || S.onCopy) card.appendChild(el("p", "muted", "No connection to the office - this is the list as the phone last saw it."));
    main.appendChild(card);
    if (Date.now() - RC.at > 15000) rcLoad();
  } };
