// The phone's first start in Chromium against the real field program: a fresh profile (nothing
// kept, no worker yet) on a 390x844 screen with the CPU slowed 4x, until the first screen (sign-in)
// is drawn. Counted are the requests asked before that moment, the service worker's too, and the
// bytes they brought over the wire (headers and packed bodies, to their end), and the time to it;
// the median of several fresh starts. Targets: at most 25 requests and 120 kB. A missed target prints MISSED and exits non-zero.
// Env: FIELD_PROGRAM (default build/field/source/TessaryRovarin), BENCH_ROUNDS (fresh starts, 7).
"use strict";
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const support = require("../../tests/e2e/support.js");

const ROOT = path.join(__dirname, "../..");
process.env.FIELD_PROGRAM = process.env.FIELD_PROGRAM || path.join(ROOT, process.env.BUILD_DIR || "build", "field/source/TessaryRovarin");
const ROUNDS = Math.max(5, Number(process.env.BENCH_ROUNDS || 7));
const MAX_REQUESTS = 25;
const MAX_KB = 120;

function median(v) {
  const s = v.slice().sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) >> 1] : (s[n / 2 - 1] + s[n / 2]) / 2;
}

// The moment the first screen is in the page: the first element put into #app (the page's own
// "Loading…" is text), after the frame that shows it. Wall-clock milliseconds, as the network's.
function markFirstScreen() {
  new MutationObserver(function (_, mo) {
    const app = document.getElementById("app");
    if (!app || !app.firstElementChild) return;
    mo.disconnect();
    requestAnimationFrame(() => { window.__firstScreen = performance.timeOrigin + performance.now(); });
  }).observe(document, { childList: true, subtree: true });
}

async function oneStart(browser, url) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true });
  const page = await context.newPage();
  await context.addInitScript(markFirstScreen);
  const cdp = await context.newCDPSession(page);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
  // Every request of the page and of its service worker, with the time it was asked (wall clock).
  const reqs = [];
  context.on("request", (r) => reqs.push({ r, seen: Date.now() }));
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(url, { waitUntil: "commit" });
  await page.waitForFunction(() => window.__firstScreen, null, { timeout: 60000, polling: 20 });
  const drawn = await page.evaluate(() => window.__firstScreen);
  const start = await page.evaluate(() => performance.timeOrigin);
  // What was asked before the screen was drawn is let finish, so its bytes are whole.
  await page.waitForTimeout(1500);
  const before = [];
  for (const { r, seen } of reqs) {
    const t = r.timing().startTime;
    if ((t > 0 ? t : seen) > drawn) continue;
    const size = await r.sizes().catch(() => ({ responseHeadersSize: 0, responseBodySize: 0 }));
    before.push({ url: r.url(), bytes: size.responseHeadersSize + size.responseBodySize, worker: !!r.serviceWorker() });
  }
  const heading = await page.evaluate(() => {
    const h = document.querySelector("#app h2");
    if (!h) return "";
    const c = h.cloneNode(true);
    c.querySelectorAll(".tc-btn").forEach((b) => b.remove());  // the tile's fold button
    return c.textContent;
  });
  await context.close();
  return { requests: before.length, bytes: before.reduce((n, r) => n + r.bytes, 0), ms: drawn - start,
    names: before.map((r) => (r.worker ? "worker:" : "") + new URL(r.url).pathname), heading, errors };
}

async function main() {
  const root = support.tempDir("phonestart-bench-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(path.join(dataDir, "company"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "company", "company.json"), JSON.stringify({ name: "Acme Lock & Safe", phone: "555-0100" }));
  support.writeFieldTech(dataDir, "Ann Lee", "2468");
  const prog = await support.startField(root, dataDir);
  const browser = await support.launchBrowser();
  let missed = false;
  try {
    const runs = [];
    for (let i = 0; i < ROUNDS; i++) runs.push(await oneStart(browser, prog.url));
    const req = median(runs.map((r) => r.requests)), kb = median(runs.map((r) => r.bytes)) / 1000, ms = median(runs.map((r) => r.ms));
    const errors = runs.flatMap((r) => r.errors);
    const missReq = req > MAX_REQUESTS, missKB = kb > MAX_KB;
    missed = missReq || missKB || errors.length > 0;
    console.log("phone first start to \"" + runs[0].heading + "\" (390x844, CPU 4x slower, fresh profile): " +
      req + " requests (target at most " + MAX_REQUESTS + ")" + (missReq ? " MISSED" : "") + ", " +
      kb.toFixed(1) + " kB on the wire (target at most " + MAX_KB + " kB)" + (missKB ? " MISSED" : "") + ", first screen " +
      ms.toFixed(0) + " ms (starts " + Math.min(...runs.map((r) => r.ms)).toFixed(0) + "-" + Math.max(...runs.map((r) => r.ms)).toFixed(0) + ")" +
      (errors.length ? " page errors: " + errors.join("; ") + " MISSED" : ""));
    console.log("asked before it: " + runs[0].names.join(" "));
  } finally {
    await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  }
  console.log("load average " + os.loadavg().map((x) => x.toFixed(2)).join(" ") + ", " + ROUNDS + " fresh starts");
  process.exit(missed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(2);
});
