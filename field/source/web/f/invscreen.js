  // --- The invoice screen: prices, tax and totals, then completing into the invoice ------------

  var INV = { tax: {}, po: {} };
  function billBlock(sys) {
    var b = el("div", "billto");
    var third = sys && sys.thirdParty === true && isObj(sys.billTo) && textOf(sys.billTo.name).trim();
    var block = function (title, name, sub, c, who, whoLabel) {
      var d = el("div", "", el("h4", "", title), el("b", "", name));
      if (sub) d.appendChild(el("div", "", sub));
      [c.addr1, c.addr2, [c.city, c.state, c.zip].filter(Boolean).join(" ")].forEach(function (l) { if (textOf(l).trim()) d.appendChild(el("div", "", textOf(l))); });
      if (textOf(who).trim()) d.appendChild(el("div", "", whoLabel + textOf(who)));
      return d;
    };
    var ct = RvCore.contactOf(sys);
    if (third) {
      b.appendChild(block("Job site", sys.customer || "", sys.site, ct, ct.name, "Contact: "));
      b.appendChild(block("Bill to", sys.billTo.name, "", sys.billTo, sys.billTo.attn, "Attn: "));
    } else if (sys) {
      b.appendChild(block("Bill to", sys.customer || "", sys.site, ct, ct.name, "Attn: "));
    }
    return b;
  }

  // --- The customer's signature: kept on the phone until the invoice is saved or queued ---
  function sigOf(id) { var s = lsJSON("wrvSig:" + id); return isObj(s) ? s : {}; }
  function saveSig(id, s) { lsSet("wrvSig:" + id, s.img || textOf(s.name) ? JSON.stringify(s) : ""); }
  // The stored picture: white, a grey guide line with its X, the strokes in near-black.
  function sigPicture(strokes, w, h) {
    var size = RvLines.sigSize(w, h), c = document.createElement("canvas");
    c.width = size.w;
    c.height = size.h;
    var x = c.getContext("2d"), W = size.w, H = size.h, lineY = 0.78 * H;
    x.fillStyle = "#fff";
    x.fillRect(0, 0, W, H);
    x.strokeStyle = "#999";
    x.lineWidth = 2;
    x.beginPath();
    x.moveTo(0.08 * W, lineY);
    x.lineTo(0.95 * W, lineY);
    x.stroke();
    x.fillStyle = "#999";
    x.font = "bold " + Math.round(0.16 * H) + "px sans-serif";
    x.textBaseline = "alphabetic";
    x.fillText("X", 0.025 * W, lineY - 4);
    x.strokeStyle = x.fillStyle = "#111";
    x.lineWidth = Math.max(3, H / 70);
    x.lineCap = x.lineJoin = "round";
    strokes.forEach(function (st) {
      x.beginPath();
      st.forEach(function (p, i) { if (i) x.lineTo(p[0] * W, p[1] * H); else x.moveTo(p[0] * W, p[1] * H); });
      if (st.length === 1) x.lineTo(st[0][0] * W + 0.1, st[0][1] * H);
      x.stroke();
    });
    var url = c.toDataURL("image/png");
    c.width = c.height = 0;
    return url;
  }
  function sigCard(o, totalText) {
    var card = el("div", { class: "card", id: "invSig" }, el("h3", "", "Customer signature"));
    var s = sigOf(o.id), sys = findSystem(o.systemId);
    var spot = el("button", { type: "button", class: "sigspot", id: "invSigPad" });
    if (s.img) spot.appendChild(el("img", { src: s.img, alt: "The customer's signature" }));
    else spot.appendChild(el("span", "sigempty", el("span", "sigx", "X"), el("span", "sigline"), "Tap here for the customer to sign"));
    card.appendChild(spot);
    if (s.img) card.appendChild(el("p", { class: "muted", id: "invSigAt" }, "Signed " + RvSignedBy.when(s.at) + " · tap to sign again"));
    var name = el("input", { id: "invSigName", maxlength: "80", autocomplete: "off" });
    name.value = textOf(s.name);
    name.addEventListener("input", function () { var k = sigOf(o.id); k.name = name.value; saveSig(o.id, k); });
    card.appendChild(el("label", "field", el("span", "", "Printed name"), name));
    card.appendChild(el("p", "muted", "You can also type it in or fix it after the invoice is made."));
    spot.addEventListener("click", function () {
      var inv = textOf(o.invoice && o.invoice.no);
      var sub = (sys ? textOf(sys.customer) + " · " : "") + "Invoice" + (inv ? " " + inv : " for work order #" + (o.no || o.id)) + " · Total " + totalText();
      pwSigPad(null, "", "Customer signature", sub, { askName: false, paint: sigPicture }).then(function (got) {
        if (!got) return;
        var k = sigOf(o.id);
        k.img = got.img;
        k.at = new Date().toISOString();
        saveSig(o.id, k);
        toast("Signature saved.");
        drawRoute(true);
      });
    });
    return card;
  }

  SCREENS.inv = { draw: function (main, r) {
    var o = (S.data.orders || []).filter(function (x) { return x.id === r.args[0]; })[0];
    setTitle("Invoice");
    var mine = o && RvWork.assigned(o, S.me), late = !!o && o.status === "done" && !RvWork.liveInvoice(o);
    if (o && o.status === "done" && RvWork.liveInvoice(o) && o.systemId) { location.hash = "#/s/" + encodeURIComponent(o.systemId); return; }
    if (!o || !mine || (RvCore.isClosed(o.status) && !late)) {
      app.appendChild(el("p", "card", "This work order can't be invoiced from here" + (o && o.status === "done" ? " - it is already completed." : "")));
      return;
    }
    var lines = linesOf(o.id);
    if (!lines.length) { location.hash = "#/wo/" + encodeURIComponent(o.id); return; }
    if (WPAPER.unsignedDocs(o, { pending: true }).length && !(late && RvWork.isKeyOrder(o))) {
      location.hash = "#/wo/" + encodeURIComponent(o.id);
      toast("The customer hasn't signed the PO paperwork yet.");
      return;
    }
    var sys = findSystem(o.systemId), exempt = !!(sys && sys.taxExempt === true);
    if (INV.tax[o.id] === undefined) INV.tax[o.id] = !exempt;
    if (exempt) INV.tax[o.id] = false;

    var head = el("div", "card invhead");
    head.appendChild(billBlock(sys));
    var right = el("div", "invmeta", el("b", "", textOf(o.invoice && o.invoice.no) || "New invoice"), el("div", "", today()),
      el("div", "", "Work order # " + (o.no || o.id)));
    if (textOf(o.po).trim()) right.appendChild(el("div", "", "PO / job # " + o.po));
    right.appendChild(el("div", "", S.me));
    head.appendChild(right);
    app.appendChild(head);

    var po = null;
    if (!textOf(o.po).trim()) {
      po = el("input", { id: "invPO", maxlength: "40", "aria-label": "PO / job #" });
      po.value = INV.po[o.id] || "";
      po.addEventListener("input", function () { INV.po[o.id] = po.value; });
      app.appendChild(el("label", "field card", el("span", "", "PO / job # " + (sys && sys.poRequired ? "* required for this customer" : "(optional - goes on the invoice)")), po));
    }

    var card = el("div", { class: "card", id: "invLines" }, el("h3", "", "Line items"), el("p", "muted", "Type the price for each line (each, not the total)."));
    var amountBoxes = [], totalsBox = el("div", { id: "invTotals" });
    var redo = function () {
      var all = linesOf(o.id), t = RvLines.totals(all, INV.tax[o.id]);
      amountBoxes.forEach(function (b, i) { b.textContent = isNaN(t.amounts[i]) ? "—" : money(t.amounts[i]); });
      totalsBox.textContent = "";
      totalsBox.appendChild(el("div", "", "Subtotal " + money(t.subtotal)));
      totalsBox.appendChild(el("div", "", "Sales tax " + (exempt ? "tax exempt" : INV.tax[o.id] ? money(t.tax) : "none")));
      totalsBox.appendChild(el("div", { id: "invTotal" }, el("b", "", "Total " + money(t.total))));
      return t;
    };
    RvLines.CATS.forEach(function (c) {
      var inCat = lines.map(function (l, i) { return { l: l, i: i }; }).filter(function (x) { return x.l.cat === c[0]; });
      if (!inCat.length) return;
      card.appendChild(el("h4", "", c[2] + " " + c[1]));
      inCat.forEach(function (x) {
        var qty = el("input", { type: "number", min: "0", step: "any", class: "qty", id: "invQty-" + x.i, "aria-label": "Quantity of " + x.l.text });
        qty.value = RvLines.qtyText(x.l.qty);
        var price = el("input", { inputmode: "decimal", class: "price", id: "invPrice-" + x.i, "aria-label": "Price each of " + x.l.text, placeholder: "Price each" });
        price.value = x.l.price;
        var amt = el("span", "amount");
        amountBoxes[x.i] = amt;
        var store = function (k, v) { var all = linesOf(o.id); all[x.i][k] = v; saveLines(o.id, all); redo(); };
        qty.addEventListener("input", function () { var n = Number(qty.value); store("qty", n > 0 ? n : 0); });
        qty.addEventListener("change", function () { if (!(Number(qty.value) > 0)) { qty.value = "1"; store("qty", 1); } });
        price.addEventListener("input", function () { store("price", price.value); });
        price.addEventListener("change", function () {
          var cents = RvLines.priceCents(price.value);
          if (!isNaN(cents)) { price.value = (cents / 100).toFixed(2); store("price", price.value); }
        });
        card.appendChild(el("div", "invline", el("span", "", x.l.text + (x.l.no ? " #" + x.l.no : "")), qty, price, amt));
      });
    });
    card.appendChild(el("a", { href: "#/wo/" + encodeURIComponent(o.id) }, "✏️ Change line items"));
    if (exempt) {
      var docs = Array.isArray(sys.docs) ? sys.docs : [];
      var form = docs.some(function (d) { return d && d.type === "Tax exempt form"; });
      card.appendChild(el("p", { id: "invExempt" }, "Tax exempt customer - no sales tax." + (form ? "" : " No tax exempt form on file yet - upload it on the customer's card.")));
    } else {
      var sw = el("input", { type: "checkbox", id: "invTax" });
      sw.checked = INV.tax[o.id];
      sw.addEventListener("change", function () { INV.tax[o.id] = sw.checked; redo(); });
      card.appendChild(el("label", "check", sw, " Charge Texas sales tax (8.25%)"));
    }
    card.appendChild(totalsBox);
    app.appendChild(card);
    redo();
    var sigBox = sigCard(o, function () { return money(redo().total); });
    app.appendChild(sigBox);

    var msg = el("p", { class: "err", id: "invMsg", role: "status" });
    var go = button(late ? "✓ Save invoice" : "✓ Complete work order & save invoice", function () {
      var all = linesOf(o.id), check = RvLines.priceCheck(all);
      if (check.bad) { msg.textContent = check.bad; return; }
      if (check.blank && !confirm(check.blank)) return;
      var typedPO = po ? po.value.trim() : "";
      if (sys && sys.poRequired && !textOf(o.po).trim() && !typedPO) {
        msg.textContent = sys.customer + " requires a PO #. Enter it in PO / job # at the top before completing the invoice.";
        po.focus();
        return;
      }
      var sig = sigOf(o.id);
      if (!sig.img && !confirm("The customer hasn't signed. Complete without a signature?")) { sigBox.scrollIntoView(); return; }
      var t = redo();
      go.disabled = true;
      woAct(o, late ? "invoice" : "done", { po: typedPO, invoice: { tax: !!INV.tax[o.id], lines: RvLines.bodyLines(all), signature: sig.img ? { image: sig.img, name: textOf(sig.name).trim() } : null } }, "invMsg",
        "Not saved - no connection to the office. Your line items and prices are kept on this phone; try again when you have signal.")
        .then(function (a) {
          go.disabled = false;
          if (!a) return;
          var clear = function () { saveLines(o.id, []); saveSig(o.id, {}); delete INV.tax[o.id]; delete INV.po[o.id]; };
          if (a === "queued") {
            clear();
            location.hash = "#/wo/" + encodeURIComponent(o.id);
            toast(late ? "⏳ Invoice saved on this phone. It goes to the office as soon as you have signal."
              : "⏳ Work order completed on this phone. The invoice goes to the office as soon as you have signal.");
            return;
          }
          var texts = all.map(function (l) { return l.text.toLowerCase(); }), typed = typedNames();
          Object.keys(typed).forEach(function (k) { typed[k] = typed[k].filter(function (n) { return texts.indexOf(n.toLowerCase()) < 0; }); });
          lsSet("wrvMyTasks2", JSON.stringify(typed));
          clear();
          var inv = a.order && a.order.invoice;
          location.hash = "#/wo/" + encodeURIComponent(o.id);
          toast("🧾 Work order #" + (o.no || o.id) + ": invoice " + textOf(inv && inv.no) + " · " + money(inv ? inv.total : t.total));
          if (a.order) paidQuestion(a.order);
        });
    });
    go.id = "invSend";
    app.appendChild(el("div", "card", msg, go, el("a", { class: "btn plain", href: "#/wo/" + encodeURIComponent(o.id) }, "‹ Back to the work order")));
  } };
