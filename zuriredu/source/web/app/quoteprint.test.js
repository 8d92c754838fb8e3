process.env.TZ = "America/Chicago";
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(global, require("./core.js"));
const { quotePrintHTML, qpParties, qpLines, qpTaxLabel, qpDay } = require("./quoteprint.js");

const PROFILE = { name: "Acme Lock & Key", addr1: "9 Key St", city: "Austin", state: "TX", zip: "78701", phone: "555-0100",
  email: "office@acme.test", license: "B-1234" };
const SYSTEM = { id: "sys-oak", customer: "Oak Clinic", site: "North campus",
  sigCard: { contact: { name: "Dr. Gray", addr1: "400 Oak Ave", city: "Austin", state: "TX", zip: "78702", phones: [{ num: "555-0400" }] } } };
const MALL = { id: "sys-mall", customer: "Riverside Mall", site: "East wing", thirdParty: true,
  sigCard: { contact: { name: "Cy Park", addr1: "1 River Rd" } },
  billTo: { name: "Mall Management LLC", attn: "Accounts payable", addr1: "PO Box 77", city: "Dallas", state: "TX", zip: "75201" } };
const PNG = "data:image/png;base64,iVBORw0KGgo=";

function quote(more) {
  return Object.assign({
    id: "Q-26-1042", no: "Q-26-1042", name: "Rekey the clinic", title: "Rekey all doors\nNew keys for staff",
    created: "2026-03-05T16:00:00Z", validUntil: "2026-05-04", orderNo: "26-2001", createdBy: "Ann Lee (dispatch)",
    systemId: "sys-oak", cust: { name: "Oak Clinic" },
    lines: [{ cat: "part", text: "Schlage cylinder", no: "SC-1", qty: 4, price: 4500, amount: 18000 },
      { cat: "labor", text: "Rekey labor", qty: 1.5, price: 9500, amount: 14250 }],
    subtotal: 32250, taxable: true, taxRate: 0.0825, tax: 1485, total: 33735, notes: "Work during office hours.", status: "draft",
  }, more);
}

// The printout's text as a reader sees it: tags out, references back, blanks folded.
function words(html) {
  return html.replace(/<br>/g, " ").replace(/<[^>]*>/g, " ").replace(/&#39;/g, "'").replace(/&quot;/g, '"')
    .replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&").replace(/\s+/g, " ").trim();
}

// Each text found after the one before it.
function inOrder(text, parts) {
  let at = 0;
  for (const p of parts) {
    const i = text.indexOf(p, at);
    assert.ok(i >= 0, "missing or out of order: " + p + "\n" + text.slice(at));
    at = i + p.length;
  }
}

test("the PDF's texts in the same order", () => {
  const text = words(quotePrintHTML(quote(), SYSTEM, PROFILE, "company/logo_print.jpg?a=&p=x&h=1"));
  inOrder(text, ["Acme Lock & Key", "9 Key St", "Austin, TX 78701", "555-0100 - office@acme.test", "License # B-1234", "QUOTE",
    "Quote # Q-26-1042", "Date March 5, 2026", "Valid until May 4, 2026", "Work order # 26-2001", "Prepared by Ann Lee",
    "Oak Clinic - North campus", "400 Oak Ave", "Austin, TX 78702", "Attn: Dr. Gray", "555-0400", "Rekey the clinic",
    "SCOPE OF WORK", "Rekey all doors New keys for staff", "Description Qty Price Amount",
    "Rekey labor 1.5 $95.00 $142.50", "Schlage cylinder (#SC-1) 4 $45.00 $180.00",
    "Subtotal $322.50", "Sales tax 8.25% $14.85", "Quote total $337.35", "NOTES", "Work during office hours.",
    "This quote is good until May 4, 2026. Prices are for the work and parts listed; anything more is quoted separately. " +
      "To go ahead, sign below and return it, or call us.",
    "ACCEPTED BY THE CUSTOMER", "Signature / printed name", "Date", "Thank you for the opportunity."]);
  assert.ok(!text.includes("(dispatch)"));
});

test("what the printout does differently from the PDF", () => {
  const q = quote({ _respondLink: "https://quotes.acme.test/q/Q-26-1042/k", _fromEmail: "bo@acme.test", taxable: false });
  const text = words(quotePrintHTML(q, SYSTEM, PROFILE, ""));
  assert.ok(!/ACCEPT QUOTE|DECLINE|Answer online|page 1/.test(text), "no buttons, no footer");
  assert.ok(text.includes("555-0100 - office@acme.test") && !text.includes("bo@acme.test"), "the shop's own e-mail");
  assert.ok(text.includes("Sales tax $14.85"), "the stored tax");
  assert.ok(!quotePrintHTML(q, SYSTEM, PROFILE, "").includes("<img"), "no logo address, no picture");
});

test("statuses, signatures and the quote without a number", () => {
  const rows = [
    ["accepted, signed on a phone", { status: "accepted", signature: { image: PNG, name: "Dr. Gray", at: "2026-03-06T21:15:00Z" } },
      ["ACCEPTED", "ACCEPTED BY THE CUSTOMER", "Dr. Gray - signed Mar 6, 2026 3:15 PM"], ["Valid until", "good until", "Signature / printed name"], true],
    ["a time but no picture", { signature: { image: "data:image/jpeg;base64,AA", at: "2026-03-06T21:15:00Z" } },
      ["Customer - signed Mar 6, 2026 3:15 PM"], ["Signature / printed name"], false],
    ["cancelled", { status: "cancel" }, ["CANCELLED", "This quote was cancelled."], ["Valid until", "ACCEPTED BY", "good until"], false],
    ["declined", { status: "declined" }, ["DECLINED", "This quote was declined."], ["Valid until", "ACCEPTED BY"], false],
    ["no number", { no: "" }, ["Quote # Q-26-1042"], [], false],
  ];
  for (const [name, more, has, hasNot, picture] of rows) {
    const html = quotePrintHTML(quote(more), SYSTEM, PROFILE, "");
    const text = words(html);
    for (const t of has) assert.ok(text.includes(t), name + ": " + t);
    for (const t of hasNot) assert.ok(!text.includes(t), name + ": not " + t);
    assert.equal(html.includes('alt="Customer signature"'), picture, name);
  }
});

test("a separate bill-to: JOB SITE and BILL TO side by side, the quote's name below", () => {
  const html = quotePrintHTML(quote({ systemId: "sys-mall" }), MALL, PROFILE, "");
  inOrder(words(html), ["JOB SITE", "Riverside Mall - East wing", "1 River Rd", "Contact: Cy Park", "BILL TO", "Mall Management LLC",
    "PO Box 77", "Dallas, TX 75201", "Attn: Accounts payable", "Rekey the clinic", "SCOPE OF WORK"]);
  assert.equal(qpParties(quote(), { ...MALL, billTo: { name: " " } }).third, false);
  assert.equal(qpParties(quote(), { ...SYSTEM, site: " Oak Clinic " }).blocks[0].site, "", "a site equal to the name isn't shown");
});

test("markup in any value comes out as text", () => {
  const evil = '<b onclick="x">&\'</b>';
  const q = quote({ name: evil, notes: evil, lines: [{ cat: "labor", text: evil, no: evil, qty: 1, price: 1, amount: 1 }],
    signature: { image: 'data:image/png;base64,"><script>alert(1)</script>', name: evil, at: "2026-03-06T21:15:00Z" } });
  const html = quotePrintHTML(q, { ...SYSTEM, customer: evil }, { ...PROFILE, name: evil, addr1: evil }, '" onerror="alert(1)');
  assert.ok(!html.includes("<b ") && !html.includes("<script") && !html.includes('" onerror'));
  assert.ok(html.split("&lt;b onclick=&quot;x&quot;&gt;&amp;&#39;&lt;/b&gt;").length - 1 >= 7);
});

test("line order, tax captions and long days", () => {
  const q = { lines: [{ cat: "service", text: "s" }, { cat: "part", text: "p" }, { cat: "Labour", text: "o" }, 7, { cat: "key", text: "k" },
    { cat: "labor", text: "l" }] };
  assert.deepEqual(qpLines(q).map((l) => l.text), ["o", "l", "p", "k", "s"]);
  const taxes = [[{ taxable: true, taxRate: 0.0825 }, "Sales tax 8.25%"], [{ taxable: true, taxRate: 0.1 }, "Sales tax 10%"],
    [{ taxable: true, taxRate: 0.075 }, "Sales tax 7.5%"], [{ taxExempt: true }, "Sales tax (tax exempt)"], [{}, "Sales tax"]];
  for (const [t, want] of taxes) assert.equal(qpTaxLabel(t), want);
  for (const [day, want] of [["2026-05-04", "May 4, 2026"], ["2025-02-30", "2025-02-30"], ["soon", "soon"], [undefined, ""]]) {
    assert.equal(qpDay(day), want);
  }
});
