// The field program's setup page in a real browser on this PC: the first steps before anybody has
// a PIN, the secure switch off (after its question) and on, a data folder saved, a device signed
// out, and a device name holding markup shown as text.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, browserFor, newPage, tempDir, waitFor } = require("./support.js");

function field(root, dataDir, sessions) {
  return startProgram({
    program: process.env.FIELD_PROGRAM,
    basePort: basePort.field,
    env: { TESSARY_PROGRAMDATA: path.join(root, "programdata"), XDG_CONFIG_HOME: path.join(root, "xdg") },
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryRovarin"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryRovarin", "field.json"), JSON.stringify({ dataDir, sessions }));
    },
  });
}

async function openSetup(t, root, prog) {
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser);
  page.on("dialog", (d) => d.accept());
  await page.goto(prog.url + "admin/", { waitUntil: "load" });
  await page.locator("section.card h2").first().waitFor();
  return page;
}

const headings = (page) => page.locator("section.card h2").allTextContents();

test("first steps before anybody has a PIN", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-admin1-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  const prog = await field(root, dataDir);
  const page = await openSetup(t, root, prog);
  const h = await headings(page);
  assert.ok(h.includes("Step 1 - Give each technician a PIN in Tessary Zuriredu"), h.join(" | "));
  assert.ok(h.includes("Step 2 - Add a phone or iPad"), h.join(" | "));
  assert.ok(!h.includes("Signed-in devices"), h.join(" | "));
  assert.deepEqual(page.errors, []);
});

test("secure switch, data folder and devices", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-admin2-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(path.join(dataDir, "zuriredu"), { recursive: true });
  const salt = "s-ann";
  fs.writeFileSync(path.join(dataDir, "zuriredu", "operators.json"), JSON.stringify({
    rvImported: "2026-01-01T00:00:00Z",
    users: [{ id: "op1", name: "Ann", rv: { on: true, salt, set: "2026-01-01T00:00:00Z",
      hash: crypto.pbkdf2Sync("2468", salt, 210000, 32, "sha256").toString("hex") } }],
  }));
  const now = new Date().toISOString();
  const sessions = {
    ["a".repeat(64)]: { tech: "Ann", name: "<img src=x onerror=\"window.hit=1\">Pad", created: now, lastSeen: now },
    ["b".repeat(64)]: { tech: "Ann", name: "iPhone", created: now, lastSeen: now },
  };
  const prog = await field(root, dataDir, sessions);
  const page = await openSetup(t, root, prog);
  assert.ok((await headings(page)).includes("Signed-in devices"));

  // A device name is text, never markup.
  const names = await page.locator("#devices td.dev").allTextContents();
  assert.ok(names.includes("<img src=x onerror=\"window.hit=1\">Pad"), names.join(" | "));
  assert.equal(await page.evaluate(() => window.hit), undefined);

  // Secure-only off after its question, then on again.
  const sw = page.locator("#secureSwitch");
  assert.equal(await sw.isChecked(), true);
  await sw.uncheck();
  await waitFor(async () => /^Off/.test(await page.locator("#secureState").textContent()), 10000, "secure-only off");
  const stored = JSON.parse(fs.readFileSync(path.join(prog.appdata, "TessaryRovarin", "field.json"), "utf8"));
  assert.equal(stored.allowHttp, true);
  await page.locator("#secureSwitch").check();
  await waitFor(async () => !/^Off/.test(await page.locator("#secureState").textContent()), 10000, "secure-only on");

  // One device signed out (before the folder changes: the new one has no technicians).
  await page.locator("#devices tr", { hasText: "iPhone" }).locator("button").click();
  await waitFor(async () => (await page.locator("#devices td.dev").count()) === 1, 10000, "one device left");
  // Another data folder with key systems.
  const other = path.join(root, "shop");
  fs.mkdirSync(path.join(other, "systems"), { recursive: true });
  await page.locator("#dataPath").fill(other);
  await page.locator("#dataSave").click();
  await waitFor(async () => (await page.locator("#msg").textContent()) === "Data folder saved.", 10000, "the folder saved");
  assert.match(await page.locator("section.card", { hasText: "Data folder:" }).textContent(), new RegExp(other.replace(/[/\\]/g, ".")));

  assert.deepEqual(page.errors, []);
});
