// The Phones & iPads card in a real browser, against the test-only key shop build that carries a
// stand-in companion: off on a new installation, turned on it serves, start with Windows switches,
// turning off asks first, a request that fails shows "Starting…", and a refusal leaves the card as it was and says why.
// Env: MASTERKEY_PROGRAM (the build with the stand-in).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, keyShopWithBrowser, newPage, signInKeyShop, waitFor, tempDir } = require("./support.js");

test("the Phones & iPads card with a companion built in", { timeout: 120000 }, async (t) => {
  const log = path.join(tempDir("bitwell-mobile-log-"), "companion.log");
  const { prog, browser } = await keyShopWithBrowser(t, "bitwell-mobile-", { env: { FAKE_MOBILE_LOG: log } });
  const companion = "http://127.0.0.1:" + prog.portOf(basePort.keyShopMobile) + "/";
  t.after(async () => {
    await fetch(companion + "admin/api/quit", { method: "POST", body: "{}" }).catch(() => {});
    fs.rmSync(path.dirname(log), { recursive: true, force: true });
  });
  const logged = () => (fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "");
  const { page } = await newPage(browser);
  await page.goto(prog.url);
  await page.click("#tabs [data-tab=settings]");
  const card = page.locator("#mobileCard");
  const status = page.locator("#mobileStatus");

  // Nothing answered at the first start, so this new installation starts off.
  await card.getByText("Off: this PC doesn't serve phones and doesn't start the phone service when Windows starts.").waitFor();
  assert.equal(await status.textContent(), "Off on this PC");
  assert.equal(await page.isChecked("#mobileOn"), false);
  assert.equal(logged(), "");

  await page.check("#mobileOn");
  await status.getByText("● Serving phones & iPads").waitFor({ timeout: 20000 });
  assert.equal(await status.textContent(), "● Serving phones & iPads version 1.61");
  assert.match(logged(), /^start \S+ --background --embedded\n/);
  assert.equal(await page.isChecked("#mobileAutostart"), true, "turned on, it starts with Windows");
  assert.equal(await page.isEnabled("#mobileSetup"), true);
  await card.getByText("While this is on, phones keep working after the Bitwell window is closed. This PC must be on.").waitFor();

  await page.uncheck("#mobileAutostart");
  await waitFor(async () => !(await page.isChecked("#mobileAutostart")) && (await page.isEnabled("#mobileAutostart")), 10000,
    "the card drawn again");
  assert.match(logged(), /POST \/admin\/api\/autostart \{"on":false\}\n/);

  // Turning off asks first; cancelling keeps it on.
  const question = "Turn off phone & iPad connections from this PC? Phones and iPads that connect to this PC stop working until it's turned back on.";
  page.once("dialog", (d) => {
    assert.equal(d.message(), question);
    d.dismiss();
  });
  await page.click("#mobileOn");
  assert.equal(await page.isChecked("#mobileOn"), true);
  assert.doesNotMatch(logged(), /quit/);
  page.once("dialog", (d) => d.accept());
  await page.click("#mobileOn");
  await status.getByText("Off on this PC").waitFor({ timeout: 20000 });
  assert.match(logged(), /POST \/admin\/api\/quit \{\}\n/);

  // A request that fails draws the card as on and not yet running.
  await page.route("**/api/mobile", (route) => route.abort());
  await page.check("#mobileOn");
  await status.getByText("Starting…").waitFor();
  assert.deepEqual(page.errors, []);
});

test("a person who may only see settings is refused the switch, and the card says so", { timeout: 120000 }, async (t) => {
  const { person } = require("./keyshop.js");
  const log = path.join(tempDir("bitwell-mobile-log-"), "companion.log");
  t.after(() => fs.rmSync(path.dirname(log), { recursive: true, force: true }));
  const { prog, browser } = await keyShopWithBrowser(t, "bitwell-mobile-", {
    env: { FAKE_MOBILE_LOG: log },
    files: { "zuriredu/operators.json": { users: [person("e", "Eve", "2222", { settings: { see: true } })] } },
  });
  const { page } = await newPage(browser);
  await signInKeyShop(page, prog.url, "Eve", "2222");
  await page.locator("#mobileStatus", { hasText: "Off on this PC" }).waitFor();

  await page.check("#mobileOn");
  await page.locator("#mobileRefused", { hasText: /^Not changed: You aren't allowed to change .+\.$/ }).waitFor();
  assert.equal(await page.locator("#mobileStatus").textContent(), "Off on this PC");
  assert.equal(await page.isChecked("#mobileOn"), false);
  assert.equal(fs.existsSync(log) ? fs.readFileSync(log, "utf8") : "", "", "no companion started");
  assert.deepEqual(page.errors, []);
});
