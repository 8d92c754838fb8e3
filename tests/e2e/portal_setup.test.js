// The customer portal's setup page in a browser, against the real program with a stand-in
// `tailscale` on PATH: what the page shows of the data folder and the funnels (a funnel target
// holding markup stays text), turning the public address on, and the stop button.
// Env: PORTAL_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, launchBrowser, newPage, waitFor, tempDir } = require("./support.js");

test("setup page", { timeout: 120000 }, async (t) => {
  const root = tempDir("portal-setup-");
  const data = path.join(root, "data");
  const bin = path.join(root, "bin");
  const appdata = path.join(root, "appdata");
  fs.mkdirSync(path.join(data, "zuriredu", "portal"), { recursive: true });
  fs.mkdirSync(bin);
  fs.mkdirSync(path.join(appdata, "TessaryCustomerPortal"), { recursive: true });
  fs.writeFileSync(path.join(appdata, "TessaryCustomerPortal", "settings.json"), JSON.stringify({ dataDir: data }));
  const status = path.join(root, "status.json");
  const hostile = "http://127.0.0.1:3000/<img src=x onerror=\"window.__ran=1\">";
  fs.writeFileSync(status, JSON.stringify({
    AllowFunnel: { "pc.tail9.ts.net:443": true },
    Web: { "pc.tail9.ts.net:443": { Handlers: { "/": { Proxy: hostile } } } },
  }));
  fs.writeFileSync(path.join(bin, "tailscale"),
    "#!/bin/sh\nif [ \"$2\" = status ]; then cat '" + status + "'; else echo 'To allow, visit https://login.tailscale.com/f/funnel?node=n1'; fi\n",
    { mode: 0o755 });
  const prog = await startProgram({
    program: process.env.PORTAL_PROGRAM, basePort: basePort.portalPublic, appdata, args: ["-quiet"],
    env: { TESSARY_CONFIG_DIR: path.join(root, "config"), PATH: bin + ":" + process.env.PATH },
    ready: { port: basePort.portalSetup, path: "/setup/status" },
  });
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  const url = "http://127.0.0.1:" + prog.portOf(basePort.portalSetup) + "/";

  browser = await launchBrowser();
  const { page } = await newPage(browser);
  await page.goto(url);
  await page.locator("#dirPill", { hasText: "Found" }).waitFor();
  assert.equal(await page.textContent("#dir"), data);
  assert.equal(await page.textContent("#tunnelTo"), "http://127.0.0.1:" + prog.portOf(basePort.portalPublic), "the port this copy uses");
  assert.equal(await page.textContent("#pubPill"), "Not on yet");
  // The other funnel's target is listed as text; its markup never runs.
  await page.locator("#others li").waitFor();
  assert.equal(await page.textContent("#others li"), "https://pc.tail9.ts.net → " + hostile);
  assert.equal(await page.evaluate(() => window.__ran), undefined);
  assert.equal(await page.locator("#others img").count(), 0);

  await page.click("#funnelOn");
  await page.locator("#funnelMsg a", { hasText: "Open the Tailscale page" }).waitFor();
  assert.equal(await page.getAttribute("#funnelMsg a", "href"), "https://login.tailscale.com/f/funnel?node=n1");

  page.once("dialog", (d) => d.accept());
  await page.click("#stop");
  await page.locator("#main", { hasText: "Stopped. Run TessaryCustomerPortal to start it again." }).waitFor();
  await waitFor(() => prog.exited() !== null, 10000, "the portal to stop");
  assert.equal(prog.exited(), 0);
  assert.deepEqual(page.errors, []);
});
