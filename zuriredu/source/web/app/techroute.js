// The map window of a technician's day ("🗺 Show tech's route" on the board): today's work orders in
// the board's order, numbered, with where the order came from and where the day starts, a Google
// Maps directions link, and the map of /api/routemap drawn through WMAP (OpenStreetMap tiles or
// Google's map picture). Names and addresses go in as text; popups get DOM nodes.
//
// showTechRoute(jobs, source, start):
//   jobs   - today's work orders of the section in the board's order: [{order, addr, leg}], where
//            order is the work order record, addr the stop's address ("" when it has none) and leg
//            the drive to it {sec, m} or null;
//   source - the line on where the order came from: a text shown as it is, or
//            {kind: "dispatch" | "phone" | "office" | "", name, at, estimated};
//   start  - where the day starts, {addr, name}, or null.

const TROUTE = {
  HOME: [29.4241, -98.4936],
  HOME_ZOOM: 10,
  OSM_URL: "https://tile.openstreetmap.org/{z}/{x}/{y}.png",
  OSM_ATTR: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors',
  WAYPOINTS: 9,
  map: null,
  win: null,

  sourceLine(source) {
    if (typeof source === "string") return source;
    const s = source && typeof source === "object" ? source : {};
    if (s.kind === "dispatch") return "\u{1F512} Order set by dispatch";
    if (s.kind === "phone") return "Route from " + (s.name || "the tech") + "'s phone" + (s.at ? " \u00b7 " + s.at : "");
    if (s.kind === "office") return "Route worked out at the office" + (s.estimated ? " (estimated)" : "");
    return "In order of priority and due date";
  },

  // Google Maps directions through the addresses in order: the start, else the first stop, to the
  // last stop with at most 9 stops between; a plain map link for one address; "" for none.
  directionsLink(startAddr, addrs) {
    const all = (startAddr ? [startAddr] : []).concat(addrs);
    if (!all.length) return "";
    if (all.length === 1) return "https://www.google.com/maps/search/?" + new URLSearchParams({ api: "1", query: all[0] });
    const p = new URLSearchParams({ api: "1", travelmode: "driving", origin: all[0], destination: all[all.length - 1] });
    const between = all.slice(1, -1).slice(0, TROUTE.WAYPOINTS);
    if (between.length) p.set("waypoints", between.join("|"));
    return "https://www.google.com/maps/dir/?" + p;
  },

  // Read as the board's cards read it.
  legText(leg) {
    return leg ? BOARD.legText({ legSec: leg.sec, legM: leg.m }) : "";
  },

  pinClass(o) {
    const st = String((o && o.status) || "");
    let cls = "rpin";
    if (String((o && o.priority) || "").toLowerCase() === "emergency") cls += " emerg";
    if (st === "onsite") cls += " onsite";
    else if (st === "enroute") cls += " enroute";
    return cls;
  },

  close() {
    if (TROUTE.map) TROUTE.map.remove();
    TROUTE.map = null;
    if (TROUTE.win) TROUTE.win.remove();
    TROUTE.win = null;
  },

  popup(n, job) {
    const o = job.order || {};
    return h("div", { class: "rpop" },
      h("b", {}, n + ". #" + (o.no || "") + " " + orderCustomer(o)),
      h("div", {}, job.addr || ""),
      h("button", { class: "btn", type: "button", onclick: () => { TROUTE.close(); openOrder(o.id); } }, "Open work order"));
  },

  async drawMap(box, notes, jobs, start) {
    const sent = jobs.filter((j) => j.addr);
    const res = await api("/api/routemap", { method: "POST",
      body: { fromAddr: (start && start.addr) || "", stops: sent.map((j) => ({ id: j.order.id, addr: j.addr })) } });
    if (!res.ok) throw new Error(await errText(res));
    const ans = await res.json();
    const L = await WMAP.pick(() => api("/api/maps/settings").then((r) => r.json()), needLeaflet);
    if (!TROUTE.win || !box.isConnected) return;
    const map = L.map(box, { zoomControl: true });
    TROUTE.map = map;
    if (!L.google) L.tileLayer(TROUTE.OSM_URL, { maxZoom: 19, attribution: TROUTE.OSM_ATTR }).addTo(map);
    const pts = [];
    const line = Array.isArray(ans.line) ? ans.line : [];
    if (line.length > 1) {
      L.polyline(line, ans.straight ? { color: "#1b6fd8", weight: 3, dashArray: "6 8" } : { color: "#1b6fd8", weight: 4 }).addTo(map);
    }
    if (ans.from) {
      const p = [ans.from.lat, ans.from.lng];
      pts.push(p);
      L.marker(p, { icon: L.divIcon({ className: "rpin start", html: "S", iconSize: [24, 24] }) })
        .bindPopup(h("div", { class: "rpop" }, "Start - last on site: " + ((start && start.addr) || ""))).addTo(map);
    }
    const byId = new Map(jobs.map((j, i) => [j.order.id, i]));
    for (const s of Array.isArray(ans.stops) ? ans.stops : []) {
      const i = byId.get(s.id);
      if (i === undefined) continue;
      const p = [s.lat, s.lng];
      pts.push(p);
      L.marker(p, { icon: L.divIcon({ className: TROUTE.pinClass(jobs[i].order), html: String(i + 1), iconSize: [24, 24] }),
        zIndexOffset: i === 0 ? 100 : 0 })
        .bindPopup(TROUTE.popup(i + 1, jobs[i])).addTo(map);
    }
    if (!pts.length) map.setView(TROUTE.HOME, TROUTE.HOME_ZOOM);
    else if (pts.length === 1) map.setView(pts[0], 14);
    else map.fitBounds(L.latLngBounds(pts), { padding: [30, 30], maxZoom: 15 });

    const missing = (Array.isArray(ans.unlocated) ? ans.unlocated : []).map((id) => byId.get(id))
      .concat(jobs.map((j, i) => (j.addr ? undefined : i)))
      .filter((i) => i !== undefined).sort((a, b) => a - b)
      .map((i) => "#" + (jobs[i].order.no || ""));
    if (missing.length) notes.appendChild(h("p", { class: "warn rnote" }, "Not on the map (address not found): " + missing.join(", ")));
    if (ans.straight && line.length > 1) {
      notes.appendChild(h("p", { class: "muted rnote" }, "The road route couldn't be worked out right now - the dashed line just joins the stops in order."));
    }
  },
};

function showTechRoute(jobs, source, start) {
  TROUTE.close();
  jobs = (Array.isArray(jobs) ? jobs : []).filter((j) => j && j.order);
  const tech = (start && start.name) || (source && source.name) || (jobs[0] && jobs[0].order.tech) || "";
  const list = h("ol", { class: "rlist" }, jobs.map((j) => {
    const o = j.order;
    return h("li", { class: TROUTE.pinClass(o).replace("rpin", "rjob") },
      h("b", {}, "#" + (o.no || "") + " " + orderCustomer(o)),
      h("div", {}, j.addr || "(no address)"),
      h("div", { class: "muted" }, [o.type, o.window, o.status].filter((x) => typeof x === "string" && x).join(" \u00b7 "),
        TROUTE.legText(j.leg) ? " \u00b7 " + TROUTE.legText(j.leg) : ""));
  }));
  const link = TROUTE.directionsLink((start && start.addr) || "", jobs.filter((j) => j.addr).map((j) => j.addr));
  const notes = h("div", { class: "rnotes" });
  const box = h("div", { class: "routemap", style: { height: "420px", minHeight: "240px" } });
  const win = h("div", { class: "sheet routewin", role: "dialog", "aria-label": "Route of the day", style: { alignItems: "center", justifyContent: "center" } },
    h("div", { class: "card", style: { width: "min(1100px, 96vw)", maxHeight: "94vh", overflow: "auto" } },
      h("h3", {}, "\u{1F5FA} " + (tech ? tech + "'s route today" : "Route today"),
        h("button", { class: "x", type: "button", title: "Close", onclick: () => TROUTE.close() }, "\u2715")),
      h("p", { class: "rsource" }, TROUTE.sourceLine(source)),
      start && start.addr ? h("p", { class: "rstart" }, "starts from where " + (start.name || tech || "the tech") + " was last on site: " + start.addr) : null,
      link ? h("p", {}, h("a", { href: link, target: "_blank", rel: "noopener noreferrer", class: "rdir" }, "Open in Google Maps")) : null,
      h("div", { class: "cols" }, h("div", { class: "col" }, list), h("div", { class: "col", style: { flex: "2" } }, box)),
      notes));
  win.addEventListener("keydown", (e) => {
    if (e.key === "Escape") TROUTE.close();
  });
  TROUTE.win = win;
  document.body.appendChild(win);
  TROUTE.drawMap(box, notes, jobs, start).catch((e) => {
    if (!TROUTE.win) return;
    box.replaceChildren();
    const offline = net.offline || navigator.onLine === false;
    notes.appendChild(h("p", { class: "warn rnote" }, offline ? "The map couldn't load - no internet connection." : "The map couldn't load: " + (e && e.message ? e.message : String(e))));
  });
}
