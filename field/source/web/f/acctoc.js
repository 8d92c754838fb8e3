  // --- Accounting > 💲 Operating Cost -------------------------------------------------------------
  // The office's worksheet (opcost.json) on the phone: its fuel, categories, vehicles and employees
  // with their cost lines, and the whole-business figures of the shared model fed from the
  // field's cost data. Every change saves itself half a second after the last one; a newer copy
  // saved elsewhere gets the phone's unsaved edits made on it again (three sends at most).

  var ACO = { doc: null, rev: "", err: "", busy: false, edits: [], status: "", timer: 0, saving: false, again: false, data: null, dataAt: 0, dataErr: "", dataBusy: false };
  function acOcId() { return uid(); }

  function acOcLoad() {
    if (ACO.busy) return;
    ACO.busy = true;
    call("GET", "/api/opcost", true).then(function (j) {
      ACO.doc = ocNormal(isObj(j) && isObj(j.data) ? j.data : {}, acOcId);
      ACO.rev = textOf(j && j.rev);
      ACO.err = "";
      ACO.edits = [];
    }, function (err) {
      if (err.signin) signIn({ anyPin: true });
      ACO.err = "Could not load the Operating Cost worksheet: " + acFailText(err);
    }).then(function () { ACO.busy = false; if (acTab() === "oc" || acTab() === "ic") bgRedraw(); });
  }
  // The cost data, at most once a minute.
  function acOcData() {
    if (ACO.dataBusy || (ACO.dataAt && Date.now() - ACO.dataAt < 60000)) return;
    ACO.dataBusy = true;
    call("GET", "/api/acct/ocdata", true).then(function (j) { ACO.data = isObj(j) ? j : {}; ACO.dataErr = ""; },
      function (err) { ACO.dataErr = acFailText(err); }).then(function () { ACO.dataBusy = false; ACO.dataAt = Date.now(); if (acTab() === "oc" || acTab() === "ic") bgRedraw(); });
  }

  function acOcStatus(text) {
    ACO.status = text;
    var s = document.getElementById("ocStatus");
    if (s) s.textContent = text;
  }
  function acOcChange(edit) {
    if (!ACO.doc || !ocApply(ACO.doc, edit)) return;
    ACO.edits.push(edit);
    acOcStatus("Saving…");
    clearTimeout(ACO.timer);
    ACO.timer = setTimeout(acOcSave, 500);
  }
  // One save at a time; a change made meanwhile is saved when it is done.
  function acOcSave() {
    if (ACO.saving) { ACO.again = true; return; }
    ACO.saving = true;
    ACO.again = false;
    var put = function (body) {
      return call("PUT", "/api/opcost", body, 30000).then(function (j) { return { status: 200, body: j }; }, function (err) {
        if (err.signin) signIn({ anyPin: true });
        return { status: err.status, body: err.status ? err.body : { error: "No connection to the office." } };
      });
    };
    RvAcct.ocSave(ACO, put, function (theirs, edits) { var d = ocNormal(theirs, acOcId); edits.forEach(function (e) { ocApply(d, e); }); return d; },
      function () { return { updated: new Date().toISOString(), by: S.me || "Field Technician" }; }).then(function (res) {
      ACO.saving = false;
      acOcStatus(res.status);
      if (!res.ok) toast(res.status, "bad");
      if (ACO.again) acOcSave();
      else if (!res.ok || ACO.edits.length === 0) { if (acTab() === "oc" && !typing()) drawRoute(true); }
    });
  }

  AC.draw.oc = function (body) {
    if (!ACO.doc && !ACO.err) acOcLoad();
    acOcData();
    if (ACO.err) {
      body.appendChild(el("div", "card", el("p", { class: "err", id: "ocErr" }, ACO.err),
        button("Try again", function () { ACO.err = ""; acOcLoad(); drawRoute(true); })));
      return;
    }
    if (!ACO.doc) { body.appendChild(el("p", { class: "muted", id: "ocLoading" }, "Loading…")); return; }
    var doc = ACO.doc, d = ACO.data || {};
    body.appendChild(el("div", "card", el("h2", "", "💲 Operating Cost ", el("span", { class: "muted", id: "ocStatus" }, ACO.status))));
    // The parts' cost from the office's price list and our cost, with the office's line costs.
    var priced = ACO.data && !ACO.dataErr && isObj(d.parts) && isObj(d.costs);
    var r = WOC.ocCompute(doc, { orders: d.orders || [], receipts: d.receipts || [], ar: { received: d.received || [], rows: d.owed || [] }, now: new Date(), forecast: false,
      lineCost: priced ? function (l) { return lineCost(l, d.parts, d.costs); } : null, services: priced && Array.isArray(d.parts.service) ? d.parts.service.filter(isObj) : [] });
    var sum = el("div", { class: "card", id: "ocSummary" }, el("p", "", "Overhead " + WOC.ocM(r.overhead) + " a month"));
    var v = ocVerdict(r, false, !!ACO.data);
    if (v) sum.appendChild(el("p", { class: v.kind === "warn" ? "warn" : "muted" }, v.text));
    if (priced) {
      sum.appendChild(el("p", { id: "ocParts" }, "Parts & keys sold in the last 90 days cost " + WOC.ocM(r.inv.partsCost) + " (our cost)"));
      if (r.inv.noCost) sum.appendChild(el("p", "warn", RvAcct.acN(r.inv.noCost, "part / key line") + " with no cost set (" + WOC.ocM(r.inv.noCostSales) + " of sales), left out of the parts cost. The office sets it in Settings > Pricing."));
    }
    if (!priced) sum.appendChild(el("p", "muted", "The price list and our cost couldn't be loaded from the office, so the parts' cost is missing."));
    body.appendChild(sum);
    var fuel = el("div", { class: "card", id: "ocFuel" }, el("h3", "", "⛽ Fuel"));
    [["gas", "Gas price a gallon"], ["diesel", "Diesel price a gallon"], ["mpg", "Miles per gallon"]].forEach(function (x) {
      fuel.appendChild(acField(x[1], acOcBox(["fuel", x[0]], doc.fuel[x[0]], { num: true })));
    });
    body.appendChild(fuel);
    body.appendChild(acOcService(r, doc));
    body.appendChild(acOcMonth(r, doc));
    [["vehicles", "🚐 Vehicles", "Vehicle", OC_VEH_LINES], ["employees", "👷 Employees", "Employee", OC_EMP_LINES]].forEach(function (k) {
      var card = el("div", { class: "card", id: "oc-" + k[0] }, el("h3", "", k[1]));
      doc[k[0]].forEach(function (o) { card.appendChild(acOcOwner(k[0], o)); });
      card.appendChild(button("+ Add " + k[2].toLowerCase(), function () {
        acOcChange({ op: "add", path: [k[0]], item: { id: acOcId(), name: "", lines: ocLines(k[3], acOcId) } });
        drawRoute(true);
      }, "btn plain"));
      body.appendChild(card);
    });
    doc.groups.forEach(function (g) { body.appendChild(el("div", { class: "card ocgroup", "data-group": g.id }, acOcOwner("groups", g))); });
    var add = button("+ Add a category", function () {
      var name = String(prompt("Name of the category (e.g. Storage unit):", "") || "").trim();
      if (!name) return;
      acOcChange({ op: "add", path: ["groups"], item: { id: acOcId(), name: name, lines: [{ id: acOcId(), name: "", amount: "", per: "mo" }] } });
      drawRoute(true);
    }, "btn plain");
    add.id = "ocAddGroup";
    body.appendChild(el("div", "card", add));
  };

  // The service call card: what it costs to send a vehicle, against the service call charges.
  function acOcService(r, doc) {
    var M = WOC.ocM, card = el("div", { class: "card", id: "ocService" }, el("h3", "", "🚐 Service call pricing"));
    var fig = function (label, value, note) { card.appendChild(el("p", "", label + ": ", el("b", "", value), note ? el("span", "muted", " · " + note) : "")); };
    fig("Vehicle cost a month", M(r.vehicleMonth), RvAcct.acN(doc.vehicles.length, "vehicle") + ", before fuel");
    fig("Service calls a month", r.callsMonth ? String(Math.round(r.callsMonth * 10) / 10) : "—", WOC.ocNum(doc.callsPerMonth) !== 0 ? "as set below (last 30 days: " + r.actualCalls + ")" : "trips in the last 30 days");
    fig("Vehicle per service call", r.perCall === null ? "—" : M(r.perCall));
    fig("Fuel per service call", r.avgFuel === null ? "—" : M(r.avgFuel), r.avgMiles === null ? "no miles recorded yet" : Math.round(r.avgMiles * 10) / 10 + " miles on average");
    fig("Cost to send a vehicle", r.send === null ? "—" : M(r.send), "vehicle + fuel, per call");
    var v = ocServiceVerdict(r);
    if (v) card.appendChild(el("p", { class: v.kind === "warn" ? "warn" : "muted", id: "ocServiceVerdict" }, v.text));
    r.services.forEach(function (x) {
      card.appendChild(el("p", "ocsvc", x.name + " " + M(x.price) + " · ", el("b", { class: x.over !== null && x.over < 0 ? "bad" : "" },
        x.over === null ? "—" : x.over < 0 ? "−" + M(-x.over) + " short" : "+" + M(x.over))));
    });
    card.appendChild(acField("Service calls a month (blank = actual)", acOcBox(["callsPerMonth"], doc.callsPerMonth, { num: true, label: "Service calls a month" })));
    return card;
  }

  // This month by technician and, folded, each service call (60 listed).
  function acOcMonth(r, doc) {
    var card = el("div", { class: "card", id: "ocMonth" }), month = r.periods.filter(function (p) { return p.key === "month"; })[0];
    var techs = month ? month.mix.techs.slice().sort(function (a, b) { return a.name.localeCompare(b.name); }) : [];
    if (techs.length) card.appendChild(el("h3", "", "This month by technician"));
    techs.forEach(function (t) {
      var v = ocVehicleOf(doc, t.name);
      card.appendChild(el("p", "ocbytech", el("b", "", t.name), " · " + (v ? textOf(v.name) || "New vehicle" : "not set") + " · " + RvAcct.acN(t.trips, "call") + " · " + Math.round(t.miles * 10) / 10 + " mi · " +
        (t.calls ? WOC.ocM(t.fuel) + " fuel (" + WOC.ocM(t.fuel / t.calls) + " a call)" : "no fuel") + (ocFuelFrom(t) ? " · " + ocFuelFrom(t) : "")));
    });
    var list = el("details", { id: "ocTrips" }, el("summary", "", "Each service call (" + r.trips.length + ")"));
    r.trips.slice(0, 60).forEach(function (t) {
      list.appendChild(el("p", "octrip", acDay(t.day) + " · #" + (t.no || t.orderId) + " · " + t.tech + (t.minutes ? " · " + t.minutes + " min" : "") + " · " +
        (t.miles === null ? "—" : ocMilesMark(t) + Math.round(t.miles * 10) / 10 + " mi") + (t.fuel === null ? "" : " · " + WOC.ocM(t.fuel))));
    });
    card.appendChild(list);
    return card;
  }

  // A vehicle's drivers: one choice per driver and one more; a technician drives one vehicle.
  function acOcDrivers(v) {
    var techs = ((ACO.data && ACO.data.techs) || []).map(textOf).filter(Boolean), box = el("div", { class: "ocdrivers", "data-drivers": v.id });
    if (!techs.length) { box.appendChild(el("span", "muted", "no technicians set up")); return box; }
    (v.drivers || []).filter(function (n) { return textOf(n); }).concat([""]).forEach(function (d, i) {
      var sel = el("select", { "aria-label": i ? "Also driven by" : "Driver" }, el("option", { value: "" }, "— No driver —"));
      techs.forEach(function (n) {
        var other = ocDrivesOther(ACO.doc, v.id, n);
        sel.appendChild(el("option", { value: n }, n + (other ? " (now in " + (textOf(other.name) || "New vehicle") + ")" : "")));
      });
      sel.value = techs.filter(function (n) { return n.toLowerCase() === textOf(d).toLowerCase(); })[0] || "";
      sel.addEventListener("change", function () {
        ocDriverEdits(ACO.doc, v.id, i, sel.value).forEach(function (e) { acOcChange(e); });
        drawRoute(true);
      });
      box.appendChild(acField(i ? "Also driven by" : "🧑‍🔧 Driver", sel));
    });
    return box;
  }

  // A text or number box that stores on change.
  function acOcBox(path, value, o) {
    var box = el("input", { type: "text", "aria-label": o.label || "", inputmode: o.num || o.money ? "decimal" : null, placeholder: o.money ? "0.00" : null,
      id: "oc-" + path.map(function (p) { return isObj(p) ? p.id : p; }).join("-") });
    box.value = value === undefined || value === null ? "" : String(value);
    box.addEventListener("change", function () {
      var v = box.value;
      if (o.num) v = String(v).trim() ? Math.round(WOC.ocNum(v) * 100) / 100 : "";
      else if (o.money) v = ocAmount(v);
      else v = v.trim();
      acOcChange({ op: "set", path: path, value: v });
    });
    return box;
  }

  // A category, vehicle or employee with its lines.
  function acOcOwner(list, o) {
    var path = [list, { id: o.id }], box = el("div", { class: "ocowner", "data-owner": o.id });
    box.appendChild(el("div", "row", acOcBox(path.concat("name"), o.name, { label: "Name" }), el("b", "", WOC.ocM(WOC.linesMonthly(o.lines)) + " a month")));
    if (list === "vehicles") box.appendChild(acOcDrivers(o));
    o.lines.forEach(function (l) {
      var lp = path.concat(["lines", { id: l.id }]);
      var per = el("select", { "aria-label": "Per" });
      WOC.OC_PER.filter(function (p) { return p[0] !== "2wk" || list === "employees" || l.per === "2wk"; }).forEach(function (p) { per.appendChild(el("option", { value: p[0] }, WOC.ocPerText(p[0]))); });
      per.value = l.per || "mo";
      per.addEventListener("change", function () { acOcChange({ op: "set", path: lp.concat("per"), value: per.value }); });
      var del = button("✕", function () {
        if (String(l.amount) !== "" && !confirm("Remove \u201c" + (textOf(l.name) || "this line") + "\u201d?")) return;
        acOcChange({ op: "del", path: path.concat("lines"), id: l.id });
        drawRoute(true);
      }, "btn small plain");
      del.setAttribute("aria-label", "Remove line");
      box.appendChild(el("div", { class: "ocline", "data-line": l.id }, acOcBox(lp.concat("name"), l.name, { label: "Item" }), acOcBox(lp.concat("amount"), l.amount, { money: true, label: "Amount" }), per, del));
    });
    box.appendChild(button("+ Add a line", function () {
      acOcChange({ op: "add", path: path.concat("lines"), item: { id: acOcId(), name: "", amount: "", per: "mo" } });
      drawRoute(true);
    }, "btn small plain"));
    return box;
  }
