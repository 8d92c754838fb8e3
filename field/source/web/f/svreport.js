  // --- A survey's actions, its report, its quote, and pictures ready for the office -------------

  function svQuoteIds(s) {
    return (s.quotes || []).map(function (q) { return q && typeof q === "object" ? textOf(q.id) : textOf(q); }).filter(Boolean);
  }
  function svQuoteNo(qid) {
    var q = (QT.list || []).filter(function (x) { return x && x.id === qid; })[0];
    return (q && textOf(q.no)) || qid;
  }
  function svLinkQuote(id, c, qid, remove, quiet) {
    var body = { id: id };
    body[remove ? "remove" : "add"] = qid;
    return call("POST", "/api/survey/quotes", body, 20000).then(function (j) {
      c.data.quotes = Array.isArray(j.quotes) ? j.quotes : c.data.quotes;
      // As the office keeps it: one taken off by hand isn't linked again by itself.
      var off = (Array.isArray(c.data.quotesOff) ? c.data.quotesOff : []).filter(function (x) { return textOf(x) !== qid; });
      if (remove) off.push(qid);
      if (off.length) c.data.quotesOff = off; else delete c.data.quotesOff;
      if (!quiet) toast(remove ? "Quote " + svQuoteNo(qid) + " taken off the survey." : "📝 Quote " + svQuoteNo(qid) + " linked - it goes in the survey PDF after the last opening.");
      drawRoute(true);
    }, function (err) {
      if (err.signin) return signIn({ anyPin: true });
      var msg = err.status ? err.message : "No connection to the office";
      toast(quiet ? msg + " - link the quote from the survey with 🔗 Link a quote." : msg, "bad");
    });
  }
  function svCustomerQuotes(s) { return SVR.customerQuotes(s, QT.list); }
  // Quotes made from this survey or for its work order are linked without asking, once per visit
  // of the app; a failure says how to link it by hand.
  var SV_QUIET = {};
  function svQuietLink(id, c) {
    if (!QT.list) {
      if (S.online && !QT.loading) loadQuotes().then(function () { if (route().screen === "sv") bgRedraw(); }, function () {});
      return;
    }
    SVR.quietLinks(c.data, QT.list, svQuoteIds(c.data)).forEach(function (qid) {
      if (SV_QUIET[id + " " + qid]) return;
      SV_QUIET[id + " " + qid] = true;
      svLinkQuote(id, c, qid, false, true);
    });
  }

  // The quotes the survey lists, as they go in its PDF: number, status, name (or the first line of
  // the work) and total; one the phone hasn't loaded shows its id.
  function svQuotesCard(id, c) {
    var ids = svQuoteIds(c.data);
    if (!ids.length) return null;
    var card = el("div", { class: "card", id: "svQuotes" }, el("h3", "", "📝 Quote in this survey"));
    card.appendChild(el("p", "muted", "Goes in the survey PDF on the page(s) right after the last opening."));
    var ul = el("ul", "list");
    ids.forEach(function (qid) {
      var q = (QT.list || []).filter(function (x) { return x && x.id === qid; })[0], li = el("li", { class: "svquote", "data-id": qid });
      var a = el("a", { href: "#/q/" + encodeURIComponent(qid) }, el("b", "", q ? textOf(q.no) || qid : qid));
      if (q) {
        var st = RQ.status(q), what = textOf(q.name).trim() || textOf(q.title).split("\n")[0].trim();
        a.appendChild(document.createTextNode(" "));
        a.appendChild(qPill(st.label, st.look));
        if (what) a.appendChild(el("span", "", " " + what));
        a.appendChild(el("span", "", " · " + money(q.total)));
      }
      li.appendChild(a);
      var x = button("✕", function () {
        if (confirm("Take quote " + svQuoteNo(qid) + " off this survey? (The quote itself stays.)")) svLinkQuote(id, c, qid, true);
      }, "btn plain x");
      x.setAttribute("aria-label", "Take quote " + svQuoteNo(qid) + " off this survey");
      li.appendChild(x);
      ul.appendChild(li);
    });
    card.appendChild(ul);
    return card;
  }

  function svActionsCard(id, c) {
    var s = c.data, card = el("div", "card");
    card.id = "svActions";
    svQuietLink(id, c);
    var msg = el("p", { class: "err", id: "svMsg", role: "status" });
    if (s.status === "submitted") {
      card.appendChild(button("Mark as in progress again", function () { s.status = "draft"; SV.changed(id, false); drawRoute(true); }, "btn plain"));
    } else {
      var fin = button("✓ Finished - send to office", function () {
        if (!s.systemId && !textOf(s.customer && s.customer.name).trim()) {
          msg.textContent = "Pick the key system or enter the customer's name first.";
          return;
        }
        if (!(s.openings || []).length && !confirm("This survey has no openings. Send it anyway?")) return;
        s.status = "submitted";
        SV.changed(id, false);
        toast("Survey saved - it goes to the office as soon as there is a connection.");
        drawRoute(true);
      });
      fin.id = "svFinish";
      card.appendChild(fin);
    }
    card.appendChild(msg);
    var mk = button("📝 Make a quote", function () { svMakeQuote(id, c); }, "btn plain");
    mk.id = "svMakeQuote";
    card.appendChild(mk);
    var n = svQuoteIds(s).length;
    var link = button(n ? "🔗 Linked quote (" + n + ")" : "🔗 Link a quote", function () { svLinkWindow(id, c); }, "btn plain");
    link.id = "svLinkQuote";
    card.appendChild(link);
    var rep = el("a", "btn plain", "📄 Survey report");
    rep.href = "#/sv/" + encodeURIComponent(id) + "/report";
    card.appendChild(rep);
    if (!textOf(s.createdBy) || textOf(s.createdBy).toLowerCase() === S.me.toLowerCase()) {
      var del = button("🗑 Delete this whole survey", function () {
        if (!confirm(SVR.deleteSurveyQuestion(s, svCustName(s)))) return;
        SV.removeSurvey(id).then(function () { toast("Survey deleted."); }, function (err) {
          if (err.signin) return signIn({ anyPin: true });
          msg.textContent = err.status ? err.message : "Not deleted - no connection to the office. Try again when you have signal.";
        });
      }, "btn plain danger");
      del.id = "svDelete";
      card.appendChild(del);
    }
    return card;
  }

  // The customer's quotes to link or take off; each tap is redrawn with the office's answer.
  function svLinkWindow(id, c) {
    var cover = el("div", "svview light"), box = el("div", { class: "card", id: "svLink", role: "dialog", "aria-label": "Link a quote to this survey" });
    function fill() {
      box.textContent = "";
      box.appendChild(el("h3", "", "🔗 Link a quote to this survey"));
      var linked = svQuoteIds(c.data), list = svCustomerQuotes(c.data), ul = el("ul", "list");
      list.forEach(function (q) {
        var on = linked.indexOf(q.id) >= 0, when = Date.parse(textOf(q.created));
        var row = button((on ? "✓ Linked · " : "") + [textOf(q.no || q.id), RQ.status(q).label, isNaN(when) ? "" : new Date(when).toLocaleString(),
          textOf(q.name).trim(), money(q.total)].filter(Boolean).join(" · "), function () {
          row.disabled = true;
          svLinkQuote(id, c, q.id, on).then(fill);
        }, "btn plain");
        row.setAttribute("data-id", q.id);
        ul.appendChild(el("li", "", row));
      });
      if (!list.length) ul.appendChild(el("li", "muted", "No quotes for this customer on the phone."));
      box.appendChild(ul);
      var done = button("Done", function () { cover.remove(); }, "btn plain");
      done.id = "svLinkDone";
      box.appendChild(done);
    }
    fill();
    cover.appendChild(box);
    document.body.appendChild(cover);
  }

  // "📝 Make a quote": the recommended hardware as quote lines, the draft kept for the quote screen.
  function svMakeQuote(id, c) {
    SV.flushNow(id);
    var s = c.data, lines = SVR.svQuoteLines(s, (S.data && S.data.tasks) || {});
    if (!lines.length) return toast(SVR.EMPTY_QUOTE);
    var key = "rvQuoteDraft:sv:" + id;
    if (lsGet(key) && !confirm(SVR.ALREADY)) { location.hash = "#/q/new?sv=" + encodeURIComponent(id); return; }
    var sys = s.systemId ? findSystem(s.systemId) : null;
    var known = !!s.orderId && (S.data.orders || []).some(function (o) { return o.id === s.orderId; });
    lsSet(key, JSON.stringify(SVR.quoteDraft(s, lines, { orderKnown: known, taxExempt: !!(sys && sys.taxExempt) })));
    toast(SVR.quoteToast(lines));
    location.hash = "#/q/new?sv=" + encodeURIComponent(id);
  }

  // --- Pictures: JPEG on white at the survey's sizes; a PDF plan goes as it is ------------------

  var SV_PIC = { photo: [1600, 0.82, 360, 0.72], plan: [2800, 0.85, 480, 0.72] };
  var SV_PDF_MAX = 50 * 1024 * 1024;
  function svPrepare(file, plan) {
    var pdf = file.type === "application/pdf" || /\.pdf$/i.test(file.name || "");
    if (plan && pdf) {
      var name = file.name || "Floor plan.pdf";
      if (file.size > SV_PDF_MAX) return Promise.reject(new Error(name + " is larger than 50 MB - ask the office to get a smaller copy"));
      return Promise.resolve({ full: file, type: "pdf", name: name });
    }
    var size = SV_PIC[plan ? "plan" : "photo"];
    return svDecode(file).then(function (img) {
      return Promise.all([svJpeg(img, size[0], size[1]), svJpeg(img, size[2], size[3])]).then(function (two) {
        var out = { full: two[0], thumb: two[1] };
        if (plan) { out.type = "image"; out.name = file.name || ""; }
        return out;
      });
    });
  }
  function svDecode(file) {
    return new Promise(function (resolve, reject) {
      var url = URL.createObjectURL(file), img = new Image();
      img.onload = function () { URL.revokeObjectURL(url); resolve(img); };
      img.onerror = function () { URL.revokeObjectURL(url); reject(new Error("That photo could not be opened. Try taking it again.")); };
      img.src = url;
    });
  }
  function svJpeg(img, longest, quality) {
    return new Promise(function (resolve, reject) {
      var w = img.naturalWidth, h = img.naturalHeight, k = Math.min(1, longest / Math.max(w, h, 1));
      var cv = document.createElement("canvas");
      cv.width = Math.max(1, Math.round(w * k));
      cv.height = Math.max(1, Math.round(h * k));
      var g = cv.getContext("2d");
      var fail = new Error("Could not convert the photo.");
      if (!g) return reject(fail);
      g.fillStyle = "#fff";
      g.fillRect(0, 0, cv.width, cv.height);
      g.drawImage(img, 0, 0, cv.width, cv.height);
      cv.toBlob(function (b) { if (b && b.size) resolve(b); else reject(fail); }, "image/jpeg", quality);
    });
  }

  // --- The report -----------------------------------------------------------------------------

  // PDF, print and e-mail use the office's PDF, after everything waiting for the survey got there.
  function svWaitOffice(id) {
    SV.flushNow(id);
    return outbox.waitSurvey(id, S.online && !S.onCopy, function (ms) { return new Promise(function (r) { setTimeout(r, ms); }); });
  }
  function svPdfUrl(id) { return RVB + "/api/survey.pdf?s=" + encodeURIComponent(id) + "&_=" + Date.now(); }

  function svDrawReport(main, id, c) {
    var s = c.data, name = svCustName(s);
    setTitle(name || "Door & lock survey", "Survey report");
    var bar = el("div", "card noprint");
    var mailAt = el("div");
    mailAt.id = "svMail";
    var em = button("✉️ Email to customer", function () {
      svWaitOffice(id).then(function (ok) { if (ok) svMailForm(mailAt, id); });
    });
    em.id = "svEmail";
    bar.appendChild(em);
    bar.appendChild(button("📄 PDF", function () {
      svWaitOffice(id).then(function (ok) { if (ok) window.open(svPdfUrl(id), "_blank"); });
    }, "btn plain"));
    bar.appendChild(button("🖨 Print", function () {
      svWaitOffice(id).then(function (ok) {
        if (!ok) return;
        toast("Making the survey PDF…");
        if (!window.open(svPdfUrl(id), "_blank")) toast("The survey PDF couldn't be opened - try again.", "bad");
      });
    }, "btn plain"));
    var back = el("a", "btn plain", "Back to survey");
    back.href = "#/sv/" + encodeURIComponent(id);
    bar.appendChild(back);
    bar.appendChild(mailAt);
    main.appendChild(bar);
    main.appendChild(svReportPage(id, s, name));
  }

  function svReportPage(id, s, name) {
    var page = el("div", "card svreport");
    page.id = "svReport";
    page.appendChild(el("h2", "", textOf(s.title) || "Door & lock survey"));
    var cust = s.customer || {}, sys = s.systemId ? findSystem(s.systemId) : null, ct = RvCore.contactOf(sys);
    var rows = [["Customer", name], ["Address", [sys ? ct.addr1 : cust.addr1, sys ? ct.city : cust.city, sys ? ct.state : cust.state]
      .map(textOf).filter(Boolean).join(", ")], ["Contact", sys ? textOf(ct.name) : textOf(cust.contact)],
      ["Surveyed by", textOf(s.createdBy)], ["Openings", svPlural((s.openings || []).length, "opening") + " · " +
        svPlural(RvSurveys.summaryOf(s).photos, "photo")], ["Work", SVR.workLine(s.openings)]];
    page.appendChild(svRows(rows));
    if (textOf(s.custNotes).trim()) page.appendChild(el("p", "notes", textOf(s.custNotes)));
    var plans = (s.plans || []).filter(Boolean);
    if (plans.length) {
      var pl = el("div", "svgrid");
      plans.forEach(function (p) {
        if (p.type === "pdf") {
          var a = el("a", "", "📄 " + (textOf(p.name) || "Floor plan.pdf"));
          a.href = svPicSrc(id, p, true);
          pl.appendChild(a);
        } else {
          var img = el("img");
          img.alt = "";
          img.src = svPicSrc(id, p, false);
          pl.appendChild(img);
        }
      });
      page.appendChild(pl);
    }
    var rec = SVR.recOn(s), labor = SVR.laborOn(s);
    (s.openings || []).filter(Boolean).forEach(function (o) { page.appendChild(svReportOpening(id, s, o, rec, labor)); });
    return page;
  }
  // A label and value per row, only the filled ones.
  function svRows(rows) {
    var t = el("table", "svrows");
    rows.forEach(function (r) {
      if (!textOf(r[1]).trim()) return;
      var tr = el("tr");
      tr.appendChild(el("th", "", r[0]));
      tr.appendChild(el("td", "", textOf(r[1])));
      t.appendChild(tr);
    });
    return t;
  }
  function svItems(title, items) {
    var list = (items || []).filter(function (it) { return it && textOf(it.text).trim(); });
    if (!list.length) return null;
    var box = el("div"), total = 0, priced = false;
    box.appendChild(el("h4", "", title));
    var t = el("table", "svrows");
    list.forEach(function (it) {
      var q = Number(it.qty) > 0 ? Number(it.qty) : 1, has = typeof it.price === "number";
      // The decimal product, as the printed report rounds it (1.15 × 50 is 57.5, not 57.4999…).
      if (has) { priced = true; total += lineCents(q, it.price); }
      var tr = el("tr");
      tr.appendChild(el("td", "", (q !== 1 ? q + " × " : "") + textOf(it.text) + (it.no ? " · " + textOf(it.no) : "")));
      tr.appendChild(el("td", "", has ? money(it.price) : ""));
      t.appendChild(tr);
    });
    box.appendChild(t);
    if (priced) box.appendChild(el("p", "", "Total " + money(total)));
    box._total = priced ? total : null;
    return box;
  }
  function svReportOpening(id, s, o, rec, labor) {
    var box = el("div", "svrepop");
    box.appendChild(el("h3", "", svOpeningName(s, o) + (textOf(o.location) ? " - " + textOf(o.location) : "")));
    var size = [o.width && textOf(o.width) + " wide", o.height && textOf(o.height) + " tall", o.thickness && textOf(o.thickness) + " thick"]
      .filter(Boolean).join(" x ");
    var code = o.codeMeets === true ? "✅ Meets code" : o.codeMeets === false ? "⚠ Does not meet code" : "";
    function hw(p) {
      var g = function (k) { return textOf(o[p ? SVR.rec(k) : k]).trim(); };
      var none = function (v) { return v === "None" ? "" : v; };
      return [[g("lockBrand"), g("lockModel"), g("lockType"), g("lockFunction"), g("finish")].filter(Boolean).join(" · "),
        none(g("cylinder")), [none(g("closerMfr")), g("closerModel")].filter(Boolean).join(" "),
        none(g("access")) ? [g("access"), g("acSystem")].filter(Boolean).join(" · ") : "", g("keyway"),
        p ? textOf(o.newKey) : textOf(o.existingKey)].filter(Boolean).join(" · ");
    }
    box.appendChild(svRows([["Door", [o.doorType, o.doorMaterial].map(textOf).filter(Boolean).join(" · ")], ["Size", size],
      ["STC#", o.stcNo], ["RF-dB#", o.rfDb], ["Frame", o.frameMaterial], ["Hand", o.hand], ["Stile width", o.stileWidth],
      ["Exterior", o.exterior], ["Weather stripping", o.weatherStrip], ["Code", [code, textOf(o.codeNotes)].filter(Boolean).join(" - ")],
      ["Installed", hw(false)], ["Recommended", rec ? hw(true) : ""], ["Condition & work", [o.condition, o.action].map(textOf).filter(Boolean).join(" · ")]]));
    var parts = svItems("Hardware needed", o.addParts), lab = labor ? svItems("Labor needed", o.labor) : null;
    if (parts) box.appendChild(parts);
    if (lab) box.appendChild(lab);
    if (parts && lab && parts._total !== null && lab._total !== null) box.appendChild(el("p", "", "Opening total " + money(parts._total + lab._total)));
    if (textOf(o.notes).trim()) box.appendChild(el("p", "notes", textOf(o.notes)));
    var photos = (o.photos || []).filter(Boolean), grid = el("div", "svgrid");
    photos.slice(0, 8).forEach(function (p) {
      var img = el("img");
      img.alt = "";
      img.src = svPicSrc(id, p, false);
      grid.appendChild(img);
    });
    box.appendChild(grid);
    if (photos.length > 8) box.appendChild(el("p", "muted", "+ " + svPlural(photos.length - 8, "more photo") + " in the survey"));
    return box;
  }

  // The e-mail form: the office's draft, its earlier sendings and, with a separate Bill to, a pick.
  function svMailForm(at, id) {
    at.textContent = "";
    call("GET", "/api/survey/mail?s=" + encodeURIComponent(id), null, 20000).then(function (d) {
      var card = el("div", "card");
      card.appendChild(el("h3", "", "✉️ Email the survey to the customer"));
      if (d.ready === false) card.appendChild(el("p", "err", "Email isn't set up on the office PC yet."));
      (Array.isArray(d.emailed) ? d.emailed : []).forEach(function (e) {
        card.appendChild(el("p", "muted", "📨 Emailed to " + textOf(e.to) + " " + svWhen(e.at) + (textOf(e.by) ? " by " + textOf(e.by) : "")));
      });
      var to = el("input"), subj = el("input"), body = el("textarea");
      to.id = "svMailTo";
      subj.id = "svMailSubject";
      body.id = "svMailBody";
      body.rows = 8;
      var choices = Array.isArray(d.choices) ? d.choices : [];
      if (choices.length) {
        card.appendChild(el("p", "muted", "This customer has a separate Bill to. Who should get this email?"));
        choices.forEach(function (ch) {
          card.appendChild(button(textOf(ch.label) + " " + textOf(ch.email), function () { to.value = textOf(ch.email); }, "btn plain"));
        });
        if (choices.length === 2) card.appendChild(button("Both", function () {
          to.value = choices.map(function (ch) { return textOf(ch.email); }).join(", ");
        }, "btn plain"));
      }
      to.value = choices.length ? "" : textOf(d.to);
      subj.value = textOf(d.subject).trim();
      body.value = textOf(d.body).trim();
      [["To", to], ["Subject", subj], ["Message", body]].forEach(function (f) {
        card.appendChild(el("label", "svf", el("span", "muted", f[0]), f[1]));
      });
      card.appendChild(el("p", "muted", "The survey PDF is attached with only the fields filled in and the notes for the customer, " +
        "not the office notes. Floor plans that are PDFs go along as their own files."));
      var msg = el("p", { class: "err", id: "svMailMsg", role: "status" });
      var send = button("✉️ Send", function () {
        if (!to.value.trim()) { msg.textContent = "Enter the customer's email address."; return; }
        send.disabled = true;
        call("POST", "/api/survey/email", { id: id, to: to.value, subject: subj.value, body: body.value }, 120000).then(function (j) {
          at.textContent = "";
          at.appendChild(el("p", "ok", "✓ Survey emailed to " + (Array.isArray(j.to) ? j.to.join(", ") : to.value)));
        }, function (err) {
          send.disabled = false;
          if (err.signin) return signIn({ anyPin: true });
          msg.textContent = err.status ? err.message : "Not sent - no connection to the office.";
        });
      });
      send.id = "svMailSend";
      card.appendChild(send);
      card.appendChild(button("Cancel", function () { at.textContent = ""; }, "btn plain"));
      card.appendChild(msg);
      at.appendChild(card);
    }, function (err) {
      if (err.signin) return signIn({ anyPin: true });
      at.appendChild(el("p", "card err", err.status ? err.message : "Not sent - no connection to the office."));
    });
  }
