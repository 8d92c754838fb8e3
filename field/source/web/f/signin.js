  // --- Sign-in ---------------------------------------------------------------------------------

  function signIn(info) {
    if (S.lockOpen) return;
    S.data = null;
    S.unlocked = false;
    setTitle("Rovarin");
    setSync();
    app.textContent = "";
    var card = el("div", "card");
    app.appendChild(card);
    if (info && info.anyPin === false) {
      card.appendChild(el("h2", "", "Almost ready"));
      card.appendChild(el("p", "", "No technician has a PIN yet. The office sets PINs in Tessary Zuriredu (Settings > Operators)."));
      card.appendChild(button("Try again", startRest));
      return;
    }
    card.appendChild(el("h2", "", "Sign in"));
    var who = el("select");
    who.id = "who";
    who.setAttribute("aria-label", "Your name");
    var pin = pinBox("pin", submit);
    var msg = el("p", "err");
    var go = button("Sign in", submit);
    go.id = "signIn";
    card.appendChild(who);
    card.appendChild(pin);
    card.appendChild(go);
    card.appendChild(msg);
    card.appendChild(el("p", "muted", "PINs are set by the office in Tessary Zuriredu (Settings > Operators)."));
    call("GET", "/api/techs").then(function (t) {
      var names = t.techs || [];
      if (!names.length) { msg.textContent = "No technicians set up yet"; return; }
      names.forEach(function (n) { var o = el("option", "", n); o.value = n; who.appendChild(o); });
      var last = lsGet("wrvWho");
      if (names.indexOf(last) >= 0) who.value = last;
    }, function (e) { msg.textContent = e.message; });
    function submit() {
      var typed = pin.value;
      msg.textContent = "";
      go.disabled = true;
      call("POST", "/api/login", { tech: who.value, pin: typed }).then(function (a) {
        var name = a.tech || who.value;
        lsSet("wrvWho", name);
        lsSet("wrvMe", name);
        S.me = name;
        S.unlocked = true;
        savePinCopy(name, typed);
        return outbox.init().then(load).then(function () { drawRoute(); flush(); });
      }).catch(function (e) {
        go.disabled = false;
        msg.textContent = e.status === 401 ? "Wrong PIN." : e.message;
      });
    }
  }
