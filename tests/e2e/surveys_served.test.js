// The survey viewer, one script joined from shared/webui/fsurveys, as each office page serves it:
// the same bytes from the dispatch app, the key shop desk app and the field setup page, and a
// fixture survey listed through each program's own survey routes.
// Env: ZURIREDU_PROGRAM, FIELD_PROGRAM, MASTERKEY_PROGRAM.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, tempDir, dispatchWithBrowser, startField, browserFor, keyShopWithBrowser, signInOffice } = require("./support.js");
const { servedText } = require("../../shared/webui/parts.js");

const SOURCE = servedText(path.join(__dirname, "../../shared/webui/fsurveys.js"));
const SURVEY = { id: "served0000001", created: "2026-03-04T09:15:00-06:00", createdBy: "Tom Tech", updated: "2026-03-04T09:15:00-06:00",
  status: "submitted", title: "Served survey", customer: { name: "Served Co" }, openings: [{ id: "op0000001", door: "1" }], plans: [] };

function withSurvey(dataDir) {
  const dir = path.join(dataDir, "rovarin", "surveys");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, SURVEY.id + ".json"), JSON.stringify(SURVEY));
}

async function sameBytes(url) {
  const res = await fetch(url);
  assert.equal(res.status, 200, url);
  assert.equal(await res.text(), SOURCE, "fsurveys.js is served unchanged from " + url);
}

// Mounts the viewer into a fresh element of the page and waits for the fixture survey's row.
async function listsFixture(page, base) {
  await page.evaluate((b) => {
    const box = document.createElement("div");
    box.id = "fsvTest";
    document.body.prepend(box);
    FSV.mount(box, { base: b });
  }, base);
  const row = page.locator("#fsvTest tr.fsv-row", { hasText: "Served Co" });
  await row.waitFor();
  assert.match(await row.textContent(), /Served survey.*Tom Tech.*Finished/);
}

test("dispatch app", { timeout: 120000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "fsv-zuriredu-", "first start pw 1");
  withSurvey(dataDir);
  await sameBytes(new URL("fsurveys.js", prog.url));
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, "first start pw 1");
  await listsFixture(page, "/api");
  assert.deepEqual(page.errors, []);
});

test("key shop desk app", { timeout: 120000 }, async (t) => {
  const { dataDir, prog, browser } = await keyShopWithBrowser(t, "fsv-keyshop-");
  withSurvey(dataDir);
  await sameBytes(new URL("fsurveys.js", prog.url));
  const { page } = await newPage(browser);
  await page.goto(prog.url, { waitUntil: "load" });
  await listsFixture(page, "/api");
  assert.deepEqual(page.errors, []);
});

test("field setup page", { timeout: 120000 }, async (t) => {
  const root = tempDir("fsv-field-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  withSurvey(dataDir);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  await sameBytes(new URL("admin/fsurveys.js", prog.url));
  const { page } = await newPage(browser);
  await page.goto(prog.url + "admin/", { waitUntil: "load" });
  await page.addScriptTag({ url: "fsurveys.js" });
  await listsFixture(page, "/admin/api");
  assert.deepEqual(page.errors, []);
});
