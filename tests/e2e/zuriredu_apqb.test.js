// Bill posting screens against the real dispatch program: the bill settings dialog sets category
// and Paid from accounts and a typed account, and a second browser's save meanwhile gives the
// conflict sentence and the settings again; the Post bills dialog posts two bills and lists a
// failed one unticked; a posted bill's accounting box; Accounting > Time clock's payroll runs.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "apqb-e2e-first";

function put(dataDir, rel, value) {
  const p = path.join(dataDir, rel);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.writeFileSync(p, typeof value === "string" ? value : JSON.stringify(value));
}

// A local day n days from today.
function day(n) {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}

test("bill posting screens", { timeout: 200000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-apqb-", PW);
  const qb = (rel) => path.join("zuriredu/quickbooks", rel);
  put(dataDir, qb("status.json"), { provider: "qbd", lastCheckIn: new Date().toISOString(), app: "Tessary Accounting Sync", version: "2.1.0" });
  put(dataDir, qb("items.json"), { at: "2026-03-01T00:00:00Z", accounts: [
    { listID: "E-1", fullName: "Rent expense", type: "Expense" }, { listID: "E-2", fullName: "Job materials", type: "CostOfGoodsSold" },
    { listID: "B-1", fullName: "Checking", type: "Bank", number: "1000" }, { listID: "C-1", fullName: "Visa", type: "CreditCard" }] });
  put(dataDir, "zuriredu/apcategories.json", { categories: ["Rent", "Parts", "Other"] });
  // Bob worked 16 hours on one day three weeks back; the runs around today have that period's pay
  // behind them and the later ones predicted from it.
  // Paydays 10 days after a period, so the period that ended last is waiting for its payday.
  put(dataDir, "zuriredu/employees.json", { employees: [{ name: "Bob", rate: 2000 }], payPeriod: "weekly", periodStart: "2026-01-05", payDayAfter: 10 });
  const punches = [];
  const d = day(-21);
  for (const [i, from, to] of [[0, "06:00", "10:00"], [1, "10:30", "14:30"], [2, "15:00", "19:00"], [3, "19:15", "23:15"]]) {
    punches.push({ id: "p" + i + "a", at: new Date(d + "T" + from + ":00").toISOString(), kind: "in" }, { id: "p" + i + "b", at: new Date(d + "T" + to + ":00").toISOString(), kind: "out" });
  }
  put(dataDir, "zuriredu/timeclock/bob.json", { name: "Bob", punches });

  const { page } = await newPage(browser);
  page.on("dialog", (d) => d.accept());
  await signInOffice(page, prog.url, PW);
  const stored = () => JSON.parse(fs.readFileSync(path.join(dataDir, qb("billsettings.json")), "utf8"));

  await t.test("Set up bills sets accounts and a typed account", async () => {
    await page.evaluate(() => {
      ui.settingsPage = "integration";
      showTab("settings");
    });
    const open = page.locator("#qbBillsSetUp");
    await open.waitFor();
    await open.click();
    const dlg = page.locator("#apQBSettings");
    await dlg.waitFor();
    assert.equal(await dlg.locator("#apQBOld").count(), 0, "2.1 needs no warning");
    await dlg.locator('select[name="Account for Rent"]').selectOption("E-1");
    await waitFor(() => fs.existsSync(path.join(dataDir, qb("billsettings.json"))) && (stored().accounts || {}).rent, 15000, "the Rent account saved");
    await page.locator('#apQBSettings select[name="Paid from Check"]').selectOption("B-1");
    await waitFor(() => ((stored().payFrom || {}).check || {}).fullName === "Checking", 15000, "the check account saved");
    await page.fill('#apQBSettings input[name="apQBTyped"]', "Petty cash");
    await page.click("#apQBTypedAdd");
    await waitFor(() => (stored().payAccounts || []).includes("Petty cash"), 15000, "the typed account saved");
    await page.locator("#apQBTypedList", { hasText: "Petty cash" }).waitFor();
    assert.equal(stored().accounts.rent.fullName, "Rent expense", "earlier choices stay");
  });

  await t.test("a second browser's save meanwhile gives the conflict sentence and reloads", async () => {
    const { page: other } = await newPage(browser);
    await signInOffice(other, prog.url, PW);
    await other.evaluate(async () => {
      await apPFLoad();
      const s = apQBCopy(QBB.s);
      s.autoPost = true;
      await api("/api/ap/qb/settings", { method: "PUT", body: { rev: QBB.rev, data: s } });
    });
    await waitFor(() => stored().autoPost === true, 15000, "the other browser's save");
    await page.locator('#apQBSettings select[name="Account for Parts"]').selectOption("E-2");
    await page.locator(".toast", { hasText: "Someone else changed these settings - they've been loaded again." }).waitFor({ timeout: 15000 });
    assert.equal(await page.locator('#apQBSettings input[name="apQBAuto"]').isChecked(), true, "the dialog shows the stored settings");
    assert.equal((stored().accounts || {}).parts, undefined, "nothing written over the other save");
    await page.locator('#apQBSettings select[name="Account for Parts"]').selectOption("E-2");
    await waitFor(() => ((stored().accounts || {}).parts || {}).listID === "E-2", 15000, "saved on the reloaded copy");
    assert.equal(stored().autoPost, true);
    await page.click("#apQBDone");
    await other.context().close();
  });

  await t.test("the Post bills dialog posts two bills; a failed one waits unticked", async () => {
    // New bills post by themselves now: turn that off so they wait.
    await page.evaluate(async () => {
      await apPFLoad();
      const s = apQBCopy(QBB.s);
      s.autoPost = false;
      await api("/api/ap/qb/settings", { method: "PUT", body: { rev: QBB.rev, data: s } });
    });
    const ids = await page.evaluate(async () => {
      const out = [];
      for (const [vendor, no, cat] of [["City Rent", "R-1", "Rent"], ["ACME Supply", "A-9", "Parts"], ["Old Vendor", "X-1", "Parts"]]) {
        const res = await api("/api/ap/bill", { method: "POST", body: { vendor, billNo: no, date: "2026-03-02", amount: 12345, category: cat } });
        out.push((await res.json()).bill.id);
      }
      return out;
    });
    put(dataDir, qb("results/bill-" + ids[2] + ".json"), { status: "failed", error: "The vendor is inactive." });
    await page.evaluate(async () => {
      const j = await (await api("/api/ap")).json();
      apQBPostDialog(j.bills, j.qbOn);
    });
    const dlg = page.locator("#apQBPost");
    await dlg.waitFor();
    const failedRow = dlg.locator(`tr[data-id="${ids[2]}"]`);
    await failedRow.waitFor();
    assert.match(await failedRow.innerText(), /Failed before/);
    assert.equal(await failedRow.locator("input").isChecked(), false);
    assert.equal(await dlg.locator(`tr[data-id="${ids[0]}"] input`).isChecked(), true);
    assert.match(await dlg.innerText(), /2 picked \u00b7 \$246\.90/);
    await page.click("#apQBPostGo");
    await waitFor(() => fs.existsSync(path.join(dataDir, qb("outbox/bill-" + ids[0] + ".json"))) && fs.existsSync(path.join(dataDir, qb("outbox/bill-" + ids[1] + ".json"))),
      15000, "two bill jobs");
    assert.equal(fs.existsSync(path.join(dataDir, qb("outbox/bill-" + ids[2] + ".json"))), false);
    assert.equal(JSON.parse(fs.readFileSync(path.join(dataDir, qb("outbox/bill-" + ids[0] + ".json")), "utf8")).account.fullName, "Rent expense");

    // Posted by the sync program: the bill's accounting box says so.
    fs.rmSync(path.join(dataDir, qb("outbox/bill-" + ids[0] + ".json")));
    put(dataDir, qb("results/bill-" + ids[0] + ".json"), { status: "posted", qbAmount: 123.45 });
    const text = await page.evaluate(async (id) => {
      const j = await (await api("/api/ap")).json();
      return apQBBox(j.bills.find((b) => b.id === id)).innerText;
    }, ids[0]);
    assert.match(text, /\u{1F4D7} In QuickBooks/u);
  });

  await t.test("Time clock shows runs from the time cards and predicted", async () => {
    await page.click('#tabs [data-tab="accounting"]');
    await page.click('.acctnav button[data-page="timeclock"]');
    const card = page.locator("#payrollCard");
    await card.locator(".prrun").first().waitFor({ timeout: 15000 });
    const shown = await card.innerText();
    assert.match(shown, /From time cards/);
    assert.match(shown, /Predicted/);
    assert.match(shown, /\u2248 \$320\.00/, "the prediction is the one past period's pay");
    assert.deepEqual(page.errors, []);
  });
});
