// The key shop's "📞 New call" in a real browser against the real program: a new customer's call
// saved as a customer only or waiting for keys, a key order on a restricted system held until the
// caller is verified, the key shop as technician sending the order to itself, a new customer put
// on a master by its Registration #, a number taken meanwhile, and the saved call on the dispatch
// program's board.
// Env: MASTERKEY_PROGRAM and ZURIREDU_PROGRAM (the programs).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { keyShop, keyShopBesideOffice, firstNumberTaken, tabPage } = require("./keyshop.js");
const { newPage, waitFor } = require("./support.js");

const KEY_ORDER = "Key order - duplicate keys";
const GEN_CFG = {
  levels: 3, step: 2, tmk: [2, 9, 4, 4, 4, 6], side: "", coreType: "", angles: ["", "", "", "", "", ""],
  roles: ["M", "M", "C", "C", "C", "C"], progressions: [[0, 4, 6, 8], [1, 3, 5, 7], [0, 2, 6, 8], [0, 2, 6, 8], [0, 2, 6, 8], [0, 2, 4, 8]],
  caps: { G: 0, M: 2, C: 3 }, skipWeak: false, weakRule: 2,
};

// A restricted system with authorized names and a master with a job site, billed to a company.
function fixtureFiles() {
  const systems = {
    vault: { id: "vault", customer: "Vault Co", site: "Main", regNo: "R-77", platform: "schlage", cfg: GEN_CFG, keyNames: {}, doors: [], custType: "Commercial",
      sigCard: { authorized: "Ann Smith\nBob Jones" }, updated: "2026-03-01T00:00:00.000Z" },
    tower: { id: "tower", customer: "Tower", site: "HQ", regNo: "T-1", platform: "schlage", cfg: GEN_CFG, custType: "Commercial", thirdParty: true, billToId: "ab",
      billTo: { name: "ACME Property Mgmt", terms: "net30" },
      sigCard: { authorized: "Tess Tower", contact: { name: "Tom Hale", addr1: "1 Main St", city: "Austin", phones: [{ type: "Mobile", num: "" }, { type: "Office", num: "(512) 555-0100" }] } } },
    annex: { id: "annex", customer: "Tower", site: "Annex", keySys: "tower", regNo: "T-1", platform: "schlage", custType: "Commercial", sigCard: { notRequired: true } },
    lab: { id: "lab", customer: "Lab Works", platform: "schlage", cfg: GEN_CFG, custType: "Commercial", keyNames: { AA: "Grand <master>" }, doors: [{ symbol: "AA1" }],
      issues: [{ symbol: "AA", qty: 2 }], sigCard: { notRequired: true } },
    wait: { id: "wait", customer: "Wait Inn", keySetup: "pending", custType: "Commercial", sigCard: { notRequired: true } },
    depot: { id: "depot", customer: "Depot Yard", platform: "schlage", custType: "Commercial", poRequired: true, sigCard: { notRequired: true } },
  };
  const files = {};
  for (const [id, s] of Object.entries(systems)) files["systems/" + id + ".json"] = s;
  return files;
}

const readJSON = (dir, ...p) => JSON.parse(fs.readFileSync(path.join(dir, ...p), "utf8"));
const ordersIn = (dir) => (fs.existsSync(path.join(dir, "zuriredu", "orders")) ? fs.readdirSync(path.join(dir, "zuriredu", "orders")) : []);

// Steps on the call screen of `page`.
function callSteps(page) {
  const m = (sel, opts) => page.locator("#newCall " + sel, opts);
  return {
    async open() {
      await page.click('#tabs button[data-tab="orders"]');
      await page.click("#woCall");
      await m('input[name="custLook"]').waitFor();
    },
    async newCustomer(name, more) {
      await m('input[name="custLook"]').fill(name);
      await m(".lookresults li.lookrow", { hasText: "+ New customer" }).last().click();
      await m('input[name="cust.name"]').waitFor();
      await m('select[name="cust.custType"]').selectOption("Commercial");
      for (const [k, v] of Object.entries(more || {})) await m('input[name="cust.' + k + '"]').fill(v);
    },
    async onFile(text, row) {
      await m('input[name="custLook"]').fill(text);
      await page.locator("#newCall .lookresults li.lookrow", { hasText: row }).first().click();
    },
    async details(type, caller, keys) {
      await m('input[name="caller.name"]').fill(caller);
      await m('select[name="type"]').selectOption(type);
      for (const [i, sym] of (keys || []).entries()) {
        if (i) await page.click('#newCall button:has-text("+ Add key")');
        await m('input[name="key.symbol' + i + '"]').fill(sym);
      }
    },
    save: (words) => page.click('#newCall button:has-text("' + (words || "Save call") + '")'),
    m,
  };
}

test("new calls in the key shop: customer only or waiting for keys, the restricted check, the key shop as technician, a master's Registration #", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "orders", "#orderChips");
  // The first number claimed gets an order of its own meanwhile, as another computer's would.
  const claimed = await firstNumberTaken(page, shop);
  const order = (no) => readJSON(shop.dataDir, "zuriredu", "orders", "o" + no + ".json");
  const sysOf = (o) => readJSON(shop.dataDir, "systems", o.systemId + ".json");
  const toast = (text) => page.locator("#toasts .toast", { hasText: text }).waitFor({ timeout: 15000 });
  const call = callSteps(page);

  // A lockout for a new customer: a customer only, on the office's board; the number taken
  // meanwhile gave the next one.
  await call.open();
  await call.newCustomer("Harbor <b>Inn</b>", { phone0: "512 555 0142", state: "tx" });
  assert.equal(await call.m('input[name="cust.sigNeed"]').isChecked(), true, "a signature card is required unless unticked");
  assert.equal(await call.m('button:has-text("+ technician")').count(), 0);
  await call.details("Lockout", "Hal");
  await call.save();
  await waitFor(() => claimed.length === 2, 15000, "a second number");
  await toast("Call #" + claimed[1] + " saved - it's on Tessary Zuriredu's board. New customer Harbor <b>Inn</b> added to the customer list.");
  assert.equal(order(claimed[0]).type, "Lockout", "the other computer's order is untouched");
  const lock = order(claimed[1]);
  assert.deepEqual([lock.no, lock.status, lock.takenBy, lock.newCust, lock.bitwell, lock.history.map((h) => h.status + "|" + h.by + "|" + h.note)],
    [claimed[1], "new", "Key shop", false, false, ["new|Key shop|Call taken in the key shop"]]);
  assert.deepEqual(lock.cust, {});
  const inn = await waitFor(() => fs.existsSync(path.join(shop.dataDir, "systems", lock.createdSystem + ".json")) && sysOf(lock), 15000, "the new customer");
  assert.deepEqual([inn.customer, inn.keySetup, inn.fromZuriredu.order, inn.fromZuriredu.by, inn.sigCard.notRequired, inn.sigCard.contact.state, inn.sigCard.contact.phones],
    ["Harbor <b>Inn</b>", "none", claimed[1], "Key shop", undefined, "TX", [{ type: "Office", num: "(512)555-0142" }, { type: "Mobile", num: "" }, { type: "After hours", num: "" }]]);

  // A key order on the restricted system: refused until the caller is verified, nothing written.
  const before = ordersIn(shop.dataDir).length;
  assert.equal(await page.locator("#orderChips").isVisible(), true, "back on the list");
  await call.open();
  await call.m('input[name="custLook"]').fill("Nobody <i>here</i>");
  assert.equal(await call.m("#callNoMatch").textContent(), "No customer matches \"Nobody <i>here</i>\".");
  await call.onFile("Vault", "Vault Co");
  const info = await call.m("#callCustInfo div").allTextContents();
  assert.match(info[1], /^Lock system: \S/);
  assert.deepEqual(info.filter((l) => !l.startsWith("Lock system")), ["Registration #: R-77", "Signature card: not on file", "Authorized: Ann Smith, Bob Jones"]);
  await call.details(KEY_ORDER, "Ann Smith", ["AA"]);
  assert.deepEqual(await call.m("#callAuthorized option").evaluateAll((os) => os.map((o) => o.value)), ["Ann Smith", "Bob Jones"]);
  const offered = await call.m("#callSyms option").evaluateAll((os) => os.map((o) => o.value));
  assert.ok(offered.includes("AA") && offered.includes("AA1"), "the system's keys offered: " + offered.slice(0, 5));
  await call.save();
  await call.m(".callerr").waitFor();
  assert.equal(await call.m(".callerr").textContent(), "Restricted system: verify the caller's identity (ID / authorization) and tick \"Caller's identity verified\" before placing the key order.");
  assert.equal(claimed.length, 2, "no number claimed");
  assert.equal(ordersIn(shop.dataDir).length, before, "nothing written");
  // The key shop as technician offers the send to itself; the saved order opens on its page.
  await call.m('select[name="tech"]').selectOption({ label: "Key shop" });
  await call.m('input[name="verified"]').check();
  await call.save("Save & send to key shop");
  await page.locator("#woHead").waitFor();
  const sent = order(claimed[2]);
  assert.deepEqual([sent.status, sent.bitwell, sent.tech, sent.verified, sent.verifyNote, sent.delivery, sent.keys],
    ["sent", true, "", true, "ID / authorization checked by the key shop", "Customer pickup", [{ symbol: "AA", qty: 1, desc: "", note: "" }]]);
  assert.deepEqual(sent.history.map((h) => h.status + "|" + h.note), ["sent|Call taken in the key shop"]);
  assert.match(await page.locator("#woHead").textContent(), new RegExp("^Work order #" + claimed[2]));

  // A key order for a new customer: waiting for keys. A Registration # of a master: on its keys,
  // billed to its company, without the key set-up choice or the BILL TO tick.
  const rows = [
    [{ name: "Rail Yard" }, (s) => s.keySetup === "pending" && !s.keySys, "its keys are waiting to be set up."],
    [{ name: "Tower Garage", regNo: "t-1" }, (s) => s.keySys === "tower" && s.billToId === "ab" && s.billTo.name === "ACME Property Mgmt" && s.keyAttached.to === "tower", "to the customer list."],
    // Billed to a company on file (any case and blanks): its id and its terms; a new company a new id.
    [{ name: "Tower Lofts", bt: " acme property MGMT" }, (s) => s.billToId === "ab" && s.billTo.terms === "net30" && !("terms" in s), "its keys are waiting to be set up."],
    [{ name: "Elm Flats", bt: "Elm Owners" }, (s) => /^b./.test(s.billToId) && s.billToId !== "ab" && s.billTo.terms === "due", "its keys are waiting to be set up."],
  ];
  for (const [cust, ok, tail] of rows) {
    await call.open();
    await call.newCustomer(cust.name, cust.regNo ? { regNo: cust.regNo } : {});
    if (cust.regNo) {
      assert.equal(await call.m("#callRegNote").textContent(), "Attaches to the master key system of Tower - HQ");
      assert.equal(await call.m("#callKeySetup").isHidden(), true);
      assert.equal(await call.m('input[name="cust.thirdParty"]').isHidden(), true);
      await call.m('textarea[name="cust.authorized"]').fill("Gary Garage");
    }
    if (cust.bt) {
      await call.m('input[name="cust.thirdParty"]').check();
      await call.m('input[name="bt_name"]').fill(cust.bt);
    }
    await call.details(KEY_ORDER, "Val", ["AA"]);
    await call.m('input[name="verified"]').check();
    await call.save();
    await page.locator("#woHead").waitFor();
    await toast("New customer " + cust.name + " added" + (tail.startsWith("to") ? " " : " - ") + tail);
    const o = order(claimed.at(-1));
    const s = await waitFor(() => fs.existsSync(path.join(shop.dataDir, "systems", o.createdSystem + ".json")) && sysOf(o), 15000, cust.name);
    assert.ok(ok(s), cust.name + ": " + JSON.stringify(s));
    assert.equal(o.verifyNote, undefined, "a new customer's caller isn't checked against a card");
  }
  // The names typed for the job site are on the master's card, offered on calls for its other sites.
  await waitFor(() => readJSON(shop.dataDir, "systems", "tower.json").sigCard.authorized === "Tess Tower\nGary Garage", 15000, "the name on the master's card");
  await call.open();
  await call.onFile("Annex", "Tower");
  assert.deepEqual(await call.m("#callAuthorized option").evaluateAll((os) => os.map((o) => o.value)), ["Tess Tower", "Gary Garage"]);
  // A customer on file's notes are saved on it at once.
  await call.m("#callCustNotes").fill("Gate code <9>");
  await call.m("#callCustNotes").dispatchEvent("change");
  await call.m("#callNotesSaved", { hasText: "\u2713 Saved" }).waitFor();
  assert.equal(readJSON(shop.dataDir, "systems", "annex.json").custNotes, "Gate code <9>");
  assert.deepEqual(page.errors, []);
});

// The key shop's own words on the shared call screen, and the boxes a save needs marked: the PO
// box only for a customer that requires a PO, on file or ticked on the new customer.
test("the call screen in the key shop's words: a found customer's row, its labels, the new customer row's note, the needed boxes", async (t) => {
  const open = { id: "o26-9", no: "26-9", type: "Lock repair", status: "scheduled", systemId: "depot", created: "2026-12-01T10:00:00.000Z" };
  const shop = await keyShop(t, Object.assign(fixtureFiles(), { "zuriredu/orders/o26-9.json": open, "zuriredu/settings.json": { techs: ["Cy <Tech>"], sales: ["Sam", "Lee"] } }));
  const page = await tabPage(shop, "orders", "#orderChips");
  const call = callSteps(page);
  const labels = (card) => call.m(card + " label.field > span:first-child").allTextContents();
  const poMarked = async () => (await call.m('label.field:has(input[name="po"]) .need').count()) === 1;
  await call.open();
  // A found customer's row: who, where, its Registration #, whom it is billed to, contact, address, first phone.
  await call.m('input[name="custLook"]').fill("Tom Hale");
  assert.equal(await call.m(".lookresults li.lookrow").first().textContent(),
    "Tower \u00b7 HQ \u00b7 Reg T-1 \u00b7 Bill to ACME Property Mgmt \u00b7 Tom Hale \u00b7 1 Main St, Austin \u00b7 (512) 555-0100");
  await call.m('input[name="custLook"]').fill("Nobody Yet");
  assert.equal(await call.m(".lookresults li.lookrow").last().textContent(), "+ New customer Nobody Yet (Not on file - add them from this call)");
  await call.m(".lookresults li.lookrow", { hasText: "+ New customer" }).click();
  assert.deepEqual(await labels(".newcust"), ["Customer / business (needed)", "Site / building", "\u{1F3F7} Customer type (needed)", "Street address", "City",
    "State", "ZIP", "Contact person", "Email", "Phone", "Registration #", "Net (payment terms)", "People allowed to order keys", "Customer notes"]);
  assert.deepEqual((await call.m(".newcust label.check").allTextContents()).map((l) => l.trim()), ["Requires a signature card", "PO # required", "Tax exempt", "BILL TO:",
    "Customer only - no key system yet", "Key system - the keys are set up here in the key shop"]);
  assert.deepEqual(await labels(".callcaller"), ["Caller name (needed)", "Call-back phone", "Title / relationship"]);
  const details = await labels(".calldetails");
  assert.ok(details.includes("Notes / problem description") && details.includes("PO / job #"), details.join(" | "));
  assert.equal(await call.m('select[name="type"] option').first().textContent(), "Please select call type");
  // Needed for a customer that requires a PO: the new customer's tick, or the one on file.
  const rows = [
    ["new customer, no tick", async () => {}, false],
    ["new customer, PO # required ticked", () => call.m('input[name="cust.poRequired"]').check(), true],
    ["on file, requires a PO", async () => {
      await call.m('button:has-text("Find existing customer")').click();
      assert.equal(page.dialogs.at(-1), "Throw away the new customer typed in on this call?");
      await call.onFile("Depot", "Depot Yard");
    }, true],
    ["on file, no PO needed", async () => {
      await call.m('button:has-text("Change customer")').click();
      await call.onFile("Vault", "Vault Co");
    }, false],
  ];
  for (const [what, step, marked] of rows) {
    await step();
    assert.equal(await poMarked(), marked, what);
  }
  // A customer on file: its open calls, and its type saved on it at once.
  await call.m('button:has-text("Change customer")').click();
  await call.onFile("Depot", "Depot Yard");
  assert.equal(await call.m(".othercalls").textContent(), "Open calls for this customer: #26-9 Lock repair (Scheduled)");
  await call.m('select[name="custType"]').selectOption("Government");
  await page.locator("#toasts .toast", { hasText: "Depot Yard is a Government customer now." }).waitFor();
  await waitFor(() => readJSON(shop.dataDir, "systems", "depot.json").custType === "Government", 15000, "the type stored");
  // Sent to a technician: dispatched, with the taking and the send in its history.
  await call.details("Lock repair", "Ann");
  await call.m('input[name="po"]').fill("PO-7");
  await call.m('select[name="tech"]').selectOption("Cy <Tech>");
  // Several sales people, as on the key shop's quotes and invoices.
  await call.m('#ncSales select[data-sales="0"]').selectOption("Sam");
  await call.m("#ncSalesAdd").click();
  await call.m('#ncSales select[data-sales="1"]').selectOption("Lee");
  await call.save("Save & send to technician");
  const said = await page.locator("#toasts .toast", { hasText: "sent to Cy <Tech>'s phone." }).textContent({ timeout: 15000 });
  const no = said.match(/^Call #(\S+) saved/)[1];
  const o = readJSON(shop.dataDir, "zuriredu", "orders", "o" + no + ".json");
  assert.deepEqual([o.status, o.tech, o.bitwell, o.po, o.custType, o.takenBy, o.history.map((x) => x.status + "|" + x.by + "|" + x.note)],
    ["dispatched", "Cy <Tech>", false, "PO-7", "Government", "Key shop", ["new|Key shop|Call taken in the key shop", "dispatched|Key shop|Sent to Cy <Tech>"]]);
  assert.deepEqual(o.sales, ["Sam", "Lee"]);
  // What a key row's symbol is: a key here with its name and how many were cut, one not used at
  // this location, one not in the system, or any symbol of a customer whose keys aren't set up.
  const keyRows = [
    ["Lab Works", "aa", ["AA", "\u26a0 not used at this location", "Grand <master>", "2"]],
    ["Lab Works", "AA1", ["AA1", "", "", "0"]],
    ["Lab Works", "ZZ9", ["ZZ9", "Not a key in this system", "", ""]],
    ["Wait Inn", "AA", ["AA", "Keys not set up yet - the key shop will check this symbol", "", ""]],
  ];
  // A new call for the key rows.
  await call.open();
  await call.onFile("Vault", "Vault Co");
  for (const [customer, typed, want] of keyRows) {
    await call.m('button:has-text("Change customer")').click();
    await call.onFile(customer, customer);
    await call.m('select[name="type"]').selectOption(KEY_ORDER);
    await call.m('input[name="key.symbol0"]').fill(typed);
    await call.m('input[name="key.symbol0"]').dispatchEvent("change");
    const row = call.m("tr.keyrow").first();
    const cells = await row.locator("td").allTextContents();
    assert.deepEqual([await call.m('input[name="key.symbol0"]').inputValue(), await row.locator(".keymark").textContent(), cells[2], cells[3]], want, customer + " " + typed);
  }
  assert.deepEqual(page.errors, []);
});

// Every number claimed is taken by another computer before the order is written: six numbers,
// then the call stays on screen as typed, nothing of it written over anyone's order.
test("six numbers taken meanwhile: the call is not saved, says so and keeps what was typed", async (t) => {
  const shop = await keyShop(t, fixtureFiles());
  const page = await tabPage(shop, "orders", "#orderChips");
  const claimed = await firstNumberTaken(page, shop, Infinity);
  const call = callSteps(page);
  await call.open();
  await call.onFile("Annex", "Tower");
  await call.details("Lock repair", "Ann <Lee>");
  await call.save();
  await call.m(".callerr", { hasText: "work order numbers keep being taken on another computer - try again" }).waitFor({ timeout: 15000 });
  assert.equal(claimed.length, 6);
  assert.deepEqual(ordersIn(shop.dataDir).map((f) => readJSON(shop.dataDir, "zuriredu", "orders", f).type), Array(6).fill("Lockout"), "the other computer's orders only");
  assert.deepEqual([await call.m('input[name="caller.name"]').inputValue(), await call.m('select[name="type"]').inputValue()], ["Ann <Lee>", "Lock repair"]);
  assert.deepEqual(page.errors, []);
});

test("a call saved in the key shop is on the dispatch program's board", async (t) => {
  const PW = "newcall-pw-1";
  const { dataDir, browser, desk, prog } = await keyShopBesideOffice(t, "ks-newcall-", PW, fixtureFiles());
  const { page } = await newPage(browser);
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  page.on("dialog", (d) => d.accept());
  await page.goto(prog.url);
  await page.waitForFunction(() => store.loaded);
  const call = callSteps(page);
  await call.open();
  await call.onFile("Annex", "Tower");
  await call.details("Lock repair", "Ann");
  await call.save();
  await page.locator("#toasts .toast", { hasText: "- it's on Tessary Zuriredu's board." }).waitFor({ timeout: 15000 });
  const [file] = ordersIn(dataDir);
  const o = readJSON(dataDir, "zuriredu", "orders", file);
  assert.match(o.no, /^\d{2}-\d+$/, "a work order number of the office's series");
  await desk.reload();
  await desk.waitForFunction(() => typeof shell !== "undefined" && !document.body.classList.contains("locked"));
  await desk.locator('.bcard[data-id="' + o.id + '"]').waitFor({ timeout: 20000 });
  assert.deepEqual(page.errors, []);
});
