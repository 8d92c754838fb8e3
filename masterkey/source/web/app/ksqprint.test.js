// The key shop's quote printout: the customer block from the key system or the quote, the facts
// with the status only once answered, the lines by section, the tax text, and the signature or the
// good-until sentence. Text from the record is escaped.
const test = require("node:test");
const assert = require("node:assert/strict");
const { esc } = require("../../../../shared/webui/kit.js");
const P = require("./ksqprint.js");

const fmt = { day: (d) => "day " + d, created: (at) => "made " + at.slice(0, 10), at: (at) => "at " + at, money: (c) => "$" + (c / 100).toFixed(2) };
const labels = { accepted: "Accepted", declined: "Declined", cancel: "Cancelled" };
const quote = (more) => Object.assign({ id: "Q-26-0005", no: "Q-26-0005", status: "sent", validUntil: "2027-01-30", created: "2026-12-01T10:00:00Z", createdBy: "Sam (key shop)",
  cust: { name: "Walk-in", site: "Back door", contact: "Pat", addr1: "1 Main St", city: "Austin", state: "TX", zip: "78701", phone: "(210)555-0123" },
  lines: [{ cat: "key", text: "Key - SC1", no: "SC1", qty: 4, price: 285 }, { cat: "labor", text: "Rekey", qty: 1.5, price: 8000 }, { cat: "other", text: "Travel", qty: 1, price: 1000 }],
  subtotal: 23140, tax: 1909, total: 25049, taxable: true }, more);

test("who the quote is for: the key system's customer and contact, else the quote's own", () => {
  const sys = { customer: "Bolt Cafe", site: "Bolt Cafe", taxExempt: false, sigCard: { contact: { name: "Dana", addr1: "9 Elm", city: "Waco", state: "", zip: "76701", phone: "", phones: [{ num: "" }, { num: "(254)555-0100" }] } } };
  assert.deepEqual(P.kqPrintModel(quote(), sys, fmt, labels).party, { name: "Bolt Cafe", lines: ["Bolt Cafe", "Attn: Dana", "9 Elm", "Waco 76701", "(254)555-0100"] });
  assert.deepEqual(P.kqPrintModel(quote(), null, fmt, labels).party, { name: "Walk-in", lines: ["Back door", "Attn: Pat", "1 Main St", "Austin, TX 78701", "(210)555-0123"] });
  assert.deepEqual(P.kqPrintModel(quote({ cust: { name: "Walk-in" } }), null, fmt, labels).party, { name: "Walk-in", lines: [] }, "blank lines are left out");
});

test("the facts: prepared by the technician or the maker without the desk, the status only once answered", () => {
  const rows = [
    [quote(), [["Quote #", "Q-26-0005"], ["Valid until", "day 2027-01-30"], ["Prepared by", "Sam"]]],
    [quote({ tech: "Lee", status: "accepted" }), [["Quote #", "Q-26-0005"], ["Valid until", "day 2027-01-30"], ["Prepared by", "Lee"], ["Status", "Accepted"]]],
    [quote({ createdBy: "Dana (dispatch)", status: "draft" }), [["Quote #", "Q-26-0005"], ["Valid until", "day 2027-01-30"], ["Prepared by", "Dana"]]],
  ];
  for (const [q, want] of rows) assert.deepEqual(P.kqPrintModel(q, null, fmt, labels).facts, want);
});

test("the lines in section order with other sections under Labor, and the tax text", () => {
  const m = P.kqPrintModel(quote(), null, fmt, labels);
  assert.deepEqual(m.sections.map((s) => [s.label, s.lines.map((l) => l.text)]), [["Labor", ["Rekey", "Travel"]], ["Keys", ["Key - SC1"]]]);
  assert.deepEqual(m.sections[1].lines[0], { text: "Key - SC1", no: "SC1", qty: "4", price: "$2.85", amount: "$11.40" });
  const amount = (l) => P.kqPrintModel(quote({ lines: [l] }), null, fmt, labels).sections[0].lines[0].amount;
  assert.equal(amount({ cat: "part", text: "Pin", qty: 0.1, price: 285 }), "$0.29", "0.285 rounds up to 29 cents");
  assert.equal(amount({ cat: "part", text: "Pin", qty: 0.57, price: 1250 }), "$7.13", "the decimal product, not the binary 712.4999…");
  assert.equal(amount({ cat: "part", text: "Pin", qty: 3, price: 100, amount: 250 }), "$2.50", "the stored amount");
  const tax = (q, sys) => P.kqPrintModel(q, sys, fmt, labels).totals[1][0];
  assert.equal(tax(quote(), null), "Sales tax 8.25%");
  assert.equal(tax(quote({ taxable: false }), { customer: "City", taxExempt: true }), "Sales tax (tax exempt)");
  assert.equal(tax(quote({ taxable: false }), null), "Sales tax");
});

test("a signed quote prints the signature; an unsigned one the good-until sentence and the boxes", () => {
  const png = "data:image/png;base64,iVBORw0KGgo=";
  const signed = P.kqPrintModel(quote({ status: "accepted", signature: { image: png, name: "Pat", at: "2026-12-02T10:00:00Z" } }), null, fmt, labels);
  assert.deepEqual(signed.signed, { image: png, name: "Pat", at: "\u00b7 signed at 2026-12-02T10:00:00Z" });
  const html = P.kqPrintHTML(signed, {}, esc);
  assert.match(html, /Accepted by the customer/);
  assert.doesNotMatch(html, /This quote is good until|Accepted by \(sign/);
  const open = P.kqPrintHTML(P.kqPrintModel(quote(), null, fmt, labels), {}, esc);
  assert.match(open, /This quote is good until day 2027-01-30\. To go ahead, sign below and return it, or call us\./);
  assert.match(open, /Accepted by \(sign and print name\)/);
  const foreign = P.kqPrintModel(quote({ signature: { image: "https://elsewhere.example/x.png", name: "Pat" } }), null, fmt, labels);
  assert.equal(foreign.signed, null, "a picture from elsewhere is not drawn");
});

test("record text prints as text", () => {
  const html = P.kqPrintHTML(P.kqPrintModel(quote({ name: "<img src=x onerror=alert(1)>", notes: "a\n<b>b</b>", cust: { name: "A & B" } }), null, fmt, labels), {}, esc);
  assert.doesNotMatch(html, /<img src=x|<b>b<\/b>/);
  assert.match(html, /&lt;img src=x/);
  assert.match(html, /a<br>&lt;b&gt;b/);
  assert.match(html, /A &amp; B/);
});
