// Expanding a key system with new keys and rekeying a system, in a real browser against the real
// program.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const MK = require("../../shared/webui/logic.js");
const { system, keyShopOf, answeredPage, openTab, heading } = require("./keyshop.js");
const { waitFor } = require("./support.js");
require("./axe.js");

const specs = MK.defaultSpecs();

// A generated Schlage system: `levels` levels, small caps so that there is room left.
function generated(id, customer, levels, more) {
  const cfg = MK.newConfig(specs.schlage);
  Object.assign(cfg, { levels, tmk: [6, 4, 7, 5, 3, 6], caps: { G: 2, M: 2, C: 3 }, roles: MK.defaultRoles(levels, specs.schlage) });
  cfg.progressions = cfg.tmk.map((t, i) => MK.defaultProgression(t, specs.schlage, cfg.step || 1, i));
  return system(id, customer, Object.assign({ site: customer + " Plant", regNo: "AB12", cfg, doors: [], issues: [], keyNames: {}, locked: false, created: "2025-01-01T00:00:00.000Z" }, more));
}

async function opened(t, systems) {
  const shop = await keyShopOf(t, systems);
  const { page } = await answeredPage(shop);
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => store.loaded);
  return { shop, page };
}

test("expanding a system: a new system at the location gets keys that work in the original", { timeout: 180000 }, async (t) => {
  const { shop, page } = await opened(t, [generated("orig", "Tower", 4)]);
  await openTab(page, "orig", "systems");
  page.answer = "Annex keys";
  await page.locator("#expandBtn").click();
  assert.match(page.dialogs.at(-1), /^Expand Tower Plant \(Reg # AB12\) with new keys - a new system at Tower Plant that works in it\./);
  await page.locator("#expCard").waitFor();
  assert.equal(await heading(page.locator("#expCard h3")), "\u2795 Expansion of Tower Plant Reg # AB12");
  const id = await page.evaluate(() => data.currentId);
  await page.selectOption("#expUnder", "GGM");
  await page.locator('[data-expn="C"]').fill("3");
  await page.locator('[data-expn="C"]').dispatchEvent("change");
  await page.locator("#expGen").click();
  await page.locator("#expMsg").waitFor();
  assert.match(await page.locator("#expMsg").textContent(), /^Added 1 grand master, 2 master keys, 6 change keys under GGM: /);
  assert.match(await page.locator("#expCheck").textContent(), /^\u2713 Checked: the 9 keys of this system work in the original without cross keying or key interchange\.$/);
  const x = await shop.storedWhen(id, (s) => s.manualKeys.filter((e) => !e.orig).length === 9 && s, "the expansion's keys stored");
  assert.deepEqual([x.expands.id, x.regNo, x.mode, x.locId !== undefined], ["orig", "AB12", "manual", true]);
  // The original tells who expands it.
  await openTab(page, "orig", "bitting");
  assert.equal(await page.locator("#expandedBy").textContent(), "\u2795 Expanded by Annex keys (9 keys). Their keys work in this system - keep that in mind before changing its keys.");
  assert.deepEqual(page.errors, []);
});

test("rekeying a system: the new system opens and the old one is the location's old system tab", { timeout: 180000 }, async (t) => {
  const door = { id: "d1", door: "101", symbol: "AA1", crossKeys: "" };
  const { shop, page } = await opened(t, [generated("depot", "Depot", 3, { regNo: "RK100", doors: [door], issues: [{ symbol: "AA1", qty: 2 }] })]);
  await openTab(page, "depot", "bitting");
  assert.match(await page.locator("#rekeyBtn").getAttribute("title"), /^The customer is getting new keys:/);
  page.answer = " rk 100 ";
  await page.locator("#rekeyBtn").click();
  await waitFor(() => page.dialogs.length === 2, 10000, "the refusal");
  assert.match(page.dialogs[0], /^\u{1F501} Rekey Depot Plant \(Reg # RK100\)\n\nA new system is made with NEW bittings, set up the same as this one: 9 keys, .*\(1 door\)\. .*Type the NEW Registration #:$/su);
  assert.equal(page.dialogs[1], "The new system needs a different Registration # than the old one (RK100).");
  page.answer = "R-200";
  await page.locator("#rekeyBtn").click();
  await page.waitForFunction(() => data.currentId !== "depot");
  const newId = await page.evaluate(() => data.currentId);
  const old = await shop.storedWhen("depot", (s) => s.rekeyedTo && s, "the old system stored rekeyed");
  assert.deepEqual([old.locked, old.rekeyedTo.id, old.rekeyedTo.regNo, old.issues.length], [true, newId, "R-200", 1]);
  const n = await shop.storedWhen(newId, (s) => s, "the new system stored");
  assert.deepEqual([n.regNo, n.issues.length, n.rekeyFrom.id, n.doors[0].symbol], ["R-200", 0, "depot", "AA1"]);
  assert.notDeepEqual(n.cfg.tmk, old.cfg.tmk);
  // Told once both records are stored.
  await page.locator("#toasts .toast").filter({ hasText: "rekeyed" }).waitFor();
  assert.equal(await page.locator("#toasts .toast").filter({ hasText: "rekeyed" }).textContent(),
    "\u{1F501} Depot Plant rekeyed: new Registration # R-200 with new bittings (the old system, Reg # RK100, is the \u{1F5C4} Old system tab).");
  await openTab(page, "depot", "systems");
  assert.match(await page.locator("#locBar").textContent(), /\u{1F5C4} Old system/u);
  assert.match(await page.locator("#rekeyNote").textContent(), /^\u{1F5C4} Old system\. Rekeyed to Registration # R-200 on .+ - open the new system\. Kept for the records; its bittings are locked\.$/u);
  await page.locator("#rekeyNote a").click();
  assert.equal(await page.evaluate(() => data.currentId), newId);
  assert.match(await page.locator("#rekeyNote").textContent(), /^\u{1F501} Rekey from Registration # RK100 on .+ - open the old system\.$/u);
  assert.deepEqual(page.errors, []);
});

test("a waiting customer attached to the master of its Registration # ticks its own keys", { timeout: 180000 }, async (t) => {
  const master = system("hqm", "Acme", { site: "HQ", regNo: "AB12", mode: "manual", cfg: {}, keyway: "C", doors: [], issues: [], keyNames: {},
    manualKeys: [{ symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] }, { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] },
      { symbol: "AA1", level: "CK", parent: "AA", bitting: [2, 4, 6, 4, 4, 2] }] });
  master.doors = [{ id: "d1", door: "101", symbol: "AA1", crossKeys: "", qty: 1 }, { id: "d2", door: "201", symbol: "AA", crossKeys: "", qty: 1, site: "branch" }];
  const waiting = system("branch", "Acme", { site: "Branch", regNo: "ab 12", keySetup: "pending", mode: "manual", manualKeys: [], cfg: {}, doors: [], issues: [] });
  const { shop, page } = await opened(t, [master, waiting]);
  await openTab(page, "branch", "systems");
  assert.match(await page.locator("#regOffer").textContent(), /^\u{1F517} Registration # ab 12 is the key system of Acme - HQ\. /u);
  await page.locator("#offerAttach").click();
  assert.match(page.dialogs.at(-1), /^Attach Acme - Branch to the master key system of Acme - HQ \(Reg # AB12\)\?/);
  await shop.storedWhen("branch", (s) => s.keySys === "hqm" && s.regNo === "AB12", "attached");
  await page.locator("#sharedTile").waitFor();
  await openTab(page, "branch", "bitting");
  assert.equal(await heading(page.locator("#siteKeys h3")), "Keys at this location (not picked yet of 3)");
  assert.equal(await page.locator("#siteList tbody tr").count(), 3, "no ticks: every key");
  await page.locator('[data-stick="AA"]').check();
  await shop.storedWhen("branch", (s) => JSON.stringify(s.siteKeys) === '["AA"]', "AA ticked");
  assert.equal(await page.locator("#siteList tbody tr").count(), 1);
  // Its key schedule shows its own door only, under the banner; the master's shows both.
  await openTab(page, "branch", "keysched");
  assert.match(await page.locator("#siteBanner").textContent(), /^\u{1F517} Acme - Branch is on the shared master key system of Acme - HQ \(Reg # AB12\) \(1 job site attached\)\. Showing this location's 1 key, its doors and its key records\.$/u);
  assert.deepEqual(await page.locator("#doorTable [data-door]").evaluateAll((r) => r.map((x) => x.dataset.door)), ["d2"]);
  // A door added on the job site's schedule goes on the master's record, marked with the site.
  assert.deepEqual(await page.evaluate(() => {
    const v = keyInfoView("keysched", sysById("branch"));
    v.doors = v.doors.concat([{ id: "d3", door: "202", symbol: "AA", crossKeys: "", qty: 1 }]);
    return sysById("hqm").doors.map((d) => d.id + ":" + (d.site || ""));
  }), ["d1:", "d2:branch", "d3:branch"]);
  await openTab(page, "hqm", "keysched");
  assert.deepEqual(await page.locator("#doorTable [data-door]").evaluateAll((r) => r.map((x) => x.dataset.door)), ["d1", "d2", "d3"]);
  await openTab(page, "branch", "bitting");
  await page.locator("#siteUntick").click();
  await shop.storedWhen("branch", (s) => Array.isArray(s.siteKeys) && !s.siteKeys.length, "unticked");
  assert.equal(await page.locator("#siteNone").textContent(), "No keys ticked yet - tick this location's keys above.");
  assert.deepEqual(page.errors, []);
});

test("keys moved to a new Bill To company and back", { timeout: 180000 }, async (t) => {
  const fs = require("node:fs");
  const path = require("node:path");
  const cust = system("cust1", "Acme", { site: "Plant", regNo: "PL1", mode: "manual", cfg: {}, keyNames: { AA: { name: "Lobby" } },
    manualKeys: [{ symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] }, { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] }],
    doors: [{ id: "d1", door: "101", symbol: "AA" }], issues: [{ id: "r1", symbol: "AA", qty: 1 }], thirdParty: true, billTo: { name: "Props Inc", attn: "Kim" } });
  const { shop, page } = await opened(t, [cust]);
  const note = await page.evaluate(() => {
    const s = sysById("cust1");
    const n = billToOnCreate(s);
    save();
    render();
    return n;
  });
  assert.match(note, /^\u{1F3E2} The master key system is set up on the Bill To company Props Inc; Acme - Plant is its first job site\./u);
  const coId = await page.evaluate(() => data.currentId);
  const co = await shop.storedWhen(coId, (s) => s.btCo && s, "the company stored");
  assert.deepEqual([co.doors[0].site, co.issues[0].site, co.manualKeys.length], ["cust1", "cust1", 2]);
  await shop.storedWhen("cust1", (s) => s.keySys === coId && !s.manualKeys.length && !s.doors.length, "the customer emptied");
  await openTab(page, "cust1", "systems");
  assert.match(await page.locator("#movedBox").textContent(), /^\u21a9 Acme - Plant's keys, doors, key names and key records were moved to the Bill To company Props Inc on /u);
  await page.locator("#movedBack").click();
  const back = await shop.storedWhen("cust1", (s) => !s.keySys && s.manualKeys.length === 2 && s, "the keys back");
  assert.deepEqual([back.doors, back.issues, back.keyNames], [cust.doors, cust.issues, cust.keyNames]);
  await waitFor(() => !fs.existsSync(path.join(shop.dataDir, "systems", coId + ".json")), 20000, "the company removed");
  assert.deepEqual(page.errors, []);
});

test("a job site's control keys, its whole bitting list printed and its charts headed with its own name", { timeout: 180000 }, async (t) => {
  const fs = require("node:fs");
  const path = require("node:path");
  const best = JSON.parse(fs.readFileSync(path.join(__dirname, "../fixtures/keyinfo/best3.json"), "utf8"));
  best.doors[0].site = "gate";
  const gate = system("gate", "Pier Co", { site: "East Gate", jobRef: "PC-4", keySys: best.id, regNo: best.regNo, platform: best.platform, keyway: best.keyway,
    mode: "manual", manualKeys: [], cfg: {}, doors: [], issues: [] });
  // A hand-entered master with more keys than the screen lists.
  const many = [{ symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] }, { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] }];
  for (let i = 0; i < 620; i++) many.push({ symbol: "AA" + (i + 1), level: "CK", parent: "AA", bitting: [2, 4, 6, (i % 8) + 1, (Math.floor(i / 8) % 8) + 1, (Math.floor(i / 64) % 8) + 1] });
  const big = system("big", "Campus", { site: "Main", regNo: "CP9", mode: "manual", cfg: {}, keyway: "C", manualKeys: many, doors: [], issues: [], keyNames: {} });
  const wing = system("wing", "Campus", { site: "West Wing", keySys: "big", regNo: "CP9", keyway: "C", mode: "manual", manualKeys: [], cfg: {}, doors: [], issues: [] });
  const { shop, page } = await opened(t, [best, gate, big, wing]);
  await page.evaluate(() => {
    window.printed = [];
    window.print = () => window.printed.push({ rows: document.querySelectorAll("#siteList tbody tr").length, head: Array.from(document.querySelectorAll("#printHeadText .phtitle, #printHeadText > div:not(.phco)")).map((e) => e.textContent).join("\n") });
  });

  // Control keys: every one before any is ticked, then only the ticked ones, on the list and the schedule.
  await openTab(page, "gate", "bitting");
  assert.equal(await heading(page.locator("#siteCtl h3")), "Control keys at this location (not picked yet of 2)");
  assert.equal(await page.locator("#siteCtlNone").textContent(), "This location's control keys aren't picked yet, so every control key shows. Tick the ones that work here.");
  assert.deepEqual(await page.locator("#siteList tr.ctlrow td:first-child").allTextContents(), ["CTRL", "CTRL2"]);
  await page.locator('[data-sctl="CTRL2"]').check();
  await shop.storedWhen("gate", (s) => JSON.stringify(s.siteCtl) === '["CTRL2"]', "CTRL2 ticked");
  assert.equal(await heading(page.locator("#siteCtl h3")), "Control keys at this location (1 ticked of 2)");
  assert.deepEqual(await page.locator("#siteList tr.ctlrow td:first-child").allTextContents(), ["CTRL2"]);
  assert.equal(await page.locator("#siteList tbody tr").first().locator("td").nth(2).textContent(), "Control key");
  const [dl] = await Promise.all([page.waitForEvent("download"), page.locator("#siteCsv").click()]);
  assert.equal(dl.suggestedFilename(), "Pier_Co_East_Gate_bitting_list.csv");
  const csv = fs.readFileSync(await dl.path(), "utf8").split(/\r?\n/).filter(Boolean).map((l) => l.split(",")[0].replace(/"/g, ""));
  assert.deepEqual(csv.slice(0, 2), ["Symbol", "CTRL2"], "the ticked control key alone, before the keys");
  await openTab(page, "gate", "keysched");
  assert.equal(await page.locator("#doorTable th", { hasText: "Control" }).count(), 0, "one control key at the site: no Control column");
  await openTab(page, best.id, "keysched");
  assert.ok(await page.locator("#doorTable th", { hasText: "Control" }).count() > 0, "the master keeps its two");
  await openTab(page, "gate", "bitting");
  await page.locator("#siteCtlUntick").click();
  assert.equal(page.dialogs.at(-1), "Untick every control key at this location?");
  await shop.storedWhen("gate", (s) => Array.isArray(s.siteCtl) && !s.siteCtl.length, "control keys unticked");
  assert.equal(await page.locator("#siteList tr.ctlrow").count(), 0);

  // The job site's headings and print heads name the job site, not the master.
  await page.locator("#sitePrint").click();
  for (const [tab, head, button, title] of [["keysched", "#doorTable", "#schedPrint", "Keying schedule"], ["pinning", "#pinPrint", "#pinPrint", "Pinning chart"], ["records", "#recHead", "#recPrint", "Key records"]]) {
    await openTab(page, "gate", tab);
    await page.locator(head).first().waitFor();
    assert.match(await page.locator("main h2").first().textContent(), /^Pier Co \u2014 East Gate \u2014 /, tab);
    await page.locator(button).click();
    assert.match(await page.evaluate(() => window.printed.at(-1).head), new RegExp("^" + title + "$", "m"), tab);
  }
  const heads = await page.evaluate(() => window.printed.map((p) => p.head));
  for (const h of heads) assert.match(h, /^Location: Pier Co \u2014 East Gate \u00b7 Job: PC-4$/m, "the job site's own job reference, not the master's");

  // Printed, the bitting list has every key; the screen the first 600.
  await openTab(page, "wing", "bitting");
  assert.equal(await page.locator("#siteList tbody tr").count(), 600);
  assert.match(await page.locator("#siteList").textContent(), /Showing the first 600 of 622 keys \(CSV and Print include all\)\./);
  await page.locator("#sitePrint").click();
  assert.equal(await page.evaluate(() => window.printed.at(-1).rows), 622);
  assert.match(await page.evaluate(() => window.printed.at(-1).head), /^Bitting list$/m);
  assert.equal(await page.locator("#siteList tbody tr").count(), 600, "the screen draws its first rows again");
  assert.deepEqual(page.errors, []);
});
