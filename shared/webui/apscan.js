// Reading a vendor's invoice into a bill form: the picked or dropped file (a picture shrunk to a
// JPEG first) goes to /api/ap/scan, the answer fills the form, each filled field is marked (orange
// when only a best guess) and a note says what was read and what is missing. The form is a plain
// object; the bill editor places the reading area and gives the hooks for a vendor's last bill
// and terms. The office's bill editor and the phone's bill sheet use this one file.

const AP_SCAN_MAX = 25 * 1048576;
const AP_SHRINK_SIDE = 3000;
const AP_TERM_DAYS = { due: 0, net10: 10, net15: 15, net30: 30, net45: 45 };
// The form input each read field marks.
const AP_GOT_SEL = {
  category: '[data-ap="category"]',
  vendor: '[data-ap="vendor"]',
  billNo: '[data-ap="billNo"]',
  amount: '[data-ap="amount"]',
  date: '[data-ap="date"]',
  terms: '[data-ap="terms"]',
  due: '[data-ap="due"]',
  po: '[data-ap="po"]',
};
// Its name in the note.
const AP_GOT_TXT = {
  category: "category",
  vendor: "vendor",
  billNo: "invoice #",
  amount: "amount",
  date: "bill date",
  terms: "terms",
  due: "due date",
  po: "PO #",
};
const AP_STILL_SAVED = " The invoice is still saved with the bill - type the amount and dates.";

// The days of a terms key; an unknown key counts as due on receipt.
function apTermDays(key) {
  return Object.prototype.hasOwnProperty.call(AP_TERM_DAYS, key) ? AP_TERM_DAYS[key] : 0;
}

// A day text moved by n days (counted at local noon, so summer time can't shift it); "" when the
// day is not a real one.
function apAddDays(day, n) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(day || ""));
  if (!m) return "";
  const d = new Date(+m[1], +m[2] - 1, +m[3], 12);
  if (d.getFullYear() !== +m[1] || d.getMonth() !== +m[2] - 1 || d.getDate() !== +m[3]) return "";
  d.setDate(d.getDate() + n);
  const p = (v) => String(v).padStart(2, "0");
  return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate());
}

// What a picked file is: "pdf", "picture", or an error sentence.
function apScanCheck(file) {
  const type = String((file && file.type) || "");
  const name = String((file && file.name) || "");
  const pdf = /pdf/i.test(type) || /\.pdf$/i.test(name);
  if (!pdf && !/^image\//i.test(type)) return { error: "Pick a PDF or a picture of the invoice." };
  if ((file.size || 0) > AP_SCAN_MAX) return { error: "That file is too big (25 MB at most)." };
  return { kind: pdf ? "pdf" : "picture" };
}

// The size a picture is drawn at: its longer side at most `largest`.
function apShrunkSize(w, h, largest) {
  const s = Math.min(1, largest / Math.max(w, h));
  return { w: Math.round(w * s), h: Math.round(h * s) };
}

// Fills the form from the server's answer; returns `got` (field to "ok" or "guess").
// form.lastBill(vendor) gives that vendor's last bill, form.vendorTerms(vendor) its terms.
function apApplyScan(form, answer, isNew) {
  const a = answer || {};
  const f = a.fields && typeof a.fields === "object" ? a.fields : {};
  const guessed = Array.isArray(a.guessed) ? a.guessed : [];
  const got = {};
  const mark = (k) => { got[k] = guessed.includes(k) ? "guess" : "ok"; };
  for (const k of ["vendor", "billNo"]) if (f[k]) { form[k] = f[k]; mark(k); }
  if (f.vendor) form.vendorId = f.vendorId || "";
  if (f.amount > 0) { form.amount = (f.amount / 100).toFixed(2); mark("amount"); }
  for (const k of ["date", "po"]) if (f[k]) { form[k] = f[k]; mark(k); }
  const last = f.vendor && form.lastBill ? form.lastBill(f.vendor) : null;
  if (f.terms) {
    form.terms = f.terms;
    mark("terms");
  } else if (isNew && f.vendor) {
    if (last && last.terms) form.terms = last.terms;
    if (last) form.autoDraft = !!last.autoDraft;
    const own = form.vendorTerms ? form.vendorTerms(f.vendor) : "";
    if (own) form.terms = own;
  }
  if (f.due) {
    mark("due");
    form.dueDate = f.due === apAddDays(form.date, apTermDays(form.terms)) ? "" : f.due;
  }
  if (f.category && (!form.category || isNew)) {
    form.category = f.category;
    got.category = last && last.category === f.category ? "ok" : "guess";
  } else if (isNew && !form.category && f.vendor && last && last.category) {
    form.category = last.category;
    got.category = "ok";
  }
  form.scan = a.scan || "";
  form.scanExt = a.ext || "";
  form.got = got;
  form.scanNote = { err: a.error || "", termsTxt: f.termsTxt || "", amount: f.amount || 0, due: f.due || "" };
  return got;
}

// The note as pieces of text, each with its look: "" plain, "b" bold, "muted", "got", "guess",
// "err" (an error box), "br" (a new line).
function apScanNoteParts(form) {
  const n = form.scanNote;
  if (!n) return [];
  if (n.busy !== undefined) return [["", "\u23F3 Reading " + n.busy + "\u2026 "], ["muted", "(a few seconds)"]];
  if (n.fail !== undefined) return [["err", n.fail]];
  if (n.err) return [["err", n.err + AP_STILL_SAVED]];
  const got = form.got || {};
  const keys = Object.keys(got);
  if (!keys.length) return [["", "\u26A0 Nothing could be picked out of it - type the fields."]];
  const out = [["", "\u2705 Read from the invoice: "], ["b", keys.map((k) => AP_GOT_TXT[k] || k).join(", ")]];
  if (n.termsTxt) out.push(["muted", " (terms: " + n.termsTxt + ")"]);
  out.push(["", ". Check the "], ["got", "highlighted"], ["", " fields"]);
  if (keys.some((k) => got[k] === "guess")) out.push(["", " - the "], ["guess", "orange"], ["", " ones were a best guess"]);
  out.push(["", ", then save."]);
  const missing = ["amount", "due"].filter((k) => !got[k]);
  if (missing.length) {
    out.push(["br", ""], ["", "Not found: " + missing.map((k) => AP_GOT_TXT[k]).join(", ") +
      (missing.includes("due") ? " - the due date is worked out from the terms" : "") + "."]);
  }
  return out;
}

// The button's label.
function apReadLabel(form) {
  return form.scan || form.file ? "Read another invoice" : "\u{1F4C4} Read an invoice";
}

// Where "View it" opens the invoice.
function apViewHref(form) {
  if (form.scan) return "/api/ap/scanfile?t=" + encodeURIComponent(form.scan);
  return "/api/ap/file?id=" + encodeURIComponent(form.id || "");
}

if (typeof module !== "undefined") {
  module.exports = { AP_GOT_SEL, AP_GOT_TXT, apTermDays, apAddDays, apScanCheck, apShrunkSize, apApplyScan,
    apScanNoteParts, apReadLabel, apViewHref };
}

if (typeof document !== "undefined") {
  // A picture as a JPEG whose longer side is at most `largest`, on white (quality 0.9 unless
  // given).
  var apToJpeg = async function (file, largest, quality) {
    const url = URL.createObjectURL(file);
    try {
      const img = await new Promise((ok, bad) => {
        const i = new Image();
        i.onload = () => ok(i);
        i.onerror = bad;
        i.src = url;
      }).catch(() => {
        throw new Error("That picture couldn't be opened (JPEG or PNG works; an iPhone HEIC picture: save it as JPEG first).");
      });
      const size = apShrunkSize(img.naturalWidth, img.naturalHeight, largest);
      const c = onWhite(img, size.w, size.h);
      const blob = await new Promise((ok) => c.toBlob(ok, "image/jpeg", quality || 0.9));
      if (!blob) throw new Error("That picture couldn't be converted.");
      return blob;
    } finally {
      URL.revokeObjectURL(url);
    }
  };

  // Sends a picked or dropped file; the server's answer, or an error carrying the note's message.
  var apScanFile = async function (file) {
    const check = apScanCheck(file);
    if (check.error) throw new Error(check.error);
    const body = check.kind === "pdf" ? file : await apToJpeg(file, AP_SHRINK_SIDE);
    const res = await api("/api/ap/scan", {
      method: "POST", body, headers: { "Content-Type": check.kind === "pdf" ? "application/pdf" : "image/jpeg" },
    });
    const j = await res.json().catch(() => ({}));
    if (!res.ok) throw new Error((j && j.error) || "The invoice couldn't be read.");
    return j;
  };

  // The note's markup.
  var apScanNoteHtml = function (form) {
    const parts = apScanNoteParts(form);
    if (!parts.length) return null;
    if (parts[0][0] === "err") return h("div", { class: "ap-scan-note err", role: "alert" }, parts[0][1]);
    return h("div", { class: "ap-scan-note" }, parts.map(([look, text]) => {
      if (look === "br") return h("br");
      if (look === "b") return h("b", {}, text);
      if (look === "muted") return h("span", { class: "muted" }, text);
      if (look === "got") return h("span", { class: "ap-got" }, text);
      if (look === "guess") return h("span", { class: "ap-guess" }, text);
      return text;
    }));
  };

  // Marks the form's inputs under root as read or guessed.
  var apMarkGot = function (root, form) {
    for (const [k, sel] of Object.entries(AP_GOT_SEL)) {
      const el = root.querySelector(sel);
      if (!el) continue;
      el.classList.toggle("ap-got", (form.got || {})[k] === "ok");
      el.classList.toggle("ap-guess", (form.got || {})[k] === "guess");
    }
  };

  // Reads a file into the form: what was typed is kept first (keep), the note says it is busy,
  // then what came of it.
  var apReadInvoice = async function (form, file, isNew, redraw, keep) {
    if (keep) keep();
    form.scanNote = { busy: (file && file.name) || "the invoice" };
    redraw();
    try {
      apApplyScan(form, await apScanFile(file), isNew);
    } catch (e) {
      form.scanNote = { fail: (e && e.message) || "The invoice couldn't be read." };
    }
    redraw();
  };

  // The invoice area of a bill form: the read button with its picker, the drop zone, the note and
  // "View it". opts: isNew, primary (the editor's main button), redraw, keep (takes the typed
  // values into the form before a read redraws it).
  var apReadArea = function (form, opts) {
    const o = opts || {};
    const view = () => window.open(apViewHref(form), "_blank", "noopener");
    if (form.void) {
      return h("div", { class: "ap-read" },
        form.file ? h("button", { type: "button", class: "btn", onclick: view }, "\u{1F4CE} View the invoice") : null);
    }
    const picker = h("input", { type: "file", accept: "application/pdf,.pdf,image/*", hidden: true, "data-ap-file": "" });
    const read = (file) => { if (file) apReadInvoice(form, file, !!o.isNew, o.redraw || (() => {}), o.keep); };
    picker.addEventListener("change", () => read(picker.files && picker.files[0]));
    const zone = h("div", { class: "ap-read", "data-ap-drop": "" },
      h("button", { type: "button", class: o.primary ? "btn primary" : "btn", onclick: () => picker.click() }, apReadLabel(form)),
      picker,
      form.scan || form.file ? h("button", { type: "button", class: "btn", onclick: view }, "View it") : null,
      apScanNoteHtml(form));
    zone.addEventListener("dragover", (e) => { e.preventDefault(); zone.classList.add("drag"); });
    zone.addEventListener("dragleave", () => zone.classList.remove("drag"));
    zone.addEventListener("drop", (e) => {
      e.preventDefault();
      zone.classList.remove("drag");
      read(e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0]);
    });
    return zone;
  };

  // A field changed by hand: choosing another category drops its mark.
  var apFieldChanged = function (form, key) {
    if (key === "category" && form.got) delete form.got.category;
  };
}
