// The purchase order editor: vendor, customer or stock, part and key lines, the steps by status
// (order, receive, cancel, reopen) and the save through POST /api/po. Every save sends the
// revision it opened (`base`) and the editor's one `rid`; a conflict shows the server's sentence
// and the server's copy to redo the change on. Shared by the desks through WPOS.hooks (poscreen.js)
// with these more: getEd()/setEd(ed), tab(), showTab(k), api, errText(res), by(), toast(msg, bad,
// ms), vendors(), vendorNote() (under the vendor box), priceList(), systems(), sysById(id),
// sysLabel(s), blankChoices(keyTypes, parts, keyways) (null: the office's marks), retext (key line
// texts written again as the vendor changes and on saving), work(p) (the editor's copy of a PO), newKey(w), keyText(l, w), toCut(l, w),
// custFind(q) (the customer search's matches; null: a box with every customer to pick from),
// custCard(s) (a customer on file's lines), stockNote, stockBox(w, ed), linkButton (the work
// order link among the buttons), linkWO(w, ed), cards(w, ed) (drawn under a saved PO), print(w),
// extraButtons(w, ed), mail(p) (resolves once the mail window closes), saveBody(body, w),
// addParts(lines, pos, w) (null: typed parts stay off the price list), askArrived(p) (null: no
// question after the parts are received) and cost (null: no costs; else {line(l), total(lines),
// unitText(l)} in cents).
var WPOE =
  (typeof WPOE !== "undefined" && WPOE) ||
  (function () {
    "use strict";

    const H = () => WPOS.hooks;
    const h = (...a) => H().h(...a);
    const MTL_FIELDS = [["mtlSystem", "System"], ["mtlKeymark", "Keymark"], ["mtlProfile", "Profile"], ["mtlStamp", "Stamping"]];

    function open(w, dirty, msg) {
      const A = H();
      A.setEd({ w, dirty: !!dirty, rid: uid(), v: 0, msg: msg || "", busy: false, find: "" });
      if (A.tab() !== "pos") A.showTab("pos");
      else A.render();
    }

    function changed(redraw) {
      const ed = H().getEd();
      ed.dirty = true;
      ed.msg = "";
      if (redraw) {
        ed.v++;
        H().render();
      } else {
        const n = document.getElementById("poDirty");
        if (n) n.textContent = "Not saved yet.";
        for (const b of document.querySelectorAll("#poEditor [data-primary-save]")) b.classList.add("primary");
        totals();
      }
    }

    const mtlOn = (w, l) => POR.poMtlOn(w, l, H().vendors());
    const costText = (c) => (c === null ? "\u2014" : money(c));
    const totalText = (t) => (t.cents === 0 && t.unknown ? "\u2014" : money(t.cents)) + (t.unknown ? " (" + t.unknown + " line(s) have no cost in Settings > Pricing (our cost))" : "");

    // The cost cells and the total row drawn again from the work copy (typing keeps its box).
    function totals() {
      const ed = H().getEd();
      const cost = H().cost;
      if (!ed || !cost) return;
      ed.w.lines.forEach((l, i) => {
        const cell = document.querySelector('#poEditor [data-line-cost="' + i + '"]');
        if (cell) cell.textContent = costText(cost.line(l));
      });
      const tot = document.getElementById("poTotal");
      if (tot) tot.textContent = totalText(cost.total(ed.w.lines));
    }

    // A key line's text follows its fields; the shown copy under the line is kept in step.
    function keyText(w, l, i) {
      l.text = H().keyText(l, w);
      const shown = document.querySelector('#poEditor [data-key-text="' + i + '"]');
      if (shown) shown.textContent = l.text;
    }
    const keyTexts = (w) => w.lines.forEach((l) => l.kind === "key" && (l.text = H().keyText(l, w)));

    function vendorBox(w, saved) {
      const A = H();
      const vendors = A.vendors();
      const v = vendors.find((x) => x.id === w.vendorId) || null;
      // A saved PO whose vendor was removed keeps its name.
      const opts = [h("option", { value: "" }, saved ? "\u2014 Not picked \u2014" : "By each part's vendor (one PO per vendor)"),
        ...vendors.map((x) => h("option", { value: x.id, selected: x.id === w.vendorId }, textOf(x.name)))];
      if (w.vendorId && !v) opts.push(h("option", { value: w.vendorId, selected: true }, (w.vendorName || w.vendorId) + " (removed)"));
      const sel = h("select", { id: "poVendor", "aria-label": "Vendor", onchange: (e) => {
        w.vendorId = e.target.value;
        const nv = vendors.find((x) => x.id === w.vendorId);
        w.vendorName = nv ? textOf(nv.name) : w.vendorId ? w.vendorName : "";
        if (A.retext) keyTexts(w);
        changed(true);
      } }, opts);
      const contact = v ? [textOf(v.contact), textOf(v.phone), textOf(v.email), textOf(v.account) ? "Account # " + textOf(v.account) : ""].filter(Boolean).join(" \u00b7 ") : "";
      return [h("label", {}, "Vendor ", sel), contact ? h("div", { class: "muted small" }, contact) : null, A.vendorNote()];
    }

    function pickSystem(w, s) {
      Object.assign(w, { systemId: s.id, cust: {}, forStock: false });
      H().getEd().find = "";
      changed(true);
    }
    function pickTyped(w, t) {
      Object.assign(w, { systemId: "", cust: t ? { name: t.slice(0, 120) } : {}, forStock: false });
      H().getEd().find = "";
      changed(true);
    }

    // The customer: on file (with "Change customer" where the desk searches), a typed name, the
    // search or the box to pick from, or 🏬 For stock.
    function custBox(w, ed) {
      const A = H();
      const sys = w.systemId ? A.sysById(w.systemId) : null;
      const typed = textOf(w.cust && w.cust.name);
      const stockBtn = h("button", { type: "button", class: "btn small", id: "poForStock", onclick: () => (Object.assign(w, { forStock: true, systemId: "", cust: {} }), changed(true)) }, "\u{1F3EC} For stock");
      const note = h("div", { class: "muted small" }, (sys ? "\u2713 Customer on file" : typed ? "Not on file - kept as the customer / job name" : "No customer picked - search, or \u{1F3EC} For stock") +
        " \u00b7 for your records, never shown to the vendor");
      if (w.forStock) {
        return h("div", { id: "poStock" }, h("b", {}, "\u{1F3EC} For stock"), A.stockNote,
          h("button", { type: "button", class: "btn small", id: "poPickCust", onclick: () => ((w.forStock = false), changed(true)) }, "\u2715 Pick a customer instead"));
      }
      if (!A.custFind) {
        return h("div", {},
          h("input", { id: "poCust", "aria-label": "Customer", placeholder: "Search customers", value: sys ? A.sysLabel(sys) : typed, list: "poCustList", onchange: (e) => pickCustomer(e.target.value) }),
          h("datalist", { id: "poCustList" }, A.systems().map((s) => h("option", { value: A.sysLabel(s) }))), " ", stockBtn, note);
      }
      const change = () => Object.assign(w, { systemId: "", cust: {} });
      if (sys || typed) {
        return h("div", { id: "poCustOn" }, sys ? A.custCard(sys) : h("div", {}, h("b", {}, typed)), " ",
          h("button", { type: "button", class: "btn small", id: "poChangeCust", onclick: () => ((ed.find = sys ? "" : typed), change(), changed(true)) }, "Change customer"), note);
      }
      const hits = ed.find.trim() ? A.custFind(ed.find) : [];
      const find = h("input", { type: "search", id: "poCust", "aria-label": "Customer", autocomplete: "off", value: ed.find, placeholder: "Find the customer on file: name, phone, address, contact, registration #",
        oninput: (e) => ((ed.find = e.target.value), A.renderKeepFocus()),
        onkeydown: (e) => {
          if (e.key !== "Enter" || !ed.find.trim()) return;
          e.preventDefault();
          if (hits.length) pickSystem(w, hits[0]);
          else pickTyped(w, ed.find.trim());
        } });
      return h("div", {}, find, " ", stockBtn,
        ed.find.trim() ? h("ul", { class: "pohits", id: "poCustHits" }, hits.map((s) => h("li", {}, h("a", { href: "#", dataset: { sys: s.id }, onclick: (e) => (e.preventDefault(), pickSystem(w, s)) }, A.sysLabel(s)))),
          h("li", {}, h("a", { href: "#", id: "poCustTyped", onclick: (e) => (e.preventDefault(), pickTyped(w, ed.find.trim())) }, "\u2795 Not on file - use " + ed.find.trim() + " as the customer / job name"))) : null,
        note);
    }

    function draw(main) {
      const A = H();
      const ed = A.getEd();
      const w = ed.w;
      const saved = !!w.id;
      const st = POR.pstn(w.status);
      const box = (key, attrs) => h("input", Object.assign({ value: textOf(w[key]), dataset: { f: key }, oninput: (e) => ((w[key] = e.target.value), changed(false)) }, attrs));
      const head = h("div", { class: "row" },
        h("button", { type: "button", class: "btn", id: "poBack", onclick: () => {
          if (ed.dirty && !confirm("Leave without saving?")) return;
          A.setEd(null);
          A.render();
        } }, "\u2190 All purchase orders"),
        h("h2", {}, saved ? ["\u{1F4E6} " + w.id, " ", h("span", { class: "pill " + st.cls }, st.label)] : "New purchase order"),
        saved ? h("button", { type: "button", class: "btn", id: "poPrintBtn", onclick: () => print() }, "\u{1F5A8} Print for the vendor") : null,
        h("span", { class: "muted", id: "poDirty" }, ed.dirty ? "Not saved yet." : ""));
      const from = w.quoteNo || w.orderNo ? h("p", {}, w.quoteNo ? "From quote " + w.quoteNo + " " : "",
        w.orderNo ? h("a", { href: "#", onclick: (e) => (e.preventDefault(), A.openOrder(w.orderId)) }, "\u00b7 work order #" + w.orderNo) : null) : null;
      const cols = A.cost ? ["Part", "Part #", "Quick #", "Qty", "Note", "Our cost each", "Our cost", ""] : ["Part / key", "Part #", "Quick #", "Qty", "Note", ""];
      const lines = h("table", { class: "list", id: "poLines" },
        h("thead", {}, h("tr", {}, cols.map((t) => h("th", {}, t)))),
        h("tbody", {}, w.lines.map((l, i) => lineRow(w, l, i))));
      const card = h("div", { class: "card noprint", id: "poEditor" }, head, vendorBox(w, saved),
        h("label", {}, "Customer "), custBox(w, ed), w.forStock && A.stockBox ? A.stockBox(w, ed) : null, from,
        h("h3", {}, "Parts & keys"), lines, lists(),
        h("div", { class: "row" },
          h("button", { type: "button", class: "btn", id: "poAddPart", onclick: () => (w.lines.push(Object.assign({ text: "", no: "", quick: "", qty: 1, note: "" }, A.cost ? { cost: "" } : {})), changed(true)) }, "+ Add a part"),
          h("button", { type: "button", class: "btn", id: "poAddKey", onclick: () => (w.lines.push(A.newKey(w)), changed(true)) }, "+ Add a key")),
        A.cost ? h("p", {}, h("b", {}, "Total (our cost) "), h("span", { id: "poTotal" }, totalText(A.cost.total(w.lines)))) : null,
        h("div", { class: "row" },
          h("label", {}, "Needed by ", box("neededBy", { type: "date", id: "poNeeded" })),
          h("label", {}, "Vendor order / confirmation # ", box("vendorRef", { id: "poRef" }))),
        h("label", {}, "Notes ", h("textarea", { id: "poNotes", dataset: { f: "notes" }, oninput: (e) => ((w.notes = e.target.value), changed(false)) }, w.notes)),
        h("div", { class: "row", id: "poButtons" }, buttons(w, ed)),
        ed.msg ? h("p", { class: "msg " + (ed.bad ? "bad" : "good"), id: "poMsg" }, ed.msg) : null);
      main.appendChild(card);
      if (saved && A.cards) main.append(...[].concat(A.cards(w, ed)).filter(Boolean));
      const hist = w.history.slice().reverse();
      if (hist.length) {
        main.appendChild(h("div", { class: "card noprint", id: "poHistory" }, h("h3", {}, "History"),
          hist.map((e) => h("div", {}, A.dateTime(e.at) + " \u00b7 " + textOf(e.by) + " - " + textOf(e.note)))));
      }
    }

    // What the part and blank boxes offer: price-list parts and key types; blanks also the
    // keyways on file, each once.
    function lists() {
      const A = H();
      const doc = A.priceList() || {};
      const parts = (Array.isArray(doc.parts) ? doc.parts : []).filter(isObj);
      const kts = (Array.isArray(doc.keyTypes) ? doc.keyTypes : []).filter(isObj);
      const names = new Set(parts.map((p) => textOf(p.name).trim().toLowerCase()));
      const keyways = A.systems().map((s) => s.keyway);
      const blanks = A.blankChoices ? A.blankChoices(kts, parts, keyways) : blankChoices(kts, parts, keyways);
      return [h("datalist", { id: "poPartList" }, parts.map((p) => h("option", { value: textOf(p.name) }, p.no ? "#" + textOf(p.no) : "")),
        kts.filter((k) => !names.has(textOf(k.name).trim().toLowerCase())).map((k) => h("option", { value: textOf(k.name) }, "\u{1F511} Key type"))),
        h("datalist", { id: "poBlankList" }, blanks.map((b) => h("option", { value: b.value }, b.label)))];
    }

    // Key types, price-list parts named key or blank (with their part #) and keyways, each once.
    function blankChoices(kts, parts, keyways) {
      const seen = new Set();
      const once = (v) => {
        const k = textOf(v).trim().toLowerCase();
        if (!k || seen.has(k)) return false;
        seen.add(k);
        return true;
      };
      return [...kts.map((k) => [k.name, "\u{1F511} Key type"]), ...parts.filter((p) => /key|blank/i.test(textOf(p.name))).map((p) => [p.name, p.no ? "#" + p.no : ""]),
        ...keyways.map((k) => [k, "Keyway on file"])].filter(([v]) => once(v)).map(([v, label]) => ({ value: textOf(v), label }));
    }

    function lineRow(w, l, i) {
      const A = H();
      const set = (k, redraw) => (e) => {
        l[k] = e.target.value;
        if (l.kind === "key") keyText(w, l, i);
        else if (k === "text") fillFromList(l);
        changed(redraw);
      };
      const cell = (k, attrs) => h("td", {}, h("input", Object.assign({ value: textOf(l[k]), "aria-label": k, dataset: { k }, oninput: set(k, false) }, attrs)));
      const drop = h("td", {}, h("button", { type: "button", class: "btn small", title: "Remove the line", dataset: { poDrop: String(i) }, onclick: () => (w.lines.splice(i, 1), changed(true)) }, "\u2715"));
      const costCell = A.cost ? h("td", { class: "num", dataset: { lineCost: String(i) } }, costText(A.cost.line(l))) : null;
      const qty = cell("qty", { type: "number", min: "0", step: "any", style: { width: "5em" } });
      if (l.kind !== "key") {
        const onList = onPriceList(l);
        const need = !onList && !!l.text && !l.no;
        const each = !A.cost ? null : onList ? h("td", { class: "num" }, A.cost.unitText(l))
          : h("td", {}, h("input", { value: textOf(l.cost), placeholder: "$0.00", "aria-label": "Our cost each", dataset: { cost: String(i) }, oninput: set("cost", false) }));
        return h("tr", { dataset: { line: String(i) } }, cell("text", { list: "poPartList", "aria-label": "Part", onchange: () => rowRefresh(i) }),
          cell("no", { class: need ? "need" : "", placeholder: !onList && l.text ? "Type the part #" : "", title: need ? "This part isn't on the parts list - type its part # for the vendor" : "" }),
          cell("quick"), qty, cell("note"), each, costCell, drop);
      }
      const sel = h("select", { "aria-label": "Key", dataset: { k: "keyCut" }, onchange: (e) => {
        if (e.target.value === "cut") A.toCut(l, w);
        else l.keyCut = e.target.value;
        keyText(w, l, i);
        changed(true);
      } }, h("option", { value: "cut", selected: l.keyCut === "cut" }, "\u{1F511} Cut key"), h("option", { value: "blank", selected: l.keyCut !== "cut" }, "\u{1F511} Blank keys"));
      const keyBox = (k, label, attrs) => h("input", Object.assign({ value: textOf(l[k]), placeholder: label, "aria-label": label, dataset: { k }, oninput: set(k, false) }, attrs || {}));
      const extra = l.keyCut === "cut"
        ? [keyBox("keyNo", "Key # (stamp)"), keyBox("code", "Code / reg #")]
        : [h("select", { "aria-label": "Unit", dataset: { k: "unit" }, onchange: set("unit", true) }, h("option", { value: "each", selected: l.unit !== "box" }, "each"), h("option", { value: "box", selected: l.unit === "box" }, "by the box")),
          l.unit === "box" ? h("label", {}, "box of ", h("input", { value: textOf(l.perBox), placeholder: "50", "aria-label": "Keys per box", dataset: { k: "perBox" }, style: { width: "4em" }, oninput: set("perBox", false) })) : null];
      const hs = mtlOn(w, l) ? h("div", { class: "row mtl" }, MTL_FIELDS.map(([k, label]) => keyBox(k, label))) : null;
      return h("tr", { dataset: { line: String(i) }, class: "keyline" },
        h("td", { colspan: "3" }, sel, " ", keyBox("blank", "Key blank / keyway, e.g. Schlage SC1", { "aria-label": "Key blank", list: "poBlankList" }), " ", extra, hs,
          h("div", { class: "muted small", dataset: { keyText: String(i) } }, textOf(l.text))),
        qty, cell("note"), A.cost ? h("td", { class: "num" }, A.cost.unitText(l)) : null, costCell, drop);
    }

    // After a part name changed (the change comes as the cursor moves on): the part # and quick #
    // the price list filled, the part # hint and the cost-each cell, each updated where it is, so
    // the box being moved to stays the one typed in.
    function rowRefresh(i) {
      const ed = H().getEd();
      const row = document.querySelector('#poLines tr[data-line="' + i + '"]');
      if (!ed || !row || !ed.w.lines[i]) return;
      const fresh = lineRow(ed.w, ed.w.lines[i], i);
      for (const k of ["no", "quick"]) {
        const box = row.querySelector('input[aria-label="' + k + '"]');
        const want = fresh.querySelector('input[aria-label="' + k + '"]');
        if (!box || !want) continue;
        if (box !== document.activeElement) box.value = want.value;
        box.className = want.className;
        box.placeholder = want.placeholder;
        box.title = want.title;
      }
      const old = row.children[5];
      if (H().cost && old && !old.contains(document.activeElement)) old.replaceWith(fresh.children[5]);
      totals();
    }

    function onPriceList(l) {
      const t = textOf(l.text).trim().toLowerCase();
      const no = textOf(l.no).trim().toLowerCase();
      const doc = H().priceList() || {};
      return (Array.isArray(doc.parts) ? doc.parts : []).some((p) => isObj(p) && ((no && textOf(p.no).toLowerCase() === no) || (t && textOf(p.name).trim().toLowerCase() === t))) ||
        (Array.isArray(doc.keyTypes) ? doc.keyTypes : []).some((k) => isObj(k) && t && textOf(k.name).trim().toLowerCase() === t);
    }

    // A name of the price list fills an empty part # and quick #.
    function fillFromList(l) {
      const doc = H().priceList() || {};
      const t = textOf(l.text).trim().toLowerCase();
      const p = (Array.isArray(doc.parts) ? doc.parts : []).find((x) => isObj(x) && textOf(x.name).trim().toLowerCase() === t);
      if (!p) return;
      if (!textOf(l.no)) l.no = textOf(p.no);
      if (!textOf(l.quick)) l.quick = textOf(p.hot);
    }

    // The office's box with every customer: a label picks that customer, a name on file once picks
    // it, anything else is kept as the typed name.
    function pickCustomer(text) {
      const A = H();
      const w = A.getEd().w;
      const t = textOf(text).trim();
      const systems = A.systems();
      const byLabel = systems.find((s) => A.sysLabel(s) === t);
      const byName = systems.filter((s) => textOf(s.customer).trim().toLowerCase() === t.toLowerCase());
      const s = byLabel || (byName.length === 1 ? byName[0] : null);
      const next = s ? { systemId: s.id, cust: {} } : { systemId: "", cust: t ? { name: t.slice(0, 120) } : {} };
      Object.assign(w, next);
      w.forStock = false;
      changed(true);
    }

    function buttons(w, ed) {
      const A = H();
      const b = (id, label, on, primary, attrs) => h("button", Object.assign({ type: "button", class: "btn" + (primary ? " primary" : ""), id, onclick: on, disabled: ed.busy }, attrs || {}), label);
      const link = A.linkButton && !w.forStock ? b("poLinkWO", w.orderId ? "Change work order" : "\u{1F517} Link to work order", () => A.linkWO(w, ed)) : null;
      if (!w.id) {
        return [b("poSave", "\u{1F4BE} Save purchase order", () => save(), true, { dataset: { primarySave: "1" } }),
          b("poSaveSend", "\u{1F4E8} Save & send PO", () => saveSend()), link];
      }
      const out = [b("poSave", "\u{1F4BE} Save changes", () => save(), ed.dirty, { dataset: { primarySave: "1" } })];
      if (w.status === "draft" || w.status === "ordered") {
        out.push(b("poEmail", "\u2709\uFE0F Email to vendor", () => (ed.dirty ? A.toast("Save first, then email.", true) : A.mail(A.list().find((x) => x.id === w.id) || w))));
      }
      if (w.status === "draft") out.push(b("poOrdered", "\u{1F6D2} Mark as ordered", () => save("ordered"), !ed.dirty));
      out.push(link);
      if (w.status === "draft" || w.status === "ordered") out.push(b("poReceived", "\u{1F4E5} Parts received", () => save("received"), w.status === "ordered" && !ed.dirty));
      if (A.extraButtons) out.push(...[].concat(A.extraButtons(w, ed)));
      if (w.status === "cancel") out.push(b("poReopen", "\u21BA Reopen", () => save("draft", "Reopened")));
      else {
        out.push(b("poCancel", "\u2717 Cancel", () => {
          const why = prompt("Cancel " + w.id + "? Why? (optional)", "");
          if (why === null) return;
          save("cancel", why.trim());
        }, false, w.status === "received" ? { disabled: true, title: "The parts were received - it can't be cancelled" } : {}));
      }
      return out.filter(Boolean);
    }

    function print() {
      const ed = H().getEd();
      if (!ed || !ed.w.id) return;
      if (ed.dirty) return H().toast("Save first, then print.", true);
      H().print(ed.w);
    }

    // Saves the work copy; gives the POs answered, or nothing after saying why.
    async function save(status, note) {
      const A = H();
      const ed = A.getEd();
      const w = ed.w;
      const fail = (m) => ((ed.msg = m), (ed.bad = true), (ed.busy = false), ed.v++, A.render());
      if (!w.lines.some((l) => textOf(l.text).trim())) return fail("Add at least one part or key.");
      if (A.retext) keyTexts(w);
      ed.busy = true;
      const body = A.saveBody(POR.poSaveBody(w, { status, statusNote: note, rid: ed.rid, by: A.by(), mtlOn: (l) => mtlOn(w, l) }), w);
      let res;
      try {
        res = await A.api("/api/po", { method: "POST", body });
      } catch (e) {
        return fail("Not saved: " + (e && e.message ? e.message : "no connection"));
      }
      const j = await res.clone().json().catch(() => null);
      const pos = j && Array.isArray(j.pos) ? j.pos.filter(isObj) : [];
      if (res.status === 409) {
        // The server's copy is what the change has to be made on again.
        await A.load(true);
        if (pos.length) return open(A.work(pos[0]), false), Object.assign(A.getEd(), { msg: textOf(j && j.error) || "Not saved.", bad: true }), A.render();
        A.setEd(null);
        A.toast(textOf(j && j.error) || "Not saved.", true);
        return A.render();
      }
      if (!res.ok || !pos.length) return void fail((j && textOf(j.error)) || (!res.ok && (await A.errText(res))) || "Not saved.");
      await A.load(true);
      let msg = POR.poSavedMsg(pos);
      // Only part lines named on neither list go onto the price list, where the desk adds them.
      const fresh = A.addParts ? w.lines.filter((l) => textOf(l.text).trim() && l.kind !== "key" && !onPriceList(l)) : [];
      const added = fresh.length ? await A.addParts(fresh, pos, w) : [];
      if (added.length) {
        msg += " Added to \u2699 Settings > Pricing, Our cost and Purchase orders: " + added.map((a) => a.name).join(", ");
        msg += added.some((a) => a.price === null) ? " - give " + (added.length === 1 ? "it" : "them") + " a sale price on Pricing." : ".";
      }
      if (pos.length === 1) {
        open(A.work(pos[0]), false, msg);
        A.getEd().bad = false;
        A.render();
      } else {
        A.setEd(null);
        A.toast(msg, false, 12000);
        A.render();
      }
      if (status === "received" && pos.length === 1 && A.askArrived) await A.askArrived(pos[0]);
      return pos;
    }

    // Saves, then the e-mail window of each PO answered, the next once the one before closes.
    async function saveSend() {
      const A = H();
      const ed = A.getEd();
      if (!ed.w.lines.some((l) => textOf(l.text).trim())) return (ed.msg = "Add at least one part or key."), (ed.bad = true), ed.v++, A.render();
      const pos = await save();
      if (!Array.isArray(pos)) return;
      for (const p of pos) await A.mail(A.list().find((x) => x.id === p.id) || p);
    }

    return { open, changed, draw, totals, lineRow, rowRefresh, onPriceList, fillFromList, pickCustomer, buttons, print, save, saveSend, mtlOn };
  })();

if (typeof module !== "undefined" && module.exports) module.exports = WPOE;
