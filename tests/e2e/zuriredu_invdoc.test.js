// A new invoice made in the office from its work order's quote and from a key order's keys, and
// the invoice printed from the page for a customer billed to another company and for one that
// bills itself, against the real dispatch program and read back from its files.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "invdoc-e2e-pw";
const EVIL = "<img src=x onerror=window.__xss=1>";

function write(dataDir, rel, value) {
  fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dataDir, rel), JSON.stringify(value));
}

test("invoices from quotes and key orders, and the printed invoice", { timeout: 200000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-invdoc-e2e-", PW);
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, timezoneId: "America/Chicago" });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  await signInOffice(page, prog.url, PW);
  write(dataDir, "systems/plain1.json", { id: "plain1", customer: EVIL, site: "Back lot", terms: "net30", custType: "Commercial",
    sigCard: { contact: { name: "Dana Reyes", addr1: "4 Elm St", city: "Austin", state: "TX", zip: "78701" } } });
  write(dataDir, "systems/oak1.json", { id: "oak1", customer: "Oak Plaza", site: "East gate", thirdParty: true, custType: "Commercial",
    billTo: { name: "Oakridge Mgmt", attn: "Lee Park", addr1: "9 Main St", city: "Dallas", state: "TX", zip: "75201", terms: "net30" },
    sigCard: { contact: { name: "Pat Doe", addr1: "1 Oak St", city: "Austin", state: "TX", zip: "78702" } } });
  write(dataDir, "zuriredu/quotes/Q-26-0001.json", { id: "Q-26-0001", no: "Q-26-0001", status: "accepted", systemId: "plain1", created: "2026-11-02T16:00:00Z", taxable: true,
    lines: [{ cat: "labor", text: "Rekey 6 doors", qty: 6, price: 2500, amount: 15000 }, { cat: "part", text: "Door closer", no: "DC-1", qty: 1, price: 9000, amount: 9000 }],
    subtotal: 24000, tax: 1980, total: 25980 });
  write(dataDir, "zuriredu/orders/wo-q.json", { id: "wo-q", no: "26-3010", systemId: "plain1", type: "Rekey / re-pin cylinders", status: "onsite", quoteId: "Q-26-0001",
    created: "2026-12-01T16:00:00Z", history: [] });
  write(dataDir, "zuriredu/orders/wo-k.json", { id: "wo-k", no: "26-3011", systemId: "plain1", type: "Key order - duplicate keys", status: "progress",
    keys: [{ symbol: "AA1", desc: "Office", qty: 3 }, { symbol: "B" }], created: "2026-12-01T16:00:00Z", history: [] });
  write(dataDir, "zuriredu/orders/wo-pp.json", { id: "wo-pp", no: "WO-3000", systemId: "oak1", type: "Lockout", status: "done", po: "J-77", created: "2026-11-20T16:00:00Z", history: [],
    invoice: { no: "26-3001", date: "2026-11-20T16:00:00Z", tech: "Sam", lines: [{ text: "Lockout", qty: 1, price: 10000, amount: 10000, cat: "service" }], subtotal: 10000, tax: 0, total: 10000 } });
  write(dataDir, "zuriredu/paid/wo-pp.json", { id: "wo-pp", invoiceNo: "26-3001", orderNo: "WO-3000", method: "check", checkNo: "4411", amount: 10000, date: "2026-11-25",
    at: "2026-11-25T16:00:00Z", by: "Kim" });
  const stored = (id) => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", id + ".json"), "utf8"));
  const openWo = async (id, card) => {
    await page.reload();
    await page.waitForFunction((x) => typeof orderById === "function" && orderById(x), id);
    await page.evaluate((x) => openOrder(x), id);
    await page.locator(card).waitFor();
  };
  const rowsOf = () => page.locator(".inveditor tbody tr").evaluateAll((trs) => trs.map((tr) => [tr.querySelector("select").value, tr.querySelector(".invtext").value,
    tr.querySelector(".invqty").value, tr.querySelector(".invprice").value]));

  await t.test("a work order made from a quote is invoiced with the quote's lines, prices and tax", async () => {
    await openWo("wo-q", "#invMakeCard");
    await page.click("#invMake");
    await page.locator("#invFromQuote", { hasText: "quote Q-26-0001" }).waitFor();
    assert.deepEqual(await rowsOf(), [["labor", "Rekey 6 doors", "6", "25.00"], ["part", "Door closer", "1", "90.00"]]);
    assert.equal(await page.isChecked("#invTax"), true);
    await page.click("#invMakeDone");
    await page.locator(".inveditor").waitFor({ state: "detached" });
    const o = stored("wo-q");
    assert.deepEqual(o.invoice.lines, [{ text: "Rekey 6 doors", qty: 6, price: 2500, amount: 15000, cat: "labor" },
      { text: "Door closer", qty: 1, price: 9000, amount: 9000, cat: "part", no: "DC-1" }]);
    assert.deepEqual([o.status, o.invoice.subtotal, o.invoice.tax, o.invoice.total, o.invoice.taxable], ["done", 24000, 1980, 25980, true]);
  });

  await t.test("a key order without key lines starts with a key line per key", async () => {
    await openWo("wo-k", "#invMakeCard");
    await page.click("#invMake");
    await page.locator(".inveditor").waitFor();
    assert.deepEqual(await rowsOf(), [["service", "", "1", ""], ["labor", "", "1", ""], ["key", "AA1 - Office", "3", ""], ["key", "B", "1", ""]]);
    assert.equal(await page.locator("#invFromQuote").count(), 0);
    assert.doesNotMatch(await page.locator(".inveditor").innerText(), /^null$/m, "an empty part of the editor writes nothing");
    await page.click(".inveditor button:text-is('Discard')");
    await page.locator(".inveditor").waitFor({ state: "detached" });
  });

  const printed = async (id, paid) => {
    await openWo(id, "#invCard");
    if (paid) await page.waitForFunction((x) => !!paidFor(orderById(x)), id);
    const [popup] = await Promise.all([page.waitForEvent("popup"), page.evaluate((x) => shell.invPrintPage(orderById(x)), id)]);
    await popup.locator("text=Thank you for your business.").waitFor();
    return popup;
  };
  const cells = (popup, sel) => popup.locator(sel).evaluateAll((els) => els.map((e) => e.innerText.replace(/\s+/g, " ").trim()));

  await t.test("a customer billed to another company prints job site, stamp and bill to side by side", async () => {
    const popup = await printed("wo-pp", true);
    const row = await cells(popup, "table.parties > tbody > tr > td");
    assert.equal(row.length, 3);
    assert.match(row[0], /^Job site Oak Plaza East gate 1 Oak St Austin, TX 78702 Contact: Pat Doe$/);
    assert.match(row[1], /^PAID NOVEMBER 25, 2026 \$100\.00 · Check #4411$/i);
    assert.match(row[2], /^Bill to Oakridge Mgmt 9 Main St Dallas, TX 75201 Attn: Lee Park$/);
    const facts = (await cells(popup, "table.facts tr")).join(" | ");
    assert.match(facts, /^Invoice # 26-3001 \| Date .+ \| Work order # WO-3000 \| Call type Lockout \| PO \/ job # J-77 \| Technician Sam$/, "paid: no terms or due");
    await popup.close();
  });

  await t.test("a customer billing itself prints bill to with the facts on the right, the name as text", async () => {
    const popup = await printed("wo-q");
    const row = await cells(popup, "table.parties > tbody > tr > td");
    assert.equal(row.length, 2);
    assert.equal(row[0], "Bill to " + EVIL + " Back lot Attn: Dana Reyes 4 Elm St Austin, TX 78701");
    assert.match(row[1], /Terms Net 30 Due /);
    assert.doesNotMatch(row[1], /Work order #/, "the same digits as the invoice");
    assert.equal(await popup.locator("img[src=x]").count(), 0);
    assert.equal(await popup.evaluate(() => window.__xss), undefined);
    await popup.close();
    assert.deepEqual(page.errors, []);
  });
});
