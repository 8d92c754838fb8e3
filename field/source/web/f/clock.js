  // --- The time clock and the test keys ----------------------------------------------------------

  var PUNCHES = { "in": ["▶", "Clock in"], lunch: ["🍔", "Clock out for lunch"], back: ["↩", "Clock in from lunch"], out: ["⏹", "Clock out for the day"] };
  var VAC_STATES = { pending: "Waiting for dispatch", approved: "Approved", denied: "Denied", cancelled: "Cancelled" };
  var TC = { card: null, at: 0, stale: false, rid: "" };
  function tcKey() { return "tc:" + S.me.toLowerCase(); }
  function failKey() { return "rvTcFail:" + S.me.toLowerCase(); }
  function waitingPunches() {
    return outbox.list().filter(function (i) { return i.kind === "req" && i.rk === "punch"; }).map(function (i) { return i.body; });
  }
  // The time card: the office's, else the one saved on the phone, else a placeholder.
  function loadClock() {
    return call("GET", "/api/tc", null, 15000).then(function (tc) {
      TC.card = tc; TC.at = Date.now(); TC.stale = false;
      kv.put(tcKey(), tc).catch(function () {});
    }, function () {
      return kv.get(tcKey()).catch(function () { return null; }).then(function (kept) {
        TC.card = kept || { state: "unknown", today: [], todayHours: 0 };
        TC.stale = true;
      });
    });
  }
  function hm(hours) {
    var m = Math.round((Number(hours) || 0) * 60);
    return Math.floor(m / 60) + ":" + String(m % 60).padStart(2, "0");
  }
  function timeOf(at) {
    var d = new Date(at);
    if (!Number.isFinite(d.getTime())) return textOf(at);
    var t = d.toLocaleTimeString([], { hour: "numeric", minute: "2-digit" });
    return ymd(d) === today() ? t : d.toLocaleDateString([], { weekday: "short" }) + " " + t;
  }

  function punch(kind) {
    if (kind === "out" && !confirm("Clock out for the day?")) return;
    var at = new Date().toISOString();
    rqRun("punch", "/api/tc/punch", { kind: kind, at: at }, PUNCHES[kind][1]).then(function (res) {
      if (!res.queued && res.j.tc) { TC.card = res.j.tc; kv.put(tcKey(), res.j.tc).catch(function () {}); }
      toast(PUNCHES[kind][0] + " " + PUNCHES[kind][1] + " at " + timeOf(at) + (res.queued ? " - saved on this phone, it goes to the office when you have signal." : ""));
      drawRoute(true);
    }, function (err) {
      toast(err.message, "bad");
      loadClock().then(function () { drawRoute(true); });
    });
  }

  SCREENS.tc = { draw: function () {
    setTitle("Time clock");
    if (!TC.card || Date.now() - TC.at > 20000) {
      app.appendChild(el("p", "card muted", "Loading…"));
      TC.at = Date.now();
      loadClock().then(function () { if (route().screen === "tc") drawRoute(true); });
      if (!TC.card) return;
      app.textContent = "";
    }
    var tc = TC.card, waiting = waitingPunches(), st = RvWork.clockState(tc, waiting);
    var card = el("div", "card");
    var line = st.state === "in" ? "🟢 Clocked in since " + timeOf(st.since) : st.state === "lunch" ? "🍔 Out to lunch since " + timeOf(st.since)
      : st.state === "off" ? "Not clocked in" + (st.since ? " - last out " + timeOf(st.since) : "") : "No connection to the office - the phone can't tell whether you are clocked in.";
    card.appendChild(el("h2", { id: "tcState" }, line));
    if (st.state === "unknown") card.appendChild(el("p", "muted", "A punch is kept with the time you tapped it."));
    if (st.state === "in" && tc.shiftStart && Date.now() - Date.parse(tc.shiftStart) > 16 * 3600 * 1000) {
      card.appendChild(el("p", "warn", "⚠ You have been clocked in for more than 16 hours."));
    }
    card.appendChild(el("p", "", "Today: " + hm(tc.todayHours) + (waiting.length ? " · ⏳ " + waiting.length + " waiting" : "")));
    var row = el("div", "row");
    var kinds = st.state === "off" ? ["in"] : st.state === "in" ? ["lunch", "out"] : st.state === "lunch" ? ["back", "out"] : ["in", "lunch", "back", "out"];
    kinds.forEach(function (k) {
      var b = button(PUNCHES[k][0] + " " + PUNCHES[k][1], function () { punch(k); });
      b.id = "tc-" + k;
      row.appendChild(b);
    });
    card.appendChild(row);
    var ul = el("ul", "list");
    (tc.today || []).forEach(function (p) { ul.appendChild(el("li", "", timeOf(p.at) + " " + (PUNCHES[p.kind] ? PUNCHES[p.kind][1] : p.kind) + (p.office ? " (added by the office)" : ""))); });
    waiting.forEach(function (p) { ul.appendChild(el("li", "", "⏳ " + timeOf(p.at) + " " + PUNCHES[p.kind][1])); });
    card.appendChild(ul);
    if (tc.shiftFrom) card.appendChild(el("p", "muted", "This shift started on an earlier day: all its hours count on that day."));
    app.appendChild(card);

    var fails = lsJSON(failKey()) || [];
    if (fails.length) {
      var fc = el("div", { class: "card", id: "tcFails" }, el("h3", "", "Punches the office turned down"));
      fails.forEach(function (f) { fc.appendChild(el("p", "err", timeOf(f.at) + " " + (PUNCHES[f.kind] ? PUNCHES[f.kind][1] : f.kind) + ": " + f.why)); });
      fc.appendChild(el("p", "muted", "Tell dispatch so they can fix your time card."));
      var clear = button("Clear this list", function () { if (confirm("Clear the list of refused punches?")) { lsSet(failKey(), ""); drawRoute(true); } }, "btn plain");
      clear.id = "tcClear";
      fc.appendChild(clear);
      app.appendChild(fc);
    }
    [["This pay period", tc.period], ["Last pay period", tc.last]].forEach(function (p) {
      if (!isObj(p[1])) return;
      var pc = el("div", "card", el("h3", "", p[0]));
      pc.appendChild(el("p", "", "Regular " + hm(p[1].reg) + " · overtime " + hm(p[1].ot) + " · total " + hm(p[1].total)));
      if (tc.employee && tc.pay !== "salary" && !(Number(tc.rate) > 0)) pc.appendChild(el("p", "warn", "Your hourly rate isn't set."));
      app.appendChild(pc);
    });

    var vac = isObj(tc.vacation) ? tc.vacation : {};
    var vc = el("div", "card", el("h3", "", "Vacation"));
    vc.appendChild(el("p", "muted", vac.set ? vac.left + " days left this year (" + vac.used + " used of " + vac.perYear + ")" : "Vacation days aren't set up for you."));
    if (!TC.rid) TC.rid = RvOffline.newRid(Date.now(), Math.random);
    var from = el("input", { type: "date", id: "vacFrom" }), to = el("input", { type: "date", id: "vacTo" }),
      days = el("input", { type: "number", id: "vacDays", step: "0.5", min: "0" }), note = el("input", { type: "text", id: "vacNote" }),
      vmsg = el("p", { class: "err", id: "vacMsg" });
    var count = function () { if (!to.value && from.value) to.value = from.value; days.value = String(RvWork.vacationDays(from.value, to.value)); };
    from.addEventListener("change", count);
    to.addEventListener("change", count);
    [["First day off", from], ["Last day off", to], ["Vacation days", days], ["Note", note]].forEach(function (f) { vc.appendChild(el("label", "field", el("span", "", f[0]), f[1])); });
    vc.appendChild(vmsg);
    var ask = button("Ask for the time off", function () {
      if (!from.value || !to.value) { vmsg.textContent = "Pick the first and last day off."; return; }
      call("POST", "/api/tc/vacation", { from: from.value, to: to.value, days: Number(days.value) || 0, note: note.value.trim(), rid: TC.rid }).then(function (j) {
        TC.rid = "";
        if (j.tc) TC.card = j.tc;
        toast("Vacation request sent to dispatch.");
        drawRoute(true);
      }, function (err) { vmsg.textContent = err.status ? err.message : "Asking for time off needs a connection to the office."; });
    });
    ask.id = "vacAsk";
    vc.appendChild(ask);
    var reqs = (Array.isArray(vac.requests) ? vac.requests : []).slice().reverse().slice(0, 30);
    reqs.forEach(function (q) {
      var li = el("p", "", q.from + " - " + q.to + " · " + q.days + " days · " + (VAC_STATES[q.status] || q.status));
      if (q.status === "pending") li.appendChild(button("Cancel", function () {
        call("POST", "/api/tc/vacation/cancel", { id: q.id }).then(function (j) { if (j.tc) TC.card = j.tc; drawRoute(true); },
          function (err) { toast(err.status ? err.message : "Cancelling needs a connection to the office.", "bad"); });
      }, "btn plain"));
      vc.appendChild(li);
    });
    app.appendChild(vc);
  } };

  // ---- test keys ----
  function testKeysCall(sys, act, o) {
    return call("POST", "/api/testkeys", { id: sys.id, act: act, order: o.id }).then(function (j) {
      if (j.system) S.data.systems = (S.data.systems || []).filter(function (s) { return s.id !== j.system.id; }).concat([j.system]);
      toast(act === "out" ? "Test keys signed out to you. Sign them back in when they're back in the key shop." : "Test keys signed back in - thank you.");
      drawRoute(true);
    }, function (err) {
      toast(err.status ? err.message : "Signing test keys out or in needs a connection to the office.", "bad");
      throw err;
    });
  }
  function testKeysOf(o) {
    var sys = findSystem(o.systemId);
    return sys && isObj(sys.testKeys) && sys.testKeys.has ? { sys: sys, tk: sys.testKeys } : null;
  }
  addWoCard(function (o) {
    var t = testKeysOf(o);
    if (!t) return null;
    var out = isObj(t.tk.out) && textOf(t.tk.out.tech).trim() ? t.tk.out : null;
    var mineOut = out && out.tech.toLowerCase() === S.me.toLowerCase();
    if (RvCore.isClosed(o.status) && !mineOut) return null;
    var card = el("div", { class: "card", id: "testKeys" });
    if (mineOut) {
      card.appendChild(el("h3", "", "🔑 You have the test keys"));
      card.appendChild(el("p", "muted", "Since " + timeOf(out.at) + (out.order ? " for work order " + out.order : "") + (t.tk.desc ? " - " + t.tk.desc : "")));
      var back = button("Sign them back in", function () { testKeysCall(t.sys, "in", o).catch(function () {}); });
      back.id = "tkIn";
      card.appendChild(back);
    } else if (out) {
      card.appendChild(el("p", "warn", "⚠ " + out.tech + " has the test keys since " + timeOf(out.at) + "."));
    } else {
      card.appendChild(el("h3", "", "🔑 Take the test keys"));
      if (t.tk.desc) card.appendChild(el("p", "muted", t.tk.desc));
      if (RvWork.assigned(o, S.me) && !RvCore.isClosed(o.status)) {
        var take = button("Sign out test keys", function () { testKeysCall(t.sys, "out", o).catch(function () {}); });
        take.id = "tkOut";
        card.appendChild(take);
      }
    }
    return card;
  }, "top");
  // Before "On the way": test keys in the key shop are asked about, and signed out when he has them.
  function beforeTrip(o) {
    var t = testKeysOf(o);
    if (!t || (isObj(t.tk.out) && textOf(t.tk.out.tech).trim())) return Promise.resolve();
    if (!confirm("This location has test keys in the key shop. Do you have them with you?")) return Promise.resolve();
    return testKeysCall(t.sys, "out", o).catch(function () {});
  }
