// Work orders on the board's Quotes lane while their quote is out: which quote a work order has,
// which work orders to hold or release, and the changes both make. Pure (node-tested), on top of
// quotelist.js; the caller saves the orders and shows the notices. A work order moves on once per
// quote (quoteAutoLane) and off once per quote (quoteReleased), so whoever comes first - this app
// or the field program's loop - does it and the other leaves it.

const qlnOnQuotes = (o) => o.quoteWait === true && !qlStr(o.tech).trim() && o.bitwell !== true;
const QLN_HOLD_FROM = ["new", "scheduled", "hold", "dispatched"];

// The quote of a work order: the one its quoteId names unless cancelled; else the newest (by
// created) not cancelled that its quoteRef names or that names it by fromOrder or orderId.
function qlnQuoteOf(o, quotes) {
  const live = (quotes || []).filter((q) => q && q.status !== "cancel");
  if (qlStr(o.quoteId)) {
    const named = live.find((q) => q.id === o.quoteId);
    if (named) return named;
  }
  let best = null;
  for (const q of live) {
    const mine = (qlStr(o.quoteRef) && q.id === o.quoteRef) || q.fromOrder === o.id || q.orderId === o.id;
    if (mine && (!best || qlStr(q.created) > qlStr(best.created))) best = q;
  }
  return best;
}

// The work orders to hold and release now: [{o, q}] each. skip(o) leaves one for the next run
// (the one on the call screen with unsaved changes).
function qlnDecide(orders, quotes, skip) {
  const hold = [];
  const release = [];
  for (const o of orders || []) {
    if (!o || o.status === "done" || o.status === "cancel" || (skip && skip(o))) continue;
    const q = qlnQuoteOf(o, quotes);
    if (!q) continue;
    if (q.status === "sent" && !qlnOnQuotes(o) && QLN_HOLD_FROM.includes(o.status) && o.quoteAutoLane !== q.id)
      hold.push({ o, q });
    else if (q.status === "accepted" && qlnOnQuotes(o) && o.quoteReleased !== q.id) release.push({ o, q });
  }
  return { hold, release };
}

function qlnHistory(o, at, by, note) {
  if (!Array.isArray(o.history)) o.history = [];
  o.history.push({ at, by, status: o.status, note });
  o.updated = at;
}

// Puts the work order on Quotes for quote q (changing o); gives the technicians it left, whose day
// route orders lose it, and what the notice says it kept.
function quoteHoldOn(o, q, by, at) {
  const techs = [qlStr(o.tech).trim(), ...(Array.isArray(o.moreTechs) ? o.moreTechs : [])].filter(Boolean);
  const shop = o.bitwell === true;
  let kept = "";
  if (qlStr(o.tech).trim() || shop) {
    o.quoteHold = { tech: qlStr(o.tech), more: Array.isArray(o.moreTechs) ? o.moreTechs.slice() : [], shop, status: qlStr(o.status) };
    kept = shop ? "the key shop" : techs.join(", ");
  } else {
    delete o.quoteHold;
  }
  o.tech = "";
  o.bitwell = false;
  o.quoteWait = true;
  delete o.moreTechs;
  if (o.status === "dispatched" || o.status === "scheduled") o.status = "new";
  o.quoteAutoLane = q.id;
  qlnHistory(o, at, by, "Moved to Quotes - waiting to hear back on quote " + qlNo(q) + (kept ? " (" + kept + " kept for when it's accepted)" : ""));
  return { left: shop ? [] : techs, kept: shop ? "" : kept };
}

// Takes the work order off Quotes to Unassigned for accepted quote q (changing o).
function quoteHoldOff(o, q, by, at) {
  const held = o.quoteHold && typeof o.quoteHold === "object" ? o.quoteHold : null;
  const was = held && (held.tech || held.shop) ? "was with " + (held.shop && !held.tech ? "the key shop" : held.tech) + "; " : "";
  delete o.quoteWait;
  delete o.quoteHold;
  o.quoteReleased = q.id;
  o.quoteAcceptedAt = qlAcceptedAt(q);
  o.tech = "";
  o.bitwell = false;
  delete o.moreTechs;
  qlnHistory(o, at, by, "Quote " + qlNo(q) + " accepted - " + was + "off Quotes to Unassigned, ready to schedule");
}

// The one notice of a run: up to 3 held and 3 released work orders. customer(o) names the customer.
function qlnNotice(held, released, customer) {
  const lines = [];
  for (const { o, q, kept } of held.slice(0, 3))
    lines.push("\u{1F4DD} Work order #" + qlStr(o.no) + " (" + customer(o) + ") is under Quotes until quote " + qlNo(q) +
      " is accepted" + (kept ? " - " + kept + " is kept for it" : "") + ".");
  for (const { o, q } of released.slice(0, 3))
    lines.push("\u2705 Quote " + qlNo(q) + " accepted - work order #" + qlStr(o.no) + " is under Unassigned, ready to schedule.");
  return lines;
}

if (typeof module !== "undefined")
  module.exports = { qlnOnQuotes, qlnQuoteOf, qlnDecide, quoteHoldOn, quoteHoldOff, qlnNotice };
