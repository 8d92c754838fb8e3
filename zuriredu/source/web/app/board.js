// The Zuriredu board: open work orders in a section per technician in the order they will be done,
// beside Unassigned, Quotes and the key shop. A drag gives a work order to a technician or sets its
// place in the technician's order, which is saved for the whole shop (and which the phone follows).
// The rules are boardrules.js; the list view, the exports and deleting are boardlist.js.

const board = {
  box: "open",
  q: "",
  listTech: "",
  view: lsGet("wdBoardView", "board") === "list" ? "list" : "board",
  // Per technician key: the office route {key, result, at, busy, error}.
  routes: {},
  // How soon a plan the office PC is still working out is asked for again.
  routeWaitMs: 2000,
  // Purchase orders and their work-order status: null until their routes are part of the program.
  pos: null,
  wostatus: null,
  drag: null,
  // The quotes list, when the operator may see quotes.
  quotes: null,
};

Object.assign(shell, {
  boardCtx() {
    return { today: today(), now: Date.now(), wostatus: board.wostatus, pos: board.pos, orders: data.orders.filter((o) => o && typeof o === "object") };
  },

  // The typed search inside an order's texts.
  boardMatch(o) {
    const q = board.q.trim().toLowerCase();
    if (!q) return true;
    const sys = sysById(o.systemId);
    const c = o.cust && typeof o.cust === "object" ? o.cust : {};
    const caller = o.caller && typeof o.caller === "object" ? o.caller : {};
    const texts = [o.no, orderCustomer(o), sys && sys.site, c.site, sys && sys.regNo, caller.name, caller.phone, o.type, o.notes, o.po,
      ...BOARD.techsOn(o), shell.keysSummary(o), shell.custPhone(o)];
    return texts.some((t) => (typeof t === "string" || typeof t === "number") && String(t).toLowerCase().includes(q));
  },

  boardShows(o, ctx) {
    return BOARD.boxOf(board.box).match(o, ctx) && shell.boardMatch(o);
  },

  keysSummary(o) {
    if (!Array.isArray(o.keys)) return "";
    return o.keys.filter((k) => k && typeof k.symbol === "string" && k.symbol.trim())
      .map((k) => k.symbol.trim() + (Number(k.qty) > 1 ? " \u00d7" + Number(k.qty) : "")).join(", ");
  },

  custPhone(o) {
    const sys = sysById(o.systemId);
    const c = (sys && sys.sigCard && sys.sigCard.contact) || o.cust || {};
    return c.phone || (Array.isArray(c.phones) && (c.phones.find((p) => p && p.num) || {}).num) || "";
  },

  // Street (both lines), city, state and ZIP of the job.
  addrOf(o) {
    const sys = sysById(o.systemId);
    const c = (sys && sys.sigCard && sys.sigCard.contact) || (o.cust && typeof o.cust === "object" ? o.cust : {});
    const s = (v) => (typeof v === "string" ? v.trim() : "");
    return { street: s(c.addr1), street2: s(c.addr2), city: s(c.city), state: s(c.state), zip: s(c.zip) };
  },

  // The stop's address as the route and the map look it up.
  addrLine(o) {
    const a = shell.addrOf(o);
    return [a.street, a.street2, a.city, [a.state, a.zip].filter(Boolean).join(" ")].filter(Boolean).join(", ");
  },

  // The technician sections: the list of the settings, then other names on open orders.
  boardTechs(orders) {
    const out = BOARD.techList(data.ds);
    for (const o of orders) {
      if (BOARD.isClosed(o)) continue;
      for (const t of BOARD.techsOn(o)) if (!out.some((x) => x.toLowerCase() === t.toLowerCase())) out.push(t);
    }
    return out;
  },

  droute(name) {
    const t = data.droutes && data.droutes.techs;
    const e = t && t[BOARD.techKey(name)];
    return e && Array.isArray(e.order) && e.order.length ? e : null;
  },

  // ---- changes ----
  addHistory(o, status, note) {
    if (!Array.isArray(o.history)) o.history = [];
    o.history.push({ at: new Date().toISOString(), by: myName(), status, note });
  },

  // Takes the order out of the dispatcher's order of each technician it left.
  leftTechs(o, before) {
    for (const t of before) {
      if (BOARD.isOn(o, t)) continue;
      const d = shell.droute(t);
      if (d && d.order.includes(o.id)) shell.setLaneOrder(d.tech || t, d.order.filter((x) => x !== o.id));
    }
  },

  assignTo(o, kind, name, how) {
    const before = BOARD.techsOn(o);
    const lead = BOARD.lead(o);
    let note;
    if (kind === "tech") {
      o.tech = name;
      o.bitwell = false;
      const more = BOARD.moreTechs(o);
      if (more.length) o.moreTechs = more;
      else delete o.moreTechs;
      note = "Assigned to " + name;
    } else {
      o.tech = "";
      o.bitwell = kind === "shop";
      delete o.moreTechs;
      if (kind === "quotes") o.quoteWait = true;
      note = kind === "shop" ? "Assigned to the key shop" : kind === "quotes" ? "Moved to Quotes - waiting to hear back on the quote" : "Unassigned";
    }
    if (kind !== "quotes") delete o.quoteWait;
    shell.addHistory(o, o.status || "new", note + (how || ""));
    touch(o);
    if (kind === "tech") {
      setTimeout(() => {
        const t = WTK.reminder(sysById(o.systemId), name, lead);
        if (t) toast(t, "", 12000);
      }, 300);
    }
    shell.leftTechs(o, before);
  },

  swapHelper(o, from, to, how) {
    const more = BOARD.moreTechs(o);
    const i = more.findIndex((t) => t.toLowerCase() === from.trim().toLowerCase());
    if (i < 0) return;
    if (to && BOARD.isOn(o, to)) return;
    const before = BOARD.techsOn(o);
    if (to) more[i] = to;
    else more.splice(i, 1);
    if (more.length) o.moreTechs = more;
    else delete o.moreTechs;
    shell.addHistory(o, o.status || "new", from + (to ? " replaced by " + to : " taken off the job") + (how || ""));
    touch(o);
    shell.leftTechs(o, before);
  },

  // A technician comes off an order they share with others (the lead's place goes to the next).
  takeOff(o, name, how) {
    if (BOARD.lead(o).toLowerCase() !== name.trim().toLowerCase()) return shell.swapHelper(o, name, "", how);
    const more = BOARD.moreTechs(o);
    if (!more.length) return shell.assignTo(o, "none", "", how);
    const before = BOARD.techsOn(o);
    o.tech = more.shift();
    if (more.length) o.moreTechs = more;
    else delete o.moreTechs;
    shell.addHistory(o, o.status || "new", name + " taken off the job" + (how || ""));
    touch(o);
    shell.leftTechs(o, before);
  },

  // Saves a technician's order of stops; false when it wasn't saved (the old one is back). moved:
  // the card this change placed (null when cards were only taken out), so that the change can be
  // made again on a list another dispatcher saved meanwhile.
  async setLaneOrder(name, ids, moved = null) {
    if (!data.droutes || typeof data.droutes !== "object") data.droutes = {};
    if (!data.droutes.techs || typeof data.droutes.techs !== "object") data.droutes.techs = {};
    const key = BOARD.techKey(name);
    let had = Object.prototype.hasOwnProperty.call(data.droutes.techs, key);
    let prev = data.droutes.techs[key];
    const putBack = () => {
      if (had) data.droutes.techs[key] = prev;
      else delete data.droutes.techs[key];
      shell.bgRender();
    };
    let base = prev && Array.isArray(prev.order) ? prev.order : [];
    for (let sends = 1; ; sends++) {
      if (ids.length) data.droutes.techs[key] = { tech: name, order: ids, by: myName(), at: new Date().toISOString() };
      else delete data.droutes.techs[key];
      shell.bgRender();
      let res = null;
      if (!(isRemote() && net.offline)) res = await api("/api/route/set", { method: "POST", body: { tech: name, order: ids, by: myName(), rev: saved.droutesRev || "" } });
      const j = res ? await res.clone().json().catch(() => null) : null;
      if (!res || (j && j.offline)) {
        putBack();
        toast("\u{1F4F4} No connection to the office PC - the order of " + name + "'s stops needs a connection, so it wasn't changed. (Giving a work order to a technician works offline - it's sent when the connection is back.)", "bad", 12000);
        return false;
      }
      // Another dispatcher saved first: their list is taken and this change made again on it.
      const theirs = res.status === 409 && j && j.droutes && j.droutes.techs && typeof j.droutes.techs === "object" ? j.droutes.techs : null;
      if (theirs) {
        data.droutes = { techs: theirs };
        if (typeof j.droutesRev === "string") saved.droutesRev = j.droutesRev;
        had = Object.prototype.hasOwnProperty.call(theirs, key);
        prev = theirs[key];
        const now = prev && Array.isArray(prev.order) ? prev.order : [];
        if (sends < 3) {
          ids = BOARD.redoMove(now, ids, base, moved);
          base = now;
          continue;
        }
      }
      if (!res.ok) {
        putBack();
        toast("The order for " + name + " was not saved: " + (res.status === 503 ? "data folder not reachable" : theirs && j.error ? j.error : "HTTP " + res.status), "bad");
        return false;
      }
      if (j && j.droutes && j.droutes.techs && typeof j.droutes.techs === "object") data.droutes = { techs: j.droutes.techs };
      if (j && typeof j.droutesRev === "string") saved.droutesRev = j.droutesRev;
      shell.bgRender();
      return true;
    }
  },

  setStatus(o, st) {
    if ((o.status || "new") === st) return;
    if (st === "done") {
      const docs = BOARD.unsignedDocs(o);
      if (docs.length && !confirm("The customer hasn't signed the PO paperwork on order #" + (o.no || o.id) + " yet:\n\n" + docs.join("\n") +
        "\n\nThe technician can't complete it on the phone until it's signed. Mark it completed anyway?")) {
        shell.bgRender();
        return;
      }
    }
    shell.addHistory(o, st, "");
    o.status = st;
    touch(o);
    render();
  },

  // ---- the route behind a section ----
  // {source, route, start}: start is where the technician was last on site or finished today.
  routeFor(name, lane, ctx) {
    const stops = lane.stops;
    const from = BOARD.startOrder(ctx.orders, name, ctx.today);
    const start = from ? shell.addrLine(from) : "";
    if (stops.length < 2) return { source: "none", route: null, start };
    const dro = shell.droute(name);
    const pr = BOARD.phoneRoute(data.proutes, name);
    if (BOARD.phoneRouteCurrent(pr, stops.map((o) => o.id), dro, ctx.today)) return { source: "phone", route: pr, start };
    if (!hasServer) return { source: "offline", route: null, start };
    const body = {
      tech: name,
      fromAddr: start,
      stops: stops.map((o) => ({ id: o.id, addr: shell.addrLine(o), first: BOARD.firstRank(o) })),
      zurireduOrder: dro ? dro.order : [],
    };
    const key = JSON.stringify([body.fromAddr, body.stops, body.zurireduOrder]);
    const tk = BOARD.techKey(name);
    const e = board.routes[tk];
    if (BOARD.routeDue(e, key, ctx.now)) shell.askRoute(tk, key, body);
    const v = BOARD.routeView(board.routes[tk], key);
    if (v.source === "error" && isRemote() && net.offline) v.source = "offline";
    return Object.assign(v, { start });
  },

  askRoute(tk, key, body) {
    const was = board.routes[tk];
    const e = was && was.key === key ? was : { key, prev: (was && (was.result || was.prev)) || null };
    board.routes[tk] = Object.assign(e, { busy: true });
    let working = false;
    api("/api/routeplan", { method: "POST", body })
      .then(async (res) => {
        const j = await res.json().catch(() => null);
        // The office PC is still working it out (it never holds the request for the map services).
        if (res.status === 202 && j && j.working === true) return (working = true);
        if (!res.ok || !j || j.error || !Array.isArray(j.order)) throw new Error((j && j.error) || "HTTP " + res.status);
        Object.assign(e, { result: j, error: "", busy: false, at: Date.now(), prev: null });
      })
      .catch((err) => Object.assign(e, { error: err.message || "failed", busy: false, at: Date.now() }))
      .finally(() => {
        if (working) {
          // Asked again while the section still wants this plan.
          setTimeout(() => board.routes[tk] === e && e.key === key && shell.askRoute(tk, key, body), board.routeWaitMs);
          return;
        }
        shell.bgRender();
        // Drawn again when the answer is due for a refresh (or the failure for a retry), so an
        // untouched board still follows the rule.
        setTimeout(() => shell.bgRender(), e.error ? BOARD.ROUTE_RETRY_MS : BOARD.ROUTE_FRESH_MS);
      });
  },

  // ---- drawing ----
  drawBoard(main) {
    const ctx = shell.boardCtx();
    main.appendChild(shell.boardBoxes(ctx));
    const phone = !!(shell.phoneMQ && shell.phoneMQ.matches);
    const tools = h("div", { class: "boardtools" },
      h("input", { type: "search", id: "boardSearch", placeholder: "Search work orders", value: board.q,
        oninput: (e) => { board.q = e.target.value; renderKeepFocus(); } }),
      phone ? null : [
        h("button", { class: "btn" + (board.view === "board" ? " on" : ""), onclick: () => shell.boardView("board") }, "By tech"),
        h("button", { class: "btn" + (board.view === "list" ? " on" : ""), onclick: () => shell.boardView("list") }, "List"),
        h("button", { class: "btn", onclick: () => shell.exportOrders(shell.boardCtx()) }, "Export CSV"),
        h("button", { class: "btn", onclick: () => shell.exportDrives() }, "Drive times CSV")]);
    main.appendChild(tools);
    if (phone) shell.drawPhoneBoard(main, ctx);
    else if (board.view === "list") shell.drawBoardList(main, ctx);
    else shell.drawLanes(main, ctx);
    shell.drawDriveSummary(main, ctx);
    if (typeof callDrafts !== "undefined") callDrafts.drawList(main);
  },

  boardView(v) {
    board.view = v;
    lsSet("wdBoardView", v);
    render();
  },

  boardBoxes(ctx) {
    return h("div", { class: "boardboxes", role: "tablist" }, BOARD.BOARD_BOXES.map((b) => {
      const n = ctx.orders.filter((o) => b.match(o, ctx)).length;
      return h("button", { class: "boardbox" + (board.box === b.key ? " on" : "") + (b.hot && n > 0 ? " hot" : ""), dataset: { box: b.key }, role: "tab",
        "aria-selected": board.box === b.key ? "true" : "false",
        onclick: () => { board.box = b.key; render(); } }, h("b", {}, String(n)), " ", b.label);
    }));
  },

  drawLanes(main, ctx) {
    const { grid, fresh } = shell.laneGrid(main);
    const lanes = [];
    const shows = (o) => shell.boardShows(o, ctx);
    const open = (o) => !BOARD.isClosed(o);
    const waits = (o) => BOARD.woWaitsOnParts(o, ctx.pos);
    const un = ctx.orders.filter((o) => open(o) && !BOARD.lead(o) && !BOARD.toBitwell(o) && !BOARD.onQuotes(o) && !waits(o))
      .sort(BOARD.fallbackSort(ctx.today));
    lanes.push(shell.plainLane("none", "Unassigned", "Drag a work order onto a technician to assign it.", un.filter(shows), ctx));
    for (const name of shell.boardTechs(ctx.orders)) lanes.push(shell.techLane(name, ctx));
    const quotes = ctx.orders.filter((o) => open(o) && BOARD.onQuotes(o)).sort(BOARD.fallbackSort(ctx.today));
    lanes.push(shell.plainLane("quotes", "\u{1F4DD} Quotes", "Work orders whose quote was sent - waiting to hear back. When the customer accepts (online or marked Accepted), it moves to Unassigned by itself, tagged \u2705 Quote accepted.", quotes.filter(shows), ctx));
    const shop = ctx.orders.filter((o) => BOARD.toBitwell(o) && !waits(o) && (open(o) || BOARD.boxOf(board.box).match(o, ctx)))
      .sort(BOARD.fallbackSort(ctx.today));
    lanes.push(shell.plainLane("shop", "Key shop", "Key orders with the key shop.", shop.filter(shows), ctx));
    if (shell.poLane && board.pos !== null) lanes.push(shell.poLane(ctx));
    shell.placeLanes(grid, lanes);
    // Re-fitted whenever a section changes size (a fold, a card added).
    if (typeof ResizeObserver !== "undefined") {
      if (fresh) {
        grid.boardRO = new ResizeObserver(() => shell.fitBricks(grid));
        for (const lane of grid.children) grid.boardRO.observe(lane);
      }
    } else requestAnimationFrame(() => shell.fitBricks(grid));
  },

  // Sections pack like bricks: rows of 4 px, each section spanning as many as it is tall.
  fitBricks(grid) {
    for (const lane of grid.children) {
      const span = "span " + Math.ceil((lane.getBoundingClientRect().height + 12) / 4);
      if (lane.style.gridRowEnd !== span) lane.style.gridRowEnd = span;
    }
  },

  laneBox(kind, name, head, kids) {
    const drawn = shell.laneReuse(kind, name, head, kids);
    if (drawn) return drawn;
    const lane = h("section", { class: "lane", dataset: { kind, name, lane: name || kind } }, h("div", { class: "lanehead lane-h" }, head), kids);
    lane.addEventListener("dragover", (e) => {
      if (board.drag) e.preventDefault();
    });
    lane.addEventListener("drop", (e) => {
      e.preventDefault();
      shell.dropOn(lane, e.clientY, !!e.target.closest(".lanehead"));
    });
    shell.laneMade(kind, name, lane);
    return lane;
  },

  plainLane(kind, title, help, list, ctx) {
    return shell.laneBox(kind, "", [h("h3", { class: "lane-name" }, title, " ", h("span", { class: "muted" }, String(list.length))), h("p", { class: "muted help" }, help)],
      list.length ? list.map((o) => shell.laneCard(o, { kind, ctx, movable: !BOARD.isClosed(o) })) : h("p", { class: "muted" }, "None"));
  },

  techLane(name, ctx) {
    // The rules see only this technician's orders (they look at no other).
    const mine = Object.assign({}, ctx, { orders: shell.techOrders(name, ctx) });
    const dro = shell.droute(name);
    const lane = shell.laneOrderOf(name, mine, dro, null);
    const r = shell.routeFor(name, lane, mine);
    const full = r.route ? shell.laneOrderOf(name, mine, dro, r.route) : lane;
    const shows = (o) => shell.boardShows(o, ctx);
    const count = full.fixed.length + full.groups.reduce((n, g) => n + g.items.length, 0) + full.held.length;
    const head = [h("h3", { class: "lane-name" }, name, " ", h("span", { class: "muted" }, count ? count + (count > 1 ? " work orders" : " work order") : "No work orders"))];
    const first = full.fixed[0] && full.fixed[0].o;
    if (first) head.push(h("div", { class: "fixedline" }, (first.status === "onsite" ? "\u{1F4CD} On site at" : "\u{1F690} On the way to") + " #" + (first.no || first.id) + " " + orderCustomer(first)));
    head.push(shell.sourceLine(name, dro, r));
    const todayItems = [...full.fixed, ...full.groups[0].items];
    const legs = todayItems.map((i) => (i.leg && Number(i.leg.legSec)) || 0);
    if (legs.some((x) => x > 0)) {
      const here = r.source === "phone" && r.route.fromPhone === true ? " (from where they are)" : "";
      head.push(h("div", { class: "muted drivetotal" }, "\u{1F697} " + BOARD.driveTime(legs.reduce((a, b) => a + b, 0)) + " driving today" + here));
    }
    // The map window is the route map's own part; without it there is no button.
    let routeArgs = null;
    if (todayItems.length && typeof showTechRoute === "function") {
      const source = dro ? { kind: "dispatch", name }
        : r.source === "phone" ? { kind: "phone", name, at: fmtDT(r.route.at) }
        : r.source === "office" ? { kind: "office", name, estimated: r.route.estimated === true } : { kind: "", name };
      const jobs = todayItems.map((i) => ({ order: i.o, addr: shell.addrLine(i.o), leg: i.leg ? { sec: Number(i.leg.legSec) || 0, m: Number(i.leg.legM) || 0 } : null }));
      routeArgs = [jobs, source, r.start ? { addr: r.start, name } : null];
      // Read from the section when clicked: a head that reads the same is kept across redraws.
      head.push(h("button", { class: "btn small", onclick: (e) => showTechRoute(...e.currentTarget.closest("section.lane").routeArgs) }, "\u{1F5FA} Show tech's route"));
    }
    const kids = [];
    let pos = 0;
    for (const it of full.fixed) if (shows(it.o)) kids.push(shell.laneCard(it.o, { kind: "tech", lane: name, ctx, fixed: true, leg: it.leg }));
    const movableIds = full.groups.flatMap((g) => g.items.map((i) => i.o.id));
    full.groups.forEach((g, gi) => {
      if (gi > 0) kids.push(h("div", { class: "dayhead" }, fmtD(g.day)));
      const gids = g.items.map((i) => i.o.id);
      for (const it of g.items) {
        pos++;
        if (!shows(it.o)) continue;
        kids.push(shell.laneCard(it.o, { kind: "tech", lane: name, ctx, movable: true, pos, leg: it.leg, notPlaced: it.notPlaced && !!dro,
          day: g.day, gids, movableIds }));
      }
    });
    const held = full.held.filter(shows);
    if (held.length) kids.push(h("div", { class: "dayhead" }, "Needs follow-up"), held.map((o) => shell.laneCard(o, { kind: "tech", lane: name, ctx })));
    const closed = full.closed.filter(shows);
    if (closed.length) kids.push(h("div", { class: "dayhead" }, "Completed / cancelled"), closed.map((o) => shell.laneCard(o, { kind: "tech", lane: name, ctx })));
    const box = shell.laneBox("tech", name, head, kids);
    box.boardLane = full;
    box.routeArgs = routeArgs;
    return box;
  },

  sourceLine(name, dro, r) {
    if (dro) {
      const at = asDate(dro.at);
      const when = at ? (ymd(at) === today() ? fmtDT(at).split(" ").slice(1).join(" ") : fmtDT(at)) : "";
      return h("div", { class: "srcline" }, "\u{1F512} ", h("b", {}, "Order set by dispatch"), " " + [dro.by, when].filter(Boolean).join(" \u00b7 ") + " ",
        h("button", { class: "btn small", onclick: () => shell.useRouteOrder(name) }, "\u21ba Use route order"));
    }
    const src = {
      phone: () => "\u{1F5FA} Route from " + name + "'s phone \u00b7 " + fmtDT(r.route.at),
      office: () => "\u{1F5FA} Route worked out at the office" + (r.route.estimated === true ? " (estimated)" : "") + " - until " + name + " opens Today's route",
      busy: () => "\u{1F5FA} Working out the route\u2026",
      offline: () => "\u{1F4F4} Offline - in order of priority and due date (the route is worked out at the office)",
      error: () => "\u26a0 The route couldn't be worked out - in order of priority and due date",
    }[r.source];
    return src ? h("div", { class: "srcline muted" }, src()) : null;
  },

  useRouteOrder(name) {
    if (!confirm("Go back to route optimization for " + name + "?\n\nThe work orders will be put in the order with the least driving again (emergencies first), and promised times are no longer kept in order.")) return;
    shell.setLaneOrder(name, []);
  },

  boardCard(o, at) {
    const ctx = at.ctx;
    const drag = BOARD.cardDrags(o, at);
    const sys = sysById(o.systemId);
    const pri = o.priority === "emergency" || o.priority === "urgent" ? h("span", { class: "pill " + o.priority }, o.priority === "emergency" ? "Emergency" : "Urgent") : null;
    const mark = at.fixed ? (o.status === "onsite" ? "\u{1F4CD}" : "\u{1F690}") : at.pos ? String(at.pos) : "";
    const a = shell.addrOf(o);
    const due = o.due ? (o.due === ctx.today ? "Today" : fmtD(o.due)) : "";
    const tk = typeof testKeysMark === "function" ? testKeysMark(sys) : "";
    const team = BOARD.techsOn(o);
    const qa = at.kind === "none" ? BOARD.quoteAccepted(o, ctx) : "";
    const card = h("div", { class: "bcard" + (drag ? " movable" : "") + (BOARD.isClosed(o) ? " closed" : ""), draggable: drag ? "true" : null,
      dataset: { id: o.id, day: at.day || "" } },
      h("div", { class: "bline" }, mark ? h("span", { class: "bpos" }, mark) : null,
        h("a", { href: "#", class: "bno", onclick: (e) => { e.preventDefault(); openOrder(o.id); } }, "#" + (o.no || o.id)), " ",
        h("span", { class: "bcust" }, orderCustomer(o)), " ", pri),
      qa ? h("span", { class: "pill" + (qa === "late" ? " warn" : " ok") }, qa === "late" ? "\u26a0 Quote accepted - needs attention" : "\u2705 Quote accepted") : null,
      o.fromPortal ? h("span", { class: "pill" }, "\u{1F4F1} Customer app") : null,
      o.systemId && !sys ? h("span", { class: "pill warn" }, "no key system") : null,
      h("div", { class: "muted" }, [o.type, shell.keysSummary(o)].filter(Boolean).join(" \u00b7 ")),
      a.street || a.city ? h("div", { class: "muted" }, [a.street, a.city].filter(Boolean).join(", ")) : null,
      due || o.window ? h("div", {}, [due, o.window].filter(Boolean).join(" \u00b7 ")) : null,
      BOARD.isOverdue(o, ctx) ? h("span", { class: "pill bad" }, "overdue") : null,
      tk ? h("span", { class: "pill" }, tk) : null,
      BOARD.unsignedDocs(o).length ? h("span", { class: "pill warn" }, "\u270d PO not signed") : null,
      BOARD.legText(at.leg) ? h("div", { class: "muted leg" }, BOARD.legText(at.leg)) : null,
      at.notPlaced ? h("span", { class: "pill warn" }, "not placed") : null,
      o.status === "hold" && o.followUp ? h("div", { class: "muted" }, "\u21a9 " + [o.followUp.date ? "Return " + fmtD(o.followUp.date) : "", o.followUp.reason].filter(Boolean).join(" \u00b7 ")) : null,
      at.kind === "quotes" ? shell.quoteLine(o) : null,
      team.length > 1 ? h("div", { class: "muted" }, "\u{1F465} " + team.join(", ")) : null,
      h("div", { class: "bctl" }, shell.statusSelect(o), shell.techSelect(o, at),
        drag && at.kind === "tech" ? [h("button", { class: "btn small", title: "Move up", onclick: () => shell.stepCard(o, card.boardAt || at, -1) }, "\u25b2"),
          h("button", { class: "btn small", title: "Move down", onclick: () => shell.stepCard(o, card.boardAt || at, 1) }, "\u25bc")] : null,
        BOARD.isClosed(o) || BOARD.deleteOffered(o) ? shell.deleteButton(o) : null));
    if (drag) shell.dragHandlers(card, o, at);
    return card;
  },

  quoteLine(o) {
    if (!board.quotes) return null;
    const q = board.quotes.find((x) => x && (x.id === o.quoteId || (o.quoteRef && x.no === o.quoteRef)));
    if (!q) return null;
    return h("div", { class: "muted quoteline" }, "\u{1F4DD} " + [q.no || q.id, typeof q.total === "number" ? money(q.total) : "", q.status].filter(Boolean).join(" \u00b7 "));
  },

  statusSelect(o) {
    const cur = BOARD.statusOf(o);
    return h("select", { class: "bstatus", "aria-label": "Status", onchange: (e) => shell.setStatus(o, e.target.value) },
      BOARD.STATUS_ORDER.map((s) => h("option", { value: s, selected: s === cur }, STATUS_WORDS[s])));
  },

  // The technician list: in a helper's section it changes that helper's place.
  techSelect(o, at) {
    const techs = BOARD.techList(data.ds);
    const lead = BOARD.lead(o);
    const helper = at.kind === "tech" && at.lane && lead.toLowerCase() !== at.lane.toLowerCase();
    if (helper) {
      return h("select", { class: "btech", "aria-label": "Technician", onchange: (e) => shell.swapHelper(o, at.lane, e.target.value, " (board)") },
        h("option", { value: at.lane, selected: true }, at.lane), h("option", { value: "" }, "\u2014 Take off this job \u2014"),
        techs.filter((t) => !BOARD.isOn(o, t)).map((t) => h("option", { value: t }, t)));
    }
    const { names, cur } = BOARD.techChoice(o, data.ds);
    return h("select", { class: "btech", "aria-label": "Technician", onchange: (e) => {
      const v = e.target.value;
      if (v === "@shop") shell.assignTo(o, "shop", "", " (board)");
      else if (v === "@quotes") shell.assignTo(o, "quotes", "", " (board)");
      else if (!v) shell.assignTo(o, "none", "", " (board)");
      else shell.assignTo(o, "tech", v, " (board)");
      render();
    } },
    h("option", { value: "", selected: cur === "" }, "\u2014 Unassigned \u2014"), h("option", { value: "@shop", selected: cur === "@shop" }, "Key shop"),
    h("option", { value: "@quotes", selected: cur === "@quotes" }, "\u{1F4DD} Quotes"),
    names.map((t) => h("option", { value: t, selected: t === cur }, t)));
  },
});

// The quote line of the Quotes section reads the tab's quote list (quotescreen.js keeps board.quotes).

SCREENS.board = { draw: (main) => shell.drawBoard(main), patch: (main) => shell.patchBoard(main), count: () => 0 };
