// The dispatch program's office app in a real browser against the real program: sign-in and the
// password change, saving one work order from two windows, the revision poll, and the data folder
// page. Env: ZURIREDU_PROGRAM (the program), E2E_OUTPUT (folder for the screenshot).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const FIRST_PW = "first-start-pw";
const NEW_PW = "a better password";

async function signIn(page, url, pw) {
  await signInOffice(page, url, pw);
  await page.waitForFunction(() => document.getElementById("version").textContent !== "");
}

// The order as this page holds it, and its saved revision.
const held = (page, id) => page.evaluate((id) => ({ o: orderById(id), rev: saved.orderRevs[id] }), id);

test("office app shell against the program", { timeout: 120000 }, async (t) => {
  const { root, dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-e2e-", FIRST_PW);
  // A data folder with records never starts its operators afresh, so the first start (operators
  // made with the first-start password) comes before the customers are put in.
  const me = await (await fetch(prog.url + "api/me")).json();
  assert.deepEqual(me.users, [{ user: "admin", name: "Admin" }]);
  fs.mkdirSync(path.join(dataDir, "systems"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "systems", "s1.json"), JSON.stringify({
    id: "s1", customer: "Parkside Dental", site: "Main office", regNo: "R-100",
    sigCard: { contact: { name: "Dana Reyes", city: "Springfield", phones: [{ type: "Office", num: "(555) 201-7788" }] } },
  }));
  // Outside text that must show as text.
  fs.writeFileSync(path.join(dataDir, "systems", "s2.json"), JSON.stringify({
    id: "s2", customer: "<img src=x onerror=window.__ran=1>Evil Co", site: "<b>HQ</b>",
  }));
  const a = await newPage(browser);
  const b = await newPage(browser);

  await t.test("sign-in opens the shell; the user menu changes the password", async () => {
    await a.page.goto(prog.url);
    await a.page.locator("form.loginform").waitFor();
    assert.equal(await a.page.locator("#main").isVisible(), false);
    await a.page.fill("#loginPw", "wrong password");
    await a.page.click("form.loginform button[type=submit]");
    await a.page.locator(".loginform .msgline", { hasText: "Wrong username or password." }).waitFor();

    await signIn(a.page, prog.url, FIRST_PW);
    const tabs = await a.page.locator("#tabs .tab:visible").allTextContents();
    assert.ok(tabs.some((x) => x.includes("Zuriredu board")) && tabs.some((x) => x.includes("Settings")), tabs.join("|"));
    await a.page.locator(".opbtn .bang").waitFor();

    await a.page.click(".opbtn");
    await a.page.locator(".usermenu .warn", { hasText: "still using the default password" }).waitFor();
    await a.page.fill("#pwOld", FIRST_PW);
    await a.page.fill("#pwNew", NEW_PW);
    await a.page.fill("#pwNew2", NEW_PW);
    await a.page.click(".usermenu form button[type=submit]");
    await a.page.locator(".toast", { hasText: "Password changed." }).waitFor();
    assert.equal(await a.page.locator(".opbtn .bang").count(), 0);

    await signIn(b.page, prog.url, NEW_PW);
  });

  const id = "o26-1001";
  let rev0;
  await t.test("a work order saved from two windows: the second gets the clash and the newer copy", async () => {
    const put = await a.context.request.put(prog.url + "api/order?id=" + id, {
      headers: { "X-WDL": "1" },
      data: { rev: "", data: { id, no: "26-1001", status: "new", systemId: "s1", notes: "first", history: [] } },
    });
    assert.equal(put.status(), 200);
    rev0 = (await put.json()).rev;
    for (const p of [a.page, b.page]) await p.waitForFunction((id) => !!orderById(id), id, { timeout: 15000 });

    // B edits first (an unsaved change is never replaced by the poll), then A saves.
    await b.page.evaluate((id) => (orderById(id).notes = "from B"), id);
    await a.page.evaluate((id) => touch(Object.assign(orderById(id), { notes: "from A" })), id);
    await a.page.waitForFunction((rev0) => document.getElementById("saveState").textContent === "Saved" &&
      Object.values(saved.orderRevs).some((r) => r !== rev0), rev0);
    await b.page.evaluate(() => save());
    await b.page.locator(".toast", { hasText: "changed on another computer at the same time" }).waitFor();
    const got = await held(b.page, id);
    assert.equal(got.o.notes, "from A");
    assert.equal(got.rev, (await held(a.page, id)).rev);
    assert.notEqual(got.rev, rev0);
    assert.equal(await b.page.locator("#saveState").textContent(), "Saved");
  });

  await t.test("a change made outside the page arrives with the poll", async () => {
    const cur = await (await a.context.request.get(prog.url + "api/order?id=" + id)).json();
    const put = await a.context.request.put(prog.url + "api/order?id=" + id, {
      headers: { "X-WDL": "1" },
      data: { rev: cur.rev, data: Object.assign(cur.data, { status: "dispatched", tech: "Sam" }) },
    });
    assert.equal(put.status(), 200);
    const rev = (await put.json()).rev;
    await a.page.waitForFunction(([id, rev]) => saved.orderRevs[id] === rev && orderById(id).status === "dispatched",
      [id, rev], { timeout: 12000 });
    await a.page.locator(".toast", { hasText: "is now Sent to technician" }).waitFor();
    await a.page.waitForFunction((id) => document.querySelector('#main .bcard[data-id="' + id + '"] select.bstatus')?.value === "dispatched", id);
  });

  await t.test("a save that doesn't reach the program on the office PC says so", async () => {
    await a.page.route("**/api/order?*", (r) => r.abort());
    await a.page.evaluate((id) => touch(Object.assign(orderById(id), { notes: "while cut off" })), id);
    await a.page.waitForFunction(() => document.getElementById("saveState").textContent.startsWith("Save failed: "));
    await a.page.unroute("**/api/order?*");
    await a.page.evaluate(() => save());
    await a.page.waitForFunction(() => document.getElementById("saveState").textContent === "Saved");
    const got = await (await a.context.request.get(prog.url + "api/order?id=" + id)).json();
    assert.equal(got.data.notes, "while cut off");
  });

  await t.test("the search finds customers by phone digits; outside text stays text", async () => {
    await a.page.fill("#q", "evil");
    await a.page.locator("#qList li.sel", { hasText: "<img src=x onerror=window.__ran=1>Evil Co - <b>HQ</b>" }).waitFor();
    await a.page.keyboard.press("Enter");
    await a.page.locator("#custStrip", { hasText: "<b>HQ</b>" }).waitFor();
    assert.equal(await a.page.evaluate(() => window.__ran), undefined);
    await a.page.fill("#q", "2017788");
    await a.page.locator("#qList li.sel", { hasText: "Parkside Dental" }).waitFor();
    await a.page.keyboard.press("Enter");
    await a.page.locator("#custStrip", { hasText: "Parkside Dental - Main office" }).waitFor();
    await a.page.click('#tabs [data-tab="board"]');
  });

  await t.test("a collapsed tile stays collapsed across redraws and reloads", async () => {
    const lane = a.page.locator('#main section.lane[data-name="Sam"]');
    await lane.locator(".tc-btn").click();
    assert.equal(await lane.getAttribute("class"), "lane tcoll");
    await a.page.evaluate(() => render());
    await a.page.reload();
    await a.page.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#main .lane.tcoll"));
    assert.equal(await a.page.locator("#main .lane.tcoll .bcard").first().isVisible(), false);
    await a.page.locator("#main .lane.tcoll .tc-btn").click();
    assert.deepEqual(await a.page.evaluate(() => JSON.parse(localStorage.getItem("tessary.tiles.zuriredu"))), {});
  });

  await t.test("screenshot of the signed-in shell", async () => {
    const out = process.env.E2E_OUTPUT || path.join(root, "out");
    fs.mkdirSync(out, { recursive: true });
    await a.page.waitForTimeout(300);
    await a.page.screenshot({ path: path.join(out, "zuriredu-shell.png") });
    const phone = await newPage(browser, { width: 390, height: 800 });
    await signIn(phone.page, prog.url, NEW_PW);
    await phone.page.locator("#bottomBar button", { hasText: "More" }).waitFor();
    await phone.page.screenshot({ path: path.join(out, "zuriredu-shell-phone.png") });
    // A table becomes one card per row, its heading row hidden whether or not it sits in a thead.
    for (const head of ["<thead><tr><th>Invoice</th><th>Date</th><th>Total</th></tr></thead>", "<tr><th>Invoice</th><th>Date</th><th>Total</th></tr>"]) {
      const rows = await phone.page.evaluate(async (html) => {
        const t = document.createElement("table");
        t.innerHTML = html + "<tbody><tr><td>26-1000</td><td>12/19</td><td>$1.00</td></tr></tbody>";
        // Measured as soon as the table watcher has labelled the cells (a microtask): a redraw of
        // the screen after a longer wait would take the table away again.
        document.getElementById("main").prepend(t);
        await Promise.resolve();
        const out = [...t.rows].filter((r) => r.offsetHeight > 0).map((r) => [...r.cells].map((c) => (c.dataset.label || "") + ":" + c.textContent));
        t.remove();
        return out;
      }, head);
      assert.deepEqual(rows, [["Invoice:26-1000", "Date:12/19", "Total:$1.00"]], head);
    }
    // A status pill beside a long note in a card keeps its words on one line.
    const pill = await phone.page.evaluate(async () => {
      const t = document.createElement("table");
      t.innerHTML = "<thead><tr><th>Invoice</th><th>Total</th><th>Status</th></tr></thead><tbody><tr><td>26-1000</td><td>$1.00</td>" +
        "<td><span class=\"pill warn\">Needs setup</span><span>Link the customer to an accounting customer. (+3 more)</span></td></tr></tbody>";
      document.getElementById("main").prepend(t);
      const alone = document.createElement("span");
      alone.className = "pill warn";
      alone.textContent = "Needs setup";
      document.body.append(alone);
      await Promise.resolve();
      const out = [t.querySelector(".pill").offsetHeight, alone.offsetHeight];
      t.remove();
      alone.remove();
      return out;
    });
    assert.equal(pill[0], pill[1], "the pill is one line high");
    assert.deepEqual(phone.page.errors, []);
    await phone.context.close();
  });

  await t.test("an unreachable data folder shows the data folder page until it is back", async () => {
    fs.renameSync(dataDir, dataDir + "-away");
    await a.page.locator("#main h2", { hasText: "Data folder not reachable" }).waitFor({ timeout: 12000 });
    assert.match(await a.page.locator("#main").textContent(), new RegExp(dataDir.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")));
    // The way back to the key shop program's folder names that folder.
    await a.page.locator("#main button", { hasText: /Follow the key shop program's folder \(.*TessaryBitwell/ }).waitFor();
    await a.page.evaluate(() => save());
    assert.equal(await a.page.locator("#saveState").textContent(), "Saving\u2026");
    await a.page.waitForFunction(() => document.getElementById("saveState").textContent === "Not saved - data folder not reachable");
    fs.renameSync(dataDir + "-away", dataDir);
    // The page reloads itself once the folder answers again.
    await waitFor(() => a.page.evaluate(() => typeof storeError !== "undefined" && storeError === null &&
      !!orderById("o26-1001")).catch(() => false), 15000, "the app to come back");
    await a.page.waitForFunction((id) => document.querySelector('#main .bcard[data-id="' + id + '"] select.bstatus')?.value === "dispatched", id);
  });

  assert.deepEqual(a.page.errors, []);
  assert.deepEqual(b.page.errors, []);
});
