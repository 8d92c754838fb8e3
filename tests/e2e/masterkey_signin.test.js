// The key shop's desk sign-in in a real browser: a new window starts signed out with the last name
// preselected, the idle lock after 15 minutes (the page's clock is driven), unlock with the PIN,
// sign-out, and no screen at all while nobody has a key shop PIN.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { newPage, waitFor, keyShopWithBrowser, keyShopPerson, signInKeyShop } = require("./support.js");
const { violations } = require("./axe.js");

const keyShop = (t, users) =>
  keyShopWithBrowser(t, "bitwell-signin-", { files: { "zuriredu/operators.json": { users } } });

test("desk sign-in, idle lock, unlock and sign-out", { timeout: 120000 }, async (t) => {
  const { prog, browser } = await keyShop(t, [keyShopPerson("a", "Ann", "1111"),
    keyShopPerson("b", "Bob Stone", "2222"), keyShopPerson("c", "Cleo", "")]);
  const { context, page } = await newPage(browser);
  await context.clock.install();
  // Before anyone signs in, the shop's data isn't asked for.
  const asked = [];
  page.on("request", (r) => asked.push(new URL(r.url()).pathname));
  await page.goto(prog.url);
  const overlay = page.locator("#bwOverlay");
  await overlay.locator("select#bwName").waitFor();
  assert.match(await overlay.textContent(), /Pick your name and type your key shop PIN\./);
  assert.deepEqual(await page.locator("#bwName option").allTextContents(), ["— Pick your name —", "Ann", "Bob Stone"]);
  assert.deepEqual(await violations(page), [], "the sign-in screen");
  await page.waitForLoadState("networkidle");
  assert.ok(!asked.includes("/api/data"), asked.join(" "));

  // A wrong PIN says so and empties the box.
  await page.selectOption("#bwName", "Bob Stone");
  await page.fill("#bwPin", "9999");
  await page.click("#bwGo");
  await waitFor(async () => (await page.locator("#bwErr").textContent()) === "Wrong name or PIN.", 10000, "the refusal");
  assert.equal(await page.inputValue("#bwPin"), "");

  await page.fill("#bwPin", "2222");
  await Promise.all([page.waitForNavigation(), page.click("#bwGo")]);
  await page.locator("#bwWho").waitFor();
  assert.equal(await page.locator("#bwWho").textContent(), "👤 Bob Stone");
  assert.equal(await overlay.count(), 0);
  assert.equal((await page.request.get(prog.url + "api/data")).status(), 200);

  // Fifteen quiet minutes lock the screen at the next 20-second check, and the server agrees.
  await page.clock.runFor(15 * 60000 + 21000);
  await overlay.getByText("🔒 Locked").waitFor();
  assert.match(await overlay.textContent(), /Bob Stone - type your PIN to go on\./);
  await waitFor(async () => (await page.request.get(prog.url + "api/data")).status() === 401, 5000, "the lock");
  await page.fill("#bwPin", "2222");
  await page.click("#bwGo");
  await waitFor(async () => (await overlay.count()) === 0, 10000, "the unlock");
  assert.equal((await page.request.get(prog.url + "api/data")).status(), 200);

  // A new window starts signed out, with the name used last preselected.
  const second = await context.newPage();
  await second.goto(prog.url);
  await second.locator("#bwOverlay select#bwName").waitFor();
  assert.equal(await second.inputValue("#bwName"), "Bob Stone");
  assert.equal((await second.request.get(prog.url + "api/data")).status(), 401);

  await second.fill("#bwPin", "2222");
  await Promise.all([second.waitForNavigation(), second.click("#bwGo")]);
  await second.locator("#bwSignOut").waitFor();
  second.once("dialog", (d) => {
    assert.equal(d.message(), "Sign out Bob Stone?");
    d.accept();
  });
  await Promise.all([second.waitForNavigation(), second.click("#bwSignOut")]);
  await second.locator("#bwOverlay select#bwName").waitFor();
  assert.equal(await second.locator("#bwBar").count(), 0);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(second.errors || [], []);
});

test("no key shop PIN anywhere: no sign-in screen", { timeout: 60000 }, async (t) => {
  const { prog, browser } = await keyShop(t, [keyShopPerson("a", "Ann", "")]);
  const { page } = await newPage(browser);
  await page.goto(prog.url);
  await page.evaluate(() => window.BW.ready);
  assert.equal(await page.locator("#bwOverlay").count(), 0);
  assert.equal(await page.locator("#bwBar").count(), 0);
  assert.equal(await page.evaluate(() => window.BW.fullRights()), true);
  // The rights the tabs and the view-only notice go by.
  const rights = await page.evaluate(() => {
    const limited = { on: true, who: "Dee", admin: false, perm: { orders: { del: true }, systems: { see: true } } };
    const cases = [
      ["tabShown", "orders", limited], ["maySee", "orders", limited], ["mayEdit", "orders", limited],
      ["tabShown", "invoices", limited], ["tabShown", "pricing", limited], ["tabShown", "settings", limited],
      ["mayEdit", "systems", limited], ["mayEdit", "systems", Object.assign({}, limited, { admin: true })],
      ["mayEdit", "systems", Object.assign({}, limited, { perm: null })],
      ["mayEdit", "systems", Object.assign({}, limited, { on: false })],
      ["mayEdit", "systems", Object.assign({}, limited, { who: "" })],
    ];
    return cases.map(([fn, section, bw]) => window.BW[fn](section, bw));
  });
  assert.deepEqual(rights, [true, true, false, false, true, true, false, true, true, true, true]);
  // This copy carries no phone companion, and the Settings card says so.
  await page.click("#tabs [data-tab=settings]");
  await page.locator("#mobileCard").getByText("Bitwell Mobile isn't included in this copy.").waitFor();
  assert.deepEqual(page.errors, []);
});

test("the desk bar sits in the top bar: Quit and the save state stay in reach", { timeout: 90000 }, async (t) => {
  const { prog, browser } = await keyShop(t, [keyShopPerson("a", "Annabel Longname-Whitaker", "1111")]);
  const { page } = await newPage(browser);
  await signInKeyShop(page, prog.url, "Annabel Longname-Whitaker", "1111");
  await page.locator("#bwWho").waitFor();
  await waitFor(async () => (await page.locator("#saveState").textContent()) === "Saved", 10000, "Saved");
  // What a click at the middle of each element lands on, and whether it lies inside the window.
  const reach = () => page.evaluate(() => Object.fromEntries(["quitBtn", "saveState", "bwLock", "bwSignOut"].map((id) => {
    const e = document.getElementById(id);
    const r = e.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return [id, e.contains(hit) && r.right <= innerWidth && r.width > 0];
  })));
  for (const width of [1024, 1400, 1920]) {
    await page.setViewportSize({ width, height: 800 });
    if (process.env.E2E_OUTPUT) await page.screenshot({ path: require("node:path").join(process.env.E2E_OUTPUT, "deskbar-" + width + ".png") });
    assert.deepEqual(await reach(), { quitBtn: true, saveState: true, bwLock: true, bwSignOut: true }, width + " px");
    assert.equal(await page.locator("#saveState").textContent(), "Saved", width + " px");
  }
  assert.equal(await page.locator("#top #bwBar").count(), 1);
  // Quit quits: no sign-out question comes up.
  page.on("dialog", (d) => assert.fail("unexpected question: " + d.message()));
  await page.click("#quitBtn");
  await page.locator(".closed").waitFor();
  assert.deepEqual(page.errors, []);
});
