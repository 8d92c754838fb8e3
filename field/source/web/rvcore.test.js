// The phone app's pure rules: routes, the fingerprint, the copy kept on the phone, phone numbers,
// text search, the lock's wording and the phone's PIN copy.
const test = require("node:test");
const assert = require("node:assert/strict");
const RvCore = require("./rvcore.js");

test("hash routes", () => {
  const cases = [
    ["", "home", [], {}],
    ["#/", "home", [], {}],
    ["#/nothing/here", "home", [], {}],
    ["#/wos", "wos", [], {}],
    ["#/wo/o26-1001", "wo", ["o26-1001"], {}],
    ["#/s/ab%20c/keys/D%2F1", "s", ["ab c", "keys", "D/1"], {}],
    ["#/bt/bt1", "bt", ["bt1", "sites"], {}],
    ["#/acct", "acct", ["ar"], {}],
    ["#/q/new?sys=s1&wo=o%201", "q", ["new"], { sys: "s1", wo: "o 1" }],
    ["#/sv/v1/o/3", "sv", ["v1", "o", "3"], {}],
    ["#/nc?sv", "nc", [], { sv: "" }],
    ["#/wo/%E0%A4", "wo", ["%E0%A4"], {}],
  ];
  for (const [hash, screen, args, query] of cases) {
    assert.deepEqual(RvCore.parseRoute(hash), { screen, args, query }, hash);
  }
});

test("customer tabs: unknown or keyless tabs show the Overview", () => {
  const keyed = { keySetup: "full" }, none = { keySetup: "none" };
  assert.equal(RvCore.customerTab(keyed, "keys"), "keys");
  assert.equal(RvCore.customerTab(keyed, "bogus"), "info");
  assert.equal(RvCore.customerTab(keyed, undefined), "info");
  for (const tab of ["keys", "doors", "pinning", "records", "card"]) assert.equal(RvCore.customerTab(none, tab), "info", tab);
  assert.equal(RvCore.customerTab(none, "invoices"), "invoices");
});

test("Back: the last 60 addresses, then the survey's way up, then home", () => {
  const st = new RvCore.BackStack();
  for (let i = 0; i < 70; i++) st.push("#/wo/" + i);
  st.push("#/wo/69");
  assert.equal(st.list.length, 60);
  assert.equal(st.list[0], "#/wo/10");
  assert.equal(st.back(), "#/wo/68");
  const one = new RvCore.BackStack();
  one.push("#/");
  assert.equal(one.back(), "");
  assert.equal(RvCore.backFallback(RvCore.parseRoute("#/sv/v1/o/2")), "#/sv/v1");
  assert.equal(RvCore.backFallback(RvCore.parseRoute("#/sv/v1/report")), "#/sv/v1");
  assert.equal(RvCore.backFallback(RvCore.parseRoute("#/sv/v1")), "#/surveys");
  assert.equal(RvCore.backFallback(RvCore.parseRoute("#/wo/1")), "#/");
});

test("fingerprint: key order doesn't matter, each stamp does", () => {
  const a = { revs: { b: "2", a: "1" }, specsRev: "s", tasksRev: "t", routesRev: "r", orderRevs: { o2: "x", o1: "y" } };
  const b = { orderRevs: { o1: "y", o2: "x" }, routesRev: "r", tasksRev: "t", specsRev: "s", revs: { a: "1", b: "2" }, surveysRev: "other" };
  assert.equal(RvCore.revPrint(a), RvCore.revPrint(b));
  assert.equal(RvCore.revPrint(a), '{"a":"1","b":"2"}|s|t|r|{"o1":"y","o2":"x"}');
  for (const k of ["specsRev", "tasksRev", "routesRev"]) {
    assert.notEqual(RvCore.revPrint(a), RvCore.revPrint(Object.assign({}, a, { [k]: "new" })), k);
  }
  assert.notEqual(RvCore.revPrint(a), RvCore.revPrint(Object.assign({}, a, { orderRevs: { o1: "y" } })));
});

test("the saved copy holds no bitting", () => {
  const data = {
    tech: "Ann",
    systems: [
      { id: "man", mode: "manual", manualKeys: [{ symbol: "AA", level: "MK", parent: "A", bitting: "123456" }],
        cfg: { tmk: [1, 2], control: [3], progressions: [[1]], customProg: true, levels: 2,
          ctlKeys: [{ sym: "CTL2", bitting: "999" }] } },
      { id: "gen", cfg: { tmk: [4, 5], levels: 3 } },
      { id: "far", mode: "manual", manualKeys: [{ symbol: "X", level: "KA", bitting: "77" }], cfg: {} },
      { id: "wait", _pending: true, cfg: {} },
    ],
    orders: [{ id: "o26-1", systemId: "man" }, { id: "p123", systemId: "man" }],
  };
  const keysOf = (s) => [{ symbol: "GM", level: "GM", parent: "", bitting: "555" }];
  const copy = RvCore.stripCopy(data, RvCore.workingSystems(data, ["gen"]), keysOf);
  const text = JSON.stringify(copy);
  for (const bits of ["123456", "999", "555", "77", "tmk", "progressions", "customProg", "control\"", "manualKeys"]) {
    assert.ok(!text.includes(bits), bits + " left in " + text);
  }
  assert.deepEqual(copy.systems.map((s) => s.id), ["man", "gen", "far"], "records still waiting are not saved");
  assert.ok(copy.systems.every((s) => s._noBits));
  assert.deepEqual(copy.systems[0]._keys, [{ symbol: "AA", level: "MK", parent: "A" }]);
  assert.deepEqual(copy.systems[1]._keys, [{ symbol: "GM", level: "GM", parent: "" }]);
  assert.equal(copy.systems[2]._keys, undefined, "a system he isn't working with keeps no key list");
  assert.equal(copy.systems[0].cfg.levels, 2);
  assert.deepEqual(copy.orders.map((o) => o.id), ["o26-1"]);
  assert.equal(data.systems[0].manualKeys[0].bitting, "123456", "the live data is untouched");
});

test("phone numbers", () => {
  const cases = [
    ["5551234567", "(555)123-4567"],
    ["1-555-123-4567", "(555)123-4567"],
    ["(555) 123 4567 ext. 12", "(555)123-4567 x12"],
    ["555.123.4567 x 9", "(555)123-4567 x9"],
    ["555-123-4567 extension 305", "(555)123-4567 x305"],
    ["2-555-123-4567", "2-555-123-4567"],
    ["555-1234", "555-1234"],
    ["555-CALL-NOW", "555-CALL-NOW"],
    ["", ""],
  ];
  for (const [typed, want] of cases) assert.equal(RvCore.fmtPhone(typed), want, typed);
});

test("text search", () => {
  const cases = [
    ["Acme Lock & Safe", "  LOCK ", true],
    ["(555)123-4567", "5551234", true],
    ["O'Brien Hardware", "obrien", true],
    ["Acme", "x", false],
    ["A-1 Keys", "a", true],
    ["B-2 Door", "b 2", true],
    ["B 2", "-2", false],
    ["Acme", "!", false],
    ["anything", "", true],
  ];
  for (const [value, q, want] of cases) assert.equal(RvCore.textMatch(value, q), want, value + " / " + q);
});

test("lock time wording and a fresh return", () => {
  const cases = [[5, "a few seconds"], [10, "a few seconds"], [60, "1 minute"], [119, "1 minute"], [300, "5 minutes"], [3599, "59 minutes"], [3600, "1 hour"]];
  for (const [s, want] of cases) assert.equal(RvCore.lockTimeText(s), want, String(s));
  const away = { t: "Ann", at: 1000000, s: 60 };
  assert.equal(RvCore.awayFresh(away, "ann", 1000000 + 59999), true);
  assert.equal(RvCore.awayFresh(away, "Ann", 1000000 + 60000), false);
  assert.equal(RvCore.awayFresh(away, "Bob", 1000001), false);
  assert.equal(RvCore.awayFresh(null, "Ann", 1000001), false);
  // Coming back: locked after the lock time, only uncovered sooner or soon after the camera.
  const back = [
    [1000000, 1000000 + 59999, 60, 0, false, "sooner than the lock time"],
    [1000000, 1000000 + 60000, 60, 0, true, "the lock time"],
    [1000000, 1000000 + 5000, 5, 0, true, "a few seconds"],
    [1000000, 1000000 + 60000, 60, 1000000 + 60000 - 179999, false, "the camera opened 3 minutes ago less a moment"],
    [1000000, 1000000 + 60000, 60, 1000000 + 60000 - 180000, true, "the camera opened 3 minutes ago"],
    [0, 1000000, 60, 0, false, "never hidden while unlocked"],
  ];
  for (const [hiddenAt, now, secs, pickerAt, want, why] of back) assert.equal(RvCore.locksOnReturn(hiddenAt, now, secs, pickerAt), want, why);
});

test("the phone's PIN copy: a salted hash that only the same PIN and technician match", async () => {
  const copy = await RvCore.pinCopy(globalThis.crypto, "Ann", "2468");
  assert.equal(RvCore.unb64url(copy.s).length, 16);
  assert.equal(RvCore.unb64url(copy.h).length, 32);
  assert.ok(!JSON.stringify(copy).includes("2468"));
  assert.match(copy.h, /^[A-Za-z0-9_-]+$/);
  assert.equal(await RvCore.pinMatches(globalThis.crypto, copy, "ann", "2468"), true);
  assert.equal(await RvCore.pinMatches(globalThis.crypto, copy, "Ann", "2469"), false);
  assert.equal(await RvCore.pinMatches(globalThis.crypto, copy, "Bob", "2468"), false);
  assert.equal(await RvCore.pinMatches(globalThis.crypto, null, "Ann", "2468"), false);
  const other = await RvCore.pinCopy(globalThis.crypto, "Ann", "2468");
  assert.notEqual(other.s, copy.s, "a new salt every time");
});

test("the offline Face ID check: a good ES256 answer, and what it refuses", async () => {
  const nc = require("node:crypto");
  const host = "office.tail1234.ts.net", challenge = RvCore.b64url(nc.randomBytes(32));
  const ec = nc.generateKeyPairSync("ec", { namedCurve: "P-256" });
  const rsa = nc.generateKeyPairSync("rsa", { modulusLength: 2048 });
  const pub = (k) => k.publicKey.export({ type: "spki", format: "der" }).toString("base64");
  // An answer as a platform authenticator makes it; change picks what to spoil.
  function answer(change = {}) {
    const cd = Buffer.from(JSON.stringify({ type: change.type || "webauthn.get", challenge: change.challenge || challenge,
      origin: "https://" + host }));
    const ad = Buffer.concat([nc.createHash("sha256").update(change.host || host).digest(),
      Buffer.from([change.flags === undefined ? 0x05 : change.flags, 0, 0, 0, 7])]);
    const signed = Buffer.concat([ad, nc.createHash("sha256").update(cd).digest()]);
    const sig = nc.sign("sha256", signed, (change.signer || ec).privateKey);
    return { clientDataJSON: RvCore.b64url(cd), authenticatorData: RvCore.b64url(ad), signature: RvCore.b64url(sig) };
  }
  const key = { pub: pub(ec), alg: -7 };
  const check = (k, got) => RvCore.checkAssertion(globalThis.crypto.subtle, k, host, challenge, got);
  for (let i = 0; i < 20; i++) assert.equal(await check(key, answer()), true, "signatures of every length");
  const refused = [
    ["an RSA key", { pub: pub(rsa), alg: -257 }, answer({ signer: rsa })],
    ["a key not marked ES256", { pub: pub(ec), alg: -257 }, answer()],
    ["another type", key, answer({ type: "webauthn.create" })],
    ["another challenge", key, answer({ challenge: "abc" })],
    ["another host", key, answer({ host: "evil.example.com" })],
    ["no user verification", key, answer({ flags: 0x01 })],
    ["another key's signature", key, answer({ signer: nc.generateKeyPairSync("ec", { namedCurve: "P-256" }) })],
    ["a broken signature", key, Object.assign(answer(), { signature: "AAAA" })],
  ];
  for (const [what, k, got] of refused) assert.equal(await check(k, got), false, what);
});

test("work order statuses as the phone names them, and which are closed", () => {
  const cases = [
    ["new", "New", false], ["scheduled", "Scheduled", false], ["dispatched", "Sent to technician", false],
    ["enroute", "On the way", false], ["onsite", "On site", false], ["hold", "Needs follow-up", false],
    ["sent", "Sent to key shop", false], ["progress", "In progress", false], ["ready", "Ready for pickup / delivery", false],
    ["done", "Completed", true], ["cancel", "Cancelled", true], ["completed", "New", false], ["", "New", false],
    [undefined, "New", false], ["toString", "New", false],
  ];
  for (const [status, label, closed] of cases) {
    assert.equal(RvCore.statusLabel(status), label, String(status));
    assert.equal(RvCore.isClosed(status), closed, String(status));
  }
});

test("a customer's contact: the signature card's, else the older top-level one", () => {
  const card = { name: "Pat Lee", addr1: "12 N. Main St", addr2: "Suite 4", city: "Springfield", state: "IL", zip: "62701",
    phones: [{ type: "Office", num: "(217)555-1234" }, { type: "Mobile", num: "" }, { type: "After hours", num: " (217)555-9876 " }] };
  const older = { name: "Old Name", addr1: "9 Elm St", city: "Urbana", phone: "217-555-0100", cell: "" };
  const cases = [
    ["the card's", { sigCard: { contact: card }, contact: older }, "Pat Lee", "12 N. Main St, Suite 4, Springfield, IL, 62701",
      "12 N. Main St, Springfield", [["Office", "(217)555-1234"], ["After hours", "(217)555-9876"]]],
    ["a card without a contact", { sigCard: { notRequired: true }, contact: older }, "Old Name", "9 Elm St, Urbana", "9 Elm St, Urbana",
      [["Phone", "217-555-0100"]]],
    ["a contact that is text", { sigCard: { contact: "Old" }, contact: older }, "Old Name", "9 Elm St, Urbana", "9 Elm St, Urbana",
      [["Phone", "217-555-0100"]]],
    ["none", { customer: "Acme" }, undefined, "", "", []],
    ["no record", null, undefined, "", "", []],
  ];
  for (const [what, sys, name, full, short, phones] of cases) {
    assert.equal(RvCore.contactOf(sys).name, name, what);
    assert.equal(RvCore.contactAddress(sys), full, what);
    assert.equal(RvCore.contactAddress(sys, true), short, what);
    assert.deepEqual(RvCore.contactPhones(sys).map((p) => [p.type, p.num]), phones, what);
  }
});
