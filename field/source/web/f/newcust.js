  // --- New customer: the form, its checks, and the customer sent (or kept) for the office --------

  // Drafts per origin (a survey, a work order, a new work order, or none), kept while the
  // technician moves around the app.
  var NC = {};
  var NC_NO_SIGNAL = "No connection to the office - nothing was saved. Try again when you have signal.";

  function ncOrigin(q) {
    if (q.sv) return { kind: "survey", ref: q.sv, key: "sv:" + q.sv };
    if (q.wo) return { kind: "order", ref: q.wo, key: "wo:" + q.wo };
    if (q.nw === "1") return { kind: "new", ref: "", key: "nw" };
    return { kind: "", ref: "", key: "" };
  }
  function orderById(id) { return ((S.data && S.data.orders) || []).filter(function (o) { return o.id === id; })[0] || null; }

  function ncStart(origin) {
    var f = { id: RvOffline.newRid(Date.now(), Math.random), customer: "", site: "", custType: "", keyway: "", platform: "", regNo: "",
      notes: "", authorized: "", taxExempt: false, poRequired: false, terms: "due", thirdParty: false, billTo: {}, picked: null,
      contact: { name: "", addr1: "", addr2: "", city: "", state: "TX", zip: "", email: "", phone: "", cell: "" }, dupAsked: false };
    var from = null, c = f.contact;
    if (origin.kind === "survey") {
      var copy = SV.copyOf(origin.ref);
      from = copy && isObj(copy.data.customer) ? copy.data.customer : null;
    } else if (origin.kind === "order") {
      var o = orderById(origin.ref);
      from = o && isObj(o.cust) ? o.cust : null;
      if (o && isObj(o.caller)) from = Object.assign({}, from || {}, {
        contact: textOf(from && from.contact).trim() || textOf(o.caller.name), phone: textOf(from && from.phone).trim() || textOf(o.caller.phone) });
    }
    if (from) {
      f.customer = textOf(from.name);
      f.site = textOf(from.site);
      ["addr1", "addr2", "city", "zip", "email", "phone"].forEach(function (k) { c[k] = textOf(from[k]); });
      if (textOf(from.state).trim()) c.state = textOf(from.state);
      c.name = textOf(from.contact);
    }
    var o2 = origin.kind === "order" ? orderById(origin.ref) : null;
    f.locks = RvCust.locksStart(origin.kind, o2 ? o2.type : "");
    return f;
  }

  function ncBox(label, value, set, attrs) {
    var box = el("input", Object.assign({ "aria-label": label }, attrs || {}));
    box.value = value;
    box.addEventListener("input", function () { set(box.value); });
    return el("label", "field", el("span", "", label), box);
  }
  function ncPick(label, list, value, set, id) {
    var sel = el("select", { id: id, "aria-label": label });
    list.forEach(function (x) { var o = el("option", "", x[1]); o.value = x[0]; sel.appendChild(o); });
    sel.value = value;
    sel.addEventListener("change", function () { set(sel.value); });
    return el("label", "field", el("span", "", label), sel);
  }
  function ncTick(label, on, set, id) {
    var b = el("input", { type: "checkbox", id: id });
    b.checked = !!on;
    b.addEventListener("change", function () { set(b.checked); });
    return el("label", "check", b, " " + label);
  }
  // A message made of parts, {b} in bold, as nodes.
  function ncParts(parts) {
    var span = el("span");
    parts.forEach(function (p) { span.appendChild(typeof p === "string" ? document.createTextNode(p) : el("b", "", p.b)); });
    return span;
  }
  function ncPlatforms() {
    var specs = isObj(S.data.specs) && Object.keys(S.data.specs).length ? S.data.specs : MK.defaultSpecs();
    return Object.keys(specs).filter(function (k) { return isObj(specs[k]); }).map(function (k) { return [k, textOf(specs[k].name) || k, specs[k]]; });
  }
  // The Reg # note under the number: the master it names, else that the shop sets the keys up.
  function regNote(reg) {
    var r = textOf(reg).trim(), m = r ? RvCust.regMaster(S.data.systems || [], r) : null;
    if (!r) return null;
    if (!m) return ncParts(["No key system with Reg # ", { b: r }, " on file - saved with the customer; the key shop sets up (or attaches) the keys."]);
    var parts = ["🔗 Reg # ", { b: r }, " is the master key system of ", { b: [textOf(m.customer), textOf(m.site)].filter(Boolean).join(" - ") }];
    if (isThird(m)) parts.push(", billed to ", { b: textOf(m.billTo.name) });
    parts.push(" - this job site is attached to it and shares those keys" + (isThird(m) ? " and that Bill To company." : "."));
    return ncParts(parts);
  }

  SCREENS.nc = { draw: function (main, r) {
    setTitle("New customer", "Added from the field");
    if (!S.opts.newCusts) { main.appendChild(el("p", "card muted", "Adding customers from the field is turned off on the office PC.")); return; }
    var origin = ncOrigin(r.query), f = NC[origin.key] = NC[origin.key] || ncStart(origin), c = f.contact;
    var card = el("div", { class: "card", id: "ncForm" });
    if (origin.kind === "survey") card.appendChild(el("p", "muted", "For the survey " + (textOf((SV.copyOf(origin.ref) || { data: {} }).data.title) || origin.ref) + "."));
    if (origin.kind === "order") card.appendChild(el("p", "muted", "For work order #" + textOf((orderById(origin.ref) || {}).no || origin.ref) + "."));
    if (origin.kind === "new") card.appendChild(el("p", "muted", "For the new work order."));

    card.appendChild(el("h3", "", "Customer"));
    var dupBox = el("div", { id: "ncDupes" });
    var redupe = function () {
      dupBox.textContent = "";
      var d = RvCust.dupes(S.data.systems || [], { customer: f.customer, addr1: c.addr1, phones: [c.phone, c.cell] });
      if (!d.length) return;
      dupBox.appendChild(el("p", "", el("b", "", "Already on file?")));
      d.forEach(function (s) {
        dupBox.appendChild(el("div", "row", el("span", "", textOf(s.customer) + (textOf(s.site) ? " · " + textOf(s.site) : "")),
          button("Use it", function () { ncUse(origin, s); }, "btn plain small")));
      });
    };
    card.appendChild(ncBox("Customer name", f.customer, function (v) { f.customer = v; redupe(); }, { id: "ncName", maxlength: "200" }));
    card.appendChild(dupBox);
    card.appendChild(ncBox("Site / building", f.site, function (v) { f.site = v; }, { id: "ncSite", maxlength: "200" }));
    card.appendChild(ncPick("Customer type", [["", "- Pick one -"], ["Commercial", "Commercial"], ["Residential", "Residential"], ["Government", "Government"]],
      f.custType, function (v) { f.custType = v; }, "ncType"));
    card.appendChild(el("h3", "", "Address"));
    [["addr1", "Street address"], ["addr2", "Suite / line 2"], ["city", "City"], ["state", "State", "20"], ["zip", "ZIP", "10"]].forEach(function (k) {
      card.appendChild(ncBox(k[1], c[k[0]], function (v) { c[k[0]] = v; if (k[0] === "addr1") redupe(); }, { id: "nc_" + k[0], maxlength: k[2] || "200" }));
    });
    card.appendChild(el("h3", "", "Contact"));
    card.appendChild(ncBox("Contact person", c.name, function (v) { c.name = v; }, { id: "nc_name" }));
    [["phone", "Office phone"], ["cell", "Mobile phone"]].forEach(function (k) {
      var w = ncBox(k[1], c[k[0]], function (v) { c[k[0]] = v; redupe(); }, { id: "nc_" + k[0], type: "tel" });
      var box = w.querySelector("input");
      box.addEventListener("blur", function () { box.value = c[k[0]] = RvCore.fmtPhone(box.value); });
      card.appendChild(w);
    });
    card.appendChild(ncBox("Email", c.email, function (v) { c.email = v; }, { id: "nc_email", type: "email" }));
    card.appendChild(el("h3", "", "Sales tax & PO #"));
    card.appendChild(ncTick("Tax exempt", f.taxExempt, function (v) { f.taxExempt = v; }, "ncTax"));
    card.appendChild(ncTick("PO # required", f.poRequired, function (v) { f.poRequired = v; }, "ncPo"));
    card.appendChild(ncPick("Payment terms", RvCust.TERMS.map(function (x) { return [x[0], x[1]]; }), f.terms, function (v) { f.terms = v; }, "ncTerms"));
    card.appendChild(billToCard(f, null));

    card.appendChild(el("h3", "", "Locks on site"));
    [["none", "🧰 Customer only - no key system with us", "Repair, install and service work: no key shop set-up and no waiting-for-the-key-shop notices."],
      ["keys", "🔑 Has a key system with us", "The key shop sets up the keys in Tessary Bitwell."]].forEach(function (x) {
      var b = el("input", { type: "radio", name: "ncLocks", id: "ncLocks-" + x[0], value: x[0] });
      b.checked = f.locks === x[0];
      b.addEventListener("change", function () { f.locks = x[0]; drawRoute(true); });
      card.appendChild(el("label", "check", b, " ", el("b", "", x[1]), el("div", "muted", x[2])));
    });
    if (f.locks === "keys") {
      var note = el("p", { class: "muted", id: "ncRegNote" });
      var keyBits = el("div", { id: "ncKeyBits" });
      var renote = function () {
        note.textContent = "";
        var n = regNote(f.regNo);
        if (n) note.appendChild(n);
        keyBits.hidden = !!(textOf(f.regNo).trim() && RvCust.regMaster(S.data.systems || [], f.regNo));
      };
      card.appendChild(ncBox("Registration #", f.regNo, function (v) { f.regNo = v; renote(); }, { id: "ncReg", maxlength: "40" }));
      card.appendChild(note);
      keyBits.appendChild(ncPick("Lock platform", [["", MK.UNSET_PLATFORM_NAME]].concat(ncPlatforms().map(function (p) { return [p[0], p[1]]; })),
        f.platform, function (v) { f.platform = v; }, "ncPlatform"));
      keyBits.appendChild(ncBox("Keyway", f.keyway, function (v) { f.keyway = v; }, { id: "ncKeyway", maxlength: "40" }));
      card.appendChild(keyBits);
      renote();
      card.appendChild(el("p", "muted", "A key system is saved with no keys yet: it can be surveyed now, and keys can be ordered once the key shop has set them up."));
    } else if (f.locks === "none") {
      card.appendChild(el("p", "muted", "The office can change it in Tessary Zuriredu if keys are needed later."));
    }
    var notes = el("textarea", { id: "ncNotes", rows: "3", maxlength: "2000", "aria-label": "Notes for the office" });
    notes.value = f.notes;
    notes.addEventListener("input", function () { f.notes = notes.value; });
    card.appendChild(el("label", "field", el("span", "", "Notes for the office"), notes));
    var line = el("p", { id: "ncLine", class: "err", role: "status" });
    card.appendChild(line);
    var save = button("Save customer", function () { ncSave(origin, f, line, save); });
    save.id = "ncSave";
    card.appendChild(save);
    main.appendChild(card);
    redupe();
  } };

  // "Use it" on a possible duplicate: the survey is linked to it, a new work order goes on with
  // it, else its page opens.
  function ncUse(origin, sys) {
    delete NC[origin.key];
    ncGoOn(origin, sys.id, false);
    if (origin.kind === "survey") toast("Survey linked to " + textOf(sys.customer) + ".");
  }
  function ncGoOn(origin, id, made) {
    if (origin.kind === "survey") {
      var copy = SV.copyOf(origin.ref);
      if (copy) { copy.data.systemId = id; SV.changed(origin.ref, false); }
      location.hash = "#/sv/" + encodeURIComponent(origin.ref);
    } else if (origin.kind === "new") location.hash = "#/nw/" + encodeURIComponent(id);
    else location.hash = "#/s/" + encodeURIComponent(id) + "/" + (origin.kind === "order" || !made ? "info" : "surveys");
  }

  function ncSave(origin, f, line, save) {
    var systems = S.data.systems || [], master = f.locks === "keys" && textOf(f.regNo).trim() ? RvCust.regMaster(systems, f.regNo) : null;
    var bad = RvCust.newCustomerCheck(f, !!(master && isThird(master)));
    line.textContent = "";
    if (bad) { line.appendChild(ncParts(bad)); return; }
    var d = RvCust.dupes(systems, { customer: f.customer, addr1: f.contact.addr1, phones: [f.contact.phone, f.contact.cell] });
    if (d.length && !f.dupAsked) {
      if (!confirm("A customer that looks the same is already on file (" + d.map(function (s) { return textOf(s.customer); }).join(", ") + "). Add a new one anyway?")) return;
      f.dupAsked = true;
    }
    var bill = billToSent(f, null);
    var specs = ncPlatforms(), specOf = function (id) { return (specs.filter(function (p) { return p[0] === id; })[0] || [])[2]; };
    var body = RvCust.newCustomerBody(Object.assign({}, f, bill, { platform: master ? "" : f.platform, keyway: master ? "" : f.keyway,
      orderId: origin.kind === "order" ? origin.ref : "", survey: origin.kind === "survey" ? origin.ref : "" }), systems,
    function (id) { var sp = specOf(id); return sp ? MK.newConfig(sp) : {}; }, specs.length ? specs[0][0] : "unset");
    var name = body.customer, forWork = !!origin.kind;
    save.disabled = true;
    rqRun("customer", "/api/customer", body, "New customer " + name).then(function (res) {
      delete NC[origin.key];
      var sys = res.queued ? findSystem(body.id) : res.j.system;
      if (sys && !res.queued) {
        if (!textOf(sys.custType)) sys.custType = body.custType;
        ncPlace(sys);
      }
      var o = origin.kind === "order" ? orderById(origin.ref) : null;
      if (o && !o.systemId) o.systemId = body.id;
      noteRecent(body.id);
      saveCopySoon();
      ncGoOn(origin, body.id, true);
      var msg = res.queued ? ["⏳ ", { b: name }, " saved on this phone - it goes to the office as soon as you have signal."] : ncSavedToast(name, body, sys);
      if (!forWork) msg.push(" Tap 📋 New survey here to survey it.");
      toast(ncParts(msg));
      if (!res.queued) setTimeout(poll, 500);
    }, function (err) {
      save.disabled = false;
      if (err.signin) return signIn({ anyPin: true });
      var tail = origin.kind === "survey" ? " The details stay in your survey in the meantime." : "";
      line.textContent = (err.status ? textOf(err.message) || "Not saved." : NC_NO_SIGNAL) + tail;
    });
  }
  function ncSavedToast(name, body, sys) {
    var msg = ["✓ ", { b: name }, " added" + (body.taxExempt ? " as tax exempt - upload their form with 📎 Upload document" : "") + "."];
    var m = sys && sys.keySys ? findSystem(sys.keySys) : null;
    if (m) msg.push(" 🔗 On the master key system of " + [textOf(m.customer), textOf(m.site)].filter(Boolean).join(" - ") + ".");
    else if (body.keySetup !== "none") msg.push(" The key shop will set up the keys.");
    return msg;
  }
  // The new customer in the phone's list, in name order (numbers in numeric order, case ignored).
  function ncPlace(sys) {
    var list = (S.data.systems || []).filter(function (s) { return s.id !== sys.id; });
    var at = list.findIndex(function (s) { return textOf(s.customer).localeCompare(textOf(sys.customer), undefined, { numeric: true, sensitivity: "base" }) > 0; });
    list.splice(at < 0 ? list.length : at, 0, sys);
    S.data.systems = list;
  }
