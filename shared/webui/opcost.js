// The operating cost model, without the page: what the shop's worksheet (opcost.json, dollars), its
// trips, fuel receipts and invoices say about the whole business and the service call price. The
// office's worksheet screen and the phone's copy of it use this one file. The line cost of an
// invoice line and today are handed in, so the model reads no clock and no price list itself.
// In node (the tests) the kit and money come by require; in a page they are loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"), require("./money.js"));
var WOC =
  (typeof WOC !== "undefined" && WOC) ||
  (function () {
    "use strict";

    const DAY = 86400000;
    const lc = (s) => String(s === undefined || s === null ? "" : s).trim().toLowerCase();

    // A typed number: dollar signs, commas and blanks removed; anything else counts as 0.
    function ocNum(v) {
      if (typeof v === "number") return Number.isFinite(v) ? v : 0;
      const s = String(v === undefined || v === null ? "" : v).replace(/[$,\s]/g, "");
      if (!s) return 0;
      const n = Number(s);
      return Number.isFinite(n) ? n : 0;
    }

    // Periods of a cost line: key, word, factor to a month.
    const OC_PER = [["wk", "week", 52 / 12], ["2wk", "2 weeks", 26 / 12], ["mo", "month", 1], ["qtr", "quarter", 1 / 3], ["yr", "year", 1 / 12]];
    const ocFactor = (per) => (OC_PER.find((p) => p[0] === per) || OC_PER[2])[2];
    const ocPerText = (per) => (per === "2wk" ? "every 2 weeks" : "per " + (OC_PER.find((p) => p[0] === per) || OC_PER[2])[1]);

    // Dollars as money, rounded to cents from the decimal value.
    const ocM = (dollars) => money(dollarsAsCents(dollars));
    // One decimal, a trailing ".0" dropped.
    const ocPct = (x) => String(Math.round(x * 10) / 10).replace(/\.0$/, "") + "%";

    const lineMonthly = (l) => (isObj(l) ? ocNum(l.amount) * ocFactor(l.per) : 0);
    const linesMonthly = (lines) => (Array.isArray(lines) ? lines : []).reduce((s, l) => s + lineMonthly(l), 0);

    // The categories of the whole business with their monthly totals.
    function ocCategories(doc) {
      const d = isObj(doc) ? doc : {};
      const list = (k) => (Array.isArray(d[k]) ? d[k].filter(isObj) : []);
      return [
        ...list("vehicles").map((v) => ({ kind: "vehicle", id: str(v.id), name: str(v.name) ? "\u{1F690} " + v.name : "Vehicle", monthly: linesMonthly(v.lines) })),
        ...list("employees").map((e) => ({ kind: "employee", id: str(e.id), name: str(e.name) ? "\u{1F464} " + e.name : "Employee", monthly: linesMonthly(e.lines) })),
        ...list("groups").map((g) => ({ kind: "group", id: str(g.id), name: str(g.name) || "Other", monthly: linesMonthly(g.lines) })),
      ];
    }

    // A moment's local day; a plain day (YYYY-MM-DD) is that day here.
    function localDay(v) {
      const s = textOf(v).trim();
      if (/^\d{4}-\d{2}-\d{2}$/.test(s)) return s;
      const t = Date.parse(s);
      return Number.isFinite(t) ? ymd(new Date(t)) : "";
    }
    const addDays = (day, n) => {
      const [y, m, d] = day.split("-").map(Number);
      return ymd(new Date(y, m - 1, d + n, 12));
    };
    const dayGap = (a, b) => {
      const [y1, m1, d1] = a.split("-").map(Number);
      const [y2, m2, d2] = b.split("-").map(Number);
      return Math.round((Date.UTC(y2, m2 - 1, d2) - Date.UTC(y1, m1 - 1, d1)) / DAY);
    };

    // Every trip that arrived, with its vehicle, miles, gallons and fuel cost (null when unknown).
    function ocTrips(orders, doc) {
      const d = isObj(doc) ? doc : {};
      const fuel = isObj(d.fuel) ? d.fuel : {};
      const vehicles = Array.isArray(d.vehicles) ? d.vehicles.filter(isObj) : [];
      const out = [];
      for (const o of Array.isArray(orders) ? orders : []) {
        if (!isObj(o) || !Array.isArray(o.trips)) continue;
        for (const t of o.trips) {
          if (!isObj(t) || !str(t.arrived)) continue;
          const tech = str(t.tech);
          const v = vehicles.find((x) => Array.isArray(x.drivers) && x.drivers.some((n) => lc(n) === lc(tech) && lc(n))) || null;
          const mpg = v && ocNum(v.mpg) > 0 ? ocNum(v.mpg) : ocNum(fuel.mpg);
          const kind = (v && str(v.fuel)) || str(fuel.type) || "gas";
          const price = ocNum(kind === "diesel" ? fuel.diesel : fuel.gas);
          const miles = t.miles === undefined || t.miles === null || t.miles === "" || !Number.isFinite(Number(t.miles)) ? null : Number(t.miles);
          const gallons = miles !== null && mpg > 0 ? miles / mpg : null;
          const cost = gallons !== null && price > 0 ? gallons * price : null;
          out.push({ orderId: str(o.id), no: textOf(o.no), tech, arrived: t.arrived, day: localDay(t.arrived), minutes: Number(t.minutes) || 0,
            miles, milesHow: str(t.milesHow), gallons, fuel: cost, vehicle: v ? str(v.id) : "" });
        }
      }
      return out.sort((a, b) => (Date.parse(b.arrived) || 0) - (Date.parse(a.arrived) || 0));
    }

    // Receipts that paid for fuel.
    function ocFuelRcpts(receipts) {
      return (Array.isArray(receipts) ? receipts : [])
        .filter((r) => isObj(r) && r.status !== "returned" && /\b(fuel|gas|gasoline|diesel)\b/i.test(str(r.category)) && Number(r.amount) > 0 && str(r.date))
        .map((r) => ({ day: str(r.date), tech: str(r.tech) || str(r.by), cost: Number(r.amount) / 100 }));
    }

    // The periods of the fuel card, as local days from today.
    function ocPeriods(now) {
      const t = ymd(now);
      const sunday = addDays(t, -now.getDay());
      const first = t.slice(0, 8) + "01";
      const lastEnd = addDays(first, -1);
      return [
        { key: "today", title: "Today", from: t, to: t },
        { key: "week", title: "This week", from: sunday, to: t },
        { key: "month", title: "This month", from: first, to: t },
        { key: "last", title: "Last month", from: lastEnd.slice(0, 8) + "01", to: lastEnd },
        { key: "d30", title: "Last 30 days", from: addDays(t, -29), to: t },
      ];
    }
    const within = (p) => (x) => x.day >= p.from && x.day <= p.to;

    function ocStat(trips) {
      const s = { trips: 0, miles: 0, withMiles: 0, gallons: 0, fuel: 0, withFuel: 0 };
      for (const t of trips) {
        s.trips++;
        if (t.miles !== null) (s.miles += t.miles), s.withMiles++;
        if (t.gallons !== null) s.gallons += t.gallons;
        if (t.fuel !== null) (s.fuel += t.fuel), s.withFuel++;
      }
      return s;
    }

    // Fuel of a period: a technician's receipts are the actual fuel over all his trips; without
    // receipts, the estimate over the trips that have one.
    function ocFuelMix(trips, rcpts) {
      const groups = [];
      const group = (name) => {
        const n = String(name || "").trim() || "(unknown)";
        let g = groups.find((x) => lc(x.name) === lc(n));
        if (!g) groups.push((g = { name: n, trips: 0, miles: 0, est: 0, estN: 0, rc: 0, rcN: 0 }));
        return g;
      };
      for (const t of trips) {
        const g = group(t.tech);
        g.trips++;
        if (t.miles !== null) g.miles += t.miles;
        if (t.fuel !== null) (g.est += t.fuel), g.estN++;
      }
      for (const r of rcpts) {
        const g = group(r.tech);
        g.rc += r.cost;
        g.rcN++;
      }
      let fuel = 0;
      let calls = 0;
      let rc = 0;
      let rcN = 0;
      for (const g of groups) {
        Object.assign(g, g.rcN ? { fuel: g.rc, calls: g.trips, byReceipts: true } : { fuel: g.est, calls: g.estN, byReceipts: false });
        fuel += g.fuel;
        calls += g.calls;
        rc += g.rc;
        rcN += g.rcN;
      }
      if (rcN && calls < 1) calls = 1;
      return { fuel, calls, receipts: rc, receiptsN: rcN, techs: groups };
    }

    // The money of the last 90 days. io: {now, forecast, lineCost (line -> {sale, ours} cents, or null when the price list isn't loaded)}.
    function ocInvoices(orders, ar, io) {
      const t = ymd(io.now);
      const from = addDays(t, -90);
      const byId = new Map((Array.isArray(orders) ? orders : []).filter(isObj).map((o) => [o.id, o]));
      const out = { sales: 0, partsCost: 0, noCost: 0, noCostSales: 0, invoices: 0, collected: 0, payments: 0, expected: 0, expectedN: 0,
        service: 0, withService: 0, withoutService: 0, earliest: "", from, to: t };
      const seen = new Set();
      const inv = (o) => (o && isObj(o.invoice) && !o.invoice.void ? o.invoice : null);
      const take = (o, cents, day) => {
        const i = inv(o);
        if (!i) return;
        const total = Number(i.total) || 0;
        const share = total > 0 ? Math.min(1, cents / total) : 1;
        out.sales += total > 0 ? ((Number(i.subtotal) || 0) * share) / 100 : cents / 100;
        if (!out.earliest || day < out.earliest) out.earliest = day;
        if (!seen.has(o.id)) (seen.add(o.id), out.invoices++);
        if (!io.lineCost) return;
        for (const l of Array.isArray(i.lines) ? i.lines : []) {
          if (!isObj(l) || (l.cat !== "part" && l.cat !== "key")) continue;
          const c = io.lineCost(l);
          if (c && c.ours !== null && c.ours !== undefined) out.partsCost += (c.ours / 100) * share;
          else (out.noCost++, (out.noCostSales += ((c ? c.sale : Number(l.amount) || 0) / 100) * share));
        }
      };
      const a = isObj(ar) ? ar : {};
      for (const p of Array.isArray(a.received) ? a.received.filter(isObj) : []) {
        const day = str(p.paid);
        const o = byId.get(p.id);
        if (!o || day < from || day > t) continue;
        take(o, Number(p.amount) || 0, day);
        out.collected += (Number(p.amount) || 0) / 100;
        out.payments++;
      }
      for (const r of Array.isArray(a.rows) ? a.rows.filter(isObj) : []) {
        const day = localDay(r.date);
        const o = byId.get(r.id);
        const i = inv(o);
        if (!i || !day || day < from || day > t) continue;
        const bal = Number(r.balance) || 0;
        const total = Number(i.total) || 0;
        if (io.forecast) take(o, bal, day);
        else out.expected += total > 0 ? ((Number(i.subtotal) || 0) * Math.min(1, bal / total)) / 100 : bal / 100;
        out.expectedN++;
      }
      for (const o of byId.values()) {
        const i = inv(o);
        if (!i) continue;
        const day = localDay(i.date) || localDay(o.updated);
        if (!day || day < from) continue;
        const svc = (Array.isArray(i.lines) ? i.lines : []).filter((l) => isObj(l) && l.cat === "service" && Number(l.amount) > 0);
        if (svc.length) (out.service += svc.reduce((s, l) => s + Number(l.amount) / 100, 0)), out.withService++;
        else out.withoutService++;
      }
      out.avgService = out.withService ? out.service / out.withService : null;
      const days = out.earliest ? Math.max(1, dayGap(out.earliest, t) + 1) : 90;
      out.months = Math.min(3, Math.max(1, days / 30.44));
      out.salesMonth = out.sales / out.months;
      out.partsMonth = out.partsCost / out.months;
      return out;
    }

    // A month's pay of the employee of that name in Settings > Employees, in dollars; null when none.
    function ocStaffWage(employees, name) {
      const e = (Array.isArray(employees) ? employees : []).find((x) => isObj(x) && lc(x.name) === lc(name) && lc(name));
      if (!e) return null;
      if (e.pay === "salary" && Number(e.salary) > 0) return Math.round(Number(e.salary) / 12) / 100;
      if (Number(e.rate) > 0) return Math.round((Number(e.rate) * 2080) / 12) / 100;
      return null;
    }

    // The whole business a month: costs against what comes in, the price change or the jobs that
    // would give the wanted profit, the cost of an hour open.
    function ocBusiness(x) {
      const costs = x.overhead + x.fuelMonth + (x.costsLoaded ? x.partsMonth : 0);
      const bringsIn = x.salesMonth;
      const wanted = Math.min(90, Math.max(0, ocNum(x.targetPct)));
      const needed = costs / (1 - wanted / 100);
      const priceChange = bringsIn ? (needed / bringsIn - 1) * 100 : null;
      const avgInvoice = x.invoices ? x.sales / x.invoices : 0;
      const partsShare = x.costsLoaded && bringsIn ? Math.min(0.95, x.partsMonth / bringsIn) : 0;
      const netJob = avgInvoice * (1 - partsShare) - (x.avgFuel || 0);
      let jobsNeeded = null;
      let jobsSpare = null;
      if (priceChange !== null && costs !== 0 && netJob > 0) {
        if (needed > bringsIn) jobsNeeded = Math.ceil((needed - bringsIn) / netJob);
        else jobsSpare = Math.floor((bringsIn - needed) / netJob);
      }
      const hours = ocNum(x.hoursPerMonth);
      return { costsLoaded: x.costsLoaded, costs, bringsIn, profit: bringsIn - costs, wanted, needed, priceChange, avgInvoice, jobsMonth: x.invoices / x.months,
        partsShare, netJob, jobsNeeded, jobsSpare, costPerHour: hours ? costs / hours : null };
    }

    // Everything the worksheet shows. inputs: {orders, receipts, ar, now, forecast, lineCost, services (price list service items)}.
    function ocCompute(doc, inputs) {
      const d = isObj(doc) ? doc : {};
      const cats = ocCategories(d);
      const overhead = cats.reduce((s, c) => s + c.monthly, 0);
      const trips = ocTrips(inputs.orders, d);
      const rcpts = ocFuelRcpts(inputs.receipts);
      const periods = ocPeriods(inputs.now).map((p) => {
        const pt = trips.filter(within(p));
        const mix = ocFuelMix(pt, rcpts.filter(within(p)));
        const stat = ocStat(pt);
        return Object.assign(p, stat, { fuel: mix.fuel, withFuel: mix.calls, mix, perCall: mix.calls ? mix.fuel / mix.calls : null });
      });
      const d30 = periods.find((p) => p.key === "d30");
      const cpm = ocNum(d.callsPerMonth);
      const callsMonth = cpm !== 0 ? cpm : d30.trips;
      const avgFuel = d30.withFuel ? d30.fuel / d30.withFuel : null;
      const avgMiles = d30.withMiles ? d30.miles / d30.withMiles : null;
      const fuelMonth = d30.fuel || 0;
      const inv = ocInvoices(inputs.orders, inputs.ar, inputs);
      const costsLoaded = !!inputs.lineCost;
      const biz = ocBusiness({ overhead, fuelMonth, partsMonth: inv.partsMonth, costsLoaded, salesMonth: inv.salesMonth, sales: inv.sales,
        invoices: inv.invoices, months: inv.months, avgFuel, targetPct: d.targetPct, hoursPerMonth: d.hoursPerMonth });
      const vehicles = Array.isArray(d.vehicles) ? d.vehicles.filter(isObj) : [];
      const vehicleMonth = vehicles.reduce((s, v) => s + linesMonthly(v.lines), 0);
      const perCall = callsMonth ? vehicleMonth / callsMonth : null;
      const send = perCall === null ? null : perCall + (avgFuel || 0);
      const trips30 = trips.filter(within(d30));
      const perVehicle = vehicles.map((v) => {
        const own = trips30.filter((t) => t.vehicle === str(v.id) && str(v.id));
        const est = own.reduce((s, t) => s + (t.fuel || 0), 0);
        const miles = own.reduce((s, t) => s + (t.miles || 0), 0);
        return { id: str(v.id), name: str(v.name) || "Vehicle", trips: own.length, miles, fuel: est, perCall: own.length ? (linesMonthly(v.lines) + est) / own.length : null };
      });
      const services = (Array.isArray(inputs.services) ? inputs.services : []).filter((s) => isObj(s) && typeof s.price === "number")
        .map((s) => ({ name: str(s.name), price: s.price / 100, over: send === null ? null : s.price / 100 - send }));
      return Object.assign(biz, { cats, overhead, trips, rcpts, periods, callsMonth, actualCalls: d30.trips, avgFuel, avgMiles, fuelMonth, inv,
        vehicleMonth, perCall, send, perVehicle, services });
    }

    return { OC_PER, ocNum, ocFactor, ocPerText, ocM, ocPct, ocCategories, ocTrips, ocFuelRcpts, ocPeriods, ocStat, ocFuelMix, ocInvoices, ocStaffWage,
      ocBusiness, ocCompute, localDay, lineMonthly, linesMonthly };
  })();

if (typeof module !== "undefined") module.exports = WOC;
