// Card 5: signed-in devices, once somebody can sign in.
RV.cards.push((s) => {
  if (!anyReadyTech(s)) return null;
  const now = Date.now();
  const devices = s.devices || [];
  const rows = devices.map((d) => {
    const seen = Date.parse(d.lastSeen);
    const ago = isNaN(seen) ? "" : lastUsedText((now - seen) / 1000, new Date(seen).toLocaleDateString());
    return el("tr", null,
      el("td", null, d.tech), el("td", { class: "dev" }, d.name), el("td", null, unlockText(d.bio)),
      el("td", null, String(d.created || "").slice(0, 10)), el("td", null, ago),
      el("td", null, el("button", { type: "button", onclick: () => change("/admin/api/signout", { id: d.id }, "Signed out.") }, "Sign out")));
  });
  return card("Signed-in devices",
    devices.length
      ? el("table", { id: "devices" },
          el("tr", null, ["Technician", "Device", "Unlocks with", "Signed in", "Last used", ""].map((h) => el("th", null, h))), rows)
      : el("p", null, "No devices signed in."),
    devices.length ? el("p", null, el("button", {
      type: "button", class: "danger",
      onclick: () => confirm("Sign out every phone and iPad?") && change("/admin/api/signout", { id: "" }, "Every device signed out."),
    }, "Sign out all")) : null);
});
