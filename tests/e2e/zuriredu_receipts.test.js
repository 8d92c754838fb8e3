// Accounting > Receipts against the real dispatch program on a data folder of receipts (new, done,
// sent back, 150 posted), vendors and purchase orders: what a see-only operator gets, the vendor
// column's lines, send back and put back, "Review & post" handing over to the bill editor's hook,
// and the office's own receipts kept in this browser while the office is cut off (request
// interception), sent once when it answers again, a refused one fixed.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "receipts-e2e-first";
// A 1x1 PNG.
const PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==", "base64");

function put(dataDir, rel, value) {
  const p = path.join(dataDir, rel);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.writeFileSync(p, Buffer.isBuffer(value) || typeof value === "string" ? value : JSON.stringify(value));
}

const rid = (n) => "R2612011200" + String(n).padStart(2, "0") + String(n).padStart(6, "0");

test("office receipts page", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-receipts-", PW);
  const rdir = path.join(dataDir, "zuriredu/receipts");
  const stored = (id) => JSON.parse(fs.readFileSync(path.join(rdir, id + ".json"), "utf8"));
  const all = () => fs.readdirSync(rdir).filter((n) => n.endsWith(".json")).map((n) => JSON.parse(fs.readFileSync(path.join(rdir, n), "utf8")));
  put(dataDir, "zuriredu/vendors.json", { vendors: [{ id: "v1", name: "Lockwood Supply", terms: "net15" }, { id: "v2", name: "Since Added" }] });
  put(dataDir, "zuriredu/apcategories.json", { categories: ["Fuel", "Parts", "Parts for a job", "Shop inventory"] });
  put(dataDir, "zuriredu/pos/PO-26-1001.json", { id: "PO-26-1001", status: "ordered", vendorName: "Lockwood Supply", lines: [{ text: "Schlage cores" }] });
  const base = { tech: "Ann Lee", by: "Ann Lee", kind: "paid", date: "2026-12-01", category: "Fuel", amount: 4200 };
  const R1 = rid(1); // a picture, a PO, a typed-in vendor
  const R2 = rid(2); // typed in by hand, only a PO number, a vendor since added
  const R3 = rid(3); // a picture that isn't on file
  const R4 = rid(4); // sent back
  put(dataDir, `zuriredu/receipts/${R1}.json`, { ...base, id: R1, at: "2026-12-01T12:04:00-06:00", status: "new", vendor: "Bobs Keys", vendorNew: true, file: "png", poId: "PO-26-1001", po: "PO-26-1001" });
  put(dataDir, `zuriredu/receipts/files/${R1}.png`, PNG);
  put(dataDir, `zuriredu/receipts/${R2}.json`, { ...base, id: R2, at: "2026-12-01T12:03:00-06:00", status: "new", vendor: "Since Added", vendorNew: true, manual: true, po: "PO-26-9999",
    kind: "account", dueDate: "2026-12-31", payFrom: { name: "Petty cash" } });
  put(dataDir, `zuriredu/receipts/${R3}.json`, { ...base, id: R3, at: "2026-12-01T12:02:00-06:00", status: "new", vendor: "Lockwood Supply", file: "jpg" });
  put(dataDir, "zuriredu/ap/B0.json", { id: "B0", vendor: "Old 0", billNo: "OLD-0", date: "2026-11-01", terms: "due", amount: 4200, paid: null, created: "2026-11-01T00:00:00Z", by: "Kim" });
  put(dataDir, `zuriredu/receipts/${R4}.json`, { ...base, id: R4, at: "2026-12-01T12:01:00-06:00", status: "returned", vendor: "Lockwood Supply", manual: true, reason: "blurry" });
  for (let i = 0; i < 150; i++) {
    const id = "R2511" + String(100000 + i).slice(1).padStart(8, "0") + "aaaaaa".slice(0, 6);
    const at = new Date(Date.parse("2026-11-01T00:00:00Z") + i * 60000).toISOString();
    put(dataDir, `zuriredu/receipts/${id}.json`, { ...base, id, at, status: "done", vendor: "Old " + i, manual: true, billId: "B" + i, doneAt: at, doneBy: "Office" });
  }

  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  const openReceipts = async (p) => {
    await p.evaluate(() => ((ui.acctPage = "receipts"), showTab("accounting")));
    await p.locator("#rcptHead").waitFor();
  };
  const row = (p, id) => p.locator(`tr[data-rcpt="${id}"]`);
  const toast = (p, text) => p.locator("#toasts .toast", { hasText: text }).first().waitFor();

  await t.test("an operator who may only see gets pills and View, no buttons", async () => {
    const made = await page.evaluate(() => api("/api/operators/save", { method: "POST", body: { name: "Vera", user: "vera", pw: "vera-password", perm: { accounting: { see: true } } } }).then((r) => r.status));
    assert.equal(made, 200);
    const v = (await newPage(browser)).page;
    await signInOffice(v, prog.url, "vera-password", "vera");
    await openReceipts(v);
    await row(v, R1).waitFor();
    assert.equal(await v.locator("#rcptTable tbody tr").count(), 3);
    assert.equal(await v.locator("#rcptTable .acts .pill", { hasText: "To review" }).count(), 3);
    assert.deepEqual(await v.locator("#rcptTable button").allTextContents(), ["\u{1F4CE} View", "\u{1F4CE} View"], "View on the two with a picture, nothing else");
    assert.equal(await v.locator("#rcptNew").count(), 0);
    assert.equal(await v.locator("#rcptTable", { hasText: "new vendor" }).count(), 1, "the pill shows without its button");
    await v.close();
  });

  await t.test("the vendor column: the PO link or the PO number, the new vendor pill until the vendor is listed", async () => {
    await page.evaluate(() => {
      window.__po = [];
      HOOKS.openPO = (id) => (window.__po.push(id), true);
    });
    await openReceipts(page);
    await row(page, R1).waitFor();
    await page.waitForFunction(() => shell.vendorsDoc());
    await page.waitForFunction((id) => !document.querySelector(`tr[data-rcpt="${id}"]`).textContent.includes("new vendor"), R2);
    const r1 = await row(page, R1).textContent();
    assert.match(r1, /\u{1F4E6} For purchase order PO-26-1001/u);
    assert.doesNotMatch(r1, /PO # /);
    assert.match(r1, /new vendor/);
    await row(page, R1).locator("a.rcptPO").click();
    assert.deepEqual(await page.evaluate(() => window.__po), ["PO-26-1001"]);
    const r2 = await row(page, R2).textContent();
    assert.equal(r2.split("PO # PO-26-9999").length, 2, "the number once");
    assert.doesNotMatch(r2, /new vendor|For purchase order/);
    assert.match(r2, /\u{1F3E6} Paid from Petty cash/u);
    assert.match(r2, /\u{1F4C5} Due 12\/31\/2026/u);
    assert.match(r2, /typed in by hand - no picture/);
    assert.equal(await row(page, R2).locator("[data-view]").count(), 0);
    assert.equal(await page.locator("#rcptFoot").textContent(), "3 receipts");
    assert.equal(await page.locator("#rcptCount").textContent(), "3 to review");
  });

  await t.test("Add to vendors puts the typed-in vendor on the list", async () => {
    await row(page, R1).locator("[data-add-vendor]").click();
    await toast(page, "Bobs Keys added to \u2699 Settings > \u{1F3EA} Vendors - add its terms, account # and pay online link there.");
    const doc = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu/vendors.json"), "utf8"));
    assert.deepEqual(doc.vendors.map((v) => v.name), ["Bobs Keys", "Lockwood Supply", "Since Added"]);
    await page.waitForFunction((id) => !document.querySelector(`tr[data-rcpt="${id}"]`).textContent.includes("new vendor"), R1);
  });

  await t.test("Accounts payable warns of the waiting receipts; a posted one opens its bill, or says it's gone", async (t) => {
    t.after(() => page.evaluate(() => document.querySelectorAll(".sheet").forEach((s) => s.remove())).then(() => openReceipts(page)));
    await page.evaluate(() => ((ui.acctPage = "ap"), showTab("accounting")));
    await page.locator("#apTiles").waitFor();
    assert.equal(await page.locator("#rcptApWarn").textContent(),
      "\u{1F9FE} 3 receipts ($126.00) waiting to be reviewed on Accounting > \u{1F9FE} Receipts - they show here once posted.");
    await page.locator("#rcptApWarn a").click();
    await page.locator("#rcptHead").waitFor();
    await page.evaluate(() => shell.rcptOpenBill("B0"));
    await page.locator('.sheet[aria-label="Bill OLD-0"]').waitFor();
    await page.evaluate(() => document.querySelector(".sheet").remove());
    await page.evaluate(() => shell.rcptOpenBill("B1"));
    await toast(page, "That bill isn't in the list - it may have been voided.");
    assert.equal(await page.locator(".sheet").count(), 0, "no empty editor for a bill that isn't there");
  });

  await t.test("Send back: cancelling sends nothing, blanks send it back with no reason; Put back", async () => {
    let answer = null;
    const onDialog = (d) => (answer === null ? d.dismiss() : d.accept(answer));
    page.on("dialog", onDialog);
    await row(page, R3).locator("[data-back]").click();
    await page.waitForTimeout(300);
    assert.equal(stored(R3).status, "new", "cancelled");
    answer = "   ";
    await row(page, R3).locator("[data-back]").click();
    await toast(page, "Sent back - the technician sees why on the phone.");
    assert.deepEqual([stored(R3).status, stored(R3).reason || ""], ["returned", ""]);
    page.off("dialog", onDialog);
    await row(page, R3).waitFor({ state: "detached" });
    await page.click('#rcptReview [data-show="done"]');
    await row(page, R4).locator("[data-reopen]").click();
    await toast(page, "It's back on the list to enter.");
    assert.equal(stored(R4).status, "new");
  });

  await t.test("Posted / sent back shows the 100 newest", async () => {
    await page.click('#rcptReview [data-show="done"]');
    await page.locator("#rcptTable").waitFor();
    // The switch is the app's chips: rounded, the shown list's chip marked.
    // In one call: a redraw between finding the chips and reading them would read detached ones.
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#rcptReview [role="group"] button')].map((b) => [b.dataset.show, getComputedStyle(b).borderTopLeftRadius, b.matches(".on")])),
      [["new", "999px", false], ["done", "999px", true]]);
    assert.equal(await page.locator("#rcptTable tbody tr").count(), 100);
    // R3 (sent back, newest) first, then the done ones from the newest.
    assert.equal(await page.locator("#rcptTable tbody tr").first().getAttribute("data-rcpt"), R3);
    assert.match(await page.locator("#rcptTable tbody tr").nth(1).textContent(), /Old 149/);
    assert.match(await page.locator("#rcptTable tbody tr").last().textContent(), /Old 51/);
    await page.click('#rcptReview [data-show="new"]');
  });

  await t.test("Review & post: by hand straight to the bill, a missing picture says so; markDone", async () => {
    const scans = [];
    page.on("request", (r) => r.url().includes("/api/receipt/scan") && scans.push(r.url()));
    await page.evaluate(() => {
      window.__bills = [];
      HOOKS.newBillFromReceipt = (r, scan) => window.__bills.push({ id: r.id, scan });
      render();
    });
    await row(page, R2).locator("[data-post]").click();
    assert.deepEqual(await page.evaluate(() => window.__bills), [{ id: R2, scan: null }]);
    assert.equal(scans.length, 0, "no scan for a receipt typed in by hand");
    // The page drawn again while the picture is read, and after, shows the button as it stands.
    let letScan;
    const scanHeld = new Promise((resolve) => (letScan = resolve));
    await page.route("**/api/receipt/scan", async (route) => {
      await scanHeld;
      await route.continue();
    });
    await row(page, R1).locator("[data-post]").click();
    await page.waitForFunction(() => document.querySelector("#rcptTable [data-post]:disabled"));
    await page.evaluate(() => render());
    const reading = row(page, R1).locator("[data-post]");
    assert.deepEqual([await reading.textContent(), await reading.isDisabled()], ["\u23f3 Reading\u2026", true]);
    letScan();
    await page.waitForFunction(() => window.__bills.length === 2);
    await page.unroute("**/api/receipt/scan");
    const got = await page.evaluate(() => window.__bills[1]);
    assert.equal(got.id, R1);
    assert.ok(got.scan && got.scan.scan, "the scan answer goes along");
    await page.evaluate(() => render());
    assert.equal(await row(page, R1).locator("[data-post]").textContent(), "Enter as a bill");
    assert.equal(await row(page, R1).locator("[data-post]").isDisabled(), false);
    // A picture not on file.
    await page.evaluate((id) => api("/api/receipt/reopen", { method: "POST", body: { id, by: "x" } }).then(() => RCPT.load(true)), R3);
    await row(page, R3).locator("[data-post]").click();
    await toast(page, "The receipt's picture isn't on file.");
    assert.equal(await page.evaluate(() => window.__bills.length), 2);
    assert.equal(await page.evaluate((id) => RCPT.markDone(id, "B-77"), R2), true);
    assert.deepEqual([stored(R2).status, stored(R2).billId], ["done", "B-77"]);
    assert.ok(stored(R2).doneBy, "who marked it");
    await row(page, R2).waitFor({ state: "detached" });
  });

  // What the browser keeps in "wd-rcq".
  const kept = (p) => p.evaluate(() => new Promise((resolve) => {
    const req = indexedDB.open("wd-rcq", 1);
    req.onsuccess = () => {
      const all = req.result.transaction("q").objectStore("q").getAll();
      all.onsuccess = () => resolve(all.result.map((i) => ({ k: i.k, vendor: i.body.vendor, rid: i.body.rid, offline: i.body.offline, tok: i.body.tok, hold: i.hold || "", file: !!i.file, fname: i.fname })));
    };
  }));
  const tried = [];
  const cut = (route) => (tried.push(route.request().url()), route.abort("internetdisconnected"));

  await t.test("with the office cut off a picture and its receipt are kept, then sent once", async () => {
    await page.route("**/api/receipt/upload", cut);
    await page.route("**/api/receipt", cut);
    const before = all().length;
    await page.click("#rcptNew");
    await page.locator("#rcptDlg").waitFor();
    await page.setInputFiles('#rcptDlg input[type="file"]', { name: "slip.png", mimeType: "image/png", buffer: PNG });
    await page.locator("#rcptMsg", { hasText: "\u{1F4F4} No connection to the office - the picture is kept on this computer." }).waitFor();
    assert.equal(await page.locator("#rcptFname").textContent(), "slip.png - on this computer");
    await page.selectOption('#rcptDlg select[name="vendor"]', "Lockwood Supply");
    await page.selectOption('#rcptDlg select[name="category"]', "Fuel");
    await page.fill('#rcptDlg input[name="amount"]', "$1,234.5");
    tried.length = 0;
    await page.click("#rcptAdd");
    await toast(page, "\u23f3 Receipt saved on this computer - Lockwood Supply $1,234.50. It's sent to the office as soon as the connection is back.");
    assert.deepEqual(tried, [], "a picture kept here: the receipt isn't tried now");
    let q = await kept(page);
    assert.equal(q.length, 1);
    assert.deepEqual([q[0].vendor, q[0].offline, q[0].tok, q[0].file, q[0].fname], ["Lockwood Supply", true, "", true, "slip.png"]);
    assert.match(q[0].rid, /^D[0-9a-z]+[0-9a-z]{6}$/);
    await page.locator("#rcqCard", { hasText: "\u23f3 Waiting for a connection" }).waitFor();
    // The pass 1.5 s after keeping stops on the cut-off office and leaves the item as it was.
    await page.waitForTimeout(2500);
    assert.deepEqual(await kept(page), q);
    assert.equal(all().length, before);

    // The office answers again, but the first save's answer is lost on the way back.
    await page.unroute("**/api/receipt/upload", cut);
    await page.unroute("**/api/receipt", cut);
    let lost = 0;
    await page.route("**/api/receipt", async (route) => {
      if (route.request().method() === "POST" && lost === 0) {
        lost++;
        await route.fetch();
        return route.abort("connectionreset");
      }
      return route.continue();
    });
    await page.click("#rcqNow");
    await waitFor(() => all().length === before + 1, 15000, "the first save reached the office");
    assert.equal((await kept(page)).length, 1, "not marked sent without an answer");
    await page.click("#rcqNow");
    await toast(page, "\u{1F9FE} 1 receipt saved with no connection was sent to the office.");
    assert.deepEqual(await kept(page), []);
    const mine = all().filter((r) => r.rid === q[0].rid);
    assert.equal(mine.length, 1, "one record on the server");
    assert.deepEqual([mine[0].amount, mine[0].vendor, mine[0].vendorId, mine[0].offline, mine[0].file], [123450, "Lockwood Supply", "v1", true, "png"]);
    await page.unrouteAll();
  });

  await t.test("a refused kept receipt waits with its reason and Fix replaces it", async () => {
    await page.route("**/api/receipt", cut);
    await page.evaluate(() => RCQ.keep({ rid: "Dfixme123456", tok: "", manual: true, kind: "paid", date: "2026-12-02", amount: 1500, vendor: "Lockwood Supply",
      vendorId: "v1", vendorNew: false, category: "Fuel", po: "PO-26-7777", poId: "PO-26-7777", note: "", orderId: "", job: "", payFrom: null, dueDate: "" }, null, "", null));
    await page.waitForTimeout(2500);
    await page.unrouteAll();
    await openReceipts(page);
    await page.click("#rcqNow");
    const hold = "\u26a0 The office didn't take it: Purchase order PO-26-7777 isn't on file any more - pick another.";
    await page.locator("#rcqCard .rcqHold", { hasText: hold }).waitFor();
    assert.equal(await page.locator("#rcqNow").count(), 0, "nothing left to try");
    await toast(page, "A receipt saved on this computer wasn't taken by the office");
    await page.click("#rcqCard [data-fix]");
    await page.locator("#rcptMsg", { hasText: "The office didn't take it: Purchase order PO-26-7777 isn't on file any more - pick another. - fix it and Add receipt again." }).waitFor();
    assert.equal(await page.inputValue('#rcptDlg input[name="amount"]'), "15.00");
    assert.match(await page.locator('#rcptDlg select[name="poId"] option:checked').textContent(), /PO-26-7777 \(already has a receipt or was cancelled\)/);
    await page.uncheck('#rcptDlg input[name="forPO"]');
    await page.click("#rcptAdd");
    await toast(page, "Receipt added - Lockwood Supply $15.00. It's on \u{1F9FE} Receipts to review and post.");
    assert.deepEqual(await kept(page), []);
    assert.equal(all().filter((r) => r.rid === "Dfixme123456").length, 1);
    assert.equal(await page.locator("#rcqCard").count(), 0);
  });

  assert.deepEqual(page.errors, []);
});
