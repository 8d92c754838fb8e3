// Settings > Email messages: the shop's own subject and message for each kind of document e-mail
// (zuriredu/emailtext.json through /api/emailtext), with fill-in buttons and a live example, and
// the invoice reminder settings kept in the same document. The texts are filled by MailText
// (mailtext.js), the same rules as the mail sender's.

// In node (the tests) the kit comes by require; in the page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../../shared/webui/kit.js"));

const ETX_TTL_MS = 30000;
const ETX_TRIES = 3;
const ETX_EVERY = [[1, "day"], [2, "2 days"], [3, "3 days"], [7, "week"], [14, "2 weeks"], [30, "month"]];
const ETX_FOR = [[7, "7 days"], [14, "14 days"], [21, "21 days"], [30, "30 days"], [60, "60 days"], [90, "90 days"],
  [180, "180 days"], [365, "365 days"], [0, "as long as the invoice is unpaid"]];

// Each kind: its chip (none for the reminder, reached from the invoice kind), its name in the
// saved message, its plural in the back-to-standard question, when it is sent, and its fill-ins.
const ETX_KINDS = [
  { kind: "quote", chip: "\u{1F4DD} Quotes", name: "quote", plural: "quotes", when: "Sent with a quote, with the quote's PDF attached.",
    fills: ["first name", "customer", "quote #", "quote name", "title", "total", "valid until", "how to accept", "note", "company", "signature"] },
  { kind: "invoice", chip: "\u{1F9FE} Invoices", name: "invoice", plural: "invoices", when: "Sent with an invoice, with the invoice's PDF attached.",
    fills: ["first name", "customer", "invoice #", "invoice title", "invoice words", "total", "work order #", "PO #", "paid note", "note", "company", "signature"] },
  { kind: "po", chip: "\u{1F4E6} Purchase orders", name: "purchase order", plural: "purchase orders", when: "Sent to the vendor with a purchase order.",
    fills: ["first name", "vendor", "PO #", "parts", "needed by", "needed by note", "notes", "account #", "company", "signature"] },
  { kind: "maint", chip: "\u{1F4CB} Maintenance reports", name: "maintenance report", plural: "maintenance reports",
    when: "Sent with the maintenance report of a government work order.",
    fills: ["first name", "customer", "invoice #", "work order #", "PO #", "date", "technician", "locks", "company", "signature"] },
  { kind: "survey", chip: "\u{1F6AA} Surveys", name: "survey", plural: "surveys", when: "Sent with a door and lock survey report.",
    fills: ["first name", "customer", "survey name", "survey name note", "date", "technician", "doors", "company", "signature"] },
  { kind: "reminder", chip: "", name: "invoice reminder", plural: "reminders",
    when: "Sent on its own while an e-mailed invoice stays unpaid, with a copy of the invoice attached.",
    fills: ["first name", "customer", "invoice #", "balance", "total", "invoice date", "sent date", "days", "work order #", "PO #", "pay note", "company", "signature"] },
];

// What each fill-in holds, and the made-up value the example shows.
const ETX_FILLS = {
  "first name": ["The first name of the person the e-mail goes to", "Pat"],
  customer: ["The customer's name", "Maple Street Dental"],
  vendor: ["The vendor's name", "Lockwood Supply"],
  "quote #": ["The quote number", "Q-26-0142"],
  "quote name": ["The quote's own name, when it has one", "Front office"],
  title: ["The quote's title", "Rekey 12 doors"],
  total: ["The total", "$1,240.00"],
  "valid until": ["The day the quote runs out", "January 31, 2027"],
  "how to accept": ["How the customer accepts the quote", "Reply to this email or call us to go ahead."],
  note: ["The note typed when sending", ""],
  notes: ["The purchase order's notes", ""],
  "invoice #": ["The invoice number", "10432"],
  "invoice title": ["Invoice, or Paid invoice once it is paid", "Invoice"],
  "invoice words": ["invoice, or paid invoice once it is paid", "invoice"],
  "work order #": ["The work order number", "5120"],
  "PO #": ["The purchase order number", "PO-2231"],
  "paid note": ["A line saying the invoice is paid, when it is", ""],
  parts: ["What is ordered", "6 SFIC cores"],
  "needed by": ["The day the parts are needed", "January 5"],
  "needed by note": ["A sentence with the day the parts are needed", "We need them by January 5."],
  "account #": ["The shop's account number with the vendor", "A-1187"],
  date: ["The day of the work", "December 18, 2026"],
  technician: ["The technician's name", "Sam"],
  locks: ["How many locks the report covers", "12 locks"],
  "survey name": ["The survey's name", "Main building"],
  "survey name note": ["The survey's name as a short addition, when it has one", " for the Main building"],
  doors: ["How many doors the survey covers", "14 doors"],
  balance: ["What is still owed", "$480.00"],
  "invoice date": ["The invoice's date", "November 2, 2026"],
  "sent date": ["The day the invoice was e-mailed", "November 3, 2026"],
  days: ["Days since the invoice was e-mailed", "45"],
  "pay note": ["How to pay online, when there is a pay link", "You can pay online here: https://pay.example.com/i/10432"],
  company: ["The company's name (Settings > Company Info)", ""],
  signature: ["The sign-off: company name, phone and the sender's e-mail", ""],
};

function etxKind(kind) {
  return ETX_KINDS.find((k) => k.kind === kind) || ETX_KINDS[0];
}

// The {subject, body} to store for a kind: each empty when it is the standard text.
function etxEntry(kind, subject, body) {
  const std = MailText.mailDefault(kind);
  const same = (a, b) => String(a).trim() === String(b).trim();
  return { subject: same(subject, std.subject) ? "" : subject, body: same(body, std.body) ? "" : body };
}

// The reminder settings after a change: `since` and `by` stay while reminders stay on, are set to
// now and who when they are turned on, and are cleared when they are turned off.
function etxReminders(old, want, now, who) {
  const o = old !== null && typeof old === "object" && !Array.isArray(old) ? old : {};
  const text = (v) => (typeof v === "string" ? v : "");
  const on = !!want.on;
  const stays = on && o.on === true;
  return { on, every: want.every, for: want.for, since: on ? (stays ? text(o.since) : now) : "", by: on ? (stays ? text(o.by) : who) : "" };
}

if (typeof module !== "undefined") module.exports = { etxEntry, etxReminders, ETX_KINDS, ETX_FILLS };

if (typeof document !== "undefined") {
  // The texts document as last loaded or saved, its revision and when; the company profile for
  // the example; the last message per card.
  const ETX = { doc: null, rev: "", at: 0, company: null, kind: "quote", msg: {}, loading: null, failed: "" };

  SETTINGS_PAGES.push({ key: "emailtext", label: "Email messages", icon: "\u2709\uFE0F", section: "", show: () => hasServer,
    draw: (el) => shell.drawEmailTexts(el) });

  const onPage = () => ui.tab === "settings" && ui.settingsPage === "emailtext";

  Object.assign(shell, {
    // The shop's texts, asked again when the copy is older than 30 seconds or when forced.
    loadMailTexts(force) {
      if (!force && ETX.doc && Date.now() - ETX.at < ETX_TTL_MS) return Promise.resolve(ETX.doc);
      if (ETX.loading) return ETX.loading;
      ETX.loading = (async () => {
        try {
          const res = await api("/api/emailtext");
          const j = res.ok ? await res.clone().json().catch(() => null) : null;
          if (j && typeof j.rev === "string") Object.assign(ETX, { doc: j.data, rev: j.rev, at: Date.now(), failed: "" });
          else ETX.failed = await errText(res);
          if (!ETX.company) {
            const c = await api("/api/company").then((r) => (r.ok ? r.json() : null)).catch(() => null);
            ETX.company = c && isObj(c.data) ? c.data : {};
          }
        } finally {
          ETX.loading = null;
        }
        return ETX.doc;
      })();
      return ETX.loading;
    },

    // Saves the whole document with one change applied; a refusal because another computer saved
    // first takes that document and its revision and applies the change again, three tries in all.
    async saveMailTexts(apply) {
      let doc = ETX.doc;
      let rev = ETX.rev;
      for (let i = 0; i < ETX_TRIES; i++) {
        const next = isObj(doc) ? JSON.parse(JSON.stringify(doc)) : {};
        apply(next);
        next.updated = new Date().toISOString();
        next.by = myName();
        let res;
        try {
          res = await api("/api/emailtext", { method: "PUT", body: { rev, data: next } });
        } catch (e) {
          return { ok: false, error: "No connection to the office PC." };
        }
        if (res.ok) {
          const j = await res.json().catch(() => ({}));
          Object.assign(ETX, { doc: next, rev: typeof j.rev === "string" ? j.rev : "", at: Date.now() });
          return { ok: true };
        }
        const text = await res.text().catch(() => "");
        let j = null;
        try {
          j = JSON.parse(text);
        } catch (e) {
          /* plain text */
        }
        if (res.status === 409 && j && typeof j.rev === "string" && "data" in j && !j.error) {
          Object.assign(ETX, { doc: j.data, rev: j.rev, at: Date.now() });
          doc = j.data;
          rev = j.rev;
          continue;
        }
        return { ok: false, error: (j && typeof j.error === "string" && j.error) || text.trim() || "HTTP " + res.status };
      }
      return { ok: false, error: "it was changed on another computer at the same time. Try again." };
    },

    async saveKind(kind, subject, body) {
      const k = etxKind(kind);
      const r = await shell.saveMailTexts((doc) => { doc[kind] = etxEntry(kind, subject, body); });
      ETX.msg[kind] = r.ok ? ["Saved - the next " + k.name + " email uses it.", ""] : ["The email message was not saved: " + r.error, "bad"];
      if (onPage()) renderKeepFocus();
      return r.ok;
    },

    async saveReminders(want) {
      const now = new Date().toISOString();
      const who = myName();
      const r = await shell.saveMailTexts((doc) => { doc.reminders = etxReminders(doc.reminders, want, now, who); });
      ETX.msg.reminders = r.ok ? [want.on ? "\u{1F4BE} Saved - reminders are on." : "\u{1F4BE} Saved - reminders are off.", ""] : ["Not saved: " + r.error, "bad"];
      if (onPage()) renderKeepFocus();
    },

    drawEmailTexts(el) {
      const edit = can("company", "edit");
      if (!edit) el.appendChild(shell.viewOnly("Settings > Email messages"));
      if (ETX.failed && !ETX.at) {
        el.appendChild(h("div", { class: "card" }, h("p", { class: "msgline bad" }, "The email messages couldn't be loaded: " + ETX.failed),
          h("button", { type: "button", class: "btn", onclick: () => { ETX.failed = ""; renderKeepFocus(); } }, "Try again")));
        return;
      }
      if (!ETX.at) {
        el.appendChild(h("div", { class: "card" }, h("p", { class: "muted" }, "Loading the email messages\u2026")));
        shell.loadMailTexts(false).then(() => { if (onPage()) renderKeepFocus(); }, () => {});
        return;
      }
      const doc = ETX.doc;
      const k = etxKind(ETX.kind);
      const active = k.kind === "reminder" ? "invoice" : k.kind;
      el.appendChild(h("div", { class: "card" }, h("h3", {}, "\u2709\uFE0F Email messages"),
        h("p", { class: "muted" }, "The subject and message each kind of email starts with. Words in {braces} are filled in when the email is made; a fill-in with nothing to fill goes away with its brackets and dashes."),
        h("div", { class: "row", id: "etxChips", role: "tablist" }, ...ETX_KINDS.filter((x) => x.chip).map((x) =>
          h("button", { type: "button", class: "btn" + (x.kind === active ? " primary" : ""), "data-kind": x.kind, role: "tab",
            "aria-selected": x.kind === active ? "true" : "false",
            onclick: () => { ETX.kind = x.kind; renderKeepFocus(); } },
          x.chip, MailText.hasOwn(doc, x.kind) ? h("span", { class: "pill" }, "yours") : null)))));
      el.appendChild(shell.kindCard(k, doc, edit));
      if (k.kind === "invoice" || k.kind === "reminder") el.appendChild(shell.remindersCard(doc, edit));
    },

    kindCard(k, doc, edit) {
      const t = MailText.chosenText(doc, k.kind);
      const own = MailText.hasOwn(doc, k.kind);
      const subject = h("input", { id: "etxSubject", type: "text", value: t.subject, disabled: !edit, spellcheck: "true", style: { width: "100%" } });
      const body = h("textarea", { id: "etxBody", rows: 14, value: t.body, disabled: !edit, style: { width: "100%" } });
      const exSubject = h("div", { id: "etxExSubject" });
      const exBody = h("div", { id: "etxExBody", class: "pre", style: { whiteSpace: "pre-wrap" } });
      const example = () => {
        const profile = ETX.company || {};
        const values = {};
        for (const [name, [, sample]] of Object.entries(ETX_FILLS)) values[name] = sample;
        values.company = MailText.mailSignature(profile, "").split("\n")[0];
        values.signature = MailText.mailSignature(profile, (WD_ME && WD_ME.email) || "");
        const filled = MailText.mailText({ [k.kind]: { subject: subject.value, body: body.value } }, k.kind, values);
        exSubject.textContent = filled.subject;
        exBody.textContent = filled.body;
      };
      // The box and the place of its cursor that a fill-in button writes into.
      let target = body;
      const save = () => shell.saveKind(k.kind, subject.value, body.value);
      for (const box of [subject, body]) {
        box.addEventListener("focus", () => { target = box; });
        box.addEventListener("input", example);
        box.addEventListener("blur", () => { if (box.value !== box.defaultValue) save(); });
      }
      example();
      const msg = ETX.msg[k.kind];
      const card = h("div", { class: "card", id: "etxKind", "data-kind": k.kind },
        h("h3", {}, k.chip || "\u23F0 Invoice reminders"),
        k.kind === "reminder" ? h("p", {}, h("button", { type: "button", class: "btn", onclick: () => { ETX.kind = "invoice"; renderKeepFocus(); } }, "\u2190 Invoices")) : null,
        h("p", { class: "muted" }, k.when),
        h("label", {}, h("b", {}, "Subject"), subject),
        h("label", {}, h("b", {}, "Message"), body),
        own ? null : h("p", { class: "muted", id: "etxStandard" }, "Showing the standard message"),
        own && edit ? h("button", { type: "button", class: "btn", id: "etxBack", onclick: () => {
          if (!confirm("Go back to the standard subject and message for " + k.plural + "?")) return;
          shell.saveKind(k.kind, "", "");
        } }, "\u21BA Back to the standard message") : null,
        h("div", { class: "msgline" + (msg && msg[1] ? " " + msg[1] : ""), id: "etxMsg", role: "status" }, msg ? msg[0] : ""),
        edit ? h("div", { class: "row", id: "etxFills" }, ...k.fills.map((name) => h("button", { type: "button", class: "btn", "data-fill": name,
          // Keeps the cursor in its box.
          onmousedown: (e) => e.preventDefault(),
          onclick: () => {
            const box = target;
            const start = box.selectionStart ?? box.value.length;
            const end = box.selectionEnd ?? start;
            box.setRangeText("{" + name + "}", start, end, "end");
            example();
            save();
          } }, "{" + name + "}"))) : null,
        h("table", { class: "etxfills" }, h("tbody", {}, ...k.fills.map((name) => h("tr", {}, h("td", {}, h("code", {}, "{" + name + "}")),
          h("td", {}, (ETX_FILLS[name] || [""])[0]))))),
        h("h4", {}, "Example"),
        h("div", { class: "card" }, h("b", {}, "Subject: "), exSubject, exBody));
      return card;
    },

    remindersCard(doc, edit) {
      const r = isObj(doc) && isObj(doc.reminders) ? doc.reminders : {};
      const pick = (list, v, def) => (list.some(([n]) => n === v) ? v : def);
      const box = h("input", { type: "checkbox", id: "remOn", checked: r.on === true, disabled: !edit });
      const every = h("select", { id: "remEvery", disabled: !edit, "aria-label": "Every" }, ...ETX_EVERY.map(([n, label]) => h("option", { value: n }, label)));
      every.value = String(pick(ETX_EVERY, r.every, 7));
      const forDays = h("select", { id: "remFor", disabled: !edit, "aria-label": "For" }, ...ETX_FOR.map(([n, label]) => h("option", { value: n }, label)));
      forDays.value = String(pick(ETX_FOR, r.for, 90));
      const change = () => shell.saveReminders({ on: box.checked, every: Number(every.value), for: Number(forDays.value) });
      for (const c of [box, every, forDays]) c.addEventListener("change", change);
      const msg = ETX.msg.reminders;
      return h("div", { class: "card", id: "remCard" }, h("h3", {}, "\u23F0 Invoice reminders"),
        h("label", { class: "check" }, box, " Remind customers of e-mailed invoices that aren't paid"),
        h("p", {}, "Every ", every, " for ", forDays),
        r.on === true && typeof r.since === "string" && r.since ? h("p", { class: "muted" }, "On since " + fmtDT(r.since) + (typeof r.by === "string" && r.by ? " - turned on by " + r.by : "")) : null,
        h("div", { class: "msgline" + (msg && msg[1] ? " " + msg[1] : ""), id: "remMsg", role: "status" }, msg ? msg[0] : ""),
        h("p", {}, h("button", { type: "button", class: "btn", id: "remText", onclick: () => { ETX.kind = "reminder"; renderKeepFocus(); } },
          "\u270F\uFE0F The reminder email", MailText.hasOwn(doc, "reminder") ? h("span", { class: "pill" }, "yours") : null)));
    },
  });
}
