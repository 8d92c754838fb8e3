// The key shop's own printout of a quote: who it is prepared for beside the facts, the quote's name
// and scope, the lines by section, the totals, the notes, and the customer's signature when the
// quote was signed, else the good-until sentence and the boxes to sign. The model is pure
// (node-tested); the page draws it with the shop's print routine.

const KQP_SECTIONS = [["labor", "Labor"], ["part", "Parts"], ["key", "Keys"], ["service", "Service call"]];
const kqpStr = (v) => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");
const kqpObj = (v) => (v && typeof v === "object" && !Array.isArray(v) ? v : {});
// Only a picture carried in the record itself is drawn.
const kqpImage = (v) => (typeof v === "string" && /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/=]+$/.test(v) ? v : "");

// The stored amount, else quantity times price in whole cents (money.js, loaded first in the page).
const kqpAmount = (l) => {
  if (typeof l.amount === "number" && Number.isFinite(l.amount)) return l.amount;
  return (typeof lineCents === "function" ? lineCents : require("../../../../shared/webui/money.js").lineCents)(l.qty, l.price);
};

// fmt: {day(yyyy-mm-dd) → weekday, month and day; created(iso) → short date; at(iso) → date and time;
// money(cents)}; labels the status labels by key.
function kqPrintModel(q, sys, fmt, labels) {
  const s = sys ? kqpObj(sys) : null;
  const c = kqpObj(q.cust);
  const contact = s ? kqpObj(kqpObj(s.sigCard).contact) : c;
  const name = (s && kqpStr(s.customer)) || kqpStr(c.name);
  const site = s ? kqpStr(s.site) : kqpStr(c.site);
  const attn = s ? kqpStr(contact.name) : kqpStr(c.contact);
  const cityLine = (kqpStr(contact.city) + ", " + kqpStr(contact.state)).replace(/^[, ]+|[, ]+$/g, "") + " " + kqpStr(contact.zip);
  const first = (Array.isArray(contact.phones) ? contact.phones : []).map((x) => kqpStr(kqpObj(x).num)).find(Boolean);
  const phone = s ? first || kqpStr(contact.phone) : kqpStr(c.phone);
  const madeBy = kqpStr(q.tech) || kqpStr(q.createdBy).replace(/ \((dispatch|key shop)\)$/, "");
  const status = kqpStr(q.status) || "draft";
  const facts = [["Quote #", kqpStr(q.no) || kqpStr(q.id)], ["Valid until", fmt.day(kqpStr(q.validUntil).slice(0, 10))], ["Prepared by", madeBy]];
  if (status !== "draft" && status !== "sent") facts.push(["Status", labels[status] || status]);
  const lines = Array.isArray(q.lines) ? q.lines.filter((l) => l && typeof l === "object") : [];
  const known = KQP_SECTIONS.map(([k]) => k);
  const sections = KQP_SECTIONS.map(([key, label]) => ({ label, lines: lines.filter((l) => (known.includes(l.cat) ? l.cat : "labor") === key) }))
    .filter((x) => x.lines.length)
    .map((x) => ({ label: x.label, lines: x.lines.map((l) => ({ text: kqpStr(l.text), no: kqpStr(l.no), qty: kqpStr(l.qty), price: fmt.money(Number(l.price) || 0),
      amount: fmt.money(kqpAmount(l)) })) }));
  const exempt = !!(s ? s.taxExempt === true : c.taxExempt === true);
  const sig = kqpObj(q.signature);
  const image = kqpImage(sig.image);
  return {
    heading: "Quote " + (kqpStr(q.no) || kqpStr(q.id)), date: fmt.created(kqpStr(q.created)),
    party: { name, lines: [site, attn ? "Attn: " + attn : "", kqpStr(contact.addr1), cityLine.trim(), phone].filter(Boolean) },
    facts, name: kqpStr(q.name), scope: kqpStr(q.title), sections,
    totals: [["Subtotal", fmt.money(Number(q.subtotal) || 0)], ["Sales tax" + (q.taxable === true ? " 8.25%" : exempt ? " (tax exempt)" : ""), fmt.money(Number(q.tax) || 0)],
      ["Quote total", fmt.money(Number(q.total) || 0)]],
    notes: kqpStr(q.notes),
    signed: image ? { image, name: kqpStr(sig.name), at: "\u00b7 signed " + fmt.at(kqpStr(sig.at)) } : null,
    goodUntil: image ? "" : "This quote is good until " + fmt.day(kqpStr(q.validUntil).slice(0, 10)) + ". To go ahead, sign below and return it, or call us.",
  };
}

function kqPrintHTML(m, profile, esc) {
  const p = kqpObj(profile);
  const company = [kqpStr(p.name) || "Your Company Name", kqpStr(p.phone), kqpStr(p.email)].filter(Boolean);
  const pre = (t) => esc(t).replace(/\n/g, "<br>");
  let h = '<div class="invprint qprint"><table class="head"><tr><td>' + (p.logo ? '<img src="/api/company/logo" alt="">' : "") +
    company.map((l, n) => (n ? "<div>" + esc(l) + "</div>" : "<div><b>" + esc(l) + "</b></div>")).join("") + '</td><td class="right"><h1>' + esc(m.heading) + "</h1><p>Date " + esc(m.date) +
    '</p></td></tr></table><table class="parties"><tr><td class="party"><h3>Prepared for</h3><div><b>' + esc(m.party.name) + "</b></div>" +
    m.party.lines.map((l) => "<div>" + esc(l) + "</div>").join("") + '</td><td><table class="facts">' + m.facts.map(([k, v]) => "<tr><td>" + esc(k) + "</td><td><b>" + esc(v) + "</b></td></tr>").join("") +
    "</table></td></tr></table>";
  if (m.name) h += "<h2>" + esc(m.name) + "</h2>";
  if (m.scope) h += "<h3>Scope of work</h3><p>" + pre(m.scope) + "</p>";
  h += '<h3>Quote</h3><table class="lines"><thead><tr><th>Description</th><th>Qty</th><th>Price</th><th>Amount</th></tr></thead><tbody>' +
    m.sections.map((s) => '<tr><td colspan="4"><b>' + esc(s.label) + "</b></td></tr>" + s.lines.map((l) => "<tr><td>" + esc(l.text) + (l.no ? ' <span class="note">#' + esc(l.no) + "</span>" : "") +
      '</td><td class="num">' + esc(l.qty) + '</td><td class="num">' + esc(l.price) + '</td><td class="num">' + esc(l.amount) + "</td></tr>").join("")).join("") + "</tbody></table>" +
    '<table class="totals">' + m.totals.map(([k, v], n) => (n === 2 ? "<tr><td><b>" + esc(k) + "</b></td><td><b>" + esc(v) + "</b></td></tr>" : "<tr><td>" + esc(k) + "</td><td>" + esc(v) + "</td></tr>")).join("") + "</table>";
  if (m.notes) h += "<h3>Notes</h3><p>" + pre(m.notes) + "</p>";
  if (m.signed) h += '<h3>Accepted by the customer</h3><img class="qsig" src="' + esc(m.signed.image) + '" alt="Customer signature"><p>' + esc(m.signed.name) + " " + esc(m.signed.at) + "</p>";
  else h += "<p>" + esc(m.goodUntil) + '</p><table class="sign"><tr><td>Accepted by (sign and print name)</td><td>Date</td></tr></table>';
  return h + "</div>";
}

if (typeof module !== "undefined" && module.exports) module.exports = { kqPrintModel, kqPrintHTML };
