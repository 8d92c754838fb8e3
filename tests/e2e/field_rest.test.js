// The phone's screens beyond the first, with no signal: a phone started once online (sign-in, home)
// keeps the whole app, so a later start in a basement opens an invoice, a survey, a customer, a
// quote and Accounting straight from the phone, each drawn once the rest of the app is in.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, phoneKept, writeFieldTech } = require("./support.js");

function write(dataDir, rel, value) {
  fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dataDir, rel), JSON.stringify(value));
}

// Ann, who may see Accounting; Pat's Place with an open rekey of hers, a survey and a quote.
function fixture(dataDir) {
  writeFieldTech(dataDir, "Ann", "2468", { accounting: true, ar: true });
  write(dataDir, "systems/sys-pat.json", { id: "sys-pat", customer: "Pat's Place", site: "Main store", mode: "manual", keySetup: "none",
    cfg: { levels: 2, tmk: [] }, manualKeys: [], terms: "net30",
    sigCard: { contact: { name: "Pat Lee", addr1: "5 Oak Ave", city: "Austin", state: "TX", zip: "78703", email: "pat@cust.test" } } });
  write(dataDir, "zuriredu/orders/o26-1001.json", { id: "o26-1001", no: "26-1001", systemId: "sys-pat", type: "Rekey", status: "onsite",
    tech: "Ann", created: "2026-03-02T15:00:00Z", history: [{ at: "2026-03-02T15:00:00Z", by: "Office", status: "new" }] });
  write(dataDir, "rovarin/surveys/svq0000001.json", { id: "svq0000001", title: "Annex", systemId: "sys-pat", status: "draft", createdBy: "Ann",
    created: "2026-03-04T10:00:00.000Z", updated: "2026-03-04T11:00:00.000Z", openings: [], quotes: [] });
  write(dataDir, "zuriredu/quotes/Q-26-1.json", { id: "Q-26-1", no: "26-1", systemId: "sys-pat", status: "draft", created: "2026-03-05T00:00:00.000Z",
    total: 12500, lines: [{ text: "Rekey cylinder", qty: 1, price: 12500 }] });
}

// Each screen's route, its title and a text it shows from the phone's copy.
const SCREENS = [
  ["#/inv/o26-1001", "Invoice", "Rekey cylinder$125.00"],
  ["#/sv/svq0000001", "Pat's Place", "Annex"],
  ["#/s/sys-pat", "Pat's Place", "Customer contact"],
  ["#/q/Q-26-1", "Quote 26-1", "Rekey cylinder"],
  ["#/acct", "Accounting", "Accounts receivable"],
];
const shown = (page) => page.evaluate(() => document.getElementById("app").textContent +
  [...document.querySelectorAll("#app input")].map((b) => " " + b.value).join(""));

for (const width of [360, 390]) {
  test("later screens with no signal at " + width + " px", { timeout: 180000 }, async (t) => {
    const root = tempDir("field-rest-");
    const dataDir = path.join(root, "data");
    fixture(dataDir);
    const prog = await startField(root, dataDir);
    const browser = await browserFor(t, prog, root);
    const { context, page } = await newPage(browser, { width, height: 800 });

    // The rest of the app is asked for once the first screen (sign-in) is drawn.
    let drawnWhenAsked = null;
    await page.route("**/frest.js*", async (route) => {
      if (drawnWhenAsked === null) drawnWhenAsked = await page.evaluate(() => !!document.querySelector("#app #pin"));
      await route.continue();
    });
    await page.goto(prog.url, { waitUntil: "load" });
    await page.locator("#who option").first().waitFor({ state: "attached" });
    await waitFor(() => drawnWhenAsked !== null, 15000, "the rest asked for");
    assert.equal(drawnWhenAsked, true, "sign-in drawn before the rest is asked for");
    await page.unroute("**/frest.js*");
    await page.fill("#pin", "2468");
    await page.click("#signIn");
    await page.locator("h2", { hasText: "My work orders" }).waitFor();
    await page.evaluate(() => localStorage.setItem("wrvLines:o26-1001", JSON.stringify([{ text: "Rekey cylinder", cat: "labor", qty: 1, price: "125.00" }])));
    // The survey opened once with signal, as its copy on the phone is made then.
    await page.evaluate(() => { location.hash = "#/sv/svq0000001"; });
    await page.locator("#svf-title").waitFor();
    await waitFor(() => page.evaluate(() => !!navigator.serviceWorker.controller), 20000, "the worker to control the page");
    await waitFor(async () => !!(await phoneKept(page, "snap:ann")), 10000, "the copy saved on the phone");

    // Only the worker's copy counts: the browser's own cache may be gone by the time there's no signal.
    await (await context.newCDPSession(page)).send("Network.clearBrowserCache");
    await context.setOffline(true);
    for (const [hash, title, text] of SCREENS) {
      // A start straight into the screen: it waits for the rest of the app, which only the phone has.
      await page.evaluate((h) => { location.hash = h; }, hash);
      await page.reload({ waitUntil: "load" });
      await waitFor(async () => (await page.locator("#title").textContent()) === title && (await shown(page)).includes(text), 15000, hash + " drawn");
      assert.match(await page.locator("#sync").textContent(), /Offline/, hash);
    }

    // A start behind the lock screen (away too long) fetches the rest meanwhile, so the screen
    // unlocked into doesn't wait for it.
    await context.addInitScript(() => localStorage.removeItem("wrvAway"));
    await page.reload({ waitUntil: "load" });
    await page.locator("#lock #lockPin").waitFor();
    await waitFor(() => page.evaluate(() => typeof RvRest === "function" && typeof RvQuotes !== "undefined"), 15000, "the rest fetched behind the lock");
    assert.equal(await page.locator("#app").textContent(), "Loading…", "nothing drawn under the lock yet");
    assert.deepEqual(page.errors, []);
  });
}
