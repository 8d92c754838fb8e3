// The Invoices tab: the statistics (the shared invstatsui.js) and the list (the shared
// invlistui.js) with the key shop's desk values: every invoice of the shop (made here, on the
// phones, by the office, for key orders) with the search, the count line and CSV; for the open
// customer their invoices grouped by what is still owed. An opened row shows the invoice as the
// office's shared invoice pieces draw it with the key shop's hook values, the paid box and the
// corrections. The list rules are invlist.js.

ui.inv = { only: true, q: "", open: null };
const INV_HOOKS = INVD.hooks("keyshop");
const invDateText = (at) => {
  const d = new Date(str(at));
  return isNaN(d.getTime()) ? "" : d.toLocaleString("en-US", { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
};
const invDay = (at) => {
  const d = new Date(str(at));
  return isNaN(d.getTime()) ? "" : ymd(d);
};
// "Apr 7, 2026" from a day YYYY-MM-DD (taken at noon, so no zone moves it); other text as it is.
const invShortDay = (day) => {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(str(day).trim());
  return m ? new Date(+m[1], +m[2] - 1, +m[3], 12).toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" }) : str(day).trim();
};
const invOf = { sys: (o) => orderSys(o), date: invDateText, money };
const invCustomer = (o) => ilCustomer(o, orderSys(o));
const invPaidSig = () => JSON.stringify(Object.keys(orderDocs.paid || {}).length) + (orderDocs.paidAt || "");

// The shop's open invoices, read once 1.5 s after start without a right of its own to check: the
// program says who may read them. The key shop keeps no receivables page.
const shopAr = { rows: null, asOf: "" };
HOOKS.afterLoad.push(() => setTimeout(async () => {
  if (!hasServer) return;
  const res = await api("/api/ar").catch(() => null);
  const j = res && res.ok ? await answerJSON(res) : null;
  if (j && Array.isArray(j.rows)) Object.assign(shopAr, { rows: j.rows.filter((r) => r && typeof r === "object"), asOf: str(j.asOf) });
}, 1500));

// The paid records, read once the tab opens and again after a payment changes.
function invEnsurePaid() {
  if (orderDocs.paid !== null || !hasServer || invEnsurePaid.busy) return;
  invEnsurePaid.busy = true;
  reloadPaid().finally(() => {
    invEnsurePaid.busy = false;
    if (orderDocs.paid === null) orderDocs.paid = {};
    if (ui.tab === "invoices") render();
  });
}

// The invoice as shown: the lines as the PDF has them (ilShownLines), the totals
// with the rate, the notes, the customer's signature, the cancelled and edited notices.
function invBlockHTML(o) {
  const i = o.invoice;
  const lines = ilShownLines(i.lines);
  const sys = orderSys(o);
  const exempt = i.taxExempt || (sys && sys.taxExempt === true);
  const taxLabel = ilTaxLabel(i, exempt, INV_HOOKS.rate(i));
  let h = "";
  if (i.void) h += '<p class="msg bad" id="invVoid"><b>CANCELLED</b> by ' + esc(str(i.void.by)) + " " + esc(invDateText(i.void.at)) + " - " + esc(str(i.void.reason)) + "<br>Not counted in totals.</p>";
  else if (i.edited && typeof i.edited === "object") h += '<p class="note" id="invEdited">\u270E Edited by ' + esc(str(i.edited.by)) + " " + esc(invDateText(i.edited.at)) + (str(i.edited.note) ? " - " + esc(str(i.edited.note)) : "") + esc(ilSignedBefore(i.edited, money)) + "</p>";
  h += '<p class="note">' + esc(INV_HOOKS.madeBy(i)) + (str(i.po || o.po) ? " \u00b7 PO / job # " + esc(str(i.po || o.po)) : "") + "</p>";
  h += linesTableHTML(lines) + "<p>Subtotal " + esc(centsText(i.subtotal)) + " \u00b7 <span class=\"invTaxLabel\">" + esc(taxLabel) + "</span> " + esc(centsText(i.tax)) +
    " \u00b7 <b>Total " + esc(centsText(i.total)) + "</b></p>";
  if (str(i.notes).trim()) h += '<p class="invNotes"><b>Notes:</b> ' + esc(str(i.notes)) + "</p>";
  const sig = ilSignature(i, invDateText);
  if (sig) h += '<div class="invsig" id="invSig"><div>Customer signature</div>' + (sig.image ? '<img src="' + esc(sig.image) + '" alt="Customer signature">' : "") +
    '<div class="note">' + esc(sig.text) + "</div></div>";
  return h;
}

// The corrections under the paid box: edit and cancel, or restore a cancelled invoice.
function invFixButtons(main, o) {
  const spot = $("#invFix", main);
  if (!spot || !hasServer || !mayEdit("invoices")) return;
  const btn = (id, text, fn) => el("button", { type: "button", class: "btn", id, onclick: fn }, text);
  if (o.invoice.void) spot.replaceChildren(btn("invRestore", "\u21BA Restore invoice", () => invRestore(o)));
  else spot.replaceChildren(btn("invEdit", "\u270E Edit invoice", () => invEditor(o)), " ", btn("invCancel", "\u2298 Cancel invoice", () => invCancel(o)));
}

// The pills beside an invoice number: the paid pill, Cancelled and Edited.
function invPills(o) {
  return INVD.pills(o.invoice, SHOP_PAID.paidFor(o), INV_HOOKS).map((p) => (p.key === "paid" ? el("span", "pill ok paidpill", "\u{1F4B5} Paid")
    : el("span", "pill" + (p.tone ? " " + p.tone : ""), p.text)));
}

// A row's PDF and (with the server, not for a cancelled invoice) Email.
const invActions = (o) => [el("button", { type: "button", class: "btn small", dataset: { invPdf: o.id }, onclick: () => window.open("/api/invoice.pdf?id=" + encodeURIComponent(o.id), "_blank") }, "\u{1F4C4} PDF"),
  o.invoice.void || !hasServer ? null : el("button", { type: "button", class: "btn small", dataset: { invMail: o.id }, onclick: () => invMail(o) }, "\u2709\uFE0F Email")];

// An opened row: the invoice; in the list also the paid box and the corrections, filled once drawn.
function invOpened(o, where) {
  const box = el("div", {});
  box.innerHTML = invBlockHTML(o);
  if (where === "list") box.append(el("div", { id: "woPaid" }), el("div", { class: "row", id: "invFix" }));
  return box;
}

// The row hooks both shared invoice screens read.
const INV_ROWS = {
  orders: () => data.orders, date: invDateText, customer: invCustomer, openOrder, pills: invPills, actions: invActions, print: (o) => invPrint(o), opened: invOpened,
  redraw: () => render(),
  // A customer's name opens that customer with Only ticked.
  customerLink(o) {
    const s = orderSys(o);
    if (!s) return null;
    return () => {
      data.currentId = s.id;
      ui.inv.only = true;
      render();
    };
  },
};
WINVSTATS.hooks = { ...INV_ROWS, desk: WINVSTATS.desk("keyshop"), techs: () => [], sysOf: (o) => orderSys(o), download: (name, rows) => downloadCSV(name, rows) };
WINVLIST.hooks = {
  ...INV_ROWS, desk: WINVLIST.desk("keyshop"), paidFor: (o) => SHOP_PAID.paidFor(o), paidDay, arDay: invShortDay, custName: (sys) => locationOf(sys), title: () => null,
  list: (sys, only, q) => ilList(data.orders, { only, sys: sys && sys.id, q }, invOf),
  csv: ({ sys, only, full }) => downloadCSV(ilCsvName(only ? locationOf(sys) : "", today()), ilCsvRows(full, { customer: invCustomer, day: invDay, money })),
  isOpen: (id) => ui.inv.open === id, flip: (id) => (ui.inv.open = ui.inv.open === id ? null : id),
  only: () => ui.inv.only, setOnly: (v) => (ui.inv.only = v), query: () => ui.inv.q, setQuery: (q) => (ui.inv.q = q),
  // The open customer's receivables, read again when older than 30 seconds or the payments changed.
  canReadAr: () => hasServer, paidSig: invPaidSig, bgRedraw: () => ui.tab === "invoices" && render(),
  async readAr(sysId) {
    const res = await api("/api/ar?sys=" + encodeURIComponent(sysId)).catch(() => null);
    const j = res && res.ok ? await answerJSON(res) : null;
    return j && Array.isArray(j.rows) ? j.rows : null;
  },
};

// The tab's heading, with the server its new-invoice buttons.
function invHeadHTML() {
  const cust = sysById(data.currentId);
  let h = "<h2>Invoices</h2><p class=\"note\">Every invoice - made here, by technicians in Tessary Rovarin, and for key orders - shared with Tessary Zuriredu. Prices come from Tessary Zuriredu &gt; Settings &gt; Pricing.</p>";
  if (hasServer && mayEdit("invoices")) {
    h += '<div class="row"><button type="button" class="btn primary" id="invNew">' + esc("+ New invoice" + (cust ? " for " + locationOf(cust) : "")) + "</button>" +
      (cust ? ' <button type="button" class="btn" id="invNewOther">+ Other customer</button>' : "") + "</div>";
  }
  return h;
}

function bindInvoices(main) {
  invEnsurePaid();
  $("#invNew", main)?.addEventListener("click", () => newInvoice(false));
  $("#invNewOther", main)?.addEventListener("click", () => newInvoice(true));
  const o = ui.inv.open && orderById(ui.inv.open);
  if (o && o.invoice) {
    bindOrderPaid(main, o);
    invFixButtons(main, o);
  }
}

// Fills the shop's invoice text and opens the send dialog with the invoice's PDF.
async function invMail(o) {
  if (!o || !o.invoice) return;
  const json = (url) => api(url).then((r) => (r.ok ? r.json() : null)).catch(() => null);
  const [texts, company, docEmail] = await Promise.all([json("/api/emailtext"), json("/api/company"), json("/api/docemail")]);
  const profile = (company && company.data) || {};
  const sys = orderSys(o);
  const p = SHOP_PAID.paidFor(o);
  const m = ilMail(o, sys, sys ? dlBilledTo(sys) : null, p ? PAIDUI.paidLine(p) : "", {
    company: MailText.mailSignature(profile, "").split("\n")[0], signature: MailText.mailSignature(profile, str(docEmail && docEmail.email)) }, money);
  const text = MailText.mailText(texts && texts.data, "invoice", m.values);
  bwMailWindow({ title: m.title, to: m.to, system: sys, subject: text.subject, body: text.body, attachments: m.attachments, order: o.id, note: m.note, sent: "Invoice " + str(o.invoice.no) });
}

SCREENS.invoices = {
  draw(main) {
    if (ui.newInv) {
      main.innerHTML = newInvHTML();
      bindNewInv(main);
      return;
    }
    main.innerHTML = invHeadHTML();
    WINVSTATS.draw(main);
    main.appendChild(WINVLIST.draw(sysById(data.currentId) || null));
    bindInvoices(main);
  },
  count: () => {
    const cust = sysById(data.currentId);
    return cust ? data.orders.filter((o) => o && o.systemId === cust.id && o.invoice && typeof o.invoice === "object").length : 0;
  },
};

// A request for the receivables page shows the Invoices page.
SCREENS.receivables = { draw: (main) => SCREENS.invoices.draw(main), count: () => SCREENS.invoices.count() };

HOOKS.afterDraw.push(() => {
  const b = document.getElementById("invCount");
  if (b) b.textContent = String(SCREENS.invoices.count() || "");
});
