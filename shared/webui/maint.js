// The maintenance report screen of a work order, one file for the phone and the office app: a layer
// over the app with one card per lock, loaded from and saved to /api/maint, the GSA number taken
// from the list on file, and the PDF and the e-mail handed to the host's hooks (MR.open's options
// id, me, get, post, email, pdf, onSaved). The rules (start values, the e-mail texts, the single
// choices of kind and class, the send check) are plain functions, so node tests them.
// In node (the tests) the kit comes by require; in a page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("./kit.js"));
var MR =
  (typeof MR !== "undefined" && MR) ||
  (function () {
    "use strict";

    const ITEM_KEYS = ["mfr", "type", "serial", "location", "kind", "class", "problems", "maint"];
    const CLASS_WORDS = ["One", "Two", "Three", "Four", "Five", "Six"];
    const txt = (v) => (v === undefined || v === null ? "" : textOf(v));

    function blankItem() {
      const it = {};
      for (const k of ITEM_KEYS) it[k] = "";
      return it;
    }
    // A stored lock with every key as text.
    function fullItem(v) {
      const it = blankItem();
      if (isObj(v)) for (const k of ITEM_KEYS) it[k] = txt(v[k]);
      return it;
    }

    // A customer type of the order's own decides; else the key system's, or a call of the type
    // "Government".
    function govJob(o, sys) {
      if (!isObj(o)) return false;
      if (txt(o.custType).trim()) return txt(o.custType) === "Government";
      return (isObj(sys) && txt(sys.custType) === "Government") || txt(o.type) === "Government";
    }

    // The form as it opens, from the GET answer {report, info}.
    function startForm(ans, me) {
      const info = isObj(ans && ans.info) ? ans.info : {};
      const r = isObj(ans && ans.report) ? ans.report : null;
      const f = r
        ? { items: (Array.isArray(r.items) ? r.items : []).map(fullItem), tech: txt(r.tech), gsa: txt(r.gsa),
            org: txt(r.org) || txt(info.org), notes: txt(r.notes) }
        : { items: [], tech: txt(info.tech) || txt(me), gsa: txt(info.gsa), org: txt(info.org), notes: "" };
      if (!f.items.length) f.items.push(blankItem());
      return f;
    }

    const choicesOf = (info) => (isObj(info) && Array.isArray(info.emailChoices) ? info.emailChoices.filter(isObj) : []);

    // The e-mail fields as they open: the customer's address unless there are choices to make.
    function startMail(ans) {
      const info = isObj(ans && ans.info) ? ans.info : {};
      const mail = isObj(ans && ans.mail) ? ans.mail : {};
      return { to: choicesOf(info).length ? "" : txt(info.email), subject: txt(mail.subject), body: txt(mail.body) };
    }

    // An empty subject or message gets the plain wording.
    function fillMail(m, info, org) {
      const i = isObj(info) ? info : {};
      const inv = txt(i.invoiceNo);
      return {
        to: m.to,
        subject: m.subject || "Maintenance report - " + txt(i.customer) + (inv ? " - Invoice " + inv : " - Work order " + txt(i.orderNo)),
        body: m.body || "Hello,\n\nAttached is the maintenance report for the work we did" + (inv ? " (invoice " + inv + ")" : "") +
          ".\n\nThank you,\n" + (txt(org) || txt(i.org)),
      };
    }

    // Ticking a kind box sets the kind; unticking clears it; anything but a container loses its class.
    function setKind(it, kind, on) {
      it.kind = on ? kind : it.kind === kind ? "" : it.kind;
      if (it.kind !== "container") it.class = "";
      return it;
    }
    function setClass(it, digit, on) {
      it.class = on ? digit : it.class === digit ? "" : it.class;
      return it;
    }

    const lockTitle = (i, n) => (n === 1 ? "Lock" : "Lock " + (i + 1));

    // The device's long local date of a stored time; a plain day is that day.
    function longDate(s) {
      const t = txt(s).trim();
      if (!t) return "";
      const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
      const d = m ? new Date(+m[1], +m[2] - 1, +m[3]) : new Date(t);
      return isNaN(d) ? t : d.toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" });
    }

    function dateLine(info, saved) {
      const i = isObj(info) ? info : {};
      if (txt(i.invoiceDate).trim()) return longDate(i.invoiceDate) + " (the invoice date)";
      return "from the invoice date - there's no invoice on this work order yet" +
        (isObj(saved) && txt(saved.updated) ? " (until then: " + longDate(saved.updated) + ")" : "");
    }

    // What stops a send, or "".
    function sendCheck(changed, to, hasChoices) {
      if (changed) return "Save the report first - then send it.";
      if (!txt(to).trim()) return hasChoices ? "Pick who gets it - Bill to, Job site or Both." : "Type the customer's email address.";
      return "";
    }

    // The number on file for a name, from /api/gsa's list (keyed by the lower-case trimmed name).
    function gsaFor(list, name) {
      const e = isObj(list) ? list[txt(name).trim().toLowerCase()] : null;
      return isObj(e) ? txt(e.gsa).trim() : "";
    }

    function emailedLine(e) {
      return "Emailed to " + txt(e.to) + " \u00b7 " + longDate(e.at) + (txt(e.by).trim() ? " \u00b7 " + txt(e.by) : "");
    }

    // ---- the screen ----
    const STYLE =
      ".mrlayer{position:fixed;inset:0;z-index:48;background:rgba(0,0,0,.45);overflow:auto;-webkit-overflow-scrolling:touch}" +
      ".mrbox{background:#fff;color:#1a1a1a;max-width:820px;margin:16px auto;padding:14px 16px;border-radius:10px;box-shadow:0 4px 24px rgba(0,0,0,.3)}" +
      ".mrbox h2{display:flex;justify-content:space-between;align-items:center;margin:0 0 4px}" +
      ".mrhead{margin:0 0 10px;color:#444}.mrlock{border:1px solid #c8c8c8;border-radius:8px;padding:10px;margin:10px 0}" +
      ".mrlock h3{display:flex;justify-content:space-between;align-items:center;margin:0 0 6px}" +
      ".mrgrid{display:grid;grid-template-columns:1fr 1fr;gap:8px}@media (max-width:600px){.mrgrid{grid-template-columns:1fr}}" +
      ".mrbox label.mrf{display:block;margin:6px 0}.mrbox label.mrf span{display:block;font-weight:600}" +
      ".mrbox input[type=text],.mrbox input[type=email],.mrbox textarea{width:100%;box-sizing:border-box;font:inherit;padding:6px}" +
      ".mrchecks{display:flex;flex-wrap:wrap;gap:14px;margin:6px 0}.mrclass{border:1px solid #d8d8d8;border-radius:6px;padding:6px 10px;margin:6px 0}" +
      ".mrmsg.ok{color:#0a6b2d}.mrmsg.bad{color:#a4161a}.mrbtns{display:flex;flex-wrap:wrap;gap:8px;margin:10px 0}" +
      ".mrbtns button,.mrbox button{font:inherit;padding:7px 12px;border-radius:6px;border:1px solid #888;background:#f4f4f4;color:#1a1a1a;cursor:pointer}" +
      ".mrbox button.on{background:#dbe9ff;border-color:#2458b3}.mrbox small{display:block;color:#444}.mrmail{border-top:1px solid #ddd;margin-top:8px;padding-top:8px}";

    function open(opts) {
      const o = opts || {};
      const id = txt(o.id);
      const S = { ans: null, form: null, saved: null, changed: false, panel: false, msg: "", ok: false, mail: null, edited: false, busy: false };
      if (!document.getElementById("mrStyle")) document.head.appendChild(el("style", { id: "mrStyle" }, STYLE));
      const box = el("div", { class: "mrbox", id: "mrBox", role: "dialog", "aria-modal": "true", "aria-labelledby": "mrTitle" },
        el("p", { id: "mrTitle" }, "Loading the maintenance report\u2026"));
      const layer = el("div", { class: "mrlayer", id: "mrLayer" }, box);
      const overflow = document.body.style.overflow;
      document.body.style.overflow = "hidden";
      document.body.appendChild(layer);
      const shut = () => {
        layer.remove();
        document.body.style.overflow = overflow;
      };
      const close = () => {
        if (S.changed && !confirm("Close without saving the report?")) return;
        shut();
      };
      layer.addEventListener("click", (e) => e.target === layer && close());
      const info = () => (isObj(S.ans && S.ans.info) ? S.ans.info : {});
      const change = () => (S.changed = true);
      const say = (text, ok) => {
        S.msg = txt(text);
        S.ok = !!ok;
      };
      const load = () => o.get("/api/maint?id=" + encodeURIComponent(id));

      const field = (label, input, hint) => el("label", "mrf", el("span", {}, label, hint ? el("span", { style: { fontWeight: "normal" } }, hint) : null), input);
      const textIn = (value, on, attrs) => {
        const i = el("input", Object.assign({ type: "text", value }, attrs || {}));
        i.addEventListener("input", () => { on(i.value); change(); });
        return i;
      };
      const area = (value, rows, on, attrs) => {
        const a = el("textarea", Object.assign({ rows: String(rows) }, attrs || {}));
        a.value = value;
        a.addEventListener("input", () => { on(a.value); change(); });
        return a;
      };
      const tick = (label, on, fn, attrs) => {
        const c = el("input", Object.assign({ type: "checkbox", checked: on }, attrs || {}));
        c.addEventListener("change", () => { fn(c.checked); change(); draw(); });
        return el("label", "check", c, " " + label);
      };

      function lockCard(it, i, n) {
        const card = el("div", { class: "mrlock", "data-lock": String(i + 1) });
        const rm = n > 1 ? el("button", { type: "button", class: "mrremove", onclick: () => {
          if (!confirm("Remove lock " + (i + 1) + " from the report?")) return;
          S.form.items.splice(i, 1);
          change();
          draw();
        } }, "\u2715 Remove") : null;
        card.append(el("h3", {}, lockTitle(i, n), rm));
        const set = (k) => (v) => (it[k] = v);
        card.append(el("div", "mrgrid",
          field("Lock manufacturer", textIn(it.mfr, set("mfr"), { placeholder: "e.g. Kaba Mas, Sargent & Greenleaf", name: "mfr" })),
          field("Lock type", textIn(it.type, set("type"), { placeholder: "e.g. X-10, 2740B, 8077AD", name: "type" })),
          field("Serial number", textIn(it.serial, set("serial"), { autocapitalize: "characters", name: "serial" })),
          field("Location", textIn(it.location, set("location"), { placeholder: "e.g. Bldg 2, room 114", name: "location" }))));
        card.append(el("div", "mrchecks",
          tick("Security container", it.kind === "container", (on) => setKind(it, "container", on), { name: "container" }),
          tick("Door", it.kind === "door", (on) => setKind(it, "door", on), { name: "door" })));
        if (it.kind === "container") {
          card.append(el("fieldset", "mrclass", el("legend", {}, "Class of container"),
            el("div", "mrchecks", CLASS_WORDS.map((w, k) => tick(w, it.class === String(k + 1), (on) => setClass(it, String(k + 1), on))))));
        }
        card.append(field("Operating problems", area(it.problems, 3, set("problems"), { name: "problems" })),
          field("Type of maintenance", area(it.maint, 3, set("maint"), { name: "maint" })));
        return card;
      }

      function headLine(i) {
        const bits = [txt(i.customer)];
        if (txt(i.site)) bits.push(" \u00b7 " + txt(i.site));
        bits.push(" \u00b7 Work order #" + txt(i.orderNo), " \u00b7 ");
        bits.push(txt(i.invoiceNo) ? el("span", {}, "Invoice ", el("b", {}, txt(i.invoiceNo))) : el("i", {}, "no invoice yet"));
        if (txt(i.po)) bits.push(" \u00b7 PO " + txt(i.po));
        return bits;
      }

      function mailPanel() {
        const i = info();
        const choices = choicesOf(i);
        const m = (S.mail = fillMail(S.mail, i, S.form.org));
        const p = el("div", { class: "mrmail", id: "mrMail" });
        const to = el("input", { type: "email", id: "mrTo", value: m.to, placeholder: "name@example.com", autocomplete: "email" });
        to.addEventListener("input", () => (m.to = to.value));
        if (choices.length) {
          p.append(el("p", {}, "\u2709\ufe0f This customer has a separate ", el("b", {}, "Bill to"), ". Who should get this email?"));
          const row = el("div", "mrbtns");
          const both = choices.map((c) => txt(c.email)).join(", ");
          const pick = (addr) => () => {
            m.to = to.value = addr;
            row.querySelectorAll("button").forEach((b) => b.classList.toggle("on", b.dataset.addr === addr));
          };
          for (const c of choices)
            row.append(el("button", { type: "button", "data-addr": txt(c.email), class: txt(c.email) === m.to.trim() ? "on" : "", onclick: pick(txt(c.email)) },
              txt(c.label), el("small", {}, txt(c.email))));
          row.append(el("button", { type: "button", "data-addr": both, class: both === m.to.trim() ? "on" : "", onclick: pick(both) }, "Both"));
          p.append(row);
        }
        const subject = el("input", { type: "text", id: "mrSubject", value: m.subject });
        const body = el("textarea", { id: "mrBody", rows: "5" });
        body.value = m.body;
        const edit = (k, node) => node.addEventListener("input", () => { m[k] = node.value; S.edited = true; });
        edit("subject", subject);
        edit("body", body);
        const send = el("button", { type: "button", id: "mrSend", onclick: () => {
          const bad = sendCheck(S.changed, m.to, choices.length > 0);
          if (bad) {
            say(bad, false);
            return draw();
          }
          send.disabled = true;
          send.textContent = "Sending\u2026";
          const addrs = m.to.trim();
          Promise.resolve().then(() => o.email(id, addrs, m.subject, m.body)).then((said) => {
            say(txt(said) || "\u2713 Sent to " + addrs + ".", true);
            S.panel = false;
            return load().then((a) => { if (isObj(a) && isObj(a.report)) S.saved = a.report; }, () => {});
          }, (err) => say((err && err.message) || "The email didn't send.", false)).then(draw);
        } }, "\u2709\ufe0f Send the report");
        p.append(field("To", to), field("Subject", subject), field("Message", body), send);
        return p;
      }

      function draw() {
        const i = info();
        const f = S.form;
        box.replaceChildren();
        box.append(el("h2", { id: "mrTitle" }, "\ud83d\udccb Maintenance Report",
          el("button", { type: "button", id: "mrX", "aria-label": "Close", onclick: close }, "\u2715")));
        box.append(el("p", "mrhead", headLine(i), S.saved ? el("br") : null,
          S.saved ? "Saved " + longDate(S.saved.updated) + (txt(S.saved.by) ? " by " + txt(S.saved.by) : "") : null));
        f.items.forEach((it, k) => box.append(lockCard(it, k, f.items.length)));
        box.append(el("button", { type: "button", id: "mrAdd", onclick: () => {
          f.items.push(blankItem());
          change();
          draw();
          const cards = box.querySelectorAll(".mrlock");
          const last = cards[cards.length - 1];
          if (last && last.scrollIntoView) last.scrollIntoView({ block: "start" });
        } }, "\uff0b Add another lock"));
        box.append(field("Date repaired or inspected", el("input", { type: "text", readonly: true, id: "mrDate", value: dateLine(i, S.saved) })));
        const tech = textIn(f.tech, (v) => (f.tech = v), { id: "mrTech" });
        const gsa = textIn(f.gsa, (v) => (f.gsa = v), { id: "mrGsa", autocapitalize: "characters" });
        tech.addEventListener("change", () => {
          const name = tech.value.trim();
          if (!name) return;
          Promise.resolve().then(() => o.get("/api/gsa")).then((list) => {
            const n = gsaFor(list, name);
            if (n) gsa.value = f.gsa = n;
          }, () => {});
        });
        box.append(el("div", "mrgrid", field("Technician name", tech), field("GSA Technician #", gsa)),
          field("Organization name", textIn(f.org, (v) => (f.org = v), { id: "mrOrg" })),
          field("Notes", area(f.notes, 2, (v) => (f.notes = v), { id: "mrNotes" }), " (optional)"));
        box.append(el("p", { class: "mrmsg " + (S.ok ? "ok" : "bad"), id: "mrMsg", role: "status" }, S.msg));
        const save = el("button", { type: "button", id: "mrSave", disabled: S.busy, onclick: () => {
          S.busy = true;
          save.disabled = true;
          Promise.resolve().then(() => o.post("/api/maint", { id, items: f.items, tech: f.tech, gsa: f.gsa, org: f.org, notes: f.notes })).then((a) => {
            S.saved = isObj(a && a.report) ? a.report : S.saved;
            S.changed = false;
            say("\u2713 Saved with work order #" + txt(i.orderNo) + ".", true);
            if (typeof o.onSaved === "function") o.onSaved(S.saved);
          }, (err) => say((err && err.message) || "The report didn't save.", false)).then(() => {
            S.busy = false;
            draw();
          });
        } }, "\ud83d\udcbe Save report");
        const row = el("div", "mrbtns", save);
        if (S.saved) {
          row.append(el("button", { type: "button", id: "mrPdf", onclick: () => {
            if (S.changed && !confirm("The changes aren't saved yet - the PDF shows the saved report. Open it anyway?")) return;
            o.pdf(id);
          } }, "\ud83d\udcc4 PDF"));
          row.append(el("button", { type: "button", id: "mrEmail", onclick: () => toggleMail() }, "\u2709\ufe0f Email to customer"));
        }
        row.append(el("button", { type: "button", id: "mrClose", onclick: close }, "Close"));
        box.append(row);
        if (S.saved && S.panel) box.append(mailPanel());
        if (S.saved && Array.isArray(S.saved.emailed))
          for (const e of S.saved.emailed.filter(isObj)) box.append(el("p", { class: "muted mremailed" }, emailedLine(e)));
      }

      function toggleMail() {
        S.panel = !S.panel;
        say("", false);
        if (!S.panel) return draw();
        const focus = () => {
          draw();
          const to = document.getElementById("mrTo");
          if (to && !to.value.trim()) to.focus();
        };
        if (S.edited) return focus();
        load().then((a) => {
          const fresh = startMail(a);
          S.mail = { to: S.mail.to, subject: fresh.subject, body: fresh.body };
        }, () => {}).then(focus);
      }

      Promise.resolve().then(load).then((a) => {
        S.ans = isObj(a) ? a : {};
        S.form = startForm(S.ans, o.me);
        S.saved = isObj(S.ans.report) ? S.ans.report : null;
        S.mail = startMail(S.ans);
        draw();
      }, (err) => {
        box.replaceChildren(el("p", { class: "mrmsg bad", id: "mrMsg", role: "alert" }, (err && err.message) || "The maintenance report couldn't be loaded."),
          el("button", { type: "button", id: "mrClose", onclick: shut }, "Close"));
      });
      return { close: shut };
    }

    return { open, govJob, rules: { ITEM_KEYS, blankItem, startForm, startMail, fillMail, setKind, setClass, lockTitle, longDate, dateLine, sendCheck, gsaFor, emailedLine } };
  })();

if (typeof module !== "undefined") module.exports = MR;
