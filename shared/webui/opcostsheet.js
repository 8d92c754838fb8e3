"use strict";
// The operating cost worksheet's document rules, without the page: its normal form with the
// default categories, the edits a page made since its last good save (applied again to another
// computer's newer copy, so neither loses its changes), the verdict sentences and the CSV. The
// office's worksheet and the phone's use this one file.
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"), require("./money.js"));
const OCW = typeof module !== "undefined" ? require("./opcost.js") : WOC;

const OC_GROUPS = [
  ["building", "\u{1F3E2} Building", "Rent / mortgage|mo;Electric|mo;Water / sewer / trash|mo;Gas (heating)|mo;Internet|mo;Alarm / security monitoring|mo;Property insurance|yr;Property tax|yr;Repairs & upkeep|mo;Cleaning / janitorial|mo"],
  ["insurance", "\u{1F6E1} Business insurance", "General liability|yr;Bonding|yr;Workers' comp|yr;Business owner's policy (BOP)|yr;Garage keepers / inland marine (tools & stock)|yr;Umbrella|yr"],
  ["licensing", "\u{1F4DC} Licensing & memberships", "State locksmith company license|yr;Individual locksmith licenses|yr;City / county business license|yr;ALOA / association dues|yr;Manufacturer certifications & training|yr"],
  ["taxes", "\u{1F3DB} Taxes", "Franchise / business tax|yr;Business personal property tax|yr;Accountant / tax preparation|yr"],
  ["office", "\u{1F4BB} Office, phones & software", "Office phone system|mo;Answering service|mo;Software subscriptions|mo;Accounting software|mo;Website & email hosting|mo;Office supplies & postage|mo;Printer / copier|mo"],
  ["marketing", "\u{1F4E3} Advertising & marketing", "Google ads / Local Services|mo;Yelp / directories|mo;Vehicle wraps & signs|yr;Print & promotional|mo"],
  ["tools", "\u{1F9F0} Tools & equipment", "Key machine payments / service|mo;Tool replacement|mo;Shop equipment|yr;Software for key programming / code services|yr"],
  ["finance", "\u{1F3E6} Bank, card fees & loans", "Credit card processing fees|mo;Bank fees|mo;Loan payments|mo"],
  ["pro", "\u{1F454} Professional services", "Accountant / bookkeeping|mo;Legal|yr;Payroll service|mo"],
  ["other", "\u{1F4E6} Other", "Uniforms|mo;Shop supplies & consumables|mo"],
];
const OC_VEH_LINES = "Insurance|mo;Payment / lease|mo;Registration & inspection|yr;Oil changes & routine maintenance|mo;Tires|yr;Repairs|mo;Car wash|mo;Tolls & parking|mo;GPS / tracking service|mo;Shelving / upfit payments|mo";
const OC_EMP_LINES = "Wages / salary|mo;Payroll taxes (employer share)|mo;Health insurance|mo;Phone bill|mo;Workers' comp (if not under Business insurance)|mo;Retirement match|mo;Uniforms|yr;Training & license renewals|yr;Tool allowance|mo;Bonuses|yr";

const ocLines = (spec, newId) => spec.split(";").map((x) => {
  const [name, per] = x.split("|");
  return { id: newId(), name, amount: "", per };
});

// The document in the form the screen works on.
function ocNormal(doc, newId) {
  const d = isObj(doc) ? JSON.parse(JSON.stringify(doc)) : {};
  d.fuel = Object.assign({ gas: "", diesel: "", mpg: "", type: "gas" }, isObj(d.fuel) ? d.fuel : {});
  for (const k of ["vehicles", "employees"]) if (!Array.isArray(d[k])) d[k] = [];
  if (!Array.isArray(d.groups)) d.groups = OC_GROUPS.map(([id, name, lines]) => ({ id, name, lines: ocLines(lines, newId) }));
  for (const k of ["vehicles", "employees", "groups"]) {
    d[k] = d[k].filter(isObj);
    for (const x of d[k]) {
      if (!str(x.id)) x.id = newId();
      if (!Array.isArray(x.lines)) x.lines = [];
      x.lines = x.lines.filter(isObj);
      for (const l of x.lines) if (!str(l.id)) l.id = newId();
    }
  }
  for (const v of d.vehicles) {
    if (!Array.isArray(v.drivers)) v.drivers = [];
    if (!str(v.fuel)) v.fuel = "gas";
  }
  return d;
}

// Typed dollars as stored: empty stays empty, else rounded to cents from the decimal value.
function ocAmount(text) {
  if (!String(text === undefined || text === null ? "" : text).trim()) return "";
  return dollarsAsCents(OCW.ocNum(text)) / 100;
}

// ---- edits ----
// An edit names what it changes by ids, so it lands on the same thing in another copy:
// {op: "set", path, value}, {op: "add", path (a list), item, first}, {op: "del", path (a list), id}.
// A path is a list of member names and ids of list items ({id}).
function ocFind(doc, path) {
  let at = doc;
  for (const p of path) {
    if (at === undefined || at === null) return undefined;
    at = isObj(p) ? (Array.isArray(at) ? at.find((x) => isObj(x) && x.id === p.id) : undefined) : at[p];
  }
  return at;
}

// Applies one edit; false when what it names is gone in this copy.
function ocApply(doc, e) {
  const parent = ocFind(doc, e.path.slice(0, -1));
  const last = e.path[e.path.length - 1];
  if (e.op === "set") {
    if (!isObj(parent)) return false;
    parent[last] = JSON.parse(JSON.stringify(e.value));
    return true;
  }
  const list = ocFind(doc, e.path);
  if (!Array.isArray(list)) return false;
  if (e.op === "add") {
    if (list.some((x) => isObj(x) && x.id === e.item.id)) return true;
    const copy = JSON.parse(JSON.stringify(e.item));
    if (e.first) list.unshift(copy);
    else list.push(copy);
    return true;
  }
  const i = list.findIndex((x) => isObj(x) && x.id === e.id);
  if (i >= 0) list.splice(i, 1);
  return true;
}

// Another computer's newer copy with this page's edits made on it again.
function ocRebase(theirs, edits, newId) {
  const d = ocNormal(theirs, newId);
  for (const e of edits) ocApply(d, e);
  return d;
}

// ---- texts ----
const ocPlural = (n, one, many) => n + " " + (n === 1 ? one : many);

// The verdict under the summary's figures: {text, kind: "warn" | "good" | ""}, or null.
function ocVerdict(r, forecast, arLoaded) {
  const M = OCW.ocM;
  const P = OCW.ocPct;
  if (!arLoaded) return { text: "Loading the payments\u2026", kind: "" };
  if (!r.inv.invoices) {
    if (forecast) return { text: "No payments or invoices in the last 90 days yet.", kind: "" };
    return { text: "No payments collected in the last 90 days yet" + (r.inv.expectedN ? " - " + M(r.inv.expected) + " is expected on " +
      ocPlural(r.inv.expectedN, "invoice", "invoices") + " not paid yet (tick \u201cInclude money expected\u201d to count it)" : "") + ".", kind: "" };
  }
  if (!r.costs) return null;
  const aim = r.wanted ? "make your " + P(r.wanted) + " profit" : "break even";
  if (r.priceChange !== null && r.priceChange > 0) {
    let t = "Prices would need to go up about " + P(r.priceChange) + " across the board to " + aim + " - the business brings in " + M(r.bringsIn) +
      " a month and needs " + M(r.needed) + (r.wanted ? "" : " to cover everything") + ".";
    if (r.jobsNeeded) {
      const now = Math.round(r.jobsMonth);
      t += " Or keep your prices and do about " + r.jobsNeeded + " job" + (r.jobsNeeded === 1 ? "" : "s") + " more a month " + ocHow(r) +
        (now ? " - " + now + " \u2192 " + (now + r.jobsNeeded) + " jobs a month (" + P((r.jobsNeeded / now) * 100) + " more)" : "") + ".";
    }
    return { text: t, kind: "warn" };
  }
  return { text: "Your prices cover everything" + (r.wanted ? " and your " + P(r.wanted) + " profit" : "") + " - the business brings in " + M(r.bringsIn) +
    " a month, " + M(r.bringsIn - r.needed) + " more than the " + M(r.needed) + " it needs" + (r.wanted ? "" : " to break even") + ". No across-the-board increase needed.", kind: "good" };
}

// "at your $X average invoice ($Y a job after parts / keys and fuel)".
function ocHow(r) {
  const parts = r.partsShare > 0;
  const fuel = r.avgFuel !== null && r.avgFuel !== undefined;
  return "at your " + OCW.ocM(r.avgInvoice) + " average invoice" +
    (parts || fuel ? " (" + OCW.ocM(r.netJob) + " a job after " + [parts ? "parts / keys" : "", fuel ? "fuel" : ""].filter(Boolean).join(" and ") + ")" : "");
}

// The service call card's sentence: the average service call charge against the cost to send a
// vehicle, {text, kind}; null while that cost can't be figured.
function ocServiceVerdict(r) {
  const M = OCW.ocM;
  const inv = r.inv;
  if (!r.send) return null;
  if (inv.avgService === null) return { kind: "", text: "No invoices with a service call line yet - compare with your service call prices below." };
  const diff = inv.avgService - r.send;
  const head = "Your service call charge averages " + M(inv.avgService) + " on the " + inv.withService + " invoice" + (inv.withService === 1 ? "" : "s") + " that ha" +
    (inv.withService === 1 ? "s" : "ve") + " a service call (last 90 days" + (inv.withoutService ? "; the " + inv.withoutService + " without one aren't counted" : "") + ") - ";
  return diff >= 0 ? { kind: "good", text: head + M(diff) + " more than the " + M(r.send) + " the vehicle costs to send out." }
    : { kind: "warn", text: head + M(-diff) + " less than the " + M(r.send) + " the vehicle costs to send out. The service call / trip charge may be too low." };
}

// The vehicle a technician drives (named among its drivers, ignoring case), or undefined.
function ocVehicleOf(doc, name) {
  const n = String(name).trim().toLowerCase();
  return (doc.vehicles || []).find((v) => (v.drivers || []).some((d) => String(d).trim().toLowerCase() === n));
}

// Where a technician's fuel of the month comes from: receipts (with what was estimated) or miles.
function ocFuelFrom(t) {
  return t.rcN ? "\u{1F9FE} " + ocPlural(t.rcN, "receipt", "receipts") + (t.estN ? " est. " + OCW.ocM(t.est) : "") : t.estN ? "estimated from miles" : "";
}

// A trip's miles mark: estimated, from the GPS trail, or typed.
function ocMilesMark(t) {
  return t.milesHow === "estimate" ? "\u2248" : t.milesHow === "gps" ? "\u{1F4CD}" : "";
}

// The edits that put name (or no one, for "") in place i of a vehicle's drivers (blanks and the
// same name twice dropped). A technician drives one vehicle: the others lose them first.
function ocDriverEdits(doc, vehicleId, i, name) {
  const low = (n) => String(n || "").trim().toLowerCase();
  const v = (doc.vehicles || []).find((o) => o.id === vehicleId);
  if (!v) return [];
  const next = (v.drivers || []).filter((n) => (typeof n === "string" ? n : typeof n === "number" ? String(n) : ""));
  if (name) next[i] = name;
  else next.splice(i, 1);
  const seen = new Set();
  const clean = next.map((n) => String(n || "").trim()).filter((n) => n && !seen.has(n.toLowerCase()) && seen.add(n.toLowerCase()));
  const edits = [];
  if (name) for (const o of doc.vehicles) if (o.id !== v.id && (o.drivers || []).some((n) => low(n) === low(name)))
    edits.push({ op: "set", path: ["vehicles", { id: o.id }, "drivers"], value: o.drivers.filter((n) => low(n) !== low(name)) });
  edits.push({ op: "set", path: ["vehicles", { id: v.id }, "drivers"], value: clean });
  return edits;
}

// The other vehicle a technician drives now, or undefined.
function ocDrivesOther(doc, vehicleId, name) {
  const n = String(name).trim().toLowerCase();
  return (doc.vehicles || []).find((o) => o.id !== vehicleId && (o.drivers || []).some((d) => String(d).trim().toLowerCase() === n));
}

// ---- CSV ----
function ocCsvCell(v) {
  if (typeof v === "number") return String(v);
  let s = String(v === undefined || v === null ? "" : v);
  if (/^[=+\-@]/.test(s)) s = "'" + s;
  return /[",\n\r]/.test(s) ? '"' + s.replace(/"/g, '""') + '"' : s;
}

// The worksheet's lines and the trips; custOf names an order's customer.
function ocCsv(doc, trips, vehicleName, orderOf, custOf) {
  const rows = [["Category", "Item", "Amount", "Per", "A month", "A year"]];
  const d = isObj(doc) ? doc : {};
  const two = (x) => x.toFixed(2);
  const add = (cat, lines) => {
    for (const l of Array.isArray(lines) ? lines : []) {
      const m = OCW.lineMonthly(l);
      rows.push([cat, str(l.name), two(OCW.ocNum(l.amount)), (OCW.OC_PER.find((p) => p[0] === l.per) || OCW.OC_PER[2])[1], two(m), two(m * 12)]);
    }
  };
  for (const v of d.vehicles || []) add("Vehicle: " + str(v.name), v.lines);
  for (const e of d.employees || []) add("Employee: " + str(e.name), e.lines);
  for (const g of d.groups || []) add(str(g.name), g.lines);
  rows.push([]);
  rows.push(["Day", "Order", "Customer", "Technician", "Vehicle", "Drive minutes", "Miles", "Miles from", "Gallons", "Fuel"]);
  for (const t of trips) {
    const o = orderOf(t.orderId);
    rows.push([t.day, t.no, o ? custOf(o) : "", t.tech, vehicleName(t.vehicle), t.minutes || "", t.miles === null ? "" : t.miles.toFixed(1), t.milesHow,
      t.gallons === null ? "" : two(t.gallons), t.fuel === null ? "" : two(t.fuel)]);
  }
  return rows.map((r) => r.map((c) => (typeof c === "string" && /^-?\d+(\.\d+)?$/.test(c) ? c : ocCsvCell(c))).join(",")).join("\r\n") + "\r\n";
}

if (typeof module !== "undefined") module.exports = { OC_GROUPS, OC_VEH_LINES, OC_EMP_LINES, ocLines, ocNormal, ocAmount, ocFind, ocApply, ocRebase, ocVerdict, ocHow, ocCsv, ocCsvCell,
  ocServiceVerdict, ocVehicleOf, ocFuelFrom, ocMilesMark, ocDriverEdits, ocDrivesOther };
