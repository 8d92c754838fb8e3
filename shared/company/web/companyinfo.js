"use strict";
// Company Info: the shop's two logos and its details, shared by the key shop and dispatch web
// apps. CompanyInfo.render(container, hooks) draws the screen; the hooks carry what differs
// between the apps (who saves, who may change, the program's name, the page's header logo).
// The pure helpers below it are loaded by node for their tests. Stored values, elements and the
// request headers come from the kit (in node by require, in a page it is loaded first).
if (typeof module !== "undefined") Object.assign(globalThis, require("../../webui/kit.js"));
(function (root) {
  const FIELDS = [
    { key: "name", label: "Company name", placeholder: "Acme Lock & Key" },
    { key: "license", label: "License #", placeholder: "LS-123456" },
    { key: "phone", label: "Phone number", placeholder: "(555) 010-0100" },
    { key: "addr1", label: "Street address", placeholder: "123 Main St" },
    { key: "addr2", label: "Suite / unit / PO box", placeholder: "Suite 4" },
    { key: "city", label: "City", placeholder: "Springfield" },
    { key: "state", label: "State", placeholder: "IL" },
    { key: "zip", label: "ZIP", placeholder: "62701" },
    { key: "email", label: "Contact email", placeholder: "office@example.com" },
  ];
  const SAVE_AFTER_MS = 900;
  const MAX_PICK_BYTES = 20 * 1024 * 1024;
  const MAX_SIDE = 1200;
  const DEFAULT_NAME = "Your Company Name";
  const MSG_CLASH = "Company Info was just changed on another computer - here is the latest. Type your change again.";

  // The nine fields as typed, from a stored profile (a value that isn't text counts as empty).
  function fieldValues(data) {
    const out = {};
    for (const f of FIELDS) out[f.key] = str(data && data[f.key]);
    return out;
  }

  // The company block as printed: name, address lines, phone · e-mail, licence.
  function printBlock(values, defaultName) {
    const v = {};
    for (const f of FIELDS) v[f.key] = str(values && values[f.key]).trim();
    const lines = [];
    if (v.addr1) lines.push(v.addr1);
    if (v.addr2) lines.push(v.addr2);
    const sz = (v.state + " " + v.zip).trim();
    const city = sz ? (v.city ? v.city + ", " + sz : sz) : v.city;
    if (city) lines.push(city);
    const reach = [v.phone, v.email].filter(Boolean).join(" \u00b7 ");
    if (reach) lines.push(reach);
    if (v.license) lines.push("License # " + v.license);
    return { name: v.name || defaultName || DEFAULT_NAME, lines };
  }

  // What PUT /api/company gets: the nine fields trimmed, when, and who.
  function saveBody(rev, values, by, now) {
    const data = {};
    for (const f of FIELDS) data[f.key] = str(values && values[f.key]).trim();
    data.updated = (now || new Date()).toISOString();
    data.by = by;
    return { rev: str(rev), data };
  }

  // Whether each logo is the shop's own ("own"), borrowed from the other one ("other") or absent.
  function logoStates(data) {
    const app = !!str(data && data.logo);
    const print = !!str(data && data.printLogo);
    return {
      app: app ? "own" : print ? "other" : "none",
      print: print ? "own" : app ? "other" : "none",
      any: app || print,
    };
  }

  const OTHER = { app: "print", print: "app" };

  function savedText(kind, states) {
    if (states[OTHER[kind]] !== "own") return "Logo saved - used in the app and on printouts & emails.";
    return kind === "print" ? "Printout & email logo saved." : "App logo saved.";
  }

  function removeQuestion(kind, states) {
    let q = "Remove the " + (kind === "print" ? "printout & email" : "app") + " logo? ";
    if (states[OTHER[kind]] === "own") {
      q += "The " + (kind === "print" ? "app" : "printout") + " logo is used there instead.";
    } else {
      q += (kind === "print" ? "Documents will have no logo" : "The app shows the Tessary logo") + " until one is uploaded.";
    }
    return q + " The removed logo is kept in the backups folder.";
  }

  // Why a picked file can't be a logo; "" when it may be.
  function pickProblem(file) {
    const type = str(file && file.type);
    const name = str(file && file.name);
    if (!type.startsWith("image/") && !/\.(png|jpe?g|gif|webp|bmp|svg)$/i.test(name)) {
      return "Pick a picture file (PNG, JPG, GIF, WebP, BMP or SVG).";
    }
    if (Number(file.size) > MAX_PICK_BYTES) return "That picture is over 20 MB - pick a smaller one.";
    return "";
  }

  // The drawn size: the longer side at most 1200 pixels, never enlarged; 1000 × 1000 unknown.
  function fitSize(w, h) {
    if (!(w > 0) || !(h > 0)) return { w: 1000, h: 1000 };
    const scale = Math.min(1, MAX_SIDE / Math.max(w, h));
    return { w: Math.max(1, Math.round(w * scale)), h: Math.max(1, Math.round(h * scale)) };
  }

  // Appended to the logo addresses, so that any logo change fetches both pictures anew.
  function logoQuery(answer) {
    const d = (answer && answer.data) || {};
    return "?a=" + encodeURIComponent(str(d.logo)) + "&p=" + encodeURIComponent(str(d.printLogo)) +
      "&h=" + (answer && answer.hasLogo ? 1 : 0);
  }

  function when(v) {
    const d = new Date(v);
    return isNaN(d) ? str(v) : d.toLocaleString();
  }

  function lastChanged(data) {
    if (!str(data && data.updated)) return "";
    return "Last changed " + when(data.updated) + (str(data.by) ? " by " + data.by : "") + ".";
  }

  function uploadedText(at, by) {
    return "Uploaded " + when(at) + (str(by) ? " by " + by : "");
  }

  // The programs carry no ".exe" here, so neither does the name the page asks to run.
  function notServedText(exe) {
    return "Run " + (exe || "TessaryBitwell") + " to change settings.";
  }

  const helpers = { FIELDS, fieldValues, printBlock, saveBody, logoStates, savedText, removeQuestion, pickProblem,
    fitSize, logoQuery, lastChanged, uploadedText, notServedText };
  if (typeof module !== "undefined" && module.exports) module.exports = helpers;
  if (typeof document === "undefined") return;

  // ---- the screen ----

  function plainRequest(url, opts) {
    return fetch(url, requestInit(Object.assign({}, opts || {}, { cache: "no-store" })));
  }

  async function errorOf(res) {
    const t = await res.text().catch(() => "");
    try {
      const j = JSON.parse(t);
      if (j && typeof j.error === "string" && j.error) return j.error;
    } catch (e) {
      /* plain text */
    }
    return "";
  }

  // The screen's state outlives a redraw of its container, so a save waiting for the typing to
  // stop still goes out with what was typed.
  const live = { answer: null, values: null, saved: null, timer: null, saving: false, again: false, msg: null,
    hooks: null, box: null, loading: null, gen: 0 };

  function hook(name, fallback) {
    const h = live.hooks || {};
    return typeof h[name] === "function" ? h[name] : fallback;
  }
  const request = (url, opts) => hook("request", plainRequest)(url, opts);
  const by = () => str(hook("by", () => "Key shop")()) || "Key shop";
  const mayEdit = () => !!hook("canEdit", () => true)();

  function say(text, kind) {
    live.msg = text ? { text, kind: kind || "" } : null;
    const line = live.box && live.box.querySelector("#ciMsg");
    if (line) {
      line.textContent = text || "";
      line.className = "msgline" + (kind ? " " + kind : "");
    }
  }

  function trimmedValues(v) {
    return JSON.stringify(FIELDS.map((f) => str(v && v[f.key]).trim()));
  }
  const dirty = () => live.values && trimmedValues(live.values) !== trimmedValues(live.saved);

  function took(answer) {
    live.answer = answer && typeof answer === "object" ? answer : { data: {}, rev: "", hasLogo: false };
    if (!live.answer.data || typeof live.answer.data !== "object") live.answer.data = {};
    live.values = fieldValues(live.answer.data);
    live.saved = fieldValues(live.answer.data);
    hook("onProfile", () => {})(live.answer);
  }

  async function load() {
    if (!live.loading) {
      live.loading = (async () => {
        try {
          const res = await request("/api/company");
          if (res.ok) took(await res.json());
          else if (!live.answer) say((await errorOf(res)) || "Company Info could not be loaded.", "bad");
        } catch (e) {
          if (!live.answer) say("Company Info could not be loaded.", "bad");
        }
      })();
    }
    try {
      await live.loading;
    } finally {
      live.loading = null;
    }
  }

  function later() {
    clearTimeout(live.timer);
    live.timer = setTimeout(save, SAVE_AFTER_MS);
  }

  async function save() {
    clearTimeout(live.timer);
    live.timer = null;
    if (live.saving) {
      live.again = true;
      return;
    }
    if (!live.answer || !dirty()) return;
    live.saving = true;
    const body = saveBody(live.answer.rev, live.values, by());
    let res = null;
    try {
      res = await request("/api/company", { method: "PUT", body });
    } catch (e) {
      res = null;
    }
    live.saving = false;
    if (res && res.status === 200) {
      const j = await res.json().catch(() => ({}));
      live.answer.rev = str(j.rev);
      Object.assign(live.answer.data, body.data);
      live.saved = fieldValues(body.data);
      say("Company Info saved.", "good");
      const lc = live.box && live.box.querySelector("#ciChanged");
      if (lc) lc.textContent = lastChanged(live.answer.data);
      if (live.again) {
        live.again = false;
        save();
      }
      return;
    }
    live.again = false;
    if (res && res.status === 409) {
      const cur = await res.json().catch(() => null);
      if (cur && (cur.data || cur.unreadable)) took(cur);
      else await load();
      say(cur && cur.unreadable ? str(cur.error) : MSG_CLASH, "bad");
      draw();
      return;
    }
    say((res && (await errorOf(res))) || "Company Info could not be saved.", "bad");
  }

  // Draws the picture at most 1200 pixels on its longer side, as PNG and as JPEG on white.
  function redraw(file) {
    return new Promise((resolve, reject) => {
      const url = URL.createObjectURL(file);
      const img = new Image();
      img.onload = () => {
        try {
          const { w, h } = fitSize(img.naturalWidth, img.naturalHeight);
          const c = document.createElement("canvas");
          c.width = w;
          c.height = h;
          const g = c.getContext("2d");
          g.drawImage(img, 0, 0, w, h);
          const png = c.toDataURL("image/png");
          g.globalCompositeOperation = "destination-over";
          g.fillStyle = "#fff";
          g.fillRect(0, 0, w, h);
          const jpg = c.toDataURL("image/jpeg", 0.92);
          resolve({ png, jpg });
        } catch (e) {
          reject(e);
        } finally {
          URL.revokeObjectURL(url);
        }
      };
      img.onerror = () => {
        URL.revokeObjectURL(url);
        reject(new Error("unreadable"));
      };
      img.src = url;
    });
  }

  async function upload(kind, file) {
    const problem = pickProblem(file);
    if (problem) return say(problem, "bad");
    let pics;
    try {
      pics = await redraw(file);
    } catch (e) {
      return say("That picture couldn't be opened.", "bad");
    }
    // Details typed and not yet saved go first: the profile is read again after the upload.
    if (live.timer) await save();
    const states = logoStates(live.answer.data);
    say("Saving the logo\u2026");
    const now = new Date();
    let res = null;
    try {
      res = await request("/api/company/logo", { method: "POST", body: { png: pics.png, jpg: pics.jpg, kind,
        stamp: now.getTime().toString(36), by: by(), at: now.toISOString() } });
    } catch (e) {
      res = null;
    }
    if (!res || !res.ok) return say((res && (await errorOf(res))) || "The logo could not be saved.", "bad");
    await load();
    say(savedText(kind, states), "good");
    draw();
  }

  async function remove(kind) {
    if (!confirm(removeQuestion(kind, logoStates(live.answer.data)))) return;
    if (live.timer) await save();
    let res = null;
    try {
      res = await request("/api/company/logo?kind=" + kind, { method: "DELETE" });
    } catch (e) {
      res = null;
    }
    if (!res || !res.ok) return say("The logo could not be removed.", "bad");
    await load();
    say("Logo removed.", "good");
    draw();
  }

  function logoBox(kind, states, edit) {
    const d = live.answer.data;
    const print = kind === "print";
    const q = logoQuery(live.answer);
    const file = el("input", { type: "file", id: "ciFile-" + kind, accept: "image/*", hidden: true,
      onchange: () => {
        const f = file.files && file.files[0];
        file.value = "";
        if (f) upload(kind, f);
      } });
    const pick = (label) => el("button", { class: "btn", type: "button", id: "ciPick-" + kind, onclick: () => file.click() }, label);
    const own = states[kind] === "own";
    const about = own
      ? el("p", { class: "muted", id: "ciAbout-" + kind }, uploadedText(print ? d.printLogoAt : d.logoAt, print ? d.printLogoBy : d.logoBy))
      : states[kind] === "other"
        ? el("p", { class: "muted", id: "ciAbout-" + kind }, "Using the " + (print ? "app" : "printout") +
          " logo - upload one to use a different logo here.")
        : null;
    return el("div", { class: "cilogo", "data-kind": kind, style: { flex: "1", minWidth: "220px" } },
      el("b", {}, print ? "\u{1F5A8} Printout & email logo" : "\u{1F5A5} App logo"),
      el("p", { class: "muted" }, print ? "Quotes, invoices, PDFs and emails - always on white." : "Top corner of the app."),
      el("div", { style: { background: print ? "#fff" : "#13233a", padding: "10px", borderRadius: "6px",
        border: "1px solid #ccd", textAlign: "center" } },
      states.any ? el("img", { alt: "", src: (print ? "company/logo_print.jpg" : "company/logo.png") + q,
        style: { maxWidth: "100%", maxHeight: "80px" } }) : null),
      about,
      edit ? file : null,
      edit ? (own ? [pick("Replace\u2026"), el("button", { class: "btn", type: "button", id: "ciRemove-" + kind,
        onclick: () => remove(kind) }, "Remove")] : pick("Upload\u2026")) : null);
  }

  function drawPreview(box) {
    const b = printBlock(live.values, live.answer.defaultName);
    const q = logoQuery(live.answer);
    const block = el("div", { id: "ciBlock" }, el("b", {}, b.name), ...b.lines.map((l) => el("div", {}, l)));
    if (logoStates(live.answer.data).any) {
      box.replaceChildren(el("img", { alt: "", src: "company/logo_print.jpg" + q, style: { maxHeight: "60px" } }), block);
    } else {
      box.replaceChildren(block);
    }
  }

  function draw() {
    const box = live.box;
    if (!box) return;
    // Boxes of an earlier drawing may still report a change as they go; only these count.
    const gen = ++live.gen;
    const current = () => gen === live.gen;
    // A profile that is there but can't be read is said so and can't be changed here.
    if (live.answer.unreadable) live.msg = { text: str(live.answer.error), kind: "bad" };
    const edit = mayEdit() && !live.answer.unreadable;
    const states = logoStates(live.answer.data);
    const intro = el("p", {}, "Your company's logo and details. They go in the top corner of the app and on key records, " +
      "tickets, quotes, invoices and their PDFs. Shared by every computer using this data folder, and by both " +
      "Tessary Bitwell and Tessary Zuriredu - change them in either one.");
    const msg = el("div", { id: "ciMsg", class: "msgline" + (live.msg && live.msg.kind ? " " + live.msg.kind : ""),
      role: "status" }, live.msg ? live.msg.text : "");
    const logos = el("div", { class: "card", id: "ciLogos" }, el("h3", {}, "Company logo"),
      states.any ? null : el("p", { class: "muted" }, "No logo yet - the screens show the Tessary logo and documents have none."),
      el("div", { style: { display: "flex", gap: "16px", flexWrap: "wrap" } }, logoBox("app", states, edit), logoBox("print", states, edit)));
    const preview = el("div", { id: "ciPreview" });
    const inputs = FIELDS.map((f) => {
      const input = el("input", { id: "ci-" + f.key, type: f.key === "email" ? "email" : "text", placeholder: f.placeholder,
        autocomplete: "off", disabled: !edit });
      input.value = input.defaultValue = live.values[f.key];
      input.addEventListener("input", () => {
        if (!current()) return;
        live.values[f.key] = input.value;
        drawPreview(preview);
        later();
      });
      input.addEventListener("change", () => {
        if (!current()) return;
        live.values[f.key] = input.value;
        save();
      });
      return el("label", { style: { display: "block", margin: "4px 0" } }, el("span", { style: { display: "block" } }, f.label), input);
    });
    const details = el("div", { class: "card", id: "ciDetails" }, el("h3", {}, "Company details"), inputs,
      el("p", { class: "muted" }, "Saved automatically. Blank fields are left off the printouts."),
      el("p", { class: "muted", id: "ciChanged" }, lastChanged(live.answer.data)));
    drawPreview(preview);
    box.replaceChildren(intro, msg, logos, details, el("div", { class: "card" }, el("h3", {}, "How it looks on printouts"), preview));
  }

  // Draws Company Info into container. hooks: served (bool), exe (program file name), by(),
  // canEdit(), request(url, opts) → Response, onProfile(answer) after every load.
  async function render(container, hooks) {
    live.hooks = hooks || {};
    const served = live.hooks.served !== undefined ? !!live.hooks.served : /^https?:$/.test(location.protocol);
    const box = el("div", { class: "companyinfo", id: "companyInfo" });
    container.appendChild(box);
    live.box = box;
    if (!served) {
      box.appendChild(el("p", {}, notServedText(live.hooks.exe)));
      return;
    }
    // A redraw while a save waits sends it now, so nothing typed is lost.
    if (live.timer) save();
    const held = !!live.answer;
    if (!held) {
      box.appendChild(el("p", { class: "muted" }, "Loading Company Info\u2026"));
      await load();
      if (live.box !== box) return;
      if (!live.answer) {
        box.replaceChildren(el("div", { id: "ciMsg", class: "msgline bad", role: "status" }, live.msg ? live.msg.text : ""));
        return;
      }
    }
    draw();
    // Drawn from the copy held: brought up to date, unless something typed waits meanwhile.
    if (held && !live.timer && !live.saving) {
      const rev = live.answer.rev;
      let j = null;
      try {
        const res = await request("/api/company");
        if (res.ok) j = await res.json();
      } catch (e) {
        j = null;
      }
      if (j && j.rev !== rev && live.box === box && !live.timer && !live.saving && !dirty()) {
        took(j);
        draw();
      }
    }
  }

  // Loads the profile (for the header logo at start) without drawing; gives the answer.
  async function loadOnly(hooks) {
    if (hooks) live.hooks = hooks;
    await load();
    return live.answer;
  }

  root.CompanyInfo = Object.assign({ render, load: loadOnly }, helpers);
})(typeof window !== "undefined" ? window : globalThis);
