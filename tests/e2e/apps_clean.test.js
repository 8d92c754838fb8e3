// Every screen of each web app opened in a real browser against its program, with nothing set up
// beyond a fresh data folder: no console error and no failed request on any of them.
// Env: ZURIREDU_PROGRAM, FIELD_PROGRAM, MASTERKEY_PROGRAM, PORTAL_PROGRAM.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const {
  newPage, tempDir, dispatchWithBrowser, startField, browserFor, keyShopWithBrowser, signInOffice, launchBrowser,
  startProgram, basePort, nullLines,
} = require("./support.js");

// A page that keeps what went wrong: console errors, unused preloads, requests that failed or were
// answered with an error status, and script errors.
async function watchedPage(browser, viewport) {
  const { page } = await newPage(browser, viewport);
  page.trouble = [];
  page.on("console", (m) => (m.type() === "error" || (m.type() === "warning" && /preload/i.test(m.text()))) && page.trouble.push("console: " + m.text()));
  page.on("requestfailed", (r) => page.trouble.push("failed: " + r.method() + " " + r.url() + " " + (r.failure() || {}).errorText));
  page.on("response", (r) => r.status() >= 400 && page.trouble.push(r.status() + ": " + r.request().method() + " " + r.url()));
  return page;
}

// Lets the screen's own requests finish.
const settle = (page) => page.waitForLoadState("networkidle");

function clean(page) {
  assert.deepEqual(page.trouble, []);
  assert.deepEqual(page.errors, []);
}

// Clicks each button of a list found by selector, in turn, waiting for the screen after each; a
// screen whose text shows "null" counts as trouble.
async function clickEach(page, selector) {
  const n = await page.locator(selector).count();
  const seen = [];
  for (let i = 0; i < n; i++) {
    const b = page.locator(selector).nth(i);
    const label = (await b.textContent()).trim();
    seen.push(label);
    await b.click();
    await settle(page);
    for (const line of await nullLines(page)) page.trouble.push("null on " + label + ": " + line);
  }
  return seen;
}

test("dispatch app", { timeout: 180000 }, async (t) => {
  const { prog, browser } = await dispatchWithBrowser(t, "clean-zuriredu-", "first start pw 1");
  const page = await watchedPage(browser);
  // The sign-in screen first, as long as Chromium takes to name a preload the page didn't use
  // (three seconds after the load event).
  await page.goto(prog.url);
  await page.locator("#loginUser").waitFor();
  await page.waitForTimeout(3500);
  await signInOffice(page, prog.url, "first start pw 1");
  await settle(page);
  const tabs = await clickEach(page, "#tabs .tab");
  assert.ok(tabs.length >= 2, tabs.join());
  await page.evaluate(() => showTab("settings"));
  await settle(page);
  const pages = await clickEach(page, "#main nav.setnav button");
  assert.ok(pages.length >= 4, "settings pages: " + pages.join());
  await page.evaluate(() => showTab("accounting"));
  assert.ok((await clickEach(page, "#main .acctnav button")).length >= 4, "accounting pages");
  await page.evaluate(() => showTab("portal"));
  await page.locator("#main .capp-views").waitFor();
  assert.ok((await clickEach(page, "#main .capp-views button")).length >= 4, "customer tab views");
  clean(page);
});

test("key shop desk app", { timeout: 180000 }, async (t) => {
  const { prog, browser } = await keyShopWithBrowser(t, "clean-keyshop-");
  const page = await watchedPage(browser);
  await page.goto(prog.url);
  await page.waitForFunction(() => store.loaded);
  await settle(page);
  const tabs = await clickEach(page, "#tabs [data-tab]");
  assert.ok(tabs.length >= 2, tabs.join());
  await page.click("#tabs [data-tab=settings]");
  await clickEach(page, "#settingsChips button");
  clean(page);
});

test("field phone app and its set-up page", { timeout: 120000 }, async (t) => {
  const root = tempDir("clean-field-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const phone = await watchedPage(browser, { width: 390, height: 844 });
  await phone.goto(prog.url);
  await settle(phone);
  clean(phone);
  const admin = await watchedPage(browser);
  await admin.goto(prog.url + "admin/");
  await settle(admin);
  clean(admin);
});

test("customer portal and its set-up page", { timeout: 120000 }, async (t) => {
  const root = tempDir("clean-portal-");
  const data = path.join(root, "data");
  const appdata = path.join(root, "appdata");
  fs.mkdirSync(path.join(data, "zuriredu", "portal"), { recursive: true });
  fs.mkdirSync(path.join(appdata, "TessaryCustomerPortal"), { recursive: true });
  fs.writeFileSync(path.join(appdata, "TessaryCustomerPortal", "settings.json"), JSON.stringify({ dataDir: data }));
  const prog = await startProgram({
    program: process.env.PORTAL_PROGRAM, basePort: basePort.portalPublic, appdata, args: ["-quiet"],
    env: { TESSARY_CONFIG_DIR: path.join(root, "config"), PATH: "/usr/bin:/bin" },
    ready: { port: basePort.portalSetup, path: "/setup/status" },
  });
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  const setupURL = "http://127.0.0.1:" + prog.portOf(basePort.portalSetup) + "/";

  const setup = await watchedPage(browser);
  await setup.goto(setupURL);
  await setup.locator("#dirPill", { hasText: "Found" }).waitFor();
  await settle(setup);
  clean(setup);
  // A phone that isn't registered learns it from the 401 of /api/me: that answer is the only one
  // expected to fail.
  const app = await watchedPage(browser, { width: 390, height: 844 });
  await app.goto(prog.url);
  await app.getByText("This phone isn't set up").waitFor();
  await settle(app);
  app.trouble = app.trouble.filter((l) => !/^401: GET .*\/api\/me$/.test(l) && !/status of 401/.test(l));
  clean(app);
});

// The office app's forms as drawn: a box to tick sits on its label's line, labelled boxes read left
// to right, every kind of text box has the app's look, and buttons side by side keep apart.
test("dispatch app forms are laid out", { timeout: 120000 }, async (t) => {
  const { prog, browser } = await dispatchWithBrowser(t, "layout-zuriredu-", "first start pw 1");
  const { page } = await newPage(browser, { width: 1280, height: 1000 });
  await signInOffice(page, prog.url, "first start pw 1");
  const open = (key) => page.evaluate((k) => { ui.settingsPage = k; showTab("settings"); }, key);
  // Whether a box to tick and its text share one line: the same middle height, the box first.
  const onItsLine = (sel) => page.locator(sel).evaluate((box) => {
    const r = box.getBoundingClientRect();
    const text = Array.from(box.closest("label").childNodes).find((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
    const range = document.createRange();
    range.selectNodeContents(text);
    const t = range.getBoundingClientRect();
    return Math.abs((r.top + r.bottom) / 2 - (t.top + t.bottom) / 2) < 6 && r.right <= t.left;
  });
  const looks = (sel) => page.locator(sel).first().evaluate((e) => getComputedStyle(e).borderTopLeftRadius);

  await open("general");
  await page.locator("label:has(input[type=checkbox])", { hasText: "Allow remote" }).waitFor();
  assert.equal(await onItsLine("label:has-text('Allow remote') input[type=checkbox]"), true, "remote-access card");

  await open("employees");
  await page.locator("#payPeriodCard").waitFor();
  // Boxes are measured in one call each: a redraw between finding and measuring reads detached ones.
  const labels = await page.evaluate(() => [...document.querySelectorAll("#payPeriodCard label")].map((l) => {
    const box = l.querySelector("input, select").getBoundingClientRect();
    return box.left > l.getBoundingClientRect().left + 20 && Math.abs(box.top - l.getBoundingClientRect().top) < 12;
  }));
  assert.deepEqual(labels, [true, true, true, true], "each pay period label before its box, on one line");
  assert.equal(await looks("#otAfter"), "8px");
  assert.equal(await looks("#periodStart"), "8px");
  const [a, b] = await page.evaluate(() => [...document.querySelectorAll("button")].filter((x) => x.textContent.includes("Add the usual holidays")).map((x) => x.getBoundingClientRect().toJSON()));
  assert.ok(b.left - a.right >= 4, "the two holiday buttons keep apart: " + (b.left - a.right));

  await open("company");
  await page.locator("input[type=email]").first().waitFor();
  assert.equal(await looks("input[type=email]"), "8px", "contact e-mail box");

  await open("operators");
  await page.locator("input.opemail").first().waitFor();
  assert.equal(await looks("input.opemail"), "8px", "operator e-mail box");
  await page.click("text=+ Add operator");
  await page.locator("#opSigns").waitFor();
  assert.equal(await onItsLine("#opSigns"), true, "operator dialog");
  assert.deepEqual(page.errors, []);
});
