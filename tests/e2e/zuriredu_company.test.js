// Settings > Company Info of the office app in a real browser against the real program: the
// details save 900 ms after the last keystroke (the page's clock is driven), a second window that
// saves from an older copy is told and shown the latest, both logos are uploaded and removed, and
// stored texts show as text.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { png } = require("./pictures.js");

const PW = "company-e2e-first";

async function openCompanyInfo(page) {
  await page.evaluate(() => {
    ui.settingsPage = "company";
    showTab("settings");
  });
  await page.locator("#ci-name").waitFor();
}

const readJSON = (file) => {
  try {
    return JSON.parse(fs.readFileSync(file, "utf8"));
  } catch (e) {
    return null;
  }
};

test("Company Info in the office app", { timeout: 180000 }, async (t) => {
  const { root, dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-company-e2e-", PW);
  const profileFile = path.join(dataDir, "company", "company.json");
  const blob = (name) => path.join(dataDir, "company", name);
  const a = await newPage(browser);
  const b = await newPage(browser);
  await a.context.clock.install();
  await signInOffice(a.page, prog.url, PW);
  await signInOffice(b.page, prog.url, PW);
  await openCompanyInfo(a.page);
  await openCompanyInfo(b.page);
  assert.match(await a.page.locator("#companyInfo").textContent(), /Shared by every computer using this data folder/);
  assert.equal(await a.page.locator("#ciBlock b").textContent(), "Your Company Name");

  await t.test("typing saves 900 ms after the last keystroke", async () => {
    await a.page.clock.pauseAt((await a.page.evaluate(() => Date.now())) + 1000);
    await a.page.locator("#ci-name").pressSequentially("Acme Lock");
    assert.equal(await a.page.locator("#ciBlock b").textContent(), "Acme Lock", "the preview follows at once");
    await a.page.clock.runFor(850);
    // Give a save that went out too early time to land.
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(fs.existsSync(profileFile), false, "saved before the typing had stopped for 900 ms");
    await a.page.clock.runFor(100);
    await waitFor(() => readJSON(profileFile)?.name === "Acme Lock", 10000, "the save");
    assert.equal(readJSON(profileFile).by, "Admin");
    await a.page.locator("#ciMsg", { hasText: "Company Info saved." }).waitFor();
    await a.page.clock.resume();
  });

  await t.test("a window with an older copy is told and shown the latest", async () => {
    await b.page.locator("#ci-phone").fill("555-0100");
    await b.page.locator("#ciMsg", {
      hasText: "Company Info was just changed on another computer - here is the latest. Type your change again.",
    }).waitFor();
    assert.equal(await b.page.inputValue("#ci-name"), "Acme Lock");
    assert.equal(await b.page.inputValue("#ci-phone"), "");
    assert.equal(readJSON(profileFile).phone, "", "the refused change isn't stored");
    // Typed again on top of the latest, it saves.
    await b.page.locator("#ci-phone").fill("555-0100");
    await b.page.locator("#ci-phone").blur();
    await waitFor(() => readJSON(profileFile)?.phone === "555-0100", 10000, "the second save");
    assert.equal(readJSON(profileFile).name, "Acme Lock");
    // The first window, opening the screen again, catches up.
    await a.page.evaluate(() => showTab("board"));
    await openCompanyInfo(a.page);
    await waitFor(async () => (await a.page.inputValue("#ci-phone")) === "555-0100", 10000, "the first window to catch up");
  });

  await t.test("both logos upload and remove", async () => {
    const pics = path.join(root, "pics");
    fs.mkdirSync(pics);
    fs.writeFileSync(path.join(pics, "app.png"), png(300, 100, [200, 0, 0, 128]));
    fs.writeFileSync(path.join(pics, "print.png"), png(2400, 400, [0, 0, 200, 255]));
    fs.writeFileSync(path.join(pics, "notes.txt"), "not a picture");
    const { page } = a;
    const msg = page.locator("#ciMsg");
    await page.locator("#ciLogos", { hasText: "No logo yet - the screens show the Tessary logo and documents have none." }).waitFor();

    await page.setInputFiles("#ciFile-app", path.join(pics, "notes.txt"));
    await msg.filter({ hasText: "Pick a picture file (PNG, JPG, GIF, WebP, BMP or SVG)." }).waitFor();
    assert.equal(fs.existsSync(blob("logo.png")), false);

    // Details typed just before, not yet saved, aren't lost to the upload.
    await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1000);
    await page.locator("#ci-license").fill("L-77");
    await page.setInputFiles("#ciFile-app", path.join(pics, "app.png"));
    await msg.filter({ hasText: "Logo saved - used in the app and on printouts & emails." }).waitFor();
    assert.equal(readJSON(profileFile).license, "L-77");
    assert.equal(await page.inputValue("#ci-license"), "L-77");
    await page.clock.resume();
    for (const name of ["logo.png", "logo_app.jpg", "logo_print.jpg"]) assert.ok(fs.existsSync(blob(name)), name);
    assert.equal(fs.existsSync(blob("logo_print.png")), false);
    const appPng = fs.readFileSync(blob("logo.png"));
    assert.deepEqual([appPng.readUInt32BE(16), appPng.readUInt32BE(20)], [300, 100], "never enlarged");
    assert.ok(readJSON(profileFile).logo, "the profile has the app logo's stamp");
    assert.equal(readJSON(profileFile).name, "Acme Lock", "the details stay");
    assert.match(await page.locator("#ciAbout-app").textContent(), /^Uploaded .+ by Admin$/);
    assert.equal(await page.locator("#ciAbout-print").textContent(), "Using the app logo - upload one to use a different logo here.");
    assert.equal(await page.evaluate(() => document.body.classList.contains("ownlogo")), true);
    assert.match(await page.getAttribute(".topbar .brand .logo", "src"), /^company\/logo\.png\?a=/);

    await page.setInputFiles("#ciFile-print", path.join(pics, "print.png"));
    await msg.filter({ hasText: "Printout & email logo saved." }).waitFor();
    const printPng = fs.readFileSync(blob("logo_print.png"));
    assert.deepEqual([printPng.readUInt32BE(16), printPng.readUInt32BE(20)], [1200, 200], "the longer side cut to 1200");
    assert.deepEqual(fs.readFileSync(blob("logo.png")), appPng, "the app keeps its own logo");

    page.once("dialog", (d) => {
      assert.equal(d.message(), "Remove the app logo? The printout logo is used there instead. The removed logo is kept in the backups folder.");
      d.accept();
    });
    await page.click("#ciRemove-app");
    await msg.filter({ hasText: "Logo removed." }).waitFor();
    assert.deepEqual(fs.readFileSync(blob("logo.png")), printPng, "the printout logo takes over the app");
    assert.equal(fs.existsSync(blob("logo_app.jpg")), false);
    assert.equal(readJSON(profileFile).logo, undefined);

    page.once("dialog", (d) => {
      assert.equal(d.message(), "Remove the printout & email logo? Documents will have no logo until one is uploaded. The removed logo is kept in the backups folder.");
      d.accept();
    });
    await page.click("#ciRemove-print");
    await page.locator("#ciLogos", { hasText: "No logo yet" }).waitFor();
    for (const name of ["logo.png", "logo_app.jpg", "logo_print.jpg", "logo_print.png"]) {
      assert.equal(fs.existsSync(blob(name)), false, name);
    }
    assert.equal(await page.evaluate(() => document.body.classList.contains("ownlogo")), false);
    assert.equal(await page.evaluate(() => localStorage.getItem("wdOwnLogo")), "false");
  });

  await t.test("stored texts show as text", async () => {
    const evil = "<img src=x onerror=window.__ran=1>";
    const p = readJSON(profileFile);
    fs.writeFileSync(profileFile, JSON.stringify(Object.assign(p, { name: evil, city: "<b>Town</b>", by: evil,
      updated: "2026-03-01T10:00:00Z" })));
    const c = await newPage(browser);
    await signInOffice(c.page, prog.url, PW);
    await openCompanyInfo(c.page);
    assert.equal(await c.page.locator("#ciBlock b").textContent(), evil);
    assert.equal(await c.page.inputValue("#ci-city"), "<b>Town</b>");
    assert.match(await c.page.locator("#ciChanged").textContent(), /by <img src=x onerror=window.__ran=1>\.$/);
    assert.equal(await c.page.evaluate(() => window.__ran), undefined);
    assert.equal(await c.page.locator("#companyInfo img[src=x], #companyInfo b b").count(), 0);
    assert.deepEqual(c.page.errors, []);
  });

  assert.deepEqual(a.page.errors, []);
  assert.deepEqual(b.page.errors, []);
});
