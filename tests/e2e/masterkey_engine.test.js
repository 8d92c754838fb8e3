// The masterkeying engine and the phases script load unchanged in a real browser: as page scripts
// after the suite's browser kit, as every page loads them, and inside a worker, where touching
// `window` or `document` at load would fail.
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { launchBrowser, newPage } = require("./support.js");

const WEB = path.join(__dirname, "../../shared/webui");
const { servedText } = require("../../shared/webui/parts.js");
// A script joined from parts (logic.js) is read as the build joins it.
const read = (f) => servedText(path.join(WEB, f));

test("engine scripts in chromium", { timeout: 60000 }, async (t) => {
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const { page } = await newPage(browser);
  await page.goto("about:blank");
  await page.addScriptTag({ content: read("kit.js") });
  await page.addScriptTag({ content: read("logic.js") });
  await page.addScriptTag({ content: read("phases.js") });
  await page.addScriptTag({ content: read("phases.js") });
  const got = await page.evaluate(() => {
    const spec = MK.defaultSpecs().schlage;
    const cfg = MK.newConfig(spec);
    Object.assign(cfg, MK.randomTMK(cfg, spec, []));
    const g = MK.generate(cfg, spec);
    const all = [{ id: "a" }, { id: "b", expands: { id: "a" } }];
    return { errors: g.errors, keys: g.keys.length, top: g.keys[0].symbol, folded: WPH.fold(all).map((s) => s.id), bar: WPH.barHtml(all[1], all, "data-id") !== "" };
  });
  assert.deepEqual(got.errors, []);
  assert.ok(got.keys > 1);
  assert.equal(got.top, "A");
  assert.deepEqual(got.folded, ["a"]);
  assert.equal(got.bar, true);

  // A worker has neither window nor document.
  const inWorker = await page.evaluate(async (src) => {
    const url = URL.createObjectURL(new Blob([src], { type: "text/javascript" }));
    const w = new Worker(url);
    return new Promise((resolve) => {
      w.onmessage = (e) => resolve(e.data);
      w.onerror = (e) => resolve("error: " + e.message);
    });
  }, read("kit.js") + "\n" + read("logic.js") + "\n" + read("phases.js") + "\npostMessage(typeof MK.generate + ' ' + typeof WPH.fold + ' ' + MK.LETTERS.length);");
  assert.equal(inWorker, "function function 23");
  assert.deepEqual(page.errors, []);
});
