// Accounting > 💲 Operating Cost: the shared worksheet of what it costs to run the shop (opcost.json)
// and what the model makes of it with the trips, fuel receipts and invoices on file. Every change
// saves itself half a second after the last one; the edits since the last good save are kept, so
// a newer copy saved on another computer gets them made again instead of being overwritten.

const OC = { doc: null, rev: "", err: "", loading: false, timer: null, edits: [], status: "", trips: 60, tripsOpen: false, arLoaded: false };
const OC_NO_SERVER = "Run TessaryZuriredu to use the Operating Cost worksheet.";
const ocEditOK = () => hasServer && can("accounting", "edit");
const ocNewId = () => Date.now().toString(36) + randBase36(4);
const ocOnPage = () => ui.tab === "accounting" && ui.acctPage === "opcost";
const ocForecast = () => {
  try {
    return localStorage.getItem("wdOcForecast") === "1";
  } catch (e) {
    return false;
  }
};

if (typeof window !== "undefined") {
  let ocResize = null;
  window.addEventListener("resize", () => {
    clearTimeout(ocResize);
    ocResize = setTimeout(() => ocOnPage() && shell.ocBalance(), 150);
  });
}

ACCT_PAGES.push({ key: "opcost", label: "\u{1F4B2} Operating Cost", show: () => can("accounting"), draw: (body) => shell.drawOpCost(body) });

Object.assign(shell, {
  async ocLoad() {
    if (OC.loading || !hasServer) return;
    OC.loading = true;
    try {
      const res = await api("/api/opcost", { cache: "no-store" });
      const j = res.ok ? await res.json().catch(() => null) : null;
      if (j && isObj(j.data)) Object.assign(OC, { doc: ocNormal(j.data, ocNewId), rev: str(j.rev), err: "", edits: [] });
      else OC.err = "Could not load the Operating Cost worksheet: " + (await errText(res));
    } catch (e) {
      OC.err = "Could not load the Operating Cost worksheet: " + e.message;
    }
    OC.loading = false;
    if (ocOnPage() && !typing()) renderKeepFocus();
  },

  // Loads what the figures need that isn't loaded yet.
  ocNeeds() {
    // The price list's own redraw leaves this page alone: the parts cost needs both loaded.
    const redraw = () => ocOnPage() && !typing() && renderKeepFocus();
    if (!PC.doc && !PC.loading && !PC.error) loadParts().then(redraw);
    if (!PC.costs && !PC.costsLoading && !PC.costsError && can("costs")) loadCosts().then(redraw);
    RCPT.load(false);
    if (!OC.arLoaded && !OC.arLoading) {
      OC.arLoading = true;
      api("/api/ar", { cache: "no-store" }).then(async (res) => {
        const j = res.ok ? await res.json().catch(() => null) : null;
        OC.ar = isObj(j) ? j : {};
        OC.arLoaded = true;
        if (ocOnPage() && !typing()) renderKeepFocus();
      }).finally(() => (OC.arLoading = false));
    }
    if (can("employees")) shell.staffEnsure();
  },

  // One change: made on the page's document, kept as an edit, saved shortly.
  ocChange(edit, redraw) {
    if (!ocEditOK() || !OC.doc) return;
    if (!ocApply(OC.doc, edit)) return;
    OC.edits.push(edit);
    OC.status = "Saving\u2026";
    clearTimeout(OC.timer);
    OC.timer = setTimeout(() => shell.ocSave(), 500);
    if (redraw !== false) renderKeepFocus();
    else shell.ocStatus();
  },

  ocStatus() {
    const s = document.getElementById("ocStatus");
    if (s) s.textContent = OC.status;
  },

  // One save at a time: a change made meanwhile is saved when this one is done.
  async ocSave() {
    if (OC.saving) return (OC.again = true);
    OC.saving = true;
    OC.again = false;
    try {
      await shell.ocSaveOnce();
    } finally {
      OC.saving = false;
    }
    if (OC.again) shell.ocSave();
  },

  async ocSaveOnce() {
    const sent = OC.edits.length;
    for (let i = 0; i < 3; i++) {
      const data = Object.assign(JSON.parse(JSON.stringify(OC.doc)), { updated: new Date().toISOString(), by: myName() });
      const res = await api("/api/opcost", { method: "PUT", body: { rev: OC.rev, data } });
      if (res.ok) {
        const j = await res.json().catch(() => ({}));
        OC.rev = str(j.rev);
        OC.edits = OC.edits.slice(sent);
        OC.status = OC.edits.length ? "Saving\u2026" : "Saved";
        return shell.ocStatus();
      }
      if (res.status === 409) {
        const j = await res.json().catch(() => null);
        if (!j) break;
        OC.rev = str(j.rev);
        OC.doc = ocRebase(j.data, OC.edits, ocNewId);
        if (ocOnPage() && !typing()) renderKeepFocus();
        continue;
      }
      OC.status = "Operating Cost not saved: " + (await errText(res));
      return shell.ocStatus();
    }
    OC.status = "Operating Cost not saved - try again.";
    shell.ocStatus();
  },

  ocModel() {
    // lineCost is quotecost.js's: what one line sells for and costs the shop by the price list.
    const costOf = PC.doc && PC.costs ? (l) => lineCost(l, PC.doc, PC.costs) : null;
    return WOC.ocCompute(OC.doc, { orders: data.orders, receipts: RCPT.list(), ar: OC.ar || {}, now: new Date(), forecast: ocForecast(), lineCost: costOf,
      services: pcList(PC.doc, "service") });
  },

  drawOpCost(body) {
    if (!hasServer) return body.appendChild(h("div", { class: "card" }, h("p", { class: "warn" }, OC_NO_SERVER)));
    if (!OC.doc && !OC.err) shell.ocLoad();
    if (OC.err) {
      return body.appendChild(h("div", { class: "card" }, h("p", { class: "msg bad", id: "ocErr" }, OC.err),
        h("button", { type: "button", class: "btn", onclick: () => ((OC.err = ""), shell.ocLoad(), render()) }, "Try again")));
    }
    if (!OC.doc) return body.appendChild(h("p", { class: "muted", id: "ocLoading" }, "Loading\u2026"));
    shell.ocNeeds();
    const r = shell.ocModel();
    const edit = ocEditOK();
    const addGroup = edit ? h("div", { class: "card" }, h("button", { type: "button", class: "btn", id: "ocAddGroup", onclick: () => {
      const name = String(prompt("Name of the category (e.g. Storage unit):", "") || "").trim();
      if (name) shell.ocChange({ op: "add", path: ["groups"], item: { id: ocNewId(), name, lines: [{ id: ocNewId(), name: "", amount: "", per: "mo" }] } });
    } }, "+ Add a category")) : null;
    const col = (id) => h("div", { id, class: "occol", style: { flex: "1 1 360px", minWidth: "0" } });
    const left = col("ocLeft");
    const right = col("ocRight");
    left.append(shell.ocFuelCard(r, edit), shell.ocOwners("vehicles", r, edit), shell.ocOwners("employees", r, edit));
    const wrap = h("div", { id: "ocPage", class: edit ? "" : "readonly" },
      h("div", { class: "row" }, h("h2", {}, "\u{1F4B2} Operating Cost"), " ", h("span", { class: "muted", id: "ocStatus" }, OC.status)),
      shell.ocSummary(r, edit), shell.ocServiceCard(r, edit),
      h("div", { class: "occols", style: { display: "flex", flexWrap: "wrap", gap: "12px", alignItems: "flex-start" } }, left, right));
    body.appendChild(wrap);
    shell.ocBalance([...OC.doc.groups.map((g) => shell.ocGroupCard(g, edit)), addGroup].filter(Boolean));
  },

  // The category cards go one by one into whichever column is shorter; stacked columns (a narrow
  // window) take them all in the first.
  ocBalance(cards) {
    const left = document.getElementById("ocLeft");
    const right = document.getElementById("ocRight");
    if (!left || !right) return;
    const all = cards || [...document.querySelectorAll("#ocPage .occol > .ocflow")];
    for (const c of all) c.classList.add("ocflow");
    const stacked = right.getBoundingClientRect().top > left.getBoundingClientRect().top + 1;
    for (const c of all) c.remove();
    for (const c of all) (stacked || left.offsetHeight <= right.offsetHeight ? left : right).appendChild(c);
  },

  // A text or number box that stores on change.
  ocBox(path, value, opts) {
    const o = opts || {};
    const box = h("input", { type: "text", value: value === undefined || value === null ? "" : String(value), disabled: !ocEditOK(), placeholder: o.ph,
      "aria-label": o.label, inputmode: o.num ? "decimal" : null, "data-k": "oc-" + path.map((p) => (isObj(p) ? p.id : p)).join("-") });
    box.addEventListener("change", () => {
      let v = box.value;
      if (o.num) v = String(v).trim() ? Math.round(WOC.ocNum(v) * 100) / 100 : "";
      else if (o.money) v = ocAmount(v);
      else if (o.trim) v = v.trim();
      shell.ocChange({ op: "set", path, value: v });
    });
    return box;
  },

  ocLines(owner, path, edit) {
    const rows = owner.lines.map((l) => {
      const lp = [...path, "lines", { id: l.id }];
      const m = WOC.lineMonthly(l);
      const per = h("select", { disabled: !edit, "aria-label": "Per", "data-k": "oc-per-" + l.id,
        onchange: (e) => shell.ocChange({ op: "set", path: [...lp, "per"], value: e.target.value }) },
      WOC.OC_PER.filter(([k]) => k !== "2wk" || path[0] === "employees" || l.per === "2wk").map(([k]) => h("option", { value: k, selected: (l.per || "mo") === k }, WOC.ocPerText(k))));
      const hint = l.per === "wk" ? "A month = 52 weeks a year \u00f7 12 (4.33 weeks)" : l.per === "2wk" ? "A month = 26 pay periods a year \u00f7 12 (2.17 pay periods)" : null;
      return h("tr", { dataset: { line: l.id } },
        h("td", {}, shell.ocBox([...lp, "name"], l.name, { label: "Item" })),
        h("td", {}, shell.ocBox([...lp, "amount"], l.amount, { money: true, label: "Amount", ph: "0.00" })),
        h("td", {}, per), h("td", { class: "num", title: hint }, m ? WOC.ocM(m) + "/mo" : ""),
        h("td", {}, edit ? h("button", { type: "button", class: "btn small", "aria-label": "Remove line", onclick: () => {
          if (String(l.amount) !== "" && !confirm("Remove \u201c" + (str(l.name) || "this line") + "\u201d?")) return;
          shell.ocChange({ op: "del", path: [...path, "lines"], id: l.id });
        } }, "\u2715") : null));
    });
    return h("div", {}, h("table", { class: "grid" }, h("tbody", {}, rows)),
      edit ? h("button", { type: "button", class: "btn small", onclick: () => {
        const id = ocNewId();
        shell.ocChange({ op: "add", path: [...path, "lines"], item: { id, name: "", amount: "", per: "mo" } });
        shell.ocFocus('[data-line="' + id + '"] input[aria-label="Item"]');
      } }, "+ Add a line") : null);
  },

  ocGroupCard(g, edit) {
    const path = ["groups", { id: g.id }];
    return h("div", { class: "card ocgroup", dataset: { group: g.id } },
      h("div", { class: "row" }, shell.ocBox([...path, "name"], g.name, { trim: true, label: "Category" }), " ", h("b", {}, WOC.ocM(WOC.linesMonthly(g.lines)) + " a month"), " ",
        edit ? h("button", { type: "button", class: "btn small", onclick: () => {
          if (confirm("Remove " + (str(g.name) || "this") + " and all " + g.lines.length + " of its lines?")) shell.ocChange({ op: "del", path: ["groups"], id: g.id });
        } }, "Remove category") : null),
      shell.ocLines(g, path, edit));
  },

  ocTechs() {
    const names = typeof BOARD !== "undefined" && BOARD.techList ? BOARD.techList(data.ds) : [];
    for (const t of WOC.ocTrips(data.orders, OC.doc)) if (t.tech && !names.some((n) => n.toLowerCase() === t.tech.toLowerCase())) names.push(t.tech);
    return names;
  },

  ocOwners(kind, r, edit) {
    const veh = kind === "vehicles";
    const list = OC.doc[kind];
    const total = list.reduce((s, x) => s + WOC.linesMonthly(x.lines), 0);
    const card = h("div", { class: "card", id: veh ? "ocVehicles" : "ocEmployees" },
      h("h3", {}, (veh ? "\u{1F690} Vehicles \u00b7 " : "\u{1F464} Employees \u00b7 ") + WOC.ocM(total) + (veh ? " a month before fuel" : " a month")));
    const opened = lsGet("ocOpen", {}) || {};
    const key = (x) => (veh ? "veh:" : "emp:") + x.id;
    for (const x of list) {
      const path = [kind, { id: x.id }];
      const isOpen = !!opened[key(x)];
      const monthly = WOC.linesMonthly(x.lines);
      const pv = veh ? r.perVehicle.find((p) => p.id === x.id) : null;
      const toggle = () => {
        const o = lsGet("ocOpen", {}) || {};
        if (o[key(x)]) delete o[key(x)];
        else o[key(x)] = true;
        lsSet("ocOpen", o);
        renderKeepFocus();
      };
      const summary = veh
        ? (str(x.name) || "New vehicle") + " \u00b7 " + (x.drivers.length ? "\u{1F9D1}\u200D\u{1F527} " + x.drivers.join(", ") : "no driver") + " \u00b7 " + WOC.ocM(monthly) + "/mo" +
          (pv && pv.perCall !== null ? " \u00b7 " + WOC.ocM(pv.perCall) + " per call" : "")
        : (str(x.name) || "New employee") + " \u00b7 " + WOC.ocM(monthly) + "/mo \u00b7 " + WOC.ocM(monthly * 12) + "/yr";
      const head = h("div", { class: "ochead", role: "button", tabindex: "0", "aria-expanded": String(isOpen), dataset: { toggle: x.id }, onclick: toggle,
        onkeydown: (e) => (e.key === "Enter" || e.key === " ") && (e.preventDefault(), toggle()) }, (isOpen ? "\u25be " : "\u25b8 ") + summary);
      if (!isOpen) {
        card.appendChild(h("div", { class: "ocowner", dataset: { owner: x.id } }, head));
        continue;
      }
      const fields = h("div", { class: "row" }, shell.ocBox([...path, "name"], x.name, { trim: true, label: veh ? "Vehicle" : "Employee", ph: veh ? "e.g. 2019 Ford Transit" : "" }),
        " ", edit ? h("button", { type: "button", class: "btn small", onclick: () => {
          if (confirm("Remove " + (str(x.name) || "this") + " and all " + x.lines.length + " of its lines?")) shell.ocChange({ op: "del", path: [kind], id: x.id });
        } }, veh ? "Remove vehicle" : "Remove") : null);
      let trailer = null;
      if (pv) {
        trailer = WOC.ocM(monthly) + " a month before fuel \u00b7 last 30 days: " + ocPlural(pv.trips, "service call", "service calls") +
          (pv.miles ? ", " + Math.round(pv.miles * 10) / 10 + " miles" : "") + (pv.fuel ? ", " + WOC.ocM(pv.fuel) + " fuel" : "") +
          (pv.perCall !== null ? " \u2192 " + WOC.ocM(pv.perCall) + " per call for this vehicle" : "");
      }
      card.appendChild(h("div", { class: "ocowner open", dataset: { owner: x.id } }, head, fields, veh ? shell.ocVehicleFields(x, path, edit) : shell.ocWages(x, path, edit),
        shell.ocLines(x, path, edit), trailer ? h("p", { class: "muted" }, trailer) : null));
    }
    if (edit && veh) card.appendChild(h("button", { type: "button", class: "btn", id: "ocAddVehicle", onclick: () => {
      const id = ocNewId();
      shell.ocOpenCard("veh:" + id);
      shell.ocChange({ op: "add", path: ["vehicles"], item: { id, name: "", fuel: "gas", mpg: "", drivers: [], lines: ocLines(OC_VEH_LINES, ocNewId) } });
      shell.ocFocus('[data-k="oc-vehicles-' + id + '-name"]');
    } }, "+ Add vehicle"));
    if (edit && !veh) {
      const staffNames = ((staff.data && staff.data.employees) || []).map((e) => str(e && e.name)).filter(Boolean);
      const have = new Set(list.map((e) => String(e.name || "").trim().toLowerCase()));
      const offer = [...new Set([...staffNames, ...shell.ocTechs()])].filter((n) => !have.has(n.toLowerCase()));
      const sel = h("select", { id: "ocAddEmployee", "aria-label": "Add employee" }, h("option", { value: "" }, "+ Add employee\u2026"),
        offer.map((n) => h("option", { value: n }, n)), h("option", { value: "\u0000" }, "Someone else\u2026"));
      sel.addEventListener("change", () => {
        let name = sel.value;
        if (name === "\u0000") name = String(prompt("Employee's name:", "") || "").trim();
        if (!name) return render();
        const lines = ocLines(OC_EMP_LINES, ocNewId);
        const pay = WOC.ocStaffWage(staff.data && staff.data.employees, name);
        if (pay !== null) lines[0].amount = pay;
        const id = ocNewId();
        shell.ocOpenCard("emp:" + id);
        shell.ocChange({ op: "add", path: ["employees"], item: { id, name, lines } });
      });
      card.appendChild(sel);
    }
    return card;
  },

  ocOpenCard(k) {
    const o = lsGet("ocOpen", {}) || {};
    o[k] = true;
    lsSet("ocOpen", o);
  },

  ocFocus(sel) {
    const el = document.querySelector(sel);
    if (el) el.focus();
  },

  // Wages taken from Settings > Employees onto the employee's wage line (a new one first when none).
  ocWages(x, path, edit) {
    const pay = WOC.ocStaffWage(staff.data && staff.data.employees, x.name);
    if (pay === null || !edit) return null;
    return h("button", { type: "button", class: "btn small", dataset: { wages: x.id }, onclick: () => {
      const line = x.lines.find((l) => /wage|salary/i.test(str(l.name)));
      if (line) shell.ocChange({ op: "set", path: [...path, "lines", { id: line.id }], value: Object.assign({}, line, { amount: pay, per: "mo" }) });
      else shell.ocChange({ op: "add", path: [...path, "lines"], first: true, item: { id: ocNewId(), name: "Wages / salary", amount: pay, per: "mo" } });
      toast("Wages for " + x.name + ": " + WOC.ocM(pay) + " a month (from Settings > Employees).");
    } }, "Wages from Settings > Employees (" + WOC.ocM(pay) + "/mo)");
  },

  ocVehicleFields(v, path, edit) {
    const techs = shell.ocTechs();
    const drivers = [...v.drivers.filter((n) => str(n)), ""];
    const setDriver = (i, name) => {
      const edits = ocDriverEdits(OC.doc, v.id, i, name);
      edits.forEach((e, k) => (k < edits.length - 1 ? shell.ocChange(e, false) : shell.ocChange(e)));
    };
    const inOther = (n) => ocDrivesOther(OC.doc, v.id, n);
    return h("div", { class: "row" },
      h("label", {}, "Fuel ", h("select", { disabled: !edit, onchange: (e) => shell.ocChange({ op: "set", path: [...path, "fuel"], value: e.target.value }) },
        h("option", { value: "gas", selected: v.fuel !== "diesel" }, "Gas"), h("option", { value: "diesel", selected: v.fuel === "diesel" }, "Diesel"))),
      h("label", {}, " Miles per gallon ", shell.ocBox([...path, "mpg"], v.mpg, { trim: true, ph: "e.g. 14", label: "Miles per gallon" })),
      techs.length ? drivers.map((d, i) => h("label", {}, i ? " Also driven by " : " \u{1F9D1}\u200D\u{1F527} Driver ",
        h("select", { disabled: !edit, "data-k": "oc-drv-" + v.id + "-" + i, onchange: (e) => setDriver(i, e.target.value) }, h("option", { value: "" }, "\u2014 No driver \u2014"),
          techs.map((n) => {
            const other = inOther(n);
            return h("option", { value: n, selected: String(d).toLowerCase() === n.toLowerCase() }, n + (other ? " (now in " + (str(other.name) || "New vehicle") + ")" : ""));
          })))) : h("span", { class: "muted" }, " no technicians set up"));
  },
});
