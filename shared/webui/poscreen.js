// The "📦 PO's" tab's list: every purchase order, filtered by chips and a search; a row opens the
// editor (poeditor.js). One file for every desk that orders parts; the desk gives its records,
// loads and words in WPOS.hooks:
//   h, hasServer(), server (the program that serves the list), list(), loaded(), err(),
//   retry(), ensure() (starts the desk's own loads), listState() ({chip, q}), intro (the
//   head's note or ""), chips ([key, label, test(p, marks), sometimes]: a chip marked sometimes is
//   shown only while it finds one or is picked), marks(p), pills(p, marks), columns, costCell(p)
//   (null: no cost column), lateMark (needed-by days red while open), countUnder, emptyAll(),
//   label(p), qtyText(l) (a line's quantity), day(ymd), dateTime(iso), openPO(id), openNew(), render(), renderKeepFocus().
var WPOS =
  (typeof WPOS !== "undefined" && WPOS) ||
  (function () {
    "use strict";

    const H = () => WPOS.hooks;
    const h = (...a) => H().h(...a);
    const OPEN = (p) => p.status === "draft" || p.status === "ordered";

    // The chips with their counts; the marks of each PO are figured once per draw.
    function chipsOf(list, marks, st) {
      return H().chips.filter(([k, , f, sometimes]) => !sometimes || st.chip === k || list.some((p) => f(p, marks.get(p)))).map(([k, label, f]) => {
        const n = list.filter((p) => f(p, marks.get(p))).length;
        return h("button", { type: "button", class: "chip" + (st.chip === k ? " on" : ""), dataset: { chip: k }, "aria-pressed": String(st.chip === k), onclick: () => ((st.chip = k), H().render()) }, label + " (" + n + ")");
      });
    }

    // The rows the chip and the search leave: id, vendor, customer, quote and work order numbers,
    // notes, each line's text, part # and quick #, and who made it.
    function rowsOf(list, marks, st) {
      const f = (H().chips.find((c) => c[0] === st.chip) || H().chips[0])[2];
      const q = st.q.trim().toLowerCase();
      return list.filter((p) => f(p, marks.get(p))).filter((p) => !q || POR.poLaneMatch(p, q, H().label(p)) || textOf(p.createdBy).toLowerCase().includes(q));
    }

    function row(p, m, today) {
      const A = H();
      const st = POR.pstn(p.status);
      const late = A.lateMark && !!textOf(p.neededBy) && textOf(p.neededBy) < today && OPEN(p);
      return h("tr", { class: "link", dataset: { po: p.id }, onclick: () => A.openPO(p.id) },
        h("td", {}, h("b", {}, textOf(p.id))),
        h("td", {}, textOf(p.vendorName) || "\u2014"),
        h("td", {}, A.label(p), textOf(p.quoteNo) ? " \u{1F4DD} " + textOf(p.quoteNo) : "", textOf(p.orderNo) ? " \u{1F6E0} #" + textOf(p.orderNo) : ""),
        h("td", {}, (Array.isArray(p.lines) ? p.lines : []).filter(isObj).map((l) => textOf(l.text) + (Number(l.qty) !== 1 ? " \u00d7" + A.qtyText(l) : "")).join(", ")),
        h("td", {}, h("span", { class: "pill " + st.cls }, st.label), A.pills(p, m)),
        h("td", late ? { class: "bad" } : {}, textOf(p.neededBy) ? A.day(p.neededBy) : ""),
        h("td", {}, textOf(p.createdBy), textOf(p.created) ? h("div", { class: "muted small" }, A.dateTime(p.created)) : null),
        A.costCell ? h("td", { class: "num" }, A.costCell(p)) : null);
    }

    function drawList(main) {
      const A = H();
      if (!A.hasServer()) return main.appendChild(h("p", { class: "msg" }, "Run " + A.server + " to see purchase orders."));
      A.ensure();
      if (A.getEd()) return WPOE.draw(main);
      main.appendChild(h("div", { class: "card", id: "poHead" }, h("h2", {}, "Purchase orders"),
        A.intro ? h("p", { class: "muted" }, A.intro) : null,
        h("div", { class: "row" }, h("button", { type: "button", class: "btn primary", id: "poNew", onclick: () => A.openNew() }, "+ New purchase order"))));
      if (A.err() && !A.loaded()) {
        return main.appendChild(h("div", { class: "card" }, h("p", { class: "bad", id: "poErr" }, A.err()), h("button", { type: "button", class: "btn", onclick: () => A.retry() }, "Try again")));
      }
      if (!A.loaded()) return main.appendChild(h("p", { class: "muted" }, "Loading\u2026"));
      const st = A.listState();
      const list = A.list();
      const marks = new Map(list.map((p) => [p, A.marks(p)]));
      const rows = rowsOf(list, marks, st);
      const card = h("div", { class: "card", id: "poList" },
        h("div", { class: "row" }, chipsOf(list, marks, st), h("input", { type: "search", id: "poSearch", placeholder: "Search PO #, vendor, customer, part", "aria-label": "Search purchase orders", value: st.q,
          oninput: (e) => ((st.q = e.target.value), A.renderKeepFocus()) })));
      if (!rows.length) card.appendChild(h("p", { class: "muted", id: "poEmpty" }, list.length ? "No purchase orders here." : A.emptyAll()));
      else {
        const today = ymd();
        card.appendChild(h("table", { class: "list" },
          h("thead", {}, h("tr", {}, A.columns.map((t) => h("th", {}, t)))),
          h("tbody", {}, rows.map((p) => row(p, marks.get(p), today)))));
        if (A.countUnder) card.appendChild(h("p", { class: "muted", id: "poShown" }, rows.length + " shown"));
      }
      main.appendChild(card);
    }

    return { hooks: null, drawList, rowsOf, OPEN };
  })();

if (typeof module !== "undefined" && module.exports) module.exports = WPOS;
