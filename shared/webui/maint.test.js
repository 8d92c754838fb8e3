// The maintenance report screen's rules: the start values from the server's answer, the e-mail
// texts, the single choices of kind and class, the send check and the GSA look-up.
// The shop's zone, where a plain day read as UTC midnight would fall on the day before.
process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
const MR = require("./maint.js");

const R = MR.rules;
const INFO = { orderNo: "25-1000", invoiceNo: "", customer: "GSA Region 7", tech: "Ann", gsa: "G-77", org: "Acme Locks", email: "site@gov.test" };

test("the form starts from the saved report, else from the facts on file", () => {
  const cases = [
    { name: "no report: one empty lock, the order's technician and number", ans: { report: null, info: INFO }, me: "Bob",
      want: { items: [R.blankItem()], tech: "Ann", gsa: "G-77", org: "Acme Locks", notes: "" } },
    { name: "no technician on the order: the person using the app", ans: { info: { org: "Acme Locks" } }, me: "Bob",
      want: { items: [R.blankItem()], tech: "Bob", gsa: "", org: "Acme Locks", notes: "" } },
    { name: "a saved report: its locks with missing keys filled, its own names", me: "Bob",
      ans: { info: INFO, report: { items: [{ mfr: "Kaba Mas", kind: "container", class: "5" }], tech: "Cy", gsa: "", org: "", notes: "n" } },
      want: { items: [Object.assign(R.blankItem(), { mfr: "Kaba Mas", kind: "container", class: "5" })], tech: "Cy", gsa: "", org: "Acme Locks", notes: "n" } },
    { name: "a saved report with no lock gets one", ans: { info: INFO, report: { items: [], tech: "Cy" } }, me: "",
      want: { items: [R.blankItem()], tech: "Cy", gsa: "", org: "Acme Locks", notes: "" } },
  ];
  for (const c of cases) assert.deepEqual(R.startForm(c.ans, c.me), c.want, c.name);
  assert.deepEqual(Object.keys(R.blankItem()), ["mfr", "type", "serial", "location", "kind", "class", "problems", "maint"]);
});

test("the e-mail starts with the customer's address unless the Bill to must be picked, and empty texts get the plain wording", () => {
  const mail = { subject: "S", body: "B" };
  assert.deepEqual(R.startMail({ info: INFO, mail }), { to: "site@gov.test", subject: "S", body: "B" });
  const choices = [{ label: "Bill to", email: "ap@x.test" }, { label: "Job site", email: "site@gov.test" }];
  assert.equal(R.startMail({ info: Object.assign({}, INFO, { emailChoices: choices }), mail }).to, "");

  const cases = [
    [{ invoiceNo: "" }, "", "Maintenance report - GSA Region 7 - Work order 25-1000",
      "Hello,\n\nAttached is the maintenance report for the work we did.\n\nThank you,\nAcme Locks"],
    [{ invoiceNo: "25-1001" }, "Field Org", "Maintenance report - GSA Region 7 - Invoice 25-1001",
      "Hello,\n\nAttached is the maintenance report for the work we did (invoice 25-1001).\n\nThank you,\nField Org"],
  ];
  for (const [extra, org, subject, body] of cases) {
    assert.deepEqual(R.fillMail({ to: "t", subject: "", body: "" }, Object.assign({}, INFO, extra), org), { to: "t", subject, body });
  }
  assert.deepEqual(R.fillMail({ to: "", subject: "Mine", body: "Typed" }, INFO, ""), { to: "", subject: "Mine", body: "Typed" }, "typed texts stay");
});

test("kind and class each act as one choice", () => {
  // Each step: [box, value, ticked] → the lock's kind and class after it.
  const steps = [
    [["kind", "container", true], "container", ""],
    [["class", "4", true], "container", "4"],
    [["class", "6", true], "container", "6"],
    [["class", "6", false], "container", ""],
    [["class", "2", true], "container", "2"],
    [["kind", "door", true], "door", ""],
    [["kind", "container", false], "door", ""],
    [["kind", "container", true], "container", ""],
    [["class", "3", true], "container", "3"],
    [["kind", "container", false], "", ""],
  ];
  const it = R.blankItem();
  steps.forEach(([[box, v, on], kind, cls], n) => {
    if (box === "kind") R.setKind(it, v, on);
    else R.setClass(it, v, on);
    assert.deepEqual([it.kind, it.class], [kind, cls], "step " + (n + 1));
  });
});

test("sending needs a saved form and an address; the GSA number is found by the trimmed lower-case name", () => {
  const cases = [
    [true, "a@x.test", false, "Save the report first - then send it."],
    [false, "  ", true, "Pick who gets it - Bill to, Job site or Both."],
    [false, "", false, "Type the customer's email address."],
    [false, "a@x.test", true, ""],
  ];
  for (const [changed, to, choices, want] of cases) assert.equal(R.sendCheck(changed, to, choices), want, JSON.stringify([changed, to, choices]));

  const list = { "ann lee": { name: "Ann Lee", gsa: "G-1" }, bob: { name: "Bob", gsa: " " } };
  assert.deepEqual(["  Ann LEE ", "Bob", "Cy", ""].map((n) => R.gsaFor(list, n)), ["G-1", "", "", ""]);
  assert.equal(R.gsaFor(null, "Ann Lee"), "");
});

test("a government job: the order's own customer type first, else its key system's or the call type", () => {
  const cases = [
    [{ custType: "Government" }, { custType: "Commercial" }, true],
    [{ custType: "Commercial" }, { custType: "Government" }, false],
    [{ custType: "Commercial", type: "Government" }, null, false],
    [{}, { custType: "Government" }, true],
    [{ type: "Government" }, null, true],
    [{ type: "Lockout" }, { custType: "Residential" }, false],
  ];
  for (const [o, sys, want] of cases) assert.equal(MR.govJob(o, sys), want, JSON.stringify([o, sys]));
});

test("the date of the work is the invoice date, else said to come from it", () => {
  const day = R.longDate("2026-03-10");
  assert.match(day, /2026/);
  assert.match(day, /10/, "a plain day is that day, not the one before");
  assert.equal(R.dateLine({ invoiceDate: "2026-03-10" }, null), day + " (the invoice date)");
  assert.equal(R.dateLine({}, null), "from the invoice date - there's no invoice on this work order yet");
  assert.equal(R.dateLine({}, { updated: "2026-03-10" }), "from the invoice date - there's no invoice on this work order yet (until then: " + day + ")");
  assert.equal(R.emailedLine({ to: "a@x.test", at: "2026-03-10", by: "Ann" }), "Emailed to a@x.test · " + day + " · Ann");
  assert.equal(R.emailedLine({ to: "a@x.test", at: "2026-03-10" }), "Emailed to a@x.test · " + day);
});
