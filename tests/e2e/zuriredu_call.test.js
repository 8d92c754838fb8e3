// The office app's Call / order screen against the real program: a new customer's call is numbered
// by the program and creates the customer's key system; a key order is checked against the
// system's keys; a saved order keeps what a phone changed meanwhile; a call started from a call in
// progress names it; putting a technician on a site with test keys out reminds; the ticket.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice, tempDir, basePort, launchBrowser, restartableDispatch } = require("./support.js");
const { writeFixtures, readJSON } = require("./zuriredu_fixtures.js");

const PW = "call-e2e-first";
const YY = String(new Date().getFullYear()).slice(-2);
const KEY_ORDER = "Key order - duplicate keys";

test("call and order screen", { timeout: 200000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-call-", PW);
  const { page, context } = await newPage(browser);
  await context.addInitScript(() => {
    window.print = () => {};
  });
  page.on("dialog", (d) => d.accept());
  await signInOffice(page, prog.url, PW);
  // Written once the first sign-in made the operators file.
  writeFixtures(dataDir);
  await page.reload();
  await page.waitForFunction(() => typeof sysById === "function" && !!sysById("gen3") && !shell.polling);
  const order = (id) => readJSON(dataDir, "zuriredu", "orders", id + ".json");
  const toast = (text) => page.locator("#toasts .toast", { hasText: text }).waitFor({ timeout: 15000 });
  const newCall = async () => {
    await page.click("#newCall");
    await page.locator('#main input[name="custLook"]').waitFor();
  };
  const pick = async (text, row) => {
    await page.fill('#main input[name="custLook"]', text);
    await page.locator("#main .lookresults li.lookrow", { hasText: row }).first().click();
  };

  await t.test("a new customer's call gets the year's first number and a pending key system", async () => {
    await newCall();
    await page.fill('#main input[name="custLook"]', "Bo's <b>Bikes</b>");
    const rows = page.locator("#main .lookresults li");
    assert.equal(await rows.last().textContent(), "+ New customer Bo's <b>Bikes</b>");
    await page.keyboard.press("Enter");
    await page.locator('#main input[name="cust.name"]').waitFor();
    assert.equal(await page.inputValue('#main input[name="cust.name"]'), "Bo's <b>Bikes</b>");
    await page.fill('#main input[name="caller.name"]', "Bo");
    await page.selectOption('#main select[name="type"]', KEY_ORDER);
    await page.fill('#main input[name="key.symbol0"]', "aa1");
    // The new customer's type is asked first.
    await page.click('#main button:has-text("Save call")');
    await page.locator("#main .callerr", { hasText: "Pick the customer type for the new customer - Commercial, Residential or Government." }).waitFor();
    await page.selectOption('#main select[name="cust.custType"]', "Residential");
    await page.fill('#main input[name="cust.city"]', "Springfield");
    await page.click('#main button:has-text("Save call")');
    await toast("Order #" + YY + "-1000 saved.");
    await toast("New customer Bo's <b>Bikes</b> added - the key shop will set up the keys.");
    await page.locator("#main .callsaved", { hasText: "\u2713 Order #" + YY + "-1000 is saved." }).waitFor();
    const o = await waitFor(() => order("o" + YY + "-1000"), 15000, "the order file");
    assert.equal(o.no, YY + "-1000");
    assert.equal(o.history[0].note, "Call taken");
    assert.equal(o.takenBy, "Admin");
    assert.equal(o.custType, "Residential");
    assert.deepEqual(o.keys, [{ symbol: "AA1", qty: 1, note: "" }]);
    assert.equal(o.bitwell, true, "a key order without a technician goes to the key shop");
    const sys = readJSON(dataDir, "systems", o.systemId + ".json");
    assert.equal(o.createdSystem, o.systemId);
    assert.equal(sys.customer, "Bo's <b>Bikes</b>");
    assert.equal(sys.keySetup, "pending");
    assert.equal(sys.fromZuriredu.order, YY + "-1000");
    assert.equal(sys.sigCard.contact.city, "Springfield");
    assert.equal(await page.locator("#main b", { hasText: "Bikes" }).count(), 1, "the typed name is text, not markup");
  });

  await t.test("a new site typed with a registration number on file joins that key system", async () => {
    await newCall();
    await page.fill('#main input[name="custLook"]', "Tower Annex");
    await page.locator("#main .lookresults li.lookrow", { hasText: "+ New customer Tower Annex" }).click();
    await page.selectOption('#main select[name="cust.custType"]', "Commercial");
    await page.fill('#main input[name="cust.regNo"]', " r-100 ");
    await page.fill('#main textarea[name="cust.authorized"]', "Ann Lee; lee ray");
    await page.fill('#main input[name="caller.name"]', "Ann Lee");
    await page.selectOption('#main select[name="type"]', "Lockout");
    await page.click('#main button:has-text("Save call")');
    await toast("New customer Tower Annex added to the customer list.");
    const o = await waitFor(() => order("o" + YY + "-1001"), 15000, "the order file");
    const site = await waitFor(() => readJSON(dataDir, "systems", o.systemId + ".json"), 15000, "the new site");
    assert.deepEqual([site.keySys, site.regNo, site.platform, site.keyway, site.keySetup], ["gen3", "R-100", "schlage", "C", undefined]);
    await waitFor(() => readJSON(dataDir, "systems", "gen3.json").sigCard.authorized === "Pat Doe\nLee Ray\nAnn Lee", 15000,
      "the authorized name on the master's card");
  });

  await t.test("a key order is checked against the system's keys", async () => {
    await newCall();
    await pick("tower", "Tower Bank");
    await page.fill('#main input[name="caller.name"]', "Pat Doe");
    await page.selectOption('#main select[name="type"]', KEY_ORDER);
    await page.click('#main button:has-text("Save call")');
    await page.locator("#main .callerr", { hasText: "Add at least one key to the order." }).waitFor();
    await page.fill('#main input[name="key.symbol0"]', "zz9");
    await page.press('#main input[name="key.symbol0"]', "Tab");
    await page.locator("#main .keymark", { hasText: "Not a key in this system" }).waitFor();
    await page.click('#main button:has-text("Save call")');
    await page.locator("#main .callerr", { hasText: "Restricted system: verify the caller's identity" }).waitFor();
    await page.check('#main input[name="verified"]');
    await page.click('#main button:has-text("Save call")');
    await page.locator("#main .callerr", { hasText: "Not keys in this system: ZZ9. Check the symbol on the customer's key." }).waitFor();
    await page.fill('#main input[name="key.symbol0"]', "aa");
    await page.press('#main input[name="key.symbol0"]', "Tab");
    await page.locator("#main tr.keyrow", { hasText: "North wing" }).waitFor();
    await page.click('#main button:has-text("Save call")');
    await toast("Order #" + YY + "-1002 saved.");
    const o = await waitFor(() => order("o" + YY + "-1002"), 15000, "the order file");
    assert.equal(o.verified, true);
    assert.equal(o.verifyNote, "ID / authorization checked by Admin");

    // The ticket of the key order.
    const [popup] = await Promise.all([context.waitForEvent("page"), page.click('#main button:has-text("Print ticket")')]);
    await popup.locator("table.keys").waitFor();
    const text = await popup.locator("body").innerText();
    assert.match(text, new RegExp("Work order " + YY + "-1002"));
    assert.match(text, /Check ID \/ authorization when the keys are picked up or delivered\./);
    assert.match(text, /CONFIDENTIAL - customer key records\. Store securely\./);
    assert.match(text, /Authorized: Pat Doe, Lee Ray/);
    assert.deepEqual(await popup.locator("table.keys tbody td").evaluateAll((l) => l.map((c) => c.textContent)), ["AA", "1", "North wing", "", ""]);
    assert.doesNotMatch(text, /0\s*1\s*4\s*4\s*4\s*6/, "no bitting");
    assert.doesNotMatch(text, /\bnull\b/, "a part the ticket hasn't got leaves no trace");
    await popup.close();
  });

  await t.test("a new customer's typing, then the one already on file: only empty fields take it", async () => {
    await newCall();
    await page.fill('#main input[name="custLook"]', "(217) 555-0100");
    await page.locator("#main .lookresults li.lookrow", { hasText: "+ New customer (217) 555-0100" }).click();
    assert.equal(await page.inputValue('#main input[name="cust.phone0"]'), "(217) 555-0100");
    await page.fill('#main input[name="cust.city"]', "Chicago");
    await page.fill('#main input[name="cust.state"]', "il");
    await page.fill('#main input[name="cust.zip"]', "60601");
    await page.locator("#main .onfile button", { hasText: "Tower Bank" }).click();
    await toast("Added the state and ZIP you typed to Tower Bank's customer record.");
    await toast("Kept the city already on file for Tower Bank (different from what you typed) - change it on Signature cards & documents if it's wrong.");
    const c = await waitFor(() => {
      const k = readJSON(dataDir, "systems", "gen3.json").sigCard.contact;
      return k.state === "IL" && k;
    }, 15000, "the record saved");
    assert.deepEqual([c.city, c.zip, c.phones.length], ["Springfield", "60601", 1]);
    await page.click('#main .callbtns button:text-is("Cancel")');
  });

  await t.test("an order reopened with only its notes changed keeps the status a phone set", async () => {
    const id = "o" + YY + "-1002";
    await page.evaluate((x) => openOrder(x), id);
    await page.locator("#main h2", { hasText: "Work order #" + YY + "-1002" }).waitFor();
    // A phone marks it ready meanwhile.
    const stored = order(id);
    stored.status = "ready";
    stored.history.push({ at: new Date().toISOString(), by: "Sam", status: "ready", note: "Keys cut" });
    fs.writeFileSync(path.join(dataDir, "zuriredu", "orders", id + ".json"), JSON.stringify(stored));
    await page.fill('#main textarea[name="notes"]', "call before delivery");
    await page.click('#main button:has-text("Save changes")');
    await waitFor(() => (order(id) || {}).notes === "call before delivery", 15000, "the notes saved");
    const o = order(id);
    assert.equal(o.status, "ready");
    assert.equal(o.history.at(-1).note, "Keys cut");
  });

  await t.test("a phone added to the customer; a document attached to the order, then deleted", async () => {
    const id = "o" + YY + "-1002";
    await page.fill('#main input[name="addPhone"]', "555 01");
    await page.click('#main .addphone button');
    await toast("Enter a phone number with at least 7 digits.");
    await page.fill('#main input[name="addPhone"]', "(217) 555-0100");
    await page.click('#main .addphone button');
    await toast("That phone number is already on file.");
    await page.fill('#main input[name="addPhone"]', "217 555 0199");
    await page.click('#main .addphone button');
    await waitFor(() => JSON.stringify(readJSON(dataDir, "systems", "gen3.json").sigCard.contact.phones).includes("217 555 0199"), 15000, "the phone saved");

    await page.selectOption('#main select[name="docType"]', "Purchase order");
    await page.setInputFiles('#main input[name="orderDoc"]', { name: "plan.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 p") });
    await page.locator("#main .calldocs li", { hasText: "plan.pdf (Purchase order)" }).waitFor();
    await page.click('#main button:has-text("Save changes")');
    const doc = await waitFor(() => ((order(id) || {}).docs || [])[0], 15000, "the document on the order");
    assert.match(doc.id, new RegExp("^o" + YY + "1002-d[a-z0-9]{10}$"));
    assert.equal(fs.readFileSync(path.join(dataDir, "documents", doc.id + ".pdf"), "utf8"), "%PDF-1.4 p");
    await page.click('#main .calldocs li button[title="Delete"]');
    await page.click('#main button:has-text("Save changes")');
    await waitFor(() => (order(id).docsRemoved || []).length === 1, 15000, "the removal saved");
    const o = order(id);
    assert.deepEqual(o.docs, []);
    assert.deepEqual([o.docsRemoved[0].name, o.docsRemoved[0].by, o.docsRemoved[0].deleted], ["plan.pdf", "Admin", true]);
    assert.equal(o.history.at(-1).note, "Document deleted: plan.pdf (Purchase order)");
    assert.equal(o.status, "ready");
  });

  await t.test("a call started from a call in progress names it and the draft goes", async () => {
    await newCall();
    await page.fill('#main input[name="caller.name"]', "Draft Caller");
    const key = await page.evaluate(() => callDrafts.cur.key);
    await waitFor(() => readJSON(dataDir, "zuriredu", "drafts", key + ".json"), 20000, "the draft saved");
    await page.reload();
    await page.waitForFunction(() => typeof sysById === "function" && !!sysById("gen3"));
    await page.click('#tabs [data-tab="call"]');
    const row = page.locator("#main .calldrafts tr.draftrow", { hasText: "Draft Caller" });
    await row.waitFor({ timeout: 20000 });
    await row.locator("button", { hasText: "Resume" }).click();
    await page.waitForFunction(() => document.querySelector('#main input[name="caller.name"]').value === "Draft Caller");
    await pick("elm", "Elm Plaza");
    await page.selectOption('#main select[name="type"]', "Lockout");
    await page.click('#main button:has-text("Save call")');
    await toast("Order #" + YY + "-1003 saved.");
    const o = await waitFor(() => order("o" + YY + "-1003"), 15000, "the order file");
    assert.equal(o.fromDraft, key);
    assert.equal(o.caller.name, "Draft Caller");
    await waitFor(() => readJSON(dataDir, "zuriredu", "drafts", key + ".json") === null, 15000, "the draft removed");
    await newCall();
    assert.equal(await page.locator("#main .calldrafts tr.draftrow", { hasText: "Draft Caller" }).count(), 0);
  });

  await t.test("a key-shop order without the flag prints the key shop; a cancel needs no caller", async () => {
    const put = (rec) => fs.writeFileSync(path.join(dataDir, "zuriredu", "orders", rec.id + ".json"), JSON.stringify(rec));
    const shop = "o" + YY + "-1900";
    const bare = "o" + YY + "-1901";
    put({ id: shop, no: YY + "-1900", status: "ready", priority: "normal", type: KEY_ORDER, tech: "", systemId: "gen3",
      caller: { name: "Pat Doe" }, keys: [{ symbol: "AA", qty: 1, note: "" }], history: [] });
    put({ id: bare, no: YY + "-1901", status: "scheduled", priority: "normal", type: "Lockout", tech: "Sam", systemId: "gen3",
      caller: { name: "" }, history: [] });
    await page.reload();
    await page.waitForFunction((x) => typeof orderById === "function" && x.every((id) => !!orderById(id)) && !shell.polling, [shop, bare]);
    await page.evaluate((x) => openOrder(x), shop);
    await page.locator("#main h2", { hasText: "Work order #" + YY + "-1900" }).waitFor();
    const [popup] = await Promise.all([context.waitForEvent("page"), page.click('#main button:has-text("Print ticket")')]);
    await popup.locator(".box.job").waitFor();
    assert.match(await popup.locator(".box.job").innerText(), /Technician: Key shop/);
    await popup.close();

    await page.evaluate((x) => openOrder(x), bare);
    await page.locator("#main h2", { hasText: "Work order #" + YY + "-1901" }).waitFor();
    await page.evaluate(() => {
      window.prompt = () => "customer got in";
    });
    await page.click('#main button:has-text("Cancel this order")');
    const o = await waitFor(() => ((order(bare) || {}).status === "cancel" ? order(bare) : null), 15000, "the cancelled order");
    assert.equal(o.history.at(-1).note, "Cancelled: customer got in");
    assert.equal(await page.locator("#main .callerr").count(), 0);
    await page.locator('#main button:has-text("Cancel this order")').waitFor({ state: "detached" });
  });

  await t.test("who does the job; the customer changed, a call left or cancelled, past dues: each asks first", async () => {
    // The page's questions answered here: each is noted, and answered with `window.say`.
    await page.evaluate(() => {
      window.asked = [];
      window.say = false;
      window.realConfirm = window.realConfirm || window.confirm;
      window.confirm = (m) => (window.asked.push(m), window.say);
    });
    const d = () => page.evaluate(() => {
      const x = WCALL.state().d;
      return { tech: x.tech, bitwell: x.bitwell, quoteWait: x.quoteWait, delivery: x.delivery, caller: x.caller.name, systemId: x.systemId };
    });
    const asked = () => page.evaluate(() => window.asked.splice(0));
    await newCall();
    await pick("tower", "Tower Bank");
    await page.fill('#main input[name="caller.name"]', "Pat Doe");
    await page.selectOption('#main select[name="type"]', KEY_ORDER);
    assert.deepEqual(await d(), { tech: "", bitwell: true, quoteWait: undefined, delivery: "Customer pickup", caller: "Pat Doe", systemId: "gen3" });
    await page.selectOption('#main select[name="tech"]', "Sam");
    assert.deepEqual([(await d()).tech, (await d()).bitwell], ["Sam", false], "a technician takes it from the key shop");
    await page.selectOption('#main select[name="tech"]', "\u{1F4DD} quotes");
    assert.deepEqual([(await d()).tech, (await d()).bitwell, (await d()).quoteWait], ["", false, true]);
    await page.selectOption('#main select[name="tech"]', "Sam");
    assert.deepEqual([(await d()).tech, (await d()).bitwell, (await d()).quoteWait], ["Sam", false, undefined]);
    await page.selectOption('#main select[name="tech"]', "\u{1F511} shop");
    assert.deepEqual([(await d()).tech, (await d()).bitwell], ["", true]);
    // Past-due invoices: No stops the save.
    await page.route("**/api/ar?*", (r) => r.fulfill({ contentType: "application/json",
      body: JSON.stringify({ rows: [{ invoiceNo: "I-7", date: "2026-01-02", days: 45, balance: 12500, pastDue: true }] }) }));
    await page.fill('#main input[name="key.symbol0"]', "aa");
    await page.check('#main input[name="verified"]');
    await page.click('#main button:has-text("Save call")');
    await page.locator("#main .callerr", { hasText: "Not saved - past due invoices." }).waitFor();
    assert.match((await asked())[0], /^\u26a0 Tower Bank has 1 past due invoice - \$125\.00 owed:/);
    await page.unroute("**/api/ar?*");
    // Cancel of a call with something typed asks; No stays on it.
    await page.click('#main .callbtns button:text-is("Cancel")');
    assert.deepEqual(await asked(), ["Cancel this call? Nothing you entered will be saved."]);
    assert.equal((await d()).caller, "Pat Doe");

    // A saved order: the customer changes only when confirmed, and then the caller goes too.
    const id = "o" + YY + "-1002";
    await page.evaluate(() => (window.say = true));
    await page.evaluate((x) => openOrder(x), id);
    await page.locator("#main h2", { hasText: "Work order #" + YY + "-1002" }).waitFor();
    await page.evaluate(() => (window.say = false));
    await page.click('#main button:has-text("Change customer")');
    assert.deepEqual(await asked(), ["Change the customer on work order #" + YY + "-1002?"]);
    assert.equal((await d()).systemId, "gen3");
    await page.evaluate(() => (window.say = true));
    await page.click('#main button:has-text("Change customer")');
    assert.deepEqual([(await d()).systemId, (await d()).caller], ["", ""]);
    // Leaving the changed order asks; No keeps it open.
    await page.evaluate(() => (window.say = false));
    await asked();
    await page.click('#main button:has-text("Discard changes")');
    assert.deepEqual(await asked(), ["Discard the changes to this call?"]);
    await page.locator("#main h2", { hasText: "Work order #" + YY + "-1002" }).waitFor();
    await page.evaluate(() => (window.say = true));
    await page.click('#main button:has-text("Discard changes")');
    await page.waitForFunction(() => ui.tab !== "call" || !WCALL.state());
    assert.equal(order(id).systemId, "gen3", "nothing saved");
    await page.evaluate(() => {
      window.confirm = window.realConfirm;
    });
  });

  await t.test("a technician put on a site with test keys out is reminded", async () => {
    await newCall();
    await pick("test key", "Test Key Site");
    await page.selectOption('#main select[name="tech"]', "Sam");
    await toast("\u{1F511} Test Key Site has test keys - they are signed out to Lee. Have them handed to Sam.");
    await page.click('#main .callbtns button:text-is("Cancel")');
    assert.deepEqual(page.errors, []);
  });
});

// A device on the secure address takes a call while the office PC is off: it is kept as "⏳ new"
// and gets the year's next number when the device is back online.
test("a call taken offline is numbered on reconnect", { timeout: 200000 }, async (t) => {
  const root = tempDir("zuriredu-calloff-");
  const { dataDir, offset, start } = await restartableDispatch(root, PW);
  let prog = await start();
  // The office certificate isn't trusted here; the service worker needs the browser to accept it.
  const browser = await launchBrowser(["--ignore-certificate-errors"]);
  t.after(async () => {
    await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  const office = (await newPage(browser)).page;
  await signInOffice(office, prog.url, PW);
  writeFixtures(dataDir, ["gen3"]);
  // Devices sign in only once the first-start password was changed; then remote access goes on.
  const NEW_PW = "call-offline-pw-2";
  assert.equal(await office.evaluate((pw) => api("/api/me/password", { method: "POST", body: { old: pw[0], pw: pw[1] } }).then((r) => r.status), [PW, NEW_PW]), 200);
  assert.equal(await office.evaluate(() => api("/api/remote", { method: "POST", body: { on: true } }).then((r) => r.status)), 200);

  const secureURL = "https://127.0.0.1:" + (basePort.dispatchRemote + offset) + "/";
  const ctx = await browser.newContext({ viewport: { width: 1200, height: 900 }, ignoreHTTPSErrors: true });
  const device = await ctx.newPage();
  device.errors = [];
  device.on("pageerror", (e) => device.errors.push(e.message));
  await signInOffice(device, secureURL, NEW_PW);
  await device.waitForFunction(() => typeof sysById === "function" && !!sysById("gen3"));
  await waitFor(() => device.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r && r.active && r.active.state === "activated")),
    30000, "the service worker to take over");

  await prog.stop();
  await device.click("#newCall");
  await device.fill('#main input[name="custLook"]', "tower");
  await device.locator("#main .lookresults li.lookrow", { hasText: "Tower Bank" }).click();
  await device.fill('#main input[name="caller.name"]', "Pat Doe");
  await device.selectOption('#main select[name="type"]', "Lockout");
  await device.click('#main button:has-text("Save call")');
  await device.locator("#toasts .toast", { hasText: "Order #\u23f3 new saved." }).waitFor({ timeout: 20000 });
  const kept = await device.evaluate(() => data.orders.find((o) => o.noPending === true));
  assert.match(kept.id, /^oP[a-z0-9]{10}$/);
  assert.equal(kept.no, "\u23f3 new");
  await device.waitForFunction(() => net.offline && net.waiting > 0);

  prog = await start();
  await device.locator("form.loginform").waitFor({ timeout: 30000 });
  await signInOffice(device, secureURL, NEW_PW);
  const saved = await waitFor(() => readJSON(dataDir, "zuriredu", "orders", "o" + YY + "-1000.json"), 60000, "the numbered order");
  assert.equal(saved.no, YY + "-1000");
  assert.equal(saved.noPending, undefined);
  assert.equal(saved.systemId, "gen3");
  assert.equal(saved.history[0].note, "Call taken");
  await ctx.close();
});
