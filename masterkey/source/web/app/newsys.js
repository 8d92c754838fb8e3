// New records of the Systems tab: a new key system, a customer only, a copy, and the duplicate
// question asked before a second customer of the same name and site is added. Pure (the engine
// `MK` aside), so node can test it.

function newSysDeps() {
  if (typeof require === "function" && typeof sysLabel === "undefined") {
    return Object.assign({ MK: require("../../../../shared/webui/logic.js") }, require("./locations.js"));
  }
  return { MK, sysLabel, otherStreet, sysContact };
}

const SHOP_NAME = "Tessary Bitwell";
const isoNow = (now) => (now instanceof Date ? now : new Date(now === undefined ? Date.now() : now)).toISOString();

// The configuration of a brand-new system on a platform: pins, levels, the default roles, Medeco's
// angle order, and, on a verified platform, a random top master key no other system of the family
// uses (`taken` gives those systems' signatures for a configuration).
function freshConfig(spec, pins, levels, taken) {
  const { MK } = newSysDeps();
  const eff = MK.effSpec(spec, pins ? { pins } : {});
  const cfg = MK.newConfig(eff);
  if (pins && MK.pinChoices(spec).includes(pins)) cfg.pins = pins;
  cfg.levels = levels || 3;
  const roles = MK.defaultRoles(cfg.levels, eff);
  if (cfg.interactive && cfg.interactive.pos) {
    for (const p of MK.interactivePositions(cfg)) roles[p] = "F";
  }
  cfg.roles = roles;
  if (MK.hasAngles(eff)) cfg.angles = cfg.tmk.map((_, i) => MK.ANGLE_ORDER[i % MK.ANGLE_ORDER.length]);
  if (spec.verified) {
    const draw = MK.randomTMK(cfg, spec, taken ? taken(cfg) : []);
    if (draw) {
      cfg.tmk = draw.tmk;
      cfg.angles = draw.angles;
      cfg.progressions = draw.progressions;
      if (draw.control) cfg.control = draw.control;
    }
  }
  return cfg;
}

// A new record as the key shop makes it. o: {customer, site, platform (a known id, or "" for not
// set up yet), pins, levels, manual, specs, systems, now}.
function newSystemRecord(o) {
  const { MK } = newSysDeps();
  const specs = o.specs || {};
  const known = !!o.platform && Object.prototype.hasOwnProperty.call(specs, o.platform);
  const base = known ? o.platform : specs.biaxial ? "biaxial" : Object.keys(specs)[0];
  const at = isoNow(o.now);
  const s = {
    id: MK.newSystemId(new Date(at).getTime()), customer: String(o.customer || "").trim(), jobRef: "", site: String(o.site || "").trim(),
    platform: base, keyway: "", cfg: {}, keyNames: {}, doors: [], issues: [], locked: false, created: at, updated: at,
  };
  const taken = (cfg) => MK.takenSigs(Object.assign({}, s, { cfg }), o.systems || [], specs);
  s.cfg = freshConfig(specs[base], known ? o.pins : 0, o.levels || 3, known && !o.manual ? taken : null);
  if (!known || o.manual) {
    s.mode = "manual";
    s.manualKeys = [];
    s.cfg.tmk = [];
  }
  if (!known) {
    s.platform = MK.UNSET_PLATFORM;
    s.keySetup = "pending";
    s.fromZuriredu = { at, by: SHOP_NAME, order: null, platformKnown: false };
  }
  return s;
}

// A customer without a key system (it may get one later).
function newCustomerOnly(o) {
  const s = newSystemRecord(Object.assign({}, o, { platform: "", levels: 3 }));
  s.keySetup = "none";
  s.fromZuriredu.customerOnly = true;
  return s;
}

// A copy of a system: " (copy)" after the name, a new id and creation time, and nothing that
// belongs to the original only.
function duplicateSystem(s, now) {
  const { MK } = newSysDeps();
  const c = JSON.parse(JSON.stringify(s));
  const at = isoNow(now);
  c.id = MK.newSystemId(new Date(at).getTime());
  c.customer = String(s.customer || "") + " (copy)";
  c.regNo = "";
  c.issues = [];
  c.sigCard = {};
  c.docs = [];
  c.locked = false;
  c.created = at;
  c.updated = at;
  for (const k of ["locId", "locNo", "sysName", "rekeyedTo", "rekeyFrom", "testKeys", "keyAttached"]) delete c[k];
  return c;
}

// The question before adding a customer whose name and site are already on file at the same street,
// or "" when there is none.
function duplicateQuestion(name, site, street, systems) {
  const { otherStreet } = newSysDeps();
  const n = String(name || "").trim().toLowerCase();
  const st = String(site || "").trim().toLowerCase();
  const same = (systems || []).filter((s) => s && !s.deleted && String(s.customer || "").trim().toLowerCase() === n &&
    String(s.site || "").trim().toLowerCase() === st && !otherStreet(street, s));
  if (!n || !same.length) return "";
  const lines = same.slice(0, 5).map((s) => "  " + (String(s.customer || "").trim() || "Untitled") + (String(s.site || "").trim() ? " - " + s.site.trim() : "") +
    (s.keySetup === "none" ? " (customer only)" : ""));
  return '"' + String(name).trim() + '" is already on file' + (same.length > 1 ? " " + same.length + " times" : "") + ":\n\n" +
    lines.join("\n") + "\n\nAdd another customer with the same name anyway?";
}

// Customer documents: the extensions taken and the size limit.
const DOC_EXTS = ["pdf", "jpg", "jpeg", "png", "gif", "tif", "tiff", "heic", "bmp", "webp", "doc", "docx", "xls", "xlsx", "rtf", "txt", "msg", "eml"];
const DOC_MAX = 100 * 1024 * 1024;
const docExt = (name) => ((String(name).match(/\.([A-Za-z0-9]+)$/) || [])[1] || "").toLowerCase();

// A new document id of a system: its id cleaned, "-d", a new id and 6 random characters.
function docIdFor(sysId) {
  const { MK } = newSysDeps();
  const own = String(sysId || "").toLowerCase().replace(/[^a-z0-9]/g, "").slice(0, 40).padEnd(6, "0");
  const tail = Array.from(crypto.getRandomValues(new Uint8Array(6)), (b) => (b % 36).toString(36)).join("");
  return own + "-d" + MK.newSystemId() + tail;
}

// Why a file can't be attached, or "".
function docProblem(name, size) {
  if (!DOC_EXTS.includes(docExt(name))) return name + ": this file type can't be attached (use PDF, Word, Excel, a picture or an email file)";
  if (size > DOC_MAX) return name + " is larger than 100 MB";
  return "";
}

if (typeof module !== "undefined") {
  module.exports = { docIdFor, docProblem, freshConfig, newSystemRecord, newCustomerOnly, duplicateSystem, duplicateQuestion, SHOP_NAME };
}
