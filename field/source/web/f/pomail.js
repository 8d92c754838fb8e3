  // --- A purchase order and its e-mail to the vendor -----------------------------------------------

  var PO_NOT_SET_UP = "Email isn't set up on the office PC yet (Tessary Rovarin's Setup page > Email for invoices).";
  var PO_NO_SIGNAL = "Not sent - no connection to the office. Try again when you have signal.";

  // The e-mail sheet of one purchase order; done runs when it closes (sent or not). Sent straight
  // to the office, never through the outbox: an e-mail typed with no signal is not kept.
  function poMailOpen(po, done) {
    var finish = function () { dlg.close(); dlg.remove(); if (done) done(); };
    var vendor = textOf(po.vendorName || po.vendor).trim();
    var dlg = el("dialog", { id: "poMail", class: "card" });
    var title = el("h2", {}, "Getting the email ready\u2026");
    var line = el("p", { class: "muted", id: "pmFrom" });
    var to = el("input", { type: "email", id: "pmTo", placeholder: "orders@vendor.com", autocomplete: "email" });
    var subject = el("input", { type: "text", id: "pmSubject" });
    var body = el("textarea", { id: "pmBody", rows: "8" });
    var note = el("p", { class: "err", id: "pmNote" });
    var pdf = el("a", { href: RVB + "/api/po.pdf?id=" + encodeURIComponent(po.id), target: "_blank", rel: "noopener" }, po.id + ".pdf");
    var send = el("button", { type: "button", id: "pmSend", class: "btn" }, "\u2709\ufe0f Send");
    var cancel = el("button", { type: "button", class: "btn plain" }, "Cancel");
    send.disabled = true;
    cancel.addEventListener("click", finish);
    [title, line, labelled("To", to), labelled("Subject", subject), labelled("Message", body), pdf, note].forEach(function (n) { dlg.appendChild(n); });
    var row = el("div", { class: "row" });
    row.appendChild(cancel);
    row.appendChild(send);
    dlg.appendChild(row);
    document.body.appendChild(dlg);
    dlg.showModal();
    var wasDraft = !po.status || po.status === "draft";

    call("GET", "/api/po/email?id=" + encodeURIComponent(po.id)).then(function (d) {
      vendor = textOf(d.vendor).trim() || vendor;
      title.textContent = "\u2709\ufe0f Email " + po.id + (vendor ? " to " + vendor : "");
      to.value = textOf(d.to);
      subject.value = textOf(d.subject);
      body.value = textOf(d.body);
      if (d.ready) {
        line.textContent = "Sent from " + (textOf(d.from) || "the office email") + ", with the purchase order's PDF attached. " +
          "The purchase order is marked Ordered once it is sent.";
        send.disabled = false;
      } else {
        line.className = "err";
        line.textContent = PO_NOT_SET_UP;
      }
      (to.value ? body : to).focus();
    }, function (err) {
      if (err && err.signin) { finish(); signIn({ anyPin: true }); return; }
      title.textContent = "\u2709\ufe0f Email " + po.id + (vendor ? " to " + vendor : "");
      note.textContent = err && err.status ? err.message : PO_NO_SIGNAL;
    });

    send.addEventListener("click", function () {
      if (!to.value.trim()) { note.textContent = "Type the vendor's email address."; to.focus(); return; }
      note.textContent = "";
      send.disabled = true;
      send.textContent = "Sending\u2026";
      call("POST", "/api/po/email", { id: po.id, to: to.value, subject: subject.value, body: body.value }, 90000).then(function () {
        var text = to.value.trim();
        finish();
        toast(["\u2709\ufe0f ", el("b", "", po.id), " emailed to " + text + "." + (wasDraft ? " Marked as ordered." : "")]);
        if (route().screen === "po" || route().screen === "pos") drawRoute(true);
      }, function (err) {
        send.disabled = false;
        send.textContent = "\u2709\ufe0f Send";
        if (err && err.signin) { finish(); signIn({ anyPin: true }); return; }
        note.textContent = err && err.status ? err.message : PO_NO_SIGNAL;
      });
    });
  }
  // The sheets of several purchase orders (a save split by vendor), the next when one closes.
  function poMailEach(list) {
    var rest = (list || []).slice();
    (function next() { if (rest.length) poMailOpen(rest.shift(), next); })();
  }

  var PO_LABELS = { draft: "Draft", ordered: "Ordered", partial: "Partly received", received: "Received", cancel: "Cancelled" };
  // One purchase order, read only: its lines, the PDF and the e-mail when the features allow it.
  SCREENS.po = { draw: function (main, r) {
    var id = r.args[0] || "";
    setTitle("PO " + id);
    var card = el("div", "card");
    card.appendChild(el("p", "muted", "Loading\u2026"));
    app.appendChild(card);
    call("GET", "/api/po?id=" + encodeURIComponent(id)).then(function (j) {
      var po = (j.pos || [])[0];
      card.textContent = "";
      if (!po) { card.appendChild(el("p", "err", "Purchase order " + id + " wasn't found.")); return; }
      card.appendChild(el("h2", "", po.id));
      card.appendChild(el("p", "", PO_LABELS[po.status] || PO_LABELS.draft));
      var vendor = textOf(po.vendorName || po.vendor).trim();
      card.appendChild(el("p", "muted", vendor ? "Vendor: " + vendor : "No vendor picked"));
      var ul = el("ul", "list");
      (po.lines || []).forEach(function (l) {
        if (!textOf(l && l.text).trim()) return;
        ul.appendChild(el("li", "", (Number(l.qty) > 0 ? l.qty + " \u00d7 " : "") + l.text));
      });
      card.appendChild(ul);
      var pdf = el("a", { href: RVB + "/api/po.pdf?id=" + encodeURIComponent(po.id), target: "_blank", rel: "noopener" }, po.id + ".pdf");
      card.appendChild(pdf);
      if (S.opts.sendPO && (po.status === "draft" || po.status === "ordered" || !po.status)) {
        var b = button("\u2709\ufe0f Email to vendor", function () { poMailOpen(po); }, po.status === "ordered" ? "btn plain" : "btn");
        b.id = "poEmail";
        if (!textOf(po.vendorId).trim()) {
          b.disabled = true;
          card.appendChild(el("p", "muted", "Pick the vendor first"));
        }
        card.appendChild(b);
      }
    }, function (err) {
      card.textContent = "";
      card.appendChild(el("p", "err", err.message));
    });
  } };
