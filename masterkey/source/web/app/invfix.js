// Corrections of an existing invoice from the key shop: cancel, restore and the editor. The
// changes are the office's (INVD.fix) written with the key shop as the one who made them, through
// the order's revision-checked save; the editor's line table is the key shop's own.

const invFixNote = (x, note) => {
  x.history = orderHistory(x).concat([{ at: nowISO(), by: SHOP_WHO, status: str(x.status), note }]);
};

async function invCancel(o) {
  const no = str(o.invoice.no);
  const total = money(o.invoice.total);
  const reason = prompt(INVD.fix.cancelAsk(no, total));
  if (reason === null) return;
  if (!reason.trim()) return toast(esc(INVD.fix.noReason), true);
  const saved = await saveOrder(o.id, (x) => {
    if (x.invoice && typeof x.invoice === "object") invFixNote(x, INVD.fix.cancel(x.invoice, no, total, reason, nowISO(), SHOP_WHO));
  });
  if (saved) toast("Invoice " + esc(no) + " cancelled.");
  render();
}

async function invRestore(o) {
  const no = str(o.invoice.no);
  if (!confirm(INVD.fix.restoreAsk(no))) return;
  const saved = await saveOrder(o.id, (x) => {
    if (x.invoice && typeof x.invoice === "object") invFixNote(x, INVD.fix.restore(x.invoice, no));
  });
  if (saved) toast("Invoice " + esc(no) + " restored.");
  render();
}

// The editor's rows from stored lines (cents) and back: the stored ones carry their amount.
const invEditRows = (lines) => (Array.isArray(lines) ? lines : []).filter((l) => l && typeof l === "object")
  .map((l) => ({ cat: str(l.cat || l.section) || "labor", text: str(l.text), qty: dlQtyText(Number(l.qty) || 0), price: ((Math.round(Number(l.price) || 0)) / 100).toFixed(2), no: str(l.no) }));
const invSavedLines = (checked) => checked.map((l) => Object.assign({}, l, { amount: lineCents(l.qty, l.price) }));
// Tax is charged when ticked and the customer is not exempt.
const invTaxed = (ticked, exempt) => !!ticked && !exempt;

function invEditor(o) {
  const i = o.invoice;
  const no = str(i.no);
  const sys = orderSys(o);
  const exempt = !!(i.taxExempt || (sys && sys.taxExempt === true) || (o.cust && typeof o.cust === "object" && o.cust.taxExempt === true));
  const rate = INV_HOOKS.rate(i);
  const st = { rows: invEditRows(i.lines), tax: invTaxed(i.taxable, exempt), note: "" };
  const start = JSON.stringify(st);
  const sheet = el("div", { class: "sheet", role: "dialog", "aria-label": "Edit invoice " + no });
  const body = el("div", { class: "sheetbody inveditor", style: { maxWidth: "860px" } });
  sheet.appendChild(body);
  const close = () => {
    document.removeEventListener("keydown", onKey, true);
    sheet.remove();
  };
  const tryClose = () => (JSON.stringify(st) === start || confirm("Close without saving the changes?")) && close();
  const onKey = (e) => e.key === "Escape" && (e.preventDefault(), tryClose());
  const totals = () => {
    const t = INVR.totals(st.rows.map((r) => ({ amount: dlAmount(r) })), invTaxed(st.tax, exempt), rate);
    const out = $("#ieTotals", body);
    if (out) out.textContent = "Subtotal " + money(t.subtotal) + " \u00b7 Sales tax " + money(t.tax) + " \u00b7 Total " + money(t.total) + " (it was " + money(i.total) + ")";
  };
  const draw = () => {
    const pct = Math.round(rate * 100000) / 1000;
    body.innerHTML = "<h3>" + esc("Edit invoice " + no + " \u00b7 " + (invCustomer(o) || "(no customer)") + " \u00b7 order #" + str(o.no)) + "</h3>" +
      dlTableHTML("ie", st.rows, false) + '<p><button type="button" class="btn small" id="ieAdd">+ Add line</button> <span class="note">Pick the section first, then the description.</span></p>' +
      '<p><label><input type="checkbox" id="ieTax"' + (invTaxed(st.tax, exempt) ? " checked" : "") + (exempt ? " disabled" : "") + "> Charge sales tax " + pct + "%</label>" +
      (exempt ? ' <span class="note">(tax exempt customer)</span>' : "") + "</p>" +
      '<p><label>What changed <input id="ieNote" maxlength="300" size="50" value="' + esc(st.note) + '"></label></p><p id="ieTotals"></p><p class="msg bad" id="ieMsg" hidden></p>' +
      '<div class="row"><button type="button" class="btn" id="ieDiscard">Discard</button> <button type="button" class="btn primary" id="ieSave">Save invoice</button></div>';
    dlBindTable(body, "ie", st.rows, { changed: totals, redraw: draw });
    $("#ieAdd", body).addEventListener("click", () => {
      st.rows.push({ cat: "part", text: "", qty: "1", price: "", no: "" });
      draw();
    });
    $("#ieTax", body).addEventListener("change", (ev) => {
      st.tax = ev.target.checked;
      totals();
    });
    $("#ieNote", body).addEventListener("input", (ev) => (st.note = ev.target.value));
    $("#ieDiscard", body).addEventListener("click", tryClose);
    $("#ieSave", body).addEventListener("click", save);
    totals();
  };
  const fail = (text) => {
    const m = $("#ieMsg", body);
    m.textContent = text;
    m.hidden = false;
  };
  const save = async () => {
    const c = dlLinesForSaving(st.rows);
    if (c.error) return fail(c.error);
    const lines = invSavedLines(c.lines);
    const taxed = invTaxed(st.tax, exempt);
    let total = 0;
    const saved = await saveOrder(o.id, (x) => {
      if (!x.invoice || typeof x.invoice !== "object") return;
      invFixNote(x, INVD.fix.edit(x.invoice, no, lines, taxed, rate, st.note, nowISO(), SHOP_WHO, exempt));
      total = x.invoice.total;
    });
    if (!saved || !saved.invoice || !saved.invoice.edited) return fail("The invoice was not saved - try again.");
    close();
    dlRemember(lines);
    toast("Invoice " + esc(no) + " saved: " + esc(money(total)) + ".");
    render();
  };
  if (!dlState.priceList && !dlState.loading) dlLoad().then(() => sheet.isConnected && draw());
  draw();
  document.addEventListener("keydown", onKey, true);
  document.body.appendChild(sheet);
}

if (typeof module !== "undefined") module.exports = { invEditRows, invTaxed };
