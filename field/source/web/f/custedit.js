  // --- Edit contact -------------------------------------------------------------------------------

  // The form as it opened (what `was` sends) and the working copy; the customer's page drops it.
  var CE = null;
  var CE_CONTACT = [["name", "Contact person"], ["addr1", "Street address"], ["addr2", "Suite / line 2"], ["city", "City"],
    ["state", "State"], ["zip", "ZIP"], ["email", "Email"]];

  function ceStart(sys) {
    var c = isObj(sys.sigCard) && isObj(sys.sigCard.contact) ? sys.sigCard.contact : {}, contact = {};
    CE_CONTACT.forEach(function (f) { contact[f[0]] = textOf(c[f[0]]); });
    contact.phones = (Array.isArray(c.phones) ? c.phones : []).filter(isObj).map(function (p) { return { type: textOf(p.type), num: textOf(p.num) }; });
    return { contact: contact, regNo: "", taxExempt: sys.taxExempt === true, poRequired: sys.poRequired === true,
      terms: textOf(sys.terms) || "due", custType: textOf(sys.custType), thirdParty: sys.thirdParty === true,
      billTo: isObj(sys.billTo) ? sys.billTo : {}, billToId: textOf(sys.billToId) || null, picked: isThird(sys) ? sysBtId(sys) : null };
  }

  function ceField(label, value, set, attrs) {
    var box = el("input", Object.assign({ value: value, "aria-label": label }, attrs || {}));
    box.addEventListener("input", function () { set(box.value); });
    return el("label", "field", el("span", "", label), box);
  }

  SCREENS.ce = { draw: function (main, r) {
    var sys = findSystem(r.args[0]);
    if (!sys) throw new Error("This customer isn't on this phone.");
    var name = textOf(sys.customer).trim() || "Untitled";
    if (!CE || CE.id !== sys.id) {
      var start = ceStart(sys);
      CE = { id: sys.id, start: start, form: JSON.parse(JSON.stringify(start)) };
      CE.btStart = ceBillKey(CE.form);
      if (!CE.form.contact.phones.length) CE.form.contact.phones.push({ type: "Office", num: "" });
    }
    var f = CE.form, c = f.contact;
    setTitle("Edit contact", name);
    var card = el("div", { class: "card", id: "ceForm" });
    card.appendChild(ceField("Contact person", c.name, function (v) { c.name = v; }, { id: "ceName" }));
    if (!textOf(sys.regNo).trim() && !sys.keySys) {
      card.appendChild(ceField("Registration #", f.regNo, function (v) { f.regNo = v; }, { id: "ceReg", maxlength: "40" }));
    }
    card.appendChild(el("h3", "", "Address"));
    CE_CONTACT.slice(1, 6).forEach(function (k) {
      card.appendChild(ceField(k[1], c[k[0]], function (v) { c[k[0]] = v; }, { id: "ce_" + k[0], maxlength: k[0] === "state" ? "20" : null }));
    });
    card.appendChild(el("h3", "", "Phone numbers"));
    c.phones.forEach(function (p, i) {
      var type = el("select", { "aria-label": "Phone type" });
      RvCust.PHONE_TYPES.concat(RvCust.PHONE_TYPES.indexOf(p.type) < 0 && p.type ? [p.type] : []).forEach(function (x) {
        var o = el("option", "", x); o.value = x; type.appendChild(o);
      });
      type.value = p.type || "Office";
      type.addEventListener("change", function () { p.type = type.value; });
      var num = el("input", { type: "tel", value: p.num, "aria-label": "Phone number", class: "cePhone" });
      num.addEventListener("input", function () { p.num = num.value; });
      num.addEventListener("blur", function () { num.value = p.num = RvCore.fmtPhone(num.value); });
      card.appendChild(el("div", "row", type, num, button("✕", function () { c.phones.splice(i, 1); drawRoute(true); }, "plain small")));
    });
    card.appendChild(button("+ Add phone", function () {
      c.phones.push({ type: RvCust.nextPhoneType(c.phones), num: "" });
      drawRoute(true);
      var all = app.querySelectorAll(".cePhone");
      if (all.length) all[all.length - 1].focus();
    }, "plain"));
    card.appendChild(ceField("Email", c.email, function (v) { c.email = v; }, { id: "ce_email", type: "email" }));
    var ct = el("select", { id: "ceType", "aria-label": "Customer type" });
    ["", "Commercial", "Residential", "Government"].forEach(function (x) { var o = el("option", "", x || "- Pick one -"); o.value = x; ct.appendChild(o); });
    ct.value = f.custType;
    ct.addEventListener("change", function () { f.custType = ct.value; });
    card.appendChild(el("label", "field", el("span", "", "Customer type"), ct));
    card.appendChild(el("p", "muted", "Every work order of this customer is counted under this type in the office's statistics."));
    card.appendChild(el("h3", "", "Sales tax & PO #"));
    [["taxExempt", "Tax exempt"], ["poRequired", "PO # required"]].forEach(function (k) {
      var b = el("input", { type: "checkbox", id: "ce_" + k[0] });
      b.checked = !!f[k[0]];
      b.addEventListener("change", function () { f[k[0]] = b.checked; });
      card.appendChild(el("label", "check", b, " " + k[1]));
    });
    if (isThird(sys)) {
      card.appendChild(el("p", { id: "ceTerms" }, RvCust.termsOf(sys).label + " - 🏢 Set by the Bill To company " + textOf(sys.billTo.name) +
        " for all its job sites - changed at the office."));
    } else {
      var tm = el("select", { id: "ceTermsPick", "aria-label": "Payment terms" });
      RvCust.TERMS.forEach(function (x) { var o = el("option", "", x[1]); o.value = x[0]; tm.appendChild(o); });
      tm.value = RvCust.termsOf({ terms: f.terms }).key;
      tm.addEventListener("change", function () { f.terms = tm.value; });
      card.appendChild(el("label", "field", el("span", "", "Payment terms"), tm));
    }
    card.appendChild(billToCard(f, sys));
    var line = el("p", { id: "ceLine", class: "err" });
    card.appendChild(line);
    var save = button("Save", function () { ceSave(sys, name, line, save); });
    save.id = "ceSave";
    card.appendChild(save);
    card.appendChild(el("p", "muted", "Saved to the customer's file at the office - Tessary Bitwell and Tessary Zuriredu show the change. " +
      "Keying, keys and the signature card names are not changed here."));
    main.appendChild(card);
  } };

  // The Billing card as the form opened, so that an untouched card sends nothing of it.
  function ceBillKey(f) { return JSON.stringify([!!f.thirdParty, f.thirdParty ? f.billTo : {}, f.picked || null]); }

  function ceSave(sys, name, line, save) {
    var form = ceBillKey(CE.form) === CE.btStart ? CE.form : Object.assign({}, CE.form, billToSent(CE.form, sys));
    var body = RvCust.contactBody(sys.id, CE.start, form);
    if (body.error) { line.textContent = body.error; return; }
    line.textContent = "";
    save.disabled = true;
    rqRun("contact", "/api/customer/contact", body, "Contact for " + name).then(function (res) {
      CE = null;
      location.hash = "#/s/" + encodeURIComponent(sys.id);
      if (res.queued) { toast("⏳ Contact changes saved on this phone - they go to the office as soon as you have signal."); return; }
      if (res.j.system) takeCustomer(res.j.system);
      toast(res.j.unchanged ? "Nothing was changed." : "✓ Contact updated for " + name);
      drawRoute(true);
      setTimeout(poll, 500);
    }, function (err) {
      save.disabled = false;
      if (err.signin) return signIn({ anyPin: true });
      line.textContent = err.status === 0 ? "No connection to the office - nothing was saved. Your changes are still here; try again when you have signal."
        : textOf(err.message) || "Not saved.";
    });
  }
