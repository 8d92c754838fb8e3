const test = require("node:test");
const assert = require("node:assert/strict");
const { sysBtId, btNorm, btGroups, btGroup } = require("./billto.js");
const { cases } = require("../../tests/fixtures/billto.cases.json");

test("bill-to id of a key system", () => {
  for (const c of cases) assert.equal(sysBtId(c.sys), c.want, c.what);
});

test("name normal form", () => {
  assert.equal(btNorm("  Big\u3000 Box\r\nStores  "), "big box stores");
  assert.equal(btNorm(undefined), "");
});

test("groups take the newest site's details and list by name", () => {
  const bt = (name, extra) => ({ thirdParty: true, billTo: { name, ...extra } });
  const systems = [
    { id: "s1", updated: "2025-01-02T00:00:00.000Z", ...bt("Zed Corp", { attn: "old" }) },
    { id: "s2", updated: "2025-03-01T00:00:00.000Z", ...bt("zed  corp", { attn: "new" }) },
    { id: "s3", updated: "2025-02-01T00:00:00.000Z", ...bt("Alpha Mgmt") },
    { id: "s4", updated: "2025-04-01T00:00:00.000Z", ...bt("Alpha Mgmt"), deleted: true },
    { id: "s5", customer: "Self billed" },
  ];
  const groups = btGroups(systems);
  assert.deepEqual(
    groups.map((g) => [g.name, g.sites.map((s) => s.id)]),
    [["Alpha Mgmt", ["s3"]], ["zed corp", ["s1", "s2"]]],
  );
  const zed = btGroup(sysBtId(systems[0]), systems);
  assert.equal(zed.billTo.attn, "new");
  assert.equal(zed.at, "2025-03-01T00:00:00.000Z");
  assert.equal(btGroup("nothere", systems), null);
});
