// Shared pieces of the browser tests: a program started on offset ports with its own folders, and
// headless Debian chromium driven by playwright-core.
const { spawn } = require("node:child_process");
const crypto = require("node:crypto");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { chromium } = require("playwright-core");
const { watchBrowser } = require("./axe.js");

const CHROMIUM_ARGS = [
  "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync",
];

function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// Puts a mail link for href into the element the selector finds and clicks it, as a person taps an
// address shown on a screen.
async function clickMailLink(page, selector, href) {
  await page.evaluate(([sel, h]) => {
    const a = document.createElement("a");
    a.href = h;
    a.id = "mailLink";
    a.textContent = "mail";
    document.querySelector(sel).appendChild(a);
  }, [selector, href]);
  await page.locator("#mailLink").click();
}

async function waitFor(fn, ms, what) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      last = e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error("timed out waiting for " + what + (last ? ": " + last.message : ""));
}

// True when nothing holds 127.0.0.1:port right now.
function portFree(port) {
  return new Promise((resolve) => {
    const srv = net.createServer();
    srv.once("error", () => resolve(false));
    srv.listen(port, "127.0.0.1", () => srv.close(() => resolve(true)));
  });
}

// The programs' fixed ports, read from the one header that names them (shared/web/baseports.h):
// kDispatch = 47322 becomes basePort.dispatch.
const basePort = (() => {
  const header = fs.readFileSync(path.join(__dirname, "..", "..", "shared", "web", "baseports.h"), "utf8");
  const ports = {};
  for (const m of header.matchAll(/constexpr int k(\w+) = (\d+);/g)) ports[m[1][0].toLowerCase() + m[1].slice(1)] = Number(m[2]);
  return ports;
})();

// Claims a port by binding the abstract socket named after it, as the C++ tests' port picker does:
// while this process keeps it, no other test process picks that port before the program listens,
// and the kernel lets it go when this process ends. Null when a live process claimed it already.
function claimPort(port) {
  return new Promise((resolve) => {
    const srv = net.createServer();
    srv.once("error", () => resolve(null));
    srv.listen("\0tessary-test-port-" + port, () => resolve(srv.unref()));
  });
}
const claims = [];  // kept for the rest of the process

// An offset that puts the program's port above the kernel's range of outgoing ports (32768-60999
// here), so the many client connections of a busy test run never take it, free when asked and
// claimed. A program's other listeners lie within nine ports above its first: the window of ten is
// claimed whole, as the C++ tests' port picker does.
async function freeOffset(basePort) {
  for (let i = 0; i < 3000; i++) {
    // Every window taken (a busy run): wait for the claims of tests that end.
    if (i > 0 && i % 50 === 0) await new Promise((r) => setTimeout(r, 200));
    const port = 61000 + 10 * Math.floor(Math.random() * 399);  // on whole tens, as the C++ picker's windows
    const ports = Array.from({ length: 10 }, (_, k) => port + k);
    let free = true;
    for (const p of ports) free = free && (await portFree(p));
    if (!free) continue;
    const mine = [];
    for (const p of ports) {
      const srv = await claimPort(p);
      if (!srv) break;
      mine.push(srv);
    }
    if (mine.length === ports.length) {
      claims.push(...mine);
      return port - basePort;
    }
    for (const srv of mine) srv.close();  // another process holds one of its ports
  }
  throw new Error("no free port found for the program");
}

// Starts a program with a temporary application-data folder. `setup(appdata)` may write settings
// before the start. Gives {url, port, offset, proc, appdata, log, portOf(base), stop()}. A restart on
// the same port passes the first run's `offset` and `appdata`. `args` are its arguments, and it is
// ready when `ready.path` answers on its fixed port `ready.port` (default: /api/info on basePort).
// stop() removes the application-data folder unless `keepAppdata`.
async function startProgram({ program, basePort, env, setup, offset: sameOffset, appdata: sameAppdata,
  keepAppdata = false, args = ["background"], ready = {} }) {
  if (!program || !fs.existsSync(program)) throw new Error("program not found: " + program);
  const appdata = sameAppdata || tempDir("tessary-appdata-");
  if (setup && !sameAppdata) setup(appdata);
  const offset = sameOffset !== undefined ? sameOffset : await freeOffset(basePort);
  const port = basePort + offset;
  const readyURL = "http://127.0.0.1:" + ((ready.port || basePort) + offset) + (ready.path || "/api/info");
  const log = [];
  const proc = spawn(program, args, {
    env: Object.assign({}, process.env, {
      TESSARY_PORT_OFFSET: String(offset), TESSARY_APPDATA: appdata, WD_NO_WINDOW: "1", WD_NO_IDLE_EXIT: "1",
    }, env),
    stdio: ["ignore", "pipe", "pipe"],
  });
  proc.stdout.on("data", (d) => log.push(String(d)));
  proc.stderr.on("data", (d) => log.push(String(d)));
  let exited = null;
  proc.on("exit", (code) => (exited = code));
  // A test that times out or fails hard must not leave the program running.
  process.on("exit", () => exited === null && proc.kill("SIGKILL"));
  const url = "http://127.0.0.1:" + port + "/";
  await waitFor(async () => {
    if (exited !== null) throw new Error("the program ended (" + exited + "): " + log.join(""));
    const res = await fetch(readyURL, { headers: ready.headers || {} });
    return res.ok;
  }, 20000, "the program to answer");
  return {
    url, port, offset, proc, appdata, log,
    portOf: (base) => base + offset,
    exited: () => exited,
    async stop() {
      if (exited === null) {
        proc.kill("SIGTERM");
        await waitFor(() => exited !== null, 5000, "the program to end").catch(() => proc.kill("SIGKILL"));
      }
      if (!keepAppdata) fs.rmSync(appdata, { recursive: true, force: true });
    },
  };
}

// extraArgs: more switches, such as --ignore-certificate-errors for the office's own certificate.
// Every page it opens gets the accessibility check when the test ends.
async function launchBrowser(extraArgs) {
  return onlineBrowser(watchBrowser(await chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true, args: CHROMIUM_ARGS.concat(extraArgs || []) })));
}

// Chromium takes a computer whose only network is loopback for one with no network at all
// (navigator.onLine false), and the apps rightly read that as no connection. The tests run on such
// a computer too, so every page is told it is online, as on a shop's own network without the
// internet (a tiny latency makes the setting hold); context.setOffline(true) still cuts it off.
function markOnline(page, offline) {
  if (!page.onlineSession) {
    page.onlineSession = page.context().newCDPSession(page);
    // A page moved to another process (another site) starts from the computer's state again.
    page.on("framenavigated", (frame) => { if (frame === page.mainFrame()) markOnline(page, page.context().offlineNow); });
  }
  return page.onlineSession.then((s) => s.send("Network.emulateNetworkConditions",
    { offline: !!offline, latency: 0.001, downloadThroughput: -1, uploadThroughput: -1 })).catch(() => {});  // or closed meanwhile
}

function onlineBrowser(browser) {
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...args) => {
    const context = await newContext(...args);
    const newPage = context.newPage.bind(context);
    context.newPage = async (...a) => {
      const page = await newPage(...a);
      await markOnline(page, context.offlineNow);
      return page;
    };
    context.on("page", (page) => { markOnline(page, context.offlineNow); });  // windows a page opens
    // The page's own setting says the same as the context's, or the one would undo the other.
    const setOffline = context.setOffline.bind(context);
    context.setOffline = async (offline) => {
      await setOffline(offline);
      context.offlineNow = offline;
      await Promise.all(context.pages().map((page) => markOnline(page, offline)));
    };
    return context;
  };
  return browser;
}

// The dispatch program on folders under root that outlive it (appdata, config, data), so it can be
// stopped and started again on the same port with the same state; no Tailscale on its PATH.
// Gives {dataDir, offset, start()}.
async function restartableDispatch(root, password) {
  const dataDir = path.join(root, "data");
  fs.mkdirSync(path.join(root, "appdata", "TessaryZuriredu"), { recursive: true });
  fs.mkdirSync(path.join(root, "config"));
  fs.mkdirSync(dataDir);
  fs.writeFileSync(path.join(root, "appdata", "TessaryZuriredu", "settings.json"), JSON.stringify({ dataDir }));
  const offset = await freeOffset(basePort.dispatch);
  const start = () => startProgram({
    program: process.env.ZURIREDU_PROGRAM, basePort: basePort.dispatch, offset, appdata: path.join(root, "appdata"), keepAppdata: true,
    env: {
      TESSARY_CONFIG_DIR: path.join(root, "config"), XDG_CONFIG_HOME: path.join(root, "xdg"), TESSARY_ADMIN_PASSWORD: password,
      PATH: "/usr/bin:/bin",
    },
  });
  return { dataDir, offset, start };
}

// A page that records script errors, so a test can say none happened.
async function newPage(browser, viewport) {
  const context = await browser.newContext({ viewport: viewport || { width: 1400, height: 900 } });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  return { context, page };
}

// A browser for the test; it, the program and the root folder go when the test ends.
async function browserFor(t, prog, root) {
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  browser = await launchBrowser();
  return browser;
}

// The dispatch program on a fresh data folder (its first-start password and any further settings
// given) and a browser; both are stopped and the folders removed when the test ends.
async function dispatchWithBrowser(t, prefix, password, env) {
  const root = tempDir(prefix);
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  const prog = await startProgram({
    program: process.env.ZURIREDU_PROGRAM,
    basePort: basePort.dispatch,
    env: Object.assign({ TESSARY_ADMIN_PASSWORD: password }, env),
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryZuriredu"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryZuriredu", "settings.json"), JSON.stringify({ dataDir }));
    },
  });
  const browser = await browserFor(t, prog, root);
  return { root, dataDir, prog, browser };
}

// The field program on the data folder dataDir, its folders under root; env adds to its environment.
function startField(root, dataDir, env = {}) {
  return startProgram({
    program: process.env.FIELD_PROGRAM,
    basePort: basePort.field,
    env: Object.assign({ TESSARY_PROGRAMDATA: path.join(root, "programdata") }, env),
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryRovarin"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryRovarin", "field.json"), JSON.stringify({ dataDir }));
    },
  });
}

// A test CA and a server certificate for localhost, made with the openssl tool.
function testCertificates(dir) {
  const { execFileSync } = require("node:child_process");
  const run = (...args) => execFileSync("openssl", args, { stdio: "ignore" });
  const f = (n) => path.join(dir, n);
  run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
    "-subj", "/CN=Test mail CA", "-keyout", f("ca.key"), "-out", f("ca.crt"));
  run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", "/CN=localhost",
    "-keyout", f("srv.key"), "-out", f("srv.csr"));
  fs.writeFileSync(f("ext"), "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  run("x509", "-req", "-in", f("srv.csr"), "-CA", f("ca.crt"), "-CAkey", f("ca.key"), "-CAcreateserial",
    "-days", "2", "-extfile", f("ext"), "-out", f("srv.crt"));
  return { ca: f("ca.crt"), cert: f("srv.crt"), key: f("srv.key") };
}

// The mail server of the tests (aiosmtpd with STARTTLS, account office@shop.test / app-pass-1) under
// root: its port, the folder its messages land in (msg1.json, ...) and the CA a program must trust.
// Stopped when the test ends.
async function mailPeer(t, root) {
  const certs = testCertificates(root);
  const out = path.join(root, "peer");
  fs.mkdirSync(out);
  const peer = spawn("/usr/bin/python3", [path.join(__dirname, "..", "..", "shared", "mail", "testpeers.py"), "aiosmtpd",
    "--portfile", path.join(out, "port"), "--out", out, "--cert", certs.cert, "--key", certs.key,
    "--user", "office@shop.test", "--password", "app-pass-1"], { stdio: "ignore" });
  t.after(() => peer.kill());
  await waitFor(() => fs.existsSync(path.join(out, "port")), 20000, "the mail server");
  return { port: fs.readFileSync(path.join(out, "port"), "utf8").trim(), out, ca: certs.ca };
}

// The field program on dataDir with the tests' mail server as the shop's account, as the setup
// page on this PC saves it. Gives {prog, peer}.
async function startFieldWithMail(t, root, dataDir) {
  const peer = await mailPeer(t, root);
  const prog = await startField(root, dataDir, { SSL_CERT_FILE: peer.ca });
  const saved = await fetch(prog.url + "admin/api/mail", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
    body: JSON.stringify({ host: "localhost", port: Number(peer.port), user: "office@shop.test", pass: "app-pass-1", from: "office@shop.test" }) });
  if (saved.status !== 200) throw new Error("the mail settings weren't saved: " + (await saved.text()));
  return { prog, peer };
}

// The field program with the tests' mail server, a browser and a phone-sized page signed in with
// pin. Gives {prog, peer, browser, page}.
async function phoneWithMail(t, root, dataDir, pin) {
  const { prog, peer } = await startFieldWithMail(t, root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  await signInPhone(page, prog.url, pin);
  return { prog, peer, browser, page };
}

// Draws a stroke across the phone's signature pad and closes it with the printed name.
async function signOnPad(page, name) {
  const box = await page.locator("#pwPadInk").boundingBox();
  await page.mouse.move(box.x + box.width * 0.2, box.y + box.height * 0.6);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(box.x + box.width * (0.2 + i * 0.07), box.y + box.height * (0.6 - (i % 2) * 0.15));
  await page.mouse.up();
  await page.fill("#pwPadName", name);
  await page.click("#pwPadDone");
  await page.locator("#pwPad").waitFor({ state: "detached" });
}

// Signs in to the office app (as admin unless another user is named) and waits for its first tab.
async function signInOffice(page, url, password, user = "admin") {
  await page.goto(url);
  const who = page.locator("#loginUser");
  await who.waitFor();
  if ((await who.evaluate((e) => e.tagName)) === "SELECT") await who.selectOption(user);
  else await who.fill(user);
  await page.fill("#loginPw", password);
  await page.click("form.loginform button[type=submit]");
  await page.waitForFunction(() => typeof shell !== "undefined" && !document.body.classList.contains("locked") &&
    document.querySelector("#tabs .tab.on"));
}

// Signs in to the key shop desk app as the named person with their PIN.
// An operator who may use the phone with this PIN (and the office's feature switches feat, when
// given), as the operators file holds him.
function fieldTech(id, name, pin, feat) {
  const salt = "s-" + name.toLowerCase();
  return { id, name, rv: { on: true, salt, set: "2026-01-01T00:00:00Z", hash: crypto.pbkdf2Sync(pin, salt, 210000, 32, "sha256").toString("hex"),
    ...(feat ? { feat } : {}) } };
}
// A data folder's only technician (fieldTech).
function writeFieldTech(dataDir, name, pin, feat) {
  const file = path.join(dataDir, "zuriredu", "operators.json");
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify({ rvImported: "2026-01-01T00:00:00Z", users: [fieldTech("op1", name, pin, feat)] }));
}

// Fails when the page scrolls sideways: a phone screen must fit its width (what names the screen).
// With a selector, only that part of the screen is measured: it ends inside the screen and doesn't
// scroll sideways itself.
async function fitsPhoneWidth(page, what, selector) {
  const w = await page.evaluate((sel) => {
    const e = sel ? document.querySelector(sel) : null;
    if (sel && !e) return { missing: true };
    return e ? { scroll: Math.max(Math.ceil(e.getBoundingClientRect().right), e.scrollWidth - e.clientWidth + Math.ceil(e.getBoundingClientRect().right)), inner: window.innerWidth }
      : { scroll: document.documentElement.scrollWidth, inner: window.innerWidth };
  }, selector || "");
  if (w.missing) throw new Error(what + ": " + selector + " isn't on the screen");
  if (w.scroll > w.inner) throw new Error(what + ": " + w.scroll + " px wide on a " + w.inner + " px phone");
}

// What the phone app keeps under key in its store (its copy of the office's data is "snap:<name>"),
// or null while there is none.
function phoneKept(page, key) {
  return page.evaluate((k) => new Promise((resolve) => {
    const req = indexedDB.open("wrv-cache", 1);
    req.onupgradeneeded = () => req.transaction.abort();  // not made by the app yet: leave it to the app
    req.onsuccess = () => {
      try {
        const get = req.result.transaction("kv").objectStore("kv").get(k);
        get.onsuccess = () => resolve(get.result === undefined ? null : get.result);
        get.onerror = () => resolve(null);
      } catch (e) {
        resolve(null);  // not made yet
      }
      req.result.close();
    };
    req.onerror = () => resolve(null);
  }), key);
}

// Signs a technician in on the phone app by PIN (the first one listed) and waits for home.
async function signInPhone(page, url, pin) {
  await page.goto(url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", pin);
  await page.click("#signIn");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
}

async function signInKeyShop(page, url, name, pin) {
  await page.goto(url);
  await page.locator("#bwOverlay select#bwName").waitFor();
  await page.selectOption("#bwName", name);
  await page.fill("#bwPin", pin);
  await Promise.all([page.waitForNavigation(), page.click("#bwGo")]);
}

// The key shop program on a fresh data folder and a browser; both are stopped and the folders
// removed when the test ends. files: JSON documents written under the data folder before the
// start (by their path in it); settings: more members of the program's settings; env: more
// environment. Gives also the settings file.
async function keyShopWithBrowser(t, prefix, { files, settings, env } = {}) {
  const root = tempDir(prefix);
  const dataDir = path.join(root, "data");
  fs.mkdirSync(path.join(dataDir, "zuriredu"), { recursive: true });
  for (const [rel, doc] of Object.entries(files || {})) {
    fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dataDir, rel), JSON.stringify(doc));
  }
  let settingsFile = "";
  const prog = await startProgram({
    program: process.env.MASTERKEY_PROGRAM,
    basePort: basePort.keyShop,
    env,
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryBitwell"), { recursive: true });
      settingsFile = path.join(appdata, "TessaryBitwell", "settings.json");
      fs.writeFileSync(settingsFile, JSON.stringify(Object.assign({ dataDir }, settings)));
    },
  });
  const browser = await browserFor(t, prog, root);
  return { root, dataDir, prog, browser, settingsFile };
}

// A person of the operators file with a key shop PIN (none when pin is empty).
function keyShopPerson(id, name, pin) {
  const op = { id, name };
  if (pin) {
    const salt = "salt-" + id;
    op.bw = { on: true, salt, hash: crypto.pbkdf2Sync(pin, salt, 210000, 32, "sha256").toString("hex") };
  }
  return op;
}

// Writes v as JSON under a temporary name and renames it into place, as the office PC's sender
// writes its files: a program reading it meanwhile never finds it half written.
function writeWhole(file, v) {
  const tmp = path.join(path.dirname(file), "." + path.basename(file) + ".tmp");
  fs.writeFileSync(tmp, JSON.stringify(v));
  fs.renameSync(tmp, file);
}

// The office PC's sender as the outbox sees it: its status file kept fresh, and while it sends,
// every new job claimed and answered as sent.
function fakeSender(box) {
  const s = { sending: true, jobs: [] };
  const put = (name, v) => writeWhole(path.join(box, name), v);
  const status = () => put("status.json", { at: new Date().toISOString(), ready: true, from: "office@shop.test", version: "1.95" });
  status();
  s.timer = setInterval(() => {
    status();
    if (!s.sending) return;
    for (const f of fs.readdirSync(box)) {
      const m = /^(m[0-9]{14}[0-9a-f]{8})\.json$/.exec(f);
      if (!m || s.jobs.some((j) => j.id === m[1])) continue;
      try {
        fs.writeFileSync(path.join(box, m[1] + ".claim"), "sender", { flag: "wx" });
      } catch (e) {
        continue; // cancelled by the office
      }
      s.jobs.push(JSON.parse(fs.readFileSync(path.join(box, f), "utf8")));
      put(m[1] + ".result.json", { ok: true, error: "", at: new Date().toISOString(), from: "office@shop.test" });
    }
  }, 700);
  return s;
}

// The lines of the page's text that show "null": an empty value written out as text (the DOM's
// append writes a null that way) instead of being left out.
function nullLines(page) {
  return page.evaluate(() => document.body.innerText.split("\n").filter((l) => /\bnull\b/.test(l)));
}

module.exports = {
  basePort, startProgram, launchBrowser, clickMailLink, restartableDispatch, newPage, waitFor, tempDir, freeOffset, browserFor, dispatchWithBrowser, startField,
  mailPeer, testCertificates, fakeSender, writeWhole, startFieldWithMail, phoneWithMail, signOnPad,
  signInOffice, signInKeyShop, signInPhone, phoneKept, fieldTech, writeFieldTech, fitsPhoneWidth, keyShopWithBrowser, keyShopPerson, nullLines,
};
