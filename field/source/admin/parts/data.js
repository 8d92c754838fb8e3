// Card 6: the data folder.
RV.cards.push((s) => {
  if (s.moved) {
    return card("Data", el("p", { class: "warn" }, s.moved),
      el("p", null, "Pair this PC with the shop's database in Tessary Setup on this PC."));
  }
  if (s.dataSource === "the shop's database") {
    return card("Data", el("p", null, s.reachable
      ? "The shop's database is reachable; it holds " + s.systems + " key systems."
      : "The shop's database can't be reached right now."));
  }
  const note = el("p", { id: "dataNote" });
  const box = el("input", { type: "text", class: "wide", id: "dataPath", value: s.override || "", placeholder: "\\\\BITWELL\\Tessary or S:\\Keying" });
  return card("Data",
    el("p", null, "Data folder: ", el("code", null, s.dataDir), " (", s.dataSource, ")",
      s.reachable ? " - " + s.systems + " key systems" : ""),
    s.reachable ? null : el("p", { class: "err" }, "This PC can't open the data folder right now."),
    el("div", { class: "row" }, box, " ",
      el("button", { type: "button", id: "dataSave", onclick: () => change("/admin/api/datadir", { path: box.value.trim() },
        box.value.trim() ? "Data folder saved." : "Following Tessary Bitwell's data folder again.", note) }, "Use this folder"),
      s.override ? el("button", { type: "button", onclick: () => change("/admin/api/datadir", { path: "" },
        "Following Tessary Bitwell's data folder again.", note) }, "Follow Tessary Bitwell") : null),
    note,
    el("p", { class: "muted" }, "Technicians' work (orders, surveys, photos, time cards) is saved in this folder."));
});
