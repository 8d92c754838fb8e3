// The office program and the customers' portal over one data folder: a message with a picture
// from the customers' app reaches the office's thread, the office's answer raises the app's unread
// count and reads "✓ seen" once read there; a document the office adds in its Customer tab shows
// in the app under the shop's section with its note, the app offers no way to take it away, and a
// delete forced from the app is refused.
// Env: ZURIREDU_PROGRAM, PORTAL_PROGRAM (the programs).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, waitFor, dispatchWithBrowser, newPage, signInOffice } = require("./support.js");
const { png } = require("./pictures.js");

const PW = "portal-office-first";
const KEY = "ABCDEFGHJKLMNPQRSTUVWXYZabcdef_-";

test("the office and the customers' app over one data folder", { timeout: 200000 }, async (t) => {
  const { root, dataDir, prog, browser } = await dispatchWithBrowser(t, "portal-office-", PW);
  const portalDir = path.join(dataDir, "zuriredu", "portal");
  fs.mkdirSync(portalDir, { recursive: true });
  fs.mkdirSync(path.join(dataDir, "company"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "company", "company.json"), JSON.stringify({ name: "Acme Locks", phone: "(312) 555-0100" }));
  fs.writeFileSync(path.join(portalDir, "accounts.json"),
    JSON.stringify({ accounts: [{ id: "acc1", name: "Ann's Deli", systemIds: [], key: KEY, pin: "123456" }] }));

  const appdata = path.join(root, "portal-appdata");
  fs.mkdirSync(path.join(appdata, "TessaryCustomerPortal"), { recursive: true });
  fs.writeFileSync(path.join(appdata, "TessaryCustomerPortal", "settings.json"), JSON.stringify({ dataDir }));
  const portal = await startProgram({
    program: process.env.PORTAL_PROGRAM, basePort: basePort.portalPublic, appdata, args: ["-quiet"],
    env: { TESSARY_CONFIG_DIR: path.join(root, "portal-config") },
    ready: { port: basePort.portalSetup, path: "/setup/status" },
  });
  t.after(() => portal.stop());
  const portalURL = "http://127.0.0.1:" + portal.portOf(basePort.portalPublic);

  const { page: office } = await newPage(browser);
  office.on("dialog", (d) => d.accept());
  await signInOffice(office, prog.url, PW);
  await office.click('#tabs [data-tab="portal"]');

  // The customer's phone, registered with the invite link and PIN.
  const context = await browser.newContext({ viewport: { width: 390, height: 800 } });
  const phone = await context.newPage();
  phone.errors = [];
  phone.on("pageerror", (e) => phone.errors.push(e.message));
  await phone.goto(portalURL + "/c/" + KEY);
  await phone.getByLabel("PIN").fill("123456");
  await phone.getByLabel("Your name").fill("Ann");
  await phone.getByRole("button", { name: "Set up" }).click();
  await phone.locator(".tile").first().waitFor();

  await t.test("a message with a picture, the answer, and seen", async () => {
    await phone.locator(".tile", { hasText: "Message us" }).click();
    await phone.locator("#mpics input[type=file]").setInputFiles([{ name: "door.png", mimeType: "image/png", buffer: png(40, 30, [200, 10, 10, 255]) }]);
    await waitFor(async () => (await phone.locator("#mpics figure:not(.busy)").count()) === 1, 20000, "the picture sent");
    await phone.getByLabel("Message").fill("The side door sticks");
    await phone.getByRole("button", { name: "Send" }).click();
    await phone.locator(".bubble.mine", { hasText: "The side door sticks" }).waitFor();

    await office.click('#main button[data-view="msgs"]');
    await office.locator('#main .capp-thread[data-account="acc1"]').click({ timeout: 20000 });
    const theirs = office.locator("#main .capp-msg.theirs", { hasText: "The side door sticks" });
    await theirs.waitFor({ timeout: 20000 });
    await theirs.locator("img").waitFor({ timeout: 20000 });
    assert.ok(await theirs.locator("img").evaluate((img) => img.complete && img.naturalWidth > 0), "the picture loads in the office");
    await office.fill("#main textarea.capp-write", "We'll come Tuesday");
    await office.press("#main textarea.capp-write", "Enter");
    const answer = office.locator("#main .capp-msg.mine", { hasText: "We'll come Tuesday" });
    await answer.waitFor();
    assert.equal(await answer.locator(".seen").count(), 0, "not read yet");

    await phone.goto(portalURL + "/");
    await phone.locator(".tile", { hasText: "Message us" }).locator(".badge", { hasText: "1" }).waitFor({ timeout: 20000 });
    await phone.locator(".tile", { hasText: "Message us" }).click();
    await phone.getByText("We'll come Tuesday").waitFor();
    await answer.locator(".seen", { hasText: "✓ seen" }).waitFor({ timeout: 30000 });
    assert.deepEqual(office.errors, []);
    assert.deepEqual(phone.errors, []);
  });

  await t.test("an office document shows in the app and can't be taken away there", async () => {
    await office.click('#main button[data-view="docs"]');
    await office.click('#main .capp-thread[data-account="acc1"]');
    await office.fill('#main input[aria-label="Note"]', "New prices from March");
    await office.setInputFiles('#main input[aria-label="Documents to add"]',
      [{ name: "Price list.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 prices") }]);
    await office.locator("#main .capp-docs tr", { hasText: "Price list.pdf" }).waitFor({ timeout: 20000 });
    assert.deepEqual(office.errors, []);

    await phone.goto(portalURL + "/#/docs");
    const shopHead = phone.locator("h2.section", { hasText: "From Acme Locks" });
    await shopHead.waitFor({ timeout: 20000 });
    // Under the shop's heading, before "From you".
    const row = phone.locator("h2.section:has-text('From Acme Locks') + .doc");
    await row.waitFor({ timeout: 20000 });
    assert.match(await row.textContent(), /Price list\.pdf/);
    assert.match(await row.textContent(), /New prices from March/);
    assert.equal(await row.locator("button.del").count(), 0, "no 🗑 on the office's document");
    assert.doesNotMatch(await row.textContent(), /🗑/);
    await phone.getByText("You haven't added anything yet.").waitFor();

    // A delete sent by hand from the app, as the app's own request would be.
    const docs = await phone.evaluate(async () => (await (await request("/api/docs", { guard: "X-WCP", type: "" })).json()).docs);
    assert.equal(docs.length, 1);
    const forced = await phone.evaluate(async (id) => {
      const res = await request("/api/docs/del", { guard: "X-WCP", method: "POST", body: { id } });
      return { status: res.status, error: await answerError(res) };
    }, docs[0].id);
    assert.deepEqual(forced, { status: 409, error: "Only the office can take away a document it added." });
    const kept = fs.readdirSync(path.join(portalDir, "docs", "acc1"));
    assert.ok(kept.includes(docs[0].id + ".json") && kept.some((f) => f.startsWith(docs[0].id + ".") && !f.endsWith(".json")),
      "the record and its file stay");
    await phone.reload();
    await phone.locator("h2.section:has-text('From Acme Locks') + .doc", { hasText: "Price list.pdf" }).waitFor({ timeout: 20000 });
    assert.deepEqual(phone.errors, []);
  });
  await context.close();
});
