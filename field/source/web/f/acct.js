  // --- Accounting: the area's frame ----------------------------------------------------------
  // Home's button with its past-due badge, the five tabs, the loads of the receivables and the
  // bills (each at most once per 15 s, one at a time, again every minute while the area is seen),
  // the full-screen sheet and the CSV file. The server decides who may see anything; hiding the
  // area from technicians without the switch is only a convenience.

  var AC = { ar: { at: 0, busy: false, data: null, err: "" }, ap: { at: 0, busy: false, data: null, err: "" }, draw: {} };
  var AC_TABS = [["ar", "💰 Accounts receivable"], ["ap", "📤 Accounts payable"], ["pl", "📈 P/L Analysis"], ["ic", "💹 Invoice Cost Analysis"], ["oc", "💲 Operating Cost"]];
  var AC_PATH = { ar: "/api/ar", ap: "/api/ap" };
  // The month calendars' foot says how to open a day.
  var AC_TAP_DAY = "Tap a day to see it.";

  function acToday() { return RvAcct.todayOf(AC.ar.data, AC.ap.data, ymd()); }
  function acDay(d) {
    var t = new Date(textOf(d).slice(0, 10) + "T12:00:00");
    return isNaN(t.getTime()) ? textOf(d) : t.toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
  }
  function acTab() { var r = route(); return r.screen === "acct" ? r.args[0] || "ar" : ""; }
  function acAcctName() { return RvAcct.acctName(lsGet("rvAcctProv")); }
  function acFailText(err) { return err && err.status ? err.message : "No connection to the office."; }

  // Loads the receivables or the bills; a failed load keeps what was loaded before.
  function acLoad(which, force) {
    var k = AC[which];
    if (!RvAcct.mayLoad(k, Date.now(), force)) return;
    k.busy = true;
    call("GET", AC_PATH[which], true).then(function (j) {
      k.data = isObj(j) ? j : {};
      k.err = "";
      k.at = Date.now();
    }, function (err) {
      if (err.signin) signIn({ anyPin: true });
      k.err = acFailText(err);
    }).then(function () {
      k.busy = false;
      var r = route();
      if (r.screen === "acct" || r.screen === "home") bgRedraw();
    });
  }
  function acArRows() { return ((AC.ar.data && AC.ar.data.rows) || []).filter(isObj); }
  function acBills() { return ((AC.ap.data && AC.ap.data.bills) || []).filter(isObj); }

  // Home's Accounting button: the number of past-due invoices and bills of the lists loaded.
  function acctHomeBadge(a) {
    acLoad("ar", false);
    acLoad("ap", false);
    var n = RvAcct.badgeCount(acArRows(), acBills());
    a.id = "homeAcct";
    if (n) a.appendChild(el("span", { class: "acbadge", id: "homeAcctBadge" }, String(n)));
  }

  // The minute's reload, only while the area is seen, the app visible, nothing typed and no PDF
  // or sheet open.
  setInterval(function () {
    var tab = acTab();
    var what = RvAcct.refreshWhat({ shown: !!tab && !!S.opts.accounting, visible: document.visibilityState === "visible", typing: typing(),
      pdfOpen: !!PV.view || !!document.querySelector(".acsheet"), tab: tab });
    if (what.ar) acLoad("ar", true);
    if (what.ap) acLoad("ap", true);
  }, 60000);

  // A full-screen sheet over the app with ‹ Back, a title and a sub-title; closes on Back and on
  // any change of address. Gives {body, close}.
  function acSheet(title, sub, id) {
    var sheet = el("div", { class: "acsheet", id: id || "acSheet", role: "dialog", "aria-modal": "true", "aria-label": title });
    var close = function () { sheet.remove(); window.removeEventListener("hashchange", close); };
    window.addEventListener("hashchange", close);
    var back = button("‹ Back", close, "barbtn");
    back.id = "acSheetBack";
    sheet.appendChild(el("div", "pwbar", back, el("div", "pwtitle", el("b", "", title), sub ? el("span", "muted", sub) : null)));
    var body = el("div", "acsheetbody");
    sheet.appendChild(body);
    document.body.appendChild(sheet);
    return { body: body, close: close };
  }

  // The CSV file to the share sheet when the phone can share files, else downloaded.
  function acCsvOut(rows, name, quoteAll) {
    var text = RvAcct.acCsv(rows, quoteAll), blob = new Blob([text], { type: "text/csv" });
    try {
      var file = new File([blob], name, { type: "text/csv" });
      if (navigator.canShare && navigator.share && navigator.canShare({ files: [file] })) {
        navigator.share({ files: [file], title: name }).catch(function () {});
        return;
      }
    } catch (e) { /* downloaded below */ }
    var a = el("a", { href: URL.createObjectURL(blob), download: name, id: "acCsvLink", "aria-label": name });
    document.body.appendChild(a);
    a.click();
    setTimeout(function () { URL.revokeObjectURL(a.href); a.remove(); }, 1000);
  }

  // The aging tiles: each bucket, Total owed and Past due; s the sums ({b, n} or the bills' form).
  function acTiles(s, f, onTile) {
    var box = el("div", { class: "actiles", id: "acTiles" });
    var tile = function (key, label, tip, amt, n, noun, on) {
      var b = button("", function () { onTile(key); }, "actile" + (on ? " on" : ""));
      b.dataset.tile = key;
      if (tip) b.title = tip;
      b.appendChild(el("span", "aclabel", label));
      b.appendChild(el("b", "", money(amt)));
      b.appendChild(el("span", "muted", RvAcct.acN(n, noun)));
      box.appendChild(b);
    };
    ARR.BUCKETS.forEach(function (bk) { tile(bk.key, bk.label, bk.tip, s.amt[bk.key], s.n[bk.key], s.noun, f.bucket === bk.key); });
    tile("total", "Total owed", "", s.total, s.count, s.noun, false);
    tile("past", "Past due", "", s.past, s.pastN, s.noun, !!f.pastOnly);
    return box;
  }

  SCREENS.acct = { draw: function (main, r) {
    var tab = AC_TABS.filter(function (t) { return t[0] === r.args[0]; })[0] || AC_TABS[0];
    setTitle("Accounting", tab[1]);
    if (!S.opts.accounting) {
      main.appendChild(el("div", "card", el("p", { id: "acctOff" }, "Accounting is turned off for you on the office PC.")));
      return;
    }
    acLoad("ar", false);
    acLoad("ap", false);
    var bar = el("div", { class: "actabs", id: "acTabs", role: "tablist" });
    var past = { ar: acArRows().filter(function (x) { return x.pastDue; }).length, ap: RvAcct.badgeCount(null, acBills()) };
    var chosen = null;
    AC_TABS.forEach(function (t) {
      var a = el("a", { class: "actab" + (t === tab ? " on" : ""), href: "#/acct/" + t[0], role: "tab", id: "acTab-" + t[0], "aria-selected": t === tab ? "true" : "false" }, t[1]);
      if (past[t[0]]) a.appendChild(el("span", "acbadge", String(past[t[0]])));
      if (t === tab) chosen = a;
      bar.appendChild(a);
    });
    main.appendChild(bar);
    var body = el("div", { id: "acBody" });
    main.appendChild(body);
    (AC.draw[tab[0]] || acLater)(body);
    if (chosen && chosen.scrollIntoView) chosen.scrollIntoView({ block: "nearest", inline: "nearest" });
  } };
  function acLater(body) { body.appendChild(el("p", "card", "This screen isn't on this phone yet.")); }
