// The Bitting screen of a system entered by hand: the system-wide settings, pasting a bitting list,
// uploading a printed system into the key sheet scan window, adding a key, and the table of keys
// with in-place edits, then the control keys card.

ui.man = { filter: "", pasteMsg: "", pasteWarn: false, pasteFor: "", showOrig: false, picks: [], sp: [false, false, false, false, false], note: "", noteFor: "" };

const MAN_ROWS = 300;
const DOC_DESC = "Printed master key system - keys read from this picture";
const manOff = (s) => (s.locked || !canSys() ? " disabled" : "");
const manSpec = (s) => MK.effSpec(specsNow()[s.platform], s.cfg || {});
const isInteractive = (spec) => !!spec.interactive;
const readingPositions = (spec) => Array.from({ length: spec.chambers }, (_, i) => (spec.readTipToBow ? spec.chambers - 1 - i : i));

function manualSettingsHTML(s, spec) {
  const cfg = s.cfg;
  const off = manOff(s);
  const base = specsNow()[s.platform];
  let h = "";
  const codes = Object.keys(spec.angles || {});
  if (codes.length) {
    h += '<p>Applies to every key in this system:</p><table class="list grid" id="manAngles"><thead><tr>' +
      readingPositions(spec).map((i) => "<th>" + esc(MK.posLabel(spec, i)) + "</th>").join("") + "</tr></thead><tbody><tr>" +
      readingPositions(spec).map((i) => '<td><select data-mangle="' + i + '" aria-label="' + attr("Angle " + MK.posLabel(spec, i)) + '"' + off + ">" +
        optionsHTML(codes.map((c) => [c, c]), (cfg.angles || [])[i]) + "</select></td>").join("") + "</tr></tbody></table>";
  }
  h += '<div class="row">';
  if (spec.side) {
    h += '<label class="field">' + esc(spec.side.label) + ' <input id="manSide" size="8" value="' + attr(cfg.side || "") + '" placeholder="' + attr(spec.side.hint || "") + '"' + off + "></label>";
  }
  if (base.interactive) h += '<span class="field" id="manElement">Interactive element: ' + esc(MK.interactiveLabel(cfg.interactive)) + "</span>";
  const totals = spec.stackTotals || {};
  if (Object.keys(totals).length > 1) {
    h += '<label class="field">Core / cylinder type <select id="manCore"' + off + ">" + optionsHTML(Object.keys(totals).map((t) => [t, t + " (stack " + totals[t] + ")"]), cfg.coreType) + "</select></label>";
  }
  const pins = MK.pinChoices(base);
  if (pins.length) h += '<label class="field">Pins <select id="manPins"' + off + ">" + optionsHTML(pins.map((n) => [n, n + "-pin"]), spec.chambers) + "</select></label>";
  if (MK.icAble(base)) h += '<label class="check"><input type="checkbox" id="manIC"' + (cfg.icMed ? " checked" : "") + off + "> Interchangeable cores (IC)</label>";
  if (base.interactive) h += '<label class="check"><input type="checkbox" id="manSidePins"' + (cfg.sidePins && cfg.sidePins.on ? " checked" : "") + off + "> Side pins</label>";
  h += "</div>";
  if (cfg.sidePins && cfg.sidePins.on) {
    h += '<p class="note">Side pins are set for each key - pick them in Add a key, or change a key\'s in the SP column of the key list. (Keys don\'t all share the same side pins.)</p>';
  }
  return h;
}

function sameTopHTML(s) {
  const specs = specsNow();
  const tmk = (s.cfg || {}).tmk;
  if (!Array.isArray(tmk) || !tmk.length) return "";
  const mine = manSpec(s);
  const sig = MK.tmkSignature(s.cfg, mine);
  const same = data.systems.filter((o) => {
    if (!o || o === s || o.id === s.id || o.deleted || !o.cfg || !specs[o.platform]) return false;
    const sp = MK.effSpec(specs[o.platform], o.cfg);
    return MK.familyOf(sp) === MK.familyOf(mine) && sp.chambers === mine.chambers && Array.isArray(o.cfg.tmk) && o.cfg.tmk.length > 0 && MK.tmkSignature(o.cfg, sp) === sig;
  });
  if (!same.length) return "";
  return '<p class="msg warn" id="manSameTop">Same top master key as: ' + esc(same.map((o) => (o.customer || "Untitled") + (o.regNo ? " (Reg " + o.regNo + ")" : "")).join(", ")) +
    ". Check that these are really separate systems.</p>";
}

function existingCardHTML(s, spec) {
  const off = manOff(s);
  const dir = spec.readTipToBow ? "tip \u2192 bow" : "bow \u2192 tip";
  let h = '<div class="card" id="manExisting"><h3>Existing system ' + (s.locked ? '<span class="tag" id="lockedPill">Locked</span> ' : "") +
    '<label class="check inline"><input type="checkbox" id="manLock"' + (s.locked ? " checked" : "") + (canSys() ? "" : " disabled") + "> Lock bittings</label></h3>" +
    '<p id="manPlatform">' + esc(spec.name + " \u00b7 keys entered by hand \u00b7 bittings typed " + dir) + "</p>" + manualSettingsHTML(s, spec);
  h += "<h3>Paste a bitting list</h3><p class=\"note\">" + esc("One key per line: symbol, bitting, then optionally the parent key. Example: AA1 " + exampleBitting(spec) +
    " AA. Parents are filled in automatically for standard symbols (AA1 \u2192 AA \u2192 A).") + '</p><textarea id="manPaste" rows="4" aria-label="Bitting list"' + off + "></textarea>" +
    '<div class="row">' + '<button type="button" class="btn" id="manPasteAdd"' + off + ">Add pasted keys</button></div>";
  if (ui.man.pasteMsg && ui.man.pasteFor === s.id) h += '<p class="msg' + (ui.man.pasteWarn ? " warn" : "") + '" id="manPasteMsg">' + esc(ui.man.pasteMsg) + "</p>";
  h += sameTopHTML(s);
  if (ui.man.note && ui.man.noteFor === s.id) h += '<p class="msg" id="manNote">' + esc(ui.man.note) + "</p>";
  h += '<p>Want new keys generated instead? <button type="button" class="btn" id="manGenerate"' + (canSys() ? "" : " disabled") + ">\u2699 Generate new keys instead</button></p>" +
    (s.locked ? '<p class="note">Unlock the bittings first.</p>' : "");
  return h + "</div>";
}

function uploadCardHTML(s) {
  return '<div class="card" id="manUpload"><h3>\u{1F4C4} Upload a printed system</h3><p class="note">A picture or scan (JPG, PNG or PDF) of this customer\'s master key system from your records. ' +
    "Only the key symbols and their bittings are read - not the pinning chart (the pins are worked out here). You check and okay every key, and can fix it, before anything is added.</p>" +
    '<label class="btn' + (manOff(s) ? " disabled" : "") + '">\u{1F4C4} Upload a printed system\u2026<input type="file" id="manUploadFile" hidden multiple accept="image/jpeg,image/png,image/webp,image/bmp,image/gif,application/pdf,.pdf"' +
    manOff(s) + "></label>" + (s.locked ? '<p class="note">Unlock the bittings to add keys.</p>' : "") + "</div>";
}

function addCardHTML(s, spec) {
  const off = manOff(s);
  const inter = isInteractive(spec);
  const has = (s.manualKeys || []).length > 0;
  const dir = spec.readTipToBow ? "tip \u2192 bow" : "bow \u2192 tip";
  const syms = (s.manualKeys || []).map((e) => e.symbol);
  let h = '<div class="card" id="manAdd"><h3>Add a key</h3><div class="row">' +
    '<label class="field">' + (inter ? "Stamping" : "Symbol") + ' <input id="manSym" size="8" autocomplete="off"' + off + "></label>" +
    '<label class="field">Level <select id="manLevel"' + off + ">" + optionsHTML(MANUAL_ORDER.map((c) => [c, c + " - " + MK.MANUAL_LEVELS[c].name.replace(/ Key$/, "")]), has ? "CK" : "GM") + "</select></label>" +
    '<label class="field">Parent key <input id="manParent" size="8" list="manSyms" placeholder="(top key)"' + off + '></label><datalist id="manSyms">' +
    syms.map((x) => '<option value="' + attr(x) + '">').join("") + "</datalist>" +
    '<label class="field">Bitting (' + dir + ') <input id="manBit" size="12" autocomplete="off"' + off + "></label>" +
    '<label class="field">' + (inter ? "Key mark" : "Name / area") + ' <input id="manName" size="14"' + off + "></label>" +
    '<button type="button" class="btn primary" id="manAddBtn"' + off + ">Add key</button></div>";
  h += '<div class="row" id="manPicks">' + readingPositions(spec).map((i) => '<select data-pick="' + i + '" aria-label="' + attr("Chamber " + MK.posLabel(spec, i)) + '"' + off + '><option value="">\u2013</option>' +
    MK.posDepths(spec, i).map((d) => '<option value="' + d + '">' + esc(MK.fmtDepth(spec, i, d)) + "</option>").join("") + "</select>").join("") + "</div>" +
    '<p class="note">Chambers in the order the key is read (' + (spec.readTipToBow ? "tip to bow" : "bow to tip") + "), chamber 1 at the " + (spec.chamberOneAtTip ? "tip" : "bow") +
    ". Selecting depths fills the bitting box, and typing fills the selects.</p>";
  if (s.cfg.sidePins && s.cfg.sidePins.on) {
    h += '<div class="row" id="manSp">' + ui.man.sp.map((f, i) => '<button type="button" class="btn small" data-mansp="' + i + '"' + off + ">" + (i + 1) + ": " + (f ? "X" : "\u2013") + "</button>").join("") +
      '</div><p class="note">This key\'s side cuts: X = side cut in that chamber, \u2013 = none. Click a chamber to change it.</p>';
  }
  return h + "</div>";
}

// The table rows of the keys that pass the search.
function manualRowsHTML(s, spec, res) {
  const off = manOff(s);
  const entries = s.manualKeys || [];
  const sp = !!(s.cfg.sidePins && s.cfg.sidePins.on);
  const names = s.keyNames || {};
  const levelOfRow = (row) => (entries[row] || {}).level || "";
  const byRow = new Map(res.keys.map((k) => [k.row, k]));
  const rows = entries.map((e, row) => ({ e, row, k: byRow.get(row) || { symbol: String(e.symbol || "").toUpperCase(), parent: String(e.parent || "").toUpperCase() } }));
  const q = ui.man.filter.trim();
  const origs = rows.filter((r) => r.e.orig && !r.e.ctl).length;
  const shown = rows.filter((r) => (q || ui.man.showOrig || !r.e.orig || r.e.ctl) && manualMatches(s, r.k, q, res.rowIssues[r.row]));
  let h = "";
  for (const { e, row, k } of shown.slice(0, MAN_ROWS)) {
    const issues = res.rowIssues[row] || [];
    const bad = issues.some((x) => x.bad);
    const mark = e.orig ? (e.ctl ? "original control key" : "original") : "";
    h += '<tr data-row="' + row + '"' + (bad ? ' class="bad"' : "") + '><td><input size="7" data-mfield="symbol" aria-label="Symbol" value="' + attr(e.symbol) + '"' + off + "></td>" +
      '<td><select data-mfield="level" aria-label="Level"' + off + ">" + optionsHTML(MANUAL_ORDER.map((c) => [c, c]), levelOfRow(row)) + "</select></td>" +
      '<td><input size="6" data-mfield="parent" aria-label="Parent" value="' + attr(e.parent || "") + '"' + off + "></td>" +
      '<td><input size="12" data-mfield="bitting" aria-label="Bitting" value="' + attr(MK.displayBitting(e.bitting, spec)) + '"' + off + "></td>" +
      (sp ? '<td><input size="9" data-mfield="sp" aria-label="Side pins" value="' + attr(MK.sidePinText(MK.sidePinFlags(e, s.cfg))) + '"' + (e.orig ? " disabled" : off) + "></td>" : "") +
      '<td><input size="14" data-mfield="name" aria-label="Name" value="' + attr((names[k.symbol] || {}).name || "") + '"' + off + "></td>" +
      "<td>" + (mark ? '<span class="tag">' + esc(mark) + "</span> " : "") + issues.map((x) => '<span class="' + (x.bad ? "msg bad" : "note") + '">' + esc(x.msg) + "</span>").join(" ") + "</td>" +
      '<td><button type="button" class="btn small" data-mdel="' + row + '" aria-label="' + attr("Delete " + e.symbol) + '"' + off + ">\u2715</button></td></tr>";
  }
  const more = shown.length > MAN_ROWS ? "Showing first " + MAN_ROWS + " of " + shown.length + " keys - use Find to narrow (CSV export includes all)." : "";
  return { rows: h, more, origs };
}

function keysCardHTML(s, spec, res) {
  const sp = !!(s.cfg.sidePins && s.cfg.sidePins.on);
  const inter = isInteractive(spec);
  const body = manualRowsHTML(s, spec, res);
  let h = '<div class="card" id="manKeys"><h3>Keys in this system</h3><p id="manCounts">' + esc(levelCounts(res)) + "</p>" +
    '<div class="row noprint"><input type="search" id="manFind" placeholder="Find key (symbol, name, or ! for problems)" aria-label="Find key" value="' + attr(ui.man.filter) + '">' +
    '<button type="button" class="btn" id="manCsv">Export CSV</button><button type="button" class="btn" id="manPrint">Print</button></div>';
  if (body.origs) {
    h += '<p class="note" id="manOrig">' + esc("\u{1F4CB} The " + body.origs + " keys of the original are part of this system too (marked original) - so this system's doors can be keyed to them on the Key schedule, and the pinning charts check against every key. They change with the original.") +
      ' <button type="button" class="btn small" id="manShowOrig">' + (ui.man.showOrig ? "Hide them" : "Show them") + "</button></p>";
  }
  if (!(s.manualKeys || []).length) return h + '<p class="note" id="manNoKeys">No keys yet - add them above or paste a bitting list.</p></div>';
  return h + '<p class="note" id="manMore">' + esc(body.more) + '</p><table class="list" id="manTable"><thead><tr><th>Symbol</th><th>Level</th><th>Parent</th><th>Bitting (' +
    (spec.readTipToBow ? "tip\u2192bow" : "bow\u2192tip") + ")</th>" + (sp ? "<th>SP</th>" : "") + "<th>" + (inter ? "Key mark" : "Name / area") + "</th><th>Check</th><th></th></tr></thead><tbody>" +
    body.rows + "</tbody></table></div>";
}

function manualBittingHTML(s) {
  const base = specsNow()[s.platform];
  if (!base) return NO_SYSTEM_HTML;
  const spec = manSpec(s);
  const res = MK.generateManual(s.manualKeys || [], s.cfg || {}, spec);
  const exp = !!s.expands;
  return "<h2>" + esc(locationOf(s) + " \u2014 bittings (" + (exp ? "expansion" : "existing system") + ")") + "</h2>" +
    '<p class="note">Type or select the bittings of the master and change keys already in the field. Everything else (key schedule, pinning charts, key records) works the same as for generated systems.</p>' +
    '<div class="bitting"><div>' + existingCardHTML(s, spec) + uploadCardHTML(s) + "</div><div>" + addCardHTML(s, spec) + keysCardHTML(s, spec, res) + "</div></div>" +
    (typeof ctlCardHTML === "function" ? ctlCardHTML(s) : "");
}

// ---- actions

// A change of the keys or settings: cfg.tmk follows, saved, drawn again.
function manChanged(s) {
  settleTmk(s, manSpec(s));
  touch(s);
  render();
}

function bindAddForm(main, s, spec) {
  const sym = $("#manSym", main), lvl = $("#manLevel", main), par = $("#manParent", main), bit = $("#manBit", main);
  if (!sym) return;
  const picks = $$("[data-pick]", main);
  const known = () => new Set((s.manualKeys || []).map((e) => String(e.symbol).toUpperCase()));
  const setLevel = () => {
    const t = sym.value.trim().toUpperCase();
    if (t) lvl.value = typedLevel(t, par.value.trim().toUpperCase());
    par.disabled = lvl.value === "KA" || !!manOff(s);
  };
  sym.addEventListener("input", () => {
    const t = sym.value.trim().toUpperCase();
    const p = typedParent(t, known());
    if (p) par.value = p;
    setLevel();
  });
  par.addEventListener("input", setLevel);
  lvl.addEventListener("change", () => {
    if (lvl.value === "KA") par.value = "";
    par.disabled = lvl.value === "KA" || !!manOff(s);
  });
  bit.addEventListener("input", () => {
    const d = KeyScan.parseBitting(spec, bit.value);
    for (const sel of picks) {
      const i = Number(sel.dataset.pick);
      sel.value = d.length === spec.chambers && MK.posDepths(spec, i).includes(d[i]) ? String(d[i]) : "";
    }
  });
  const pickDepths = () => {
    const out = [];
    for (const sel of picks) out[Number(sel.dataset.pick)] = sel.value === "" ? NaN : Number(sel.value);
    return out;
  };
  picks.forEach((sel) => sel.addEventListener("change", () => {
    const d = pickDepths();
    if (d.length === spec.chambers && d.every((x) => Number.isFinite(x))) bit.value = MK.displayBitting(d, spec);
  }));
  $$("[data-mansp]", main).forEach((b) => b.addEventListener("click", () => {
    const i = Number(b.dataset.mansp);
    ui.man.sp[i] = !ui.man.sp[i];
    b.textContent = i + 1 + ": " + (ui.man.sp[i] ? "X" : "\u2013");
  }));
  $("#manAddBtn", main).addEventListener("click", () => {
    const sp = s.cfg.sidePins && s.cfg.sidePins.on ? MK.sidePinText(ui.man.sp) : "";
    let r = addManualKey(s, spec, { symbol: sym.value, level: lvl.value, parent: par.value, bitText: bit.value, picks: pickDepths(), name: $("#manName", main).value, sp }, isInteractive(spec));
    if (r.ask) r = confirm(r.ask) ? r.apply() : { error: "" };
    if (r.error !== undefined) {
      if (r.error) toast(esc(r.error), true);
      return;
    }
    ui.man.sp = [false, false, false, false, false];
    manChanged(s);
    $("#manSym")?.focus();
  });
}

function bindKeysTable(main, s, spec) {
  const redraw = () => render();
  $$("#manTable [data-mfield]", main).forEach((box) => box.addEventListener("change", () => {
    const row = Number(box.closest("tr").dataset.row);
    const e = (s.manualKeys || [])[row];
    if (!e) return redraw();
    const field = box.dataset.mfield;
    if (field === "symbol") {
      const r = renameManualKey(s, String(e.symbol).toUpperCase(), box.value);
      if (r.error) toast(esc(r.error), true);
      if (r.error || r.back) { box.value = e.symbol; return; }
      return manChanged(s);
    }
    if (field === "name") {
      s.keyNames = Object.assign({}, s.keyNames || {});
      s.keyNames[String(e.symbol).toUpperCase()] = Object.assign({}, s.keyNames[String(e.symbol).toUpperCase()] || {}, { name: box.value.trim() });
      return touch(s);
    }
    const r = editManualKey(s, spec, row, field, box.value);
    if (r.error) toast(esc(r.error), true);
    if (r.error || r.back) {
      box.value = field === "bitting" ? MK.displayBitting(e.bitting, spec) : field === "parent" ? e.parent || "" : box.value;
      return;
    }
    manChanged(s);
  }));
  $$("[data-mdel]", main).forEach((b) => b.addEventListener("click", () => {
    const e = (s.manualKeys || [])[Number(b.dataset.mdel)];
    if (!e) return;
    const sym = String(e.symbol).toUpperCase();
    if (!confirm(deleteQuestion(s, sym))) return;
    deleteManualKey(s, sym);
    manChanged(s);
  }));
}

// The keys a sheet gave, added to the system as it is now; kept pictures stored as documents.
async function addFromSheet(id, keys, files) {
  const s = sysById(id);
  const spec = s && specsNow()[s.platform] ? manSpec(s) : null;
  if (!s || !spec || s.mode !== "manual") throw new Error(NOT_BY_HAND);
  const r = addSheetKeys(s, spec, keys);
  if (r.error) throw new Error(r.error);
  touch(s);
  let kept = 0;
  const lost = [];
  for (const f of files || []) {
    const ext = docExt(f.name || "") || "jpg";
    const name = f.name || "Printed system." + ext;
    const why = docProblem(name.includes(".") ? name : name + "." + ext, f.size);
    if (why) {
      lost.push({ name, reason: why });
      continue;
    }
    const docId = docIdFor(s.id);
    try {
      const res = await request("/api/doc?id=" + encodeURIComponent(docId) + "&ext=" + encodeURIComponent(ext),
        { method: "PUT", body: f, type: "application/octet-stream" });
      if (!res.ok) {
        lost.push({ name, reason: (await answerText(res)) || "error " + res.status });
        continue;
      }
      const now = sysById(id) || s;
      now.docs = (Array.isArray(now.docs) ? now.docs : []).concat([{ id: docId, ext, name, size: f.size, type: "Other", desc: DOC_DESC, added: new Date().toISOString() }]);
      touch(now);
      kept++;
    } catch (e) {
      lost.push({ name, reason: (e && e.message) || "no connection" });
    }
  }
  render();
  return esc(sheetMessage(locationOf(s), r, kept, lost));
}

function openScan(s, files) {
  if (typeof KeyScan === "undefined" || typeof KeyScan.open !== "function") return alert("The picture reader is missing from this copy of Tessary Bitwell.");
  const spec = manSpec(s);
  const cfg = s.cfg || {};
  const ctl = spec.control ? MK.controlKeys(cfg) : [];
  KeyScan.open({
    title: "Upload a printed master key system",
    sub: locationOf(s) + " \u00b7 " + spec.name + (s.keyway ? " \u00b7 Keyway " + s.keyway : ""),
    sp: spec, cfg, MK, platform: s.platform, files, camera: false, canKeepPhoto: hasServer,
    sidePins: !!(cfg.sidePins && cfg.sidePins.on),
    existing: (s.manualKeys || []).map((e) => ({ symbol: String(e.symbol || "").toUpperCase(), bitting: e.bitting, level: e.level, parent: String(e.parent || "").toUpperCase() })),
    existingCtl: ctl.map((k) => ({ symbol: k.sym, bitting: k.bitting, parent: k.main ? "" : k.parent })),
    ctlTopSym: ctl.length && ctl[0].main ? ctl[0].sym : "",
    loadLayouts: () => KeyScan.loadLayouts(),
    saveLayouts: (list, change) => KeyScan.saveLayouts(change),
    onAdd: (keys, kept) => addFromSheet(s.id, keys, kept),
    onBusy: (on) => (ui.scanBusy = on),
    // Too large to keep is too large to decode here as well.
    fileProblem: (f) => (f.size > DOC_MAX ? docProblem(f.name || "This picture", f.size) : ""),
  });
}

function bindManualBitting(main, s) {
  const spec = manSpec(s);
  const cfg = s.cfg;
  const on = (sel, type, fn) => $(sel, main)?.addEventListener(type, fn);
  on("#manLock", "change", (ev) => {
    if (!ev.target.checked && cutKeys(s) && !confirm("Keys have been cut from this system. Unlock anyway?")) return render();
    s.locked = ev.target.checked;
    manChanged(s);
  });
  $$("[data-mangle]", main).forEach((sel) => sel.addEventListener("change", () => {
    cfg.angles = (cfg.angles || []).slice();
    cfg.angles[Number(sel.dataset.mangle)] = sel.value;
    manChanged(s);
  }));
  on("#manSide", "change", (ev) => { cfg.side = ev.target.value.trim(); manChanged(s); });
  on("#manCore", "change", (ev) => { cfg.coreType = ev.target.value; ensureControl(s); manChanged(s); });
  on("#manPins", "change", (ev) => {
    const n = Number(ev.target.value);
    if (!confirm(pinsQuestion(s, n))) return render();
    const res = changePins(s, n, specsNow(), data.systems);
    if (res.error) alert(res.error);
    manChanged(s);
  });
  on("#manIC", "change", (ev) => {
    if (ev.target.checked) cfg.icMed = true;
    else { delete cfg.icMed; delete cfg.control; }
    manChanged(s);
  });
  on("#manSidePins", "change", (ev) => { cfg.sidePins = { on: ev.target.checked, pins: MK.sidePinFlags(null, cfg) }; manChanged(s); });
  on("#manPasteAdd", "click", () => {
    const box = $("#manPaste", main);
    const r = pasteManualKeys(s, spec, box.value);
    Object.assign(ui.man, { pasteMsg: r.message, pasteWarn: r.skipped.length > 0, pasteFor: s.id });
    if (r.added.length) return manChanged(s);
    render();
    if (!r.added.length) $("#manPaste").value = box.value;
  });
  on("#manGenerate", "click", () => {
    if (s.locked) return alert("Unlock the bittings first.");
    const n = (s.manualKeys || []).length;
    if (!confirm("\u26a0 This system has already been created.\n\nChange it to \"Generate new keys\"? The " + n + " hand-entered key" + (n === 1 ? "" : "s") + " will be replaced by a new generated key system.")) return;
    const r = toGeneratedKeys(s, 0, specsNow(), data.systems);
    if (r.error) return alert(r.error);
    setRandomNote(s, "New keys generated - set the levels and check the bitting below.");
    touch(s);
    render();
  });
  on("#manUploadFile", "change", (ev) => {
    const files = Array.from(ev.target.files || []);
    ev.target.value = "";
    if (files.length && !s.locked) openScan(s, files);
  });
  on("#manFind", "input", (ev) => {
    ui.man.filter = ev.target.value;
    const res = MK.generateManual(s.manualKeys || [], cfg, spec);
    const body = manualRowsHTML(s, spec, res);
    const tb = $("#manTable tbody", main);
    if (tb) tb.innerHTML = body.rows;
    const more = $("#manMore", main);
    if (more) more.textContent = body.more;
    bindKeysTable(main, s, spec);
  });
  on("#manShowOrig", "click", () => { ui.man.showOrig = !ui.man.showOrig; render(); });
  on("#manCsv", "click", () => downloadCSV(fileSafe(locationOf(s)) + "_bitting_list.csv", manualCSV(s, spec, openKeys(s).keys)));
  on("#manPrint", "click", () => printWith("Bitting list", keyingHeadLines(s)));
  bindAddForm(main, s, spec);
  bindKeysTable(main, s, spec);
}
