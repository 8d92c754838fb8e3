const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { surveyCountTitle, surveyNoticeLines, surveyMail } = require("./surveys.js");
const { runParts } = require("../../../../shared/webui/parts.js");
Object.assign(globalThis, require("../../../../shared/webui/kit.js"));  // the pages load the kit first

runParts(path.join(__dirname, "../../../../shared/webui/fsurveys/parts.list"), "fsurveys.js");
const FSV = globalThis.FSV;

const COMPANY = { name: "Acme Lock & Key", signature: "Acme Lock & Key\n555-0100" };
const SYS = { id: "sys-oak", customer: "Oak Clinic", sigCard: { contact: { name: "Dana Gray", email: "dana@oak.test" } } };

test("the Surveys button's title and the notice lines", () => {
  assert.equal(surveyCountTitle(1), "1 new or finished survey");
  assert.equal(surveyCountTitle(2), "2 new or finished surveys");
  assert.deepEqual(surveyNoticeLines([{ kind: "new", survey: { createdBy: "Tom", customer: "Acme" } }, { kind: "finished", survey: {} }]), [
    { head: "\u{1F4CB} New survey by Tom: ", customer: "Acme" },
    { head: "\u{1F4CB} Survey finished by a technician: ", customer: "new customer" },
  ]);
});

test("the survey report e-mail: values, recipient and attachments", () => {
  const info = { id: "abc123def", systemId: "sys-oak", title: "Main building", customer: "Oak Clinic", site: "North", contact: "Front desk",
    email: "", tech: "Tom", created: "2026-03-04T09:15:00-06:00", doors: 1,
    plans: [{ id: "pl1", name: "" }, { id: "pl2", name: "Level 2.pdf" }], prodDocs: [{ id: "d1" }, { id: "gone" }] };
  const m = surveyMail(info, SYS, [{ id: "d1", name: "Lever.pdf" }, { id: "d9", name: "x" }], COMPANY);
  assert.equal(m.to, "dana@oak.test");
  assert.equal(m.values["first name"], "Dana");
  assert.equal(m.values.customer, "Oak Clinic - North");
  assert.equal(m.values["survey name note"], " - \u201cMain building\u201d");
  assert.equal(m.values.doors, "1 door");
  assert.notEqual(m.values.date, "");
  assert.equal(m.note, "Survey Main building");
  assert.deepEqual(m.attachments, [
    { url: "/api/survey.pdf?s=abc123def", name: "Door and lock survey - Oak Clinic.pdf" },
    { url: "/api/fphoto?s=abc123def&p=pl1", name: "Floor plan 1.pdf" },
    { url: "/api/fphoto?s=abc123def&p=pl2", name: "Level 2.pdf" },
    { url: "/api/proddocs/file?id=d1", name: "Lever.pdf" },
  ]);

  // No title, no customer, no key system: no note, the bare report name, the survey's own address.
  const bare = surveyMail({ id: "s1", title: "", customer: "", contact: "Sam Poe", email: "sam@x.test", doors: 3, created: "junk" }, null, [], COMPANY);
  assert.equal(bare.values["survey name note"], "");
  assert.equal(bare.values["first name"], "Sam");
  assert.equal(bare.values.doors, "3 doors");
  assert.equal(bare.values.date, "");
  assert.equal(bare.to, "sam@x.test");
  assert.deepEqual(bare.attachments, [{ url: "/api/survey.pdf?s=s1", name: "Door and lock survey.pdf" }]);
});

test("the survey e-mail from the viewer's report information: picture plans stay out", () => {
  const survey = { id: "s9", title: "", customer: { name: "Elm Co", email: "ops@elm.test" }, openings: [{ id: "o1" }, { id: "o2" }],
    plans: [{ id: "pic1", type: "image", name: "lobby.jpg" }, { id: "pdf1", type: "pdf", name: "" }] };
  const m = surveyMail(FSV.reportInfo(survey), null, [], COMPANY);
  assert.deepEqual(m.attachments.map((a) => a.name), ["Door and lock survey - Elm Co.pdf", "Floor plan 1.pdf"]);
  assert.equal(m.attachments[1].url, "/api/fphoto?s=s9&p=pdf1");
  assert.equal(m.to, "ops@elm.test");
  assert.equal(m.values.doors, "2 doors");
  assert.equal(m.note, "Survey Elm Co");
});
