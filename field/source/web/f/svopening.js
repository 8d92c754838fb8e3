  // --- One opening of a survey: door facts, hardware installed and recommended, items, photos ----

  var SV_OWN = SVLISTS.OWN;
  SVU.own = {};
  SVU.partNamesToasted = {};
  function svTeam(key) {
    var all = (S.data.tasks && S.data.tasks.svChoices) || {};
    return all[SVLISTS.baseField(key)] || [];
  }
  function svChoice(body, done) {
    if (!S.online || S.onCopy) return Promise.resolve(null);
    return call("POST", "/api/survey/choice", body, 20000).then(function (j) {
      if (j && j.choices && S.data.tasks) S.data.tasks.svChoices = j.choices;
      if (done) done();
      return j;
    }, function (err) {
      if (err.signin) signIn({ anyPin: true });
      else if (err.status) toast(err.message, "bad");
      return null;
    });
  }

  // A drop-down of the built-in answers and the team's, with "✎ Type your own…" that turns it into
  // a text box whose answer joins the team's list.
  function svSelect(id, o, key, label) {
    var boxId = "svf-" + key, cur = textOf(o[key]), team = svTeam(key);
    var wrap = el("label", "svf");
    wrap.appendChild(el("span", "muted", label));
    if (SVU.own[boxId]) {
      var own = el("input");
      own.id = boxId;
      own.value = cur;
      own.addEventListener("input", function () { o[key] = own.value; SV.changed(id, true); });
      own.addEventListener("blur", function () {
        SV.flushNow(id);
        var v = own.value.trim();
        if (v && !SVLISTS.isTeam(key, v, svTeam(key)) && (SVLISTS.builtIn(key) || []).indexOf(v) < 0) {
          svChoice({ field: SVLISTS.baseField(key), value: v });
        }
      });
      wrap.appendChild(own);
      wrap.appendChild(button("List", function () { delete SVU.own[boxId]; drawRoute(true); }, "btn plain"));
      return wrap;
    }
    var sel = el("select");
    sel.id = boxId;
    sel.appendChild(el("option", { value: "" }, ""));
    var listed = false;
    (SVLISTS.groups(key, cur, team) || []).forEach(function (g) {
      var into = g.label ? el("optgroup", { label: g.label }) : sel;
      g.items.forEach(function (v) {
        if (v === cur) listed = true;
        into.appendChild(el("option", { value: v }, v));
      });
      if (into !== sel) sel.appendChild(into);
    });
    if (cur && !listed) sel.appendChild(el("option", { value: cur }, cur));
    sel.appendChild(el("option", { value: SV_OWN }, SV_OWN));
    sel.value = cur;
    sel.addEventListener("change", function () {
      if (sel.value === SV_OWN) { SVU.own[boxId] = true; drawRoute(true); var b = document.getElementById(boxId); if (b) b.focus(); return; }
      o[key] = sel.value;
      SV.changed(id, true);
      drawRoute(true);
    });
    wrap.appendChild(sel);
    if (cur && SVLISTS.isTeam(key, cur, team)) {
      wrap.appendChild(button("Rename", function () {
        var v = (prompt("New name for " + cur, cur) || "").trim();
        if (!v || v === cur) return;
        svChoice({ field: SVLISTS.baseField(key), op: "rename", old: cur, value: v }, function () {
          o[key] = v;
          SV.changed(id, false);
          toast("Changed to " + v + " - the list has the new name.");
          drawRoute(true);
        });
      }, "btn plain"));
      wrap.appendChild(button("Erase", function () {
        svChoice({ field: SVLISTS.baseField(key), op: "delete", value: cur }, function () {
          o[key] = "";
          SV.changed(id, false);
          toast(cur + " taken off the list.");
          drawRoute(true);
        });
      }, "btn plain"));
    }
    return wrap;
  }
  function svCheck(id, o, key, label, now) {
    var wrap = el("label", "svcheck"), box = el("input");
    box.type = "checkbox";
    box.id = "svf-" + key;
    box.checked = o[key] === true;
    box.addEventListener("change", function () { o[key] = box.checked; SV.changed(id, !now); drawRoute(true); });
    wrap.appendChild(box);
    wrap.appendChild(el("span", "", label));
    return wrap;
  }
  function svField(id, o, f) {
    var key = f[0], label = f[1];
    if (f[2] === "area") return svBox(id, o, key, label, { area: true });
    if (SVLISTS.builtIn(key)) return svSelect(id, o, key, label);
    return svBox(id, o, key, label);
  }

  var SV_LOCK = [["LockType", "Lock type"], ["LockBrand", "Brand"], ["LockModel", "Model / part #"], ["LockFunction", "Function"], ["Finish", "Finish"]];
  var SV_AC = [["AcSystem", "System / brand"], ["AcLock", "Electric locking hardware"], ["AcFail", "Fail safe / fail secure"],
    ["AcVoltage", "Voltage"], ["AcPower", "Power transfer"], ["AcRex", "Request to exit (REX)"], ["AcDps", "Door position switch"]];
  function svKey(p, k) { return p ? "rec" + k : k[0].toLowerCase() + k.slice(1); }

  function svHardware(id, c, o, p, sys) {
    var box = el("div", "card");
    box.appendChild(el("h3", "", p ? "⭐ Recommended hardware" : "🔧 Currently installed"));
    if (p) {
      var filled = function () { return SVR.HW_KEYS.some(function (k) { return textOf(o[SVR.rec(k)]).trim(); }); };
      box.appendChild(button("⧉ Same as installed", function () {
        if (filled() && !confirm("Replace the recommended hardware with what's installed now?")) return;
        SVR.HW_KEYS.forEach(function (k) { if (k !== "backset") { if (o[k] === undefined) delete o[SVR.rec(k)]; else o[SVR.rec(k)] = o[k]; } });
        SV.changed(id, false);
        drawRoute(true);
      }, "btn plain"));
      box.appendChild(button("Clear", function () {
        if (!confirm("Clear the recommended hardware on this opening?")) return;
        SVR.HW_KEYS.forEach(function (k) { delete o[SVR.rec(k)]; });
        o.recExtraLocks = [];
        SV.changed(id, false);
        drawRoute(true);
      }, "btn plain"));
    }
    var lock = el("div", "subcard");
    lock.appendChild(el("h4", "", "Lock & hardware"));
    SV_LOCK.forEach(function (f) { lock.appendChild(svField(id, o, [svKey(p, f[0]), f[1]])); });
    if (!p) lock.appendChild(svField(id, o, ["backset", "Backset"]));
    lock.appendChild(svField(id, o, [svKey(p, "Cylinder"), "Cylinder type"]));
    lock.appendChild(svField(id, o, [svKey(p, "CloserMfr"), "Closer manufacturer"]));
    lock.appendChild(svField(id, o, [svKey(p, "CloserModel"), "Closer model"]));
    if (!p && textOf(o.closer).trim() && !textOf(o.closerMfr).trim()) lock.appendChild(svSelect(id, o, "closer", "Closer (earlier answer)"));
    if (!p) {
      lock.appendChild(svCheck(id, o, "closerAdjust", "Closer Needs Adjustment"));
      lock.appendChild(svCheck(id, o, "doorAdjust", "Door Needs Adjustment"));
    }
    var lk = p ? "recExtraLocks" : "extraLocks";
    (o[lk] || []).forEach(function (e, i) {
      var sub = el("div", "subcard");
      sub.appendChild(el("h4", "", "Lock " + (i + 2)));
      SV_LOCK.concat([["Backset", "Backset"]]).forEach(function (f) {
        var k = f[0][0].toLowerCase() + f[0].slice(1);
        var field = svSelectOrBox(id, e, k, f[1], lk + i + "-");
        sub.appendChild(field);
      });
      sub.appendChild(button("✕", function () {
        var any = SVR.LOCK_KEYS.some(function (k) { return textOf(e[k]).trim(); });
        if (any && !confirm("Take lock " + (i + 2) + " off this door?")) return;
        o[lk].splice(i, 1);
        SV.changed(id, false);
        drawRoute(true);
      }, "btn plain x"));
      lock.appendChild(sub);
    });
    lock.appendChild(button("＋ Lock", function () {
      if (!Array.isArray(o[lk])) o[lk] = [];
      o[lk].push({});
      SV.changed(id, false);
      drawRoute(true);
    }, "btn plain"));
    lock.appendChild(svBox(id, o, svKey(p, "LockNotes"), "Lock & hardware notes", { area: true }));
    box.appendChild(lock);

    var ac = el("div", "subcard");
    ac.appendChild(el("h4", "", "Electric access control"));
    var accKey = svKey(p, "Access");
    ac.appendChild(svField(id, o, [accKey, "Access control"]));
    if (textOf(o[accKey]).trim() && o[accKey] !== "None") {
      SV_AC.forEach(function (f) { ac.appendChild(svField(id, o, [svKey(p, f[0]), f[1]])); });
      ac.appendChild(svBox(id, o, svKey(p, "AcNotes"), "Access control notes", { area: true }));
    }
    box.appendChild(ac);

    var key = el("div", "subcard");
    key.appendChild(el("h4", "", "Keying"));
    key.appendChild(svBox(id, o, svKey(p, "Qty"), "Cylinders / cores"));
    key.appendChild(svBox(id, o, svKey(p, "Keyway"), "Keyway"));
    if (!p) key.appendChild(svBox(id, o, "existingKey", "Key stamp now (on the customer's key)"));
    else {
      var symbols = ((sys && (sys._keys || sys.manualKeys)) || []).map(function (k) { return textOf(k && k.symbol); }).filter(Boolean);
      var nk = svBox(id, o, "newKey", "Should be keyed to");
      var dl = el("datalist");
      dl.id = "svKeys";
      symbols.forEach(function (s) { dl.appendChild(el("option", { value: s })); });
      nk.querySelector("input").setAttribute("list", "svKeys");
      nk.appendChild(dl);
      key.appendChild(nk);
      if (sys && textOf(o.newKey).trim() && symbols.length && symbols.indexOf(textOf(o.newKey).trim()) < 0) {
        key.appendChild(el("p", "err", textOf(o.newKey).trim() + " isn't a key of this customer's system."));
      }
    }
    key.appendChild(svBox(id, o, svKey(p, "KeyNotes"), "Keying notes", { area: true }));
    box.appendChild(key);
    return box;
  }
  function svSelectOrBox(id, holder, k, label, idPart) {
    if (!SVLISTS.builtIn(k)) return svBox(id, holder, k, label, { idPart: idPart });
    var wrap = svSelect(id, holder, k, label);
    var box = wrap.querySelector("select, input");
    if (box) box.id = "svf-" + idPart + k;
    return wrap;
  }

  // Parts or labor lines with their price-list search.
  function svItemsCard(id, o, labor) {
    var key = labor ? "labor" : "addParts", box = el("div", "subcard");
    box.appendChild(el("h4", "", labor ? "Labor needed:" : "Hardware needed:"));
    // The list is made only when a line is added: an untouched opening stays as the office has it.
    function items() { if (!Array.isArray(o[key])) o[key] = []; return o[key]; }
    var total = 0, priced = false;
    (o[key] || []).forEach(function (it, i) {
      var row = el("div", "svitemrow");
      row.appendChild(svBox(id, it, "text", "Description", { idPart: key + i + "-" }));
      if (!labor) row.appendChild(svBox(id, it, "no", "Part #", { idPart: key + i + "-" }));
      var q = el("input"), pr = el("input");
      q.id = "svf-" + key + i + "-qty";
      q.inputMode = "decimal";
      q.value = textOf(it.qty || 1);
      q.addEventListener("change", function () {
        var n = Number(q.value);
        n = !isFinite(n) || n <= 0 ? 1 : labor ? Math.round(n * 100) / 100 : Math.round(n);
        it.qty = Math.min(999, Math.max(1, n));
        SV.changed(id, false);
        drawRoute(true);
      });
      pr.id = "svf-" + key + i + "-price";
      pr.inputMode = "decimal";
      pr.value = typeof it.price === "number" ? (it.price / 100).toFixed(2) : "";
      pr.addEventListener("change", function () {
        var c = dollarsAsCents(pr.value, { negative: false });
        if (c === null) delete it.price;
        else if (!isNaN(c)) it.price = c;
        SV.changed(id, false);
        svFillList(it, labor);
        drawRoute(true);
      });
      row.appendChild(el("label", "svf", el("span", "muted", labor ? "Qty / hours" : "Qty"), q));
      row.appendChild(el("label", "svf", el("span", "muted", "Price"), pr));
      row.appendChild(button("✕", function () { o[key].splice(i, 1); SV.changed(id, false); drawRoute(true); }, "btn plain x"));
      if (typeof it.price === "number") { priced = true; total += lineCents(it.qty || 1, it.price); }
      box.appendChild(row);
    });
    if (priced) box.appendChild(el("p", "", (labor ? "Labor total " : "Hardware total ") + money(total)));
    var find = el("input"), hits = el("ul", "list");
    find.id = "svFind-" + key;
    find.type = "search";
    find.placeholder = labor ? "Search the labor price list" : "Search the price list";
    var list = ((S.data.tasks && S.data.tasks[labor ? "labor" : "parts"]) || []).filter(function (x) { return x && x.name; });
    find.addEventListener("input", function () {
      hits.textContent = "";
      var q = find.value.trim();
      if (!q) return;
      list.filter(function (x) { return RvCore.textMatch(x.name + " " + textOf(x.no), q); }).slice(0, 8).forEach(function (x) {
        hits.appendChild(el("li", "", button(x.name + (typeof x.price === "number" ? " · " + money(x.price) : ""), function () {
          var same = items().filter(function (it) { return textOf(it.text).toLowerCase() === x.name.toLowerCase(); })[0];
          if (same) same.qty = Math.min(999, (Number(same.qty) || 1) + 1);
          else {
            var line = { text: x.name, qty: 1 };
            if (!labor && x.no) line.no = x.no;
            if (typeof x.price === "number") line.price = x.price;
            items().push(line);
          }
          SV.changed(id, false);
          drawRoute(true);
        }, "btn plain")));
      });
    });
    box.appendChild(find);
    box.appendChild(hits);
    box.appendChild(button("+ Add line", function () {
      var text = find.value.trim();
      items().push({ text: text, qty: 1 });
      if (text && !labor) svNotListed(text, list);
      SV.changed(id, false);
      drawRoute(true);
    }, "btn plain"));
    return box;
  }
  function svNotListed(text, list) {
    var k = text.toLowerCase();
    if (list.some(function (x) { return x.name.toLowerCase() === k; }) || SVU.partNamesToasted[k]) return;
    SVU.partNamesToasted[k] = true;
    toast(el("span", "", "📋 ", el("b", "", text), " isn't on the price list - the office will see it under Pricing > Added from the field " +
      "(with the part # and price you enter) to review and add."));
  }
  // A listed part that got a part number or price it lacks fills the office price list.
  function svFillList(it, labor) {
    if (labor || !S.online) return;
    var x = ((S.data.tasks && S.data.tasks.parts) || []).filter(function (p) { return p && textOf(p.name).toLowerCase() === textOf(it.text).toLowerCase(); })[0];
    if (!x || ((!it.no || x.no) && (typeof it.price !== "number" || typeof x.price === "number"))) return;
    call("POST", "/api/parts/fromfield", { name: x.name, no: textOf(it.no), price: typeof it.price === "number" ? it.price : null }, 20000)
      .then(function (j) { if (j && j.filled) toast("Part # / price for " + x.name + " saved to the office price list."); }, function () {});
  }

  function svDrawOpening(main, id, c, oid) {
    var s = c.data, o = svOpening(s, oid);
    if (!o) { location.hash = "#/sv/" + encodeURIComponent(id); return; }
    if (textOf(o.newHardware).trim()) {
      var n = textOf(o.notes).trim();
      o.notes = n + (n ? "\n" : "") + "New hardware: " + textOf(o.newHardware).trim();
      o.newHardware = "";
      SV.changed(id, true);
    }
    var list = s.openings, at = list.indexOf(o), sys = s.systemId ? findSystem(s.systemId) : null;
    setTitle(svOpeningName(s, o), [svCustName(s), (at + 1) + " of " + list.length].filter(Boolean).join(" · "));
    var photos = el("div", "card");
    photos.id = "svPhotos";
    var pics = (o.photos || []).filter(Boolean);
    photos.appendChild(el("h3", "", "Photos (" + pics.length + ")"));
    var grid = el("div", "svgrid");
    pics.forEach(function (p, i) {
      grid.appendChild(svTile(id, p, function () { SV.removePhoto(id, p.id); }, "Remove this photo from the survey?", pics, i));
    });
    photos.appendChild(grid);
    photos.appendChild(svPicButtons(id, false, function (pic) { SV.addPhoto(id, oid, pic); drawRoute(true); }));
    main.appendChild(photos);

    var facts = el("div", "card");
    facts.appendChild(el("h3", "", "Opening"));
    var mat = textOf(o.doorMaterial);
    [["door", "Door #"], ["location", "Room / location"], ["doorType", "Door"], ["doorMaterial", "Door type"]]
      .forEach(function (f) { facts.appendChild(svField(id, o, f)); });
    if (mat === "STC" || mat === "STC / RF" || textOf(o.stcNo)) facts.appendChild(svField(id, o, ["stcNo", "STC#"]));
    if (mat === "STC / RF" || textOf(o.rfDb)) facts.appendChild(svField(id, o, ["rfDb", "RF-dB#"]));
    [["frameMaterial", "Frame type"], ["hand", "Hand"], ["height", "Door height"], ["width", "Door width"], ["thickness", "Door thickness"],
      ["exterior", "Exterior or interior"]].forEach(function (f) { facts.appendChild(svField(id, o, f)); });
    if (o.exterior === "Exterior" || textOf(o.weatherStrip)) facts.appendChild(svField(id, o, ["weatherStrip", "Weather stripping"]));
    if (mat === "Aluminum storefront" || (textOf(o.stileWidth) && !mat)) facts.appendChild(svField(id, o, ["stileWidth", "Stile width"]));
    main.appendChild(facts);

    var code = el("div", "card");
    code.appendChild(el("h3", "", "📜 Code"));
    [[true, "✅ Meets code"], [false, "⚠ Does not meet code"]].forEach(function (b) {
      var btn = button(b[1], function () {
        if (o.codeMeets === b[0]) delete o.codeMeets; else o.codeMeets = b[0];
        SV.changed(id, false);
        drawRoute(true);
      }, o.codeMeets === b[0] ? "btn" : "btn plain");
      btn.setAttribute("aria-pressed", String(o.codeMeets === b[0]));
      code.appendChild(btn);
    });
    code.appendChild(svBox(id, o, "codeNotes", "Code notes", { area: true }));
    main.appendChild(code);

    main.appendChild(svHardware(id, c, o, false, sys));
    var rec = SVR.recOn(s), labor = SVR.laborOn(s);
    if (rec) main.appendChild(svHardware(id, c, o, true, sys));
    var sw = el("div", "card");
    [["incRec", "Include Recommended Hardware", rec], ["incLabor", "Include Labor", labor]].forEach(function (f) {
      var wrap = el("label", "svcheck"), box = el("input");
      box.type = "checkbox";
      box.id = "svf-" + f[0];
      box.checked = f[2];
      box.addEventListener("change", function () { s[f[0]] = box.checked; SV.changed(id, false); drawRoute(true); });
      wrap.appendChild(box);
      wrap.appendChild(el("span", "", f[1]));
      sw.appendChild(wrap);
    });
    sw.appendChild(el("p", "muted", "For the whole survey - every opening, the report and the PDF."));
    main.appendChild(sw);

    var work = el("div", "card");
    work.appendChild(el("h3", "", "Condition & work"));
    work.appendChild(svField(id, o, ["condition", "Condition"]));
    work.appendChild(svField(id, o, ["action", "Recommended work"]));
    work.appendChild(svItemsCard(id, o, false));
    if (labor) work.appendChild(svItemsCard(id, o, true));
    work.appendChild(svBox(id, o, "notes", "Notes", { area: true }));
    if (o.imported) work.appendChild(el("p", "muted", "The office added this opening to the key schedule."));
    main.appendChild(work);

    var nav = el("div", "card");
    function go(to) { SV.flushNow(id); location.hash = "#/sv/" + encodeURIComponent(id) + "/o/" + encodeURIComponent(to.id); }
    if (at > 0) nav.appendChild(button("‹ Previous", function () { go(list[at - 1]); }, "btn plain"));
    if (at < list.length - 1) nav.appendChild(button("Next opening ›", function () { go(list[at + 1]); }, "btn plain"));
    else {
      var next = button("+ Next opening", function () {
        var made = svNewOpening(id, c, SVR.nextOpening);
        toast("New opening - hardware copied from the last one. Change anything that differs.");
        go(made);
      });
      next.id = "svNextOpening";
      nav.appendChild(next);
    }
    var all = el("a", "btn plain", "All openings");
    all.href = "#/sv/" + encodeURIComponent(id);
    nav.appendChild(all);
    var del = button("Delete this opening", function () {
      if (!confirm(SVR.deleteOpeningQuestion(o))) return;
      SV.removeOpening(id, o.id);
      location.hash = "#/sv/" + encodeURIComponent(id);
    }, "btn plain danger");
    del.id = "svDeleteOpening";
    nav.appendChild(del);
    main.appendChild(nav);
  }
