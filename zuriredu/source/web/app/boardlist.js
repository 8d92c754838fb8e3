// The board's drag and drop (mouse, and a long press on touch screens), the ▲ ▼ moves, deleting
// a cancelled work order, the list view, the two CSV exports and the drive-time summary.

Object.assign(shell, {
  // ---- drag and drop ----
  dragHandlers(card, o, at) {
    card.addEventListener("dragstart", (e) => {
      board.drag = { id: o.id, from: at.kind, lane: at.lane || "" };
      ui.dragging = true;
      e.dataTransfer.setData("text/plain", o.id);
      e.dataTransfer.effectAllowed = "move";
    });
    card.addEventListener("dragend", () => shell.dragDone());
    card.addEventListener("touchstart", (e) => {
      if (e.touches.length === 1) shell.touchDrag(card, o, at, e);
    }, { passive: true });
  },

  dragDone() {
    board.drag = null;
    ui.dragging = false;
    shell.redrawIfWaiting();
  },

  // Touch: a still press lifts the card; the finger near an edge scrolls; lifting the finger drops.
  // Touch events, not pointer events: only a touchmove that is cancelled keeps the page from
  // scrolling under a lifted card.
  touchDrag(card, o, at, e0) {
    const g = BOARD.gesture();
    const p0 = e0.touches[0];
    g.down(p0.clientX, p0.clientY, e0.timeStamp);
    ui.pressing = true;
    const unpress = () => {
      if (!ui.pressing) return;
      ui.pressing = false;
      shell.redrawIfWaiting();
    };
    let last = { x: p0.clientX, y: p0.clientY };
    const lift = () => {
      board.drag = { id: o.id, from: at.kind, lane: at.lane || "" };
      ui.dragging = true;
      card.classList.add("lifted");
      if (navigator.vibrate) navigator.vibrate(BOARD.GESTURE.buzzMs);
    };
    const timer = setTimeout(() => {
      if (g.tick(e0.timeStamp + BOARD.GESTURE.holdMs) === "lift") lift();
    }, BOARD.GESTURE.holdMs);
    const scroller = setInterval(() => {
      if (g.state === "drag") window.scrollBy(0, BOARD.edgeScroll(last.y, window.innerHeight));
    }, 30);
    const move = (e) => {
      const p = e.touches[0];
      last = { x: p.clientX, y: p.clientY };
      const st = g.move(p.clientX, p.clientY, e.timeStamp);
      // A late timer on a busy page: the hold is over when the finger moves, and it lifts then.
      if (st === "lift") lift();
      if (st === "drag" || st === "lift") e.preventDefault();
      else if (st === "scroll") unpress();
    };
    const end = (e) => {
      clearTimeout(timer);
      clearInterval(scroller);
      ui.pressing = false;
      card.removeEventListener("touchmove", move);
      card.removeEventListener("touchend", end);
      card.removeEventListener("touchcancel", end);
      card.classList.remove("lifted");
      const dropped = g.up() === "drop" && e.type === "touchend";
      const under = dropped ? document.elementFromPoint(last.x, last.y) : null;
      const lane = under && under.closest(".lane");
      if (lane) shell.dropOn(lane, last.y, !!under.closest(".lanehead"));
      else shell.dragDone();
    };
    card.addEventListener("touchmove", move, { passive: false });
    card.addEventListener("touchend", end);
    card.addEventListener("touchcancel", end);
  },

  async dropOn(lane, y, onHead) {
    const d = board.drag;
    shell.dragDone();
    const o = d && orderById(d.id);
    if (!o) return;
    const kind = lane.dataset.kind;
    const how = " (board)";
    const fromHelper = d.from === "tech" && d.lane && BOARD.lead(o).toLowerCase() !== d.lane.toLowerCase();
    if (kind === "none") {
      if (fromHelper) shell.swapHelper(o, d.lane, "", how);
      else if (BOARD.lead(o) || BOARD.toBitwell(o) || BOARD.onQuotes(o)) shell.assignTo(o, "none", "", how);
      return render();
    }
    if (kind === "quotes" || kind === "shop") {
      if (kind === "quotes" ? !BOARD.onQuotes(o) : !BOARD.toBitwell(o)) shell.assignTo(o, kind, "", how);
      return render();
    }
    const name = lane.dataset.name;
    const no = "#" + (o.no || o.id);
    let fresh = false;
    if (!BOARD.isOn(o, name) || BOARD.toBitwell(o)) {
      if (fromHelper) shell.swapHelper(o, d.lane, name, how);
      else shell.assignTo(o, "tech", name, how);
      fresh = true;
    } else if (d.from === "tech" && d.lane && d.lane.toLowerCase() !== name.toLowerCase() && BOARD.isOn(o, d.lane)) {
      shell.takeOff(o, d.lane, how);
    }
    const dro = shell.droute(name);
    // Where the pointer is: before the first movable card whose middle lies below it.
    const cards = [...lane.querySelectorAll(".bcard.movable")].filter((c) => c.dataset.id !== o.id);
    const before = cards.find((c) => {
      const r = c.getBoundingClientRect();
      return r.top + r.height / 2 > y;
    });
    if (onHead || (fresh && !dro && !before)) {
      render();
      return toast(no + " assigned to " + name + (dro ? " - not placed in the order yet" : " - route optimization places it"));
    }
    // The section's movable orders as shown before the drop.
    const shown = lane.boardLane ? lane.boardLane.groups.flatMap((g) => g.items.map((i) => i.o.id)) : [];
    const rest = shown.filter((x) => x !== o.id);
    const idx = before ? rest.indexOf(before.dataset.id) : rest.length;
    const ids = BOARD.placeIn(rest, o.id, idx < 0 ? rest.length : idx);
    render();
    const neighbour = before || cards[cards.length - 1];
    const nb = neighbour && orderById(neighbour.dataset.id);
    const day = BOARD.dayOf(o, today());
    if (!(await shell.setLaneOrder(name, ids, o.id))) return;
    if (nb && BOARD.dayOf(nb, today()) !== day) {
      toast(no + " is for " + (day === today() ? "today" : fmtD(day)) + ", so it stays with that day's work. To move it to another day, change Needed by on the call.", "", 9000);
    } else if (fresh) toast(no + " assigned to " + name + " and placed in the order.");
  },

  // ▲ ▼: swap with the nearest movable card of the same day and save the order.
  stepCard(o, at, dir) {
    const ids = BOARD.stepIn(at.gids, at.movableIds, o.id, dir);
    if (ids) shell.setLaneOrder(at.lane, ids, o.id);
  },

  // ---- deleting a cancelled work order ----
  // The accounting exchange as the accounting screens last loaded it, for the checks of the invoice
  // waiting to post and the invoice already posted; null (the program decides) when not loaded.
  qbState() {
    if (typeof QB === "undefined" || !QB) return null;
    if (typeof QB.deleteState === "function") return QB.deleteState();
    if (!QB.loaded || !QB.d || typeof QB.d !== "object") return null;
    const ids = (v) => (Array.isArray(v) ? v : []);
    return { name: typeof acctN === "function" ? acctN() : "", outbox: [...ids(QB.d.queued), ...ids(QB.d.queuedPayments)],
      results: QB.d.invoiceResults && typeof QB.d.invoiceResults === "object" ? QB.d.invoiceResults : {} };
  },

  deleteButton(o) {
    if (!BOARD.deleteOffered(o) || !(can("board", "del") || can("call", "del"))) return null;
    return h("button", { class: "btn small danger", title: "Delete this work order", onclick: () => shell.deleteOrder(o) }, "\u{1F5D1} Delete");
  },

  async deleteOrder(o) {
    const block = BOARD.deleteBlock(o, shell.qbState());
    if (block) return toast(block, "bad");
    if (shell.ordChanged(o) || (HOOKS.unsavedCall() && ui.openOrderId === o.id)) return toast("Save or discard the changes to this work order first.", "bad");
    const inv = o.invoice && typeof o.invoice === "object" && o.invoice.no ? " (cancelled invoice " + o.invoice.no + ")" : "";
    const typed = prompt("Delete work order #" + (o.no || o.id) + inv + " for " + orderCustomer(o) + "?\n\nA copy stays in the data folder under zuriredu/deleted/orders. The numbers are not used again.\n\nType DELETE to confirm.");
    if (!BOARD.deleteTyped(typed)) return toast("Not deleted - type DELETE to confirm.", "bad");
    const res = await api("/api/order/delete", { method: "POST", body: { id: o.id, rev: saved.orderRevs[o.id] || "", by: myName() } });
    if (res.ok || res.status === 404) {
      shell.dropOrder(o.id);
      if (ui.openOrderId === o.id) ui.openOrderId = "";
      const st = typeof WCALL !== "undefined" ? WCALL.state() : null;
      if (ui.tab === "call" && st && st.d.id === o.id) WCALL.hooks.goBoard();
      else render();
      return toast("Work order #" + (o.no || o.id) + " was deleted.");
    }
    toast("Not deleted: " + (await errText(res)), "bad", 12000);
  },

  // ---- list view ----
  drawBoardList(main, ctx) {
    const techs = shell.boardTechs(ctx.orders);
    const pick = h("select", { id: "boardListTech", "aria-label": "Technician", onchange: (e) => { board.listTech = e.target.value; render(); } },
      h("option", { value: "" }, "All technicians"), h("option", { value: "@none", selected: board.listTech === "@none" }, "Unassigned"),
      h("option", { value: "@quotes", selected: board.listTech === "@quotes" }, "\u{1F4DD} Quotes"),
      techs.map((t) => h("option", { value: t, selected: board.listTech === t }, t)));
    const rows = shell.listOrders(ctx).map((o) => {
      const c = o.caller && typeof o.caller === "object" ? o.caller : {};
      const sys = sysById(o.systemId);
      const inv = o.invoice && typeof o.invoice === "object" ? o.invoice : null;
      const docs = Array.isArray(o.docs) ? o.docs.length : 0;
      const drive = (Array.isArray(o.trips) ? o.trips : []).filter((x) => BOARD.tripMinutes(x) !== null)
        .sort((a, b) => String(a.arrived).localeCompare(String(b.arrived))).pop();
      return h("tr", { dataset: { id: o.id } },
        h("td", {}, "#" + (o.no || o.id), h("div", { class: "muted" }, fmtDT(o.created))),
        h("td", {}, o.type || "", o.priority && o.priority !== "normal" ? h("span", { class: "pill " + o.priority }, o.priority) : null,
          BOARD.onQuotes(o) ? h("span", { class: "pill" }, "\u{1F4DD} Quote") : null,
          h("div", { class: "muted" }, [o.delivery, o.po ? "PO " + o.po : "", docs ? docs + (docs > 1 ? " documents" : " document") : ""].filter(Boolean).join(" \u00b7 "))),
        h("td", {}, orderCustomer(o), sys && sys.regNo ? h("div", { class: "muted" }, sys.regNo) : null, c.name ? h("div", { class: "muted" }, c.name) : null),
        h("td", {}, shell.keysSummary(o)),
        h("td", {}, o.due ? fmtD(o.due) : "", o.window ? h("div", { class: "muted" }, o.window) : null),
        h("td", {}, shell.techSelect(o, { kind: "list" }), BOARD.moreTechs(o).length ? h("div", { class: "muted" }, BOARD.moreTechs(o).join(", ")) : null),
        h("td", {}, shell.statusSelect(o), inv && inv.no ? h("div", { class: "muted" }, "Invoice " + inv.no + (inv.total !== undefined ? " \u00b7 " + money(inv.total) : "")) : null,
          drive ? h("div", { class: "muted" }, "\u{1F697} " + BOARD.tripMinutes(drive) + " min \u00b7 " + fmtD(drive.arrived)) : null),
        h("td", {}, h("button", { class: "btn small", onclick: () => openOrder(o.id) }, "Open"), " ", shell.deleteButton(o)));
    });
    main.appendChild(h("div", { class: "card boardlist" }, h("div", { class: "row" }, pick),
      h("table", { class: "grid" },
        h("thead", {}, h("tr", {}, ["Order", "Call", "Customer", "Keys", "Due", "Technician", "Status", ""].map((t) => h("th", {}, t)))),
        h("tbody", {}, rows.length ? rows : h("tr", {}, h("td", { colspan: 8, class: "muted" }, "No work orders."))))));
  },

  // The orders the filter, the search and the list's technician choice show, open first.
  listOrders(ctx) {
    const t = board.listTech;
    const rank = { emergency: 0, urgent: 1 };
    const num = (o) => (/(\d+)\D*(\d*)$/.exec(String(o.no || "")) || [0, 0, 0]).slice(1).map(Number);
    return ctx.orders.filter((o) => shell.boardShows(o, ctx))
      .filter((o) => !t || (t === "@none" ? !BOARD.lead(o) && !BOARD.toBitwell(o) && !BOARD.onQuotes(o) : t === "@quotes" ? BOARD.onQuotes(o) : BOARD.isOn(o, t)))
      .sort((a, b) => Number(BOARD.isClosed(a)) - Number(BOARD.isClosed(b)) || (rank[a.priority] ?? 2) - (rank[b.priority] ?? 2) ||
        (a.due || "9999").localeCompare(b.due || "9999") || num(b)[0] - num(a)[0] || num(b)[1] - num(a)[1]);
  },

  // ---- exports ----
  exportOrders(ctx) {
    const dollars = (c) => (c === undefined || c === null || c === "" ? "" : (Math.round(Number(c)) / 100).toFixed(2));
    const rows = [["Order #", "Received", "Taken by", "Call type", "Priority", "Customer", "Registration #", "Caller", "Caller phone", "Verified", "Keys",
      "Delivery", "Due", "Time window", "Technician", "PO #", "Status", "Notes", "Invoice #", "Invoice subtotal", "Sales tax", "Invoice total"]];
    for (const o of ctx.orders.filter((x) => shell.boardShows(x, ctx))) {
      const c = o.caller && typeof o.caller === "object" ? o.caller : {};
      const sys = sysById(o.systemId);
      const inv = o.invoice && typeof o.invoice === "object" ? o.invoice : {};
      const keyOrder = typeof WCR !== "undefined" && WCR.isKeyOrder ? WCR.isKeyOrder(o.type) : Array.isArray(o.keys) && o.keys.length > 0;
      rows.push([o.no || o.id, fmtDT(o.created), o.takenBy || "", o.type || "", o.priority || "normal", orderCustomer(o), (sys && sys.regNo) || "",
        c.name || "", c.phone || "", keyOrder ? (o.verified ? "Yes" : "No") : "", shell.keysSummary(o), o.delivery || "", o.due || "", o.window || "",
        BOARD.toBitwell(o) ? "Key shop" : BOARD.techsOn(o).join(", "), o.po || "", STATUS_WORDS[BOARD.statusOf(o)], o.notes || "", inv.no || "",
        dollars(inv.subtotal), dollars(inv.tax), dollars(inv.total)]);
    }
    download(csv(rows), "zuriredu_orders_" + today() + ".csv");
  },

  exportDrives() {
    const trips = [];
    for (const o of data.orders) {
      if (!o || !Array.isArray(o.trips)) continue;
      for (const t of o.trips) if (t && typeof t === "object") trips.push({ o, t });
    }
    if (!trips.length) return toast("No drive times recorded yet. They start when a technician taps On the way and then Arrived - on site in Tessary Rovarin v1.19.");
    trips.sort((a, b) => String(a.t.left || "").localeCompare(String(b.t.left || "")));
    const rows = [["Order #", "Date", "Technician", "Customer", "Site", "Street address", "City", "ZIP", "Call type", "Left", "Arrived", "Drive minutes"]];
    for (const { o, t } of trips) {
      const a = shell.addrOf(o);
      const sys = sysById(o.systemId);
      rows.push([o.no || o.id, fmtD(t.left), t.tech || "", orderCustomer(o), (sys && sys.site) || "", a.street, a.city, a.zip, o.type || "",
        fmtDT(t.left), t.arrived ? fmtDT(t.arrived) : "(not arrived)", BOARD.tripMinutes(t) ?? ""]);
    }
    download(csv(rows), "drive_times_" + today() + ".csv");
  },

  drawDriveSummary(main, ctx) {
    const by = BOARD.driveLists(ctx.orders, ctx.now - 30 * 86400000);
    if (!by.size) return;
    const avg = (l) => (l.length ? Math.round(l.reduce((a, b) => a + b, 0) / l.length) + " min (" + l.length + ")" : "\u2014");
    main.appendChild(h("div", { class: "card drivesummary" }, h("h2", { "data-tname": "drivetimes" }, "\u{1F697} Drive times"),
      h("table", { class: "grid" }, h("thead", {}, h("tr", {}, ["Technician", "Last 30 days", "All time", "Longest"].map((x) => h("th", {}, x)))),
        h("tbody", {}, [...by].map(([t, s]) => h("tr", {}, h("td", {}, t), h("td", {}, avg(s.recent)), h("td", {}, avg(s.all)), h("td", {}, Math.max(...s.all) + " min")))))));
  },
});
