const test = require("node:test");
const assert = require("node:assert/strict");
const { esc, uid, today } = require("./core.js");

test("esc makes stored text safe in HTML text and attributes", () => {
  const cases = [
    ["<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    [`"Bob's" & Co`, "&quot;Bob&#39;s&quot; &amp; Co"],
    [null, ""],
    [undefined, ""],
    [0, "0"],
  ];
  for (const [v, want] of cases) assert.equal(esc(v), want, String(v));
});

test("uid is the time in base 36 and five random characters, never repeated", () => {
  const before = Date.now();
  const ids = new Set();
  for (let i = 0; i < 2000; i++) ids.add(uid());
  assert.equal(ids.size, 2000);
  const one = uid();
  assert.match(one, /^[0-9a-z]+$/);
  const ms = parseInt(one.slice(0, -5), 36);
  assert.ok(ms >= before && ms <= Date.now(), one);
});

test("today is this computer's date", () => {
  assert.equal(today(new Date(2025, 0, 5, 23, 59)), "2025-01-05");
  assert.equal(today(new Date(2025, 11, 31, 0, 0)), "2025-12-31");
});
