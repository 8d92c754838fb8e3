  // --- Wiring ----------------------------------------------------------------------------------

  function onHash() { drawRoute(false); }
  window.addEventListener("hashchange", onHash);
  // The rest's parts watch the hash too (a list marked stale, a viewer closed) before the screen is
  // drawn: once they are in, the router's listener goes after theirs again.
  afterRest(function () {
    window.removeEventListener("hashchange", onHash);
    window.addEventListener("hashchange", onHash);
  });
  document.getElementById("back").addEventListener("click", function () {
    var to = stack.back();
    if (to) { stack.list.pop(); location.hash = to; } else location.hash = RvCore.backFallback(route());
  });
  document.getElementById("home").addEventListener("click", function () {
    var bw = lsGet("rvBwBack");
    if (RVB === "/rv" && bw) location.href = bw; else location.hash = "#/";
  });
  // The worker keeps the logo of the day the app was installed; the shop's own logo is fetched
  // past it, and remembered so that the first paint already asks for it. No signal: the kept one.
  var logo = document.getElementById("logo"), keptLogo = logo.getAttribute("src");
  function showLogo(own) {
    var want = own ? "logo.png?co=1" : keptLogo;
    if (logo.getAttribute("src") !== want) logo.setAttribute("src", want);
  }
  logo.addEventListener("error", function () { if (logo.getAttribute("src") !== keptLogo) logo.setAttribute("src", keptLogo); });
  showLogo(lsGet("tyCoLogo") === "1");
  logo.addEventListener("click", function () { location.hash = "#/"; });
  document.getElementById("ver").textContent = version ? "v" + version : "";
  call("GET", "/api/brand").then(function (b) {
    S.brand = b || {};
    lsSet("tyCoLogo", S.brand.logo ? "1" : "");
    showLogo(!!S.brand.logo);
    if (b && b.company) document.title = b.company + " - Tessary Rovarin";
  }, function () {});
  document.addEventListener("focusout", function (e) {
    var b = e.target;
    if (b && b.tagName === "INPUT" && b.type === "tel") {
      var f = RvCore.fmtPhone(b.value);
      if (f !== b.value) { b.value = f; b.dispatchEvent(new Event("change", { bubbles: true })); }
    }
  }, true);
  setInterval(poll, 15000);
  if ("serviceWorker" in navigator && window.isSecureContext && version) {
    // A new worker taking over from an earlier one brings a new version of the app: reload into it.
    // The first worker to control the page brings nothing new.
    var hadWorker = !!navigator.serviceWorker.controller;
    navigator.serviceWorker.addEventListener("controllerchange", function () {
      if (hadWorker) reloadSoon();
      hadWorker = true;
    });
    // Registered once the rest of the app is in: the worker's copy of every file doesn't compete
    // with the first screen's.
    afterRest(function () { navigator.serviceWorker.register(RVB + "/sw.js", { scope: RVB + "/" }).catch(function () {}); });
  }
  start();

  // What the rest of the app takes over of this function (rest.js): the names its parts use.
  function handOver() {
    return { NO_SIGNAL_SAVE, S, addHomeCard, addWoCard, app, bgRedraw, button, call, cover, drawRoute, findSystem, followUpForm,
      kv, load, lsGet, lsJSON, lsSet, mineOrMade, noteSeen, orderList, orderTitle, outbox, pill, poll, route, rqRun,
      saveCopySoon, seen, setTitle, signIn, stack, start, takeOrder, toast, typing, wait, waiting, woAct };
  }

  return { call: call, poll: poll, state: S, pickerAt: 0, outbox: outbox, get surveys() { return later && later.SV; }, run: rqRun,
    toast: toast, signIn: signIn };
})();
