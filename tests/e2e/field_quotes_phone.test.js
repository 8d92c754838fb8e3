// The phone's quote screens against the field program: a new quote priced from the price list is
// saved as a draft; an edit made offline stays on the phone across a reload and saves later; an
// office change meanwhile gives the office's text and copy; the customer signs on the phone and the
// order's other open quotes are cancelled; the PDF screen's e-mail reaches the mail server; a work
// order opened with its accepted quote starts with the quote's lines once.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, writeFieldTech, signInPhone, phoneWithMail } = require("./support.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}
const quoteFile = (dataDir, id) => path.join(dataDir, "zuriredu", "quotes", id + ".json");
const readQuote = (dataDir, id) => JSON.parse(fs.readFileSync(quoteFile(dataDir, id), "utf8"));

function shop(dataDir) {
  writeFieldTech(dataDir, "Ann", "2468");
  writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme <b>Clinic</b>", site: "North", mode: "manual",
    cfg: { levels: 2, tmk: [] }, manualKeys: [], sigCard: { contact: { name: "Dr. Gray", email: "gray@acme.test" } } });
  writeJSON(path.join(dataDir, "zuriredu", "parts.json"), { labor: [{ id: "l1", name: "Rekey cylinder", unit: "each", price: 4500 }] });
  writeJSON(path.join(dataDir, "zuriredu", "settings.json"), { sales: ["Bo", "Cy"] });
}
// A quote saved through the phone's own route, as the signed-in technician.
function saveThrough(page, body) {
  return page.evaluate((b) => fetch("/api/quote", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
    body: JSON.stringify(b) }).then((r) => r.json()), body);
}

test("a new quote saves as a draft, an offline edit is kept and saved later, an office change wins", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-quotes-");
  const dataDir = path.join(root, "data");
  shop(dataDir);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");
  await page.evaluate(() => { location.hash = "#/quotes"; });
  await page.locator("#qList", { hasText: "No quotes yet. Tap 📝 New quote to make one" }).waitFor();
  await page.click("#qNew");
  await page.click("#qDocs");
  await page.locator(".toast", { hasText: "💾 Save the quote first, then attach the product information." }).waitFor();
  await page.fill("#qCustFind", "acme");
  await page.locator("#qCust button", { hasText: "Acme <b>Clinic</b> - North" }).click();
  await page.locator("#qCust", { hasText: "Dr. Gray" }).waitFor();
  for (let i = 0; i < 2; i++) {
    await page.fill("#qFind-labor", "rekey");
    await page.locator("#qPicks-labor button", { hasText: "Rekey cylinder · $45.00" }).click();
    await page.locator(".toast", { hasText: "Added to Labor: Rekey cylinder" }).first().waitFor();
  }
  assert.equal(await page.locator("#qCat-labor input.qty").inputValue(), "2", "one line of two");
  await page.selectOption("#qSales-0", "Cy");
  await page.locator("#qSales button", { hasText: "+" }).click();
  assert.deepEqual(await page.locator("#qSales-1 option").allTextContents(), ["— Pick a sales person —", "Bo"], "a name picked is not offered again");
  assert.equal(await page.locator("#qTotal").textContent(), "$97.43");
  await page.click("#qSave");
  await waitFor(async () => /^#\/q\/Q-/.test(await page.evaluate(() => location.hash)), 20000, "the quote's own address");
  const id = decodeURIComponent((await page.evaluate(() => location.hash)).slice(4));
  let stored = readQuote(dataDir, id);
  assert.deepEqual([stored.status, stored.systemId, stored.lines.map((l) => [l.text, l.qty, l.price])],
    ["draft", "acme1", [["Rekey cylinder", 2, 4500]]]);
  assert.deepEqual(stored.sales, ["Cy"], "the empty row is not sent");
  await page.locator(".toast", { hasText: "Quote " + stored.no + " saved - $97.43." }).waitFor();

  // Offline: the edit stays on the phone, across a reload, and the save goes later.
  await context.setOffline(true);
  await page.fill("#qName", "Back door");
  await page.click("#qSave");
  await page.locator("#qNote", { hasText: "Not saved - no connection to the office. The quote is kept on this phone; try again when you have signal." }).waitFor({ timeout: 40000 });
  await context.setOffline(false);
  await page.reload({ waitUntil: "load" });
  await page.locator("#qKept", { hasText: "Changes not saved yet - kept on this phone." }).waitFor({ timeout: 20000 });
  assert.equal(await page.locator("#qName").inputValue(), "Back door");
  await page.click("#qSave");
  await page.locator("#qKept").waitFor({ state: "detached", timeout: 20000 });
  assert.equal(readQuote(dataDir, id).name, "Back door");

  // The office changes it while the phone edits: the save gives the office's text and copy.
  await page.fill("#qName", "Phone name");
  const office = readQuote(dataDir, id);
  office.name = "Office name";
  office.updated = "2026-12-30T00:00:00.000Z";
  fs.writeFileSync(quoteFile(dataDir, id), JSON.stringify(office));
  await page.click("#qSave");
  await page.locator("#qNote").waitFor({ timeout: 20000 });
  assert.match(await page.locator("#qNote").textContent(), /changed/i);
  assert.equal(await page.locator("#qName").inputValue(), "Office name");
  assert.equal(await page.locator("#qKept").count(), 0);
  assert.equal(readQuote(dataDir, id).name, "Office name");

  // Made a work order before the customer signed: asked first, then the new work order screen
  // filled from the quote; the order carries the quote.
  const orderAsked = [];
  page.once("dialog", (d) => { orderAsked.push(d.message()); d.accept(); });
  await page.click("#qOrder");
  await waitFor(async () => (await page.evaluate(() => location.hash)) === "#/nw/acme1", 10000, "the new work order screen");
  assert.match(orderAsked[0], /^The customer hasn't signed this quote\. Make it a work order anyway\?/);
  assert.deepEqual([await page.locator("#nwWho").inputValue(), await page.locator("#nwStart").inputValue()], ["Dr. Gray", "later"]);
  await page.fill("#nwWork", "Rekey the back door");
  await page.locator("button", { hasText: "Add work order" }).click();
  await page.locator(".toast", { hasText: /^Work order #/ }).waitFor({ timeout: 20000 });
  const ordersDir = path.join(dataDir, "zuriredu", "orders");
  const made = fs.readdirSync(ordersDir).map((f) => JSON.parse(fs.readFileSync(path.join(ordersDir, f), "utf8")));
  assert.deepEqual(made.map((o) => o.quoteId), [id]);
  assert.deepEqual(page.errors, []);
});

test("the customer signs a quote on the phone; Back after signing asks first", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-qsign-");
  const dataDir = path.join(root, "data");
  shop(dataDir);
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1.json"), { id: "o26-1", no: "26-1", tech: "Ann", status: "onsite", systemId: "acme1",
    type: "Quote needed" });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, "2468");
  const body = (name) => ({ systemId: "acme1", cust: {}, name, title: "Rekey", status: "sent", fromOrder: "o26-1", tax: true,
    validUntil: "2099-12-31", lines: [{ cat: "labor", text: "Rekey cylinder", qty: 1, price: 4500 }] });
  const a = (await saveThrough(page, body("Front door"))).quote, b = (await saveThrough(page, body("Side door"))).quote;
  assert.ok(a && b, "two quotes saved");
  await page.evaluate((id) => { location.hash = "#/q/" + id; }, a.id);
  await page.click("#qSign");
  await page.locator("#qSignView").waitFor();
  await waitFor(async () => (await page.locator("#qsPaper").getAttribute("srcdoc") || "").includes(a.no), 20000, "the quote document");
  assert.equal(await page.locator("#qsPaper").getAttribute("sandbox"), "", "the paper runs no script");
  assert.equal(await page.locator("#qsSentence").textContent(),
    "By signing below, I accept this quote (Front door) for $48.71 and authorize the work described above.");
  await page.click("#qsSign");
  const ink = await page.locator("#pwPadInk").boundingBox();
  await page.mouse.move(ink.x + ink.width * 0.2, ink.y + ink.height * 0.6);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(ink.x + ink.width * (0.2 + i * 0.07), ink.y + ink.height * (0.6 - (i % 2) * 0.15));
  await page.mouse.up();
  await page.fill("#pwPadName", "Dr. Gray");
  await page.click("#pwPadDone");
  await page.locator("#qsSig img[alt='Signature of Dr. Gray']").waitFor();

  const asked = [];
  page.once("dialog", (d) => { asked.push(d.message()); d.dismiss(); });
  await page.click("#qsBack");
  await waitFor(() => asked.length === 1, 10000, "the question");
  assert.equal(asked[0], "The customer signed but the quote isn't accepted yet. Go back without saving the signature?");
  assert.equal(await page.locator("#qsSig img").count(), 1, "declining leaves the signature");

  await page.click("#qsAcceptBtn");
  await page.locator(".toast", { hasText: "✓ Quote " + a.no + " accepted and signed - tap 🛠 Make as Work Order to turn it into a job." }).waitFor({ timeout: 20000 });
  await page.locator("#qSignView").waitFor({ state: "detached" });
  const signed = readQuote(dataDir, a.id);
  assert.equal(signed.status, "accepted");
  assert.equal(signed.signature.name, "Dr. Gray");
  assert.match(signed.signature.image, /^data:image\/png;base64,/);
  assert.equal(readQuote(dataDir, b.id).status, "cancel", "the order's other open quote");
  await page.locator("#qClosed", { hasText: "Accepted. Only the office can change it now." }).waitFor();
  assert.equal(await page.locator("#qOrder").textContent(), "🛠 Open work order #26-1", "made for that work order");
  assert.deepEqual(page.errors, []);
});

test("the PDF screen shows the pages and e-mails the quote; a work order takes its accepted quote's lines once", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-qpdf-");
  const dataDir = path.join(root, "data");
  shop(dataDir);
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-2.json"), { id: "o26-2", no: "26-2", tech: "Ann", status: "onsite", systemId: "acme1",
    type: "Lock repair" });
  const { peer, page } = await phoneWithMail(t, root, dataDir, "2468");
  const q = (await saveThrough(page, { systemId: "acme1", cust: {}, name: "Gate", status: "draft", tax: true, validUntil: "2099-12-31",
    lines: [{ cat: "labor", text: "Rekey cylinder", qty: 2, price: 4500 }, { cat: "part", text: "Strike", qty: 1, price: 1250 }] })).quote;
  await page.evaluate((id) => { location.hash = "#/q/" + id; }, q.id);
  await page.click("#qDocs");
  await page.locator(".pd-win", { hasText: "📎 Product information - " + q.no }).waitFor();
  await page.locator(".pd-win button", { hasText: "Done" }).click();
  await page.click("#qLink");
  await page.click("#woLink-o26-2");
  await page.locator("#qLink", { hasText: "🔗 Change work order" }).waitFor({ timeout: 20000 });
  assert.equal(readQuote(dataDir, q.id).orderId, "o26-2", "linked at the office");
  await page.click("#qPdf");
  // The shared PDF view, with the quote's own e-mail.
  await page.locator("#pdfView #pdfPages canvas.pdfpage").first().waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#pdfName").textContent(), q.no + ".pdf");
  assert.equal(await page.locator("#pdfSave").getAttribute("download"), q.no + ".pdf");
  assert.equal(await page.locator("#pdfAtts").count(), 0, "a quote has no attachment bar");
  await page.click("#pdfEmail");
  assert.equal(await page.locator("#imTo").inputValue(), "gray@acme.test", "the contact's address");
  await page.click("#imSend");
  await page.locator(".toast", { hasText: "✉️ " + q.no + ".pdf emailed to gray@acme.test" }).waitFor({ timeout: 60000 });
  assert.equal(await page.locator("#pdfEmail").textContent(), "✓ Emailed - send again");
  await waitFor(() => fs.readdirSync(peer.out).some((f) => /^msg\d+\.json$/.test(f)), 20000, "the message at the mail server");
  await waitFor(() => readQuote(dataDir, q.id).status === "sent", 20000, "the draft marked sent");

  // Accepted for the work order: its lines come into What was done once; one taken off stays off.
  const acc = readQuote(dataDir, q.id);
  const done = await saveThrough(page, Object.assign({}, acc, { base: acc.updated, tax: true, status: "accepted", signature: undefined }));
  assert.equal(done.quote && done.quote.status, "accepted", JSON.stringify(done));
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-2.json"), { id: "o26-2", no: "26-2", tech: "Ann", status: "onsite", systemId: "acme1",
    type: "Lock repair", quoteId: q.id, quoteNo: q.no });
  await page.evaluate(() => { location.hash = "#/"; });
  await page.reload({ waitUntil: "load" });
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
  await page.evaluate(() => { location.hash = "#/wo/o26-2"; });
  await page.locator("#woQuote", { hasText: "📝 From quote " + q.no }).waitFor({ timeout: 20000 });
  await waitFor(async () => (await page.locator("#lnCat-labor li").count()) === 1 && (await page.locator("#lnCat-part li").count()) === 1,
    10000, "the quote's lines");
  await page.locator("#lnCat-part button[aria-label='Remove Strike']").click();
  await page.locator("#woQuote button", { hasText: "+ Add the quote's other 1 line (with its prices)" }).waitFor();
  await page.locator("#lnCat-labor button[aria-label='Remove Rekey cylinder']").click();
  await page.locator("#woQuote button", { hasText: "+ Add the quote's 2 lines (with its prices)" }).waitFor();
  await page.reload({ waitUntil: "load" });
  await page.evaluate(() => { location.hash = "#/wo/o26-2"; });
  await page.locator("#woQuote").waitFor({ timeout: 20000 });
  assert.equal(await page.locator("#lnCat-labor li, #lnCat-part li").count(), 0, "lines taken off stay off");
  await page.locator("#woQuote button", { hasText: "+ Add the quote's 2 lines (with its prices)" }).click();
  await page.locator(".toast", { hasText: "Added the lines from quote " + q.no + " - change the quantities if the job was different." }).waitFor();
  assert.equal(await page.locator("#lnCat-labor li, #lnCat-part li").count(), 2);
  assert.deepEqual(page.errors, []);
});
