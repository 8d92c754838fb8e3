
  // What the first screens use of the rest, once it is in (the first parts' `later`).
  return { KV, SV, TC, acctHomeBadge, beforeTrip, docsBox, doneCard, homeSentQuotes, jpCaptionNow, jpListed, paidDelivered,
    paidRevSeen, posRevSeen, quoteListEl, quotesRevSeen, rcArrived, rcRedraw, waitingPunches };
};
