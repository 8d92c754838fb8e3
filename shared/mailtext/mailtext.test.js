"use strict";
// The web apps' e-mail texts against the case file that the server's tests read too.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const M = require("./mailtext.js");

const cases = JSON.parse(fs.readFileSync(path.join(__dirname, "testdata", "fillcases.json"), "utf8"));

test("standard texts", () => {
  assert.deepEqual(Object.keys(cases.defaults).sort(), [...M.KINDS].sort());
  for (const kind of M.KINDS) assert.deepEqual(M.mailDefault(kind), cases.defaults[kind], kind);
  assert.deepEqual(M.mailDefault("letter"), { subject: "", body: "" });
  assert.deepEqual(M.mailDefault("constructor"), { subject: "", body: "" });
});

test("fill and tidy", () => {
  for (const c of cases.fill) assert.equal(M.fillMail(c.text, c.values), c.want, c.name);
});

test("chosen and filled", () => {
  for (const c of cases.texts) {
    // The server answers {} for a texts file that isn't JSON.
    let doc = {};
    if ("raw" in c) {
      try {
        doc = JSON.parse(c.raw);
      } catch (e) {
        doc = {};
      }
    }
    if ("file" in c) doc = c.file;
    const got = M.mailText(doc, c.kind, c.values);
    if ("subject" in c) assert.equal(got.subject, c.subject, c.name);
    if ("body" in c) assert.equal(got.body, c.body, c.name);
  }
});

test("sign-off", () => {
  for (const c of cases.signature) assert.equal(M.mailSignature(c.profile || {}, c.email), c.want, c.name);
});

test("own texts", () => {
  const rows = [
    [{ quote: { subject: "Mine", body: "" } }, "quote", true],
    [{ quote: { subject: " ", body: "\n" } }, "quote", false],
    [{ quote: { subject: "", body: "Mine" } }, "invoice", false],
    [{ quote: { subject: 5, body: "Mine" } }, "quote", false],
    [{ quote: "Mine" }, "quote", false],
    [null, "quote", false],
  ];
  for (const [doc, kind, want] of rows) assert.equal(M.hasOwn(doc, kind), want, JSON.stringify(doc));
  assert.equal(M.fillMail("{constructor} {toString}", {}), "{constructor} {toString}\n");
});
