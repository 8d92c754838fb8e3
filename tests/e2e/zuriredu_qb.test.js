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
  put(dataDir, "zuriredu/orders/W1002.json", {
    id: "W1002", no: "5002", systemId: "site2", status: "done", cust: { name: "Oak Ridge Plaza" },
    invoice: { no: "26-1002", date: "2026-03-04T16:00:00Z", subtotal: 5000, tax: 0, total: 5000, lines: [{ cat: "labor", text: "Rekey", qty: 1, price: 5000 }] },
  });
  put(dataDir, qb("customers.json"), { customers: [{ listID: "80-5", fullName: "Oak Ridge Mgmt" }, { listID: "80-6", fullName: "Zed Co" }] });
  put(dataDir, qb("status.json"), { provider: "qbd", lastCheckIn: new Date().toISOString(), company: "Shop", product: "QuickBooks Pro" });
  put(dataDir, qb("links.json"), { "sys:site1": { listID: "80-1", fullName: "<img src=x onerror=window.__xss=1>" } });
  put(dataDir, qb("settings.json"), { cat: { labor: { fullName: "Labor" } }, tax: { "8.25": { fullName: "Travis" } } });
  put(dataDir, qb("items.json"), {
    items: [{ listID: "I-1", fullName: "Labor", type: "Service" }, { listID: "I-2", fullName: "Keys", type: "NonInventory" },
      { listID: "T-1", fullName: "Travis", type: "SalesTax", rate: 8.3 }],
    paymentMethods: [{ listID: "P-1", name: "Check", type: "Check" }],
  });

  await page.reload();
  await page.waitForFunction(() => typeof QB !== "undefined" && QB.loaded && typeof orderById === "function" && !!orderById("W1001"));

  await t.test("Post to QuickBooks writes the job and the list shows it waiting", async () => {
    await page.click('#tabs [data-tab="invoices"]');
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
    await page.locator("#qbPicker .row", { hasText: "Oak Ridge Mgmt" }).locator("button", { hasText: "Link" }).click();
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

  await t.test("a result of the sync program flips it after the poll, with its change line", async () => {
    fs.rmSync(path.join(dataDir, qb("outbox/invoice-W1001.json")));
    put(dataDir, qb("results/invoice-W1001.json"), { status: "posted", qbRefNumber: "26-1001", txnID: "T1" });
    await page.click('#tabs [data-tab="invoices"]');
    await page.locator("#main .chips button", { hasText: "Unpaid" }).click({ timeout: 30000 });
    await page.locator('#qbList tr[data-id="W1001"]', { hasText: "In QuickBooks \u00b7 unpaid" }).waitFor({ timeout: 30000 });
    await page.getByText("Invoice 26-1001 (Acme Corp) is now in QuickBooks").first().waitFor({ timeout: 15000 });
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
    await page.fill('input[name="qbCutover"]', "2026-01-01");
    await page.dispatchEvent('input[name="qbCutover"]', "change");
    await waitFor(() => stored().cutover === "2026-01-01", 15000, "the start date saved");
    await loadQuiet(page);
    await page.evaluate(() => render());
    await page.fill('input[name="qbCutover"]', "");
    await page.dispatchEvent('input[name="qbCutover"]', "change");
    await waitFor(() => !("cutover" in stored()), 15000, "the start date cleared");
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
});

async function loadQuiet(page) {
  await page.evaluate(async () => {
    while (QB.loading) await new Promise((r) => setTimeout(r, 50));
    await loadQB(true);
  });
}
