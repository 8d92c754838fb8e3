// The Surveys screen's pure parts: the chips with their badges and tool tips, the notice of new
// and finished surveys, and the survey report e-mail's values and attachments.
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
Object.assign(globalThis, require(path.join(__dirname, "../../../../shared/webui/kit.js")));
const { bwSurveyChips, bwSurveyNotice, bwSurveyMail } = require("./surveys.js");

test("the chips: badges above 0 with their tool tips, none for Surveys while it is shown", () => {
  const cases = [
    { tab: "quotes", q: 1, s: 2, has: true, want: ['title="1 open quote"', ">1</span>", 'title="2 new or finished surveys"', ">2</span>"] },
    { tab: "surveys", q: 3, s: 4, has: true, want: ['title="3 open quotes"'], not: ["new or finished", ">4</span>"] },
    { tab: "quotes", q: 0, s: 1, has: true, want: ['title="1 new or finished survey"'], not: ["open quote"] },
    { tab: "surveys", q: 5, s: 0, has: false, want: ["\u{1F4CB} Surveys"], not: ["\u{1F4DD} Quotes"] },
  ];
  for (const c of cases) {
    const html = bwSurveyChips(c.tab, c.q, c.s, c.has);
    for (const w of c.want) assert.ok(html.includes(w), c.tab + " " + w + ": " + html);
    for (const w of c.not || []) assert.ok(!html.includes(w), c.tab + " not " + w + ": " + html);
  }
  assert.match(bwSurveyChips("surveys", 0, 0, true), /data-open-tab="surveys" class="on"/);
});

test("the notice names what happened, who and the customer, one line each", () => {
  assert.equal(bwSurveyNotice([{ kind: "new", survey: { createdBy: "Ann Lee", customer: "Oak Clinic" } },
    { kind: "finished", survey: {} }]),
  "\u{1F4CB} New survey by Ann Lee: Oak Clinic\n\u{1F4CB} Survey finished by a technician: new customer - see the Surveys tab.");
});

test("the report e-mail: values, recipient and attachments", () => {
  const info = { id: "sv000001", title: "Main", customer: "Oak Clinic", site: "North wing", contact: "Pat Doe", email: "pat@oak.test",
    tech: "Ann Lee", created: "2026-03-05T16:00:00Z", doors: 1,
    plans: [{ id: "plan000001", name: "Layout.pdf" }, { id: "plan000002", name: "" }] };
  const company = { name: "Acme Lock & Key", signature: "Acme Lock & Key\ndesk@acme.test" };
  const m = bwSurveyMail(info, null, company);
  assert.equal(m.to, "pat@oak.test");
  assert.deepEqual({ ...m.values, date: "" }, { "first name": "Pat", customer: "Oak Clinic - North wing", "survey name": "Main",
    "survey name note": ' - "Main"', date: "", technician: "Ann Lee", doors: "1 door", company: "Acme Lock & Key",
    signature: "Acme Lock & Key\ndesk@acme.test" });
  assert.notEqual(m.values.date, "");
  assert.deepEqual(m.attachments, [
    { url: "/api/survey.pdf?s=sv000001", name: "Door and lock survey - Oak Clinic.pdf" },
    { url: "/api/fphoto?s=sv000001&p=plan000001", name: "Layout.pdf" },
    { url: "/api/fphoto?s=sv000001&p=plan000002", name: "Floor plan 2.pdf" }]);
  assert.equal(m.note, "Survey Main");
  // A key system's contact greets and receives when the survey names no one; no title, no note.
  const sys = { customer: "Riverside Mall", sigCard: { contact: { name: "Cy Park", email: "cy@mall.test" } } };
  const bare = bwSurveyMail({ id: "sv2", doors: 0, created: "" }, sys, {});
  assert.equal(bare.to, "cy@mall.test");
  assert.equal(bare.values["first name"], "Cy");
  assert.equal(bare.values.customer, "Riverside Mall");
  assert.equal(bare.values["survey name note"], "");
  assert.equal(bare.values.doors, "0 doors");
  assert.equal(bwSurveyMail({ doors: 3 }, null, {}).values.doors, "3 doors");
  assert.equal(bare.note, "Survey Riverside Mall");
  assert.deepEqual(bare.attachments, [{ url: "/api/survey.pdf?s=sv2", name: "Door and lock survey.pdf" }]);
});
