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

  function keysTab(sys, main) {
    var V = keyView(sys), b = siteBanner(V, "keys");
    if (b) main.appendChild(b);
    var card = el("div", { class: "card", id: "keysTab" });
    main.appendChild(card);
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
    var V = keyView(sys), b = siteBanner(V, "doors");
    if (b) main.appendChild(b);
    var card = el("div", { class: "card", id: "doorsTab" });
    main.appendChild(card);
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
      ul.appendChild(li);
    });
    card.appendChild(ul);
  }

  function recordsTab(sys, main) {
    var V = keyView(sys), b = siteBanner(V, "records");
    if (b) main.appendChild(b);
    var card = el("div", { class: "card", id: "recordsTab" }), sc = V.ks.sigCard || {};
    main.appendChild(card);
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
