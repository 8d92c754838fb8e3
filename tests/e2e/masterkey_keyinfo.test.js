// The key shop's key setup and Key Info screens in a real browser against the real program: a
// waiting customer set up as a generated system, Random TMK and the duplicate banner, the lock and
// levels questions, the CSV exports against their golden files, the key picker, the control keys
// card, the pinning charts (printed to PDF) and the key records.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { newPage, waitFor } = require("./support.js");
const { keyShop: startKeyShop, readSystem } = require("./keyshop.js");
const MK = require("../../shared/webui/logic.js");

const fixtures = path.join(__dirname, "..", "fixtures", "keyinfo");
const fixture = (name) => JSON.parse(fs.readFileSync(path.join(fixtures, name + ".json"), "utf8"));
const specs = MK.defaultSpecs();

const base = (id, customer, more) => Object.assign({ id, customer, site: "", jobRef: "", platform: "schlage", cfg: { levels: 3, tmk: [] }, keyNames: {},
  doors: [], issues: [], locked: false, created: "2026-01-01T00:00:00.000Z", updated: "2026-01-01T00:00:00.000Z" }, more);

// A generated system on a platform with a fixed configuration.
function generated(id, customer, platform, cfg, more) {
  const spec = specs[platform];
  const c = Object.assign(MK.newConfig(MK.effSpec(spec, cfg.pins ? { pins: cfg.pins } : {})), cfg);
  if (!cfg.progressions) c.progressions = c.tmk.map((t, i) => MK.defaultProgression(t, MK.effSpec(spec, c), c.step || 1, i));
  return base(id, customer, Object.assign({ platform, cfg: c }, more));
}

function systems() {
  const best3 = fixture("best3");
  best3.sigCard = { authorized: "Pat Lee\nSam Ortiz", front: "img1" };
  return [
    best3,
    base("wait1", "Waiting Co", { site: "Depot", platform: "unset", mode: "manual", manualKeys: [], keySetup: "pending",
      fromZuriredu: { at: "2026-04-01T09:00:00.000Z", by: "Dana", order: "1044", platformKnown: false } }),
    base("only1", "Repairs Only", { platform: "unset", mode: "manual", manualKeys: [], keySetup: "none", fromZuriredu: { customerOnly: true } }),
    generated("med1", "Medeco Tower", "m3", { levels: 2, tmk: [6, 2, 6, 5, 3, 4], angles: ["K", "Q", "B", "M", "D", "S"], icMed: true, caps: { G: 0, M: 0, C: 4 } },
      { doors: [{ id: "m1", door: "1", location: "Lobby", symbol: "AA1", crossKeys: "", cylinder: "Rim cylinder", qty: 1 }] }),
    generated("km1", "KeyMark Plant", "keymark", { levels: 2, pins: 7, tmk: [2, 4, 1, 3, 5, 2, 4], angles: ["", "", "", "", "", "", ""], caps: { G: 0, M: 0, C: 3 } },
      { doors: [{ id: "k1", door: "7", location: "Shop", symbol: "AA1", crossKeys: "", cylinder: "Mortise cylinder", qty: 1 }] }),
    generated("ev1", "Everest Lofts", "everest29", { levels: 2, step: 2, tmk: [1, 3, 5, 7, 9, 3, 5], caps: { G: 0, M: 0, C: 3 } },
      { doors: [{ id: "e1", door: "3", location: "Loft", symbol: "AA1", crossKeys: "", cylinder: "Mortise cylinder", qty: 1 }] }),
  ];
}

async function keyShop(t) {
  const files = {};
  for (const s of systems()) files["systems/" + s.id + ".json"] = s;
  const shop = await startKeyShop(t, files);
  shop.storedWhen = (id, ok, what) => waitFor(() => {
    try {
      return ok(readSystem(shop, id));
    } catch (e) {
      return false;
    }
  }, 15000, what);
  return shop;
}

// A window of the app whose dialogs are answered: confirms by page.refuse, prompts by page.answer.
async function opened(shop) {
  const { page } = await newPage(shop.browser);
  page.dialogs = [];
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(String(e)));
  page.on("dialog", (d) => {
    page.dialogs.push(d.message());
    if (d.type() === "confirm" && page.refuse) d.dismiss();
    else d.accept(d.type() === "prompt" ? page.answer || "" : undefined);
  });
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => typeof store !== "undefined" && store.loaded);
  return page;
}

async function openTab(page, id, tab) {
  await page.evaluate(([sid, key]) => {
    data.currentId = sid;
    showTab(key);
  }, [id, tab]);
}

const lastDialog = (page) => page.dialogs[page.dialogs.length - 1];

test("setting up keys and the Bitting screen", { timeout: 240000 }, async (t) => {
  const shop = await keyShop(t);
  const page = await opened(shop);

  // No system open.
  await page.evaluate(() => showTab("bitting"));
  assert.match(await page.locator("#noSystem").textContent(), /^No system open\. Pick one from the list at the top, or open or create one on the Systems tab\.$/);

  // A customer waiting for keys: the set-up banner, then the Systems tab's controls.
  await openTab(page, "wait1", "bitting");
  await page.locator("#setupBanner").getByText("Set up keys on the Systems tab \u2192").click();
  await page.locator("#ksSetUp").click();
  assert.equal(await page.locator("#ksMsg").textContent(), "Choose the lock platform first.");
  await page.selectOption(".fPlat", "schlage");
  await page.selectOption("#ksPins", "6");
  await page.selectOption("#ksLevels", "3");
  await page.locator("#ksSetUp").click();
  await page.locator("#bitSetup").waitFor();
  assert.equal(await page.evaluate(() => ui.tab), "bitting");
  await shop.storedWhen("wait1", (s) => !s.keySetup && s.cfg.tmk.length === 6, "the set-up system stored");
  const set = readSystem(shop, "wait1");
  assert.deepEqual([set.platform, set.mode, set.cfg.levels, set.fromZuriredu.setupHow, set.fromZuriredu.by], ["schlage", undefined, 3, "generated", "Dana"]);
  const others = systems().filter((o) => o.platform === "schlage" && o.cfg.tmk.length).map((o) => MK.tmkSignature(o.cfg, specs.schlage));
  assert.equal(others.includes(MK.tmkSignature(set.cfg, specs.schlage)), false);
  assert.ok(await page.locator("#bitStats").isVisible(), "a 3-level system generates keys");
  assert.match(await page.locator("#bitList tbody tr").first().textContent(), /^A/);

  // 🎲 Random TMK gives a new signature.
  const sig = () => page.evaluate(() => MK.tmkSignature(sysById("wait1").cfg, MK.effSpec(data.specs.schlage, sysById("wait1").cfg)));
  const before = await sig();
  await page.locator("#bitRandom").click();
  await page.waitForFunction((old) => MK.tmkSignature(sysById("wait1").cfg, MK.effSpec(data.specs.schlage, sysById("wait1").cfg)) !== old, before);
  assert.match(await page.locator("#bitNote").textContent(), /^New TMK \d{6} \u2014 passes MACS and is not used by any of your other \d+ .* system\(s\)\.$/);

  // A copied TMK on a second system of the family shows the duplicate banner.
  await page.evaluate(() => {
    const copy = JSON.parse(JSON.stringify(sysById("wait1")));
    copy.id = "copy1";
    copy.customer = "Copy Co";
    copy.jobRef = "J-9";
    data.systems.push(copy);
    save();
  });
  await openTab(page, "wait1", "bitting");
  assert.equal(await page.locator("#dupNote b").textContent(), "Duplicate master key:");
  assert.match(await page.locator("#dupNote").textContent(), /this TMK is already used by Copy Co \(J-9\)\. Change it or click Random TMK\.$/);

  // Levels on an unlocked system ask the redo question; a locked one refuses.
  page.refuse = true;
  await page.selectOption("#bitLevels", "4");
  assert.equal(lastDialog(page), "\u26a0 This system has already been created.\n\nChange the levels from 3 - Grand master to 4 - Great grand master?\n\n" +
    "This might remove all of the current bitting and make new.\n\nContinue?");
  assert.equal(await page.evaluate(() => sysById("wait1").cfg.levels), 3);
  page.refuse = false;
  await page.selectOption("#bitLevels", "4");
  assert.equal(await page.evaluate(() => sysById("wait1").cfg.levels), 4);

  // Unlocking a system with key records asks first; while locked the controls are off.
  await openTab(page, "best3", "bitting");
  assert.equal(await page.locator("#bitLevels").isDisabled(), true);
  page.refuse = true;
  await page.locator("#bitLock").click();
  assert.equal(lastDialog(page), "Keys have been cut from this system. Unlocking lets bittings change, which would invalidate keys already cut and pinned cylinders. Unlock anyway?");
  assert.equal(await page.evaluate(() => sysById("best3").locked), true);
  const locked = await page.evaluate(() => redoTest(sysById("best3"), levelsQuestion(3, 2)));
  assert.deepEqual(locked, { refuse: "The bittings on this system are locked, so it can't be changed. Unlock them on the Bitting tab first." });
  page.refuse = false;

  // The Systems tab's Levels choice of the locked system refuses with the alert and asks nothing.
  await openTab(page, "best3", "systems");
  const n = page.dialogs.length;
  await page.selectOption("#ksLevels", "2");
  assert.deepEqual(page.dialogs.slice(n), ["The bittings on this system are locked, so it can't be changed. Unlock them on the Bitting tab first."]);
  assert.equal(await page.locator("#ksLevels").inputValue(), "3");

  // The bitting list export equals its golden file.
  await openTab(page, "best3", "bitting");
  const [dl] = await Promise.all([page.waitForEvent("download"), page.locator("#bitCsv").click()]);
  assert.equal(dl.suggestedFilename(), "Dock_2_bitting_list.csv");
  assert.equal(fs.readFileSync(await dl.path(), "utf8"), fs.readFileSync(path.join(fixtures, "best3_bitting_list.csv"), "utf8"));
  assert.deepEqual(page.errors, []);
});
