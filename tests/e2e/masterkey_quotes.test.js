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
  const cells = (id) => page.locator('tr[data-quote="' + id + '"] td').allTextContents();
  assert.equal((await cells("Q-26-0005"))[4], "Sam", "the maker's name without the desk");
  assert.match((await cells("Q-26-0007"))[7], /^Accepted \u26A0 Needs a work order \/ PO$/);
  assert.equal(await page.locator("#qlStale").textContent(), "\u26A0 1 accepted quote has waited more than 2 work days for a work order or purchase order - shown in red. ");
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

test("a new quote linked to a work order before it is saved: the pick waits on screen and is saved with the quote", async (t) => {
  const shop = await keyShop(t, Object.assign(files(), {
    "zuriredu/orders/o2000.json": { id: "o2000", no: "26-2000", type: "Rekey", status: "progress", systemId: "bolt", created: "2026-12-10T10:00:00.000Z" },
    "zuriredu/orders/o2001.json": { id: "o2001", no: "26-2001", type: "Rekey", status: "cancel", systemId: "bolt", created: "2026-12-11T10:00:00.000Z" },
  }));
  const page = await tabPage(shop, "quotes", "#qlTable");
  const linkPosts = [];
  page.on("request", (r) => r.url().includes("/api/quote/link") && linkPosts.push(r.url()));
  await page.click("#qlNew");
  await page.locator("#kqEditor").waitFor();
  await page.click("#kqLink");
  assert.equal(await page.locator("#kqLinkDlg h3").textContent(), "\u{1F517} Link this new quote to a work order");
  assert.deepEqual(await page.$$eval("#kqLinkDlg [data-pick]", (bs) => bs.map((b) => b.dataset.pick)), ["o2000"], "no customer yet: every work order not cancelled");
  await page.click('#kqLinkDlg [data-pick="o2000"]');
  await page.locator(".toast", { hasText: "Work order #26-2000 - linked when you save the quote." }).waitFor();
  assert.equal(await page.locator("#kqLinkPending").textContent(), "linked when you save");
  assert.match(await page.locator("#qeCust").textContent(), /Bolt Cafe/, "the work order's customer taken");
  await page.fill("#qeName", "Back door");
  await page.fill('#kqeLines [data-dl="text"][data-i="0"]', "Deadbolt");
  await page.fill('#kqeLines [data-dl="price"][data-i="0"]', "100");
  assert.deepEqual(linkPosts, [], "nothing sent before the quote is saved");
  await page.click("#qeSave");
  await page.locator(".toast", { hasText: /^Quote \S+ saved/ }).waitFor();
  const id = await page.evaluate(() => KQ.ed.saved.id);
  const stored = read(shop, "zuriredu/quotes/" + id + ".json");
  assert.deepEqual([stored.orderId, stored.orderNo, stored.systemId], ["o2000", "26-2000", "bolt"]);
  assert.equal(await page.locator("#kqLinkPending").count(), 0);
  // A saved quote with changes on screen is saved before it is linked again.
  await page.fill("#qeName", "Back door - both");
  await page.click("#kqLink");
  await page.locator(".toast", { hasText: "Save the quote first, then link it to a work order." }).waitFor();
  assert.equal(await page.locator("#kqLinkDlg").count(), 0, "nothing opens");
  assert.deepEqual(linkPosts, []);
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

test("with no quotes the list says how to make one, priced like the invoices", async (t) => {
  const shop = await keyShop(t, { "systems/bolt.json": sys("bolt", "Bolt Cafe") });
  const page = await tabPage(shop, "quotes", "#qlNone");
  assert.equal(await page.locator("#qlNone").textContent(), "No quotes yet. Use + New quote to make one - it's priced from Tessary Zuriredu > Settings > Pricing, like the invoices.");
  assert.equal(await page.locator("#qlNone b").textContent(), "+ New quote");
  assert.equal(await page.locator("h2").first().textContent(), "Quotes");
  assert.deepEqual(page.errors, []);
});

test("the shared editor at the key shop: a quote type with ＋ New type…, the technicians and sales people, the deposit line and Duplicate", async (t) => {
  const shop = await keyShop(t, Object.assign(files(), { "zuriredu/settings.json": { sales: ["Ann", "Bob"], techs: ["Cy", "Key Shop"] } }));
  const page = await tabPage(shop, "quotes", "#qlTable");
  await page.click('tr[data-quote="Q-26-0005"]');
  await page.locator('#qeSales option[value="Bob"]').waitFor({ state: "attached" });
  assert.deepEqual(await page.$$eval("#qeTech option", (os) => os.map((o) => o.value)), ["Key shop", "Cy"], "Key shop first, its other spelling not again");
  assert.equal(await page.locator("#qeTech").inputValue(), "Key shop", "a quote without a technician");
  const type = page.locator('select[data-qtype="Q-26-0005"]');
  page.answer = "  gate   access ";
  await type.selectOption({ label: "\uFF0B New type\u2026" });
  await page.locator(".toast", { hasText: "Quote Q-26-0005: gate access" }).waitFor();
  assert.ok(page.dialogs.includes("New quote type - it is kept and offered on every quote from now on:"));
  assert.equal(read(shop, "zuriredu/quotes/Q-26-0005.json").qtype, "gate access");
  assert.equal(await page.locator('select[data-qtype="Q-26-0005"]').inputValue(), "gate access");
  // The type's own save leaves the quote on screen free to be saved on.
  await page.fill("#qeName", "Front door rekey - both doors");
  await page.click("#qeSave");
  await page.locator(".toast", { hasText: /^Quote Q-26-0005 saved/ }).waitFor();
  assert.deepEqual([read(shop, "zuriredu/quotes/Q-26-0005.json").name, read(shop, "zuriredu/quotes/Q-26-0005.json").qtype], ["Front door rekey - both doors", "gate access"]);

  await page.selectOption("#qeSales select", "Bob");
  await page.check("#qeDeposit");
  await page.click("#qeDuplicate");
  await page.locator(".toast", { hasText: "A copy of Q-26-0005 - change what you need and save it as a new quote." }).waitFor();
  assert.equal(await page.locator("#qeTitleLine").textContent(), "New quote");
  await page.click("#qeSave");
  await page.locator(".toast", { hasText: /^Quote (?!Q-26-0005 )\S+ saved - \$108\.25\.$/ }).waitFor();
  const id = await page.evaluate(() => KQ.ed.saved.id);
  assert.notEqual(id, "Q-26-0005");
  const copy = read(shop, "zuriredu/quotes/" + id + ".json");
  assert.deepEqual([copy.status, copy.systemId, copy.name, copy.tech, copy.sales, copy.deposit, copy.lines.length, copy.total],
    ["draft", "bolt", "Front door rekey - both doors", "Key shop", ["Bob"], true, 2, 10825]);
  assert.equal(read(shop, "zuriredu/quotes/Q-26-0005.json").deposit, false, "the changes went into the copy only");
  assert.deepEqual(page.errors, []);
});

test("📦 Make as PO opens the key shop's purchase order with the quote's part lines", async (t) => {
  const shop = await keyShop(t, Object.assign(files(), {
    "zuriredu/quotes/Q-26-0008.json": quote("Q-26-0008", { name: "Back door", lines: [{ cat: "labor", text: "Install", no: "", qty: 1, price: 5000 },
      { cat: "part", text: "Deadbolt", no: "DB-1", qty: 2, price: 3000 }, { cat: "part", text: "Strike plate", no: "", qty: 0, price: 500 }] }),
  }));
  const page = await tabPage(shop, "quotes", "#qlTable");
  await page.click('tr[data-quote="Q-26-0005"]');
  await page.click("#qeMakePO");
  await page.locator(".toast", { hasText: "Quote Q-26-0005 has no parts to order." }).waitFor();
  await page.click("#qeBack");
  await page.click('tr[data-quote="Q-26-0008"]');
  await page.click("#qeMakePO");
  await page.locator("#poEditor").waitFor();
  assert.equal(await page.locator("#poMsg").textContent(),
    "\u{1F4E6} New purchase order from quote Q-26-0008 - pick the vendor (or leave it empty for one PO per vendor) and save it.");
  const lines = await page.$$eval("#poLines tbody tr", (rows) => rows.map((r) => ["text", "no", "qty"].map((k) => (r.querySelector('[data-k="' + k + '"]') || {}).value)));
  assert.deepEqual(lines, [["Deadbolt", "DB-1", "2"], ["Strike plate", "", "1"]]);
  assert.match(await page.locator("#poEditor").textContent(), /From quote Q-26-0008/);
  assert.equal(await page.locator("#poNotes").inputValue(), "From quote Q-26-0008 - Back door");
  await page.evaluate(() => { KQ.ed = null; KQ.open = ""; showTab("quotes"); });
  await page.click('[data-filter="all"]');
  await page.click('tr[data-quote="Q-26-0006"]');
  await page.locator("#qeDuplicate").waitFor();
  assert.equal(await page.locator("#qeMakePO").count(), 0, "not for a declined quote");
  assert.deepEqual(page.errors, []);
});

test("📝 Make quote on a work order: a new quote for it, filled in from the order", async (t) => {
  const shop = await keyShop(t, Object.assign(files(), {
    "zuriredu/settings.json": { sales: ["Ann", "Bob"], techs: [] },
    "systems/city.json": sys("city", "City Hall", { taxExempt: true }),
    "zuriredu/orders/o2000.json": { id: "o2000", no: "26-2000", type: "Rekey", status: "progress", systemId: "bolt", created: "2026-12-10T10:00:00.000Z",
      notes: "Rekey the back office", sales: ["Ann"] },
    "zuriredu/orders/o2003.json": { id: "o2003", no: "26-2003", type: "Quote needed", status: "new", systemId: "", created: "2026-12-12T10:00:00.000Z",
      cust: { name: "Corner Deli" }, caller: { name: "Pat Lee", phone: "210-555-0199" }, notes: "Quote a master key system" },
    "zuriredu/orders/o2004.json": { id: "o2004", no: "26-2004", type: "Rekey", status: "done", systemId: "city", created: "2026-12-13T10:00:00.000Z",
      invoice: { no: "26-2004", total: 100 } },
    "zuriredu/orders/o2005.json": { id: "o2005", no: "26-2005", type: "Rekey", status: "new", systemId: "city", created: "2026-12-14T10:00:00.000Z", notes: "City rekey" },
  }));
  const page = await tabPage(shop, "quotes", "#qlTable");
  await page.evaluate(() => openOrder("o2004"));
  await page.locator("#woQuotes").waitFor();
  assert.equal(await page.locator("#woMakeQuote").count(), 0, "not on an order with an invoice");

  await page.evaluate(() => openOrder("o2000"));
  await page.click("#woMakeQuote");
  await page.locator("#kqEditor").waitFor();
  await page.locator(".toast", { hasText: "\u{1F4DD} New quote for order #26-2000 - the customer and work to be done are filled in. Add the lines and save it; once the customer accepts it, \u{1F9FE} Make Invoice on the order uses its lines." }).waitFor();
  assert.equal(await page.locator("#qeTitle").inputValue(), "Rekey the back office");
  assert.match(await page.locator("#kqeCust").textContent(), /Bolt Cafe/);
  assert.ok(await page.locator("#qeTax").isChecked());
  await page.fill('#kqeLines [data-dl="text"][data-i="0"]', "Rekey cylinder");
  await page.fill('#kqeLines [data-dl="price"][data-i="0"]', "40");
  await page.click("#qeSave");
  await page.locator(".toast", { hasText: /^Quote \S+ saved - \$43\.30\.$/ }).waitFor();
  const id = await page.evaluate(() => KQ.ed.saved.id);
  const q = read(shop, "zuriredu/quotes/" + id + ".json");
  assert.deepEqual([q.fromOrder, q.systemId, q.sales, q.tech, q.title, q.taxable], ["o2000", "bolt", ["Ann"], "Key shop", "Rekey the back office", true]);
  assert.match(await page.locator("#qeMade").textContent(), /from work order #26-2000$/);
  assert.match(await page.locator("#kqOrderNote").textContent(), /^\u{1F6E0} Made for work order #26-2000 · progress$/u);
  assert.equal(await page.locator("#kqInvoice").count(), 0, "a quote made for a work order is invoiced from the order");
  assert.equal(await page.locator("#kqLink").count(), 0, "nor moved to another");

  // A typed customer: the caller as the contact; the card of an order waiting for a quote.
  await page.evaluate(() => openOrder("o2003"));
  await page.click("#woQuoteNeeded");
  await page.locator("#kqEditor").waitFor();
  assert.deepEqual(await page.$$eval("#kqeCust [data-cust]", (xs) => xs.filter((x) => x.value).map((x) => [x.dataset.cust, x.value])),
    [["name", "Corner Deli"], ["contact", "Pat Lee"], ["phone", "210-555-0199"]]);

  // A tax-exempt customer: untaxed; leaving an unsaved quote asks first.
  await page.fill("#qeName", "Deli keys");
  await page.evaluate(() => openOrder("o2005"));
  page.refuse = true;
  await page.click("#woMakeQuote");
  assert.ok(page.dialogs.includes("The quote on screen has changes that aren't saved. Start the quote for order #26-2005 anyway?"));
  await page.evaluate(() => showTab("quotes"));
  assert.equal(await page.locator("#qeName").inputValue(), "Deli keys", "refused: the quote on screen stays");
  await page.evaluate(() => openOrder("o2005"));
  page.refuse = false;
  await page.click("#woMakeQuote");
  await page.locator("#kqEditor").waitFor();
  assert.equal(await page.locator("#qeTitle").inputValue(), "City rekey");
  assert.equal(await page.locator("#qeTax").isChecked(), false);
  assert.deepEqual(page.errors, []);
});
