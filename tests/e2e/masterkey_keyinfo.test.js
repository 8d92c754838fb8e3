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
const { keyShopOf, answeredPage, openTab, readSystem } = require("./keyshop.js");
const MK = require("../../shared/webui/logic.js");

const fixtures = path.join(__dirname, "..", "fixtures", "keyinfo");
const fixture = (name) => JSON.parse(fs.readFileSync(path.join(fixtures, name + ".json"), "utf8"));
const specs = MK.defaultSpecs();

const base = (id, customer, more) => Object.assign({ id, customer, site: "", jobRef: "", platform: "schlage", cfg: { levels: 3, tmk: [] }, keyNames: {},
  doors: [], issues: [], locked: false, created: "2026-01-01T00:00:00.000Z", updated: "2026-01-01T00:00:00.000Z" }, more);

// A generated system on a platform: the configuration given, on a drawn TMK when it has none.
function generated(id, customer, platform, cfg, more) {
  const spec = specs[platform];
  const c = Object.assign(MK.newConfig(MK.effSpec(spec, cfg.pins ? { pins: cfg.pins } : {})), cfg);
  if (cfg.tmk) c.progressions = c.tmk.map((t, i) => MK.defaultProgression(t, MK.effSpec(spec, c), c.step || 1, i));
  else {
    const draw = MK.randomTMK(c, spec, []);
    Object.assign(c, { tmk: draw.tmk, angles: draw.angles, progressions: draw.progressions }, draw.control ? { control: draw.control } : {});
  }
  const s = base(id, customer, Object.assign({ platform, cfg: c }, more));
  // Doors on "@1" take the system's first change key, whatever its platform calls it.
  const change = MK.generate(c, spec).keys.find((k) => k.role === "C");
  for (const d of s.doors) if (d.symbol === "@1") d.symbol = change.symbol;
  return s;
}

function systems() {
  const best3 = fixture("best3");
  best3.sigCard = { authorized: "Pat Lee\nSam Ortiz", front: "img1" };
  return [
    best3,
    base("wait1", "Waiting Co", { site: "Depot", platform: "unset", mode: "manual", manualKeys: [], keySetup: "pending",
      fromZuriredu: { at: "2026-04-01T09:00:00.000Z", by: "Dana", order: "1044", platformKnown: false } }),
    base("only1", "Repairs Only", { platform: "unset", mode: "manual", manualKeys: [], keySetup: "none", fromZuriredu: { customerOnly: true } }),
    generated("med1", "Medeco Tower", "m3", { levels: 2, icMed: true, caps: { G: 0, M: 0, C: 4 } },
      { doors: [{ id: "m1", door: "1", location: "Lobby", symbol: "@1", crossKeys: "", cylinder: "Rim cylinder", qty: 1 }] }),
    generated("km1", "KeyMark Plant", "keymark", { levels: 2, pins: 7, caps: { G: 0, M: 0, C: 3 } },
      { doors: [{ id: "k1", door: "7", location: "Shop", symbol: "@1", crossKeys: "", cylinder: "Mortise cylinder", qty: 1 }] }),
    generated("sch1", "Schlage Offices", "schlage", { levels: 3, pins: 6, tmk: [3, 6, 2, 5, 4, 7], caps: { G: 0, M: 3, C: 3 } },
      { doors: [{ id: "s1", door: "12", location: "Gone key", symbol: "ZZ9", crossKeys: "", cylinder: "", qty: 1 }] }),
    generated("mtl1", "Interactive Co", "mtli", { levels: 2, caps: { G: 0, M: 0, C: 3 } }),
    generated("ev1", "Everest Lofts", "everest29", { levels: 2, step: 2, tmk: [1, 3, 5, 7, 9, 3, 5], caps: { G: 0, M: 0, C: 3 } },
      { doors: [{ id: "e1", door: "3", location: "Loft", symbol: "@1", crossKeys: "", cylinder: "Mortise cylinder", qty: 1 }] }),
  ];
}

const keyShop = (t) => keyShopOf(t, systems());

async function opened(shop) {
  const { page } = await answeredPage(shop);
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => typeof store !== "undefined" && store.loaded);
  return page;
}

const lastDialog = (page) => page.dialogs[page.dialogs.length - 1];

test("setting up keys and the Bitting screen", { timeout: 240000 }, async (t) => {
  const shop = await keyShop(t);
  const page = await opened(shop);

  // A customer only becomes a customer waiting for keys.
  await openTab(page, "only1", "systems");
  assert.match(await page.locator("#keySetupBanner").textContent(), /^Customer only - no key system on file\./);
  await page.locator('input[name="ksKind"][value="pending"]').check();
  await shop.storedWhen("only1", (s) => s.keySetup === "pending" && !("customerOnly" in s.fromZuriredu), "only1 waiting for keys");
  assert.ok(await page.locator("#ksSetUp").isVisible());

  // No system open.
  await page.evaluate(() => {
    closeSystem();
    showTab("bitting");
  });
  assert.match(await page.locator("#noSystem").textContent(), /^No system open\. Pick one from the list at the top, or open or create one on the Systems tab\.$/);

  // A customer waiting for keys: the set-up banner, then the Systems tab's controls.
  await openTab(page, "wait1", "bitting");
  await page.locator("#setupBanner").getByText("Set up keys on the Systems tab \u2192").click();
  assert.match(await page.locator("#keySetupBanner").textContent(), /^New customer from Tessary Zuriredu \(call #1044\)Added .+ by Dana\. Check the customer details, then choose the lock platform and how the keys are made and click Set up keys\. The lock platform is not set up yet - choose it below\.$/);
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

  // Mul-T-Lock Interactive: the shop's element is on the system; side pins add the SP column.
  await openTab(page, "mtl1", "bitting");
  const element = await page.evaluate(() => MK.interactiveLabel(MK.shopElement(data.specs.mtli)));
  assert.equal(await page.locator("#bitElement").textContent(), "Interactive element: " + element);
  await page.locator("#bitSidePins").check();
  await page.locator('[data-sidepin="1"]').click();
  assert.deepEqual(await page.evaluate(() => sysById("mtl1").cfg.sidePins), { on: true, pins: [false, true, false, false, false] });
  assert.ok(await page.locator("#bitList th", { hasText: "SP" }).count() > 0);
  assert.equal(await page.locator('[data-sidepin="1"]').textContent(), "2: X");

  // The bitting list export equals its golden file.
  await openTab(page, "best3", "bitting");
  const [dl] = await Promise.all([page.waitForEvent("download"), page.locator("#bitCsv").click()]);
  assert.equal(dl.suggestedFilename(), "Dock_2_bitting_list.csv");
  assert.equal(fs.readFileSync(await dl.path(), "utf8"), fs.readFileSync(path.join(fixtures, "best3_bitting_list.csv"), "utf8"));
  assert.deepEqual(page.errors, []);
});

// The text of a chart's table: each row's cells joined by "|".
const chartRows = (page, door) => page.locator('[data-chart="' + door + '"] table tr').evaluateAll((rows) =>
  rows.map((r) => Array.from(r.children).map((c) => c.textContent.trim()).join("|")));

test("key schedule, control keys, pinning charts and key records", { timeout: 240000 }, async (t) => {
  const shop = await keyShop(t);
  const page = await opened(shop);

  // The schedule export equals its golden file; a system with only CTRL has no Control column.
  await openTab(page, "best3", "keysched");
  assert.ok(await page.locator("#doorTable th", { hasText: "Control" }).count() > 0);
  const [dl] = await Promise.all([page.waitForEvent("download"), page.locator("#schedCsv").click()]);
  assert.equal(dl.suggestedFilename(), "Dock_2_keying_schedule.csv");
  assert.equal(fs.readFileSync(await dl.path(), "utf8"), fs.readFileSync(path.join(fixtures, "best3_keying_schedule.csv"), "utf8"));
  await openTab(page, "km1", "keysched");
  assert.equal(await page.locator("#doorTable th", { hasText: "Control" }).count(), 0);

  // The key picker: AA1 then AA stores AA1 alone; AA1 and AB2 store a cross key and the check says so.
  await openTab(page, "sch1", "keysched");
  assert.equal(await page.locator('tr[data-door="s1"] .pill').textContent(), "unknown key");
  await page.locator("#addDoor").click();
  const row = page.locator("#doorTable tbody tr").last();
  assert.equal(await page.evaluate(() => document.activeElement.dataset.f), "door");
  const pick = async (syms) => {
    await row.locator('[data-pick="keys"]').click();
    for (const x of syms) await page.locator('#keyPicker [data-key="' + x + '"]').check();
    await page.locator("#pickDone").click();
  };
  await pick(["AA1", "AA"]);
  const newDoor = () => page.evaluate(() => sysById("sch1").doors[1]);
  assert.deepEqual([(await newDoor()).symbol, (await newDoor()).crossKeys], ["AA1", ""]);
  assert.equal(await row.locator("td").nth(4).textContent(), "A, AA, AA1");
  await row.locator('[data-pick="keys"]').click();
  await page.locator("#pickClear").click();
  await page.locator("#pickSearch").fill("AB");
  assert.match(await page.locator("#pickCount").textContent(), /^\d+ matches$/);
  await page.locator("#pickSearch").fill("");
  await page.locator('#keyPicker [data-key="AA1"]').check();
  await page.locator('#keyPicker [data-key="AB2"]').check();
  await page.locator("#pickDone").click();
  assert.deepEqual([(await newDoor()).symbol, (await newDoor()).crossKeys], ["AA1", "AB2"]);
  // Two change keys of different masters let a third key in too; the check names both.
  assert.equal(await row.locator(".pill").textContent(), "interchange 1");
  const why = await row.locator(".pill").getAttribute("title");
  assert.match(why, /^Key interchange - 1 other key will also open this door:\n/);
  assert.match(why, /\nUncontrolled cross keying\.\n/);

  // Control keys: CTRL renamed to MAIN on every door and back; 3 mastered levels with 2 and 3.
  await openTab(page, "best3", "bitting");
  await page.evaluate(() => {
    sysById("best3").doors[0].ctl = "CTRL";
    render();
  });
  await page.locator('#ctlTable tr[data-ctlrow=""] [data-ctlsym]').fill("MAIN");
  await page.locator('#ctlTable tr[data-ctlrow=""] [data-ctlsym]').press("Tab");
  assert.deepEqual(await page.evaluate(() => [sysById("best3").cfg.ctlSym, sysById("best3").doors[0].ctl]), ["MAIN", "MAIN"]);
  await page.locator('#ctlTable tr[data-ctlrow=""] [data-ctlsym]').fill("ctrl");
  await page.locator('#ctlTable tr[data-ctlrow=""] [data-ctlsym]').press("Tab");
  assert.deepEqual(await page.evaluate(() => ["ctlSym" in sysById("best3").cfg, sysById("best3").doors[0].ctl]), [false, "CTRL"]);
  await page.locator("#ctlMastered").check();
  await page.selectOption("#ctlLevels", "3");
  await page.locator('[data-gen="0"]').fill("2");
  await page.locator('[data-gen="1"]').fill("3");
  await page.locator('[data-gen="1"]').press("Tab");
  await page.locator("#ctlGen").click();
  assert.equal(lastDialog(page), "Replace CTRL and every control key with a new set?\n\nCores already pinned to the old control keys have to be re-pinned.");
  const ctls = await page.evaluate(() => sysById("best3").cfg.ctlKeys.map((k) => k.sym + "<" + k.parent));
  assert.deepEqual(ctls, ["CTRL-A<CTRL", "CTRL-A1<CTRL-A", "CTRL-A2<CTRL-A", "CTRL-A3<CTRL-A", "CTRL-B<CTRL", "CTRL-B1<CTRL-B", "CTRL-B2<CTRL-B", "CTRL-B3<CTRL-B"]);
  assert.match(await page.locator("#ctlNote").textContent(), /^Grand master control key CTRL and 8 control keys under it in 3 levels \(progressed in chambers [\d,]+ \/ [\d,]+\)\. Set which keys each one covers\.$/);
  assert.equal(await page.locator("#bitList tbody tr.ctlrow").count(), 9);

  // Pinning charts: BEST letters and rows, a door of 3, Medeco angles and Top, KeyMark chamber 1 first.
  await openTab(page, "best3", "pinning");
  const best = await chartRows(page, "d1");
  assert.match(best[0], /^Chamber\|1\|2\|3\|4\|5\|6\|7$/);
  assert.match(best[1], /^Bottom(\|\d+A){7}$/);
  assert.ok(best.some((r) => /^Master(\|(\d+B|\u2013)){7}$/.test(r)), best.join("\n"));
  assert.ok(best.some((r) => /^Build-up\|/.test(r)), best.join("\n"));
  assert.match(best[best.length - 1], /^Driver(\|\d+B){7}$/);
  assert.match(await page.locator('[data-chart="d1"] h3').textContent(), /^101 Front office \u00d7 3/);
  await openTab(page, "med1", "pinning");
  const med = await chartRows(page, "m1");
  const angles = await page.evaluate(() => sysById("med1").cfg.angles);
  assert.deepEqual(med[1].split("|").slice(1).map((c) => c.slice(1)), angles);
  assert.match(med[1], /^Bottom(\|\d[A-Z]){6}$/);
  const medTop = med.find((r) => r.startsWith("Top|")).split("|").slice(1);
  const medDeepest = await page.evaluate(() => {
    const s = sysById("med1");
    const k = openKeys(s);
    return MK.pinning(s.doors[0], k.keys, s.cfg, data.specs.m3).chambers.map((c) => String(c.plugTotal));
  });
  assert.deepEqual(medTop, medDeepest);
  await openTab(page, "km1", "pinning");
  const km = await chartRows(page, "k1");
  assert.match(km[0], /^Chamber\|1\|2\|3\|4\|5\|6\|7$/);
  const kmBottom = await page.evaluate(() => {
    const s = sysById("km1");
    return MK.pinning(s.doors[0], openKeys(s).keys, s.cfg, data.specs.keymark).chambers[6].bottom;
  });
  assert.equal(km[1].split("|")[1], String(kmBottom), "chamber 1 is the tip-side position");

  // A door whose only key is gone from the system.
  await openTab(page, "sch1", "pinning");
  assert.equal(await page.locator('[data-chart="s1"]').textContent(), "12 Gone key \u2014 no key assignedUnknown key: ZZ9");

  // Printed to PDF: the print head shows and no chart is split across pages.
  await page.evaluate(() => {
    const s = sysById("best3");
    for (let i = 0; i < 14; i++) s.doors.push({ id: "p" + i, door: "2" + String(i).padStart(2, "0"), location: "Suite " + i, symbol: "AA" + ((i % 3) + 1), crossKeys: "", cylinder: "", qty: 1 });
    window.print = () => {};
  });
  await openTab(page, "best3", "pinning");
  await page.locator("#pinPrint").click();
  await page.emulateMedia({ media: "print" });
  const pdf = path.join(shop.root, "charts.pdf");
  await page.pdf({ path: pdf, format: "Letter" });
  const text = execFileSync("pdftotext", ["-layout", pdf, "-"], { encoding: "utf8" });
  const pages = text.split("\f");
  assert.ok(pages.length > 2, "the charts take more than one page");
  assert.match(pages[0], /Pinning chart/);
  assert.match(pages[0], /CONFIDENTIAL - keying records\. Store securely\./);
  for (let i = 0; i < 14; i++) {
    const door = "2" + String(i).padStart(2, "0") + " Suite " + i;
    const at = pages.findIndex((p) => p.includes(door));
    assert.ok(at >= 0, door);
    assert.match(pages[at].slice(pages[at].indexOf(door)), /Read tip-to-bow/, door + " keeps its chart on one page");
  }
  await page.emulateMedia({ media: "screen" });

  // Key records: the export, the stamp suggestion, the ID question and Shipped.
  await openTab(page, "best3", "records");
  const [rdl] = await Promise.all([page.waitForEvent("download"), page.locator("#recCsv").click()]);
  assert.equal(rdl.suggestedFilename(), "Dock_2_key_records.csv");
  assert.equal(fs.readFileSync(await rdl.path(), "utf8"), fs.readFileSync(path.join(fixtures, "best3_key_records.csv"), "utf8"));
  assert.match(await page.locator("#sigLine").textContent(), /^Signature card on file\. Authorized to request duplicates: Pat Lee, Sam Ortiz View card$/);
  await page.locator("#recSym").fill("AA1");
  await page.locator("#recQty").fill("4");
  assert.equal(await page.locator("#recNos").inputValue(), "9-12");
  await page.selectOption("#recTo", "__other");
  await page.locator("#recOther").fill("Kim Doe");
  page.refuse = true;
  await page.locator("#recAdd").click();
  assert.equal(lastDialog(page), "Check Kim Doe's ID before releasing the keys.\n\n\u26a0 Kim Doe is NOT on the signature card - they need written authorization from someone who is.\n\n" +
    "OK = I checked their ID and they are authorized to receive these keys.");
  assert.equal(await page.evaluate(() => sysById("best3").issues.length), 3);
  page.refuse = false;
  const asked = page.dialogs.length;
  await page.selectOption("#recTo", "Shipped");
  await page.locator("#recAdd").click();
  assert.equal(page.dialogs.length, asked, "Shipped asks nothing");
  const added = await page.evaluate(() => sysById("best3").issues[3]);
  assert.deepEqual([added.symbol, added.qty, added.keyNos, added.holder, added.idChecked], ["AA1", 4, "9-12", "Shipped", undefined]);

  // A job site on the system's keys brings the Site column.
  await page.evaluate(() => {
    data.systems.push({ id: "js1", customer: "Harbor", site: "East yard", keySys: "best3", platform: "best_a2", cfg: {}, doors: [], issues: [] });
    sysById("best3").doors[0].site = "js1";
    sysById("best3").doors[1].site = "gone";
  });
  await openTab(page, "best3", "keysched");
  assert.equal(await page.locator("#doorTable th").first().textContent(), "Site");
  assert.deepEqual(await page.locator("#doorTable tbody tr td:first-child").evaluateAll((c) => c.slice(0, 3).map((x) => x.textContent)),
    ["East yard", "(job site removed)", "Dock 2"]);

  // The first record locks the system.
  await openTab(page, "km1", "records");
  assert.match(await page.locator("#recBySym").textContent(), /No keys recorded yet\./);
  await page.locator("#recSym").fill(await page.evaluate(() => sysById("km1").doors[0].symbol));
  await page.locator("#recAdd").click();
  await shop.storedWhen("km1", (s) => s.locked === true && s.issues.length === 1, "the first record locks km1");
  assert.deepEqual(page.errors, []);
});
