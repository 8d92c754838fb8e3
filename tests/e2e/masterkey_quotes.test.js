// The key shop's Quotes tab in a real browser against the real program: a quote becomes an invoice
// on a new work order, and the quote is then stored accepted on that order.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { keyShop, tabPage } = require("./keyshop.js");
const { waitFor } = require("./support.js");

const sys = (id, customer, more) => ({ id, customer, keySetup: "none", platform: "", mode: "manual", cfg: { levels: 3, tmk: [] }, sigCard: { notRequired: true }, ...more });
const quote = (id, more) => Object.assign({ id, no: id, status: "sent", systemId: "bolt", cust: { name: "Bolt Cafe" }, name: "Front door rekey", title: "Rekey the front door",
  tech: "", createdBy: "Sam (key shop)", created: "2026-12-01T10:00:00.000Z", updated: "2026-12-01T10:00:00.000Z", validUntil: "2027-01-30",
  lines: [{ cat: "labor", text: "Rekey cylinder", no: "", qty: 2, price: 4000 }, { cat: "key", text: "Key - SC1", no: "SC1", qty: 4, price: 500 }],
  subtotal: 10000, tax: 825, total: 10825, taxable: true, history: [{ at: "2026-12-01T10:00:00.000Z", status: "sent", by: "Sam (key shop)" }] }, more);

const files = () => ({
  "systems/bolt.json": sys("bolt", "Bolt Cafe"),
  "zuriredu/quotes/Q-26-0005.json": quote("Q-26-0005"),
  "zuriredu/quotes/Q-26-0006.json": quote("Q-26-0006", { status: "declined" }),
  // Accepted weeks ago with no work order or purchase order naming it: waiting.
  "zuriredu/quotes/Q-26-0007.json": quote("Q-26-0007", { status: "accepted", history: [{ at: "2026-12-02T10:00:00.000Z", status: "accepted", by: "Sam" }] }),
  "zuriredu/pos/PO-26-1.json": { id: "PO-26-1", no: "PO-26-1", status: "draft", vendor: "Acme Keys", lines: [] },
});
const read = (shop, rel) => JSON.parse(fs.readFileSync(path.join(shop.dataDir, rel), "utf8"));

test("a quote made into an invoice: the invoice is saved on a new work order and the quote is accepted on it", async (t) => {
  const shop = await keyShop(t, files());
  const page = await tabPage(shop, "quotes", "#qlTable");
  assert.equal(await page.locator("#qlIntro").textContent(), "Quotes made here, in Tessary Zuriredu and on the technicians' phones (Tessary Rovarin). Prices come from Tessary Zuriredu > Settings > Pricing - the same list the invoices use.");
  const badge = (id) => page.locator("#" + id).evaluate((b) => [b.textContent, b.title, b.classList.contains("warn")]);
  await page.waitForFunction(() => document.getElementById("quoteCount").textContent.includes("\u26A0"));
  assert.deepEqual(await badge("quoteCount"), ["1 \u00B7 \u26A0 1", "1 open quote (draft or sent to the customer) \u00B7 1 accepted quote waiting more than 2 work days for a work order or purchase order", true]);
  await page.click('[data-filter="all"]');
  await page.click('tr[data-quote="Q-26-0006"]');
  assert.equal(await page.locator("#kqInvoice").count(), 0, "a declined quote is not invoiced");
  await page.click("#qeBack");
  await page.click('tr[data-quote="Q-26-0005"]');
  await page.click("#kqInvoice");
  await page.locator("#niLines").waitFor();
  await page.locator(".toast", { hasText: "New invoice from quote Q-26-0005 - check the lines and save it." }).waitFor();
  assert.equal(await page.locator('#niLines [data-dl="price"][data-i="0"]').inputValue(), "40.00");
  assert.equal(await page.locator("#niTotals").textContent(), "Subtotal $100.00 · Sales tax $8.25 · Total $108.25");
  const marked = () => page.locator('#tabs button[data-tab="invoices"]').evaluate((b) => b.classList.contains("unsaved"));
  assert.equal(await marked(), false, "not while the invoice is shown");
  await page.evaluate(() => showTab("orders"));
  assert.equal(await marked(), true, "the unsaved invoice marks its tab while another is shown");
  await page.evaluate(() => showTab("invoices"));
  await page.click("#niSave");
  await page.locator(".toast", { hasText: /^Invoice \S+ saved - \$108\.25\.$/ }).waitFor();
  const q = await waitFor(() => {
    const x = read(shop, "zuriredu/quotes/Q-26-0005.json");
    return x.status === "accepted" ? x : null;
  }, 20000, "the quote stored accepted");
  const o = read(shop, "zuriredu/orders/" + q.orderId + ".json");
  assert.equal(q.orderNo, o.no);
  assert.equal(o.type, "Key shop sale");
  assert.equal(o.quoteId, "Q-26-0005");
  assert.equal(o.invoice.no, o.no);
  assert.equal(o.invoice.total, 10825);
  assert.match(JSON.stringify(q.history.at(-1)), new RegExp("Invoice " + o.no + " made from the quote"));
  // Back on the quote: the invoice note instead of the button.
  await page.click('#tabs button[data-tab="quotes"]');
  await page.evaluate(() => { KQ.open = "Q-26-0005"; render(); });
  await page.locator("#kqOrderNote", { hasText: "\u{1F9FE} Invoice " + o.no + " was made from this quote" }).waitFor();
  assert.equal(await page.locator("#kqInvoice").count(), 0);
  assert.equal(await marked(), false, "saved: no mark");
  assert.deepEqual(page.errors, []);
});

test("a quote printed in the shop's own layout and e-mailed without answer buttons", async (t) => {
  const shop = await keyShop(t, Object.assign(files(), {
    "zuriredu/emailtext.json": { quote: { subject: "Quote {quote #}", body: "Hi {first name}, {how to accept}" } },
    "systems/bolt.json": sys("bolt", "Bolt Cafe", { sigCard: { notRequired: true, contact: { name: "Dana Ruiz", email: "dana@bolt.test", addr1: "9 Elm", city: "Waco", state: "TX", zip: "76701" } } }),
  }));
  const page = await tabPage(shop, "quotes", "#qlTable");
  await page.click('tr[data-quote="Q-26-0005"]');
  await page.evaluate(() => { window.print = () => { window.__printed = document.getElementById("ticket").innerText; }; });
  await page.fill("#qeNotes", "Ring the bell");
  await page.click("#qePrint");
  assert.deepEqual(page.dialogs, ["The changes on screen aren't saved yet - print the saved quote?"]);
  const printed = await page.waitForFunction(() => window.__printed).then((h) => h.jsonValue());
  for (const want of ["Quote Q-26-0005", "Prepared for", "Bolt Cafe", "Attn: Dana Ruiz", "Waco, TX 76701", "Prepared by", "Sam", "Scope of work", "Rekey the front door",
    "Sales tax 8.25%", "Quote total", "This quote is good until Saturday, January 30. To go ahead, sign below and return it, or call us.", "Accepted by (sign and print name)"])
    assert.ok(printed.includes(want), want);
  assert.ok(!/Status/.test(printed), "a sent quote shows no status");
  assert.ok(!printed.includes("Ring the bell"), "the saved quote is printed");
  await page.click("#qeEmail");
  const win = page.locator("dialog.wmail");
  await win.getByRole("heading", { name: "Email quote Q-26-0005" }).waitFor();
  assert.equal(await win.getByRole("textbox").first().inputValue(), "dana@bolt.test");
  assert.equal(await win.locator(".wmailatts").textContent(), "\u{1F4CE} Q-26-0005.pdf");
  assert.match(await win.locator("textarea").inputValue(), /^Hi Dana, To go ahead, reply to this email or give us a call\./);
  assert.equal(await win.locator(".wmailbuttonsline").count(), 0, "no Accept / Decline line");
  assert.equal(JSON.parse(fs.readFileSync(path.join(shop.dataDir, "zuriredu/quotes/Q-26-0005.json"), "utf8")).notes, "Ring the bell", "saved before it is sent");
  assert.deepEqual(page.errors, []);
});

test("a saved quote linked to one of its customer's work orders, then opened from it", async (t) => {
  const shop = await keyShop(t, Object.assign(files(), {
    "zuriredu/orders/o2000.json": { id: "o2000", no: "26-2000", type: "Rekey", status: "progress", systemId: "bolt", created: "2026-12-10T10:00:00.000Z" },
    "zuriredu/orders/o2001.json": { id: "o2001", no: "26-2001", type: "Rekey", status: "cancel", systemId: "bolt", created: "2026-12-11T10:00:00.000Z" },
    "zuriredu/orders/o2002.json": { id: "o2002", no: "26-2002", type: "Rekey", status: "progress", systemId: "elsewhere", created: "2026-12-12T10:00:00.000Z" },
  }));
  const page = await tabPage(shop, "quotes", "#qlTable");
  await page.click('tr[data-quote="Q-26-0005"]');
  assert.equal(await page.locator("#kqLink").textContent(), "\u{1F517} Link to work order");
  await page.click("#kqLink");
  const picks = await page.$$eval("#kqLinkDlg [data-pick]", (bs) => bs.map((b) => b.dataset.pick));
  assert.deepEqual(picks, ["o2000"], "only the customer's work orders that are not cancelled");
  await page.click('#kqLinkDlg [data-pick="o2000"]');
  await page.locator(".toast", { hasText: "Quote Q-26-0005 linked to work order #26-2000." }).waitFor();
  const q = JSON.parse(fs.readFileSync(path.join(shop.dataDir, "zuriredu/quotes/Q-26-0005.json"), "utf8"));
  assert.deepEqual([q.orderId, q.orderNo], ["o2000", "26-2000"]);
  assert.equal(await page.locator("#kqLink").textContent(), "\u{1F517} Change work order");
  assert.equal(await page.locator("#kqInvoice").count(), 0, "a quote on a work order is invoiced from the order");
  assert.match(await page.locator("#kqOrderNote").textContent(), /^\u{1F6E0} Work order #26-2000 is linked to this quote · progress$/u);
  await page.click("#kqOpenOrder");
  await page.waitForFunction(() => ui.openOrder === "o2000");
  assert.deepEqual(page.errors, []);
});

test("a new quote written at the desk: Key shop as technician, saved, accepted with the invoice hint, the tab marked while unsaved", async (t) => {
  const shop = await keyShop(t, files());
  const page = await tabPage(shop, "quotes", "#qlTable");
  await page.evaluate(() => { data.currentId = "bolt"; render(); });
  assert.equal(await page.locator("#qlNew").textContent(), "+ New quote for Bolt Cafe");
  await page.click("#qlNew");
  await page.locator("#kqEditor").waitFor();
  assert.equal(await page.evaluate(() => document.activeElement.id), "qeName", "the cursor starts on the name with a customer open");
  assert.equal(await page.locator("#qeTech").inputValue(), "Key shop");
  assert.equal(await page.locator("#qeName").getAttribute("placeholder"), "e.g. Trinity Bank - new master key system");
  await page.fill("#qeName", "Back door");
  await page.fill('#kqeLines [data-dl="text"][data-i="0"]', "Deadbolt");
  await page.fill('#kqeLines [data-dl="price"][data-i="0"]', "100");
  assert.equal(await page.locator("#qeTotals").textContent(), "Subtotal $100.00 · Sales tax $8.25 · Total $108.25");
  const marked = () => page.locator('#tabs button[data-tab="quotes"]').evaluate((b) => b.classList.contains("unsaved"));
  await page.evaluate(() => showTab("orders"));
  assert.equal(await marked(), true, "the unsaved quote marks its tab");
  await page.evaluate(() => showTab("quotes"));
  assert.equal(await page.locator("#qeName").inputValue(), "Back door", "kept while away");
  await page.click("#qeSave");
  await page.locator(".toast", { hasText: /^Quote \S+ saved - \$108\.25\.$/ }).waitFor();
  const id = await page.evaluate(() => KQ.ed.saved.id);
  const stored = JSON.parse(fs.readFileSync(path.join(shop.dataDir, "zuriredu/quotes/" + id + ".json"), "utf8"));
  assert.deepEqual([stored.systemId, stored.tech, stored.status, stored.total, stored.name], ["bolt", "Key shop", "draft", 10825, "Back door"]);
  page.answer = "Dana";
  await page.click("#qeAccepted");
  await page.locator(".toast", { hasText: "Quote " + stored.no + " accepted. Use 🧾 Make an invoice from this quote when the work is done." }).waitFor();
  await waitFor(() => JSON.parse(fs.readFileSync(path.join(shop.dataDir, "zuriredu/quotes/" + id + ".json"), "utf8")).status === "accepted", 10000, "stored accepted");
  assert.equal(await page.locator("#kqInvoice").count(), 1, "an accepted quote without a work order may be invoiced");
  assert.equal(await marked(), false);
  assert.deepEqual(page.errors, []);
});
