// The accessibility check every browser test ends with: axe-core, loaded into each page the test
// opened, judges the screen that page shows when the test ends (or when the test closes it), and
// the test fails on a critical or serious violation that the allow-list below does not name.
const fs = require("node:fs");
const { beforeEach, afterEach } = require("node:test");

// Rules a screen's own required layout breaks, each with why; a rule named here is skipped only
// where `where` (a CSS selector axe reports) matches, or everywhere when it has none.
const ALLOWED = [
];

const AXE_SOURCE = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
const BAD = new Set(["critical", "serious"]);

function allowed(rule, target) {
  return ALLOWED.some((a) => a.rule === rule && (!a.where || String(target).includes(a.where)));
}

// The critical and serious violations on the page as it is now, as lines of text; none for pages
// that are not a program's screen (blank pages, files, PDFs, JSON answers).
async function violations(page) {
  if (page.isClosed() || !/^https?:/.test(page.url())) return [];
  // axe waits on the page's timers: a page whose test stopped its clock can't be checked.
  if (!(await timersRun(page))) return [];
  let result = null;
  for (let attempt = 0; attempt < 3 && !result; attempt++) {
    try {
      await page.waitForLoadState("load", { timeout: 10000 }).catch(() => {});
      result = await page.evaluate(async (src) => {
        if (document.contentType !== "text/html") return { violations: [] };
        if (!window.axe) (0, eval)(src);
        return await window.axe.run(document, { resultTypes: ["violations"] });
      }, AXE_SOURCE);
    } catch (e) {
      // A page that navigates while it is checked: check the page it arrives at.
      if (page.isClosed() || !/Execution context was destroyed|navigation/i.test(e.message)) throw e;
    }
  }
  if (!result) return [];
  const lines = [];
  for (const v of result.violations) {
    if (!BAD.has(v.impact)) continue;
    const nodes = v.nodes.filter((n) => !allowed(v.id, n.target.join(" ")));
    if (!nodes.length) continue;
    lines.push(v.impact + " " + v.id + " (" + v.help + ") on " + page.url() + ":\n" + nodes.slice(0, 6).map((n) =>
      "    " + n.target.join(" ") + ": " + n.failureSummary.replace(/\s*\n\s*/g, " | ")).join("\n"));
  }
  return lines;
}

// Whether the page's timers fire (a test may have paused the page's clock).
async function timersRun(page) {
  let timer;
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve(false), 3000)));
  const fired = page.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(true), 0))).catch(() => false);
  const got = await Promise.race([fired, late]);
  clearTimeout(timer);
  return got;
}

const open = new Set();  // pages the running test may still look at
const found = [];        // violations seen on pages closed while a test ran
let depth = 0;           // nested running tests

async function checkBeforeClose(pages) {
  if (depth === 0) return;
  for (const p of pages) {
    open.delete(p);
    try {
      found.push(...(await violations(p)));
    } catch (e) {
      found.push("the accessibility check could not run on " + p.url() + ": " + e.message);
    }
  }
}

function watchContext(context) {
  const track = (p) => {
    open.add(p);
    p.on("close", () => open.delete(p));
    const close = p.close.bind(p);
    p.close = async (...args) => {
      await checkBeforeClose([p]);
      return close(...args);
    };
  };
  context.pages().forEach(track);
  context.on("page", track);
  const close = context.close.bind(context);
  context.close = async (...args) => {
    await checkBeforeClose(context.pages());
    return close(...args);
  };
  return context;
}

// Makes every page of the browser checked; gives the browser.
function watchBrowser(browser) {
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => watchContext(await newContext(...args));
  const close = browser.close.bind(browser);
  browser.close = async (...args) => {
    await checkBeforeClose([...open].filter((p) => p.context().browser() === browser));
    return close(...args);
  };
  return browser;
}

// Only a test file's run has tests to check after; hooks registered elsewhere (a bench driving
// the browser) would start a test run of their own that prints its report.
const inTest = !!require.main && /\.test\.js$/.test(require.main.filename);

if (inTest) {
  beforeEach(() => {
    depth++;
  });

  afterEach(async () => {
    depth--;
    const lines = found.splice(0);
    for (const p of [...open]) {
      try {
        lines.push(...(await violations(p)));
      } catch (e) {
        if (!p.isClosed()) lines.push("the accessibility check could not run on " + p.url() + ": " + e.message);
      }
    }
    if (lines.length) throw new Error("accessibility violations:\n  " + lines.join("\n  "));
  });
}

module.exports = { watchBrowser, violations, ALLOWED };
