// The key shop desk app's frame in a real browser against the key shop program: saving with
// revisions between two computers, the red bar while the program is gone, the data folder error
// page, the copy without a program, roles from the desk sign-in, and the Settings cards with
// bringing back a deleted customer. Timers run on Playwright's clock where they decide.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { startProgram, launchBrowser, newPage, waitFor, tempDir } = require("./support.js");
const MK = require("../../masterkey/source/web/logic.js");

// Specifications as the app leaves them after loading, so opening the app changes nothing.
function settledSpecs() {
  const specs = MK.upgradeSpecs(null);
  if (specs.mtli && !specs.mtli.itDefault) specs.mtli.itDefault = MK.commonElement([]);
  return specs;
}

function system(id, customer, more) {
  return Object.assign({ id, customer, site: "", platform: "schlage", mode: "generated", updated: "2025-03-01T09:00:00.000Z" }, more);
}

function person(id, name, pin, perm) {
  const salt = "salt-" + id;
  const bw = { on: true, salt, hash: crypto.pbkdf2Sync(pin, salt, 210000, 32, "sha256").toString("hex") };
  if (perm) bw.perm = perm;
  return { id, name, bw };
}

// The key shop on a data folder holding `files` (path → JSON value or text).
async function keyShop(t, files) {
  const root = tempDir("bitwell-shell-");
  const dataDir = path.join(root, "data");
  const all = Object.assign({ "specs.json": settledSpecs() }, files);
  for (const [rel, v] of Object.entries(all)) {
    fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dataDir, rel), typeof v === "string" ? v : JSON.stringify(v));
  }
  const opts = {
    program: process.env.MASTERKEY_PROGRAM,
    basePort: 47321,
    env: { WDL_NO_MOBILE: "1" },
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryBitwell"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryBitwell", "settings.json"), JSON.stringify({ dataDir }));
    },
  };
  const shop = { root, dataDir, prog: await startProgram(opts), browser: await launchBrowser() };
  // The same program again on the same port and folders, after the first one was stopped.
  shop.restart = async () => {
    shop.prog = await startProgram(Object.assign({}, opts, { offset: shop.prog.offset, appdata: shop.prog.appdata }));
  };
  t.after(async () => {
    await shop.browser.close();
    await shop.prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  return shop;
}

// A window of the app, loaded; with `clock` the page's timers only run when the test moves time.
async function openApp(shop, { clock } = {}) {
  const { context, page } = await newPage(shop.browser);
  page.consoleErrors = [];
  page.on("console", (m) => m.type() === "error" && page.consoleErrors.push(m.text()));
  if (clock) await context.clock.install();
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => store.loaded || store.error);
  return { context, page };
}

// A card's heading without the fold button that the tiles script adds.
const heading = (loc) => loc.evaluate((h) => Array.from(h.childNodes).filter((n) => !(n.classList && n.classList.contains("tc-btn"))).map((n) => n.textContent).join(""));

const saveState = (page) => page.locator("#saveState").textContent();

// Changes the page's data with fn (run in the page) and lets the save's 400 ms pass.
async function change(page, fn, arg) {
  await page.evaluate(fn, arg);
  await page.evaluate(() => save());
  await page.clock.runFor(450);
}

function readSystem(shop, id) {
  return JSON.parse(fs.readFileSync(path.join(shop.dataDir, "systems", id + ".json"), "utf8"));
}

test("saves with revisions: a new system stays, a clash shows the newer copy, a delete meets a change", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, {
    "systems/sys001.json": system("sys001", "Acme Lock"),
    "systems/sys002.json": system("sys002", "Bravo Bank"),
  });
  const a = (await openApp(shop, { clock: true })).page;
  const b = (await openApp(shop, { clock: true })).page;
  // Loading changed nothing, so nothing was saved.
  assert.equal(await saveState(a), "Saved");
  assert.deepEqual(await a.evaluate(() => Object.keys(store.saved).sort()), ["sys001", "sys002"]);

  // A new system is saved without a revision and is there after a reload.
  const id = await a.evaluate(() => {
    const s = { id: uid(), customer: "Charlie Cafe", site: "Back door" };
    data.systems.push(s);
    return s.id;
  });
  await change(a, () => {});
  await waitFor(async () => (await saveState(a)) === "Saved" && fs.existsSync(path.join(shop.dataDir, "systems", id + ".json")), 10000, "the new system");
  await a.reload();
  await a.waitForFunction(() => store.loaded);
  assert.equal(await a.evaluate((i) => sysById(i) && sysById(i).customer, id), "Charlie Cafe");

  // Both change the same system within one save: the second is told and shown the first's copy.
  await change(a, () => (sysById("sys001").customer = "Acme Lock & Key"));
  await waitFor(async () => readSystem(shop, "sys001").customer === "Acme Lock & Key", 10000, "the first save");
  await change(b, () => (sysById("sys001").notes = "typed on B"));
  const toast = b.locator(".toast.bad");
  await toast.waitFor();
  assert.equal(await toast.textContent(), "Changed on another computer at the same time: Acme Lock & Key. Your latest change " +
    "there was not saved - the newer version is now shown. Please re-enter it if it is still needed.");
  assert.deepEqual(await b.evaluate(() => [sysById("sys001").customer, sysById("sys001").notes === undefined]), ["Acme Lock & Key", true]);
  await waitFor(async () => (await saveState(b)) === "Saved", 5000, "Saved after the clash");
  assert.equal(readSystem(shop, "sys001").notes, undefined);

  // A system deleted on B after A changed it comes back with A's change.
  await change(a, () => (sysById("sys002").site = "Vault"));
  await waitFor(async () => readSystem(shop, "sys002").site === "Vault", 10000, "A's change");
  await change(b, () => data.systems.splice(data.systems.findIndex((s) => s.id === "sys002"), 1));
  await waitFor(async () => (await b.locator(".toast.bad").allTextContents()).some((m) => m.includes("Bravo Bank (not deleted)")), 10000, "the not-deleted message");
  assert.equal(await b.evaluate(() => sysById("sys002") && sysById("sys002").site), "Vault");
  assert.ok(fs.existsSync(path.join(shop.dataDir, "systems", "sys002.json")));

  // A change from another computer reaches the page at the next poll and is named.
  await change(a, () => (sysById("sys001").site = "Warehouse"));
  await waitFor(async () => readSystem(shop, "sys001").site === "Warehouse", 10000, "A's second change");
  await b.clock.runFor(4000);
  await waitFor(() => b.evaluate(() => sysById("sys001").site === "Warehouse"), 10000, "the poll");
  // Charlie Cafe, made on A, is news to B as well.
  await b.locator(".toast", { hasText: /^Updated from another computer: Charlie Cafe, Acme Lock & Key$/ }).waitFor();
  for (const p of [a, b]) {
    assert.deepEqual(p.errors, []);
    assert.deepEqual(p.consoleErrors.filter((m) => !m.includes("status of 409")), []);
  }
});

// Another computer's save of a system, straight through the program.
async function saveElsewhere(shop, id, fn) {
  const got = await (await fetch(shop.prog.url + "api/system?id=" + id)).json();
  fn(got.data);
  const res = await fetch(shop.prog.url + "api/system?id=" + id, {
    method: "PUT", headers: { "X-WDL": "1", "Content-Type": "application/json" }, body: JSON.stringify({ rev: got.rev, data: got.data }),
  });
  assert.equal(res.status, 200);
}

test("a change from elsewhere waits while the user types and keeps the typed text", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, { "systems/sys001.json": system("sys001", "Acme Lock") });
  const { page } = await openApp(shop, { clock: true });
  await page.click("#tabs [data-tab=settings]");
  await page.locator("#dirPath").click();
  await page.keyboard.press("End");
  await page.keyboard.type("-new");
  await page.evaluate(() => document.querySelector("#dataCard").setAttribute("data-drawn", "before"));
  await saveElsewhere(shop, "sys001", (s) => (s.site = "Loading dock"));
  // Picked up at once, drawn only once the typing has stopped.
  await page.evaluate(() => poll());
  await page.waitForFunction(() => sysById("sys001").site === "Loading dock");
  assert.equal(await page.locator("#dataCard[data-drawn=before]").count(), 1);
  await page.clock.runFor(4000);
  await page.locator("#dataCard:not([data-drawn])").waitFor();
  assert.equal(await page.inputValue("#dirPath"), shop.dataDir + "-new");
  assert.deepEqual(page.errors, []);
});

// Moves the page's clock on in small steps until cond() holds.
async function until(page, cond, what) {
  await waitFor(async () => {
    if (await cond()) return true;
    await page.clock.runFor(250);
    return false;
  }, 20000, what);
}

test("a system missing on the server for a moment is saved again; one gone for good is dropped and named", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, {
    "systems/sys001.json": system("sys001", "Acme Lock"),
    "systems/sys002.json": system("sys002", "Bravo Bank"),
    "systems/sys003.json": system("sys003", "Cobalt Cafe"),
  });
  const { page } = await openApp(shop, { clock: true });
  const file = (id) => path.join(shop.dataDir, "systems", id + ".json");
  const hidden = (id) => path.join(shop.dataDir, id + ".hidden");

  // Hidden while another computer writes it: the save waits and goes through once it is back.
  fs.renameSync(file("sys001"), hidden("sys001"));
  await change(page, () => (sysById("sys001").site = "Front"));
  await until(page, () => page.evaluate(() => sync.retries.sys001 === 1), "the first retry");
  fs.renameSync(hidden("sys001"), file("sys001"));
  await until(page, async () => readSystem(shop, "sys001").site === "Front", "the save after all");
  assert.equal(await page.locator(".toast.bad").count(), 0);

  // Gone for good: three more tries, then the page takes the server's word and says so.
  fs.rmSync(file("sys002"));
  await change(page, () => (sysById("sys002").site = "Vault"));
  await until(page, () => page.evaluate(() => !sysById("sys002")), "the system dropped");
  assert.match(await page.locator(".toast.bad").textContent(), /^Changed on another computer at the same time: Bravo Bank\. /);
  assert.equal(fs.existsSync(file("sys002")), false);

  // Deleted elsewhere without a change here: believed on the second poll that misses it.
  fs.rmSync(file("sys003"));
  await page.clock.runFor(4000);
  await page.waitForFunction(() => store.gone.sys003 === 1);
  assert.equal(await page.evaluate(() => !!sysById("sys003")), true);
  await page.clock.runFor(4000);
  await page.waitForFunction(() => !sysById("sys003"));
  await page.locator(".toast", { hasText: "Updated from another computer: Cobalt Cafe" }).waitFor();
  assert.deepEqual(page.errors, []);
});

test("the red bar after three failed polls, gone at the first answer", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, { "systems/sys001.json": system("sys001", "Acme Lock") });
  const { page } = await openApp(shop, { clock: true });
  const bar = page.locator("#stopBar");
  assert.equal(await bar.isHidden(), true);
  shop.prog.proc.kill("SIGKILL");
  await waitFor(() => shop.prog.proc.exitCode !== null || shop.prog.proc.signalCode !== null, 5000, "the program to end");
  for (let i = 1; i <= 3; i++) {
    assert.equal(await bar.isHidden(), true, "no bar after " + (i - 1) + " failures");
    await page.clock.runFor(4000);
    await page.waitForFunction((n) => sync.pollFails === n, i);
  }
  await bar.waitFor();
  assert.match(await bar.textContent(), /^Tessary Bitwell is not running\. New key orders and changes from other computers won't show/);
  // A save meanwhile says it failed.
  await change(page, () => (sysById("sys001").site = "Dock"));
  await waitFor(async () => (await saveState(page)).startsWith("Save failed: "), 5000, "the failed save");

  await shop.restart();
  await page.clock.runFor(4000);
  await bar.waitFor({ state: "hidden" });
  assert.equal(await page.evaluate(() => sync.pollFails), 0);
  // The change whose save failed is saved once the program answers again.
  await page.clock.runFor(450);
  await waitFor(() => readSystem(shop, "sys001").site === "Dock", 10000, "the change saved after all");
  assert.equal(await saveState(page), "Saved");
  assert.deepEqual(page.errors, []);
});

test("a data folder moved away shows its page, stops saves and reloads the app when it is back", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, { "systems/sys001.json": system("sys001", "Acme Lock") });
  const { page } = await openApp(shop, { clock: true });
  fs.renameSync(shop.dataDir, shop.dataDir + ".away");
  await page.clock.runFor(4000);
  const err = page.locator("#errPage");
  await err.waitFor();
  assert.equal(await err.locator("h2").textContent(), "Data folder not reachable");
  assert.ok((await err.textContent()).includes(shop.dataDir));
  assert.equal(await page.locator("#errPage [data-dirmode=use]").textContent(), "Use the data in this folder");
  await page.click("#errPage [data-dirmode=use]");
  assert.equal(await page.locator("#dirMsg").textContent(), "Enter a folder first.");

  // A change made now waits in the page and is saved once the folder is back.
  await change(page, () => (sysById("sys001").site = "Side door"));
  assert.equal(await saveState(page), "Not saved - data folder not reachable");
  fs.renameSync(shop.dataDir + ".away", shop.dataDir);
  await page.evaluate(() => (window.beforeReload = true));
  await Promise.all([page.waitForEvent("load"), page.clock.runFor(4000)]);
  await page.waitForFunction(() => store.loaded && !window.beforeReload);
  assert.equal(await page.locator("#errPage").count(), 0);
  assert.equal(readSystem(shop, "sys001").site, "Side door");
  assert.deepEqual(page.errors, []);
});

test("without the program the page keeps its changes in local storage", { timeout: 60000 }, async (t) => {
  const webDir = path.join(path.dirname(process.env.MASTERKEY_PROGRAM), "webapp");
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const { context, page } = await newPage(browser);
  // A copy of the page opened where no program answers.
  await context.route("http://offline.test/**", (route) => {
    const rel = new URL(route.request().url()).pathname.slice(1) || "index.html";
    const file = path.join(webDir, rel);
    if (rel.includes("..") || !fs.existsSync(file) || !fs.statSync(file).isFile()) return route.abort("connectionrefused");
    const type = rel.endsWith(".js") ? "text/javascript" : rel.endsWith(".css") ? "text/css" : rel.endsWith(".svg") ? "image/svg+xml" : "text/html";
    return route.fulfill({ body: fs.readFileSync(file), contentType: type });
  });
  await page.goto("http://offline.test/");
  await page.evaluate((sys) => localStorage.setItem("bitwellMK", JSON.stringify({ version: 1, specs: null, systems: [sys], orders: [] })),
    system("off001", "Delta Dental"));
  await page.reload();
  await page.waitForFunction(() => store.loaded);
  assert.equal(await page.evaluate(() => hasServer), false);
  await page.click("#tabs [data-tab=settings]");
  assert.equal(await page.locator("#noServer").textContent(), "Run TessaryBitwell to change settings.");
  assert.equal(await page.locator("#dataCard, #mobileCard, #deletedCard").count(), 0);

  await page.evaluate(() => {
    sysById("off001").site = "Lab";
    save();
  });
  await waitFor(async () => JSON.parse(await page.evaluate(() => localStorage.getItem("bitwellMK"))).systems[0].site === "Lab", 5000, "the local copy");
  assert.equal(await saveState(page), "Saved");
  await page.reload();
  await page.waitForFunction(() => store.loaded);
  assert.equal(await page.evaluate(() => sysById("off001").site), "Lab");
  assert.deepEqual(page.errors, []);
});

test("roles: a see-only person gets the view-only bar and is refused changes; without systems Settings opens", { timeout: 120000 }, async (t) => {
  const shop = await keyShop(t, {
    "systems/sys001.json": system("sys001", "Acme Lock"),
    "zuriredu/operators.json": { users: [person("d", "Dee", "1111", { systems: { see: true } }), person("e", "Eve", "2222", { settings: { see: true } })] },
  });
  async function signIn(name, pin) {
    const { page } = await newPage(shop.browser);
    await page.goto(shop.prog.url);
    await page.locator("#bwOverlay select#bwName").waitFor();
    await page.selectOption("#bwName", name);
    await page.fill("#bwPin", pin);
    await Promise.all([page.waitForNavigation(), page.click("#bwGo")]);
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
  await eve.locator("#dataCard").waitFor();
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
  await page.evaluate(() => {
    window.seen = [];
    const main = document.getElementById("main");
    main.insertAdjacentHTML("beforeend", '<input id="q1" class="qty" value="3"><input id="f1" type="text" placeholder="Filter doors">' +
      '<input id="n1" type="text" placeholder="Notes"><input id="r1" type="search" readonly value="fixed">');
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

test("Settings cards, and a deleted customer brought back from the backup", { timeout: 120000 }, async (t) => {
  const evil = '<img src=x onerror="window.ranScript=1">';
  const shop = await keyShop(t, {
    "systems/sys001.json": system("sys001", "Acme Lock"),
    "backups/2025-03-03/systems-gone01.json": system("gone01", evil, { site: "Annex", regNo: "R-9", doors: [{}, {}], cfg: { tmk: [1, 2, 3] } }),
    "backups/2025-03-03/systems-sys001.json": system("sys001", "Acme Lock"),
  });
  const { page } = await openApp(shop);
  await page.click("#tabs [data-tab=settings]");
  for (const [id, head] of [["#dataCard", "Data folder"], ["#mobileCard", "📱 Phones & iPads"], ["#deletedCard", "↩ Deleted customers"]]) {
    assert.equal(await heading(page.locator(id + " h3")), head, id);
  }
  assert.equal(await page.inputValue("#dirPath"), shop.dataDir);
  await waitFor(async () => (await page.locator("#version").textContent()) === "Version 3.40 · Shared folder", 5000, "the version line");
  assert.equal(await page.getAttribute("#version", "title"), shop.dataDir);
  const look = page.locator("#delLook");
  assert.equal(await look.textContent(), "🔍 Look for deleted customers");
  await look.click();
  const rows = page.locator("#delList tbody tr");
  await rows.first().waitFor();
  assert.equal(await rows.count(), 1);
  assert.deepEqual(await rows.first().locator("td").allTextContents(),
    [evil + " - Annex", "R-9", "", "generated", "2", "0", "2025-03-03", "↩ Bring back"]);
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
