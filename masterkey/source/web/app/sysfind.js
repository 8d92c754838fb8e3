// Finding key systems: the search text of a record, `sysFind`, and which records the Systems
// tab's look-up lists with their tags. Pure, so node can test it.

function sysFindDeps() {
  if (typeof require === "function" && typeof foldSystems === "undefined") return require("./locations.js");
  return { foldSystems, sysContact, liveSys };
}

const LOOKUP_RECENT = 25;
const sfText = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

// A record billed to another company: {name, attn, ...} of that company, else null.
function billedTo(s) {
  if (s && s.btCo && s.btInfo && typeof s.btInfo === "object") return s.btInfo;
  const b = s && s.billTo;
  return s && s.thirdParty && b && typeof b === "object" && typeof b.name === "string" && b.name.trim() ? b : null;
}

function sysSearchText(s) {
  const { sysContact } = sysFindDeps();
  const c = sysContact(s);
  const parts = [s.customer, s.jobRef, s.regNo, s.site, s.keyway, s.sysName, c.name, c.addr1, c.city, c.email];
  for (const p of Array.isArray(c.phones) ? c.phones : []) parts.push(p && p.num);
  const b = billedTo(s);
  if (b) parts.push(b.name, b.attn, b.phone, b.addr1, b.addr2, b.city, b.zip, b.email);
  return parts.map(sfText).filter(Boolean).join(" ").toLowerCase();
}

// The systems that match the query, best first, each location once.
function sysFind(query, systems) {
  const { foldSystems, liveSys } = sysFindDeps();
  const q = sfText(query).trim().toLowerCase();
  const live = (systems || []).filter(liveSys);
  let found = live;
  if (q) {
    const words = q.split(/\s+/);
    const digits = q.replace(/\D/g, "");
    found = live.filter((s) => {
      const text = sysSearchText(s);
      if (words.every((w) => text.includes(w))) return true;
      return digits.length >= 4 && text.replace(/\D/g, "").includes(digits);
    });
  }
  const name = (s) => sfText(s.customer).toLowerCase();
  found = found.slice().sort((a, b) => (name(b).startsWith(q) ? 1 : 0) - (name(a).startsWith(q) ? 1 : 0) ||
    sfText(a.customer).localeCompare(sfText(b.customer)));
  return foldSystems(found, live);
}

const customerOnly = (s) => !!s && s.keySetup === "none";
const waitingForKeys = (s) => !!s && s.keySetup === "pending";
const changedAt = (s) => sfText(s.updated) || sfText(s.created);

// The look-up's rows: {rows, total (systems listed without a search), matched (with one), recent
// (only the most recent are shown), custOnly (customers without a key system)}.
function lookupRows(query, systems) {
  const { foldSystems, liveSys } = sysFindDeps();
  const live = (systems || []).filter(liveSys);
  const listed = (list) => list.filter((s) => !customerOnly(s));
  const all = listed(foldSystems(live, live));
  const custOnly = live.filter(customerOnly).length;
  if (sfText(query).trim()) {
    const rows = listed(sysFind(query, live));
    return { rows, total: all.length, matched: rows.length, recent: false, custOnly };
  }
  const rows = all.slice().sort((a, b) => changedAt(b).localeCompare(changedAt(a)));
  return { rows: rows.slice(0, LOOKUP_RECENT), total: all.length, matched: all.length, recent: rows.length > LOOKUP_RECENT, custOnly };
}

// The master key system that owns a Registration #: of the other records that are not attached, not
// expansions and not customers without keys, the first with its keys set up, else the first.
function masterByRegNo(regNo, self, systems) {
  const key = sfText(regNo).trim().toUpperCase().replace(/\s+/g, "");
  if (!key) return undefined;
  const list = (systems || []).filter((o) => o && o !== self && !o.deleted && !o.keySys && !o.expands && o.keySetup !== "none" &&
    sfText(o.regNo).trim().toUpperCase().replace(/\s+/g, "") === key);
  return list.find((o) => !o.keySetup) || list[0];
}

const SHOP_MADE = ["Tessary Bitwell", "Tessary Masterkeying", "Wendle's Bitwell", "Wendle's Masterkeying"];

// Tags of a look-up row: [{text, hint}]. `dupTmk(s)` tells whether another system of the family
// uses the same top master key.
function sysTags(s, systems, dupTmk) {
  const tags = [];
  const shares = s.keySys ? (systems || []).find((o) => o && o.id === s.keySys && !o.deleted) : undefined;
  const sites = (systems || []).filter((o) => o && !o.deleted && o.keySys === s.id).length;
  if (shares) tags.push({ text: "\u{1F517} Shares " + sfText(shares.customer) + " - " + sfText(shares.site) });
  if (sites) tags.push({ text: "\u{1F517} Master for " + sites + " job site" + (sites === 1 ? "" : "s") });
  if (!s.keySys) {
    if (customerOnly(s)) {
      tags.push({ text: "Customer only", hint: "Added by dispatch from a call that didn't need keys - set up keys only if they need them" });
    } else if (waitingForKeys(s)) {
      const by = s.fromZuriredu && sfText(s.fromZuriredu.by);
      tags.push({ text: masterByRegNo(s.regNo, s, systems) ? "Reg # on file - attach" : SHOP_MADE.includes(by) ? "Set up keys" : "From dispatch - set up keys" });
    }
  }
  if (s.locked) tags.push({ text: "Locked" });
  if (dupTmk && dupTmk(s)) tags.push({ text: "Duplicate TMK", hint: "Same TMK as another system" });
  return tags;
}

// Whether a generated system's keys are the customer's yet. A new generated system gets a random
// top master key at once, so the engine could list every key it allows; until the shop uses them
// (doors, key records, key names, locked bittings) the system has no keys of its own to count.
function keysInUse(s) {
  const names = s.keyNames && typeof s.keyNames === "object" ? Object.keys(s.keyNames) : [];
  return !!s.locked || !!(s.doors || []).length || !!(s.issues || []).length || names.length > 0;
}

// The Levels and Keys columns of a look-up row.
function keysColumns(s, specs) {
  const MKs = typeof MK !== "undefined" ? MK : require("../../../../shared/webui/logic.js");
  if (s.keySetup === "none") return { levels: "\u2014", keys: "no keys" };
  if (s.keySetup === "pending" || MKs.platformUnset(s, specs)) return { levels: "\u2014", keys: "not set up" };
  const spec = specs[s.platform];
  const cfg = s.cfg || {};
  const manual = s.mode === "manual";
  const levels = manual ? "by hand" : cfg.levels === 1 ? "KA" : String(cfg.levels || "");
  let res = null;
  try {
    res = manual ? MKs.generateManual(s.manualKeys || [], cfg, MKs.effSpec(spec, cfg)) : MKs.generate(cfg, spec);
  } catch (e) {
    res = null;
  }
  const none = !res || (res.errors || []).length || !(res.keys || []).length;
  if (none) return { levels, keys: manual ? "no keys yet" : "setup needed" };
  return { levels, keys: manual || keysInUse(s) ? String(res.keys.length) : "0" };
}

// The look-up's hint under the search box.
function lookupHint(query, found) {
  const q = sfText(query).trim();
  let out;
  if (!found.total && !q) out = "No key systems yet - click + Setup new system to add the first one.";
  else if (q) out = found.matched + " of " + found.total + " systems match" + (found.matched ? " - press Enter to open the first one." : ".");
  else out = "Type to search all " + found.total + " systems" + (found.recent ? " \u00b7 showing the " + LOOKUP_RECENT + " most recently updated" : " \u00b7 most recently updated first") + ".";
  if (found.custOnly) out += " \u00b7 Customers without a key system (" + found.custOnly + ") aren't listed here - they're on the Customers tab.";
  return out;
}

if (typeof module !== "undefined") {
  module.exports = { keysColumns, sysSearchText, sysFind, lookupRows, sysTags, lookupHint, masterByRegNo, billedTo, LOOKUP_RECENT };
}
