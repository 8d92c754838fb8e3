// The key shop's PO's tab in a real browser against the real program: a new PO without a vendor
// whose parts belong to two vendors saves as two POs named in the message, and "Save & send PO"
// opens the two vendors' e-mails one after the other; a received PO can't be cancelled; a key
// line for the high-security vendor saves its fields and another vendor's clears them; both link
// dialogs (from the PO and from the work order, a stock PO included); the order's history tells
// what happened to its POs.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { keyShop, tabPage, heading } = require("./keyshop.js");
const { waitFor } = require("./support.js");

// Thirteen customers whose names hold "plaza": one more than the customer search lists.
const plazas = () => Object.fromEntries(Array.from({ length: 13 }, (_, i) => {
  const n = String(i + 1).padStart(2, "0");
  return ["systems/plaza" + n + ".json", { id: "plaza" + n, customer: "Plaza Tower " + n, regNo: "P-" + n, keyway: "KW1", platform: "schlage", mode: "manual", cfg: { levels: 3, tmk: [] }, sigCard: { notRequired: true } }];
}));

function fixtureFiles() {
  return {
    ...plazas(),
    "systems/vault.json": { id: "vault", customer: "Vault Co", site: "Main", regNo: "R-77", keyway: "SC4", platform: "schlage", mode: "manual", cfg: { levels: 3, tmk: [] }, sigCard: { notRequired: true } },
    "zuriredu/vendors.json": { vendors: [{ id: "v1", name: "Acme Supply", contact: "Dana Ruiz", email: "dana@acme.test" }, { id: "v2", name: "Lockwood Supply", email: "orders@lockwood.test" },
      { id: "v3", name: "Mul-T-Lock USA", email: "mtl@mtl.test" }], part: { p1: "v1", p2: "v2" }, key: {} },
    "zuriredu/parts.json": { parts: [{ id: "p1", name: "Door closer", no: "DC-4", price: 9000 }, { id: "p2", name: "Schlage cores", no: "SC-100", price: 3000 }], keyTypes: [{ id: "k1", name: "SC1 blank", price: 300 }] },
    "zuriredu/orders/o13.json": { id: "o13", no: "26-13", type: "Key order - duplicate keys", status: "sent", systemId: "vault", created: "2026-12-01T09:00:00.000Z",
      history: [{ at: "2026-12-01T09:00:00.000Z", by: "Dana", status: "sent", note: "Sent to the key shop" }] },
    "zuriredu/pos/PO-26-50.json": { id: "PO-26-50", status: "received", vendorId: "v1", vendorName: "Acme Supply", systemId: "vault", cust: {}, orderId: "o13", orderNo: "26-13",
      notes: "", neededBy: "", vendorRef: "", created: "2026-12-02T10:00:00Z", createdBy: "Kim", updated: "2026-12-03T10:00:00Z", lines: [{ text: "Door closer", no: "DC-4", qty: 1 }],
      history: [{ at: "2026-12-02T10:00:00Z", by: "Kim", status: "ordered", note: "Ordered" }, { at: "2026-12-03T10:00:00Z", by: "Kim", status: "received", note: "Received - all there" }] },
    "zuriredu/pos/PO-26-60.json": { id: "PO-26-60", status: "ordered", vendorId: "v2", vendorName: "Lockwood Supply", forStock: true, systemId: "", cust: {}, notes: "", neededBy: "", vendorRef: "",
      created: "2026-12-01T10:00:00Z", createdBy: "Kim", updated: "2026-12-01T10:00:00Z", lines: [{ text: "Schlage cores", no: "SC-100", qty: 5 }], history: [] },
  };
}

test("the key shop's purchase orders", { timeout: 240000 }, async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "pos", "#poList");
  const dir = path.join(shop.dataDir, "zuriredu", "pos");
  const stored = (id) => JSON.parse(fs.readFileSync(path.join(dir, id + ".json"), "utf8"));
  const allPOs = () => fs.readdirSync(dir).filter((n) => n.endsWith(".json")).map((n) => n.slice(0, -5)).sort();
  const line = (i) => page.locator(`#poLines tr[data-line="${i}"]`);
  const fresh = () => allPOs().filter((id) => !["PO-26-50", "PO-26-60"].includes(id));

  await t.test("a received PO can't be cancelled; the list has no cost column", async () => {
    await page.locator('#poList tr[data-po="PO-26-60"]').waitFor();
    assert.deepEqual(await page.$$eval("#poList [data-chip]", (bs) => bs.map((b) => b.textContent)), ["Open (1)", "Not ordered yet (0)", "Ordered (1)", "Received (1)", "All (2)"]);
    await page.click('#poList [data-chip="received"]');
    assert.deepEqual(await page.$$eval("#poList tr[data-po]", (trs) => trs.map((tr) => tr.dataset.po)), ["PO-26-50"]);
    assert.deepEqual(await page.$$eval("#poList th", (ths) => ths.map((th) => th.textContent)), ["PO #", "Vendor", "Customer", "Parts", "Status", "Needed by", "Made by"]);
    await page.click('#poList tr[data-po="PO-26-50"]');
    await page.locator("#poEditor").waitFor();
    const cancel = page.locator("#poCancel");
    assert.equal(await cancel.isDisabled(), true);
    assert.equal(await cancel.getAttribute("title"), "The parts were received - it can't be cancelled");
    assert.equal(await page.locator("#poReceived").count(), 0);
    await page.click("#poBack");
    await page.locator("#poList").waitFor();
  });

  await t.test("the editor's customer search: at most 12 matches, Enter picks the first, or keeps a typed name", async () => {
    await page.click("#poNew");
    await page.locator("#poEditor").waitFor();
    await page.fill("#poCust", "plaza");
    await page.locator("#poCustHits [data-sys]").first().waitFor();
    assert.equal(await page.locator("#poCustHits [data-sys]").count(), 12, "13 customers match, 12 are listed");
    assert.equal(await page.locator("#poCustTyped").textContent(), "\u2795 Not on file - use plaza as the customer / job name");
    await page.fill("#poCust", "plaza tower 13");
    await page.waitForFunction(() => document.querySelectorAll("#poCustHits [data-sys]").length === 1);
    await page.press("#poCust", "Enter");
    assert.match(await page.locator("#poCustOn").textContent(), /^Plaza Tower 13.*Reg P-13/);
    assert.equal(await page.evaluate(() => ui.po.ed.w.systemId), "plaza13");
    await page.click("#poChangeCust");
    await page.fill("#poCust", "Walk-in Joe");
    await page.press("#poCust", "Enter");
    assert.equal(await page.locator("#poCustOn b").textContent(), "Walk-in Joe");
    assert.deepEqual(await page.evaluate(() => [ui.po.ed.w.systemId, ui.po.ed.w.cust.name]), ["", "Walk-in Joe"]);
    await page.click("#poBack");
    await page.locator("#poList").waitFor();
  });

  await t.test("Save & send PO without a vendor: two POs, two e-mails in turn", async () => {
    await page.click("#poNew");
    await page.locator("#poEditor").waitFor();
    await page.waitForFunction(() => !!dlState.priceList);
    await page.click("#poAddPart");
    await line(0).locator('input[data-k="text"]').fill("Door closer");
    await page.click("#poAddPart");
    await line(1).locator('input[data-k="text"]').fill("Schlage cores");
    await line(1).locator('input[data-k="qty"]').fill("2");
    await page.click("#poSaveSend");
    const dlg = page.locator("dialog.wmail[open]");
    await dlg.waitFor({ timeout: 15000 });
    await waitFor(() => fresh().length === 2, 10000, "two POs stored");
    const made = fresh();
    assert.deepEqual(made.map((id) => stored(id).vendorName).sort(), ["Acme Supply", "Lockwood Supply"]);
    const msg = await page.locator("#toasts").textContent();
    for (const id of made) assert.ok(msg.includes(id + " (" + stored(id).vendorName + ")"), id + " named in " + msg);
    const titles = [];
    for (let n = 0; n < 2; n++) {
      await page.waitForFunction((seen) => {
        const d = document.querySelector("dialog.wmail[open] h2");
        return !!d && !seen.some((t) => d.textContent.includes(t));
      }, titles, { timeout: 15000 });
      assert.equal(await page.locator("dialog.wmail[open]").count(), 1, "one e-mail at a time");
      titles.push(await heading(page.locator("dialog.wmail[open] h2")));
      await page.locator("dialog.wmail[open] button", { hasText: "Cancel" }).click();
    }
    await page.waitForFunction(() => !document.querySelector("dialog.wmail[open]"));
    assert.deepEqual(titles, made.map((id) => "Email purchase order " + id + " to the vendor"));
  });

  await t.test("a key line keeps the high-security fields only for that vendor", async () => {
    await page.click("#poNew");
    await page.locator("#poEditor").waitFor();
    await page.selectOption("#poVendor", "v3");
    await page.fill("#poCust", "vault");
    await page.click('#poCustHits [data-sys="vault"]');
    assert.match(await page.locator("#poCustOn").textContent(), /^Vault Co - Main.*Reg R-77/);
    await page.click("#poAddKey");
    assert.equal(await line(0).locator("[data-key-text]").textContent(), "Cut key - SC4 - code / reg # R-77", "the customer's keyway and number");
    await line(0).locator('input[data-k="mtlProfile"]').fill("7x7");
    assert.equal(await line(0).locator("[data-key-text]").textContent(), "Cut key - SC4 - code / reg # R-77 - profile 7x7");
    const before = fresh();
    await page.click("#poSave");
    await page.locator("#poMsg").waitFor();
    const id = fresh().find((x) => !before.includes(x));
    assert.equal(stored(id).lines[0].mtlProfile, "7x7");
    await page.selectOption("#poVendor", "v1");
    assert.equal(await line(0).locator('input[data-k="mtlProfile"]').count(), 0, "hidden for another vendor");
    await page.click("#poSave");
    await waitFor(() => stored(id).vendorId === "v1", 10000, "saved with the other vendor");
    assert.equal(stored(id).lines[0].mtlProfile || "", "", "cleared on saving");
  });

  await t.test("a new PO without a customer links to any work order and takes its customer", async () => {
    await page.click("#poBack");
    await page.click("#poNew");
    await page.locator("#poEditor").waitFor();
    await page.click("#poLinkWO");
    await page.click('#poLinkWOList [data-link-wo="o13"]');
    assert.equal(await page.locator("#poMsg").textContent(), "Work order #26-13 - linked when you save the purchase order.");
    assert.match(await page.locator("#poCustOn b").textContent(), /^Vault Co - Main$/);
    assert.equal(await page.locator("#poLinkWO").textContent(), "Change work order");
    await page.click("#poAddPart");
    await line(0).locator('input[data-k="text"]').fill("Door closer");
    await page.selectOption("#poVendor", "v1");
    const before = fresh();
    await page.click("#poSave");
    await page.locator("#poMsg").waitFor();
    const id = fresh().find((x) => !before.includes(x));
    assert.deepEqual([stored(id).orderId, stored(id).systemId], ["o13", "vault"]);
  });

  await t.test("from the work order: a stock PO takes the job on, the customer's PO shows where it belongs", async () => {
    await page.evaluate(() => openOrder("o13"));
    await page.click("#woLinkPO");
    const sheet = page.locator("dialog.posheet[open]");
    assert.deepEqual(await sheet.locator("h4").allTextContents(), ["Vault Co's purchase orders", "\u{1F3EC} Stock purchase orders (several jobs can wait on one)"]);
    assert.match(await sheet.locator('[data-link-po="PO-26-50"]').textContent(), /linked to this work order$/);
    await sheet.locator('[data-link-po="PO-26-60"]').click();
    await waitFor(() => (stored("PO-26-60").forOrders || []).some((f) => f.id === "o13"), 10000, "the job waits on the stock PO");
    await page.waitForFunction(() => /stock for #26-13$/.test(document.querySelector('dialog.posheet [data-link-po="PO-26-60"]').textContent));
    await sheet.locator("button", { hasText: "Close" }).click();
    await page.locator('#woPOs [data-wo-po="PO-26-60"]').waitFor();
  });

  await t.test("the order's history says what happened to its POs", async () => {
    await page.evaluate(() => openOrder("o13"));
    const hist = page.locator("#woHistory");
    await hist.waitFor();
    await page.waitForFunction(() => Array.isArray(shopPOs()));
    await page.evaluate(() => render());
    const items = await page.$$eval("#woHistory li", (lis) => lis.map((li) => li.textContent));
    // Today's: the PO made for the order and the stock PO it now waits on; then the fixture's, newest first.
    const made = fresh().find((id) => stored(id).orderId === "o13");
    const today = ["\u{1F4E6} Made into purchase order " + made + " from Acme Supply - not ordered yet", "\u{1F3EC} Stock purchase order PO-26-60 from Lockwood Supply - this job is waiting on it"];
    assert.deepEqual(today.map((w) => items.slice(0, 2).some((it) => it.endsWith(w))), [true, true], items.slice(0, 2).join(" | "));
    const want = ["\u{1F4E5} Purchase order PO-26-50 received - all there", "\u{1F6D2} Purchase order PO-26-50 placed from Acme Supply", "Sent to the key shop"];
    assert.equal(items.length, 5);
    want.forEach((w, i) => assert.ok(items[i + 2].endsWith(w), items[i + 2] + " / " + w));
    assert.deepEqual(page.errors, []);
  });

  await t.test("a stock PO's jobs are picked in its editor and saved with it", async () => {
    await page.click('#woPOs [data-wo-po="PO-26-60"]');
    await page.locator("#poJobsBox").waitFor();
    assert.deepEqual(await page.$$eval("#poJobsBox li", (lis) => lis.map((li) => li.dataset.job)), ["o13"], "the job linked from the work order");
    await page.click("#poJobs");
    const sheet = page.locator("dialog.posheet[open]");
    assert.equal(await sheet.locator("#poJobsCount").textContent(), "1 job picked");
    await sheet.locator('[data-job="o13"] input').uncheck();
    assert.equal(await sheet.locator("#poJobsCount").textContent(), "0 jobs picked");
    await sheet.locator("#poJobsDone").click();
    assert.equal(await page.locator("#poMsg").textContent(), "Jobs waiting on it: 0 - saved when you save the purchase order.");
    assert.equal(await page.locator("#poJobs").textContent(), "\u{1F517} Link jobs waiting on it");
    await page.click("#poSave");
    await waitFor(() => !(stored("PO-26-60").forOrders || []).length, 10000, "the stock PO waits for no job");
    assert.deepEqual(page.errors, []);
  });
});
