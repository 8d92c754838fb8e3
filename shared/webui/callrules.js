// The rules of taking a call and keeping a work order, without the page: call types, the checks
// before a save, what a new customer typed on a call becomes, the customer look-up of the call
// screen and the numbers and history a save writes. One file for every app that takes calls; node
// runs it for its tests.
// In node (the tests) the kit comes by require; in a page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"));
var WCR =
  (typeof WCR !== "undefined" && WCR) ||
  (function () {
    "use strict";

    const digits = (v) => textOf(v).replace(/\D+/g, "");

    const KEY_DUP = "Key order - duplicate keys";
    const KEY_NEW = "Key order - new keys / additional keys";
    const CALL_TYPES = [KEY_DUP, "Rekey / re-pin cylinders", "Lockout", "Lock repair", "Hardware install", "Lock order",
      "New key system", "Quote needed", "Safe work", "Safe Moves", "Safe Opening", "Sales", "Warranty work", "Other"];
    // Older names that still read as today's.
    const TYPE_SHOWN = { [KEY_DUP]: "Key order", [KEY_NEW]: "Key order", "New key system / quote": "New key system",
      "Lock repair / service call": "Lock repair", Government: "Government work" };
    const DELIVERY = ["Customer pickup", "Deliver to customer", "Technician to deliver", "Mail / ship"];
    const CUST_TYPES = ["Commercial", "Residential", "Government"];
    const PRIORITIES = ["normal", "high", "emergency"];
    const PHONE_TYPES = ["Office", "Mobile", "Main", "After hours", "Fax", "Other"];
    const OPEN_STATUSES = ["new", "scheduled", "dispatched", "enroute", "onsite", "hold", "sent", "progress", "ready"];

    const isKeyOrder = (type) => type === KEY_DUP || type === KEY_NEW;
    const needsKeySetup = (type) => isKeyOrder(type) || type === "Rekey / re-pin cylinders" || type === "New key system" ||
      type === "New key system / quote";
    const typeShown = (type) => TYPE_SHOWN[type] || textOf(type);
    const deliveryShown = (d) => (d === "Technician to install" ? "Technician to deliver" : textOf(d));

    // A key symbol in its standard form: no blanks, upper case.
    const normSymbol = (s) => textOf(s).replace(/\s+/g, "").toUpperCase();

    // Text typed into the customer box that is a phone number rather than a name.
    const looksLikePhone = (text) => /^[0-9 ()+.\-]+$/.test(textOf(text).trim()) && digits(text).length >= 7;

    const STREET_WORDS = {
      street: "st", avenue: "ave", road: "rd", drive: "dr", boulevard: "blvd", lane: "ln", court: "ct", place: "pl",
      parkway: "pkwy", highway: "hwy", circle: "cir", trail: "trl", terrace: "ter", square: "sq", north: "n", south: "s",
      east: "e", west: "w", northeast: "ne", northwest: "nw", southeast: "se", southwest: "sw", suite: "ste",
      apartment: "apt", building: "bldg",
    };
    // A street address in a form that compares: lower case, no ".", "," or "#", the usual words short.
    function normStreet(s) {
      return textOf(s).toLowerCase().replace(/[.,#]/g, " ").split(/\s+/).filter(Boolean)
        .map((w) => STREET_WORDS[w] || w).join(" ");
    }

    function contactOf(sys) {
      const c = sys && isObj(sys.sigCard) && isObj(sys.sigCard.contact) ? sys.sigCard.contact : {};
      return c;
    }
    function phonesOf(sys) {
      const c = contactOf(sys);
      const out = [];
      if (textOf(c.phone)) out.push(textOf(c.phone));
      if (Array.isArray(c.phones)) for (const p of c.phones) if (p && textOf(p.num)) out.push(textOf(p.num));
      return out;
    }
    // The phone numbers typed for a new customer.
    function typedPhones(cust) {
      const list = Array.isArray(cust && cust.phones) ? cust.phones : [];
      return list.filter((p) => p && digits(p.num).length).map((p) => ({ type: textOf(p.type) || "Office", num: textOf(p.num).trim() }));
    }

    // "Already on file?": at most 5 customers whose name holds the typed name (3 characters or
    // more) or whose phone ends in the typed phone's last 7 digits, leaving out those at another
    // street address.
    function alreadyOnFile(systems, cust) {
      const name = textOf(cust && cust.name).trim().toLowerCase();
      const last7 = typedPhones(cust).map((p) => digits(p.num)).filter((d) => d.length >= 7).map((d) => d.slice(-7));
      const street = normStreet(cust && cust.addr1);
      const out = [];
      for (const s of systems || []) {
        if (!isObj(s) || s.deleted) continue;
        const byName = name.length >= 3 && textOf(s.customer).toLowerCase().includes(name);
        const byPhone = last7.length && phonesOf(s).some((p) => last7.some((d) => digits(p).endsWith(d)));
        if (!byName && !byPhone) continue;
        const theirs = normStreet(contactOf(s).addr1);
        if (street && theirs && street !== theirs) continue;
        out.push(s);
        if (out.length === 5) break;
      }
      return out;
    }

    // What was typed for a new customer, merged into the customer picked instead: contact, street,
    // city, state, ZIP and e-mail fill empty fields; a new phone fills an empty Office or Main slot
    // or goes first as Office; site, tax exempt, PO required, type and terms fill only when unset.
    // Changes `sys`; gives {added, kept} (lists of words for the toasts).
    function keepTyped(sys, cust) {
      const added = [];
      const kept = [];
      if (!isObj(cust)) return { added, kept };
      if (!isObj(sys.sigCard)) sys.sigCard = {};
      if (!isObj(sys.sigCard.contact)) sys.sigCard.contact = {};
      const c = sys.sigCard.contact;
      const fields = [["contact", "name", "contact"], ["addr1", "addr1", "street"], ["city", "city", "city"],
        ["state", "state", "state"], ["zip", "zip", "ZIP"], ["email", "email", "e-mail"]];
      for (const [from, to, word] of fields) {
        let v = textOf(cust[from]).trim();
        if (from === "state") v = v.toUpperCase();
        if (!v) continue;
        const had = textOf(c[to]).trim();
        if (!had) {
          c[to] = v;
          added.push(word);
        } else if (had.toLowerCase() !== v.toLowerCase() && !(from === "addr1" && normStreet(had) === normStreet(v))) kept.push(word);
      }
      const known = phonesOf(sys).map(digits);
      let phoneAdded = false;
      for (const p of typedPhones(cust)) {
        const d = digits(p.num);
        if (known.some((k) => k === d || (d.length >= 7 && k.endsWith(d.slice(-7))))) continue;
        if (!Array.isArray(c.phones)) c.phones = [];
        const slot = c.phones.find((x) => isObj(x) && !digits(x.num) && (x.type === "Office" || x.type === "Main"));
        if (slot) slot.num = p.num;
        else if (!textOf(c.phone).trim() && !c.phones.length) c.phone = p.num;
        else c.phones.unshift({ type: "Office", num: p.num });
        known.push(d);
        phoneAdded = true;
      }
      if (phoneAdded) added.push("phone number");
      const unset = (k) => sys[k] === undefined || sys[k] === null || sys[k] === "";
      if (textOf(cust.site).trim() && unset("site")) {
        sys.site = textOf(cust.site).trim();
        added.push("site");
      }
      if (cust.taxExempt === true && unset("taxExempt")) {
        sys.taxExempt = true;
        added.push("tax exempt");
      }
      if (cust.poRequired === true && unset("poRequired")) {
        sys.poRequired = true;
        added.push("PO required");
      }
      if (CUST_TYPES.includes(cust.custType) && unset("custType")) {
        sys.custType = cust.custType;
        added.push("customer type");
      }
      if (textOf(cust.terms) && unset("terms")) {
        sys.terms = textOf(cust.terms);
        added.push("terms");
      }
      return { added, kept };
    }

    const listWords = (l) => (l.length < 2 ? l.join("") : l.slice(0, -1).join(", ") + " and " + l[l.length - 1]);
    function keepTypedToasts(customer, res) {
      const out = [];
      if (res.added.length) out.push("Added the " + listWords(res.added) + " you typed to " + customer + "'s customer record.");
      if (res.kept.length) {
        out.push("Kept the " + listWords(res.kept) + " already on file for " + customer +
          " (different from what you typed) - change it on Signature cards & documents if it's wrong.");
      }
      return out;
    }

    // The customer look-up of the call screen: matching Bill To companies as groups with their
    // sites, then "Other matches", at most `max` customers in all, and always the new-customer row.
    // Rows: {kind: "bt", group}, {kind: "sys", sys, inGroup}, {kind: "other"}, {kind: "new", text}.
    function lookResults(systems, text, search, max) {
      const cap = max || 30;
      const typed = textOf(text).trim();
      const rows = [];
      if (typed) {
        const found = search(systems, typed).rows;
        const groups = found.filter((r) => r.kind === "bt").map((r) => r.group);
        const inGroups = new Set();
        let n = 0;
        for (const g of groups) {
          if (n >= cap) break;
          rows.push({ kind: "bt", group: g });
          for (const s of g.sites) {
            if (n >= cap) break;
            rows.push({ kind: "sys", sys: s, inGroup: true });
            inGroups.add(s);
            n++;
          }
        }
        const rest = found.filter((r) => r.kind === "sys" && !inGroups.has(r.sys));
        if (rest.length && n < cap) {
          if (groups.length) rows.push({ kind: "other" });
          for (const r of rest) {
            if (n >= cap) break;
            rows.push({ kind: "sys", sys: r.sys, inGroup: false });
            n++;
          }
        }
      }
      rows.push({ kind: "new", text: typed });
      return rows;
    }

    // The signature card that counts for a site: a job site on a shared master key system uses
    // the master's.
    function cardOf(sys, systems) {
      let s = sys;
      if (s && textOf(s.keySys) && s.keySys !== s.id) s = (systems || []).find((x) => x && x.id === sys.keySys) || sys;
      return s && isObj(s.sigCard) ? s.sigCard : {};
    }
    const restricted = (sys, systems) => !!sys && cardOf(sys, systems).notRequired !== true;

    const keptKeyRows = (keys) => (Array.isArray(keys) ? keys : []).filter((k) => isObj(k) && (normSymbol(k.symbol) || textOf(k.note).trim()));

    // The checks before a save, in order; "" when the call may be saved. ctx: {sys (the customer
    // on file or null), systems, isNew, send ("tech", "shop" or ""), symbols (the set of the
    // system's key symbols, or null when its keys can't be listed), shop (the key shop's shorter
    // sentences)}.
    function validDraft(d, ctx) {
      const sys = ctx.sys;
      const cust = isObj(d.cust) ? d.cust : {};
      const newCust = !sys && d.newCust === true;
      const custName = sys ? textOf(sys.customer).trim() : textOf(cust.name).trim();
      if (!sys && !(newCust && textOf(cust.name).trim())) return "Pick the customer (or enter a new customer's name).";
      if (!textOf(d.caller && d.caller.name).trim()) return "Enter the caller's name.";
      if (!textOf(d.type)) return "Select the call type under Call details.";
      if (newCust && !CUST_TYPES.includes(cust.custType)) {
        return "Pick the customer type for the new customer - Commercial, Residential or Government.";
      }
      if (sys && ctx.isNew && !CUST_TYPES.includes(sys.custType)) {
        return "Pick " + custName + "'s customer type (Commercial, Residential or Government) - right under the customer." + (ctx.shop ? "" : " Every work order for them counts as that type.");
      }
      if (newCust && cust.thirdParty === true && !textOf(cust.bt_name).trim()) return "Enter the Bill to company for this third-party customer.";
      const poReq = sys ? sys.poRequired === true : cust.poRequired === true;
      if (ctx.isNew && poReq && !textOf(d.po).trim()) {
        return (custName || "This customer") + " requires a PO #. Enter it in PO / job # under Call details before saving the work order.";
      }
      if (isKeyOrder(d.type)) {
        const rows = keptKeyRows(d.keys);
        if (!rows.length) return "Add at least one key to the order.";
        const restrictedNow = sys ? restricted(sys, ctx.systems) : newCust && cust.sigNeed === true;
        if (ctx.isNew && restrictedNow && d.verified !== true) {
          return "Restricted system: verify the caller's identity (ID / authorization) and tick \"Caller's identity verified\"" + (ctx.shop ? "" : " under Caller") + " before placing the key order.";
        }
        if (ctx.symbols) {
          const bad = [...new Set(rows.map((k) => normSymbol(k.symbol)).filter((s) => s && !ctx.symbols.has(s)))];
          if (bad.length) return "Not keys in this system: " + bad.join(", ") + ". Check the symbol on the customer's key.";
        }
      }
      if (ctx.send === "tech" && !textOf(d.tech).trim()) return "Pick the technician to send this call to.";
      return "";
    }

    // The number of a call saved without the office program: the one after the newest of this
    // year in the loaded orders, year "-" serial from 1000.
    function nextLocalNo(orders, year) {
      const yy = String(year).slice(-2);
      let top = 999;
      for (const o of orders || []) {
        const m = /^(\d{2})-(\d+)$/.exec(textOf(o && o.no));
        if (m && m[1] === yy) top = Math.max(top, Number(m[2]));
      }
      return yy + "-" + (top + 1);
    }

    // The question before a new work order for a customer with past-due invoices (rows of the
    // receivables answer; balances in cents), or "" when none is past due.
    function pastDueQuestion(customer, rows, money) {
      const due = (Array.isArray(rows) ? rows : []).filter((r) => isObj(r) && r.pastDue === true);
      if (!due.length) return "";
      const owed = due.reduce((n, r) => n + (Number(r.balance) || 0), 0);
      const lines = due.slice(0, 8).map((r) => "   Invoice " + textOf(r.invoiceNo) + "  \u00b7  " + textOf(r.date) + "  \u00b7  " +
        textOf(r.days) + " days  \u00b7  " + money(r.balance));
      return "\u26a0 " + customer + " has " + due.length + " past due invoice" + (due.length === 1 ? "" : "s") + " - " + money(owed) +
        " owed:\n\n" + lines.join("\n") + (due.length > 8 ? "\n   \u2026 and " + (due.length - 8) + " more" : "") +
        "\n\nTake this work order anyway?";
    }

    // The key shop as a work order's technician (the call screen's choice of the key shop).
    const KEY_SHOP = "\u{1F511} shop";
    // "key shop" in any letter case, blanks and hyphens aside (as the technician list reads it).
    // Asked for every order of every board section on each redraw, of a few names: each is read once.
    const shopNames = new Map();
    const isShopName = (t) => {
      const s = textOf(t);
      let v = shopNames.get(s);
      if (v === undefined) {
        v = s.replace(/[\s-]+/g, "").toLowerCase() === "keyshop";
        if (shopNames.size >= 500) shopNames.clear();
        shopNames.set(s, v);
      }
      return v;
    };

    // Whether the order is with the key shop: the board's sections, the call's sends and the
    // ticket read this one rule.
    function withKeyShop(d) {
      const tech = textOf(d && d.tech).trim();
      if (tech === KEY_SHOP || isShopName(tech)) return true;
      if (tech) return false;
      if (d.bitwell === true) return true;
      return d.bitwell === undefined && ["sent", "progress", "ready"].includes(textOf(d.status));
    }

    // The sends the screen offers: to the key shop for an order with it whose status is new,
    // scheduled or hold; to the technician for an order with one that is neither closed nor with
    // the technician already (dispatched, on the way, on site), "back" for a held order. Gives
    // {shop (true or false), tech (the button's words or "")}.
    function sendOffers(d) {
      const status = textOf(d.status) || "new";
      const shop = withKeyShop(d) && ["new", "scheduled", "hold"].includes(status);
      const hasTech = !withKeyShop(d) && !!textOf(d.tech).trim();
      const sendable = !["done", "cancel", "dispatched", "enroute", "onsite"].includes(status);
      const tech = hasTech && sendable ? (status === "hold" ? "Save & send back to technician" : "Save & send to technician") : "";
      return { shop, tech };
    }

    // The technicians of an order: the lead and the others, each once, no blanks.
    function techsOf(d) {
      const out = [];
      for (const t of [d.tech, ...(Array.isArray(d.moreTechs) ? d.moreTechs : [])]) {
        const n = textOf(t).trim();
        if (n && !out.some((x) => x.toLowerCase() === n.toLowerCase())) out.push(n);
      }
      return out;
    }
    const techWords = (list) => listWords(list);

    // Status and history of a new call. send: "tech", "shop" or ""; taken: the note of the
    // taking ("Call taken" unless given).
    function newCallHistory(d, send, at, by, taken) {
      const took = taken || "Call taken";
      const techs = techsOf(d);
      const e = (status, note) => ({ at, by, status, note });
      let status = d.status || "new";
      const hist = [];
      if (send === "tech") {
        status = "dispatched";
        hist.push(e("new", took), e("dispatched", "Sent to " + techWords(techs)));
      } else if (send === "shop") {
        status = "sent";
        hist.push(e("sent", took));
      } else if (techs.length > 1) {
        status = "new";
        hist.push(e("new", "Assigned to " + techWords(techs)));
      } else hist.push(e(status, took));
      if (d.quoteWait === true) hist.push(e(status, "On Quotes - waiting to hear back on the quote"));
      return { status, history: hist };
    }

    // A work order saved over its stored copy: what the phones and the invoice screens keep
    // (history, trips, invoice, removed documents) stays as stored, documents are merged, and the
    // status changes only when this screen changed it. `base` is the status the order had when
    // opened. Gives the order to save.
    function mergeSaved(mine, stored, base, extra, at, by) {
      const out = JSON.parse(JSON.stringify(mine));
      const st = isObj(stored) ? stored : {};
      for (const k of ["history", "trips", "invoice", "docsRemoved"]) {
        if (st[k] === undefined) delete out[k];
        else out[k] = JSON.parse(JSON.stringify(st[k]));
      }
      const ids = new Set();
      const docs = [];
      for (const doc of [...(Array.isArray(st.docs) ? st.docs : []), ...(Array.isArray(mine.docs) ? mine.docs : [])]) {
        const id = isObj(doc) ? textOf(doc.id) : "";
        if (!id || ids.has(id)) continue;
        ids.add(id);
        docs.push(doc);
      }
      const removed = new Set((Array.isArray(out.docsRemoved) ? out.docsRemoved : []).map((r) => isObj(r) && textOf(r.id)));
      if (docs.length || st.docs !== undefined) out.docs = docs.filter((doc) => !removed.has(doc.id));
      const changedHere = textOf(mine.status) !== textOf(base);
      out.status = changedHere ? mine.status : st.status !== undefined ? st.status : mine.status;
      if (!Array.isArray(out.history)) out.history = [];
      for (const note of extra || []) out.history.push({ at, by, status: out.status, note });
      return out;
    }

    // The notes an existing order's save adds to its history: a send, a move onto Quotes, a
    // change of technicians.
    function changeNotes(before, mine, send) {
      const notes = [];
      const was = techsOf(before || {});
      const now = techsOf(mine);
      if (send === "tech") notes.push("Sent to " + techWords(now));
      if (mine.quoteWait === true && !(before && before.quoteWait === true)) notes.push("Moved to Quotes - waiting to hear back on the quote");
      if (send !== "tech" && was.join("\n").toLowerCase() !== now.join("\n").toLowerCase()) {
        notes.push(now.length ? "Assigned to " + techWords(now) : "Unassigned");
      }
      return notes;
    }

    // A new customer typed on a call as a key-system record. opts: {id, now (ISO text), by, order
    // (number or ""), callType, btId (the Bill To id of the company, for a bill-to customer)}.
    function systemFromCall(cust, opts) {
      const c = isObj(cust) ? cust : {};
      const t = (k) => textOf(c[k]).trim();
      const third = c.thirdParty === true;
      const sys = {
        id: opts.id, customer: t("name"), site: t("site"), custType: textOf(c.custType), taxExempt: c.taxExempt === true,
        poRequired: c.poRequired === true, thirdParty: third,
      };
      if (t("terms") && t("terms") !== "due" && !third) sys.terms = t("terms");
      if (third) {
        const billTo = {};
        for (const [k, v] of Object.entries(c)) if (k.startsWith("bt_") && k !== "bt_id" && textOf(v).trim()) billTo[k.slice(3)] = textOf(v).trim();
        sys.billTo = billTo;
        if (opts.btId) sys.billToId = opts.btId;
      }
      Object.assign(sys, {
        platform: opts.unsetPlatform || "", cfg: {}, keyNames: {}, doors: [], issues: [], locked: false,
        created: opts.now, updated: opts.now, keySetup: c.keySetup === "none" || c.keySetup === "pending" ? c.keySetup : needsKeySetup(opts.callType) ? "pending" : "none",
        fromZuriredu: { at: opts.now, by: opts.by, order: textOf(opts.order), callType: textOf(opts.callType), platformKnown: false },
      });
      if (t("regNo")) sys.regNo = t("regNo").slice(0, 40);
      const contact = { name: t("contact"), addr1: t("addr1"), city: t("city"), state: t("state").toUpperCase(), zip: t("zip"),
        email: t("email"), phones: typedPhones(c) };
      sys.sigCard = { contact };
      if (c.sigNeed !== true) sys.sigCard.notRequired = true;
      if (t("custNotes")) sys.custNotes = t("custNotes");
      return sys;
    }

    // The keys of a customer's key system (a job site's are its master's), generated by the
    // masterkeying engine E from the record's keying set-up: {master, keys} or {master, keys: null}
    // while the key shop hasn't finished setting them up. Keys carry symbol, levelName and parent.
    function sysKeys(sys, systems, specs, E) {
      if (!sys) return { master: null, keys: null };
      const master = textOf(sys.keySys) && sys.keySys !== sys.id ? (systems || []).find((s) => s && s.id === sys.keySys) || sys : sys;
      if (master.keySetup === "pending" || master.keySetup === "none" || !E) return { master, keys: null };
      const spec = (specs || E.defaultSpecs())[master.platform];
      if (!spec) return { master, keys: null };
      const cfg = isObj(master.cfg) ? master.cfg : {};
      try {
        const res = master.mode === "manual" ? E.generateManual(master.manualKeys || [], cfg, E.effSpec(spec, cfg)) : E.generate(cfg, spec);
        if (!res || (res.errors || []).length || !(res.keys || []).length) return { master, keys: null };
        return { master, keys: res.keys };
      } catch (e) {
        return { master, keys: null };
      }
    }

    // Whether dispatch may add or change a record's registration number: while its keys are
    // pending or no number is on file, on a record that is neither customer-only nor a job site
    // of another key system.
    function regNoEditable(sys) {
      if (!isObj(sys) || sys.keySetup === "none" || textOf(sys.keySys)) return false;
      return sys.keySetup === "pending" || !textOf(sys.regNo).trim();
    }

    // Authorized names typed one per line or separated by ";".
    const splitNames = (text) => textOf(text).split(/[\n;]/).map((s) => s.trim()).filter(Boolean);

    // A document's id: the record id lower-cased with only letters and digits, cut to 40 and
    // padded with "0" to 6, "-d" and a random lower-case text.
    function docId(recordId, rand) {
      const base = textOf(recordId).toLowerCase().replace(/[^a-z0-9]/g, "").slice(0, 40).padEnd(6, "0");
      return base + "-d" + rand;
    }

    const DOC_TYPES = ["Authorization letter", "Deed / proof of ownership", "Transfer of ownership", "Purchase order",
      "Tax exempt form", "Other"];
    const DOC_EXTS = ["pdf", "jpg", "jpeg", "png", "gif", "tif", "tiff", "heic", "bmp", "webp", "doc", "docx", "xls", "xlsx",
      "rtf", "txt", "msg", "eml"];
    const DOC_SHOWN = ["pdf", "jpg", "jpeg", "png", "gif", "bmp", "webp", "txt"];
    const DOC_MAX = 100 * 1024 * 1024;
    // Why a file can't be attached, or "" when it can. file: {name, size}.
    function docRefusal(file) {
      const name = textOf(file && file.name);
      const m = /\.([^./\\]+)$/.exec(name);
      const ext = m ? m[1].toLowerCase() : "";
      if (!DOC_EXTS.includes(ext)) return name + ": this file type can't be attached (use PDF, Word, Excel, a picture or an email file)";
      if (Number(file.size) > DOC_MAX) return name + " is larger than 100 MB";
      return "";
    }

    return {
      CALL_TYPES, KEY_DUP, KEY_NEW, DELIVERY, CUST_TYPES, PRIORITIES, PHONE_TYPES, OPEN_STATUSES, DOC_TYPES, DOC_EXTS, DOC_SHOWN,
      DOC_MAX, pastDueQuestion, isKeyOrder, needsKeySetup, typeShown, deliveryShown, normSymbol, looksLikePhone, normStreet, alreadyOnFile,
      keepTyped, keepTypedToasts, lookResults, cardOf, restricted, keptKeyRows, validDraft, nextLocalNo, techsOf, listWords,
      KEY_SHOP, isShopName, withKeyShop, sendOffers, newCallHistory, mergeSaved, changeNotes, systemFromCall, splitNames, sysKeys, regNoEditable, docId, docRefusal, phonesOf, contactOf,
    };
  })();

if (typeof module !== "undefined") module.exports = WCR;
