// The office app's call drafts, test keys and job photos against the real program: a call typed
// in one tab is offered in another after a reload and resumes with what was typed; two screens
// that save the same call meet the "changed on another screen" choice; the test-keys box and the
// photos list show outside text as text.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser } = require("./support.js");

const PW = "first-start-pw";

async function signIn(page, url) {
  await page.goto(url, { waitUntil: "load" });
  await page.locator("#loginPw").waitFor();
  await page.selectOption("#loginUser", "admin");
  await page.fill("#loginPw", PW);
  await page.click("form.loginform button[type=submit]");
  await page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on") && !shell.polling);
}

function readDraft(dataDir, key) {
  try {
    return JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "drafts", key + ".json"), "utf8"));
  } catch (e) {
    return null;
  }
}

test("call drafts, test keys and job photos", { timeout: 150000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-records-", PW);
  const a = await newPage(browser);
  await signIn(a.page, prog.url);
  const b = { page: await a.context.newPage() };
  b.page.errors = [];
  b.page.on("pageerror", (e) => b.page.errors.push(e.message));
  await b.page.goto(prog.url);
  await b.page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));

  let key = "";
  await t.test("a call typed in one tab is offered in another after reload", async () => {
    await a.page.click('#tabs [data-tab="call"]');
    await a.page.fill('#main input[name="custLook"]', "<b>Corner</b> Deli");
    await a.page.keyboard.press("Enter");
    await a.page.fill('#main input[name="caller.name"]', "Ann Lee");
    key = await a.page.evaluate(() => callDrafts.cur.key);
    const stored = await waitFor(() => {
      const d = readDraft(dataDir, key);
      return d && d.draft.form.caller === "Ann Lee" && d;
    }, 20000, "the draft in the data folder");
    assert.equal(stored.label, "<b>Corner</b> Deli \u00b7 Ann Lee");
    assert.equal(stored.by, "Admin");

    await b.page.reload();
    await b.page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));
    const row = b.page.locator("#main .calldrafts tr.draftrow", { hasText: "Corner" });
    await row.waitFor({ timeout: 20000 });
    assert.match(await row.locator("td").first().textContent(), /^<b>Corner<\/b> Deli · Ann Lee$/);
    assert.equal(await b.page.locator("#main .calldrafts b").count(), 0, "outside text is shown as text");
    // The tab that is typing the call doesn't offer it to itself.
    assert.equal(await a.page.locator(".calldrafts tr.draftrow").count(), 0);

    await row.locator("button", { hasText: "Resume" }).click();
    await b.page.locator('#main input[name="caller.name"]').waitFor();
    assert.equal(await b.page.inputValue('#main input[name="cust.name"]'), "<b>Corner</b> Deli");
    assert.equal(await b.page.inputValue('#main input[name="caller.name"]'), "Ann Lee");
    await b.page.waitForFunction(() => document.activeElement && document.activeElement.name === "caller.name");
  });

  await t.test("two screens saving one call: the second is told and chooses", async () => {
    await b.page.selectOption('#main select[name="type"]', "Lockout");
    await waitFor(() => (readDraft(dataDir, key) || {}).draft?.form?.type === "Lockout", 20000, "the second screen's save");
    await a.page.fill('#main textarea[name="notes"]', "back door");
    const box = a.page.locator("#main .draftconflict");
    await box.waitFor({ timeout: 20000 });
    assert.match(await box.textContent(), /This call was changed on another screen by Admin/);
    assert.equal(readDraft(dataDir, key).draft.form.order.notes, "", "nothing written over the other screen's call");
    await box.locator("button", { hasText: "Go on with mine" }).click();
    await waitFor(() => (readDraft(dataDir, key) || {}).draft?.form?.order?.notes === "back door", 20000, "the forced save");
    assert.equal(readDraft(dataDir, key).draft.form.type, "");

    a.page.once("dialog", (d) => d.accept());
    await a.page.click('#main .callbtns button:text-is("Cancel")');
    await waitFor(() => readDraft(dataDir, key) === null, 10000, "the cancelled call's draft to go");
  });

  await t.test("test keys box and job photos", async () => {
    fs.mkdirSync(path.join(dataDir, "systems"), { recursive: true });
    fs.writeFileSync(path.join(dataDir, "systems", "site1.json"), JSON.stringify({ id: "site1", customer: "<i>Acme</i> Stores" }));
    const orders = path.join(dataDir, "zuriredu", "orders");
    fs.mkdirSync(orders, { recursive: true });
    fs.writeFileSync(path.join(orders, "o26-1.json"), JSON.stringify({ id: "o26-1", no: "26-1", status: "new", systemId: "site1" }));
    const photos = path.join(dataDir, "rovarin", "jobphotos", "o26-1");
    fs.mkdirSync(photos, { recursive: true });
    fs.writeFileSync(path.join(photos, "photos.json"), JSON.stringify({ photos: [{ id: "abc123", caption: "<img src=x onerror=alert(1)>", by: "Bo" }] }));
    const png = Buffer.from("89504e470d0a1a0a0000000d4948445200000001000000010806000000" + "1f15c4890000000d4944415478da63f8cfc0f01f0005000201a5e1c1d30000000049454e44ae426082", "hex");
    fs.writeFileSync(path.join(photos, "abc123.jpg"), png);

    await a.page.reload();
    await a.page.waitForFunction(() => typeof shell !== "undefined" && !!sysById("site1") && !!orderById("o26-1"));
    await a.page.evaluate(() => openCustomer("site1"));
    assert.match(await a.page.locator("#main .custform h2").textContent(), /<i>Acme<\/i> Stores$/);
    await a.page.check("#tkHas");
    await a.page.locator("#main .testkeys .tkstate", { hasText: "In the key shop" }).waitFor();
    await a.page.click('#main .testkeys button:has-text("Sign out")');
    await a.page.locator("#main .testkeys", { hasText: "Pick the technician taking the test keys." }).waitFor();
    const rec = JSON.parse(fs.readFileSync(path.join(dataDir, "systems", "site1.json"), "utf8"));
    assert.equal(rec.testKeys.has, true);
    assert.equal(rec.testKeys.out, undefined);

    await a.page.click('#tabs [data-tab="board"]');
    // The open order of a site with test keys says where they are.
    await a.page.locator('#main .bcard[data-id="o26-1"]', { hasText: "\u{1F511} test keys" }).waitFor();
    await a.page.click('#main .bcard[data-id="o26-1"] a.bno');
    const card = a.page.locator("#main .jobphotos");
    await card.locator("figure img").waitFor({ timeout: 20000 });
    assert.equal(await card.locator("figcaption").textContent(), "<img src=x onerror=alert(1)> \u00b7 Bo");
    await a.page.waitForFunction(() => document.querySelector("#main .jobphotos figure img").naturalWidth === 1);
    assert.deepEqual(a.page.errors, []);
    assert.deepEqual(b.page.errors, []);
  });
});
