const test = require("node:test");
const assert = require("node:assert/strict");
const { fmtPhone } = require("./phone.js");

test("phone numbers are written (xxx)xxx-xxxx with the extension; anything else stays as typed, trimmed", () => {
  const cases = [
    ["2105550123", "(210)555-0123"],
    ["1-210-555-0123 ext 12", "(210)555-0123 x12"],
    [" (210) 555 0123 ", "(210)555-0123"],
    ["210.555.0123 x 9", "(210)555-0123 x9"],
    ["210-555-0123 EXT. 7", "(210)555-0123 x7"],
    ["210-555-0123 extension 305", "(210)555-0123 x305"],
    ["2-210-555-0123", "2-210-555-0123"],
    ["210555012", "210555012"],
    ["Main office", "Main office"],
    ["210-555-CALL", "210-555-CALL"],
    ["  555-1234  ", "555-1234"],
    ["", ""],
    [null, ""],
  ];
  for (const [typed, want] of cases) assert.equal(fmtPhone(typed), want, String(typed));
});
