const test = require("node:test");
const assert = require("node:assert/strict");
const { esc, str, textOf, isObj, ymd, today, uid, requestInit, answerError } = require("./kit.js");

test("esc makes stored text safe in HTML text and attributes", () => {
  const cases = [
    ["<img src=x onerror=alert(1)>", "&lt;img src=x onerror=alert(1)&gt;"],
    [`"Bob's" & Co`, "&quot;Bob&#39;s&quot; &amp; Co"],
    [null, ""], [undefined, ""], [0, "0"], [false, "false"],
  ];
  for (const [v, want] of cases) assert.equal(esc(v), want, String(v));
});

test("stored values read as text and records only when they are", () => {
  const cases = [
    // value, str, textOf, isObj
    ["a", "a", "a", false], [5, "", "5", false], [0, "", "0", false], [null, "", "", false],
    [undefined, "", "", false], [{}, "", "", true], [[], "", "", false], [true, "", "", false],
  ];
  for (const [v, s, t, o] of cases) {
    assert.equal(str(v), s, "str " + JSON.stringify(v));
    assert.equal(textOf(v), t, "textOf " + JSON.stringify(v));
    assert.equal(isObj(v), o, "isObj " + JSON.stringify(v));
  }
});

test("days are this computer's date", () => {
  assert.equal(ymd(new Date(2025, 0, 5, 23, 59)), "2025-01-05");
  assert.equal(ymd("not a day"), "");
  assert.equal(today(new Date(2024, 11, 31)), "2024-12-31");
  const now = new Date();
  assert.equal(today(), ymd(now));
  assert.equal(today(null), ymd(now), "no day given is today");
});

test("uid is the time in base 36 and five random characters, never repeated", () => {
  const before = Date.now();
  const ids = new Set();
  for (let i = 0; i < 2000; i++) ids.add(uid());
  assert.equal(ids.size, 2000);
  for (const id of ids) {
    assert.match(id, /^[0-9a-z]+$/);
    const t = parseInt(id.slice(0, -5), 36);
    assert.ok(t >= before && t <= Date.now(), id);
  }
  // Many in one millisecond (a frozen clock): still none twice.
  const realNow = Date.now;
  Date.now = () => 1766900000000;
  try {
    const same = new Set();
    for (let i = 0; i < 20000; i++) same.add(uid());
    assert.equal(same.size, 20000);
    assert.ok([...same].every((id) => id.length === (1766900000000).toString(36).length + 5));
  } finally {
    Date.now = realNow;
  }
});

test("every request carries the guard header, a JSON body goes as JSON, given headers win", () => {
  const j = requestInit({ method: "POST", body: { a: [1] } });
  assert.equal(j.headers.get("X-WDL"), "1");
  assert.equal(j.headers.get("Content-Type"), "application/json");
  assert.equal(j.body, '{"a":[1]}');
  assert.equal(requestInit({ method: "PUT", body: [1, 2] }).body, "[1,2]");
  assert.equal(requestInit({ body: "as is" }).body, "as is");
  const get = requestInit();
  assert.equal(get.headers.get("X-WDL"), "1");
  assert.equal(get.body, undefined);

  const form = new FormData();
  form.append("f", "x");
  const f = requestInit({ method: "PUT", body: form });
  assert.equal(f.body, form, "form data is sent as it is");
  assert.equal(f.headers.get("Content-Type"), null, "the browser gives form data its type");
  assert.equal(f.headers.get("X-WDL"), "1");

  const blob = new Blob(["x"]);
  const b = requestInit({ method: "POST", body: blob, headers: { "Content-Type": "application/octet-stream" } });
  assert.equal(b.body, blob);
  assert.equal(b.headers.get("Content-Type"), "application/octet-stream");
  assert.equal(requestInit({ body: new Uint8Array([1]) }).body.length, 1, "bytes go as they are");

  const own = requestInit({ guard: "X-WCP", method: "POST", body: {}, cache: "no-store" });
  assert.equal(own.headers.get("X-WCP"), "1");
  assert.equal(own.headers.get("X-WDL"), null);
  assert.equal(own.guard, undefined, "the guard name isn't passed to fetch");
  assert.equal(own.cache, "no-store");

  const file = requestInit({ method: "PUT", body: blob, type: "" });
  assert.equal(file.headers.get("Content-Type"), null, "a file goes with the browser's type");
  assert.equal(file.type, undefined);
  assert.equal(requestInit({ method: "POST", body: blob, type: "image/png" }).headers.get("Content-Type"), "image/png");
});

test("a failed answer's sentence: its JSON error, else its text, else its status", async () => {
  const cases = [
    ['{"error":"The data folder can\'t be reached right now."}', 503, "The data folder can't be reached right now."],
    ["  Not found here \n", 404, "Not found here"],
    ['{"error":5}', 400, '{"error":5}'],
    ["", 500, "HTTP 500"],
  ];
  for (const [body, status, want] of cases) assert.equal(await answerError(new Response(body, { status })), want, body);
});
