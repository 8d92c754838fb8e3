// The masterkeying engine and the phases script, one copy in shared/webui, as each app serves and
// loads it: the same bytes from the dispatch, field and key shop programs, and the globals defined
// in each app's page.
// Env: ZURIREDU_PROGRAM, FIELD_PROGRAM, MASTERKEY_PROGRAM.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, tempDir, dispatchWithBrowser, startField, browserFor, keyShopWithBrowser, signInOffice } = require("./support.js");

const SHARED = path.join(__dirname, "../../shared/webui");
const { servedText } = require("../../shared/webui/parts.js");
// What each app must serve: a script joined from parts (logic.js) as the build joins it.
const source = (f) => servedText(path.join(SHARED, f));

async function served(url, files) {
  for (const f of files) {
    const res = await fetch(new URL(f, url));
    assert.equal(res.status, 200, url + f);
    assert.equal(await res.text(), source(f), f + " is served unchanged from " + url);
  }
}

// What the page has once its scripts ran.
const globals = (page) => page.evaluate(() => ({
  MK: typeof MK !== "undefined" && typeof MK.generate === "function" && typeof MK.validateConfig === "function",
  WPH: typeof WPH !== "undefined" && typeof WPH.fold === "function",
}));

test("dispatch app", { timeout: 120000 }, async (t) => {
  const { prog, browser } = await dispatchWithBrowser(t, "engine-zuriredu-", "first start pw 1");
  await served(prog.url, ["logic.js", "phases.js"]);
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, "first start pw 1");
  await page.waitForFunction(() => typeof WPH !== "undefined");
  assert.deepEqual(await globals(page), { MK: true, WPH: true });
  assert.deepEqual(page.errors, []);
});

test("field phone app", { timeout: 120000 }, async (t) => {
  const root = tempDir("engine-field-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  await served(prog.url, ["logic.js", "phases.js"]);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await page.goto(prog.url, { waitUntil: "load" });
  // The phone fetches them with the rest of its app, once its first screen is drawn.
  await page.waitForFunction(() => typeof MK !== "undefined" && typeof WPH !== "undefined");
  assert.deepEqual(await globals(page), { MK: true, WPH: true });
  assert.deepEqual(page.errors, []);
});

test("key shop desk app", { timeout: 120000 }, async (t) => {
  const { prog, browser } = await keyShopWithBrowser(t, "engine-keyshop-");
  await served(prog.url, ["logic.js"]);
  const { page } = await newPage(browser);
  await page.goto(prog.url, { waitUntil: "load" });
  assert.equal((await globals(page)).MK, true);
  assert.deepEqual(page.errors, []);
});
