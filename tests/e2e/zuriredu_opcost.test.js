// Accounting > Operating Cost against the real dispatch program: a new worksheet's categories,
// quick edits saved once, a read-only operator, two computers editing different lines at once,
// and the summary's verdict on a losing and a winning shop (an unpaid invoice counted with
// "Include money expected").
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "opcost-e2e-first";

test("operating cost worksheet", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-opcost-", PW);
  const file = path.join(dataDir, "zuriredu/opcost.json");
  const stored = () => JSON.parse(fs.readFileSync(file, "utf8"));
  fs.mkdirSync(path.join(dataDir, "zuriredu"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu/settings.json"), JSON.stringify({ techs: ["Ann Lee", "Bob Ray", "Key shop"] }));
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  const open = async (p) => {
    await p.evaluate(() => ((ui.acctPage = "opcost"), showTab("accounting")));
    await p.locator("#ocSummary").waitFor();
  };
  const puts = [];
  page.on("request", (r) => r.url().endsWith("/api/opcost") && r.method() === "PUT" && puts.push(Date.now()));

  await t.test("a new worksheet shows the ten categories; quick edits make one save", async () => {
    await open(page);
    assert.equal(await page.locator(".ocgroup").count(), 10);
    assert.equal(fs.existsSync(file), false);
    // Three edits inside half a second.
    await page.evaluate(() => {
      for (const name of ["Rent / mortgage", "Electric", "Internet"]) {
        const row = [...document.querySelectorAll('[data-group="building"] tr')].find((tr) => tr.querySelector('input[aria-label="Item"]').value === name);
        const box = row.querySelector('input[aria-label="Amount"]');
        box.value = name === "Electric" ? "12.345" : "100";
        box.dispatchEvent(new Event("change"));
      }
    });
    await waitFor(() => fs.existsSync(file), 10000, "the worksheet saved");
    await page.locator("#ocStatus", { hasText: "Saved" }).waitFor();
    await page.waitForTimeout(800);
    assert.equal(puts.length, 1, "one save for three edits");
    const b = stored().groups.find((g) => g.id === "building");
    assert.deepEqual(b.lines.slice(0, 2).map((l) => l.amount), [100, 12.35]);
    assert.equal(stored().groups.length, 10);
    await page.reload();
    await page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));
    await open(page);
    assert.equal(await page.locator('[data-group="building"] input[aria-label="Amount"]').nth(1).inputValue(), "12.35");
  });

  await t.test("an operator who may only see gets disabled fields and no buttons", async () => {
    const made = await page.evaluate(() => api("/api/operators/save", { method: "POST", body: { name: "Rita", user: "rita", pw: "rita-password", perm: { accounting: { see: true } } } }).then((r) => r.status));
    assert.equal(made, 200);
    const v = (await newPage(browser)).page;
    await signInOffice(v, prog.url, "rita-password", "rita");
    await open(v);
    assert.equal(await v.locator("#ocPage input:not([type=checkbox]):not([disabled])").count(), 0);
    assert.equal(await v.locator("#ocPage select:not([disabled])").count(), 0);
    assert.equal(await v.locator("#ocPage button", { hasText: /Add|Remove|\u2715/ }).count(), 0);
    assert.equal(await v.locator("#ocAddEmployee").count(), 0);
    await v.close();
  });

  await t.test("two computers: a vehicle line here, a category line there, both kept", async () => {
    await page.click("#ocAddVehicle");
    await waitFor(() => (stored().vehicles || []).length === 1, 10000, "the vehicle saved");
    await page.locator("#ocStatus", { hasText: "Saved" }).waitFor();
    const b = (await newPage(browser)).page;
    await signInOffice(b, prog.url, PW);
    await open(b);
    const vehAmount = '#ocVehicles input[aria-label="Amount"]';
    await page.fill(vehAmount, "250");
    await page.press(vehAmount, "Tab");
    await waitFor(() => stored().vehicles[0].lines[0].amount === 250, 10000, "page A's vehicle line");
    // Page B still holds the older revision.
    const catAmount = '[data-group="insurance"] input[aria-label="Amount"]';
    await b.fill(catAmount, "1200");
    await b.press(catAmount, "Tab");
    await waitFor(() => stored().groups.find((g) => g.id === "insurance").lines[0].amount === 1200, 10000, "page B's category line");
    assert.equal(stored().vehicles[0].lines[0].amount, 250, "page A's line survived B's save");
    await b.locator("#ocStatus", { hasText: "Saved" }).waitFor();
    await b.close();
  });

  await t.test("a technician drives one vehicle; cards fold and stay as left", async () => {
    await page.click("#ocAddVehicle");
    await waitFor(() => (stored().vehicles || []).length === 2, 10000, "the second vehicle saved");
    const [v1, v2] = stored().vehicles.map((v) => v.id);
    const drv = (id) => `select[data-k="oc-drv-${id}-0"]`;
    // The first card was opened on this page when it was added; the driver goes on it first.
    await page.selectOption(drv(v1), "Ann Lee");
    await waitFor(() => stored().vehicles[0].drivers.join() === "Ann Lee", 10000, "Ann drives the first vehicle");
    assert.match(await page.locator(`${drv(v2)} option[value="Ann Lee"]`).textContent(), /Ann Lee \(now in New vehicle\)/);
    assert.equal(await page.locator(`${drv(v1)} option[value="Key shop"]`).count(), 0, "the key shop is no driver");
    await page.selectOption(drv(v2), "Ann Lee");
    await waitFor(() => stored().vehicles[1].drivers.join() === "Ann Lee" && stored().vehicles[0].drivers.length === 0, 10000, "Ann moved to the second vehicle");
    await page.locator("#ocStatus", { hasText: "Saved" }).waitFor();
    // Folding: the first card closes to its summary, and stays closed after a reload.
    await page.click(`[data-toggle="${v1}"]`);
    assert.equal(await page.locator(`[data-owner="${v1}"] input`).count(), 0);
    assert.match(await page.locator(`[data-toggle="${v1}"]`).textContent(), /New vehicle \u00b7 no driver \u00b7 \$250\.00\/mo/u);
    await page.reload();
    await page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));
    await open(page);
    assert.equal(await page.locator(`[data-owner="${v1}"] input`).count(), 0);
    assert.ok(await page.locator(`[data-owner="${v2}"] input`).count() > 0, "the second card stays open");
    await page.locator(`[data-toggle="${v1}"]`).press("Enter");
    await page.locator(`[data-owner="${v1}"] input[aria-label="Vehicle"]`).waitFor();
  });

  await t.test("the categories balance the two columns, and go in one when the window is narrow", async () => {
    await open(page);
    const inRight = () => page.locator("#ocRight .ocgroup").count();
    assert.ok((await inRight()) > 0, "some categories on the right");
    assert.ok((await page.locator("#ocLeft .ocgroup").count()) > 0, "and some on the left");
    await page.setViewportSize({ width: 700, height: 900 });
    await page.waitForFunction(() => !document.querySelector("#ocRight .ocgroup"));
    assert.equal(await page.locator("#ocLeft .ocgroup").count(), 10);
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.waitForFunction(() => document.querySelector("#ocRight .ocgroup"));
  });

  await t.test("an employee from Settings > Employees starts with the month's wages", async () => {
    fs.writeFileSync(path.join(dataDir, "zuriredu/employees.json"), JSON.stringify({ employees: [{ name: "Bob Salaried", pay: "salary", salary: 5200000 }] }));
    await page.reload();
    await page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));
    await open(page);
    await page.waitForFunction(() => [...document.querySelectorAll("#ocAddEmployee option")].some((o) => o.value === "Bob Salaried"));
    await page.selectOption("#ocAddEmployee", "Bob Salaried");
    await waitFor(() => (stored().employees || []).length === 1, 10000, "the employee saved");
    assert.deepEqual(stored().employees[0].lines.slice(0, 2).map((l) => [l.name, l.amount, l.per]), [["Wages / salary", 4333.33, "mo"], ["Payroll taxes (employer share)", "", "mo"]]);
    await page.locator("#ocStatus", { hasText: "Saved" }).waitFor();
  });

  await t.test("the summary on a losing and a winning shop", async () => {
    const day = new Date().toISOString();
    fs.mkdirSync(path.join(dataDir, "zuriredu/orders"), { recursive: true });
    fs.writeFileSync(path.join(dataDir, "zuriredu/orders/wo-1.json"), JSON.stringify({ id: "wo-1", no: "26-3001", status: "done", created: day, history: [], cust: { name: "Deli" },
      invoice: { no: "26-3001", date: day, lines: [{ text: "Rekey", qty: 1, price: 500000, amount: 500000, cat: "labor" }], subtotal: 500000, tax: 0, total: 500000 } }));
    await page.evaluate(() => localStorage.setItem("wdOcForecast", "1"));
    await page.reload();
    await page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));
    await page.waitForFunction(() => data.orders.some((o) => o.id === "wo-1"));
    await open(page);
    // The unpaid invoice brings in 5,000.00 a month; with rent at 20,000 the shop loses, at 10 it wins.
    const rent = '[data-group="building"] input[aria-label="Amount"]';
    await page.fill(rent, "20000");
    await page.press(rent, "Tab");
    await page.locator("#ocVerdict", { hasText: "Prices would need to go up about" }).waitFor();
    await page.fill(rent, "10");
    await page.press(rent, "Tab");
    await page.locator("#ocVerdict", { hasText: "Your prices cover everything" }).waitFor();
  });

  await t.test("with the price list loaded, an invoiced part counts at our cost", async () => {
    const day = new Date().toISOString();
    fs.writeFileSync(path.join(dataDir, "zuriredu/parts.json"), JSON.stringify({ parts: [{ id: "p7k2m9", no: "SC1-626", name: "SC1 cylinder", price: 4000 }], hidden: [] }));
    fs.writeFileSync(path.join(dataDir, "zuriredu/costs.json"), JSON.stringify({ part: { p7k2m9: 1500 } }));
    fs.writeFileSync(path.join(dataDir, "zuriredu/orders/wo-2.json"), JSON.stringify({ id: "wo-2", no: "26-3002", status: "done", created: day, history: [], cust: { name: "Deli" },
      invoice: { no: "26-3002", date: day, lines: [{ text: "SC1 cylinder", no: "SC1-626", qty: 1, price: 4000, amount: 4000, cat: "part" }], subtotal: 4000, tax: 0, total: 4000 } }));
    await page.reload();
    await page.waitForFunction(() => typeof shell !== "undefined" && data.orders.some((o) => o.id === "wo-2"));
    await open(page);
    const parts = page.locator("#ocCats tr", { hasText: "Parts & keys sold (Our cost)" });
    await parts.waitFor();
    assert.match(await parts.textContent(), /\$15\.00/);
    assert.equal(await page.getByText("couldn't be drawn").count(), 0);
  });

  assert.deepEqual(page.errors, []);
});
