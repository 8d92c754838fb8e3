// The Quotes / Surveys tab: a row of sub-views, each registered here by its own part with the
// section whose "see" right shows it. The tab opens the one last chosen that the operator may see.
// QUOTE_VIEWS entries: {id, label, section, draw(el), sig?(), count?(), title?()}; a view with a count
// shows it on its button, and quoteViewCounts() brings the buttons on screen up to date.
const QUOTE_VIEWS = [];

SCREENS.quotes = {
  draw(main) {
    const views = QUOTE_VIEWS.filter((v) => can(v.section));
    if (!views.length) return shell.drawPlaceholder(main);
    const open = views.find((v) => v.id === ui.quoteView) || views[0];
    ui.quoteView = open.id;
    const row = h("nav", { class: "setnav quoteviews", "aria-label": "Quotes and surveys" },
      ...views.map((v) => h("button", { type: "button", class: v.id === open.id ? "on" : "", "data-view": v.id,
        onclick: () => { ui.quoteView = v.id; lsSet("wdQuoteView", v.id); render(); } },
        v.label, v.count ? h("span", { class: "count", "data-qcount": v.id, hidden: true }) : null)));
    const body = h("div", { class: "setbody" });
    main.appendChild(h("div", { class: "settings" }, row, body));
    open.draw(body);
    quoteViewCounts();
  },
  // A view keeps its own state between polls: the tab is drawn again only when the view changes.
  sig: () => {
    const v = QUOTE_VIEWS.find((x) => x.id === ui.quoteView);
    return JSON.stringify([ui.quoteView, v && v.sig ? v.sig() : null]);
  },
};
ui.quoteView = lsGet("wdQuoteView", "");

function quoteViewCounts() {
  for (const v of QUOTE_VIEWS) {
    if (!v.count) continue;
    const n = Number(v.count()) || 0;
    document.querySelectorAll('.quoteviews [data-view="' + v.id + '"]').forEach((b) => {
      b.title = v.title ? v.title() : "";
      const c = b.querySelector("[data-qcount]");
      if (c) {
        c.textContent = n > 0 ? " " + n : "";
        c.hidden = !(n > 0);
      }
    });
  }
}
