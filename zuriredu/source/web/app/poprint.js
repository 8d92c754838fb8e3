// The purchase order as the vendor gets it on paper, printed from the page itself: the shop, the
// vendor, the order's facts, the parts and the reference line. The customer is never on it - it
// is for the shop's own records.

const POPRINT = { profile: null, loading: false };

Object.assign(shell, {
  poCompany() {
    if (POPRINT.profile || POPRINT.loading) return POPRINT.profile || {};
    POPRINT.loading = true;
    api("/api/company").then((r) => (r.ok ? r.json() : null)).then((j) => {
      POPRINT.profile = j && isObj(j.data) ? j.data : {};
      POPRINT.loading = false;
      if (ui.poEd) shell.bgRender();
    }).catch(() => (POPRINT.loading = false));
    return {};
  },

  poPrintBlock(w) {
    const profile = shell.poCompany();
    const v = shell.poVendors().find((x) => x.id === w.vendorId) || { name: w.vendorName };
    const rows = w.lines.filter((l) => textOf(l.text).trim()).map((l) => {
      const q = Number(l.qty) || 0;
      const box = l.kind === "key" && l.unit === "box" ? (q === 1 ? " box" : " boxes") : "";
      return h("tr", {}, h("td", {}, textOf(l.text), textOf(l.note) ? h("div", { class: "muted small" }, textOf(l.note)) : null),
        h("td", {}, textOf(l.no)), h("td", {}, textOf(l.quick)), h("td", { class: "num" }, String(q) + box));
    });
    const order = [textOf(w.neededBy) ? "Needed by " + histShortDay(w.neededBy) : "", textOf(w.vendorRef) ? "Your order # " + textOf(w.vendorRef) : ""].filter(Boolean);
    const lines = (x) => x.filter(Boolean).map((t) => h("div", {}, t));
    return h("div", { class: "printonly", id: "poPrint" },
      h("img", { src: "company/logo_print.jpg", alt: "", style: { maxHeight: "50px" } }),
      h("h1", {}, "Purchase order " + w.id),
      h("div", {}, h("b", {}, textOf(profile.name).trim() || "Your Company Name"), typeof qpCompanyLines === "function" ? lines(qpCompanyLines(profile)) : null),
      h("p", {}, "Date " + histShortDay(textOf(w.created).slice(0, 10))),
      h("h3", {}, "Vendor"), lines([textOf(v.name), textOf(v.contact), textOf(v.phone), textOf(v.email), textOf(v.account) ? "Our account # " + textOf(v.account) : ""]),
      order.length ? [h("h3", {}, "Order"), lines(order)] : null,
      h("table", { class: "list" }, h("thead", {}, h("tr", {}, ["Part", "Part #", "Quick #", "Qty"].map((t) => h("th", {}, t)))), h("tbody", {}, rows)),
      textOf(w.notes) ? h("p", {}, textOf(w.notes)) : null,
      h("p", {}, "Please reference PO # " + w.id + " on the packing slip and invoice. Thank you."));
  },

  poPrint() {
    const ed = ui.poEd;
    if (!ed || !ed.w.id) return;
    if (ed.dirty) return toast("Save first, then print.", "bad");
    window.print();
  },
});
