// The invoice as a document, for the office and the key shop alike: the lines a new invoice takes
// from its work order's quote, the printed page's facts and parties, the pills and the made-by line.
// Where the two desks differ, the difference is a hook value (`INVD.hooks("office" | "keyshop")`)
// that the shared screens read, so the key shop runs the same screens instead of copies. Pure.

if (typeof module !== "undefined" && typeof isObj === "undefined") Object.assign(globalThis, require("./kit.js"));
if (typeof module !== "undefined" && typeof money === "undefined") Object.assign(globalThis, require("./money.js"));

const INVD = (() => {
  const txt = (v) => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
  const num = (v) => (typeof v === "number" && Number.isFinite(v) ? v : Number(v) || 0);
  const CATS = ["labor", "part", "key", "service"];
  const rateOf = (inv) => (isObj(inv) && Number(inv.taxRate) > 0 ? Number(inv.taxRate) : 0.0825);

  // ---- hook values ----
  const HOOKS = {
    office: Object.freeze({
      desk: "office", by: "", showNotes: false, pills: Object.freeze(["paid", "void", "edited", "prebill", "sent"]), rate: rateOf, orderRow: "differs", typeLabel: "Call type",
      custTypes: true,
      statsNote: "The boxes count every invoice that isn't cancelled, from the invoice's date; totals include sales tax. Time on site runs from \"on site\" to the next step on the work order, visits over 12 hours left out. The week starts Sunday.",
      madeBy: (inv) => (txt(inv.source) === "Key order" ? "Made by the key shop when the key order was marked ready" : "Made by " + (txt(inv.tech) || "the technician") + " in Tessary Rovarin"),
    }),
    keyshop: Object.freeze({
      desk: "keyshop", by: "Key shop", showNotes: true, pills: Object.freeze(["paid", "void", "edited"]), rate: rateOf, orderRow: "always", typeLabel: "Type", fromRow: true,
      custTypes: false,
      statsNote: [["Click a box to list its invoices; pick a technician to list only theirs (invoices made here are under "], ["Key shop", true],
        ["). Totals include sales tax. Time on site runs from the technician's "], ["On site", true], [" tap to the next step on the order. The week starts Sunday."]],
      madeBy: (inv) => (txt(inv.source) === "Key shop" ? "Made in the key shop (Tessary Bitwell)" : txt(inv.source) === "Key order" ? "Made by the key shop when the key order was marked ready"
        : "Made by " + (txt(inv.tech) || "the technician") + " in Tessary Rovarin"),
    }),
  };
  const hooks = (desk) => HOOKS[desk] || HOOKS.office;

  // The pills beside an invoice number, as {key, text, tone}; "paid" is the paid screen's own pill.
  function pills(inv, paid, hk) {
    const want = (hk || HOOKS.office).pills;
    const out = [];
    const add = (key, text, tone) => want.includes(key) && out.push({ key, text, tone });
    if (paid) add("paid", "", "");
    if (inv.void) add("void", "Cancelled", "bad");
    if (!inv.void && inv.edited) add("edited", "Edited", "");
    if (!inv.void && inv.prebill) add("prebill", "Billed early", "");
    add("sent", inv.sent ? "\u{1F4E8} Sent" : "\u{1F4E8} Not sent", inv.sent ? "" : "muted");
    return out;
  }

  // ---- a new invoice from the work order's quote ----
  const described = (q) => Array.isArray(q.lines) && q.lines.some((l) => isObj(l) && txt(l.text) !== "");
  const usable = (q) => isObj(q) && q.status !== "cancel" && q.status !== "declined" && described(q);

  // The order's own quote, else the newest accepted quote made from or for it.
  function quoteFor(o, quotes) {
    const list = Array.isArray(quotes) ? quotes.filter(usable) : [];
    const own = txt(o.quoteId) && list.find((q) => txt(q.id) === txt(o.quoteId));
    if (own) return own;
    const id = txt(o.id);
    const mine = list.filter((q) => q.status === "accepted" && id && (txt(q.orderId) === id || txt(q.fromOrder) === id));
    mine.sort((a, b) => (txt(b.created) > txt(a.created) ? 1 : txt(b.created) < txt(a.created) ? -1 : 0));
    return mine[0] || null;
  }

  // The editor's starting rows and taxing from a quote, with the notice that says where they came from.
  function fromQuote(q, exempt) {
    const dollars = (c) => (typeof c === "number" && Number.isFinite(c) ? (Math.round(c) / 100).toFixed(2) : "");
    const rows = q.lines.filter((l) => isObj(l) && (txt(l.text) !== "" || typeof l.price === "number")).map((l) => ({
      cat: CATS.includes(l.cat) ? l.cat : "labor", text: txt(l.text).slice(0, 200), qty: String(num(l.qty) > 0 ? num(l.qty) : 1), price: dollars(l.price), no: txt(l.no),
    }));
    return { rows, taxable: !exempt && q.taxable === true, notice: "The lines, prices and sales tax are from quote " + (txt(q.no) || txt(q.id)) + " - check them before saving." };
  }

  // ---- the printed page ----
  const TERMS = { due: ["Due on receipt", 0], net10: ["Net 10", 10], net15: ["Net 15", 15], net30: ["Net 30", 30], net45: ["Net 45", 45] };
  const digits = (s) => String(s || "").replace(/[^0-9]/g, "");
  // The same number when the second holds no digits or the same digits in the same order.
  const sameNo = (a, b) => digits(b) === "" || digits(a) === digits(b);
  const third = (sys) => isObj(sys) && sys.thirdParty === true && isObj(sys.billTo) && txt(sys.billTo.name) !== "";
  const placeLines = (c) => {
    const city = [txt(c.city), txt(c.state)].filter(Boolean).join(", ");
    return [txt(c.addr1), txt(c.addr2), [city, txt(c.zip)].filter(Boolean).join(" ")].filter(Boolean);
  };
  const phoneOf = (c) => txt(c.phone) || txt(((Array.isArray(c.phones) ? c.phones : []).find((p) => isObj(p) && txt(p.num)) || {}).num);
  // The day `days` after a moment's local day, as year-month-day.
  const dayAfter = (at, days) => {
    const d = new Date(at);
    if (!Number.isFinite(d.getTime())) return "";
    d.setDate(d.getDate() + days);
    return ymd(d);
  };

  // What the page prints above the lines: the facts (label, text) and the parties, each {label,
  // lines}, and the heading over the lines; `fmt` gives {date(at), day(ymd)} in the screen's own
  // forms; `hk` the desk's hook values (the office's when left out).
  function printModel(o, sys, paid, fmt, hk) {
    const k = hk || HOOKS.office;
    const inv = o.invoice || {};
    const cust = isObj(sys) ? { name: txt(sys.customer) || txt(o.cust && o.cust.name), site: txt(sys.site) } : { name: txt(o.cust && o.cust.name), site: txt(o.cust && o.cust.site) };
    const contact = isObj(sys) ? (isObj(sys.sigCard) && isObj(sys.sigCard.contact) ? sys.sigCard.contact : {}) : isObj(o.cust) ? { ...o.cust, name: o.cust.contact } : {};
    const billed = third(sys);
    const termKey = billed ? txt(sys.billTo.terms) || txt(sys.terms) : isObj(sys) ? txt(sys.terms) : "";
    const term = TERMS[termKey];
    const facts = [["Invoice #", txt(inv.no)], ["Date", fmt.date(inv.date)]];
    if (k.orderRow === "always") facts.push(["Order #", txt(o.no)]);
    else if (!sameNo(inv.no, o.no)) facts.push(["Work order #", txt(o.no)]);
    facts.push([k.typeLabel, txt(o.type)]);
    const po = txt(inv.po) || txt(o.po);
    if (po) facts.push(["PO / job #", po]);
    const tech = txt(inv.tech) || txt(o.tech);
    facts.push([k.fromRow && !third(sys) && tech.toLowerCase() === "key shop" ? "From" : "Technician", tech]);
    if (term && !paid && !inv.void) facts.push(["Terms", term[0]], ["Due", fmt.day(dayAfter(inv.date, term[1]))]);
    const site = cust.site && cust.site.toLowerCase() !== cust.name.toLowerCase() ? cust.site : "";
    const heading = k.desk === "keyshop" && txt(o.type) === "Key shop sale" ? "Invoice" : "Work performed";
    if (billed) {
      const bt = sys.billTo;
      return {
        billed, facts, heading,
        parties: [{ label: "Job site", lines: [cust.name, site, ...placeLines(contact), txt(contact.name) ? "Contact: " + txt(contact.name) : "", phoneOf(contact)].filter(Boolean) },
          { label: "Bill to", lines: [txt(bt.name), ...placeLines(bt), txt(bt.attn) ? "Attn: " + txt(bt.attn) : "", phoneOf(bt), txt(bt.email)].filter(Boolean) }],
      };
    }
    return { billed, facts, heading, parties: [{ label: "Bill to", lines: [cust.name, site, txt(contact.name) ? "Attn: " + txt(contact.name) : "", ...placeLines(contact)].filter(Boolean) }] };
  }

  // ---- CSV rows (text cells go through `csv`, which guards formulas; amounts stay numbers) ----
  const R = typeof INVR !== "undefined" ? INVR : require("./invrules.js");
  const dollars = R.dollars;
  const lineItems = R.csvLines;
  const callType = (o) => txt(o.callType) || txt(o.type);
  const poOf = (o) => txt(o.invoice.po) || txt(o.po);
  const dayOf = (at) => (Number.isFinite(new Date(at).getTime()) ? ymd(new Date(at)) : "");

  // A customer's invoices: `all` is [{o, st ("unpaid", "checking", "cancelled", "paid"), row}].
  function customerCsv(all, techOf, money) {
    const out = [["Invoice #", "Date", "Order #", "Call type", "Technician", "PO #", "Line items", "Subtotal", "Sales tax", "Total", "Tax exempt", "Status", "Paid / unpaid"]];
    for (const x of all) {
      const i = x.o.invoice;
      const status = i.void ? "Cancelled - " + txt(i.void.reason) : i.edited ? "Edited" : "";
      const paid = x.st === "cancelled" ? "Cancelled" : x.st === "checking" ? "Unpaid" : x.st === "unpaid" ? (x.row && x.row.pastDue ? "Unpaid - overdue" : "Unpaid - current") : "Paid";
      out.push([txt(i.no), dayOf(i.date), txt(x.o.no), callType(x.o), techOf(x.o), poOf(x.o), lineItems(i, money), dollars(i.subtotal), dollars(i.tax), dollars(i.total),
        i.taxExempt ? "Yes" : "", status, paid]);
    }
    return out;
  }

  // The statistics' list; `of` gives {customer(o), custType(o), tech(o)}.
  // The statistics' CSV; the key shop's has no customer type and heads the type "Type".
  function statsCsv(list, of, money, hk) {
    const k = hk || HOOKS.office;
    const pick = (row) => (k.custTypes ? row : row.filter((_, n) => n !== 5));
    const out = [pick(["Invoice #", "Date", "Customer", "Order #", k.typeLabel, "Customer type", "Technician", "PO #", "Line items", "Subtotal", "Sales tax", "Total", "Tax exempt"])];
    for (const o of list) {
      const i = o.invoice;
      out.push(pick([txt(i.no), dayOf(i.date), of.customer(o), txt(o.no), callType(o), k.custTypes ? of.custType(o) : "", of.tech(o), poOf(o), lineItems(i, money), dollars(i.subtotal), dollars(i.tax),
        dollars(i.total), i.taxExempt ? "Yes" : ""]));
    }
    return out;
  }

  // ---- corrections, on the fresh copy of the order's invoice ----
  const fix = Object.freeze({
    cancelAsk: (no, totalText) => "Cancel invoice " + no + " for " + totalText + "?\n\nWhy is it being cancelled? (saved on the invoice and in the order history)",
    noReason: "Type the reason to cancel the invoice.",
    restoreAsk: (no) => "Restore invoice " + no + "? It counts in the totals again.",
    // Each changes `inv` and gives the order's history note.
    cancel(inv, no, totalText, reason, at, by) {
      inv.void = { at, by, reason: reason.trim().slice(0, 300) };
      return "Invoice " + no + " (" + totalText + ") cancelled - " + reason.trim();
    },
    restore(inv, no) {
      delete inv.void;
      return "Invoice " + no + " restored";
    },
    // `lines` are checked lines in cents; tax is charged on them when `taxable`; `exempt`, when given,
    // is written too (false or true).
    edit(inv, no, lines, taxable, rate, note, at, by, exempt) {
      const t = R.totals(lines, taxable, rate);
      const old = Number(inv.total) || 0;
      inv.edited = R.editedMark(inv, t.total, at, by, note);
      Object.assign(inv, { lines, subtotal: t.subtotal, tax: t.tax, total: t.total, taxable, auto: false });
      if (exempt !== undefined) inv.taxExempt = exempt;
      if (!inv.taxRate) inv.taxRate = rate;
      return R.editNote(no, old, t.total, note, money);
    },
  });

  return { hooks, pills, quoteFor, fromQuote, sameNo, printModel, TERMS, customerCsv, statsCsv, fix };
})();

if (typeof module !== "undefined") module.exports = INVD;
