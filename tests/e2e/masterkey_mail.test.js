// The key shop's send dialog in a real browser against the real program: it waits for the office
// PC's sender, queues a stored document into the outbox, and runs the screen's callback once when
// it closes.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, keyShopWithBrowser } = require("./support.js");

test("the key shop's send dialog", { timeout: 120000 }, async (t) => {
  const { dataDir, prog, browser } = await keyShopWithBrowser(t, "bitwell-mail-", { env: { WDL_NO_MOBILE: "1" } });
  const box = path.join(dataDir, "zuriredu", "mailout");
  fs.mkdirSync(box, { recursive: true });
  fs.mkdirSync(path.join(dataDir, "documents"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "documents", "cust01-d0001.pdf"), "%PDF-1.4 keys");
  const { page } = await newPage(browser);
  await page.goto(prog.url);
  await page.waitForFunction(() => typeof bwMailWindow === "function");
  const win = page.locator("dialog.wmail");
  const open = () => page.evaluate(() => {
    window.__closed = 0;
    bwMailWindow({ title: "Email key record", to: "pat@x.test", subject: "Keys", body: "Attached.", sent: "The key record",
      attachments: [{ url: "/api/doc?id=cust01-d0001&ext=pdf&name=Keys.pdf", name: "Keys.pdf" }], onClose: () => window.__closed++ });
  });

  await open();
  await win.getByText(/^⚠ Tessary Rovarin 1\.91 or later isn't running on the office PC/).waitFor();
  assert.equal(await win.getByRole("button", { name: "Send" }).isDisabled(), true, "no sender: no sending");
  fs.writeFileSync(path.join(box, "status.json"), JSON.stringify({ at: new Date().toISOString(), ready: true, from: "office@shop.test" }));
  await win.getByRole("button", { name: "Check again" }).click();
  await win.getByText("Sent from office@shop.test by Tessary Rovarin on the office PC.").waitFor();
  await win.getByRole("button", { name: "Send" }).click();
  await win.getByText(/^⏳ Sending…/).waitFor();
  const job = await waitFor(() => fs.readdirSync(box).find((f) => /^m[0-9]{14}[0-9a-f]{8}\.json$/.test(f)), 10000, "the job");
  const queued = JSON.parse(fs.readFileSync(path.join(box, job), "utf8"));
  assert.equal(queued.app, "Tessary Bitwell 3.40");
  assert.equal(queued.files[0].name, "Keys.pdf");
  await win.getByRole("button", { name: "Close" }).click();
  await page.keyboard.press("Escape");
  assert.equal(await page.evaluate(() => window.__closed), 1, "the callback runs once");
  assert.equal(await win.count(), 0);

  // Left open: the accessibility check judges the dialog.
  await open();
  await win.getByText("Sent from office@shop.test by Tessary Rovarin on the office PC.").waitFor();
});
