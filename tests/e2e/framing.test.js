// No page of any listener of any program can be shown in another site's frame (a framed page can
// be clicked through by a page laid over it). A page on another origin frames each listener's
// page in Chromium and finds it refused; a page of that other origin itself is let in, so the
// check can tell the two apart.
// Every listener of the base port table is either in the table of pages below or named with the
// reason it isn't started here, so a new listener can't be left out.
// Env: ZURIREDU_PROGRAM, MASTERKEY_PROGRAM, FIELD_PROGRAM, PORTAL_PROGRAM, SETUP_PROGRAM,
// ACCTSYNC_PROGRAM.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { basePort, startProgram, startField, launchBrowser, newPage, tempDir } = require("./support.js");

// A settings file with the data folder, for the programs that keep one in their app folder.
const settings = (folder, file, dataDir) => (appdata) => {
  fs.mkdirSync(path.join(appdata, folder), { recursive: true });
  fs.writeFileSync(path.join(appdata, folder, file), JSON.stringify({ dataDir }));
};

// A server on another origin whose /frame page holds one frame of the address given.
function foreignOrigin() {
  const srv = http.createServer((req, res) => {
    const u = new URL(req.url, "http://x");
    res.setHeader("Content-Type", "text/html; charset=utf-8");
    if (u.pathname === "/own") return res.end("<!doctype html><html lang=en><title>Own page</title><p id=own>own page</p>");
    if (u.pathname !== "/frame") {
      res.statusCode = 404;
      return res.end();
    }
    const src = (u.searchParams.get("u") || "").replace(/"/g, "&quot;");
    res.end(`<!doctype html><html lang=en><title>Another site</title><iframe id=f title=framed src="${src}" width=600 height=400></iframe>`);
  });
  return new Promise((resolve) => srv.listen(0, "127.0.0.1", () => resolve(srv)));
}

test("every listener refuses to be framed by another site", { timeout: 240000 }, async (t) => {
  const root = tempDir("framing-e2e-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(path.join(dataDir, "zuriredu", "portal"), { recursive: true });
  const bin = path.join(root, "bin");
  fs.mkdirSync(bin);
  fs.writeFileSync(path.join(bin, "tailscale"), "#!/bin/sh\necho '{}'\n", { mode: 0o755 });
  // The accounting sync opens its page in the default browser at its first start.
  fs.writeFileSync(path.join(bin, "xdg-open"), "#!/bin/sh\nexit 0\n", { mode: 0o755 });
  const quietPath = { PATH: bin + ":" + process.env.PATH };
  const programs = [];
  let browser = null;
  let foreign = null;
  t.after(async () => {
    if (browser) await browser.close();
    if (foreign) foreign.close();
    for (const p of programs) await p.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  const dispatch = await startProgram({ program: process.env.ZURIREDU_PROGRAM, basePort: basePort.dispatch,
    env: { TESSARY_ADMIN_PASSWORD: "framing-e2e" }, setup: settings("TessaryZuriredu", "settings.json", dataDir) });
  programs.push(dispatch);
  const keyShop = await startProgram({ program: process.env.MASTERKEY_PROGRAM, basePort: basePort.keyShop,
    setup: settings("TessaryBitwell", "settings.json", dataDir) });
  programs.push(keyShop);
  const field = await startField(root, dataDir);
  programs.push(field);
  const portal = await startProgram({ program: process.env.PORTAL_PROGRAM, basePort: basePort.portalPublic, args: ["-quiet"],
    env: Object.assign({ TESSARY_CONFIG_DIR: path.join(root, "portal-config") }, quietPath),
    setup: settings("TessaryCustomerPortal", "settings.json", dataDir), ready: { path: "/healthz", headers: {} } });
  programs.push(portal);
  const setupPage = await startProgram({ program: process.env.SETUP_PROGRAM, basePort: basePort.setup, args: ["-nowindow"],
    env: Object.assign({ TESSARY_CONFIG_DIR: path.join(root, "setup-config"),
      TESSARY_INSTALL_DIR: path.join(root, "install") }, quietPath),
    ready: { path: "/api/state", headers: { "X-WDL": "1" } } });
  programs.push(setupPage);
  // The accounting sync keeps its settings beside its program file: a link in a folder of its own.
  const syncHome = path.join(root, "sync-home");
  fs.mkdirSync(syncHome);
  const syncExe = path.join(syncHome, path.basename(process.env.ACCTSYNC_PROGRAM));
  fs.symlinkSync(process.env.ACCTSYNC_PROGRAM, syncExe);
  const acctSync = await startProgram({ program: syncExe, basePort: basePort.accountingSync, args: [],
    env: Object.assign({ TESSARY_EXE_PATH: syncExe }, quietPath), ready: { path: "/", headers: {} } });
  programs.push(acctSync);

  // Page, the listener (base port) it is served on, and its address.
  const pages = [
    ["dispatch", "dispatch", dispatch.url],
    ["key shop", "keyShop", keyShop.url],
    ["field", "field", field.url],
    ["field set-up page", "field", field.url + "admin/"],
    ["portal", "portalPublic", portal.url],
    ["portal set-up", "portalSetup", "http://127.0.0.1:" + portal.portOf(basePort.portalSetup) + "/"],
    ["accounting sync", "accountingSync", acctSync.url],
    ["setup program", "setup", setupPage.url],
  ];
  // Listeners not started here, and why.
  const notHere = {
    dispatchRemote: "opens only with remote access on, behind the same guard as the dispatch desk",
    dispatchDeviceSetup: "opens only with remote access on, behind the same guard as the dispatch desk",
    keyShopMobile: "the mobile companion, a program of its own outside the suite",
  };

  await t.test("every listener is in the table", () => {
    const covered = new Set(pages.map((p) => p[1]).concat(Object.keys(notHere)));
    assert.deepEqual(Object.keys(basePort).filter((k) => !covered.has(k)), []);
  });
  foreign = await foreignOrigin();
  const base = "http://127.0.0.1:" + foreign.address().port;
  browser = await launchBrowser();
  const { page } = await newPage(browser);

  // What the frame holds once the page has loaded (frames included): its address, or Chromium's
  // error page when it was refused.
  async function framed(url) {
    await page.goto(base + "/frame?u=" + encodeURIComponent(url), { waitUntil: "load" });
    const frame = page.frames().find((f) => f !== page.mainFrame());
    return frame ? frame.url() : "";
  }

  await t.test("the check lets a page of the framing site in", async () => {
    // Served from another port of the same host: a different origin, and no refusal headers.
    const own = await foreignOrigin();
    try {
      const url = "http://127.0.0.1:" + own.address().port + "/own";
      assert.equal(await framed(url), url);
    } finally {
      own.close();
    }
  });

  for (const [name, , url] of pages) {
    await t.test(name + " refuses the frame", async () => {
      const got = await framed(url);
      assert.notEqual(got, url, name + " was shown inside the frame");
      assert.match(got, /^chrome-error:/);
      const res = await fetch(url);
      assert.ok(res.headers.get("x-frame-options"), name + " sends X-Frame-Options");
      assert.match(res.headers.get("content-security-policy") || "", /frame-ancestors/);
    });
  }
});
