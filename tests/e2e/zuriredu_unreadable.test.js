// The office app against the real program with records it can't use: a customer record and orders
// whose files don't hold their own id, a damaged order file and a truncated settings file. Nothing is saved under a
// made-up id or over what can't be read, each is shown with a sentence, and every file keeps its
// bytes. Also: a fresh start and a sign-in leave nothing in the console.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser } = require("./support.js");

const PW = "first-start-pw";

test("records that can't be read are shown and kept", { timeout: 120000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-unreadable-", PW);
  const { page } = await newPage(browser);
  const consoleErrors = [];
  page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
  const puts = [];
  page.on("request", (r) => r.method() !== "GET" && puts.push(r.method() + " " + new URL(r.url()).pathname + new URL(r.url()).search));

  await t.test("a fresh start and a sign-in leave nothing in the console", async () => {
    // Every file the page names has loaded (or failed) once the load event has fired.
    await page.goto(prog.url, { waitUntil: "load" });
    await page.locator("#loginPw").waitFor();
    assert.deepEqual(consoleErrors, [], "fresh start");
    await page.selectOption("#loginUser", "admin");
    await page.fill("#loginPw", PW);
    await page.click("form.loginform button[type=submit]");
    // The app's scripts are in, its first load, poll and info read are answered.
    await page.waitForFunction(() => typeof shell !== "undefined" && document.getElementById("version").textContent !== "" &&
      !shell.polling && saved.dsRev === "" && document.querySelector("#tabs .tab.on"));
    assert.deepEqual(consoleErrors, [], "after sign-in");
    assert.deepEqual(page.errors, []);
  });

  // The fixtures arrive after the first start (which makes the operators file).
  const orders = path.join(dataDir, "zuriredu", "orders");
  fs.mkdirSync(orders, { recursive: true });
  fs.mkdirSync(path.join(dataDir, "systems"), { recursive: true });
  const files = {
    [path.join(dataDir, "systems", "sNoId.json")]: JSON.stringify({ customer: "Nameless Co" }),
    [path.join(orders, "abc.json")]: JSON.stringify({ status: "new", notes: "first order without an id" }),
    [path.join(orders, "def.json")]: JSON.stringify({ status: "new", notes: "second order without an id", big: "x".repeat(2000) }),
    [path.join(orders, "oBad.json")]: '{"id":"oBad","status":"new","notes":"cut o',
    [path.join(orders, "o26-5.json")]: JSON.stringify({ id: "o26-5", no: "26-5", status: "new", notes: "fine" }),
    [path.join(dataDir, "zuriredu", "settings.json")]: '{"techs":["Ann","Bo"],"sales":["Cy"',
  };
  for (const [f, bytes] of Object.entries(files)) fs.writeFileSync(f, bytes);

  await t.test("each is shown with its sentence and nothing is saved over it", async () => {
    await page.reload();
    await page.waitForFunction(() => typeof shell !== "undefined" && !!orderById("o26-5"));
    const card = page.locator("#main .unreadable");
    await card.locator("li", { hasText: "Work order oBad can't be read" }).waitFor({ timeout: 15000 });
    await card.locator("li", { hasText: "Work order abc can't be used: its file" }).waitFor();
    await card.locator("li", { hasText: "Work order def can't be used: its file" }).waitFor();
    await card.locator("li", { hasText: "Customer record sNoId can't be used: its file" }).waitFor();
    await card.locator("li", { hasText: "The Zuriredu settings (zuriredu/settings.json in the data folder) can't be read." }).waitFor();
    assert.equal(await page.locator("#main .bcard", { hasText: "#undefined" }).count(), 0);

    // A change to a good order saves it, and only it.
    await page.evaluate(() => touch(Object.assign(orderById("o26-5"), { notes: "changed" })));
    await page.waitForFunction(() => document.getElementById("saveState").textContent === "Saved");
    assert.equal(JSON.parse(fs.readFileSync(path.join(orders, "o26-5.json"), "utf8")).notes, "changed");

    // The settings lists can't be changed; a change made anyway is refused and said so.
    await page.click('#tabs [data-tab="settings"]');
    await page.locator("#main .card p.warn", { hasText: "zuriredu/settings.json in the data folder) can't be read" }).waitFor();
    assert.equal(await page.locator("#dsTechs").isDisabled(), true);
    await page.evaluate(() => {
      data.ds = { techs: ["Zed"] };
      save();
    });
    await page.waitForFunction(() => document.getElementById("saveState").textContent.startsWith("Save failed: The Zuriredu settings"));

    assert.deepEqual(puts.filter((p) => /undefined|id=abc|id=def|id=oBad/.test(p)), []);
    assert.equal(fs.existsSync(path.join(orders, "undefined.json")), false);
    for (const [f, bytes] of Object.entries(files)) {
      if (!f.endsWith("o26-5.json")) assert.equal(fs.readFileSync(f, "utf8"), bytes, f);
    }
    assert.deepEqual(page.errors, []);
  });
});
