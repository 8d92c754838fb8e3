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

const poksOrderLine = (o) => "#" + orderNo(o) + " \u00b7 " + str(o.type) + " \u00b7 " + (str(o.created) ? localDay(o.created) : "") + " \u00b7 " + orderLabel(o.status);

// The editor's "🔗 Link to work order": a new PO keeps the pick on screen (without a customer it
// takes the order's too); a saved one posts it.
function poksLinkWO() {
  const ed = ui.po.ed;
  const w = ed.w;
  if (w.id && ed.dirty) return toast("Save the purchase order first, then link it to a work order.", true);
  const label = w.id ? w.id : "this new purchase order";
  const d = poksSheet("Link " + label + " to a work order");
  const st = { q: "", msg: "", open: "" };
  const noCust = !w.id && !w.forStock && !w.systemId && !str(w.cust && w.cust.name);
  const cands = (q) => {
    if (!noCust) return POR.poWOCands(w, data.orders, q, poksLabel(w));
    const all = data.orders.filter((o) => isObj(o) && o.status !== "cancel").sort((a, b) => str(b.created).localeCompare(str(a.created)));
    const t = q.trim().toLowerCase();
    const list = all.filter((o) => !t || [o.no, o.type, o.notes, o.po, isObj(o.caller) ? o.caller.name : ""].some((v) => str(v).toLowerCase().includes(t))).slice(0, 60);
    return { list, empty: !all.length ? "No work orders yet." : list.length ? "" : "No work orders match \"" + q.trim() + "\"." };
  };
  const pick = async (o) => {
    if (!w.id) {
      if (o && noCust) {
        if (o.systemId) w.systemId = o.systemId;
        else w.cust = { name: str(isObj(o.cust) && o.cust.name) };
      }
      Object.assign(w, { orderId: o ? o.id : "", orderNo: o ? orderNo(o) : "" });
      d.close();
      WPOE.changed(true);
      ed.msg = o ? ["Work order ", el("b", {}, "#" + orderNo(o)), " - linked when you save the purchase order."] : "Work order taken off.";
      ed.bad = false;
      return render();
    }
    st.msg = await poksPost("/api/po/link", { id: w.id, orderId: o ? o.id : "" });
    if (st.msg) return draw();
    d.close();
    const p = (shopPO.pos || []).find((x) => x.id === w.id);
    poksOpen(p ? poksWork(p) : w, o ? "Purchase order " + w.id + " linked to work order #" + orderNo(o) + "." : "Purchase order " + w.id + " unlinked from its work order.");
  };
  const draw = () => {
    const every = cands("");
    const r = every.list.length > 6 ? cands(st.q) : every;
    const rows = r.list.map((o) => el("div", { class: "row", "data-wo": o.id },
      el("button", { type: "button", class: "btn small", title: "Details", onclick: () => ((st.open = st.open === o.id ? "" : o.id), draw()) }, "\u25B8"),
      el("button", { type: "button", class: "btn", "data-link-wo": o.id, onclick: () => pick(o) }, poksOrderLine(o) + (o.id === w.orderId ? " \u00b7 linked now" : "")),
      st.open === o.id ? el("div", { class: "muted small" }, [str(o.type), orderLabel(o.status), str(o.created) ? "taken " + localDay(o.created) : "", str(o.due) ? "needed by " + str(o.due) : "",
        str(o.tech) || "Key shop", isObj(o.caller) ? str(o.caller.name) : "", str(o.po), str(o.notes).slice(0, 400)].filter(Boolean).join(" \u00b7 ")) : null));
    d.body.replaceChildren(el("h3", {}, "\u{1F517} Link " + label + " to a work order"),
      every.list.length > 6 ? el("input", { type: "search", id: "poLinkWOSearch", placeholder: "Search #, type, notes, caller", value: st.q,
        oninput: (e) => ((st.q = e.target.value), draw(), document.getElementById("poLinkWOSearch").focus()) }) : "",
      r.empty ? el("p", { class: "muted", id: "poLinkWOEmpty" }, r.empty) : el("div", { id: "poLinkWOList" }, ...rows),
      st.msg ? el("p", { class: "msg bad", role: "alert" }, st.msg) : "",
      el("div", { class: "row" }, w.orderId ? el("button", { type: "button", class: "btn", id: "poUnlinkWO", onclick: () => pick(null) }, "Unlink") : "",
        el("button", { type: "button", class: "btn", onclick: d.close }, "Close")));
  };
  draw();
}

// The work order page's purchase orders: its own and the stock ones it waits on, and the link.
function orderPOsCardHTML(o) {
  if (!hasServer || !tabUsable("pos")) return "";
  const mine = (shopPOs() || []).filter((p) => POR.poOrderIds(p).includes(o.id));
  return '<section class="card" id="woPOs"><h3>\u{1F4E6} Purchase orders</h3>' + (shopPOs() === null ? '<p class="muted">Loading the purchase orders\u2026</p>'
    : !mine.length ? '<p class="muted">No purchase orders for this work order yet.</p>'
      : "<ul>" + mine.map((p) => '<li><a href="#" data-wo-po="' + esc(p.id) + '">' + esc(p.id) + "</a> \u00b7 " + esc(str(p.vendorName) || "no vendor") + ' <span class="pill ' + POR.pstn(p.status).cls + '">' +
        esc(POR.pstn(p.status).label) + "</span></li>").join("") + "</ul>") +
    (canChange("pos") && o.status !== "cancel" ? '<button type="button" class="btn noprint" id="woLinkPO">\u{1F517} Link a purchase order</button>' : "") + "</section>";
}

function bindOrderPOs(main, o) {
  $$("[data-wo-po]", main).forEach((a) => a.addEventListener("click", (ev) => {
    ev.preventDefault();
    const p = (shopPO.pos || []).find((x) => x.id === a.dataset.woPo);
    if (p) poksOpen(poksWork(p));
  }));
  $("#woLinkPO", main)?.addEventListener("click", async () => {
    if (shopPO.pos === null) await poksLoad();
    woLinkPODlg(o);
  });
}

// "🔗 Link a purchase order to work order #…": a click takes a PO on or off this order, or this
// job onto or off a stock PO.
function woLinkPODlg(o) {
  const no = orderNo(o);
  const d = poksSheet("Link a purchase order to work order #" + no);
  const st = { q: "", msg: "" };
  const s = orderSys(o);
  const customer = s ? str(s.customer) : str(isObj(o.cust) && o.cust.name);
  const draw = () => {
    const r = POKS.woLinkGroups(o, shopPO.pos || [], st.q, customer);
    d.body.replaceChildren(el("h3", {}, "\u{1F517} Link a purchase order to work order #" + no),
      el("input", { type: "search", id: "woLinkPOSearch", placeholder: "Search PO #, vendor, customer, part", value: st.q,
        oninput: (e) => ((st.q = e.target.value), draw(), document.getElementById("woLinkPOSearch").focus()) }),
      r.empty ? el("p", { class: "muted", id: "woLinkPOEmpty" }, r.empty) : "",
      ...r.groups.map((g) => el("div", { class: "pogroup" }, el("h4", {}, g.title), ...g.rows.map((x) => el("div", { class: "link", "data-link-po": x.po.id, onclick: async () => {
        st.msg = await poksPost(x.route, x.body);
        if (st.msg) return draw();
        draw();
        render();
      } }, el("b", {}, x.po.id), " \u00b7 " + (str(x.po.vendorName) || "no vendor") + " \u00b7 " + POR.pstn(x.po.status).label + " \u2014 " + x.where)))),
      st.msg ? el("p", { class: "msg bad", role: "alert" }, st.msg) : "",
      el("div", { class: "row" }, el("button", { type: "button", class: "btn", onclick: d.close }, "Close")));
  };
  draw();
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
