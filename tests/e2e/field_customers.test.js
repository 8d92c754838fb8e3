// The phone's customer list against the field program: the search by a phone number's digits, the
// count line, the empty text, recently opened customers, and customer texts shown as text.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, signInPhone, writeFieldTech } = require("./support.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}

test("the customer list finds a customer by phone digits and remembers the ones opened", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-cust-");
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme <b>Lock</b>", site: "Plant 2", mode: "manual",
    regNo: "R-100", cfg: { levels: 2, tmk: [] }, manualKeys: [],
    sigCard: { contact: { addr1: "12 N. Main St", city: "Springfield", phones: [{ type: "Office", num: "(217) 555-1234" }] } } });
  writeJSON(path.join(dataDir, "systems", "bake1.json"), { id: "bake1", customer: "Bo's Bakery", mode: "manual", keySetup: "none",
    cfg: { levels: 2, tmk: [] }, manualKeys: [] });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");
  await page.evaluate(() => { location.hash = "#/systems"; });
  await page.locator("#custSearch").waitFor();
  assert.equal(await page.locator("#sub").textContent(), "2 on file · keying view only");
  await page.locator("#custSearch").fill("5551234");
  await waitFor(async () => (await page.locator("#custList p").first().textContent()) === "1 of 2 customers", 5000, "the count line");
  assert.deepEqual(await page.locator("#custList li > a").allTextContents(), ["Acme <b>Lock</b>"], "office text as text");
  assert.match(await page.locator("#custList li").first().textContent(), /Reg # R-100/);
  await page.locator("#custSearch").fill("zzz");
  await page.locator("#custList p", { hasText: "No systems match \"zzz\"." }).waitFor();
  await page.locator("#custSearch").fill("bakery");
  await page.locator("#custList .pill", { hasText: "customer only - no keys" }).waitFor();
  await page.locator("#custList li > a").first().click();
  await page.evaluate(() => { location.hash = "#/systems"; });
  await page.locator("#custSearch").fill("");
  await page.locator("#custList h3", { hasText: "Recent" }).waitFor();
  assert.equal(await page.locator("#custList ul").first().locator("li > a").allTextContents().then((a) => a.join()), "Bo's Bakery");
  assert.equal(await page.locator("#custList h3").nth(1).textContent(), "All customers (2)");
  assert.deepEqual(page.errors, []);
});
