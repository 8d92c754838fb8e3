// The suite's quote editor, one screen for both desks: the working copy of one quote (rules in
// quoteedrules.js), its customer, work and priced lines, the saves that move it through its
// statuses, duplicate, print, PDF and e-mail. Each desk sets WQE.hooks: its state and actions
// (saving, the list, print and e-mail) and what its editor holds beside the common parts (the
// customer box and line table, the start values, texts, the work-order lines and extra buttons).

var WQE = (typeof WQE !== "undefined" && WQE) || (function () {
  const S = { open: false, w: null, saved: null, dirty: false, find: "", typing: false, v: 0, types: null };
  const H = {};
  const hk = (name, ...args) => (typeof H[name] === "function" ? H[name](...args) : undefined);
  const money = (c) => (typeof H.money === "function" ? H.money(c) : "$" + ((Number(c) || 0) / 100).toFixed(2));
  const no = (q) => textOf(q && (q.no || q.id)) || "(new)";

  const exempt = () => !!(S.w && (typeof H.exempt === "function" ? H.exempt(S.w)
    : S.w.systemId && (H.sysById(S.w.systemId) || {}).taxExempt === true));
  const changed = () => {
    S.dirty = true;
    const tag = document.getElementById("qeUnsaved");
    if (tag) tag.hidden = false;
  };
  const redraw = () => {
    S.v++;
    H.redraw();
  };

  function start(q, w) {
    Object.assign(S, { open: true, saved: q || null, w: w || qeWorking(q, today()), dirty: false, find: "", typing: false });
    if (typeof H.techShown === "function") S.w.tech = H.techShown(S.w.tech);
    hk("onStart", q || null, S.w);
  }

  // A new quote's working copy: the desk's start values, then the caller's.
  function fresh(sysId, extra) {
    const w = qeWorking(null, today());
    const sys = sysId ? H.sysById(sysId) : null;
    if (sys) {
      w.systemId = sys.id;
      if (sys.taxExempt === true) w.tax = false;
    }
    hk("newWork", w, sys);
    return Object.assign(w, extra || {});
  }

  function leave() {
    if (S.dirty && !confirm("Leave this quote without saving the changes?")) return;
    S.open = false;
    hk("onLeave");
    redraw();
  }

  function fail(text) {
    H.toast(text, "bad", 9000);
    const m = document.getElementById("qeMsg");
    if (m) {
      m.textContent = text;
      m.hidden = false;
    }
    return null;
  }

  // Saves the working copy with status; gives the saved quote, or null (the reason shown).
  async function save(status, extra, notice) {
    const sys = S.w.systemId ? H.sysById(S.w.systemId) : null;
    // A desk that names the linked work order in the save sends its number, null without one.
    const linked = H.orderNoInSave && S.w.orderId ? hk("orderById", S.w.orderId) : null;
    const more = Object.assign(H.orderNoInSave ? { orderNo: linked ? textOf(linked.no) || linked.id : "" } : {}, extra || {});
    const built = qeSaveBody(S.w, status, H.who(), sys, more);
    if (built.error) return fail(built.error);
    if ("orderNo" in more && !textOf(more.orderNo)) built.body.orderNo = null;
    const check = qeSaveCheck(built.body, status);
    if (check.error) return fail(check.error);
    if (check.ask && !confirm(check.ask)) return null;
    const res = await H.api("/api/quote", { method: "POST", body: built.body }).catch(() => null);
    const j = res ? await res.clone().json().catch(() => null) : null;
    if (res && res.status === 409 && j && j.quote) {
      // The stored copy comes on screen first, so the refusal is read against it.
      H.put(j.quote, "");
      start(j.quote);
      redraw();
      H.toast(j.error || "This quote was changed elsewhere - here it is as stored.", "bad", 12000);
      return null;
    }
    if (!res || !res.ok || !j || !j.quote) return fail("The quote was not saved: " + (res ? await H.errText(res) : H.noAnswer || "no answer"));
    H.put(j.quote, j.rev);
    start(j.quote);
    hk("afterSave", j.quote, built.body);
    H.toast(notice ? notice(j.quote) : "Quote " + no(j.quote) + " saved - " + money(j.quote.total) + ".", "good");
    redraw();
    return j.quote;
  }

  async function accept() {
    const c = S.w.cust || {};
    const who = prompt("Who accepted the quote? (optional - saved in the history)", textOf(c.contact));
    if (who === null) return;
    await save("accepted", who.trim() ? { statusNote: "by " + who.trim() } : null, (q) => H.acceptedNotice(q));
  }
  async function decline() {
    const why = prompt("Quote declined - why? (optional, saved in the history)", "");
    if (why === null) return;
    await save("declined", { statusNote: why.trim() });
  }
  async function cancel() {
    const why = prompt("Cancel quote " + S.w.id + "? Why? (saved in the history - the quote is kept, marked Cancelled)", "");
    if (why === null) return;
    if (!why.trim()) return fail("Type the reason to cancel the quote.");
    await save("cancel", { statusNote: why.trim() });
  }

  function duplicate() {
    const s = S.w;
    const w = Object.assign(qeWorking(null, today()), { systemId: s.systemId, cust: Object.assign({}, s.cust), name: s.name, title: s.title,
      lines: s.lines.map((l) => Object.assign({}, l)), notes: s.notes, deposit: s.deposit, tech: s.tech, sales: s.sales.slice() });
    const was = no(S.saved);
    start(null, w);
    S.dirty = true;
    H.toast("A copy of " + was + " - change what you need and save it as a new quote.");
    redraw();
  }

  function showSaved(kind) {
    if (S.dirty && !confirm(kind === "print" ? "The changes on screen aren't saved yet - print the saved quote?" : "The changes on screen aren't saved yet - open the saved quote?")) return;
    const q = S.saved;
    if (kind === "pdf") return window.open("/api/quote.pdf?id=" + encodeURIComponent(q.id), "_blank", "noopener");
    H.print(q);
  }

  // The saved quote, saved first when the screen has changes; null when that save failed.
  const savedFirst = async () => (S.dirty ? save(S.saved.status) : S.saved);

  // ---- the quote type drop-down: a change is saved at once (only the type) ----
  const NEW_TYPE = "\u0000none";
  function typeSelect(q, o) {
    const types = qTypeList(o.types(), o.quotes());
    const own = textOf(q.qtype).trim();
    if (own && !types.some((t) => t.toLowerCase() === own.toLowerCase())) types.push(own);
    const sel = el("select", { class: own ? "" : "qnotype", "data-qtype": q.id, "aria-label": "Quote type" },
      el("option", { value: "", selected: !own }, ""), types.map((t) => el("option", { value: t, selected: t.toLowerCase() === own.toLowerCase() }, t)),
      el("option", { value: NEW_TYPE }, "\uFF0B New type\u2026"));
    sel.addEventListener("click", (e) => e.stopPropagation());
    sel.addEventListener("change", async () => {
      let v = sel.value;
      if (v === NEW_TYPE) {
        const typed = prompt("New quote type - it is kept and offered on every quote from now on:", "");
        v = qTypeTyped(typed, types);
        if (!v) {
          sel.value = own;
          return;
        }
      }
      const res = await o.api("/api/quote/type", { method: "POST", body: { id: q.id, qtype: v, by: o.by() } }).catch(() => null);
      const j = res && res.ok ? await res.json().catch(() => null) : null;
      if (!j || !j.quote) {
        o.toast(res && res.ok ? "The quote type was not saved." : (res && (await o.errText(res))) || "The quote type was not saved.", "bad");
        sel.value = own;
        return;
      }
      if (Array.isArray(j.quoteTypes)) o.setTypes(j.quoteTypes);
      o.put(j.quote, j.rev);
      o.toast("Quote " + no(j.quote) + ": " + (textOf(j.quote.qtype).trim() || "no type"));
      o.redraw();
    });
    return sel;
  }

  // ---- drawing ----
  function field(label, value, set, attrs) {
    const input = el(attrs && attrs.rows ? "textarea" : "input", Object.assign({ "aria-label": label }, attrs || {}));
    input.value = value || "";
    input.addEventListener("input", () => {
      set(input.value);
      changed();
    });
    return el("label", { class: "qefield" }, el("span", {}, label), input);
  }

  function workCard(w, locked) {
    const sys = w.systemId ? H.sysById(w.systemId) : null;
    const choices = H.techChoices(w.tech, H.techs());
    const tech = el("select", { id: "qeTech", "aria-label": "Technician", disabled: locked, onchange: (e) => { w.tech = e.target.value; changed(); } },
      choices.map(([v, t]) => el("option", { value: v, selected: v === w.tech }, t)));
    const valid = el("input", { type: "date", id: "qeValid", value: w.validUntil, disabled: locked });
    valid.addEventListener("change", () => {
      w.validUntil = valid.value || qePlusDays(today(), 60);
      valid.value = w.validUntil;
      changed();
    });
    const type = typeof H.quoteType === "function" ? H.quoteType(S.saved, w, sys)
      : el("span", { class: "muted" }, "Quote type: " + (textOf(sys && sys.custType) || w.qtype || "From the customer's type"));
    // The picker draws itself again as rows come and go; the save cleans the names.
    const salesBox = el("div", { class: "qefield" });
    const drawSales = () => salesBox.replaceChildren(salesPickerEl("qeSales", w.sales, H.sales(), { changed, redraw: drawSales, locked }));
    drawSales();
    const ph = H.placeholders || {};
    return el("div", { class: "card", id: "qeWork" }, el("h3", {}, "Work to be done"),
      field("Quote name", w.name, (v) => (w.name = v), Object.assign({ id: "qeName", maxlength: 120, disabled: locked }, ph.name ? { placeholder: ph.name } : {})),
      field("Scope of work - printed on the quote", w.title, (v) => (w.title = v), Object.assign({ id: "qeTitle", rows: 3, disabled: locked }, ph.title ? { placeholder: ph.title } : {})),
      el("div", { class: "row" }, el("label", {}, "Technician ", tech), type, el("label", {}, "Valid until ", valid)),
      salesBox);
  }

  function linesCard(w, locked) {
    const totals = el("p", { id: "qeTotals" });
    const showTotals = () => {
      const t = qeTotals(w.lines, w.tax, exempt());
      totals.textContent = "Subtotal " + money(t.subtotal) + " \u00B7 Sales tax " + money(t.tax) + " \u00B7 Total " + money(t.total);
      hk("lineAmounts", w);
    };
    const isExempt = exempt();
    const tax = el("input", { type: "checkbox", id: "qeTax", checked: w.tax && !(H.exemptUnticked && isExempt), disabled: locked || isExempt });
    tax.addEventListener("change", () => { w.tax = tax.checked; changed(); showTotals(); });
    const deposit = el("input", { type: "checkbox", id: "qeDeposit", checked: w.deposit, disabled: locked });
    deposit.addEventListener("change", () => { w.deposit = deposit.checked; changed(); });
    const note = hk("priceNote");
    const card = el("div", { class: "card", id: "qeLinesCard" }, el("h3", {}, "Lines"),
      note ? el("p", { class: "note", id: "qePriceNote" }, note) : null,
      H.linesTable(w, locked, () => { changed(); showTotals(); }),
      locked ? null : el("button", { type: "button", class: "btn", id: "qeAddLine", onclick: () => { w.lines.push({ cat: "part", text: "", no: "", qty: "1", price: "" }); changed(); redraw(); } }, "+ Add line"),
      el("label", { class: "check" }, tax, " Charge sales tax 8.25%", isExempt ? " (tax exempt customer)" : ""), totals,
      field("Notes for the customer", w.notes, (v) => (w.notes = v), { id: "qeNotes", rows: 3, disabled: locked }),
      el("label", { class: "check" }, deposit, " " + QE_DEPOSIT + " - check to print this on the quote"));
    setTimeout(showTotals, 0);
    return card;
  }

  function actions(w, q) {
    const row = el("div", { class: "row qeactions", id: "qeActions" });
    const add = (nodes) => [].concat(nodes || []).forEach((n) => n && row.append(n, " "));
    const b = (text, fn, cls, id) => row.append(el("button", { type: "button", class: "btn " + (cls || ""), id, onclick: fn }, text), " ");
    const st = q ? q.status : "new";
    if (!q) {
      add(hk("newActions"));
      b("Save quote", () => save("draft"), "primary", "qeSave");
      b("Save & mark sent to customer", () => save("sent", null, (s) => "Quote " + no(s) + " saved and marked sent to the customer - " + money(s.total) + "."), "", "qeSaveSent");
      return row;
    }
    if (st === "draft" || st === "sent") {
      b("Save changes", () => save(st), "primary", "qeSave");
      if (st === "draft") b("Mark sent to customer", () => save("sent"), "", "qeMarkSent");
      b("\u2713 Customer accepted", accept, "", "qeAccepted");
      b("\u2717 Declined", decline, "", "qeDeclined");
      b("\u2298 Cancel quote", cancel, "danger", "qeCancel");
    } else {
      const sig = q.signature && typeof q.signature === "object" && textOf(q.signature.image) ? " Signed by " + textOf(q.signature.name) + " " + H.fmtDT(q.signature.at) + "." : "";
      row.append(el("p", { id: "qeDone" }, { accepted: "Accepted.", declined: "Declined.", cancel: "Cancelled." }[st] + " To change it, use \u21BA Reopen quote." + sig));
      b("\u21BA Reopen quote", () => confirm("Reopen quote " + q.id + " so it can be changed?") && save("draft"), "", "qeReopen");
    }
    b("\u29C9 Duplicate", duplicate, "", "qeDuplicate");
    add(hk("afterDuplicate", q));
    b("\u{1F5A8} Print", () => showSaved("print"), "", "qePrint");
    b("\u{1F4C4} PDF", () => showSaved("pdf"), "", "qePdf");
    if (st !== "cancel" && typeof H.email === "function") b("\u2709\uFE0F Email", () => H.email(), "", "qeEmail");
    add(hk("afterEmail", q));
    return row;
  }

  function draw(main) {
    const w = S.w;
    const q = S.saved;
    const locked = !!q && !["draft", "sent"].includes(q.status);
    main.append(el("div", { class: "row qehead" },
      el("button", { type: "button", class: "btn", id: "qeBack", onclick: leave }, "\u2190 All quotes"),
      el("h2", { id: "qeTitleLine" }, q ? "Quote " + q.id + (textOf(q.name).trim() ? " \u2014 " + q.name : "") : "New quote"),
      q ? H.pill(q) : null, el("span", { class: "pill warn", id: "qeUnsaved", hidden: !S.dirty }, "Not saved")));
    if (q) main.append(el("p", { class: "muted", id: "qeMade" }, H.madeLine(q)));
    [].concat(hk(q ? "savedLines" : "newLines", q || w) || []).forEach((n) => n && main.append(n));
    main.append(el("p", { class: "msg bad", id: "qeMsg", role: "alert", hidden: true }));
    main.append(H.customerCard(w, locked), workCard(w, locked), linesCard(w, locked), actions(w, q));
    if (!q && H.newHint) main.append(el("p", { class: "note", id: "qeHint" }, H.newHint));
    [].concat((q && hk("cards", q)) || []).forEach((n) => n && main.append(n));
    if (q && Array.isArray(q.history) && q.history.length) {
      main.append(el("div", { class: "card", id: "qeHistory" }, el("h3", {}, "History"), el("ul", {}, q.history.slice().reverse().map((e) =>
        el("li", {}, H.fmtDT(e && e.at) + " \u00B7 " + textOf(e && e.by) + " - " + textOf(e && e.note))))));
    }
    // A new quote nobody has typed in yet: the cursor where the desk starts.
    if (!q && !S.dirty) hk("focusNew", w);
  }

  // ---- what each desk's editor holds differently (pure values; the desks add their page parts) ----
  const SHOP = /^key[ -]?shop$/i;
  const shopTech = (t) => (!textOf(t).trim() || SHOP.test(textOf(t).trim()) ? "Key shop" : textOf(t).trim());
  const emptyPart = () => ({ cat: "part", text: "", no: "", qty: "1", price: "" });
  const DESKS = {
    office: {
      desk: "office",
      notOnFile: "Not on file - the details are kept on the quote. Make a call from it once it's accepted to add the customer.",
      techChoices: (tech, techs) => [["", "\u2014 none \u2014"], ["Key shop", "Key shop"], ...(techs || []).map((t) => [t, t])],
      techShown: (tech) => textOf(tech),
      newWork: (w) => w,
      orderNoInSave: false,
      exemptUnticked: false,
    },
    keyshop: {
      desk: "keyshop",
      notOnFile: "Not on file - the details are kept on the quote. Add the customer on the Systems tab once it's accepted.",
      nothingPriced: "Nothing is priced yet in Tessary Zuriredu (Settings > Pricing) - type the lines and prices in here.",
      placeholders: { name: "e.g. Trinity Bank - new master key system",
        title: "e.g. Set up a new Medeco master key system: 40 cylinders pinned, 2 master keys, 60 change keys" },
      newHint: "Pick the customer, describe the work and add the lines - start typing a description to pick it from Tessary Zuriredu > Settings > Pricing and the price fills in.",
      // "Key shop" first, then the other technicians (a key shop spelling is that first one), and
      // the quote's own when it isn't listed.
      techChoices: (tech, techs) => {
        const out = ["Key shop"];
        for (const t of [].concat(techs || [], [tech])) {
          const n = shopTech(t);
          if (!out.some((x) => x.toLowerCase() === n.toLowerCase())) out.push(n);
        }
        return out.map((t) => [t, t]);
      },
      techShown: shopTech,
      // A new quote at the desk: the key shop as technician, untaxed for a tax-exempt customer, one
      // empty Parts line.
      newWork: (w, sys) => Object.assign(w, { tech: "Key shop", tax: !(sys && sys.taxExempt === true), lines: [emptyPart()] }),
      orderNoInSave: true,
      exemptUnticked: true,
      acceptedHTML: (no, orderNo, esc) => esc("Quote " + no + " accepted. ") + (orderNo ? esc("When the work is done, open work order #" + orderNo + " and use ") +
        "<b>\u{1F9FE} Make Invoice</b> - it uses the quote's lines." : "Use <b>\u{1F9FE} Make an invoice from this quote</b> when the work is done."),
      // "Make quote" on a work order: what the new quote takes from the order.
      fromOrder: (o, sys) => {
        const c = Object.assign({}, o.cust && typeof o.cust === "object" ? o.cust : {});
        const caller = o.caller && typeof o.caller === "object" ? o.caller : {};
        if (!sys) {
          if (!textOf(c.contact).trim() && textOf(caller.name).trim()) c.contact = textOf(caller.name).trim();
          if (!textOf(c.phone).trim() && textOf(caller.phone).trim()) c.phone = textOf(caller.phone).trim();
        }
        const exempt = sys ? sys.taxExempt === true : c.taxExempt === true;
        return { systemId: sys ? textOf(sys.id) : "", cust: sys ? {} : c, title: textOf(o.notes).trim(), fromOrder: textOf(o.id), sales: qeSales(o.sales), tax: !exempt, lines: [emptyPart()] };
      },
    },
  };
  const desk = (name) => DESKS[name] || DESKS.office;

  return { S, hooks: H, desk, start, fresh, leave, fail, save, accept, decline, cancel, duplicate, showSaved, savedFirst, typeSelect,
    field, draw, changed, redraw, exempt };
})();

if (typeof module !== "undefined" && module.exports) module.exports = { WQE };
