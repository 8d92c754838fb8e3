// Paperwork signed on the phone against the field program: a PDF the office can stamp is signed
// and saved as a signed copy in its place; with no signal a picture document is signed, waits on
// the phone (shown as signed and no longer holding up completion), and reaches the office before
// the order's completion when the signal is back. A job photo added with no signal shows as
// waiting, then is listed with its thumbnail from the office.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");
const { startField, browserFor, newPage, waitFor, tempDir, signOnPad } = require("./support.js");
const { png, textPdf } = require("./pictures.js");
const { violations } = require("./axe.js");

function writeJSON(file, doc) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify(doc));
}
// A real JPEG of the suite's own (the built-in print logo).
const JPEG = fs.readFileSync(path.join(__dirname, "../../shared/company/builtin/logo_print.jpg"));


// The field program with the technician Ann (PIN 2468) on a data folder that fill() writes, and a
// phone page on which Ann is signed in.
async function annOnPhone(t, prefix, fill) {
  const root = tempDir(prefix);
  const dataDir = path.join(root, "data");
  const salt = "s-ann";
  writeJSON(path.join(dataDir, "zuriredu", "operators.json"), { rvImported: "2026-01-01T00:00:00Z", users: [{ id: "op1", name: "Ann",
    rv: { on: true, salt, set: "2026-01-01T00:00:00Z", hash: crypto.pbkdf2Sync("2468", salt, 210000, 32, "sha256").toString("hex") } }] });
  fill(dataDir);
  const prog = await startField(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { context, page } = await newPage(browser, { width: 390, height: 844 });
  return { dataDir, prog, context, page };
}
async function signInAnn(page, url) {
  await page.goto(url, { waitUntil: "load" });
  await page.locator("#who option").first().waitFor({ state: "attached" });
  await page.fill("#pin", "2468");
  await page.click("#signIn");
  await page.locator("h2", { hasText: "My work orders" }).waitFor();
}

test("paperwork signed on the phone, with and without signal", { timeout: 180000 }, async (t) => {
  const { dataDir, prog, context, page } = await annOnPhone(t, "field-paper-", (dataDir) => {
    writeJSON(path.join(dataDir, "systems", "acme1.json"), { id: "acme1", customer: "Acme", mode: "manual", cfg: { levels: 2 }, manualKeys: [] });
    const doc = (id, ext, name) => ({ id, ext, name, type: "Purchase order", desc: "", added: "2026-05-01T09:00:00.000Z", by: "Kim (dispatch)", sign: true });
    writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), { id: "o26-1001", no: "26-1001", tech: "Ann", status: "onsite",
      systemId: "acme1", type: "Lock repair / service call",
      docs: [doc("o261001-dpo0001", "pdf", "PO 4471.pdf"), doc("o261001-dpic001", "jpg", "Form.jpg")] });
    fs.mkdirSync(path.join(dataDir, "documents"), { recursive: true });
    fs.writeFileSync(path.join(dataDir, "documents", "o261001-dpo0001.pdf"), textPdf([["Purchase order 4471"]]));
    fs.writeFileSync(path.join(dataDir, "documents", "o261001-dpic001.jpg"), JPEG);
  });
  const orderFile = () => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", "o26-1001.json"), "utf8"));
  const signs = [], fetched = new Set();
  page.on("request", (r) => { if (r.url().includes("/api/wo/docsign")) signs.push(JSON.parse(r.postData() || "{}")); });
  page.on("response", (r) => { const m = /[?&]doc=([^&]+)/.exec(r.url()); if (r.url().includes("/api/wo/doc?") && r.ok() && m) fetched.add(m[1]); });
  page.on("dialog", (d) => d.accept());
  await signInAnn(page, prog.url);
  await page.evaluate(() => { location.hash = "#/wo/o26-1001"; });
  const card = page.locator("#pwCard");
  await card.locator("h3", { hasText: "📎 Paperwork (2)" }).waitFor();
  assert.equal(await page.locator("#pwWarn").textContent(), "✍ 2 need the customer's signature before this work order can be completed.");
  assert.deepEqual(await violations(page), [], "the paperwork card");
  // Both documents are kept on the phone ahead of need.
  await waitFor(() => fetched.has("o261001-dpo0001") && fetched.has("o261001-dpic001"), 15000, "the documents fetched ahead");

  // Online: the PDF, which the office can stamp, gets a signature and the date.
  await card.locator("li[data-doc='o261001-dpo0001'] button", { hasText: "✍ Open & sign" }).click();
  await waitFor(async () => !(await page.locator("#pwSig").isDisabled()), 20000, "the PDF shown");
  assert.equal(await page.locator(".pwpageno").first().textContent(), "1 / 1");
  assert.equal(await page.locator("#pwSave").isDisabled(), true, "nothing to save yet");
  assert.deepEqual(await violations(page), [], "the viewer");
  await page.click("#pwSig");
  await page.locator("#pwPadInk").waitFor();
  assert.deepEqual(await violations(page), [], "the signature pad");
  await signOnPad(page, "Pat Roe");
  assert.equal(await page.locator("#pwMsg").textContent(), "Now drag it onto the signature line.");
  await page.click("#pwDate");
  assert.equal(await page.locator(".pwmark").count(), 2);
  await page.click("#pwSave");
  await page.locator(".toast", { hasText: "✍ Signed copy saved to work order #26-1001 - the unsigned copy was removed." }).waitFor({ timeout: 20000 });
  assert.equal(signs.length, 1);
  assert.equal(signs[0].mode, "stamp");
  assert.equal(signs[0].name, "Pat Roe");
  assert.deepEqual(signs[0].marks.map((m) => m.page), [1, 1]);
  let stored = orderFile();
  assert.equal(stored.docs[0].signed.name, "Pat Roe");
  assert.equal(stored.docs[0].name, "PO 4471 - signed.pdf");
  assert.ok(fs.existsSync(path.join(dataDir, "documents", stored.docs[0].id + ".pdf")));
  assert.ok(!fs.existsSync(path.join(dataDir, "documents", "o261001-dpo0001.pdf")), "the unsigned copy is removed");
  await card.locator("li[data-doc='" + stored.docs[0].id + "']", { hasText: "✅ Signed by Pat Roe" }).waitFor();
  assert.equal(await page.locator("#pwWarn").textContent(), "✍ The customer needs to sign this before this work order can be completed.");

  // No signal: the picture is signed from the phone's copy and waits in the outbox.
  await context.setOffline(true);
  await card.locator("li[data-doc='o261001-dpic001'] button", { hasText: "✍ Open & sign" }).click();
  await waitFor(async () => !(await page.locator("#pwSig").isDisabled()), 20000, "the kept picture shown");
  await page.click("#pwSig");
  await signOnPad(page, "Kay Lin");
  await page.click("#pwSave");
  await page.locator(".toast", { hasText: "⏳ Signed copy saved on this phone - it goes to the work order as soon as you have signal." }).waitFor({ timeout: 20000 });
  await card.locator("li[data-doc='o261001-dpic001']", { hasText: "⏳ Signed by Kay Lin - waiting to reach the office" }).waitFor();
  assert.equal(await card.locator("li[data-doc='o261001-dpic001'] button").count(), 0, "no button while it waits");
  assert.equal(await page.locator("#pwWarn").count(), 0, "nothing holds up completion on the phone");
  // The order is completed with no signal too; the signing goes first.
  const done = await page.evaluate(() => RvApp.run("woact", "/api/wo/act?id=o26-1001", { action: "done", note: "Fixed", status: "onsite" }, "#26-1001 Completed"));
  assert.equal(done.queued, true);
  assert.deepEqual(await page.evaluate(() => RvApp.outbox.list().map((i) => i.rk)), ["docsign", "woact"]);
  const waiting = await page.evaluate(() => RvApp.outbox.list()[0].body);
  assert.equal(waiting.mode, "pages", "a picture goes as page pictures");
  assert.equal(waiting.pages.length, 1);
  assert.match(waiting.pages[0], /^data:image\/jpeg;base64,/);

  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(() => page.evaluate(() => RvApp.outbox.count() === 0), 30000, "the outbox to empty");
  stored = orderFile();
  assert.equal(stored.docs[1].signed.name, "Kay Lin");
  assert.equal(stored.docs[1].name, "Form - signed.pdf");
  assert.equal(stored.status, "done", JSON.stringify(stored.history));
  assert.deepEqual(page.errors, []);
});

test("a job photo added with no signal waits on the phone, then is listed", { timeout: 180000 }, async (t) => {
  const { dataDir, prog, context, page } = await annOnPhone(t, "field-jobphoto-", (dataDir) => {
    writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1002.json"), { id: "o26-1002", no: "26-1002", tech: "Ann", status: "onsite" });
  });
  await signInAnn(page, prog.url);
  await page.evaluate(() => { location.hash = "#/wo/o26-1002"; });
  const card = page.locator("#jpCard");
  await card.locator("text=No photos yet - before / after, the hardware, damage, the finished job.").waitFor();

  await context.setOffline(true);
  await page.setInputFiles("#jpPick", { name: "door.png", mimeType: "image/png", buffer: png(2000, 1000, [200, 40, 40, 255]) });
  await page.locator("#jpMsg", { hasText: "1 photo added. Saved on the phone - sent when there is a connection." }).waitFor();
  await card.locator("h3", { hasText: "Job photos (1)" }).waitFor();
  await card.locator(".jpwait[title='Waiting to reach the office']").waitFor();
  assert.deepEqual(await violations(page), [], "the job-photo card");
  const item = await page.evaluate(() => {
    const i = RvApp.outbox.list()[0];
    return { kind: i.kind, full: i.full.type, size: i.full.size, thumb: i.thumb.size };
  });
  assert.equal(item.kind, "wophoto");
  assert.equal(item.full, "image/jpeg");
  // A caption typed while it waits goes with the upload.
  await card.locator("input[placeholder='Caption']").fill("Front door");
  await card.locator("input[placeholder='Caption']").press("Tab");

  await context.setOffline(false);
  await page.evaluate(() => window.dispatchEvent(new Event("online")));
  await waitFor(() => page.evaluate(() => RvApp.outbox.count() === 0), 30000, "the photo sent");
  await waitFor(async () => (await card.locator(".jpwait").count()) === 0, 15000, "listed from the office");
  const list = JSON.parse(fs.readFileSync(path.join(dataDir, "rovarin", "jobphotos", "o26-1002", "photos.json"), "utf8"));
  assert.equal(list.photos.length, 1);
  assert.equal(list.photos[0].caption, "Front door");
  const id = list.photos[0].id;
  const thumb = card.locator("figure[data-photo='" + id + "'] img");
  assert.match(await thumb.getAttribute("src"), /\/api\/wo\/photo\?id=o26-1002&p=[a-z0-9]+&t=1$/);
  await waitFor(() => thumb.evaluate((img) => img.complete && img.naturalWidth > 0), 10000, "the thumbnail shown");
  assert.equal(await thumb.evaluate((img) => Math.max(img.naturalWidth, img.naturalHeight)), 360, "the office's thumbnail");
  const full = fs.readFileSync(path.join(dataDir, "rovarin", "jobphotos", "o26-1002", id + ".jpg"));
  assert.equal(full.readUInt16BE(0), 0xffd8, "stored as a JPEG");
  assert.deepEqual(page.errors, []);
});

test("a PDF the office can't copy is sent as page pictures; a refused stamp is sent again as pictures", { timeout: 180000 }, async (t) => {
  // A page whose content runs past the end of the file: pdf.js shows it, the office can't copy it.
  const refused = textPdf([["Deed"]]).toString("latin1").replace(/\/Length \d+/, "/Length 999999");
  const { dataDir, prog, page } = await annOnPhone(t, "field-pages-", (dataDir) => {
    const doc = (id, name) => ({ id, ext: "pdf", name, type: "Other", sign: true });
    writeJSON(path.join(dataDir, "zuriredu", "orders", "o26-1003.json"), { id: "o26-1003", no: "26-1003", tech: "Ann", status: "onsite",
      docs: [doc("o261003-ddeed01", "Deed.pdf"), doc("o261003-dpo0001", "PO.pdf")] });
    fs.mkdirSync(path.join(dataDir, "documents"), { recursive: true });
    fs.writeFileSync(path.join(dataDir, "documents", "o261003-ddeed01.pdf"), Buffer.from(refused, "latin1"));
    fs.writeFileSync(path.join(dataDir, "documents", "o261003-dpo0001.pdf"), textPdf([["PO"]]));
  });
  const signs = [];
  page.on("request", (r) => { if (r.url().includes("/api/wo/docsign")) signs.push(JSON.parse(r.postData() || "{}")); });
  page.on("dialog", (d) => d.accept());
  // The office refuses the first stamp of the PO (as it does a PDF it can't copy after all).
  let refusedOnce = false;
  await page.route("**/api/wo/docsign*", (route) => {
    const body = JSON.parse(route.request().postData() || "{}");
    if (body.doc === "o261003-dpo0001" && body.mode === "stamp" && !refusedOnce) {
      refusedOnce = true;
      return route.fulfill({ status: 422, contentType: "application/json",
        body: JSON.stringify({ error: "This PDF couldn't be signed as it is (no).", needPages: true }) });
    }
    return route.continue();
  });
  await signInAnn(page, prog.url);
  await page.evaluate(() => { location.hash = "#/wo/o26-1003"; });
  const card = page.locator("#pwCard");
  const signDoc = async (id, name) => {
    await card.locator("li[data-doc='" + id + "'] button", { hasText: "✍ Open & sign" }).click();
    await waitFor(async () => !(await page.locator("#pwSig").isDisabled()), 20000, "the PDF shown");
    await page.click("#pwSig");
    await signOnPad(page, name);
    await page.click("#pwSave");
    await page.locator(".toast", { hasText: "✍ Signed copy saved to work order #26-1003" }).last().waitFor({ timeout: 30000 });
    await page.locator("#pwView").waitFor({ state: "detached" });
  };

  await signDoc("o261003-ddeed01", "Lee Deed");
  assert.equal(signs.length, 1);
  assert.equal(signs[0].mode, "pages", "X-Stamp 0: the pages go as pictures at once");
  assert.equal(signs[0].pages.length, 1);
  assert.deepEqual(signs[0].sizes, [[800, 600]]);

  // A mark dragged to the right before saving keeps its new place.
  await card.locator("li[data-doc='o261003-dpo0001'] button", { hasText: "✍ Open & sign" }).click();
  await waitFor(async () => !(await page.locator("#pwSig").isDisabled()), 20000, "the PO shown");
  await page.click("#pwSig");
  await signOnPad(page, "Pat Po");
  const mark = await page.locator(".pwmark").boundingBox();
  const pageBox = await page.locator(".pwpage").boundingBox();
  await page.mouse.move(mark.x + 10, mark.y + mark.height / 2);
  await page.mouse.down();
  await page.mouse.move(mark.x + 40, mark.y + mark.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.click("#pwSave");
  await page.locator(".toast", { hasText: "✍ Signed copy saved to work order #26-1003 - the unsigned copy was removed." }).last().waitFor({ timeout: 30000 });
  const stamp = signs[1], again = signs[2];
  assert.equal(stamp.mode, "stamp");
  const placed = (mark.x - pageBox.x) / pageBox.width;
  assert.ok(Math.abs(stamp.marks[0].x - (placed + 30 / pageBox.width)) < 0.01, JSON.stringify(stamp.marks[0]) + " " + placed);
  assert.equal(again.mode, "pages", "422 with needPages: sent again as pictures");
  assert.notEqual(again.rid, stamp.rid, "with a new request id");
  const stored = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", "o26-1003.json"), "utf8"));
  assert.deepEqual(stored.docs.map((d) => d.signed && d.signed.name), ["Lee Deed", "Pat Po"]);
  assert.deepEqual(page.errors, []);
});
