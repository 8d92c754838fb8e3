// The office's notice of customers' online answers to quotes: on each reload of the quote list
// after the first, a quote whose status changed to the decision it carries from the public quote
// page gets one message. Pure: the caller keeps the statuses seen and shows the messages; the quote
// number is a link with data-quote for the caller to open.

// id → status of a quote list, to hand to the next call.
function quoteStatusesOf(quotes) {
  const seen = {};
  for (const q of Array.isArray(quotes) ? quotes : []) if (q && typeof q.id === "string") seen[q.id] = str(q.status);
  return seen;
}

// [{html, warn}] for the quotes answered online since `before` (id → status) was taken.
function quoteAnswerNotices(before, quotes) {
  const out = [];
  for (const q of Array.isArray(quotes) ? quotes : []) {
    if (!q || typeof q.id !== "string" || !before || !Object.prototype.hasOwnProperty.call(before, q.id)) continue;
    const status = str(q.status);
    const online = q.online && typeof q.online === "object" ? q.online : {};
    const decision = str(online.decision);
    if (status === before[q.id] || status !== decision || (decision !== "accepted" && decision !== "declined")) continue;
    const accepted = decision === "accepted";
    let html = (accepted ? "\u2705 Customer <b>accepted</b>" : "\u274C Customer <b>declined</b>") + " quote " +
      '<a href="#" data-quote="' + esc(q.id) + '">' + esc(str(q.no) || q.id) + "</a> online";
    if (str(online.name)) html += " - " + esc(online.name);
    html += " \u00B7 " + esc(money(q.total));
    if (accepted) html += "<br>Open it and use <b>\u{1F6E0} Make a call from this quote</b> to schedule the work.";
    else if (str(online.comment)) html += '<br>"' + esc(online.comment) + '"';
    out.push({ html, warn: !accepted });
  }
  return out;
}

if (typeof module !== "undefined") module.exports = { quoteStatusesOf, quoteAnswerNotices };
