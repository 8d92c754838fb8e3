// Settings > Vendors in real browsers against the real dispatch program: adding (and refusing a
// name twice), a formatted phone, a pay link made https and a bad one refused, removing a vendor
// that parts are bought from, and two windows editing different vendors keeping both changes.
// Env: ZURIREDU_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { newPage, waitFor, dispatchWithBrowser, signInOffice } = require("./support.js");

const PW = "vendors-e2e-first";

async function openVendors(page) {
  await page.evaluate(() => {
    ui.settingsPage = "vendors";
    showTab("settings");
  });
  await page.locator("#vdNew").waitFor();
}

test("Vendors", { timeout: 180000 }, async (t) => {
  const { dataDir, prog, browser } = await dispatchWithBrowser(t, "zuriredu-vendors-e2e-", PW);
  const file = path.join(dataDir, "zuriredu", "vendors.json");
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, JSON.stringify({
    vendors: [{ id: "v1", name: "Bolt Co" }, { id: "v2", name: "Keyway <img src=x onerror=window.__vd=1>" }],
    part: { p1: "v1", p2: "v1", p3: "v1", p4: "v2" }, key: { k1: "v1" },
  }));
  const stored = () => JSON.parse(fs.readFileSync(file, "utf8"));
  const a = (await newPage(browser)).page;
  const b = (await newPage(browser)).page;
  for (const p of [a, b]) {
    await signInOffice(p, prog.url, PW);
    await openVendors(p);
  }
  const row = (page, id, member) => page.locator(`[data-k="vd-${id}-${member}"]`);

  await t.test("adding, and a name taken in another case refused", async () => {
    await a.fill("#vdNew", "Acme Supply");
    await a.press("#vdNew", "Enter");
    await a.locator(".toast", { hasText: "Acme Supply added." }).waitFor();
    const doc = stored();
    assert.deepEqual(doc.vendors.map((v) => v.name), ["Acme Supply", "Bolt Co", "Keyway <img src=x onerror=window.__vd=1>"]);
    assert.match(doc.vendors[0].id, /^v./);
    assert.equal(doc.by, "Admin");
    await a.fill("#vdNew", "acme supply");
    await a.click("#vdAdd");
    await a.locator(".toast", { hasText: "acme supply is already a vendor." }).waitFor();
    assert.equal(stored().vendors.length, 3);
    assert.equal(await a.evaluate(() => window.__vd), undefined, "a name is shown as text");
  });

  await t.test("phone formatted, pay link made https, a bad link refused", async () => {
    await row(a, "v1", "phone").fill("512 555 0100");
    await row(a, "v1", "phone").press("Tab");
    await waitFor(() => stored().vendors.find((v) => v.id === "v1").phone === "(512) 555-0100", 5000, "the phone saved");
    assert.equal(await row(a, "v1", "phone").inputValue(), "(512) 555-0100");
    await row(a, "v1", "payUrl").fill("pay.boltco.com/bills");
    await row(a, "v1", "payUrl").press("Tab");
    await waitFor(() => stored().vendors.find((v) => v.id === "v1").payUrl === "https://pay.boltco.com/bills", 5000, "the link saved");
    const before = fs.readFileSync(file, "utf8");
    await row(a, "v1", "payUrl").fill("pay boltco");
    await row(a, "v1", "payUrl").press("Tab");
    await a.locator(".toast", { hasText: "That pay online link doesn't look right - copy it from the browser's address bar." }).waitFor();
    assert.equal(fs.readFileSync(file, "utf8"), before);
  });

  await t.test("two windows editing different vendors keep both changes", async () => {
    // b still holds the copy from before a's saves: its save is refused once and made again.
    await row(b, "v2", "contact").fill("Dee");
    await row(b, "v2", "contact").press("Tab");
    await waitFor(() => stored().vendors.find((v) => v.id === "v2").contact === "Dee", 5000, "b's change");
    await row(a, "v1", "contact").fill("Sam");
    await row(a, "v1", "contact").press("Tab");
    await waitFor(() => stored().vendors.find((v) => v.id === "v1").contact === "Sam", 5000, "a's change");
    const doc = stored();
    assert.equal(doc.vendors.find((v) => v.id === "v2").contact, "Dee");
    assert.equal(doc.vendors.find((v) => v.id === "v1").phone, "(512) 555-0100");
    assert.equal(doc.vendors.length, 3);
  });

  await t.test("removing a vendor names and clears its assignments", async () => {
    await a.evaluate(() => render());
    a.once("dialog", (d) => {
      assert.equal(d.message(),
        "Remove Bolt Co? Its 4 part(s) / key(s) go back to \"No vendor\". Purchase orders already made keep the vendor's name.");
      d.accept();
    });
    await a.click('[data-remove="v1"]');
    await a.locator(".toast", { hasText: "Bolt Co removed." }).waitFor();
    const doc = stored();
    assert.deepEqual(doc.vendors.map((v) => v.id).includes("v1"), false);
    assert.deepEqual(doc.part, { p4: "v2" });
    assert.deepEqual(doc.key, {});
    assert.deepEqual([...a.errors, ...b.errors], []);
  });
});
