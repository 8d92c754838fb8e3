  // --- The invoice table of a completed work order ----------------------------------------------

  function invoiceTable(o, inv) {
    var box = el("div", { class: "invtable", id: "invTable" }), voided = isObj(inv["void"]);
    if (voided) box.appendChild(el("p", "err", "CANCELLED by the office" + (textOf(inv["void"].reason) ? " - " + textOf(inv["void"].reason) : "")));
    if (isObj(inv.edited)) box.appendChild(el("p", "muted", "✎ Updated by the office " + markMoment(inv.edited.at) + (textOf(inv.edited.note) ? " - " + textOf(inv.edited.note) : "")));
    var table = el("table", "", el("thead", "", el("tr", "", el("th", "", "Description"), el("th", "", "Qty"), el("th", "", "Price"), el("th", "", "Amount"))));
    var body = el("tbody");
    var lines = (Array.isArray(inv.lines) ? inv.lines : []).filter(isObj);
    var cats = RvLines.CATS.map(function (c) { return c[0]; });
    if (lines.some(function (l) { return l.cat; })) {
      lines = lines.map(function (l, i) { return { l: l, i: i }; }).sort(function (a, b) {
        var ca = cats.indexOf(a.l.cat), cb = cats.indexOf(b.l.cat);
        return (ca < 0 ? 9 : ca) - (cb < 0 ? 9 : cb) || a.i - b.i;
      }).map(function (x) { return x.l; });
    }
    lines.forEach(function (l) {
      body.appendChild(el("tr", "", el("td", "", textOf(l.text) + (textOf(l.no) ? " #" + textOf(l.no) : "")), el("td", "", RvLines.qtyText(l.qty)),
        el("td", "", money(l.price)), el("td", "", money(l.amount))));
    });
    table.appendChild(body);
    var rate = Number(inv.taxRate) || RvLines.TAX_RATE;
    var foot = el("tfoot");
    var row = function (label, value, id) { foot.appendChild(el("tr", id ? { id: id } : "", el("td", { colspan: "3" }, label), el("td", "", value))); };
    row("Subtotal", money(inv.subtotal));
    if (inv.taxable) row("Sales tax " + Math.round(rate * 10000) / 100 + "%", money(inv.tax));
    else row("Sales tax", inv.taxExempt ? "tax exempt" : "none");
    row("Total", money(inv.total), "invTableTotal");
    table.appendChild(foot);
    box.appendChild(table);
    var sig = isObj(inv.signature) ? inv.signature : null;
    if (sig && /^data:image\/png;base64,/.test(textOf(sig.image))) box.appendChild(el("img", { class: "sigpic", src: sig.image, alt: "The customer's signature" }));
    if (sig && !voided) {
      var name = el("input", { id: "invSigner", maxlength: "80", "aria-label": "Signed by" });
      name.value = textOf(sig.name);
      var save = button("Save", function () {
        call("POST", "/api/invoice/signer", { id: o.id, name: name.value.trim() }).then(function (j) {
          takeOrder(j.order);
          toast(name.value.trim() ? "Saved." : "Name taken off.");
          drawRoute(true);
        }, function (err) { toast(err.status ? err.message : "Not saved - no connection to the office.", "bad"); });
      }, "btn plain");
      save.id = "invSignerSave";
      box.appendChild(el("div", "row", el("label", "field", el("span", "", "Signed by"), name), save));
    } else if (sig) {
      box.appendChild(el("p", "muted", (textOf(sig.name) || "Customer") + " · " + markMoment(sig.at)));
    }
    return box;
  }
