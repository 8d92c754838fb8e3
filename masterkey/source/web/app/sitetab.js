// A job site's Bitting tab: the keys of its shared master key system it ticks as its own, and its
// bitting list. Drawn instead of the key list whenever the open record shares another's keys.

Object.assign(ui, { site: { find: "", open: {} } });

const SITE_ROWS = 600;
const holderLabel = (h) => (h.btCo ? (h.customer || "") + " (Bill To company)" : siteName(h));
const countText = (n, word) => n + " " + word + (n === 1 ? "" : "s");

function siteBannerHTML(s, h, keys) {
  const n = sitesOf(h, data.systems).length;
  const picked = Array.isArray(s.siteKeys);
  return '<p class="note" id="siteBanner">' + esc("\u{1F517} " + siteName(s) + " is on the shared master key system of " + holderLabel(h) + " (Reg # " + (h.regNo || "") + ") (" +
    countText(n, "job site") + " attached). " + (picked ? "Showing this location's " + countText(keys.length, "key") + ", its doors and its key records."
    : "Its keys aren't picked yet - tick this location's keys on the Bitting tab. Its doors and key records show here.")) + "</p>";
}

function siteLineHTML(h, spec, line, ticked) {
  const k = line.key;
  const name = ((h.keyNames || {})[k.symbol] || {}).name || "";
  const box = (x) => '<input type="checkbox" data-stick="' + attr(x.symbol) + '"' + (ticked.has(x.symbol) ? " checked" : "") + (canSys() ? "" : " disabled") +
    ' aria-label="' + attr("Tick " + shownSym(h, x.symbol)) + '">';
  const text = (x) => " <b>" + esc(shownSym(h, x.symbol)) + "</b> " + esc(x.levelName) + " \u00b7 " + esc(MK.displayBitting(x.bitting, spec)) + (name && x === k ? " \u00b7 " + esc(name) : "");
  let out = '<div class="siteline" style="padding-left:' + 14 * line.depth + 'px"><label>' + box(k) + text(k) + "</label>";
  const ch = line.changes;
  if (ch.length) {
    const open = !!ui.site.open[k.symbol];
    const on = ch.filter((c) => ticked.has(c.symbol)).length;
    out += ' <button type="button" class="btn small" data-sopen="' + attr(k.symbol) + '">' + (open ? "\u25be " : "\u25b8 ") + esc(countText(ch.length, "change key") + " \u00b7 " + on + " ticked") + "</button>";
    if (open) {
      out += ' <button type="button" class="btn small" data-sall="' + attr(k.symbol) + '">\u2611 Tick all</button><button type="button" class="btn small" data-snone="' + attr(k.symbol) + '">\u2610 Untick all</button>' +
        ch.map((c) => '<div class="siteline" style="padding-left:' + 14 * (line.depth + 1) + 'px"><label>' + box(c) + text(c) + "</label></div>").join("");
    }
  }
  return out + "</div>";
}

// The bitting list: the ticked control keys, then the ticked keys. The screen shows the first
// SITE_ROWS rows; the printout (ui.site.all) shows every one.
function siteListHTML(s, h, spec, shown, ctls) {
  const order = Array.from({ length: spec.chambers }, (_, i) => (spec.readTipToBow ? spec.chambers - 1 - i : i));
  const cells = (b) => order.map((i) => "<td>" + esc(MK.fmtDepth(spec, i, b[i])) + "</td>").join("");
  const all = ctls.map((k) => ({ ctl: k })).concat(shown.map((k) => ({ key: k })));
  const rows = all.slice(0, ui.site.all ? all.length : SITE_ROWS).map(({ ctl, key }) => {
    if (ctl) {
      return '<tr class="ctlrow"><td>' + esc(ctl.sym) + "</td><td>" + esc(MK.ctlLevelName(h.cfg || {}, ctl)) + "</td><td>" + (ctl.main ? "Removes the core" : "Control key") + "</td><td>" +
        esc(MK.displayBitting(ctl.bitting, spec)) + "</td>" + cells(ctl.bitting) + "</tr>";
    }
    const n = (h.keyNames || {})[key.symbol] || {};
    return "<tr><td>" + esc(shownSym(h, key.symbol)) + "</td><td>" + esc(key.levelName) + "</td><td>" + esc(n.name || n.area || "") + "</td><td>" + esc(MK.displayBitting(key.bitting, spec)) + "</td>" +
      cells(key.bitting) + "</tr>";
  }).join("");
  const tip = !!spec.readTipToBow;
  return '<div class="card" id="siteList"><h3>Bitting list - this location</h3><div class="row noprint"><button type="button" class="btn" id="siteCsv">Export CSV</button>' +
    '<button type="button" class="btn" id="sitePrint">Print</button></div>' +
    (shown.length ? "" : '<p class="note" id="siteNone">No keys ticked yet - tick this location\'s keys above.</p>') +
    (all.length > SITE_ROWS ? '<p class="note noprint">' + esc("Showing the first " + SITE_ROWS + " of " + all.length + " keys (CSV and Print include all).") + "</p>" : "") +
    '<table class="list"><thead><tr><th>Key</th><th>Level</th><th>Name / area</th><th>Bitting (' + (tip ? "tip\u2192bow" : "bow\u2192tip") + ")</th>" +
    order.map((i) => "<th>Ch " + esc(MK.posLabel(spec, i)) + "</th>").join("") + "</tr></thead><tbody>" + rows + "</tbody></table>" +
    '<p class="note">' + esc((specsNow()[h.platform] || {}).name + " \u00b7 Keyway " + (h.keyway || "") + " \u00b7 depths by chamber, chamber 1 at the " + (tip ? "tip" : "bow") +
    (tip ? " (listed tip to bow, the same as the bitting)" : "")) + "</p></div>";
}

// The control keys that work at the job site: ticks over the master's control keys, in the
// engine's order.
function siteCtlHTML(s, h, spec, ctls) {
  const loc = siteLoc(s);
  const picked = s.siteCtl !== undefined && s.siteCtl !== null;
  const on = new Set(picked ? siteCtls(s, ctls).map((k) => k.sym) : []);
  const lines = ctls.map((k) => '<div class="siteline"><label><input type="checkbox" data-sctl="' + attr(k.sym) + '"' + (on.has(k.sym) ? " checked" : "") +
    (canSys() ? "" : " disabled") + ' aria-label="' + attr("Tick " + k.sym) + '"> <b>' + esc(k.sym) + "</b> " + esc(MK.ctlLevelName(h.cfg || {}, k)) +
    " \u00b7 " + esc(MK.displayBitting(k.bitting, spec)) + "</label></div>").join("");
  return '<div class="card" id="siteCtl"><h3>' + esc("Control keys at this location (" + (picked ? on.size + " ticked" : "not picked yet") + " of " + ctls.length + ")") + "</h3>" +
    '<p class="note">' + esc("Tick the control keys that work at " + loc + " - they go on its bitting list, its key schedule's Control column and the technicians' phones. The control keys themselves are set up on the master key system's Bitting tab.") + "</p>" +
    (picked ? "" : '<p class="note" id="siteCtlNone">This location\'s control keys aren\'t picked yet, so every control key shows. Tick the ones that work here.</p>') +
    '<div class="row noprint"><button type="button" class="btn small" id="siteCtlUntick"' + (canSys() ? "" : " disabled") + ">Untick all</button></div>" + lines + "</div>";
}

function siteBittingHTML(s, h) {
  const loc = siteLoc(s);
  let out = siteBannerHTML(s, h, []) + "<h2>" + esc(loc + " \u2014 keys at this location") + "</h2>" +
    '<p class="note">' + esc("This job site's keys from the master key system of " + holderLabel(h) + " (Reg # " + (h.regNo || "") + ").") + "</p>";
  const { spec, res, keys } = openKeys(h);
  if (!spec || h.keySetup || res.errors.length || !keys.length) {
    return out + '<p class="note" id="siteUnset">' + esc("The master key system of " + holderLabel(h) + " isn't set up yet - set up its keys there first.") + "</p>";
  }
  const shown = siteKeys(s, keys);
  const ctls = holderCtls(h, spec);
  out = siteBannerHTML(s, h, shown) + out.slice(out.indexOf("<h2>"));
  const ticked = new Set(s.siteKeys || []);
  const picked = Array.isArray(s.siteKeys);
  const q = ui.site.find.trim();
  const tree = siteTree(keys, q ? (k) => keyMatches(h, k, q) : null);
  const lines = tree.lines.map((l) => siteLineHTML(h, spec, l, ticked)).join("");
  return out + '<div class="card" id="siteKeys"><h3>' + esc("Keys at this location (" + (picked ? ticked.size + " ticked" : "not picked yet") + " of " + keys.length + ")") + "</h3>" +
    '<p class="note">' + esc("Tick the keys that belong to " + loc + ". Only the keys you tick are used here - this location's bitting list below, its key schedule, pinning charts and key log. The keys themselves are set up on the Bill To company's master key system: " + holderLabel(h) + ".") + "</p>" +
    (picked ? "" : '<p class="note">This location\'s keys aren\'t picked yet, so every key of the master key system shows on its tabs. Tick its keys below.</p>') +
    '<div class="row noprint"><input type="search" id="siteFind" placeholder="Find a key: symbol or name" aria-label="Find a key" value="' + attr(ui.site.find) + '">' +
    '<button type="button" class="btn small" id="siteUntick"' + (canSys() ? "" : " disabled") + ">Untick all</button></div>" +
    '<div id="siteTree">' + lines + "</div>" + (tree.more ? '<p class="note">' + esc("\u2026 first " + SITE_LINES + " shown - search to narrow.") + "</p>" : "") + "</div>" +
    (ctls.length ? siteCtlHTML(s, h, spec, ctls) : "") + siteListHTML(s, h, spec, shown, siteCtls(s, ctls));
}

// The master's control keys, on platforms that have them.
const holderCtls = (h, spec) => (spec.control ? MK.controlKeys(h.cfg || {}) : []);

// The site's ticks stored in the holder's order; the page keeps its place.
function setTicks(s, h, list) {
  stickTo(s, () => (s.siteKeys = tickedList(list, openKeys(h).keys)));
}

function setCtlTicks(s, h, list) {
  stickTo(s, () => (s.siteCtl = tickedList(list, holderCtls(h, openKeys(h).spec), (k) => k.sym)));
}

function stickTo(s, change) {
  const y = window.scrollY;
  change();
  touch(s);
  render();
  window.scrollTo(0, y);
}

function bindSiteBitting(main, s, h) {
  const keys = openKeys(h).keys;
  const kidsOf = (sym) => keys.filter((k) => k.parent === sym).map((k) => k.symbol);
  $$("[data-stick]", main).forEach((b) => b.addEventListener("change", () => {
    const now = new Set(s.siteKeys || []);
    if (b.checked) now.add(b.dataset.stick);
    else now.delete(b.dataset.stick);
    setTicks(s, h, Array.from(now));
  }));
  $$("[data-sopen]", main).forEach((b) => b.addEventListener("click", () => {
    ui.site.open[b.dataset.sopen] = !ui.site.open[b.dataset.sopen];
    render();
  }));
  $$("[data-sall]", main).forEach((b) => b.addEventListener("click", () => setTicks(s, h, (s.siteKeys || []).concat(kidsOf(b.dataset.sall)))));
  $$("[data-snone]", main).forEach((b) => b.addEventListener("click", () => {
    const off = new Set(kidsOf(b.dataset.snone));
    setTicks(s, h, (s.siteKeys || []).filter((x) => !off.has(x)));
  }));
  $("#siteUntick", main)?.addEventListener("click", () => {
    if (confirm("Untick every key at this location?")) setTicks(s, h, []);
  });
  $("#siteFind", main)?.addEventListener("input", (ev) => {
    ui.site.find = ev.target.value;
    render();
    const f = $("#siteFind");
    if (f) {
      f.focus();
      f.setSelectionRange(f.value.length, f.value.length);
    }
  });
  $$("[data-sctl]", main).forEach((b) => b.addEventListener("change", () => {
    const { spec } = openKeys(h);
    const now = new Set(siteCtls(s, holderCtls(h, spec)).map((k) => k.sym));
    if (s.siteCtl === undefined || s.siteCtl === null) now.clear();
    if (b.checked) now.add(b.dataset.sctl);
    else now.delete(b.dataset.sctl);
    setCtlTicks(s, h, Array.from(now));
  }));
  $("#siteCtlUntick", main)?.addEventListener("click", () => {
    if (confirm("Untick every control key at this location?")) setCtlTicks(s, h, []);
  });
  $("#siteCsv", main)?.addEventListener("click", () => {
    const { spec } = openKeys(h);
    downloadCSV(fileSafe(siteLoc(s)) + "_bitting_list.csv", siteCSVRows(h, spec, siteKeys(s, keys), siteCtls(s, holderCtls(h, spec)), h.keyNames || {}, (x) => shownSym(h, x)));
  });
  // Printed with every row, then drawn back to the screen's first rows.
  $("#sitePrint", main)?.addEventListener("click", () => {
    ui.site.all = true;
    render();
    try {
      printWith("Bitting list", keyingHeadLines(s));
    } finally {
      ui.site.all = false;
      render();
    }
  });
}

// The Bitting tab of a job site shows its key choice.
const plainBitting = SCREENS.bitting;
if (plainBitting) {
  SCREENS.bitting = {
    draw(main) {
      const s = sysById(data.currentId);
      const h = s && holderOf(s, data.systems);
      if (!s || h === s) return plainBitting.draw(main);
      main.innerHTML = keyInfoChips() + siteBittingHTML(s, h);
      bindSiteBitting(main, s, h);
    },
  };
}

// ---- a job site's key schedule, pinning charts and key records

// What a job site's tabs work on: its holder's record showing only the site's own doors and key
// records; doors and records added there carry the site's id.
const SITE_VIEW = Symbol("site");
function siteView(site, h) {
  const mine = (list) => (list || []).filter((x) => x && x.site === site.id);
  return new Proxy(h, {
    get(t, p) {
      if (p === SITE_VIEW) return site;
      if (p === "doors" || p === "issues") return mine(t[p]);
      return t[p];
    },
    set(t, p, v) {
      if (p === "doors" || p === "issues") {
        const own = (v || []).map((x) => (x && !x.site ? Object.assign(x, { site: site.id }) : x));
        t[p] = (t[p] || []).filter((x) => !x || x.site !== site.id).concat(own);
      } else t[p] = v;
      return true;
    },
  });
}

// Headings, print heads and file names of a job site's tabs name the job site, not the holder.
HOOKS.jobSiteOf = (s) => (s && (s[SITE_VIEW] || (holderOf(s, data.systems) !== s ? s : null))) || null;

// The record a Key Info tab works on.
function keyInfoView(key, s) {
  if (!s || key === "bitting") return s;
  const h = holderOf(s, data.systems);
  return h === s ? s : siteView(s, h);
}

// The keys a Key Info tab lists: on a job site only its ticked ones (the key map keeps them all,
// so a door is still operated by the keys above its own).
function keyInfoShown(s, value) {
  const site = s && s[SITE_VIEW];
  return site ? Object.assign({}, value, { keys: siteKeys(site, value.keys) }) : value;
}

HOOKS.above.push((tab) => {
  if (!["keysched", "pinning", "records"].includes(tab)) return "";
  const s = sysById(data.currentId);
  const h = s && holderOf(s, data.systems);
  if (!s || h === s) return "";
  return siteBannerHTML(s, h, siteKeys(s, openKeys(h).keys));
});
