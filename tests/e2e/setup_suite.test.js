// The setup page's suite cards in a browser, against the test-key build of the setup program
// carrying a package of stand-in programs, on a server whose settings point at a database of the
// test cluster: install from the page, start and stop a service, save the update address and
// channel, and uninstall from the uninstall screen.
// Env: SETUP_PROGRAM (the test-key build), TESSARY_TEST_PG_FILE (the cluster's connection string).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { basePort, startProgram, launchBrowser, newPage, tempDir, waitFor } = require("./support.js");

const repo = path.resolve(__dirname, "..", "..");

function setting(dsn, key) {
  const m = dsn.match(new RegExp("(?:^|\\s)" + key + "=(\\S+)"));
  return m ? m[1] : "";
}

function psql(dsn, sql) {
  execFileSync("psql", [dsn, "-v", "ON_ERROR_STOP=1", "-q", "-c", sql], { stdio: "pipe" });
}

test("setup suite cards", { timeout: 180000 }, async (t) => {
  const admin = fs.readFileSync(process.env.TESSARY_TEST_PG_FILE, "utf8").trim();
  const tag = "e2e" + process.pid + "_" + Math.floor(Math.random() * 1e6);
  const root = tempDir("setup-suite-");
  const config = path.join(root, "config");
  const pkg = path.join(root, "pkg");
  fs.mkdirSync(config);
  fs.mkdirSync(pkg);
  psql(admin, `CREATE ROLE own_${tag} LOGIN PASSWORD 'owner-pw'`);
  psql(admin, `CREATE ROLE pc_${tag} LOGIN PASSWORD 'pc-pw' IN ROLE own_${tag}`);
  psql(admin, `CREATE DATABASE db_${tag} OWNER own_${tag}`);
  fs.copyFileSync(setting(admin, "sslrootcert"), path.join(config, "server.crt"));
  fs.writeFileSync(path.join(config, "database.json"), JSON.stringify({
    role: "server", server: setting(admin, "host"), port: Number(setting(admin, "port")), database: "db_" + tag,
    user: "pc_" + tag, password: "pc-pw", office: "main", ownerUser: "own_" + tag, ownerPassword: "owner-pw",
  }));
  for (const name of ["TessaryZuriredu", "TessaryBitwell", "TessaryRovarin", "TessaryCustomerPortal", "tessarydb"]) {
    fs.writeFileSync(path.join(pkg, name), "#!/bin/sh\necho 'installed and started: " + name + "'\n", { mode: 0o755 });
  }
  const setup = path.join(root, "TessarySetup");
  execFileSync("python3", [path.join(repo, "scripts", "setup_package.py"), process.env.SETUP_PROGRAM, setup, "--strip",
    "--suite", "2026.2", "--version", "zuriredu=4.1", ...fs.readdirSync(pkg).map((n) => path.join(pkg, n))]);
  const programdata = path.join(root, "programdata");
  const prog = await startProgram({
    program: setup, basePort: basePort.setup, args: ["-nowindow"],
    env: { TESSARY_CONFIG_DIR: config, TESSARY_INSTALL_DIR: path.join(root, "install"), TESSARY_PROGRAMDATA: programdata },
    ready: { path: "/api/state", headers: { "X-WDL": "1" } },
  });
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    await prog.stop();
    try { psql(admin, `DROP DATABASE IF EXISTS db_${tag} WITH (FORCE)`); } catch (e) { /* best effort */ }
    try { psql(admin, `DROP ROLE IF EXISTS pc_${tag}; DROP ROLE IF EXISTS own_${tag}`); } catch (e) { /* best effort */ }
    fs.rmSync(root, { recursive: true, force: true });
  });

  browser = await launchBrowser();
  const { page } = await newPage(browser);
  page.on("dialog", (d) => d.accept());
  await page.goto(prog.url);

  // Install: the office programs but accounting start ticked; the server adds its own programs.
  await page.locator("#prGo:not([hidden])").waitFor();
  assert.equal(await page.textContent("#prGo"), "Install the programs");
  assert.equal(await page.isChecked("#prList input[value=zuriredu]"), true);
  assert.equal(await page.isChecked("#prList input[value=accounting]"), false);
  await page.click("#prGo");
  await page.locator("#prDone:not([hidden])").waitFor();
  await page.locator("#prGo", { hasText: "Update / change the programs" }).waitFor();
  assert.match(await page.textContent("#prList"), /installed 4\.1/);
  assert.equal(fs.existsSync(path.join(root, "install", "TessaryZuriredu")), true);
  assert.equal(fs.existsSync(path.join(root, "install", "TessaryCustomerPortal")), true);

  // A service in the table: Start and Stop go to the supervisor.
  const sleeper = path.join(root, "sleeper");
  fs.writeFileSync(sleeper, "#!/bin/sh\nexec sleep 60\n", { mode: 0o755 });
  fs.writeFileSync(path.join(programdata, "services", "TessaryRovarin.conf"),
    "display=Tessary Rovarin\ndescription=\narg=" + sleeper + "\nstart=auto\ndelayed=0\nerrorcontrol=0\n", { mode: 0o600 });
  await page.reload();
  const row = page.locator("#svTable tr[data-name=TessaryRovarin]");
  await row.locator("td", { hasText: "stopped" }).waitFor();
  await row.locator("button", { hasText: "Start" }).click();
  await row.locator("td", { hasText: "running" }).waitFor();
  await row.locator("button", { hasText: "Stop" }).click();
  await row.locator("td", { hasText: "stopped" }).waitFor();

  // Updates: a plain http address is refused; an https one and the channel are saved.
  await page.locator("#upServer:not([hidden])").waitFor();
  await page.fill("#upURL", "http://example.com");
  await page.click("#upSave");
  await page.locator("#upSaved", { hasText: "the update address starts with https://" }).waitFor();
  await page.fill("#upURL", "https://updates.example.com");
  await page.selectOption("#upChannel", "beta");
  await page.click("#upSave");
  await page.locator("#upSaved", { hasText: "Saved." }).waitFor();
  await page.reload();
  await page.locator("#upServer:not([hidden])").waitFor();
  await waitFor(async () => (await page.inputValue("#upURL")) === "https://updates.example.com", 5000, "the saved address");
  assert.equal(await page.inputValue("#upChannel"), "beta");

  // The uninstall screen takes the programs off and ends the program.
  await page.goto(prog.url + "?uninstall=1");
  await page.locator("#uninstall:not([hidden])").waitFor();
  assert.match(await page.textContent("#unText"), /The shop's database stays, with its nightly backups\./);
  await page.click("#unGo");
  await page.locator("#unDone", { hasText: "Tessary was uninstalled" }).waitFor();
  await waitFor(() => prog.exited() !== null, 10000, "the program to quit");
  assert.equal(fs.existsSync(path.join(root, "install")), false);
  assert.equal(fs.existsSync(path.join(config, "database.json")), true);
});
