"use strict";
// Company Info on the start page, with the desk person's rights for settings; drawn again when
// those rights change.
(function () {
  var hooks = { canEdit: function () { return !window.BW || BW.mayEdit("settings"); } };
  function start() {
    var card = document.createElement("section");
    card.id = "companyCard";
    var head = document.createElement("h2");
    head.textContent = "Company Info";
    document.body.appendChild(card);
    function draw() {
      card.replaceChildren(head);
      CompanyInfo.render(card, hooks);
    }
    Promise.resolve(window.BW && BW.ready).then(function () {
      draw();
      if (window.BW) BW.redraw = draw;
    });
  }
  if (document.body) start();
  else document.addEventListener("DOMContentLoaded", start);
})();
