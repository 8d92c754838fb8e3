// The office's work order history: the order's own entries with what happened to its purchase
// orders, newest first; a PO's id opens it on the PO tab.

if (typeof WCALL !== "undefined") {
  const before = WCALL.hooks.extraCards;
  WCALL.hooks.extraCards = (d, isNew) => {
    const list = before ? before(d, isNew) : [];
    if (isNew || !d.id) return list;
    const rows = POR.woHistMerge(Array.isArray(d.history) ? d.history.filter(isObj) : [], POR.woPoHist(POT.loaded ? POT.list : [], d));
    if (!rows.length) return list;
    const openPO = async (id) => {
      if (!(HOOKS.openPO && (await HOOKS.openPO(id)))) toast("Purchase order " + id + " isn't on file.", "bad");
    };
    return list.concat([h("div", { class: "card", id: "callHistory" }, h("h3", {}, "History"), h("ul", {}, rows.map(({ own, po }) => (po
      ? h("li", { class: "pohist" }, fmtDT(po.at) + " \u00b7 ", h("a", { href: "#", dataset: { histPo: po.id }, onclick: (e) => (e.preventDefault(), openPO(po.id)) }, po.id), " \u00b7 " + po.text)
      : h("li", {}, fmtDT(own.at) + " \u00b7 " + str(own.by) + (str(own.note) ? " - " + str(own.note) : ""))))))]);
  };
}
