// Settings > 📐 Specs and 💲 Pricing of the key shop desk app in a real browser against the key
// shop program: the key type a platform is invoiced at, keyways, reset, the verified mark, number
// boxes, and key type prices shared with the office's price list file.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { waitFor } = require("./support.js");
const { system, keyShop, answeredPage } = require("./keyshop.js");
const MK = require("../../shared/webui/logic.js");

const priceList = {
  parts: [], hidden: [], markup: 1.50,
  keyTypes: [
    { id: "ktstd", name: "Standard", desc: "", price: 450, no: "K-1" },
    { id: "ktres", name: "Restricted", desc: "Patented", price: null },
  ],
  defaultKeyType: "ktstd",
};

function generated(id, customer, platform) {
  const spec = MK.defaultSpecs()[platform];
  const c = MK.newConfig(spec);
  c.levels = 3;
  const draw = MK.randomTMK(c, spec, []);
  Object.assign(c, { tmk: draw.tmk, angles: draw.angles, progressions: draw.progressions });
  return system(id, customer, { platform, cfg: c, doors: [], issues: [], keyNames: {}, locked: false });
}

async function setUp(t, more) {
  const shop = await keyShop(t, Object.assign({ "zuriredu/parts.json": priceList, "systems/sys001.json": generated("sys001", "Acme", "schlage") }, more));
  const { page } = await answeredPage(shop);
  await page.goto(shop.prog.url);
  await page.waitForFunction(() => store.loaded);
  const specsFile = () => {
    try {
      return JSON.parse(fs.readFileSync(path.join(shop.dataDir, "specs.json"), "utf8"));
    } catch (e) {
      return null;
    }
  };
  const parts = () => JSON.parse(fs.readFileSync(path.join(shop.dataDir, "zuriredu", "parts.json"), "utf8"));
  shop.storedWhen = (id, ok, what) => waitFor(() => {
    try {
      return ok(JSON.parse(fs.readFileSync(path.join(shop.dataDir, "systems", id + ".json"), "utf8")));
    } catch (e) {
      return false;
    }
  }, 10000, what);
  return { shop, page, specsFile, parts };
}

async function openSpecs(page, plat) {
  await page.evaluate(() => showTab("specs"));
  await page.locator("#specPlats [data-plat=" + plat + "]").click();
  await page.locator("#specKtPick").waitFor();
}

test("specs: key type, keyways, reset, verified and number boxes", { timeout: 120000 }, async (t) => {
  const { page, specsFile, shop } = await setUp(t, { "systems/sys002.json": system("sys002", "Oak", { platform: "schlage", keyway: "ZZ9" }) });
  await openSpecs(page, "schlage");
  const options = await page.locator("#specKtPick option").allTextContents();
  assert.deepEqual(options, ["Default: Standard - $4.50 each", "Restricted (no price set)", "Standard - $4.50 each"]);

  await page.selectOption("#specKtPick", "ktres");
  await page.getByText("Schlage Classic keys are invoiced as Restricted.").waitFor();
  await waitFor(() => specsFile()?.schlage?.keyType === "ktres", 10000, "the key type saved");

  await page.fill("#specKeyways", " KW1, KW10 ,KW1");
  await page.locator("#specNotes").focus();
  await waitFor(() => JSON.stringify(specsFile()?.schlage?.keyways) === '["KW1","KW10"]', 10000, "the keyways saved");

  // The Systems form offers them, then keyways typed on other systems, then a box for another.
  await page.evaluate(() => openSystem("sys001"));
  const pick = page.locator("#fKeywaySel");
  assert.deepEqual(await pick.locator("option").allTextContents(), ["— Select —", "KW1", "KW10", "ZZ9", "Other - type it in…"]);
  assert.equal(await page.locator("#fKeyway").isVisible(), false);
  await pick.selectOption("KW10");
  await shop.storedWhen("sys001", (r) => r.keyway === "KW10", "the keyway chosen");
  await pick.selectOption({ label: "Other - type it in…" });
  await page.fill("#fKeyway", "Q7");
  await page.press("#fKeyway", "Tab");
  await shop.storedWhen("sys001", (r) => r.keyway === "Q7", "the keyway typed in");
  await page.evaluate(() => showTab("specs"));
  await page.locator("#specKtPick").waitFor();

  // A depth that is no number is refused and keeps its value; an empty one is 0.
  const depth = page.locator("[data-spec='depth.inch'][data-i='0']");
  const before = await depth.inputValue();
  await depth.fill("abc");
  await depth.press("Tab");
  await page.locator("#ktMsg.bad").waitFor();
  assert.equal(await depth.inputValue(), before);
  assert.equal(await page.evaluate(() => data.specs.schlage.depths[0].inch), Number(before));
  await depth.fill("");
  await depth.press("Tab");
  await waitFor(() => specsFile()?.schlage?.depths?.[0]?.inch === 0, 10000, "the empty depth saved as 0");

  // Reset brings the built-in numbers back and keeps the key type.
  page.refuse = false;
  await page.click("#specReset");
  assert.equal(page.dialogs.at(-1), "Reset Schlage Classic specs to the built-in values?");
  await waitFor(() => specsFile()?.schlage?.depths?.[0]?.inch === MK.defaultSpecs().schlage.depths[0].inch, 10000, "the reset saved");
  assert.equal(specsFile().schlage.keyType, "ktres");
  assert.equal(specsFile().schlage.keyways, undefined);

  // Not verified: the platform's button says so and its systems stop generating.
  await page.uncheck("#specVerified");
  await page.locator("#specPlats [data-plat=schlage]", { hasText: "Schlage Classic ⚠" }).waitFor();
  await waitFor(() => specsFile()?.schlage?.verified === false, 10000, "the mark saved");
  await page.evaluate(() => {
    data.currentId = "sys001";
    showTab("bitting");
  });
  await page.getByText('Schlage Classic specs are not marked verified. Check them in Settings > Specs and tick "Verified" first.').first().waitFor();
  assert.deepEqual(page.errors, []);
});

test("specs: a removed key type shows the pill, the default option takes it off; the shop's interactive element", { timeout: 120000 }, async (t) => {
  const specs = MK.upgradeSpecs(null);
  specs.mtli.itDefault = MK.commonElement([]);
  specs.best_a2.keyType = "ktgone";
  const locked = Object.assign(generated("sysm02", "Vault", "mtli"), { locked: true });
  const { page, specsFile, shop } = await setUp(t, { "specs.json": specs, "systems/sysm01.json": generated("sysm01", "Elm", "mtli"), "systems/sysm02.json": locked });
  await openSpecs(page, "best_a2");
  await page.getByText("the key type set before was removed in Zuriredu - using the default").waitFor();
  assert.equal(await page.locator("#specKtPick").inputValue(), "");
  await page.selectOption("#specKtPick", "ktstd");
  await waitFor(() => specsFile()?.best_a2?.keyType === "ktstd", 10000, "the new key type saved");
  assert.equal(await page.locator("#specKtGone").count(), 0);
  await page.selectOption("#specKtPick", "");
  await page.getByText("BEST SFIC (A2) keys are invoiced as the default key type.").waitFor();
  await waitFor(() => specsFile()?.best_a2 && !("keyType" in specsFile().best_a2), 10000, "the key type taken off");

  // The shop's interactive element: asked about with the systems it changes, then put on the
  // unlocked ones only.
  await page.locator("#specPlats [data-plat=mtli]").click();
  assert.equal(await page.locator("#specItNote").textContent(), "Set once for the company: every Mul-T-Lock Interactive system uses it (2 now).");
  page.refuse = false;
  await page.locator("#specItPos").selectOption("2");
  assert.equal(page.dialogs.at(-1), "Change the interactive element to Chamber 2 · Silver (Z0)?\n\n1 system(s) change.\n1 locked system(s) stay unchanged.");
  await waitFor(() => specsFile()?.mtli?.itDefault?.pos === 2, 10000, "the element saved");
  await shop.storedWhen("sysm01", (r) => r.cfg.interactive && r.cfg.interactive.pos === 2 && r.cfg.interactive.type === "S", "the element put on the open system");
  assert.equal(await page.evaluate(() => !!sysById("sysm02").cfg.interactive), false);
  await page.locator("#specItType").selectOption("B");
  await shop.storedWhen("sysm01", (r) => r.cfg.interactive.type === "B", "the new colour");
  assert.match(await page.locator("#specItNote").textContent(), /\(2 now, 1 with a different one - see each one's Bitting tab\)\.$/);
});

test("pricing: prices, a new key type, a refusal and a change from the office", { timeout: 120000 }, async (t) => {
  const { page, parts, shop } = await setUp(t);
  await page.evaluate(() => showTab("pricing"));
  await page.locator("#ktTable").waitFor();
  assert.equal(await page.locator("#ktCount").textContent(),
    "2 key types, 1 with no price. Shared with Tessary Zuriredu (Pricing > Keys) - the last price typed in either program is the one used.");
  const std = page.locator("tr[data-kt-row=ktstd]");
  assert.match(await std.textContent(), /Standard default/);
  assert.match(await std.textContent(), /\+ \d+ platforms not set \(default\)/);

  await page.fill("input[data-kt=ktres]", "$1,250.50");
  await page.press("input[data-kt=ktres]", "Enter");
  await page.getByText("Restricted keys: $1,250.50 each. Tessary Zuriredu uses this price too.").waitFor();
  assert.equal(parts().keyTypes[1].price, 125050);
  assert.equal(parts().markup, 1.5);

  // Refused in the page: the box keeps what was typed.
  await page.fill("input[data-kt=ktstd]", "-3");
  await page.press("input[data-kt=ktstd]", "Enter");
  await page.locator("#ktMsg", { hasText: "Check the price." }).waitFor();
  assert.equal(parts().keyTypes[0].price, 450);

  await page.fill("#ktNewName", "High security");
  await page.fill("#ktNewPrice", "12");
  await page.click("#ktAdd");
  await page.getByText("Added key type High security at $12.00 each.").waitFor();
  assert.deepEqual(parts().keyTypes.map((k) => [k.name, k.price]), [["Standard", 450], ["Restricted", 125050], ["High security", 1200]]);

  // Refused by the program: its words are shown.
  await page.fill("#ktNewName", " standard");
  await page.click("#ktAdd");
  await page.getByText('"standard" is already on the list.').waitFor();
  assert.equal(parts().keyTypes.length, 3);

  // The office changes a price: the next poll shows it.
  const doc = parts();
  doc.keyTypes[0].price = 999;
  fs.writeFileSync(path.join(shop.dataDir, "zuriredu", "parts.json"), JSON.stringify(doc));
  await waitFor(async () => (await page.locator("input[data-kt=ktstd]").inputValue()) === "9.99", 15000, "the office's price");
  assert.deepEqual(page.errors, []);
});
