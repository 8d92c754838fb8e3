// Settings > Email messages in real browsers against the real dispatch program: two windows save
// different kinds from the same starting copy and both changes survive; fill-in buttons, the live
// example, the reminder card and the way back to the standard text.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "emailtext-e2e-first";

async function openEmailTexts(page) {
  await page.evaluate(() => {
    ui.settingsPage = "emailtext";
    showTab("settings");
  });
  await page.locator("#etxSubject").waitFor();
}

test("Email messages", { timeout: 180000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-emailtext-e2e-", PW);
  const file = path.join(dataDir, "zuriredu", "emailtext.json");
  const stored = () => JSON.parse(fs.readFileSync(file, "utf8"));
  const a = (await newPage(browser)).page;
  const b = (await newPage(browser)).page;
  for (const p of [a, b]) {
    await signInOffice(p, prog.url, PW);
    await openEmailTexts(p);
  }

  await t.test("two windows save different kinds and both survive", async () => {
    // Both windows hold the same (empty) copy; the second save is refused once and tried again.
    await a.fill("#etxSubject", "Quote {quote #} for {customer} <img src=x onerror=window.__etx=1>");
    await a.locator("#etxBody").focus();
    await a.locator("#etxMsg", { hasText: "Saved - the next quote email uses it." }).waitFor();
    await b.click("#etxChips [data-kind=invoice]");
    await b.fill("#etxSubject", "Invoice {invoice #} for {customer}");
    await b.locator("#etxBody").focus();
    await b.locator("#etxMsg", { hasText: "Saved - the next invoice email uses it." }).waitFor();
    const doc = stored();
    assert.equal(doc.quote.subject, "Quote {quote #} for {customer} <img src=x onerror=window.__etx=1>");
    assert.equal(doc.quote.body, "", "the standard message is stored empty");
    assert.equal(doc.invoice.subject, "Invoice {invoice #} for {customer}");
    assert.equal(doc.by, "Admin");
    // Both chips say "yours" in the window that saved second.
    await b.locator("#etxChips [data-kind=quote] .pill", { hasText: "yours" }).waitFor();
    assert.equal(await b.locator("#etxChips [data-kind=invoice] .pill").count(), 1);
    assert.equal(await b.locator("#etxChips [data-kind=po] .pill").count(), 0);
  });

  await t.test("the live example, as text, and a fill-in button", async () => {
    await a.locator("#etxChips [data-kind=quote]").click();
    assert.equal(await a.textContent("#etxExSubject"), "Quote Q-26-0142 for Maple Street Dental <img src=x onerror=window.__etx=1>");
    assert.equal(await a.evaluate(() => window.__etx), undefined);
    await a.locator("#etxBody").click();
    await a.locator("#etxBody").press("Control+End");
    await a.click("#etxFills [data-fill='valid until']");
    await a.locator("#etxMsg", { hasText: "Saved - the next quote email uses it." }).waitFor();
    await waitFor(() => stored().quote.body.endsWith("{signature}{valid until}"), 5000, "the fill-in saved");
    assert.match(await a.textContent("#etxExBody"), /January 31, 2027\n$/);
  });

  await t.test("reminders on keep who turned them on", async () => {
    await b.click("#etxChips [data-kind=invoice]");
    await b.check("#remOn");
    await b.locator("#remMsg", { hasText: "\u{1F4BE} Saved - reminders are on." }).waitFor();
    const on = stored().reminders;
    assert.deepEqual([on.on, on.every, on.for, on.by], [true, 7, 90, "Admin"]);
    assert.ok(on.since);
    await b.selectOption("#remEvery", "14");
    await b.locator("#remMsg", { hasText: "reminders are on" }).waitFor();
    await waitFor(() => stored().reminders.every === 14, 5000, "every saved");
    assert.equal(stored().reminders.since, on.since);
    assert.equal(stored().quote.body.endsWith("{valid until}"), true, "the other window's change is kept");
    await b.uncheck("#remOn");
    await b.locator("#remMsg", { hasText: "\u{1F4BE} Saved - reminders are off." }).waitFor();
    assert.deepEqual([stored().reminders.since, stored().reminders.by], ["", ""]);
  });

  await t.test("back to the standard message", async () => {
    a.once("dialog", (d) => {
      assert.equal(d.message(), "Go back to the standard subject and message for quotes?");
      d.accept();
    });
    await a.click("#etxBack");
    await a.locator("#etxStandard", { hasText: "Showing the standard message" }).waitFor();
    assert.deepEqual(stored().quote, { subject: "", body: "" });
    assert.equal(await a.inputValue("#etxSubject"), "Quote {quote #} - {quote name} from {company}");
  });

  await t.test("without the change right on Company Info the page is view only", async () => {
    await b.evaluate(() => {
      WD_ME = Object.assign({}, WD_ME, { admin: false, perm: { company: { see: true } } });
      render();
    });
    await b.locator(".viewonly").waitFor();
    assert.equal(await b.locator("#etxSubject").isDisabled(), true);
    assert.equal(await b.locator("#etxBody").isDisabled(), true);
    assert.equal(await b.locator("#remOn").isDisabled(), true);
    assert.equal(await b.locator("#etxFills").count(), 0);
    assert.deepEqual([...a.errors, ...b.errors], []);
  });
});
