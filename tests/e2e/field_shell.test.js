// The technicians' app in a real browser against the field program: sign-in with the PIN, the
// copy saved on the phone (opened with no signal, without bittings), the poll that leaves a box
// being typed in alone, the lock screen with PIN unlock online and with no signal, and work done
// with no signal reaching the office in order once it answers.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir } = require("./support.js");
const { violations } = require("./axe.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}
function tech(id, name, pin) {
  const salt = "s-" + id;
  return { id, name, rv: { on: true, salt, set: "2026-01-01T00:00:00Z",
    hash: crypto.pbkdf2Sync(pin, salt, 210000, 32, "sha256").toString("hex") } };
}

// Makes the page hidden (put away) or visible again, as a phone does.
function setHidden(page, hidden) {
  return page.evaluate((h) => {
    Object.defineProperty(document, "hidden", { value: h, configurable: true });
    Object.defineProperty(document, "visibilityState", { value: h ? "hidden" : "visible", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  }, hidden);
}

test("sign-in, saved copy, poll and lock screen", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-shell-");
  const dataDir = path.join(root, "data");
  writeJSON(path.join(dataDir, "zuriredu", "operators.json"), {
    rvImported: "2026-01-01T00:00:00Z", users: [tech("op1", "Ann", "2468"), tech("op2", "Bob", "1357")],
  });
  writeJSON(path.join(dataDir, "systems", "acme1.json"), {
    id: "acme1", customer: "Acme <b>Lock</b>", platform: "schlage", mode: "manual", cfg: { levels: 2, tmk: [] },
    manualKeys: [{ symbol: "AA", level: "MK", parent: "", bitting: [1, 2, 3, 4, 5, 6] }],
  });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"),
    { id: "o26-1001", no: "26-1001", tech: "Ann", status: "scheduled", systemId: "acme1", notes: "Rekey front" });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await page.clock.install();
  const app = page.locator("#app");

  // Sign-in: the list of technicians, a wrong PIN, then the right one reaches home.
  await page.goto(prog.url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  assert.deepEqual(await page.locator("#who option").allTextContents(), ["Ann", "Bob"]);
  assert.deepEqual(await violations(page), [], "the sign-in screen");
  await page.selectOption("#who", "Ann");
  await page.fill("#pin", "1111");
  await page.click("#signIn");
  await waitFor(async () => (await app.locator(".err").textContent()) === "Wrong PIN.", 10000, "Wrong PIN.");
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await app.locator("h2", { hasText: "My work orders" }).waitFor();
  assert.equal(await app.locator(".list a").first().textContent(), "WO 26-1001 - Acme <b>Lock</b>", "office text is text");
  assert.equal(await page.locator("#sync").textContent(), "Up to date");
  await page.evaluate(() => { location.hash = "#/s/acme1/keys"; });
  await app.locator(".bits").waitFor();
  assert.equal((await app.locator(".bits").textContent()).trim(), "123456");

  // The copy is saved 1.5 s after the load, without bittings.
  await page.clock.runFor(1600);
  const snap = await waitFor(() => page.evaluate(() => new Promise((resolve) => {
    const req = indexedDB.open("wrv-cache", 1);
    req.onsuccess = () => {
      const get = req.result.transaction("kv").objectStore("kv").get("snap:ann");
      get.onsuccess = () => resolve(get.result ? JSON.stringify(get.result) : "");
      get.onerror = () => resolve("");
    };
    req.onerror = () => resolve("");
  })), 10000, "the saved copy");
  assert.ok(!snap.includes("123456") && !snap.includes("[1,2,3,4,5,6]"), snap);
  assert.ok(!JSON.stringify(await page.evaluate(() => Object.assign({}, localStorage))).includes("2468"), "no PIN in clear");

  // No signal: a reload opens straight from the copy; bittings stay at the office.
  await waitFor(() => page.evaluate(() => !!navigator.serviceWorker.controller), 15000, "the worker to control the page");
  await context.setOffline(true);
  await page.reload({ waitUntil: "load" });
  await app.locator("#keysOffline").waitFor();
  assert.equal(await page.locator("#sync").textContent(), "Offline - saved copy");
  assert.match(await app.locator("#keysOffline").textContent(), /^📶 Bitting and pinning are never stored on this phone/);
  assert.ok(!(await app.textContent()).includes("123456"));
  await context.setOffline(false);
  await page.evaluate(() => { location.hash = "#/"; window.dispatchEvent(new Event("online")); });
  await waitFor(async () => (await page.locator("#sync").textContent()) === "Up to date", 10000, "catch-up");

  // A poll while a box has the focus changes nothing; the next one redraws and keeps the text.
  await page.locator("#woSearch").fill("rekey");
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1002.json"),
    { id: "o26-1002", no: "26-1002", tech: "Ann", status: "new", systemId: "acme1", notes: "Rekey back" });
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(() => page.evaluate(() => RvApp.state.data.orders.length === 2), 10000, "the new order to load");
  assert.equal(await app.locator(".list a").count(), 1, "nothing redrawn while typing");
  await page.locator("#woSearch").blur();
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(async () => (await app.locator(".list a").count()) === 2, 10000, "the redraw");
  assert.equal(await page.locator("#woSearch").inputValue(), "rekey");

  // Put away for less than the lock time: only uncovered.
  await setHidden(page, true);
  await page.clock.fastForward(30000);
  await setHidden(page, false);
  assert.equal(await page.locator("#cover").count(), 0);
  assert.equal(await page.locator("#lock").count(), 0, "a short absence doesn't lock");

  // Put away past the lock time: the lock screen; the PIN unlocks online.
  await setHidden(page, true);
  assert.equal(await page.locator("#cover").count(), 1, "the app switcher shows no customer");
  await page.clock.fastForward(61000);
  await setHidden(page, false);
  await page.locator("#lock").waitFor();
  assert.equal(await page.locator("#lock h2").textContent(), "Zadev Azuz is locked");
  assert.equal(await page.locator("#lockPin").getAttribute("maxlength"), "12");
  // The office refuses a wrong PIN: its sentence, and the box emptied.
  await page.fill("#lockPin", "1111");
  await page.click("#unlock");
  await waitFor(async () => (await page.locator("#lockMsg").textContent()) === "Wrong PIN.", 10000, "the office's refusal");
  assert.equal(await page.locator("#lockPin").inputValue(), "");
  // No answer: tried once more, and one check at a time however often Unlock is pressed.
  let unlocks = 0;
  await page.route("**/api/unlock", (r) => (++unlocks === 1 ? r.abort() : r.continue()));
  await page.fill("#lockPin", "2468");
  await page.evaluate(() => {
    const m = document.getElementById("lockMsg");
    window.lockSaid = [];
    new MutationObserver(() => window.lockSaid.push(m.textContent)).observe(m, { childList: true, characterData: true, subtree: true });
    document.getElementById("unlock").click();
    document.getElementById("unlock").click();
  });
  await page.locator("#lock").waitFor({ state: "detached" });
  await page.unroute("**/api/unlock");
  assert.equal(unlocks, 2);
  assert.ok((await page.evaluate(() => window.lockSaid)).includes("Still checking\u2026 (slow connection)"));
  assert.equal(await page.evaluate(() => RvApp.state.offlinePin), "", "unlocked at the office");

  // With no signal the PIN is checked on the phone; back online it reaches the office unasked.
  await page.evaluate(() => { location.hash = "#/about"; });
  await page.click("#lockNow");
  await page.locator("#lock").waitFor();
  await context.setOffline(true);
  await page.fill("#lockPin", "9999");
  await page.click("#unlock");
  await waitFor(async () => (await page.locator("#lockMsg").textContent()) === "Wrong PIN.", 20000, "Wrong PIN. offline");
  await page.fill("#lockPin", "2468");
  await page.click("#unlock");
  await page.locator("#lock").waitFor({ state: "detached", timeout: 20000 });
  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(() => page.evaluate(() => RvApp.state.offlinePin === "" && RvApp.state.online), 20000, "the kept PIN sent");
  assert.equal(await page.locator("#lock").count(), 0, "no message, no lock screen");
  const info = await page.evaluate(() => fetch("/api/info").then((r) => r.json()));
  assert.equal(info.locked, false, "the office session is unlocked again");

  // A phone that never unlocked with signal can't check a PIN by itself.
  await page.evaluate(() => localStorage.removeItem("wrvPV"));
  await page.click("#lockNow");
  await page.locator("#lock").waitFor();
  await context.setOffline(true);
  await page.fill("#lockPin", "2468");
  await page.click("#unlock");
  await waitFor(async () => /can't check your PIN/.test(await page.locator("#lockMsg").textContent()), 20000, "the refusal");
  await context.setOffline(false);

  // "Sign in as someone else" asks first; then the phone forgets the technician, the PIN copy and
  // the away note.
  await page.evaluate(() => localStorage.setItem("wrvPV", JSON.stringify({ t: "Ann", s: "x", h: "y" })));
  let question = "";
  page.once("dialog", (d) => {
    question = d.message();
    d.dismiss();
  });
  await page.click("#otherTech");
  await waitFor(() => question, 10000, "the question");
  assert.match(question, /^Sign in as someone else\?/);
  assert.equal(await page.locator("#lock").count(), 1, "No keeps the lock screen");
  assert.ok(await page.evaluate(() => !!localStorage.getItem("wrvPV") && !!localStorage.getItem("wrvAway")));
  page.once("dialog", (d) => d.accept());
  await page.click("#otherTech");
  await page.locator("#who option").first().waitFor({ state: "attached" });
  assert.deepEqual(await page.evaluate(() => ["wrvMe", "wrvPV", "wrvAway"].map((k) => localStorage.getItem(k))), [null, null, null]);
  assert.deepEqual(page.errors, []);
});

test("work done with no signal reaches the office in order", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-offline-");
  const dataDir = path.join(root, "data");
  writeJSON(path.join(dataDir, "zuriredu", "operators.json"), { rvImported: "2026-01-01T00:00:00Z", users: [tech("op1", "Ann", "2468")] });
  writeJSON(path.join(dataDir, "systems", "acme1.json"), {
    id: "acme1", customer: "Acme", mode: "manual", cfg: { levels: 2 }, sigCard: { notRequired: true },
    manualKeys: [{ symbol: "AA", level: "MK", parent: "", bitting: "123456" }],
  });
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"),
    { id: "o26-1001", no: "26-1001", tech: "Ann", status: "scheduled", systemId: "acme1" });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await page.goto(prog.url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();

  // No signal: a key order, then a note on it, wait in that order and show at once.
  await context.setOffline(true);
  const made = await page.evaluate(() => RvApp.run("keyorder", "/api/keyorder", {
    systemId: "acme1", type: "Key order - duplicate keys", keys: [{ symbol: "AA", qty: 2, note: "" }],
    caller: { name: "Pat Doe", phone: "", title: "" }, verified: true, verifyNote: "ID", delivery: "Customer pickup",
    due: "", notes: "", workOrder: "", po: "",
  }, "Key order for Acme"));
  assert.equal(made.queued, true);
  const temp = "p" + made.rid;
  await page.evaluate((id) => { location.hash = "#/wo/" + encodeURIComponent(id); }, temp);
  const noted = await page.evaluate((id) => RvApp.run("woact", "/api/wo/act?id=" + encodeURIComponent(id),
    { action: "note", note: "Bring blanks", idChecked: false }, "Note"), temp);
  assert.equal(noted.queued, true);
  assert.deepEqual(await page.evaluate(() => RvApp.outbox.list().map((i) => i.rk)), ["keyorder", "woact"]);
  assert.equal(await page.locator("#badge").textContent(), "⏳2");
  const laid = await page.evaluate((id) => RvApp.state.data.orders.find((o) => o.id === id), temp);
  assert.equal(laid.no, "⏳");
  assert.match(laid.history.at(-1).note, /^⏳ Note - Bring blanks/);

  // Back in service: both reach the office; the office's id replaces the phone's everywhere.
  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(() => page.evaluate(() => RvApp.outbox.count() === 0), 20000, "the outbox to empty");
  const files = fs.readdirSync(path.join(dataDir, "zuriredu", "orders")).map((f) =>
    JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", f), "utf8")));
  const office = files.find((o) => o.fromField && o.fromField.rid === made.rid);
  assert.ok(office, JSON.stringify(files));
  assert.ok(office.history.some((h) => /Bring blanks/.test(h.note || "")), JSON.stringify(office.history));
  await waitFor(async () => (await page.evaluate(() => location.hash)) === "#/wo/" + office.id, 10000, "the address bar");
  const left = await page.evaluate(() => JSON.stringify({ ids: RvApp.state.data.orders.map((o) => o.id), seen: localStorage.getItem("wrvSeen") }));
  assert.ok(!left.includes(temp), left);
  assert.equal(await page.locator("#badge").isHidden(), true);

  // A refused action: its sentence with the office's message, and the office's order reloaded.
  await context.setOffline(true);
  await page.evaluate(() => RvApp.run("woact", "/api/wo/act?id=o26-1001", { action: "onsite", note: "", idChecked: false, status: "completed" }, "#26-1001 Arrived on site"));
  assert.equal(await page.evaluate(() => RvApp.state.data.orders.find((o) => o.id === "o26-1001").status), "onsite");
  writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"),
    { id: "o26-1001", no: "26-1001", tech: "Ann", status: "scheduled", systemId: "acme1", notes: "Changed by dispatch" });
  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  const toast = page.locator(".toast.bad");
  await toast.waitFor();
  assert.match(await toast.textContent(), /^Not saved at the office - #26-1001 Arrived on site: ./);
  await waitFor(() => page.evaluate(() => {
    const o = RvApp.state.data.orders.find((x) => x.id === "o26-1001");
    return o.status === "scheduled" && o.notes === "Changed by dispatch";
  }), 10000, "the office's order");
  assert.deepEqual(page.errors, []);
});

test("the shop's logo; a new version's worker reloads the app, never while typing, once a minute at most", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-version-");
  const dataDir = path.join(root, "data");
  writeJSON(path.join(dataDir, "zuriredu", "operators.json"), { rvImported: "2026-01-01T00:00:00Z", users: [tech("op1", "Ann", "2468")] });
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  await page.clock.install();
  await page.goto(prog.url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
  await waitFor(() => page.evaluate(() => !!navigator.serviceWorker.controller), 15000, "the worker to control the page");

  // The shop's own logo is fetched past the worker's copy and asked for at once on the next start;
  // with no signal the worker's copy shows.
  const logo = () => page.evaluate(() => {
    const l = document.getElementById("logo");
    return { src: l.getAttribute("src"), shown: l.complete && l.naturalWidth > 0, first: window.firstLogo };
  });
  const kept = (await logo()).src;
  assert.match(kept, /^logo\.png\?v=/);
  assert.equal(await page.locator("#logo").evaluate((l) => getComputedStyle(l).backgroundColor), "rgb(255, 255, 255)",
    "a logo in dark ink stays readable on the dark bar");
  await page.addInitScript(() => document.addEventListener("DOMContentLoaded", () => {
    window.firstLogo = document.getElementById("logo").getAttribute("src");
  }));
  fs.mkdirSync(path.join(dataDir, "company"), { recursive: true });
  fs.copyFileSync(path.join(__dirname, "..", "..", "field", "source", "web", "icon-192.png"), path.join(dataDir, "company", "logo.png"));
  await page.reload({ waitUntil: "load" });
  await waitFor(async () => (await logo()).src === "logo.png?co=1", 10000, "the shop's logo");
  assert.equal((await logo()).first, kept, "not known before the office said so");
  await page.reload({ waitUntil: "load" });
  await waitFor(async () => (await logo()).shown, 10000, "the logo drawn");
  assert.equal((await logo()).first, "logo.png?co=1", "remembered for the first paint");
  await context.setOffline(true);
  await page.reload({ waitUntil: "load" });
  await waitFor(async () => { const l = await logo(); return l.shown && l.src === kept; }, 10000, "the worker's copy offline");
  await context.setOffline(false);
  await page.reload({ waitUntil: "load" });
  await page.locator("h2", { hasText: "My work orders" }).waitFor();

  // A new worker taking over from the one that controls the page: a reload, once the box is left.
  const marked = () => page.evaluate(() => window.stillHere === true).catch(() => false);
  const takeOver = () => page.evaluate(() => {
    window.stillHere = true;
    navigator.serviceWorker.dispatchEvent(new Event("controllerchange"));
  });

  await page.locator("#woSearch").fill("rekey");
  await takeOver();
  await page.waitForTimeout(2500);
  assert.equal(await marked(), true, "no reload while typing");
  await page.locator("#woSearch").blur();
  await waitFor(async () => !(await marked()), 15000, "the reload once the box is left");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();

  // Reloaded less than a minute ago: another new worker's reload waits until the minute is up.
  await waitFor(() => page.evaluate(() => !!navigator.serviceWorker.controller), 15000, "the worker after the reload");
  await takeOver();
  await page.waitForTimeout(2500);
  assert.equal(await marked(), true, "at most one reload a minute");
  await page.clock.fastForward(60000);
  await waitFor(async () => !(await marked()), 15000, "the reload once the minute is up");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
  assert.deepEqual(page.errors, []);
});
