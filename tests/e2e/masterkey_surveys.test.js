// The key shop's Surveys tab in a real browser against the real program: the viewer lists a
// survey, its report opens as a PDF, and its e-mail goes through the send dialog with the report
// and the floor plan, after which the survey carries the sending.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, keyShopWithBrowser, writeWhole } = require("./support.js");

const SID = "bwsurvey0001";

test("the key shop's Surveys tab", { timeout: 180000 }, async (t) => {
  const survey = { id: SID, created: "2026-03-04T09:15:00-06:00", createdBy: "Tom Tech", updated: "2026-03-04T09:15:00-06:00",
    updatedBy: "Tom Tech", status: "submitted", title: "Main", systemId: "", orderId: "",
    customer: { name: "Oak Clinic", contact: "Dana Reyes", email: "dana@oak.test" },
    openings: [{ id: "op00000001", door: "101" }], plans: [{ id: "plan000001", name: "", type: "pdf" }] };
  const { dataDir, prog, browser } = await keyShopWithBrowser(t, "bitwell-surveys-", {
    files: { ["rovarin/surveys/" + SID + ".json"]: survey }, env: { WDL_NO_MOBILE: "1" } });
  fs.mkdirSync(path.join(dataDir, "rovarin", "photos", SID), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "rovarin", "photos", SID, "plan000001.pdf"), "%PDF-1.4 plan");
  const box = path.join(dataDir, "zuriredu", "mailout");
  fs.mkdirSync(box, { recursive: true });
  const status = () => writeWhole(path.join(box, "status.json"), { at: new Date().toISOString(), ready: true, from: "office@shop.test" });
  status();
  const beat = setInterval(status, 2000);
  t.after(() => clearInterval(beat));

  const { page } = await newPage(browser);
  await page.goto(prog.url);
  await page.getByRole("tab", { name: /Quotes \/ Surveys/ }).click();
  const chip = page.locator("#quoteChips [data-open-tab=surveys]");
  await chip.waitFor();
  await chip.click(); // the tab opens its Quotes first
  assert.equal(await chip.getAttribute("class"), "on");
  const view = page.locator("#surveyView");
  await view.getByText("Oak Clinic").first().waitFor();

  await page.evaluate((id) => {
    window.__opened = [];
    window.open = (...args) => { window.__opened.push(args); return null; };
    FSV.open(id);
  }, SID);
  await view.getByRole("button", { name: "\u{1F4C4} Survey report (PDF)" }).click();
  const [[url, target]] = await page.evaluate(() => window.__opened);
  assert.deepEqual([url, target], ["/api/survey.pdf?s=" + SID, "_blank"]);
  const res = await page.request.get(prog.url + url.slice(1));
  assert.equal(res.status(), 200);
  assert.equal(res.headers()["content-type"], "application/pdf");
  assert.equal((await res.body()).subarray(0, 5).toString(), "%PDF-");

  await view.getByRole("button", { name: "\u2709\uFE0F Email survey report" }).click();
  const win = page.locator("dialog.wmail");
  await win.getByRole("heading", { name: "Email survey report" }).waitFor();
  assert.equal(await win.getByRole("textbox").first().inputValue(), "dana@oak.test");
  assert.equal(await win.locator(".wmailatts").textContent(), "\u{1F4CE} Door and lock survey - Oak Clinic.pdf, Floor plan 1.pdf");
  await win.getByText("Sent from office@shop.test by Tessary Rovarin on the office PC.").waitFor();
  await win.getByRole("button", { name: "Send" }).click();
  // The office PC's sender: claims the job and answers it as sent.
  const job = await waitFor(() => fs.readdirSync(box).find((f) => /^m[0-9]{14}[0-9a-f]{8}\.json$/.test(f)), 15000, "the job");
  const queued = JSON.parse(fs.readFileSync(path.join(box, job), "utf8"));
  // The queue names each file as the route serving it does.
  assert.deepEqual(queued.files.map((f) => f.name), ["Door and lock survey - Oak Clinic.pdf", "floor-plan-plan000001.pdf"]);
  assert.match(queued.body, /\(1 door\) - "Main"/);
  const jobId = job.slice(0, -5);
  fs.writeFileSync(path.join(box, jobId + ".claim"), "sender", { flag: "wx" });
  writeWhole(path.join(box, jobId + ".result.json"), { ok: true, error: "", at: new Date().toISOString(), from: "office@shop.test" });
  const stored = () => JSON.parse(fs.readFileSync(path.join(dataDir, "rovarin", "surveys", SID + ".json"), "utf8"));
  await waitFor(() => Array.isArray(stored().emailed) && stored().emailed.length === 1, 30000, "the sending noted on the survey");
  const [sent] = stored().emailed;
  assert.equal(sent.to, "dana@oak.test");
  assert.match(sent.by, /Bitwell\)?$/);
});
