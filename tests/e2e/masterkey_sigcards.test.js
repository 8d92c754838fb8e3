// The key shop's Signature cards tab in a real browser against the real program: a job site on a
// master shows and changes the master's card, a name added there is offered on a work order for
// another job site of that master, and the card's requirement is switched on the master.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { keyShopOf, tabPage, openTab, readSystem } = require("./keyshop.js");

const rec = (id, customer, more) => Object.assign({ id, customer, site: "", platform: "schlage", cfg: { levels: 3, tmk: [] }, updated: "2026-03-01T09:00:00.000Z" }, more);

test("a job site shows its master's card; a name added there is offered on another job site's work order", async (t) => {
  const shop = await keyShopOf(t, [
    rec("tower", "Tower", { site: "HQ", regNo: "T-1", locId: "L1", sigCard: { authorized: "Ann Smith", date: "2026-01-05" } }),
    rec("phase2", "Tower", { site: "HQ", sysName: "Phase 2", regNo: "T-1", locId: "L1", expands: { id: "tower" }, sigCard: { notes: "phase two's note" } }),
    rec("annex", "Tower", { site: "Annex", keySys: "tower", regNo: "T-1", sigCard: { contact: { name: "Annex desk" }, cardNo: "C-77" } }),
    rec("depot", "Tower", { site: "Depot", keySys: "tower", regNo: "T-1", sigCard: {} }),
    rec("cafe", "Corner Cafe", { sigCard: { notRequired: true, cardNo: "C-5" } }),
  ]);
  const page = await tabPage(shop, "orders", "#orderChips");
  await openTab(page, "annex", "sigcards");
  await page.locator("#sigCards").waitFor();
  assert.equal(await page.locator("#sigCards h2").textContent(), "Tower \u2014 signature card");
  assert.equal(await page.locator(".sigshare").textContent(), "\u{1F517} Shared signature card - this is the card of Tower - HQ, used by every job site on its master key system." +
    " The authorized names, date, notes and pictures below are the same at every location; the contact above is this location's own.");
  assert.deepEqual([await page.locator("#sigNames").inputValue(), await page.locator("#sigDate").inputValue(), await page.locator("#sigRegNo").inputValue()],
    ["Ann Smith", "2026-01-05", "T-1"], "the master's card; the job site's own Reg # (its card number is not taken over one)");
  await shop.storedWhen("annex", (s) => !("cardNo" in s.sigCard) && s.regNo === "T-1", "the card number dropped, the Reg # kept");

  await page.fill("#sigNames", "Ann Smith\nBob Jones");
  await page.locator("#sigNames").dispatchEvent("change");
  await shop.storedWhen("tower", (s) => s.sigCard.authorized === "Ann Smith\nBob Jones", "the name is on the master's card");
  assert.equal(readSystem(shop, "annex").sigCard.authorized, undefined, "not on the job site's own record");
  assert.equal(readSystem(shop, "annex").sigCard.contact.name, "Annex desk", "its contact stays its own");
  // The expansion at the master's location gets a copy for the other programs, its own note merged in first.
  await shop.storedWhen("phase2", (s) => s.sigCard.sharedFrom === "tower" && s.sigCard.authorized === "Ann Smith\nBob Jones" && s.sigCard.date === "2026-01-05",
    "the expansion's copy");
  await shop.storedWhen("tower", (s) => s.sigCard.notes === "phase two's note", "the expansion's note merged into the master's card");

  // The master's own page says which job sites use the card.
  await openTab(page, "tower", "sigcards");
  await page.locator("#sigCards").waitFor();
  assert.match(await page.locator(".sigshare").first().textContent(), /^\u{1F517} One signature card for every phase - Tower - HQ share the same Registration #/u);
  assert.match(await page.locator(".sigshare").last().textContent(), /every job site on this master key system \(Tower - Annex, Tower - Depot\) uses this card\./);

  await page.click('#tabs button[data-tab="orders"]');
  await page.click("#woNew");
  await page.fill("#nkCustQ", "Depot");
  await page.click('[data-cust-pick="depot"]');
  assert.deepEqual(await page.$$eval("#nkNames option", (os) => os.map((o) => o.value)), ["Ann Smith", "Bob Jones"]);
  assert.deepEqual(page.errors, []);
});

test("the requirement is switched on the holder's card; a card number fills an empty Reg #", async (t) => {
  const shop = await keyShopOf(t, [
    rec("tower", "Tower", { site: "HQ", regNo: "T-1", sigCard: { authorized: "Ann Smith" } }),
    rec("annex", "Tower", { site: "Annex", keySys: "tower", regNo: "T-1", sigCard: {} }),
    rec("cafe", "Corner Cafe", { sigCard: { notRequired: true, cardNo: "C-5" } }),
  ]);
  const page = await tabPage(shop, "orders", "#orderChips");
  await openTab(page, "annex", "sigcards");
  await page.locator("#sigCards").waitFor();
  assert.equal(await page.locator("#sigNeed").isChecked(), true);
  await page.uncheck("#sigNeed");
  await page.locator("#sigCards p b", { hasText: "No signature card required" }).waitFor();
  await shop.storedWhen("tower", (s) => s.sigCard.notRequired === true, "the master needs no card now");
  await page.check("#sigNeed");
  await shop.storedWhen("tower", (s) => !("notRequired" in s.sigCard), "needed again");

  await openTab(page, "cafe", "sigcards");
  await page.locator("#sigCards").waitFor();
  assert.equal(await page.locator("#sigRegNo").inputValue(), "C-5");
  await shop.storedWhen("cafe", (s) => s.regNo === "C-5" && !("cardNo" in s.sigCard), "the card number became the Reg #");
  assert.equal(await page.locator("#sigNeed").isChecked(), false);

  // The location's own contact: a new one starts with three empty phones; after the second they go.
  const types = () => page.$$eval("#sigContact select", (ss) => ss.map((s) => s.value));
  assert.deepEqual(await types(), ["Office", "Mobile", "After hours"]);
  assert.deepEqual(await page.$$eval("[data-sc-del]", (bs) => bs.map((b) => b.dataset.scDel)), ["2"]);
  await page.click("#scAddPhone");
  assert.deepEqual(await types(), ["Office", "Mobile", "After hours", "Other"]);
  await page.fill('[data-sc-num="3"]', "512.555.0177");
  await page.locator('[data-sc-num="3"]').dispatchEvent("change");
  await page.click('[data-sc-del="2"]');
  await page.fill('[data-sc="state"]', "tx");
  await page.locator('[data-sc="state"]').dispatchEvent("change");
  await shop.storedWhen("cafe", (s) => JSON.stringify(s.sigCard.contact.phones) === JSON.stringify([{ type: "Office", num: "" }, { type: "Mobile", num: "" }, { type: "Other", num: "(512)555-0177" }]) &&
    s.sigCard.contact.state === "TX", "the phones and state stored on the customer's own contact");
  assert.equal(await page.locator('[data-sc-num="2"]').inputValue(), "(512)555-0177");
  assert.deepEqual(page.errors, []);
});
