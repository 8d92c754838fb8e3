  // ---------------------------------------------------------------- the scan window

  const escH = (s) => String(s == null ? "" : s).replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]);
  const countOf = (n, word) => n + " " + word + (n === 1 ? "" : "s");
  const nearRow = (it, row) => Math.abs(it.cy - row.cy) <= Math.max(8, 0.6 * (row.y1 - row.y0));
  const reasonOf = (e) => String((e && e.message) || e || "unknown error");
  const isPdfFile = (f) => /pdf$/i.test(f.type || "") || /\.pdf$/i.test(f.name || "");
  const MTL_COLS = [["bit", "Side 1", "ABCDZ012345 "], ["km", "KeyMark", "GMK0123456789."], ["stamp", "Keyholder", "MKCG0123456789"]];

  function canvasOf(w, h) {
    const c = document.createElement("canvas");
    c.width = w;
    c.height = h;
    return c;
  }

  // A picture drawn on white, its longer side 2600 pixels when longer, 1400 when shorter.
  function pictureCanvas(img) {
    const L = Math.max(img.width, img.height);
    const f = L > 2600 ? 2600 / L : L < 1400 ? 1400 / L : 1;
    const c = canvasOf(Math.round(img.width * f), Math.round(img.height * f));
    const g = c.getContext("2d");
    g.fillStyle = "#fff";
    g.fillRect(0, 0, c.width, c.height);
    g.drawImage(img, 0, 0, c.width, c.height);
    return c;
  }

  function decodePicture(file) {
    return new Promise((resolve, reject) => {
      const url = URL.createObjectURL(file);
      const img = new Image();
      img.onload = () => { URL.revokeObjectURL(url); resolve(img); };
      img.onerror = () => { URL.revokeObjectURL(url); reject(new Error("undecodable")); };
      img.src = url;
    });
  }

  function grayCanvas(gray, w, h) {
    const c = canvasOf(w, h);
    const data = new ImageData(w, h);
    for (let i = 0; i < gray.length; i++) {
      data.data[4 * i] = data.data[4 * i + 1] = data.data[4 * i + 2] = gray[i];
      data.data[4 * i + 3] = 255;
    }
    c.getContext("2d").putImageData(data, 0, 0);
    return c;
  }

  function turned(c) {
    const t = canvasOf(c.height, c.width);
    const g = t.getContext("2d");
    g.translate(t.width, 0);
    g.rotate(Math.PI / 2);
    g.drawImage(c, 0, 0);
    return t;
  }

  // The window's own look, so the desk and phone apps that carry this script need nothing more.
  const WINDOW_CSS = ".ks-back{position:fixed;inset:0;background:#0008;z-index:900;display:flex;align-items:flex-start;justify-content:center;overflow:auto}" +
    ".ks-win{background:#fff;color:#1d2430;margin:3vh 8px;max-width:1000px;width:100%;border-radius:8px;box-shadow:0 8px 30px #0006;display:flex;flex-direction:column;max-height:94vh}" +
    ".ks-head{display:flex;justify-content:space-between;gap:8px;padding:10px 14px;border-bottom:1px solid #d9dee7}.ks-head h2{margin:0;font-size:18px}.ks-sub{margin:2px 0 0}" +
    ".ks-body{padding:10px 14px;overflow:auto;flex:1}.ks-foot{display:flex;flex-wrap:wrap;gap:6px;justify-content:flex-end;padding:10px 14px;border-top:1px solid #d9dee7}" +
    ".ks-body progress{width:100%}.ks-item{cursor:pointer}.ks-win .faded,.ks-win .faded .btn{color:#5c6573}.ks-line{margin:2px 0}.ks-word.sym{outline:3px solid #1a5fb4}" +
    ".ks-word.bit{outline:3px solid #1a7f37}.ks-word.nm{outline:3px dashed #7a1f1f}.ks-steps li.on{font-weight:700}.ks-pic{overflow-x:auto}.ks-pic img{max-width:none}" +
    ".ks-boxes{display:flex;gap:4px;flex-wrap:wrap}.ks-cut{display:inline-flex;flex-direction:column;align-items:center;border:1px solid #d9dee7;border-radius:4px;padding:2px 6px}" +
    ".ks-cut.bad{border-color:#b42318;color:#b42318;font-weight:700}";
  function windowStyle() {
    if (document.getElementById("ksStyle")) return;
    const el = document.createElement("style");
    el.id = "ksStyle";
    el.textContent = WINDOW_CSS;
    document.head.appendChild(el);
  }

  function open(options) {
    const o = Object.assign({ title: "Read a printed master key system", assetBase: "ocr/", canKeepPhoto: true, mkPrefix: true }, options || {});
    const spec = o.sp;
    const MKe = o.MK;
    const mtl = isMtl(spec);
    const inter = !!spec.interactive;
    const askSp = !!(o.sidePins && inter);
    const ctx = { spec, cfg: o.cfg || {}, MK: MKe, existing: o.existing || [], existingCtl: o.existingCtl || [], ctlTopSym: o.ctlTopSym || "" };
    const readOrder = spec.readTipToBow ? "tip \u2192 bow" : "bow \u2192 tip";
    const symWord = inter ? "Stamping" : "Key symbol";
    const st = {
      pages: [], items: [], view: "read", at: 0, layouts: [], progress: 0, message: "", error: "", teach: null, files: [],
      keep: o.keepPhoto !== false, engine: null, added: false, nextId: 1, adding: false, addError: "", doneMsg: "", pass: "", closed: false,
    };

    windowStyle();
    const back = document.createElement("div");
    back.className = "ks-back";
    back.innerHTML = '<div class="ks-win" role="dialog" aria-modal="true" aria-labelledby="ksTitle"><div class="ks-head"><div><h2 id="ksTitle"></h2>' +
      '<p class="ks-sub note"></p></div><button type="button" class="btn small ks-x" aria-label="Close">\u00d7</button></div><div class="ks-body"></div><div class="ks-foot"></div></div>';
    back.querySelector("#ksTitle").textContent = o.title;
    back.querySelector(".ks-sub").textContent = o.sub || "";
    const body = back.querySelector(".ks-body");
    const foot = back.querySelector(".ks-foot");
    document.body.appendChild(back);
    if (o.onBusy) o.onBusy(true);

    const problemsOf = (it) => itemProblems(it, st.items, ctx);
    const refill = () => fillParents(st.items, ctx);
    const show = (b) => MKe.displayBitting(b, spec);

    function close() {
      if (st.closed) return;
      if (st.items.some((it) => it.status === "ok") && !st.added && !confirm("Close without adding the keys you checked?")) return;
      st.closed = true;
      if (st.engine) st.engine.then((e) => e.terminate()).catch(() => {});
      back.remove();
      if (o.onBusy) o.onBusy(false);
    }
    back.querySelector(".ks-x").addEventListener("click", close);
    back.addEventListener("keydown", (ev) => {
      if (ev.key === "Escape") { ev.preventDefault(); close(); return; }
      if (ev.key === "Enter" && st.view === "check" && !(ev.target && ev.target.tagName === "SELECT")) {
        const b = foot.querySelector("#ksNext");
        if (b && !b.disabled) { ev.preventDefault(); b.click(); }
      }
    });

    Promise.resolve().then(() => (o.loadLayouts ? o.loadLayouts() : loadLayouts())).then((l) => {
      st.layouts = Array.isArray(l) ? l : [];
      if (st.view === "found") draw();
    }, () => {});

    // ---- the engine and reading

    function engine() {
      if (!st.engine) {
        st.engine = createEngine(o.assetBase, (m) => {
          if (!m) return;
          const p = typeof m.progress === "number" ? m.progress : 0;
          if (m.status === "recognizing text") setProgress(30 + 70 * p, "Reading the text" + (st.pass ? " (" + st.pass + ")" : "") + "\u2026");
          else setProgress(30 * p, "Getting the reader ready\u2026");
        });
      }
      return st.engine;
    }

    function setProgress(pct, msg) {
      st.progress = Math.max(0, Math.min(100, pct));
      st.message = msg;
      const bar = body.querySelector("#ksBar");
      if (bar) bar.value = st.progress;
      const m = body.querySelector("#ksMsg");
      if (m) m.textContent = msg;
    }

    async function recognizeAs(picture, mode, chars) {
      const w = await engine();
      await w.setParameters({ tessedit_pageseg_mode: String(mode), tessedit_char_whitelist: chars || "" });
      return recognizeWords(w, picture);
    }

    // The MKS column reader on the copies; its keys, or null.
    async function readColumns(copies, width, height, hd, readings) {
      const cols = mksCols(hd);
      const lines = {};
      for (const [key, name, chars] of MTL_COLS) {
        const col = cols[key];
        if (!col) continue;
        const x0 = Math.max(0, Math.floor(col.x0)), x1 = Math.min(width, Math.ceil(col.x1));
        const y0 = Math.max(0, Math.floor(hd.y + 4));
        if (x1 - x0 < 8 || height - y0 < 20) continue;
        lines[key] = [];
        for (let c = 0; c < copies.length; c++) {
          st.pass = "column " + name + " " + (c + 1) + " of " + copies.length;
          const src = grayCanvas(copies[c], width, height);
          const crop = canvasOf((x1 - x0) * 2, (height - y0) * 2);
          crop.getContext("2d").drawImage(src, x0, y0, x1 - x0, height - y0, 0, 0, crop.width, crop.height);
          const words = await recognizeAs(crop, 6, chars);
          for (const r of groupRows(words)) {
            lines[key].push({ copy: c, text: r.text.trim(), cy: y0 + r.cy / 2, x0: x0 + r.x0 / 2, confidence: median(r.words.map(conf)) });
          }
        }
      }
      await (await engine()).setParameters({ tessedit_char_whitelist: "" });
      const ink = { data: copies[1], width, height };
      const spWords = (readings[hd.reading] || []).flatMap((r) => r.words);
      return mksRead(spec, hd, cols, lines, ink, spWords);
    }

    async function readCanvas(page) {
      const c = page.canvas;
      const g = c.getContext("2d").getImageData(0, 0, c.width, c.height);
      const gray = grayOf(g.data, c.width, c.height);
      const copies = cleanCopies(gray, c.width, c.height);
      const readings = [];
      for (let i = 0; i < copies.length; i++) {
        st.pass = i + 1 + " of " + copies.length;
        readings.push(groupRows(await recognizeAs(grayCanvas(copies[i], c.width, c.height), 6)));
      }
      page.mks = null;
      if (mtl) {
        const hd = mksHeader(readings);
        if (hd) {
          try {
            const keys = await readColumns(copies, c.width, c.height, hd, readings);
            if (keys && keys.length) page.mks = keys;
          } catch (e) {
            console.error(e);
          }
        }
      }
      if (!page.mks) {
        const merged = mergeReads(readings.map((r) => readBest(r, spec, st.layouts).keys), spec, show);
        if (scoreOf(merged) < 6) {
          st.pass = "once more";
          readings.push(groupRows(await recognizeAs(grayCanvas(copies[0], c.width, c.height), 11)));
          await (await engine()).setParameters({ tessedit_pageseg_mode: "6" });
        }
      }
      st.pass = "";
      page.variants = readings;
      let best = 0, top = -Infinity;
      readings.forEach((r, i) => { const s = scoreOf(readPage(r, spec, null)); if (s > top) { top = s; best = i; } });
      page.rows = readings[best];
      page.how = page.mks ? "mks" : readBest(page.rows, spec, st.layouts).how;
      placePage(page);
    }

    function makeItem(page, k) {
      const key = levelBySymbol(mkPrefixed(Object.assign({}, k, { flags: (k.flags || []).slice() }), o.mkPrefix), ctx);
      return {
        id: st.nextId++, page: page.no, row: key.row, box: key.box, cy: key.cy || 0, symbol: key.symbol || "",
        bitText: key.bitting ? show(key.bitting) : key.bitText || "", levelRead: key.levelRead || "", level: "", levelSet: false,
        parent: key.parentRead || "", parentSet: key.parentSet === false ? false : !!key.parentRead, name: key.name || "", label: key.label || "",
        flags: key.flags, status: "new", sp: key.sp || "", km: key.km || "", kmParent: key.kmParent || "", manual: false,
      };
    }

    function placePage(page) {
      let keys;
      if (page.how === "mks" && page.mks) keys = page.mks;
      else {
        const layout = page.how === "auto" ? null : st.layouts.find((l) => l.id === page.how) || null;
        if (!layout) page.how = "auto";
        keys = mergeReads(page.variants.map((r) => readPage(r, spec, layout)), spec, show);
      }
      st.items = placeKeys(st.items, page.no, keys, (k) => makeItem(page, k));
      refill();
    }

    async function addFiles(files) {
      st.view = "read";
      st.error = "";
      draw();
      for (const f of files) {
        const label = f.name || "This picture";
        const refused = o.fileProblem ? o.fileProblem(f) : "";
        if (refused) {
          st.error = (st.error ? st.error + " " : "") + refused + ".";
          continue;
        }
        let canvases;
        try {
          if (isPdfFile(f)) canvases = await pdfPages(new Uint8Array(await f.arrayBuffer()), o.assetBase);
          else canvases = [pictureCanvas(await decodePicture(f))];
        } catch (e) {
          st.error = (st.error ? st.error + " " : "") + (isPdfFile(f) ? label + " can't be opened here: " + reasonOf(e) + "."
            : label + " can't be opened here. Use a JPG or PNG picture, or a PDF.");
          draw();
          continue;
        }
        st.files.push(f);
        for (let i = 0; i < canvases.length; i++) {
          const page = { no: st.pages.length, name: (f.name || "Photo") + (canvases.length > 1 ? " page " + (i + 1) : ""), canvas: canvases[i], rows: [], variants: [], how: "auto", mks: null };
          st.pages.push(page);
          try {
            await readCanvas(page);
          } catch (e) {
            st.error = (st.error ? st.error + " " : "") + "Could not read the picture: " + reasonOf(e);
          }
          if (st.closed) return;
        }
      }
      st.view = "found";
      draw();
    }

    // ---- drawing

    function draw() {
      if (st.closed) return;
      body.innerHTML = "";
      foot.innerHTML = "";
      ({ read: drawRead, found: drawFound, text: drawText, check: drawCheck, summary: drawSummary, done: drawDone })[st.view]();
      // Keys go to the window while it is open (Escape, Enter).
      if (!back.contains(document.activeElement)) (foot.querySelector(".primary:not([disabled])") || back.querySelector(".ks-x")).focus();
    }

    const button = (id, label, cls, off) => '<button type="button" class="btn' + (cls ? " " + cls : "") + '" id="' + id + '"' + (off ? " disabled" : "") + ">" + escH(label) + "</button>";
    const on = (root, sel, fn, type) => { const e = root.querySelector(sel); if (e) e.addEventListener(type || "click", fn); };
    const errorLine = () => (st.error ? '<p class="msg bad" id="ksError">' + escH(st.error) + "</p>" : "");

    function drawRead() {
      body.innerHTML = "<p><b>Reading the picture\u2026</b></p>" + '<progress id="ksBar" max="100" value="' + st.progress + '" aria-label="Reading"></progress>' +
        '<p id="ksMsg">' + escH(st.message) + '</p><p class="note">This is done on this ' + (o.camera ? "phone / iPad" : "computer") +
        " - the picture is not sent anywhere. The first time can take a little longer.</p>" + errorLine();
      foot.innerHTML = button("ksCancel", "Cancel");
      on(foot, "#ksCancel", close);
    }

    function itemRowHTML(it, i) {
      const p = problemsOf(it);
      const lv = it.level || it.levelRead || "";
      return '<tr data-item="' + i + '" class="ks-item' + (it.status === "skip" ? " faded" : "") + '" tabindex="0"><td>' + escH(String(it.symbol).toUpperCase()) + "</td><td>" + escH(it.bitText) +
        "</td><td>" + escH(lv + (it.parent ? " under " + String(it.parent).toUpperCase() : "")) + "</td><td>" + escH(inter ? it.km || it.name : it.name) + "</td>" +
        (askSp ? "<td>" + escH(it.sp) + "</td>" : "") + '<td><span class="tag">' + escH(itemState(it, p)) + "</span></td></tr>";
    }

    function itemsTableHTML() {
      return '<table class="list" id="ksItems"><thead><tr><th>' + (inter ? "Stamping" : "Symbol") + "</th><th>Bitting (" + readOrder + ")</th><th>Level</th><th>" +
        (inter ? "Key mark" : "Name / area") + "</th>" + (askSp ? "<th>SP</th>" : "") + "<th></th></tr></thead><tbody>" + st.items.map(itemRowHTML).join("") + "</tbody></table>";
    }

    function bindItemRows(root) {
      root.querySelectorAll("[data-item]").forEach((tr) => {
        const go = () => { st.at = Number(tr.dataset.item); st.view = "check"; draw(); };
        tr.addEventListener("click", go);
        tr.addEventListener("keydown", (ev) => { if (ev.key === "Enter") { ev.preventDefault(); ev.stopPropagation(); go(); } });
      });
    }

    function pickerHTML() {
      const accept = "image/*,application/pdf,.pdf";
      if (o.camera) {
        return '<label class="btn">\u{1F4F7} Take another picture<input type="file" class="ks-file" accept="image/*" capture="environment" hidden></label>' +
          '<label class="btn">\u{1F5BC} Choose a picture<input type="file" class="ks-file" accept="' + accept + '" multiple hidden></label>';
      }
      return '<label class="btn">\u{1F4C4} Add another page<input type="file" class="ks-file" accept="' + accept + '" multiple hidden></label>';
    }

    function drawFound() {
      const n = st.items.length;
      let h = errorLine();
      h += n ? "<p>" + escH(countOf(n, "key") + " found. Only key symbols and bittings are read" + (mtl ? "" : " (" + readOrder + ", " + neededText(spec) + ")") +
        " - pinning charts on the sheet are left out; the pins are worked out by the program. Nothing is added until you check each key.") + "</p>"
        : '<p class="msg warn" id="ksNone">No keys were found on this picture. Try a straighter, closer picture in good light, turn the picture, or open What was read / teach and show the program where the symbol and bitting are.</p>';
      for (const page of st.pages) {
        const found = st.items.filter((it) => it.page === page.no).length;
        const choices = [["auto", "Automatic"]].concat(page.mks ? [["mks", "Mul-T-Lock MKS printout (by column)"]] : [], st.layouts.map((l) => [l.id, "Layout: " + l.name]));
        h += '<div class="row ks-page" data-page="' + page.no + '"><b>' + escH(page.name) + "</b> <label>" + escH(found + " keys found \u00b7 read with") +
          ' <select class="ks-how">' + choices.map(([v, l]) => '<option value="' + escH(v) + '"' + (v === page.how ? " selected" : "") + ">" + escH(l) + "</option>").join("") +
          "</select></label>" + button("ksTurn" + page.no, "\u21bb Turn picture", "small ks-turn") + button("ksText" + page.no, "\u{1F50E} What was read / teach", "small ks-read") + "</div>";
      }
      h += '<div class="row">' + pickerHTML() + "</div>" + (n ? itemsTableHTML() : "");
      body.innerHTML = h;
      body.querySelectorAll(".ks-page").forEach((row) => {
        const page = st.pages[Number(row.dataset.page)];
        on(row, ".ks-how", (ev) => { page.how = ev.target.value; placePage(page); draw(); }, "change");
        on(row, ".ks-turn", async () => {
          page.canvas = turned(page.canvas);
          st.view = "read";
          draw();
          try { await readCanvas(page); } catch (e) { st.error = "Could not read the picture: " + reasonOf(e); }
          st.view = "found";
          draw();
        });
        on(row, ".ks-read", () => { st.textPage = page.no; st.teach = null; st.view = "text"; draw(); });
      });
      body.querySelectorAll(".ks-file").forEach((inp) => inp.addEventListener("change", () => { if (inp.files.length) addFiles(Array.from(inp.files)); }));
      bindItemRows(body);
      const okd = st.items.filter((it) => it.status === "ok").length;
      const open = st.items.filter((it) => it.status === "new").length;
      const checked = st.items.length - open;
      const main = !checked ? "Check each key \u2192" : open ? "Keep checking keys \u2192" : "Review & add \u2192";
      foot.innerHTML = button("ksCancel", "Cancel") + (okd ? button("ksReview", "Review & add (" + okd + " okayed)") : "") + button("ksMain", main, "primary", !n);
      on(foot, "#ksCancel", close);
      on(foot, "#ksReview", () => { st.view = "summary"; draw(); });
      on(foot, "#ksMain", () => {
        if (!open) { st.view = "summary"; return draw(); }
        st.at = st.items.findIndex((it) => it.status === "new");
        st.view = "check";
        draw();
      });
    }

    // ---- what was read, teaching

    const STEPS = ["Tap the key symbol", "Tap each part of its bitting", "Tap its name / area (or skip)", "Name the layout"];
    const TEACH_SAYS = ["Find a line that is a key and tap its key symbol.",
      "Now tap every part of the bitting on that same line (each cut, if they are printed apart), then Next.",
      "Tap the name / area on that line if you want it read too, then Next - or Skip."];

    function drawText() {
      const page = st.pages[st.textPage];
      const rows = page.rows || [];
      const pins = pinSections(rows);
      const t = st.teach;
      let h = '<p class="note">' + escH("Everything read from " + page.name + ", line by line. Faded lines are in a pinning chart (left out). + Key adds a line the reader missed. " +
        "If keys on this kind of sheet keep being read wrong, \u{1F393} Teach this layout: show the program one key, and it reads every sheet printed the same way like that - here and on the " +
        (o.camera ? "office PC" : "phones") + ".") + "</p>";
      if (t) {
        h += '<ol class="ks-steps">' + STEPS.map((s, i) => "<li" + (i + 1 === t.step ? ' class="on"' : "") + ">" + escH(i + 1 + ". " + s) + "</li>").join("") + "</ol>";
        if (t.step < 4) h += '<p id="ksTeachSays">' + escH(TEACH_SAYS[t.step - 1]) + "</p>";
        if (t.msg) h += '<p class="msg bad" id="ksTeachMsg">' + escH(t.msg) + "</p>";
        if (t.step === 4) {
          h += '<label class="field">Name this layout <input id="ksLayoutName" placeholder="e.g. Medeco bitting list - old office printout" value="' + escH(t.name || "") + '"></label>';
        }
      }
      h += '<div class="ks-text">';
      rows.forEach((row, r) => {
        const hasKey = st.items.some((it) => it.page === page.no && nearRow(it, row));
        h += '<div class="ks-line' + (pins[r] ? " faded" : "") + '" data-row="' + r + '">' + row.words.map((w, i) => {
          const picked = t && t.row === r && (t.sym === i ? " sym" : t.bit.includes(i) ? " bit" : t.nm.includes(i) ? " nm" : "");
          return '<button type="button" class="btn small ks-word' + (picked || "") + '" data-w="' + i + '">' + escH(w.text) + "</button>";
        }).join(" ") + (hasKey ? ' <span class="tag">key</span>' : " " + button("ksPlus" + r, "+ Key", "small ks-plus")) + "</div>";
      });
      body.innerHTML = h + "</div>";
      body.querySelectorAll(".ks-line").forEach((line) => {
        const r = Number(line.dataset.row);
        on(line, ".ks-plus", () => {
          const key = readLine(rows[r], spec);
          key.row = r;
          key.box = { x0: rows[r].x0, y0: rows[r].y0, x1: rows[r].x1, y1: rows[r].y1 };
          key.cy = rows[r].cy;
          key.flags.push("Added by hand from the text read - check the symbol and bitting.");
          const it = makeItem(page, key);
          it.manual = true;
          st.items.push(it);
          st.items.sort((a, b) => a.page - b.page || a.cy - b.cy);
          refill();
          draw();
        });
        line.querySelectorAll(".ks-word").forEach((b) => b.addEventListener("click", () => tapWord(r, Number(b.dataset.w))));
      });
      if (t) {
        foot.innerHTML = button("ksTeachBack", "Back") + (t.step === 2 ? button("ksTeachNext", "Next", "primary", !t.bit.length) : "") +
          (t.step === 3 ? button("ksTeachSkip", "Skip") + button("ksTeachNext", "Next", "primary") : "") +
          (t.step === 4 ? button("ksTeachSave", "Save layout & read again", "primary") : "") + button("ksTeachCancel", "Cancel teaching");
        on(foot, "#ksTeachBack", () => {
          if (t.step === 1) st.teach = null;
          else {
            t.step--;
            if (t.step === 1) { t.sym = -1; t.row = -1; t.bit = []; }
            if (t.step === 2) t.nm = [];
          }
          t.msg = "";
          draw();
        });
        on(foot, "#ksTeachNext", () => { t.step++; t.msg = ""; draw(); });
        on(foot, "#ksTeachSkip", () => { t.nm = []; t.step = 4; t.msg = ""; draw(); });
        on(foot, "#ksTeachSave", () => saveTaught(page, body.querySelector("#ksLayoutName").value));
        on(foot, "#ksTeachCancel", () => { st.teach = null; draw(); });
        const nm = body.querySelector("#ksLayoutName");
        if (nm) { nm.addEventListener("input", () => (t.name = nm.value)); nm.focus(); }
      } else {
        foot.innerHTML = button("ksBackKeys", "\u25c0 Back to the keys") + (st.layouts.length ? button("ksForget", "Forget a layout\u2026") : "") + button("ksTeach", "\u{1F393} Teach this layout", "primary");
        on(foot, "#ksBackKeys", () => { st.view = "found"; draw(); });
        on(foot, "#ksForget", forgetLayout);
        on(foot, "#ksTeach", () => { st.teach = { step: 1, row: -1, sym: -1, bit: [], nm: [], msg: "", name: "" }; draw(); });
      }
    }

    function tapWord(r, i) {
      const t = st.teach;
      if (!t) return;
      if (t.step === 1) {
        Object.assign(t, { row: r, sym: i, step: 2, msg: "" });
      } else if (t.step === 2 || t.step === 3) {
        if (r !== t.row) t.msg = "Tap parts of the same line as the symbol you picked (or go Back).";
        else if (i !== t.sym) {
          t.msg = "";
          const [mine, other] = t.step === 2 ? [t.bit, t.nm] : [t.nm, t.bit];
          if (mine.includes(i)) mine.splice(mine.indexOf(i), 1);
          else {
            if (other.includes(i)) other.splice(other.indexOf(i), 1);
            mine.push(i);
          }
        }
      }
      draw();
    }

    // A save through the caller (the whole list) or the server (this change only): a promise of
    // an error text, or "" when saved.
    function storeLayouts(change) {
      const p = o.saveLayouts ? Promise.resolve().then(() => o.saveLayouts(st.layouts.slice(), change)) : saveLayouts(change);
      return p.then((r) => (r && r.ok === false ? String(r.error || "unknown error") : ""), reasonOf);
    }

    async function saveTaught(page, typed) {
      const t = st.teach;
      const name = String(typed || "").trim();
      if (!name) { t.msg = "Give the layout a name."; return draw(); }
      const rows = page.rows;
      const layout = Object.assign({ id: "L" + Date.now().toString(36) + Math.floor(Math.random() * 1e6).toString(36), name, platform: o.platform || "", made: new Date().toISOString() },
        learnLayout(rows, frameOf(rows), t.row, t.sym, t.bit.slice().sort((a, b) => a - b), t.nm.slice().sort((a, b) => a - b)));
      if (!readPage(rows, spec, layout).some((k) => k.bitting)) {
        t.msg = "With that layout no key on this page reads with a full bitting (" + neededText(spec) + "). Check that you tapped the whole bitting, then try again.";
        return draw();
      }
      st.layouts = st.layouts.filter((l) => String(l.name || "").trim().toLowerCase() !== name.toLowerCase()).concat([layout]);
      const err = await storeLayouts({ put: layout });
      if (err) alert("The layout works for now but could not be saved for next time: " + err);
      page.how = layout.id;
      placePage(page);
      st.teach = null;
      st.view = "found";
      draw();
    }

    async function forgetLayout() {
      const typed = prompt("Forget which layout? Type its name:\n" + st.layouts.map((l) => "\u2022 " + l.name).join("\n"));
      if (typed === null) return;
      const want = String(typed).trim().toLowerCase();
      const l = st.layouts.find((x) => String(x.name || "").trim().toLowerCase() === want);
      if (!l) return;
      st.layouts = st.layouts.filter((x) => x !== l);
      const err = await storeLayouts({ remove: l.id });
      if (err) alert("Could not save: " + err);
      for (const page of st.pages) if (page.how === l.id) { page.how = "auto"; placePage(page); }
      draw();
    }

    // ---- one key

    function lineImageHTML(it) {
      const page = st.pages[it.page];
      if (it.manual && !it.box) return '<p class="note">(Added by hand - not on the picture.)</p>';
      if (!page || !page.canvas || !it.box) return '<p class="note">(Added by hand - not on the picture.)</p>';
      const narrow = window.innerWidth <= 700;
      const c = cropBox(frameOf(page.rows), it.box, page.canvas.width, page.canvas.height, narrow);
      const out = canvasOf(Math.max(1, Math.round(c.w * c.scale)), Math.max(1, Math.round(c.h * c.scale)));
      const g = out.getContext("2d");
      g.drawImage(page.canvas, c.x, c.y, c.w, c.h, 0, 0, out.width, out.height);
      g.strokeStyle = "#f5c400";
      g.lineWidth = 3;
      g.strokeRect(c.mark.x, c.mark.y, c.mark.w, c.mark.h);
      return '<p>On the picture' + (narrow ? " (slide sideways to see the whole line)" : "") + ':</p><div class="ks-pic"><img id="ksLine" alt="The line on the picture" src="' +
        out.toDataURL("image/jpeg", 0.85) + '"></div>';
    }

    function boxesHTML(it) {
      const d = parseBitting(spec, it.bitText);
      if (cutCount(spec, d) !== cutsNeeded(spec) || d.length !== spec.chambers) return "";
      const element = MKe.interactivePositions(ctx.cfg);
      const order = Array.from({ length: spec.chambers }, (_, i) => i);
      if (spec.readTipToBow && !mtl) order.reverse();
      const named = Array.isArray(spec.posLabels);
      return '<div class="row ks-boxes">' + order.map((i) => {
        const okd = element.includes(i) || MKe.posDepths(spec, i).includes(d[i]);
        return '<span class="ks-cut' + (okd ? "" : " bad") + '"><small>' + escH((named ? "" : "Ch ") + MKe.posLabel(spec, i)) + "</small><b>" + escH(MKe.fmtDepth(spec, i, d[i])) + "</b></span>";
      }).join("") + "</div>";
    }

    function drawCheck() {
      const it = st.items[st.at];
      if (!it) { st.view = "found"; return draw(); }
      const p = problemsOf(it);
      const page = st.pages[it.page];
      const lv = it.level || it.levelRead || "";
      const ctlKey = lv === "CTL";
      const suggest = [...new Set(ctx.existing.map((k) => String(k.symbol).toUpperCase()).concat(st.items.filter((x) => x !== it).map((x) => String(x.symbol).toUpperCase())))].filter(Boolean);
      let h = "<p><b>" + escH("Key " + (st.at + 1) + " of " + st.items.length) + '</b> <span class="tag" id="ksState">' + escH(itemState(it, p)) + "</span> " +
        escH(page ? page.name : "") + "</p>" + lineImageHTML(it) +
        '<div class="row"><label class="field">' + symWord + ' <input id="ksSym" value="' + escH(it.symbol) + '" autocomplete="off"></label>' +
        '<label class="field">Bitting (' + escH(readOrder + ", " + neededText(spec)) + ') <input id="ksBit" value="' + escH(it.bitText) + '" autocomplete="off"></label>' +
        '<label class="field">Level <select id="ksLevel">' + (lv ? "" : '<option value=""></option>') + levelsOffered(spec, MKe).map(([v, l]) => '<option value="' + v + '"' + (v === lv ? " selected" : "") + ">" + escH(l) + "</option>").join("") + "</select></label>" +
        '<label class="field">Under (parent key) <input id="ksParent" list="ksSyms" value="' + escH(it.parent) + '" placeholder="' + (ctlKey ? "(the master control key)" : "(top key)") + '"' +
        (lv === "MCTL" ? ' disabled title="The master control key isn\'t under another key"' : "") + '></label><datalist id="ksSyms">' + suggest.map((x) => '<option value="' + escH(x) + '">').join("") + "</datalist>" +
        '<label class="field">' + (inter ? "Key mark" : "Name / area") + ' <input id="ksName" value="' + escH(it.name) + '"></label>' +
        (askSp ? '<label class="field">Side pins (1-5: X = pin, \u2013 = none) <input id="ksSp" value="' + escH(it.sp || "\u2013 \u2013 \u2013 \u2013 \u2013") + '"></label>' : "") + "</div>" +
        (lv === "MCTL" ? '<p class="note">The master control key isn\'t under another key</p>' : "") + boxesHTML(it) +
        '<div id="ksProblems">' + p.map((x) => '<p class="msg ' + (x.bad ? "bad" : "warn") + '">' + escH(x.msg) + "</p>").join("") + "</div>" +
        (MKe.hasAngles(spec) ? '<p class="note">Angles are set for the whole system on the Bitting tab - only the cuts are taken from the sheet.</p>' : "");
      body.innerHTML = h;
      const blocked = p.some((x) => x.bad);
      foot.innerHTML = button("ksAll", "\u2630 All keys") + button("ksPrev", "\u25c0 Back", "", st.at === 0) + button("ksSkip", it.status === "skip" ? "Skipped - next" : "Skip this key") +
        button("ksNext", it.status === "ok" ? "\u2713 Okayed - next" : "\u2713 Correct - next", "primary", blocked);
      const unok = () => { if (it.status === "ok") it.status = "new"; };
      const redo = () => {
        const q = problemsOf(it);
        body.querySelector("#ksProblems").innerHTML = q.map((x) => '<p class="msg ' + (x.bad ? "bad" : "warn") + '">' + escH(x.msg) + "</p>").join("");
        body.querySelector("#ksState").textContent = itemState(it, q);
        foot.querySelector("#ksNext").disabled = q.some((x) => x.bad);
        foot.querySelector("#ksNext").textContent = it.status === "ok" ? "\u2713 Okayed - next" : "\u2713 Correct - next";
      };
      on(body, "#ksSym", (ev) => {
        const old = String(it.symbol).toUpperCase();
        ev.target.value = ev.target.value.toUpperCase();
        it.symbol = ev.target.value;
        unok();
        const sym = it.symbol.trim();
        if (it.km) for (const x of st.items) if (x !== it && x.kmParent === it.km && !x.parentSet && String(x.parent).toUpperCase() === old) x.parent = sym;
        if (!it.parentSet && !it.km) it.parent = "";
        refill();
        body.querySelector("#ksParent").value = it.parent;
        redo();
      }, "input");
      on(body, "#ksBit", (ev) => {
        it.bitText = ev.target.value;
        unok();
        const boxes = body.querySelector(".ks-boxes");
        const fresh = document.createElement("div");
        fresh.innerHTML = boxesHTML(it);
        if (boxes) boxes.replaceWith(...(fresh.firstChild ? [fresh.firstChild] : []));
        else if (fresh.firstChild) body.querySelector("#ksProblems").before(fresh.firstChild);
        redo();
      }, "input");
      on(body, "#ksName", (ev) => { it.name = ev.target.value; unok(); redo(); }, "input");
      on(body, "#ksSp", (ev) => { it.sp = ev.target.value; unok(); redo(); }, "input");
      on(body, "#ksParent", (ev) => { it.parent = ev.target.value.toUpperCase(); it.parentSet = true; unok(); redo(); }, "input");
      on(body, "#ksLevel", (ev) => {
        it.level = ev.target.value;
        it.levelSet = true;
        if (it.level === "MCTL") it.parent = "";
        unok();
        refill();
        draw();
      }, "change");
      on(foot, "#ksAll", () => { st.view = "found"; draw(); });
      on(foot, "#ksPrev", () => { st.at = Math.max(0, st.at - 1); draw(); });
      on(foot, "#ksSkip", () => { it.status = "skip"; refill(); nextItem(); });
      on(foot, "#ksNext", () => {
        if (problemsOf(it).some((x) => x.bad)) return redo();
        const d = itemDepths(it, ctx);
        if (d) it.bitText = show(d);
        if (askSp) {
          const t = String(it.sp || "").replace(/\s+/g, "").toUpperCase();
          it.sp = Array.from({ length: 5 }, (_, k) => (t[k] === "X" ? "X" : "\u2013")).join(" ");
        }
        it.status = "ok";
        nextItem();
      });
      if (!o.camera && !p.some((x) => x.same)) {
        const wrong = p.some((x) => /^The bitting needs/.test(x.msg));
        const f = body.querySelector(wrong ? "#ksBit" : "#ksSym");
        if (f) f.focus();
      }
    }

    function nextItem() {
      const after = st.items.findIndex((x, i) => i > st.at && x.status === "new");
      const first = st.items.findIndex((x) => x.status === "new");
      const next = after >= 0 ? after : first;
      if (next < 0) st.view = "summary";
      else st.at = next;
      draw();
    }

    // ---- summary and adding

    function drawSummary() {
      const okd = st.items.filter((it) => it.status === "ok").length;
      const skipped = st.items.filter((it) => it.status === "skip").length;
      const left = st.items.length - okd - skipped;
      let h = "<p><b>" + escH(countOf(okd, "key") + " okayed" + (skipped ? " \u00b7 " + skipped + " skipped" : "") + (left ? " \u00b7 " + left + " not checked yet" : "")) +
        "</b> Tap a key to look at it again.</p>";
      if (left) h += '<p class="msg warn">' + escH("Every key has to be checked before anything is added - okay or skip the " + left + " left.") + "</p>";
      h += itemsTableHTML();
      if (st.files.length && o.canKeepPhoto) {
        h += '<label class="check"><input type="checkbox" id="ksKeep"' + (st.keep ? " checked" : "") + "> " + escH("Save the picture" + (st.files.length === 1 ? "" : "s") +
          " with this customer's documents (Signature cards / Sig card & docs)") + "</label>";
      }
      if (st.addError) h += '<p class="msg bad" id="ksAddError">' + escH(st.addError) + "</p>";
      body.innerHTML = h;
      bindItemRows(body);
      on(body, "#ksKeep", (ev) => (st.keep = ev.target.checked), "change");
      const label = "Add " + countOf(okd, "key") + " to the system";
      foot.innerHTML = button("ksBack", "\u25c0 Back") + button("ksAdd", st.adding ? "Adding\u2026" : label, "primary", st.adding || !okd || left > 0);
      on(foot, "#ksBack", () => { st.view = "found"; draw(); });
      on(foot, "#ksAdd", addKeys);
    }

    async function addKeys() {
      const okd = st.items.filter((it) => it.status === "ok");
      for (const it of okd) {
        if (!it.km || it.parentSet) continue;
        const up = okd.find((x) => x.km && x.km === it.kmParent);
        it.parent = up ? String(up.symbol).trim().toUpperCase() : "";
      }
      const keys = okd.map((it) => itemKey(it, ctx, askSp));
      st.adding = true;
      st.addError = "";
      draw();
      try {
        const msg = await (o.onAdd ? o.onAdd(keys, st.keep && o.canKeepPhoto ? st.files.slice() : []) : null);
        st.added = true;
        st.doneMsg = msg || escH("Added " + countOf(keys.length, "key") + ".");
        st.items = [];
        st.view = "done";
      } catch (e) {
        st.addError = reasonOf(e);
      }
      st.adding = false;
      draw();
    }

    function drawDone() {
      body.innerHTML = '<p id="ksDone">' + st.doneMsg + "</p>";
      foot.innerHTML = button("ksDoneBtn", "Done", "primary");
      on(foot, "#ksDoneBtn", close);
      foot.querySelector("#ksDoneBtn").focus();
    }

    if (o.files && o.files.length) addFiles(Array.from(o.files));
    else { st.view = "found"; draw(); }
    return { close };
  }

