// Card 9: start with Windows.
RV.cards.push((s) => {
  if (!s.autostartSupported) return null;
  const sw = el("input", {
    type: "checkbox", id: "autostart", checked: !!s.autostart, disabled: !!s.fromZip,
    onchange: (e) => change("/admin/api/autostart", { on: e.target.checked },
      (d) => d.on ? "On - field access starts automatically when this Windows user signs in."
                  : "Off - field access will not start with Windows."),
  });
  return card("Start with Windows",
    el("label", { class: "sw" }, sw, "Start field access when this Windows user signs in"),
    s.fromZip ? el("p", { class: "warn" }, "This copy runs from inside a zip file: extract the zip first, then start it from there.") : null,
    el("p", { class: "muted" }, "Program: ", el("code", null, s.exePath || "")));
});
