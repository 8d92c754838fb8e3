// Which work orders have the authorization form, and the form's start values.
const test = require("node:test");
const assert = require("node:assert/strict");
const R = require("./emrules.js");

test("lockouts, safe openings and safe work have the form, whatever the case and blanks", () => {
  const cases = [["Lockout", true], [" safe OPENING ", true], ["Safe work", true], ["Safe sales", false], ["Lockout - car", false], ["", false]];
  for (const [type, want] of cases) assert.equal(R.needsForm({ type }), want, type);
});

test("the form starts from the record where it has the field, else from the facts; the customer's answers are never assumed", () => {
  const info = { work: "Open the office", address: "1 Gate Rd", phone: "555-0101", contact: "Kim Cole", customer: "Fort Pine" };
  const cases = [
    { name: "nothing saved", ans: { auth: null, info },
      want: { work: "Open the office", address: "1 Gate Rd", phone: "555-0101", techName: "Ann", custName: "", dlAddress: "", dlNo: "",
        dlState: "", date: "2026-03-05", techSig: null, custSig: null } },
    { name: "a saved form, its empty fields kept empty", ans: { info, auth: { work: "", address: "9 Elm", techName: " ", custName: "Kim Cole",
      dlNo: "D1", date: "2026-03-01", techSig: { image: "data:image/png;base64,AA", at: "t1" }, custSig: { image: "" } } },
      want: { work: "", address: "9 Elm", phone: "555-0101", techName: "Ann", custName: "Kim Cole", dlAddress: "", dlNo: "D1", dlState: "",
        date: "2026-03-01", techSig: { image: "data:image/png;base64,AA", at: "t1" }, custSig: null } },
    { name: "a saved form without a date", ans: { info, auth: { techName: "Bo", date: "" } },
      want: { work: "Open the office", address: "1 Gate Rd", phone: "555-0101", techName: "Bo", custName: "", dlAddress: "", dlNo: "",
        dlState: "", date: "2026-03-05", techSig: null, custSig: null } },
  ];
  for (const c of cases) assert.deepEqual(R.start(c.ans, "Ann", "2026-03-05"), c.want, c.name);
});
