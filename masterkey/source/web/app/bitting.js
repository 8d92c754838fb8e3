// The Bitting screen of a generated system: the setup card on the left (levels, step, TMK, angles,
// roles, progressions, weak rules and caps), the statistics, key bitting array and bitting list on
// the right, and the control keys card below.

ui.bit = { filter: "", note: "", noteBad: false };

const ROLE_LABEL = { G: "GM", M: "MK", C: "CK", F: "Fixed" };
const CAP_LABEL = { G: "grands", M: "masters", C: "changes" };
const BITTING_ROWS = 600;
const LOCK_OFF_TEXT = "Keys have been cut from this system. Unlocking lets bittings change, which would invalidate keys already cut and pinned cylinders. Unlock anyway?";

const bitOff = (s) => (s.locked || !canSys() ? " disabled" : "");
const cutKeys = (s) => Array.isArray(s.issues) && s.issues.length > 0;
const baseSpec = (s) => specsNow()[s.platform];

function optionsHTML(list, value) {
  return list.map(([v, l]) => '<option value="' + attr(v) + '"' + (String(v) === String(value) ? " selected" : "") + ">" + esc(l) + "</option>").join("");
}

// The progressions of a configuration worked out again, unless edited by hand.
function recomputeProgressions(cfg, spec) {
  if (cfg.customProg) return;
  cfg.progressions = (cfg.tmk || []).map((t, i) => MK.defaultProgression(t, spec, cfg.step || 1, i));
}

function platformLineHTML(s, spec) {
  let dir = "";
  if (spec.readTipToBow) {
    dir = spec.chamberOneAtTip ? " \u00b7 chambers listed from the bow (chamber " + spec.chambers + ") to the tip (chamber 1); keys read tip\u2192bow"
      : " \u00b7 cuts entered chamber 1 = bow; keys read tip\u2192bow";
  }
  return '<p id="bitPlatform">' + esc(spec.name) + esc(dir) + ' <span class="tag">' + (spec.verified ? "specs verified" : "specs not verified") + "</span></p>";
}

function setupControlsHTML(s, spec) {
  const cfg = s.cfg;
  const off = bitOff(s);
  const ka = cfg.levels === 1;
  const base = baseSpec(s);
  let h = '<div class="row" id="bitControls"><label class="field">Levels <select id="bitLevels"' + off + ">" +
    optionsHTML([[1, "KA - Keyed alike (one key)"], [2, "2-level"], [3, "3-level"], [4, "4-level"]], cfg.levels) + "</select></label>";
  if (!ka) {
    h += '<label class="field">Progression step <select id="bitStep"' + off + ">" +
      optionsHTML([[1, "1-step (min master pin 1)"], [2, "2-step (min master pin 2)"]], cfg.step || 1) + "</select></label>";
  }
  h += '<button type="button" class="btn" id="bitByHand"' + off + ">Edit keys by hand</button>" +
    '<button type="button" class="btn" id="bitRandom"' + off + ">\u{1F3B2} Random " + (ka ? "key" : "TMK") + "</button>";
  if (spec.side) {
    h += '<label class="field">' + esc(spec.side.label) + ' <input id="bitSide" size="8" value="' + attr(cfg.side || "") + '" placeholder="' +
      attr(spec.side.hint || "") + '"' + off + "></label>";
  }
  const totals = spec.stackTotals || {};
  if (Object.keys(totals).length > 1) {
    h += '<label class="field">Core / cylinder type <select id="bitCore"' + off + ">" +
      optionsHTML(Object.keys(totals).map((t) => [t, t + " (stack " + totals[t] + ")"]), cfg.coreType) + "</select></label>";
  }
  const pins = MK.pinChoices(base);
  if (pins.length) {
    h += '<label class="field">Pins <select id="bitPins"' + off + ">" + optionsHTML(pins.map((n) => [n, n + "-pin"]), spec.chambers) + "</select></label>";
  }
  if (MK.icAble(base)) h += '<label class="check"><input type="checkbox" id="bitIC"' + (cfg.icMed ? " checked" : "") + off + "> Interchangeable cores (IC)</label>";
  if (base.interactive) {
    const shop = MK.shopElement(base);
    const own = MK.interactiveLabel(cfg.interactive);
    h += '<span class="field" id="bitElement">Interactive element: ' + esc(own) + "</span>";
    if (own !== MK.interactiveLabel(shop)) {
      h += '<span class="note" id="bitElementNote">Settings: ' + esc(MK.interactiveLabel(shop)) + '</span><button type="button" class="btn small" id="bitUseElement"' + off +
        ">Use the Settings value</button>";
    }
    h += '<label class="check"><input type="checkbox" id="bitSidePins"' + (cfg.sidePins && cfg.sidePins.on ? " checked" : "") + off + "> Side pins</label>";
  }
  return h + "</div>";
}

function chamberGridHTML(s, spec) {
  const cfg = s.cfg;
  const off = bitOff(s);
  const ka = cfg.levels === 1;
  const n = spec.chambers;
  const mtl = spec.posFormat === "mtl";
  const element = MK.interactivePositions(cfg);
  const codes = Object.keys(spec.angles || {});
  const order = MK.levelOrder(cfg.levels);
  const cols = [];
  for (let i = 0; i < n; i++) cols.push(i);
  let h = '<table class="list grid" id="bitGrid"><thead><tr><th></th>' + cols.map((i) => "<th>" + (mtl ? "" : "Ch ") + esc(MK.posLabel(spec, i)) + "</th>").join("") +
    "</tr></thead><tbody><tr><th>" + (ka ? "Key bitting" : "TMK depth") + "</th>";
  for (const i of cols) {
    const d = (cfg.tmk || [])[i];
    h += element.includes(i) ? "<td>" + esc(MK.fmtDepth(spec, i, d)) + "</td>"
      : '<td><select data-tmk="' + i + '" aria-label="' + attr((ka ? "Key bitting " : "TMK depth ") + MK.posLabel(spec, i)) + '"' + off + ">" + optionsHTML(MK.posDepths(spec, i).map((x) => [x, MK.fmtDepth(spec, i, x)]), d) + "</select></td>";
  }
  h += "</tr>";
  if (codes.length) {
    h += "<tr><th>Angle</th>" + cols.map((i) => '<td><select data-angle="' + i + '" aria-label="' + attr("Angle " + MK.posLabel(spec, i)) + '"' + off + ">" + optionsHTML(codes.map((c) => [c, c]), (cfg.angles || [])[i]) +
      "</select></td>").join("") + "</tr>";
  }
  if (!ka) {
    const choices = order.map((r) => [r, ROLE_LABEL[r]]).concat([["F", "Fixed"]]);
    h += "<tr><th>Level</th>" + cols.map((i) => {
      const r = (cfg.roles || [])[i] || "C";
      const list = choices.some(([v]) => v === r) ? choices : [[r, "?" + r]].concat(choices);
      return '<td><select data-role="' + i + '" aria-label="' + attr("Level " + MK.posLabel(spec, i)) + '"' + off + ">" + optionsHTML(list, r) + "</select></td>";
    }).join("") + "</tr>";
    const editable = cfg.customProg && !s.locked && canSys();
    h += "<tr><th>Progression</th>" + cols.map((i) => {
      const text = ((cfg.progressions || [])[i] || []).map((d) => MK.fmtDepth(spec, i, d)).join(" ");
      return editable ? '<td><input size="8" data-prog="' + i + '" value="' + attr(text) + '"></td>' : "<td>" + esc(text) + "</td>";
    }).join("") + "</tr>";
  }
  h += "</tbody></table>";
  if (codes.length) {
    h += '<p class="note" id="angleLegend">' + codes.map((c) => "<b>" + esc(c) + "</b> " + esc(spec.angles[c].pos + " " + spec.angles[c].dir)).join(" \u00b7 ") + "</p>";
  }
  return h;
}

function setupMessagesHTML(s, spec, res) {
  let h = "";
  const dup = MK.duplicateNote(s, data.systems, specsNow());
  if (dup) h += '<p class="msg bad" id="dupNote"><b>' + esc(dup.lead) + "</b> " + esc(dup.text) + "</p>";
  if (ui.bit.note && ui.bit.noteFor === s.id) h += '<p class="msg' + (ui.bit.noteBad ? " bad" : "") + '" id="bitNote">' + esc(ui.bit.note) + "</p>";
  if (spec.posFormat === "mtl") {
    h += '<p class="note">Mul-T-Lock recommends taking the GM combination from your GM combination package so no two systems repeat - enter it as the TMK and put the package system number in Registration #.</p>';
  }
  const isCtl = (m) => /^Control key/.test(m);
  const errs = res.errors.filter((m) => !isCtl(m));
  const warns = res.warnings.filter((m) => !isCtl(m));
  h += errs.map((m) => '<p class="msg bad">' + esc(m) + "</p>").join("") + warns.map((m) => '<p class="msg warn">' + esc(m) + "</p>").join("");
  if (res.errors.some(isCtl)) h += '<p class="msg bad" id="fixCtl">Fix the control keys (below) to generate keys.</p>';
  return h;
}

function weakRulesHTML(s, spec) {
  const cfg = s.cfg;
  if (cfg.levels === 1) return "";
  const off = bitOff(s);
  const strict = cfg.weakRule === 2;
  let h = '<div id="bitWeak"><label class="check" title="Leaves out keys that are easy to pick or shim"><input type="checkbox" id="bitSkipWeak"' +
    (cfg.skipWeak === true ? " checked" : "") + off + "> Skip weak bittings</label>";
  if (cfg.skipWeak === true) {
    h += '<label class="check" title="New systems use this. Turning it on for a system made before changes its key list."><input type="checkbox" id="bitStrict"' +
      (strict ? " checked" : "") + off + "> Stricter rules</label>" + '<p class="note">' + esc(strict
      ? "Leaves out keys with one cut in more than half the chambers, more than half the cuts within one master wafer (" +
        ((cfg.step || 1) === 2 ? "2 depths" : "1 depth") + "), or only two different cuts - like 333444, 343434, 666444."
      : "Leaves out only keys like 333333 or 333337. Tick Stricter rules for fewer, stronger keys.") + "</p>";
  }
  h += '<label class="check"><input type="checkbox" id="bitCustomProg"' + (cfg.customProg ? " checked" : "") + off + "> Edit progressions by hand</label>" +
    '<div class="row">' + MK.levelOrder(cfg.levels).map((r) => '<label class="field">Max ' + CAP_LABEL[r] + ' per parent <input type="number" min="0" size="4" data-cap="' +
      r + '" value="' + attr((cfg.caps || {})[r] || 0) + '"' + off + "></label>").join("") + "</div>" +
    '<p class="note">Level row: GM / MK / CK = chamber progresses at the grand, master or change level. Total position progression: each level progresses its own chambers; ' +
    '"Fixed" chambers stay at the TMK depth. ' + (MK.hasAngles(spec) ? "All keys in a Medeco system share the same angles. " : "") + "Max = 0 means use all available.</p></div>";
  return h;
}

// How far a key row is indented, in steps of 14 px.
function keyIndent(k, levels) {
  if (k.role === "T" || !k.parent) return 0;
  if (k.role === "G") return 1;
  if (k.role === "M") return levels === 4 ? 2 : 1;
  return levels - 1;
}

function statsHTML(s, res) {
  let h = '<div class="row" id="bitStats">';
  res.stats.forEach((st, i) => {
    h += '<div class="stat"><b>' + esc(st.total) + "</b> " + esc(st.name + " keys (" + (baseSpec(s).posFormat === "mtl" ? "" : "chambers ") + st.chambers.join(", ") + ")") +
      (i > 0 ? '<div class="note">' + esc(st.minPerParent + "\u2013" + st.maxPerParent) + " per parent</div>" : "") + "</div>";
  });
  h += '<div class="stat"><b>' + esc(res.rejected || 0) + '</b> combinations dropped<div class="note">for MACS</div></div>';
  if (res.weak) {
    h += '<div class="stat"><b>' + esc(res.weak) + '</b> weak bittings skipped<div class="note">' + (s.cfg.weakRule === 2 ? "(stricter rules)" : "(all/most cuts alike)") + "</div></div>";
  }
  return h + "</div>";
}

function bittingArrayHTML(s, spec) {
  const cfg = s.cfg;
  const n = spec.chambers;
  const cols = Array.from({ length: n }, (_, i) => i);
  const prog = (i) => ((cfg.roles || [])[i] === "F" ? [] : (cfg.progressions || [])[i] || []);
  const rows = Math.max(0, ...cols.map((i) => prog(i).length));
  let h = '<h3>Key bitting array</h3><table class="list" id="bitArray"><thead><tr><th>Row</th>' + cols.map((i) => "<th>" + esc(MK.posLabel(spec, i)) + "</th>").join("") +
    "</tr></thead><tbody><tr><td>TMK</td>" + cols.map((i) => "<td>" + esc(MK.fmtDepth(spec, i, (cfg.tmk || [])[i])) + "</td>").join("") + "</tr>";
  for (let r = 0; r < rows; r++) {
    h += "<tr><td>" + (r + 1) + "</td>" + cols.map((i) => "<td>" + (prog(i)[r] === undefined ? "" : esc(MK.fmtDepth(spec, i, prog(i)[r]))) + "</td>").join("") + "</tr>";
  }
  return h + "<tr><td>Level</td>" + cols.map((i) => "<td>" + esc(ROLE_LABEL[(cfg.roles || [])[i]] || "") + "</td>").join("") + "</tr></tbody></table>";
}

// The Side pins section: one button per chamber, X or an en dash.
function sidePinsHTML(s) {
  const sp = s.cfg.sidePins;
  if (!sp || !sp.on) return "";
  const flags = MK.sidePinFlags(null, s.cfg);
  return '<h3>Side pins</h3><div class="row" id="sidePins">' + flags.map((f, i) => '<button type="button" class="btn small" data-sidepin="' + i + '"' + bitOff(s) + ">" +
    (i + 1) + ": " + (f ? "X" : "\u2013") + "</button>").join("") + "</div>";
}

// The shop's interactive element kept on the open system while nothing ties it to its own.
HOOKS.derive.push(() => {
  const s = data.currentId && sysById(data.currentId);
  const spec = s && specsNow()[s.platform];
  if (!spec || !spec.interactive) return;
  const next = MK.followShopElement(s, spec);
  if (!next) return;
  s.cfg = next.cfg;
  if (next.manualKeys) s.manualKeys = next.manualKeys;
  touch(s);
});

// What a control key removes, as the bitting lists say it.
function ctlRemovesText(s, k, all) {
  const cfg = s.cfg || {};
  if (k.main) return cfg.ctlMastered || all.length === 1 ? "Removes the core from every cylinder" : "Removes cores not given another control key";
  const cov = MK.parseSymbolList(k.covers).map((x) => shownSym(s, x));
  return (cov.length ? "Removes cores of " + cov.join(", ") : "doors given this control key") + (cfg.ctlMastered ? " and of the control keys under it" : "");
}

function angleSideText(s, spec) {
  const angles = MK.hasAngles(spec) ? (s.cfg.angles || []).join("") : "";
  const side = String(s.cfg.side || "").trim();
  return [angles, side ? "side " + side : ""].filter(Boolean).join(" \u00b7 ");
}

// The rows of the bitting list that pass the filter.
function bittingRowsHTML(s, spec, keys) {
  const cfg = s.cfg;
  const sp = !!(cfg.sidePins && cfg.sidePins.on);
  const extra = MK.hasAngles(spec) || String(cfg.side || "").trim();
  const names = s.keyNames || {};
  const shown = keys.filter((k) => keyMatches(s, k, ui.bit.filter));
  const off = canSys() ? "" : " disabled";
  let h = "";
  const ctls = spec.control ? MK.controlKeys(cfg) : [];
  for (const k of ctls) {
    h += '<tr class="ctlrow"><td>' + esc(k.sym) + "</td><td></td><td>" + esc(MK.ctlLevelName(cfg, k) + (cfg.ctlMastered && k.parent ? " under " + k.parent : "")) +
      "</td><td>" + esc(MK.displayBitting(k.bitting, spec)) + "</td>" + (sp ? "<td></td>" : "") + (extra ? "<td></td>" : "") + "<td>" + esc(ctlRemovesText(s, k, ctls)) + "</td></tr>";
  }
  const side = angleSideText(s, spec);
  for (const k of shown.slice(0, BITTING_ROWS)) {
    const own = (s.symbolAlias || {})[k.symbol] || "";
    h += '<tr><td style="padding-left:' + (4 + 14 * keyIndent(k, cfg.levels)) + 'px">' + esc(k.symbol) + '</td><td><input size="8" data-alias="' + attr(k.symbol) +
      '" aria-label="' + attr("Own symbol for " + k.symbol) + '" value="' + attr(own) + '" placeholder="' + attr(k.symbol) + '"' + off + "></td><td>" + esc(k.levelName) + "</td><td>" + esc(MK.displayBitting(k.bitting, spec)) + "</td>" +
      (sp ? "<td>" + esc(MK.sidePinText(MK.sidePinFlags(k, cfg))) + "</td>" : "") + (extra ? "<td>" + esc(side) + "</td>" : "") +
      '<td><input size="18" data-name="' + attr(k.symbol) + '" aria-label="' + attr("Name of " + k.symbol) + '" value="' + attr((names[k.symbol] || {}).name || "") + '"' + off + "></td></tr>";
  }
  const more = shown.length > BITTING_ROWS ? "Showing first " + BITTING_ROWS + " of " + shown.length + " keys - filter to narrow (CSV export includes all)." : "";
  return { rows: h, more };
}

function bittingListHTML(s, spec, keys) {
  const cfg = s.cfg;
  const sp = !!(cfg.sidePins && cfg.sidePins.on);
  const extraHead = MK.hasAngles(spec) ? (String(cfg.side || "").trim() ? "Angles / side" : "Angles") : String(cfg.side || "").trim() ? "Side" : "";
  const body = bittingRowsHTML(s, spec, keys);
  return '<h3>Bitting list</h3><div class="row noprint"><input type="search" id="bitFilter" placeholder="Filter: symbol or name" value="' + attr(ui.bit.filter) + '">' +
    '<button type="button" class="btn" id="bitCsv">Export CSV</button><button type="button" class="btn" id="bitPrint">Print</button></div>' +
    '<p class="note" id="bitMore">' + esc(body.more) + "</p>" +
    '<table class="list" id="bitList"><thead><tr><th>Standard</th><th>Custom symbol</th><th>Level</th><th>Bitting (' + (spec.readTipToBow ? "tip\u2192bow" : "bow\u2192tip") +
    ")</th>" + (sp ? "<th>SP</th>" : "") + (extraHead ? "<th>" + esc(extraHead) + "</th>" : "") + "<th>Name / area</th></tr></thead><tbody>" + body.rows + "</tbody></table>";
}

function bittingRightHTML(s, spec, res, keys) {
  if (res.errors.length) return '<p class="note" id="bitFixLeft">Fix the setup issues on the left to generate keys.</p>';
  if (s.cfg.levels === 1) {
    return '<p id="kaNote"><b>Keyed alike</b> - one key operates every cylinder in this system. Its bitting is set on the left; pinning charts and the key schedule use key <b>KA</b>.</p>' +
      bittingListHTML(s, spec, keys);
  }
  return statsHTML(s, res) + bittingArrayHTML(s, spec) + sidePinsHTML(s) + bittingListHTML(s, spec, keys);
}

function bittingHTML(s) {
  if (s.mode === "manual") return manualBittingHTML(s);
  const { spec, res, keys } = openKeys(s);
  if (!spec) return NO_SYSTEM_HTML;
  const head = '<h3>System setup ' + (s.locked ? '<span class="tag" id="lockedPill">Locked</span> ' : "") +
    '<label class="check inline"><input type="checkbox" id="bitLock"' + (s.locked ? " checked" : "") + (canSys() ? "" : " disabled") + "> Lock bittings</label></h3>";
  return "<h2>" + esc(locationOf(s)) + " \u2014 bitting</h2>" + '<div class="bitting"><div class="card" id="bitSetup">' + head + platformLineHTML(s, spec) +
    setupControlsHTML(s, spec) + chamberGridHTML(s, spec) + setupMessagesHTML(s, spec, res) + weakRulesHTML(s, spec) + "</div>" +
    '<div class="card" id="bitRight">' + bittingRightHTML(s, spec, res, keys) + "</div></div>" + (typeof ctlCardHTML === "function" ? ctlCardHTML(s) : "");
}

// ---- actions

// A change of the setup: saved, then drawn again.
function bitChanged(s) {
  touch(s);
  render();
}

function setRandomNote(s, text, bad) {
  Object.assign(ui.bit, { note: text, noteBad: !!bad, noteFor: s.id });
}

// 🎲 Random TMK: a new draw that is never the system's own signature or another system's.
function randomTmk(s, btn) {
  const specs = specsNow();
  const base = baseSpec(s);
  const spec = MK.effSpec(base, s.cfg);
  if (btn) btn.textContent = "Picking\u2026";
  setTimeout(() => {
    const taken = MK.takenSigs(s, data.systems, specs);
    taken.push(MK.tmkSignature(s.cfg, spec));
    const draw = MK.randomTMK(s.cfg, base, taken);
    if (!draw) {
      setRandomNote(s, MK.RANDOM_TMK_NONE, true);
      return render();
    }
    s.cfg.tmk = draw.tmk;
    s.cfg.angles = draw.angles;
    if (draw.control) s.cfg.control = draw.control;
    if (!s.cfg.customProg) s.cfg.progressions = draw.progressions;
    setRandomNote(s, MK.randomTmkNote(draw, spec, taken.length - 1));
    bitChanged(s);
  }, 0);
}

function unlockAsked(s) {
  return !cutKeys(s) || confirm(LOCK_OFF_TEXT);
}

function strictAsked(s, on) {
  const names = Object.keys(s.keyNames || {}).length > 0 || (s.doors || []).length > 0;
  if (!cutKeys(s) && !names) return true;
  const n = (s.issues || []).length;
  return confirm((on ? "Stricter rules leave some keys out of this system" : "Turning off the stricter rules adds keys back into this system") +
    ", so the keys after them get different symbols." + (n ? "\n\n" + n + " key record" + (n === 1 ? " is" : "s are") + " already logged - those keys would no longer match their symbols." : "") +
    (names ? "\n\nKey names and the key schedule use the symbols too." : "") + "\n\nChange it anyway?");
}

// Medeco interchangeable cores on or off.
function setIC(s, on) {
  const base = baseSpec(s);
  const cfg = s.cfg;
  if (!on) {
    delete cfg.icMed;
    delete cfg.control;
    delete cfg.customProg;
    recomputeProgressions(cfg, MK.effSpec(base, cfg));
    return setRandomNote(s, "Standard cylinders - no control key.");
  }
  cfg.icMed = true;
  const spec = MK.effSpec(base, cfg);
  const deepest = Math.max(...MK.depthRange(spec).list);
  const changed = [];
  for (const i of [2, 3]) {
    const fixed = (cfg.roles || [])[i] === "F";
    if (cfg.tmk[i] < (fixed ? 4 : 5)) {
      cfg.tmk[i] = deepest;
      changed.push(MK.posLabel(spec, i));
    }
  }
  if (cfg.customProg) cfg.progressions = cfg.progressions.map((l, i) => (l || []).filter((d) => MK.defaultProgression(cfg.tmk[i], spec, cfg.step || 1, i).includes(d)));
  else recomputeProgressions(cfg, spec);
  const ctl = MK.medIcControl(cfg.tmk, spec);
  if (ctl) cfg.control = ctl;
  else delete cfg.control;
  setRandomNote(s, "Interchangeable cores: control key " + (ctl ? MK.displayBitting(ctl, spec) : "-") + " (the TMK cut 3 shallower in spaces 3 and 4)." +
    (changed.length ? " TMK space " + changed.join(" and ") + " changed to " + deepest + " - every key has to be 4, 5 or 6 there." : "") + " Press \u{1F3B2} Random TMK for a new one.");
}

// A control key for a core type that needs one and has none.
function ensureControl(s) {
  const spec = MK.effSpec(baseSpec(s), s.cfg);
  if (!spec.control || (Array.isArray(s.cfg.control) && s.cfg.control.length)) return;
  const c = MK.pickControl(s.cfg, baseSpec(s));
  if (c) s.cfg.control = c;
}

function bindBittingList(main, s) {
  const { spec, keys } = openKeys(s);
  $("#bitFilter", main)?.addEventListener("input", (ev) => {
    ui.bit.filter = ev.target.value;
    const body = bittingRowsHTML(s, spec, keys);
    $("#bitList tbody", main).innerHTML = body.rows;
    $("#bitMore", main).textContent = body.more;
    bindKeyBoxes(main, s);
  });
  $("#bitCsv", main)?.addEventListener("click", () => downloadCSV(fileSafe(locationOf(s)) + "_bitting_list.csv", bittingCSV(s, spec, keys)));
  $("#bitPrint", main)?.addEventListener("click", () => printWith("Bitting list", keyingHeadLines(s)));
  bindKeyBoxes(main, s);
}

function bindKeyBoxes(main, s) {
  $$("[data-alias]", main).forEach((box) => box.addEventListener("change", () => {
    const std = box.dataset.alias;
    const r = customSymbol(s, openKeys(s).keys, std, box.value);
    if (r.error) {
      toast(esc(r.error), true);
      box.value = (s.symbolAlias || {})[std] || "";
      return;
    }
    s.symbolAlias = Object.assign({}, s.symbolAlias || {});
    if (r.remove) delete s.symbolAlias[std];
    else s.symbolAlias[std] = r.set;
    box.value = r.set || "";
    touch(s);
  }));
  $$("[data-name]", main).forEach((box) => box.addEventListener("change", () => {
    const std = box.dataset.name;
    s.keyNames = Object.assign({}, s.keyNames || {});
    s.keyNames[std] = Object.assign({}, s.keyNames[std] || {}, { name: box.value.trim() });
    touch(s);
  }));
}

function bindBitting(main, s) {
  if (typeof bindCtlCard === "function") bindCtlCard(main, s);
  if (s.mode === "manual") return bindManualBitting(main, s);
  const cfg = s.cfg;
  const base = baseSpec(s);
  const spec = () => MK.effSpec(base, cfg);
  const on = (sel, type, fn) => $(sel, main)?.addEventListener(type, fn);
  on("#bitLock", "change", (ev) => {
    if (!ev.target.checked && !unlockAsked(s)) return render();
    s.locked = ev.target.checked;
    bitChanged(s);
  });
  on("#bitLevels", "change", (ev) => {
    const to = Number(ev.target.value);
    const from = cfg.levels;
    const t = redoTest(s, levelsQuestion(from, to));
    if (t.refuse) alert(t.refuse);
    if (t.refuse || !confirm(t.question)) return render();
    setLevels(cfg, to, base);
    bitChanged(s);
  });
  on("#bitStep", "change", (ev) => {
    cfg.step = Number(ev.target.value) === 2 ? 2 : 1;
    recomputeProgressions(cfg, spec());
    bitChanged(s);
  });
  on("#bitByHand", "click", () => {
    const count = openKeys(s).keys.length;
    const t = redoTest(s, 'Switch it to hand-entered keys ("Existing system - entered by hand")? The ' + count +
      " generated keys will be copied in so you can edit, add or delete them. Random TMK and automatic generation will no longer apply to this system.");
    if (t.refuse) return alert(t.refuse);
    if (!confirm(t.question)) return;
    toManualKeys(s, specsNow());
    bitChanged(s);
  });
  on("#bitRandom", "click", (ev) => randomTmk(s, ev.target));
  on("#bitSide", "change", (ev) => {
    cfg.side = ev.target.value.trim();
    bitChanged(s);
  });
  on("#bitCore", "change", (ev) => {
    cfg.coreType = ev.target.value;
    ensureControl(s);
    bitChanged(s);
  });
  on("#bitPins", "change", (ev) => {
    const n = Number(ev.target.value);
    if (!confirm(pinsQuestion(s, n))) return render();
    const res = changePins(s, n, specsNow(), data.systems);
    if (res.error) alert(res.error);
    bitChanged(s);
  });
  on("#bitIC", "change", (ev) => {
    setIC(s, ev.target.checked);
    bitChanged(s);
  });
  $$("[data-tmk]", main).forEach((sel) => sel.addEventListener("change", () => {
    cfg.tmk[Number(sel.dataset.tmk)] = Number(sel.value);
    recomputeProgressions(cfg, spec());
    bitChanged(s);
  }));
  $$("[data-angle]", main).forEach((sel) => sel.addEventListener("change", () => {
    cfg.angles[Number(sel.dataset.angle)] = sel.value;
    recomputeProgressions(cfg, spec());
    bitChanged(s);
  }));
  $$("[data-role]", main).forEach((sel) => sel.addEventListener("change", () => {
    cfg.roles[Number(sel.dataset.role)] = sel.value;
    recomputeProgressions(cfg, spec());
    bitChanged(s);
  }));
  $$("[data-prog]", main).forEach((box) => box.addEventListener("change", () => {
    const i = Number(box.dataset.prog);
    cfg.progressions[i] = box.value.split(/[\s,]+/).filter(Boolean).map((t) => MK.parseDepth(spec(), i, t)).filter((d) => Number.isFinite(d));
    bitChanged(s);
  }));
  $$("[data-cap]", main).forEach((box) => box.addEventListener("change", () => {
    cfg.caps = Object.assign({ G: 0, M: 0, C: 0 }, cfg.caps || {});
    cfg.caps[box.dataset.cap] = Math.max(0, Math.floor(Number(box.value) || 0));
    bitChanged(s);
  }));
  on("#bitSkipWeak", "change", (ev) => {
    cfg.skipWeak = ev.target.checked;
    bitChanged(s);
  });
  on("#bitStrict", "change", (ev) => {
    if (!strictAsked(s, ev.target.checked)) return render();
    if (ev.target.checked) cfg.weakRule = 2;
    else delete cfg.weakRule;
    bitChanged(s);
  });
  on("#bitCustomProg", "change", (ev) => {
    if (ev.target.checked) cfg.customProg = true;
    else {
      delete cfg.customProg;
      recomputeProgressions(cfg, spec());
    }
    bitChanged(s);
  });
  on("#bitUseElement", "click", () => {
    if (cutKeys(s) && !confirm("Keys have already been cut from this system. Changing the interactive element changes the keys - those keys won't match. Change it anyway?")) return;
    const next = MK.putInteractive(s, MK.shopElement(base), base);
    s.cfg = next.cfg;
    if (next.manualKeys) s.manualKeys = next.manualKeys;
    bitChanged(s);
  });
  on("#bitSidePins", "change", (ev) => {
    cfg.sidePins = { on: ev.target.checked, pins: MK.sidePinFlags(null, cfg) };
    bitChanged(s);
  });
  $$("[data-sidepin]", main).forEach((b) => b.addEventListener("click", () => {
    const i = Number(b.dataset.sidepin);
    if (cutKeys(s) && !confirm("Keys have already been cut from this system. Changing its side pins changes the side cuts every key needs. Change chamber " + (i + 1) + " anyway?")) return;
    const pins = MK.sidePinFlags(null, cfg);
    pins[i] = !pins[i];
    cfg.sidePins = { on: true, pins };
    bitChanged(s);
  }));
  bindBittingList(main, s);
}

keyInfoScreen("bitting", bittingHTML, bindBitting);
