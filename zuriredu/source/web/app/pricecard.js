// The price list item card: everything about one part, labor item, service call or key type on
// one card - its price-list fields, the shop's own cost (or profit and overhead share) and the
// vendor it is bought from. A save writes the price list, then the costs, then the vendors file,
// each only when something of it changed and each through its own conflict-retrying save. Once the
// price list took a new item the card holds that item's id, so saving again after a partial
// failure only does what is left.

const PC_PART_PH = "e.g. Door closer";

function pcCardClose() {
  document.querySelectorAll(".pccard").forEach((c) => c.remove());
}

// The card's boxes as the card opened them (and as they were last saved).
function pcCardValues(sec, item, seed, costs, vd) {
  const it = item || {};
  const s = seed || {};
  const rate = sec === "labor" || sec === "service";
  const cost = item ? ctOwn(costs, sec, item) : typeof s.cost === "number" ? s.cost : null;
  const def = keyTypeOf(PC.doc, null);
  const hasKeys = pcList(PC.doc, "key").length > 0;
  const vendorOk = (v) => !!v && !!vd && vd.vendors.some((x) => x && x.id === v);
  const vendor = item ? (vd && vd[sec] ? vd[sec][item.id] || "" : "") : vendorOk(s.vendorId) ? s.vendorId : "";
  return {
    name: String(it.name || s.name || ""), desc: String(it.desc || s.desc || ""), no: String(it.no || s.no || ""), hot: String(it.hot || s.quick || ""),
    unit: String(it.unit || ""), price: priceBox(item ? it.price : s.price), isDef: sec === "key" && (item ? !!def && def.id === item.id : !hasKeys),
    cost: rate ? "" : priceBox(cost), pct: rate && item && ctOwn(costs, sec, item) !== null ? String(ctOwn(costs, sec, item)) : "", vendor,
  };
}

async function pcEdit(sec, id, seed) {
  if (!PC.doc) await loadParts();
  if (!PC.doc) return toast(PC.error || "The price list isn't loaded - try again.", "bad");
  const S = PC_SECTIONS[sec];
  const item = id ? pcList(PC.doc, sec).find((it) => it.id === id) : null;
  if (id && !item) return toast("That item isn't on the price list any more.", "bad");
  const waits = [];
  if (pcCan.costs() && !PC.costs) waits.push(loadCosts());
  if (pcCan.vendors(sec) && !pcVendors() && shell.loadVendors) waits.push(shell.loadVendors());
  await Promise.all(waits);
  pcCardClose();
  const word = S.word.toLowerCase();
  const rate = sec === "labor" || sec === "service";
  const card = { id: id || "", newId: "", seed: seed || null };
  const partsEdit = pcCan.edit();
  const showCosts = pcCan.costs();
  const costEdit = pcCan.costEdit() && !!PC.costs;
  const vd = pcCan.vendors(sec) ? pcVendors() : null;
  const vendorEdit = !!vd && pcCan.vendorEdit();
  let saved = pcCardValues(sec, item, seed, PC.costs, vd);
  if (!item) saved = Object.assign({}, saved, { name: "", desc: "", no: "", hot: "", unit: "", price: "", cost: "", pct: "", vendor: "", isDef: false });
  const start = pcCardValues(sec, item, seed, PC.costs, vd);

  const msg = h("p", { class: "msgline bad", id: "pcMsg", role: "alert" });
  // A new card stays open to typing, so that its save can say why nothing is added.
  const fieldsOff = !partsEdit && !!item;
  const box = (idName, value, attrs) => h("input", Object.assign({ type: "text", id: idName, value, autocomplete: "off", disabled: fieldsOff }, attrs || {}));
  const f = {
    name: box("pcName", start.name, { placeholder: rate ? S.namePh : sec === "key" ? "e.g. Restricted key" : PC_PART_PH }),
    desc: box("pcDesc", start.desc),
    no: sec === "part" || sec === "key" ? box("pcNo", start.no) : null,
    hot: sec === "part" ? box("pcHot", start.hot) : null,
    unit: rate ? box("pcUnit", start.unit, { placeholder: S.unitPh, list: "pcUnits" }) : null,
    price: box("pcPrice", start.price, { inputmode: "decimal", placeholder: "0.00" }),
    isDef: sec === "key" ? h("input", { type: "checkbox", id: "pcIsDefault", checked: start.isDef, disabled: fieldsOff }) : null,
    cost: showCosts && !rate ? h("input", { type: "text", id: "pcCost", value: start.cost, inputmode: "decimal", disabled: !costEdit, autocomplete: "off" }) : null,
    pct: showCosts && rate ? h("input", { type: "text", id: "pcPct", value: start.pct, inputmode: "decimal", disabled: !costEdit, autocomplete: "off",
      placeholder: ctDef(PC.costs, sec) !== null ? ctDef(PC.costs, sec) + " (default)" : "e.g. 40" }) : null,
    vendor: vd ? h("select", { id: "pcVendor", disabled: !vendorEdit }, h("option", { value: "" }, "\u2014 No vendor \u2014"),
      vd.vendors.filter((v) => v && v.id).map((v) => h("option", { value: v.id, selected: v.id === start.vendor }, String(v.name || "")))) : null,
  };
  const live = h("p", { class: "muted", id: "pcLive" });
  const showLive = () => {
    const price = priceIn(f.price.value);
    if (rate) {
      const p = f.pct ? pctIn(f.pct.value || (ctDef(PC.costs, sec) ?? "")) : null;
      live.textContent = typeof price === "number" && !Number.isNaN(price) && typeof p === "number" && !Number.isNaN(p)
        ? "Profit / overhead " + money(pcRound((price * p) / 100)) + " \u00b7 our cost " + money(price - pcRound((price * p) / 100))
        : "Profit / overhead and our cost show when there's a price and a %.";
    } else {
      const c = f.cost ? priceIn(f.cost.value) : null;
      live.textContent = price && !Number.isNaN(price) && typeof c === "number" && !Number.isNaN(c)
        ? "Profit " + money(price - c) + " \u00b7 margin " + qaMargin(price - c, price) : "Profit and margin show when there's a price and our cost.";
    }
  };
  for (const el of [f.price, f.cost, f.pct]) if (el) el.addEventListener("input", showLive);
  showLive();
  const field = (label, el) => (el ? h("label", { class: "field" }, h("span", {}, label), el) : null);
  const platforms = sec === "key" && item ? pcPlatformsOf(item.id) : [];

  const sub = item && item.added ? "Added " + fmtD(item.added) + " by " + String(item.by || "") :
    seed ? "Added from the field" + (seed.from ? " (" + seed.from + ")" : "") + " - check the part #, our cost and vendor, then \u2713 Add part." :
      "Everything for this " + word + " on one card.";
  const mayChange = partsEdit || costEdit || vendorEdit;
  const saveBtn = mayChange ? h("button", { type: "submit", class: "btn primary", id: "pcSave" }, item ? "\u2713 Save" : "\u2713 Add " + word) : null;
  const read = () => ({
    name: f.name.value.trim(), desc: f.desc.value.trim(), no: f.no ? f.no.value.trim() : "", hot: f.hot ? f.hot.value.trim() : "",
    unit: f.unit ? f.unit.value.trim() : "", price: f.price.value, isDef: f.isDef ? f.isDef.checked : false,
    cost: f.cost ? f.cost.value : "", pct: f.pct ? f.pct.value : "", vendor: f.vendor ? f.vendor.value : saved.vendor,
  });

  const save = async (e) => {
    e.preventDefault();
    msg.textContent = "";
    const v = read();
    const err = pcCardCheck(v, { sec, id: card.id, doc: PC.doc, costEdit, partsEdit });
    if (err) {
      msg.textContent = err;
      return;
    }
    saveBtn.disabled = true;
    try {
      if (!(await pcCardSave(sec, card, v, saved, { partsEdit, costEdit, vendorEdit, msg }))) return;
    } finally {
      saveBtn.disabled = false;
    }
    saved = v;
    pcCardClose();
    pcRedraw();
    toast(card.seed && sec === "part" && !item ? pcMsg("Added ", v.name, " to the parts list.") : pcMsg(item ? "Saved " : "Added ", v.name, "."));
  };

  const remove = item && partsEdit ? h("button", { type: "button", class: "btn", id: "pcRemove", onclick: () => pcCardRemove(sec, item, { costEdit, vendorEdit }) }, "\u{1F5D1} Remove") : null;
  const form = h("form", { class: "card", onsubmit: save, style: { width: "min(720px, 96vw)", maxHeight: "92vh", overflow: "auto" } },
    h("h3", {}, item ? S.icon + " " + String(item.name || "") : "New " + word, h("button", { class: "x", type: "button", onclick: pcCardClose, title: "Close" }, "\u2715")),
    h("p", { class: "muted" }, sub),
    h("fieldset", {}, h("legend", {}, "\u{1F4B2} Pricing"),
      field(S.word === "Key type" ? "Key type" : S.word + " name", f.name), field("Description", f.desc),
      field("Part # / SKU", f.no), field("Quick #", f.hot), field("Unit", f.unit), field(rate ? "Price" : "Price (each)", f.price),
      f.isDef ? h("label", {}, f.isDef, " Default key type") : null,
      platforms.length ? h("p", { class: "muted" }, "Platforms set to it: " + platforms.join(", ")) : null,
      h("datalist", { id: "pcUnits" }, PC_UNITS.map((u) => h("option", { value: u })))),
    showCosts ? h("fieldset", {}, h("legend", {}, "\u{1F4CA} Our cost ", h("span", { class: "muted" }, "(dispatch computers only)")),
      PC.costsError ? h("p", { class: "msgline bad" }, PC.costsError) : [field(rate ? "Profit / overhead %" : "Our cost (each)", f.cost || f.pct), live]) : null,
    vd ? h("fieldset", {}, h("legend", {}, "\u{1F4E6} Purchase orders"), field("Vendor", f.vendor),
      h("p", { class: "muted" }, "A new purchase order for this " + word + " goes to this vendor. ",
        h("a", { href: "#", onclick: (ev) => { ev.preventDefault(); pcCardClose(); ui.settingsPage = "vendors"; showTab("settings"); } }, "Settings > Vendors"))) : null,
    msg,
    h("div", { class: "row" }, remove, h("button", { type: "button", class: "btn", id: "pcCancel", onclick: pcCardClose }, "Cancel"), saveBtn));
  const sheet = h("div", { class: "sheet pccard", role: "dialog", "aria-label": item ? String(item.name || "") : "New " + word,
    style: { alignItems: "center", justifyContent: "center" } }, form);
  sheet.addEventListener("keydown", (e) => {
    if (e.key === "Escape") pcCardClose();
    else if (e.key === "Enter" && e.target.tagName === "INPUT" && e.target.type !== "checkbox" && saveBtn) {
      e.preventDefault();
      saveBtn.click();
    }
  });
  document.body.appendChild(sheet);
  f.name.focus();
  return sheet;
}

// Steps 2 to 5 of a save; false (with the card's message) when a step failed.
async function pcCardSave(sec, card, v, was, o) {
  const pricing = ["name", "desc", "no", "hot", "unit", "isDef"].some((k) => v[k] !== was[k]) || priceIn(v.price) !== priceIn(was.price);
  const isNew = !card.id;
  if (o.partsEdit && (isNew || pricing)) {
    if (isNew && !card.newId) card.newId = uid();
    const id = card.id || card.newId;
    const price = priceIn(v.price);
    const seed = card.seed;
    const stamp = { added: new Date().toISOString(), by: myName() + (seed ? " (from " + (seed.from || "the field") + ")" : "") };
    const ok = await changeParts((d) => pcApplyCard(d, sec, id, Object.assign({}, v, { price }), { isNew, wasDefault: was.isDef, seed, stamp }));
    if (!ok) return false;
    card.id = id;
  }
  const id = card.id;
  const rate = sec === "labor" || sec === "service";
  const costNow = rate ? pctIn(v.pct) : priceIn(v.cost);
  const costWas = rate ? pctIn(was.pct) : priceIn(was.cost);
  if (o.costEdit && id && costNow !== costWas) {
    const ok = await changeCosts((c) => {
      if (costNow === null) delete c[sec][id];
      else c[sec][id] = costNow;
    });
    if (!ok) {
      o.msg.textContent = "The price was saved, but our cost was not - try \u2713 Save again.";
      Object.assign(was, pcPricingOf(v));
      return false;
    }
    Object.assign(was, pcPricingOf(v), { cost: v.cost, pct: v.pct });
  }
  if (o.vendorEdit && id && v.vendor !== was.vendor) {
    const ok = await shell.changeVendors((d) => {
      if (v.vendor) d[sec][id] = v.vendor;
      else delete d[sec][id];
    }, "", true);
    if (!ok) {
      o.msg.textContent = "The price was saved, but the vendor was not - try \u2713 Save again.";
      Object.assign(was, pcPricingOf(v), { cost: v.cost, pct: v.pct });
      return false;
    }
  }
  const typedKey = card.seed && sec === "part" ? String(card.seed.name || "").trim().toLowerCase() : "";
  if (typedKey && o.costEdit && PC.costs && PC.costs.typed.part[typedKey]) await changeCosts((c) => delete c.typed.part[typedKey], "", true);
  return true;
}

// The Pricing section's values of a card's reading, to mark them saved.
function pcPricingOf(v) {
  return { name: v.name, desc: v.desc, no: v.no, hot: v.hot, unit: v.unit, price: v.price, isDef: v.isDef };
}

// "🗑 Remove": the item, then its cost entry and its vendor entry.
async function pcCardRemove(sec, item, o) {
  const name = String(item.name || "");
  if (!confirm('Remove "' + name + '" from ' + PC_SECTIONS[sec].where + "? Invoices, quotes and purchase orders that already used it are not changed.")) return;
  if (!(await changeParts((d) => pcRemoveItem(d, sec, item.id)))) return;
  if (o.costEdit && PC.costs && PC.costs[sec] && item.id in PC.costs[sec]) await changeCosts((c) => delete c[sec][item.id], "", true);
  const vd = pcVendors();
  if (o.vendorEdit && vd && vd[sec] && item.id in vd[sec]) await shell.changeVendors((d) => delete d[sec][item.id], "", true);
  pcCardClose();
  pcRedraw();
  toast(pcMsg("Removed ", name, "."));
}
