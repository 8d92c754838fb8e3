// The control keys card under the Bitting screen, on platforms with removable cores: CTRL and the
// further control keys, their cuts and coverage, a mastered control key system, and Medeco's
// interchangeable-core card.

ui.ctl = { note: "", gen: {} };

const CTL_LEVEL_CHOICES = [[2, "2 - Master"], [3, "3 - Grand master"], [4, "4 - Great grand master"]];
const PLURAL = { GM: "Grand master control keys", MK: "Master control keys", CK: "Control keys" };
const RANDOM_TRIES = 400;

const ctlSpecOf = (s) => MK.effSpec(specsNow()[s.platform], s.cfg || {});
const isMedIcSys = (s) => !!(s.cfg && s.cfg.icMed) && MK.icAble(specsNow()[s.platform] || {});

// Operating depths used by the checks: on a hand-entered system every cut of its keys.
function ctlUsed(s) {
  if (s.mode !== "manual") return undefined;
  const keys = openKeys(s).keys;
  return (i) => Array.from(new Set(keys.map((k) => k.bitting[i])));
}

function medIcCardHTML(s, spec) {
  const ctl = MK.controlKeys(s.cfg)[0];
  const manual = s.mode === "manual";
  const top = openKeys(s).keys[0];
  const angles = MK.hasAngles(spec) ? " " + (s.cfg.angles || []).join("") : "";
  return '<div class="card" id="ctlCard"><h3>\u{1F527} Control key - interchangeable cores</h3><p>' +
    (ctl ? "<b>" + esc(ctl.sym) + "</b> " + esc(MK.displayBitting(ctl.bitting, spec) + angles)
      : "No control key yet - fix the keys marked in red" + (manual ? " (every key needs 4, 5 or 6 in spaces 3 and 4)" : " above") + ".") + "</p>" +
    '<p class="note">Made for you from ' + esc(manual ? (top ? top.symbol : "the top key") : "the top master key") +
    " (Medeco's IC rule): the same cuts and angles, except spaces 3 and 4 are cut 3 shallower. It removes every core in this system. Every key uses 4, 5 or 6 in spaces 3 and 4, and the " +
    (manual ? "top key" : "TMK") + ' is the deepest cut there. Untick "Interchangeable cores" for standard cylinders.</p></div>';
}

// The control keys in the card's order: CTRL, then (mastered) each key followed by those under it.
function ctlRowsOrder(cfg) {
  const all = MK.controlKeys(cfg);
  if (!cfg.ctlMastered) return all.map((k) => ({ k, depth: 0 }));
  const out = [{ k: all[0], depth: 0 }];
  const seen = new Set([all[0]]);
  const walk = (parent, depth) => {
    if (depth > 6) return;
    for (const k of all) {
      if (seen.has(k) || k.parent !== parent) continue;
      seen.add(k);
      out.push({ k, depth });
      walk(k.sym, depth + 1);
    }
  };
  walk(all[0].sym, 1);
  for (const k of all) if (!seen.has(k)) out.push({ k, depth: 1 });
  return out;
}

// Chambers in the order the key reads.
const readingOrder = (spec) => Array.from({ length: spec.chambers }, (_, i) => (spec.readTipToBow ? spec.chambers - 1 - i : i));

function ctlRowHTML(s, spec, k, depth, all) {
  const cfg = s.cfg;
  const off = canSys() ? "" : " disabled";
  const keys = openKeys(s).keys;
  const doors = (s.doors || []).filter((d) => {
    const c = MK.controlFor(d, keys, cfg);
    return c && c.sym === k.sym;
  }).length;
  const list = MK.ctlLevels(cfg);
  let h = '<tr data-ctlrow="' + attr(k.main ? "" : k.sym) + '"><td style="padding-left:' + (4 + 14 * depth) + 'px"><input size="8" data-ctlsym aria-label="Symbol" value="' + attr(k.sym) + '"' + off +
    '><div class="note">' + doors + " door" + (doors === 1 ? "" : "s") + "</div></td>";
  if (cfg.ctlMastered) {
    if (k.main) h += "<td>" + esc(MK.ctlLevelName(cfg, k).replace(/ key$/, "")) + "</td><td>\u2014</td>";
    else if (list.length === 1) h += "<td>Control key</td><td>" + esc(all[0].sym) + "</td>";
    else {
      const at = list.indexOf(k.lvl);
      const above = at <= 0 ? [all[0]] : all.filter((x) => !x.main && x.lvl === list[at - 1]);
      const fits = above.some((x) => x.sym === k.parent);
      h += "<td><select data-ctllvl" + off + ">" + list.map((l) => '<option value="' + l + '"' + (l === k.lvl ? " selected" : "") + ">" +
        esc(MK.CTL_LV_NAME[l].replace(/ key$/, "")) + "</option>").join("") + "</select></td><td>" + (at <= 0 ? esc(all[0].sym)
        : "<select data-ctlparent" + off + ">" + (fits ? "" : '<option value="">\u2014 pick \u2014</option>') + above.map((x) => '<option value="' + attr(x.sym) + '"' +
          (x.sym === k.parent ? " selected" : "") + ">" + esc(x.sym) + "</option>").join("") + "</select>") + "</td>";
    }
  }
  h += '<td><input size="10" data-ctlcuts aria-label="Cuts" value="' + attr(MK.displayBitting(k.bitting, spec)) + '"' + off + "> " + readingOrder(spec).map((i) => '<select data-ctlcut="' + i + '" aria-label="' + attr("Cut " + MK.posLabel(spec, i)) + '"' + off + ">" +
    MK.posDepths(spec, i).map((d) => '<option value="' + d + '"' + (d === k.bitting[i] ? " selected" : "") + ">" + esc(MK.fmtDepth(spec, i, d)) + "</option>").join("") + "</select>").join("") + "</td>";
  if (k.main) h += "<td><b>Top</b>" + (cfg.ctlMastered ? " - every core" : all.length > 1 ? " All other cores" : " Every core") + "</td>";
  else h += '<td><input size="12" data-ctlcovers aria-label="Covers" placeholder="e.g. B, CA" value="' + attr(MK.parseSymbolList(k.covers).map((x) => shownSym(s, x)).join(", ")) + '"' + off + "></td>";
  return h + '<td><button type="button" class="btn small" data-ctlrand' + off + ">\u{1F3B2}</button>" + (k.main ? "" : '<button type="button" class="btn small" data-ctldel' + off + ">\u2715</button>") + "</td></tr>";
}

function ctlCardHTML(s) {
  const base = specsNow()[s.platform];
  if (!base) return "";
  const spec = ctlSpecOf(s);
  if (isMedIcSys(s)) return medIcCardHTML(s, spec);
  if (!spec.control) return "";
  const cfg = s.cfg;
  const off = canSys() ? "" : " disabled";
  const all = MK.controlKeys(cfg);
  let h = '<div class="card" id="ctlCard"><h3>Control keys</h3><div class="row"><label class="check" title="Off: every core has exactly one control key. On: CTRL becomes the top of a control key master system that removes every core, and each core also has its own control key.">' +
    '<input type="checkbox" id="ctlMastered"' + (cfg.ctlMastered ? " checked" : "") + off + "> Allow mastered control keys</label>";
  if (cfg.ctlMastered) {
    h += '<label class="field">Levels <select id="ctlLevels"' + off + ">" + CTL_LEVEL_CHOICES.map(([v, l]) => '<option value="' + v + '"' +
      (v === (cfg.ctlLevels || 2) ? " selected" : "") + ">" + l + "</option>").join("") + "</select></label>";
  }
  h += "</div>";
  if (all.length && cfg.ctlMastered) {
    h += '<p><span class="pill">Mastered \u00b7 ' + (cfg.ctlLevels || 2) + " levels</span> " + esc(all[0].sym + " (" + MK.ctlLevelName(cfg, all[0]).toLowerCase() +
      ") removes every core. Each core is also pinned to its own control key and every control key above it (a control master pin wherever their cuts differ).") + "</p>";
  } else if (all.length) {
    h += "<p>Each core is pinned to <b> one </b>control key - no control master pins. For large systems add a control key per building, grand master or area and list the keys it covers; a door can also be given a control key on the Key schedule.</p>";
  }
  if (all.length) {
    const dir = spec.readTipToBow ? "tip \u2192 bow, ch " + MK.posLabel(spec, spec.chambers - 1) + " \u2192 " + MK.posLabel(spec, 0)
      : "bow \u2192 tip, ch " + MK.posLabel(spec, 0) + " \u2192 " + MK.posLabel(spec, spec.chambers - 1);
    h += '<table class="list" id="ctlTable"><thead><tr><th>Symbol</th>' + (cfg.ctlMastered ? "<th>Level</th><th>Under</th>" : "") + "<th>Cuts (" + esc(dir) +
      ")</th><th>Cores of</th><th></th></tr></thead><tbody>" + ctlRowsOrder(cfg).map(({ k, depth }) => ctlRowHTML(s, spec, k, depth, all)).join("") + "</tbody></table>";
  }
  h += '<div class="row"><button type="button" class="btn" id="ctlAdd"' + off + ">+ Add control key</button>";
  if (cfg.ctlMastered) {
    MK.ctlLevels(cfg).forEach((l, i, list) => {
      h += '<label class="field">' + esc(PLURAL[l] + (i ? " under each" : "")) + ' <input type="number" min="1" max="99" size="3" data-gen="' + i + '" value="' +
        attr(ui.ctl.gen[i] || (i === list.length - 1 ? 3 : 2)) + '"' + off + "></label>";
    });
  } else {
    h += '<label class="field">Control keys in all <input type="number" min="1" max="200" size="3" id="ctlCount" value="' + attr(Math.max(all.length, 2)) + '"' + off + "></label>";
  }
  h += '<button type="button" class="btn" id="ctlGen"' + off + ">\u{1F3B2} Generate control keys</button></div>";
  if (ui.ctl.note && ui.ctl.noteFor === s.id) h += '<p class="msg" id="ctlNote">' + esc(ui.ctl.note) + "</p>";
  const chk = MK.controlChecks(cfg, specsNow()[s.platform], ctlUsed(s));
  h += chk.errors.map((m) => '<p class="msg bad">' + esc(m) + "</p>").join("") + chk.warnings.map((m) => '<p class="msg warn">' + esc(m) + "</p>").join("");
  return h + "</div>";
}

// ---- actions

function ctlNote(s, text) {
  Object.assign(ui.ctl, { note: text, noteFor: s.id });
}

// The stored control key of a row: {get bitting, set bitting} over cfg.control or its ctlKeys entry.
function ctlSlot(cfg, sym) {
  if (!sym) return { get: () => cfg.control, set: (b) => (cfg.control = b) };
  const k = (cfg.ctlKeys || []).find((x) => String(x.sym || "").toUpperCase() === sym);
  return { entry: k, get: () => k && k.bitting, set: (b) => k && (k.bitting = b) };
}

// Up to 400 random fitting bittings for a row until the checks are clean; the last one tried stays.
function randomCtl(s, sym) {
  const base = specsNow()[s.platform];
  const slot = ctlSlot(s.cfg, sym);
  const old = (slot.get() || []).slice();
  let tried = null;
  for (let t = 0; t < RANDOM_TRIES; t++) {
    const b = MK.pickControl(Object.assign({}, s.cfg), base, ctlUsed(s));
    if (!b) break;
    tried = b;
    slot.set(b);
    if (!MK.controlChecks(s.cfg, base, ctlUsed(s)).errors.length) return true;
  }
  if (!tried) {
    slot.set(old);
    return false;
  }
  return true;
}

function bindCtlCard(main, s) {
  const card = $("#ctlCard", main);
  if (!card || isMedIcSys(s)) return;
  const cfg = s.cfg;
  const spec = ctlSpecOf(s);
  const keys = () => openKeys(s).keys;
  const changed = () => {
    touch(s);
    render();
  };
  $$("tr[data-ctlrow]", card).forEach((tr) => {
    const sym = tr.dataset.ctlrow;
    const main0 = sym === "";
    const slot = ctlSlot(cfg, sym);
    const oldSym = main0 ? MK.ctlMainSym(cfg) : sym;
    $("[data-ctlsym]", tr)?.addEventListener("change", (ev) => {
      const r = ctlSymbolProblem(s, keys(), oldSym, ev.target.value, main0);
      if (r.error) {
        toast(esc(r.error), true);
        ev.target.value = oldSym;
        return;
      }
      if (r.sym !== oldSym) renameCtl(s, data.systems, oldSym, r.sym, main0);
      changed();
    });
    $$("[data-ctlcut]", tr).forEach((sel) => sel.addEventListener("change", () => {
      const b = (slot.get() || []).slice();
      b[Number(sel.dataset.ctlcut)] = Number(sel.value);
      slot.set(b);
      changed();
    }));
    $("[data-ctlcuts]", tr)?.addEventListener("change", (ev) => {
      const b = readCtlCuts(spec, ev.target.value);
      if (!b) {
        const r = MK.depthRange(spec);
        toast(esc("A control key needs " + spec.chambers + " cuts, each " + r.min + " to " + r.max + " (" + (spec.readTipToBow ? "tip to bow" : "bow to tip") + ")."), true);
        return render();
      }
      slot.set(b);
      changed();
    });
    $("[data-ctlcovers]", tr)?.addEventListener("change", (ev) => {
      if (slot.entry) slot.entry.covers = MK.parseSymbolList(ev.target.value).map((x) => stdSym(s, x)).join(", ");
      changed();
    });
    $("[data-ctllvl]", tr)?.addEventListener("change", (ev) => {
      if (slot.entry) slot.entry.lvl = ev.target.value;
      fitCtlLevels(cfg);
      changed();
    });
    $("[data-ctlparent]", tr)?.addEventListener("change", (ev) => {
      if (slot.entry && ev.target.value) slot.entry.parent = ev.target.value;
      changed();
    });
    $("[data-ctlrand]", tr)?.addEventListener("click", () => {
      if (!randomCtl(s, sym)) ctlNote(s, "No control key fits this system. Try Random TMK.");
      changed();
    });
    $("[data-ctldel]", tr)?.addEventListener("click", () => {
      const all = MK.controlKeys(cfg);
      const under = all.filter((k) => cfg.ctlMastered && !k.main && k.parent === sym);
      if (under.length) {
        return alert(under.length + " control key" + (under.length === 1 ? " is" : "s are") + " under " + sym + " (" + under.map((k) => k.sym).join(", ") +
          "). Remove them or put them under another key first.");
      }
      const n = (s.doors || []).filter((d) => MK.parseSymbolList(d.ctl).includes(sym)).length;
      if (n && !confirm(n + " door" + (n === 1 ? "" : "s") + " use control key " + sym + ". Remove it? Those cores go back to CTRL and have to be re-pinned.")) return;
      dropCtl(s, data.systems, sym);
      changed();
    });
  });
  $("#ctlAdd", card)?.addEventListener("click", () => {
    const sym = nextCtlSymbol(cfg, keys());
    const k = { sym, bitting: (cfg.control || []).slice(), covers: "" };
    if (cfg.ctlMastered) {
      const list = MK.ctlLevels(cfg);
      k.lvl = list[list.length - 1];
      const above = list.length > 1 ? (cfg.ctlKeys || []).filter((x) => x.lvl === list[list.length - 2]) : [];
      k.parent = above.length ? above[above.length - 1].sym : MK.ctlMainSym(cfg);
    }
    cfg.ctlKeys = (cfg.ctlKeys || []).concat([k]);
    if (!randomCtl(s, sym)) ctlNote(s, "No random control key fits - set " + sym + "'s cuts by hand.");
    else if (cfg.ctlMastered) ctlNote(s, "Added " + sym + " - set its level, the key it is under and its cuts (by hand or \u{1F3B2}).");
    changed();
  });
  $("#ctlMastered", card)?.addEventListener("change", (ev) => {
    const on = ev.target.checked;
    const ask = on ? "Allow mastered control keys?\n\nCTRL becomes the top of a control key master system that removes EVERY core in this system, and each core gets an extra control master pin wherever its own control key differs from the keys above it. That is less secure - losing CTRL exposes every core.\n\nPick the number of levels, then click Generate control keys (or add them by hand with their level)."
      : (s.doors || []).length && (cfg.ctlKeys || []).length ? "Turn off mastered control keys?\n\nCTRL will only remove cores not given another control key, and cores already pinned with control master pins have to be re-pinned." : "";
    if (ask && !confirm(ask)) return render();
    if (on) {
      cfg.ctlMastered = true;
      if (!cfg.ctlLevels) cfg.ctlLevels = 2;
    } else delete cfg.ctlMastered;
    fitCtlLevels(cfg);
    changed();
  });
  $("#ctlLevels", card)?.addEventListener("change", (ev) => {
    const n = Number(ev.target.value);
    if ((cfg.ctlKeys || []).length && !confirm("Change the control key system to " + n + " levels?\n\nKeys that no longer fit a level are moved to the lowest level - check each key's Level and Under, or click Generate control keys for a new set. Cores already pinned have to be re-pinned if their control keys change.")) return render();
    cfg.ctlLevels = n;
    fitCtlLevels(cfg);
    changed();
  });
  $$("[data-gen]", card).forEach((b) => b.addEventListener("change", () => (ui.ctl.gen[Number(b.dataset.gen)] = Math.min(99, Math.max(1, Math.floor(Number(b.value) || 1))))));
  $("#ctlGen", card)?.addEventListener("click", () => {
    if (((s.doors || []).length || (s.issues || []).length) && !confirm("Replace CTRL and every control key with a new set?\n\nCores already pinned to the old control keys have to be re-pinned.")) return;
    const base = specsNow()[s.platform];
    const mastered = !!cfg.ctlMastered;
    const count = mastered ? $$("[data-gen]", card).map((b) => Math.min(99, Math.max(1, Math.floor(Number(b.value) || 1))))
      : Math.min(200, Math.max(1, Math.floor(Number(($("#ctlCount", card) || {}).value) || 1)));
    const gen = MK.generateControls(cfg, base, count, mastered, ctlUsed(s));
    if (gen.error) {
      ctlNote(s, gen.error);
      return render();
    }
    applyGeneratedCtls(s, gen, mastered);
    const n = gen.keys.length - 1;
    ctlNote(s, mastered ? MK.ctlLevelName(cfg, MK.controlKeys(cfg)[0]) + " " + MK.ctlMainSym(cfg) + " and " + n + " control key" + (n === 1 ? "" : "s") + " under it in " + gen.levels +
      " levels (progressed in chambers " + gen.chambers.map((c) => c.join(",")).join(" / ") + "). Set which keys each one covers."
      : n + 1 + " control key" + (n + 1 === 1 ? "" : "s") + " generated. Set which keys each one covers.");
    changed();
  });
}

// The whole-bitting box read in reading order, turned bow first; null when it does not fit.
function readCtlCuts(spec, text) {
  const t = String(text || "").toUpperCase().replace(/\s+/g, "");
  const toks = spec.posFormat === "mtl" ? t.match(/[A-Z]?\d/g) || [] : t.split("");
  const order = readingOrder(spec);
  const flat = spec.posFormat === "mtl" ? toks.flatMap((p) => (p.length === 2 ? [p[0], p[1]] : [p])) : toks;
  if (flat.length !== spec.chambers) return null;
  const out = new Array(spec.chambers);
  for (let j = 0; j < flat.length; j++) {
    const i = spec.posFormat === "mtl" ? j : order[j];
    const d = MK.parseDepth(spec, i, flat[j]);
    if (!MK.posDepths(spec, i).includes(d)) return null;
    out[i] = d;
  }
  return out;
}
