// Quotes / Surveys > 📎 Documents in a real browser against the real dispatch program: two files
// uploaded one after the other, one found by its note and renamed, the other taken off the list
// (its record and content kept), and a name holding markup shown as text.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "proddocs-e2e-first";

test("Product documents library", { timeout: 180000 }, async (t) => {
  const { root, dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-proddocs-e2e-", PW);
  const folder = path.join(dataDir, "zuriredu", "productdocs");
  const records = () =>
    fs.existsSync(folder)
      ? fs.readdirSync(folder).filter((f) => f.endsWith(".json")).map((f) => JSON.parse(fs.readFileSync(path.join(folder, f), "utf8")))
      : [];
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  await page.evaluate(() => { ui.quoteView = "docs"; showTab("quotes"); });
  const lib = page.locator("#prodLibrary");
  await lib.getByText("No documents yet.").waitFor();
  assert.equal(await page.locator(".quoteviews [data-view=docs]").textContent(), "\u{1F4CE} Documents");

  // Two files chosen at once go up one after the other, with the note typed.
  const files = path.join(root, "files");
  fs.mkdirSync(files);
  fs.writeFileSync(path.join(files, "Lever <img src=x onerror=window.__pd=1>.pdf"), "%PDF-1.4 lever trim\n");
  fs.writeFileSync(path.join(files, "Hinge.txt"), "ball bearing hinge\n");

  await t.test("upload two files, find one by its note", async () => {
    await lib.locator("textarea").fill("grade 1 lever");
    await lib.locator("input[type=file]").setInputFiles([
      path.join(files, "Lever <img src=x onerror=window.__pd=1>.pdf"),
      path.join(files, "Hinge.txt"),
    ]);
    await lib.getByText("2 documents added.").waitFor();
    assert.equal(await lib.locator(".pd-row").count(), 2);
    const stored = records();
    assert.deepEqual(stored.map((r) => r.note).sort(), ["grade 1 lever", "grade 1 lever"]);
    assert.deepEqual(stored.map((r) => r.by), ["Admin", "Admin"]);

    await lib.locator("input[type=search]").fill("GRADE 1");
    assert.equal(await lib.locator(".pd-row").count(), 2);
    await lib.locator("input[type=search]").fill("nothing like it");
    await lib.getByText("Nothing matches.").waitFor();
    await lib.locator("input[type=search]").fill("lever");
    assert.equal(await lib.locator(".pd-row").count(), 2, "both carry the note");
    await lib.locator("input[type=search]").fill("<img");
    assert.equal(await lib.locator(".pd-row").count(), 1);
  });

  await t.test("a name holding markup shows as text", async () => {
    const name = lib.locator(".pd-row .pd-name");
    assert.equal(await name.textContent(), "Lever <img src=x onerror=window.__pd=1>.pdf");
    assert.equal(await lib.locator(".pd-row img").count(), 0);
    assert.equal(await page.evaluate(() => window.__pd), undefined);
    assert.match(await lib.locator(".pd-row .pd-meta").textContent(), /^1 KB · [A-Z][a-z]{2} \d{1,2}, \d{4} · Admin$/);
  });

  await t.test("rename the one found", async () => {
    const answers = ["Lever trim catalog", "Grade 1 levers"];
    page.once("dialog", (d) => {
      assert.equal(d.message(), "Name of the document:");
      d.accept(answers[0]);
      page.once("dialog", (d2) => {
        assert.equal(d2.message(), "Note (what it is):");
        d2.accept(answers[1]);
      });
    });
    await lib.locator(".pd-row button[title='Change the name or note']").click();
    await lib.getByText("Saved.").waitFor();
    await lib.locator("input[type=search]").fill("");
    await lib.getByText("Lever trim catalog.pdf").waitFor();
    const rec = records().find((r) => r.ext === "pdf");
    assert.equal(rec.name, "Lever trim catalog.pdf");
    assert.equal(rec.note, "Grade 1 levers");
  });

  await t.test("take the other off the list", async () => {
    page.once("dialog", (d) => {
      assert.match(d.message(), /^Take “Hinge.txt” off this list\?/);
      assert.match(d.message(), /Quotes and surveys it is already on keep it\./);
      d.accept();
    });
    const row = lib.locator(".pd-row", { hasText: "Hinge.txt" });
    await row.locator("button[title='Take it off this list']").click();
    await lib.getByText("Taken off the list.").waitFor();
    await waitFor(async () => (await lib.locator(".pd-row").count()) === 1, 5000, "the row gone");
    const hinge = records().find((r) => r.ext === "txt");
    assert.equal(hinge.hidden, true);
    assert.ok(fs.existsSync(path.join(folder, hinge.id + ".txt")), "the content stays");
  });

  assert.deepEqual(page.errors, []);
});
