// The Key schedule screen: every opening of the open system with its keys, cylinder and control
// key, checked at once by the pinning engine; the key, control key and cylinder pickers; the key
// hierarchy card and the export.

ui.sched = { picker: null };
HOOKS.pickerOpen = () => !!ui.sched.picker;

const CYLINDER_GROUPS = [
  ["Door cylinders", ["Mortise cylinder", "Rim cylinder", "Key-in-knob (KIK)", "Key-in-lever (KIL)", "Deadbolt cylinder", "Cylindrical lock cylinder",
    "Exit device rim cylinder", "Exit device trim cylinder", "Exit device dogging cylinder", "Storeroom / classroom lever cylinder", "Interconnected lock cylinder",
    "Thumbturn cylinder"]],
  ["Interchangeable cores", ["SFIC core (small format IC)", "LFIC core (large format IC)", "Full size IC (FSIC) core", "Construction core",
    "IC housing / mortise IC housing", "IC rim housing"]],
  ["Euro profile", ["Euro cylinder - single", "Euro cylinder - double", "Euro cylinder - key / thumbturn", "Euro half cylinder", "Oval profile cylinder"]],
  ["Padlocks", ["Padlock", "Padlock - removable core", "Hasp / shrouded padlock"]],
  ["Cabinet & furniture", ["Cam lock", "Cabinet / drawer lock", "Desk lock", "Plunger / showcase lock", "Mailbox lock", "Locker lock", "Gun safe / vault lock cylinder"]],
  ["Switches & specialty", ["Key switch / switch lock", "Elevator key switch", "Alarm / panel key switch", "Gate / bollard lock",
    "Electric strike / power transfer cylinder", "Key cabinet / key box cylinder", "Vending / T-handle lock", "Tubular / radial pin replacement"]],
];
const PICKER_PAGE = 500;

const FINISH_SETUP_HTML = '<p class="card" id="finishSetup">Finish the <a href="#" data-open-tab="bitting">bitting setup</a> first.</p>';

// The control keys a schedule offers: on a job site only those ticked for it.
const schedCtls = (s) => (s[SITE_VIEW] ? siteCtls(s[SITE_VIEW], MK.controlKeys(s.cfg || {})) : MK.controlKeys(s.cfg || {}));

// Whether the schedule has a Control column: more than one control key.
function hasCtlColumn(s, spec) {
  return !!spec.control && schedCtls(s).length > 1;
}

// The Check pill and its explanation of a door.
function doorCheck(s, door, keys, spec) {
  const res = MK.pinning(door, keys, s.cfg || {}, specsNow()[s.platform]);
  if (!res.ops.length) {
    return { pill: "no key", bad: true, lines: ["No keys selected.", "Pick the keys that operate this door in the Keys column. Until then there is nothing to pin."] };
  }
  const lines = [];
  const show = (x) => shownSym(s, x);
  if (res.missing.length) {
    lines.push("Unknown key: " + res.missing.map(show).join(", "),
      "This door lists a key symbol that is not in the system (it may have been renamed or deleted). Re-select the keys for this door.");
  }
  const ctlWarn = res.warnings.filter((w) => /^Control key/.test(w));
  for (const w of ctlWarn) {
    lines.push(w, "A control key lifts each pin stack to the control shear line: every chamber needs a build-up pin of at least 1, and the control cut must not let the control key turn the plug.");
  }
  const map = MK.keyMap(keys);
  if (res.unintended.length) {
    const n = res.unintended.length;
    lines.push("Key interchange - " + n + " other key" + (n === 1 ? "" : "s") + " will also open this door:");
    for (const x of res.unintended.slice(0, 15)) {
      const k = map.get(x);
      lines.push("  " + show(x) + " " + keyLabel(s, k) + " " + MK.displayBitting(k.bitting, spec));
    }
    if (n > 15) lines.push("\u2026and " + (n - 15) + " more");
    lines.push("This cylinder's pins allow " + res.theoretical + " possible bittings. Use keys under the same master, give the door two keys, or use a different change key.");
  }
  if (res.crossType === "uncontrolled") lines.push("Uncontrolled cross keying.", "The keys of this door are under different masters, which lowers security and limits expansion.");
  if (res.crossType === "controlled") lines.push("Controlled cross keying.", "The keys of this door are under the same master.");
  if (!lines.length || (lines.length === 2 && res.crossType === "controlled")) lines.unshift("OK - only the intended keys open this door.");
  if (res.control && res.controlOk) {
    const bu = res.chambers.map((c) => c.buildUp);
    lines.push("Control key " + MK.displayBitting(res.control, spec) + " fits this core" + (res.medIc ? " (Medeco IC - spaces 3 and 4 cut 3 shallower than the core's deepest cut)"
      : " (build-up pins " + bu.join(", ") + ")") + ".");
  }
  lines.push("Operating keys: " + res.ops.map(show).join(", "));
  const ctlBad = !!spec.control && (res.controlOk === false || !res.control);
  let pill = "OK";
  if (ctlBad) pill = "control key";
  else if (res.missing.length) pill = "unknown key";
  else if (res.unintended.length) pill = "interchange " + res.unintended.length;
  else if (res.crossType === "uncontrolled") pill = "uncontrolled X";
  return { pill, bad: pill !== "OK", lines };
}

function doorCellsHTML(s, door, keys, spec) {
  const off = canSys() ? "" : " disabled";
  const ctlCol = hasCtlColumn(s, spec);
  const site = siteNamer(s, data.systems);
  let h = (site ? "<td>" + esc(site(door.site)) + "</td>" : "") + '<td><input size="6" data-f="door" value="' + attr(door.door || "") + '"' + off + "></td>";
  if (MK.coreAltAble(spec)) {
    h += '<td><input type="checkbox" data-f="coreAlt"' + (door.coreAlt ? " checked" : "") + off + "> " + esc(MK.doorCore(door, s.cfg, spec)) + "</td>";
  }
  h += '<td><input size="16" data-f="location" value="' + attr(door.location || "") + '"' + off + "></td>" +
    '<td><button type="button" class="btn small" data-pick="keys"' + off + ">" + esc(doorKeysText(door, s) || "Select keys") + "</button></td>" +
    '<td><button type="button" class="btn small" data-pick="cyl"' + off + ">" + esc(door.cylinder || "Select cylinder") + '</button> <input type="number" min="1" size="3" data-f="qty" value="' +
    attr(Math.max(1, Number(door.qty) || 1)) + '"' + off + "></td>";
  if (ctlCol) {
    const own = MK.parseSymbolList(door.ctl);
    const auto = MK.controlFor(Object.assign({}, door, { ctl: "" }), keys, s.cfg);
    h += '<td><button type="button" class="btn small" data-pick="ctl"' + off + ">" + (own.length ? "<b>" + esc(own.join(", ")) + "</b>" : "Auto (" + esc(auto ? auto.sym : "-") + ")") + "</button></td>";
  }
  const chk = doorCheck(s, door, keys, spec);
  h += "<td>" + esc(keyingOf(door, keys, s).join(", ")) + '</td><td><span class="pill ' + (chk.bad ? "bad" : "ok") + '" title="' + attr(chk.lines.join("\n")) + '">' + esc(chk.pill) +
    '</span></td><td><button type="button" class="btn small" data-del="1"' + off + ">\u2715</button></td>";
  return h;
}

function hierarchyHTML(s, keys, map) {
  const used = new Set();
  for (const x of Object.keys(s.keyNames || {})) if (((s.keyNames[x] || {}).name || "").trim()) used.add(x);
  for (const d of s.doors || []) MK.operatingKeys(d, map).forEach((x) => used.add(x));
  for (const r of s.issues || []) used.add(r.symbol);
  for (const x of Array.from(used)) if (map.has(x)) MK.ancestors(x, map).forEach((a) => used.add(a));
  const doorsOf = (x) => (s.doors || []).filter((d) => MK.operatingKeys(d, map).includes(x)).length;
  const list = keys.filter((k) => used.has(k.symbol));
  if (!list.length) return '<div class="card" id="hierarchy"><h3>Key hierarchy (keys in use)</h3><p class="note">Keys appear here once they are assigned to doors, named or issued.</p></div>';
  const spec = openKeys(s).spec;
  return '<div class="card" id="hierarchy"><h3>Key hierarchy (keys in use)</h3>' + list.map((k) => {
    const n = doorsOf(k.symbol);
    return '<div style="padding-left:' + 22 * MK.ancestors(k.symbol, map).length + 'px"><b>' + esc(shownSym(s, k.symbol)) + "</b> " + esc(MK.displayBitting(k.bitting, spec)) + " " +
      esc(keyLabel(s, k)) + (n ? " \u00b7 " + n + " door" + (n === 1 ? "" : "s") : "") + "</div>";
  }).join("") + "</div>";
}

function keyschedHTML(s) {
  const { spec, res, keys, map } = openKeys(s);
  if (!spec || res.errors.length) return FINISH_SETUP_HTML;
  const doors = s.doors || [];
  const head = (siteNamer(s, data.systems) ? ["Site"] : []).concat(["Door #"]).concat(MK.coreAltAble(spec) ? ['Core <span class="note">(\u2611 = ' + esc(MK.coreTypes(spec).find((t) => t !== MK.doorCore({}, s.cfg, spec))) + ")</span>"] : [],
    ["Location", "Keys", "Cylinder / Qty"], hasCtlColumn(s, spec) ? ["Control"] : [], ["Keying", "Check", ""]);
  return "<h2>" + esc(locationOf(s)) + " \u2014 key schedule</h2>" +
    '<p class="note">List every opening and pick the keys that operate it. Keys above a selected key (its master and grand master) are included automatically. ' +
    "Selecting more than one change key cross keys the door - avoid when you can.</p>" +
    '<div class="card" id="openings"><h3>Openings</h3><div class="row noprint"><button type="button" class="btn" id="addDoor"' + (canSys() ? "" : " disabled") + ">+ Add opening</button>" +
    '<button type="button" class="btn" id="schedCsv">Export CSV</button><button type="button" class="btn" id="schedPrint">Print</button></div>' +
    (doors.length ? '<table class="list" id="doorTable"><thead><tr>' + head.map((x) => "<th>" + x + "</th>").join("") + "</tr></thead><tbody>" +
      doors.map((d) => '<tr data-door="' + attr(d.id) + '">' + doorCellsHTML(s, d, keys, spec) + "</tr>").join("") + "</tbody></table>"
      : '<p class="note" id="noDoors">No openings yet.</p>') + "</div>" + hierarchyHTML(s, keys, map) + '<div id="pickerSlot"></div>';
}

// ---- pickers

function closePicker() {
  ui.sched.picker = null;
  const slot = document.getElementById("pickerSlot");
  if (slot) slot.innerHTML = "";
}

// The door's row drawn again in place.
function redrawDoor(main, s, door) {
  const { spec, keys } = openKeys(s);
  const tr = $('tr[data-door="' + CSS.escape(door.id) + '"]', main);
  if (!tr) return render();
  tr.innerHTML = doorCellsHTML(s, door, keys, spec);
  bindDoorRow(main, s, tr);
}

function keyPickerRows(s, door, keys, map, list, limit) {
  const chosen = [String(door.symbol || "").trim().toUpperCase()].concat(MK.parseSymbolList(door.crossKeys)).filter(Boolean);
  const auto = new Set();
  for (const x of chosen) if (map.has(x)) MK.ancestors(x, map).forEach((a) => auto.add(a));
  return list.slice(0, limit).map((k) => {
    const on = chosen.includes(k.symbol);
    const inc = !on && auto.has(k.symbol);
    return '<label class="check' + (inc ? " note" : "") + '" style="padding-left:' + 16 * MK.ancestors(k.symbol, map).length + 'px"><input type="checkbox" data-key="' +
      attr(k.symbol) + '"' + (on || inc ? " checked" : "") + (inc ? " disabled" : "") + "> <b>" + esc(shownSym(s, k.symbol)) + "</b> " + esc(keyLabel(s, k)) +
      (k.orig ? " \u00b7 original" : "") + (inc ? " \u00b7 included automatically" : "") + "</label>";
  }).join("") + (list.length > limit ? '<p class="note" id="pickMore">Loading more keys\u2026</p>' : "");
}

function openKeyPicker(main, s, door) {
  const { keys, map } = openKeys(s);
  const slot = $("#pickerSlot", main);
  ui.sched.picker = { door: door.id, limit: PICKER_PAGE, search: "" };
  const P = ui.sched.picker;
  const ticked = () => [String(door.symbol || "").trim().toUpperCase()].concat(MK.parseSymbolList(door.crossKeys)).filter(Boolean);
  slot.innerHTML = '<div class="picker" id="keyPicker"><input type="search" id="pickSearch" placeholder="Search key symbol or name (e.g. AA to jump to its change keys)">' +
    '<p class="note" id="pickCount"></p><div class="pickrows" id="pickRows"></div><div class="row"><button type="button" class="btn" id="pickClear">Clear</button>' +
    '<button type="button" class="btn primary" id="pickDone">Done</button></div></div>';
  const filtered = () => keys.filter((k) => keyMatches(s, k, P.search));
  const draw = () => {
    const list = filtered();
    $("#pickCount", slot).textContent = P.search.trim() ? list.length + " match" + (list.length === 1 ? "" : "es")
      : "All " + keys.length + " keys - scroll, or type a symbol (e.g. AA) to jump to it";
    const rows = $("#pickRows", slot);
    const top = rows.scrollTop;
    rows.innerHTML = keyPickerRows(s, door, keys, map, list, P.limit);
    rows.scrollTop = top;
    $$("[data-key]", rows).forEach((b) => b.addEventListener("change", () => {
      const now = ticked().filter((x) => x !== b.dataset.key);
      if (b.checked) now.push(b.dataset.key);
      Object.assign(door, pickerStore(now, keys));
      touch(s);
      redrawDoor(main, s, door);
      draw();
    }));
  };
  $("#pickRows", slot).addEventListener("scroll", (ev) => {
    const el = ev.target;
    if (el.scrollHeight - el.scrollTop - el.clientHeight > 80 || filtered().length <= P.limit) return;
    P.limit += PICKER_PAGE;
    draw();
  });
  $("#pickSearch", slot).addEventListener("input", (ev) => {
    P.search = ev.target.value;
    P.limit = PICKER_PAGE;
    draw();
  });
  $("#pickClear", slot).addEventListener("click", () => {
    Object.assign(door, { symbol: "", crossKeys: "" });
    touch(s);
    redrawDoor(main, s, door);
    draw();
  });
  $("#pickDone", slot).addEventListener("click", closePicker);
  draw();
}

function openCtlPicker(main, s, door) {
  const { keys, spec } = openKeys(s);
  const all = schedCtls(s);
  const auto = MK.controlFor(Object.assign({}, door, { ctl: "" }), keys, s.cfg);
  const slot = $("#pickerSlot", main);
  ui.sched.picker = { door: door.id };
  const own = MK.parseSymbolList(door.ctl);
  slot.innerHTML = '<div class="picker" id="ctlPicker"><p>Tick the control keys that remove this core. None ticked = Auto (' + esc(auto ? auto.sym : "-") + ").</p>" +
    all.map((k) => '<label class="check"><input type="checkbox" data-ctl="' + attr(k.sym) + '"' + (own.includes(k.sym) ? " checked" : "") + "> <b>" + esc(k.sym) + "</b> " +
      esc(MK.ctlLevelName(s.cfg, k)) + " " + esc(MK.displayBitting(k.bitting, spec)) + "</label>").join("") +
    '<div class="row"><button type="button" class="btn" id="ctlAuto">Auto</button><button type="button" class="btn primary" id="ctlDone">Done</button></div></div>';
  const store = () => {
    const on = $$("[data-ctl]", slot).filter((b) => b.checked).map((b) => b.dataset.ctl);
    if (on.length) door.ctl = all.map((k) => k.sym).filter((x) => on.includes(x)).join(", ");
    else delete door.ctl;
    touch(s);
    redrawDoor(main, s, door);
  };
  $$("[data-ctl]", slot).forEach((b) => b.addEventListener("change", store));
  $("#ctlAuto", slot).addEventListener("click", () => {
    $$("[data-ctl]", slot).forEach((b) => (b.checked = false));
    store();
  });
  $("#ctlDone", slot).addEventListener("click", closePicker);
}

function openCylPicker(main, s, door) {
  const slot = $("#pickerSlot", main);
  ui.sched.picker = { door: door.id };
  const known = CYLINDER_GROUPS.some(([, l]) => l.includes(door.cylinder));
  slot.innerHTML = '<div class="picker" id="cylPicker"><div class="pickrows">' + CYLINDER_GROUPS.map(([g, list]) => "<h4>" + esc(g) + "</h4>" +
    list.map((c) => '<label class="check"><input type="radio" name="cyl" value="' + attr(c) + '"' + (c === door.cylinder ? " checked" : "") + "> " + esc(c) + "</label>").join("")).join("") +
    '<h4>Other</h4><input id="cylOther" placeholder="Type cylinder type" value="' + attr(known ? "" : door.cylinder || "") + '"></div>' +
    '<div class="row"><button type="button" class="btn" id="cylClear">Clear</button><button type="button" class="btn primary" id="cylDone">Done</button></div></div>';
  const put = (v) => {
    door.cylinder = v;
    touch(s);
    closePicker();
    redrawDoor(main, s, door);
  };
  $$('input[name="cyl"]', slot).forEach((r) => r.addEventListener("change", () => put(r.value)));
  $("#cylOther", slot).addEventListener("keydown", (ev) => ev.key === "Enter" && put(ev.target.value.trim()));
  $("#cylDone", slot).addEventListener("click", () => {
    const typed = $("#cylOther", slot).value.trim();
    if (typed) put(typed);
    else closePicker();
  });
  $("#cylClear", slot).addEventListener("click", () => put(""));
}

// ---- actions

function bindDoorRow(main, s, tr) {
  const door = (s.doors || []).find((d) => d.id === tr.dataset.door);
  if (!door) return;
  $$("[data-f]", tr).forEach((box) => box.addEventListener("change", () => {
    const f = box.dataset.f;
    if (f === "qty") door.qty = Math.max(1, Math.floor(Number(box.value) || 1));
    else if (f === "coreAlt") {
      if (box.checked) door.coreAlt = true;
      else delete door.coreAlt;
      ensureControl(s);
    } else door[f] = box.value.trim();
    touch(s);
    redrawDoor(main, s, door);
  }));
  $$("[data-pick]", tr).forEach((b) => b.addEventListener("click", () => {
    const kind = b.dataset.pick;
    if (kind === "keys") openKeyPicker(main, s, door);
    else if (kind === "ctl") openCtlPicker(main, s, door);
    else openCylPicker(main, s, door);
  }));
  $("[data-del]", tr)?.addEventListener("click", () => {
    s.doors = (s.doors || []).filter((d) => d !== door);
    touch(s);
    render();
  });
}

function bindKeysched(main, s) {
  ui.sched.picker = null;
  $$("tr[data-door]", main).forEach((tr) => bindDoorRow(main, s, tr));
  $("#addDoor", main)?.addEventListener("click", () => {
    const d = { id: uid(), door: "", location: "", symbol: "", crossKeys: "", cylinder: "", qty: 1 };
    s.doors = (s.doors || []).concat([d]);
    touch(s);
    render();
    $('tr[data-door="' + CSS.escape(d.id) + '"] [data-f="door"]')?.focus();
  });
  $("#schedCsv", main)?.addEventListener("click", () => {
    const { spec, keys } = openKeys(s);
    downloadCSV(fileSafe(locationOf(s)) + "_keying_schedule.csv", scheduleCSV(s, spec, keys, hasCtlColumn(s, spec), siteNamer(s, data.systems)));
  });
  $("#schedPrint", main)?.addEventListener("click", () => printWith("Keying schedule", keyingHeadLines(s)));
}

keyInfoScreen("keysched", keyschedHTML, bindKeysched);
