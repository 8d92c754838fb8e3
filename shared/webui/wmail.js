"use strict";
// The send dialog of the desk apps (office and key shop): it asks whether the office PC's mail
// sender is there, queues the e-mail through the program, follows the job until it is sent, failed
// or gone (also after the dialog is closed), and can take it back while it waits. Each app opens
// it with its own hooks: api (the app's request, which adds its X-WDL header), toast (its
// notices) and signature (the sign-off an empty mailto: body gets). The texts, the timing and the
// recipient choices are pure functions, so node tests them; WMAIL.open draws the dialog.
(function (root) {
  const SENDER = "Tessary Rovarin on the office PC";
  // When the job is asked about: first after 1.5 s, then every 2 s; "Still waiting" after 45 s.
  const TIMING = { first: 1500, every: 2000, stillWaiting: 45000 };

  // A stored text without the blanks around it; anything else "".
  function trimmedText(v) {
    return str(v).trim();
  }

  // The bill-to and the job site as two recipients, for a customer with a separate bill-to whose
  // two addresses differ; none otherwise (the server's mailChoicesFor, on the same cases).
  function mailChoicesFor(c) {
    if (!isObj(c) || c.thirdParty !== true) return [];
    const billTo = isObj(c.billTo) ? c.billTo : {};
    const contact = isObj(c.sigCard) && isObj(c.sigCard.contact) ? c.sigCard.contact : {};
    const billMail = trimmedText(billTo.email);
    const siteMail = trimmedText(contact.email);
    const billName = trimmedText(billTo.name);
    if (!billMail || !siteMail || !billName || billMail.toLowerCase() === siteMail.toLowerCase()) return [];
    const where = trimmedText(c.customer) + (trimmedText(c.site) ? " - " + trimmedText(c.site) : "");
    return [{ label: "\u{1F3E2} Bill to \u00b7 " + billName, email: billMail },
      { label: "\u{1F4CD} Job site \u00b7 " + where, email: siteMail }];
  }

  // The sender line of the dialog: {ok, text}; ok only when the sender is alive and set up.
  function senderLine(rv, po, quote) {
    const s = isObj(rv) ? rv : {};
    if (s.alive && s.ready) {
      const from = trimmedText(s.from) || "the office email";
      return { ok: true, text: "Sent from " + from + " by " + SENDER + (po || quote ? " - the same account as the technicians' invoices." : ".") };
    }
    if (quote) return { ok: false, text: quoteSenderWarning(s) };
    if (s.alive) {
      return { ok: false, text: "Email isn't set up in Tessary Rovarin on the office PC (Setup page > Email for invoices)." +
        (trimmedText(s.problem) ? " " + trimmedText(s.problem) : "") };
    }
    if (trimmedText(s.at)) {
      return { ok: false, text: SENDER + " hasn't checked in since " + trimmedText(s.at) + " - it may be closed or the PC asleep. Start it there." };
    }
    return { ok: false, text: "Tessary Rovarin 1.91 or later isn't running on the office PC, so it can't send the email. Install / start it there." };
  }

  // The quote dialog's own wording of a sender that isn't there.
  function quoteSenderWarning(s) {
    if (s.alive) return "Email isn't set up in Tessary Rovarin (its Setup page > Email for invoices)." + (trimmedText(s.problem) ? " " + trimmedText(s.problem) : "");
    if (trimmedText(s.at)) {
      const d = new Date(trimmedText(s.at));
      const when = isNaN(d) ? trimmedText(s.at) : d.toLocaleString("en-US", { dateStyle: "short", timeStyle: "short" });
      return SENDER + " hasn't checked in since " + when + " - it may be closed, or the PC asleep.";
    }
    return "Tessary Rovarin 1.91 or later isn't running on the office PC - it sends the email.";
  }

  // The quote e-mail's buttons line, from the dialog's check.
  function buttonsLine(check) {
    const c = isObj(check) ? check : {};
    if (c.buttons === true) return "\u2705 Accept / \u274C Decline buttons included - in the email and on the PDF. The customer's answer updates this quote by itself.";
    return "\u2139 " + (trimmedText(c.why) || "No Accept / Decline buttons.");
  }

  // What Send with an empty To says.
  function emptyToText(hasChoices, po, quote) {
    if (po) return "Type the vendor's email address.";
    return hasChoices ? "Pick who gets it - Bill to, Job site or Both." : quote ? "Type the customer's email address." : "Type the email address.";
  }

  const SENDING = "\u23F3 Sending\u2026 " + SENDER + " sends it in a few seconds. You can close this - you'll get a message when it's gone.";
  const NO_ANSWER = "Not sent - this needs a connection to the office PC.";
  const GONE = "The email disappeared from the queue - it may not have gone out.";

  // Why a job that ended without going out didn't; "" while it may still go.
  function notSentReason(answer) {
    const a = isObj(answer) ? answer : {};
    if (a.state === "gone") return GONE;
    if (a.state === "failed") return trimmedText(a.error) || "Not sent.";
    return "";
  }

  // The notice of a job that went: what, to whom, from which address; a purchase order names its
  // id and, for a draft, that it is now ordered.
  function sentText(what, to, from, po, quote) {
    const by = trimmedText(from) ? " from " + trimmedText(from) : "";
    if (quote) return "\u2709\uFE0F Quote " + quote.no + " emailed to " + to + by + (quote.buttons ? " - with Accept / Decline buttons." : ".");
    if (po) return "\u2709\uFE0F " + po.id + " emailed to " + to + by + "." + (po.draft ? " Marked as ordered." : "");
    return "\u2709\uFE0F " + what + " sent to " + to + by + ".";
  }
  function notSentNotice(what, reason) {
    return "\u2709\uFE0F " + what + " was NOT sent: " + reason;
  }
  function stillWaitingText(rv) {
    return "Still waiting for " + SENDER + " to pick it up" +
      (isObj(rv) && rv.alive === false ? " - it hasn't checked in lately (closed, or the PC asleep?)" : "") + ". ";
  }

  // A mailto: address as the dialog's To, subject and message (an empty message gets the sign-off).
  function parseMailto(href, signature) {
    const s = String(href || "");
    if (!/^mailto:/i.test(s)) return null;
    const rest = s.slice(7);
    const q = rest.indexOf("?");
    const dec = (v) => {
      try {
        return decodeURIComponent(v.replace(/\+/g, "%20"));
      } catch (e) {
        return v;
      }
    };
    const out = { to: dec(q < 0 ? rest : rest.slice(0, q)), subject: "", body: "" };
    if (q >= 0) {
      for (const part of rest.slice(q + 1).split("&")) {
        const eq = part.indexOf("=");
        const k = (eq < 0 ? part : part.slice(0, eq)).toLowerCase();
        const v = eq < 0 ? "" : dec(part.slice(eq + 1));
        if (k === "subject") out.subject = v;
        else if (k === "body") out.body = v;
        else if (k === "to" && v) out.to = out.to ? out.to + ", " + v : v;
      }
    }
    if (!out.body) out.body = "\n\n" + String(signature || "");
    return out;
  }

  // Follows a queued job: ask(id) gives the status answer or null (no answer: the watch goes on);
  // update(answer, waitedMs) hears each answer. Stops at sent, failed or gone, or by stop().
  // timers: {set, clear, now} (the page's, unless a test gives its own).
  function watchJob(id, ask, update, timers) {
    const t = timers || { set: (f, ms) => setTimeout(f, ms), clear: (h) => clearTimeout(h), now: () => Date.now() };
    const started = t.now();
    let handle = null;
    let stopped = false;
    const turn = async () => {
      handle = null;
      let answer = null;
      try {
        answer = await ask(id);
      } catch (e) {
        answer = null;
      }
      if (stopped) return;
      if (answer && isObj(answer)) update(answer, t.now() - started);
      if (stopped) return;
      if (answer && (answer.state === "sent" || answer.state === "failed" || answer.state === "gone")) {
        stopped = true;
        return;
      }
      handle = t.set(turn, TIMING.every);
    };
    handle = t.set(turn, TIMING.first);
    return {
      stop() {
        stopped = true;
        if (handle !== null) t.clear(handle);
      },
      get done() {
        return stopped;
      },
    };
  }

  // ---- the dialog ----

  async function answerOf(res) {
    if (!res || typeof res.status !== "number" || res.status === 0) return { status: 0, json: null };
    const json = await res.json().catch(() => null);
    return { status: res.status, json };
  }

  let seq = 0;

  // o: {title, to, choices ([{label, email}]) or system (the customer record), subject, body,
  //     attachments ([{url, name}]), order, quote, po, note (for the record's history), info (a line
  //     the dialog shows), sent (what the notices name), onSent(to),
  //     onClose() (run once, however the dialog closes), poMail ({id, draft, vendor: {name, email}},
  //     saveVendor(email)) for a purchase order}.
  // hooks: {api(path, {method, body}) -> Response, toast(text, kind)}.
  function open(o, hooks) {
    const opts = o || {};
    const poMail = isObj(opts.poMail) ? opts.poMail : null;
    // quoteMail: {id, no, remake(buttons) -> the message for that wording} for a quote.
    const quoteMail = isObj(opts.quoteMail) ? opts.quoteMail : null;
    let buttons = false;
    const choices = Array.isArray(opts.choices) ? opts.choices : mailChoicesFor(opts.system);
    const what = trimmedText(opts.sent) || trimmedText(opts.title) || "The email";
    const n = ++seq;
    let rv = null;
    let busy = false;
    let queued = false;
    let closed = false;
    let watch = null;

    const to = el("input", { type: "text", id: "wmailTo" + n, name: "to", autocomplete: "email", value: trimmedText(opts.to) });
    const subject = el("input", { type: "text", id: "wmailSubject" + n, name: "subject", value: opts.subject || "" });
    const body = el("textarea", { id: "wmailBody" + n, name: "body", rows: "10" });
    body.value = opts.body || "";
    const sender = el("p", { class: "wmailsender", "aria-live": "polite" }, "Checking the office email\u2026");
    const status = el("p", { class: "wmailstatus", role: "status" });
    const buttonsRow = quoteMail ? el("p", { class: "wmailbuttonsline muted" }) : null;
    let typed = false;
    body.addEventListener("input", () => (typed = true));
    const send = el("button", { type: "button", class: "btn primary", disabled: true }, quoteMail ? "\u2709\uFE0F Send" : "Send");
    const cancel = el("button", { type: "button", class: "btn" }, "Cancel");
    const stop = el("button", { type: "button", class: "btn", hidden: true }, "Don't send it");
    const save = poMail && poMail.vendor && trimmedText(poMail.vendor.name) && !trimmedText(poMail.vendor.email)
      ? el("input", { type: "checkbox", id: "wmailSave" + n, checked: true }) : null;
    const fields = [to, subject, body].concat(save ? [save] : []);

    const choiceRow = choices.length === 2 ? el("div", { class: "wmailchoices", role: "group", "aria-label": "Who gets it" },
      el("button", { type: "button", class: "btn", title: choices[0].label, onclick: () => { to.value = choices[0].email; } }, "Bill to"),
      el("button", { type: "button", class: "btn", title: choices[1].label, onclick: () => { to.value = choices[1].email; } }, "Job site"),
      el("button", { type: "button", class: "btn", onclick: () => { to.value = choices[0].email + ", " + choices[1].email; } }, "Both")) : null;
    const atts = Array.isArray(opts.attachments) ? opts.attachments.filter((a) => a && trimmedText(a.url)) : [];
    const titleId = "wmailTitle" + n;
    const dlg = el("dialog", { class: "wmail card", "aria-labelledby": titleId },
      el("h2", { id: titleId }, trimmedText(opts.title) || "Email"),
      sender,
      buttonsRow,
      choiceRow,
      el("label", { for: to.id }, "To"), to,
      el("label", { for: subject.id }, "Subject"), subject,
      el("label", { for: body.id }, "Message"), body,
      atts.length ? el("p", { class: "wmailatts" }, "\u{1F4CE} ", atts.map((a, i) => [i ? ", " : "",
        el("a", { href: a.url, target: "_blank", rel: "noopener" }, trimmedText(a.name) || "Attachment")])) : null,
      trimmedText(opts.info) ? el("p", { class: "muted" }, trimmedText(opts.info)) : null,
      poMail && poMail.draft ? el("p", { class: "muted" }, "This purchase order is marked ordered once the email has gone.") : null,
      save ? el("label", { class: "check", for: save.id }, save, " Save this address as " + trimmedText(poMail.vendor.name) + "'s email") : null,
      status,
      el("div", { class: "row wmailbuttons" }, send, stop, cancel));

    const canSend = () => !!(rv && rv.alive && rv.ready) && !busy && !queued;
    const lock = (on) => {
      busy = on;
      for (const f of fields) f.disabled = on;
      if (choiceRow) for (const b of choiceRow.querySelectorAll("button")) b.disabled = on;
      send.disabled = !canSend();
    };
    const drawSender = (s) => {
      rv = s;
      const line = senderLine(s, !!poMail, !!quoteMail);
      sender.className = "wmailsender" + (line.ok ? "" : " warn");
      sender.replaceChildren(line.ok ? line.text : "\u26A0 " + line.text);
      if (!line.ok) {
        sender.append(" ", el("button", { type: "button", class: "btn link", onclick: checkReady }, "Check again"));
      }
      send.disabled = !canSend();
    };
    async function checkReady() {
      sender.className = "wmailsender";
      sender.replaceChildren("Checking the office email\u2026");
      const path = quoteMail ? "/api/quote/email?id=" + encodeURIComponent(quoteMail.id) : "/api/mail/ready";
      const a = await answerOf(await Promise.resolve(hooks.api(path)).catch(() => null));
      if (quoteMail && a.status && a.status !== 200) {
        sender.className = "wmailsender warn";
        return sender.replaceChildren("Couldn't check the office email: " + ((a.json && trimmedText(a.json.error)) || "HTTP " + a.status));
      }
      drawSender(a.json && isObj(a.json.rv) ? a.json.rv : {});
      if (quoteMail && a.json) {
        buttons = a.json.buttons === true;
        buttonsRow.textContent = buttonsLine(a.json);
        if (!typed && typeof quoteMail.remake === "function") body.value = quoteMail.remake(buttons);
      }
      if (!a.status) sender.replaceChildren("\u26A0 " + NO_ANSWER, " ", el("button", { type: "button", class: "btn link", onclick: checkReady }, "Check again"));
    }

    const finish = () => {
      if (closed) return;
      closed = true;
      if (dlg.open) dlg.close();
      dlg.remove();
      if (typeof opts.onClose === "function") opts.onClose();
    };
    dlg.addEventListener("close", finish);
    cancel.addEventListener("click", finish);

    const recipients = () => to.value.trim();
    const onAnswer = (a, waited, sentTo) => {
      if (a.state === "sent") {
        watch.stop();
        finish();
        hooks.toast(sentText(what, sentTo, a.from, poMail, quoteMail ? { no: quoteMail.no, buttons } : null), "good");
        if (typeof opts.onSent === "function") opts.onSent(sentTo);
        return;
      }
      const reason = notSentReason(a);
      if (reason) {
        watch.stop();
        if (closed) return hooks.toast(notSentNotice(poMail ? poMail.id : quoteMail ? "Quote " + quoteMail.no : what, reason), "bad");
        queued = false;
        stop.hidden = true;
        cancel.textContent = "Cancel";
        lock(false);
        status.textContent = "Not sent: " + reason;
        return;
      }
      if (!closed && a.state === "queued" && waited > TIMING.stillWaiting) {
        status.textContent = stillWaitingText(a.rv);
        stop.hidden = false;
      }
    };
    stop.addEventListener("click", async () => {
      stop.disabled = true;
      const a = await answerOf(await Promise.resolve(hooks.api("/api/mail/cancel", { method: "POST", body: { id: watch.id } })).catch(() => null));
      stop.disabled = false;
      if (a.status !== 200) status.textContent = (a.json && trimmedText(a.json.error)) || "Couldn't stop it.";
    });

    send.addEventListener("click", async () => {
      if (!canSend()) return;
      const list = recipients();
      if (!list) {
        status.textContent = emptyToText(choices.length === 2, !!poMail, !!quoteMail);
        return;
      }
      lock(true);
      status.textContent = "";
      const req = poMail || quoteMail
        ? { path: poMail ? "/api/po/email" : "/api/quote/email", body: { id: (poMail || quoteMail).id, to: list, subject: subject.value, body: body.value } }
        : { path: "/api/mail/send", body: { to: list, subject: subject.value, body: body.value, attach: atts.map((x) => x.url),
          order: trimmedText(opts.order), quote: trimmedText(opts.quote), po: trimmedText(opts.po), note: trimmedText(opts.note) } };
      const a = await answerOf(await Promise.resolve(hooks.api(req.path, { method: "POST", body: req.body })).catch(() => null));
      if (quoteMail && a.json) buttons = a.json.buttons === true;
      if (a.status !== 200 || !a.json || !trimmedText(a.json.mail)) {
        lock(false);
        status.textContent = (a.json && trimmedText(a.json.error)) || NO_ANSWER;
        if (a.json && isObj(a.json.rv)) drawSender(a.json.rv);
        return;
      }
      queued = true;
      busy = false;
      send.disabled = true;
      status.textContent = SENDING;
      cancel.textContent = "Close";
      if (trimmedText(a.json.payError)) hooks.toast("\u{1F4B3} " + trimmedText(a.json.payError), "bad");
      if (save && save.checked && typeof poMail.saveVendor === "function") poMail.saveVendor(list);
      const id = a.json.mail;
      watch = watchJob(id, async (job) => {
        const s = await answerOf(await Promise.resolve(hooks.api("/api/mail/status?id=" + encodeURIComponent(job))).catch(() => null));
        return s.status === 200 ? s.json : null;
      }, (ans, waited) => onAnswer(ans, waited, list));
      watch.id = id;
    });

    document.body.appendChild(dlg);
    if (typeof dlg.showModal === "function") dlg.showModal();
    else dlg.setAttribute("open", "");
    checkReady();
    return { dialog: dlg, close: finish };
  }

  const api = { TIMING, SENDING, NO_ANSWER, mailChoicesFor, senderLine, buttonsLine, emptyToText, notSentReason, sentText, notSentNotice,
    stillWaitingText, parseMailto, watchJob, open };
  if (typeof module !== "undefined" && module.exports) module.exports = api;
  if (root) root.WMAIL = api;
})(typeof window !== "undefined" ? window : null);
