// The key shop's Invoices tab in a real browser against the real program: every invoice of 450
// with the 300 drawn and the CSV holding all, the search for cancelled ones, one customer's
// invoices grouped by what is owed, a payment taken at the register and an invoice corrected.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { keyShop, tabPage } = require("./keyshop.js");
const { basePort, startProgram, waitFor } = require("./support.js");

const day = (n) => new Date(Date.UTC(2026, 0, 1) + n * 3600000 * 12).toISOString();

// 450 invoices over three customers (one of them tax exempt), one cancelled, two paid (one at the
// register), and one work order without an invoice.
function fixtureFiles() {
  const sys = (id, customer, more) => ({ id, customer, keySetup: "none", platform: "", mode: "manual", cfg: { levels: 3, tmk: [] }, sigCard: { notRequired: true }, ...more });
  const files = {
    "systems/acme.json": sys("acme", "Acme Storage", { terms: "net30" }),
    "systems/bolt.json": sys("bolt", "Bolt Cafe"),
    "systems/city.json": sys("city", "City Library", { taxExempt: true }),
  };
  const who = ["acme", "bolt", "city"];
  for (let n = 0; n < 450; n++) {
    const id = "o" + (1000 + n);
    const systemId = n < 3 || n >= 447 ? "acme" : who[n % 3];
    const inv = { no: "26-" + (1000 + n), date: day(n), tech: n % 2 ? "Key shop" : "Sam", lines: [{ cat: "part", text: "Padlock " + n, qty: 1, price: 10000, amount: 10000 }],
      subtotal: 10000, tax: systemId === "city" ? 0 : 825, total: systemId === "city" ? 10000 : 10825, taxable: systemId !== "city", taxExempt: systemId === "city", source: "Key shop" };
    files["zuriredu/orders/" + id + ".json"] = { id, no: "26-" + (1000 + n), type: n % 2 ? "Key shop sale" : "Rekey", status: "done", systemId, invoice: inv, created: day(n) };
  }
  // The newest three are Acme's: one cancelled, one paid by check, one open.
  const o = (id) => files["zuriredu/orders/" + id + ".json"];
  o("o1449").invoice.void = { at: day(451), by: "Dana", reason: "Billed twice" };
  files["zuriredu/paid/o1448.json"] = { id: "o1448", invoiceNo: "26-1448", method: "check", checkNo: "77", amount: 10825, date: "2026-12-01", by: "Dana" };
  files["zuriredu/orders/o2000.json"] = { id: "o2000", no: "26-2000", type: "Rekey", status: "progress", systemId: "acme" };
  return files;
}

const readOrder = (shop, id) => JSON.parse(fs.readFileSync(path.join(shop.dataDir, "zuriredu", "orders", id + ".json"), "utf8"));
const rows = (page) => page.$$eval("#invTable tbody tr[data-id]", (trs) => trs.map((tr) => tr.dataset.id));
const openCustomer = (page, id) => page.evaluate((sid) => {
  data.currentId = sid;
  ui.inv.only = true;
  render();
}, id);

test("every invoice: 300 drawn with the note, the CSV holds all, the search finds cancelled ones, a customer's groups", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "invoices", "#invTable");
  assert.equal((await rows(page)).length, 300);
  assert.equal((await rows(page))[0], "o1449", "newest first");
  assert.equal(await page.locator("#invCount").textContent(), "", "no customer open: no badge");
  assert.equal(await page.locator("#invMore").textContent(), "Showing the newest 300 of 450 - search to narrow it down (Export CSV has them all).");
  assert.match(await page.locator("#invCountLine").textContent(), /^450 invoices · /);
  assert.equal(await page.locator("#invTable thead th").nth(2).textContent(), "Customer", "every customer: a Customer column");
  const [dl] = await Promise.all([page.waitForEvent("download"), page.click("#invCsv")]);
  assert.match(dl.suggestedFilename(), /^invoices_all_\d{4}-\d{2}-\d{2}\.csv$/);
  const lines = fs.readFileSync(await dl.path(), "utf8").trim().split("\r\n");
  assert.equal(lines.length, 451, "the header and all 450");
  assert.equal(lines[0], "Invoice #,Date,Customer,Order #,Type,Technician,PO #,Line items,Subtotal,Sales tax,Total,Tax exempt,Status");
  const cells = lines.find((l) => l.startsWith("26-1449,")).split(",");
  assert.match(cells[1], /^\d{4}-\d{2}-\d{2}$/);
  assert.deepEqual(cells.slice(2), ["Acme Storage", "26-1449", "Key shop sale", "Key shop", "", "Padlock 449 x1 @ $100.00", "100", "8.25", "108.25", "", "Cancelled - Billed twice"]);

  await page.fill("#invSearch", "void");
  assert.deepEqual(await rows(page), ["o1449"]);
  await page.fill("#invSearch", "padlock 12");
  assert.ok((await rows(page)).every((id) => /^o1(012|12\d)$/.test(id)), "line texts are searched");
  await page.fill("#invSearch", "");

  // One customer: the groups from their receivables, the status column, no Customer column.
  await openCustomer(page, "acme");
  await page.locator('[data-inv-group="paid"]').waitFor();
  assert.equal(await page.locator("#invCount").textContent(), "154", "the badge counts the open customer's invoices, the cancelled one too");
  await waitFor(() => page.locator('[data-inv-group="unpaid"]').count(), 10000, "the receivables read");
  const groups = await page.$$eval("[data-inv-group]", (hs) => hs.map((h) => h.textContent));
  assert.deepEqual(groups.map((g) => /Unpaid|Paid|Cancelled/.exec(g)[0]), ["Unpaid", "Paid", "Cancelled"]);
  assert.ok(!(await page.locator("#invTable thead th", { hasText: "Customer" }).count()));
  const status = (id) => page.locator('#invTable tr[data-id="' + id + '"] td').nth(8).textContent();
  assert.equal(await status("o1448"), "Paid December 1, 2026");
  assert.equal(await status("o1449"), "Cancelled");
  assert.match(await status("o1447"), /^(Current · \d+ days|Overdue · \d+ days · was due [A-Z][a-z]{2} \d+, \d{4})$/);
  assert.match(groups[0], /^\u{1F534} Unpaid \(\d+\) · \$[\d,.]+ owed · (all current|\d+ overdue)$/u);
  await page.fill("#invSearch", "nothing like this");
  assert.equal(await page.locator("#invEmpty").textContent(),
    "No invoices match \u201cnothing like this\u201d for Acme Storage - untick Only Acme Storage to search every customer.");
  assert.equal(await page.locator("#invEmpty b").textContent(), "Only Acme Storage");
  assert.deepEqual(page.errors, []);
});

test("a payment at the register, then the invoice corrected by the key shop", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "invoices", "#invTable");
  await page.click('[data-inv-view="o1447"]');
  await page.locator("#paidOpen").waitFor();
  assert.equal(await page.locator("#paidBox .muted").textContent(), "check, credit card, cash or register");
  assert.equal(await page.locator("#paidBox button").count(), 1, "no promise to pay in the key shop");
  await page.click("#paidOpen");
  assert.deepEqual(await page.$$eval(".paiddlg [data-method]", (bs) => bs.map((b) => b.dataset.method)), ["check", "card", "cash", "register"]);
  await page.click('.paiddlg [data-method="register"]');
  assert.equal(await page.locator(".paidfields p").textContent(),
    "Register - the customer paid at the counter and it went through the cash register. Nothing else to fill in.");
  await page.click("#paidSave");
  await page.locator('#invTable tr[data-id="o1447"] .paidpill').waitFor();
  // Asked to e-mail the paid invoice: yes opens the send dialog with the shop's invoice text.
  const subject = page.locator('input[name="subject"]');
  await subject.waitFor();
  assert.ok(page.dialogs.includes("Invoice 26-1447 is paid.\n\nEmail the paid invoice to the customer?"));
  assert.match(await subject.inputValue(), /^Paid invoice 26-1447 from /);
  assert.match(await page.locator('textarea[name="body"]').inputValue(), /your paid invoice 26-1447 for \$108\.25 .*Paid in full - \$108\.25 by register on /s);
  assert.ok(await page.getByText("Invoice 26-1447.pdf").count(), "the invoice PDF is attached");
  await page.getByRole("button", { name: "Cancel", exact: true }).click();
  await subject.waitFor({ state: "detached" });
  const paid = JSON.parse(fs.readFileSync(path.join(shop.dataDir, "zuriredu", "paid", "o1447.json"), "utf8"));
  assert.equal(paid.method, "register");
  assert.equal(paid.amount, 10825);

  // The correction: a second line, a note; written by the key shop with the history note.
  await page.click("#invEdit");
  await page.locator("#ieLines").waitFor();
  await page.click("#ieAdd");
  await page.fill('#ieLines [data-dl="text"][data-i="1"]', "Cut key");
  await page.fill('#ieLines [data-dl="price"][data-i="1"]', "2.85");
  await page.fill('#ieLines [data-dl="qty"][data-i="1"]', "0.1");
  await page.fill("#ieNote", "added a key");
  assert.equal(await page.locator("#ieTotals").textContent(), "Subtotal $100.29 · Sales tax $8.27 · Total $108.56 (it was $108.25)");
  await page.click("#ieSave");
  await waitFor(() => readOrder(shop, "o1447").invoice.edited, 10000, "the edit saved");
  const o = readOrder(shop, "o1447");
  assert.deepEqual([o.invoice.edited.by, o.invoice.edited.note, o.invoice.subtotal, o.invoice.tax, o.invoice.total, o.invoice.auto, o.invoice.taxExempt],
    ["Key shop", "added a key", 10029, 827, 10856, false, false]);
  assert.deepEqual(o.invoice.lines.map((l) => l.amount), [10000, 29], "0.1 x $2.85 is 29 cents by decimal rounding");
  assert.deepEqual([o.history.at(-1).by, o.history.at(-1).note], ["Key shop", "Invoice 26-1447 edited: $108.25 \u2192 $108.56 - added a key"]);
  await page.locator('#invTable tr[data-id="o1447"] .pill', { hasText: "Edited" }).waitFor();

  // Cancel and restore, each by the key shop.
  page.answer = "Wrong customer";
  await page.click("#invCancel");
  await waitFor(() => readOrder(shop, "o1447").invoice.void, 10000, "cancelled");
  assert.deepEqual(readOrder(shop, "o1447").invoice.void.by + "|" + readOrder(shop, "o1447").invoice.void.reason, "Key shop|Wrong customer");
  await page.click("#invRestore");
  await waitFor(() => !readOrder(shop, "o1447").invoice.void, 10000, "restored");
  assert.equal(readOrder(shop, "o1447").history.at(-1).note, "Invoice 26-1447 restored");
  assert.deepEqual(page.errors, []);
});

test("a blank invoice on its own is saved on a new completed work order of the same number", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "invoices", "#invTable");
  await page.evaluate(() => {
    data.currentId = "bolt";
    render();
  });
  assert.equal(await page.locator("#invNew").textContent(), "+ New invoice for Bolt Cafe");
  await page.click("#invNew");
  await page.locator("#niLines").waitFor();
  await page.click("#niSave");
  assert.equal(await page.locator("#niMsg").textContent(), "Add at least one line to the invoice.");
  await page.fill('#niLines [data-dl="text"][data-i="0"]', "Padlock");
  await page.fill('#niLines [data-dl="price"][data-i="0"]', "100");
  assert.equal(await page.locator("#niTotals").textContent(), "Subtotal $100.00 · Sales tax $8.25 · Total $108.25");
  await page.fill("#niNotes", "Left at the desk");
  await page.click("#niSave");
  await page.locator(".toast", { hasText: /^Invoice \S+ saved - \$108\.25\.$/ }).waitFor();
  const made = fs.readdirSync(path.join(shop.dataDir, "zuriredu", "orders")).map((f) => readOrder(shop, f.replace(/\.json$/, ""))).filter((o) => o.type === "Key shop sale" && o.status === "done" && o.invoice.notes);
  assert.equal(made.length, 1);
  const o = made[0];
  assert.equal(o.id, "o" + o.no);
  assert.equal(o.invoice.no, o.no, "the work order and the invoice share the number");
  assert.deepEqual([o.systemId, o.tech, o.takenBy, o.bitwell, o.invoice.tech, o.invoice.source, o.invoice.subtotal, o.invoice.tax, o.invoice.total, o.invoice.taxRate, o.invoice.note],
    ["bolt", "Key shop", "Key shop", true, "Key shop", "Key shop", 10000, 825, 10825, 0.0825, "Amounts in cents"]);
  assert.equal(o.history[0].note, "Invoice " + o.no + " made in the key shop - $108.25");
  assert.deepEqual(page.errors, []);
});

test("a technician's signed invoice, edited since: every line as on its PDF, the signature and the total signed for", async (t) => {
  const files = { "systems/acme.json": fixtureFiles()["systems/acme.json"] };
  const pic = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";
  files["zuriredu/orders/o77.json"] = { id: "o77", no: "26-77", type: "Rekey", status: "done", systemId: "acme", created: day(1), invoice: {
    no: "26-77", date: day(1), tech: "Sam", subtotal: 12000, tax: 0, total: 12000, taxable: false,
    lines: [{ text: "Trip charge", qty: 1, price: 2000, amount: 2000 }, { cat: "part", text: "Deadbolt", qty: 1, price: 10000, amount: 10000 }, { cat: "misc", text: "Old kind", qty: 1, price: 0, amount: 0 }],
    signature: { image: pic, name: "Ann Lee", at: day(1) }, edited: { at: day(2), by: "Dana", note: "deadbolt added", signedTotal: 2000 } } };
  const shop = await keyShop(t, files);
  const page = await tabPage(shop, "invoices", "#invTable");
  await page.click('[data-inv-view="o77"]');
  await page.locator("#invSig").waitFor();
  const texts = await page.$$eval("#invTable table.list tbody tr td:nth-child(2)", (tds) => tds.map((td) => td.textContent));
  assert.deepEqual(texts, ["Trip charge", "Deadbolt"], "a line without a section is labor; one of an unknown section is left out");
  assert.equal(await page.locator("#invSig > div").first().textContent(), "Customer signature");
  assert.match(await page.locator("#invSig .note").textContent(), /^Ann Lee · [A-Z][a-z]{2} \d+, \d+:\d{2}\s?[AP]M$/);
  assert.equal(await page.locator("#invSig img").getAttribute("src"), pic);
  assert.match(await page.locator("#invEdited").textContent(), / - deadbolt added - the customer signed for \$20\.00 before the edit$/);

  // The work order's page shows the invoice the same way.
  await page.evaluate(() => openOrder("o77"));
  const card = page.locator("#woInvoice");
  await card.locator("#invSig").waitFor();
  assert.equal(await card.locator("h3 .pill").allTextContents().then((p) => p.join("|")), "Edited");
  assert.match(await card.locator("#invEdited").textContent(), /the customer signed for \$20\.00 before the edit$/);
  assert.ok(await card.getByText("Made by Sam in Tessary Rovarin", { exact: true }).count());
  assert.equal(await card.locator(".invTaxLabel").textContent(), "Sales tax 8.25% (not charged)");
  assert.deepEqual(await card.locator("table.list tbody td:nth-child(2)").allTextContents(), ["Trip charge", "Deadbolt"]);
  assert.deepEqual(page.errors, []);
});

test("a blank invoice whose number another computer takes as it is written: that order is kept and the next number used", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "invoices", "#invTable");
  // The program hands out a number; before the page writes its order, another computer's order of
  // that number lands in the folder, so the write (made as "must not exist yet") is refused.
  const claimed = [];
  await page.route("**/api/nextno*", async (route) => {
    const res = await route.fetch();
    const { no } = await res.json();
    if (!claimed.length) {
      fs.writeFileSync(path.join(shop.dataDir, "zuriredu", "orders", "o" + no + ".json"),
        JSON.stringify({ id: "o" + no, no, type: "Rekey", status: "progress", systemId: "bolt", created: day(500) }));
    }
    claimed.push(no);
    await route.fulfill({ response: res });
  });
  await page.evaluate(() => {
    data.currentId = "bolt";
    render();
  });
  await page.click("#invNew");
  await page.locator("#niLines").waitFor();
  await page.fill('#niLines [data-dl="text"][data-i="0"]', "Padlock");
  await page.fill('#niLines [data-dl="price"][data-i="0"]', "10");
  await page.click("#niSave");
  await page.locator(".toast", { hasText: /^Invoice \S+ saved - \$10\.83\.$/ }).waitFor();
  assert.equal(claimed.length, 2, "one number taken, the next one used");
  assert.notEqual(claimed[1], claimed[0]);
  const taken = readOrder(shop, "o" + claimed[0]);
  assert.deepEqual([taken.type, taken.status, taken.invoice], ["Rekey", "progress", undefined], "the other computer's order is left as it was");
  const made = readOrder(shop, "o" + claimed[1]);
  assert.deepEqual([made.no, made.invoice.no, made.type, made.invoice.total], [claimed[1], claimed[1], "Key shop sale", 1083]);
  assert.equal(await page.evaluate((id) => !!orderById(id), "o" + claimed[0]), true, "the order found there is in the page's list");
  assert.deepEqual(page.errors, []);
});

test("two key shop computers making an invoice for one order: the second is refused", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const second = await startProgram({
    program: process.env.MASTERKEY_PROGRAM, basePort: basePort.keyShop, env: { WDL_NO_MOBILE: "1" },
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryBitwell"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryBitwell", "settings.json"), JSON.stringify({ dataDir: shop.dataDir }));
    },
  });
  t.after(() => second.stop());
  const pages = [await tabPage(shop, "orders", "#orderChips"), await tabPage({ ...shop, prog: second }, "orders", "#orderChips")];
  for (const page of pages) {
    await page.evaluate(() => openOrder("o2000"));
    await page.click("#woMakeInv");
    await page.locator("#niFrom").waitFor();
    await page.fill('#niLines [data-dl="text"][data-i="0"]', "Rekey");
    await page.fill('#niLines [data-dl="price"][data-i="0"]', "40");
  }
  await pages[0].click("#niSave");
  await pages[0].locator(".toast", { hasText: "Invoice 26-2000 saved on order #26-2000 - $43.30." }).waitFor();
  await pages[1].click("#niSave");
  await pages[1].locator("#niMsg:not([hidden])").waitFor();
  assert.match(await pages[1].locator("#niMsg").textContent(),
    /^The invoice was not saved: (order #26-2000 already has invoice 26-2000 \(made on another computer or phone\)|the order got an invoice on another computer or phone first)$/);
  const o = readOrder(shop, "o2000");
  assert.equal(o.invoice.total, 4330);
  assert.deepEqual([o.history.at(-1).by, o.history.at(-1).note], ["Key shop", "Invoice 26-2000 made in the key shop - $43.30"]);
  // The saved order's page opened: its invoice card leads to the invoice on the Invoices tab.
  await pages[0].locator("#woInvOpen").click();
  await pages[0].locator('#invTable tr.on[data-id="o2000"]').waitFor();
  assert.equal(await pages[0].locator("#invOnly").isChecked(), true);
  for (const page of pages) assert.deepEqual(page.errors, []);
});

test("a phone field is written out when it is left, before the screen keeps it", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "invoices", "#invTable");
  await page.evaluate(() => newInvoice(true));
  await page.fill("#niCustQ", "Tina");
  await page.click("#niCustNew");
  const phone = page.locator('#niCust [data-cust="phone"]');
  for (const [typed, want] of [["1-210-555-0123 ext 12", "(210)555-0123 x12"], ["Main office", "Main office"], ["210555012", "210555012"]]) {
    await phone.fill(typed);
    await phone.press("Tab");
    assert.equal(await phone.inputValue(), want);
    assert.equal(await page.evaluate(() => ui.newInv.box.typed.phone), want, "the screen holds the written-out number");
  }
  assert.deepEqual(page.errors, []);
});

test("the shop's open invoices are read 1.5 s after start; the receivables page is the Invoices page", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const { newPage } = require("./support.js");
  const { context, page } = await newPage(shop.browser);
  const asked = [];
  page.on("request", (r) => new URL(r.url()).pathname === "/api/ar" && asked.push(r.url()));
  // The first load is held back until the page's time stands still; from then only the test moves it.
  let release;
  const held = new Promise((done) => (release = done));
  await page.route(/\/api\/data(\?|$)/, async (route) => {
    await held;
    await route.continue();
  });
  await context.clock.install();
  await page.goto(shop.prog.url);
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 500));
  release();
  await page.waitForFunction(() => store.loaded);
  await page.clock.runFor(1300);
  assert.deepEqual(asked, [], "not before 1.5 s");
  await page.clock.runFor(400);
  await page.waitForFunction(() => Array.isArray(shopAr.rows));
  assert.equal(asked.length, 1);
  assert.ok(await page.evaluate(() => shopAr.rows.some((r) => r.id === "o1447") && !shopAr.rows.some((r) => "promise" in r)));
  await page.evaluate(() => showTab("receivables"));
  await page.locator("#invTable").waitFor();
});

test("printing an invoice in ticket mode: when its pictures are in, at most 3 s; back 1.5 s after printing started", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const { openApp } = require("./keyshop.js");
  const { page } = await openApp(shop, { clock: true });
  await page.clock.pauseAt(await page.evaluate(() => Date.now() + 500));
  await page.route("**/never.png", () => {});
  await page.evaluate(() => {
    window.printed = [];
    window.print = () => window.printed.push(document.body.classList.contains("ticketprint") ? document.getElementById("ticket").innerText : "not in ticket mode");
    showTab("invoices");
  });
  await page.locator("#invTable").waitFor();
  await page.click('[data-inv-print="o1448"]');
  await page.waitForFunction(() => window.printed.length === 1);
  const text = await page.evaluate(() => window.printed[0]);
  for (const want of [/Invoice 26-1448/, /Order #\s*26-1448/, /Type\s*Rekey/, /Technician\s*Sam/, /Work performed/, /PAID Paid in full - \$108\.25 by check #77 on December 1, 2026\. Thank you!/])
    assert.match(text, want);
  assert.ok(await page.evaluate(() => document.body.classList.contains("ticketprint")), "still in ticket mode right after printing");
  await page.clock.runFor(1600);
  assert.equal(await page.evaluate(() => document.body.classList.contains("ticketprint")), false, "ticket mode ends 1.5 s after printing started");

  // A picture that never comes holds printing back 3 s, no longer.
  await page.evaluate(() => {
    ticketPrint('<p>Ticket</p><img src="/never.png">');
  });
  await page.clock.runFor(2800);
  assert.equal(await page.evaluate(() => window.printed.length), 1, "waiting for the picture");
  await page.clock.runFor(400);
  await page.waitForFunction(() => window.printed.length === 2);
});

test("the statistics: a year's invoices of one technician, the shop's Type column and CSV, the details in place", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "invoices", "#invStats");
  await page.click('#invStats [data-period="year"]');
  await page.selectOption("#statsTech", "Key shop");
  const listed = () => page.$$eval("#statsList tbody tr[data-id]", (trs) => trs.map((tr) => tr.dataset.id));
  const ids = await listed();
  assert.equal(ids.length, 224, "the Key shop's 225 less the cancelled one");
  assert.equal(ids[0], "o1447", "newest first, the cancelled one left out");
  assert.equal(await page.locator("#statsList thead th").nth(4).textContent(), "Type");
  assert.equal(await page.locator("#statsNote").textContent(), "Click a box to list its invoices; pick a technician to list only theirs (invoices made here are under Key shop). Totals include sales tax. Time on site runs from the technician's On site tap to the next step on the order. The week starts Sunday.");
  await page.click('#statsList [data-stat-open="o1447"]');
  await page.locator("#statsList td", { hasText: "Made in the key shop (Tessary Bitwell)" }).waitFor();
  const [dl] = await Promise.all([page.waitForEvent("download"), page.click("#statsCsv")]);
  assert.match(dl.suggestedFilename(), /^invoices_year_Key_shop_\d{4}-\d{2}-\d{2}\.csv$/);
  const lines = fs.readFileSync(await dl.path(), "utf8").trim().split("\r\n");
  assert.equal(lines[0], "Invoice #,Date,Customer,Order #,Type,Technician,PO #,Line items,Subtotal,Sales tax,Total,Tax exempt");
  assert.equal(lines.length, 225);
  // A listed customer opens that customer's invoices with Only ticked.
  await page.click('#statsList tr[data-id="o1447"] [data-stat-cust]');
  await page.locator('#invTable [data-inv-group="unpaid"]').waitFor();
  assert.equal(await page.locator("#invOnly").isChecked(), true);
  await page.click('#statsList [data-open-order="o1447"]');
  await page.waitForFunction(() => ui.openOrder === "o1447");
  assert.deepEqual(page.errors, []);
});
