// The Customers tab's own "+ New customer" form: the customer's details, the Registration # with
// what it will do, the tax exempt mark and whether the customer has a key system with us. The
// save is the Systems form's customer save (the same record, checks and messages).

const CUST_SAVE_ONLY = "\u{1F4BE} Save customer";
const CUST_SAVE_KEYS = "\u{1F4BE} Save + set up key system \u2192";

function openCustForm() {
  ui.custNew = { name: str(ui.custSearch).trim() };
  render();
  window.scrollTo(0, 0);
  $("#fCustomer")?.focus();
}

function custFormHTML() {
  const f = (id, label, more) => '<label class="field">' + esc(label) + ' <input id="' + id + '"' + (more || "") + "></label>";
  const kind = (v, on, label) => '<label class="check"><input type="radio" name="custKind" value="' + v + '"' + (on ? " checked" : "") + "> <b>" + esc(label) + "</b></label>";
  return '<div id="custForm"><div class="row formhead"><h2>New customer</h2><button type="button" class="btn" id="custFormBack">\u2190 Customers</button></div>' +
    '<fieldset class="card"><legend>Customer</legend><div class="row">' +
    f("fCustomer", "Customer", ' size="30" value="' + attr(ui.custNew.name) + '"') + f("fSite", "Site / building", ' size="24"') + "</div>" +
    '<div class="row">' + f("fAddr", "Street address", ' size="30"') + f("fCity", "City") + f("fState", "State", ' size="3" maxlength="2"') + f("fZip", "ZIP", ' size="8"') + "</div>" +
    '<div class="row">' + f("fPhone", "Phone number") + f("fContact", "Contact person") + f("fEmail", "Email (invoices are sent here)", ' size="28"') + "</div>" +
    '<div class="row">' + f("fRegNo", "Registration #", ' placeholder="Reg # - if known" size="12"') + "</div>" +
    '<p class="note">A Registration # that\'s already on file puts this job site on that master key system (and a new Reg # means they have a key system with us).</p>' +
    '<div id="custRegNote"></div>' +
    '<label class="check"><input type="checkbox" id="fTax"> Tax exempt - no sales tax on this customer\'s invoices</label>' + docsHTML(null) +
    '<div id="custKind">' + kind("none", true, CHOICE_ONLY) + kind("pending", false, CHOICE_KEYS) + "</div></fieldset>" +
    '<p class="msg bad" id="nsMsg" hidden></p><div class="row"><button type="button" class="btn primary" id="nsSaveCust"' + (canSys() ? "" : " disabled") + ">" +
    CUST_SAVE_ONLY + "</button></div></div>";
}

function bindCustForm(main) {
  const keysChosen = () => ($('input[name="custKind"]:checked', main) || {}).value === "pending";
  $("#custFormBack", main)?.addEventListener("click", () => {
    ui.custNew = null;
    render();
  });
  $("#fCustomer", main)?.addEventListener("input", (ev) => (ui.custNew.name = ev.target.value));
  // The note says what the typed number will do; a customer is put on a master's keys, never an
  // expansion of it.
  $("#fRegNo", main)?.addEventListener("input", (ev) => ($("#custRegNote", main).innerHTML = newRegNoteHTML(ev.target.value, true)));
  $$('input[name="custKind"]', main).forEach((r) => r.addEventListener("change", () => ($("#nsSaveCust", main).textContent = keysChosen() ? CUST_SAVE_KEYS : CUST_SAVE_ONLY)));
  $("#nsSaveCust", main)?.addEventListener("click", () => saveCustomer(main, { keys: keysChosen() }));
}
