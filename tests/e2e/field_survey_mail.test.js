// The phone's survey report e-mail against the field program and a real mail server: the form
// loads the office's draft, sends, says so, and the office's survey carries the sending.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { waitFor, tempDir, writeFieldTech, phoneWithMail } = require("./support.js");

const SID = "phonesurvey01";

test("the survey report e-mailed from the phone", { timeout: 180000 }, async (t) => {
  const root = tempDir("field-svmail-");
  const dataDir = path.join(root, "data");
  writeFieldTech(dataDir, "Ann", "2468");
  const file = path.join(dataDir, "rovarin", "surveys", SID + ".json");
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify({ id: SID, created: "2026-03-04T09:15:00-06:00", createdBy: "Ann", updated: "2026-03-04T09:15:00-06:00",
    updatedBy: "Ann", status: "submitted", title: "Main", systemId: "", orderId: "",
    customer: { name: "Oak Clinic", contact: "Dana Reyes", email: "dana@oak.test" }, openings: [{ id: "op00000001", door: "101" }], plans: [] }));
  const { peer, page } = await phoneWithMail(t, root, dataDir, "2468");

  await page.evaluate((id) => { location.hash = "#/sv/" + id + "/report"; }, SID);
  await page.locator("#svEmail").click();
  const form = page.locator("#svMail");
  await form.getByText("✉️ Email the survey to the customer").waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#svMailTo").inputValue(), "dana@oak.test");
  assert.match(await page.locator("#svMailBody").inputValue(), /\(1 door\) - "Main"/);
  await page.locator("#svMailSend").click();
  await form.getByText("✓ Survey emailed to dana@oak.test").waitFor({ timeout: 60000 });

  const msg = JSON.parse(fs.readFileSync(path.join(peer.out, "msg1.json"), "utf8"));
  assert.deepEqual(msg.rcpt_tos, ["dana@oak.test"]);
  const leaves = (n) => (n.parts ? n.parts.flatMap(leaves) : [n]);
  assert.deepEqual(leaves(msg.tree).filter((n) => n.filename).map((n) => n.filename), ["Door and lock survey - Oak Clinic.pdf"]);
  await waitFor(() => (JSON.parse(fs.readFileSync(file, "utf8")).emailed || []).length === 1, 10000, "the sending on the survey");
  const [sent] = JSON.parse(fs.readFileSync(file, "utf8")).emailed;
  assert.equal(sent.to, "dana@oak.test");
  assert.equal(sent.by, "Ann");

  // The form again shows the earlier sending.
  await page.locator("#svEmail").click();
  await form.getByText(/^📨 Emailed to dana@oak\.test .* by Ann$/).waitFor({ timeout: 30000 });
  assert.deepEqual(page.errors, []);
});
