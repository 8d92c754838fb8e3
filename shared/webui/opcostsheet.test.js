// The worksheet's shared rules for the service call card and the vehicles' drivers.
const test = require("node:test");
const assert = require("node:assert/strict");
const S = require("./opcostsheet.js");

test("a driver put on a vehicle leaves every other vehicle; blanks and repeats are dropped", () => {
  const doc = () => ({ vehicles: [{ id: "v1", name: "Van", drivers: ["Ann", "Bob"] }, { id: "v2", name: "Truck", drivers: [" ann ", "Cy"] }, { id: "v3", drivers: [] }] });
  const cases = [
    // [case, vehicle, place, name, edits as [vehicle, drivers]]
    ["Cy added to the van: the truck loses him", "v1", 2, "Cy", [["v2", [" ann "]], ["v1", ["Ann", "Bob", "Cy"]]]],
    ["Bob's place emptied", "v1", 1, "", [["v1", ["Ann"]]]],
    ["Ann twice on the van is once", "v1", 1, "ann", [["v2", ["Cy"]], ["v1", ["Ann"]]]],
    ["a vehicle without a drivers list", "v3", 0, "Bob", [["v1", ["Ann"]], ["v3", ["Bob"]]]],
    ["no such vehicle", "v9", 0, "Bob", []],
  ];
  for (const [name, id, i, who, want] of cases) {
    const d = doc();
    if (id === "v3") delete d.vehicles[2].drivers;
    assert.deepEqual(S.ocDriverEdits(d, id, i, who).map((e) => [e.path[1].id, e.value]), want, name);
  }
  const d = doc();
  assert.equal(S.ocDrivesOther(d, "v1", "ANN").id, "v2", "Ann is also in the truck");
  assert.equal(S.ocDrivesOther(d, "v1", "Bob"), undefined, "Bob only drives this one");
  assert.equal(S.ocVehicleOf(d, "cy").id, "v2");
});

test("the service call sentence: charge against the cost to send a vehicle", () => {
  const r = (avgService, send, withService, withoutService) => ({ send, inv: { avgService, withService, withoutService } });
  assert.equal(S.ocServiceVerdict(r(9000, null, 1, 0)), null, "no cost to send yet");
  assert.equal(S.ocServiceVerdict(r(null, 50, 0, 3)).kind, "");
  assert.deepEqual(S.ocServiceVerdict(r(90, 75.5, 1, 2)), { kind: "good", text: "Your service call charge averages $90.00 on the 1 invoice that has a service call (last 90 days; " +
    "the 2 without one aren't counted) - $14.50 more than the $75.50 the vehicle costs to send out." });
  assert.deepEqual(S.ocServiceVerdict(r(60, 75.5, 4, 0)), { kind: "warn", text: "Your service call charge averages $60.00 on the 4 invoices that have a service call (last 90 days) - " +
    "$15.50 less than the $75.50 the vehicle costs to send out. The service call / trip charge may be too low." });
});
