// The Customer tab's rules: inbox statuses of threads and requests, lateness by remindHrs, order,
// filters and badge, the notices, ready replies and the key issue log CSV.
const test = require("node:test");
const assert = require("node:assert/strict");
const W = require("./capprules.js");

const H = 3600000;
const NOW = Date.parse("2026-12-28T12:00:00.000Z");
const iso = (msAgo) => new Date(NOW - msAgo).toISOString();

test("a thread's status", () => {
  const cases = [
    // [stored item, thread, want, why]
    [null, { lastCustAt: iso(H) }, "new", "a customer message and no reply yet"],
    [null, { lastCustAt: iso(H), lastOfficeAt: iso(2 * H) }, "us", "wrote after our reply"],
    [null, { lastCustAt: iso(2 * H), lastOfficeAt: iso(H) }, "cust", "we answered last"],
    [{ status: "done", at: iso(3 * H) }, { lastCustAt: iso(H), lastOfficeAt: iso(2 * H) }, "us", "a customer message after the status reopens it"],
    [{ status: "done", at: iso(0) }, { lastCustAt: iso(H), lastOfficeAt: iso(2 * H) }, "done", "a status set after the message holds"],
    [{ status: "cust", at: iso(3 * H) }, { lastCustAt: iso(4 * H), lastOfficeAt: iso(5 * H) }, "cust", "not waiting: the status holds"],
    [{ status: "new", at: iso(3 * H) }, { lastCustAt: iso(H) }, "us", "a stored status that gives way makes it ours"],
    [{ status: "us", at: iso(3 * H) }, { lastCustAt: iso(H) }, "us", "us holds"],
  ];
  for (const [item, th, want, why] of cases) assert.equal(W.threadStatus(item, th), want, why);
});

test("a request's status", () => {
  const cases = [
    [null, { status: "new" }, "new"],
    [null, { status: "scheduled" }, "sched"],
    [{ status: "cust", at: iso(H) }, { status: "scheduled" }, "cust"],
    [null, { status: "done", updated: iso(H) }, "done"],
    [{ status: "us", at: iso(0) }, { status: "cancel", updated: iso(H) }, "us"],
    [{ status: "us", at: iso(2 * H) }, { status: "cancel", updated: iso(H) }, "done"],
  ];
  for (const [item, wo, want] of cases) assert.equal(W.requestStatus(item, wo), want, JSON.stringify([item, wo]));
});

test("late after remindHrs, late first then newest, filters and badge", () => {
  const overview = {
    accounts: [{ id: "a1", name: "Bell Co" }, { id: "a2", name: "Ann's Deli" }],
    threads: [
      { account: "a1", name: "Bell Co", lastCustAt: iso(5 * H), lastAt: iso(5 * H) },
      { account: "a2", name: "Ann's Deli", lastCustAt: iso(H), lastAt: iso(H) },
    ],
  };
  const orders = [
    { id: "o1", no: "101", status: "new", created: iso(10 * H), fromPortal: { account: "a2", kind: "quote", at: iso(3 * H) } },
    { id: "o2", no: "102", status: "done", updated: iso(31 * 24 * H), fromPortal: { account: "a1" } },
    { id: "o3", no: "103", status: "new", deleted: true, fromPortal: { account: "a1" } },
    { id: "o4", no: "104", status: "new" },
  ];
  const inbox = { items: { "t:a2": { status: "", assignee: "Pat", at: iso(2 * H) } }, settings: { remindHrs: 4 } };
  const items = W.inboxItems(overview, inbox, orders, NOW);
  assert.deepEqual(items.map((i) => i.key), ["t:a1", "t:a2", "r:o1"], "old done, deleted and app-less orders left out");
  assert.deepEqual(items.map((i) => i.late), [true, false, false]);
  assert.equal(items[2].name, "Ann's Deli");
  assert.deepEqual(W.badge(items), { n: 3, red: true });
  assert.equal(W.filterItems(items, "mine", "Pat").length, 1);
  assert.equal(W.filterItems(items, "mine", "").length, 0);
  const off = W.inboxItems(overview, { items: {}, settings: { remindHrs: 0 } }, orders, NOW);
  assert.equal(off.some((i) => i.late), false, "remindHrs 0: no reminders");
  const later = W.inboxItems(overview, { items: {}, settings: { remindHrs: 4 } }, orders, NOW + 2 * H);
  assert.deepEqual(later.filter((i) => i.late).map((i) => i.key), ["r:o1", "t:a1"], "both late: newest first");
});

test("only an item new or waiting on us can be late, however long it waited", () => {
  const app = { account: "a1", kind: "work", at: iso(10 * H) };
  const rows = [
    // [case, thread or work order, stored item, status, late]
    ["new request", { id: "o1", no: "101", status: "new", created: iso(10 * H), fromPortal: app }, null, "new", true],
    ["request waiting on us", { id: "o2", no: "102", status: "new", fromPortal: app }, { status: "us", at: iso(10 * H) }, "us", true],
    ["request waiting on the customer", { id: "o3", no: "103", status: "new", fromPortal: app }, { status: "cust", at: iso(10 * H) }, "cust", false],
    ["request scheduled", { id: "o4", no: "104", status: "scheduled", created: iso(10 * H), fromPortal: app }, null, "sched", false],
    ["request done", { id: "o5", no: "105", status: "done", updated: iso(10 * H), fromPortal: app }, null, "done", false],
    ["thread we answered", { account: "a1", name: "Bell Co", lastCustAt: iso(10 * H), lastOfficeAt: iso(9 * H), lastAt: iso(9 * H) }, null, "cust", false],
    ["thread marked done", { account: "a1", name: "Bell Co", lastCustAt: iso(10 * H), lastAt: iso(10 * H) }, { status: "done", at: iso(9 * H) }, "done", false],
  ];
  for (const [name, x, stored, status, late] of rows) {
    const thread = "lastCustAt" in x;
    const key = thread ? "t:" + x.account : "r:" + x.id;
    const inbox = { items: stored ? { [key]: stored } : {}, settings: { remindHrs: 4 } };
    const [it] = W.inboxItems({ accounts: [{ id: "a1", name: "Bell Co" }], threads: thread ? [x] : [] }, inbox, thread ? [] : [x], NOW);
    assert.deepEqual([it.status, it.late, it.waited >= 9 * H], [status, late, true], name);
  }
});

test("notices: new requests, the first load's late count, later each newly late item once", () => {
  const overview = { accounts: [{ id: "a1", name: "Bell Co" }], threads: [{ account: "a1", name: "Bell Co", lastCustAt: iso(5 * H), lastAt: iso(5 * H) }] };
  const inbox = { items: {}, settings: { remindHrs: 4 } };
  let items = W.inboxItems(overview, inbox, [], NOW);
  let n = W.notices(items, null, 4);
  assert.deepEqual(n.out, ["⏰ 1 customer has been waiting longer than 4 h - 💬 Customer > 📥 Inbox."]);
  const order = { id: "o9", no: "109", status: "new", created: iso(60000), fromPortal: { account: "a1", kind: "work", at: iso(60000) } };
  items = W.inboxItems(overview, inbox, [order], NOW);
  const m = W.notices(items, n.known, 4);
  assert.deepEqual(m.out, ["📥 New work request from the customer app: #109 Bell Co - 💬 Customer > 📥 Inbox."]);
  assert.deepEqual(W.notices(items, m.known, 4).out, [], "told once");
  const late = W.inboxItems(overview, inbox, [order], NOW + 5 * H);
  assert.deepEqual(W.notices(late, m.known, 4).out, ["⏰ Bell Co has been waiting 5 h - request #109 in 💬 Customer > 📥 Inbox."]);
});

test("ages, replies, polling and the key issue log", () => {
  assert.deepEqual([59 * 60000, 60 * 60000, 47 * H, 48 * H, 84 * H].map(W.ageText), ["59 min", "1 h", "47 h", "2 days", "4 days"]);
  assert.equal(W.fillReply("Thanks {name} - {name}!", "  Ann  Lee"), "Thanks Ann - Ann!");
  assert.equal(W.fillReply("Hi {NAME}, we're on it.", "Bo"), "Hi Bo, we're on it.", "any case");
  assert.equal(W.fillReply("Hi {name}, we're on it.", ""), "Hi, we're on it.", "no name leaves no blank before the comma");
  assert.equal(W.loadDue(0, 1000, false), true);
  assert.equal(W.loadDue(1000, 8999, false), false);
  assert.equal(W.loadDue(1000, 9000, false), true);
  assert.equal(W.loadDue(1000, 5000, true), true);
  const csv = W.keyLogCSV([{ at: "2026-01-02", type: "issue", symbol: "AA", keyNo: '12"3', person: "=cmd()", empId: "007", signed: true, by: "Ann" }]);
  const row = csv.split("\r\n")[1];
  assert.equal(row, '"2026-01-02","Issued","AA","=""12""""3""","\'=cmd()","","=""007""","Yes","","Ann"');
  assert.equal(W.keyLogName("Ann's Deli & Co", "2026-12-28"), "key_issue_log_Ann_s_Deli_Co_2026-12-28.csv");
});

test("picking a customer to set up, and the accounts search", () => {
  const systems = [{ id: "s1", customer: "ACME" }, { id: "s2", customer: "acme " }, { id: "s3", customer: "Bell Co" }, { id: "s4", customer: "  " },
    ...Array.from({ length: 30 }, (_, i) => ({ id: "z" + i, customer: "Zed " + String(i).padStart(2, "0") }))];
  const accounts = [{ id: "a1", name: "Acme", systemIds: ["s2"] }];
  const rows = W.customerPick(systems, accounts, "");
  assert.equal(rows.length, 25, "at most 25 rows");
  assert.deepEqual(rows.slice(0, 2), [{ id: "s2", customer: "acme", hasApp: true }, { id: "s3", customer: "Bell Co", hasApp: false }],
    "one row per name in any case, standing for the record the account lists; blank names left out");
  assert.deepEqual(W.customerPick(systems, accounts, "BELL").map((r) => r.id), ["s3"]);
  assert.deepEqual(W.customerPick(systems, [], "acme").map((r) => [r.id, r.hasApp]), [["s1", false]]);
  const accts = [{ name: "Ann's Deli" }, { name: "Bell Co" }];
  assert.deepEqual(W.accountsMatching(accts, " deli").map((a) => a.name), ["Ann's Deli"]);
  assert.equal(W.accountsMatching(accts, "").length, 2);
});
