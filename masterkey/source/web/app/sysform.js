// The system form: an open system's customer details, terms, Bill To, documents and lock system,
// and the new system form with "Create system" and "💾 Save customer".

const TERMS = [["due", "Due on Receipt"], ["net10", "Net 10"], ["net15", "Net 15"], ["net30", "Net 30"], ["net45", "Net 45"]];
const CUST_TYPES = ["Commercial", "Residential", "Government"];
const DOC_TYPES = ["Authorization letter", "Deed / proof of ownership", "Transfer of ownership", "Purchase order", "Tax exempt form", "Other"];
const termsLabel = (k) => (TERMS.find((t) => t[0] === k) || TERMS[0])[1];

// The terms a customer pays on: its Bill To company's when billed elsewhere, else its own.
function termsOf(s) {
  const b = billedTo(s);
  if (b && TERMS.some((t) => t[0] === b.terms)) return b.terms;
  return TERMS.some((t) => t[0] === s.terms) ? s.terms : "due";
}

const field = (id, label, value, more) => '<label class="field">' + esc(label) + ' <input id="' + id + '" value="' + attr(value) + '"' + (more || "") + dis() + "></label>";
const tick = (id, label, on, more) => '<label class="check"><input type="checkbox" id="' + id + '"' + (on ? " checked" : "") + (more || "") + dis() + "> " + label + "</label>";

function selectHTML(id, options, value) {
  return '<select id="' + id + '"' + dis() + ">" + options.map(([v, l]) => '<option value="' + attr(v) + '"' + (v === value ? " selected" : "") + ">" + esc(l) + "</option>").join("") + "</select>";
}

const BILL_TO_FIELDS = [["btName", "Bill to company", "name"], ["btAttn", "Attn", "attn"], ["btPhone", "Phone", "phone"],
  ["btAddr1", "Street address", "addr1"], ["btAddr2", "Address line 2", "addr2"], ["btCity", "City", "city"], ["btState", "State", "state"],
  ["btZip", "ZIP", "zip"], ["btEmail", "Email for invoices", "email"]];
const billToFieldsHTML = (bt) => '<fieldset id="billToBox"><legend>Bill to (on the invoice)</legend><div class="row">' +
  BILL_TO_FIELDS.map(([id, l, k]) => field(id, l, bt[k] || "", ' data-bt="' + k + '"')).join("") + "</div></fieldset>";

// The customer group; `s` is the open record, or null for a new one.
function customerGroupHTML(s) {
  const c = s ? (s.sigCard && s.sigCard.contact) || {} : {};
  const phone = Array.isArray(c.phones) && c.phones[0] ? c.phones[0].num : "";
  const b = s ? billedTo(s) : null;
  const bt = (s && s.billTo) || {};
  const v = (k) => (s ? s[k] : undefined);
  let h = '<fieldset class="card" id="grpCustomer"><legend>Customer</legend><div class="row">' +
    field("fCustomer", "Customer", s ? s.customer : ui.nsName || "", ' size="30"') + field("fSite", "Site / building", v("site") || "", ' size="24"') + "</div>" +
    '<div class="row">' + field("fAddr", "Street address", c.addr1 || "", ' size="30"') + field("fCity", "City", c.city || "") +
    field("fState", "State", c.state || "", ' size="3" maxlength="2"') + field("fZip", "ZIP", c.zip || "", ' size="8"') + "</div>" +
    '<div class="row">' + field("fPhone", "Phone number", fmtPhone(phone)) + field("fContact", "Contact person", c.name || "") +
    field("fEmail", "Email (invoices are sent here)", c.email || "", ' size="28"') + "</div>";
  if (s) h += '<p class="note">Address, phone, contact person and email are the same as on the Signature cards tab - change them in either place.</p>';
  h += '<div class="row"><label class="field">\u{1F3F7} Customer type (every work order for this customer is this type of work) ' +
    selectHTML("fCustType", [["", "-"]].concat(CUST_TYPES.map((t) => [t, t])), v("custType") || "") + "</label>" +
    '<label class="field">Net (payment terms - printed on invoices with the due date) ' + selectHTML("fTerms", TERMS, s ? termsOf(s) : "due") + "</label></div>";
  if (b && !s.btCo) h += '<p class="note">\u{1F3E2} Set by the Bill To company ' + esc(b.name) + " - a change here goes on all of its job sites</p>";
  h += tick("fPO", "PO # required - every new work order for this customer needs a PO / job # (Tessary Zuriredu and Field Technician check it)", v("poRequired")) +
    tick("fTax", "Tax exempt - no sales tax on this customer's invoices", v("taxExempt"));
  if (!s || !s.btCo) {
    h += tick("fBillTo", "BILL TO: - this system is the job site; invoices are billed to another company (Tessary Zuriredu and Field Technician print both)", v("thirdParty"));
    if (v("thirdParty")) {
      h += billToFieldsHTML(bt);
    }
  }
  h += docsHTML(s);
  return h + "</fieldset>";
}

function docsHTML(s) {
  if (!s) return '<p class="note">Upload the tax exempt form on this card once the system is created.</p>';
  const docs = Array.isArray(s.docs) ? s.docs.filter((d) => d && d.id) : [];
  const taxForms = docs.filter((d) => d.type === "Tax exempt form").length;
  let h = s.taxExempt && !taxForms ? '<p class="note warn">No tax exempt form on file yet - upload it below.</p>' : "";
  if (!hasServer) return h;
  h += '<div class="row" id="docRow"><label class="field">Document type ' +
    selectHTML("fDocType", DOC_TYPES.map((t) => [t, t]), s.taxExempt && !taxForms ? "Tax exempt form" : "Other") + "</label>" +
    '<label class="btn"' + dis() + '>\u{1F4CE} Upload document\u2026<input type="file" id="fDocFile" multiple hidden accept="' + DOC_EXTS.map((e) => "." + e).join(",") + '"' + dis() + "></label>";
  if (docs.length) {
    h += ' <span class="note">' + docs.length + " document" + (docs.length === 1 ? "" : "s") + " on file" +
      (taxForms ? " (" + taxForms + " tax exempt form" + (taxForms === 1 ? "" : "s") + ")" : "") + ' \u00b7 <a href="#" data-open-tab="sigcards">view</a></span>';
  }
  return h + '</div><p class="note" id="docNote"></p>';
}

// The lock system group of an open record.
function lockGroupHTML(s) {
  const specs = specsNow();
  let h = '<fieldset class="card" id="grpLock"><legend>Lock system</legend><div class="row">' +
    field("fRegNo", "Registration #", s.regNo || "", ' placeholder="Reg # - if known" size="12"') + "</div>";
  if (s.keySetup === "none") return h + keySetupHTML(s) + "</fieldset>";
  if (s.keySys) {
    const m = sysById(s.keySys);
    return h + (sharedTileHTML(s) || '<p class="tile">\u{1F517} Shares the keys of ' + esc(m ? sysLabel(m, data.systems) : s.keySys) + "</p>") + "</fieldset>";
  }
  const unset = MK.platformUnset(s, specs);
  h += '<div class="row"><label class="field">Platform ' + (s.locked ? esc(MK.platformLabel(s, specs)) : platformSelect(s, "fPlat")) + "</label>" +
    keywayFieldHTML(s.platform, s.keyway, s.id);
  if (!unset && s.locked) h += ' <span class="tag" title="Unlock the bittings on the Bitting tab to change keys type or levels">\u{1F512} Bittings locked</span>';
  h += "</div>" + keySetupHTML(s);
  if (unset) h += '<p class="note">Keys not set up yet - choose the lock platform first.</p>';
  else if (s.keySetup !== "pending" && SCREENS.bitting) h += '<p><a href="#" data-open-tab="bitting" class="btn">Go to Bitting \u2192</a></p>';
  const card = s.sigCard || {};
  return h + tick("fSigReq", "Requires a signature card", card.notRequired !== true) + "</fieldset>";
}

function openFormHTML(s) {
  const loc = locSystems(s, data.systems);
  const name = esc(s.customer || "Untitled") + (loc.length > 1 ? " \u2014 " + esc(locName(s, data.systems)) : "");
  const head = s.keySetup === "none" ? "Customer: " + name : s.keySys ? "Job site: " + name : s.btCo ? "\u{1F3E2} Bill To company: " + name : "System: " + name;
  return '<div class="row formhead"><h2 id="sysHead">' + head + '</h2><span class="tag">Changes save automatically</span>' +
    '<button type="button" class="btn" id="changeSys" title="Close this system and look up another one">\u21c4 Change system</button>' +
    (s.keySetup !== "none" ? '<button type="button" class="btn addSys" title="This customer has another key system at this same location - add it here and switch between them with subtabs"' + dis() + ">+ Additional system</button>" : "") +
    '<button type="button" class="btn" id="formNewBtn"' + dis() + ">+ Setup new system</button></div>" +
    customerGroupHTML(s) + lockGroupHTML(s) + '<div id="tkBox"></div>' + woCardHTML(s);
}

function newFormHTML() {
  const specs = specsNow();
  const cur = sysById(data.currentId);
  const plat = specs[ui.nsPlat] ? ui.nsPlat : "";
  const pins = plat ? MK.pinChoices(specs[plat]) : [];
  let h = '<div id="newSysForm"><div class="row formhead"><h2 id="sysHead">New system</h2>' +
    (cur ? '<button type="button" class="btn" id="backTo">Back to ' + esc(cur.customer || "Untitled") + "</button>" : "") +
    '<button type="button" class="btn" id="lookBack">\u{1F50D} Look up an existing system</button></div>' + customerGroupHTML(null) +
    '<fieldset class="card" id="grpLock"><legend>Lock system</legend><div class="row">' +
    field("fRegNo", "Registration #", "", ' placeholder="Reg # - if known" size="12"') + "</div>" +
    '<div class="row"><label class="field">Platform <select id="nsPlat">' + '<option value="">' + esc(MK.UNSET_PLATFORM_NAME) + "</option>" +
    Object.keys(specs).map((k) => '<option value="' + attr(k) + '"' + (k === plat ? " selected" : "") + ">" + esc(specs[k].name) +
      (specs[k].verified ? "" : " (specs not verified)") + "</option>").join("") + "</select></label>" +
    (pins.length ? '<label class="field">Pins <select id="nsPins">' + pins.map((n) => '<option value="' + n + '"' + (n === ui.nsPins ? " selected" : "") + ">" + n + "-pin</option>").join("") + "</select></label>" : "") +
    keywayFieldHTML(plat, (ui.ns && ui.ns.fKeyway) || "", "") +
    '<label class="field">Keys <select id="nsKeys"><option value="gen">Generate new keys</option><option value="manual">Existing system - enter keys by hand</option></select></label>' +
    '<label class="field">Levels <select id="nsLevels"><option value="1">KA - Keyed alike (one key)</option><option value="2">2 - Master</option>' +
    '<option value="3" selected>3 - Grand master</option><option value="4">4 - Great grand master</option></select></label></div>';
  if (!plat) {
    h += '<p class="note">No platform chosen: the customer is saved with ' + esc(MK.UNSET_PLATFORM_NAME) +
      " - choose the platform and click Set up keys when the key shop is ready.</p>";
  }
  h += '<p class="msg bad" id="nsMsg" hidden></p><div class="row"><button type="button" class="btn" id="nsSaveCust" title="Save the customer now and set up the key system later (or never) - the customer goes on the Customers tab"' + dis() + ">\u{1F4BE} Save customer</button>" +
    '<button type="button" class="btn primary" id="nsCreate"' + dis() + ">Create system</button></div>" +
    tick("fSigReq", "Requires a signature card", true) + "</fieldset></div>";
  return h;
}

// The form's customer fields onto a new record.
function fillFromForm(s, main) {
  const val = (id) => (($("#" + id, main) || {}).value || "").trim();
  const checked = (id) => !!($("#" + id, main) || {}).checked;
  s.regNo = val("fRegNo");
  if (checked("fTax")) s.taxExempt = true;
  if (checked("fPO")) s.poRequired = true;
  if (CUST_TYPES.includes(val("fCustType"))) s.custType = val("fCustType");
  const terms = val("fTerms");
  if (terms && terms !== "due") s.terms = terms;
  if ($("#fSigReq", main) && !checked("fSigReq")) s.sigCard = Object.assign({}, s.sigCard || {}, { notRequired: true });
  if (checked("fBillTo")) {
    s.thirdParty = true;
    const bt = {};
    $$("[data-bt]", main).forEach((i) => {
      if (i.value.trim()) bt[i.dataset.bt] = i.dataset.bt === "state" ? i.value.trim().toUpperCase() : i.value.trim();
    });
    bt.terms = terms || "due";
    s.billTo = bt;
    delete s.terms;
  }
  const typed = ["fAddr", "fCity", "fState", "fZip", "fPhone", "fContact", "fEmail"].some((id) => val(id));
  if (typed) {
    const c = contactOf(s);
    c.email = val("fEmail");
    c.name = val("fContact");
    c.addr1 = val("fAddr");
    c.city = val("fCity");
    c.state = val("fState").toUpperCase();
    c.zip = val("fZip");
    c.phones = [{ type: "Office", num: fmtPhone(val("fPhone")) }];
  }
  if (val("fKeyway")) s.keyway = val("fKeyway");
}

function nsStop(main, text) {
  const m = $("#nsMsg", main);
  if (m) {
    m.textContent = text;
    m.hidden = !text;
  }
  $("#fCustomer", main)?.focus();
}

function createSystem(main) {
  const name = $("#fCustomer", main).value.trim();
  if (!name) return nsStop(main, "");
  const site = $("#fSite", main).value.trim();
  const q = duplicateQuestion(name, site, $("#fAddr", main).value, data.systems);
  if (q && !confirm(q)) return;
  const specs = specsNow();
  const plat = specs[ui.nsPlat] ? ui.nsPlat : "";
  const s = newSystemRecord({
    customer: name, site, platform: plat, pins: Number(($("#nsPins", main) || {}).value) || 0, levels: Number($("#nsLevels", main).value) || 3,
    manual: $("#nsKeys", main).value === "manual", specs, systems: data.systems,
  });
  fillFromForm(s, main);
  const joined = joinByRegNo(s);
  data.systems.push(s);
  ui.formNew = false;
  data.currentId = s.id;
  const billed = joined ? "" : billToOnCreate(s);
  save();
  if (joined || billed) {
    showTab(billed ? "bitting" : s.expands ? "bitting" : "systems");
    toast(joined || billed);
  } else if (plat && SCREENS.bitting) showTab("bitting");
  else {
    ui.tab = "systems";
    render();
    if (!plat) toast("Saved <b>" + esc(name) + "</b> - made by " + esc(SHOP_NAME) + ". Choose the lock platform and how the keys are made, then click <b>Set up keys</b>.");
  }
}

// `how.keys`: the Customers tab's form chose a key system, so the customer waits for its keys
// and opens on the Systems tab.
function saveCustomer(main, how) {
  const keys = !!(how && how.keys);
  const name = $("#fCustomer", main).value.trim();
  if (!name) return nsStop(main, "Enter the customer name first.");
  const site = $("#fSite", main).value.trim();
  const q = duplicateQuestion(name, site, $("#fAddr", main).value, data.systems);
  if (q && !confirm(q)) return;
  const specs = specsNow();
  const s = newCustomerOnly({ customer: name, site, specs });
  const plat = !how && specs[ui.nsPlat] ? ui.nsPlat : "";
  if (plat) {
    s.platform = plat;
    s.cfg = MK.newConfig(MK.effSpec(specs[plat], ui.nsPins ? { pins: ui.nsPins } : {}));
    if (ui.nsPins) s.cfg.pins = ui.nsPins;
    s.cfg.tmk = [];
    s.fromZuriredu.platformKnown = true;
  }
  fillFromForm(s, main);
  if (s.regNo || keys) {
    s.keySetup = "pending";
    delete s.fromZuriredu.customerOnly;
  }
  // A number on file attaches the customer to that system.
  const prevMode = ui.nsRegMode;
  ui.nsRegMode = "share";
  const joined = s.regNo ? joinByRegNo(s) : "";
  ui.nsRegMode = prevMode;
  data.systems.push(s);
  ui.formNew = false;
  ui.custNew = null;
  ui.custSearch = "";
  ui.custFilter = "";
  save();
  if (keys && !joined) {
    openSys(s.id, false);
    return toast("Saved <b>" + esc(name) + "</b>. Choose the lock platform and how the keys are made, then click <b>Set up keys</b>.");
  }
  if (SCREENS.customers) showTab("customers");
  else render();
  if (joined) return toast(joined);
  toast(s.regNo ? "Saved <b>" + esc(name) + "</b> with Registration # " + esc(s.regNo) + " - waiting for the key shop to set up the keys."
    : "Saved <b>" + esc(name) + "</b> as a customer.");
}

// After a text field of the customer group changed: touch, the location's other systems, the search
// box, then a redraw that puts the cursor back where it is by then.
function afterText(s) {
  touch(s);
  shareDetails(s);
  drawTopSearch();
  setTimeout(() => {
    const id = document.activeElement && document.activeElement.id;
    render();
    if (id) $("#" + id)?.focus();
  }, 0);
}

const TEXT_FIELDS = {
  fCustomer: (s, v) => {
    if (v.trim()) s.customer = v.trim();
  },
  fSite: (s, v) => (s.site = v.trim()),
  fAddr: (s, v) => (contactOf(s).addr1 = v.trim()),
  fCity: (s, v) => (contactOf(s).city = v.trim()),
  fZip: (s, v) => (contactOf(s).zip = v.trim()),
  fContact: (s, v) => (contactOf(s).name = v.trim()),
  fEmail: (s, v) => (contactOf(s).email = v.trim()),
  fState: (s, v) => (contactOf(s).state = v.trim().toUpperCase()),
  fPhone: (s, v) => {
    const c = contactOf(s);
    if (!Array.isArray(c.phones) || !c.phones.length) c.phones = [{ type: "Office", num: "" }];
    c.phones[0].num = fmtPhone(v);
  },
};

// Every record billed to the same company as s (by its Bill To id, else its name written one way,
// as the Bill To companies are grouped), s included.
const btName = (b) => String((b && b.name) || "").trim().toLowerCase().replace(/\s+/g, " ");
function sameBillTo(s) {
  return data.systems.filter((o) => o && !o.deleted && (o === s || (billedTo(o) && (s.billToId ? o.billToId === s.billToId
    : btName(o.billTo) === btName(s.billTo)))));
}

function bindOpenForm(main, s) {
  for (const id of Object.keys(TEXT_FIELDS)) {
    $("#" + id, main)?.addEventListener("change", (ev) => {
      TEXT_FIELDS[id](s, ev.target.value);
      afterText(s);
    });
  }
  const other = (fn) => () => {
    fn();
    touch(s);
    shareDetails(s);
  };
  $("#fCustType", main)?.addEventListener("change", other(() => {
    const t = $("#fCustType", main).value;
    if (t) s.custType = t;
    else delete s.custType;
    toast("<b>" + esc(s.customer || "Untitled") + "</b> is a <b>" + esc(t || "not set") + "</b> customer.");
  }));
  $("#fTerms", main)?.addEventListener("change", other(() => {
    const t = $("#fTerms", main).value;
    const b = billedTo(s);
    if (b && !s.btCo) {
      const all = sameBillTo(s);
      for (const o of all) {
        o.billTo.terms = t;
        delete o.terms;
        if (o !== s) o.updated = new Date().toISOString();
      }
      toast("\u{1F3E2} <b>" + esc(b.name) + "</b> terms: <b>" + esc(termsLabel(t)) + "</b> - on all " + all.length + " of its job site" + (all.length === 1 ? "" : "s") + ".");
    } else {
      s.terms = t;
    }
  }));
  $("#fPO", main)?.addEventListener("change", (ev) => {
    other(() => (ev.target.checked ? (s.poRequired = true) : delete s.poRequired))();
    render();
  });
  $("#fTax", main)?.addEventListener("change", (ev) => {
    other(() => (ev.target.checked ? (s.taxExempt = true) : delete s.taxExempt))();
    render();
  });
  $("#fBillTo", main)?.addEventListener("change", (ev) => {
    other(() => {
      s.thirdParty = ev.target.checked;
      if (s.thirdParty && (!s.billTo || typeof s.billTo !== "object")) s.billTo = {};
    })();
    render();
  });
  $$("[data-bt]", main).forEach((i) => i.addEventListener("change", other(() => {
    if (!s.billTo || typeof s.billTo !== "object") s.billTo = {};
    s.billTo[i.dataset.bt] = i.dataset.bt === "state" ? i.value.trim().toUpperCase() : i.value.trim();
  })));
  $("#fRegNo", main)?.addEventListener("change", (ev) => {
    regNoTyped(s, ev.target.value);
    drawTopSearch();
    render();
  });
  $("#fKeyway", main)?.addEventListener("change", (ev) => {
    s.keyway = ev.target.value.trim();
    touch(s);
  });
  bindKeySetup(main, s);
  $(".fPlat", main)?.addEventListener("change", (ev) => {
    choosePlatform(s, ev.target.value);
    render();
  });
  $("#fSigReq", main)?.addEventListener("change", (ev) => {
    s.sigCard = s.sigCard && typeof s.sigCard === "object" ? s.sigCard : {};
    if (ev.target.checked) delete s.sigCard.notRequired;
    else s.sigCard.notRequired = true;
    touch(s);
  });
  $("#fDocFile", main)?.addEventListener("change", (ev) => uploadDocs(s.id, Array.from(ev.target.files || []), $("#fDocType", main).value));
  $("#changeSys", main)?.addEventListener("click", () => {
    closeSystem();
    ui.sysFilter = "";
    render();
    $("#sysFilter")?.focus();
  });
  $("#formNewBtn", main)?.addEventListener("click", () => openNewForm(""));
  const box = $("#tkBox", main);
  if (box) box.replaceWith(deskTestKeysBox(s));
  bindWoCard(main, s);
}

// What is typed and chosen in the new system form, kept in ui.ns so that a redraw (a change that
// came from another computer, or the platform's pins) gives it back.
function keepNewForm(main) {
  const form = $("#newSysForm", main);
  const keep = (el) => {
    if (el.id) ui.ns[el.id] = el.type === "checkbox" ? el.checked : el.value;
  };
  form?.addEventListener("input", (ev) => keep(ev.target));
  form?.addEventListener("change", (ev) => keep(ev.target));
}

function restoreNewForm(main) {
  const put = () => {
    for (const [id, v] of Object.entries(ui.ns)) {
      const el = document.getElementById(id);
      if (!el || !main.contains(el) || el.id === "nsPlat" || el.id === "nsPins") continue;
      if (el.type === "checkbox") el.checked = !!v;
      else el.value = v;
    }
  };
  put();
  if (ui.ns.fBillTo) {
    showBillToFields(main, true);
    put();
  }
}

function showBillToFields(main, on) {
  const box = $("#billToBox", main);
  const tickEl = $("#fBillTo", main);
  if (on && !box && tickEl) {
    tickEl.closest("label").insertAdjacentHTML("afterend", billToFieldsHTML({}));
  } else if (!on && box) box.remove();
}

function bindNewForm(main) {
  keepNewForm(main);
  restoreNewForm(main);
  $("#nsPlat", main)?.addEventListener("change", (ev) => {
    ui.nsPlat = ev.target.value;
    const spec = specsNow()[ui.nsPlat];
    const pins = spec ? MK.pinChoices(spec) : [];
    ui.nsPins = pins.includes(ui.nsPins) ? ui.nsPins : pins.includes(spec && spec.chambers) ? spec.chambers : pins[0] || 0;
    render();
  });
  $("#nsPins", main)?.addEventListener("change", (ev) => (ui.nsPins = Number(ev.target.value) || 0));
  $("#fBillTo", main)?.addEventListener("change", (ev) => showBillToFields(main, ev.target.checked));
  $("#nsCreate", main)?.addEventListener("click", () => createSystem(main));
  $("#nsSaveCust", main)?.addEventListener("click", () => saveCustomer(main));
  $("#backTo", main)?.addEventListener("click", () => {
    ui.formNew = false;
    render();
  });
  $("#lookBack", main)?.addEventListener("click", () => {
    ui.formNew = false;
    closeSystem();
    ui.sysFilter = "";
    render();
    $("#sysFilter")?.focus();
  });
}

// Uploads customer documents through /api/doc; each stored file joins the record as it is then,
// and the record is saved once at the end.
async function uploadDocs(id, files, type) {
  const note = (t) => {
    const el = $("#docNote");
    if (el) el.textContent = t;
  };
  const failed = [];
  const added = [];
  for (const f of files) {
    const why = docProblem(f.name, f.size);
    if (why) {
      failed.push(why);
      continue;
    }
    const ext = docExt(f.name);
    note("Uploading " + f.name + "\u2026");
    const docId = docIdFor(id);
    try {
      const res = await request("/api/doc?id=" + encodeURIComponent(docId) + "&ext=" + encodeURIComponent(ext),
        { method: "PUT", body: f, type: "" });
      if (!res.ok) {
        failed.push(f.name + ": " + ((await answerText(res)) || "error " + res.status));
        continue;
      }
      added.push({ id: docId, ext, name: f.name, size: f.size, type, desc: "", added: new Date().toISOString() });
    } catch (e) {
      failed.push(f.name + ": " + (e && e.message ? e.message : "no connection"));
    }
  }
  const s = sysById(id);
  if (s && added.length) {
    s.docs = (Array.isArray(s.docs) ? s.docs : []).concat(added);
    touch(s);
  }
  render();
  note(added.length + " document" + (added.length === 1 ? "" : "s") + " attached (" + type + ")." + (failed.length ? " " + failed.join("; ") : ""));
}
