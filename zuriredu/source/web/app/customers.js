// The Customers tab: the list of customers (key-system records) with their Bill To companies and
// phases folded, the new-customer form, and one customer's page: details that save as they are
// changed, the lock system (view only), the work order history and the test keys box.

Object.assign(ui, { custQ: "", custNew: null, histFrom: "", histTo: "", histCancelled: false, histAll: "" });

const TERMS = [["due", "Due on receipt"], ["net10", "Net 10"], ["net15", "Net 15"], ["net30", "Net 30"], ["net45", "Net 45"]];

Object.assign(shell, {
  custEdit: () => can("customers", "edit"),

  sigState(sys) {
    const sc = WCR.cardOf(sys, data.systems);
    const card = sc.notRequired === true ? "not required" : sc.front ? "card on file" : "no card";
    const keys = sys.keySetup === "pending" ? "keys not set up" : sys.keySetup === "none" ? "customer only" : "";
    return [card, keys].filter(Boolean).join(" \u00b7 ");
  },

  openCalls(sys) {
    return data.orders.filter((o) => o && o.systemId === sys.id && WCR.OPEN_STATUSES.includes(o.status || "new")).length;
  },

  custRow(sys, inGroup) {
    const c = WCR.contactOf(sys);
    const bt = isThird(sys) ? sys.billTo.name : "";
    return h("tr", { class: "custrow" + (inGroup ? " ingroup" : ""), dataset: { id: sys.id } },
      h("td", {}, h("b", {}, (sys.customer || "").trim() || "Untitled"), sys.site ? h("div", { class: "muted" }, sys.site) : null,
        bt ? h("div", { class: "muted" }, "Bill to: " + bt) : null),
      h("td", {}, sys.regNo || ""),
      h("td", {}, [c.name, c.addr1, c.city].filter((x) => typeof x === "string" && x.trim()).join(", ")),
      h("td", {}, WCR.phonesOf(sys)[0] || ""),
      h("td", {}, [typeof MK !== "undefined" && sys.platform && sys.platform !== MK.UNSET_PLATFORM ? sys.platform : "", sys.keyway].filter(Boolean).join(" \u00b7 ")),
      h("td", {}, shell.sigState(sys)),
      h("td", {}, shell.openCalls(sys) || ""),
      h("td", {}, h("button", { class: "btn", onclick: () => openCustomer(sys.id) }, "Open"), " ",
        h("button", { class: "btn", onclick: () => shell.callFor(sys.id) }, "New call")));
  },

  callFor(id) {
    data.currentId = id;
    if (HOOKS.newCall) HOOKS.newCall();
  },

  drawCustomerList(main) {
    const all = data.systems.filter((s) => s && typeof s === "object" && !s.deleted);
    const q = h("input", { type: "search", id: "custQ", placeholder: "Search name, phone, address, contact, reg. #, bill-to\u2026", value: ui.custQ });
    q.addEventListener("input", () => {
      ui.custQ = q.value;
      renderKeepFocus();
    });
    const top = h("div", { class: "card custlist" }, h("h2", {}, "\u{1F465} Customers"),
      h("div", { class: "kibar" }, q, " ",
        shell.custEdit() ? h("button", { class: "btn", onclick: () => { ui.custNew = { phones: [{ type: "Office", num: "" }] }; render(); } }, "+ New customer") : null));
    const rows = [];
    if (ui.custQ.trim()) {
      const found = custSearch(all, ui.custQ).rows;
      const inGroup = new Set();
      for (const r of found.filter((x) => x.kind === "bt")) {
        rows.push(h("tr", { class: "btgroup" }, h("td", { colspan: 8 }, "\u{1F3E2} " + r.group.name + " (" + r.group.sites.length + ") ",
          HOOKS.openBillTo ? h("button", { class: "btn", onclick: () => HOOKS.openBillTo(r.group.id) }, "\u{1F3E2} Open") : null)));
        const sites = WPH.fold(r.group.sites, all).sort((a, b) => (a.customer || "").localeCompare(b.customer || ""));
        for (const s of sites) {
          inGroup.add(s);
          rows.push(shell.custRow(s, true));
        }
      }
      const rest = WPH.fold(found.filter((x) => x.kind === "sys").map((x) => x.sys), all).filter((s) => !inGroup.has(s));
      for (const s of rest) rows.push(shell.custRow(s, false));
    } else {
      const list = WPH.fold(all, all).sort((a, b) => (a.customer || "").localeCompare(b.customer || "") || sysLabel(a).localeCompare(sysLabel(b)));
      for (const s of list) rows.push(shell.custRow(s, false));
    }
    top.appendChild(h("table", { class: "grid custtable" },
      h("thead", {}, h("tr", {}, ["Customer", "Reg. #", "Contact & address", "Phone", "Lock system", "Signature card", "Open calls", ""].map((t) => h("th", {}, t)))),
      h("tbody", {}, rows)));
    main.appendChild(top);
  },

  drawNewCustomer(main) {
    const c = ui.custNew;
    const done = (sys) => {
      ui.custNew = null;
      openCustomer(sys.id);
    };
    main.appendChild(h("div", { class: "card newcustcard" }, h("h2", {}, "+ New customer"),
      WCALL.customerForm(c, {
        pick: done,
        cancel: () => {
          ui.custNew = null;
          render();
        },
        save: () => {
          const res = WCALL.saveNewCustomer(c);
          if (res.error) return toast(res.error, "bad");
          toast("New customer " + res.sys.customer + " added to the customer list.", "good");
          done(res.sys);
        },
      })));
  },

  // One customer: every change stamps the record and saves.
  custForm(sys) {
    const edit = shell.custEdit() && !unreadable.systems[sys.id];
    const c = WCR.contactOf(sys);
    const field = (label, el) => h("label", { class: "field" }, h("span", {}, label), el);
    const text = (name, get, set) => {
      const el = h("input", { type: "text", name, value: get() || "", disabled: !edit });
      el.addEventListener("change", () => {
        set(el.value);
        touch(sys);
        renderKeepFocus();
      });
      return el;
    };
    const contact = () => {
      if (!sys.sigCard || typeof sys.sigCard !== "object") sys.sigCard = {};
      if (!sys.sigCard.contact || typeof sys.sigCard.contact !== "object") sys.sigCard.contact = {};
      return sys.sigCard.contact;
    };
    const firstPhone = () => WCR.phonesOf(sys)[0] || "";
    const setFirstPhone = (v) => {
      const k = contact();
      if (Array.isArray(k.phones) && k.phones.length && typeof k.phones[0] === "object") k.phones[0].num = v;
      else if (typeof k.phone === "string" && k.phone) k.phone = v;
      else k.phones = [{ type: "Office", num: v }];
    };
    const third = isThird(sys) || sys.thirdParty === true;
    const btId = sysBtId(sys);
    const termsNow = third ? (sys.billTo && sys.billTo.terms) || "" : sys.terms || "";
    const terms = h("select", { name: "terms", disabled: !edit }, h("option", { value: "" }, "\u2014"), TERMS.map(([k, l]) => h("option", { value: k }, l)));
    terms.value = termsNow;
    terms.addEventListener("change", () => shell.setTerms(sys, terms.value));
    const type = h("select", { name: "custType", disabled: !edit }, h("option", { value: "" }, "Pick\u2026"), WCR.CUST_TYPES.map((t) => h("option", { value: t }, t)));
    type.value = sys.custType || "";
    type.addEventListener("change", () => {
      sys.custType = type.value;
      touch(sys);
    });
    const tick = (name, label, on, set) => {
      const el = h("input", { type: "checkbox", name, disabled: !edit });
      el.checked = on;
      el.addEventListener("change", () => {
        set(el.checked);
        touch(sys);
        render();
      });
      return h("label", { class: "check" }, el, " " + label);
    };
    const docs = Array.isArray(sys.docs) ? sys.docs : [];
    const taxForm = docs.some((d) => d && d.type === "Tax exempt form");
    const name = h("input", { type: "text", name: "customer", value: sys.customer || "", disabled: !edit });
    name.addEventListener("change", () => {
      // An emptied name puts the old one back.
      if (!name.value.trim()) {
        name.value = sys.customer || "";
        return;
      }
      sys.customer = name.value.trim();
      touch(sys);
      renderKeepFocus();
    });
    return h("div", { class: "card custform" }, h("h2", {}, sysLabel(sys)), h("p", { class: "muted" }, "Changes save automatically"),
      field("Customer name", name),
      field("Site", text("site", () => sys.site, (v) => (sys.site = v.trim()))),
      field("Street", text("addr1", () => c.addr1, (v) => (contact().addr1 = v.trim()))),
      field("City", text("city", () => c.city, (v) => (contact().city = v.trim()))),
      field("State", text("state", () => c.state, (v) => (contact().state = v.trim().toUpperCase()))),
      field("ZIP", text("zip", () => c.zip, (v) => (contact().zip = v.trim()))),
      field("Phone", text("phone", firstPhone, (v) => setFirstPhone(v.trim()))),
      field("Contact", text("contact", () => c.name, (v) => (contact().name = v.trim()))),
      field("E-mail", text("email", () => c.email, (v) => (contact().email = v.trim()))),
      field("Payment terms" + (third ? " (the Bill to company's, for all its job sites)" : ""), terms),
      field("Customer type", type),
      tick("sigNeed", "Requires a signature card", WCR.cardOf(sys, data.systems).notRequired !== true, (v) => {
        const sc = sys.sigCard && typeof sys.sigCard === "object" ? sys.sigCard : (sys.sigCard = {});
        // false, not removed: the program keeps a stored card's members that a save leaves out.
        sc.notRequired = !v;
      }),
      tick("poRequired", "PO # required", sys.poRequired === true, (v) => (sys.poRequired = v)),
      tick("taxExempt", "Tax exempt", sys.taxExempt === true, (v) => (sys.taxExempt = v)),
      sys.taxExempt === true && !taxForm ? h("p", { class: "bad" }, "No tax exempt form on file yet - upload it below.") : null,
      custKeyTypeHtml(sys, edit, (v) => {
        sys.keyType = v;
        touch(sys);
        renderKeepFocus();
      }),
      tick("thirdParty", "BILL TO: another company pays", sys.thirdParty === true, (v) => {
        sys.thirdParty = v;
        if (v && (!sys.billTo || typeof sys.billTo !== "object")) sys.billTo = { name: "" };
      }),
      sys.thirdParty === true ? field("Bill to company", text("billTo", () => sys.billTo && sys.billTo.name, (v) => {
        sys.billTo = Object.assign({}, sys.billTo, { name: v.trim() });
        sys.billToId = btIdFromName(v);
      })) : null,
      sys.thirdParty === true && !isThird(sys) ? h("p", { class: "bad" }, "Pick or enter the Bill to company - until then invoices show this customer as Bill to.") : null,
      btId && HOOKS.openBillTo ? h("button", { class: "btn", onclick: () => HOOKS.openBillTo(btId) }, "\u{1F3E2} Open Bill to company") : null,
      edit ? shell.docsCard(sys, can("sigcards", "edit") || edit) : null);
  },

  // Terms: a bill-to customer's are the company's and change on every job site of it.
  setTerms(sys, value) {
    const id = sysBtId(sys);
    if (!id) {
      sys.terms = value;
      touch(sys);
      return;
    }
    const g = btGroup(id);
    for (const s of g ? g.sites : [sys]) {
      s.billTo = Object.assign({}, s.billTo, { terms: value });
      touch(s);
    }
    render();
  },

  lockSystemCard(sys) {
    const all = data.systems;
    const master = sys.keySys ? sysById(sys.keySys) : null;
    const sites = all.filter((s) => s && s.keySys === sys.id);
    const rows = keyInfoRows(sys, all, data.specs, "");
    const m = master || sys;
    const doors = Array.isArray(m.doors) ? m.doors.length : 0;
    const keysText = m.keySetup === "none" ? "" : !rows.rows ? "not set up yet" : (m.cfg && m.cfg.levels === 1) ? "Keyed alike"
      : rows.total === 1 && !doors ? "Existing system" : rows.total + " keys";
    const card = h("div", { class: "card locksys" }, h("h3", {}, "Lock system (kept by the key shop)"),
      shell.regNoField(sys),
      h("div", {}, "Platform: " + (m.platform && (typeof MK === "undefined" || m.platform !== MK.UNSET_PLATFORM) ? m.platform : "not set up")),
      h("div", {}, "Keyway: " + (m.keyway || "")),
      h("div", {}, "Keys: " + keysText + (doors ? " \u00b7 " + doors + " openings" : "")),
      h("div", {}, ["keys", "schedule", "records"].map((v) => h("button", { class: "btn", onclick: () => { ui.kiView = v; showTab("keyinfo"); } },
        { keys: "Keys", schedule: "Key schedule", records: "Key records" }[v]))));
    if (master) card.appendChild(h("p", {}, "Job site on the master key system of ", h("button", { class: "btn link", onclick: () => openCustomer(master.id) }, sysLabel(master))));
    if (sites.length) card.appendChild(h("p", {}, "Job sites: ", sites.map((s) => h("button", { class: "btn link", onclick: () => openCustomer(s.id) }, sysLabel(s)))));
    const noKeys = !(Array.isArray(sys.doors) && sys.doors.length) && !(Array.isArray(sys.manualKeys) && sys.manualKeys.length) &&
      !(sys.cfg && Array.isArray(sys.cfg.tmk) && sys.cfg.tmk.length);
    if (shell.custEdit() && !sys.keySys && noKeys && (sys.keySetup === "none" || sys.keySetup === "pending")) {
      const only = sys.keySetup === "none";
      card.appendChild(h("button", { class: "btn", onclick: () => { sys.keySetup = only ? "pending" : "none"; touch(sys); render(); } },
        only ? "\u{1F511} Has a key system with us" : "\u{1F9F0} Customer only - no key system with us"));
    }
    return card;
  },

  historyCard(sys) {
    // "Show all" holds for the customer it was asked on; another customer starts at 25 again.
    const pick = { from: ui.histFrom, to: ui.histTo, cancelled: ui.histCancelled, all: ui.histAll === sys.id };
    const hp = histPanel(data.orders, sys.id, pick);
    const date = (k) => {
      const el = h("input", { type: "date", name: "hist" + k, value: ui["hist" + k], "aria-label": k === "From" ? "From" : "To" });
      el.addEventListener("change", () => {
        ui["hist" + k] = el.value;
        render();
      });
      return el;
    };
    const cancelled = h("input", { type: "checkbox", name: "histCancelled" });
    cancelled.checked = ui.histCancelled;
    cancelled.addEventListener("change", () => {
      ui.histCancelled = cancelled.checked;
      render();
    });
    return h("div", { class: "card history" },
      h("h3", {}, "\u{1F4CB} Work order history ", h("span", { class: "muted" }, "\u00b7 " + hp.onFile + " on file")),
      h("div", { class: "kibar" }, h("label", {}, "From ", date("From")), " ", h("label", {}, "To ", date("To")), " ",
        h("label", { class: "check" }, cancelled, " Include cancelled"),
        hasServer ? [" ", h("a", { class: "btn histpdf", href: histPdfURL(sys.id, pick, false), target: "_blank", rel: "noopener" }, "\u{1F4C4} PDF"), " ",
          h("a", { class: "btn histdl", href: histPdfURL(sys.id, pick, true) }, "\u2B07 Download"),
          typeof shell.histMailOpen === "function" && hp.list.length ? [" ", h("button", { type: "button", class: "btn histmail",
            onclick: () => shell.histMailOpen(sys, pick, hp.list.length) }, "\u2709\uFE0F Email to customer")] : null] : null),
      hp.list.length ? h("table", { class: "grid histtable" },
        h("thead", {}, h("tr", {}, ["Work order", "Date", "Type", "Technician", "Status", "What was done", "Invoice"].map((t) => h("th", {}, t)))),
        h("tbody", {}, hp.shown.map((o) => h("tr", { class: "click", onclick: () => openOrder(o.id) },
          h("td", {}, "#" + (o.no || o.id)), h("td", {}, fmtD(o.created)), h("td", {}, WCR.typeShown(o.type)),
          h("td", {}, WCR.techsOf(o).join(", ") || (o.bitwell === true ? "Key shop" : "")), h("td", {}, STATUS_WORDS[o.status] || "New"),
          h("td", {}, histDone(o)), h("td", {}, histInvoice(o)))))) : null,
      hp.list.length > hp.shown.length ? h("button", { class: "btn", onclick: () => { ui.histAll = sys.id; render(); } }, "Show all " + hp.list.length) : null,
      h("p", { class: "muted histfoot" }, hp.foot));
  },

  drawCustomers(main) {
    if (ui.custNew) return shell.drawNewCustomer(main);
    const sys = data.currentId ? sysById(data.currentId) : null;
    if (!sys) return shell.drawCustomerList(main);
    main.appendChild(h("div", { class: "kibar" }, h("button", { class: "btn", onclick: () => openCustomer("") }, "\u2190 All customers"), " ",
      h("button", { class: "btn", onclick: () => shell.callFor(sys.id) }, "\u{1F4DE} New call")));
    main.appendChild(shell.custForm(sys));
    main.appendChild(shell.lockSystemCard(sys));
    main.appendChild(shell.testKeysCard(sys));
    main.appendChild(shell.historyCard(sys));
  },
});

SCREENS.customers = { draw: (main) => shell.drawCustomers(main), count: () => 0 };
