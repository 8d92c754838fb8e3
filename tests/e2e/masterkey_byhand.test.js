// A system entered by hand in a real browser against the real program: the Bitting tab (pasting,
// typing, adding, renaming, an expansion's copied keys, a locked system), with every request
// outside this computer cut.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { keyShop, opened, openTab, lastDialog, tableSyms } = require("./byhand.js");

test("the Bitting tab of a system entered by hand", { timeout: 240000 }, async (t) => {
  const shop = await keyShop(t);
  const { page } = await opened(shop);

  await openTab(page, "man1", "bitting");
  assert.equal(await page.locator("h2").first().textContent(), "Harbor Plant \u2014 bittings (existing system)");
  assert.equal(await page.locator("#manPlatform").textContent(), "Schlage Classic \u00b7 keys entered by hand \u00b7 bittings typed bow \u2192 tip");
  assert.equal(await page.locator("#manCounts").textContent(), "1 grand master \u00b7 2 masters \u00b7 1 change");

  // Pasting: one line added under its parent, one skipped for its bitting.
  await page.locator("#manPaste").fill("AA2 2 4 6 1 3 5 AA\nAA3 24613\nA 111111");
  await page.locator("#manPasteAdd").click();
  assert.equal(await page.locator("#manPasteMsg").textContent(), "Added 1 key. Skipped: AA3 (bitting), A (already in system)");
  await shop.storedWhen("man1", (s) => s.manualKeys.some((e) => e.symbol === "AA2" && e.parent === "AA" && e.bitting.join("") === "246135"), "AA2 stored");

  // Typing a symbol fills the parent and the level; the depth choices follow the typed bitting.
  await page.locator("#manSym").fill("ab1");
  assert.deepEqual([await page.locator("#manParent").inputValue(), await page.locator("#manLevel").inputValue()], ["AB", "CK"]);
  await page.locator("#manBit").fill("264135");
  assert.deepEqual(await page.locator("[data-pick]").evaluateAll((s) => s.map((x) => x.value).join("")), "264135");
  await page.locator("#manName").fill("Stores");
  await page.locator("#manAddBtn").click();
  await shop.storedWhen("man1", (s) => s.manualKeys.some((e) => e.symbol === "AB1") && s.keyNames.AB1.name === "Stores", "AB1 stored");
  assert.deepEqual(await tableSyms(page), ["A", "AA", "AA1", "AB", "AA2", "AB1"]);

  // A keyed alike key on a system with keys asks first; No adds nothing.
  page.refuse = true;
  await page.locator("#manSym").fill("KA");
  await page.selectOption("#manLevel", "KA");
  await page.locator("#manBit").fill("333333");
  await page.locator("#manAddBtn").click();
  assert.equal(lastDialog(page), "A keyed alike (KA) key is the one key for the whole system, and this system already has 6 keys. Add it anyway?");
  page.refuse = false;

  // Renaming AA: a taken symbol is put back; a new one moves everything that names it.
  const aa = page.locator("#manTable tbody tr").nth(1).locator('[data-mfield="symbol"]');
  await aa.fill("AB");
  await aa.dispatchEvent("change");
  assert.equal(await aa.inputValue(), "AA");
  assert.equal(await page.locator("#toasts .toast.bad").last().textContent(), "AB is already in this system.");
  await aa.fill("ad");
  await aa.dispatchEvent("change");
  const s = await shop.storedWhen("man1", (x) => x.manualKeys.some((e) => e.symbol === "AD") && x, "AA renamed");
  assert.deepEqual(s.manualKeys.filter((e) => e.parent === "AD").map((e) => e.symbol), ["AA1", "AA2"]);
  assert.deepEqual(s.doors.map((d) => [d.symbol, d.crossKeys]), [["AD", ""], ["AA1", "AD, AB"]]);
  assert.deepEqual([s.issues[0].symbol, s.keyNames.AD, s.symbolAlias.AD], ["AD", { name: "North wing" }, "NW"]);
  assert.deepEqual(s.cfg.tmk, [2, 4, 4, 2, 4, 4]);

  // Find with ! lists the keys with problems.
  await page.locator("#manFind").fill("!");
  assert.deepEqual(await tableSyms(page), []);
  await page.locator("#manFind").fill("");

  // An expansion hides the original's keys until asked.
  await openTab(page, "exp1", "bitting");
  assert.equal(await page.locator("h2").first().textContent(), "Harbor Annex \u2014 bittings (expansion)");
  assert.deepEqual(await tableSyms(page), ["AC"]);
  await page.locator("#manShowOrig").click();
  assert.deepEqual(await tableSyms(page), ["A", "AA", "AC"]);
  assert.equal(await page.locator("#manTable tbody tr").first().locator(".tag").textContent(), "original");

  // A locked system: every control off, the upload with its reason.
  await openTab(page, "lock1", "bitting");
  assert.ok(await page.locator("#lockedPill").isVisible());
  for (const sel of ["#manPaste", "#manPasteAdd", "#manSym", "#manAddBtn", "#manUploadFile", '#manTable [data-mfield="bitting"]']) {
    assert.ok(await page.locator(sel).isDisabled(), sel);
  }
  assert.equal(await page.locator("#manUpload .note").last().textContent(), "Unlock the bittings to add keys.");
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.outside, []);
});

