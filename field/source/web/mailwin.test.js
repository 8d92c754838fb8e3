// The e-mail window's rules: what a mail link fills in, the checks before sending, and the
// sentence for a send that never reached the office.
const test = require("node:test");
const assert = require("node:assert/strict");
const M = require("./mailwin.js");

test("a mail link fills To, Subject and Message", () => {
  const cases = [
    ["mailto:bob%40cust.test?subject=Your%20survey&body=Hi+Bob%0Aline", { to: "bob@cust.test", subject: "Your survey", body: "Hi Bob\nline" }],
    ["MAILTO:a@x.test,b@x.test?Subject=x&cc=c@x.test", { to: "a@x.test,b@x.test", subject: "x", body: "" }],
    ["mailto:?body=only", { to: "", subject: "", body: "only" }],
    ["mailto:bad%E0%A4%A", { to: "bad%E0%A4%A", subject: "", body: "" }],
  ];
  for (const [href, want] of cases) assert.deepEqual(M.parseMailto(href), want, href);
});

test("checked on the phone first; no answer means no signal", () => {
  const cases = [
    [" ", "text", "Type the email address."],
    ["a@x.test", " \n\t", "Type a message."],
    ["a@x.test", "\n\nAnn", ""],
  ];
  for (const [to, body, want] of cases) assert.equal(M.checkLocal(to, body), want, JSON.stringify([to, body]));
  assert.equal(M.failText({ status: 0, message: "No connection to the office." }), "Not sent - no connection to the office. Try again when you have signal.");
  assert.equal(M.failText({ status: 502, message: "The mail server refused" }), "The mail server refused");
});
