  // --- Product documents: the shop's library of cut sheets and catalogs ---------------------------

  // The library is the office app's own screen (proddocs.js), drawn under the Quotes & surveys tabs;
  // a document opens in a new tab, where the phone shows or saves it.
  SCREENS.pdocs = { draw: function (main) {
    setTitle("Quotes & surveys", "product documents");
    main.appendChild(svTabs("#/pdocs"));
    var box = el("div", { class: "card", id: "prodLibrary" });
    main.appendChild(box);
    PDOCS.library(box);
  } };
