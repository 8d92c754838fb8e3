// The setup page's rules: how long ago, what a device unlocks with, the mail presets and checks.
const test = require("node:test");
const assert = require("node:assert/strict");
const { lastUsedText, unlockText, presetFor, isMsHost, mailProblem } = require("./logic.js");

test("last used", () => {
  for (const [sec, want] of [[0, "just now"], [89, "just now"], [90, "2 min ago"], [5399, "90 min ago"],
    [5400, "2 h ago"], [129599, "36 h ago"], [129600, "3/1/2026"]]) {
    assert.equal(lastUsedText(sec, "3/1/2026"), want, String(sec));
  }
});

test("unlocks with", () => {
  assert.equal(unlockText(undefined), "PIN");
  assert.equal(unlockText(["face"]), "PIN or Face ID");
  assert.equal(unlockText(["fingerprint", "face", "face"]), "PIN or fingerprint or Face ID");
});

test("mail presets and checks in order", () => {
  assert.equal(presetFor("").label, "iCloud Mail");
  assert.equal(presetFor("smtp.gmail.com").label, "Gmail / Google Workspace");
  assert.equal(presetFor("mail.example.com").label, "Other");
  assert.ok(isMsHost("SMTP.Office365.com", "Other"));
  assert.ok(isMsHost("", "Outlook / Microsoft 365"));
  assert.ok(!isMsHost("smtp.gmail.com", "Gmail / Google Workspace"));
  const base = { wantTest: false, test: "", ms: false, host: "h", user: "u", pass: "", passSet: false, signedIn: false };
  assert.equal(mailProblem({ ...base, wantTest: true, host: "" }), "Enter an address for the test.");
  assert.equal(mailProblem({ ...base, ms: true, host: " " }), "Fill in the mail server.");
  assert.equal(mailProblem({ ...base, ms: true }), "Click Sign in with Microsoft first (above).");
  assert.equal(mailProblem({ ...base, ms: true, signedIn: true }), "");
  assert.equal(mailProblem({ ...base, user: "" }), "Fill in the mail server and the sign-in email.");
  assert.equal(mailProblem(base), "Enter the app password.");
  assert.equal(mailProblem({ ...base, passSet: true }), "");
});
