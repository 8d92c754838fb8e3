// The office app's Customers, Key Info and Signature cards & documents screens against the real
// program: details save as they change, a Bill To company's terms change on all its job sites,
// documents and card pictures go to the program under their id rules, and the keys show by symbol
// and level only, with the set-up notice where they can't be listed.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { writeFixtures, readJSON } = require("./zuriredu_fixtures.js");

const PW = "cust-e2e-first";
const PNG = Buffer.from("89504e470d0a1a0a0000000d4948445200000001000000010806000000" +
  "1f15c4890000000d4944415478da63f8cfc0f01f0005000201a5e1c1d30000000049454e44ae426082", "hex");

test("customers, key info and signature cards", { timeout: 200000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-cust-", PW);
  const { page } = await newPage(browser);
  page.on("dialog", (d) => d.accept());
  await signInOffice(page, prog.url, PW);
  writeFixtures(dataDir);
  // One invoiced work order for the history panel: 500 cents, lines carrying their text.
  fs.writeFileSync(path.join(dataDir, "zuriredu", "orders", "o26-4001.json"), JSON.stringify({ id: "o26-4001", no: "26-4001", systemId: "gen3",
    created: "2026-03-04T15:00:00Z", status: "done", type: "Lockout", tech: "Sam",
    invoice: { no: "26-4001", total: 500, subtotal: 500, tax: 0, lines: [{ cat: "labor", text: "Rekey cylinder", qty: 2, price: 250, amount: 500 }] } }));
  await page.reload();
  await page.waitForFunction(() => typeof sysById === "function" && !!sysById("gen3") && !shell.polling);
  const sysFile = (id) => readJSON(dataDir, "systems", id + ".json");
  const requests = [];
  page.on("request", (r) => requests.push(r.method() + " " + new URL(r.url()).pathname + new URL(r.url()).search));

  await t.test("a customer's name saves as it changes; emptied, it comes back", async () => {
    await page.click('#tabs [data-tab="customers"]');
    await page.fill("#custQ", "oak");
    await page.locator("#main tr.btgroup", { hasText: "Oakridge Mgmt (2)" }).waitFor();
    assert.deepEqual(await page.locator("#main tr.custrow").evaluateAll((l) => l.map((r) => r.dataset.id)), ["site2", "site1"]);
    await page.locator('#main tr.custrow[data-id="site1"] button', { hasText: "Open" }).click();
    const name = page.locator('#main .custform input[name="customer"]');
    await name.fill("Oak Plaza East");
    await name.press("Tab");
    await waitFor(() => (sysFile("site1") || {}).customer === "Oak Plaza East", 15000, "the new name saved");
    await name.fill("  ");
    await name.press("Tab");
    assert.equal(await name.inputValue(), "Oak Plaza East");
    assert.equal(await page.evaluate(() => sysById("site1").customer), "Oak Plaza East");
  });

  await t.test("a bill-to customer's terms change on all its job sites", async () => {
    await page.selectOption('#main .custform select[name="terms"]', "net45");
    await waitFor(() => sysFile("site1").billTo.terms === "net45" && sysFile("site2").billTo.terms === "net45", 15000, "both sites saved");
    assert.equal(sysFile("site1").terms, undefined);
  });

  await t.test("documents: the id rule, and a file over 100 MB refused before any request", async () => {
    await page.evaluate(() => {
      ui.kiView = "sigcards";
      openCustomer("gen3");
      showTab("keyinfo");
    });
    const docs = page.locator("#main .card.docs");
    await docs.waitFor();
    assert.equal(await page.evaluate(() => shell.changedCount()), 0, "looking at the card changes nothing");
    await docs.locator('input[name="docFiles"]').setInputFiles([{ name: "Letter.PDF", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 x") },
      { name: "tool.exe", mimeType: "application/octet-stream", buffer: Buffer.from("MZ") }]);
    await docs.locator(".sigresult", { hasText: "Attached 1 document." }).waitFor();
    assert.match(await docs.locator(".sigresult").textContent(), /tool\.exe: this file type can't be attached \(use PDF, Word, Excel, a picture or an email file\)/);
    const saved = await waitFor(() => (sysFile("gen3").docs || [])[0], 15000, "the document in the record");
    assert.match(saved.id, /^gen300-d[a-z0-9]{10}$/);
    assert.deepEqual([saved.ext, saved.name, saved.size, saved.by], ["pdf", "Letter.PDF", 10, "Admin (dispatch)"]);
    assert.equal(fs.readFileSync(path.join(dataDir, "documents", saved.id + ".pdf"), "utf8"), "%PDF-1.4 x");

    const before = requests.filter((r) => r.includes("/api/doc")).length;
    await page.evaluate(() => {
      const big = new File([new Uint8Array(100 * 1024 * 1024 + 1)], "big.pdf", { type: "application/pdf" });
      const dt = new DataTransfer();
      dt.items.add(big);
      document.querySelector("#main .card.docs").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));
    });
    await docs.locator(".sigresult", { hasText: "big.pdf is larger than 100 MB" }).waitFor();
    assert.equal(requests.filter((r) => r.includes("/api/doc")).length, before);
  });

  await t.test("a second card's front picture is stored and shown", async () => {
    await page.click('#main button:has-text("+ Add another signature card")');
    const second = page.locator('#main .sigcard[data-card="1"]');
    await second.waitFor();
    await second.locator('.sigpic[data-side="front"] input[type=file]').setInputFiles({ name: "card.png", mimeType: "image/png", buffer: PNG });
    await second.locator('.sigpic[data-side="front"] img').waitFor();
    const more = await waitFor(() => ((sysFile("gen3").sigCard || {}).more || [])[0]?.front, 15000, "the picture in the record");
    assert.match(more, /^gen300[a-z0-9]{8}-front$/);
    await page.waitForFunction(() => document.querySelector('#main .sigcard[data-card="1"] img').naturalWidth === 1);
  });

  await t.test("Key Info lists keys by level without cuts; the schedule CSV; the set-up notice", async () => {
    await page.click('#main .subtabs button[data-view="keys"]');
    const rows = page.locator("#main table.kikeys tbody tr");
    await rows.first().waitFor();
    assert.equal(await rows.count(), 9);
    assert.deepEqual(await rows.nth(1).locator("td").evaluateAll((l) => l.map((c) => c.textContent)), ["AA", "Master Key", "A", "North wing", "", "2"]);
    const text = await page.locator("#main").innerText();
    // The bittings of the fixture (A 294446, AA 014446 ...) never show.
    assert.doesNotMatch(text, /[0-9]{6}|2 9 4 4 4 6/);
    await page.click('#main .subtabs button[data-view="schedule"]');
    const [dl] = await Promise.all([page.waitForEvent("download"), page.click('#main button:has-text("Export CSV")')]);
    assert.equal(dl.suggestedFilename(), "Tower Bank_keying_schedule.csv");
    assert.equal(fs.readFileSync(await dl.path(), "utf8"),
      "Door,Location,Keys,Opened by,Cylinder,Qty\r\n101,North,AA1,\"AA1, AA, A\",Mortise,1\r\n102,'=cmd|' /C calc'!A0,\"AB1, AA2\",\"AB1, AB, A, AA2, AA\",Rim,2");
    await page.evaluate(() => openCustomer("bad1"));
    await page.click('#tabs [data-tab="keyinfo"]');
    for (const v of ["keys", "schedule", "records"]) {
      await page.click('#main .subtabs button[data-view="' + v + '"]');
      await page.locator("#main .msg.setup", { hasText: "The key shop hasn't finished setting up the keys for this system yet." }).waitFor();
      assert.equal(await page.locator("#main table.kikeys tbody tr").count(), 0);
    }
  });

  await t.test("a new customer saved alone", async () => {
    await page.click('#tabs [data-tab="customers"]');
    await page.evaluate(() => openCustomer(""));
    await page.click('#main button:has-text("+ New customer")');
    await page.click('#main button:has-text("Save customer")');
    await page.locator("#toasts .toast", { hasText: "Enter the customer / business name." }).waitFor();
    await page.fill('#main input[name="cust.name"]', "Corner Deli");
    await page.click('#main button:has-text("Save customer")');
    await page.locator("#toasts .toast", { hasText: "Pick the customer type - Commercial, Residential or Government." }).waitFor();
    await page.selectOption('#main select[name="cust.custType"]', "Commercial");
    await page.click('#main button:has-text("Save customer")');
    await page.locator("#toasts .toast", { hasText: "New customer Corner Deli added to the customer list." }).waitFor();
    const id = await page.evaluate(() => data.currentId);
    const rec = await waitFor(() => sysFile(id), 15000, "the new record");
    assert.equal(rec.keySetup, "none");
    assert.equal(rec.customer, "Corner Deli");
    assert.deepEqual(page.errors, []);
  });

  await t.test("a customer's page: the key-system switch, tax exempt, signature card, Bill to, the state", async () => {
    const id = await page.evaluate(() => data.currentId);
    // Each change saved, and its answer taken in, before the next.
    const saved = async (test, what) => {
      await waitFor(() => {
        const s = sysFile(id);
        return s && test(s) ? s : null;
      }, 15000, what);
      await page.waitForFunction(() => shell.changedCount() === 0 && !shell.saveStateText().startsWith("Saving"));
    };
    const form = page.locator("#main .custform");
    // Customer only and without keys: it can become a key system with us, and back.
    await page.click('#main .locksys button:has-text("Has a key system with us")');
    await saved((s) => s.keySetup === "pending", "keys pending");
    await page.click('#main .locksys button:has-text("Customer only - no key system with us")');
    await saved((s) => s.keySetup === "none", "customer only again");
    // With doors on it, there is no switch.
    await page.evaluate((x) => { sysById(x).doors = [{ door: "1" }]; render(); }, id);
    assert.equal(await page.locator("#main .locksys button", { hasText: "Has a key system with us" }).count(), 0);
    await page.evaluate((x) => { sysById(x).doors = []; render(); }, id);
    await form.locator('input[name="taxExempt"]').check();
    await saved((s) => s.taxExempt === true, "tax exempt");
    await form.locator("p.bad", { hasText: "No tax exempt form on file yet - upload it below." }).waitFor();
    await form.locator('input[name="sigNeed"]').check();
    await saved((s) => s.sigCard.notRequired === false, "a card required");
    await form.locator('input[name="sigNeed"]').uncheck();
    await saved((s) => s.sigCard.notRequired === true, "no card required");
    await form.locator('input[name="thirdParty"]').check();
    await form.locator("p.bad", { hasText: "Pick or enter the Bill to company - until then invoices show this customer as Bill to." }).waitFor();
    await form.locator('input[name="thirdParty"]').uncheck();
    await form.locator('input[name="state"]').fill("il ");
    await form.locator('input[name="state"]').press("Tab");
    await saved((s) => s.sigCard.contact.state === "IL", "the state in capitals");
    assert.deepEqual(page.errors, []);
  });

  await t.test("a customer opened while a save is on its way stays open", async () => {
    let release, reached;
    const held = new Promise((r) => (release = r));
    const sent = new Promise((r) => (reached = r));
    const held1 = async (route) => {
      if (route.request().method() === "PUT") {
        reached();
        await held;
      }
      await route.continue();
    };
    await page.route("**/api/system?*", held1);
    try {
      await page.evaluate(() => openCustomer(""));
      await page.click('#main button:has-text("+ New customer")');
      await page.fill('#main input[name="cust.name"]', "Bay Cafe");
      await page.selectOption('#main select[name="cust.custType"]', "Residential");
      await page.click('#main button:has-text("Save customer")');
      const id = await page.evaluate(() => data.currentId);
      await sent;
      await page.evaluate(() => openCustomer("gen3"));
      release();
      await waitFor(() => (sysFile(id) || {}).customer === "Bay Cafe", 15000, "the new record");
      await page.waitForFunction(() => document.getElementById("saveState").textContent === "Saved");
      assert.equal(await page.evaluate(() => data.currentId), "gen3");
    } finally {
      release();
      await page.unroute("**/api/system?*", held1);
    }
  });

  await t.test("the history panel's PDF and Download links carry the dates and open the PDF", async () => {
    await page.evaluate(() => {
      openCustomer("gen3");
      showTab("customers");
    });
    const card = page.locator("#main .card.history");
    await card.waitFor();
    await card.locator('input[name="histFrom"]').fill("2026-03-01");
    await card.locator('input[name="histFrom"]').dispatchEvent("change");
    await card.locator('input[name="histCancelled"]').check();
    const hrefs = await page.evaluate(() => [...document.querySelectorAll("#main .card.history a.btn")].map((a) => [a.textContent, a.getAttribute("href"), a.target]));
    assert.deepEqual(hrefs, [["\u{1F4C4} PDF", "/api/history.pdf?sys=gen3&from=2026-03-01&cancelled=1", "_blank"],
      ["\u2B07 Download", "/api/history.pdf?sys=gen3&from=2026-03-01&cancelled=1&download=1", ""]]);
    const got = await page.evaluate(async (u) => {
      const r = await fetch(u);
      return [r.status, r.headers.get("content-type"), r.headers.get("content-disposition"), (await r.text()).slice(0, 4)];
    }, hrefs[1][1]);
    assert.equal(got[0], 200);
    assert.equal(got[1], "application/pdf");
    assert.match(got[2], /^attachment; filename="Work order history - /);
    assert.equal(got[3], "%PDF");
    const shown = await card.evaluate((c) => ({ title: c.querySelector("h3").textContent, row: [...c.querySelectorAll("tbody td")].map((td) => td.textContent),
      foot: c.querySelector("p.histfoot").textContent, box: c.querySelector('input[name="histCancelled"]').parentElement.textContent }));
    assert.match(shown.title, /\u{1F4CB} Work order history \u00b7 \d+ on file$/u);
    assert.equal(shown.box, " Include cancelled");
    assert.equal(shown.row[5], "Rekey cylinder x2");
    assert.equal(shown.row[6], "26-4001 $5.00");
    assert.equal(shown.foot, "1 work order \u00b7 1 invoiced, $5.00 in all. The PDF lists the same work orders and what was done on each - not the office's own notes on the call.");
    assert.deepEqual(page.errors, []);
  });
});
