// The link dialog's candidates and texts, the call screen's quote line, and the quote e-mail's
// fill-ins and recipient.
const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("../../../../shared/webui/kit.js"));
global.money = require("../../../../shared/webui/money.js").money;
global.fmtD = (v) => String(v).slice(0, 10);
Object.assign(globalThis, require("../../../../shared/webui/quotelist.js"), require("./quotelane.js"));
const C = require("./quotecall.js");
const M = require("../../../../shared/webui/quotemail.js");

const q = (id, more) => Object.assign({ id, no: id, status: "sent", created: "2026-12-0" + id.slice(-1) + "T10:00:00Z" }, more);

test("link candidates: this customer's, not cancelled, not on it, newest first, searched", () => {
  const quotes = [q("Q-1", { systemId: "acme" }), q("Q-2", { systemId: "acme", status: "cancel" }), q("Q-3", { systemId: "acme", orderId: "o1" }),
    q("Q-4", { systemId: "acme", fromOrder: "o1" }), q("Q-5", { systemId: "zeta" }), q("Q-6", { systemId: "acme", lines: [{ text: "Mortise" }] }),
    q("Q-7", { cust: { name: " Bo's " } })];
  const ids = (o, all, s) => C.linkCandidates(quotes, o, all, s, () => "Acme").map((x) => x.id);
  const o = { id: "o1", systemId: "acme" };
  assert.deepEqual(ids(o, false, ""), ["Q-6", "Q-1"]);
  assert.deepEqual(ids(o, true, ""), ["Q-7", "Q-6", "Q-5", "Q-1"]);
  assert.deepEqual(ids(o, false, "MORT"), ["Q-6"]);
  assert.deepEqual(ids({ id: "o9", cust: { name: "bo's" } }, false, ""), ["Q-7"], "a customer not on file by name, any case");
  assert.deepEqual(ids({ id: "o9", cust: { name: "" } }, false, ""), [], "no name names no one");
  const many = Array.from({ length: 90 }, (_, i) => q("Q-" + i, { systemId: "acme" }));
  assert.equal(C.linkCandidates(many, o, false, "", () => "").length, 80);
  assert.equal(C.linkEmptyText(true, "Acme", "x"), "Nothing found.");
  assert.equal(C.linkEmptyText(false, "Acme", " door "), "No quotes for Acme that can be linked match \"door\" - tick All customers to see the rest.");
  assert.equal(C.linkEmptyText(false, "Acme", ""), "No quotes for Acme that can be linked - tick All customers to see the rest.");
});

test("the call screen's quote line", () => {
  const quotes = [q("Q-1", { total: 5000, status: "accepted", fromOrder: "o1" }), q("Q-2", { total: 100, orderId: "o2" })];
  assert.equal(C.callQuoteLine({ id: "o1" }, quotes).text, "\u{1F4DD} Quote Q-1 for this work order \u00B7 $50.00 \u00B7 Accepted - its lines are used for the invoice.");
  assert.equal(C.callQuoteLine({ id: "o2" }, quotes).text, "\u{1F4DD} Quote Q-2 for this work order \u00B7 $1.00 \u00B7 Sent to customer - waiting for the customer to accept it.");
  assert.equal(C.callQuoteLine({ id: "o3", quoteId: "Q-2" }, quotes).text, "\u{1F4DD} From quote Q-2 \u00B7 $1.00 \u00B7 Sent to customer");
  assert.equal(C.callQuoteLine({ id: "o3", quoteId: "Q-9" }, quotes).text, "\u{1F4DD} From quote Q-9");
  assert.match(C.callQuoteLine({ id: "o4", type: "Quote needed", status: "new" }, quotes).text, /^\u{1F4DD} Quote needed - /u);
  assert.equal(C.callQuoteLine({ id: "o4", type: "Quote needed", status: "done" }, quotes), null);
});

test("the quote e-mail's fill-ins and recipient", () => {
  const quote = { id: "Q-1", no: "Q-26-1042", name: "Front", title: "Rekey\nall doors", total: 4998, validUntil: "2027-01-31",
    cust: { name: "Bo", contact: "Bo Diaz", email: "bo@x.test" } };
  const v = M.quoteMailValues(quote, { customer: "Acme", site: "North" }, "Dana Ruiz", true, "Shop", "Sig");
  assert.equal(v["first name"], "Dana");
  assert.equal(v.customer, "Acme - North");
  assert.equal(v.title, "Rekey");
  assert.equal(v.total, "$49.98");
  assert.equal(v["how to accept"], "To go ahead, click Accept quote below, reply to this email, or give us a call.");
  assert.equal(M.quoteMailValues(quote, null, "", false, "", "")["how to accept"], "To go ahead, reply to this email or give us a call.");
  assert.equal(M.quoteMailValues(quote, null, "", false, "", "").customer, "Bo");
  const sys = { sigCard: { contact: { name: "Dana", email: "dana@x.test" } }, thirdParty: true, billTo: { name: "Mgmt Co", attn: "Lee", email: "" } };
  assert.deepEqual(M.quoteMailRecipient(quote, sys), { name: "Lee", email: "dana@x.test" }, "the bill-to's attention, the contact's address");
  assert.deepEqual(M.quoteMailRecipient(quote, Object.assign({}, sys, { thirdParty: false })), { name: "Dana", email: "dana@x.test" });
  assert.deepEqual(M.quoteMailRecipient(quote, null), { name: "Bo Diaz", email: "bo@x.test" });
});
