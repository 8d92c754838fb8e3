  // --- A finished invoice: paid records, whether it reached the customer, unsent warnings -------

  // The office's paid records by work order id, loaded when first needed and again when the
  // revision feed's paidRev moves on; failures are ignored.
  var PAID = { map: {}, rev: "", loaded: false, busy: false };
  function paidLoad(force) {
    if (PAID.busy || (PAID.loaded && !force)) return;
    PAID.busy = true;
    call("GET", "/api/invoice/paidall").then(function (j) {
      PAID.map = isObj(j && j.paid) ? j.paid : {};
      PAID.rev = textOf(j && j.rev);
      PAID.loaded = true;
    }, function () {}).then(function () { PAID.busy = false; bgRedraw(); });
  }
  function paidOf(id) { return PAID.loaded && isObj(PAID.map[id]) ? PAID.map[id] : null; }
  function paidRevSeen(rev) { if (PAID.loaded && textOf(rev) !== PAID.rev) paidLoad(true); }

  function markMoment(at) {
    var d = new Date(textOf(at));
    return isNaN(d.getTime()) ? textOf(at) : d.toLocaleString(undefined, { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" });
  }
  // Posts the sent mark or its undo (never queued) and redraws with the office's order.
  function postSent(o, sent) {
    return call("POST", "/api/invoice/sent", { id: o.id, sent: sent }).then(function (j) {
      takeOrder(j.order);
      drawRoute(true);
      toast(sent ? "📨 Marked as sent to the customer." : "Marked as not sent yet.");
    }, function (err) {
      toast(err.status ? err.message : "Not saved - no connection to the office.", "bad");
    });
  }
  // The line that says whether the invoice reached the customer, with its mark or undo.
  function sentLine(o, inv) {
    var box = el("div", { id: "invSent" }), paid = paidOf(o.id);
    if (isObj(inv.sent)) {
      var s = inv.sent, to = Array.isArray(s.to) ? s.to.map(textOf).filter(Boolean) : [];
      var how = s.how === "email" ? " - emailed" + (to.length ? " to " + to.join(", ") : "") : " - marked by " + textOf(s.by);
      var p = el("p", "", "📨 Sent to the customer " + markMoment(s.at) + how + " ");
      var undo = el("a", { href: "#", id: "invSentUndo" }, "undo");
      undo.addEventListener("click", function (e) {
        e.preventDefault();
        if (confirm("Mark this invoice as NOT sent to the customer yet?")) postSent(o, false);
      });
      p.appendChild(undo);
      box.appendChild(p);
      return box;
    }
    if (paid) return null;
    var late = RvWork.invLate(inv, paid, Date.now());
    if (late) {
      box.appendChild(el("p", { class: "err", id: "invLate" }, "📨 Not sent to the customer yet - it was made " + markMoment(inv.date) +
        ". Email it with 📄 PDF / Email, or mark it sent if it went another way."));
    }
    var b = button("📨 Mark as sent to the customer", function () { b.disabled = true; postSent(o, true).then(function () { b.disabled = false; }); },
      late ? "btn bad" : "btn plain");
    b.id = "invSentMark";
    box.appendChild(b);
    return box;
  }

  // Home: my own invoices left unsent for more than two business days.
  addHomeCard(function () {
    paidLoad(false);
    var me = textOf(S.me).trim().toLowerCase();
    var late = (S.data.orders || []).filter(function (o) {
      var inv = RvWork.liveInvoice(o);
      if (!inv) return false;
      var mine = RvWork.assigned(o, S.me) || textOf(inv.tech).trim().toLowerCase() === me;
      return mine && RvWork.invLate(inv, paidOf(o.id), Date.now());
    });
    if (!PAID.loaded || !late.length) return null;
    var c = el("div", { class: "card warn", id: "homeUnsent" });
    c.appendChild(el("p", "", "📨 " + late.length + " invoice" + (late.length > 1 ? "s" : "") +
      " not sent to the customer yet (more than two business days):"));
    var ul = el("ul", "list");
    late.forEach(function (o) {
      var inv = RvWork.liveInvoice(o);
      ul.appendChild(el("li", "", el("a", { href: "#/wo/" + encodeURIComponent(o.id) }, "Invoice " + textOf(inv.no) + " - " + orderTitle(o))));
    });
    c.appendChild(ul);
    return c;
  });
