// Purchase orders and work orders at the key shop: linking a PO to a work order of its customer
// from the PO's editor, and a PO (or a stock PO the job waits on) from the work order's page.
// Saved links go through POST /api/po/link and /api/po/stockjob; the server names who acted.

// A modal sheet: {body, close}.
function poksSheet(label) {
  const body = el("div", {});
  const dlg = el("dialog", { class: "card posheet", "aria-label": label }, body);
  const close = () => (dlg.open && dlg.close(), dlg.remove());
  dlg.addEventListener("cancel", close);
  document.body.appendChild(dlg);
  dlg.showModal();
  return { body, close };
}

// Posts a link; the error sentence, or "" once made (the POs are read again).
async function poksPost(route, body) {
  let res;
  try {
    res = await api(route, { method: "POST", body: Object.assign({ by: deskName() || SHOP_WHO }, body) });
  } catch (e) {
    return "Not saved: " + (e && e.message ? e.message : "no connection");
  }
  const j = await answerJSON(res.clone()).catch(() => null);
  if (!res.ok) return str(j && j.error) || "Not saved.";
  await poksLoad();
  return "";
}

// The shared dialogs (polinkui.js) with the key shop's hook values: a new PO keeps the pick on
// screen (without a customer any work order, taking its customer too); from the work order the
// customer's POs and the stock ones in two groups, a stock PO taking this job on or off.
function poksLinkWO() {
  const ed = ui.po.ed;
  const w = ed.w;
  if (w.id && ed.dirty) return toast("Save the purchase order first, then link it to a work order.", true);
  WPOL.poLink(w, poksLabel(w));
}

const woLinkPODlg = (o) => WPOL.woLink(o);

WPOL.hooks = {
  h: el,
  sheet: (label) => poksSheet(label),
  orders: () => data.orders,
  poCands: (w, q, customer) => POR.poWOCands(w, data.orders, q, customer),
  woLine: (o) => "#" + orderNo(o) + " \u00b7 " + str(o.type) + " \u00b7 " + (str(o.created) ? localDay(o.created) : "") + " \u00b7 " + orderLabel(o.status),
  details: (o) => [str(o.type), orderLabel(o.status), str(o.created) ? "taken " + localDay(o.created) : "", str(o.due) ? "needed by " + str(o.due) : "",
    str(o.tech) || "Key shop", isObj(o.caller) ? str(o.caller.name) : "", str(o.po), str(o.notes).slice(0, 400)].filter(Boolean).join(" \u00b7 "),
  searchHint: "Search #, type, notes, caller",
  newLinks: true,
  pickNew(w, o, anyOrder) {
    const ed = ui.po.ed;
    if (o && anyOrder) {
      if (o.systemId) w.systemId = o.systemId;
      else w.cust = { name: str(isObj(o.cust) && o.cust.name) };
    }
    Object.assign(w, { orderId: o ? o.id : "", orderNo: o ? orderNo(o) : "" });
    WPOE.changed(true);
    ed.msg = o ? ["Work order ", el("b", {}, "#" + orderNo(o)), " - linked when you save the purchase order."] : "Work order taken off.";
    ed.bad = false;
    render();
  },
  linkPO: (w, orderId) => poksPost("/api/po/link", { id: w.id, orderId }),
  linked(w, o) {
    const p = (shopPO.pos || []).find((x) => x.id === w.id);
    poksOpen(p ? poksWork(p) : w, o ? "Purchase order " + w.id + " linked to work order #" + orderNo(o) + "." : "Purchase order " + w.id + " unlinked from its work order.");
  },
  woCustomer(o) {
    const s = orderSys(o);
    return s ? str(s.customer) : str(isObj(o.cust) && o.cust.name);
  },
  woCands: (o, q) => POKS.woLinkGroups(o, shopPO.pos || [], q, WPOL.hooks.woCustomer(o)),
  allToggle: false,
  woRow: (x) => [el("b", {}, x.po.id), " \u00b7 " + (str(x.po.vendorName) || "no vendor") + " \u00b7 " + POR.pstn(x.po.status).label + " \u2014 " + x.where],
  async woPick(o, x) {
    const msg = await poksPost(x.route, x.body);
    if (!msg) render();
    return { msg };
  },
};

// The work order's purchase orders (its own and the stock ones it waits on), in its quotes and
// purchase orders card.
function orderPOsHTML(o) {
  const mine = (shopPOs() || []).filter((p) => POR.poOrderIds(p).includes(o.id));
  return shopPOs() === null ? '<p class="muted">Loading the purchase orders\u2026</p>' : !mine.length ? '<p class="muted">No purchase orders for this work order yet.</p>'
    : "<ul>" + mine.map((p) => '<li><a href="#" data-wo-po="' + esc(p.id) + '">' + esc(p.id) + "</a> \u00b7 " + esc(str(p.vendorName) || "no vendor") + ' <span class="pill ' + POR.pstn(p.status).cls + '">' +
      esc(POR.pstn(p.status).label) + "</span></li>").join("") + "</ul>";
}

// The open order page's purchase order list, drawn again in place when the POs are read.
function fillOrderPOs(o) {
  const box = o && document.getElementById("woPOList");
  if (!box) return;
  box.innerHTML = orderPOsHTML(o);
  bindPOLinks(box);
}

// "📦 Make PO": the editor filled in from the order's keys and parts, linked to it.
function woMakePO(o) {
  if (ui.po.ed && ui.po.ed.dirty && !confirm("Leave the purchase order on screen without saving?")) return;
  const s = orderSys(o);
  const holder = keyHolderOf(s);
  const w = poksWork(POKS.poFromOrder(o, s, (sym) => (holder ? shownSym(holder, stdSym(holder, sym)) : sym)));
  // The editor's boxes show typed text: the quantities go in as such.
  for (const l of w.lines) l.qty = textOf(l.qty) || "1";
  poksOpen(w, "\u{1F4E6} New purchase order from order #" + orderNo(o) + " - pick the vendor (or leave it empty for one PO per vendor) and save it.");
  ui.po.ed.dirty = true;
}

// Each listed PO opens in the editor.
const bindPOLinks = (box) => $$("[data-wo-po]", box).forEach((a) => a.addEventListener("click", (ev) => {
  ev.preventDefault();
  const p = (shopPO.pos || []).find((x) => x.id === a.dataset.woPo);
  if (p) poksOpen(poksWork(p));
}));

function bindOrderPOs(main, o) {
  bindPOLinks(main);
  $("#woMakePO", main)?.addEventListener("click", () => woMakePO(o));
  $("#woLinkPO", main)?.addEventListener("click", async () => {
    if (shopPO.pos === null) await poksLoad();
    woLinkPODlg(o);
  });
}


// A stock PO's "Jobs waiting on this stock": each job (number, customer and type, removable) and
// the dialog that picks them; the choice is saved with the purchase order.
const poksOrderCust = (o) => {
  const s = orderSys(o);
  return s ? poksSysLabel(s) : str(isObj(o.cust) && o.cust.name);
};

function poksJobsBox(w) {
  const jobs = w.forOrders.map((id) => orderById(id) || { id, no: id });
  return el("div", { id: "poJobsBox" }, el("h4", {}, "Jobs waiting on this stock"),
    jobs.length ? el("ul", {}, ...jobs.map((o) => el("li", { "data-job": o.id }, "#" + orderNo(o) + " \u00b7 " + [poksOrderCust(o), str(o.type)].filter(Boolean).join(" \u00b7 ") + " ",
      el("button", { type: "button", class: "btn small", "data-drop-job": o.id, title: "Take it off", onclick: () => ((w.forOrders = w.forOrders.filter((id) => id !== o.id)), WPOE.changed(true)) }, "\u2715"))))
      : el("p", { class: "muted" }, "None - for the shelf only. Link the work orders waiting on these parts and they wait under \u{1F4E6} Parts ordered until the parts are received."),
    el("button", { type: "button", class: "btn", id: "poJobs", onclick: () => poksJobsDlg() }, "\u{1F517} " + (jobs.length ? "Add / change jobs" : "Link jobs waiting on it")));
}

function poksJobsDlg() {
  const ed = ui.po.ed;
  const w = ed.w;
  const title = "\u{1F517} Jobs waiting on " + (w.id || "this stock order");
  const d = poksSheet(title);
  const st = { q: "", picked: w.forOrders.slice() };
  const draw = () => {
    const rows = POKS.stockJobCands(data.orders, st.picked, st.q, poksOrderCust);
    d.body.replaceChildren(el("h3", {}, title),
      el("p", { class: "muted" }, "Tick every work order waiting on these parts. They stay under \u{1F4E6} Parts ordered until the parts are received."),
      el("input", { type: "search", id: "poJobsSearch", placeholder: "Search #, type, notes, PO, caller, customer", value: st.q,
        oninput: (e) => ((st.q = e.target.value), draw(), document.getElementById("poJobsSearch").focus()) }),
      el("div", { id: "poJobsList" }, ...rows.map((o) => el("label", { class: "check", "data-job": o.id },
        el("input", { type: "checkbox", checked: st.picked.includes(o.id), onchange: (e) => ((st.picked = e.target.checked ? st.picked.concat([o.id]) : st.picked.filter((x) => x !== o.id)), draw()) }),
        " #" + orderNo(o) + " \u00b7 " + [poksOrderCust(o), str(o.type)].filter(Boolean).join(" \u00b7 ")))),
      el("p", { id: "poJobsCount" }, POKS.jobsPicked(st.picked.length)),
      el("div", { class: "row" }, el("button", { type: "button", class: "btn", onclick: d.close }, "Cancel"),
        el("button", { type: "button", class: "btn primary", id: "poJobsDone", onclick: () => {
          d.close();
          w.forOrders = st.picked;
          WPOE.changed(true);
          ed.msg = ["Jobs waiting on it: ", el("b", {}, String(st.picked.length)), " - saved when you save the purchase order."];
          ed.bad = false;
          render();
        } }, "Done")));
  };
  draw();
}
