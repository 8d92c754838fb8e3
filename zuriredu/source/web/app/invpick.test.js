const test = require("node:test");
const assert = require("node:assert/strict");
const { invPickGroups, invPickGroupState, invPickActionLabel, invPickQuery, invPdfURL, invPickUnfit, invDocIcon,
  invMailFileName } = require("./invpick.js");

const ATTS = [
  { key: "p:ph0001a", kind: "photo", name: "Job photo 1", ext: "jpg", fits: true },
  { key: "p:ph0002b", kind: "photo", name: "Job photo 2", ext: "jpg", fits: true },
  { key: "d:docword1", kind: "doc", name: "Scope & work.docx", ext: "docx", fits: false },
  { key: "d:docplan1", kind: "doc", name: "site.pdf", ext: "pdf", fits: true },
];

test("groups and their boxes", () => {
  const { photos, docs } = invPickGroups([...ATTS, null, { kind: "photo" }]);
  assert.deepEqual(photos.map((a) => a.key), ["p:ph0001a", "p:ph0002b"]);
  assert.deepEqual(docs.map((a) => a.key), ["d:docword1", "d:docplan1"]);
  assert.equal(invPickGroupState(photos, new Set(["p:ph0001a", "p:ph0002b"])), "on");
  assert.equal(invPickGroupState(photos, new Set(["p:ph0002b", "d:docplan1"])), "mixed");
  assert.equal(invPickGroupState(photos, new Set(["d:docplan1"])), "off");
  assert.deepEqual(invPickGroups(null), { photos: [], docs: [] });
});

test("what is asked of the server and what is offered for download", () => {
  assert.equal(invPickQuery([]), "");
  assert.equal(invPdfURL("wo-1", ["p:ph0002b", "d:docplan1"]), "/api/invoice.pdf?id=wo-1&att=p%3Aph0002b%2Cd%3Adocplan1");
  assert.equal(invPdfURL("wo-1", []), "/api/invoice.pdf?id=wo-1");
  assert.deepEqual(invPickUnfit(ATTS, ["d:docword1", "d:docplan1"]),
    [{ name: "Scope & work.docx", url: "/api/doc?id=docword1&ext=docx&name=Scope%20%26%20work.docx&download=1" }]);
  assert.deepEqual(invPickUnfit(ATTS, ["p:ph0001a"]), []);
});

test("labels, icons and the mailed file's name", () => {
  assert.equal(invPickActionLabel("pdf", 2), "\u{1F4C4} Open PDF with 2");
  assert.equal(invPickActionLabel("print", 0), "\u{1F5A8} Print with 0");
  const icons = [["pdf", "\u{1F4C4}"], ["JPG", "\u{1F5BC}"], ["gif", "\u{1F5BC}"], ["docx", "\u{1F4CE}"], [undefined, "\u{1F4CE}"]];
  for (const [ext, want] of icons) assert.equal(invDocIcon(ext), want, ext);
  const names = [["25-1042", "Invoice 25-1042.pdf"], ["INV7", "INV7.pdf"], ["", "Invoice.pdf"], [null, "Invoice.pdf"]];
  for (const [no, want] of names) assert.equal(invMailFileName(no), want, no);
});
