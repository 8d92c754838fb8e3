// Accounting > Accounts payable against the real dispatch program: paying a bill by check and
// taking the payment off, a payment made in the accounting program that never reaches the
// server, the CSV of the list, the bills calendar's foreseen bill and payroll switch, and the
// Accounting chips' counts. Each change is read back from the program's files.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { dispatchWithBrowser, signInOffice, waitFor } = require("./support.js");

const PW = "apscreen-e2e-pw";

function write(dataDir, rel, value) {
  fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dataDir, rel), JSON.stringify(value, null, 2));
}

// Days by the Chicago calendar, as the program counts them.
const chicagoToday = () => new Intl.DateTimeFormat("en-CA", { timeZone: "America/Chicago" }).format(new Date());
const addDays = (day, n) => {
  const [y, m, d] = day.split("-").map(Number);
  return new Date(Date.UTC(y, m - 1, d + n)).toISOString().slice(0, 10);
};

test("the accounts payable tab", { timeout: 200000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-apscreen-e2e-", PW);
  const today = chicagoToday();
  const bill = (id, more) => ({ id, vendor: "Acme Supply", date: addDays(today, -10), terms: "due", amount: 10000, paid: null, created: "2026-01-01T00:00:00Z", by: "Kim", ...more });
  write(dataDir, "zuriredu/vendors.json", { vendors: [{ id: "v1", name: "Acme Supply", payUrl: "https://acme.test/pay", terms: "net30" }] });
  write(dataDir, "zuriredu/ap/b1acme.json", bill("b1acme", { vendorId: "v1", billNo: "A-100", terms: "net30", amount: 12500, memo: "screws, nuts", category: "Parts" }));
  write(dataDir, "zuriredu/ap/b2late.json", bill("b2late", { vendor: "Zed Tools", billNo: "Z-9", date: addDays(today, -45), amount: 3000, memo: "=SUM(A1:A2)" }));
  write(dataDir, "zuriredu/ap/b3qbks.json", bill("b3qbks", { vendor: "Bolt Co", billNo: "B-7", paid: { date: addDays(today, -5), method: "check", ref: "77", by: "QuickBooks", at: "2026-01-01T00:00:00Z" } }));
  write(dataDir, "zuriredu/ap/b4rent.json", bill("b4rent", { vendor: "Big Rent", billNo: "", date: addDays(today, -1), amount: 90000, repeat: "monthly" }));
  write(dataDir, "zuriredu/vacation.json", { requests: [{ id: "v1", name: "Sam", from: "2027-03-02", to: "2027-03-03", days: 2, status: "pending", at: "2026-01-10T10:00:00.000Z" }] });
  const stored = (id) => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "ap", id + ".json"), "utf8"));

  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, timezoneId: "America/Chicago", acceptDownloads: true });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  const unpays = [];
  page.on("request", (r) => r.url().includes("/api/ap/unpay") && unpays.push(r.postData()));
  await signInOffice(page, prog.url, PW);
  const openAP = async () => {
    await page.reload();
    await page.waitForFunction(() => typeof shell === "object" && typeof APS === "object");
    await page.evaluate(() => ((ui.acctPage = "ap"), showTab("accounting")));
    await page.locator("#apList").waitFor();
  };
  const toast = (re) => page.locator("#toasts .toast", { hasText: re }).first().waitFor({ timeout: 15000 });

  await t.test("the chips count what is past due; past-due vendors come first, the most owed first", async () => {
    await openAP();
    assert.equal(await page.locator('.acctnav button[data-page="ap"] .badge').textContent(), "2");
    assert.match(await page.locator('.acctnav button[data-page="ap"] .badge').getAttribute("title"), /^2 past due bills · \$930\.00$/);
    assert.deepEqual(await page.locator("#apList tr.group").evaluateAll((rs) => rs.map((r) => r.dataset.vendor)), ["name:big rent", "name:zed tools", "v1"]);
  });

  await t.test("the search filters at every key and the cursor stays in the box", async () => {
    await page.locator("#apSearch").pressSequentially("zed");
    await page.waitForFunction(() => [...document.querySelectorAll("#apList tr.group")].map((r) => r.dataset.vendor).join() === "name:zed tools", null, { timeout: 5000 });
    assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.activeElement.value, document.activeElement.selectionStart]), ["apSearch", "zed", 3]);
    await page.locator("#apSearch").pressSequentially("x");
    await page.locator("#apList", { hasText: "No bills match." }).waitFor({ timeout: 5000 });
    await page.fill("#apSearch", "");
    await page.waitForFunction(() => document.querySelectorAll("#apList tr.group").length === 3, null, { timeout: 5000 });
  });

  await t.test("the Accounting chips are one row that scrolls with the page and covers nothing", async () => {
    for (const width of [1366, 1024]) {
      await page.setViewportSize({ width, height: 700 });
      await page.evaluate(() => window.scrollTo(0, 0));
      const at = () => page.evaluate(() => {
        const nav = document.querySelector(".acctnav");
        const chips = [...nav.querySelectorAll("button")].map((b) => b.getBoundingClientRect());
        const r = nav.getBoundingClientRect();
        return { rows: new Set(chips.map((c) => Math.round(c.top))).size, chipH: chips[0].height, top: r.top, bottom: r.bottom, n: chips.length,
          position: getComputedStyle(nav).position, body: document.querySelector(".acctbody").getBoundingClientRect().top };
      });
      const a = await at();
      assert.equal(a.n, 6, "six chips");
      assert.equal(a.rows, 1, width + " px: one row");
      assert.ok(a.bottom - a.top < a.chipH * 2, width + " px: the row is a chip high, not " + (a.bottom - a.top) + " px");
      assert.ok(a.body >= a.bottom, width + " px: the screen starts below the chips");
      assert.equal(a.position, "static");
      await page.evaluate(() => window.scrollTo(0, 300));
      const b = await at();
      assert.equal(Math.round(b.top), Math.round(a.top - 300), width + " px: the chips scroll away with the page");
    }
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  await t.test("the CSV of the open bills: quoted memo, guarded formula, amounts as numbers", async () => {
    const [dl] = await Promise.all([page.waitForEvent("download"), page.click("#apCsv")]);
    assert.equal(dl.suggestedFilename(), "accounts_payable_" + today + ".csv");
    const text = fs.readFileSync(await dl.path(), "utf8");
    assert.equal(text, [
      "Vendor,Category,Bill #,PO #,Bill date,Days old,Terms,Due,Past due,Repeats,Auto draft,Amount,Paid on,Paid by,Ref #,Voided,Memo",
      `Zed Tools,,Z-9,,${addDays(today, -45)},45,Due on Receipt,${addDays(today, -45)},Yes,,,30,,,,,'=SUM(A1:A2)`,
      `Acme Supply,Parts,A-100,,${addDays(today, -10)},10,Net 30,${addDays(today, 20)},,,,125,,,,,"screws, nuts"`,
      `Big Rent,,,,${addDays(today, -1)},1,Due on Receipt,${addDays(today, -1)},Yes,Every month,,900,,,,,`,
    ].join("\r\n"));
  });

  await t.test("paying by check #1001, then taking the payment off with a reason", async () => {
    await page.click("#apList tr.group[data-vendor='v1']");
    await page.click("[data-pay='b1acme']");
    assert.equal(await page.locator(".apPay .chip.on").getAttribute("data-method"), "online", "the vendor's pay-online address picks Paid online");
    await page.click(".apPay [data-method='check']");
    await page.fill("#apPayRef", "1001");
    await page.click("#apPaySave");
    await toast(/^💵 Acme Supply \$125\.00 marked paid\.$/);
    const p = stored("b1acme").paid;
    assert.deepEqual([p.method, p.ref, p.date], ["check", "1001", today]);
    await openAP();
    await page.click(".chip[data-view='paid']");
    assert.match(await page.locator("tr[data-bill='b1acme'] .apstatus").textContent(), /^Paid .+ · Check #1001$/);
    page.once("dialog", (d) => d.accept("wrong bill"));
    await page.click("[data-unpay='b1acme']");
    await toast(/^The bill is unpaid again\.$/);
    assert.equal(stored("b1acme").paid, null);
    await openAP();
    await page.click("#apList tr.group[data-vendor='v1']");
    await page.locator("[data-pay='b1acme']").waitFor();
  });

  await t.test("a payment made in the accounting program is taken off there, never here", async () => {
    await page.click(".chip[data-view='paid']");
    let asked = false;
    const onDialog = (d) => ((asked = true), d.dismiss());
    page.on("dialog", onDialog);
    const before = unpays.length;
    await page.click("[data-unpay='b3qbks']");
    await toast(/^It was paid in .+ - take the payment off there; it shows as not paid here within about 15 minutes\.$/);
    page.off("dialog", onDialog);
    assert.equal(asked, false);
    assert.equal(unpays.length, before, "no request");
    assert.equal(stored("b3qbks").paid.by, "QuickBooks");
  });

  await t.test("▶ works out the next month: its repeating bills and its payroll; the payroll switch stays on", async () => {
    // A monthly rent anchored on the 31st, paid up to last month's last day: this month's bill
    // falls on this month's last day, next month's on next month's last day.
    const lastOf = (month) => {
      const [y, m] = month.split("-").map(Number);
      return new Date(Date.UTC(y, m, 0)).toISOString().slice(0, 10);
    };
    const monthAfter = (month, n) => {
      const [y, m] = month.split("-").map(Number);
      return new Date(Date.UTC(y, m - 1 + n, 1)).toISOString().slice(0, 7);
    };
    const month = today.slice(0, 7);
    const prevLast = lastOf(monthAfter(month, -1));
    const rent = (id, date) => bill(id, { vendor: "Corner Rent", series: "b250131090000r7k2qa", date, amount: 150000, repeat: "monthly",
      paid: { date, method: "ach", ref: "", by: "Kim", at: date + "T15:00:00Z" } });
    write(dataDir, "zuriredu/ap/b250131090000r7k2qa.json", rent("b250131090000r7k2qa", "2025-01-31"));
    write(dataDir, "zuriredu/ap/b" + prevLast.slice(2).replaceAll("-", "") + "090000m4x8wd.json", rent("b" + prevLast.slice(2).replaceAll("-", "") + "090000m4x8wd", prevLast));
    await openAP();
    await page.check("#apPayroll");
    await openAP();
    assert.equal(await page.isChecked("#apPayroll"), true);
    assert.equal(await page.evaluate(() => localStorage.getItem("wd.apPayroll")), "1");
    await waitFor(async () => !(await page.evaluate(() => PR.loading)), 10000, "this month's payroll loaded");
    const next = monthAfter(month, 1);
    const payroll = page.waitForRequest((r) => r.url().includes("/api/payroll?from=" + next + "-01&to=" + lastOf(next)), { timeout: 15000 });
    // The click and the look in one go: nothing else can draw the screen in between.
    const shown = await page.evaluate((day) => {
      document.querySelector("#apCal [data-cal='next']").click();
      const cell = document.querySelector("#apCal td[data-cal='" + day + "']");
      return [document.querySelector("#apCal .calmonth").textContent, cell ? cell.textContent : ""];
    }, lastOf(next));
    assert.match(shown[0], new RegExp(["January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November", "December"][Number(next.slice(5)) - 1]));
    assert.match(shown[1], /🔁 \$1,500\.00/);
    await payroll;
  });

  await t.test("a new bill: new terms drop a typed due date; a duplicate bill # asks, then saves", async () => {
    await openAP();
    await page.click("button:text-is('+ New bill')");
    await page.selectOption("#apBillVendor", "Acme Supply");
    assert.doesNotMatch(await page.locator(".apBill").innerText(), /^null$/m, "an empty part of the window writes nothing");
    assert.equal(await page.inputValue("#apBillTerms"), "net30", "the vendor's terms");
    await page.fill("#apBillNo", "a-100");
    // Neither a negative amount nor one with an exponent is a bill's amount.
    for (const typed of ["-1", "1e2"]) {
      await page.fill("#apBillAmount", typed);
      await page.click("#apBillSave");
      await page.locator(".apBill [role=alert]", { hasText: "Type the amount of the bill." }).waitFor({ timeout: 5000 });
      await page.locator(".apBill [role=alert]").evaluate((m) => ((m.hidden = true), (m.textContent = "")));
    }
    await page.fill("#apBillAmount", "$1,200");
    await page.fill("#apBillDue", addDays(today, 3));
    await page.locator("#apBillDueHow", { hasText: "not from the terms" }).waitFor();
    await page.selectOption("#apBillTerms", "net15");
    await page.locator("#apBillDueHow", { hasText: "(bill date + terms)" }).waitFor();
    assert.equal(await page.inputValue("#apBillDue"), addDays(today, 15));
    let asked = "";
    page.once("dialog", (d) => ((asked = d.message()), d.accept()));
    await page.click("#apBillSave");
    await toast(/^Bill saved - Acme Supply \$1,200\.00 · 🏷 Parts\.$/);
    assert.match(asked, /^Acme Supply bill # A-100 is already on file \(.+\)\.\n\nSave this one anyway\?$/);
    const dir = path.join(dataDir, "zuriredu", "ap");
    const made = fs.readdirSync(dir).filter((f) => f.endsWith(".json")).map((f) => JSON.parse(fs.readFileSync(path.join(dir, f), "utf8"))).find((b) => b.billNo === "a-100");
    assert.deepEqual([made.amount, made.terms, made.vendorId, made.category, "dueDate" in made], [120000, "net15", "v1", "Parts", false], "the last bill's category");
  });

  await t.test("a technician's paid receipt becomes a bill paid by card on its date, and the receipt is done", async () => {
    const rc = { id: "R261201120000abc123", tech: "Lee", by: "Lee (phone)", at: "2026-12-01T12:00:00-06:00", kind: "paid", date: addDays(today, -2), amount: 4599,
      vendor: "Zed Tools", category: "parts for a job", note: "drill bits", file: "", status: "new", manual: true };
    write(dataDir, "zuriredu/receipts/" + rc.id + ".json", rc);
    await openAP();
    await page.evaluate((x) => HOOKS.newBillFromReceipt(x), rc);
    await page.locator("#apBillRcpt").waitFor();
    assert.deepEqual([await page.inputValue("#apBillTerms"), await page.isChecked("#apBillPaidNow"), await page.inputValue("#apBillCat"), await page.inputValue("#apBillAmount")],
      ["due", true, "Parts", "45.99"]);
    assert.match(await page.locator("#apBillRcpt").textContent(), /Typed in by hand - there's no picture\./);
    await page.click("#apBillSave");
    await toast(/^Bill saved - Zed Tools \$45\.99 · 🏷 Parts\.$/);
    const done = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "receipts", rc.id + ".json"), "utf8"));
    assert.equal(done.status, "done");
    const b = stored(done.billId);
    assert.deepEqual([b.paid && b.paid.method, b.paid && b.paid.date, b.memo, b.receipt], ["card", rc.date, "Receipt from Lee - drill bits", rc.id]);
  });

  await t.test("the P/L view: three tiles, the late money off the calendar, actual only kept", async () => {
    await page.click('.acctnav button[data-page="pl"]');
    const tiles = page.locator("#anTiles .tile");
    await tiles.first().waitFor();
    assert.equal(await tiles.count(), 3);
    assert.match(await tiles.nth(0).textContent(), /^Today · /);
    assert.match(await page.locator("#anLate").textContent(), /^Not on the calendar - late and still not paid: \$930\.00 past due to vendors \(2 bills, Accounts payable\)\. They show/);
    await page.click("#anCal .chip[data-mode='paid']");
    await page.reload();
    await page.waitForFunction(() => typeof shell === "object");
    await page.evaluate(() => ((ui.acctPage = "pl"), showTab("accounting")));
    await page.locator("#anCal .chip.on[data-mode='paid']").waitFor();
    assert.doesNotMatch(await page.locator("#anCal").textContent(), /faded days/);
  });

  await t.test("the Time clock chip counts waiting time-off requests, which the tab's count leaves out", async () => {
    await page.click('.acctnav button[data-page="timeclock"]');
    const badge = page.locator('.acctnav button[data-page="timeclock"] .badge');
    await badge.waitFor({ timeout: 15000 });
    assert.deepEqual([await badge.textContent(), await badge.getAttribute("title")], ["1", "1 time-off request waiting"]);
    const ap = Number(await page.locator('.acctnav button[data-page="ap"] .badge').textContent());
    assert.equal(await page.locator('[data-count="accounting"]').first().textContent(), String(ap));
    assert.deepEqual(page.errors, []);
  });

  await t.test("a bill file that can't be read is named above the list, counted nowhere, and left as it is", async () => {
    await openAP();
    const owed = await page.locator("#apTiles [data-tile='total']").textContent();
    const torn = '{"id":"b260105093000k3v9qa","vendor":"City Power","date":"2026-01-0';
    const file = path.join(dataDir, "zuriredu", "ap", "b260105093000k3v9qa.json");
    fs.writeFileSync(file, torn);
    await openAP();
    const row = page.locator("#apUnreadable li[data-bill='b260105093000k3v9qa']");
    await row.waitFor();
    assert.match(await row.textContent(), /^Bill b260105093000k3v9qa can't be read \(zuriredu\/ap\/b260105093000k3v9qa\.json in the data folder\)/);
    assert.match(await page.locator("#apUnreadable b").textContent(), /^1 bill can't be read/);
    assert.equal(await page.locator("#apTiles [data-tile='total']").textContent(), owed);
    assert.equal(fs.readFileSync(file, "utf8"), torn);
    fs.unlinkSync(file);
    assert.deepEqual(page.errors, []);
  });
});
