const test = require("node:test");
const assert = require("node:assert/strict");
global.money = require("../../../../shared/webui/money.js").money;
const { stPill, stFeeText, stDueText, stLinksLine, stPaidText, stSavedText } = require("./stpay.js");

test("the state pill", () => {
  const cases = [
    [{}, "Not connected", ""],
    [{ on: true, ready: true }, "Not connected", ""],
    [{ account: "acct_1", ready: false, on: true }, "Stripe needs more", "bad"],
    [{ account: "acct_1", ready: true, on: true }, "On", "good"],
    [{ account: "acct_1", ready: true, on: false }, "Connected - off", ""],
  ];
  for (const [s, text, tone] of cases) assert.deepEqual(stPill(s), { text, tone }, JSON.stringify(s));
});

test("Tessary's fee", () => {
  const cases = [
    [{}, "0.5% (at most $15.00)"],
    [{ feeBps: 0, feeCap: 0 }, "0.5% (at most $15.00)"],
    [{ feeBps: 75, feeCap: 0 }, "0.75%"],
    [{ feeBps: 0, feeCap: 2000 }, "0.5% (at most $20.00)"],
    [{ feeBps: 100, feeCap: 995 }, "1% (at most $9.95)"],
    [{ feeBps: 100 }, "1% (at most $15.00)"],
  ];
  for (const [s, want] of cases) assert.equal(stFeeText(s), want, JSON.stringify(s));
});

test("what Stripe still needs, the link counts and the action messages", () => {
  assert.equal(stDueText({}), "Stripe needs a few more details before you can take cards.");
  assert.equal(stDueText({ status: "restricted", due: ["a"] }),
    "Stripe needs a few more details before you can take cards (restricted) - 1 item to finish.");
  assert.equal(stDueText({ due: ["a", "b"] }), "Stripe needs a few more details before you can take cards - 2 items to finish.");

  const fmt = (v) => "<" + v + ">";
  assert.equal(stLinksLine({ made: 0 }, fmt), "No pay links yet");
  assert.equal(stLinksLine({ made: 1, paid: 0, at: "T", by: "" }, fmt), "1 pay link made \u00b7 0 paid \u00b7 saved <T>");
  assert.equal(stLinksLine({ made: 3, paid: 1, at: "T", by: "Ann" }, fmt), "3 pay links made \u00b7 1 paid \u00b7 saved <T> by Ann");

  assert.equal(stPaidText(0), "No new payments.");
  assert.equal(stPaidText(1), "\u{1F4B5} 1 invoice marked paid.");
  assert.equal(stPaidText(2), "\u{1F4B5} 2 invoices marked paid.");
  assert.equal(stSavedText(true), "\u{1F4BE} Saved. Unpaid invoices get a Tessary Payments pay link from now on.");
  assert.equal(stSavedText(false), "\u{1F4BE} Saved. Tessary Payments is off - invoices go out without a pay link.");
});
