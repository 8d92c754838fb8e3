// The Customers tab's Bill To companies: the card of all of them (or those the search finds) and a
// company's page with its job sites, what they owe, its invoices, work orders and quotes.

const btcGroups = () => btGroups(data.systems.filter(liveSys));

function btCardHTML() {
  const groups = btcGroups();
  if (!groups.length) return "";
  const q = str(ui.custSearch).trim();
  const shown = q ? btcMatches(groups, q) : ui.btOpen ? groups : [];
  let h = '<div class="row"><button type="button" class="btn" id="btToggle">\u{1F3E2} Bill To companies (' + groups.length + ")</button></div>";
  if (!shown.length) return h;
  return h + '<section class="card" id="btCard"><ul>' + shown.map((g) => {
    const b = g.billTo || {};
    return "<li><b>" + esc(g.name) + "</b> \u00b7 " + esc(plural(g.sites.length, "job site")) + " \u00b7 " +
      esc([b.addr1, b.city, b.state, b.zip].map(str).filter(Boolean).join(", ")) + ' <button type="button" class="btn small" data-bt-open="' + attr(g.id) + '">\u{1F3E2} Open</button></li>';
  }).join("") + "</ul></section>";
}

function btSection(id, title, count, body) {
  return '<section class="card" id="' + id + '"><h3>' + title + " (" + count + ")</h3>" + body + "</section>";
}

function btPageHTML(g) {
  const b = g.billTo || {};
  const name = g.name;
  const n = g.sites.length;
  const open = btcOpenOrders(g, data.orders);
  const docs = orderDocs.paid === null ? null : btcUnpaid(g, data.orders, orderDocs.paid, today());
  const unpaid = !docs ? "checking\u2026" : docs.count ? money(docs.cents) + " (" + plural(docs.count, "invoice") + (docs.overdue ? ", " + docs.overdue + " overdue" : "") + ")" : "nothing owed";
  const details = [["Attn", b.attn], ["Address", [b.addr1, b.addr2, b.city, b.state, b.zip].map(str).filter(Boolean).join(", ")], ["Phone", fmtPhone(b.phone)], ["Email", b.email]]
    .filter((r) => str(r[1]).trim()).concat([["Terms", termsLabel(b.terms)], ["Unpaid", unpaid], ["Open work orders", open.length ? String(open.length) : "none"]]);
  const none = (what) => '<p class="note">No ' + what + " yet for any of " + esc(name) + "'s job sites.</p>";
  const sites = g.sites.map((s) => {
    const c = sysContact(s);
    const owes = docs ? btcUnpaid(Object.assign({}, g, { sites: [s] }), data.orders, orderDocs.paid, today()) : null;
    return "<tr><td>" + esc(siteName(s)) + "</td><td>" + esc(str(c.name)) + '<div class="note">' + esc([c.addr1, c.city].map(str).filter(Boolean).join(", ")) + "</div></td>" +
      "<td>" + esc(((Array.isArray(c.phones) ? c.phones : [])[0] || {}).num || "") + "</td><td>" + custKeyCell(s) + "</td><td>" + (owes && owes.count ? esc(money(owes.cents)) : "\u2014") +
      '</td><td><button type="button" class="btn small" data-cust-open="' + attr(s.id) + '">Open</button></td></tr>';
  }).join("");
  const invs = docs ? btcInvoices(g, data.orders, orderDocs.paid) : [];
  const states = ["unpaid", "paid", "void"];
  const invRows = invs.slice().sort((a, b) => states.indexOf(a.state) - states.indexOf(b.state)).map((r) => "<tr><td>" + esc(str(r.inv.no)) + "</td><td>" + esc(r.state) +
    "</td><td>" + esc(siteName(sysById(r.order.systemId) || {})) + "</td><td>#" + esc(orderNo(r.order)) + (r.order.po ? " \u00b7 PO " + esc(r.order.po) : "") + "</td><td>" +
    esc(money(Number(r.inv.total) || 0)) + "</td></tr>").join("");
  const closed = (o) => CLOSED_ORDER.includes(str(o.status));
  const wos = data.orders.filter((o) => o && g.sites.some((s) => s.id === o.systemId))
    .sort((a, b) => (closed(a) ? 1 : 0) - (closed(b) ? 1 : 0) || str(b.created).localeCompare(str(a.created)));
  const surveys = orderDocs.surveys === null ? null : btcSurveys(g, orderDocs.surveys);
  const quotes = orderDocs.quotes === null ? null : newestQuotes(orderDocs.quotes.filter((q) => g.sites.some((s) => s.id === q.systemId)));
  return '<div id="btPage"><div class="row"><button type="button" class="btn" id="btBack">\u2190 Customers</button></div>' +
    "<h2>\u{1F3E2} " + esc(name) + ' <span class="tag">Bill To</span></h2><p class="note">The company that pays for work at ' + esc(plural(n, "customer location")) +
    ". Invoices for any of them are billed to " + esc(name) + ". (The company's details are changed in Tessary Zuriredu.)</p>" +
    '<section class="card" id="btDetails">' + details.map((r) => "<div><b>" + r[0] + ":</b> " + esc(str(r[1])) + "</div>").join("") + "</section>" +
    btSection("btSites", "\u{1F4CD} Job sites", n, '<table class="list"><thead><tr><th>Job site</th><th>Contact / address</th><th>Phone</th><th>Key system</th><th>Unpaid balance</th><th></th></tr></thead><tbody>' + sites + "</tbody></table>") +
    btSection("btInvoices", "\u{1F9FE} Invoices", invs.length, '<p class="note">Every invoice for every job site billed to ' + esc(name) + ", newest first.</p>" +
      (invs.length ? '<table class="list"><tbody>' + invRows + "</tbody></table>" : none("invoices"))) +
    btSection("btOrders", "\u{1F6E0} Work orders", wos.length, wos.length ? '<table class="list"><thead><tr><th>Order</th><th>Job site</th><th>Type</th><th>Status</th><th>Taken</th></tr></thead><tbody>' +
      wos.map((o) => '<tr><td><a href="#" data-open-order="' + attr(o.id) + '">#' + esc(orderNo(o)) + "</a></td><td>" + esc(siteName(sysById(o.systemId) || {})) + "</td><td>" + esc(str(o.type)) +
        "</td><td>" + esc(orderLabel(o.status)) + "</td><td>" + esc(localDay(o.created)) + "</td></tr>").join("") + "</tbody></table>" : none("work orders")) +
    btSection("btQuotes", "\u{1F4DD} Quotes", quotes === null ? "\u2026" : quotes.length, quotes === null ? "" : quotes.length ? "<ul>" + quotes.map((q) => "<li>" + esc(str(q.no || q.id)) + " \u00b7 " +
      esc(siteName(sysById(q.systemId) || {})) + " \u00b7 " + esc(str(q.name || String(q.title || "").split("\n")[0])) + " \u00b7 " + esc(money(Number(q.total) || 0)) + " \u00b7 " + esc(str(q.status)) + "</li>").join("") + "</ul>" : none("quotes")) +
    btSection("btSurveys", "\u{1F4CB} Surveys", surveys === null ? "\u2026" : surveys.length, surveys === null ? "" : surveys.length ?
      '<table class="list"><thead><tr><th>Survey</th><th></th><th>Job site</th><th>By</th><th>Last changed</th></tr></thead><tbody>' + surveys.map((r) => "<tr><td>" + esc(r.title) +
        "</td><td>" + esc(r.state) + "</td><td>" + esc(siteName(sysById(r.survey.systemId) || {})) + "</td><td>" + esc(str(r.survey.updatedBy || r.survey.createdBy)) + "</td><td>" +
        esc(localDay(r.survey.updated)) + "</td></tr>").join("") + "</tbody></table>" : none("surveys")) + "</div>";
}

function bindBtCard(main) {
  $("#btToggle", main)?.addEventListener("click", () => {
    ui.btOpen = !ui.btOpen;
    render();
  });
  $$("[data-bt-open]", main).forEach((b) => b.addEventListener("click", (ev) => {
    ev.preventDefault();
    ui.btPage = b.dataset.btOpen;
    render();
  }));
}

function bindBtPage(main) {
  $("#btBack", main)?.addEventListener("click", () => {
    ui.btPage = null;
    render();
  });
  $$("[data-cust-open]", main).forEach((b) => b.addEventListener("click", () => openSys(b.dataset.custOpen, false)));
  $$("[data-open-order]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    openOrder(a.dataset.openOrder);
  }));
}
