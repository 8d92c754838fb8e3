// The invoice editor of a work order: sections, descriptions, quantities and prices in dollars,
// the sales tax box and "What changed". The lines are checked and priced by the shared invoice
// rules; a failed save keeps the editor open with what was typed.

const INV_SECTIONS = PICK.SECTIONS.map((x) => [x.key, x.label]);
// The price list and the names typed before, loaded once a session.
const INVPICK = { prices: null, typed: {}, loading: null };

function invPickLoad() {
  if (INVPICK.prices || INVPICK.loading || !hasServer) return INVPICK.loading || Promise.resolve();
  INVPICK.loading = (async () => {
    const pr = await api("/api/parts").then((r) => (r.ok ? r.json() : null)).catch(() => null);
    const tp = await api("/api/fieldparts").then((r) => (r.ok ? r.json() : null)).catch(() => null);
    INVPICK.prices = isObj(pr) ? (isObj(pr.data) ? pr.data : pr) : {};
    INVPICK.typed = isObj(tp) ? tp : {};
    INVPICK.loading = null;
  })();
  return INVPICK.loading;
}

const invItemsOf = (cat) => PICK.sectionItems(cat, INVPICK.prices || {}, INVPICK.typed);

// Descriptions not offered yet are sent to be offered next time; a failure is ignored.
function invRemember(lines) {
  const want = PICK.toRemember(lines, invItemsOf);
  if (!Object.keys(want).length) return;
  api("/api/customtasks", { method: "POST", body: want }).then((r) => (r.ok ? r.json() : null)).then((j) => { if (isObj(j)) INVPICK.typed = j; }).catch(() => {});
}

if (typeof document !== "undefined") {
  Object.assign(shell, {
    // Edits the order's invoice, or with `making` makes one for it.
    async invEditor(o, making) {
      const locked = making ? "" : shell.invLockedText(o);
      if (locked) return toast(locked, "bad");
      // A new invoice may take its lines from a quote: wait for the quote list first.
      for (let n = 0; making && hasServer && can("quotes") && !Array.isArray(board.quotes) && n < 40; n++) await new Promise((ok) => setTimeout(ok, 150));
      // The offers come with the price list: drawn once it is here, so no redraw replaces the
      // fields or the buttons under a typing or clicking user.
      await invPickLoad();
      const sys = sysById(o.systemId);
      const exempt = !!(sys ? sys.taxExempt === true : isObj(o.cust) && o.cust.taxExempt === true);
      const i = making ? { no: "", lines: [], total: 0, taxExempt: exempt } : o.invoice;
      const rate = INV_DESK.rate(i);
      const dollars = (c) => (Number.isFinite(Number(c)) ? (Math.round(Number(c)) / 100).toFixed(2) : "");
      const st = {
        rows: (Array.isArray(i.lines) ? i.lines : []).filter(isObj).map((l) => ({ cat: str(l.cat) || "labor", text: str(l.text), qty: invQty(l.qty), price: dollars(l.price), no: str(l.no) })),
        taxable: making ? !exempt : !!i.taxable && !i.taxExempt, note: "",
      };
      const quote = making ? INVD.quoteFor(o, board.quotes) : null;
      const fromQuote = quote ? INVD.fromQuote(quote, exempt) : null;
      if (fromQuote) Object.assign(st, { rows: fromQuote.rows, taxable: fromQuote.taxable });
      else if (making) st.rows = INVR.startLines(o, WCR.isKeyOrder(str(o.type)));
      const start = JSON.stringify(st);
      const body = h("div", { class: "sheetbody inveditor", style: { maxWidth: "820px" } });
      const onKey = (e) => e.key === "Escape" && (e.preventDefault(), tryClose());
      const close = () => {
        document.removeEventListener("keydown", onKey, true);
        sheet.remove();
      };
      const tryClose = () => (JSON.stringify(st) === start || confirm("Close without saving the changes?")) && close();
      const sheet = h("div", { class: "sheet", role: "dialog", "aria-label": making ? "Invoice for work order " + str(o.no) : "Edit invoice " + str(i.no) }, body);
      const msg = h("p", { class: "msg bad", role: "alert", hidden: true });
      const totalsEl = h("div", { class: "invedtotals" });
      const showTotals = () => {
        const lines = st.rows.map((r) => {
          const q = INVR.qtyOf(r.qty);
          const p = dollarsAsCents(r.price, { negative: false });
          return { amount: Number.isFinite(q) && Number.isFinite(p) ? lineCents(q, p) : 0 };
        });
        const t = INVR.totals(lines, st.taxable, rate);
        totalsEl.textContent = "Subtotal " + money(t.subtotal) + " \u00b7 Sales tax " + money(t.tax) + " \u00b7 Total " + money(t.total) + (making ? "" : " (it was " + money(i.total) + ")");
      };
      const draw = () => {
        const table = h("table", { class: "list" }, h("thead", {}, h("tr", {}, ["Section", "Description", "Qty", "Price ($)", ""].map((x) => h("th", {}, x)))));
        const tb = h("tbody", {});
        st.rows.forEach((r, n) => {
          const items = invItemsOf(r.cat);
          const listId = "invOffers" + n;
          tb.appendChild(h("tr", { dataset: { line: String(n) } },
            h("td", {}, h("select", { "aria-label": "Section", onchange: (e) => ((r.cat = e.target.value), draw()) }, INV_SECTIONS.map(([k, l]) => h("option", { value: k, selected: r.cat === k }, l)))),
            h("td", {}, h("input", { class: "invtext", "aria-label": "Description", maxlength: 200, list: listId, value: r.text,
              placeholder: "Pick a " + PICK.SECTIONS.find((x) => x.key === r.cat).word + " or type your own", oninput: (e) => {
                r.text = e.target.value;
                const hit = PICK.sectionHit(items, r.text);
                if (hit && hit.price !== null) {
                  r.no = hit.no || "";
                  r.price = dollars(hit.price);
                  const price = e.target.closest("tr").querySelector(".invprice");
                  if (price) price.value = r.price;
                  showTotals();
                }
              } }),
            h("datalist", { id: listId }, items.map((it) => h("option", { value: it.name }, PICK.offerLabel(it, money)))), r.no ? h("div", { class: "muted small" }, "Part # " + r.no) : null),
            h("td", {}, h("input", { class: "invqty", "aria-label": "Quantity", inputmode: "decimal", size: 6, value: r.qty, oninput: (e) => ((r.qty = e.target.value), showTotals()) })),
            h("td", {}, h("input", { class: "invprice", "aria-label": "Price", inputmode: "decimal", size: 10, value: r.price, oninput: (e) => ((r.price = e.target.value), showTotals()) })),
            h("td", {}, h("button", { type: "button", class: "btn small", "aria-label": "Remove line", onclick: () => (st.rows.splice(n, 1), draw()) }, "\u2715"))));
        });
        table.appendChild(tb);
        const pct = Math.round(rate * 10000) / 100;
        body.replaceChildren(...liveKids(h("h3", {}, making ? "\u{1F9FE} Invoice for work order " + str(o.no) : "\u270E Edit invoice " + str(i.no)),
          isObj(i.signature) ? h("p", { class: "hint" }, "The customer signed this invoice for " + money(isObj(i.edited) && typeof i.edited.signedTotal === "number" ? i.edited.signedTotal : i.total) +
            ". The signature stays on it, noted as signed before the edit.") : null,
          fromQuote ? h("p", { class: "hint", id: "invFromQuote" }, fromQuote.notice) : null,
          table,
          h("button", { type: "button", class: "btn small", id: "invAddLine", onclick: () => (st.rows.push({ cat: "part", text: "", qty: "1", price: "", no: "" }), draw()) }, "+ Add line"),
          h("label", {}, h("input", { type: "checkbox", id: "invTax", checked: st.taxable, disabled: !!i.taxExempt, onchange: (e) => ((st.taxable = e.target.checked), showTotals()) }),
            " Charge sales tax (" + pct + "%)"),
          making ? null : h("label", {}, "What changed", h("input", { id: "invNote", maxlength: 300, value: st.note, oninput: (e) => (st.note = e.target.value) })),
          totalsEl, msg,
          h("div", { class: "row", style: { justifyContent: "flex-end" } }, h("button", { type: "button", class: "btn", onclick: tryClose }, "Discard"),
            making ? [h("button", { type: "button", class: "btn primary", id: "invMakeDone", onclick: () => make(false) }, "\u{1F9FE} Save invoice and complete the work order"),
              h("button", { type: "button", class: "btn", id: "invMakeSend", onclick: () => make(true) }, "\u{1F4E8} Save invoice and send to customer")]
              : h("button", { type: "button", class: "btn primary", id: "invSave", onclick: save }, "\u{1F4BE} Save invoice"))));
        showTotals();
      };
      const save = async () => {
        msg.hidden = true;
        const c = INVR.checkLines(st.rows, false);
        if (c.error) return ((msg.textContent = c.error), (msg.hidden = false));
        const no = str(i.no);
        const r = await shell.invChange(o.id, (x, at, by) => {
          if (!isObj(x.invoice)) return "This work order has no invoice.";
          const lockNow = shell.invLockedText(x);
          if (lockNow) return lockNow;
          invHistory(x, INVD.fix.edit(x.invoice, no, c.lines, st.taxable, rate, st.note, at, by), at, by);
          return "";
        });
        if (r.error) return ((msg.textContent = r.error), (msg.hidden = false));
        close();
        invRemember(c.lines);
        toast("Invoice " + no + " saved.");
        render();
      };
      const make = async (send) => {
        msg.hidden = true;
        const fail = (text) => ((msg.textContent = text), (msg.hidden = false));
        const c = INVR.checkLines(st.rows, true);
        if (c.error) return fail(c.error);
        const now = orderById(o.id) || o;
        if (isObj(now.invoice) && !now.invoice.void) return fail("This work order already has invoice " + str(now.invoice.no) + " (made on another computer or phone).");
        if ((sys ? sys.poRequired === true : isObj(o.cust) && o.cust.poRequired === true) && !str(now.po).trim()) {
          return fail("This customer requires a PO # - type it on the work order first, then make the invoice.");
        }
        const unsigned = send ? [] : BOARD.unsignedDocs(now);
        if (unsigned.length && !confirm(unsigned.join(", ") + " isn't signed yet. Complete the work order anyway?")) return;
        const nr = await api("/api/nextno?kind=inv&order=" + encodeURIComponent(str(o.no)) + "&id=" + encodeURIComponent(o.id), { method: "POST" });
        const nj = nr.ok ? await nr.json().catch(() => null) : null;
        if (!nj || !str(nj.no)) return fail("Couldn't get the invoice number: " + ((!nr.ok && (await errText(nr))) || "no answer"));
        const no = str(nj.no);
        const t = INVR.totals(c.lines, st.taxable, rate);
        const r = await shell.invChange(o.id, (x, at, by) => {
          if (isObj(x.invoice) && !x.invoice.void) return "This work order got invoice " + str(x.invoice.no) + " on another computer or phone first.";
          x.invoice = { no, date: at, tech: by, lines: c.lines, subtotal: t.subtotal, tax: t.tax, total: t.total, taxable: st.taxable, taxExempt: exempt, taxRate: rate,
            note: "Amounts in cents", source: "Zuriredu", auto: false };
          if (str(x.po).trim()) x.invoice.po = str(x.po).trim();
          if (send) x.invoice.prebill = true;
          else x.status = "done";
          invHistory(x, send ? "Invoice " + no + " made in Zuriredu before the work was done - " + money(t.total) + " (billed early; the work order stays open)"
            : "Invoice " + no + " made in Zuriredu - " + money(t.total), at, by);
          return "";
        });
        if (r.error) return fail(r.error);
        close();
        invRemember(c.lines);
        toast("\u{1F9FE} Invoice " + no + " saved.");
        render();
        if (send) shell.invoicePick(r.order, "mail");
      };
      draw();
      document.addEventListener("keydown", onKey, true);
      document.body.appendChild(sheet);
    },
  });
}
