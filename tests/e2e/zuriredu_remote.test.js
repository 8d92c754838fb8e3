// Remote access in a real browser: the office PC's card turns it on and shows the codes; a device
// on the secure address gets the service worker running, and a change made while the program is
// stopped waits in the outbox and is sent when the program is back.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, waitFor, tempDir, signInOffice, restartableDispatch, launchBrowser } = require("./support.js");

const FIRST_PW = "remote-e2e-first";
const PW = "remote-e2e-password";

const signIn = (page, url, pw) => signInOffice(page, url, pw || PW);

function findText(dir, text) {
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory() && findText(p, text)) return true;
    if (e.isFile() && fs.readFileSync(p, "utf8").includes(text)) return true;
  }
  return false;
}

test("remote access card, service worker and outbox on the secure address", { timeout: 180000 }, async (t) => {
  const root = tempDir("zuriredu-remote-e2e-");
  const { dataDir, offset, start } = await restartableDispatch(root, FIRST_PW);
  let prog = await start();
  const browser = await launchBrowser(["--ignore-certificate-errors"]);
  t.after(async () => {
    await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  const office = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  const errors = [];
  office.on("pageerror", (e) => errors.push(e.message));
  const secureURL = "https://127.0.0.1:" + (basePort.dispatchRemote + offset) + "/";

  await t.test("the office PC turns remote access on from its card", async () => {
    await signIn(office, prog.url, FIRST_PW);
    // Devices may sign in only once the first-time password is changed on the office PC.
    await office.click(".opbtn");
    await office.fill("#pwOld", FIRST_PW);
    await office.fill("#pwNew", PW);
    await office.fill("#pwNew2", PW);
    await office.click(".usermenu form button[type=submit]");
    await office.locator(".toast", { hasText: "Password changed." }).waitFor();
    await office.evaluate(() => showTab("settings"));
    const card = office.locator("#remoteCard");
    await card.locator("h3", { hasText: "Open Zuriredu from a MacBook or iPad" }).waitFor();
    const box = card.locator("#remoteOn");
    assert.equal(await box.isChecked(), false);
    await box.check();
    await card.locator("h4", { hasText: "1 \u00b7 Set up each Mac / iPad (once)" }).waitFor();
    await card.locator("h4", { hasText: "2 \u00b7 Then open Zuriredu - scan a code" }).waitFor();
    const st = await office.evaluate(() => ui.remoteState);
    assert.equal(st.on, true);
    assert.match(await card.innerText(), new RegExp("Fingerprint ends in " + st.fingerprint.slice(-23) + "$", "m"));
    // One code per office address, each a PNG that loaded.
    const imgs = await card.locator(".qrbox img").evaluateAll((l) => l.map((i) => i.naturalWidth));
    assert.equal(imgs.length, st.office.length);
    for (const w of imgs) assert.equal(w, 220);
    await card.locator("#remoteAutostart").waitFor();
    assert.deepEqual(errors, []);
    const saved = JSON.parse(fs.readFileSync(path.join(root, "appdata", "TessaryZuriredu", "settings.json"), "utf8"));
    assert.equal(saved.remote, true);
  });

  await t.test("a device on the secure address works offline and catches up", async () => {
    const ctx = await browser.newContext({ viewport: { width: 1200, height: 900 }, ignoreHTTPSErrors: true });
    const device = await ctx.newPage();
    await signIn(device, secureURL);
    assert.equal(await device.evaluate(() => isRemote()), true);
    // The secure address registers the service worker (the office PC's plain address never does).
    const scope = await waitFor(() => device.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r && r.scope)),
      10000, "the service worker to register");
    assert.equal(scope, secureURL);
    // ...and it takes over: its install reads every app file while the page goes on polling.
    const active = await waitFor(() => device.evaluate(() => navigator.serviceWorker.getRegistration()
      .then((r) => r && r.active && r.active.state)), 30000, "the service worker to become active");
    assert.equal(active, "activated");

    await prog.stop();
    await device.evaluate(() => showTab("settings"));
    const techs = device.locator("#dsTechs");
    await techs.waitFor();
    await techs.fill("Offline Tech");
    await techs.dispatchEvent("change");
    await device.waitForFunction(() => net.offline && net.waiting > 0, null, { timeout: 30000 });
    assert.ok(await device.evaluate(() => localStorage.length > 0));
    assert.equal(findText(dataDir, "Offline Tech"), false);

    prog = await start();
    // A new start of the program forgets the sessions: the device signs in again, and what waited
    // in its outbox goes to the office PC.
    await device.locator("form.loginform").waitFor({ timeout: 30000 });
    await signIn(device, secureURL);
    await device.waitForFunction(() => !net.offline && net.waiting === 0, null, { timeout: 60000 });
    await waitFor(() => findText(dataDir, "Offline Tech"), 20000, "the change to reach the data folder");
    await ctx.close();
  });
});
