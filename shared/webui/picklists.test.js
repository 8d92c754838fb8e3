const test = require("node:test");
const assert = require("node:assert");
const { money } = require("./money.js");
const P = require("./picklists.js");

const prices = {
  parts: [{ name: "Strike", price: 1250, no: "S-1" }, { name: "Cylinder", price: 4500, no: "C-9" }],
  labor: [{ name: "Rekey cylinder", price: 3500, unit: "per cylinder" }],
  service: [], keyTypes: [{ name: "Schlage C", price: 400 }], hidden: ["old part"], hiddenLabor: [],
};
const typed = { parts: ["Old part", "widget", "strike "], labor: ["Install closer"], service: ["Night call"], key: [] };

test("each section offers the price list, then typed names less hidden ones, then common names", () => {
  assert.deepEqual(P.sectionItems("part", prices, typed).map((i) => [i.name, i.typed]), [["Cylinder", false], ["Strike", false], ["widget", true]]);
  assert.deepEqual(P.sectionItems("labor", prices, typed).map((i) => i.name), ["Rekey cylinder", "Install closer"]);
  const service = P.sectionItems("service", prices, typed).map((i) => i.name);
  assert.equal(service[0], "Night call");
  assert.deepEqual(service.slice(1), P.COMMON.service);
  assert.deepEqual(P.sectionItems("key", prices, typed).map((i) => [i.name, i.unit]), [["Schlage C", "each"]]);
});

test("offer labels and the names to remember", () => {
  const [cyl] = P.sectionItems("part", prices, typed);
  assert.equal(P.offerLabel(cyl, money), "$45.00 \u00b7 #C-9");
  assert.equal(P.offerLabel(P.sectionItems("labor", prices, typed)[0], money), "$35.00 per cylinder");
  assert.equal(P.offerLabel({ typed: true }, money), "typed in before - no price set");
  const itemsOf = (cat) => P.sectionItems(cat, prices, typed);
  assert.deepEqual(P.toRemember([{ cat: "part", text: " strike " }, { cat: "part", text: "Hinge" }, { text: "Paint door" }, { cat: "labor", text: "" }], itemsOf),
    { part: ["Hinge"], labor: ["Paint door"] });
});
