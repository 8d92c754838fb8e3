// The board on a phone (up to 700 px wide): cards grouped by technician (each group folds) or one
// list, with a call link to the caller and a map link; no dragging.

Object.assign(board, { phoneView: "tech", folded: {} });

Object.assign(shell, {
  drawPhoneBoard(main, ctx) {
    const pick = (v, label) => h("button", { class: "btn" + (board.phoneView === v ? " on" : ""), onclick: () => { board.phoneView = v; render(); } }, label);
    main.appendChild(h("div", { class: "boardtools phonepick" }, pick("tech", "By tech"), pick("list", "List")));
    const list = ctx.orders.filter((o) => shell.boardShows(o, ctx)).sort(BOARD.phoneSort);
    const box = h("div", { class: "phoneboard" });
    if (board.phoneView === "list") {
      box.append(...list.map((o) => shell.phoneCard(o, ctx)));
    } else {
      for (const [key, title] of shell.phoneGroups(list)) {
        const mine = list.filter((o) => shell.phoneGroupOf(o) === key);
        if (!mine.length) continue;
        const open = !board.folded[key];
        box.appendChild(h("div", { class: "pgroup", dataset: { group: key } },
          h("button", { class: "pghead", "aria-expanded": open ? "true" : "false", onclick: () => { board.folded[key] = open; render(); } },
            (open ? "\u25be " : "\u25b8 ") + title + " (" + mine.length + ")"),
          open ? mine.map((o) => shell.phoneCard(o, ctx)) : null));
      }
    }
    if (!list.length) box.appendChild(h("p", { class: "muted" }, "No work orders."));
    main.appendChild(box);
  },

  phoneGroupOf(o) {
    if (BOARD.toBitwell(o)) return "@shop";
    if (BOARD.onQuotes(o)) return "@quotes";
    const lead = BOARD.lead(o);
    return lead ? "t:" + lead.toLowerCase() : "@none";
  },

  // Unassigned, the technicians of the settings, Key shop, Quotes, then other names in name order.
  phoneGroups(list) {
    const techs = BOARD.techList(data.ds);
    const known = new Set(techs.map((t) => t.toLowerCase()));
    const others = [...new Set(list.map((o) => BOARD.lead(o)).filter((t) => t && !BOARD.toBitwell({ tech: t }) && !known.has(t.toLowerCase())))]
      .sort((a, b) => a.localeCompare(b));
    return [["@none", "Unassigned"], ...techs.map((t) => ["t:" + t.toLowerCase(), t]), ["@shop", "Key shop"], ["@quotes", "\u{1F4DD} Quotes"],
      ...others.map((t) => ["t:" + t.toLowerCase(), t])];
  },

  phoneCard(o, ctx) {
    const caller = o.caller && typeof o.caller === "object" ? o.caller : {};
    const phone = typeof caller.phone === "string" && caller.phone.trim() ? caller.phone.trim() : shell.custPhone(o);
    const addr = shell.addrLine(o);
    const notes = typeof o.notes === "string" ? o.notes.slice(0, 110) : "";
    const due = o.due ? (o.due === ctx.today ? "Today" : fmtD(o.due)) : "";
    return h("div", { class: "bcard pcard", dataset: { id: o.id } },
      h("div", { class: "bline" }, h("a", { href: "#", class: "bno", onclick: (e) => { e.preventDefault(); openOrder(o.id); } }, "#" + (o.no || o.id)), " ",
        h("span", { class: "pill" }, STATUS_WORDS[BOARD.statusOf(o)]),
        o.priority === "emergency" || o.priority === "urgent" ? h("span", { class: "pill " + o.priority }, o.priority === "emergency" ? "Emergency" : "Urgent") : null,
        BOARD.isOverdue(o, ctx) ? h("span", { class: "pill bad" }, "overdue") : null,
        o.fromPortal ? h("span", { class: "pill" }, "\u{1F4F1} Customer app") : null),
      due || o.window ? h("div", {}, [due, o.window].filter(Boolean).join(" \u00b7 ")) : null,
      h("div", { class: "bcust" }, orderCustomer(o)),
      h("div", { class: "muted" }, [o.type, notes].filter(Boolean).join(" \u2014 ")),
      shell.keysSummary(o) ? h("div", { class: "muted" }, "\u{1F511} " + shell.keysSummary(o)) : null,
      addr ? h("div", { class: "muted" }, addr) : null,
      h("div", { class: "bctl" }, shell.techSelect(o, { kind: "phone" }), shell.statusSelect(o)),
      h("div", { class: "bctl" },
        phone ? h("a", { class: "btn small", href: "tel:" + phone.replace(/[^0-9+]/g, "") }, "\u{1F4DE} Call") : null,
        addr ? h("a", { class: "btn small", href: "https://www.google.com/maps/search/?api=1&query=" + encodeURIComponent(addr), target: "_blank", rel: "noopener" }, "\u{1F5FA} Map") : null));
  },
});
