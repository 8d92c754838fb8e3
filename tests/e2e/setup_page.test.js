// The setup program's page in a browser, against the real program with a stand-in `tailscale` on
// PATH: the choice screen, a settings file that can't be used, and on a server the Tailscale card
// turning connected once Tailscale reports it.
// Env: SETUP_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser, newPage, waitFor, tempDir, freeOffset } = require("./support.js");

test("setup page", { timeout: 120000 }, async (t) => {
  const root = tempDir("setup-page-");
  const bin = path.join(root, "bin");
  const config = path.join(root, "config");
  fs.mkdirSync(bin);
  fs.mkdirSync(config);
  const offset = await freeOffset(47399);
  const status = path.join(root, "status.json");
  fs.writeFileSync(status, JSON.stringify({ BackendState: "NeedsLogin", AuthURL: "" }));
  fs.writeFileSync(path.join(bin, "tailscale"),
    "#!/bin/sh\nif [ \"$1\" = status ]; then cat '" + status + "'; fi\n", { mode: 0o755 });
  const log = [];
  const proc = spawn(process.env.SETUP_PROGRAM, ["-nowindow"], {
    env: Object.assign({}, process.env, {
      TESSARY_PORT_OFFSET: String(offset), TESSARY_CONFIG_DIR: config,
      TESSARY_INSTALL_DIR: path.join(root, "install"), WD_NO_WINDOW: "1", PATH: bin + ":" + process.env.PATH,
    }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  proc.stdout.on("data", (d) => log.push(String(d)));
  proc.stderr.on("data", (d) => log.push(String(d)));
  let exited = null;
  proc.on("exit", (code) => (exited = code));
  process.on("exit", () => exited === null && proc.kill("SIGKILL"));
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    if (exited === null) proc.kill("SIGKILL");
    fs.rmSync(root, { recursive: true, force: true });
  });
  const url = "http://127.0.0.1:" + (47399 + offset) + "/";
  await waitFor(async () => {
    if (exited !== null) throw new Error("Setup ended (" + exited + "): " + log.join(""));
    return (await fetch(url + "api/state", { headers: { "X-WDL": "1" } })).ok;
  }, 20000, "Setup to answer");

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
