// Connecting QuickBooks Online in a browser: the sync program's page, its Connect button, a
// stand-in for the provider's sign-in page over HTTPS on 127.0.0.1 (the program trusts its test CA
// through TESSARY_TEST_CA), the way back to the program's callback, and the page's message.
// Env: ACCTSYNC_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const https = require("node:https");
const path = require("node:path");
const { basePort, startProgram, launchBrowser, newPage, tempDir, testCertificates } = require("./support.js");

// The provider: a sign-in page with an Allow button and the token endpoint.
async function startFakeProvider(certs) {
  const hits = [];
  const server = https.createServer({ cert: fs.readFileSync(certs.cert), key: fs.readFileSync(certs.key) }, (req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      const url = new URL(req.url, "https://127.0.0.1");
      hits.push({ path: url.pathname, query: url.searchParams, body, auth: req.headers.authorization || "" });
      if (url.pathname === "/connect/oauth2") {
        const back = new URL(url.searchParams.get("redirect_uri"));
        back.searchParams.set("code", "code-1");
        back.searchParams.set("state", url.searchParams.get("state"));
        back.searchParams.set("realmId", "9130");
        res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
        res.end("<!doctype html><html lang=\"en\"><head><title>Sign in</title></head><body><main><h1>Connect your company" +
          "</h1><a id=\"allow\" href=\"" + back.href.replace(/&/g, "&amp;") + "\">Allow</a></main></body></html>");
        return;
      }
      if (url.pathname === "/oauth2/v1/tokens/bearer") {
        res.writeHead(200, { "Content-Type": "application/json" });
        res.end(JSON.stringify({ access_token: "acc-1", refresh_token: "ref-1", expires_in: 3600 }));
        return;
      }
      res.writeHead(404, { "Content-Type": "application/json" });
      res.end("{}");
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { base: "https://127.0.0.1:" + server.address().port, hits, close: () => new Promise((r) => server.close(r)) };
}

test("Connect to QuickBooks Online", { timeout: 120000 }, async (t) => {
  const root = tempDir("acctsync-connect-");
  const home = path.join(root, "home");
  fs.mkdirSync(home);
  fs.writeFileSync(path.join(home, "Tessary_Accounting_Sync.json"), JSON.stringify({ provider: "qbo" }));
  fs.writeFileSync(path.join(home, "Tessary_Accounting_Sync.keys.json"),
    JSON.stringify({ qbo: { clientId: "qbo-client", clientSecret: "qbo-secret-XYZ" } }));
  const certs = testCertificates(root);
  const provider = await startFakeProvider(certs);
  const prog = await startProgram({
    program: process.env.ACCTSYNC_PROGRAM, basePort: basePort.accountingSync, args: [], ready: { path: "/" },
    env: {
      TESSARY_CONFIG_DIR: path.join(root, "config"), TESSARY_EXE_PATH: path.join(home, "Tessary_Accounting_Sync"),
      TESSARY_TEST_CA: certs.ca, TESSARY_LEDGER_TEST: provider.base, PATH: "/usr/bin:/bin",
    },
  });
  let browser = null;
  t.after(async () => {
    if (browser) await browser.close();
    await prog.stop();
    await provider.close();
    fs.rmSync(root, { recursive: true, force: true });
  });
  // The browser visits the provider's page, whose certificate is the test CA's.
  browser = await launchBrowser(["--ignore-certificate-errors"]);
  const { page } = await newPage(browser);
  await page.goto(prog.url);
  await page.getByRole("link", { name: "Connect to QuickBooks Online" }).click();
  await page.waitForURL((u) => u.href.startsWith(provider.base + "/connect/oauth2?"));
  const asked = provider.hits.find((h) => h.path === "/connect/oauth2").query;
  assert.equal(asked.get("client_id"), "qbo-client");
  assert.equal(asked.get("scope"), "com.intuit.quickbooks.accounting");
  assert.match(asked.get("state"), /^[0-9a-f]{32}$/);
  await page.click("#allow");
  await page.waitForURL((u) => u.pathname === "/" && u.searchParams.has("msg"));
  assert.match(await page.textContent("body"), /Connected to QuickBooks Online\. The lists are being read now\./);
  assert.match(await page.textContent("body"), /Connected\s+to QuickBooks Online/);
  const token = provider.hits.find((h) => h.path === "/oauth2/v1/tokens/bearer");
  assert.equal(token.auth, "Basic " + Buffer.from("qbo-client:qbo-secret-XYZ").toString("base64"));
  assert.match(token.body, /grant_type=authorization_code/);
  const settings = fs.readFileSync(path.join(home, "Tessary_Accounting_Sync.json"), "utf8");
  assert.match(settings, /"qbo": "dpapi:/);
  assert.doesNotMatch(settings, /acc-1|ref-1|qbo-secret/);
  assert.deepEqual(page.errors, []);
});
