// The description pick lists of a document's line editor, one for each section (labor, parts,
// keys, service call), shared by the office's invoice editor and the key shop's editors: the price
// list's items, then the names typed in before (less the hidden ones), then the built-in common
// names when the price list has none for that section. Pure: the callers load the lists.

const PICK = (() => {
  const SECTIONS = [
    { key: "labor", label: "Labor", word: "labor item", list: "labor", typed: "labor", hidden: "hiddenLabor" },
    { key: "part", label: "Parts", word: "part", list: "parts", typed: "parts", hidden: "hidden" },
    { key: "key", label: "Keys", word: "key", list: "keyTypes", typed: "key", hidden: "" },
    { key: "service", label: "Service call", word: "service call", list: "service", typed: "service", hidden: "hiddenService" },
  ];
  const COMMON = {
    labor: ["Labor (per hour)", "Rekey cylinder", "Rekey mortise cylinder", "Rekey rim cylinder", "Rekey IC core", "Rekey padlock", "Pin cylinder to master key system",
      "Set up master key system", "Cut key (duplicate)", "Cut key to code", "Restricted key (cut)", "Replace cylinder", "Replace IC core", "Repair lockset", "Lubricate and service lock"],
    service: ["Service call", "Service call - after hours", "Service call - weekend / holiday", "Trip charge"],
  };
  const s = (v) => (typeof v === "string" ? v.trim() : "");
  const low = (v) => s(v).toLowerCase();
  const arr = (v) => (Array.isArray(v) ? v : []);

  // The items of one section: {name, price (cents or null), no, unit, typed}.
  function sectionItems(section, prices, typed) {
    const sec = SECTIONS.find((x) => x.key === section) || SECTIONS[0];
    const p = prices && typeof prices === "object" ? prices : {};
    const seen = new Set();
    const out = [];
    const add = (it) => {
      const k = low(it.name);
      if (!k || seen.has(k)) return;
      seen.add(k);
      out.push(it);
    };
    const office = arr(p[sec.list]).filter((x) => x && typeof x === "object");
    office.slice().sort((a, b) => s(a.name).localeCompare(s(b.name))).forEach((x) => add({
      name: s(x.name), price: typeof x.price === "number" && Number.isFinite(x.price) ? x.price : null, no: sec.key === "part" ? s(x.no) : "",
      unit: sec.key === "part" || sec.key === "key" ? "each" : s(x.unit), typed: false }));
    const hidden = new Set(arr(sec.hidden ? p[sec.hidden] : []).map(low));
    arr(typed && typed[sec.typed]).map(s).filter((n) => n && !hidden.has(n.toLowerCase())).sort((a, b) => a.localeCompare(b))
      .forEach((name) => add({ name, price: null, no: "", unit: "", typed: true }));
    if (!office.length) arr(COMMON[sec.key]).forEach((name) => add({ name, price: null, no: "", unit: "", typed: false }));
    return out;
  }

  // The label of an offered item.
  function offerLabel(it, money) {
    if (it.typed) return "typed in before - no price set";
    if (it.price === null) return "no price set";
    return money(it.price) + (it.unit && it.unit !== "each" ? " " + it.unit : "") + (it.no ? " \u00b7 #" + it.no : "");
  }

  const sectionHit = (items, text) => items.find((it) => low(it.name) === low(text)) || null;

  // The typed names to remember: by section, the lines whose text is no item of their section.
  function toRemember(lines, itemsOf) {
    const out = {};
    for (const l of arr(lines)) {
      const text = s(l && l.text);
      if (!text) continue;
      const cat = SECTIONS.some((x) => x.key === l.cat) ? l.cat : "labor";
      if (sectionHit(itemsOf(cat), text)) continue;
      (out[cat] = out[cat] || []).push(text.slice(0, 200));
    }
    return out;
  }

  return { SECTIONS, COMMON, sectionItems, offerLabel, sectionHit, toRemember };
})();

if (typeof module !== "undefined") module.exports = PICK;
