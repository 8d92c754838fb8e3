// The key shop program with a fixture data folder and a browser, for the desk app's browser
// tests: its files, a window of the app, and small steps the tests share.
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, launchBrowser, newPage, tempDir, waitFor } = require("./support.js");
const MK = require("../../shared/webui/logic.js");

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
    basePort: basePort.keyShop,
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

// The key shop on a data folder holding these systems; shop.storedWhen(id, ok, what) waits until
// the stored record passes ok and gives ok's answer.
async function keyShopOf(t, systems) {
  const files = {};
  for (const s of systems) files["systems/" + s.id + ".json"] = s;
  const shop = await keyShop(t, files);
  shop.storedWhen = (id, ok, what) => waitFor(() => {
    try {
      return ok(readSystem(shop, id));
    } catch (e) {
      return false;
    }
  }, 20000, what);
  return shop;
}

// A window of the app, loaded, whose dialogs are answered: confirms by page.refuse, prompts by
// page.answer; page.dialogs and page.errors collect what the page said and threw.
async function answeredPage(shop) {
  const { context, page } = await newPage(shop.browser);
  page.dialogs = [];
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  page.on("dialog", (d) => {
    page.dialogs.push(d.message());
    if (d.type() === "confirm" && page.refuse) d.dismiss();
    else d.accept(d.type() === "prompt" ? page.answer || "" : undefined);
  });
  return { context, page };
}

// A window of the app, loaded, with the dialogs answered, on the main tab `tab` once `ready` shows.
async function tabPage(shop, tab, ready) {
  const { page } = await answeredPage(shop);
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => store.loaded);
  await page.click('#tabs button[data-tab="' + tab + '"]');
  await page.locator(ready).waitFor();
  return page;
}

// Opens a system's tab (or Key Info sub-tab) as the app's own links do.
async function openTab(page, id, tab) {
  await page.evaluate(([sid, key]) => {
    data.currentId = sid;
    showTab(key);
  }, [id, tab]);
}

// The work order numbers the page claims, in order; the first `taken` get an order of their own
// meanwhile, as another computer's would.
async function firstNumberTaken(page, shop, taken = 1) {
  const claimed = [];
  await page.route("**/api/nextno*", async (route) => {
    const res = await route.fetch();
    const j = await res.json();
    claimed.push(j.no);
    if (claimed.length <= taken) {
      fs.mkdirSync(path.join(shop.dataDir, "zuriredu", "orders"), { recursive: true });
      fs.writeFileSync(path.join(shop.dataDir, "zuriredu", "orders", "o" + j.no + ".json"),
        JSON.stringify({ id: "o" + j.no, no: j.no, type: "Lockout", status: "new", created: new Date().toISOString() }));
    }
    await route.fulfill({ response: res, json: j });
  });
  return claimed;
}

// The dispatch program signed in on a browser page (desk) and the key shop on the same data
// folder, which holds `files` (path → JSON value) and the settled specifications.
async function keyShopBesideOffice(t, prefix, password, files) {
  const { dispatchWithBrowser, signInOffice } = require("./support.js");
  const { dataDir, prog: office, browser } = await dispatchWithBrowser(t, prefix, password);
  const { page: desk } = await newPage(browser);
  await signInOffice(desk, office.url, password);
  for (const [rel, v] of Object.entries(Object.assign({ "specs.json": settledSpecs() }, files))) {
    fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dataDir, rel), JSON.stringify(v));
  }
  const prog = await startProgram({
    program: process.env.MASTERKEY_PROGRAM, basePort: basePort.keyShop, env: { WDL_NO_MOBILE: "1" },
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryBitwell"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryBitwell", "settings.json"), JSON.stringify({ dataDir }));
    },
  });
  t.after(() => prog.stop());
  return { dataDir, office, browser, desk, prog };
}

module.exports = { settledSpecs, system, person, keyShop, keyShopOf, keyShopBesideOffice, firstNumberTaken, answeredPage, tabPage, openTab, openApp, heading, saveState, change, readSystem };
