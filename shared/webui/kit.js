// The helpers every browser app of the suite shares, loaded before anything else in each page (the
// desk apps, the phone, the customers' app and the set-up pages): escaping, the element builder,
// reading stored values, days and ids, the one request helper that adds the X-WDL header every
// change needs, and the screens' registry. Node loads it for the tests (module.exports below).

// Outside text placed into markup goes through this: the five characters that matter in HTML text
// and attribute values.
function esc(v) {
  return String(v === null || v === undefined ? "" : v).replace(/[&<>"']/g, (ch) => ({
    "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;",
  })[ch]);
}

// A stored text: the value when it is a string, else "".
function str(v) {
  return typeof v === "string" ? v : "";
}

// A stored text or number as text; anything else "".
function textOf(v) {
  return typeof v === "string" ? v : typeof v === "number" ? String(v) : "";
}

// A plain record: an object that is not a list.
function isObj(v) {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

// An element: attrs is a class name, or {class, text, style: {...}, dataset: {...}, onX: handler,
// value, name: value...} (undefined, null and false are left out, true sets an empty attribute, a
// number or object set the element's own property of that name when it has one). Kids are nodes
// or texts (texts become text nodes, never markup), nested lists are flattened, null, undefined
// and false are left out. A `value` is what the box shows as saved (its default value, so a redraw
// doesn't take it for typed text), set after the kids so a selection list finds its option.
function el(tag, attrs, ...kids) {
  return elIn(document, tag, attrs, ...kids);
}

// el in another document (a print window's).
function elIn(doc, tag, attrs, ...kids) {
  const node = doc.createElement(tag);
  let value;
  if (typeof attrs === "string") {
    if (attrs) node.className = attrs;
  } else {
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === "class") node.className = v;
      else if (k === "text") node.textContent = v;
      else if (k === "style" && typeof v === "object") Object.assign(node.style, v);
      else if (k === "dataset") Object.assign(node.dataset, v);
      else if (k.startsWith("on") && typeof v === "function") node.addEventListener(k.slice(2), v);
      else if (k === "value") value = String(v);
      else if (v !== true && typeof v !== "string" && k in node) node[k] = v;
      else node.setAttribute(k, v === true ? "" : String(v));
    }
  }
  for (const kid of kids.flat(Infinity)) {
    if (kid === undefined || kid === null || kid === false) continue;
    node.appendChild(typeof kid === "object" ? kid : doc.createTextNode(String(kid)));
  }
  if (value !== undefined) {
    if (node.tagName === "INPUT" || node.tagName === "TEXTAREA") node.defaultValue = value;
    node.value = value;
  }
  return node;
}

function pad2(n) {
  return String(n).padStart(2, "0");
}

// This computer's date of a moment (default now) as YYYY-MM-DD; "" when it doesn't read.
function ymd(d) {
  const t = d === undefined ? new Date() : d instanceof Date ? d : new Date(d);
  if (isNaN(t)) return "";
  return t.getFullYear() + "-" + pad2(t.getMonth() + 1) + "-" + pad2(t.getDate());
}

// This computer's date (of the given Date, default now) as YYYY-MM-DD.
function today(d) {
  return ymd(d || new Date());
}

// A new record id: the time in milliseconds in base 36 and five random base-36 characters, from
// the best random source at hand.
// Ids of one millisecond count on from the first one's random part, so a page never makes one
// twice however fast it asks.
let uidLast = { t: 0, r: 0 };
const UID_SPAN = 60466176; // 36^5: five base-36 characters
function uid() {
  const t = Date.now();
  let r;
  if (t === uidLast.t) {
    r = (uidLast.r + 1) % UID_SPAN;
  } else {
    const c = typeof crypto !== "undefined" && crypto.getRandomValues ? crypto : null;
    r = (c ? c.getRandomValues(new Uint32Array(1))[0] : Math.floor(Math.random() * 4294967296)) % UID_SPAN;
  }
  uidLast = { t, r };
  return t.toString(36) + r.toString(36).padStart(5, "0");
}

// A picture drawn at w × h on a white canvas (a transparent picture turns white, not black, as a
// JPEG), for the pages that shrink pictures before sending them.
function onWhite(img, w, h) {
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  const g = c.getContext("2d");
  g.fillStyle = "#fff";
  g.fillRect(0, 0, w, h);
  g.drawImage(img, 0, 0, w, h);
  return c;
}

// ---- requests ----
// The programs refuse a change that lacks the X-WDL header (a page of another site can't send it).

// A body sent as JSON: anything but a text, a file, form data, bytes or URL parameters.
function jsonBody(b) {
  return b !== undefined && b !== null && typeof b === "object" && !(typeof Blob !== "undefined" && b instanceof Blob) &&
    !(typeof FormData !== "undefined" && b instanceof FormData) && !(b instanceof ArrayBuffer) && !ArrayBuffer.isView(b) &&
    !(typeof URLSearchParams !== "undefined" && b instanceof URLSearchParams);
}

// fetch's options for a request to the program: X-WDL and the JSON type are added (headers the
// caller gives win; form data goes with the type the browser gives it), and a JSON body is
// written out. Two options of the kit's own: guard names the program's own header instead of
// X-WDL, type the Content-Type instead of JSON ("" for none: a file goes with the browser's).
function requestInit(opts) {
  const o = Object.assign({}, opts || {});
  const guard = o.guard || "X-WDL";
  const type = o.type === undefined ? "application/json" : o.type;
  delete o.guard;
  delete o.type;
  const given = new Headers(o.headers || {});
  const headers = new Headers({ [guard]: "1" });
  if (type) headers.set("Content-Type", type);
  given.forEach((v, k) => headers.set(k, v));
  const b = o.body;
  if (jsonBody(b)) o.body = JSON.stringify(b);
  else if (typeof FormData !== "undefined" && b instanceof FormData && !given.has("Content-Type")) headers.delete("Content-Type");
  o.headers = headers;
  return o;
}

// A request to the program with requestInit's headers; the answer is the fetch Response.
function request(path, opts) {
  return fetch(path, requestInit(opts));
}

// The sentence of a failed answer: its JSON `error`, else its plain text, else "HTTP <status>".
async function answerError(res) {
  const t = await res.text().catch(() => "");
  try {
    const j = JSON.parse(t);
    if (j && typeof j.error === "string") return j.error;
  } catch (e) {
    /* plain text */
  }
  return t.trim() || "HTTP " + res.status;
}

// ---- screens ----
// Every app's screens, by key: SCREENS[key] = {draw(main, route), count?(), sig?()}. draw fills
// the main area (route is the app's parsed address where it has one); count gives the number a
// tab shows; sig a text that changes when what the screen shows changes.
var SCREENS = {};

if (typeof module !== "undefined") {
  module.exports = { esc, str, textOf, isObj, el, elIn, pad2, ymd, today, uid, onWhite, jsonBody, requestInit, request, answerError, SCREENS };
}
