const test = require("node:test");
const assert = require("node:assert/strict");
global.uid = require("./core.js").uid;
const { newDraftKey, draftLabel, keepLocalDraft, offeredDrafts, DRAFT_LOCAL_MAX } = require("./drafts.js");

test("draft keys fit the server's key rule", () => {
  for (let i = 0; i < 50; i++) assert.match(newDraftKey(), /^d[A-Za-z0-9]{1,47}$/);
});

test("label of a call", () => {
  const cases = [
    [{ customer: " Corner Deli ", caller: "Ann", type: "Lockout" }, "Corner Deli \u00b7 Ann \u00b7 Lockout"],
    [{ caller: "Ann" }, "no customer yet \u00b7 Ann"],
    [{ customer: "  ", type: "Rekey" }, "no customer yet \u00b7 Rekey"],
    [null, "no customer yet"],
  ];
  for (const [form, want] of cases) assert.equal(draftLabel(form), want);
});

test("the browser keeps its 12 newest copies, one per key", () => {
  let list = [];
  for (let i = 0; i < 15; i++) list = keepLocalDraft(list, { key: "d" + i, savedAt: "2025-03-01T10:00:" + String(i).padStart(2, "0") + "Z" });
  list = keepLocalDraft(list, { key: "d14", savedAt: "2025-03-01T11:00:00Z", label: "again" });
  assert.equal(list.length, DRAFT_LOCAL_MAX);
  assert.deepEqual(list.slice(0, 3).map((c) => c.key), ["d14", "d13", "d12"]);
  assert.equal(list.filter((c) => c.key === "d14").length, 1);
});

test("calls in progress: the folder's drafts and the browser's newer or unsent copies", () => {
  const server = [
    { key: "dA", at: "2025-03-01T10:00:05Z", label: "A" },
    { key: "dB", at: "2025-03-01T10:00:09Z", label: "B" },
    { key: "dDone", at: "2025-03-01T10:00:01Z", label: "became an order" },
    { key: "dMine", at: "2025-03-01T10:00:02Z", label: "on screen" },
  ];
  const local = [
    { key: "dA", savedAt: "2025-03-01T10:00:07Z", label: "A newer here", synced: false },
    { key: "dB", savedAt: "2025-03-01T10:00:08Z", label: "B older here", synced: false },
    { key: "dC", savedAt: "2025-03-01T10:00:03Z", label: "never reached the folder", synced: false },
    { key: "dGone", savedAt: "2025-03-01T10:00:04Z", label: "saved, then removed elsewhere", synced: true },
  ];
  const orders = [{ id: "o1", fromDraft: "dDone" }, { id: "o2" }];
  const got = offeredDrafts(server, local, orders, "dMine");
  assert.deepEqual(got.map((d) => [d.key, d.label, d.from]), [
    ["dB", "B", "folder"],
    ["dA", "A newer here", "browser"],
    ["dC", "never reached the folder", "browser"],
  ]);
});
