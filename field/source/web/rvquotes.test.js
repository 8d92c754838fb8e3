// The phone's quote rules: statuses, the working copy, prices and quantities, the save's checks and
// body, Mine and the search, accepted quotes waiting too long (on a fixed clock), the suggested
// e-mail address, a work order's quote lines and the signed acceptance.
const test = require("node:test");
const assert = require("node:assert/strict");
const Q = require("./rvquotes.js");

const at = (y, m, d, h) => new Date(y, m - 1, d, h, 0, 0).getTime();
// Friday 2026-12-04 09:00 local time.
const FRI = at(2026, 12, 4, 9);

test("statuses: labels and looks, unknown as draft, open and closed", () => {
  for (const [s, label, look, open] of [["draft", "Draft", "", true], ["sent", "Sent to customer", "warn", true],
    ["accepted", "Accepted", "good", false], ["declined", "Declined", "bad", false], ["cancel", "Cancelled", "bad", false],
    ["weird", "Draft", "", true], [undefined, "Draft", "", true]]) {
    assert.deepEqual([Q.status({ status: s }).label, Q.status({ status: s }).look, Q.isOpen({ status: s })], [label, look, open], String(s));
  }
});

test("Mine: tech or createdBy is me (trimmed, any case); the chips count their quotes", () => {
  const me = " Ann Lee ";
  for (const [q, mine] of [[{ tech: "", createdBy: "ann lee" }, true], [{ tech: "ANN LEE" }, true],
    [{ tech: "Bo", createdBy: "Ann Lee (dispatch)" }, false], [{}, false]]) {
    assert.equal(Q.isMine(q, me), mine, JSON.stringify(q));
  }
  assert.equal(Q.isMine({ tech: "", createdBy: "" }, ""), false, "nobody signed in owns nothing");
  const list = [{ createdBy: "Ann Lee", status: "draft" }, { tech: "Ann Lee", status: "accepted" }, { tech: "Ann Lee", status: "declined" },
    { tech: "Bo", status: "sent" }, { tech: "Bo", status: "cancel" }];
  assert.deepEqual(Q.chipCounts(list, me), { mine: 1, accepted: 1, declined: 1, open: 2, all: 5 });
});

test("search: number, name, customer, scope, tech, phone and line texts; letters-and-digits match", () => {
  const q = { no: "Q-26-1042", name: "Back door", title: "Rekey", tech: "Bo", createdBy: "Ann", cust: { phone: "(512) 555-0100" },
    lines: [{ text: "Schlage cylinder" }] };
  for (const [s, hit] of [["q-26-1042", true], ["back", true], ["oak clinic", true], ["rekey", true], ["ann", true],
    ["5125550100", true], ["schlage", true], ["q261042", true], ["zz", false], ["", true], ["-1", true], ["x-", false]]) {
    assert.equal(Q.matches(q, s, "Oak Clinic"), hit, s);
  }
});

test("an accepted quote turns red two work days after its last acceptance, not before", () => {
  const q = { id: "Q-26-1", status: "accepted", updated: new Date(at(2026, 12, 7, 9)).toISOString(),
    history: [{ status: "accepted", at: new Date(at(2026, 11, 20, 9)).toISOString() }, { status: "accepted", at: new Date(FRI).toISOString() }] };
  for (const [now, red] of [[at(2026, 12, 7, 23), false], [at(2026, 12, 8, 9), false], [at(2026, 12, 8, 9) + 1000, true]]) {
    assert.equal(Q.stale(q, now, [], []).stale, red, new Date(now).toString());
  }
  assert.equal(Q.stale(q, at(2026, 12, 10, 10), [], []).days, 6);
  const noHistory = { id: "Q-26-2", status: "accepted", updated: new Date(FRI).toISOString() };
  assert.equal(Q.stale(noHistory, at(2026, 12, 8, 10), [], []).stale, true, "updated when no history says when");
});

test("a live PO or work order made from the quote, or an order on it, keeps it from turning red", () => {
  const q = { id: "Q-26-1", status: "accepted", updated: new Date(FRI).toISOString() };
  const late = at(2027, 3, 1, 9);
  for (const [quote, pos, orders, red] of [[q, [{ quoteId: "Q-26-1", status: "open" }], [], false],
    [q, [{ quoteId: "Q-26-1", status: "cancel" }], [], true], [q, [], [{ quoteId: "Q-26-1", status: "new" }], false],
    [q, [], [{ quoteId: "Q-26-1", status: "cancel" }], true], [q, [{ quoteId: "Q-26-9" }], [], true],
    [Object.assign({}, q, { orderNo: "26-1" }), [], [], false], [Object.assign({}, q, { fromOrder: "o1" }), [], [], false],
    [Object.assign({}, q, { status: "sent" }), [], [], false]]) {
    assert.equal(Q.stale(quote, late, pos, orders).stale, red, JSON.stringify([quote, pos, orders]));
  }
  assert.equal(Q.staleNotice(1), "⚠ 1 of your accepted quote has waited more than 2 work days for a work order or purchase order - shown in red under ✅ Accepted.");
  assert.match(Q.staleNotice(3), /^⚠ 3 of your accepted quotes have waited/);
});

test("expired: an open quote good until before today; a closed one never", () => {
  for (const [q, exp] of [[{ status: "draft", validUntil: "2026-12-03" }, true], [{ status: "sent", validUntil: "2026-12-03" }, true],
    [{ status: "draft", validUntil: "2026-12-04" }, false], [{ status: "accepted", validUntil: "2026-12-03" }, false], [{ status: "draft" }, false]]) {
    assert.equal(Q.expired(q, "2026-12-04"), exp, JSON.stringify(q));
  }
});

test("prices are read from the text as cents; shown back with two decimals", () => {
  for (const [text, cents, shown] of [["$1,234.5", 123450, "1234.50"], ["12.345", 1235, "12.35"], ["1,234.565", 123457, "1234.57"],
    [" 7 ", 700, "7.00"], ["0.285", 29, "0.29"], ["abc", NaN, "abc"], ["-5", NaN, "-5"], ["1.2.3", NaN, "1.2.3"], [".", NaN, "."]]) {
    assert.deepEqual([Q.priceCents(text), Q.priceLeft(text)], [cents, shown], text);
  }
});

test("quantities: above 0 counts while typing, leaving sets 1, sending sends 1", () => {
  for (const [text, typed, left, sent] of [["0", 0, "1", 1], ["", 0, "1", 1], ["-2", 0, "1", 1], ["x", 0, "1", 1], ["2.5", 2.5, "2.5", 2.5]]) {
    assert.deepEqual([Q.qtyTyped(text), Q.qtyLeft(text), Q.qtySent(text)], [typed, left, sent], JSON.stringify(text));
  }
});

test("totals on screen: amounts rounded, 8.25% tax when on and not exempt", () => {
  const lines = [{ qty: "3", price: "0.335" }, { qty: "1.5", price: "95" }, { qty: "1", price: "bad" }, { qty: "1", price: "" }];
  const on = Q.totals(lines, true, false);
  assert.deepEqual(on.amounts, [102, 14250, null, 0]);
  assert.deepEqual([on.subtotal, on.tax, on.total, on.taxText], [14352, 1184, 15536, "$11.84"]);
  assert.deepEqual([Q.totals(lines, false, false).tax, Q.totals(lines, false, false).taxText], [0, "none"]);
  assert.deepEqual([Q.totals(lines, true, true).tax, Q.totals(lines, true, true).taxText], [0, "tax exempt"]);
  for (const c of require("../../../tests/fixtures/money.cases.json").lineAmounts) {
    assert.equal(Q.totals([{ qty: c.qty, price: c.price }], false, false).amounts[0], c.amount, c.qty + " x " + c.price);
  }
});

test("the same price-list item picked twice is one line with quantity 2", () => {
  let lines = Q.addPick([], "part", { name: "Schlage cylinder", no: "SC-1", price: 4500 });
  lines = Q.addPick(lines, "part", { name: "schlage CYLINDER", no: "SC-1", price: 4500 });
  assert.deepEqual(lines, [{ text: "Schlage cylinder", qty: 2, price: "45.00", cat: "part", no: "SC-1" }]);
  assert.equal(Q.addPick(lines, "labor", { name: "Schlage cylinder" }).length, 2, "another category is another line");
});

test("notes holding the deposit line show without it and with the deposit switch on", () => {
  for (const [q, dep, notes] of [[{ notes: "Call first\n  50% deposit required upon quote approval \nThanks" }, true, "Call first\nThanks"],
    [{ notes: "Call first" }, false, "Call first"], [{ notes: "", deposit: true }, true, ""],
    [{ notes: "50% Deposit Required Upon Quote Approval, please" }, false, "50% Deposit Required Upon Quote Approval, please"]]) {
    assert.deepEqual(Q.deposit(q), { deposit: dep, notes: notes }, q.notes);
  }
  const c = Q.workingCopy({ id: "Q-26-1", updated: "u1", notes: "a\n" + Q.DEPOSIT_LINE, taxable: false, lines: [{ cat: "odd", text: "x", qty: 2, price: 1234 }] }, "2026-12-04");
  assert.deepEqual([c.deposit, c.notes, c.tax, c.base, c.validUntil, c.lines[0].cat, c.lines[0].price], [true, "a", false, "u1", "2027-01-03", "labor", "12.34"]);
  const fresh = Q.workingCopy({}, "2026-12-04");
  assert.deepEqual([fresh.tax, fresh.validUntil, fresh.status], [true, "2027-01-03", "draft"], "a new quote is taxed and good for 30 days");
});

test("the working copy's key, and a kept copy dropped once the office changed the quote", () => {
  for (const [id, query, key] of [["Q-26-1", {}, "wrvQuote:Q-26-1"], ["new", {}, "wrvQuote:new"], ["new", { wo: "o26-5" }, "wrvQuote:new:o26-5"],
    ["new", { sys: "sys-oak" }, "wrvQuote:new:sys-oak"], ["new", { sv: "sv1" }, "wrvQuote:new:sv:sv1"]]) {
    assert.equal(Q.keepKey(id, query), key, JSON.stringify(query));
  }
  const kept = { base: "2026-12-01T00:00:00Z", dirty: true };
  assert.equal(Q.keptFor(kept, { updated: "2026-12-01T00:00:00Z" }), kept);
  assert.equal(Q.keptFor(kept, { updated: "2026-12-02T00:00:00Z" }), null);
  assert.equal(Q.keptFor(null, { updated: "x" }), null);
});

test("the save's checks, in order", () => {
  const base = { systemId: "sys-oak", cust: {}, status: "draft", lines: [{ text: "Rekey", qty: "1", price: "95" }] };
  const w = (more) => Object.assign({}, base, more);
  for (const [c, wanted, out] of [
    [w({ systemId: "", lines: [{ text: "Odd", price: "abc" }] }), "draft", { error: "Check the price on \u201cOdd\u201d." }],
    [w({ systemId: "", cust: { name: "  " } }), "draft", { error: "Pick the customer, or type in the name of a customer who isn't on file." }],
    [w({ lines: [] }), "draft", {}],
    [w({ lines: [] }), "sent", { error: "Add at least one line first." }],
    [w({ lines: [{ text: "a", price: "" }, { text: "b", price: "0.00" }] }), "draft", { ask: "2 lines have no price ($0.00). Save anyway?" }],
    [w({ lines: [{ text: "a", price: "" }] }), "draft", { ask: "1 line has no price ($0.00). Save anyway?" }],
    [w({ systemId: "", cust: { name: "Walk-in" } }), "draft", {}]]) {
    assert.deepEqual(Q.saveCheck(c, wanted), out, JSON.stringify([c, wanted]));
  }
});

test("the save body: cents from the text, qty 1 for blank or 0, cleaned sales, no qtype, no customer block with one on file", () => {
  const c = { id: "", base: "", fromSurvey: "sv1", systemId: "sys-oak", cust: { name: "typed" }, name: "Door", deposit: true, title: "Work",
    lines: [{ cat: "part", text: "Cyl", no: "SC-1", qty: "", price: "$1,234.565" }, { cat: "labor", text: "Labor", qty: "0", price: "" }],
    tax: true, validUntil: "2027-01-03", notes: "n", status: "", fromOrder: "o1", qtype: "Safe sales", sales: [" Ann ", "", "ann", "Bo"] };
  const b = Q.saveBody(c);
  assert.deepEqual(b, { id: "", base: "", fromSurvey: "sv1", systemId: "sys-oak", cust: {}, name: "Door", deposit: true, title: "Work",
    lines: [{ cat: "part", text: "Cyl", no: "SC-1", qty: 1, price: 123457 }, { cat: "labor", text: "Labor", no: "", qty: 1, price: 0 }],
    tax: true, validUntil: "2027-01-03", notes: "n", status: "draft", fromOrder: "o1", sales: ["Ann", "Bo"] });
  const saved = Q.saveBody(Object.assign({}, c, { id: "Q-26-1", base: "u", systemId: "", sales: undefined }), "declined", "  too dear ");
  assert.deepEqual([saved.fromSurvey, saved.cust, "sales" in saved, saved.statusNote], ["", { name: "typed" }, false, "too dear"]);
  assert.deepEqual(Q.saveBody(Object.assign({}, c, { sales: [] })).sales, [], "an empty list is sent as one");
});

test("the suggested e-mail address: bill-to, contact, typed; three choices when they differ", () => {
  const site = { customer: "Riverside Mall", site: "East wing", sigCard: { contact: { email: "cy@mall.test" } } };
  const third = Object.assign({}, site, { thirdParty: true, billTo: { name: "Mall Management LLC", email: "ap@mgmt.test" } });
  const two = Q.mailTo(third, {});
  assert.equal(two.to, "");
  assert.deepEqual(two.choices, [["🏢 Bill to · Mall Management LLC", "ap@mgmt.test"], ["📍 Job site · Riverside Mall - East wing", "cy@mall.test"],
    ["Both", "ap@mgmt.test, cy@mall.test"]]);
  for (const [sys, q, to] of [[site, {}, "cy@mall.test"], [Object.assign({}, third, { sigCard: {} }), {}, "ap@mgmt.test"],
    [Object.assign({}, third, { billTo: { name: "", email: "ap@mgmt.test" } }), {}, "cy@mall.test"],
    [Object.assign({}, third, { billTo: { name: "M", email: "CY@mall.test" } }), {}, "CY@mall.test"],
    [{ customer: "x" }, { cust: { email: "typed@x.test" } }, "typed@x.test"], [null, { cust: { email: " t@x.test " } }, "t@x.test"]]) {
    const got = Q.mailTo(sys, q);
    assert.deepEqual([got.to, got.choices], [to, undefined], JSON.stringify(sys));
  }
});

test("a work order's quote and its lines, taken once", () => {
  const acc = { id: "Q-2", status: "accepted", fromOrder: "o1", created: "2026-12-02", lines: [{ cat: "odd", text: "Rekey", qty: 0, price: 9500 },
    { cat: "part", text: "Cyl", no: "SC-1", qty: 2, price: 4500 }, { text: " " }] };
  const quotes = [{ id: "Q-1", status: "declined", fromOrder: "o1", created: "2026-12-03" }, acc, { id: "Q-3", status: "draft", orderId: "o1", created: "2026-12-04" }];
  assert.equal(Q.orderQuote({ id: "o1" }, quotes), acc);
  assert.equal(Q.orderQuote({ id: "o1", quoteId: "Q-3" }, quotes).id, "Q-3");
  assert.equal(Q.orderQuote({ id: "o2" }, quotes), null);
  const lines = Q.firstLines({ id: "o1" }, acc, [], "");
  assert.deepEqual(lines, [{ text: "Rekey", qty: 1, price: "95.00", cat: "labor" }, { text: "Cyl", qty: 2, price: "45.00", cat: "part", no: "SC-1" }]);
  assert.equal(Q.firstLines({ id: "o1" }, acc, [], "Q-2"), null, "once: a line taken off stays off");
  assert.equal(Q.firstLines({ id: "o1" }, acc, [{ text: "x" }], ""), null, "a list already started is left alone");
  assert.deepEqual(Q.missingLines(acc, [{ cat: "labor", text: "REKEY" }]).map((l) => l.text), ["Cyl"]);
});

test("the signed acceptance: the quote as loaded, accepted with the signature; the redraw size", () => {
  const q = { id: "Q-2", updated: "u", systemId: "sys-oak", cust: { name: "kept" }, name: "N", notes: "x\n" + Q.DEPOSIT_LINE, title: "T",
    lines: [{ cat: "part", text: "Cyl", no: "SC-1", qty: 0, price: -5 }], taxable: true, validUntil: "2027-01-01", qtype: "Safe", fromOrder: "" };
  const b = Q.acceptBody(q, { img: "data:image/png;base64,AA", name: "Dr. Gray" });
  assert.deepEqual(b, { id: "Q-2", base: "u", systemId: "sys-oak", cust: {}, name: "N", deposit: true, title: "T",
    lines: [{ cat: "part", text: "Cyl", no: "SC-1", qty: 1, price: 0 }], tax: true, validUntil: "2027-01-01", notes: "x", status: "accepted",
    fromOrder: "", sales: [], signature: { image: "data:image/png;base64,AA", name: "Dr. Gray" } });
  assert.equal(Q.sigRedraw(590000, 900, 300), null, "sent unchanged");
  const r = Q.sigRedraw(590001, 900, 300);
  assert.ok(r.w < 900 * 0.9 && r.h < 300 * 0.9 && r.w > 800, JSON.stringify(r));
  assert.deepEqual(Q.sigRedraw(1e12, 900, 300), { w: 1, h: 1 });
  assert.equal(Q.acceptSentence({ name: "" }, 123456), "By signing below, I accept this quote for $1,234.56 and authorize the work described above.");
  assert.equal(Q.acceptSentence({ name: "Back door" }, 5), "By signing below, I accept this quote (Back door) for $0.05 and authorize the work described above.");
});

test("a customer's quotes: anyone's, newest first, with the open count and total", () => {
  const list = [{ systemId: "s1", status: "accepted", created: "2026-01-01", total: 100 }, { systemId: "s1", status: "draft", created: "2026-03-01", total: 250 },
    { systemId: "s2", status: "draft", created: "2026-04-01", total: 999 }, { systemId: "s1", status: "sent", created: "2026-02-01", total: 50 }];
  const got = Q.forCustomer("s1", list);
  assert.deepEqual(got.quotes.map((q) => q.created), ["2026-03-01", "2026-02-01", "2026-01-01"]);
  assert.deepEqual([got.summary, got.openTotal], ["3 quotes · 2 open", "$3.00 open"]);
  assert.deepEqual([Q.forCustomer("s2", list).summary], ["1 quote · 1 open"]);
  assert.deepEqual([Q.forCustomer("s9", list).summary, Q.forCustomer("s9", list).openTotal], ["0 quotes", ""]);
});

test("a new quote's copy from a survey's draft or for a work order", () => {
  const fresh = Q.workingCopy({}, "2026-12-04");
  const sv = Q.fromSurveyDraft({ name: "Survey", title: "Hardware", fromSurvey: "sv1", customer: { name: "Walk-in" }, taxed: false,
    lines: [{ cat: "part", text: "Closer", qty: 2, price: 12345 }, { cat: "zz", text: "Install", qty: 1 }] }, fresh);
  assert.deepEqual([sv.fromSurvey, sv.cust, sv.tax, sv.lines], ["sv1", { name: "Walk-in" }, false,
    [{ cat: "part", text: "Closer", no: "", qty: "2", price: "123.45" }, { cat: "labor", text: "Install", no: "", qty: "1", price: "" }]]);
  const order = { id: "o1", notes: "Fix the back door", name: "Bob's Deli", phone: "555-0101", city: "Austin" };
  const typed = Q.fromOrder(order, null, fresh);
  assert.deepEqual([typed.fromOrder, typed.title, typed.cust.name, typed.cust.phone, typed.systemId, typed.tax], ["o1", "Fix the back door", "Bob's Deli", "555-0101", "", true]);
  const onFile = Q.fromOrder(order, { id: "sys-oak", taxExempt: true }, Object.assign({}, fresh, { title: "kept" }));
  assert.deepEqual([onFile.systemId, onFile.cust, onFile.tax, onFile.title], ["sys-oak", {}, false, "kept"]);
});

test("Make as Work Order: the refusals in order, the question for an unsigned quote, the form from the quote", () => {
  const sys = { id: "acme1", sigCard: { contact: { name: "Dr. Gray", phones: [{ num: "555-0400" }] } } };
  const acc = { id: "Q-1", no: "Q-26-1", status: "accepted", title: "Rekey all", cust: {}, sales: ["Bo", "bo", " "] };
  for (const [q, dirty, s, on, out] of [
    [acc, true, null, false, "Save your changes to the quote first, then make the work order."],
    [acc, false, null, false, "This quote's customer isn't on file - ask the office to add the customer, then make the work order from this quote."],
    [acc, false, sys, false, "Adding work orders from the field is turned off on the office PC - ask dispatch to make the work order from this quote."]]) {
    assert.equal(Q.makeOrderCheck(q, dirty, s, on).error, out);
  }
  assert.deepEqual(Q.makeOrderCheck(acc, false, sys, true), {});
  assert.match(Q.makeOrderCheck(Object.assign({}, acc, { status: "sent" }), false, sys, true).ask, /^The customer hasn't signed this quote\. Make it a work order anyway\?/);
  const f = Q.orderForm(acc, sys, "Lock repair", "2026-12-04", "r1");
  assert.deepEqual([f.type, f.work, f.caller.name, f.caller.phone, f.priority, f.start, f.due, f.quoteId, f.quoteNo, f.sales],
    ["Lock repair", "Rekey all", "Dr. Gray", "555-0400", "normal", "later", "2026-12-04", "Q-1", "Q-26-1", ["Bo"]]);
  const typed = Q.orderForm(Object.assign({}, acc, { cust: { contact: "Pat", phone: "555-9" } }), sys, "x", "d", "r");
  assert.deepEqual([typed.caller.name, typed.caller.phone], ["Pat", "555-9"], "the quote's own contact first");
});

test("sales people: each row offers the names not picked in another, + only when all are picked and names are left", () => {
  const office = ["Ann", "Bo", "Cy"];
  assert.deepEqual(Q.salesChoices(office, ["Bo", ""], 1), ["Ann", "Cy"]);
  assert.deepEqual(Q.salesChoices(office, ["Bo", "ann"], 0), ["Bo", "Cy"], "a row keeps its own pick");
  assert.deepEqual(Q.salesChoices(office, ["Dee"], 0), ["Ann", "Bo", "Cy", "Dee"], "a name on the quote the office no longer lists");
  for (const [picked, more] of [[[], true], [["Bo"], true], [["Bo", ""], false], [["Ann", "Bo", "Cy"], false]]) {
    assert.equal(Q.salesMore(office, picked), more, JSON.stringify(picked));
  }
  assert.deepEqual(Q.cleanSales([" Ann ", "", "ANN", "Bo"]), ["Ann", "Bo"]);
});
