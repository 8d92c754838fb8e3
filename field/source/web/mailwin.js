// The "✉️ Email" window: every mail link in the app opens it instead of the phone's mail app, and
// the office sends the message from the shop's e-mail account at once (never queued: an e-mail
// typed with no signal is not kept).
var RvMail = (function () {
  "use strict";

  var NO_SIGNAL = "Not sent - no connection to the office. Try again when you have signal.";

  function decode(piece) {
    try { return decodeURIComponent(piece.replace(/\+/g, " ")); } catch (e) { return piece; }
  }

  // "mailto:a%40b.test?subject=Hi&body=x" -> {to, subject, body}.
  function parseMailto(href) {
    var rest = String(href || "").replace(/^mailto:/i, "");
    var at = rest.indexOf("?");
    var out = { to: decode(at < 0 ? rest : rest.slice(0, at)), subject: "", body: "" };
    (at < 0 ? "" : rest.slice(at + 1)).split("&").forEach(function (pair) {
      var eq = pair.indexOf("=");
      var key = (eq < 0 ? pair : pair.slice(0, eq)).toLowerCase();
      if (key === "subject" || key === "body") out[key] = decode(eq < 0 ? "" : pair.slice(eq + 1));
    });
    return out;
  }

  // The check made before anything is sent: "" or the sentence to show.
  function checkLocal(to, body) {
    if (!String(to || "").trim()) return "Type the email address.";
    if (!String(body || "").trim()) return "Type a message.";
    return "";
  }

  // The sentence for a failed send; a lost sign-in is handled by the caller.
  function failText(err) {
    return err && err.status ? err.message : NO_SIGNAL;
  }

  function open(link) {
    var app = window.RvApp;
    var me = app && app.state && app.state.me ? app.state.me : "";
    var dlg = el("dialog", { id: "mailWindow", class: "card" });
    var to = el("input", { type: "text", id: "mwTo", autocomplete: "email" });
    var subject = el("input", { type: "text", id: "mwSubject" });
    var body = el("textarea", { id: "mwBody", rows: "8" });
    var note = el("p", { class: "err", id: "mwNote" });
    var send = el("button", { type: "button", id: "mwSend", class: "btn" }, "\u2709\ufe0f Send");
    var cancel = el("button", { type: "button", class: "btn plain" }, "Cancel");
    to.value = link.to;
    subject.value = link.subject;
    body.value = link.body || "\n\n" + me;
    var close = function () { dlg.close(); dlg.remove(); };
    cancel.addEventListener("click", close);
    // A tap beside the window (on its backdrop) closes it.
    dlg.addEventListener("click", function (e) { if (e.target === dlg) close(); });
    send.addEventListener("click", function () {
      var bad = checkLocal(to.value, body.value);
      note.textContent = bad;
      if (bad) return;
      send.disabled = true;
      send.textContent = "Sending\u2026";
      app.call("POST", "/api/mail/compose", { to: to.value, subject: subject.value, body: body.value }, 30000).then(function (j) {
        close();
        var sent = j && Array.isArray(j.to) ? j.to.join(", ") : to.value.trim();
        if (app.toast) app.toast("\u2709\ufe0f Email sent to " + sent + ".");
      }, function (err) {
        if (err && err.signin) {
          close();
          if (app.signIn) app.signIn({ anyPin: true });
          return;
        }
        note.textContent = failText(err);
        send.disabled = false;
        send.textContent = "\u2709\ufe0f Send";
      });
    });
    var field = function (label, box) {
      var l = el("label", { class: "field" });
      l.appendChild(el("span", {}, label));
      l.appendChild(box);
      return l;
    };
    dlg.appendChild(el("h2", {}, "\u2709\ufe0f Email"));
    dlg.appendChild(el("p", { class: "muted" }, "Sent from the office email account."));
    dlg.appendChild(field("To", to));
    dlg.appendChild(field("Subject", subject));
    dlg.appendChild(field("Message", body));
    dlg.appendChild(note);
    var row = el("div", { class: "row" });
    row.appendChild(cancel);
    row.appendChild(send);
    dlg.appendChild(row);
    document.body.appendChild(dlg);
    dlg.showModal();
    (link.to ? body : to).focus();
    if (link.to) body.setSelectionRange(0, 0);
  }

  if (typeof document !== "undefined") {
    document.addEventListener("click", function (e) {
      var a = e.target.closest && e.target.closest("a[href^='mailto:' i]");
      if (!a || !window.RvApp) return;
      e.preventDefault();
      open(parseMailto(a.getAttribute("href")));
    });
  }

  return { parseMailto: parseMailto, checkLocal: checkLocal, failText: failText, NO_SIGNAL: NO_SIGNAL };
})();

if (typeof module !== "undefined") module.exports = RvMail;
