// Parts typed on a job or a purchase order before they were on the price list, carried onto it
// with what is known about them: part and quick numbers, the cost typed on the purchase order, its
// vendor and the price the name was last used at. "Add to parts list" on Settings > Pricing opens
// a filled-in card; the purchase order screens add them straight away.

const TP_NOT_LOADED = "The price list isn't loaded - try again.";

// Loads the price list, then the costs (when the operator may see them) and the vendors; false
// when the price list can't be had.
async function tpReady(quietFail) {
  if (!PC.doc) await loadParts();
  if (!PC.doc) {
    if (!quietFail) toast(TP_NOT_LOADED, "bad");
    return false;
  }
  const waits = [];
  if (pcCan.costs() && !PC.costs) waits.push(loadCosts());
  if (!pcVendors() && shell.loadVendors) waits.push(shell.loadVendors());
  await Promise.all(waits);
  return true;
}

// "Add to parts list": the part's card, filled in from what is known.
async function openTypedPart(name) {
  const n = String(name || "").trim();
  if (!n || !(await tpReady())) return;
  const have = pcFindByName(PC.doc, "part", n);
  if (have) return pcEdit("part", have.id);
  const k = typedKnown(PC.costs, PC.picks, n, {});
  return pcEdit("part", null, { name: n, desc: "", no: k.no, quick: k.quick, price: k.price, cost: k.cost, vendorId: k.vendorId, from: k.from });
}

// Carries known parts onto the price list, the costs and the vendors file, one save each. Gives
// the entries with the cost and vendor they were given, or null when the price list save failed.
async function tpCarry(entries) {
  const ok = await changeParts((d) => typedOntoParts(d, entries.map((e) => Object.assign(e, { id: "" })), myName(), () => pcStamp()));
  if (!ok) return null;
  // Each try ran on the list it saved, so the entries hold that save's ids.
  let costSet = [];
  if (PC.costs && pcCan.costEdit()) {
    const probe = costsNorm(JSON.parse(JSON.stringify(PC.costs)));
    if (typedOntoCosts(probe, entries).length || entries.some((e) => PC.costs.typed.part[e.key])) {
      let set = [];
      if (await changeCosts((c) => (set = typedOntoCosts(c, entries)), "", true)) costSet = set;
    }
  }
  let vendorSet = [];
  const vd = pcVendors();
  if (vd && pcCan.vendorEdit() && typedOntoVendors(vdNorm(JSON.parse(JSON.stringify(vd))), entries).length) {
    let set = [];
    if (await shell.changeVendors((d) => (set = typedOntoVendors(d, entries)), "", true)) vendorSet = set;
  }
  return entries.map((e) => ({ e, costSet: costSet.includes(e), vendorSet: vendorSet.includes(e) }));
}

// "➕ Add it now" on a purchase order line: true when the part is on the price list afterwards.
async function addTypedPart(name, extra) {
  const n = String(name || "").trim();
  if (!n || !(await tpReady())) return false;
  const entry = typedKnown(PC.costs, PC.picks, n, extra || {});
  const done = await tpCarry([entry]);
  if (!done) return false;
  const { e, costSet, vendorSet } = done[0];
  const m = typedAddedMessage(e, costSet, vendorSet ? shell.vdName(e.vendorId) : "");
  pcRedraw();
  toast(h("span", {}, m.before, h("b", {}, e.name), m.after));
  return true;
}

// New parts of a saved purchase order: the lines the screen found on neither list, once per name.
async function poAutoAddParts(lines, savedPOs, edited) {
  if (!(await tpReady(true))) return [];
  const entries = poTypedEntries(lines, savedPOs, edited, PC.costs, PC.picks);
  if (!entries.length) return [];
  const done = await tpCarry(entries);
  if (!done) return [];
  pcRedraw();
  return done.map(({ e }) => ({ name: e.name, key: e.key, no: e.no, quick: e.quick, cost: e.cost, vendorId: e.vendorId, from: e.from, price: e.price, id: e.id }));
}

// A purchase order line's cost: its own typed cost, else the typed entry's.
function poTypedCost(line) {
  return typedLineCost(line, PC.costs);
}

// One muted line of what a purchase order recorded with a typed-in part; null without an entry.
function typedInfoHtml(name) {
  const t = PC.costs && PC.costs.typed.part[String(name || "").trim().toLowerCase()];
  if (!t || typeof t !== "object") return null;
  const vendor = t.vendorId ? shell.vdName(t.vendorId) : "";
  const bits = [t.no ? "Part # " + t.no : "", t.quick ? "Quick # " + t.quick : "", typeof t.cost === "number" ? "our cost " + money(t.cost) : "",
    vendor ? "\u{1F3EA} " + vendor : "", t.from ? "from " + t.from : ""].filter(Boolean);
  return bits.length ? h("div", { class: "muted typedinfo" }, bits.join(" \u00b7 ")) : null;
}
