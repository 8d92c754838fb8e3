const test = require("node:test");
const assert = require("node:assert/strict");
const MK = require("../../../../shared/webui/logic.js");
const N = require("./newsys.js");

test("the duplicate question", () => {
  const on = (id, customer, site, addr1, more) => ({ id, customer, site, sigCard: { contact: { addr1 } }, ...more });
  const systems = [
    on("a", "Acme", "Plant", "123 N Main St."),
    on("b", " ACME ", "plant ", "123 North Main Street", { keySetup: "none" }),
    on("e", "Acme", "Office", ""),
    on("c", "Acme", "Office", "123 N Main St."),
    on("d", "Acme", "Plant", "9 Oak Ave", { deleted: true }),
  ];
  const cases = [
    ["another street asks nothing", "Acme", "Plant", "500 Elm Street", ""],
    ["same street written out asks", "acme", "Plant", "123 North Main Street",
      '"acme" is already on file 2 times:\n\n  Acme - Plant\n  ACME - plant (customer only)\n\nAdd another customer with the same name anyway?'],
    ["no street typed asks", "Acme", "Office", "", '"Acme" is already on file 2 times:\n\n  Acme - Office\n  Acme - Office\n\nAdd another customer with the same name anyway?'],
    ["another site asks nothing", "Acme", "Depot", "", ""],
  ];
  for (const [name, cust, site, street, want] of cases) assert.equal(N.duplicateQuestion(cust, site, street, systems), want, name);
});

test("new records", () => {
  const specs = MK.defaultSpecs();
  const now = new Date("2026-05-01T10:00:00.000Z");
  const unset = N.newSystemRecord({ customer: " Acme ", site: "HQ", platform: "", specs, systems: [], now });
  assert.equal(unset.platform, MK.UNSET_PLATFORM);
  assert.deepEqual([unset.customer, unset.mode, unset.keySetup, unset.cfg.tmk.length], ["Acme", "manual", "pending", 0]);
  assert.deepEqual(unset.fromZuriredu, { at: now.toISOString(), by: "Tessary Bitwell", order: null, platformKnown: false });
  const only = N.newCustomerOnly({ customer: "Repairs", specs, now });
  assert.deepEqual([only.keySetup, only.fromZuriredu.customerOnly, only.mode], ["none", true, "manual"]);
  const byHand = N.newSystemRecord({ customer: "Old keys", platform: "schlage", manual: true, specs, now });
  assert.deepEqual([byHand.platform, byHand.mode, byHand.cfg.tmk.length, byHand.keySetup], ["schlage", "manual", 0, undefined]);
  const gen = N.newSystemRecord({ customer: "Tower", platform: "schlage", pins: 5, levels: 2, specs, systems: [], now });
  assert.deepEqual([gen.mode, gen.cfg.levels, gen.cfg.pins, gen.cfg.tmk.length], [undefined, 2, 5, 5]);
  assert.equal(MK.generate(gen.cfg, specs.schlage).errors.length, 0);
});

test("a copy leaves what belongs to the original", () => {
  const s = { id: "orig", customer: "Acme", regNo: "R1", issues: [{ id: "i" }], sigCard: { contact: { name: "Pat" } }, docs: [{ id: "d" }],
    locked: true, testKeys: { has: true }, locId: "L1", cfg: { tmk: [1, 2] } };
  const c = N.duplicateSystem(s, new Date("2026-05-01T10:00:00.000Z"));
  assert.notEqual(c.id, "orig");
  assert.deepEqual([c.customer, c.regNo, c.issues, c.sigCard, c.docs, c.locked, c.created, c.testKeys, c.locId, c.cfg.tmk],
    ["Acme (copy)", "", [], {}, [], false, "2026-05-01T10:00:00.000Z", undefined, undefined, [1, 2]]);
});

test("which documents can be attached", () => {
  const MB = 1024 * 1024;
  const cases = [
    ["deed.PDF", 5 * MB, ""],
    ["scan.heic", 100 * MB, ""],
    ["big.pdf", 120 * MB, "big.pdf is larger than 100 MB"],
    ["setup.exe", 10, "setup.exe: this file type can't be attached (use PDF, Word, Excel, a picture or an email file)"],
    ["pdf", 10, "pdf: this file type can't be attached (use PDF, Word, Excel, a picture or an email file)"],
  ];
  for (const [name, size, want] of cases) assert.equal(N.docProblem(name, size), want, name);
});

test("document ids are ones the document store takes", () => {
  const cases = [["Lobby_1-B", /^lobby1b-d[a-z0-9]{14,}$/], ["ab", /^ab0000-d[a-z0-9]{14,}$/], ["x".repeat(50), /^x{40}-d[a-z0-9]{14,}$/]];
  for (const [id, want] of cases) assert.match(N.docIdFor(id), want, id);
  assert.notEqual(N.docIdFor("abcdef"), N.docIdFor("abcdef"));
});
