// The key sheet scan window in a real browser against the real program, on a sheet drawn in the
// page, with the recognition engine from the program's own ocr/ folder and every request outside
// this computer cut: reading, checking key by key and adding; teaching a layout and a failed save.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { waitFor } = require("./support.js");
const { violations } = require("./axe.js");
const { keyShop, opened, openTab, lastDialog, tableSyms, drawnSheet, SHEET } = require("./byhand.js");

test("a drawn sheet read, checked key by key and added", { timeout: 300000 }, async (t) => {
  const shop = await keyShop(t);
  const { page } = await opened(shop);
  await openTab(page, "scan1", "bitting");
  await page.locator("#manUploadFile").setInputFiles(await drawnSheet(page, SHEET));
  await page.locator("#ksItems").waitFor({ timeout: 180000 });
  assert.equal(await page.locator(".ks-body > p").first().textContent(),
    "3 keys found. Only key symbols and bittings are read (bow \u2192 tip, 6 cuts) - pinning charts on the sheet are left out; the pins are worked out by the program. Nothing is added until you check each key.");
  assert.deepEqual(await page.locator("#ksItems tbody tr").evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent).join("|"))),
    ["AA|113355|GM||to check", "AA1|246135|CK under AA||to check", "AA2|135246|CK under AA||to check"]);

  assert.deepEqual(await violations(page), [], "the key list");
  await page.locator("#ksMain").click();
  assert.equal(await page.locator(".ks-body > p b").first().textContent(), "Key 1 of 3");
  assert.match(await page.locator("#ksLine").getAttribute("src"), /^data:image\/jpeg;base64,/);
  assert.deepEqual(await violations(page), [], "one key");
  await page.keyboard.press("Enter");
  await page.locator("text=Key 2 of 3").waitFor();

  // Closing after okaying one key asks first; No keeps the window.
  page.refuse = true;
  await page.locator(".ks-x").click();
  assert.equal(lastDialog(page), "Close without adding the keys you checked?");
  assert.ok(await page.locator(".ks-win").isVisible());
  page.refuse = false;

  // A wrong bitting blocks the key until fixed.
  await page.locator("#ksBit").fill("24613");
  assert.ok(await page.locator("#ksNext").isDisabled());
  assert.equal(await page.locator("#ksProblems .bad").first().textContent(), "The bitting needs 6 cuts - 5 typed.");
  await page.locator("#ksBit").fill("246135");
  await page.locator("#ksName").fill("Lab <b>1</b>");
  await page.locator("#ksNext").click();
  await page.locator("#ksNext").click();
  assert.equal(await page.locator(".ks-body > p b").first().textContent(), "3 keys okayed");
  assert.equal(await page.locator("#ksAdd").textContent(), "Add 3 keys to the system");
  // Locked meanwhile (as by another computer): refused, nothing added, the keys kept.
  await page.evaluate(() => (sysById("scan1").locked = true));
  await page.locator("#ksAdd").click();
  assert.equal(await page.locator("#ksAddError").textContent(),
    "The bittings on this system have been locked - unlock them on the Bitting tab first. Nothing was added.");
  assert.equal(await page.evaluate(() => sysById("scan1").manualKeys.length), 0);
  assert.equal(await page.locator("#ksItems tbody tr").count(), 3);
  await page.evaluate(() => (sysById("scan1").locked = false));
  await page.locator("#ksAdd").click();
  await page.locator("#ksDone").waitFor();
  assert.equal(await page.locator("#ksDone").textContent(),
    "Added 3 keys to Dock 9. The picture is saved with the customer's documents. Check the keys table for any warnings.");
  const s = await shop.storedWhen("scan1", (x) => x.manualKeys.length === 3 && (x.docs || []).length === 1 && x, "the keys and the picture stored");
  assert.deepEqual(s.manualKeys.map((e) => [e.symbol, e.level, e.parent, e.bitting.join("")]), [["AA", "GM", "", "113355"], ["AA1", "CK", "AA", "246135"], ["AA2", "CK", "AA", "135246"]]);
  assert.deepEqual(s.keyNames.AA1, { name: "Lab <b>1</b>" });
  assert.deepEqual(s.cfg.tmk, [1, 1, 3, 3, 5, 5]);
  const doc = s.docs[0];
  assert.deepEqual([doc.name, doc.ext, doc.type, doc.desc], ["sheet.png", "png", "Other", "Printed master key system - keys read from this picture"]);
  assert.match(doc.id, /^scan10-d/);
  await page.locator("#ksDoneBtn").click();
  assert.equal(await page.locator(".ks-win").count(), 0);
  assert.deepEqual(await tableSyms(page), ["AA", "AA1", "AA2"]);
  assert.equal(await page.evaluate(() => ui.scanBusy), false);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.outside, []);
});

test("teaching a layout, a failed layout save, and a PDF of 15 pages", { timeout: 300000 }, async (t) => {
  const shop = await keyShop(t);
  const { context, page } = await opened(shop);
  await openTab(page, "scan1", "bitting");
  await page.locator("#manUploadFile").setInputFiles(await drawnSheet(page, SHEET));
  await page.locator("#ksItems").waitFor({ timeout: 180000 });

  const teach = async (name) => {
    await page.locator("#ksText0").click();
    await page.locator("#ksTeach").click();
    await page.locator('.ks-line:has-text("135246") .ks-word').first().click();
    await page.locator('.ks-line:has-text("135246") .ks-word').nth(1).click();
    await page.locator("#ksTeachNext").click();
    await page.locator("#ksTeachSkip").click();
    await page.locator("#ksTeachSave").click();
    assert.equal(await page.locator("#ksTeachMsg").textContent(), "Give the layout a name.");
    await page.locator("#ksLayoutName").fill(name);
    await page.locator("#ksTeachSave").click();
    await page.locator("#ksItems").waitFor();
  };
  await teach("Drawn list");
  const file = path.join(shop.dataDir, "scanlayouts.json");
  const saved = await waitFor(() => fs.existsSync(file) && JSON.parse(fs.readFileSync(file, "utf8")), 10000, "scanlayouts.json");
  assert.deepEqual(saved.map((l) => [l.name, l.platform]), [["Drawn list", "schlage"]]);
  assert.equal(await page.locator(".ks-how option:checked").textContent(), "Layout: Drawn list");

  // The server refuses the next save: the alert says why, the layout still reads the page.
  await context.route("**/api/scanlayouts", (route) => (route.request().method() === "PUT" ? route.fulfill({ status: 500, body: "disk full" }) : route.fallback()));
  await teach("Second list");
  assert.equal(lastDialog(page), "The layout works for now but could not be saved for next time: disk full");
  assert.equal(await page.locator(".ks-how option:checked").textContent(), "Layout: Second list");
  assert.equal(await page.locator("#ksItems tbody tr").count(), 3);
  assert.deepEqual(JSON.parse(fs.readFileSync(file, "utf8")).map((l) => l.name), ["Drawn list"]);
  // Nothing okayed: Escape closes without a question.
  const asked = page.dialogs.length;
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".ks-win").count(), 0);
  assert.equal(page.dialogs.length, asked);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.outside, []);
});
