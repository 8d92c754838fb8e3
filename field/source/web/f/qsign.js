  // --- A quote signed on the phone, and its PDF and e-mail screen ----------------------------------

  var QS = { open: null };
  var SIGN_NO_SIGNAL = "No connection to the office - the quote has to be saved there before the customer signs.";

  // "✍️ Complete for Signature": a line and a connection first; a new or changed quote is saved
  // first, and a new one waits (up to 800 ms) for its own address so the move doesn't close the
  // signing screen.
  function completeForSignature(r, q, c) {
    if (!c.lines.length) { QT.note = "Add at least one line first."; drawRoute(true); return; }
    if (!S.online || !navigator.onLine) { QT.note = SIGN_NO_SIGNAL; drawRoute(true); return; }
    if (q && !c.dirty) return openQuoteSign(q);
    saveQuote(r, c, q ? c.status : "draft", { quiet: true }).then(function (saved) {
      if (!saved) return;
      var want = "#/q/" + encodeURIComponent(saved.id), start = Date.now();
      (function wait() {
        if (location.hash === want || Date.now() - start >= 800) return openQuoteSign(quoteById(saved.id) || saved);
        setTimeout(wait, 20);
      })();
    });
  }

  // Draws a too-long signature again, smaller, so that the save's limit is met.
  function fitSignature(img) {
    var size = null;
    return new Promise(function (resolve) {
      var pic = new Image();
      pic.onload = function () {
        size = RQ.sigRedraw(img.length, pic.naturalWidth, pic.naturalHeight);
        if (!size) return resolve(img);
        try {
          var cv = document.createElement("canvas");
          cv.width = size.w;
          cv.height = size.h;
          cv.getContext("2d").drawImage(pic, 0, 0, size.w, size.h);
          resolve(cv.toDataURL("image/png"));
        } catch (e) { resolve(img); }
      };
      pic.onerror = function () { resolve(img); };
      if (img.length <= 590000) resolve(img); else pic.src = img;
    });
  }

  function openQuoteSign(q) {
    closeQuoteSign(true);
    var V = QS.open = { q: q, sig: null, saving: false };
    var cust = quoteCust(q), no = textOf(q.no || q.id);
    var box = V.box = el("div", { class: "pwview qsign", id: "qSignView", role: "dialog", "aria-modal": "true", "aria-label": "Quote " + no });
    var leave = function () {
      if (V.saving) return;
      if (V.sig && !confirm("The customer signed but the quote isn't accepted yet. Go back without saving the signature?")) return;
      closeQuoteSign(true);
    };
    var back = button("‹ Back", leave, "barbtn"), x = button("✕", leave, "barbtn");
    back.id = "qsBack";
    x.id = "qsClose";
    box.appendChild(el("div", "pwbar", back, el("div", "pwtitle", el("b", "", "Quote " + no), el("span", "muted", cust)), x));
    var scroll = el("div", "qsbody");
    // The document comes from the office's own template with every value escaped; it is shown in
    // a frame that runs no script all the same.
    var paper = el("iframe", { id: "qsPaper", sandbox: "", title: "Quote " + no });
    var wait = el("p", { class: "muted", id: "qsPaperMsg" }, "Loading the quote…");
    scroll.appendChild(wait);
    scroll.appendChild(paper);
    paper.hidden = true;
    call("GET", "/api/quote/doc?id=" + encodeURIComponent(q.id), null, 20000).then(function (j) {
      if (QS.open !== V) return;
      paper.srcdoc = "<!doctype html><meta charset=\"utf-8\"><body style=\"margin:8px\">" + textOf(j.html) + "</body>";
      paper.hidden = false;
      wait.remove();
    }, function (err) {
      if (QS.open !== V) return;
      if (err.signin) { closeQuoteSign(true); signIn({ anyPin: true }); return; }
      wait.className = "err";
      wait.textContent = err.message || "The quote couldn't be loaded.";
    });
    var block = el("div", { class: "card", id: "qsAccept" }, el("h3", "", "Accept this quote"), el("p", { id: "qsSentence" }, RQ.acceptSentence(q, q.total)));
    var shown = el("div", { id: "qsSig" }), msg = el("p", { class: "err", id: "qsMsg", role: "status" }), row = el("div", "row");
    block.appendChild(shown);
    block.appendChild(msg);
    block.appendChild(row);
    scroll.appendChild(block);
    box.appendChild(scroll);
    document.body.appendChild(box);

    function pad() {
      pwSigPad(null, V.sig ? V.sig.name : "", "Customer signature - quote " + no, cust + " · " + money(q.total)).then(function (got) {
        if (!got || QS.open !== V) return;
        V.sig = { img: got.img, name: textOf(got.name) };
        draw();
        accept.scrollIntoView({ block: "center" });
      });
    }
    var sign = button("✍️ Customer signature", pad);
    sign.id = "qsSign";
    var again = button("↺ Sign again", pad, "btn plain");
    again.id = "qsAgain";
    var accept = button("✓ Accept quote", function () { acceptQuote(V, accept, msg); });
    accept.id = "qsAcceptBtn";
    function draw() {
      row.textContent = "";
      shown.textContent = "";
      if (!V.sig) { row.appendChild(sign); return; }
      var img = el("img", { class: "sigimg", alt: "Signature of " + V.sig.name });
      img.src = V.sig.img;
      shown.appendChild(img);
      row.appendChild(accept);
      row.appendChild(again);
    }
    draw();
  }

  function acceptQuote(V, btn, msg) {
    if (!navigator.onLine) { msg.textContent = "No connection to the office - try again when you have signal."; return; }
    V.saving = true;
    btn.disabled = true;
    btn.textContent = "Saving…";
    msg.textContent = "";
    var q = V.q;
    fitSignature(V.sig.img).then(function (img) {
      return call("POST", "/api/quote", RQ.acceptBody(q, { img: img, name: V.sig.name }), 60000);
    }).then(function (j) {
      takeQuote(j.quote, j.rev);
      lsSet(RQ.keepKey(q.id, {}), "");
      V.saving = false;
      closeQuoteSign(true);
      drawRoute(true);
      toast("✓ Quote " + textOf(q.no || q.id) + " accepted and signed - tap 🛠 Make as Work Order to turn it into a job.");
    }, function (err) {
      V.saving = false;
      btn.disabled = false;
      btn.textContent = "✓ Accept quote";
      if (err.signin) { signIn({ anyPin: true }); return; }
      if (err.status === 409) {
        msg.textContent = "The quote was changed at the office while it was open - go back, check it, and have the customer sign again.";
        loadQuotes(true).catch(function () {});
        return;
      }
      msg.textContent = err.status ? err.message : "Not saved - no connection to the office. Try again when you have signal.";
    });
  }
  function closeQuoteSign() {
    if (!QS.open) return;
    QS.open.box.remove();
    QS.open = null;
  }
  window.addEventListener("hashchange", function () {
    var V = QS.open;
    if (!V) return;
    if (route().screen === "q" && route().args[0] === V.q.id) return;
    closeQuoteSign();
  });
  document.addEventListener("keydown", function (e) {
    if (e.key !== "Escape" || !QS.open || document.getElementById("pwPad")) return;
    QS.open.box.querySelector("#qsBack").click();
  });

  // --- The PDF and e-mail screen of a quote --------------------------------------------------------

  function openQuotePDF(q, dirty) {
    if (dirty && !confirm("The changes on screen aren't saved yet - show the saved quote?")) return;
    var file = textOf(q.no || q.id) + ".pdf", sys = q.systemId ? findSystem(q.systemId) : null;
    var box = el("div", { class: "pwview", id: "qPdfView", role: "dialog", "aria-modal": "true", "aria-label": file });
    var close = function () { box.remove(); window.removeEventListener("hashchange", close); };
    window.addEventListener("hashchange", close);
    var back = button("‹ Back", close, "barbtn");
    back.id = "qpBack";
    box.appendChild(el("div", "pwbar", back, el("div", "pwtitle", el("b", "", file), el("span", "muted", quoteCust(q)))));
    var pages = el("div", { class: "pwpages", id: "qpPages" }, el("p", "muted", "Loading the quote…"));
    box.appendChild(pages);
    var foot = el("div", { class: "pwtools", id: "qpFoot" });
    var mailBtn = button("✉️ Email to customer", function () { form.hidden = !form.hidden; }, "btn");
    mailBtn.id = "qpMail";
    foot.appendChild(mailBtn);
    var form = quoteMailForm(q, sys, file, function (to) {
      form.hidden = true;
      mailBtn.textContent = "✓ Emailed - send again";
      toast("✉️ " + file + " emailed to " + to);
      loadQuotes(true).catch(function () {});
    });
    form.hidden = true;
    foot.appendChild(form);
    box.appendChild(foot);
    document.body.appendChild(box);
    fetch(RVB + "/api/quote.pdf?id=" + encodeURIComponent(q.id), { credentials: "same-origin", cache: "no-store" }).then(function (res) {
      if (!res.ok) return res.json().catch(function () { return {}; }).then(function (j) { throw new Error(j.error || "Error " + res.status); });
      return res.arrayBuffer();
    }).then(function (buf) {
      pdfFileButtons(foot, buf, file, quoteMailAddress(q, sys));
      return pwLoadLib().then(function (lib) { return lib.getDocument({ data: new Uint8Array(buf), isEvalSupported: false }).promise; });
    }).then(function (pdf) {
      pages.textContent = "";
      var chain = Promise.resolve();
      for (var i = 1; i <= pdf.numPages; i++) {
        (function (n) {
          chain = chain.then(function () { return pdf.getPage(n); }).then(function (p) {
            var vp = p.getViewport({ scale: Math.min(2, (document.documentElement.clientWidth - 16) / p.getViewport({ scale: 1 }).width) });
            var cv = el("canvas", { class: "qppage", "data-page": String(n) });
            cv.width = vp.width;
            cv.height = vp.height;
            pages.appendChild(cv);
            return p.render({ canvasContext: cv.getContext("2d"), viewport: vp }).promise;
          });
        })(i);
      }
      return chain;
    }).catch(function (err) {
      pages.textContent = "";
      pages.appendChild(el("p", "err", err && err.message && !/fetch/i.test(err.message) ? err.message : "No connection to the office."));
    });
  }

  function quoteMailAddress(q, sys) { return RQ.mailTo(sys, q).to || ""; }
  // "📤 Share" where the phone shares files (the customer's address copied first), and "⬇ Save".
  function pdfFileButtons(foot, buf, file, address) {
    var blob = new Blob([buf], { type: "application/pdf" }), pdfFile = null;
    try { pdfFile = new File([blob], file, { type: "application/pdf" }); } catch (e) { pdfFile = null; }
    if (pdfFile && navigator.canShare && navigator.canShare({ files: [pdfFile] })) {
      var share = button("📤 Share", function () {
        var go = function () { navigator.share({ files: [pdfFile], title: file }).catch(function () {}); };
        if (address && navigator.clipboard) {
          navigator.clipboard.writeText(address).then(function () { toast("📋 Share copies " + address + " - in Mail, tap the To: line and Paste."); }, function () {}).then(go);
        } else go();
      }, "btn plain");
      share.id = "qpShare";
      foot.insertBefore(share, foot.children[1] || null);
    }
    var save = el("a", { class: "btn plain", id: "qpSave", download: file }, "⬇ Save");
    save.href = URL.createObjectURL(blob);
    foot.insertBefore(save, foot.children[1] || null);
  }

  function quoteMailForm(q, sys, file, sent) {
    var who = RQ.mailTo(sys, q), form = el("div", { id: "qpForm" });
    var to = el("input", { id: "qpTo", type: "text", inputmode: "email", autocomplete: "email", placeholder: "name@example.com" });
    to.value = who.to || "";
    if (who.choices) {
      var ask = el("div", { id: "qpChoice" });
      who.choices.forEach(function (c, i) {
        var b = button(c[0], function () { to.value = c[1]; }, "btn plain");
        b.id = ["qpBill", "qpSite", "qpBoth"][i];
        ask.appendChild(b);
      });
      form.appendChild(ask);
    }
    form.appendChild(field("Email to", to));
    var note = el("textarea", { id: "qpNote", rows: "3", maxlength: "2000", placeholder: "Added to the email above the signature" });
    form.appendChild(field("Note (optional)", note));
    form.appendChild(el("p", "muted", "Sent from the office email with " + file + " attached."));
    var msg = el("p", { class: "err", id: "qpMsg", role: "status" });
    var cancel = button("Cancel", function () { form.hidden = true; }, "btn plain");
    var send = button("✉️ Send", function () {
      if (!to.value.trim()) { msg.textContent = who.choices ? "Pick who gets it - Bill to, Job site or Both." : "Enter the customer's email address."; return; }
      send.disabled = true;
      send.textContent = "Sending…";
      msg.textContent = "";
      call("POST", "/api/quote/email", { id: q.id, to: to.value, note: note.value }, 120000).then(function () {
        send.disabled = false;
        send.textContent = "✉️ Send";
        sent(to.value.trim());
      }, function (err) {
        send.disabled = false;
        send.textContent = "✉️ Send";
        if (err.signin) return signIn({ anyPin: true });
        msg.textContent = err.status ? err.message : "The email didn't send.";
      });
    });
    send.id = "qpSend";
    form.appendChild(msg);
    form.appendChild(el("div", "row", cancel, send));
    return form;
  }
