const test = require("node:test");
const assert = require("node:assert/strict");
const g = require("./gmap.js");

// A window with just the device storage and a clock the test moves.
function fakeWin(stored, { failWrites } = {}) {
  const items = new Map(stored === undefined ? [] : [["wmMapsSt", stored]]);
  return {
    items,
    localStorage: {
      getItem: (k) => (items.has(k) ? items.get(k) : null),
      setItem: (k, v) => {
        if (failWrites) throw new Error("QuotaExceededError");
        items.set(k, v);
      },
    },
  };
}

const GOOGLE = { active: "google", picture: "google", browserKey: "k1", traffic: true, browserKeySet: true };

test("settings answers: only objects with a non-empty active are taken", async () => {
  const cases = [
    ["error object", { error: "signin" }],
    ["empty active", { active: "", picture: "osm" }],
    ["active not text", { active: 1 }],
    ["array", [GOOGLE]],
    ["null", null],
    ["text", "google"],
  ];
  for (const [what, ans] of cases) {
    let t = 0;
    const win = fakeWin(JSON.stringify({ active: "osm", picture: "osm", browserKey: "" }));
    const w = g.createWMAP(win, () => t);
    t = 1000;
    await w.prime(() => GOOGLE);
    t = 100000; // stale again, so the next prime asks
    const got = await w.prime(() => ans);
    assert.equal(got.active, "google", what);
    assert.equal(w.st.browserKey, "k1", what);
  }
});

test("the device copy holds the three members, the key as empty text when missing", async () => {
  const win = fakeWin();
  const w = g.createWMAP(win, () => 5);
  await w.prime(() => ({ active: "google", picture: "osm", traffic: false, extra: "x" }));
  assert.deepEqual(JSON.parse(win.items.get("wmMapsSt")), { active: "google", picture: "osm", browserKey: "" });
  assert.equal(w.google(), true);
  assert.throws(() => {
    "use strict";
    w.st.active = "osm";
  });
});

test("a stored copy that doesn't read counts as none", () => {
  const cases = [
    ["not JSON", "{", null],
    ["null", "null", null],
    ["array", "[1]", null],
    ["no active", JSON.stringify({ picture: "google", browserKey: "k" }), null],
    ["google", JSON.stringify({ active: "google", picture: "google" }), { active: "google", picture: "google", browserKey: "" }],
  ];
  for (const [what, text, want] of cases) {
    const w = g.createWMAP(fakeWin(text));
    assert.deepEqual(w.st === null ? null : { ...w.st }, want, what);
    assert.equal(w.google(), !!want, what);
  }
});

test("prime asks the server at most once a minute and keeps the last settings when it can't", async () => {
  let t = 0;
  let asked = 0;
  let answer = GOOGLE;
  const ask = () => {
    asked++;
    if (answer instanceof Error) return Promise.reject(answer);
    return answer;
  };
  // Stored on the device: used offline, but never taken as fresh, even at clock zero.
  const w = g.createWMAP(fakeWin(JSON.stringify({ active: "osm", picture: "osm" })), () => t);
  const steps = [
    // [clock, server answer, times asked so far, active given]
    [0, GOOGLE, 1, "google"],
    [59999, { active: "osm", picture: "osm" }, 1, "google"],
    [60000, { active: "osm", picture: "osm" }, 2, "osm"],
    [130000, new Error("offline"), 3, "osm"],
    [130001, GOOGLE, 4, "google"], // a failed ask doesn't count as fresh
  ];
  for (const [clock, ans, wantAsked, wantActive] of steps) {
    t = clock;
    answer = ans;
    const s = await w.prime(ask);
    assert.equal(asked, wantAsked, "asked at " + clock);
    assert.equal(s.active, wantActive, "active at " + clock);
  }
});

test("a storage that refuses writes still takes the settings", async () => {
  const w = g.createWMAP(fakeWin(undefined, { failWrites: true }), () => 1);
  assert.equal((await w.prime(() => GOOGLE)).active, "google");
  assert.equal(w.google(), true);
});

test("Google only with its picture chosen, a browser key and no refusal", () => {
  const cases = [
    [null, false, false],
    [{ active: "google", picture: "osm", browserKey: "k" }, false, false],
    [{ active: "google", picture: "google", browserKey: "" }, false, false],
    [{ active: "google", picture: "google", browserKey: "k" }, true, false],
    [{ active: "google", picture: "google", browserKey: "k" }, false, true],
  ];
  for (const [st, refused, want] of cases) assert.equal(g.wantGoogle(st, refused), want, JSON.stringify([st, refused]));
});

test("the bootstrap address carries the key encoded", () => {
  assert.equal(
    g.googleURL("a b&c=d"),
    "https://maps.googleapis.com/maps/api/js?key=a%20b%26c%3Dd&v=weekly&loading=async&callback=__wmGmReady",
  );
});

test("tooltips become plain title text", () => {
  const cases = [
    ["<b>#12</b> Smith", "#12 Smith"],
    ['<img src=x onerror="alert(1)">Stop 1', "Stop 1"],
    ["Smith &amp; Sons &lt;Ltd&gt;", "Smith & Sons <Ltd>"],
    ["&#39;A&#x27; &bogus; &#0;", "'A' &bogus;"],
    ["a < b", "a < b"],
    ["  two\n lines ", "two lines"],
    [null, ""],
    [42, "42"],
  ];
  for (const [tip, want] of cases) assert.equal(g.plainTitle(tip), want, String(tip));
});

test("line styles on Google", () => {
  const cases = [
    ["solid defaults", {}, { strokeColor: "#1b6fd8", strokeWeight: 3, strokeOpacity: 1 }],
    ["solid given", { color: "#c00", weight: 5, opacity: 0.4 }, { strokeColor: "#c00", strokeWeight: 5, strokeOpacity: 0.4 }],
    [
      "dashed",
      { color: "#c00", weight: 4, opacity: 0.5, dashArray: "6 8" },
      { strokeOpacity: 0, icons: [{ icon: { path: "M 0,-1 0,1", strokeOpacity: 0.5, strokeColor: "#c00", scale: 2.5 }, offset: "0", repeat: "14px" }] },
    ],
    [
      "dashed defaults",
      { dashArray: "4" },
      { strokeOpacity: 0, icons: [{ icon: { path: "M 0,-1 0,1", strokeOpacity: 1, strokeColor: "#1b6fd8", scale: 3 / 1.6 }, offset: "0", repeat: "14px" }] },
    ],
  ];
  for (const [what, opts, want] of cases) assert.deepEqual(g.lineStyle(opts), want, what);
});

test("marker boxes, fit padding and Google's classes", () => {
  const pins = [
    [undefined, undefined, { cls: "wm-gpin", w: 20, h: 20, ax: 10, ay: 10, z: 100 }],
    [{ className: "pin emerg", iconSize: [28, 36], iconAnchor: [14, 36] }, { zIndexOffset: 500 }, { cls: "pin emerg wm-gpin", w: 28, h: 36, ax: 14, ay: 36, z: 150 }],
    [{ iconSize: [30, 10] }, {}, { cls: "wm-gpin", w: 30, h: 10, ax: 15, ay: 5, z: 100 }],
  ];
  for (const [icon, opts, want] of pins) assert.deepEqual(g.pinBox(icon, opts), want, JSON.stringify(icon));
  const pads = [[undefined, 20], [{}, 20], [{ padding: [30, 40] }, 30], [{ padding: [0, 0] }, 0], [{ padding: 12 }, 12], [{ padding: ["x"] }, 20]];
  for (const [opts, want] of pads) assert.equal(g.padOf(opts), want, JSON.stringify(opts));
  assert.equal(g.withoutGm("route-map gm-style gm-control-active leaflet"), "route-map leaflet");
});
