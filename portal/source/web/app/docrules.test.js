// The quote, survey and document screens' pure rules.
const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./rules.js");
Object.assign(globalThis, { fmtDate: R.fmtDate, fmtDT: R.fmtDT });
const D = require("./docrules.js");

test("quote sections, pills and state lines", () => {
  const open = { id: "a", canAccept: true, state: "" };
  const done = { id: "b", canAccept: false, state: "accepted" };
  assert.deepEqual(D.quoteSections([done, open]), { waiting: [open], rest: [done], restTitle: "Earlier" });
  assert.equal(D.quoteSections([done]).restTitle, "Your quotes", "titled so when nothing waits");
  assert.deepEqual(["accepted", "declined", "expired", ""].map(D.quotePillClass), ["ok", "bad", "warn", "blue"]);
  assert.equal(D.validLine({ validUntil: "2027-03-05", state: "" }), "good until " + R.fmtDate("2027-03-05"));
  assert.equal(D.validLine({ validUntil: "2027-03-05", state: "expired" }), "expired " + R.fmtDate("2027-03-05"));
  assert.equal(D.validLine({ validUntil: "2027-03-05", state: "accepted" }), "");
  assert.equal(D.stateLine({ state: "accepted", acceptedBy: "Ann Lee" }), "✅ Accepted by Ann Lee - thank you. We'll be in touch to schedule the work.");
  assert.equal(D.stateLine({ state: "accepted" }), "✅ Accepted - thank you. We'll be in touch to schedule the work.");
  assert.equal(D.stateLine({ state: "" }), "");
  assert.equal(D.acceptProblem("  ", true), "Type your name.");
  assert.equal(D.acceptProblem("Ann", false), "Tick the box to accept the quote.");
  assert.equal(D.acceptProblem("Ann", true), "");
});

test("survey names and drafts, document icons, sizes and sections", () => {
  assert.equal(D.surveyFileName('Back: doors/"east" <1>|*?'), "Door and lock survey - Back doorseast 1.pdf");
  assert.equal(D.surveyFileName(""), "Door and lock survey.pdf");
  assert.deepEqual([1, 3].map(D.doorsText), ["1 door", "3 doors"]);
  assert.equal(D.surveyDraft("Back"), 'About the survey "Back": ');
  assert.equal(D.surveyDraft(""), "About the survey: ");
  assert.deepEqual(["PDF", "heic", "csv", "docx", ""].map(D.docIcon), ["📄", "🖼", "📊", "📝", "📝"]);
  assert.deepEqual([0, 1500, 1048575, 1048576, 2621440].map(D.docSize), ["1 KB", "1 KB", "1024 KB", "1.0 MB", "2.5 MB"]);
  const s = D.docsSplit([{ id: 1, from: "office" }, { id: 2, from: "customer" }, { id: 3 }]);
  assert.deepEqual([s.office.map((d) => d.id), s.mine.map((d) => d.id)], [[1], [2, 3]]);
  assert.equal(D.emailToast("a@x.test", true), "✉️ It's on its way to a@x.test - it should arrive in a few minutes.");
  assert.equal(D.emailToast("a@x.test", false), "✉️ Sent to a@x.test.");
});
