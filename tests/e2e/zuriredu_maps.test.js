// The board's map window, the address look-up on a form and the maps and address cards of
// Settings > General, in a real browser against the dispatch program, the outside map services
// answered by a fake on 127.0.0.1 and the map tiles by the test.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { startFakeMaps } = require("./fakemapsrv.js");

const PW = "first-start-pw";
const TILE = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");

// "<n> Test Rd" is found; anything with "Nowhere" isn't.
function censusByNumber(url) {
  const a = url.searchParams.get("address") || "";
  if (a.includes("Nowhere")) return [200, { result: { addressMatches: [] } }];
  return [200, { result: { addressMatches: [{ coordinates: { x: -98.45, y: 29.4 + parseInt(a, 10) / 20 } }] } }];
}

async function officeWithMaps(t, prefix) {
  const fake = await startFakeMaps();
  t.after(() => fake.close());
  fake.handlers.census = censusByNumber;
  fake.handlers.nominatim = () => [200, []];
  const office = await dispatchWithBrowser(t, prefix, PW, fake.env());
  const { context, page } = await newPage(office.browser);
  await context.route("https://tile.openstreetmap.org/**", (r) => r.fulfill({ contentType: "image/png", body: TILE }));
  await signInOffice(page, office.prog.url, PW);
  return Object.assign(office, { fake, page });
}

test("map window: numbered pins, the dashed line and its note, the stops not found, 9 waypoints", { timeout: 120000 }, async (t) => {
  const { fake, page } = await officeWithMaps(t, "zuriredu-routewin-");
  fake.handlers["osrm-route"] = () => [500, {}];
  await page.evaluate(() => {
    const jobs = [];
    for (let i = 1; i <= 12; i++) {
      const no = "26-10" + String(i).padStart(2, "0");
      jobs.push({
        order: { id: "o" + no, no, type: "Lock repair", window: "8-10", status: i === 1 ? "onsite" : "scheduled", priority: i === 4 ? "emergency" : "normal",
          cust: { name: i === 2 ? '<img src=x onerror="window.__bad=1">Ann' : "Cust " + i } },
        addr: i === 3 ? "Nowhere 3" : i + " Test Rd",
        leg: i === 2 ? { sec: 600, m: 8046.7 } : null,
      });
    }
    showTechRoute(jobs, { kind: "office", estimated: true }, { addr: "50 Test Rd", name: "Bob" });
  });
  const win = page.locator(".routewin");
  await win.locator(".rnote", { hasText: "dashed line" }).waitFor();
  const pins = await win.locator(".leaflet-marker-icon.rpin").evaluateAll((els) => els.map((e) => e.className.replace(/leaflet-\S+/g, "").trim() + ":" + e.textContent));
  assert.deepEqual(pins, ["rpin start:S", "rpin onsite:1", "rpin:2", "rpin emerg:4", "rpin:5", "rpin:6", "rpin:7", "rpin:8", "rpin:9", "rpin:10", "rpin:11", "rpin:12"]);
  assert.ok(await win.locator(".leaflet-overlay-pane path").getAttribute("stroke-dasharray"), "the straight line is dashed");
  assert.equal(await win.locator(".rnote").first().textContent(), "Not on the map (address not found): #26-1003");
  assert.equal(await win.locator(".rsource").textContent(), "Route worked out at the office (estimated)");
  assert.equal(await win.locator(".rstart").textContent(), "starts from where Bob was last on site: 50 Test Rd");
  assert.match(await win.locator(".rlist li").nth(1).textContent(), /🚗 10 min · 5\.0 mi/);

  const link = new URL(await win.locator("a.rdir").getAttribute("href"));
  assert.equal(await win.locator("a.rdir").getAttribute("rel"), "noopener noreferrer");
  assert.equal(link.searchParams.get("origin"), "50 Test Rd");
  assert.equal(link.searchParams.get("destination"), "12 Test Rd");
  assert.deepEqual(link.searchParams.get("waypoints").split("|"), ["1 Test Rd", "2 Test Rd", "Nowhere 3", "4 Test Rd", "5 Test Rd", "6 Test Rd", "7 Test Rd", "8 Test Rd", "9 Test Rd"]);

  // A name holding markup stays text, in the list and in the pin's popup.
  await win.locator(".leaflet-marker-icon.rpin", { hasText: /^2$/ }).dispatchEvent("click");
  const pop = win.locator(".leaflet-popup-content .rpop b");
  await pop.waitFor();
  assert.equal(await pop.textContent(), '2. #26-1002 <img src=x onerror="window.__bad=1">Ann');
  assert.match(await win.locator(".rlist li").nth(1).textContent(), /<img src=x/);
  assert.equal(await win.locator("img[src=x]").count(), 0);
  assert.equal(await page.evaluate(() => window.__bad), undefined);

  // The program can't draw the route: the window says why, and a single address gets a plain map link.
  await page.route("**/api/routemap", (r) => r.fulfill({ status: 500, contentType: "application/json", body: '{"error":"no map service"}' }));
  await page.evaluate(() => showTechRoute([{ order: { id: "o26-1", no: "26-1", status: "scheduled", cust: { name: "A" } }, addr: "1 Test Rd", leg: null }], "", null));
  await win.locator(".rnote", { hasText: "The map couldn't load: no map service" }).waitFor();
  const one = new URL(await win.locator("a.rdir").getAttribute("href"));
  assert.equal(one.pathname, "/maps/search/");
  assert.equal(one.searchParams.get("query"), "1 Test Rd");
  assert.deepEqual(page.errors, []);
});

const FORM = '<div><input id="bt_addr" aria-label="Street"><input id="bt_addr2" aria-label="Street, line 2"></div><div><input id="bt_city" aria-label="City">' +
  '<select id="bt_state" aria-label="State"><option value="">--</option><option value="OK">Oklahoma</option><option value="TX">Texas</option></select>' +
  '<input id="bt_zip" aria-label="ZIP"></div>';

test("address look-up: a pick fills the bt_ fields with events; a failed place look-up only the street", { timeout: 120000 }, async (t) => {
  const { fake, page, dataDir } = await officeWithMaps(t, "zuriredu-addrpick-");
  fake.handlers.photon = () => [200, { features: [{ properties: { countrycode: "US", osm_type: "N", osm_id: 5, housenumber: "300", street: "Alamo Plz",
    city: "San Antonio", state: "Texas", postcode: "78205" } }] }];
  await page.evaluate((html) => {
    const f = document.createElement("form");
    f.id = "tf";
    f.innerHTML = html;
    document.body.prepend(f);
    window.__ev = [];
    for (const k of ["input", "change"]) f.addEventListener(k, (e) => window.__ev.push(k + ":" + e.target.id));
  }, FORM);
  await page.locator("#bt_addr").focus();
  await page.keyboard.type("300 Alamo");
  await page.locator(".wdl-addr-item").first().waitFor();
  assert.match(await page.locator(".wdl-addr-foot").textContent(), /Addresses © OpenStreetMap · pick one to fill in the address/);
  await page.evaluate(() => (window.__ev = []));
  await page.locator(".wdl-addr-item").first().click();
  await waitFor(() => page.evaluate(() => document.getElementById("bt_zip").value === "78205"), 5000, "the pick");
  const values = await page.evaluate(() => ["bt_addr", "bt_addr2", "bt_city", "bt_state", "bt_zip"].map((id) => document.getElementById(id).value));
  assert.deepEqual(values, ["300 Alamo Plz", "", "San Antonio", "TX", "78205"]);
  const events = await page.evaluate(() => window.__ev);
  for (const id of ["bt_addr", "bt_city", "bt_state", "bt_zip"]) {
    assert.ok(events.includes("input:" + id) && events.includes("change:" + id), id + ": " + events.join());
  }
  assert.match(await page.locator("#bt_addr").getAttribute("title"), /^📍 Address found: 300 Alamo Plz, San Antonio, TX 78205$/);

  // With Google: the place look-up fails, so only the suggestion's first line goes in.
  fs.writeFileSync(path.join(dataDir, "zuriredu", "maps.json"), JSON.stringify({ googleKey: "KEY1" }));
  fake.handlers["places-suggest"] = () => [200, { suggestions: [{ placePrediction: { placeId: "P1", text: { text: "12 Oak St, Austin" },
    structuredFormat: { mainText: { text: "12 Oak St" }, secondaryText: { text: "Austin, TX, USA" } } } }] }];
  fake.handlers["places-place"] = () => [500, {}];
  await page.evaluate(() => {
    document.getElementById("bt_addr").value = "";
    document.getElementById("bt_city").value = "Waco";
  });
  await page.locator("#bt_addr").focus();
  await page.keyboard.type("12 Oak");
  await page.locator(".wdl-addr-item", { hasText: "Austin, TX" }).waitFor();
  await page.locator(".wdl-addr-item").first().click();
  await waitFor(() => page.evaluate(() => document.getElementById("bt_addr").value === "12 Oak St"), 5000, "the first line");
  assert.equal(await page.evaluate(() => document.getElementById("bt_city").value), "Waco");
  assert.ok(fake.hits.some((h) => h.service === "places-place"), "the place was asked for");
  assert.deepEqual(page.errors, []);
});

test("settings cards: a Google key saved and taken back; the maps card turns Google on after its check", { timeout: 120000 }, async (t) => {
  const { fake, page } = await officeWithMaps(t, "zuriredu-mapscards-");
  fake.handlers["places-suggest"] = () => [200, { suggestions: [] }];
  fake.handlers.geocode = () => [200, { status: "OK", results: [{ geometry: { location: { lat: 41.8, lng: -87.6 }, location_type: "ROOFTOP" } }] }];
  fake.handlers.matrix = (url, body) => {
    const req = JSON.parse(body);
    const out = [];
    req.origins.forEach((o, i) => req.destinations.forEach((d, j) => out.push({ originIndex: i, destinationIndex: j, duration: "100s",
      distanceMeters: 1000, condition: "ROUTE_EXISTS", status: {} })));
    return [200, out];
  };
  await page.evaluate(() => showTab("settings"));
  const card = page.locator("#wdlAddrCard");
  await card.locator("button", { hasText: "Save key" }).waitFor();
  await card.locator("input[type=password]").fill("AIzaTestKey");
  await card.locator("button", { hasText: "Save key" }).click();
  await card.locator(".msgline", { hasText: "✓ Google Maps key works and is saved." }).waitFor();
  assert.match(await card.textContent(), /Now using: Google Maps/);

  const maps = page.locator("#mapsCard");
  await maps.locator("p", { hasText: "Now using:" }).waitFor();
  assert.doesNotMatch(await maps.textContent(), /null/, "no failure and no checks yet leave no trace");
  await maps.locator("#mapsProvider").selectOption("google");
  await maps.locator("button", { hasText: "Save" }).click();
  await maps.locator(".msgline", { hasText: "✓ Google Maps is on." }).waitFor();
  assert.match(await maps.textContent(), /Addresses \(Geocoding API\): ✓ works/);
  assert.ok(fake.hits.some((h) => h.service === "matrix"), "the drive times were tried");

  page.once("dialog", (d) => d.accept());
  await card.locator("button", { hasText: "Use OpenStreetMap instead" }).click();
  await card.locator(".msgline", { hasText: "Using OpenStreetMap." }).waitFor();
  assert.match(await card.textContent(), /Now using: OpenStreetMap \(free, no key\)/);
  assert.deepEqual(page.errors, []);
});

test("map window on Google's map picture: pins and a solid road line through the stand-in", { timeout: 120000 }, async (t) => {
  const { fake, page, dataDir } = await officeWithMaps(t, "zuriredu-routegm-");
  fs.writeFileSync(path.join(dataDir, "zuriredu", "maps.json"), JSON.stringify({ googleKey: "SERVERKEY" }));
  fs.writeFileSync(path.join(dataDir, "zuriredu", "mapsprov.json"), JSON.stringify({ provider: "google", browserKey: "BROWSERKEY" }));
  fake.handlers.geocode = () => [200, { status: "ZERO_RESULTS", results: [] }];
  fake.handlers["osrm-route"] = () => [200, { code: "Ok", routes: [{ duration: 900, distance: 9000,
    geometry: { coordinates: [[-98.45, 29.45], [-98.5, 29.5], [-98.45, 29.55]] } }] }];
  const stub = fs.readFileSync(path.join(__dirname, "gmap_stub.js"), "utf8");
  await page.context().route("https://maps.googleapis.com/maps/api/js**", (r) => r.fulfill({ contentType: "text/javascript", body: stub }));
  await page.evaluate(() => {
    const job = (n, name) => ({ order: { id: "o26-200" + n, no: "26-200" + n, status: "scheduled", cust: { name } }, addr: n + " Test Rd", leg: null });
    showTechRoute([job(1, "Ann"), job(2, "<b>Bo</b>")], { kind: "dispatch" }, { addr: "9 Test Rd", name: "Bob" });
  });
  await waitFor(() => page.evaluate(() => !!window.__gm && window.__gm.pins.length === 3), 15000, "three pins on the Google stand-in");
  const drawn = await page.evaluate(() => ({
    lines: __gm.lines.length, solid: !!__gm.lines[0].opts.strokeWeight, query: __gm.query.key,
    pins: Array.from(document.querySelectorAll(".routewin .wm-gpin")).map((p) => p.textContent),
  }));
  assert.deepEqual(drawn, { lines: 1, solid: true, query: "BROWSERKEY", pins: ["S", "1", "2"] });
  assert.equal(await page.locator(".routewin .rsource").textContent(), "🔒 Order set by dispatch");
  assert.equal(await page.locator(".routewin .rnote").count(), 0, "no notes: all found, a road line");
  await page.locator(".routewin .wm-gpin", { hasText: /^2$/ }).dispatchEvent("click");
  assert.equal(await page.locator(".routewin .wm-gpop .rpop b").textContent(), "2. #26-2002 <b>Bo</b>");
  assert.deepEqual(page.errors, []);
});
