// The office program and the customers' portal over one data folder: a document the office adds
// in its Customer tab shows in the customers' app under the shop's section with its note, the app
// offers no way to take it away, and a delete forced from the app is refused.
// Env: ZURIREDU_PROGRAM, PORTAL_PROGRAM (the programs).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, waitFor, dispatchWithBrowser, newPage, signInOffice } = require("./support.js");

const PW = "portal-docs-first";
const KEY = "ABCDEFGHJKLMNPQRSTUVWXYZabcdef_-";

test("an office document in the customers' app", { timeout: 200000 }, async (t) => {
  const { root, dataDir, prog, browser } = await dispatchWithBrowser(t, "portal-office-docs-", PW);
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

  // The office adds the document for the customer.
  const { page: office } = await newPage(browser);
  office.on("dialog", (d) => d.accept());
  await signInOffice(office, prog.url, PW);
  await office.click('#tabs [data-tab="portal"]');
  await office.click('#main button[data-view="docs"]');
  await office.click('#main .capp-thread[data-account="acc1"]');
  await office.fill('#main input[aria-label="Note"]', "New prices from March");
  await office.setInputFiles('#main input[aria-label="Documents to add"]',
    [{ name: "Price list.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 prices") }]);
  await office.locator("#main .capp-docs tr", { hasText: "Price list.pdf" }).waitFor({ timeout: 20000 });
  assert.deepEqual(office.errors, []);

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
  await context.close();
});
