// The key shop's Systems tab in a real browser against the real program: a system made in the
// form is there after a reload; a street changed on one system of a location changes on all of
// them; an expansion at the same address written another way joins its original's location as
// "Phase 2"; test keys go out and back in, and the 201st move drops the oldest; customer texts that
// look like markup stay text.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor } = require("./support.js");
const { keyShop: startKeyShop } = require("./keyshop.js");
const MK = require("../../shared/webui/logic.js");

const sys = (id, customer, more) => Object.assign({ id, customer, site: "", jobRef: "", platform: "schlage", cfg: { levels: 2, tmk: [] },
  mode: "manual", manualKeys: [], doors: [], issues: [], keyNames: {}, locked: false, created: "2026-01-01T00:00:00.000Z",
  updated: "2026-01-01T00:00:00.000Z" }, more);
const at = (addr1, zip) => ({ sigCard: { contact: { addr1, zip, city: "Springfield" } } });

// The key shop on the systems and work orders given, with the Systems tab's technicians.
async function keyShop(t, systems, orders) {
  const files = { "zuriredu/settings.json": { techs: ["Ann Lee", "Key Shop", "Bo"] } };
  for (const s of systems) files["systems/" + s.id + ".json"] = s;
  for (const o of orders || []) files["zuriredu/orders/" + o.id + ".json"] = o;
  const shop = await startKeyShop(t, files);
  const stored = (id) => JSON.parse(fs.readFileSync(path.join(shop.dataDir, "systems", id + ".json"), "utf8"));
  const storedWhen = (id, ok, what) => waitFor(() => {
    try {
      return ok(stored(id));
    } catch (e) {
      return false;
    }
  }, 15000, what);
  return Object.assign(shop, { stored, storedWhen });
}

async function opened(browser, url) {
  const { page } = await newPage(browser);
  page.dialogs = [];
  page.on("dialog", (d) => {
    page.dialogs.push(d.message());
    if (d.type() === "confirm" && page.refuse) d.dismiss();
    else d.accept(d.type() === "prompt" ? page.answer || "" : undefined);
  });
  await page.goto(url);
  await page.waitForFunction(() => typeof store !== "undefined" && store.loaded);
  return page;
}

test("Systems tab", { timeout: 180000 }, async (t) => {
  const tk200 = Array.from({ length: 200 }, (_, i) => ({ act: i % 2 ? "in" : "out", tech: "t" + i, at: "2026-01-01T00:00:00.000Z", order: "", by: "Key shop" }));
  const orders = [];
  for (let i = 1; i <= 27; i++) {
    orders.push({ id: "o26-" + (100 + i), no: "26-" + (100 + i), systemId: "works", status: "done", type: "Rekey", tech: "Ann Lee",
      created: "2026-02-" + String(i).padStart(2, "0") + "T12:00:00.000Z" });
  }
  Object.assign(orders[26], { moreTechs: ["Bo"], invoice: { no: "INV-9", total: 1250, lines: [{ text: "Rekey cylinder", qty: 3 }, { text: "Trip" , qty: 1 }] } });
  Object.assign(orders[25], { bitwell: true, keys: [{ symbol: "AA", qty: 2 }, { desc: "Mailbox key", qty: 1 }], invoice: { no: "INV-8", total: 999, void: { at: "x" } } });
  orders.push({ id: "o26-200", no: "26-200", systemId: "works", status: "cancel", created: "2026-03-01T00:00:00.000Z" });
  orders.push({ id: "o26-201", no: "26-201", systemId: "other", status: "done", created: "2026-03-01T00:00:00.000Z" });
  const shop = await keyShop(t, [
    sys("locA", "Harbor Foods", Object.assign({ site: "Plant", locId: "L1", locNo: 1, sysName: "Exterior" }, at("5 Dock Rd", "60601"))),
    sys("locB", "Harbor Foods", Object.assign({ site: "Plant", locId: "L1", locNo: 2, sysName: "Interior" }, at("5 Dock Rd", "60601"))),
    sys("orig", "Lakeview Apts", Object.assign({ site: "Tower" }, at("12 N. Main St.", "60601"))),
    sys("exp", "Lakeview Apts", Object.assign({ site: "Tower annex", expands: { id: "orig", at: "2026-01-02" } }, at("12 North Main Street", "60601-1234"))),
    sys("far", "Lakeview Apts", Object.assign({ site: "Other", expands: { id: "orig", at: "2026-01-02" } }, at("400 Elm Ave", "60601"))),
    sys("mast1", "Tower Mgmt", { site: "Tower", regNo: "T-1" }),
    sys("site1", "Shop One", { site: "Unit 1", keySys: "mast1", regNo: "T-1" }),
    sys("bt001", "Pine Apts", { site: "A", thirdParty: true, billTo: { name: "ACME  Property", terms: "due" } }),
    sys("bt002", "Oak Apts", { site: "B", thirdParty: true, billTo: { name: " acme property", terms: "net10" }, terms: "net15" }),
    sys("bt003", "Elm Apts", { site: "C", thirdParty: true, billTo: { name: "Other Co", terms: "due" } }),
    sys("gen06", "Generated Six", { mode: undefined, cfg: MK.newConfig(MK.defaultSpecs().schlage) }),
    sys("hand6", "Hand Six", { manualKeys: [{ symbol: "AA", level: "GM", parent: "", bitting: [1, 2, 3, 4, 5, 6] }] }),
    sys("works", "Work Order Co", { site: "Yard" }),
    sys("icsys", "Core Co", { platform: "m3", mode: undefined,
      cfg: Object.assign(MK.newConfig(MK.defaultSpecs().m3), { icMed: true, tmk: [2, 1, 5, 6, 3, 4], control: [0, 0, 0, 0, 0, 0], ctlKeys: [{ sym: "X" }], ctlMastered: true }) }),
    sys("tkeys", "Test Key Co", { site: "Depot", testKeys: { has: true, desc: "Hook 4", log: tk200 } }),
  ], orders);
  const page = await opened(shop.browser, shop.prog.url);

  await t.test("an expansion at the same address joins as Phase 2, another address stays alone", async () => {
    await shop.storedWhen("exp", (s) => s.locId && s.sysName === "Phase 2", "the expansion to join");
    await shop.storedWhen("orig", (s) => s.locId, "the original to get its location");
    const orig = shop.stored("orig"), exp = shop.stored("exp"), far = shop.stored("far");
    assert.deepEqual([orig.locId, orig.locNo, orig.sysName, exp.locNo], [exp.locId, 1, "Phase 1", 2]);
    assert.equal(far.locId, undefined);
    // The look-up lists the location once, under its first system.
    await page.fill("#sysFilter", "lakeview");
    await page.locator("#lookupHint", { hasText: "2 of" }).waitFor();
    assert.deepEqual(await page.locator("#lookupTable tbody tr").evaluateAll((rows) => rows.map((r) => r.dataset.row)), ["orig", "far"]);
    await page.click('tr[data-row="orig"] .rowOpen');
    await page.locator("#locBar", { hasText: "2 systems at Tower" }).waitFor();
    assert.deepEqual(await page.locator("#locBar .loctab b").allTextContents(), ["Phase 1", "Phase 2"]);
  });

  await t.test("a street changed on one system changes on all at its location", async () => {
    await page.click("#changeSys");
    await page.fill("#sysFilter", "harbor");
    await page.click('tr[data-row="locB"] .rowOpen');
    await page.locator("#sysHead", { hasText: "Interior" }).waitFor();
    // Typed key by key, as a person types: the page holds background redraws while someone types.
    await page.fill("#fAddr", "");
    await page.locator("#fAddr").pressSequentially("77 Pier Street");
    await page.press("#fAddr", "Tab");
    await shop.storedWhen("locA", (s) => s.sigCard.contact.addr1 === "77 Pier Street", "the other system of the location to follow");
    await shop.storedWhen("locB", (s) => s.sigCard.contact.addr1 === "77 Pier Street", "the changed system to be stored");
    assert.equal(shop.stored("orig").sigCard.contact.addr1, "12 N. Main St.", "another location is left alone");
  });

  await t.test("an additional system at the location, and renaming it", async () => {
    page.answer = "  Padlocks  ";
    page.dialogs.length = 0;
    assert.equal(await page.locator("#locBar .addSys").textContent(), "+ Additional system", "a sign every font has");
    await page.click("#locBar .addSys");
    await page.locator("#locBar .loctab b", { hasText: "Padlocks" }).waitFor();
    assert.equal(page.dialogs[0], "Additional key system at Plant.\n\nName this new system (e.g. Medeco - exterior doors, Interior offices, Padlocks):");
    const id = await page.evaluate(() => data.currentId);
    await shop.storedWhen(id, (r) => r.sysName === "Padlocks", "the new system to be stored");
    const n = shop.stored(id);
    assert.deepEqual([n.customer, n.site, n.locId, n.locNo, n.keySetup, n.fromZuriredu.additional, n.sigCard.contact.addr1],
      ["Harbor Foods", "Plant", "L1", 3, "pending", true, "77 Pier Street"]);
    assert.deepEqual(await page.locator("#locBar .loctab b").allTextContents(), ["Exterior", "Interior", "Padlocks"]);
    page.answer = "x".repeat(70);
    await page.click("#locRename");
    await shop.storedWhen(id, (r) => r.sysName === "x".repeat(60), "the name cut to 60 characters");
    page.answer = "";
  });

  await t.test("create a system, reload: it is there", async () => {
    await page.click("#formNewBtn");
    await page.fill("#fCustomer", "Cedar School");
    await page.fill("#fSite", "Gym");
    await page.fill("#fState", "il");
    await page.check("#fTax");
    await page.check("#fBillTo");
    await page.fill("#btName", "Harbor Mgmt");
    await page.selectOption("#fTerms", "net15");
    // Choosing a platform redraws the form: what was typed and ticked stays.
    await page.selectOption("#nsPlat", "schlage");
    await page.locator("#nsPins").waitFor();
    await page.selectOption("#nsPlat", "");
    await page.locator("#nsPins").waitFor({ state: "detached" });
    assert.deepEqual([await page.inputValue("#fCustomer"), await page.isChecked("#fTax"), await page.inputValue("#btName"), await page.inputValue("#fTerms")],
      ["Cedar School", true, "Harbor Mgmt", "net15"]);
    await page.click("#nsCreate");
    await page.locator("#sysHead", { hasText: "System: Cedar School" }).waitFor();
    const id = await page.evaluate(() => data.currentId);
    await shop.storedWhen(id, (s) => s.customer === "Cedar School", "the new system to be stored");
    const s = shop.stored(id);
    assert.deepEqual([s.site, s.keySetup, s.fromZuriredu.by, s.sigCard.contact.state], ["Gym", "pending", "Tessary Bitwell", "IL"]);
    assert.deepEqual([s.taxExempt, s.thirdParty, s.billTo, s.terms], [true, true, { name: "Harbor Mgmt", terms: "net15" }, undefined]);
    await page.reload();
    await page.waitForFunction(() => typeof store !== "undefined" && store.loaded);
    await page.fill("#sysFilter", "cedar gym");
    await page.locator(`tr[data-row="${id}"]`).waitFor();
  });

  await t.test("test keys go out and back in; the 201st move drops the oldest", async () => {
    await page.fill("#sysFilter", "test key co");
    await page.click('tr[data-row="tkeys"] .rowOpen');
    await page.locator("#tkTech option", { hasText: "Ann Lee" }).waitFor({ state: "attached" });
    assert.deepEqual(await page.locator("#tkTech option").allTextContents(), ["- Technician -", "Ann Lee", "Bo"]);
    await page.click(".testkeys .tkOut");
    await page.locator(".testkeys", { hasText: "Pick the technician taking the test keys." }).waitFor();
    await page.selectOption("#tkTech", "Ann Lee");
    await page.fill("#tkOrder", "26-100");
    await page.click(".testkeys .tkOut");
    await page.locator(".testkeys .tkstate", { hasText: "Signed out to Ann Lee" }).waitFor();
    let s = await shop.storedWhen("tkeys", (r) => r.testKeys.out, "the sign-out to be stored").then(() => shop.stored("tkeys"));
    assert.deepEqual([s.testKeys.out.tech, s.testKeys.out.order, s.testKeys.out.by], ["Ann Lee", "26-100", "Key shop"]);
    assert.equal(s.testKeys.log.length, 200);
    assert.equal(s.testKeys.log[0].tech, "t1", "the oldest move was dropped");
    await page.click(".testkeys .tkIn");
    await shop.storedWhen("tkeys", (r) => !r.testKeys.out, "the sign-in to be stored");
    s = shop.stored("tkeys");
    assert.deepEqual([s.testKeys.log.length, s.testKeys.log[0].tech, s.testKeys.log[199].act, s.testKeys.log[199].tech], [200, "t2", "in", "Ann Lee"]);
    await page.locator(".testkeys .tkstate", { hasText: "In the key shop" }).waitFor();
  });

  await t.test("a change to a master key system reaches its job sites at once", async () => {
    await page.click("#changeSys");
    await page.fill("#sysFilter", "tower mgmt");
    await page.fill('tr[data-row="mast1"] .rowReg', "");
    await page.locator('tr[data-row="mast1"] .rowReg').pressSequentially("T-2");
    await page.press('tr[data-row="mast1"] .rowReg', "Tab");
    await shop.storedWhen("site1", (r) => r.regNo === "T-2", "the job site to follow");
    await shop.storedWhen("mast1", (r) => r.regNo === "T-2", "the master to be stored");
    assert.equal(shop.stored("site1").updated, shop.stored("mast1").updated);
  });

  await t.test("terms of a record billed elsewhere go on every job site of the company", async () => {
    await page.fill("#sysFilter", "pine apts");
    await page.click('tr[data-row="bt001"] .rowOpen');
    await page.locator("#grpCustomer", { hasText: "Set by the Bill To company ACME  Property" }).waitFor();
    await page.selectOption("#fTerms", "net30");
    await page.locator("#toasts", { hasText: "ACME  Property terms: Net 30 - on all 2 of its job sites." }).waitFor();
    await shop.storedWhen("bt002", (r) => r.billTo.terms === "net30", "the other job site to take the terms");
    await shop.storedWhen("bt001", (r) => r.billTo.terms === "net30", "the changed record to be stored");
    const [a, b, c] = ["bt001", "bt002", "bt003"].map(shop.stored);
    assert.deepEqual([a.billTo.terms, b.terms, c.billTo.terms], ["net30", undefined, "due"]);
    await page.click("#changeSys");
  });

  await t.test("platform changes that would lose keys are asked or refused", async () => {
    const cases = [
      { id: "gen06", to: "kwikset_titan", refuse: true, said: "Switching to Kwikset resets this system's bitting setup. Continue?" },
      { id: "hand6", to: "best_a2", said: "" },
    ];
    for (const c of cases) {
      page.dialogs.length = 0;
      page.refuse = !!c.refuse;
      await page.fill("#sysFilter", shop.stored(c.id).customer);
      await page.selectOption(`tr[data-row="${c.id}"] .rowPlat`, c.to);
      if (c.said) await waitFor(() => page.dialogs.includes(c.said), 5000, "the question");
      else await page.locator("#toasts", { hasText: "This system has hand-entered keys for Schlage Classic. BEST SFIC (A2) uses a different number of cuts, so the platform can't be changed." }).waitFor();
      assert.equal(await page.inputValue(`tr[data-row="${c.id}"] .rowPlat`), "schlage", c.id);
      assert.equal(await page.evaluate((id) => sysById(id).platform, c.id), "schlage", c.id);
    }
    page.refuse = false;
  });

  await t.test("Enter in the look-up opens the first match, or a new system for the typed name", async () => {
    await page.fill("#sysFilter", "");
    await page.locator("#sysFilter").pressSequentially("oak apts");
    await page.press("#sysFilter", "Enter");
    await page.locator("#sysHead", { hasText: "System: Oak Apts" }).waitFor();
    assert.equal(await page.evaluate(() => document.activeElement.id), "fCustomer");
    await page.click("#changeSys");
    await page.locator("#sysFilter").pressSequentially("Nobody Here");
    await page.press("#sysFilter", "Enter");
    await page.locator("#sysHead", { hasText: "New system" }).waitFor();
    assert.equal(await page.inputValue("#fCustomer"), "Nobody Here");
    await page.click("#lookBack");
  });

  await t.test("the top search: arrows wrap, Enter opens, Escape closes", async () => {
    await page.click("#sysSearch");
    await page.locator("#sysSearch").pressSequentially("harbor foods");
    const hi = () => page.locator("#sysList li.hi b").textContent();
    assert.match(await hi(), /Exterior/);
    for (const [key, want] of [["ArrowUp", /x{60}/], ["ArrowDown", /Exterior/], ["ArrowDown", /Interior/]]) {
      await page.press("#sysSearch", key);
      assert.match(await hi(), want, key);
    }
    await page.press("#sysSearch", "Enter");
    await page.locator("#sysHead", { hasText: "Harbor Foods \u2014 Interior" }).waitFor();
    assert.equal(await page.locator("#sysList").isHidden(), true);
    assert.equal(await page.getAttribute("#sysSearch", "placeholder"), "Harbor Foods \u2014 Plant \u2014 Interior");
  });

  await t.test("documents: the files that may be attached are stored, the others are named", async () => {
    await page.setInputFiles("#fDocFile", [
      { name: "deed.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 deed") },
      { name: "setup.exe", mimeType: "application/octet-stream", buffer: Buffer.from("MZ") },
    ]);
    await page.locator("#docNote", { hasText: "1 document attached (Other). setup.exe: this file type can't be attached" }).waitFor();
    await shop.storedWhen("locB", (r) => Array.isArray(r.docs) && r.docs.length === 1, "the document entry to be stored");
    const d = shop.stored("locB").docs[0];
    assert.deepEqual([d.name, d.ext, d.type, d.size], ["deed.pdf", "pdf", "Other", 13]);
    assert.match(d.id, /^locb00-d[a-z0-9]+$/);
    const body = await page.evaluate(async (q) => (await api("/api/doc?" + q)).text(), "id=" + d.id + "&ext=pdf");
    assert.equal(body, "%PDF-1.4 deed");
  });

  await t.test("Delete: a master with job sites is refused; a customer is removed after asking", async () => {
    await page.click("#changeSys");
    page.dialogs.length = 0;
    await page.fill("#sysFilter", "tower mgmt");
    await page.click('tr[data-row="mast1"] .rowDel');
    await waitFor(() => page.dialogs.length === 1, 5000, "the refusal");
    assert.equal(page.dialogs[0], "Tower is the master key system for 1 other job site:\n\n  Shop One - Unit 1\n\nTake them off it (or delete them) first.");
    assert.ok(fs.existsSync(path.join(shop.dataDir, "systems", "mast1.json")));
    await page.fill("#sysFilter", "generated six");
    await page.click('tr[data-row="gen06"] .rowDel');
    await waitFor(() => page.dialogs.length === 2, 5000, "the question");
    assert.equal(page.dialogs[1], 'Delete "Generated Six" and all its keying records? A daily backup is kept in the app data folder.');
    await waitFor(() => !fs.existsSync(path.join(shop.dataDir, "systems", "gen06.json")), 15000, "the record to go");

    // A delete that meets a change made on another computer brings the record back with its
    // document; the next delete takes the document too.
    const doc = { id: "hand600-dkeep0001", ext: "pdf", name: "keep.pdf", size: 9, type: "Other", desc: "", added: "2026-01-01" };
    const docBody = () => page.evaluate(async (q) => {
      const res = await api("/api/doc?" + q);
      return res.ok ? res.text() : res.status;
    }, "id=" + doc.id + "&ext=pdf");
    await page.evaluate(async (d) => {
      await fetch("/api/doc?id=" + d.id + "&ext=pdf", { method: "PUT", body: "%PDF keep", headers: { "X-WDL": "1" } });
      const s = sysById("hand6");
      s.docs = [d];
      touch(s);
    }, doc);
    await shop.storedWhen("hand6", (r) => Array.isArray(r.docs) && r.docs.length === 1, "the document entry to be stored");
    await waitFor(async () => (await page.evaluate(() => saveStateText())) === "Saved", 10000, "the save");
    await page.evaluate(async () => {
      const cur = await (await api("/api/system?id=hand6")).json();
      await api("/api/system?id=hand6", { method: "PUT", body: { rev: cur.rev, data: Object.assign({}, cur.data, { site: "Changed elsewhere" }) } });
      deleteCustomer(sysById("hand6"));
    });
    await page.locator(".toast.bad", { hasText: "Hand Six (not deleted)" }).waitFor({ timeout: 15000 });
    assert.equal(shop.stored("hand6").site, "Changed elsewhere");
    assert.equal(await docBody(), "%PDF keep");
    await page.evaluate(() => deleteCustomer(sysById("hand6")));
    await waitFor(() => !fs.existsSync(path.join(shop.dataDir, "systems", "hand6.json")), 15000, "the record to go");
    await waitFor(async () => (await docBody()) === 404, 10000, "the document to go with it");
  });

  await t.test("the work orders card: newest first, 25 at first, cancelled ones when ticked", async () => {
    await page.fill("#sysFilter", "work order co");
    await page.click('tr[data-row="works"] .rowOpen');
    const card = page.locator("#woCard");
    await card.locator("h3", { hasText: "Work orders (28 on file)" }).waitFor();
    const rows = card.locator("tbody tr");
    assert.equal(await rows.count(), 25);
    assert.deepEqual(await rows.nth(0).locator("td").allTextContents().then((c) => [c[0], c[3], c[5], c[6]]),
      ["#26-127", "Ann Lee, Bo", "Rekey cylinder x3, Trip", "INV-9 $12.50"]);
    assert.deepEqual(await rows.nth(1).locator("td").allTextContents().then((c) => [c[0], c[3], c[5], c[6]]),
      ["#26-126", "Key shop", "AA x2, Mailbox key", "INV-8 void"]);
    assert.equal(await card.locator(".note").textContent(), "27 work orders \u00b7 1 invoiced, $12.50 in all.");
    await page.check("#woCancelled");
    await page.click("#woAll");
    await card.locator("tbody tr", { hasText: "#26-200" }).waitFor();
    assert.equal(await rows.count(), 28);
    await page.click("#changeSys");
  });

  await t.test("a change keeps the interchangeable-core control key the one the top master key gives", async () => {
    await page.fill("#sysFilter", "core co");
    // The top master key changed elsewhere in the app (the Bitting tab); the next change brings the control key along.
    await page.evaluate(() => {
      sysById("icsys").cfg.tmk = [2, 1, 6, 6, 3, 4];
      sysById("icsys").cfg.ctlKeys = [{ sym: "Y" }];
    });
    await page.fill('tr[data-row="icsys"] .rowKw', "");
    await page.locator('tr[data-row="icsys"] .rowKw').pressSequentially("CE");
    await page.press('tr[data-row="icsys"] .rowKw', "Tab");
    await shop.storedWhen("icsys", (r) => r.keyway === "CE", "the change to be stored");
    const cfg = shop.stored("icsys").cfg;
    assert.deepEqual([cfg.control, cfg.ctlKeys, cfg.ctlMastered, cfg.icMed], [[2, 1, 3, 3, 3, 4], undefined, undefined, true]);
  });

  await t.test("customer and site that look like markup stay text", async () => {
    const evil = "<img src=x onerror=window.__pwned=1>";
    await page.click("#newSystem");
    await page.fill("#fCustomer", evil);
    await page.fill("#fSite", evil + " site");
    await page.click("#nsCreate");
    await page.locator("#sysHead", { hasText: "System: " + evil }).waitFor();
    await page.click("#changeSys");
    await page.fill("#sysFilter", "onerror");
    await page.locator("#lookupTable b", { hasText: evil }).waitFor();
    await page.click("#sysSearch");
    await page.locator("#sysList li b", { hasText: evil }).first().waitFor();
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator("main img, #sysList img").count(), 0);
  });

  assert.deepEqual(page.errors, []);
});
