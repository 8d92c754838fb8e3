// The invoice rules of the phone without the page, so node can test them: the categories, the
// lines kept on the phone, the pick lists and their search, adding a pick, typed prices and
// quantities, the totals with Texas sales tax, and the size of the signature picture.
if (typeof module !== "undefined") {
  Object.assign(globalThis, require("../../../shared/webui/kit.js"));
  Object.assign(globalThis, require("../../../shared/webui/money.js"));
  globalThis.RvCore = require("./rvcore.js");
}
var RvLines = (function () {
  "use strict";
  var CATS = [["labor", "Labor", "🛠", "Search labor…"], ["part", "Parts", "🔩", "Search parts or part #…"],
    ["key", "Keys", "🔑", "Search keys…"], ["service", "Service call", "🚐", "Search service calls…"]];
  var CAT_KEYS = CATS.map(function (c) { return c[0]; });
  var TAX_RATE = 0.0825;
  var low = function (s) { return textOf(s).toLowerCase(); };

  // The lines as kept: entries without text dropped, an unknown category filed under labor.
  function readLines(raw) {
    return (Array.isArray(raw) ? raw : []).filter(function (l) { return isObj(l) && textOf(l.text).trim(); }).map(function (l) {
      var out = { text: textOf(l.text), qty: Number(l.qty) > 0 ? Number(l.qty) : 1, price: textOf(l.price),
        cat: CAT_KEYS.indexOf(l.cat) >= 0 ? l.cat : "labor" };
      if (textOf(l.no)) out.no = textOf(l.no);
      return out;
    });
  }

  // A category's pick list from the feed's task lists and this phone's typed names (typed[cat]):
  // each name once regardless of case, the first one winning.
  function pickList(cat, tasks, typed) {
    tasks = isObj(tasks) ? tasks : {};
    var out = [], seen = {};
    var add = function (e) {
      var k = low(e.name).trim();
      if (!k || seen[k]) return;
      seen[k] = true;
      out.push(e);
    };
    var byName = function (a, b) { return textOf(a.name).localeCompare(textOf(b.name)); };
    var list = function (v) { return Array.isArray(v) ? v : []; };
    var names = function (src) {
      var c = isObj(src) ? list(src[cat]) : cat === "labor" ? list(src) : [];
      return c.map(textOf);
    };
    var mine = names(tasks.custom).concat(list(typed && typed[cat]).map(textOf));
    var hidden = list(cat === "part" ? tasks.hiddenParts : cat === "labor" ? tasks.hiddenLabor : cat === "service" ? tasks.hiddenService : [])
      .map(function (h) { return low(h); });
    var own = mine.filter(function (n) { return hidden.indexOf(low(n)) < 0; }).sort(function (a, b) { return a.localeCompare(b); });
    if (cat === "part") {
      list(tasks.parts).filter(isObj).slice().sort(byName).forEach(function (p) {
        add({ name: textOf(p.name), no: textOf(p.no), hot: textOf(p.hot), price: p.price });
      });
    } else if (cat === "key") {
      list(tasks.keyTypes).filter(isObj).slice().sort(byName).forEach(function (k) {
        add({ name: textOf(k.name), no: textOf(k.no), price: k.price, desc: textOf(k.desc), unit: "each" });
      });
    } else {
      var rates = list(tasks[cat]).filter(isObj);
      rates.slice().sort(byName).forEach(function (r) { add({ name: textOf(r.name), price: r.price, unit: textOf(r.unit), desc: textOf(r.desc) }); });
      own.forEach(function (n) { add({ name: n }); });
      if (!rates.length) names(tasks.common).forEach(function (n) { add({ name: n }); });
      return out;
    }
    own.forEach(function (n) { add({ name: n }); });
    return out;
  }

  // Every query word in name, part number, quick number and description; ranked by the name or part
  // number starting with the query (0), a word of the name starting with the first word (1), else 2;
  // then by name. At most 40 shown for a query, 500 without. exact: an entry is named the query.
  function search(list, query) {
    var q = low(query).trim(), words = q.split(/\s+/).filter(Boolean);
    var rank = function (e) {
      if (low(e.name).indexOf(q) === 0 || (e.no && low(e.no).indexOf(q) === 0)) return 0;
      var parts = low(e.name).split(/[\s/(-]+/);
      return parts.some(function (w) { return w && w.indexOf(words[0]) === 0; }) ? 1 : 2;
    };
    var hits = list.filter(function (e) {
      var hay = low([e.name, e.no, e.hot, e.desc].join(" "));
      return words.every(function (w) { return hay.indexOf(w) >= 0; });
    });
    if (q) hits = hits.map(function (e) { return { e: e, r: rank(e) }; })
      .sort(function (a, b) { return a.r - b.r || textOf(a.e.name).localeCompare(textOf(b.e.name)); }).map(function (x) { return x.e; });
    var exact = !!q && list.some(function (e) { return low(e.name).trim() === q; });
    return { shown: hits.slice(0, q ? 40 : 500), exact: exact };
  }
  // Enter in the search: the entry named (or numbered) the query, else the only match, else the
  // query as typed ({name} without a price).
  function enterPick(list, query) {
    var q = low(query).trim();
    var same = list.filter(function (e) { return low(e.name).trim() === q || (e.no && low(e.no).trim() === q); })[0];
    if (same) return same;
    var hits = search(list, query).shown;
    return hits.length === 1 ? hits[0] : { name: textOf(query).trim(), typed: true };
  }

  // Adds a pick to the lines: the same text again (any case) counts up, else a new line with its
  // part number and its list price in dollars.
  function addPick(lines, cat, pick) {
    var out = lines.map(function (l) { return Object.assign({}, l); });
    var same = out.filter(function (l) { return l.cat === cat && low(l.text).trim() === low(pick.name).trim(); })[0];
    if (same) { same.qty = (Number(same.qty) || 0) + 1; return out; }
    var line = { text: textOf(pick.name).trim(), qty: 1, price: typeof pick.price === "number" && isFinite(pick.price) ? (pick.price / 100).toFixed(2) : "", cat: cat };
    if (textOf(pick.no)) line.no = textOf(pick.no);
    out.push(line);
    return out;
  }

  // A typed price in cents, 0 or more; NaN when it isn't a price or nothing was typed.
  function priceCents(text) {
    var c = dollarsAsCents(textOf(text), { negative: false });
    return c === null ? NaN : c;
  }
  function qtyText(q) {
    var n = Number(q) || 0;
    return Number.isInteger(n) ? String(n) : String(Math.round(n * 100) / 100);
  }
  // Amounts (NaN for a price that isn't one, 0 for a blank), subtotal, tax and total in cents.
  function totals(lines, taxOn) {
    var amounts = lines.map(function (l) {
      if (!textOf(l.price).trim()) return 0;
      var c = priceCents(l.price);
      return isNaN(c) ? NaN : lineCents(l.qty, c);
    });
    var sub = amounts.reduce(function (s, a) { return s + (isNaN(a) ? 0 : a); }, 0);
    var tax = taxOn ? Math.round(sub * TAX_RATE) : 0;
    return { amounts: amounts, subtotal: sub, tax: tax, total: sub + tax };
  }
  // The checks before sending: {bad: the line whose price isn't one} or {blank: the question} or {}.
  function priceCheck(lines) {
    var bad = lines.filter(function (l) { return textOf(l.price).trim() && isNaN(priceCents(l.price)); })[0];
    if (bad) return { bad: "Check the price on \u201c" + bad.text + "\u201d." };
    var n = lines.filter(function (l) { return !textOf(l.price).trim(); }).length;
    return n ? { blank: zeroAsk(n) } : {};
  }
  // The question before n lines with no price go out at $0.00: an invoice, a quote to be signed.
  function zeroAsk(n) { return n + (n > 1 ? " lines have" : " line has") + " no price. Charge $0.00 for " + (n > 1 ? "them" : "it") + "?"; }
  // The invoice body's lines: quantity 1 when it isn't a positive number, price in dollars (0 blank).
  function bodyLines(lines) {
    return lines.map(function (l) {
      var q = Number(l.qty), c = priceCents(l.price);
      return { text: l.text, qty: q > 0 ? q : 1, price: isNaN(c) ? 0 : c / 100, cat: l.cat, no: textOf(l.no) };
    });
  }
  // The stored signature picture is 900 wide and as high as the pad's shape, 180 to 450.
  function sigSize(w, h) {
    var high = Math.round(900 * (Number(h) || 0) / (Number(w) || 1));
    return { w: 900, h: Math.min(450, Math.max(180, high)) };
  }
  // The lines of the invoice the key shop made for a ready key order, as the phone keeps lines:
  // quantities 1 unless given, stored cents as dollars with two decimals. Null when there is none
  // to copy (no key order, not from the key shop, voided, or no lines).
  function shopLines(o) {
    var inv = o && o.invoice;
    if (!isObj(inv) || textOf(inv.source) !== "Key order" || (inv["void"] !== undefined && inv["void"] !== null)) return null;
    var lines = readLines((Array.isArray(inv.lines) ? inv.lines : []).map(function (l) {
      if (!isObj(l)) return l;
      var c = Number(l.price);
      return { text: l.text, qty: l.qty, price: isFinite(c) && l.price !== null && l.price !== "" ? (Math.round(c) / 100).toFixed(2) : "",
        cat: l.cat, no: l.no };
    }));
    return lines.length ? lines : null;
  }
  // A customer's Invoices tab: the entries of /api/invoices in the groups Unpaid (on the open
  // receivables, with their age; without them, a total above 0 and no paid record), Paid and
  // Cancelled, with the count and the sum of the totals. ar: the receivables' rows, or null when
  // they couldn't be loaded; paid(orderId): the paid record or null.
  function invGroups(list, ar, paid) {
    var out = { unpaid: [], paid: [], cancelled: [], count: 0, sum: 0 };
    var open = {};
    (Array.isArray(ar) ? ar : []).forEach(function (r) { if (isObj(r) && textOf(r.id)) open[textOf(r.id)] = r; });
    (Array.isArray(list) ? list : []).forEach(function (e) {
      if (!isObj(e) || !isObj(e.invoice)) return;
      var inv = e.invoice, total = Number(inv.total) || 0;
      out.count++;
      out.sum += total;
      if (inv["void"] !== undefined && inv["void"] !== null) { out.cancelled.push({ e: e }); return; }
      var row = open[textOf(e.orderId)];
      if (Array.isArray(ar) ? !!row : total > 0 && !paid(textOf(e.orderId))) {
        out.unpaid.push({ e: e, age: row ? (Number(row.days) || 0) + " days · " + (row.pastDue ? "Overdue" : "Current") : "" });
      } else {
        out.paid.push({ e: e });
      }
    });
    return out;
  }
  // An invoice's line texts for its card: " × " and the quantity when it isn't 1.
  function lineTexts(inv) {
    return (isObj(inv) && Array.isArray(inv.lines) ? inv.lines : []).filter(function (l) { return isObj(l) && textOf(l.text).trim(); })
      .map(function (l) { var q = Number(l.qty); return textOf(l.text) + (isFinite(q) && q !== 1 && l.qty !== undefined ? " × " + qtyText(q) : ""); });
  }
  // This phone's typed names per category: the last 200 each, unique regardless of case; the old
  // plain list of labor names merged in.
  function mergeTyped(kept, old) {
    var out = {};
    CAT_KEYS.forEach(function (c) {
      var list = (isObj(kept) && Array.isArray(kept[c]) ? kept[c] : []).map(textOf);
      if (c === "labor" && Array.isArray(old)) list = list.concat(old.map(textOf));
      var seen = {}, keep = [];
      for (var i = list.length - 1; i >= 0; i--) {
        var k = low(list[i]).trim();
        if (!k || seen[k]) continue;
        seen[k] = true;
        keep.unshift(list[i].trim());
      }
      out[c] = keep.slice(-200);
    });
    return out;
  }

  // How a paid record says it was paid.
  function paidWords(rec) {
    var m = isObj(rec) ? rec.method : "";
    if (m === "check") return "check" + (textOf(rec.checkNo).trim() ? " #" + textOf(rec.checkNo).trim() : "");
    if (m === "card") return "credit card" + (textOf(rec.confirmNo).trim() ? " · conf # " + textOf(rec.confirmNo).trim() : "");
    if (m === "register") return "register";
    return "cash";
  }
  // The sheet's checks in order: "" when it may be sent.
  function paidCheck(f) {
    if (f.method === "check" && !f.photo && !f.hadPhoto) return "Take a picture of the check.";
    if (f.method === "check" && !textOf(f.checkNo).trim()) return "Type the check #.";
    if (f.method === "card" && !textOf(f.confirmNo).trim()) return "Type the credit card confirmation #.";
    return "";
  }
  // The body of a paid mark: numbers only for their method, the picture only when new.
  function paidBody(id, f) {
    var check = f.method === "check";
    return { id: id, method: f.method, checkNo: check ? textOf(f.checkNo).trim() : "", confirmNo: f.method === "card" ? textOf(f.confirmNo).trim() : "",
      photo: check && f.photo ? f.photo : "", keepPhoto: check && !f.photo && !!f.hadPhoto };
  }
  // A picture's size with its longer side at most 1600 pixels.
  function shrink(w, h) {
    var k = Math.min(1, 1600 / Math.max(w, h, 1));
    return { w: Math.round(w * k), h: Math.round(h * k) };
  }

  // The invoice PDF's file name: "Invoice 26-1042.pdf" for a dated number, else the number itself.
  function pdfName(inv) {
    var no = textOf(isObj(inv) ? inv.no : "");
    var base = !no ? "Invoice" : /^\d\d-\d{4,6}$/.test(no) ? "Invoice " + no : no;
    return base.replace(/[\u0000-\u001f\\/:*?"<>|]/g, "_") + ".pdf";
  }
  // Who the invoice e-mail goes to: {to} to fill in, or {choice: {bill, site}} when a third-party
  // Bill To has its own address and the job site another.
  function mailTo(sys) {
    if (!isObj(sys)) return { to: "" };
    var ct = RvCore.contactOf(sys);
    var site = textOf(ct.email).trim();
    var third = sys.thirdParty === true && isObj(sys.billTo);
    var bill = third ? textOf(sys.billTo.email).trim() : "";
    if (third && bill && site && bill.toLowerCase() !== site.toLowerCase()) return { choice: { bill: bill, site: site } };
    return { to: bill || site };
  }

  return { CATS: CATS, TAX_RATE: TAX_RATE, readLines: readLines, pickList: pickList, search: search, enterPick: enterPick,
    addPick: addPick, priceCents: priceCents, qtyText: qtyText, totals: totals, priceCheck: priceCheck, zeroAsk: zeroAsk, bodyLines: bodyLines,
    sigSize: sigSize, mergeTyped: mergeTyped, paidWords: paidWords, paidCheck: paidCheck, paidBody: paidBody, shrink: shrink, pdfName: pdfName, mailTo: mailTo,
    shopLines: shopLines, invGroups: invGroups, lineTexts: lineTexts };
})();
if (typeof module !== "undefined") module.exports = RvLines;
