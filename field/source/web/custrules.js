// The phone's customer rules, apart from the screens so node tests them: finding a customer, the
// Bill To company search, the master key system of a registration number, the recently opened
// customers and a document's extension.
var RvCust = (function () {
  "use strict";

  function t(v) { return typeof v === "string" ? v : typeof v === "number" ? String(v) : ""; }
  function obj(v) { return v && typeof v === "object" && !Array.isArray(v) ? v : {}; }
  function letters(v) { return t(v).toLowerCase().replace(/[^a-z0-9]/g, ""); }
  function digits(v) { return t(v).replace(/\D/g, ""); }

  var core = typeof RvCore !== "undefined" ? RvCore : require("./rvcore.js");
  var contactOf = core.contactOf;
  function phonesOf(sys) { return core.contactPhones(sys).map(function (p) { return p.num; }); }
  function authorizedOf(sys) {
    var a = obj(sys.sigCard).authorized;
    if (Array.isArray(a)) return a.map(function (x) { return typeof x === "string" ? x : t(obj(x).name); });
    return [t(a)];
  }

  // A customer matches when a field holds the query, as typed or with only letters and digits
  // (at least two of them); four digits or more also match a phone's digits.
  function custMatch(sys, query) {
    var q = t(query).trim().toLowerCase();
    if (!q) return true;
    var c = contactOf(sys);
    var fields = [sys.customer, sys.site, sys.jobRef, sys.regNo, sys.keyway, sys.platform, c.name, c.addr1, c.addr2, c.city, c.zip, c.email]
      .concat(phonesOf(sys), authorizedOf(sys)).map(function (v) { return t(v).toLowerCase(); });
    var rq = letters(q);
    if (fields.some(function (f) { return f.indexOf(q) >= 0 || (rq.length >= 2 && letters(f).indexOf(rq) >= 0); })) return true;
    var dq = digits(q);
    return dq.length >= 4 && phonesOf(sys).some(function (p) { return digits(p).indexOf(dq) >= 0; });
  }

  // The company name and street forms the office and the key shop use, from their shared scripts.
  var shared = typeof btNorm === "function" ? { btNorm: btNorm, streetKey: streetKey }
    : Object.assign({}, require("../../../shared/webui/billto.js"), require("../../../shared/webui/street.js"));
  var nameNorm = shared.btNorm, street = shared.streetKey;

  // Bill To companies by score (3 the name starts with the query, 2 holds it, 1 another field or,
  // with three digits or more, the phone), then by name; at most 8.
  function btSearch(groups, query) {
    var q = t(query).trim().toLowerCase();
    if (!q) return [];
    var dq = digits(q);
    return (groups || []).map(function (g) {
      var b = obj(g.billTo), name = nameNorm(b.name), score = 0;
      if (name.indexOf(q) === 0) score = 3;
      else if (name.indexOf(q) >= 0) score = 2;
      else if ([b.attn, b.addr1, b.addr2, b.city, b.zip, b.email].some(function (v) { return t(v).toLowerCase().indexOf(q) >= 0; }) ||
        (dq.length >= 3 && digits(b.phone).indexOf(dq) >= 0)) score = 1;
      return { g: g, score: score, name: name };
    }).filter(function (x) { return x.score; }).sort(function (a, b) {
      return b.score - a.score || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
    }).slice(0, 8).map(function (x) { return x.g; });
  }

  // The master key system a registration number names: customers with keys and no `keySys` of
  // that number; the first set-up one that is no expansion, else the first no expansion, else the first.
  function regMaster(systems, reg) {
    var want = t(reg).trim().toUpperCase().replace(/\s+/g, "");
    if (!want) return null;
    var c = (systems || []).filter(function (s) {
      return s && !s.keySys && s.keySetup !== "none" && t(s.regNo).trim().toUpperCase().replace(/\s+/g, "") === want;
    });
    var noExp = function (s) { return !("expands" in s); };
    return c.filter(function (s) { return !s.keySetup && noExp(s); })[0] || c.filter(noExp)[0] || c[0] || null;
  }

  // The six customers opened last, newest first.
  function recentWith(list, id) {
    return [id].concat((Array.isArray(list) ? list : []).filter(function (x) { return x !== id; })).slice(0, 6);
  }

  // A document's extension: after the name's last dot, else from its type, else "jpg".
  function fileExt(name, type) {
    var n = t(name), at = n.lastIndexOf(".");
    if (at >= 0 && at < n.length - 1) return n.slice(at + 1).toLowerCase();
    var ty = t(type).toLowerCase();
    if (ty === "application/pdf") return "pdf";
    if (ty === "image/png") return "png";
    if (ty === "image/heic") return "heic";
    return "jpg";
  }

  var TERMS = [["due", "Due on Receipt", 0], ["net10", "Net 10", 10], ["net15", "Net 15", 15], ["net30", "Net 30", 30], ["net45", "Net 45", 45]];
  // A customer's payment terms: its Bill To company's when billed to one that has listed terms,
  // else its own; an unknown key is the first row. {key, label, pill: "due" | "net"}.
  function termsOf(sys) {
    var bt = obj(sys.billTo), key = t(sys.terms);
    var billed = sys.thirdParty === true && t(bt.name).trim() !== "";
    if (billed && TERMS.some(function (r) { return r[0] === bt.terms; })) key = bt.terms;
    var row = TERMS.filter(function (r) { return r[0] === key; })[0] || TERMS[0];
    return { key: row[0], label: row[1], pill: row[2] ? "net" : "due" };
  }

  // What a customer's key views draw from: its key system (a job site attached to a master uses
  // the master's) and the job site's share of it. keys: the key system's key list ({symbol}),
  // ctl: its control keys. A job site keeps the keys its siteKeys lists (all when it has none),
  // the control keys its siteCtl lists (all when it has none), and only its own doors and records.
  function siteView(sys, systems, keys, ctl) {
    var m = sys.keySys ? (systems || []).filter(function (s) { return s && s.id === sys.keySys; })[0] : null;
    var ks = m && !m.keySys ? m : sys, site = ks !== sys;
    var list = function (v) { return Array.isArray(v) ? v : []; };
    var mine = function (x) { return !site || (x && x.site === sys.id); };
    var only = function (all, wanted) {
      return site && Array.isArray(wanted) ? all.filter(function (k) { return wanted.indexOf(k.symbol) >= 0; }) : all;
    };
    return { ks: ks, site: site, picked: site && Array.isArray(sys.siteKeys), keys: only(list(keys), sys.siteKeys),
      ctl: only(list(ctl), sys.siteCtl), doors: list(ks.doors).filter(mine), issues: list(ks.issues).filter(mine) };
  }

  var PHONE_TYPES = ["Office", "Mobile", "Main", "After hours", "Fax", "Other"];
  // The type "+ Add phone" gives: the first of Office, Mobile and After hours not used yet, else Other.
  function nextPhoneType(phones) {
    var used = (Array.isArray(phones) ? phones : []).map(function (p) { return t(obj(p).type); });
    return ["Office", "Mobile", "After hours"].filter(function (x) { return used.indexOf(x) < 0; })[0] || "Other";
  }

  var DOC_TYPES = ["Tax exempt form", "Authorization letter", "Purchase order", "Deed / proof of ownership", "Transfer of ownership", "Other"];
  // What a customer's documents box shows: the tax exempt notes, the six newest documents (by
  // added), how many more the office holds, and the type the picker starts with.
  function docsView(sys) {
    var docs = (Array.isArray(sys.docs) ? sys.docs : []).filter(function (d) { return d && typeof d === "object" && t(d.id); });
    var newest = docs.slice().sort(function (a, b) { var x = t(a.added), y = t(b.added); return x < y ? 1 : x > y ? -1 : 0; });
    var exempt = sys.taxExempt === true;
    var noForm = exempt && !docs.some(function (d) { return d.type === "Tax exempt form"; });
    return { exempt: exempt, noForm: noForm, shown: newest.slice(0, 6), more: Math.max(0, docs.length - 6),
      pick: noForm ? "Tax exempt form" : "Other" };
  }

  var CONTACT = ["name", "addr1", "addr2", "city", "state", "zip", "email"];
  var BILL_TO = ["name", "attn", "addr1", "addr2", "city", "state", "zip", "phone", "email"];
  function emailOk(v) { return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(v); }
  function cleanBlock(b) {
    var out = {};
    BILL_TO.forEach(function (k) { var v = t(obj(b)[k]).trim(); if (v) out[k] = v; });
    return out;
  }
  function contactForm(c) {
    var out = {};
    CONTACT.forEach(function (k) { out[k] = t(obj(c)[k]).trim(); });
    out.state = out.state.toUpperCase();
    out.phones = (Array.isArray(obj(c).phones) ? c.phones : []).map(function (p) { return { type: t(obj(p).type), num: t(obj(p).num).trim() }; })
      .filter(function (p) { return p.num; });
    return out;
  }
  // The Edit contact request: the contact as it was and as it is, and only the settings that
  // changed since the form opened. start and form: {contact, regNo, taxExempt, poRequired, terms,
  // custType, thirdParty, billTo, billToId}. Answers {error} when a check fails.
  function contactBody(id, start, form) {
    var c = contactForm(form.contact);
    if (c.email && !emailOk(c.email)) return { error: "Check the email address." };
    if (!/^[A-Z .]{0,20}$/.test(c.state)) return { error: "Check the state." };
    if (form.thirdParty && !t(obj(form.billTo).name).trim()) return { error: "Enter the Bill To company for this customer." };
    var was = {};
    CONTACT.forEach(function (k) { was[k] = t(obj(start.contact)[k]); });
    was.phones = JSON.parse(JSON.stringify(Array.isArray(obj(start.contact).phones) ? start.contact.phones : []));
    var body = { id: id, was: was, contact: c };
    var reg = t(form.regNo).trim().slice(0, 40);
    if (reg) body.regNo = reg;
    ["taxExempt", "poRequired", "terms", "custType"].forEach(function (k) {
      if (JSON.stringify(form[k] === undefined ? null : form[k]) !== JSON.stringify(start[k] === undefined ? null : start[k])) body[k] = form[k];
    });
    function triple(x) { return JSON.stringify([!!x.thirdParty, x.thirdParty ? cleanBlock(x.billTo) : {}, x.thirdParty ? x.billToId || null : null]); }
    if (triple(form) !== triple(start)) {
      body.thirdParty = !!form.thirdParty;
      body.billTo = form.thirdParty ? cleanBlock(form.billTo) : {};
      body.billToId = form.thirdParty ? form.billToId || null : null;
    }
    return body;
  }

  // The Bill To company id a form sends. f: {ticked, name, picked (a company group or null),
  // groups (the companies on file), editing, own (the customer's former id), sites (customers on
  // the phone), self (this customer's id), fresh() (a new record id, asked once per form)}.
  function companyId(f) {
    if (!f.ticked || !nameNorm(f.name)) return null;
    if (f.picked && f.picked.id) return f.picked.id;
    var same = (f.groups || []).filter(function (g) { return nameNorm(obj(g.billTo).name) === nameNorm(f.name); })[0];
    if (same) return same.id;
    if (f.editing && f.own && !(f.sites || []).some(function (s) { return s && s.id !== f.self && s.billToId === f.own; })) return f.own;
    return "b" + f.fresh();
  }

  // Possible duplicates of a new customer, at most five: a name holding the typed one or held in
  // it (three characters or more typed), or a phone with the same last seven digits as a typed
  // one; never a customer whose street is given and clearly another. typed: {customer, addr1, phones}.
  function dupes(systems, typed) {
    var name = t(typed.customer).trim().toLowerCase(), st = street(typed.addr1);
    // A number's own digits: an extension after it is no part of it.
    function own(p) { return digits(t(p).replace(/\s*(?:x|ext\.?|extension)\s*\d+\s*$/i, "")); }
    var tails = (typed.phones || []).map(own).filter(function (d) { return d.length >= 7; })
      .map(function (d) { return d.slice(-7); });
    return (systems || []).filter(function (s) {
      if (!s || s.deleted) return false;
      var other = street(contactOf(s).addr1);
      if (st && other && st !== other) return false;
      var n = t(s.customer).trim().toLowerCase();
      if (name.length >= 3 && n && (n.indexOf(name) >= 0 || name.indexOf(n) >= 0)) return true;
      return phonesOf(s).some(function (p) { var d = own(p); return d.length >= 7 && tails.indexOf(d.slice(-7)) >= 0; });
    }).slice(0, 5);
  }

  // The platform most customers on file use, "" when none names one.
  function usualPlatform(systems) {
    var n = {}, best = "";
    (systems || []).forEach(function (s) {
      var p = s && !s.deleted ? t(s.platform) : "";
      if (!p || p === "unset") return;
      n[p] = (n[p] || 0) + 1;
      if (!best || n[p] > n[best]) best = p;
    });
    return best;
  }

  // The New customer request. f: the form ({id, platform ("" not chosen), customer, site, keyway,
  // contact, authorized, notes, orderId, survey, taxExempt, poRequired, terms, thirdParty, billTo,
  // billToId, custType, locks, regNo}); newConfig(platform): the key shop's new configuration;
  // fallback: the platform used when no customer on file names one.
  function newCustomerBody(f, systems, newConfig, fallback) {
    var known = !!t(f.platform).trim(), plat = known ? t(f.platform).trim() : "unset";
    var cfg = JSON.parse(JSON.stringify(newConfig(known ? plat : usualPlatform(systems) || fallback) || {}));
    cfg.tmk = [];
    var c = {};
    ["name", "addr1", "addr2", "city", "state", "zip", "email", "phone", "cell"].forEach(function (k) { c[k] = t(obj(f.contact)[k]).trim(); });
    c.state = c.state.toUpperCase();
    var billed = !!f.thirdParty && !!t(obj(f.billTo).name).trim(), bill = null;
    if (billed) {
      bill = {};
      BILL_TO.forEach(function (k) { bill[k] = t(obj(f.billTo)[k]).trim(); });
      bill.state = bill.state.toUpperCase();
    }
    var none = f.locks === "none";
    return { id: f.id, platform: plat, platformKnown: known, cfg: cfg, customer: t(f.customer).trim(), site: t(f.site).trim(),
      keyway: t(f.keyway).trim().toUpperCase(), contact: c, authorized: t(f.authorized), notes: t(f.notes), orderId: t(f.orderId),
      survey: t(f.survey), taxExempt: !!f.taxExempt, poRequired: !!f.poRequired, terms: t(f.terms) || "due", thirdParty: billed,
      billTo: bill, billToId: billed ? f.billToId || null : null, custType: t(f.custType), keySetup: none ? "none" : "pending",
      regNo: none ? "" : t(f.regNo).trim() };
  }

  // Where "Locks on site" starts: a key system from a survey; from a work order by its type;
  // else the technician picks ("").
  function locksStart(origin, orderType) {
    if (origin === "survey") return "keys";
    if (origin === "order") return /key|re-?pin/i.test(t(orderType)) ? "keys" : "none";
    return "";
  }

  // The New customer form's checks in order; a message is a list of parts, {b} in bold.
  // billedMaster: the Reg # names a master that is billed to a company.
  function newCustomerCheck(f, billedMaster) {
    if (!t(f.customer).trim()) return ["Enter the customer's name."];
    if (!t(f.custType).trim()) return ["Pick the ", { b: "Customer type" }, ": Commercial, Residential or Government."];
    if (f.locks !== "keys" && f.locks !== "none") {
      return ["Under ", { b: "Locks on site" }, ", pick ", { b: "Customer only" }, " (no key system with us) or ",
        { b: "Has a key system with us" }, "."];
    }
    var email = t(obj(f.contact).email).trim();
    if (email && !emailOk(email)) return ["Check the email address."];
    if (f.thirdParty && !billedMaster && !t(obj(f.billTo).name).trim()) return ["Enter the Bill To company for this customer."];
    return null;
  }

  // A document's size on the Sig card: KB below 1 MiB, else MB with one decimal.
  function docSize(bytes) {
    var n = Number(bytes);
    if (!isFinite(n) || n <= 0) return "";
    return n >= 1048576 ? (n / 1048576).toFixed(1) + " MB" : Math.max(1, Math.round(n / 1024)) + " KB";
  }

  // A Bill To company's page: its terms' label ("Due on Receipt" without listed terms) and the
  // invoices of all its job sites together. loaded: site id → {list, err} of each site's invoice
  // list; until every list is there it waits (or gives the first error). Newest invoice first.
  function btTermsLabel(b) {
    var row = TERMS.filter(function (r) { return r[0] === t(obj(b).terms); })[0];
    return row ? row[1] : "Due on Receipt";
  }
  function btInvoices(sites, loaded) {
    var out = { wait: false, err: "", rows: [], count: 0, sum: 0 };
    (sites || []).forEach(function (sys) {
      var k = obj(obj(loaded)[sys.id]);
      if (!Array.isArray(k.list)) {
        if (k.err && !out.err) out.err = t(k.err);
        out.wait = true;
        return;
      }
      k.list.forEach(function (e) {
        if (!e || typeof e !== "object" || !e.invoice || typeof e.invoice !== "object") return;
        out.rows.push({ sys: sys, e: e });
        out.count++;
        out.sum += Number(e.invoice.total) || 0;
      });
    });
    out.rows.sort(function (a, b) {
      var x = t(a.e.invoice.date), y = t(b.e.invoice.date);
      return x < y ? 1 : x > y ? -1 : 0;
    });
    return out;
  }
  // The quotes of a company's job sites, newest first by created.
  function btQuotes(sites, quotes) {
    var ids = (sites || []).map(function (s) { return s.id; });
    return (Array.isArray(quotes) ? quotes : []).filter(function (q) { return !!q && typeof q === "object" && ids.indexOf(q.systemId) >= 0; })
      .sort(function (a, b) { return t(a.created) < t(b.created) ? 1 : t(a.created) > t(b.created) ? -1 : 0; });
  }

  return { custMatch: custMatch, btNorm: nameNorm, dupes: dupes, termsOf: termsOf, siteView: siteView, newCustomerBody: newCustomerBody, TERMS: TERMS, PHONE_TYPES: PHONE_TYPES, nextPhoneType: nextPhoneType, DOC_TYPES: DOC_TYPES, docsView: docsView, btSearch: btSearch, regMaster: regMaster, recentWith: recentWith, fileExt: fileExt,
    contactBody: contactBody, companyId: companyId, btTermsLabel: btTermsLabel, btInvoices: btInvoices, docSize: docSize, btQuotes: btQuotes, locksStart: locksStart, newCustomerCheck: newCustomerCheck };
})();
if (typeof module !== "undefined") module.exports = RvCust;
