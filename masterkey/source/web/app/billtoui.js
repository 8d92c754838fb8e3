// Bill To companies that hold a master key system: made when a new system billed elsewhere is
// created, the keys moved back to the customer they came from, and that customer brought back
// from the backup when it is no longer on file.

const sameName = (a, b) => String(a || "").trim().toLowerCase() === String(b || "").trim().toLowerCase();
const localWhen = (iso) => {
  const d = new Date(iso || "");
  return isNaN(d.getTime()) ? "" : d.toLocaleString();
};

// A new system with a platform, billed elsewhere: onto the Bill To company of that name, or its
// keys onto a new one. Gives the note to show, or "" when the system isn't billed elsewhere.
function billToOnCreate(s) {
  const bt = s.thirdParty && s.billTo && String(s.billTo.name || "").trim() ? s.billTo : null;
  if (!bt || s.keySys || s.expands || MK.platformUnset(s, specsNow())) return "";
  const name = String(bt.name).trim();
  const site = siteName(s);
  const co = data.systems.find((o) => o && !o.deleted && o.btCo && sameName(o.customer, name));
  if (co && confirm(name + " already has a master key system" + (co.regNo ? " (Reg # " + co.regNo + ")" : "") + ".\n\nOK - add " + site + " to it as another job site.\n\nCancel - set up a new master key system for " + name + ".")) {
    attachSite(s, co, specsNow());
    ui.tab = "bitting";
    return "\u{1F517} " + esc(site) + " is a job site on " + esc(name) + "'s master key system - tick its keys here.";
  }
  const { company } = moveToBillTo(s, name, data.systems, specsNow(), { newId: () => MK.newSystemId() });
  // The company is written before the record that lost its keys.
  data.systems.unshift(company);
  data.currentId = company.id;
  ui.tab = "bitting";
  return "\u{1F3E2} The master key system is set up on the Bill To company " + esc(company.customer) + "; " + esc(site) + " is its first job site. Set up the keys here, then open the job site to tick its keys.";
}

// The company holding record r's moved keys and the customer they came from: {co, cu} or null.
function movedPair(r) {
  if (r.btCo && r.btFrom) return { co: r, cu: sysById(r.btFrom.from) };
  const h = r.keySys ? sysById(r.keySys) : null;
  if (h && h.btCo && h.btFrom && h.btFrom.from === r.id) return { co: h, cu: r };
  return null;
}

function movedBoxHTML(r) {
  const p = movedPair(r);
  if (!p) return "";
  const { co, cu } = p;
  if (!cu) {
    if (!hasServer) return "";
    return '<div class="tile warn" id="movedBox"><p>' + esc("\u21a9 The keys, doors, key names and key records of this system were moved here from another customer" +
      (co.btFrom.at ? " on " + localWhen(co.btFrom.at) : "") + ", and that customer's record isn't on file any more.") + "</p>" +
      '<p><button type="button" class="btn small" id="movedRestore"' + (canSys() ? "" : " disabled") + ">\u21a9 Bring that customer back from the backup</button></p></div>";
  }
  const site = siteName(cu);
  const others = sitesOf(co, data.systems).filter((x) => x !== cu).length;
  return '<div class="tile warn" id="movedBox"><p>' + esc("\u21a9 " + site + "'s keys, doors, key names and key records were moved to the Bill To company " + co.customer + " on " + localWhen(co.btFrom.at) + ".") + "</p>" +
    '<p><button type="button" class="btn small" id="movedBack"' + (canSys() ? "" : " disabled") + ">" + esc("\u21a9 Move them back to " + site) + "</button></p>" +
    '<p class="note">' + esc(site + " holds its own keys again; " + (others ? "the other job sites stay on its keys, " : "") + "nothing else changes.") + "</p></div>";
}

async function saveMovedOrder(o) {
  const res = await api("/api/order?id=" + encodeURIComponent(o.id), { method: "PUT", body: { rev: store.orderRevs[o.id] || "", data: o } });
  const j = await answerJSON(res);
  if (res.ok) store.orderRevs[o.id] = (j && j.rev) || "";
  else toast(esc("Work order " + (o.no || o.id) + " was not moved: " + ((j && j.error) || "status " + res.status)), true);
}

function moveBackPress(co, cu) {
  const site = siteName(cu);
  const bt = billedTo(co);
  if (!confirm("Move the keys, doors, key names, key records and signature card from " + co.customer + " back to " + site + "?\n\n" + site +
    " will hold its own keys again (still billed to " + (bt ? bt.name : co.customer) + "). The Bill To company record " + co.customer + " is removed.")) return;
  const r = moveBack(co, data.systems, data.orders || []);
  if (!r) return;
  // The customer is written first; the company's removal comes after it.
  const i = data.systems.indexOf(co);
  if (i >= 0) data.systems.splice(i, 1);
  for (const x of r.changed) x.updated = new Date().toISOString();
  data.currentId = cu.id;
  touch(cu);
  for (const o of r.orders) saveMovedOrder(o);
  render();
  whenSaved(r.changed, () => toast(esc("\u21a9 " + site + " holds its keys again.")));
}

async function restorePress(co) {
  let got;
  try {
    got = await deletedCopies(co.btFrom.from);
  } catch (e) {
    got = { error: "The backups could not be read." };
  }
  if (got.error) return toast(esc(got.error), true);
  const copy = got.copies.length ? copyRecord(got.copies[0]) : null;
  if (!copy) return toast("No backup of that customer was found (backups are kept 30 days).", true);
  await bringBack({ id: copy.id, customer: siteName(copy), day: got.copies[0].day });
}

HOOKS.above.push((tab) => {
  const s = sysById(data.currentId);
  return s && !ui.formNew && (tab === "systems" || tab === "bitting") ? movedBoxHTML(s) : "";
});
HOOKS.afterDraw.push((main) => {
  const s = sysById(data.currentId);
  const p = s && movedPair(s);
  if (!p) return;
  $("#movedBack", main)?.addEventListener("click", () => p.cu && moveBackPress(p.co, p.cu));
  $("#movedRestore", main)?.addEventListener("click", () => restorePress(p.co));
});
