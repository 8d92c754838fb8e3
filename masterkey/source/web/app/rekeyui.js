// On the open system's screens: "🔁 Rekey system" on the Bitting screens and the rekey notes on
// the Systems screen; "＋ Expand existing system", the expansion card on an expansion's Bitting
// tab and the "➕ Expanded by" line on its original's.

Object.assign(ui, { rekeying: false, exp: { G: 1, M: 2, C: 10, under: {}, msg: {}, check: {} } });

const deskName = () => (window.BW && BW.on && BW.who) || "";
const multiline = (text) => esc(text).replace(/\n/g, "<br>");
const shortDay = (iso) => {
  const d = new Date(iso || "");
  return isNaN(d.getTime()) ? "" : d.toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" });
};
const REKEY_HINT = "The customer is getting new keys: make a new system with a new Registration # and new bittings, set up the same as this one (levels, keys, door schedule). This system is kept as the old one.";

function rekeyNoteHTML(s) {
  const n = rekeyNote(s, data.systems, shortDay);
  if (!n) return "";
  return '<p class="note" id="rekeyNote">' + esc(n.head) + "<b>" + esc(n.bold) + "</b>" + esc(n.text) +
    (n.link ? ' - <a href="#" data-rkopen="' + attr(n.link) + '">' + esc(n.linkText) + "</a>" : "") + esc(n.tail) + "</p>";
}

function rekeyButtonHTML(s) {
  if (!canSys() || rekeyWhyNot(s, data.systems, specsNow())) return "";
  return '<p class="noprint"><button type="button" class="btn" id="rekeyBtn" title="' + attr(REKEY_HINT) + '">\u{1F501} Rekey system</button></p>';
}

// Runs `done` once every record of `list` is stored as it is now; nothing when a save failed or
// clashed (the shell has said so).
function whenSaved(list, done, tries) {
  const n = tries || 0;
  if (sync.failed || n > 150) return;
  const stored = list.every((x) => sysById(x.id) === x && store.saved[x.id] === jsonText(x));
  if (stored && !sync.flushing && !sync.waiting) return done();
  if (list.some((x) => sysById(x.id) !== x)) return;
  setTimeout(() => whenSaved(list, done, n + 1), 200);
}

// Rekeys the open system after its questions; a second press while it works does nothing.
function rekeyPress(s) {
  if (ui.rekeying || s.rekeyedTo) return;
  const specs = specsNow();
  const why = rekeyWhyNot(s, data.systems, specs);
  if (why) return alert(why);
  const group = expansionGroup(s, data.systems);
  const blank = group.length > 1;
  let question;
  if (blank) {
    if (groupHere(group).here.some((x) => x.rekeyedTo)) return;
    question = rekeyBlankQuestion(group, data.systems);
  } else {
    const { res, keys } = openKeys(s);
    if (res.errors.length) return alert("Fix this system's bitting first:\n\n" + res.errors[0]);
    question = rekeyQuestion(s, keys.length);
  }
  const typed = prompt(question, "");
  if (typed === null) return;
  const num = cutNumber(typed);
  const bad = rekeyNumberProblem(num, blank ? group : [s], data.systems);
  if (bad) return alert(bad);
  ui.rekeying = true;
  toast("\u{1F501} Making new bittings for Registration # " + esc(num) + "\u2026");
  setTimeout(() => {
    try {
      const ctx = { systems: data.systems, specs, by: deskName(), newId: () => MK.newSystemId(), newLocId };
      const r = blank ? rekeyBlank(group, num, ctx) : rekeyOne(s, num, ctx);
      if (r.error) return alert(r.error);
      // The new record goes first so that the old ones are written after it.
      data.systems.unshift(r.sys);
      for (const x of r.changed) x.updated = new Date().toISOString();
      touch(r.sys);
      data.currentId = r.sys.id;
      ui.tab = blank ? "systems" : "bitting";
      render();
      whenSaved([r.sys].concat(r.changed), () => toast(multiline(r.message), r.warnings.length > 0));
    } finally {
      ui.rekeying = false;
    }
  }, 30);
}

// ---- expansions

// "＋ Expand existing system": a new system at the location of `s` expanding its keys' holder.
function expandAt(s) {
  const specs = specsNow();
  const m = expandTarget(s, data.systems, specs);
  if (!m) return alert("The original has no keys yet - set up its keys first.");
  const site = s.site || s.customer || "Untitled";
  const orig = m.site || m.customer || "Untitled";
  const reg = String(m.regNo || "").trim();
  const loc = locSystems(s, data.systems);
  const typed = prompt("Expand " + orig + (reg ? " (Reg # " + reg + ")" : "") + " with new keys - a new system at " + site + " that works in it.\n\n" +
    "Name this new system (e.g. Medeco - exterior doors, Interior offices, Padlocks):", "Expansion " + loc.length);
  if (typed === null) return;
  if (!s.locId) {
    s.locId = newLocId();
    s.locNo = 1;
    touch(s);
  }
  const x = newSystemRecord({ customer: s.customer, site: s.site, platform: m.platform, manual: true, specs, systems: data.systems });
  x.jobRef = s.jobRef || "";
  x.sigCard = s.sigCard ? JSON.parse(JSON.stringify({ contact: (s.sigCard || {}).contact || {} })) : {};
  x.locId = s.locId;
  x.locNo = Math.max(0, ...loc.map((y) => Number(y.locNo) || 0)) + 1;
  x.sysName = Array.from(typed.trim()).slice(0, 60).join("") || "Expansion " + loc.length;
  makeExpansion(x, m, data.systems, specs);
  data.systems.push(x);
  touch(x);
  data.currentId = x.id;
  ui.tab = "bitting";
  render();
  toast("\u2795 " + esc(x.sysName) + " expands " + esc(orig) + (reg ? " (Reg # " + esc(reg) + ")" : "") + " - pick where the new keys go and click Generate new keys.");
}

function expandButtonHTML(s) {
  if (!canSys() || s.rekeyedTo || s.keySetup === "none" || !expandTarget(s, data.systems, specsNow())) return "";
  return '<p class="noprint"><button type="button" class="btn small" id="expandBtn">\uff0b Expand existing system</button></p>';
}

function expansionCardHTML(x) {
  const specs = specsNow();
  const m = originalOf(x, data.systems);
  if (!m) return '<div class="card" id="expCard"><p class="note">This system expanded a master key system that is no longer on file.</p></div>';
  if (!hasKeysToExpand(m, specs)) return '<div class="card" id="expCard"><p class="note">The original has no keys yet - set up its keys first.</p></div>';
  const world = expansionWorld(m, data.systems, specs);
  const spec = specs[m.platform];
  const origKeys = world.keys.filter((k) => k.sys === m.id);
  const exps = expansionsOf(m, data.systems).length;
  const ctlSpec = !!MK.effSpec(spec, m.cfg || {}).control;
  const about = "Every key of the original (" + origKeys.length + " keys, " + (m.mode === "manual" ? "entered by hand" : "generated") + ") stays as it is. New keys for this system go under one of its keys and work in it - " +
    spec.name + ", the same top master key" + (MK.hasAngles(spec) ? ", angles" : "") + (ctlSpec ? " and control key" : "") + ". Each new key is checked against every key" +
    (world.cylinders.some((c) => !c.label.includes("(")) ? " and cross-keyed door" : "") + " of the original" + (exps > 1 ? " and its other expansions" : "") + ": no cross keying, no key interchange, MACS kept.";
  const choices = underChoices(x, m, world);
  const last = choices.length ? choices[choices.length - 1].symbol : "";
  const under = choices.some((c) => c.symbol === ui.exp.under[x.id]) ? ui.exp.under[x.id] : last;
  const levels = levelsUnder(under, world);
  const fields = levels.map((r, i) => {
    const word = LEVEL_WORD[r];
    const label = i === 0 ? "New " + word + (r === "C" ? "s" : " keys") + " under " + under : (r === "C" ? "Change keys" : word[0].toUpperCase() + word.slice(1) + " keys") + " under each";
    return '<label>' + esc(label) + ' <input type="number" min="0" max="500" step="1" data-expn="' + r + '" value="' + ui.exp[r] + '"></label>';
  }).join(" ");
  const check = expansionCheck(x, m, data.systems, specs);
  const msg = ui.exp.msg[x.id];
  return '<div class="card" id="expCard"><h3>' + esc("\u2795 Expansion of " + (m.site || m.customer || "Untitled") + " Reg # " + (m.regNo || "")) + "</h3>" +
    '<p class="note">' + esc(about) + "</p>" +
    (world.ctlSyms.length ? '<p class="note">' + esc("\u{1F527} Control key" + (world.ctlSyms.length === 1 ? "" : "s") + " from the original: " + world.ctlSyms.join(", ") +
      " - in this system's key list (marked original) for the cores. New keys can share cuts with a control key in some chambers (that's normal), but never work as one - the pinning charts check every core.") + "</p>" : "") +
    '<div class="row noprint"><label>Put the new keys under <select id="expUnder"' + manOff(x) + ">" +
    choices.map((c) => '<option value="' + attr(c.symbol) + '"' + (c.symbol === under ? " selected" : "") + ">" + esc(c.label) + "</option>").join("") + "</select></label> " + fields +
    ' <button type="button" class="btn" id="expGen"' + (levels.length && !x.locked ? "" : " disabled") + ">\u2795 Generate new keys</button></div>" +
    (msg ? '<p class="note' + (msg.warn ? " bad" : "") + '" id="expMsg">' + multiline(msg.text) + "</p>" : "") +
    '<p class="note' + (check.bad ? " bad" : "") + '" id="expCheck">' + esc(check.text) + "</p></div>";
}

function expandedByHTML(m) {
  const list = expansionsOf(m, data.systems);
  if (!list.length) return "";
  const specs = specsNow();
  const bad = [];
  for (const x of list) bad.push(...expansionCheck(x, m, data.systems, specs).pairs);
  return '<p class="note" id="expandedBy">' + esc("\u2795 Expanded by " + list.map((x) => locName(x, data.systems) + " (" + (x.manualKeys || []).filter((e) => !e.orig).length + " keys)").join(", ") +
    ". Their keys work in this system - keep that in mind before changing its keys.") + "</p>" +
    (bad.length ? '<p class="note bad">' + esc("\u26a0 Key interchange: " + pairText(bad) + ".") + "</p>" : "");
}

function generatePress(x, btn) {
  const specs = specsNow();
  const m = originalOf(x, data.systems);
  if (!m || x.locked) return;
  btn.disabled = true;
  btn.textContent = "Working\u2026";
  setTimeout(() => {
    const under = $("#expUnder")?.value || "";
    const r = generateExpansion(x, m, data.systems, specs, under, { G: ui.exp.G, M: ui.exp.M, C: ui.exp.C });
    ui.exp.msg[x.id] = { text: r.message, warn: r.warn };
    if (r.made) touch(x);
    render();
  }, 30);
}

// An open, hand-entered, unlocked expansion is brought in step with its original when drawn.
HOOKS.derive.push(() => {
  const x = sysById(data.currentId);
  if (!x || !x.expands || x.mode !== "manual" || x.locked || ui.tab !== "bitting") return;
  const m = originalOf(x, data.systems);
  if (m && syncExpansion(x, m, data.systems, specsNow())) touch(x);
});

// On loading every expansion is brought in step and takes its original's control keys, unsaved:
// what the original holds is the same on every computer.
HOOKS.upgrade.push(() => {
  const specs = specsNow();
  for (const x of data.systems) {
    if (!x || x.deleted || !x.expands || x.mode !== "manual") continue;
    const m = originalOf(x, data.systems);
    if (!m) continue;
    const before = store.saved[x.id];
    const was = jsonText(x);
    syncExpansion(x, m, data.systems, specs);
    copyControls(x, m, expansionWorld(m, data.systems, specs));
    if (before === was) store.saved[x.id] = jsonText(x);
  }
});

HOOKS.above.push((tab) => {
  const s = sysById(data.currentId);
  if (!s || ui.formNew) return "";
  if (tab === "systems") return rekeyNoteHTML(s) + expandButtonHTML(s);
  if (tab !== "bitting" || withoutKeys(s)) return "";
  return rekeyButtonHTML(s) + (s.expands && s.mode === "manual" ? expansionCardHTML(s) : expandedByHTML(s));
});

HOOKS.afterDraw.push((main) => {
  const s = sysById(data.currentId);
  if (!s) return;
  $("#rekeyBtn", main)?.addEventListener("click", () => rekeyPress(s));
  $("#expandBtn", main)?.addEventListener("click", () => expandAt(s));
  $$("[data-rkopen]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    openSys(a.dataset.rkopen);
  }));
  $("#expUnder", main)?.addEventListener("change", (ev) => {
    ui.exp.under[s.id] = ev.target.value;
    render();
  });
  $$("[data-expn]", main).forEach((f) => f.addEventListener("change", () => {
    ui.exp[f.dataset.expn] = expCount(f.value);
    f.value = ui.exp[f.dataset.expn];
  }));
  $("#expGen", main)?.addEventListener("click", (ev) => generatePress(s, ev.target));
});
