// The office's send-mail window in a real browser against the real dispatch program, with the test
// playing the office PC's sender on the real outbox files: a customer's e-mail link sent and
// reported, a job the sender never picks up taken back, the purchase order window with the
// vendor's address kept, and the invoice picker's, the history card's and the survey report's
// mail queued with their PDFs.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice, fakeSender } = require("./support.js");

const PW = "mail-e2e-first";

function write(dataDir, rel, text) {
  fs.mkdirSync(path.dirname(path.join(dataDir, rel)), { recursive: true });
  fs.writeFileSync(path.join(dataDir, rel), text);
}

test("the office's send-mail window", { timeout: 280000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-mail-e2e-", PW);
  const box = path.join(dataDir, "zuriredu", "mailout");
  fs.mkdirSync(box, { recursive: true });
  const sender = fakeSender(box);
  t.after(() => clearInterval(sender.timer));
  const { page } = await newPage(browser);
  await signInOffice(page, prog.url, PW);
  write(dataDir, "systems/oak1.json", JSON.stringify({ id: "oak1", customer: "Oak Clinic", site: "East", custType: "Commercial",
    sigCard: { contact: { name: "Dana Reyes", email: "dana@oak.test" } } }));
  write(dataDir, "zuriredu/orders/wo-oak.json", JSON.stringify({ id: "wo-oak", no: "26-1042", systemId: "oak1", status: "done",
    created: "2026-03-02T15:00:00Z", invoice: { no: "26-1042", date: "2026-03-10T16:00:00Z",
      lines: [{ text: "Rekey", qty: 1, price: 5000, amount: 5000 }], subtotal: 5000, total: 5000 } }));
  write(dataDir, "zuriredu/pos/PO-26-1001.json", JSON.stringify({ id: "PO-26-1001", status: "draft", vendorId: "v1",
    created: "2026-03-05T15:00:00.000Z", lines: [{ text: "Strike plate", qty: 2 }] }));
  write(dataDir, "zuriredu/vendors.json", JSON.stringify({ vendors: [{ id: "v1", name: "Acme Supply", contact: "Lou Acme" }] }));
  await page.reload();
  await page.waitForFunction(() => typeof sysById === "function" && sysById("oak1"));
  const win = page.locator("dialog.wmail");
  const notices = page.locator("#toasts");

  await t.test("a customer's e-mail link is sent and reported", async () => {
    await page.evaluate(() => {
      const a = document.createElement("a");
      a.href = "mailto:dana@oak.test?subject=Your%20keys";
      a.id = "testMailto";
      a.textContent = "dana@oak.test";
      document.body.prepend(a);
    });
    await page.click("#testMailto");
    await win.getByText("Sent from office@shop.test by Tessary Rovarin on the office PC.").waitFor();
    assert.equal(await win.getByLabel("To").inputValue(), "dana@oak.test");
    assert.equal(await win.getByLabel("Subject").inputValue(), "Your keys");
    assert.match(await win.getByLabel("Message").inputValue(), /^\n\nYour Company Name/, "an empty body gets the sign-off");
    sender.sending = false;
    await win.getByRole("button", { name: "Send" }).click();
    await win.getByText(/^⏳ Sending… Tessary Rovarin on the office PC sends it in a few seconds/).waitFor();
    assert.equal(await win.getByRole("button", { name: "Close" }).count(), 1);
    sender.sending = true;
    await notices.getByText("\u2709\uFE0F The email sent to dana@oak.test from office@shop.test.").waitFor({ timeout: 60000 });
    assert.equal(await win.count(), 0, "the window closed once it went");
    assert.equal(sender.jobs.at(-1).subject, "Your keys");
  });

  await t.test("a job the sender never picks up is taken back", async () => {
    sender.sending = false;
    await page.evaluate(() => { WMAIL.TIMING.stillWaiting = 1000; });
    await page.evaluate(() => shell.mailWindow({ title: "Email", to: "dana@oak.test", subject: "Hi", body: "x", sent: "The note" }));
    const send = win.getByRole("button", { name: "Send" });
    await waitFor(() => send.isEnabled(), 30000, "Send enabled");
    await send.click();
    await win.getByText("Still waiting for Tessary Rovarin on the office PC to pick it up.").waitFor({ timeout: 60000 });
    await win.getByRole("button", { name: "Don't send it" }).click();
    await win.getByText("Not sent: Cancelled.").waitFor({ timeout: 60000 });
    assert.equal(await win.getByLabel("To").isEditable(), true, "the window unlocked");
    await win.getByRole("button", { name: "Cancel" }).click();
    sender.sending = true;
  });

  await t.test("a refusal shows the program's sentence", async () => {
    await page.evaluate(() => shell.mailWindow({ title: "Email", to: "x@y", subject: "Hi", body: "x" }));
    const send = win.getByRole("button", { name: "Send" });
    await waitFor(() => send.isEnabled(), 30000, "Send enabled");
    await send.click();
    await win.getByText("\"x@y\" isn't an email address.").waitFor();
    await win.getByLabel("To").fill("");
    await send.click();
    await win.getByText("Type the email address.").waitFor();
    await win.getByRole("button", { name: "Cancel" }).click();
  });

  await t.test("the purchase order window sends a draft and keeps the vendor's address", async () => {
    await page.evaluate(() => shell.poMailWindow({ id: "PO-26-1001", status: "draft", vendorId: "v1", lines: [{ text: "Strike plate", qty: 2 }] }));
    await win.getByRole("heading", { name: "\u2709\uFE0F Email PO-26-1001 to Acme Supply" }).waitFor();
    await win.getByText("Sent from office@shop.test by Tessary Rovarin on the office PC - the same account as the technicians' invoices.").waitFor();
    assert.match(await win.getByLabel("Subject").inputValue(), /^Purchase order PO-26-1001 from /);
    assert.equal(await win.getByLabel("Save this address as Acme Supply's email").isChecked(), true);
    await win.getByText("This purchase order is marked ordered once the email has gone.").waitFor();
    await win.getByLabel("To").fill("parts@acme.test");
    await win.getByRole("button", { name: "Send" }).click();
    await notices.getByText("\u2709\uFE0F PO-26-1001 emailed to parts@acme.test from office@shop.test. Marked as ordered.").waitFor({ timeout: 60000 });
    const job = sender.jobs.at(-1);
    assert.equal(job.kind, "po");
    assert.equal(job.files[0].name, "PO-26-1001.pdf");
    assert.equal(fs.readFileSync(path.join(box, job.files[0].file)).subarray(0, 5).toString(), "%PDF-");
    await waitFor(() => JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu/vendors.json"), "utf8")).vendors[0].email === "parts@acme.test",
      10000, "the vendor's address saved");
  });

  const sendOpen = async () => {
    const send = win.getByRole("button", { name: "Send" });
    await waitFor(() => send.isEnabled(), 30000, "Send enabled");
    const before = sender.jobs.length;
    await send.click();
    await waitFor(() => sender.jobs.length > before, 60000, "the job queued");
    return sender.jobs.at(-1);
  };

  await t.test("the invoice picker's mail queues the invoice PDF", async () => {
    await page.evaluate(() => shell.invoicePick(orderById("wo-oak"), "mail"));
    await win.getByRole("heading", { name: "Email invoice 26-1042" }).waitFor();
    assert.equal(await win.getByLabel("To").inputValue(), "dana@oak.test");
    assert.match(await win.getByLabel("Subject").inputValue(), /^Invoice 26-1042 from /);
    const job = await sendOpen();
    assert.equal(job.order, "wo-oak");
    assert.equal(job.invoice, true);
    assert.equal(job.note, "Invoice 26-1042");
    assert.equal(job.files[0].name, "Invoice 26-1042.pdf");
    assert.equal(fs.readFileSync(path.join(box, job.files[0].file)).subarray(0, 5).toString(), "%PDF-");
    await notices.getByText(/^✉️ Invoice 26-1042 sent to dana@oak\.test/).waitFor({ timeout: 60000 });
  });

  await t.test("the history card's and the survey report's mail", async () => {
    await page.evaluate(() => openCustomer("oak1"));
    await page.getByRole("button", { name: "\u2709\uFE0F Email to customer" }).click();
    await win.getByRole("heading", { name: "Email work order history" }).waitFor();
    const hist = await sendOpen();
    assert.match(hist.files[0].name, /^Work order history - Oak Clinic - /);
    assert.equal(fs.readFileSync(path.join(box, hist.files[0].file)).subarray(0, 5).toString(), "%PDF-");
    await notices.getByText(/^✉️ The work order history sent to dana@oak\.test/).waitFor({ timeout: 60000 });

    write(dataDir, "rovarin/surveys/svoak000001.json", JSON.stringify({ id: "svoak000001", created: "2026-03-04T09:15:00-06:00",
      status: "done", title: "", systemId: "oak1", customer: { name: "Oak Clinic" }, openings: [{ id: "op1", door: "101" }], plans: [] }));
    await page.evaluate(() => surveyReport("email", { id: "svoak000001", systemId: "oak1", customer: "Oak Clinic", email: "dana@oak.test",
      created: "2026-03-04T09:15:00-06:00", doors: 1, plans: [], prodDocs: [] }));
    await win.getByRole("heading", { name: "Email survey report" }).waitFor();
    const survey = await sendOpen();
    assert.equal(survey.files[0].name, "Door and lock survey - Oak Clinic.pdf");
    await notices.getByText(/^✉️ Survey report sent to dana@oak\.test/).waitFor({ timeout: 60000 });
    await waitFor(() => (JSON.parse(fs.readFileSync(path.join(dataDir, "rovarin/surveys/svoak000001.json"), "utf8")).emailed || []).length === 1,
      10000, "the survey noted as e-mailed");
  });

  // Left open: the accessibility check judges the window.
  await t.test("a customer with a separate bill-to offers both addresses", async () => {
    const customer = { thirdParty: true, customer: "Oak Clinic", site: "East", billTo: { name: "Oak Health", email: "ap@oakhealth.test" },
      sigCard: { contact: { email: "dana@oak.test" } } };
    await page.evaluate((c) => shell.mailWindow({ title: "Email invoice", system: c, subject: "Hi", body: "x" }), customer);
    const send = win.getByRole("button", { name: "Send" });
    await waitFor(() => send.isEnabled(), 30000, "Send enabled");
    await send.click();
    await win.getByText("Pick who gets it - Bill to, Job site or Both.").waitFor();
    await win.getByRole("button", { name: "Both" }).click();
    assert.equal(await win.getByLabel("To").inputValue(), "ap@oakhealth.test, dana@oak.test");
    await win.getByRole("button", { name: "Job site" }).click();
    assert.equal(await win.getByLabel("To").inputValue(), "dana@oak.test");
    assert.deepEqual(page.errors, []);
  });
});
