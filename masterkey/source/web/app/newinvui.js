// The new invoice editor under the Invoices tab (rules in newinv.js): opened blank for a customer
// or for nobody yet, or filled in from a work order; saved with the checks in order, and every
// failed step said as "The invoice was not saved: …".

ui.newInv = null;

const niExempt = (d) => {
  const s = d.box.sysId ? sysById(d.box.sysId) : null;
  return !!(s ? s.taxExempt === true : d.box.typed && d.box.typed.taxExempt === true);
};

// A blank invoice for the open customer (or nobody with `other`).
function newInvoice(other) {
  if (ui.newInv && ui.newInv.changed && !confirm("The invoice on screen isn't saved. Start a new one anyway?")) return;
  const cust = other ? null : sysById(data.currentId);
  ui.newInv = { fromId: "", fromNo: "", box: { sysId: cust ? cust.id : "", typed: null, q: "", tax: true }, po: "", notes: "", tax: true,
    lines: [{ cat: "key", text: "", qty: "1", price: "", no: "" }], quote: null, changed: false, saving: false };
  ui.newInv.tax = !niExempt(ui.newInv);
  if (!dlState.priceList) dlLoad();
  showTab("invoices");
}

// The invoice of a work order, filled in from its keys, parts, labor and quote; counts as changed.
// The key lines are priced from the price list and the quote's lines come first, so both are
// waited for: lines built before they are in would stay unpriced.
async function newInvoiceFor(o) {
  if (!hasServer) return toast(esc("Run TessaryBitwell to make invoices."), true);
  if (newInvoiceFor.busy) return;
  newInvoiceFor.busy = true;
  try {
    if (!dlState.priceList) await dlLoad();
    if (orderDocs.quotes === null) loadOrderDocs();
    for (let i = 0; i < 40 && orderDocs.quotes === null; i++) await sleep(150);
  } finally {
    newInvoiceFor.busy = false;
  }
  const s = orderSys(o);
  const found = orderDocs.quotes ? orderQuote(o) : null;
  const quote = found && found.quote ? found.quote : null;
  const lines = invoiceLines(o, s, dlState.priceList, data.specs, quote);
  ui.newInv = { fromId: o.id, fromNo: str(o.no), box: { sysId: o.systemId || "", typed: o.systemId ? null : Object.assign({}, o.cust || {}), q: "", tax: true },
    po: str(o.po), notes: "", tax: true, lines: niRowsOf(lines), quote, changed: true, saving: false };
  ui.newInv.tax = quote ? quote.taxable !== false && !niExempt(ui.newInv) : !niExempt(ui.newInv);
  showTab("invoices");
  toast(esc("\u{1F9FE} Invoice for order #" + str(o.no) + (quote ? " - the lines are from quote " + str(quote.no || quote.id) : "") +
    " - check the lines and prices, then save it."));
}

function niTotals(d) {
  return INVR.totals(d.lines.map((l) => ({ amount: dlAmount(l) })), d.tax && !niExempt(d), NI_RATE);
}

function newInvHTML() {
  const d = ui.newInv;
  const exempt = niExempt(d);
  let h = '<div id="newInv"><div class="row"><button type="button" class="btn" id="niBack">' + esc(d.fromId ? "\u2190 Back to order #" + d.fromNo : "\u2190 All invoices") + "</button></div>" +
    "<h2>New invoice" + (d.fromId ? " for order #" + esc(d.fromNo) : "") + (d.changed ? ' <span class="note" id="niUnsaved">Not saved</span>' : "") + "</h2>";
  if (d.fromId) h += '<p class="note" id="niFrom">' + esc("\u{1F9FE} Made from order #" + d.fromNo + " - check the lines and prices, then save. The invoice is saved on that order (Tessary Zuriredu sees it there too).") + "</p>";
  if (d.quote) {
    const q = d.quote;
    h += '<p class="note" id="niQuote">' + esc("\u{1F4DD} From quote " + str(q.no || q.id) + (str(q.name) ? " - " + str(q.name) : "") + " \u00b7 " + money(q.total) +
      (d.fromId ? " - the lines and prices are from the quote (anything added on the order is after them)." : " - the quote is marked accepted and linked to this invoice when it's saved.")) + "</p>";
  }
  h += '<section class="card"><h3>Customer</h3>' + dlCustomerHTML("ni", d.box, { note: "Not on file - the details are kept on the invoice. Add the customer on the Systems tab to keep them on file." }) +
    '<label>PO / job # <input id="niPo" maxlength="60" value="' + esc(d.po) + '"></label></section>';
  const priced = DL_SECTIONS.some((sec) => dlItems(sec.key).some((it) => typeof it.price === "number"));
  const notice = dlState.error ? dlState.error : dlState.loading ? "Loading the price list\u2026" : dlState.priceList && !priced
    ? "Nothing is priced yet in Tessary Zuriredu (Settings > Pricing) - type the lines and prices in here." : "";
  h += '<section class="card"><h3>Lines</h3>' + (notice ? '<p class="note" id="niPriceNote">' + esc(notice) + "</p>" : "") + dlTableHTML("ni", d.lines, false) +
    '<p><button type="button" class="btn small" id="niAdd">+ Add line</button> <span class="note">Pick the section first, then the description.</span></p>' +
    '<p><label><input type="checkbox" id="niTax"' + (d.tax && !exempt ? " checked" : "") + (exempt ? " disabled" : "") + "> Charge sales tax 8.25%</label>" +
    (exempt ? ' <span class="note">(tax exempt customer)</span>' : "") + '</p><p id="niTotals"></p>' +
    '<label>Notes <span class="note">(printed on the invoice)</span><br><textarea id="niNotes" rows="3" cols="70" maxlength="2000">' + esc(d.notes) + "</textarea></label></section>" +
    '<p class="msg bad" id="niMsg" hidden></p><div class="row"><button type="button" class="btn primary" id="niSave">Save invoice</button> <button type="button" class="btn" id="niSavePrint">Save &amp; print</button> ' +
    '<button type="button" class="btn" id="niSaveMail">Save &amp; email</button> <button type="button" class="btn" id="niDiscard">Discard</button></div></div>';
  return h;
}

function bindNewInv(main) {
  const d = ui.newInv;
  const showTotals = () => {
    const t = niTotals(d);
    const out = $("#niTotals", main);
    if (out) out.textContent = "Subtotal " + money(t.subtotal) + " \u00b7 Sales tax " + money(t.tax) + " \u00b7 Total " + money(t.total);
  };
  const changed = () => {
    d.changed = true;
    const u = $("#niUnsaved", main);
    if (!u) $("#newInv h2", main)?.insertAdjacentHTML("beforeend", ' <span class="note" id="niUnsaved">Not saved</span>');
    showTotals();
  };
  dlBindCustomer(main, "ni", d.box, { changed: () => {
    d.changed = true;
    if (niExempt(d)) d.tax = false;
  }, redraw: () => render() });
  dlBindTable(main, "ni", d.lines, { changed, redraw: () => render() });
  $("#niPo", main)?.addEventListener("input", (ev) => ((d.po = ev.target.value), changed()));
  $("#niNotes", main)?.addEventListener("input", (ev) => ((d.notes = ev.target.value), changed()));
  $("#niTax", main)?.addEventListener("change", (ev) => ((d.tax = ev.target.checked), changed()));
  $("#niAdd", main)?.addEventListener("click", () => {
    d.lines.push({ cat: "part", text: "", qty: "1", price: "", no: "" });
    d.changed = true;
    render();
  });
  const leave = () => {
    if (d.changed && !confirm("Leave this invoice without saving it?")) return;
    ui.newInv = null;
    if (d.fromId) openOrder(d.fromId);
    else render();
  };
  $("#niBack", main)?.addEventListener("click", leave);
  $("#niDiscard", main)?.addEventListener("click", leave);
  $("#niSave", main)?.addEventListener("click", () => saveNewInvoice(main, null));
  $("#niSavePrint", main)?.addEventListener("click", () => saveNewInvoice(main, invPrint));
  $("#niSaveMail", main)?.addEventListener("click", () => saveNewInvoice(main, invMail));
  showTotals();
  if (!d.box.sysId && !d.box.typed && !d.fromId) $("#niCustQ", main)?.focus();
  else $('#niLines [data-dl="text"]', main)?.focus();
}

// A number from the program: kind "wo", or "inv" for the order given.
async function niClaim(kind, o) {
  const q = "/api/nextno?kind=" + kind + (o ? "&order=" + encodeURIComponent(str(o.no)) + "&id=" + encodeURIComponent(o.id) : "");
  const res = await api(q, { method: "POST", body: {} });
  if (!res.ok) throw new Error((await answerError(res)) || "couldn't get a new number");
  const { no } = (await answerJSON(res)) || {};
  if (!str(no)) throw new Error("couldn't get a new number");
  return str(no);
}

// The order as the program has it now, taken into the list; null when it is gone.
async function niFreshOrder(id) {
  const res = await api("/api/order?id=" + encodeURIComponent(id));
  if (res.status === 404) return null;
  if (!res.ok) throw new Error(await answerError(res));
  const j = (await answerJSON(res)) || {};
  if (!j.data || typeof j.data !== "object") return null;
  putOrderCopy(j.data, j.rev);
  return j.data;
}

async function niSaveOnOrder(d, checked, exempt) {
  const o = await niFreshOrder(d.fromId);
  if (!o) throw new Error("order #" + d.fromNo + " is no longer on file");
  if (o.invoice && typeof o.invoice === "object" && !o.invoice.void) throw new Error("order #" + d.fromNo + " already has invoice " + str(o.invoice.no) + " (made on another computer or phone)");
  const no = await niClaim("inv", o);
  const inv = niInvoice(no, checked, d, exempt, nowISO(), lineCents, INVR.totals);
  const po = str(d.po).trim().slice(0, 60);
  if (po) inv.po = po;
  const saved = await saveOrder(o.id, (x) => {
    if (x.invoice && typeof x.invoice === "object" && !x.invoice.void) return;
    x.invoice = inv;
    if (po) x.po = po;
    x.history = orderHistory(x).concat([{ at: nowISO(), by: SHOP_WHO, status: str(x.status), note: niHistoryNote(no, money(inv.total), d.quote && d.quote.id) }]);
  });
  if (!saved) throw new Error("the order could not be saved");
  if (!saved.invoice || str(saved.invoice.no) !== no || saved.invoice.date !== inv.date) throw new Error("the order got an invoice on another computer or phone first");
  return { order: saved, inv };
}

async function niSaveOwn(d, checked, exempt) {
  for (let i = 0; i < 6; i++) {
    const no = await niClaim("wo", null);
    const now = nowISO();
    const inv = niInvoice(no, checked, d, exempt, now, lineCents, INVR.totals);
    const o = niOrder(no, d, inv, now, niHistoryNote(no, money(inv.total), d.quote && d.quote.id), d.quote);
    const res = await api("/api/order?id=" + encodeURIComponent(o.id), { method: "PUT", body: { rev: "", data: o } });
    if (res.ok) {
      const j = (await answerJSON(res)) || {};
      putOrderCopy(j.data && typeof j.data === "object" ? j.data : o, j.rev);
      return { order: orderById(o.id), inv };
    }
    if (res.status !== 409) throw new Error(await answerError(res));
    const j = await answerJSON(res);
    if (j && j.data && typeof j.data === "object") putOrderCopy(j.data, j.rev);
  }
  throw new Error("order numbers keep being taken on another computer - try again");
}

// `then`, when given, prints or e-mails the saved invoice.
async function saveNewInvoice(main, then) {
  const d = ui.newInv;
  if (!d || d.saving) return;
  const say = (text) => {
    const m = $("#niMsg", main);
    m.textContent = text;
    m.hidden = !text;
  };
  const saved = dlLinesForSaving(d.lines);
  let check = niCheck(d, saved, { server: hasServer });
  if (check.ask) {
    if (!confirm(check.ask)) return;
    check = niCheck(d, saved, { server: hasServer, asked: true });
  }
  if (check.stop) return say(check.stop);
  say("");
  d.saving = true;
  $$("#niSave, #niSavePrint, #niSaveMail", main).forEach((b) => (b.disabled = true));
  const exempt = niExempt(d);
  let done;
  try {
    done = d.fromId ? await niSaveOnOrder(d, saved.lines, exempt) : await niSaveOwn(d, saved.lines, exempt);
  } catch (e) {
    d.saving = false;
    $$("#niSave, #niSavePrint, #niSaveMail", main).forEach((b) => (b.disabled = false));
    return say("The invoice was not saved: " + (e && e.message ? e.message : "Tessary Bitwell did not answer"));
  }
  dlRemember(saved.lines);
  ui.newInv = null;
  const total = money(done.inv.total);
  if (d.fromId) {
    openOrder(done.order.id);
    toast("Invoice " + esc(done.inv.no) + " saved on order #" + esc(str(done.order.no)) + " - " + esc(total) + ".");
  } else {
    if (done.order.systemId) data.currentId = done.order.systemId;
    ui.inv.only = !!done.order.systemId;
    ui.inv.open = done.order.id;
    render();
    toast("Invoice " + esc(done.inv.no) + " saved - " + esc(total) + ".");
    if (d.quote) kqInvoiced(d.quote, done.order);
  }
  if (then) then(done.order);
}

// A tab click leaves the new invoice as its own back button does: asked when something was typed.
HOOKS.leaving.push(() => {
  const d = ui.newInv;
  if (!d || ui.tab !== "invoices") return true;
  if (d.changed && !confirm("Leave this invoice without saving it?")) return false;
  ui.newInv = null;
  return true;
});
