// The phone's Accounting area against the field program: the switch, Home's past-due badge, the
// statement of a customer's open invoices (its PDF drawn, its e-mail at the mail server) and a
// payment promise that moves the invoice on the payment forecast.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, startFieldWithMail } = require("./support.js");

function write(dataDir, rel, value) {
  fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dataDir, rel), JSON.stringify(value));
}
// Days by the shop's calendar, as the program counts them.
const shopToday = () => new Intl.DateTimeFormat("en-CA", { timeZone: "America/Chicago" }).format(new Date());
const addDays = (day, n) => {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(Date.UTC(y, m - 1, d + n)).toISOString().slice(0, 10);
};
const tech = (id, name, pin, feat) => {
  const salt = "s-" + id;
  return { id, name, rv: { on: true, salt, set: "2026-01-01T00:00:00Z", hash: crypto.pbkdf2Sync(pin, salt, 210000, 32, "sha256").toString("hex"), feat } };
};
const order = (id, no, systemId, day, total) => ({ id, no, systemId, type: "Rekey", status: "done",
  invoice: { no, date: day + "T16:00:00Z", tech: "Ann", lines: [{ text: "Rekey cylinder", cat: "labor", qty: 1, price: total, amount: total }], subtotal: total, tax: 0, total } });

// Pat's Place owes two invoices (one past due), Bo's Bakery one; one bill is past due.
function fixture(dataDir, today) {
  write(dataDir, "zuriredu/operators.json", { rvImported: "2026-01-01T00:00:00Z", users: [tech("ann", "Ann", "2468", { accounting: true, ar: true }),
    tech("bob", "Bob", "1357", { accounting: false })] });
  const contact = (email) => ({ contact: { name: "Pat Lee", addr1: "5 Oak Ave", city: "Austin", state: "TX", zip: "78703", email } });
  const sys = (id, customer, more) => ({ id, customer, mode: "manual", keySetup: "none", cfg: { levels: 2, tmk: [] }, manualKeys: [], terms: "net30", ...more });
  write(dataDir, "systems/sys-pat.json", sys("sys-pat", "Pat's <b>Place</b>", { site: "Main store", sigCard: contact("pat@cust.test") }));
  write(dataDir, "systems/sys-bo.json", sys("sys-bo", "Bo's Bakery", { sigCard: contact("bo@cust.test") }));
  write(dataDir, "zuriredu/orders/wo-p1.json", order("wo-p1", "26-1001", "sys-pat", addDays(today, -45), 12000));
  write(dataDir, "zuriredu/orders/wo-p2.json", order("wo-p2", "26-1002", "sys-pat", addDays(today, -3), 5000));
  write(dataDir, "zuriredu/orders/wo-b1.json", order("wo-b1", "26-1003", "sys-bo", addDays(today, -2), 7500));
  const bill = (id, more) => ({ id, vendor: "Acme Supply", billNo: id, date: addDays(today, -10), terms: "due", amount: 10000, paid: null, created: "2026-01-01T00:00:00Z", by: "Kim", ...more });
  write(dataDir, "zuriredu/ap/b1late.json", bill("b1late"));
  write(dataDir, "zuriredu/ap/b2new.json", bill("b2new", { terms: "net30" }));
}

// The forecast calendar turned to the month of the day.
async function showMonth(cal, day) {
  const want = new Date(day + "T12:00:00").toLocaleDateString("en-US", { month: "long", year: "numeric" });
  if (await cal.locator('[data-cal="this"]').count()) await cal.locator('[data-cal="this"]').click();
  for (let i = 0; i < 3 && (await cal.locator(".calmonth").textContent()) !== want; i++) await cal.locator('[data-cal="next"]').click();
  assert.equal(await cal.locator(".calmonth").textContent(), want);
}

async function signIn(page, url, name, pin) {
  await page.goto(url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.selectOption("#who", { label: name });
  await page.fill("#pin", pin);
  await page.click("#signIn");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
}

// Cy's Café's invoice of today, paid: a rekey with 90 minutes on site, two door closers at our cost
// and a hinge bought on the job's purchase order, whose bill and a receipt for the job count as bought.
function costFixture(dataDir, today) {
  write(dataDir, "systems/sys-cy.json", { id: "sys-cy", customer: "Cy's Café", mode: "manual", keySetup: "none", cfg: { levels: 2, tmk: [] }, manualKeys: [], terms: "net30" });
  const lines = [{ text: "Rekey cylinder", cat: "labor", qty: 1, price: 20000, amount: 20000 }, { text: "Closer", no: "DC-1", cat: "part", qty: 2, price: 9000, amount: 18000 },
    { text: "Hinge", cat: "part", qty: 1, price: 1500, amount: 1500 }];
  write(dataDir, "zuriredu/orders/wo-c1.json", { id: "wo-c1", no: "26-1004", systemId: "sys-cy", type: "Rekey", status: "done", tech: "Ann",
    trips: [{ tech: "Ann", arrived: today + "T15:00:00Z", out: today + "T16:30:00Z" }],
    invoice: { no: "26-1004", date: today + "T17:00:00Z", tech: "Ann", lines, subtotal: 39500, tax: 0, total: 39500 } });
  write(dataDir, "zuriredu/parts.json", { parts: [{ id: "p1", name: "Door closer", no: "DC-1", price: 9000 }], labor: [{ id: "l1", name: "Rekey cylinder" }] });
  write(dataDir, "zuriredu/costs.json", { part: { p1: 4000 }, labor: {}, laborDefault: 40, serviceDefault: 30 });
  write(dataDir, "zuriredu/employees.json", { employees: [{ name: "Ann", pay: "hourly", rate: 4000 }] });
  write(dataDir, "zuriredu/settings.json", { techs: ["Ann", "Bob"] });
  write(dataDir, "zuriredu/paid/wo-c1.json", { id: "wo-c1", invoiceNo: "26-1004", method: "check", checkNo: "512", amount: 39500, date: today, by: "Kim" });
  write(dataDir, "zuriredu/pos/PO-26-1001.json", { id: "PO-26-1001", no: "26-1001", orderId: "wo-c1", status: "received", lines: [{ text: "Hinge", qty: 1 }] });
  write(dataDir, "zuriredu/ap/b3po.json", { id: "b3po", vendor: "Acme Supply", billNo: "H-77", date: today, terms: "net30", amount: 1200, po: "PO-26-1001", paid: null,
    created: "2026-01-01T00:00:00Z", by: "Kim" });
  write(dataDir, "zuriredu/receipts/R2026030110000a0b0c.json", { id: "R2026030110000a0b0c", tech: "Ann", date: today, amount: 300, vendor: "Hardware Hut",
    category: "Parts", status: "new", orderId: "wo-c1" });
}

test("the Accounting area: the switch, the badge, statements and promises", { timeout: 200000 }, async (t) => {
  const root = tempDir("field-acct-");
  const dataDir = path.join(root, "data");
  const today = shopToday();
  fixture(dataDir, today);
  costFixture(dataDir, today);
  const { prog, peer } = await startFieldWithMail(t, root, dataDir);
  const browser = await browserFor(t, prog, root);

  await t.test("with the switch off only the switch-off sentence shows", async () => {
    const { page } = await newPage(browser, { width: 390, height: 844 });
    await signIn(page, prog.url, "Bob", "1357");
    assert.equal(await page.locator("#homeAcct").count(), 0, "no Accounting button");
    await page.evaluate(() => { location.hash = "#/acct/ap"; });
    await page.locator("#acctOff").waitFor();
    assert.equal(await page.locator("#app").textContent(), "Accounting is turned off for you on the office PC.");
    assert.deepEqual(page.errors, []);
  });

  const { page } = await newPage(browser, { width: 390, height: 844 });
  const pdfs = [];
  page.on("request", (r) => r.url().includes("/api/ar/statement.pdf") && pdfs.push(r.url()));
  await signIn(page, prog.url, "Ann", "2468");

  await t.test("Home's badge counts the past-due invoices and bills", async () => {
    await page.locator("#homeAcctBadge").waitFor();
    assert.equal(await page.locator("#homeAcct").textContent(), "💼 Accounting2");
  });

  await t.test("profit and loss: late money fills the bar in both modes", async () => {
    await page.evaluate(() => { location.hash = "#/acct/pl"; });
    const late = page.locator("#plLate");
    for (const mode of ["all", "paid"]) {
      await page.click(`#plModes button[data-mode="${mode}"]`);
      await page.locator(`#plModes button.on[data-mode="${mode}"]`).waitFor();
      assert.equal(await late.textContent(), "Late and still not paid, on no day: $120.00 customers owe (1 invoice, Accounts receivable) · $100.00 past due to vendors (1 bill, Accounts payable)", mode);
    }
    // Bo's invoice is expected on its due day in forecast mode only.
    const dueBo = addDays(addDays(today, -2), 30);
    const want = new Date(dueBo + "T12:00:00").toLocaleDateString("en-US", { month: "long", year: "numeric" });
    for (let i = 0; i < 3 && (await page.locator("#plCal .calmonth").textContent()) !== want; i++) await page.click("#plCal .calnav button >> nth=1");
    assert.equal(await page.locator(`#plCal td[data-day="${dueBo}"]`).textContent(), String(Number(dueBo.slice(8))), "actual only: nothing expected");
    await page.click('#plModes button[data-mode="all"]');
    await page.locator(`#plCal td[data-day="${dueBo}"] .calpaid`, { hasText: "+$75" }).waitFor();
    await page.evaluate(() => { location.hash = "#/"; });
  });

  await t.test("a customer with two open invoices gets one statement PDF and its e-mail", async () => {
    await page.click("#homeAcct");
    const pat = page.locator('details.argroup[data-cust="sys-pat"]');
    await pat.waitFor();
    assert.equal(await page.locator('details.argroup').first().getAttribute("data-cust"), "sys-pat", "past due first");
    assert.match(await pat.locator("summary").textContent(), /^Pat's <b>Place<\/b> — Main store2 invoices · oldest 45 days/);
    await page.locator('details.argroup[data-cust="sys-bo"] summary').click();
    await page.locator('details.argroup[data-cust="sys-bo"] .arrow').waitFor();
    assert.equal(await page.locator('details.argroup[data-cust="sys-bo"] #arStatement').count(), 0, "one open invoice: no statement box");
    await pat.locator("summary").click();
    assert.equal(await pat.locator("#arStmtMail").textContent(), "✉️ Email all 2");
    await pat.locator("#arStmtPdf").click();
    await page.locator("#pdfView canvas.pdfpage").first().waitFor({ timeout: 60000 });
    assert.equal(await page.locator("#pdfName").textContent(), "Open invoices - Pat's bPlaceb.pdf");
    assert.deepEqual(pdfs, [prog.url.replace(/\/$/, "") + "/api/ar/statement.pdf?key=sys-pat"]);
    await page.click("#pdfClose");
    await pat.locator("#arStmtMail").click();
    await page.locator("#pdfMail").waitFor();
    assert.equal(await page.locator("#imTo").inputValue(), "pat@cust.test");
    await page.fill("#imNote", "All of them in one file.");
    await page.click("#imSend");
    await page.locator("#pdfEmail", { hasText: "✓ Emailed - send again" }).waitFor({ timeout: 60000 });
    await waitFor(() => fs.existsSync(path.join(peer.out, "msg1.json")), 20000, "the statement at the mail server");
    const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
    assert.deepEqual(msg.rcpt_tos, ["pat@cust.test"]);
    await page.click("#pdfClose");
  });

  await t.test("a promise saved shows Promised and moves the invoice on the forecast", async () => {
    const dueBo = addDays(addDays(today, -2), 30);
    await showMonth(page.locator("#arCal"), dueBo);
    assert.match(await page.locator("#arCal .calfoot").textContent(), /\. Tap a day to see it\. Week totals count this month's days only\.$/);
    await page.locator(`#arCal td[data-cal="${dueBo}"]`).click();
    await page.locator("#arCal #calField", { hasText: "26-1003" }).waitFor();
    const bo = page.locator('details.argroup[data-cust="sys-bo"]');
    const row = bo.locator('.arrow[data-inv="26-1003"]');
    await row.locator(".arPromiseBtn").click();
    await page.locator("#promiseSheet").waitFor();
    // The quick days start at the as-of day or the next weekday, in date order.
    const days = await page.locator("#promiseQuick button").evaluateAll((bs) => bs.map((b) => b.dataset.day));
    assert.deepEqual(days, days.slice().sort());
    await page.click("#promiseSave");
    assert.equal(await page.locator("#promiseMsg").textContent(), "Pick the date the customer said to expect payment.");
    const day = days[days.length - 1];
    await page.locator(`#promiseQuick button[data-day="${day}"]`).click();
    await page.fill("#promiseNote", "Owner <i>said</i> Friday");
    await page.click("#promiseSave");
    await page.locator(".toast", { hasText: "📅 26-1003 - payment expected " }).waitFor();
    await waitFor(async () => /Promised .* · Owner <i>said<\/i> Friday/.test(await page.locator('.arrow[data-inv="26-1003"] .arpromise').first().textContent().catch(() => "")),
      20000, "the promise line");
    // The forecast: the invoice sits on the promise day, no longer on its due day.
    const cal = page.locator("#arCal");
    await showMonth(cal, day);
    await cal.locator(`td[data-cal="${day}"]`).click();
    await cal.locator("#calField", { hasText: "26-1003" }).waitFor();
    await showMonth(cal, dueBo);
    assert.equal(await cal.locator(`td[data-cal="${dueBo}"]`).count(), 0, "nothing left on its due day");
    assert.deepEqual(page.errors, []);
  });

  await t.test("the operating cost worksheet saves a changed line", async () => {
    await page.evaluate(() => { location.hash = "#/acct/oc"; });
    const rent = page.locator('.ocgroup[data-group="building"] .ocline').first().locator('input[aria-label="Amount"]');
    await rent.fill("1,250.505");
    await rent.press("Tab");
    await page.locator("#ocStatus", { hasText: "Saved" }).waitFor({ timeout: 20000 });
    const doc = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "opcost.json"), "utf8"));
    const line = (doc.data || doc).groups.find((g) => g.id === "building").lines[0];
    assert.equal(line.amount, 1250.51);
    // Cy's Café paid today: its two closers at our cost; the hinge isn't on the price list.
    assert.equal(await page.locator("#ocParts").textContent(), "Parts & keys sold in the last 90 days cost $80.00 (our cost)");
    assert.match(await page.locator("#ocSummary").textContent(), /1 part \/ key line with no cost set \(\$15\.00 of sales\)/);
    assert.match(await page.locator("#ocService").textContent(), /Service calls a month: 1 · trips in the last 30 days.*Cost to send a vehicle: \$0\.00/);
    assert.deepEqual(page.errors, []);
  });

  await t.test("a vehicle's driver is chosen from the office's technicians and saved", async () => {
    await page.click('#oc-vehicles button:has-text("+ Add vehicle")');
    const pick = page.locator('#oc-vehicles .ocdrivers select[aria-label="Driver"]');
    await pick.selectOption("Ann");
    await page.locator("#ocStatus", { hasText: "Saved" }).waitFor({ timeout: 20000 });
    await page.locator('#oc-vehicles .ocdrivers select[aria-label="Also driven by"]').waitFor();
    const doc = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "opcost.json"), "utf8"));
    assert.deepEqual((doc.data || doc).vehicles.map((v) => v.drivers), [["Ann"]]);
    assert.deepEqual(page.errors, []);
  });

  await t.test("invoice cost: a card's figures, its lines and what was bought, the CSV", async () => {
    await page.evaluate(() => { localStorage.removeItem("wrvIcPer"); location.hash = "#/acct/ic"; });
    const card = page.locator('.iccard[data-inv="26-1004"]');
    await card.waitFor({ timeout: 20000 });
    // 395.00 invoiced; closers 2 × 40.00, the hinge on the order 0; 90 min at 40.00 an hour; bill 12.00 + receipt 3.00.
    assert.equal(await card.locator(".icopen b").textContent(), "$240.00");
    assert.match(await card.textContent(), /60\.8% margin.*Cy's Café.*Invoiced \$395\.00 · parts \$80\.00 · labor \$60\.00 · bought \$15\.00 · cost \$155\.00/);
    assert.equal(await card.locator("a.icorder").getAttribute("href"), "#/wo/wo-c1", "this technician's order links");
    assert.equal(await page.locator('.iccard[data-inv="26-1002"] a.icorder').count(), 0, "another's order has no link");
    await card.locator(".icopen").click();
    const sheet = page.locator("#icSheet");
    assert.deepEqual(await sheet.locator("#icLines tr").evaluateAll((rows) => rows.slice(1).map((r) => [...r.cells].slice(0, 3).map((c) => c.textContent).join(" | "))),
      ["Rekey cylinder | $200.00 | $60.00", "Closer | $180.00 | $80.00", "Hinge | $15.00 | $0.00"]);
    assert.match(await sheet.locator("#icBought").textContent(), /Purchase order 26-1001 \(1 bill, 0 receipts\) \$12\.00.*Receipt .*Hardware Hut \$3\.00/);
    assert.equal(await sheet.locator('#icBought a[href="#/po/PO-26-1001"]').count(), 1);
    await page.click("#acSheetBack");
    await page.fill("#icSearch", "cy's");
    await page.locator("#icCount", { hasText: /^1 invoice$/ }).waitFor();
    const [dl] = await Promise.all([page.waitForEvent("download"), page.click("#icCsv")]);
    assert.equal(dl.suggestedFilename(), "invoice-cost-analysis-" + today + ".csv");
    const text = fs.readFileSync(await dl.path(), "utf8").split("\r\n");
    assert.equal(text[0].slice(0, 10), '\uFEFF"Invoice"');
    assert.equal(text[1], `"26-1004","${today}","26-1004","Cy's Café","Ann","395.00","80.00","60.00","15.00","155.00","240.00","60.8","0"`);
    assert.deepEqual(page.errors, []);
  });
});

test("the payables tab: a duplicate bill number, paying by check, Not paid, a bill read from a picture", { timeout: 240000 }, async (t) => {
  const root = tempDir("field-acctap-");
  const dataDir = path.join(root, "data");
  const today = shopToday();
  fixture(dataDir, today);
  write(dataDir, "zuriredu/vendors.json", { vendors: [{ id: "v1", name: "Acme Supply", payUrl: "https://acme.test/pay" }] });
  write(dataDir, "zuriredu/employees.json", { employees: [{ name: "Dee Park", pay: "salary", salary: 5200000 }] });
  write(dataDir, "zuriredu/quickbooks/status.json", { provider: "qbd", lastCheckIn: "2026-01-01T08:00:00-06:00" });
  const fixtures = path.join(root, "fixtures");
  require("node:child_process").execFileSync(process.env.AP_FIXTURES, [fixtures]);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  const dialogs = [];
  let answer = () => "";
  page.on("dialog", (d) => { dialogs.push([d.type(), d.message()]); const a = answer(d); return a === null ? d.dismiss() : d.accept(a); });
  await signIn(page, prog.url, "Ann", "2468");
  await page.evaluate(() => { location.hash = "#/acct/ap"; });
  await page.locator('#apList details.apgroup').first().waitFor();
  const stored = (id) => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "ap", id + ".json"), "utf8"));
  const billFiles = () => fs.readdirSync(path.join(dataDir, "zuriredu", "ap")).filter((f) => f.endsWith(".json"));

  await t.test("a duplicate bill number is asked about once; yes saves it", async () => {
    const before = billFiles().length;
    await page.click("#apNew");
    await page.locator('#billVendor option[value="Acme Supply"]').waitFor({ state: "attached" });
    await page.selectOption("#billVendor", "Acme Supply");
    await page.fill("#bill-billNo", "B1LATE");
    await page.fill("#bill-amount", "$45.105");
    dialogs.length = 0;
    answer = () => "";
    await page.click("#billSave");
    await page.locator(".toast", { hasText: "Bill saved - Acme Supply $45.11." }).waitFor();
    assert.equal(dialogs.length, 1, "asked once");
    assert.match(dialogs[0][1], /^Acme Supply bill # b1late is already on file \(.*\)\.\n\nSave this one anyway\?$/);
    assert.equal(billFiles().length, before + 1);
    const made = billFiles().map((f) => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "ap", f), "utf8"))).find((b) => b.billNo === "B1LATE");
    assert.equal(made.amount, 4511, "typed dollars to cents by the decimal value");
  });

  await t.test("the pay sheet marks a bill paid by check; Not paid asks and takes it off", async () => {
    await page.locator('details.apgroup summary').first().click();
    const row = page.locator('.aprow[data-bill="b2new"]').first();
    await row.locator(".apPay").click();
    await page.locator("#paySheet").waitFor();
    assert.equal(await page.locator("#apM-online").getAttribute("aria-pressed"), "true", "a vendor with a pay online link starts on Paid online");
    await page.click("#apM-check");
    await page.fill("#apPayRef", "1234");
    await page.click("#apPaySave");
    await page.locator(".toast", { hasText: "💵 Acme Supply $100.00 marked paid." }).waitFor();
    assert.deepEqual([stored("b2new").paid.method, stored("b2new").paid.ref], ["check", "1234"]);
    // The phone's own day (the browser's clock), which the shop's can differ from around midnight.
    const paidOn = stored("b2new").paid.date;
    await page.click("#apView-paid");
    const paidRow = page.locator('.aprow[data-bill="b2new"]');
    await paidRow.locator(".pill", { hasText: /^Paid / }).waitFor();
    dialogs.length = 0;
    answer = (d) => (d.type() === "prompt" ? "wrong bill" : "");
    await paidRow.locator(".apUnpay").click();
    await page.locator(".toast", { hasText: "The bill is unpaid again." }).waitFor();
    const day = new Date(paidOn + "T12:00:00").toLocaleDateString("en-US", { month: "short", day: "numeric", year: "numeric" });
    assert.deepEqual(dialogs, [["prompt", "Take the payment off Acme Supply bill b2new (Check #1234, " + day + ")?\n\nWhy? (optional)"]]);
    assert.equal(stored("b2new").paid, null);
  });

  await t.test("a bill from a picture of the vendor's invoice: vendor and amount filled", async () => {
    await page.click("#apNew");
    await page.locator("#billCam").waitFor({ state: "attached" });
    await page.setInputFiles("#billCam", path.join(fixtures, "invoice.png"));
    await page.locator("#billScanNote", { hasText: "✅ Read: " }).waitFor({ timeout: 120000 });
    // The office matches the vendor read to its vendor list.
    assert.equal(await page.locator("#billVendor").inputValue(), "Acme Supply");
    assert.equal(await page.locator("#bill-amount").inputValue(), "108.25");
    assert.match(await page.locator("#billVendor").getAttribute("class"), /got/);
    await page.click("#acSheetBack");
  });

  await t.test("a bill's Sync now asks the accounting software for a pass", async () => {
    await page.click("#apView-bill");
    await page.locator('.aprow[data-bill="b1late"] button', { hasText: "Edit" }).click();
    await page.click("#billSyncNow");
    await page.locator(".toast", { hasText: "↻ The server syncs at its next check-in." }).waitFor();
    assert.ok(fs.existsSync(path.join(dataDir, "zuriredu", "quickbooks", "requests", "sync-now")));
    await page.click("#acSheetBack");
  });

  await t.test("with payroll on, the bills calendar lists each employee of a run", async () => {
    await page.check("#apPayroll");
    const day = page.locator("#apCal td[data-cal]", { hasText: "👥" }).first();
    await day.waitFor({ timeout: 20000 });
    await day.click();
    const run = page.locator("#calField .prrun").first();
    await run.waitFor();
    assert.match(await run.locator(".prline").textContent(), /^Dee Park Salary \$52,000\.00\/yr.*Salary ÷ pay periods a year(≈ )?\$1,000\.00$/);
    assert.equal(await run.locator(".prfoot").textContent(), "1 employee · gross pay, before taxes and deductions");
  });
  assert.deepEqual(page.errors, []);
});

test("bill files that can't be read are named above the payables list and counted nowhere", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-acctorn-");
  const dataDir = path.join(root, "data");
  const today = shopToday();
  fixture(dataDir, today);
  // Every bill that reads is paid; two that don't would owe whatever they hold.
  for (const id of ["b1late", "b2new"]) {
    const file = path.join(dataDir, "zuriredu", "ap", id + ".json");
    const b = JSON.parse(fs.readFileSync(file, "utf8"));
    fs.writeFileSync(file, JSON.stringify({ ...b, paid: { date: today, method: "check", ref: "1042", by: "Kim", at: today + "T15:00:00Z" } }));
  }
  const torn = { b260105093000k3v9qa: '{"id":"b260105093000k3v9qa","vendor":"City Power","date":"2026-01-0',
    b260105093000x7m2pd: '{"id":"b260105093000x7m2pd","vendor":"City Power","date":"2026-01-05","amount":"84.10","paid":null}' };
  const tornFile = (id) => path.join(dataDir, "zuriredu", "ap", id + ".json");
  for (const [id, text] of Object.entries(torn)) fs.writeFileSync(tornFile(id), text);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const shown = async (width) => {
    const { page } = await newPage(browser, { width, height: 800 });
    await signIn(page, prog.url, "Ann", "2468");
    await page.evaluate(() => { location.hash = "#/acct/ap"; });
    const card = page.locator("#apUnreadable");
    await card.waitFor();
    assert.equal(await card.locator("b").textContent(), "2 bills can't be read - not counted below");
    for (const id of Object.keys(torn)) {
      assert.equal(await card.locator(`li[data-bill="${id}"]`).textContent(),
        `Bill ${id} can't be read (zuriredu/ap/${id}.json in the data folder). Its file is kept as it is and nothing is saved over it.`);
    }
    // Above the list, inside the phone's width.
    const box = await card.boundingBox(), tiles = await page.locator("#acTiles").boundingBox();
    assert.ok(box.y + box.height <= tiles.y, "named above the tiles");
    assert.ok(box.x >= 0 && box.x + box.width <= width, "fits the screen at " + width);
    assert.match(await page.locator('#acTiles [data-tile="total"]').textContent(), /^Total owed\$0\.00/);
    assert.equal(await page.locator("#apEmpty").textContent(), "No bills match.", "never nothing owed while some can't be read");
    assert.deepEqual(page.errors, []);
    return page;
  };
  await shown(360);
  const page = await shown(390);
  for (const [id, text] of Object.entries(torn)) assert.equal(fs.readFileSync(tornFile(id), "utf8"), text);

  // Once they are gone the list says nothing is owed.
  for (const id of Object.keys(torn)) fs.unlinkSync(tornFile(id));
  await page.click("#apReload");
  await page.locator("#apEmpty", { hasText: "Nothing is owed - every bill is paid." }).waitFor();
  assert.equal(await page.locator("#apUnreadable").count(), 0);
  assert.deepEqual(page.errors, []);
});
