// The key shop desk app's frame in a real browser against the key shop program: saving with
// revisions between two computers, loading older data, changes from elsewhere, the red bar while
// the program is gone, the data folder error page and the copy without a program. Timers run on
// Playwright's clock where they decide.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser, newPage, waitFor } = require("./support.js");
const { settledSpecs, system, keyShop, openApp, saveState, change, readSystem } = require("./keyshop.js");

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

test("a delete another computer holds up is said and made later", { timeout: 90000 }, async (t) => {
  const shop = await keyShop(t, { "systems/sys003.json": system("sys003", "Delta Dental") });
  const a = (await openApp(shop, { clock: true })).page;
  const file = path.join(shop.dataDir, "systems", "sys003.json");
  // Another computer is saving the record: its lock file is fresh and not this computer's.
  fs.writeFileSync(file + ".lock", "1.another-computer");
  await change(a, () => data.systems.splice(data.systems.findIndex((s) => s.id === "sys003"), 1));
  await waitFor(async () => (await saveState(a)).startsWith("Save failed: This is being saved on another computer"), 30000, "the busy message");
  assert.ok(fs.existsSync(file), "nothing was deleted");
  fs.rmSync(file + ".lock");
  // The next poll saves again, and the delete is made.
  await a.clock.runFor(4000);
  await waitFor(async () => !fs.existsSync(file) && (await saveState(a)) === "Saved", 30000, "the delete");
  assert.deepEqual(a.errors, []);
  assert.deepEqual(a.consoleErrors.filter((m) => !m.includes("status of 409")), []);
});

test("loading brings older data up to date and saves it", { timeout: 60000 }, async (t) => {
  const specs = settledSpecs();
  delete specs.mtli.itDefault;
  const shop = await keyShop(t, {
    "specs.json": specs,
    "systems/old001.json": system("old001", "Echo Elevator", { platform: "mtl", cfg: { interactive: { pos: 2, type: "G" } } }),
    "systems/new001.json": system("new001", "Fox Foods"),
  });
  const { page } = await openApp(shop, { clock: true });
  await page.clock.runFor(450);
  await waitFor(() => readSystem(shop, "old001").platform === "mtli", 10000, "the system moved to its platform");
  await waitFor(() => {
    const saved = JSON.parse(fs.readFileSync(path.join(shop.dataDir, "specs.json"), "utf8"));
    return saved.mtli.itDefault && saved.mtli.itDefault.pos === 2 && saved.mtli.itDefault.type === "G";
  }, 10000, "the shop's element from its systems");
  assert.deepEqual(readSystem(shop, "new001"), system("new001", "Fox Foods"));
  await waitFor(async () => (await saveState(page)) === "Saved", 5000, "Saved");
  assert.deepEqual(page.errors, []);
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

test("customers that dispatch adds are announced as added or new, with their call", { timeout: 60000 }, async (t) => {
  const shop = await keyShop(t, { "systems/sys001.json": system("sys001", "Acme Lock") });
  const { page } = await openApp(shop, { clock: true });
  const write = (rel, v) => {
    fs.mkdirSync(path.dirname(path.join(shop.dataDir, rel)), { recursive: true });
    fs.writeFileSync(path.join(shop.dataDir, rel), JSON.stringify(v));
  };
  write("zuriredu/orders/o25-1001.json", { id: "o25-1001", no: "25-1001", status: "new" });
  write("systems/new001.json", system("new001", "Gamma <Gym>", { platform: "unset", keySetup: "pending", fromZuriredu: { order: "o25-1001" } }));
  write("systems/new002.json", system("new002", "Hotel H", { platform: "unset", keySetup: "none" }));
  // The page's own poll may be under way already; either one brings both.
  await page.evaluate(() => poll());
  await page.locator(".toast").nth(1).waitFor();
  const texts = await page.locator(".toast").allTextContents();
  assert.deepEqual(texts, [
    "New customer added by dispatch: Hotel H (customer only - no keys needed).",
    "🆕 New customer from dispatch: Gamma <Gym> (call #25-1001) - open it on the Systems tab to set up the keys.",
  ]);
  assert.equal(await page.evaluate(() => data.orders.length), 1);
  assert.deepEqual(page.errors, []);
});

test("records that can't be read are shown in their card and never saved over", { timeout: 60000 }, async (t) => {
  const damaged = '{"id":"x","customer":"Cut o';
  const files = {
    "systems/sys001.json": system("sys001", "Acme Lock"),
    "systems/sBad.json": damaged,
    "zuriredu/orders/oBad.json": damaged,
    "specs.json": damaged,
  };
  const shop = await keyShop(t, files);
  const { page } = await openApp(shop, { clock: true });
  const sent = [];
  page.on("request", (r) => r.method() !== "GET" && sent.push(r.method() + " " + new URL(r.url()).pathname + new URL(r.url()).search));
  await page.evaluate(() => poll());
  const card = page.locator("#main .unreadable");
  for (const line of [
    "The platform specs can't be read (specs.json in the data folder).",
    "Key system sBad can't be read (systems/sBad.json in the data folder).",
    "Work order oBad can't be read (zuriredu/orders/oBad.json in the data folder).",
  ]) await card.locator("li", { hasText: line }).waitFor({ timeout: 10000 });
  assert.equal(await card.locator("h3").textContent(), "\u26a0 Can't be read");
  assert.equal(await page.evaluate(() => !!sysById("sBad") || data.orders.some((o) => o.id === "oBad")), false);

  // A good system still saves; the specs are not sent while their file can't be read.
  await change(page, () => (sysById("sys001").site = "Back door"));
  await waitFor(async () => readSystem(shop, "sys001").site === "Back door", 10000, "the good save");
  await change(page, () => (data.specs = { changed: true }));
  // A copy of the damaged system made anyway is refused and said so.
  await change(page, () => data.systems.push({ id: "sBad", customer: "Made up" }));
  await waitFor(async () => (await saveState(page)).startsWith("Save failed: Key system sBad can't be read"), 10000, "the refusal");
  assert.equal(await page.evaluate(() => !!sysById("sBad")), false);
  assert.deepEqual(sent.filter((r) => r.includes("/api/specs")), []);
  for (const rel of ["systems/sBad.json", "zuriredu/orders/oBad.json", "specs.json"]) {
    assert.equal(fs.readFileSync(path.join(shop.dataDir, rel), "utf8"), damaged, rel);
  }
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
    "systems/sys004.json": system("sys004", "Dune Dental"),
  });
  const { page } = await openApp(shop, { clock: true });
  const file = (id) => path.join(shop.dataDir, "systems", id + ".json");
  const hidden = (id) => path.join(shop.dataDir, id + ".hidden");

  // Back unchanged within the half second the page waits: this change is saved, not dropped.
  fs.renameSync(file("sys004"), hidden("sys004"));
  const refused = page.waitForResponse((r) => r.url().includes("id=sys004") && r.request().method() === "PUT");
  await change(page, () => (sysById("sys004").site = "Side"));
  assert.equal((await refused).status(), 409);
  fs.renameSync(hidden("sys004"), file("sys004"));
  await until(page, async () => readSystem(shop, "sys004").site === "Side", "the save once it was back");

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

  // Deleted elsewhere without a change here: believed on the second poll that misses it. The
  // page's clock is stopped, so its own 4-second poll can't run between these, and the polls are
  // run one by one once nothing else is under way.
  await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
  await page.waitForFunction(() => !sync.polling && !sync.flushing && !sync.waiting);
  fs.rmSync(file("sys003"));
  await page.evaluate(() => poll());
  assert.deepEqual(await page.evaluate(() => [store.gone.sys003, !!sysById("sys003")]), [1, true]);
  await page.evaluate(() => poll());
  assert.equal(await page.evaluate(() => !!sysById("sys003")), false);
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
  // The file is written before the answer reaches the page.
  await waitFor(async () => (await saveState(page)) === "Saved", 5000, "the page to say it was saved");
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

