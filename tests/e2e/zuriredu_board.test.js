// The office app's board against the real program: a current phone route heads a technician's
// section; a drop gives an order to a technician and sets its place, saved for the whole shop; a
// day's order stays with its day; ▲ saves; a move over another dispatcher's newer order is made
// again on it; a stop order that can't be saved is put back; "↺ Use route order" removes the
// entry; cancelled orders are deleted (and refused when they can't be); the list view, its search
// and the CSV export; the view kept after reload; the phone layout.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { readJSON, SYSTEMS, pageDays } = require("./zuriredu_fixtures.js");

const PW = "board-e2e-first";

function writeBoard(dataDir, day, tomorrow) {
  const dir = path.join(dataDir, "zuriredu", "orders");
  fs.mkdirSync(dir, { recursive: true });
  const o = (n, extra) => Object.assign({ id: "o26-" + n, no: "26-" + n, status: "scheduled", priority: "normal", type: "Lockout",
    cust: { name: "Cust " + n, addr1: n + " Main St", city: "Springfield" }, created: "2026-12-01T10:00:0" + (n % 10) + "Z", history: [] }, extra);
  const orders = [
    o(1001, { tech: "Ann Lee", due: day, cust: { name: "Cust 1001", addr1: "1001 Main St", addr2: "Suite 2", city: "Springfield", state: "IL", zip: "62701" } }),
    o(1002, { tech: "Ann Lee", due: day }),
    o(1003, { tech: "", bitwell: false, due: day, cust: { name: "=Evil Co", addr1: "3 Elm", city: "Springfield" } }),
    o(1004, { tech: "Ann Lee", due: tomorrow }),
    o(1005, { tech: "Ann Lee", status: "cancel" }),
    o(1006, { tech: "Ann Lee", status: "cancel", invoice: { no: "5001", total: 1200 } }),
    o(1007, { tech: "Ann Lee", status: "cancel" }),
    o(1011, { tech: "Bob Ray", status: "cancel", invoice: { no: "5011", void: { at: day, by: "Admin", reason: "x" } } }),
    o(1012, { tech: "Bob Ray", status: "cancel", invoice: { no: "5012", void: { at: day, by: "Admin", reason: "x" } } }),
    o(1013, { tech: "Bob Ray", status: "cancel" }),
    o(1008, { tech: "", bitwell: false, systemId: "tk1" }),
    o(1010, { tech: "Ann Lee", moreTechs: ["Bob Ray"], due: tomorrow, created: "2026-12-02T00:00:00Z" }),
    o(1009, { tech: "Bob Ray", docs: [{ id: "d1", name: "PO form", sign: true }],
      trips: [{ tech: "Bob Ray", left: day + "T09:00:00", arrived: day + "T09:17:00", minutes: 17 }] }),
  ];
  for (const rec of orders) fs.writeFileSync(path.join(dir, rec.id + ".json"), JSON.stringify(rec));
  fs.mkdirSync(path.join(dataDir, "systems"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "systems", "tk1.json"), JSON.stringify(SYSTEMS.tk1));
  fs.writeFileSync(path.join(dataDir, "zuriredu", "settings.json"), JSON.stringify({ techs: ["Ann Lee", "Bob Ray", "Key shop"] }));
  // The accounting exchange: a payment job waiting for one cancelled invoice, the other posted.
  const qb = path.join(dataDir, "zuriredu", "quickbooks");
  fs.mkdirSync(path.join(qb, "outbox"), { recursive: true });
  fs.mkdirSync(path.join(qb, "results"), { recursive: true });
  fs.writeFileSync(path.join(qb, "outbox", "payment-o26-1011.json"), "{}");
  fs.writeFileSync(path.join(qb, "results", "invoice-o26-1012.json"), JSON.stringify({ status: "posted", qbRefNumber: "Q-12" }));
  fs.mkdirSync(path.join(dataDir, "rovarin", "routes"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "rovarin", "routes", "ann-lee.json"), JSON.stringify({ tech: "Ann Lee", day,
    order: [{ id: "o26-1002", legSec: 600, legM: 8047 }, { id: "o26-1001", legSec: 300 }], unlocated: [], fromPhone: true, at: day + "T08:00:00-06:00" }));
}

test("the board", { timeout: 240000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-board-", PW, { TZ: "America/Chicago" });
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  const { day, tomorrow } = await pageDays(page);
  writeBoard(dataDir, day, tomorrow);
  // The office's route planning: counted, and failing until told otherwise.
  let plans = 0;
  let planned = null;
  await page.route("**/api/routeplan", (route) => {
    plans++;
    planned = route.request().postDataJSON();
    return route.fulfill({ status: 500, contentType: "application/json", body: '{"error":"no map service"}' });
  });
  let deletes = 0;
  page.on("request", (r) => r.url().includes("/api/order/delete") && deletes++);
  let answer = null;
  let asked = [];
  page.on("dialog", (d) => {
    asked.push(d.message());
    if (d.type() === "prompt") return d.accept(answer);
    return answer === "no" ? d.dismiss() : d.accept();
  });
  await page.reload();
  await page.waitForFunction(() => typeof orderById === "function" && !!orderById("o26-1008") && !shell.polling);

  const lane = (name) => page.locator('#main section.lane[data-name="' + name + '"]');
  const ids = (loc) => loc.locator(".bcard").evaluateAll((cs) => cs.map((c) => c.dataset.id));
  const toast = (text) => page.locator("#toasts .toast", { hasText: text }).first().waitFor({ timeout: 15000 });
  const order = (id) => readJSON(dataDir, "zuriredu", "orders", id + ".json");
  const routes = () => readJSON(dataDir, "zuriredu", "routes.json") || { techs: {} };

  await t.test("a current phone route heads the section and orders it", async () => {
    await lane("Ann Lee").locator(".srcline", { hasText: "\u{1F5FA} Route from Ann Lee's phone \u00b7 " }).waitFor();
    assert.deepEqual((await ids(lane("Ann Lee"))).slice(0, 3), ["o26-1002", "o26-1001", "o26-1004"]);
    assert.equal(plans, 0, "no office route while the phone's is current");
    assert.deepEqual(await ids(page.locator('#main section.lane[data-kind="shop"]')), [], "the key shop isn't a technician");
    assert.equal(await lane("Ann Lee").locator(".drivetotal").textContent(), "\u{1F697} 15 min driving today (from where they are)");
    assert.equal(await lane("Ann Lee").locator('.bcard[data-id="o26-1002"] .leg').textContent(), "\u{1F697} 10 min \u00b7 5.0 mi");
    // The map window is the route map's part: the board hands it today's jobs, the source and the start.
    await page.evaluate(() => {
      window.showTechRoute = (jobs, source, start) =>
        (window.shownRoute = [jobs.map((j) => [j.order.id, j.leg && j.leg.sec]), source.kind, source.name, start]);
      render();
    });
    await lane("Ann Lee").locator("button", { hasText: "\u{1F5FA} Show tech's route" }).click();
    assert.deepEqual(await page.evaluate(() => window.shownRoute), [[["o26-1002", 600], ["o26-1001", 300]], "phone", "Ann Lee", null]);
  });

  await t.test("an unassigned order dropped between two of Ann's cards is assigned and placed", async () => {
    const card = page.locator('#main .bcard[data-id="o26-1003"]');
    await card.dragTo(lane("Ann Lee").locator('.bcard[data-id="o26-1001"]'), { targetPosition: { x: 20, y: 2 } });
    await toast("#26-1003 assigned to Ann Lee and placed in the order.");
    const saved = await waitFor(() => {
      const o = order("o26-1003");
      return o && o.tech === "Ann Lee" ? o : null;
    }, 15000, "the saved assignment");
    assert.equal(saved.history.at(-1).note, "Assigned to Ann Lee (board)");
    assert.equal(saved.history.at(-1).by, "Admin");
    const entry = routes().techs["ann lee"];
    assert.deepEqual(entry.order, ["o26-1002", "o26-1003", "o26-1001", "o26-1004", "o26-1010"]);
    assert.equal(entry.by, "Admin");
    await lane("Ann Lee").locator(".srcline", { hasText: "Order set by dispatch" }).waitFor();
    // The stops changed: the phone's route no longer counts; the office plans and it fails.
    await waitFor(() => plans >= 1, 15000, "a route request");
    assert.deepEqual(planned.stops.find((s) => s.id === "o26-1001"), { id: "o26-1001", addr: "1001 Main St, Suite 2, Springfield, IL 62701", first: 0 });
    assert.equal(planned.tech, "Ann Lee");
    assert.deepEqual(planned.zurireduOrder, entry.order);
  });

  await t.test("a failed office route isn't asked again at once", async () => {
    await page.locator(".boardbox[data-box=all]").click();
    await page.waitForTimeout(300);
    const n = plans;
    await page.evaluate(() => render());
    await page.evaluate(() => render());
    assert.equal(plans, n);
    await page.locator(".boardbox[data-box=open]").click();
  });

  await t.test("dropped on a section's header it is only assigned", async () => {
    await page.locator('#main .bcard[data-id="o26-1008"]').dragTo(lane("Bob Ray").locator(".lanehead"));
    await toast("#26-1008 assigned to Bob Ray - route optimization places it");
    await waitFor(() => (order("o26-1008") || {}).tech === "Bob Ray", 15000, "Bob's assignment");
    assert.equal(routes().techs["bob ray"], undefined);
    // The site's test keys are out with another technician: the reminder follows.
    await toast("\u{1F511} Test Key Site has test keys - they are signed out to Lee. Have them handed to Bob Ray.");
  });

  await t.test("a helper dropped on Unassigned comes off; the lead stays", async () => {
    await lane("Bob Ray").locator('.bcard[data-id="o26-1010"]').dragTo(page.locator('#main section.lane[data-kind="none"]'));
    const o = await waitFor(() => (order("o26-1010").moreTechs ? null : order("o26-1010")), 15000, "the helper taken off");
    assert.equal(o.tech, "Ann Lee");
    assert.equal(o.history.at(-1).note, "Bob Ray taken off the job (board)");
  });

  await t.test("tomorrow's order dropped among today's stays with its day", async () => {
    await lane("Ann Lee").locator('.bcard[data-id="o26-1004"]').dragTo(lane("Ann Lee").locator('.bcard[data-id="o26-1003"]'), { targetPosition: { x: 20, y: 2 } });
    await toast("#26-1004 is for " + (await page.evaluate((d) => fmtD(d), tomorrow)) + ", so it stays with that day's work. To move it to another day, change Needed by on the call.");
    const shown = await ids(lane("Ann Lee"));
    assert.ok(shown.indexOf("o26-1004") > shown.indexOf("o26-1001"), "still after today's work: " + shown);
  });

  await t.test("▲ swaps with the card before and saves", async () => {
    await page.waitForFunction(() => !shell.saveStateText().startsWith("Saving"));
    const before = routes().techs["ann lee"].order.filter((id) => id !== "o26-1004");
    await lane("Ann Lee").locator('.bcard[data-id="o26-1001"] button[title="Move up"]').click();
    const want = before.slice();
    const i = want.indexOf("o26-1001");
    [want[i - 1], want[i]] = [want[i], want[i - 1]];
    await waitFor(() => JSON.stringify(routes().techs["ann lee"].order.filter((id) => id !== "o26-1004")) === JSON.stringify(want), 15000, "the swapped order");
  });

  await t.test("another dispatcher's save in between: the move is made again on their order", async () => {
    await page.waitForFunction(() => !shell.saveStateText().startsWith("Saving"));
    const before = await ids(lane("Ann Lee"));
    const file = path.join(dataDir, "zuriredu", "routes.json");
    const sent = [];
    await page.route("**/api/route/set", (route) => {
      sent.push(route.request().postDataJSON());
      if (sent.length === 1) {
        // Saved from another computer just before this board's save reaches the program.
        const doc = routes();
        doc.techs["ann lee"].order = ["o26-9999", ...doc.techs["ann lee"].order];
        fs.writeFileSync(file, JSON.stringify(doc));
      }
      return route.continue();
    });
    await lane("Ann Lee").locator('.bcard[data-id="' + before[1] + '"] button[title="Move up"]').click();
    const got = await waitFor(() => {
      const o = (routes().techs["ann lee"] || {}).order || [];
      const mine = o.filter((id) => id !== "o26-9999");
      return sent.length === 2 && o.includes("o26-9999") && mine.indexOf(before[1]) + 1 === mine.indexOf(before[0]) ? o : null;
    }, 15000, "the move made again on the other order");
    await page.unroute("**/api/route/set");
    assert.equal(sent.length, 2);
    assert.notEqual(sent[1].rev, sent[0].rev, "sent again with the revision of the answer");
    assert.ok(sent[1].order.includes("o26-9999"), "their stop kept");
    const mine = got.filter((id) => id !== "o26-9999");
    assert.equal(mine.indexOf(before[1]) + 1, mine.indexOf(before[0]), "moved up in their order: " + got);
  });

  await t.test("a stop order that isn't saved is put back and said so", async () => {
    const before = await ids(lane("Ann Lee"));
    const file = routes().techs["ann lee"].order;
    const cases = [
      [(r) => r.abort(), "\u{1F4F4} No connection to the office PC - the order of Ann Lee's stops needs a connection, so it wasn't changed."],
      [(r) => r.fulfill({ status: 503, contentType: "application/json", body: '{"error":"data folder not reachable"}' }), "The order for Ann Lee was not saved: data folder not reachable"],
      [(r) => r.fulfill({ status: 500, contentType: "text/plain", body: "disk full" }), "The order for Ann Lee was not saved: HTTP 500"],
    ];
    for (const [answer, said] of cases) {
      await page.route("**/api/route/set", answer);
      await lane("Ann Lee").locator('.bcard[data-id="' + before[1] + '"] button[title="Move up"]').click();
      await toast(said);
      await page.unroute("**/api/route/set");
      assert.deepEqual(await ids(lane("Ann Lee")), before, said);
      assert.deepEqual(routes().techs["ann lee"].order, file);
    }
  });

  await t.test("dropped on Unassigned it leaves Ann's order of stops too", async () => {
    assert.ok(routes().techs["ann lee"].order.includes("o26-1002"));
    await lane("Ann Lee").locator('.bcard[data-id="o26-1002"]').dragTo(page.locator('#main section.lane[data-kind="none"]'));
    const o = await waitFor(() => ((order("o26-1002") || {}).tech === "" ? order("o26-1002") : null), 15000, "the unassigned order");
    assert.equal(o.history.at(-1).note, "Unassigned (board)");
    assert.equal(o.bitwell, false);
    await waitFor(() => !routes().techs["ann lee"].order.includes("o26-1002"), 15000, "Ann's order without it");
  });

  await t.test("Completed asks about unsigned paperwork first", async () => {
    const pick = page.locator('#main .bcard[data-id="o26-1009"] select.bstatus');
    answer = "no";
    asked = [];
    await pick.selectOption("done");
    await page.waitForFunction(() => document.querySelector('#main .bcard[data-id="o26-1009"] select.bstatus').value === "scheduled");
    assert.match(asked[0], /^The customer hasn't signed the PO paperwork on order #26-1009 yet:\n\nPO form\n\nThe technician can't complete it on the phone until it's signed\. Mark it completed anyway\?$/);
    answer = null;
    await pick.selectOption("done");
    const o = await waitFor(() => ((order("o26-1009") || {}).status === "done" ? order("o26-1009") : null), 15000, "the completed order");
    assert.deepEqual(o.history.at(-1), Object.assign({}, o.history.at(-1), { by: "Admin", status: "done", note: "" }));
  });

  await t.test("↺ Use route order removes the entry", async () => {
    const n = plans;
    await lane("Ann Lee").locator("button", { hasText: "\u21ba Use route order" }).click();
    await waitFor(() => !routes().techs["ann lee"], 15000, "the entry removed");
    await lane("Ann Lee").locator(".srcline", { hasText: "Order set by dispatch" }).waitFor({ state: "detached" });
    // Back on route optimization with a stale phone route: the office's plan failed, once.
    await lane("Ann Lee").locator(".srcline", { hasText: "\u26a0 The route couldn't be worked out - in order of priority and due date" }).waitFor();
    await page.evaluate(() => render());
    await page.evaluate(() => render());
    assert.equal(plans - n, 1, "asked once for the new stops, not again after the failure");
  });

  await t.test("screenshot of the board", async () => {
    const out = process.env.E2E_OUTPUT;
    if (!out) return;
    fs.mkdirSync(out, { recursive: true });
    await page.screenshot({ path: path.join(out, "zuriredu-board.png") });
  });

  await t.test("deleting cancelled work orders", async () => {
    await page.locator(".boardbox[data-box=cancel]").click();
    const del = (id) => page.locator('#main .bcard[data-id="' + id + '"] button', { hasText: "\u{1F5D1} Delete" });
    answer = "no";
    await del("o26-1005").click();
    await toast("Not deleted - type DELETE to confirm.");
    answer = " delete ";
    await del("o26-1005").click();
    await page.locator('#main .bcard[data-id="o26-1005"]').waitFor({ state: "detached" });
    assert.equal(order("o26-1005"), null);
    assert.equal(readJSON(dataDir, "zuriredu", "deleted", "orders", "o26-1005.json").id, "o26-1005");
    assert.equal(deletes, 1);
    // A standing invoice: refused on the page, nothing asked of the program.
    await del("o26-1006").click();
    await toast("This work order has invoice 5001. Cancel the invoice first, then delete the work order.");
    // Waiting for the accounting software or already in it, as the accounting screens loaded it.
    await page.waitForFunction(() => QB.loaded);
    await del("o26-1011").click();
    await toast("This invoice is waiting to go to your accounting software. Use Cancel posting first.");
    await del("o26-1012").click();
    await toast("This invoice is in your accounting software (#Q-12). Void or delete it in your accounting software - it can't be deleted here.");
    assert.equal(deletes, 1);
    // Changed behind the page (the poll held off so the page keeps its copy).
    await page.waitForFunction(() => !shell.polling);
    await page.evaluate(() => (shell.polling = true));
    const f = path.join(dataDir, "zuriredu", "orders", "o26-1007.json");
    fs.writeFileSync(f, JSON.stringify(Object.assign(JSON.parse(fs.readFileSync(f, "utf8")), { notes: "phone" })));
    await del("o26-1007").click();
    await toast("Not deleted: This work order was just changed on another computer or a phone. Look it over and try again.");
    assert.ok(order("o26-1007"), "kept");
    // Already deleted elsewhere: the program's 404 drops it here too.
    fs.unlinkSync(path.join(dataDir, "zuriredu", "orders", "o26-1013.json"));
    answer = "delete";
    await del("o26-1013").click();
    await toast("Work order #26-1013 was deleted.");
    await page.locator('#main .bcard[data-id="o26-1013"]').waitFor({ state: "detached" });
    await page.evaluate(() => (shell.polling = false));
    await page.waitForFunction(() => orderById("o26-1007").notes === "phone", null, { timeout: 15000 });
    // From the order screen: not with unsaved edits; then gone, and the board is back.
    await page.evaluate(() => openOrder("o26-1007"));
    const delBtn = page.locator('#main .callbtns button:has-text("\u{1F5D1} Delete work order")');
    await page.fill('#main textarea[name="notes"]', "typed, not saved");
    await delBtn.click();
    await toast("Save or discard the changes to this work order first.");
    await page.fill('#main textarea[name="notes"]', "phone");
    answer = "DELETE";
    await delBtn.click();
    await page.locator('#main section.lane[data-kind="none"]').waitFor();
    await waitFor(() => readJSON(dataDir, "zuriredu", "deleted", "orders", "o26-1007.json"), 15000, "the deleted copy");
    assert.equal(order("o26-1007"), null);
  });

  await t.test("list view: search, CSV, kept after reload", async () => {
    await page.locator(".boardbox[data-box=all]").click();
    await page.click('#main .boardtools button:has-text("List")');
    await page.fill("#boardSearch", "evil");
    await page.waitForFunction(() => document.querySelectorAll("#main .boardlist tbody tr").length === 1);
    assert.equal(await page.locator("#main .boardlist tbody tr").getAttribute("data-id"), "o26-1003");
    const [dl] = await Promise.all([page.waitForEvent("download"), page.click('#main button:has-text("Export CSV")')]);
    const text = fs.readFileSync(await dl.path(), "utf8");
    assert.equal(dl.suggestedFilename(), "zuriredu_orders_" + day + ".csv");
    assert.ok(text.startsWith("Order #,Received,Taken by,Call type,Priority,Customer,Registration #,Caller,Caller phone,Verified,Keys,Delivery,Due,Time window,Technician,PO #,Status,Notes,Invoice #,Invoice subtotal,Sales tax,Invoice total\r\n"));
    assert.ok(text.includes(",'=Evil Co,"), text);
    const [dd] = await Promise.all([page.waitForEvent("download"), page.click('#main button:has-text("Drive times CSV")')]);
    assert.equal(dd.suggestedFilename(), "drive_times_" + day + ".csv");
    const drives = fs.readFileSync(await dd.path(), "utf8").split("\r\n");
    assert.equal(drives[0], "Order #,Date,Technician,Customer,Site,Street address,City,ZIP,Call type,Left,Arrived,Drive minutes");
    assert.equal(drives.length, 2);
    assert.match(drives[1], /^26-1009,[0-9/]+,Bob Ray,Cust 1009,,1009 Main St,Springfield,,Lockout,[0-9/]+ 9:00 AM,[0-9/]+ 9:17 AM,17$/);
    assert.deepEqual(await page.locator("#main .drivesummary tbody tr").first().locator("td").allTextContents(), ["Bob Ray", "17 min (1)", "17 min (1)", "17 min"]);
    await page.reload();
    await page.locator("#main .boardlist").waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem("wdBoardView")), '"list"');
  });

  await t.test("on a touch screen a still press lifts a card and the finger drops it", async () => {
    const tc = await browser.newContext({ viewport: { width: 1024, height: 768 }, hasTouch: true });
    const tp = await tc.newPage();
    const errors = [];
    tp.on("pageerror", (e) => errors.push(e.message));
    await signInOffice(tp, prog.url, PW);
    const card = tp.locator('#main .bcard[data-id="o26-1008"]');
    await card.waitFor();
    // A point of the card as laid out now (the sections are re-fitted after each drawing).
    const from = await waitFor(() => card.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const x = r.left + 30;
      const y = r.top + 12;
      return el.contains(document.elementFromPoint(x, y)) ? { x, y } : null;
    }), 15000, "the card's place");
    const cdp = await tc.newCDPSession(tp);
    const touch = (type, x, y) => cdp.send("Input.dispatchTouchEvent", { type, touchPoints: type === "touchEnd" ? [] : [{ x, y }] });
    await touch("touchStart", from.x, from.y);
    // A poll bringing a new copy of the pressed order during the hold waits: the card under the
    // finger is the one that lifts.
    await tp.evaluate(() => {
      const i = data.orders.findIndex((o) => o && o.id === "o26-1008");
      data.orders[i] = structuredClone(data.orders[i]);
      shell.bgRender();
    });
    await tp.locator('#main .bcard.lifted[data-id="o26-1008"]').waitFor({ timeout: 10000 });
    const to = await tp.locator('#main section.lane[data-kind="none"]').boundingBox();
    await touch("touchMove", to.x + 30, to.y + to.height / 2);
    await touch("touchEnd");
    const o = await waitFor(() => ((order("o26-1008") || {}).tech === "" ? order("o26-1008") : null), 15000, "the dropped order");
    assert.equal(o.history.at(-1).note, "Unassigned (board)");
    assert.deepEqual(errors, []);
    await tc.close();
  });

  await t.test("the card's lists: Quotes, Key shop and back; a held card stays put", async () => {
    const row = () => page.locator('#main .boardlist tr[data-id="o26-1008"]');
    const saved = (test, what) => waitFor(() => {
      const o = order("o26-1008");
      return o && test(o) ? o : null;
    }, 15000, what);
    // The touch screen's drop has reached this page.
    await page.waitForFunction(() => orderById("o26-1008").tech === "" && !shell.ordChanged(orderById("o26-1008")), null, { timeout: 15000 });
    await row().locator("select.btech").selectOption("@quotes");
    let o = await saved((x) => x.quoteWait === true, "on Quotes");
    assert.deepEqual([o.tech, o.bitwell, o.history.at(-1).note], ["", false, "Moved to Quotes - waiting to hear back on the quote (board)"]);
    assert.equal(await row().locator("select.btech").inputValue(), "@quotes");
    await row().locator("select.btech").selectOption("@shop");
    o = await saved((x) => x.bitwell === true, "with the key shop");
    assert.deepEqual([o.tech, o.quoteWait, o.history.at(-1).note], ["", undefined, "Assigned to the key shop (board)"]);
    await row().locator("select.btech").selectOption("");
    await saved((x) => x.bitwell === false, "unassigned again");
    // Held: not draggable on Unassigned, and in Bob's section no arrows either.
    await row().locator("select.bstatus").selectOption("hold");
    await saved((x) => x.status === "hold", "held");
    await page.click('#main .boardtools button:has-text("By tech")');
    const card = page.locator('#main section.lane[data-kind="none"] .bcard[data-id="o26-1008"]');
    await card.waitFor();
    assert.equal(await card.getAttribute("draggable"), null);
    await card.locator("select.btech").selectOption("Bob Ray");
    const held = lane("Bob Ray").locator('.bcard[data-id="o26-1008"]');
    await held.waitFor();
    assert.equal(await held.getAttribute("draggable"), null);
    assert.equal(await held.locator('button[title="Move up"]').count(), 0);
    await held.locator("select.btech").selectOption("");
    await page.locator('#main section.lane[data-kind="none"] .bcard[data-id="o26-1008"] select.bstatus').selectOption("scheduled");
    await saved((x) => x.status === "scheduled" && x.tech === "", "back as it was");
  });

  await t.test("↺ Use route order asks first; No keeps the order of stops", async () => {
    assert.equal(await page.evaluate(() => shell.setLaneOrder("Ann Lee", ["o26-1001"])), true);
    await page.click('#main .boardtools button:has-text("By tech")');
    answer = "no";
    asked = [];
    await lane("Ann Lee").locator("button", { hasText: "\u21ba Use route order" }).click();
    assert.match(asked[0] || "", /^Go back to route optimization for Ann Lee\?/);
    assert.equal(await page.evaluate(() => !!shell.droute("Ann Lee")), true, "No keeps it");
    answer = null;
    await lane("Ann Lee").locator("button", { hasText: "\u21ba Use route order" }).click();
    await waitFor(() => !routes().techs["ann lee"], 15000, "the entry removed");
  });

  await t.test("phone layout at 390 px", async () => {
    const phone = await newPage(browser, { width: 390, height: 800 });
    await signInOffice(phone.page, prog.url, PW);
    const ann = phone.page.locator('#main .pgroup[data-group="t:ann lee"]');
    await ann.locator(".pghead", { hasText: "Ann Lee (" }).waitFor();
    assert.deepEqual(await phone.page.locator("#main .pgroup").evaluateAll((gs) => gs.map((g) => g.dataset.group)), ["@none", "t:ann lee"]);
    assert.equal(await ann.locator(".pcard").count(), 4);
    await ann.locator(".pghead").click();
    assert.equal(await ann.locator(".pcard").count(), 0, "folded");
    const wide = await phone.page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(wide <= 390, "no sideways scroll: " + wide);
    assert.deepEqual(phone.page.errors, []);
  });
  assert.deepEqual(page.errors, []);
});
