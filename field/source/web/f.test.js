// The phone's file links: which button a document gets, what it asks /api/link for, and when a
// held link is fetched again.
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const vm = require("node:vm");
const { servedText } = require("../../../shared/webui/parts.js");

// f.js as the phone loads it (joined from its parts), with a page that has nothing on it yet.
function load() {
  const node = () => ({ appendChild() {}, set textContent(v) {} });
  const sandbox = {
    module: { exports: {} },
    document: { getElementById: node, createElement: node, title: "" },
    navigator: {},
    fetch: () => new Promise(() => {}),
    RVB: "",
  };
  vm.runInNewContext(servedText(path.join(__dirname, "f.js")), sandbox);
  return sandbox.module.exports;
}
const RvFiles = load();

test("Open for endings a phone shows, Download for the rest", () => {
  const open = ["pdf", "PDF", "jpg", "jpeg", "png", "gif", "bmp", "webp", "txt", "heic"];
  const download = ["docx", "doc", "xls", "xlsx", "tif", "rtf", "msg", "eml", "", undefined];
  for (const ext of open) assert.equal(RvFiles.docAction(ext), "open", String(ext));
  for (const ext of download) assert.equal(RvFiles.docAction(ext), "download", String(ext));
});

test("what a button asks /api/link for", () => {
  const cases = [
    [{ kind: "image", id: "abcdef-front" }, "/api/link?kind=image&id=abcdef-front&ext=jpg"],
    [{ kind: "doc", id: "abcdef-d1234", ext: "pdf", name: "Tax form.pdf" },
      "/api/link?kind=doc&id=abcdef-d1234&ext=pdf&name=Tax%20form.pdf"],
    [{ kind: "doc", id: "abcdef-d1234", ext: "docx", name: "a&b.docx" },
      "/api/link?kind=doc&id=abcdef-d1234&ext=docx&name=a%26b.docx&download=1"],
  ];
  for (const [file, want] of cases) assert.equal(RvFiles.linkPath(file), want);
});

test("a held link is used for 9 minutes, then fetched again", async () => {
  let now = 1000000;
  const asked = [];
  const links = new RvFiles.Links((p) => {
    asked.push(p);
    return Promise.resolve({ url: "/api/doc?sig=" + asked.length });
  }, () => now);
  const file = { kind: "doc", id: "abcdef-d1234", ext: "pdf" };
  const opened = [];
  const tab = (u) => { const t = { location: u }; opened.push(t); return t; };

  await links.fetch(file);  // when the card is drawn
  await links.open(file, tab, "/rv");
  assert.deepEqual(opened.map((t) => t.location), ["/rv/api/doc?sig=1"]);
  assert.equal(asked.length, 1);

  now += RvFiles.FRESH_MS - 1;
  await links.open(file, tab);
  assert.equal(asked.length, 1, "still fresh");

  now += 1;
  await links.open(file, tab);
  assert.equal(asked.length, 2, "older than 9 minutes: fetched again");
  assert.equal(opened[2].location, "/api/doc?sig=2", "the tab opened at the tap goes to the new link");
  assert.equal(links.fresh(file), "/api/doc?sig=2");
});

test("a link that can't be fetched closes the tab it opened", async () => {
  const links = new RvFiles.Links(() => Promise.reject(new Error("HTTP 401")), () => 0);
  let closed = false;
  await assert.rejects(links.open({ kind: "image", id: "abcdef-back" }, () => ({ close() { closed = true; } })));
  assert.equal(closed, true);
});
