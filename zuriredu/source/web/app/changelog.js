// Settings > Change log (admins only): who changed settings, people, prices and the rest, month by
// month, with filters by person and area and a search over each entry's whole text.

// A stored field path as people read it: "users[Bob].perm.call" -> "users › Bob › perm › call".
function clPath(field) {
  // Dots inside a bracketed label are part of the label, not steps.
  let out = "";
  for (const part of String(field || "").split(/(\[[^\]]*\])/)) {
    out += part.startsWith("[") && part.endsWith("]") ? " \u203a " + part.slice(1, -1) : part.replace(/\./g, " \u203a ");
  }
  if (out.startsWith(" \u203a ")) out = out.slice(3);
  return out;
}

if (typeof module !== "undefined") module.exports = { clPath };

if (typeof document !== "undefined") {
  SETTINGS_PAGES.push({ key: "changelog", label: "Change log", icon: "\u{1F5D2}", section: "", admin: true, draw: (el) => shell.drawChangeLog(el) });

  Object.assign(shell, {
    drawChangeLog(el) {
      const st = (ui.changelog = ui.changelog || { month: "", who: "", area: "", q: "" });
      const list = h("div", { class: "cllist" });
      const count = h("span", { class: "muted clcount" });
      const months = h("select", { id: "clMonth", "aria-label": "Month" });
      const who = h("select", { id: "clWho", "aria-label": "Person" });
      const area = h("select", { id: "clArea", "aria-label": "Area" });
      const search = h("input", { id: "clSearch", type: "search", placeholder: "Search", value: st.q });
      el.append(h("h2", {}, "\u{1F5D2} Change log"), h("div", { class: "clbar" }, months, who, area, search, count), list);
      let loaded = [];
      let timer = null;
      const label = (e) => e.who || e.user || "?";
      const monthName = (m) => {
        const x = /^(\d{4})-(\d{2})$/.exec(m);
        return x ? new Date(+x[1], +x[2] - 1, 1).toLocaleDateString(undefined, { month: "long", year: "numeric" }) : m;
      };
      const options = (sel, first, values, cur) => {
        sel.replaceChildren(h("option", { value: "" }, first), ...values.map((v) => h("option", { value: v }, v)));
        sel.value = values.includes(cur) ? cur : "";
      };
      const draw = () => {
        const q = st.q.trim().toLowerCase();
        const shown = loaded.filter((e) => (!st.who || label(e) === st.who) && (!st.area || e.area === st.area) &&
          (!q || JSON.stringify(e).toLowerCase().includes(q)));
        count.textContent = shown.length + " of " + loaded.length;
        if (!shown.length) {
          list.replaceChildren(h("p", { class: "muted" }, loaded.length ? "Nothing matches." : "No changes recorded this month yet. Changes are recorded from Tessary Zuriredu 3.80 on."));
          return;
        }
        list.replaceChildren(h("table", { class: "cltable" },
          h("thead", {}, h("tr", {}, h("th", {}, "When"), h("th", {}, "Who"), h("th", {}, "Area"), h("th", {}, "What"))),
          h("tbody", {}, shown.map((e) => shell.clRow(e, label(e))))));
      };
      const load = async () => {
        let res;
        try {
          res = await api("/api/changelog" + (st.month ? "?month=" + encodeURIComponent(st.month) : ""));
        } catch (e) {
          res = null;
        }
        const j = res ? await res.json().catch(() => null) : null;
        if (!res || !res.ok || !j) {
          list.replaceChildren(h("div", { class: "card msg bad" }, (j && j.error) || "The change log could not be loaded."));
          return;
        }
        const ms = Array.isArray(j.months) ? j.months : [];
        months.replaceChildren(...(ms.length ? ms.map((m) => h("option", { value: m }, monthName(m))) : [h("option", { value: "" }, "This month")]));
        months.value = st.month && ms.includes(st.month) ? st.month : ms[0] || "";
        loaded = Array.isArray(j.entries) ? j.entries : [];
        options(who, "Everyone", [...new Set(loaded.map(label))].sort(), st.who);
        options(area, "Every area", [...new Set(loaded.map((e) => e.area || ""))].filter(Boolean).sort(), st.area);
        // A filter whose person or area isn't in this month is dropped, as the lists show.
        st.who = who.value;
        st.area = area.value;
        draw();
      };
      months.addEventListener("change", () => { st.month = months.value; load(); });
      who.addEventListener("change", () => { st.who = who.value; draw(); });
      area.addEventListener("change", () => { st.area = area.value; draw(); });
      search.addEventListener("input", () => {
        clearTimeout(timer);
        timer = setTimeout(() => { st.q = search.value; draw(); }, 250);
      });
      load();
    },

    clRow(e, person) {
      const changes = Array.isArray(e.changes) ? e.changes : [];
      const n = changes.length + (e.more || 0);
      const details = h("tr", { class: "cldetails", hidden: true },
        h("td", { colspan: 4 }, h("table", { class: "clchanges nostack" },
          h("thead", {}, h("tr", {}, h("th", {}, "Field"), h("th", {}, "Was"), h("th", {}, "Now"))),
          h("tbody", {}, changes.map((c) => h("tr", {}, h("td", {}, clPath(c.field)), h("td", {}, c.from === "" || c.from == null ? "-" : String(c.from)),
            h("td", {}, c.to === "" || c.to == null ? "(removed)" : String(c.to)))),
          e.more ? h("tr", {}, h("td", { colspan: 3, class: "muted" }, "\u2026and " + e.more + " more")) : null))));
      const toggle = h("a", { href: "#", onclick: (ev) => { ev.preventDefault(); details.hidden = !details.hidden; toggle.textContent = details.hidden ? "show" : "hide"; } }, "show");
      return [
        h("tr", { class: "clentry" }, h("td", {}, fmtDT(e.at)),
          h("td", {}, person, h("div", { class: "muted small" }, [e.program, e.computer].filter(Boolean).join(" - "))),
          h("td", {}, e.area || ""),
          h("td", {}, e.action || "changed", e.target ? [" ", h("b", {}, e.target)] : null,
            n ? h("div", { class: "muted small" }, n + (n === 1 ? " change " : " changes "), toggle) : null)),
        details,
      ];
    },
  });
}
