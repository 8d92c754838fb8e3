// The PO's tab and editor against the real dispatch program: a new PO without a vendor whose
// parts belong to two vendors saves as two POs; a part not on the price list is figured and
// added with its typed cost; a key line by the box costs its keys; a stale editor gets the
// server's sentence and copy; cancelling asks why, and dismissing saves nothing.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { readJSON, putJSON: put } = require("./zuriredu_fixtures.js");

const PW = "poedit-e2e-first";

test("the purchase order editor", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-poedit-", PW);
  put(dataDir, "zuriredu/vendors.json", { vendors: [{ id: "v1", name: "Acme Supply" }, { id: "v2", name: "Lockwood Supply" }], part: { p1: "v1", p2: "v2" }, key: {} });
  put(dataDir, "zuriredu/parts.json", { parts: [{ id: "p1", name: "Door closer", no: "DC-4", price: 9000 }, { id: "p2", name: "Schlage cores", no: "SC-100", price: 3000 }],
    keyTypes: [{ id: "k1", name: "SC1 blank", price: 300 }] });
  put(dataDir, "zuriredu/costs.json", { part: { p1: 4000, p2: 1250 }, key: { k1: 35 }, typed: { part: {} } });
  put(dataDir, "zuriredu/pos/PO-26-50.json", { id: "PO-26-50", status: "draft", vendorId: "v1", vendorName: "Acme Supply", systemId: "", cust: { name: "Joe" }, notes: "",
    neededBy: "", vendorRef: "", created: "2026-12-02T10:00:00Z", createdBy: "Kim", updated: "2026-12-02T10:00:00Z", history: [],
    lines: [{ text: "Door closer", no: "DC-4", qty: 1 }] });
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  let answer = null;
  const asked = [];
  page.on("dialog", (d) => {
    asked.push(d.message());
    if (answer === "dismiss") return d.dismiss();
    return d.type() === "prompt" ? d.accept(answer || "") : d.accept();
  });
  const stored = (id) => readJSON(dataDir, "zuriredu", "pos", id + ".json");
  const allPOs = () => fs.readdirSync(path.join(dataDir, "zuriredu", "pos")).filter((n) => n.endsWith(".json")).map((n) => n.slice(0, -5)).sort();
  const toast = (p, text) => p.locator("#toasts .toast", { hasText: text }).first().waitFor({ timeout: 15000 });
  const openTab = async (p) => {
    await p.evaluate(() => showTab("pos"));
    await p.locator("#poList").waitFor();
    await p.waitForFunction(() => !!PC.doc && !!PC.costs);
  };
  const line = (p, i) => p.locator(`#poLines tr[data-line="${i}"]`);

  await t.test("the list: columns, our cost, the draft counter", async () => {
    await openTab(page);
    const row = page.locator('#poList tr[data-po="PO-26-50"]');
    assert.match(await row.textContent(), /PO-26-50Acme SupplyJoeDoor closerNot ordered yet.*Kim.*\$40\.00/);
    assert.equal(await page.locator('[data-count="pos"]').first().textContent(), "1");
  });

  await t.test("two vendors' parts without a vendor save as two POs named in the message", async () => {
    await page.click("#poNew");
    await page.locator("#poEditor").waitFor();
    await page.click("#poAddPart");
    await line(page, 0).locator('input[aria-label="Part"]').fill("Door closer");
    await line(page, 0).locator('input[aria-label="Part"]').dispatchEvent("change");
    assert.equal(await line(page, 0).locator('input[aria-label="no"]').inputValue(), "DC-4", "the price list fills the part #");
    await page.click("#poAddPart");
    await line(page, 1).locator('input[aria-label="Part"]').fill("Schlage cores");
    await line(page, 1).locator('input[aria-label="qty"]').fill("2");
    assert.equal(await page.locator("#poTotal").textContent(), "$65.00");
    await page.click("#poSave");
    await page.locator("#poList").waitFor();
    const made = allPOs().filter((id) => id !== "PO-26-50");
    assert.equal(made.length, 2, "one PO per vendor: " + made.join(", "));
    assert.deepEqual(made.map((id) => stored(id).vendorName).sort(), ["Acme Supply", "Lockwood Supply"]);
    await toast(page, "Made ");
    const text = await page.locator("#toasts .toast", { hasText: "Made " }).first().textContent();
    for (const id of made) assert.ok(text.includes(id + " (" + stored(id).vendorName + ")"), id + " named in " + text);
  });

  await t.test("a part not on the price list is added with its typed cost; keys by the box cost their keys", async () => {
    const id = allPOs().find((x) => x !== "PO-26-50" && stored(x).vendorName === "Acme Supply");
    await page.evaluate((x) => HOOKS.openPO(x), id);
    await page.locator("#poEditor").waitFor();
    await page.click("#poAddPart");
    await line(page, 1).locator('input[aria-label="Part"]').fill("Widget X");
    await line(page, 1).locator('input[aria-label="Part"]').dispatchEvent("change");
    await line(page, 1).locator('input[aria-label="qty"]').fill("3");
    await line(page, 1).locator('input[aria-label="no"]').fill("WX-1");
    await line(page, 1).locator('input[aria-label="Our cost each"]').fill("1.005");
    await page.click("#poAddKey");
    await line(page, 2).locator('select[aria-label="Unit"]').selectOption("box");
    await line(page, 2).locator('input[aria-label="Key blank"]').fill("SC1 blank");
    await line(page, 2).locator('input[aria-label="qty"]').fill("2");
    // 40.00 + 3 × 1.01 (1.005 read from the text) and the box without its count
    assert.equal(await page.locator("#poTotal").textContent(), "$43.03 (1 line(s) have no cost in Settings > Pricing (our cost))");
    await line(page, 2).locator('input[aria-label="Keys per box"]').fill("50");
    assert.equal(await page.locator("#poTotal").textContent(), "$78.03", "100 keys at the key type's 35 cents");
    await page.click("#poSave");
    await page.locator("#poMsg", { hasText: "Purchase order " + id + " saved." }).waitFor({ timeout: 15000 });
    assert.equal(await page.locator("#poMsg").textContent(), "Purchase order " + id + " saved. Added to \u2699 Settings > Pricing, Our cost and Purchase orders: Widget X - give it a sale price on Pricing.");
    const parts = readJSON(dataDir, "zuriredu", "parts.json");
    const widget = parts.parts.find((p) => p.name === "Widget X");
    assert.ok(widget, "the new part is on the price list");
    assert.equal(readJSON(dataDir, "zuriredu", "costs.json").part[widget.id], 101, "its typed cost, cents from the text");
    const saved = stored(id);
    assert.deepEqual(saved.lines.map((l) => l.qty), [1, 3, 2]);
    assert.equal(saved.lines[2].perBox, 50);
  });

  await t.test("a stale editor: the server's sentence and its copy", async () => {
    const { page: other } = await newPage(browser);
    await signInOffice(other, prog.url, PW);
    // This desk's change is typed before the other desk saves: an editor without changes would
    // rightly take the other desk's copy at its next poll, and then save over it without a conflict.
    await page.evaluate(() => HOOKS.openPO("PO-26-50"));
    await page.locator("#poNotes").fill("mine");
    await other.evaluate(() => HOOKS.openPO("PO-26-50"));
    await other.locator("#poNotes").fill("from the other desk");
    await other.click("#poSave");
    await other.locator("#poMsg", { hasText: "Purchase order PO-26-50 saved." }).waitFor();
    await page.click("#poSave");
    await page.locator("#poMsg.bad").waitFor();
    const msg = await page.locator("#poMsg").textContent();
    assert.ok(msg.length > 5 && !/saved\./.test(msg), "the server's sentence: " + msg);
    assert.equal(await page.locator("#poNotes").inputValue(), "from the other desk", "the server's copy to redo the change on");
    assert.equal(stored("PO-26-50").notes, "from the other desk");
    await other.close();
  });

  await t.test("the print view is for the vendor: no customer; a changed PO is saved first", async () => {
    await page.evaluate(() => HOOKS.openPO("PO-26-50"));
    await page.locator("#poPrint").waitFor({ state: "attached" });
    const text = await page.locator("#poPrint").textContent();
    assert.match(text, /Purchase order PO-26-50.*Vendor.*Acme Supply.*Door closerDC-4.*Please reference PO # PO-26-50 on the packing slip and invoice\. Thank you\./);
    assert.ok(!text.includes("Joe"), "the customer isn't printed: " + text);
    await page.evaluate(() => ((window.__printed = 0), (window.print = () => window.__printed++)));
    await page.click("#poPrintBtn");
    assert.equal(await page.evaluate(() => window.__printed), 1);
    await page.locator("#poRef").fill("X-1");
    await page.click("#poPrintBtn");
    await toast(page, "Save first, then print.");
    assert.equal(await page.evaluate(() => window.__printed), 1);
    await page.evaluate(() => ((ui.poEd.dirty = false), HOOKS.openPO("PO-26-50")));
  });

  await t.test("cancel: dismissing saves nothing; an empty reason notes just Cancelled", async () => {
    const before = stored("PO-26-50").updated;
    answer = "dismiss";
    await page.click("#poCancel");
    assert.equal(asked.at(-1), "Cancel PO-26-50? Why? (optional)");
    assert.equal(stored("PO-26-50").updated, before);
    answer = "  ";
    await page.click("#poCancel");
    await page.locator("#poEditor .pill.bad", { hasText: "Cancelled" }).waitFor();
    const p = stored("PO-26-50");
    assert.equal(p.status, "cancel");
    assert.equal(p.history.at(-1).note, "Cancelled");
    await page.click("#poReopen");
    await page.locator("#poEditor .pill.warn", { hasText: "Not ordered yet" }).waitFor();
    assert.match(stored("PO-26-50").history.at(-1).note, /Reopened$/);
  });
});
