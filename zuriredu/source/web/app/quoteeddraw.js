// The office's part of the quote editor (shared/webui/quoteeditor.js): its customer box and line
// table, the work-order and purchase-order lines, the product documents, the calls made from a
// quote and the cost card. The working copy and the saves are the shared editor's.

const qeField = (label, value, set, attrs) => WQE.field(label, value, set, attrs);

function qeCustomerCard(w, locked) {
  const box = h("div", { class: "card", id: "qeCust" }, h("h3", {}, "Customer"));
  const sys = w.systemId ? QE_HOOKS.sysById(w.systemId) : null;
  if (sys) {
    const c = (sys.sigCard && sys.sigCard.contact) || {};
    box.append(...[h("p", {}, h("b", {}, sysLabel(sys)), sys.taxExempt === true ? [" ", h("span", { class: "pill info" }, "Tax exempt")] : null),
      h("p", { class: "muted" }, [contactPeek(sys), c.email].filter((x) => qlStr(x).trim()).join(" \u00B7 ")),
      locked ? null : h("button", { type: "button", class: "btn", id: "qeChangeCust", onclick: () => { w.systemId = ""; w.tax = true; qeChanged(); qeRedraw(); } }, "Change customer")].filter(Boolean));
    return box;
  }
  if (!QE.typing) {
    const find = h("input", { type: "search", id: "qeFind", placeholder: "Find the customer on file", value: QE.find, autocomplete: "off", disabled: locked });
    find.addEventListener("input", () => {
      QE.find = find.value;
      renderKeepFocus();
    });
    box.append(find);
    const hits = QE.find.trim() ? custSearch(QE_HOOKS.systems(), QE.find, 12).rows.filter((r) => r.kind === "sys").map((r) => r.sys) : [];
    box.append(h("ul", { class: "qehits" }, hits.map((s) => h("li", {}, h("a", { href: "#", "data-sys": s.id, onclick: (e) => {
      e.preventDefault();
      w.systemId = s.id;
      w.cust = {};
      if (s.taxExempt === true) w.tax = false;
      qeChanged();
      qeRedraw();
    } }, sysLabel(s)))), QE.find.trim() ? h("li", {}, h("a", { href: "#", id: "qeTypeIn", onclick: (e) => {
      e.preventDefault();
      QE.typing = true;
      w.cust = Object.assign({}, w.cust, { name: QE.find.trim() });
      qeChanged();
      qeRedraw();
    } }, "\u2795 Not on file - type in " + QE.find.trim() + "'s details")) : null));
    if (!QE.find.trim()) box.append(h("a", { href: "#", id: "qeTypeIn", onclick: (e) => { e.preventDefault(); QE.typing = true; qeRedraw(); } }, "type in a customer who isn't on file"));
    return box;
  }
  const c = w.cust || (w.cust = {});
  const f = (label, key) => qeField(label, c[key], (v) => (c[key] = v), { name: "cust-" + key, disabled: locked });
  box.append(...[h("div", { class: "qegrid" }, f("Customer / business", "name"), f("Site / building", "site"), f("Contact person", "contact"), f("Phone", "phone"),
    f("Email", "email"), f("Street address", "addr1"), f("City", "city"), f("State", "state"), f("ZIP", "zip")),
  h("p", { class: "muted" }, WQE.hooks.notOnFile),
  locked ? null : h("button", { type: "button", class: "btn", onclick: () => { QE.typing = false; QE.find = qlStr(c.name); qeRedraw(); } }, "Find on file instead")].filter(Boolean));
  return box;
}

// The office's line table: sections, descriptions picked from the price list, quantity and price.
function qeLineTable(w, locked, changed) {
  const tb = h("tbody", {});
  w.lines.forEach((l, n) => {
    const items = invItemsOf(l.cat);
    const listId = "qeOffers" + n;
    const price = h("input", { class: "qeprice", "aria-label": "Price", inputmode: "decimal", size: 9, value: l.price, disabled: locked });
    price.addEventListener("input", () => { l.price = price.value; changed(); });
    price.addEventListener("change", () => { l.price = qePriceLeft(price.value); price.value = l.price; changed(); });
    const qty = h("input", { class: "qeqty", "aria-label": "Quantity", inputmode: "decimal", size: 5, value: l.qty, disabled: locked });
    qty.addEventListener("input", () => { l.qty = qty.value; changed(); });
    qty.addEventListener("change", () => { l.qty = qeQtyLeft(qty.value); qty.value = l.qty; changed(); });
    const text = h("input", { class: "qetext", "aria-label": "Description", list: listId, maxlength: 200, value: l.text, disabled: locked });
    text.addEventListener("input", () => {
      l.text = text.value;
      const hit = PICK.sectionHit(items, text.value.trim());
      if (hit) {
        l.text = hit.name;
        l.no = hit.no || "";
        if (hit.price !== null) {
          l.price = (hit.price / 100).toFixed(2);
          price.value = l.price;
        }
      }
      changed();
    });
    tb.append(h("tr", { dataset: { line: String(n) } },
      h("td", {}, h("select", { "aria-label": "Section", disabled: locked, onchange: (e) => { l.cat = e.target.value; qeChanged(); qeRedraw(); } },
        QE_SECTIONS.map(([k, label]) => h("option", { value: k, selected: l.cat === k }, label)))),
      h("td", {}, text, h("datalist", { id: listId }, items.map((it) => h("option", { value: it.name }, PICK.offerLabel(it, money)))),
        l.no ? h("div", { class: "muted small" }, "Part # " + l.no) : null),
      h("td", {}, qty), h("td", {}, price), h("td", { class: "num qeamount" }, money(qeLineAmount(l))),
      h("td", {}, locked ? null : h("button", { type: "button", class: "btn small", "aria-label": "Remove line", onclick: () => { w.lines.splice(n, 1); qeChanged(); qeRedraw(); } }, "\u2715"))));
  });
  return h("table", { class: "list", id: "qeLines" }, h("thead", {}, h("tr", {}, ["Section", "Description", "Qty", "Price ($)", "Amount", ""].map((x) => h("th", {}, x)))), tb);
}

// The office's buttons beside the shared ones: product documents, the call of the quote.
function qeCallButtons(q) {
  const out = [];
  const b = (text, fn, id) => out.push(h("button", { type: "button", class: "btn ", id, onclick: fn }, text));
  if (typeof PDOCS !== "undefined") {
    const docs = Array.isArray(q.prodDocs) ? q.prodDocs.length : 0;
    out.push(PDOCS.button(docs, () => PDOCS.attach({ kind: "quote", id: q.id, title: qeNo(q), viewer: (url) => openTab(url), onChange: () => qlLoad(false) })));
  }
  if (q.status === "draft" || q.status === "sent" || q.status === "accepted") {
    const o = qeOrderOf(q);
    const waiting = !o && q.fromOrder ? orderById(q.fromOrder) : null;
    // Links away from the editor ask first when there are changes.
    const away = (fn) => () => (!QE.dirty || confirm("Leave this quote without saving the changes?")) && fn();
    if (o && (q.orderId || o.id === q.fromOrder)) b("\u{1F6E0} Open work order #" + o.no, away(() => openOrder(o.id)), "qeOpenOrder");
    else if (waiting && qlnOnQuotes(waiting)) b("\u{1F6E0} Schedule call #" + waiting.no, unholdFromQuote, "qeSchedule");
    else b("\u{1F6E0} Make a call from this quote", away(() => callFromQuote(q)), "qeMakeCall");
  }
  return out;
}

Object.assign(WQE.hooks, WQE.desk("office"), {
  who: () => QE_HOOKS.who(),
  sysById: (id) => QE_HOOKS.sysById(id),
  techs: () => QE_HOOKS.techs(),
  sales: () => QE_HOOKS.sales(),
  api: (path, opts) => api(path, opts),
  errText: (res) => errText(res),
  toast: (text, kind, ms) => toast(text, kind, ms),
  redraw: () => render(),
  put: (q, rev) => qlPut(q, rev),
  money: (c) => money(c),
  fmtDT: (at) => fmtDT(at),
  pill: (q) => qlPillEl(q),
  onStart: () => invPickLoad().then(() => QE.open && qeRedraw()),
  afterSave: (q, body) => {
    invRemember(body.lines);
    qeQuoteRef(q);
  },
  customerCard: (w, locked) => qeCustomerCard(w, locked),
  linesTable: (w, locked, changed) => qeLineTable(w, locked, changed),
  lineAmounts: (w) => w.lines.forEach((l, n) => {
    const cell = document.querySelector('#qeLines [data-line="' + n + '"] .qeamount');
    if (cell) cell.textContent = money(qeLineAmount(l));
  }),
  madeLine: (q) => "Made " + fmtDT(q.created) + " by " + qlPreparedBy(q) +
    (q.updated && q.updated !== q.created ? " \u00B7 last changed " + fmtDT(q.updated) + " by " + qlStr(q.updatedBy) : "") +
    (q.fromOrder ? " \u00B7 from work order #" + q.fromOrder.replace(/^o/, "") : ""),
  savedLines: (q) => {
    const linked = q.orderId ? orderById(q.orderId) : null;
    return [linked ? h("p", { id: "qeOrderLine" }, "\u{1F6E0} Work order #" + linked.no + " was made from this quote \u00B7 " + (STATUS_WORDS[linked.status] || linked.status)) : null,
      typeof poQuoteLineHtml === "function" ? poQuoteLineHtml(q) : null];
  },
  newLines: (w) => {
    if (!w.fromOrder) return null;
    const o = orderById(w.fromOrder);
    return h("p", { class: "msg", id: "qeForCall" }, "\u{1F4DD} Quote for call #" + (o ? o.no : w.fromOrder) + " - the customer and the scope of work (the call's notes) are filled in. The call waits under \u{1F4DD} Quotes on the board.");
  },
  acceptedNotice: (q) => {
    const o = qeOrderOf(q);
    if (!o) return "Quote " + qeNo(q) + " accepted. Use \u{1F6E0} Make a call from this quote to schedule the work.";
    return "Quote " + qeNo(q) + " accepted. Work order #" + o.no + " is linked to it" + (qlnOnQuotes(o) ? " - it comes off Quotes by itself." : ".");
  },
  newActions: () => (typeof PDOCS !== "undefined"
    ? h("button", { type: "button", class: "btn ", id: "qeDocs", onclick: () => toast("\u{1F4BE} Save the quote first, then attach the product information.") }, PDOCS.buttonText(0)) : null),
  afterDuplicate: (q) => (typeof poQuoteButton === "function" ? poQuoteButton(q) : null),
  print: (q) => qePrint(q),
  email: () => HOOKS.emailQuote(),
  afterEmail: (q) => qeCallButtons(q),
  // What the saved lines cost the shop - for the office only, never printed or sent.
  cards: (q) => (typeof anaHtml === "function" ? h("details", { class: "card", id: "qeAna" }, h("summary", {}, "\u{1F4CA} Cost and profit (office only)"), anaHtml(q.lines)) : null),
});
