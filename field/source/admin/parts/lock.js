// Card 2: the app lock.
RV.cards.push((s) => {
  const choices = [[10, "Right away (a few seconds)"], [60, "After 1 minute"], [300, "After 5 minutes"],
    [900, "After 15 minutes"], [1800, "After 30 minutes"], [3600, "After 1 hour"]];
  const pick = el("select", {
    id: "lockSecs",
    "aria-label": "When the app locks",
    onchange: (e) => change("/admin/api/lock", { lockSecs: Number(e.target.value) }),
  }, choices.map(([v, t]) => el("option", { value: String(v), selected: v === s.lockSecs }, t.toLowerCase())));
  const bio = el("input", {
    type: "checkbox", checked: !s.noBio,
    onchange: async (e) => {
      if (!e.target.checked && !confirm("Turn off Face ID and fingerprint unlock? Technicians will type their PIN every time.")) {
        e.target.checked = true;
        return;
      }
      await change("/admin/api/lock", { noBio: !e.target.checked });
    },
  });
  return card("App lock",
    el("p", null, "The app locks ", pick, " without use."),
    el("label", { class: "sw" }, bio, "Allow Face ID and fingerprint to unlock"),
    el("p", { class: "muted" }, "Restarting this program locks every phone."));
});
