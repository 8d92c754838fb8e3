// The setup page's server parts in a browser, against two setup programs on their own ports (the
// server and a user computer, each with its own settings folder) and a bare set-up cluster that
// the server set-up takes over: set up the server to its pairing code, join the second computer
// with that code (a laptop: over Tailscale, signed in first through a stand-in tailscale program),
// pack the server up onto a stick (the user computer then offers to connect to the new server) and
// undo that, remove the user computer again from the server's computers card, and find the move
// file in the server form's restore list.
// Env: SETUP_PROGRAM, TESSARY_TEST_PG_SERVER_FILE (the set-up cluster's administrator string).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, launchBrowser, newPage, tempDir } = require("./support.js");

function setting(dsn, key) {
  const m = dsn.match(new RegExp("(?:^|\\s)" + key + "=(\\S+)"));
  return m ? m[1] : "";
}

test("setup server, pairing and computers", { timeout: 240000 }, async (t) => {
  const admin = fs.readFileSync(process.env.TESSARY_TEST_PG_SERVER_FILE, "utf8").trim();
  const pgPort = setting(admin, "port");
  const root = tempDir("setup-server-");
  const progs = [];
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    for (const p of progs) await p.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  // The user computer's tailscale: signed out until "up" was run, which prints a login link.
  const bin = path.join(root, "bin");
  fs.mkdirSync(bin);
  const upMark = path.join(root, "tailscale-up");
  fs.writeFileSync(path.join(bin, "tailscale"), "#!/bin/sh\ncase \"$1\" in\n" +
    "status) if [ -f '" + upMark + "' ]; then echo '{\"BackendState\":\"Running\",\"Self\":{\"HostName\":\"laptop\"," +
    "\"DNSName\":\"laptop.shop.ts.net.\",\"TailscaleIPs\":[\"100.64.0.7\"]}}'; " +
    "else echo '{\"BackendState\":\"NeedsLogin\"}'; fi;;\n" +
    "up) touch '" + upMark + "'; echo 'To authenticate, visit: https://login.tailscale.com/a/stand-in';;\n" +
    "esac\n", { mode: 0o755 });
  const stick = path.join(root, "media", "STICK");
  fs.mkdirSync(stick, { recursive: true });
  const start = async (name, extra) => {
    const config = path.join(root, name);
    fs.mkdirSync(config);
    const p = await startProgram({
      program: process.env.SETUP_PROGRAM, basePort: basePort.setup, args: ["-nowindow"],
      env: {
        TESSARY_CONFIG_DIR: config, TESSARY_INSTALL_DIR: path.join(root, name + "-install"),
        TESSARY_PROGRAMDATA: path.join(root, name + "-programdata"), TESSARY_SERVICES: path.join(root, name + "-services"),
        TESSARY_SETUP_ADMIN_DSN: admin, TESSARY_SETUP_PG_PORT: pgPort,
        TESSARY_MOVE_MEDIA: path.join(root, "media"), HOME: path.join(root, name + "-home"), WD_NO_WINDOW: "1",
        ...extra,
      },
      ready: { path: "/api/state", headers: { "X-WDL": "1" } },
    });
    progs.push(p);
    return p;
  };
  const server = await start("server");
  const pc = await start("pc", { PATH: bin + path.delimiter + process.env.PATH });

  browser = await launchBrowser();
  const { page } = await newPage(browser);
  page.on("dialog", (d) => d.accept());
  await page.goto(server.url);
  await page.locator("#choice:not([hidden])").waitFor();
  await page.click("#pickServer");
  await page.locator("#serverForm:not([hidden])").waitFor();
  assert.equal(await page.isVisible("#sfPgAsk"), true, "PostgreSQL answers: its administrator is asked");
  assert.equal(await page.isVisible("#sfNoFiles"), true);
  await page.fill("#sfShop", "Acme Locks");
  await page.click("#sfGo");
  await page.locator("#serverScreen:not([hidden])").waitFor({ timeout: 120000 });
  const code = (await page.textContent("#codeValue")).trim();
  assert.match(code, /^[A-Z0-9]{4}-[A-Z0-9]{4}$/);
  assert.equal(await page.isVisible("#srSuper"), false, "no superuser password without an install");
  await page.locator("#pcList li").first().waitFor(); // the list comes with the screen's own fetch
  assert.equal((await page.locator("#pcList li").count()), 1);
  assert.match(await page.textContent("#pcList li"), /this computer/);

  const pcPage = (await newPage(browser)).page;
  pcPage.on("dialog", (d) => d.accept());
  await pcPage.goto(pc.url);
  await pcPage.locator("#choice:not([hidden])").waitFor();
  await pcPage.click("#pickComputer");
  await pcPage.fill("#jfServer", "127.0.0.1:" + pgPort);
  await pcPage.fill("#jfCode", code.replace("-", "").toLowerCase());
  assert.equal(await pcPage.inputValue("#jfCode"), code, "typed in upper case as XXXX-XXXX");
  await pcPage.check("#jfTailscale");
  await pcPage.click("#jfGo");
  await pcPage.locator("#jfTs a").waitFor();
  assert.equal(await pcPage.getAttribute("#jfTs a", "href"), "https://login.tailscale.com/a/stand-in");
  assert.equal(fs.existsSync(upMark), true, "the sign-in was started before the join");
  await pcPage.locator("#pcScreen:not([hidden])").waitFor({ timeout: 60000 });
  assert.equal(await pcPage.textContent("#pcText"), "The shop Acme Locks on the server 127.0.0.1.");
  assert.equal(await pcPage.textContent("#jfTs"), "Signed in to Tailscale as laptop.shop.ts.net");

  // Packing up onto the stick: the user computer says the server moved and offers to connect to
  // the new one; then undone while the new server is unused.
  await page.reload();
  await page.locator("#mvPack:not([hidden])").waitFor();
  await page.check("#mvPlaces input[value='" + stick + "']");
  await page.click("#mvGo");
  await page.locator("#mvMoved:not([hidden])").waitFor({ timeout: 60000 });
  const packed = fs.readdirSync(stick);
  assert.equal(packed.length, 1, "one move file on the stick, no leftovers: " + packed);
  assert.ok((await page.textContent("#mvDone")).endsWith(" went into " + path.join(stick, packed[0]) + "."));
  assert.match(await page.textContent("#mvMovedText"), /^Nothing can be saved here any more\./);
  await pcPage.reload();
  await pcPage.locator("#pcMoved:not([hidden])").waitFor();
  await pcPage.click("#pcJoinNew");
  await pcPage.locator("#joinForm:not([hidden])").waitFor();
  await page.click("#mvUndo");
  await page.locator("#mvPack:not([hidden])").waitFor();
  const asked = pcPage.waitForResponse((r) => r.url().endsWith("/api/move"));
  await pcPage.reload();
  await (await asked).finished();
  await pcPage.locator("#pcScreen:not([hidden])").waitFor();
  await pcPage.evaluate(() => new Promise((done) => setTimeout(done, 0)));
  assert.equal(await pcPage.isVisible("#pcMoved"), false, "after the undo the user computer carries on");

  await page.reload();
  await page.locator("#pcList li >> nth=1").waitFor();
  assert.equal(await page.locator("#pcList li").count(), 2);
  await page.click("#pcList li >> nth=1 >> button");
  await page.waitForFunction(() => document.querySelectorAll("#pcList li").length === 1);

  await page.click("#codeEnd");
  await page.locator("#codeEnded:not([hidden])").waitFor();

  // The server form lists the move file found on the stick; picking it fills the restore field.
  await page.click("#srAgain");
  await page.locator("#serverForm:not([hidden])").waitFor();
  await page.locator("#sfFiles button").first().waitFor();
  assert.equal(await page.isVisible("#sfNoFiles"), false);
  assert.match(await page.textContent("#sfFiles button"), /^Acme Locks from /);
  await page.click("#sfFiles button");
  assert.equal(await page.inputValue("#sfRestore"), path.join(stick, packed[0]));
});
