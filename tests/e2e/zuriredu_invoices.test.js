// The office's invoice screens against the real dispatch program, each step read back from the
// program's files: the late list, editing, cancelling and restoring, marking sent, the paid dialog
// with a check picture and taking the payment off, a promise on the payment forecast, the statement
// PDF and an invoice e-mail queued in the outbox. A customer named like markup stays text.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");
const { png } = require("./pictures.js");

const PW = "invoices-e2e-pw";
const EVIL = "<img src=x onerror=window.__xss=1>";

function write(dataDir, rel, text) {
  fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dataDir, rel), text);
}

const order = (id, no, date, more) => ({ id, no, systemId: "acme1", status: "done", created: date, history: [],
  invoice: { no, date, tech: "Sam", lines: [{ text: "Rekey", qty: 1, price: 10000, amount: 10000, cat: "labor" }], subtotal: 10000, tax: 0, total: 10000, ...more } });

test("the office's invoice screens", { timeout: 280000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-invoices-e2e-", PW);
  const box = path.join(dataDir, "zuriredu", "mailout");
  fs.mkdirSync(box, { recursive: true });
  const status = () => write(box, "status.json", JSON.stringify({ at: new Date().toISOString(), ready: true, from: "office@shop.test", version: "1.95" }));
  status();
  const timer = setInterval(status, 5000);
  t.after(() => clearInterval(timer));
  const context = await browser.newContext({ viewport: { width: 1400, height: 900 }, timezoneId: "America/Chicago" });
  const page = await context.newPage();
  page.errors = [];
  page.on("pageerror", (e) => page.errors.push(e.message));
  await signInOffice(page, prog.url, PW);
  write(dataDir, "systems/acme1.json", JSON.stringify({ id: "acme1", customer: EVIL, custType: "Commercial", sigCard: { contact: { name: "Dana Reyes", email: "dana@acme.test" } } }));
  write(dataDir, "zuriredu/orders/wo-a.json", JSON.stringify(order("wo-a", "26-2001", "2026-11-20T16:00:00Z", { signature: { name: "Dana", at: "2026-11-20T16:00:00Z" } })));
  write(dataDir, "zuriredu/orders/wo-b.json", JSON.stringify(order("wo-b", "26-2002", "2026-11-16T16:00:00Z")));
  write(dataDir, "zuriredu/orders/wo-c.json", JSON.stringify(order("wo-c", "26-2000", "2026-11-13T16:00:00Z")));
  write(dataDir, "zuriredu/orders/wo-p.json", JSON.stringify({ ...order("wo-p", "26-1990", "2026-11-02T16:00:00Z", { sent: { at: "2026-11-02T17:00:00Z", how: "email" } }),
    systemId: "", cust: { name: "Posted Co" } }));
  write(dataDir, "zuriredu/quickbooks/results/invoice-wo-p.json", JSON.stringify({ status: "posted" }));
  write(dataDir, "zuriredu/orders/wo-e.json", JSON.stringify({ id: "wo-e", no: "26-2011", systemId: "", cust: { name: "Walk-in" }, status: "onsite", created: "2026-12-01T16:00:00Z", history: [] }));
  write(dataDir, "zuriredu/parts.json", JSON.stringify({ parts: [{ id: "p1", name: "Door closer", no: "DC-1", price: 9000 }], hidden: [], labor: [], service: [] }));
  write(dataDir, "zuriredu/orders/wo-d.json", JSON.stringify({ id: "wo-d", no: "26-2010", systemId: "acme1", status: "onsite", created: "2026-12-01T16:00:00Z", history: [] }));
  await page.reload();
  await page.waitForFunction(() => typeof orderById === "function" && orderById("wo-d"));
  const stored = (id) => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "orders", id + ".json"), "utf8"));
  const lastNote = (id) => stored(id).history.at(-1).note;
  const openWo = async (id, card = "#invCard") => {
    await page.reload();
    await page.waitForFunction((x) => typeof orderById === "function" && orderById(x), id);
    await page.evaluate((x) => openOrder(x), id);
    await page.locator(card).waitFor();
  };
  const toast = (re) => page.locator("#toasts .toast", { hasText: re }).first().waitFor({ timeout: 15000 });

  await t.test("Invoices opens on the late list, oldest first, in red", async () => {
    await page.click('#tabs [data-tab="invoices"]');
    const rows = page.locator("#invLate tr.late");
    await rows.first().waitFor();
    assert.deepEqual(await rows.evaluateAll((rs) => rs.map((r) => r.dataset.id)), ["wo-b", "wo-a"]);
    assert.match(await page.locator("#invLate h3").textContent(), /2 invoices not sent to the customer yet$/);
  });

  await t.test("an edit to quantity 1.237 saves 1.24 and notes what changed", async () => {
    await openWo("wo-a");
    await page.click("#invEdit");
    await page.locator(".inveditor .invqty").first().fill("1.237");
    await page.fill("#invNote", "Two more pins");
    await page.click("#invSave");
    await toast(/^Invoice 26-2001 saved\.$/);
    const o = stored("wo-a");
    assert.deepEqual([o.invoice.lines[0].qty, o.invoice.lines[0].amount, o.invoice.total], [1.24, 12400, 12400]);
    assert.equal(o.invoice.edited.signedTotal, 10000);
    assert.equal(lastNote("wo-a"), "Invoice 26-2001 edited: $100.00 \u2192 $124.00 - Two more pins");
    await openWo("wo-a");
    assert.match(await page.locator("#invEdited").textContent(), /Two more pins - the customer signed for \$100\.00 before the edit/);
  });

  await t.test("cancelling keeps 300 characters of the reason; restore counts it again", async () => {
    const reason = "r".repeat(399) + "!";
    page.once("dialog", (d) => d.accept(reason));
    await page.click("#invCancel");
    await toast(/^Invoice 26-2001 cancelled\.$/);
    assert.equal(stored("wo-a").invoice.void.reason.length, 300);
    assert.equal(lastNote("wo-a"), "Invoice 26-2001 ($124.00) cancelled - " + reason);
    await openWo("wo-a");
    assert.match(await page.locator("#invVoid").textContent(), /Not counted in totals\.$/);
    assert.equal(await page.locator("#paidBox").count(), 0, "a cancelled invoice has no paid box");
    page.once("dialog", (d) => d.accept());
    await page.click("#invRestore");
    await toast(/^Invoice 26-2001 restored\.$/);
    assert.equal("void" in stored("wo-a").invoice, false);
  });

  await t.test("marking sent and undoing it", async () => {
    await openWo("wo-a");
    await page.click("#invMarkSent");
    await toast(/marked as sent to the customer/);
    assert.equal(stored("wo-a").invoice.sent.how, "manual");
    await openWo("wo-a");
    assert.match(await page.locator("#invSent").textContent(), / - marked by /);
    page.once("dialog", (d) => d.accept());
    await page.click("#invUnsend");
    await waitFor(() => !("sent" in stored("wo-a").invoice), 10000, "sent removed");
    assert.equal(lastNote("wo-a"), "\u{1F4E8} Invoice 26-2001 marked as not sent yet");
  });

  await t.test("paid by check with a 4000 x 3000 picture, then taken off", async () => {
    await openWo("wo-a");
    await page.click("#paidOpen");
    await page.click('.paiddlg [data-method="check"]');
    await page.fill("#paidCheckNo", "1042");
    await page.setInputFiles("#paidPhoto", { name: "check.png", mimeType: "image/png", buffer: png(4000, 3000, [250, 250, 250, 255]) });
    await page.locator(".paiddlg", { hasText: "picture added" }).waitFor({ timeout: 20000 });
    page.once("dialog", (d) => d.dismiss());
    await page.click("#paidSave");
    await toast(/^\u{1F4B5} Invoice 26-2001 marked paid - check #1042\.$/u);
    await page.locator("#invCard .paidpill").waitFor();
    const size = await page.evaluate(async () => {
      const b = await createImageBitmap(await (await fetch("/api/invoice/checkphoto?id=wo-a")).blob());
      return [b.width, b.height];
    });
    assert.deepEqual(size, [1600, 1200]);
    await openWo("wo-a");
    page.once("dialog", (d) => d.accept("check bounced"));
    await page.click("#paidUndo");
    await toast(/^Payment taken off invoice 26-2001\. It's kept on record\.$/);
    await page.locator("#paidOpen").waitFor();
  });

  await t.test("a promise for next Friday is on that day of the payment forecast", async () => {
    await page.click('#tabs [data-tab="accounting"]');
    await page.locator('.acctnav button.on[data-page="ar"]').waitFor();
    await page.locator("#arCard .artiles").waitFor({ timeout: 15000 });
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    await page.click('#arCard [data-view="inv"]');
    assert.match(await page.locator('#arCard tr[data-id="wo-a"]').textContent(), /<img src=x onerror=/);
    await page.click('#arCard [data-promise="wo-a"]');
    const fri = page.locator(".promisedlg [data-day]", { hasText: /^Fri / });
    const day = await fri.getAttribute("data-day");
    await fri.click();
    await page.click("#promiseSave");
    await toast(/^\u{1F4C5} Invoice 26-2001 - payment expected /u);
    await page.locator('#arCard tr[data-id="wo-a"] .promisepill', { hasText: /^\u{1F4C5} Promised /u }).waitFor();
    const asOf = await page.evaluate(() => AR.asOf);
    if (day.slice(0, 7) !== asOf.slice(0, 7)) await page.click('#arCal [data-cal="next"]');
    await page.click(`#arCal td[data-cal="${day}"]`);
    await page.locator("#calField", { hasText: "26-2001" }).waitFor();
  });

  await t.test("the statement of all open invoices is one PDF", async () => {
    await page.click('#arCard [data-view="cust"]');
    await page.click('#arCard tr[data-cust="acme1"]');
    const [popup] = await Promise.all([page.waitForEvent("popup"), page.click('#arCard [data-stmt="acme1"]')]);
    assert.equal(new URL(popup.url()).pathname, "/api/ar/statement.pdf");
    await popup.close();
    const bytes = await page.evaluate(async () => Array.from(new Uint8Array(await (await fetch(arStatementURL("acme1"))).arrayBuffer())));
    const file = path.join(dataDir, "..", "statement.pdf");
    fs.writeFileSync(file, Buffer.from(bytes));
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [file]).toString())[1]);
    assert.ok(pages >= 4, "cover and three invoices: " + pages);
  });

  await t.test("making an invoice that another browser made first is refused", async () => {
    const other = await (await browser.newContext({ timezoneId: "America/Chicago" })).newPage();
    await signInOffice(other, prog.url, PW);
    await openWo("wo-d", "#invMakeCard");
    await page.click("#invMake");
    await other.waitForFunction(() => typeof orderById === "function" && orderById("wo-d"));
    await other.evaluate(() => openOrder("wo-d"));
    await other.click("#invMake");
    const fill = async (p) => {
      await p.locator(".inveditor .invtext").first().fill("Service call");
      await p.locator(".inveditor .invprice").first().fill("$1,250.00");
    };
    await fill(other);
    await other.click("#invMakeDone");
    await waitFor(() => stored("wo-d").invoice, 10000, "the other browser's invoice");
    const o = stored("wo-d");
    assert.deepEqual([o.status, o.invoice.subtotal, o.invoice.tax, o.invoice.total, o.invoice.lines.length], ["done", 125000, 10313, 135313, 1]);
    await fill(page);
    await page.click("#invMakeDone");
    await page.locator(".inveditor .msg.bad", { hasText: "This work order got invoice " + o.invoice.no + " on another computer or phone first." }).waitFor();
    assert.equal(stored("wo-d").invoice.no, o.invoice.no, "the first invoice stays");
    page.once("dialog", (d) => d.accept());
    await page.keyboard.press("Escape");
    await page.locator(".inveditor").waitFor({ state: "detached" });
    await other.close();
  });

  await t.test("typing into a new invoice while the price list arrives loses no keystroke", async () => {
    const other = await (await browser.newContext({ timezoneId: "America/Chicago" })).newPage();
    await signInOffice(other, prog.url, PW);
    await other.route("**/api/fieldparts*", async (r) => {
      await new Promise((ok) => setTimeout(ok, 1500));
      await r.continue();
    });
    const arrived = other.waitForResponse("**/api/fieldparts*");
    await other.waitForFunction(() => typeof orderById === "function" && orderById("wo-e"));
    await other.evaluate(() => openOrder("wo-e"));
    await other.click("#invMake");
    const text = other.locator('.inveditor tr[data-line="0"] .invtext');
    await text.click();
    await other.keyboard.type("Service");
    await arrived;
    await other.evaluate(() => new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 50))));
    await other.keyboard.type(" call");
    assert.equal(await text.inputValue(), "Service call");
    await other.context().close();
  });

  await t.test("a customer's invoices and the past-due line of a new order", async () => {
    await page.evaluate(() => {
      data.currentId = "acme1";
      showTab("invoices");
    });
    const card = page.locator("#custInvoices");
    await card.locator("tr.grouphead", { hasText: /^\u{1F534} Unpaid \(4\) · \$1,677\.13 owed · 3 overdue$/u }).waitFor({ timeout: 15000 });
    assert.equal(await card.locator(".custinvstatus", { hasText: "checking" }).count(), 0);
    assert.match(await card.locator("h2").textContent(), /<img src=x onerror=/);
    await page.evaluate(() => HOOKS.newCall());
    const line = page.locator("#pastDueLine");
    await line.waitFor();
    assert.match(await line.textContent(), /^\u26A0 Past due: 3 invoices · \$324\.00 - the oldest is \d+ days\. See them in Accounts receivable$/u);
    await line.locator("a").click();
    await page.locator('#arCard tr[data-cust="acme1"] + tr.ardetail').waitFor();
  });

  await t.test("an invoice's Email goes through the picker and the send window into the outbox", async () => {
    await openWo("wo-b");
    await page.click("#invMail");
    const win = page.locator("dialog.wmail");
    await win.getByRole("heading", { name: "Email invoice 26-2002" }).waitFor();
    const send = win.getByRole("button", { name: "Send" });
    await waitFor(() => send.isEnabled(), 10000, "Send enabled");
    await send.click();
    await waitFor(() => fs.readdirSync(box).some((f) => /^m[0-9]{14}[0-9a-f]{8}\.json$/.test(f)), 15000, "a mail job");
    const jobFile = fs.readdirSync(box).find((f) => /^m[0-9]{14}[0-9a-f]{8}\.json$/.test(f));
    const job = JSON.parse(fs.readFileSync(path.join(box, jobFile), "utf8"));
    assert.deepEqual([job.order, job.invoice, job.to], ["wo-b", true, ["dana@acme.test"]]);
  });
  await t.test("an invoice in the accounting program refuses corrections", async () => {
    await openWo("wo-p");
    await page.waitForFunction(() => QB.loaded);
    await page.evaluate(() => render());
    await page.locator("#invLocked").waitFor();
    assert.equal(await page.locator("#invEdit, #invCancel").count(), 0);
    await page.evaluate(() => shell.invEditor(orderById("wo-p")));
    await toast(/^This invoice is in .+ \(or waiting to post\) - corrections are made in .+\.$/);
    assert.equal(await page.locator(".inveditor").count(), 0);
  });
  await t.test("a picked description fills its price; a typed one is remembered", async () => {
    await openWo("wo-e", "#invMakeCard");
    await page.click("#invMake");
    const line = (n) => page.locator(`.inveditor tr[data-line="${n}"]`);
    await line(1).locator("select").selectOption("part");
    await line(1).locator('datalist option[value="Door closer"]').waitFor({ state: "attached" });
    await line(1).locator(".invtext").fill("Door closer");
    assert.equal(await line(1).locator(".invprice").inputValue(), "90.00");
    await line(0).locator(".invtext").fill("Paint the door");
    await line(0).locator(".invprice").fill("15");
    await page.click("#invMakeDone");
    await toast(/^\u{1F9FE} Invoice .+ saved\.$/u);
    assert.deepEqual(stored("wo-e").invoice.lines.map((l) => [l.text, l.price, l.no || ""]), [["Paint the door", 1500, ""], ["Door closer", 9000, "DC-1"]]);
    await waitFor(() => /Paint the door/.test(fs.readFileSync(path.join(dataDir, "rovarin", "tasks.json"), "utf8")), 10000, "the typed name remembered");
  });
  assert.deepEqual(page.errors, []);
});
