// The phone's "📦 Make as PO" of a quote and its new purchase order screen against the field
// program: the quote's part lines become the purchase order, saved in the data folder with the
// quote's id and listed under the quote's button with its status; a save whose answer is lost says
// there is no signal, and saving again makes the purchase order once; a save the office splits by
// vendor opens the e-mail sheet of each purchase order in turn; one typed in from the list; the
// refusals of a quote without parts and of a quote with changes not saved; an accepted quote with a
// purchase order made from it isn't marked as waiting for one. The screen fits 360 and 390 pixel
// wide phones.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, writeFieldTech, signInPhone, fitsPhoneWidth, nullLines } = require("./support.js");
const { violations } = require("./axe.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}
const posDir = (dataDir) => path.join(dataDir, "zuriredu", "pos");
const storedPOs = (dataDir) => (fs.existsSync(posDir(dataDir)) ? fs.readdirSync(posDir(dataDir)) : [])
  .filter((f) => f.endsWith(".json")).map((f) => JSON.parse(fs.readFileSync(path.join(posDir(dataDir), f), "utf8")));

// Ann's shop: Acme Lock stored as the office stores it, a price list whose parts two vendors supply,
// and her quotes: one with parts and labor, one with labor only (accepted, so read only).
function shop(dataDir) {
  writeFieldTech(dataDir, "Ann", "2468", { sendPO: true });
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme Lock", site: "Warehouse", mode: "manual",
    cfg: { levels: 2, tmk: [] }, manualKeys: [], sigCard: { contact: { name: "Pat Lee", addr1: "1 Main St", city: "Springfield", email: "pat@acme.test" } } });
  writeJSON(path.join(dataDir, "zuriredu", "parts.json"), { parts: [
    { id: "p1", name: "Mortise cylinder 1-1/8 in", no: "SCH-20-001", price: 6500, hot: "MC1" },
    { id: "p2", name: "Door closer, grade 1", no: "LCN-4041", price: 21000 }] });
  writeJSON(path.join(dataDir, "zuriredu", "vendors.json"), { vendors: [
    { id: "v1", name: "Acme Supply", contact: "Jo Ruiz", email: "orders@supply.test" },
    { id: "v2", name: "Closer Depot", email: "sales@closers.test" }], part: { p1: "v1", p2: "v2" } });
  const quote = (id, extra) => Object.assign({ id, no: id, status: "sent", created: "2026-12-28T15:00:00Z", updated: "2026-12-28T15:00:00Z",
    createdBy: "Ann", tech: "Ann", from: "field", systemId: "acme1", cust: {}, validUntil: "2027-01-27", taxable: true, history: [] }, extra);
  writeJSON(path.join(dataDir, "zuriredu", "quotes", "Q-26-2001.json"), quote("Q-26-2001", { name: "Warehouse back door",
    lines: [{ cat: "labor", text: "Install mortise lock", qty: 1, price: 9500, amount: 9500 },
      { cat: "part", text: "Mortise cylinder 1-1/8 in", no: "SCH-20-001", qty: 2, price: 6500, amount: 13000 },
      { cat: "part", text: "Door closer, grade 1", qty: 1, price: 21000, amount: 21000 }],
    subtotal: 43500, tax: 3589, total: 47089 }));
  writeJSON(path.join(dataDir, "zuriredu", "quotes", "Q-26-2002.json"), quote("Q-26-2002", { name: "Rekey only", status: "accepted",
    lines: [{ cat: "labor", text: "Rekey cylinder", qty: 4, price: 4500, amount: 18000 }], subtotal: 18000, tax: 1485, total: 19485,
    history: [{ at: "2026-12-28T16:00:00Z", by: "Ann", status: "accepted", note: "Signed on the phone" }] }));
}
// The program on Ann's shop and her phone at 390 px, signed in.
async function annSignedIn(t, prefix, more) {
  const root = tempDir(prefix);
  const dataDir = path.join(root, "data");
  shop(dataDir);
  if (more) more(dataDir);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");
  return { dataDir, page };
}
const go = (page, hash) => page.evaluate((h) => { location.hash = h; }, hash);
const lineValues = (page) => page.locator("#poLines li").evaluateAll((lis) => lis.map((li) => [...li.querySelectorAll("input")].map((i) => i.value)));

test("a quote's parts become its purchase order, listed under the quote; a lost answer says so and saving again makes it once", { timeout: 180000 }, async (t) => {
  const { dataDir, page } = await annSignedIn(t, "field-ponew-");

  // A change not saved yet: refused, and nothing opens.
  await go(page, "#/q/Q-26-2001");
  await page.fill("#qName", "Warehouse back door and closer");
  await page.click("#qMakePO");
  await page.locator("#qPONote", { hasText: "Save your changes to the quote first, then make the purchase order." }).waitFor();
  assert.equal(await page.evaluate(() => location.hash), "#/q/Q-26-2001");
  await page.click("#qSave");
  await page.locator("#qKept").waitFor({ state: "detached", timeout: 20000 });

  // A draft left from an earlier visit gives way to the quote's parts.
  await page.evaluate(() => localStorage.setItem("wrvPO:new:quote:Q-26-2001",
    JSON.stringify({ lines: [{ text: "Left over", no: "", qty: "9" }], notes: "old", dirty: true })));
  await page.click("#qMakePO");
  await page.locator("#poLines li").first().waitFor();
  assert.equal(await page.evaluate(() => location.hash), "#/po/new?quote=Q-26-2001");
  assert.deepEqual(await lineValues(page), [["Mortise cylinder 1-1/8 in", "SCH-20-001", "2"], ["Door closer, grade 1", "LCN-4041", "1"]],
    "the part lines only, the part # from the price list where the quote has none");
  assert.match(await page.locator("#poNew").textContent(), /From quote Q-26-2001 - Warehouse back door and closer.*For Acme Lock - Warehouse/);
  assert.equal(await page.inputValue("#poNotes"), "From quote Q-26-2001 - Warehouse back door and closer");
  await page.locator("#poVendor option", { hasText: "Closer Depot" }).waitFor({ state: "attached" });
  await fitsPhoneWidth(page, "the new purchase order at 390");
  assert.deepEqual(await violations(page), [], "the new purchase order");
  assert.deepEqual(await nullLines(page), [], "no empty value written out");
  await page.setViewportSize({ width: 360, height: 780 });
  await fitsPhoneWidth(page, "the new purchase order at 360");

  // One vendor for both lines, one more closer.
  await page.selectOption("#poVendor", "v1");
  await page.locator("#poLines li").nth(1).locator("input.qty").fill("3");
  // The office saves it but its answer is lost on the way back: to the phone, no signal.
  await page.route("**/api/po", async (r) => { await r.fetch(); await r.abort(); }, { times: 1 });
  await page.click("#poSaveSend");
  await page.locator("#poNewNote", { hasText: "Not saved - no connection to the office. The purchase order is kept on this phone; try again when you have signal." })
    .waitFor({ timeout: 40000 });
  assert.equal(await page.locator("#poMail").count(), 0, "no e-mail sheet for a purchase order not saved");
  await page.reload({ waitUntil: "load" });
  await page.locator("#poLines li").first().waitFor({ timeout: 20000 });
  assert.equal(await page.inputValue("#poVendor"), "v1", "the draft is kept across a reload");
  await page.click("#poSave");
  await waitFor(async () => /^#\/po\/PO-/.test(await page.evaluate(() => location.hash)), 20000, "the saved purchase order's screen");
  const id = decodeURIComponent((await page.evaluate(() => location.hash)).slice(5));
  await page.locator("#app h2", { hasText: id }).waitFor();
  await page.locator(".toast", { hasText: "Purchase order " + id + " saved." }).waitFor();

  const pos = storedPOs(dataDir);
  assert.equal(pos.length, 1, "the save repeated after the lost answer made no second one");
  const po = pos[0];
  assert.deepEqual([po.id, po.quoteId, po.quoteNo, po.systemId, po.vendorId, po.vendorName, po.status, po.tech],
    [id, "Q-26-2001", "Q-26-2001", "acme1", "v1", "Acme Supply", "draft", "Ann"]);
  assert.deepEqual(po.lines.map((l) => [l.text, l.no, l.qty]), [["Mortise cylinder 1-1/8 in", "SCH-20-001", 2], ["Door closer, grade 1", "LCN-4041", 3]]);

  // Listed under the quote's button with its status, and the saved one opens from there.
  await go(page, "#/q/Q-26-2001");
  await page.locator("#qPOLine").waitFor();
  assert.equal(await page.locator("#qPOLine").textContent(), "📦 Purchase orders from this quote: " + id + " (Acme Supply) not ordered yet");
  await page.locator("#qPOLine a", { hasText: id }).click();
  await page.locator("#app h2", { hasText: id }).waitFor();
  assert.deepEqual(page.errors, []);
});

test("a save split by vendor e-mails each purchase order in turn; a quote without parts is refused; one typed in from the list", { timeout: 180000 }, async (t) => {
  // Two quotes accepted weeks ago with no work order: the one the office made a purchase order from
  // isn't waiting any more.
  const { dataDir, page } = await annSignedIn(t, "field-ponew-split-", (dir) => {
    for (const id of ["Q-26-1990", "Q-26-1991"]) {
      writeJSON(path.join(dir, "zuriredu", "quotes", id + ".json"), { id, no: id, status: "accepted", created: "2026-12-01T15:00:00Z",
        updated: "2026-12-01T16:00:00Z", createdBy: "Ann", tech: "Ann", from: "field", systemId: "acme1", cust: {}, name: "Gate lock " + id,
        lines: [{ cat: "part", text: "Door closer, grade 1", qty: 1, price: 21000, amount: 21000 }], subtotal: 21000, tax: 1733, total: 22733 });
    }
    writeJSON(path.join(posDir(dir), "PO-26-0990.json"), { id: "PO-26-0990", no: "26-0990", status: "ordered", quoteId: "Q-26-1991", quoteNo: "Q-26-1991",
      vendorId: "v2", vendorName: "Closer Depot", systemId: "acme1", cust: {}, from: "zuriredu", created: "2026-12-02T15:00:00Z",
      updated: "2026-12-02T15:00:00Z", lines: [{ text: "Door closer, grade 1", qty: 1 }], history: [] });
  });
  await go(page, "#/quotes");
  await page.click("#qChip-accepted");
  const red = async () => (await page.locator("#qList li.stale > a").allTextContents()).filter((no) => no.startsWith("Q-26-199"));
  await page.locator("#qList li > a", { hasText: "Q-26-1991" }).waitFor();
  await waitFor(async () => (await red()).join() === "Q-26-1990", 20000, "only the quote without a purchase order in red");

  // The accepted quote's read-only view has the button too, and refuses a quote without parts.
  await go(page, "#/q/Q-26-2002");
  await page.locator("#qClosed #qMakePO").click();
  await page.locator("#qPONote", { hasText: "This quote has no parts to order. Add parts to the quote, or make a purchase order from 📦 Purchase orders." }).waitFor();
  assert.equal(await page.evaluate(() => location.hash), "#/q/Q-26-2002");

  // No vendor picked: the office makes one purchase order per vendor of the price list.
  await go(page, "#/q/Q-26-2001");
  await page.click("#qMakePO");
  await page.locator("#poLines li").first().waitFor();
  // Saved at once and its answer lost: tapped again, the office gives back what the first tap made.
  await page.route("**/api/po", async (r) => { await r.fetch(); await r.abort(); }, { times: 1 });
  await page.click("#poSaveSend");
  await page.locator("#poNewNote", { hasText: "Not saved - no connection to the office." }).waitFor({ timeout: 40000 });
  await page.click("#poSaveSend");
  const title = page.locator("#poMail h2");
  await title.filter({ hasText: "to Acme Supply" }).waitFor({ timeout: 20000 });
  const pos = storedPOs(dataDir).filter((p) => p.quoteId === "Q-26-2001").sort((a, b) => a.vendorId.localeCompare(b.vendorId));
  assert.deepEqual(pos.map((p) => [p.vendorId, p.quoteId, p.lines.map((l) => l.text)]),
    [["v1", "Q-26-2001", ["Mortise cylinder 1-1/8 in"]], ["v2", "Q-26-2001", ["Door closer, grade 1"]]]);
  assert.equal(await title.textContent(), "✉️ Email " + pos[0].id + " to Acme Supply");
  assert.equal(await page.inputValue("#pmTo"), "orders@supply.test");
  assert.equal(await page.evaluate(() => location.hash), "#/pos", "several made: the list");
  await page.click("#poMail button:has-text('Cancel')");
  await title.filter({ hasText: "to Closer Depot" }).waitFor();
  assert.equal(await page.inputValue("#pmTo"), "sales@closers.test");
  await page.click("#poMail button:has-text('Cancel')");
  await page.locator("#poMail").waitFor({ state: "detached" });

  await go(page, "#/q/Q-26-2001");
  await page.locator("#qPOLine").waitFor();
  assert.equal(await page.locator("#qPOLine").textContent(), "📦 Purchase orders from this quote: " +
    [...pos].sort((a, b) => b.id.localeCompare(a.id)).map((p) => p.id + " (" + p.vendorName + ") not ordered yet").join(" · "), "the newest first");

  // One typed in from the list: a line with a part first, and no quote on it.
  await go(page, "#/pos");
  await page.click("#posNew");
  await page.locator("#poLines li").waitFor();
  await page.click("#poSave");
  await page.locator("#poNewNote", { hasText: "Add at least one part or key." }).waitFor();
  await page.fill("#poLines input.potext", "Strike plate");
  await page.selectOption("#poVendor", "v2");
  await page.click("#poSave");
  await waitFor(async () => /^#\/po\/PO-/.test(await page.evaluate(() => location.hash)), 20000, "the saved purchase order's screen");
  const typed = storedPOs(dataDir).filter((p) => p.from === "field" && !p.quoteId);
  assert.deepEqual(typed.map((p) => [p.vendorId, p.quoteId, p.lines.map((l) => [l.text, l.qty])]), [["v2", undefined, [["Strike plate", 1]]]]);
  await page.locator("#app h2", { hasText: typed[0].id }).waitFor();
  await page.click("#back");
  await waitFor(async () => (await page.evaluate(() => location.hash)) === "#/pos", 10000, "back from the saved one goes to the list, not the new screen");
  assert.deepEqual(page.errors, []);
});
