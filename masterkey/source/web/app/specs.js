// Settings > 📐 Specs: every platform's numbers, its verified mark, keyways, notes, the key type
// its keys are invoiced at and, on Mul-T-Lock, the cut rule and the shop's interactive element.
// Every change goes through the app's save and drops the cached keys of the open system.

const SPEC_NOTE = "Every bitting and pinning chart is built from these numbers. Check them against the manufacturer spec cards before relying on them.";
const specClone = (x) => JSON.parse(JSON.stringify(x));

// The specs the page changes (made from the built-in ones when the file has none yet).
function specsToEdit() {
  if (!data.specs || typeof data.specs !== "object") data.specs = MK.upgradeSpecs(null);
  return data.specs;
}
function specPlatform() {
  const specs = specsNow();
  const ids = Object.keys(specs);
  if (!ui.specsPlat || !specs[ui.specsPlat]) ui.specsPlat = specs.biaxial ? "biaxial" : ids[0];
  return ui.specsPlat;
}
function specChanged() {
  keyCache.value = null;
  save();
}

// Keyways typed with commas: trimmed, empty parts and repeats dropped.
function keywaysIn(text) {
  const out = [];
  for (const p of String(text || "").split(",")) {
    const k = p.trim();
    if (k && !out.includes(k)) out.push(k);
  }
  return out;
}
// A number box's text: empty is 0, a number is that number, anything else null (refused).
function specNumberIn(text) {
  const s = String(text === null || text === undefined ? "" : text).trim();
  if (s === "") return 0;
  const n = Number(s);
  return Number.isFinite(n) ? n : null;
}
// A pin length to four decimals, a trailing zero dropped, with the inch mark.
function pinLength(x) {
  const t = Number(x).toFixed(4);
  return (t.endsWith("0") ? t.slice(0, -1) : t) + '"';
}

const liveSystems = () => data.systems.filter((s) => s && !s.deleted);

function specKeyTypeHTML(spec, off) {
  const lead = "🔑 Key type for pricing";
  if (!ktState.doc && (ktState.loading || !ktState.error)) return '<p class="note" id="specKt">Loading key types…</p>';
  const list = ktState.doc ? ktState.doc.keyTypes : [];
  if (!list.length) {
    return '<p class="msg warn" id="specKt">🔑 <b>Key type for pricing:</b> ' +
      esc(ktState.error || "no key types yet - add them in Tessary Zuriredu > Pricing > Keys.") +
      ' <button type="button" id="specKtAgain">↻ Check again</button></p>';
  }
  const def = ktFor(ktState.doc, "");
  const gone = spec.keyType && !list.some((k) => k.id === spec.keyType);
  const own = gone ? "" : spec.keyType || "";
  return '<div id="specKt"><label for="specKtPick">' + esc(lead) + ' <span class="note">- key order invoices for customers on ' +
    esc(spec.name) + "</span></label> " +
    '<select id="specKtPick"' + off + '><option value="">' + esc("Default: " + (def ? def.name + ktPriceNote(def) : "")) + "</option>" +
    ktSorted(list).map((k) => '<option value="' + attr(k.id) + '"' + (k.id === own ? " selected" : "") + ">" +
      esc(k.name + ktPriceNote(k)) + "</option>").join("") + "</select> " +
    '<button type="button" id="specKtReload" title="Read the key types again" aria-label="Read the key types again">↻</button>' +
    (gone ? ' <span class="pill warn" id="specKtGone">the key type set before was removed in Zuriredu - using the default</span>' : "") +
    ' <a href="#" data-open-tab="pricing" id="specKtLink">Key type prices: Settings &gt; 💲 Pricing →</a></div>';
}

function specCutRuleHTML(spec, off) {
  const opt = (v, label) => '<label class="check"><input type="radio" name="specPair" value="' + v + '"' +
    (spec.pairRule === v ? " checked" : "") + off + "> " + label + "</label>";
  return '<fieldset id="specPair"><legend>Internal / external cut rule</legend>' +
    opt("within1", "Within 1 depth (published key bitting reference: A1-2, B1-3, C2-4, D3-5 - 11 combos)") +
    opt("innerMin", "C needs 2+, D needs 3+ (17 combos per chamber)") + "</fieldset>";
}

function specInteractiveHTML(spec, id, off) {
  const it = MK.shopElement(spec);
  const on = liveSystems().filter((s) => s.platform === id);
  const other = on.filter((s) => MK.interactiveLabel((s.cfg || {}).interactive) !== MK.interactiveLabel(it)).length;
  let h = '<div id="specIt"><label>Interactive element <select id="specItPos"' + off + ">" +
    [[0, "None"], [1, "Chamber 1"], [2, "Chamber 2"]].map(([v, l]) => '<option value="' + v + '"' + (it.pos === v ? " selected" : "") + ">" + l + "</option>").join("") +
    "</select></label>";
  if (it.pos) {
    h += ' <label>Element color <select id="specItType"' + off + ">" + Object.keys(MK.INTERACTIVE_NAME).map((k) =>
      '<option value="' + k + '"' + (it.type === k ? " selected" : "") + ">" + esc(MK.INTERACTIVE_NAME[k]) + "</option>").join("") + "</select></label>";
  }
  return h + '<p class="note" id="specItNote">' + esc("Set once for the company: every " + spec.name + " system uses it (" + on.length + " now" +
    (other ? ", " + other + " with a different one - see each one's Bitting tab" : "") + ").") + "</p></div>";
}

const numBox = (f, i, v, off, label) => '<input type="text" inputmode="decimal" size="7" data-spec="' + f + '" data-i="' + attr(i) +
  '" value="' + attr(v === undefined || v === null ? "" : v) + '" aria-label="' + attr(label) + '"' + off + ">";

function specTablesHTML(spec, off) {
  let h = '<div class="card"><h3>Depths</h3><table id="specDepths"><tr><th>#</th><th>Inch</th><th>mm</th></tr>' +
    (spec.depths || []).map((d, i) => "<tr><td>" + esc(d.n) + "</td><td>" + numBox("depth.inch", i, d.inch, off, "Depth " + d.n + " inch") +
      "</td><td>" + numBox("depth.mm", i, d.mm, off, "Depth " + d.n + " mm") + "</td></tr>").join("") + "</table></div>";
  const cols = Array.isArray(spec.spaceCols) && spec.spaceCols.length ? spec.spaceCols : ["Space"];
  const two = cols.length > 1;
  h += '<div class="card"><h3>Spaces</h3><table id="specSpaces"><tr><th>#</th><th>' + esc(cols[0]) + "</th>" + (two ? "<th>" + esc(cols[1]) + "</th>" : "") + "</tr>" +
    (spec.spaces || []).map((s, i) => "<tr><td>" + esc(s.n) + "</td><td>" + numBox("space.a", i, s.a, off, "Space " + s.n + " " + cols[0]) + "</td>" +
      (two ? "<td>" + numBox("space.b", i, s.b, off, "Space " + s.n + " " + cols[1]) + "</td>" : "") + "</tr>").join("") + "</table></div>";
  const codes = MK.ANGLE_ORDER.filter((c) => spec.angles && spec.angles[c]);
  h += '<div class="card"><h3>Angles</h3>' + (codes.length ? '<table id="specAngles"><tr><th>Code</th><th>Position</th><th>Direction</th></tr>' +
    codes.map((c) => "<tr><td>" + esc(c) + "</td><td>" + esc(spec.angles[c].pos) + "</td><td>" + esc(spec.angles[c].dir) + "</td></tr>").join("") + "</table>" :
    '<p class="note">No angle codes (single-axis platform).</p>') + "</div>";
  h += '<div class="card"><h3>MACS</h3>';
  if (codes.length) {
    const m = spec.macs || {};
    h += '<table id="specMacs"><tr><th>Bow ↓ / Tip →</th>' + codes.map((c) => "<th>" + esc(c) + "</th>").join("") + "</tr>" +
      codes.map((r) => "<tr><th>" + esc(r) + "</th>" + codes.map((c) => "<td>" + numBox("macs", r + c, m[r] && m[r][c], off, "MACS " + r + " to " + c) + "</td>").join("") + "</tr>").join("") + "</table>";
  } else {
    h += "<label>Max adjacent cut difference (MACS) " + numBox("maxAdjacent", "", spec.maxAdjacent, off, "Max adjacent cut difference (MACS)") + "</label>";
  }
  h += "</div>";
  const pins = (title, list, stack) => (Array.isArray(list) && list.length ? '<div class="card"><h3>' + title + "</h3><table><tr><th>Pin</th><th>Length</th>" +
    (stack ? "<th>Stack</th>" : "") + "</tr>" + list.map((p) => "<tr><td>" + esc(p.pin) + "</td><td>" + esc(pinLength(p.length)) + "</td>" +
      (stack ? "<td>" + esc(Number(p.stack).toFixed(3)) + "</td>" : "") + "</tr>").join("") + "</table></div>" : "");
  return h + pins("Bottom pins", spec.bottomPins) + pins("Master pins", spec.masterPins) + pins("Top pins", spec.topPins, true);
}

function specsHTML() {
  const specs = specsNow();
  const id = specPlatform();
  const spec = specs[id];
  const off = canChange("pricing") ? "" : " disabled";
  let h = "<h2>Settings</h2>" + settingsChips() + "<h3>Platform specs</h3><p class=\"note\">" + esc(SPEC_NOTE) + "</p>";
  h += '<div class="chips" id="specPlats">' + Object.keys(specs).map((k) => '<button type="button" data-plat="' + attr(k) + '"' +
    (k === id ? ' class="on" aria-pressed="true"' : ' aria-pressed="false"') + ">" + esc(specs[k].name + (specs[k].verified ? "" : " ⚠")) + "</button>").join("") + "</div>";
  h += ktMsgHTML();
  const locked = liveSystems().filter((s) => s.platform === id && s.locked).length;
  h += '<div class="card" id="specCard"><h3>' + esc(spec.name) + "</h3>" +
    '<label class="check"><input type="checkbox" id="specVerified"' + (spec.verified ? " checked" : "") + off + "> Verified against spec card</label> " +
    '<button type="button" id="specReset"' + off + ">Reset to built-in values</button>" +
    (locked ? '<p class="note" id="specLocked">' + esc(locked + " locked system(s) use this platform. Changing specs can change their pinning.") + "</p>" : "");
  if (spec.pairRule !== undefined) h += specCutRuleHTML(spec, off);
  h += specKeyTypeHTML(spec, off);
  if (spec.interactive) h += specInteractiveHTML(spec, id, off);
  h += '<label for="specKeyways">Keyways offered on the Systems tab (separate with commas)</label>' +
    '<input type="text" id="specKeyways" value="' + attr((Array.isArray(spec.keyways) ? spec.keyways : MK.keywayChoices(spec, [])).join(", ")) +
    '" placeholder="none yet - type keyways in on each system, or list them here"' + off + ">" +
    '<label for="specNotes">Notes</label><textarea id="specNotes" rows="3"' + off + ">" + esc(spec.notes || "") + "</textarea></div>";
  return h + specTablesHTML(spec, off);
}

function specSay(text, bad) {
  ktState.msg = { text, bad: !!bad, tab: ui.tab };
}

// A number box changed: stored as a number, an empty box as 0; text that is no number is refused
// and the stored value stays.
function specNumber(el, spec) {
  const n = specNumberIn(el.value);
  const f = el.dataset.spec, i = el.dataset.i;
  const get = {
    "depth.inch": () => spec.depths[i].inch, "depth.mm": () => spec.depths[i].mm, "space.a": () => spec.spaces[i].a,
    "space.b": () => spec.spaces[i].b, macs: () => (spec.macs[i[0]] || {})[i[1]], maxAdjacent: () => spec.maxAdjacent,
  }[f];
  if (n === null) {
    const old = get();
    el.value = old === undefined || old === null ? "" : old;
    specSay("\u201c" + el.value + "\u201d stays: type a number.", true);
    const msg = $("#ktMsg");
    if (msg) msg.outerHTML = ktMsgHTML();
    else render();
    return;
  }
  if (f === "depth.inch") spec.depths[i].inch = n;
  else if (f === "depth.mm") spec.depths[i].mm = n;
  else if (f === "space.a") spec.spaces[i].a = n;
  else if (f === "space.b") spec.spaces[i].b = n;
  else if (f === "macs") {
    spec.macs = spec.macs || {};
    spec.macs[i[0]] = spec.macs[i[0]] || {};
    spec.macs[i[0]][i[1]] = n;
  } else spec.maxAdjacent = n;
  ktState.msg = null;
  specChanged();
}

// The shop's element changed: asked when systems change, then put on every unlocked system.
function specElement(id, spec, next) {
  const label = MK.interactiveLabel(next);
  const differ = liveSystems().filter((s) => s.platform === id && MK.interactiveLabel((s.cfg || {}).interactive) !== label);
  const open = differ.filter((s) => !s.locked);
  const cut = open.filter((s) => s.issues && s.issues.length).length;
  const locked = differ.length - open.length;
  if (differ.length && !confirm("Change the interactive element to " + label + "?\n\n" + open.length + " system(s) change" +
    (cut ? " (" + cut + " already have keys cut - those keys won't match any more)" : "") + "." +
    (locked ? "\n" + locked + " locked system(s) stay unchanged." : ""))) return render();
  spec.itDefault = next.pos ? { pos: next.pos, type: next.type } : { pos: 0 };
  for (const s of open) {
    const put = MK.putInteractive(s, spec.itDefault, spec);
    s.cfg = put.cfg;
    if (put.manualKeys) s.manualKeys = put.manualKeys;
  }
  specChanged();
  render();
}

function bindSpecs(main) {
  const id = specPlatform();
  const spec = () => specsToEdit()[id];
  $$("#specPlats [data-plat]", main).forEach((b) => b.addEventListener("click", () => {
    ui.specsPlat = b.dataset.plat;
    ktState.msg = null;
    render();
  }));
  $("#specVerified", main)?.addEventListener("change", (ev) => {
    spec().verified = ev.target.checked;
    specChanged();
    render();
  });
  $("#specReset", main)?.addEventListener("click", () => {
    const cur = spec();
    if (!confirm("Reset " + cur.name + " specs to the built-in values?")) return;
    const fresh = specClone(MK.defaultSpecs()[id]);
    if (cur.keyType) fresh.keyType = cur.keyType;
    specsToEdit()[id] = fresh;
    specChanged();
    render();
  });
  $$("input[name=specPair]", main).forEach((r) => r.addEventListener("change", () => {
    spec().pairRule = r.value;
    specChanged();
  }));
  $("#specKtAgain", main)?.addEventListener("click", ktReload);
  $("#specKtReload", main)?.addEventListener("click", ktReload);
  $("#specKtPick", main)?.addEventListener("change", (ev) => {
    const s = spec();
    const kt = ev.target.value ? ktState.doc.keyTypes.find((k) => k.id === ev.target.value) : null;
    if (kt) s.keyType = kt.id;
    else delete s.keyType;
    specSay(s.name + " keys are invoiced as " + (kt ? kt.name : "the default key type") + ".");
    specChanged();
    render();
  });
  const elementNow = () => MK.shopElement(spec());
  $("#specItPos", main)?.addEventListener("change", (ev) => {
    const pos = Number(ev.target.value);
    specElement(id, spec(), pos ? { pos, type: elementNow().type } : { pos: 0 });
  });
  $("#specItType", main)?.addEventListener("change", (ev) => specElement(id, spec(), { pos: elementNow().pos, type: ev.target.value }));
  $("#specKeyways", main)?.addEventListener("change", (ev) => {
    spec().keyways = keywaysIn(ev.target.value);
    specChanged();
    render();
  });
  $("#specNotes", main)?.addEventListener("change", (ev) => {
    spec().notes = ev.target.value;
    specChanged();
  });
  $$("[data-spec]", main).forEach((el) => el.addEventListener("change", () => specNumber(el, spec())));
}

if (typeof SCREENS !== "undefined") {
  SCREENS.specs = htmlScreen(() => {
    if (!ktState.doc && !ktState.loading && !ktState.error) ktReload();
    return specsHTML();
  }, bindSpecs);
}

if (typeof module !== "undefined") module.exports = { keywaysIn, specNumberIn, pinLength };
