// The key-sheet reader in chromium with every request outside this computer cut: the script and the
// recognition engine come from the key shop program's ocr/ folder, a bitting list drawn on a canvas
// (and the same list in a PDF) is recognised and read into keys.
const test = require("node:test");
const assert = require("node:assert/strict");
const { basePort, startProgram, launchBrowser, newPage } = require("./support.js");
const { MK } = require("../../shared/webui/testload.js");
const { textPdf } = require("./pictures.js");

const LINES = ["KEY SYMBOL BITTING", "AA 113355", "AA1 246135", "AA2 135246"];

test("key sheets recognised in chromium from the program's own files", { timeout: 240000 }, async (t) => {
  const shop = await startProgram({ program: process.env.BITWELL_PROGRAM, basePort: basePort.keyShop });
  t.after(() => shop.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const { context, page } = await newPage(browser);
  const outside = [];
  await context.route("**/*", (route) => {
    const u = new URL(route.request().url());
    if (u.hostname === "127.0.0.1" || u.protocol === "blob:" || u.protocol === "data:") return route.continue();
    outside.push(u.href);
    return route.abort();
  });
  await page.goto(shop.url);
  await page.addScriptTag({ url: "/keyscan.js" });

  const arg = { lines: LINES, spec: MK.defaultSpecs().schlage, pdfB64: textPdf([LINES]).toString("base64") };
  const read = await page.evaluate(async ({ lines, spec, pdfB64 }) => {
    const canvas = document.createElement("canvas");
    canvas.width = 1400;
    canvas.height = 900;
    const ctx = canvas.getContext("2d");
    ctx.fillStyle = "#fff";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.fillStyle = "#000";
    ctx.font = "56px sans-serif";
    lines.forEach((l, i) => ctx.fillText(l, 80, 140 + i * 110));
    const engine = await KeyScan.createEngine("/ocr/");
    const keysOf = async (picture) => {
      const words = await KeyScan.recognizeWords(engine, picture);
      const rows = KeyScan.groupRows(words);
      return { words: words.length, keys: KeyScan.readPage(rows, spec, null).map((k) => [k.symbol, (k.bitting || []).join("")]) };
    };
    const drawn = await keysOf(canvas);
    const pdf = Uint8Array.from(atob(pdfB64), (c) => c.charCodeAt(0));
    const pages = await KeyScan.pdfPages(pdf, "/ocr/");
    const fromPdf = await keysOf(pages[0]);
    await engine.terminate();
    return { drawn, fromPdf, pages: pages.length, size: [pages[0].width, pages[0].height] };
  }, arg);
  assert.ok(read.drawn.words >= 7, "word boxes from the canvas");
  const want = [["AA", "113355"], ["AA1", "246135"], ["AA2", "135246"]];
  assert.deepEqual(read.drawn.keys, want);
  assert.equal(read.pages, 1);
  assert.deepEqual(read.size, [2400, 1800]);
  assert.deepEqual(read.fromPdf.keys, want);
  assert.deepEqual(outside, []);
  assert.deepEqual(page.errors, []);
});
