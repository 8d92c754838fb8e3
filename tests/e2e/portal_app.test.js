// The customers' app in a browser, against the real portal behind a stand-in tunnel (a relay in
// this test that forwards to the portal, or answers 530 as the tunnel does when the office PC is
// off): registration and the "not set up" screen, home and removing the phone, the copies saved on
// the phone and the service worker, messages with pictures, and the document viewer.
// Env: PORTAL_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const path = require("node:path");
const { basePort, startProgram, launchBrowser, waitFor, tempDir } = require("./support.js");
const { png } = require("./pictures.js");
const { KEY: PAY_KEY, SERVER, testCA, fakePay } = require("./fakepay.js");

const KEY = "ABCDEFGHJKLMNPQRSTUVWXYZabcdef_-";
const PDF = Buffer.from("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n" +
  "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
const IPHONE = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1";

// The portal on a fresh data folder with one account, and the relay in front of it.
async function portalBehindTunnel(t, opts = {}) {
  const root = tempDir("portal-app-");
  const data = path.join(root, "data");
  const appdata = path.join(root, "appdata");
  fs.mkdirSync(path.join(data, "zuriredu", "portal"), { recursive: true });
  fs.mkdirSync(path.join(data, "company"), { recursive: true });
  fs.writeFileSync(path.join(data, "company", "company.json"), JSON.stringify({ name: "Acme Locks", phone: "(312) 555-0100" }));
  fs.writeFileSync(path.join(data, "zuriredu", "portal", "accounts.json"),
    JSON.stringify({ accounts: [{ id: "acc1", name: "Ann's Deli", systemIds: opts.systems || [], key: KEY, pin: "123456" }] }));
  if (opts.setup) opts.setup(data);
  fs.mkdirSync(path.join(appdata, "TessaryCustomerPortal"), { recursive: true });
  fs.writeFileSync(path.join(appdata, "TessaryCustomerPortal", "settings.json"), JSON.stringify({ dataDir: data }));
  const prog = await startProgram({
    program: process.env.PORTAL_PROGRAM, basePort: basePort.portalPublic, appdata, args: ["-quiet"],
    env: Object.assign({ TESSARY_CONFIG_DIR: path.join(root, "config") }, opts.env || {}),
    ready: { port: basePort.portalSetup, path: "/setup/status" },
  });
  const target = prog.portOf(basePort.portalPublic);
  const relay = { down: false };
  const server = http.createServer((req, res) => {
    if (req.url === "/test.pdf") return res.writeHead(200, { "Content-Type": "application/pdf" }).end(PDF);
    if (req.url === "/missing.pdf") return res.writeHead(404, { "Content-Type": "text/plain" }).end("gone");
    if (relay.down) return res.writeHead(530, { "Content-Type": "text/html" }).end("<!doctype html><html lang=\"en\"><title>Error 530</title><h1>Origin is unreachable</h1></html>");
    const up = http.request({ host: "127.0.0.1", port: target, path: req.url, method: req.method, headers: req.headers }, (r) => {
      res.writeHead(r.statusCode, r.headers);
      r.pipe(res);
    });
    up.on("error", () => res.writeHead(502).end());
    req.pipe(up);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const url = "http://127.0.0.1:" + server.address().port;
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    server.close();
    await prog.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  browser = await launchBrowser();
  return { root, data, url, relay, browser };
}

async function phone(env, opts = {}) {
  const context = await env.browser.newContext({ viewport: { width: 390, height: 800 }, ...opts });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  return page;
}

async function register(page, url, name) {
  await page.goto(url + "/c/" + KEY);
  await page.getByLabel("PIN").fill(" 123456 ");
  await page.getByLabel("Your name").fill(name || "Ann");
  await page.getByRole("button", { name: "Set up" }).click();
  await page.locator(".tile").first().waitFor();
}

test("registration, home and removing the phone", { timeout: 120000 }, async (t) => {
  const env = await portalBehindTunnel(t);
  const page = await phone(env);
  await page.goto(env.url + "/c/" + KEY.slice(1));
  await page.getByText("This phone isn't set up").waitFor();
  await page.getByText("Open the link Acme Locks sent you to set up this phone.", { exact: false }).waitFor();

  await page.goto(env.url + "/c/" + KEY);
  await page.getByText("Type the PIN Acme Locks gave you.", { exact: false }).waitFor();
  await page.getByLabel("PIN").fill("000000");
  await page.getByLabel("Your name").fill("Ann");
  await page.getByRole("button", { name: "Set up" }).click();
  await page.getByText("That PIN isn't right. Check the PIN you were given.").waitFor();
  assert.equal(await page.getByRole("button", { name: "Set up" }).isEnabled(), true);
  await page.evaluate(() => localStorage.setItem("wcp:c:/old", "{}"));
  await page.getByLabel("PIN").fill("123456");
  await page.getByRole("button", { name: "Set up" }).click();
  await page.locator(".tile").first().waitFor();
  assert.equal(new URL(page.url()).pathname, "/");
  assert.equal(await page.evaluate(() => localStorage.getItem("wcp:c:/old")), null, "registering clears the phone's storage");
  assert.equal(await page.locator(".tile").count(), 7, "no key systems: seven tiles");
  assert.match(await page.locator(".tile", { hasText: "Invoices" }).getAttribute("class"), /wide/);
  assert.equal(await page.textContent("#title"), "Acme Locks");
  assert.equal(await page.getAttribute("a[href^='tel:']", "href"), "tel:3125550100");
  await page.getByText("Ann's Deli").waitFor();

  // The invite link on a phone already registered: home, the address "/".
  await page.goto(env.url + "/c/" + KEY + "#/about");
  await page.getByText("Registered to Ann's Deli as Ann.", { exact: false }).waitFor();
  assert.equal(new URL(page.url()).pathname, "/");
  assert.equal(await page.isVisible("#back"), true);

  await page.evaluate(() => { localStorage.setItem("wcp:kq", "[1]"); localStorage.setItem("other", "x"); });
  page.once("dialog", (d) => d.accept());
  await page.getByRole("button", { name: "Remove this phone from the account" }).click();
  await page.getByText("This phone was removed from the account.").waitFor();
  const keys = await page.evaluate(() => Object.keys(localStorage));
  assert.deepEqual(keys, ["other"], "every wcp: key gone, nothing else");
  await page.reload();
  await page.getByText("This phone isn't set up").waitFor();
  assert.deepEqual(page.errors, []);
});

test("saved copies and the service worker", { timeout: 120000 }, async (t) => {
  const env = await portalBehindTunnel(t);
  const page = await phone(env);
  const hostile = "<img src=x onerror=window.__ran=1>";
  await register(page, env.url, hostile);
  await page.getByText(hostile).waitFor();
  assert.equal(await page.evaluate(() => window.__ran), undefined, "the device name stays text");
  await page.evaluate(() => navigator.serviceWorker.ready);
  await waitFor(() => page.evaluate(async () => !!(await (await caches.open("wcp-shell-1.21")).match("/app.js"))), 10000, "the shell kept");

  // The data folder gone: home from the saved copy, the bar naming its moment.
  fs.renameSync(env.data, env.data + ".away");
  await page.reload();
  await page.locator(".tile").first().waitFor();
  const bar = await page.locator("#offbar").textContent();
  assert.match(bar, /^📴 Acme Locks's server can't be reached right now - you're using the copy saved on this phone \(as of .+\)\. Keys can still be issued, returned and reported lost\.$/);
  // No saved copy: the office's sentence and "Try again".
  await page.evaluate(() => localStorage.removeItem("wcp:c:/api/me"));
  await page.reload();
  await page.getByText("The office can't be reached right now. Try again in a little while, or call us.").waitFor();
  await page.getByRole("button", { name: "Try again" }).waitFor();
  fs.renameSync(env.data + ".away", env.data);
  await page.getByRole("button", { name: "Try again" }).click();
  await page.locator(".tile").first().waitFor();
  assert.equal(await page.isVisible("#offbar"), false, "online again: the bar goes");

  // A 404 goes through as it is; with the tunnel down, the kept shell answers and invites don't.
  assert.equal(await page.evaluate(async () => (await fetch("/nothing.js")).status), 404);
  env.relay.down = true;
  const app = await page.evaluate(async () => { const r = await fetch("/app.js"); return [r.status, (await r.text()).includes("kqFlush")]; });
  assert.deepEqual(app, [200, true]);
  await page.reload();
  await page.locator(".tile").first().waitFor();
  assert.match(await page.locator("#offbar").textContent(), /^📴 Acme Locks's server can't be reached/);
  const invite = await page.goto(env.url + "/c/" + KEY);
  assert.equal(invite.status(), 530, "an invite link is never served from the phone");
  env.relay.down = false;
  assert.deepEqual(page.errors, []);
});

test("messages with pictures, the unread badge and the document viewer", { timeout: 120000 }, async (t) => {
  const env = await portalBehindTunnel(t);
  const page = await phone(env);
  await page.clock.install();
  await register(page, env.url);
  const thread = path.join(env.data, "zuriredu", "portal", "msgs", "acc1");
  fs.mkdirSync(thread, { recursive: true });
  fs.writeFileSync(path.join(thread, "office1.json"), JSON.stringify({
    id: "office1", at: new Date().toISOString(), from: "office", by: "Pat", text: "<img src=x onerror=window.__ran=1> on our way",
  }));
  await page.clock.runFor(31000);
  await page.locator(".tile", { hasText: "Message us" }).locator(".badge", { hasText: "1" }).waitFor();

  await page.locator(".tile", { hasText: "Message us" }).click();
  await page.getByText("on our way", { exact: false }).waitFor();
  assert.equal(await page.evaluate(() => window.__ran), undefined, "office text stays text");
  await page.locator("#mpics input[type=file]").setInputFiles([
    { name: "a.png", mimeType: "image/png", buffer: png(40, 30, [200, 10, 10, 255]) },
    { name: "b.png", mimeType: "image/png", buffer: png(30, 40, [10, 10, 200, 255]) },
  ]);
  await waitFor(async () => (await page.locator("#mpics figure:not(.busy)").count()) === 2, 10000, "both pictures sent");
  await page.getByLabel("Message").fill("The side door");
  await page.getByRole("button", { name: "Send" }).click();
  await page.locator(".bubble.mine", { hasText: "The side door" }).waitFor();
  await waitFor(async () => (await page.locator(".bubble.mine .thumbs img").count()) === 2, 10000, "two thumbnails");
  const mine = fs.readdirSync(thread).filter((f) => f.endsWith(".json") && f !== "office1.json");
  assert.equal(mine.length, 1);
  const msg = JSON.parse(fs.readFileSync(path.join(thread, mine[0]), "utf8"));
  assert.equal(msg.photos.length, 2);
  assert.equal(msg.by, "Ann");
  for (const id of msg.photos) assert.ok(fs.existsSync(path.join(thread, "p", id + "_t.jpg")), "thumbnail moved with " + id);
  // A thumbnail opens the picture in the viewer; Escape closes it.
  await page.locator(".bubble.mine .thumbs a").first().click();
  await page.locator(".overlay img").waitFor();
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".overlay").count(), 0);

  // The thread was read: the badge is gone at home.
  await page.locator("#back").click();
  await page.locator(".tile", { hasText: "Message us" }).waitFor();
  assert.equal(await page.locator(".badge").count(), 0);

  // Documents: a frame here, canvases on an iPhone, and the missing one's sentence.
  await page.evaluate(() => viewDoc("/test.pdf", "Invoice 12", "invoice-12.pdf"));
  await page.locator(".overlay iframe").waitFor();
  await page.getByText("⬇ Save a copy").waitFor();
  await page.getByRole("button", { name: "🖨 Print" }).waitFor();
  await page.getByRole("button", { name: "‹ Back" }).click();
  await page.evaluate(() => viewDoc("/missing.pdf", "Gone"));
  await page.getByText("It isn't there any more.").waitFor();
  await page.keyboard.press("Escape");

  const iphone = await phone(env, { userAgent: IPHONE });
  await iphone.goto(env.url + "/");
  await iphone.getByText("This phone isn't set up").waitFor();
  await iphone.evaluate(() => viewDoc("/test.pdf", "Invoice 12"));
  await iphone.locator(".overlay canvas").waitFor();
  assert.equal(await iphone.locator(".overlay iframe").count(), 0);
  assert.deepEqual(page.errors, []);
  assert.deepEqual(iphone.errors, []);
});

test("requests, orders and invoices", { timeout: 150000 }, async (t) => {
  const certDir = tempDir("portal-pay-ca-");
  const pay = await fakePay(testCA(certDir));
  pay.status = { connected: true, ready: true, chargesEnabled: true };
  t.after(async () => {
    await pay.close();
    fs.rmSync(certDir, { recursive: true, force: true });
  });
  const env = await portalBehindTunnel(t, {
    systems: ["sysA"],
    env: { TESSARY_TEST_CA: path.join(certDir, "ca.pem"), TESSARY_PAY_TEST: PAY_KEY + "|" + SERVER + "|" + pay.base },
    setup(data) {
      const put = (dir, id, v) => {
        fs.mkdirSync(path.join(data, dir), { recursive: true });
        fs.writeFileSync(path.join(data, dir, id + ".json"), JSON.stringify(Object.assign({ id }, v)));
      };
      put("systems", "sysA", { customer: "Ann's Deli", terms: "net30", sigCard: { contact: { addr1: "1 Main St", zip: "78701" } } });
      put("systems", "sysB", { customer: "Ann's Deli", site: "Warehouse", expands: { id: "sysA" }, sigCard: { contact: { addr1: "9 Dock Rd", zip: "78702" } } });
      put("zuriredu/orders", "oInv", { no: "26-0900", systemId: "sysA", po: "PO-12", status: "done", invoice: {
        no: "26-0900", date: new Date().toISOString(), total: 5000, subtotal: 5000, tax: 0,
        lines: [{ text: "Rekey <b>cylinder</b>", no: "RK-1", qty: 2, price: 2500 }] } });
      fs.mkdirSync(path.join(data, "zuriredu", "stripe"), { recursive: true });
      fs.writeFileSync(path.join(data, "zuriredu", "stripe", "settings.json"), JSON.stringify({ on: true, ready: true, account: "acct_1" }));
    },
  });
  const page = await phone(env);
  await page.context().route("https://pay.stripe.test/**", (route) => route.fulfill({ contentType: "text/html",
    body: "<!doctype html><html lang=\"en\"><title>Checkout</title><h1>Checkout</h1></html>" }));
  await register(page, env.url);

  // A work request with a picture: the location must be picked among two.
  await page.locator(".tile", { hasText: "Request work" }).click();
  await page.getByLabel("What do you need done?").fill("The side door sticks");
  await page.locator("#qpics input[type=file]").setInputFiles([{ name: "a.png", mimeType: "image/png", buffer: png(40, 30, [200, 10, 10, 255]) }]);
  await waitFor(async () => (await page.locator("#qpics figure:not(.busy)").count()) === 1, 10000, "the picture sent");
  await page.getByRole("button", { name: "Send to Acme Locks" }).click();
  await page.getByText("Pick the location.").waitFor();
  await page.getByLabel("Location").selectOption({ label: "Warehouse" });
  await page.getByRole("button", { name: "Send to Acme Locks" }).click();
  await page.getByText("Your request is #26-1000.", { exact: false }).waitFor();
  const order = JSON.parse(fs.readFileSync(path.join(env.data, "zuriredu", "orders", "o26-1000.json"), "utf8"));
  assert.equal(order.systemId, "sysB");
  assert.equal(order.fromPortal.kind, "work");
  const photos = JSON.parse(fs.readFileSync(path.join(env.data, "rovarin", "jobphotos", "o26-1000", "photos.json"), "utf8"));
  assert.equal(photos.photos.length, 1);
  await page.getByRole("link", { name: "See my orders" }).click();
  await page.getByText("Received - not scheduled yet").waitFor();
  await page.getByText("The side door sticks").waitFor();
  await page.getByText("No day set yet - we'll schedule it and it will show here.").waitFor();

  // The invoice: its lines as text, and the pay button to the pay service's checkout.
  await page.goto(env.url + "/#/inv");
  await page.getByText("Not paid yet").waitFor();
  await page.locator(".row", { hasText: "Invoice 26-0900" }).click();
  await page.getByText("Rekey <b>cylinder</b>").waitFor();
  await page.getByText("RK-1").waitFor();
  await page.getByText("(terms: Net 30)", { exact: false }).waitFor();
  await page.getByRole("button", { name: "💳 Pay $50.00 now" }).click();
  await page.waitForURL("https://pay.stripe.test/**");
  assert.equal(pay.calls.filter((c) => c.path === "/v1/pay/link").length, 1);

  // The office down: the list from the copy saved on the phone.
  await page.goto(env.url + "/#/inv");
  await page.getByText("Not paid yet").waitFor();
  fs.renameSync(env.data, env.data + ".away");
  await page.reload();
  await page.locator(".row", { hasText: "Invoice 26-0900" }).waitFor();
  assert.match(await page.locator("#offbar").textContent(), /\(as of .+\)/);
  fs.renameSync(env.data + ".away", env.data);
  assert.deepEqual(page.errors, []);
});

test("keys: issued offline with a signature, sent when the office answers again", { timeout: 150000 }, async (t) => {
  const env = await portalBehindTunnel(t, {
    systems: ["sysK"],
    setup(data) {
      fs.mkdirSync(path.join(data, "systems"), { recursive: true });
      fs.writeFileSync(path.join(data, "systems", "sysK.json"), JSON.stringify({
        id: "sysK", customer: "Ann's Deli", regNo: "R-100", keyNames: { AA: { name: "Office door" } },
        doors: [{ door: "101", location: "Back office", symbol: "AA" }],
        issues: [{ id: "i1", symbol: "AA", keyNos: "1-2", qty: 2, issued: "2026-01-05" }],
        sigCard: { authorized: "Ann\nBo <b>" },
      }));
    },
  });
  const page = await phone(env);
  await register(page, env.url);
  await page.locator(".tile[href=\"#/keys\"]").click();
  await page.getByText("2 keys made · 0 issued · 2 on hand").waitFor();
  await page.getByRole("tab", { name: "✍ Authorized" }).click();
  await page.getByText("Bo <b>").waitFor();
  await page.getByRole("tab", { name: "🔑 Keys" }).click();
  await page.locator("button.row", { hasText: "AA · Office door" }).click();
  await page.locator(".card", { hasText: "AA #1" }).getByRole("button", { name: "Issue" }).click();
  await page.getByLabel("Employee's name").fill("Dana Cruz");
  await page.getByRole("button", { name: "Issue AA #1" }).click();
  await page.getByText('The employee must tick "I have read and agree".').waitFor();
  await page.getByLabel("I have read and agree to the key holder agreement.").check();
  await page.getByRole("button", { name: "Issue AA #1" }).click();
  await page.getByText("Have the employee sign in the box.").waitFor();
  const box = await page.locator("#kpad").boundingBox();
  await page.mouse.move(box.x + 20, box.y + 40);
  await page.mouse.down();
  for (let i = 1; i <= 12; i++) await page.mouse.move(box.x + 20 + i * 20, box.y + 40 + (i % 2) * 50);
  await page.mouse.up();

  // The office can't be reached: the change waits on the phone and shows as made.
  await page.context().setOffline(true);
  await page.getByRole("button", { name: "Issue AA #1" }).click();
  await page.getByText("⏳ Saved on this phone - it goes to", { exact: false }).waitFor();
  await page.getByRole("heading", { name: "Dana Cruz" }).waitFor();
  await page.getByText("⏳ on this phone").first().waitFor();
  const keyDir = path.join(env.data, "zuriredu", "portal", "keys", "acc1");
  assert.equal(fs.existsSync(keyDir), false);

  await page.context().setOffline(false);
  await waitFor(() => fs.existsSync(keyDir) && fs.readdirSync(keyDir).some((f) => f.endsWith(".json")), 30000, "the queued issue recorded");
  const ev = JSON.parse(fs.readFileSync(path.join(keyDir, fs.readdirSync(keyDir).find((f) => f.endsWith(".json"))), "utf8"));
  assert.equal(ev.person, "Dana Cruz");
  assert.equal(ev.offline, true);
  assert.ok(ev.done, "the moment it was made");
  assert.ok(ev.terms.startsWith("KEY HOLDER AGREEMENT"));
  await page.getByText("✅ 1 key change saved on this phone was sent to Acme Locks.").waitFor();
  await page.goto(env.url + "/#/keys");
  await page.getByRole("tab", { name: "👤 Who has what" }).click();
  await page.getByRole("link", { name: "signature" }).click();
  await page.locator(".overlay img").waitFor();
  assert.equal(await page.locator(".overlay img").evaluate((img) => img.complete && img.naturalWidth), 600);
  assert.deepEqual(page.errors, []);
});

test("quotes: accepting an open one, surveys, and a document added", { timeout: 150000 }, async (t) => {
  const env = await portalBehindTunnel(t, {
    systems: ["sysA"],
    setup(data) {
      const put = (dir, id, v) => {
        fs.mkdirSync(path.join(data, dir), { recursive: true });
        fs.writeFileSync(path.join(data, dir, id + ".json"), JSON.stringify(Object.assign({ id }, v)));
      };
      put("systems", "sysA", { customer: "Ann's Deli", sigCard: { contact: { email: "ann@deli.test" } } });
      put("zuriredu/quotes", "Q-27-1001", { no: "Q-27-1001", systemId: "sysA", status: "sent", title: "Rekey <b>the shop</b>",
        created: "2027-01-02T10:00:00Z", validUntil: "2099-12-31", total: 2500, subtotal: 2500, tax: 0,
        lines: [{ text: "Rekey cylinder", qty: 2, price: 1250 }] });
      put("zuriredu/quotes", "Q-27-1002", { no: "Q-27-1002", systemId: "sysA", status: "declined", created: "2026-12-01T10:00:00Z",
        total: 900, lines: [{ text: "Closer", qty: 1, price: 900 }] });
      put("rovarin/surveys", "svone001", { systemId: "sysA", title: "Back doors", created: "2027-01-03", createdBy: "Sam", openings: [{}, {}, {}] });
      // A document the office shared, as the office's Customer tab stores it.
      put("zuriredu/portal/docs/acc1", "offdoc01", { name: "Price list.pdf", ext: "pdf", size: PDF.length, at: "2027-01-04T10:00:00Z", from: "office", by: "Pat" });
      fs.writeFileSync(path.join(data, "zuriredu", "portal", "docs", "acc1", "offdoc01.pdf"), PDF);
    },
  });
  const page = await phone(env);
  page.on("dialog", (d) => d.accept());
  await register(page, env.url, "Ann Lee");

  await page.locator(".tile", { hasText: "Quotes & surveys" }).click();
  await page.getByRole("heading", { name: "Waiting for your OK" }).waitFor();
  await page.getByRole("heading", { name: "Earlier" }).waitFor();
  await page.locator(".row", { hasText: "Quote Q-27-1001" }).click();
  await page.getByText("Rekey <b>the shop</b>").waitFor();
  await page.getByRole("button", { name: "✅ Accept this quote" }).click();
  assert.equal(await page.getByLabel("Your name").inputValue(), "Ann Lee");
  await page.getByRole("button", { name: "Accept quote" }).click();
  await page.getByText("Tick the box to accept the quote.").waitFor();
  await page.getByLabel("I accept quote Q-27-1001 for $25.00 and authorize the work described.").check();
  await page.getByLabel("Comment or PO #").fill("PO 77");
  await page.getByRole("button", { name: "Accept quote" }).click();
  await page.getByText("✅ Quote Q-27-1001 accepted - thank you!").waitFor();
  await page.getByText("✅ Accepted by Ann Lee", { exact: false }).waitFor();
  const rec = JSON.parse(fs.readFileSync(path.join(env.data, "zuriredu", "quotes", "Q-27-1001.json"), "utf8"));
  assert.equal(rec.status, "accepted");
  assert.equal(rec.online.comment, "PO 77");

  await page.goto(env.url + "/#/surveys");
  await page.locator(".row", { hasText: "Back doors" }).click();
  await page.getByText("by Sam · 3 doors", { exact: false }).waitFor();
  await page.getByRole("button", { name: "✉️ Email it to me" }).click();
  assert.equal(await page.getByLabel("Your email address").inputValue(), "ann@deli.test");

  await page.goto(env.url + "/#/docs");
  await page.getByText("You haven't added anything yet.").waitFor();
  const theirs = page.locator(".doc", { hasText: "Price list.pdf" });
  await theirs.waitFor();
  assert.match(await theirs.textContent(), /Pat/);
  assert.equal(await theirs.locator("button.del").count(), 0, "the office's document can't be taken away here");
  await page.getByLabel("Note").fill("Signed letter");
  await page.locator("#docFile").setInputFiles([{ name: "letter.pdf", mimeType: "application/pdf", buffer: PDF }]);
  await page.getByText("📎 letter.pdf added - Acme Locks can see it now.").waitFor();
  const mine = page.locator(".doc", { hasText: "letter.pdf" });
  await mine.waitFor();
  assert.match(await mine.textContent(), /Signed letter/);
  const fromYou = (name) => page.locator("h2.section:has-text('From you') ~ .doc", { hasText: name }).count();
  assert.equal(await fromYou("letter.pdf"), 1, "the customer's document under From you");
  assert.equal(await fromYou("Price list.pdf"), 0, "the office's document under the shop's heading");
  assert.equal(await page.getByText("You haven't added anything yet.").count(), 0);
  const thread = fs.readdirSync(path.join(env.data, "zuriredu", "portal", "msgs", "acc1")).filter((f) => f.startsWith("dm"));
  assert.equal(thread.length, 1, "the office hears of the document");
  await mine.getByRole("button", { name: "Remove letter.pdf" }).click();
  await page.getByText("Removed.").waitFor();
  await page.getByText("You haven't added anything yet.").waitFor();
  assert.deepEqual(page.errors, []);
});
