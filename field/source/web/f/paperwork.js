  // --- Paperwork signed on the phone ------------------------------------------------------------
  // The paperwork card of a work order, the document viewer where the customer's marks are placed,
  // and the signing request (through the outbox, so it also works with no signal).

  var PW = { mem: {}, view: null, lib: null };
  var pwLinks = new RvFiles.Links(function (p) { return call("GET", p); });
  var PW_INK = "#0b2a6b";
  function pwKey(id) { return "pwdoc:" + id; }
  function pwFind(oid, did) {
    var o = ((S.data && S.data.orders) || []).filter(function (x) { return x.id === oid; })[0];
    var d = o && RvPaper.docsOf(o).filter(function (x) { return x.id === did; })[0];
    return { o: o, d: d };
  }
  function pwIsPdf(d, kept) { return WPAPER.extOf(d) === "pdf" || /pdf/i.test((kept && kept.type) || ""); }

  // The file from the office, kept in memory and on the phone; with no office, the kept copy.
  function pwFetch(o, d) {
    var url = RVB + "/api/wo/doc?id=" + encodeURIComponent(o.id) + "&doc=" + encodeURIComponent(d.id);
    return fetch(url, { credentials: "same-origin", cache: "no-store" }).then(function (r) {
      if (!r.ok) {
        return r.json().catch(function () { return {}; }).then(function (j) {
          var err = new Error((j && j.error) || "The document could not be opened (" + r.status + ").");
          err.status = r.status;
          err.signin = r.status === 401;
          throw err;
        });
      }
      return r.arrayBuffer().then(function (buf) {
        var kept = { buf: buf, type: r.headers.get("Content-Type") || "", stamp: r.headers.get("X-Stamp") === "1", at: Date.now() };
        PW.mem[d.id] = kept;
        kv.put(pwKey(d.id), kept).catch(function () {});
        return kept;
      });
    }, function () {
      var err = new Error("No connection to the office, and this document hasn't been opened on this phone before.");
      err.status = 0;
      throw err;
    });
  }
  function pwKept(d) {
    if (PW.mem[d.id]) return Promise.resolve(PW.mem[d.id]);
    return kv.get(pwKey(d.id)).catch(function () { return null; }).then(function (k) {
      if (k) PW.mem[d.id] = k;
      return k || null;
    });
  }
  function pwGet(o, d) {
    var offline = function () {
      return pwKept(d).then(function (k) {
        if (k) return k;
        throw new Error("No connection to the office, and this document hasn't been opened on this phone before.");
      });
    };
    if (!S.online || S.onCopy) return offline();
    return pwFetch(o, d).catch(function (err) { if (err.status) throw err; return offline(); });
  }
  // Documents waiting for a signature are fetched ahead, so they are on the phone when the signal goes.
  function pwKeepAhead(o) {
    if (!S.online || S.onCopy) return;
    RvPaper.toKeep(o, S.me).forEach(function (d) {
      pwKept(d).then(function (k) { if (!k) pwFetch(o, d).catch(function () {}); });
    });
  }

  function paperCard(o) {
    var docs = RvPaper.docsOf(o);
    if (!docs.length) return null;
    pwKeepAhead(o);
    var may = RvPaper.mayAct(o, S.me);
    var card = el("div", { class: "card", id: "pwCard" }, el("h3", "", "📎 Paperwork (" + docs.length + ")"));
    var warn = RvPaper.warning(o);
    if (warn) card.appendChild(el("p", { class: "warn", id: "pwWarn" }, warn[0], el("b", "", warn[1]), warn[2]));
    var ul = el("ul", "list pwlist");
    docs.forEach(function (d) {
      var li = el("li", { class: "pwrow", "data-doc": d.id });
      li.appendChild(el("p", "", el("span", { "aria-hidden": "true" }, RvPaper.icon(d) + " "), el("b", "", textOf(d.name) || "Document")));
      li.appendChild(el("p", "muted", (textOf(d.type) || "Document") + (textOf(d.by) ? " · " + textOf(d.by) : "")));
      var st = RvPaper.status(d);
      if (st) li.appendChild(el("p", "pwstatus", st));
      var act = RvPaper.action(d, may);
      if (act === "link") {
        li.appendChild(RvFiles.button(pwLinks, { kind: "doc", id: d.id, ext: WPAPER.extOf(d), name: textOf(d.name) }, RVB));
      } else if (act) {
        li.appendChild(button(RvPaper.BUTTONS[act], function () { pwOpen(o.id, d.id); }, act === "open" ? "btn plain" : "btn"));
      }
      ul.appendChild(li);
    });
    card.appendChild(ul);
    if (warn && may) card.appendChild(el("p", "muted", "The signed copy is saved to the work order and the unsigned copy is removed."));
    return card;
  }
  addWoCard(paperCard);

  // ---- the viewer ----
  function pwClose() {
    var V = PW.view;
    if (!V) return;
    PW.view = null;
    V.box.querySelectorAll("canvas").forEach(function (c) { c.width = c.height = 0; });
    if (V.url) URL.revokeObjectURL(V.url);
    if (V.pdf) V.pdf.destroy();
    V.box.remove();
    window.removeEventListener("resize", V.onResize);
  }
  window.addEventListener("hashchange", pwClose);

  function pwLoadLib() {
    if (window.pdfjsLib) return Promise.resolve(window.pdfjsLib);
    return new Promise(function (resolve, reject) {
      var s = el("script", { src: "pdfjs.min.js" });
      s.onload = function () {
        if (!window.pdfjsLib) return reject(new Error("The PDF viewer could not be loaded."));
        window.pdfjsLib.GlobalWorkerOptions.workerSrc = "pdfjs.worker.min.js";
        resolve(window.pdfjsLib);
      };
      s.onerror = function () { s.remove(); reject(new Error("The PDF viewer could not be loaded - check the connection and try again.")); };
      document.head.appendChild(s);
    });
  }

  function pwOpen(oid, did) {
    var f = pwFind(oid, did);
    if (!f.d) return;
    pwClose();
    var o = f.o, d = f.d, sys = findSystem(o.systemId);
    var V = { o: o, d: d, marks: [], pages: [], zoom: 1, name: "", dirty: false, pdf: null, pic: null, kept: null, els: [] };
    PW.view = V;
    var may = RvPaper.mayAct(o, S.me) && !isObj(d._signedPending);
    var box = V.box = el("div", { class: "pwview", id: "pwView", role: "dialog", "aria-modal": "true", "aria-label": textOf(d.name) || "Document" });
    var back = button("‹ Back", function () {
      if (V.dirty && !window.confirm("The signature hasn't been saved to the work order. Leave without saving?")) return;
      pwClose();
    }, "barbtn");
    back.id = "pwBack";
    var zoomOut = button("−", function () { pwZoom(V, -0.5); }, "barbtn"), zoomIn = button("+", function () { pwZoom(V, 0.5); }, "barbtn");
    zoomOut.setAttribute("aria-label", "Zoom out");
    zoomIn.setAttribute("aria-label", "Zoom in");
    box.appendChild(el("div", "pwbar", back, el("div", "pwtitle", el("b", "", textOf(d.name) || "Document"),
      el("span", "muted", (sys ? textOf(sys.customer) + " " : "") + "#" + (o.no || o.id))), zoomOut, zoomIn));
    V.msg = el("p", { class: "pwmsg", id: "pwMsg", role: "status" });
    if (may) {
      var tools = el("div", "pwtools");
      tools.appendChild(el("p", "muted", RvPaper.helpLine(d)));
      V.tools = [["✍ Signature", "pwSig", function () { pwPad(V, "sig"); }], ["Initials", "pwInit", function () { pwPad(V, "init"); }],
        ["📅 Date", "pwDate", function () { pwWords(V, "date"); }], ["Aa Text", "pwText", function () { pwWords(V, "text"); }]].map(function (t) {
        var b = button(t[0], t[2], "btn plain");
        b.id = t[1];
        b.disabled = true;
        return b;
      });
      tools.appendChild(el("div", "row", V.tools));
      tools.appendChild(V.msg);
      V.save = button("✓ Save signed copy to the work order", function () { pwSave(V); });
      V.save.id = "pwSave";
      V.save.disabled = true;
      tools.appendChild(V.save);
      box.appendChild(tools);
    } else {
      box.appendChild(V.msg);
    }
    V.scroller = el("div", { class: "pwpages", id: "pwPages" });
    box.appendChild(V.scroller);
    document.body.appendChild(box);
    var scrollTimer = 0, sizeTimer = 0;
    V.scroller.addEventListener("scroll", function () { clearTimeout(scrollTimer); scrollTimer = setTimeout(function () { pwDraw(V); }, 120); });
    V.onResize = function () { clearTimeout(sizeTimer); sizeTimer = setTimeout(function () { pwLayout(V); }, 200); };
    window.addEventListener("resize", V.onResize);

    pwGet(o, d).then(function (kept) {
      V.kept = kept;
      return pwIsPdf(d, kept) ? pwPdfPages(V) : pwPicturePage(V);
    }).then(function () {
      if (PW.view !== V) return;
      pwLayout(V);
      (V.tools || []).forEach(function (b) { b.disabled = false; });
    }, function (err) {
      if (err && err.signin) { pwClose(); signIn({ anyPin: true }); return; }
      V.msg.textContent = err.message;
    });
  }

  function pwPdfPages(V) {
    return pwLoadLib().then(function (lib) {
      return lib.getDocument({ data: new Uint8Array(V.kept.buf.slice(0)), isEvalSupported: false }).promise.catch(function (e) {
        throw new Error(e && e.name === "PasswordException"
          ? "This PDF is password-protected, so it can't be opened on the phone. Ask the office for a copy without a password."
          : "This PDF could not be opened (" + ((e && e.message) || "unknown") + ").");
      });
    }).then(function (pdf) {
      V.pdf = pdf;
      var all = [];
      for (var i = 1; i <= pdf.numPages; i++) all.push(pdf.getPage(i));
      return Promise.all(all);
    }).then(function (pages) {
      V.pages = pages.map(function (p) {
        var vp = p.getViewport({ scale: 1 });
        return { w: vp.width, h: vp.height, page: p };
      });
    });
  }
  function pwPicturePage(V) {
    return new Promise(function (resolve, reject) {
      var img = new Image();
      V.url = URL.createObjectURL(new Blob([V.kept.buf], { type: V.kept.type || "image/jpeg" }));
      img.onload = function () {
        V.pic = img;
        V.pages = [RvPaper.picturePage(img.naturalWidth, img.naturalHeight)];
        resolve();
      };
      img.onerror = function () {
        reject(new Error("This picture can't be shown on this phone" +
          (WPAPER.extOf(V.d) === "heic" ? " (HEIC) - ask the office to save it as a JPEG or PDF" : "") + "."));
      };
      img.src = V.url;
    });
  }

  // Pages one under the other, as wide as the screen allows times the zoom.
  function pwLayout(V) {
    if (PW.view !== V || !V.pages.length) return;
    var width = RvPaper.pageWidth(document.documentElement.clientWidth, V.zoom);
    V.scroller.textContent = "";
    V.els = V.pages.map(function (pg, i) {
      var div = el("div", { class: "pwpage", "data-page": String(i) });
      div.style.width = width + "px";
      div.style.height = (width * pg.h) / pg.w + "px";
      div.appendChild(el("canvas", { "aria-hidden": "true" }));
      div.appendChild(el("span", "pwpageno", i + 1 + " / " + V.pages.length));
      V.scroller.appendChild(div);
      return div;
    });
    pwMarks(V);
    pwDraw(V);
  }
  function pwZoom(V, step) {
    var z = Math.max(1, Math.min(3, V.zoom + step));
    if (z === V.zoom) return;
    var sc = V.scroller, frac = sc.scrollHeight ? sc.scrollTop / sc.scrollHeight : 0;
    V.zoom = z;
    pwLayout(V);
    sc.scrollTop = frac * sc.scrollHeight;
  }
  // Only pages on screen or within one screen of it are drawn.
  function pwDraw(V) {
    if (PW.view !== V) return;
    var view = V.scroller.getBoundingClientRect(), dpr = Math.min(2.5, window.devicePixelRatio || 1);
    V.els.forEach(function (div, i) {
      var r = div.getBoundingClientRect(), canvas = div.querySelector("canvas");
      var near = r.bottom >= view.top - view.height && r.top <= view.bottom + view.height;
      var px = Math.min(3000, Math.round(r.width * dpr));
      if (!near) {
        canvas.width = canvas.height = 0;
        return;
      }
      if (canvas.width === px) return;
      var pg = V.pages[i];
      canvas.width = px;
      canvas.height = Math.round((px * pg.h) / pg.w);
      var ctx = canvas.getContext("2d");
      if (pg.page) pg.page.render({ canvasContext: ctx, viewport: pg.page.getViewport({ scale: px / pg.w }) }).promise.catch(function () {});
      else if (V.pic) ctx.drawImage(V.pic, 0, 0, canvas.width, canvas.height);
    });
  }

  // ---- marks ----
  function pwMarks(V) {
    V.els.forEach(function (div) { div.querySelectorAll(".pwmark").forEach(function (m) { m.remove(); }); });
    V.marks.forEach(function (m, i) {
      var div = V.els[m.page];
      if (!div) return;
      var box = el("div", { class: "pwmark", "data-mark": String(i) });
      box.style.left = m.x * 100 + "%";
      box.style.top = m.y * 100 + "%";
      box.style.width = m.w * 100 + "%";
      box.style.height = m.h * 100 + "%";
      box.appendChild(el("img", { src: m.img, alt: m.kind === "sig" ? "Signature" : m.kind === "init" ? "Initials" : "Mark", draggable: "false" }));
      var x = button("✕", function () {
        V.marks.splice(i, 1);
        V.dirty = V.marks.length > 0;
        pwMarks(V);
      }, "pwmarkx");
      x.setAttribute("aria-label", "Remove");
      var handle = el("span", { class: "pwmarkh", "aria-hidden": "true" });
      box.appendChild(x);
      box.appendChild(handle);
      pwDrag(V, m, box, handle);
      div.appendChild(box);
    });
    if (V.save) V.save.disabled = !V.marks.some(function (m) { return m.kind === "sig" || m.kind === "init"; });
  }
  function pwDrag(V, m, box, handle) {
    var start = null, timer = 0;
    function edge(y) {
      var r = V.scroller.getBoundingClientRect();
      return y < r.top + 40 ? -12 : y > r.bottom - 40 ? 12 : 0;
    }
    box.addEventListener("pointerdown", function (e) {
      if (e.target.tagName === "BUTTON") return;
      e.preventDefault();
      box.setPointerCapture(e.pointerId);
      var page = V.els[m.page].getBoundingClientRect();
      start = { x: e.clientX, y: e.clientY, mx: m.x, my: m.y, mw: m.w, page: page, resize: e.target === handle, scroll: V.scroller.scrollTop, cy: e.clientY };
      clearInterval(timer);
      timer = setInterval(function () {
        var step = start && !start.resize ? edge(start.cy) : 0;
        if (step) V.scroller.scrollTop += step;
      }, 30);
    });
    box.addEventListener("pointermove", function (e) {
      if (!start) return;
      var pg = V.pages[m.page], dy = e.clientY - start.y + (V.scroller.scrollTop - start.scroll);
      start.cy = e.clientY;
      if (start.resize) {
        RvPaper.resize(m, start.mw + (e.clientX - start.x) / start.page.width, m.aspect, pg.w, pg.h);
      } else {
        m.x = start.mx + (e.clientX - start.x) / start.page.width;
        m.y = start.my + dy / start.page.height;
      }
      box.style.left = m.x * 100 + "%";
      box.style.top = m.y * 100 + "%";
      box.style.width = m.w * 100 + "%";
      box.style.height = m.h * 100 + "%";
    });
    function drop() {
      if (!start) return;
      clearInterval(timer);
      var r = box.getBoundingClientRect(), rects = V.els.map(function (d) { return d.getBoundingClientRect(); });
      var to = RvPaper.pageAt(rects, r.left + r.width / 2, r.top + r.height / 2);
      if (to >= 0 && to !== m.page) {
        Object.assign(m, RvPaper.moveTo(r, rects[to]));
        m.page = to;
      } else {
        RvPaper.keepInside(m);
      }
      start = null;
      pwMarks(V);
    }
    box.addEventListener("pointerup", drop);
    box.addEventListener("pointercancel", drop);
  }
  // A new mark on the page most in view, centred on its visible part.
  function pwAdd(V, kind, pic, textLen) {
    var view = V.scroller.getBoundingClientRect(), best = 0, most = -1;
    V.els.forEach(function (div, i) {
      var r = div.getBoundingClientRect(), seen = Math.min(r.bottom, view.bottom) - Math.max(r.top, view.top);
      if (seen > most) { most = seen; best = i; }
    });
    var r = V.els[best].getBoundingClientRect(), pg = V.pages[best];
    var top = (Math.max(r.top, view.top) - r.top) / r.height, bottom = (Math.min(r.bottom, view.bottom) - r.top) / r.height;
    var m = RvPaper.place(kind, pic.aspect, pg.w, pg.h, top, bottom, textLen);
    Object.assign(m, { page: best, kind: kind, img: pic.img, aspect: pic.aspect });
    V.marks.push(m);
    V.dirty = true;
    pwMarks(V);
  }
  function pwPad(V, kind) {
    var sys = findSystem(V.o.systemId);
    var sub = (sys ? textOf(sys.customer) : "") + " · work order #" + (V.o.no || V.o.id);
    pwSigPad(V.o, V.name, kind === "sig" ? "Customer signature" : "Customer initials", sub).then(function (got) {
      if (!got || PW.view !== V) return;
      if (kind === "sig") V.name = got.name;
      pwAdd(V, kind, got);
      V.msg.textContent = "Now drag it onto the " + (kind === "sig" ? "signature" : "initials") + " line.";
    });
  }
  // A picture of a line of text in bold type, see-through, in the ink colour.
  function pwTextPicture(text, px) {
    var c = document.createElement("canvas"), ctx = c.getContext("2d");
    ctx.font = "bold " + px + "px sans-serif";
    c.width = Math.ceil(ctx.measureText(text).width + px);
    c.height = Math.ceil(1.45 * px);
    ctx.font = "bold " + px + "px sans-serif";
    ctx.fillStyle = PW_INK;
    ctx.textBaseline = "middle";
    ctx.fillText(text, px / 2, c.height / 2);
    var out = { img: c.toDataURL("image/png"), aspect: c.width / c.height };
    c.width = c.height = 0;
    return out;
  }
  function pwWords(V, kind) {
    if (kind === "date") return pwAdd(V, "date", pwTextPicture(RvPaper.usDate(new Date()), 64));
    var t = window.prompt("Text to put on the paperwork (e.g. work complete, the PO #):");
    t = Array.from(textOf(t).trim()).slice(0, 120).join("");
    if (t) pwAdd(V, "text", pwTextPicture(t, 56), t.length);
  }

  // ---- saving ----
  function pwLoadImage(src) {
    return new Promise(function (resolve, reject) {
      var i = new Image();
      i.onload = function () { resolve(i); };
      i.onerror = reject;
      i.src = src;
    });
  }
  // Every page drawn with its marks on white, as JPEG pictures with their sizes in points.
  function pwPictures(V) {
    var pages = [], sizes = [], isPdf = !!V.pdf;
    var chain = Promise.resolve();
    V.pages.forEach(function (pg, i) {
      chain = chain.then(function () {
        V.msg.textContent = "Preparing page " + (i + 1) + " of " + V.pages.length + "…";
        var scale = RvPaper.sendScale(isPdf, pg.w, pg.h), c = document.createElement("canvas");
        if (!isPdf && V.pic) scale = RvPaper.sendScale(false, V.pic.naturalWidth, V.pic.naturalHeight) * (V.pic.naturalWidth / pg.w);
        c.width = Math.round(pg.w * scale);
        c.height = Math.round(pg.h * scale);
        var ctx = c.getContext("2d");
        ctx.fillStyle = "#fff";
        ctx.fillRect(0, 0, c.width, c.height);
        var drawn = pg.page ? pg.page.render({ canvasContext: ctx, viewport: pg.page.getViewport({ scale: c.width / pg.w }) }).promise
          : Promise.resolve(ctx.drawImage(V.pic, 0, 0, c.width, c.height));
        return drawn.then(function () {
          var mine = V.marks.filter(function (m) { return m.page === i; });
          return Promise.all(mine.map(function (m) { return pwLoadImage(m.img); })).then(function (imgs) {
            imgs.forEach(function (img, k) {
              var m = mine[k];
              ctx.drawImage(img, m.x * c.width, m.y * c.height, m.w * c.width, m.h * c.height);
            });
            pages.push(c.toDataURL("image/jpeg", 0.85));
            sizes.push([pg.w, pg.h]);
            c.width = c.height = 0;
          });
        });
      });
    });
    return chain.then(function () { return { pages: pages, sizes: sizes }; });
  }
  function pwSave(V) {
    var why = RvPaper.saveCheck(V.marks);
    V.msg.textContent = why;
    if (why || !window.confirm(RvPaper.confirmText(V.o, V.d))) return;
    var busy = function (on) { (V.tools || []).concat([V.save]).forEach(function (b) { b.disabled = on; }); };
    busy(true);
    var base = { doc: V.d.id, name: V.name };
    var stamp = !!V.pdf && V.kept.stamp;
    var body = stamp ? Promise.resolve(Object.assign({ mode: "stamp", marks: RvPaper.stampMarks(V.marks) }, base))
      : pwPictures(V).then(function (p) { return Object.assign({ mode: "pages" }, p, base); });
    body.then(function (b) { return pwSend(V, b); }).catch(function (err) {
      if (PW.view !== V) return;
      busy(false);
      if (V.save) V.save.disabled = !V.marks.some(function (m) { return m.kind === "sig" || m.kind === "init"; });
      if (err && err.signin) { signIn({ anyPin: true }); return; }
      V.msg.textContent = (err && err.message) || "Not saved.";
      if (err && [403, 404, 409].indexOf(err.status) >= 0) load().then(bgRedraw, function () {});
    });
  }
  function pwSend(V, body) {
    var o = V.o, d = V.d, again = WPAPER.isSigned(d);
    var url = "/api/wo/docsign?id=" + encodeURIComponent(o.id);
    return rqRun("docsign", url, Object.assign({ rid: RvOffline.newRid(Date.now(), Math.random) }, body), RvPaper.label(o, d)).then(function (res) {
      V.dirty = false;
      if (res.queued) {
        toast(RvPaper.QUEUED);
      } else {
        takeOrder(res.j.order);
        delete PW.mem[d.id];
        kv.del(pwKey(d.id)).catch(function () {});
        toast(RvPaper.savedText(o, again));
      }
      pwClose();
      bgRedraw();
    }, function (err) {
      // The office can't copy this PDF: the pages go as pictures, as a new request.
      if (err && err.status === 422 && err.body && err.body.needPages && body.mode === "stamp") {
        return pwPictures(V).then(function (p) {
          return pwSend(V, Object.assign({ doc: body.doc, name: body.name, mode: "pages" }, p));
        });
      }
      throw err;
    });
  }
