// The key sheet scan window opening a PDF of 15 pages: its first 12 are read, each named after
// the file and its page.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { keyShop, opened, openTab } = require("./byhand.js");
const { textPdf } = require("./pictures.js");

test("a PDF of 15 pages gives its first 12", { timeout: 290000 }, async (t) => {
  const shop = await keyShop(t);
  const { page } = await opened(shop);
  await openTab(page, "scan1", "bitting");
  await page.locator("#manUploadFile").setInputFiles({ name: "big.pdf", mimeType: "application/pdf", buffer: textPdf(Array.from({ length: 15 }, (_, i) => ["AA" + (i + 1) + " 246135"])) });
  await page.locator("#ksItems").waitFor({ timeout: 280000 });
  const names = await page.locator(".ks-page > b").allTextContents();
  assert.deepEqual(names, Array.from({ length: 12 }, (_, i) => "big.pdf page " + (i + 1)));
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.outside, []);
});
