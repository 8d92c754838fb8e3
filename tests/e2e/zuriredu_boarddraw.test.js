// The board redraws in place: a work order changed on another computer replaces its own card and
// leaves every other card (and section) as drawn; a move changes the cards whose place changed; an
// order that leaves a section leaves its card there; a day's new calls come in one whole-data read;
// a folded section draws its cards when it is opened.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { startFakeMaps } = require("./fakemapsrv.js");
const { pageDays } = require("./zuriredu_fixtures.js");

const PW = "boarddraw-e2e-first";
const TECHS = ["Ann Lee", "Bob Ray", "Cy Moe"];

function order(n, tech, day, extra) {
  return Object.assign({ id: "o26-" + n, no: "26-" + n, status: "scheduled", priority: "normal", type: "Rekey", tech, due: day,
    cust: { name: "Cust " + n, addr1: n + " Main St", city: "Springfield" }, created: "2026-12-01T10:00:00Z", history: [] }, extra);
}

test("the board redraws only what changed", { timeout: 180000 }, async (t) => {
  // Map services that find nothing: today's route is worked out at once, with no stop on it.
  const maps = await startFakeMaps();
  t.after(() => maps.close());
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-boarddraw-", PW, maps.env());
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  const { day, tomorrow } = await pageDays(page);
  const dir = path.join(dataDir, "zuriredu", "orders");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "settings.json"), JSON.stringify({ techs: TECHS }));
  const write = (o) => fs.writeFileSync(path.join(dir, o.id + ".json"), JSON.stringify(o));
  // Cy's work is today's (the stop order applies to it), the others' tomorrow's.
  TECHS.forEach((tech, i) => {
    for (let k = 0; k < 5; k++) write(order(3000 + i * 10 + k, tech, tech === "Cy Moe" ? day : tomorrow));
  });
  for (let k = 0; k < 3; k++) write(order(3090 + k, "", day));
  await page.reload();
  const lane = (name) => page.locator('#main section.lane[data-name="' + name + '"]');
  await lane("Cy Moe").locator('.bcard[data-id="o26-3024"]').waitFor();
  await lane("Cy Moe").locator(".srcline", { hasText: "Route worked out at the office" }).waitFor({ timeout: 15000 });
  await page.waitForFunction(() => !shell.polling);

  // Every card and section on screen gets a mark; a card drawn anew has none.
  const mark = () => page.evaluate(() => {
    document.querySelectorAll("#main .bcard, #main section.lane").forEach((el, i) => (el.drawnAs = "k" + i));
  });
  const fresh = () => page.evaluate(() => [...document.querySelectorAll("#main .bcard")].filter((el) => !el.drawnAs)
    .map((el) => el.closest("section.lane").dataset.lane + ":" + el.dataset.id).sort());
  const lanesKept = () => page.evaluate(() => [...document.querySelectorAll("#main section.lane")].every((el) => !!el.drawnAs));
  const poll = () => page.evaluate(() => shell.poll());

  await t.test("an order changed elsewhere replaces its card only", async () => {
    await mark();
    write(order(3012, "Bob Ray", tomorrow, { cust: { name: "Renamed Co", addr1: "3012 Main St", city: "Springfield" } }));
    await waitFor(async () => {
      await poll();
      return (await lane("Bob Ray").locator('.bcard[data-id="o26-3012"] .bcust').textContent()) === "Renamed Co";
    }, 15000, "the renamed customer");
    assert.deepEqual(await fresh(), ["Bob Ray:o26-3012"]);
    assert.ok(await lanesKept(), "the sections stay");
    // A redraw with nothing changed draws no card.
    await mark();
    await page.evaluate(() => render());
    assert.deepEqual(await fresh(), []);
  });

  await t.test("an order given to another technician moves its card", async () => {
    await mark();
    await page.locator('#main .bcard[data-id="o26-3090"] select.btech').selectOption("Ann Lee");
    await lane("Ann Lee").locator('.bcard[data-id="o26-3090"]').waitFor();
    assert.equal(await page.locator('#main section.lane[data-kind="none"] .bcard[data-id="o26-3090"]').count(), 0);
    // Ann's cards count on from the new one; no other section's card is drawn again.
    const drawn = await fresh();
    assert.ok(drawn.includes("Ann Lee:o26-3090"), drawn.join());
    assert.deepEqual(drawn.filter((x) => !x.startsWith("Ann Lee:")), []);
    assert.equal(await page.locator('#main .bcard[data-id="o26-3090"]').count(), 1);
    // The save's answer brings the stored copy (a new revision): its card is drawn again then.
    await page.waitForFunction(() => !shell.sending && shell.changedCount() === 0);
    await page.evaluate(() => render());
  });

  await t.test("a step down redraws the two cards that traded places", async () => {
    const before = await lane("Cy Moe").locator(".bcard").evaluateAll((cs) => cs.map((c) => c.dataset.id));
    await mark();
    await lane("Cy Moe").locator('.bcard[data-id="' + before[0] + '"] button[title="Move down"]').click();
    await waitFor(async () => (await lane("Cy Moe").locator(".bcard").first().getAttribute("data-id")) === before[1], 15000, "the step");
    const after = await lane("Cy Moe").locator(".bcard").evaluateAll((cs) => cs.map((c) => c.dataset.id));
    assert.deepEqual(after, [before[1], before[0], ...before.slice(2)]);
    assert.deepEqual(await fresh(), ["Cy Moe:" + before[0], "Cy Moe:" + before[1]].sort());
  });

  await t.test("a day's new calls come in one whole-data read", async () => {
    const reads = { order: 0, data: 0 };
    const count = (r) => {
      const u = new URL(r.url());
      if (u.pathname === "/api/order" && r.method() === "GET") reads.order++;
      if (u.pathname === "/api/data") reads.data++;
    };
    page.on("request", count);
    // No poll while they are written, so that one poll finds all twenty.
    await page.evaluate(async () => {
      while (shell.polling) await new Promise((r) => setTimeout(r, 20));
      shell.polling = true;
    });
    for (let k = 0; k < 20; k++) write(order(3100 + k, TECHS[k % 3], tomorrow));
    await page.evaluate(() => (shell.polling = false));
    await waitFor(async () => {
      await poll();
      return (await page.locator('#main .bcard[data-id^="o26-31"]').count()) === 20;
    }, 15000, "the twenty new cards");
    page.off("request", count);
    assert.equal(reads.order, 0, "no order read one by one");
    assert.ok(reads.data >= 1);
  });

  await t.test("a folded section gets its cards when it is opened", async () => {
    const n = await lane("Bob Ray").locator(".bcard").count();
    assert.ok(n > 0);
    await lane("Bob Ray").locator(".tc-btn").click();
    await waitFor(async () => (await lane("Bob Ray").locator(".bcard").count()) === 0, 10000, "Bob's folded section without cards");
    await page.reload();
    await lane("Cy Moe").locator(".bcard").first().waitFor();
    assert.equal(await lane("Bob Ray").locator(".bcard").count(), 0, "still folded, and not drawn, after a reload");
    assert.match(await lane("Bob Ray").locator(".lane-name").textContent(), new RegExp(n + " work orders"));
    await lane("Bob Ray").locator(".tc-btn").click();
    await waitFor(async () => (await lane("Bob Ray").locator(".bcard").count()) === n, 10000, "Bob's cards once opened");
  });
  assert.deepEqual(page.errors, []);
});
