// A quote e-mail queued by the dispatch program goes out through the field program's sender to a
// real mail server (aiosmtpd) with the quote's PDF, and the sender marks the draft quote sent.
// Env: ZURIREDU_PROGRAM, FIELD_PROGRAM (the programs).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startProgram, startField, waitFor, tempDir, mailPeer, basePort } = require("./support.js");

const PW = "quotesend-e2e-first";

test("one quote job reaches the mail server with its PDF", { timeout: 200000 }, async (t) => {
  const root = tempDir("zuriredu-quotesend-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(path.join(dataDir, "zuriredu", "quotes"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "quotes", "Q-26-1042.json"), JSON.stringify({
    id: "Q-26-1042", no: "Q-26-1042", status: "draft", name: "Front doors", cust: { name: "Oak Clinic", contact: "Dana" },
    lines: [{ cat: "labor", text: "Rekey", qty: 2.5, price: 1999, amount: 4998 }], subtotal: 4998, total: 4998,
    created: "2026-03-05T16:00:00Z", updated: "2026-03-05T16:00:00Z" }));
  const peer = await mailPeer(t, root);
  const field = await startField(root, dataDir, { SSL_CERT_FILE: peer.ca });
  const office = await startProgram({
    program: process.env.ZURIREDU_PROGRAM, basePort: basePort.dispatch, env: { TESSARY_ADMIN_PASSWORD: PW },
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryZuriredu"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryZuriredu", "settings.json"), JSON.stringify({ dataDir }));
    },
  });
  t.after(async () => {
    await office.stop();
    await field.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });
  const saved = await fetch(field.url + "admin/api/mail", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
    body: JSON.stringify({ host: "localhost", port: Number(peer.port), user: "office@shop.test", pass: "app-pass-1", from: "office@shop.test" }) });
  assert.equal(saved.status, 200, await saved.text());

  const login = await fetch(office.url + "api/login", { method: "POST", headers: { "X-WDL": "1", "Content-Type": "application/json" },
    body: JSON.stringify({ user: "admin", pw: PW }) });
  assert.equal(login.status, 200, await login.text());
  const cookie = login.headers.get("set-cookie").split(";")[0];
  const call = (p, body) => fetch(office.url + p, { method: body ? "POST" : "GET", headers: { Cookie: cookie, "X-WDL": "1", "Content-Type": "application/json" },
    body: body ? JSON.stringify(body) : undefined });
  // The sender's status file says it is there and set up.
  await waitFor(async () => {
    const j = await (await call("api/quote/email?id=Q-26-1042")).json();
    return j.rv && j.rv.alive && j.rv.ready;
  }, 60000, "the sender checked in");

  const queued = await call("api/quote/email", { id: "Q-26-1042", to: "dana@oak.test", subject: "", body: "Hello Dana,\n\nHere is your quote.\n\nThanks" });
  const q = await queued.json();
  assert.equal(queued.status, 200, JSON.stringify(q));
  await waitFor(() => fs.existsSync(path.join(peer.out, "msg1.json")), 60000, "the message at the mail server");
  const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["dana@oak.test"]);
  assert.match(msg.headers.find(([k]) => k === "Subject")[1], /^Quote Q-26-1042 from /);
  const leaves = (n) => (n.parts ? n.parts.flatMap(leaves) : [n]);
  const pdf = leaves(msg.tree).find((n) => n.type === "application/pdf");
  assert.ok(pdf, JSON.stringify(leaves(msg.tree).map((n) => n.type)));
  assert.ok(Buffer.from(pdf.data, "base64").subarray(0, 5).toString() === "%PDF-");
  // The message reaches the server a moment before the sender writes its result.
  await waitFor(async () => (await (await call("api/mail/status?id=" + q.mail)).json()).state === "sent", 20000, "the job said sent");
  await waitFor(() => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "quotes", "Q-26-1042.json"), "utf8")).status === "sent", 20000,
    "the draft marked sent");
});
