// Customer search of the top bar: which customers (key-system records) and Bill To companies match
// the typed text, best first. Pure, so node can test it.

const SEARCH_LIMIT = 1000;

function searchNodeDeps() {
  if (typeof require === "function" && typeof btGroups === "undefined") return require("../../../../shared/webui/billto.js");
  return { btGroups, sysBtId };
}

function sText(v) {
  return typeof v === "string" ? v : typeof v === "number" ? String(v) : "";
}

function sysContact(sys) {
  const c = sys && sys.sigCard && sys.sigCard.contact;
  return c && typeof c === "object" ? c : {};
}

function sysPhones(sys) {
  const c = sysContact(sys);
  const out = [sText(c.phone)];
  if (Array.isArray(c.phones)) for (const p of c.phones) out.push(sText(p && p.num));
  return out.filter(Boolean);
}

// Everything of a customer that the search looks in, lower-cased.
function sysHaystack(sys) {
  const c = sysContact(sys);
  const bt = sys.billTo && typeof sys.billTo === "object" ? sys.billTo : {};
  const card = sys.sigCard && typeof sys.sigCard === "object" ? sys.sigCard : {};
  return [
    sys.customer, sys.site, sys.regNo, sys.jobRef, sys.keyway, c.name, c.addr1, c.addr2, c.city, c.zip,
    c.email, card.authorized, sys.thirdParty === true ? bt.name : "",
  ]
    .map(sText)
    .join("\n")
    .toLowerCase();
}

function btHaystack(g) {
  const b = g.billTo || {};
  return [b.name, b.attn, b.addr1, b.addr2, b.city, b.zip, b.email].map(sText).join("\n").toLowerCase();
}

// 0: the name starts with the text; 1: a word of the name does; 2: name or site holds it; 3: the rest.
function searchRank(name, site, q) {
  if (name.startsWith(q)) return 0;
  if (name.split(/[^0-9a-z\u00c0-\uffff]+/).some((w) => w && w.startsWith(q))) return 1;
  if (name.includes(q) || site.includes(q)) return 2;
  return 3;
}

// Search customers and Bill To companies. Gives {rows, more}: rows of {kind: "sys", sys} or
// {kind: "bt", group}, at most `limit` of them, and whether more matched.
function custSearch(systems, text, limit) {
  const { btGroups: groupsOf } = searchNodeDeps();
  const max = limit || SEARCH_LIMIT;
  const q = sText(text).trim().toLowerCase().replace(/\s+/g, " ");
  if (!q) return { rows: [], more: false };
  const words = q.split(" ");
  const digits = q.replace(/\D+/g, "");
  const phoneHit = (phones) => digits.length >= 3 && phones.some((p) => p.replace(/\D+/g, "").includes(digits));
  const hit = (hay, phones) => words.every((w) => hay.includes(w)) || phoneHit(phones);
  const found = [];
  for (const sys of systems || []) {
    if (!sys || sys.deleted) continue;
    if (!hit(sysHaystack(sys), sysPhones(sys))) continue;
    const name = sText(sys.customer).toLowerCase();
    const site = sText(sys.site).toLowerCase();
    found.push({ kind: "sys", sys, name, site, rank: searchRank(name, site, q) });
  }
  for (const g of groupsOf(systems)) {
    const phone = sText(g.billTo && g.billTo.phone);
    if (!hit(btHaystack(g), phone ? [phone] : [])) continue;
    const name = g.name.toLowerCase();
    found.push({ kind: "bt", group: g, name, site: "", rank: searchRank(name, "", q) });
  }
  found.sort((a, b) => a.rank - b.rank || a.name.localeCompare(b.name) || a.site.localeCompare(b.site));
  const rows = found.slice(0, max).map((f) => (f.kind === "sys" ? { kind: "sys", sys: f.sys } : { kind: "bt", group: f.group }));
  return { rows, more: found.length > max };
}

if (typeof module !== "undefined") module.exports = { custSearch, searchRank, SEARCH_LIMIT };
