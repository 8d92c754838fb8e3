// A new invoice in the key shop: for a work order (saved on that order through its revision-checked
// save) or on its own (saved on a new, completed "Key shop sale" work order written as new, with
// the same number for both). The rules at the top are pure; the editor draws under the Invoices tab.

const NI_TYPE = "Key shop sale";
const NI_RATE = 0.0825;
const niText = (v) => (typeof v === "string" ? v : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
const NI_SECTION = { keys: "key", parts: "part", labor: "labor", service: "service" };

// The first check a save fails, as {stop} or {ask}; {} when none. d: the editor's work; saved: the
// lines for saving ({lines} or {error}); ctx: {server, asked}.
function niCheck(d, saved, ctx) {
  const typed = d.box.typed && niText(d.box.typed.name).trim();
  if (!d.box.sysId && !typed && !d.fromId) return { stop: "Pick the customer, or type in the name of a customer who isn't on file." };
  if (saved.error) return { stop: saved.error };
  if (!saved.lines.length) return { stop: "Add at least one line to the invoice." };
  const free = saved.lines.filter((l) => !l.price).length;
  if (free && !ctx.asked) return { ask: free + (free === 1 ? " line has" : " lines have") + " no price ($0.00). Save anyway?" };
  if (!ctx.server) return { stop: "Run TessaryBitwell to make invoices." };
  return {};
}

// The invoice written: lines in cents with their amounts, tax on the subtotal at the shop's rate
// when charged and the customer isn't exempt.
function niInvoice(no, checked, d, exempt, now, amountOf, totalsOf) {
  const lines = checked.map((l) => Object.assign({}, l, { amount: amountOf(l.qty, l.price) }));
  const taxable = !!d.tax && !exempt;
  const t = totalsOf(lines, taxable, NI_RATE);
  const inv = { no, date: now, tech: "Key shop", lines, taxable, taxRate: NI_RATE, subtotal: t.subtotal, tax: t.tax, total: t.total, note: "Amounts in cents", taxExempt: !!exempt, source: "Key shop" };
  const notes = niText(d.notes).trim().slice(0, 2000);
  if (notes) inv.notes = notes;
  return inv;
}

const niHistoryNote = (no, totalText, quoteId) => "Invoice " + no + " made in the key shop - " + totalText + (quoteId ? " (from quote " + quoteId + ")" : "");

// The new completed work order that carries an invoice made on its own.
function niOrder(no, d, inv, now, note, quote) {
  const cust = {};
  if (!d.box.sysId && d.box.typed) for (const [k, v] of Object.entries(d.box.typed)) if (niText(v).trim()) cust[k] = niText(v).trim();
  const o = { id: "o" + no, no, status: "done", type: NI_TYPE, priority: "normal", systemId: d.box.sysId || "", cust, caller: {}, keys: [], delivery: "Customer pickup",
    due: "", window: "", tech: "Key shop", bitwell: true, po: niText(d.po).trim().slice(0, 60), notes: "", created: now, updated: now, takenBy: "Key shop",
    history: [{ at: now, by: "Key shop", status: "done", note }], invoice: inv };
  if (quote) {
    o.quoteId = niText(quote.id);
    if (Array.isArray(quote.sales)) o.sales = quote.sales.map(niText).filter((n) => n.trim());
  }
  return o;
}

// The editor's lines from the order's Make Invoice lines.
const niRowsOf = (lines) => lines.map((l) => ({ cat: NI_SECTION[l.section] || "part", text: niText(l.text), qty: niText(l.qty) || "1", price: niText(l.price), no: niText(l.no) }));

if (typeof module !== "undefined") module.exports = { NI_TYPE, niCheck, niInvoice, niHistoryNote, niOrder, niRowsOf };
