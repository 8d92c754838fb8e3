  // --- The maintenance report card of a government job --------------------------------------------
  // The shared screen (maint.js) with the phone's hooks: requests through the app's call, the PDF
  // view with its e-mail panel, the e-mail route of the field program.

  var MRC = { asked: {}, has: {} };
  function mrLabel(id) { return MRC.has[id] ? "📋 Open the Maintenance Report ✓" : "📋 Maintenance Report"; }
  function mrRelabel(id) {
    var b = document.getElementById("mrOpen");
    if (b && b.getAttribute("data-order") === id) b.textContent = mrLabel(id);
  }
  // The first showing of an order's card in a run asks once whether it has a report.
  function mrAsk(o) {
    if (MRC.asked[o.id]) return;
    MRC.asked[o.id] = true;
    call("GET", "/api/maint?id=" + encodeURIComponent(o.id), null, 20000).then(function (j) {
      if (j && isObj(j.report)) { MRC.has[o.id] = true; mrRelabel(o.id); }
    }, function () {});
  }
  function mrOpen(o) {
    if (typeof MR === "undefined") return;
    var inv = (o.invoice && !isObj(o.invoice.void) && o.invoice) || {};
    var sys = findSystem(o.systemId);
    MR.open({
      id: o.id, me: S.me,
      get: function (addr) { return call("GET", addr, null, 20000); },
      post: function (addr, body) { return call("POST", addr, body, 20000); },
      email: function (id, to, subject, body) {
        return call("POST", "/api/maint/email", { id: id, to: to, subject: subject, body: body }, 120000).then(function () { return "✓ Sent to " + to + "."; });
      },
      pdf: function (id) {
        var name = "Maintenance Report " + (textOf(inv.no) || textOf(o.no) || o.id);
        openPdfView(id, name, { url: RVB + "/api/maint.pdf?id=" + encodeURIComponent(id), what: "maintenance report",
          sub: sys ? textOf(sys.customer) : textOf(o.cust && o.cust.name), mail: "/api/maint/email" });
      },
      onSaved: function () { MRC.has[o.id] = true; mrRelabel(o.id); },
    });
  }
  addWoCard(function (o) {
    if (typeof MR === "undefined" || !MR.govJob(o, findSystem(o.systemId))) return null;
    var st = textOf(o.status);
    if (st === "cancel" || !(RvWork.assigned(o, S.me) || st === "done")) return null;
    mrAsk(o);
    var b = button(mrLabel(o.id), function () { mrOpen(o); });
    b.id = "mrOpen";
    b.setAttribute("data-order", o.id);
    return el("div", { class: "card", id: "mrCard" }, el("h3", "", "📋 Maintenance Report"),
      el("p", "muted", "Government job: what you did on each lock (manufacturer, type, serial #, location, container class or door, problems, maintenance), with the invoice. Saved with this work order; PDF and email to the customer."),
      b);
  });
