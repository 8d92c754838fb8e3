// The document line table, customer box and sales picker that the key shop's editors share, drawn
// into the desk app's page in a real browser against the key shop program: picking from the
// office price list, the editing rules, finding a customer on file, and remembering typed names.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { waitFor } = require("./support.js");
const { system, keyShop, answeredPage } = require("./keyshop.js");

test("the line table, the customer box and the sales picker", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, {
    "zuriredu/parts.json": { parts: [{ id: "p1", name: "Strike plate", price: 1250, no: "S-1" }], hidden: [], labor: [] },
    "zuriredu/settings.json": { sales: ["Ann", "Bob"], techs: ["Cy", "Key Shop"] },
    "rovarin/tasks.json": { custom: { part: ["Anchor"], labor: [], service: [], key: [] } },
    "systems/s1.json": system("s1", "Pine Dental", { site: "Lab", taxExempt: true,
      sigCard: { contact: { name: "Dee", phones: [{ num: "(555) 201-7788" }], email: "dee@pine.test", addr1: "1 Main" } } }),
    "systems/s2.json": system("s2", "Oak Bakery"),
  });
  const { page } = await answeredPage(shop);
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => store.loaded);
  await page.evaluate(async () => {
    await Promise.all([dlLoad(), dlLoadPeople()]);
    const doc = { lines: [{ cat: "part", text: "", qty: "1", price: "" }], box: { sysId: "", typed: null, q: "", tax: true }, sales: [], changes: 0 };
    window.doc = doc;
    const main = document.getElementById("main");
    const hooks = { changed: () => doc.changes++, redraw: () => draw() };
    function draw() {
      main.innerHTML = "<h2>Lines</h2>" + dlTableHTML("t", doc.lines, false) + dlCustomerHTML("t", doc.box, { note: "" }) + dlSalesHTML("t", doc.sales);
      dlBindTable(main, "t", doc.lines, hooks);
      dlBindCustomer(main, "t", doc.box, hooks);
      dlBindSales(main, "t", doc.sales, hooks);
    }
    window.draw = draw;
    draw();
  });
  const row = page.locator("#tLines tr[data-line='0']");
  assert.deepEqual(await page.locator("#tPick-part option").evaluateAll((os) => os.map((o) => o.value + " | " + o.label)),
    ["Strike plate | $12.50 · #S-1", "Anchor | typed in before - no price set"]);

  // Leaving a description that is on the list takes its name, price and part number.
  await row.locator("[data-dl=text]").fill("strike PLATE ");
  await row.locator("[data-dl=text]").press("Tab");
  assert.equal(await row.locator("[data-dl=text]").inputValue(), "Strike plate");
  assert.equal(await row.locator("[data-dl=price]").inputValue(), "12.50");
  assert.equal(await row.locator("[data-dl-no]").textContent(), "Part # S-1");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.dl), "qty");
  await page.keyboard.type("2.5");
  assert.equal(await row.locator("[data-dl-amount]").textContent(), "$31.25");
  await row.locator("[data-dl=qty]").fill("0");
  await row.locator("[data-dl=price]").focus();
  assert.equal(await row.locator("[data-dl=qty]").inputValue(), "1");
  await row.locator("[data-dl=price]").fill("$1,250.5");
  await row.locator("[data-dl=qty]").focus();
  assert.equal(await row.locator("[data-dl=price]").inputValue(), "1250.50");
  assert.equal(await row.locator("[data-dl-amount]").textContent(), "$1,250.50");
  // The amount is the decimal product (0.57 × $12.50, not the binary 712.4999… cents); a price
  // with an exponent is no price and is left as typed for the save to name.
  await row.locator("[data-dl=qty]").fill("0.57");
  await row.locator("[data-dl=price]").fill("12.50");
  assert.equal(await row.locator("[data-dl-amount]").textContent(), "$7.13");
  await row.locator("[data-dl=price]").fill("1e2");
  await row.locator("[data-dl=qty]").focus();
  assert.equal(await row.locator("[data-dl=price]").inputValue(), "1e2");
  assert.equal(await row.locator("[data-dl-amount]").textContent(), "$0.00");

  // A new section draws the table again with the cursor in that line's description.
  await row.locator("[data-dl=cat]").selectOption("labor");
  assert.equal(await page.evaluate(() => document.activeElement.dataset.dl), "text");
  assert.equal(await row.locator("[data-dl=text]").getAttribute("placeholder"), "Pick a labor item or type your own");
  assert.equal(await page.locator("#tPick-labor option").count(), 15);

  // A typed name on no list is remembered for the office and the phones.
  await page.evaluate(() => dlRemember([{ cat: "part", text: "Widget" }, { cat: "part", text: "strike plate" }]));
  const tasks = JSON.parse(fs.readFileSync(path.join(shop.dataDir, "rovarin", "tasks.json"), "utf8"));
  assert.deepEqual(tasks.custom.part, ["Anchor", "Widget"]);

  // Three digits of a phone find the customer; picking a tax-exempt one turns tax off.
  await page.fill("#tCustQ", "778");
  await page.locator("#tCustHits [data-cust-pick=s1]").waitFor();
  assert.equal(await page.locator("#tCustHits li").count(), 2);
  assert.equal(await page.locator("#tCustNew").textContent(), "➕ Not on file - type in 778's details");
  await page.click("#tCustHits [data-cust-pick=s1]");
  assert.match(await page.locator("#tCust").textContent(), /^Pine Dental — Lab Tax exempt/);
  assert.equal(await page.evaluate(() => doc.box.tax), false);
  await page.click("#tCustChange");
  assert.equal(await page.evaluate(() => doc.box.tax), true);

  // The sales picker: one row, then + once it is filled, a picked name not offered twice.
  assert.deepEqual(await page.locator("#tSales select option").allTextContents(), ["— None —", "Ann", "Bob"]);
  await page.locator("#tSales select").selectOption("Ann");
  await page.click("#tSalesAdd");
  assert.equal(await page.locator("#tSalesLabel").textContent(), "Sales people");
  assert.deepEqual(await page.locator("#tSales select").nth(1).locator("option").allTextContents(), ["— Pick a sales person —", "Bob"]);
  await page.locator("#tSales [data-sales-del='0']").click();
  assert.deepEqual(await page.evaluate(() => doc.sales), [""]);
  assert.deepEqual(page.errors, []);
});
