  // --- Job photos of a work order -----------------------------------------------------------------
  // Pictures kept with the order, no survey needed: taken or picked, made smaller, queued in the
  // outbox and listed from the office; captioned and removed on the phone.

  var JP = { lists: {}, last: null, urls: new Map() };
  function jpMayAdd(o) { return !!o && textOf(o.status) !== "cancel" && mineOrMade(o); }
  // An address for a waiting photo's own bytes, made once per blob.
  function jpURL(blob) {
    if (!blob) return "";
    if (!JP.urls.has(blob)) JP.urls.set(blob, URL.createObjectURL(blob));
    return JP.urls.get(blob);
  }
  function jpFetch(o) {
    if (!S.online || S.onCopy || !RvJobPhotos.due(JP.last, o.id, Date.now())) return;
    JP.last = { o: o.id, at: Date.now() };
    call("GET", "/api/wo/photos?id=" + encodeURIComponent(o.id)).then(function (j) {
      JP.lists[o.id] = j.photos || [];
      bgRedraw();
    }, function (err) { if (err.signin) signIn({ anyPin: true }); });
  }
  // The outbox's callbacks: the office's list after an upload or edit, the caption now.
  function jpListed(oid, photos) {
    if (Array.isArray(photos)) JP.lists[oid] = photos;
    bgRedraw();
  }
  function jpCaptionNow(item) { return item.caption || ""; }

  function jpCard(o) {
    var may = jpMayAdd(o), listed = JP.lists[o.id];
    jpFetch(o);
    var photos = RvJobPhotos.shown(listed, outbox.list(), o.id);
    if (!may && !photos.length) return null;
    var card = el("div", { class: "card", id: "jpCard" }, el("h3", "", "Job photos (" + photos.length + ")"));
    var msg = el("p", { class: "muted", id: "jpMsg", role: "status" });
    if (may) {
      card.appendChild(el("p", "muted", "Pictures for this job - no survey needed. Take as many as you need; dispatch sees them on the work order."));
      var take = el("input", { type: "file", accept: "image/*", capture: "environment", hidden: true, id: "jpTake" });
      var pick = el("input", { type: "file", accept: "image/*", multiple: true, hidden: true, id: "jpPick" });
      [take, pick].forEach(function (inp) {
        inp.addEventListener("change", function () { jpAdd(o, Array.from(inp.files || []), msg); inp.value = ""; });
      });
      card.appendChild(el("div", "row", button("📷 Take photo", function () { take.click(); }),
        button("🖼 Add from photos", function () { pick.click(); }, "btn plain"), take, pick));
    }
    card.appendChild(msg);
    if (!photos.length) {
      card.appendChild(el("p", "muted", listed ? "No photos yet - before / after, the hardware, damage, the finished job." : "Loading photos…"));
      return card;
    }
    var grid = el("div", { class: "jpgrid", id: "jpGrid" });
    photos.forEach(function (p) {
      var src = p.waiting ? jpURL(p.item.thumb || p.item.full)
        : RVB + "/api/wo/photo?id=" + encodeURIComponent(o.id) + "&p=" + encodeURIComponent(p.id) + "&t=1";
      var img = el("img", { src: src, alt: p.caption || "Job photo", loading: "lazy" });
      var fig = el("figure", { class: "jpphoto", "data-photo": p.id }, img);
      img.addEventListener("click", function () { jpView(o, p); });
      if (p.waiting) fig.appendChild(el("span", { class: "jpwait", title: "Waiting to reach the office" }, "⏳"));
      if (may) {
        var cap = el("input", { type: "text", placeholder: "Caption", "aria-label": "Caption", maxlength: "200", value: p.caption });
        cap.addEventListener("change", function () { jpCaption(o, p, cap.value.trim()); });
        fig.appendChild(cap);
        var x = button("✕", function () {
          if (window.confirm("Remove this photo from the work order?")) jpRemove(o, p);
        }, "jpx");
        x.setAttribute("aria-label", "Remove photo");
        fig.appendChild(x);
      } else if (p.caption) {
        fig.appendChild(el("figcaption", "", p.caption));
      }
      grid.appendChild(fig);
    });
    card.appendChild(grid);
    return card;
  }
  addWoCard(jpCard);

  // A picture redrawn on white within side pixels, as a JPEG blob.
  function jpJpeg(bitmap, spec) {
    var size = RvJobPhotos.fit(bitmap.width, bitmap.height, spec.side);
    var c = onWhite(bitmap, size.w, size.h);
    return new Promise(function (resolve, reject) {
      c.toBlob(function (b) {
        c.width = c.height = 0;
        if (b) resolve(b); else reject(new Error("Could not convert the photo."));
      }, "image/jpeg", spec.quality);
    });
  }
  function jpAdd(o, files, msg) {
    if (!files.length) return;
    var n = 0, chain = Promise.resolve();
    files.forEach(function (file, i) {
      chain = chain.then(function () {
        msg.textContent = RvJobPhotos.preparing(i + 1, files.length);
        return createImageBitmap(file).catch(function () {
          throw new Error(file.name + ": That photo could not be opened. Try taking it again.");
        }).then(function (bm) {
          return Promise.all([jpJpeg(bm, RvJobPhotos.FULL), jpJpeg(bm, RvJobPhotos.THUMB)]).then(function (two) {
            bm.close();
            outbox.add({ kind: "wophoto", o: o.id, p: RvOffline.newRid(Date.now(), Math.random), at: new Date().toISOString(),
              caption: "", full: two[0], thumb: two[1] });
            n++;
          });
        });
      });
    });
    chain.then(function () {
      bgRedraw();
      var m = document.getElementById("jpMsg");
      if (m) m.textContent = RvJobPhotos.addedText(n, !S.online || S.onCopy || navigator.onLine === false);
    }, function (err) {
      bgRedraw();
      var m = document.getElementById("jpMsg");
      if (m) m.textContent = err.message;
    });
  }
  function jpCaption(o, p, text) {
    if (p.waiting) {
      p.item.caption = text;
      outbox.touch(p.item);
      return;
    }
    outbox.add({ kind: "woedit", o: o.id, p: p.id, caption: text });
  }
  function jpRemove(o, p) {
    if (p.waiting) {
      outbox.removeWhere(function (i) { return i === p.item; });
    } else {
      var first = outbox.list()[0];
      outbox.removeWhere(function (i) { return i !== first && i.kind === "woedit" && i.o === o.id && i.p === p.id; });
      JP.lists[o.id] = (JP.lists[o.id] || []).filter(function (x) { return x.id !== p.id; });
      outbox.add({ kind: "woedit", o: o.id, p: p.id, remove: true });
    }
    bgRedraw();
  }
  // The photo full size over the screen; a tap or Close ends it.
  function jpView(o, p) {
    var src = p.waiting ? jpURL(p.item.full)
      : RVB + "/api/wo/photo?id=" + encodeURIComponent(o.id) + "&p=" + encodeURIComponent(p.id);
    var box = el("div", { class: "jpview", id: "jpView", role: "dialog", "aria-modal": "true", "aria-label": "Job photo" },
      el("img", { src: src, alt: p.caption || "Job photo" }), p.caption ? el("p", "", p.caption) : null);
    var close = button("Close", function () { box.remove(); }, "btn plain");
    box.appendChild(close);
    box.addEventListener("click", function (e) { if (e.target === box || e.target.tagName === "IMG") box.remove(); });
    document.body.appendChild(box);
    window.addEventListener("hashchange", function () { box.remove(); }, { once: true });
  }
