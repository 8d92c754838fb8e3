// The board's "📦 Parts on order" section: the open purchase orders by needed-by day, "📥 Parts
// arrived" marking one received, and the question of who gets each of its work orders back.

const woHolder = (o) => (BOARD.toBitwell(o) ? "the Key shop" : BOARD.lead(o));

Object.assign(shell, {
  poLane(ctx) {
    const head = (n) => [h("h3", { class: "lane-name" }, "\u{1F4E6} Parts on order", " ", h("span", { class: "muted" }, String(n))),
      h("p", { class: "muted help" }, "Open purchase orders - when the parts arrive, the work order goes back to Unassigned.")];
    if (!POT.loaded) return shell.laneBox("parts", "", head(0), h("p", { class: POT.err ? "bad" : "muted" }, POT.err || "Loading\u2026"));
    const list = POR.poLaneOrder(POT.list).filter((p) => POR.poLaneMatch(p, board.q, shell.poLabel(p)));
    const kids = list.length ? list.map((p) => shell.poCard(p, ctx)) : h("p", { class: "muted" }, board.q.trim() ? "Nothing to show with this search." : "No parts on order.");
    return shell.laneBox("parts", "", head(list.length), kids);
  },

  poLabel(p) {
    return POR.poCustLabel(p, p.systemId ? sysById(p.systemId) : null);
  },

  poCard(p, ctx) {
    const st = POR.pstn(p.status);
    const late = !!textOf(p.neededBy) && textOf(p.neededBy) < ctx.today;
    const lines = (Array.isArray(p.lines) ? p.lines : []).filter(isObj);
    const waiting = POR.poOrderIds(p).map(orderById).filter((o) => o && BOARD.woWaitsOnParts(o, ctx.pos) && woHolder(o)).map(woHolder);
    const open = (e) => {
      if (e.target.closest("button, a")) return;
      if (HOOKS.openPO) HOOKS.openPO(p.id);
    };
    return h("div", { class: "bcard pocard" + (late ? " late" : ""), dataset: { po: p.id }, onclick: open },
      h("div", {}, h("b", {}, textOf(p.id)), " ", h("span", { class: "pill " + st.cls }, st.label)),
      h("div", {}, textOf(p.vendorName) || "No vendor picked", textOf(p.vendorRef) ? " \u00b7 order # " + textOf(p.vendorRef) : ""),
      h("div", { class: "muted" }, shell.poLabel(p),
        textOf(p.orderNo) || textOf(p.orderId) ? [" ", h("a", { href: "#", onclick: (e) => (e.preventDefault(), HOOKS.openOrder && HOOKS.openOrder(p.orderId)) }, "\u{1F6E0} #" + (textOf(p.orderNo) || textOf(p.orderId)))] : null,
        textOf(p.quoteNo) ? " \u{1F4DD} " + textOf(p.quoteNo) : ""),
      waiting.length ? h("div", { class: "muted" }, "Work order with " + [...new Set(waiting)].join(", ")) : null,
      h("div", { class: "small" }, lines.slice(0, 3).map((l) => textOf(l.text) + (Number(l.qty) !== 1 ? " \u00d7" + textOf(l.qty) : "")).join(", "),
        lines.length > 3 ? " +" + (lines.length - 3) + " more" : ""),
      textOf(p.neededBy) ? h("div", { class: late ? "bad" : "muted" }, "Needed by " + histShortDay(p.neededBy)) : null,
      h("button", { type: "button", class: "btn small", dataset: { arrived: p.id }, onclick: () => shell.poMarkArrived(POT.list.find((x) => x.id === p.id) || p) }, "\u{1F4E5} Parts arrived"));
  },

  async poMarkArrived(p) {
    if (!confirm("Mark the parts on " + p.id + " (" + (textOf(p.vendorName) || "no vendor") + ") received?")) return;
    let res;
    try {
      res = await api("/api/po", { method: "POST", body: POR.poArrivedBody(p, uid(), myName()) });
    } catch (e) {
      return toast("Not saved: " + (e && e.message ? e.message : "no connection"), "bad");
    }
    const j = await res.json().catch(() => null);
    await loadPOs(true);
    if (!res.ok) return toast((j && textOf(j.error)) || "Not saved.", "bad");
    toast("\u{1F4E5} " + p.id + " - parts received.", "good");
    const stored = (j && isObj(j.po) && j.po) || (j && Array.isArray(j.pos) && j.pos[0]) || POT.list.find((x) => x.id === p.id) || p;
    await shell.partsArrivedAsk(stored);
  },

  // One question after the other for each work order of the PO that had a holder before.
  async partsArrivedAsk(p) {
    for (const id of POR.poOrderIds(p)) {
      const o = orderById(id);
      if (!o || BOARD.isClosed(o) || !woHolder(o)) continue;
      if (POT.list.some((x) => x.id !== p.id && x.status === "ordered" && POR.poOrderIds(x).includes(o.id))) continue;
      const holder = woHolder(o);
      const back = await shell.poAskHolder(o, p, holder);
      if (back === "none") shell.assignTo(o, "none", "", " - parts arrived (" + p.id + ")");
      else if (back === "back") {
        shell.addHistory(o, o.status || "new", "Parts arrived (" + p.id + ") - back with " + holder);
        touch(o);
      }
      render();
    }
  },

  poAskHolder(o, p, holder) {
    return new Promise((resolve) => {
      let sheet = null;
      const done = (v) => (sheet.remove(), resolve(v));
      const body = h("div", { class: "sheetbody", style: { maxWidth: "520px", padding: "14px" } },
        h("h2", {}, "\u{1F4E5} Parts arrived for work order #" + (textOf(o.no) || o.id)),
        h("p", {}, h("b", {}, orderCustomer(o) + " \u00b7 " + p.id + " (" + (textOf(p.vendorName) || "no vendor") + ")"),
          ". It was with " + holder + " before the parts were ordered. Who should have it now?"),
        h("div", { class: "row" },
          h("button", { type: "button", class: "btn primary", dataset: { arrivedTo: "none" }, onclick: () => done("none") }, "Send to Unassigned"),
          h("button", { type: "button", class: "btn", dataset: { arrivedTo: "back" }, onclick: () => done("back") }, "\u21A9 Back to " + holder)));
      sheet = h("div", { class: "sheet", role: "dialog", "aria-label": "Parts arrived for work order #" + (textOf(o.no) || o.id) }, body);
      document.body.appendChild(sheet);
    });
  },
});
