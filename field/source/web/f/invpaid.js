  // --- A finished invoice: the paid box and the 💵 Invoice paid sheet ---------------------------

  var METHODS = [["check", "🧾", "Check"], ["card", "💳", "Credit card"], ["cash", "💵", "Cash"]];
  function mayTakePay(o) { return RvWork.assigned(o, S.me) ? !!S.opts.acceptPay : !!(S.opts.markPaid || S.opts.accounting); }
  // The record of an order: the one waiting on this phone, else the office's.
  function paidRecord(o) {
    if (o._paidPending) return Object.assign({ pending: true }, o._paidPending);
    return paidOf(o.id);
  }
  function shortDay(d) {
    var t = new Date(textOf(d).length === 10 ? d + "T12:00:00" : textOf(d));
    return isNaN(t.getTime()) ? textOf(d) : t.toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" });
  }

  // A waiting paid mark reached the office (rec, its record) or was refused (null: the office's
  // records are loaded again).
  function paidDelivered(id, rec) {
    var o = S.data && (S.data.orders || []).filter(function (x) { return x.id === id; })[0];
    if (o) { delete o._paidPending; delete o._paidPhoto; }
    if (isObj(rec)) PAID.map[id] = rec;
    else paidLoad(true);
  }

  function paidBox(o, inv) {
    var rec = paidRecord(o), box = el("div", { id: "paidBox" });
    if (!rec) {
      if (!mayTakePay(o)) return null;
      var b = button("💵 Invoice paid", function () { paidSheet(o, inv, null); });
      b.id = "paidOpen";
      box.appendChild(b);
      return box;
    }
    box.appendChild(el("p", { id: "paidHead" }, el("b", "", "✅ Paid · " + RvLines.paidWords(rec))));
    box.appendChild(el("p", "muted", [shortDay(rec.date), textOf(rec.by)].filter(Boolean).join(" · ") +
      (rec.pending ? " · ⏳ saved on this phone, sent when there's signal" : "")));
    if (rec.method === "check" && (rec.photo || rec.pending)) {
      var src = rec.pending ? textOf((o._paidPhoto || "")) : "/api/invoice/checkphoto?id=" + encodeURIComponent(o.id) + "&v=" + encodeURIComponent(textOf(rec.at));
      if (src) {
        var img = el("img", { class: "checkpic", src: src, alt: "The check" });
        img.addEventListener("click", function () {
          var full = el("div", "fullpic", el("img", { src: src, alt: "The check" }), button("✕ Close", function () {}, "btn plain"));
          full.addEventListener("click", function () { full.remove(); });
          document.body.appendChild(full);
        });
        box.appendChild(img);
      }
    }
    if (!rec.pending && mayTakePay(o)) box.appendChild(button("Change", function () { paidSheet(o, inv, rec); }, "btn plain"));
    return box;
  }

  // A picture from the camera, shrunk to 1600 pixels on its longer side, on white, as a JPEG.
  function checkPicture(file) {
    return new Promise(function (resolve, reject) {
      var url = URL.createObjectURL(file), img = new Image();
      img.onload = function () {
        var s = RvLines.shrink(img.naturalWidth, img.naturalHeight), c = onWhite(img, s.w, s.h);
        URL.revokeObjectURL(url);
        resolve(c.toDataURL("image/jpeg", 0.82));
      };
      img.onerror = function () { URL.revokeObjectURL(url); reject(new Error("bad picture")); };
      img.src = url;
    });
  }

  function paidSheet(o, inv, rec) {
    var f = { method: rec ? rec.method : "", checkNo: rec ? textOf(rec.checkNo) : "", confirmNo: rec ? textOf(rec.confirmNo) : "",
      photo: "", hadPhoto: !!(rec && rec.photo) };
    var sheet = el("div", { class: "sheet", id: "paidSheet", role: "dialog", "aria-label": "Invoice paid" });
    var close = function () { sheet.remove(); window.removeEventListener("hashchange", close); };
    window.addEventListener("hashchange", close);
    var sys = findSystem(o.systemId);
    var draw = function () {
      sheet.textContent = "";
      var inner = el("div", "card");
      inner.appendChild(button("‹ Back", close, "btn plain"));
      inner.appendChild(el("h2", "", "💵 Invoice " + textOf(inv.no) + " paid"));
      inner.appendChild(el("p", "muted", ((sys && sys.customer) || "") + " · " + money(inv.total)));
      inner.appendChild(el("p", "", "How did the customer pay?"));
      var row = el("div", "row");
      METHODS.forEach(function (m) {
        var b = button(m[1] + " " + m[2], function () { f.method = m[0]; draw(); }, "btn" + (f.method === m[0] ? "" : " plain"));
        b.id = "payM-" + m[0];
        b.setAttribute("aria-pressed", f.method === m[0] ? "true" : "false");
        row.appendChild(b);
      });
      inner.appendChild(row);
      inner.appendChild(el("p", "", "Paid in full: " + money(inv.total)));
      var msg = el("p", { class: "err", id: "payMsg", role: "status" });
      var num = null;
      if (f.method === "check") {
        var cam = el("input", { type: "file", accept: "image/*", capture: "environment", id: "payPic", hidden: true });
        cam.addEventListener("change", function () {
          if (!cam.files || !cam.files[0]) return;
          checkPicture(cam.files[0]).then(function (d) { f.photo = d; draw(); }, function () { msg.textContent = "That picture couldn't be used - take it again."; });
        });
        var has = f.photo || f.hadPhoto;
        var pb = button("📷 " + (has ? "Take the picture again" : "Take a picture of the check"), function () { cam.click(); }, has ? "btn plain" : "btn");
        pb.id = "payPicBtn";
        inner.appendChild(cam);
        inner.appendChild(pb);
        if (f.photo) inner.appendChild(el("img", { class: "checkpic", src: f.photo, alt: "The check", id: "payPicShown" }));
        num = el("input", { id: "payCheckNo", inputmode: "numeric", maxlength: "20", "aria-label": "Check #" });
        num.value = f.checkNo;
        num.addEventListener("input", function () { f.checkNo = num.value; });
        inner.appendChild(el("label", "field", el("span", "", "Check #"), num));
      } else if (f.method === "card") {
        num = el("input", { id: "payConfNo", maxlength: "40", autocapitalize: "characters", "aria-label": "Confirmation #" });
        num.value = f.confirmNo;
        num.addEventListener("input", function () { f.confirmNo = num.value; });
        inner.appendChild(el("label", "field", el("span", "", "Confirmation #"), num));
      } else if (f.method === "cash") {
        inner.appendChild(el("p", "muted", "Cash - nothing else to fill in."));
      }
      var save = button("✓ Mark invoice paid", function () {
        var bad = RvLines.paidCheck(f);
        msg.textContent = bad;
        if (bad) { if (num && bad.indexOf("Type") === 0) num.focus(); return; }
        save.disabled = true;
        save.textContent = "Saving…";
        rqRun("paid", "/api/invoice/paid", RvLines.paidBody(o.id, f), "Invoice " + textOf(inv.no) + " paid").then(function (res) {
          close();
          if (res.queued) {
            if (f.photo) o._paidPhoto = f.photo;
            drawRoute(true);
            paidAfter(o, inv, f, true);
            return;
          }
          if (res.j && isObj(res.j.paid)) { PAID.map[o.id] = res.j.paid; }
          drawRoute(true);
          paidAfter(o, inv, f, false);
        }, function (err) {
          if (err.signin) { close(); signIn({ anyPin: true }); return; }
          save.disabled = false;
          save.textContent = "✓ Mark invoice paid";
          msg.textContent = err.status ? err.message : "Not saved.";
        });
      });
      save.id = "paySave";
      save.disabled = !f.method;
      inner.appendChild(msg);
      inner.appendChild(el("div", "row", save, button("Cancel", close, "btn plain")));
      sheet.appendChild(inner);
    };
    draw();
    document.body.appendChild(sheet);
  }

  // After marking paid: what happened, and the offer to e-mail the paid invoice once it's there.
  function paidAfter(o, inv, f, queued) {
    if (route().screen === "acct") acLoad("ar", true);
    var card = el("div", { class: "sheet", id: "paidDone", role: "dialog", "aria-label": "Invoice paid" });
    var inner = el("div", "card", el("h2", "", "✅ Invoice " + textOf(inv.no) + " is paid"), el("p", "", RvLines.paidWords(f)));
    var shut = function () { card.remove(); };
    if (queued) {
      inner.appendChild(el("p", "", "No signal right now - it's saved on this phone and reaches the office when there's signal. Email the paid invoice from ✉️ Email paid invoice on the invoice then."));
      inner.appendChild(button("OK", shut));
    } else {
      inner.appendChild(el("p", "", "Email the paid invoice to the customer?"));
      inner.appendChild(el("div", "row", button("✉️ Email paid invoice", function () { shut(); openPdfView(o.id, RvLines.pdfName(inv).replace(/\.pdf$/, "")).email(); }), button("Not now", shut, "btn plain")));
    }
    card.appendChild(inner);
    document.body.appendChild(card);
  }

  // Right after the office made the invoice: when the customer pays on receipt, ask about payment.
  function paidQuestion(o) {
    var inv = RvWork.liveInvoice(o), sys = findSystem(o.systemId);
    if (!inv || !S.opts.acceptPay || !RvWork.assigned(o, S.me)) return;
    var terms = sys && sys.thirdParty === true && isObj(sys.billTo) && sys.billTo.terms !== undefined ? sys.billTo.terms : sys && sys.terms;
    var days = isObj(terms) ? Number(terms.days) || 0 : /^net\s*(\d+)/i.test(textOf(terms)) ? Number(/(\d+)/.exec(textOf(terms))[1]) : 0;
    if (days > 0) return;
    var card = el("div", { class: "sheet", id: "paidAsk", role: "dialog", "aria-label": "Paid now?" });
    var inner = el("div", "card", el("p", "", "🧾 Invoice " + textOf(inv.no) + " · " + money(inv.total)), el("h2", "", "Did the customer pay it now?"));
    inner.appendChild(button("💵 Invoice paid", function () { card.remove(); paidSheet(o, inv, null); }));
    inner.appendChild(button("Not paid yet", function () { card.remove(); }, "btn plain"));
    card.addEventListener("click", function (e) { if (e.target === card) card.remove(); });
    card.appendChild(inner);
    document.body.appendChild(card);
  }
