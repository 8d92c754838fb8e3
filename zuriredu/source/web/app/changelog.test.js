const test = require("node:test");
const assert = require("node:assert/strict");
const { clPath } = require("./changelog.js");

test("change-log field paths read as a › label › b", () => {
  const cases = [
    ["taxRate", "taxRate"],
    ["users[Bob].perm.call.see", "users \u203a Bob \u203a perm \u203a call \u203a see"],
    ["[3].name", "3 \u203a name"],
    ["pins[1]", "pins \u203a 1"],
    ["a[x.y].b", "a \u203a x.y \u203a b"],
    ["", ""],
  ];
  for (const [field, want] of cases) assert.equal(clPath(field), want, field);
});
