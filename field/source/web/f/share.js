  // --- Unassigned and offered work orders, and sending one to another technician -----------------

  // Posts one sharing action straight to the office (it decides who has the order at that moment).
  function shareAct(o, action, fields, msg) {
    var body = Object.assign({ action: action, to: "", note: "" }, fields || {});
    return call("POST", "/api/wo/share?id=" + encodeURIComponent(o.id), body, 20000).then(function (j) {
      takeOrder(j.order);
      return j;
    }, function (err) {
      if (err.signin) { signIn({ anyPin: true }); return null; }
      if (msg) msg.textContent = err.status ? err.message : NO_SIGNAL_SAVE;
      if (err.status === 409) load().then(function () { drawRoute(true); var m = document.getElementById(msg && msg.id); if (m) m.textContent = err.message; }, function () {});
      return null;
    });
  }

  SCREENS.uwo = { draw: function (main, r) {
    var o = [].concat(S.data.orders || [], S.data.offers || [], S.data.unassigned || []).filter(function (x) { return x.id === r.args[0]; })[0];
    var offer = o ? RvWork.openOffer(o, S.me, Date.now()) : null;
    var pool = o && !textOf(o.tech).trim() && !RvCore.isClosed(o.status) && (S.opts.claimWOs || o.quoteWait === true);
    setTitle("Work order");
    if (!o || (!offer && !pool)) {
      app.appendChild(el("p", "card", "This work order is no longer available - another technician may have taken it."));
      return;
    }
    var card = el("div", "card");
    card.appendChild(el("h2", "", orderTitle(o)));
    card.appendChild(el("p", "", RvWork.typeShort(o.type) + (o.due ? " · needed " + o.due : "")));
    card.appendChild(el("p", "notes", o.notes || ""));
    var msg = el("p", { class: "err", id: "uwoMsg", role: "status" });
    if (offer) {
      card.appendChild(el("p", "muted", offer.from + " offered you this work order" + (offer.note ? ": " + offer.note : ".")));
      var yes = button("✓ Accept - add it to my work orders", function () {
        shareAct(o, "accept", {}, msg).then(function (j) { if (j) { toast("Added to your work orders."); location.hash = "#/wo/" + encodeURIComponent(o.id); } });
      });
      yes.id = "uwoAccept";
      var no = button("Decline", function () {
        shareAct(o, "decline", {}, msg).then(function (j) { if (j) { toast("Declined - it stays with " + offer.from + "."); location.hash = "#/"; } });
      }, "btn plain");
      card.appendChild(yes);
      card.appendChild(no);
      card.appendChild(el("p", "muted", "Declined, it stays with " + offer.from + "."));
    } else {
      var take = button("Assign this work order to me", function () {
        shareAct(o, "take", {}, msg).then(function (j) { if (j) location.hash = "#/wo/" + encodeURIComponent(o.id); });
      });
      take.id = "uwoTake";
      card.appendChild(el("p", "muted", "Unassigned"));
      card.appendChild(take);
    }
    card.appendChild(msg);
    app.appendChild(card);
  } };

  // On his own open order that isn't a key order and isn't started, with the switch on.
  addWoCard(function (o) {
    if (!S.opts.tradeWOs || !RvWork.assigned(o, S.me) || textOf(o.tech).trim().toLowerCase() !== S.me.toLowerCase()) return null;
    if (RvCore.isClosed(o.status) || RvWork.isKeyOrder(o) || o.status === "enroute" || o.status === "onsite") return null;
    var card = el("div", { class: "card", id: "woOffer" }, el("h3", "", "Send to another technician"));
    var msg = el("p", { class: "err", id: "offerMsg", role: "status" });
    var open = isObj(o.offer) && RvWork.openOffer(o, undefined, Date.now());
    if (open) {
      card.appendChild(el("p", "", "Offered to " + open.to + ". It stays on your list until accepted, and stays with you when declined or not answered within 24 hours."));
      card.appendChild(button("Take the offer back", function () { shareAct(o, "cancel", {}, msg).then(function (j) { if (j) drawRoute(true); }); }, "btn plain"));
    } else {
      var names = Array.isArray(S.data.tradeTo) ? S.data.tradeTo : [];
      if (!names.length) { card.appendChild(el("p", "muted", "No other technician uses Zadev Azuz yet.")); return card; }
      var who = el("select", { id: "offerTo" }, el("option", { value: "" }, "Pick a technician"));
      names.forEach(function (n) { who.appendChild(el("option", { value: n }, n)); });
      var note = el("textarea", { id: "offerNote", rows: "2", maxlength: "500" });
      card.appendChild(labelled("Technician", who));
      card.appendChild(labelled("Note", note));
      card.appendChild(button("Send offer", function () {
        if (!who.value) { msg.textContent = "Pick a technician."; return; }
        shareAct(o, "offer", { to: who.value, note: note.value.trim() }, msg).then(function (j) { if (j) { toast("Offered to " + who.value + "."); drawRoute(true); } });
      }));
    }
    card.appendChild(msg);
    return card;
  });
