// The key shop desk app's Settings and page-wide behaviours in a real browser against the key shop
// program: roles from the desk sign-in, the Data folder card, search and quantity boxes, and the
// Settings cards with bringing back a deleted customer.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, signInKeyShop, waitFor, keyShopWithBrowser } = require("./support.js");
const { settledSpecs, system, person, keyShop, openApp, heading, saveState, readSystem } = require("./keyshop.js");
const MK = require("../../shared/webui/logic.js");
const { freshConfig } = require("../../masterkey/source/web/app/newsys.js");

test("roles: a see-only person gets the view-only bar and is refused changes; without systems Settings opens", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, {
    "systems/sys001.json": system("sys001", "Acme Lock"),
    "zuriredu/operators.json": { users: [person("d", "Dee", "1111", { systems: { see: true } }), person("e", "Eve", "2222", { settings: { see: true } })] },
  });
  async function signIn(name, pin) {
    const { page } = await newPage(shop.browser);
    await signInKeyShop(page, shop.prog.url, name, pin);
    await page.waitForFunction(() => store.loaded);
    await page.evaluate(() => BW.ready);
    return page;
  }

  const dee = await signIn("Dee", "1111");
  await dee.click("#tabs [data-tab=settings]");
  const bar = dee.locator("#viewOnly");
  await bar.waitFor();
  assert.match(await bar.innerHTML(), /^👁 <b>View only<\/b> - you can see .+ but not change it\. An admin can change that in Tessary Zuriredu &gt; Settings &gt; Operators &gt; Key shop\.$/);
  assert.equal(await dee.evaluate(() => [mayEdit("systems"), tabShown("systems")].join()), "false,true");
  // The server still refuses the change, and the page says the save failed.
  await dee.evaluate(() => {
    sysById("sys001").site = "Roof";
    save();
  });
  await waitFor(async () => (await saveState(dee)).startsWith("Save failed: You aren't allowed to "), 10000, "the refusal");
  assert.equal(readSystem(shop, "sys001").site, "");

  // Opened while the screen is locked: the data comes once the PIN opens it.
  await dee.evaluate(() => BW.lock());
  await dee.reload();
  await dee.locator("#bwOverlay").getByText("🔒 Locked").waitFor();
  assert.equal(await dee.evaluate(() => store.loaded), false);
  await dee.fill("#bwPin", "1111");
  await dee.click("#bwGo");
  await dee.waitForFunction(() => store.loaded && !!sysById("sys001"), null, { timeout: 15000 });
  assert.equal(await dee.locator(".toast").count(), 0);

  const eve = await signIn("Eve", "2222");
  assert.equal(await eve.evaluate(() => ui.tab), "settings");
  assert.equal(await eve.locator("#tabs [data-tab=systems]").count(), 0);
  assert.deepEqual([await eve.isVisible("#sysSearch"), await eve.isVisible("#newSystem")], [false, false], "no way to the hidden systems");
  assert.deepEqual([await dee.isVisible("#sysSearch"), await dee.isVisible("#newSystem")], [true, true]);
  await eve.locator("#dataCard").waitFor();
  // No Specs page yet, so nothing points to one.
  assert.equal(await eve.evaluate(() => !!SCREENS.specs || !document.getElementById("main").textContent.includes("Specs")), true);
  // A card that the server refuses a change keeps what it showed and says why.
  const pick = eve.locator("#docEmailPick");
  await pick.selectOption("Dee");
  await eve.locator("#docEmailNote", { hasText: /^Not changed: You aren't allowed to change .+\.$/ }).waitFor();
  assert.equal(await pick.inputValue(), "");
  assert.equal(await eve.locator("#docEmailShows").textContent(), "Forms from this PC show: no email");
  assert.equal(await eve.locator("[id=emailFormsCard]").count(), 1);
  assert.equal(await eve.locator(".card .card").count(), 0, "no card inside another");
  for (const p of [dee, eve]) assert.deepEqual(p.errors, []);
});

test("the Data folder card: a refused folder says why, a move copies this computer's systems and reloads", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, { "systems/sys001.json": system("sys001", "Acme Lock") });
  const { page } = await openApp(shop);
  await page.click("#tabs [data-tab=settings]");
  await page.fill("#dirPath", "Keying");
  await page.click("#dataCard [data-dirmode=use]");
  await waitFor(async () => (await page.locator("#dirMsg").textContent()) === "Enter a full folder path, e.g. \\\\SERVER\\Share\\Keying or S:\\Keying", 5000, "the refusal");
  assert.equal(await page.getAttribute("#dirMsg", "class"), "msg bad");

  const target = path.join(shop.root, "shared");
  await page.fill("#dirPath", target);
  page.once("dialog", (d) => {
    assert.equal(d.message(), "Copy this computer's 1 system(s), specs and signature card pictures into " + target + " and use that folder from now on?");
    d.accept();
  });
  await Promise.all([page.waitForEvent("load"), page.click("#dataCard [data-dirmode=move]")]);
  await page.waitForFunction(() => store.loaded);
  assert.equal(await page.evaluate(() => store.dataDir), target);
  assert.equal(await page.evaluate(() => sysById("sys001").customer), "Acme Lock");
  assert.ok(fs.existsSync(path.join(target, "systems", "sys001.json")));
  assert.deepEqual(page.errors, []);
});

test("search boxes clear at their right end; quantity boxes give their number back", { timeout: 60000 }, async (t) => {
  const shop = await keyShop(t, {});
  const { page } = await openApp(shop);
  const events = () => page.evaluate(() => window.seen.splice(0));
  // Boxes put into the drawn page, after the last redraw of the start.
  await page.evaluate(() => BW.ready);
  await page.evaluate(() => {
    window.seen = [];
    const main = document.getElementById("main");
    main.insertAdjacentHTML("beforeend", '<input id="q1" class="qty" value="3"><input id="f1" type="text" placeholder="Filter doors">' +
      '<input id="n1" type="text" placeholder="Notes"><input id="r1" type="search" aria-label="Fixed" readonly value="fixed">');
    bindPageBoxes(main);
    for (const id of ["q1", "f1", "sysSearch"]) {
      for (const ev of ["input", "keyup", "search", "change"]) document.getElementById(id).addEventListener(ev, () => window.seen.push(id + ":" + ev));
    }
  });
  // Which boxes get the clear mark.
  for (const [id, want] of [["sysSearch", true], ["f1", true], ["n1", false], ["r1", false]]) {
    assert.equal(await page.evaluate((i) => document.getElementById(i).classList.contains("clearable"), id), want, id);
  }
  for (const id of ["sysSearch", "f1"]) {
    await page.fill("#" + id, "main st");
    await events();
    const box = await page.locator("#" + id).boundingBox();
    await page.mouse.click(box.x + box.width - 40, box.y + box.height / 2);
    assert.equal(await page.inputValue("#" + id), "main st", id + ": a click left of the mark keeps the text");
    await page.mouse.click(box.x + box.width - 10, box.y + box.height / 2);
    assert.equal(await page.inputValue("#" + id), "", id);
    assert.deepEqual(await events(), [id + ":input", id + ":keyup", id + ":search", id + ":change"]);
    assert.equal(await page.evaluate(() => document.activeElement.id), id);
  }

  await page.click("#q1");
  assert.deepEqual(await page.evaluate(() => [q1.value, q1.placeholder]), ["", "3"]);
  await page.click("#n1");
  assert.equal(await page.inputValue("#q1"), "3");
  assert.deepEqual(await events(), []);
  await page.click("#q1");
  await page.keyboard.type("5");
  await page.keyboard.press("Backspace");
  await page.click("#n1");
  assert.equal(await page.inputValue("#q1"), "3");
  assert.ok((await events()).includes("q1:change"), "the form hears of it");
  await page.click("#q1");
  await page.keyboard.type("7");
  await page.click("#n1");
  assert.equal(await page.inputValue("#q1"), "7");
  assert.deepEqual(page.errors, []);
});

test("Quit ends the program and says the work is saved only when it is", { timeout: 60000 }, async (t) => {
  const shop = await keyShop(t, { "systems/sys001.json": system("sys001", "Acme Lock") });
  const { page } = await openApp(shop);
  // A change that could not be saved: Quit asks first, and Cancel keeps the app open.
  fs.renameSync(shop.dataDir, shop.dataDir + ".away");
  await page.evaluate(() => {
    sysById("sys001").site = "Gate";
    save();
  });
  await waitFor(async () => (await saveState(page)) === "Save failed: data folder not reachable", 5000, "the failed save");
  const asked = [];
  page.once("dialog", (d) => {
    asked.push(d.message());
    d.dismiss();
  });
  await page.click("#quitBtn");
  await waitFor(async () => asked.length === 1 && (await page.textContent("#quitBtn")) === "Quit", 5000, "the question");
  assert.equal(asked[0], "Your latest changes are not saved (Save failed: data folder not reachable). Close Tessary Bitwell anyway?");
  assert.equal(shop.prog.proc.exitCode, null);

  page.once("dialog", (d) => d.accept());
  await page.click("#quitBtn");
  await page.locator(".closed").waitFor();
  assert.equal(await page.textContent(".closed"), "Tessary Bitwell has closed. You can close this window.");
  await waitFor(() => shop.prog.proc.exitCode !== null, 5000, "the program to end");
  fs.renameSync(shop.dataDir + ".away", shop.dataDir);

  // Everything saved: no question, and the page says so.
  await shop.restart();
  const again = (await openApp(shop)).page;
  await again.evaluate(() => {
    sysById("sys001").site = "Gate";
    save();
  });
  await again.click("#quitBtn");
  assert.equal(await again.textContent("#quitBtn"), "Closing…");
  await again.locator(".closed").waitFor();
  assert.equal(await again.textContent(".closed"), "Tessary Bitwell has closed. Your work is saved. You can close this window.");
  assert.equal(readSystem(shop, "sys001").site, "Gate");
  await waitFor(() => shop.prog.proc.exitCode !== null, 5000, "the program to end");
  assert.deepEqual(page.errors, []);
});

test("a tab button asks about an unsaved draft under it and drops it only on OK", { timeout: 60000 }, async (t) => {
  const shop = await keyShop(t, {});
  const { page } = await openApp(shop);
  await page.evaluate(() => {
    window.dropped = [];
    window.draft = true;
    HOOKS.drafts.push({ name: (k) => (k === "settings" && window.draft ? "call" : ""), drop: (k) => window.dropped.push(k) });
  });
  const asked = [];
  for (const answer of ["dismiss", "accept"]) {
    page.once("dialog", (d) => {
      asked.push(d.message());
      d[answer]();
    });
    await page.click("#tabs [data-tab=settings]");
  }
  assert.deepEqual(asked, Array(2).fill("You have an unsaved call here.\n\nOK - drop it and go back to the list\nCancel - keep it open"));
  assert.deepEqual(await page.evaluate(() => [window.dropped, ui.tab]), [["settings"], "settings"]);

  // A new system being set up, also when the Systems tab is opened from another tab: Cancel keeps
  // the form, OK goes back to the list of systems.
  const question = "You are setting up a new system.\n\nOK - leave it and go back to the list of systems\nCancel - keep setting it up";
  await page.evaluate(() => (window.draft = false));
  for (const [answer, from, form] of [["dismiss", "systems", 1], ["accept", "systems", 0], ["accept", "settings", 0]]) {
    await page.click("#newSystem");
    await page.locator("#nsCreate").waitFor();
    if (from !== "systems") await page.click("#tabs [data-tab=" + from + "]");
    const seen = [];
    page.once("dialog", (d) => {
      seen.push(d.message());
      d[answer]();
    });
    await page.click("#tabs [data-tab=systems]");
    assert.deepEqual(seen, [question], answer + " from " + from);
    assert.equal(await page.locator("#nsCreate").count(), form, answer + " from " + from);
    assert.equal(await page.evaluate(() => ui.tab), "systems");
  }
  assert.deepEqual(page.errors, []);
});

test("Settings cards, and a deleted customer brought back from the backup", { timeout: 120000 }, async (t) => {
  const evil = '<img src=x onerror="window.ranScript=1">';
  // A generated system: the list only marks it so; the table shows how many keys it has.
  const schlage = settledSpecs().schlage;
  const cfg = freshConfig(schlage, 6, 3, null);
  const keys = String(MK.generate(cfg, schlage).keys.length);
  const shop = await keyShop(t, {
    "systems/sys001.json": system("sys001", "Acme Lock"),
    "backups/2025-03-03/systems-gone01.json": system("gone01", evil, { site: "Annex", regNo: "R-9", doors: [{}, {}], cfg }),
    "backups/2025-03-03/systems-sys001.json": system("sys001", "Acme Lock"),
  });
  const { page } = await openApp(shop);
  await page.click("#tabs [data-tab=settings]");
  for (const [id, head] of [["#dataCard", "Data folder"], ["#mobileCard", "📱 Phones & iPads"], ["#deletedCard", "↩ Deleted customers"]]) {
    assert.equal(await heading(page.locator(id + " h3")), head, id);
  }
  assert.equal(await page.inputValue("#dirPath"), shop.dataDir);
  // Which page stands in for the screens when the data can't be reached, by what the program said.
  const pages = await page.evaluate(() => [{ moved: "Moved to the shop database." }, { database: "Server BOX1 doesn't answer." },
    { dataDir: "/mnt/keying" }].map((e) => {
    store.error = e;
    render();
    const h = document.querySelector("#errPage h2").textContent;
    const text = document.querySelector("#errPage").textContent;
    const buttons = document.querySelectorAll("#errPage [data-dirmode]").length;
    store.error = null;
    render();
    return [h, text.includes(e.moved || e.database || e.dataDir), buttons];
  }));
  assert.deepEqual(pages, [["This shop's data moved to the database", true, 0], ["The shop's database can't be reached", true, 0],
    ["Data folder not reachable", true, 2]]);
  await waitFor(async () => (await page.locator("#version").textContent()) === "Version 3.40 · Shared folder", 5000, "the version line");
  assert.equal(await page.getAttribute("#version", "title"), shop.dataDir);
  const look = page.locator("#delLook");
  assert.equal(await look.textContent(), "🔍 Look for deleted customers");
  await look.click();
  const rows = page.locator("#delList tbody tr");
  await rows.first().waitFor();
  assert.equal(await rows.count(), 1);
  assert.deepEqual(await rows.first().locator("td").allTextContents(),
    [evil + " - Annex", "R-9", "", keys, "2", "0", "2025-03-03", "↩ Bring back"]);
  assert.equal(await look.textContent(), "↻ Look again");

  page.once("dialog", (d) => {
    assert.equal(d.message(), "Bring back " + evil + " from the backup of 2025-03-03?");
    d.accept();
  });
  await rows.first().locator("button").click();
  await waitFor(() => fs.existsSync(path.join(shop.dataDir, "systems", "gone01.json")), 10000, "the restored record");
  const back = readSystem(shop, "gone01");
  assert.equal(back.customer, evil);
  assert.equal(back.restored.from, "2025-03-03");
  assert.equal(await page.locator(".toast").last().textContent(), "↩ " + evil + " is back.");
  assert.deepEqual(await page.evaluate(() => [data.currentId, ui.deleted.list.length]), ["gone01", 0]);
  assert.equal(await page.evaluate(() => window.ranScript), undefined);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.consoleErrors, []);
});

test("fresh data folder: someone who may not change the specs opens the app with nothing to save", { timeout: 90000 }, async (t) => {
  const { prog, browser, dataDir } = await keyShopWithBrowser(t, "bitwell-fresh-", {
    files: { "zuriredu/operators.json": { users: [person("d", "Dee", "1111", { systems: { see: true, edit: true } })] } },
  });
  const { context, page } = await newPage(browser);
  const changes = [];
  page.on("request", (r) => r.method() !== "GET" && r.url().includes("/api/specs") && changes.push(r.method()));
  await context.clock.install();
  await signInKeyShop(page, prog.url, "Dee", "1111");
  await page.waitForFunction(() => store.loaded);
  await page.evaluate(() => BW.ready);
  await page.clock.runFor(2000);
  assert.equal(await saveState(page), "Saved");
  assert.deepEqual(changes, []);
  assert.equal(await page.evaluate(() => !!(data.specs && data.specs.schlage)), true, "the upgraded specs are in the page");
  assert.equal(fs.existsSync(path.join(dataDir, "specs.json")), false);
  assert.deepEqual(page.errors, []);
});
