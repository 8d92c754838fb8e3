// Company Info in the key shop desk app's Settings in a real browser: the details save at once
// when a field is left, as "Key shop", a logo uploads through the key shop's routes, and a desk
// person without the change right of settings sees it without boxes to change.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, keyShopWithBrowser, keyShopPerson, signInKeyShop } = require("./support.js");
const { png } = require("./pictures.js");

// Settings, then its Company Info chip.
async function openCompanyInfo(page) {
  await page.click("#tabs [data-tab=settings]");
  await page.click("#settingsChips [data-open-tab=company]");
  await page.locator("#companyPage #ci-name").waitFor();
}

test("the key shop desk app shows Company Info under Settings", { timeout: 120000 }, async (t) => {
  const { root, dataDir, prog, browser } = await keyShopWithBrowser(t, "bitwell-company-");
  const profileFile = path.join(dataDir, "company", "company.json");
  const read = () => {
    try {
      return JSON.parse(fs.readFileSync(profileFile, "utf8"));
    } catch (e) {
      return null;
    }
  };
  const { context, page } = await newPage(browser);
  await context.clock.install();
  await page.goto(prog.url);
  await openCompanyInfo(page);
  // With the page's clock stopped only leaving the field can save.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  assert.match(await page.locator("#companyPage").textContent(), /and by both Tessary Bitwell and Tessary Zuriredu/);

  await page.fill("#ci-name", "  Bitwell Keys ");
  await page.locator("#ci-zip").focus();
  await waitFor(() => read()?.name === "Bitwell Keys", 10000, "the save when the field is left");
  assert.equal(read().by, "Key shop");
  await page.locator("#ciMsg", { hasText: "Company Info saved." }).waitFor();
  await page.clock.resume();

  const pic = path.join(root, "logo.png");
  fs.writeFileSync(pic, png(120, 40, [0, 120, 0, 255]));
  await page.setInputFiles("#ciFile-print", pic);
  await page.locator("#ciMsg", { hasText: "Logo saved - used in the app and on printouts & emails." }).waitFor();
  assert.equal(read().printLogoBy, "Key shop");
  assert.equal(read().name, "Bitwell Keys");
  for (const name of ["logo.png", "logo_print.jpg", "logo_print.png"]) {
    assert.ok(fs.existsSync(path.join(dataDir, "company", name)), name);
  }
  const shown = await page.request.get(prog.url + "company/logo_print.jpg");
  assert.equal(shown.headers()["content-type"], "image/jpeg");
  assert.deepEqual(await shown.body(), fs.readFileSync(path.join(dataDir, "company", "logo_print.jpg")));
  assert.deepEqual(page.errors, []);
});

test("a desk person who may only see settings can't change Company Info", { timeout: 120000 }, async (t) => {
  const viv = keyShopPerson("v", "Viv", "4444");
  viv.bw.perm = { settings: { see: true } };
  const { prog, browser } = await keyShopWithBrowser(t, "bitwell-company-",
    { files: { "zuriredu/operators.json": { users: [viv] } } });
  const { page } = await newPage(browser);
  await signInKeyShop(page, prog.url, "Viv", "4444");
  await openCompanyInfo(page);
  assert.equal(await page.isDisabled("#ci-name"), true);
  assert.equal(await page.locator("#ciPick-app, #ciPick-print, #ciFile-app").count(), 0, "no upload buttons");
  const put = await page.evaluate(async () => (await fetch("/api/company", { method: "PUT",
    headers: { "X-WDL": "1", "Content-Type": "application/json" }, body: JSON.stringify({ rev: "", data: { name: "X" } }) })).status);
  assert.equal(put, 403);
  assert.deepEqual(page.errors, []);
});
