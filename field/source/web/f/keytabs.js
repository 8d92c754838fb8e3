  // --- A customer's key system, view only: the Lock system card, Keys, Doors and Key records ----

  var KV = { cache: {}, q: {}, dq: {}, more: {}, timer: 0 };
  var KV_UNFINISHED = "The key shop hasn't finished this system's keys yet.";

  // The key system of a customer (a job site's master), its key list and the job site's share.
  function keyView(sys) {
    var m = sys.keySys ? findSystem(sys.keySys) : null, ks = m && !m.keySys ? m : sys;
    var list = RvKeys.keyList(ks, S.data.specs, KV.cache), spec = RvKeys.specOf(ks, S.data.specs), ctl = [];
    if (!list.noBits && !list.errors.length) { try { ctl = MK.controlKeys(ks.cfg || {}); } catch (e) { ctl = []; } }
    var view = RvCust.siteView(sys, S.data.systems || [], list.keys, ctl);
    return { sys: sys, ks: view.ks, list: list, spec: spec, view: view, map: MK.keyMap(list.keys) };
  }
  function kvSym(V, s) { return RvKeys.shown(V.ks, s); }
  function kvLevel(V, k) { return textOf(k.levelName || MK.LEVEL_NAME[k.role] || ""); }
  function kvRead(spec) { return spec.readTipToBow ? "tip → bow" : "bow → tip"; }

  // On a job site's tabs: the master it shares, and what of it shows here.
  function siteBanner(V, tab) {
    if (!V.view.site) return null;
    var ks = V.ks, p = el("p", { class: "card warn", id: "siteBanner" }, "🔗 On the shared master key system of ");
    p.appendChild(el("a", { href: "#/s/" + encodeURIComponent(ks.id) + "/" + tab },
      [textOf(ks.customer), textOf(ks.site)].filter(Boolean).join(" - ")));
    if (textOf(ks.regNo)) p.appendChild(document.createTextNode(" (Reg # " + textOf(ks.regNo) + ")"));
    p.appendChild(ncParts(RvKeys.bannerTail(V.view)));
    return p;
  }

  // The Overview's Lock system card.
  function lockSystemCard(sys) {
    var V = keyView(sys), ks = V.ks, cfg = ks.cfg || {}, card = el("div", { class: "card", id: "lockSystem" }, el("h3", "", "Lock system"));
    var row = function (label, value) { card.appendChild(el("p", "", el("span", "muted", label + ": "), value)); };
    var specs = isObj(S.data.specs) && Object.keys(S.data.specs).length ? S.data.specs : MK.defaultSpecs();
    row("Platform", MK.platformUnset(ks, specs) ? MK.UNSET_PLATFORM_NAME : textOf(V.spec.name) || MK.UNSET_PLATFORM_NAME);
    row("Keyway", textOf(ks.keyway).trim() || "—");
    var lv = Number(cfg.levels) || 0;
    row("Levels", ks.mode === "manual" ? "Existing system (entered by hand)" : lv === 1 ? "Keyed alike" : lv + "-level");
    var top = V.list.keys[0];
    if (top && ks.mode !== "manual") {
      row(lv === 1 ? "Key (KA)" : "Top master " + kvSym(V, top.symbol), V.list.noBits ? "••• (online only)" : RvKeys.bitsText(top, V.spec));
    }
    V.view.ctl.forEach(function (c) {
      row(MK.ctlLevelName(cfg, c) + " " + kvSym(V, c.sym), RvKeys.bitsText(c, V.spec));
    });
    var keys = el("span", "");
    if (sys.keySetup === "pending") keys.appendChild(el("span", "pill warn", "not set up yet"));
    else if (V.list.errors.length && !V.list.noBits) keys.appendChild(el("span", "pill warn", "setup not finished"));
    else keys.textContent = V.view.site && V.view.picked ? V.view.keys.length + " at this location (of " + V.list.keys.length + ")" : String(V.list.keys.length);
    row("Keys", keys);
    row("Doors", String(V.view.doors.length));
    row("Keys cut", String(V.view.issues.reduce(function (n, r) { return n + RvKeys.qtyOf(r); }, 0)));
    row("Read", kvRead(V.spec));
    card.appendChild(el("p", { class: "muted", id: "lockViewOnly" }, "View only - keying is changed in Tessary Bitwell at the shop."));
    return card;
  }

  function kvSearchBox(id, store, key, placeholder, ms) {
    var box = el("input", { type: "search", id: id, placeholder: placeholder, "aria-label": placeholder });
    box.value = store[key] || "";
    box.addEventListener("input", function () {
      clearTimeout(KV.timer);
      KV.timer = setTimeout(function () { store[key] = box.value; delete KV.more[key]; drawRoute(true); }, ms);
    });
    return box;
  }

  // A key tab's start: the key system view, the job site banner and the tab's card.
  function tabStart(sys, main, tab, id) {
    var V = keyView(sys), b = siteBanner(V, tab), card = el("div", { class: "card", id: id });
    if (b) main.appendChild(b);
    main.appendChild(card);
    return { V: V, card: card };
  }

  function keysTab(sys, main) {
    var at = tabStart(sys, main, "keys", "keysTab"), V = at.V, card = at.card;
    if (V.list.noBits) { card.appendChild(el("p", { class: "muted", id: "keysOffline" }, RvKeys.OFFLINE_NOTICE)); return; }
    if (V.list.errors.length) {
      V.list.errors.forEach(function (e) { card.appendChild(el("p", "err", e)); });
      card.appendChild(el("p", "muted", KV_UNFINISHED));
      return;
    }
    card.appendChild(kvSearchBox("keySearch", KV.q, sys.id, "Find key: symbol, name or bitting", 150));
    var all = V.view.keys, q = (KV.q[sys.id] || "").trim(), hits = RvKeys.keySearch(all, q, V.ks, V.spec);
    card.appendChild(el("p", { class: "muted", id: "keyCount" }, [(q ? hits.length + " of " : "") + all.length + " keys" +
      (V.view.site && V.view.picked ? " at this location" : ""), textOf(V.spec.name), "read " + kvRead(V.spec), "view only"].filter(Boolean).join(" · ")));
    var ul = el("ul", { class: "list keys", id: "keyList" });
    if (!q) {
      V.view.ctl.forEach(function (c) {
        ul.appendChild(el("li", "ctl", el("b", "", kvSym(V, c.sym)), " " + (c.main ? "Control key - removes every core" : "Control key - the cores of " + textOf(c.covers || c.parent)),
          el("span", "bits", " " + RvKeys.bitsText(c, V.spec))));
      });
    }
    var names = V.ks.keyNames || {}, limit = KV.more[sys.id] || 150;
    hits.slice(0, limit).forEach(function (k) {
      var nm = isObj(names[k.symbol]) ? names[k.symbol] : {}, d = Math.min(3, RvKeys.keyDepth(k, V.map));
      var disp = kvSym(V, k.symbol);
      ul.appendChild(el("li", { class: "key", style: "padding-left:" + (d * 16) + "px" }, el("b", "", disp + (disp !== k.symbol ? " (" + k.symbol + ")" : "")),
        " " + [kvLevel(V, k), textOf(nm.name), textOf(nm.area)].filter(function (x) { return x.trim(); }).join(" · "),
        el("span", "bits", " " + RvKeys.bitsText(k, V.spec))));
    });
    card.appendChild(ul);
    if (hits.length > limit) {
      var more = button("Show more (" + (hits.length - limit) + ")", function () { KV.more[sys.id] = limit + 300; drawRoute(true); }, "btn plain");
      more.id = "keyMore";
      card.appendChild(more);
    }
    var cfg = V.ks.cfg || {};
    if (V.ks.mode !== "manual" && Number(cfg.levels) > 1 && Array.isArray(cfg.tmk) && Array.isArray(cfg.progressions)) card.appendChild(bittingArray(cfg, V.spec));
  }

  // The key bitting array, collapsed: the TMK row, each position's progression, and the roles.
  function bittingArray(cfg, spec) {
    var d = el("details", { id: "bitArray" }, el("summary", "", "Key bitting array")), tb = el("table", "pintable");
    var n = cfg.tmk.length, rows = Math.max.apply(null, cfg.progressions.map(function (p) { return Array.isArray(p) ? p.length : 0; }).concat([0]));
    var tr = function (label, cells) {
      var r = el("tr", "", el("th", "", label));
      cells.forEach(function (c) { r.appendChild(el("td", "", c === undefined || c === null || c === "" ? "–" : textOf(c))); });
      tb.appendChild(r);
    };
    tr("TMK", cfg.tmk.map(function (x, i) { return MK.fmtDepth(spec, i, x); }));
    for (var r = 0; r < rows; r++) tr(String(r + 1), cfg.progressions.map(function (p, i) { return Array.isArray(p) && p[r] !== undefined ? MK.fmtDepth(spec, i, p[r]) : ""; }));
    var ROLE = { G: "GM", M: "MK", C: "CK", F: "Fixed" };
    tr("Role", Array.from({ length: n }, function (_, i) { return ROLE[(cfg.roles || [])[i]] || ""; }));
    d.appendChild(tb);
    return d;
  }

  function doorsTab(sys, main) {
    var at = tabStart(sys, main, "doors", "doorsTab"), V = at.V, card = at.card;
    if (V.list.errors.length && !V.list.noBits) { card.appendChild(el("p", "muted", KV_UNFINISHED)); return; }
    var doors = V.view.doors;
    if (!doors.length) { card.appendChild(el("p", "muted", "No openings on the key schedule yet.")); return; }
    card.appendChild(kvSearchBox("doorSearch", KV.dq, sys.id, "Find door, location or key", 150));
    var q = KV.dq[sys.id] || "", rows = doors.map(function (d) { return { d: d, ops: MK.operatingKeys(d, V.map) }; })
      .filter(function (x) { return RvKeys.doorMatch(x.d, x.ops, q, V.ks); });
    card.appendChild(el("p", { class: "muted", id: "doorCount" }, (q.trim() ? rows.length + " of " : "") + doors.length + " openings · tap one for its pinning chart"));
    var ul = el("ul", { class: "list", id: "doorList" });
    rows.forEach(function (x) {
      var d = x.d, qty = Number(d.qty) || 1;
      var li = el("li", "", el("b", "", textOf(d.door).trim() || "(no door #)"), " " + textOf(d.location),
        el("div", "muted", [x.ops.length ? x.ops.map(function (s) { return kvSym(V, s); }).join(", ") : "no keys selected",
          textOf(d.cylinder || d.cyl) + (qty > 1 ? " × " + qty : "")].filter(function (s) { return s.trim(); }).join(" · ")));
      if (!V.list.noBits) {
        var st = RvKeys.doorStatus(MK.pinning(d, V.list.keys, V.ks.cfg || {}, V.spec));
        li.appendChild(el("span", "pill" + (st.bad ? " warn" : " good"), st.text));
      }
      // Tapping a door opens its pinning chart alone.
      li.addEventListener("click", function () {
        PIN.pick[sys.id] = [doors.indexOf(d)];
        location.hash = "#/s/" + encodeURIComponent(sys.id) + "/pinning";
      });
      ul.appendChild(li);
    });
    card.appendChild(ul);
  }

  function recordsTab(sys, main) {
    var at = tabStart(sys, main, "records", "recordsTab"), V = at.V, card = at.card, sc = V.ks.sigCard || {};
    var names = (Array.isArray(sc.authorized) ? sc.authorized.join("\n") : textOf(sc.authorized)).split(/[\n;]/)
      .map(function (s) { return s.trim(); }).filter(Boolean);
    var onFile = !!(sc.onFile || sc.front || sc.back || sc.date);
    card.appendChild(el("p", { class: "muted", id: "recNotice" }, sc.notRequired ? "No signature card required - not a restricted system."
      : onFile ? "Signature card on file." + (names.length ? " Authorized: " + names.join(", ") : "")
        : "No signature card on file." + (names.length ? " Authorized: " + names.join(", ") : " No authorized names listed.")));
    var recs = V.view.issues;
    if (!recs.length) { card.appendChild(el("p", "muted", "No keys recorded yet.")); return; }
    var cut = RvKeys.cutBySymbol(recs, V.list.keys, V.ks), tb = el("table", { class: "pintable", id: "cutTable" });
    var keyNames = V.ks.keyNames || {};
    cut.rows.forEach(function (r) {
      var k = V.map.get(r.symbol), nm = isObj(keyNames[r.symbol]) ? textOf(keyNames[r.symbol].name) : "";
      tb.appendChild(el("tr", "", el("th", "", kvSym(V, r.symbol)), el("td", "", nm || (k ? kvLevel(V, k) : "")), el("td", "", String(r.qty))));
    });
    tb.appendChild(el("tr", "", el("th", "", "Total"), el("td", "", ""), el("td", "", String(cut.total))));
    card.appendChild(el("h3", "", "Keys cut by symbol"));
    card.appendChild(tb);
    card.appendChild(el("h3", "", "History (newest first)"));
    var ul = el("ul", { class: "list", id: "recHistory" });
    recs.slice().sort(function (a, c) { return textOf(c.issued).localeCompare(textOf(a.issued)); }).forEach(function (r) {
      ul.appendChild(el("li", "", el("b", "", textOf(r.issued).slice(0, 10)), " " + kvSym(V, textOf(r.symbol)) + " × " + RvKeys.qtyOf(r) +
        (textOf(r.keyNos).trim() ? " #" + textOf(r.keyNos).trim() : ""),
        el("div", "muted", [textOf(r.holder).trim() ? "Given to " + textOf(r.holder).trim() : "Not picked up yet", textOf(r.dept), textOf(r.notes)]
          .filter(function (s) { return s.trim(); }).join(" · "))));
    });
    card.appendChild(ul);
  }

  // --- Pinning: the charts of the picked doors (all by default), printed under the keying head --
  var PIN = { pick: {}, q: "", open: false };

  function pinChosen(sysId, doors) {
    var p = PIN.pick[sysId];
    return p ? doors.filter(function (d, i) { return p.indexOf(i) >= 0; }) : doors;
  }
  function pinTitle(d) { return [textOf(d.door).trim() || "(no door #)", textOf(d.location)].filter(function (s) { return s.trim(); }).join(" "); }

  function pinningTab(sys, main) {
    var at = tabStart(sys, main, "pinning", "pinTab"), V = at.V, card = at.card;
    if (V.list.noBits) { card.appendChild(el("p", { class: "muted", id: "pinOffline" }, RvKeys.OFFLINE_NOTICE)); return; }
    if (V.list.errors.length) { card.appendChild(el("p", "muted", KV_UNFINISHED)); return; }
    var doors = V.view.doors;
    if (!doors.length) { card.appendChild(el("p", "muted", "No openings on the key schedule yet - they are added in Tessary Bitwell (or from a survey on the office PC).")); return; }
    var chosen = pinChosen(sys.id, doors);
    var label = !PIN.pick[sys.id] ? "All openings (" + doors.length + ")" : chosen.length === 1 ? pinTitle(chosen[0]) : chosen.length + " of " + doors.length + " openings";
    var pickBtn = button(label, function () { PIN.open = !PIN.open; drawRoute(true); }, "btn plain noprint");
    pickBtn.id = "pinPick";
    var print = button("🖨 Print " + (!PIN.pick[sys.id] ? "all " + chosen.length : String(chosen.length)) + " chart" + (chosen.length === 1 ? "" : "s"),
      function () { window.print(); }, "btn plain noprint");
    print.id = "pinPrint";
    card.appendChild(el("div", "row", pickBtn, print));
    if (PIN.open) card.appendChild(pinPicker(sys, doors));
    var head = el("div", { class: "printhead", id: "pinHead" }, el("h2", "", "Pinning chart"),
      el("p", "", [textOf(sys.customer), textOf(V.spec.name), textOf(V.ks.keyway) ? "Keyway " + textOf(V.ks.keyway) : "", ymd(new Date())].filter(Boolean).join(" · ")),
      el("p", "", el("b", "", "CONFIDENTIAL - keying records. Store securely.")), textOf(V.ks.regNo) ? el("p", "", "Reg # " + textOf(V.ks.regNo)) : null);
    card.appendChild(head);
    chosen.forEach(function (d, i) { card.appendChild(pinChart(V, d, function () { pinFull(V, chosen, i); })); });
  }

  // The door picker: a search (120 ms), Select all and Clear on the doors it shows, and Done.
  function pinPicker(sys, doors) {
    var box = el("div", { class: "card noprint", id: "pinPicker" }), picked = PIN.pick[sys.id] ? PIN.pick[sys.id].slice() : doors.map(function (_, i) { return i; });
    var search = el("input", { type: "search", id: "pinSearch", placeholder: "Search door # or location", "aria-label": "Search door # or location" });
    search.value = PIN.q;
    var list = el("ul", "list"), count = el("p", { class: "muted", id: "pinCount" });
    var shownIdx = function () {
      var q = PIN.q.trim().toLowerCase();
      return doors.map(function (_, i) { return i; }).filter(function (i) { return !q || pinTitle(doors[i]).toLowerCase().indexOf(q) >= 0; });
    };
    var keep = function () { PIN.pick[sys.id] = picked.length === doors.length ? null : picked.slice(); };
    var fill = function () {
      list.textContent = "";
      shownIdx().forEach(function (i) {
        var tick = el("input", { type: "checkbox", "data-door": String(i) });
        tick.checked = picked.indexOf(i) >= 0;
        tick.addEventListener("change", function () {
          picked = picked.filter(function (x) { return x !== i; });
          if (tick.checked) picked.push(i);
          keep();
          count.textContent = picked.length + " selected";
        });
        list.appendChild(el("li", "", el("label", "check", tick, " " + pinTitle(doors[i]))));
      });
      count.textContent = picked.length + " selected";
    };
    var timer = 0;
    search.addEventListener("input", function () { clearTimeout(timer); timer = setTimeout(function () { PIN.q = search.value; fill(); }, 120); });
    var all = button("Select all", function () { shownIdx().forEach(function (i) { if (picked.indexOf(i) < 0) picked.push(i); }); keep(); fill(); }, "btn plain small");
    var none = button("Clear", function () { var s = shownIdx(); picked = picked.filter(function (i) { return s.indexOf(i) < 0; }); keep(); fill(); }, "btn plain small");
    var done = button("Done", function () { PIN.open = false; drawRoute(true); }, "btn small");
    done.id = "pinDone";
    box.appendChild(search);
    box.appendChild(el("div", "row", all, none, count, done));
    box.appendChild(list);
    fill();
    return box;
  }

  // full: how to open the chart over the whole screen (none inside that view).
  function pinChart(V, d, full) {
    var res = MK.pinning(d, V.list.keys, V.ks.cfg || {}, V.spec), st = RvKeys.doorStatus(res), qty = Number(d.qty) || 1;
    var box = el("div", { class: "pinchart" });
    box.appendChild(el("h3", "", full ? button(pinTitle(d), full, "btn plain small pinopen") : pinTitle(d), textOf(d.cylinder || d.cyl) ? el("span", "muted", " · " + textOf(d.cylinder || d.cyl)) : null,
      qty > 1 ? " × " + qty : "", " ", el("span", "pill" + (st.bad ? " warn" : " good"), st.text)));
    if (!res.opKeys.length) { box.appendChild(el("p", "muted", "No key assigned to this opening.")); return box; }
    var chart = RvKeys.chartRows(res, V.spec), tb = el("table", "pintable"), hr = el("tr", "", el("th", "", "Chamber"));
    var inter = MK.interactivePositions(V.ks.cfg || {}), order = MK.chamberOrder(V.spec), it = (V.ks.cfg || {}).interactive || {};
    chart.head.forEach(function (h, n) { hr.appendChild(el("th", "", h, inter.indexOf(order[n]) >= 0 ? el("div", "muted", "interactive " + textOf(it.type)) : null)); });
    tb.appendChild(hr);
    chart.rows.forEach(function (r) {
      var tr = el("tr", "", el("th", "", r.label));
      r.cells.forEach(function (c) { tr.appendChild(el("td", "", c)); });
      tb.appendChild(tr);
    });
    box.appendChild(tb);
    var line = "Keys: " + res.ops.map(function (s) { return kvSym(V, s); }).join(", ");
    if (res.control) {
      var others = (res.controls || []).filter(function (k) { return k.sym !== res.controlSym; });
      line += " + Control key " + kvSym(V, res.controlSym) + " " + MK.displayBitting(res.control, V.spec) +
        (others.length ? " · also " + others.map(function (k) { return kvSym(V, k.sym) + " " + MK.displayBitting(k.bitting, V.spec); }).join(", ") : "") +
        (res.controlOk ? " ✓" : " ✗");
    }
    box.appendChild(el("p", "", line));
    var first = res.opKeys[0], sp = V.spec, mtl = sp.posFormat === "mtl";
    box.appendChild(el("p", "muted", (sp.readTipToBow ? "Read tip-to-bow" : "Read bow-to-tip") + (sp.cutTipToBow ? ", cut tip-to-bow" : "") + " · " +
      (sp.chamberOneAtTip ? "Chamber 1 is at the tip" : "Chamber 1 is at the bow (front of the plug)") + (mtl ? " (E = external pin, I = internal pin)" : "") +
      (first ? " · " + kvSym(V, first.symbol) + " bitting: " + MK.displayBitting(first.bitting, sp) : "")));
    res.warnings.filter(function (w) { return /^Control key|^Chamber /.test(w); }).forEach(function (w) { box.appendChild(el("p", "err", w)); });
    if (res.unintended.length) box.appendChild(el("p", "err", "Key interchange: " + res.unintended.slice(0, 12).map(function (s) { return kvSym(V, s); }).join(", ") + (res.unintended.length > 12 ? "…" : "")));
    if (res.missing.length) box.appendChild(el("p", "err", "Unknown key: " + res.missing.map(function (s) { return kvSym(V, s); }).join(", ")));
    if (res.crossType === "uncontrolled") box.appendChild(el("p", "err", "Uncontrolled cross keying"));
    return box;
  }

  // --- Sig card: the key system's card (a job site shares its master's) and the documents -----
  var sigLinks = new RvFiles.Links(function (p) { return call("GET", p); });

  function sigPictures(card, box, n) {
    var head = n === 1 ? "Signature card" : "Signature card " + n + (textOf(card.label).trim() ? " - " + textOf(card.label) : "");
    box.appendChild(el("h3", "", head));
    var row = el("div", "row sigpics");
    [["front", "front"], ["back", "back"]].forEach(function (side) {
      var id = textOf(card[side[0]]).trim();
      row.appendChild(id ? el("img", { class: "sigpic", alt: head + " " + side[1], src: RVB + "/api/image?id=" + encodeURIComponent(id) })
        : el("p", "muted", "No picture of the " + side[1]));
    });
    box.appendChild(row);
  }

  function sigCardTab(sys, main) {
    var V = keyView(sys), ks = V.ks, sc = isObj(ks.sigCard) ? ks.sigCard : {};
    var card = el("div", { class: "card", id: "sigTab" });
    main.appendChild(card);
    if (V.view.site) {
      card.appendChild(el("p", { class: "muted", id: "sigShared" }, "🔗 Shared signature card of " + [textOf(ks.customer), textOf(ks.site)].filter(Boolean).join(" - ") +
        " - the same authorized people apply at every job site on this master key system."));
    }
    var names = (Array.isArray(sc.authorized) ? sc.authorized.join("\n") : textOf(sc.authorized)).split(/[\n;]/).map(function (s) { return s.trim(); }).filter(Boolean);
    card.appendChild(el("h3", "", "Authorized to request keys"));
    card.appendChild(el("p", { id: "sigNames" }, names.length ? names.join(", ") : "No names listed."));
    card.appendChild(el("p", "", el("span", "muted", "Registration #: "), textOf(ks.regNo).trim() || "—"));
    if (textOf(sc.date).trim()) card.appendChild(el("p", "", el("span", "muted", "Card signed: "), textOf(sc.date).slice(0, 10)));
    if (textOf(sc.notes).trim()) card.appendChild(el("p", "", textOf(sc.notes)));
    var cards = [sc].concat(Array.isArray(sc.more) ? sc.more.filter(isObj) : []).filter(function (c) { return textOf(c.front).trim() || textOf(c.back).trim(); });
    if (!cards.length) card.appendChild(el("p", { class: "muted", id: "sigNone" }, sc.notRequired ? "No signature card required - not a restricted system." : "No signature card on file."));
    cards.forEach(function (c, i) { sigPictures(c, card, i + 1); });

    var docs = (Array.isArray(sys.docs) ? sys.docs.filter(isObj) : []).slice().sort(function (a, b) { return textOf(b.added).localeCompare(textOf(a.added)); });
    var dc = el("div", { class: "card", id: "sigDocs" }, el("h3", "", "Documents"));
    if (!docs.length) dc.appendChild(el("p", "muted", "No documents attached."));
    var ul = el("ul", "list");
    docs.forEach(function (d) {
      ul.appendChild(el("li", "", el("b", "", textOf(d.type) || "Document"), textOf(d.desc) ? " " + textOf(d.desc) : "",
        el("div", "muted", [textOf(d.name), RvCust.docSize(d.size), textOf(d.added) ? "added " + textOf(d.added).slice(0, 10) : ""].filter(Boolean).join(" · ")),
        RvFiles.button(sigLinks, { kind: "doc", id: textOf(d.id), ext: textOf(d.ext), name: textOf(d.name) }, RVB)));
    });
    dc.appendChild(ul);
    main.appendChild(dc);
  }

  // --- One chart over the whole screen: previous and next, swipes and arrows, the font fitted ---
  var PFS = { box: null };
  function pinFullClose() {
    if (!PFS.box) return;
    PFS.box.remove();
    PFS.box = null;
    document.removeEventListener("keydown", PFS.onKey);
    window.removeEventListener("resize", PFS.fit);
  }
  window.addEventListener("hashchange", pinFullClose);

  function pinFull(V, doors, at) {
    pinFullClose();
    var box = PFS.box = el("div", { class: "pwview pinfull", id: "pinFull", role: "dialog", "aria-modal": "true", "aria-label": "Pinning chart" });
    var title = el("b", { id: "pinFullNo" }), body = el("div", { class: "pinfullbody" });
    var prev = button("‹", function () { go(-1); }, "barbtn"), next = button("›", function () { go(1); }, "barbtn"), shut = button("✕", pinFullClose, "barbtn");
    prev.id = "pinPrev";
    next.id = "pinNext";
    shut.id = "pinFullClose";
    box.appendChild(el("div", "pwbar", prev, el("div", "pwtitle", title), next, shut));
    box.appendChild(body);
    box.appendChild(el("p", { class: "muted", id: "pinFullHint" }, (doors.length > 1 ? "Swipe left or right for the next door · " : "") + "turn the phone sideways for bigger numbers"));
    document.body.appendChild(box);
    function draw() {
      title.textContent = "Door " + (at + 1) + " of " + doors.length;
      body.textContent = "";
      body.appendChild(pinChart(V, doors[at], null));
      PFS.fit();
    }
    function go(step) {
      if (doors.length < 2) return;
      at = (at + step + doors.length) % doors.length;
      draw();
    }
    // From 96 px down (4 px a step above 40, then 2, not below 14) until it fits.
    PFS.fit = function () {
      var size = 96, tb = body.querySelector("table");
      var fits = function () { return (!tb || tb.scrollWidth <= body.clientWidth) && body.scrollHeight <= body.clientHeight; };
      body.style.fontSize = size + "px";
      while (size > 14 && !fits()) {
        size = Math.max(14, size - (size > 40 ? 4 : 2));
        body.style.fontSize = size + "px";
      }
      box.dataset.font = String(size);
    };
    PFS.onKey = function (e) {
      if (e.key === "Escape") pinFullClose();
      else if (e.key === "ArrowRight") go(1);
      else if (e.key === "ArrowLeft") go(-1);
    };
    document.addEventListener("keydown", PFS.onKey);
    window.addEventListener("resize", PFS.fit);
    var start = null;
    box.addEventListener("touchstart", function (e) { start = e.touches[0] ? { x: e.touches[0].clientX, y: e.touches[0].clientY } : null; }, { passive: true });
    box.addEventListener("touchend", function (e) {
      var t = e.changedTouches[0];
      if (!start || !t) return;
      var dx = t.clientX - start.x, dy = t.clientY - start.y;
      if (Math.abs(dx) > 60 && Math.abs(dx) > 1.5 * Math.abs(dy)) go(dx < 0 ? 1 : -1);
      start = null;
    });
    draw();
  }
