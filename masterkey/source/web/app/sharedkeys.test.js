// Shared master key systems: the master of a Registration #, attaching, and Bill To companies.
const test = require("node:test");
const assert = require("node:assert/strict");
const MK = require("../../../../shared/webui/logic.js");
const S = require("./sharedkeys.js");
const F = require("./sysfind.js");

const specs = MK.defaultSpecs();
const master = () => ({
  id: "m", customer: "Acme", site: "HQ", regNo: "AB12", platform: "schlage", keyway: "C", mode: "manual", cfg: {},
  manualKeys: [{ symbol: "A", level: "GM", parent: "", bitting: [2, 4, 4, 2, 4, 4] }, { symbol: "AA", level: "MK", parent: "A", bitting: [2, 4, 6, 2, 4, 4] }],
  doors: [{ id: "d1", door: "101", symbol: "AA" }], issues: [{ symbol: "AA", qty: 1 }], keyNames: { AA: { name: "Lobby" } }, symbolAlias: { AA: "LB" },
  thirdParty: true, billTo: { name: "Props Inc", attn: "Kim", phone: "555-1000", addr1: "9 Bay Rd" }, billToId: "bt7",
  sigCard: { contact: { name: "Lee", addr1: "1 Main St" }, names: ["Lee"], front: "f.png" }, docs: [{ id: "doc1" }],
});

test("the master of a Registration #", () => {
  const exp = { id: "x", regNo: "AB12", expands: { id: "m" } };
  const waiting = { id: "w", regNo: "ab 12", keySetup: "pending" };
  const only = { id: "c", regNo: "AB12", keySetup: "none" };
  const site = { id: "s", regNo: "AB12", keySys: "m" };
  const m = master();
  assert.equal(F.masterByRegNo("ab 12", null, [exp, waiting, only, site, m]), m, "the first with keys set up");
  assert.equal(F.masterByRegNo("AB12", null, [exp, waiting, only]), waiting, "else the first");
  assert.equal(F.masterByRegNo("AB12", m, [m, exp]), undefined, "expansions are not masters");
  assert.equal(F.masterByRegNo(" ", null, [m]), undefined);
});

test("who can be attached, and who holds a job site's keys", () => {
  const m = master();
  assert.equal(S.canAttach({ id: "n", keySetup: "pending" }, [m]), true);
  assert.equal(S.canAttach({ id: "n", keySetup: "pending", issues: [{ symbol: "A" }] }, [m]), false, "waiting, but with key records");
  assert.equal(S.canAttach({ id: "n", mode: "manual", manualKeys: [], issues: [{ symbol: "AA" }] }, [m]), false, "its own key records");
  assert.equal(S.canAttach({ id: "n", keySetup: "pending" }, [m, { id: "j", keySys: "n" }]), false, "its own job sites");
  const attached = { id: "a", keySys: "m" };
  const onAttached = { id: "b", keySys: "a" };
  assert.equal(S.holderOf(onAttached, [m, attached, onAttached]), onAttached, "a keySys at an attached record holds its own keys");
  assert.equal(S.holderOf(attached, [m, attached]), m);
  const site = S.attachSite({ id: "n", keySetup: "pending", regNo: "ab 12", fromZuriredu: { customerOnly: true } }, m, specs, "2026-01-01T00:00:00Z");
  assert.deepEqual([site.keySys, site.regNo, site.platform, site.billTo.name, site.billToId, site.keyAttached.to, site.fromZuriredu.customerOnly, site.keySetup],
    ["m", "AB12", "schlage", "Props Inc", "bt7", "m", undefined, undefined]);
  // The site's card merged into the master's: what the master lacks, nothing of what it has.
  m.sigCard = { front: "m-front", notes: "master's" };
  const before = m.updated;
  S.attachSite({ id: "n2", sigCard: { front: "n-front", back: "n-back", backAt: "t2", authorized: "Ann\nBob", notes: "site's", date: "2026-01-02" } }, m, specs, "2026-01-03T00:00:00Z");
  assert.deepEqual(m.sigCard, { front: "m-front", notes: "master's", back: "n-back", backAt: "t2", authorized: "Ann\nBob", date: "2026-01-02" });
  assert.notEqual(m.updated, before, "the master is marked changed");
});

test("keys moved to a Bill To company and back come back without site marks and the company goes", () => {
  const m = master();
  const other = { id: "j2", customer: "Acme", site: "Depot", keySys: "m" };
  const before = JSON.parse(JSON.stringify(m));
  const systems = [m, other];
  const orders = [];
  const { company: c, changed } = S.moveToBillTo(m, " Props Inc ", systems, specs, { now: "2026-01-01T00:00:00Z", newId: () => "co" });
  systems.unshift(c);
  assert.deepEqual([c.btCo, c.customer, c.btInfo.name, c.doors[0].site, c.issues[0].site, c.btFrom.from, c.docs], [true, "Props Inc", "Props Inc", "m", "m", "m", undefined]);
  assert.deepEqual([m.keySys, other.keySys, m.doors.length, m.manualKeys.length, m.keyAttached.to, m.keyNames], ["co", "co", 0, 0, "co", undefined]);
  assert.ok(changed.includes(m) && changed.includes(other));
  orders.push({ id: "wo1", systemId: "co" });
  const back = S.moveBack(c, systems, orders);
  assert.equal(back.removed, c);
  for (const k of ["manualKeys", "doors", "issues", "keyNames", "symbolAlias", "platform", "regNo", "mode"]) assert.deepEqual(m[k], before[k], k);
  assert.deepEqual([m.keySys, m.keyAttached, other.keySys, orders[0].systemId], [undefined, undefined, "m", "m"]);
});

test("a job site's ticked keys", () => {
  const keys = [{ symbol: "A" }, { symbol: "AA" }, { symbol: "AB" }];
  assert.deepEqual(S.siteKeys({ id: "s" }, keys), keys, "none picked: every key");
  assert.deepEqual(S.siteKeys({ id: "s", siteKeys: [] }, keys), [], "untick all: none");
  assert.deepEqual(S.tickedList(["ab", "A", "ZZ", "A"], keys), ["A", "AB"]);
});

test("a job site's control keys", () => {
  const ctls = [{ sym: "CTRL", main: true }, { sym: "CTRL-A" }, { sym: "CTRL-B" }];
  const syms = (site) => S.siteCtls(site, ctls).map((k) => k.sym);
  const cases = [
    ["none picked: every control key", { id: "s" }, ["CTRL", "CTRL-A", "CTRL-B"]],
    ["null counts as none picked", { id: "s", siteCtl: null }, ["CTRL", "CTRL-A", "CTRL-B"]],
    ["untick all: none", { id: "s", siteCtl: [] }, []],
    ["the engine's order, whatever the ticking order", { id: "s", siteCtl: ["CTRL-B", "ctrl"] }, ["CTRL", "CTRL-B"]],
    ["a removed control key drops out", { id: "s", siteCtl: ["CTRL-Z", "CTRL-A"] }, ["CTRL-A"]],
    ["older records: one text", { id: "s", siteCtl: "CTRL-A, CTRL" }, ["CTRL", "CTRL-A"]],
    ["older records: an emptied text is none", { id: "s", siteCtl: "" }, []],
  ];
  for (const [name, site, want] of cases) assert.deepEqual(syms(site), want, name);
  assert.deepEqual(S.tickedList(["ctrl-b", "CTRL", "CTRL-Z", "CTRL"], ctls, (k) => k.sym), ["CTRL", "CTRL-B"], "stored in the engine's order");
});

test("typing a Registration # on a record", () => {
  const m = master();
  const m2 = Object.assign(master(), { id: "m2", regNo: "CD 34" });
  const site = { id: "j", regNo: "AB12", keySys: "m" };
  const fresh = { id: "f", regNo: "", keySetup: "pending" };
  const used = { id: "u", regNo: "", mode: "manual", manualKeys: [], issues: [{ symbol: "A" }] };
  const systems = [m, m2, site, fresh, used];
  const cases = [
    [site, "ab 12", "same", undefined], [site, "cd34", "move", "m2"], [site, "ZZ1", "takeoff", undefined],
    [fresh, "ab 12", "offer", "m"], [used, "AB12", "warn", "m"], [fresh, "NEW9", "store", undefined],
  ];
  for (const [rec, typed, kind, to] of cases) {
    const p = S.regNoPlan(rec, typed, systems);
    assert.deepEqual([p.kind, p.master && p.master.id], [kind, to], rec.id + " " + typed);
  }
});
