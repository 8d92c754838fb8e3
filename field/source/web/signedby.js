// Who signed an invoice or a quote, under its signature: the "Signed by" field that corrects the
// name afterwards (sent at once, not through the outbox), or the name and time where it can't be
// changed. The invoice and quote screens take it from here.
// In node (the tests) the kit comes by require; in the page it is loaded first.
if (typeof module !== "undefined") Object.assign(globalThis, require("../../../shared/webui/kit.js"));
var RvSignedBy = (function () {
  "use strict";

  function when(at) {
    var d = new Date(textOf(at));
    if (!textOf(at) || isNaN(d.getTime())) return textOf(at);
    return pad2(d.getMonth() + 1) + "/" + pad2(d.getDate()) + "/" + d.getFullYear() + " " + pad2(d.getHours()) + ":" + pad2(d.getMinutes());
  }
  // The field is offered for an invoice that isn't void and for an accepted quote.
  function offered(kind, rec) {
    if (!isObj(rec) || !isObj(rec.signature)) return false;
    if (kind === "invoice") return rec.void === undefined || rec.void === null;
    return rec.status === "accepted";
  }
  function shownLine(sig, fallbackAt) {
    return (textOf(sig && sig.name).trim() || "Customer") + " · signed " + when((sig && sig.at) || fallbackAt);
  }
  // The message after a save: [before, bold, after] or a plain text.
  function savedText(name) { return name ? ["✓ Signed by ", name, " saved."] : "Name taken off."; }

  // opts: kind ("invoice" | "quote"), id (work order id or quote number), rec (the invoice or the
  // quote), at (the invoice's date when the signature has none), call(method, path, body) → promise
  // of the answer, saved(answer), signIn().
  function field(opts) {
    var sig = opts.rec.signature || {};
    if (!offered(opts.kind, opts.rec)) return el("p", "muted", shownLine(sig, opts.at));
    var box = el("input", { type: "text", placeholder: "Type the name of who signed", maxlength: "80", value: textOf(sig.name), id: "signedBy" });
    var msg = el("p", { class: "muted", role: "status", id: "signedByMsg" });
    var save = el("button", { type: "button", class: "btn plain", id: "signedBySave" }, "Save");
    save.addEventListener("click", function () {
      var name = box.value.trim();
      save.disabled = true;
      msg.textContent = "";
      var path = opts.kind === "invoice" ? "/api/invoice/signer" : "/api/quote/signer";
      opts.call("POST", path, { id: opts.id, name: name }).then(function (ans) {
        save.disabled = false;
        var t = savedText(name);
        if (typeof t === "string") msg.textContent = t;
        else msg.append(t[0], el("b", "", t[1]), t[2]);
        opts.saved(ans);
      }, function (err) {
        save.disabled = false;
        if (err && err.signin) { opts.signIn(); return; }
        msg.textContent = err && err.status ? err.message : "Not saved - no connection to the office.";
      });
    });
    return el("div", "signedby", el("label", "field", el("span", "", "Signed by"), box), save,
      el("p", "muted", "signed " + when(sig.at || opts.at)), msg);
  }

  return { when: when, offered: offered, shownLine: shownLine, savedText: savedText, field: field };
})();
if (typeof module !== "undefined") module.exports = RvSignedBy;
