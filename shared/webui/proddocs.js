// The shop's library of product cut sheets and catalogs: the library screen, the attach window of a
// quote or survey and its button.
// One file for the office app and the phones' app; every address is taken below the page's base
// path RVB (empty in the office app, set when the phones' app is opened through the key shop's
// phone server). Names and notes are typed by people and always go in as text (the kit's el).
// In node (the tests) the kit comes by require; in a page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"));
var PDOCS =
  (typeof PDOCS !== "undefined" && PDOCS) ||
  (function () {
    "use strict";

    const NOTE_MAX = 500;
    const ACCEPT = ".pdf,image/*,.heic,.doc,.docx,.xls,.xlsx,.txt,.rtf";
    const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

    // ---- pure helpers (node tests these) ----

    // "2.5 MB" from 1,048,576 bytes on, else whole KB, at least 1.
    function sizeText(bytes) {
      const n = Number(bytes) || 0;
      if (n >= 1048576) return (n / 1048576).toFixed(1) + " MB";
      return Math.max(1, Math.round(n / 1024)) + " KB";
    }

    // "Mar 4, 2026" in this device's time; "" for a time that doesn't read.
    function dateText(at) {
      const d = new Date(str(at));
      if (isNaN(d.getTime())) return "";
      return MONTHS[d.getMonth()] + " " + d.getDate() + ", " + d.getFullYear();
    }

    function kindIcon(ext) {
      const e = str(ext).toLowerCase();
      if (e === "pdf") return "\u{1F4C4}";
      if (["jpg", "jpeg", "png", "gif", "heic"].includes(e)) return "\u{1F5BC}";
      if (e === "xls" || e === "xlsx") return "\u{1F4CA}";
      return "\u{1F4DD}";
    }

    // The documents whose name or note holds the search, letter case aside.
    function search(docs, q) {
      const t = str(q).trim().toLowerCase();
      if (!t) return docs.slice();
      return docs.filter((d) => (str(d.name) + "\n" + str(d.note)).toLowerCase().includes(t));
    }

    // What a failed request says: no answer at all, a lost sign-in, or the answer's own error.
    function failText(status, body) {
      if (!status) return "No connection to the office.";
      if (status === 401) return "Sign in again, then try again.";
      const e = body && typeof body.error === "string" && body.error.trim() ? body.error : "";
      return e || "Something went wrong (" + status + ").";
    }

    function buttonText(count) {
      const n = Number(count) || 0;
      return "\u{1F4CE} Attach product information" + (n > 0 ? " (" + n + ")" : "");
    }

    // ---- requests ----

    function base() {
      return typeof RVB !== "undefined" && RVB ? RVB : "";
    }

    function fileURL(id) {
      return base() + "/api/proddocs/file?id=" + encodeURIComponent(id);
    }

    // {ok, data} or {ok: false, error}.
    async function call(path, opts) {
      const o = requestInit(Object.assign({ credentials: "same-origin", cache: "no-store", type: "" }, opts || {}));
      let res;
      try {
        res = await fetch(base() + path, o);
      } catch (e) {
        return { ok: false, error: failText(0) };
      }
      const body = await res.json().catch(() => null);
      if (!res.ok) return { ok: false, error: failText(res.status, body) };
      return { ok: true, data: body || {} };
    }

    function postJSON(path, value) {
      return call(path, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(value) });
    }

    // Uploads the files one at a time with the note (and attached to a quote or survey when
    // attachTo is "kind:id"): how many went in, and a sentence for each that didn't.
    async function sendFiles(files, text, attachTo, busy) {
      const errors = [];
      let added = 0;
      for (const f of files) {
        busy.textContent = "Adding " + f.name;
        const q = "?name=" + encodeURIComponent(f.name) + "&note=" + encodeURIComponent(text) +
          (attachTo ? "&attach=" + encodeURIComponent(attachTo) : "");
        const r = await call("/api/proddocs/up" + q, { method: "POST", headers: { "Content-Type": "application/octet-stream" }, body: f });
        if (!r.ok) errors.push(f.name + ": " + r.error);
        else if (r.data.attachError) errors.push(f.name + ": " + r.data.attachError);
        else added++;
      }
      busy.textContent = "";
      return { added, errors };
    }

    // ---- drawing ----

    function addStyle() {
      if (document.getElementById("pdocs-style")) return;
      const css =
        ".pd-lib{max-width:900px}.pd-up{border:1px dashed #b8c2d3;border-radius:10px;padding:10px 12px;margin:10px 0}" +
        ".pd-up h3{margin:0 0 4px;font-size:15px}.pd-up textarea{width:100%;box-sizing:border-box;min-height:44px;margin:6px 0}" +
        ".pd-search{width:100%;box-sizing:border-box;padding:7px 10px;margin:6px 0 8px}" +
        ".pd-row{display:flex;gap:10px;align-items:flex-start;padding:8px 4px;border-top:1px solid #e3e7ee}" +
        ".pd-icon{font-size:22px;line-height:1}.pd-main{flex:1;min-width:0}.pd-name{font-weight:600;cursor:pointer;" +
        "color:inherit;background:none;border:0;padding:0;text-align:left;font:inherit;font-weight:600;word-break:break-word}" +
        ".pd-name:hover{text-decoration:underline}.pd-note{white-space:pre-wrap;word-break:break-word}" +
        ".pd-meta{font-size:12px;opacity:.7}.pd-acts button{margin-left:4px}.pd-msg{min-height:1.2em;margin:6px 0}" +
        ".pd-msg.bad{color:#b3261e}.pd-shade{position:fixed;inset:0;background:rgba(0,0,0,.35);z-index:1000;display:flex;" +
        "align-items:flex-start;justify-content:center;overflow:auto}.pd-win{background:#fff;color:#222;border-radius:10px;" +
        "margin:40px 12px;padding:14px 16px;width:720px;max-width:100%;box-sizing:border-box}.pd-win h2{margin:0;font-size:18px;flex:1}" +
        ".pd-win h3{margin:14px 0 4px;font-size:15px}.pd-top{display:flex;gap:8px;align-items:center}";
      document.head.appendChild(el("style", { id: "pdocs-style", text: css }));
    }

    // The library screen in host. opts.viewer(url, doc), when given, opens a document inside the
    // page instead of a new tab.
    function library(host, opts) {
      const o = opts || {};
      addStyle();
      let docs = [];
      let loaded = false;
      let loadError = "";

      const msg = el("div", { class: "pd-msg", role: "status" });
      const say = (text, bad) => {
        msg.textContent = text || "";
        msg.classList.toggle("bad", !!bad);
      };
      const note = el("textarea", { maxlength: NOTE_MAX, placeholder: "Note (optional): what these are, e.g. lever trim cut sheet", "aria-label": "Note" });
      const picker = el("input", { type: "file", multiple: true, accept: ACCEPT, hidden: true });
      const choose = el("button", { class: "btn primary", type: "button", onclick: () => picker.click() }, "\u2B06 Choose files\u2026");
      const busy = el("div", { class: "pd-msg", role: "status" });
      const find = el("input", { class: "pd-search", type: "search", placeholder: "Search the documents", "aria-label": "Search the documents" });
      const rows = el("div", { class: "pd-rows" });

      host.replaceChildren(
        el("div", { class: "pd-lib" },
          el("p", { class: "muted" },
            "Product cut sheets and catalogs to send with quotes and surveys. Put them on a quote or survey with " +
              "\u201C\u{1F4CE} Attach product information\u201D - anything added there is kept here too."),
          el("div", { class: "pd-up" },
            el("h3", {}, "\u2B06 Add cut sheets or catalogs"),
            el("div", { class: "muted" }, "PDF, pictures, Word, Excel or text - up to 40 MB each."),
            note, choose, picker, busy),
          msg, find, rows));

      function open(d) {
        const url = fileURL(d.id);
        if (typeof o.viewer === "function") o.viewer(url, d);
        else window.open(url, "_blank", "noopener");
      }

      function row(d) {
        const meta = [sizeText(d.size), dateText(d.at), str(d.by)].filter(Boolean).join(" \u00b7 ");
        return el("div", { class: "pd-row", "data-id": d.id },
          el("div", { class: "pd-icon", "aria-hidden": "true" }, kindIcon(d.ext)),
          el("div", { class: "pd-main" },
            el("button", { class: "pd-name", type: "button", onclick: () => open(d) }, str(d.name) || "Product information." + str(d.ext)),
            d.note ? el("div", { class: "pd-note" }, str(d.note)) : null,
            el("div", { class: "pd-meta" }, meta)),
          el("div", { class: "pd-acts" },
            el("button", { class: "btn", type: "button", title: "Change the name or note", onclick: () => edit(d) }, "\u270E"),
            el("button", { class: "btn", type: "button", title: "Take it off this list", onclick: () => hide(d) }, "\u{1F5D1}")));
      }

      function draw() {
        if (!loaded) {
          rows.replaceChildren(el("p", { class: "muted" }, loadError || "Loading\u2026"));
          return;
        }
        const shown = search(docs, find.value);
        if (!docs.length) rows.replaceChildren(el("p", { class: "muted" }, "No documents yet."));
        else if (!shown.length) rows.replaceChildren(el("p", { class: "muted" }, "Nothing matches."));
        else rows.replaceChildren(...shown.map(row));
      }

      async function load() {
        const r = await call("/api/proddocs");
        if (r.ok) {
          docs = Array.isArray(r.data.docs) ? r.data.docs : [];
          loaded = true;
          loadError = "";
        } else if (!loaded) loadError = r.error;
        else say(r.error, true);
        draw();
      }

      async function upload(files) {
        choose.disabled = true;
        say("");
        const { added, errors } = await sendFiles(files, note.value.trim(), "", busy);
        choose.disabled = false;
        if (errors.length) say(errors.join(" \u00b7 "), true);
        else {
          say(added === 1 ? "1 document added." : added + " documents added.");
          note.value = "";
        }
        await load();
      }

      async function edit(d) {
        const name = window.prompt("Name of the document:", str(d.name));
        if (name === null) return;
        const text = window.prompt("Note (what it is):", str(d.note));
        if (text === null) return;
        const r = await postJSON("/api/proddocs/edit", { id: d.id, name, note: text.slice(0, NOTE_MAX) });
        if (!r.ok) return say(r.error, true);
        say("Saved.");
        await load();
      }

      async function hide(d) {
        const q = "Take \u201C" + (str(d.name) || "this document") + "\u201D off this list?\n\n" +
          "Quotes and surveys it is already on keep it.";
        if (!window.confirm(q)) return;
        const r = await postJSON("/api/proddocs/del", { id: d.id });
        if (!r.ok) return say(r.error, true);
        say("Taken off the list.");
        await load();
      }

      picker.addEventListener("change", () => {
        const files = Array.from(picker.files || []);
        picker.value = "";
        if (files.length) upload(files);
      });
      find.addEventListener("input", draw);
      draw();
      load();
      return { reload: load };
    }

    // The attach window of a quote or survey (o: kind, id, title, viewer, onChange): what is on it,
    // an upload that attaches, and the library to attach from. Done, Escape, a new address hash or a
    // click outside close it and report the list to onChange.
    function attach(o) {
      addStyle();
      const kind = o.kind === "quote" ? "quote" : "survey";
      const id = str(o.id);
      let on = [];
      let lib = [];
      let loaded = false;
      const msg = el("div", { class: "pd-msg", role: "status" });
      const say = (text, bad) => {
        msg.textContent = text || "";
        msg.classList.toggle("bad", !!bad);
      };
      const onHead = el("h3");
      const onRows = el("div", { class: "pd-rows" });
      const libRows = el("div", { class: "pd-rows" });
      const find = el("input", { class: "pd-search", type: "search", placeholder: "Search cut sheets and catalogs", "aria-label": "Search cut sheets and catalogs" });
      const note = el("textarea", { maxlength: NOTE_MAX, placeholder: "Note (optional): what these are, e.g. lever trim cut sheet", "aria-label": "Note" });
      const picker = el("input", { type: "file", multiple: true, accept: ACCEPT, hidden: true });
      const choose = el("button", { class: "btn", type: "button", onclick: () => picker.click() }, "\u2B06 Choose files\u2026");
      const busy = el("div", { class: "pd-msg", role: "status" });
      const win = el("div", { class: "pd-win", role: "dialog", "aria-label": "Product information" },
        el("div", { class: "pd-top" }, el("h2", {}, "\u{1F4CE} Product information - " + str(o.title)),
          el("button", { class: "btn primary", type: "button", onclick: () => close() }, "Done")),
        msg, onHead,
        el("p", { class: "muted" }, "These go with the " + kind + " when it is e-mailed to the customer, and the customer can open them in their app."),
        onRows,
        el("div", { class: "pd-up" }, el("h3", {}, "\u2B06 Upload a new cut sheet or catalog"), note, choose, picker, busy),
        el("h3", {}, "From the library"), find, libRows);
      const shade = el("div", { class: "pd-shade", onclick: (e) => { if (e.target === shade) close(); } }, win);
      const key = (e) => { if (e.key === "Escape") close(); };

      function close() {
        if (!shade.isConnected) return;
        shade.remove();
        document.removeEventListener("keydown", key);
        window.removeEventListener("hashchange", close);
        if (typeof o.onChange === "function") o.onChange(on.slice());
      }

      function open(d) {
        const url = fileURL(d.id);
        if (typeof o.viewer === "function") o.viewer(url, d);
        else window.open(url, "_blank", "noopener");
      }

      function row(d, action) {
        return el("div", { class: "pd-row", "data-id": d.id },
          el("div", { class: "pd-icon", "aria-hidden": "true" }, kindIcon(d.ext)),
          el("div", { class: "pd-main" },
            el("button", { class: "pd-name", type: "button", onclick: () => open(d) }, str(d.name) || "Product information." + str(d.ext)),
            d.note ? el("div", { class: "pd-note" }, str(d.note)) : null,
            el("div", { class: "pd-meta" }, [sizeText(d.size), dateText(d.at)].filter(Boolean).join(" \u00b7 "))),
          el("div", { class: "pd-acts" }, action));
      }

      function draw() {
        const ids = on.map((d) => d.id);
        onHead.textContent = "On this " + kind + " (" + on.length + ")";
        if (!on.length) onRows.replaceChildren(el("p", { class: "muted" }, "Nothing yet - add one from the library below, or upload a new one."));
        else onRows.replaceChildren(...on.map((d) => row(d, el("button", { class: "btn", type: "button",
          onclick: () => setList(ids.filter((x) => x !== d.id)) }, "\u2715 Take off"))));
        if (!loaded) return libRows.replaceChildren(el("p", { class: "muted" }, "Loading\u2026"));
        if (!lib.length) return libRows.replaceChildren(el("p", { class: "muted" }, "The library is empty - upload one above."));
        libRows.replaceChildren(...search(lib, find.value).map((d) => row(d, ids.includes(d.id) ? el("span", {}, "\u2713 On it")
          : el("button", { class: "btn", type: "button", onclick: () => setList(ids.concat(d.id)) }, "\uFF0B Attach"))));
      }

      async function load() {
        const [a, b] = await Promise.all([call("/api/proddocs/of?kind=" + kind + "&id=" + encodeURIComponent(id)), call("/api/proddocs")]);
        if (a.ok) on = Array.isArray(a.data.docs) ? a.data.docs : [];
        if (b.ok) lib = Array.isArray(b.data.docs) ? b.data.docs : [];
        if (!a.ok || !b.ok) say((a.ok ? b : a).error, true);
        loaded = true;
        draw();
      }

      async function setList(ids) {
        const r = await postJSON("/api/proddocs/attach", { kind, id, docs: ids });
        if (!r.ok) return say(r.error, true);
        say("");
        on = Array.isArray(r.data.docs) ? r.data.docs : [];
        draw();
      }

      async function upload(files) {
        choose.disabled = true;
        say("");
        const { added, errors } = await sendFiles(files, note.value.trim(), kind + ":" + id, busy);
        choose.disabled = false;
        note.value = "";
        await load();
        if (errors.length) say(errors.join(" \u00b7 "), true);
        else say((added === 1 ? "1 file" : added + " files") + " added to this " + kind + " and kept in the library for next time.");
      }

      picker.addEventListener("change", () => {
        const files = Array.from(picker.files || []);
        picker.value = "";
        if (files.length) upload(files);
      });
      find.addEventListener("input", draw);
      document.addEventListener("keydown", key);
      window.addEventListener("hashchange", close);
      document.body.appendChild(shade);
      draw();
      load();
      return { close };
    }

    // The button that opens a record's attach window, with the record's count.
    function button(count, onclick) {
      return el("button", { class: "btn", type: "button", onclick }, buttonText(count));
    }

    return { library, attach, button, sizeText, dateText, kindIcon, search, failText, buttonText };
  })();

if (typeof module !== "undefined") module.exports = PDOCS;
