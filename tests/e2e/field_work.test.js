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

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}

test("work order actions and a purchase order e-mailed to its vendor", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-work-");
  const dataDir = path.join(root, "data");
  const salt = "s-ann";
  writeJSON(path.join(dataDir, "zuriredu", "operators.json"), {
    rvImported: "2026-01-01T00:00:00Z",
    users: [{ id: "op1", name: "Ann", rv: { on: true, salt, set: "2026-01-01T00:00:00Z", feat: { sendPO: true },
      hash: crypto.pbkdf2Sync("2468", salt, 210000, 32, "sha256").toString("hex") } }],
  });
  writeJSON(path.join(dataDir, "systems", "acme1.json"), {
    id: "acme1", customer: "Acme <i>Lock</i>", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [],
    contact: { addr1: "1 Main St", city: "Springfield" },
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

  const peer = await mailPeer(t, root);
  const prog = await startField(root, dataDir, { SSL_CERT_FILE: peer.ca });
  const saved = await fetch(prog.url + "admin/api/mail", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
    body: JSON.stringify({ host: "localhost", port: Number(peer.port), user: "office@shop.test", pass: "app-pass-1", from: "office@shop.test" }) });
  assert.equal(saved.status, 200, await saved.text());
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await context.grantPermissions(["geolocation"]);
  await context.setGeolocation({ latitude: 39.8, longitude: -89.65, accuracy: 12 });
  const acts = [];
  page.on("request", (r) => { if (r.url().includes("/api/wo/act")) acts.push({ url: r.url(), body: JSON.parse(r.postData() || "{}") }); });
  const app = page.locator("#app");

  await page.goto(prog.url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await app.locator("text=My work orders (2)").waitFor();
  assert.deepEqual(await app.locator(".list li > a").allTextContents(),
    ["WO 26-1002 - Acme <i>Lock</i>", "WO 26-1001 - Acme <i>Lock</i>"], "the emergency first; office text as text");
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
  assert.deepEqual(page.errors, []);
});
