// The address look-up card on the key shop's Settings > General: a key saved (Google asked by the
// program, answered by a fake on 127.0.0.1) and taken back.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { newPage, signInKeyShop, keyShopWithBrowser } = require("./support.js");
const { person, settledSpecs } = require("./keyshop.js");
const { startFakeMaps } = require("./fakemapsrv.js");

test("key shop: the address look-up card saves a key and goes back to OpenStreetMap", { timeout: 120000 }, async (t) => {
  const fake = await startFakeMaps();
  t.after(() => fake.close());
  fake.handlers["places-suggest"] = () => [200, { suggestions: [] }];
  const { prog, browser } = await keyShopWithBrowser(t, "bitwell-addr-", {
    files: { "specs.json": settledSpecs(), "zuriredu/operators.json": { users: [person("a", "Ann", "1111", { settings: { see: true, edit: true } })] } },
    env: Object.assign({ WDL_NO_MOBILE: "1" }, fake.env()),
  });
  const { page } = await newPage(browser);
  await signInKeyShop(page, prog.url, "Ann", "1111");
  await page.click("#tabs [data-tab=settings]");
  const card = page.locator("#wdlAddrCard");
  await card.locator("button", { hasText: "Save key" }).waitFor();
  await card.locator("input[type=password]").fill("AIzaShopKey");
  await card.locator("button", { hasText: "Save key" }).click();
  await card.locator(".msgline", { hasText: "✓ Google Maps key works and is saved." }).waitFor();
  assert.equal(fake.hits.filter((h) => h.service === "places-suggest").length, 1);
  page.once("dialog", (d) => d.accept());
  await card.locator("button", { hasText: "Use OpenStreetMap instead" }).click();
  await card.locator(".msgline", { hasText: "Using OpenStreetMap." }).waitFor();
  assert.deepEqual(page.errors, []);
});
