// The key shop's quote editor under Quotes: the shared quote rules (quoteedrules.js) for the working
// copy, totals and save body, the shop's customer box and line table (doceditor.js), and the
// status actions. The editor keeps its changes while another tab is shown (the tab is marked).

// The technician choice: "Key shop" for none or any spelling of key shop.
const KQE_SHOP = /^key[ -]?shop$/i;
const kqeTech = (t) => (!str(t).trim() || KQE_SHOP.test(str(t).trim()) ? "Key shop" : str(t).trim());

if (typeof window !== "undefined") {
  KQ.ed = null; // {w, saved (the stored quote or null), box, dirty, saving}
  HOOKS.unsaved.quotes = () => !!(KQ.ed && KQ.ed.dirty);

  const exemptOf = (box) => {
    const s = box.sysId ? sysById(box.sysId) : null;
    return !!(s ? s.taxExempt === true : box.typed && box.typed.taxExempt === true);
  };

  // Opens the editor on q (null: a new quote); `quiet` when called while the screen is being drawn.
  window.kqEdit = (q, quiet) => {
    const w = qeWorking(q, today());
    if (!q) {
      const cur = sysById(data.currentId);
      if (cur) w.systemId = cur.id;
      w.tax = !(cur && cur.taxExempt === true);
    }
    KQ.ed = { w, saved: q || null, box: { sysId: w.systemId, typed: w.systemId ? null : (q ? Object.assign({}, w.cust) : null), q: "", tax: true }, dirty: false, saving: false };
    KQ.open = q ? q.id : "";
    if (!dlState.priceList) dlLoad();
    if (quiet) return;
    if (mainTabOf(ui.tab) !== "quotes") showTab("quotes");
    else render();
  };

  window.kqEditorHTML = () => {
    const d = KQ.ed;
    const w = d.w;
    const exempt = exemptOf(d.box);
    const t = qeTotals(w.lines, w.tax, exempt);
    const priced = DL_SECTIONS.some((sec) => dlItems(sec.key).some((it) => typeof it.price === "number"));
    const notice = dlState.priceList && !priced ? "Nothing is priced yet in Tessary Zuriredu (Settings > Pricing) - type the lines and prices in here." : "";
    const techs = ["Key shop"].concat(kqeTech(w.tech) === "Key shop" ? [] : [kqeTech(w.tech)]);
    return '<section class="card" id="kqEditor"><h3>' + (d.saved ? "Quote " + esc(qlNo(d.saved)) : "New quote") + ' <span class="note" id="kqSaveState">' + (d.dirty ? "Not saved" : d.saved ? "Saved" : "") + "</span></h3>" +
      dlCustomerHTML("kqe", d.box, { isQuote: true, note: "Not on file - the details are kept on the quote. Add the customer on the Systems tab once it's accepted." }) +
      '<p><label>Quote name <input id="kqeName" size="60" maxlength="200" placeholder="e.g. Trinity Bank - new master key system" value="' + esc(w.name) + '"></label></p>' +
      '<p><label>Scope of work<br><textarea id="kqeTitle" rows="3" cols="80" maxlength="4000" placeholder="e.g. Set up a new Medeco master key system: 40 cylinders pinned, 2 master keys, 60 change keys">' + esc(w.title) + "</textarea></label></p>" +
      '<p><label>Technician <select id="kqeTech">' + techs.map((x) => '<option value="' + esc(x) + '"' + (x === kqeTech(w.tech) ? " selected" : "") + ">" + esc(x) + "</option>").join("") + "</select></label> " +
      '<label>Valid until <input type="date" id="kqeValid" value="' + esc(w.validUntil) + '"></label></p>' +
      (notice ? '<p class="note" id="kqePriceNote">' + esc(notice) + "</p>" : "") + dlTableHTML("kqe", w.lines, false) +
      '<p><button type="button" class="btn small" id="kqeAdd">+ Add line</button></p>' +
      '<p><label><input type="checkbox" id="kqeTax"' + (w.tax && !exempt ? " checked" : "") + (exempt ? " disabled" : "") + "> Charge sales tax 8.25%</label>" + (exempt ? ' <span class="note">(tax exempt customer)</span>' : "") +
      '</p><p id="kqeTotals">' + esc("Subtotal " + money(t.subtotal) + " \u00b7 Sales tax " + money(t.tax) + " \u00b7 Total " + money(t.total)) + "</p>" +
      '<p><label>Notes<br><textarea id="kqeNotes" rows="3" cols="80" maxlength="4000">' + esc(w.notes) + "</textarea></label></p>" +
      '<p class="msg bad" id="kqeMsg" hidden></p><div class="row">' + statusButtons(d) + "</div>" +
      (d.saved ? '<p class="note" id="kqeMade">' + esc("Made " + invDateText(d.saved.created) + (kqMadeBy(d.saved) ? " by " + kqMadeBy(d.saved) : "") +
        (str(d.saved.updated) && d.saved.updated !== d.saved.created ? " \u00b7 last changed " + invDateText(d.saved.updated) : "") +
        (str(d.saved.fromOrder) ? " \u00b7 from work order #" + str((orderById(d.saved.fromOrder) || {}).no || d.saved.fromOrder) : "")) + "</p>"
        : '<p class="note" id="kqeHint">Pick the customer, describe the work and add the lines - start typing a description to pick it from Tessary Zuriredu &gt; Settings &gt; Pricing and the price fills in.</p>') +
      "</section>";
  };

  function statusButtons(d) {
    const st = d.saved ? qlStatus(d.saved) : "draft";
    const b = (id, text) => '<button type="button" class="btn" id="' + id + '">' + text + "</button> ";
    let h = '<button type="button" class="btn primary" id="kqeSave">Save</button> ';
    if (st === "draft") h += b("kqeSent", "\u{1F4E8} Mark sent");
    if (st === "draft" || st === "sent") h += b("kqeAccept", "\u2705 Accepted") + b("kqeDecline", "\u274C Declined");
    if (st !== "cancel" && d.saved) h += b("kqeCancel", "\u2298 Cancel quote");
    if ((st === "declined" || st === "cancel") && d.saved) h += b("kqeReopen", "\u21BA Reopen");
    return h;
  }

  // Saves the working copy with status; gives the stored quote, or null with the reason shown.
  async function kqeSave(main, status, extra, notice) {
    const d = KQ.ed;
    const say = (text) => {
      const m = $("#kqeMsg", main);
      if (m) { m.textContent = text; m.hidden = !text; }
      return null;
    };
    const w = Object.assign({}, d.w, { systemId: d.box.sysId || "", cust: d.box.sysId ? {} : Object.assign({}, d.box.typed || {}), tech: kqeTech(d.w.tech) });
    if (!w.id) w.tax = w.tax && !exemptOf(d.box);
    const sys = w.systemId ? sysById(w.systemId) : null;
    const linked = w.orderId ? orderById(w.orderId) : null;
    const built = qeSaveBody(w, status, SHOP_WHO, sys, Object.assign({ orderNo: linked ? str(linked.no) || linked.id : "" }, extra));
    if (built.error) return say(built.error);
    if (!w.orderId) built.body.orderNo = null;
    const check = qeSaveCheck(built.body, status);
    if (check.error) return say(check.error);
    if (check.ask && !confirm(check.ask)) return null;
    const res = await api("/api/quote", { method: "POST", body: built.body }).catch(() => null);
    const j = res ? await answerJSON(res) : null;
    if (res && res.status === 409 && j && j.quote) {
      kqTake(j.quote);
      kqEdit(j.quote);
      return say(str(j.error) || "This quote was changed elsewhere - here it is as stored.");
    }
    if (!res || !res.ok || !j || !j.quote) return say("The quote was not saved: " + (res ? await answerError(res) : "Tessary Bitwell did not answer"));
    kqTake(j.quote, j.rev);
    kqEdit(j.quote);
    toast(notice ? notice(j.quote) : esc("Quote " + qlNo(j.quote) + " saved - " + money(j.quote.total) + "."));
    return j.quote;
  }

  window.kqSaveEd = (main) => kqeSave(main, KQ.ed.saved ? qlStatus(KQ.ed.saved) : "draft");

  window.kqBindEditor = (main) => {
    const d = KQ.ed;
    const w = d.w;
    const changed = () => {
      d.dirty = true;
      const s = $("#kqSaveState", main);
      if (s) s.textContent = "Not saved";
      const t = qeTotals(w.lines, w.tax, exemptOf(d.box));
      const out = $("#kqeTotals", main);
      if (out) out.textContent = "Subtotal " + money(t.subtotal) + " \u00b7 Sales tax " + money(t.tax) + " \u00b7 Total " + money(t.total);
    };
    dlBindCustomer(main, "kqe", d.box, { changed: () => {
      d.dirty = true;
      if (exemptOf(d.box)) w.tax = false;
    }, redraw: () => render() });
    dlBindTable(main, "kqe", w.lines, { changed, redraw: () => render() });
    const field = (id, key) => $(id, main)?.addEventListener("input", (ev) => ((w[key] = ev.target.value), changed()));
    field("#kqeName", "name");
    field("#kqeTitle", "title");
    field("#kqeNotes", "notes");
    field("#kqeValid", "validUntil");
    $("#kqeTech", main)?.addEventListener("change", (ev) => ((w.tech = ev.target.value), changed()));
    $("#kqeTax", main)?.addEventListener("change", (ev) => ((w.tax = ev.target.checked), changed()));
    $("#kqeAdd", main)?.addEventListener("click", () => {
      w.lines.push({ cat: "part", text: "", qty: "1", price: "", no: "" });
      d.dirty = true;
      render();
    });
    const status = () => (d.saved ? qlStatus(d.saved) : "draft");
    $("#kqeSave", main)?.addEventListener("click", () => kqeSave(main, status()));
    $("#kqeSent", main)?.addEventListener("click", () => kqeSave(main, "sent", { statusNote: "Sent to the customer" }));
    $("#kqeAccept", main)?.addEventListener("click", () => {
      const who = prompt("Who accepted the quote?", "");
      if (who === null) return;
      kqeSave(main, "accepted", { statusNote: "Accepted" + (who.trim() ? " by " + who.trim() : "") }, (q) => {
        const o = q.orderId ? orderById(q.orderId) : null;
        return esc("Quote " + qlNo(q) + " accepted. ") + (o ? esc("When the work is done, open work order #" + (str(o.no) || o.id) + " and use ") + "<b>\u{1F9FE} Make Invoice</b> - it uses the quote's lines."
          : "Use <b>\u{1F9FE} Make an invoice from this quote</b> when the work is done.");
      });
    });
    $("#kqeDecline", main)?.addEventListener("click", () => {
      const why = prompt("Why was it declined?", "");
      if (why !== null) kqeSave(main, "declined", { statusNote: "Declined" + (why.trim() ? " - " + why.trim() : "") });
    });
    $("#kqeCancel", main)?.addEventListener("click", () => {
      const why = prompt("Why is the quote cancelled?", "");
      if (why !== null) kqeSave(main, "cancel", { statusNote: "Cancelled" + (why.trim() ? " - " + why.trim() : "") });
    });
    $("#kqeReopen", main)?.addEventListener("click", () => kqeSave(main, "draft", { statusNote: "Reopened" }));
    if (!d.saved && !d.dirty) (d.box.sysId ? $("#kqeName", main) : $("#kqeCustQ", main))?.focus();
  };
}

if (typeof module !== "undefined" && module.exports) module.exports = { kqeTech };
