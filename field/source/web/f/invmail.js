  // --- A finished invoice e-mailed to the customer from the phone -------------------------------

  // The e-mail form: who gets it (asked when a billed company and the job site have their own
  // addresses), an optional note, and the send; the office sends it at once (never queued).
  function invoiceMail(o, inv) {
    var sheet = el("div", { class: "sheet", id: "invMail", role: "dialog", "aria-label": "Email the invoice" });
    var close = function () { sheet.remove(); window.removeEventListener("hashchange", close); };
    window.addEventListener("hashchange", close);
    var form = mailForm(o, inv, { close: close, att: function () { return ""; }, sent: function () { close(); drawRoute(true); } });
    sheet.appendChild(form.card);
    document.body.appendChild(sheet);
    form.focus();
  }
  // opts: close(), att() → the picked keys, sent(answer) once the office sent it; mail: another
  // document's e-mail {path, id, to, file, who, sys} (no attachments; who, when given, the choice
  // of addresses as for an invoice, and sys its customer); or file and route for another document
  // of the order (its file name, its e-mail route). Gives the card, the To box, count(text) for
  // the picked attachments' line and focus().
  function mailForm(o, inv, opts) {
    var m = opts.mail || null, sys = m && m.sys !== undefined ? m.sys : findSystem(o.systemId);
    var file = m ? m.file : opts.file || RvLines.pdfName(inv), who = m ? m.who || { to: textOf(m.to) } : RvLines.mailTo(sys);
    var close = opts.close;
    var card = el("div", "card", el("h2", "", "✉️ Email " + file));
    var to = el("input", { id: "imTo", type: "text", inputmode: "email", autocomplete: "email", "aria-label": "Email to" });
    to.value = who.to || "";
    if (who.choice) {
      var ask = el("div", { id: "imChoice" }, el("p", "", "✉️ This customer has a separate ", el("b", "", "Bill to"), ". Who should get this email?"));
      var site = (sys.customer || "") + (sys.site ? " - " + sys.site : "");
      [["🏢 Bill to · " + textOf(sys.billTo.name), who.choice.bill, "imBill"], ["📍 Job site · " + site, who.choice.site, "imSite"],
        ["Both", who.choice.bill + ", " + who.choice.site, "imBoth"]].forEach(function (c) {
        var b = button(c[0], function () { to.value = c[1]; }, "btn plain");
        b.id = c[2];
        ask.appendChild(el("div", "", b, el("div", "muted", c[1])));
      });
      card.appendChild(ask);
    }
    card.appendChild(el("label", "field", el("span", "", "Email to"), to));
    var note = el("textarea", { id: "imNote", rows: "3", maxlength: "2000", placeholder: "Added to the email above the signature", "aria-label": "Note (optional)" });
    card.appendChild(el("label", "field", el("span", "", "Note (optional)"), note));
    var extra = el("span", { id: "imCount" });
    card.appendChild(el("p", "muted", "Sent from the office email with ", el("b", "", file), " attached.", extra));
    var msg = el("p", { class: "err", id: "imMsg", role: "status" });
    var send = button("✉️ Send", function () {
      if (!to.value.trim()) { msg.textContent = who.choice ? "Pick who gets it - Bill to, Job site or Both." : "Enter the customer's email address."; return; }
      send.disabled = true;
      send.textContent = "Sending…";
      var req = m ? call("POST", m.path, { id: m.id, to: to.value, note: note.value }, 120000)
        : call("POST", opts.route || "/api/invoice/email", { id: o.id, to: to.value, note: note.value, att: opts.att() }, 120000);
      req.then(function (j) {
        if (j.order) takeOrder(j.order);
        send.disabled = false;
        send.textContent = "✉️ Send";
        opts.sent(j);
        toast(["✉️ ", el("b", "", file), " emailed to " + (Array.isArray(j.to) ? j.to.join(", ") : to.value)]);
      }, function (err) {
        send.disabled = false;
        send.textContent = "✉️ Send";
        if (err.signin) return signIn({ anyPin: true });
        msg.textContent = err.status ? err.message || "The email didn't send." : "No connection to the office.";
      });
    });
    send.id = "imSend";
    card.appendChild(msg);
    card.appendChild(el("div", "row", button("Cancel", close, "btn plain"), send));
    return { card: card, to: to, count: function (t) { extra.textContent = t; }, focus: function () { if (!who.choice) to.focus(); } };
  }
