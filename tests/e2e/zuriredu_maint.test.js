// The maintenance report in the office app against the dispatch program: the button only on a
// government work order, the shared screen's locks and container class, the GSA number from the
// list on file, the save, the send refused while changes are unsaved, the PDF in a new tab, and
// the report e-mailed through the mail queue with its PDF attached (the test plays the office
// PC's sender on the real outbox files).
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice, fakeSender } = require("./support.js");
const { putJSON } = require("./zuriredu_fixtures.js");
const { violations } = require("./axe.js");

const PW = "maint-e2e-first";

test("the office fills in, saves and e-mails a maintenance report", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-maint-e2e-", PW);
  const box = path.join(dataDir, "zuriredu", "mailout");
  fs.mkdirSync(box, { recursive: true });
  const sender = fakeSender(box);
  t.after(() => clearInterval(sender.timer));
  const { page, context } = await newPage(browser);
  const asked = [];
  page.on("dialog", (d) => { asked.push(d.message()); d.accept(); });
  await signInOffice(page, prog.url, PW);
  putJSON(dataDir, "systems/gov1.json", { id: "gov1", customer: "GSA Region 7", site: "Fed Bldg", custType: "Government",
    sigCard: { contact: { name: "Dana Reyes", email: "dana@gsa.test" } } });
  putJSON(dataDir, "systems/shop1.json", { id: "shop1", customer: "Corner Shop", custType: "Commercial" });
  putJSON(dataDir, "zuriredu/orders/o25-1000.json", { id: "o25-1000", no: "25-1000", systemId: "gov1", status: "done", tech: "Sam",
    created: "2026-03-02T15:00:00Z", invoice: { no: "25-1000", date: "2026-03-10", tech: "Sam", lines: [], subtotal: 0, total: 0 } });
  putJSON(dataDir, "zuriredu/orders/o25-1001.json", { id: "o25-1001", no: "25-1001", systemId: "shop1", status: "done", tech: "Sam",
    created: "2026-03-02T15:00:00Z" });
  putJSON(dataDir, "zuriredu/gsa.json", { lee: { name: "Lee", gsa: "G-55" } });
  await page.reload();
  await page.waitForFunction(() => typeof sysById === "function" && sysById("gov1") && orderById("o25-1000") && orderById("o25-1001"));
  const button = page.locator("#main .callbtns button", { hasText: "📋 Maintenance Report" });

  await page.evaluate(() => openOrder("o25-1001"));
  await page.locator("#main h2", { hasText: "Work order #25-1001" }).waitFor();
  assert.equal(await button.count(), 0, "not a government job");

  await page.evaluate(() => openOrder("o25-1000"));
  await page.locator("#main h2", { hasText: "Work order #25-1000" }).waitFor();
  await button.click();
  const mr = page.locator("#mrBox");
  await mr.locator("h2", { hasText: "📋 Maintenance Report" }).waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#mrTech").inputValue(), "Sam");
  assert.match(await mr.locator(".mrhead").textContent(), /^GSA Region 7 · Fed Bldg · Work order #25-1000 · Invoice 25-1000$/);
  assert.match(await page.locator("#mrDate").inputValue(), /2026.* \(the invoice date\)$/);

  const lock = (n) => mr.locator(".mrlock[data-lock='" + n + "']");
  await lock(1).locator("input[name=mfr]").fill("Kaba Mas");
  await lock(1).getByLabel("Security container").check();
  await lock(1).getByLabel("Three").check();
  await lock(1).getByLabel("Six").check();
  assert.equal(await lock(1).getByLabel("Three").isChecked(), false, "one class at a time");
  await page.click("#mrAdd");
  await lock(2).locator("input[name=mfr]").fill("Sargent & Greenleaf");
  await lock(2).getByLabel("Door").check();
  await page.click("#mrAdd");
  await lock(3).locator(".mrremove").click();
  assert.equal(asked.at(-1), "Remove lock 3 from the report?");
  await page.fill("#mrTech", "Lee");
  await page.locator("#mrOrg").focus();
  await waitFor(async () => (await page.locator("#mrGsa").inputValue()) === "G-55", 20000, "the GSA number from the list");
  assert.deepEqual(await violations(page), [], "the report form");

  await page.click("#mrSave");
  await page.locator("#mrMsg", { hasText: "✓ Saved with work order #25-1000." }).waitFor({ timeout: 30000 });
  const stored = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu/maint/o25-1000.json"), "utf8"));
  assert.deepEqual(stored.items.map((i) => [i.mfr, i.kind, i.class]), [["Kaba Mas", "container", "6"], ["Sargent & Greenleaf", "door", ""]]);
  assert.deepEqual([stored.tech, stored.gsa, stored.by], ["Lee", "G-55", "Admin"]);

  const popup = context.waitForEvent("page");
  await page.click("#mrPdf");
  assert.match((await popup).url(), /\/api\/maint\.pdf\?id=o25-1000$/);

  await lock(2).locator("textarea[name=maint]").fill("Cleaned and lubricated");
  await page.click("#mrEmail");
  await page.locator("#mrMail").waitFor();
  assert.equal(await page.locator("#mrTo").inputValue(), "dana@gsa.test");
  await page.click("#mrSend");
  assert.equal(await page.locator("#mrMsg").textContent(), "Save the report first - then send it.");
  await page.click("#mrSave");
  await page.locator("#mrMsg", { hasText: "✓ Saved with work order #25-1000." }).waitFor({ timeout: 30000 });
  await page.click("#mrSend");
  const win = page.locator("dialog.wmail");
  await win.getByRole("heading", { name: "✉️ Email the maintenance report" }).waitFor();
  assert.equal(await win.getByLabel("To").inputValue(), "dana@gsa.test");
  assert.match(await win.getByLabel("Subject").inputValue(), /^Maintenance report - GSA Region 7 - Fed Bldg \(invoice # 25-1000\)$/);
  assert.match(await win.getByLabel("Message").inputValue(), /It covers 2 locks\./);
  const send = win.getByRole("button", { name: "Send" });
  await waitFor(() => send.isEnabled(), 30000, "Send enabled");
  await send.click();
  await waitFor(() => sender.jobs.length === 1, 60000, "the job queued");
  const job = sender.jobs[0];
  assert.deepEqual([job.to, job.order], [["dana@gsa.test"], "o25-1000"]);
  assert.equal(job.files[0].name, "Maintenance Report 25-1000.pdf");
  assert.equal(fs.readFileSync(path.join(box, job.files[0].file)).subarray(0, 5).toString(), "%PDF-");
  await page.locator("#toasts").getByText(/^✉️ The maintenance report sent to dana@gsa\.test/).waitFor({ timeout: 60000 });

  await page.click("#mrClose");
  await page.locator("#mrLayer").waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
});
