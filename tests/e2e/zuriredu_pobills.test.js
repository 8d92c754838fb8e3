// Purchase orders and their bills, receipts, work orders and quotes against the real dispatch
// program: importing a PO's parts into a bill with a changed cost, the PO # typed on a bill,
// "🧾 Post to bills", "🔗 Link to bill" taking the flag off a received PO, linking a PO and a
// work order from either side, a new PO for a work order and one made from a quote. Every change
// is read back from the program's files.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, dispatchWithBrowser, signInOffice, waitFor, fakeSender } = require("./support.js");
const { readJSON, putJSON: put } = require("./zuriredu_fixtures.js");

const PW = "pobills-e2e-first";

test("purchase orders, bills and work orders", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-pobills-", PW, { TZ: "America/Chicago" });
  // Signed in first: the program makes its operators on the first sign-in into an empty folder.
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  put(dataDir, "zuriredu/vendors.json", { vendors: [{ id: "v1", name: "Acme Supply", terms: "net30", email: "parts@acme.test" }, { id: "v2", name: "Lockwood Supply", email: "orders@lockwood.test" }],
    part: { p1: "v1", p2: "v2" }, key: {} });
  put(dataDir, "zuriredu/parts.json", { parts: [{ id: "p1", name: "Door closer", no: "DC-4", hot: "7", price: 9000 }, { id: "p2", name: "Schlage cores", no: "SC-100", price: 3000 }], keyTypes: [] });
  put(dataDir, "zuriredu/costs.json", { part: { p1: 4000, p2: 1250 }, key: {}, typed: { part: {} } });
  put(dataDir, "zuriredu/apcategories.json", { categories: ["Parts", "Fuel"] });
  put(dataDir, "zuriredu/settings.json", { techs: ["Ann Lee"] });
  const sys = (id, customer) => put(dataDir, "systems/" + id + ".json", { id, customer, custType: "Commercial", keySetup: "none", sigCard: { notRequired: true }, updated: "2026-01-01T00:00:00.000Z" });
  sys("sysJoe", "Joe's Deli");
  sys("sysPine", "Pine Bakery");
  const po = (id, extra) => Object.assign({ id, status: "received", vendorId: "v1", vendorName: "Acme Supply", systemId: "sysJoe", cust: {}, notes: "", neededBy: "",
    vendorRef: "", created: "2026-11-02T10:00:00Z", createdBy: "Kim", updated: "2026-11-02T10:00:00Z", receivedAt: "2026-11-02T10:00:00Z", history: [],
    lines: [{ text: "Door closer", no: "DC-4", quick: "", qty: 1, note: "" }, { text: "Schlage cores", no: "SC-100", quick: "", qty: 2, note: "" }] }, extra);
  put(dataDir, "zuriredu/pos/PO-26-1042.json", po("PO-26-1042"));
  put(dataDir, "zuriredu/pos/PO-26-1050.json", po("PO-26-1050", { status: "ordered" }));
  put(dataDir, "zuriredu/pos/PO-26-1060.json", po("PO-26-1060", { lines: [{ text: "Door closer", no: "DC-4", quick: "", qty: 1, note: "" }] }));
  put(dataDir, "zuriredu/pos/PO-26-1070.json", po("PO-26-1070", { status: "ordered", vendorRef: "INV-77" }));
  put(dataDir, "zuriredu/pos/PO-26-1080.json", po("PO-26-1080", { status: "ordered", systemId: "sysPine", created: "2026-11-03T10:00:00Z" }));
  put(dataDir, "zuriredu/ap/b50.json", { id: "b50", vendor: "Acme Supply", vendorId: "v1", billNo: "A-50", po: "PO-26-1050", date: "2026-11-05", terms: "net30", amount: 6500, paid: null,
    created: "2026-11-05T00:00:00Z", by: "Kim" });
  const R1 = "R261201120001000001";
  put(dataDir, "zuriredu/receipts/" + R1 + ".json", { id: R1, at: "2026-12-01T12:00:00-06:00", status: "new", tech: "Ann Lee", by: "Ann Lee", kind: "paid", date: "2026-12-01",
    vendor: "Acme Supply", vendorId: "v1", amount: 4000, manual: true, category: "Parts" });
  const box = path.join(dataDir, "zuriredu", "mailout");
  fs.mkdirSync(box, { recursive: true });
  const sender = fakeSender(box);
  t.after(() => clearInterval(sender.timer));
  const order = (n, extra) => Object.assign({ id: "o26-" + n, no: "26-" + n, status: "scheduled", priority: "normal", type: "Rekey", tech: "Ann Lee",
    systemId: "sysJoe", cust: {}, caller: { name: "Joe", phone: "217-555-0101", title: "" }, created: "2026-12-01T10:00:00Z", history: [] }, extra);
  put(dataDir, "zuriredu/orders/o26-3001.json", order(3001));
  put(dataDir, "zuriredu/orders/o26-3002.json", order(3002, { systemId: "sysPine", created: "2026-12-02T10:00:00Z" }));
  put(dataDir, "zuriredu/quotes/Q-26-0009.json", { id: "Q-26-0009", no: "Q-26-0009", status: "sent", name: "Front door", total: 9000, systemId: "sysPine", cust: {},
    created: "2026-12-01T15:00:00Z", updated: "2026-12-01T15:00:00Z", history: [],
    lines: [{ cat: "labor", text: "Install", qty: 1, price: 5000 }, { cat: "part", text: "door closer", no: "", qty: 2, price: 9000 }] });

  const asked = [];
  page.on("dialog", (d) => (asked.push(d.message()), d.accept()));
  await page.reload();
  await page.waitForFunction(() => typeof POT !== "undefined" && POT.loaded && typeof orderById === "function" && !!orderById("o26-3002") && !!sysById("sysPine"));
  const stored = (dir, id) => readJSON(dataDir, "zuriredu", dir, id + ".json");
  const bills = () => fs.readdirSync(path.join(dataDir, "zuriredu", "ap")).filter((n) => n.endsWith(".json")).map((n) => readJSON(dataDir, "zuriredu", "ap", n));
  const toast = (text) => page.locator("#toasts .toast", { hasText: text }).first().waitFor({ timeout: 15000 });
  const newBill = async () => {
    await page.evaluate(() => HOOKS.openBill());
    await page.locator(".apBill").waitFor();
    await page.waitForFunction(() => POT.loaded && !!PC.doc && !!PC.costs);
  };

  await t.test("a PO's parts imported with one changed cost become the bill", async () => {
    await newBill();
    await page.click("#apBillImportPO");
    const list = page.locator("#poImpList");
    await list.waitFor();
    assert.deepEqual(await list.locator("tr[data-imp-po]").evaluateAll((rs) => rs.map((r) => r.dataset.impPo)).then((x) => x.sort()), ["PO-26-1042", "PO-26-1060", "PO-26-1070", "PO-26-1080"],
      "the billed PO is left out while only POs without a bill are wanted");
    await page.click("#poImpOnly");
    await list.locator('tr[data-imp-po="PO-26-1050"]').waitFor();
    await list.locator('tr[data-imp-po="PO-26-1042"]').click();
    const line = (i) => page.locator(`#poImpLines tr[data-imp-line="${i}"]`);
    assert.equal(await line(1).locator('input[aria-label="Cost each"]').inputValue(), "12.50", "our cost each");
    await line(1).locator('input[aria-label="Cost each"]').fill("13.005");
    assert.equal(await line(1).locator("[data-imp-total]").textContent(), "$26.02", "round(1301 × 2)");
    assert.equal(await line(1).locator("[data-imp-was]").textContent(), "was $25.00 on the PO");
    assert.equal(await line(0).locator("[data-imp-was]").textContent(), "", "an unchanged line says nothing");
    assert.equal(await page.locator("#poImpCmp").textContent(), "Bill amount $66.02 \u00b7 PO total $65.00 \u00b7 bill is $1.02 more");
    await page.click("#poImpUse");
    assert.equal(await page.inputValue("#apBillAmount"), "66.02");
    assert.equal(await page.inputValue("#apBillVendor"), "Acme Supply");
    assert.equal(await page.inputValue("#apBillPo"), "PO-26-1042");
    assert.match(await page.locator("#apBillPOBox").textContent(), /^\u{1F4E6} From PO-26-1042 - PO total \$65\.00, bill \$66\.02, \$1\.02 more than the PO\..*Due date set from Acme Supply's terms/u);
    assert.match(await page.locator("#apBillPoLine").textContent(), /^\u{1F4E6} Linked to PO-26-1042 \u00b7 Acme Supply \u00b7 2 lines \u00b7 PO total \(our cost\) \$65\.00 \u00b7 Received/u);
    await page.fill("#apBillNo", "INV-1042");
    await page.click("#apBillSave");
    await toast("Bill saved - Acme Supply $66.02");
    const b = bills().find((x) => x.billNo === "INV-1042");
    assert.deepEqual([b.po, b.amount, b.terms, b.category, b.memo], ["PO-26-1042", 6602, "net30", "Parts", "PO-26-1042: Door closer; 2\u00d7 Schlage cores"]);
  });

  await t.test("a PO # typed on a bill finds the PO and fills an empty vendor and amount", async () => {
    await newBill();
    await page.fill("#apBillPo", "po 1060");
    await page.locator("#apBillPo").dispatchEvent("change");
    await page.locator("#apBillPoLine", { hasText: "Linked to PO-26-1060" }).waitFor();
    assert.equal(await page.inputValue("#apBillPo"), "PO-26-1060");
    assert.equal(await page.inputValue("#apBillVendor"), "Acme Supply");
    assert.equal(await page.inputValue("#apBillAmount"), "40.00");
    await page.fill("#apBillPo", "1099");
    await page.locator("#apBillPo").dispatchEvent("change");
    await page.locator("#apBillPoLine", { hasText: "Not a purchase order in the system - kept as typed." }).waitFor();
    await page.keyboard.press("Escape");
  });

  await t.test("a receipt's new vendor is added from the bill editor; the Paid from choice is there", async () => {
    const rc = { id: "R261201120002000002", tech: "Ann Lee", kind: "paid", date: "2026-12-01", vendor: "Bobs Keys", vendorNew: true, amount: 1500, manual: true, status: "new" };
    await page.evaluate((x) => HOOKS.newBillFromReceipt(x), rc);
    const line = page.locator(".apBill #apBillNewVendor");
    assert.equal(await line.textContent(), "\u{1F3EA} Bobs Keys is a new vendor (typed in on the receipt). \uFF0B Add to vendors");
    await line.getByRole("button").click();
    await line.waitFor({ state: "detached" });
    assert.ok(readJSON(dataDir, "zuriredu", "vendors.json").vendors.some((v) => v.name === "Bobs Keys"));
    assert.match(await page.locator(".apBill label", { has: page.locator("#apBillPayFrom") }).textContent(), /Add your accounts on \u2699 Settings > Integration > Bills \(or get them from /);
    await page.keyboard.press("Escape");
  });

  await t.test("🔗 Link to bill links the vendor's receipt and the flag goes", async () => {
    await page.evaluate(() => HOOKS.openPO("PO-26-1060"));
    await page.locator("#poLinks").waitFor();
    await page.locator('#poLinks [data-po-flag="PO-26-1060"]', { hasText: "\u26A0 Not linked to a bill or receipt. The parts were received" }).waitFor({ timeout: 15000 });
    await page.click("#poLinkBill");
    await page.locator("#poLinkBillList").waitFor();
    const cands = await page.locator("#poLinkBillList [data-cand]").evaluateAll((rs) => rs.map((r) => r.dataset.cand));
    const imported = bills().find((x) => x.billNo === "INV-1042").id;
    assert.deepEqual(cands.sort(), [R1, "b50", imported].sort(), "the vendor's receipt and its bills on other POs");
    await page.locator(`[data-link-cand="${R1}"]`).click();
    await toast("\u{1F517} PO-26-1060 linked to the receipt - Acme Supply $40.00");
    assert.equal(stored("receipts", R1).poId, "PO-26-1060");
    await page.locator("#poLinks #poBillRow", { hasText: "\u{1F9FE} Paid receipt $40.00" }).waitFor();
    assert.equal(await page.locator('#poLinks [data-po-flag]').count(), 0, "no flag once a receipt covers it");
  });

  await t.test("🧾 Post to bills opens the bill filled from the PO", async () => {
    await page.evaluate(() => HOOKS.openPO("PO-26-1070"));
    await page.locator("#poPostBills").waitFor();
    await page.click("#poPostBill");
    await page.locator(".apBill #apBillPOBox").waitFor();
    assert.deepEqual(await Promise.all(["#apBillVendor", "#apBillAmount", "#apBillNo", "#apBillPo", "#apBillTerms"].map((s) => page.inputValue(s))),
      ["Acme Supply", "65.00", "INV-77", "PO-26-1070", "net30"]);
    await page.click("#apBillSave");
    await toast("Bill saved - Acme Supply $65.00");
    assert.equal(bills().filter((x) => x.po === "PO-26-1070").length, 1);
    await page.locator("#poBills", { hasText: "Billed $65.00 \u00b7 PO total (our cost) $65.00" }).waitFor();
  });

  await t.test("a PO linked to its customer's work order from the Links card", async () => {
    await page.click("#poLinkWO");
    await page.locator("#poLinkWOList").waitFor();
    assert.deepEqual(await page.locator("#poLinkWOList [data-wo]").evaluateAll((rs) => rs.map((r) => r.dataset.wo)), ["o26-3001"], "only Joe's Deli's work order");
    await page.locator('[data-link-wo="o26-3001"]').click();
    await toast("Purchase order PO-26-1070 linked to work order #26-3001.");
    assert.equal(stored("pos", "PO-26-1070").orderId, "o26-3001");
    await page.locator("#poLinks", { hasText: "\u2713 Linked work order #26-3001" }).waitFor();
    // Another desk changes the PO: the open editor, unchanged here, takes the stored copy.
    await page.evaluate(async () => {
      const w = POR.poEdWork(POT.list.find((x) => x.id === "PO-26-1070"));
      await api("/api/po", { method: "POST", body: POR.poSaveBody(Object.assign(w, { notes: "from the other desk" }), { rid: uid(), by: "Kim" }) });
      await loadPOs(true);
    });
    await waitFor(async () => (await page.inputValue("#poNotes")) === "from the other desk", 10000, "the stored copy in the editor");
  });

  await t.test("the work order shows its POs, starts one and links another", async () => {
    await page.evaluate(() => openOrder("o26-3001"));
    await page.locator('#woPOs [data-wo-po="PO-26-1070"]').waitFor();
    await page.click("#woMakePO");
    await page.locator("#poEditor").waitFor();
    assert.equal(await page.locator("#poMsg").textContent(), "\u{1F4E6} New purchase order for work order #26-3001 - add the parts and save.");
    assert.deepEqual(await page.evaluate(() => [ui.poEd.w.orderId, ui.poEd.w.orderNo, ui.poEd.w.systemId, ui.poEd.w.lines.length]), ["o26-3001", "26-3001", "sysJoe", 1]);
    await page.evaluate(() => ((ui.poEd.dirty = false), (ui.poEd = null), openOrder("o26-3002")));
    await page.click("#woLinkPO");
    const offered = () => page.locator("#woLinkPOList [data-link-po]").evaluateAll((rs) => rs.map((r) => r.dataset.linkPo));
    await page.locator("#woLinkPOList").waitFor();
    assert.deepEqual(await offered(), ["PO-26-1080"], "the customer's own");
    await page.fill("#woLinkPOSearch", "zzz");
    await page.locator("#woLinkPOEmpty", { hasText: "No purchase orders for Pine Bakery that can be linked match \"zzz\" - tick All customers to see the rest." }).waitFor();
    await page.fill("#woLinkPOSearch", "");
    await page.click("#woLinkPOAll");
    await page.locator('#woLinkPOList [data-link-po="PO-26-1042"]', { hasText: "Joe's Deli" }).click();
    await page.locator(".sheet .msg.bad").waitFor();
    assert.equal(stored("pos", "PO-26-1042").orderId || "", "", "another customer's PO is refused by the server, the dialog says why");
    await page.locator('#woLinkPOList [data-link-po="PO-26-1080"]').click();
    await toast("Purchase order PO-26-1080 linked to work order #26-3002.");
    assert.equal(stored("pos", "PO-26-1080").orderId, "o26-3002");
  });

  await t.test("📦 Make as PO from a quote, and the quote names its POs", async () => {
    await page.evaluate(() => qeOpen("Q-26-0009"));
    await page.click("#qeMakePO");
    await page.locator("#poEditor").waitFor();
    assert.equal(await page.locator("#poMsg").textContent(), "\u{1F4E6} New purchase order from quote Q-26-0009 - pick the vendor (or leave it empty for one PO per vendor) and save it.");
    assert.equal(await page.locator('#poLines tr[data-line="0"] input[aria-label="no"]').inputValue(), "DC-4", "the part # from the price list");
    await page.click("#poSave");
    await page.locator("#poMsg", { hasText: / saved\.$/ }).waitFor({ timeout: 15000 });
    const made = fs.readdirSync(path.join(dataDir, "zuriredu", "pos")).map((n) => readJSON(dataDir, "zuriredu", "pos", n)).find((p) => p && p.quoteId === "Q-26-0009");
    assert.deepEqual([made.lines[0].qty, made.notes, made.vendorName], [2, "From quote Q-26-0009 - Front door", "Acme Supply"]);
    await page.evaluate(() => ((ui.poEd = null), (QE.dirty = false), qeOpen("Q-26-0009")));
    await page.locator("#qePOLine", { hasText: "\u{1F4E6} Purchase orders from this quote: " + made.id + " (Acme Supply) not ordered yet" }).waitFor();
  });

  await t.test("📨 Save & send PO: two vendors' POs, one e-mail window after the other", async () => {
    await page.evaluate(() => shell.poOpen(POR.poEdWork({}), false));
    const line = (i) => page.locator(`#poLines tr[data-line="${i}"]`);
    for (const [i, name] of [[0, "Door closer"], [1, "Schlage cores"]]) {
      await page.click("#poAddPart");
      await line(i).locator('input[aria-label="Part"]').fill(name);
    }
    const before = sender.jobs.length;
    await page.click("#poSaveSend");
    const win = page.locator("dialog.wmail");
    const emails = { "Acme Supply": "parts@acme.test", "Lockwood Supply": "orders@lockwood.test" };
    const seen = [];
    for (let round = 0; round < 2; round++) {
      const head = win.getByRole("heading", { name: /\u2709\uFE0F Email PO-\S+ to (Acme Supply|Lockwood Supply)/u });
      await head.waitFor({ timeout: 20000 });
      const vendor = /to (Acme Supply|Lockwood Supply)/.exec(await head.textContent())[1];
      seen.push(vendor);
      const to = emails[vendor];
      assert.equal(await win.getByLabel("To").inputValue(), to);
      const send = win.getByRole("button", { name: "Send" });
      await waitFor(() => send.isEnabled(), 30000, "Send enabled");
      await send.click();
      await page.locator("#toasts .toast", { hasText: "emailed to " + to }).first().waitFor({ timeout: 60000 });
    }
    assert.deepEqual(seen.sort(), ["Acme Supply", "Lockwood Supply"], "one window per PO");
    const jobs = sender.jobs.slice(before);
    assert.deepEqual(jobs.map((j) => j.kind), ["po", "po"]);
    assert.deepEqual(jobs.map((j) => [stored("pos", j.po).vendorName, j.to.join ? j.to.join(",") : j.to]).sort(),
      [["Acme Supply", "parts@acme.test"], ["Lockwood Supply", "orders@lockwood.test"]], "each PO mailed to its own vendor");
  });

  assert.deepEqual(page.errors, []);
});
