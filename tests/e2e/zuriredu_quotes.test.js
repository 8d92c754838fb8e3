// The office's Quotes tab in a real browser against the real dispatch program: a quote written,
// saved and marked sent (asking about the line without a price); a call made from it waits on
// Quotes and comes off to Unassigned once the customer accepted; a call saved into a new quote;
// a quote linked to a work order from the call screen; and the quote e-mailed through the outbox,
// with the test playing the office PC's sender.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice, fakeSender } = require("./support.js");

const PW = "quotes-e2e-first";
const YY = String(new Date().getFullYear()).slice(-2);

function write(dataDir, rel, text) {
  fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dataDir, rel), text);
}
const readJSON = (dataDir, rel) => JSON.parse(fs.readFileSync(path.join(dataDir, rel), "utf8"));

test("the office's quotes", { timeout: 280000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-quotes-e2e-", PW);
  const box = path.join(dataDir, "zuriredu", "mailout");
  fs.mkdirSync(box, { recursive: true });
  const sender = fakeSender(box);
  t.after(() => clearInterval(sender.timer));
  const { page } = await newPage(browser);
  const asked = [];
  page.on("dialog", (d) => {
    asked.push(d.message());
    d.accept(d.type() === "prompt" ? "" : undefined);
  });
  await signInOffice(page, prog.url, PW);
  write(dataDir, "systems/acme.json", JSON.stringify({ id: "acme", customer: "Acme Dental", site: "North", custType: "Commercial",
    sigCard: { contact: { name: "Dana Ruiz", email: "dana@acme.test" } } }));
  write(dataDir, "zuriredu/orders/o26-2001.json", JSON.stringify({ id: "o26-2001", no: "26-2001", systemId: "acme", status: "new",
    type: "Lockout", created: "2026-03-02T15:00:00Z", caller: { name: "Dana" }, history: [] }));
  await page.reload();
  await page.waitForFunction(() => typeof sysById === "function" && sysById("acme") && QL.loaded);
  const notices = page.locator("#toasts");
  const quoteFile = (id) => readJSON(dataDir, "zuriredu/quotes/" + id + ".json");
  const orderFile = (id) => readJSON(dataDir, "zuriredu/orders/" + id + ".json");
  const first = "Q-" + YY + "-1000";
  let callId = "";

  await t.test("write, save and mark sent; a call from it waits on Quotes until the customer accepts", async () => {
    await page.evaluate(() => {
      data.ds = Object.assign({}, data.ds, { sales: ["Lee", "Max"] });
      showTab("quotes");
    });
    await page.click("#qlNew");
    await page.fill("#qeFind", "acme");
    await page.click('#qeCust a[data-sys="acme"]');
    await page.fill("#qeName", "Front doors");
    // The sales people picker: one drop-down per name, "+" for another while a name is left.
    await page.selectOption('#qeSales select[data-sales="0"]', "Lee");
    await page.click("#qeSalesAdd");
    assert.deepEqual(await page.locator('#qeSales select[data-sales="1"] option').allTextContents(), ["\u2014 Pick a sales person \u2014", "Max"]);
    await page.selectOption('#qeSales select[data-sales="1"]', "Max");
    assert.equal(await page.locator("#qeSalesAdd").count(), 0, "no name left to add");
    await page.fill("#qeTitle", "Rekey the front doors");
    const row = (n) => page.locator('#qeLines tr[data-line="' + n + '"]');
    await row(0).locator(".qetext").fill("Rekey cylinder");
    await row(0).locator(".qeqty").fill("2.5");
    await row(0).locator(".qeprice").fill("19.99");
    await page.locator("#qeTotals", { hasText: "Subtotal $49.98 \u00B7 Sales tax $4.12 \u00B7 Total $54.10" }).waitFor();
    await page.click("#qeAddLine");
    await row(1).locator(".qetext").fill("Site visit");
    await page.click("#qeSave");
    await notices.getByText("Quote " + first + " saved - $54.10.").waitFor();
    assert.equal(quoteFile(first).status, "draft");
    assert.equal(quoteFile(first).lines[0].amount, 4998);
    assert.deepEqual(quoteFile(first).sales, ["Lee", "Max"]);

    await page.click("#qeMarkSent");
    await waitFor(() => quoteFile(first).status === "sent", 15000, "marked sent");
    assert.ok(asked.includes("1 line has no price ($0.00). Continue?"), asked.join(" | "));

    await page.click("#qeMakeCall");
    await page.locator("#main", { hasText: "New call" }).first().waitFor();
    await notices.getByText("New call from quote " + first, { exact: false }).waitFor();
    await page.selectOption('#main select[name="type"]', "Lockout");
    await page.click('#main button:has-text("Save call")');
    await waitFor(() => page.evaluate(() => WCALL.state() && WCALL.state().d.id), 15000, "the call saved");
    callId = await page.evaluate(() => WCALL.state().d.id);
    await waitFor(() => fs.existsSync(path.join(dataDir, "zuriredu/orders", callId + ".json")) && orderFile(callId).quoteWait === true, 20000, "the call on Quotes");
    await waitFor(() => quoteFile(first).orderId === callId, 20000, "the quote linked to the call");
    assert.equal(orderFile(callId).quoteAutoLane, first);

    await page.evaluate(() => showTab("board"));
    await page.evaluate((id) => qeOpen(id), first);
    await page.click("#qeAccepted");
    await waitFor(() => quoteFile(first).status === "accepted", 15000, "accepted");
    await waitFor(() => orderFile(callId).quoteWait === undefined && orderFile(callId).quoteReleased === first, 30000, "the call off Quotes");
    const o = orderFile(callId);
    assert.equal(o.tech, "");
    assert.match(o.history.at(-1).note, /^Quote Q-\d\d-1000 accepted - off Quotes to Unassigned, ready to schedule$/);
  });

  await t.test("a call saved into a new quote fills the editor", async () => {
    await page.evaluate(() => {
      QE.open = false;
      HOOKS.newCall();
    });
    await page.fill('#main input[name="custLook"]', "Acme");
    await page.locator("#main .lookresults li.lookrow", { hasText: "Acme Dental" }).first().click();
    await page.fill('#main input[name="caller.name"]', "Dana");
    await page.selectOption('#main select[name="type"]', "Lockout");
    await page.fill('#main textarea[name="notes"]', "Quote a master key system");
    await page.click('#main button:has-text("Save call and make quote")');
    await page.locator("#qeForCall").waitFor({ timeout: 15000 });
    assert.equal(await page.inputValue("#qeTitle"), "Quote a master key system");
    await page.locator("#qeCust", { hasText: "Acme Dental" }).waitFor();
    await notices.getByText(/^Call #\S+ saved under .* Quotes on the board/).waitFor();
  });

  await t.test("a quote linked to a work order from the call screen", async () => {
    await page.evaluate(() => {
      QE.dirty = false;
      QE.open = false;
      openOrder("o26-2001");
    });
    await page.click("#qlinkOpen");
    await page.locator('#qlinkDialog [data-quote="' + first + '"]').click();
    await notices.getByText("Quote " + first + " linked to work order #26-2001.").waitFor();
    assert.equal(quoteFile(first).orderId, "o26-2001");
  });

  await t.test("the quote e-mailed through the outbox", async () => {
    await page.evaluate((id) => qeOpen(id), first);
    await page.click("#qeEmail");
    const win = page.locator("dialog.wmail");
    await win.getByText(/^Sent from office@shop.test/).waitFor({ timeout: 20000 });
    assert.equal(await win.getByLabel("To").inputValue(), "dana@acme.test");
    sender.sending = false;
    await win.getByRole("button", { name: "Send" }).click();
    await win.getByText(/^\u23F3 Sending\u2026 Tessary Rovarin on the office PC sends it in a few seconds/).waitFor();
    sender.sending = true;
    await notices.getByText("\u2709\uFE0F Quote " + first + " emailed to dana@acme.test from office@shop.test.").waitFor({ timeout: 60000 });
    const job = sender.jobs.at(-1);
    assert.equal(job.kind, "quote");
    assert.equal(job.quote, first);
    assert.equal(job.files[0].name, first + ".pdf");
    assert.ok(fs.existsSync(path.join(box, job.files[0].file)));
  });
  await t.test("an accepted quote nobody acted on marks the badge, the list and the conversions", async () => {
    write(dataDir, "zuriredu/quotes/Q-26-0007.json", JSON.stringify({ id: "Q-26-0007", no: "Q-26-0007", status: "accepted", total: 12345,
      cust: { name: "Pine Bakery" }, created: "2026-01-05T15:00:00Z", updated: "2026-01-06T15:00:00Z",
      history: [{ at: "2026-01-06T15:00:00Z", status: "accepted", by: "Ann", note: "Accepted" }] }));
    await page.evaluate(() => {
      QE.dirty = false;
      QE.open = false;
      ui.quoteView = "quotelist";
      showTab("quotes");
    });
    await page.locator("#tabCount-quotes", { hasText: "\u26A0 1" }).waitFor({ timeout: 30000 });
    assert.match(await page.getAttribute("#tabCount-quotes", "title"), /1 accepted quote waiting more than 2 work days for a work order or purchase order$/);
    await page.locator("#qlStale", { hasText: "\u26A0 1 accepted quote has waited more than 2 work days for a work order or purchase order - shown in red." }).waitFor();
    await page.click('#qlStale button:has-text("Show the accepted quotes")');
    await page.locator('#qlTable tr.bad[data-quote="Q-26-0007"]').waitFor();
    assert.match(await page.textContent("#qlSum"), /^2 quotes \u00B7 \$177\.55$/);
    await page.click('.quoteviews [data-view="quoteconv"]');
    await page.click('.qcperiods [data-period="all"]');
    await page.locator("#qcCards", { hasText: "Accepted - not invoiced yet2" }).waitFor();
    await page.locator('#qcQuotes tr[data-quote="Q-26-0007"]', { hasText: "Accepted - not invoiced yet" }).waitFor();
  });
  assert.deepEqual(page.errors, []);
});
