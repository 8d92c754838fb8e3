const test = require("node:test");
const assert = require("node:assert/strict");
global.MailText = require("../../../../shared/mailtext/mailtext.js");
const { etxEntry, etxReminders, ETX_KINDS, ETX_FILLS } = require("./emailtext.js");

test("a text equal to the standard one is stored empty", () => {
  const std = MailText.mailDefault("quote");
  const rows = [
    [std.subject, std.body, { subject: "", body: "" }],
    ["  " + std.subject + "\n", std.body + "\n\n", { subject: "", body: "" }],
    ["Your quote {quote #}", std.body, { subject: "Your quote {quote #}", body: "" }],
    [std.subject, "Hi {first name}", { subject: "", body: "Hi {first name}" }],
  ];
  for (const [subject, body, want] of rows) assert.deepEqual(etxEntry("quote", subject, body), want);
});

test("reminders: since and by", () => {
  const now = "2026-12-18T02:00:00.000Z";
  const on = { on: true, every: 7, for: 90, since: "2026-12-01T10:00:00.000Z", by: "Kim" };
  const rows = [
    ["turned on", { on: false, since: "", by: "" }, { on: true, every: 7, for: 90 }, { on: true, every: 7, for: 90, since: now, by: "Ann" }],
    ["first time", undefined, { on: true, every: 3, for: 0 }, { on: true, every: 3, for: 0, since: now, by: "Ann" }],
    ["stays on", on, { on: true, every: 14, for: 30 }, { on: true, every: 14, for: 30, since: on.since, by: "Kim" }],
    ["turned off", on, { on: false, every: 14, for: 30 }, { on: false, every: 14, for: 30, since: "", by: "" }],
    ["stays off", { on: false }, { on: false, every: 7, for: 90 }, { on: false, every: 7, for: 90, since: "", by: "" }],
  ];
  for (const [name, old, want, got] of rows) assert.deepEqual(etxReminders(old, want, now, "Ann"), got, name);
});

test("every fill-in offered is described", () => {
  for (const k of ETX_KINDS) for (const name of k.fills) assert.ok(ETX_FILLS[name], k.kind + ": " + name);
});
