// The Systems tab's pieces of shared master key systems: a job site's lock tile with "Take off
// shared system", a master's list of its job sites, and the offer on a customer waiting for keys
// whose Registration # is another system's (expand it or attach to it).

function attachQuestion(site, m) {
  const n = sitesOf(m, data.systems).length;
  const bt = billedTo(m);
  return "Attach " + siteName(site) + " to the master key system of " + siteName(m) + " (Reg # " + (m.regNo || "") + ")?\n\n" +
    "It keeps its own address, contact, signature card, documents and invoices, and shares that system's keys, key schedule, pinning charts and key records" +
    (n ? " with the " + countText(n, "job site") + " already on it" : "") + "." + (bt ? "\n\nIt will be billed to the same Bill To company: " + bt.name + "." : "");
}

// Attaches the open record to master `m` after the question; the site is written, then the master
// (whose card may have taken the site's pictures).
function attachTo(site, m) {
  if (!canAttach(site, data.systems)) {
    return toast(esc("Registration # " + (site.regNo || "") + " is also on " + siteName(m) + ". " + siteName(site) +
      (sitesOf(site, data.systems).length ? " has its own job sites attached" : " has its own keys") + ", so it was not attached to that system."), true);
  }
  if (!confirm(attachQuestion(site, m))) return;
  attachSite(site, m, specsNow());
  site.updated = new Date().toISOString();
  touch(m);
  render();
  toast(esc("\u{1F517} " + siteName(site) + " is attached to the master key system of " + siteName(m) + "."));
}

function detachFrom(site, m) {
  if (!confirm("Take " + siteName(site) + " off the shared master key system of " + siteName(m) + "?\n\nIt keeps its Registration # and customer details and waits for its own key system on the Systems tab.")) return;
  detachSite(site, specsNow());
  touch(site);
  render();
}

// Makes a waiting customer an expansion of `m` after the question.
function expandWaiting(s, m) {
  if (!confirm("Expand the master key system of " + siteName(m) + " (Reg # " + (m.regNo || "") + ") for " + siteName(s) + "?\n\n" +
    "Every key of that system stays as it is. " + siteName(s) + " gets new keys that work in it - you pick where they go on the Bitting tab.")) return;
  makeExpansion(s, m, data.systems, specsNow());
  joinExpansion(s, data.systems, newLocId).forEach((x) => x !== s && (x.updated = new Date().toISOString()));
  touch(s);
  ui.tab = "bitting";
  render();
}

function sharedTileHTML(s) {
  const h = holderOf(s, data.systems);
  if (h === s) return "";
  const { res, keys } = openKeys(h);
  const specs = specsNow();
  const n = sitesOf(h, data.systems).length;
  const bt = billedTo(h);
  const keyText = h.keySetup || MK.platformUnset(h, specs) ? "keys not set up yet" : res.errors.length ? "setup not finished" : countText(keys.length, "key");
  const ticked = Array.isArray(s.siteKeys) ? countText(s.siteKeys.length, "key") + " ticked for this location" : "This location's keys aren't picked yet";
  return '<div class="tile" id="sharedTile"><p>' + esc("\u{1F517} Shared master key system - attached by Registration # " + (h.regNo || "") + " to " + holderLabel(h)) + "</p>" +
    '<p class="note">' + esc(MK.platformLabel(h, specs) + " \u00b7 Keyway " + (h.keyway || "") + " \u00b7 " + keyText + " \u00b7 " + countText((h.doors || []).length, "door") + " \u00b7 " +
    countText(n, "job site") + " attached" + (bt ? " \u00b7 Bill to " + bt.name : "") + ". " + ticked + " - tick them on the Bitting tab; its key schedule, pinning charts and key log show only its own.") + "</p>" +
    '<p class="noprint"><button type="button" class="btn small" id="shOpen">Open master system</button> <button type="button" class="btn small" id="shBitting">Go to Bitting \u2192</button> ' +
    '<button type="button" class="btn small" id="shDetach" title="This job site gets its own key system instead"' + (canSys() ? "" : " disabled") + ">Take off shared system</button></p></div>";
}

function masterSitesHTML(s) {
  const sites = sitesOf(s, data.systems);
  if (!sites.length || s.keySys) return "";
  const names = sites.map(siteName).join(", ");
  return '<p class="note" id="masterSites">' + esc(s.btCo ? "Master key system for " + countText(sites.length, "job site") + " - each one ticks its own keys on its Bitting tab: " + names
    : "\u{1F517} Master key system for " + countText(sites.length, "other job site") + " (attached by Registration #): " + names + ". Changing the Registration #, platform or keyway here changes theirs too.") + "</p>";
}

function waitingOfferHTML(s) {
  if (s.keySetup !== "pending" || s.keySys || !canSys()) return "";
  const m = masterByRegNo(s.regNo, s, data.systems);
  if (!m) return "";
  const bt = billedTo(m);
  const keysSet = hasKeysToExpand(m, specsNow());
  return '<div class="tile" id="regOffer"><p>' + esc("\u{1F517} Registration # " + s.regNo + " is the key system of " + siteName(m) + (bt ? " (Bill to " + bt.name + ")" : "") +
    ". \u2795 Expand it to give this system new keys that work in it (every key of it stays), or \u{1F517} attach this as another job site that shares its keys.") + "</p><p>" +
    (keysSet ? '<button type="button" class="btn small" id="offerExpand">\u2795 Expand that system with new keys</button> ' : "") +
    '<button type="button" class="btn small" id="offerAttach">\u{1F517} Attach - share its keys</button></p></div>';
}

HOOKS.above.push((tab) => {
  const s = sysById(data.currentId);
  if (!s || ui.formNew) return "";
  if (tab === "systems") return masterSitesHTML(s) + waitingOfferHTML(s);
  return "";
});

HOOKS.afterDraw.push((main) => {
  const s = sysById(data.currentId);
  if (!s) return;
  const h = holderOf(s, data.systems);
  $("#shOpen", main)?.addEventListener("click", () => openSys(h.id));
  $("#shBitting", main)?.addEventListener("click", () => showTab("bitting"));
  $("#shDetach", main)?.addEventListener("click", () => detachFrom(s, h));
  const m = () => masterByRegNo(s.regNo, s, data.systems);
  $("#offerAttach", main)?.addEventListener("click", () => m() && attachTo(s, m()));
  $("#offerExpand", main)?.addEventListener("click", () => m() && expandWaiting(s, m()));
});

// A Registration # typed on a record (the system form or the look-up list).
function regNoTyped(s, typed) {
  const p = regNoPlan(s, typed, data.systems);
  const num = p.num;
  if (p.kind === "same") {
    s.regNo = num;
    return touch(s);
  }
  if (p.kind === "move") {
    if (!confirm("Move " + siteName(s) + " from the master key system of " + siteName(p.from) + " to " + siteName(p.master) + " (Reg # " + num + ")?")) return;
    attachSite(s, p.master, specsNow());
    touch(p.master);
    return toast(esc("\u{1F517} " + siteName(s) + " is now on the master key system of " + siteName(p.master) + "."));
  }
  if (p.kind === "takeoff") {
    if (!confirm("Take " + siteName(s) + " off the shared master key system of " + siteName(p.from) + "?\n\nIt will be waiting for its own key system" + (num ? " with Registration # " + num : "") + ".")) return;
    detachSite(s, specsNow());
    s.regNo = num;
    return touch(s);
  }
  s.regNo = num;
  for (const o of sitesOf(s, data.systems)) o.regNo = num;
  touch(s);
  if (p.kind === "offer") {
    toast(esc("Registration # " + num + " is the key system of " + siteName(p.master) + " - choose \u2795 Expand (new keys that work in it) or \u{1F517} Attach (share its keys) below."));
  } else if (p.kind === "warn") {
    toast(esc("Registration # " + num + " is also on " + siteName(p.master) + ". " + siteName(s) + (sitesOf(s, data.systems).length ? " has its own job sites attached" : " has its own keys") +
      ", so it was not attached to that system."), true);
  }
}

// The note under the Registration # of the new system form, redrawn on every keystroke.
// `attachOnly`: the new record can only be put on a master's keys (a new customer).
function newRegNoteHTML(typed, attachOnly) {
  const num = String(typed || "").trim();
  if (!num) return "";
  const m = masterByRegNo(num, null, data.systems);
  if (!m) return '<p class="note">' + esc("No key system with Registration # " + num + " on file yet - this customer will have that registration #.") + "</p>";
  const specs = specsNow();
  const n = sitesOf(m, data.systems).length;
  const bt = billedTo(m);
  const kw = m.keyway ? " \u00b7 " + m.keyway : "";
  if (!attachOnly && hasKeysToExpand(m, specs)) {
    const keys = openKeys(m).keys.length;
    return '<div class="note" id="nsRegNote"><p>' + esc("\u{1F517} Registration # " + num + " is the master key system of " + siteName(m) + " (" + MK.platformLabel(m, specs) + kw + " \u00b7 " + keys + " keys \u00b7 " +
      countText(n, "other job site") + ")" + (bt ? ", billed to " + bt.name : "") + ". This new system will:") + "</p>" +
      '<label class="check"><input type="radio" name="nsRegMode" value="expand"' + (ui.nsRegMode !== "share" ? " checked" : "") + "> " +
      "\u2795 Expand that master key system - keep every key it has and generate new grand masters / masters / change keys for this system that work in it (same top master key, platform, keyway and control key), with no cross keying or key interchange.</label>" +
      '<label class="check"><input type="radio" name="nsRegMode" value="share"' + (ui.nsRegMode === "share" ? " checked" : "") + "> \u{1F517} Share its keys - another job site on the same keys (no new keys).</label>" +
      "<p>The Lock system choices below are not used - the platform and keyway come from the original.</p></div>";
  }
  return '<p class="note" id="nsRegNote">' + esc("\u{1F517} Registration # " + num + " is the master key system of " + siteName(m) + " (" + MK.platformLabel(m, specs) + kw + (n ? " \u00b7 " + countText(n, "other job site") : "") + ")" +
    (bt ? ", billed to " + bt.name : "") + ". This job site will be attached to it - it shares that system's keys" + (bt ? " and Bill To company" : "") + ". The Lock system choices are not used.") + "</p>";
}

// A new record whose Registration # has a master: made an expansion of it or attached to it.
// Gives the note to show, or "" when the number has no master.
function joinByRegNo(s) {
  const m = masterByRegNo(s.regNo, s, data.systems);
  if (!m) return "";
  const specs = specsNow();
  if (hasKeysToExpand(m, specs) && ui.nsRegMode !== "share" && s.keySetup !== "none") {
    makeExpansion(s, m, data.systems, specs);
    joinExpansion(s, data.systems, newLocId).forEach((x) => x !== s && (x.updated = new Date().toISOString()));
    return "\u2795 " + esc(siteName(s)) + " expands the master key system of " + esc(siteName(m)) + " - pick where the new keys go and generate them.";
  }
  attachSite(s, m, specs);
  const bt = billedTo(m);
  return "\u{1F517} Saved " + esc(s.customer || "Untitled") + " on the master key system of " + esc(siteName(m)) + (bt ? " - billed to " + esc(bt.name) : "") + ".";
}

HOOKS.afterDraw.push((main) => {
  if (!ui.formNew) return;
  const reg = $("#fRegNo", main);
  if (!reg || $("#nsRegSlot", main)) return;
  reg.closest(".row")?.insertAdjacentHTML("afterend", '<div id="nsRegSlot"></div>');
  const draw = () => {
    ui.nsRegMode = "expand";
    $("#nsRegSlot", main).innerHTML = newRegNoteHTML(reg.value);
  };
  reg.addEventListener("input", draw);
  draw();
  $("#nsRegSlot", main).addEventListener("change", (ev) => {
    if (ev.target && ev.target.name === "nsRegMode") ui.nsRegMode = ev.target.value;
  });
});

// The lock tile of an expansion.
function expansionTileHTML(x) {
  const m = x.expands ? originalOf(x, data.systems) : null;
  if (!m) return "";
  const specs = specsNow();
  const own = (x.manualKeys || []).filter((e) => !e.orig).length;
  return '<div class="tile" id="expTile"><p>' + esc("\u2795 Expansion of the master key system of " + siteName(m) + " (Reg # " + (m.regNo || "") + ")") + "</p>" +
    '<p class="note">' + esc(MK.platformLabel(x, specs) + " \u00b7 Keyway " + (x.keyway || "") + " \u00b7 " + own + " new keys - its own keys work in the original system.") + "</p>" +
    '<p class="noprint"><button type="button" class="btn small" id="expOpenOrig">Open original</button> <button type="button" class="btn small" id="expToBitting">Go to Bitting \u2192</button></p></div>';
}

HOOKS.above.push((tab) => {
  const s = sysById(data.currentId);
  return s && !ui.formNew && tab === "systems" ? expansionTileHTML(s) : "";
});
HOOKS.afterDraw.push((main) => {
  const s = sysById(data.currentId);
  const m = s && s.expands ? originalOf(s, data.systems) : null;
  if (!m) return;
  $("#expOpenOrig", main)?.addEventListener("click", () => openSys(m.id));
  $("#expToBitting", main)?.addEventListener("click", () => showTab("bitting"));
});
