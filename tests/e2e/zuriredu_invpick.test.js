// The office app's "Include with invoice" window against the real program: a work order with two
// job photos and a Word document. Clearing a photo asks for the rest, "Invoice only" for none, the
// Word document is offered as a download, Escape closes the window, and an order with nothing to
// include opens its PDF at once.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, dispatchWithBrowser, signInOffice } = require("./support.js");
const { png } = require("./pictures.js");

const PW = "first-start-pw";

function write(dataDir, rel, bytes) {
  const file = path.join(dataDir, rel);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
}

function invoice(no) {
  return { no, date: "2025-03-10T16:00:00Z", lines: [{ text: "Rekey", qty: 1, price: 5000, amount: 5000 }], subtotal: 5000, total: 5000 };
}

test("the attachment picker of the office app", { timeout: 150000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-invpick-", PW);
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  // The fixture goes in after the first sign-in has made the office's own files.
  const withAtts = { id: "wo-photos", no: "25-1042", invoice: invoice("25-1042"),
    docs: [{ id: "site01-dword", ext: "docx", name: "Scope <b>of</b> work.docx", type: "Contract" }] };
  write(dataDir, "zuriredu/orders/wo-photos.json", JSON.stringify(withAtts));
  write(dataDir, "zuriredu/orders/wo-plain.json", JSON.stringify({ id: "wo-plain", no: "25-1043", invoice: invoice("25-1043") }));
  write(dataDir, "documents/site01-dword.docx", "PK not really a word file");
  write(dataDir, "rovarin/jobphotos/wo-photos/photos.json",
    JSON.stringify({ photos: [{ id: "ph0001a", caption: "Front door", by: "Sam" }, { id: "ph0002b", caption: "Back door", by: "Sam" }] }));
  write(dataDir, "rovarin/jobphotos/wo-photos/ph0001a.jpg", png(40, 30, [200, 80, 40, 255]));
  write(dataDir, "rovarin/jobphotos/wo-photos/ph0002b.jpg", png(40, 30, [200, 80, 40, 255]));

  const pick = (order, action) => page.evaluate(([o, a]) => { shell.invoicePick(o, a); }, [order, action]);
  const sheet = page.locator(".invsheet");

  await t.test("clearing one photo sends the others' keys, the Word document comes as a download", async () => {
    await pick(withAtts, "pdf");
    await sheet.waitFor();
    assert.match(await sheet.locator("h3").textContent(), /^Include with invoice 25-1042\?$/);
    assert.equal(await sheet.locator("input[data-key]:checked").count(), 3);
    const go = sheet.locator("button.invgo");
    assert.equal(await go.textContent(), "\u{1F4C4} Open PDF with 3");
    assert.match(await sheet.textContent(), /can't go in a PDF/);
    assert.equal(await sheet.locator(".invgroupbox b").count(), 0, "outside text is shown as text");
    await page.waitForFunction(() => [...document.querySelectorAll(".invsheet img")].every((i) => i.naturalWidth === 40));

    await sheet.locator('input[data-key="p:ph0001a"]').uncheck();
    assert.equal(await go.textContent(), "\u{1F4C4} Open PDF with 2");
    const group = sheet.locator("input.invgroup").first();
    assert.equal(await group.evaluate((b) => b.indeterminate), true);
    const [popup] = await Promise.all([page.waitForEvent("popup"), go.click()]);
    const url = new URL(popup.url());
    assert.equal(url.pathname, "/api/invoice.pdf");
    assert.equal(url.searchParams.get("att"), "p:ph0002b,d:site01-dword");
    await popup.close();
    const notice = page.locator(".invnotice");
    await notice.waitFor();
    assert.match(await notice.textContent(), /^Not in the PDF \(can't go inside one\) - click to download: Scope <b>of<\/b> work\.docx$/);
    const link = notice.locator("a");
    assert.equal(await link.getAttribute("href"), "/api/doc?id=site01-dword&ext=docx&name=Scope%20%3Cb%3Eof%3C%2Fb%3E%20work.docx&download=1");
    const answer = await page.evaluate(async (href) => (await fetch(href)).status, await link.getAttribute("href"));
    assert.equal(answer, 200);
    await notice.click();
  });

  await t.test("a group box clears its items; Invoice only sends none; Escape cancels", async () => {
    await pick(withAtts, "print");
    await sheet.waitFor();
    await sheet.locator("input.invgroup").first().uncheck();
    await sheet.locator("input.invgroup").nth(1).uncheck();
    assert.equal(await sheet.locator("button.invgo").isDisabled(), true);
    assert.equal(await sheet.locator("button.invgo").textContent(), "\u{1F5A8} Print with 0");
    const [popup] = await Promise.all([page.waitForEvent("popup"), sheet.locator("button.invonly").click()]);
    assert.equal(new URL(popup.url()).searchParams.get("att"), null);
    await popup.close();

    await pick(withAtts, "pdf");
    await sheet.waitFor();
    await page.keyboard.press("Escape");
    await sheet.waitFor({ state: "detached" });
  });

  await t.test("with nothing to include the PDF opens at once", async () => {
    const [popup] = await Promise.all([page.waitForEvent("popup"), pick({ id: "wo-plain", invoice: { no: "25-1043" } }, "pdf")]);
    assert.equal(new URL(popup.url()).search, "?id=wo-plain");
    assert.equal(await sheet.count(), 0);
    await popup.close();
  });
  assert.deepEqual(page.errors, []);
});
