// Purchase orders and work orders: the dialog that links a PO to a work order of its customer
// (`poLinkDlg`), the one that links a PO to a work order from the work order (`woLinkDlg`), the
// work order card's PO half and a new PO started for a work order (`poForOrder`). Both dialogs go
// through POST /api/po/link; the candidates are POR's (poedrules.js).

// Sends the link; the error sentence, or "" when it was made.
async function poLinkSend(id, orderId) {
  let res;
  try {
    res = await api("/api/po/link", { method: "POST", body: { id, orderId, by: myName() } });
  } catch (e) {
    return "Not linked: " + (e && e.message ? e.message : "no connection");
  }
  const j = await res.json().catch(() => null);
  if (!res.ok) return (j && str(j.error)) || "Not linked.";
  await loadPOs(true);
  return "";
}

// The PO's editor (when open on it) takes the stored copy after a link changed it.
function poReopenStored(id) {
  const p = POT.list.find((x) => x.id === id);
  if (p && ui.poEd && ui.poEd.w.id === id && !ui.poEd.dirty) shell.poOpen(POR.poEdWork(p), false, ui.poEd.msg);
  else render();
}

// The shared dialogs (polinkui.js) with the office's words: the customer's work orders only, the
// "All customers" tick, who has each order, and a toast once linked.
function poLinkDlg(p) {
  WPOL.poLink(p, shell.poLabel(p));
}

// From the work order: one of the POs that can be linked to it (kind "po").
function woLinkDlg(o, kind) {
  if (kind === "po") WPOL.woLink(o);
}

WPOL.hooks = {
  h,
  sheet: (label) => poSheet(label),
  orders: () => data.orders,
  poCands: (p, q, customer) => POR.poWOCands(p, data.orders, q, customer),
  woLine: (o) => "#" + (str(o.no) || o.id) + " \u00b7 " + str(o.type) + " \u00b7 " + (str(o.created) ? histShortDay(str(o.created).slice(0, 10)) : "") + " \u00b7 " + (STATUS_WORDS[o.status] || str(o.status)),
  details: (o) => [str(o.type), STATUS_WORDS[o.status] || str(o.status), str(o.created) ? "taken " + fmtDT(o.created) : "", str(o.due) ? "needed by " + histShortDay(o.due) : "",
    BOARD.lead(o) || (BOARD.toBitwell(o) ? "Key shop" : ""), isObj(o.caller) ? str(o.caller.name) : "", str(o.po) ? "PO / job # " + str(o.po) : "", str(o.notes).slice(0, 400)].filter(Boolean).join(" \u00b7 "),
  searchHint: "Search #, type, notes, caller, technician",
  newLinks: false,
  linkPO: (p, orderId) => poLinkSend(p.id, orderId),
  linked(p, o) {
    toast(o ? "Purchase order " + p.id + " linked to work order #" + (str(o.no) || o.id) + "." : "Purchase order " + p.id + " unlinked from its work order.", "good");
    poReopenStored(p.id);
  },
  woCustomer: (o) => orderCustomer(o),
  woCands: (o, q, st) => {
    const rows = POR.woPOCands(o, POT.list, st.all, q, (p) => shell.poLabel(p));
    return { groups: [{ title: "", rows: rows.map((p) => ({ po: p })) }], empty: rows.length ? "" : POR.woPOEmpty(st.all, orderCustomer(o), q) };
  },
  allToggle: true,
  woRow({ po: p }, st) {
    const other = str(p.orderId) ? orderById(p.orderId) : null;
    return [h("div", {}, h("b", {}, p.id), " \u00b7 " + (str(p.vendorName) || "no vendor") + " ", h("span", { class: "pill " + POR.pstn(p.status).cls }, POR.pstn(p.status).label), " " + APR.poLinesTxt(p.lines)),
      h("div", { class: "muted small" }, [st.all ? shell.poLabel(p) : "", str(p.created) ? fmtDT(p.created) : "",
        str(p.orderId) ? "linked to work order #" + (other ? str(other.no) || other.id : str(p.orderNo) || p.orderId) + " - linking moves it here" : ""].filter(Boolean).join(" \u00b7 "))];
  },
  async woPick(o, { po: p }) {
    const msg = await poLinkSend(p.id, o.id);
    if (msg) return { msg };
    toast("Purchase order " + p.id + " linked to work order #" + (str(o.no) || o.id) + ".", "good");
    render();
    return { msg: "", close: true };
  },
};

// A new PO for a work order: its key system (else its customer), its number and one empty line.
function poForOrder(o) {
  const no = str(o.no) || o.id;
  if (ui.poEd && ui.poEd.dirty && !confirm("The purchase order on screen has changes that aren't saved. Start a new one for work order #" + no + " anyway?")) return false;
  const c = isObj(o.cust) ? o.cust : {};
  const sys = o.systemId ? sysById(o.systemId) : null;
  const w = POR.poEdWork({});
  if (sys) w.systemId = sys.id;
  else {
    w.cust = {};
    for (const [k, v] of [["name", c.name], ["site", c.site], ["contact", c.contact || (isObj(o.caller) && o.caller.name)], ["phone", c.phone || (isObj(o.caller) && o.caller.phone)], ["email", c.email], ["addr1", c.addr1], ["city", c.city], ["state", c.state], ["zip", c.zip]]) {
      if (str(v).trim()) w.cust[k] = str(v).trim();
    }
  }
  Object.assign(w, { orderId: o.id, orderNo: no, lines: [{ text: "", no: "", quick: "", qty: 1, note: "", cost: "" }] });
  shell.poOpen(w, true, "\u{1F4E6} New purchase order for work order #" + no + " - add the parts and save.");
  return true;
}

// The PO half of the work order's "Quotes & purchase orders" card. save() saves the work order
// first and gives it back (null when that failed).
function woPOHalf(d, save) {
  if (!hasServer || !d.id || d.status === "cancel" || !can("po")) return null;
  if (!POT.loaded && !POT.loading) loadPOs(true).then(() => WCALL.draw && render());
  const mine = POT.list.filter((p) => str(p.orderId) === d.id).sort((a, b) => (str(a.created) < str(b.created) ? 1 : -1));
  return h("div", { id: "woPOs" }, h("h4", {}, "\u{1F4E6} Purchase orders"),
    !POT.loaded ? h("p", { class: "muted" }, "Loading the purchase orders\u2026") : !mine.length ? h("p", { class: "muted" }, "No purchase orders for this work order yet.")
      : h("ul", {}, mine.map((p) => h("li", {}, h("a", { href: "#", dataset: { woPo: p.id }, onclick: (e) => (e.preventDefault(), HOOKS.openPO(p.id)) }, p.id),
        " \u00b7 " + (str(p.vendorName) || "no vendor") + " \u00b7 " + APR.poLinesTxt(p.lines) + " ", h("span", { class: "pill " + POR.pstn(p.status).cls }, POR.pstn(p.status).label)))),
    can("po", "edit") ? h("div", { class: "row" },
      h("button", { type: "button", class: "btn", id: "woMakePO", onclick: async () => {
        const o = await save();
        if (o) poForOrder(o);
      } }, "\u{1F4E6} Make purchase order"),
      h("button", { type: "button", class: "btn", id: "woLinkPO", onclick: async () => {
        const o = await save();
        if (!o) return;
        if (!POT.loaded) await loadPOs(true);
        woLinkDlg(o, "po");
      } }, "\u{1F517} Link purchase order")) : null);
}

// The PO's e-mail to its vendor through the mail queue; resolves once the window closes. When the
// mail has gone the list is reloaded (a draft comes back ordered) and an open editor takes it.
function emailPO(p) {
  return new Promise((resolve) => {
    shell.poMailWindow(p, () => loadPOs(true).then(() => poReopenStored(p.id)), resolve).catch(() => resolve());
  });
}
