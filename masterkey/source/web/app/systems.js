// The Systems tab's common steps: the platforms on file, `touch` after every change, the Medeco
// interchangeable-core control key, customer details kept the same at a location, and the platform
// choice of an open system.

Object.assign(ui, { formNew: false, ns: {}, sysFilter: "", nsPlat: "", nsPins: 0, nsRegMode: "expand", woAll: false, woCancelled: false });

const specsNow = () => data.specs || MK.defaultSpecs();
const newLocId = () => "L" + MK.newSystemId();
const canSys = () => canChange("systems");

function contactOf(s) {
  if (!s.sigCard || typeof s.sigCard !== "object") s.sigCard = {};
  if (!s.sigCard.contact || typeof s.sigCard.contact !== "object") s.sigCard.contact = {};
  return s.sigCard.contact;
}

// The one control key of a system with Medeco interchangeable cores, kept in cfg.control.
function syncIC(s) {
  const spec = specsNow()[s.platform];
  if (!s.cfg || !s.cfg.icMed || !spec) return;
  const cfg = MK.icAgree(s, spec);
  if (cfg.icMed) {
    let top = cfg.tmk || [];
    if (s.mode === "manual") {
      const g = MK.generateManual(s.manualKeys || [], cfg, MK.effSpec(spec, cfg));
      top = g.keys.length ? g.keys[0].bitting : [];
    }
    if (!MK.medIcControl(top, MK.effSpec(spec, cfg))) delete cfg.control;
  }
  s.cfg = cfg;
}

// After every change of a record: stamp it, keep its control key and its job sites in step, save.
function touch(s) {
  const at = new Date().toISOString();
  s.updated = at;
  syncIC(s);
  for (const o of data.systems) {
    if (!o || o === s || o.keySys !== s.id) continue;
    o.regNo = s.regNo || "";
    o.platform = s.platform;
    o.keyway = s.keyway || "";
    // A Bill To company keeps its details in btInfo; its job sites are billed to them.
    const bt = billedTo(s);
    if (bt) {
      o.billTo = JSON.parse(JSON.stringify(bt));
      if (s.billToId) o.billToId = s.billToId;
      o.thirdParty = true;
    }
    o.updated = at;
  }
  save();
}

// Customer details changed on one system: the location's other systems take them too.
function shareDetails(s) {
  for (const o of syncLocation(s, data.systems)) o.updated = s.updated;
  save();
}

const sysChambers = (spec, cfg) => MK.effSpec(spec, cfg || {}).chambers;
const isMtlClassic = (spec) => spec.posFormat === "mtl" && !spec.interactive;

// Every angle the new platform doesn't offer becomes its first, and the list fills the chambers.
function mapAngles(cfg, spec) {
  const codes = Object.keys(spec.angles || {});
  if (!codes.length) return;
  const n = sysChambers(spec, cfg);
  const list = (cfg.angles || []).map((a) => (codes.includes(a) ? a : codes[0]));
  while (list.length < n) list.push(codes[0]);
  cfg.angles = list.slice(0, n);
}

// The platform choice of an open system; gives false when the choice has to go back.
function choosePlatform(s, id) {
  const specs = specsNow();
  const orig = originalOf(s, data.systems);
  if (orig) {
    toast("This system expands " + esc(orig.site || orig.customer || "Untitled") + " - it uses that system's platform.", true);
    return false;
  }
  const spec = specs[id];
  if (!spec) return false;
  const manual = s.mode === "manual";
  const keys = (s.manualKeys || []).length;
  if (MK.platformUnset(s, specs) && manual && !keys) {
    s.platform = id;
    s.fromZuriredu = Object.assign({}, s.fromZuriredu || {}, { platformKnown: true });
    const cfg = MK.newConfig(spec);
    cfg.tmk = [];
    s.cfg = cfg;
  } else if (manual) {
    const old = specs[s.platform];
    if (keys && old && (sysChambers(old, s.cfg) !== sysChambers(spec, s.cfg) || (old.posFormat || "") !== (spec.posFormat || ""))) {
      toast("This system has hand-entered keys for " + esc(old.name) + ". " + esc(spec.name) +
        " uses a different number of cuts, so the platform can't be changed.", true);
      return false;
    }
    s.platform = id;
    s.cfg = s.cfg || {};
    if (isMtlClassic(spec)) s.cfg.interactive = Object.assign({}, s.cfg.interactive || {}, { pos: 0 });
    mapAngles(s.cfg, spec);
  } else {
    const old = specs[s.platform] || spec;
    if (sysChambers(old, s.cfg) !== sysChambers(spec, s.cfg) || MK.hasAngles(old) !== MK.hasAngles(spec)) {
      if (!confirm("Switching to " + spec.name + " resets this system's bitting setup. Continue?")) return false;
      const taken = (cfg) => MK.takenSigs(Object.assign({}, s, { platform: id, cfg }), data.systems, specs);
      s.platform = id;
      s.cfg = freshConfig(spec, (s.cfg || {}).pins, (s.cfg || {}).levels || 3, taken);
    } else {
      s.platform = id;
      const cfg = s.cfg;
      cfg.side = cfg.side || "";
      if (isMtlClassic(spec)) cfg.interactive = Object.assign({}, cfg.interactive || {}, { pos: 0 });
      const eff = MK.effSpec(spec, cfg);
      cfg.tmk = (cfg.tmk || []).map((d, i) => {
        const ok = MK.posDepths(eff, i);
        return ok.includes(d) ? d : ok[0];
      });
      if (cfg.customProg) {
        cfg.progressions = (cfg.progressions || []).map((list, i) => (list || []).filter((d) => MK.posDepths(eff, i).includes(d) && d !== cfg.tmk[i]));
      } else {
        cfg.progressions = cfg.tmk.map((t, i) => MK.defaultProgression(t, eff, cfg.step || 1, i));
      }
      mapAngles(cfg, spec);
    }
  }
  touch(s);
  return true;
}

// Expansions at their original's address join its location when the data is loaded.
HOOKS.upgrade.push(() => {
  joinExpansions(data.systems, newLocId);
});
// A new system being set up belongs to the Systems tab, whichever tab is open now; the Systems
// tab's button goes back to the list of systems once it was asked about.
HOOKS.newSystemOpen = () => !!ui.formNew;
HOOKS.tabOpen.push((key) => {
  if (key === "systems") ui.formNew = false;
});
HOOKS.closeSystem = () => {
  ui.woAll = false;
};
