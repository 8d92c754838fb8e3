  // --- Accounting > one bill: the bill sheet, reading a paper invoice, the pay sheet ----------
  // New, edit and view of a bill with its vendor and category pickers; a picture or PDF of the
  // vendor's invoice read by the office into the form; paying, taking a payment off, voiding,
  // paying online and the posting to the accounting software. Every change closes the sheet and
  // loads the bills again.

  function acApFail(sh, msg) {
    return function (err) {
      if (err.signin) { if (sh) sh.close(); signIn({ anyPin: true }); return; }
      msg.textContent = acFailText(err);
    };
  }
  function acApDone(sh, text) {
    if (sh) sh.close();
    acLoad("ap", true);
    if (text) toast(text);
  }
  function acApPost(path, body) { return call("POST", path, body, 60000); }

  function acField(label, input, extra) { return el("label", "field", el("span", "", label), input, extra || null); }

  function acBillSheet(b) {
    var isNew = !b, voided = !!(b && b.void), name = acAcctName();
    var f = b ? Object.assign({}, b, { terms: textOf(b.terms) || "due", amount: (Number(b.amount) / 100).toFixed(2), dueDate: textOf(b.dueDate), got: {} })
      : { id: "", vendor: "", billNo: "", date: ymd(), terms: "net30", dueDate: "", amount: "", po: "", memo: "", repeat: "", autoDraft: false, payUrl: "", scan: "",
        category: ACP.cat && ACP.cat !== "-" ? ACP.cat : "", got: {} };
    var title = isNew ? "+ New bill" : voided ? "Voided bill" : "✏️ Bill " + (textOf(b.billNo) || "(no #)");
    var sub = b ? textOf(b.vendor) + " · " + money(b.amount) + (b.paid ? " · paid " + acDay(b.paid.date) : "") : "";
    var sh = acSheet(title, sub, "billSheet");
    var card = el("div", "card");
    sh.body.appendChild(card);
    var msg = el("p", { class: "err", id: "billMsg", role: "status" });
    acVendorsLoad(false).then(function () { if (acBillSheet.keep) acBillSheet.keep(); draw(); });
    var draw = function () {
      card.textContent = "";
      if (voided) {
        card.appendChild(el("p", { id: "billVoided" }, "Voided: " + textOf(b.void.reason)));
        if (textOf(b.file)) card.appendChild(button("📎 View the invoice", function () { acViewFile("/api/ap/file?id=" + encodeURIComponent(b.id)); }, "btn plain"));
        card.appendChild(el("p", "", textOf(b.vendor) + " · " + money(b.amount) + " · " + acDay(b.date)));
        if (textOf(b.memo)) card.appendChild(el("p", "notes", textOf(b.memo)));
        return;
      }
      if (b && b.paid) card.appendChild(el("p", { id: "billPaidLine" }, "Paid " + acDay(b.paid.date) + " · " + APR.payText(b.paid)));
      card.appendChild(acScanArea(f, isNew, draw));
      // The vendor: the list by name, this bill's own when the list lacks it, and adding one.
      var vs = (ACP.vendors || []).slice().sort(function (x, y) { return textOf(x.name).localeCompare(textOf(y.name)); });
      var vsel = el("select", { id: "billVendor", "aria-label": "Vendor", class: f.got.vendor ? "got " + f.got.vendor : "" }, el("option", { value: "" }, "— Pick the vendor —"));
      vs.forEach(function (v) { vsel.appendChild(el("option", { value: textOf(v.name) }, textOf(v.name))); });
      if (textOf(f.vendor) && !RvBills.vendorNamed(vs, f.vendor)) vsel.appendChild(el("option", { value: f.vendor }, f.vendor + " (not in the vendor list)"));
      vsel.appendChild(el("option", { value: "+add" }, "+ Add a new vendor…"));
      vsel.value = RvBills.vendorNamed(vs, f.vendor) ? textOf(RvBills.vendorNamed(vs, f.vendor).name) : f.vendor;
      vsel.addEventListener("change", function () {
        if (vsel.value === "+add") {
          var n = String(prompt("New vendor's name:", "") || "").trim();
          if (!n) { vsel.value = f.vendor; return; }
          acApPost("/api/acct/vendor", { name: n }).then(function (j) {
            f.vendor = textOf(j && j.vendor && j.vendor.name) || n;
            return acVendorsLoad(true);
          }).then(function () {
            toast(f.vendor + " added to the vendors - the office can add its pay online link in Zuriredu > Settings > Vendors.");
            draw();
          }, acApFail(null, msg));
          return;
        }
        keep();
        f.vendor = vsel.value;
        // A new bill takes the terms, auto draft and (when it has none) the category of the
        // vendor's latest bill.
        var last = isNew ? RvBills.lastOf(acBills(), f.vendor) : null;
        if (last) {
          f.terms = textOf(last.terms) || f.terms;
          f.autoDraft = !!last.autoDraft;
          if (!f.category) f.category = textOf(last.category);
        }
        draw();
      });
      card.appendChild(acField("Vendor", vsel));
      // The category: the list, this bill's own, and adding one.
      var cats = (acApData().categories || []).filter(function (c) { return typeof c === "string"; });
      var csel = el("select", { id: "billCategory", "aria-label": "Category", class: f.got.category ? "got " + f.got.category : "" }, el("option", { value: "" }, "— No category —"));
      cats.forEach(function (c) { csel.appendChild(el("option", { value: c }, c)); });
      if (f.category && cats.indexOf(f.category) < 0) csel.appendChild(el("option", { value: f.category }, f.category));
      csel.appendChild(el("option", { value: "+add" }, "+ Add a category…"));
      csel.value = f.category;
      csel.addEventListener("change", function () {
        delete f.got.category;
        if (csel.value !== "+add") { f.category = csel.value; return; }
        var n = String(prompt("New category (e.g. Shop cleaning, Uniforms):", "") || "").replace(/\s+/g, " ").trim();
        if (!n) { csel.value = f.category; return; }
        acApPost("/api/ap/category", { name: n }).then(function (j) {
          var list = Array.isArray(j && j.categories) ? j.categories : [];
          if (AC.ap.data) AC.ap.data.categories = list;
          f.category = list.filter(function (c) { return String(c).toLowerCase() === n.toLowerCase(); })[0] || n;
          keep();
          draw();
        }, acApFail(null, msg));
      });
      card.appendChild(acField("Category", csel));
      var inp = function (key, attrs) {
        var i = el("input", Object.assign({ id: "bill-" + key, "data-ap": key, class: f.got[key] ? "got " + f.got[key] : "" }, attrs || {}));
        i.value = textOf(f[key]);
        return i;
      };
      var no = inp("billNo", { maxlength: "40" }), amt = inp("amount", { inputmode: "decimal", placeholder: "$0.00" }), date = inp("date", { type: "date" });
      var terms = el("select", { id: "bill-terms", "data-ap": "terms", class: f.got.terms ? "got " + f.got.terms : "" });
      APR.TERMS.forEach(function (t) { terms.appendChild(el("option", { value: t[0] }, t[1])); });
      terms.value = APR.term(f.terms)[0];
      var due = inp("due", { type: "date" });
      due.value = RvBills.dueShown(f);
      var own = !!f.dueDate;
      var useTerms = el("a", { href: "#", id: "billUseTerms" }, "use the terms");
      useTerms.addEventListener("click", function (e) { e.preventDefault(); keep(); f.dueDate = ""; draw(); });
      var po = inp("po", { maxlength: "40" });
      var rep = el("select", { id: "bill-repeat" });
      APR.REPEATS.forEach(function (r) { rep.appendChild(el("option", { value: r[0] }, r[1])); });
      rep.value = textOf(f.repeat);
      var auto = el("input", { type: "checkbox", id: "bill-auto" });
      auto.checked = !!f.autoDraft;
      var memo = el("textarea", { id: "bill-memo", maxlength: "500", rows: "2" });
      memo.value = textOf(f.memo);
      card.appendChild(acField("Bill / invoice #", no));
      card.appendChild(acField("Amount", amt));
      card.appendChild(acField("Bill date", date));
      card.appendChild(acField("Terms", terms));
      card.appendChild(acField("Due date " + (own ? "(not from the terms · " : "(bill date + terms)"), due, own ? el("span", "", useTerms, ")") : null));
      card.appendChild(acField("PO # (optional)", po));
      card.appendChild(acField("Repeats", rep));
      var hint = el("p", { class: "muted", id: "billRepeatHint" }, RvBills.repeatHint(f, !!(b && textOf(b.repeat))));
      card.appendChild(hint);
      card.appendChild(el("label", "check", auto, " ⚡ Auto drafted - the vendor takes the money on its own; the bill is marked paid by itself on its due date"));
      card.appendChild(acField("Memo (optional)", memo));
      var url = APR.payUrlOf(f, ACP.vendors);
      card.appendChild(el("p", { class: "muted", id: "billPayOnline" }, !textOf(f.vendor) ? "🌐 Pay online: the vendor's pay online link comes from Zuriredu > Settings > Vendors."
        : url ? el("span", "", "🌐 Pay online: " + url + " ", el("a", { href: url, target: "_blank", rel: "noopener" }, "Open"))
          : "🌐 No pay online link for " + f.vendor + " - the office can add it in Zuriredu > Settings > Vendors."));
      var keep = function () {
        f.billNo = no.value; f.amount = amt.value; f.date = date.value; f.po = po.value; f.memo = memo.value; f.repeat = rep.value; f.autoDraft = auto.checked;
        f.terms = terms.value;
        f.dueDate = RvBills.dueTyped(f, due.value);
      };
      acBillSheet.keep = keep;
      terms.addEventListener("change", function () { keep(); f.dueDate = ""; draw(); });
      date.addEventListener("change", function () { keep(); if (!own) f.dueDate = ""; draw(); });
      rep.addEventListener("change", function () { keep(); hint.textContent = RvBills.repeatHint(f, !!(b && textOf(b.repeat))); });
      auto.addEventListener("change", function () { keep(); hint.textContent = RvBills.repeatHint(f, !!(b && textOf(b.repeat))); });
      [no, amt, po].forEach(function (i) { i.addEventListener("input", function () { delete f.got[i.dataset.ap]; i.className = ""; }); });
      var save = button(isNew ? "Save bill" : "Save changes", function () { keep(); send(false); });
      save.id = "billSave";
      var send = function (dupOk) {
        var c = RvBills.billBody(f, ACP.vendors, dupOk);
        if (c.error) { msg.textContent = c.error; return; }
        msg.textContent = "";
        save.disabled = true;
        acApPost("/api/ap/bill", c.body).then(function () {
          acApDone(sh, RvBills.savedText(c.body, isNew));
        }, function (err) {
          save.disabled = false;
          if (err.body && err.body.dup && !dupOk) {
            if (confirm(err.message + "\n\nSave this one anyway?")) send(true);
            return;
          }
          acApFail(sh, msg)(err);
        });
      };
      card.appendChild(msg);
      var row = el("div", "row", save);
      if (b && !b.paid) {
        var vb = button("Void bill", function () { acVoid(b, sh, msg); }, "btn plain");
        vb.id = "billVoid";
        row.appendChild(vb);
      }
      card.appendChild(row);
      if (b && acApData().qbOn) card.appendChild(acPostBox(b, sh, name));
    };
    draw();
  }

  // The area that reads a paper invoice into the form.
  function acScanArea(f, isNew, draw) {
    var box = el("div", { class: "apscan", id: "billScan" });
    var cam = el("input", { type: "file", accept: "image/*", capture: "environment", hidden: true, id: "billCam" });
    var pick = el("input", { type: "file", accept: "application/pdf,.pdf,image/*", hidden: true, id: "billFile" });
    var note = el("p", { class: "muted", id: "billScanNote" }, f.scanNote && f.scanNote.busy ? "⏳ Reading the invoice… (a few seconds)" : f.scanNote && f.scanNote.fail ? f.scanNote.fail : RvBills.scanNote(f));
    var read = function (file) {
      if (!file) return;
      var k = RvBills.scanKind(file);
      if (k.error) { note.textContent = k.error; return; }
      if (acBillSheet.keep) acBillSheet.keep();
      f.scanNote = { busy: true };
      draw();
      (k.kind === "pdf" ? Promise.resolve(file) : apToJpeg(file, 3000, 0.88)).then(function (blob) {
        return request(RVB + "/api/ap/scan", { method: "POST", body: blob, type: k.kind === "pdf" ? "application/pdf" : "image/jpeg", credentials: "same-origin", cache: "no-store" });
      }).then(function (res) {
        return res.json().catch(function () { return {}; }).then(function (j) {
          if (!res.ok) throw new Error((j && j.error) || "The invoice couldn't be read.");
          return j;
        });
      }).then(function (j) {
        apApplyScan(Object.assign(f, { lastBill: function (v) { return RvBills.lastOf(acBills(), v); } }), j, isNew);
        f.got = f.got || {};
      }, function (err) {
        f.scanNote = { fail: (err && err.message && err.message !== "Failed to fetch" ? err.message : "The invoice couldn't be read.") };
      }).then(draw);
    };
    cam.addEventListener("change", function () { read(cam.files && cam.files[0]); });
    pick.addEventListener("change", function () { read(pick.files && pick.files[0]); });
    var camB = button("📷 " + (f.scan ? "Take it again" : "Picture of the invoice"), function () { cam.click(); }, "btn plain");
    camB.id = "billCamBtn";
    var pickB = button("📄 PDF / photo", function () { pick.click(); }, "btn plain");
    pickB.id = "billFileBtn";
    box.append(cam, pick, el("div", "row", camB, pickB));
    if (f.scan || textOf(f.file)) {
      box.appendChild(button("View it", function () {
        acViewFile(f.scan ? "/api/ap/scanfile?t=" + encodeURIComponent(f.scan) : "/api/ap/file?id=" + encodeURIComponent(f.id));
      }, "btn plain"));
    }
    box.appendChild(note);
    return box;
  }

  // The read or stored invoice in a full-screen viewer: a picture as an image, a PDF in a frame.
  function acViewFile(path) {
    var sh = acSheet("📎 The invoice", "", "billFileView");
    var line = el("p", "muted", "Loading the invoice…");
    sh.body.appendChild(line);
    fetch(RVB + path, { credentials: "same-origin", cache: "no-store" }).then(function (r) {
      if (r.status === 404) throw new Error("That invoice isn't on file.");
      if (!r.ok) throw new Error("The invoice couldn't be loaded.");
      return r.blob();
    }).then(function (blob) {
      var url = URL.createObjectURL(blob);
      window.addEventListener("hashchange", function () { URL.revokeObjectURL(url); }, { once: true });
      line.remove();
      sh.body.appendChild(/pdf/.test(blob.type) ? el("iframe", { src: url, class: "apfile", title: "The invoice" }) : el("img", { src: url, class: "apfile", alt: "The invoice" }));
    }, function (err) { line.textContent = err.message; });
  }

  // The pay sheet.
  function acPaySheet(b) {
    var methods = APR.METHODS, f = { method: RvBills.payFirst(b, ACP.vendors), date: ymd(), ref: "", note: "" };
    var t = APR.term(b.terms);
    var sh = acSheet("💵 Pay " + textOf(b.vendor) + (textOf(b.billNo) ? " bill " + textOf(b.billNo) : ""),
      acDay(b.date) + (t[2] ? " · due " + acDay(b.due) : "") + " · " + money(b.amount), "paySheet");
    var keep = function () {};
    var card = el("div", "card");
    sh.body.appendChild(card);
    var msg = el("p", { class: "err", id: "apPayMsg", role: "status" });
    var draw = function () {
      card.textContent = "";
      card.appendChild(el("p", "", "How was it paid?"));
      var row = el("div", "row");
      methods.forEach(function (m) {
        var mb = button(m[1] + " " + m[2], function () { keep(); f.method = m[0]; draw(); }, "btn" + (f.method === m[0] ? "" : " plain"));
        mb.id = "apM-" + m[0];
        mb.setAttribute("aria-pressed", f.method === m[0] ? "true" : "false");
        row.appendChild(mb);
      });
      card.appendChild(row);
      var date = el("input", { type: "date", id: "apPayDate" });
      date.value = f.date;
      card.appendChild(acField("Date paid", date));
      var label = RvBills.refLabel(f.method), ref = null;
      if (label) {
        ref = el("input", { id: "apPayRef", maxlength: "40" });
        ref.value = f.ref;
        card.appendChild(acField(label + " (optional)", ref));
      }
      var note = el("input", { id: "apPayNote", maxlength: "300" });
      note.value = f.note;
      card.appendChild(acField("Note (optional)", note));
      keep = function () { f.date = date.value; f.ref = ref ? ref.value : ""; f.note = note.value; };
      var save = button("✓ Mark bill paid", function () {
        keep();
        save.disabled = true;
        acApPost("/api/ap/pay", { id: b.id, date: f.date, method: f.method, ref: label ? f.ref.trim() : "", note: f.note.trim() }).then(function (j) {
          acApDone(sh, RvBills.paidText(j && j.bill, b, acAcctName()));
        }, function (err) { save.disabled = false; acApFail(sh, msg)(err); });
      });
      save.id = "apPaySave";
      save.disabled = !f.method;
      card.appendChild(msg);
      card.appendChild(el("div", "row", save));
    };
    draw();
  }

  function acUnpay(b) {
    var a = RvBills.unpayAsk(Object.assign({}, b, { paid: Object.assign({}, b.paid, { date: acDay(b.paid.date) }) }), acAcctName());
    if (a.only) { toast(a.only, "bad"); return; }
    var reason = prompt(a.ask, "");
    if (reason === null) return;
    acApPost("/api/ap/unpay", { id: b.id, reason: reason.trim() }).then(function () { acApDone(null, "The bill is unpaid again."); },
      function (err) { if (err.signin) return signIn({ anyPin: true }); toast(acFailText(err), "bad"); });
  }

  function acVoid(b, sh, msg) {
    var reason = prompt(RvBills.voidAsk(b, acAcctName()), "");
    if (reason === null) return;
    acApPost("/api/ap/void", { id: b.id, reason: reason.trim() }).then(function () { acApDone(sh, "Bill voided. It's kept under Voided."); }, acApFail(sh, msg));
  }

  function acPayOnline(b) {
    var url = APR.payUrlOf(b, ACP.vendors);
    if (!url) { toast("No pay online link for " + textOf(b.vendor) + " - the office adds it in Zuriredu > Settings > Vendors.", "bad"); return; }
    window.open(url, "_blank", "noopener");
    if (APR.isOpen(b) && !b.autoDraft) toast("🌐 The vendor's page is opening. When it's paid, tap 💵 Pay on the bill and pick 🌐 Paid online.");
  }

  // The posting box of a bill, when the accounting software is set up.
  function acPostBox(b, sh, name) {
    var q = isObj(b.qb) ? b.qb : {}, box = el("div", { class: "apqb", id: "billPost" });
    var msg = el("p", { class: "err", id: "billPostMsg" });
    var act = function (label, path, body, done) {
      var x = button(label, function () {
        acApPost(path, body).then(function (j) {
          var bad = (Array.isArray(j && j.results) ? j.results : []).filter(function (r) { return isObj(r) && r.ok === false; });
          if (bad.length) { msg.textContent = bad.map(function (r) { return textOf(r.error); }).join(" "); return; }
          acApDone(sh, done);
        }, acApFail(sh, msg));
      }, "btn plain");
      return x;
    };
    var going = "📗 It goes to " + name + " at the office's next check-in.";
    if (q.state === "posted") {
      box.appendChild(el("p", "", "📗 In " + name + (textOf(q.qbPaid) ? " · " + name + ": " + textOf(q.qbPaid) : "")));
      if (q.differs) box.appendChild(el("p", "warn", name + " has " + money(dollarsAsCents(q.qbAmount)) + " for this bill - changes made after posting don't change " + name + "."));
    } else if (q.state === "queued") {
      box.appendChild(el("p", "", "⏳ Going to " + name + " at the office's next check-in."));
      box.appendChild(act("Take it back", "/api/ap/qb/unqueue", { id: b.id }, "Taken back - it won't go to " + name + "."));
    } else if (q.state === "failed") {
      box.appendChild(el("p", "", "⚠ Not in " + name + ": " + textOf(q.error)));
      box.appendChild(act("📗 Try again", "/api/ap/qb/post", { ids: [b.id] }, going));
    } else if (!b.void) {
      box.appendChild(act("📗 Post to " + name, "/api/ap/qb/post", { ids: [b.id] }, going));
    }
    if (q.pay === "failed") {
      box.appendChild(el("p", "", "⚠ The payment isn't in " + name + ": " + textOf(q.payError)));
      box.appendChild(act("📗 Post the payment again", "/api/ap/qb/postpay", { id: b.id }, going));
    } else if (q.pay === "posted") box.appendChild(el("p", "", "💵 The payment is in " + name + "."));
    else if (q.pay === "queued" || q.pay === "waiting") box.appendChild(el("p", "", "⏳ The payment goes to " + name + " too."));
    else if (b.paid && textOf(b.paid.by) === "QuickBooks") box.appendChild(el("p", "", "💵 Paid in " + name + "."));
    var sync = button("↻ Sync now", function () {
      acApPost("/api/ap/qb/sync", {}).then(function () { toast("↻ The server syncs at its next check-in."); }, acApFail(sh, msg));
    }, "btn plain");
    sync.id = "billSyncNow";
    box.appendChild(sync);
    box.appendChild(msg);
    return box;
  }
