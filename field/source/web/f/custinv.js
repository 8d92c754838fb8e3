  // --- A customer's Invoices tab ------------------------------------------------------------------
  // The customer's invoices with the open receivables beside them, loaded at most every 20 s unless
  // forced; a failed load keeps what was loaded before.

  var CINV = {};
  function custInvLoad(sysId, force) {
    var k = CINV[sysId] = CINV[sysId] || { at: 0, list: null, ar: null, err: "", busy: false };
    if (k.busy || (!force && k.list && Date.now() - k.at < 20000)) return;
    k.busy = true;
    var ar = call("GET", "/api/ar?sys=" + encodeURIComponent(sysId)).then(function (j) { return Array.isArray(j && j.rows) ? j.rows : null; },
      function () { return null; });
    Promise.all([call("GET", "/api/invoices?id=" + encodeURIComponent(sysId)), ar]).then(function (got) {
      k.list = Array.isArray(got[0] && got[0].invoices) ? got[0].invoices : [];
      k.ar = got[1];
      k.err = "";
      k.at = Date.now();
    }, function (err) {
      k.err = (err && err.message) || "The invoices could not be loaded.";
    }).then(function () {
      k.busy = false;
      var r = route();
      if ((r.screen === "s" && r.args[0] === sysId && r.args[1] === "invoices") || (r.screen === "bt" && r.args[1] === "invoices")) drawRoute(true);
    });
  }

  function invoicesTab(sys, card) {
    custInvLoad(sys.id, false);
    paidLoad(false);
    var k = CINV[sys.id];
    var box = el("div", { id: "custInv" });
    card.appendChild(box);
    if (k.err) box.appendChild(el("p", { class: "err", id: "custInvErr" }, k.err + (k.list ? " - showing what was loaded before." : "")));
    if (!k.list) { if (!k.err) box.appendChild(el("p", "muted", "Loading invoices…")); return; }
    if (!k.list.length) {
      box.appendChild(el("p", "muted", "No invoices for this customer yet. Invoices are made with 🧾 Complete to invoice on a work order."));
      return;
    }
    var g = RvLines.invGroups(k.list, k.ar, paidOf);
    box.appendChild(el("p", { id: "custInvSum" }, g.count + " invoice" + (g.count === 1 ? "" : "s") + " · " + money(g.sum)));
    [["Unpaid", g.unpaid], ["Paid", g.paid], ["Cancelled", g.cancelled]].forEach(function (grp) {
      if (!grp[1].length) return;
      box.appendChild(el("h3", "", grp[0] + " (" + grp[1].length + ")"));
      grp[1].forEach(function (x) { box.appendChild(custInvCard(sys, x.e, x.age)); });
    });
  }

  function custInvCard(sys, e, age) {
    var inv = e.invoice;
    var o = ((S.data && S.data.orders) || []).filter(function (w) { return w.id === e.orderId; })[0] ||
      { id: textOf(e.orderId), no: e.orderNo, systemId: sys.id, type: e.type, status: e.status, po: e.po, tech: e.tech, invoice: inv };
    var voided = inv["void"] !== undefined && inv["void"] !== null, paid = paidRecord(o);
    var late = RvWork.invLate(inv, paid, Date.now());
    var d = el("details", { class: "card invcard" + (late ? " late" : ""), "data-order": o.id });
    var head = el("summary", "", el("b", "", "🧾 " + textOf(inv.no) + " · " + money(inv.total)));
    head.appendChild(el("span", "muted", " " + [textOf(inv.date).slice(0, 10), textOf(e.tech), RvWork.typeShort(textOf(e.type))].filter(Boolean).join(" · ")));
    if (voided) head.appendChild(pill("Cancelled", "warn"));
    else if (paid) head.appendChild(pill("✅ Paid", "good"));
    if (age) head.appendChild(pill(age, /Overdue/.test(age) ? "warn" : ""));
    if (late) head.appendChild(pill("📨 Not sent yet", "warn"));
    var texts = RvLines.lineTexts(inv);
    if (texts.length) head.appendChild(el("div", "muted", texts.join(", ")));
    d.appendChild(head);
    d.addEventListener("toggle", function () {
      if (!d.open || d.dataset.drawn) return;
      d.dataset.drawn = "1";
      d.appendChild(invoiceTable(o, inv));
      if (!voided) {
        var pb = paidBox(o, inv);
        if (pb) d.appendChild(pb);
        var sl = sentLine(o, inv);
        if (sl) d.appendChild(sl);
        if (!paid) d.appendChild(button("📄 PDF / Email", function () { openPdfView(o.id, RvLines.pdfName(inv).replace(/\.pdf$/, "")); }, "btn plain"));
      }
      d.appendChild(el("p", "muted", "Work order #" + (o.no || o.id) + (textOf(e.po).trim() ? " · PO " + textOf(e.po) : "")));
    });
    return d;
  }
