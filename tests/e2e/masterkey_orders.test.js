// The key shop's Calls / Orders tab in a real browser against the real program: the list's chips,
// a new key order on a restricted system with its number and history, a number taken meanwhile,
// an order started, its keys cut and logged, and completed with the ID check; the dispatch
// program changing the same order while its page is open.
// Env: MASTERKEY_PROGRAM and ZURIREDU_PROGRAM (the programs).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { keyShop, keyShopBesideOffice, firstNumberTaken, answeredPage, tabPage, heading } = require("./keyshop.js");
const { newPage, waitFor } = require("./support.js");

const GEN_CFG = {
  levels: 3, step: 2, tmk: [2, 9, 4, 4, 4, 6], side: "", coreType: "", angles: ["", "", "", "", "", ""],
  roles: ["M", "M", "C", "C", "C", "C"], progressions: [[0, 4, 6, 8], [1, 3, 5, 7], [0, 2, 6, 8], [0, 2, 6, 8], [0, 2, 6, 8], [0, 2, 4, 8]],
  caps: { G: 0, M: 2, C: 3 }, skipWeak: false, weakRule: 2,
};
const monthsAgo = (n) => {
  const d = new Date();
  d.setMonth(d.getMonth() - n);
  return d.toISOString();
};

// A restricted generated system whose AA records are numbered to 14, a customer only, a waiting
// one, a master with a job site; orders from the office, a technician, the key shop and one done
// two months ago.
// Types into the new order's customer search and picks the customer. The page's start loads
// redraw the form; text typed into a box that a redraw has just replaced is typed again.
async function findCustomer(page, text, id) {
  const pick = page.locator('[data-cust-pick="' + id + '"]');
  for (let i = 0; ; i++) {
    await page.fill("#nkCustQ", text);
    try {
      await pick.waitFor({ timeout: 5000 });
      break;
    } catch (e) {
      if (i === 3) throw e;
    }
  }
  await pick.click();
}

function fixtureFiles() {
  const systems = {
    vault: { id: "vault", customer: "Vault Co", site: "Main", regNo: "R-77", platform: "schlage", cfg: GEN_CFG, keyNames: {}, doors: [],
      issues: [{ id: "i1", symbol: "AA", qty: 10, keyNos: "1-10", holder: "Ann Smith", issued: "2026-01-05" }, { id: "i2", symbol: "AA", qty: 4, keyNos: "11-14", holder: "Ann Smith", issued: "2026-02-05" }],
      sigCard: { authorized: "Ann Smith\nBob Jones" }, updated: "2026-03-01T00:00:00.000Z" },
    only: { id: "only", customer: "Corner Cafe", keySetup: "none", platform: "", mode: "manual", cfg: { levels: 3, tmk: [] }, fromZuriredu: { customerOnly: true }, sigCard: { notRequired: true } },
    wait: { id: "wait", customer: "Pending Place", keySetup: "pending", platform: "", cfg: { levels: 3, tmk: [] }, sigCard: { notRequired: true } },
    tower: { id: "tower", customer: "Tower", site: "HQ", regNo: "T-1", platform: "schlage", cfg: GEN_CFG, sigCard: { notRequired: true } },
    annex: { id: "annex", customer: "Tower", site: "Annex", keySys: "tower", regNo: "T-1", platform: "schlage", sigCard: { notRequired: true } },
  };
  const orders = {
    o2601: { id: "o2601", no: "26-01", type: "Key order - duplicate keys", status: "sent", systemId: "vault", caller: { name: "Ann Smith" }, verified: true,
      keys: [{ symbol: "AA", qty: 2 }], delivery: "Customer pickup", notes: "<b>gate</b>", created: "2026-12-01T09:00:00.000Z", history: [{ at: "2026-12-01T09:00:00.000Z", by: "Dana", status: "sent" }] },
    o2602: { id: "o2602", no: "26-02", type: "Lockout", status: "dispatched", tech: "Sam", systemId: "tower", created: "2026-12-02T09:00:00.000Z" },
    o2603: { id: "o2603", no: "26-03", type: "Key order - duplicate keys", status: "sent", tech: "Key Shop", bitwell: false, systemId: "tower",
      caller: { name: "Lee" }, keys: [{ desc: "Mailbox key", qty: 1 }], created: "2026-12-03T09:00:00.000Z" },
    o2604: { id: "o2604", no: "26-04", type: "Key order - duplicate keys", status: "done", bitwell: true, systemId: "vault", created: monthsAgo(2), updated: monthsAgo(2),
      invoice: { no: "26-04", by: "Key shop", lines: [{ section: "keys", text: "Key", qty: 1, price: 2500, amount: 2500 }], subtotal: 2500, tax: 0, total: 2500 } },
  };
  const files = {};
  for (const [id, s] of Object.entries(systems)) files["systems/" + id + ".json"] = s;
  for (const [id, o] of Object.entries(orders)) files["zuriredu/orders/" + id + ".json"] = o;
  // A quote accepted for the first order, and the invoice of the old one paid by check.
  files["zuriredu/quotes/Q-26-9.json"] = { id: "Q-26-9", no: "Q26-9", fromOrder: "o2601", status: "accepted", created: "2026-12-01T08:00:00.000Z",
    lines: [{ section: "keys", text: "Duplicate <i>keys</i>", qty: 2, price: 450, amount: 900 }], subtotal: 900, tax: 74, total: 974 };
  files["zuriredu/paid/o2604.json"] = { id: "o2604", method: "check", checkNo: "1001", amount: 2500, date: "2026-10-01", by: "Dana" };
  return files;
}

const readOrder = (shop, id) => JSON.parse(fs.readFileSync(path.join(shop.dataDir, "zuriredu", "orders", id + ".json"), "utf8"));
const read = (shop, rel) => JSON.parse(fs.readFileSync(path.join(shop.dataDir, rel), "utf8"));
const readSys = (shop, id) => JSON.parse(fs.readFileSync(path.join(shop.dataDir, "systems", id + ".json"), "utf8"));

const ordersPage = (shop) => tabPage(shop, "orders", "#orderChips");

test("the list's chips count the key shop's orders; a technician's order is only under All", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await ordersPage(shop);
  const chips = await page.$$eval("#orderChips button", (bs) => bs.map((b) => b.textContent.trim()));
  assert.deepEqual(chips, ["To do 2", "Ready 0", "\u{1F4E6} Parts ordered 0", "Completed 1", "Cancelled 0", "Not sent yet 0", "All 4"]);
  const rows = () => page.$$eval("#ordersTable tbody tr", (trs) => trs.map((tr) => tr.dataset.order));
  assert.deepEqual(await rows(), ["o2601", "o2603"], "the Key Shop technician's order is the key shop's");
  assert.equal(await page.locator("#orderBadge").textContent(), "2");
  await page.click('[data-chip="all"]');
  assert.ok((await rows()).includes("o2602"));
  await page.fill("#woSearch", "mailbox");
  assert.deepEqual(await rows(), ["o2603"]);
  await page.fill("#woSearch", "nothing like it");
  assert.equal(await page.locator("#ordersEmpty").textContent(), "No orders here.");
  assert.deepEqual(page.errors, []);
});

test("Start, keys cut and logged, and completed with the ID check", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await ordersPage(shop);
  await page.click('[data-open-order="o2601"]');
  await page.locator("#woHead").waitFor();
  assert.equal(await page.locator('.woKeyNos[data-key="0"]').inputValue(), "15-16", "after the records numbered to 14");
  await page.locator("#woQuote").waitFor();
  assert.equal(await heading(page.locator("#woQuote h3")), "Accepted quote Q26-9");
  assert.match(await page.locator("#woQuote").innerText(), /Duplicate <i>keys<\/i>[\s\S]*Quote total \$9\.74/);
  assert.match(await page.locator("#woQuotes").innerText(), /Quote Q26-9/);
  // The ticket: the key shop as technician, the ID reminder, the authorized persons, the notes as text.
  const [popup] = await Promise.all([page.context().waitForEvent("page"), page.click("#woTicket")]);
  await popup.locator("table.keys").waitFor();
  const text = await popup.locator("body").innerText();
  for (const want of [/Work order 26-01/, /Technician: Key shop/, /Check ID \/ authorization when the keys are picked up or delivered\./,
    /Authorized: Ann Smith, Bob Jones/, /CONFIDENTIAL - customer key records\. Store securely\./, /Notes\n<b>gate<\/b>/]) assert.match(text, want);
  assert.deepEqual(await popup.locator("table.keys tbody td").evaluateAll((l) => l.map((c) => c.textContent)), ["AA", "2", "", "", ""]);
  await popup.close();
  await page.click("#woStart");
  await waitFor(() => readOrder(shop, "o2601").status === "progress", 10000, "started");
  const started = readOrder(shop, "o2601");
  assert.deepEqual(started.history.at(-1).by + "|" + started.history.at(-1).note, "Key shop|Started by the key shop");
  await page.locator("#woStatus", { hasText: "In progress" }).waitFor();

  await page.click("#woCut");
  await waitFor(() => readOrder(shop, "o2601").status === "ready", 10000, "marked ready");
  const vault = readSys(shop, "vault");
  const made = vault.issues.filter((r) => r.orderId === "o2601");
  assert.deepEqual(made.map((r) => [r.symbol, r.qty, r.keyNos, r.holder]), [["AA", 2, "15-16", ""]]);
  assert.equal(vault.locked, true, "the bittings are locked");
  const ready = readOrder(shop, "o2601");
  assert.deepEqual(ready.logged, [made[0].id]);
  assert.equal(ready.history.at(-1).note, "Keys cut and logged in Key records (2 \u00d7 AA #15-16) - ready for pickup");
  await page.locator("#woStatus", { hasText: "Ready for pickup / delivery" }).waitFor();

  // Completing: nobody picked, then a name not on the card without the tick, then done.
  await page.click("#woDone");
  assert.equal(await page.locator("#woMsg").textContent(), "Pick who received the keys under Given to (or \u{1F69A} Shipped) before completing.");
  await page.selectOption("#woGiven", "__other");
  await page.fill("#woGivenOther", "Cy Doe");
  await page.click("#woDone");
  assert.equal(await page.locator("#woMsg").textContent(),
    "Check Cy Doe's ID and tick \"ID checked\" before releasing the keys. Cy Doe is not on the signature card - they need written authorization.");
  assert.equal(readOrder(shop, "o2601").status, "ready", "nothing written");
  await page.selectOption("#woGiven", "Ann Smith");
  await page.check("#woIdChecked");
  await page.click("#woDone");
  await waitFor(() => readOrder(shop, "o2601").status === "done", 10000, "completed");
  const done = readOrder(shop, "o2601");
  assert.deepEqual([done.release.to, done.release.shipped, done.release.idChecked, done.history.at(-1).note], ["Ann Smith", false, true, "Given to Ann Smith - ID checked"]);
  const rec = readSys(shop, "vault").issues.find((r) => r.orderId === "o2601");
  // The old order's invoice with its paid block.
  await page.evaluate(() => openOrder("o2604"));
  await page.locator("#woPaid #paidBox").waitFor();
  assert.deepEqual(await page.locator("#paidBox > div").evaluateAll((l) => l.map((d) => d.textContent)),
    ["\u2705 Paid \u00b7 check #1001 \u00b7 $25.00", "October 1, 2026 \u00b7 Dana", "\u2709\uFE0F Email paid invoiceChangeTake payment off"]);
  assert.equal(rec.holder, "Ann Smith");
  assert.ok(rec.idChecked, "the record says the ID was checked");
  assert.deepEqual(page.errors, []);
});

test("Make Invoice right after the app opens waits for the price list: the key lines carry the key type and its price", async (t) => {
  const files = fixtureFiles();
  files["zuriredu/parts.json"] = { parts: [], keyTypes: [{ id: "kt1", name: "SC1 blank", no: "SC1-B", price: 450 }], defaultKeyType: "kt1" };
  files["zuriredu/orders/o2605.json"] = { id: "o2605", no: "26-05", type: "Key order - duplicate keys", status: "progress", bitwell: true, systemId: "tower",
    caller: { name: "Lee" }, keys: [{ symbol: "AA", qty: 3 }], created: "2026-12-04T09:00:00.000Z" };
  const shop = await keyShop(t, files);
  const { page } = await answeredPage(shop);
  // The price list comes in only after Make Invoice was clicked, as from a slow office folder.
  let release;
  const held = new Promise((r) => (release = r));
  await page.route("**/api/parts", async (route) => (await held, route.continue()));
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => store.loaded);
  await page.evaluate(() => (showTab("orders"), openOrder("o2605")));
  await page.click("#woMakeInv");
  release();
  await page.locator("#niFrom").waitFor();
  const cell = (name) => page.locator('#niLines [data-dl="' + name + '"][data-i="0"]').inputValue();
  assert.deepEqual([await cell("text"), await cell("qty"), await cell("price")], ["SC1 blank - AA", "3", "4.50"]);
  assert.equal(await page.locator('#niLines [data-dl-no="0"]').textContent(), "Part # SC1-B");
  await page.locator(".toast", { hasText: "\u{1F9FE} Invoice for order #26-05 - check the lines and prices, then save it." }).waitFor();
  await page.click("#niSave");
  await waitFor(() => readOrder(shop, "o2605").invoice, 10000, "the invoice saved");
  assert.deepEqual(readOrder(shop, "o2605").invoice.lines.map((l) => [l.text, l.no, l.price, l.amount]), [["SC1 blank - AA", "SC1-B", 450, 1350]]);
  assert.deepEqual(page.dialogs, [], "no question about unpriced lines");
  assert.deepEqual(page.errors, []);
});

test("the order's quotes and purchase orders: one card that links a quote, makes a PO and lists it; the quote opened and printed", async (t) => {
  const files = fixtureFiles();
  files["zuriredu/vendors.json"] = { vendors: [{ id: "v1", name: "Acme Supply", email: "dana@acme.test" }], part: {}, key: {} };
  files["zuriredu/quotes/Q-26-12.json"] = { id: "Q-26-12", no: "Q26-12", systemId: "vault", name: "Back gate", status: "sent", created: "2026-12-02T08:00:00.000Z", total: 5000 };
  files["zuriredu/quotes/Q-26-13.json"] = { id: "Q-26-13", no: "Q26-13", systemId: "vault", name: "Old job", status: "accepted", fromOrder: "o2604", created: "2026-11-02T08:00:00.000Z", total: 900 };
  const shop = await keyShop(t, files);
  const page = await ordersPage(shop);
  await page.evaluate(() => openOrder("o2601"));
  const card = page.locator("#woQuotes");
  await card.locator("#woQuoteList").waitFor();
  assert.deepEqual(await card.locator("button:not(.tc-btn)").allTextContents(), ["\u{1F4DD} Make quote", "\u{1F517} Link quote", "\u{1F4E6} Make PO", "\u{1F517} Link PO"]);
  await card.locator("#woPOs", { hasText: "No purchase orders for this work order yet." }).waitFor();
  assert.equal(await page.locator("#orderPage section.card h3", { hasText: /purchase order/i }).count(), 1, "one card");

  // The quote card prints and opens its quote.
  await page.evaluate(() => {
    window.printed = [];
    window.print = () => window.printed.push(document.getElementById("ticket").innerText);
  });
  await page.click("#woQuotePrint");
  await page.waitForFunction(() => window.printed.length === 1);
  assert.match(await page.evaluate(() => window.printed[0]), /Q26-9[\s\S]*Duplicate <i>keys<\/i>/);
  await page.click("#woQuoteOpen");
  await page.locator("#qeTitleLine", { hasText: "Quote Q-26-9" }).waitFor();
  await page.evaluate(() => openOrder("o2601"));

  // Link quote: the customer's quotes; one made for another order can't be moved.
  await card.locator("#woLinkQuote").click();
  const sheet = page.locator("dialog.posheet[open]");
  assert.equal(await sheet.locator("h3").textContent(), "\u{1F517} Link a quote to work order #26-01");
  const stuck = sheet.locator('[data-link-quote="Q-26-13"]');
  assert.equal(await stuck.isDisabled(), true);
  assert.match(await stuck.textContent(), /made for work order #26-04 - can't be moved$/);
  assert.equal(await sheet.locator('[data-link-quote="Q-26-9"]').count(), 0, "made for this order already");
  await sheet.locator('[data-link-quote="Q-26-12"]').click();
  await page.locator(".toast", { hasText: "Quote Q26-12 linked to work order #26-01." }).waitFor();
  assert.equal(read(shop, "zuriredu/quotes/Q-26-12.json").orderId, "o2601");
  await card.locator('[data-open-quote="Q-26-12"]').waitFor();

  // Make PO: the order's key in the editor, linked to the order; saved, it is listed on the card.
  await page.click("#woMakePO");
  await page.locator("#poEditor").waitFor();
  assert.equal(await page.locator("#poMsg").textContent(), "\u{1F4E6} New purchase order from order #26-01 - pick the vendor (or leave it empty for one PO per vendor) and save it.");
  await page.selectOption("#poVendor", "v1");
  await page.click("#poSave");
  const made = () => (fs.existsSync(path.join(shop.dataDir, "zuriredu", "pos")) ? fs.readdirSync(path.join(shop.dataDir, "zuriredu", "pos")) : []).filter((n) => n.endsWith(".json"));
  await page.locator("#poMsg", { hasText: /^Purchase order PO-\S+ saved\.$/ }).waitFor();
  assert.equal(made().length, 1);
  const po = read(shop, "zuriredu/pos/" + made()[0]);
  assert.deepEqual([po.orderId, po.systemId, po.notes, po.lines.map((l) => [l.kind, l.text, l.qty, l.note])],
    ["o2601", "vault", "From order #26-01", [["key", "Cut key - code / reg # R-77", 2, "AA"]]]);
  await page.evaluate(() => openOrder("o2601"));
  await page.locator('#woPOs [data-wo-po="' + po.id + '"]').waitFor();

  // A paid invoice: no new PO; an invoiced order: no new quote.
  await page.evaluate(() => openOrder("o2604"));
  await page.locator("#woPaid #paidBox").waitFor();
  assert.deepEqual(await card.locator("button:not(.tc-btn)").allTextContents(), ["\u{1F517} Link quote", "\u{1F517} Link PO"]);
  assert.deepEqual(page.errors, []);
});

test("a new key order on the restricted system: refused without the tick, then saved under a fresh number", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await ordersPage(shop);
  // The first number claimed gets an order of its own meanwhile, as another computer's would.
  const claimed = await firstNumberTaken(page, shop);
  await page.click("#woNew");
  await findCustomer(page, "Vault", "vault");
  await page.fill("#nkName", "Ann Smith");
  await page.fill('[data-nk="symbol"][data-i="0"]', "AA");
  await page.fill('[data-nk="qty"][data-i="0"]', "2");
  await page.click("#nkSave");
  assert.equal(await page.locator("#nkMsg").textContent(),
    "Restricted system: verify Ann Smith's identity (ID / authorization) and tick \"Caller's identity verified\" before placing the key order.");
  assert.deepEqual(claimed, [], "no number claimed for a refused order");
  await page.check("#nkVerified");
  await page.click("#nkSave");
  await page.locator("#woHead").waitFor();
  assert.equal(claimed.length, 2, "the taken number made the page claim the next one");
  const no = claimed[1];
  const o = readOrder(shop, "o" + no);
  assert.deepEqual([o.no, o.status, o.type, o.bitwell, o.takenBy, o.orderedBy, o.systemId, o.verified, o.verifyNote],
    [no, "sent", "Key order - duplicate keys", true, "Key shop", "Walk-in", "vault", true, "ID / authorization checked by the key shop"]);
  assert.deepEqual(o.keys, [{ symbol: "AA", qty: 2, note: "" }]);
  assert.deepEqual(o.history.map((h) => h.status + "|" + h.by + "|" + h.note),
    ["new|Key shop|Key order taken by the key shop - walk-in (2 \u00d7 AA)", "sent|Key shop|With the key shop"]);
  assert.equal(readOrder(shop, "o" + claimed[0]).type, "Lockout", "the other computer's order is untouched");
  await page.locator(".toast", { hasText: "Key order #" + no + " saved - 2 \u00d7 AA." }).waitFor();
  assert.equal(await page.locator("#woHead").textContent().then((t) => t.startsWith("Work order #" + no)), true);
  assert.deepEqual(page.errors, []);
});

test("the dispatch program changes the order's notes while its page is open; Start goes on top", async (t) => {
  const PW = "orders-pw-1";
  const { dataDir, browser, desk, prog } = await keyShopBesideOffice(t, "ks-orders-", PW, fixtureFiles());
  // The key shop's page with its timers held, so it doesn't pick up the office's change first.
  const { context, page } = await newPage(browser);
  await context.clock.install();
  const conflicts = [];
  page.on("response", (r) => r.url().includes("/api/order?") && r.request().method() === "PUT" && conflicts.push(r.status()));
  await page.goto(prog.url);
  await page.waitForFunction(() => store.loaded);
  await page.evaluate(() => openOrder("o2601"));
  await page.locator("#woStart").waitFor();

  const put = await desk.evaluate(async () => {
    const got = await (await request("/api/order?id=o2601")).json();
    got.data.notes = "Gate code 1234";
    const res = await request("/api/order?id=o2601", { method: "PUT", body: { rev: got.rev, data: got.data } });
    return res.status;
  });
  assert.equal(put, 200);

  await page.click("#woStart");
  const file = path.join(dataDir, "zuriredu", "orders", "o2601.json");
  await waitFor(() => JSON.parse(fs.readFileSync(file, "utf8")).status === "progress", 10000, "started");
  await page.locator("#woStatus", { hasText: "In progress" }).waitFor();
  const o = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.deepEqual([o.notes, o.status, o.history.at(-1).note], ["Gate code 1234", "progress", "Started by the key shop"]);
  await waitFor(() => conflicts.length >= 2, 5000, "both answers seen");
  assert.deepEqual(conflicts, [409, 200], "the first try met the office's change and was applied again on it");
  assert.deepEqual(page.errors, []);
});

test("keys cut when the order's save fails: the records are kept once, the retry marks the order without logging them again", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await ordersPage(shop);
  let refused = 0;
  await page.route("**/api/order?*", async (route) => {
    if (route.request().method() === "PUT" && refused === 0) {
      refused++;
      return route.fulfill({ status: 500, contentType: "text/plain", body: "disk full" });
    }
    await route.continue();
  });
  await page.evaluate(() => openOrder("o2601"));
  await page.click("#woCut");
  await page.locator(".toast.bad", { hasText: "Order #26-01 was not saved: disk full" }).waitFor();
  const once = () => readSys(shop, "vault").issues.filter((r) => r.orderId === "o2601");
  await waitFor(() => once().length === 1, 10000, "the records saved before the order");
  assert.equal(readOrder(shop, "o2601").status, "sent", "the order is not marked");
  await page.click("#woCut");
  await waitFor(() => readOrder(shop, "o2601").status === "ready", 10000, "marked on the second try");
  assert.equal(once().length, 1, "the keys are logged once");
  assert.deepEqual(readOrder(shop, "o2601").logged, [once()[0].id]);
  assert.deepEqual(page.errors, []);
});

test("a job site's key lines offer its location's keys and warn of others; a tab click asks before the typed order goes", async (t) => {
  const files = fixtureFiles();
  files["systems/annex.json"].siteKeys = ["AA"];
  const shop = await keyShop(t, files);
  const page = await ordersPage(shop);
  await page.click("#woNew");
  await findCustomer(page, "Annex", "annex");
  assert.deepEqual(await page.$$eval("#nkSyms option", (os) => os.map((o) => o.value)), ["AA"], "only the keys ticked for the location");
  const other = await page.evaluate(() => sysKeys(sysById("tower"), specsNow()).keys.map((k) => k.symbol).find((s) => s !== "AA"));
  const sym = page.locator('[data-nk="symbol"][data-i="0"]');
  const note = page.locator("#nkKeys .note").first();
  for (const [typed, want] of [[other, " \u26a0 not used at this location"], ["ZZ9", " \u26a0 not in this system"], ["AA", ""]]) {
    await sym.fill(typed);
    await sym.dispatchEvent("change");
    assert.equal(await note.textContent().then((s) => s.replace(/^.*?( \u26a0|$)/u, "$1")), want, typed);
  }
  // Cancel keeps the typed order on screen; OK leaves it.
  page.refuse = true;
  await page.click('#tabs button[data-tab="systems"]');
  assert.equal(page.dialogs.at(-1), "Leave without saving this work order?");
  assert.equal(await page.evaluate(() => ui.tab), "orders");
  assert.equal(await sym.inputValue(), "AA");
  page.refuse = false;
  await page.click('#tabs button[data-tab="customers"]');
  await page.locator("#custChips").waitFor();
  assert.equal(page.dialogs.length, 2);
  await page.click('#tabs button[data-tab="orders"]');
  await page.locator("#orderChips").waitFor();
  assert.equal(await page.locator("#newOrder").count(), 0, "the order left is gone");
  assert.deepEqual(page.errors, []);
});

test("purchase orders read 1.5 s after start: a job waiting on a stock order, an order late after its parts came", async (t) => {
  const files = fixtureFiles();
  files["zuriredu/pos/PO-26-1001.json"] = { id: "PO-26-1001", status: "received", orderId: "o2603", receivedAt: "2026-12-01T15:00:00Z", updated: "2026-12-01T15:00:00Z", lines: [] };
  files["zuriredu/pos/PO-26-1002.json"] = { id: "PO-26-1002", status: "ordered", forStock: true, forOrders: [{ id: "o2601", no: "26-01" }], updated: "2026-12-02T15:00:00Z", lines: [] };
  const shop = await keyShop(t, files);
  const page = await ordersPage(shop);
  await page.locator('#orderChips button', { hasText: "\u{1F4E6} Parts ordered 1" }).waitFor({ timeout: 10000 });
  await page.locator('#ordersTable tr[data-order="o2603"] .tag.bad', { hasText: "overdue" }).waitFor();
  await page.click('[data-chip="parts"]');
  assert.deepEqual(await page.$$eval("#ordersTable tbody tr", (trs) => trs.map((tr) => tr.dataset.order)), ["o2601"], "the job waiting on the stock order");
  assert.deepEqual(page.errors, []);
});
