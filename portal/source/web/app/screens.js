// The sign-in screens, home and About.

function showRegister(main, key) {
  head(shopTitle(), false);
  main.innerHTML = '<div class="card"><h2>Set up this phone</h2><p>Type the PIN ' + esc(SHOP) +
    " gave you. You only do this once - after that, this phone opens straight to your account.</p>" +
    '<form id="reg"><label for="rpin">PIN</label><input id="rpin" inputmode="numeric" autocomplete="one-time-code" maxlength="8" placeholder="6 digits">' +
    '<label for="rname">Your name</label><input id="rname" maxlength="80" autocomplete="name" placeholder="First and last name">' +
    '<label for="rphone">Your phone <span class="muted">(optional - so we can call you back)</span></label>' +
    '<input id="rphone" type="tel" maxlength="40" autocomplete="tel"><div id="regErr"></div>' +
    '<p><button class="main" id="regGo">Set up</button></p></form></div>';
  $("reg").addEventListener("submit", async (e) => {
    e.preventDefault();
    const btn = $("regGo");
    btn.disabled = true;
    $("regErr").textContent = "";
    try {
      await api("/api/register", { key, pin: $("rpin").value.trim(), name: $("rname").value.trim(), phone: $("rphone").value.trim() });
      clearPhone();
      if (SHOP !== "the office") lsWrite("wcp:shop", SHOP);  // the shop's name isn't the account's
      history.replaceState(null, "", "/");
      boot();
    } catch (err) {
      $("regErr").innerHTML = errorBox(err.message);
      btn.disabled = false;
    }
  });
}

function showNotSetUp(main, text) {
  head(shopTitle(), false);
  main.innerHTML = '<div class="card"><h2>This phone isn\'t set up</h2><p>' +
    esc(text || "Open the link " + SHOP + " sent you to set up this phone. If you don't have one, call us and we'll send it.") + "</p></div>";
}

function showBootError(main, err) {
  head(shopTitle(), false);
  main.innerHTML = errorBox(err.message) + '<p><button class="main" id="again">Try again</button></p>';
  $("again").addEventListener("click", () => location.reload());
}

function tile(route, label, small, cls, badge) {
  return '<a class="tile' + (cls ? " " + cls : "") + '" href="#/' + route + '">' + esc(label) + "<small>" + esc(small) + "</small>" +
    (badge ? '<span class="badge" aria-label="' + badge + ' unread">' + badge + "</span>" : "") + "</a>";
}

screen("", {
  draw(main) {
    const company = (ME.company && ME.company.name) || SHOP;
    head(company, false);
    const sites = Array.isArray(ME.sites) ? ME.sites.length : 0;
    const phone = ME.company && ME.company.phone;
    main.innerHTML = '<div class="card"><div class="muted">Signed in for</div><div class="big">' + esc(ME.name) + "</div><div>" +
      esc(ME.you) + (sites > 1 ? " · " + sites + " locations" : "") + "</div></div>" +
      '<nav class="tiles" aria-label="' + esc(company) + '">' +
      tile("new/work", "Request work", "Service, repair, keys", "main") +
      tile("new/quote", "Request a quote", "Get a price first", "main") +
      tile("msgs", "Message us", "Ask a question", "", ME.unread || 0) +
      tile("sched", "Orders", "Your work orders and visits") +
      tile("quotes", "Quotes & surveys", "Look over and accept") +
      tile("docs", "Documents", "Letters, product info") +
      tile("inv", "Invoices", "Past and current", ME.keys ? "" : "wide") +
      (ME.keys ? tile("keys", "Keys", "Who has what key") : "") + "</nav>" +
      '<p class="muted">Emergency or locked out? Call us' + (phone ? ' at <a href="' + esc(telHref(phone)) + '">' + esc(phone) + "</a>" : "") +
      " - requests sent here are answered during business hours.</p>" +
      '<p><a href="#/about">About this app</a></p>';
  },
});

screen("about", {
  draw(main) {
    head("About", true);
    main.innerHTML = '<div class="card"><h2>Add it to your home screen</h2><p><b>iPhone:</b> tap Share, then "Add to Home Screen".</p>' +
      '<p><b>Android:</b> tap the ⋮ menu, then "Add to Home screen" or "Install app".</p></div>' +
      '<div class="card"><h2>This phone</h2><p>Registered to ' + esc(ME.name) + " as " + esc(ME.you) +
      ". Only your own requests, orders, quotes, surveys, documents, invoices and messages are shown here.</p>" +
      '<button id="remove">Remove this phone from the account</button></div>' +
      '<p class="muted">Version ' + esc(ME.version) + "</p>";
    $("remove").addEventListener("click", async () => {
      if (!confirm("Remove this phone? You'll need a new link and PIN from " + SHOP + " to set it up again.")) return;
      try {
        await api("/api/signout", {});
      } catch (err) {
        // removed on the phone either way
      }
      clearPhone();
      ME = null;
      showRoute();
      showNotSetUp($("app"), "This phone was removed from the account.");
    });
  },
});
