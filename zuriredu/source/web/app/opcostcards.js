// The Operating Cost page's figure cards: how the business is doing, the service call price, and
// fuel and mileage by period.

Object.assign(shell, {
  ocFigure(label, value, note, opts) {
    const o = opts || {};
    return h("div", { class: "ocfig" + (o.big ? " big" : "") }, h("div", { class: "muted" }, label), h("div", { class: o.bad ? "bad" : "" }, h("b", {}, value)), note ? h("small", { class: "muted" }, note) : null);
  },

  // A whole percentage with its bar.
  ocShare(pct) {
    return h("span", {}, h("span", { class: "ocbar", "aria-hidden": "true", style: { display: "inline-block", width: Math.max(0, Math.min(100, pct)) + "px", height: "8px",
      background: "#5b8def", marginRight: "6px", verticalAlign: "middle" } }), pct + "%");
  },

  ocSummary(r, edit) {
    const M = WOC.ocM;
    const P = WOC.ocPct;
    const fc = ocForecast();
    const inv = r.inv;
    const over = inv.months < 2.95 ? "over the last " + String(Math.round(inv.months * 10) / 10) + " months - since the first payment" : "over the last 3 months";
    const tick = h("input", { type: "checkbox", id: "ocForecast", checked: fc, onchange: (e) => {
      try {
        localStorage.setItem("wdOcForecast", e.target.checked ? "1" : "");
      } catch (err) {
        /* kept for this view only */
      }
      render();
    } });
    const loss = r.profit < 0;
    const figs = h("div", { class: "ocfigs" },
      shell.ocFigure(fc ? "Collected + expected a month" : "Collected a month", inv.invoices ? M(r.bringsIn) : "\u2014",
        inv.invoices ? ocPlural(inv.invoices, "invoice", "invoices") + (fc ? ", paid and owed" : " paid") + ", before tax" : fc ? "nothing yet" : "no payments yet"),
      shell.ocFigure("Costs a month", M(r.costs), "everything + fuel" + (r.costsLoaded ? " + parts / keys" : "")),
      shell.ocFigure(loss ? "Loss a month" : "Profit a month", M(Math.abs(r.profit)), r.bringsIn ? P((r.profit / r.bringsIn) * 100) + " of sales" : "", { big: true, bad: loss }),
      shell.ocFigure("Prices across the board", r.priceChange === null || !r.costs ? "\u2014" : r.priceChange > 0 ? "+" + P(r.priceChange) : "OK",
        r.priceChange === null || !r.costs ? "" : r.priceChange > 0 ? "increase needed" + (r.wanted ? " for " + P(r.wanted) + " profit" : " to break even") : P(-r.priceChange) + " to spare"),
      r.costPerHour !== null ? shell.ocFigure("Cost per hour open", M(r.costPerHour), WOC.ocNum(OC.doc.hoursPerMonth) + " hours a month") : null);
    const now = " \u00b7 now about " + Math.round(r.jobsMonth) + " a month";
    const jobs = r.jobsNeeded > 0 ? h("p", { class: "muted", id: "ocJobs" }, "or, at the same prices ", h("b", {}, "+" + r.jobsNeeded + " a month"), " more jobs for the same return " + ocHow(r) + now)
      : r.jobsSpare !== null && r.jobsSpare !== undefined && r.jobsNeeded === null ? h("p", { class: "muted", id: "ocJobs" }, "or, in jobs ", h("b", {}, String(r.jobsSpare)), " to spare " + ocHow(r) + now) : null;
    const v = ocVerdict(r, fc, OC.arLoaded);
    const rows = r.cats.filter((c) => c.monthly).map((c) => [c.name, c.monthly]);
    if (r.fuelMonth) {
      const d30 = r.periods.find((p) => p.key === "d30");
      const src = Math.abs(d30.mix.receipts - r.fuelMonth) < 0.005 ? "from the fuel receipts" : d30.mix.receipts ? "fuel receipts + miles driven" : "from the miles driven";
      rows.push(["\u26FD Fuel (last 30 days, " + src + ")", r.fuelMonth]);
    }
    if (r.costsLoaded && inv.partsMonth) rows.push(["\u{1F529} Parts & keys sold (Our cost)", inv.partsMonth]);
    rows.sort((a, b) => b[1] - a[1]);
    const table = r.overhead ? h("table", { class: "grid", id: "ocCats" },
      h("thead", {}, h("tr", {}, ["Category", "A month", "A year", "Share"].map((t) => h("th", {}, t)))),
      h("tbody", {}, rows.map(([name, m]) => h("tr", {}, h("td", {}, name), h("td", { class: "num" }, M(m)), h("td", { class: "num" }, M(m * 12)),
        h("td", { class: "num" }, r.costs ? shell.ocShare(Math.round((m / r.costs) * 100)) : "")))),
      h("tfoot", {}, h("tr", {}, h("td", {}, "Total cost"), h("td", { class: "num" }, M(r.costs)), h("td", { class: "num" }, M(r.costs * 12)), h("td", {})),
        inv.invoices ? h("tr", {}, h("td", {}, "\u{1F4B0} " + (fc ? "Collected + expected" : "Collected") + " (before tax)"), h("td", { class: "num" }, M(r.bringsIn)), h("td", { class: "num" }, M(r.bringsIn * 12)), h("td", {})) : null,
        inv.invoices ? h("tr", { class: loss ? "bad" : "" }, h("td", {}, loss ? "Loss" : "Profit"), h("td", { class: "num" }, M(Math.abs(r.profit))), h("td", { class: "num" }, M(Math.abs(r.profit) * 12)), h("td", {})) : null))
      : h("p", { class: "muted" }, "Fill in the costs below - the totals fill in as you go.");
    return h("div", { class: "card", id: "ocSummary" },
      h("div", { class: "row" }, h("h3", {}, "\u{1F4CA} How the business is doing"), " ",
        h("button", { type: "button", class: "btn small", onclick: () => window.print() }, "\u{1F5A8} Print"), " ",
        h("button", { type: "button", class: "btn small", id: "ocCsv", onclick: () => shell.ocExport(r) }, "Export CSV")),
      h("p", { class: "muted" }, "Money " + (fc ? "collected plus expected" : "actually collected") + ", before tax, a month on average " + over + "."),
      h("label", { class: "check" }, tick, " Include money expected ",
        h("small", { class: "muted" }, fc ? "" : "(" + M(inv.expected) + " on " + ocPlural(inv.expectedN, "invoice", "invoices") + " not paid yet; collected " + M(inv.collected) + " in " + ocPlural(inv.payments, "payment", "payments") + ")")),
      figs, jobs,
      v ? h("p", { class: "msg " + v.kind, id: "ocVerdict" }, v.text) : null,
      inv.noCost ? h("p", { class: "msg warn" }, ocPlural(inv.noCost, "part / key line", "part / key lines") + (inv.noCost === 1 ? " has" : " have") + " no cost set (" + M(inv.noCostSales) +
        " of sales) - left out of the parts cost. Set them in ", h("a", { href: "#", onclick: (e) => (e.preventDefault(), (ui.settingsPage = "pricing"), showTab("settings")) }, "Settings > Pricing"), ".") : null,
      PC.error || PC.costsError ? h("p", { class: "msg warn" }, "Parts and keys sold aren't counted: " + (PC.error || PC.costsError)) : null,
      h("div", { class: "row" },
        h("label", {}, "Profit you want ", shell.ocBox(["targetPct"], OC.doc.targetPct, { num: true, ph: "blank = break even", label: "Profit you want" }), h("small", { class: "muted" }, " (% of sales)")),
        h("label", {}, " Hours open a month ", shell.ocBox(["hoursPerMonth"], OC.doc.hoursPerMonth, { num: true, ph: "e.g. 195", label: "Hours open a month" }), h("small", { class: "muted" }, " (optional)"))),
      table);
  },

  ocServiceCard(r, edit) {
    const M = WOC.ocM;
    const n = OC.doc.vehicles.length;
    const set = WOC.ocNum(OC.doc.callsPerMonth) !== 0;
    const verdict = ocServiceVerdict(r);
    return h("div", { class: "card", id: "ocService" }, h("h3", {}, "\u{1F690} Service call pricing"),
      h("div", { class: "ocfigs" },
        shell.ocFigure("Vehicle cost a month", M(r.vehicleMonth), ocPlural(n, "vehicle", "vehicles") + ", before fuel"),
        shell.ocFigure("Service calls a month", r.callsMonth ? String(Math.round(r.callsMonth * 10) / 10) : "\u2014", set ? "as set below (last 30 days: " + r.actualCalls + ")" : "trips in the last 30 days"),
        shell.ocFigure("Vehicle per service call", r.perCall === null ? "\u2014" : M(r.perCall), r.perCall === null ? "no service calls yet" : "vehicle cost \u00f7 service calls"),
        shell.ocFigure("Fuel per service call", r.avgFuel === null ? "\u2014" : M(r.avgFuel), r.avgMiles === null ? "no miles recorded yet" : (Math.round(r.avgMiles * 10) / 10) + " miles on average"),
        shell.ocFigure("Cost to send a vehicle", r.send === null ? "\u2014" : M(r.send), "vehicle + fuel, per call", { big: true })),
      verdict ? h("p", { class: "msg " + verdict.kind, id: "ocServiceVerdict" }, verdict.text) : null,
      r.services.length ? h("table", { class: "grid" }, h("thead", {}, h("tr", {}, h("th", {}, "Service call price ", h("small", { class: "muted" }, "(Settings > Pricing)")), h("th", {}, "Price"), h("th", {}, "Over the vehicle cost"))),
        h("tbody", {}, r.services.map((s) => h("tr", {}, h("td", {}, s.name), h("td", { class: "num" }, M(s.price)),
          h("td", { class: "num" + (s.over !== null && s.over < 0 ? " bad" : "") }, s.over === null ? "\u2014" : s.over < 0 ? "\u2212" + M(-s.over) + " short" : "+" + M(s.over)))))) : null,
      h("label", {}, "Service calls a month ", shell.ocBox(["callsPerMonth"], OC.doc.callsPerMonth, { num: true, ph: r.actualCalls + " (last 30 days)", label: "Service calls a month" }),
        h("small", { class: "muted" }, " (blank = actual)")));
  },

  ocFuelCard(r, edit) {
    const f = OC.doc.fuel;
    const dash = (x, fmt) => (x === null || x === undefined || Number.isNaN(x) ? "\u2014" : fmt(x));
    const one = (x) => String(Math.round(x * 10) / 10);
    const priced = WOC.ocNum(f.gas) !== 0 || WOC.ocNum(f.diesel) !== 0;
    const month = r.periods.find((p) => p.key === "month");
    const noMiles = month.trips - month.withMiles;
    return h("div", { class: "card", id: "ocFuel" }, h("h3", {}, "\u26FD Fuel & mileage"),
      h("div", { class: "row" },
        h("label", {}, "Gas $ / gallon ", shell.ocBox(["fuel", "gas"], f.gas, { num: true, ph: "e.g. 3.15", label: "Gas $ / gallon" })),
        h("label", {}, " Diesel $ / gallon ", shell.ocBox(["fuel", "diesel"], f.diesel, { num: true, ph: "e.g. 3.89", label: "Diesel $ / gallon" })),
        h("label", {}, " No vehicle set: miles per gallon ", shell.ocBox(["fuel", "mpg"], f.mpg, { num: true, ph: "e.g. 15", label: "No vehicle set: miles per gallon" })),
        h("label", {}, " \u2026and fuel ", h("select", { disabled: !edit, onchange: (e) => shell.ocChange({ op: "set", path: ["fuel", "type"], value: e.target.value }) },
          h("option", { value: "gas", selected: f.type !== "diesel" }, "Gas"), h("option", { value: "diesel", selected: f.type === "diesel" }, "Diesel")))),
      priced ? null : h("p", { class: "msg warn" }, "Put in the price of gas (and diesel, if you have diesel vehicles) to see fuel costs."),
      h("table", { class: "grid", id: "ocPeriods" },
        h("thead", {}, h("tr", {}, ["", "Service calls", "Miles", "Gallons (est.)", "\u{1F9FE} Fuel receipts", "Fuel", "Fuel per call"].map((t) => h("th", {}, t)))),
        h("tbody", {}, r.periods.filter((p) => p.key !== "d30").map((p) => h("tr", { dataset: { period: p.key } }, h("td", {}, p.title), h("td", { class: "num" }, String(p.trips)),
          h("td", { class: "num" }, p.withMiles ? one(p.miles) : "\u2014"), h("td", { class: "num" }, p.gallons ? one(p.gallons) : "\u2014"),
          h("td", { class: "num" }, p.mix.receiptsN ? WOC.ocM(p.mix.receipts) + " (" + p.mix.receiptsN + ")" : "\u2014"),
          h("td", { class: "num" }, p.withFuel ? WOC.ocM(p.fuel) : "\u2014"), h("td", { class: "num" }, dash(p.perCall, WOC.ocM)))))),
      noMiles > 0 ? h("p", { class: "muted" }, ocPlural(noMiles, "trip", "trips") + " this month without miles count as service calls but not in the fuel.") : null,
      shell.ocByTech(month), shell.ocTripList(r));
  },

  // This month's fuel by technician, by name.
  ocByTech(month) {
    const techs = month.mix.techs.slice().sort((a, b) => a.name.localeCompare(b.name));
    if (!techs.length) return null;
    return h("div", {}, h("h4", {}, "This month by technician"), h("table", { class: "grid", id: "ocByTech" },
      h("thead", {}, h("tr", {}, ["Technician", "Vehicle", "Service calls", "Miles", "Fuel", "From", "Fuel per call"].map((t) => h("th", {}, t)))),
      h("tbody", {}, techs.map((t) => {
        const v = ocVehicleOf(OC.doc, t.name);
        const from = ocFuelFrom(t);
        return h("tr", {}, h("td", {}, t.name), h("td", {}, v ? str(v.name) || "New vehicle" : "not set"), h("td", { class: "num" }, String(t.trips)),
          h("td", { class: "num" }, String(Math.round(t.miles * 10) / 10)), h("td", { class: "num" }, t.calls ? WOC.ocM(t.fuel) : "\u2014"), h("td", {}, from),
          h("td", { class: "num" }, t.calls ? WOC.ocM(t.fuel / t.calls) : "\u2014"));
      }))));
  },

  // Each service call, newest first, folded; 60 listed, 200 more at a time.
  ocTripList(r) {
    const head = h("button", { type: "button", class: "btn small", "aria-expanded": String(OC.tripsOpen), onclick: () => ((OC.tripsOpen = !OC.tripsOpen), renderKeepFocus()) },
      (OC.tripsOpen ? "\u25be" : "\u25b8") + " Each service call (" + r.trips.length + ")");
    if (!OC.tripsOpen) return h("div", {}, head);
    return h("div", {}, head, h("table", { class: "grid", id: "ocTrips" },
      h("thead", {}, h("tr", {}, ["Day", "Order", "Customer", "Technician", "Drive", "Miles", "Fuel"].map((x) => h("th", {}, x)))),
      h("tbody", {}, r.trips.slice(0, OC.trips).map((t) => {
        const o = orderById(t.orderId);
        return h("tr", {}, h("td", {}, fmtD(t.day)), h("td", {}, h("a", { href: "#", onclick: (e) => (e.preventDefault(), openOrder(t.orderId)) }, "#" + (t.no || t.orderId))),
          h("td", {}, o ? orderCustomer(o) : ""), h("td", {}, t.tech), h("td", { class: "num" }, t.minutes ? t.minutes + " min" : ""),
          h("td", { class: "num" }, t.miles === null ? "\u2014" : ocMilesMark(t) + String(Math.round(t.miles * 10) / 10)), h("td", { class: "num" }, t.fuel === null ? "\u2014" : WOC.ocM(t.fuel)));
      }))),
    r.trips.length > OC.trips ? h("button", { type: "button", class: "btn small", onclick: () => ((OC.trips += 200), renderKeepFocus()) }, "Show more") : null);
  },

  ocExport(r) {
    const vname = (id) => str((OC.doc.vehicles.find((v) => v.id === id) || {}).name);
    download(ocCsv(OC.doc, r.trips, vname, orderById, orderCustomer), "operating_cost_" + today() + ".csv");
  },
});
