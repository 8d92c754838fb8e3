"use strict";
// Company Info on the start page, with the desk person's rights for settings.
(function () {
  function start() {
    var card = document.createElement("section");
    card.id = "companyCard";
    var head = document.createElement("h2");
    head.textContent = "Company Info";
    card.appendChild(head);
    document.body.appendChild(card);
    Promise.resolve(window.BW && BW.ready).then(function () {
      CompanyInfo.render(card, { canEdit: function () { return !window.BW || BW.mayEdit("settings"); } });
    });
  }
  if (document.body) start();
  else document.addEventListener("DOMContentLoaded", start);
})();
