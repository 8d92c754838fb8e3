// Purchase orders on the board against the real dispatch program: work orders waiting on their
// parts leave their sections (a stock PO's two as well) and a received PO's late clock marks its
// work order overdue; the "📦 Parts on order" section's order and search; "📥 Parts arrived" saves
// the PO received with its key lines and stock list kept and asks who gets each work order back;
// a PO made elsewhere is announced; the PO tab counts its drafts.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { readJSON, pageDays, putJSON: put } = require("./zuriredu_fixtures.js");

const PW = "poboard-e2e-first";

test("purchase orders on the board", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-poboard-", PW, { TZ: "America/Chicago" });
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  const { day, tomorrow } = await pageDays(page);
  const o = (n, extra) => Object.assign({ id: "o26-" + n, no: "26-" + n, status: "scheduled", priority: "normal", type: "Rekey",
    cust: { name: "Cust " + n, addr1: n + " Main St", city: "Springfield" }, created: "2026-12-01T10:00:00Z", history: [] }, extra);
  for (const rec of [
    o(2001, { tech: "Ann Lee", due: "2026-12-01" }),
    o(2002, { tech: "" }),
    o(2003, { tech: "Ann Lee", due: tomorrow }),
    o(2004, { tech: "Ann Lee" }),
    o(2005, { tech: "Ann Lee" }),
    o(2006, { tech: "Ann Lee" }),
  ]) put(dataDir, "zuriredu/orders/" + rec.id + ".json", rec);
  put(dataDir, "zuriredu/settings.json", { techs: ["Ann Lee"] });
  put(dataDir, "zuriredu/vendors.json", { vendors: [{ id: "v1", name: "Acme Supply" }, { id: "v2", name: "Mul-T-Lock" }] });
  const po = (id, extra) => Object.assign({ id, status: "ordered", vendorId: "v1", vendorName: "Acme Supply", systemId: "", cust: { name: "Cust" }, notes: "", neededBy: "",
    vendorRef: "", created: "2026-12-02T10:00:00Z", createdBy: "Kim", updated: "2026-12-02T10:00:00Z", history: [], lines: [{ text: "Door closer", no: "DC-4", quick: "", qty: 1, note: "" }] }, extra);
  const keyLine = { text: "2 cut keys AA1 (SC1)", no: "", quick: "", qty: 2, note: "", kind: "key", keyCut: "cut", blank: "SC1", keyNo: "AA1", code: "R123", unit: "each", perBox: 0,
    mtlSystem: "7x7", mtlKeymark: "KM", mtlProfile: "", mtlStamp: "" };
  put(dataDir, "zuriredu/pos/PO-26-11.json", po("PO-26-11", { orderId: "o26-2001", orderNo: "26-2001", vendorId: "v2", vendorName: "Mul-T-Lock", lines: [keyLine, po("x").lines[0]] }));
  put(dataDir, "zuriredu/pos/PO-26-12.json", po("PO-26-12", { status: "draft", orderId: "o26-2002", orderNo: "26-2002", neededBy: "2026-12-01", vendorRef: "A-77" }));
  put(dataDir, "zuriredu/pos/PO-26-13.json", po("PO-26-13", { status: "received", orderId: "o26-2003", orderNo: "26-2003", receivedAt: "2026-12-01T15:00:00-06:00" }));
  put(dataDir, "zuriredu/pos/PO-26-14.json", po("PO-26-14", { forStock: true, cust: {}, forOrders: [{ id: "o26-2004", no: "26-2004" }, { id: "o26-2005", no: "26-2005" }],
    lines: [1, 2, 3, 4].map((n) => ({ text: "Core " + n, no: "", quick: "", qty: n, note: "" })) }));
  put(dataDir, "zuriredu/pos/PO-26-3.json", po("PO-26-3", { status: "cancel", orderId: "o26-2006" }));

  const asked = [];
  page.on("dialog", (d) => (asked.push(d.message()), d.accept()));
  await page.reload();
  await page.waitForFunction(() => typeof POT !== "undefined" && POT.loaded && POW.map !== null && typeof orderById === "function" && !!orderById("o26-2006"));
  const lane = (sel) => page.locator("#main section.lane" + sel);
  const ids = (loc) => loc.locator(".bcard[data-id]").evaluateAll((cs) => cs.map((c) => c.dataset.id));
  const cards = () => lane('[data-kind="parts"]').locator(".pocard").evaluateAll((cs) => cs.map((c) => c.dataset.po));
  const toast = (text) => page.locator("#toasts .toast", { hasText: text }).first().waitFor({ timeout: 15000 });
  const stored = (id) => readJSON(dataDir, "zuriredu", "pos", id + ".json");
  const order = (id) => readJSON(dataDir, "zuriredu", "orders", id + ".json");

  await t.test("waiting work orders leave their sections; the received PO's clock marks overdue", async () => {
    await page.waitForFunction(() => !!document.querySelector('#main section.lane[data-kind="parts"]'));
    assert.deepEqual((await ids(lane('[data-name="Ann Lee"]'))).sort(), ["o26-2003", "o26-2006"]);
    assert.deepEqual(await ids(lane('[data-kind="none"]')), [], "a draft PO with nobody holding its order takes it off Unassigned");
    // Received Dec 1 (a Tuesday): late after Thursday, though its own due day is tomorrow.
    await lane('[data-name="Ann Lee"]').locator('.bcard[data-id="o26-2003"] .pill.bad', { hasText: "overdue" }).waitFor();
    assert.equal(await lane('[data-name="Ann Lee"]').locator('.bcard[data-id="o26-2006"] .pill.bad').count(), 0, "a cancelled PO doesn't count");
    assert.equal(await page.locator('[data-count="pos"]').first().textContent(), "1");
    assert.equal(await page.locator('[data-count="pos"]').first().getAttribute("title"), "1 purchase order not ordered yet");
  });

  await t.test("the parts section: needed by day, none last, then the id's digits; late; lines; search", async (t) => {
    assert.deepEqual(await cards(), ["PO-26-12", "PO-26-11", "PO-26-14"]);
    const late = lane('[data-kind="parts"]').locator('.pocard[data-po="PO-26-12"]');
    assert.ok(await late.evaluate((c) => c.classList.contains("late")), "needed by a past day");
    assert.match(await late.textContent(), /Acme Supply · order # A-77/);
    assert.match(await lane('[data-kind="parts"]').locator('.pocard[data-po="PO-26-14"]').textContent(),
      /🏬 For stock \(office inventory\).*Work order with Ann Lee.*Core 1, Core 2 ×2, Core 3 ×3 \+1 more/);
    t.after(() => page.fill("#boardSearch", ""));
    await page.fill("#boardSearch", "dc-4");
    await page.waitForFunction(() => document.querySelectorAll('#main section.lane[data-kind="parts"] .pocard').length === 2);
    await page.fill("#boardSearch", "26-2002");
    await page.waitForFunction(() => document.querySelectorAll('#main section.lane[data-kind="parts"] .pocard').length === 1);
    await page.fill("#boardSearch", "nothing like it");
    await lane('[data-kind="parts"]').locator("p", { hasText: "Nothing to show with this search." }).waitFor();
    await page.fill("#boardSearch", "");
    await page.waitForFunction(() => document.querySelectorAll('#main section.lane[data-kind="parts"] .pocard').length === 3);
  });

  await t.test("Parts arrived keeps the key lines, asks, and the work order goes back to its technician", async () => {
    await lane('[data-kind="parts"]').locator('[data-arrived="PO-26-11"]').click();
    await toast("\u{1F4E5} PO-26-11 - parts received.");
    assert.equal(asked.at(-1), "Mark the parts on PO-26-11 (Mul-T-Lock) received?");
    const sheet = page.locator('.sheet[aria-label="Parts arrived for work order #26-2001"]');
    await sheet.waitFor();
    assert.match(await sheet.textContent(), /It was with Ann Lee before the parts were ordered\. Who should have it now\?/);
    await sheet.locator("button", { hasText: "\u21A9 Back to Ann Lee" }).click();
    const p = stored("PO-26-11");
    assert.equal(p.status, "received");
    const keep = ["kind", "keyCut", "blank", "keyNo", "code", "mtlSystem", "mtlKeymark"];
    assert.deepEqual(keep.map((k) => p.lines[0][k]), keep.map((k) => keyLine[k]), "the key line as stored");
    await waitFor(() => (order("o26-2001").history || []).some((e) => e.note === "Parts arrived (PO-26-11) - back with Ann Lee"), 15000, "the history entry");
    await page.waitForFunction(() => !!document.querySelector('#main section.lane[data-name="Ann Lee"] .bcard[data-id="o26-2001"]'));
  });

  await t.test("a stock PO's two work orders are asked one after the other; its stock list stays", async () => {
    await lane('[data-kind="parts"]').locator('[data-arrived="PO-26-14"]').click();
    await page.locator('.sheet[aria-label="Parts arrived for work order #26-2004"] button', { hasText: "Send to Unassigned" }).click();
    await page.locator('.sheet[aria-label="Parts arrived for work order #26-2005"] button', { hasText: "\u21A9 Back to Ann Lee" }).click();
    const p = stored("PO-26-14");
    assert.deepEqual([p.status, p.forStock, p.forOrders.map((f) => f.id)], ["received", true, ["o26-2004", "o26-2005"]]);
    await waitFor(() => (order("o26-2004").history || []).some((e) => e.note === "Unassigned - parts arrived (PO-26-14)") && !order("o26-2004").tech, 15000, "unassigned");
    await page.waitForFunction(() => !!document.querySelector('#main section.lane[data-kind="none"] .bcard[data-id="o26-2004"]'));
    await page.waitForFunction(() => !!document.querySelector('#main section.lane[data-name="Ann Lee"] .bcard[data-id="o26-2005"]'));
    assert.deepEqual(await cards(), ["PO-26-12"]);
  });

  await t.test("a PO made elsewhere is announced once the revision moves", async () => {
    put(dataDir, "zuriredu/pos/PO-26-20.json", po("PO-26-20", { status: "draft", createdBy: "Ann Lee", orderId: "" }));
    await page.evaluate(() => shell.poll());
    await toast("\u{1F4E6} New purchase order PO-26-20 (Acme Supply) from Ann Lee");
    await page.waitForFunction(() => document.querySelector('[data-count="pos"]').textContent === "2");
  });
});
