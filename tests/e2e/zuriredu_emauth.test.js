// The emergency service authorization in the office app against the dispatch program: the panel
// only on a lockout or safe job, the blank form's PDF while nothing is saved, a saved form's
// state (who saved it, both signatures, the customer's name, its e-mailings), and its PDF
// e-mailed through the mail queue (the test plays the office PC's sender on the real outbox).
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice, fakeSender } = require("./support.js");
const { putJSON } = require("./zuriredu_fixtures.js");
const { png } = require("./pictures.js");
const { violations } = require("./axe.js");

const PW = "emauth-e2e-first";

test("the office's panel of the authorization form", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-emauth-e2e-", PW);
  const box = path.join(dataDir, "zuriredu", "mailout");
  fs.mkdirSync(box, { recursive: true });
  const sender = fakeSender(box);
  t.after(() => clearInterval(sender.timer));
  const { page, context } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  putJSON(dataDir, "systems/sys1.json", { id: "sys1", customer: "Fort Pine", custType: "Commercial",
    sigCard: { contact: { name: "Cy Dunn", email: "cy@fort.test", addr1: "1 Gate Rd", city: "Pine" } } });
  for (const [id, no, type] of [["o25-2000", "25-2000", "Lockout"], ["o25-2001", "25-2001", "Safe opening"], ["o25-2002", "25-2002", "Rekey"]])
    putJSON(dataDir, "zuriredu/orders/" + id + ".json", { id, no, systemId: "sys1", status: "done", tech: "Sam", type, created: "2026-03-02T15:00:00Z" });
  const sig = "data:image/png;base64," + png(60, 20, [11, 42, 107, 255]).toString("base64");
  putJSON(dataDir, "zuriredu/emauth/o25-2000.json", { id: "o25-2000", orderNo: "25-2000", customer: "Fort Pine", work: "Open suite 4",
    address: "1 Gate Rd, Pine", techName: "Sam", techSig: { image: sig, at: "2026-03-05T10:00:00-06:00" }, custName: "Kim Cole",
    dlAddress: "", phone: "", dlNo: "D1", dlState: "TX", custSig: { image: sig, at: "2026-03-05T10:01:00-06:00" }, date: "2026-03-05",
    created: "2026-03-05T10:02:00-06:00", createdBy: "Sam", updated: "2026-03-05T10:02:00-06:00", by: "Sam",
    emailed: [{ to: "kim@cust.test", at: "2026-03-05T10:05:00-06:00", by: "Sam" }] });
  await page.reload();
  await page.waitForFunction(() => typeof orderById === "function" && orderById("o25-2000") && orderById("o25-2001") && orderById("o25-2002"));
  const panel = page.locator("#callEmAuth");

  await page.evaluate(() => openOrder("o25-2002"));
  await page.locator("#main h2", { hasText: "Work order #25-2002" }).waitFor();
  assert.equal(await panel.count(), 0, "not a lockout or safe job");

  // Nothing saved: the blank form to print, no e-mail.
  await page.evaluate(() => openOrder("o25-2001"));
  await panel.getByText(/^Not filled in yet/).waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#emAuthEmail").count(), 0);
  const popup = context.waitForEvent("page");
  await page.click("#emAuthPdf");
  const tab = await popup;
  assert.match(tab.url(), /\/api\/emauth\.pdf\?id=o25-2001$/);
  const blank = await page.evaluate((u) => fetch(u).then((r) => r.arrayBuffer()).then((b) => new TextDecoder("latin1").decode(b).slice(0, 5)), tab.url());
  assert.equal(blank, "%PDF-");
  await tab.close();

  await page.evaluate(() => openOrder("o25-2000"));
  await panel.getByText(/^Filled in - last saved .* by Sam\.$/).waitFor({ timeout: 30000 });
  await panel.getByText("Technician: signed · Customer: signed · Customer's name: Kim Cole").waitFor();
  await panel.getByText(/^Emailed to kim@cust\.test · .* · Sam$/).waitFor();
  assert.deepEqual(await violations(page), [], "the panel");
  await page.click("#emAuthEmail");
  const win = page.locator("dialog.wmail");
  await win.getByRole("heading", { name: "✉️ Email the authorization form" }).waitFor();
  assert.equal(await win.getByLabel("To").inputValue(), "cy@fort.test");
  assert.equal(await win.getByLabel("Subject").inputValue(), "Authorization for Emergency Locksmith Service - Fort Pine (work order #25-2000)");
  const send = win.getByRole("button", { name: "Send" });
  await waitFor(() => send.isEnabled(), 30000, "Send enabled");
  await send.click();
  await waitFor(() => sender.jobs.length === 1, 60000, "the job queued");
  const job = sender.jobs[0];
  assert.deepEqual([job.to, job.order, job.files[0].name], [["cy@fort.test"], "o25-2000", "Emergency Service Authorization 25-2000.pdf"]);
  assert.equal(fs.readFileSync(path.join(box, job.files[0].file)).subarray(0, 5).toString(), "%PDF-");
  await page.locator("#toasts").getByText(/^✉️ The authorization form sent to cy@fort\.test/).waitFor({ timeout: 60000 });
  assert.deepEqual(page.errors, []);
});
