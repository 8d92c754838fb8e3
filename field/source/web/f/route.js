  // --- Today's route on the home screen, and the GPS trail of a trip ----------------------------

  var RT = { kept: null, pos: null, posAt: 0, access: "", busy: false };
  var OSM_URL = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
  var OSM_ATTR = "&copy; OpenStreetMap contributors";
  function secureAddr() { return location.protocol === "https:"; }
  function loadLeaflet() {
    if (window.L && window.L.map) return Promise.resolve(window.L);
    if (!RT.leaflet) {
      RT.leaflet = new Promise(function (resolve, reject) {
        document.head.appendChild(el("link", { rel: "stylesheet", href: "leaflet.css" }));
        var s = el("script", { src: "leaflet.js" });
        s.onload = function () { resolve(window.L); };
        s.onerror = function () { reject(new Error("The map library could not be loaded.")); };
        document.head.appendChild(s);
      });
    }
    return RT.leaflet;
  }
  function typedStart() {
    var s = lsJSON("wrvRouteStart");
    return s && s.d === today() && textOf(s.a).trim() ? s : null;
  }
  // The technician's last job of today with an address: {a, t} or null.
  function lastJob() {
    var me = S.me.trim().toLowerCase(), best = null;
    (S.data.orders || []).forEach(function (o) {
      (Array.isArray(o.history) ? o.history : []).forEach(function (h) {
        var by = textOf(h && h.by).trim().toLowerCase();
        if (!h || (h.status !== "onsite" && h.status !== "done") || ymd(new Date(h.at)) !== today()) return;
        if (by !== me && !(by.indexOf(me + " (") === 0 && by.slice(-1) === ")")) return;
        var a = siteAddr(o);
        if (a && (!best || textOf(h.at) > best.at)) best = { a: a, at: textOf(h.at), t: Date.parse(h.at) };
      });
    });
    return best;
  }
  // The phone's position on the secure address only: kept 5 minutes, one under 30 minutes old when none comes.
  function routePos() {
    if (!secureAddr()) { RT.access = "insecure"; return Promise.resolve(null); }
    if (!navigator.geolocation) { RT.access = "none"; return Promise.resolve(null); }
    if (RT.pos && Date.now() - RT.posAt < 300000) return Promise.resolve(RT.pos);
    return new Promise(function (resolve) {
      navigator.geolocation.getCurrentPosition(function (p) {
        RT.pos = { lat: p.coords.latitude, lng: p.coords.longitude };
        RT.posAt = Date.now();
        RT.access = "found";
        resolve(RT.pos);
      }, function (e) {
        RT.access = e && e.code === 1 ? "denied" : "failed";
        resolve(RT.pos && Date.now() - RT.posAt < 1800000 ? RT.pos : null);
      }, { enableHighAccuracy: false, timeout: 12000, maximumAge: 120000 });
    });
  }

  function routeCard(holder) {
    var stops = RvWork.todayStops(myOpenSorted(), today(), siteAddr);
    if (!stops.length) return;
    var card = el("div", { class: "card", id: "route" }, el("h2", "", "Today's route"));
    var body = el("div");
    card.appendChild(body);
    holder.appendChild(card);
    var key = RvWork.planKey(stops, S.data.zurireduRoute);
    if (RvWork.planReusable(RT.kept, key, Date.now())) drawPlan(body, stops, RT.kept);
    else askRoute(body, stops, key);
  }
  function askRoute(body, stops, key) {
    body.textContent = "";
    body.appendChild(el("p", "muted", "Working out the route…"));
    routePos().then(function (pos) {
      var typed = typedStart(), last = lastJob();
      var fromAddr = pos ? "" : typed && (!last || typed.t >= last.t) ? typed.a : last ? last.a : "";
      var sent = stops.filter(function (s) { return s.addr; });
      // Nothing to look up: the stops are listed without asking the office.
      var asked = sent.length ? call("POST", "/api/route", { from: pos, fromAddr: fromAddr, stops: sent }, 30000) : Promise.resolve({});
      return asked.then(function (ans) {
        RT.kept = { key: key, at: Date.now(), ans: ans, pos: pos, fromAddr: fromAddr, typed: !!(typed && fromAddr === typed.a) };
        drawPlan(body, stops, RT.kept);
      });
    }).catch(function (err) {
      body.textContent = "";
      body.appendChild(el("p", "err", err.message + (RT.kept ? " Showing the last route." : "")));
      if (RT.kept) drawPlan(body, stops, RT.kept, true);
      body.appendChild(button("↻ Try again", function () { askRoute(body, stops, key); }, "btn plain"));
    });
  }
  var WHY = { insecure: "The phone shares its location only with the secure address.", denied: "Location is turned off for the app.",
    failed: "The phone's location couldn't be found.", none: "The phone's location couldn't be found." };
  function drawPlan(body, stops, kept, keep) {
    if (!keep) body.textContent = "";
    var ans = kept.ans || {};
    var start = el("div", { id: "routeStart" });
    if (kept.pos && ans.fromUsed !== false) start.appendChild(el("p", "", "📍 Starting from where you are now"));
    else {
      if (kept.fromAddr) start.appendChild(el("p", "", "Starting from " + (kept.typed ? "" : "your last job: ") + kept.fromAddr));
      else start.appendChild(el("p", "", "Where are you?"));
      start.appendChild(el("p", "muted", WHY[RT.access] || WHY.failed));
      if (ans.fromAddrBad) start.appendChild(el("p", "warn", "That place couldn't be found - try a full street address or ZIP."));
      var box = el("input", { type: "text", id: "routeFrom", placeholder: "Where are you? Address, cross streets or ZIP", "aria-label": "Where you start" });
      start.appendChild(box);
      start.appendChild(button("Start here", function () {
        if (!box.value.trim()) return;
        lsSet("wrvRouteStart", JSON.stringify({ d: today(), a: box.value.trim(), t: Date.now() }));
        RT.kept = null;
        drawRoute(true);
      }, "btn plain"));
    }
    body.appendChild(start);
    var dr = S.data.zurireduRoute;
    if (isObj(dr) && Array.isArray(dr.order) && dr.order.length) {
      body.appendChild(el("p", "muted", "Zuriredu set the order of your stops" + (dr.by ? " (" + dr.by + ")" : "") + " - please keep that order."));
    }
    var order = Array.isArray(ans.order) ? ans.order : [];
    body.appendChild(el("p", "", order.length ? "Drive time " + RvWork.driveTime(ans.totalSec) + ", " + RvWork.miles(ans.totalM) +
      (ans.estimated ? " (estimated)" : "") : stops.length + " stops"));
    var byId = {};
    (S.data.orders || []).forEach(function (o) { byId[o.id] = o; });
    var ol = el("ol", { class: "list", id: "routeStops" });
    order.forEach(function (s, i) {
      var o = byId[s.id];
      if (!o) return;
      var sys = findSystem(o.systemId);
      var li = el("li");
      var a = el("a", "", (i + 1) + ". " + (sys ? sys.customer : orderTitle(o)));
      a.href = "#/wo/" + encodeURIComponent(o.id);
      li.appendChild(a);
      li.appendChild(el("div", "muted", siteAddr(o)));
      if (s.legSec) li.appendChild(el("div", "muted", RvWork.driveTime(s.legSec) + ", " + RvWork.miles(s.legM) + " " +
        (i ? "from stop " + i : kept.pos ? "from you" : "from your start")));
      var first = RvWork.frontRank(o);
      if (first) li.appendChild(pill(first === 1 ? "on site now" : first === 2 ? "on the way" : "emergency", first === 3 ? "bad" : ""));
      if (o.window) li.appendChild(el("span", "muted", " " + o.window));
      var dir = el("a", { href: "https://www.google.com/maps/dir/?api=1&destination=" + encodeURIComponent(siteAddr(o)), target: "_blank", rel: "noopener" }, " Directions");
      li.appendChild(dir);
      ol.appendChild(li);
    });
    body.appendChild(ol);
    var placed = {};
    order.forEach(function (s) { placed[s.id] = true; });
    var missing = stops.filter(function (s) { return !placed[s.id]; });
    if (missing.length) {
      var nm = el("div", { id: "routeMissing" }, el("h3", "", "Not on the map"));
      missing.forEach(function (s) { nm.appendChild(el("p", "", "#" + (byId[s.id] ? byId[s.id].no || s.id : s.id) + " " + (s.addr || "(no address on file)"))); });
      body.appendChild(nm);
    }
    if (ans.straight) body.appendChild(el("p", "muted", "The road-routing service didn't answer: drive times are estimated from straight lines."));
    var addrs = order.map(function (s) { return byId[s.id] ? siteAddr(byId[s.id]) : ""; }).filter(Boolean);
    if (addrs.length) {
      var origin = kept.fromAddr && !kept.pos ? kept.fromAddr : kept.pos ? "" : addrs[0];
      var href = "https://www.google.com/maps/dir/?api=1&travelmode=driving&destination=" + encodeURIComponent(addrs[addrs.length - 1]) +
        (origin ? "&origin=" + encodeURIComponent(origin) : "") +
        (addrs.length > 1 ? "&waypoints=" + encodeURIComponent(addrs.slice(origin === addrs[0] ? 1 : 0, -1).slice(0, 9).join("|")) : "");
      body.appendChild(el("a", { href: href, target: "_blank", rel: "noopener" }, "Open whole route in Google Maps"));
    }
    body.appendChild(button("↻ Update", function () { RT.kept = null; drawRoute(true); }, "btn plain"));
    if (!order.length || typeof WMAP === "undefined") return;
    var mapBox = el("div", { class: "routemap", id: "routeMap", style: "height:260px" });
    body.appendChild(mapBox);
    WMAP.pick(function () { return call("GET", "/api/maps/settings"); }, loadLeaflet).then(function (L) {
      if (!mapBox.isConnected) return;
      var map = L.map(mapBox, { zoomControl: true });
      if (!L.google) L.tileLayer(OSM_URL, { maxZoom: 19, attribution: OSM_ATTR }).addTo(map);
      var pts = [];
      var line = Array.isArray(ans.line) ? ans.line : [];
      if (line.length > 1) L.polyline(line, ans.straight ? { color: "#1b6fd8", weight: 3, dashArray: "6 8" } : { color: "#1b6fd8", weight: 4 }).addTo(map);
      if (ans.from) { pts.push([ans.from.lat, ans.from.lng]); L.circleMarker([ans.from.lat, ans.from.lng], { radius: 6 }).addTo(map); }
      order.forEach(function (s, i) {
        var o = byId[s.id];
        pts.push([s.lat, s.lng]);
        var m = L.marker([s.lat, s.lng], { icon: L.divIcon({ className: "rpin" + (o && o.priority === "emergency" ? " emergency" : ""), html: String(i + 1), iconSize: [24, 24] }) });
        m.on("click", function () { location.hash = "#/wo/" + encodeURIComponent(s.id); });
        m.addTo(map);
      });
      if (pts.length === 1) map.setView(pts[0], 14);
      else map.fitBounds(L.latLngBounds(pts), { padding: [28, 28], maxZoom: 15 });
    }, function () { mapBox.textContent = "The map couldn't load."; });
  }

  // ---- the GPS trail of a trip (secure address only) ----
  var trailWatch = {};
  function trailKey(id) { return "wrvTrail:" + id; }
  function trailStart(id) {
    if (!secureAddr() || !navigator.geolocation) return;
    lsSet(trailKey(id), JSON.stringify({ m: 0, n: 0, last: null, t: Date.now() }));
    trailWatchOn(id);
  }
  function trailWatchOn(id) {
    if (trailWatch[id] !== undefined) return;
    trailWatch[id] = navigator.geolocation.watchPosition(function (p) {
      var tr = lsJSON(trailKey(id));
      if (!tr) return;
      tr = RvWork.trailStep(tr, { lat: p.coords.latitude, lng: p.coords.longitude, acc: p.coords.accuracy, t: p.timestamp || Date.now() });
      lsSet(trailKey(id), JSON.stringify(tr));
    }, function () {}, { enableHighAccuracy: true, maximumAge: 5000, timeout: 30000 });
  }
  // Ends the trail on arrival: the fields that go with it (none without points).
  function trailEnd(id) {
    var tr = lsJSON(trailKey(id));
    if (trailWatch[id] !== undefined && navigator.geolocation) navigator.geolocation.clearWatch(trailWatch[id]);
    delete trailWatch[id];
    lsSet(trailKey(id), "");
    return tr && tr.n ? { gpsMiles: RvWork.trailMiles(tr), gpsPts: tr.n } : {};
  }
  // Four seconds after start-up and every 30 s: trails of orders still on the way are watched again.
  function trailResume() {
    if (!S.data || !secureAddr()) return;
    (S.data.orders || []).forEach(function (o) {
      if (o.status === "enroute" && RvWork.assigned(o, S.me) && lsJSON(trailKey(o.id))) trailWatchOn(o.id);
    });
  }
  setTimeout(trailResume, 4000);
  setInterval(trailResume, 30000);
