// Reading a vendor's invoice into a bill form in the signed-in office app, in a real browser
// against the real dispatch program and its text reader: the fixture invoice (drawn by the suite's
// PDF writer) fills the form and marks the fields; a large photo is sent shrunk as a JPEG.
// Env: ZURIREDU_PROGRAM (the program), AP_FIXTURES (the program that draws the fixture invoices).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { newPage, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "apscan-e2e-first";

// The width and height in a JPEG's first frame header.
function jpegSize(b) {
  for (let i = 2; i + 9 < b.length;) {
    if (b[i] !== 0xff) return null;
    const m = b[i + 1];
    const len = b.readUInt16BE(i + 2);
    if (m >= 0xc0 && m <= 0xc2) return { w: b.readUInt16BE(i + 7), h: b.readUInt16BE(i + 5) };
    i += 2 + len;
  }
  return null;
}

test("Read an invoice", { timeout: 240000 }, async (t) => {
  const { root, dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-apscan-e2e-", PW);
  const fixtures = path.join(root, "fixtures");
  execFileSync(process.env.AP_FIXTURES, [fixtures]);
  fs.mkdirSync(path.join(dataDir, "zuriredu"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "vendors.json"),
    JSON.stringify({ vendors: [{ id: "v7", name: "ACME Supply Co." }] }));
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);

  // A bill form as the bill editor lays it out, with the reading area placed in it.
  await page.evaluate(() => {
    const form = window.__form = { vendor: "", billNo: "", amount: "", date: "", terms: "due", dueDate: "", po: "", category: "",
      lastBill: () => null, vendorTerms: () => "" };
    const box = h("div", { id: "apTest", style: { position: "fixed", inset: "0", background: "#fff", zIndex: 9999, padding: "20px" } });
    document.body.appendChild(box);
    // What was typed goes into the form before a read draws the form again.
    const keep = () => box.querySelectorAll("[data-ap]").forEach((e) => { form[e.dataset.ap === "due" ? "dueDate" : e.dataset.ap] = e.value; });
    const draw = () => {
      box.replaceChildren(
        ...["vendor", "billNo", "amount", "date", "terms", "due", "po", "category"].map((k) =>
          h("input", { "data-ap": k, "aria-label": k, value: k === "due" ? form.dueDate : form[k] })),
        apReadArea(form, { isNew: true, primary: true, redraw: draw, keep }));
      apMarkGot(box, form);
    };
    draw();
  });
  await page.locator("#apTest button", { hasText: "\u{1F4C4} Read an invoice" }).waitFor();

  await t.test("the fixture invoice fills and marks the form", async () => {
    await page.fill("#apTest [data-ap=po]", "PO-777");
    await page.setInputFiles("#apTest [data-ap-file]", path.join(fixtures, "invoice.pdf"));
    await page.locator("#apTest .ap-scan-note", { hasText: "Read from the invoice" }).waitFor({ timeout: 120000 });
    const form = await page.evaluate(() => JSON.parse(JSON.stringify(window.__form)));
    assert.equal(form.vendor, "ACME Supply Co.");
    assert.equal(form.billNo, "10442");
    assert.equal(form.amount, "108.25");
    assert.equal(form.date, "2025-03-04");
    assert.equal(form.terms, "net30");
    assert.equal(form.dueDate, "", "the due date follows the terms");
    assert.equal(form.po, "PO-777", "a number typed before the read is kept");
    assert.match(form.scan, /^[a-z0-9]{20}\.pdf$/);
    const marks = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll("#apTest [data-ap]")]
      .map((e) => [e.dataset.ap, e.classList.contains("ap-guess") ? "guess" : e.classList.contains("ap-got") ? "ok" : ""])));
    assert.deepEqual(marks, { vendor: "ok", billNo: "ok", amount: "ok", date: "ok", terms: "ok", due: "guess", po: "", category: "guess" });
    const orange = await page.locator("#apTest [data-ap=due]").evaluate((e) => getComputedStyle(e).outlineColor);
    assert.equal(orange, "rgb(240, 160, 48)");
    const note = await page.locator("#apTest .ap-scan-note").innerText();
    assert.match(note, /Read from the invoice: vendor, invoice #, amount, bill date, terms, due date, category \(terms: Net 30\)/);
    await page.locator("#apTest button", { hasText: "Read another invoice" }).waitFor();
    assert.ok(fs.existsSync(path.join(dataDir, "zuriredu", "ap", "files", "_scan", form.scan)));
  });

  await t.test("a 4000 x 3000 picture goes as a 3000 x 2250 JPEG", async () => {
    let sent = null;
    await page.route("**/api/ap/scan", async (route) => {
      sent = { type: route.request().headers()["content-type"], body: route.request().postDataBuffer() };
      await route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ scan: "x.jpg", ext: "jpg", fields: {}, found: [] }) });
    });
    await page.evaluate(async () => {
      const c = document.createElement("canvas");
      c.width = 4000;
      c.height = 3000;
      c.getContext("2d").fillRect(0, 0, 10, 10);
      const blob = await new Promise((ok) => c.toBlob(ok, "image/png"));
      await apScanFile(new File([blob], "photo.png", { type: "image/png" }));
    });
    assert.equal(sent.type, "image/jpeg");
    assert.deepEqual(jpegSize(sent.body), { w: 3000, h: 2250 });
  });
  await t.test("a dropped file is read; View it opens the read scan; a voided bill only views", async () => {
    // The server's answer comes from the route above; the whole read was tested with the PDF.
    await page.evaluate(() => { window.open = (url) => { window.__opened = url; }; });
    assert.equal(await page.locator("#apTest [data-ap-file]").getAttribute("accept"), "application/pdf,.pdf,image/*");
    const zone = page.locator("#apTest [data-ap-drop]");
    const drop = await page.evaluateHandle(() => {
      const dt = new DataTransfer();
      dt.items.add(new File(["%PDF-1.4"], "dropped.pdf", { type: "application/pdf" }));
      return dt;
    });
    await zone.dispatchEvent("dragover", { dataTransfer: drop });
    assert.ok(await zone.evaluate((e) => e.classList.contains("drag")));
    await zone.dispatchEvent("drop", { dataTransfer: drop });
    await page.locator("#apTest .ap-scan-note", { hasText: "Nothing could be picked out of it" }).waitFor();
    assert.equal(await page.evaluate(() => window.__form.scan), "x.jpg");
    assert.ok(!(await page.locator("#apTest [data-ap-drop]").evaluate((e) => e.classList.contains("drag"))));
    await page.locator("#apTest button", { hasText: "View it" }).click();
    assert.equal(await page.evaluate(() => window.__opened), "/api/ap/scanfile?t=x.jpg");

    const voided = await page.evaluate(() => [{ void: true, file: "pdf", id: "b250304101112abcdef" }, { void: true }].map((form) => {
      const area = apReadArea(form, { isNew: false });
      const b = area.querySelector("button");
      if (b) b.click();
      return { buttons: [...area.querySelectorAll("button")].map((x) => x.textContent), picker: !!area.querySelector("input") };
    }));
    assert.deepEqual(voided, [{ buttons: ["\u{1F4CE} View the invoice"], picker: false }, { buttons: [], picker: false }]);
    assert.equal(await page.evaluate(() => window.__opened), "/api/ap/file?id=b250304101112abcdef");

    // A file's name and the server's sentences are shown as text, never as markup.
    const notes = await page.evaluate(() => [{ busy: "<img src=x onerror=alert(1)>.pdf" }, { fail: "<b>no</b>" }, { err: "<i>x</i>" }]
      .map((scanNote) => { const n = apScanNoteHtml({ scanNote, got: {} }); return { els: n.querySelectorAll("img, b, i").length, text: n.textContent }; }));
    assert.deepEqual(notes.map((n) => n.els), [0, 0, 0]);
    assert.match(notes[0].text, /Reading <img src=x onerror=alert\(1\)>\.pdf/);
    assert.equal(notes[1].text, "<b>no</b>");
    assert.match(notes[2].text, /^<i>x<\/i> The invoice is still saved with the bill/);

    // At a phone's width the area stays inside the screen.
    await page.setViewportSize({ width: 390, height: 844 });
    const fits = await zone.evaluate((e) => e.getBoundingClientRect().right <= window.innerWidth && e.scrollWidth <= e.clientWidth + 1);
    assert.ok(fits, "the reading area fits a phone's width");
  });

  await t.test("in the bill editor a read invoice fills the bill, which saves with its file", async () => {
    await page.setViewportSize({ width: 1400, height: 900 });
    await page.unroute("**/api/ap/scan");
    await page.evaluate(() => (document.getElementById("apTest") || { remove() {} }).remove());
    await page.evaluate(async () => {
      await apLoad(true);
      HOOKS.openBill(null);
    });
    await page.setInputFiles(".apBill [data-ap-file]", path.join(fixtures, "invoice.pdf"));
    await page.locator(".apBill .ap-scan-note", { hasText: "Read from the invoice" }).waitFor({ timeout: 120000 });
    assert.equal(await page.inputValue("#apBillVendor"), "ACME Supply Co.");
    assert.equal(await page.inputValue("#apBillAmount"), "108.25");
    assert.equal(await page.inputValue("#apBillDue"), "2025-04-03", "net 30 from the bill date");
    await page.click("#apBillSave");
    await page.locator("#toasts .toast", { hasText: /^Bill saved - ACME Supply Co\. \$108\.25.* · 📎 invoice saved with it\.$/ }).waitFor({ timeout: 15000 });
    const dir = path.join(dataDir, "zuriredu", "ap");
    const bill = fs.readdirSync(dir).filter((f) => f.endsWith(".json")).map((f) => JSON.parse(fs.readFileSync(path.join(dir, f), "utf8"))).find((b) => b.billNo === "10442");
    assert.deepEqual([bill.vendorId, bill.amount, bill.file], ["v7", 10825, "pdf"]);
    assert.ok(fs.existsSync(path.join(dir, "files", bill.id + ".pdf")), "the invoice kept with the bill");
  });
  assert.deepEqual(page.errors, []);
});
