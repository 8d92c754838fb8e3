// The Customers tab: every customer on file (with a key system, waiting for one, or a customer
// only), the kinds' chips, the Systems tab's search, the rows' switches between customer only and
// waiting for keys, and deleting.

const CUST_ROWS = 300;
const CUST_CHIPS = [["", "All"], ["keyed", "\u{1F511} Key system"], ["pending", "\u23f3 Waiting"], ["none", "\u{1F9F0} Customer only"]];
const custKind = (s) => (s.keySetup === "none" ? "none" : s.keySetup === "pending" ? "pending" : "keyed");

// The customers in the list's order: the search's when one is typed, else by name.
function customerRows() {
  const live = data.systems.filter(liveSys);
  const all = foldSystems(live, live);
  const q = str(ui.custSearch).trim();
  const found = q ? sysFind(q, live) : all.slice().sort((a, b) => str(a.customer).localeCompare(str(b.customer)));
  const counts = { "": all.length };
  for (const s of all) counts[custKind(s)] = (counts[custKind(s)] || 0) + 1;
  const rows = ui.custFilter ? found.filter((s) => custKind(s) === ui.custFilter) : found;
  return { all, rows, counts, filtered: !!q || !!ui.custFilter };
}

function custKeyCell(s) {
  const specs = specsNow();
  const shares = s.keySys ? sysById(s.keySys) : null;
  if (shares) return "\u{1F517} Shares " + esc(shares.site || shares.customer || "Untitled");
  if (s.keySetup === "none") return "\u{1F9F0} Customer only";
  if (s.keySetup === "pending") return "\u23f3 Waiting for key system";
  return "\u{1F511} " + esc(MK.platformLabel(s, specs)) + (s.keyway ? '<div class="note">Keyway ' + esc(s.keyway) + "</div>" : "");
}

function customerRowHTML(s) {
  const loc = locSystems(s, data.systems);
  const c = sysContact(s);
  const b = billedTo(s);
  const phone = (Array.isArray(c.phones) ? c.phones : []).map((p) => str(p && p.num)).find(Boolean) || "";
  const marks = [s.taxExempt ? "Tax exempt" : "", s.poRequired ? "PO # req." : ""].filter(Boolean).map((t) => '<span class="tag">' + t + "</span> ").join("");
  const dis = canSys() ? "" : " disabled";
  const id = attr(s.id);
  return '<tr data-cust="' + id + '"><td><b>' + esc(s.customer || "Untitled") + "</b>" + (loc.length > 1 ? ' <span class="tag">' + esc(locName(s, data.systems)) + "</span>" : "") +
    (s.jobRef ? " \u2014 " + esc(s.jobRef) : "") + (s.site ? '<div class="note">' + esc(s.site) + "</div>" : "") +
    (b ? '<div class="note">Bill to <a href="#" data-bt-open="' + attr(sysBtId(s) || "") + '">\u{1F3E2} ' + esc(b.name) + "</a></div>" : "") + "</td><td>" + esc(str(s.regNo)) + "</td>" +
    "<td>" + esc(str(c.name)) + '<div class="note">' + esc([c.addr1, c.city, c.state, c.zip].map(str).filter(Boolean).join(", ")) + "</div></td>" +
    "<td>" + esc(phone) + "</td><td>" + custKeyCell(s) + "</td><td>" + marks + esc(termsLabel(termsOf(s))) + "</td>" +
    "<td>" + esc(localDay(s.updated || s.created)) + '</td><td class="nowrap"><button type="button" class="btn small" data-cust-open="' + id + '">Open</button> ' +
    (s.keySetup === "none" ? '<button type="button" class="btn small" data-cust-keys="' + id + '"' + dis + ">\u{1F511} Set up key system</button> " : "") +
    (s.keySetup === "pending" && maySwitchCustomerOnly(s) ? '<button type="button" class="btn small" data-cust-only="' + id + '"' + dis + ">\u{1F9F0} Customer only</button> " : "") +
    '<button type="button" class="btn small" data-cust-del="' + id + '"' + dis + ">Delete</button></td></tr>";
}

function customersHTML() {
  const { all, rows, counts, filtered } = customerRows();
  let h = '<h2>Customers</h2><div class="row"><input id="custSearch" type="search" size="60" autocomplete="off" ' +
    'placeholder="\u{1F50D} Name, site, Bill To company, phone, address, contact or registration #" value="' + attr(ui.custSearch || "") + '"> ' +
    '<button type="button" class="btn primary" id="custNew"' + (canSys() ? "" : " disabled") + ">+ New customer</button> " +
    '<span class="note" id="custCount">' + (filtered ? rows.length + " of " + all.length : all.length + " total") + "</span></div>" +
    '<div class="chips" id="custChips">' + CUST_CHIPS.map(([k, label]) => '<button type="button" class="chip' + (k === (ui.custFilter || "") ? " on" : "") +
      '" data-cust-chip="' + k + '">' + label + ' <span class="count">' + (counts[k] || 0) + "</span></button>").join("") + "</div>";
  h += btCardHTML();
  if (!rows.length) {
    return h + '<p class="note" id="custEmpty">' + (all.length ? "No customers match." : "No customers yet - click <b>+ New customer</b>.") + "</p>";
  }
  h += '<table class="list" id="custTable"><thead><tr><th>Customer</th><th>Registration #</th><th>Contact / address</th><th>Phone</th><th>Key system</th>' +
    "<th>Terms</th><th>Updated</th><th></th></tr></thead><tbody>" + rows.slice(0, CUST_ROWS).map(customerRowHTML).join("") + "</tbody></table>";
  if (rows.length > CUST_ROWS) h += '<p class="note" id="custMore">Showing the first ' + CUST_ROWS + " - type in the search box to narrow the list.</p>";
  return h;
}

function bindCustomers(main) {
  const box = $("#custSearch", main);
  box?.addEventListener("input", () => {
    const at = box.selectionStart;
    ui.custSearch = box.value;
    render();
    const again = $("#custSearch");
    again?.focus();
    again?.setSelectionRange(at, at);
  });
  $$("[data-cust-chip]", main).forEach((b) => b.addEventListener("click", () => {
    ui.custFilter = b.dataset.custChip;
    render();
  }));
  $("#custNew", main)?.addEventListener("click", () => openCustForm());
  $$("[data-cust-open]", main).forEach((b) => b.addEventListener("click", () => openSys(b.dataset.custOpen, false)));
  $$("[data-cust-del]", main).forEach((b) => b.addEventListener("click", () => {
    const s = sysById(b.dataset.custDel);
    if (s) deleteCustomer(s);
  }));
  $$("[data-cust-keys]", main).forEach((b) => b.addEventListener("click", () => {
    const s = sysById(b.dataset.custKeys);
    if (!s) return;
    setKeySetup(s, "pending");
    touch(s);
    save();
    openSys(s.id, false);
    toast("<b>" + esc(s.customer || "Untitled") + "</b> is now waiting for a key system - choose the platform and click <b>Set up keys</b>.");
  }));
  $$("[data-cust-only]", main).forEach((b) => b.addEventListener("click", () => {
    const s = sysById(b.dataset.custOnly);
    if (!s || !maySwitchCustomerOnly(s)) return;
    setKeySetup(s, "none");
    s.fromZuriredu.customerOnly = true;
    touch(s);
    save();
    render();
    toast("<b>" + esc(s.customer || "Untitled") + "</b> is a customer only now - no longer on the Systems tab.");
  }));
}

SCREENS.customers = {
  draw(main) {
    const g = ui.btPage ? btGroup(ui.btPage, data.systems.filter(liveSys)) : null;
    if (g) {
      if (orderDocs.quotes === null || orderDocs.surveys === null) loadOrderDocs();
      main.innerHTML = btPageHTML(g);
      return bindBtPage(main);
    }
    ui.btPage = null;
    if (ui.custNew) {
      main.innerHTML = custFormHTML();
      return bindCustForm(main);
    }
    main.innerHTML = customersHTML();
    bindCustomers(main);
    bindBtCard(main);
  },
};
HOOKS.tabOpen.push((key) => {
  if (key !== "customers") return;
  ui.btPage = null;
  ui.custNew = null;
  orderDocs.surveys = null;
});
