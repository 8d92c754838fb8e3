// Quotes / Surveys > Surveys in a real browser against the real dispatch program: a survey made at
// the office, an opening and a photo added, a change merged with another client's save, a save
// to a survey deleted elsewhere, the whole survey deleted, new and finished surveys counted on the
// view's button, the survey report as a PDF and by e-mail, product information attached, a sign-in
// that ran out, and a customer name holding markup.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { png } = require("./pictures.js");

const PW = "surveys-e2e-first";

function fixture(id, more) {
  return Object.assign({ id, created: "2026-03-04T09:15:00-06:00", createdBy: "Tom Tech", updated: "2026-03-04T09:15:00-06:00",
    updatedBy: "Tom Tech", status: "draft", title: "", notes: "", systemId: "", orderId: "", customer: { name: "Fixture Co" },
    openings: [], plans: [] }, more);
}

test("Surveys view", { timeout: 240000 }, async (t) => {
  const { root, dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-surveys-e2e-", PW);
  const surveys = path.join(dataDir, "rovarin", "surveys");
  fs.mkdirSync(surveys, { recursive: true });
  fs.mkdirSync(path.join(dataDir, "zuriredu"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "parts.json"), JSON.stringify({ parts: [{ id: "p1", name: "Strike plate", no: "SP-1", price: 1250 }] }));
  const write = (s) => fs.writeFileSync(path.join(surveys, s.id + ".json"), JSON.stringify(s));
  const read = (id) => JSON.parse(fs.readFileSync(path.join(surveys, id + ".json"), "utf8"));
  write(fixture("fixture000001", { customer: { name: "<img src=x onerror=window.__sv=1>" } }));

  const { context, page } = await newPage(browser);
  await context.clock.install();
  await signInOffice(page, prog.url, PW);
  await page.evaluate(() => { ui.quoteView = "surveys"; showTab("quotes"); });
  const view = page.locator("#surveyView");
  await view.locator("tr.fsv-row").first().waitFor();
  const notice = view.locator(".fsv-msg");
  // The watch's first list is what is there already: no notice for it.
  await page.waitForFunction(() => surveysView.listKey !== "");
  assert.equal(await page.locator(".toast", { hasText: "see the Surveys tab." }).count(), 0);

  await t.test("a customer name holding markup shows as text", async () => {
    assert.match(await view.locator("tr.fsv-row").first().textContent(), /<img src=x onerror=window.__sv=1>/);
    assert.equal(await view.locator("tr.fsv-row img").count(), 0);
    assert.equal(await page.evaluate(() => window.__sv), undefined);
  });

  let id = "";
  await t.test("a new survey made at the office", async () => {
    await view.getByRole("button", { name: "+ New survey" }).click();
    await view.getByRole("button", { name: "Create survey" }).click();
    await view.getByText("Pick the key system or type the customer's name.").waitFor();
    await view.locator('[data-k="fsv-n-name"]').fill("  Acme ");
    await view.locator('[data-k="fsv-n-title"]').fill("Building B");
    await view.getByRole("button", { name: "Create survey" }).click();
    await notice.getByText("Survey created - add the openings below.").waitFor();
    id = await page.evaluate(() => FSV.state().id);
    const rec = read(id);
    assert.equal(rec.customer.name, "Acme");
    assert.equal(rec.title, "Building B");
    assert.equal(rec.createdBy, "Office (Tessary Zuriredu)");
  });

  await t.test("an opening, then a photo on it", async () => {
    await view.getByRole("button", { name: "+ Add opening" }).first().click();
    const form = view.locator(".fsv-opform");
    await form.getByText("New opening").waitFor();
    // The form puts the cursor into its first field a moment after it opens: typing waits for it.
    await waitFor(() => page.evaluate(() => document.activeElement.dataset.k === "fsv-f-door"), 5000, "the cursor in the door field");
    await form.locator('[data-k="fsv-f-door"]').fill("101");
    await form.locator('[data-k="fsv-f-location"]').fill("Lobby");
    // A price-list part named in other letter case brings its part number and price.
    await form.getByRole("button", { name: "＋ Add a part" }).click();
    await form.locator('[data-k="fsv-addParts0-text"]').fill("STRIKE PLATE");
    assert.equal(await form.locator('[data-k="fsv-addParts0-no"]').inputValue(), "SP-1");
    assert.equal(await form.locator('[data-k="fsv-addParts0-price"]').inputValue(), "12.50");
    await form.locator('[data-k="fsv-addParts0-qty"]').fill("2");
    await form.locator('[data-k="fsv-addParts0-qty"]').press("Tab");
    await form.getByText("$25.00").waitFor();
    await form.getByRole("button", { name: "Save" }).click();
    await notice.getByText('Door 101 added. Use "+ Photos" on it to add photos.').waitFor();
    const op = read(id).openings[0];
    assert.equal(op.door, "101");
    assert.deepEqual(op.addParts, [{ text: "STRIKE PLATE", no: "SP-1", qty: 2, price: 1250 }]);

    const card = view.locator(".fsv-opening").first();
    await card.locator('input[type=file][data-up]').setInputFiles({ name: "door.png", mimeType: "image/png", buffer: png(40, 30, [200, 30, 30, 255]) });
    await notice.getByText("1 photo added.").waitFor();
    const thumb = card.locator(".fsv-photos img");
    await waitFor(() => thumb.evaluate((i) => i.complete && i.naturalWidth > 0), 10000, "the thumbnail loaded");
    assert.equal(read(id).openings[0].photos.length, 1);
  });

  await t.test("floor plans one at a time up to a file that fails; the picture viewer; printing", async () => {
    const plans = view.locator(".fsv-plans");
    await plans.locator('input[type=file][data-up="plans"]').setInputFiles([
      { name: "level1.png", mimeType: "image/png", buffer: png(60, 40, [30, 30, 200, 255]) },
      { name: "exits.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4 exits") },
      { name: "notes.txt", mimeType: "text/plain", buffer: Buffer.from("not a plan") },
      { name: "level2.png", mimeType: "image/png", buffer: png(60, 40, [30, 200, 30, 255]) },
    ]);
    await view.locator(".fsv-msg.bad", { hasText: /^notes\.txt: That file isn't a photo this program can read/ }).waitFor();
    assert.deepEqual(read(id).plans.map((p) => [p.name, p.type]), [["level1.png", "image"], ["exits.pdf", "pdf"]], "the files before the failed one stay added");
    await plans.getByRole("heading", { name: "Floor plans & layouts (2)" }).waitFor();
    page.once("dialog", (d) => {
      assert.equal(d.message(), "Caption for this photo:");
      d.accept("  Lobby level ");
    });
    await plans.locator(".fsv-pic").first().getByRole("button", { name: "Caption" }).click();
    await notice.getByText("Caption saved.").waitFor();
    assert.equal(read(id).plans[0].caption, "Lobby level");
    await plans.getByText("Lobby level").waitFor();

    // Door photos and picture plans are two sequences; Escape closes the viewer.
    await view.locator(".fsv-photos img").first().click();
    const big = page.locator(".fsv-view");
    await big.getByText("Door 101 · 1 of 1").waitFor();
    await page.keyboard.press("Escape");
    await big.waitFor({ state: "detached" });
    await plans.locator("img").click();
    await big.getByText("Floor plan - Lobby level · 1 of 1").waitFor();
    await page.keyboard.press("Escape");

    await page.evaluate(() => { window.__printed = 0; window.print = () => { window.__printed++; }; });
    await view.getByRole("button", { name: "Print" }).click();
    assert.deepEqual(await view.locator("img[data-full]").evaluateAll((l) => l.filter((i) => i.getAttribute("src") !== i.dataset.full).length), 0,
      "every thumbnail swapped for its full picture");
    assert.equal(await page.evaluate(() => window.__printed), 0);
    await context.clock.fastForward(900);
    await waitFor(() => page.evaluate(() => window.__printed === 1), 5000, "the print dialog");
    // On paper: no controls, neither the viewer's nor the row of sub-views; the pictures stay.
    await page.emulateMedia({ media: "print" });
    const shown = (sel) => page.locator(sel).evaluateAll((l) => l.filter((e) => e.getClientRects().length > 0).length);
    try {
      assert.deepEqual([await shown(".quoteviews"), await shown("#surveyView button"), await shown("#surveyView .fsv-up"), await shown("#surveyView img")],
        [0, 0, 0, 2]);
    } finally {
      await page.emulateMedia({ media: "screen" });
    }
  });

  await t.test("the app drawing the tab again keeps what is typed and the cursor", async () => {
    await view.locator(".fsv-opening").first().getByRole("button", { name: "Copy as new" }).click();
    const form = view.locator(".fsv-opform");
    assert.equal(await form.locator('[data-k="fsv-f-door"]').inputValue(), "102", "the copy proposes the next door");
    await waitFor(() => page.evaluate(() => document.activeElement.dataset.k === "fsv-f-door"), 5000, "the cursor in the door field");
    const lock = form.getByRole("button", { name: "\uFF0B Lock" }).first();
    // Its sign is drawn by a font the page has, not as the box of a missing glyph: the box is the
    // same drawing as a character no font has.
    const drawnAsMissing = await lock.evaluate((b) => {
      const paint = (ch) => {
        const c = document.createElement("canvas");
        c.width = 40;
        c.height = 40;
        const g = c.getContext("2d");
        g.font = getComputedStyle(b).font;
        g.fillText(ch, 4, 30);
        return Array.from(g.getImageData(0, 0, 40, 40).data).join();
      };
      return paint(b.textContent.trim()[0]) === paint("\u{10FFFD}");
    });
    assert.equal(drawnAsMissing, false);
    await lock.click();
    await form.locator('[data-k="fsv-extraLocks0-lockType"]').fill("Deadbolt");
    await form.locator('[data-k="fsv-f-notes"]').fill("Side door\nsticks");
    const where = form.locator('[data-k="fsv-f-location"]');
    await where.fill("Back hall");
    await where.evaluate((i) => i.setSelectionRange(2, 4));
    // A plain redraw of the app takes the viewer's element away first, then mounts it again.
    await page.evaluate(() => render());
    const again = view.locator(".fsv-opform");
    assert.equal(await again.locator('[data-k="fsv-f-door"]').inputValue(), "102");
    assert.equal(await again.locator('[data-k="fsv-extraLocks0-lockType"]').inputValue(), "Deadbolt");
    assert.equal(await again.locator('[data-k="fsv-f-notes"]').inputValue(), "Side door\nsticks");
    assert.deepEqual(await page.evaluate(() => { const a = document.activeElement; return [a.dataset.k, a.value, a.selectionStart, a.selectionEnd]; }),
      ["fsv-f-location", "Back hall", 2, 4]);
    await again.getByRole("button", { name: "Cancel" }).click();
    await view.locator(".fsv-opform").waitFor({ state: "detached" });
    assert.equal(read(id).openings.length, 1, "nothing saved by the redraws");
  });

  await t.test("details changed here while another client saves an opening", async () => {
    await view.getByRole("button", { name: "✎ Edit details" }).click();
    await view.locator('[data-k="fsv-d-title"]').fill("Building B rekey");
    await view.locator('[data-k="fsv-c-phone"]').fill("512.555.1234 ext 9");
    await view.locator('[data-k="fsv-c-phone"]').press("Tab");
    assert.equal(await view.locator('[data-k="fsv-c-phone"]').inputValue(), "(512)555-1234 x9");
    // The other client loads the survey, changes the opening's condition and saves from its base.
    const other = await page.evaluate(async (sid) => {
      const got = await (await fetch("/api/fsurvey?id=" + sid)).json();
      const data = JSON.parse(JSON.stringify(got.data));
      data.openings[0].condition = "Needs repair";
      const res = await fetch("/api/fsurvey/save?id=" + sid, { method: "PUT", headers: { "X-WDL": "1", "Content-Type": "application/json" },
        body: JSON.stringify({ data, base: got.data }) });
      return res.status;
    }, id);
    assert.equal(other, 200);
    await view.getByRole("button", { name: "Save" }).click();
    await notice.getByText("Survey details saved.").waitFor();
    const rec = read(id);
    assert.equal(rec.title, "Building B rekey");
    assert.equal(rec.customer.phone, "(512)555-1234 x9");
    assert.equal(rec.openings[0].condition, "Needs repair");
    await view.locator(".fsv-details h3", { hasText: "Building B rekey" }).waitFor();
    await view.locator(".fsv-opening", { hasText: "Needs repair" }).waitFor();
  });

  await t.test("a save to a survey deleted elsewhere keeps what was typed", async () => {
    await view.getByRole("button", { name: "✎ Edit details" }).click();
    await view.locator('[data-k="fsv-d-notes"]').fill("Call ahead");
    const gone = await page.evaluate(async (sid) => (await fetch("/api/fsurvey/delete?id=" + sid, { method: "POST", headers: { "X-WDL": "1" } })).status, id);
    assert.equal(gone, 200);
    await view.getByRole("button", { name: "Save" }).click();
    await notice.getByText("Not saved: This survey was deleted.").waitFor();
    assert.equal(await view.locator('[data-k="fsv-d-notes"]').inputValue(), "Call ahead");
    assert.equal(await view.locator('[data-k="fsv-d-title"]').inputValue(), "Building B rekey");
    await view.getByRole("button", { name: "Cancel" }).click();
    await view.getByRole("button", { name: "← All surveys" }).click();
  });

  await t.test("delete a whole survey", async () => {
    const sid = "fixture000002";
    write(fixture(sid, { customer: { name: "Doomed Inc" }, openings: [{ id: "op0000001", door: "1" }] }));
    await page.evaluate((x) => FSV.open(x), sid);
    await view.getByText("Doomed Inc").first().waitFor();
    page.once("dialog", (d) => {
      assert.match(d.message(), /^Delete this whole survey \(1 opening, 0 photos\)\?\n\nIt disappears from every program/);
      d.accept();
    });
    await view.getByRole("button", { name: "Delete this whole survey" }).click();
    await view.locator(".fsv-msg", { hasText: "Survey deleted." }).waitFor();
    await view.getByRole("heading", { name: "Surveys" }).waitFor();
    assert.ok(!fs.existsSync(path.join(surveys, sid + ".json")));
    assert.ok(fs.existsSync(path.join(dataDir, "rovarin", "deleted", "surveys", sid + ".json")));
  });

  await t.test("new and finished surveys counted on the Surveys button", async () => {
    // Elsewhere in the app: the docs view.
    await page.evaluate(() => { ui.quoteView = "docs"; render(); });
    write(fixture("arrived000001", { customer: { name: "New Co" }, createdBy: "Ann" }));
    const f = read("fixture000001");
    f.status = "submitted";
    write(f);
    await context.clock.fastForward(30000);
    const toast = page.locator(".toast", { hasText: "see the Surveys tab." });
    await toast.waitFor();
    const lines = await toast.locator(":scope > div > div").allTextContents();
    assert.deepEqual(lines.sort(), ["\u{1F4CB} New survey by Ann: New Co",
      "\u{1F4CB} Survey finished by Tom Tech: <img src=x onerror=window.__sv=1> - see the Surveys tab."].sort());
    const button = page.locator('.quoteviews [data-view="surveys"]');
    await waitFor(async () => (await button.textContent()).endsWith(" 2"), 5000, "the count on the button");
    assert.equal(await button.getAttribute("title"), "2 new or finished surveys");
    await button.click();
    await waitFor(async () => (await page.locator('.quoteviews [data-view="surveys"] [data-qcount]').isHidden()), 5000, "the count gone");
  });

  await t.test("the survey report opens as a PDF in a window of its own", async () => {
    write(fixture("report000001", { customer: { name: "Oak Clinic", email: "dana@oak.test" }, openings: [{ id: "op0000009", door: "7" }] }));
    await page.evaluate(() => {
      window.__opened = [];
      window.open = (...args) => { window.__opened.push(args); return null; };
      FSV.open("report000001");
    });
    await view.getByRole("button", { name: "\u{1F4C4} Survey report (PDF)" }).click();
    const [[url, target, features]] = await page.evaluate(() => window.__opened);
    assert.deepEqual([url, target, features], ["/api/survey.pdf?s=report000001", "_blank", "noopener"]);
    const res = await page.request.get(prog.url + url.slice(1));
    assert.equal(res.status(), 200);
    assert.equal(res.headers()["content-type"], "application/pdf");
    assert.equal(res.headers()["content-disposition"], 'inline; filename="Door and lock survey - Oak Clinic.pdf"');
    assert.equal((await res.body()).subarray(0, 5).toString(), "%PDF-");
  });

  await t.test("the survey report by e-mail through the send-mail window", async () => {
    const email = view.getByRole("button", { name: "\u2709\uFE0F Email survey report" });
    assert.equal(await email.count(), 1, "the app has its send-mail window: the e-mail button shows");
    await page.evaluate(() => { shell.mailWindow = (o) => { window.__mail = o; }; FSV._draw(); });
    await email.click();
    await page.waitForFunction(() => window.__mail);
    const mail = await page.evaluate(() => { const { onSent, system, ...rest } = window.__mail; return rest; });
    assert.equal(mail.title, "Email survey report");
    assert.equal(mail.to, "dana@oak.test");
    assert.equal(mail.hint, "the customer's email");
    assert.deepEqual(mail.attachments, [{ url: "/api/survey.pdf?s=report000001", name: "Door and lock survey - Oak Clinic.pdf" }]);
    assert.equal(mail.note, "Survey Oak Clinic");
    assert.equal(mail.sent, "Survey report");
    assert.match(mail.body, /1 door/);
    await page.evaluate(() => window.__mail.onSent("dana@oak.test"));
    const [sent] = read("report000001").emailed;
    assert.equal(sent.to, "dana@oak.test");
    assert.match(sent.by, / \(Zuriredu\)$/);
    await view.getByText(/^To dana@oak\.test · /).waitFor();
  });

  await t.test("product information attached from the library", async () => {
    const doc = await page.evaluate(async () => (await (await fetch("/api/proddocs/up?name=Lever%20trim.pdf", { method: "POST",
      headers: { "X-WDL": "1", "Content-Type": "application/octet-stream" }, body: "%PDF-1.4 lever" })).json()).doc.id);
    await view.getByRole("button", { name: "\u{1F4CE} Attach product information" }).click();
    const win = page.getByRole("dialog", { name: "Product information" });
    await win.getByText("Nothing yet - add one from the library below, or upload a new one.").waitFor();
    await win.locator('.pd-row[data-id="' + doc + '"]').getByRole("button", { name: "\uFF0B Attach" }).click();
    await win.getByText("On this survey (1)").waitFor();
    await win.getByText("\u2713 On it").waitFor();
    assert.deepEqual(read("report000001").prodDocs, [doc]);
    await page.keyboard.press("Escape");
    // Drawn from the window's list at once, not from the next reload of the survey.
    assert.equal(await view.getByRole("button", { name: "\u{1F4CE} Attach product information (1)" }).count(), 1);
    assert.equal(await win.count(), 0);
  });

  await t.test("a route that answers 401", async () => {
    await page.route("**/api/fsurvey?*", (r) => r.fulfill({ status: 401, contentType: "application/json", body: "{}" }));
    await page.evaluate(() => FSV.open("fixture000001"));
    await view.getByText("Sign in again.").waitFor();
    await page.unroute("**/api/fsurvey?*");
  });

  await t.test("a survey of a key system no longer on file; two cylinders", async () => {
    const sid = "gonesys00001";
    write(fixture(sid, { systemId: "gone-sys-1", customer: { name: "Own Name Co" },
      openings: [{ id: "op0000011", door: "3", cylinder: "Rim cylinder", qty: "2" }, { id: "op0000012", door: "4", cylinder: "Rim cylinder", qty: "1" }] }));
    await page.evaluate((x) => FSV.open(x), sid);
    const details = view.locator(".fsv-details");
    await details.getByText("Not on file yet (new customer)").waitFor();
    assert.match(await details.textContent(), /Own Name Co/);
    assert.equal(await view.getByRole("button", { name: "Open key system" }).count(), 0);
    const cyl = (i) => view.locator(".fsv-doors tbody tr").nth(i).locator("td").nth(3).textContent();
    assert.deepEqual([await cyl(0), await cyl(1)], ["Rim cylinder × 2", "Rim cylinder"]);
    assert.match(await view.locator('.fsv-opening[data-id="op0000011"]').textContent(), /Cylinder Rim cylinder × 2$/);

    await view.getByRole("button", { name: "\u2713 Mark finished" }).click();
    await notice.getByText("Marked finished.").waitFor();
    assert.equal(read(sid).status, "submitted");
    await view.getByRole("button", { name: "Mark in progress" }).click();
    await notice.getByText("Marked in progress again.").waitFor();
    assert.equal(read(sid).status, "draft");

    page.once("dialog", (d) => {
      assert.equal(d.message(), "Delete door 4 from the survey?");
      d.accept();
    });
    await view.locator('.fsv-opening[data-id="op0000012"]').getByRole("button", { name: "Delete" }).click();
    await notice.getByText("Door 4 deleted.").waitFor();
    assert.deepEqual(read(sid).openings.map((o) => o.door), ["3"]);
  });

  await t.test("a survey finished on a phone shows within 15 seconds; an answer that comes while a form is open is dropped", async () => {
    const sid = "phone0000001";
    write(fixture(sid, { customer: { name: "Phone Co" }, title: "Phone survey" }));
    await page.evaluate((x) => FSV.open(x), sid);
    const status = view.locator(".fsv-details .fsv-rows > div", { hasText: /^Status/ });
    await status.getByText("In progress").waitFor();
    write(Object.assign(read(sid), { status: "submitted", submittedAt: "2026-03-04T11:00:00-06:00", updatedBy: "Tom Tech" }));
    await context.clock.fastForward(15000);
    await status.getByText(/^Finished /).waitFor();

    await view.getByRole("button", { name: "\u270E Edit details" }).click();
    await view.locator('[data-k="fsv-d-notes"]').fill("typed here");
    write(Object.assign(read(sid), { title: "Renamed on the phone" }));
    await page.evaluate(() => FSV._loadSurvey());
    assert.equal(await view.locator('[data-k="fsv-d-notes"]').inputValue(), "typed here");
    assert.equal(await view.locator('[data-k="fsv-d-title"]').inputValue(), "Phone survey", "the answer that came while editing was dropped");
    // The save's base is still the survey as the form started from it: the phone's new title stays.
    await view.getByRole("button", { name: "Save" }).click();
    await notice.getByText("Survey details saved.").waitFor();
    const rec = read(sid);
    assert.deepEqual([rec.title, rec.notes, rec.status], ["Renamed on the phone", "typed here", "submitted"]);
    await view.locator(".fsv-details h3", { hasText: "Renamed on the phone" }).waitFor();
  });

  assert.equal(await page.evaluate(() => window.__sv), undefined);
  assert.deepEqual(page.errors, []);
  void root;
});
