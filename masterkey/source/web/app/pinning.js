// The Pinning charts screen: one chart per chosen opening, worked out by the pinning engine, and the
// printout of the chosen charts.

ui.pin = { chosen: {}, search: "", open: false };

const isAngled = (spec) => MK.hasAngles(spec);

// The chosen doors of a system (every door unless the user chose some).
function chosenDoors(s) {
  const doors = s.doors || [];
  const ids = ui.pin.chosen[s.id];
  return ids ? doors.filter((d) => ids.includes(d.id)) : doors;
}

function chooserLabel(s) {
  const doors = s.doors || [];
  const chosen = chosenDoors(s);
  if (chosen.length === doors.length) return "All openings (" + doors.length + ")";
  if (chosen.length === 1) return (chosen[0].door || "(no #)") + " " + (chosen[0].location || "");
  return chosen.length + " of " + doors.length + " openings";
}

// A top pin as the chart writes it.
function topText(spec, top, letter) {
  if (top === null || top === undefined) return "";
  if (spec.topPinRule === "lengthByPlug") return Number(top).toFixed(3).replace(/^0/, "") + '"';
  return String(top) + (letter || "");
}

function chartHTML(s, door, keys, spec, twoCoresUsed) {
  const res = MK.pinning(door, keys, s.cfg || {}, specsNow()[s.platform]);
  const name = esc(door.door || "(no door #)") + " " + esc(door.location || "");
  const show = (x) => shownSym(s, x);
  if (!res.opKeys.length) {
    return '<div class="door" data-chart="' + attr(door.id) + '"><h3>' + name + ' \u2014 <span class="note">no key assigned</span></h3>' +
      (res.missing.length ? '<p class="msg bad noprint">Unknown key: ' + esc(res.missing.map(show).join(", ")) + "</p>" : "") + "</div>";
  }
  const qty = Math.max(1, Number(door.qty) || 1);
  const suffix = spec.pinSuffix || {};
  const mLetter = suffix.master || "";
  const ops = keyingOf(door, keys, s);
  let right = esc(ops.join(", "));
  if (res.control) {
    const all = MK.controlKeys(s.cfg);
    const plain = res.controlSym === MK.ctlMainSym(s.cfg) && res.controlSym === "CTRL" && all.length === 1;
    const others = (res.controls || []).filter((k) => k.sym !== res.controlSym).reverse();
    right += " + Control key " + (plain ? "" : esc(res.controlSym) + " ") + esc(MK.displayBitting(res.control, spec)) +
      (others.length ? " \u00b7 also " + others.map((k) => esc(k.sym + " " + MK.displayBitting(k.bitting, spec))).join(", ") : "") + (res.controlOk ? " \u2713" : " \u2717");
  }
  let h = '<div class="door" data-chart="' + attr(door.id) + '"><h3>' + name + (twoCoresUsed ? ' <span class="pill">' + esc(res.coreType + " core") + "</span>" : "") +
    (qty > 1 ? " \u00d7 " + qty : "") + '<span class="chartkeys" style="float:right">' + right + "</span></h3>";
  const order = MK.chamberOrder(spec);
  const byIdx = (i) => res.chambers[i];
  const element = MK.interactivePositions(s.cfg || {});
  const it = (s.cfg || {}).interactive || {};
  h += '<table class="list chart"><thead><tr><th>Chamber</th>' + order.map((i) => "<th>" + esc(MK.posLabel(spec, i)) +
    (element.includes(i) ? '<div class="note">interactive ' + esc(it.type || "") + "</div>" : "") + "</th>").join("") + "</tr></thead><tbody>";
  const row = (label, cell) => "<tr><th>" + esc(label) + "</th>" + order.map((i) => "<td>" + esc(cell(byIdx(i), i)) + "</td>").join("") + "</tr>";
  if (spec.topPinRule === "lpin") {
    h += row("L-pin", (c) => c.lpin || "");
  } else {
    h += row("Bottom", (c, i) => MK.fmtDepth(spec, i, c.bottom) + (isAngled(spec) ? c.angle : suffix.bottom || ""));
    const layers = Math.max(0, ...res.chambers.map((c) => c.masters.length));
    for (let j = 0; j < layers; j++) h += row(layers > 1 ? "Master " + (j + 1) : "Master", (c) => (c.masters[j] === undefined ? "\u2013" : c.masters[j] + mLetter));
    if (res.control && !res.medIc) {
      h += row("Build-up", (c) => (c.buildUp > 0 ? c.buildUp + mLetter : "\u2013"));
      const cl = Math.max(0, ...res.chambers.map((c) => c.ctlMasters.length));
      for (let j = 0; j < cl; j++) h += row("Control master", (c) => (c.ctlMasters[j] === undefined ? "\u2013" : c.ctlMasters[j] + mLetter));
    }
    if (res.chambers.some((c) => c.top !== null && c.top !== undefined)) {
      h += row(spec.topPinRule === "stackTotal" ? "Driver" : "Top", (c) => topText(spec, c.top, res.control && !res.medIc ? mLetter : ""));
    }
  }
  h += "</tbody></table>";
  const mtl = spec.posFormat === "mtl";
  const first = res.opKeys[0];
  h += '<p class="note dirline">' + esc((spec.readTipToBow ? "Read tip-to-bow" : "Read bow-to-tip") + (spec.cutTipToBow ? ", cut tip-to-bow" : "") + " \u00b7 " +
    (spec.chamberOneAtTip ? "Chamber 1 is at the tip, chamber " + spec.chambers + " at the bow (front of the plug)"
      : "Chamber 1 is at the bow (front of the plug), chamber " + (mtl ? 5 : spec.chambers) + " at the tip") +
    (mtl ? " (E = external pin, I = internal pin)" : "") + " \u00b7 " + (first ? show(first.symbol) + " bitting: " + MK.displayBitting(first.bitting, spec) +
    " (" + (spec.readTipToBow ? "tip \u2192 bow" : "bow \u2192 tip") + ")" : "")) + "</p>";
  for (const w of res.warnings.filter((x) => /^Control key/.test(x))) h += '<p class="msg bad">' + esc(w) + "</p>";
  if (spec.topPinRule === "lpin") for (const w of res.warnings.filter((x) => /^Chamber /.test(x))) h += '<p class="msg bad noprint">' + esc(w) + "</p>";
  if (res.unintended.length) {
    h += '<p class="msg bad">Key interchange: also opened by ' + esc(res.unintended.slice(0, 12).map(show).join(", ") + (res.unintended.length > 12 ? "\u2026" : "")) + "</p>";
  } else if (res.missing.length) h += '<p class="msg bad noprint">Unknown key: ' + esc(res.missing.map(show).join(", ")) + "</p>";
  const sp = (s.cfg || {}).sidePins;
  if (sp && sp.on) h += "<p><b>Side pins</b> (chambers 1-5): " + esc(MK.sidePinText(MK.sidePinFlags(null, s.cfg))) + "</p>";
  return h + "</div>";
}

function pinningHTML(s) {
  const { spec, res, keys } = openKeys(s);
  if (!spec || res.errors.length) return FINISH_SETUP_HTML;
  const doors = s.doors || [];
  if (!doors.length) return '<p class="card" id="noOpenings">Add openings on the <a href="#" data-open-tab="keysched">Key schedule</a> tab to get pinning charts.</p>';
  const chosen = chosenDoors(s);
  const all = chosen.length === doors.length;
  const twoCoresUsed = MK.coreAltAble(spec) && doors.some((d) => d.coreAlt);
  let h = "<h2>" + esc(locationOf(s)) + ' \u2014 pinning charts</h2><div class="row noprint"><button type="button" class="btn" id="pinChoose">' + esc(chooserLabel(s)) + "</button>" +
    '<button type="button" class="btn primary" id="pinPrint"' + (chosen.length ? "" : " disabled") + ">Print " + (all ? "all " + doors.length : chosen.length) + " chart" +
    ((all ? doors.length : chosen.length) === 1 ? "" : "s") + "</button></div>";
  if (!chosen.length) h += '<p class="note" id="noneChosen">No openings selected. Use the openings picker to choose which charts to show and print.</p>';
  h += chosen.map((d) => chartHTML(s, d, keys, spec, twoCoresUsed)).join("");
  return h + '<div id="pinPickerSlot"></div>';
}

function openDoorChooser(main, s) {
  const slot = $("#pinPickerSlot", main);
  const doors = s.doors || [];
  let ids = chosenDoors(s).map((d) => d.id);
  ui.sched.picker = { chooser: true };
  slot.innerHTML = '<div class="picker" id="doorChooser"><input type="search" id="dcSearch" placeholder="Search door # or location">' +
    '<div class="row"><button type="button" class="btn" id="dcAll">Select all</button><button type="button" class="btn" id="dcClear">Clear</button><span id="dcCount"></span></div>' +
    '<div class="pickrows" id="dcRows"></div><div class="row"><button type="button" class="btn primary" id="dcDone">Done</button></div></div>';
  const shown = () => {
    const q = $("#dcSearch", slot).value.trim().toLowerCase();
    return q ? doors.filter((d) => [d.door, d.location, d.symbol, d.crossKeys].some((v) => String(v || "").toLowerCase().includes(q))) : doors;
  };
  const draw = () => {
    $("#dcCount", slot).textContent = ids.length + " selected";
    $("#dcRows", slot).innerHTML = shown().map((d) => '<label class="check"><input type="checkbox" data-dc="' + attr(d.id) + '"' + (ids.includes(d.id) ? " checked" : "") + "> " +
      esc(d.door || "(no #)") + " " + esc(d.location || "") + "</label>").join("");
    $$("[data-dc]", slot).forEach((b) => b.addEventListener("change", () => {
      ids = b.checked ? ids.concat([b.dataset.dc]) : ids.filter((x) => x !== b.dataset.dc);
      draw();
    }));
  };
  const searching = () => $("#dcSearch", slot).value.trim() !== "";
  $("#dcSearch", slot).addEventListener("input", draw);
  $("#dcAll", slot).addEventListener("click", () => {
    ids = searching() ? Array.from(new Set(ids.concat(shown().map((d) => d.id)))) : doors.map((d) => d.id);
    draw();
  });
  $("#dcClear", slot).addEventListener("click", () => {
    const off = new Set(shown().map((d) => d.id));
    ids = searching() ? ids.filter((x) => !off.has(x)) : [];
    draw();
  });
  $("#dcDone", slot).addEventListener("click", () => {
    ui.sched.picker = null;
    ui.pin.chosen[s.id] = ids.length === doors.length ? null : doors.map((d) => d.id).filter((x) => ids.includes(x));
    render();
  });
  draw();
}

function bindPinning(main, s) {
  $("#pinChoose", main)?.addEventListener("click", () => openDoorChooser(main, s));
  $("#pinPrint", main)?.addEventListener("click", () => printWith("Pinning chart", keyingHeadLines(s)));
}

keyInfoScreen("pinning", pinningHTML, bindPinning);
