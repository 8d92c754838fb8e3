// The staff screens against the real program: Settings > Employees adds an employee, sets the pay
// period and approves a time-off request; a time card gets and loses a punch; Accounting > Time
// clock shows the person clocked in with the period's hours.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser } = require("./support.js");

// The program and the times typed here are read in one zone.
process.env.TZ = "America/Chicago";
const PW = "first-start-pw";

// Local wall time minutes ago as a datetime-local box takes it.
function localMinutesAgo(m) {
  const d = new Date(Date.now() - m * 60000);
  const p = (n) => String(n).padStart(2, "0");
  return d.getFullYear() + "-" + p(d.getMonth() + 1) + "-" + p(d.getDate()) + "T" + p(d.getHours()) + ":" + p(d.getMinutes());
}

test("employees, time cards and the time clock", { timeout: 150000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-staff-", PW, { TZ: "America/Chicago" });
  fs.mkdirSync(path.join(dataDir, "zuriredu"), { recursive: true });
  // A request waiting for a decision, as the field program leaves it. The name holds markup that
  // must show as text.
  const who = "Dana <b>Ortiz</b>";
  fs.writeFileSync(path.join(dataDir, "zuriredu", "vacation.json"), JSON.stringify({ requests: [
    { id: "v1", name: who, from: "2026-03-02", to: "2026-03-03", days: 2, status: "pending", at: "2026-01-10T10:00:00.000Z" }] }));

  const { page } = await newPage(browser, { width: 1400, height: 1000 });
  page.on("dialog", (d) => d.accept());
  await page.goto(prog.url, { waitUntil: "load" });
  await page.selectOption("#loginUser", "admin");
  await page.fill("#loginPw", PW);
  await page.click("form.loginform button[type=submit]");
  await page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));

  await t.test("Employees adds an employee, sets the pay period and approves a request", async () => {
    await page.click('#tabs [data-tab="settings"]');
    await page.click('nav.setnav button:has-text("Employees")');
    await page.fill("#empNewName", who);
    await page.click("#empAdd");
    await page.locator(`#employeesCard tr[data-emp="${who}"]`).waitFor();
    await page.selectOption("#payPeriod", "biweekly");
    await waitFor(() => {
      const f = path.join(dataDir, "zuriredu", "employees.json");
      if (!fs.existsSync(f)) return false;
      const j = JSON.parse(fs.readFileSync(f, "utf8"));
      return j.payPeriod === "biweekly" && j.employees.length === 1 && j.employees[0].name === who && j.employees[0].rate === 0 && j;
    }, 10000, "the employees file");
    await page.locator('#requestsCard [data-req="v1"] button:has-text("Approve")').click();
    await page.locator('#requestsCard [data-req="v1"]', { hasText: "approved by Admin (dispatch)" }).waitFor();
    const vac = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "vacation.json"), "utf8"));
    assert.equal(vac.requests[0].status, "approved");
    assert.equal(await page.locator("#main b", { hasText: "Ortiz" }).count() > 0, true);
    assert.equal(await page.locator("#main b b").count(), 0, "a name is never markup");
  });

  await t.test("a time card gets and loses a punch", async () => {
    await page.locator(`#employeesCard tr[data-emp="${who}"] button:has-text("Time card")`).click();
    await page.locator("#timeCard").waitFor();
    await page.selectOption("#tcKind", "in");
    await page.fill("#tcAt", localMinutesAgo(90));
    await page.fill("#tcNote", "forgot to clock in");
    await page.click("#tcAdd");
    const punch = page.locator("#timeCard .tcpunch", { hasText: "forgot to clock in" });
    await punch.waitFor();
    assert.match(await punch.textContent(), /added by Admin \(dispatch\)/);
    assert.match(await page.locator("#timeCard .tcsum").textContent(), /clocked in now/);

    // A second punch, taken off again: it stays, crossed out.
    await page.selectOption("#tcKind", "lunch");
    await page.fill("#tcAt", localMinutesAgo(80));
    await page.fill("#tcNote", "wrong one");
    await page.click("#tcAdd");
    const wrong = page.locator("#timeCard .tcpunch", { hasText: "wrong one" });
    await wrong.locator("button:has-text('Remove')").click();
    await wrong.locator("s").waitFor();
    assert.match(await wrong.textContent(), /removed by Admin \(dispatch\)/);
  });

  await t.test("Accounting > Time clock shows the person in, with the period's hours", async () => {
    await page.click('#tabs [data-tab="accounting"]');
    await page.click('.acctnav button[data-page="timeclock"]');
    const row = page.locator(`#timeClockCard tr[data-person="${who}"]`);
    await row.waitFor();
    await row.locator(".tcstate", { hasText: /^In since / }).waitFor({ timeout: 15000 });
    const hours = Number((await row.locator(".tchours").textContent()).replace(/[^0-9.]/g, ""));
    assert.ok(hours >= 1.49 && hours < 3, "hours " + hours);
  });
});
