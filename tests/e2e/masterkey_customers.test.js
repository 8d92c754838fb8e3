// The key shop's Customers tab in a real browser against the real program: the kinds' chips and
// their counts, 300 rows of 450 with the note, new customers saved as customers only or waiting
// for keys, the switches between the two, and deleting a master with job sites refused.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { keyShopOf, tabPage, readSystem, settledSpecs } = require("./keyshop.js");
const MK = require("../../shared/webui/logic.js");

const rec = (id, customer, more) => Object.assign({ id, customer, site: "", platform: "schlage", cfg: { levels: 3, tmk: [] }, sigCard: { notRequired: true },
  updated: "2026-03-01T09:00:00.000Z" }, more);
const only = (id, customer) => rec(id, customer, { keySetup: "none", platform: "", mode: "manual", fromZuriredu: { customerOnly: true } });

// A master with two job sites, a keyed system, a waiting one and customers only; `more` customers
// only in addition.
function fixture(more) {
  const list = [
    rec("tower", "Tower", { site: "HQ", regNo: "T-1", cfg: { levels: 3, tmk: [2, 9, 4, 4, 4, 6] } }),
    rec("annex", "Tower", { site: "Annex", keySys: "tower" }),
    rec("depot", "Tower", { site: "Depot", keySys: "tower" }),
    rec("bank", "Bank", { cfg: { levels: 3, tmk: [3, 6, 2, 5, 4, 7] } }),
    rec("wait", "Pending Place", { keySetup: "pending" }),
    only("cafe", "Corner Cafe"),
  ];
  for (let i = 0; i < (more || 0); i++) list.push(only("c" + String(i).padStart(3, "0"), "Customer " + String(i).padStart(3, "0")));
  return list;
}

const customersPage = (shop) => tabPage(shop, "customers", "#custChips");
const chipTexts = (page) => page.$$eval("#custChips button", (bs) => bs.map((b) => b.textContent.trim()));
const rowIds = (page) => page.$$eval("#custTable tbody tr", (trs) => trs.map((tr) => tr.dataset.cust));

test("chips count each kind; 450 customers show 300 rows and the note; the search narrows", async (t) => {
  const shop = await keyShopOf(t, fixture(444));
  const page = await customersPage(shop);
  assert.deepEqual(await chipTexts(page), ["All 450", "\u{1F511} Key system 4", "\u23f3 Waiting 1", "\u{1F9F0} Customer only 445"]);
  assert.equal((await rowIds(page)).length, 300);
  assert.equal(await page.locator("#custMore").textContent(), "Showing the first 300 - type in the search box to narrow the list.");
  assert.equal(await page.locator("#custCount").textContent(), "450 total");
  await page.click('[data-cust-chip="keyed"]');
  assert.deepEqual((await rowIds(page)).sort(), ["annex", "bank", "depot", "tower"], "job sites on a master's keys are keyed");
  assert.equal(await page.locator("#custMore").count(), 0);
  await page.click('[data-cust-chip=""]');
  await page.fill("#custSearch", "customer 123");
  assert.deepEqual(await rowIds(page), ["c123"]);
  assert.equal(await page.locator("#custCount").textContent(), "1 of 450");
  await page.fill("#custSearch", "zzz nobody");
  assert.equal(await page.locator("#custEmpty").textContent(), "No customers match.");
  assert.deepEqual(page.errors, []);
});

test("new customers, the switches between customer only and waiting, and a master's delete refused", async (t) => {
  const mall = rec("mall", "Mall", { site: "West", regNo: "M-2", cfg: { levels: 3, tmk: [4, 1, 6, 2, 5, 3] }, thirdParty: true, billToId: "bmall",
    billTo: { name: "Mall Owners <LLC>", terms: "net15" } });
  const shop = await keyShopOf(t, fixture(0).concat([mall]));
  const page = await customersPage(shop);
  const toast = (text) => page.locator(".toast", { hasText: text }).waitFor();
  const added = async (name, reg) => {
    await page.fill("#custSearch", name);
    await page.click("#custNew");
    assert.equal(await page.locator("#fCustomer").inputValue(), name, "the search text is the name");
    if (reg) await page.fill("#fRegNo", reg);
    await page.click("#nsSaveCust");
    await page.locator("#custChips").waitFor();
    return page.evaluate((n) => data.systems.find((s) => s.customer === n).id, name);
  };
  // The Systems look-up's link to customers without a key system lands here, filtered.
  await page.click('#tabs button[data-tab="systems"]');
  await page.fill("#sysFilter", "corner");
  await page.click("#custLink");
  await page.locator("#custChips").waitFor();
  assert.deepEqual([await page.locator("#custSearch").inputValue(), await page.locator("#custChips .chip.on").textContent(), await rowIds(page)],
    ["corner", "\u{1F9F0} Customer only 1", ["cafe"]]);
  await page.click('[data-cust-chip=""]');
  const a = await added("Mill Bakery");
  await toast("Saved Mill Bakery as a customer.");
  await shop.storedWhen(a, (s) => s.keySetup === "none" && s.fromZuriredu.customerOnly === true, "a customer only stored");
  const b = await added("Rail Yard", "NEW-9");
  await toast("Saved Rail Yard with Registration # NEW-9 - waiting for the key shop to set up the keys.");
  await shop.storedWhen(b, (s) => s.keySetup === "pending" && s.regNo === "NEW-9" && !s.fromZuriredu.customerOnly, "waiting for keys");

  // A master's Registration # puts the new customer on that master's keys, billed as the master is.
  const onMaster = [
    ["Tower Garage", "t-1", "\u{1F517} Saved Tower Garage on the master key system of Tower - HQ.", (s) => s.keySys === "tower" && !s.billToId],
    ["Mall Kiosk", "m-2", "\u{1F517} Saved Mall Kiosk on the master key system of Mall - West - billed to Mall Owners <LLC>.", (s) => s.keySys === "mall" && s.billToId === "bmall"],
  ];
  for (const [name, reg, said, ok] of onMaster) {
    const id = await added(name, reg);
    await toast(said);
    await shop.storedWhen(id, ok, name + " on the master's keys");
  }

  await page.fill("#custSearch", "");
  await page.click('[data-cust-keys="cafe"]');
  await toast("Corner Cafe is now waiting for a key system - choose the platform and click Set up keys.");
  assert.equal(await page.evaluate(() => [ui.tab, data.currentId].join()), "systems,cafe");
  await shop.storedWhen("cafe", (s) => s.keySetup === "pending" && !s.fromZuriredu.customerOnly, "cafe waiting");
  await page.click('#tabs button[data-tab="customers"]');
  await page.click('[data-cust-only="wait"]');
  await toast("Pending Place is a customer only now - no longer on the Systems tab.");
  await shop.storedWhen("wait", (s) => s.keySetup === "none" && s.fromZuriredu.customerOnly === true, "wait a customer only");
  assert.equal(await page.locator('[data-cust-only="bank"]').count(), 0, "a keyed system has no such switch");

  await page.click('[data-cust-del="tower"]');
  assert.equal(page.dialogs.at(-1), "HQ is the master key system for 3 other job sites:\n\n  Tower - Annex\n  Tower - Depot\n  Tower Garage\n\nTake them off it (or delete them) first.");
  assert.ok(readSystem(shop, "tower"), "kept");
  await page.click('[data-cust-del="bank"]');
  assert.equal(page.dialogs.at(-1), 'Delete "Bank" and all its keying records? A daily backup is kept in the app data folder.');
  await page.locator('[data-cust="bank"]').waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
});

test("+ New customer is the tab's own form: the customer's fields, the Reg # note, and a key system chosen opens it on the Systems tab", async (t) => {
  const mill = rec("mill", "Mill Works", { site: "Plant", regNo: "M-5", cfg: MK.newConfig(MK.effSpec(settledSpecs().schlage, {})) });
  const shop = await keyShopOf(t, fixture(0).concat([mill]));
  const page = await customersPage(shop);
  assert.equal(await page.evaluate(() => hasKeysToExpand(sysById("mill"), specsNow())), true, "a master a new system could expand");
  await page.fill("#custSearch", "Harbor Inn");
  await page.click("#custNew");
  await page.locator("#custForm").waitFor();
  const labels = await page.$$eval("#custForm label.field", (ls) => ls.map((l) => l.firstChild.textContent.trim()));
  assert.deepEqual(labels, ["Customer", "Site / building", "Street address", "City", "State", "ZIP", "Phone number", "Contact person", "Email (invoices are sent here)", "Registration #"],
    "exactly the customer's fields, none of the Systems form's lock system");
  assert.equal(await page.locator("#nsPlat, #nsCreate, #fSigReq, #fBillTo").count(), 0);
  assert.equal(await page.locator("#fCustomer").inputValue(), "Harbor Inn");
  assert.equal(await page.locator("#nsSaveCust").textContent(), "\u{1F4BE} Save customer");
  assert.equal(await page.locator('input[name="custKind"]:checked').inputValue(), "none", "customer only is chosen first");
  // The master has keys to expand, yet a customer is only ever put on its keys.
  await page.fill("#fRegNo", "M-5");
  assert.match(await page.locator("#custRegNote").textContent(), /^\u{1F517} Registration # M-5 is the master key system of Mill Works - Plant .*This job site will be attached to it/u);
  assert.equal(await page.locator('#custRegNote input[name="nsRegMode"]').count(), 0);
  await page.fill("#fRegNo", "");
  await page.fill("#fPhone", "512 555 0142");
  await page.fill("#fState", "tx");
  await page.check("#fTax");
  await page.check('input[name="custKind"][value="pending"]');
  assert.equal(await page.locator("#nsSaveCust").textContent(), "\u{1F4BE} Save + set up key system \u2192");
  await page.click("#nsSaveCust");
  await page.locator(".toast", { hasText: "Saved Harbor Inn. Choose the lock platform and how the keys are made, then click Set up keys." }).waitFor();
  const [tab, id, open] = await page.evaluate(() => [ui.tab, data.systems.find((s) => s.customer === "Harbor Inn").id, data.currentId]);
  assert.equal(tab, "systems");
  assert.equal(open, id, "the new customer is the open record");
  await shop.storedWhen(id, (s) => s.keySetup === "pending" && !s.fromZuriredu.customerOnly && s.taxExempt === true && s.sigCard.notRequired !== true &&
    s.sigCard.contact.state === "TX" && s.sigCard.contact.phones[0].num === "(512)555-0142", "waiting for keys, tax exempt, card required, the contact typed");

  await page.click('#tabs button[data-tab="customers"]');
  await page.click("#custNew");
  await page.fill("#fCustomer", "");
  await page.click("#nsSaveCust");
  assert.equal(await page.locator("#nsMsg").textContent(), "Enter the customer name first.");
  await page.click("#custFormBack");
  await page.locator("#custTable").waitFor();
  assert.deepEqual(page.errors, []);
});

test("Bill To companies: one company for names differing in case and blanks; its page lists job sites, open work orders and what they owe", async (t) => {
  const billed = (id, customer, name, more) => rec(id, customer, Object.assign({ keySetup: "none", thirdParty: true,
    billTo: { name, attn: "Rita", addr1: "9 Oak Ave", city: "Austin", phone: "5125550199", terms: "net30" } }, more));
  const shop = await keyShopOf(t, fixture(0).concat([
    billed("acme1", "Acme Tower", "ACME  Property Mgmt", { updated: "2026-01-01T00:00:00.000Z" }),
    billed("acme2", "Acme Lofts", "acme property mgmt", { updated: "2026-02-01T00:00:00.000Z" }),
    billed("own", "Short Id Co", "Other Co", { billToId: "ab" }),
  ]));
  const order = (id, systemId, status, invoice) => ({ id, no: id.slice(1), type: "Lockout", status, systemId, created: "2026-12-0" + id.slice(-1) + "T10:00:00.000Z", invoice });
  const files = {
    o261: order("o261", "acme1", "dispatched"), o262: order("o262", "acme2", "done", { no: "26-2", total: 4500 }),
    o263: order("o263", "acme2", "done", { no: "26-3", total: 1000 }), o264: order("o264", "acme1", "picked"),
  };
  const fs = require("node:fs");
  const path = require("node:path");
  fs.mkdirSync(path.join(shop.dataDir, "zuriredu", "orders"), { recursive: true });
  fs.mkdirSync(path.join(shop.dataDir, "zuriredu", "paid"), { recursive: true });
  for (const [id, o] of Object.entries(files)) fs.writeFileSync(path.join(shop.dataDir, "zuriredu", "orders", id + ".json"), JSON.stringify(o));
  fs.writeFileSync(path.join(shop.dataDir, "zuriredu", "paid", "o263.json"), JSON.stringify({ id: "o263", amount: 1000, method: "cash" }));
  // Surveys of both job sites and of another customer; the newest change comes first.
  const survey = (id, systemId, updated, more) => Object.assign({ id, title: "", systemId, orderId: "", status: "draft", created: updated, createdBy: "Tina", updated,
    updatedBy: "Tina", submittedAt: "", plans: [], openings: [] }, more);
  fs.mkdirSync(path.join(shop.dataDir, "rovarin", "surveys"), { recursive: true });
  for (const v of [survey("sv1", "acme1", "2026-11-02T10:00:00.000Z"), survey("sv2", "acme2", "2026-12-02T10:00:00.000Z", { title: "Lobby <b>doors</b>", status: "submitted", updatedBy: "Omar" }),
    survey("sv3", "bank", "2026-12-20T10:00:00.000Z")]) fs.writeFileSync(path.join(shop.dataDir, "rovarin", "surveys", v.id + ".json"), JSON.stringify(v));
  const page = await customersPage(shop);
  assert.equal(await page.locator("#btToggle").textContent(), "\u{1F3E2} Bill To companies (2)");
  await page.fill("#custSearch", "555-01");
  assert.deepEqual(await page.$$eval("#btCard li b", (l) => l.map((b) => b.textContent)), ["acme property mgmt", "Other Co"], "the phone's digits find both");
  await page.fill("#custSearch", "lofts");
  assert.equal(await page.locator("#btCard").count(), 0, "a customer's name is no company's");
  await page.fill("#custSearch", "");
  await page.click('[data-cust="acme1"] [data-bt-open]');
  await page.locator("#btPage").waitFor();
  assert.equal(await page.locator("#btPage h2").textContent(), "\u{1F3E2} acme property mgmt Bill To");
  assert.match(await page.locator("#btPage p.note").first().textContent(), /^The company that pays for work at 2 customer locations\. Invoices for any of them are billed to acme property mgmt\./);
  await page.locator("#btDetails", { hasText: "Unpaid: $45.00 (1 invoice)" }).waitFor();
  assert.match(await page.locator("#btDetails").innerText(), /Terms: Net 30[\s\S]*Open work orders: 1/);
  assert.deepEqual(await page.$$eval("#btSites tbody tr td:first-child", (l) => l.map((c) => c.textContent)), ["Acme Tower", "Acme Lofts"]);
  assert.deepEqual(await page.$$eval("#btOrders tbody tr td:first-child", (l) => l.map((c) => c.textContent)), ["#261", "#264", "#263", "#262"], "open first, then newest");
  assert.match(await page.locator("#btQuotes").textContent(), /No quotes yet for any of acme property mgmt's job sites\./);
  await page.locator("#btSurveys h3", { hasText: "(2)" }).waitFor();
  assert.deepEqual(await page.$$eval("#btSurveys tbody tr", (trs) => trs.map((tr) => [...tr.cells].slice(0, 4).map((c) => c.textContent))),
    [["Lobby <b>doors</b>", "sent to office", "Acme Lofts", "Omar"], ["Door & lock survey", "in progress", "Acme Tower", "Tina"]]);
  await page.click('#btOrders [data-open-order="o261"]');
  await page.locator("#woHead").waitFor();
  assert.deepEqual(page.errors, []);
});
