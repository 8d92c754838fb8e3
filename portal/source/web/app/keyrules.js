// The keys screen's pure rules, shared with node's tests: the units of a key system, the changes
// still waiting on this phone shown as if recorded, each unit's state, the counts and who holds what.

// Every unit of a system: unit id → {sys, symbol, keyNo, key (the key's shown symbol), name, cut, site}.
function unitsOf(systems) {
  const out = {};
  for (const s of systems || []) {
    for (const k of s.keys || []) {
      for (const u of k.units || []) out[u.id] = { sys: s.id, symbol: k.symbol, name: k.name, keyNo: u.keyNo || "", cut: u.cut || "", site: u.site || "" };
    }
  }
  return out;
}

// "AA #12", or the symbol alone.
function keyLabel(u) { return u.symbol + (u.keyNo ? " #" + u.keyNo : ""); }

// The recorded events and, after them, the queued key changes not recorded yet, marked pending.
function withPending(events, queue, units, myName) {
  const all = (events || []).slice();
  const rids = new Set(all.map((e) => e.rid).filter(Boolean));
  for (const q of queue || []) {
    const b = q.body || {};
    const u = units[b.unit];
    if (!u || (b.rid && rids.has(b.rid))) continue;
    const issue = String(q.path || "").endsWith("/issue");
    let person = b.person || "";
    if (!issue) {
      const lastIssue = all.filter((e) => e.unit === b.unit && e.type === "issue").pop();
      person = lastIssue ? lastIssue.person || "" : "";
    }
    all.push({ at: q.at, by: myName, type: issue ? "issue" : b.type, unit: b.unit, symbol: u.symbol, keyNo: u.keyNo,
      person, title: b.title || "", note: b.note || "", signed: issue, pending: true });
  }
  return all;
}

// unit id → its latest event.
function latestByUnit(events) {
  const out = {};
  for (const e of events) out[e.unit] = e;
  return out;
}

// "onhand", "issued", "lost" or "broken" of a unit's latest event.
function stateOf(last) {
  if (!last || last.type === "return" || last.type === "found") return "onhand";
  return last.type === "issue" ? "issued" : last.type;
}
const STATE_TEXT = { onhand: "On hand", issued: "Issued", lost: "Lost", broken: "Broken" };

function countsOf(unitIds, latest) {
  const c = { made: unitIds.length, issued: 0, lost: 0, broken: 0, onhand: 0 };
  for (const id of unitIds) {
    const st = stateOf(latest[id]);
    if (st !== "onhand") c[st]++;
  }
  c.onhand = c.made - c.issued - c.lost - c.broken;
  return c;
}

// The issued units grouped by person (names trimmed and compared without case), sorted by name.
function whoHas(unitIds, latest) {
  const groups = new Map();
  for (const id of unitIds) {
    const e = latest[id];
    if (stateOf(e) !== "issued") continue;
    const name = String(e.person || "").trim();
    const key = name.toLowerCase();
    if (!groups.has(key)) groups.set(key, { person: name, units: [] });
    groups.get(key).units.push({ id, event: e });
  }
  return [...groups.values()].sort((a, b) => a.person.toLowerCase().localeCompare(b.person.toLowerCase()));
}

// The day an event shows: when it was done on the phone, else when it was recorded.
function eventMoment(e) { return (e && (e.done || e.at)) || ""; }

if (typeof module !== "undefined") {
  module.exports = { unitsOf, keyLabel, withPending, latestByUnit, stateOf, STATE_TEXT, countsOf, whoHas, eventMoment };
}
