// Key systems and settings the office app's browser tests start from: a generated three-level
// system (9 keys: A, AA, AA1-3, AB, AB1-3), one whose keying can't be generated, a Bill To company
// with two job sites, and a site whose test keys are signed out.
const fs = require("node:fs");
const path = require("node:path");

const GEN_CFG = {
  levels: 3, step: 2, tmk: [2, 9, 4, 4, 4, 6], side: "", coreType: "", angles: ["", "", "", "", "", ""],
  roles: ["M", "M", "C", "C", "C", "C"], progressions: [[0, 4, 6, 8], [1, 3, 5, 7], [0, 2, 6, 8], [0, 2, 6, 8], [0, 2, 6, 8], [0, 2, 4, 8]],
  caps: { G: 0, M: 2, C: 3 }, skipWeak: false, weakRule: 2,
};

const SYSTEMS = {
  gen3: {
    id: "gen3", customer: "Tower Bank", site: "Main St", custType: "Commercial", regNo: "R-100", platform: "schlage", keyway: "C",
    cfg: GEN_CFG, keyNames: { AA: "North wing", AA1: "=Room 101" },
    doors: [{ door: "101", location: "North", symbol: "AA1", crossKeys: "", cylinder: "Mortise", qty: 1 },
      { door: "102", location: "=cmd|' /C calc'!A0", symbol: "AB1", crossKeys: "AA2", cylinder: "Rim", qty: 2 }],
    issues: [{ symbol: "AA1", qty: 2, keyNos: "1-2", holder: "Pat", dept: "Ops", issued: "2026-01-05", notes: "" }],
    sigCard: { contact: { name: "Pat Doe", addr1: "1 Main St", city: "Springfield", phones: [{ type: "Office", num: "217-555-0100" }] },
      authorized: "Pat Doe\nLee Ray" },
  },
  bad1: { id: "bad1", customer: "Broken Keys Co", custType: "Commercial", platform: "schlage", cfg: { levels: 3, tmk: [] },
    sigCard: { notRequired: true } },
  site1: { id: "site1", customer: "Oak Plaza", custType: "Commercial", thirdParty: true, billTo: { name: "Oakridge Mgmt", terms: "net30" },
    keySetup: "none", sigCard: { notRequired: true }, updated: "2026-01-01T00:00:00.000Z" },
  site2: { id: "site2", customer: "Elm Plaza", custType: "Commercial", thirdParty: true, billTo: { name: "Oakridge Mgmt", terms: "net30" },
    keySetup: "none", sigCard: { notRequired: true }, updated: "2026-01-02T00:00:00.000Z" },
  tk1: { id: "tk1", customer: "Test Key Site", custType: "Commercial", keySetup: "none", sigCard: { notRequired: true },
    testKeys: { has: true, out: { tech: "Lee", at: "2026-01-03T10:00:00.000Z", order: "", by: "Admin" } } },
};

// Writes the fixture records and the technicians into a data folder.
function writeFixtures(dataDir, only) {
  fs.mkdirSync(path.join(dataDir, "systems"), { recursive: true });
  fs.mkdirSync(path.join(dataDir, "zuriredu", "orders"), { recursive: true });
  for (const [id, rec] of Object.entries(SYSTEMS)) {
    if (only && !only.includes(id)) continue;
    fs.writeFileSync(path.join(dataDir, "systems", id + ".json"), JSON.stringify(rec));
  }
  fs.writeFileSync(path.join(dataDir, "zuriredu", "settings.json"), JSON.stringify({ techs: ["Sam", "Lee"], sales: ["Kim"] }));
}

// A record written as JSON under the data folder, its folders made first.
function putJSON(dataDir, rel, value) {
  const p = path.join(dataDir, rel);
  fs.mkdirSync(path.dirname(p), { recursive: true });
  fs.writeFileSync(p, JSON.stringify(value));
}

function readJSON(...parts) {
  try {
    return JSON.parse(fs.readFileSync(path.join(...parts), "utf8"));
  } catch (e) {
    return null;
  }
}

// Today and tomorrow by the page's own clock ("YYYY-MM-DD").
function pageDays(page) {
  return page.evaluate(() => {
    const d = new Date();
    d.setDate(d.getDate() + 1);
    return { day: today(), tomorrow: ymd(d) };
  });
}

module.exports = { pageDays, GEN_CFG, SYSTEMS, writeFixtures, readJSON, putJSON };
