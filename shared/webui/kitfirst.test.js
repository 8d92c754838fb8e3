// Every page of the suite loads the browser kit before any other script file, since the scripts
// after it use its helpers as page globals.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { partsOf } = require("./parts.js");

const ROOT = path.join(__dirname, "../..");
const read = (rel) => fs.readFileSync(path.join(ROOT, rel), "utf8");
const firstScript = (html) => (/<script\b[^>]*\bsrc="([^"]+)"/.exec(html) || [])[1];

test("each page's first script file is the kit", () => {
  const pages = [
    ["zuriredu/source/web/index.html", "kit.js"],
    ["masterkey/source/web/index.html", "kit.js"],
    ["portal/source/web/index.html", "/kit.js"],
    ["portal/source/web/setup.html", "/kit.js"],
    ["shared/cmd/tessarysetup/web/index.html", "/kit.js"],
  ];
  for (const [page, want] of pages) assert.equal(firstScript(read(page)), want, page);
});

test("a page whose one script is joined from parts has the kit as its first part", () => {
  assert.equal(firstScript(read("field/source/admin/index.html")), "admin.js");
  const parts = partsOf(path.join(ROOT, "field/source/admin/parts.list"));
  assert.equal(path.relative(ROOT, parts[0]), path.join("shared", "webui", "kit.js"));
});

test("the phone's first script is joined with the kit first", () => {
  assert.equal(firstScript(read("field/source/web/index.html")), "f.js");
  const joined = /set\(_fw_first\s+(\S+)/.exec(read("field/source/CMakeLists.txt"));
  assert.equal(joined && joined[1], "${_fw_ui}/kit.js", "the first of the page scripts the build joins into f.js");
});

test("the office app keeps the kit for use with no connection", () => {
  assert.match(read("zuriredu/source/web/sw.js"), /"kit\.js"/);
});
