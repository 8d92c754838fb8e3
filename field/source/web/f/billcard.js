  // --- The Billing card of New customer and Edit contact: BILL TO a different company ----------

  var BT_FIELDS = [["name", "Bill to company"], ["attn", "Attn"], ["addr1", "Street address"], ["addr2", "Address line 2"], ["city", "City"],
    ["state", "State"], ["zip", "ZIP"], ["phone", "Phone"], ["email", "Email for invoices"]];

  function btSummary(b) {
    return [b.attn ? "Attn: " + textOf(b.attn) : "", [b.addr1, b.addr2, b.city, b.state, b.zip].map(textOf).filter(function (x) { return x.trim(); }).join(", "),
      textOf(b.phone) ? RvCore.fmtPhone(textOf(b.phone)) : "", textOf(b.email)].filter(Boolean).join(" · ");
  }

  // f: the form ({thirdParty, billTo, picked: a company id or null, btQuery}); self: the customer
  // being edited (null on New customer), whose own site is no "other" job site.
  function billToCard(f, self) {
    var card = el("div", { class: "card", id: "btBilling" }, el("h3", "", "Billing"));
    var tick = el("input", { type: "checkbox", id: "btTick" });
    tick.checked = !!f.thirdParty;
    tick.addEventListener("change", function () { f.thirdParty = tick.checked; drawRoute(true); });
    card.appendChild(el("label", "check", tick, " ", el("b", "", "BILL TO:"), " a different company"));
    card.appendChild(el("p", "muted", "This customer is the ", el("b", "", "job site"), "; the invoice is billed to the company below."));
    if (!f.thirdParty) return card;
    f.billTo = isObj(f.billTo) ? f.billTo : {};
    var groups = btGroups(S.data.systems || []);
    var picked = f.picked ? groups.filter(function (g) { return g.id === f.picked; })[0] : null;
    if (picked) {
      var others = picked.sites.filter(function (s) { return !self || s.id !== self.id; });
      card.appendChild(el("p", { id: "btPicked" }, el("b", "", textOf(picked.name)), el("div", "muted", btSummary(picked.billTo || {}))));
      if (others.length) {
        card.appendChild(el("p", "muted", "Also pays for " + others.slice(0, 4).map(function (s) { return textOf(s.customer); }).join(", ") +
          (others.length > 4 ? " and " + (others.length - 4) + " more" : "") + "."));
      }
      card.appendChild(el("p", "muted", "To change the company's address or email, call the office (it's changed for all its job sites at once)."));
      card.appendChild(button("Change Bill To company", function () { f.picked = null; f.billTo = {}; drawRoute(true); }, "btn plain"));
      return card;
    }
    var pickIt = function (g) {
      f.picked = g.id;
      f.billTo = Object.assign({}, g.billTo);
      drawRoute(true);
    };
    var find = el("input", { type: "search", id: "btFind", placeholder: "🔍 Find the Bill To company", "aria-label": "Find the Bill To company" });
    find.value = f.btQuery || "";
    var hits = el("ul", { class: "list", id: "btFound" });
    var fill = function () {
      hits.textContent = "";
      if (!find.value.trim()) return;
      var found = RvCust.btSearch(groups, find.value);
      if (!found.length) { hits.appendChild(el("li", "muted", "No Bill To company on file matches - enter it below.")); return; }
      found.forEach(function (g) {
        hits.appendChild(el("li", "", button("🏢 " + textOf(g.name), function () { pickIt(g); }, "btn plain"), el("div", "muted", btSummary(g.billTo || {}))));
      });
    };
    find.addEventListener("input", function () { f.btQuery = find.value; fill(); });
    card.appendChild(find);
    card.appendChild(hits);
    fill();
    var same = el("div", { id: "btSame" });
    var resame = function () {
      same.textContent = "";
      var n = RvCust.btNorm(f.billTo.name), g = n ? groups.filter(function (x) { return RvCust.btNorm(x.name) === n; })[0] : null;
      if (g) same.appendChild(el("p", "", el("b", "", textOf(g.name)), " is already on file ", button("Use it", function () { pickIt(g); }, "btn plain small")));
    };
    BT_FIELDS.forEach(function (k) {
      var box = el("input", { id: "bt_" + k[0], "aria-label": k[1], maxlength: k[0] === "state" ? "20" : null, type: k[0] === "email" ? "email" : k[0] === "phone" ? "tel" : "text" });
      box.value = textOf(f.billTo[k[0]]);
      box.addEventListener("input", function () { f.billTo[k[0]] = box.value; f.picked = null; if (k[0] === "name") resame(); });
      if (k[0] === "phone") box.addEventListener("blur", function () { box.value = f.billTo.phone = RvCore.fmtPhone(box.value); });
      card.appendChild(el("label", "field", el("span", "", k[1]), box));
      if (k[0] === "name") card.appendChild(same);
    });
    resame();
    return card;
  }

  // What the form sends of its Bill To: {thirdParty, billTo, billToId}; a company on file sends its
  // block as on file, its blank members filled from what was typed.
  function billToSent(f, self) {
    var typed = isObj(f.billTo) ? f.billTo : {};
    if (!f.thirdParty || !textOf(typed.name).trim()) return { thirdParty: !!f.thirdParty, billTo: typed, billToId: null };
    var groups = btGroups(S.data.systems || []);
    var picked = f.picked ? groups.filter(function (g) { return g.id === f.picked; })[0] || null : null;
    var id = RvCust.companyId({ ticked: true, name: typed.name, picked: picked, groups: groups, editing: !!self, own: self ? textOf(self.billToId) : "",
      sites: S.data.systems || [], self: self ? self.id : "", fresh: function () { return (f.btFresh = f.btFresh || RvOffline.newRid(Date.now(), Math.random)); } });
    var g = picked || groups.filter(function (x) { return x.id === id; })[0], block = {};
    BT_FIELDS.forEach(function (k) { block[k[0]] = textOf(g && isObj(g.billTo) ? g.billTo[k[0]] : "").trim() || textOf(typed[k[0]]).trim(); });
    return { thirdParty: true, billTo: block, billToId: id };
  }
