  // --- One work order: "What was done" ---------------------------------------------------------

  function invoiceLine(inv, paid) {
    var p = el("p", { id: "woInvoice" }, "🧾 Invoice " + textOf(inv.no) + " · " + money(inv.total));
    if (paid) p.appendChild(pill("✅ Paid", "good"));
    return p;
  }

  // The card's pieces (RvWork.donePieces) for the order; null when there is nothing to show.
  function doneCard(o) {
    var pieces = RvWork.donePieces(o, S.me);
    if (!pieces.length) return null;
    var inv = RvWork.liveInvoice(o), card = el("div", { class: "card", id: "woDone" }, el("h3", "", "What was done"));
    var msg = el("p", { class: "err", id: "doneMsg", role: "status" });
    var afterDone = function (a) { if (a) toast(a === "queued" ? RvOffline.actLabel(o, "done") + " - saved on this phone." : "Work order completed."); };
    pieces.forEach(function (k) {
      if (k === "prebilled") {
        card.appendChild(invoiceLine(inv));
        card.appendChild(el("p", "muted", "The office billed the customer before the work; completing keeps that invoice."));
        var note = el("textarea", { id: "doneNote", rows: "3", "aria-label": "What you did" });
        card.appendChild(note);
        var b = button("✓ Complete - already billed", function () {
          b.disabled = true;
          woAct(o, "done", { note: note.value.trim() }, "doneMsg").then(function (a) { b.disabled = false; afterDone(a); });
        });
        b.id = "donePrebilled";
        card.appendChild(b);
      } else if (k === "complete") {
        card.appendChild(lineEditor(o));
        var ci = button("🧾 Complete to invoice", function () {
          if (!linesOf(o.id).length) { msg.textContent = "Add at least one line item for what you did first."; return; }
          location.hash = "#/inv/" + encodeURIComponent(o.id);
        });
        ci.id = "doneInvoice";
        card.appendChild(ci);
      } else if (k === "keysOnly") {
        card.appendChild(keysGiven(o, afterDone));
      } else if (k === "followup") {
        var fu = button("Needs follow-up", function () { fu.remove(); followUpForm(o, card); }, "btn plain");
        fu.id = "doneFollowUp";
        card.appendChild(fu);
      } else if (k === "invoice") {
        paidLoad(false);
        card.appendChild(invoiceLine(inv, paidOf(o.id)));
        card.appendChild(invoiceTable(o, inv));
        if (inv["void"] === undefined || inv["void"] === null) {
          var pb = paidBox(o, inv);
          if (pb) card.appendChild(pb);
          var em = button(paidRecord(o) ? "✉️ Email paid invoice" : "✉️ Email to customer", function () { invoiceMail(o, inv); }, "btn plain");
          em.id = "invEmail";
          if (!o._paidPending) card.appendChild(em);
          var sl = sentLine(o, inv);
          if (sl) card.appendChild(sl);
        }
      } else if (k === "makeInvoice") {
        card.appendChild(lineEditor(o));
        var mk = button("🧾 Make invoice", function () {
          if (!linesOf(o.id).length) { msg.textContent = "Add at least one line item for what you did first."; return; }
          location.hash = "#/inv/" + encodeURIComponent(o.id);
        }, "btn plain");
        mk.id = "doneMakeInvoice";
        card.appendChild(mk);
      } else if (k === "lastNote") {
        var last = RvWork.completionNote(o);
        if (last) card.appendChild(el("p", { class: "notes", id: "doneLast" }, last));
      }
    });
    card.appendChild(msg);
    return card;
  }

  // Keys handed over on a ready key order that already has an invoice: to whom, the ID tick.
  function keysGiven(o, afterDone) {
    var box = el("div", { id: "keysGiven" });
    var who = el("input", { id: "keysTo", type: "text", maxlength: "120", "aria-label": "Given to" });
    var id = el("input", { id: "keysId", type: "checkbox" });
    box.appendChild(el("label", "field", el("span", "", "Given to (name, or Shipped)"), who));
    box.appendChild(el("label", "check", id, " ID checked"));
    var b = button("🔑 Keys delivered - complete without changing the invoice", function () {
      b.disabled = true;
      woAct(o, "done", { keysOnly: true, given: who.value.trim(), idChecked: id.checked }, "doneMsg").then(function (a) { b.disabled = false; afterDone(a); });
    });
    b.id = "doneKeys";
    box.appendChild(b);
    return box;
  }
