// The lines, customer box and sales-people picker that the key shop's quote and invoice editors
// share: the office price list and the typed-in names as pick lists, the line table with its
// editing rules, the lines as saved (in cents), and whom a document's e-mail goes to. The rules
// are pure so that node tests them; the drawing helpers take an element-name prefix per editor.

const DL_SECTIONS = [
  { key: "labor", label: "Labor", word: "labor item", list: "labor", typed: "labor", hidden: "hiddenLabor" },
  { key: "part", label: "Parts", word: "part", list: "parts", typed: "parts", hidden: "hidden" },
  { key: "key", label: "Keys", word: "key", list: "keyTypes", typed: "key", hidden: "" },
  { key: "service", label: "Service call", word: "service call", list: "service", typed: "service", hidden: "hiddenService" },
];
const DL_COMMON = {
  labor: ["Labor (per hour)", "Rekey cylinder", "Rekey mortise cylinder", "Rekey rim cylinder", "Rekey IC core", "Rekey padlock",
    "Pin cylinder to master key system", "Set up master key system", "Cut key (duplicate)", "Cut key to code", "Restricted key (cut)",
    "Replace cylinder", "Replace IC core", "Repair lockset", "Lubricate and service lock"],
  service: ["Service call", "Service call - after hours", "Service call - weekend / holiday", "Trip charge"],
};
const DL_MAX_PRICE = 100000000;

const dlStr = (v) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
const dlKey = (v) => dlStr(v).trim().toLowerCase();
const dlObj = (o) => o !== null && typeof o === "object" && !Array.isArray(o);
const dlSection = (key) => DL_SECTIONS.find((s) => s.key === key) || DL_SECTIONS[0];
// In the page money.js is loaded first; node's tests require it.
const DL_MONEY = typeof money === "function" ? { money, dollarsAsCents, lineCents } : require("../../../../shared/webui/money.js");
const dlMoney = (c) => DL_MONEY.money(c);

// A section's pick list: the office's items sorted by name, then the typed-in names (less the
// section's hidden ones), then the built-in names while the office has none; each name once.
function dlSectionItems(priceList, typed, key) {
  const sec = dlSection(key);
  const pl = dlObj(priceList) ? priceList : {};
  const office = (Array.isArray(pl[sec.list]) ? pl[sec.list] : []).filter(dlObj);
  const taken = new Set();
  const out = [];
  const add = (item) => {
    const k = dlKey(item.name);
    if (!k || taken.has(k)) return;
    taken.add(k);
    out.push(item);
  };
  const byName = (a, b) => dlStr(a).trim().localeCompare(dlStr(b).trim());
  for (const it of office.slice().sort((a, b) => byName(a.name, b.name))) {
    const price = typeof it.price === "number" && Number.isFinite(it.price) ? it.price : null;
    const unit = key === "part" || key === "key" ? "each" : dlStr(it.unit).trim();
    add({ name: dlStr(it.name).trim(), price, no: key === "part" ? dlStr(it.no).trim() : "", unit, typed: false });
  }
  const hidden = new Set((sec.hidden && Array.isArray(pl[sec.hidden]) ? pl[sec.hidden] : []).map(dlKey));
  const names = (dlObj(typed) && Array.isArray(typed[sec.typed]) ? typed[sec.typed] : []).filter((n) => typeof n === "string");
  for (const n of names.filter((x) => !hidden.has(dlKey(x))).sort(byName)) add({ name: n.trim(), price: null, no: "", unit: "", typed: true });
  if (!office.length) for (const n of DL_COMMON[key] || []) add({ name: n, price: null, no: "", unit: "", typed: false });
  return out;
}

// The text beside a pick-list option.
function dlPickLabel(item) {
  if (item.price === null || item.price === undefined) return item.typed ? "typed in before - no price set" : "no price set";
  return dlMoney(item.price) + (item.unit && item.unit !== "each" ? " " + item.unit : "") + (item.no ? " \u00b7 #" + item.no : "");
}

// The item whose name is the typed text (trimmed, any letter case), or null.
function dlSectionHit(items, text) {
  const k = dlKey(text);
  return (k && items.find((it) => dlKey(it.name) === k)) || null;
}

// The names typed on lines that are on no pick list, by section (a line without one is labor);
// null when there are none.
function dlTypedNames(lines, itemsOf) {
  const out = {};
  for (const l of lines || []) {
    const text = dlStr(l && l.text).trim();
    const key = (l && l.cat) || "labor";
    if (!text || dlSectionHit(itemsOf(key), text)) continue;
    (out[key] = out[key] || []).push(text);
  }
  return Object.keys(out).length ? out : null;
}

// Dollars as typed into cents, 0 or more: null when nothing was typed, NaN when it isn't a price.
const dlPriceCents = (text) => DL_MONEY.dollarsAsCents(dlStr(text), { negative: false });
function dlQty(text) {
  const n = Number(dlStr(text).trim());
  return dlStr(text).trim() !== "" && Number.isFinite(n) ? n : 0;
}
// A line's amount in cents.
function dlAmount(line) {
  const p = dlPriceCents(line && line.price);
  if (!Number.isFinite(p)) return 0;
  return DL_MONEY.lineCents(dlQty(line.qty), p);
}
// A quantity as shown: whole numbers bare, others with at most two decimals.
const dlQtyText = (n) => (Number.isInteger(n) ? String(n) : String(Math.round(n * 100) / 100));

// The lines as a document stores them, or {error} with the sentence that stops the save.
function dlLinesForSaving(lines) {
  const out = [];
  for (const l of lines || []) {
    const text = dlStr(l && l.text).trim();
    const cents = dlPriceCents(l && l.price);
    const priced = cents !== null && !(cents === 0);
    if (!text && !priced) continue;
    if (!text) return { error: "A line has a price but no description." };
    const q = Number(dlStr(l.qty).trim());
    if (dlStr(l.qty).trim() === "" || !Number.isFinite(q) || q <= 0 || q > 10000) return { error: 'Check the quantity on "' + text + '".' };
    if (Number.isNaN(cents) || cents > DL_MAX_PRICE) return { error: 'Check the price on "' + text + '".' };
    const saved = { cat: l.cat || "labor", text: text.slice(0, 200), qty: Math.round(Number((q * 100).toFixed(9))) / 100, price: cents === null ? 0 : cents };
    if (dlStr(l.no).trim()) saved.no = dlStr(l.no).trim();
    out.push(saved);
  }
  return { lines: out };
}

// ---- the customer box

function dlContact(s) {
  const c = s && s.sigCard && s.sigCard.contact;
  return dlObj(c) ? c : {};
}
function dlBilledTo(s) {
  if (s && s.btCo && dlObj(s.btInfo)) return s.btInfo;
  const b = s && s.billTo;
  return s && s.thirdParty && dlObj(b) && dlStr(b.name).trim() ? b : null;
}
const dlPhones = (c) => (Array.isArray(c.phones) ? c.phones.map((p) => dlStr(p && p.num)).filter(Boolean) : []);

// Whether a key system matches the search text (lower case): contained in one of its texts, or at
// least three digits contained in one of the contact's phone numbers.
function dlCustMatch(s, query) {
  const q = dlKey(query);
  if (!q) return false;
  const c = dlContact(s);
  const b = dlBilledTo(s);
  const texts = [s.customer, s.site, s.regNo, s.jobRef, s.keyway, c.name, c.addr1, c.addr2, c.city, c.zip, c.email,
    s.sigCard && s.sigCard.authorized, b && b.name, dlObj(s.billTo) ? s.billTo.name : ""];
  if (texts.some((t) => dlStr(t).toLowerCase().includes(q))) return true;
  const digits = q.replace(/\D/g, "");
  return digits.length >= 3 && dlPhones(c).some((p) => p.replace(/\D/g, "").includes(digits));
}
const dlCustFind = (systems, query) => (systems || []).filter((s) => s && !s.deleted && dlCustMatch(s, query)).slice(0, 12);

// The customer written into a document from a key system.
function dlCustomerOf(s) {
  const c = dlContact(s);
  return { name: dlStr(s.customer), site: dlStr(s.site), contact: dlStr(c.name), phone: dlPhones(c)[0] || "", email: dlStr(c.email),
    addr1: dlStr(c.addr1), addr2: dlStr(c.addr2), city: dlStr(c.city), state: dlStr(c.state), zip: dlStr(c.zip) };
}

// ---- sales people

// Trimmed, no empty names, later doubles (any letter case) dropped.
// The shared picker's rule (shared/webui/salespick.js, loaded first in the page).
function dlCleanNames(list) {
  const rule = typeof salesClean === "function" ? salesClean : require("../../../../shared/webui/salespick.js").salesClean;
  return rule(list);
}
const dlShopName = (t) => /^key[\s-]*shop$/i.test(dlStr(t).trim());
// The office settings' sales people and technicians (less any named like the key shop).
function dlPeople(settings) {
  const d = dlObj(settings) ? settings : {};
  return { sales: dlCleanNames(d.sales), techs: dlCleanNames(d.techs).filter((t) => !dlShopName(t)) };
}

// ---- e-mail recipients

// For a system billed to another company whose e-mail differs from the site contact's, the three
// choices to ask about; null when nothing is asked.
function dlRecipients(s) {
  const b = dlBilledTo(s);
  if (!b) return null;
  const billEmail = dlStr(b.email).trim(), siteEmail = dlStr(dlContact(s).email).trim();
  if (!billEmail || !siteEmail || billEmail.toLowerCase() === siteEmail.toLowerCase()) return null;
  const site = dlStr(s.customer) + (dlStr(s.site).trim() ? " - " + s.site : "");
  return [
    { label: "\u{1F3E2} Bill to \u00b7 " + dlStr(b.name), email: billEmail },
    { label: "\u{1F4CD} Job site \u00b7 " + site, email: siteEmail },
    { label: "Both", email: billEmail + ", " + siteEmail },
  ];
}

if (typeof module !== "undefined") {
  module.exports = { DL_SECTIONS, DL_COMMON, dlSectionItems, dlPickLabel, dlSectionHit, dlTypedNames, dlPriceCents, dlAmount, dlQtyText,
    dlLinesForSaving, dlCustMatch, dlCustFind, dlCustomerOf, dlCleanNames, dlPeople, dlRecipients };
}
