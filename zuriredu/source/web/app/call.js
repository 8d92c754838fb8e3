// The Call / order tab: the shared call screen with the office's hooks. A new call is kept as a
// call in progress (the drafts module) until it is saved as a work order; orders are saved through
// the shell's save, new customers as new key-system records (stored only if none exists yet).

WCALL.hooks = {
  h,
  systems: () => data.systems.filter((s) => s && typeof s === "object" && !s.deleted),
  orders: () => data.orders,
  specs: () => data.specs,
  techs: () => WTK.techsOf(shell.dsList("techs")),
  sales: () => shell.dsList("sales"),
  statusWords: () => STATUS_WORDS,
  sysById,
  orderById,
  currentId: () => data.currentId || "",
  me: () => myName(),
  money,
  api,
  errText,
  toast,
  search: (systems, text) => custSearch(systems, text),
  btIdFromName,
  newSystemId: () => "L" + MK.newSystemId(),
  randomId: () => randBase36(10),
  hasServer: () => hasServer,
  remote: () => isRemote(),
  offline: () => isRemote() && net.offline,
  redraw: () => renderKeepFocus(),
  goBoard: () => {
    WCALL.reset();
    ui.openOrderId = "";
    showTab("board");
  },
  openOrder: (id) => openOrder(id),
  // The customer's past-due invoices from the loaded receivables, on a new order's customer card.
  pastDueLine(key) {
    const p = ARR.pastDueOf(AR.rows, key);
    if (!p) return null;
    return h("p", { class: "msg bad", id: "pastDueLine" }, "\u26A0 Past due: " + p.count + (p.count === 1 ? " invoice" : " invoices") + " \u00b7 " + money(p.amount) +
      " - the oldest is " + p.oldest + " days. ", h("a", { href: "#", onclick: (e) => (e.preventDefault(), shell.arOpenCustomer(key)) }, "See them in Accounts receivable"));
  },
  // A key-system record changed on the call (a phone, the type, names typed for a new customer).
  touchSys: (s) => touch(s),
  // A new key-system record: saved with "must not exist yet".
  putSys(s) {
    data.systems.push(s);
    touch(s);
  },
  putOrder(o, fresh) {
    const i = data.orders.findIndex((x) => x && x.id === o.id);
    if (i >= 0) data.orders[i] = o;
    else data.orders.push(o);
    if (fresh) delete saved.orderRevs[o.id];
    ui.openOrderId = o.id;
    save();
  },
  // The stored copy of an order, read fresh before a save (null when it can't be read now).
  async freshOrder(id) {
    if (!hasServer || (isRemote() && net.offline)) return null;
    const got = await shell.fetchRec("/api/order", id).catch(() => null);
    if (!got || !got.data || typeof got.data !== "object" || got.data.id !== id) return null;
    if (!shell.ordChanged(orderById(id))) shell.takeOrder(got.data, got.rev || "", id);
    else saved.orderRevs[id] = got.rev || saved.orderRevs[id];
    return got.data;
  },
  async company() {
    const res = await fetch("/api/company", { cache: "no-store" });
    const j = res.ok ? await res.json() : null;
    return j && j.data;
  },
  pictureURL: (id) => "/api/image?id=" + encodeURIComponent(id),
  uploadDoc: (recordId, file) => shell.uploadDoc(recordId, file),
  logo: () => new URL("company/logo_print.jpg", location.href).href,
  // The call in progress that keeps a new call.
  draftKey: () => (callDrafts.cur ? callDrafts.cur.key : ""),
  newDraft() {
    callDrafts.begin(null);
    WCALL.state().draftKey = callDrafts.cur.key;
  },
  draftTyped(form, field) {
    if (!callDrafts.cur) callDrafts.begin(null);
    callDrafts.cur.form = form;
    callDrafts.cur.focus = field;
    callDrafts.cur.typedAt = Date.now();
  },
  draftFinish: (key) => callDrafts.finish(key),
  // Deleting a cancelled order: the board's rules and request.
  deleteOffered: (d) => !!shell.deleteButton(d),
  deleteOrder: (id) => orderById(id) && shell.deleteOrder(orderById(id)),
};

Object.assign(shell, {
  drawCall(main) {
    const st = WCALL.state();
    const cur = callDrafts.cur;
    if (ui.openOrderId) {
      if (!st || st.d.id !== ui.openOrderId) {
        if (!orderById(ui.openOrderId)) ui.openOrderId = "";
        else WCALL.openOrder(ui.openOrderId);
      }
    } else if (!st || (!st.isNew && !st.savedNo) || (cur && st.isNew && !st.savedNo && st.draftKey !== cur.key)) {
      // A new call, or a call in progress taken up again from the list.
      if (cur && cur.sent !== JSON.stringify({ form: {}, focus: "" })) WCALL.startCall(data.currentId, { key: cur.key, form: cur.form });
      else {
        WCALL.startCall(data.currentId);
        if (!cur) callDrafts.begin(null);
        WCALL.state().draftKey = callDrafts.cur.key;
      }
    }
    callDrafts.drawConflict(main);
    WCALL.draw(main);
    // A resumed call puts the cursor back in the field it was typed in.
    if (callDrafts.cur && callDrafts.cur.refocus) {
      callDrafts.cur.refocus = false;
      const el = main.querySelector('[name="' + String(callDrafts.cur.focus).replace(/[^A-Za-z0-9.]/g, "") + '"]');
      if (el) setTimeout(() => el.focus({ preventScroll: true }), 0);
    }
    const now = WCALL.state();
    const stored = now && now.d.id ? orderById(now.d.id) : null;
    if (stored && isObj(stored.invoice)) main.appendChild(shell.invCard(stored));
    else if (stored && hasServer && stored.status !== "cancel") {
      main.appendChild(h("div", { class: "card", id: "invMakeCard" }, h("button", { type: "button", class: "btn", id: "invMake", onclick: () => shell.invEditor(stored, true) }, "\u{1F9FE} Make invoice")));
    }
    if (now && now.d.id) main.appendChild(shell.jobPhotosCard(now.d.id));
    if (now && now.isNew) callDrafts.drawList(main);
  },
});

SCREENS.call = { draw: (main) => shell.drawCall(main), count: () => 0 };
HOOKS.unsavedCall = () => WCALL.unsaved() && !!(WCALL.state().d.id || WCALL.state().d.claimedNo);
HOOKS.openOrder = (id) => {
  ui.openOrderId = id;
  showTab("call");
};
HOOKS.newCall = () => {
  if (WCALL.unsaved() && WCALL.state().d.id && !confirm("Discard the changes to this call?")) return;
  if (callDrafts.cur && callDrafts.changed()) callDrafts.save(false);
  callDrafts.begin(null);
  WCALL.reset();
  ui.openOrderId = "";
  showTab("call");
};
