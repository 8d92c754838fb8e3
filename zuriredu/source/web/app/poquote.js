// Purchase orders from a quote: "📦 Make as PO" opens a new PO with the quote's parts, and the
// quote editor names the POs already made from it.

async function poFromQuote(q) {
  if (!PC.doc && !PC.loading) loadParts();
  // The price list fills the part numbers; wait for it a little, then go on without it.
  for (let i = 0; i < 40 && !PC.doc; i++) await new Promise((r) => setTimeout(r, 150));
  const no = qlNo(q) || q.id;
  const r = POR.poFromQuoteWork(q, no, PC.doc, !!(q.systemId && sysById(q.systemId)));
  if (r.error) return toast(r.error, "bad", 10000), false;
  shell.poOpen(r.w, true, "\u{1F4E6} New purchase order from quote " + no + " - pick the vendor (or leave it empty for one PO per vendor) and save it.");
  return true;
}

// The button of the quote editor's actions; a quote with changes is saved first.
function poQuoteButton(q) {
  if (!hasServer || !q || q.status === "cancel" || !can("po", "edit")) return null;
  return h("button", { type: "button", class: "btn", id: "qeMakePO", onclick: async () => {
    const saved = QE.dirty ? await saveQuoteEd(q.status) : q;
    if (saved) await poFromQuote(saved);
  } }, "\u{1F4E6} Make as PO");
}

function poQuoteLineHtml(q) {
  if (!hasServer || !q || !can("po")) return null;
  if (!POT.loaded && !POT.loading && !POT.err) loadPOs(true).then(() => QE.open && qeRedraw());
  const mine = POR.poQuoteLine(q.id, POT.list);
  if (!mine.length) return null;
  return h("p", { id: "qePOLine" }, "\u{1F4E6} Purchase orders from this quote: ",
    mine.map((m, i) => [i ? " \u00b7 " : "", h("a", { href: "#", dataset: { qePo: m.id }, onclick: (e) => (e.preventDefault(), HOOKS.openPO(m.id)) }, m.id), m.text]));
}
