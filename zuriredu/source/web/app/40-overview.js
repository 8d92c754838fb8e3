// Until the board screen is part of the build, its tab lists the open work orders.

Object.assign(shell, {
  drawOverview(main) {
    const open = data.orders.filter((o) => o && o.status !== "done" && o.status !== "cancel");
    const card = h("div", { class: "card" }, h("h2", { "data-tname": "openorders" }, "Open work orders (" + open.length + ")"));
    if (!open.length) {
      card.appendChild(h("p", { class: "muted" }, "No open work orders."));
    } else {
      const rows = open
        .slice()
        .sort((a, b) => String(b.updated || "").localeCompare(String(a.updated || "")))
        .map((o) => h("tr", { onclick: () => openOrder(o.id), class: "click" },
          h("td", {}, "#" + (o.no || o.id)), h("td", {}, orderCustomer(o), testKeysMark(sysById(o.systemId)) ? h("div", { class: "muted" }, testKeysMark(sysById(o.systemId))) : null), h("td", {}, STATUS_WORDS[o.status] || "New"),
          h("td", {}, typeof o.tech === "string" ? o.tech : ""), h("td", {}, fmtDT(o.updated))));
      card.appendChild(h("table", { class: "grid" },
        h("thead", {}, h("tr", {}, ...["No.", "Customer", "Status", "Technician", "Updated"].map((t) => h("th", {}, t)))),
        h("tbody", {}, rows)));
    }
    main.appendChild(card);
    if (typeof callDrafts !== "undefined") callDrafts.drawList(main);
  },
});

if (!SCREENS.board) SCREENS.board = { draw: (main) => shell.drawOverview(main), count: () => 0 };
