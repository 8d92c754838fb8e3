// The office's work order shows its history with what happened to its purchase orders, newest
// first (a PO line before the order's own entry at the same moment), and a PO's id opens it.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { newPage, dispatchWithBrowser, signInOffice } = require("./support.js");
const { putJSON: put } = require("./zuriredu_fixtures.js");

const PW = "wohist-e2e-first";

test("a work order's history with its purchase orders", { timeout: 180000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-wohist-", PW);
  const { page } = await newPage(browser);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await signInOffice(page, prog.url, PW);
  put(dataDir, "systems/sysJoe.json", { id: "sysJoe", customer: "Joe's Deli", custType: "Commercial", keySetup: "none", sigCard: { notRequired: true }, updated: "2026-01-01T00:00:00.000Z" });
  put(dataDir, "zuriredu/orders/o13.json", { id: "o13", no: "26-13", type: "Lockout", status: "new", systemId: "sysJoe", created: "2026-12-01T09:00:00.000Z",
    history: [{ at: "2026-12-01T09:00:00.000Z", by: "Dana", status: "new", note: "Call taken" }, { at: "2026-12-02T10:00:00.000Z", by: "Dana", status: "new", note: "Parts asked for" }] });
  const po = (id, orderId, history) => put(dataDir, "zuriredu/pos/" + id + ".json", { id, status: "ordered", vendorId: "", vendorName: "Acme Supply", systemId: "sysJoe", cust: {}, orderId, orderNo: "26-13",
    notes: "", neededBy: "", vendorRef: "", created: "2026-12-02T10:00:00Z", createdBy: "Kim", updated: "2026-12-02T10:00:00Z", lines: [{ text: "Door closer", qty: 1 }], history });
  po("PO-26-5", "o13", [{ at: "2026-12-02T10:00:00.000Z", by: "Kim", status: "draft", note: "Purchase order made" }, { at: "2026-12-03T10:00:00.000Z", by: "Kim", status: "ordered", note: "Ordered by phone" }]);
  po("PO-26-6", "o99", [{ at: "2026-12-04T10:00:00.000Z", by: "Kim", status: "ordered", note: "Ordered" }]);
  await page.reload();
  await page.waitForFunction(() => typeof openOrder === "function" && data.orders.some((o) => o.id === "o13"));
  await page.evaluate(() => loadPOs(true).then(() => openOrder("o13")));
  const hist = page.locator("#callHistory");
  await hist.locator("li.pohist").first().waitFor({ timeout: 15000 });
  const items = await hist.locator("li").evaluateAll((lis) => lis.map((li) => li.textContent.replace(/^.*? \u00b7 /, "")));
  assert.deepEqual(items, [
    "PO-26-5 \u00b7 \u{1F6D2} Purchase order PO-26-5 placed from Acme Supply by phone",
    "PO-26-5 \u00b7 \u{1F4E6} Made into purchase order PO-26-5 from Acme Supply - not ordered yet",
    "Dana - Parts asked for",
    "Dana - Call taken",
  ]);
  await hist.locator('[data-hist-po="PO-26-5"]').first().click();
  await page.locator("#poEditor").waitFor();
  assert.deepEqual(errors, []);
});
