// The quote editor's screen: head, customer, work, lines with their totals, notes, the actions of
// the quote's state and its history. The working copy and the saves are quoteedit.js's.

function qeField(label, value, set, attrs) {
  const input = h(attrs && attrs.rows ? "textarea" : "input", Object.assign({ "aria-label": label }, attrs || {}));
  input.value = value || "";
  input.addEventListener("input", () => {
    set(input.value);
    qeChanged();
  });
  return h("label", { class: "qefield" }, h("span", {}, label), input);
}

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
  h("p", { class: "muted" }, "Not on file - the details are kept on the quote. Make a call from it once it's accepted to add the customer."),
  locked ? null : h("button", { type: "button", class: "btn", onclick: () => { QE.typing = false; QE.find = qlStr(c.name); qeRedraw(); } }, "Find on file instead")].filter(Boolean));
  return box;
}

function qeWorkCard(w, locked) {
  const sys = w.systemId ? QE_HOOKS.sysById(w.systemId) : null;
  const techs = QE_HOOKS.techs();
  const tech = h("select", { id: "qeTech", "aria-label": "Technician", disabled: locked, onchange: (e) => { w.tech = e.target.value; qeChanged(); } },
    [["", "\u2014 none \u2014"], ["Key shop", "Key shop"], ...techs.map((t) => [t, t])].map(([v, t]) => h("option", { value: v, selected: v === w.tech }, t)));
  const valid = h("input", { type: "date", id: "qeValid", value: w.validUntil, disabled: locked });
  valid.addEventListener("change", () => {
    w.validUntil = valid.value || qePlusDays(today(), 60);
    valid.value = w.validUntil;
    qeChanged();
  });
  const type = qlStr(sys && sys.custType) || w.qtype || "From the customer's type";
  // The picker draws itself again as rows come and go; the save cleans the names.
  const salesBox = h("div", { class: "qefield" });
  const drawSales = () => salesBox.replaceChildren(salesPickerEl("qeSales", w.sales, QE_HOOKS.sales(), { changed: qeChanged, redraw: drawSales, locked }));
  drawSales();
  return h("div", { class: "card", id: "qeWork" }, h("h3", {}, "Work to be done"),
    qeField("Quote name", w.name, (v) => (w.name = v), { id: "qeName", maxlength: 120, disabled: locked }),
    qeField("Scope of work - printed on the quote", w.title, (v) => (w.title = v), { id: "qeTitle", rows: 3, disabled: locked }),
    h("div", { class: "row" }, h("label", {}, "Technician ", tech), h("span", { class: "muted" }, "Quote type: " + type),
      h("label", {}, "Valid until ", valid)),
    salesBox);
}

function qeLinesCard(w, locked) {
  const totals = h("p", { id: "qeTotals" });
  const showTotals = () => {
    const t = qeTotals(w.lines, w.tax, qeExempt());
    totals.textContent = "Subtotal " + money(t.subtotal) + " \u00B7 Sales tax " + money(t.tax) + " \u00B7 Total " + money(t.total);
    w.lines.forEach((l, n) => {
      const cell = document.querySelector('#qeLines [data-line="' + n + '"] .qeamount');
      if (cell) cell.textContent = money(qeLineAmount(l));
    });
  };
  const tb = h("tbody", {});
  w.lines.forEach((l, n) => {
    const items = invItemsOf(l.cat);
    const listId = "qeOffers" + n;
    const price = h("input", { class: "qeprice", "aria-label": "Price", inputmode: "decimal", size: 9, value: l.price, disabled: locked });
    price.addEventListener("input", () => { l.price = price.value; qeChanged(); showTotals(); });
    price.addEventListener("change", () => { l.price = qePriceLeft(price.value); price.value = l.price; showTotals(); });
    const qty = h("input", { class: "qeqty", "aria-label": "Quantity", inputmode: "decimal", size: 5, value: l.qty, disabled: locked });
    qty.addEventListener("input", () => { l.qty = qty.value; qeChanged(); showTotals(); });
    qty.addEventListener("change", () => { l.qty = qeQtyLeft(qty.value); qty.value = l.qty; showTotals(); });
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
      qeChanged();
      showTotals();
    });
    tb.append(h("tr", { dataset: { line: String(n) } },
      h("td", {}, h("select", { "aria-label": "Section", disabled: locked, onchange: (e) => { l.cat = e.target.value; qeChanged(); qeRedraw(); } },
        QE_SECTIONS.map(([k, label]) => h("option", { value: k, selected: l.cat === k }, label)))),
      h("td", {}, text, h("datalist", { id: listId }, items.map((it) => h("option", { value: it.name }, PICK.offerLabel(it, money)))),
        l.no ? h("div", { class: "muted small" }, "Part # " + l.no) : null),
      h("td", {}, qty), h("td", {}, price), h("td", { class: "num qeamount" }, money(qeLineAmount(l))),
      h("td", {}, locked ? null : h("button", { type: "button", class: "btn small", "aria-label": "Remove line", onclick: () => { w.lines.splice(n, 1); qeChanged(); qeRedraw(); } }, "\u2715"))));
  });
  const exempt = qeExempt();
  const tax = h("input", { type: "checkbox", id: "qeTax", checked: w.tax, disabled: locked || exempt });
  tax.addEventListener("change", () => { w.tax = tax.checked; qeChanged(); showTotals(); });
  const deposit = h("input", { type: "checkbox", id: "qeDeposit", checked: w.deposit, disabled: locked });
  deposit.addEventListener("change", () => { w.deposit = deposit.checked; qeChanged(); });
  const card = h("div", { class: "card", id: "qeLinesCard" }, h("h3", {}, "Lines"),
    h("table", { class: "list", id: "qeLines" }, h("thead", {}, h("tr", {}, ["Section", "Description", "Qty", "Price ($)", "Amount", ""].map((x) => h("th", {}, x)))), tb),
    locked ? null : h("button", { type: "button", class: "btn", id: "qeAddLine", onclick: () => { w.lines.push({ cat: "part", text: "", no: "", qty: "1", price: "" }); qeChanged(); qeRedraw(); } }, "+ Add line"),
    h("label", { class: "check" }, tax, " Charge sales tax 8.25%", exempt ? " (tax exempt customer)" : ""), totals,
    qeField("Notes for the customer", w.notes, (v) => (w.notes = v), { id: "qeNotes", rows: 3, disabled: locked }),
    h("label", { class: "check" }, deposit, " " + QE_DEPOSIT + " - check to print this on the quote"));
  setTimeout(showTotals, 0);
  return card;
}

function qeActions(w, q) {
  const row = h("div", { class: "row qeactions", id: "qeActions" });
  const b = (text, fn, cls, id) => row.append(h("button", { type: "button", class: "btn " + (cls || ""), id, onclick: fn }, text), " ");
  const st = q ? q.status : "new";
  if (!q) {
    if (typeof PDOCS !== "undefined") b(PDOCS.buttonText(0), () => toast("\u{1F4BE} Save the quote first, then attach the product information."), "", "qeDocs");
    b("Save quote", () => saveQuoteEd("draft"), "primary", "qeSave");
    b("Save & mark sent to customer", () => saveQuoteEd("sent", null, (s) => "Quote " + qeNo(s) + " saved and marked sent to the customer - " + money(s.total) + "."), "", "qeSaveSent");
    return row;
  }
  if (st === "draft" || st === "sent") {
    const save = h("button", { type: "button", class: "btn primary", id: "qeSave", onclick: () => saveQuoteEd(st) }, "Save changes");
    row.append(save, " ");
    if (st === "draft") b("Mark sent to customer", () => saveQuoteEd("sent"), "", "qeMarkSent");
    b("\u2713 Customer accepted", qeAccept, "", "qeAccepted");
    b("\u2717 Declined", qeDecline, "", "qeDeclined");
    b("\u2298 Cancel quote", qeCancel, "danger", "qeCancel");
  } else {
    const sig = q.signature && typeof q.signature === "object" && qlStr(q.signature.image) ? " Signed by " + qlStr(q.signature.name) + " " + fmtDT(q.signature.at) + "." : "";
    row.append(h("p", { id: "qeDone" }, { accepted: "Accepted.", declined: "Declined.", cancel: "Cancelled." }[st] + " To change it, use \u21BA Reopen quote." + sig));
    b("\u21BA Reopen quote", () => confirm("Reopen quote " + q.id + " so it can be changed?") && saveQuoteEd("draft"), "", "qeReopen");
  }
  b("\u29C9 Duplicate", qeDuplicate, "", "qeDuplicate");
  if (typeof poQuoteButton === "function") row.append(poQuoteButton(q) || "", " ");
  b("\u{1F5A8} Print", () => qeShowSaved("print"), "", "qePrint");
  b("\u{1F4C4} PDF", () => qeShowSaved("pdf"), "", "qePdf");
  if (st !== "cancel" && typeof HOOKS.emailQuote === "function") b("\u2709\uFE0F Email", () => HOOKS.emailQuote(), "", "qeEmail");
  if (typeof PDOCS !== "undefined") {
    const docs = Array.isArray(q.prodDocs) ? q.prodDocs.length : 0;
    row.append(PDOCS.button(docs, () => PDOCS.attach({ kind: "quote", id: q.id, title: qeNo(q), viewer: (url) => openTab(url), onChange: () => qlLoad(false) })), " ");
  }
  if (st === "draft" || st === "sent" || st === "accepted") {
    const o = qeOrderOf(q);
    const waiting = !o && q.fromOrder ? orderById(q.fromOrder) : null;
    // Links away from the editor ask first when there are changes.
    const away = (fn) => () => (!QE.dirty || confirm("Leave this quote without saving the changes?")) && fn();
    if (o && (q.orderId || o.id === q.fromOrder)) b("\u{1F6E0} Open work order #" + o.no, away(() => openOrder(o.id)), "", "qeOpenOrder");
    else if (waiting && qlnOnQuotes(waiting)) b("\u{1F6E0} Schedule call #" + waiting.no, unholdFromQuote, "", "qeSchedule");
    else b("\u{1F6E0} Make a call from this quote", away(() => callFromQuote(q)), "", "qeMakeCall");
  }
  return row;
}

function drawQuoteEditor(el) {
  const w = QE.w;
  const q = QE.saved;
  const locked = !!q && !["draft", "sent"].includes(q.status);
  const head = h("div", { class: "row qehead" },
    h("button", { type: "button", class: "btn", id: "qeBack", onclick: qeLeave }, "\u2190 All quotes"),
    h("h2", { id: "qeTitleLine" }, q ? "Quote " + q.id + (qlStr(q.name).trim() ? " \u2014 " + q.name : "") : "New quote"),
    q ? qlPillEl(q) : null, h("span", { class: "pill warn", id: "qeUnsaved", hidden: !QE.dirty }, "Not saved"));
  el.append(head);
  if (q) {
    el.append(h("p", { class: "muted", id: "qeMade" }, "Made " + fmtDT(q.created) + " by " + qlPreparedBy(q) +
      (q.updated && q.updated !== q.created ? " \u00B7 last changed " + fmtDT(q.updated) + " by " + qlStr(q.updatedBy) : "") +
      (q.fromOrder ? " \u00B7 from work order #" + q.fromOrder.replace(/^o/, "") : "")));
    const linked = q.orderId ? orderById(q.orderId) : null;
    if (linked) el.append(h("p", { id: "qeOrderLine" }, "\u{1F6E0} Work order #" + linked.no + " was made from this quote \u00B7 " + (STATUS_WORDS[linked.status] || linked.status)));
    const poLine = typeof poQuoteLineHtml === "function" ? poQuoteLineHtml(q) : null;
    if (poLine) el.append(poLine);
  } else if (w.fromOrder) {
    const o = orderById(w.fromOrder);
    el.append(h("p", { class: "msg", id: "qeForCall" }, "\u{1F4DD} Quote for call #" + (o ? o.no : w.fromOrder) + " - the customer and the scope of work (the call's notes) are filled in. The call waits under \u{1F4DD} Quotes on the board."));
  }
  el.append(h("p", { class: "msg bad", id: "qeMsg", role: "alert", hidden: true }));
  el.append(qeCustomerCard(w, locked), qeWorkCard(w, locked), qeLinesCard(w, locked), qeActions(w, q));
  // What the saved lines cost the shop - for the office only, never printed or sent.
  if (q && typeof anaHtml === "function") el.append(h("details", { class: "card", id: "qeAna" }, h("summary", {}, "\u{1F4CA} Cost and profit (office only)"), anaHtml(q.lines)));
  if (q && Array.isArray(q.history) && q.history.length) {
    el.append(h("div", { class: "card", id: "qeHistory" }, h("h3", {}, "History"), h("ul", {}, q.history.slice().reverse().map((e) =>
      h("li", {}, fmtDT(e && e.at) + " \u00B7 " + qlStr(e && e.by) + " - " + qlStr(e && e.note))))));
  }
}
