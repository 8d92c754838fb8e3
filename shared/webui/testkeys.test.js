process.env.TZ = "America/New_York";
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const WTK = require("./testkeys.js");

const rules = JSON.parse(fs.readFileSync(path.join(__dirname, "testkeys_rules.json"), "utf8"));

// The same table the office program's C++ rules run against (desk column here).
test("test key moves of the key shop's desk", () => {
  for (const c of rules.cases) {
    const want = Object.assign({ after: c.after }, c.desk || {});
    if (c.only && c.only !== "desk") continue;
    const before = c.before === null ? undefined : JSON.parse(JSON.stringify(c.before));
    if (c.fill) {
      before.log = Array.from({ length: c.fill }, (_, i) => ({ act: "in", tech: "t" + i, at: "", order: "", by: "" }));
    }
    const frozen = JSON.stringify(before);
    const got = WTK.apply(before, Object.assign({ by: rules.by }, c.move), new Date(rules.now));
    assert.equal(JSON.stringify(before), frozen, c.name + ": the record's copy is not changed in place");
    if (want.error) {
      assert.equal(got.error, want.error, c.name);
      continue;
    }
    assert.equal(got.error, undefined, c.name);
    if (c.logLength) {
      assert.equal(got.tk.log.length, c.logLength, c.name);
      assert.equal(got.tk.log[0].tech, c.logFirstTech, c.name);
      assert.equal(got.tk.log.at(-1).tech, c.logLastTech, c.name);
    } else {
      assert.deepEqual(got.tk, want.after, c.name);
    }
  }
});

test("the reminder line", () => {
  const cases = [
    [undefined, ""],
    [{ has: false, out: { tech: "Ann" } }, ""],
    [{ has: true }, "Test keys in the key shop"],
    [{ has: true, desc: " Hook 14 - AA " }, "Test keys in the key shop - Hook 14 - AA"],
    [{ has: true, desc: "Hook 14", out: { tech: "Ann Lee", at: "2026-11-05T20:20:00.000Z", order: "" } },
      "Test keys signed out to Ann Lee since Nov 5 3:20 PM"],
    [{ has: true, out: { tech: "Bo", at: "2026-01-09T05:07:00.000Z", order: "25-1000" } },
      "Test keys signed out to Bo since Jan 9 12:07 AM (work order #25-1000)"],
  ];
  for (const [tk, want] of cases) assert.equal(WTK.line({ testKeys: tk }), want, JSON.stringify(tk));
});

test("the key shop is not a technician to sign out to", () => {
  assert.deepEqual(WTK.techsOf(["Ann", "Key shop", "key-shop", "KEYSHOP", " Key Shop ", "Keys Shopper", 3, ""]), ["Ann", "Keys Shopper"]);
});
