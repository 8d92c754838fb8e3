// Key Info (view only): a customer's keys by symbol, level and name, the key schedule and the key
// records, from the record's keying set-up through the masterkeying engine. Cut depths and pinning
// are never shown here. The pure part first (node tests it), then the screen.

const KEYINFO_MAX = 800;
const KEYS_NOT_SET_UP = "The key shop hasn't finished setting up the keys for this system yet.";

function kiDeps() {
  if (typeof WCR !== "undefined") return { WCR, E: typeof MK !== "undefined" ? MK : null };
  const E = require("../../../../shared/webui/logic.js");
  return { WCR: require("../../../../shared/webui/callrules.js"), E };
}
const kiStr = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

// The keys of a customer: {master, rows: [{symbol, level, parent, depth, name, cut, doors}], total}
// or {master, rows: null} while they aren't set up. filter: symbol prefix or part of the name.
function keyInfoRows(sys, systems, specs, filter) {
  const { WCR: R, E } = kiDeps();
  const got = R.sysKeys(sys, systems, specs, E);
  if (!got.keys) return { master: got.master, rows: null, total: 0 };
  const m = got.master;
  const names = m.keyNames && typeof m.keyNames === "object" ? m.keyNames : {};
  const map = E.keyMap(got.keys);
  const doors = Array.isArray(m.doors) ? m.doors : [];
  const opens = new Map();
  for (const d of doors) for (const s of E.operatingKeys(d, map)) opens.set(s, (opens.get(s) || 0) + 1);
  const cut = new Map();
  for (const x of Array.isArray(m.issues) ? m.issues : []) {
    const s = kiStr(x && x.symbol).trim().toUpperCase();
    if (s) cut.set(s, (cut.get(s) || 0) + (Number(x.qty) || 0));
  }
  const q = kiStr(filter).trim().toLowerCase();
  const all = got.keys.map((k) => ({ symbol: k.symbol, level: kiStr(k.levelName), parent: kiStr(k.parent),
    depth: E.ancestors(k.symbol, map).length, name: kiStr(names[k.symbol]), cut: cut.get(k.symbol) || 0, doors: opens.get(k.symbol) || 0 }));
  const rows = q ? all.filter((r) => r.symbol.toLowerCase().startsWith(q) || r.name.toLowerCase().includes(q)) : all;
  return { master: m, rows, total: rows.length };
}

// The rows a page shows: at most KEYINFO_MAX, with the line that says so when there are more.
function keyRowsShown(rows) {
  if (rows.length <= KEYINFO_MAX) return { shown: rows, note: "" };
  return { shown: rows.slice(0, KEYINFO_MAX), note: "Showing first " + KEYINFO_MAX + " of " + rows.length + " keys - filter to narrow." };
}

// One row per opening: door, location, its keys, every key that opens it, cylinder and quantity.
function scheduleRows(sys, systems, specs) {
  const { WCR: R, E } = kiDeps();
  const got = R.sysKeys(sys, systems, specs, E);
  if (!got.keys) return null;
  const map = E.keyMap(got.keys);
  return (Array.isArray(got.master.doors) ? got.master.doors : []).filter((d) => d && typeof d === "object").map((d) => ({
    door: kiStr(d.door), location: kiStr(d.location),
    keys: [kiStr(d.symbol).trim().toUpperCase(), ...E.parseSymbolList(d.crossKeys)].filter(Boolean).join(", "),
    openedBy: E.operatingKeys(d, map).join(", "), cylinder: kiStr(d.cylinder), qty: d.qty === undefined || d.qty === null ? "" : d.qty,
  }));
}

// The schedule as CSV text (typed text that a spreadsheet would run gets a "'").
function scheduleCSV(rows) {
  const cells = (v) => (typeof v === "number" ? v : kiStr(v));
  const csvOf = typeof csv === "function" ? csv : require("../../../../shared/webui/csv.js").csv;
  return csvOf([["Door", "Location", "Keys", "Opened by", "Cylinder", "Qty"],
    ...rows.map((r) => [r.door, r.location, r.keys, r.openedBy, r.cylinder, cells(r.qty)])]);
}

if (typeof module !== "undefined") module.exports = { keyInfoRows, keyRowsShown, scheduleRows, scheduleCSV, KEYINFO_MAX, KEYS_NOT_SET_UP };

if (typeof window !== "undefined") {
  Object.assign(ui, { kiView: "keys", kiFilter: "" });

  Object.assign(shell, {
    kiPicker(main) {
      const list = data.systems.filter((s) => s && !s.deleted).sort((a, b) => sysLabel(a).localeCompare(sysLabel(b)));
      const pick = h("select", { id: "kiPick", "aria-label": "Customer" }, h("option", { value: "" }, "Customer\u2026"), list.map((s) => h("option", { value: s.id }, sysLabel(s))));
      pick.value = data.currentId || "";
      pick.addEventListener("change", () => {
        data.currentId = pick.value;
        lsSet("wdCurrentId", data.currentId);
        render();
      });
      main.appendChild(h("div", { class: "card kipick" }, pick));
    },

    drawKeyInfo(main) {
      const views = [["keys", "Keys", "keys"], ["schedule", "Key schedule", "keys"], ["records", "Key records", "keys"],
        ["sigcards", "Signature cards & documents", "sigcards"]].filter((v) => can(v[2]));
      if (!views.some((v) => v[0] === ui.kiView) && views.length) ui.kiView = views[0][0];
      main.appendChild(h("div", { class: "subtabs" }, views.map(([k, label]) =>
        h("button", { class: "btn" + (ui.kiView === k ? " on" : ""), dataset: { view: k }, onclick: () => { ui.kiView = k; render(); } }, label))));
      shell.kiPicker(main);
      const sys = sysById(data.currentId);
      if (!sys) {
        main.appendChild(h("p", { class: "muted" }, "Pick a customer to see their keys."));
        return;
      }
      if (ui.kiView === "sigcards") return shell.drawSigCards(main, sys);
      const master = WCR.sysKeys(sys, data.systems, data.specs, MK).master;
      const head = h("h2", {}, sysLabel(sys));
      const card = h("div", { class: "card keyinfo" }, head);
      if (master && master !== sys) card.appendChild(h("p", { class: "muted" }, "Job site on the master key system of " + sysLabel(master) + "."));
      main.appendChild(card);
      if (ui.kiView === "keys") shell.drawKeys(card, sys);
      else if (ui.kiView === "schedule") shell.drawSchedule(card, sys);
      else shell.drawKeyRecords(card, sys, master || sys);
    },

    drawKeys(card, sys) {
      const res = keyInfoRows(sys, data.systems, data.specs, ui.kiFilter);
      if (!res.rows) return card.appendChild(h("p", { class: "msg setup" }, KEYS_NOT_SET_UP));
      const filter = h("input", { type: "search", id: "kiFilter", placeholder: "Symbol or name\u2026", value: ui.kiFilter });
      filter.addEventListener("input", () => {
        ui.kiFilter = filter.value;
        renderKeepFocus();
      });
      card.appendChild(h("div", { class: "kibar" }, filter, " ", h("button", { class: "btn", onclick: () => window.print() }, "\u{1F5A8} Print")));
      const { shown, note } = keyRowsShown(res.rows);
      if (note) card.appendChild(h("p", { class: "muted" }, note));
      card.appendChild(h("table", { class: "grid kikeys" },
        h("thead", {}, h("tr", {}, ["Symbol", "Level", "Parent", "Name / area", "Keys cut", "Doors"].map((t) => h("th", {}, t)))),
        h("tbody", {}, shown.map((r) => h("tr", {},
          h("td", { style: { paddingLeft: 6 + r.depth * 16 + "px" } }, r.symbol), h("td", {}, r.level), h("td", {}, r.parent), h("td", {}, r.name),
          h("td", {}, r.cut ? String(r.cut) : ""), h("td", {}, r.doors ? String(r.doors) : ""))))));
    },

    drawSchedule(card, sys) {
      const rows = scheduleRows(sys, data.systems, data.specs);
      if (!rows) return card.appendChild(h("p", { class: "msg setup" }, KEYS_NOT_SET_UP));
      const name = ((sys.customer || "").trim() || "customer").replace(/[\\/:*?"<>|]+/g, "");
      card.appendChild(h("div", { class: "kibar" },
        h("button", { class: "btn", onclick: () => download(scheduleCSV(rows), name + "_keying_schedule.csv") }, "Export CSV"), " ",
        h("button", { class: "btn", onclick: () => window.print() }, "\u{1F5A8} Print")));
      card.appendChild(h("table", { class: "grid kischedule" },
        h("thead", {}, h("tr", {}, ["Door", "Location", "Keys", "Opened by", "Cylinder", "Qty"].map((t) => h("th", {}, t)))),
        h("tbody", {}, rows.map((r) => h("tr", {}, [r.door, r.location, r.keys, r.openedBy, r.cylinder, String(r.qty)].map((v) => h("td", {}, v)))))));
    },

    drawKeyRecords(card, sys, master) {
      const rows = keyInfoRows(sys, data.systems, data.specs, "");
      if (!rows.rows) card.appendChild(h("p", { class: "msg setup" }, KEYS_NOT_SET_UP));
      const sc = WCR.cardOf(sys, data.systems);
      card.appendChild(h("p", {}, sc.notRequired === true ? "Signature card: not required" : sc.front ? "Signature card on file" : "Signature card: not on file"));
      const names = WCR.splitNames(sc.authorized);
      if (names.length) card.appendChild(h("p", {}, "Authorized: " + names.join(", ")));
      const issues = (Array.isArray(master.issues) ? master.issues : []).filter((x) => x && typeof x === "object");
      const bySym = new Map();
      for (const x of issues) bySym.set(kiStr(x.symbol), (bySym.get(kiStr(x.symbol)) || 0) + (Number(x.qty) || 0));
      const total = [...bySym.values()].reduce((a, b) => a + b, 0);
      card.appendChild(h("h3", {}, "Keys cut by symbol (" + total + ")"));
      card.appendChild(h("ul", { class: "kicut" }, [...bySym].map(([s, n]) => h("li", {}, s + ": " + n))));
      const orders = data.orders.filter((o) => o && o.systemId === sys.id && WCR.isKeyOrder(o.type))
        .sort((a, b) => kiStr(b.created).localeCompare(kiStr(a.created)));
      card.appendChild(h("h3", {}, "Key orders taken by dispatch"));
      card.appendChild(h("table", { class: "grid kiorders" }, h("tbody", {}, orders.map((o) => h("tr", { class: "click", onclick: () => openOrder(o.id) },
        h("td", {}, "#" + kiStr(o.no)), h("td", {}, fmtD(o.created)),
        h("td", {}, (Array.isArray(o.keys) ? o.keys : []).map((k) => kiStr(k.symbol) + " \u00d7" + kiStr(k.qty)).join(", ")),
        h("td", {}, STATUS_WORDS[o.status] || "New"))))));
      card.appendChild(h("h3", {}, "Every key cut"));
      const cutRows = issues.slice().sort((a, b) => kiStr(b.issued).localeCompare(kiStr(a.issued)));
      card.appendChild(h("table", { class: "grid kiissues" },
        h("thead", {}, h("tr", {}, ["Reg. #", "Key", "Qty", "Key #'s", "Given to", "Dept.", "Date", "Notes"].map((t) => h("th", {}, t)))),
        h("tbody", {}, cutRows.map((x) => h("tr", {}, [kiStr(master.regNo), kiStr(x.symbol), kiStr(x.qty), kiStr(x.keyNos),
          kiStr(x.holder) || "not picked up yet", kiStr(x.dept), fmtD(x.issued), kiStr(x.notes)].map((v) => h("td", {}, v)))))));
      card.appendChild(h("button", { class: "btn", onclick: () => window.print() }, "\u{1F5A8} Print"));
    },
  });

  SCREENS.keyinfo = { draw: (main) => shell.drawKeyInfo(main), count: () => 0 };
}
