// The invoices screens: the list with what is owed, one invoice with its lines, the pay button
// and the PDF.

function invoiceRow(inv) {
  const p = invoicePill(inv);
  const late = !inv.paid && inv.overdue;
  return '<a class="card row' + (late ? " late" : "") + '" href="#/inv/' + encodeURIComponent(inv.id) + '">' +
    '<div class="top"><span>Invoice ' + esc(inv.no) + "</span><span>" + esc(money(inv.total)) + "</span></div>" +
    '<div class="muted">' + esc(fmtDate(String(inv.date || "").slice(0, 10))) + (inv.site ? " · " + esc(inv.site) : "") +
    (inv.po ? " · PO " + esc(inv.po) : "") + "</div>" +
    '<div><span class="pill ' + p.cls + '">' + esc(p.text) + "</span> " + esc(dueLine(inv)) + "</div></a>";
}

screen("inv", {
  async draw(main, route, token) {
    if (route[0]) return drawInvoice(main, route[0], token);
    head("Invoices", true);
    const a = await loadInto(main, token, () => getC("/api/invoices"));
    if (!a) return;
    const list = Array.isArray(a.invoices) ? a.invoices : [];
    if (!list.length) {
      main.innerHTML = '<div class="card">No invoices yet.</div>';
      return;
    }
    const s = invoiceSums(list);
    const summary = s.unpaid
      ? '<div class="card"><div class="muted">Not paid yet</div><div class="big">' + esc(money(s.owed)) + "</div><div>" +
        s.unpaid + (s.unpaid === 1 ? " invoice" : " invoices") +
        (s.overdue ? " · " + s.overdue + " overdue · " + esc(money(s.overdueOwed)) : "") + "</div></div>"
      : '<div class="card"><span class="pill ok">Everything is paid</span></div>';
    const unpaid = list.filter((i) => !i.paid);
    const paid = list.filter((i) => i.paid);
    main.innerHTML = summary +
      (unpaid.length ? '<h2 class="section">Unpaid</h2>' + unpaid.map(invoiceRow).join("") : "") +
      (paid.length ? '<h2 class="section">Paid</h2>' + paid.map(invoiceRow).join("") : "");
  },
});

async function drawInvoice(main, id, token) {
  head("Invoice", "#/inv");
  const a = await loadInto(main, token, () => getC("/api/invoices?id=" + encodeURIComponent(id)));
  if (!a) return;
  const inv = a.invoice || {};
  const co = a.company || {};
  const p = invoicePill(inv);
  head("Invoice " + inv.no, "#/inv");
  const lines = (Array.isArray(inv.lines) ? inv.lines : []).map((l) => "<tr><td>" + esc(l.text) +
    (l.no ? '<div class="muted">' + esc(l.no) + "</div>" : "") + '</td><td class="n">' + esc(l.qty) + '</td><td class="n">' +
    esc(money(l.price)) + '</td><td class="n">' + esc(money(lineAmount(l))) + "</td></tr>").join("");
  let status = "";
  if (inv.paid) {
    status = '<div class="status">Paid' + (inv.paid.date ? " " + esc(fmtDate(inv.paid.date)) : "") + " - thank you.</div>";
  } else if (inv.due) {
    status = '<div class="status' + (inv.overdue ? " bad" : "") + '">' + (inv.overdue ? "Overdue" : "Current") + " - " +
      esc(dueLine(inv)) + " (terms: " + esc(inv.terms) + ")</div>";
  }
  const owed = owedOf(inv);
  main.innerHTML = '<div class="card"><h2>Invoice ' + esc(inv.no) + ' <span class="pill ' + p.cls + '">' + esc(p.text) + "</span></h2>" +
    "<div>" + esc(co.name) + (co.phone ? ' · <a href="' + esc(telHref(co.phone)) + '">' + esc(co.phone) + "</a>" : "") + "</div>" +
    "<div>" + esc(ME.name) + (inv.site ? " · " + esc(inv.site) : "") + "</div>" +
    '<div class="muted">' + esc(fmtDate(String(inv.date || "").slice(0, 10))) + " · Work order #" + esc(inv.orderNo) +
    (inv.po ? " · PO " + esc(inv.po) : "") + "</div></div>" +
    '<div class="card"><table class="lines"><thead><tr><th>Description</th><th class="n">Qty</th><th class="n">Price</th><th class="n">Amount</th></tr></thead><tbody>' +
    lines + '</tbody><tfoot><tr><td colspan="3">Subtotal</td><td class="n">' + esc(money(inv.subtotal)) + "</td></tr>" +
    '<tr><td colspan="3">Sales tax' + (inv.taxExempt ? " (exempt)" : "") + '</td><td class="n">' + esc(money(inv.tax)) + "</td></tr>" +
    '<tr><th colspan="3">Total</th><th class="n">' + esc(money(inv.total)) + "</th></tr></tfoot></table>" +
    (inv.notes ? '<p class="work">' + esc(inv.notes) + "</p>" : "") + status + "</div>" +
    '<div class="actions">' + (!inv.paid && inv.payable ? '<button class="main" id="pay">💳 Pay ' + esc(money(owed)) + " now</button>" : "") +
    '<button id="pdf">📄 View, save or print</button><button id="ask">💬 Ask about this invoice</button></div>';
  const pay = $("pay");
  if (pay) {
    pay.addEventListener("click", async () => {
      const label = pay.textContent;
      pay.disabled = true;
      pay.textContent = "Opening secure checkout…";
      try {
        const r = await api("/api/pay?id=" + encodeURIComponent(inv.id));
        location.href = r.url;
      } catch (err) {
        pay.disabled = false;
        pay.textContent = label;
        toast(err.message);
      }
    });
  }
  const title = "Invoice " + inv.no;
  $("pdf").addEventListener("click", () => viewDoc("/api/invoice.pdf?id=" + encodeURIComponent(inv.id), title, title + ".pdf"));
  $("ask").addEventListener("click", () => askOffice("About invoice " + inv.no + ": "));
}
