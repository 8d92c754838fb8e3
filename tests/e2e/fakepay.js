// A stand-in for the hosted pay service over HTTPS on 127.0.0.1, with a test CA of its own that the
// program under test trusts through TESSARY_TEST_CA; point it there with
// TESSARY_PAY_TEST = KEY + "|" + SERVER + "|" + base.
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const https = require("node:https");
const path = require("node:path");

const KEY = "sk-e2e-key";
const SERVER = "srv-e2e";

// A test CA and a certificate it signed for 127.0.0.1, made with the openssl command.
function testCA(dir) {
  const run = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: "pipe" });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  run("req", "-x509", ...ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Tessary e2e pay CA",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  run("req", ...ec, "-keyout", "srv.key", "-out", "srv.csr", "-subj", "/CN=127.0.0.1");
  fs.writeFileSync(path.join(dir, "ext.cnf"), "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n");
  run("x509", "-req", "-in", "srv.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "srv.pem",
    "-days", "2", "-extfile", "ext.cnf");
  return { ca: path.join(dir, "ca.pem"), key: fs.readFileSync(path.join(dir, "srv.key")), cert: fs.readFileSync(path.join(dir, "srv.pem")) };
}

// The pay service: the account's status as the test sets it, links made in turn, links paid.
async function fakePay(tls) {
  const state = { status: { connected: false, feeBps: 50, feeCap: 1500 }, links: 0, paid: {}, calls: [] };
  const server = https.createServer({ key: tls.key, cert: tls.cert }, (req, res) => {
    let body = "";
    req.on("data", (d) => (body += d));
    req.on("end", () => {
      const j = JSON.parse(body || "{}");
      state.calls.push({ path: req.url, body: j });
      const send = (code, v) => {
        res.writeHead(code, { "Content-Type": "application/json" });
        res.end(JSON.stringify(v));
      };
      if (j.key !== KEY || j.serverId !== SERVER) return send(401, { error: "unknown server" });
      if (req.url === "/v1/pay/status") return send(200, state.status);
      if (req.url === "/v1/pay/onboard") return send(200, { url: "https://connect.stripe.test/setup" });
      if (req.url === "/v1/pay/link") {
        state.links++;
        return send(200, { url: "https://pay.stripe.test/l/" + state.links, link: "plink_" + state.links, fee: 30 });
      }
      if (req.url === "/v1/pay/check") {
        return send(200, { results: j.links.map((l) => state.paid[l] || { link: l, paid: false }) });
      }
      send(404, { error: "no such call" });
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  state.base = "https://127.0.0.1:" + server.address().port;
  state.close = () => new Promise((r) => server.close(r));
  return state;
}

module.exports = { KEY, SERVER, testCA, fakePay };
