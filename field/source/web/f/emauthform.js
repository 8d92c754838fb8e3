  // --- The emergency service authorization of a lockout or safe job ------------------------------
  // The customer certifies on the phone that they may order the work; both sign on the pad. The
  // form needs the office (no copy on the phone); its PDF opens in the PDF view with its e-mail.

  var EAC = { asked: {}, has: {} };
  function eaLabel(id) { return EAC.has[id] ? "📝 Open the authorization form ✓" : "📝 Authorization form"; }
  function eaRelabel(id) {
    var b = document.getElementById("eaOpen");
    if (b && b.getAttribute("data-order") === id) b.textContent = eaLabel(id);
  }
  function eaAsk(o) {
    if (EAC.asked[o.id]) return;
    EAC.asked[o.id] = true;
    call("GET", "/api/emauth?id=" + encodeURIComponent(o.id), null, 20000).then(function (j) {
      if (j && isObj(j.auth)) { EAC.has[o.id] = true; eaRelabel(o.id); }
    }, function () {});
  }

  function eaOpen(o) {
    call("GET", "/api/emauth?id=" + encodeURIComponent(o.id), null, 20000).then(function (ans) { eaForm(o, ans); }, function (err) {
      if (err.signin) return signIn({ anyPin: true });
      toast(err.status ? err.message : "No connection to the office - the form opens when you have signal.");
    });
  }

  function eaForm(o, ans) {
    var info = (ans && ans.info) || {}, no = textOf(info.orderNo) || textOf(o.no), cust = textOf(info.customer);
    var F = RvEmAuth.start(ans, S.me, today()), saved = isObj(ans.auth) ? ans.auth : null, changed = false;
    var box = el("div", { class: "pwview", id: "eaView", role: "dialog", "aria-modal": "true", "aria-label": "Emergency service authorization" });
    var shut = function () { box.remove(); window.removeEventListener("hashchange", shut); };
    var close = function () { if (changed && !confirm("Close without saving the form?")) return; shut(); };
    window.addEventListener("hashchange", shut);
    var back = button("‹ Back", close, "barbtn"), x = button("✕", close, "barbtn");
    x.setAttribute("aria-label", "Close");
    x.id = "eaClose";
    box.appendChild(el("div", "pwbar", back, el("div", "pwtitle", el("b", "", "Emergency service authorization"), el("span", "muted", "#" + no + (cust ? " · " + cust : ""))), x));
    var body = el("div", { class: "pwpages", style: { overflowY: "auto" } });
    box.appendChild(body);
    var msg = el("p", { class: "err", id: "eaMsg", role: "status" });
    var save = button("💾 Save the form", function () { eaSave(); });
    save.id = "eaSave";
    var pdf = button("📄 PDF / Email", function () {
      if (changed && !confirm("The changes aren't saved yet - the PDF shows the saved form. Open it anyway?")) return;
      openPdfView(o.id, "Emergency Service Authorization " + no, { url: RVB + "/api/emauth.pdf?id=" + encodeURIComponent(o.id),
        what: "authorization form", sub: cust, mail: "/api/emauth/email", sent: refresh });
    }, "btn plain");
    pdf.id = "eaPdf";
    var mailed = el("div", { id: "eaMailed" });
    var mark = function () { changed = true; save.disabled = false; };
    var field = function (label, key, attrs, rows) {
      var inp = rows ? el("textarea", Object.assign({ rows: String(rows) }, attrs || {})) : el("input", Object.assign({ type: "text" }, attrs || {}));
      inp.value = F[key];
      inp.id = "ea-" + key;
      inp.addEventListener("input", function () { F[key] = inp.value; mark(); });
      return el("label", "field", el("span", "", label), inp);
    };
    var sigBox = function (key, title) {
      var wrap = el("div", { class: "easig", id: "ea-" + key });
      var draw = function () {
        wrap.textContent = "";
        wrap.appendChild(F[key] ? el("img", { src: F[key].image, alt: title, style: { maxWidth: "100%", maxHeight: "90px", background: "#fff" } })
          : el("p", "muted", "Not signed yet"));
        var who = key === "techSig" ? "techName" : "custName";
        wrap.appendChild(button("✍️ " + (F[key] ? "Sign again" : title), function () {
          pwSigPad(null, F[who], title, "Emergency service authorization · #" + no).then(function (got) {
            if (!got) return;
            F[key] = { image: got.img };
            if (textOf(got.name).trim()) {
              F[who] = textOf(got.name).trim();
              var inp = document.getElementById("ea-" + who);
              if (inp) inp.value = F[who];
            }
            mark();
            draw();
          });
        }, "btn plain"));
      };
      draw();
      return wrap;
    };
    body.appendChild(el("div", "card", el("h2", "", "Authorization for Emergency Locksmith Service"),
      field("Work to be performed", "work", {}, 3), field("Service address", "address"),
      el("h3", "", "Technician"), field("Technician name", "techName"), sigBox("techSig", "Technician signature")));
    body.appendChild(el("div", "card", el("p", { class: "notes", id: "eaDecl" }, textOf(ans.declaration)),
      field("Customer's name", "custName"), field("Address on driver's license", "dlAddress"),
      field("Phone number", "phone", { type: "tel" }), field("Driver's license number", "dlNo"),
      field("State", "dlState", { maxlength: "30", placeholder: "TX" }),
      el("h3", "", "Customer"), sigBox("custSig", "Customer signature"), field("Date", "date", { type: "date" })));
    body.appendChild(el("div", "card", msg, el("div", "row", save, pdf), mailed));
    var draw = function () {
      save.disabled = !!saved && !changed;
      pdf.hidden = !saved;
      mailed.textContent = "";
      ((saved && Array.isArray(saved.emailed)) ? saved.emailed : []).forEach(function (e) {
        var at = new Date(textOf(e && e.at));
        mailed.appendChild(el("p", "muted", "Emailed to " + textOf(e && e.to) + " · " + (isNaN(at) ? textOf(e && e.at) : at.toLocaleString())));
      });
    };
    function take(auth) {
      saved = auth;
      F.techSig = auth.techSig || null;
      F.custSig = auth.custSig || null;
      EAC.has[o.id] = true;
      eaRelabel(o.id);
      draw();
    }
    function refresh() {
      call("GET", "/api/emauth?id=" + encodeURIComponent(o.id), null, 20000).then(function (j) {
        if (j && isObj(j.auth) && box.isConnected) { saved = j.auth; draw(); }
      }, function () {});
    }
    function eaSave() {
      save.disabled = true;
      var sent = { id: o.id };
      ["work", "address", "techName", "custName", "dlAddress", "phone", "dlNo", "dlState", "date"].forEach(function (k) { sent[k] = F[k]; });
      if (F.techSig) sent.techSig = F.techSig;
      if (F.custSig) sent.custSig = F.custSig;
      call("POST", "/api/emauth", sent, 60000).then(function (j) {
        changed = false;
        msg.className = "ok";
        msg.textContent = "✓ Saved with work order #" + no + ".";
        take(j.auth || {});
      }, function (err) {
        if (err.signin) return signIn({ anyPin: true });
        save.disabled = false;
        msg.className = "err";
        msg.textContent = err.status ? err.message : "Not saved - no connection to the office. Try again when you have signal.";
      });
    }
    draw();
    document.body.appendChild(box);
  }

  addWoCard(function (o) {
    if (!RvEmAuth.needsForm(o)) return null;
    var st = textOf(o.status);
    if (st === "cancel" || !(RvWork.assigned(o, S.me) || st === "done")) return null;
    eaAsk(o);
    var b = button(eaLabel(o.id), function () { eaOpen(o); });
    b.id = "eaOpen";
    b.setAttribute("data-order", o.id);
    return el("div", { class: "card", id: "eaCard" }, el("h3", "", "📝 Emergency Service Authorization"),
      el("p", "muted", RvWork.typeShort(o.type) + ": the customer certifies they may order the work - name, driver's license, phone and both signatures. Kept with this work order; PDF and email any time."),
      b);
  });
