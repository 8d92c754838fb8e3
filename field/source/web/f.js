// The phone app's start page: the shop's name and contact details, and the program's version.
// The signed-in screens build on this frame.
(function () {
  "use strict";

  var app = document.getElementById("app");

  function el(tag, cls, text) {
    var node = document.createElement(tag);
    if (cls) node.className = cls;
    // Shop data is shown as text, never as markup.
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function getJSON(path) {
    return fetch(RVB + path, { credentials: "same-origin", cache: "no-store" }).then(function (r) {
      if (!r.ok) throw new Error("HTTP " + r.status);
      return r.json();
    });
  }

  function show(info, brand) {
    app.textContent = "";
    var card = el("div", "card");
    card.appendChild(el("h2", "", brand.company || "Tessary Rovarin"));
    if (brand.phone) card.appendChild(el("p", "", brand.phone));
    if (brand.email) card.appendChild(el("p", "", brand.email));
    card.appendChild(el("p", "muted", "Field access is running on the office PC."));
    app.appendChild(card);
    document.getElementById("ver").textContent = "v" + info.version;
    if (brand.company) document.title = brand.company + " - Tessary Rovarin";
  }

  function failed() {
    app.textContent = "";
    app.appendChild(el("p", "card", "The office PC can't be reached right now. Check the Wi-Fi and try again."));
  }

  Promise.all([getJSON("/api/info"), getJSON("/api/brand")]).then(function (got) {
    show(got[0], got[1]);
  }, failed);

  if ("serviceWorker" in navigator) {
    navigator.serviceWorker.register(RVB + "/sw.js", { scope: RVB + "/" }).catch(function () {});
  }
})();
