// Address look-up on every address form of the office, key shop and phone apps: typing a street
// offers real addresses under the field; picking one fills the street, suite, city, state and ZIP
// boxes around it the way typing does (input and change events), so each screen saves as always.
// Typing by hand keeps working whatever the look-up answers. Also the settings card where the
// Google key is saved or removed. Every address is taken below the page's base path RVB. Stored
// values, elements and the request headers come from the kit (in node, for the tests, by require).
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"));
(function (root) {
  "use strict";

  if (root && root.WDLAddr) return;

  const WAIT_MS = 280;
  const BLUR_MS = 150;
  const FRAME_MS = 2500;
  const SHOWN = 6;
  const NONE_FOUND = "No address found - keep typing, or type it in yourself.";
  const SKIP_TYPES = ["checkbox", "radio", "search", "date", "number", "file", "hidden", "button", "submit", "reset", "image", "color", "range"];
  const SECOND_LINE = ["addr2", "line2", "address2"];
  const ENDINGS = [
    ["street", ["addr1", "addr", "address", "street"]],
    ["city", ["city"]],
    ["state", ["state"]],
    ["zip", ["zip", "postcode", "postal"]],
  ];

  const base = () => (root && typeof root.RVB === "string" ? root.RVB : "");

  // ---- which field is which (pure over a few element members; node tests these) ----

  function fieldKind(el) {
    if (!el || !el.tagName) return "";
    const tag = el.tagName.toUpperCase();
    if (tag === "SELECT") return "select";
    if (tag !== "INPUT") return "";
    return SKIP_TYPES.includes(str(el.type).toLowerCase()) ? "" : "input";
  }

  // id, name, then the data- attributes, as [attribute, value].
  function attrValues(el) {
    const out = [];
    if (str(el.id)) out.push(["id", el.id]);
    const name = el.getAttribute ? el.getAttribute("name") : el.name;
    if (str(name)) out.push(["name", name]);
    for (const a of Array.from(el.attributes || [])) {
      if (!a.name.startsWith("data-")) continue;
      const v = str(a.value);
      if (v && v.length < 40 && !/^\d+$/.test(v)) out.push([a.name, v]);
    }
    return out;
  }

  // The role one attribute value gives: null (settles: no role), a role, or undefined (doesn't settle).
  function roleOfValue(attr, value) {
    const low = value.toLowerCase();
    if (SECOND_LINE.some((s) => low.includes(s))) return null;
    for (const [role, ends] of ENDINGS) {
      const end = ends.find((e) => low.endsWith(e));
      if (end) {
        const prefix = low.slice(0, low.length - end.length).replace(/[^a-z0-9]+$/, "");
        return { role, attr, prefix };
      }
    }
    return undefined;
  }

  function labelOf(el) {
    for (let p = el.parentElement; p; p = p.parentElement) if (p.tagName && p.tagName.toUpperCase() === "LABEL") return p;
    return null;
  }

  // A label's own text and that of its span and bold children, lower case.
  function labelText(label) {
    let t = "";
    for (const n of Array.from(label.childNodes || [])) {
      if (n.nodeType === 3) t += " " + n.textContent;
      else if (n.tagName && ["SPAN", "B"].includes(n.tagName.toUpperCase())) t += " " + n.textContent;
    }
    return t.replace(/\s+/g, " ").trim().toLowerCase();
  }

  function roleOfLabel(text) {
    if (/address (line )?2|suite/.test(text)) return null;
    if (/^(street address|address|address 1|street)\b/.test(text)) return { role: "street", attr: "label", prefix: "" };
    for (const role of ["city", "state"]) if (text.startsWith(role)) return { role, attr: "label", prefix: "" };
    if (text.startsWith("zip") || text.startsWith("postal")) return { role: "zip", attr: "label", prefix: "" };
    return null;
  }

  // The field's role {role, attr, prefix}, or null.
  function roleOf(el) {
    if (!fieldKind(el)) return null;
    for (const [attr, value] of attrValues(el)) {
      const r = roleOfValue(attr, value);
      if (r !== undefined) return r;
    }
    const label = labelOf(el);
    return label ? roleOfLabel(labelText(label)) : null;
  }

  function fieldsUnder(el, out) {
    for (const c of Array.from(el.children || [])) {
      if (fieldKind(c)) out.push(c);
      fieldsUnder(c, out);
    }
    return out;
  }

  function attrOf(el, attr) {
    if (attr === "id") return str(el.id);
    return str(el.getAttribute ? el.getAttribute(attr) : el[attr]);
  }

  function isSuite(el, role) {
    if (fieldKind(el) !== "input") return false;
    if (role.attr === "label") {
      const label = labelOf(el);
      return !!label && /address (line )?2|suite/.test(labelText(label));
    }
    const v = attrOf(el, role.attr).toLowerCase();
    return SECOND_LINE.some((s) => v.includes(s)) && v.startsWith(role.prefix);
  }

  // The city, state, ZIP and suite fields that belong with a street field.
  function siblings(street, role) {
    const out = { city: null, state: null, zip: null, suite: null };
    let at = street;
    for (let level = 1; level <= 8 && at.parentElement; level++) {
      at = at.parentElement;
      for (const f of fieldsUnder(at, [])) {
        if (f === street) continue;
        const r = roleOf(f);
        if (r && r.role !== "street" && !out[r.role] &&
            (role.attr === "label" || (r.attr === role.attr && r.prefix === role.prefix))) out[r.role] = f;
        else if (!r && !out.suite && isSuite(f, role)) out.suite = f;
      }
      if (out.city && out.state && out.zip) break;
      if (out.city && level >= 2) break;
    }
    return out;
  }

  // ---- typing and filling (pure; node tests these) ----

  function wantsLookup(value) {
    const v = str(value).trim();
    return v.length >= 4 && (/\d/.test(v) || / \w{3}/.test(v));
  }

  function makeToken(now, rand) {
    let r = "";
    while (r.length < 10) r += Math.floor(rand() * 36).toString(36);
    return "a" + now.toString(36) + r.slice(0, 10);
  }

  function fire(el, type) {
    const Ev = (el.ownerDocument && el.ownerDocument.defaultView && el.ownerDocument.defaultView.Event) || Event;
    el.dispatchEvent(new Ev(type, { bubbles: true }));
  }

  // Puts a value into a field as typing would; a select without a matching option stays as it is.
  function fillField(el, value) {
    if (!el) return false;
    let v = str(value);
    if (el.tagName.toUpperCase() === "SELECT") {
      const low = v.toLowerCase();
      const opt = Array.from(el.options || []).find((o) => str(o.value).toLowerCase() === low || str(o.text).trim().toLowerCase() === low);
      if (!opt) return false;
      v = opt.value;
    } else if (typeof el.maxLength === "number" && el.maxLength > 0) {
      v = v.slice(0, el.maxLength);
    }
    el.value = v;
    fire(el, "input");
    fire(el, "change");
    return true;
  }

  // Fills the fields from a picked address; the street text it wrote (or "" when only main went in).
  function applyPick(street, sib, addr, main) {
    if (!addr || !str(addr.addr1)) {
      fillField(street, main);
      return "";
    }
    const addr2 = str(addr.addr2);
    const streetText = str(addr.addr1) + (addr2 && !sib.suite ? " " + addr2 : "");
    if (sib.suite && addr2 && !str(sib.suite.value)) fillField(sib.suite, addr2);
    if (sib.city) fillField(sib.city, addr.city);
    if (sib.state) fillField(sib.state, addr.state);
    if (sib.zip) fillField(sib.zip, addr.zip);
    const line = sib.city
      ? streetText
      : [streetText, str(addr.city), (str(addr.state) + " " + str(addr.zip)).trim()].filter(Boolean).join(", ");
    fillField(street, line);
    return line;
  }

  // ---- the page ----

  function page(win) {
    const doc = win.document;
    const st = { field: null, role: null, list: null, sugs: [], hi: -1, timer: 0, token: "", provider: "", seq: 0, msg: "" };

    function close() {
      if (st.list) st.list.remove();
      st.list = null;
      st.sugs = [];
      st.hi = -1;
      st.msg = "";
    }

    function place() {
      if (!st.list || !st.field) return;
      const r = st.field.getBoundingClientRect();
      Object.assign(st.list.style, {
        left: r.left + win.scrollX + "px",
        top: r.bottom + win.scrollY + "px",
        width: Math.max(r.width, 280) + "px",
      });
    }

    function draw() {
      if (!st.sugs.length && !st.msg) return close();
      if (!st.list) {
        st.list = doc.createElement("div");
        st.list.className = "wdl-addr-list";
        st.list.setAttribute("role", "listbox");
        st.list.setAttribute("aria-label", "Addresses");
        Object.assign(st.list.style, {
          position: "absolute", zIndex: "10000", background: "#fff", border: "1px solid #b8c2cf",
          borderRadius: "6px", boxShadow: "0 6px 18px rgba(0,0,0,.18)", fontSize: "14px", color: "#13233a",
        });
        doc.body.appendChild(st.list);
      }
      st.list.replaceChildren();
      if (st.msg) {
        const m = doc.createElement("div");
        m.className = "wdl-addr-msg";
        m.setAttribute("role", "option");
        m.setAttribute("aria-disabled", "true");
        m.style.padding = "8px 10px";
        m.textContent = st.msg;
        st.list.appendChild(m);
      }
      st.sugs.forEach((s, i) => {
        const item = doc.createElement("div");
        item.className = "wdl-addr-item" + (i === st.hi ? " on" : "");
        item.setAttribute("role", "option");
        Object.assign(item.style, { padding: "6px 10px", cursor: "pointer", background: i === st.hi ? "#e4eefb" : "" });
        const b = doc.createElement("b");
        b.textContent = str(s.main);
        const sub = doc.createElement("div");
        sub.style.fontSize = "12px";
        sub.style.color = "#5b6878";
        sub.textContent = str(s.sub);
        item.append(b, sub);
        item.addEventListener("mousedown", (e) => e.preventDefault());
        item.addEventListener("click", () => pick(s));
        st.list.appendChild(item);
      });
      const foot = doc.createElement("div");
      foot.className = "wdl-addr-foot";
      Object.assign(foot.style, { padding: "4px 10px", fontSize: "11px", color: "#5b6878", borderTop: "1px solid #e3e8ee" });
      foot.textContent = "\u{1F4CD} " + (st.provider === "google" ? "Addresses by Google" : "Addresses \u00a9 OpenStreetMap") +
        " \u00b7 pick one to fill in the address";
      st.list.appendChild(foot);
      place();
    }

    async function lookUp(field) {
      const q = str(field.value).trim();
      if (!wantsLookup(q)) return close();
      if (!st.token) st.token = makeToken(Date.now(), Math.random);
      const seq = ++st.seq;
      let res;
      let ans = null;
      try {
        res = await win.fetch(base() + "/api/addr/suggest?q=" + encodeURIComponent(q) + "&s=" + encodeURIComponent(st.token));
        ans = await res.json().catch(() => null);
      } catch (e) {
        if (seq === st.seq && st.field === field) close();
        return;
      }
      if (seq !== st.seq || st.field !== field) return;
      if (ans && typeof ans.provider === "string") st.provider = ans.provider;
      if (!res.ok) {
        st.sugs = [];
        st.msg = (ans && str(ans.error)) || "The address look-up isn't answering right now - type the address in.";
      } else {
        st.sugs = (ans && Array.isArray(ans.list) ? ans.list : []).slice(0, SHOWN);
        st.msg = st.sugs.length ? "" : NONE_FOUND;
      }
      st.hi = -1;
      draw();
    }

    // How to find a field again after the screen redrew itself.
    function finder(el) {
      if (!el) return null;
      if (el.id) return () => doc.getElementById(el.id);
      const data = Array.from(el.attributes).find((a) => a.name.startsWith("data-"));
      const name = el.getAttribute("name");
      const sel = data ? "[" + data.name + '="' + CSS.escape(data.value) + '"]' : name ? '[name="' + CSS.escape(name) + '"]' : "";
      return () => (el.isConnected || !sel ? el : doc.querySelector(sel));
    }

    async function pick(s) {
      const field = st.field;
      const role = st.role;
      const token = st.token;
      st.token = "";
      close();
      if (!field || !role) return;
      const sib = siblings(field, role);
      const find = { street: finder(field) };
      for (const k of ["city", "state", "zip", "suite"]) find[k] = finder(sib[k]);
      let addr = s.addr || null;
      if (!addr) {
        try {
          const res = await win.fetch(base() + "/api/addr/place?id=" + encodeURIComponent(str(s.id)) + "&s=" + encodeURIComponent(token));
          addr = res.ok ? await res.json() : null;
        } catch (e) {
          addr = null;
        }
      }
      const now = {};
      for (const k of Object.keys(find)) now[k] = find[k] ? find[k]() : null;
      const street = now.street || field;
      const line = applyPick(street, now, addr, s.main);
      if (!line) return;
      street.title = "\u{1F4CD} Address found: " + (str(addr.formatted) || line);
      street.style.outline = "2px solid #2e9e44";
      win.setTimeout(() => {
        street.style.outline = "";
      }, FRAME_MS);
    }

    doc.addEventListener("input", (e) => {
      const el = e.target;
      if (!e.isTrusted) return;
      const role = roleOf(el);
      if (!role || role.role !== "street") return;
      el.setAttribute("autocomplete", "off");
      if (st.field !== el) {
        close();
        st.token = "";
        st.field = el;
      }
      st.role = role;
      win.clearTimeout(st.timer);
      st.timer = win.setTimeout(() => lookUp(el), WAIT_MS);
    }, true);

    doc.addEventListener("keydown", (e) => {
      if (!st.list || e.target !== st.field) return;
      const n = st.sugs.length;
      if (e.key === "ArrowDown" && n) {
        st.hi = (st.hi + 1) % n;
        draw();
        e.preventDefault();
      } else if (e.key === "ArrowUp" && n) {
        st.hi = (st.hi - 1 + n) % n;
        draw();
        e.preventDefault();
      } else if (e.key === "Enter" && st.hi >= 0 && st.hi < n) {
        e.preventDefault();
        pick(st.sugs[st.hi]);
      } else if (e.key === "Escape") {
        close();
      }
    }, true);

    doc.addEventListener("focusout", (e) => {
      if (e.target !== st.field) return;
      const field = st.field;
      win.setTimeout(() => {
        if (doc.activeElement !== field) close();
      }, BLUR_MS);
    }, true);

    win.addEventListener("scroll", place, true);
    win.addEventListener("resize", place);
  }

  // ---- the settings card ----

  const CARD_ID = "wdlAddrCard";

  function cardHtml() {
    return '<div class="card" id="' + CARD_ID + '"><h3>\u{1F4CD} Address look-up</h3><p class="muted">Loading\u2026</p></div>';
  }

  function bindCard(win, scope) {
    const doc = win.document;
    const card = (scope && scope.querySelector ? scope : doc).querySelector("#" + CARD_ID);
    if (!card) return;
    const el = elIn.bind(null, doc);

    function draw(state, msg, bad) {
      const google = !!(state && state.google);
      const key = el("input", { type: "password", autocomplete: "off", spellcheck: "false", class: "wdl-addr-key",
        placeholder: google ? "A key is saved - paste a new one to replace it" : "AIza\u2026 (a Google Maps API key)" });
      const out = el("p", { class: "msgline" + (bad ? " bad" : ""), role: "status" }, msg || "");
      const saveBtn = el("button", { type: "button", class: "btn primary" }, "Save key");
      saveBtn.addEventListener("click", () => {
        if (!key.value.trim()) return key.focus();
        saveBtn.disabled = true;
        saveBtn.textContent = "Checking the key\u2026";
        post(key.value);
      });
      const offBtn = google ? el("button", { type: "button", class: "btn" }, "Use OpenStreetMap instead") : null;
      if (offBtn) offBtn.addEventListener("click", () => {
        if (win.confirm("Stop using Google for the address look-up (OpenStreetMap is used instead)?")) post("");
      });
      card.replaceChildren(
        el("h3", {}, "\u{1F4CD} Address look-up"),
        el("p", {}, "Typing a street address in an address form offers real addresses to pick, and picking one fills in the street, city, state and ZIP. Every program and phone of the shop uses it."),
        el("p", {}, "Now using: ", el("b", {}, google ? "Google Maps" : "OpenStreetMap (free, no key)"),
          google ? null : el("span", { class: "muted" }, " - Google knows more house numbers and business names.")),
        el("label", {}, "Google Maps API key (with Places API (New) turned on)", key),
        el("div", { class: "row" }, saveBtn, offBtn),
        out,
        el("p", { class: "muted" }, "To get a key: in Google's cloud console, make a project, turn on Places API (New) and billing, then make an API key restricted to that API. Each address picked is one Google look-up; a shop adding customers normally stays inside Google's free monthly amount."));
    }

    async function post(value) {
      let res;
      try {
        res = await win.fetch(base() + "/api/addr/settings", requestInit({ method: "POST", body: { googleKey: value } }));
      } catch (e) {
        return draw(last, "Nothing was saved - the program isn't answering.", true);
      }
      const ans = await res.json().catch(() => null);
      if (!res.ok) return draw(last, (ans && str(ans.error)) || "Not saved.", true);
      last = ans;
      draw(ans, ans && ans.google ? "\u2713 Google Maps key works and is saved." : "Using OpenStreetMap.");
    }

    let last = null;
    win.fetch(base() + "/api/addr/settings")
      .then((r) => (r.ok ? r.json() : null))
      .then((ans) => {
        last = ans;
        draw(ans, ans ? "" : "The address look-up settings couldn't be read.", !ans);
      }, () => draw(null, "The address look-up settings couldn't be read.", true));
  }

  const api = { roleOf, siblings, cardHtml, bindCard: (scope) => bindCard(root, scope) };
  if (typeof module !== "undefined" && module.exports) {
    module.exports = Object.assign({}, api, { wantsLookup, makeToken, fillField, applyPick });
  }
  if (root && root.document) {
    root.WDLAddr = Object.freeze(api);
    page(root);
  }
})(typeof window !== "undefined" ? window : undefined);
