"use strict";
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
Object.assign(globalThis, require("./kit.js"));
const W = require("./wmail.js");

test("the bill-to and job-site choices meet the server's cases", () => {
  const file = path.join(__dirname, "..", "mailtext", "testdata", "choicecases.json");
  const cases = JSON.parse(fs.readFileSync(file, "utf8"));
  assert.ok(cases.length > 5);
  for (const c of cases) assert.deepStrictEqual(W.mailChoicesFor(c.customer), c.want, c.name);
});

test("sender line, warnings and empty-To texts", () => {
  const cases = [
    [{ alive: true, ready: true, from: "office@shop.test" }, false, true, "Sent from office@shop.test by Tessary Rovarin on the office PC."],
    [{ alive: true, ready: true }, false, true, "Sent from the office email by Tessary Rovarin on the office PC."],
    [{ alive: true, ready: true, from: "o@x.test" }, true, true, "Sent from o@x.test by Tessary Rovarin on the office PC - the same account as the technicians' invoices."],
    [{ alive: true, ready: false, problem: "No password." }, false, false, "Email isn't set up in Tessary Rovarin on the office PC (Setup page > Email for invoices). No password."],
    [{ alive: false, at: "2026-03-14T09:00:00-05:00" }, false, false, "Tessary Rovarin on the office PC hasn't checked in since 2026-03-14T09:00:00-05:00 - it may be closed or the PC asleep. Start it there."],
    [{ alive: false, at: "" }, false, false, "Tessary Rovarin 1.91 or later isn't running on the office PC, so it can't send the email. Install / start it there."],
    [null, false, false, "Tessary Rovarin 1.91 or later isn't running on the office PC, so it can't send the email. Install / start it there."],
  ];
  for (const [rv, po, ok, text] of cases) assert.deepStrictEqual(W.senderLine(rv, po), { ok, text });
  assert.strictEqual(W.emptyToText(true, false), "Pick who gets it - Bill to, Job site or Both.");
  assert.strictEqual(W.emptyToText(false, false), "Type the email address.");
  assert.strictEqual(W.emptyToText(false, true), "Type the vendor's email address.");
});

test("the texts of a job that went or didn't", () => {
  assert.strictEqual(W.sentText("Invoice 26-1001", "a@b.com", "o@x.test"), "\u2709\uFE0F Invoice 26-1001 sent to a@b.com from o@x.test.");
  assert.strictEqual(W.sentText("Survey report", "a@b.com", ""), "\u2709\uFE0F Survey report sent to a@b.com.");
  assert.strictEqual(W.sentText("", "v@x.test", "o@x.test", { id: "PO-26-1", draft: true }),
    "\u2709\uFE0F PO-26-1 emailed to v@x.test from o@x.test. Marked as ordered.");
  assert.strictEqual(W.sentText("", "v@x.test", "", { id: "PO-26-1", draft: false }), "\u2709\uFE0F PO-26-1 emailed to v@x.test.");
  assert.strictEqual(W.notSentReason({ state: "gone" }), "The email disappeared from the queue - it may not have gone out.");
  assert.strictEqual(W.notSentReason({ state: "failed", error: "Cancelled." }), "Cancelled.");
  assert.strictEqual(W.notSentReason({ state: "failed" }), "Not sent.");
  assert.strictEqual(W.notSentReason({ state: "sent", error: "x" }), "");
  assert.strictEqual(W.notSentReason({ state: "queued" }), "");
  assert.strictEqual(W.notSentNotice("Invoice 1", "Not sent."), "\u2709\uFE0F Invoice 1 was NOT sent: Not sent.");
  assert.strictEqual(W.stillWaitingText({ alive: true }), "Still waiting for Tessary Rovarin on the office PC to pick it up. ");
  assert.strictEqual(W.stillWaitingText({ alive: false }),
    "Still waiting for Tessary Rovarin on the office PC to pick it up - it hasn't checked in lately (closed, or the PC asleep?). ");
});

test("mailto links", () => {
  assert.deepStrictEqual(W.parseMailto("mailto:pat@x.test", "Shop\n512"), { to: "pat@x.test", subject: "", body: "\n\nShop\n512" });
  assert.deepStrictEqual(W.parseMailto("mailto:pat@x.test?subject=Door%20keys&body=Hi+there", "S"),
    { to: "pat@x.test", subject: "Door keys", body: "Hi there" });
  assert.deepStrictEqual(W.parseMailto("MAILTO:?to=a@b.com&cc=x", "S"), { to: "a@b.com", subject: "", body: "\n\nS" });
  assert.strictEqual(W.parseMailto("https://x.test", "S"), null);
});

// A clock and timers the test moves by hand.
function fakeTimers() {
  let now = 0;
  const due = [];
  return {
    now: () => now,
    set: (f, ms) => {
      const t = { at: now + ms, f };
      due.push(t);
      return t;
    },
    clear: (t) => {
      const i = due.indexOf(t);
      if (i >= 0) due.splice(i, 1);
    },
    async advance(ms) {
      const until = now + ms;
      for (;;) {
        due.sort((a, b) => a.at - b.at);
        if (!due.length || due[0].at > until) break;
        const t = due.shift();
        now = t.at;
        await t.f();
      }
      now = until;
    },
    pending: () => due.length,
  };
}

test("the watch asks 1.5 s after queuing, then every 2 s, and stops at an end state", async () => {
  const timers = fakeTimers();
  const asked = [];
  const states = ["queued", null, "sending", "sent"];
  const heard = [];
  W.watchJob("m1", async () => {
    asked.push(timers.now());
    const s = states.shift();
    if (s === null) throw new Error("offline");
    return { state: s };
  }, (a, waited) => heard.push([a.state, waited]), timers);
  await timers.advance(1499);
  assert.deepStrictEqual(asked, []);
  await timers.advance(20000);
  assert.deepStrictEqual(asked, [1500, 3500, 5500, 7500], "a failed request counts as no answer and the watch goes on");
  assert.deepStrictEqual(heard, [["queued", 1500], ["sending", 5500], ["sent", 7500]]);
  assert.strictEqual(timers.pending(), 0);
});

test("a stopped watch asks no more", async () => {
  const timers = fakeTimers();
  let asked = 0;
  const w = W.watchJob("m1", async () => { asked++; return { state: "queued" }; }, () => {}, timers);
  await timers.advance(4000);
  assert.strictEqual(asked, 2);
  w.stop();
  await timers.advance(10000);
  assert.strictEqual(asked, 2);
  assert.strictEqual(w.done, true);
});

test("the quote e-mail's buttons line and its notices", () => {
  assert.equal(W.buttonsLine({ buttons: true, why: "" }),
    "\u2705 Accept / \u274C Decline buttons included - in the email and on the PDF. The customer's answer updates this quote by itself.");
  assert.equal(W.buttonsLine({ buttons: false, why: "This quote is cancelled." }), "\u2139 This quote is cancelled.");
  assert.equal(W.buttonsLine({ buttons: false, why: " " }), "\u2139 No Accept / Decline buttons.");
  assert.equal(W.sentText("x", "a@b.com", "o@shop.test", null, { no: "Q-26-1042", buttons: true }),
    "\u2709\uFE0F Quote Q-26-1042 emailed to a@b.com from o@shop.test - with Accept / Decline buttons.");
  assert.equal(W.sentText("x", "a@b.com", "", null, { no: "Q-26-1042", buttons: false }), "\u2709\uFE0F Quote Q-26-1042 emailed to a@b.com.");
  assert.equal(W.emptyToText(false, false, true), "Type the customer's email address.");
  assert.equal(W.emptyToText(true, false, true), "Pick who gets it - Bill to, Job site or Both.");
});

test("the quote dialog's sender line", () => {
  assert.deepEqual(W.senderLine({ alive: true, ready: true, from: "o@shop.test" }, false, true),
    { ok: true, text: "Sent from o@shop.test by Tessary Rovarin on the office PC - the same account as the technicians' invoices." });
  assert.deepEqual(W.senderLine({ alive: true, ready: false, problem: "No password." }, false, true),
    { ok: false, text: "Email isn't set up in Tessary Rovarin (its Setup page > Email for invoices). No password." });
  assert.match(W.senderLine({ alive: false, at: "2026-12-28T09:05:00-06:00" }, false, true).text,
    /^Tessary Rovarin on the office PC hasn't checked in since \S+, \S+ [AP]M - it may be closed, or the PC asleep\.$/);
  assert.equal(W.senderLine({}, false, true).text, "Tessary Rovarin 1.91 or later isn't running on the office PC - it sends the email.");
});
