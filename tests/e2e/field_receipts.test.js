// The phone's receipts against the field program: a receipt with its picture kept with no signal
// reaches the office's Receipts page (the dispatch program on the same data folder) when the signal
// is back; one the office sends back shows why and goes again fixed, with a new picture; one the
// office turns down waits on the phone until it is fixed. The screen fits 360 and 390 px phones.
// Env: FIELD_PROGRAM, ZURIREDU_PROGRAM (the programs).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startField, startProgram, basePort, browserFor, newPage, waitFor, tempDir, fieldTech, writeFieldTech, signInPhone,
  signInOffice, fitsPhoneWidth, nullLines } = require("./support.js");
const { violations } = require("./axe.js");
const { png } = require("./pictures.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc, null, 2));
}
// The receipts the office's list reads, as stored in the shared data folder.
function receipts(dataDir) {
  const dir = path.join(dataDir, "zuriredu", "receipts");
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir).filter((f) => f.endsWith(".json")).map((f) => JSON.parse(fs.readFileSync(path.join(dir, f), "utf8")));
}

const PW = "phone-receipts-first";
// The dispatch program on the same data folder, stopped when the test ends.
async function officeOn(t, dataDir) {
  const office = await startProgram({
    program: process.env.ZURIREDU_PROGRAM, basePort: basePort.dispatch, env: { TESSARY_ADMIN_PASSWORD: PW },
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryZuriredu"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryZuriredu", "settings.json"), JSON.stringify({ dataDir }));
    },
  });
  t.after(() => office.stop());
  return office;
}

test("a receipt sent with no signal reaches the office, is sent back and goes again fixed", { timeout: 240000 }, async (t) => {
  const root = tempDir("field-rcpts-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  // The office first, on an empty data folder: its first sign-in makes the operators file, where
  // Ann is then added.
  const office = await officeOn(t, dataDir);
  const opsFile = path.join(dataDir, "zuriredu", "operators.json");
  const login = await fetch(office.url + "api/login", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
    body: JSON.stringify({ user: "admin", pw: PW }) });
  assert.equal(login.status, 200, await login.text());
  const ops = JSON.parse(fs.readFileSync(opsFile, "utf8"));
  ops.users.push(fieldTech("op9", "Ann", "2468"));
  writeJSON(opsFile, ops);
  writeJSON(path.join(dataDir, "zuriredu", "vendors.json"), { vendors: [{ id: "v1", name: "Home Supply", terms: "net30" }] });
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme Lock", mode: "manual", cfg: { levels: 2, tmk: [] },
    manualKeys: [], sigCard: { contact: { name: "Pat Lee", addr1: "1 Main St", city: "Springfield" } } });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), { id: "o26-1001", no: "26-1001", tech: "Ann", status: "onsite",
    systemId: "acme1", type: "Lock repair / service call", cust: { name: "Acme Lock" } });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page, context } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");

  await page.locator("#app a[href='#/rcpts']", { hasText: "Receipts" }).click();
  await page.locator("#rcNew").click();
  await context.setOffline(true);
  await page.setInputFiles("#rcFile", { name: "receipt.png", mimeType: "image/png", buffer: png(40, 30, [250, 250, 240, 255]) });
  await page.locator("#rcPic", { hasText: "receipt.png" }).waitFor();
  await page.fill("#rcVendor", "Home Supply");
  await page.fill("#rcAmount", "12.34");
  await page.selectOption("#rcCat", "Parts");
  await page.selectOption("#rcWo", "o26-1001");
  await page.fill("#rcNote", "Strike plates for the front door");
  await fitsPhoneWidth(page, "the new receipt at 390");
  await page.click("#rcSave");
  await page.locator("#rcWaiting", { hasText: "Waiting to reach the office" }).waitFor();
  await waitFor(async () => (await page.locator("#badge").textContent()) === "⏳1", 10000, "the waiting badge");
  assert.deepEqual(receipts(dataDir), [], "nothing reached the office yet");
  const [kept] = await Promise.all([page.waitForEvent("popup"), page.locator("#rcWaiting button", { hasText: "🖼 Picture" }).click()]);
  await kept.waitForLoadState();
  assert.equal(await kept.evaluate(() => document.contentType), "image/png", "the picture kept on the phone opens");
  await kept.close();

  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await page.locator(".toast", { hasText: "🧾 Receipt from Home Supply sent to the office." }).waitFor({ timeout: 30000 });
  const [r] = receipts(dataDir);
  assert.ok(r, "the receipt is at the office");
  assert.deepEqual([r.tech, r.vendor, r.vendorId, r.amount, r.category, r.orderId, r.orderNo, r.job, r.file, r.status, r.note, r.offline],
    ["Ann", "Home Supply", "v1", 1234, "Parts", "o26-1001", "26-1001", "Acme Lock", "png", "new", "Strike plates for the front door", true]);
  assert.ok(fs.existsSync(path.join(dataDir, "zuriredu", "receipts", "files", r.id + ".png")), "its picture is kept");
  const row = page.locator("#rcMine li[data-id='" + r.id + "']");
  await row.locator(".pill", { hasText: "To review at the office" }).waitFor();
  assert.equal(await page.locator("#rcWaiting").count(), 0, "nothing waits on the phone");

  const [pic] = await Promise.all([page.waitForEvent("popup"), page.click("#rcPicOf-" + r.id)]);
  await pic.waitForLoadState();
  assert.equal(await pic.evaluate(() => document.contentType), "image/png", "the picture opens");
  await pic.close();

  // On the office's Receipts page, where the office sends it back with why.
  const desk = (await newPage(browser)).page;
  await signInOffice(desk, office.url, PW);
  await desk.evaluate(() => ((ui.acctPage = "receipts"), showTab("accounting")));
  const officeRow = desk.locator(`tr[data-rcpt="${r.id}"]`);
  await officeRow.waitFor();
  assert.match(await officeRow.textContent(), /Home Supply/);
  assert.match(await officeRow.textContent(), /\$12\.34/);
  const reason = "The total is cut off - take the whole receipt";
  desk.once("dialog", (d) => d.accept(reason));
  await officeRow.locator("[data-back]").click();
  await desk.locator("#toasts .toast", { hasText: "Sent back - the technician sees why on the phone." }).first().waitFor();
  assert.equal(receipts(dataDir)[0].status, "returned");

  await page.evaluate(() => { location.hash = "#/"; });
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
  await page.evaluate(() => { location.hash = "#/rcpts"; });
  await page.locator("#rcWhy-" + r.id, { hasText: "The office says: " + reason }).waitFor();
  await row.locator(".pill", { hasText: "Sent back" }).waitFor();
  assert.deepEqual(await violations(page), [], "my receipts");
  assert.deepEqual(await nullLines(page), [], "no empty value written out");

  await page.click("#rcFix-" + r.id);
  await page.locator("#rcForm .warn", { hasText: reason }).waitFor();
  assert.equal(await page.inputValue("#rcAmount"), "12.34");
  assert.equal(await page.inputValue("#rcWo"), "o26-1001");
  await page.fill("#rcAmount", "12.50");
  await page.setInputFiles("#rcFile", { name: "whole.png", mimeType: "image/png", buffer: png(30, 60, [255, 255, 255, 255]) });
  await page.setViewportSize({ width: 360, height: 780 });
  await fitsPhoneWidth(page, "the fix at 360");
  assert.deepEqual(await violations(page), [], "the fix");
  await page.click("#rcSave");
  await waitFor(() => receipts(dataDir)[0].status === "new", 30000, "the receipt sent again");
  const again = receipts(dataDir);
  assert.equal(again.length, 1, "the same receipt, not a second one");
  assert.deepEqual([again[0].id, again[0].amount, again[0].reason, again[0].file, again[0].vendor],
    [r.id, 1250, undefined, "png", "Home Supply"]);
  assert.notDeepEqual(fs.readFileSync(path.join(dataDir, "zuriredu", "receipts", "files", r.id + ".png")),
    png(40, 30, [250, 250, 240, 255]), "the new picture replaced the old one");
  await row.locator(".pill", { hasText: "To review at the office" }).waitFor();
  assert.equal(await page.locator("#rcWhy-" + r.id).count(), 0);
  await fitsPhoneWidth(page, "my receipts at 360");
  // Back on the office's list to review.
  await desk.evaluate(() => RCPT.load(true));
  await desk.locator(`tr[data-rcpt="${r.id}"]`, { hasText: "$12.50" }).waitFor();
  assert.equal(await officeRow.locator("[data-back]").count(), 1, "to review again");
  assert.deepEqual(page.errors, []);
});

test("a receipt the office turns down waits on the phone with its reason until it is fixed", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-rcpthold-");
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  writeJSON(path.join(dataDir, "zuriredu", "vendors.json"), { vendors: [{ id: "v1", name: "Home Supply" }] });
  const po = { id: "PO-26-1001", status: "ordered", vendorId: "v1", vendorName: "Home Supply", forStock: true, tech: "Ann", from: "field",
    created: "2026-12-28T09:00:00-06:00", updated: "2026-12-28T09:00:00-06:00", lines: [{ text: "Key blanks - SC1 - box of 50", qty: 1 }], history: [] };
  writeJSON(path.join(dataDir, "zuriredu", "pos", po.id + ".json"), po);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page, context } = await newPage(browser, { width: 360, height: 780 });
  await signInPhone(page, prog.url, "2468");
  await page.evaluate(() => { location.hash = "#/rcpts"; });
  await page.locator("#rcMine", { hasText: "No receipts sent from this phone yet." }).waitFor();
  await page.click("#rcNew");
  await page.locator("#rcPo option[value='PO-26-1001']").waitFor({ state: "attached" });

  // Typed in by hand with no signal, for a purchase order the office cancels meanwhile.
  await context.setOffline(true);
  await page.fill("#rcVendor", "Home Supply");
  await page.fill("#rcAmount", "20");
  await page.selectOption("#rcCat", "Shop inventory");
  await page.selectOption("#rcPo", "PO-26-1001");
  await page.click("#rcSave");
  await page.locator("#rcWaiting", { hasText: "Waiting to reach the office" }).waitFor();
  writeJSON(path.join(dataDir, "zuriredu", "pos", po.id + ".json"), Object.assign({}, po, { status: "cancel" }));
  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  const why = "Purchase order PO-26-1001 was cancelled - pick another.";
  await page.locator(".toast", { hasText: "🧾 A receipt saved on this phone wasn't taken by the office: " + why + " - fix it on 🧾 Receipts." })
    .waitFor({ timeout: 30000 });
  await page.locator("#rcWaiting .err", { hasText: "Not taken by the office: " + why }).waitFor();
  assert.deepEqual(receipts(dataDir), []);
  await fitsPhoneWidth(page, "a receipt on hold at 360");

  await page.locator("#rcWaiting button", { hasText: "Fix" }).click();
  assert.equal(await page.inputValue("#rcVendor"), "Home Supply", "the form as it was kept");
  assert.equal(await page.inputValue("#rcAmount"), "20.00");
  await page.selectOption("#rcPo", "");
  await page.click("#rcSave");
  await page.locator(".toast", { hasText: "🧾 Receipt from Home Supply sent to the office." }).waitFor({ timeout: 30000 });
  const [r] = receipts(dataDir);
  assert.deepEqual([r.vendor, r.amount, r.category, r.manual, r.file, r.poId], ["Home Supply", 2000, "Shop inventory", true, "", undefined]);
  assert.equal(await page.locator("#rcWaiting").count(), 0, "the fixed receipt left the phone");
  assert.equal(await page.locator("#badge").isHidden(), true);
  assert.deepEqual(page.errors, []);
});
