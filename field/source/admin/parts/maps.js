// Card 7: maps and routing (set in the dispatch program).
RV.cards.push((s) => {
  const m = s.maps || {};
  const google = m.active === "google";
  return card("Maps and routing",
    el("p", null, google
      ? "Google Maps" + (m.traffic ? " with live traffic" : "") + "; the phones' map picture is " + (m.picture === "google" ? "Google" : "OpenStreetMap") + "."
      : "OpenStreetMap" + (m.provider === "google" ? " (Google is chosen, but no Google key is saved)" : "") + "."),
    m.lastErr ? el("p", { class: "err" }, "Last Google failure: " + m.lastErr + (m.lastErrAt ? " (" + m.lastErrAt + ")" : "")) : null,
    el("p", { class: "muted" }, "Set in Tessary Zuriredu > Settings > General."));
});
