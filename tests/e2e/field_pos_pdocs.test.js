// The phone's purchase order list and product documents against the field program: the list by
// status and by the technician's own, a purchase order the office adds shows at the next check,
// one opens with its lines, PDF and e-mail, a customer's tab lists its own; a document of the
// shop's library opens. Both screens
// fit 360 and 390 pixel wide phones.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, tempDir, writeFieldTech, signInPhone, fitsPhoneWidth, nullLines } = require("./support.js");
const { violations } = require("./axe.js");
const { textPdf } = require("./pictures.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc, null, 2));
}
function writePO(dataDir, po) {
  writeJSON(path.join(dataDir, "zuriredu", "pos", po.id + ".json"), Object.assign({ from: "zuriredu", created: "2026-12-28T09:00:00-06:00",
    updated: "2026-12-28T09:00:00-06:00", history: [] }, po));
}
// Ann's folder: her work order for Acme Lock, its customer stored as the office stores it.
function annFolder(prefix) {
  const root = tempDir(prefix);
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468", { sendPO: true });
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme Lock", mode: "manual", cfg: { levels: 2, tmk: [] },
    manualKeys: [], sigCard: { contact: { name: "Pat Lee", addr1: "1 Main St", city: "Springfield" } } });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), { id: "o26-1001", no: "26-1001", tech: "Ann", status: "onsite",
    systemId: "acme1", type: "Lock repair / service call", cust: { name: "Acme Lock" } });
  return { root, dataDir };
}
const texts = (loc) => loc.allTextContents();
// Clicks what opens a new tab and gives the answer of the address part it loads.
async function opensTab(page, click, part) {
  const [tab, answer] = await Promise.all([page.waitForEvent("popup"),
    page.context().waitForEvent("response", (r) => r.url().includes(part)), click()]);
  await tab.close();
  return answer;
}

test("purchase orders: the list by status and mine, one opens with its lines, PDF and e-mail", { timeout: 180000 }, async (t) => {
  const { root, dataDir } = annFolder("field-pos-");
  writeJSON(path.join(dataDir, "zuriredu", "vendors.json"), { vendors: [{ id: "v1", name: "Acme Supply", email: "orders@supply.test" },
    { id: "v2", name: "Key Depot" }] });
  writePO(dataDir, { id: "PO-26-1001", status: "draft", vendorId: "v1", vendorName: "Acme Supply", systemId: "acme1", cust: { name: "Acme Lock" },
    orderId: "o26-1001", orderNo: "26-1001", lines: [{ text: "Strike plate", qty: 2 }, { text: "Hinge", qty: 3 }] });
  writePO(dataDir, { id: "PO-26-1002", status: "received", vendorId: "v2", vendorName: "Key Depot", forStock: true, tech: "Bob",
    lines: [{ text: "Key blanks - SC1 - box of 50", qty: 1 }] });
  writePO(dataDir, { id: "PO-26-1003", status: "ordered", vendorId: "v2", vendorName: "Key Depot", tech: "Ann", from: "field",
    cust: { name: "Bolt Co" }, lines: [{ text: "Mortise cylinder", qty: 1 }] });
  writePO(dataDir, { id: "PO-26-1004", status: "cancel", vendorId: "v1", vendorName: "Acme Supply", lines: [] });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");

  await page.locator("#app a[href='#/pos']", { hasText: "Purchase orders" }).click();
  const items = page.locator("#posList ul.list li > a b");
  await page.locator("#posList ul.list").waitFor();
  assert.deepEqual(await texts(page.locator("#posList nav button")), ["Mine (2)", "Open (2)", "Received (1)", "All (4)"]);
  assert.deepEqual(await texts(items), ["PO-26-1003", "PO-26-1001"], "open ones first shown, highest number first");
  assert.match(await page.locator("#posList li", { hasText: "PO-26-1001" }).textContent(), /Draft.*Acme Lock · WO 26-1001.*Strike plate \+ 1 more/);
  await page.click("#posChip-mine");
  assert.deepEqual(await texts(items), ["PO-26-1003", "PO-26-1001"], "made by her, or for her work order");
  await page.click("#posChip-received");
  assert.deepEqual(await texts(items), ["PO-26-1002"]);
  await page.click("#posChip-all");
  await page.fill("#posSearch", "blanks");
  assert.deepEqual(await texts(items), ["PO-26-1002"], "found by a part on it");
  await page.fill("#posSearch", "");
  await page.locator("#posSearch").blur();
  await fitsPhoneWidth(page, "the purchase orders at 390");
  assert.deepEqual(await violations(page), [], "the purchase orders");
  assert.deepEqual(await nullLines(page), [], "no empty value written out");

  // The office adds one: it shows at the phone's next check, without leaving the list.
  writePO(dataDir, { id: "PO-26-1005", status: "ordered", vendorId: "v1", vendorName: "Acme Supply", orderId: "o26-1001", lines: [{ text: "Closer" }] });
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await page.locator("#posList li > a", { hasText: "PO-26-1005" }).waitFor({ timeout: 20000 });

  await page.setViewportSize({ width: 360, height: 780 });
  await fitsPhoneWidth(page, "the purchase orders at 360");
  await page.locator("#posList li > a", { hasText: "PO-26-1001" }).click();
  await page.locator("#app h2", { hasText: "PO-26-1001" }).waitFor();
  assert.deepEqual(await texts(page.locator("#app ul.list li")), ["2 × Strike plate", "3 × Hinge"]);
  assert.equal(await page.locator("#poEmail").textContent(), "\u2709\ufe0f Email to vendor");
  const pdf = await opensTab(page, () => page.locator("#app a", { hasText: "PO-26-1001.pdf" }).click(), "/api/po.pdf");
  assert.equal(pdf.headers()["content-type"], "application/pdf");
  await fitsPhoneWidth(page, "one purchase order at 360");
  await page.click("#poEmail");
  await page.locator("#pmTo").waitFor();
  assert.equal(await page.inputValue("#pmTo"), "orders@supply.test");
  await fitsPhoneWidth(page, "the e-mail sheet at 360");
  await page.click("#poMail button:has-text('Cancel')");

  // The customer's Purchase orders tab: that customer's only.
  await page.evaluate(() => { location.hash = "#/s/acme1/pos"; });
  await page.locator("#posList ul.list").waitFor();
  assert.deepEqual(await texts(items), ["PO-26-1001"]);
  await fitsPhoneWidth(page, "a customer's purchase orders at 360", "#posList");
  assert.deepEqual(page.errors, []);
});

test("product documents: the shop's library opens a document", { timeout: 120000 }, async (t) => {
  const { root, dataDir } = annFolder("field-pdocs-");
  const content = textPdf([["Lever trim cut sheet"]]);
  const id = "pd261230101500a1b2c3d4e5f6";
  const folder = path.join(dataDir, "zuriredu", "productdocs");
  writeJSON(path.join(folder, id + ".json"), { id, name: "Lever trim cut sheet.pdf", ext: "pdf", size: content.length,
    at: "2026-12-30T10:15:00Z", by: "Office Manager", note: "Grade 1 lever, satin chrome",
    hash: crypto.createHash("sha256").update(content).digest("hex") });
  fs.writeFileSync(path.join(folder, id + ".pdf"), content);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 360, height: 780 });
  await signInPhone(page, prog.url, "2468");

  await page.evaluate(() => { location.hash = "#/surveys"; });
  await page.locator("#app a.tab", { hasText: "📎 Documents" }).click();
  const row = page.locator("#prodLibrary .pd-row", { hasText: "Lever trim cut sheet.pdf" });
  await row.waitFor();
  assert.match(await row.textContent(), /Grade 1 lever, satin chrome/);
  await fitsPhoneWidth(page, "the documents at 360");
  await page.setViewportSize({ width: 390, height: 844 });
  await fitsPhoneWidth(page, "the documents at 390");
  assert.deepEqual(await violations(page), [], "the documents");
  const answer = await opensTab(page, () => row.locator(".pd-name").click(), "/api/proddocs/file");
  assert.equal(answer.headers()["content-type"], "application/pdf");
  assert.equal(answer.status(), 200, "the document itself");
  assert.deepEqual(page.errors, []);
});
