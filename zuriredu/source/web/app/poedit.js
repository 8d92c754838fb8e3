// The purchase order editor: vendor, customer or stock, part and key lines with what they cost the
// shop, totals, the steps by status (order, receive, cancel, reopen) and the save through
// POST /api/po. Every save sends the revision it opened (`base`) and the editor's one `rid`; a
// conflict shows the server's sentence and the server's copy to redo the change on.

Object.assign(shell, {
  poOpen(w, dirty, msg) {
    ui.poEd = { w, dirty: !!dirty, rid: uid(), v: 0, msg: msg || "", busy: false };
    if (ui.tab !== "pos") showTab("pos");
    else render();
  },

  poChanged(redraw) {
    const ed = ui.poEd;
    ed.dirty = true;
    ed.msg = "";
    if (redraw) {
      ed.v++;
      render();
    } else {
      const n = document.getElementById("poDirty");
      if (n) n.textContent = "Not saved yet.";
      for (const b of document.querySelectorAll("#poEditor [data-primary-save]")) b.classList.add("primary");
      shell.poTotals();
    }
  },

  poVendors() {
    return (shell.vendorsDoc() || { vendors: [] }).vendors.filter(isObj).slice().sort((a, b) => textOf(a.name).localeCompare(textOf(b.name)));
  },

  poMtl(w, l) {
    return POR.poMtlOn(w, l, shell.poVendors());
  },

  // The cost cells and the total row drawn again from the work copy (typing keeps its box).
  poTotals() {
    const ed = ui.poEd;
    if (!ed) return;
    ed.w.lines.forEach((l, i) => {
      const c = POR.poLineCost(l, PC.doc, PC.costs);
      const cell = document.querySelector('#poEditor [data-line-cost="' + i + '"]');
      if (cell) cell.textContent = c === null ? "\u2014" : money(c);
    });
    const t = POR.poCost(ed.w.lines, PC.doc, PC.costs);
    const tot = document.getElementById("poTotal");
    if (tot) tot.textContent = (t.cents === 0 && t.unknown ? "\u2014" : money(t.cents)) + (t.unknown ? " (" + t.unknown + " line(s) have no cost in Settings > Pricing (our cost))" : "");
  },

  drawPOEditor(main) {
    const ed = ui.poEd;
    const w = ed.w;
    const saved = !!w.id;
    const st = POR.pstn(w.status);
    const vendors = shell.poVendors();
    const v = vendors.find((x) => x.id === w.vendorId) || null;
    const box = (key, attrs) => h("input", Object.assign({ value: textOf(w[key]), oninput: (e) => ((w[key] = e.target.value), shell.poChanged(false)) }, attrs));
    const head = h("div", { class: "row" },
      h("button", { type: "button", class: "btn", id: "poBack", onclick: () => {
        if (ed.dirty && !confirm("Leave without saving?")) return;
        ui.poEd = null;
        render();
      } }, "\u2190 All purchase orders"),
      h("h2", {}, saved ? ["\u{1F4E6} " + w.id, " ", h("span", { class: "pill " + st.cls }, st.label)] : "New purchase order"),
      saved ? h("button", { type: "button", class: "btn", id: "poPrintBtn", onclick: () => shell.poPrint() }, "\u{1F5A8} Print for the vendor") : null,
      h("span", { class: "muted", id: "poDirty" }, ed.dirty ? "Not saved yet." : ""));
    // Vendor: a saved PO whose vendor was removed keeps its name.
    const opts = [h("option", { value: "" }, saved ? "\u2014 Not picked \u2014" : "By each part's vendor (one PO per vendor)"),
      ...vendors.map((x) => h("option", { value: x.id, selected: x.id === w.vendorId }, textOf(x.name)))];
    if (w.vendorId && !v) opts.push(h("option", { value: w.vendorId, selected: true }, (w.vendorName || w.vendorId) + " (removed)"));
    const vendorSel = h("select", { id: "poVendor", "aria-label": "Vendor", onchange: (e) => {
      w.vendorId = e.target.value;
      const nv = vendors.find((x) => x.id === w.vendorId);
      w.vendorName = nv ? textOf(nv.name) : w.vendorId ? w.vendorName : "";
      shell.poChanged(true);
    } }, opts);
    const contact = v ? [textOf(v.contact), textOf(v.phone), textOf(v.email), textOf(v.account) ? "Account # " + textOf(v.account) : ""].filter(Boolean).join(" \u00b7 ") : "";
    const sys = w.systemId ? sysById(w.systemId) : null;
    const cust = w.forStock
      ? h("div", { id: "poStock" }, h("b", {}, "\u{1F3EC} For stock"), " - parts for the office's own shelves. ",
        h("button", { type: "button", class: "btn small", onclick: () => ((w.forStock = false), shell.poChanged(true)) }, "\u2715 Pick a customer instead"))
      : h("div", {},
        h("input", { id: "poCust", "aria-label": "Customer", placeholder: "Search customers", value: sys ? POR.poCustLabel(w, sys) : textOf(w.cust && w.cust.name), list: "poCustList",
          onchange: (e) => shell.poPickCustomer(e.target.value) }),
        h("datalist", { id: "poCustList" }, data.systems.filter(isObj).map((s) => h("option", { value: POR.poCustLabel({}, s) }))),
        " ", h("button", { type: "button", class: "btn small", id: "poForStock", onclick: () => (Object.assign(w, { forStock: true, systemId: "", cust: {} }), shell.poChanged(true)) }, "\u{1F3EC} For stock"),
        h("div", { class: "muted small" }, (sys ? "\u2713 Customer on file" : textOf(w.cust && w.cust.name) ? "Not on file - kept as the customer / job name" : "No customer picked - search, or \u{1F3EC} For stock") +
          " \u00b7 for your records, never shown to the vendor"));
    const from = w.quoteNo || w.orderNo ? h("p", {}, w.quoteNo ? "From quote " + w.quoteNo + " " : "",
      w.orderNo ? h("a", { href: "#", onclick: (e) => (e.preventDefault(), HOOKS.openOrder && HOOKS.openOrder(w.orderId)) }, "\u00b7 work order #" + w.orderNo) : null) : null;
    const lines = h("table", { class: "list", id: "poLines" },
      h("thead", {}, h("tr", {}, ["Part", "Part #", "Quick #", "Qty", "Note", "Our cost each", "Our cost", ""].map((t) => h("th", {}, t)))),
      h("tbody", {}, w.lines.map((l, i) => shell.poLineRow(w, l, i))));
    const t = POR.poCost(w.lines, PC.doc, PC.costs);
    const card = h("div", { class: "card noprint", id: "poEditor" }, head,
      h("label", {}, "Vendor ", vendorSel), contact ? h("div", { class: "muted small" }, contact) : null,
      h("label", {}, "Customer "), cust, from,
      h("h3", {}, "Parts & keys"), lines, shell.poLists(),
      h("div", { class: "row" },
        h("button", { type: "button", class: "btn", id: "poAddPart", onclick: () => (w.lines.push({ text: "", no: "", quick: "", qty: 1, note: "", cost: "" }), shell.poChanged(true)) }, "+ Add a part"),
        h("button", { type: "button", class: "btn", id: "poAddKey", onclick: () => (w.lines.push(shell.poNewKey(w)), shell.poChanged(true)) }, "+ Add a key")),
      h("p", {}, h("b", {}, "Total (our cost) "), h("span", { id: "poTotal" }, (t.cents === 0 && t.unknown ? "\u2014" : money(t.cents)) + (t.unknown ? " (" + t.unknown + " line(s) have no cost in Settings > Pricing (our cost))" : ""))),
      h("div", { class: "row" },
        h("label", {}, "Needed by ", box("neededBy", { type: "date", id: "poNeeded" })),
        h("label", {}, "Vendor order / confirmation # ", box("vendorRef", { id: "poRef" }))),
      h("label", {}, "Notes ", h("textarea", { id: "poNotes", oninput: (e) => ((w.notes = e.target.value), shell.poChanged(false)) }, w.notes)),
      h("div", { class: "row", id: "poButtons" }, shell.poButtons(w, ed)),
      ed.msg ? h("p", { class: "msg " + (ed.bad ? "bad" : "good"), id: "poMsg" }, ed.msg) : null);
    main.appendChild(card);
    if (saved) {
      // The links are the stored PO's; the work order button waits for unsaved changes.
      const p = POT.list.find((x) => x.id === w.id) || Object.assign({}, w, { updated: w.base });
      const woButton = (label) => h("button", { type: "button", class: "btn small", id: "poLinkWO", onclick: () => (ed.dirty ? toast("Save the purchase order first, then link it to a work order.", "bad") : poLinkDlg(p)) }, label);
      main.append(...liveKids(poLinksCardHtml(p, { woButton }), poBillsCardHtml(p, w, ed.dirty), poReceiptsCardHtml(p)));
      main.appendChild(shell.poPrintBlock(w));
    }
    const hist = w.history.slice().reverse();
    if (hist.length) {
      main.appendChild(h("div", { class: "card noprint", id: "poHistory" }, h("h3", {}, "History"),
        hist.map((e) => h("div", {}, fmtDT(e.at) + " \u00b7 " + textOf(e.by) + " - " + textOf(e.note)))));
    }
  },

  // What the part and blank boxes offer: price-list parts and key types; blanks also the
  // keyways on file, each once.
  poLists() {
    const doc = PC.doc || {};
    const parts = (Array.isArray(doc.parts) ? doc.parts : []).filter(isObj);
    const kts = (Array.isArray(doc.keyTypes) ? doc.keyTypes : []).filter(isObj);
    const names = new Set(parts.map((p) => textOf(p.name).trim().toLowerCase()));
    const seen = new Set();
    const once = (v) => {
      const k = textOf(v).trim().toLowerCase();
      if (!k || seen.has(k)) return false;
      seen.add(k);
      return true;
    };
    const blanks = [...kts.map((k) => [k.name, "\u{1F511} Key type"]), ...parts.filter((p) => /key|blank/i.test(textOf(p.name))).map((p) => [p.name, p.no ? "#" + p.no : ""]),
      ...data.systems.filter(isObj).map((s) => [s.keyway, "Keyway on file"])].filter(([v]) => once(v));
    return [h("datalist", { id: "poPartList" }, parts.map((p) => h("option", { value: textOf(p.name) }, p.no ? "#" + textOf(p.no) : "")),
      kts.filter((k) => !names.has(textOf(k.name).trim().toLowerCase())).map((k) => h("option", { value: textOf(k.name) }, "\u{1F511} Key type"))),
      h("datalist", { id: "poBlankList" }, blanks.map(([v, label]) => h("option", { value: textOf(v) }, label)))];
  },

  poNewKey(w) {
    const sys = !w.forStock && w.systemId ? sysById(w.systemId) : null;
    const base = { text: "", no: "", quick: "", qty: 1, note: "", kind: "key", keyNo: "", perBox: "", mtlSystem: "", mtlKeymark: "", mtlProfile: "", mtlStamp: "", unit: "each" };
    return sys ? Object.assign(base, { keyCut: "cut", blank: textOf(sys.keyway), code: textOf(sys.regNo) }) : Object.assign(base, { keyCut: "blank", blank: "", code: "" });
  },

  // A key line's text as the list shows it; the server writes its own on save.
  poKeyText(l) {
    const q = Number(l.qty) || 0;
    if (l.keyCut === "cut") return "Cut key" + (l.keyNo ? " " + l.keyNo : "") + (l.blank ? " (" + l.blank + ")" : "") + (l.code ? " code " + l.code : "");
    return (l.unit === "box" ? (q === 1 ? "Box" : "Boxes") + " of " + (l.perBox || "?") + " " : "") + "Key blank" + (l.blank ? " " + l.blank : "");
  },

  poLineRow(w, l, i) {
    const set = (k, redraw) => (e) => {
      l[k] = e.target.value;
      if (l.kind === "key") l.text = shell.poKeyText(l);
      else if (k === "text") shell.poFillFromList(l);
      shell.poChanged(redraw);
    };
    const cell = (k, attrs) => h("td", {}, h("input", Object.assign({ value: textOf(l[k]), "aria-label": k, oninput: set(k, false) }, attrs)));
    const drop = h("td", {}, h("button", { type: "button", class: "btn small", title: "Remove the line", onclick: () => (w.lines.splice(i, 1), shell.poChanged(true)) }, "\u2715"));
    const c = POR.poLineCost(l, PC.doc, PC.costs);
    const costCell = h("td", { class: "num", dataset: { lineCost: String(i) } }, c === null ? "\u2014" : money(c));
    if (l.kind !== "key") {
      const onList = shell.poOnList(l);
      const each = onList ? h("td", { class: "num" }, shell.poUnitText(l)) : h("td", {}, h("input", { value: textOf(l.cost), placeholder: "$0.00", "aria-label": "Our cost each", dataset: { cost: String(i) }, oninput: set("cost", false) }));
      return h("tr", { dataset: { line: String(i) } }, cell("text", { list: "poPartList", "aria-label": "Part", onchange: () => shell.poRowRefresh(i) }), cell("no", { class: !onList && l.text && !l.no ? "need" : "", placeholder: !onList && l.text ? "Type the part #" : "" }),
        cell("quick"), cell("qty", { type: "number", min: "0", step: "any", style: { width: "5em" } }), cell("note"), each, costCell, drop);
    }
    const mtl = shell.poMtl(w, l);
    const sel = h("select", { "aria-label": "Key", onchange: (e) => {
      l.keyCut = e.target.value;
      if (l.keyCut === "cut") {
        l.unit = "each";
        const sys = !w.forStock && w.systemId ? sysById(w.systemId) : null;
        if (!l.code && sys && textOf(sys.regNo)) l.code = textOf(sys.regNo);
      }
      l.text = shell.poKeyText(l);
      shell.poChanged(true);
    } }, h("option", { value: "cut", selected: l.keyCut === "cut" }, "\u{1F511} Cut key"), h("option", { value: "blank", selected: l.keyCut !== "cut" }, "\u{1F511} Blank keys"));
    const extra = l.keyCut === "cut"
      ? [h("input", { value: textOf(l.keyNo), placeholder: "Key # (stamp)", "aria-label": "Key # (stamp)", oninput: set("keyNo", false) }), h("input", { value: textOf(l.code), placeholder: "Code / reg #", "aria-label": "Code / reg #", oninput: set("code", false) })]
      : [h("select", { "aria-label": "Unit", onchange: set("unit", true) }, h("option", { value: "each", selected: l.unit !== "box" }, "each"), h("option", { value: "box", selected: l.unit === "box" }, "by the box")),
        l.unit === "box" ? h("label", {}, "box of ", h("input", { value: textOf(l.perBox), placeholder: "50", "aria-label": "Keys per box", style: { width: "4em" }, oninput: set("perBox", false) })) : null];
    const hs = mtl ? h("div", { class: "row mtl" }, [["mtlSystem", "System"], ["mtlKeymark", "Keymark"], ["mtlProfile", "Profile"], ["mtlStamp", "Stamping"]]
      .map(([k, label]) => h("input", { value: textOf(l[k]), placeholder: label, "aria-label": label, oninput: set(k, false) }))) : null;
    return h("tr", { dataset: { line: String(i) }, class: "keyline" },
      h("td", { colspan: "3" }, sel, " ", h("input", { value: textOf(l.blank), placeholder: "Key blank / keyway, e.g. Schlage SC1", "aria-label": "Key blank", list: "poBlankList", oninput: set("blank", false) }), " ", extra, hs,
        h("div", { class: "muted small" }, textOf(l.text))),
      cell("qty", { type: "number", min: "0", step: "any", style: { width: "5em" } }), cell("note"), h("td", { class: "num" }, shell.poUnitText(l)), costCell, drop);
  },

  // After a part name changed (the change comes as the cursor moves on): the part # and quick #
  // the price list filled, the part # hint and the cost-each cell, each updated where it is, so
  // the box being moved to stays the one typed in.
  poRowRefresh(i) {
    const ed = ui.poEd;
    const row = document.querySelector('#poLines tr[data-line="' + i + '"]');
    if (!ed || !row || !ed.w.lines[i]) return;
    const fresh = shell.poLineRow(ed.w, ed.w.lines[i], i);
    for (const k of ["no", "quick"]) {
      const box = row.querySelector('input[aria-label="' + k + '"]');
      const want = fresh.querySelector('input[aria-label="' + k + '"]');
      if (!box || !want) continue;
      if (box !== document.activeElement) box.value = want.value;
      box.className = want.className;
      box.placeholder = want.placeholder;
    }
    const old = row.children[5];
    if (old && !old.contains(document.activeElement)) old.replaceWith(fresh.children[5]);
    shell.poTotals();
  },

  poOnList(l) {
    const t = textOf(l.text).trim().toLowerCase();
    const no = textOf(l.no).trim().toLowerCase();
    const doc = PC.doc || {};
    return (Array.isArray(doc.parts) ? doc.parts : []).some((p) => isObj(p) && ((no && textOf(p.no).toLowerCase() === no) || (t && textOf(p.name).trim().toLowerCase() === t))) ||
      (Array.isArray(doc.keyTypes) ? doc.keyTypes : []).some((k) => isObj(k) && t && textOf(k.name).trim().toLowerCase() === t);
  },

  // The unit cost a line is figured with, as money ("—" when unknown).
  poUnitText(l) {
    const one = POR.poLineCost(Object.assign({}, l, { qty: 1, unit: "each" }), PC.doc, PC.costs);
    return one === null ? "\u2014" : money(one);
  },

  // A name of the price list fills an empty part # and quick #.
  poFillFromList(l) {
    const t = textOf(l.text).trim().toLowerCase();
    const p = ((PC.doc && PC.doc.parts) || []).find((x) => isObj(x) && textOf(x.name).trim().toLowerCase() === t);
    if (!p) return;
    if (!textOf(l.no)) l.no = textOf(p.no);
    if (!textOf(l.quick)) l.quick = textOf(p.hot);
  },

  poPickCustomer(text) {
    const w = ui.poEd.w;
    const t = textOf(text).trim();
    const systems = data.systems.filter(isObj);
    const byLabel = systems.find((s) => POR.poCustLabel({}, s) === t);
    const byName = systems.filter((s) => textOf(s.customer).trim().toLowerCase() === t.toLowerCase());
    const s = byLabel || (byName.length === 1 ? byName[0] : null);
    if (s) Object.assign(w, { systemId: s.id, cust: {} });
    else Object.assign(w, { systemId: "", cust: t ? { name: t.slice(0, 120) } : {} });
    w.forStock = false;
    shell.poChanged(true);
  },

  poButtons(w, ed) {
    const b = (id, label, on, primary, attrs) => h("button", Object.assign({ type: "button", class: "btn" + (primary ? " primary" : ""), id, onclick: on, disabled: ed.busy }, attrs || {}), label);
    if (!w.id) {
      return [b("poSave", "\u{1F4BE} Save purchase order", () => shell.poSave(), true, { dataset: { primarySave: "1" } }),
        b("poSaveSend", "\u{1F4E8} Save & send PO", () => shell.poSaveSend())];
    }
    const out = [b("poSave", "\u{1F4BE} Save changes", () => shell.poSave(), ed.dirty, { dataset: { primarySave: "1" } })];
    if (w.status === "draft" || w.status === "ordered") {
      out.push(b("poEmail", "\u2709\uFE0F Email to vendor", () => (ed.dirty ? toast("Save first, then email.", "bad") : emailPO(POT.list.find((x) => x.id === w.id) || w))));
    }
    if (w.status === "draft") out.push(b("poOrdered", "\u{1F6D2} Mark as ordered", () => shell.poSave("ordered"), !ed.dirty));
    if (w.status === "draft" || w.status === "ordered") out.push(b("poReceived", "\u{1F4E5} Parts received", () => shell.poSave("received"), w.status === "ordered" && !ed.dirty));
    if (w.status === "received" && hasServer && can("accounting", "edit")) {
      out.push(b("poUpload", (w.receipts.length ? "\u{1F9FE} Upload another PO receipt / ticket" : "\u{1F9FE} Upload PO receipt / ticket"), () => {
        if (ed.dirty) return toast("Save the purchase order first.", "bad");
        RCPTD.open({ kind: "account", vendor: w.vendorName, po: w.id, forPO: true, poId: w.id, fromPO: w.id, onDone: () => loadPOs(true).then(() => HOOKS.openPO(w.id)) });
      }));
    }
    if (w.status === "cancel") out.push(b("poReopen", "\u21BA Reopen", () => shell.poSave("draft", "Reopened")));
    else {
      out.push(b("poCancel", "\u2717 Cancel", () => {
        const why = prompt("Cancel " + w.id + "? Why? (optional)", "");
        if (why === null) return;
        shell.poSave("cancel", why.trim());
      }, false, w.status === "received" ? { disabled: true, title: "The parts were received - it can't be cancelled" } : {}));
    }
    return out;
  },

  async poSave(status, note) {
    const ed = ui.poEd;
    const w = ed.w;
    const fail = (m) => ((ed.msg = m), (ed.bad = true), (ed.busy = false), ed.v++, render());
    if (!w.lines.some((l) => textOf(l.text).trim())) return fail("Add at least one part or key.");
    ed.busy = true;
    const body = POR.poSaveBody(w, { status, statusNote: note, rid: ed.rid, by: myName(), mtlOn: (l) => shell.poMtl(w, l) });
    let res;
    try {
      res = await api("/api/po", { method: "POST", body });
    } catch (e) {
      return fail("Not saved: " + (e && e.message ? e.message : "no connection"));
    }
    const j = await res.json().catch(() => null);
    const pos = j && Array.isArray(j.pos) ? j.pos.filter(isObj) : [];
    if (res.status === 409) {
      // The server's copy is what the change has to be made on again.
      await loadPOs(true);
      if (pos.length) return shell.poOpen(POR.poEdWork(pos[0]), false), Object.assign(ui.poEd, { msg: textOf(j.error) || "Not saved.", bad: true }), render();
      ui.poEd = null;
      toast(textOf(j && j.error) || "Not saved.", "bad");
      return render();
    }
    if (!res.ok || !pos.length) return void fail((j && textOf(j.error)) || (!res.ok && (await errText(res))) || "Not saved.");
    await loadPOs(true);
    let msg = POR.poSavedMsg(pos);
    // Only part lines named on neither list go onto the price list.
    const fresh = w.lines.filter((l) => textOf(l.text).trim() && l.kind !== "key" && !shell.poOnList(l));
    const added = fresh.length && typeof poAutoAddParts === "function" ? await poAutoAddParts(fresh, pos, w) : [];
    if (added.length) {
      msg += " Added to \u2699 Settings > Pricing, Our cost and Purchase orders: " + added.map((a) => a.name).join(", ");
      msg += added.some((a) => a.price === null) ? " - give " + (added.length === 1 ? "it" : "them") + " a sale price on Pricing." : ".";
    }
    if (pos.length === 1) {
      shell.poOpen(POR.poEdWork(pos[0]), false, msg);
      ui.poEd.bad = false;
      render();
    } else {
      ui.poEd = null;
      toast(msg, "good", 12000);
      render();
    }
    if (status === "received" && pos.length === 1) await shell.partsArrivedAsk(pos[0]);
    return pos;
  },

  // Saves, then the e-mail window of each PO answered, the next once the one before closes.
  async poSaveSend() {
    const ed = ui.poEd;
    if (!ed.w.lines.some((l) => textOf(l.text).trim())) return (ed.msg = "Add at least one part or key."), (ed.bad = true), ed.v++, render();
    const pos = await shell.poSave();
    if (!Array.isArray(pos)) return;
    for (const p of pos) await emailPO(POT.list.find((x) => x.id === p.id) || p);
  },
});
