// The board while the outside map services don't answer (the shop's internet is down): every
// technician's section asks for an office route, the map services hang, and still a work order
// changed on another computer shows within a poll, and a reload draws the board.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "boardmaps-e2e-first";
const TECHS = ["Ann Lee", "Bob Ray", "Cy Moe", "Di Fox", "Ed Kim", "Flo Orr", "Gus Poe", "Hal Yu"];

// Takes every request and never answers it.
async function deadMaps() {
  const hits = [];
  const server = http.createServer((req) => hits.push(req.url));
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = "http://127.0.0.1:" + server.address().port;
  return {
    hits,
    env: { WDL_CENSUS_URL: base, WDL_NOMINATIM_URL: base, WDL_OSRM_URL: base, WDL_GGEO_URL: base, WDL_GROUTES_URL: base, WDL_PHOTON_URL: base },
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

function order(n, tech, day, extra) {
  return Object.assign({ id: "o26-" + n, no: "26-" + n, status: "scheduled", priority: "normal", type: "Rekey", tech, due: day,
    cust: { name: "Cust " + n, addr1: n + " Main St", city: "Springfield", state: "IL", zip: "62701" }, created: "2026-12-01T10:00:00Z", history: [] }, extra);
}

test("the board keeps up while the map services hang", { timeout: 180000 }, async (t) => {
  const maps = await deadMaps();
  t.after(() => maps.close());
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-boardmaps-", PW, maps.env);
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  const day = await page.evaluate(() => today());
  const dir = path.join(dataDir, "zuriredu", "orders");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "settings.json"), JSON.stringify({ techs: TECHS }));
  const write = (o) => fs.writeFileSync(path.join(dir, o.id + ".json"), JSON.stringify(o));
  TECHS.forEach((tech, i) => {
    for (let k = 0; k < 4; k++) write(order(2000 + i * 10 + k, tech, day));
  });
  let plans = 0;
  page.on("request", (r) => r.url().endsWith("/api/routeplan") && plans++);
  await page.reload();
  const lane = (name) => page.locator('#main section.lane[data-name="' + name + '"]');
  await lane("Hal Yu").locator(".bcard").first().waitFor();
  await lane("Hal Yu").locator(".srcline", { hasText: "\u{1F5FA} Working out the route\u2026" }).waitFor({ timeout: 10000 });
  await waitFor(() => plans >= TECHS.length, 10000, "every section's route request");
  await page.waitForFunction(() => !shell.polling);

  await t.test("an order changed elsewhere shows within a poll", async () => {
    write(order(2071, "Hal Yu", day, { cust: { name: "Renamed Elsewhere", addr1: "2071 Main St", city: "Springfield" } }));
    // A poll every 4 s: well inside the 12 s that one look-up of the map services waits.
    await lane("Hal Yu").locator('.bcard[data-id="o26-2071"] .bcust', { hasText: "Renamed Elsewhere" }).waitFor({ timeout: 9000 });
    assert.ok(maps.hits.length > 0, "the map services were asked (and never answered)");
  });

  await t.test("a reload draws the board", async () => {
    await page.reload();
    await lane("Ann Lee").locator('.bcard[data-id="o26-2000"]').waitFor({ timeout: 9000 });
    await lane("Ann Lee").locator(".srcline", { hasText: "\u{1F5FA} Working out the route\u2026" }).waitFor({ timeout: 9000 });
  });
  assert.deepEqual(page.errors, []);
});
