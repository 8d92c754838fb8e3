  // --- A new purchase order: from a quote's parts or typed in, saved, then e-mailed ---------------

  // The draft is kept on the phone while it is written; the save goes straight to the office (a
  // purchase order is never queued). The draft's rid makes a save repeated after a lost answer
  // give back the purchase orders the first one made instead of making them twice.
  var PN = { busy: false, note: "" };
  var PN_NO_SIGNAL = "Not saved - no connection to the office. The purchase order is kept on this phone; try again when you have signal.";
  var PN_NO_PARTS = "This quote has no parts to order. Add parts to the quote, or make a purchase order from 📦 Purchase orders.";

  // Key shop people see and make purchase orders only with the right for them; technicians always.
  function poAllowed() { return !(S.bw && S.bw.on && S.bw.can) || S.bw.can.pos === true; }
  function poNewKey(r) { return "wrvPO:new" + (r.query.quote ? ":quote:" + r.query.quote : ""); }
  // "📦 Make as PO" of a quote: a fresh draft from the quote's parts, whatever was kept before.
  function poNewFromQuote(id) {
    lsSet("wrvPO:new:quote:" + id, "");
    location.hash = "#/po/new?quote=" + encodeURIComponent(id);
  }
  function poBlankLine() { return { text: "", no: "", quick: "", qty: "1", note: "", cost: "" }; }

  // The kept draft, else one made from the quote (null when the quote has no parts) or an empty one.
  function poNewCopy(r, q) {
    var kept = lsJSON(poNewKey(r));
    if (isObj(kept) && Array.isArray(kept.lines)) return kept;
    var w;
    if (q) {
      var made = POR.poFromQuoteWork(q, textOf(q.no || q.id), { parts: (S.data.tasks && S.data.tasks.parts) || [] }, !!(q.systemId && findSystem(q.systemId)));
      if (made.error) return null;
      w = made.w;
    } else {
      w = POR.poEdWork({});
      w.lines = [poBlankLine()];
    }
    // Kept at once: a redraw keeps the same rid.
    w.rid = RvOffline.newRid(Date.now(), Math.random);
    lsSet(poNewKey(r), JSON.stringify(w));
    return w;
  }

  function poNewDraw(main, r) {
    setTitle("New purchase order", S.me);
    var q = null;
    if (r.query.quote) {
      if (!needQuotes(main)) return;
      q = quoteById(r.query.quote);
      if (!q) return main.appendChild(el("div", "card", el("p", "err", "Quote " + r.query.quote + " wasn't found.")));
    }
    var w = poNewCopy(r, q);
    if (!w) {
      var none = el("div", "card", el("p", { class: "err", id: "poNewNote" }, PN_NO_PARTS));
      none.appendChild(el("a", { class: "btn plain", href: "#/q/" + encodeURIComponent(q.id) }, "‹ Back to the quote"));
      return main.appendChild(none);
    }
    var key = poNewKey(r);
    var keep = function (redraw) {
      w.dirty = true;
      lsSet(key, JSON.stringify(w));
      if (redraw) drawRoute(true);
    };
    var sys = w.systemId ? findSystem(w.systemId) : null;
    var card = el("div", { class: "card", id: "poNew" }, el("h2", "", "📦 New purchase order"));
    if (q) {
      card.appendChild(el("p", { id: "poNewQuote" }, "From quote ", el("a", { href: "#/q/" + encodeURIComponent(q.id) }, textOf(q.no || q.id)),
        textOf(q.name) ? " - " + textOf(q.name) : ""));
    }
    card.appendChild(el("p", "muted", "For " + POR.poCustLabel(w, sys)));
    if (w.dirty) card.appendChild(el("p", "warn", "Changes not saved yet - kept on this phone."));
    card.appendChild(poVendorField(w, keep));
    main.appendChild(card);
    main.appendChild(poNewLines(w, keep));
    var notes = el("textarea", { id: "poNotes", rows: "3" });
    notes.value = w.notes;
    notes.addEventListener("input", function () { w.notes = notes.value; keep(); });
    main.appendChild(el("div", "card", el("label", "qfield", el("span", "", "Notes for the vendor"), notes)));
    main.appendChild(poNewButtons(r, q, w));
  }

  // The vendor: one of the office's, or none, when the office makes one purchase order per vendor
  // its price list buys the parts from.
  function poVendorField(w, keep) {
    var sel = el("select", { id: "poVendor" });
    var fill = function () {
      sel.textContent = "";
      sel.appendChild(el("option", { value: "" }, "— Not picked: one PO per vendor of the price list —"));
      POL.vendors.forEach(function (v) { sel.appendChild(el("option", { value: v.id }, textOf(v.name) || v.id)); });
      if (w.vendorId && !POL.vendors.some(function (v) { return v.id === w.vendorId; })) sel.appendChild(el("option", { value: w.vendorId }, w.vendorName || w.vendorId));
      sel.value = w.vendorId;
    };
    fill();
    if (POL.list === null) posLoad().then(fill);
    sel.addEventListener("change", function () {
      var v = POL.vendors.filter(function (x) { return x.id === sel.value; })[0];
      w.vendorId = sel.value;
      w.vendorName = v ? textOf(v.name) : "";
      keep();
    });
    return el("label", "qfield", el("span", "", "Vendor"), sel);
  }

  function poNewLines(w, keep) {
    var card = el("div", { class: "card", id: "poLines" }, el("h3", "", "🔩 Parts (" + w.lines.length + ")"));
    var ul = el("ul", "list");
    w.lines.forEach(function (l, i) {
      var box = function (member, label, cls) {
        var b = el("input", { class: cls, "aria-label": label + " of line " + (i + 1) });
        if (member === "qty") b.inputMode = "decimal";
        b.value = textOf(l[member]);
        b.addEventListener("input", function () { l[member] = b.value; keep(); });
        return el("label", "qfield", el("span", "", label), b);
      };
      var rm = button("✕", function () { w.lines.splice(i, 1); keep(true); }, "btn plain small");
      rm.setAttribute("aria-label", "Remove line " + (i + 1));
      ul.appendChild(el("li", "line", box("text", "Part", "potext"), box("no", "Part #", "pono"), box("qty", "Qty", "qty"), rm));
    });
    card.appendChild(ul);
    var add = button("+ Add a part", function () { w.lines.push(poBlankLine()); keep(true); }, "btn plain small");
    add.id = "poAddLine";
    card.appendChild(add);
    return card;
  }

  function poNewButtons(r, q, w) {
    var card = el("div", { class: "card", id: "poNewButtons" });
    if (PN.note) card.appendChild(el("p", { class: "err", id: "poNewNote" }, PN.note));
    if (PN.busy) card.appendChild(el("p", "muted", "Saving…"));
    var save = button("💾 Save PO", function () { poNewSave(r, w, false); }, S.opts.sendPO ? "btn plain" : "btn");
    save.id = "poSave";
    save.disabled = PN.busy;
    card.appendChild(save);
    if (S.opts.sendPO) {
      var send = button("📨 Save & send PO", function () { poNewSave(r, w, true); }, "btn");
      send.id = "poSaveSend";
      send.disabled = PN.busy;
      card.insertBefore(send, save);
    }
    if (q) card.appendChild(el("a", { class: "btn plain", href: "#/q/" + encodeURIComponent(q.id) }, "‹ Back to the quote"));
    return card;
  }

  // Saves the draft; then the saved purchase order's screen (the list when the office split it by
  // vendor) and, with send, the e-mail sheet of each purchase order made, one after the other.
  function poNewSave(r, w, send) {
    if (PN.busy) return;
    PN.note = "";
    if (!w.lines.some(function (l) { return textOf(l.text).trim(); })) {
      PN.note = "Add at least one part or key.";
      return drawRoute(true);
    }
    var key = poNewKey(r);
    PN.busy = true;
    drawRoute(true);
    call("POST", "/api/po", POR.poSaveBody(w, { status: "draft", rid: w.rid }), 30000).then(function (j) {
      PN.busy = false;
      // In the order made (a repeated save gets them back newest first).
      var digits = function (p) { return Number(textOf(p.id).replace(/\D/g, "")) || 0; };
      var pos = (Array.isArray(j.pos) ? j.pos : []).filter(function (p) { return isObj(p) && textOf(p.id); })
        .sort(function (a, b) { return digits(a) - digits(b); });
      lsSet(key, "");
      if (POL.list) POL.list = pos.concat(POL.list.filter(function (p) { return !pos.some(function (x) { return x.id === p.id; }); }));
      toast(POR.poSavedMsg(pos));
      // Back from the saved purchase order goes where the new one was opened from.
      if (stack.list[stack.list.length - 1] === location.hash) stack.list.pop();
      location.hash = pos.length === 1 ? "#/po/" + encodeURIComponent(pos[0].id) : "#/pos";
      if (send) poMailEach(pos);
    }, function (err) {
      PN.busy = false;
      if (err.signin) signIn({ anyPin: true });
      else PN.note = err.status ? err.message : PN_NO_SIGNAL;
      drawRoute(true);
    });
  }

  // A failed save's sentence belongs to the screen it was tried on.
  window.addEventListener("hashchange", function () { PN.note = ""; });
  var poShow = SCREENS.po.draw;
  SCREENS.po = { draw: function (main, r) { return r.args[0] === "new" ? poNewDraw(main, r) : poShow(main, r); } };
