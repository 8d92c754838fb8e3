// Changing a survey: the details, status, openings, items, photos and plans, the work-order link,
// new and deleted surveys. Every change is a save of the base with only that change made to it.
(function (F) {
  "use strict";
  if (typeof document === "undefined" || !F._S) return;
  const S = F._S;
  const E = F._E;
  const el = F._el;
  const btn = F._btn;
  const arr = (v) => (Array.isArray(v) ? v : []);
  const obj = (v) => (v && typeof v === "object" && !Array.isArray(v) ? v : {});
  const plural = (n, w) => n + " " + w + (n === 1 ? "" : "s");
  const draw = () => F._draw();
  const enc = encodeURIComponent;
  const doorName = (o) => (F.sv(o, "door") ? "Door " + F.sv(o, "door") : "Opening");

  // ---- saving ----
  async function save(change) {
    if (!S.open || !S.base || S.busy) return false;
    const edited = F.plain(S.base);
    const msg = change(edited);
    const id = S.open;
    S.busy = "Saving…";
    draw();
    try {
      const { j, text } = await F._req("PUT", "/fsurvey/save?id=" + enc(id), { data: edited, base: F.plain(S.base) });
      S.busy = "";
      if (S.open !== id) return false;
      F._take(j, text);
      S.edit = null;
      F._note(msg || "Saved.");
      draw();
      F._loadList();
      return true;
    } catch (e) {
      S.busy = "";
      F._note("Not saved: " + e.message, true);
      draw();
      return false;
    }
  }

  E.setStatus = (st) => save((d) => {
    d.status = st;
    return st === "submitted" ? "Marked finished." : "Marked in progress again.";
  });

  // ---- fields ----
  const text = (v) => (typeof v === "string" ? v : typeof v === "number" && isFinite(v) ? String(v) : "");

  // One form field bound to a key of a values object; typing changes the object at once.
  function field(vals, k, label, kind, key) {
    const dk = "fsv-" + (key || "f") + "-" + k;
    const set = (e) => { vals[k] = e.target.value; };
    let input;
    if (kind === "area") input = el("textarea", { "data-k": dk, oninput: set }, str(vals[k]));
    else if (Array.isArray(kind)) {
      input = el("select", { "data-k": dk, onchange: set }, kind.map(([v, l]) => el("option", { value: v, selected: v === str(vals[k]) }, l)));
    } else {
      const list = F.listFor(k);
      input = el("input", { type: "text", "data-k": dk, list: list ? "fsv-l-" + k : null, oninput: set });
      input.value = str(vals[k]);
      if (k === "phone") input.addEventListener("change", (e) => { vals[k] = F.phone(e.target.value); e.target.value = vals[k]; });
    }
    if (input.tagName === "TEXTAREA") input.value = str(vals[k]);
    return el("label", { class: kind === "area" ? "fsv-wide" : "" }, el("span", {}, label), input);
  }

  function datalists(keys) {
    return keys.filter((k) => F.listFor(k)).map((k) => el("datalist", { id: "fsv-l-" + k }, F.listFor(k).split(";").map((v) => el("option", { value: v }))));
  }

  // In a form, Escape cancels and Enter in a one-line field saves.
  function formKeys(onSave, onCancel) {
    return (e) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onCancel();
      } else if (e.key === "Enter" && e.target.tagName === "INPUT" && e.target.type !== "file") {
        e.preventDefault();
        onSave();
      }
    };
  }
  const formEnd = (onSave, onCancel) => el("div", { class: "fsv-bar" }, btn("Save", onSave, "primary"), btn("Cancel", onCancel),
    el("span", { class: "fsv-busy" }, S.busy));

  function cancel() {
    S.edit = null;
    S.dataKey = "";
    draw();
    F._loadSurvey();
  }

  // ---- details ----
  E.detailsCopy = (s) => {
    const c = obj(s.customer);
    const d = { title: text(s.title), status: s.status === "submitted" ? "submitted" : "draft", systemId: text(s.systemId),
      notes: text(s.notes), custNotes: text(s.custNotes), customer: {} };
    for (const [k] of F._CUST) d.customer[k] = k === "phone" ? F.phone(text(c[k])) : text(c[k]);
    return d;
  };

  const sysLabel = (y) => str(y.customer) + (str(y.site).trim() ? " · " + y.site : "");
  const sortedSystems = () => arr(S.o.systems ? S.o.systems() : []).slice().sort((a, b) => str(a.customer).localeCompare(str(b.customer)));

  function saveDetails() {
    const d = S.edit.d;
    return save((ed) => {
      ed.title = d.title.trim();
      ed.status = d.status;
      ed.notes = d.notes.trim();
      ed.custNotes = d.custNotes.trim();
      if (S.o.systems) ed.systemId = d.systemId.trim();
      const c = Object.assign({}, obj(ed.customer));
      for (const [k] of F._CUST) c[k] = str(d.customer[k]).trim();
      ed.customer = c;
      return "Survey details saved.";
    });
  }

  E.detailsForm = () => {
    const d = S.edit.d;
    let sysChoice = null;
    if (S.o.systems) {
      const systems = sortedSystems();
      const opts = [["", "(none - new customer)"], ...systems.map((y) => [str(y.id), sysLabel(y)])];
      if (d.systemId && !systems.some((y) => y.id === d.systemId)) opts.push([d.systemId, "(linked system " + d.systemId + ")"]);
      sysChoice = field(d, "systemId", "Key system on file", opts, "d");
    }
    return el("div", { class: "fsv-card fsv-form", onkeydown: formKeys(saveDetails, cancel) }, el("h3", {}, "Survey details"),
      field(d, "title", "Survey title", null, "d"),
      field(d, "status", "Status", [["draft", "In progress"], ["submitted", "Finished"]], "d"), sysChoice,
      el("h4", {}, "Customer as the technician entered it"), F._CUST.map(([k, l]) => field(d.customer, k, l, null, "c")),
      field(d, "notes", "Notes for the office", "area", "d"),
      field(d, "custNotes", "Notes for the customer (printed on the survey PDF in Field Technician)", "area", "d"),
      formEnd(saveDetails, cancel));
  };

  // ---- openings ----
  async function loadParts() {
    if (S.partsLoading) return;
    S.partsLoading = true;
    try {
      const { j } = await F._req("GET", "/parts");
      const d = obj(obj(j).data || j);
      const named = (l) => arr(l).filter((x) => x && str(x.name).trim());
      S.parts = { parts: named(d.parts), labor: named(d.labor) };
      if (S.edit && S.edit.kind === "opening") draw();
    } catch (e) {
      /* the list it had stays */
    } finally {
      S.partsLoading = false;
    }
  }

  const formKeysOf = () => F._SECTIONS.flatMap(([, fields]) => fields.map((f) => f[0]));

  // The form's values as text: yes/no choices and the code choice from their booleans.
  function formValues(w) {
    const f = {};
    for (const k of formKeysOf()) {
      if (k === "closerAdjust" || k === "doorAdjust") f[k] = w[k] === true ? "Yes" : "No";
      else if (k === "codeMeets") f[k] = w[k] === true ? "Yes" : w[k] === false ? "No" : "";
      else f[k] = text(w[k]);
    }
    return f;
  }

  function startForm(edit) {
    S.edit = edit;
    S.msg = null;
    loadParts();
    draw();
    const form = S.el.querySelector(".fsv-opform");
    if (form) form.scrollIntoView({ block: "start" });
    setTimeout(() => {
      const first = S.el.querySelector(".fsv-opform input[type=text]");
      if (first) first.focus();
    }, 250);
  }

  E.startOpening = (copy, model) => {
    const ops = arr(S.shown && S.shown.openings);
    const m = model || ops[ops.length - 1];
    const w = F.newOpening(F._newId(), m, copy);
    startForm({ kind: "opening", isNew: true, w, f: formValues(w) });
  };

  E.editOpening = (o) => {
    const w = F.forEdit(o);
    startForm({ kind: "opening", isNew: false, w, f: formValues(w) });
  };

  function readOpening() {
    const ed = S.edit;
    const w = ed.w;
    for (const k of shownFields()) {
      const v = str(ed.f[k]).trim();
      if (k === "closerAdjust" || k === "doorAdjust") w[k] = v === "Yes";
      else if (k === "codeMeets") {
        if (v === "Yes") w[k] = true;
        else if (v === "No") w[k] = false;
        else delete w[k];
      } else if (v || k in w) w[k] = v;
    }
    return F.cleanOpening(w);
  }

  function saveOpening() {
    const ed = S.edit;
    const w = readOpening();
    const name = doorName(w);
    return save((d) => {
      if (ed.incRec !== undefined) d.incRec = ed.incRec;
      if (ed.incLabor !== undefined) d.incLabor = ed.incLabor;
      d.openings = arr(d.openings);
      const i = d.openings.findIndex((x) => x && x.id === w.id);
      if (ed.isNew || i < 0) {
        d.openings.push(Object.assign({}, w, { photos: [] }));
        return name + " added. Use \"+ Photos\" on it to add photos.";
      }
      d.openings[i] = Object.assign({}, d.openings[i], w, { photos: d.openings[i].photos });
      return name + " saved.";
    });
  }

  const switches = () => ({
    rec: S.edit.incRec !== undefined ? S.edit.incRec : F.recOn(S.shown),
    labor: S.edit.incLabor !== undefined ? S.edit.incLabor : F.laborOn(S.shown),
  });
  const shownSections = () => F._SECTIONS.filter(([h]) => switches().rec || !h.startsWith("Recommended hardware"));
  const shownFields = () => shownSections().flatMap(([, fields]) => fields.map((f) => f[0]));

  function lockList(k) {
    const w = S.edit.w;
    const list = () => (Array.isArray(w[k]) ? w[k] : (w[k] = []));
    return el("div", { class: "fsv-locks" }, list().map((e, i) => el("div", { class: "fsv-lock" },
      el("b", {}, "Lock " + (i + 2)), " ", btn("✕ Take off", () => { list().splice(i, 1); draw(); }),
      [["lockType", "Lock type"], ["lockBrand", "Brand"], ["lockModel", "Model / part #"], ["lockFunction", "Function"], ["finish", "Finish"], ["backset", "Backset"]]
        .map(([f, l]) => field(obj(e), f, l, null, k + i)))),
    btn("＋ Lock", () => {
      list().push({});
      draw();
      const boxes = S.el.querySelectorAll('[data-k^="fsv-' + k + (list().length - 1) + '-"]');
      if (boxes[0]) boxes[0].focus();
    }));
  }


  function itemsEditor(k) {
    const labor = k === "labor";
    const w = S.edit.w;
    const items = () => (Array.isArray(w[k]) ? w[k] : (w[k] = []));
    const pl = arr(S.parts && S.parts[labor ? "labor" : "parts"]);
    const dl = el("datalist", { id: "fsv-dl-" + k }, pl.map((p) => el("option", { value: str(p.name) },
      [labor ? "" : str(p.no), typeof p.price === "number" ? F.money(p.price) : ""].filter(Boolean).join(" · "))));
    const tot = F.itemLines(items());
    // Leaving a field shows the new total in place: a redraw there would swallow the click that left it.
    const totalRow = el("tr", { hidden: !tot.priced }, el("td", { colspan: labor ? "2" : "3" }, labor ? "Labor total" : "Hardware total"),
      el("td", {}, F.money(tot.total)));
    const retotal = () => {
      const t = F.itemLines(items());
      totalRow.hidden = !t.priced;
      totalRow.lastChild.textContent = F.money(t.total);
    };
    const rows = items().map((it, i) => {
      const dk = "fsv-" + k + i + "-";
      const no = labor ? null : el("input", { type: "text", "data-k": dk + "no", oninput: (e) => { it.no = e.target.value; } });
      if (no) no.value = str(it.no);
      const price = el("input", { type: "text", "data-k": dk + "price", placeholder: "0.00",
        oninput: (e) => { const p = F.typedPrice(e.target.value, it.price); if (p === null) delete it.price; else it.price = p; }, onchange: retotal });
      price.value = typeof it.price === "number" ? (it.price / 100).toFixed(2) : "";
      const desc = el("input", { type: "text", "data-k": dk + "text", list: "fsv-dl-" + k,
        placeholder: "Search the " + (labor ? "labor" : "parts") + " list or type", onchange: retotal, oninput: (e) => {
          it.text = e.target.value;
          const hit = pl.find((p) => str(p.name).toLowerCase() === e.target.value.trim().toLowerCase());
          if (!hit) return;
          if (!labor && !str(it.no) && str(hit.no)) { it.no = str(hit.no); no.value = it.no; }
          if (typeof it.price !== "number" && typeof hit.price === "number") { it.price = hit.price; price.value = (hit.price / 100).toFixed(2); }
        } });
      desc.value = str(it.text);
      const qty = el("input", { type: "number", min: "1", max: "999", step: labor ? "0.25" : "1", "data-k": dk + "qty",
        oninput: (e) => { it.qty = F.typedQty(e.target.value, labor); }, onchange: retotal });
      qty.value = String(typeof it.qty === "number" ? it.qty : 1);
      return el("tr", {}, el("td", {}, desc), labor ? null : el("td", {}, no), el("td", {}, qty), el("td", {}, price),
        el("td", {}, btn("✕", () => { items().splice(i, 1); draw(); }, "", "Take it off")));
    });
    return el("div", { class: "fsv-items" }, el("h4", {}, labor ? "Labor needed" : "Hardware needed"), dl,
      items().length ? el("table", {}, el("thead", {}, el("tr", {}, ["Description", labor ? null : "Part #", labor ? "Qty / hours" : "Qty", "Price each", ""]
        .filter((x) => x !== null).map((x) => el("th", {}, x)))), el("tbody", {}, rows,
        totalRow))
        : el("p", {}, "None yet."),
      btn("＋ " + (labor ? "Add labor" : "Add a part"), () => {
        items().push({ text: "", qty: 1 });
        draw();
        const d = S.el.querySelector('[data-k="fsv-' + k + (items().length - 1) + '-text"]');
        if (d) d.focus();
      }),
      el("p", { class: "fsv-help" }, labor ? "Picking labor from the price list (Settings > Pricing > Labor) fills in its price - or type a description and price."
        : "Picking a part from the price list fills in its part # and price. A part that isn't on the list shows under Settings > Pricing > Added from the field to review."));
  }

  E.openingForm = () => {
    const ed = S.edit;
    const sw = switches();
    const idx = arr(S.shown.openings).findIndex((o) => o && o.id === ed.w.id);
    const box = el("div", { class: "fsv-card fsv-form fsv-opform", onkeydown: formKeys(saveOpening, cancel) },
      el("h3", {}, ed.isNew ? "New opening" : "Edit " + F._openingName(ed.w, idx)), datalists(Object.keys(ed.f)));
    let switched = false;
    for (const [head, fields, lockKey, items] of shownSections()) {
      if (!switched && (head.startsWith("Recommended hardware") || head.startsWith("Condition"))) {
        switched = true;
        const box2 = (label, key, on) => el("label", {}, el("input", { type: "checkbox", checked: on, "data-k": "fsv-sw-" + key,
          onchange: (e) => { ed[key] = e.target.checked; draw(); } }), " " + label);
        box.append(el("div", { class: "fsv-switches" }, box2("Include Recommended Hardware", "incRec", sw.rec), box2("Include Labor", "incLabor", sw.labor),
          el("small", {}, " For the whole survey - saved with this opening.")));
      }
      box.append(el("h4", {}, head), ...fields.map(([k, l, kind]) => field(ed.f, k, l,
        kind === "code" ? [["", ""], ["Yes", "Yes - meets code"], ["No", "No - does not meet code"]] : Array.isArray(kind) ? kind.map((v) => [v, v]) : kind)));
      if (lockKey) box.append(el("h4", {}, lockKey[0]), lockList(lockKey[1]));
      if (items) box.append(itemsEditor("addParts"), ...(sw.labor ? [itemsEditor("labor")] : []));
    }
    box.append(formEnd(saveOpening, cancel));
    return box;
  };

  E.deleteOpening = (o) => {
    if (!confirm(F.deleteQuestion(o))) return;
    save((d) => {
      d.openings = arr(d.openings).filter((x) => !(x && x.id === o.id));
      return doorName(o) + " deleted.";
    });
  };

  // ---- photos and plans ----
  E.uploader = (target, label, accept) => {
    const input = el("input", { type: "file", multiple: true, accept, hidden: true, "data-up": target,
      onchange: (e) => { const files = Array.from(e.target.files || []); e.target.value = ""; if (files.length) upload(target, files); } });
    return el("label", { class: "btn fsv-up" }, label, input);
  };

  async function upload(target, files) {
    const id = S.open;
    let last = null;
    for (let i = 0; i < files.length; i++) {
      const f = files[i];
      S.busy = "Adding " + (files.length > 1 ? i + 1 + " of " + files.length : f.name || "the file") + "…";
      F._note(S.busy);
      draw();
      try {
        last = await F._req("POST", "/fphoto/add?s=" + enc(id) + "&o=" + enc(target) + "&name=" + enc(f.name || ""), null, f);
      } catch (e) {
        S.busy = "";
        if (last && S.open === id) F._take(last.j, last.text);
        F._note((f.name || "File") + ": " + e.message, true);
        draw();
        return;
      }
    }
    S.busy = "";
    if (S.open === id) F._take(last.j, last.text);
    F._note(plural(files.length, target === "plans" ? "file" : "photo") + " added.");
    draw();
    F._loadList();
  }

  E.removePhoto = async (p) => {
    if (!confirm("Remove this photo from the survey?\n\n(The file is kept in the data folder.)")) return;
    const id = S.open;
    try {
      const { j, text: t } = await F._req("POST", "/fphoto/del?s=" + enc(id) + "&p=" + enc(str(p.id)), {});
      if (S.open !== id) return;
      F._take(j, t);
      F._note("Photo removed.");
    } catch (e) {
      F._note("Not saved: " + e.message, true);
    }
    draw();
  };

  E.caption = (p) => {
    const c = prompt("Caption for this photo:", str(p.caption));
    if (c === null) return;
    save((d) => {
      for (const x of [...arr(d.plans), ...arr(d.openings).flatMap((o) => arr(o && o.photos))]) if (x && x.id === p.id) x.caption = c.trim();
      return "Caption saved.";
    });
  };

  // ---- the work order, deleting, a new survey ----
  E.linkOrder = () => {
    const s = S.shown;
    const c = F.state();
    S.o.linkOrder({ id: c.id, title: c.title, systemId: c.systemId, customer: c.customer, orderId: str(s.orderId), orderNo: s._order ? s._order.no : "" },
      (oid) => save((d) => {
        d.orderId = str(oid);
        return oid ? "Linked to the work order." : "Taken off the work order.";
      }));
  };

  E.deleteSurvey = async () => {
    const s = S.shown;
    const ops = arr(s.openings);
    const pics = ops.reduce((n, o) => n + arr(o && o.photos).length, 0) + arr(s.plans).length;
    if (!confirm("Delete this whole survey (" + plural(ops.length, "opening") + ", " + plural(pics, "photo") + ")?\n\n" +
      "It disappears from every program and every technician's phone. Nothing is erased: the survey and its photos are moved to the rovarin\\deleted folder in the data folder.")) return;
    try {
      // A host may delete through its own route, which takes {id}.
      if (S.o.deleteRoute) await F._req("POST", S.o.deleteRoute, { id: S.open });
      else await F._req("POST", "/fsurvey/delete?id=" + enc(S.open), {});
    } catch (e) {
      F._note("Not deleted: " + e.message, true);
      draw();
      return;
    }
    Object.assign(S, { open: null, shown: null, base: null, dataKey: "", edit: null });
    F._note("Survey deleted.");
    if (S.o.onBack) return S.o.onBack(true);
    if (S.o.link && S.o.backHref) {
      location.href = S.o.backHref;
      return;
    }
    draw();
    F._loadList();
  };

  E.drawNewForm = () => {
    const nf = S.newForm;
    const cur = S.o.current ? S.o.current() : null;
    let who;
    if (S.o.systems) {
      who = field(nf, "sys", "Key system on file", [["", "(new customer - type the name below)"], ...sortedSystems().map((y) => [str(y.id), sysLabel(y)])], "n");
    } else if (cur && cur.id) {
      who = el("label", {}, el("span", {}, "Customer"), el("b", {}, str(cur.customer)));
    }
    const title = field(nf, "title", "Survey title", null, "n");
    title.querySelector("input").placeholder = "e.g. Building B rekey survey";
    const create = btn("Create survey", () => createSurvey(create), "primary");
    const close = () => { S.newForm = null; draw(); };
    return el("div", { class: "fsv-card fsv-form fsv-new", onkeydown: formKeys(() => createSurvey(create), close) },
      el("h3", {}, "New survey"), el("p", {}, "Start a survey at the office - technicians see it on their phones and can add to it too."),
      who, field(nf, "name", "Customer / business (new customer)", null, "n"), field(nf, "site", "Site / building", null, "n"), title,
      el("div", { class: "fsv-bar" }, create, btn("Cancel", close)), nf.err ? el("div", { class: "fsv-msg bad" }, nf.err) : null);
  };

  async function createSurvey(button) {
    const nf = S.newForm;
    const sys = str(nf.sys).trim();
    const name = str(nf.name).trim();
    if (!sys && !name) {
      nf.err = "Pick the key system or type the customer's name.";
      draw();
      return;
    }
    const body = { customer: { name, site: str(nf.site).trim() }, title: str(nf.title).trim() };
    if (sys) body.systemId = sys;
    button.disabled = true;
    try {
      const { j, text: t } = await F._req("POST", "/fsurvey/new", body);
      S.newForm = null;
      const id = str(obj(j.data).id);
      if (S.o.link) {
        location.href = S.o.link(id);
        return;
      }
      Object.assign(S, { open: id, shown: null, edit: null, err: "" });
      F._take(j, t);
      F._note("Survey created - add the openings below.");
      draw();
      F._loadList();
    } catch (e) {
      nf.err = e.message;
      draw();
    }
  }
})(FSV);

if (typeof module !== "undefined") module.exports = FSV;
