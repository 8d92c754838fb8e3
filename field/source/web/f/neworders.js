  // --- New work orders and key orders -------------------------------------------------------------

  var NW_TYPES = ["Lock repair", "Hardware install", "Lockout", "New key system", "Quote needed", "Safe Moves", "Safe Opening", "Other"];
  var PRIORITIES = [["normal", "Normal"], ["urgent", "Urgent"], ["emergency", "Emergency"]];
  var DELIVERY = ["Customer pickup", "Deliver to customer", "Mail / ship"];
  var nwForm = null, koForm = null;

  function selectBox(id, options, value) {
    var s = el("select", { id: id });
    options.forEach(function (o) {
      var opt = el("option", { value: Array.isArray(o) ? o[0] : o }, Array.isArray(o) ? o[1] : o);
      s.appendChild(opt);
    });
    s.value = value;
    return s;
  }
  function labelled(text, box) { return el("label", "field", el("span", "", text), box); }

  // The customer search of both screens: redrawn 120 ms after typing stops; pick(id) opens one.
  function customerPicker(card, pick) {
    var box = el("input", { type: "search", id: "custSearch", placeholder: "Customer name, reg #, address or phone", "aria-label": "Find the customer" });
    var list = el("ul", "list"), timer = 0;
    function fill() {
      list.textContent = "";
      if (!box.value.trim()) return;
      (S.data.systems || []).filter(function (s) {
        var phones = RvCore.contactPhones(s).map(function (p) { return p.num; });
        return RvCore.textMatch([s.customer, s.site, s.regNo, RvCore.contactAddress(s)].concat(phones).join(" "), box.value);
      }).slice(0, 30).forEach(function (s) {
        list.appendChild(el("li", "", button(s.customer + (s.site ? " - " + s.site : ""), function () { pick(s.id); }, "btn plain")));
      });
    }
    box.addEventListener("input", function () { clearTimeout(timer); timer = setTimeout(fill, 120); });
    card.appendChild(labelled("Customer", box));
    card.appendChild(list);
  }

  // The customer's invoices past due, kept 30 s per customer; fresh asks with a 6 s limit.
  var arKept = {};
  function pastDue(sysId, fresh) {
    var k = arKept[sysId];
    if (k && !fresh && Date.now() - k.at < 30000) return Promise.resolve(k.rows);
    return call("GET", "/api/ar?sys=" + encodeURIComponent(sysId), null, fresh ? 6000 : 0).then(function (j) {
      var rows = (j.rows || []).filter(function (r) { return r && r.pastDue; });
      arKept[sysId] = { at: Date.now(), rows: rows };
      return rows;
    }, function () { return k ? k.rows : []; });
  }
  function pastDueNote(rows) {
    var total = rows.reduce(function (n, r) { return n + (Number(r.balance) || 0); }, 0);
    var oldest = rows.reduce(function (n, r) { return Math.max(n, Number(r.days) || 0); }, 0);
    return rows.length + " past due invoice" + (rows.length === 1 ? "" : "s") + ", " + money(total) + ", the oldest " + oldest + " days.";
  }
  function pastDueQuestion(rows, name) {
    var lines = rows.slice(0, 6).map(function (r) { return "#" + (r.invoiceNo || r.orderNo) + " - " + r.days + " days - " + money(r.balance); });
    if (rows.length > 6) lines.push("and " + (rows.length - 6) + " more");
    return confirm(name + " has past due invoices:\n" + lines.join("\n") + "\n\nAdd the work order anyway?");
  }

  SCREENS.nw = { draw: function (main, r) {
    setTitle("New work order");
    var card = el("div", "card");
    app.appendChild(card);
    if (!S.opts.newWOs) { card.appendChild(el("p", "err", "Adding work orders from the field is turned off on the office PC.")); return; }
    var sys = r.args[0] ? findSystem(r.args[0]) : null;
    if (!sys) {
      customerPicker(card, function (id) { location.hash = "#/nw/" + encodeURIComponent(id); });
      if (S.opts.newCusts) card.appendChild(el("a", { class: "btn plain", id: "nwNewCust", href: "#/nc?nw=1" }, "➕ New customer"));
      return;
    }
    if (!nwForm || nwForm.sys !== sys.id) {
      var firstPhone = RvCore.contactPhones(sys)[0];
      nwForm = { sys: sys.id, rid: RvOffline.newRid(Date.now(), Math.random), type: NW_TYPES[0], work: "", priority: "normal",
        caller: { name: textOf(RvCore.contactOf(sys).name).trim(), phone: firstPhone ? firstPhone.num : "", title: "" },
        start: "now", due: today(), window: "", po: "" };
    }
    var f = nwForm;
    card.appendChild(el("h2", "", sys.customer + (sys.site ? " - " + sys.site : "")));
    card.appendChild(el("p", { class: "muted", id: "nwAddr" }, RvCore.contactAddress(sys)));
    var warn = el("p", { class: "warn", id: "nwPastDue" });
    card.appendChild(warn);
    pastDue(sys.id, false).then(function (rows) { if (rows.length) warn.textContent = "⚠ " + pastDueNote(rows); });
    var type = selectBox("nwType", NW_TYPES, f.type), work = el("textarea", { id: "nwWork", rows: "4" }),
      prio = selectBox("nwPrio", PRIORITIES, f.priority), po = el("input", { id: "nwPO", type: "text", maxlength: "40" }),
      who = el("input", { id: "nwWho", type: "text" }), phone = el("input", { id: "nwPhone", type: "tel" }),
      when = selectBox("nwStart", [["now", "I'm starting it now"], ["later", "For later"]], f.start),
      due = el("input", { id: "nwDue", type: "date" }), win = el("input", { id: "nwWindow", type: "text", maxlength: "40" });
    work.value = f.work; po.value = f.po; who.value = f.caller.name; phone.value = f.caller.phone; due.value = f.due; win.value = f.window;
    var keep = function () {
      Object.assign(f, { type: type.value, work: work.value, priority: prio.value, po: po.value, start: when.value, due: due.value, window: win.value });
      f.caller = { name: who.value, phone: phone.value, title: "" };
    };
    [type, work, prio, po, who, phone, when, due, win].forEach(function (b) { b.addEventListener("input", keep); b.addEventListener("change", keep); });
    [["Type of work", type], ["What needs to be done", work], ["Priority", prio], ["PO / job #", po], ["Who asked", who], ["Phone", phone],
      ["When", when], ["Needed by", due], ["Time window", win]].forEach(function (p) { card.appendChild(labelled(p[0], p[1])); });
    var msg = el("p", { class: "err", id: "nwMsg", role: "status" });
    var save = button("Add work order", function () {
      keep();
      var bad = !f.work.trim() ? "Say what work needs to be done." : !f.caller.name.trim() ? "Enter who asked for the work."
        : sys.poRequired && !f.po.trim() ? sys.customer + " requires a PO #. Enter it in PO / job # before saving the work order." : "";
      msg.textContent = bad;
      if (bad) return;
      save.disabled = true;
      pastDue(sys.id, true).then(function (rows) {
        if (rows.length && !pastDueQuestion(rows, sys.customer)) {
          save.disabled = false;
          msg.textContent = "Not added - " + sys.customer + " has past due invoices. Check with the office.";
          return null;
        }
        var now = f.start === "now";
        return rqRun("workorder", "/api/workorder", { rid: f.rid, systemId: sys.id, type: f.type, work: f.work.trim(),
          caller: { name: f.caller.name.trim(), phone: f.caller.phone.trim(), title: "" }, priority: f.priority, start: f.start,
          due: now ? today() : f.due, window: now ? "" : f.window.trim(), po: f.po.trim(), quoteId: textOf(f.quoteId), sales: Array.isArray(f.sales) ? f.sales : [] },
        "New work order for " + sys.customer).then(function (res) {
          nwForm = null;
          if (res.queued) {
            toast("⏳ Work order saved on this phone - it goes to dispatch as soon as you have signal" + (now ? ". You're on site." : ""));
            location.hash = "#/wo/" + encodeURIComponent("p" + f.rid);
            return;
          }
          takeOrder(res.j.order);
          toast(res.j.already ? "This work order had already been made from the quote." : "Work order #" + res.j.no + " added.");
          location.hash = "#/wo/" + encodeURIComponent(res.j.id);
          load().then(bgRedraw, function () {});
        });
      }).catch(function (err) {
        save.disabled = false;
        msg.textContent = err.status ? err.message : "Not saved - no connection to the office. Everything you typed is still here; try again when you have signal.";
      });
    });
    save.id = "nwSave";
    card.appendChild(msg);
    card.appendChild(save);
  } };

  // The signature card's names (the system's own card, or its key system's), and whether it is restricted.
  function cardOf(sys) {
    var own = sys.keySys && sys.keySys !== sys.id ? findSystem(sys.keySys) || sys : sys;
    var card = own.sigCard || {};
    var names = card.notRequired ? [] : textOf(card.authorized).split(/[\n;]/).map(function (n) { return n.trim(); }).filter(Boolean);
    return { restricted: !card.notRequired && names.length > 0, names: names, required: !card.notRequired };
  }

  SCREENS.ko = { draw: function (main, r) {
    setTitle("Order keys");
    var card = el("div", "card");
    app.appendChild(card);
    if (!S.opts.keyOrders) { card.appendChild(el("p", "err", "Placing key orders from the field is turned off on the office PC.")); return; }
    var sys = r.args[0] ? findSystem(r.args[0]) : null;
    if (!sys) { customerPicker(card, function (id) { location.hash = "#/ko/" + encodeURIComponent(id); }); return; }
    if (sys.keySetup === "pending" || sys.keySetup === "none") {
      card.appendChild(el("p", "err", sys.keySetup === "none" ? sys.customer + " has no key system." : "The key shop hasn't set up " + sys.customer + "'s keys yet."));
      return;
    }
    var wo = r.query.wo ? (S.data.orders || []).filter(function (o) { return o.id === r.query.wo; })[0] : null;
    var shop = S.opts.toShop ? "key shop" : "office";
    var sc = cardOf(sys);
    if (!koForm || koForm.sys !== sys.id) {
      koForm = { sys: sys.id, rid: RvOffline.newRid(Date.now(), Math.random), qty: {}, caller: "", picked: false, verified: false,
        how: "", delivery: DELIVERY[0], due: "", notes: "", po: "", search: "" };
      var asked = wo && wo.caller ? textOf(wo.caller.name) : "";
      koForm.caller = sc.names.length ? RvWork.callerPick(asked, sc.names) : asked;
    }
    var f = koForm;
    card.appendChild(el("h2", "", sys.customer));
    var keys = (sys._noBits ? sys._keys : sys.manualKeys) || [];
    var search = el("input", { type: "search", id: "koSearch", placeholder: "Key symbol or name", "aria-label": "Find a key" });
    search.value = f.search;
    var list = el("ul", "list");
    function fillKeys() {
      list.textContent = "";
      var q = search.value.trim().toUpperCase();
      keys.slice(0, 200).filter(function (k) {
        return !q || textOf(k.symbol).toUpperCase().indexOf(q) === 0 || textOf(k.name).toUpperCase().indexOf(q) >= 0;
      }).forEach(function (k) {
        var n = el("span", { class: "qty", id: "koQty-" + k.symbol }, String(f.qty[k.symbol] || 0));
        var step = function (d) { return function () { f.qty[k.symbol] = Math.max(0, (f.qty[k.symbol] || 0) + d); n.textContent = String(f.qty[k.symbol]); }; };
        var minus = button("−", step(-1), "btn plain"), plus = button("+", step(1), "btn plain");
        minus.setAttribute("aria-label", "One less " + k.symbol);
        plus.setAttribute("aria-label", "One more " + k.symbol);
        plus.id = "koPlus-" + k.symbol;
        list.appendChild(el("li", "", el("b", "", k.symbol), " " + textOf(k.level) + " " + textOf(k.name) + " ", minus, n, plus));
      });
    }
    search.addEventListener("input", function () { f.search = search.value; fillKeys(); });
    card.appendChild(labelled("Keys", search));
    card.appendChild(list);
    fillKeys();

    var whoBox;
    if (sc.names.length) {
      whoBox = selectBox("koWho", [["", "Pick who is asking"]].concat(sc.names.map(function (n) { return [n, n]; })), f.caller);
    } else {
      whoBox = el("input", { id: "koWho", type: "text" });
      whoBox.value = f.caller;
    }
    var state = el("p", { class: "muted", id: "koCard" });
    function cardText() {
      state.textContent = !sc.required ? "This key system is not restricted." : !sc.names.length
        ? "No one is on the signature card - written authorization is needed."
        : whoBox.value ? "Found on the signature card: " + whoBox.value + "." : "Pick who is asking from the signature card.";
    }
    whoBox.addEventListener("change", function () { f.caller = whoBox.value; f.picked = true; cardText(); });
    whoBox.addEventListener("input", function () { f.caller = whoBox.value; cardText(); });
    cardText();
    var tick = el("input", { type: "checkbox", id: "koVerified" });
    tick.checked = f.verified;
    tick.addEventListener("change", function () { f.verified = tick.checked; });
    var how = el("input", { type: "text", id: "koHow", maxlength: "300" });
    how.value = f.how;
    how.addEventListener("input", function () { f.how = how.value; });
    var delivery = selectBox("koDelivery", DELIVERY, f.delivery), due = el("input", { id: "koDue", type: "date" }),
      po = el("input", { id: "koPO", type: "text", maxlength: "40" }), notes = el("textarea", { id: "koNotes", rows: "3" });
    due.value = f.due; po.value = f.po; notes.value = f.notes;
    delivery.addEventListener("change", function () { f.delivery = delivery.value; });
    [[due, "due"], [po, "po"], [notes, "notes"]].forEach(function (p) { p[0].addEventListener("input", function () { f[p[1]] = p[0].value; }); });
    card.appendChild(labelled("Who is asking", whoBox));
    card.appendChild(state);
    card.appendChild(el("label", "field tick", tick, " Caller's identity verified"));
    card.appendChild(labelled("How it was checked", how));
    [["Delivery", delivery], ["Needed by", due], ["PO / job #", po], ["Notes for the " + shop, notes]].forEach(function (p) { card.appendChild(labelled(p[0], p[1])); });
    var msg = el("p", { class: "err", id: "koMsg", role: "status" });
    var send = button("Send to the " + shop, function () {
      var bad = !f.caller.trim() ? (sc.names.length ? "Pick who is asking from the signature card." : "Enter who is asking for the keys.")
        : sys.poRequired && !f.po.trim() ? sys.customer + " requires a PO #. Enter it in PO / job #."
        : sc.restricted && !f.verified ? "This key system is restricted: check the caller's ID or written authorization and tick \"Caller's identity verified\"." : "";
      msg.textContent = bad;
      if (bad) return;
      var lines = Object.keys(f.qty).filter(function (s) { return f.qty[s] > 0; }).map(function (s) { return { symbol: s, qty: f.qty[s], note: "" }; });
      send.disabled = true;
      rqRun("keyorder", "/api/keyorder", { rid: f.rid, systemId: sys.id, type: "Key order - duplicate keys", keys: lines,
        caller: { name: f.caller.trim(), phone: "", title: "" }, verified: f.verified, verifyNote: f.how.trim(), delivery: f.delivery,
        due: f.due, notes: f.notes.trim(), workOrder: wo ? wo.id : "", po: f.po.trim() }, "Key order for " + sys.customer).then(function (res) {
        koForm = null;
        if (res.queued) {
          toast("🔑 Key order saved on this phone - it goes to the " + shop + " as soon as you have signal. The office still checks the signature card.");
          location.hash = "#/wo/" + encodeURIComponent(wo ? wo.id : "p" + f.rid);
          return;
        }
        takeOrder(res.j.order);
        toast("🔑 Key order #" + res.j.no + " sent to the " + shop);
        location.hash = "#/wo/" + encodeURIComponent(wo ? wo.id : res.j.id);
      }, function (err) {
        send.disabled = false;
        msg.textContent = err.status ? err.message : "Not sent - no connection to the office. Try again when you have signal.";
      });
    });
    send.id = "koSend";
    card.appendChild(msg);
    card.appendChild(send);
  } };
