// A job's quotes and surveys on the phone against the field program: the work order's Quotes &
// Surveys card lists them and starts a survey and a quote for the job; the survey's quote card
// shows each quote's number, status, name and total; a quote line with no price asks before the
// quote is saved and, as the invoice does, before the customer signs. The screens fit 360 and 390 pixel wide phones.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, writeFieldTech, signInPhone, fitsPhoneWidth, nullLines } = require("./support.js");
const { violations } = require("./axe.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc, null, 2));
}
const quotesDir = (dataDir) => path.join(dataDir, "zuriredu", "quotes");
const quotes = (dataDir) => fs.readdirSync(quotesDir(dataDir)).map((f) => JSON.parse(fs.readFileSync(path.join(quotesDir(dataDir), f), "utf8")));
const hash = (page) => page.evaluate(() => location.hash);
// Answers the next question with yes or no and gives what it asked; fails when none comes in 10 s.
function answerNext(page, yes) {
  return new Promise((resolve, reject) => {
    const none = setTimeout(() => reject(new Error("no question was asked")), 10000);
    page.once("dialog", (d) => { clearTimeout(none); resolve(d.message()); return yes ? d.accept() : d.dismiss(); });
  });
}

test("a job's quotes and surveys: the work order's card, the survey's quote card, and a line with no price asks", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-jobquotes-");
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme Lock", mode: "manual", cfg: { levels: 2, tmk: [] },
    manualKeys: [], sigCard: { contact: { name: "Pat Lee", email: "pat@acme.test", addr1: "1 Main St", city: "Springfield" } } });
  writeJSON(path.join(dataDir, "zuriredu", "parts.json"), { parts: [{ id: "p1", name: "Strike plate", no: "SP-1" }],
    labor: [{ id: "l1", name: "Rekey cylinder", unit: "each", price: 4500 }] });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), { id: "o26-1001", no: "26-1001", tech: "Ann", status: "onsite",
    systemId: "acme1", type: "Lock repair / service call", cust: { name: "Acme Lock" } });
  writeJSON(path.join(quotesDir(dataDir), "Q-26-1001.json"), { id: "Q-26-1001", no: "26-1001", systemId: "acme1", status: "sent",
    name: "Front door rekey", title: "Rekey the front door\nand cut 4 keys", fromOrder: "o26-1001", from: "field", taxable: true,
    created: "2026-12-29T15:00:00.000Z", updated: "2026-12-29T15:00:00.000Z", subtotal: 4500, tax: 371, total: 4871,
    lines: [{ cat: "labor", text: "Rekey cylinder", qty: 1, price: 4500, amount: 4500 }] });
  // The survey lists the job's quote and one the phone doesn't have.
  writeJSON(path.join(dataDir, "rovarin", "surveys", "svj0000001.json"), { id: "svj0000001", title: "Front entrance", systemId: "acme1",
    orderId: "o26-1001", status: "draft", createdBy: "Ann", created: "2026-12-29T16:00:00.000Z", updated: "2026-12-29T16:00:00.000Z",
    openings: [], quotes: ["Q-26-1001", "Q-26-1009"] });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");

  await page.evaluate(() => { location.hash = "#/wo/o26-1001"; });
  const card = page.locator("#woQS");
  await card.locator("li", { hasText: "Front door rekey" }).waitFor({ timeout: 20000 });
  await card.locator("li", { hasText: "Front entrance" }).waitFor({ timeout: 20000 });
  assert.match(await card.locator("h3").textContent(), /📝 Quotes & Surveys$/);
  assert.deepEqual(await card.locator("#woSurvey, #woMakeQuote").allTextContents(), ["📋 Start a survey for this job", "📝 Make a quote for this customer"]);
  await fitsPhoneWidth(page, "the card at 390", "#woQS");
  await page.setViewportSize({ width: 360, height: 780 });
  await fitsPhoneWidth(page, "the card at 360", "#woQS");
  await page.setViewportSize({ width: 390, height: 844 });

  // The survey's quote card: as the quotes go in its PDF.
  await card.locator("li", { hasText: "Front entrance" }).locator("a").click();
  const sq = page.locator("#svQuotes");
  await sq.locator("li[data-id='Q-26-1001']", { hasText: "$48.71" }).waitFor({ timeout: 20000 });
  assert.match(await sq.locator("h3").textContent(), /📝 Quote in this survey$/);
  assert.equal(await sq.locator("p").textContent(), "Goes in the survey PDF on the page(s) right after the last opening.");
  assert.equal(await sq.locator("li[data-id='Q-26-1001'] a").textContent(), "26-1001 Sent to customer Front door rekey · $48.71");
  assert.equal(await sq.locator("li[data-id='Q-26-1009'] a").textContent(), "Q-26-1009", "one the phone hasn't loaded shows its id");
  await fitsPhoneWidth(page, "the survey at 390");
  assert.deepEqual(await violations(page), [], "the survey");
  assert.deepEqual(await nullLines(page), [], "no empty value written out");

  // The link window: the customer's quotes, each tap redrawn with the office's answer.
  await page.click("#svLinkQuote");
  const row = page.locator("#svLink li button[data-id='Q-26-1001']");
  assert.match(await row.textContent(), /^✓ Linked · 26-1001 · Sent to customer · .+ · Front door rekey · \$48\.71$/);
  await row.click();
  await page.locator(".toast", { hasText: "Quote 26-1001 taken off the survey." }).waitFor();
  await waitFor(async () => !(await row.textContent()).startsWith("✓"), 10000, "the window redrawn");
  assert.equal(await sq.locator("li[data-id='Q-26-1001']").count(), 0, "off the survey's card");
  await row.click();
  await page.locator(".toast", { hasText: "📝 Quote 26-1001 linked - it goes in the survey PDF after the last opening." }).waitFor();
  await waitFor(async () => (await row.textContent()).startsWith("✓ Linked"), 10000, "linked again");
  await fitsPhoneWidth(page, "the link window at 390");
  assert.deepEqual(await violations(page), [], "the link window");
  await page.click("#svLinkDone");
  assert.equal(await page.locator("#svLink").count(), 0);
  await sq.locator("li[data-id='Q-26-1001']").waitFor();

  // A survey started for the job is the job's.
  await page.evaluate(() => { location.hash = "#/wo/o26-1001"; });
  await page.click("#woSurvey");
  await waitFor(async () => /^#\/sv\//.test(await hash(page)), 10000, "the new survey");
  const svId = decodeURIComponent((await hash(page)).slice(5));
  assert.equal(await page.evaluate((id) => RvSurveys.summaries().find((s) => s.id === id).orderId, svId), "o26-1001");

  // A quote made for the customer, linked to the job; its line with no price asks before saving.
  await page.evaluate(() => { location.hash = "#/wo/o26-1001"; });
  await page.click("#woMakeQuote");
  await page.locator("#qCust", { hasText: "Acme Lock" }).waitFor();
  await page.fill("#qFind-part", "strike");
  await page.locator("#qPicks-part button", { hasText: "Strike plate" }).click();
  const before = quotes(dataDir).length;
  let asked = answerNext(page, false);
  await page.click("#qSave");
  assert.equal(await asked, "1 line has no price ($0.00). Save anyway?");
  assert.equal(quotes(dataDir).length, before, "nothing saved when the answer is no");
  asked = answerNext(page, true);
  await page.click("#qSave");
  await asked;
  await waitFor(async () => /^#\/q\/Q-/.test(await hash(page)), 20000, "the quote's own address");
  const made = quotes(dataDir).find((q) => q.id !== "Q-26-1001");
  assert.deepEqual([made.fromOrder, made.systemId, made.lines.map((l) => [l.text, l.price])], ["o26-1001", "acme1", [["Strike plate", 0]]]);

  // Signing the saved quote asks as the invoice does; no means no signing screen.
  asked = answerNext(page, false);
  await page.click("#qSign");
  assert.equal(await asked, "1 line has no price. Charge $0.00 for it?");
  assert.equal(await page.locator("#qSignView").count(), 0);

  await page.evaluate(() => { location.hash = "#/wo/o26-1001"; });
  await card.locator("li a", { hasText: made.no }).waitFor({ timeout: 20000 });
  assert.deepEqual(page.errors, []);
});
