"use strict";
// The shop's e-mail texts in the office web apps (dispatch and key shop): the standard subject and
// body of each kind, the shop's own texts from /api/emailtext, the filling of {fill-ins} with the
// tidying of what empty values leave behind, and the sign-off. The mail sender on the server fills
// texts by the same rules; both are checked against one case file. Pure functions only: this file
// touches no page objects, so node loads it for its tests (with the kit's isObj, which a page loads
// first).
if (typeof module !== "undefined") Object.assign(globalThis, require("../webui/kit.js"));
(function (root) {
  const KINDS = ["quote", "invoice", "po", "maint", "reminder", "survey"];
  const DEFAULTS = {
    quote: {
      subject: "Quote {quote #} - {quote name} from {company}",
      body:
        "Hello {first name},\n\nAttached is quote {quote #} for {total} - {title}. It is good until {valid until}.\n\n" +
        "{note}\n\n{how to accept}\n\nThank you,\n{signature}",
    },
    invoice: {
      subject: "{invoice title} {invoice #} from {company}",
      body:
        "Hello {first name},\n\nAttached is {invoice words} {invoice #} for {total} for the work at {customer} (work " +
        "order #{work order #}).{paid note}\n\n{note}\n\nThank you for your business,\n{signature}",
    },
    po: {
      subject: "Purchase order {PO #} from {company} (account # {account #})",
      body:
        "Hello {first name},\n\nAttached is purchase order {PO #} for {parts}. {needed by note}\n\n{notes}\n\nPlease " +
        "reply with your order / confirmation number and reference PO {PO #} on the packing slip and invoice.\n\n" +
        "Thank you,\n{signature}",
    },
    maint: {
      subject: "Maintenance report - {customer} (invoice # {invoice #})",
      body:
        "Hello {first name},\n\nAttached is the maintenance report for the work done at {customer} on {date} (invoice " +
        "# {invoice #}). It covers {locks}.\n\nThank you,\n{signature}",
    },
    reminder: {
      subject: "Reminder: invoice {invoice #} from {company} - {balance} due",
      body:
        "Hello {first name},\n\nThis is a friendly reminder that invoice {invoice #} for {balance} for the work at " +
        "{customer} (work order #{work order #}) is still open. It was sent on {sent date}; a copy is attached.\n\n" +
        "{pay note}\n\nIf you've already paid, thank you - please disregard this reminder.\n\nThank you,\n" +
        "{signature}",
    },
    survey: {
      subject: "Door & lock survey - {customer} from {company}",
      body:
        "Hello {first name},\n\nAttached is the door & lock survey {technician} did at {customer} on {date} " +
        "({doors}){survey name note}. It shows what is on each door now and the hardware we recommend.\n\nPlease let " +
        "us know if you have any questions or would like a quote.\n\nThank you,\n{signature}",
    },
  };
  const DEFAULT_NAME = "Your Company Name";

  // The server's patterns count characters and take \s as [\t\n\f\r ], and "^"/"$" of a line
  // only at line feeds; written out here so that the browser's regular expressions agree.
  const PLACEHOLDER = /\{([^{}\n]{1,40})\}/gu;
  const TIDY = [
    [/\([^()\n]*#[\t\n\f\r ]*\)/gu, ""], // a number label whose number is empty
    [/\([\t\n\f\r ]*\)/gu, ""], // empty parentheses
    [/[ \t]+-[ \t]+(from\b)/gu, " $1"], // a dash left before "from"
    [/[ \t]+-[ \t]*([.,;:)])/gu, "$1"], // a dash left before punctuation
    [/[ \t]+-[ \t]*(?![^\n])/gu, ""], // a dash left at the end of a line
    [/[ \t]{2,}/gu, " "], // runs of blanks and tabs
    [/[ \t]+([.,;:)])/gu, "$1"], // blanks before punctuation
    [/\([\t\n\f\r ]+/gu, "("], // white space after "("
    [/(?<![^\n])[ \t]+|[ \t]+(?![^\n])/gu, ""], // blanks at the ends of every line
    [/\n{3,}/gu, "\n\n"], // at most one empty line in a row
  ];

  const own = (o, k) => o !== null && typeof o === "object" && Object.prototype.hasOwnProperty.call(o, k);
  const blank = (s) => typeof s !== "string" || s.trim() === "";

  function mailDefault(kind) {
    const d = own(DEFAULTS, kind) ? DEFAULTS[kind] : null;
    return { subject: d ? d.subject : "", body: d ? d.body : "" };
  }

  // Fills every {name} that has a value (a value is never scanned again), tidies, and ends the
  // text with exactly one line break.
  function fillMail(text, values) {
    const lower = new Map();
    for (const [k, v] of Object.entries(values || {})) {
      if (v !== undefined && v !== null) lower.set(k.toLowerCase(), String(v));
    }
    let out = String(text == null ? "" : text).replace(PLACEHOLDER, (whole, name) => {
      const key = name.trim().toLowerCase();
      return lower.has(key) ? lower.get(key) : whole;
    });
    for (const [re, to] of TIDY) out = out.replace(re, to);
    return out.trim() + "\n";
  }

  // Every run of white space as one blank, without blanks at either end: a subject line.
  function oneLine(text) {
    return String(text == null ? "" : text).split(/\s+/u).filter(Boolean).join(" ");
  }

  // The shop's own {subject, body} of a kind in the texts document, or null when it has none
  // or it can't be used.
  function ownText(doc, kind) {
    if (!isObj(doc) || !own(doc, kind) || !isObj(doc[kind])) return null;
    const t = { subject: "", body: "" };
    for (const k of ["subject", "body"]) {
      const v = doc[kind][k];
      if (v === undefined || v === null) continue;
      if (typeof v !== "string") return null;
      t[k] = v;
    }
    return t;
  }

  // True when the shop has its own subject or body for the kind.
  function hasOwn(doc, kind) {
    const t = ownText(doc, kind);
    return !!t && (!blank(t.subject) || !blank(t.body));
  }

  // The text to fill: the shop's own subject and body where not blank, else the standard ones.
  function chosenText(doc, kind) {
    const t = mailDefault(kind);
    const o = ownText(doc, kind);
    if (o && !blank(o.subject)) t.subject = o.subject;
    if (o && !blank(o.body)) t.body = o.body;
    return t;
  }

  // The kind's text from the texts document, filled; the subject on one line.
  function mailText(doc, kind, values) {
    const t = chosenText(doc, kind);
    return { subject: oneLine(fillMail(t.subject, values)), body: fillMail(t.body, values) };
  }

  // The sign-off: the company's name, its phone when set, then the given address or else the
  // company's own, one per line.
  function mailSignature(profile, email) {
    const text = (k) => (own(profile, k) && typeof profile[k] === "string" ? profile[k].trim() : "");
    const lines = [text("name") || DEFAULT_NAME];
    if (text("phone")) lines.push(text("phone"));
    const from = typeof email === "string" && email.trim() ? email.trim() : text("email");
    if (from) lines.push(from);
    return lines.join("\n");
  }

  const api = { KINDS, DEFAULT_NAME, mailDefault, fillMail, oneLine, ownText, hasOwn, chosenText, mailText, mailSignature };
  if (typeof module !== "undefined" && module.exports) module.exports = api;
  else root.MailText = api;
})(typeof window !== "undefined" ? window : globalThis);
