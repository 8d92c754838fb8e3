// The Call / order screen: find or add the customer, note the caller and the job, list the keys of
// a key order, give it to a technician or the key shop, number and save the work order. One file
// for every app that takes calls; the app gives its hooks in WCALL.hooks (its records, its save,
// its requests and messages, its drafts of calls in progress). The rules are callrules.js.
// Optional hooks for an app that takes calls its own way (the key shop): noPastDue, oneTech,
// techChoices(techs), noTechsNote, takenNote, cancelQuestion, sigNeedDefault, custExtra(c) (more
// of the new-customer form: {nodes, update()}), shapeSystem(sys, cust, d), attachMaster(sys),
// writeNew(o, made) (numbers and stores a new order itself: {order} or {error}), savedToasts(o,
// send, made), whenSaved(o) (instead of the redraw after a new call's save), beforeSave(o, isNew),
// noServerText, unsetKeysMark, shopChecks, lookPlaceholder, symbolChoices(sys, gen), custInfo(sys, d)
// (the customer on file's lines), lookFooter(typed, found, newCustomer), btFields, dropNewQuestion,
// findExisting, callerHint, ticketLabel, labels (the app's own words for the screen's labels, by
// the screen's), typePrompt (the call type's empty choice), needMarks (marks the boxes a save needs),
// newRowNote (said on the "+ New customer" row), lookRow(sys) (a found customer's row).
var WCALL =
  (typeof WCALL !== "undefined" && WCALL) ||
  (function () {
    "use strict";

    const clone = (v) => JSON.parse(JSON.stringify(v));
    const A = () => WCALL.hooks;
    const h = (...a) => A().h(...a);

    // The call on screen: d (the work order being edited), orig (its text when opened or last
    // saved), base (the status it had then), draftKey, savedNo (after a new call was saved), err.
    let st = null;
    // Drawing the new-customer form for another screen: its typing is not the call's.
    let formOnly = false;

    function blankCall(systemId) {
      return { status: "new", type: "", priority: "normal", systemId: systemId || "", cust: {}, newCust: false,
        caller: { name: "", phone: "", title: "" }, verified: false, verifyNote: "", keys: [{ symbol: "", qty: 1, note: "" }],
        delivery: "", due: "", window: "", tech: "", moreTechs: [], po: "", notes: "", history: [] };
    }

    function begin(d, extra) {
      st = Object.assign({ d, orig: JSON.stringify(d), base: textOf(d.status), draftKey: "", savedNo: "", err: "", look: "", lookSel: 0,
        isNew: !d.id }, extra || {});
    }

    // A new call, or the call of a draft taken up again (its `order` when it has one).
    function startCall(systemId, draft) {
      const form = draft && isObj(draft.form) ? draft.form : null;
      let d = form && isObj(form.order) ? clone(form.order) : blankCall(systemId);
      if (form && !isObj(form.order)) {
        // A draft of the first details only.
        if (textOf(form.customer).trim()) {
          d.newCust = true;
          d.cust = { name: textOf(form.customer).trim() };
        }
        d.caller = { name: textOf(form.caller), phone: textOf(form.phone), title: "" };
        if (WCR.CALL_TYPES.includes(form.type)) d.type = form.type;
        d.notes = textOf(form.notes);
      }
      delete d.id;
      delete d.no;
      begin(d, { draftKey: draft ? draft.key : "" });
      if (!draft) st.orig = "";
    }

    function openOrder(id) {
      const o = A().orderById(id);
      if (!o) return startCall("");
      const d = clone(o);
      if (d.delivery === "Technician to install") d.delivery = "Technician to deliver";
      if (!Array.isArray(d.keys) || !d.keys.length) d.keys = [{ symbol: "", qty: 1, note: "" }];
      if (!isObj(d.caller)) d.caller = { name: "", phone: "", title: "" };
      begin(d);
      st.orig = JSON.stringify(d);
    }

    const sysOf = (d) => (d && d.systemId ? A().sysById(d.systemId) : null);

    // Something typed on a new call, or any change to a saved one.
    function unsaved() {
      if (!st) return false;
      const text = JSON.stringify(st.d);
      return st.isNew ? text !== JSON.stringify(blankCall(st.d.systemId)) && !st.savedNo : text !== st.orig;
    }

    // A change on the call: a new call keeps its draft current.
    function changed(field) {
      if (!st || !st.isNew || st.savedNo) return;
      const d = st.d;
      const sys = sysOf(d);
      A().draftTyped({ customer: sys ? textOf(sys.customer) : textOf(d.cust && d.cust.name), caller: textOf(d.caller.name), type: textOf(d.type),
        order: clone(d) }, field || "");
    }

    // ---- the keys of the customer's system ----
    function systemKeys(sys) {
      const got = WCR.sysKeys(sys, A().systems(), A().specs(), typeof MK !== "undefined" ? MK : null);
      return got.keys ? got : null;
    }

    // ---- pieces of the screen ----
    function input(name, value, onInput, attrs) {
      const el = h("input", Object.assign({ type: "text", name, value: textOf(value) }, attrs || {}));
      const live = !formOnly;
      el.addEventListener("input", () => {
        onInput(el.value);
        if (live) changed(name);
      });
      return el;
    }
    function select(name, value, options, onChange, attrs) {
      const el = h("select", Object.assign({ name }, attrs || {}), options.map((o) =>
        Array.isArray(o) ? h("option", { value: o[0] }, o[1]) : h("option", { value: o }, o)));
      el.value = textOf(value);
      const live = !formOnly;
      el.addEventListener("change", () => {
        onChange(el.value);
        if (live) changed(name);
      });
      return el;
    }
    function check(name, on, label, onChange) {
      const el = h("input", { type: "checkbox", name });
      el.checked = !!on;
      const live = !formOnly;
      el.addEventListener("change", () => {
        onChange(el.checked);
        if (live) changed(name);
      });
      return h("label", { class: "check" }, el, " " + said(label));
    }
    const said = (label) => (A().labels && A().labels[label]) || label;
    // need: a save can't go without it (marked where the app marks them).
    const field = (label, el, need) => h("label", { class: "field" },
      h("span", {}, said(label), need && A().needMarks ? h("span", { class: "need" }, " (needed)") : null), el);

    function customerBox(d) {
      const sys = sysOf(d);
      const card = h("div", { class: "card callcust" }, h("h3", {}, "Customer"));
      if (sys) {
        const c = WCR.contactOf(sys);
        const sc = WCR.cardOf(sys, A().systems());
        const change = h("button", { class: "btn", onclick: () => changeCustomer() }, "Change customer");
        card.append(h("div", { class: "custname" }, h("b", {}, textOf(sys.customer) || "Untitled"), textOf(sys.site) ? " - " + sys.site : "", " ", change));
        // The app's own account of the customer.
        if (A().custInfo) {
          card.append(...A().custInfo(sys, d));
          return card;
        }
        if (sys.keySetup === "pending") card.append(h("p", { class: "msg" }, "New customer " + textOf(sys.customer) + " - waiting for the key shop to set up the keys."));
        else if (sys.keySetup === "none") card.append(h("p", { class: "muted" }, "Customer on file - no key system yet"));
        const lines = [
          textOf(sys.regNo) && "Reg. # " + sys.regNo,
          textOf(sys.keyway) && "Keyway " + sys.keyway,
          textOf(c.name) && "Contact: " + c.name,
          [c.addr1, c.city, [c.state, c.zip].filter(Boolean).join(" ")].map(str).filter(Boolean).join(", "),
          WCR.phonesOf(sys).join(" \u00b7 "),
          sc.notRequired === true ? "Signature card: not required" : textOf(sc.front) ? "Signature card on file" + (textOf(sc.date) ? " (" + sc.date + ")" : "") : "Signature card: not on file",
          textOf(sc.authorized).trim() && "Authorized: " + WCR.splitNames(sc.authorized).join(", "),
          sys.thirdParty === true && isObj(sys.billTo) && "Bill to: " + textOf(sys.billTo.name),
          sys.poRequired === true && "PO # required",
          sys.taxExempt === true && "Tax exempt customer",
        ].filter(Boolean);
        card.append(h("div", { class: "custinfo" }, lines.map((l) => h("div", {}, l))));
        if (st && st.isNew && A().pastDueLine) card.append(A().pastDueLine(sys.id) || "");
        if (textOf(sc.front)) card.append(h("img", { class: "sigthumb", src: A().pictureURL(sc.front), alt: "Signature card" }));
        card.append(addPhone(sys));
        const docs = (Array.isArray(sys.docs) ? sys.docs : []).filter(isObj);
        if (sys.taxExempt === true) card.append(h("div", { class: "muted" }, docs.some((x) => x.type === "Tax exempt form") ? "Tax exempt form on file" : "No tax exempt form on file yet"));
        if (docs.length) card.append(h("div", { class: "custdocs" }, "Documents: " + docs.map((x) => textOf(x.name) || textOf(x.id)).join(", ")));
        if (!WCR.CUST_TYPES.includes(sys.custType)) {
          card.append(field("Customer type", select("custType", "", [["", "Pick\u2026"], ...WCR.CUST_TYPES], (v) => {
            sys.custType = v;
            A().touchSys(sys);
          })));
        }
        const tk = typeof WTK !== "undefined" ? WTK.line(sys) : "";
        if (tk) card.append(h("p", { class: "tkline" }, "\u{1F511} " + tk));
        const others = A().orders().filter((o) => o && o.systemId === sys.id && o.id !== d.id && WCR.OPEN_STATUSES.includes(o.status || "new"));
        if (others.length) {
          card.append(h("div", { class: "othercalls" }, "Other open calls: ", others.map((o) =>
            h("button", { class: "btn link", onclick: () => A().openOrder(o.id) }, "#" + textOf(o.no || o.id)))));
        }
        return card;
      }
      if (d.newCust) {
        card.append(newCustomerForm(d.cust, { pick: pickCustomer, save: () => saveCustomerAlone(),
          cancel: () => { d.newCust = false; d.cust = {}; changed(""); A().redraw(); } }));
        return card;
      }
      const box = input("custLook", st.look, (v) => {
        st.look = v;
        st.lookSel = 0;
        drawLook(list);
      }, { placeholder: A().lookPlaceholder || "Name, phone, address, contact, reg. #\u2026", autocomplete: "off" });
      const list = h("ul", { class: "lookresults" });
      box.addEventListener("keydown", (ev) => {
        const n = list.children.length;
        if (ev.key === "ArrowDown" || ev.key === "ArrowUp") {
          ev.preventDefault();
          st.lookSel = Math.max(0, Math.min(n - 1, st.lookSel + (ev.key === "ArrowDown" ? 1 : -1)));
          drawLook(list);
        } else if (ev.key === "Enter") {
          ev.preventDefault();
          const li = list.querySelector("li.sel");
          if (li) li.click();
        }
      });
      card.append(box, list);
      drawLook(list);
      return card;
    }

    // "+" adds a phone number to the customer at once.
    function addPhone(sys) {
      const box = input("addPhone", "", () => {}, { placeholder: "Add a phone\u2026", autocomplete: "off" });
      const add = () => {
        const num = box.value.trim();
        const digits = num.replace(/\D+/g, "");
        if (digits.length < 7) return A().toast("Enter a phone number with at least 7 digits.", "bad");
        if (WCR.phonesOf(sys).some((p) => p.replace(/\D+/g, "") === digits)) return A().toast("That phone number is already on file.", "bad");
        const c = isObj(sys.sigCard) ? sys.sigCard : (sys.sigCard = {});
        const k = isObj(c.contact) ? c.contact : (c.contact = {});
        if (!Array.isArray(k.phones)) k.phones = [];
        k.phones.push({ type: "Office", num });
        A().touchSys(sys);
        A().redraw();
      };
      return h("div", { class: "addphone" }, box, h("button", { class: "btn", title: "Add this phone to the customer", onclick: add }, "+"));
    }

    function drawLook(list) {
      const rows = WCR.lookResults(A().systems(), st.look, A().search);
      let i = 0;
      const items = [];
      for (const r of rows) {
        if (r.kind === "bt") items.push(h("li", { class: "lookgroup" }, "\u{1F3E2} " + r.group.name));
        else if (r.kind === "other") items.push(h("li", { class: "lookgroup" }, "Other matches"));
        else {
          const me = i++;
          const label = r.kind === "new" ? "+ New customer " + r.text
            : A().lookRow ? A().lookRow(r.sys) : [textOf(r.sys.customer) || "Untitled", textOf(r.sys.site), WCR.contactOf(r.sys).city].map(str).filter(Boolean).join(" \u00b7 ");
          const note = r.kind === "new" && A().newRowNote ? h("span", { class: "muted" }, " (" + A().newRowNote + ")") : null;
          items.push(h("li", { class: "lookrow" + (r.inGroup ? " ingroup" : "") + (me === st.lookSel ? " sel" : ""),
            onclick: () => (r.kind === "new" ? newCustomer(r.text) : pickCustomer(r.sys)) }, label, note));
        }
      }
      if (A().lookFooter) items.push(...A().lookFooter(st.look, rows.filter((r) => r.kind === "sys").length, newCustomer));
      list.replaceChildren(...items);
    }

    function pickCustomer(sys) {
      const d = st.d;
      const typed = d.newCust ? d.cust : null;
      d.systemId = sys.id;
      d.newCust = false;
      d.cust = {};
      st.look = "";
      if (typed) {
        const res = WCR.keepTyped(sys, typed);
        if (res.added.length) A().touchSys(sys);
        for (const t of WCR.keepTypedToasts(textOf(sys.customer).trim() || "Untitled", res)) A().toast(t, res.kept.length && t.startsWith("Kept") ? "bad" : "", 12000);
      }
      changed("custLook");
      A().redraw();
    }

    function newCustomer(text) {
      const d = st.d;
      const t = textOf(text).trim();
      d.newCust = true;
      d.systemId = "";
      d.cust = WCR.looksLikePhone(t) ? { name: "", phones: [{ type: "Office", num: t }] } : { name: t, phones: [{ type: "Office", num: "" }] };
      if (A().sigNeedDefault) d.cust.sigNeed = true;
      changed("custLook");
      A().redraw();
    }

    function changeCustomer() {
      const d = st.d;
      if (!st.isNew && !confirm("Change the customer on work order #" + textOf(d.no) + "?")) return;
      d.systemId = "";
      d.newCust = false;
      d.cust = {};
      d.caller = { name: "", phone: "", title: "" };
      d.verified = false;
      d.verifyNote = "";
      d.po = "";
      d.keys = [{ symbol: "", qty: 1, note: "" }];
      changed("");
      A().redraw();
    }

    // The new-customer form; on: {pick(sys) (one of "Already on file?"), save(), cancel()}.
    function newCustomerForm(c, on) {
      if (!Array.isArray(c.phones) || !c.phones.length) c.phones = [{ type: "Office", num: "" }];
      const extra = A().custExtra ? A().custExtra(c) : null;
      const put = (k) => (v) => {
        c[k] = v;
        drawMatches();
        if (extra) extra.update();
      };
      const matches = h("div", { class: "onfile" });
      const drawMatches = () => {
        const found = WCR.alreadyOnFile(A().systems(), c);
        matches.replaceChildren(...(found.length ? [h("b", {}, "Already on file?"), ...found.map((s) =>
          h("button", { class: "btn link", onclick: () => on.pick(s) }, [textOf(s.customer), textOf(s.site), WCR.contactOf(s).addr1].filter(Boolean).join(" \u00b7 ")))] : []));
      };
      drawMatches();
      // The company's details beyond its name, where the app keeps them.
      const btMore = (A().btFields || []).map(([k, label]) => field(label, input("bt_" + k, c["bt_" + k], put("bt_" + k))));
      const bt = c.thirdParty === true
        ? h("div", { class: "btfields" }, field("Bill to company", input("bt_name", c.bt_name, put("bt_name"))), btMore,
          field("Bill to terms", select("bt_terms", c.bt_terms, [["", "\u2014"], "due", "net10", "net15", "net30", "net45"], put("bt_terms"))))
        : null;
      return h("div", { class: "newcust" },
        h("p", {}, h("b", {}, "New customer "), h("button", { class: "btn link", onclick: () => {
          if (A().dropNewQuestion && textOf(c.name).trim() && !confirm(A().dropNewQuestion)) return;
          on.cancel();
        } }, A().findExisting || "\u2715 not new - look up again")),
        field("Customer / business name", input("cust.name", c.name, put("name")), true),
        field("Site", input("cust.site", c.site, put("site"))),
        field("Customer type", select("cust.custType", c.custType, [["", "Pick\u2026"], ...WCR.CUST_TYPES], put("custType")), true),
        field("Street", input("cust.addr1", c.addr1, put("addr1"))),
        field("City", input("cust.city", c.city, put("city"))),
        field("State", input("cust.state", c.state, (v) => (c.state = v.toUpperCase()))),
        field("ZIP", input("cust.zip", c.zip, put("zip"))),
        field("Contact", input("cust.contact", c.contact, put("contact"))),
        field("E-mail", input("cust.email", c.email, put("email"))),
        c.phones.map((p, i) => field("Phone", h("span", {}, select("cust.ptype" + i, p.type, WCR.PHONE_TYPES, (v) => (p.type = v)),
          input("cust.phone" + i, p.num, (v) => { p.num = v; drawMatches(); })))),
        field("Reg. # (if they have one)", input("cust.regNo", c.regNo, put("regNo"))),
        field("Payment terms", select("cust.terms", c.terms, [["", "\u2014"], "due", "net10", "net15", "net30", "net45"], put("terms"))),
        check("cust.sigNeed", c.sigNeed === true, "Requires a signature card", (v) => (c.sigNeed = v)),
        check("cust.poRequired", c.poRequired === true, "PO # required", (v) => {
          c.poRequired = v;
          // The PO box's mark follows the tick.
          if (A().needMarks && !formOnly) A().redraw();
        }),
        check("cust.taxExempt", c.taxExempt === true, "Tax exempt", (v) => (c.taxExempt = v)),
        check("cust.thirdParty", c.thirdParty === true, "Billed to another company (third party)", (v) => { c.thirdParty = v; A().redraw(); }),
        bt,
        field("Authorized to request keys (one per line)", textarea("cust.authorized", c.authorized, put("authorized"))),
        field("Customer notes", textarea("cust.custNotes", c.custNotes, put("custNotes"))),
        extra ? extra.nodes : null,
        matches,
        h("button", { class: "btn", onclick: () => on.save() }, "\u{1F4BE} Save customer"));
    }

    function textarea(name, value, onInput) {
      const el = h("textarea", { name, rows: 3, value: textOf(value) });
      const live = !formOnly;
      el.addEventListener("input", () => {
        onInput(el.value);
        if (live) changed(name);
      });
      return el;
    }

    function callerBox(d) {
      const sys = sysOf(d);
      const sc = sys ? WCR.cardOf(sys, A().systems()) : {};
      const names = WCR.splitNames(sc.authorized);
      const list = h("datalist", { id: "callAuthorized" }, names.map((n) => h("option", { value: n })));
      const card = h("div", { class: "card callcaller" }, h("h3", {}, "Caller"),
        field("Caller's name", input("caller.name", d.caller.name, (v) => (d.caller.name = v), { list: "callAuthorized" }), true), list,
        names.length && A().callerHint ? h("p", { class: "muted" }, A().callerHint) : null,
        field("Call-back phone", input("caller.phone", d.caller.phone, (v) => (d.caller.phone = v))),
        field("Title", input("caller.title", d.caller.title, (v) => (d.caller.title = v))));
      const restricted = sys ? WCR.restricted(sys, A().systems()) : d.cust && d.cust.sigNeed === true;
      if (restricted && WCR.isKeyOrder(d.type)) {
        card.append(check("verified", d.verified === true, "Caller's identity verified", (v) => {
          d.verified = v;
          d.verifyNote = v ? "ID / authorization checked by " + A().me() : "";
        }));
        if (d.verifyNote) card.append(h("div", { class: "muted" }, d.verifyNote));
      }
      return card;
    }

    function detailsBox(d) {
      const sys = sysOf(d);
      const techs = A().techs();
      const techOpts = A().techChoices ? A().techChoices(techs) : [["", "\u2014"], ["\u{1F511} shop", "Key shop"], ["\u{1F4DD} quotes", "\u{1F4DD} Quotes"], ...techs];
      const who = d.bitwell === true ? "\u{1F511} shop" : d.quoteWait === true && !d.tech ? "\u{1F4DD} quotes" : textOf(d.tech);
      const card = h("div", { class: "card calldetails" }, h("h3", {}, "Call details"),
        field("Call type", select("type", d.type, [["", A().typePrompt || "Pick\u2026"], ...WCR.CALL_TYPES.map((t) => [t, WCR.typeShown(t)]),
          ...(d.type && !WCR.CALL_TYPES.includes(d.type) ? [[d.type, WCR.typeShown(d.type)]] : [])], (v) => {
          d.type = v;
          if (WCR.isKeyOrder(v)) {
            if (!d.delivery) d.delivery = "Customer pickup";
            if (!textOf(d.tech) && d.bitwell === undefined) d.bitwell = true;
          }
          A().redraw();
        })),
        field("Priority", select("priority", d.priority || "normal", WCR.PRIORITIES, (v) => (d.priority = v))),
        field("Needed by", input("due", d.due, (v) => (d.due = v), { type: "date" })),
        field("Time window", input("window", d.window, (v) => (d.window = v))),
        WCR.isKeyOrder(d.type) ? field("Delivery", select("delivery", d.delivery, [["", "\u2014"], ...WCR.DELIVERY], (v) => (d.delivery = v))) : null,
        field("Technician", select("tech", who, techOpts, (v) => assign(d, v))),
        (Array.isArray(d.moreTechs) ? d.moreTechs : []).map((t, i) => field("Technician " + (i + 2),
          select("moreTech" + i, t, [["", "\u2014"], ...techs], (v) => { d.moreTechs[i] = v; }))),
        d.tech && !A().oneTech ? h("button", { class: "btn", onclick: () => { d.moreTechs = [...(d.moreTechs || []), ""]; changed(""); A().redraw(); } }, "+ technician") : null,
        !techs.length && A().noTechsNote ? h("p", { class: "muted" }, A().noTechsNote) : null,
        A().salesPicker ? A().salesPicker(d) : A().sales().length ? field("Sales", select("sales", (d.sales || [])[0] || "", [["", "\u2014"], ...A().sales()], (v) => (d.sales = v ? [v] : []))) : null,
        field("PO / job #", input("po", d.po, (v) => (d.po = v)), sys ? sys.poRequired === true : d.newCust && isObj(d.cust) && d.cust.poRequired === true),
        field("Status", select("status", d.status || "new", Object.keys(A().statusWords()).map((k) => [k, A().statusWords()[k]]), (v) => (d.status = v))),
        field("Notes", textarea("notes", d.notes, (v) => (d.notes = v))));
      return card;
    }

    // Choosing who does the job: a technician, the key shop or Quotes.
    function assign(d, v) {
      const before = textOf(d.tech);
      if (v === "\u{1F511} shop") {
        d.tech = "";
        d.bitwell = true;
        delete d.moreTechs;
      } else if (v === "\u{1F4DD} quotes") {
        d.tech = "";
        d.bitwell = false;
        d.quoteWait = true;
      } else {
        d.tech = v;
        d.bitwell = false;
        delete d.quoteWait;
        const note = typeof WTK !== "undefined" && WTK.reminder ? WTK.reminder(sysOf(d), v, before) : "";
        if (note) A().toast(note, "", 12000);
      }
      A().redraw();
    }

    function keysBox(d) {
      if (!WCR.isKeyOrder(d.type)) return null;
      const sys = sysOf(d);
      const gen = systemKeys(sys);
      const bySym = gen ? new Map(gen.keys.map((k) => [WCR.normSymbol(k.symbol), k])) : null;
      const names = gen && isObj(gen.master.keyNames) ? gen.master.keyNames : {};
      const issues = gen && Array.isArray(gen.master.issues) ? gen.master.issues : [];
      const doors = gen && Array.isArray(gen.master.doors) ? gen.master.doors : [];
      // The row's name, count and mark follow the symbol in place: a redraw while leaving the
      // box would swallow the click that left it.
      const facts = (sym) => {
        let mark = "";
        if (sym && !bySym && A().unsetKeysMark) mark = A().unsetKeysMark;
        else if (sym && bySym && !bySym.has(sym)) mark = "Not a key in this system";
        else if (sym && bySym && doors.length && !doors.some((dr) => WCR.normSymbol(dr.symbol) === sym ||
          MK.parseSymbolList(textOf(dr.crossKeys)).map(WCR.normSymbol).includes(sym))) mark = "\u26a0 not used at this location";
        const cut = issues.filter((x) => x && WCR.normSymbol(x.symbol) === sym).reduce((n, x) => n + (Number(x.qty) || 0), 0);
        return { mark, name: sym ? textOf(names[sym]) : "", cut: sym && bySym && bySym.has(sym) ? String(cut) : "" };
      };
      // The symbols a row offers, where the app lists them (at most 3000).
      const offered = A().symbolChoices ? A().symbolChoices(sys, gen).slice(0, 3000) : [];
      const rows = d.keys.map((k, i) => {
        const f = facts(WCR.normSymbol(k.symbol));
        const markEl = h("div", { class: "bad keymark" }, f.mark);
        const nameEl = h("td", {}, f.name);
        const cutEl = h("td", {}, f.cut);
        const symIn = input("key.symbol" + i, k.symbol, (v) => (k.symbol = v), { "aria-label": "Key symbol", list: offered.length ? "callSyms" : undefined });
        symIn.addEventListener("change", () => {
          k.symbol = WCR.normSymbol(symIn.value);
          symIn.value = k.symbol;
          const g = facts(k.symbol);
          markEl.textContent = g.mark;
          nameEl.textContent = g.name;
          cutEl.textContent = g.cut;
        });
        return h("tr", { class: "keyrow" },
          h("td", {}, symIn, markEl),
          h("td", {}, input("key.qty" + i, k.qty, (v) => (k.qty = Math.max(1, Math.floor(Number(v)) || 1)), { type: "number", min: 1, step: 1, "aria-label": "Qty" })),
          nameEl, cutEl,
          h("td", {}, input("key.note" + i, k.note, (v) => (k.note = v), { "aria-label": "Description" })),
          h("td", {}, h("button", { class: "btn", title: "Remove", onclick: () => { d.keys.splice(i, 1); if (!d.keys.length) d.keys.push({ symbol: "", qty: 1, note: "" }); changed(""); A().redraw(); } }, "\u2715")));
      });
      return h("div", { class: "card callkeys" }, h("h3", {}, "Keys requested"),
        offered.length ? h("datalist", { id: "callSyms" }, offered.map((v) => h("option", { value: v }))) : null,
        h("table", { class: "grid" }, h("thead", {}, h("tr", {}, ["Key symbol", "Qty", "Key name", "Cut so far", "Description", ""].map((t) => h("th", {}, t)))),
          h("tbody", {}, rows)),
        h("button", { class: "btn", onclick: () => { d.keys.push({ symbol: "", qty: 1, note: "" }); changed(""); A().redraw(); } }, "+ Add key"));
    }

    // Documents of a saved work order: attached with a type, some to be signed on the phone.
    function docsBox(d) {
      if (!d.id) return null;
      const docs = Array.isArray(d.docs) ? d.docs : [];
      const type = select("docType", "Other", WCR.DOC_TYPES, () => {}, { "aria-label": "Document type" });
      const sign = h("input", { type: "checkbox", name: "docSign" });
      const file = h("input", { type: "file", name: "orderDoc", hidden: true });
      file.addEventListener("change", async () => {
        const f = file.files[0];
        if (!f) return;
        const why = WCR.docRefusal(f);
        if (why) return A().toast(why, "bad");
        const got = await A().uploadDoc(d.id, f);
        if (got.error) return A().toast(got.error, "bad");
        d.docs = [...docs, { id: got.id, ext: got.ext, name: f.name, size: f.size, type: type.value, sign: sign.checked,
          added: new Date().toISOString(), by: A().me() }];
        A().redraw();
      });
      return h("div", { class: "card calldocs" }, h("h3", {}, "Documents"), h("ul", {}, docs.filter(isObj).map((doc) =>
        h("li", {}, textOf(doc.name) || textOf(doc.id), textOf(doc.type) ? " (" + doc.type + ")" : "", doc.sign ? " - to be signed" : "", " ",
          h("button", { class: "btn", title: "Delete", onclick: () => removeDoc(d, doc) }, "\u{1F5D1}")))),
      h("div", { class: "kibar" }, type, " ", h("label", { class: "check" }, sign, " to be signed by the customer"), " ",
        h("button", { class: "btn", onclick: () => file.click() }, "\u{1F4CE} Attach"), file));
    }

    function removeDoc(d, doc) {
      const name = textOf(doc.name) || textOf(doc.id);
      if (!confirm("Delete " + name + " from work order #" + textOf(d.no) + "?" + (doc.signed ? " It was signed by the customer." : ""))) return;
      d.docs = d.docs.filter((x) => x !== doc);
      st.docsRemoved = [...(st.docsRemoved || []), { id: textOf(doc.id), name, at: new Date().toISOString(), by: A().me(), deleted: true }];
      st.docNotes = [...(st.docNotes || []), "Document deleted: " + name + (textOf(doc.type) ? " (" + doc.type + ")" : "")];
      A().redraw();
    }

    function buttons(d) {
      const closed = d.status === "done" || d.status === "cancel";
      const sends = WCR.sendOffers(d);
      const row = h("div", { class: "callbtns" });
      const b = (text, fn, cls) => row.append(h("button", { class: "btn " + (cls || ""), onclick: fn }, text), " ");
      b(st.isNew ? "Save call" : "Save changes", () => save(""), "primary");
      // The app's own actions on the call (the office's quote buttons).
      if (A().extraButtons) for (const [text, fn] of A().extraButtons(d, st.isNew)) b(text, fn);
      if (sends.shop) b("Save & send to key shop", () => save("shop"));
      if (sends.tech) b(sends.tech, () => save("tech"));
      b(A().ticketLabel || "Print ticket", () => WCALL.printTicket(d));
      if (!st.isNew && !closed) b("Cancel this order", () => cancelOrder(d));
      if (!st.isNew && A().deleteOffered && A().deleteOffered(d)) b("\u{1F5D1} Delete work order", () => A().deleteOrder(d.id), "danger");
      if (st.isNew) b("Cancel", () => cancelCall());
      else b(unsaved() ? "Discard changes" : "Back to board", () => {
        if (unsaved() && !confirm("Discard the changes to this call?")) return;
        st = null;
        A().goBoard();
      });
      return row;
    }

    function cancelCall() {
      if (unsaved() && !confirm(A().cancelQuestion || "Cancel this call? Nothing you entered will be saved.")) return;
      const key = st.draftKey || A().draftKey();
      st = null;
      if (key) A().draftFinish(key);
      A().goBoard();
    }

    async function cancelOrder(d) {
      const why = prompt("Cancel order #" + textOf(d.no) + "? Enter a reason (it is kept in the history):");
      if (why === null) return;
      // A cancel isn't the taking of a call: the call's checks don't hold it up (a refused cancel
      // would leave the page's copy cancelled with the reason).
      d.status = "cancel";
      st.extraNotes = ["Cancelled: " + why.trim()];
      st.err = "";
      await saveExisting("");
    }

    // ---- saving ----
    function fail(msg) {
      st.err = msg;
      A().toast(msg, "bad");
      A().redraw();
      return false;
    }

    // A failed check never holds up the call.
    async function pastDueOK(d, name) {
      const q = d.systemId ? "sys=" + encodeURIComponent(d.systemId) : "name=" + encodeURIComponent(name);
      let j = null;
      try {
        const res = await A().api("/api/ar?" + q);
        j = res.ok ? await res.json() : null;
      } catch (e) {
        j = null;
      }
      const ask = WCR.pastDueQuestion(name, j && j.rows, A().money);
      return !ask || confirm(ask);
    }

    // The number of a new call: {no} or {offline: true} or {error}.
    async function claimNo(d) {
      if (!A().hasServer()) return { no: WCR.nextLocalNo(A().orders(), new Date().getFullYear()) };
      const res = await A().api("/api/nextno?kind=wo", { method: "POST" });
      if (res.ok) return { no: textOf((await res.json()).no) };
      if (A().remote() && (res.headers.get("X-WD-Offline") || A().offline())) return { offline: true };
      return { error: await A().errText(res) };
    }

    function newSystem(d, no) {
      const c = d.cust;
      const all = A().systems();
      const now = new Date().toISOString();
      const btId = c.thirdParty === true ? (textOf(c.bt_id).trim() || A().btIdFromName(c.bt_name)) : "";
      const sys = WCR.systemFromCall(c, { id: A().newSystemId(), now, by: A().me(), order: no, callType: d.type, btId,
        unsetPlatform: typeof MK !== "undefined" ? MK.UNSET_PLATFORM : "" });
      if (A().shapeSystem) A().shapeSystem(sys, c, d);
      // A typed registration number of a key system on file: this site shares those keys.
      const regKey = (v) => textOf(v).replace(/\s+/g, "").toUpperCase();
      const reg = regKey(sys.regNo);
      const master = A().attachMaster ? A().attachMaster(sys) : reg ? all.find((s) => s && !s.keySys && regKey(s.regNo) === reg && s.keySetup !== "none") : null;
      if (master && !A().attachMaster) {
        sys.keySys = master.id;
        sys.regNo = master.regNo;
        sys.keyAttached = { at: now, by: A().me() };
        sys.platform = master.platform;
        if (master.keyway) sys.keyway = master.keyway;
        if (master.keySetup !== "pending") delete sys.keySetup;
      }
      const names = WCR.splitNames(c.authorized);
      if (names.length) {
        const holder = master || sys;
        if (!isObj(holder.sigCard)) holder.sigCard = {};
        const had = WCR.splitNames(holder.sigCard.authorized);
        holder.sigCard.authorized = [...had, ...names.filter((n) => !had.some((x) => x.toLowerCase() === n.toLowerCase()))].join("\n");
        if (master) A().touchSys(master);
      }
      return sys;
    }

    // Why a new customer can't be saved alone, or "".
    function customerRefusal(c) {
      if (!textOf(c.name).trim()) return "Enter the customer / business name.";
      if (!WCR.CUST_TYPES.includes(c.custType)) return "Pick the customer type - Commercial, Residential or Government.";
      if (c.thirdParty === true && !textOf(c.bt_name).trim()) return "Enter the Bill to company for this third-party customer.";
      return "";
    }

    // A new customer saved alone (from the Customers tab): the record, or {error}.
    function saveNewCustomer(c) {
      const why = customerRefusal(c);
      if (why) return { error: why };
      const sys = newSystem({ cust: c, type: "" }, "");
      A().putSys(sys);
      return { sys };
    }

    // Saves a new customer typed on the call alone, before the call.
    function saveCustomerAlone() {
      const d = st.d;
      const why = customerRefusal(d.cust);
      if (why) return fail(why);
      const sys = newSystem(d, "");
      A().putSys(sys);
      d.systemId = sys.id;
      d.newCust = false;
      d.cust = {};
      st.aloneSys = sys.id;
      changed("");
      A().toast("New customer " + sys.customer + " added to the customer list.", "good");
      A().redraw();
      return true;
    }

    async function save(send) {
      const d = st.d;
      const sys = sysOf(d);
      const gen = systemKeys(sys);
      const msg = WCR.validDraft(d, { sys, systems: A().systems(), isNew: st.isNew, send, shop: !!A().shopChecks,
        symbols: gen ? new Set(gen.keys.map((k) => WCR.normSymbol(k.symbol))) : null });
      if (msg) return fail(msg);
      if (A().noServerText && !A().hasServer()) return fail(A().noServerText);
      st.err = "";
      return st.isNew ? saveNew(send) : saveExisting(send);
    }

    function tidy(d) {
      const o = clone(d);
      o.keys = WCR.isKeyOrder(o.type) ? WCR.keptKeyRows(o.keys).map((k) => ({ symbol: WCR.normSymbol(k.symbol), qty: Math.max(1, Math.floor(Number(k.qty)) || 1), note: textOf(k.note).trim() })) : [];
      const techs = WCR.techsOf(o);
      o.tech = techs[0] || "";
      if (techs.length > 1) o.moreTechs = techs.slice(1);
      else delete o.moreTechs;
      return o;
    }

    async function saveNew(send) {
      const d = st.d;
      const sys = sysOf(d);
      const name = sys ? textOf(sys.customer).trim() : textOf(d.cust.name).trim();
      if (!A().noPastDue && !d.claimedNo && !d.offlineNo && !(await pastDueOK(d, name))) return fail("Not saved - past due invoices.");
      if (!A().writeNew && !d.claimedNo && !d.offlineNo) {
        const got = await claimNo(d);
        if (got.error) return fail("Not saved: " + got.error);
        if (got.offline) d.offlineNo = true;
        else d.claimedNo = got.no;
      }
      const o = tidy(d);
      const now = new Date().toISOString();
      const no = o.offlineNo ? "\u23f3 new" : o.claimedNo || "";
      let made = null;
      if (!sys && o.newCust) {
        made = newSystem(o, o.offlineNo ? "" : no);
        o.systemId = made.id;
        o.createdSystem = made.id;
      }
      o.no = no;
      o.id = o.offlineNo ? "oP" + A().randomId() : "o" + no;
      if (o.offlineNo) o.noPending = true;
      o.created = now;
      o.updated = now;
      o.takenBy = A().me();
      if (st.draftKey) o.fromDraft = st.draftKey;
      const { status, history } = WCR.newCallHistory(o, send, now, A().me(), A().takenNote);
      o.status = status;
      o.history = history;
      const cust = sys || made;
      if (cust && cust.custType) o.custType = cust.custType;
      delete o.custNotes;
      if (o.cust) delete o.cust.custNotes;
      if (A().beforeSave) A().beforeSave(o, true);
      let saved = o;
      if (A().writeNew) {
        // The app numbers and stores the order, then the new customer (which names the number).
        const got = await A().writeNew(o, made);
        if (got.error) return fail(got.error);
        saved = got.order;
        if (st.aloneSys) linkAlone(saved);
      } else {
        if (st.aloneSys) linkAlone(o);
        if (made) A().putSys(made);
        A().putOrder(o, true);
      }
      if (A().afterSave) A().afterSave(saved, true);
      const key = st.draftKey;
      begin(clone(saved), { savedNo: textOf(saved.no) });
      if (key) A().draftFinish(key);
      if (A().savedToasts) for (const [t, kind] of A().savedToasts(saved, send, made)) A().toast(t, kind || "good", 10000);
      else {
        const techs = WCR.techsOf(o);
        let t = "Order #" + no + " saved";
        if (send === "shop") t += " and sent to the key shop";
        else if (send === "tech") t += " and sent to " + (techs.length > 1 ? "the phones of " + WCR.listWords(techs) : techs[0] + "'s phone");
        A().toast(t + ".", "good");
        if (made) {
          A().toast("New customer " + made.customer + " added" + (made.keySetup === "pending" ? " - the key shop will set up the keys." : " to the customer list."), "good", 10000);
        }
      }
      // An app that leaves the screen once the call is saved.
      if (A().whenSaved) A().whenSaved(saved);
      else A().redraw();
      return true;
    }

    // A customer saved alone earlier on this call is linked to it.
    function linkAlone(o) {
      const s = A().sysById(st.aloneSys);
      if (!s || !isObj(s.fromZuriredu)) return;
      s.fromZuriredu.order = textOf(o.no);
      s.fromZuriredu.callType = textOf(o.type);
      if (WCR.needsKeySetup(o.type) && s.keySetup === "none") s.keySetup = "pending";
      A().touchSys(s);
    }

    async function saveExisting(send) {
      const mine = tidy(st.d);
      const fresh = await A().freshOrder(mine.id);
      const stored = fresh || A().orderById(mine.id) || {};
      const now = new Date().toISOString();
      if (send === "tech") mine.status = "dispatched";
      else if (send === "shop") mine.status = "sent";
      const notes = [...WCR.changeNotes(stored, mine, send), ...(st.docNotes || []), ...(st.extraNotes || [])];
      const o = WCR.mergeSaved(mine, stored, st.base, notes, now, A().me());
      if (st.docsRemoved) o.docsRemoved = [...(Array.isArray(o.docsRemoved) ? o.docsRemoved : []), ...st.docsRemoved];
      if (st.docsRemoved) o.docs = (o.docs || []).filter((x) => !st.docsRemoved.some((r) => r.id === x.id));
      o.updated = now;
      if (st.aloneSys) linkAlone(o);
      A().putOrder(o, false);
      if (A().afterSave) A().afterSave(o, false);
      begin(clone(o));
      A().toast("Order #" + textOf(o.no) + " saved.", "good");
      A().redraw();
      return true;
    }

    // ---- the screen ----
    function draw(main) {
      if (!st) startCall(A().currentId());
      const d = st.d;
      const title = st.isNew ? "\u{1F4DE} New call" : "Work order #" + textOf(d.no);
      main.append(h("div", { class: "callhead" }, h("h2", {}, title), !st.isNew ? h("span", { class: "muted" }, A().statusWords()[d.status] || "New") : null));
      if (st.savedNo) {
        main.append(h("div", { class: "card msg good callsaved" }, "\u2713 Order #" + st.savedNo + " is saved. Taking another call? Start a new one - this one stays as it is. ",
          h("button", { class: "btn", onclick: () => { startCall(""); A().newDraft(); A().redraw(); } }, "\u{1F4DE} Take a new call")));
      }
      if (st.err) main.append(h("div", { class: "card msg bad callerr", role: "alert" }, st.err));
      main.append(...[h("div", { class: "callgrid" }, customerBox(d), callerBox(d), detailsBox(d)), keysBox(d), docsBox(d), ...(A().extraCards ? A().extraCards(d, st.isNew) : []), buttons(d)].filter(Boolean));
    }

    return {
      hooks: null, draw, startCall, openOrder, unsaved, blankCall, saveNewCustomer, save: (send) => save(send || ""),
      // The new-customer form outside a call.
      customerForm(c, on) {
        formOnly = true;
        try {
          return newCustomerForm(c, on);
        } finally {
          formOnly = false;
        }
      },
      state: () => st, reset: () => (st = null),
    };
  })();

if (typeof module !== "undefined") module.exports = WCALL;
