// The phone's quote rules without the page, so node can test them: statuses, the working copy kept
// on the phone, the deposit line, prices and quantities, totals, the save's checks and body, the
// list's chips and search, accepted quotes waiting too long, the suggested e-mail address, a work
// order's quote and its lines, and the signed acceptance. The arithmetic is only shown, never sent.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"));
  Object.assign(globalThis, require("../../../shared/webui/money.js"));
  globalThis.RvCore = require("./rvcore.js");
  globalThis.RvLines = require("./rvlines.js");
}
var RvQuotes = (function () {
  "use strict";
  var STATUS = { draft: ["Draft", ""], sent: ["Sent to customer", "warn"], accepted: ["Accepted", "good"],
    declined: ["Declined", "bad"], cancel: ["Cancelled", "bad"] };
  var DEPOSIT_LINE = "50% Deposit Required Upon Quote Approval";
  var KEEP = "wrvQuote:", QLINES = "wrvQLines:";
  var SIG_ROOM = 590000;
  var DAY = 86400000;
  var CAT_KEYS = RvLines.CATS.map(function (c) { return c[0]; });
  var low = function (s) { return textOf(s).trim().toLowerCase(); };
  var arr = function (v) { return Array.isArray(v) ? v : []; };

  function status(q) {
    var s = isObj(q) && Object.prototype.hasOwnProperty.call(STATUS, q.status) ? q.status : "draft";
    return { key: s, label: STATUS[s][0], look: STATUS[s][1] };
  }
  function isOpen(q) { var s = status(q).key; return s === "draft" || s === "sent"; }

  // The working copy's key from the quote id, or for a new quote from the address's query.
  function keepKey(id, query) {
    query = query || {};
    if (id && id !== "new") return KEEP + id;
    if (textOf(query.wo)) return KEEP + "new:" + query.wo;
    if (textOf(query.sys)) return KEEP + "new:" + query.sys;
    if (textOf(query.sv)) return KEEP + "new:sv:" + query.sv;
    return KEEP + "new";
  }
  // A kept copy of a saved quote is good only while the office's copy is the one it started from.
  function keptFor(kept, quote) {
    if (!isObj(kept)) return null;
    if (isObj(quote) && textOf(kept.base) !== textOf(quote.updated)) return null;
    return kept;
  }

  function isDepositLine(line) { return low(line) === DEPOSIT_LINE.toLowerCase(); }
  // {deposit, notes}: the flag set, or the notes holding the line; the notes without it.
  function deposit(q) {
    var lines = textOf(q && q.notes).split("\n");
    var held = lines.some(isDepositLine);
    return { deposit: q && q.deposit === true || held, notes: lines.filter(function (l) { return !isDepositLine(l); }).join("\n") };
  }

  // Names trimmed, empty ones dropped, later repeats (any case) dropped.
  function cleanSales(list) {
    var seen = {};
    return arr(list).map(function (n) { return textOf(n).trim(); }).filter(function (n) {
      var k = n.toLowerCase();
      if (!n || seen[k]) return false;
      seen[k] = true;
      return true;
    });
  }

  // The names row i may pick: the office's sales list and the quote's own, less those picked in
  // other rows; more: whether "+" may add a row (every row picked and names left).
  function salesChoices(office, picked, i) {
    var all = cleanSales(arr(office).concat(arr(picked)));
    var others = arr(picked).filter(function (n, j) { return j !== i; }).map(low);
    return all.filter(function (n) { return others.indexOf(n.toLowerCase()) < 0; });
  }
  function salesMore(office, picked) {
    var rows = arr(picked);
    return rows.every(function (n) { return textOf(n).trim(); }) && cleanSales(arr(office).concat(rows)).length > cleanSales(rows).length;
  }

  var priceCents = RvLines.priceCents;
  function priceText(cents) { return typeof cents === "number" && isFinite(cents) ? (cents / 100).toFixed(2) : ""; }
  // Leaving the price field: a valid price with two decimals, anything else as typed.
  function priceLeft(text) { var c = priceCents(text); return isNaN(c) ? textOf(text) : priceText(c); }
  function qtyTyped(text) { var n = Number(textOf(text).trim()); return textOf(text).trim() && n > 0 ? n : 0; }
  function qtyLeft(text) { return qtyTyped(text) > 0 ? textOf(text) : "1"; }
  function qtySent(v) { var n = Number(v); return textOf(v).trim() && n > 0 ? n : 1; }

  // The working copy of a stored quote (prices as dollar text, unknown categories as labor).
  function workingCopy(q, todayYmd) {
    var d = deposit(q);
    var c = { id: textOf(q.id), base: textOf(q.updated), status: status(q).key, systemId: textOf(q.systemId),
      cust: isObj(q.cust) ? Object.assign({}, q.cust) : {}, name: textOf(q.name), deposit: d.deposit, title: textOf(q.title),
      lines: arr(q.lines).filter(isObj).map(function (l) {
        return { cat: CAT_KEYS.indexOf(l.cat) >= 0 ? l.cat : "labor", text: textOf(l.text), no: textOf(l.no), qty: textOf(l.qty),
          price: priceText(Number(l.price)) };
      }),
      tax: q.id ? q.taxable === true : true, validUntil: textOf(q.validUntil) || plusDays(todayYmd, 30), notes: d.notes,
      fromOrder: textOf(q.fromOrder), fromSurvey: textOf(q.fromSurvey), qtype: textOf(q.qtype), dirty: false };
    if (Array.isArray(q.sales)) c.sales = cleanSales(q.sales);
    return c;
  }
  function plusDays(ymdText, n) {
    var p = textOf(ymdText).split("-").map(Number);
    return ymd(new Date(p[0], p[1] - 1, p[2] + n));
  }

  // A new quote's copy from the draft the survey screen kept (prices in cents there).
  function fromSurveyDraft(d, c) {
    c = Object.assign({}, c);
    c.name = textOf(d.name);
    c.title = textOf(d.title);
    c.fromSurvey = textOf(d.fromSurvey);
    c.fromOrder = textOf(d.fromOrder);
    c.systemId = textOf(d.systemId);
    c.cust = c.systemId ? {} : Object.assign({}, isObj(d.customer) ? d.customer : {});
    if (d.taxed === false) c.tax = false;
    c.lines = arr(d.lines).filter(isObj).map(function (l) {
      return { cat: CAT_KEYS.indexOf(l.cat) >= 0 ? l.cat : "labor", text: textOf(l.text), no: textOf(l.no), qty: textOf(l.qty || 1),
        price: priceText(l.price) };
    });
    return c;
  }
  // A new quote's copy for a work order: its customer on file, else one typed from the order.
  function fromOrder(o, sys, c) {
    c = Object.assign({}, c, { fromOrder: textOf(o.id) });
    if (!textOf(c.title).trim()) c.title = textOf(o.notes);
    if (sys) {
      c.systemId = sys.id;
      c.cust = {};
      if (sys.taxExempt) c.tax = false;
    } else {
      c.systemId = "";
      c.cust = { name: textOf(o.name), site: textOf(o.site), contact: textOf(o.contact), phone: textOf(o.phone), email: textOf(o.email),
        addr1: textOf(o.addr1), city: textOf(o.city), state: textOf(o.state), zip: textOf(o.zip) };
    }
    return c;
  }

  // Shown only: amounts (null for a price that isn't one), subtotal, tax and total in cents.
  function totals(lines, taxOn, exempt) {
    var amounts = arr(lines).map(function (l) {
      if (!textOf(l.price).trim()) return 0;
      var c = priceCents(l.price);
      return isNaN(c) ? null : lineCents(qtyTyped(l.qty), c);
    });
    var sub = amounts.reduce(function (s, a) { return s + (a || 0); }, 0);
    var tax = taxOn && !exempt ? Math.round(sub * RvLines.TAX_RATE) : 0;
    return { amounts: amounts, subtotal: sub, tax: tax, total: sub + tax, taxText: exempt ? "tax exempt" : taxOn ? money(tax) : "none" };
  }

  // The save's checks in order: {error} to stop, {ask} for the question, {} to go on.
  function saveCheck(c, wanted) {
    var lines = arr(c.lines);
    var bad = lines.filter(function (l) { return textOf(l.price).trim() && isNaN(priceCents(l.price)); })[0];
    if (bad) return { error: "Check the price on \u201c" + bad.text + "\u201d." };
    if (!textOf(c.systemId) && !textOf(isObj(c.cust) ? c.cust.name : "").trim())
      return { error: "Pick the customer, or type in the name of a customer who isn't on file." };
    if ((wanted || c.status || "draft") !== "draft" && !lines.length) return { error: "Add at least one line first." };
    var n = zeroCount(lines);
    if (n) return { ask: n + (n === 1 ? " line has" : " lines have") + " no price ($0.00). Save anyway?" };
    return {};
  }
  // Lines priced blank or 0: a saved quote keeps a blank price as 0, so signing asks about both.
  function zeroCount(lines) {
    return arr(lines).filter(function (l) { var p = priceCents(l.price); return !textOf(l.price).trim() || p === 0; }).length;
  }
  function bodyLines(lines) {
    return arr(lines).map(function (l) {
      var p = priceCents(l.price);
      return { cat: l.cat, text: l.text, no: textOf(l.no), qty: qtySent(l.qty), price: isNaN(p) || p < 0 ? 0 : p };
    });
  }
  // The save body; wanted is the status to save with, note the decline's reason.
  function saveBody(c, wanted, note) {
    var b = { id: c.id || "", base: c.base || "", fromSurvey: c.id ? "" : textOf(c.fromSurvey), systemId: textOf(c.systemId),
      cust: c.systemId ? {} : Object.assign({}, c.cust), name: textOf(c.name), deposit: c.deposit === true, title: textOf(c.title),
      lines: bodyLines(c.lines), tax: c.tax === true, validUntil: textOf(c.validUntil), notes: textOf(c.notes),
      status: wanted || c.status || "draft", fromOrder: textOf(c.fromOrder) };
    if (Array.isArray(c.sales)) b.sales = cleanSales(c.sales);
    if (b.status === "declined") b.statusNote = textOf(note).trim();
    return b;
  }

  function isMine(q, me) {
    var m = low(me);
    return !!m && (low(q.tech) === m || low(q.createdBy) === m);
  }
  var CHIPS = [["mine", "Mine"], ["accepted", "✅ Accepted"], ["declined", "✖ Declined"], ["open", "Open"], ["all", "All"]];
  function inChip(q, chip, me) {
    var s = status(q).key;
    if (chip === "mine") return isMine(q, me) && isOpen(q);
    if (chip === "accepted") return isMine(q, me) && s === "accepted";
    if (chip === "declined") return isMine(q, me) && s === "declined";
    if (chip === "open") return isOpen(q);
    return true;
  }
  function chipCounts(list, me) {
    var out = {};
    CHIPS.forEach(function (c) { out[c[0]] = arr(list).filter(function (q) { return inChip(q, c[0], me); }).length; });
    return out;
  }
  // custName: the customer's name as the phone shows it.
  function matches(q, search, custName) {
    var hay = [q.no, q.name, custName, q.title, q.tech, q.createdBy, isObj(q.cust) ? q.cust.phone : ""]
      .concat(arr(q.lines).map(function (l) { return isObj(l) ? l.text : ""; }));
    return !textOf(search).trim() || hay.some(function (v) { return textOf(v) && RvCore.textMatch(v, search); });
  }

  // When an accepted quote should have a work order or PO: two weekdays after its acceptance.
  function acceptedAt(q) {
    var h = arr(q.history).filter(function (e) { return isObj(e) && e.status === "accepted" && e.at; });
    return Date.parse(h.length ? h[h.length - 1].at : q.updated || q.created);
  }
  function deadline(at) {
    var d = new Date(at), n = 0;
    while (n < 2) {
      d.setDate(d.getDate() + 1);
      if (d.getDay() >= 1 && d.getDay() <= 5) n++;
    }
    return d.getTime();
  }
  // {stale, days}: pos and orders are the purchase orders and work orders on the phone.
  function stale(q, now, pos, orders) {
    var none = { stale: false, days: 0 };
    if (status(q).key !== "accepted" || q.orderId || q.orderNo || q.fromOrder) return none;
    var live = function (r) { return isObj(r) && r.quoteId === q.id && r.status !== "cancel" && r.status !== "cancelled"; };
    if (arr(pos).some(live) || arr(orders).some(live)) return none;
    var at = acceptedAt(q);
    if (isNaN(at) || now <= deadline(at)) return none;
    return { stale: true, days: Math.floor((now - at) / DAY) };
  }
  function expired(q, todayYmd) { return isOpen(q) && !!textOf(q.validUntil) && textOf(q.validUntil) < todayYmd; }
  function staleNotice(n) {
    return "⚠ " + n + " of your accepted quote" + (n > 1 ? "s have" : " has") +
      " waited more than 2 work days for a work order or purchase order - shown in red under ✅ Accepted.";
  }

  // The suggested address: {to} or, for a bill-to with its own address and a different site
  // address, {to: "", choices: [[label, addresses]...]}.
  function mailTo(sys, q) {
    var fallback = textOf(isObj(q) && isObj(q.cust) ? q.cust.email : "").trim();
    if (!isObj(sys)) return { to: fallback };
    var ct = RvCore.contactOf(sys);
    var site = textOf(ct.email).trim();
    var third = sys.thirdParty === true && isObj(sys.billTo) && !!textOf(sys.billTo.name).trim();
    var bill = third ? textOf(sys.billTo.email).trim() : "";
    if (bill && site && low(bill) !== low(site)) {
      var place = textOf(sys.customer) + (textOf(sys.site).trim() ? " - " + textOf(sys.site) : "");
      return { to: "", choices: [["🏢 Bill to · " + textOf(sys.billTo.name), bill], ["📍 Job site · " + place, site],
        ["Both", bill + ", " + site]] };
    }
    return { to: (third ? bill || site : site) || fallback };
  }

  // A work order's quote: the one its quoteId names, else the newest accepted one made for it.
  function orderQuote(o, quotes) {
    var list = arr(quotes).filter(isObj);
    if (textOf(o.quoteId)) return list.filter(function (q) { return q.id === o.quoteId; })[0] || null;
    var mine = list.filter(function (q) {
      return (q.fromOrder === o.id || q.orderId === o.id) && q.status !== "cancel" && q.status !== "declined";
    });
    mine.sort(function (a, b) { return textOf(b.created).localeCompare(textOf(a.created)); });
    return mine.filter(function (q) { return q.status === "accepted"; })[0] || null;
  }
  // The quote's lines as What was done lines (dollars, labor for an unknown category).
  function orderLines(q) {
    return arr(q && q.lines).filter(function (l) { return isObj(l) && textOf(l.text).trim(); }).map(function (l) {
      var line = { text: textOf(l.text), qty: Number(l.qty) > 0 ? Number(l.qty) : 1, price: priceText(Number(l.price) || 0),
        cat: CAT_KEYS.indexOf(l.cat) >= 0 ? l.cat : "labor" };
      if (textOf(l.no)) line.no = textOf(l.no);
      return line;
    });
  }
  // The first open of a work order with an empty list takes the lines once: the mark remembers it.
  function firstLines(o, q, kept, mark) {
    if (!q || q.status !== "accepted" || mark || arr(kept).length) return null;
    return orderLines(q);
  }
  // The quote's lines not yet on the list (same category and text, any case).
  function missingLines(q, kept) {
    return orderLines(q).filter(function (l) {
      return !arr(kept).some(function (k) { return isObj(k) && (k.cat || "labor") === l.cat && low(k.text) === low(l.text); });
    });
  }

  // "🛠 Make as Work Order": the refusal, the question for an unsigned quote, or nothing.
  function makeOrderCheck(q, dirty, sys, newWOs) {
    if (dirty) return { error: "Save your changes to the quote first, then make the work order." };
    if (!sys) return { error: "This quote's customer isn't on file - ask the office to add the customer, then make the work order from this quote." };
    if (!newWOs) return { error: "Adding work orders from the field is turned off on the office PC - ask dispatch to make the work order from this quote." };
    if (status(q).key !== "accepted") {
      return { ask: "The customer hasn't signed this quote. Make it a work order anyway?\n\nThe quote is marked accepted when the work order is saved." };
    }
    return {};
  }
  // The new work order's form filled from the quote.
  function orderForm(q, sys, firstType, today, rid) {
    var ct = RvCore.contactOf(sys), phones = RvCore.contactPhones(sys);
    var phone = textOf(isObj(q.cust) ? q.cust.phone : "").trim() || (phones.length ? phones[0].num : "");
    return { sys: sys.id, rid: rid, type: firstType, work: textOf(q.title), priority: "normal",
      caller: { name: textOf(isObj(q.cust) ? q.cust.contact : "").trim() || textOf(ct.name), phone: phone, title: "" },
      start: "later", due: today, window: "", po: "", quoteId: textOf(q.id), quoteNo: textOf(q.no), sales: cleanSales(q.sales) };
  }

  // The signed acceptance: the quote as loaded, accepted, with the signature.
  function acceptBody(q, sig) {
    var d = deposit(q);
    return { id: q.id, base: textOf(q.updated), systemId: textOf(q.systemId), cust: q.systemId ? {} : Object.assign({}, q.cust || {}),
      name: textOf(q.name), deposit: d.deposit, title: textOf(q.title),
      lines: arr(q.lines).filter(isObj).map(function (l) {
        var p = Number(l.price);
        return { cat: l.cat, text: textOf(l.text), no: textOf(l.no), qty: qtySent(l.qty), price: isFinite(p) && p >= 0 ? Math.round(p) : 0 };
      }),
      tax: q.taxable === true, validUntil: textOf(q.validUntil), notes: d.notes, status: "accepted", fromOrder: textOf(q.fromOrder),
      sales: cleanSales(q.sales), signature: { image: sig.img, name: sig.name } };
  }
  // The size to draw a signature again so it fits the save's limit; null when it already fits.
  function sigRedraw(length, w, h) {
    if (length <= SIG_ROOM) return null;
    var k = Math.sqrt(SIG_ROOM / length) * 0.9;
    return { w: Math.max(1, Math.floor(w * k)), h: Math.max(1, Math.floor(h * k)) };
  }
  function acceptSentence(q, total) {
    return "By signing below, I accept this quote" + (textOf(q.name).trim() ? " (" + textOf(q.name).trim() + ")" : "") + " for " +
      money(total) + " and authorize the work described above.";
  }

  // A customer's quotes, newest first, with the summary of the customer's Quotes tab.
  function forCustomer(id, quotes) {
    var list = arr(quotes).filter(function (q) { return isObj(q) && q.systemId === id; });
    list.sort(function (a, b) { return textOf(b.created).localeCompare(textOf(a.created)); });
    var open = list.filter(isOpen);
    var sum = open.reduce(function (s, q) { return s + (Number(q.total) || 0); }, 0);
    return { quotes: list, summary: list.length + " quote" + (list.length === 1 ? "" : "s") + (open.length ? " · " + open.length + " open" : ""),
      openTotal: open.length ? money(sum) + " open" : "" };
  }

  return { STATUS: STATUS, DEPOSIT_LINE: DEPOSIT_LINE, KEEP: KEEP, QLINES: QLINES, CHIPS: CHIPS, status: status, isOpen: isOpen,
    keepKey: keepKey, keptFor: keptFor, deposit: deposit, cleanSales: cleanSales, salesChoices: salesChoices, salesMore: salesMore, priceCents: priceCents, priceText: priceText,
    priceLeft: priceLeft, qtyTyped: qtyTyped, qtyLeft: qtyLeft, qtySent: qtySent, workingCopy: workingCopy, fromSurveyDraft: fromSurveyDraft, fromOrder: fromOrder, plusDays: plusDays,
    totals: totals, saveCheck: saveCheck, zeroCount: zeroCount, saveBody: saveBody, isMine: isMine, inChip: inChip, chipCounts: chipCounts,
    matches: matches, acceptedAt: acceptedAt, stale: stale, expired: expired, staleNotice: staleNotice, mailTo: mailTo,
    orderQuote: orderQuote, orderLines: orderLines, firstLines: firstLines, missingLines: missingLines, acceptBody: acceptBody, makeOrderCheck: makeOrderCheck, orderForm: orderForm,
    sigRedraw: sigRedraw, acceptSentence: acceptSentence, forCustomer: forCustomer, addPick: RvLines.addPick };
})();
if (typeof module !== "undefined") module.exports = RvQuotes;
