// Face ID / fingerprint on the phone: what the reader is called, where passkeys can work, and how
// the office's lock facts change what the phone keeps.
const test = require("node:test");
const assert = require("node:assert/strict");
const RvBio = require("./bio.js");

test("the reader's name from the browser", () => {
  const cases = [
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", "Face ID", "Face ID"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "Face ID", "Face ID"],
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8)", "fingerprint", "Fingerprint"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "face / fingerprint", "face / fingerprint"],
  ];
  for (const [ua, name, made] of cases) assert.deepEqual(RvBio.kindOf(ua), { name, made }, ua);
});

test("passkeys only on a secure host name", () => {
  const cases = [
    ["https:", "shop-pc.tail1234.ts.net", true],
    ["https:", "shop-pc.local", true],
    ["http:", "shop-pc.local", false],
    ["https:", "192.168.1.5", false],
    ["https:", "[fd00::5]", false],
    ["https:", "shop-pc", false],
  ];
  for (const [protocol, host, ok] of cases) assert.equal(RvBio.nameHost(protocol, host), ok, protocol + host);
});

test("the office's lock facts", () => {
  const key = { id: "k1" };
  const cases = [
    // [name, lock, stored, allowed, keys, forget]
    ["nothing said keeps all", {}, key, true, null, false],
    ["bio false turns it off", { bio: false }, key, false, null, false],
    ["a list with the key keeps it", { bio: true, keys: ["k0", "k1"] }, key, true, ["k0", "k1"], false],
    ["a list without it forgets it", { keys: ["k0"] }, key, true, ["k0"], true],
    ["an empty list forgets it", { keys: [] }, key, true, [], true],
    ["no stored key: nothing to forget", { keys: [] }, null, true, [], false],
  ];
  for (const [name, lock, stored, allowed, keys, forget] of cases) {
    assert.deepEqual(RvBio.takeFacts({ allowed: true, keys: null }, lock, stored), { allowed, keys, forget }, name);
  }
  assert.equal(RvBio.takeFacts({ allowed: false, keys: null }, { bio: true }, key).allowed, true, "bio true turns it on again");
});
