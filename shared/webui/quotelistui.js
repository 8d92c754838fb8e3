// The 📝 Quotes list: the heading and its line, "+ New quote", the filter chips with their counts,
// "Only <customer>", the search, the waiting-quote line, the rows with their status pills and the
// sum under them, the empty texts and the load error. One file for every desk that lists quotes;
// the desk gives its hooks in QLUI.hooks. The rules are quotelist.js.
// Hooks: state() (the desk's list: quotes, loaded, loading, error, pos, filter, only, search),
// hasServer(), load() (a promise), render(), renderKeepFocus(), current() ({id, name} of the
// customer open, or null), mayNew(), newQuote(sysId), open(id), orders(), custOf(q), when(iso) (the
// Date column), day(iso) (the Valid until column), money(cents), preparedBy(q), programName,
// heading and intro (null for none), empty (the text with no quotes at all: text parts, [tag, text]
// for a marked one), and the after-load
// steps answers(quotes, fromFeed) (notices of answers given online) and lane() (the work orders'
// Quotes lane), left null by a desk without them.
var QLUI =
  (typeof QLUI !== "undefined" && QLUI) ||
  (function () {
    "use strict";

    const A = () => QLUI.hooks;
    const h = (...a) => el(...a);

    // Waiting quotes are told only once the purchase orders are known.
    const isStale = (q) => {
      const st = A().state();
      return st.pos !== null && st.pos !== undefined && qlStale(q, st.pos, A().orders(), Date.now());
    };

    // A list just loaded: the desk's own after-load steps.
    function took(quotes, fromFeed) {
      const k = A();
      if (typeof k.answers === "function") k.answers(quotes, fromFeed);
      if (typeof k.lane === "function") setTimeout(() => k.lane(), 50);
    }

    function pills(q) {
      const out = [h("span", { class: "pill " + qlPill(q) }, qlLabel(q))];
      if (qlExpired(q, today())) out.push(" ", h("span", { class: "pill bad", title: "Past its Valid until date" }, "Expired"));
      if (isStale(q)) out.push(" ", h("span", { class: "pill bad", title: "Accepted " + qlStaleDays(q, Date.now()) + " days ago and still no work order or purchase order" }, "\u26A0 Needs a work order / PO"));
      return out;
    }

    // The work column: the name in bold over the scope, or the line texts.
    function work(q) {
      const scope = qlStr(q.title).trim() || (Array.isArray(q.lines) ? q.lines.map((l) => qlStr(l && l.text).trim()).filter(Boolean).join(", ") : "");
      const cut = [...scope].length > 90 ? [...scope].slice(0, 90).join("") + "\u2026" : scope;
      return [qlStr(q.name).trim() ? h("b", {}, q.name) : null, qlStr(q.name).trim() && cut ? h("br") : null, cut];
    }

    function draw(box) {
      const k = A();
      const st = k.state();
      if (!k.hasServer()) return box.appendChild(h("p", { class: "warn", id: "qlNoServer" }, "Run " + k.programName + " to make quotes."));
      if (!st.loaded) {
        if (!st.loading && !st.error) k.load();
        if (st.error)
          return box.appendChild(h("p", { class: "msg bad", id: "qlError" }, st.error + " ",
            h("button", { type: "button", class: "btn small", onclick: () => { st.error = ""; k.load().then(() => k.render()); } }, "Try again")));
        return box.appendChild(h("p", { class: "muted" }, "Loading the quotes\u2026"));
      }
      if (k.heading) box.appendChild(h("h2", {}, k.heading));
      if (k.intro) box.appendChild(h("p", { class: "note", id: "qlIntro" }, k.intro));
      const cur = k.current();
      if (k.mayNew())
        box.appendChild(h("div", { class: "row" },
          h("button", { type: "button", class: "btn primary", id: "qlNew", onclick: () => k.newQuote(cur ? cur.id : "") }, "+ New quote" + (cur ? " for " + cur.name : "")),
          cur ? h("button", { type: "button", class: "btn", id: "qlNewOther", onclick: () => k.newQuote("") }, "+ Other customer") : null));
      const inView = st.quotes.filter((q) => !(st.only && cur) || q.systemId === cur.id).filter((q) => qlMatches(q, st.search, k.custOf(q)));
      const chip = QL_CHIPS.find((c) => c[0] === st.filter) || QL_CHIPS[0];
      box.appendChild(h("nav", { class: "row qlchips" }, QL_CHIPS.map(([key, label, test]) =>
        h("button", { type: "button", class: "btn" + (chip[0] === key ? " on" : ""), "data-filter": key, onclick: () => { st.filter = key; k.render(); } },
          label + " (" + inView.filter(test).length + ")"))));
      const search = h("input", { type: "search", id: "qlSearch", placeholder: "Search quote #, name, customer, work, technician", value: st.search, autocomplete: "off" });
      search.addEventListener("input", () => {
        st.search = search.value;
        k.renderKeepFocus();
      });
      box.appendChild(h("div", { class: "row" }, search, cur ? h("label", {}, h("input", { type: "checkbox", id: "qlOnly", checked: st.only,
        onchange: (e) => { st.only = e.target.checked; k.render(); } }), " Only " + cur.name) : null));
      const stale = inView.filter(isStale);
      if (stale.length) {
        box.appendChild(h("p", { class: "msg bad", id: "qlStale" }, "\u26A0 " + qlPlural(stale.length, "accepted quote") + (stale.length === 1 ? " has" : " have") +
          " waited more than 2 work days for a work order or purchase order - shown in red. ",
        chip[0] === "accepted" || chip[0] === "all" ? null : h("button", { type: "button", class: "btn small", onclick: () => { st.filter = "accepted"; k.render(); } }, "Show the accepted quotes")));
      }
      const shown = inView.filter(chip[2]);
      if (!shown.length) return box.appendChild(h("p", { class: "muted", id: "qlNone" }, st.quotes.length ? "No quotes here."
        : k.empty.map((p) => (Array.isArray(p) ? h(p[0], {}, p[1]) : p))));
      const day = today();
      box.appendChild(h("table", { class: "grid", id: "qlTable" },
        h("thead", {}, h("tr", {}, ["Quote #", "Date", "Customer", "Quote name / work", "Prepared by", "Valid until", "Total", "Status"].map((c) => h("th", {}, c)))),
        h("tbody", {}, shown.map((q) => h("tr", { class: "click" + (isStale(q) ? " bad" : ""), "data-quote": q.id, onclick: () => k.open(q.id) },
          h("td", {}, h("b", {}, qlNo(q))), h("td", {}, k.when(q.created)), h("td", {}, k.custOf(q)), h("td", {}, work(q)),
          h("td", {}, k.preparedBy(q)), h("td", { class: qlExpired(q, day) ? "bad" : "" }, q.validUntil ? k.day(qlStr(q.validUntil).slice(0, 10) + "T12:00:00") : ""),
          h("td", { class: "num" }, k.money(q.total)), h("td", {}, pills(q), qlStr(q.orderNo) ? " \u2192 #" + q.orderNo : ""))))));
      box.appendChild(h("p", { class: "muted", id: "qlSum" }, qlPlural(shown.length, "quote") + " \u00B7 " + k.money(qlSum(shown)) +
        (chip[0] === "all" ? " (not counting declined or cancelled)" : "")));
    }

    return { hooks: {}, draw, pills, isStale, took };
  })();

if (typeof module !== "undefined" && module.exports) module.exports = { QLUI };
