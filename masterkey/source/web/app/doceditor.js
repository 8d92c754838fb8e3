// The drawing side of the shared document editor pieces (rules in doclines.js): loading the pick
// lists, the line table, the customer box, the sales-people picker and the recipients question.
// Each editor passes its element-name prefix and keeps the state it hands in.

const dlState = { priceList: null, typed: { parts: [], labor: [], service: [], key: [] }, error: "", loading: null };
const dlItems = (key) => dlSectionItems(dlState.priceList, dlState.typed, key);

// Reads the price list, then the typed-in names; one load at a time. The editors draw again after.
function dlLoad() {
  if (dlState.loading) return dlState.loading;
  dlState.loading = (async () => {
    if (!hasServer) {
      dlState.error = "Run TessaryBitwell to see the price list.";
      return;
    }
    try {
      const res = await api("/api/parts");
      if (!res.ok) throw new Error((await res.text().catch(() => "")).trim() || "status " + res.status);
      const j = await res.json();
      const pl = dlObj(j && j.data) ? j.data : {};
      if (!Array.isArray(pl.parts)) pl.parts = [];
      if (!Array.isArray(pl.hidden)) pl.hidden = [];
      dlState.priceList = pl;
      dlState.error = "";
    } catch (e) {
      dlState.error = "Could not load the price list from Tessary Zuriredu: " + (e && e.message ? e.message : e);
      return;
    }
    const res = await api("/api/fieldparts").catch(() => null);
    const t = res && res.ok ? await answerJSON(res) : null;
    if (dlObj(t)) dlState.typed = t;
  })().finally(() => {
    dlState.loading = null;
    if (["quotes", "invoices"].includes(mainTabOf(ui.tab))) render();
  });
  return dlState.loading;
}

// Sends the typed names of the saved lines that are on no list; failures are ignored.
async function dlRemember(lines) {
  const groups = dlTypedNames(lines, dlItems);
  if (!groups) return;
  const res = await api("/api/customtasks", { method: "POST", body: groups }).catch(() => null);
  const t = res && res.ok ? await answerJSON(res) : null;
  if (dlObj(t)) dlState.typed = t;
}

// ---- the line table

function dlTableHTML(p, lines, readOnly) {
  const off = readOnly ? " disabled" : "";
  let h = DL_SECTIONS.map((s) => '<datalist id="' + p + "Pick-" + s.key + '">' + dlItems(s.key).map((it) =>
    '<option value="' + esc(it.name) + '" label="' + esc(dlPickLabel(it)) + '"></option>').join("") + "</datalist>").join("");
  h += '<table class="lines" id="' + p + 'Lines"><thead><tr><th>Section</th><th>Description</th><th>Qty</th><th>Price</th><th>Amount</th>' +
    (readOnly ? "" : '<th><span class="sr-only">Remove</span></th>') + "</tr></thead><tbody>";
  lines.forEach((l, i) => {
    const sec = dlSection(l.cat);
    h += '<tr data-line="' + i + '"><td><select data-dl="cat" data-i="' + i + '" aria-label="Section"' + off + ">" +
      DL_SECTIONS.map((s) => '<option value="' + s.key + '"' + (s.key === sec.key ? " selected" : "") + ">" + s.label + "</option>").join("") +
      '</select></td><td><input type="text" data-dl="text" data-i="' + i + '" list="' + p + "Pick-" + sec.key + '" value="' + esc(l.text || "") +
      '" placeholder="' + esc("Pick a " + sec.word + " or type your own") + '" aria-label="Description"' + off + ">" +
      '<div class="note" data-dl-no="' + i + '">' + (l.no ? esc("Part # " + l.no) : "") + "</div></td>" +
      '<td><input type="text" inputmode="decimal" size="5" data-dl="qty" data-i="' + i + '" value="' + esc(l.qty === undefined ? "" : l.qty) + '" aria-label="Qty"' + off + "></td>" +
      '<td><input type="text" inputmode="decimal" size="8" data-dl="price" data-i="' + i + '" value="' + esc(l.price === undefined ? "" : l.price) +
      '" placeholder="0.00" aria-label="Price"' + off + "></td>" +
      '<td data-dl-amount="' + i + '">' + esc(dlMoney(dlAmount(l))) + "</td>" +
      (readOnly ? "" : '<td><button type="button" data-dl-del="' + i + '" title="Remove this line" aria-label="Remove this line">\u2715</button></td>') + "</tr>";
  });
  return h + "</tbody></table>";
}

// hooks: changed() after every change (totals), redraw() to draw the table again.
function dlBindTable(root, p, lines, hooks) {
  const table = $("#" + p + "Lines", root);
  if (!table) return;
  const field = (name, i) => $('[data-dl="' + name + '"][data-i="' + i + '"]', table);
  const amount = (i) => {
    const cell = $('[data-dl-amount="' + i + '"]', table);
    if (cell) cell.textContent = dlMoney(dlAmount(lines[i]));
  };
  $$("[data-dl]", table).forEach((el) => {
    const i = Number(el.dataset.i), name = el.dataset.dl;
    el.addEventListener("input", () => {
      if (name === "cat") return;
      lines[i][name] = el.value;
      amount(i);
      hooks.changed();
    });
    el.addEventListener("change", () => {
      if (name !== "cat") return;
      lines[i].cat = el.value;
      hooks.changed();
      hooks.redraw();
      // The table was drawn anew: its description is found in the page again.
      $("#" + p + 'Lines [data-dl="text"][data-i="' + i + '"]')?.focus();
    });
    el.addEventListener("blur", () => {
      const l = lines[i];
      if (!l) return;
      if (name === "text") {
        const hit = dlSectionHit(dlItems(l.cat || "labor"), l.text);
        if (!hit) return;
        l.text = hit.name;
        l.no = hit.no || "";
        if (hit.price !== null) l.price = (hit.price / 100).toFixed(2);
        el.value = l.text;
        field("price", i).value = l.price === undefined ? "" : l.price;
        const no = $('[data-dl-no="' + i + '"]', table);
        if (no) no.textContent = l.no ? "Part # " + l.no : "";
        amount(i);
        hooks.changed();
        const q = field("qty", i);
        q.focus();
        q.select();
      } else if (name === "price") {
        const c = dlPriceCents(l.price);
        if (Number.isFinite(c)) el.value = l.price = (c / 100).toFixed(2);
      } else if (name === "qty") {
        const q = Number(dlStr(l.qty).trim());
        if (!(dlStr(l.qty).trim() !== "" && q > 0)) {
          el.value = l.qty = "1";
          amount(i);
          hooks.changed();
        }
      }
    });
  });
  $$("[data-dl-del]", table).forEach((b) => b.addEventListener("click", () => {
    lines.splice(Number(b.dataset.dlDel), 1);
    hooks.changed();
    hooks.redraw();
  }));
}

// ---- the customer box

// box: {sysId, typed (the typed customer or null), q (the search text), tax}; opts: {isQuote, note}.
function dlCustomerHTML(p, box, opts) {
  const s = box.sysId ? sysById(box.sysId) : null;
  if (s) {
    const c = dlCustomerOf(s);
    const b = dlBilledTo(s);
    const line = [c.contact, c.phone, c.email, [c.addr1, c.addr2, c.city, c.state, c.zip].filter(Boolean).join(", ")].filter(Boolean).join(" \u00b7 ");
    return '<div class="custbox" id="' + p + 'Cust"><b>' + esc(c.name) + "</b>" + (c.site ? " \u2014 " + esc(c.site) : "") +
      (s.taxExempt ? ' <span class="pill">Tax exempt</span>' : "") + (b ? ' <span class="pill">Bill to ' + esc(b.name) + "</span>" : "") +
      '<div class="note">' + esc(line) + '</div><button type="button" id="' + p + 'CustChange">Change customer</button></div>';
  }
  if (box.typed) {
    const f = (k, label, ph) => '<label>' + label + ' <input type="text" data-cust="' + k + '" value="' + esc(box.typed[k] || "") + '"' +
      (ph ? ' placeholder="' + ph + '"' : "") + "></label>";
    return '<div class="custbox" id="' + p + 'Cust">' + f("name", "Customer / business") + f("site", "Site / building") + f("contact", "Contact person") +
      f("phone", "Phone") + f("email", "Email") + f("addr1", "Street address") + f("city", "City") + f("state", "State", "TX") + f("zip", "ZIP") +
      (opts.note ? '<p class="note">' + esc(opts.note) + "</p>" : "") + '<button type="button" id="' + p + 'CustFind">Find on file instead</button></div>';
  }
  let h = '<div class="custbox" id="' + p + 'Cust"><label>Find the customer on file <input type="search" id="' + p + 'CustQ" value="' + esc(box.q || "") +
    '" placeholder="Name, phone, address, contact, registration #"></label>';
  if (dlStr(box.q).trim()) {
    h += '<ul class="picklist" id="' + p + 'CustHits">' + dlCustFind(data.systems, box.q).map((x) => {
      const c = dlCustomerOf(x);
      return '<li><button type="button" data-cust-pick="' + esc(x.id) + '"><b>' + esc(c.name) + "</b>" + (c.site ? " \u2014 " + esc(c.site) : "") +
        " " + esc([c.phone, c.addr1].filter(Boolean).join(" \u00b7 ")) + "</button></li>";
    }).join("") + '<li><button type="button" id="' + p + 'CustNew">' + esc("\u2795 Not on file - type in " + box.q.trim() + "'s details") + "</button></li></ul>";
  } else if (opts.isQuote) {
    h += '<p><a href="#" id="' + p + 'CustNew">type in a customer who isn\'t on file</a></p>';
  } else {
    h += '<button type="button" id="' + p + 'CustNew">+ New customer</button>';
  }
  return h + "</div>";
}

// hooks: changed() after a change, redraw() to draw the box again.
function dlBindCustomer(root, p, box, hooks) {
  const again = () => {
    hooks.changed();
    hooks.redraw();
  };
  $("#" + p + "CustChange", root)?.addEventListener("click", () => {
    Object.assign(box, { sysId: "", typed: null, q: "", tax: true });
    again();
  });
  $("#" + p + "CustFind", root)?.addEventListener("click", () => {
    Object.assign(box, { sysId: "", typed: null, q: "", tax: true });
    again();
  });
  const q = $("#" + p + "CustQ", root);
  q?.addEventListener("input", () => {
    box.q = q.value;
    hooks.redraw();
    const again2 = $("#" + p + "CustQ");
    if (again2) {
      again2.focus();
      again2.setSelectionRange(again2.value.length, again2.value.length);
    }
  });
  $$("[data-cust-pick]", root).forEach((b) => b.addEventListener("click", () => {
    const s = sysById(b.dataset.custPick);
    Object.assign(box, { sysId: b.dataset.custPick, typed: null, q: "" });
    if (s && s.taxExempt) box.tax = false;
    again();
  }));
  $("#" + p + "CustNew", root)?.addEventListener("click", (ev) => {
    ev.preventDefault();
    box.typed = { name: dlStr(box.q).trim() };
    box.sysId = "";
    again();
  });
  $$("[data-cust]", root).forEach((el) => el.addEventListener("input", () => {
    box.typed[el.dataset.cust] = el.value;
    hooks.changed();
  }));
}

// ---- the sales-people picker

const dlSalesState = { people: null };
async function dlLoadPeople() {
  const res = await api("/api/dsettings").catch(() => null);
  const j = res && res.ok ? await answerJSON(res) : null;
  dlSalesState.people = dlPeople(j && j.data);
  return dlSalesState.people;
}

function dlSalesHTML(p, picked) {
  const list = (dlSalesState.people && dlSalesState.people.sales) || [];
  const rows = salesRows(picked, list);
  let h = '<div class="sales" id="' + p + 'Sales"><span id="' + p + 'SalesLabel">' + (rows.length > 1 ? "Sales people" : "Sales person") + "</span>";
  rows.forEach((r, i) => {
    h += '<div class="row"><select data-sales="' + i + '" aria-labelledby="' + p + 'SalesLabel"><option value="">' + esc(r.none) + "</option>" +
      r.choices.map((n) => '<option value="' + esc(n) + '"' + (n === r.name ? " selected" : "") + ">" + esc(n) + "</option>").join("") + "</select>" +
      (rows.length > 1 ? ' <button type="button" data-sales-del="' + i + '" title="Take this sales person off" aria-label="Take this sales person off">\u2715</button>' : "") + "</div>";
  });
  if (salesCanAdd(picked, list)) h += '<button type="button" id="' + p + 'SalesAdd" title="Add another sales person" aria-label="Add another sales person">+</button>';
  return h + "</div>";
}

// picked is the document's list, changed in place (a list of one empty row is stored empty).
function dlBindSales(root, p, picked, hooks) {
  // Cleaned when the document is saved (dlCleanNames), so an empty row stays while it is picked.
  const done = () => {
    hooks.changed();
    hooks.redraw();
  };
  $$("[data-sales]", root).forEach((sel) => sel.addEventListener("change", () => {
    const i = Number(sel.dataset.sales);
    while (picked.length <= i) picked.push("");
    picked[i] = sel.value;
    done();
  }));
  $$("[data-sales-del]", root).forEach((b) => b.addEventListener("click", () => {
    picked.splice(Number(b.dataset.salesDel), 1);
    done();
  }));
  $("#" + p + "SalesAdd", root)?.addEventListener("click", () => {
    picked.push("");
    hooks.changed();
    hooks.redraw();
  });
}

// ---- the recipients question

function dlRecipientsHTML(p, s) {
  const choices = s ? dlRecipients(s) : null;
  if (!choices) return "";
  return '<div class="msg" id="' + p + 'Who">\u2709\ufe0f This customer has a separate <b>Bill to</b>. Who should get this email?' +
    choices.map((c) => ' <button type="button" data-who="' + esc(c.email) + '">' + esc(c.label) + ' <span class="note">' + esc(c.email) + "</span></button>").join("") + "</div>";
}
function dlBindRecipients(root, p, field) {
  $$("#" + p + "Who [data-who]", root).forEach((b) => b.addEventListener("click", () => {
    const f = $(field, root);
    if (f) f.value = b.dataset.who;
  }));
}
