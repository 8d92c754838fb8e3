  // --- Quotes: the list, one quote's editor and its closed view ----------------------------------

  // Quotes are never queued: an unsaved quote stays on the phone as its working copy until a save
  // succeeds. The phone's arithmetic is only shown; the office works out what is stored.
  var RQ = RvQuotes;
  var QT = { list: null, rev: "", types: [], loading: null, err: "", chip: "mine", search: "", busy: false, note: "" };
  var Q_NO_SIGNAL = "Not saved - no connection to the office. The quote is kept on this phone; try again when you have signal.";

  function qtCacheKey() { return "quotes:" + S.me.toLowerCase(); }
  function loadQuotes(force) {
    if (QT.loading && !force) return QT.loading;
    QT.loading = call("GET", "/api/quotes", null, 20000).then(function (j) {
      QT.list = Array.isArray(j.quotes) ? j.quotes : [];
      QT.rev = textOf(j.rev);
      QT.types = Array.isArray(j.quoteTypes) ? j.quoteTypes : [];
      QT.err = "";
      kv.put(qtCacheKey(), { quotes: QT.list, rev: QT.rev, quoteTypes: QT.types });
      return QT.list;
    }, function (err) {
      QT.loading = null;
      if (err.signin) { signIn({ anyPin: true }); throw err; }
      QT.err = err.status ? err.message : "No connection to the office.";
      if (!err.status && !QT.list) {
        return kv.get(qtCacheKey()).then(function (c) {
          if (c && Array.isArray(c.quotes)) { QT.list = c.quotes; QT.rev = textOf(c.rev); }
          throw err;
        });
      }
      throw err;
    });
    return QT.loading;
  }
  function quoteById(id) { return (QT.list || []).filter(function (q) { return q.id === id; })[0] || null; }
  function takeQuote(q, rev) {
    if (!isObj(q)) return;
    QT.list = (QT.list || []).filter(function (x) { return x.id !== q.id; });
    QT.list.unshift(q);
    if (rev !== undefined) QT.rev = textOf(rev);
    kv.put(qtCacheKey(), { quotes: QT.list, rev: QT.rev, quoteTypes: QT.types });
  }
  // The revision feed moved the quotes: fetched again, and the screens showing them drawn again.
  function quotesRevSeen(rev) {
    if (!QT.list || textOf(rev) === QT.rev) return;
    loadQuotes(true).then(function () {
      var r = route();
      if (r.screen === "q" && lsJSON(RQ.keepKey(r.args[0], r.query))) return;
      if (["quotes", "q", "wo", "s"].indexOf(r.screen) >= 0 && !typing()) drawRoute(true);
    }, function () {});
  }
  function quoteCust(q) {
    var sys = q.systemId ? findSystem(q.systemId) : null;
    return (sys && textOf(sys.customer).trim()) || textOf(isObj(q.cust) ? q.cust.name : "").trim() || "(no customer)";
  }
  function qPill(text, look, hint) {
    var p = el("span", "qpill" + (look ? " " + look : ""), text);
    if (hint) p.title = hint;
    return p;
  }
  // A quote made into a purchase order isn't stale: the purchase orders are the list pos.js reads.
  function staleOf(q) { return RQ.stale(q, Date.now(), POL.list || [], S.data.orders || []); }

  // One quote in a list: number, name or customer, scope, then its pills.
  function quoteRow(q) {
    var st = staleOf(q), li = el("li", "qrow" + (st.stale ? " stale" : "")), a = el("a", "", textOf(q.no || q.id));
    a.href = "#/q/" + encodeURIComponent(q.id);
    li.appendChild(a);
    var cust = quoteCust(q);
    li.appendChild(el("div", "", textOf(q.name).trim() || cust));
    if (textOf(q.name).trim()) li.appendChild(el("div", "muted", cust));
    var lines = (Array.isArray(q.lines) ? q.lines : []).map(function (l) { return textOf(l && l.text); }).filter(Boolean);
    li.appendChild(el("div", "muted", textOf(q.title).split("\n")[0].trim() || lines.join(", ") || "No lines yet"));
    var pills = el("div", "qpills"), s = RQ.status(q);
    pills.appendChild(qPill(s.label, s.look));
    if (RQ.expired(q, today())) pills.appendChild(qPill("expired", "bad"));
    if (st.stale) pills.appendChild(qPill("⚠ Needs a work order / PO", "bad", "Accepted " + st.days + " days ago and still no work order or purchase order"));
    if (textOf(q.orderNo)) pills.appendChild(qPill("🛠 WO #" + q.orderNo));
    pills.appendChild(qPill(money(q.total)));
    if (textOf(q.created)) pills.appendChild(qPill(new Date(q.created).toLocaleString()));
    if (q.from !== "field") pills.appendChild(qPill("office"));
    li.appendChild(pills);
    return li;
  }
  function quoteListEl(list) {
    var ul = el("ul", "list");
    list.forEach(function (q) { ul.appendChild(quoteRow(q)); });
    return ul;
  }
  // The list's failure: the error with "Try again".
  function quotesFailed(card) {
    if (!QT.err) return;
    card.appendChild(el("p", "err", QT.err));
    card.appendChild(button("Try again", function () { loadQuotes(true).then(function () { drawRoute(true); }, function () { drawRoute(true); }); }, "btn plain"));
  }
  function needQuotes(main) {
    if (QT.list) return true;
    if (!QT.err) {
      main.appendChild(el("p", "card muted", "Loading the quotes…"));
      loadQuotes().then(function () { drawRoute(true); }, function () { drawRoute(true); });
      return false;
    }
    var card = el("div", "card");
    quotesFailed(card);
    main.appendChild(card);
    return false;
  }

  SCREENS.quotes = { draw: function (main) {
    setTitle("Quotes & surveys", "quotes priced from the office price list");
    main.appendChild(svTabs("#/quotes"));
    if (!needQuotes(main)) return;
    if (POL.list === null && !POL.loading && !POL.err && poAllowed()) {
      posLoad().then(function () { if (POL.list && route().screen === "quotes") bgRedraw(); });
    }
    var card = el("div", "card");
    var add = button("📝 New quote", function () { location.hash = "#/q/new"; }, "btn wide");
    add.id = "qNew";
    card.appendChild(add);
    quotesFailed(card);
    var all = QT.list, counts = RQ.chipCounts(all, S.me), chips = el("div", "chips");
    RQ.CHIPS.forEach(function (c) {
      var b = button(c[1] + " (" + counts[c[0]] + ")", function () { QT.chip = c[0]; drawRoute(true); }, "chip" + (QT.chip === c[0] ? " on" : ""));
      b.id = "qChip-" + c[0];
      chips.appendChild(b);
    });
    card.appendChild(chips);
    var stale = all.filter(function (q) { return RQ.isMine(q, S.me) && staleOf(q).stale; }).length;
    if (stale) card.appendChild(el("p", "err", RQ.staleNotice(stale)));
    var search = el("input", { type: "search", id: "qSearch", placeholder: "Search quote #, customer, work" });
    search.value = QT.search;
    card.appendChild(search);
    var box = el("div", { id: "qList" });
    function fill() {
      box.textContent = "";
      if (!all.length) {
        box.appendChild(el("p", "muted", "No quotes yet. Tap ", el("b", "", "📝 New quote"),
          " to make one - prices come from the office's price list, the same as invoices."));
        return;
      }
      var shown = all.filter(function (q) { return RQ.inChip(q, QT.chip, S.me) && RQ.matches(q, QT.search, quoteCust(q)); }).slice(0, 200);
      box.appendChild(shown.length ? quoteListEl(shown) : el("p", "muted", "No quotes here."));
    }
    search.addEventListener("input", function () { QT.search = search.value; fill(); });
    fill();
    card.appendChild(box);
    main.appendChild(card);
  } };

  // --- One quote ---------------------------------------------------------------------------------

  function qKey(r) { return RQ.keepKey(r.args[0], r.query); }
  // The working copy for the address: the kept one while the office's copy is the one it began
  // from, else a fresh one (for a new quote from its work order, customer or survey).
  function workingCopyFor(r, q) {
    var key = qKey(r), kept = RQ.keptFor(lsJSON(key), q);
    if (kept) return kept;
    if (lsGet(key)) lsSet(key, "");
    if (q) return RQ.workingCopy(q, today());
    var c = RQ.workingCopy({}, today());
    if (r.query.sv) {
      var d = lsJSON("rvQuoteDraft:sv:" + r.query.sv);
      if (d) c = RQ.fromSurveyDraft(d, c);
    } else if (r.query.wo) {
      var o = (S.data.orders || []).filter(function (x) { return x.id === r.query.wo; })[0];
      if (o) c = RQ.fromOrder(o, o.systemId ? findSystem(o.systemId) : null, c);
    } else if (r.query.sys) {
      var sys = findSystem(r.query.sys);
      if (sys) { c.systemId = sys.id; if (sys.taxExempt) c.tax = false; }
    }
    return c;
  }
  function keepCopy(r, c) { c.dirty = true; lsSet(qKey(r), JSON.stringify(c)); }

  SCREENS.q = { draw: function (main, r) {
    if (!needQuotes(main)) return;
    var id = r.args[0] || "new", q = id === "new" ? null : quoteById(id);
    if (id !== "new" && !q) {
      setTitle("Quote");
      var nf = el("div", "card", el("p", "err", "Quote " + id + " wasn't found."));
      nf.appendChild(button("All quotes", function () { location.hash = "#/quotes"; }, "btn plain"));
      main.appendChild(nf);
      return;
    }
    if (q && !RQ.isOpen(q)) return quoteClosed(main, q);
    quoteEditor(main, r, q);
  } };

  function field(label, input) { return el("label", "qfield", el("span", "", label), input); }
  function quoteHistory(q) {
    var card = el("div", "card", el("h3", "", "History"));
    var ul = el("ul", "list");
    (Array.isArray(q.history) ? q.history.slice().reverse() : []).forEach(function (h) {
      if (!isObj(h)) return;
      ul.appendChild(el("li", "", el("span", "muted", (h.at ? new Date(h.at).toLocaleString() : "") + " · " + textOf(h.by)), " " + textOf(h.note)));
    });
    card.appendChild(ul);
    return card;
  }

  function quoteEditor(main, r, q) {
    var c = workingCopyFor(r, q), sys = c.systemId ? findSystem(c.systemId) : null;
    var exempt = !!(sys && sys.taxExempt);
    setTitle(q ? "Quote " + (q.no || q.id) : "New quote", q ? quoteCust(q) : "");
    var card = el("div", "card");
    card.id = "qEd";
    if (q) {
      var s = RQ.status(q);
      card.appendChild(el("h2", "", textOf(q.no || q.id) + " ", qPill(s.label, s.look)));
      card.appendChild(el("p", "muted", "Made " + (q.created ? new Date(q.created).toLocaleString() : "") + " by " +
        (textOf(q.tech) || textOf(q.createdBy)) + (q.from !== "field" ? " (office)" : "")));
    }
    if (c.dirty) card.appendChild(el("p", { class: "warn", id: "qKept" }, "Changes not saved yet - kept on this phone."));
    var change = function (fn, redraw) {
      fn();
      keepCopy(r, c);
      if (redraw) return drawRoute(true);
      var save = document.getElementById("qSave");
      if (save && !QT.busy) save.disabled = false;
      if (!document.getElementById("qKept")) card.insertBefore(el("p", { class: "warn", id: "qKept" }, "Changes not saved yet - kept on this phone."), name.parentNode);
    };
    var name = el("input", { id: "qName", maxlength: "120", placeholder: "e.g. Back door deadbolt" });
    name.value = c.name;
    name.addEventListener("input", function () { change(function () { c.name = name.value; }); });
    card.appendChild(field("Quote name", name));
    if (c.fromOrder) {
      var from = (S.data.orders || []).filter(function (o) { return o.id === c.fromOrder; })[0];
      card.appendChild(el("p", { class: "muted", id: "qFromWo" }, "From work order ",
        el("a", { href: "#/wo/" + encodeURIComponent(c.fromOrder) }, "#" + textOf(from ? from.no || from.id : c.fromOrder))));
    }
    card.appendChild(quoteSales(c, change));
    card.appendChild(quoteCustomer(c, sys, change));
    var scope = el("textarea", { id: "qScope", rows: "3", placeholder: "Describe the work - printed on the quote" });
    scope.value = c.title;
    scope.addEventListener("input", function () { change(function () { c.title = scope.value; }); });
    card.appendChild(field("Work to be done", scope));
    main.appendChild(card);
    main.appendChild(quoteLines(c, change));
    main.appendChild(quoteTotals(c, exempt, change));
    main.appendChild(quoteButtons(r, q, c));
    if (q) main.appendChild(quoteHistory(q));
  }

  // One drop-down per sales person, from the office's list and the names already on the quote.
  function quoteSales(c, change) {
    var office = Array.isArray(S.data.sales) ? S.data.sales : [], rows = Array.isArray(c.sales) && c.sales.length ? c.sales.slice() : [""];
    var box = el("div", { id: "qSales" }, el("span", "muted", rows.length > 1 ? "Sales people" : "Sales person"));
    rows.forEach(function (name, i) {
      var none = i ? "— Pick a sales person —" : office.length ? "— None —" : "— None (list them in Zuriredu > Settings) —";
      var sel = el("select", { id: "qSales-" + i, "aria-label": "Sales person " + (i + 1) }, el("option", { value: "" }, none));
      RQ.salesChoices(office, rows, i).forEach(function (n) { sel.appendChild(el("option", { value: n }, n)); });
      sel.value = textOf(name).trim();
      sel.addEventListener("change", function () { change(function () { rows[i] = sel.value; c.sales = rows; }, true); });
      var row = el("div", "row", sel);
      if (rows.length > 1) row.appendChild(button("✕", function () { change(function () { rows.splice(i, 1); c.sales = rows; }, true); }, "btn plain small"));
      box.appendChild(row);
    });
    if (RQ.salesMore(office, rows)) {
      box.appendChild(button("+", function () { change(function () { rows.push(""); c.sales = rows; }, true); }, "btn plain small"));
    }
    return box;
  }

  // The customer on file, or a search for one, or the typed customer.
  function quoteCustomer(c, sys, change) {
    var box = el("div", { id: "qCust" }, el("h3", "", "Customer"));
    if (sys) {
      var ct = RvCore.contactOf(sys), phones = RvCore.contactPhones(sys);
      box.appendChild(el("p", "", el("b", "", textOf(sys.customer)), textOf(sys.site) ? " - " + sys.site : ""));
      var phone = phones.length ? phones[0].num : "";
      if (textOf(ct.name) || phone) box.appendChild(el("p", "muted", [textOf(ct.name), phone].filter(Boolean).join(" · ")));
      if (sys.taxExempt) box.appendChild(el("p", "muted", "Tax exempt"));
      box.appendChild(button("Change", function () { change(function () { c.systemId = ""; c.tax = true; }, true); }, "btn plain small"));
      return box;
    }
    if (c.typing || textOf(c.cust && c.cust.name)) {
      c.cust = isObj(c.cust) ? c.cust : {};
      [["name", "Customer / business"], ["contact", "Contact person"], ["phone", "Phone"], ["email", "Email"], ["addr1", "Street address"],
        ["addr2", "Suite #"], ["city", "City"], ["zip", "ZIP"]].forEach(function (f) {
        var i = el("input", { id: "qCust-" + f[0] });
        i.value = textOf(c.cust[f[0]]);
        i.addEventListener("input", function () { change(function () { c.cust[f[0]] = i.value; }); });
        box.appendChild(field(f[1], i));
      });
      box.appendChild(el("p", "muted", "Not on file - kept on the quote."));
      box.appendChild(button("Find on file", function () { change(function () { c.typing = false; c.cust = {}; }, true); }, "btn plain small"));
      return box;
    }
    var find = el("input", { type: "search", id: "qCustFind", placeholder: "Find the customer on file" });
    var hits = el("ul", "list");
    find.addEventListener("input", function () {
      hits.textContent = "";
      var t = find.value.trim();
      if (!t) return;
      (S.data.systems || []).filter(function (s) { return RvCore.textMatch([s.customer, s.site].join(" "), t); }).slice(0, 8).forEach(function (s) {
        hits.appendChild(el("li", "", button(textOf(s.customer) + (textOf(s.site) ? " - " + s.site : ""), function () {
          change(function () { c.systemId = s.id; c.cust = {}; if (s.taxExempt) c.tax = false; }, true);
        }, "btn plain pick")));
      });
    });
    box.appendChild(find);
    box.appendChild(hits);
    box.appendChild(button("➕ Not on file - type in the details", function () {
      change(function () { c.typing = true; c.cust = { name: find.value.trim() }; }, true);
    }, "btn plain small"));
    return box;
  }

  // The lines by category, each with a search over the office's price list.
  function quoteLines(c, change) {
    var card = el("div", { class: "card", id: "qLines" });
    var typed = typedNames();
    RvLines.CATS.forEach(function (cat) {
      var mine = c.lines.filter(function (l) { return l.cat === cat[0]; });
      var sec = el("div", { class: "linecat", id: "qCat-" + cat[0] }, el("h4", "", cat[2] + " " + cat[1] + " (" + mine.length + ")"));
      var ul = el("ul", "list");
      c.lines.forEach(function (l, i) {
        if (l.cat !== cat[0]) return;
        var qty = el("input", { class: "qty", inputmode: "decimal", "aria-label": "Qty of " + l.text });
        qty.value = l.qty;
        qty.addEventListener("input", function () { change(function () { l.qty = qty.value; }); amount.textContent = lineAmount(l); });
        qty.addEventListener("change", function () { change(function () { l.qty = qty.value = RQ.qtyLeft(qty.value); }, true); });
        var price = el("input", { class: "price", inputmode: "decimal", "aria-label": "Price each of " + l.text });
        price.value = l.price;
        price.addEventListener("input", function () { change(function () { l.price = price.value; }); amount.textContent = lineAmount(l); });
        price.addEventListener("change", function () { change(function () { l.price = price.value = RQ.priceLeft(price.value); }, true); });
        var amount = el("span", "amt", lineAmount(l));
        var rm = button("✕", function () { change(function () { c.lines.splice(i, 1); }, true); }, "btn plain small");
        rm.setAttribute("aria-label", "Remove " + l.text);
        ul.appendChild(el("li", "line", el("span", "", l.text + (l.no ? " #" + l.no : "")), rm, field("Qty", qty), field("Price each", price), amount));
      });
      sec.appendChild(ul);
      var list = RvLines.pickList(cat[0], S.data.tasks, typed);
      var find = el("input", { type: "search", id: "qFind-" + cat[0], placeholder: cat[3], "aria-label": cat[3] });
      var hits = el("div", { class: "picks", id: "qPicks-" + cat[0] });
      var add = function (pick) {
        change(function () { c.lines = RQ.addPick(c.lines, cat[0], pick).map(function (l) { return Object.assign(l, { qty: String(l.qty), no: textOf(l.no) }); }); });
        toast("Added to " + cat[1] + ": " + pick.name);
        drawRoute(true);
      };
      find.addEventListener("input", function () {
        hits.textContent = "";
        var t = find.value.trim();
        if (!t) return;
        RvLines.search(list, t).shown.forEach(function (e) {
          hits.appendChild(button(e.name + (e.no ? " #" + e.no : "") + (typeof e.price === "number" ? " · " + money(e.price) : ""), function () { add(e); }, "btn plain pick"));
        });
      });
      find.addEventListener("keydown", function (e) {
        if (e.key !== "Enter" || !find.value.trim()) return;
        e.preventDefault();
        add(RvLines.enterPick(list, find.value));
      });
      sec.appendChild(find);
      sec.appendChild(hits);
      card.appendChild(sec);
    });
    return card;
  }
  function lineAmount(l) {
    var a = RQ.totals([l], false, false).amounts[0];
    return a === null ? "—" : money(a);
  }

  function quoteTotals(c, exempt, change) {
    var card = el("div", { class: "card", id: "qTotals" }), t = RQ.totals(c.lines, c.tax, exempt);
    card.appendChild(el("p", "", "Subtotal ", el("b", { id: "qSub" }, money(t.subtotal))));
    if (exempt) card.appendChild(el("p", "", el("b", "", "Tax exempt customer"), " - no sales tax."));
    else {
      var tax = el("input", { type: "checkbox", id: "qTax" });
      tax.checked = c.tax;
      tax.addEventListener("change", function () { change(function () { c.tax = tax.checked; }, true); });
      card.appendChild(el("label", "", tax, " Charge Texas sales tax (8.25%)"));
    }
    card.appendChild(el("p", "", "Tax ", el("b", { id: "qTaxAmt" }, t.taxText)));
    card.appendChild(el("p", "", "Total ", el("b", { id: "qTotal" }, money(t.total))));
    var until = el("input", { type: "date", id: "qUntil" });
    until.value = c.validUntil;
    until.addEventListener("change", function () { change(function () { c.validUntil = until.value || RQ.plusDays(today(), 30); }, true); });
    card.appendChild(field("Good until", until));
    var notes = el("textarea", { id: "qNotes", rows: "3" });
    notes.value = c.notes;
    notes.addEventListener("input", function () { change(function () { c.notes = notes.value; }); });
    card.appendChild(field("Notes for the customer", notes));
    var dep = el("input", { type: "checkbox", id: "qDeposit" });
    dep.checked = c.deposit;
    dep.addEventListener("change", function () { change(function () { c.deposit = dep.checked; }); });
    card.appendChild(el("label", "", dep, " " + RQ.DEPOSIT_LINE));
    return card;
  }

  // Saves the working copy with the wanted status; resolves with the saved quote, or null when
  // it stopped (the reason shown in note).
  function saveQuote(r, c, wanted, opts) {
    opts = opts || {};
    var check = RQ.saveCheck(c, wanted);
    if (check.error) { QT.note = check.error; drawRoute(true); return Promise.resolve(null); }
    if (check.ask && !confirm(check.ask)) return Promise.resolve(null);
    var wasNew = !c.id, key = qKey(r);
    QT.busy = true;
    QT.note = "";
    drawRoute(true);
    return call("POST", "/api/quote", RQ.saveBody(c, wanted, opts.note), 30000).then(function (j) {
      QT.busy = false;
      takeQuote(j.quote, j.rev);
      lsSet(key, "");
      if (wasNew && c.fromSurvey) {
        lsSet("rvQuoteDraft:sv:" + c.fromSurvey, "");
        call("POST", "/api/survey/quotes", { id: c.fromSurvey, add: j.quote.id }, 20000).catch(function () {});
      }
      if (!opts.quiet) toast(opts.toast ? opts.toast(j.quote) : "Quote " + (j.quote.no || j.quote.id) + " saved - " + money(j.quote.total) + ".");
      if (wasNew) location.hash = "#/q/" + encodeURIComponent(j.quote.id);
      else drawRoute(true);
      return j.quote;
    }, function (err) {
      QT.busy = false;
      if (err.signin) { signIn({ anyPin: true }); drawRoute(true); return null; }
      if (err.status === 409) {
        return loadQuotes(true).catch(function () {}).then(function () {
          lsSet(key, "");
          QT.note = err.message;
          drawRoute(true);
          return null;
        });
      }
      QT.note = err.status ? err.message : Q_NO_SIGNAL;
      drawRoute(true);
      return null;
    });
  }

  function quoteButtons(r, q, c) {
    var card = el("div", { class: "card", id: "qButtons" });
    if (QT.note) card.appendChild(el("p", { class: "err", id: "qNote" }, QT.note));
    if (QT.busy) card.appendChild(el("p", "muted", "Saving…"));
    var b = function (text, fn, id, cls) {
      var x = button(text, function () { QT.note = ""; fn(); }, cls || "btn");
      x.id = id;
      x.disabled = QT.busy;
      card.appendChild(x);
      return x;
    };
    var save = b(q ? "💾 Save changes" : "💾 Save quote", function () { saveQuote(r, c, q ? c.status : "draft"); }, "qSave");
    if (q && !c.dirty) save.disabled = true;
    b("✍️ Complete for Signature", function () { completeForSignature(r, q, c); }, "qSign");
    card.appendChild(docsButton(q));
    if (q && c.status === "draft") {
      b("📨 Mark as given to the customer", function () {
        saveQuote(r, c, "sent", { toast: function (s) { return "Quote " + (s.no || s.id) + " marked as given to the customer."; } });
      }, "qGiven", "btn plain");
    }
    if (q) {
      b("📄 PDF / Email to customer", function () { openQuotePDF(q, c.dirty); }, "qPdf", "btn plain");
      card.appendChild(orderButton(q, c.dirty));
      if (!textOf(q.fromOrder)) card.appendChild(linkButton(q, c.dirty));
      if (poAllowed()) card.appendChild(quotePOBox(q, c));
      b("✗ Customer declined", function () {
        var why = prompt("The customer declined the quote. Why? (optional)");
        if (why === null) return;
        saveQuote(r, c, "declined", { note: why, toast: function (s) { return "Quote " + (s.no || s.id) + " marked declined."; } });
      }, "qDecline", "btn plain");
    }
    b("‹ All quotes", function () { location.hash = "#/quotes"; }, "qBack", "btn plain");
    return card;
  }

  // --- A closed quote: read-only apart from the signer's name --------------------------------------

  function quoteClosed(main, q) {
    var s = RQ.status(q);
    setTitle("Quote " + (q.no || q.id), quoteCust(q));
    var card = el("div", { class: "card", id: "qClosed" });
    card.appendChild(el("h2", "", textOf(q.no || q.id) + " ", qPill(s.label, s.look)));
    if (textOf(q.name)) card.appendChild(el("p", "", el("b", "", textOf(q.name))));
    card.appendChild(el("p", "", quoteCust(q)));
    if (textOf(q.title)) card.appendChild(el("p", "muted", textOf(q.title)));
    var ul = el("ul", "list");
    RvLines.CATS.forEach(function (cat) {
      (Array.isArray(q.lines) ? q.lines : []).forEach(function (l) {
        if (!isObj(l) || (RvLines.CATS.some(function (x) { return x[0] === l.cat; }) ? l.cat : "labor") !== cat[0]) return;
        ul.appendChild(el("li", "line", el("span", "", cat[2] + " " + textOf(l.text) + (l.no ? " #" + l.no : "") + " × " + RvLines.qtyText(l.qty)),
          el("span", "amt", money(l.amount))));
      });
    });
    card.appendChild(ul);
    card.appendChild(el("p", "", "Subtotal ", el("b", "", money(q.subtotal))));
    var rate = Number(q.taxRate) > 0 ? "Sales tax " + Math.round(Number(q.taxRate) * 10000) / 100 + "%" : "Sales tax";
    card.appendChild(el("p", "", rate + " ", el("b", "", Number(q.tax) > 0 ? money(q.tax) : q.taxExempt ? "tax exempt" : "none")));
    card.appendChild(el("p", "", "Total ", el("b", { id: "qTotal" }, money(q.total))));
    if (isObj(q.signature) && textOf(q.signature.image)) {
      var img = el("img", { class: "sigimg", alt: "Signature of " + textOf(q.signature.name) });
      img.src = q.signature.image;
      card.appendChild(img);
      if (s.key === "accepted") card.appendChild(signerBox(q));
      else card.appendChild(el("p", "muted", textOf(q.signature.name)));
    }
    card.appendChild(button("📄 PDF / Email", function () { openQuotePDF(q, false); }, "btn plain"));
    card.appendChild(docsButton(q));
    if (s.key === "accepted") card.appendChild(orderButton(q, false));
    if (s.key === "accepted" && !textOf(q.fromOrder)) card.appendChild(linkButton(q, false));
    if (s.key === "accepted" && poAllowed()) card.appendChild(quotePOBox(q, null));
    card.appendChild(el("p", s.key === "accepted" ? "ok" : "err",
      s.label + (textOf(q.orderNo) ? " - work order #" + q.orderNo : "") + ". Only the office can change it now."));
    main.appendChild(card);
    main.appendChild(quoteHistory(q));
  }
  // The signer's printed name, typed or fixed on an accepted quote.
  function signerBox(q) {
    var name = el("input", { id: "qSigner", maxlength: "80" }), note = el("p", "err");
    name.value = textOf(q.signature.name);
    var save = button("Save name", function () {
      call("POST", "/api/quote/signer", { id: q.id, name: name.value.trim() }, 20000).then(function (j) {
        takeQuote(j.quote, j.rev);
        toast("Signer's name saved.");
        drawRoute(true);
      }, function (err) {
        if (err.signin) return signIn({ anyPin: true });
        note.textContent = err.message;
      });
    }, "btn plain small");
    return el("div", "", field("Signed by", name), save, note);
  }

  // --- Quotes on home and on a work order ----------------------------------------------------------

  // The sent quotes whose work order isn't already waiting on home, most recently changed first.
  function homeSentQuotes(waits) {
    if (!QT.list) { if (!QT.loading && S.data) loadQuotes().then(function () { if (route().screen === "home") bgRedraw(); }, function () {}); return []; }
    var ids = waits.map(function (o) { return o.id; });
    return QT.list.filter(function (q) {
      return RQ.status(q).key === "sent" && ids.indexOf(q.orderId) < 0 && ids.indexOf(q.fromOrder) < 0;
    }).sort(function (a, b) { return textOf(b.updated).localeCompare(textOf(a.updated)); });
  }

  // The work order's quote: its lines go into an empty What was done list once, and the card
  // offers the quote lines not on the list.
  addWoCard(function (o) {
    if (!QT.list) { if (!QT.loading) loadQuotes().then(function () { if (route().screen === "wo") bgRedraw(); }, function () {}); return null; }
    var q = RQ.orderQuote(o, QT.list), mark = qLinesMark(o.id);
    if (q && q.status === "accepted") {
      var first = RQ.firstLines(o, q, linesOf(o.id), lsGet(mark));
      if (first) saveLines(o.id, first);
      lsSet(mark, q.id);
      var kept = linesOf(o.id), missing = RQ.missingLines(q, kept), no = textOf(q.no || q.id);
      var card = el("div", { class: "card", id: "woQuote" }, el("h3", "", "📝 From quote " + no + " · " + money(q.total)));
      if (missing.length < RQ.orderLines(q).length) card.appendChild(el("p", "muted", "The quote's lines are in What was done below, with its prices."));
      if (missing.length) {
        card.appendChild(button("+ Add the quote's " + (missing.length < RQ.orderLines(q).length ? "other " : "") + missing.length + " line" +
          (missing.length === 1 ? "" : "s") + " (with its prices)", function () {
          saveLines(o.id, linesOf(o.id).concat(missing));
          toast("Added the lines from quote " + no + " - change the quantities if the job was different.");
          drawRoute(true);
        }, "btn plain"));
      }
      return card;
    }
    var any = (QT.list || []).filter(function (x) { return (x.fromOrder === o.id || x.orderId === o.id) && RQ.isOpen(x); })[0];
    if (any) {
      return el("div", { class: "card warn", id: "woQuote" }, el("p", "", "📝 Quote " + textOf(any.no || any.id) + " · " + money(any.total) + " · " + RQ.status(any).label),
        el("p", "muted", "Waiting for the customer to accept it. Its lines come in once it is accepted."));
    }
    if (o.type === "Quote needed" && !RvCore.isClosed(o.status)) {
      var make = el("a", { class: "btn", href: "#/q/new?wo=" + encodeURIComponent(o.id) }, "📝 Make Quote");
      return el("div", { class: "card", id: "woQuote" }, el("p", "", "📝 ", el("b", "", "Quote needed"), " - make the quote for this work order."), make);
    }
    return null;
  });
  function qLinesMark(id) { return RQ.QLINES + id; }

  // The customer's Quotes tab, for the customer screens.
  window.RvQuotesUI = { forCustomer: function (id) {
    var box = el("div", { id: "custQuotes" });
    box.appendChild(el("a", { class: "btn", href: "#/q/new?sys=" + encodeURIComponent(id) }, "📝 New quote here"));
    if (!QT.list && QT.err) { quotesFailed(box); return box; }
    if (!QT.list) { box.appendChild(el("p", "muted", "Loading quotes…")); loadQuotes().then(function () { bgRedraw(); }, function () { bgRedraw(); }); return box; }
    var got = RQ.forCustomer(id, QT.list);
    if (!got.quotes.length) { box.appendChild(el("p", "muted", "No quotes for this customer yet.")); return box; }
    box.appendChild(el("p", "", got.summary, got.openTotal ? el("span", "right", got.openTotal) : ""));
    box.appendChild(quoteListEl(got.quotes));
    return box;
  } };

  // "🛠 Open work order #" for a quote that has one, else "🛠 Make as Work Order" into the new work
  // order screen filled from the quote.
  function orderButton(q, dirty) {
    var oid = textOf(q.orderId || q.fromOrder);
    if (oid) {
      var o = (S.data.orders || []).filter(function (x) { return x.id === oid; })[0];
      if (!o) return el("p", { class: "muted", id: "qOrder" }, "Work order #" + textOf(q.orderNo || oid) + " is with dispatch or another technician.");
      return el("a", { class: "btn plain", id: "qOrder", href: "#/wo/" + encodeURIComponent(o.id) }, "🛠 Open work order #" + textOf(o.no || o.id));
    }
    var make = button("🛠 Make as Work Order", function () {
      var sys = q.systemId ? findSystem(q.systemId) : null, check = RQ.makeOrderCheck(q, dirty, sys, S.opts.newWOs);
      if (check.error) { QT.note = check.error; drawRoute(true); return; }
      if (check.ask && !confirm(check.ask)) return;
      nwForm = RQ.orderForm(q, sys, NW_TYPES[0], today(), RvOffline.newRid(Date.now(), Math.random));
      location.hash = "#/nw/" + encodeURIComponent(sys.id);
    }, "btn plain");
    make.id = "qOrder";
    return make;
  }

  // The work order link dialog (for quotes and purchase orders): the customer's work orders on the
  // phone, "Unlink" when linked; pick(orderId) does the post and resolves with an error text or "".
  function woLinkDialog(title, systemId, linked, pick) {
    var sheet = el("div", { class: "sheet", id: "woLink", role: "dialog", "aria-label": title });
    var close = function () { sheet.remove(); window.removeEventListener("hashchange", close); };
    window.addEventListener("hashchange", close);
    var card = el("div", "card", el("h2", "", title)), msg = el("p", { class: "err", id: "woLinkMsg", role: "status" });
    var go = function (oid) {
      msg.textContent = "";
      pick(oid).then(function (err) { if (err) msg.textContent = err; else close(); });
    };
    var list = (S.data.orders || []).filter(function (o) { return o.systemId === systemId && !RvCore.isClosed(o.status); });
    if (!list.length) card.appendChild(el("p", "muted", "No open work orders for this customer on this phone."));
    list.forEach(function (o) {
      var b = button("WO #" + textOf(o.no || o.id) + " · " + RvCore.statusLabel(o.status) + (o.id === linked ? " · ✓ Linked" : ""), function () { go(o.id); }, "btn plain pick");
      b.id = "woLink-" + o.id;
      card.appendChild(b);
    });
    if (linked) card.appendChild(button("Unlink", function () { go(""); }, "btn plain"));
    card.appendChild(msg);
    card.appendChild(button("Cancel", close, "btn plain"));
    sheet.appendChild(card);
    document.body.appendChild(sheet);
  }
  function linkButton(q, dirty) {
    var b = button(textOf(q.orderId) ? "🔗 Change work order" : "🔗 Link to work order", function () {
      if (dirty) { QT.note = "💾 Save the changes first, then link the quote to a work order."; drawRoute(true); return; }
      woLinkDialog("🔗 Link quote " + textOf(q.no || q.id) + " to a work order", q.systemId, textOf(q.orderId), function (oid) {
        return call("POST", "/api/quote/link", { id: q.id, orderId: oid }, 20000).then(function (j) {
          takeQuote(j.quote, j.rev);
          toast(oid ? "Quote " + textOf(q.no || q.id) + " linked to work order #" + textOf(j.quote && j.quote.orderNo || oid) + "." : "Quote " + textOf(q.no || q.id) + " unlinked.");
          drawRoute(true);
          return "";
        }, function (err) {
          if (err.signin) { signIn({ anyPin: true }); return ""; }
          return err.status ? err.message : "No connection to the office.";
        });
      });
    }, "btn plain");
    b.id = "qLink";
    return b;
  }

  // "📎 Attach product information": the product documents going with the quote.
  function docsButton(q) {
    var n = q && Array.isArray(q.prodDocs) ? q.prodDocs.length : 0;
    var b = PDOCS.button(n, function () {
      if (!q) { toast("💾 Save the quote first, then attach the product information."); return; }
      PDOCS.attach({ kind: "quote", id: q.id, title: textOf(q.no || q.id), onChange: function () {
        loadQuotes(true).then(function () { if (route().screen === "q") drawRoute(true); }, function () {});
      } });
    });
    b.id = "qDocs";
    b.className = "btn plain";
    return b;
  }

  // "📦 Make as PO" (refused while the quote has changes not saved, or without a part line) and,
  // under it, the purchase orders made from the quote with their status. c: the editor's working
  // copy, read when tapped (its changes don't redraw the screen); null on a closed quote.
  function quotePOBox(q, c) {
    var box = el("div", { id: "qPOs" }), note = el("p", { class: "err", id: "qPONote", role: "status" }), list = el("div");
    var make = button("📦 Make as PO", function () {
      note.textContent = "";
      if (c && c.dirty) note.textContent = "Save your changes to the quote first, then make the purchase order.";
      else if (POR.poFromQuoteWork(q, textOf(q.no || q.id), null, false).error) note.textContent = PN_NO_PARTS;
      else poNewFromQuote(q.id);
    }, "btn plain");
    make.id = "qMakePO";
    make.disabled = QT.busy;
    var fill = function () {
      list.textContent = "";
      var mine = POR.poQuoteLine(q.id, POL.list);
      if (!mine.length) return;
      var p = el("p", { id: "qPOLine" }, "📦 Purchase orders from this quote: ");
      mine.forEach(function (m, i) {
        if (i) p.appendChild(document.createTextNode(" · "));
        p.appendChild(el("a", { href: "#/po/" + encodeURIComponent(m.id) }, m.id));
        p.appendChild(document.createTextNode(m.text));
      });
      list.appendChild(p);
    };
    fill();
    // Read again on each visit: the office may have ordered or received one since.
    if (POL.list === null || QT.posSeen !== location.hash) { QT.posSeen = location.hash; posLoad().then(fill); }
    box.append(make, note, list);
    return box;
  }
