// The key shop's 💬 Customer tab against the real program: only the inbox, messages and documents
// views, a customer's thread read and answered under the desk person's name, and no PIN or link
// anywhere on the page.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, keyShopWithBrowser, signInKeyShop, keyShopPerson } = require("./support.js");

test("key shop: the Customer tab", { timeout: 150000 }, async (t) => {
  const at = new Date(Date.now() - 60000).toISOString();
  const { dataDir, prog, browser } = await keyShopWithBrowser(t, "bitwell-capp-", {
    files: {
      "zuriredu/operators.json": { users: [keyShopPerson("a", "Ann", "1111")] },
      "zuriredu/portal/accounts.json": { accounts: [{ id: "acc1", name: "Ann's Deli", systemIds: ["s1"], key: "K".repeat(32), pin: "424242" }] },
      "zuriredu/portal/public.json": { at, url: "https://portal.test" },
      "zuriredu/portal/msgs/acc1/m1.json": { id: "m1", at, from: "customer", by: "Ann", text: "Are my keys ready?" },
      "zuriredu/orders/o26-7001.json": { id: "o26-7001", no: "26-7001", status: "new", type: "Key order - duplicate keys", created: at,
        notes: "📱 From the app\nTwo more keys", cust: { name: "Ann's Deli" }, fromPortal: { account: "acc1", kind: "work", at }, history: [] },
      "zuriredu/orders/o26-7002.json": { id: "o26-7002", no: "26-7002", status: "new", type: "Quote", created: at,
        notes: "📱 From the app\nPrice new locks", cust: { name: "Ann's Deli" }, caller: { name: "Ann", phone: "210-555-0142" }, fromPortal: { account: "acc1", kind: "quote", at }, history: [] },
    },
    env: { WDL_NO_MOBILE: "1" },
  });
  const { page } = await newPage(browser);
  page.on("dialog", (d) => d.accept());
  await signInKeyShop(page, prog.url, "Ann", "1111");
  await page.click("#tabs [data-tab=capp]");
  await page.locator('#main button[data-view="msgs"]').waitFor({ timeout: 20000 });
  assert.deepEqual(await page.locator("#main .capp-views button").evaluateAll((l) => l.map((b) => b.dataset.view)), ["inbox", "msgs", "docs"]);
  await page.click('#main button[data-view="msgs"]');
  await page.click('#main .capp-thread[data-account="acc1"]');
  await page.locator("#main .capp-msg.theirs", { hasText: "Are my keys ready?" }).waitFor({ timeout: 20000 });
  await page.fill("#main textarea.capp-write", "Yes - ready for pickup");
  await page.press("#main textarea.capp-write", "Enter");
  await page.locator("#main .capp-msg.mine", { hasText: "ready for pickup" }).waitFor();
  const thread = path.join(dataDir, "zuriredu", "portal", "msgs", "acc1");
  const mine = fs.readdirSync(thread).filter((f) => f.endsWith(".json") && f !== "m1.json").map((f) => JSON.parse(fs.readFileSync(path.join(thread, f), "utf8")));
  assert.equal(mine.length, 1);
  assert.equal(mine[0].by, "Ann");
  const html = await page.content();
  assert.equal(html.includes("424242"), false, "no PIN on the page");
  assert.equal(html.includes("portal.test/c/"), false, "no invite link on the page");

  // A request from the app opens its own call on the Calls / Orders tab.
  await page.click('#main button[data-view="inbox"]');
  const row = page.locator('#main tr[data-key="r:o26-7001"]');
  await row.waitFor({ timeout: 20000 });
  await row.getByRole("button", { name: "📞 Open the call" }).click();
  await page.locator("#orderPage").waitFor({ timeout: 20000 });
  assert.match(await page.locator("#orderPage").textContent(), /26-7001/);

  // A quote request makes its quote the first time, and opens that quote after.
  const quoteBtn = (key) => page.locator('#main tr[data-key="' + key + '"] button', { hasText: "📝 Make the quote" });
  await page.click("#tabs [data-tab=capp]");
  await page.click('#main button[data-view="inbox"]');
  await page.locator('#main tr[data-key="r:o26-7002"]').waitFor({ timeout: 20000 });
  assert.equal(await quoteBtn("r:o26-7001").count(), 0, "only on a quote request");
  await quoteBtn("r:o26-7002").click();
  await page.locator("#kqEditor").waitFor({ timeout: 20000 });
  assert.equal(await page.locator("#qeTitle").inputValue(), "📱 From the app\nPrice new locks");
  assert.equal(await page.locator('#kqeCust [data-cust="contact"]').inputValue(), "Ann");
  await page.fill('#kqeLines [data-dl="text"][data-i="0"]', "Deadbolt");
  await page.fill('#kqeLines [data-dl="price"][data-i="0"]', "80");
  await page.click("#qeSave");
  const id = await waitFor(() => page.evaluate(() => KQ.ed && KQ.ed.saved && KQ.ed.saved.id), 20000, "the quote saved");
  await page.evaluate(() => { KQ.ed = null; KQ.open = ""; });
  await page.click("#tabs [data-tab=capp]");
  await page.click('#main button[data-view="inbox"]');
  await quoteBtn("r:o26-7002").click();
  await page.locator("#qeTitleLine", { hasText: "Quote " + id }).waitFor({ timeout: 20000 });
  assert.equal(JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "quotes", id + ".json"), "utf8")).fromOrder, "o26-7002");
  assert.deepEqual(page.errors, []);
});

test("key shop: without a desk sign-in, the computer's document person is me", { timeout: 150000 }, async (t) => {
  const at = new Date(Date.now() - 60000).toISOString();
  const { prog, browser } = await keyShopWithBrowser(t, "bitwell-capp-me-", {
    files: {
      "zuriredu/operators.json": { users: [{ id: "p", user: "pat", name: "Pat" }] },
      "zuriredu/portal/accounts.json": { accounts: [{ id: "acc1", name: "Ann's Deli", systemIds: ["s1"], key: "K".repeat(32), pin: "424242" }] },
      "zuriredu/portal/msgs/acc1/m1.json": { id: "m1", at, from: "customer", by: "Ann", text: "Are my keys ready?" },
      "zuriredu/portal/inbox.json": { items: { "t:acc1": { status: "us", assignee: "Pat", at, by: "Pat" } } },
    },
    settings: { docOperator: "Pat" },
    env: { WDL_NO_MOBILE: "1" },
  });
  const { page } = await newPage(browser);
  await page.goto(prog.url);
  await page.waitForFunction(() => typeof SCREENS !== "undefined" && document.querySelector('#tabs [data-tab="capp"]'));
  await page.click("#tabs [data-tab=capp]");
  const mine = page.locator("#main .capp-filters button", { hasText: "Mine" });
  await mine.waitFor({ timeout: 20000 });
  // The count follows once the shop's settings and the inbox have both been read.
  await waitFor(async () => (await mine.textContent()).trim() === "Mine (1)", 20000, "the thread counted as mine").catch(() => {});
  assert.equal((await mine.textContent()).trim(), "Mine (1)");
  assert.deepEqual(page.errors, []);
});
