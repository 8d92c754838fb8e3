// The accounting posting screens against the real dispatch program: "Post to QuickBooks" writes the
// invoice job and the list shows it waiting; a result file of the sync program flips it to posted
// after the revision poll, with its change line; a ledger customer's name shows as text; and a
// settings save retries over another client's saves.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "qb-e2e-first";

function put(dataDir, rel, value) {
  const p = path.join(dataDir, rel);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.writeFileSync(p, typeof value === "string" ? value : JSON.stringify(value));
}

test("posting invoices to QuickBooks", { timeout: 200000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-qb-", PW);
  const { page } = await newPage(browser);
  page.on("dialog", (d) => d.accept());
  await signInOffice(page, prog.url, PW);
  const qb = (rel) => path.join("zuriredu/quickbooks", rel);
  put(dataDir, "systems/site1.json", { id: "site1", customer: "Acme Corp", updated: "2026-03-01T00:00:00Z" });
  put(dataDir, "zuriredu/orders/W1001.json", {
    id: "W1001", no: "5001", systemId: "site1", status: "done", cust: { name: "Acme Corp" },
    invoice: { no: "26-1001", date: "2026-03-05T16:00:00Z", taxable: true, subtotal: 10000, tax: 825, total: 10825,
      lines: [{ cat: "labor", text: "Rekey", qty: 1, price: 10000 }] },
  });
  put(dataDir, "systems/site2.json", { id: "site2", customer: "Oak Ridge Plaza", updated: "2026-03-01T00:00:00Z" });
  // Two job sites billed to one property company.
  for (const id of ["site3", "site4"]) {
    put(dataDir, "systems/" + id + ".json", { id, customer: "Elm Storage " + id, thirdParty: true, billTo: { name: "Property Group" }, updated: "2026-03-01T00:00:00Z" });
  }
  put(dataDir, "zuriredu/orders/W1002.json", {
    id: "W1002", no: "5002", systemId: "site2", status: "done", cust: { name: "Oak Ridge Plaza" },
    invoice: { no: "26-1002", date: "2026-03-04T16:00:00Z", subtotal: 5000, tax: 0, total: 5000, lines: [{ cat: "labor", text: "Rekey", qty: 1, price: 5000 }] },
  });
  put(dataDir, "zuriredu/orders/W1003.json", {
    id: "W1003", no: "5003", systemId: "site1", status: "done", cust: { name: "Acme Corp" },
    invoice: { no: "26-1003", date: "2026-03-03T16:00:00Z", taxable: true, taxRate: 0.0825, subtotal: 2000, tax: 165, total: 2165,
      lines: [{ cat: "key", text: "KW1 Blank", qty: 2, price: 1000 }] },
  });
  put(dataDir, "zuriredu/paid/W1003.json", { method: "check", checkNo: "1042", date: "2026-03-06", amount: 2165, by: "Sam (phone)" });
  put(dataDir, "zuriredu/parts.json", { labor: [{ id: "l1", name: "Rekey", price: 5000 }], parts: [], hidden: [] });
  put(dataDir, qb("customers.json"), { customers: [{ listID: "80-5", fullName: "Oak Ridge Mgmt", balance: 0.285 }, { listID: "80-6", fullName: "Zed Co" }] });
  put(dataDir, qb("status.json"), { provider: "qbd", lastCheckIn: new Date().toISOString(), company: "Shop", product: "QuickBooks Pro" });
  put(dataDir, qb("links.json"), { "sys:site1": { listID: "80-1", fullName: "<img src=x onerror=window.__xss=1>" } });
  put(dataDir, qb("settings.json"), { cat: { labor: { fullName: "Labor" } }, tax: { "8.25": { fullName: "Travis" } } });
  put(dataDir, qb("items.json"), {
    items: [{ listID: "I-1", fullName: "Labor", type: "Service" }, { listID: "I-2", fullName: "Keys", type: "NonInventory" },
      { listID: "T-1", fullName: "Travis", type: "SalesTax", taxRate: 8.3 }, { listID: "I-4", fullName: "Misc" },
      { listID: "T-2", fullName: "County", type: "SalesTax" }],
    paymentMethods: [{ listID: "P-1", name: "Check", type: "Check" }],
  });

  await page.reload();
  await page.waitForFunction(() => typeof QB !== "undefined" && QB.loaded && typeof orderById === "function" && !!orderById("W1001"));
  // The purchase orders load in the background and draw the counters again: done before a badge is set by hand.
  await page.waitForFunction(() => POT.loaded && POW.map !== null && !POT.loading && !POW.loading);

  await t.test("Post to QuickBooks writes the job and the list shows it waiting", async () => {
    // The tab is named by its label; its count badge shows beside it and says itself as the description.
    await page.evaluate(() => {
      const badge = document.querySelector('#tabs [data-count="invoices"]');
      badge.textContent = "2";
      badge.hidden = false;
    });
    const tab = page.getByRole("tab", { name: "Invoices", exact: true });
    assert.equal(await tab.getAttribute("aria-selected"), "false");
    // The badge element itself, not its text: the app's own count may redraw it meanwhile.
    assert.equal(await tab.evaluate((b) => document.getElementById(b.getAttribute("aria-describedby"))?.dataset.count), "invoices");
    await tab.click();
    assert.equal(await tab.getAttribute("aria-selected"), "true");
    // The tab opens on the statistics; the posting list is its own folder tab.
    await page.click('#invViews button[data-view="qb"]');
    const row = page.locator('#qbList tr[data-id="W1001"]');
    await row.waitFor();
    assert.match(await row.innerText(), /Ready to post/);
    assert.match(await row.innerText(), /<img src=x onerror=window.__xss=1>/, "the ledger's name shows as text");
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    await row.locator("button", { hasText: "Review & post" }).click();
    await page.click("#qbPostOne");
    await waitFor(() => fs.existsSync(path.join(dataDir, qb("outbox/invoice-W1001.json"))), 15000, "the invoice job");
    const job = JSON.parse(fs.readFileSync(path.join(dataDir, qb("outbox/invoice-W1001.json")), "utf8"));
    assert.equal(job.refNumber, "26-1001");
    assert.equal(job.total, 108.25);
    await page.locator("#main .chips button", { hasText: "Waiting" }).click();
    await page.locator('#qbList tr[data-id="W1001"]', { hasText: "Waiting for QuickBooks" }).waitFor();
    // On a phone each invoice is a card naming its cells, without the heading row above them.
    await page.setViewportSize({ width: 390, height: 800 });
    await page.locator("body.phone").waitFor({ state: "attached" });
    assert.equal(await page.locator("#qbList tr").first().isVisible(), false);
    assert.equal(await page.locator('#qbList tr[data-id="W1001"] td[data-label="Total"]').count(), 1);
    await page.setViewportSize({ width: 1280, height: 900 });
  });

  await t.test("the Invoices tab's folder tab carries the count of invoices to see to and is remembered", async () => {
    const tab = page.locator('#invViews button[data-view="qb"]');
    assert.match(await tab.innerText(), /^\u{1F9FE} Post to QuickBooks\s*2$/u, "the unlinked and the unmatched invoice");
    await tab.click();
    assert.equal(await page.evaluate(() => localStorage.getItem("wdInvView")), JSON.stringify("qb"));
  });

  await t.test("the review matches a line's item, warns of a tax rate that differs and tells how the field payment posts", async () => {
    await page.evaluate(() => shell.qbOpen("review", "W1003"));
    const review = page.locator("#qbReview");
    await review.waitFor();
    assert.equal(await review.locator("#qbFieldPay").innerText(), "\u{1F4B5} Paid in the field - check #1042 on March 6, 2026 (Sam (phone)). " +
      "Posts to QuickBooks as a payment (Check) into Undeposited Funds, applied to this invoice, so it shows paid.");
    assert.match(await review.locator("table.invtable").innerText(), /KW1 Blank[\s\S]*\$20\.00[\s\S]*Sales tax \(8\.25%\)\s*\$1\.65[\s\S]*Total\s*\$21\.65/);
    assert.equal(await review.locator("#qbTaxWarn").innerText(), "That QuickBooks item is 8.3%, not 8.25% - the totals won't match.");
    assert.match(await review.locator("#qbProblems").innerText(), /Match "KW1 Blank" \(Keys\) to a QuickBooks item\./);
    assert.equal(await review.locator("#qbPostOne").isDisabled(), true);
    const line = review.locator('select[data-line="key|kw1 blank"]');
    assert.equal(await line.locator("option").first().innerText(), "\u2014 pick a QuickBooks item \u2014");
    // An item the ledger sent without a type or a rate shows a dash for it.
    assert.equal(await line.locator('option[value="I-4"]').innerText(), "Misc \u00b7 \u2014");
    assert.equal(await review.locator('select[name="qbReviewTax"] option[value="T-2"]').innerText(), "County \u00b7 \u2014");
    assert.equal(await review.locator('select[name="qbReviewTax"] option[value="T-1"]').innerText(), "Travis \u00b7 8.3%");
    // The review is one of the app's sheets: a card over the dimmed screen, not the whole window.
    const box = await review.locator(".card").first().boundingBox();
    assert.ok(box.width < 1000 && box.x > 0, JSON.stringify(box));
    assert.equal(await review.evaluate((e) => getComputedStyle(e).backgroundColor), "rgba(0, 0, 0, 0.35)");
    await line.selectOption("I-2");
    const stored = () => JSON.parse(fs.readFileSync(path.join(dataDir, qb("settings.json")), "utf8"));
    await waitFor(() => ((stored().items || {})["key|kw1 blank"] || {}).listID === "I-2", 15000, "the line's item saved");
    await page.waitForFunction(() => document.getElementById("qbPostOne") && !document.getElementById("qbPostOne").disabled);
    assert.equal(await page.locator("#qbProblems").count(), 0);
    await page.keyboard.press("Escape");
    await review.waitFor({ state: "detached" });
  });

  await t.test("an unlinked customer is linked from the list, and a new one is asked for", async () => {
    await page.locator("#main .chips button", { hasText: "To post" }).click();
    await page.locator('#qbList button[data-qblink="W1002"]').click();
    const picker = page.locator("#qbPicker");
    await picker.locator("button", { hasText: "+ Not in QuickBooks - create a new customer" }).click();
    await picker.locator('input[name="qbNew-name"]').fill("x".repeat(42));
    await picker.locator("#qbCreate").click();
    await page.getByText("QuickBooks customer names can be 41 characters at most.").first().waitFor();
    assert.equal(fs.existsSync(path.join(dataDir, qb("outbox/customer-sys-site2.json"))), false, "nothing sent");
    await picker.locator('input[name="qbNew-name"]').fill("Oak Ridge Plaza");
    await picker.locator("#qbCreate").click();
    await waitFor(() => fs.existsSync(path.join(dataDir, qb("outbox/customer-sys-site2.json"))), 15000, "the customer job");
    await page.locator('#qbList tr[data-id="W1002"]', { hasText: "Creating in QuickBooks\u2026" }).waitFor({ timeout: 15000 });
    fs.rmSync(path.join(dataDir, qb("outbox/customer-sys-site2.json")));
    await loadQuiet(page);
    await page.evaluate(() => shell.qbLinkPicker("sys:site2", orderById("W1002")));
    const pick = page.locator("#qbPicker .row", { hasText: "Oak Ridge Mgmt" });
    assert.match(await pick.innerText(), /\$0\.29/, "the open balance in cents by the decimal rule");
    // A link that isn't saved is never told as made, and the picker stays open.
    const linksFile = path.join(dataDir, qb("links.json"));
    const links = fs.readFileSync(linksFile, "utf8");
    fs.writeFileSync(linksFile, "{damaged");
    await pick.locator("button", { hasText: "Link" }).click();
    await page.getByText("Couldn't save the link: The customer links (links.json) couldn't be read - nothing was changed.").first().waitFor();
    assert.equal(await page.getByText("Linked to Oak Ridge Mgmt in QuickBooks.").count(), 0);
    assert.equal(await page.locator("#qbPicker").count(), 1);
    fs.writeFileSync(linksFile, links);
    await pick.locator("button", { hasText: "Link" }).click();
    await page.getByText("Linked to Oak Ridge Mgmt in QuickBooks.").first().waitFor();
    await waitFor(() => {
      const links = JSON.parse(fs.readFileSync(path.join(dataDir, qb("links.json")), "utf8"));
      return links["sys:site2"] && links["sys:site2"].listID === "80-5";
    }, 15000, "the link saved");
  });

  await t.test("the open customer's strip shows its ledger link", async () => {
    await page.evaluate(() => {
      openCustomer("site2");
      showTab("customers");
    });
    await page.locator("#custStrip #qbChip", { hasText: "QB: Oak Ridge Mgmt" }).waitFor({ timeout: 15000 });
  });

  await t.test("ticks: a filter that hides the invoice drops it; posting the ticked ones asks with their count and total", async () => {
    await loadQuiet(page);
    await page.click('#tabs [data-tab="invoices"]');
    await page.locator("#main .chips button", { hasText: "To post" }).click();
    await page.locator('#qbList tr[data-id="W1003"] input[type="checkbox"]').check();
    assert.equal(await page.locator("#qbPostSel").innerText(), "Post selected to QuickBooks (1)");
    await page.locator("#main .chips button", { hasText: "Waiting" }).click();
    await page.locator("#main .chips button", { hasText: "To post" }).click();
    assert.equal(await page.locator('#qbList tr[data-id="W1003"] input[type="checkbox"]').isChecked(), false);
    assert.equal(await page.locator("#qbPostSel").isDisabled(), true);
    assert.equal(await page.locator("#qbPostSel").getAttribute("title"), "Tick the invoices to post first");
    await page.locator("#main button", { hasText: "Select all ready (2)" }).click();
    await page.evaluate(() => {
      window.__asked = [];
      window.__confirm = window.confirm;
      window.confirm = (m) => (window.__asked.push(m), false);
    });
    await page.click("#qbPostSel");
    assert.deepEqual(await page.evaluate(() => window.__asked), ["Post 2 invoices ($71.65) to QuickBooks?"]);
    await page.evaluate(() => (window.confirm = window.__confirm));
    assert.equal(fs.existsSync(path.join(dataDir, qb("outbox/invoice-W1002.json"))), false, "nothing sent without the yes");
    await page.locator("#main button", { hasText: "Clear selection" }).click();
  });

  await t.test("a Bill To company linked once serves every job site billed to it", async () => {
    const bt = await page.evaluate(() => sysBtId(sysById("site3")));
    assert.ok(bt);
    const links = JSON.parse(fs.readFileSync(path.join(dataDir, qb("links.json")), "utf8"));
    links["billto:" + bt] = { listID: "80-9", fullName: "Property Group (ledger)" };
    put(dataDir, qb("links.json"), links);
    await loadQuiet(page);
    assert.deepEqual(await page.evaluate(() => [qbSysKey(sysById("site3")), qbSysKey(sysById("site4"))]), ["billto:" + bt, "billto:" + bt]);
    await page.evaluate(() => {
      openCustomer("site4");
      showTab("customers");
    });
    const chip = page.locator("#custStrip #qbChip", { hasText: "QB: Property Group (ledger) (Bill To)" });
    await chip.waitFor({ timeout: 15000 });
    assert.match(await chip.getAttribute("title"), /^QuickBooks customer this customer's invoices post to \(through its Bill To company Property Group\) - click to change$/);
  });

  await t.test("a result of the sync program flips it after the poll, with its change line", async () => {
    fs.rmSync(path.join(dataDir, qb("outbox/invoice-W1001.json")));
    put(dataDir, qb("results/invoice-W1001.json"), { status: "posted", qbRefNumber: "26-1001", txnID: "T1", qbTotal: 108.25, qbTax: 8.25 });
    await page.click('#tabs [data-tab="invoices"]');
    await page.locator("#main .chips button", { hasText: "Unpaid" }).click({ timeout: 30000 });
    await page.locator('#qbList tr[data-id="W1001"]', { hasText: "In QuickBooks \u00b7 unpaid" }).waitFor({ timeout: 30000 });
    await page.getByText("Invoice 26-1001 (Acme Corp) is now in QuickBooks").first().waitFor({ timeout: 15000 });
    // A posted invoice's review says where it is and offers no item choices and no posting.
    await page.locator('#qbList tr[data-id="W1001"] button', { hasText: "Details" }).click();
    const review = page.locator("#qbReview");
    assert.equal(await review.locator("#qbReviewStatus").innerText(),
      "In QuickBooks as invoice #26-1001 \u00b7 QuickBooks total $108.25 (tax $8.25)\nIn QuickBooks \u00b7 unpaid");
    assert.equal(await review.locator("select").count(), 0);
    assert.equal(await review.locator("#qbPostOne").count(), 0);
    await review.locator("button", { hasText: "Close" }).click();
  });

  await t.test("the integration settings save a section's item and clear the start date", async () => {
    await page.evaluate(() => {
      ui.settingsPage = "integration";
      showTab("settings");
    });
    const keys = page.locator('select[name="qbCat-key"]');
    await keys.waitFor();
    assert.match(await page.locator("#main").innerText(), /QuickBooks rate is 8.3%/);
    await keys.selectOption("I-2");
    const stored = () => JSON.parse(fs.readFileSync(path.join(dataDir, qb("settings.json")), "utf8"));
    await waitFor(() => (stored().cat.key || {}).listID === "I-2", 15000, "the Keys item saved");
    assert.equal(stored().cat.labor.fullName, "Labor", "the other sections stay");
    const fold = page.locator("#qbPricing");
    assert.match(await fold.locator("summary").innerText(), /^Items in Pricing \(2 - optional, overrides the section\)$/);
    await fold.locator("summary").click();
    assert.match(await fold.innerText(), /Keys \u00b7 kw1 blank \(typed on an invoice\)/);
    await fold.locator('select[data-item="labor|rekey"]').selectOption("I-1");
    await waitFor(() => ((stored().items || {})["labor|rekey"] || {}).listID === "I-1", 15000, "the price list entry's item saved");
    assert.equal(stored().items["key|kw1 blank"].listID, "I-2", "the typed name's item stays");
    assert.equal(await page.locator("#qbPricing").getAttribute("open"), "", "the fold-out stays open after the save");
    assert.match(await page.locator("#qbSyncTable").innerText(), /QuickBooks\s+QuickBooks Pro \u00b7 Shop[\s\S]*Customer \/ item lists\s+\u2014/);
    assert.equal(await page.locator("#qbSetup").count(), 0, "no setup steps once it checked in");
    await page.fill('input[name="qbCutover"]', "2026-01-01");
    await page.dispatchEvent('input[name="qbCutover"]', "change");
    await waitFor(() => stored().cutover === "2026-01-01", 15000, "the start date saved");
    await loadQuiet(page);
    await page.evaluate(() => render());
    await page.fill('input[name="qbCutover"]', "");
    await page.dispatchEvent('input[name="qbCutover"]', "change");
    await waitFor(() => !("cutover" in stored()), 15000, "the start date cleared");
    // Before the sync program ever checks in, the connection card gives the setup steps.
    put(dataDir, qb("status.json"), { provider: "qbd" });
    await loadQuiet(page);
    await page.evaluate(() => render());
    assert.match(await page.locator("#qbConnCard").innerText(), /isn't connected yet[\s\S]*Setting up the sync \(once\):[\s\S]*Start with Windows/);
    assert.equal(await page.locator("#qbSyncTable").count(), 0);
    put(dataDir, qb("status.json"), { provider: "qbd", lastCheckIn: new Date().toISOString(), company: "Shop", product: "QuickBooks Pro" });
    // Before the ledger's lists arrive the item, tax and payment cards warn and offer no choices.
    const items = fs.readFileSync(path.join(dataDir, qb("items.json")), "utf8");
    put(dataDir, qb("items.json"), {});
    await loadQuiet(page);
    await page.evaluate(() => render());
    const main = await page.locator("#main").innerText();
    assert.match(main, /The QuickBooks item list hasn't come in from the server yet - it arrives at the first sync\./);
    assert.match(main, /The QuickBooks sales tax items haven't come in from the server yet\./);
    assert.match(main, /The QuickBooks payment methods haven't come in from the server yet - click Refresh QuickBooks lists above\./);
    assert.equal(await page.locator('#main select[name^="qbCat-"], #main select[name^="qbTax-"], #main select[name^="qbPay-"]').count(), 0);
    put(dataDir, qb("items.json"), items);
    await loadQuiet(page);
  });

  await t.test("a settings save retries over another client's save and gives up after three conflicts", async () => {
    // Another client saves once between this page's load and its save: the save goes through.
    const other = async (body) => {
      const rev = (await (await fetch(prog.url + "/api/qb", { headers: { Cookie: cookie } })).json()).settingsRev;
      return fetch(prog.url + "/api/qb/settings", { method: "PUT", headers: { Cookie: cookie, "X-WDL": "1", "Content-Type": "application/json" },
        body: JSON.stringify({ rev, data: body }) });
    };
    const cookie = (await page.context().cookies()).map((c) => c.name + "=" + c.value).join("; ");
    await loadQuiet(page);
    assert.equal((await other({ cutover: "2026-01-01", cat: { labor: { fullName: "Labor" } } })).status, 200);
    await page.evaluate(() => saveQBSettings((s) => (s.tax["7"] = { fullName: "T7" }), "saved"));
    await waitFor(() => {
      const s = JSON.parse(fs.readFileSync(path.join(dataDir, qb("settings.json")), "utf8"));
      return s.tax && s.tax["7"] && s.cutover === "2026-01-01";
    }, 15000, "the save kept the other client's change");

    // Every try meets a newer save: the page gives up with the sentence.
    await loadQuiet(page);
    await page.evaluate(() => {
      window.__put = 0;
      const orig = window.fetch;
      window.fetch = async (url, o) => {
        if (String(url).includes("/api/qb/settings") && o && o.method === "PUT") {
          window.__put++;
          const cur = await (await orig("/api/qb")).json();
          await orig("/api/qb/settings", { method: "PUT", headers: { "X-WDL": "1", "Content-Type": "application/json" },
            body: JSON.stringify({ rev: cur.settingsRev, data: cur.settings }) });
        }
        return orig(url, o);
      };
      saveQBSettings((s) => (s.tax["6"] = { fullName: "T6" }), "saved");
    });
    await page.getByText("Another computer kept changing the QuickBooks settings - try again.").first().waitFor({ timeout: 15000 });
    assert.equal(await page.evaluate(() => window.__put), 3);
  });

  await t.test("a taxable invoice's review opens before any settings were saved", async () => {
    const file = path.join(dataDir, qb("settings.json"));
    const saved = fs.readFileSync(file, "utf8");
    fs.rmSync(file);
    await loadQuiet(page);
    await page.evaluate(() => shell.qbOpen("review", "W1003"));
    const review = page.locator("#qbReview");
    await review.waitFor();
    assert.match(await review.locator("#qbProblems").innerText(), /Pick the QuickBooks sales tax item for the 8\.25% rate\./);
    assert.equal(await review.locator('select[name="qbReviewTax"] option').first().innerText(), "\u2014 pick the QuickBooks sales tax item \u2014");
    assert.deepEqual(page.errors, []);
    await page.keyboard.press("Escape");
    fs.writeFileSync(file, saved);
  });
});

async function loadQuiet(page) {
  await page.evaluate(async () => {
    while (QB.loading) await new Promise((r) => setTimeout(r, 50));
    await loadQB(true);
  });
}
