// Settings > Pricing and the quote analysis in real browsers against the real dispatch program: an
// item card writing the price list, the costs and the vendors file in that order (and only what
// changed), a save from a stale copy keeping another window's item, the names typed in on jobs
// taken over, hidden and deleted, a starter list, a default percentage and a row's ✕, an operator
// who may not add to the price list, and a quote's cost and profit with its spreadsheet.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "pricing-e2e-first";

function writeJSON(dataDir, rel, doc) {
  fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dataDir, rel), JSON.stringify(doc));
}

const quote = (id, status, lines, more) => Object.assign({ id, no: id.slice(2), status, created: "2026-03-02T15:00:00.000Z",
  updated: "2026-03-02T15:00:00.000Z", createdBy: "Kim (dispatch)", cust: { name: "Tower Bank", site: "Main St" }, lines }, more);

function fixtures(dataDir) {
  // Key types in list order Zeta, Mid, Alpha: the default handed on goes by that order, not by name.
  writeJSON(dataDir, "zuriredu/parts.json", { parts: [{ id: "p1", name: "Door closer", no: "DC-1", price: 9000 }], hidden: [], labor: [], service: [],
    keyTypes: [{ id: "kZ", name: "Zeta key", price: 500 }, { id: "kM", name: "Mid key", price: 700 }, { id: "kA", name: "Alpha key", price: null }] });
  writeJSON(dataDir, "specs.json", { la: { name: "Lock A", keyType: "kM" }, lb: { name: "Lock B", keyType: "kM" }, lc: { name: "Lock C", keyType: "" } });
  // What a purchase order recorded with a typed part: its number, cost and vendor.
  writeJSON(dataDir, "zuriredu/costs.json", { part: { p1: 4000 }, laborDefault: 30, typed: { part: { "brass strike": { name: "Brass strike", no: "BS-1", cost: 250, vendorId: "vA" } } } });
  writeJSON(dataDir, "zuriredu/vendors.json", { vendors: [{ id: "vA", name: "Vendor A" }], part: {}, key: {} });
  writeJSON(dataDir, "rovarin/tasks.json", { custom: { labor: ["Gate repair", "Oil hinges", "Sweep floor"], part: ["Brass strike"] } });
  writeJSON(dataDir, "zuriredu/quotes/Q-26-1001.json", quote("Q-26-1001", "sent", [
    { cat: "part", text: "Door closer", no: "DC-1", qty: 1, price: 9000 }, { cat: "labor", text: "Install closer", qty: 1, price: 10000 },
    { cat: "key", text: "Gold key", qty: 2, price: 500 }], { name: "Front doors" }));
  // Cancelled: its prices count for the remembered prices, its names aren't offered.
  writeJSON(dataDir, "zuriredu/quotes/Q-26-1002.json", quote("Q-26-1002", "cancel", [{ cat: "labor", text: "Gate repair", qty: 1, price: 4500 }]));
  writeJSON(dataDir, "zuriredu/quotes/Q-26-1003.json", quote("Q-26-1003", "accepted", [{ cat: "part", text: "Door closer", no: "DC-1", qty: 2, price: 9000 }]));
}

async function openPricing(page, sec) {
  await page.evaluate((sec) => {
    ui.settingsPage = "pricing";
    showTab("settings");
    if (sec) PC.sec = sec;
    render();
  }, sec);
  await page.locator("#pcAdd").waitFor();
}

const toastSeen = (page, text) => page.locator(".toast", { hasText: text }).first().waitFor();

test("Pricing", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-pricing-e2e-", PW);
  fixtures(dataDir);
  const file = (name) => path.join(dataDir, "zuriredu", name);
  const read = (name) => JSON.parse(fs.readFileSync(file(name), "utf8"));
  const mtime = (name) => fs.statSync(file(name), { bigint: true }).mtimeNs;
  const a = (await newPage(browser)).page;
  const b = (await newPage(browser)).page;
  for (const p of [a, b]) {
    await signInOffice(p, prog.url, PW);
    await openPricing(p);
  }
  await a.locator('#pcTable tr[data-item="p1"]').waitFor();

  await t.test("the settings pages in their order; the former cost page opens Pricing", async () => {
    assert.deepEqual(await a.locator(".setnav button").allTextContents(), ["\u2699 General", "\u{1F3E2} Company Info", "\u2709\uFE0F Email messages",
      "\u{1F3EA} Vendors", "\u{1F4B2} Pricing", "\u{1F465} Employees", "\u{1F517} Integration", "\u{1F510} Operators", "\u{1F5D2} Change log"]);
    await a.evaluate(() => {
      ui.settingsPage = "costs";
      render();
    });
    assert.equal(await a.locator(".setnav button.on").textContent(), "\u{1F4B2} Pricing");
  });

  await t.test("a new part's card writes the price list, the costs and the vendors file in that order", async () => {
    await a.click("#pcAdd");
    await a.fill("#pcName", "Hinge pin");
    await a.fill("#pcPrice", "12.50");
    await a.fill("#pcCost", "7.00");
    await a.selectOption("#pcVendor", "vA");
    assert.equal(await a.locator("#pcLive").textContent(), "Profit $5.50 \u00b7 margin 44.0%");
    await a.click("#pcSave");
    await toastSeen(a, "Added Hinge pin.");
    const item = read("parts.json").parts.find((p) => p.name === "Hinge pin");
    assert.deepEqual([item.price, item.by], [1250, "Admin"]);
    assert.equal(read("costs.json").part[item.id], 700);
    assert.equal(read("vendors.json").part[item.id], "vA");
    assert.ok(mtime("parts.json") < mtime("costs.json") && mtime("costs.json") < mtime("vendors.json"), "written in order");
    const row = a.locator(`#pcTable tr[data-item="${item.id}"]`);
    await waitFor(async () => (await row.textContent()).includes("44.0%"), 5000, "the row's margin");
    assert.match(await row.textContent(), /Vendor A/);
  });

  await t.test("a card whose cost alone changed rewrites only the costs", async () => {
    const id = read("parts.json").parts.find((p) => p.name === "Hinge pin").id;
    const before = [mtime("parts.json"), mtime("vendors.json")];
    await a.click(`#pcTable tr[data-item="${id}"] td >> nth=0`);
    await a.fill("#pcCost", "8");
    await a.press("#pcCost", "Enter");
    await toastSeen(a, "Saved Hinge pin.");
    assert.equal(read("costs.json").part[id], 800);
    assert.deepEqual([mtime("parts.json"), mtime("vendors.json")], before);
  });

  await t.test("a save from a stale copy keeps the other window's item", async () => {
    await openPricing(a, "labor");
    await openPricing(b, "labor");
    // a keeps the copy it has now, while b adds an item.
    await a.evaluate(() => (window.__stale = { doc: JSON.parse(JSON.stringify(PC.doc)), rev: PC.rev }));
    await b.click("#pcAdd");
    await b.fill("#pcName", "Weld gate hinge");
    await b.click("#pcSave");
    await toastSeen(b, "Added Weld gate hinge.");
    await a.evaluate(() => Object.assign(PC, window.__stale));
    await a.click("#pcAdd");
    await a.fill("#pcName", "Rehang door");
    await a.fill("#pcPrice", "80");
    await a.click("#pcSave");
    await toastSeen(a, "Added Rehang door.");
    const names = read("parts.json").labor.map((l) => l.name).sort();
    assert.deepEqual(names, ["Rehang door", "Weld gate hinge"]);
    assert.equal(read("parts.json").parts.length, 2, "the parts stay");
  });

  await t.test("three conflicts in a row give up and leave the other computer's document", async () => {
    // Before each of the page's saves another computer saves the price list, so every try meets 409.
    await a.evaluate(() => {
      window.__api = window.api;
      let n = 0;
      window.api = async (route, opts) => {
        if (route === "/api/parts" && opts && opts.method === "PUT") {
          const cur = await fetch("/api/parts").then((r) => r.json());
          cur.data.labor = (cur.data.labor || []).concat([{ id: "oc" + ++n, name: "Other computer " + n, price: null }]);
          await fetch("/api/parts", { method: "PUT", headers: { "X-WDL": "1", "Content-Type": "application/json" }, body: JSON.stringify({ rev: cur.rev, data: cur.data }) });
        }
        return window.__api(route, opts);
      };
    });
    await a.click("#pcAdd");
    await a.fill("#pcName", "Lost in the crowd");
    await a.click("#pcSave");
    await toastSeen(a, "The price list was not saved - try again.");
    await a.evaluate(() => (window.api = window.__api));
    const names = read("parts.json").labor.map((l) => l.name);
    assert.deepEqual(names.filter((n) => n.startsWith("Other computer")), ["Other computer 1", "Other computer 2", "Other computer 3"]);
    assert.equal(names.includes("Lost in the crowd"), false);
    assert.equal(await a.locator("#pcSave").isEnabled(), true, "the card stays open to save again");
    await a.click("#pcCancel");
  });

  await t.test("a save whose costs or vendor fail says which, and saving again writes only what is left", async () => {
    await openPricing(a, "part");
    await a.click("#pcAdd");
    await a.fill("#pcName", "Latch guard");
    await a.fill("#pcPrice", "20");
    await a.fill("#pcCost", "9");
    await a.selectOption("#pcVendor", "vA");
    const costs = fs.readFileSync(file("costs.json"));
    fs.writeFileSync(file("costs.json"), "{ not json");
    await a.click("#pcSave");
    await waitFor(async () => (await a.locator("#pcMsg").textContent()) !== "", 10000, "the card's message");
    assert.equal(await a.locator("#pcMsg").textContent(), "The price was saved, but our cost was not - try \u2713 Save again.");
    const item = read("parts.json").parts.find((p) => p.name === "Latch guard");
    assert.equal(item.price, 2000);
    assert.equal(read("vendors.json").part[item.id], undefined, "the vendor waits for the costs");
    fs.writeFileSync(file("costs.json"), costs);
    // Now the vendors file can't be read: the costs go in, the vendor says it was not saved.
    const vendors = fs.readFileSync(file("vendors.json"));
    fs.writeFileSync(file("vendors.json"), "{ not json");
    const partsAt = mtime("parts.json");
    await a.click("#pcSave");
    await waitFor(async () => (await a.locator("#pcMsg").textContent()).includes("vendor"), 10000, "the vendor's message");
    assert.equal(await a.locator("#pcMsg").textContent(), "The price was saved, but the vendor was not - try \u2713 Save again.");
    assert.equal(read("costs.json").part[item.id], 900);
    fs.writeFileSync(file("vendors.json"), vendors);
    const costsAt = mtime("costs.json");
    await a.click("#pcSave");
    await toastSeen(a, "Added Latch guard.");
    assert.equal(mtime("costs.json"), costsAt, "the costs are not saved again");
    assert.equal(read("parts.json").parts.filter((p) => p.name === "Latch guard").length, 1);
    assert.equal(mtime("parts.json"), partsAt, "the price list is not saved again");
    assert.equal(read("costs.json").part[item.id], 900);
    assert.equal(read("vendors.json").part[item.id], "vA");
  });

  await t.test("the card's Remove takes the cost and vendor entries with the item", async () => {
    const id = read("parts.json").parts.find((p) => p.name === "Latch guard").id;
    await a.click(`#pcTable [data-edit="${id}"]`);
    a.once("dialog", (d) => {
      assert.equal(d.message(), 'Remove "Latch guard" from the parts list? Invoices, quotes and purchase orders that already used it are not changed.');
      d.accept();
    });
    await a.click("#pcRemove");
    await toastSeen(a, "Removed Latch guard.");
    assert.equal(read("parts.json").parts.some((p) => p.id === id), false);
    await waitFor(() => !(id in read("vendors.json").part), 5000, "the vendor entry removed");
    assert.equal(id in read("costs.json").part, false);
  });

  await t.test("typed labor names: added at their price, hidden, deleted", async () => {
    await openPricing(a, "labor");
    const typed = (name) => a.locator(`#pcField [data-typed="${name}"]`);
    assert.match(await typed("Gate repair").textContent(), /\$45\.00 - last used on Quote 26-1002/);
    await typed("Gate repair").locator("text=Add to list").click();
    await toastSeen(a, "Added Gate repair at $45.00.");
    const gate = read("parts.json").labor.find((l) => l.name === "Gate repair");
    assert.deepEqual([gate.price, gate.by], [4500, "Admin (from the field)"]);
    await typed("Oil hinges").locator("text=Hide").click();
    await toastSeen(a, "Hidden from the phones: Oil hinges.");
    assert.deepEqual(read("parts.json").hiddenLabor, ["Oil hinges"]);
    assert.equal(await a.locator("#pcHidden summary").textContent(), "1 hidden");
    await a.click("#pcHidden summary");
    await a.locator('#pcHidden [data-typed="Oil hinges"]').locator("text=Show again").click();
    await toastSeen(a, "Shown again: Oil hinges.");
    assert.deepEqual(read("parts.json").hiddenLabor, []);
    await typed("Oil hinges").waitFor();
    a.once("dialog", (d) => {
      assert.match(d.message(), /^Delete "Sweep floor" from labor added from the field\?\n\nNobody is offered it any more/);
      d.accept();
    });
    await typed("Sweep floor").locator("text=\u{1F5D1} Delete").click();
    await toastSeen(a, "Deleted Sweep floor.");
    assert.ok(read("fieldremoved.json").labor["sweep floor"]);
    const lists = await a.evaluate(() => fetch("/api/fieldparts").then((r) => r.json()));
    assert.equal(lists.labor.includes("Sweep floor"), false);
  });

  await t.test("a typed part renamed on its card", async () => {
    await openPricing(a, "part");
    await a.fill("#pcSearch", "dc-1");
    await waitFor(async () => (await a.locator("#pcTable tbody tr").count()) === 1, 5000, "the search by part number");
    await a.fill("#pcSearch", "no such thing");
    await a.locator("#pcEmpty", { hasText: "No parts match." }).waitFor();
    await a.fill("#pcSearch", "");
    await a.locator("#pcTable").waitFor();
    const typedRow = a.locator('#pcField [data-typed="Brass strike"]');
    assert.equal(await typedRow.locator(".typedinfo").textContent(), "Part # BS-1 \u00b7 our cost $2.50 \u00b7 \u{1F3EA} Vendor A");
    await typedRow.locator("text=Add to parts list").click();
    assert.equal(await a.inputValue("#pcName"), "Brass strike");
    assert.deepEqual([await a.inputValue("#pcNo"), await a.inputValue("#pcCost"), await a.inputValue("#pcVendor")], ["BS-1", "2.50", "vA"]);
    await a.fill("#pcName", "Brass strike plate");
    await a.click("#pcSave");
    await toastSeen(a, "Added Brass strike plate to the parts list.");
    const doc = read("parts.json");
    assert.equal(doc.parts.find((p) => p.name === "Brass strike plate").by, "Admin (from the field)");
    assert.deepEqual(doc.hidden, ["Brass strike"]);
    const id = doc.parts.find((p) => p.name === "Brass strike plate").id;
    assert.equal(read("costs.json").part[id], 250);
    assert.equal(read("vendors.json").part[id], "vA");
    await waitFor(() => !("brass strike" in read("costs.json").typed.part), 5000, "the typed entry removed");
  });

  await t.test("a saved purchase order's new parts go onto the price list, the costs and the vendors file", async () => {
    const handled = await a.evaluate(() => poAutoAddParts([{ text: "Cam lock 7/8", no: "CL-78", cost: "$3.10" }, { text: " cam LOCK 7/8 " }],
      [{ id: "PO-26-1005", vendorId: "vA", lines: [{ text: "Cam lock 7/8" }] }], { id: "", vendorId: "" }));
    assert.equal(handled.length, 1);
    const part = read("parts.json").parts.find((p) => p.name === "Cam lock 7/8");
    assert.deepEqual([part.no, part.price, part.by], ["CL-78", null, "Admin (from PO-26-1005)"]);
    assert.equal(read("costs.json").part[part.id], 310);
    assert.equal(read("vendors.json").part[part.id], "vA");
    assert.equal(await a.evaluate(() => addTypedPart("cam lock 7/8", { quick: "Q-9" })), true);
    await toastSeen(a, "Cam lock 7/8 is on the parts list - quick # Q-9. Give it a sale price on Settings > Pricing.");
    assert.equal(read("parts.json").parts.find((p) => p.id === part.id).hot, "Q-9");
  });

  await t.test("the quote analysis of a quote and the list's counts", async () => {
    await a.evaluate(() => {
      ui.quoteView = "quoteana";
      showTab("quotes");
    });
    const filter = (key) => a.locator(`.qafilters [data-filter="${key}"]`);
    await a.locator("#qaTable").waitFor();
    const counts = [];
    for (const key of ["open", "accepted", "declined", "cancel", "all"]) counts.push(await filter(key).textContent());
    assert.deepEqual(counts, ["Open (1)", "Accepted (1)", "Declined (0)", "Cancelled (1)", "All (3)"]);
    // On a phone each row is a card labelled by column; the total row's first cell spans five.
    const labels = () => a.locator("#qaTable tr.total td").evaluateAll((tds) => tds.map((td) => td.dataset.label));
    await waitFor(async () => (await labels()).length === 5 && (await labels())[0], 5000, "the total row labelled");
    assert.deepEqual(await labels(), ["Quote #", "Sale", "Our cost", "Profit", "Margin"]);
    // The search counts in every filter; the list's spreadsheet holds the quotes shown.
    await a.fill("#qaSearch", "gold KEY");
    await waitFor(async () => (await filter("all").textContent()) === "All (1)", 5000, "the search applied");
    assert.deepEqual([await filter("open").textContent(), await filter("accepted").textContent()], ["Open (1)", "Accepted (0)"]);
    const [listCsv] = await Promise.all([a.waitForEvent("download"), a.click("#qaListCsv")]);
    assert.match(listCsv.suggestedFilename(), /^quote_analysis_open_\d{4}-\d{2}-\d{2}\.csv$/);
    const listText = fs.readFileSync(await listCsv.path(), "utf8").split("\r\n");
    assert.deepEqual(listText.length, 2);
    assert.match(listText[1], /^26-1001,.*,Tower Bank - Main St,Front doors,Sent to customer,200.00,110.00,80.00,42.1,1$/);
    await a.fill("#qaSearch", "");
    // A quote saved meanwhile comes in with the next revision poll; with the cursor in the search
    // box the list is drawn again once the box is left.
    const rev = await a.evaluate(() => QA.rev);
    writeJSON(dataDir, "zuriredu/quotes/Q-26-1004.json", quote("Q-26-1004", "declined", [{ cat: "part", text: "Door closer", no: "DC-1", qty: 1, price: 9000 }]));
    await waitFor(() => a.evaluate((rev) => QA.rev !== rev && !QA.loading, rev), 20000, "the quotes read again");
    await a.press("#qaSearch", "Tab");
    await waitFor(async () => (await filter("declined").textContent()) === "Declined (1)", 5000, "the new quote listed");
    await a.click('#qaTable tr[data-quote="Q-26-1001"]');
    await a.locator("#qaOne .qafigs").waitFor();
    assert.deepEqual(await a.locator("#qaOne .qafig b").allTextContents(), ["$200.00", "$110.00", "$80.00", "42.1%"]);
    assert.equal(await a.locator("#qaMissing").textContent(),
      "1 line has no cost set ($10.00 of the sale) - it is left out of the cost, profit and margin. Set them in Settings > Pricing (our cost).");
    const [download] = await Promise.all([a.waitForEvent("download"), a.click("#qaCsv")]);
    assert.equal(download.suggestedFilename(), "quote_analysis_26-1001.csv");
    // A cost changed on another computer reaches the list with the next poll, drawn once the
    // cursor leaves the search box.
    await a.click("#qaOne button >> text=\u2190 All quotes");
    await a.focus("#qaSearch");
    const costsRev = await a.evaluate(() => PC.costsRev);
    fs.writeFileSync(file("costs.json"), JSON.stringify(Object.assign(read("costs.json"), { part: Object.assign(read("costs.json").part, { p1: 5000 }) })));
    await waitFor(() => a.evaluate((r) => PC.costsRev !== r, costsRev), 20000, "the costs read again");
    await a.press("#qaSearch", "Tab");
    await waitFor(async () => (await a.locator('#qaTable tr[data-quote="Q-26-1001"]').textContent()).includes("$120.00"), 5000, "the new cost shown");
  });

  await t.test("labor starter list, default percentage, and a row's ✕ leaving the cost", async () => {
    fs.writeFileSync(file("parts.json"), JSON.stringify(Object.assign(read("parts.json"), { labor: [] })));
    await openPricing(a, "labor");
    await waitFor(() => a.evaluate(() => (PC.doc.labor || []).length === 0), 10000, "the emptied list read again");
    await a.evaluate(() => render());
    await a.click("#pcStarters");
    await toastSeen(a, "Added 53 common labor - fill in the prices.");
    assert.equal(read("parts.json").labor.length, 53);
    await a.fill("#pcDefPct", "35");
    await a.press("#pcDefPct", "Tab");
    await waitFor(() => read("costs.json").laborDefault === 35, 5000, "the default saved");
    const rekey = read("parts.json").labor.find((l) => l.name === "Rekey cylinder");
    await a.click(`#pcTable tr[data-item="${rekey.id}"] td >> nth=0`);
    await a.fill("#pcPct", "40");
    await a.click("#pcSave");
    await toastSeen(a, "Saved Rekey cylinder.");
    assert.equal(read("costs.json").labor[rekey.id], 40);
    a.once("dialog", (d) => d.accept());
    await a.click(`#pcTable [data-remove="${rekey.id}"]`);
    await waitFor(() => !read("parts.json").labor.some((l) => l.id === rekey.id), 5000, "the item removed");
    // A later costs save has seen whatever the removal did to the costs.
    await a.fill("#pcDefPct", "36");
    await a.press("#pcDefPct", "Tab");
    await waitFor(() => read("costs.json").laborDefault === 36, 5000, "the second default saved");
    assert.equal(read("costs.json").labor[rekey.id], 40, "the cost entry stays");
  });

  await t.test("key types: the Default choice, a removal naming its platforms, the Customers picker", async () => {
    await openPricing(a, "key");
    const row = (id) => a.locator(`#pcTable tr[data-item="${id}"]`);
    assert.equal(await row("kZ").locator("[data-default]").isChecked(), true, "no default set: the first key type");
    assert.match(await row("kM").textContent(), /Lock A, Lock B/);
    await row("kM").locator("[data-default]").check();
    await toastSeen(a, "Default key type: Mid key.");
    assert.equal(read("parts.json").defaultKeyType, "kM");
    a.once("dialog", (d) => {
      assert.equal(d.message(), 'Remove key type "Mid key"? 2 platforms are set to it in Tessary Bitwell - they will use the default key type. Invoices already made are not changed.');
      d.accept();
    });
    await a.click('#pcTable [data-remove="kM"]');
    await toastSeen(a, "Removed Mid key.");
    assert.equal(read("parts.json").keyTypes.length, 2);
    assert.equal(read("parts.json").defaultKeyType, "kZ", "the first remaining in list order");
    const picker = await a.evaluate(() => [...custKeyTypeHtml({ keyType: "" }, true, () => {}).querySelectorAll("option")].map((o) => o.textContent));
    assert.deepEqual(picker, ["Default: Zeta key - $5.00 each", "Alpha key (no price set)", "Zeta key - $5.00 each"]);
  });

  await t.test("a long name typed on a job wraps within the page", async () => {
    const long = "Kwikset deadbolt " + "x".repeat(180);
    writeJSON(dataDir, "rovarin/tasks.json", { custom: { labor: ["Gate repair", "Oil hinges"], part: ["Brass strike", long] } });
    await openPricing(a, "part");
    await a.evaluate(() => loadParts());
    await a.locator(`#pcField [data-typed="${long}"]`).waitFor();
    assert.ok(await a.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), "the page grew sideways");
  });

  await t.test("an operator without the price list's edit right can't add", async () => {
    const made = await a.evaluate(() => fetch("/api/operators/save", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
      body: JSON.stringify({ name: "Cody", user: "cody", pw: "cody-password", perm: { parts: { see: true }, costs: { see: true, edit: true } } }) }).then((r) => r.status));
    assert.equal(made, 200);
    const c = (await newPage(browser)).page;
    await signInOffice(c, prog.url, "cody-password", "cody");
    await openPricing(c);
    await c.click("#pcAdd");
    await c.fill("#pcName", "Mystery part");
    await c.fill("#pcCost", "3");
    const before = fs.readFileSync(file("parts.json"), "utf8");
    await c.click("#pcSave");
    assert.equal(await c.locator("#pcMsg").textContent(), "You can't add to the price list (Settings > Operators).");
    assert.equal(fs.readFileSync(file("parts.json"), "utf8"), before);
    assert.deepEqual([...a.errors, ...b.errors, ...c.errors], []);
  });
});
