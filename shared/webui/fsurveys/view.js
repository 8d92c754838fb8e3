// Door-and-lock surveys for the office, served as fsurveys.js joined from this folder's parts: the list, one survey in full, printing, and changing any
// part of it. One file for the dispatch app, the key shop app and the field setup page; the host
// mounts it into an element with its route prefix. Every survey text was typed on a phone, so it
// always goes in as text. A save sends what this page changed together with the survey as it was
// loaded (its base); the server merges the two, so a technician saving at the same time keeps theirs.
var FSV =
  (typeof FSV !== "undefined" && FSV) ||
  (function () {
    "use strict";

    const arr = (v) => (Array.isArray(v) ? v : []);
    const obj = (v) => (v && typeof v === "object" && !Array.isArray(v) ? v : {});
    const isNum = (v) => typeof v === "number" && isFinite(v);
    const plural = (n, w) => n + " " + w + (n === 1 ? "" : "s");

    // ---- pure helpers (node tests these) ----

    // A survey value as text: numbers written out, other non-texts empty.
    function sv(o, k) {
      const v = o && typeof o === "object" ? o[k] : undefined;
      if (typeof v === "string") return v.trim();
      if (isNum(v)) return String(v);
      return "";
    }
    const join = (sep, parts) => parts.map((p) => str(p).trim()).filter(Boolean).join(sep);

    // Money shown and typed dollars read as every screen does (money.js, joined before this part).
    const { money, dollarsAsCents, lineCents } = globalThis;

    // Phone numbers: "(512)555-1234 x9"; anything holding a letter, or not 10 digits, as typed.
    function phone(v) {
      let s = str(v).trim();
      let ext = "";
      const m = s.match(/\s*(?:x|ext\.?|extension)\s*(\d+)$/i);
      if (m) {
        ext = " x" + m[1];
        s = s.slice(0, m.index).trim();
      }
      if (/[a-z]/i.test(s)) return str(v).trim();
      let d = s.replace(/\D/g, "");
      if (d.length === 11 && d[0] === "1") d = d.slice(1);
      if (d.length !== 10) return str(v).trim();
      return "(" + d.slice(0, 3) + ")" + d.slice(3, 6) + "-" + d.slice(6) + ext;
    }

    // A typed price: dollars to whole cents; empty removes it (null); other text keeps the old one.
    function typedPrice(text, old) {
      const c = dollarsAsCents(str(text), { negative: false });
      return Number.isNaN(c) ? old : c;
    }

    // Quantities: hardware whole, labor to two decimals; 1 when not a number or 0; 1 to 999.
    function typedQty(text, labor) {
      let n = Number(str(text).trim());
      if (!isFinite(n) || !n) n = 1;
      n = labor ? Math.round(n * 100) / 100 : Math.round(n);
      return Math.min(999, Math.max(1, n));
    }

    // The next door: a number after a number, nothing after anything else.
    function nextDoor(door) {
      const d = str(door).trim();
      return /^\d+$/.test(d) ? String(Number(d) + 1) : "";
    }

    const COPY_SKIP = ["id", "photos", "door", "location", "notes", "imported", "importedAt", "importedBy", "importedDoor",
      "createdBy", "condition", "existingKey", "newKey", "acNotes"];

    // A new opening: from nothing, or a copy of a model (the keys of this very door left out).
    function newOpening(id, model, copy) {
      const o = {};
      if (copy && model) for (const [k, v] of Object.entries(model)) if (!COPY_SKIP.includes(k)) o[k] = JSON.parse(JSON.stringify(v));
      o.id = id;
      if (model) {
        const d = nextDoor(model.door);
        if (d) o.door = d;
        if (model.floor !== undefined) o.floor = model.floor;
      }
      return o;
    }

    // An opening as its edit form starts: a copy, with an older `newHardware` text moved into the notes.
    function forEdit(o) {
      const w = JSON.parse(JSON.stringify(o || {}));
      if (str(w.newHardware).trim()) {
        const n = str(w.notes).trim();
        w.notes = n + (n ? "\n" : "") + "New hardware: " + str(w.newHardware).trim();
        w.newHardware = "";
      }
      return w;
    }

    // "Delete door 7 and its 2 photos from the survey?"
    function deleteQuestion(o) {
      const n = arr(o && o.photos).length;
      return (sv(o, "door") ? "Delete door " + sv(o, "door") : "Delete this opening") + (n ? " and its " + plural(n, "photo") : "") + " from the survey?";
    }

    const LOCK_KEYS = ["lockType", "lockBrand", "lockModel", "lockFunction", "finish", "backset"];

    // An opening as the form leaves it: lock entries without a field and items without text go.
    function cleanOpening(w) {
      const o = Object.assign({}, w);
      for (const k of ["extraLocks", "recExtraLocks"]) {
        if (!(k in o)) continue;
        o[k] = arr(o[k]).map((e) => {
          const r = {};
          for (const f of LOCK_KEYS) if (str(obj(e)[f]).trim()) r[f] = str(obj(e)[f]).trim();
          return r;
        }).filter((r) => Object.keys(r).length);
      }
      for (const k of ["labor", "addParts"]) {
        if (!(k in o)) continue;
        o[k] = arr(o[k]).map((it) => {
          const r = Object.assign({}, obj(it), { text: str(obj(it).text).trim() });
          if (k === "addParts") {
            if (str(r.no).trim()) r.no = str(r.no).trim();
            else delete r.no;
          }
          return r;
        }).filter((r) => r.text);
      }
      return o;
    }

    // What a save sends: no page-only members; photos and plans as {id, caption}.
    function plain(s) {
      const c = JSON.parse(JSON.stringify(s || {}));
      delete c._cust;
      delete c._order;
      const pic = (p) => ({ id: str(obj(p).id), caption: str(obj(p).caption) });
      if (Array.isArray(c.plans)) c.plans = c.plans.map(pic);
      for (const o of arr(c.openings)) if (o && Array.isArray(o.photos)) o.photos = o.photos.map(pic);
      return c;
    }

    const qtyOf = (v) => (isNum(v) && v >= 1 ? v : 1);
    // Quantity × price in whole cents, as the printed report rounds it.
    const amount = lineCents;

    // "Rekey / re-pin: 4 · Replace lock: 1": each work with the openings' quantities added up.
    function workSummary(openings) {
      const sums = new Map();
      for (const o of arr(openings)) {
        const a = sv(o, "action");
        if (!a || a === "No work") continue;
        const n = Number(sv(o, "qty"));
        sums.set(a, (sums.get(a) || 0) + (isFinite(n) && n ? n : 1));
      }
      return [...sums].map(([a, n]) => a + ": " + n).join(" · ");
    }

    function recOn(s) {
      if (typeof s.incRec === "boolean") return s.incRec;
      return arr(s.openings).some((o) => o && typeof o === "object" && (
        Object.keys(o).some((k) => k.startsWith("rec") && k !== "recExtraLocks" && sv(o, k) && sv(o, k) !== "None") ||
        arr(o.recExtraLocks).some((e) => e && typeof e === "object" && !Array.isArray(e)) || sv(o, "newKey") !== ""));
    }
    function laborOn(s) {
      if (typeof s.incLabor === "boolean") return s.incLabor;
      return arr(s.openings).some((o) => o && arr(o.labor).some((e) => e && typeof e === "object" && !Array.isArray(e)));
    }

    const twin = (p, k) => (p ? p + k[0].toUpperCase() + k.slice(1) : k);

    function doorSize(o) {
      return join(" x ", [sv(o, "width") && sv(o, "width") + " wide", sv(o, "height") && sv(o, "height") + " tall"]);
    }
    function stile(o) {
      const s = sv(o, "stileWidth");
      const m = sv(o, "doorMaterial");
      if (!s || s.toLowerCase().startsWith("n/a") || (m && m !== "Aluminum storefront")) return "";
      return s;
    }

    // The hardware rows of an opening as the page shows them: " · " between parts, "None" dropped
    // from the main rows, "× n" for more than one cylinder.
    function hwRows(o, p) {
      const rows = [];
      const g = (k) => sv(o, twin(p, k));
      const noNone = (v) => (v === "None" ? "" : v);
      const add = (k, v) => v && rows.push({ k, v });
      add("Lock", join(" · ", [g("lockBrand"), g("lockModel"), g("lockType")].map(noNone)));
      add("Function", g("lockFunction"));
      add("Finish", g("finish"));
      if (!p) add("Backset", sv(o, "backset"));
      const q = Number(g("qty"));
      const cyl = noNone(g("cylinder"));
      add("Cylinder", cyl && q > 1 ? cyl + " × " + g("qty") : cyl);
      // Numbered over the lock objects only, as the report numbers them.
      arr(o[p ? "recExtraLocks" : "extraLocks"]).filter((e) => e && typeof e === "object" && !Array.isArray(e)).forEach((e, i) => {
        add("Lock " + (i + 2), join(" · ", [sv(e, "lockBrand"), sv(e, "lockModel"), sv(e, "lockType"), sv(e, "lockFunction"),
          sv(e, "finish"), sv(e, "backset") && "backset " + sv(e, "backset")]));
      });
      const mfr = noNone(g("closerMfr"));
      add("Closer", join(" · ", [mfr, g("closerModel"), !p && !sv(o, "closerMfr") ? sv(o, "closer") : "",
        !p && o.closerAdjust === true ? "needs adjustment" : ""]));
      if (!p && o.doorAdjust === true) add("Door", "needs adjustment");
      add("Hardware notes", g("lockNotes"));
      const acc = g("access");
      if (acc && acc !== "None") {
        add("Access control", join(" · ", [acc, g("acSystem")]));
        add("Electric locking", join(" · ", [noNone(g("acLock")), g("acFail"), g("acVoltage")]));
        add("Power transfer", g("acPower"));
        add("Request to exit", g("acRex"));
        add("Door position switch", g("acDps"));
        add("Access control notes", g("acNotes"));
      }
      add("Keyway", g("keyway"));
      if (!p) add("Key stamp now", sv(o, "existingKey"));
      else add("Should be keyed to", sv(o, "newKey"));
      add("Keying notes", g("keyNotes"));
      return rows;
    }

    // The item lines of an opening card and the total of the priced ones.
    function itemLines(items) {
      let total = 0;
      let priced = false;
      const lines = arr(items).filter((it) => it && typeof it === "object").map((it) => {
        const q = qtyOf(it.qty);
        const has = isNum(it.price);
        if (has) {
          priced = true;
          total += amount(q, it.price);
        }
        return join(" · ", [(q > 1 ? q + " × " : "") + str(it.text), it.no ? "Part # " + str(it.no) : "",
          has ? money(it.price) + " each" + (q > 1 ? " = " + money(amount(q, it.price)) : "") : ""]);
      });
      return { lines, total, priced };
    }

    // The customer of a shown survey: the key system's when the answer named one, else the survey's own.
    function custOf(s) {
      const c = obj(s._cust);
      const own = obj(s.customer);
      return { name: str(c.name).trim() || sv(own, "name"), site: str(c.name).trim() ? str(c.site).trim() : sv(own, "site") };
    }

    // What the host gets for the survey report: only PDF plans go along (a picture plan is in the
    // report already).
    function reportInfo(s) {
      const c = custOf(s);
      return { id: str(s.id), systemId: str(s.systemId), title: str(s.title), customer: c.name, site: c.site,
        contact: sv(s.customer, "contact"), email: sv(s.customer, "email"), tech: str(s.createdBy), created: str(s.created),
        doors: arr(s.openings).length, emailed: arr(s.emailed),
        plans: arr(s.plans).filter((p) => p && p.type === "pdf").map((p) => ({ id: str(p.id), name: str(p.name) })),
        prodDocs: arr(s.prodDocs).map((id) => ({ id: str(id) })) };
    }

    // The list as searched and filtered. `systemId` is the host's fixed key system, `only` the open
    // one when "Only" is ticked; the filters count over the fixed key system's surveys, else over all.
    function listView(list, { systemId, only, search, filter }) {
      const scope = arr(list).filter((s) => !systemId || s.systemId === systemId);
      const fin = (s) => s.status === "submitted";
      const counts = { all: scope.length, open: scope.filter((s) => !fin(s)).length, done: scope.filter(fin).length };
      const q = str(search).trim().toLowerCase();
      const rows = scope.filter((s) => systemId || !only || s.systemId === only).filter((s) => (filter === "open" ? !fin(s) : filter === "done" ? fin(s) : true)).filter((s) =>
        !q || [s.customer, s.site, s.title, s.createdBy, s.order && String(s.order.no), ...arr(s.doors)]
          .some((t) => str(t).toLowerCase().includes(q)));
      return { rows, counts };
    }

    // ---- what the page shows and keeps ----

    const S = { list: null, listKey: "", listErr: "", open: null, shown: null, base: null, dataKey: "", search: "",
      filter: "all", only: false, edit: null, busy: "", msg: null, newForm: null, openedKey: "", err: "", parts: null, lost: null,
      partsLoading: false, el: null, o: {}, timer: 0, msgTimer: 0 };

    // The drop-downs' built-in answers are the shared lists (svlists.js, joined before this part);
    // the recommended twin of a field offers its installed field's list.
    const listFor = (k) => SVLISTS.listFor(k);

    const CUST = [["name", "Customer / business"], ["site", "Site / building"], ["addr1", "Street address"], ["addr2", "Address line 2"],
      ["city", "City"], ["state", "State"], ["zip", "ZIP"], ["contact", "Contact person"], ["phone", "Phone"], ["email", "Email"]];
    const HW = [["lockType", "Lock type"], ["lockBrand", "Brand"], ["lockModel", "Model / part #"], ["lockFunction", "Function"], ["finish", "Finish"]];
    const AC = [["access", "Access control"], ["acSystem", "System / brand"], ["acLock", "Electric locking hardware"],
      ["acFail", "Fail safe / fail secure"], ["acVoltage", "Voltage"], ["acPower", "Power transfer"], ["acRex", "Request to exit (REX)"],
      ["acDps", "Door position switch"], ["acNotes", "Access control notes", "area"]];
    const rec = (fields) => fields.map(([k, l, t]) => [twin("rec", k), l, t]);
    const YESNO = ["No", "Yes"];
    const SECTIONS = [
      ["Opening", [["door", "Door #"], ["location", "Room / location"], ["doorType", "Door"], ["doorMaterial", "Door type"], ["stcNo", "STC#"],
        ["rfDb", "RF-dB#"], ["frameMaterial", "Frame type"], ["hand", "Hand"], ["height", "Door height"], ["width", "Door width"],
        ["thickness", "Door thickness"], ["exterior", "Exterior or interior"], ["weatherStrip", "Weather stripping (exterior)"],
        ["stileWidth", "Stile width (aluminum storefront)"]]],
      ["\u{1F4DC} Code", [["codeMeets", "Meets code (Fire code, Life Safety, ADA)", "code"], ["codeNotes", "Code notes", "area"]]],
      ["Currently installed - lock & hardware", [...HW, ["backset", "Backset"], ["cylinder", "Cylinder type"], ["closerMfr", "Closer manufacturer"],
        ["closerModel", "Closer model"], ["closerAdjust", "Closer Needs Adjustment", YESNO], ["doorAdjust", "Door Needs Adjustment", YESNO],
        ["lockNotes", "Lock & hardware notes", "area"]], ["Currently installed - more locks on this door", "extraLocks"]],
      ["Currently installed - electric access control", AC],
      ["Currently installed - keying", [["qty", "Cylinders / cores"], ["keyway", "Keyway"], ["existingKey", "Key stamp now"], ["keyNotes", "Keying notes", "area"]]],
      ["Recommended hardware - lock & hardware", [...rec(HW), ["recCylinder", "Cylinder type"], ["recCloserMfr", "Closer manufacturer"],
        ["recCloserModel", "Closer model"], ["recLockNotes", "Lock & hardware notes", "area"]], ["Recommended hardware - more locks to recommend", "recExtraLocks"]],
      ["Recommended hardware - electric access control", rec(AC)],
      ["Recommended hardware - keying", [["recQty", "Cylinders / cores"], ["recKeyway", "Keyway"], ["newKey", "Should be keyed to"], ["recKeyNotes", "Keying notes", "area"]]],
      ["Condition & work", [["condition", "Condition"], ["action", "Recommended work"], ["notes", "Notes", "area"]], null, true],
    ];

    const helpers = { sv, money, phone, typedPrice, typedQty, nextDoor, newOpening, cleanOpening, plain, workSummary, recOn, laborOn,
      hwRows, doorSize, stile, itemLines, listView, listFor, custOf, reportInfo, forEdit, deleteQuestion, COPY_SKIP };
    if (typeof document === "undefined") return helpers;

    // ---- drawing helpers ----
    const btn = (label, onclick, cls, title) => el("button", { type: "button", class: "btn " + (cls || ""), onclick, title }, label);
    const ro = () => !!S.o.readOnly;
    const canEdit = () => !ro() && !S.edit;

    function timeText(t) {
      const d = new Date(str(t));
      if (!str(t) || isNaN(d.getTime())) return str(t);
      return d.toLocaleString(undefined, { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" });
    }
    function newId() {
      const b = new Uint8Array(14);
      crypto.getRandomValues(b);
      return Array.from(b, (x) => "abcdefghijklmnopqrstuvwxyz0123456789"[x % 36]).join("");
    }

    // ---- requests ----
    async function req(method, route, body, raw) {
      const opts = { method, credentials: "same-origin", cache: "no-store", type: "" };
      if (method !== "GET") Object.assign(opts, raw ? { body: raw, type: "application/octet-stream" } : { body: body || {}, type: "application/json" });
      const res = await request((S.o.base || "/api") + route, opts);
      if (res.status === 401) {
        if (S.o.onAuth) S.o.onAuth();
        throw new Error("Sign in again.");
      }
      const text = await res.text();
      let j = null;
      try {
        j = JSON.parse(text);
      } catch (e) {
        j = null;
      }
      if (!res.ok) throw new Error((j && typeof j.error === "string" && j.error) || "Error " + res.status);
      return { j, text };
    }

    function note(text, bad) {
      S.msg = { text, bad: !!bad };
      clearTimeout(S.msgTimer);
      if (!bad) S.msgTimer = setTimeout(() => { if (S.msg && S.msg.text === text) { S.msg = null; draw(); } }, 4000);
    }

    // ---- loading ----
    async function loadList() {
      try {
        const { j, text } = await req("GET", "/fsurveys");
        if (text !== S.listKey || S.listErr) {
          S.list = arr(j && j.surveys);
          S.listKey = text;
          S.listErr = "";
          if (!S.open && !S.newForm) draw();
        }
      } catch (e) {
        S.listErr = "Could not read the surveys: " + e.message;
        if (!S.open && !S.newForm) draw();
      }
    }

    function take(answer, text) {
      S.dataKey = text;
      S.base = JSON.parse(JSON.stringify(answer.data));
      S.shown = JSON.parse(JSON.stringify(answer.data));
      S.shown._cust = obj(answer.customer);
      S.shown._order = answer.order || null;
      const inf = state();
      const key = inf.id + "|" + str(S.shown.systemId);
      if (key !== S.openedKey) {
        S.openedKey = key;
        if (S.o.onOpen) S.o.onOpen({ id: inf.id, systemId: inf.systemId, customer: inf.customer, site: custOf(S.shown).site, title: inf.title });
      }
    }

    async function loadSurvey() {
      const id = S.open;
      try {
        const { j, text } = await req("GET", "/fsurvey?id=" + encodeURIComponent(id));
        if (S.open !== id || S.edit || S.busy) return;
        if (text !== S.dataKey) {
          take(j, text);
          S.err = "";
          draw();
        }
      } catch (e) {
        if (S.open === id && !S.shown) {
          S.err = e.message;
          draw();
        }
      }
    }

    function tick() {
      if (!S.el || !S.el.isConnected) {
        clearInterval(S.timer);
        S.timer = 0;
        return;
      }
      if (document.visibilityState === "hidden") return;
      if (S.open) loadSurvey();
      else loadList();
    }

    // ---- the page ----
    const STYLE = ".fsv table{border-collapse:collapse;width:100%}.fsv td,.fsv th{text-align:left;padding:4px 6px;border-bottom:1px solid #ddd;vertical-align:top}" +
      ".fsv tr.fsv-row{cursor:pointer}.fsv .fsv-card{border:1px solid #ccc;border-radius:6px;padding:10px;margin:10px 0;background:#fff}" +
      ".fsv .fsv-bar{display:flex;flex-wrap:wrap;gap:6px;align-items:center;margin:6px 0}.fsv .fsv-rows div{margin:2px 0}" +
      ".fsv .fsv-k{color:#555;display:inline-block;min-width:11em}.fsv .fsv-v{white-space:pre-wrap}.fsv .fsv-msg{padding:6px;background:#eef6ee}" +
      ".fsv .fsv-msg.bad{background:#fbe9e9;color:#900}.fsv .fsv-pics{display:flex;flex-wrap:wrap;gap:8px}.fsv .fsv-pic{width:180px}" +
      ".fsv .fsv-pic img{max-width:180px;max-height:140px;cursor:zoom-in}.fsv .fsv-pdf{display:inline-block;padding:30px 20px;border:1px solid #999;cursor:pointer}" +
      ".fsv label{display:inline-block;margin:3px 8px 3px 0}.fsv label span{display:block;font-size:.85em;color:#555}.fsv textarea{width:100%;min-height:3em}" +
      ".fsv .fsv-on{font-weight:bold}.fsv-view{position:fixed;inset:0;background:rgba(0,0,0,.85);z-index:1000;display:flex;flex-direction:column;align-items:center;justify-content:center;color:#fff}" +
      ".fsv-view img{max-width:94vw;max-height:82vh}@media print{.fsv button,.fsv input,.fsv select,.fsv .fsv-bar,.fsv .fsv-up,.fsv .fsv-msg,.fsv-view{display:none!important}" +
      ".fsv .fsv-card{break-inside:avoid}.fsv .fsv-photos .fsv-pic{width:31%}.fsv .fsv-photos .fsv-pic img{max-width:100%;max-height:none}" +
      ".fsv .fsv-plans .fsv-pic{width:100%}.fsv .fsv-plans .fsv-pic img{max-width:100%;max-height:none}}";

    function draw() {
      if (!S.el) return;
      const keep = cursorIn(S.el);
      const root = el("div", { class: "fsv", onfocusout: lostCursor });
      if (!S.open) drawList(root);
      else drawSurvey(root);
      S.el.replaceChildren(root);
      if (S.busy) root.querySelectorAll("button").forEach((b) => { b.disabled = true; });
      putCursor(keep);
    }

    // Typed values live in the working copies; the field holding the cursor and its selection are
    // put back after a redraw.
    function cursorOf(a) {
      if (!a || !a.dataset || !a.dataset.k) return null;
      let sel = null;
      try {
        sel = [a.selectionStart, a.selectionEnd];
      } catch (e) {
        sel = null;
      }
      return { k: a.dataset.k, sel, el: a };
    }
    function cursorIn(box) {
      const a = document.activeElement;
      return a && box && box.contains(a) ? cursorOf(a) : null;
    }
    function putCursor(c) {
      S.lost = null;
      if (!c) return;
      const b = S.el.querySelector('[data-k="' + CSS.escape(c.k) + '"]');
      if (!b) return;
      b.focus({ preventScroll: true });
      try {
        if (c.sel && c.sel[0] !== null) b.setSelectionRange(c.sel[0], c.sel[1]);
      } catch (e) {
        /* no cursor in this field */
      }
    }
    // A host that redraws its page takes the viewer's element away with the cursor in it, then
    // mounts again: the field is remembered as it loses the cursor, and forgotten when the cursor
    // merely moved elsewhere.
    function lostCursor(e) {
      const c = cursorOf(e.target);
      if (!c) return;
      S.lost = c;
      queueMicrotask(() => { if (S.lost === c && c.el.isConnected) S.lost = null; });
    }

    function currentSys() {
      return S.o.current ? S.o.current() : null;
    }
    function onlySystem() {
      const c = currentSys();
      return S.only && c && c.id ? c.id : "";
    }

    function drawList(root) {
      if (!S.o.systemId) {
        root.append(el("h2", {}, "Surveys"), el("p", {}, "Door & lock surveys from technicians in Tessary Rovarin - for customers on file and new customers. New surveys and changes show up here on their own. " +
          (ro() ? "View and print only." : "Open one to view, print or change it - also after it is finished: add, edit or delete openings, photos and floor plans.")));
      }
      if (S.msg) root.append(el("div", { class: "fsv-msg" + (S.msg.bad ? " bad" : "") }, S.msg.text));
      const results = el("div", { class: "fsv-results" });
      const view = () => listView(S.list, { systemId: S.o.systemId, only: onlySystem(), search: S.search, filter: S.filter });
      const counts = view().counts;
      const cur = currentSys();
      const bar = el("div", { class: "fsv-bar" },
        el("input", { type: "search", "data-k": "fsv-search", value: S.search, placeholder: "Search customer, title, technician, door…",
          oninput: (e) => { S.search = e.target.value; drawResults(results, view()); } }),
        [["all", "All"], ["open", "In progress"], ["done", "Finished"]].map(([f, l]) =>
          btn(l + " " + (f === "all" ? counts.all : f === "open" ? counts.open : counts.done), () => { S.filter = f; draw(); }, S.filter === f ? "fsv-on" : "")),
        cur && cur.id && !S.o.systemId ? el("label", {}, el("input", { type: "checkbox", class: "fsv-only", checked: S.only,
          onchange: (e) => { S.only = e.target.checked; draw(); } }), " Only " + (str(cur.customer) || "the open system")) : null,
        !ro() && !S.newForm ? btn("+ New survey", () => { S.newForm = { sys: cur && cur.id ? cur.id : "", name: "", site: "", title: "", err: "" }; draw(); }) : null);
      root.append(bar);
      if (S.newForm) root.append(E.drawNewForm());
      root.append(results);
      drawResults(results, view());
    }

    function drawResults(box, v) {
      if (S.listErr) box.replaceChildren(el("div", { class: "fsv-msg bad" }, S.listErr));
      else box.replaceChildren();
      if (!S.list) return box.append(el("p", {}, "Loading surveys…"));
      if (!S.list.length) return box.append(el("p", {}, "No surveys yet. Surveys technicians make in Tessary Rovarin show up here on their own."));
      if (!v.rows.length) return box.append(el("p", {}, "No surveys match."));
      const custLine = (s) => [str(s.customer) || "(no customer yet)", s.site ? " · " + s.site : "", s.onFile ? "" : el("small", { class: "fsv-nof" }, " not on file")];
      const status = (s) => el("span", { class: "fsv-status" }, s.status === "submitted" ? "Finished" : "In progress");
      const go = (s) => openSurvey(s.id);
      if (S.o.compact) {
        return box.append(...v.rows.map((s) => el("div", { class: "fsv-card fsv-row", onclick: () => go(s) },
          el("b", {}, custLine(s)), el("div", {}, str(s.title) || "Door & lock survey"),
          el("div", {}, join(" · ", [str(s.createdBy), plural(s.openings || 0, "door"), plural(s.photos || 0, "photo"),
            s.plans ? plural(s.plans, "floor plan") : "", s.order ? "WO #" + s.order.no : ""])),
          el("div", {}, status(s), " ", timeText(s.updated)))));
      }
      box.append(el("table", {}, el("thead", {}, el("tr", {}, ["Customer", "Survey", "Technician", "Doors", "Photos", "Work order", "Status", "Updated"].map((c) => el("th", {}, c)))),
        el("tbody", {}, v.rows.map((s) => el("tr", { class: "fsv-row", "data-id": s.id, onclick: () => go(s) },
          el("td", {}, custLine(s)), el("td", {}, str(s.title) || "Door & lock survey"), el("td", {}, str(s.createdBy)),
          el("td", {}, String(s.openings || 0)), el("td", {}, String(s.photos || 0) + (s.plans ? " + " + plural(s.plans, "plan") : "")),
          el("td", {}, s.order ? "#" + s.order.no : ""), el("td", {}, status(s)), el("td", {}, timeText(s.updated)))))));
    }

    function openSurvey(id) {
      if (S.o.link && id) {
        location.href = S.o.link(id);
        return;
      }
      S.open = id || null;
      S.openedKey = "";
      S.shown = null;
      S.base = null;
      S.dataKey = "";
      S.edit = null;
      S.msg = null;
      S.err = "";
      draw();
      if (S.open) loadSurvey();
      else loadList();
    }

    function back() {
      if (S.o.onBack) return S.o.onBack(false);
      openSurvey(null);
    }

    function state() {
      const s = S.shown;
      if (!S.open || !s) return null;
      return { id: str(s.id), systemId: str(s.systemId), title: str(s.title), customer: custOf(s).name };
    }

    // Loaded by the rest of the page (the editor's part): the survey page.
    function drawSurvey(root) {
      const backCtl = S.o.link && !S.o.onBack && S.o.backHref ? el("a", { href: S.o.backHref, class: "btn" }, "← All surveys")
        : btn("← " + (S.o.backLabel || "All surveys"), back);
      const s = S.shown;
      if (!s) return root.append(el("div", { class: "fsv-bar" }, backCtl), el("p", {}, S.err || "Opening the survey…"));
      const c = obj(s._cust);
      const docs = arr(s.prodDocs);
      const pd = typeof PDOCS !== "undefined" && PDOCS && typeof PDOCS.attach === "function";
      root.append(el("div", { class: "fsv-bar" }, backCtl,
        S.o.onSystem && c.onFile ? btn("Open key system", () => S.o.onSystem(str(s.systemId))) : null,
        canEdit() ? [s.status === "submitted" ? btn("Mark in progress", () => E.setStatus("draft")) : btn("✓ Mark finished", () => E.setStatus("submitted")),
          btn("+ Add opening", () => E.startOpening(false))] : null,
        pd && !S.edit ? btn("\u{1F4CE} Attach product information" + (docs.length ? " (" + docs.length + ")" : ""), attachDocs) : null,
        btn("Print", printPage),
        // The e-mail button waits for the host's send-mail window (canMail), as the invoice buttons do.
        S.o.onReport && !S.edit ? [btn("\u{1F4C4} Survey report (PDF)", () => S.o.onReport("pdf", reportInfo(S.shown))),
          !S.o.canMail || S.o.canMail()
            ? btn("✉️ Email survey report", () => S.o.onReport("email", reportInfo(S.shown), () => { S.dataKey = ""; loadSurvey(); })) : null] : null));
      if (S.msg) root.append(el("div", { class: "fsv-msg" + (S.msg.bad ? " bad" : ""), role: S.msg.bad ? "alert" : "status" }, S.msg.text));
      root.append(S.edit && S.edit.kind === "details" ? E.detailsForm() : detailsCard(s));
      if (arr(s.plans).length || !ro()) root.append(plansCard(s));
      root.append(doorsTable(s));
      arr(s.openings).forEach((o, i) => {
        if (S.edit && S.edit.kind === "opening" && !S.edit.isNew && S.edit.w.id === o.id) root.append(E.openingForm());
        else root.append(openingCard(s, o, i));
      });
      if (S.edit && S.edit.kind === "opening" && S.edit.isNew) root.append(E.openingForm());
      if (canEdit()) {
        root.append(el("div", { class: "fsv-bar" }, btn("+ Add opening", () => E.startOpening(false)),
          arr(s.openings).length ? btn("+ Add opening like the last one", () => E.startOpening(true)) : null,
          btn("Delete this whole survey", () => E.deleteSurvey(), "bad")));
      }
    }

    const rowsBox = (rows) => el("div", { class: "fsv-rows" }, rows.filter((r) => r && (r.v instanceof Node || str(r.v))).map((r) =>
      el("div", {}, el("span", { class: "fsv-k" }, r.k), " ", el("span", { class: "fsv-v" }, r.v))));

    function detailsCard(s) {
      const own = obj(s.customer);
      const c = custOf(s);
      const order = s._order;
      const tel = sv(own, "phone").replace(/[^\d+]/g, "");
      const mail = sv(own, "email");
      const contact = [];
      if (sv(own, "contact")) contact.push(sv(own, "contact"));
      if (sv(own, "phone")) contact.push(tel ? el("a", { href: "tel:" + tel }, phone(sv(own, "phone"))) : phone(sv(own, "phone")));
      if (mail) contact.push(/^[^\s@<>"]+@[^\s@<>"]+\.[^\s@<>"]+$/.test(mail) ? el("a", { href: "mailto:" + mail }, mail) : mail);
      const contactV = contact.length ? el("span", {}, contact.flatMap((x, i) => (i ? [" · ", x] : [x]))) : "";
      const openings = arr(s.openings);
      const photos = openings.reduce((n, o) => n + arr(o && o.photos).length, 0);
      const wo = order ? "#" + str(String(order.no)) + (str(order.type) ? " · " + order.type : "") : "";
      return el("div", { class: "fsv-card fsv-details" },
        el("h3", {}, str(s.title) || "Door & lock survey"),
        el("div", {}, c.name || "(no customer yet)", c.site ? " · " + c.site : ""),
        canEdit() ? el("div", { class: "fsv-bar" },
          S.o.linkOrder ? btn(s.orderId ? "\u{1F517} Change work order" : "\u{1F517} Link to work order", () => E.linkOrder()) : null,
          btn("✎ Edit details", () => { S.edit = { kind: "details", d: E.detailsCopy(s) }; draw(); })) : null,
        rowsBox([
          { k: "Customer", v: obj(s._cust).onFile ? "On file in Tessary Bitwell" : "Not on file yet (new customer)" },
          { k: "Address", v: join(", ", ["addr1", "addr2", "city", "state", "zip"].map((k) => sv(own, k))) },
          { k: "Contact", v: contactV },
          { k: "Work order", v: wo && S.o.onOrder ? el("a", { href: "#", onclick: (e) => { e.preventDefault(); S.o.onOrder(order.id); } }, wo) : wo },
          { k: "Technician", v: str(s.createdBy) ? str(s.createdBy) + " · started " + timeText(s.created) : "" },
          { k: "Status", v: s.status === "submitted" ? "Finished " + timeText(s.submittedAt) : "In progress" },
          { k: "Last change", v: timeText(s.updated) + (str(s.updatedBy) ? " by " + s.updatedBy : "") },
          { k: "Doors", v: openings.length + " surveyed · " + plural(photos, "photo") },
          { k: "Recommended work", v: workSummary(openings) },
          { k: "Notes for the office", v: str(s.notes) },
          { k: "Notes for the customer", v: str(s.custNotes) },
          { k: "Emailed", v: arr(s.emailed).map((e) => "To " + str(obj(e).to) + " · " + timeText(obj(e).at) + (str(obj(e).by) ? " by " + obj(e).by : "")).join("\n") },
        ]));
    }

    const photoURL = (p, thumb) => (S.o.base || "/api") + "/fphoto?s=" + encodeURIComponent(S.open) + "&p=" + encodeURIComponent(str(p.id)) + (thumb ? "&t=1" : "");

    function picTile(p, seq, i, name) {
      return el("div", { class: "fsv-pic" },
        el("img", { src: photoURL(p, true), "data-full": photoURL(p, false), alt: str(p.caption), onclick: () => viewer(seq, i) }),
        el("div", {}, str(p.caption)),
        canEdit() ? [btn("Caption", () => E.caption(p)), btn("Remove", () => E.removePhoto(p))] : null);
    }

    function plansCard(s) {
      const plans = arr(s.plans).filter((p) => p && typeof p === "object");
      const pics = plans.filter((p) => p.type !== "pdf").map((p) => ({ p, label: "Floor plan" }));
      return el("div", { class: "fsv-card fsv-plans" }, el("h3", {}, "Floor plans & layouts (" + plans.length + ")"),
        canEdit() ? E.uploader("plans", "+ Add floor plans / PDFs", "image/*,.pdf,application/pdf") : null,
        plans.length ? el("div", { class: "fsv-pics" }, plans.map((p) => p.type === "pdf"
          ? el("div", { class: "fsv-pic" }, el("span", { class: "fsv-pdf", onclick: () => window.open(photoURL(p, false), "_blank", "noopener") }, "PDF " + (str(p.name) || "Floor plan")),
            el("div", {}, str(p.caption)), canEdit() ? [btn("Caption", () => E.caption(p)), btn("Remove", () => E.removePhoto(p))] : null)
          : picTile(p, pics, pics.findIndex((x) => x.p === p))))
          : el("p", {}, "None yet. Add photos of blueprints, floor plans or fire-exit maps, or PDF files."));
    }

    const openingName = (o, i) => (sv(o, "door") ? "Door " + sv(o, "door") : "Opening " + (i + 1));

    function doorsTable(s) {
      const ops = arr(s.openings);
      if (!ops.length) return S.edit && S.edit.isNew ? el("div") : el("p", {}, "No doors surveyed yet.");
      const cyl = (o) => sv(o, "cylinder") + (Number(sv(o, "qty")) > 1 ? " × " + sv(o, "qty") : "");
      return el("div", { class: "fsv-card fsv-doors" }, el("h3", {}, "Doors surveyed (" + ops.length + ")"),
        el("table", {}, el("thead", {}, el("tr", {}, ["Door", "Location", "Lock", "Cylinder", "Key now", "Key to", "Condition", "Work", "Photos"].map((x) => el("th", {}, x)))),
          el("tbody", {}, ops.map((o, i) => el("tr", { class: "fsv-row", onclick: () => { const c = S.el.querySelector('[data-op="' + i + '"]'); if (c) c.scrollIntoView(); } },
            el("td", {}, sv(o, "door") || "—"), el("td", {}, join(" · ", [sv(o, "location"), sv(o, "floor")])),
            el("td", {}, join(" · ", [sv(o, "lockBrand"), sv(o, "lockType"), sv(o, "lockFunction")])), el("td", {}, cyl(o)),
            el("td", {}, sv(o, "existingKey")), el("td", {}, sv(o, "newKey")), el("td", {}, sv(o, "condition")),
            el("td", {}, sv(o, "action"), sv(o, "action") === "Install new hardware" && sv(o, "newHardware") ? el("div", {}, sv(o, "newHardware")) : null),
            el("td", {}, String(arr(o.photos).length)))))));
    }

    function allPhotos(s) {
      const seq = [];
      arr(s.openings).forEach((o, i) => arr(o && o.photos).forEach((p) => p && seq.push({ p, label: openingName(o, i) })));
      return seq;
    }

    function itemsBox(items, label) {
      const r = itemLines(items);
      if (!r.lines.length) return "";
      return el("div", {}, r.lines.map((l) => el("div", {}, l)), r.priced ? el("div", {}, label + ": " + money(r.total)) : null);
    }

    function openingCard(s, o, i) {
      const lab = laborOn(s);
      const hw = itemLines(o.addParts);
      const lb = itemLines(o.labor);
      const seq = allPhotos(s);
      const code = o.codeMeets === true ? "Meets code" : o.codeMeets === false ? "Does not meet code" : "";
      return el("div", { class: "fsv-card fsv-opening", "data-op": String(i), "data-id": str(o.id) },
        el("h3", {}, openingName(o, i), sv(o, "location") ? " · " + sv(o, "location") : "", sv(o, "floor") ? " (" + sv(o, "floor") + ")" : "",
          o.imported === true ? el("small", {}, " on key schedule") : null),
        canEdit() ? el("div", { class: "fsv-bar" }, btn("✎ Edit", () => E.editOpening(o)), E.uploader(o.id, "+ Photos", "image/*"),
          btn("Copy as new", () => E.startOpening(true, o)), btn("Delete", () => E.deleteOpening(o, i))) : null,
        rowsBox([{ k: "Door", v: join(", ", [sv(o, "doorType"), sv(o, "doorMaterial"), sv(o, "thickness")]) }, { k: "Door size", v: doorSize(o) },
          { k: "STC#", v: sv(o, "stcNo") }, { k: "RF-dB#", v: sv(o, "rfDb") }, { k: "Frame type", v: sv(o, "frameMaterial") }, { k: "Hand", v: sv(o, "hand") },
          { k: "Stile width", v: stile(o) }, { k: "Exterior / interior", v: sv(o, "exterior") }, { k: "Weather stripping", v: sv(o, "weatherStrip") },
          { k: "Code", v: code }, { k: "Code notes", v: sv(o, "codeNotes") }]),
        el("h4", {}, "Currently installed"), rowsBox(hwRows(o, "")),
        recOn(s) ? [el("h4", {}, "Recommended hardware"), rowsBox(hwRows(o, "rec"))] : null,
        rowsBox([{ k: "Condition", v: sv(o, "condition") }, { k: "Recommended work", v: sv(o, "action") },
          { k: "Hardware needed", v: itemsBox(o.addParts, "Hardware total") }, { k: "Labor needed", v: lab ? itemsBox(o.labor, "Labor total") : "" },
          { k: "Total for this opening", v: hw.lines.length && lab && lb.lines.length && (hw.priced || lb.priced) ? money(hw.total + lb.total) : "" },
          { k: "New hardware to install", v: sv(o, "action") === "Install new hardware" ? sv(o, "newHardware") : "" }, { k: "Notes", v: sv(o, "notes") }]),
        el("div", { class: "fsv-pics fsv-photos" }, arr(o.photos).filter((p) => p && typeof p === "object").map((p) => picTile(p, seq, seq.findIndex((x) => x.p === p)))));
    }

    // The full-window picture viewer: one sequence (door photos, or picture plans), stepping round.
    function viewer(seq, i) {
      if (!seq.length || i < 0) return;
      let at = i;
      const box = el("div", { class: "fsv-view", role: "dialog" });
      const close = () => { box.remove(); document.removeEventListener("keydown", key); };
      const step = (d) => { at = (at + d + seq.length) % seq.length; show(); };
      const key = (e) => {
        if (e.key === "Escape") close();
        else if (e.key === "ArrowLeft") step(-1);
        else if (e.key === "ArrowRight") step(1);
      };
      function show() {
        const { p, label } = seq[at];
        box.replaceChildren(el("img", { src: photoURL(p, false), alt: str(p.caption), onclick: (e) => e.stopPropagation() }),
          el("div", { onclick: (e) => e.stopPropagation() }, label + (str(p.caption) ? " - " + p.caption : "") + " · " + (at + 1) + " of " + seq.length),
          seq.length > 1 ? el("div", { onclick: (e) => e.stopPropagation() }, btn("‹ Previous", () => step(-1)), btn("Next ›", () => step(1))) : null);
      }
      box.addEventListener("click", close);
      document.addEventListener("keydown", key);
      show();
      document.body.append(box);
    }

    function printPage() {
      S.el.querySelectorAll("img[data-full]").forEach((img) => { img.loading = "eager"; img.src = img.dataset.full; });
      setTimeout(() => window.print(), 900);
    }

    function attachDocs() {
      const s = S.shown;
      PDOCS.attach({ kind: "survey", id: str(s.id), title: str(s.title) || "Survey", onChange: (list) => {
        const ids = arr(list).map((d) => str(obj(d).id)).filter(Boolean);
        for (const x of [S.shown, S.base]) {
          if (ids.length) x.prodDocs = ids;
          else delete x.prodDocs;
        }
        draw();
      } });
    }

    // The editor's steps, filled in by the next part (edit.js).
    const E = {};

    function mount(element, options) {
      if (!document.getElementById("fsv-style")) document.head.append(el("style", { id: "fsv-style" }, STYLE));
      const gone = S.lost && !S.lost.el.isConnected && (S.edit || S.newForm) ? S.lost : null;
      const old = S.el;
      const keep = element !== old ? cursorIn(old) || gone : null;
      S.el = element;
      S.o = options || {};
      if (S.o.openId !== undefined && (S.o.openId || null) !== S.open) {
        openSurvey(S.o.openId || null);
      } else {
        draw();
        const a = document.activeElement;
        if (keep && (S.edit || S.newForm) && (!a || a === document.body || S.el.contains(a) || (old && old.contains(a)))) putCursor(keep);
        if (S.open && !S.shown) loadSurvey();
        else if (!S.open && !S.list) loadList();
      }
      if (!S.timer) S.timer = setInterval(tick, 15000);
    }

    function only(on) {
      S.only = !!on;
      S.open = null;
      S.shown = null;
      S.base = null;
      S.edit = null;
      S.newForm = null;
      draw();
    }

    // The background check for new and finished surveys.
    function watch(wo) {
      const o = wo || {};
      let seen = null;
      const check = async (first) => {
        if (!first && document.visibilityState === "hidden") return;
        try {
          const res = await fetch((o.base || "/api") + "/fsurveys", { credentials: "same-origin", cache: "no-store" });
          if (!res.ok) return;
          const list = arr((await res.json()).surveys);
          if (o.onList) o.onList(list);
          const events = [];
          if (seen) {
            for (const s of list) {
              if (!seen.has(s.id)) events.push({ kind: "new", survey: s });
              else if (s.status === "submitted" && seen.get(s.id) !== "submitted") events.push({ kind: "finished", survey: s });
            }
          }
          seen = new Map(list.map((s) => [s.id, s.status]));
          if (events.length && o.onEvents) o.onEvents(events);
        } catch (e) {
          /* tried again at the next check */
        }
      };
      check(true);
      return setInterval(() => check(false), 30000);
    }

    const api = Object.assign({ mount, open: openSurvey, state, only, watch, _S: S, _E: E, _el: el, _btn: btn, _req: req, _note: note,
      _draw: draw, _take: take, _loadList: loadList, _loadSurvey: loadSurvey, _newId: newId, _SECTIONS: SECTIONS,
      _CUST: CUST, _openingName: openingName, _allPhotos: allPhotos }, helpers);
    return api;
  })();

