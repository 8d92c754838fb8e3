// Customer quote links in a real browser: the setup page's card turns them on with the shop's own
// address and off again after its question, and a customer opens the public quote page (no
// security-policy violation), accepts it and gets the thank-you page.
// Env: FIELD_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { basePort, startProgram, browserFor, newPage, tempDir, waitFor } = require("./support.js");
const { violations } = require("./axe.js");

const KEY = "K1042" + "x".repeat(27);

function field(root, dataDir, quoteLinks) {
  return startProgram({
    program: process.env.FIELD_PROGRAM,
    basePort: basePort.field,
    env: { TESSARY_PROGRAMDATA: path.join(root, "programdata"), XDG_CONFIG_HOME: path.join(root, "xdg"), PATH: "/usr/bin:/bin" },
    setup(appdata) {
      fs.mkdirSync(path.join(appdata, "TessaryRovarin"), { recursive: true });
      fs.writeFileSync(path.join(appdata, "TessaryRovarin", "field.json"), JSON.stringify({ dataDir, quoteLinks }));
    },
  });
}

function writeQuote(dataDir, more) {
  fs.mkdirSync(path.join(dataDir, "zuriredu", "quotes"), { recursive: true });
  fs.writeFileSync(path.join(dataDir, "zuriredu", "quotes", "Q-26-1042.json"), JSON.stringify(Object.assign({
    id: "Q-26-1042", no: "Q-26-1042", status: "sent", name: "Rekey the clinic", title: "Rekey all doors",
    created: "2026-03-05T16:00:00Z", validUntil: "2099-12-31", cust: { name: "Oak Clinic" }, respondKey: KEY,
    lines: [{ cat: "labor", text: "Rekey labor", qty: 1, price: 9500, amount: 9500 }],
    subtotal: 9500, tax: 0, total: 9500,
  }, more)));
}

test("the setup page's card turns quote links on with an own address and off again", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-qlinks1-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  const prog = await field(root, dataDir);
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser);
  const asked = [];
  page.on("dialog", (d) => { asked.push(d.message()); d.accept(); });
  await page.goto(prog.url + "admin/", { waitUntil: "load" });
  const cardEl = page.locator("section.card", { has: page.locator("h2", { hasText: "✅ Customer quote links (Accept / Decline)" }) });
  await cardEl.waitFor();
  assert.match(await page.locator("#qlState").textContent(), /^Off\. Quote emails ask the customer to reply or call/);
  assert.match(await cardEl.textContent(), /Tailscale isn't installed on this PC/);

  await page.locator("#qlUrl").fill("  https://quotes.shop.test/ ");
  await page.locator("#qlOn").click();
  await waitFor(async () => (await page.locator("#qlState").textContent()) === "On. Customers answer at https://quotes.shop.test/",
    15000, "links on");
  assert.match(await page.locator("#qlMsg").textContent(), /Customer quote links are on - the next quote email will have Accept \/ Decline buttons\./);
  const stored = JSON.parse(fs.readFileSync(path.join(prog.appdata, "TessaryRovarin", "field.json"), "utf8"));
  assert.deepEqual(stored.quoteLinks, { on: true, url: "https://quotes.shop.test/" });
  assert.equal(await page.locator("#qlTest").isDisabled(), false);

  await page.locator("#qlOff").click();
  await waitFor(async () => /^Off\./.test(await page.locator("#qlState").textContent()), 15000, "links off");
  assert.equal(asked.length, 1);
  assert.match(asked[0], /links already sent stop working/);
  assert.deepEqual(page.errors, []);
});

test("a customer opens the quote page and accepts the quote", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-qlinks2-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  writeQuote(dataDir);
  const prog = await field(root, dataDir, { on: true, url: "https://quotes.shop.test/" });
  const browser = await browserFor(t, prog, root);
  const { page } = await newPage(browser, { width: 400, height: 800 });
  const refused = [];
  page.on("console", (m) => { if (/Content Security Policy|Refused to/i.test(m.text())) refused.push(m.text()); });
  const own = "http://127.0.0.1:" + (prog.port + 5) + "/q/Q-26-1042/" + KEY;
  await page.goto(own + "?a=accept", { waitUntil: "load" });
  assert.equal(await page.title(), "Quote Q-26-1042");
  assert.equal(await page.locator("form#accept").getAttribute("class"), "hl");

  // The browser's own checks first: a ticked box and a name are required.
  await page.getByRole("button", { name: "Accept quote" }).click();
  assert.equal(page.url(), own + "?a=accept");
  await page.getByLabel("Your name").first().fill("Dr. Gray");
  await page.getByLabel("I accept quote Q-26-1042 and authorize the work described above.").check();
  await Promise.all([page.waitForURL(own + "?done=1"), page.getByRole("button", { name: "Accept quote" }).click()]);
  assert.equal(await page.locator(".box.ok b").textContent(), "Thank you! Quote Q-26-1042 is accepted.");
  assert.equal(await page.locator("form").count(), 0);
  const q = JSON.parse(fs.readFileSync(path.join(dataDir, "zuriredu", "quotes", "Q-26-1042.json"), "utf8"));
  assert.equal(q.status, "accepted");
  assert.equal(q.online.name, "Dr. Gray");
  assert.deepEqual(refused, []);
  assert.deepEqual(page.errors, []);
});

test("the open quote page on a phone: one h1 in a main landmark, nothing wider than its card, nothing for axe", { timeout: 120000 }, async (t) => {
  const root = tempDir("field-qlinks3-");
  const dataDir = path.join(root, "data");
  fs.mkdirSync(dataDir);
  // Wide numbers: thousands of dollars in every number cell, a part number after a long description.
  writeQuote(dataDir, {
    lines: [{ cat: "part", text: "Mortise lock, satin chrome, with interchangeable core", no: "L9050-626", qty: 12.5, price: 123456, amount: 1543200 },
      { cat: "labor", text: "Install and key the locks", qty: 12, price: 15000, amount: 180000 }],
    subtotal: 1723200, taxable: true, taxRate: 0.0825, tax: 142164, total: 1865364,
  });
  const prog = await field(root, dataDir, { on: true, url: "https://quotes.shop.test/" });
  const browser = await browserFor(t, prog, root);
  const own = "http://127.0.0.1:" + (prog.port + 5) + "/q/Q-26-1042/" + KEY;
  for (const width of [360, 390]) {
    const { page } = await newPage(browser, { width, height: 800 });
    await page.goto(own, { waitUntil: "load" });
    const m = await page.evaluate(() => {
      const inside = [...document.querySelectorAll(".card")].flatMap((card) => {
        const edge = card.getBoundingClientRect().right - parseFloat(getComputedStyle(card).paddingRight);
        return [...card.querySelectorAll("table")].filter((tb) => tb.getBoundingClientRect().right > edge + 0.5).map((tb) => tb.textContent.slice(0, 40));
      });
      return { wide: document.documentElement.scrollWidth - document.documentElement.clientWidth, outside: inside,
        h1: [...document.querySelectorAll("h1")].map((h) => [h.textContent, !!h.closest("main")]), mains: document.querySelectorAll("main").length };
    });
    assert.deepEqual(m, { wide: 0, outside: [], h1: [["Quote Q-26-1042", true]], mains: 1 }, width + " px");
    assert.deepEqual(await violations(page), [], width + " px");
    // What axe leaves out: each control's edge (its border, else its fill) against its form's white.
    const faint = await page.evaluate(() => {
      const lum = (c) => {
        const [r, g, b] = c.match(/\d+(\.\d+)?/g).slice(0, 3).map((v) => Number(v) / 255).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
        return 0.2126 * r + 0.7152 * g + 0.0722 * b;
      };
      return [...document.querySelectorAll("form input:not([type=hidden]):not([type=checkbox]), form textarea, form button")].map((c) => {
        const st = getComputedStyle(c);
        const edge = parseFloat(st.borderTopWidth) > 0 ? st.borderTopColor : st.backgroundColor;
        return [c.id || c.textContent, Math.round(((1 + 0.05) / (lum(edge) + 0.05)) * 100) / 100];
      }).filter(([, ratio]) => ratio < 3);
    });
    assert.deepEqual(faint, [], width + " px: controls under 3:1");
  }
});
