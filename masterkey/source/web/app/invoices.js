// The Invoices tab: every invoice of the shop (made here, on the phones, by the office, for key
// orders) with the search, the count line and CSV; for the open customer their invoices grouped by
// what is still owed. An opened row shows the invoice as the office's shared invoice pieces draw
// it with the key shop's hook values, the paid box and the corrections. The list rules are
// invlist.js.

ui.inv = { only: true, q: "", open: null };
const INV_HOOKS = INVD.hooks("keyshop");
// The open customer's receivables, read again when older than 30 seconds or the payments changed.
const invAr = { sys: null, rows: [], at: 0, loaded: false, sig: "", loading: false };

const invDateText = (at) => {
  const d = new Date(str(at));
  return isNaN(d.getTime()) ? "" : d.toLocaleString("en-US", { month: "short", day: "numeric", hour: "numeric", minute: "2-digit" });
};
const invDay = (at) => {
  const d = new Date(str(at));
  return isNaN(d.getTime()) ? "" : ymd(d);
};
const invOf = { sys: (o) => orderSys(o), date: invDateText, money };
const invCustomer = (o) => ilCustomer(o, orderSys(o));
const invPaidSig = () => JSON.stringify(Object.keys(orderDocs.paid || {}).length) + (orderDocs.paidAt || "");

async function invLoadAr(sysId) {
  if (!hasServer || invAr.loading) return;
  if (invAr.sys === sysId && invAr.loaded && Date.now() - invAr.at < 30000 && invAr.sig === invPaidSig()) return;
  invAr.loading = true;
  const res = await api("/api/ar?sys=" + encodeURIComponent(sysId)).catch(() => null);
  const j = res && res.ok ? await answerJSON(res) : null;
  invAr.loading = false;
  if (j && Array.isArray(j.rows)) Object.assign(invAr, { sys: sysId, rows: j.rows.filter((r) => r && typeof r === "object"), at: Date.now(), loaded: true, sig: invPaidSig() });
  if (ui.tab === "invoices") render();
}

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

// The invoice as shown: lines grouped by section (lines of no known section left out), the totals
// with the rate, the notes, the cancelled and edited notices.
function invBlockHTML(o) {
  const i = o.invoice;
  const lines = INVR.groupedLines(i.lines).filter((l) => DL_SECTIONS.some((s) => s.key === (l.cat || l.section)));
  const sys = orderSys(o);
  const exempt = i.taxExempt || (sys && sys.taxExempt === true);
  const taxLabel = ilTaxLabel(i, exempt, INV_HOOKS.rate(i));
  let h = "";
  if (i.void) h += '<p class="msg bad" id="invVoid"><b>CANCELLED</b> by ' + esc(str(i.void.by)) + " " + esc(invDateText(i.void.at)) + " - " + esc(str(i.void.reason)) + "<br>Not counted in totals.</p>";
  else if (i.edited && typeof i.edited === "object") h += '<p class="note" id="invEdited">\u270E Edited by ' + esc(str(i.edited.by)) + " " + esc(invDateText(i.edited.at)) + (str(i.edited.note) ? " - " + esc(str(i.edited.note)) : "") + "</p>";
  h += '<p class="note">' + esc(INV_HOOKS.madeBy(i)) + (str(i.po || o.po) ? " \u00b7 PO / job # " + esc(str(i.po || o.po)) : "") + "</p>";
  h += linesTableHTML(lines) + "<p>Subtotal " + esc(centsText(i.subtotal)) + " \u00b7 <span class=\"invTaxLabel\">" + esc(taxLabel) + "</span> " + esc(centsText(i.tax)) +
    " \u00b7 <b>Total " + esc(centsText(i.total)) + "</b></p>";
  if (str(i.notes).trim()) h += '<p class="invNotes"><b>Notes:</b> ' + esc(str(i.notes)) + "</p>";
  return h;
}

function invPillsHTML(o) {
  return INVD.pills(o.invoice, SHOP_PAID.paidFor(o), INV_HOOKS).map((p) => p.key === "paid" ? '<span class="pill ok paidpill">\u{1F4B5} Paid</span>'
    : '<span class="pill' + (p.tone ? " " + p.tone : "") + '">' + esc(p.text) + "</span>").join(" ");
}

function invRowHTML(o, cols) {
  const i = o.invoice;
  const s = orderSys(o);
  const opened = ui.inv.open === o.id;
  const taxed = i.taxExempt ? "exempt" : Number(i.tax) ? centsText(i.tax) : "\u2014";
  let h = '<tr data-inv="' + esc(o.id) + '"' + (opened ? ' class="on"' : "") + "><td>" + esc(str(i.no)) + " " + invPillsHTML(o) + "</td><td>" + esc(invDateText(i.date)) + "</td>";
  if (cols.customer) h += "<td>" + (s ? '<a href="#" data-inv-cust="' + esc(s.id) + '">' + esc(invCustomer(o)) + "</a>" : esc(invCustomer(o))) + "</td>";
  h += '<td><a href="#" data-open-order="' + esc(o.id) + '">' + esc(str(o.no)) + "</a></td><td>" + esc(str(o.type)) + "</td><td>" + esc(str(i.tech || o.tech)) + "</td><td>" +
    esc(centsText(i.subtotal)) + "</td><td>" + esc(taxed) + "</td><td>" + esc(centsText(i.total)) + "</td>";
  if (cols.status) h += "<td>" + esc(cols.status(o)) + "</td>";
  h += '<td><button type="button" class="btn small" data-inv-view="' + esc(o.id) + '">' + (opened ? "Hide" : "View") + "</button> " +
    '<button type="button" class="btn small" data-inv-print="' + esc(o.id) + '">\u{1F5A8} Print</button> ' +
    '<button type="button" class="btn small" data-inv-pdf="' + esc(o.id) + '">\u{1F4C4} PDF</button>' +
    (i.void || !hasServer ? "" : ' <button type="button" class="btn small" data-inv-mail="' + esc(o.id) + '">\u2709\uFE0F Email</button>') + "</td></tr>";
  if (opened) h += '<tr class="invOpen"><td colspan="' + (cols.count + 1) + '">' + invBlockHTML(o) + '<div id="woPaid"></div><div class="row" id="invFix"></div></td></tr>';
  return h;
}

function invTableHTML(list, cols) {
  const heads = ["Invoice #", "Date"].concat(cols.customer ? ["Customer"] : [], ["Order", "Type", "Technician", "Subtotal", "Tax", "Total"], cols.status ? ["Status"] : [], [""]);
  cols.count = heads.length - 1;
  return '<table class="list" id="invTable"><thead><tr>' + heads.map((x) => "<th>" + x + "</th>").join("") + "</tr></thead><tbody>" +
    list.map((o) => invRowHTML(o, cols)).join("") + "</tbody></table>";
}

// The status column of a customer's invoice, from their receivables row.
function invStatusText(o) {
  const row = invAr.rows.find((r) => r.id === o.id);
  const st = INVR.custStatus(o, row, invAr.loaded && invAr.sys === o.systemId, SHOP_PAID.paidFor(o));
  if (st === "cancelled") return "Cancelled";
  if (st === "checking") return "Checking\u2026";
  if (st === "unpaid") return (row.pastDue ? "Overdue" : "Current") + " \u00b7 " + money(row.balance) + " owed";
  return "Paid";
}

function invoicesHTML() {
  const cust = sysById(data.currentId);
  const only = !!cust && ui.inv.only;
  const list = ilList(data.orders, { only, sys: cust && cust.id, q: ui.inv.q }, invOf);
  const custName = cust ? locationOf(cust) : "";
  let h = "<h2>Invoices</h2><p class=\"note\">Every invoice - made here, by technicians in Tessary Rovarin, and for key orders - shared with Tessary Zuriredu. Prices come from Tessary Zuriredu &gt; Settings &gt; Pricing.</p>";
  if (hasServer && mayEdit("invoices")) {
    h += '<div class="row"><button type="button" class="btn primary" id="invNew">' + esc("+ New invoice" + (cust ? " for " + custName : "")) + "</button>" +
      (cust ? ' <button type="button" class="btn" id="invNewOther">+ Other customer</button>' : "") + "</div>";
  }
  h += invStatsHTML();
  h += '<div class="row">' + (cust ? '<label><input type="checkbox" id="invOnly"' + (only ? " checked" : "") + "> Only " + esc(custName) + "</label>" : "") +
    ' <input type="search" id="invSearch" size="44" placeholder="Search invoice #, customer, order #, work, technician, PO" value="' + esc(ui.inv.q) + '"></div>';
  if (!list.length) {
    return h + '<p class="note" id="invEmpty">' + ilEmpty(ui.inv.q, custName, only).map(([t, b]) => (b ? "<b>" + esc(t) + "</b>" : esc(t))).join("") + "</p>";
  }
  const sums = ilSums(list);
  h += '<p id="invCountLine">' + esc(plural(sums.count, "invoice")) + (ui.inv.q.trim() ? " found" : "") + " \u00b7 " + esc(money(sums.total)) + " \u00b7 sales tax " + esc(money(sums.tax)) +
    ' <button type="button" class="btn small" id="invCsv">Export CSV</button></p>';
  const shown = list.slice(0, INVL_SHOWN);
  if (only) {
    const g = { unpaid: [], paid: [], cancelled: [] };
    for (const o of shown) {
      const st = INVR.custStatus(o, invAr.rows.find((r) => r.id === o.id), invAr.loaded && invAr.sys === cust.id, SHOP_PAID.paidFor(o));
      g[st === "checking" ? "unpaid" : st].push(o);
    }
    for (const [key, label] of [["unpaid", "Unpaid"], ["paid", "Paid"], ["cancelled", "Cancelled"]]) {
      if (g[key].length) h += '<h3 data-inv-group="' + key + '">' + label + " (" + g[key].length + ")</h3>" + invTableHTML(g[key], { status: invStatusText });
    }
  } else h += invTableHTML(shown, { customer: true });
  const more = ilMoreNote(list.length);
  if (more) h += '<p class="note" id="invMore">' + esc(more) + "</p>";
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

function bindInvoices(main) {
  const cust = sysById(data.currentId);
  if (cust && ui.inv.only) invLoadAr(cust.id);
  invEnsurePaid();
  bindInvStats(main);
  $("#invNew", main)?.addEventListener("click", () => newInvoice(false));
  $("#invNewOther", main)?.addEventListener("click", () => newInvoice(true));
  $("#invOnly", main)?.addEventListener("change", (ev) => {
    ui.inv.only = ev.target.checked;
    render();
  });
  const search = $("#invSearch", main);
  search?.addEventListener("input", () => {
    ui.inv.q = search.value;
    render();
    const again = $("#invSearch");
    if (again) {
      again.focus();
      again.setSelectionRange(again.value.length, again.value.length);
    }
  });
  $("#invCsv", main)?.addEventListener("click", () => {
    const only = !!cust && ui.inv.only;
    const list = ilList(data.orders, { only, sys: cust && cust.id, q: ui.inv.q }, invOf);
    downloadCSV(ilCsvName(only ? locationOf(cust) : "", today()), ilCsvRows(list, { customer: invCustomer, day: invDay, money }));
  });
  $$("[data-inv-view]", main).forEach((b) => b.addEventListener("click", () => {
    ui.inv.open = ui.inv.open === b.dataset.invView ? null : b.dataset.invView;
    render();
  }));
  $$("[data-inv-pdf]", main).forEach((b) => b.addEventListener("click", () => window.open("/api/invoice.pdf?id=" + encodeURIComponent(b.dataset.invPdf), "_blank")));
  $$("[data-inv-print]", main).forEach((b) => b.addEventListener("click", () => invPrint(orderById(b.dataset.invPrint))));
  $$("[data-inv-mail]", main).forEach((b) => b.addEventListener("click", () => invMail(orderById(b.dataset.invMail))));
  $$("[data-inv-cust]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    data.currentId = a.dataset.invCust;
    ui.inv.only = true;
    render();
  }));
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
    main.innerHTML = invoicesHTML();
    bindInvoices(main);
    $$("[data-open-order]", main).forEach((a) => a.addEventListener("click", (ev) => {
      ev.preventDefault();
      openOrder(a.dataset.openOrder);
    }));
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
