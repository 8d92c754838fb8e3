// The maintenance report on the phone against the field program: the card only on a government
// job, locks added and removed, the container class as one choice, the GSA number taken from the
// list on file, the save kept with the work order, the send refused while changes are unsaved,
// the Bill to / Job site choice, the e-mail reaching the mail server with the PDF, and the PDF
// screen with its own e-mail panel.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { phoneWithMail, waitFor, tempDir, writeFieldTech } = require("./support.js");
const { putJSON } = require("./zuriredu_fixtures.js");
const { violations } = require("./axe.js");

test("the maintenance report filled in, saved and e-mailed on the phone", { timeout: 240000 }, async (t) => {
  const root = tempDir("field-maint-");
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  putJSON(dataDir, "systems/gov1.json", { id: "gov1", customer: "GSA Region 7", site: "Fed Bldg", custType: "Government", thirdParty: true, cfg: { levels: 2 },
    billTo: { name: "GSA Finance", email: "ap@gsa.test" }, sigCard: { contact: { name: "Dana Reyes", email: "dana@gsa.test" } } });
  putJSON(dataDir, "systems/shop1.json", { id: "shop1", customer: "Corner Shop", custType: "Commercial", cfg: { levels: 2 } });
  putJSON(dataDir, "zuriredu/orders/o25-1000.json", { id: "o25-1000", no: "25-1000", tech: "Ann", status: "onsite", systemId: "gov1",
    type: "Lock repair / service call", created: "2026-03-02T15:00:00Z" });
  putJSON(dataDir, "zuriredu/orders/o25-1001.json", { id: "o25-1001", no: "25-1001", tech: "Ann", status: "onsite", systemId: "shop1",
    type: "Lock repair / service call", created: "2026-03-02T15:00:00Z" });
  putJSON(dataDir, "zuriredu/gsa.json", { ann: { name: "Ann", gsa: "G-77" }, "bob lee": { name: "Bob Lee", gsa: "G-88" } });
  const { peer, page } = await phoneWithMail(t, root, dataDir, "2468");
  const asked = [];
  page.on("dialog", (d) => { asked.push(d.message()); d.accept(); });

  // Not a government job: no card.
  await page.evaluate(() => { location.hash = "#/wo/o25-1001"; });
  await page.locator("h2", { hasText: "#25-1001" }).waitFor();
  assert.equal(await page.locator("#mrCard").count(), 0);

  await page.evaluate(() => { location.hash = "#/wo/o25-1000"; });
  await page.locator("#mrCard").waitFor();
  assert.equal(await page.locator("#mrOpen").textContent(), "📋 Maintenance Report");
  await page.click("#mrOpen");
  const box = page.locator("#mrBox");
  await box.locator("h2", { hasText: "📋 Maintenance Report" }).waitFor({ timeout: 30000 });
  // A new report: one lock without Remove, the technician and the number on file.
  assert.deepEqual(await box.locator(".mrlock h3").allTextContents(), ["Lock"]);
  assert.equal(await page.locator("#mrTech").inputValue(), "Ann");
  assert.equal(await page.locator("#mrGsa").inputValue(), "G-77");
  assert.match(await box.locator(".mrhead").textContent(), /^GSA Region 7 · Fed Bldg · Work order #25-1000 · no invoice yet$/);

  const lock = (n) => box.locator(".mrlock[data-lock='" + n + "']");
  await lock(1).locator("input[name=mfr]").fill("Kaba Mas");
  await lock(1).locator("input[name=serial]").fill("SN-1");
  await lock(1).getByLabel("Security container").check();
  await lock(1).getByLabel("Five").check();
  await page.click("#mrAdd");
  assert.deepEqual(await box.locator(".mrlock h3").allTextContents(), ["Lock 1✕ Remove", "Lock 2✕ Remove"]);
  await lock(2).locator("input[name=mfr]").fill("Sargent & Greenleaf");
  await lock(2).getByLabel("Security container").check();
  await lock(2).getByLabel("Two").check();
  // Door after Security container: only Door stays ticked, the class panel goes.
  await lock(2).getByLabel("Door").check();
  assert.equal(await lock(2).getByLabel("Security container").isChecked(), false);
  assert.equal(await lock(2).locator("fieldset").count(), 0);
  await page.click("#mrAdd");
  await lock(3).locator("input[name=mfr]").fill("Dropped");
  await lock(3).locator(".mrremove").click();
  assert.equal(asked.at(-1), "Remove lock 3 from the report?");
  assert.equal(await box.locator(".mrlock").count(), 2);
  assert.equal(await lock(1).getByLabel("Five").isChecked(), true, "the first lock keeps its class");

  // A technician whose number is on file replaces the one typed.
  await page.fill("#mrGsa", "TYPED");
  await page.fill("#mrTech", "bob lee ");
  await page.locator("#mrOrg").focus();
  await waitFor(async () => (await page.locator("#mrGsa").inputValue()) === "G-88", 20000, "the GSA number from the list");
  await page.fill("#mrTech", "Ann");
  assert.deepEqual(await violations(page), [], "the report form");

  await page.click("#mrSave");
  await page.locator("#mrMsg", { hasText: "✓ Saved with work order #25-1000." }).waitFor({ timeout: 30000 });
  const stored = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu/maint/o25-1000.json"), "utf8"));
  assert.deepEqual(stored.items.map((i) => [i.mfr, i.kind, i.class]), [["Kaba Mas", "container", "5"], ["Sargent & Greenleaf", "door", ""]]);
  assert.equal(stored.tech, "Ann");
  assert.equal(stored.by, "Ann");
  assert.equal(await page.locator("#mrOpen").textContent(), "📋 Open the Maintenance Report ✓", "the work order's button relabelled");

  // A change not saved yet stops the send.
  await lock(2).locator("textarea[name=problems]").fill("Sticks when cold");
  await page.click("#mrEmail");
  await page.locator("#mrMail").waitFor();
  assert.equal(await page.locator("#mrTo").inputValue(), "", "a separate Bill to: nobody picked yet");
  await page.click("#mrSend");
  assert.equal(await page.locator("#mrMsg").textContent(), "Save the report first - then send it.");
  await page.click("#mrSave");
  await page.locator("#mrMsg", { hasText: "✓ Saved with work order #25-1000." }).waitFor({ timeout: 30000 });
  await page.click("#mrSend");
  assert.equal(await page.locator("#mrMsg").textContent(), "Pick who gets it - Bill to, Job site or Both.");
  await page.locator("#mrMail button", { hasText: "Both" }).click();
  assert.equal(await page.locator("#mrTo").inputValue(), "ap@gsa.test, dana@gsa.test");
  assert.match(await page.locator("#mrBody").inputValue(), /It covers 2 locks\./, "the message from the fresh texts");
  await page.click("#mrSend");
  await page.locator("#mrMsg", { hasText: "✓ Sent to ap@gsa.test, dana@gsa.test." }).waitFor({ timeout: 60000 });
  await box.locator(".mremailed", { hasText: /^Emailed to ap@gsa\.test, dana@gsa\.test · .* · Ann$/ }).waitFor({ timeout: 20000 });
  const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["ap@gsa.test", "dana@gsa.test"]);
  const leaves = (n) => (n.parts ? n.parts.flatMap(leaves) : [n]);
  assert.deepEqual(leaves(msg.tree).filter((n) => n.filename).map((n) => n.filename), ["Maintenance Report 25-1000.pdf"]);

  // The PDF screen over the report, with its own e-mail panel on the report's route.
  await page.click("#mrPdf");
  await page.locator("#pdfName", { hasText: "Maintenance Report 25-1000.pdf" }).waitFor();
  await page.locator("#pdfPages canvas").first().waitFor({ timeout: 30000 });
  await page.click("#pdfEmail");
  await page.click("#imSite");
  const posted = page.waitForRequest((r) => r.url().endsWith("/api/maint/email"));
  await page.click("#imSend");
  assert.equal(JSON.parse((await posted).postData()).to, "dana@gsa.test");
  await waitFor(() => fs.existsSync(path.join(peer.out, "msg2.json")), 60000, "the second message");
  const again = JSON.parse(fs.readFileSync(path.join(peer.out, "msg2.json"), "utf8"));
  assert.deepEqual(leaves(again.tree).filter((n) => n.filename).map((n) => n.filename), ["Maintenance Report 25-1000.pdf"]);
  await page.click("#pdfClose");

  // Closing with nothing changed asks nothing.
  const before = asked.length;
  await page.click("#mrClose");
  await page.locator("#mrLayer").waitFor({ state: "detached" });
  assert.equal(asked.length, before);
  assert.deepEqual(page.errors, []);
});
