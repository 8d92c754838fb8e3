// The phone's work-order screens against the field program: "On the way" posts the trip with the
// phone's position, the status it shows and a request id; an office change meanwhile refuses the
// next action with the office's text and the reloaded order; a purchase order e-mailed from its
// screen reaches the mail server and is marked ordered.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, mailPeer } = require("./support.js");
const { violations } = require("./axe.js");
const { startFakeMaps } = require("./fakemapsrv.js");

const TILE = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");

// "<n> Test Rd" is found; anything with "Nowhere" isn't.
function censusByNumber(url) {
  const a = url.searchParams.get("address") || "";
  if (a.includes("Nowhere")) return [200, { result: { addressMatches: [] } }];
  return [200, { result: { addressMatches: [{ coordinates: { x: -89.65, y: 39.8 + parseInt(a, 10) / 100 } }] } }];
}
// The technician Ann (PIN 2468) with the feature switches given.
function writeAnn(dataDir, feat) {
  const salt = "s-ann";
  writeJSON(path.join(dataDir, "zuriredu", "operators.json"), {
    rvImported: "2026-01-01T00:00:00Z",
    users: [{ id: "op1", name: "Ann", rv: { on: true, salt, set: "2026-01-01T00:00:00Z", feat,
      hash: crypto.pbkdf2Sync("2468", salt, 210000, 32, "sha256").toString("hex") } }],
  });
}
// Signs Ann in on the phone and waits for home.
async function signInAnn(page, url) {
  await page.goto(url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
}
// The field program with the outside map services answered on 127.0.0.1 (the home screen's route
// looks up the stops' addresses).
async function fieldWithMaps(t, root, dataDir, env) {
  const maps = await startFakeMaps();
  t.after(() => maps.close());
  maps.handlers.census = censusByNumber;
  maps.handlers.nominatim = () => [200, []];
  maps.handlers.photon = () => [200, { features: [] }];
  return { maps, prog: await startField(root, dataDir, Object.assign(maps.env(), env || {})) };
}

// The field program with its maps stand-ins and the shop's mail account on the SMTP peer.
async function fieldWithMail(t, root, dataDir) {
  const peer = await mailPeer(t, root);
  const { prog } = await fieldWithMaps(t, root, dataDir, { SSL_CERT_FILE: peer.ca });
  const saved = await fetch(prog.url + "admin/api/mail", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
    body: JSON.stringify({ host: "localhost", port: Number(peer.port), user: "office@shop.test", pass: "app-pass-1", from: "office@shop.test" }) });
  assert.equal(saved.status, 200, await saved.text());
  return { peer, prog };
}

// A test folder whose data folder has the technician Ann.
function annFolder(prefix) {
  const root = tempDir(prefix);
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, {});
  return { root, dataDir };
}
// Ann signed in on a phone-sized page; sent(path) collects the bodies posted to that route.
async function annOnPhone(t, prog, root, beforeSignIn) {
  const browser = await browserFor(t, prog, root);
  const { page, context } = await newPage(browser, { width: 390, height: 844 });
  const sent = (route) => {
    const bodies = [];
    page.on("request", (r) => { if (r.url().includes(route)) bodies.push(JSON.parse(r.postData() || "{}")); });
    return bodies;
  };
  if (beforeSignIn) await beforeSignIn(page);
  await signInAnn(page, prog.url);
  return { page, context, sent };
}
// A customer billed to another company, the company and the job site each with an address.
function writeMall(dataDir) {
  writeJSON(path.join(dataDir, "systems", "mall1.json"), { id: "mall1", customer: "Mall Shops", site: "West wing", mode: "manual",
    cfg: { levels: 2, tmk: [] }, manualKeys: [], thirdParty: true, billTo: { name: "Acme Property", attn: "Dana Ruiz", email: "ap@acme.test" },
    sigCard: { contact: { name: "Pat Lee", email: "pat@mall.test" } } });
}
function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}

test("work order actions and a purchase order e-mailed to its vendor", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-work-");
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, { sendPO: true });
  writeJSON(path.join(dataDir, "systems", "acme1.json"), {
    id: "acme1", customer: "Acme <i>Lock</i>", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [],
    sigCard: { contact: { name: "Dee Acme", addr1: "1 Main St", city: "Springfield", phones: [{ type: "Office", num: "(217)555-0110" }] } },
  });
  const order = (extra) => Object.assign({ id: "o26-1001", no: "26-1001", tech: "Ann", status: "dispatched", systemId: "acme1",
    type: "Lock repair / service call", priority: "urgent", notes: "Front door sticks" }, extra);
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), order({}));
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1002.json"),
    order({ id: "o26-1002", no: "26-1002", status: "scheduled", priority: "emergency", notes: "Lockout" }));
  writeJSON(path.join(dataDir, "zuriredu", "vendors.json"),
    { vendors: [{ id: "v1", name: "Acme Supply", contact: "Bo Smith", email: "orders@supply.test" }] });
  writeJSON(path.join(dataDir, "zuriredu", "pos", "PO-26-101.json"), { id: "PO-26-101", status: "draft", vendorId: "v1",
    vendorName: "Acme Supply", lines: [{ text: "Strike", qty: 2 }] });

  const { peer, prog } = await fieldWithMail(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await context.grantPermissions(["geolocation"]);
  await context.setGeolocation({ latitude: 39.8, longitude: -89.65, accuracy: 12 });
  const acts = [];
  page.on("request", (r) => { if (r.url().includes("/api/wo/act")) acts.push({ url: r.url(), body: JSON.parse(r.postData() || "{}") }); });
  const app = page.locator("#app");

  await signInAnn(page, prog.url);
  await app.locator("text=My work orders (2)").waitFor();
  assert.deepEqual(await app.locator("ul.list li > a").allTextContents(),
    ["WO 26-1002 - Acme <i>Lock</i>", "WO 26-1001 - Acme <i>Lock</i>"], "the emergency first; office text as text");
  assert.match(await app.locator("ul.list li").first().textContent(), /1 Main St, Springfield/, "the street and city on the list");
  assert.deepEqual(await violations(page), [], "home");

  await app.locator("text=WO 26-1001 - Acme <i>Lock</i>").click();
  await page.locator("#woEnroute").click();
  await page.locator(".toast", { hasText: "Zuriredu can see you are on the way." }).waitFor();
  assert.equal(acts.length, 1);
  const a = acts[0];
  assert.ok(a.url.endsWith("/api/wo/act?id=o26-1001"), a.url);
  assert.equal(a.body.action, "enroute");
  assert.equal(a.body.status, "dispatched", "the status the phone showed");
  assert.match(a.body.rid, /^[0-9a-z]{6,}$/);
  assert.deepEqual([a.body.pos.lat, a.body.pos.lng, a.body.pos.acc], [39.8, -89.65, 12]);
  await waitFor(async () => (await page.locator("#woEnroute").count()) === 0, 10000, "the order on the way");
  assert.deepEqual(await violations(page), [], "one work order");

  // The office cancels it meanwhile: Arrived is refused with the office's text and the order reloads.
  const now = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), "utf8"));
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), Object.assign(now, { status: "cancel" }));
  await page.locator("#woOnsite").click();
  await waitFor(async () => /Zuriredu just changed this work order/.test(await page.locator("#woMsg").textContent()), 15000, "the office's text");
  assert.equal(acts[1].body.status, "enroute");
  assert.equal(acts[1].body.addr, "1 Main St, Springfield", "Arrived sends the address on the customer's card");
  assert.ok((await page.locator("#sub").textContent()) === "Cancelled", "the reloaded order");
  assert.equal(await page.locator("#woOnsite").count(), 0);

  // A purchase order e-mailed from its screen.
  await page.evaluate(() => { location.hash = "#/po/PO-26-101"; });
  await page.locator("#poEmail").click();
  await waitFor(async () => (await page.locator("#pmTo").inputValue()) === "orders@supply.test", 10000, "the draft");
  assert.equal(await page.locator("#poMail h2").textContent(), "\u2709\ufe0f Email PO-26-101 to Acme Supply");
  assert.match(await page.locator("#pmBody").inputValue(), /2 × Strike/);
  assert.deepEqual(await violations(page), [], "the e-mail sheet");
  await page.click("#pmSend");
  await page.locator(".toast", { hasText: "emailed to orders@supply.test. Marked as ordered." }).waitFor();
  assert.equal(await page.locator(".toast b").last().textContent(), "PO-26-101");
  const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["orders@supply.test"]);
  const po = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "pos", "PO-26-101.json"), "utf8"));
  assert.equal(po.status, "ordered");

  // Bob offers Ann a work order: it shows under "Offered to you" and becomes hers when she accepts.
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1009.json"), order({ id: "o26-1009", no: "26-1009", tech: "Bob",
    status: "scheduled", offer: { from: "Bob", to: "Ann", at: new Date().toISOString(), note: "Near you" } }));
  await page.evaluate(() => { location.hash = "#/"; window.dispatchEvent(new Event("online")); });
  await page.locator("h2", { hasText: "Offered to you (1)" }).waitFor({ timeout: 20000 });
  await page.locator("a[href='#/uwo/o26-1009']").click();
  await page.click("#uwoAccept");
  await page.locator("#woEnroute").waitFor();
  const taken = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", "o26-1009.json"), "utf8"));
  assert.equal(taken.tech, "Ann");
  assert.deepEqual(page.errors, []);
});

test("a new work order and a key order made on the phone", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-neworders-");
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, {});
  writeJSON(path.join(dataDir, "systems", "bolt1.json"), {
    id: "bolt1", customer: "Bolt Co", mode: "manual", cfg: { levels: 2, tmk: [] }, poRequired: true,
    sigCard: { authorized: "Robert Smith\nJane Doe", notes: "", contact: { name: "Pat Boss", addr1: "9 Elm St", addr2: "", city: "Springfield",
      state: "IL", zip: "62701", email: "", phones: [{ type: "Office", num: "" }, { type: "Mobile", num: "(217)555-0100" }, { type: "After hours", num: "" }] } },
    manualKeys: [{ symbol: "AA", level: "MK", name: "Master", parent: "", bitting: "123456" },
      { symbol: "AA1", level: "CK", name: "Office", parent: "AA", bitting: "223456" }],
  });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1003.json"), { id: "o26-1003", no: "26-1003", tech: "Ann",
    status: "onsite", systemId: "bolt1", type: "Lock repair", caller: { name: "Mallory" } });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-0900.json"), { id: "o26-0900", no: "26-900", tech: "Bob",
    status: "done", systemId: "bolt1", type: "Lock repair", invoice: { no: "26-900", total: 12345, date: "2026-09-01T10:00:00-05:00" } });
  const { prog } = await fieldWithMaps(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  const app = page.locator("#app");
  await signInAnn(page, prog.url);

  await page.evaluate(() => { location.hash = "#/nw/bolt1"; });
  await page.locator("#nwPastDue", { hasText: "1 past due invoice, $123.45" }).waitFor();
  assert.equal(await page.locator("#nwAddr").textContent(), "9 Elm St, Springfield, IL, 62701");
  assert.deepEqual([await page.inputValue("#nwWho"), await page.inputValue("#nwPhone")], ["Pat Boss", "(217)555-0100"],
    "who asked: the contact and the first phone with a number");
  const said = async () => (await page.locator("#nwMsg").textContent());
  await page.click("#nwSave");
  assert.equal(await said(), "Say what work needs to be done.");
  await page.fill("#nwWork", "Rekey the back door");
  await page.fill("#nwWho", "");
  await page.click("#nwSave");
  assert.equal(await said(), "Enter who asked for the work.");
  await page.fill("#nwWho", "Pat Boss");
  await page.click("#nwSave");
  assert.equal(await said(), "Bolt Co requires a PO #. Enter it in PO / job # before saving the work order.");
  await page.fill("#nwPO", "J-77");
  let asked = "";
  page.once("dialog", (d) => { asked = d.message(); d.dismiss(); });
  await page.click("#nwSave");
  await waitFor(async () => (await said()) === "Not added - Bolt Co has past due invoices. Check with the office.", 10000, "Not added");
  assert.match(asked, /#26-900 - \d+ days - \$123\.45/);
  assert.deepEqual(await violations(page), [], "the new work order");
  page.once("dialog", (d) => d.accept());
  await page.click("#nwSave");
  await page.locator(".toast", { hasText: /^Work order #26-\d+ added\.$/ }).waitFor();
  const made = fs.readdirSync(path.join(dataDir, "zuriredu", "orders")).map((f) =>
    JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", f), "utf8"))).filter((o) => o.notes === "Rekey the back door");
  assert.equal(made.length, 1);
  assert.equal(made[0].po, "J-77");

  // A key order on a restricted card: the work order's caller isn't on it, so nobody is pre-picked.
  await page.evaluate(() => { location.hash = "#/ko/bolt1?wo=o26-1003"; });
  await page.locator("#koPlus-AA1").click();
  assert.equal(await page.locator("#koWho").inputValue(), "");
  const koSaid = async () => (await page.locator("#koMsg").textContent());
  await page.click("#koSend");
  assert.equal(await koSaid(), "Pick who is asking from the signature card.");
  await page.selectOption("#koWho", "Robert Smith");
  await page.fill("#koPO", "J-78");
  await page.click("#koSend");
  assert.match(await koSaid(), /restricted/);
  assert.deepEqual(await violations(page), [], "the key order");
  await page.check("#koVerified");
  await page.click("#koSend");
  await page.locator(".toast", { hasText: /^🔑 Key order #26-\d+ sent to the key shop$/ }).waitFor();
  await waitFor(() => page.evaluate(() => location.hash === "#/wo/o26-1003"), 10000, "back to the work order");
  assert.ok(!(await app.textContent()).includes("123456"), "no bitting on the work order");
  assert.deepEqual(page.errors, []);
});

test("the time clock with no signal, a refused punch, vacation days and test keys", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-clock-");
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, {});
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme", mode: "manual", cfg: { levels: 2, tmk: [] },
    manualKeys: [], testKeys: { has: true, desc: "Ring of 3" } });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), { id: "o26-1001", no: "26-1001", tech: "Ann",
    status: "scheduled", systemId: "acme1", type: "Lock repair" });
  const { prog } = await fieldWithMaps(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  page.on("dialog", (d) => d.accept());
  await signInAnn(page, prog.url);
  const state = () => page.locator("#tcState").textContent();

  await page.evaluate(() => { location.hash = "#/tc"; });
  await page.locator("#tcState", { hasText: "Not clocked in" }).waitFor();
  assert.deepEqual(await violations(page), [], "the time clock");
  await context.setOffline(true);
  for (const k of ["in", "lunch", "back"]) {
    await page.click("#tc-" + k);
    await page.locator(".toast", { hasText: "saved on this phone" }).last().waitFor();
  }
  assert.match(await state(), /🟢 Clocked in since/, "in, lunch, back made offline read as in");
  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(() => page.evaluate(() => RvApp.outbox.count() === 0), 20000, "the punches to reach the office");

  // The office clocks Ann out meanwhile; her own later "out" is turned down and listed until cleared.
  const cookie = (await context.cookies()).map((c) => c.name + "=" + c.value).join("; ");
  await context.setOffline(true);
  const office = await fetch(prog.url + "api/tc/punch", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json", Cookie: cookie },
    body: JSON.stringify({ kind: "out", at: new Date().toISOString(), rid: "officeout1" }) });
  assert.equal(office.status, 200, await office.text());
  await page.click("#tc-out");
  await page.locator(".toast", { hasText: "saved on this phone" }).last().waitFor();
  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await page.locator("#tcFails").waitFor({ timeout: 20000 });
  assert.match(await page.locator("#tcFails").textContent(), /Clock out for the day/);
  await page.evaluate(() => { location.hash = "#/"; });
  await page.evaluate(() => { location.hash = "#/tc"; });
  await page.locator("#tcFails").waitFor();
  await page.click("#tcClear");
  await waitFor(async () => (await page.locator("#tcFails").count()) === 0, 5000, "the list cleared");

  await page.fill("#vacFrom", "2026-12-18");
  await page.fill("#vacTo", "2026-12-21");
  assert.equal(await page.locator("#vacDays").inputValue(), "2", "Friday to Monday");

  await page.evaluate(() => { location.hash = "#/wo/o26-1001"; });
  await page.click("#tkOut");
  await page.locator(".toast", { hasText: "Test keys signed out to you." }).waitFor();
  await page.locator("#testKeys", { hasText: "You have the test keys" }).waitFor();
  await page.click("#tkIn");
  await page.locator(".toast", { hasText: "Test keys signed back in - thank you." }).waitFor();
  await page.locator("#tkOut").waitFor();
  assert.deepEqual(page.errors, []);
});

test("today's route numbers the stops and starts from the typed place on the plain address", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-route-");
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, {});
  const sys = (id, name, addr1) => writeJSON(path.join(dataDir, "systems", id + ".json"), { id, customer: name, mode: "manual",
    cfg: { levels: 2, tmk: [] }, manualKeys: [], sigCard: { contact: addr1 ? { addr1, city: "Springfield", state: "IL" } : {} } });
  sys("s1", "First <b>Co</b>", "1 Test Rd");
  sys("s2", "Second Co", "2 Test Rd");
  sys("s3", "No Address Co", "");
  sys("s4", "Lost Co", "7 Nowhere Ln");
  const wo = (n, systemId, extra) => writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-" + n + ".json"),
    Object.assign({ id: "o26-" + n, no: "26-" + n, tech: "Ann", status: "scheduled", systemId, type: "Lock repair" }, extra));
  wo(1001, "s1", { status: "onsite" });
  wo(1002, "s2", {});
  wo(1003, "s3", {});
  wo(1004, "s4", {});
  wo(1005, "s2", { due: "2099-01-01" });
  const { maps, prog } = await fieldWithMaps(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await context.route("https://tile.openstreetmap.org/**", (r) => r.fulfill({ contentType: "image/png", body: TILE }));
  // The phone would share its position: the plain address must not ask for it.
  await context.grantPermissions(["geolocation"]);
  await context.setGeolocation({ latitude: 39.9, longitude: -89.6, accuracy: 20 });
  const routes = [];
  page.on("request", (r) => { if (r.url().endsWith("/api/route")) routes.push(JSON.parse(r.postData() || "{}")); });
  await signInAnn(page, prog.url);
  await page.locator("#routeStops li").first().waitFor({ timeout: 30000 });

  const stops = await page.locator("#routeStops li > a:first-child").allTextContents();
  assert.deepEqual(stops.map((s) => s.replace(/^\d+\. /, "")).sort(), ["First <b>Co</b>", "Second Co"]);
  assert.deepEqual(stops.map((s) => s.split(".")[0]), ["1", "2"], "numbered in order");
  assert.equal(stops[0], "1. First <b>Co</b>", "on site leads");
  const missing = await page.locator("#routeMissing").textContent();
  assert.match(missing, /#26-1003 \(no address on file\)/);
  assert.match(missing, /#26-1004 7 Nowhere Ln/);
  assert.ok(!(await page.locator("#route").textContent()).includes("26-1005"), "tomorrow's job isn't today's stop");
  assert.equal(routes[0].from, null, "never the phone's position on the plain address");
  assert.deepEqual(routes[0].stops.map((s) => [s.id, s.first, s.addr]), [["o26-1001", 1, "1 Test Rd, Springfield, IL"],
    ["o26-1002", 0, "2 Test Rd, Springfield, IL"], ["o26-1004", 0, "7 Nowhere Ln, Springfield, IL"]]);
  assert.match(await page.locator("#routeStart").textContent(), /Where are you\?The phone shares its location only with the secure address\./);
  await page.locator("#routeMap .leaflet-marker-icon").first().waitFor();
  assert.deepEqual(await violations(page), [], "home with the route");

  // The customer card of a placed stop shows it on a small map; one the route couldn't place has none.
  await page.evaluate(() => { location.hash = "#/wo/o26-1002"; });
  await page.locator("#woCust #woMap .leaflet-marker-icon").waitFor();
  await page.evaluate(() => { location.hash = "#/wo/o26-1004"; });
  await page.locator("#woCust").waitFor();
  assert.equal(await page.locator("#woMap").count(), 0, "no map without a place");
  await page.evaluate(() => { location.hash = "#/"; });
  await page.locator("#routeFrom").waitFor();
  await page.fill("#routeFrom", "5 Test Rd");
  await page.locator("#routeStart button").click();
  await page.locator("#routeStart", { hasText: "Starting from 5 Test Rd" }).waitFor();
  assert.equal(routes[routes.length - 1].fromAddr, "5 Test Rd");
  assert.equal(routes[routes.length - 1].from, null);
  assert.ok(maps.hits.some((h) => h.service === "census"), "the addresses were looked up at the stand-in");
  assert.deepEqual(page.errors, []);
});

test("one work order: the customer card, the work to be done, completing a billed job, and what a load announces", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-wocard-");
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, { keyOrders: true });
  writeJSON(path.join(dataDir, "systems", "cog1.json"), {
    id: "cog1", customer: "Cog & <b>Sons</b>", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [], platform: "SFIC", keyway: "A2",
    sigCard: { contact: { name: "Pat Cog", addr1: "5 Oak St", city: "Springfield", state: "IL", email: "pat@cog.test",
      phones: [{ type: "Mobile", num: "217-555-0199" }] } },
  });
  const orderFile = (id) => path.join(dataDir, "zuriredu", "orders", id + ".json");
  const read = (id) => JSON.parse(fs.readFileSync(orderFile(id), "utf8"));
  writeJSON(orderFile("o26-2001"), { id: "o26-2001", no: "26-2001", tech: "Ann", status: "dispatched", systemId: "cog1",
    type: "Lock repair / service call", notes: "Front door sticks", po: "J-9", caller: { name: "Mallory", phone: "217-555-0123" },
    trips: [{ tech: "Ann", left: "2026-12-01T16:00:00Z", arrived: "2026-12-01T16:25:00Z", minutes: 25, miles: 3.46 }] });
  writeJSON(orderFile("o26-2002"), { id: "o26-2002", no: "26-2002", tech: "Ann", status: "onsite", systemId: "cog1",
    type: "Lock repair / service call", notes: "Panic bar", invoice: { no: "26-2002", total: 12550, prebill: true } });
  // Completed and invoiced on Friday 20 November, never sent: late since that Tuesday night.
  writeJSON(orderFile("o26-2003"), { id: "o26-2003", no: "26-2003", tech: "Ann", status: "done", systemId: "cog1",
    type: "Lock repair / service call", invoice: { no: "26-2003", total: 9900, date: "2026-11-20T10:00:00-06:00" } });
  const { prog } = await fieldWithMaps(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  const acts = [];
  page.on("request", (r) => { if (r.url().includes("/api/wo/act")) acts.push(JSON.parse(r.postData() || "{}")); });
  await signInAnn(page, prog.url);

  // Home warns of the unsent invoice; its work order marks it sent, and undoes the mark.
  const unsent = page.locator("#homeUnsent");
  await unsent.waitFor({ timeout: 20000 });
  assert.equal(await unsent.locator("p").textContent(), "📨 1 invoice not sent to the customer yet (more than two business days):");
  await unsent.locator("a[href='#/wo/o26-2003']").click();
  await page.locator("#invLate").waitFor();
  assert.match(await page.locator("#invLate").textContent(), /^📨 Not sent to the customer yet - it was made Nov 20, 2026.*\. Email it with 📄 PDF \/ Email/);
  await page.click("#invSentMark");
  await page.locator(".toast", { hasText: "📨 Marked as sent to the customer." }).waitFor();
  const marked = read("o26-2003").invoice.sent;
  assert.deepEqual([marked.how, marked.by], ["manual", "Ann"]);
  await waitFor(async () => /📨 Sent to the customer .* - marked by Ann undo$/.test(await page.locator("#invSent").textContent()), 10000, "the sent line");
  assert.equal(await page.locator("#invLate").count(), 0);
  page.once("dialog", (d) => { assert.equal(d.message(), "Mark this invoice as NOT sent to the customer yet?"); d.accept(); });
  await page.click("#invSentUndo");
  await page.locator(".toast", { hasText: "Marked as not sent yet." }).waitFor();
  assert.equal(read("o26-2003").invoice.sent, undefined);
  await page.locator("#invSentMark").waitFor();

  await page.evaluate(() => { location.hash = "#/wo/o26-2001"; });
  const cust = page.locator("#woCust");
  await cust.waitFor();
  assert.ok((await cust.locator("h3").textContent()).endsWith("Cog & <b>Sons</b>"), "office text as text");
  assert.equal(await cust.locator("h3 b").count(), 0);
  assert.match(await cust.textContent(), /5 Oak St, Springfield, IL/);
  assert.equal(await cust.locator("a[href^='tel:']").getAttribute("href"), "tel:2175550199");
  assert.equal(await cust.locator("a[href^='mailto:']").textContent(), "pat@cog.test");
  assert.match(await cust.textContent(), /Caller: Mallory · 217-555-0123/);
  assert.match(await cust.textContent(), /PO \/ job #: J-9/);
  assert.match(await cust.textContent(), /Key system: SFIC · A2/);
  assert.equal(await cust.locator("a[href='#/ko/cog1?wo=o26-2001']").count(), 1, "Order keys when allowed and open");
  assert.equal(await cust.locator("a[href='#/ce/cog1']").textContent(), "✏️ Edit");
  assert.equal(await cust.locator("#docsBox #docUpload").count(), 1, "the customer's documents box");
  const tabs = await page.locator("#woTabs a").allTextContents();
  assert.deepEqual(tabs.slice(0, 3), ["WO 26-2001", "Overview", "Surveys"], "the work order is the first tab");
  // On the customer's page so opened, "🛠 Work order" comes first and leads back.
  await page.locator("#woTabs a", { hasText: "Surveys" }).click();
  await page.locator("#custWoTab").waitFor();
  assert.equal(await page.locator("#custTabs a").first().getAttribute("href"), "#/wo/o26-2001");
  assert.equal(await page.locator("#custTabs a.on").textContent(), "Surveys");
  await page.locator("#custTabs a", { hasText: "Overview" }).click();
  await page.locator("#custWoTab").click();
  await page.locator("#woTabs").waitFor();
  assert.match(await page.locator("#app").textContent(), /Drive time 25 min, 3\.5 mi - left \d\d:00, arrived \d\d:25/);
  assert.deepEqual(await violations(page), [], "the customer card");

  // The work to be done: an unchanged save posts nothing; clearing it asks first; a change posts `scope`.
  await page.click("#scopeEdit");
  await page.fill("#scopeText", "  Front door sticks ");
  await page.click("#scopeSave");
  await page.locator("#scopeEdit").waitFor();
  assert.equal(acts.length, 0, "an unchanged text does nothing");
  await page.click("#scopeEdit");
  await page.fill("#scopeText", "");
  let asked = "";
  page.once("dialog", (d) => { asked = d.message(); d.dismiss(); });
  await page.click("#scopeSave");
  assert.equal(asked, "Clear the work to be done?");
  assert.equal(acts.length, 0, "clearing is asked first");
  await page.fill("#scopeText", "Front and back doors stick");
  await page.click("#scopeSave");
  await page.locator(".toast", { hasText: "Work to be done saved." }).waitFor();
  assert.deepEqual([acts[0].action, acts[0].work, acts[0].status], ["scope", "Front and back doors stick", "dispatched"]);
  assert.equal(read("o26-2001").notes, "Front and back doors stick");
  await waitFor(async () => /Front and back doors stick/.test(await page.locator("#woScope").textContent()), 10000, "the saved text");

  // Billed before the work: completed with the note, keeping the office's invoice.
  await page.evaluate(() => { location.hash = "#/wo/o26-2002"; });
  await page.locator("#woInvoice", { hasText: "🧾 Invoice 26-2002 · $125.50" }).waitFor();
  assert.equal(await page.locator("#doneInvoice").count(), 0, "no invoice screen to complete into");
  await page.fill("#doneNote", "Replaced the panic bar");
  await page.click("#donePrebilled");
  await page.locator(".toast", { hasText: "Work order completed." }).waitFor();
  assert.deepEqual([acts[1].action, acts[1].note, acts[1].status], ["done", "Replaced the panic bar", "onsite"]);
  const done = read("o26-2002");
  assert.equal(done.status, "done");
  assert.deepEqual(done.invoice, { no: "26-2002", total: 12550, prebill: true }, "the invoice as billed");
  await waitFor(async () => (await page.locator("#doneLast").count()) === 1, 10000, "the completion note");
  assert.match(await page.locator("#doneLast").textContent(), /Replaced the panic bar/);

  // Dispatch cancels one of hers: the next load says so in a toast that opens it.
  writeJSON(orderFile("o26-2001"), Object.assign(read("o26-2001"), { status: "cancel" }));
  await page.evaluate(() => { location.hash = "#/"; window.dispatchEvent(new Event("online")); });
  const note = page.locator(".toast.notice", { hasText: "❌ Cancelled by dispatch: work order #26-2001" });
  await note.waitFor({ timeout: 20000 });
  await note.click();
  await waitFor(async () => (await page.evaluate(() => location.hash)) === "#/wo/o26-2001", 10000, "the toast opens the order");

  // A survey started for the customer shows the address and contact on its card.
  await page.evaluate(() => { location.hash = "#/s/cog1/surveys"; });
  await page.click("#custNewSurvey");
  const svCust = await page.locator("#svCust").textContent();
  assert.match(svCust, /5 Oak St, Springfield, IL/);
  assert.match(svCust, /Pat Cog.*217-555-0199/);
  assert.deepEqual(page.errors, []);
});

test("what was done becomes the invoice: lines picked and typed, prices, the checks and the completed order", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-invoice-");
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, {});
  writeJSON(path.join(dataDir, "systems", "dock1.json"), { id: "dock1", customer: "Dock Co", mode: "manual", cfg: { levels: 2, tmk: [] },
    manualKeys: [], sigCard: { contact: { addr1: "8 Pier Rd", city: "Springfield" } } });
  writeJSON(path.join(dataDir, "zuriredu", "parts.json"), { labor: [{ id: "l1", name: "Rekey cylinder", unit: "each", price: 4500 }] });
  const file = path.join(dataDir, "zuriredu", "orders", "o26-3001.json");
  writeJSON(file, { id: "o26-3001", no: "26-3001", tech: "Ann", status: "onsite", systemId: "dock1", type: "Lock repair / service call" });
  const { prog } = await fieldWithMaps(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  const acts = [];
  page.on("request", (r) => { if (r.url().includes("/api/wo/act")) acts.push(JSON.parse(r.postData() || "{}")); });
  await signInAnn(page, prog.url);
  await page.evaluate(() => { location.hash = "#/wo/o26-3001"; });

  // The same list entry twice is one line of two; a part not on the list is added as typed.
  await page.fill("#lnFind-labor", "rekey");
  await page.locator("#lnPicks-labor button", { hasText: "Rekey cylinder · $45.00" }).click();
  await page.locator(".toast", { hasText: "Added to Labor: Rekey cylinder" }).waitFor();
  await page.fill("#lnFind-labor", "rekey cyl");
  await page.press("#lnFind-labor", "Enter");
  await waitFor(async () => (await page.locator("#lnCat-labor input.qty").inputValue()) === "2", 10000, "one line of two");
  await page.fill("#lnFind-part", "Strike plate");
  assert.match(await page.locator("#lnPicks-part").textContent(), /➕ Add “Strike plate” as typednot on the list - saved for the team/);
  await page.press("#lnFind-part", "Enter");
  await page.locator("#lnCat-part li", { hasText: "Strike plate" }).waitFor();
  assert.deepEqual(await violations(page), [], "the line editor");

  await page.click("#doneInvoice");
  await page.locator("#invLines").waitFor();
  assert.equal(await page.locator("#invPrice-0").inputValue(), "45.00", "the list price");
  assert.match(await page.locator("#invTotals").textContent(), /Subtotal \$90\.00Sales tax \$7\.43Total \$97\.43/);
  await page.fill("#invPrice-1", "ten");
  await page.click("#invSend");
  assert.equal(await page.locator("#invMsg").textContent(), "Check the price on “Strike plate”.");
  await page.fill("#invPrice-1", "");
  const asked = [];
  page.on("dialog", (d) => { asked.push(d.message()); d.accept(); });
  await page.click("#invSend");
  await page.locator(".toast", { hasText: /^🧾 Work order #26-3001: invoice .+ · \$97\.43$/ }).waitFor({ timeout: 20000 });
  assert.deepEqual(asked, ["1 line has no price. Charge $0.00 for it?", "The customer hasn't signed. Complete without a signature?"]);
  const body = acts[acts.length - 1];
  assert.deepEqual([body.action, body.status, body.invoice.tax, body.invoice.signature], ["done", "onsite", true, null]);
  assert.deepEqual(body.invoice.lines, [
    { text: "Rekey cylinder", qty: 2, price: 45, cat: "labor", no: "" },
    { text: "Strike plate", qty: 1, price: 0, cat: "part", no: "" }]);
  const saved = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.equal(saved.status, "done");
  assert.equal(saved.invoice.total, 9743);
  assert.equal(await page.evaluate(() => localStorage.getItem("wrvLines:o26-3001")), null, "the lines leave the phone");
  await page.locator("#woInvoice", { hasText: "· $97.43" }).waitFor();

  // The customer pays on receipt: asked at once; a check needs its picture and its number.
  await page.locator("#paidAsk", { hasText: "Did the customer pay it now?" }).waitFor();
  await page.locator("#paidAsk button", { hasText: "💵 Invoice paid" }).click();
  assert.equal(await page.locator("#paySave").isDisabled(), true, "no method picked yet");
  await page.click("#payM-check");
  await page.click("#paySave");
  assert.equal(await page.locator("#payMsg").textContent(), "Take a picture of the check.");
  await page.setInputFiles("#payPic", { name: "check.png", mimeType: "image/png", buffer: TILE });
  await page.locator("#payPicShown").waitFor();
  await page.click("#paySave");
  assert.equal(await page.locator("#payMsg").textContent(), "Type the check #.");
  await page.fill("#payCheckNo", "1001");
  await page.click("#paySave");
  await page.locator("#paidDone", { hasText: "Email the paid invoice to the customer?" }).waitFor();
  await page.locator("#paidDone button", { hasText: "Not now" }).click();
  await page.locator("#paidHead", { hasText: "✅ Paid · check #1001" }).waitFor();
  const paidRec = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "paid", "o26-3001.json"), "utf8"));
  assert.deepEqual([paidRec.method, paidRec.checkNo], ["check", "1001"]);
  assert.ok(paidRec.photo, "the check's picture is kept");
  assert.equal(await page.locator("#invSentMark").count(), 0, "a paid invoice shows no sent controls");
  assert.deepEqual(page.errors, []);
});

test("a finished invoice e-mailed from the phone: Bill to, Job site or Both; paid with no signal", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-invmail-");
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, {});
  writeMall(dataDir);
  const file = path.join(dataDir, "zuriredu", "orders", "o26-4001.json");
  writeJSON(file, { id: "o26-4001", no: "26-4001", tech: "Ann", status: "done", systemId: "mall1", type: "Lock repair / service call",
    invoice: { no: "26-4001", date: "2026-12-21T10:00:00-06:00", total: 5000, subtotal: 5000, tax: 0,
      lines: [{ text: "Rekey cylinder", cat: "labor", qty: 2, price: 2500, amount: 5000 }, { text: "Strike", cat: "part", qty: 1, price: 0, amount: 0, no: "S-1" }],
      signature: { image: "data:image/png;base64," + TILE.toString("base64"), name: "Pat", at: "2026-12-21T16:00:00.000Z" } } });
  const { peer, prog } = await fieldWithMail(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await signInAnn(page, prog.url);
  await page.evaluate(() => { location.hash = "#/wo/o26-4001"; });
  // The invoice table, and who signed it corrected afterwards.
  const rows = await page.locator("#invTable tbody tr").allTextContents();
  assert.deepEqual(rows, ["Rekey cylinder2$25.00$50.00", "Strike #S-11$0.00$0.00"]);
  assert.equal(await page.locator("#invTableTotal").textContent(), "Total$50.00");
  await page.fill("#invSigner", " Pat Lee ");
  await page.click("#invSignerSave");
  await page.locator(".toast", { hasText: "Saved." }).waitFor();
  const signed = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.equal(signed.invoice.signature.name, "Pat Lee");
  assert.equal(signed.history[signed.history.length - 1].note, "✍️ Invoice 26-4001 signed by: Pat Lee");
  await page.click("#invEmail");
  await page.locator("#imChoice").waitFor();
  assert.equal(await page.locator("#imChoice p").first().textContent(), "✉️ This customer has a separate Bill to. Who should get this email?");
  assert.equal(await page.locator("#imSite").textContent(), "📍 Job site · Mall Shops - West wing");
  assert.equal(await page.locator("#imTo").inputValue(), "", "blank until one is picked");
  await page.click("#imSend");
  assert.equal(await page.locator("#imMsg").textContent(), "Pick who gets it - Bill to, Job site or Both.");
  assert.deepEqual(await violations(page), [], "the e-mail form");
  await page.click("#imBoth");
  assert.equal(await page.locator("#imTo").inputValue(), "ap@acme.test, pat@mall.test");
  await page.fill("#imNote", "Thanks again");
  await page.click("#imSend");
  await page.locator(".toast", { hasText: "✉️ Invoice 26-4001.pdf emailed to ap@acme.test, pat@mall.test" }).waitFor({ timeout: 30000 });
  const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["ap@acme.test", "pat@mall.test"]);
  const order = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.deepEqual([order.invoice.sent.how, order.invoice.sent.by, order.invoice.sent.to], ["email", "Ann", ["ap@acme.test", "pat@mall.test"]]);
  await page.locator("#invSent", { hasText: "- emailed to ap@acme.test, pat@mall.test" }).waitFor();

  // Paid in cash with no signal: shown at once as waiting, delivered once the phone is back.
  await context.setOffline(true);
  await page.click("#paidOpen");
  await page.click("#payM-cash");
  await page.click("#paySave");
  await page.locator("#paidDone", { hasText: "No signal right now - it's saved on this phone" }).waitFor();
  await page.locator("#paidDone button", { hasText: "OK" }).click();
  await page.locator("#paidBox", { hasText: "✅ Paid · cash" }).waitFor();
  assert.match(await page.locator("#paidBox").textContent(), /⏳ saved on this phone, sent when there's signal/);
  assert.equal(await page.locator("#invEmail").count(), 0, "no e-mail while the payment waits");
  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(() => page.evaluate(() => RvApp.outbox.count() === 0), 20000, "the payment to reach the office");
  await waitFor(async () => !/⏳/.test(await page.locator("#paidBox").textContent()), 20000, "the office's record");
  const paidRec = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "paid", "o26-4001.json"), "utf8"));
  assert.equal(paidRec.method, "cash");
  assert.deepEqual(page.errors, []);
});

test("keys of a ready key order handed over without changing the key shop's invoice", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-keysgiven-");
  const dataDir = path.join(root, "data");
  writeAnn(dataDir, {});
  writeJSON(path.join(dataDir, "systems", "bolt1.json"), { id: "bolt1", customer: "Bolt Co", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [] });
  const file = path.join(dataDir, "zuriredu", "orders", "o26-5001.json");
  const invoice = { no: "26-5001", total: 1200, source: "Key order", lines: [{ text: "AA1", cat: "key", qty: 2, price: 600, amount: 1200 }] };
  writeJSON(file, { id: "o26-5001", no: "26-5001", tech: "Ann", status: "ready", systemId: "bolt1", type: "Key order - duplicate keys",
    keys: [{ symbol: "AA1", qty: 2 }], invoice });
  const { prog } = await fieldWithMaps(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  const acts = [];
  page.on("request", (r) => { if (r.url().includes("/api/wo/act")) acts.push(JSON.parse(r.postData() || "{}")); });
  await signInAnn(page, prog.url);
  assert.match(await page.locator("#app").textContent(), /Key order - 2 × AA1/, "the cut count on the list item");
  await page.evaluate(() => { location.hash = "#/wo/o26-5001"; });
  await page.fill("#keysTo", "Pat Lee");
  await page.check("#keysId");
  await page.click("#doneKeys");
  await page.locator(".toast", { hasText: "Work order completed." }).waitFor();
  assert.deepEqual([acts[0].action, acts[0].keysOnly, acts[0].given, acts[0].idChecked, acts[0].status, acts[0].invoice],
    ["done", true, "Pat Lee", true, "ready", undefined]);
  const saved = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.equal(saved.status, "done");
  assert.deepEqual(saved.invoice, invoice, "the key shop's invoice as it was");
  assert.equal(saved.history[saved.history.length - 1].note, "Given to Pat Lee - ID checked (delivered by the technician)");
  assert.deepEqual(page.errors, []);
});

// The PNG's width and height from its header.
function pngSize(dataUrl) {
  const png = Buffer.from(dataUrl.replace(/^data:image\/png;base64,/, ""), "base64");
  return [png.readUInt32BE(16), png.readUInt32BE(20)];
}

test("the customer signs the invoice; unsigned PO paperwork keeps the invoice screen shut; the key shop's lines come over once", { timeout: 180000 }, async (t) => {
  const { root, dataDir } = annFolder("field-invsig-");
  writeJSON(path.join(dataDir, "systems", "dock1.json"), { id: "dock1", customer: "Dock Co", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [] });
  const orders = path.join(dataDir, "zuriredu", "orders");
  writeJSON(path.join(orders, "o26-6001.json"), { id: "o26-6001", no: "26-6001", tech: "Ann", status: "onsite", systemId: "dock1",
    type: "Lock repair / service call", docs: [{ id: "d1", name: "PO 77.pdf", ext: "pdf", sign: true }] });
  const file = path.join(orders, "o26-6002.json");
  writeJSON(file, { id: "o26-6002", no: "26-6002", tech: "Ann", status: "onsite", systemId: "dock1", type: "Lock repair / service call" });
  writeJSON(path.join(orders, "o26-6003.json"), { id: "o26-6003", no: "26-6003", tech: "Ann", status: "ready", systemId: "dock1",
    type: "Key order - duplicate keys", keys: [{ symbol: "AA1", qty: 2 }],
    invoice: { no: "26-6003", total: 1200, source: "Key order", lines: [{ text: "AA1", cat: "key", qty: 2, price: 600, amount: 1200 }] } });
  const { prog } = await fieldWithMaps(t, root, dataDir);
  const { page, sent } = await annOnPhone(t, prog, root);
  const acts = sent("/api/wo/act");
  const lines = JSON.stringify([{ text: "Rekey cylinder", qty: 1, price: "45", cat: "labor" }, { text: "Strike plate", qty: 2, price: "5", cat: "part" }]);
  await page.evaluate((l) => { localStorage.setItem("wrvLines:o26-6001", l); localStorage.setItem("wrvLines:o26-6002", l); }, lines);

  // Unsigned PO paperwork: back to the work order.
  await page.evaluate(() => { location.hash = "#/inv/o26-6001"; });
  await page.locator(".toast", { hasText: "The customer hasn't signed the PO paperwork yet." }).waitFor();
  await waitFor(async () => (await page.evaluate(() => location.hash)) === "#/wo/o26-6001", 10000, "back on the work order");

  // No signature and "No": nothing is sent, the card is in view.
  await page.evaluate(() => { location.hash = "#/inv/o26-6002"; });
  await page.locator("#invSig", { hasText: "Tap here for the customer to sign" }).waitFor();
  const asked = [];
  page.once("dialog", (d) => { asked.push(d.message()); d.dismiss(); });
  await page.click("#invSend");
  await waitFor(async () => asked.length === 1, 10000, "the question");
  assert.equal(asked[0], "The customer hasn't signed. Complete without a signature?");
  assert.equal(acts.length, 0, "nothing sent");

  // The pad: the invoice's heading, no stroke refused, then signed.
  await page.fill("#invSigName", " Pat Lee ");
  await page.click("#invSigPad");
  await page.locator("#pwPad", { hasText: "Dock Co · Invoice for work order #26-6002 · Total $59.54" }).waitFor();
  assert.equal(await page.locator("#pwPadName").count(), 0, "the printed name is on the card, not the pad");
  await page.click("#pwPadDone");
  assert.equal(await page.locator("#pwPadMsg").textContent(), "Sign above the line first.");
  const box = await page.locator("#pwPadInk").boundingBox();
  await page.mouse.move(box.x + box.width * 0.2, box.y + box.height * 0.6);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(box.x + box.width * (0.2 + i * 0.07), box.y + box.height * (0.6 - (i % 2) * 0.15));
  await page.mouse.up();
  await page.click("#pwPadDone");
  await page.locator(".toast", { hasText: "Signature saved." }).waitFor();
  assert.match(await page.locator("#invSigAt").textContent(), /^Signed \d\d\/\d\d\/\d{4} \d\d:\d\d · tap to sign again$/);
  assert.equal(await page.inputValue("#invSigName"), " Pat Lee ", "the name kept while the screen redraws");
  assert.deepEqual(await violations(page), [], "the signature card");
  page.on("dialog", (d) => { asked.push(d.message()); d.accept(); });
  await page.click("#invSend");
  await page.locator(".toast", { hasText: /^🧾 Work order #26-6002: invoice .+ · \$59\.54$/ }).waitFor({ timeout: 20000 });
  assert.equal(asked.length, 1, "no question with a signature");
  const sig = acts[acts.length - 1].invoice.signature;
  assert.equal(sig.name, "Pat Lee");
  const high = Math.min(450, Math.max(180, Math.round(900 * box.height / box.width)));
  assert.deepEqual(pngSize(sig.image), [900, high], "the picture's size from the pad's shape");
  const saved = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.equal(saved.invoice.signature.name, "Pat Lee");
  assert.equal(saved.invoice.signature.image, sig.image);
  assert.equal(await page.evaluate(() => localStorage.getItem("wrvSig:o26-6002")), null, "the signature leaves the phone");

  // The key shop's invoice lines become the order's lines once; a removed line stays removed.
  await page.evaluate(() => { location.hash = "#/wo/o26-6003"; });
  await page.locator("#lnCat-key li", { hasText: "AA1" }).waitFor();
  assert.equal(await page.locator("#lnCat-key input.qty").inputValue(), "2");
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("wrvLines:o26-6003"))),
    [{ text: "AA1", qty: 2, price: "6.00", cat: "key" }]);
  await page.evaluate(() => { localStorage.removeItem("wrvLines:o26-6003"); location.hash = "#/"; });
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
  await page.evaluate(() => { location.hash = "#/wo/o26-6003"; });
  await page.locator("#lineEd").waitFor();
  assert.equal(await page.locator("#lnCat-key li").count(), 0, "copied once per order");
  assert.deepEqual(page.errors, []);
});

test("the invoice's PDF view: its pages, documents picked into it or sent beside it, and the e-mail from it", { timeout: 180000 }, async (t) => {
  const { root, dataDir } = annFolder("field-pdfview-");
  writeMall(dataDir);
  fs.mkdirSync(path.join(dataDir, "documents"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "documents", "dpng1.png"), TILE);
  fs.writeFileSync(path.join(dataDir, "documents", "dword1.docx"), "PK\x03\x04 not really a word file");
  const file = path.join(dataDir, "zuriredu", "orders", "o26-7001.json");
  writeJSON(file, { id: "o26-7001", no: "26-7001", tech: "Ann", status: "done", systemId: "mall1", type: "Lock repair / service call",
    docs: [{ id: "dpng1", ext: "png", name: "Keyway.png", by: "Office" }, { id: "dword1", ext: "docx", name: "Scope.docx", type: "Contract", by: "Office" }],
    invoice: { no: "26-7001", date: "2026-12-21T10:00:00-06:00", total: 5000, subtotal: 5000, tax: 0,
      lines: [{ text: "Rekey cylinder", cat: "labor", qty: 2, price: 2500, amount: 5000 }] } });
  const { peer, prog } = await fieldWithMail(t, root, dataDir);
  const { page, sent } = await annOnPhone(t, prog, root);
  const mails = sent("/api/invoice/email");
  await page.evaluate(() => { location.hash = "#/wo/o26-7001"; });
  await page.click("#invPdf");
  await page.locator("#pdfView canvas.pdfpage").first().waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#pdfName").textContent(), "Invoice 26-7001.pdf");
  const pagesBefore = await page.locator("#pdfView canvas.pdfpage").count();
  assert.match(await page.getAttribute("#pdfSave", "href"), /^blob:/, "Save gets the loaded file");
  assert.equal(await page.locator("#pdfChip-doc").textContent(), "📎 Documents (2)", "nothing picked at first");

  // Both documents picked: the picture goes into the PDF, the Word file is said to go apart; until
  // the new preview is in, the view says what it is adding.
  let release;
  const held = new Promise((r) => { release = r; });
  await page.route("**/api/invoice.pdf?*", async (r) => { await held; await r.continue(); });
  await page.click("#pdfChip-doc");
  assert.equal(await page.locator("#pdfPages").textContent(), "Adding the photos / documents…");
  release();
  assert.equal(await page.locator("#pdfChip-doc").textContent(), "📎 Documents (2) ✓");
  assert.equal(await page.locator("#pdfLeft").textContent(),
    "Not in the PDF: Scope.docx - ✉️ Email to customer sends it as a separate attachment.");
  await waitFor(async () => (await page.locator("#pdfView canvas.pdfpage").count()) === pagesBefore + 1, 30000, "the picture's page");
  await page.click("#pdfChoose");
  assert.match(await page.locator("#pdfAttList").textContent(), /Scope\.docxContract · email only - can't go in a PDF/);
  assert.deepEqual(await violations(page), [], "the PDF view");

  // The e-mail form of the view asks who gets it and sends the picked keys.
  await page.click("#pdfEmail");
  await page.locator("#pdfMail #imChoice").waitFor();
  assert.match(await page.locator("#pdfMail").textContent(), /attached\. \(2 photos \/ documents\)/);
  await page.click("#imSend");
  assert.equal(await page.locator("#imMsg").textContent(), "Pick who gets it - Bill to, Job site or Both.");
  await page.click("#imBill");
  await page.click("#imSend");
  await page.locator(".toast", { hasText: "✉️ Invoice 26-7001.pdf emailed to ap@acme.test" }).waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#pdfEmail").textContent(), "✓ Emailed - send again");
  assert.equal(mails[0].att, "d:dpng1,d:dword1");
  const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["ap@acme.test"]);
  assert.match(JSON.stringify(msg.tree), /Scope\.docx/, "the Word file beside the PDF");
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("#pdfView").count(), 0, "Escape closes the view");
  await page.locator("#invSent", { hasText: "- emailed to ap@acme.test" }).waitFor();

  // Paid in cash: "✉️ Email paid invoice" opens the view with its e-mail form.
  await page.click("#paidOpen");
  await page.click("#payM-cash");
  await page.click("#paySave");
  await page.locator("#paidDone button", { hasText: "✉️ Email paid invoice" }).click();
  await page.locator("#pdfView #pdfMail").waitFor();
  assert.equal(await page.locator("#pdfName").textContent(), "Invoice 26-7001.pdf");
  assert.deepEqual(page.errors, []);
});

test("a customer's Invoices tab: unpaid with its age, paid and cancelled, and a failed load keeps the list", { timeout: 180000 }, async (t) => {
  const { root, dataDir } = annFolder("field-custinv-");
  writeJSON(path.join(dataDir, "systems", "bolt1.json"), { id: "bolt1", customer: "Bolt Co", mode: "manual", cfg: { levels: 2, tmk: [] },
    manualKeys: [], sigCard: { contact: { email: "pat@bolt.test" } } });
  const orders = path.join(dataDir, "zuriredu", "orders");
  const inv = (no, total, extra) => Object.assign({ no, total, subtotal: total, tax: 0, date: "2026-09-01T10:00:00-05:00",
    lines: [{ text: "Rekey cylinder", cat: "labor", qty: 2, price: total / 2, amount: total }] }, extra);
  writeJSON(path.join(orders, "o26-8001.json"), { id: "o26-8001", no: "26-8001", tech: "Ann", status: "done", systemId: "bolt1",
    type: "Lock repair / service call", po: "PO-9", invoice: inv("26-8001", 12340) });
  writeJSON(path.join(orders, "o26-8002.json"), { id: "o26-8002", no: "26-8002", tech: "Ann", status: "done", systemId: "bolt1",
    type: "Lock repair / service call", invoice: inv("26-8002", 5000) });
  writeJSON(path.join(orders, "o26-8003.json"), { id: "o26-8003", no: "26-8003", tech: "Ann", status: "done", systemId: "bolt1",
    type: "Lock repair / service call", invoice: inv("26-8003", 700, { void: { at: "2026-09-02T10:00:00-05:00", reason: "Billed twice" } }) });
  writeJSON(path.join(dataDir, "zuriredu", "paid", "o26-8002.json"),
    { id: "o26-8002", invoiceNo: "26-8002", method: "cash", amount: 5000, date: "2026-09-03" });
  const { prog } = await fieldWithMaps(t, root, dataDir);
  const { page } = await annOnPhone(t, prog, root, (p) => p.clock.install());
  await page.evaluate(() => { location.hash = "#/s/bolt1/invoices"; });
  await page.locator("#custInvSum", { hasText: "3 invoices · $180.40" }).waitFor();
  assert.deepEqual(await page.locator("#custInv h3").allTextContents(), ["Unpaid (1)", "Paid (1)", "Cancelled (1)"]);
  const unpaid = page.locator("#custInv details[data-order='o26-8001']");
  assert.match(await unpaid.locator("summary").textContent(), /🧾 26-8001 · \$123\.40.*\d+ days · Overdue.*Rekey cylinder × 2/);
  assert.match(await page.locator("#custInv details[data-order='o26-8002'] summary").textContent(), /✅ Paid/);
  await unpaid.locator("summary").click();
  await unpaid.locator("#invTableTotal", { hasText: "$123.40" }).waitFor();
  assert.match(await unpaid.textContent(), /Work order #26-8001 · PO PO-9/);
  assert.equal(await unpaid.locator("button", { hasText: "📄 PDF / Email" }).count(), 1, "PDF / Email on an unpaid invoice");
  assert.deepEqual(await violations(page), [], "the Invoices tab");

  // Loaded again only after 20 s; a load that fails then keeps what was loaded.
  let asked = 0;
  await page.route("**/api/invoices?*", (r) => { asked++; r.fulfill({ status: 503, contentType: "application/json", body: JSON.stringify({ error: "The office's data folder can't be reached." }) }); });
  await page.evaluate(() => { location.hash = "#/s/bolt1"; });
  await page.evaluate(() => { location.hash = "#/s/bolt1/invoices"; });
  await page.locator("#custInvSum").waitFor();
  assert.equal(asked, 0, "kept for 20 s");
  await page.clock.fastForward(21000);
  await page.evaluate(() => { location.hash = "#/s/bolt1"; });
  await page.evaluate(() => { location.hash = "#/s/bolt1/invoices"; });
  await page.locator("#custInvErr", { hasText: "The office's data folder can't be reached. - showing what was loaded before." }).waitFor({ timeout: 20000 });
  assert.equal(await page.locator("#custInv h3").count(), 3, "the list as loaded before");
  assert.deepEqual(page.errors, []);
});
