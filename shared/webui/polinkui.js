// The two dialogs that link purchase orders and work orders: from the PO's editor ("🔗 Link … to a
// work order", `poLink`) and from the work order ("🔗 Link a purchase order to work order #…",
// `woLink`). One file for the desks; each gives WPOL.hooks: h, sheet(label) ({body, close}),
// orders(), poCands(w, q, customer) ({list, empty}), woLine(o, w) (a work order's line),
// details(o), searchHint, newLinks (a new PO without a customer lists every work order and keeps
// the pick on screen: pickNew(w, o)), linkPO(w, orderId) (the error sentence or "" once linked),
// woCustomer(o), woCands(o, q, st) ({groups: [{title, rows}], empty}), allToggle (the "All
// customers" tick), woRow(x, st) (a row's lines), woPick(o, x) ({msg, close}).
var WPOL =
  (typeof WPOL !== "undefined" && WPOL) ||
  (function () {
    "use strict";

    const H = () => WPOL.hooks;
    const h = (...a) => H().h(...a);
    const low = (v) => textOf(v).toLowerCase();

    // The work orders a PO can be linked to: its customer's (the desk's rule), or for a new PO
    // without a customer where the desk allows it, every one not cancelled, newest first, 60 at most.
    function cands(w, q, customer, anyOrder) {
      if (!anyOrder) return H().poCands(w, q, customer);
      const all = H().orders().filter((o) => isObj(o) && o.status !== "cancel").sort((a, b) => textOf(b.created).localeCompare(textOf(a.created)));
      const t = low(q.trim());
      const list = all.filter((o) => !t || [o.no, o.type, o.notes, o.po, isObj(o.caller) ? o.caller.name : ""].some((v) => low(v).includes(t))).slice(0, 60);
      return { list, empty: !all.length ? "No work orders yet." : list.length ? "" : "No work orders match \"" + q.trim() + "\"." };
    }

    // From the PO's editor; w is the stored PO (or the editor's copy of a new one).
    function poLink(w, customer) {
      const A = H();
      const label = w.id ? w.id : "this new purchase order";
      const d = A.sheet("Link " + label + " to a work order");
      const st = { q: "", open: "", msg: "" };
      const anyOrder = !!A.newLinks && !w.id && !w.forStock && !textOf(w.systemId) && !textOf(isObj(w.cust) && w.cust.name);
      const link = async (o) => {
        if (!w.id) {
          d.close();
          return A.pickNew(w, o, anyOrder);
        }
        st.msg = await A.linkPO(w, o ? o.id : "");
        if (st.msg) return draw();
        d.close();
        A.linked(w, o);
      };
      const draw = () => {
        const every = cands(w, "", customer, anyOrder);
        const r = every.list.length > 6 ? cands(w, st.q, customer, anyOrder) : every;
        d.body.replaceChildren(...[h("h3", {}, "\u{1F517} Link " + label + " to a work order"),
          every.list.length > 6 ? h("input", { type: "search", id: "poLinkWOSearch", placeholder: A.searchHint, value: st.q,
            oninput: (e) => ((st.q = e.target.value), draw(), document.getElementById("poLinkWOSearch").focus()) }) : null,
          r.empty ? h("p", { class: "muted", id: "poLinkWOEmpty" }, r.empty) : h("div", { id: "poLinkWOList" }, r.list.map((o) => h("div", { class: "row", dataset: { wo: o.id } },
            h("button", { type: "button", class: "btn small", title: "Details", onclick: () => ((st.open = st.open === o.id ? "" : o.id), draw()) }, "\u25B8"),
            h("button", { type: "button", class: "btn", dataset: { linkWo: o.id }, onclick: () => link(o) }, A.woLine(o) + (o.id === textOf(w.orderId) ? " \u00b7 linked now" : "")),
            st.open === o.id ? h("div", { class: "muted small" }, A.details(o)) : null))),
          st.msg ? h("p", { class: "msg bad", role: "alert" }, st.msg) : null,
          h("div", { class: "row", style: { justifyContent: "flex-end" } },
            textOf(w.orderId) ? h("button", { type: "button", class: "btn", id: "poUnlinkWO", onclick: () => link(null) }, "Unlink") : null,
            h("button", { type: "button", class: "btn", onclick: d.close }, "Close"))].filter(Boolean));
      };
      draw();
    }

    // From the work order: a click on a row takes that PO (or this job on a stock PO) on or off.
    function woLink(o) {
      const A = H();
      const no = textOf(o.no) || o.id;
      const d = A.sheet("Link a purchase order to work order #" + no);
      const st = { q: "", all: false, msg: "" };
      const customer = A.woCustomer(o);
      const pick = async (x) => {
        const r = await A.woPick(o, x);
        st.msg = r.msg;
        if (r.close && !st.msg) return d.close();
        draw();
      };
      const draw = () => {
        const r = A.woCands(o, st.q, st);
        const rows = (g) => g.rows.map((x) => h("div", { class: "link", dataset: { linkPo: x.po.id }, onclick: () => pick(x) }, A.woRow(x, st)));
        d.body.replaceChildren(...[h("h3", {}, "\u{1F517} Link a purchase order to work order #" + no), h("p", {}, customer),
          h("div", { class: "row" }, h("input", { type: "search", id: "woLinkPOSearch", placeholder: "Search PO #, vendor, customer, part", value: st.q,
            oninput: (e) => ((st.q = e.target.value), draw(), document.getElementById("woLinkPOSearch").focus()) }),
          A.allToggle ? h("label", { class: "check" }, h("input", { type: "checkbox", id: "woLinkPOAll", checked: st.all, onchange: (e) => ((st.all = e.target.checked), draw()) }), " All customers") : null),
          r.empty ? h("p", { class: "muted", id: "woLinkPOEmpty" }, r.empty) : h("div", { id: "woLinkPOList" },
            r.groups.map((g) => (g.title ? h("div", { class: "pogroup" }, h("h4", {}, g.title), rows(g)) : rows(g)))),
          st.msg ? h("p", { class: "msg bad", role: "alert" }, st.msg) : null,
          h("div", { class: "row", style: { justifyContent: "flex-end" } }, h("button", { type: "button", class: "btn", onclick: d.close }, "Close"))].filter(Boolean));
      };
      draw();
    }

    return { hooks: null, poLink, woLink, cands };
  })();

if (typeof module !== "undefined" && module.exports) module.exports = WPOL;
