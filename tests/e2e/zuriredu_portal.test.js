// The office's 💬 Customer tab against the real program: a customer's message with a picture
// shows in its thread, the reply goes out under the operator's name and reads "✓ seen" once the
// customer has read it, names and texts from the phone run nothing, and the inbox lists a request
// made in the app as new, late after remindHrs, with status and assignee changes that stick.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice, nullLines } = require("./support.js");

const PW = "portal-e2e-first";
const JPEG = Buffer.concat([Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10]), Buffer.from("JFIF\0"), Buffer.alloc(40, 0x6a)]);
const EVIL = "<img src=x onerror=window.__ran=1>";

function writePortal(dataDir) {
  const p = path.join(dataDir, "zuriredu", "portal");
  fs.mkdirSync(path.join(p, "devices"), { recursive: true });
  fs.mkdirSync(path.join(p, "msgs", "acc1", "p"), { recursive: true });
  fs.writeFileSync(path.join(p, "accounts.json"), JSON.stringify({ accounts: [{ id: "acc1", name: "Ann's Deli", systemIds: ["sys1"], key: "K".repeat(32), pin: "123456" }] }));
  fs.writeFileSync(path.join(p, "devices", "dev001.json"), JSON.stringify({ id: "dev001", account: "acc1", name: EVIL, created: "2026-12-01" }));
  const at = new Date(Date.now() - 60000).toISOString();
  fs.writeFileSync(path.join(p, "msgs", "acc1", "m1.json"), JSON.stringify({ id: "m1", at, from: "customer", by: "Ann", text: EVIL + " door sticks", photos: ["pic001"] }));
  fs.writeFileSync(path.join(p, "msgs", "acc1", "p", "pic001.jpg"), JPEG);
  fs.mkdirSync(path.join(dataDir, "systems"), { recursive: true });
  for (const [id, customer] of [["sysA1", "ACME Storage"], ["sysA2", "acme storage"], ["sysB1", "Bell Co"]]) {
    fs.writeFileSync(path.join(dataDir, "systems", id + ".json"), JSON.stringify({ id, customer, keySetup: "none" }));
  }
  fs.writeFileSync(path.join(p, "inbox.json"), JSON.stringify({ items: {}, settings: { notify: true, events: {}, remindHrs: 1 } }));
  fs.writeFileSync(path.join(p, "public.json"), JSON.stringify({ at: new Date().toISOString(), url: "https://office-pc.tail1234.ts.net:8443/", version: "1.31" }));
  const orders = path.join(dataDir, "zuriredu", "orders");
  fs.mkdirSync(orders, { recursive: true });
  const sent = new Date(Date.now() - 2 * 3600000).toISOString();
  fs.writeFileSync(path.join(orders, "o26-7001.json"), JSON.stringify({ id: "o26-7001", no: "26-7001", status: "new", type: "Lockout", created: sent,
    notes: "📱 From the app\nThe back door", cust: { name: "Ann's Deli" }, fromPortal: { account: "acc1", kind: "work", at: sent }, history: [] }));
}

test("the Customer tab", { timeout: 200000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-portal-", PW);
  const { page } = await newPage(browser);
  page.on("dialog", (d) => d.accept());
  await signInOffice(page, prog.url, PW);
  writePortal(dataDir);
  await page.reload();
  await page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));
  await page.click('#tabs [data-tab="portal"]');
  const thread = path.join(dataDir, "zuriredu", "portal", "msgs", "acc1");

  await t.test("the inbox lists the app's request as new and late, and changes stick", async () => {
    const row = page.locator('#main tr[data-key="r:o26-7001"]');
    await row.waitFor({ timeout: 20000 });
    assert.equal(await row.getAttribute("data-status"), "new");
    assert.match(await row.getAttribute("class"), /late/);
    assert.match(await row.textContent(), /Work request: The back door/);
    assert.deepEqual(await nullLines(page), [], "the tab with the public address on");
    // Measured in one call: a redraw between finding and measuring would read detached buttons.
    const [call, done] = await page.evaluate(() => [...document.querySelectorAll('#main tr[data-key="r:o26-7001"] button')].map((b) => b.getBoundingClientRect().toJSON()));
    assert.ok(done.left - call.right >= 4 || done.top >= call.bottom, "📞 Open the call and ✓ Done keep apart");
    await row.locator("select").first().selectOption("us");
    await waitFor(() => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "portal", "inbox.json"), "utf8")).items["r:o26-7001"], 10000, "the status saved");
    await page.reload();
    await page.click('#tabs [data-tab="portal"]');
    await page.locator('#main tr[data-key="r:o26-7001"][data-status="us"]').waitFor({ timeout: 20000 });
    // "Scheduled / in progress" takes the stored status away, so the order's own state shows again.
    await page.locator('#main tr[data-key="r:o26-7001"] select').first().selectOption("sched");
    await waitFor(() => !JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "portal", "inbox.json"), "utf8")).items["r:o26-7001"], 10000, "the status cleared");
    await page.locator('#main tr[data-key="r:o26-7001"][data-status="new"]').waitFor({ timeout: 20000 });
  });

  await t.test("a thread with a picture, the reply, and seen", async () => {
    await page.click('#main button[data-view="msgs"]');
    await page.click('#main .capp-thread[data-account="acc1"]');
    await page.locator("#main .capp-msg.theirs img").waitFor({ timeout: 20000 });
    assert.match(await page.locator("#main .capp-msg.theirs .capp-text").textContent(), /<img src=x/);
    await waitFor(() => fs.existsSync(path.join(thread, "office.read")), 10000, "the thread marked read");
    await page.fill("#main textarea.capp-write", "We'll come Tuesday");
    await page.press("#main textarea.capp-write", "Enter");
    await page.locator("#main .capp-msg.mine", { hasText: "We'll come Tuesday" }).waitFor();
    const mine = fs.readdirSync(thread).filter((f) => f.startsWith("m") && f !== "m1.json").map((f) => JSON.parse(fs.readFileSync(path.join(thread, f), "utf8")));
    assert.equal(mine.length, 1);
    assert.equal(mine[0].by, "Admin");
    assert.equal(await page.locator("#main .capp-msg.mine .seen").count(), 0);
    fs.writeFileSync(path.join(thread, "customer.read"), mine[0].at);
    await page.locator("#main .capp-msg.mine .seen").waitFor({ timeout: 20000 });
    await page.click('#main button[data-view="people"]');
    await page.locator('#main tr[data-account="acc1"] button', { hasText: "Link, PIN and phones" }).click();
    await page.locator('#main tr[data-device="dev001"]').waitFor({ timeout: 20000 });
    assert.equal(await page.evaluate(() => window.__ran), undefined, "nothing from the phone ran");
    assert.deepEqual(page.errors, []);
  });

  await t.test("a customer picked with Change customer is set up once, and the agreement is worded", async () => {
    await page.click('#main button[data-view="people"]');
    await page.click('#main button:has-text("⇄ Change customer")');
    await page.fill('#main input[aria-label="Search the customers"]', "ACME");
    const rows = page.locator("#main .capp-pick li");
    await waitFor(async () => (await rows.count()) === 1, 10000, "one row for both spellings");
    await rows.locator("button").click();
    await page.click('#main button:has-text("📱 Set up the customer app for")');
    await page.locator("#main .capp-link").waitFor({ timeout: 20000 });
    const accounts = () => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "portal", "accounts.json"), "utf8")).accounts;
    const acme = accounts().filter((a) => /acme/i.test(a.name));
    assert.equal(acme.length, 1);
    assert.deepEqual(acme[0].systemIds.slice().sort(), ["sysA1", "sysA2"]);
    await page.click('#main button:has-text("⇄ Change customer")');
    await page.fill('#main input[aria-label="Search the customers"]', "acme");
    await page.locator("#main .capp-pick li .pill", { hasText: "📱 has the app" }).waitFor({ timeout: 10000 });

    const words = page.locator('#main textarea[aria-label="Key holder agreement"]');
    await words.waitFor({ timeout: 20000 });
    assert.match(await words.inputValue(), /KEY HOLDER AGREEMENT/);
    await words.fill("Keys stay with the shop.");
    // The tab's reload, drawn once the cursor has left the box, shows what changed (an account
    // renamed behind the program's back) and keeps the wording typed and not saved yet.
    const renamed = accounts().map((a) => (a.id === "acc1" ? { ...a, name: "Ann's Deli & Grill" } : a));
    fs.writeFileSync(path.join(dataDir, "zuriredu", "portal", "accounts.json"), JSON.stringify({ accounts: renamed }));
    await page.keyboard.press("Tab");
    await page.locator('#main tr[data-account="acc1"]', { hasText: "Ann's Deli & Grill" }).waitFor({ timeout: 20000 });
    assert.equal(await words.inputValue(), "Keys stay with the shop.");
    await page.click('#main .capp-agreement button:has-text("Save")');
    const file = path.join(dataDir, "zuriredu", "portal", "keyagreement.txt");
    await waitFor(() => fs.existsSync(file) && fs.readFileSync(file, "utf8") === "Keys stay with the shop.", 10000, "the wording saved");
    await page.locator('#main .capp-agreement button:has-text("↺ Back to the standard text")').waitFor();
    assert.deepEqual(await nullLines(page), [], "after the agreement's Save");
    await page.click('#main button:has-text("↺ Back to the standard text")');
    await waitFor(() => !fs.existsSync(file), 10000, "back to the standard text");
    assert.deepEqual(page.errors, []);
  });

  await t.test("Replies & updates: the switches in the shop's words, reminders in half hours", async () => {
    await page.click('#main button[data-view="replies"]');
    const card = page.locator("#main .capp-view .card").first();
    await card.waitFor();
    assert.deepEqual((await card.locator("label").allTextContents()).map((l) => l.trim()), ["Send automatic updates",
      "📅 Scheduled (and when the day or time changes)", "🚗 Technician on the way", "Needs a follow-up visit", "Ready for pickup / delivery", "✅ Completed", "Cancelled",
      "Remind after (hours)"]);
    const hours = card.locator('input[type="number"]');
    assert.equal(await hours.getAttribute("step"), "0.5");
    await hours.fill("2.5");
    assert.equal(await hours.evaluate((i) => i.checkValidity()), true, "2.5 hours is a valid step");
    await card.locator("button", { hasText: "Save" }).click();
    const inbox = () => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "portal", "inbox.json"), "utf8"));
    await waitFor(() => inbox().settings.remindHrs === 2.5, 10000, "the hours saved");
    assert.deepEqual(page.errors, []);
  });

  await t.test("a document the office adds for a customer is listed and told in the thread", async () => {
    await page.click('#main button[data-view="docs"]');
    await page.click('#main .capp-thread[data-account="acc1"]');
    await page.fill('#main input[aria-label="Note"]', "New prices");
    await page.setInputFiles('#main input[aria-label="Documents to add"]', [{ name: "Price list.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 prices") }]);
    await page.locator("#main .capp-docs tr", { hasText: "Price list.pdf" }).waitFor({ timeout: 20000 });
    const told = fs.readdirSync(thread).map((f) => f.endsWith(".json") ? JSON.parse(fs.readFileSync(path.join(thread, f), "utf8")) : null)
      .filter((m) => m && m.from === "office" && /Price list\.pdf/.test(m.text || ""));
    assert.equal(told.length, 1, "the customer gets a message about it");
    assert.deepEqual(page.errors, []);
  });

  await t.test("without the portal's public address the tab says where it is turned on", async () => {
    fs.rmSync(path.join(dataDir, "zuriredu", "portal", "public.json"));
    await page.reload();
    await page.click('#tabs [data-tab="portal"]');
    await page.locator("#main .capp > p.warn", { hasText: "set-up page" }).waitFor({ timeout: 20000 });
    assert.equal(await page.locator("#main .capp > p.warn").textContent(), "The customers' app isn't reachable yet - turn on the portal program's public address " +
      "on its set-up page on the office PC (2 · Public address, \"Turn on the public address\"). You can set customers up meanwhile.");
  });

  await t.test("a quote request opens a new quote made from its call", async () => {
    const orders = path.join(dataDir, "zuriredu", "orders");
    const sent = new Date(Date.now() - 60000).toISOString();
    fs.writeFileSync(path.join(orders, "o26-7002.json"), JSON.stringify({ id: "o26-7002", no: "26-7002", status: "new", type: "Quote", created: sent,
      notes: "📱 From the app\nPrice new locks", cust: { name: "Ann's Deli" }, fromPortal: { account: "acc1", kind: "quote", at: sent }, history: [] }));
    await page.reload();
    await page.click('#tabs [data-tab="portal"]');
    const row = page.locator('#main tr[data-key="r:o26-7002"]');
    await row.waitFor({ timeout: 20000 });
    assert.match(await row.textContent(), /Quote request: Price new locks/);
    await page.click('#main button:has-text("All open")');
    await page.locator('#main tr[data-key="r:o26-7001"]').waitFor({ timeout: 20000 });
    assert.equal(await page.locator('#main tr[data-key="r:o26-7001"] button', { hasText: "📝 Make/open the quote" }).count(), 0);
    await row.getByRole("button", { name: "📝 Make/open the quote" }).click();
    await page.locator("#qeForCall", { hasText: "Quote for call #26-7002" }).waitFor({ timeout: 20000 });
    assert.deepEqual(page.errors, []);
  });
});
