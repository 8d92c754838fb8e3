// The setup program's page in a browser, against the real program with a stand-in `tailscale` on
// PATH: the choice screen, a settings file that can't be used, and on a server the Tailscale card
// turning connected once Tailscale reports it.
// Env: SETUP_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, launchBrowser, newPage, tempDir } = require("./support.js");

test("setup page", { timeout: 120000 }, async (t) => {
  const root = tempDir("setup-page-");
  const bin = path.join(root, "bin");
  const config = path.join(root, "config");
  fs.mkdirSync(bin);
  fs.mkdirSync(config);
  const status = path.join(root, "status.json");
  fs.writeFileSync(status, JSON.stringify({ BackendState: "NeedsLogin", AuthURL: "" }));
  fs.writeFileSync(path.join(bin, "tailscale"),
    "#!/bin/sh\nif [ \"$1\" = status ]; then cat '" + status + "'; fi\n", { mode: 0o755 });
  const prog = await startProgram({
    program: process.env.SETUP_PROGRAM, basePort: basePort.setup, args: ["-nowindow"],
    env: { TESSARY_CONFIG_DIR: config, TESSARY_INSTALL_DIR: path.join(root, "install"), PATH: bin + ":" + process.env.PATH },
    ready: { path: "/api/state", headers: { "X-WDL": "1" } },
  });
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  const url = prog.url;

  browser = await launchBrowser();
  const { page } = await newPage(browser);
  await page.goto(url);
  await page.locator("#choice:not([hidden])").waitFor();
  assert.equal(await page.textContent("#choice h2"), "What will this computer be?");
  assert.match(await page.textContent("#line"), /^Version 1\.16 - this computer: /);
  assert.equal(await page.isHidden("#configError"), true);

  fs.writeFileSync(path.join(config, "database.json"), "{ not json");
  await page.reload();
  await page.locator("#configError:not([hidden])").waitFor();
  assert.notEqual((await page.textContent("#configError")).trim(), "");

  fs.writeFileSync(path.join(config, "database.json"), JSON.stringify({
    role: "server", server: "localhost", port: 5432, database: "tessary", user: "shop_server",
    password: "pw", office: "main", computer: "front", shop: "Test Shop", tailscale: true,
  }));
  await page.reload();
  await page.locator("#tailscale:not([hidden])").waitFor();
  assert.equal(await page.textContent("#tsLogin"), "Sign in to Tailscale");
  fs.writeFileSync(status, JSON.stringify({
    BackendState: "Running",
    Self: { HostName: "front", DNSName: "front.tail9.ts.net.", TailscaleIPs: ["100.64.0.9", "fd7a:115c:a1e0::9"] },
  }));
  await page.locator("#tsText", { hasText: "On the shop's Tailscale as front.tail9.ts.net (100.64.0.9)" })
    .waitFor({ timeout: 20000 });
  assert.equal(await page.isHidden("#tsLogin"), true);
});
