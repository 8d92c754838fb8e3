// Customer locations: whether two are at one address, the systems of one location in their order, their
// names and labels, and folding (an expansion on its original's location and a rekeyed system are
// listed once, as the location's first system or the newest system). Pure, so node can test it.

const txt = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

// The street key is shared with the phone; the build puts its script before this part.
const locStreetKey = typeof streetKey === "function" ? streetKey : require("../../../../shared/webui/street.js").streetKey;

function sysContact(s) {
  const c = s && s.sigCard && s.sigCard.contact;
  return c && typeof c === "object" ? c : {};
}

const zip5 = (s) => txt(sysContact(s).zip).replace(/\D/g, "").slice(0, 5);

// Two records are at one address unless both streets are known and differ, or both ZIPs are.
function sameAddress(a, b) {
  const sa = locStreetKey(sysContact(a).addr1), sb = locStreetKey(sysContact(b).addr1);
  if (!sa || !sb) return true;
  if (sa !== sb) return false;
  const za = zip5(a), zb = zip5(b);
  return !za || !zb || za === zb;
}

// Typed streets that are both given and differ (the duplicate check's test).
const otherStreet = (typed, rec) => {
  const a = locStreetKey(typed), b = locStreetKey(sysContact(rec).addr1);
  return !!a && !!b && a !== b;
};

const liveSys = (s) => !!s && typeof s === "object" && !s.deleted;
const isRekeyed = (s) => !!(s && s.rekeyedTo && typeof s.rekeyedTo === "object");

// The systems of s's location in display order: not rekeyed first, then locNo, then creation.
function locSystems(s, all) {
  if (!s || !s.locId) return s ? [s] : [];
  const list = (all || []).filter((x) => liveSys(x) && x.locId === s.locId);
  if (!list.includes(s)) list.push(s);
  return list.sort((a, b) => (isRekeyed(a) ? 1 : 0) - (isRekeyed(b) ? 1 : 0) || (Number(a.locNo) || 0) - (Number(b.locNo) || 0) ||
    txt(a.created).localeCompare(txt(b.created)));
}

// The system's name at its location.
function locName(s, all) {
  const own = txt(s && s.sysName).trim();
  if (isRekeyed(s)) return "\u{1F5C4} Old system" + (own ? " - " + own : "");
  if (own) return own;
  return "System " + (locSystems(s, all).filter((x) => !isRekeyed(x)).indexOf(s) + 1);
}

// The label of a system in pickers and hints.
function sysLabel(s, all) {
  const several = locSystems(s, all).length > 1;
  return (txt(s.customer).trim() || "Untitled") + (txt(s.site) ? " \u2014 " + txt(s.site) : "") +
    (txt(s.jobRef) ? " \u2014 " + txt(s.jobRef) : "") + (several ? " \u2014 " + locName(s, all) : "") +
    (txt(s.regNo).trim() ? " \u00b7 Reg " + txt(s.regNo).trim() : "");
}

const sysOf = (id, all) => (id ? (all || []).find((x) => liveSys(x) && x.id === id) : undefined);

// The newest system of a rekey chain (at most 20 rekeys followed).
function newestSys(s, all) {
  let cur = s;
  for (let k = 0; k < 20; k++) {
    const t = sysOf(cur.rekeyedTo && cur.rekeyedTo.id, all);
    if (!t || t === cur) break;
    cur = t;
  }
  return cur;
}

// The system an expansion expands, when it is still on file.
function originalOf(s, all) {
  const id = s && s.expands && s.expands.id;
  return id && id !== s.id ? sysOf(id, all) : undefined;
}

// The system an expansion is listed under: its original while they share a location.
function foldedInto(s, all) {
  let cur = s;
  for (let k = 0; k < 20; k++) {
    const o = originalOf(cur, all);
    if (!o || !cur.locId || o.locId !== cur.locId) break;
    cur = o;
  }
  return cur;
}

// Every record once: rekeyed ones as their newest system, expansions under their originals.
function foldSystems(list, all) {
  const every = all || list;
  const out = [];
  const seen = new Set();
  for (const s of list || []) {
    if (!liveSys(s)) continue;
    const head = foldedInto(newestSys(s, every), every);
    if (!seen.has(head)) {
      seen.add(head);
      out.push(head);
    }
  }
  return out;
}

// An expansion at its original's address joins the original's location as its next phase. Gives
// the records it changed; `newLocId` makes the id of a new location.
function joinExpansion(s, all, newLocId) {
  const o = originalOf(s, all);
  if (!o || !sameAddress(s, o)) return [];
  if (s.locId && s.locId === o.locId) return [];
  if (s.locId && (all || []).some((x) => liveSys(x) && x !== s && x.locId === s.locId)) return [];
  const changed = [s];
  if (!o.locId) {
    o.locId = newLocId();
    o.locNo = 1;
    if (!txt(o.sysName).trim()) o.sysName = "Phase 1";
    changed.push(o);
  }
  const there = (all || []).filter((x) => liveSys(x) && x !== s && x.locId === o.locId);
  s.locId = o.locId;
  s.locNo = Math.max(0, ...there.map((x) => Number(x.locNo) || 0)) + 1;
  if (!txt(s.sysName).trim() || /^expansion(\s*\d+)?$/i.test(txt(s.sysName).trim())) s.sysName = "Phase " + (there.length + 1);
  return changed;
}

// Every expansion checked (on loading): the records changed.
function joinExpansions(all, newLocId) {
  const changed = [];
  for (const s of all || []) {
    if (!liveSys(s) || !s.expands) continue;
    for (const c of joinExpansion(s, all, newLocId)) if (!changed.includes(c)) changed.push(c);
  }
  return changed;
}

// The customer details every system of a location keeps the same, copied from `from` onto `to`.
const LOC_SHARED = ["customer", "site", "terms", "taxExempt", "poRequired", "thirdParty", "billToId", "custNotes", "custType"];
const LOC_CONTACT = ["name", "addr1", "addr2", "city", "state", "zip", "email"];
function copyLocDetails(from, to) {
  for (const k of LOC_SHARED) {
    if (from[k] === undefined || from[k] === "" || from[k] === false) delete to[k];
    else to[k] = from[k];
  }
  to.customer = txt(from.customer);
  to.site = txt(from.site);
  if (from.billTo && typeof from.billTo === "object") to.billTo = JSON.parse(JSON.stringify(from.billTo));
  else delete to.billTo;
  const src = sysContact(from);
  if (!to.sigCard || typeof to.sigCard !== "object") to.sigCard = {};
  const dst = to.sigCard.contact && typeof to.sigCard.contact === "object" ? to.sigCard.contact : (to.sigCard.contact = {});
  for (const k of LOC_CONTACT) {
    if (txt(src[k])) dst[k] = src[k];
    else delete dst[k];
  }
  if (Array.isArray(src.phones)) dst.phones = JSON.parse(JSON.stringify(src.phones));
  else delete dst.phones;
}

// The other systems of s's location after their details were made the same as s's.
function syncLocation(s, all) {
  const others = locSystems(s, all).filter((x) => x !== s);
  for (const x of others) copyLocDetails(s, x);
  return others;
}

if (typeof module !== "undefined") {
  module.exports = {
    streetKey: locStreetKey, sameAddress, otherStreet, sysContact, locSystems, locName, sysLabel, newestSys, originalOf, foldedInto,
    foldSystems, joinExpansion, joinExpansions, copyLocDetails, syncLocation, isRekeyed, liveSys, txt,
  };
}
