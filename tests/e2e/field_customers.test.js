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
  const { dataDir, page } = await phoneWith(t, "field-cedit-", [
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
  // The office answers the save that the session is gone (the app's own polls keep their
  // session, so none of them opens sign-in first).
  await page.route("**/api/customer/contact", (r) => r.fulfill({ status: 401, contentType: "application/json", body: JSON.stringify({ error: "signin" }) }));
  await page.locator("#ceSave").click();
  await page.locator("#who").waitFor();
  assert.deepEqual(await page.evaluate(() => window.ceSeen.filter(Boolean)), []);
  assert.deepEqual(page.errors, []);
});

test("a customer's Surveys and Quotes tabs, and the page of its Bill To company", { timeout: 150000 }, async (t) => {
  const big = { name: "Big <b>Co</b>", attn: "Ap Desk", addr1: "1 Main", city: "Decatur", state: "IL", phone: "2175550000", email: "ap@big.test", terms: "net30" };
  const { dataDir, page } = await phoneWith(t, "field-cbt-", [
    { id: "acme1", customer: "Acme <i>Lock</i>", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [], thirdParty: true,
      billTo: big, updated: "2026-05-01T00:00:00.000Z" },
    { id: "zed1", customer: "Zed Depot", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [], thirdParty: true,
      billTo: Object.assign({}, big, { name: "  big   <B>co</B> ", terms: "net15" }), updated: "2026-01-01T00:00:00.000Z" },
    { id: "lone1", customer: "Lone Shop", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [] },
  ]);
  const quote = (id, systemId, created, status, total) => writeJSON(path.join(dataDir, "zuriredu", "quotes", id + ".json"),
    { id, no: id.slice(2), systemId, status, created, total, name: "Job " + id, lines: [] });
  quote("Q-26-1", "acme1", "2026-02-01T00:00:00.000Z", "draft", 10000);
  quote("Q-26-2", "acme1", "2026-03-01T00:00:00.000Z", "accepted", 5000);
  quote("Q-26-3", "zed1", "2026-04-01T00:00:00.000Z", "sent", 2500);
  quote("Q-26-4", "lone1", "2026-05-01T00:00:00.000Z", "draft", 100);
  writeJSON(path.join(dataDir, "rovarin", "surveys", "svzed00001.json"), { id: "svzed00001", title: "Dock <b>doors</b>", systemId: "zed1",
    status: "submitted", createdBy: "Meg", created: "2026-03-04T10:00:00.000Z", updated: "2026-03-04T11:00:00.000Z", openings: [] });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-9.json"), { id: "o26-9", no: "26-9", tech: "Ann", status: "done", systemId: "zed1",
    type: "Lock repair", invoice: { no: "26-900", total: 12345, date: "2026-09-01T10:00:00-05:00" } });

  // Quotes: this customer's, anyone's, newest first, with the open count and total.
  await page.evaluate(() => { location.hash = "#/s/acme1/quotes"; });
  await page.locator("#custQuotes ul").waitFor({ timeout: 20000 });
  assert.match(await page.locator("#custQuotes > p").textContent(), /^2 quotes · 1 open\$100\.00 open$/);
  assert.deepEqual(await page.locator("#custQuotes li").evaluateAll((li) => li.map((x) => /26-\d/.exec(x.textContent)[0])), ["26-2", "26-1"]);
  assert.equal(await page.locator("#custQuotes a.btn").getAttribute("href"), "#/q/new?sys=acme1");

  // Surveys: none yet, then one started here belongs to this customer.
  await page.evaluate(() => { location.hash = "#/s/acme1/surveys"; });
  await page.locator("#custSurveys p", { hasText: "No surveys for this customer yet." }).waitFor({ timeout: 20000 });
  await page.locator("#custNewSurvey").click();
  await page.locator("#svf-title").waitFor();
  const sid = await page.evaluate(() => location.hash.split("/")[2]);
  await waitFor(() => fs.existsSync(path.join(dataDir, "rovarin", "surveys", sid + ".json")), 20000, "the survey at the office");
  const made = JSON.parse(fs.readFileSync(path.join(dataDir, "rovarin", "surveys", sid + ".json"), "utf8"));
  assert.deepEqual([made.systemId, made.title], ["acme1", "Survey"]);
  await page.evaluate(() => { location.hash = "#/s/acme1/surveys"; });
  await page.locator("#custSurveyCount").waitFor();
  assert.equal(await page.locator("#custSurveyCount").textContent(), "1 survey · 1 in progress");

  // The Bill To company: both job sites (whatever the case and spacing of its name), its newest
  // site's details, and every site's quotes, surveys and invoices.
  await page.evaluate(() => { location.hash = "#/s/acme1/info"; });
  await page.locator("#custBilled a", { hasText: "🏢 Open" }).click();
  await page.locator("#btCard").waitFor();
  assert.match(await page.evaluate(() => location.hash), /^#\/bt\/n[0-9a-f]{8}$/);
  assert.equal(await page.locator("#title").textContent(), "🏢 Big <b>Co</b>");
  assert.equal(await page.locator("#sub").textContent(), "2 job sites · Bill To");
  assert.deepEqual(await page.locator("#btCard p").allTextContents(), ["Big <b>Co</b> Bill To", "Attn: Ap Desk", "Address: 1 Main, Decatur, IL",
    "Phone: (217)555-0000", "Email: ap@big.test", "Terms: Net 30", "Pays for the work at 2 customer locations. Its details are changed at the office."]);
  assert.deepEqual(await page.locator("#btTab li > a").allTextContents(), ["Acme <i>Lock</i>", "Zed Depot"]);
  await page.locator("#btTabs a", { hasText: "📝 Quotes" }).click();
  await page.locator("#btTab li").first().waitFor();
  assert.deepEqual(await page.locator("#btTab li").evaluateAll((li) => li.map((x) => /26-\d/.exec(x.textContent)[0])), ["26-3", "26-2", "26-1"]);
  await page.locator("#btTabs a", { hasText: "📋 Surveys" }).click();
  await page.locator("#btTab li").nth(1).waitFor({ timeout: 20000 });
  assert.deepEqual(await page.locator("#btTab li > a").allTextContents(), ["Acme <i>Lock</i>", "Zed Depot"], "the newest first");
  assert.equal(await page.locator("#btTab li", { hasText: "Dock <b>doors</b>" }).count(), 1, "office text as text");
  await page.locator("#btTabs a", { hasText: "🧾 Invoices" }).click();
  await page.locator("#btInvSum").waitFor({ timeout: 20000 });
  assert.equal(await page.locator("#btInvSum").textContent(), "1 invoice · $123.45");
  assert.match(await page.locator("#btTab .invcard summary").textContent(), /^🧾 26-900 · \$123\.45/);

  // The customer search lists the company first; an unknown company goes back to the list.
  await page.evaluate(() => { location.hash = "#/systems"; });
  await page.locator("#custSearch").fill("big");
  await page.locator("#btHits li").waitFor();
  assert.deepEqual(await page.locator("#btHits li").allTextContents(), ["🏢 Big <b>Co</b>2 job sites"]);
  await page.evaluate(() => { location.hash = "#/bt/nffffffff"; });
  await waitFor(async () => (await page.evaluate(() => location.hash)) === "#/systems", 5000, "back to the list");

  // Edit contact: an untouched Billing card sends none of it; a company found and picked is sent
  // as on file, with its id.
  const btId = (await page.locator("#btHits a").getAttribute("href")).split("/")[2];
  await page.evaluate(() => { location.hash = "#/ce/acme1"; });
  await page.locator("#btPicked", { hasText: "Big <b>Co</b>" }).waitFor();
  await page.locator("#ce_city").fill("Urbana");
  await page.locator("#ceSave").click();
  await page.locator(".toast", { hasText: "✓ Contact updated for Acme <i>Lock</i>" }).waitFor();
  const acme = JSON.parse(fs.readFileSync(path.join(dataDir, "systems", "acme1.json"), "utf8"));
  assert.deepEqual([acme.sigCard.contact.city, acme.billTo.terms, acme.billToId], ["Urbana", "net30", undefined], "the Bill To left as it was");
  await page.evaluate(() => { location.hash = "#/ce/lone1"; });
  await page.locator("#btTick").check();
  await page.locator("#btFind").fill("decatur");
  await page.locator("#btFound button", { hasText: "🏢 Big <b>Co</b>" }).click();
  await page.locator("#btPicked").waitFor();
  await page.locator("#ceSave").click();
  await page.locator(".toast", { hasText: "✓ Contact updated for Lone Shop" }).waitFor();
  const lone = JSON.parse(fs.readFileSync(path.join(dataDir, "systems", "lone1.json"), "utf8"));
  assert.deepEqual([lone.thirdParty, lone.billTo.name, lone.billTo.email, lone.billToId], [true, "Big <b>Co</b>", "ap@big.test", btId]);
  assert.deepEqual(page.errors, []);
});

test("New customer: made with no signal for a work order, sent on reconnect; a Reg # naming a master; duplicates asked once", { timeout: 180000 }, async (t) => {
  const { dataDir, page, context } = await phoneWith(t, "field-newcust-", [
    { id: "mst1", customer: "Big Plant", site: "Main", regNo: "R-77", platform: "p1", keyway: "KM", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [] },
    { id: "acme1", customer: "Acme Lock", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [],
      sigCard: { contact: { addr1: "12 North Main Street", phones: [{ type: "Office", num: "(217)555-1234" }] } } },
    { id: "acme2", customer: "Acme Annex", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [] },
    { id: "acme3", customer: "Acme Far", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [], sigCard: { contact: { addr1: "9 Elm Rd" } } },
  ]);
  writeJSON(path.join(dataDir, "specs.json"), { p1: { id: "p1", name: "Plant platform", chambers: 5 } });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-5.json"), { id: "o26-5", no: "26-5", tech: "Ann", status: "onsite", systemId: "",
    type: "Rekey office", cust: { name: "Dock <b>Co</b>", addr1: "4 Pier Rd", city: "Bay" }, caller: { name: "Cy", phone: "2175559999" } });
  const dialogs = [];
  page.on("dialog", (d) => { dialogs.push(d.message()); (dialogs.length === 1 ? d.dismiss() : d.accept()); });
  await page.reload({ waitUntil: "load" });

  // From the work order: its customer block and caller, a key system by its type.
  await page.evaluate(() => { location.hash = "#/wo/o26-5"; });
  await page.locator("#woNewCust").click();
  await page.locator("#ncForm").waitFor();
  assert.deepEqual(await Promise.all(["#ncName", "#nc_addr1", "#nc_state", "#nc_name", "#nc_phone"].map((s) => page.locator(s).inputValue())),
    ["Dock <b>Co</b>", "4 Pier Rd", "TX", "Cy", "2175559999"]);
  assert.equal(await page.locator("#ncLocks-keys").isChecked(), true, "a rekey work order: a key system");
  await page.locator("#ncSave").click();
  assert.equal(await page.locator("#ncLine").textContent(), "Pick the Customer type: Commercial, Residential or Government.");
  await page.selectOption("#ncType", "Commercial");
  await context.setOffline(true);
  await page.locator("#ncSave").click();
  await page.locator(".toast", { hasText: "⏳ Dock <b>Co</b> saved on this phone - it goes to the office as soon as you have signal." }).waitFor();
  const id = await page.evaluate(() => location.hash.split("/")[2]);
  assert.equal(await page.evaluate(() => location.hash), "#/s/" + id + "/info", "from a work order: its Overview");
  assert.equal(await page.locator("#title").textContent(), "Dock <b>Co</b>");
  await page.locator("#custNote", { hasText: "New customer - waiting for the key shop to set up the keys." }).waitFor();
  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  const sysFile = path.join(dataDir, "systems", id + ".json");
  await waitFor(() => fs.existsSync(sysFile), 30000, "the customer at the office");
  const made = JSON.parse(fs.readFileSync(sysFile, "utf8"));
  assert.deepEqual([made.customer, made.keySetup, made.custType, made.platformKnown], ["Dock <b>Co</b>", "pending", "Commercial", undefined]);
  await waitFor(() => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", "o26-5.json"), "utf8")).systemId === id, 20000,
    "the work order gets its customer");

  // From the list: possible duplicates (not the one on another street), a Reg # naming a master.
  await page.evaluate(() => { location.hash = "#/nc"; });
  await page.locator("#ncName").fill("Acme");
  await page.locator("#nc_addr1").fill("12 N. Main St");
  assert.deepEqual(await page.locator("#ncDupes .row span").allTextContents(), ["Acme Annex", "Acme Lock"]);
  await page.selectOption("#ncType", "Government");
  await page.locator("#ncLocks-keys").check();
  await page.locator("#ncReg").fill(" r-77 ");
  assert.equal(await page.locator("#ncRegNote").textContent(),
    "🔗 Reg # r-77 is the master key system of Big Plant - Main - this job site is attached to it and shares those keys.");
  assert.equal(await page.locator("#ncKeyBits").isHidden(), true, "no platform or keyway for a master's job site");
  await page.locator("#ncSave").click();
  await waitFor(async () => dialogs.length === 1, 5000, "the duplicate question");
  assert.equal(dialogs[0], "A customer that looks the same is already on file (Acme Annex, Acme Lock). Add a new one anyway?");
  assert.equal(await page.locator("#ncForm").count(), 1, "dismissed: nothing sent");
  await page.locator("#ncSave").click();
  await page.locator(".toast", { hasText: "✓ Acme added. 🔗 On the master key system of Big Plant - Main. Tap 📋 New survey here to survey it." })
    .waitFor({ timeout: 20000 });
  assert.equal(dialogs.length, 2, "asked once for the two of them");
  const nid = await page.evaluate(() => location.hash.split("/")[2]);
  assert.equal(await page.evaluate(() => location.hash), "#/s/" + nid + "/surveys");
  assert.equal(JSON.parse(fs.readFileSync(path.join(dataDir, "systems", nid + ".json"), "utf8")).keySys, "mst1");
  assert.deepEqual(page.errors, []);
});

test("the key system tabs: keys and doors as the logic works them out, a job site's share, and no bittings offline", { timeout: 180000 }, async (t) => {
  const MK = require("../../shared/webui/logic.js");
  const specs = MK.defaultSpecs();
  const cfg = MK.newConfig(specs.schlage);
  Object.assign(cfg, { levels: 3, step: 1, roles: ["M", "M", "C", "F", "F", "F"], tmk: [4, 4, 4, 1, 7, 2], caps: { G: 0, M: 2, C: 2 } });
  cfg.progressions = cfg.tmk.map((d, i) => MK.defaultProgression(d, specs.schlage, 1, i));
  const keys = MK.generate(cfg, MK.sysSpec({ platform: "schlage", cfg }, specs)).keys;
  const { page, context } = await phoneWith(t, "field-keys-", [
    { id: "g1", customer: "Grand <b>Hall</b>", site: "Main", regNo: "R-5", platform: "schlage", keyway: "C", cfg, keyNames: { AB: { name: "Annex", area: "B" } },
      doors: [{ door: "101", location: "Lobby", symbol: "AA1" }, { door: "102", symbol: "AA1", crossKeys: "AB1", qty: 2 },
        { door: "201", location: "Annex hall", symbol: "AB2", site: "site1" }],
      issues: [{ symbol: "AA1", qty: 2, issued: "2026-01-02", holder: "Pat" }, { symbol: "AB2", site: "site1", issued: "2026-02-01" }],
      sigCard: { authorized: "Lee Wu", notRequired: true } },
    { id: "site1", customer: "Grand Annex", keySys: "g1", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [],
      docs: [{ id: "site1-d1", ext: "pdf", name: "po.pdf", type: "Purchase order", size: 2048, added: "2026-01-01T00:00:00.000Z" },
        { id: "site1-d2", ext: "docx", name: "<b>letter</b>.docx", size: 2097152, added: "2026-03-01T00:00:00.000Z" }] },
  ]);

  await page.evaluate(() => { location.hash = "#/s/g1/info"; });
  await page.locator("#lockSystem").waitFor();
  const lock = await page.locator("#lockSystem p").allTextContents();
  assert.ok(lock.includes("Levels: 3-level") && lock.includes("Doors: 3") && lock.includes("Keys cut: 3") && lock.includes("Keys: " + keys.length), lock.join(" | "));
  assert.equal(lock[lock.length - 1], "View only - keying is changed in Tessary Bitwell at the shop.");
  await page.evaluate(() => { location.hash = "#/s/g1/keys"; });
  await page.locator("#keyCount").waitFor();
  assert.match(await page.locator("#keyCount").textContent(), new RegExp("^" + keys.length + " keys · .+ · read .+ · view only$"));
  assert.deepEqual(await page.locator("#keyList li.key b").allTextContents(), keys.map((k) => k.symbol), "every key in the logic's order");
  await page.locator("#keySearch").fill("annex");
  await waitFor(async () => (await page.locator("#keyList li.key").count()) === 1, 5000, "the search by key name");
  assert.match(await page.locator("#keyCount").textContent(), new RegExp("^1 of " + keys.length + " keys"));
  await page.evaluate(() => { location.hash = "#/s/g1/doors"; });
  await page.locator("#doorCount").waitFor();
  assert.equal(await page.locator("#doorCount").textContent(), "3 openings · tap one for its pinning chart");
  assert.deepEqual(await page.locator("#doorList .pill").allTextContents(), ["OK", "interchange 1", "OK"]);

  // A door tapped opens its chart alone; the picker takes every door again.
  await page.locator("#doorList li", { hasText: "102" }).click();
  await page.locator("#pinTab .pinchart").waitFor();
  assert.equal(await page.locator("#pinPick").textContent(), "102");
  assert.equal(await page.locator("#pinTab .pinchart").count(), 1);
  const res = MK.pinning({ door: "102", symbol: "AA1", crossKeys: "AB1" }, keys, cfg, MK.sysSpec({ platform: "schlage", cfg }, specs));
  const layers = Math.max(...res.chambers.map((c) => c.masters.length));
  assert.equal(layers, 2, "cross keyed: two master pins in a chamber");
  assert.deepEqual(await page.locator("#pinTab .pinchart tr th:first-child").allTextContents(), ["Chamber", "Bottom", "Master 1", "Master 2", "Top"]);
  assert.deepEqual(await page.locator("#pinTab .pinchart tr").nth(1).locator("td").allTextContents(),
    res.chambers.map((c) => String(c.bottom)), "the bottom pins as the logic works them out");
  assert.match(await page.locator("#pinTab .pinchart").textContent(), /Key interchange: /);
  assert.match(await page.locator("#pinHead").textContent(), /Pinning chart.*CONFIDENTIAL - keying records\. Store securely\.Reg # R-5/);
  await page.locator("#pinPick").click();
  await page.locator("#pinPicker button", { hasText: "Select all" }).click();
  assert.equal(await page.locator("#pinCount").textContent(), "3 selected");
  await page.locator("#pinDone").click();
  await waitFor(async () => (await page.locator("#pinTab .pinchart").count()) === 3, 5000, "every chart");
  assert.equal(await page.locator("#pinPick").textContent(), "All openings (3)");
  assert.equal(await page.locator("#pinPrint").textContent(), "🖨 Print all 3 charts");
  // One chart over the whole screen: the arrows move through the picked doors, the font fits.
  await page.locator("#pinTab .pinchart button.pinopen", { hasText: "101 Lobby" }).click();
  await page.locator("#pinFull").waitFor();
  assert.equal(await page.locator("#pinFullNo").textContent(), "Door 1 of 3");
  assert.equal(await page.locator("#pinFullHint").textContent(), "Swipe left or right for the next door · turn the phone sideways for bigger numbers");
  await page.keyboard.press("ArrowRight");
  assert.equal(await page.locator("#pinFullNo").textContent(), "Door 2 of 3");
  assert.match(await page.locator("#pinFull h3").textContent(), /^102/);
  const fit = await page.evaluate(() => {
    const body = document.querySelector("#pinFull .pinfullbody"), tb = body.querySelector("table");
    return { font: Number(document.getElementById("pinFull").dataset.font), wide: tb.scrollWidth <= body.clientWidth, high: body.scrollHeight <= body.clientHeight };
  });
  assert.ok(fit.font < 96 && fit.font >= 14 && fit.wide && fit.high, JSON.stringify(fit));
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  assert.equal(await page.locator("#pinFullNo").textContent(), "Door 3 of 3", "round from the first to the last");
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("#pinFull").count(), 0);
  await page.evaluate(() => { location.hash = "#/s/g1/records"; });
  await page.locator("#cutTable").waitFor();
  assert.deepEqual(await page.locator("#cutTable tr").allTextContents(), ["AA1Change Key2", "AB2Change Key1", "Total3"]);
  assert.equal(await page.locator("#recNotice").textContent(), "No signature card required - not a restricted system.");

  // A job site without its own key list: every key, but only its doors and records.
  await page.evaluate(() => { location.hash = "#/s/site1/keys"; });
  await page.locator("#siteBanner").waitFor();
  assert.match(await page.locator("#siteBanner").textContent(), /^🔗 On the shared master key system of Grand <b>Hall<\/b> - Main \(Reg # R-5\) - this location's keys aren't picked yet/);
  assert.equal(await page.locator("#keyList li.key").count(), keys.length);
  await page.evaluate(() => { location.hash = "#/s/site1/doors"; });
  await page.locator("#doorCount").waitFor();
  assert.deepEqual(await page.locator("#doorList li > b").allTextContents(), ["201"]);
  await page.evaluate(() => { location.hash = "#/s/site1/records"; });
  await page.locator("#recHistory").waitFor();
  assert.equal(await page.locator("#recHistory li").count(), 1);
  await page.evaluate(() => { location.hash = "#/s/site1/card"; });
  await page.locator("#sigShared").waitFor();
  assert.match(await page.locator("#sigShared").textContent(), /^🔗 Shared signature card of Grand <b>Hall<\/b> - Main - /);
  assert.equal(await page.locator("#sigNames").textContent(), "Lee Wu", "the master's authorized people");
  assert.equal(await page.locator("#sigNone").textContent(), "No signature card required - not a restricted system.");
  assert.deepEqual(await page.locator("#sigDocs li").evaluateAll((li) => li.map((x) => [x.querySelector(".muted").textContent, x.querySelector("button").textContent])),
    [["<b>letter</b>.docx · 2.0 MB · added 2026-03-01", "Download"], ["po.pdf · 2 KB · added 2026-01-01", "Open"]], "the newest first");

  // From the phone's own copy: no bittings, so no keys; the doors still list.
  await waitFor(() => page.evaluate(() => !!navigator.serviceWorker.controller), 20000, "the worker to control the page");
  await waitFor(() => page.evaluate(() => new Promise((resolve) => {
    const req = indexedDB.open("wrv-cache", 1);
    req.onupgradeneeded = () => req.transaction.abort();
    req.onsuccess = () => {
      try {
        const get = req.result.transaction("kv").objectStore("kv").get("snap:ann");
        get.onsuccess = () => { const d = get.result && get.result.d; resolve(!!d && d.systems.some((s) => s.id === "g1" && Array.isArray(s._keys) && s._keys.length)); };
        get.onerror = () => resolve(false);
      } catch (e) { resolve(false); }
      req.result.close();
    };
    req.onerror = () => resolve(false);
  })), 20000, "the copy saved on the phone with the key symbols");
  await context.setOffline(true);
  await page.reload({ waitUntil: "load" });
  await page.evaluate(() => { location.hash = "#/s/g1/keys"; });
  await page.locator("#keysOffline").waitFor({ timeout: 20000 });
  assert.match(await page.locator("#keysOffline").textContent(), /^📶 Bitting and pinning are never stored on this phone/);
  await page.evaluate(() => { location.hash = "#/s/g1/pinning"; });
  await page.locator("#pinOffline").waitFor();
  await page.evaluate(() => { location.hash = "#/s/g1/doors"; });
  await page.locator("#doorList").waitFor();
  assert.equal(await page.locator("#doorList li").count(), 3);
  assert.equal(await page.locator("#doorList .pill").count(), 0, "no status without the bittings");
  assert.deepEqual(page.errors, []);
});
