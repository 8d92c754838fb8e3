// Bringing loaded data up to date with what this version of the app expects. Each step changes
// data in place; whatever differs from the saved text afterwards is saved once loading is done.

// The specifications: built-in platforms added or renewed, older forms brought forward.
function upgradeSpecsStep() {
  if (!window.MK || typeof MK.upgradeSpecs !== "function") return;
  const up = MK.upgradeSpecs(data.specs);
  if (up && typeof up === "object") data.specs = up;
}

// Older Classic systems that carry an element chamber (or hand-entered keys with Z on an outside
// pin) belong on the Interactive platform; the shop's element is then set once from what its
// Interactive systems use most.
function interactiveStep() {
  if (!window.MK || typeof MK.belongsOnInteractive !== "function") return;
  for (const s of data.systems) if (MK.belongsOnInteractive(s)) s.platform = "mtli";
  const mtli = data.specs && data.specs.mtli;
  if (mtli && typeof mtli === "object" && !mtli.itDefault) mtli.itDefault = MK.commonElement(data.systems);
}

// Medeco interchangeable cores: the control key is derived from the top key, so every program
// shows the same one; systems saved before that rule get theirs now.
function icControlStep() {
  if (!window.MK || typeof MK.icAgree !== "function" || !data.specs) return;
  for (const s of data.systems) {
    if (!s || !s.cfg || !s.cfg.icMed || !data.specs[s.platform]) continue;
    const cfg = MK.icAgree(s, data.specs[s.platform]);
    if (jsonText(cfg) !== jsonText(s.cfg)) s.cfg = cfg;
  }
}

HOOKS.upgrade.push(upgradeSpecsStep, interactiveStep, icControlStep);
