  // --- The PDF view: an invoice (or another document) with its pages, e-mail, share and save ----
  // openPdfView(id, name, descriptor): without a descriptor the invoice of work order id, with the
  // photos and documents picked on the attachment bar. A descriptor {url, what, sub, mail, sent}
  // shows another document (mail: its e-mail {path, id, to, file}, or its e-mail route for a document
  // of the order; sent(answer): after a send).

  var PV = { view: null };
  function pdfClose() {
    var V = PV.view;
    if (!V) return;
    PV.view = null;
    V.seq++;
    if (V.pdf) V.pdf.destroy();
    V.box.querySelectorAll("canvas").forEach(function (c) { c.width = c.height = 0; });
    var url = V.url;
    if (url) setTimeout(function () { URL.revokeObjectURL(url); }, 1000);
    V.box.remove();
    document.removeEventListener("keydown", V.onKey);
  }
  window.addEventListener("hashchange", pdfClose);

  function openPdfView(id, name, descriptor) {
    pdfClose();
    var d = descriptor || null;
    var o = ((S.data && S.data.orders) || []).filter(function (x) { return x.id === id; })[0] || { id: id };
    var inv = (o && o.invoice) || {};
    var sys = findSystem(o.systemId), file = textOf(name || "Invoice") + ".pdf";
    var V = { seq: 0, pdf: null, url: "", blob: null, atts: [], picked: {}, left: [] };
    PV.view = V;
    var box = V.box = el("div", { class: "pwview pdfview", id: "pdfView", role: "dialog", "aria-modal": "true", "aria-label": file });
    var back = button("‹ Back", pdfClose, "barbtn"), shut = button("✕", pdfClose, "barbtn");
    back.id = "pdfBack";
    shut.id = "pdfClose";
    shut.setAttribute("aria-label", "Close");
    var sub = d && d.sub ? d.sub : sys ? textOf(sys.customer) : "";
    box.appendChild(el("div", "pwbar", back, el("div", "pwtitle", el("b", { id: "pdfName" }, file), el("span", "muted", sub)), shut));
    var attBar = el("div", { class: "pdfatts", id: "pdfAtts" }), leftLine = el("p", { class: "muted", id: "pdfLeft" });
    if (!d) box.appendChild(el("div", "", attBar, leftLine));
    var pages = el("div", { class: "pwpages", id: "pdfPages", tabindex: "0", "aria-label": "Pages" }, el("p", "muted", "Loading the " + (d && d.what ? d.what : "invoice") + "…"));
    var msg = el("p", { class: "err", id: "pdfMsg", role: "status" });
    var form = mailForm(o, inv, {
      mail: d && isObj(d.mail) ? d.mail : null,
      file: d && typeof d.mail === "string" ? file : "", route: d && typeof d.mail === "string" ? d.mail : "",
      close: function () { form.card.hidden = true; },
      att: function () { return d ? "" : RvPdf.attQuery(V.atts, V.picked); },
      sent: function (j) {
        if (d && d.sent) d.sent(j);
        form.card.hidden = true;
        mail.textContent = "✓ Emailed - send again";
        if (!d) drawRoute(true);
      },
    });
    form.card.hidden = true;
    form.card.id = "pdfMail";
    box.appendChild(form.card);
    box.appendChild(pages);
    var mail = button("✉️ Email to customer", function () { form.card.hidden = false; form.card.scrollIntoView(); form.focus(); });
    mail.id = "pdfEmail";
    var share = button("📤 Share", function () { pdfShare(V, file, form.to.value.trim()); }, "btn plain");
    share.id = "pdfShare";
    share.hidden = true;
    var save = el("a", { class: "btn plain", id: "pdfSave", download: file, href: "#" }, "⬇ Save");
    save.hidden = true;
    V.share = share;
    V.save = save;
    V.hint = el("p", { class: "muted", id: "pdfHint" });
    box.appendChild(el("div", "pdffoot", msg, V.hint, el("div", "row", mail, share, save)));
    document.body.appendChild(box);
    V.onKey = function (e) { if (e.key === "Escape") pdfClose(); };
    document.addEventListener("keydown", V.onKey);

    // adding: the picked photos and documents changed; the preview says so until it is back.
    var load = function (adding) {
      var n = ++V.seq, att = d ? "" : RvPdf.attQuery(V.atts, V.picked);
      if (adding === true) {
        pages.textContent = "";
        pages.appendChild(el("p", { class: "muted", id: "pdfAdding" }, "Adding the photos / documents…"));
      }
      var url = d ? d.url : RVB + "/api/invoice.pdf?id=" + encodeURIComponent(id) + (att ? "&att=" + encodeURIComponent(att) : "");
      msg.textContent = "";
      form.count(d ? "" : RvPdf.pickedCount(V.atts, V.picked));
      fetch(url, { credentials: "same-origin", cache: "no-store" }).then(function (r) {
        if (!r.ok) return r.text().then(function (t) {
          var j = null;
          try { j = JSON.parse(t); } catch (e) { /* plain text */ }
          throw new Error((j && j.error) || t.trim() || "The PDF could not be made.");
        });
        var left = RvPdf.notIncluded(r.headers.get("X-Not-Included"));
        return r.arrayBuffer().then(function (buf) { return { buf: buf, left: left }; });
      }).then(function (got) {
        if (V.seq !== n || PV.view !== V) return null;
        V.left = got.left;
        drawAtts();
        var old = V.url;
        V.blob = new Blob([got.buf], { type: "application/pdf" });
        V.url = URL.createObjectURL(V.blob);
        if (old) setTimeout(function () { URL.revokeObjectURL(old); }, 1000);
        save.href = V.url;
        save.hidden = false;
        share.hidden = !pdfCanShare(V.blob, file);
        var to = form.to.value.trim();
        V.hint.textContent = !share.hidden && to ? "📋 Share copies " + to + " - in Mail, tap the To: line and Paste." : "";
        return pdfPages(V, n, got.buf, pages);
      }).catch(function (err) {
        if (V.seq !== n || PV.view !== V) return;
        pages.textContent = "";
        msg.textContent = (err && err.message) || "The PDF could not be made.";
      });
    };

    // The attachment bar: a chip per group, Choose… / Done and the list of check boxes.
    var open = false;
    function drawAtts() {
      if (d) return;
      attBar.textContent = "";
      leftLine.textContent = RvPdf.leftOutLine(V.atts, V.picked, V.left);
      if (!V.atts.length) return;
      attBar.appendChild(el("span", "", "Include: "));
      RvPdf.GROUPS.forEach(function (g) {
        var c = RvPdf.chip(V.atts, V.picked, g[0]);
        if (!c) return;
        var b = button(c.text, function () { V.picked = RvPdf.toggleGroup(V.atts, V.picked, g[0]); drawAtts(); load(true); }, "chip" + (c.all ? " on" : ""));
        b.id = "pdfChip-" + g[0];
        attBar.appendChild(b);
      });
      var ch = button(open ? "Done" : "Choose…", function () { open = !open; drawAtts(); }, "btn plain");
      ch.id = "pdfChoose";
      attBar.appendChild(ch);
      if (!open) return;
      var ul = el("ul", { class: "list pdfattlist", id: "pdfAttList" });
      V.atts.forEach(function (a) {
        var tick = el("input", { type: "checkbox", "data-key": a.key, "aria-label": textOf(a.caption) || textOf(a.name) });
        tick.checked = !!V.picked[a.key];
        tick.addEventListener("change", function () {
          if (tick.checked) V.picked[a.key] = true; else delete V.picked[a.key];
          drawAtts();
          load(true);
        });
        var pic = a.kind === "photo"
          ? el("img", { src: RVB + "/api/wo/photo?id=" + encodeURIComponent(id) + "&p=" + encodeURIComponent(textOf(a.key).slice(2)) + "&t=1", alt: "", class: "pdfthumb" })
          : el("span", { "aria-hidden": "true" }, RvPdf.icon(a));
        var about = a.kind === "photo" ? [textOf(a.by), RvSignedBy.when(a.at)].filter(Boolean).join(" · ")
          : [textOf(a.type), a.fits === false ? "email only - can't go in a PDF" : ""].filter(Boolean).join(" · ");
        ul.appendChild(el("li", "", el("label", "check", tick, pic, " ", textOf(a.caption) || textOf(a.name)), about ? el("p", "muted", about) : null));
      });
      attBar.appendChild(ul);
    }
    if (d) {
      load();
    } else {
      call("GET", "/api/invoice/atts?id=" + encodeURIComponent(id)).then(function (j) {
        if (PV.view !== V) return;
        V.atts = Array.isArray(j && j.atts) ? j.atts.filter(isObj) : [];
        drawAtts();
      }, function () {}).then(load);
    }
    return { email: function () { mail.click(); } };
  }

  function pdfCanShare(blob, file) {
    try {
      return !!(navigator.canShare && navigator.share && navigator.canShare({ files: [new File([blob], file, { type: "application/pdf" })] }));
    } catch (e) { return false; }
  }
  function pdfShare(V, file, to) {
    var go = function () {
      return navigator.share({ files: [new File([V.blob], file, { type: "application/pdf" })], title: file });
    };
    var said = to && navigator.clipboard ? navigator.clipboard.writeText(to).then(function () {
      toast("📋 " + to + " copied - in Mail, tap To: and Paste.");
    }, function () {}) : Promise.resolve();
    said.then(go).catch(function (err) {
      if (err && err.name === "AbortError") return;
      toast("Sharing isn't available here - use ✉️ Email to customer or ⬇ Save.");
    });
  }

  // Every page drawn to the view's width; a newer load or a closed view stops the drawing.
  function pdfPages(V, n, buf, pages) {
    return pwLoadLib().then(function (lib) {
      return lib.getDocument({ data: new Uint8Array(buf.slice(0)), isEvalSupported: false }).promise;
    }).then(function (pdf) {
      if (V.seq !== n || PV.view !== V) { pdf.destroy(); return; }
      if (V.pdf) V.pdf.destroy();
      V.pdf = pdf;
      pages.textContent = "";
      var width = Math.max(200, pages.clientWidth - 16), dpr = Math.min(2, window.devicePixelRatio || 1);
      var chain = Promise.resolve();
      for (var i = 1; i <= pdf.numPages; i++) {
        (function (no) {
          chain = chain.then(function () {
            if (V.seq !== n || PV.view !== V) return;
            return pdf.getPage(no).then(function (p) {
              var vp = p.getViewport({ scale: 1 }), scale = width / vp.width, view = p.getViewport({ scale: scale * dpr });
              var c = el("canvas", { class: "pdfpage", "aria-label": "Page " + no });
              c.width = Math.round(view.width);
              c.height = Math.round(view.height);
              c.style.width = Math.round(view.width / dpr) + "px";
              pages.appendChild(c);
              return p.render({ canvasContext: c.getContext("2d"), viewport: view }).promise;
            });
          });
        })(i);
      }
      return chain;
    });
  }
