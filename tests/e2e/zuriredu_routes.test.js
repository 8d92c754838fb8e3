// The office app keeps the dispatchers' stop orders and the phones' saved routes as the revision
// feed moves them: a changed stamp reads /api/routes, and a read that fails is made again at the
// next poll rather than leaving the board on the old routes.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser } = require("./support.js");

const PW = "first-start-pw";

test("stop orders and phone routes follow the revision feed", { timeout: 120000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-routes-", PW);
  const { page } = await newPage(browser);
  await page.goto(prog.url, { waitUntil: "load" });
  await page.locator("#loginPw").waitFor();
  await page.selectOption("#loginUser", "admin");
  await page.fill("#loginPw", PW);
  await page.click("form.loginform button[type=submit]");
  await page.waitForFunction(() => typeof shell !== "undefined" && !shell.polling && document.querySelector("#tabs .tab.on"));
  assert.deepEqual(await page.evaluate(() => Object.keys(data.droutes.techs || {})), []);

  // The office PC doesn't answer the first read of the routes.
  let reads = 0;
  await page.route("**/api/routes", (route) => {
    if (reads++ === 0) {
      return route.fulfill({ status: 503, contentType: "application/json", body: '{"error":"data folder not reachable"}' });
    }
    return route.continue();
  });
  fs.mkdirSync(path.join(dataDir, "zuriredu"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "routes.json"),
    JSON.stringify({ techs: { "ann lee": { tech: "Ann Lee", order: ["o26-1000"], by: "Admin" } } }));
  fs.mkdirSync(path.join(dataDir, "rovarin", "routes"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "rovarin", "routes", "ann-lee.json"), JSON.stringify({ tech: "Ann Lee", order: [] }));

  const pollAndRead = () => page.evaluate(async () => {
    await shell.poll();
    return { techs: Object.keys(data.droutes.techs || {}), phones: data.proutes.map((p) => p.tech) };
  });
  await waitFor(async () => (await pollAndRead()) && reads >= 1, 15000, "the refused read of the routes");
  const got = await waitFor(async () => {
    const now = await pollAndRead();
    return now.techs.length ? now : null;
  }, 15000, "the routes read again at a later poll");
  assert.deepEqual(got, { techs: ["ann lee"], phones: ["Ann Lee"] });
  assert.ok(reads >= 2, "read again after the refusal");
  assert.deepEqual(page.errors, []);
});
