// The office people screens in a real browser against the real program: Settings > Operators and
// the change log on the office PC, and Face ID / fingerprint sign-in on the secure Tailscale name
// with Chromium's virtual authenticator.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const {
  basePort, startProgram, launchBrowser, newPage, waitFor, tempDir, dispatchWithBrowser, signInOffice,
} = require("./support.js");

const FIRST_PW = "people-e2e-first";
const PW = "people-e2e-password";
const TS_NAME = "office-pc.tail5e2e.ts.net";

const signIn = (page, url, user, pw) => signInOffice(page, url, pw, user);

// A JSON request from the signed-in page.
const call = (page, url, body) => page.evaluate(async ([url, body]) => {
  const res = await fetch(url, { method: body ? "POST" : "GET", headers: { "X-WDL": "1", "Content-Type": "application/json" },
    body: body ? JSON.stringify(body) : undefined });
  return { status: res.status, json: await res.json().catch(() => null) };
}, [url, body]);

async function openSettingsPage(page, key) {
  await page.evaluate((key) => {
    ui.settingsPage = key;
    showTab("settings");
  }, key);
}

function dataSettings(dataDir, more) {
  return (appdata) => {
    fs.mkdirSync(path.join(appdata, "TessaryZuriredu"), { recursive: true });
    fs.writeFileSync(path.join(appdata, "TessaryZuriredu", "settings.json"), JSON.stringify(Object.assign({ dataDir }, more)));
  };
}

test("Operators screen and change log", { timeout: 180000 }, async (t) => {
  const { root, dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-people-e2e-", FIRST_PW);
  const { page } = await newPage(browser);
  await signIn(page, prog.url, "admin", FIRST_PW);

  await t.test("an admin adds a technician with a field PIN and key shop rights", async () => {
    // The office's own defaults for field features, set in the file.
    const opsFile = path.join(dataDir, "zuriredu", "operators.json");
    const before = JSON.parse(fs.readFileSync(opsFile, "utf8"));
    before.rvDefaults = { claimWOs: true };
    fs.writeFileSync(opsFile, JSON.stringify(before, null, 1));
    await openSettingsPage(page, "operators");
    await page.locator("table.optable tr[data-op]").first().waitFor();
    // Someone who may edit sees the heading, the add button and the table, and no stray text.
    const loose = await page.locator("table.optable").evaluate((t) =>
      Array.from(t.parentElement.childNodes).filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent));
    assert.deepEqual(loose, []);
    await page.click("text=+ Add operator");
    await page.fill("#opName", "Tess Tech");
    await page.uncheck("#opSigns");
    await page.check("#rvOn");
    assert.equal(await page.locator("fieldset:has(#rvOn) input[data-feat=claimWOs]").isChecked(), true);
    assert.equal(await page.locator("fieldset:has(#rvOn) input[data-feat=tradeWOs]").isChecked(), false);
    await page.fill("#rvPin", "135791");
    await page.check("#bwOn");
    await page.fill("#bwPin", "864209");
    await page.click("#opSave");
    const t1 = page.locator(".toast", { hasText: "Tess Tech added." });
    await t1.waitFor();
    assert.match(await t1.innerText(), /Tell them the PIN in person - they pick their name and enter it on the phone\./);
    const row = page.locator("tr[data-op]", { hasText: "Tess Tech" });
    await row.waitFor();
    const cells = await row.locator("td").allInnerTexts();
    // Each column's heading starts where its cells' text starts.
    const starts = await page.locator("table.optable").evaluate((t) => [...t.querySelectorAll("tr")].map((r) => [...r.children].map((c) => {
      const range = document.createRange();
      range.selectNodeContents(c);
      return c.textContent.trim() && c.firstChild.nodeType === Node.TEXT_NODE ? Math.round(range.getClientRects()[0].left) : null;
    })));
    for (const cellsAt of starts.slice(1)) {
      cellsAt.forEach((x, i) => x !== null && starts[0][i] !== null && assert.ok(Math.abs(x - starts[0][i]) <= 1, "column " + i + ": " + JSON.stringify(starts)));
    }
    assert.equal(cells[1].trim(), "-");
    assert.equal(cells[2], "No Zuriredu sign-in");
    assert.match(cells[3], /^PIN set/);
    assert.match(cells[4], /^PIN set/);
    const ops = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "operators.json"), "utf8"));
    const tess = ops.users.find((u) => u.name === "Tess Tech");
    assert.ok(tess.bw && tess.bw.perm && Object.keys(tess.bw.perm).length > 0, JSON.stringify(tess.bw));
    assert.ok(!JSON.stringify(tess).includes("135791"));
  });

  await t.test("the technician added shows in Settings > General at once, and a save there goes through", async () => {
    // Straight there, before any revision poll: the list is already the program's.
    await openSettingsPage(page, "general");
    assert.equal(await page.inputValue("#dsTechs"), "Tess Tech");
    const put = page.waitForResponse((r) => r.url().endsWith("/api/dsettings") && r.request().method() === "PUT");
    await page.fill("#dsTechs", "Tess Tech\nBo Bench");
    await page.locator("#dsTechs").blur();
    assert.equal((await put).status(), 200);
    await waitFor(() => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "settings.json"), "utf8")).techs.join() === "Tess Tech,Bo Bench",
      10000, "the technicians saved");
    await openSettingsPage(page, "operators");
  });

  await t.test("a refused save shows the program's sentence", async () => {
    await page.click("text=+ Add operator");
    await page.click("#opSave");
    await page.locator(".opdialog .msgline", { hasText: "Type the person's name." }).waitFor();
    await page.fill("#opName", "tess tech");
    await page.fill("#opUser", "tess2");
    await page.fill("#opPw", "secret-pass");
    await page.click("#opSave");
    await page.locator(".opdialog .msgline", { hasText: "There's already an operator named Tess Tech." }).waitFor();
    await page.click(".opdialog button.x");
  });

  await t.test("a non-admin with edit operators finds Admin disabled", async () => {
    const made = await call(page, "/api/operators/save", { name: "Olga", user: "olga", pw: "olga-password",
      perm: { operators: { see: true, edit: true } } });
    assert.equal(made.status, 200, JSON.stringify(made.json));
    const o = await newPage(browser);
    await signIn(o.page, prog.url, "olga", "olga-password");
    await openSettingsPage(o.page, "operators");
    await o.page.click("text=+ Add operator");
    assert.equal(await o.page.locator("#opAdmin").isDisabled(), true);
    assert.equal(await o.page.locator("#opName").isDisabled(), false);
    // The grid's tick rules and a quick choice.
    const box = (k) => o.page.locator(`.opzur input[data-perm="${k}"]`);
    await box("invoices.del").check();
    assert.equal(await box("invoices.see").isChecked(), true);
    await box("invoices.see").uncheck();
    assert.equal(await box("invoices.del").isChecked(), false);
    await o.page.click(".opzur .quick button:text-is('Zurireduer')");
    const ticked = await o.page.locator(".opzur input[data-perm]:checked").evaluateAll((l) => l.map((c) => c.dataset.perm));
    assert.ok(ticked.includes("call.edit") && ticked.includes("customers.see"), ticked.join(" "));
    assert.ok(!ticked.some((k) => k.endsWith(".del") || /^(operators|accounting|settings|employees)\./.test(k)), ticked.join(" "));
    // The change log is for admins only.
    const pages = await o.page.locator("nav.setnav button").allInnerTexts();
    assert.ok(!pages.some((p) => p.includes("Change log")), pages.join("|"));
    assert.deepEqual(o.page.errors, []);
    await o.context.close();
  });

  await t.test("e-mail in place and removal", async () => {
    await openSettingsPage(page, "operators");
    const olga = page.locator("tr[data-op]", { hasText: "Olga" });
    await olga.waitFor();
    await olga.locator("input.opemail").fill("not an address");
    await olga.locator("input.opemail").blur();
    await page.locator(".toast", { hasText: "That doesn't look like an email address." }).waitFor();
    await olga.locator("input.opemail").fill("olga@example.com");
    await olga.locator("input.opemail").blur();
    await page.locator(".toast", { hasText: "Email saved for Olga - their forms show olga@example.com." }).waitFor();
    // One's own row has no remove button.
    assert.equal(await page.locator("tr[data-op]", { hasText: "(you)" }).locator("button[title^='Remove']").count(), 0);
    page.once("dialog", (d) => d.accept());
    await olga.locator("button[title='Remove Olga']").click();
    await page.locator(".toast", { hasText: "Olga removed." }).waitFor();
    assert.equal(await page.locator("tr[data-op]", { hasText: "Olga" }).count(), 0);
  });

  await t.test("the change log shows the save with secrets as (changed) and filters", async () => {
    await page.locator("tr[data-op]", { hasText: "Tess Tech" }).locator("button", { hasText: "Edit" }).click();
    // A field technician's name is assigned to work orders: it can't be changed here.
    assert.equal(await page.locator("#opName").getAttribute("readonly"), "");
    await page.fill("#rvPin", "246802");
    await page.click("#opSave");
    await page.locator(".toast", { hasText: "Tess Tech saved." }).waitFor();
    await openSettingsPage(page, "changelog");
    await page.locator("tr.clentry").first().waitFor();
    const all = await page.locator("tr.clentry").count();
    assert.ok(all >= 3, "entries: " + all);
    await page.selectOption("#clWho", "Admin");
    await page.selectOption("#clArea", "Operators (sign-ins and permissions)");
    const rows = page.locator("tr.clentry");
    // Tess added, Olga added, Olga's e-mail, Tess's PIN (the removal has its own area).
    await waitFor(async () => (await rows.count()) === 4, 5000, "the filtered rows");
    assert.match(await page.locator(".clcount").innerText(), new RegExp("^4 of " + all + "$"));
    // Newest first: the PIN change.
    await rows.first().locator("a", { hasText: "show" }).click();
    const details = page.locator("tr.cldetails:visible");
    const text = await details.innerText();
    assert.match(text, /users › Tess Tech › rv › hash\s+-\s+\(changed\)/);
    assert.ok(!text.includes("246802"));
    await page.fill("#clSearch", "no such words anywhere");
    await page.locator(".cllist", { hasText: "Nothing matches." }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  await t.test("an older month: empty values, more changes and outside text", async () => {
    const month = path.join(dataDir, "changelog", "2024-05");
    fs.mkdirSync(month, { recursive: true });
    fs.writeFileSync(path.join(month, "1717216200000000000-0a1b2c3d.json"), JSON.stringify({
      id: "1717216200000000000-0a1b2c3d", at: "2024-05-31T23:30:00-05:00", who: "Ann <b>A&B</b>", program: "Tessary Zuriredu",
      area: "Pricing", action: "changed",
      changes: [{ field: "parts[Bolt].price", from: "2.5", to: "3" }, { field: "parts[Nut]", to: "added: id: 4" }, { field: "x", from: "1" }],
      more: 2 }, null, 1));
    await openSettingsPage(page, "general");
    await openSettingsPage(page, "changelog");
    await page.locator("#clMonth option[value='2024-05']").waitFor({ state: "attached" });
    await page.fill("#clSearch", "");
    await page.selectOption("#clMonth", "2024-05");
    const row = page.locator("tr.clentry", { hasText: "Pricing" });
    await row.waitFor();
    assert.match(await row.innerText(), /Ann <b>A&B<\/b>/);
    assert.match(await row.innerText(), /5 changes/);
    await row.locator("a", { hasText: "show" }).click();
    await page.locator("tr.cldetails:visible table tbody tr").first().waitFor();
    const lines = await page.locator("tr.cldetails:visible table tbody tr").allInnerTexts();
    assert.deepEqual(lines.map((l) => l.split("\t").map((c) => c.trim())), [
      ["parts › Bolt › price", "2.5", "3"],
      ["parts › Nut", "-", "added: id: 4"],
      ["x", "1", "(removed)"],
      ["…and 2 more"],
    ]);
    // The search waits for the typing to stop, then looks in the whole entry.
    await page.fill("#clSearch", "added: id: 4");
    await waitFor(async () => (await page.locator(".clcount").innerText()) === "1 of 1", 5000, "the search");
    await page.fill("#clSearch", "added: id: 5");
    await page.locator(".cllist", { hasText: "Nothing matches." }).waitFor();
    assert.deepEqual(page.errors, []);
  });

  await t.test("an operator who may see only customers opens on Customers, not the board", async () => {
    const made = await call(page, "/api/operators/save", { name: "Cora", user: "cora", pw: "cora-password",
      perm: { customers: { see: true } } });
    assert.equal(made.status, 200, JSON.stringify(made.json));
    const c = await newPage(browser);
    await signIn(c.page, prog.url, "cora", "cora-password");
    await c.page.waitForFunction(() => ui.tab !== "board" || document.querySelector("#main .card"));
    assert.equal(await c.page.evaluate(() => ui.tab), "customers");
    assert.equal(await c.page.locator("#tabs .tab.on").getAttribute("data-tab"), "customers");
    assert.equal(await c.page.locator("#tabs .tab[data-tab=board]").isHidden(), true);
    assert.equal(await c.page.locator(".calldrafts").count(), 0);
    // Calls in progress carry customers' names and phone numbers: they need the calls right.
    assert.equal((await call(c.page, "/api/calldrafts")).status, 403);
    assert.deepEqual(c.page.errors, []);
    await c.context.close();
  });
});

test("Face ID / fingerprint sign-in on the secure name", { timeout: 180000 }, async (t) => {
  const root = tempDir("zuriredu-bio-e2e-");
  const dataDir = path.join(root, "data");
  const bin = path.join(root, "bin");
  fs.mkdirSync(dataDir);
  fs.mkdirSync(bin);
  const crt = path.join(root, "ts.crt");
  const key = path.join(root, "ts.key");
  execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "30",
    "-subj", "/CN=" + TS_NAME, "-addext", "subjectAltName=DNS:" + TS_NAME, "-keyout", key, "-out", crt], { stdio: "ignore" });
  // The certificate's key, which this browser is told to trust (WebAuthn refuses pages with certificate errors).
  const spki = execFileSync("sh", ["-c", `openssl x509 -in '${crt}' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64`]).toString().trim();
  fs.writeFileSync(path.join(bin, "tailscale"), "#!/bin/sh\ncase \"$1\" in\n" +
    `status) echo '{"BackendState":"Running","CertDomains":["${TS_NAME}."]}' ;;\n` +
    `cert) cp '${crt}' "$3" && cp '${key}' "$5" ;;\nesac\n`, { mode: 0o755 });
  const prog = await startProgram({ program: process.env.ZURIREDU_PROGRAM, basePort: basePort.dispatch,
    env: { TESSARY_ADMIN_PASSWORD: FIRST_PW, PATH: bin + ":/usr/bin:/bin", XDG_CONFIG_HOME: path.join(root, "xdg") },
    setup: dataSettings(dataDir, { remote: true }) });
  const tlsPort = prog.port + 1;
  const browser = await launchBrowser(["--host-resolver-rules=MAP " + TS_NAME + " 127.0.0.1",
    "--ignore-certificate-errors-spki-list=" + spki]);
  t.after(async () => {
    await browser.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  // The first-time password is refused from devices: change it on the office PC first, then wait
  // for the Tailscale certificate.
  const office = await newPage(browser);
  await signIn(office.page, prog.url, "admin", FIRST_PW);
  const changed = await call(office.page, "/api/me/password", { old: FIRST_PW, pw: PW });
  assert.equal(changed.status, 200);
  await waitFor(async () => (await call(office.page, "/api/remote")).json.tailscale, 30000, "the Tailscale name");

  const secureURL = "https://" + TS_NAME + ":" + tlsPort + "/";
  const ctx = await browser.newContext({ viewport: { width: 1200, height: 900 } });
  const device = await ctx.newPage();
  const errors = [];
  device.on("pageerror", (e) => errors.push(e.message));
  const cdp = await ctx.newCDPSession(device);
  await cdp.send("WebAuthn.enable");
  const { authenticatorId } = await cdp.send("WebAuthn.addVirtualAuthenticator", { options: {
    protocol: "ctap2", transport: "internal", hasResidentKey: true, hasUserVerification: true, isUserVerified: true,
    automaticPresenceSimulation: true } });

  await t.test("turned on after a password sign-in", async () => {
    await device.goto(secureURL);
    await device.fill("#loginUser", "admin");
    await device.fill("#loginPw", PW);
    await device.click("form.loginform button[type=submit]");
    await device.click("#bioOfferOn");
    await device.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));
    const { credentials } = await cdp.send("WebAuthn.getCredentials", { authenticatorId });
    assert.equal(credentials.length, 1);
    const keys = await call(device, "/api/bio");
    assert.equal(keys.json.ok, true);
    assert.equal(keys.json.keys.length, 1);
    const ops = await call(office.page, "/api/operators");
    assert.equal(ops.json.users.find((u) => u.user === "admin").bio, 1);
  });

  await t.test("the user menu turns it off and on again for this device", async () => {
    await device.click(".opbtn");
    const card = device.locator(".usermenu .biocard");
    await card.locator("text=On for this device.").waitFor();
    await card.locator("#bioCardBtn", { hasText: "Turn off" }).click();
    await card.locator("text=Off for this device.").waitFor();
    assert.deepEqual((await call(device, "/api/bio")).json.keys, []);
    await card.locator("#bioCardBtn", { hasText: "Turn on" }).click();
    await card.locator("text=On for this device.").waitFor();
    assert.equal((await call(device, "/api/bio")).json.keys.length, 1);
    await device.click(".usermenu button.x");
  });

  await t.test("signed out, then signed in with the passkey", async () => {
    await device.evaluate(() => shell.signOut());
    const button = device.locator("#bioSignIn");
    await button.waitFor();
    await button.click();
    await device.waitForFunction(() => typeof shell !== "undefined" && document.querySelector("#tabs .tab.on"));
    assert.equal(await device.evaluate(() => WD_ME.user + "|" + WD_ME.remote), "admin|true");
    assert.deepEqual(errors, []);
  });

  await t.test("the Operators list counts the devices and turns them off", async () => {
    await openSettingsPage(office.page, "operators");
    const row = office.page.locator("tr[data-op]", { hasText: "(you)" });
    await row.locator(".opbio", { hasText: "Face ID on 1 device" }).waitFor();
    office.page.once("dialog", (d) => d.accept());
    await row.locator(".opbio button", { hasText: "Turn off" }).click();
    await waitFor(async () => (await row.locator(".opbio").count()) === 0, 10000, "the count to go");
    assert.deepEqual((await call(device, "/api/bio")).json.keys, []);
  });

  await t.test("after a password change the device forgets its key", async () => {
    const again = await call(office.page, "/api/me/password", { old: PW, pw: PW + "2" });
    assert.equal(again.status, 200);
    await device.evaluate(() => shell.signOut());
    await device.locator("#bioSignIn").click();
    await device.locator(".loginform .msgline", { hasText: "sign-in isn't on for this device any more" }).waitFor();
    assert.equal(await device.locator("#bioSignIn").isVisible(), false);
    const kept = await device.evaluate(() => JSON.parse(localStorage.getItem("wdBio1") || "{}"));
    assert.deepEqual(kept, {});
  });
});
