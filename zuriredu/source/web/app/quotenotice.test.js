const test = require("node:test");
const assert = require("node:assert/strict");
Object.assign(globalThis, require("../../../../shared/webui/kit.js"));
global.money = require("../../../../shared/webui/money.js").money;
const { quoteStatusesOf, quoteAnswerNotices } = require("./quotenotice.js");

const q = (id, status, online, more) => Object.assign({ id, no: id, status, total: 123456, online }, more);

test("only a change to the quote's own online decision is told, values escaped", () => {
  const before = quoteStatusesOf([q("Q-1", "sent"), q("Q-2", "sent"), q("Q-3", "sent"), q("Q-4", "accepted"),
    q("Q-5", "sent")]);
  const now = [
    q("Q-1", "accepted", { decision: "accepted", name: "Dr. <Gray>" }, { no: "Q-26-1" }),
    q("Q-2", "declined", { decision: "declined", name: "", comment: 'Too "much" & late' }),
    q("Q-3", "accepted", { decision: "declined" }),
    q("Q-4", "accepted", { decision: "accepted", name: "Al" }),
    q("Q-5", "declined", { decision: "declined", name: "Bo" }),
    q("Q-6", "accepted", { decision: "accepted" }),
  ];
  assert.deepEqual(quoteAnswerNotices(before, now), [
    { html: '\u2705 Customer <b>accepted</b> quote <a href="#" data-quote="Q-1">Q-26-1</a> online - Dr. &lt;Gray&gt; \u00B7 ' +
        "$1,234.56<br>Open it and use <b>\u{1F6E0} Make a call from this quote</b> to schedule the work.", warn: false },
    { html: '\u274C Customer <b>declined</b> quote <a href="#" data-quote="Q-2">Q-2</a> online \u00B7 $1,234.56' +
        '<br>"Too &quot;much&quot; &amp; late"', warn: true },
    { html: '\u274C Customer <b>declined</b> quote <a href="#" data-quote="Q-5">Q-5</a> online - Bo \u00B7 $1,234.56',
      warn: true },
  ], "Q-3 changed by someone else, Q-4 unchanged, Q-6 not seen before");
  assert.deepEqual(quoteAnswerNotices(quoteStatusesOf(now), now), [], "told once");
});
