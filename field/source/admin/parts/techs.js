// Card 3: the technicians (set in the dispatch program's operators).
RV.cards.push((s) => {
  const title = anyReadyTech(s) ? "Technicians" : "Step 1 - Give each technician a PIN in Tessary Zuriredu";
  const techs = s.techs || [];
  const table = techs.length
    ? el("table", { id: "techs" },
        el("tr", null, ["Name", "PIN", "", "Devices", "Open work orders"].map((h) => el("th", null, h))),
        techs.map((t) => el("tr", null,
          el("td", null, t.name),
          el("td", null, t.pinSet ? "set" + (t.set ? " " + String(t.set).slice(0, 10) : "") : "no PIN yet"),
          el("td", null, [t.off ? "turned off" : "", t.inZuriredu ? "" : "not on the dispatch technician list"].filter(Boolean).join("; ")),
          el("td", null, String(t.devices)),
          el("td", null, String(t.open)))))
    : el("p", null, "No technicians yet");
  return card(title, table,
    el("p", { class: "muted" }, "PINs and switches are set in Tessary Zuriredu > Settings > Operators and reach this program within 15 seconds."),
    s.opsErr ? el("p", { class: "err" }, s.opsErr) : null);
});
