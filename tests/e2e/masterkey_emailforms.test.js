// The key shop's Email on forms card in a real browser against the real program: the people of
// the operators file, a stored pick that left the list, and a pick that the company profile's
// fromEmail follows.
// Env: MASTERKEY_PROGRAM (the program).
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const { newPage, waitFor, keyShopWithBrowser } = require("./support.js");

test("Email on forms card", { timeout: 120000 }, async (t) => {
  const { prog, browser, settingsFile: settings } = await keyShopWithBrowser(t, "bitwell-emailforms-", {
    files: {
      "zuriredu/operators.json": { users: [
        { id: "b", name: "Bob Stone", email: "" },
        { id: "a", name: "Ann Lee", email: "ann@best.test" },
        { id: "c", name: "Cy <i>Moss</i>", email: "" },
      ] },
      "company/company.json": { name: "Best Locks", email: "office@best.test" },
    },
    settings: { docOperator: "Old Person" },
    env: { WDL_NO_MOBILE: "1" },
  });
  const { page } = await newPage(browser);
  const fromEmail = async () => (await (await fetch(prog.url + "api/company")).json()).fromEmail;
  await page.goto(prog.url);
  await page.click("#tabs [data-tab=settings]");
  const pick = page.locator("#emailFormsCard select#docEmailPick");
  await pick.waitFor();

  assert.deepEqual(await page.locator("#docEmailPick option").allTextContents(), ["\u2014 Company Info email \u2014",
    "Ann Lee \u00b7 ann@best.test", "Bob Stone (no email set)", "Cy <i>Moss</i> (no email set)", "Old Person (not on the operators list)"]);
  assert.equal(await pick.inputValue(), "Old Person");
  assert.equal(await page.textContent("#docEmailShows"), "Forms from this PC show: office@best.test (Company Info)");
  assert.match(await page.textContent("#emailFormsCard"), /the Company Info email \(office@best\.test\)\./);
  assert.equal(await page.evaluate(() => {
    const mobile = document.getElementById("mobileCard");
    return !!mobile && !!(mobile.compareDocumentPosition(document.getElementById("emailFormsCard")) & Node.DOCUMENT_POSITION_FOLLOWING);
  }), true, "the card comes under the Phones & iPads card");

  await pick.selectOption("Ann Lee");
  await page.locator("#docEmailNote", { hasText: "Forms from this PC now show ann@best.test." }).waitFor();
  assert.equal(await page.textContent("#docEmailShows"), "Forms from this PC show: ann@best.test");
  assert.equal(await fromEmail(), "ann@best.test");
  assert.equal(JSON.parse(fs.readFileSync(settings, "utf8")).docOperator, "Ann Lee");

  await page.locator("#docEmailPick").selectOption("Bob Stone");
  await page.locator("#docEmailNote", { hasText: "Forms from this PC show the Company Info email." }).waitFor();
  assert.equal(await fromEmail(), "");
  assert.equal(await page.locator("#docEmailPick option", { hasText: "not on the operators list" }).count(), 0);
  assert.deepEqual(page.errors, []);
});
