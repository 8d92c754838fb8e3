// The phone's survey screens against the field program: a survey started with no signal reaches
// the office with its opening and then its photo after a reload; office edits come into the open
// copy without losing what was typed; an opening or a whole survey deleted at the office goes from
// the phone; finishing needs a customer; a team answer is added and erased; a PDF plan over 50 MB is refused.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, signInPhone, writeFieldTech, phoneKept } = require("./support.js");

const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}
function readJSON(file) {
  try { return JSON.parse(fs.readFileSync(file, "utf8")); } catch (e) { return null; }
}

async function phone(t, prefix) {
  const root = tempDir(prefix);
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme <b>Lock</b>", mode: "manual",
    cfg: { levels: 2, tmk: [] }, manualKeys: [] });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");
  const file = (id) => path.join(dataDir, "rovarin", "surveys", id + ".json");
  return { root, dataDir, prog, context, page, file };
}
const outboxKinds = (page) => page.evaluate(() => RvApp.outbox.list().map((i) => i.kind));
const toast = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor({ timeout: 30000 });
async function newSurvey(page) {
  await page.evaluate(() => { location.hash = "#/surveys"; });
  await page.locator("#svNew").click();
  await page.locator("#svf-title").waitFor();
  return page.evaluate(() => location.hash.split("/")[2]);
}

test("a survey made with no signal reaches the office after a reload; office edits come into the open copy", { timeout: 240000 }, async (t) => {
  const { context, page, file } = await phone(t, "field-sv-");
  await waitFor(() => page.evaluate(() => !!navigator.serviceWorker.controller), 20000, "the worker to control the page");
  await waitFor(async () => !!(await phoneKept(page, "snap:ann")), 10000, "the copy saved on the phone");
  await context.setOffline(true);
  const id = await newSurvey(page);
  await page.getByText("➕ Not on file - type in the details").click();
  await page.fill("#svf-c-name", "Bo's <i>Bakery</i>");
  await page.locator("#svAddOpening").click();
  await page.locator("#svf-location").fill("Lobby");
  await page.locator("#svf-location").blur();
  await page.locator("#svPhotos input.svpick").first().setInputFiles({ name: "door.png", mimeType: "image/png", buffer: PNG });
  await page.locator("#svPhotos .svtile .pill", { hasText: "⏳" }).waitFor();
  await waitFor(async () => (await outboxKinds(page)).join() === "survey,photo", 10000, "a save, then the photo, waiting");

  await page.reload({ waitUntil: "load" });
  await page.locator("#svPhotos .svtile .pill", { hasText: "⏳" }).waitFor({ timeout: 20000 });
  assert.equal(await page.locator("#svf-location").inputValue(), "Lobby", "the copy from the waiting save");
  await page.evaluate(() => { location.hash = "#/surveys"; });
  await page.locator("#svList .pill", { hasText: "⏳ not all saved yet" }).waitFor();
  assert.equal(await page.locator("#svList li a").first().textContent(), "Bo's <i>Bakery</i>", "customer text as text");

  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(() => page.evaluate(() => RvApp.outbox.count() === 0), 30000, "the outbox to empty");
  let rec = readJSON(file(id));
  assert.equal(rec.customer.name, "Bo's <i>Bakery</i>");
  assert.equal(rec.openings.length, 1);
  assert.equal(rec.openings[0].location, "Lobby");
  assert.equal(rec.openings[0].photos.length, 1, JSON.stringify(rec.openings[0]));
  const oid = rec.openings[0].id;

  // An office edit of another field while the technician types: taken in once the box is left.
  await page.evaluate((h) => { location.hash = h; }, "#/sv/" + id);
  await page.locator("#svf-title").fill("Main building");
  await waitFor(() => readJSON(file(id)).title === "Main building" && page.evaluate(() => RvApp.outbox.count() === 0), 20000, "the title saved");
  rec = readJSON(file(id));
  rec.notes = "Gate code 1234";
  rec.updated = new Date(Date.now() + 60000).toISOString();
  writeJSON(file(id), rec);
  await page.locator("#svf-title").focus();
  await page.keyboard.press("End");
  await page.waitForTimeout(13000);
  assert.equal(await page.locator("#svf-notes").inputValue(), "", "no redraw under the typing");
  await page.locator("#svf-title").blur();
  await toast(page, "Updated with changes made at the office.");
  assert.equal(await page.locator("#svf-notes").inputValue(), "Gate code 1234");
  assert.equal(await page.locator("#svf-title").inputValue(), "Main building");

  // The opening on screen deleted at the office.
  await page.evaluate((h) => { location.hash = h; }, "#/sv/" + id + "/o/" + oid);
  await page.locator("#svf-location").waitFor();
  rec = readJSON(file(id));
  rec.openings = [];
  writeJSON(file(id), rec);
  await toast(page, "This opening was deleted at the office.");
  await waitFor(async () => (await page.evaluate(() => location.hash)) === "#/sv/" + id, 10000, "back on the survey");
  assert.deepEqual(page.errors, []);
});

test("finishing needs a customer; team answers; a survey deleted at the office goes; a PDF plan over 50 MB is refused", { timeout: 180000 }, async (t) => {
  const { root, dataDir, page, file } = await phone(t, "field-sv2-");
  const id = await newSurvey(page);
  await waitFor(() => page.evaluate(() => RvApp.outbox.count() === 0), 20000, "the new survey saved");
  page.on("dialog", (d) => d.accept());
  await page.locator("#svFinish").click();
  assert.equal(await page.locator("#svMsg").textContent(), "Pick the key system or enter the customer's name first.");
  assert.equal(await page.evaluate(() => RvApp.outbox.count()), 0, "nothing queued");
  await page.locator("#svCustFind").fill("acme");
  await page.getByRole("button", { name: "Acme <b>Lock</b>" }).click();
  await page.locator("#svFinish").click();
  await toast(page, "Survey saved - it goes to the office as soon as there is a connection.");
  await waitFor(() => { const r = readJSON(file(id)); return r && r.status === "submitted" && r.systemId === "acme1"; }, 20000, "submitted at the office");

  const big = path.join(root, "big plan.pdf");
  fs.writeFileSync(big, Buffer.alloc(51 * 1024 * 1024, 32));
  await page.locator("#svPlans input.svpick").nth(2).setInputFiles(big);
  await toast(page, "big plan.pdf is larger than 50 MB - ask the office to get a smaller copy");
  await page.locator("#svPlans input.svpick").nth(1).setInputFiles({ name: "broken.jpg", mimeType: "image/jpeg", buffer: Buffer.from("not a picture") });
  await toast(page, "That photo could not be opened. Try taking it again.");
  assert.ok(!(await outboxKinds(page)).includes("photo"), "nothing half-made is queued");
  assert.equal(await page.locator("#svPlans .svtile").count(), 0);

  // An answer of the technician's own joins the team's list; erasing it takes it off again.
  await page.locator("#svAddOpening").click();
  await page.locator("#svf-lockBrand").selectOption("✎ Type your own…");
  await page.locator("input#svf-lockBrand").fill("Abloy <Protec>");
  await page.locator("input#svf-lockBrand").blur();
  const choices = () => readJSON(path.join(dataDir, "rovarin", "surveychoices.json")) || {};
  await waitFor(() => JSON.stringify(choices().lockBrand) === JSON.stringify(["Abloy <Protec>"]), 10000, "the team's answer at the office");
  await page.getByRole("button", { name: "List" }).first().click();
  assert.deepEqual(await page.locator("#svf-lockBrand optgroup[label='Added by your team'] option").allTextContents(), ["Abloy <Protec>"]);
  await page.getByRole("button", { name: "Erase" }).click();
  await toast(page, "Abloy <Protec> taken off the list.");
  await waitFor(() => !choices().lockBrand, 10000, "the answer off the list");
  assert.equal(await page.locator("#svf-lockBrand").inputValue(), "");
  await page.getByRole("link", { name: "All openings" }).click();

  // Deleted at the office: the office's message, and the copy gone from the phone.
  const rec = readJSON(file(id));
  writeJSON(path.join(dataDir, "rovarin", "deleted", "surveys", id + ".json"), Object.assign(rec, { deletedAt: rec.updated, deletedBy: "Office" }));
  fs.rmSync(file(id));
  await toast(page, "This survey was deleted by Office.");
  await waitFor(async () => (await page.evaluate(() => location.hash)) === "#/surveys", 10000, "the list");
  assert.equal(await page.evaluate((s) => !!RvApp.surveys.copyOf(s), id), false);
  assert.deepEqual(page.errors, []);
});

test("quotes made from a survey or for its work order link to it quietly; one taken off stays off", { timeout: 120000 }, async (t) => {
  // The quotes are on file before the program starts, as the office would have made them.
  const root = tempDir("field-svq-");
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme", mode: "manual", cfg: { levels: 2, tmk: [] }, manualKeys: [] });
  const file = (id) => path.join(dataDir, "rovarin", "surveys", id + ".json");
  writeJSON(file("svq0000001"), { id: "svq0000001", title: "Annex", systemId: "acme1", orderId: "o26-7", status: "draft", createdBy: "Ann",
    created: "2026-03-04T10:00:00.000Z", updated: "2026-03-04T11:00:00.000Z", openings: [], quotes: [], quotesOff: ["Q-26-3"] });
  const quote = (id, more) => writeJSON(path.join(dataDir, "zuriredu", "quotes", id + ".json"),
    Object.assign({ id, no: id.slice(2), systemId: "acme1", status: "draft", created: "2026-03-05T00:00:00.000Z", total: 100, lines: [] }, more));
  quote("Q-26-1", { fromSurvey: "svq0000001" });
  quote("Q-26-2", { fromOrder: "o26-7", status: "sent" });
  quote("Q-26-3", { fromSurvey: "svq0000001" });
  quote("Q-26-4", { fromSurvey: "svq0000001", status: "declined" });
  quote("Q-26-5", { name: "Other job" });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");
  // The quiet links are asked for together, so once one is answered every one has been asked.
  const asked = [], answered = [];
  page.on("request", (r) => { if (r.method() === "POST" && r.url().endsWith("/api/survey/quotes")) asked.push(JSON.parse(r.postData()).add); });
  page.on("response", (r) => { if (r.url().endsWith("/api/survey/quotes")) answered.push(r.status()); });
  await page.evaluate(() => { location.hash = "#/sv/svq0000001"; });
  await page.locator("#svActions").waitFor({ timeout: 20000 });
  await waitFor(() => answered.length > 0, 20000, "a quiet link answered");
  assert.deepEqual(asked.slice().sort(), ["Q-26-1", "Q-26-2"], "this survey's and its work order's; not the one taken off, declined or another job");
  await waitFor(() => { const s = readJSON(file("svq0000001")); return s && (s.quotes || []).length === 2; }, 20000, "the quiet links at the office");
  assert.deepEqual(readJSON(file("svq0000001")).quotes.slice().sort(), ["Q-26-1", "Q-26-2"]);
  // The work order's quote shows on the survey as the office now lists it.
  await page.locator("#svQuotes .svquote[data-id='Q-26-2']").waitFor({ timeout: 10000 });
  assert.equal(await page.locator("#svQuotes .svquote[data-id='Q-26-5']").count(), 0);
  assert.deepEqual(page.errors, []);
});
