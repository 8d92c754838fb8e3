// The phone's e-mail window against the field program: a mail link opens it filled from the link,
// with no signal the message isn't sent and the window says so, and with signal it reaches the
// mail server from the shop's account.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, clickMailLink, startFieldWithMail } = require("./support.js");

// A data folder with the technician Ann (PIN 2468).
function dataWithAnn(root) {
  const dataDir = path.join(root, "data");
  const salt = "s-ann";
  fs.mkdirSync(path.join(dataDir, "zuriredu"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "operators.json"), JSON.stringify({
    rvImported: "2026-01-01T00:00:00Z",
    users: [{ id: "op1", name: "Ann", rv: { on: true, salt, set: "2026-01-01T00:00:00Z",
      hash: crypto.pbkdf2Sync("2468", salt, 210000, 32, "sha256").toString("hex") } }],
  }));
  return dataDir;
}

test("the e-mail window with no connection", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-mail-");
  const dataDir = dataWithAnn(root);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  let composed = 0;
  page.on("request", (r) => r.url().includes("/api/mail/compose") && composed++);
  await page.goto(prog.url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await page.locator("#app", { hasText: "My work orders" }).waitFor();

  await clickMailLink(page, "#app", "mailto:bob%40cust.test?subject=Your%20keys");
  await page.locator("#mailWindow", { hasText: "Sent from the office email account." }).waitFor();
  assert.equal(await page.locator("#mwTo").inputValue(), "bob@cust.test");
  assert.equal(await page.locator("#mwSubject").inputValue(), "Your keys");
  assert.equal(await page.locator("#mwBody").inputValue(), "\n\nAnn");
  assert.equal(await page.evaluate(() => document.activeElement.id), "mwBody");

  await context.setOffline(true);
  await page.click("#mwSend");
  await waitFor(async () => (await page.locator("#mwNote").textContent()) === "Not sent - no connection to the office. Try again when you have signal.",
    15000, "the no-signal sentence");
  assert.equal(await page.locator("#mwSend").textContent(), "\u2709\ufe0f Send", "ready to try again");
  assert.equal(await page.locator("#mailWindow").isVisible(), true, "the message stays on screen");
  if (process.env.E2E_OUTPUT) {
    fs.mkdirSync(process.env.E2E_OUTPUT, { recursive: true });
    await page.screenshot({ path: path.join(process.env.E2E_OUTPUT, "field-mail.png") });
  }
  await context.setOffline(false);
  assert.ok(composed <= 1, "tried once, never queued: " + composed);
  assert.deepEqual(page.errors, []);
});

test("the e-mail window's message reaches the mail server from the shop's account", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-mail2-");
  const dataDir = dataWithAnn(root);
  // The shop's account, as the setup page on this PC saves it.
  const { prog, peer } = await startFieldWithMail(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await page.goto(prog.url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await page.locator("#app", { hasText: "My work orders" }).waitFor();

  await clickMailLink(page, "#app", "mailto:?subject=Your%20keys");
  await page.locator("#mailWindow").waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.id), "mwTo", "no address: the focus is on To");
  await page.click("#mwSend");
  assert.equal(await page.locator("#mwNote").textContent(), "Type the email address.");
  await page.fill("#mwTo", "bob@cust.test\npat@cust.test");
  await page.fill("#mwBody", "Your keys are ready.\n\nAnn");
  await page.click("#mwSend");
  await page.locator(".toast", { hasText: "\u2709\ufe0f Email sent to bob@cust.test, pat@cust.test." }).waitFor();
  assert.equal(await page.locator("#mailWindow").count(), 0, "the window closed");
  const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["bob@cust.test", "pat@cust.test"]);
  assert.equal(msg.login, "office@shop.test");
  assert.deepEqual(msg.headers.filter(([k]) => k === "Subject"), [["Subject", "Your keys"]]);
  const leaves = (n) => (n.parts ? n.parts.flatMap(leaves) : [n]);
  assert.deepEqual(leaves(msg.tree).map((n) => n.type), ["text/plain"]);
  assert.equal(Buffer.from(leaves(msg.tree)[0].data, "base64").toString("utf8").replace(/\r\n/g, "\n").trim(), "Your keys are ready.\n\nAnn");
  assert.deepEqual(page.errors, []);
});
