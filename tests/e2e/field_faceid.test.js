// Face ID / fingerprint on the phone app in a real browser: the program's secure listener under
// its office name (the browser maps the name to this computer and trusts the program's leaf) and
// Chromium's virtual platform authenticator with user verification. Offered on the home screen and
// turned on from About, it unlocks the lock screen by itself, with no signal the phone checks the
// answer itself, and turned off the lock screen has no button for it. Also a quantity box of the
// screens' shared helpers.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const tls = require("node:tls");
const { startField, launchBrowser, newPage, waitFor, tempDir } = require("./support.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}

// The secure listener's leaf: a dotted name it carries and the SHA-256 of its public key.
function leafOf(port) {
  return new Promise((resolve, reject) => {
    const s = tls.connect({ host: "127.0.0.1", port, servername: "localhost", rejectUnauthorized: false }, () => {
      const raw = s.getPeerCertificate().raw;
      s.end();
      const cert = new crypto.X509Certificate(raw);
      const names = (cert.subjectAltName || "").split(", ").filter((n) => n.startsWith("DNS:")).map((n) => n.slice(4));
      const spki = cert.publicKey.export({ type: "spki", format: "der" });
      resolve({ name: names.find((n) => n.includes(".")), spki: crypto.createHash("sha256").update(spki).digest("base64") });
    });
    s.on("error", reject);
  });
}

test("Face ID turned on in About unlocks the lock screen", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-faceid-");
  const dataDir = path.join(root, "data");
  const salt = "s-op1";
  writeJSON(path.join(dataDir, "zuriredu", "operators.json"), { rvImported: "2026-01-01T00:00:00Z", users: [{
    id: "op1", name: "Ann", rv: { on: true, salt, set: "2026-01-01T00:00:00Z",
      hash: crypto.pbkdf2Sync("2468", salt, 210000, 32, "sha256").toString("hex") } }] });
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme", mode: "manual", cfg: { levels: 2 } });
  const prog = await startField(root, dataDir);
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  const securePort = prog.port + 1;
  const leaf = await waitFor(() => leafOf(securePort).catch(() => null), 15000, "the secure listener");
  assert.ok(leaf.name, "the leaf carries a dotted name");
  browser = await launchBrowser([`--host-resolver-rules=MAP ${leaf.name} 127.0.0.1`,
    `--ignore-certificate-errors-spki-list=${leaf.spki}`]);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  const cdp = await context.newCDPSession(page);
  await cdp.send("WebAuthn.enable");
  await cdp.send("WebAuthn.addVirtualAuthenticator", { options: {
    protocol: "ctap2", transport: "internal", hasResidentKey: true, hasUserVerification: true,
    isUserVerified: true, automaticPresenceSimulation: true,
  } });
  const url = `https://${leaf.name}:${securePort}/`;
  const bioKey = `wrvBio:${leaf.name}:${securePort}`;

  await page.goto(url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
  // A quantity box starts empty when tapped, its number shown faintly; left empty, it comes back.
  await page.evaluate(() => {
    const q = document.createElement("input");
    Object.assign(q, { className: "qty", id: "qty1", value: "3" });
    document.getElementById("app").appendChild(q);
  });
  await page.focus("#qty1");
  assert.deepEqual(await page.$eval("#qty1", (q) => [q.value, q.placeholder]), ["", "3"]);
  await page.locator("#qty1").blur();
  assert.equal(await page.inputValue("#qty1"), "3");
  await page.fill("#qty1", "5");
  await page.locator("#qty1").blur();
  assert.equal(await page.inputValue("#qty1"), "5");
  await page.evaluate(() => document.getElementById("qty1").remove());

  // The home screen offers it; "Not now" is remembered.
  await page.locator("#bioOffer").waitFor();
  await page.click("#bioOffer >> text=Not now");
  assert.equal(await page.evaluate(() => localStorage.getItem("wrvBioNo")), "1");

  // Turned on in About: the office keeps the key and the phone its public half.
  await page.evaluate(() => { location.hash = "#/about"; });
  await page.locator("#bioToggle").waitFor();
  assert.match(await page.locator("#bioCard").textContent(), /unlock is off/);
  assert.equal(await page.locator("#privacy h3").count(), 12, "the privacy policy under the App lock card");
  await page.click("#bioToggle");
  const stored = await waitFor(() => page.evaluate((k) => localStorage.getItem(k), bioKey), 15000, "the stored key");
  assert.equal(JSON.parse(stored).alg, -7);
  await waitFor(async () => /unlock is on/.test(await page.locator("#bioCard").textContent()), 10000, "the card to say on");

  // The lock screen starts it by itself, and the office session unlocks.
  await page.click("#lockNow");
  await page.locator("#lock").waitFor({ state: "detached", timeout: 20000 });
  const info = await page.evaluate(() => fetch("/api/info").then((r) => r.json()));
  assert.equal(info.locked, false);
  assert.equal(info.lock.keys.length, 1);

  // No signal: nothing fetched, so a tap starts it, and the phone checks the answer itself.
  await context.setOffline(true);
  await page.click("#lockNow");
  await page.locator("#bioUnlock").waitFor();
  await page.click("#bioUnlock");
  await page.locator("#lock").waitFor({ state: "detached", timeout: 20000 });
  assert.equal(await page.evaluate(() => RvApp.state.unlocked), true);
  await context.setOffline(false);

  // Turned off: the office forgets the key and the lock screen has no button.
  await page.evaluate(() => { location.hash = "#/"; location.hash = "#/about"; });
  await page.locator("#bioToggle").waitFor();
  await page.click("#bioToggle");
  await waitFor(() => page.evaluate((k) => localStorage.getItem(k) === null, bioKey), 10000, "the key forgotten");
  await page.click("#lockNow");
  await page.locator("#lock").waitFor();
  await page.waitForTimeout(500);
  assert.equal(await page.locator("#bioUnlock").count(), 0);
  assert.deepEqual(page.errors, []);
});
