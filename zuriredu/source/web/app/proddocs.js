// Quotes / Surveys > 📎 Documents: the shop's library of product cut sheets and catalogs, drawn by
// the shared proddocs.js (loaded before the app after sign-in).
QUOTE_VIEWS.push({
  id: "docs",
  label: "\u{1F4CE} Documents",
  section: "quotes",
  draw(el) {
    if (typeof PDOCS === "undefined") {
      el.appendChild(h("div", { class: "card msg bad" }, "The document library didn't load - reload the page."));
      return;
    }
    const box = h("div", { class: "card", id: "prodLibrary" });
    el.appendChild(box);
    PDOCS.library(box, { viewer: (url) => openTab(url) });
  },
});
