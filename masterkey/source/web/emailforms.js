"use strict";
// The Email on forms card: which person's e-mail this PC prints at the top of its quotes, invoices
// and purchase orders and puts in the sign-off of its e-mails (/api/docemail). Standalone, so that
// any page can show it: EmailForms.render(el, {onProfile}) draws the card into el; onProfile, when
// given, gets the company profile answer reloaded after a change (its fromEmail follows the pick).
// Loaded with data-autostart, the script adds its own card to the page.
(function () {
  var NONE = "\u2014 Company Info email \u2014";

  function getJSON(url) {
    return fetch(url, { cache: "no-store" }).then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.json();
    });
  }
  function postPick(pick) {
    return request("/api/docemail", { method: "POST", body: { pick: pick } }).then(function (r) {
      return r.json().catch(function () { return null; }).then(function (j) {
        if (!r.ok || !j) throw new Error((j && typeof j.error === "string" && j.error) || "The program did not answer (HTTP " + r.status + ").");
        return j;
      });
    });
  }
  function text(v) { return typeof v === "string" ? v.trim() : ""; }
  function profileEmail(company) { return company && company.data ? text(company.data.email) : ""; }

  // s: the /api/docemail answer; company: the /api/company answer; note: the line after a change,
  // in red when bad.
  function draw(card, s, company, note, opts, bad) {
    card.textContent = "";
    var ops = Array.isArray(s.operators) ? s.operators : [];
    var pick = text(s.pick);
    var chosen = text(s.email);
    var office = profileEmail(company);
    card.appendChild(el("h3", null, "\u2709\uFE0F Email on forms"));
    var p = el("p");
    p.appendChild(document.createTextNode("The email printed at the top of the quotes, invoices and purchase orders made on "));
    p.appendChild(el("b", null, "this PC"));
    p.appendChild(document.createTextNode(", and in the sign-off of the emails it sends. Pick the person who works here - " +
      "their email is set in Tessary Zuriredu > Settings > \u{1F510} Operators. Nobody picked (or no email for them): the " +
      "Company Info email" + (office ? " (" + office + ")" : "") + "."));
    card.appendChild(p);

    var label = el("label", null, "Person ");
    var sel = el("select");
    sel.id = "docEmailPick";
    var first = el("option", null, NONE);
    first.value = "";
    sel.appendChild(first);
    var listed = false;
    ops.forEach(function (o) {
      var name = text(o.name);
      var opt = el("option", null, name + (text(o.email) ? " \u00b7 " + text(o.email) : " (no email set)"));
      opt.value = name;
      if (name === pick) listed = true;
      sel.appendChild(opt);
    });
    if (pick && !listed) {
      var gone = el("option", null, pick + " (not on the operators list)");
      gone.value = pick;
      sel.appendChild(gone);
    }
    sel.value = pick;
    label.appendChild(sel);
    card.appendChild(label);

    var shows = el("p");
    shows.id = "docEmailShows";
    shows.appendChild(document.createTextNode("Forms from this PC show: "));
    shows.appendChild(el("b", null, chosen || office || "no email"));
    if (!chosen && office) shows.appendChild(document.createTextNode(" (Company Info)"));
    card.appendChild(shows);
    if (note) {
      var n = el("p", null, note);
      n.id = "docEmailNote";
      n.setAttribute("role", "status");
      if (bad) n.className = "msg bad";
      card.appendChild(n);
    }

    sel.addEventListener("change", function () {
      sel.disabled = true;
      postPick(sel.value).then(function (answer) {
        return getJSON("/api/company").catch(function () { return company; }).then(function (c) {
          if (opts && typeof opts.onProfile === "function") opts.onProfile(c);
          var e = text(answer.email);
          draw(card, answer, c, e ? "Forms from this PC now show " + e + "." : "Forms from this PC show the Company Info email.", opts);
        });
      }, function (e) {
        // Refused or not sent: the pick stays what it was, and the card says why.
        draw(card, s, company, "Not changed: " + e.message, opts, true);
      });
    });
  }

  function render(target, opts) {
    var card = el("section");
    card.id = "emailFormsCard";
    card.className = "card";
    card.appendChild(el("h3", null, "\u2709\uFE0F Email on forms"));
    card.appendChild(el("p", null, "Checking\u2026"));
    target.appendChild(card);
    var company = null;
    getJSON("/api/company").then(function (c) { company = c; }, function () {}).then(function () {
      return getJSON("/api/docemail");
    }).then(function (s) { draw(card, s, company, "", opts); }, function () {
      card.textContent = "";
      card.appendChild(el("h3", null, "\u2709\uFE0F Email on forms"));
      card.appendChild(el("p", null, "The email setting of this PC could not be read."));
    });
    return card;
  }

  window.EmailForms = { render: render };

  var me = document.currentScript;
  if (me && me.hasAttribute("data-autostart")) {
    var start = function () { render(document.body); };
    if (document.body) start();
    else document.addEventListener("DOMContentLoaded", start);
  }
})();
