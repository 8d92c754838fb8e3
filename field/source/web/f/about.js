  // --- About -----------------------------------------------------------------------------------

  SCREENS.about = { draw: function () {
    setTitle("About & privacy");
    var card = el("div", "card");
    card.appendChild(el("h2", "", "Tessary Rovarin"));
    card.appendChild(el("p", "muted", "Published by Tessary. Version " + (version || "")));
    if (S.me) card.appendChild(el("p", "", "Signed in as " + S.me));
    if (S.brand.email) {
      var mail = el("a", "btn", "E-mail the office");
      mail.href = "mailto:" + encodeURIComponent(S.brand.email) + "?subject=" + encodeURIComponent("Tessary Rovarin " + version);
      card.appendChild(mail);
    }
    app.appendChild(card);
    if (S.me) {
      var lock = el("div", "card");
      lock.id = "appLock";
      lock.appendChild(el("h2", "", "App lock"));
      lock.appendChild(el("p", "", "The app locks when it has been put away for " + RvCore.lockTimeText(S.lockSecs) + "."));
      var now = button("Lock now", function () { noteAway(); lockRequest(); openLock(); });
      now.id = "lockNow";
      lock.appendChild(now);
      bio.card(lock, now);
      var out = button("Sign out", function () { signOut(false); }, "btn plain");
      out.id = "signOut";
      lock.appendChild(out);
      app.appendChild(lock);
    }
    app.appendChild(RvPrivacy.card(el, S.brand));
  } };
