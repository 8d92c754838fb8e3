// The survey screens' own rules, kept apart from drawing so node tests them: new openings from the
// last one, what the report and the lists count, and the quote lines made from recommended hardware.
var RvSvRules = (function () {
  "use strict";

  var HW_KEYS = ["lockType", "lockBrand", "lockModel", "lockFunction", "finish", "backset", "closerMfr", "closerModel", "access",
    "acSystem", "acLock", "acFail", "acVoltage", "acPower", "acRex", "acDps", "acNotes", "cylinder", "qty", "keyway"];
  var LOCK_KEYS = ["lockType", "lockBrand", "lockModel", "lockFunction", "finish", "backset"];
  var COPY_SKIP = ["id", "photos", "door", "location", "notes", "imported", "importedAt", "importedBy", "importedDoor", "createdBy",
    "condition", "closerAdjust", "floor", "acNotes", "recAcNotes"];
  var NEXT_FACTS = ["doorType", "doorMaterial", "frameMaterial", "height", "width", "thickness", "stileWidth", "cylinder", "keyway"];

  function arr(v) { return Array.isArray(v) ? v : []; }
  function obj(v) { return v && typeof v === "object" && !Array.isArray(v) ? v : null; }
  function t(v) { return typeof v === "string" ? v.trim() : typeof v === "number" && isFinite(v) ? String(v) : ""; }
  function copy(v) { return JSON.parse(JSON.stringify(v)); }
  function rec(k) { return "rec" + k[0].toUpperCase() + k.slice(1); }
  function plural(n, w) { return n + " " + w + (n === 1 ? "" : "s"); }

  function nextDoor(door) {
    var d = t(door);
    return /^\d+$/.test(d) ? String(Number(d) + 1) : "";
  }

  // "+ Next opening": the door facts and hardware of the last one, none of its photos, place,
  // notes or condition.
  function nextOpening(id, last) {
    var o = { id: id, photos: [] };
    last = obj(last) || {};
    var hw = HW_KEYS.filter(function (k) { return k !== "acNotes"; });
    var keys = NEXT_FACTS.concat(hw, hw.map(rec));
    keys.forEach(function (k) { if (last[k] !== undefined) o[k] = copy(last[k]); });
    ["extraLocks", "recExtraLocks"].forEach(function (k) { if (last[k] !== undefined) o[k] = copy(last[k]); });
    var d = nextDoor(last.door);
    if (d) o.door = d;
    return o;
  }

  // "+ Copy the last opening": every field but this door's own.
  function copyOpening(id, last) {
    var o = {};
    last = obj(last) || {};
    Object.keys(last).forEach(function (k) { if (COPY_SKIP.indexOf(k) < 0) o[k] = copy(last[k]); });
    o.id = id;
    o.photos = [];
    var d = nextDoor(last.door);
    if (d) o.door = d;
    return o;
  }

  // Whether recommended hardware and labor are on: the switches, else what older surveys hold.
  function recOn(s) {
    if (typeof s.incRec === "boolean") return s.incRec;
    return arr(s.openings).some(function (o) {
      return obj(o) && (HW_KEYS.some(function (k) { return t(o[rec(k)]) !== ""; }) ||
        arr(o.recExtraLocks).some(obj) || t(o.newKey) !== "");
    });
  }
  function laborOn(s) {
    if (typeof s.incLabor === "boolean") return s.incLabor;
    return arr(s.openings).some(function (o) { return obj(o) && arr(o.labor).some(obj); });
  }

  function cylCount(o) {
    var n = Number(t(o.qty));
    return isFinite(n) && n >= 1 ? n : 1;
  }

  // The "Work" line: each recommended work but "No work" with its openings' cylinder counts.
  function workLine(openings) {
    var sums = [], at = {};
    arr(openings).forEach(function (o) {
      var a = obj(o) && t(o.action);
      if (!a || a === "No work") return;
      if (!(a in at)) { at[a] = sums.length; sums.push([a, 0]); }
      sums[at[a]][1] += cylCount(o);
    });
    return sums.map(function (x) { return x[0] + ": " + x[1]; }).join(" · ");
  }

  function lockText(o, p) {
    var g = function (k) { return t(o[p ? rec(k) : k]); };
    if (!g("lockType") && !g("lockBrand") && !g("lockModel")) return null;
    var fn = g("lockFunction"), fin = g("finish").split(/\s+/)[0];
    return { text: [g("lockBrand"), g("lockModel"), g("lockType"), fn && "- " + fn, fin && "- " + fin].filter(Boolean).join(" "),
      no: g("lockModel") };
  }

  // One line per kind of item over all openings, equal items (same category, same name whatever
  // its case) added up, then priced from the office price list where the line has no price.
  function svQuoteLines(s, lists) {
    var lines = [], at = {};
    function add(cat, text, qty, price, no, words) {
      text = t(text);
      if (!text) return;
      var key = cat + "\n" + text.toLowerCase();
      if (key in at) { lines[at[key]].qty += qty; return; }
      at[key] = lines.length;
      var line = { cat: cat, text: text, qty: qty, words: words || [] };
      if (no) line.no = no;
      if (typeof price === "number" && isFinite(price)) line.price = price;
      lines.push(line);
    }
    var withRec = recOn(s), withLabor = laborOn(s);
    arr(s.openings).forEach(function (o) {
      if (!obj(o)) return;
      if (withRec) {
        var main = lockText(o, true);
        if (main) add("part", main.text, 1, undefined, main.no, [main.no]);
        arr(o.recExtraLocks).forEach(function (e) {
          var x = obj(e) && lockText(e, false);
          if (x) add("part", x.text, 1, undefined, x.no, [x.no]);
        });
        var mfr = t(o.recCloserMfr), model = t(o.recCloserModel);
        if ((mfr && mfr !== "None") || model) {
          add("part", ["Door closer", mfr === "None" ? "" : mfr, model].filter(Boolean).join(" "), 1, undefined, model, [model]);
        }
        var acc = t(o.recAccess);
        if (acc && acc !== "None") {
          add("part", ["Access control:", acc, t(o.recAcSystem)].filter(Boolean).join(" "), 1);
          var lk = t(o.recAcLock), fail = t(o.recAcFail);
          if (lk && lk !== "None") add("part", [lk, t(o.recAcVoltage), fail && fail !== "N/A" ? "- " + fail : ""].filter(Boolean).join(" "), 1);
        }
      }
      arr(o.addParts).forEach(function (it) {
        if (!obj(it)) return;
        var q = Number(it.qty);
        add("part", it.text, isFinite(q) && q >= 1 ? q : 1, it.price, t(it.no), [t(it.no)]);
      });
      if (withLabor) arr(o.labor).forEach(function (it) {
        if (!obj(it)) return;
        var q = Number(it.qty);
        add("labor", it.text, isFinite(q) && q > 0 ? q : 1, it.price);
      });
      if (o.closerAdjust === true) add("labor", "Adjust door closer", 1);
      if (o.doorAdjust === true) add("labor", "Adjust door", 1);
      var work = t(o.action);
      if (work && work !== "No work" && work !== "Install new hardware" && work !== "Quote needed") {
        add("labor", work, /rekey|cylinder|core/i.test(work) ? cylCount(o) : 1);
      }
    });
    lines.forEach(function (line) {
      if (line.price === undefined) priceLine(line, line.cat === "labor" ? arr(lists && lists.labor) : arr(lists && lists.parts));
      delete line.words;
    });
    return lines;
  }

  // An exact name or part number wins; else the first match, for parts only with two words or more.
  function priceLine(line, list) {
    var searches = line.words.filter(Boolean).concat([line.text]);
    var found = null;
    searches.some(function (q) {
      var lq = q.toLowerCase();
      found = list.filter(function (it) {
        return obj(it) && (t(it.name).toLowerCase() === lq || (t(it.no) && t(it.no).toLowerCase() === lq));
      })[0] || null;
      if (found) return true;
      var words = lq.split(/\s+/).filter(Boolean);
      if (line.cat === "part" && words.length < 2) return false;
      found = list.filter(function (it) {
        var hay = (t(it && it.name) + " " + t(it && it.no)).toLowerCase();
        return obj(it) && words.every(function (w) { return hay.indexOf(w) >= 0; });
      })[0] || null;
      return !!found;
    });
    if (!found) return;
    line.text = t(found.name) || line.text;
    if (t(found.no)) line.no = t(found.no);
    if (typeof found.price === "number") line.price = found.price;
    line.listed = true;
  }

  var EMPTY_QUOTE = "No recommended hardware yet - fill in ⭐ Recommended hardware on the openings (or a closer to adjust / recommended work).";
  var ALREADY = "There is already a quote started from this survey on this phone. Start it over from the survey?";

  // The quote draft the quote screen takes. cust: the survey's customer block; taxExempt from the
  // key system.
  function quoteDraft(s, lines, opt) {
    opt = opt || {};
    var title = t(s.title), n = arr(s.openings).filter(obj).length;
    var d = { name: (title || "Door & lock survey").slice(0, 120),
      title: "Hardware recommended in the door & lock survey" + (title ? " (" + title + ")" : "") + " - " + plural(n, "opening") + ".",
      lines: lines, fromSurvey: s.id };
    if (t(s.systemId)) d.systemId = t(s.systemId);
    else {
      var c = obj(s.customer) || {};
      d.customer = {};
      ["name", "contact", "phone", "email", "addr1", "addr2", "city", "zip"].forEach(function (k) { d.customer[k] = t(c[k]); });
    }
    if (opt.orderKnown && t(s.orderId)) d.fromOrder = t(s.orderId);
    if (opt.taxExempt) d.taxed = false;
    return d;
  }
  function quoteToast(lines) {
    var missing = lines.filter(function (l) { return typeof l.price !== "number"; }).length;
    return "Quote started with " + plural(lines.length, "line") +
      (missing ? " - " + missing + " not on the price list yet." : " - all priced from the price list.");
  }

  // The question before deleting a whole survey.
  function deleteSurveyQuestion(s, name) {
    var opens = arr(s.openings).filter(obj), plans = arr(s.plans).filter(obj).length, photos = plans;
    opens.forEach(function (o) { photos += arr(o.photos).filter(obj).length; });
    return "Delete this whole survey" + (name ? " for " + name : "") + "?\n\n" + plural(opens.length, "opening") + ", " +
      plural(photos, "photo") + (plans ? " / floor plan" + (plans === 1 ? "" : "s") : "") +
      " will be removed from every phone and from Tessary Zuriredu.";
  }
  function deleteOpeningQuestion(o) {
    var n = arr(o && o.photos).filter(obj).length;
    return "Delete " + (t(o && o.door) ? "door " + t(o.door) : "this opening") + (n ? " and its " + plural(n, "photo") : "") +
      " from the survey?";
  }

  // The customer's quotes for the link window: the survey's key system, or without one the same
  // customer name ignoring case; not cancelled; newest first.
  var OLD_TITLE = "Hardware recommended in the door & lock survey";
  function custName(v) { return t(obj(v) ? v.name : "").toLowerCase(); }
  function sameCustomer(s, q) {
    if (t(s.systemId)) return t(q.systemId) === t(s.systemId);
    var name = custName(s.customer);
    return !!name && !t(q.systemId) && custName(q.cust) === name;
  }
  function customerQuotes(s, quotes) {
    return arr(quotes).filter(function (q) { return obj(q) && q.status !== "cancel" && sameCustomer(s, q); })
      .sort(function (a, b) { return t(b.created) < t(a.created) ? -1 : t(b.created) > t(a.created) ? 1 : 0; });
  }
  // The quotes linked quietly when the survey is shown: live (not cancelled or declined), not linked
  // yet, not taken off by hand (quotesOff), and made from this survey (older quotes: by their title,
  // name and customer) or belonging to the survey's work order.
  function quietLinks(s, quotes, linked) {
    var off = arr(s.quotesOff).map(function (q) { return obj(q) ? t(q.id) : t(q); });
    var title = t(s.title), order = t(s.orderId);
    return arr(quotes).filter(function (q) {
      if (!obj(q) || !t(q.id) || q.status === "cancel" || q.status === "declined") return false;
      if (linked.indexOf(t(q.id)) >= 0 || off.indexOf(t(q.id)) >= 0) return false;
      var made = t(q.fromSurvey) ? t(q.fromSurvey) === t(s.id)
        : t(q.title).indexOf(OLD_TITLE) === 0 && (t(q.name) === title || t(q.name) === "Door & lock survey") && sameCustomer(s, q);
      return made || (!!order && (t(q.orderId) === order || t(q.fromOrder) === order));
    }).map(function (q) { return t(q.id); });
  }

  return { nextOpening: nextOpening, copyOpening: copyOpening, nextDoor: nextDoor, recOn: recOn, laborOn: laborOn,
    workLine: workLine, svQuoteLines: svQuoteLines, quoteDraft: quoteDraft, quoteToast: quoteToast,
    deleteSurveyQuestion: deleteSurveyQuestion, deleteOpeningQuestion: deleteOpeningQuestion, plural: plural,
    customerQuotes: customerQuotes, quietLinks: quietLinks,
    HW_KEYS: HW_KEYS, LOCK_KEYS: LOCK_KEYS, COPY_SKIP: COPY_SKIP, EMPTY_QUOTE: EMPTY_QUOTE, ALREADY: ALREADY, rec: rec };
})();
if (typeof module !== "undefined") module.exports = RvSvRules;
