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

// The field program with these customers, and a phone signed in as Ann.
async function phoneWith(t, prefix, systems) {
  const root = tempDir(prefix);
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  for (const sys of systems) writeJSON(path.join(dataDir, "systems", sys.id + ".json"), sys);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page, context } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");
  return { dataDir, page, context };
}

test("a customer's page: the tabs a customer only has, the Overview, and a tax exempt form uploaded from the documents box", { timeout: 120000 }, async (t) => {
  const { dataDir, page, context } = await phoneWith(t, "field-cpage-", [
    { id: "acme1", customer: "Acme <i>Lock</i>", site: "Plant 2", mode: "manual",
    regNo: "R-100", taxExempt: true, terms: "net30", cfg: { levels: 2, tmk: [] }, manualKeys: [],
    docs: [{ id: "acme10-dold1", ext: "jpg", name: "<b>scan</b>.jpg", type: "Purchase order", added: "2026-01-02T00:00:00.000Z" }],
    sigCard: { authorized: "Lee <u>Wu</u>\n Kim Ode; ", contact: { addr1: "12 N. Main St", city: "Springfield",
      phones: [{ type: "Office", num: "2175551234 ext 12" }] } } },
    { id: "bake1", customer: "Bo's Bakery", mode: "manual", keySetup: "none",
    created: "2026-03-04T10:00:00.000Z", fromZuriredu: { by: "Meg", callType: "Service" }, cfg: { levels: 2, tmk: [] }, manualKeys: [] },
  ]);

  // A customer only asked for a keyed tab gets its Overview, with no keyed tab offered.
  await page.evaluate(() => { location.hash = "#/s/bake1/pinning"; });
  await page.locator("#custNote").waitFor();
  assert.deepEqual(await page.locator("#custTabs a").allTextContents(), ["Overview", "Surveys", "Quotes", "Purchase orders", "Invoices"]);
  assert.equal(await page.locator("#custTabs a.on").textContent(), "Overview");
  assert.match(await page.locator("#custNote").textContent(), /^Customer only - no key system on file\.Added 2026-03-04 by Meg from a Service call\./);
  assert.equal(await page.locator("#custKeys").count(), 0, "no key system card for a customer only");

  await page.evaluate(() => { location.hash = "#/s/acme1/info"; });
  await page.locator("#docsBox").waitFor();
  assert.equal(await page.locator("#title").textContent(), "Acme <i>Lock</i>", "office text as text");
  assert.equal(await page.locator("#sub").textContent(), "Plant 2 · Reg # R-100 · view only");
  assert.equal(await page.locator("#custTabs a").count(), 10);
  assert.equal((await page.locator("#custKeys").textContent()).replace("▾", ""),
    "Registration #R-100Authorized to request keysLee <u>Wu</u>, Kim OdeNo signature card on file");
  assert.match(await page.locator("#custContact").textContent(), /Office: \(217\)555-1234 x12/);
  assert.equal(await page.locator("#custContact a[href^='tel:']").getAttribute("href"), "tel:2175551234");
  assert.equal(await page.locator("#custTerms").textContent(), "Net 30");
  assert.equal(await page.locator("#taxNoForm").textContent(), "No tax exempt form on file - upload it below.");
  assert.equal(await page.locator("#docType").inputValue(), "Tax exempt form");
  assert.equal(await page.locator("#docsBox li").textContent(), "📄 Purchase order <b>scan</b>.jpg");

  const pdf = { name: "exempt.PDF", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4\n%%EOF\n") };
  await context.setOffline(true);
  await page.setInputFiles("#docFile", pdf);
  await page.locator("#docLine", { hasText: "No connection to the office - not saved. Try again when you have signal." }).waitFor();
  await context.setOffline(false);

  await page.setInputFiles("#docFile", pdf);
  await page.locator(".toast", { hasText: "📎 Tax exempt form saved to the customer's file at the office." }).waitFor();
  await waitFor(async () => (await page.locator("#taxNoForm").count()) === 0, 10000, "the tax exempt notice goes");
  assert.equal(await page.locator("#taxNote").textContent(), "Tax exempt customer - no sales tax on invoices.");
  assert.equal(await page.locator("#docsBox li a").first().textContent(), "📄 Tax exempt form", "the newest first");
  assert.equal(await page.locator("#docType").inputValue(), "Other");
  const stored = JSON.parse(fs.readFileSync(path.join(dataDir, "systems", "acme1.json"), "utf8"));
  assert.deepEqual(stored.docs.map((d) => [d.type, d.ext, d.name]), [["Purchase order", "jpg", "<b>scan</b>.jpg"], ["Tax exempt form", "pdf", "exempt.PDF"]]);
  assert.deepEqual(page.errors, []);
});

test("Edit contact: a changed phone reaches the office, unchanged says so, a lost session opens sign-in", { timeout: 120000 }, async (t) => {
  const { dataDir, page, context } = await phoneWith(t, "field-cedit-", [
    { id: "acme1", customer: "Acme <i>Lock</i>", mode: "manual", regNo: "R-100",
    taxExempt: true, terms: "net30", custType: "Commercial", cfg: { levels: 2, tmk: [] }, manualKeys: [],
    sigCard: { contact: { name: "Pat", addr1: "12 N. Main St", city: "Springfield", phones: [{ type: "Office", num: "(217)555-1234" }] } } },
  ]);
  await page.evaluate(() => { location.hash = "#/s/acme1/info"; });
  await page.locator("#custContact a", { hasText: "✏️ Edit" }).click();
  await page.locator("#ceForm").waitFor();
  assert.equal(await page.locator("#ceReg").count(), 0, "a customer with a Reg # has no Reg # box");
  await page.locator("#ceForm button", { hasText: "+ Add phone" }).click();
  assert.equal(await page.locator("#ceForm select[aria-label='Phone type']").nth(1).inputValue(), "Mobile");
  assert.equal(await page.evaluate(() => document.activeElement.className), "cePhone", "the new phone has the focus");
  await page.keyboard.type("217 555 9876 ext 4");
  await page.locator("#ceSave").click();
  await page.locator(".toast", { hasText: "✓ Contact updated for Acme <i>Lock</i>" }).waitFor();
  await page.locator("#custContact", { hasText: "Mobile: (217)555-9876 x4" }).waitFor();
  const stored = JSON.parse(fs.readFileSync(path.join(dataDir, "systems", "acme1.json"), "utf8"));
  assert.deepEqual(stored.sigCard.contact.phones.map((p) => [p.type, p.num]), [["Office", "(217)555-1234"], ["Mobile", "(217)555-9876 x4"]]);
  assert.deepEqual([stored.taxExempt, stored.terms, stored.custType], [true, "net30", "Commercial"]);

  await page.locator("#custContact a", { hasText: "✏️ Edit" }).click();
  await page.locator("#ceSave").click();
  await page.locator(".toast", { hasText: "Nothing was changed." }).waitFor();

  await page.locator("#custContact a", { hasText: "✏️ Edit" }).click();
  await page.locator("#ce_email").fill("pat@");
  await page.locator("#ceSave").click();
  assert.equal(await page.locator("#ceLine").textContent(), "Check the email address.");
  await page.locator("#ce_email").fill("pat@acme.test");
  // The 401 goes straight to sign-in: the form never shows it as a refusal.
  await page.evaluate(() => {
    window.ceSeen = [];
    const line = document.getElementById("ceLine");
    new MutationObserver(() => window.ceSeen.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
  });
  await context.clearCookies();
  await page.locator("#ceSave").click();
  await page.locator("#who").waitFor();
  assert.deepEqual(await page.evaluate(() => window.ceSeen.filter(Boolean)), []);
  assert.deepEqual(page.errors, []);
});
