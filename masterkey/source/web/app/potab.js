// The "📦 PO's" tab: the suite's purchase orders as the key shop orders keys, blanks and parts,
// without what concerns costs and accounting. The rules are the office's (POR, poedrules.js) with
// the key shop's form of them (POKS, poshop.js); saves go through POST /api/po with the revision
// the editor opened and one request id per editor.

ui.po = { chip: "open", q: "", ed: null };
const poks = { vendors: null, vErr: "", err: "", loading: null };

async function poksLoad() {
  if (!hasServer) return;
  if (poks.loading) return poks.loading;
  poks.loading = (async () => {
    try {
      const res = await api("/api/pos");
      const j = res.ok ? await answerJSON(res) : null;
      if (!res.ok) throw new Error(await answerError(res));
      shopPO.pos = (j && Array.isArray(j.pos) ? j.pos : []).filter(isObj);
      poks.err = "";
    } catch (e) {
      poks.err = "Could not load purchase orders: " + (e && e.message ? e.message : e);
    }
    if (poks.vendors === null) {
      try {
        const res = await api("/api/vendors");
        if (!res.ok) throw new Error(await answerError(res));
        const j = await answerJSON(res);
        const d = j && isObj(j.data) ? j.data : {};
        poks.vendors = (Array.isArray(d.vendors) ? d.vendors : []).filter(isObj).sort((a, b) => str(a.name).localeCompare(str(b.name)));
        poks.vErr = "";
      } catch (e) {
        poks.vErr = "Could not load the vendors: " + (e && e.message ? e.message : e);
      }
    }
  })().finally(() => (poks.loading = null));
  return poks.loading;
}

// The editor's work copy: the office's, with a stock PO's waiting jobs as their ids.
const poksWork = (p) => Object.assign(POR.poEdWork(p), { forOrders: POR.poOrderIds({ forOrders: isObj(p) ? p.forOrders : [] }) });
const poksVendors = () => poks.vendors || [];
const poksMtl = (w, l) => POR.poMtlOn(w, l, poksVendors());
const poksSys = (w) => (!w.forStock && w.systemId ? sysById(w.systemId) : null);
const poksSysLabel = (s) => str(s.customer) + (str(s.site) ? " - " + str(s.site) : "");

// Who a PO is for, as the list shows it.
function poksLabel(p) {
  if (p.forStock === true) {
    const jobs = (Array.isArray(p.forOrders) ? p.forOrders : []).map((f) => (isObj(f) ? str(f.no || f.id) : str(f))).filter(Boolean);
    return "\u{1F3EC} For stock (office inventory)" + (jobs.length ? " \u00b7 for " + jobs.length + ": " + jobs.map((n) => "#" + n).join(", ") : "");
  }
  const s = p.systemId ? sysById(p.systemId) : null;
  if (s) return poksSysLabel(s);
  return str(isObj(p.cust) && p.cust.name) || "Shop stock / no customer";
}

function poksListHTML() {
  const head = '<div class="card" id="poHead"><h2>Purchase orders</h2><div class="row"><button type="button" class="btn primary" id="poNew">+ New purchase order</button></div></div>';
  if (poks.err && shopPO.pos === null) return head + '<div class="card"><p class="bad" id="poErr">' + esc(poks.err) + "</p></div>";
  if (shopPO.pos === null) return head + '<p class="muted">Loading\u2026</p>';
  const all = shopPO.pos;
  const chips = POKS.HOOKS.chips.map(([k, label]) => '<button type="button" class="chip' + (ui.po.chip === k ? " on" : "") + '" data-po-chip="' + k + '" aria-pressed="' + (ui.po.chip === k) + '">' +
    esc(label + " (" + all.filter((p) => POKS.poChip(k, p)).length + ")") + "</button>").join("");
  const q = ui.po.q.trim().toLowerCase();
  const rows = all.filter((p) => POKS.poChip(ui.po.chip, p)).filter((p) => !q || POR.poLaneMatch(p, q, poksLabel(p)) || str(p.createdBy).toLowerCase().includes(q));
  const today = ymd();
  const body = rows.map((p) => {
    const st = POR.pstn(p.status);
    const late = str(p.neededBy) && str(p.neededBy) < today && POKS.poChip("open", p);
    const parts = (Array.isArray(p.lines) ? p.lines : []).filter(isObj).map((l) => str(l.text) + (Number(l.qty) !== 1 ? " \u00d7" + POKS.qtyText(l) : "")).join(", ");
    return '<tr class="link" data-po="' + esc(p.id) + '"><td><b>' + esc(p.id) + "</b></td><td>" + esc(str(p.vendorName) || "\u2014") + "</td><td>" + esc(poksLabel(p)) +
      (str(p.quoteNo) ? " \u{1F4DD} " + esc(p.quoteNo) : "") + (str(p.orderNo) ? " \u{1F6E0} #" + esc(p.orderNo) : "") + "</td><td>" + esc(parts) + '</td><td><span class="pill ' + st.cls + '">' + esc(st.label) +
      "</span></td><td" + (late ? ' class="bad"' : "") + ">" + esc(str(p.neededBy)) + "</td><td>" + esc(str(p.createdBy)) + (str(p.created) ? '<div class="muted small">' + esc(localDay(p.created)) + "</div>" : "") + "</td></tr>";
  }).join("");
  const empty = all.length ? "No purchase orders here." : "No purchase orders yet. Use <b>+ New purchase order</b> to make one.";
  return head + '<div class="card" id="poList"><div class="row">' + chips + '<input type="search" id="poSearch" placeholder="Search PO #, vendor, customer, part" aria-label="Search purchase orders" value="' + esc(ui.po.q) + '"></div>' +
    (rows.length ? '<table class="list"><thead><tr>' + POKS.HOOKS.columns.map((c) => "<th>" + esc(c) + "</th>").join("") + "</tr></thead><tbody>" + body + '</tbody></table><p class="muted">' + rows.length + " shown</p>"
      : '<p class="muted" id="poEmpty">' + empty + "</p>") + "</div>";
}

function poksOpen(w, msg, bad) {
  ui.po.ed = { w, dirty: false, rid: uid(), msg: msg || "", bad: !!bad, busy: false };
  if (ui.tab !== "pos") showTab("pos");
  else render();
}

// Key line texts follow their fields, with the high-security ones by the vendor.
function poksKeyTexts(w) {
  for (const l of w.lines) if (l.kind === "key") l.text = POKS.keyText(l, poksMtl(w, l));
}

function poksLineHTML(w, l, i) {
  const box = (k, attrs) => '<input data-l="' + i + '" data-k="' + k + '" aria-label="' + esc(k) + '" value="' + esc(str(l[k])) + '"' + (attrs || "") + ">";
  const drop = '<td><button type="button" class="btn small" data-po-drop="' + i + '" title="Remove the line">\u2715</button></td>';
  if (l.kind !== "key") {
    const onList = ((dlState.priceList && dlState.priceList.parts) || []).some((p) => isObj(p) && str(p.name).trim().toLowerCase() === str(l.text).trim().toLowerCase());
    const need = !onList && str(l.text).trim() && !str(l.no).trim();
    return '<tr data-line="' + i + '"><td>' + box("text", ' list="poPartList"') + "</td><td>" +
      box("no", need ? ' class="need" placeholder="Type the part #" title="This part isn\'t on the parts list - type its part # for the vendor"' : "") + "</td><td>" + box("quick") + "</td><td>" +
      box("qty", ' type="number" min="0" step="any" style="width:5em"') + "</td><td>" + box("note") + "</td>" + drop + "</tr>";
  }
  const cut = l.keyCut === "cut";
  const sel = (k, opts) => '<select data-l="' + i + '" data-k="' + k + '" aria-label="' + k + '">' + opts.map(([v, t]) => '<option value="' + v + '"' + (str(l[k]) === v ? " selected" : "") + ">" + esc(t) + "</option>").join("") + "</select>";
  const extra = cut ? box("keyNo", ' placeholder="Key # (stamp)"') + box("code", ' placeholder="Code / reg #"')
    : sel("unit", [["each", "each"], ["box", "by the box"]]) + (l.unit === "box" ? " box of " + box("perBox", ' placeholder="50" style="width:4em"') : "");
  const mtl = poksMtl(w, l) ? '<div class="row mtl">' + [["mtlSystem", "System"], ["mtlKeymark", "Keymark"], ["mtlProfile", "Profile"], ["mtlStamp", "Stamping"]]
    .map(([k, label]) => box(k, ' placeholder="' + label + '"')).join("") + "</div>" : "";
  return '<tr data-line="' + i + '" class="keyline"><td colspan="3">' + sel("keyCut", [["cut", "\u{1F511} Cut key"], ["blank", "\u{1F511} Blank keys"]]) + " " +
    box("blank", ' list="poBlankList" placeholder="Key blank / keyway"') + " " + extra + mtl + '<div class="muted small" data-key-text="' + i + '">' + esc(l.text) + "</div></td><td>" +
    box("qty", ' type="number" min="0" step="any" style="width:5em"') + "</td><td>" + box("note") + "</td>" + drop + "</tr>";
}

function poksButtonsHTML(w, ed) {
  const b = (id, label, primary, extra) => '<button type="button" class="btn' + (primary ? " primary" : "") + '" id="' + id + '"' + (ed.busy ? " disabled" : "") + (extra || "") + ">" + label + "</button>";
  const link = w.forStock ? "" : b("poLinkWO", w.orderId ? "Change work order" : "\u{1F517} Link to work order");
  if (!w.id) return b("poSave", "\u{1F4BE} Save purchase order", true) + b("poSaveSend", "\u{1F4E8} Save &amp; send PO") + link;
  let out = b("poSave", "\u{1F4BE} Save changes", ed.dirty) + link;
  if (w.status === "draft" || w.status === "ordered") out += b("poEmail", "\u2709\uFE0F Email to vendor");
  if (w.status === "draft") out += b("poOrdered", "\u{1F6D2} Mark as ordered");
  if (w.status === "draft" || w.status === "ordered") out += b("poReceived", "\u{1F4E5} Parts received");
  if (w.status === "cancel") out += b("poReopen", "\u21BA Reopen");
  else out += b("poCancel", "\u2717 Cancel", false, w.status === "received" ? ' disabled title="The parts were received - it can\'t be cancelled"' : "");
  return out + b("poPrintBtn", "\u{1F5A8} Print for the vendor");
}

function poksEditorHTML() {
  const ed = ui.po.ed;
  const w = ed.w;
  const st = POR.pstn(w.status);
  const vendors = poksVendors();
  const v = vendors.find((x) => x.id === w.vendorId) || null;
  const opts = '<option value="">' + (w.id ? "\u2014 Not picked \u2014" : "By each part's vendor (one PO per vendor)") + "</option>" +
    vendors.map((x) => '<option value="' + esc(x.id) + '"' + (x.id === w.vendorId ? " selected" : "") + ">" + esc(x.name) + "</option>").join("") +
    (w.vendorId && !v ? '<option value="' + esc(w.vendorId) + '" selected>' + esc((w.vendorName || w.vendorId) + " (removed)") + "</option>" : "");
  const contact = v ? [str(v.contact), str(v.phone), str(v.email), str(v.account) ? "Account # " + str(v.account) : ""].filter(Boolean).join(" \u00b7 ") : "";
  const vNote = poks.vErr ? '<p class="bad">' + esc(poks.vErr) + "</p>" : poks.vendors && !vendors.length ? '<p class="muted">No vendors set up yet - add them in Tessary Zuriredu &gt; Settings &gt; Purchase orders.</p>' : "";
  const sys = poksSys(w);
  const cust = w.forStock
    ? '<div id="poStock"><b>\u{1F3EC} For stock</b> <button type="button" class="btn small" id="poPickCust">\u2715 Pick a customer instead</button></div>'
    : '<div><input id="poCust" aria-label="Customer" list="poCustList" value="' + esc(sys ? poksSysLabel(sys) : str(w.cust && w.cust.name)) + '"> <button type="button" class="btn small" id="poForStock">\u{1F3EC} For stock</button>' +
      '<datalist id="poCustList">' + data.systems.filter((s) => isObj(s) && !s.deleted).map((s) => '<option value="' + esc(poksSysLabel(s)) + '">').join("") + "</datalist>" +
      '<div class="muted small">' + (sys ? "\u2713 Customer on file" : str(w.cust && w.cust.name) ? "Not on file" : "No customer picked - search, or \u{1F3EC} For stock") + " \u00b7 for your records, never shown to the vendor</div></div>";
  const pl = dlState.priceList || {};
  const parts = (Array.isArray(pl.parts) ? pl.parts : []).filter(isObj);
  const blanks = POKS.blankChoices(pl.keyTypes, parts, data.systems.filter(isObj).map((s) => s.keyway));
  const lists = '<datalist id="poPartList">' + parts.map((p) => '<option value="' + esc(p.name) + '">' + esc(p.no ? "#" + p.no : "") + "</option>").join("") + "</datalist>" +
    '<datalist id="poBlankList">' + blanks.map((b) => '<option value="' + esc(b.value) + '">' + esc(b.label) + "</option>").join("") + "</datalist>";
  const from = w.quoteNo || w.orderNo ? "<p>" + (w.quoteNo ? "From quote " + esc(w.quoteNo) + " " : "") + (w.orderNo ? '<a href="#" data-open-order="' + esc(w.orderId) + '">\u00b7 work order #' + esc(w.orderNo) + "</a>" : "") + "</p>" : "";
  const hist = w.history.slice().reverse().map((e) => "<div>" + esc(localDay(e.at)) + " \u00b7 " + esc(str(e.by)) + " - " + esc(str(e.note)) + "</div>").join("");
  return '<div class="card" id="poEditor"><div class="row"><button type="button" class="btn" id="poBack">\u2190 All purchase orders</button><h2>' +
    (w.id ? "\u{1F4E6} " + esc(w.id) + ' <span class="pill ' + st.cls + '">' + esc(st.label) + "</span>" : "New purchase order") + '</h2><span class="muted" id="poDirty">' + (ed.dirty ? "Not saved yet." : "") + "</span></div>" +
    '<label>Vendor <select id="poVendor" aria-label="Vendor">' + opts + "</select></label>" + (contact ? '<div class="muted small">' + esc(contact) + "</div>" : "") + vNote +
    "<label>Customer</label>" + cust + (w.forStock ? poksJobsHTML(w) : "") + from + "<h3>Parts &amp; keys</h3>" + lists +
    '<table class="list" id="poLines"><thead><tr><th>Part / key</th><th>Part #</th><th>Quick #</th><th>Qty</th><th>Note</th><th></th></tr></thead><tbody>' + w.lines.map((l, i) => poksLineHTML(w, l, i)).join("") + "</tbody></table>" +
    '<div class="row"><button type="button" class="btn" id="poAddPart">+ Add a part</button><button type="button" class="btn" id="poAddKey">+ Add a key</button></div>' +
    '<div class="row"><label>Needed by <input type="date" data-f="neededBy" id="poNeeded" value="' + esc(w.neededBy) + '"></label><label>Vendor order / confirmation # <input data-f="vendorRef" id="poRef" value="' + esc(w.vendorRef) + '"></label></div>' +
    '<label>Notes <textarea data-f="notes" id="poNotes">' + esc(w.notes) + "</textarea></label>" +
    '<div class="row" id="poButtons">' + poksButtonsHTML(w, ed) + "</div>" + (ed.msg ? '<p class="msg ' + (ed.bad ? "bad" : "good") + '" id="poMsg">' + ed.msg + "</p>" : "") + "</div>" +
    (hist ? '<div class="card" id="poHistory"><h3>History</h3>' + hist + "</div>" : "");
}

function poksChanged() {
  const ed = ui.po.ed;
  ed.dirty = true;
  ed.msg = "";
  const n = $("#poDirty");
  if (n) n.textContent = "Not saved yet.";
}

function poksBindEditor(main) {
  const ed = ui.po.ed;
  const w = ed.w;
  const redraw = () => (poksChanged(), render());
  // On the editor's card, which every draw makes anew (the main area stays).
  const card = $("#poEditor", main);
  card.addEventListener("input", (ev) => {
    const t = ev.target;
    if (t.dataset.f) w[t.dataset.f] = t.value;
    else if (t.dataset.l !== undefined && t.tagName === "INPUT") {
      const l = w.lines[Number(t.dataset.l)];
      l[t.dataset.k] = t.value;
      if (l.kind === "key") {
        l.text = POKS.keyText(l, poksMtl(w, l));
        const shown = $('[data-key-text="' + t.dataset.l + '"]', main);
        if (shown) shown.textContent = l.text;
      }
    } else return;
    poksChanged();
  });
  card.addEventListener("change", (ev) => {
    const t = ev.target;
    if (t.tagName !== "SELECT" || t.dataset.l === undefined) return;
    const l = w.lines[Number(t.dataset.l)];
    if (t.dataset.k === "keyCut" && t.value === "cut") POKS.toCut(l, poksSys(w));
    else l[t.dataset.k] = t.value;
    poksKeyTexts(w);
    redraw();
  });
  $("#poBack", main).addEventListener("click", () => {
    if (ed.dirty && !confirm("Leave without saving?")) return;
    ui.po.ed = null;
    render();
  });
  $("#poVendor", main).addEventListener("change", (ev) => {
    w.vendorId = ev.target.value;
    const v = poksVendors().find((x) => x.id === w.vendorId);
    w.vendorName = v ? str(v.name) : w.vendorId ? w.vendorName : "";
    poksKeyTexts(w);
    redraw();
  });
  $("#poCust", main)?.addEventListener("change", (ev) => {
    const t = ev.target.value.trim();
    const s = data.systems.filter(isObj).find((x) => poksSysLabel(x) === t || str(x.customer).trim().toLowerCase() === t.toLowerCase());
    const next = s ? { systemId: s.id, cust: {} } : { systemId: "", cust: t ? { name: t.slice(0, 120) } : {} };
    // The box also reports a change as a redraw takes it away; the same pick draws nothing.
    if (next.systemId === w.systemId && str(next.cust.name) === str(w.cust && w.cust.name)) return;
    Object.assign(w, next);
    redraw();
  });
  $("#poForStock", main)?.addEventListener("click", () => (Object.assign(w, { forStock: true, systemId: "", cust: {} }), redraw()));
  $("#poPickCust", main)?.addEventListener("click", () => ((w.forStock = false), redraw()));
  $("#poAddPart", main).addEventListener("click", () => (w.lines.push({ text: "", no: "", quick: "", qty: 1, note: "" }), redraw()));
  $("#poAddKey", main).addEventListener("click", () => (w.lines.push(POKS.newKey(poksSys(w))), poksKeyTexts(w), redraw()));
  $$("[data-po-drop]", main).forEach((b) => b.addEventListener("click", () => (w.lines.splice(Number(b.dataset.poDrop), 1), redraw())));
  $$("[data-open-order]", main).forEach((a) => a.addEventListener("click", (ev) => (ev.preventDefault(), openOrder(a.dataset.openOrder))));
  const on = (id, fn) => $("#" + id, main)?.addEventListener("click", fn);
  on("poSave", () => poksSave());
  on("poLinkWO", () => poksLinkWO());
  on("poJobs", () => poksJobsDlg());
  $$("[data-drop-job]", main).forEach((b) => b.addEventListener("click", () => ((w.forOrders = w.forOrders.filter((id) => id !== b.dataset.dropJob)), redraw())));
  on("poSaveSend", () => poksSaveSend());
  on("poOrdered", () => poksSave("ordered"));
  on("poReceived", () => poksSave("received"));
  on("poReopen", () => poksSave("draft", "Reopened"));
  on("poCancel", () => {
    const why = prompt("Cancel " + w.id + "? Why? (optional)", "");
    if (why !== null) poksSave("cancel", why.trim());
  });
  on("poEmail", () => (ed.dirty ? toast("Save first, then email.", true) : poksMail(shopPO.pos.find((p) => p.id === w.id) || w)));
  on("poPrintBtn", () => (ed.dirty ? toast("Save first, then print.", true) : window.open("/api/po.pdf?id=" + encodeURIComponent(w.id), "_blank")));
}

// Saves the work copy; gives the POs answered, or null after saying why.
async function poksSave(status, note) {
  const ed = ui.po.ed;
  const w = ed.w;
  const fail = (m) => ((ed.msg = esc(m)), (ed.bad = true), (ed.busy = false), render(), null);
  if (!w.lines.some((l) => str(l.text).trim())) return fail("Add at least one part or key.");
  poksKeyTexts(w);
  ed.busy = true;
  const body = POR.poSaveBody(w, { status, statusNote: note, rid: ed.rid, by: deskName() || SHOP_WHO, mtlOn: (l) => poksMtl(w, l) });
  if (w.forStock) body.forOrders = w.forOrders.slice();
  let res;
  try {
    res = await api("/api/po", { method: "POST", body });
  } catch (e) {
    return fail("Not saved: " + (e && e.message ? e.message : "no connection"));
  }
  const j = await answerJSON(res.clone()).catch(() => null);
  const pos = j && Array.isArray(j.pos) ? j.pos.filter(isObj) : [];
  if (res.status === 409) {
    await poksLoad();
    const fresh = pos[0] || (shopPO.pos || []).find((p) => p.id === w.id);
    if (fresh) return poksOpen(poksWork(fresh), esc(str(j && j.error) || "Not saved."), true), null;
    return fail(str(j && j.error) || "Not saved.");
  }
  if (!res.ok || !pos.length) return fail(str(j && j.error) || (!res.ok && (await answerError(res))) || "Not saved.");
  await poksLoad();
  const msg = esc(POR.poSavedMsg(pos));
  if (pos.length === 1) poksOpen(poksWork(pos[0]), msg);
  else {
    ui.po.ed = null;
    toast(msg);
    render();
  }
  return pos;
}

// Saves, then mails each PO answered, the next once the one before closes.
async function poksSaveSend() {
  const ed = ui.po.ed;
  if (!ed.w.lines.some((l) => str(l.text).trim())) return ((ed.msg = "Add at least one part or key."), (ed.bad = true), render());
  const pos = await poksSave();
  if (!pos) return;
  for (const p of pos) await poksMail((shopPO.pos || []).find((x) => x.id === p.id) || p);
}

// The vendor's e-mail for a PO through the send dialog; settles once the dialog closes.
async function poksMail(po) {
  const json = (url) => api(url).then((r) => (r.ok ? r.json() : null)).catch(() => null);
  const [texts, company, docEmail] = await Promise.all([json("/api/emailtext"), json("/api/company"), json("/api/docemail")]);
  const profile = (company && company.data) || {};
  const vendor = poksVendors().find((v) => v.id === po.vendorId) || null;
  const draft = po.status === "draft";
  const values = POKS.mailValues(po, vendor, { day: localDay, company: MailText.mailSignature(profile, "").split("\n")[0], signature: MailText.mailSignature(profile, str(docEmail && docEmail.email)) });
  const text = MailText.mailText(texts && texts.data, "po", values);
  return new Promise((resolve) => {
    bwMailWindow({ title: "Email purchase order " + po.id + " to the vendor", to: str(vendor && vendor.email), subject: text.subject, body: text.body,
      attachments: [{ url: "/api/po.pdf?id=" + encodeURIComponent(po.id), name: po.id + ".pdf" }], po: po.id, poMail: { id: po.id, draft, vendor },
      sent: "Purchase order " + po.id + (draft ? " (marked as ordered)" : ""), onSent: () => poksLoad().then(() => ui.tab === "pos" && bgRender()), onClose: () => resolve() });
  });
}

SCREENS.pos = {
  draw(main) {
    if (!hasServer) return void (main.innerHTML = '<p class="msg">Run ' + POKS.HOOKS.server + " to see purchase orders.</p>");
    if ((shopPO.pos === null || poks.vendors === null) && !poks.loading && !poks.err && !poks.vErr) poksLoad().then(() => ui.tab === "pos" && render());
    if (!dlState.priceList && !dlState.loading) dlLoad().then(() => ui.tab === "pos" && bgRender());
    if (ui.po.ed) {
      main.innerHTML = poksEditorHTML();
      return poksBindEditor(main);
    }
    main.innerHTML = poksListHTML();
    $("#poNew", main).addEventListener("click", () => poksOpen(poksWork({})));
    $$("[data-po-chip]", main).forEach((b) => b.addEventListener("click", () => ((ui.po.chip = b.dataset.poChip), render())));
    $("#poSearch", main)?.addEventListener("input", (ev) => {
      ui.po.q = ev.target.value;
      render();
      const box = $("#poSearch");
      if (box) (box.focus(), box.setSelectionRange(box.value.length, box.value.length));
    });
    $$("tr[data-po]", main).forEach((r) => r.addEventListener("click", () => {
      const p = (shopPO.pos || []).find((x) => x.id === r.dataset.po);
      if (p) poksOpen(poksWork(p));
    }));
  },
  count: () => (shopPO.pos || []).filter((p) => p.status === "draft").length,
};

// The tab's badge is drawn with the other tab marks (tabmarks.js); this tells them of its changes.
HOOKS.unsaved = HOOKS.unsaved || {};
HOOKS.unsaved.pos = () => !!(ui.po && ui.po.ed && ui.po.ed.dirty);
