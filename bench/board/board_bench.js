// The dispatch board's redraw after one change, in Chromium against the real dispatch program, at
// 300 and 2,000 open work orders: a poll brings a new copy of one work order and the board redraws
// (the page's own background redraw, then style and layout forced), against the reference of
// replacing that one card by hand (its card built anew and put in place, style and layout forced).
// The two in turns, each round on another work order; the median of each side, the ratio, its
// target (at most 5x) and the machine's load. A missed target prints MISSED and exits non-zero.
// Env: ZURIREDU_PROGRAM (default build/zuriredu/source/TessaryZuriredu), BENCH_ROUNDS, BENCH_SIZES
// (open orders per case, "300,2000" unless set).
"use strict";
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const support = require("../../tests/e2e/support.js");

const ROOT = path.join(__dirname, "../..");
const PROGRAM = process.env.ZURIREDU_PROGRAM || path.join(ROOT, process.env.BUILD_DIR || "build", "zuriredu/source/TessaryZuriredu");
const ROUNDS = Math.max(9, Number(process.env.BENCH_ROUNDS || 21));
const SIZES = (process.env.BENCH_SIZES || "300,2000").split(",").map(Number);
const TARGET = 5;
const PW = "board-bench-first";
const TECHS = ["Ann Lee", "Bob Ray", "Cy Moe", "Di Fox", "Ed Kim", "Flo Orr", "Gus Poe", "Hal Yu", "Ivy Ng", "Jo Park", "Kai Roe", "Lu Tan"];

function median(v) {
  const s = v.slice().sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) >> 1] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

function ymdOf(d) {
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}

// n open work orders over twelve technicians and Unassigned, due over the next two weeks.
function writeOrders(dataDir, n) {
  const dir = path.join(dataDir, "zuriredu", "orders");
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "settings.json"), JSON.stringify({ techs: TECHS }));
  const day0 = new Date();
  for (let i = 0; i < n; i++) {
    const d = new Date(day0);
    d.setDate(d.getDate() + (i % 14));
    const id = "o26-" + (10000 + i);
    const o = { id, no: "26-" + (10000 + i), status: i % 9 === 0 ? "new" : "scheduled", priority: i % 23 === 0 ? "emergency" : "normal",
      type: ["Lockout", "Rekey", "Install", "Service"][i % 4], tech: i % 13 === 12 ? "" : TECHS[i % 13], due: ymdOf(d), window: i % 3 ? "9-12" : "",
      cust: { name: "Customer " + i, addr1: (100 + i) + " Main St", city: "Springfield", state: "IL", zip: "62701", phone: "555-01" + String(i % 100).padStart(2, "0") },
      notes: "Front door and back door, two keys each", created: "2026-12-01T10:00:00Z", history: [{ at: "2026-12-01T10:00:00Z", by: "Admin", status: "new" }] };
    fs.writeFileSync(path.join(dir, id + ".json"), JSON.stringify(o));
  }
}

// Map services on this computer that answer at once: every address is found (at one of a few
// points), drive times are estimated. Today's routes are worked out without the internet.
async function localMaps() {
  let n = 0;
  const server = http.createServer((req, res) => {
    req.resume();
    req.on("end", () => {
      const found = req.url.startsWith("/geocoder/locations/onelineaddress");
      const y = 30 + (n++ % 50) / 100;
      res.writeHead(found ? 200 : 404, { "Content-Type": "application/json" });
      res.end(found ? JSON.stringify({ result: { addressMatches: [{ coordinates: { x: -98, y } }] } }) : "{}");
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const base = "http://127.0.0.1:" + server.address().port;
  return { server, env: { WDL_CENSUS_URL: base, WDL_NOMINATIM_URL: base, WDL_OSRM_URL: base, WDL_GGEO_URL: base, WDL_GROUTES_URL: base, WDL_PHOTON_URL: base } };
}

// One round in the page: "redraw" (a poll's new copy of the order, then the board's background
// redraw) or "card" (the same new copy, its card alone built and put in place). Milliseconds.
function inPage([side, id, round]) {
  const main = document.getElementById("main");
  const o = orderById(id);
  const copy = Object.assign({}, o, { notes: "Changed in round " + round });
  const t0 = performance.now();
  shell.takeOrder(copy, "bench-" + round, id);
  if (side === "redraw") shell.bgRender();
  else {
    const el = main.querySelector('section.lane[data-kind="tech"] .bcard[data-id="' + id + '"]');
    const at = el.boardAt || { kind: "tech", lane: copy.tech, ctx: shell.boardCtx(), movable: true };
    el.replaceWith(shell.boardCard(copy, at));
  }
  void main.offsetHeight;
  return performance.now() - t0;
}

async function measure(browser, prog, dataDir, n) {
  const { context, page } = await support.newPage(browser);
  await support.signInOffice(page, prog.url, PW);
  // Written once the program made its first-start files, as the shop's orders come in.
  writeOrders(dataDir, n);
  await page.reload();
  await page.waitForFunction((k) => typeof data !== "undefined" && data.orders.length >= k && document.querySelectorAll("#main .bcard").length > 0, n, { timeout: 120000 });
  // Settled: no section still waiting for its route.
  await page.waitForFunction(() => !document.querySelector("#main .srcline") ||
    ![...document.querySelectorAll("#main .srcline")].some((s) => s.textContent.includes("Working out")), null, { timeout: 120000 });
  await page.waitForTimeout(500);
  const ids = await page.evaluate(() => [...document.querySelectorAll('#main section.lane[data-kind="tech"] .bcard')]
    .map((c) => c.dataset.id).filter((id, i, all) => all.indexOf(id) === i));
  const t = { redraw: [], card: [] };
  for (let r = 0; r < ROUNDS; r++) {
    const id = ids[(r * 7) % ids.length];
    const sides = r % 2 ? ["card", "redraw"] : ["redraw", "card"];
    for (const side of sides) t[side].push(await page.evaluate(inPage, [side, id, r * 2 + (side === "card" ? 1 : 0)]));
  }
  const errors = page.errors.slice();
  await context.close();
  return { redraw: median(t.redraw), card: median(t.card), spread: [Math.min(...t.redraw), Math.max(...t.redraw)], errors };
}

async function main() {
  const maps = await localMaps();
  let missed = false;
  const browser = await support.launchBrowser();
  try {
    for (const n of SIZES) {
      const root = support.tempDir("board-bench-");
      const dataDir = path.join(root, "data");
      fs.mkdirSync(dataDir);
      const prog = await support.startProgram({
        program: PROGRAM, basePort: support.basePort.dispatch, env: Object.assign({ TESSARY_ADMIN_PASSWORD: PW }, maps.env),
        setup(appdata) {
          fs.mkdirSync(path.join(appdata, "TessaryZuriredu"), { recursive: true });
          fs.writeFileSync(path.join(appdata, "TessaryZuriredu", "settings.json"), JSON.stringify({ dataDir }));
        },
      });
      try {
        const m = await measure(browser, prog, dataDir, n);
        const ratio = m.redraw / Math.max(m.card, 0.001);
        const miss = ratio > TARGET || m.errors.length > 0;
        missed = missed || miss;
        console.log("board redraw after one change, " + n + " open orders: " + m.redraw.toFixed(2) + " ms (rounds " +
          m.spread[0].toFixed(2) + "-" + m.spread[1].toFixed(2) + ") against replacing the card " + m.card.toFixed(2) + " ms: " +
          ratio.toFixed(2) + "x (target at most " + TARGET + "x)" + (miss ? " MISSED" : "") +
          (m.errors.length ? " page errors: " + m.errors.join("; ") : ""));
      } finally {
        await prog.stop();
        fs.rmSync(root, { recursive: true, force: true });
      }
    }
  } finally {
    await browser.close();
    maps.server.close();
  }
  console.log("load average " + os.loadavg().map((x) => x.toFixed(2)).join(" ") + ", " + ROUNDS + " rounds");
  process.exit(missed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(2);
});
