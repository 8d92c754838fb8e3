// The move page in a real browser: a phone on the plain address (here this computer's own private
// address, so the program sees another device) gets the page once the secure address serves, and
// the page warns about changes still waiting in the phone app's outbox of that address.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { startField, browserFor, newPage, tempDir } = require("./support.js");

// An address of this computer on a shop network (private IPv4 or IPv6 unique-local), not loopback.
function shopAddress() {
  for (const list of Object.values(os.networkInterfaces())) {
    for (const a of list || []) {
      if (a.internal) continue;
      if (a.family === "IPv4" && /^(10\.|192\.168\.|172\.(1[6-9]|2\d|3[01])\.|100\.(6[4-9]|[7-9]\d|1[01]\d|12[0-7])\.)/.test(a.address)) return a.address;
      if (a.family === "IPv6" && /^f[cd]/i.test(a.address)) return "[" + a.address + "]";
    }
  }
  return "";
}

test("move page warns about the outbox of the old address", { timeout: 120000 }, async (t) => {
  const host = shopAddress();
  if (!host) return t.skip("this computer has no private address to reach the program as another device");
  const root = tempDir("field-move-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 390, height: 844 });
  const plain = "http://" + host + ":" + prog.port + "/";

  await page.goto(plain, { waitUntil: "load" });
  assert.match(await page.title(), /Tessary Rovarin - secure address/);
  assert.equal(await page.locator("a.go").getAttribute("href"), "https://" + host + ":" + (prog.port + 1) + "/");
  // Nothing waits: no warning, and looking made no database.
  await page.waitForTimeout(300);
  assert.equal(await page.locator("#waiting").isVisible(), false);
  const names = await page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name));
  assert.deepEqual(names, []);

  // Two changes queued by the app of this address.
  await page.evaluate(() => new Promise((resolve, reject) => {
    const req = indexedDB.open("wrv-outbox", 1);
    req.onupgradeneeded = () => req.result.createObjectStore("q", { autoIncrement: true });
    req.onerror = () => reject(req.error);
    req.onsuccess = () => {
      const tx = req.result.transaction("q", "readwrite");
      tx.objectStore("q").add({ url: "/api/survey", body: "{}" });
      tx.objectStore("q").add({ url: "/api/photo", body: "{}" });
      tx.oncomplete = () => { req.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
  }));
  await page.reload({ waitUntil: "load" });
  await page.locator("#waiting").waitFor({ state: "visible", timeout: 10000 });
  assert.match(await page.locator("#waiting").textContent(), /2 change\(s\) on this phone never reached the office/);
  assert.deepEqual(page.errors, []);
});
