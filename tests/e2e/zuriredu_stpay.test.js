// Settings > Integration, the Tessary Payments card, in a real browser against the real dispatch
// program and a fake pay service over HTTPS on 127.0.0.1 (its own test CA, which the program trusts
// through TESSARY_TEST_CA): connect, Stripe asking for more, ready, save, and a payment found by
// "Check for payments now"; one change-log entry per change.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, tempDir, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { KEY, SERVER, testCA, fakePay } = require("./fakepay.js");

const PW = "stpay-e2e-first";

// The change-log entries of the card (one file per entry under changelog/<month>/).
function payEntries(dataDir) {
  const root = path.join(dataDir, "changelog");
  if (!fs.existsSync(root)) return [];
  const out = [];
  for (const month of fs.readdirSync(root)) {
    for (const f of fs.readdirSync(path.join(root, month))) {
      const e = JSON.parse(fs.readFileSync(path.join(root, month, f), "utf8"));
      if (e.area === "Tessary Payments (Stripe)") out.push(e);
    }
  }
  return out;
}

test("Tessary Payments card", { timeout: 180000 }, async (t) => {
  const certDir = tempDir("tessary-stpay-ca-");
  const pay = await fakePay(testCA(certDir));
  t.after(async () => {
    await pay.close();
    fs.rmSync(certDir, { recursive: true, force: true });
  });
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-stpay-e2e-", PW, {
    TESSARY_TEST_CA: path.join(certDir, "ca.pem"),
    TESSARY_PAY_TEST: KEY + "|" + SERVER + "|" + pay.base,
  });
  const { context, page } = await newPage(browser);
  // Stripe's pages are not on the test machine: the tab the card opens gets a stand-in.
  await context.route("https://connect.stripe.test/**", (route) => route.fulfill({ body: "Stripe onboarding" }));
  await signInOffice(page, prog.url, PW);
  const open = async () => {
    await page.evaluate(() => {
      ui.settingsPage = "integration";
      ui.stpay = null;
      showTab("settings");
    });
    await page.locator("#stPill").waitFor();
  };

  await t.test("connect opens Stripe's page in a new tab", async () => {
    await open();
    assert.equal(await page.textContent("#stPill"), "Not connected");
    assert.match(await page.textContent("#stPayCard"), /plus Tessary's 0\.5% \(at most \$15\.00\)\./);
    await page.fill("#stEmail", "office@example.com");
    const [tab] = await Promise.all([context.waitForEvent("page"), page.click("#stConnect")]);
    await tab.waitForURL("https://connect.stripe.test/setup");
    await page.locator("#stMsg", { hasText: "Stripe's page opened in a new tab. When you're done there, come back and press \u21bb Check again." }).waitFor();
    assert.equal(pay.calls.find((c) => c.path === "/v1/pay/onboard").body.email, "office@example.com");
    await tab.close();
  });

  await t.test("Stripe needs more, then the account is ready and pay links go on", async () => {
    pay.status = { connected: true, account: "acct_1", ready: false, status: "<img src=x onerror=window.__st=1>",
      due: ["external_account", "tos_acceptance"], feeBps: 50, feeCap: 1500 };
    await open();
    assert.equal(await page.textContent("#stPill"), "Stripe needs more");
    await page.locator(".warn", { hasText: "Stripe needs a few more details before you can take cards (<img src=x onerror=window.__st=1>) - 2 items to finish." }).waitFor();
    assert.equal(await page.evaluate(() => window.__st), undefined);

    pay.status = { connected: true, account: "acct_1", ready: true, status: "active", due: [], feeBps: 50, feeCap: 1500 };
    await page.click("#stRecheck");
    await page.locator("#stPill", { hasText: "Connected - off" }).waitFor();
    assert.equal(await page.textContent("#stLinks"), "No pay links yet");
    const before = payEntries(dataDir).length;
    await page.check("#stOn");
    await page.click("#stSave");
    await page.locator("#stMsg", { hasText: "\u{1F4BE} Saved. Unpaid invoices get a Tessary Payments pay link from now on." }).waitFor();
    await page.locator("#stPill", { hasText: "On" }).waitFor();
    await waitFor(() => payEntries(dataDir).length === before + 1, 5000, "the change-log entry");
    assert.equal(payEntries(dataDir)[0].who, "Admin");
  });

  await t.test("check for payments now marks the invoice paid", async () => {
    fs.mkdirSync(path.join(dataDir, "zuriredu", "orders"), { recursive: true });
    fs.writeFileSync(path.join(dataDir, "zuriredu", "orders", "W100.json"),
      JSON.stringify({ id: "W100", no: "26-1001", invoice: { no: "26-1001", total: 12345 } }));
    fs.mkdirSync(path.join(dataDir, "zuriredu", "stripe", "links"), { recursive: true });
    fs.writeFileSync(path.join(dataDir, "zuriredu", "stripe", "links", "W100.json"), JSON.stringify({
      order: "W100", invoice: "26-1001", amount: 12345, url: "https://pay.stripe.test/l/7", link: "plink_7", at: new Date().toISOString(),
    }));
    pay.paid.plink_7 = { link: "plink_7", paid: true, amount: 12345, fee: 62, payment: "pi_7", card: "Visa 4242", receipt: "1234-5678", at: new Date().toISOString() };
    const entries = payEntries(dataDir).length;
    await page.click("#stCheck");
    await page.locator("#stMsg", { hasText: "\u{1F4B5} 1 invoice marked paid." }).waitFor();
    await page.locator("#stLinks", { hasText: /^1 pay link made · 1 paid · saved .+ by Admin$/ }).waitFor();
    const rec = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "paid", "W100.json"), "utf8"));
    assert.equal(rec.confirmNo, "Stripe 1234-5678");
    await page.click("#stCheck");
    await page.locator("#stMsg", { hasText: "No new payments." }).waitFor();
    assert.equal(payEntries(dataDir).length, entries, "checking is no settings change");
    assert.deepEqual(page.errors, []);
  });
});
