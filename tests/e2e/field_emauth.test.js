// The emergency service authorization on the phone against the field program: the card only on a
// lockout or safe job, the form filled in, both signatures drawn on the pad, the save kept with
// the work order, the PDF with both signatures, and its e-mail reaching the mail server.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { phoneWithMail, waitFor, tempDir, writeFieldTech, signOnPad } = require("./support.js");
const { putJSON } = require("./zuriredu_fixtures.js");
const { violations } = require("./axe.js");

test("the authorization form signed on the phone, saved, and e-mailed with its PDF", { timeout: 240000 }, async (t) => {
  const root = tempDir("field-emauth-");
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  putJSON(dataDir, "systems/sys1.json", { id: "sys1", customer: "Fort Pine", cfg: { levels: 2 },
    sigCard: { contact: { name: "Cy Dunn", email: "cy@fort.test", addr1: "1 Gate Rd", city: "Pine", state: "TX", zip: "75001" } } });
  putJSON(dataDir, "zuriredu/orders/o25-1000.json", { id: "o25-1000", no: "25-1000", tech: "Ann", status: "onsite", systemId: "sys1",
    type: "Lockout", notes: "Locked out of suite 4", created: "2026-03-02T15:00:00Z" });
  putJSON(dataDir, "zuriredu/orders/o25-1001.json", { id: "o25-1001", no: "25-1001", tech: "Ann", status: "onsite", systemId: "sys1",
    type: "Lock repair / service call", created: "2026-03-02T15:00:00Z" });
  const { peer, page } = await phoneWithMail(t, root, dataDir, "2468");
  const asked = [];
  page.on("dialog", (d) => { asked.push(d.message()); d.accept(); });

  await page.evaluate(() => { location.hash = "#/wo/o25-1001"; });
  await page.locator("h2", { hasText: "#25-1001" }).waitFor();
  assert.equal(await page.locator("#eaCard").count(), 0, "not a lockout or safe job");

  await page.evaluate(() => { location.hash = "#/wo/o25-1000"; });
  await page.locator("#eaCard").waitFor();
  assert.equal(await page.locator("#eaOpen").textContent(), "📝 Authorization form");
  await page.click("#eaOpen");
  const view = page.locator("#eaView");
  await view.waitFor({ timeout: 30000 });
  // The facts start the form; the customer's own answers are left to type.
  assert.equal(await page.locator("#ea-work").inputValue(), "Locked out of suite 4");
  assert.equal(await page.locator("#ea-address").inputValue(), "1 Gate Rd, Pine, TX 75001");
  assert.equal(await page.locator("#ea-techName").inputValue(), "Ann");
  assert.equal(await page.locator("#ea-custName").inputValue(), "");
  assert.match(await page.locator("#eaDecl").textContent(), /^I hereby certify that, I have full authority/);
  assert.deepEqual(await violations(page), [], "the form");

  await page.fill("#ea-custName", "Kim Cole");
  await page.fill("#ea-dlNo", "D1234567");
  await page.fill("#ea-dlState", "TX");
  await page.locator("#ea-techSig button").click();
  await signOnPad(page, "Ann Lee");
  assert.equal(await page.locator("#ea-techName").inputValue(), "Ann Lee", "the printed name replaces the technician's");
  await page.locator("#ea-custSig button").click();
  await signOnPad(page, "Kim Cole");
  assert.equal(await page.locator("#ea-custSig img").count(), 1);
  assert.equal(await page.locator("#ea-custSig button").textContent(), "✍️ Sign again");
  await page.click("#eaSave");
  await page.locator("#eaMsg", { hasText: "✓ Saved with work order #25-1000." }).waitFor({ timeout: 30000 });
  const stored = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu/emauth/o25-1000.json"), "utf8"));
  assert.deepEqual([stored.custName, stored.dlNo, stored.techName, stored.by], ["Kim Cole", "D1234567", "Ann Lee", "Ann"]);
  assert.match(stored.techSig.image, /^data:image\/png;base64,/);
  assert.match(stored.custSig.image, /^data:image\/png;base64,/);
  assert.equal(await page.locator("#eaSave").isDisabled(), true, "saved and unchanged");
  assert.equal(await page.locator("#eaOpen").textContent(), "📝 Open the authorization form ✓");

  await page.click("#eaPdf");
  await page.locator("#pdfName", { hasText: "Emergency Service Authorization 25-1000.pdf" }).waitFor();
  await page.locator("#pdfPages canvas").first().waitFor({ timeout: 30000 });
  await page.click("#pdfEmail");
  await page.fill("#imTo", "kim@cust.test");
  await page.fill("#imNote", "Thanks for waiting");
  await page.click("#imSend");
  await waitFor(() => fs.existsSync(path.join(peer.out, "msg1.json")), 60000, "the message");
  const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["kim@cust.test"]);
  const leaves = (n) => (n.parts ? n.parts.flatMap(leaves) : [n]);
  assert.deepEqual(leaves(msg.tree).filter((n) => n.filename).map((n) => n.filename), ["Emergency Service Authorization 25-1000.pdf"]);
  await page.click("#pdfClose");
  await page.locator("#eaMailed p", { hasText: /^Emailed to kim@cust\.test · / }).waitFor({ timeout: 20000 });

  // A change not saved is asked about on closing.
  await page.fill("#ea-phone", "555-0101");
  await page.click("#eaClose");
  assert.equal(asked.at(-1), "Close without saving the form?");
  await view.waitFor({ state: "detached" });
  assert.deepEqual(page.errors, []);
});
