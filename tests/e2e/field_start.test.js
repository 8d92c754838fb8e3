// The field program's phone page in a real browser: with no technician PIN yet it says so, the
// shop's name from the company profile names the page, the service worker installs with every
// file it lists, and the page opens from the phone's cache with no signal.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir } = require("./support.js");

test("phone start page, service worker and offline start", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-start-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(path.join(dataDir, "company"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "company", "company.json"),
    JSON.stringify({ name: "<b>Acme</b> Lock", phone: "555-0100" }));
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  const consoleErrors = [];
  page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));

  await page.goto(prog.url, { waitUntil: "load" });
  await page.locator("#app h2").waitFor();
  // The heading without the tile's fold button.
  const heading = await page.locator("#app h2").evaluate((h) => {
    const c = h.cloneNode(true);
    c.querySelectorAll(".tc-btn").forEach((b) => b.remove());
    return c.textContent;
  });
  assert.equal(heading, "Almost ready");
  await waitFor(async () => (await page.title()) === "<b>Acme</b> Lock - Tessary Rovarin", 10000, "the shop's name");
  assert.equal(await page.locator("#ver").textContent(), "v3.50.27");

  // The worker fills its cache with every listed file; one missing file would fail the install.
  const cached = await page.evaluate(async () => {
    const late = new Promise((resolve) => setTimeout(() => resolve("late"), 15000));
    if ((await Promise.race([navigator.serviceWorker.ready, late])) === "late") return ["the worker never became ready"];
    const cache = await caches.open("wrv-app-3.50.27");
    return (await cache.keys()).map((r) => new URL(r.url).pathname + new URL(r.url).search);
  });
  assert.ok(cached.includes("/f.js?v=3.50.27"), cached.join(" "));
  assert.ok(cached.includes("/icon-192.png") && cached.includes("/icon-192.png?v=3.50.27"), cached.join(" "));
  assert.ok(!cached.some((u) => u.startsWith("/logo_print.jpg")), cached.join(" "));

  // No signal: the page comes from the cache; office data can't, and the page says so.
  await waitFor(() => page.evaluate(() => !!navigator.serviceWorker.controller), 10000, "the worker to control the page");
  await context.setOffline(true);
  await page.reload({ waitUntil: "load" });
  await page.locator("#app .card").waitFor();
  assert.match(await page.locator("#app").textContent(), /Can't reach the office PC/);
  await context.setOffline(false);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(consoleErrors.filter((e) => !/Failed to load resource|ERR_INTERNET_DISCONNECTED/.test(e)), []);
});
