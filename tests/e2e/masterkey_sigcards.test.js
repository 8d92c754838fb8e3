// The key shop's Signature cards tab in a real browser against the real program: a job site on a
// master shows and changes the master's card, a name added there is offered on a work order for
// another job site of that master, the card's requirement is switched on the master, pictures are
// stored scaled and replaced, and documents are attached and removed.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { keyShopOf, tabPage, openTab, readSystem } = require("./keyshop.js");
const { waitFor } = require("./support.js");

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

// The width and height a JPEG's frame header gives.
function jpegSize(buf) {
  assert.equal(buf.readUInt16BE(0), 0xffd8, "a JPEG");
  for (let i = 2; i < buf.length;) {
    const marker = buf.readUInt16BE(i);
    if (marker >= 0xffc0 && marker <= 0xffc3) return [buf.readUInt16BE(i + 7), buf.readUInt16BE(i + 5)];
    i += 2 + buf.readUInt16BE(i + 2);
  }
  throw new Error("no frame header");
}

// Files given to the file box `sel` as a person picking them would: pictures drawn in the page
// ({name, w, h}) or bytes ({name, text}).
async function pick(page, sel, files) {
  await page.evaluate(async ([sel, files]) => {
    const dt = new DataTransfer();
    for (const f of files) {
      let blob;
      if (f.w) {
        const c = document.createElement("canvas");
        c.width = f.w;
        c.height = f.h;
        const g = c.getContext("2d");
        g.fillStyle = "#c33";
        g.fillRect(0, 0, f.w, f.h);
        blob = await new Promise((ok) => c.toBlob(ok, "image/png"));
      } else blob = new Blob([f.text]);
      dt.items.add(new File([blob], f.name));
    }
    const box = document.querySelector(sel);
    box.files = dt.files;
    box.dispatchEvent(new Event("change"));
  }, [sel, files]);
}

test("pictures are stored scaled as JPEG on the holder's card; a replaced one is deleted once the new one is stored", async (t) => {
  const shop = await keyShopOf(t, [
    rec("tower", "Tower", { site: "HQ", regNo: "T-1", sigCard: { authorized: "Ann Smith" } }),
    rec("annex", "Tower", { site: "Annex", keySys: "tower", regNo: "T-1", sigCard: {} }),
  ]);
  const blob = (id) => path.join(shop.dataDir, "images", id + ".jpg");
  const page = await tabPage(shop, "orders", "#orderChips");
  await openTab(page, "annex", "sigcards");
  await page.locator("#sigPictures").waitFor();

  // Each side of the job site's card goes on the master's: [slot, picture, stored size].
  const rows = [["front", { name: "big.png", w: 6000, h: 4000 }, [2000, 1333]], ["back", { name: "small.png", w: 1200, h: 800 }, [1200, 800]]];
  for (const [slot, pic, size] of rows) {
    await pick(page, '[data-pic-file="' + slot + '"]', [pic]);
    const s = await shop.storedWhen("tower", (x) => x.sigCard[slot] && x, slot + " stored");
    assert.match(s.sigCard[slot], new RegExp("^tower[a-z0-9]+-" + slot + "$"));
    assert.ok(s.sigCard[slot + "At"], slot + "'s time");
    assert.deepEqual(jpegSize(fs.readFileSync(blob(s.sigCard[slot]))), size, slot);
  }
  assert.equal(readSystem(shop, "annex").sigCard.front, undefined, "not on the job site's own record");
  await page.locator('[data-pic="front"] img.sigpic').waitFor();
  // The front shows before its save is through (both sides can wait on one background save); a
  // file picked for a slot still saving is not taken.
  for (const slot of ["front", "back"]) await page.locator(`[data-pic="${slot}"] .sigmsg`, { hasText: "Saving picture" }).waitFor({ state: "detached" });

  // Something that isn't a picture: said, and the slot keeps its picture.
  const first = readSystem(shop, "tower").sigCard.front;
  await pick(page, '[data-pic-file="front"]', [{ name: "card.png", text: "not a picture" }]);
  await page.locator('[data-pic="front"] .sigmsg', { hasText: "That file could not be opened as a picture." }).waitFor();
  assert.equal(readSystem(shop, "tower").sigCard.front, first);
  assert.ok(fs.existsSync(blob(first)));
  // A picture the program refuses: its sentence shown, the slot keeps its picture.
  await page.route("**/api/image?*", (route) => (route.request().method() === "PUT" ? route.fulfill({ status: 507, json: { error: "the disk is full" } }) : route.continue()));
  await pick(page, '[data-pic-file="front"]', [{ name: "later.png", w: 800, h: 600 }]);
  await page.locator('[data-pic="front"] .sigmsg', { hasText: "the disk is full" }).waitFor();
  await page.unroute("**/api/image?*");
  assert.equal(readSystem(shop, "tower").sigCard.front, first);
  assert.ok(fs.existsSync(blob(first)));

  // Replaced: the new picture in the slot, and the old file gone after it.
  await pick(page, '[data-pic-file="front"]', [{ name: "again.png", w: 900, h: 600 }]);
  const now = (await shop.storedWhen("tower", (x) => x.sigCard.front !== first && x, "the new front")).sigCard.front;
  assert.ok(fs.existsSync(blob(now)));
  await waitFor(() => !fs.existsSync(blob(first)), 20000, "the old front deleted");

  // A further card with its own pictures; removing it asks and deletes them.
  await page.click("#sigAddCard");
  await shop.storedWhen("tower", (x) => Array.isArray(x.sigCard.more) && x.sigCard.more.length === 1, "a second card");
  await page.locator('[data-pic-file="m0.back"]').waitFor({ state: "attached" });
  await pick(page, '[data-pic-file="m0.back"]', [{ name: "second.png", w: 400, h: 300 }]);
  const second = (await shop.storedWhen("tower", (x) => x.sigCard.more[0].back && x, "the second card's back")).sigCard.more[0].back;
  assert.match(second, /^tower[a-z0-9]+m0-back$/);
  await page.click("text=Remove card 2");
  await waitFor(() => page.dialogs.includes("Remove signature card 2 and its pictures?"), 10000, "the question");
  await shop.storedWhen("tower", (x) => !("more" in x.sigCard), "the second card removed");
  await waitFor(() => !fs.existsSync(blob(second)), 20000, "its picture deleted");
  assert.deepEqual(page.errors, []);
});

test("documents: a refused type among three files, the others attached and listed; a removed one is deleted", async (t) => {
  const shop = await keyShopOf(t, [rec("cafe", "Corner Cafe", { docs: [{ id: "cafe00-dold1", ext: "pdf", name: "old letter.pdf", size: 2048, type: "Old kind", added: "2025-01-01T10:00:00.000Z" }] })]);
  fs.mkdirSync(path.join(shop.dataDir, "documents"), { recursive: true });
  fs.writeFileSync(path.join(shop.dataDir, "documents", "cafe00-dold1.pdf"), "%PDF-1.4 old");
  const page = await tabPage(shop, "orders", "#orderChips");
  await openTab(page, "cafe", "sigcards");
  await page.locator("#sigDocs").waitFor();
  await page.selectOption("#sigDocType", "Authorization letter");
  await page.fill("#sigDocDesc", "Letter allowing <b>Ann</b> to pick up keys");
  await pick(page, "#sigDocFiles", [{ name: "deed.pdf", text: "%PDF-1.4 deed" }, { name: "setup.exe", text: "MZ" }, { name: "Notes.TXT", text: "hello" }]);
  await page.locator("#sigDocMsg", { hasText: "2 documents attached." }).waitFor();
  assert.deepEqual(await page.$$eval("#sigDocMsg p", (ps) => ps.map((p) => p.textContent)),
    ["2 documents attached.", "setup.exe: this file type can't be attached (use PDF, Word, Excel, a picture or an email file)"]);
  const s = await shop.storedWhen("cafe", (x) => x.docs.length === 3 && x, "two documents listed");
  const added = s.docs.slice(1);
  assert.deepEqual(added.map((d) => [d.name, d.ext, d.size, d.type, d.desc]),
    [["deed.pdf", "pdf", 13, "Authorization letter", "Letter allowing <b>Ann</b> to pick up keys"], ["Notes.TXT", "txt", 5, "Authorization letter", "Letter allowing <b>Ann</b> to pick up keys"]]);
  for (const d of added) {
    assert.match(d.id, /^cafe00-d[a-z0-9]{10,}$/);
    assert.ok(fs.existsSync(path.join(shop.dataDir, "documents", d.id + "." + d.ext)), d.name + " stored");
  }
  assert.equal(fs.readdirSync(path.join(shop.dataDir, "documents")).length, 3, "nothing of the refused file");
  // Newest first; the old one keeps its own type; names and texts shown as text.
  assert.deepEqual(await page.$$eval("#sigDocList tbody tr", (rs) => rs.map((r) => r.querySelector("td:nth-child(3) a").textContent)), ["Notes.TXT", "deed.pdf", "old letter.pdf"]);
  assert.equal(await page.locator('[data-doc="cafe00-dold1"] select').inputValue(), "Old kind");
  assert.equal(await page.locator('#sigDocList input[aria-label="Description"]').first().inputValue(), "Letter allowing <b>Ann</b> to pick up keys");

  // A file the program refuses: listed with its sentence, nothing added to the system.
  await page.route("**/api/doc?*", (route) => (route.request().method() === "PUT" ? route.fulfill({ status: 500, json: { error: "the disk is full" } }) : route.continue()));
  await pick(page, "#sigDocFiles", [{ name: "late.pdf", text: "%PDF-1.4 late" }]);
  await page.locator("#sigDocMsg", { hasText: "late.pdf: the disk is full" }).waitFor();
  assert.deepEqual(await page.$$eval("#sigDocMsg p", (ps) => ps.map((p) => p.textContent)), ["late.pdf: the disk is full"]);
  await page.unroute("**/api/doc?*");
  assert.equal(readSystem(shop, "cafe").docs.length, 3);

  await page.click('[data-doc="cafe00-dold1"] button:has-text("Remove")');
  await waitFor(() => page.dialogs.includes("Remove \"old letter.pdf\" from this system? The file will be deleted."), 10000, "the question");
  await shop.storedWhen("cafe", (x) => x.docs.length === 2 && !x.docs.some((d) => d.id === "cafe00-dold1"), "the entry removed");
  await waitFor(() => !fs.existsSync(path.join(shop.dataDir, "documents", "cafe00-dold1.pdf")), 20000, "its file deleted");
  assert.deepEqual(page.errors, []);
});
