// The shared map script in a real browser, as served by a program: a test page answered at the
// program's own origin loads gmap.js and Leaflet from the program. Google's script is a stub
// (gmap_stub.js) answered at Google's address, map tiles are answered locally, and every other
// outside request is refused, so nothing reaches the internet.
// Env: ZURIREDU_PROGRAM (the dispatch program) or FIELD_PROGRAM (the field program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, tempDir, browserFor, dispatchWithBrowser, startField } = require("./support.js");

const STUB = fs.readFileSync(path.join(__dirname, "gmap_stub.js"), "utf8");
const TILE = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");
const NOTE = "Google didn't accept the map key on this address, so OpenStreetMap is shown.";
const GOOGLE = { active: "google", picture: "google", browserKey: "test key&1", traffic: false };

// The app side: the settings come from SETTINGS (set before the page loads), Leaflet is added on
// demand, and draw() makes the route map the apps make: a view, a dashed line, a pin with a
// tooltip and a popup, and a fit.
const PAGE = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>maps</title></head>
<body>
<div id="m1" class="routemap" style="height: 240px; width: 360px;"></div>
<div id="m2" style="height: 240px; width: 360px;"></div>
<div id="m3" style="height: 240px; width: 360px;"></div>
<script src="gmap.js"></script>
<script>window.firstWMAP = window.WMAP;</script>
<script src="gmap.js"></script>
<script>
window.asked = 0;
window.opened = [];
window.drawn = {};
function settings() {
  window.asked++;
  return window.SETTINGS instanceof Error ? Promise.reject(window.SETTINGS) : window.SETTINGS;
}
function loadLeaflet() {
  if (window.L) return Promise.resolve(window.L);
  return window.leafletP || (window.leafletP = new Promise((resolve, reject) => {
    const css = document.createElement("link");
    css.rel = "stylesheet";
    css.href = "leaflet.css";
    document.head.appendChild(css);
    const s = document.createElement("script");
    s.src = "leaflet.js";
    s.onload = () => resolve(window.L);
    s.onerror = () => { window.leafletP = null; reject(new Error("no Leaflet")); };
    document.head.appendChild(s);
  }));
}
const A = [29.40, -98.60], B = [29.60, -98.30];
async function draw(id) {
  const L = await WMAP.pick(settings, loadLeaflet);
  const map = L.map(id, { scrollWheelZoom: false });
  map.on("popupopen", (e) => window.opened.push(id + ":" + e.popup.getElement().querySelector(".pop").textContent));
  map.setView([35, -90], 5);
  L.polyline([A, B], { color: "#cc0000", weight: 4, dashArray: "6 8" }).addTo(map);
  const mk = L.marker(B, { icon: L.divIcon({ className: "pin", html: "<b>1</b>", iconSize: [24, 24] }) })
    .bindTooltip('<img src=x onerror="window.pwned=1">Stop <i>1</i> &amp; more')
    .bindPopup('<span class="pop">Order 1</span>')
    .addTo(map);
  map.fitBounds(L.latLngBounds([A, B]), { padding: [30, 30], maxZoom: 15 });
  if (id === "m2") mk.openPopup();
  window.drawn[id] = { L, map, mk };
  return !!L.google;
}
</script>
</body></html>`;

// The program under test on a fresh folder, and a browser.
async function start(t) {
  if (process.env.ZURIREDU_PROGRAM) {
    const { prog, browser } = await dispatchWithBrowser(t, "gmap-e2e-", "gmap-first-pw");
    return { prog, browser };
  }
  const root = tempDir("gmap-e2e-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  return { prog, browser };
}

// A page on the program's origin with the settings the app will get. `net` counts what went out and
// says how Google and Leaflet answer ("stub"/"abort", "serve"/"abort").
async function mapPage(browser, prog, st, net, fakeClock) {
  const { context, page } = await newPage(browser, { width: 500, height: 900 });
  if (fakeClock) await page.clock.install();
  const origin = prog.url.replace(/\/$/, "");
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin === origin) {
      if (url.pathname === "/gmap-test.html") return route.fulfill({ contentType: "text/html; charset=utf-8", body: PAGE });
      if (url.pathname === "/leaflet.js" && net.leaflet === "abort") return route.abort();
      return route.continue();
    }
    if (url.origin === "https://maps.googleapis.com" && url.pathname === "/maps/api/js") {
      net.google++;
      if (net.googleMode === "abort") return route.abort();
      if (net.googleMode === "silent") return route.fulfill({ contentType: "text/javascript", body: "// no callback" });
      return route.fulfill({ contentType: "text/javascript", body: STUB });
    }
    if (url.origin === "https://tile.openstreetmap.org") {
      net.tiles++;
      return route.fulfill({ contentType: "image/png", body: TILE });
    }
    net.outside.push(url.href);
    return route.abort();
  });
  await context.addInitScript((st) => {
    window.SETTINGS = st && st.error ? new Error(st.error) : st;
  }, st);
  await page.goto(origin + "/gmap-test.html");
  await page.waitForFunction(() => !!window.WMAP);
  return { context, page, origin };
}

const newNet = () => ({ google: 0, tiles: 0, outside: [], googleMode: "stub", leaflet: "serve" });

test("route maps on Google's picture and the fall-back to Leaflet", { timeout: 180000 }, async (t) => {
  const { prog, browser } = await start(t);

  await t.test("with a browser key two maps load Google's script once; a key refusal redraws both", async () => {
    const net = newNet();
    const { page } = await mapPage(browser, prog, GOOGLE, net);
    assert.equal(await page.evaluate(() => window.firstWMAP === window.WMAP), true, "a second load of the script does nothing");

    assert.deepEqual(await page.evaluate(() => Promise.all([draw("m1"), draw("m2")])), [true, true]);
    assert.equal(net.google, 1);
    const gm = await page.evaluate(() => ({ loads: __gm.loads, query: __gm.query, maps: __gm.maps.map((m) => m.opts) }));
    assert.equal(gm.loads, 1);
    assert.deepEqual(gm.query, { key: "test key&1", v: "weekly", loading: "async", callback: "__wmGmReady" });
    assert.equal(gm.maps.length, 2);
    assert.deepEqual(gm.maps[0], {
      center: { lat: 29.4241, lng: -98.4936 }, zoom: 10, mapTypeControl: false, streetViewControl: false,
      fullscreenControl: false, clickableIcons: false, zoomControl: true, gestureHandling: "cooperative",
    });

    // Drawn on Google: the dashed line, the pin with its tooltip as plain title text, the fit with
    // its padding and zoom limit, the popup opened by the app.
    const drawn = await page.evaluate(() => ({
      line: __gm.lines[0].opts.icons[0],
      fits: __gm.maps[0].fits,
      pin: (({ className, title, innerHTML }) => ({ className, title, innerHTML }))(document.querySelector("#m1 .wm-gpin")),
      popup: document.querySelector("#m2 .wm-gpop").textContent,
      popupOffset: __gm.popups[0].offset,
    }));
    assert.deepEqual(drawn.line, { icon: { path: "M 0,-1 0,1", strokeOpacity: 1, strokeColor: "#cc0000", scale: 2.5 }, offset: "0", repeat: "14px" });
    assert.deepEqual(drawn.fits, [{ n: 2, padding: 30 }]);
    assert.deepEqual(drawn.pin, { className: "pin wm-gpin", title: "Stop 1 & more", innerHTML: "<b>1</b>" });
    assert.equal(drawn.popup, "Order 1");
    assert.deepEqual(drawn.popupOffset, { width: 0, height: -14 });
    await waitFor(() => page.evaluate(() => drawn.m1.map.getZoom() === 15), 5000, "the fit to zoom out to its limit");
    await page.locator("#m1 .wm-gpin").dispatchEvent("click");
    assert.deepEqual(await page.evaluate(() => window.opened), ["m2:Order 1", "m1:Order 1"]);

    // Google refuses the key: both maps are drawn again with Leaflet, in the order they were made.
    // Google may call its hook more than once; each map is redrawn once.
    await page.evaluate(() => {
      __gm.refuse();
      __gm.refuse();
    });
    await page.locator("#m1.leaflet-container").waitFor();
    await page.locator("#m2.leaflet-container").waitFor();
    await page.locator("#m2 .leaflet-popup-content").waitFor();
    for (const id of ["m1", "m2"]) {
      const m = await page.evaluate((id) => {
        const el = document.getElementById(id);
        const box = el.getBoundingClientRect();
        const pin = el.querySelector(".leaflet-marker-icon.pin");
        const p = pin.getBoundingClientRect();
        const line = el.querySelectorAll(".leaflet-overlay-pane path");
        return {
          gm: el.className.split(" ").filter((c) => c.startsWith("gm-")),
          own: el.classList.contains(id === "m1" ? "routemap" : "leaflet-container"),
          height: el.style.height,
          overflow: el.style.overflow,
          googleLeft: el.querySelectorAll(".gm-style, .wm-gpin, .wm-gpop").length,
          tiles: ((imgs) => imgs.length > 0 && imgs.every((i) => i.src.startsWith("https://tile.openstreetmap.org/")))(
            Array.from(el.querySelectorAll(".leaflet-tile-pane img"))),
          attribution: el.querySelector(".leaflet-control-attribution").textContent.includes("OpenStreetMap"),
          line: line.length === 1 ? [line[0].getAttribute("stroke"), line[0].getAttribute("stroke-dasharray")] : line.length,
          pin: pin.innerHTML,
          // The fit came after the view: the pin is inside the map, at a closer zoom than the view's 5.
          pinInside: p.left >= box.left && p.right <= box.right && p.top >= box.top && p.bottom <= box.bottom,
          zoom: drawn[id].map.getZoom(),
          note: el.nextElementSibling && [el.nextElementSibling.className, el.nextElementSibling.textContent, el.nextElementSibling.style.fontSize],
        };
      }, id);
      assert.deepEqual(m.gm, [], id);
      assert.equal(m.own, true, id);
      assert.equal(m.height, "240px", id + ": the app's own style stays");
      assert.equal(m.overflow, "", id + ": Google's style goes");
      assert.equal(m.googleLeft, 0, id);
      assert.equal(m.tiles, true, id);
      assert.equal(m.attribution, true, id);
      assert.deepEqual(m.line, ["#cc0000", "6 8"], id);
      assert.equal(m.pin, "<b>1</b>", id);
      assert.equal(m.pinInside, true, id);
      assert.ok(m.zoom > 5 && m.zoom <= 15, id + " zoom " + m.zoom);
      assert.deepEqual(m.note, ["muted wm-gnote", NOTE, "11px"], id);
    }
    assert.equal(await page.locator(".wm-gnote").count(), 2);
    assert.ok(net.tiles > 0);
    // The popup handler was in place before the popup was opened again on Leaflet.
    assert.deepEqual(await page.evaluate(() => window.opened), ["m2:Order 1", "m1:Order 1", "m2:Order 1"]);
    assert.equal(await page.locator("#m2 .leaflet-popup-content").textContent(), "Order 1");

    // Calls go straight to Leaflet now: the pin's popup and its tooltip, as text.
    await page.locator("#m1 .leaflet-marker-icon.pin").click();
    await page.locator("#m1 .leaflet-popup-content .pop").waitFor();
    assert.equal((await page.evaluate(() => window.opened)).at(-1), "m1:Order 1");
    await page.locator("#m1 .leaflet-marker-icon.pin").hover();
    const tip = page.locator(".leaflet-tooltip").first();
    await tip.waitFor();
    assert.equal(await tip.textContent(), "Stop 1 & more");
    assert.equal(await tip.locator("img, i").count(), 0);

    // A map drawn later on the same page uses Leaflet at once, with no second load of Google.
    assert.equal(await page.evaluate(() => draw("m3")), false);
    assert.equal(await page.evaluate(() => drawn.m3.L === window.L), true);
    assert.equal(net.google, 1);
    assert.equal(await page.evaluate(() => window.pwned), undefined, "tooltip markup never ran");
    assert.deepEqual(net.outside, []);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  await t.test("real Leaflet when Google isn't to be used or can't load", async () => {
    const cases = [
      ["no browser key", { ...GOOGLE, browserKey: "" }, "stub", 0],
      ["OpenStreetMap chosen", { ...GOOGLE, picture: "osm" }, "stub", 0],
      ["an answer without settings", { error: "signin" }, "stub", 0],
      ["Google's script fails", GOOGLE, "abort", 1],
    ];
    for (const [what, st, googleMode, requests] of cases) {
      const net = { ...newNet(), googleMode };
      const { page } = await mapPage(browser, prog, st, net);
      assert.equal(await page.evaluate(() => draw("m1")), false, what);
      assert.equal(await page.evaluate(() => drawn.m1.L === window.L && !!document.querySelector("#m1.leaflet-container")), true, what);
      assert.equal(net.google, requests, what);
      assert.equal(await page.locator(".wm-gnote").count(), 0, what);
      if (googleMode === "abort") {
        // A failed load is tried again by the next map.
        net.googleMode = "stub";
        assert.equal(await page.evaluate(() => draw("m2")), true, what);
        assert.equal(net.google, 2, what);
      }
      assert.deepEqual(net.outside, [], what);
      await page.context().close();
    }
  });

  await t.test("Google's script that never calls back gives Leaflet after 15 seconds", async () => {
    const net = { ...newNet(), googleMode: "silent" };
    const { page } = await mapPage(browser, prog, GOOGLE, net, true);
    await page.clock.pauseAt(new Date(Date.now() + 60000));
    await page.evaluate(() => {
      window.got = "";
      WMAP.pick(settings, loadLeaflet).then((L) => (window.got = L === window.L ? "leaflet" : "google"));
    });
    await waitFor(() => net.google === 1, 5000, "the request for Google's script");
    await page.clock.runFor(14999);
    assert.equal(await page.evaluate(() => !!window.leafletP), false, "still waiting for Google");
    await page.clock.runFor(1);
    await waitFor(() => page.evaluate(() => window.got === "leaflet"), 5000, "Leaflet");
    await page.context().close();
  });

  await t.test("the refusal with no Leaflet either leaves a sentence", async () => {
    const net = { ...newNet(), leaflet: "abort" };
    const { page } = await mapPage(browser, prog, GOOGLE, net);
    assert.equal(await page.evaluate(() => draw("m1")), true);
    await page.evaluate(() => __gm.refuse());
    await waitFor(() => page.evaluate(() => document.getElementById("m1").textContent === "The map couldn't load."), 5000, "the sentence");
    assert.equal(await page.locator(".wm-gnote").count(), 0);
    await page.context().close();
  });

  await t.test("offline, the stored settings still say Google", async () => {
    const net = newNet();
    const { context, page, origin } = await mapPage(browser, prog, GOOGLE, net);
    assert.equal(await page.evaluate(() => WMAP.google()), false, "nothing stored yet");
    await page.evaluate(() => WMAP.prime(settings));
    assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("wmMapsSt"))),
      { active: "google", picture: "google", browserKey: "test key&1" });

    // The next start has no signal: the page and the script come from the device (as the phone's
    // worker gives them), the settings can't be fetched, and the stored copy holds.
    const gmapJs = await (await fetch(origin + "/gmap.js")).text();
    await context.unrouteAll();
    await context.route("**/*", (route) => {
      const url = new URL(route.request().url());
      if (url.origin === origin && url.pathname === "/gmap-test.html") return route.fulfill({ contentType: "text/html", body: PAGE });
      if (url.origin === origin && url.pathname === "/gmap.js") return route.fulfill({ contentType: "text/javascript", body: gmapJs });
      return route.abort("internetdisconnected");
    });
    await context.setOffline(true);
    await context.addInitScript(() => {
      window.SETTINGS = undefined;
    });
    await page.reload();
    await page.waitForFunction(() => !!window.WMAP);
    const offline = await page.evaluate(async () => {
      const at = WMAP.google();
      const s = await WMAP.prime(() => { window.asked++; return fetch("/api/maps/settings").then((r) => r.json()); });
      return { at, after: WMAP.google(), asked: window.asked, active: s && s.active };
    });
    assert.deepEqual(offline, { at: true, after: true, asked: 1, active: "google" });
    await context.close();
  });
});
