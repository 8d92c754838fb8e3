// The picture viewer, the document viewer and the photo picker shared by the screens.

let overlay = null;

function closeOverlays() { if (overlay) overlay.close(); }

// A full-screen layer with "‹ Back", a title and "✕"; Escape or a route change closes it.
function openOverlay(title) {
  closeOverlays();
  const root = document.createElement("div");
  root.className = "overlay";
  root.setAttribute("role", "dialog");
  root.setAttribute("aria-modal", "true");
  root.setAttribute("aria-label", title);
  root.innerHTML = '<div class="obar"><button type="button" data-close>‹ Back</button><b></b>' +
    '<button type="button" data-close aria-label="Close">✕</button></div><div class="obody"></div><div class="ofoot" hidden></div>';
  root.querySelector("b").textContent = title;
  const o = {
    root, body: root.querySelector(".obody"), foot: root.querySelector(".ofoot"), open: true, onClose: [],
    close() {
      if (!o.open) return;
      o.open = false;
      root.remove();
      document.body.classList.remove("covered");
      if (overlay === o) overlay = null;
      for (const f of o.onClose) f();
    },
  };
  root.querySelectorAll("[data-close]").forEach((b) => b.addEventListener("click", () => o.close()));
  document.body.append(root);
  document.body.classList.add("covered");
  overlay = o;
  root.querySelector("[data-close]").focus();
  return o;
}
document.addEventListener("keydown", (e) => { if (e.key === "Escape") closeOverlays(); });

// A click on a link marked data-view shows its picture over the page.
document.addEventListener("click", (e) => {
  const a = e.target.closest && e.target.closest("a[data-view]");
  if (!a) return;
  e.preventDefault();
  const o = openOverlay(a.getAttribute("data-view") || "Picture");
  const img = document.createElement("img");
  img.src = a.href;
  img.alt = a.getAttribute("data-view") || "Picture";
  o.body.append(img);
});

function isAppleTouch() {
  return /iPhone|iPad/.test(navigator.userAgent) || (navigator.platform === "MacIntel" && navigator.maxTouchPoints > 1);
}

let pdfjsReady = null;
function loadPdfjs() {
  if (!pdfjsReady) {
    pdfjsReady = new Promise((resolve, reject) => {
      const s = document.createElement("script");
      s.src = "/pdfjs.min.js";
      s.onload = () => {
        if (!window.pdfjsLib) return reject(new Error("PDF.js didn't load"));
        window.pdfjsLib.GlobalWorkerOptions.workerSrc = "/pdfjs.worker.min.js";
        resolve(window.pdfjsLib);
      };
      s.onerror = () => { pdfjsReady = null; reject(new Error("PDF.js didn't load")); };
      document.head.append(s);
    });
  }
  return pdfjsReady;
}

// Draws the PDF page by page into canvases as wide as the body, until the overlay closes.
async function drawPdfPages(o, bytes) {
  const lib = await loadPdfjs();
  const doc = await lib.getDocument({ data: bytes, isEvalSupported: false }).promise;
  o.body.textContent = "";
  const width = Math.max(260, o.body.clientWidth - 16);
  const density = Math.min(3, window.devicePixelRatio || 1);
  for (let n = 1; n <= doc.numPages && o.open; n++) {
    const page = await doc.getPage(n);
    const base = page.getViewport({ scale: 1 });
    const vp = page.getViewport({ scale: (width / base.width) * density });
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(vp.width);
    canvas.height = Math.round(vp.height);
    canvas.style.width = width + "px";
    canvas.setAttribute("aria-label", "Page " + n);
    o.body.append(canvas);
    await page.render({ canvasContext: canvas.getContext("2d"), viewport: vp }).promise;
  }
}

function pdfFrame(o, href) {
  o.body.textContent = "";
  const f = document.createElement("iframe");
  f.src = href;
  f.title = o.root.getAttribute("aria-label");
  o.body.append(f);
  return f;
}

// Opens a document (invoice, quote, survey, shared file) over the page.
async function viewDoc(url, title, fileName) {
  const o = openOverlay(title);
  o.body.textContent = "Loading…";
  let res;
  try {
    res = await fetch(url, { credentials: "same-origin", cache: "no-store" });
  } catch (e) {
    o.body.innerHTML = errorBox(e && e.message === "Failed to fetch" ? NO_CONNECTION : (e && e.message) || NO_CONNECTION);
    return;
  }
  if (!res.ok) {
    o.body.innerHTML = errorBox(res.status === 404 ? "It isn't there any more." : "It couldn't be opened - try again.");
    return;
  }
  const blob = await res.blob();
  if (!o.open) return;
  const href = URL.createObjectURL(blob);
  o.onClose.push(() => setTimeout(() => URL.revokeObjectURL(href), 1000));
  const type = (blob.type || res.headers.get("Content-Type") || "").split(";")[0].trim();
  const isPdf = type === "application/pdf";
  const isPicture = type.startsWith("image/");
  let frame = null;
  if (isPicture) {
    o.body.textContent = "";
    const img = document.createElement("img");
    img.src = href;
    img.alt = title;
    o.body.append(img);
  } else if (isPdf && isAppleTouch()) {
    try {
      await drawPdfPages(o, new Uint8Array(await blob.arrayBuffer()));
    } catch (e) {
      if (o.open) frame = pdfFrame(o, href);
    }
  } else if (isPdf) {
    frame = pdfFrame(o, href);
  } else {
    o.body.innerHTML = '<div class="card">This kind of file can\'t be shown here - save it to open it in another app.</div>';
  }
  if (!o.open) return;
  const name = fileName || title;
  const file = typeof File === "function" ? new File([blob], name, { type: blob.type }) : null;
  const foot = o.foot;
  foot.hidden = false;
  if (file && navigator.canShare && navigator.canShare({ files: [file] })) {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "main";
    b.textContent = "⬆ Save / share";
    b.addEventListener("click", () => navigator.share({ files: [file], title }).catch(() => {}));
    const hint = document.createElement("div");
    hint.className = "hint";
    hint.textContent = "Tap Save / share, then Save to Files to keep a copy" + (isPdf ? " or Print" : "") + ".";
    foot.append(b, hint);
  } else {
    const a = document.createElement("a");
    a.className = "btn";
    a.href = href;
    a.download = name;
    a.textContent = "⬇ Save a copy";
    foot.append(a);
    if (frame) {
      const hint = document.createElement("div");
      hint.className = "hint";
      hint.textContent = "The PDF's own toolbar can also save or print it.";
      foot.append(hint);
    }
  }
  if (frame || isPicture) {
    const p = document.createElement("button");
    p.type = "button";
    p.textContent = "🖨 Print";
    p.addEventListener("click", () => {
      try {
        if (frame && frame.contentWindow) {
          frame.contentWindow.print();
          return;
        }
      } catch (e) {
        // a frame the browser won't print: the file in its own tab instead
      }
      window.open(href, "_blank", "noopener");
    });
    foot.append(" ", p);
  }
}

// ---- pictures from the phone ----
const NOT_A_PICTURE = "That file isn't a picture this phone can read.";

function readPicture(file) {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => { URL.revokeObjectURL(url); resolve(img); };
    img.onerror = () => { URL.revokeObjectURL(url); reject(new Error(NOT_A_PICTURE)); };
    img.src = url;
  });
}
function redraw(img, longest, quality) {
  const scale = Math.min(1, longest / Math.max(img.naturalWidth, img.naturalHeight));
  const c = document.createElement("canvas");
  c.width = Math.max(1, Math.round(img.naturalWidth * scale));
  c.height = Math.max(1, Math.round(img.naturalHeight * scale));
  c.getContext("2d").drawImage(img, 0, 0, c.width, c.height);
  return new Promise((resolve, reject) => c.toBlob((b) => (b ? resolve(b) : reject(new Error(NOT_A_PICTURE))), "image/jpeg", quality));
}
// The picture at most 1,600 px (quality 0.82) and its thumbnail at most 320 px (0.7).
async function shrinkPicture(file) {
  const img = await readPicture(file);
  return { big: await redraw(img, 1600, 0.82), thumb: await redraw(img, 320, 0.7) };
}
// Prepares and sends one picture; gives its id and thumbnail's local address.
async function sendPicture(file) {
  const { big, thumb } = await shrinkPicture(file);
  const id = newId();
  await api("/api/photo?p=" + id, big, true);
  await api("/api/photo?p=" + id + "&t=1", thumb, true);
  return { id, thumbURL: URL.createObjectURL(thumb) };
}

// The pictures of a request or message: chosen with "📷 Add pictures", each sent at once, shown
// with a ✕. opts: max, tooMany (the sentence past max).
function photoPicker(host, opts) {
  const max = opts.max || 8;
  const items = opts.items || [];  // a draft may keep its pictures while the screen is away
  const box = document.createElement("div");
  box.className = "thumbs";
  const input = document.createElement("input");
  input.type = "file";
  input.accept = "image/*";
  input.multiple = true;
  input.hidden = true;
  const add = document.createElement("button");
  add.type = "button";
  add.textContent = "📷 Add pictures";
  if (opts.compact) add.setAttribute("aria-label", "Add pictures");
  add.addEventListener("click", () => input.click());
  function draw() {
    box.textContent = "";
    for (const it of items) {
      const fig = document.createElement("figure");
      if (it.busy) fig.className = "busy";
      const img = document.createElement("img");
      img.alt = "Picture";
      if (it.thumbURL) img.src = it.thumbURL;
      const x = document.createElement("button");
      x.type = "button";
      x.className = "x";
      x.textContent = "✕";
      x.setAttribute("aria-label", "Remove picture");
      x.addEventListener("click", () => { items.splice(items.indexOf(it), 1); draw(); });
      fig.append(img, x);
      box.append(fig);
    }
  }
  input.addEventListener("change", async () => {
    const files = Array.from(input.files || []);
    input.value = "";
    if (items.length + files.length > max) toast(opts.tooMany || "Up to 8 pictures.");
    for (const f of files.slice(0, Math.max(0, max - items.length))) {
      const it = { busy: true, thumbURL: "" };
      items.push(it);
      draw();
      sendPicture(f).then((r) => { it.busy = false; it.id = r.id; it.thumbURL = r.thumbURL; draw(); })
        .catch((e) => { items.splice(items.indexOf(it), 1); draw(); toast(e.message); });
    }
  });
  host.append(box, input, add);
  draw();
  return {
    ids: () => items.filter((i) => i.id && !i.busy).map((i) => i.id),
    busy: () => items.some((i) => i.busy),
    clear: () => { items.length = 0; draw(); },
    button: add,
  };
}
