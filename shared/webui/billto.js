// Bill To identity: which company pays for a customer site, and the company's group of sites.
// One copy for the office and the key shop; the field program and the servers form the same ids,
// so the cases in billto.cases.json are shared with the server's own implementation.

const BT_ID_RE = /^[A-Za-z0-9_-]{3,40}$/;
// Unicode white space (the set a server-side "white space" means), without the BOM.
const BT_WS = "\\t\\n\\v\\f\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000";
const BT_SPACE = new RegExp("[" + BT_WS + "]+", "g");
const BT_ENDS = new RegExp("^[" + BT_WS + "]+|[" + BT_WS + "]+$", "g");

// Lower case letter by letter (the simple mapping the servers use): no final-sigma rule, and
// capital I with dot gives a plain i.
function btLower(text) {
  let out = "";
  for (const ch of text) out += ch === "\u0130" ? "i" : ch.toLowerCase();
  return out;
}

// A name's normal form: lower case, runs of white space as one blank, none at either end.
function btNorm(name) {
  if (typeof name !== "string") return "";
  return btLower(name).replace(BT_SPACE, " ").replace(/^ | $/g, "");
}

// The standard 32-bit FNV-1a hash of the UTF-8 bytes of a text.
function fnv1a32(text) {
  const bytes = new TextEncoder().encode(text);
  let h = 0x811c9dc5;
  for (const b of bytes) h = Math.imul(h ^ b, 0x01000193) >>> 0;
  return h >>> 0;
}

function btIdFromName(name) {
  return "n" + fnv1a32(btNorm(name)).toString(16).padStart(8, "0");
}

// Runs of white space as one blank, none at either end.
function btTrim(v) {
  return typeof v === "string" ? v.replace(BT_SPACE, " ").replace(/^ | $/g, "") : "";
}

// Billed to another company: thirdParty is the JSON true and billTo names a company.
function isThird(sys) {
  if (!sys || sys.thirdParty !== true) return false;
  const bt = sys.billTo;
  if (!bt || typeof bt !== "object" || Array.isArray(bt)) return false;
  return btTrim(bt.name) !== "";
}

// A key system's Bill To id, or "" when it bills itself.
function sysBtId(sys) {
  if (!isThird(sys)) return "";
  const own = typeof sys.billToId === "string" ? sys.billToId.replace(BT_ENDS, "") : "";
  if (BT_ID_RE.test(own)) return own;
  return btIdFromName(sys.billTo.name);
}

// Every Bill To company: {id, name, billTo, at, sites}. A company's details are those of its most
// recently updated site; the list is in name order.
function btGroups(systems) {
  const groups = new Map();
  for (const s of systems || []) {
    if (!s || s.deleted) continue;
    const id = sysBtId(s);
    if (!id) continue;
    let g = groups.get(id);
    if (!g) groups.set(id, (g = { id, name: "", billTo: null, at: null, sites: [] }));
    g.sites.push(s);
    const at = typeof s.updated === "string" ? s.updated : "";
    if (g.billTo === null || at > g.at) {
      g.billTo = s.billTo;
      g.at = at;
      g.name = btTrim(s.billTo.name);
    }
  }
  return [...groups.values()].sort((a, b) => a.name.localeCompare(b.name) || (a.id < b.id ? -1 : 1));
}

// One Bill To company with its job sites, or null.
function btGroup(id, systems) {
  const all = systems || (typeof data !== "undefined" && data ? data.systems : []);
  return btGroups(all).find((g) => g.id === id) || null;
}

if (typeof module !== "undefined") {
  module.exports = { BT_ID_RE, btNorm, fnv1a32, btIdFromName, isThird, sysBtId, btGroups, btGroup };
}
