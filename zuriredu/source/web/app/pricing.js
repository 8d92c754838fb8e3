// Settings > Pricing: the price list (zuriredu/parts.json), the shop's own costs (costs.json) and
// the vendor of each part and key type, one list per section, with the names typed in on jobs
// that are not on the list yet. The page's copies of the price list and the costs live here, with
// their loads and their saves: each save applies its change to a copy of the loaded document and
// sends the revision it read; a newer document gets the same change again, three tries.

const PC = {
  doc: null, rev: "", picks: null, error: "", loading: null,
  costs: null, costsRev: "", costsError: "", costsLoading: null,
  sec: "part", search: { part: "", labor: "", service: "", key: "" }, needsDraw: false,
};
const PC_NO_SERVER = "Run TessaryZuriredu to edit the price list.";

// What the operator may do on the page.
const pcCan = {
  edit: () => can("parts", "edit"),
  costs: () => hasServer && can("costs"),
  costEdit: () => hasServer && can("costs", "edit"),
  vendors: (sec) => (sec === "part" || sec === "key") && (can("povendors") || can("vendors")),
  vendorEdit: () => can("povendors", "edit") || can("vendors", "edit"),
};

const pcOnPricing = () => ui.tab === "settings" && ui.settingsPage === "pricing";

// A message with the name in bold.
function pcMsg(before, name, after) {
  return h("span", {}, before, h("b", {}, name), after);
}

// The pick lists answer with its four lists and price maps always there.
function pcPicksNorm(j) {
  const o = j && typeof j === "object" ? j : {};
  const out = { prices: o.prices && typeof o.prices === "object" ? o.prices : {} };
  for (const k of ["parts", "labor", "service", "key"]) out[k] = Array.isArray(o[k]) ? o[k].filter((x) => typeof x === "string") : [];
  return out;
}

// The screens that show the price list draw again when it changes.
function pcRedraw(quiet) {
  if (pcOnPricing() && !(quiet && typing())) return renderKeepFocus();
  if (pcOnPricing() && quiet) {
    PC.needsDraw = true;
    return;
  }
  // Elsewhere the shell's background redraw waits until the cursor leaves its field.
  if (["customers", "quotes"].includes(ui.tab)) shell.bgRender();
}

// The price list and the typed-in lists, one load at a time.
function loadParts() {
  if (!hasServer) {
    PC.error = PC_NO_SERVER;
    return Promise.resolve();
  }
  if (PC.loading) return PC.loading;
  PC.loading = (async () => {
    try {
      const res = await api("/api/parts");
      const j = res.ok ? await res.clone().json().catch(() => null) : null;
      if (j && typeof j.rev === "string") Object.assign(PC, { doc: partsNorm(j.data), rev: j.rev, error: "" });
      else PC.error = "Could not load the price list: " + (await errText(res));
      const f = await api("/api/fieldparts");
      PC.picks = pcPicksNorm(f.ok ? await f.json().catch(() => null) : null);
    } finally {
      PC.loading = null;
    }
    pcRedraw();
  })();
  return PC.loading;
}

function loadCosts() {
  if (!hasServer) return Promise.resolve();
  if (PC.costsLoading) return PC.costsLoading;
  PC.costsLoading = (async () => {
    try {
      const res = await api("/api/costs");
      const j = res.ok ? await res.clone().json().catch(() => null) : null;
      if (j && typeof j.rev === "string") Object.assign(PC, { costs: costsNorm(j.data), costsRev: j.rev, costsError: "" });
      else PC.costsError = "Could not load your costs: " + (await errText(res));
    } finally {
      PC.costsLoading = null;
    }
    pcRedraw();
  })();
  return PC.costsLoading;
}

// The vendors file as Settings > Vendors loaded it, or null.
function pcVendors() {
  return shell.vendorsDoc ? shell.vendorsDoc() : null;
}

// Loads what the page needs and the operator may see: the costs and the vendors file.
function pcNeedDocs(sec) {
  if (pcCan.costs() && !PC.costs && !PC.costsError) loadCosts();
  if (pcCan.vendors(sec || "part") && !pcVendors() && shell.loadVendors) shell.loadVendors().then(() => pcRedraw());
}

const PC_PARTS_DOC = {
  route: "/api/parts", norm: partsNorm, done: pcRedraw, get: () => PC.doc, rev: () => PC.rev, set: (d, r) => Object.assign(PC, { doc: d, rev: r }),
  failed: "The price list was not saved: ", again: "The price list was not saved - try again.",
};
const PC_COSTS_DOC = {
  route: "/api/costs", norm: costsNorm, done: pcRedraw, get: () => PC.costs, rev: () => PC.costsRev, set: (d, r) => Object.assign(PC, { costs: d, costsRev: r }),
  stamp: (d) => Object.assign(d, { updated: new Date().toISOString(), by: myName() }),
  failed: "Your costs were not saved: ", again: "Your costs were not saved - try again.",
};

function changeParts(change, message, quiet) {
  return saveSettingsDoc(PC_PARTS_DOC, change, message, quiet);
}

function changeCosts(change, message, quiet) {
  return saveSettingsDoc(PC_COSTS_DOC, change, message, quiet);
}

// {id, added, by} of a new item.
function pcStamp(suffix) {
  return { id: uid(), added: new Date().toISOString(), by: myName() + (suffix || "") };
}

// The lock platforms set to a key type.
function pcPlatformsOf(ktId) {
  const specs = data.specs && typeof data.specs === "object" ? Object.values(data.specs) : [];
  return specs.filter((s) => s && typeof s === "object" && s.keyType === ktId).map((s) => String(s.name || "")).filter(Boolean);
}

// The Customers screen's key type choice for one key system (null while the price list loads).
function custKeyTypeHtml(sys, edit, choose) {
  if (!PC.doc) {
    if (!PC.error) loadParts();
    return null;
  }
  const kts = pcList(PC.doc, "key");
  if (!kts.length) return h("p", { class: "muted", id: "custKeyType" }, "\u{1F511} Key type: no key types priced yet (Settings > Pricing > Keys) - key orders aren't invoiced automatically.");
  const priced = (k) => String(k.name || "") + (typeof k.price === "number" ? " - " + money(k.price) + " each" : " (no price set)");
  const def = keyTypeOf(PC.doc, null);
  const sel = h("select", { name: "keyType", id: "custKeyType", disabled: !edit },
    h("option", { value: "", selected: !sys.keyType }, "Default: " + priced(def)),
    kts.slice().sort((a, b) => String(a.name || "").localeCompare(String(b.name || ""))).map((k) => h("option", { value: k.id, selected: sys.keyType === k.id }, priced(k))));
  sel.addEventListener("change", () => choose(sel.value));
  return h("label", { class: "field" }, h("span", {}, "\u{1F511} Key type ", h("span", { class: "muted" }, "- what this customer's key orders are invoiced at")), sel);
}

SETTINGS_PAGES.push({ key: "pricing", label: "Pricing", icon: "\u{1F4B2}", section: "parts", aliases: ["costs", "partvendors"], draw: (el) => drawPricing(el) });

function drawPricing(el) {
  el.appendChild(h("h2", {}, "Pricing"));
  if (!hasServer) {
    el.appendChild(h("p", { class: "warn" }, PC_NO_SERVER));
    return;
  }
  if (PC.error) {
    el.appendChild(h("div", { class: "card" }, h("p", { class: "msgline bad", id: "pcError" }, PC.error),
      h("button", { type: "button", class: "btn", onclick: () => { PC.error = ""; loadParts(); renderKeepFocus(); } }, "Try again")));
    return;
  }
  if (!PC.doc) {
    el.appendChild(h("p", { class: "muted" }, "Loading the price list\u2026"));
    loadParts();
    return;
  }
  pcNeedDocs(PC.sec);
  if (!pcCan.edit()) el.appendChild(shell.viewOnly("Settings > Pricing"));
  el.appendChild(h("nav", { class: "row pcsecs", "aria-label": "Price list sections" }, PC_SECTION_KEYS.map((s) =>
    h("button", { type: "button", class: "btn" + (s === PC.sec ? " on" : ""), "data-sec": s, onclick: () => { PC.sec = s; render(); } },
      PC_SECTIONS[s].icon + " " + PC_SECTIONS[s].label + " ", h("span", { class: "count" }, String(pcList(PC.doc, s).length))))));
  el.appendChild(pcListCard(PC.sec));
  if (PC.sec !== "key") el.appendChild(pcFieldCard(PC.sec));
}

// The add button's and the starter button's words.
function pcAddLabel(sec) {
  return sec === "part" ? "+ Add part" : sec === "key" ? "+ Add key type" : "+ Add " + PC_SECTIONS[sec].one;
}

function pcStarterLabel(sec) {
  if (sec === "part") return "Add common locksmith parts";
  if (sec === "key") return "Start with common key types";
  return "Start with the common " + PC_SECTIONS[sec].title.toLowerCase() + " (" + PC_STARTERS[sec].length + ")";
}

// A row's cells of cost and margin (with cost permission and the costs loaded).
function pcCostCells(sec, it) {
  const price = typeof it.price === "number" ? it.price : null;
  if (sec === "labor" || sec === "service") {
    const own = ctOwn(PC.costs, sec, it);
    const def = ctDef(PC.costs, sec);
    const p = own !== null ? own : def;
    return [h("td", { class: "num" }, own !== null ? own + "%" : def !== null ? def + "% (def.)" : "\u2014"),
      h("td", { class: "num" }, price !== null && p !== null ? money(price - pcRound((price * p) / 100)) : "\u2014")];
  }
  const c = ctOwn(PC.costs, sec, it);
  return [h("td", { class: "num" }, c !== null ? money(c) : "\u2014"),
    h("td", { class: "num" }, price && c !== null ? qaMargin(price - c, price) : "\u2014")];
}

function pcListCard(sec) {
  const S = PC_SECTIONS[sec];
  const edit = pcCan.edit();
  const showCosts = pcCan.costs() && !!PC.costs;
  const vd = pcCan.vendors(sec) ? pcVendors() : null;
  const all = pcList(PC.doc, sec);
  const card = h("div", { class: "card", id: "pcList" });
  const hint = "price" + (pcCan.costs() ? ", our cost" : "") + (pcCan.vendors(sec) ? ", vendor" : "");
  card.appendChild(h("div", { class: "row" },
    h("button", { type: "button", class: "btn primary", id: "pcAdd", onclick: () => pcEdit(sec, null) }, pcAddLabel(sec)),
    !all.length ? h("button", { type: "button", class: "btn", id: "pcStarters", disabled: !edit, onclick: () => pcStarters(sec) }, pcStarterLabel(sec)) : null,
    h("span", { class: "muted" }, "\u270F\uFE0F Edit any line for its " + hint + " - everything on one card.")));
  const search = PC.search[sec] || "";
  const q = search.trim().toLowerCase();
  const fields = sec === "part" ? ["name", "desc", "no", "hot"] : sec === "key" ? [] : ["name", "desc", "unit"];
  const items = all.filter((it) => !q || fields.some((f) => String(it[f] || "").toLowerCase().includes(q)))
    .sort((a, b) => String(a.name || "").localeCompare(String(b.name || "")));
  const head = h("div", { class: "row" }, h("h3", {}, S.title + " (" + all.length + ")"));
  if (sec !== "key") {
    const box = h("input", { type: "search", id: "pcSearch", "data-k": "pcSearch-" + sec, placeholder: "Search", value: search, autocomplete: "off" });
    box.addEventListener("input", () => {
      PC.search[sec] = box.value;
      renderKeepFocus();
    });
    head.appendChild(box);
  }
  card.appendChild(head);
  if (showCosts && (sec === "labor" || sec === "service")) card.appendChild(pcDefaultPct(sec));
  if (sec === "key") {
    card.appendChild(h("p", { class: "muted" }, "Each lock platform is set to a key type in Tessary Bitwell. A key order marked ready there is invoiced automatically: " +
      "every key at the price of the key type for the customer's platform, plus sales tax unless the customer is tax exempt. Platforms not set to a key type use the default."));
  }
  if (!items.length) {
    card.appendChild(h("p", { class: "muted", id: "pcEmpty" }, pcEmptyText(sec, all.length > 0)));
    if (!all.length && (sec === "labor" || sec === "service")) {
      card.appendChild(h("p", { class: "muted" }, "Until the office adds " + S.title.toLowerCase() + ", the phones offer the built-in list without prices; " +
        "then they offer this list with its prices, plus the names typed on jobs."));
    }
  } else {
    const cols = [sec === "key" ? "Default" : null, sec === "key" ? "Key type" : S.word, sec === "part" ? "Part # / SKU" : null, sec === "part" ? "Quick #" : null,
      sec === "key" ? "Part # / SKU" : null, sec === "labor" || sec === "service" ? "Unit" : null, "Price",
      ...(showCosts ? (sec === "labor" || sec === "service" ? ["Profit / ovh.", "Our cost"] : ["Our cost", "Margin"]) : []),
      vd ? "Vendor" : null, sec === "key" ? "Platforms" : null, ""].filter((c) => c !== null);
    card.appendChild(h("table", { class: "grid", id: "pcTable" }, h("thead", {}, h("tr", {}, cols.map((c) => h("th", {}, c)))),
      h("tbody", {}, items.map((it) => pcRow(sec, it, { edit, showCosts, vd })))));
    if (sec === "key" && all.some((k) => typeof k.price !== "number")) {
      card.appendChild(h("p", { class: "warn" }, "Key types with no price put the keys on the invoice at $0.00 - fill in a price."));
    }
  }
  return card;
}

function pcEmptyText(sec, searched) {
  const S = PC_SECTIONS[sec];
  if (sec === "part") return searched ? "No parts match." :
    "No parts yet. Add them above (or start with the common locksmith parts) - technicians see them on their phones under What was done > Parts.";
  if (sec === "key") return "No key types yet. Add them above, or start with the common ones. Until there is at least one, key orders are not invoiced automatically.";
  return searched ? "Nothing matches." : "No " + S.title.toLowerCase() + " priced yet. Add them above, or start with the common ones.";
}

function pcRow(sec, it, o) {
  const cells = [];
  const def = keyTypeOf(PC.doc, null);
  if (sec === "key") {
    const pick = h("input", { type: "radio", name: "pcDefault", checked: !!def && def.id === it.id, disabled: !o.edit, "data-default": it.id,
      "aria-label": "Default: " + String(it.name || "") });
    pick.addEventListener("change", () => changeParts((d) => (d.defaultKeyType = it.id), pcMsg("Default key type: ", it.name, ".")));
    cells.push(h("td", { class: "pcdefault" }, pick));
  }
  cells.push(h("td", {}, h("b", {}, String(it.name || "")), it.desc ? h("div", { class: "muted" }, String(it.desc)) : null));
  if (sec === "part") cells.push(h("td", {}, String(it.no || "")), h("td", {}, String(it.hot || "")));
  if (sec === "key") cells.push(h("td", {}, String(it.no || "")));
  if (sec === "labor" || sec === "service") cells.push(h("td", {}, String(it.unit || "")));
  cells.push(h("td", { class: "num" }, typeof it.price === "number" ? money(it.price) : "\u2014"));
  if (o.showCosts) cells.push(...pcCostCells(sec, it));
  if (o.vd) cells.push(h("td", {}, shell.vdName(o.vd[sec][it.id]) || ""));
  if (sec === "key") cells.push(h("td", {}, pcPlatformsOf(it.id).join(", ") || "\u2014"));
  cells.push(h("td", { class: "pcbtns" },
    h("button", { type: "button", class: "btn", "data-edit": it.id, onclick: () => pcEdit(sec, it.id) }, "\u270F\uFE0F Edit"),
    h("button", { type: "button", class: "btn", title: "Remove", "data-remove": it.id, disabled: !o.edit, onclick: () => pcRowRemove(sec, it) }, "\u2715")));
  return h("tr", { class: "click", "data-item": it.id, onclick: (e) => {
    if (e.target.closest("button,input")) return;
    pcEdit(sec, it.id);
  } }, cells);
}

// Row ✕: the item leaves the price list only; its cost and vendor entries stay.
function pcRowRemove(sec, it) {
  const name = String(it.name || "");
  let q;
  if (sec === "key") {
    const n = pcPlatformsOf(it.id).length;
    q = 'Remove key type "' + name + '"?' + (n ? " " + n + " platform" + (n === 1 ? " is" : "s are") + " set to it in Tessary Bitwell - they will use the default key type." : "") +
      " Invoices already made are not changed.";
  } else {
    q = 'Remove "' + name + '" from ' + (sec === "part" ? "the parts list" : PC_SECTIONS[sec].title.toLowerCase()) + "? Invoices that already used it are not changed.";
  }
  if (!confirm(q)) return;
  changeParts((d) => pcRemoveItem(d, sec, it.id), pcMsg("Removed ", name, "."));
}

function pcStarters(sec) {
  let msg = "";
  changeParts((d) => (msg = pcAddStarters(d, sec, () => pcStamp()))).then((ok) => ok && toast(msg));
}

// The default profit / overhead percentage of labor or service calls.
function pcDefaultPct(sec) {
  const def = ctDef(PC.costs, sec);
  const box = h("input", { type: "text", id: "pcDefPct", "data-k": "pcDefPct-" + sec, value: def === null ? "" : String(def), disabled: !pcCan.costEdit(), inputmode: "decimal", autocomplete: "off" });
  box.addEventListener("change", () => {
    const p = pctIn(box.value);
    if (Number.isNaN(p)) return toast("Type a percentage from 0 to 100.", "bad");
    changeCosts((c) => {
      if (p === null) delete c[sec + "Default"];
      else c[sec + "Default"] = p;
    }, "", true);
  });
  return h("label", { class: "field" }, h("span", {}, "Default profit / overhead %"), box);
}

// ---- Added from the field ----

const PC_PICK_LIST = { part: "parts", labor: "labor", service: "service" };

function pcFieldNames(sec) {
  const onList = new Set(pcList(PC.doc, sec).map((it) => String(it.name || "").trim().toLowerCase()));
  const hidden = new Set((PC.doc[PC_SECTIONS[sec].hidden] || []).map((n) => String(n).trim().toLowerCase()));
  const names = (PC.picks ? PC.picks[PC_PICK_LIST[sec]] : []).filter((n) => !onList.has(n.trim().toLowerCase()));
  return { shown: names.filter((n) => !hidden.has(n.trim().toLowerCase())), hidden: names.filter((n) => hidden.has(n.trim().toLowerCase())) };
}

function pcFieldCard(sec) {
  const { shown, hidden } = pcFieldNames(sec);
  const edit = pcCan.edit();
  const card = h("div", { class: "card", id: "pcField" }, h("h3", {}, "Added from the field"));
  const rowOf = (name, isHidden) => h("div", { class: "pcfield", "data-typed": name },
    h("div", {}, h("b", {}, name), " ", h("span", { class: "muted" }, fieldPriceText(fieldPriceOf(PC.picks, sec, name))),
      sec === "part" && typeof typedInfoHtml === "function" ? typedInfoHtml(name) : null),
    h("div", { class: "row" }, isHidden
      ? h("button", { type: "button", class: "btn", disabled: !edit, onclick: () => changeParts((d) => pcUnhide(d, sec, name), pcMsg("Shown again: ", name, ".")) }, "Show again")
      : [h("button", { type: "button", class: "btn primary", disabled: !edit, onclick: () => pcTakeOver(sec, name) }, sec === "part" ? "Add to parts list" : "Add to list"),
        h("button", { type: "button", class: "btn", disabled: !edit, onclick: () => changeParts((d) => pcHide(d, sec, name), pcMsg("Hidden from the phones: ", name, ".")) }, "Hide")],
    h("button", { type: "button", class: "btn", disabled: !edit, onclick: () => pcDeleteTyped(sec, name) }, "\u{1F5D1} Delete")));
  if (!shown.length) card.appendChild(h("p", { class: "muted" }, "None right now."));
  for (const n of shown) card.appendChild(rowOf(n, false));
  if (hidden.length) card.appendChild(h("details", { id: "pcHidden" }, h("summary", {}, hidden.length + " hidden"), hidden.map((n) => rowOf(n, true))));
  return card;
}

// "Add to list" (labor and service calls) adds at once at the remembered price; parts open a card.
function pcTakeOver(sec, name) {
  if (sec === "part") return openTypedPart(name);
  const fp = fieldPriceOf(PC.picks, sec, name);
  const price = fp && Number(fp.price) > 0 ? Math.round(Number(fp.price)) : null;
  let added = false;
  changeParts((d) => {
    added = !pcFindByName(d, sec, name);
    const st = pcStamp(PC_FROM_FIELD);
    if (added) pcListOf(d, sec).push({ id: st.id, name, desc: "", unit: "", price, added: st.added, by: st.by });
    pcUnhide(d, sec, name);
  }).then((ok) => {
    if (!ok || !added) return;
    toast(price !== null ? pcMsg("Added ", name, " at " + money(price) + ".") : pcMsg("Added ", name, " - give it a price in the list."));
  });
}

async function pcDeleteTyped(sec, name) {
  const what = PC_SECTIONS[sec].what;
  if (!confirm('Delete "' + name + '" from ' + what + " added from the field?\n\nNobody is offered it any more - here or on the technicians' phones. " +
    "Invoices and quotes that already used it are not changed. If someone types it in again on a job, it comes back.")) return;
  const res = await api("/api/customtasks/delete", { method: "POST", body: { cat: sec, name } });
  if (!res.ok) {
    const why = res.headers.get("X-WD-Offline") ? "Tessary Zuriredu isn't reachable" : await errText(res);
    return toast("Not deleted: " + why, "bad");
  }
  PC.picks = pcPicksNorm(await res.json().catch(() => null));
  const key = name.trim().toLowerCase();
  const hiddenList = PC.doc[PC_SECTIONS[sec].hidden];
  if (Array.isArray(hiddenList) && hiddenList.some((n) => String(n).trim().toLowerCase() === key)) await changeParts((d) => pcUnhide(d, sec, name), "", true);
  pcRedraw();
  toast(pcMsg("Deleted ", name, "."));
}

// Each revision poll reads the price list again while Pricing, Customers or Quotes is shown, and
// the costs while Pricing or Quotes is shown.
async function pcPoll() {
  if (!hasServer) return;
  const pricing = pcOnPricing();
  if (PC.doc && !PC.loading && (pricing || ["customers", "quotes"].includes(ui.tab))) {
    const res = await api("/api/parts");
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (j && typeof j.rev === "string" && j.rev && j.rev !== PC.rev) {
      Object.assign(PC, { doc: partsNorm(j.data), rev: j.rev });
      pcRedraw(true);
    }
  }
  if (PC.costs && !PC.costsLoading && (pricing || ui.tab === "quotes")) {
    const res = await api("/api/costs");
    const j = res.ok ? await res.json().catch(() => null) : null;
    if (j && typeof j.rev === "string" && j.rev !== PC.costsRev) {
      Object.assign(PC, { costs: costsNorm(j.data), costsRev: j.rev });
      pcRedraw(true);
    }
  }
}

// The poll is the shell's; the price list rides on each one that got through.
{
  const takeRevs = shell.takeRevs;
  shell.takeRevs = async function (j) {
    await takeRevs.call(shell, j);
    await pcPoll().catch(() => {});
  };
}

// A quiet save draws the page again at the next moment nobody is typing.
setInterval(() => {
  if (PC.needsDraw && pcOnPricing() && !typing()) {
    PC.needsDraw = false;
    renderKeepFocus();
  }
}, 1000);
