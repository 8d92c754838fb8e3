  // ---------------------------------------------------------------- the recognition engine and PDF pages

  // Loads a script of the asset folder once (browser only; nothing is touched at load time).
  const loaded = {};
  function loadScript(src) {
    if (!loaded[src]) {
      loaded[src] = new Promise((resolve, reject) => {
        const s = document.createElement("script");
        s.src = src;
        s.onload = resolve;
        s.onerror = () => reject(new Error("could not load " + src));
        document.head.appendChild(s);
      });
    }
    return loaded[src];
  }

  // The engine: English, LSTM only, every file from the asset folder (the compressed trained data,
  // not kept in the browser's cache), blanks between words kept.
  async function createEngine(assetBase, logger) {
    const base = new URL(assetBase || "ocr/", location.href).href;
    if (typeof Tesseract === "undefined") await loadScript(base + "tesseract.min.js");
    const worker = await Tesseract.createWorker("eng", 1, {
      workerPath: base + "worker.min.js", corePath: base, langPath: base, gzip: true, cacheMethod: "none",
      logger: logger || (() => {}),
    });
    await worker.setParameters({ preserve_interword_spaces: "1" });
    return worker;
  }

  // Recognised words of a picture (canvas or image) as the reading rules take them.
  async function recognizeWords(worker, picture) {
    const { data } = await worker.recognize(picture);
    return (data.words || []).map((w) => ({
      text: w.text, confidence: w.confidence, x0: w.bbox.x0, y0: w.bbox.y0, x1: w.bbox.x1, y1: w.bbox.y1,
    }));
  }

  // At most the first 12 pages of a PDF, each drawn on white with its longer side 2400 pixels; the
  // PDF library's evaluation of generated code stays off.
  async function pdfPages(bytes, assetBase) {
    const base = new URL(assetBase || "ocr/", location.href).href;
    if (typeof pdfjsLib === "undefined") await loadScript(base + "pdf.min.js");
    pdfjsLib.GlobalWorkerOptions.workerSrc = base + "pdf.worker.min.js";
    const doc = await pdfjsLib.getDocument({ data: bytes, isEvalSupported: false }).promise;
    const out = [];
    for (let n = 1; n <= Math.min(12, doc.numPages); n++) {
      const page = await doc.getPage(n);
      const one = page.getViewport({ scale: 1 });
      const viewport = page.getViewport({ scale: 2400 / Math.max(one.width, one.height) });
      const canvas = document.createElement("canvas");
      canvas.width = Math.round(viewport.width);
      canvas.height = Math.round(viewport.height);
      const ctx = canvas.getContext("2d");
      ctx.fillStyle = "#fff";
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      await page.render({ canvasContext: ctx, viewport }).promise;
      out.push(canvas);
    }
    return out;
  }

  // ---------------------------------------------------------------- layouts on the server

  function serverBase() {
    if (typeof location === "undefined" || !/^https?:$/.test(location.protocol)) return null;
    return "";
  }

  // The shop's taught layouts; any failure means none. base: the server's address ("" for the page's own).
  async function loadLayouts(base) {
    const at = base === undefined ? serverBase() : base;
    if (at === null || typeof fetch !== "function") return [];
    try {
      const r = await fetch(at + "/api/scanlayouts", { cache: "no-store" });
      if (!r.ok) return [];
      const list = await r.json();
      return Array.isArray(list) ? list : [];
    } catch (e) {
      return [];
    }
  }

  // The sentence of a refusal: the JSON `error`, else the plain text.
  async function refusal(r) {
    const t = (await r.text()).trim();
    try {
      const j = JSON.parse(t);
      if (j && typeof j.error === "string") return j.error;
    } catch (e) {}
    return t;
  }

  // Saves one change: {put: layout} adds it (replacing one of the same name, any case) at the end;
  // {remove: id} drops it. The list is read again just before, so a layout taught meanwhile on
  // another computer stays. Gives {ok, list} or {ok: false, error} with the server's answer text.
  async function saveLayouts(change, base) {
    const at = base === undefined ? serverBase() : base;
    if (at === null || typeof fetch !== "function") return { ok: true, list: [] };
    let list;
    try {
      const r = await fetch(at + "/api/scanlayouts", { cache: "no-store" });
      if (!r.ok) return { ok: false, error: await refusal(r) };
      list = await r.json();
    } catch (e) {
      return { ok: false, error: String((e && e.message) || e) };
    }
    if (!Array.isArray(list)) list = [];
    if (change.put) {
      const nm = String(change.put.name || "").trim().toLowerCase();
      list = list.filter((l) => !(l && String(l.name || "").trim().toLowerCase() === nm));
      list.push(change.put);
    }
    if (change.remove) list = list.filter((l) => !(l && l.id === change.remove));
    try {
      const r = await request(at + "/api/scanlayouts", { method: "PUT", body: list });
      if (!r.ok) return { ok: false, error: await refusal(r) };
    } catch (e) {
      return { ok: false, error: String((e && e.message) || e) };
    }
    return { ok: true, list };
  }

  return {
    groupRows, frameOf, pinSections, symbolOf, cleanBitTok, parseBitting, readPage, readLine, readBest,
    learnLayout, mergeReads, inferParent, inferLevel, ctlCovers, cleanCopies, grayOf,
    mksHeader, mksCols, mtlBitFix, kmSequence, kmParentOf, kmLevel, stampClean, stampOf, spFromBlobs, mksRead,
    loadLayouts, saveLayouts, levelFromName, createEngine, recognizeWords, pdfPages,
    levelsOffered, mkPrefixed, levelBySymbol, fillParents, itemProblems, itemState, placeKeys, cropBox, itemKey, open,
  };
})();

if (typeof module !== "undefined") module.exports = KeyScan;
