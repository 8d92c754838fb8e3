// Several key systems at one location: the bar of the location's systems, "+ Additional system"
// and "✏️ Rename".

function locBarHTML(s) {
  const loc = locSystems(s, data.systems);
  if (loc.length < 2) return "";
  const specs = specsNow();
  const tabs = loc.map((x) => {
    const what = x.keySetup === "none" ? "no key system" : x.keySetup === "pending" || MK.platformUnset(x, specs) ? "keys not set up"
      : MK.platformLabel(x, specs).replace(/^Medeco /, "") + (x.keyway ? " \u00b7 " + x.keyway : "") + (x.regNo ? " \u00b7 Reg " + x.regNo : "");
    const hint = isRekeyed(x) ? "Old system - rekeyed to Reg # " + (x.rekeyedTo.regNo || "") + " on " + localDay(x.rekeyedTo.at) : sysLabel(x, data.systems);
    return '<button type="button" class="loctab' + (x === s ? " on" : "") + (isRekeyed(x) ? " old" : "") + '" data-loc="' + attr(x.id) + '" title="' + attr(hint) + '">' +
      "<b>" + esc(locName(x, data.systems)) + '</b><span class="note">' + esc(what) + "</span></button>";
  }).join("");
  return '<div class="locbar noprint" id="locBar"><span class="loclabel">' + loc.length + " systems at " + esc(s.site || s.customer || "Untitled") + "</span>" + tabs +
    '<button type="button" class="btn small addSys" title="Another key system at this same customer location"' + dis() + ">+ Additional system</button>" +
    '<button type="button" class="btn small" id="locRename" title="Rename this system"' + dis() + ">\u270f\ufe0f Rename</button></div>";
}

function addSystemAt(s) {
  const loc = locSystems(s, data.systems);
  const site = s.site || s.customer || "Untitled";
  const typed = prompt("Additional key system at " + site + ".\n\nName this new system (e.g. Medeco - exterior doors, Interior offices, Padlocks):", "System " + (loc.length + 1));
  if (typed === null) return;
  if (!s.locId) {
    s.locId = newLocId();
    s.locNo = 1;
    if (!String(s.sysName || "").trim()) s.sysName = "System 1";
    touch(s);
  }
  const n = newSystemRecord({ customer: s.customer, site: s.site, platform: "", specs: specsNow() });
  n.jobRef = s.jobRef || "";
  n.fromZuriredu.additional = true;
  n.locId = s.locId;
  n.locNo = Math.max(0, ...locSystems(s, data.systems).map((x) => Number(x.locNo) || 0)) + 1;
  n.sysName = Array.from(typed.trim()).slice(0, 60).join("") || "System " + (loc.length + 1);
  const c = (s.sigCard && s.sigCard.contact) || null;
  n.sigCard = {};
  if (c) n.sigCard.contact = JSON.parse(JSON.stringify(c));
  if (s.sigCard && s.sigCard.notRequired) n.sigCard.notRequired = true;
  for (const k of ["taxExempt", "poRequired", "terms", "thirdParty", "billToId", "custNotes", "custType"]) if (s[k]) n[k] = s[k];
  if (s.billTo && typeof s.billTo === "object") n.billTo = JSON.parse(JSON.stringify(s.billTo));
  data.systems.push(n);
  save();
  openSys(n.id);
  toast("+ <b>" + esc(n.sysName) + "</b> added at " + esc(site) +
    " - choose its lock platform and how the keys are made, then click Set up keys. Click the subtabs at the top to switch between the systems.");
}

function bindLocBar(main, s) {
  // A system of the location opens on the tab that shows the bar.
  $$("[data-loc]", main).forEach((b) => b.addEventListener("click", () => {
    if (ui.tab === "systems") return openSys(b.dataset.loc);
    data.currentId = b.dataset.loc;
    render();
  }));
  $$(".addSys", main).forEach((b) => b.addEventListener("click", () => addSystemAt(s)));
  $("#locRename", main)?.addEventListener("click", () => {
    const typed = prompt("Name for this system at " + (s.site || s.customer || "Untitled") + " (e.g. Medeco - exterior doors, Interior offices):", locName(s, data.systems));
    if (typed === null) return;
    s.sysName = Array.from(typed.trim()).slice(0, 60).join("");
    touch(s);
    render();
  });
}
