// The field program's setup page in a real browser on this PC: the first steps before anybody has
// a PIN, the secure switch off (after its question) and on, a data folder saved, a device signed
// out, and a device name holding markup shown as text.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, browserFor, newPage, tempDir, waitFor, clickMailLink, mailPeer, startField } = require("./support.js");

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
  await waitFor(async () => (await page.locator("section.card", { hasText: "Data folder:" }).textContent()).includes(other),
    10000, "the new folder shown");

  assert.deepEqual(page.errors, []);
});

test("mail card sends a test to the shop's server; an e-mail link opens the e-mail window", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-admin3-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  const { port: smtpPort, out, ca } = await mailPeer(t, root);

  const prog = await startField(root, dataDir, { SSL_CERT_FILE: ca });
  const page = await openSetup(t, root, prog);
  await page.locator("#mailPreset").selectOption("Other");
  await page.locator("#mailHost").fill("localhost");
  await page.locator("#mailPort").fill(smtpPort);
  await page.locator("#mailUser").fill("office@shop.test");
  await page.locator("#mailPass").fill("app-pass- 1");
  await page.locator("#mailTest").fill("ann@shop.test");
  await page.locator("#mailSaveTest").click();
  await waitFor(async () => /Email saved - a test was sent to ann@shop.test\. Check that inbox\./.test(await page.locator("#msg").textContent()),
    20000, "the test mail's note").catch(async (e) => {
    throw new Error(e.message + ": " + (await page.locator("#mailNote").textContent()) + " / " + (await page.locator("#msg").textContent()));
  });
  const msg = JSON.parse(fs.readFileSync(path.join(out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["ann@shop.test"]);
  assert.equal(await page.evaluate(() => localStorage.getItem("wrvTestTo")), "ann@shop.test");

  // An e-mail link: the window's message goes out from the shop's account to the mail server.
  await clickMailLink(page, "main", "mailto:bob%40cust.test?subject=x");
  await page.locator("#mailWindow").waitFor();
  assert.equal(await page.locator("#mwTo").inputValue(), "bob@cust.test");
  assert.equal(await page.evaluate(() => document.activeElement.id), "mwBody");
  await page.locator("#mwSubject").fill("Your survey");
  await page.locator("#mwBody").fill("Hello Bob");
  await page.locator("#mwSend").click();
  await waitFor(async () => (await page.locator("#msg").textContent()) === "Email sent to bob@cust.test", 20000, "the sent note")
    .catch(async (e) => { throw new Error(e.message + ": " + (await page.locator("#mwNote").textContent())); });
  const sent = JSON.parse(fs.readFileSync(path.join(out, "msg2.json"), "utf8"));
  assert.deepEqual(sent.rcpt_tos, ["bob@cust.test"]);
  assert.equal(sent.login, "office@shop.test");
  assert.deepEqual(sent.headers.filter(([k]) => k === "Subject"), [["Subject", "Your survey"]]);
  const leaves = (n) => (n.parts ? n.parts.flatMap(leaves) : [n]);
  assert.deepEqual(leaves(sent.tree).map((n) => n.type), ["text/plain"], "plain text only");
  assert.equal(Buffer.from(leaves(sent.tree)[0].data, "base64").toString("utf8").trim(), "Hello Bob");

  // Microsoft sign-in: the panel only for a Microsoft host, the code shown, then polled to the end.
  // (Microsoft's side is answered here.)
  let polls = 0;
  await page.route("**/admin/api/msauth", async (route) => {
    const req = route.request();
    if (req.method() === "POST") {
      return route.fulfill({ status: 200, contentType: "application/json",
        body: JSON.stringify({ state: "waiting", code: "ABCD-1234", uri: "https://microsoft.com/devicelogin" }) });
    }
    polls++;
    const st = polls < 2 ? { state: "waiting", code: "ABCD-1234", uri: "https://microsoft.com/devicelogin" }
      : { state: "done", account: "office@shop.test" };
    return route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify(st) });
  });
  await page.evaluate(() => { window.open = () => null; });
  assert.equal(await page.locator("#msPanel").isVisible(), false);
  await page.locator("#mailPreset").selectOption("Outlook / Microsoft 365");
  await page.locator("#mailAuth").selectOption("ms");
  assert.equal(await page.locator("#msPanel").isVisible(), true);
  assert.equal(await page.locator("#mailPass").isVisible(), false);
  await page.locator("#msClient").fill("11111111-2222-3333-4444-555555555555");
  await page.locator("#msSignIn").click();
  await waitFor(async () => /ABCD-1234/.test(await page.locator("#msBox").textContent()), 10000, "the code");
  assert.match(await page.locator("#msBox").textContent(), /open microsoft\.com\/devicelogin and type this code/);
  await waitFor(async () => /Signed in as office@shop\.test\. Click Save & send test below/.test(await page.locator("#msBox").textContent()),
    15000, "the sign-in to finish");
  assert.deepEqual(page.errors, []);
});

test("surveys tab: a survey listed, two openings added to the key schedule, then deleted", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-admin4-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(path.join(dataDir, "systems"), { recursive: true });
  fs.mkdirSync(path.join(dataDir, "rovarin", "surveys"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "systems", "acme.json"), JSON.stringify({ id: "acme", customer: "Acme Storage", doors: [] }));
  fs.writeFileSync(path.join(dataDir, "rovarin", "surveys", "svaaaaaa01.json"), JSON.stringify({
    id: "svaaaaaa01", title: "Main building", systemId: "acme", status: "submitted", createdBy: "Ann",
    created: "2026-03-04T10:00:00.000Z", updated: "2026-03-04T11:00:00.000Z", customer: { name: "Acme Storage" },
    openings: [{ id: "op000001", door: "101", newKey: "AA" }, { id: "op000002", door: "102", floor: "2nd" }],
  }));
  const prog = await startField(root, dataDir);
  const page = await openSetup(t, root, prog);
  await page.locator("#tabSurveys").click();
  await page.locator("tr.fsv-row", { hasText: "Main building" }).click();

  const addCard = page.locator("section.card", { hasText: "Add openings to Acme Storage" });
  await addCard.locator("button", { hasText: "Add to key schedule" }).click();
  await waitFor(async () => (await page.locator("#msg").textContent()) === "2 openings added to the key schedule.", 10000, "the import note");
  const doors = JSON.parse(fs.readFileSync(path.join(dataDir, "systems", "acme.json"), "utf8")).doors;
  assert.deepEqual(doors.map((d) => [d.door, d.symbol, d.location]), [["101", "AA", ""], ["102", "", "2nd"]]);
  // All added: no card offers them again.
  await waitFor(async () => (await addCard.count()) === 0, 10000, "the import card gone");

  await page.locator("button", { hasText: "Delete this whole survey" }).click();
  await waitFor(async () => fs.existsSync(path.join(dataDir, "rovarin", "deleted", "surveys", "svaaaaaa01.json")), 10000, "the deleted copy");
  assert.equal(fs.existsSync(path.join(dataDir, "rovarin", "surveys", "svaaaaaa01.json")), false);
  const copy = JSON.parse(fs.readFileSync(path.join(dataDir, "rovarin", "deleted", "surveys", "svaaaaaa01.json"), "utf8"));
  assert.equal(copy.deletedBy, "Office");
  await page.locator("text=No surveys yet.").waitFor();
  assert.deepEqual(page.errors, []);
});
