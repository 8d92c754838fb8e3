  // --- A quote signed on the phone, and its PDF and e-mail screen ----------------------------------

  var QS = { open: null };
  var SIGN_NO_SIGNAL = "No connection to the office - the quote has to be saved there before the customer signs.";

  // "✍️ Complete for Signature": a line and a connection first; a new or changed quote is saved
  // first, and a new one waits (up to 800 ms) for its own address so the move doesn't close the
  // signing screen.
  function completeForSignature(r, q, c) {
    if (!c.lines.length) { QT.note = "Add at least one line first."; drawRoute(true); return; }
    if (!S.online || !navigator.onLine) { QT.note = SIGN_NO_SIGNAL; drawRoute(true); return; }
    if (q && !c.dirty) {
      // The invoice's question before the customer signs for lines at $0.00 (a new or changed
      // quote was asked at its save).
      var n = RQ.zeroCount(c.lines);
      if (n && !confirm(RvLines.zeroAsk(n))) return;
      return openQuoteSign(q);
    }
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

  // --- The PDF and e-mail screen of a quote: the shared PDF view with the quote's own e-mail --------

  function openQuotePDF(q, dirty) {
    if (dirty && !confirm("The changes on screen aren't saved yet - show the saved quote?")) return;
    var sys = q.systemId ? findSystem(q.systemId) : null, who = RQ.mailTo(sys, q), name = textOf(q.no || q.id);
    openPdfView(q.id, name, { url: RVB + "/api/quote.pdf?id=" + encodeURIComponent(q.id), what: "quote", sub: quoteCust(q),
      mail: { path: "/api/quote/email", id: q.id, file: name + ".pdf", sys: sys,
        who: who.choices ? { choice: { bill: who.choices[0][1], site: who.choices[1][1] } } : { to: who.to || "" } },
      sent: function () { loadQuotes(true).catch(function () {}); } });
  }
