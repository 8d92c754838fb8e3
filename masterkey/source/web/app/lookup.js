// The Systems tab's look-up (no system open), its rows' buttons, and the top bar's system search.

const attr = (v) => esc(v === undefined || v === null ? "" : String(v));
const dis = () => (canSys() ? "" : " disabled");

function whereSaved() {
  if (store.database) return "Saved in the shop's database - every computer set up with Tessary Setup sees changes within a few seconds.";
  if (store.shared) return "Saved in the shared folder " + store.dataDir + " - other computers using it see changes within a few seconds.";
  return "Everything is saved on this PC" + (hasServer ? "" : " (browser storage - run TessaryBitwell to save to disk)") + ".";
}

const localDay = (iso) => {
  const d = new Date(iso || "");
  return isNaN(d.getTime()) ? "" : d.toLocaleDateString();
};

const dupTmk = (s) => !!MK.duplicateNote(s, data.systems, specsNow());

function platformSelect(s, cls) {
  const specs = specsNow();
  const unset = MK.platformUnset(s, specs);
  return '<select class="' + cls + '" data-id="' + attr(s.id) + '" aria-label="Platform"' + dis() + ">" +
    (unset ? '<option value="" selected>' + esc(MK.UNSET_PLATFORM_NAME) + "</option>" : "") +
    Object.keys(specs).map((k) => '<option value="' + attr(k) + '"' + (!unset && k === s.platform ? " selected" : "") + ">" +
      esc(specs[k].name) + (specs[k].verified ? "" : " (specs not verified)") + "</option>").join("") + "</select>";
}

function lookupRowHTML(s) {
  const specs = specsNow();
  const loc = locSystems(s, data.systems);
  const cols = keysColumns(s, specsNow());
  const shareKeys = !!s.keySys;
  const cut = (s.issues || []).reduce((n, r) => n + (r && Number(r.qty) > 0 ? Number(r.qty) : 1), 0);
  const b = billedTo(s);
  const cust = "<b>" + esc(s.customer || "Untitled") + "</b>" +
    (loc.length > 1 ? ' <span class="tag" title="One of ' + loc.length + ' systems at this location">' + esc(locName(s, data.systems)) + "</span>" : "") +
    (s.jobRef ? " \u2014 " + esc(s.jobRef) : "") + (s.site ? '<div class="note">' + esc(s.site) + "</div>" : "") +
    (b && !s.btCo ? '<div class="note">Bill to ' + esc(b.name) + "</div>" : "");
  const plat = shareKeys || s.locked || s.keySetup === "none" ? esc(MK.platformLabel(s, specs)) : platformSelect(s, "rowPlat");
  const kw = shareKeys || s.locked ? esc(s.keyway || "") : '<input class="rowKw" data-id="' + attr(s.id) + '" aria-label="Keyway" value="' + attr(s.keyway || "") + '" size="6"' + dis() + ">";
  const tags = sysTags(s, data.systems, dupTmk).map((t) => '<span class="tag"' + (t.hint ? ' title="' + attr(t.hint) + '"' : "") + ">" + esc(t.text) + "</span>").join(" ");
  return '<tr data-row="' + attr(s.id) + '"' + (s.id === data.currentId ? ' class="on"' : "") + "><td>" + cust + "</td>" +
    '<td><input class="rowReg" data-id="' + attr(s.id) + '" aria-label="Reg #" value="' + attr(s.regNo || "") + '" placeholder="add" size="8"' + dis() + "></td>" +
    "<td>" + plat + "</td><td>" + kw + "</td><td>" + esc(cols.levels) + "</td><td>" + esc(cols.keys) + "</td>" +
    "<td>" + (s.doors || []).length + "</td><td>" + cut + "</td><td>" + tags + "</td><td>" + esc(localDay(s.updated || s.created)) + "</td>" +
    '<td class="nowrap"><button type="button" class="btn small rowOpen" data-id="' + attr(s.id) + '">Open</button> ' +
    '<button type="button" class="btn small rowDup" data-id="' + attr(s.id) + '"' + dis() + ">Duplicate</button> " +
    '<button type="button" class="btn small rowDel" data-id="' + attr(s.id) + '"' + dis() + ">Delete</button></td></tr>";
}

function lookupHTML() {
  const q = ui.sysFilter || "";
  const found = lookupRows(q, data.systems);
  let h = "<h2>Key systems</h2><p class=\"note\">One system per customer site. " + esc(whereSaved()) + "</p>" +
    '<section class="card" id="lookupCard"><h3>Look up a system</h3><div class="row">' +
    '<input id="sysFilter" type="search" size="60" autocomplete="off" placeholder="\u{1F50D}  Search key systems: customer, site, registration #, keyway, contact, address or phone" value="' + attr(q) + '">' +
    ' <button type="button" class="btn primary" id="lookupNew"' + dis() + ">+ Setup new system</button></div>" +
    '<p class="note" id="lookupHint">' + esc(lookupHint(q, found)) + "</p>";
  if (q.trim() && !found.rows.length) {
    h += '<p id="noMatch">No systems match "' + esc(q.trim()) + '".</p><p><a href="#" id="newFor">Set up a new system for "' + esc(q.trim()) + '"</a></p>';
    if (found.custOnly) h += '<p><a href="#" id="custLink">Look for "' + esc(q.trim()) + '" among customers without a key system</a></p>';
  } else if (found.rows.length) {
    h += '<table class="list" id="lookupTable"><thead><tr><th>Customer</th><th>Registration #</th><th>Platform</th><th>Keyway</th><th>Levels</th>' +
      "<th>Keys</th><th>Doors</th><th>Keys cut</th><th></th><th>Updated</th><th></th></tr></thead><tbody>" +
      found.rows.map(lookupRowHTML).join("") + "</tbody></table>";
  }
  return h + "</section>";
}

// Opens a system of the look-up or the search: the form closes, the page goes to the top.
function openSys(id, focusCustomer) {
  ui.formNew = false;
  ui.woAll = false;
  openSystem(id);
  window.scrollTo(0, 0);
  if (focusCustomer) $("#fCustomer")?.focus();
}

function openNewForm(name) {
  ui.formNew = true;
  ui.nsName = name || "";
  ui.ns = {};
  ui.tab = "systems";
  render();
  window.scrollTo(0, 0);
  $("#fCustomer")?.focus();
}

// Delete a customer: a master with job sites on it is refused; asked first; its pictures and
// documents go too.
async function deleteCustomer(s) {
  const sites = data.systems.filter((o) => o && !o.deleted && o.keySys === s.id);
  if (sites.length) {
    alert((s.site || s.customer || "Untitled") + " is the master key system for " + sites.length + " other job site" + (sites.length > 1 ? "s" : "") +
      ":\n\n" + sites.map((o) => "  " + (o.customer || "Untitled") + (o.site ? " - " + o.site : "")).join("\n") + "\n\nTake them off it (or delete them) first.");
    return;
  }
  const only = s.keySetup === "none";
  if (!confirm('Delete "' + (s.customer || "Untitled") + '"' + (only ? "" : " and all its keying records") + "? A daily backup is kept in the app data folder.")) return;
  data.systems = data.systems.filter((o) => o !== s);
  if (data.currentId === s.id) closeSystem();
  // Its pictures and documents go once the server has deleted the record: a delete that meets a
  // change made elsewhere brings the record back, and it must come back with its files.
  if (hasServer) filesOfDeleted[s.id] = s;
  save();
  render();
}

const filesOfDeleted = {};
HOOKS.deleteSettled.push((id, gone) => {
  const s = filesOfDeleted[id];
  delete filesOfDeleted[id];
  if (s && gone) removeFilesOf(s);
});

function removeFilesOf(s) {
  const card = s.sigCard || {};
  const pics = [card.front, card.back].concat((card.more || []).flatMap((m) => [m && m.front, m && m.back])).filter((p) => typeof p === "string" && p);
  const usedElsewhere = (id) => data.systems.some((o) => {
    const c = (o && o.sigCard) || {};
    return [c.front, c.back].concat((c.more || []).flatMap((m) => [m && m.front, m && m.back])).includes(id);
  });
  for (const p of pics) if (!usedElsewhere(p)) api("/api/image?id=" + encodeURIComponent(p), { method: "DELETE" }).catch(() => {});
  for (const d of s.docs || []) {
    if (d && d.id && d.ext) api("/api/doc?id=" + encodeURIComponent(d.id) + "&ext=" + encodeURIComponent(d.ext), { method: "DELETE" }).catch(() => {});
  }
}

function bindLookup(main) {
  const box = $("#sysFilter", main);
  if (box) {
    box.addEventListener("input", () => {
      const at = box.selectionStart;
      ui.sysFilter = box.value;
      render();
      const again = $("#sysFilter");
      if (again) {
        again.focus();
        again.setSelectionRange(at, at);
      }
    });
    box.addEventListener("keydown", (ev) => {
      if (ev.key !== "Enter" || !box.value.trim()) return;
      ev.preventDefault();
      const found = lookupRows(box.value, data.systems);
      if (found.rows.length) openSys(found.rows[0].id, true);
      else if (canSys()) openNewForm(box.value.trim());
    });
    const a = document.activeElement;
    if (!a || a === document.body) {
      box.focus();
      box.setSelectionRange(box.value.length, box.value.length);
    }
  }
  $("#lookupNew", main)?.addEventListener("click", () => openNewForm((ui.sysFilter || "").trim()));
  $("#newFor", main)?.addEventListener("click", (ev) => {
    ev.preventDefault();
    openNewForm((ui.sysFilter || "").trim());
  });
  $("#custLink", main)?.addEventListener("click", (ev) => {
    ev.preventDefault();
    ui.custSearch = ui.sysFilter;
    ui.custFilter = "none";
    if (SCREENS.customers) showTab("customers");
  });
  bindRowControls(main);
}

// The in-place controls of look-up rows.
function bindRowControls(main) {
  const rec = (el) => sysById(el.dataset.id);
  $$(".rowOpen", main).forEach((b) => b.addEventListener("click", () => openSys(b.dataset.id, true)));
  $$(".rowDup", main).forEach((b) => b.addEventListener("click", () => {
    const s = rec(b);
    if (!s) return;
    const c = duplicateSystem(s);
    data.systems.push(c);
    save();
    toast("Copied as <b>" + esc(c.customer) + "</b>.");
    render();
  }));
  $$(".rowDel", main).forEach((b) => b.addEventListener("click", () => {
    const s = rec(b);
    if (s) deleteCustomer(s);
  }));
  $$(".rowReg", main).forEach((i) => i.addEventListener("change", () => {
    const s = rec(i);
    if (!s) return;
    regNoTyped(s, i.value);
    render();
  }));
  $$(".rowKw", main).forEach((i) => i.addEventListener("change", () => {
    const s = rec(i);
    if (!s) return;
    s.keyway = i.value.trim();
    touch(s);
    render();
  }));
  $$(".rowPlat", main).forEach((sel) => sel.addEventListener("change", () => {
    const s = rec(sel);
    if (s) choosePlatform(s, sel.value);
    render();
  }));
}

// ---- the top bar's system search

const topSearch = { open: false, hi: 0, list: [] };

function sysEntryHTML(s, i) {
  const specs = specsNow();
  const loc = locSystems(s, data.systems);
  const plat = MK.platformLabel(s, specs).replace(/^Medeco /, "");
  return '<li data-i="' + i + '" class="' + (i === topSearch.hi ? "hi" : "") + (s.id === data.currentId ? " on" : "") + '">' +
    "<b>" + esc(s.customer || "Untitled") + (s.site ? " \u2014 " + esc(s.site) : "") + (s.jobRef ? " \u2014 " + esc(s.jobRef) : "") +
    (loc.length > 1 ? " \u2014 " + esc(locName(s, data.systems)) : "") + "</b>" + (s.regNo ? " \u00b7 Reg " + esc(s.regNo) : "") +
    '<div class="note">' + esc([s.site, plat + (s.keyway ? " \u00b7 " + s.keyway : "")].filter(Boolean).join(" \u00b7 ")) + "</div></li>";
}

function drawTopSearch() {
  const box = $("#sysSearch"), list = $("#sysList");
  if (!box || !list) return;
  const cur = sysById(data.currentId);
  box.placeholder = cur ? sysLabel(cur, data.systems) : "\u{1F50D} Search systems / customers\u2026";
  if (!topSearch.open) {
    list.hidden = true;
    return;
  }
  const q = box.value;
  topSearch.list = sysFind(q, data.systems);
  const total = foldSystems(data.systems.filter(liveSys)).length;
  list.innerHTML = (topSearch.list.length ? topSearch.list.map(sysEntryHTML).join("") : '<li class="none">No systems match "' + esc(q.trim()) + '"</li>') +
    '<li class="foot">' + (q.trim() ? topSearch.list.length + " of " : "") + total + ' systems <button type="button" class="btn small" id="sysListNew">+ Setup new system</button></li>';
  list.hidden = false;
}

function pickTop(i) {
  const s = topSearch.list[i];
  if (!s) return;
  topSearch.open = false;
  $("#sysSearch").value = "";
  $("#sysSearch").blur();
  openSys(s.id);
  drawTopSearch();
}

function bindTopSearch() {
  const box = $("#sysSearch"), list = $("#sysList");
  if (!box || !list || box.dataset.bound) return;
  box.dataset.bound = "1";
  const openList = () => {
    if (topSearch.open) return;
    topSearch.open = true;
    box.value = "";
    drawTopSearch();
    topSearch.hi = Math.max(0, topSearch.list.findIndex((s) => s.id === data.currentId));
    drawTopSearch();
  };
  box.addEventListener("focus", openList);
  box.addEventListener("click", openList);
  box.addEventListener("input", () => {
    topSearch.open = true;
    topSearch.hi = 0;
    drawTopSearch();
  });
  box.addEventListener("keydown", (ev) => {
    const n = topSearch.list.length;
    if (ev.key === "ArrowDown" || ev.key === "ArrowUp") {
      ev.preventDefault();
      if (!n) return;
      topSearch.hi = (topSearch.hi + (ev.key === "ArrowDown" ? 1 : n - 1)) % n;
      drawTopSearch();
    } else if (ev.key === "Enter") {
      ev.preventDefault();
      pickTop(topSearch.hi);
    } else if (ev.key === "Escape") {
      topSearch.open = false;
      box.value = "";
      box.blur();
      drawTopSearch();
    }
  });
  box.addEventListener("blur", () => {
    topSearch.open = false;
    box.value = "";
    drawTopSearch();
  });
  // Clicks in the list keep the focus in the box.
  list.addEventListener("mousedown", (ev) => {
    ev.preventDefault();
    if (ev.target.closest("#sysListNew")) {
      topSearch.open = false;
      box.blur();
      openNewForm("");
      return;
    }
    const li = ev.target.closest("li[data-i]");
    if (li) pickTop(Number(li.dataset.i));
  });
  $("#newSystem")?.addEventListener("click", () => openNewForm(""));
}

HOOKS.afterLoad.push(bindTopSearch);
HOOKS.derive.push(() => {
  if (!topSearch.open) drawTopSearch();
});
// A person who may not see key systems gets neither the search nor the new-system button: both
// would lead to the Systems tab, which is hidden from them.
HOOKS.derive.push(() => {
  const off = !tabShown("systems");
  const box = $("#sysSearch");
  if (box && box.parentElement) box.parentElement.hidden = off;
  const add = $("#newSystem");
  if (add) add.hidden = off;
});
